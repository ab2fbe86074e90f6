#pragma once

#include "import/import_context.h"
#include "loadfile/load_file_format.h"
#include "loadfile/plaintext_file.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

// The state that the steps of one load hand to one another. Paths are absolute; an empty path
// means "absent". The main thread sets the paths and start_date before a run starts and the
// worker only reads them during the run; the three progress fields cross threads and are guarded.
class LoadState : public ImportContext {
 public:
  QString f_ini_file;   // the load file the user picked
  QString f_main_file;  // its deciphered copy in DwnTemp: the name it would have, for messages
  // The deciphered copy itself, open and without a name; every reader goes through it.
  std::shared_ptr<const PlaintextFile> main_file;
  QString f_mv_folder;  // the Marvolt folder (holds db/ and DwnTemp/)
  QDate start_date;     // invalid = absent
  LoadFileFormat load_file_format = LoadFileFormat::Unknown;  // as its first bytes showed

  QString error_proc() const;
  QString cur_message() const;
  double bar_percent() const;

  // A module's failure: the same text in error_proc and cur_message, written together.
  void set_failure(const QString& text) override;
  // A progress step: bar_percent, then cur_message, written together.
  void set_progress(double percent, const QString& text) override;

  // The texts of the steps and failures posted since the last call, oldest first. An update shows
  // cur_message as it is when handled, which may be a later step's; these are every one of them.
  QStringList takePostedTexts();

  std::shared_ptr<const PlaintextFile> mainFile() const override { return main_file; }
  QDate startDate() const override { return start_date; }

 private:
  mutable std::mutex mGuard;
  QString mErrorProc;
  QString mCurMessage;
  double mBarPercent = 0;
  QStringList mPosted;
};
