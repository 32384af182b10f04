/*
 * Converts moments to local time while skipping most time-zone look-ups: at() keeps one
 * mutex-guarded cache of the UTC offset for one UTC hour, keyed also by the TZ variable and by
 * when it was last looked up. A call inside the cached hour, with the same TZ and within a second
 * of the look-up, builds the result from the cached offset alone. Negative or late moments, and
 * hours whose offset changes, go through Qt's plain local conversion instead. now() is at()
 * applied to the current moment.
 */
#include "core/localclock.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

namespace {

constexpr qint64 kHourMs = 3600 * 1000;
// The span where every system's local time conversion works (32-bit time_t).
constexpr qint64 kLastCachedMs = qint64(std::numeric_limits<qint32>::max()) * 1000;
// How long a cached offset is trusted without a look-up, in real time.
constexpr auto kTrusted = std::chrono::seconds(1);

int offsetAt(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime).offsetFromUtc();
}

struct OffsetCache
{
    std::mutex lock;
    // -1 marks an empty cache: cached hours come only from non-negative moments, so -1 never
    // matches one.
    qint64 hour = -1;
    int offset = 0;
    bool hasTz = false;
    std::string tz;
    std::chrono::steady_clock::time_point lookedUp;
};

} // namespace

namespace LocalClock {

QDateTime at(qint64 msecs)
{
    if (msecs < 0 || msecs >= kLastCachedMs)
        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
    static OffsetCache cache;
    const qint64 hour = msecs / kHourMs;
    const char *tz = std::getenv("TZ");
    const auto realNow = std::chrono::steady_clock::now();
    int offset = 0;
    {
        const std::lock_guard<std::mutex> guard(cache.lock);
        // Same zone means TZ is set in both or unset in both, and when set holds the same text.
        const bool sameTz = cache.hasTz == (tz != nullptr) && (!tz || cache.tz == tz);
        if (cache.hour != hour || !sameTz || realNow - cache.lookedUp >= kTrusted) {
            const qint64 start = hour * kHourMs;
            const int first = offsetAt(start);
            // Compares the first and the last millisecond of the hour, e.g. moment 7,200,500 gives
            // hour 2, checked at 7,200,000 and 10,799,999.
            if (first != offsetAt(start + kHourMs - 1)) {
                // The offset changes within this hour: no shortcut.
                cache.hour = -1;
                return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
            }
            cache.hour = hour;
            cache.offset = first;
            cache.hasTz = tz != nullptr;
            cache.tz = tz ? tz : "";
            cache.lookedUp = realNow;
        }
        offset = cache.offset;
    }
    // A fixed offset from UTC gives the same fields as a local conversion, without another zone
    // look-up.
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, offset);
}

QDateTime now()
{
    return at(QDateTime::currentMSecsSinceEpoch());
}

} // namespace LocalClock
