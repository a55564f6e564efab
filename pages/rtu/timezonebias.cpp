#include "pages/rtu/timezonebias.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

int standardTimeZoneBias(const QTimeZone &zone, const QDate &date)
{
    // Daylight saving moves the clock forward, in January in the south and
    // in July in the north, so standard time is the smaller of the two
    // offsets (zones whose winter time is kept as a negative saving, such
    // as Dublin's, come out right too).
    const QDateTime january(QDate(date.year(), 1, 1), QTime(12, 0), Qt::UTC);
    const QDateTime july(QDate(date.year(), 7, 1), QTime(12, 0), Qt::UTC);
    const int offsetSeconds = std::min(zone.offsetFromUtc(january), zone.offsetFromUtc(july));
    return -offsetSeconds / 60;
}

int standardTimeZoneBias()
{
    return standardTimeZoneBias(QTimeZone::systemTimeZone(), QDate::currentDate());
}
