// Unattended sending as the scheduler runs it ("batch autosend") against the
// real portal server: the exit status and the closing line tell what the run
// did when the server goes away, when the account's limit refuses records,
// and when the portal was restored from an older backup.
#include "portalprocess.h"

#include "app/program.h"
#include "core/app.h"
#include "core/textformat.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/scramble.h"
#include "platform/secrets.h"
#include "portal/tfupdate.h"
#include "stockgen.h"
#include "support/programrun.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// The dealer's password, given to the portal and stored, protected, in the local user row.
const QByteArray kPassword = "autosend-pass";

class AutoSendEndToEnd : public ::testing::Test
{
protected:
    // Each test gets a dealer with a 20-vehicle limit, a running portal, and an installation
    // folder with resources, a dictionary that points at that portal, a database and a photo
    // folder.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = paths::folder(m_dir.path());
        uid = portal.addDealer(QStringLiteral("shop"), QStringLiteral("Shop"), kPassword);
        ASSERT_FALSE(uid.isEmpty());
        limits(20);
        ASSERT_TRUE(portal.start());
        for (const char *name : {"resInit.dll", "resInitSub.dll"}) {
            const QString built = QStringLiteral(MOTRIX_BUILD_DIR "/install/") + QLatin1String(name);
            // The resource files come from the build's install folder, so that target must be
            // built first.
            ASSERT_TRUE(QFile::copy(built, m_folder + QLatin1String(name))) << built.toStdString() << ": build the 'resources' target";
        }
        pointAtPortal();
        const QString db = m_folder + QStringLiteral("Motrix.dll");
        ASSERT_TRUE(QFile::copy(TestEnv::masterDatabase(), db));
        // Owner read and write on the copy keep the database writable even when the master file is
        // read-only.
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
        exec(QStringLiteral("INSERT INTO tUser (sMain, uwID, uLogin, uPassword, uName) VALUES (1, ?, 'shop', ?, 'Shop')"),
             {uid, secrets::protect(QString::fromUtf8(kPassword))});
        QDir().mkpath(m_folder + QStringLiteral("Foto"));
    }

    void TearDown() override
    {
        endProgramRun(m_folder);
    }

    // Sets the vehicle limit; parts and photos stay at 20 and 12. The portal is stopped and
    // started again around later calls.
    void limits(int cars) const
    {
        ASSERT_EQ(portal.admin({QStringLiteral("dealer"), QStringLiteral("limits"), QStringLiteral("shop"), QStringLiteral("--cars"),
                                QString::number(cars), QStringLiteral("--parts"), QStringLiteral("20"), QStringLiteral("--photos"),
                                QStringLiteral("12")}),
                  0);
    }

    // The edition's dictionary names the portal (it moves to a new port when restarted).
    void pointAtPortal() const
    {
        ASSERT_TRUE(scrambleToFile(m_folder + QStringLiteral("resLang.dll"),
                                   TestEnv::dictionaryText() + QStringLiteral("\nappMain.comServer1=") + portal.baseUrl() + '\n'));
    }

    static QString text(const char *key)
    {
        // Looks up the first dictionary line that begins with the key and "=", for example
        // "xCom.RunSummary=…", and returns the rest trimmed, or empty when no line matches.
        const QString prefix = QLatin1String(key) + u'=';
        for (const QString &line : TestEnv::dictionaryText().split(u'\n'))
            if (line.startsWith(prefix))
                return line.mid(prefix.size()).trimmed();
        return {};
    }

    QString exec(const QString &sql, const QVariantList &binds = {}) const
    {
        // A unique connection name keeps each call apart from the program's own connections.
        const QString name = QUuid::createUuid().toString();
        QString out;
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            d.setDatabaseName(m_folder + QStringLiteral("Motrix.dll"));
            if (d.open()) {
                QSqlQuery q(d);
                q.prepare(sql);
                for (const QVariant &v : binds)
                    q.addBindValue(v);
                // A statement that fails marks the test failed but still returns, with an empty
                // result.
                EXPECT_TRUE(q.exec()) << sql.toStdString();
                if (q.next())
                    out = q.value(0).toString();
            }
            d.close();
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    }

    // A vehicle for the web with photos on disk, waiting to be sent as new.
    void vehicle(const QString &cID, int photos) const
    {
        // A first magazine character of '1' marks a vehicle for the web, the same test the
        // generated-stock case counts with.
        exec(QStringLiteral("INSERT INTO tCars (cID, cSign, cPrice, cMagazine, wStateCar, cFoto) VALUES (?, 'SK', 100000, "
                            "'100000000000000', 1, ?)"),
             {cID, photos});
        for (int i = 0; i < photos; ++i) {
            // Stems are the vehicle id plus a letter: "c1a", "c1b". Only the first photo is marked
            // main.
            const QString stem = cID + QChar(u'a' + i);
            exec(QStringLiteral("INSERT INTO tFoto (fCar, fFoto, fMain, fwStateImg) VALUES (?, ?, ?, 1)"), {cID, stem, i == 0 ? 1 : 0});
            QImage image(120, 90, QImage::Format_RGB32);
            // The hue differs per photo, for example (1*70 + 2*13) % 360 = 96 for "c1b", so no two
            // photo files of a vehicle are the same.
            image.fill(QColor::fromHsv((i * 70 + cID.size() * 13) % 360, 200, 200));
            ASSERT_TRUE(image.save(m_folder + QStringLiteral("Foto/") + stem + QStringLiteral("B.jpg"), "JPG"));
        }
    }

    // The program as the scheduler starts it; hook sees the portal client before the run.
    int run(std::function<void(TfUpdate &)> hook = {})
    {
        // Dialog and startup state is reset so nothing from an earlier run in the same process
        // carries over.
        Dialogs::instance().reset();
        Startup::steps() = {};
        if (hook)
            Startup::steps().preparePhotoEditor = [hook] { hook(*app().update); };
        Program program({QStringLiteral("batch"), QStringLiteral("autosend")}, m_folder);
        const int code = program.exec();
        // Services are destroyed after each run, because a test can run the program several times
        // in a row.
        program.destroyServices();
        return code;
    }

    QString batchLog() const
    {
        QString all;
        const QDir log(m_folder + QStringLiteral("Log"));
        // Batch logs are joined in name order into one text.
        for (const QString &f : log.entryList({QStringLiteral("batch-*.log")}, QDir::Files, QDir::Name)) {
            QFile file(log.filePath(f));
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll());
        }
        return all;
    }

    // Clearing the logs makes the next batchLog() show only the run that follows.
    void clearBatchLog() const
    {
        QDir log(m_folder + QStringLiteral("Log"));
        for (const QString &f : log.entryList({QStringLiteral("batch-*.log")}, QDir::Files))
            log.remove(f);
    }

    QString portalCount(const char *table) const
    {
        // The table name goes into the query text directly, so only the table names written in
        // these tests are used here.
        return portal.value(QStringLiteral("SELECT count(*) FROM %1 WHERE dealer_uid = ?").arg(QLatin1String(table)), {uid});
    }

    QTemporaryDir m_dir;
    QString m_folder;
    PortalProcess portal;
    QString uid;
};

