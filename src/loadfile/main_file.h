#pragma once

#include "loadfile/plaintext_file.h"

#include <QDate>
#include <QString>

#include <memory>

// The main file: the deciphered load file, a UTF-8 text in the temporary folder DwnTemp of the
// Marvolt folder, under the load file's own name. Its first three lines are the header:
//   1. any text ending with the six-character access code;
//   2. fourteen characters not read, then the password to the end of the line;
//   3. any text ending with the load's start date, YYYY-MM-DD.
// Characters are code points; header comparisons ignore letter case (Unicode case folding).

// The main file for `loadFile` inside `tempFolder` (the name it would have: a load's main file is
// kept without one).
QString mainFilePath(const QString& tempFolder, const QString& loadFile);

enum class HeaderOutcome {
  Ok,
  WrongAccessCode,
  WrongPassword,
  BadStartDate,  // line 3 does not end with a valid calendar day
  Unreadable,    // the file cannot be opened or read
};

struct HeaderCheck {
  HeaderOutcome outcome = HeaderOutcome::Unreadable;
  QDate startDate;  // valid only with Ok
};

// Checks the header against the access code and the password (both already trimmed), in that
// order, and reads the start date. A missing line reads as an empty one. A line of any length is
// judged by its content, and only the part a check needs is kept in memory.
HeaderCheck checkMainFileHeader(std::shared_ptr<const PlaintextFile> mainFile,
                                const QString& accessCode, const QString& password);
// The same for a plain main file named by its path.
HeaderCheck checkMainFileHeader(const QString& mainFile, const QString& accessCode,
                                const QString& password);

// The header as the company writes it, checked where the password is not known (the packer):
// three lines, a password on line 2, a start date at the end of line 3; line 1 against
// `accessCode` when one is given (trimmed).
struct HeaderForm {
  enum class Fault {
    None,
    Unreadable,
    TooFewLines,
    WrongAccessCode,
    NoPassword,  // line 2 holds no password that could be typed
    BadStartDate,
  };
  Fault fault = Fault::Unreadable;
  int line = 0;     // the header line at fault; with TooFewLines, how many there are
  QDate startDate;  // valid only without a fault
};
HeaderForm checkHeaderForm(std::shared_ptr<const PlaintextFile> mainFile,
                           const QString& accessCode = {});

// The last `count` code points of `text` (all of it when shorter).
QString lastCodePoints(const QString& text, qsizetype count);
// `text` from its code point number `first` (1-based) on; empty when it is shorter.
QString codePointsFrom(const QString& text, qsizetype first);
