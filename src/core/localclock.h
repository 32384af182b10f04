#pragma once
// Local time without a time-zone look-up for every call. Each conversion to
// local time asks the C library for the zone again (it checks the zone file
// every time), which a loop over thousands of rows pays for every row. Here
// the offset from UTC is looked up once for an hour of UTC time and reused
// within that hour when both ends of the hour have the same offset, so a
// daylight-saving change inside an hour is never smoothed over (such an hour
// is converted moment by moment). A cached offset serves for at most a second
// of real time and only while TZ is unchanged, so a new zone of the system is
// seen as soon as a plain conversion would see it.
#include <QDateTime>

namespace LocalClock {

// The moment (milliseconds since the epoch) with its local offset from UTC:
// every date and time field reads as in QDateTime::toLocalTime(); only the
// zone name ("t" of a format) differs. Moments outside 1970..2037 are
// converted plainly.
QDateTime at(qint64 msecsSinceEpoch);

// The current local time, as at() gives it.
QDateTime now();

} // namespace LocalClock
