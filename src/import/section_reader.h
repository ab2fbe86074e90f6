#pragma once

#include "import/section_starts.h"
#include "loadfile/line_reader.h"
#include "task/task.h"

#include <QByteArrayView>
#include <QString>

#include <SQLiteCpp/Exception.h>

#include <cstdint>
#include <span>

// A module's failure with the text the user is shown. Thrown inside a module's work and turned
// into the failure steps (rollback, message, stop) by the module runner.
struct ModuleFailure {
  QString message;
};

// A database error as the modules report it: prefix, SQLite's message, " (", the code, ").".
QString databaseError(const QString& prefix, const SQLite::Exception& e);
// The system's text for a file error as part of a sentence of ours: without the full stop that
// ends Windows' texts, so the sentence ends with one.
QString fileErrorInSentence(const QString& systemText);

// The main file read for one section. Every line read is a yield point of the task; the end of the
// file and read errors end the module with a failure that names the section.
class SectionReader {
 public:
  // Reads the main file from its start; `section` names the section in failure texts. `starts`,
  // when given, knows where the sections of this file begin, as far as they have been searched for.
  SectionReader(std::shared_ptr<const PlaintextFile> mainFile, Task& task, QString section,
                SectionStarts* starts = nullptr);

  // Reads up to the first line that contains `marker` and returns that line.
  QByteArrayView seek(QByteArrayView marker);
  // The next line of a section whose end marker `endMarker` has not been met yet.
  QByteArrayView next(QByteArrayView endMarker);
  // Reads up to the next line that contains any of `markers`; false at the end of the file.
  bool seekAny(std::span<const QByteArrayView> markers, QByteArrayView& line);

  std::int64_t lineNumber() const { return mReader.lineNumber(); }
  LinePosition lineStart() const { return mReader.lineStart(); }
  // The next data line of a section whose end marker has not been met yet, in UTF-8 and with at
  // least three fields separated by ";;", split into `fields`; false when it is the end marker's.
  bool nextFields(QByteArrayView endMarker, QByteArrayView& line, QByteArrayView (&fields)[3]);
  // A failure about the data line last read.
  [[noreturn]] void failLine(const QString& reason) const;
  // A line the section takes as text (a data line, an SQL line): one that is not UTF-8 fails it,
  // since nothing the database stores may have been guessed from bytes of another encoding.
  void requireUtf8(QByteArrayView line) const;

 private:
  bool read(QByteArrayView& line);
  [[noreturn]] void failRead() const;

  LineReader mReader;
  Task& mTask;
  QString mSection;
  SectionStarts* mStarts;
};
