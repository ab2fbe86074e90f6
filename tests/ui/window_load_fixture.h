// A window with a Marvolt folder, the typed password and code, and the answers a whole load
// through the window needs: shared by the window's load tests.
#pragma once

#include "load/load_controller.h"
#include "support/marvolt_fixture.h"
#include "support/test_support.h"
#include "ui/w_start.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

class WindowLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(install.create(tmp.path()));
    window = std::make_unique<w_start>(dbmarvolt, install.volume0, &dialogs);
    // QTest types Latin keys only; the Cyrillic password is put in as a paste would.
    window->tf_pwd()->setText(testing_support::MarvoltInstall::kPassword);
    QTest::keyClicks(window->tf_access_code(), testing_support::MarvoltInstall::kCode);
    dialogs.buttonAnswers.push_back(Dialogs::Button::Cancel);
    dialogs.fileAnswers.push_back(install.loadFile);
  }

  bool ended() const { return !dialogs.messages.isEmpty(); }

  QTemporaryDir tmp;
  testing_support::MarvoltInstall install;
  testing_support::ScriptedDialogs dialogs;
  LoadController::Connection dbmarvolt;
  std::unique_ptr<w_start> window;
};
