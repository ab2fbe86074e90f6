#pragma once

#include "loadfile/plaintext_file.h"

#include <QDate>
#include <QString>

#include <memory>

// The import's view of the load: what it reads (the main file, the load's start day) and what it
// reports (a step's progress with its text, a failure's text). The load's state implements it; the
// import knows nothing else of the load.
class ImportContext {
 public:
  virtual std::shared_ptr<const PlaintextFile> mainFile() const = 0;
  virtual QDate startDate() const = 0;
  // A module's start or its success: the overall progress and the status text, together.
  virtual void set_progress(double percent, const QString& text) = 0;
  // A module's failure: the text the user is shown.
  virtual void set_failure(const QString& text) = 0;

 protected:
  ~ImportContext() = default;
};
