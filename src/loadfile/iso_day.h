#pragma once

#include <QByteArrayView>
#include <QDate>

// A day written exactly YYYY-MM-DD in ASCII digits (the header's start date, the share prices'
// dates); an invalid QDate for anything else, a day the calendar does not have included.
QDate parseIsoDay(QByteArrayView text);
