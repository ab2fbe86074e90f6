#pragma once

#include "load/dialogs.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>

// The load's dialogs as Qt shows them. Simple messages and pickers are modal to the window; the
// three-button dialog is modal to the whole application.
class QtDialogs : public Dialogs {
 public:
  explicit QtDialogs(QWidget* window);

  void showMessage(const QString& text) override;
  Button askThreeButtons(const ThreeButtons& dialog) override;
  QString pickFolder() override;
  QString pickLoadFile() override;
  bool confirm(const QString& question) override;
  int pickRestorePoint(const QString& prompt, const QStringList& items) override;

  // The boxes as they are shown, built apart from showing them.
  std::unique_ptr<QMessageBox> buildMessage(const QString& text) const;
  static std::unique_ptr<QMessageBox> buildThreeButtons(const ThreeButtons& dialog);
  // Which role the button that closed a three-button box has.
  static Button answerOf(const QMessageBox& box);

 private:
  QPointer<QWidget> mWindow;
};
