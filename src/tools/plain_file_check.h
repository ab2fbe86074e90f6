#pragma once

#include "import/section_check.h"

#include <QString>

#include <memory>

class PlaintextFile;

// The check of a plain main file on the company's side, before it is packed: the header's form,
// then the thirteen sections as the load reads them, the SQL statements compiled against the
// schema of `database` when one is given (opened read-only), against an empty one otherwise.
struct PackCheck {
  QString error;  // the main file or the database could not be opened; no report then
  CheckReport report;
};
// `accessCode`, when known (the packer reads it), is checked against header line 1 as well.
PackCheck checkMainFile(const QString& mainFile, const QString& database,
                        const QString& accessCode);
// The same for a main file already open, such as one deciphered into a file without a name.
PackCheck checkMainFile(const std::shared_ptr<const PlaintextFile>& file, const QString& database,
                        const QString& accessCode);
