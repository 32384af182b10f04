#include "records/recordid.h"

#include <mutex>

namespace {

// The moment for an identifier made from the clock: never the same or earlier
// than the last one handed out.
QDateTime nextMoment()
{
    static std::mutex lock;
    static QDateTime last;
    const std::lock_guard<std::mutex> guard(lock);
    QDateTime now = QDateTime::currentDateTime();
    if (last.isValid() && now <= last)
        now = last.addMSecs(1);
    last = now;
    return now;
}

} // namespace

QString makeRecordID(const QString &prefix, const QString &suffix, const QDateTime &moment)
{
    const QDateTime at = moment.isValid() ? moment : nextMoment();
    return prefix + at.toLocalTime().toString(QStringLiteral("yyMMddHHmmsszzz")) + suffix;
}
