#pragma once
// Setting the workstation's clock, where the system allows it.
#include <QString>

class QDateTime;

namespace systemclock {

// Asks the system's time service (systemd's timedated through timedatectl)
// to set the clock to the UTC moment. Empty text when the clock was set,
// else why not: no time service, automatic time synchronisation is on, or
// the user may not set the clock.
QString setUtc(const QDateTime &utc);

} // namespace systemclock
