// The Qt dialogs of a load, examined as built: nothing here is ever shown modally.
#include "ui/qt_dialogs.h"

#include "support/specified_texts.h"

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Returns the first button of the box whose visible text equals the caption, cast to QPushButton.
// It gives null when no caption matches or the match is not a push button, so each caller asserts
// or checks before using it.
QPushButton* buttonCaptioned(const QMessageBox& box, const QString& caption) {
  for (QAbstractButton* b : box.buttons()) {
    if (b->text() == caption) return qobject_cast<QPushButton*>(b);
  }
  return nullptr;
}

// Its alternate caption is an empty QString, which is what leaves the built box with only the
// cancel and action buttons in the first test.
const Dialogs::ThreeButtons kFolderDialog{specified::kFolderNotFound,
                                          "Программа не нашла папку Marvolt.",
                                          specified::kCancelLoadButton,
                                          specified::kFindFolderButton,
                                          QString(),
                                          Dialogs::Purpose::FindMarvoltFolder};

}  // namespace

// The box is only built, never shown or run, so each property is read straight from the
// QMessageBox. Plain text format keeps any markup in the message literal. With cancel as both
// default and escape button, Return and Escape both pick cancel.
TEST(QtDialogs, ThreeButtonDialogIsAnApplicationModalCautionWithCancelAsDefaultAndEscape) {
  const auto box = QtDialogs::buildThreeButtons(kFolderDialog);
  EXPECT_EQ(box->parentWidget(), nullptr);
  EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  EXPECT_EQ(box->text(), kFolderDialog.message);
  EXPECT_EQ(box->informativeText(), kFolderDialog.explanation);
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  ASSERT_EQ(box->buttons().size(), 2) << "the alternate button stays hidden";

  QPushButton* cancel = buttonCaptioned(*box, kFolderDialog.cancelCaption);
  QPushButton* action = buttonCaptioned(*box, kFolderDialog.actionCaption);
  ASSERT_TRUE(cancel && action);
  EXPECT_EQ(box->defaultButton(), cancel);
  EXPECT_EQ(box->escapeButton(), cancel);
  EXPECT_EQ(box->buttonRole(action), QMessageBox::AcceptRole);
  EXPECT_EQ(box->buttonRole(cancel), QMessageBox::RejectRole);
}

// A fresh box is built for each case, since a box keeps the button that was last clicked and
// answerOf reads that. The empty-caption case clicks nothing, so answerOf must treat a box closed
// with no button as Cancel.
TEST(QtDialogs, TheButtonThatClosesTheDialogGivesTheAnswer) {
  Dialogs::ThreeButtons withAlternate = kFolderDialog;
  withAlternate.alternateCaption = "Другое";
  struct Case {
    QString caption;  // empty: the box closed without a button (the window's close box)
    Dialogs::Button expected;
  };
  const Case cases[] = {
      {withAlternate.actionCaption, Dialogs::Button::Action},
      {withAlternate.cancelCaption, Dialogs::Button::Cancel},
      {withAlternate.alternateCaption, Dialogs::Button::Alternate},
      {QString(), Dialogs::Button::Cancel},
  };
  for (const Case& c : cases) {
    const auto box = QtDialogs::buildThreeButtons(withAlternate);
    ASSERT_EQ(box->buttons().size(), 3);
    // click() works on a box that is never shown and records the clicked button inside the
    // QMessageBox.
    if (!c.caption.isEmpty()) buttonCaptioned(*box, c.caption)->click();
    EXPECT_EQ(QtDialogs::answerOf(*box), c.expected) << c.caption.toStdString();
  }
}

// Unlike the static three-button builder, buildMessage is called on an instance, whose parent
// window becomes the box's parent and the scope of its window modality.
TEST(QtDialogs, SimpleMessageIsPlainTextWithOneButtonModalToTheWindow) {
  QWidget window;
  QtDialogs dialogs(&window);
  const QString text = "Не указан пароль\n\n<b>Вы не указали пароль.</b>";
  const auto box = dialogs.buildMessage(text);
  EXPECT_EQ(box->parentWidget(), &window);
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(box->text(), text);
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_EQ(box->buttons().size(), 1);
  EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
}
