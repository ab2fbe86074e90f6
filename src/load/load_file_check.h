#pragma once

#include "loadfile/load_file_format.h"
#include "loadfile/main_file.h"

#include <QDate>
#include <QString>

// The check report's line on the header (see CheckReport).

// The line on a load file whose main file was deciphered and, for a sealed format, found authentic
// (its format's own); empty for format 1, whose report has none.
QString loadFileLine(LoadFileFormat format);
// A header that passed the load's own checks against the typed access code and password.
QString headerPassedLine(const QDate& startDate);
// A header checked for its form only, where the password is not known (see checkHeaderForm).
QString headerFormLine(const HeaderForm& form, bool accessCodeChecked);