TEST_F(AutoSendEndToEnd, ARunCutByTheServerGoingAwayEndsWithStatusThreeAndItsCounts)
{
    for (const char *cID : {"c1", "c2", "c3"})
        vehicle(QLatin1String(cID), 2);
    int photosPosted = 0;
    const int code = run([&](TfUpdate &client) {
        client.bodyPosted = [&](const QByteArray &body, const QByteArray &) {
            // The portal is killed when the third photo is posted, so that photo does not count as
            // sent and the rest of the run finds no server.
            if (body.startsWith("command=img_upload") && ++photosPosted == 3)
                portal.kill();
        };
    });
    const QString log = batchLog();
    EXPECT_EQ(code, 3) << log.toStdString();
    // Three vehicles and two photos went; four photos wait for the next run.
    EXPECT_TRUE(log.contains(fmt(text("xCom.RunSummary"), 5, 0, 4))) << log.toStdString();
    // Only the text before the first placeholder is matched, since the rest carries run-specific
    // detail.
    EXPECT_TRUE(log.contains(text("xCom.ReasonConnection").section(QStringLiteral("%s"), 0, 0))) << log.toStdString();
    // A run cut short must not write this wording.
    EXPECT_FALSE(log.contains(QStringLiteral("zaktualizována"))) << log.toStdString();

    // Back again: the next run sends the rest and ends with status 0.
    ASSERT_TRUE(portal.start());
    pointAtPortal();
    clearBatchLog();
    EXPECT_EQ(run(), 0) << batchLog().toStdString();
    EXPECT_TRUE(batchLog().contains(fmt(text("xCom.RunSummary"), 4, 0, 0))) << batchLog().toStdString();
    // The two photos from the first run and the four from this one make six on the portal.
    EXPECT_EQ(portalCount("photo"), QStringLiteral("6"));
}

