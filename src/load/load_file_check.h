#pragma once

#include "loadfile/main_file.h"

#include <QDate>
#include <QString>

// The check report's line on the header (see CheckReport).

// A header that passed the load's own checks against the typed access code and password.
QString headerPassedLine(const QDate& startDate);
// A header checked for its form only, where the password is not known (see checkHeaderForm).
QString headerFormLine(const HeaderForm& form, bool accessCodeChecked);
