// Record identifiers and the local clock they are read from, around the
// daylight-saving changes of a zone that changes on the hour (Prague) and of
// one that changes on the half hour (Lord Howe Island): the shortcut that
// reuses the offset for an hour gives the same text as a plain conversion.
#include "core/localclock.h"
#include "records/recordid.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the body with TZ set to the zone, and puts the old TZ back.
class ZoneScope
{
public:
    explicit ZoneScope(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

struct Case {
    QDateTime moment;  // UTC
    const char *id;    // "c" + local yyMMddHHmmsszzz
};

void checkZone(const char *zone, const std::vector<Case> &cases)
{
    ZoneScope scope(zone);
    // In order (an hour cached, then used again), then backwards (each hour
    // leaves the cache for one already passed).
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < cases.size(); ++k) {
            const Case &c = cases.at(pass == 0 ? k : cases.size() - 1 - k);
            SCOPED_TRACE(std::string(zone) + " " + c.moment.toString(Qt::ISODateWithMs).toStdString());
            const std::string plain = c.moment.toLocalTime().toString(QStringLiteral("yyMMddHHmmsszzz")).toStdString();
            const QDateTime cached = LocalClock::at(c.moment.toMSecsSinceEpoch());
            EXPECT_EQ("c" + plain, c.id);
            EXPECT_EQ(makeRecordID(QStringLiteral("c"), {}, c.moment).toStdString(), c.id);
            EXPECT_EQ(cached.toString(QStringLiteral("yyMMddHHmmsszzz")).toStdString(), plain);
            EXPECT_EQ(cached, c.moment);
            EXPECT_EQ(cached.offsetFromUtc(), c.moment.toLocalTime().offsetFromUtc());
            EXPECT_EQ(cached.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString(),
                      c.moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString());
        }
    }
}

const std::vector<Case> kPrague = {
    // Winter time, then the change to summer time at 01:00 UTC on 29 March.
    {utc(2026, 3, 28, 23, 59, 59, 999), "c260329005959999"},
    {utc(2026, 3, 29, 0, 0, 0, 0), "c260329010000000"},
    {utc(2026, 3, 29, 0, 30, 0, 0), "c260329013000000"},
    {utc(2026, 3, 29, 0, 59, 59, 999), "c260329015959999"},
    {utc(2026, 3, 29, 1, 0, 0, 0), "c260329030000000"},
    {utc(2026, 3, 29, 1, 0, 0, 1), "c260329030000001"},
    {utc(2026, 3, 29, 1, 59, 59, 999), "c260329035959999"},
    // Back to winter time at 01:00 UTC on 25 October: local 02:00..02:59 twice.
    {utc(2026, 10, 25, 0, 0, 0, 0), "c261025020000000"},
    {utc(2026, 10, 25, 0, 59, 59, 999), "c261025025959999"},
    {utc(2026, 10, 25, 1, 0, 0, 0), "c261025020000000"},
    {utc(2026, 10, 25, 1, 30, 15, 250), "c261025023015250"},
    {utc(2026, 10, 25, 1, 59, 59, 999), "c261025025959999"},
    {utc(2026, 10, 25, 2, 0, 0, 0), "c261025030000000"},
    // The end of a year in local time is an hour after it in UTC.
    {utc(2026, 12, 31, 22, 59, 59, 999), "c261231235959999"},
    {utc(2026, 12, 31, 23, 0, 0, 0), "c270101000000000"},
};

// +10:30 to +11:00 at 02:00 local on 4 October 2026, that is 15:30 UTC.
const std::vector<Case> kLordHowe = {
    {utc(2026, 10, 3, 15, 0, 0, 0), "c261004013000000"},
    {utc(2026, 10, 3, 15, 29, 59, 999), "c261004015959999"},
    {utc(2026, 10, 3, 15, 30, 0, 0), "c261004023000000"},
    {utc(2026, 10, 3, 15, 59, 59, 999), "c261004025959999"},
    {utc(2026, 10, 3, 16, 0, 0, 0), "c261004030000000"},
};

} // namespace

TEST(RecordId, LocalTimeAcrossDaylightSavingChanges)
{
    checkZone("Europe/Prague", kPrague);
    // Another zone right after: the cached offset of the first is not used.
    checkZone("Australia/Lord_Howe", kLordHowe);
    checkZone("Europe/Prague", kPrague);
    // The same hour right after a change of zone.
    const qint64 june = utc(2026, 6, 1, 12, 0, 0, 0).toMSecsSinceEpoch();
    for (const auto &[zone, offset] : {std::pair("Europe/Prague", 7200), std::pair("Australia/Lord_Howe", 37800),
                                       std::pair("Europe/Prague", 7200)}) {
        ZoneScope scope(zone);
        EXPECT_EQ(LocalClock::at(june).offsetFromUtc(), offset) << zone;
    }
}

TEST(RecordId, FromTheClockReadsTheLocalTimeOfNow)
{
    // An identifier made from the clock shows the local time of the moment it
    // was made; earlier identifiers of this run may have moved it on by a few
    // milliseconds, never back.
    ZoneScope scope("Europe/Prague");
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString id = makeRecordID(QStringLiteral("c"), QStringLiteral("i"));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    ASSERT_EQ(id.size(), 17);
    ASSERT_TRUE(id.endsWith(QLatin1Char('i')));
    const QDateTime local = QDateTime::fromString(id.mid(1, 15), QStringLiteral("yyMMddHHmmsszzz")).addYears(100);
    ASSERT_TRUE(local.isValid()) << id.toStdString();
    const qint64 at = local.toMSecsSinceEpoch();
    EXPECT_GE(at, before) << id.toStdString();
    EXPECT_LE(at, after + 1000) << id.toStdString();
    EXPECT_EQ(LocalClock::now().offsetFromUtc(), QDateTime::currentDateTime().offsetFromUtc());
}
