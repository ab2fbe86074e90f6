// A Marvolt folder with a load file, and a controller to load it with, whose close question lets
// the run go on before it is answered: shared by the tests of what happens around a running load.
#pragma once

#include "load/load_controller.h"

#include "support/marvolt_fixture.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Dialogs whose yes/no question runs `whileOpen` before it is answered, as the real question's
// own event loop lets the run go on meanwhile.
class AnsweringLate : public testing_support::ScriptedDialogs {
 public:
  std::function<void()> whileOpen;
  bool confirm(const QString& question) override {
    if (whileOpen) whileOpen();
    return ScriptedDialogs::confirm(question);
  }
};

class Lifecycle : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(install.create(tmp.path()));
    view.password = testing_support::MarvoltInstall::kPassword;
    view.accessCode = testing_support::MarvoltInstall::kCode;
    controller = std::make_unique<LoadController>(dialogs, view, connection, install.volume0);
    controller->runEnded = [this](bool finished) { outcome = finished ? 1 : 0; };
  }

  void start() {
    dialogs.buttonAnswers.push_back(Dialogs::Button::Cancel);
    dialogs.fileAnswers.push_back(install.loadFile);
    controller->pb_download_Pressed();
  }

  int funds() const {
    SQLite::Database db(install.dbPath.toStdString());
    return db.execAndGet("SELECT count(*) FROM fund_look_up").getInt();
  }

  QTemporaryDir tmp;
  testing_support::MarvoltInstall install;
  AnsweringLate dialogs;
  testing_support::FakeView view;
  LoadController::Connection connection;
  std::unique_ptr<LoadController> controller;
  int outcome = -1;
};
