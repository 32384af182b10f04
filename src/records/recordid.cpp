#include "records/recordid.h"

#include "core/localclock.h"

#include <limits>
#include <mutex>

namespace {

// The moment (milliseconds since the epoch) for an identifier made from the
// clock: never the same or earlier than the last one handed out.
qint64 nextMoment()
{
    static std::mutex lock;
    static qint64 last = std::numeric_limits<qint64>::min();
    const std::lock_guard<std::mutex> guard(lock);
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now <= last)
        now = last + 1;
    last = now;
    return now;
}

} // namespace

QString makeRecordID(const QString &prefix, const QString &suffix, const QDateTime &moment)
{
    const qint64 at = moment.isValid() ? moment.toMSecsSinceEpoch() : nextMoment();
    return prefix + LocalClock::at(at).toString(QStringLiteral("yyMMddHHmmsszzz")) + suffix;
}