TEST_F(AutoSendEndToEnd, AnOverLimitRunEndsWithStatusThreeNamingTheLimit)
{
    portal.stop();
    // The limit is changed with the server stopped, then the server is started again on a new
    // port.
    limits(2);
    ASSERT_TRUE(portal.start());
    pointAtPortal();
    for (const char *cID : {"c1", "c2", "c3", "c4"})
        vehicle(QLatin1String(cID), 0);
    const int code = run();
    const QString log = batchLog();
    EXPECT_EQ(code, 3) << log.toStdString();
    // The first refusal stops the new vehicles: one refused, two left waiting.
    EXPECT_TRUE(log.contains(fmt(text("xCom.RunSummary"), 2, 1, 2))) << log.toStdString();
    EXPECT_TRUE(log.contains(fmt(text("xCom.ReasonOverLimit"), 2))) << log.toStdString();
    // The portal holds as many vehicles as the limit allows.
    EXPECT_EQ(portalCount("advert"), QStringLiteral("2"));
    // The two vehicles that were not accepted have no portal id locally.
    EXPECT_EQ(exec(QStringLiteral("SELECT count(*) FROM tCars WHERE coalesce(wID, '') = ''")), QStringLiteral("2"));
}

TEST_F(AutoSendEndToEnd, APortalRestoredFromAnOlderBackupGetsEveryChangedRecordAsNewInOneRun)
{
    // The portal's backup taken before the vehicles went up.
    portal.stop();
    const QString backup = m_dir.filePath(QStringLiteral("portal-backup.db"));
    // The file is copied while the server is stopped, so it holds everything written so far.
    ASSERT_TRUE(QFile::copy(portal.databaseFile(), backup));
    ASSERT_TRUE(portal.start());
    pointAtPortal();
    for (const char *cID : {"c1", "c2", "c3", "c4"})
        vehicle(QLatin1String(cID), 1);
    ASSERT_EQ(run(), 0) << batchLog().toStdString();
    ASSERT_EQ(portalCount("advert"), QStringLiteral("4"));

    // The portal comes back from that backup; meanwhile the dealer changed
    // two vehicles, withdrew one and deleted one.
    portal.stop();
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(portal.databaseFile() + QLatin1String(suffix));
    ASSERT_TRUE(QFile::copy(backup, portal.databaseFile()));
    ASSERT_TRUE(portal.start());
    pointAtPortal();
    // State 2 marks a changed vehicle. c3 loses its web flag in the magazine field, and c4 gets
    // state 99, the deleted case.
    exec(QStringLiteral("UPDATE tCars SET cPrice = 90000, wStateCar = 2 WHERE cID IN ('c1', 'c2')"));
    exec(QStringLiteral("UPDATE tCars SET cMagazine = '000000000000000' WHERE cID = 'c3'"));
    exec(QStringLiteral("UPDATE tCars SET wStateCar = 99 WHERE cID = 'c4'"));
    clearBatchLog();

    EXPECT_EQ(run(), 0) << batchLog().toStdString();
    const QString log = batchLog();
    // Two vehicles and their photos went up as new; nothing waits.
    EXPECT_TRUE(log.contains(fmt(text("xCom.RunSummary"), 4, 0, 0))) << log.toStdString();
    EXPECT_TRUE(log.contains(fmt(text("xCom.UnknownSentAsNew"), QStringLiteral("c1")))) << log.toStdString();
    EXPECT_TRUE(log.contains(fmt(text("xCom.UnknownDoneLocally"), QStringLiteral("c3")))) << log.toStdString();
    EXPECT_EQ(portalCount("advert"), QStringLiteral("2"));
    EXPECT_EQ(portalCount("photo"), QStringLiteral("2"));
    // c4 is gone from the local table. c1 and c2 hold new portal ids, and c3 has none. All three
    // end with state 0.
    EXPECT_EQ(exec(QStringLiteral("SELECT group_concat(cID || ':' || (coalesce(wID, '') <> '') || ':' || wStateCar, ' ') "
                                  "FROM (SELECT * FROM tCars ORDER BY cID)")),
              QStringLiteral("c1:1:0 c2:1:0 c3:0:0"));
    EXPECT_EQ(exec(QStringLiteral("SELECT count(*) FROM tFoto WHERE fCar IN ('c1', 'c2') AND coalesce(fwID, '') <> ''")),
              QStringLiteral("2"));
    const QString c1 = exec(QStringLiteral("SELECT wID FROM tCars WHERE cID = 'c1'"));
    // The new advert for c1 owns exactly its one photo.
    EXPECT_EQ(portal.value(QStringLiteral("SELECT count(*) FROM photo WHERE advert_id = ?"), {c1}), QStringLiteral("1"));

    // A second run has nothing to send.
    clearBatchLog();
    EXPECT_EQ(run(), 0);
    // Every record is in sync, so the summary counts zero in each place.
    EXPECT_TRUE(batchLog().contains(fmt(text("xCom.RunSummary"), 0, 0, 0))) << batchLog().toStdString();
}

