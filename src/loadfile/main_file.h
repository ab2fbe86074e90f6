#pragma once

#include <QDate>
#include <QString>

// The main file: the deciphered load file, a UTF-8 text in the temporary folder DwnTemp of the
// Marvolt folder, under the load file's own name. Its first three lines are the header:
//   1. any text ending with the six-character access code;
//   2. fourteen characters not read, then the password to the end of the line;
//   3. any text ending with the load's start date, YYYY-MM-DD.
// Characters are code points; header comparisons ignore letter case (Unicode case folding).

// DwnTemp inside `mvFolder`; empty when no Marvolt folder is given.
QString tempFolderPath(const QString& mvFolder);
// Makes the temporary folder, owner-only, when it is missing. True when it is there as a folder.
bool ensureTempFolder(const QString& tempFolder);
// The main file for `loadFile` inside `tempFolder`.
QString mainFilePath(const QString& tempFolder, const QString& loadFile);
// Removes a main file left by an earlier attempt. True when nothing is left at `mainFile`.
bool removeOldMainFile(const QString& mainFile);
// Removes a main file that will not be imported (it holds secrets in the clear), then its folder
// if that is left empty.
void discardMainFile(const QString& mainFile);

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
// order, and reads the start date. A missing line reads as an empty one.
HeaderCheck checkMainFileHeader(const QString& mainFile, const QString& accessCode,
                                const QString& password);

// The last `count` code points of `text` (all of it when shorter).
QString lastCodePoints(const QString& text, qsizetype count);
// `text` from its code point number `first` (1-based) on; empty when it is shorter.
QString codePointsFrom(const QString& text, qsizetype first);
