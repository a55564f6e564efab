#pragma once

class QDate;
class QTimeZone;

// The PC's standard time-zone bias in minutes, with UTC = local time + bias
// (UTC+8 gives -480, UTC-5 gives 300), leaving daylight saving out. It
// follows the system zone, which tests can pin through the TZ variable.
int standardTimeZoneBias();

// The same for a given zone in the year of date.
int standardTimeZoneBias(const QTimeZone &zone, const QDate &date);
