/*
 * Shows the load's dialogs with Qt's standard boxes and pickers, parented to the window through a
 * guarded pointer. The three-button dialog is built apart from being shown. buildThreeButtons tags
 * each button it adds with its Button value under a dynamic property. exec then runs the box, and
 * answerOf reads the property back from the button that closed it, so the answer never depends on
 * where Qt lays the buttons out.
 */
#include "ui/qt_dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QPushButton>

namespace {

// Dynamic property name under which each button of a three-button box keeps its Button value as an
// int.
const char* const kRoleProperty = "marvoltRole";

QString boxTitle() { return QCoreApplication::applicationName(); }

}  // namespace

QtDialogs::QtDialogs(QWidget* window) : mWindow(window) {}

std::unique_ptr<QMessageBox> QtDialogs::buildMessage(const QString& text) const {
  auto box = std::make_unique<QMessageBox>(mWindow);
  box->setWindowTitle(boxTitle());
  box->setIcon(QMessageBox::NoIcon);
  box->setTextFormat(Qt::PlainText);
  box->setText(text);
  box->setStandardButtons(QMessageBox::Ok);
  box->setWindowModality(Qt::WindowModal);
  return box;
}

void QtDialogs::showMessage(const QString& text) { buildMessage(text)->exec(); }

std::unique_ptr<QMessageBox> QtDialogs::buildThreeButtons(const ThreeButtons& dialog) {
  // The function is static, so the box has no parent; application modality keeps it above every
  // window.
  auto box = std::make_unique<QMessageBox>();
  box->setWindowTitle(boxTitle());
  box->setWindowModality(Qt::ApplicationModal);
  box->setIcon(QMessageBox::Warning);
  box->setTextFormat(Qt::PlainText);
  box->setText(dialog.message);
  box->setInformativeText(dialog.explanation);

  QPushButton* action = box->addButton(dialog.actionCaption, QMessageBox::AcceptRole);
  action->setProperty(kRoleProperty, static_cast<int>(Button::Action));
  // An empty alternate caption leaves just two buttons, action and cancel.
  if (!dialog.alternateCaption.isEmpty()) {
    QPushButton* alternate = box->addButton(dialog.alternateCaption, QMessageBox::DestructiveRole);
    alternate->setProperty(kRoleProperty, static_cast<int>(Button::Alternate));
  }
  QPushButton* cancel = box->addButton(dialog.cancelCaption, QMessageBox::RejectRole);
  cancel->setProperty(kRoleProperty, static_cast<int>(Button::Cancel));
  // Cancel is both the default and the escape button, so Enter or Escape never picks the action.
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  return box;
}

Dialogs::Button QtDialogs::answerOf(const QMessageBox& box) {
  const QAbstractButton* clicked = box.clickedButton();
  // A box closed any other way counts as its escape button, the cancel button.
  if (!clicked) clicked = box.escapeButton();
  if (!clicked) return Button::Cancel;
  return static_cast<Button>(clicked->property(kRoleProperty).toInt());
}

Dialogs::Button QtDialogs::askThreeButtons(const ThreeButtons& dialog) {
  std::unique_ptr<QMessageBox> box = buildThreeButtons(dialog);
  box->exec();
  return answerOf(*box);
}

QString QtDialogs::pickFolder() {
  return QFileDialog::getExistingDirectory(mWindow, QStringLiteral("Выберите папку Marvolt"));
}

QString QtDialogs::pickLoadFile() {
  return QFileDialog::getOpenFileName(mWindow, QStringLiteral("Выберите загрузочный файл"),
                                      QString(),
                                      QStringLiteral("Файлы загрузки (*.sql);;Все файлы (*)"));
}

bool QtDialogs::confirm(const QString& question) {
  return QMessageBox::question(mWindow, boxTitle(), question, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

int QtDialogs::pickRestorePoint(const QString& prompt, const QStringList& items) {
  bool ok = false;
  const QString picked = QInputDialog::getItem(mWindow, boxTitle(), prompt, items, 0, false, &ok);
  // The picker is not editable, so a confirmed pick is one of items; with duplicate entries
  // indexOf gives the first one's index, and -1 means cancelled.
  return ok ? static_cast<int>(items.indexOf(picked)) : -1;
}
