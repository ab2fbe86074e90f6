#pragma once

#include <QString>
#include <QStringList>

// Every modal question and message of a load goes through this interface: Qt dialogs in the
// program, console text in marvolt-load, scripted answers in tests.
class Dialogs {
 public:
  // What a three-button dialog asks for; the caption texts are for the user only.
  enum class Purpose { FindMarvoltFolder, FindLoadFile };
  // The three-button dialog: a caution icon, a headline and an explanation.
  struct ThreeButtons {
    QString message;           // headline
    QString explanation;       // body
    QString actionCaption;     // the action button
    QString cancelCaption;     // the cancel button (answers Escape; shown as the default here)
    QString alternateCaption;  // empty: the alternate-action button is hidden
    Purpose purpose;
  };
  enum class Button { Action, Cancel, Alternate };

  virtual ~Dialogs() = default;

  // A simple modal message box with one button to dismiss it.
  virtual void showMessage(const QString& text) = 0;
  virtual Button askThreeButtons(const ThreeButtons& dialog) = 0;
  // The select-folder dialog; an empty result when the user cancelled it.
  virtual QString pickFolder() = 0;
  // The open-file dialog for the load file; an empty result when the user cancelled it.
  virtual QString pickLoadFile() = 0;
  // A yes/no question (closing during a run); true for yes.
  virtual bool confirm(const QString& question) = 0;
  // The list of restore points to pick one from, under `prompt`; its index, or -1 when the user
  // cancelled. Only the window offers a restore: a program that asks nothing picks none.
  virtual int pickRestorePoint(const QString& /*prompt*/, const QStringList& /*items*/) {
    return -1;
  }
};