// What "make demo" does: a generated stock, none of it sent yet, goes up to
// the real portal in one run without a single failure line.
TEST_F(AutoSendEndToEnd, AGeneratedStockGoesUpWithoutAFailureLine)
{
    portal.stop();
    // The limits are raised well above the generated stock, so no record is refused.
    ASSERT_EQ(portal.admin({QStringLiteral("dealer"), QStringLiteral("limits"), QStringLiteral("shop"), QStringLiteral("--cars"),
                            QStringLiteral("500"), QStringLiteral("--parts"), QStringLiteral("500"), QStringLiteral("--photos"),
                            QStringLiteral("12")}),
              0);
    ASSERT_TRUE(portal.start());
    pointAtPortal();
    const StockGenResult stock = generateStock(m_folder + QStringLiteral("Motrix.dll"), 40, 10, m_folder + QStringLiteral("Foto"), 1);
    ASSERT_TRUE(stock.ok) << stock.error.toStdString();
    // Vehicles and parts with '1' as the first magazine character are those meant for the web.
    const int forWeb = exec(QStringLiteral("SELECT (SELECT count(*) FROM tCars WHERE substr(cMagazine, 1, 1) = '1') + "
                                           "(SELECT count(*) FROM tParts WHERE substr(pMagazine, 1, 1) = '1')")).toInt();
    ASSERT_GT(forWeb, 0);

    EXPECT_EQ(run(), 0) << batchLog().toStdString();
    const QString log = batchLog();
    for (const char *key : {"xCom.CarSendFailNew", "xCom.partSendFailNew", "xCom.FotoSendBigFail", "xCom.UploadConnectionLost"})
        EXPECT_FALSE(log.contains(text(key).section(QStringLiteral("%s"), -1))) << key << "\n" << log.toStdString();
    // The closing summary must show zero refused and zero waiting.
    EXPECT_TRUE(log.contains(QStringLiteral(", odmítnuto: 0, čeká na další přenos: 0."))) << log.toStdString();
    EXPECT_EQ(portalCount("advert"), QString::number(forWeb));
    // Every vehicle meant for the web ends with a portal id.
    EXPECT_EQ(exec(QStringLiteral("SELECT count(*) FROM tCars WHERE substr(cMagazine, 1, 1) = '1' AND coalesce(wID, '') = ''")),
              QStringLiteral("0"));
}

} // namespace
