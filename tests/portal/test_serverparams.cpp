// Server parameters and limits, the time check, codebook changes and adverts.
#include "portalfixture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimeZone>

namespace {

// Fixture with one cMag listing row (limits of 10 vehicles and 5 parts), fotoCount 12, web limits
// 10 and 5, and a workstation clock fixed at 08:05:40 UTC on 14 June 2007.
class ServerParameters : public PortalFixture
{
protected:
    void SetUp() override
    {
        PortalFixture::SetUp();
        // The portal's own listing: a limit of 10 vehicles and 5 parts.
        app().td->exec(QStringLiteral("DELETE FROM cMag"));
        // magTyp 1 is the row whose magCars readServerParameters(1) overwrites.
        insertRow("cMag", {{"magID", QStringLiteral("MOTRIX")}, {"magPos", 1}, {"magTyp", 1}, {"magCars", 10}, {"magParts", 5}});
        // The setting is added only if missing; the next line forces it to 12 either way.
        if (!ts->hasSetting(QStringLiteral("fotoCount")))
            ts->addSetting(QStringLiteral("fotoCount"), QStringLiteral("12"), QStringLiteral("1"));
        ts->setSetting(QStringLiteral("fotoCount"), QStringLiteral("12"));
        ts->setSpec(QStringLiteral("webCarsMax"), QStringLiteral("10"));
        ts->setSpec(QStringLiteral("partWebMax"), QStringLiteral("5"));
        // A workstation whose clock agrees with the server of the answers below.
        client->setClock([] { return QDateTime(QDate(2007, 6, 14), QTime(8, 5, 40), QTimeZone::utc()); });
    }
    // Reads one spec value by name from ts.
    QString special(const char *name) const { return ts->getSpec(QString::fromLatin1(name)); }
};

// Traced: maxCars 999999 becomes webCarsMax, and maxParts 0 is accepted as a limit. maxPhotos 20
// goes to fotoMaxNew, while fotoMaxAct and the local limits keep fotoCount and the cMag values.
// imageBigPage is stored as imgImageBig. brenloUser sets the brenloApp setting.
TEST_F(ServerParameters, AWholeAnswerSetsLimitsAddressesAndSettings)
{
    answer("result=0;repositoryUrl=http%3a%2f%2fimg.example%2f;userDir=u;imageDir=i;imageBigPage=%2fbig.php;"
           "pageNewsOnline=%2fnews.php;maxPhotos=20;maxCars=999999;maxParts=0;carMemoMaxChar=500;brenloUser=1;"
           "systemTime=14.06.2007+10%3a05");
    EXPECT_TRUE(client->readServerParameters(0));
    EXPECT_EQ(special("webCarsMax"), QStringLiteral("999999"));
    EXPECT_EQ(special("partWebMax"), QStringLiteral("0"));
    EXPECT_EQ(special("fotoMaxNew"), QStringLiteral("20"));
    EXPECT_EQ(special("fotoMaxAct"), QStringLiteral("12"));
    EXPECT_EQ(special("locCarsMax"), QStringLiteral("10"));
    EXPECT_EQ(special("partLocMax"), QStringLiteral("5"));
    EXPECT_EQ(client->spe(QStringLiteral("repositoryUrl")), QStringLiteral("http://img.example/"));
    EXPECT_EQ(client->spe(QStringLiteral("imgImageBig")), QStringLiteral("/big.php"));
    EXPECT_EQ(client->spe(QStringLiteral("pageNewsOnline")), QStringLiteral("/news.php"));
    // "+" becomes a space and %3a a colon, as in every form-encoded value.
    EXPECT_EQ(client->spe(QStringLiteral("serverDateTime")), QStringLiteral("14.06.2007 10:05"));
    EXPECT_EQ(ts->readSettingDirect(QStringLiteral("carMemoMaxChar")), QStringLiteral("500"));
    EXPECT_EQ(ts->getSetting(QStringLiteral("brenloApp")), QStringLiteral("1"));
    // The request reports the local version, listing and import state; the two settings are
    // form-encoded with the cp1250 encoder.
    EXPECT_EQ(lastBody(), "command=getVersionInfo&uid=77&loc_version=5.00&loc_subver=08&loc_last=" +
                              cp1250::formEncode(ts->getSetting(QStringLiteral("appUpdateNum"))) +
                              "&loc_lang=cz&loc_face=MOTRIX&loc_type=1&loc_ID=&loc_import=" +
                              cp1250::formEncode(ts->getSetting(QStringLiteral("appLastImport"))));
    // 08:05:40 UTC is 10:05:40 in Prague summer time, so it agrees with the server's 10:05.
    EXPECT_TRUE(messages().isEmpty()) << "the clocks agree";
}

// A non-200 status, a refused result and a non name=value body must all return false and change no
// limit, neither the specs nor the cMag row.
TEST_F(ServerParameters, AFailedAnswerKeepsTheLimits)
{
    struct Case {
        const char *what;
        QByteArray body;
        int status;
    };
    const Case cases[] = {
        {"server error", "result=0;maxCars=0;maxParts=0;maxPhotos=0", 500},
        {"refused", "result=1;maxCars=0;maxParts=0", 200},
        {"not name=value text", "<html>Service unavailable</html>", 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        answer(c.body, c.status);
        EXPECT_FALSE(client->readServerParameters(0));
        EXPECT_EQ(special("webCarsMax"), QStringLiteral("10"));
        EXPECT_EQ(special("partWebMax"), QStringLiteral("5"));
        EXPECT_EQ(special("fotoMaxNew"), QStringLiteral("12"));
        EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT magCars FROM cMag WHERE magTyp = 1")).toInt(), 10);
    }
}

// An answer that lacks a limit, or holds one that is no number, keeps the
// local limit for it and takes every other value, the clock included.
TEST_F(ServerParameters, APartialAnswerKeepsItsSoundValuesAndChecksTheClock)
{
    struct Case {
        const char *what;
        QByteArray limits;
        const char *cars, *parts;
    };
    const Case cases[] = {
        {"no limits", "", "10", "5"},
        {"not numbers", "maxCars=abc;maxParts=x;", "10", "5"},
        {"only the vehicles", "maxCars=30;", "30", "5"},
        {"only the parts", "maxParts=0;", "10", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Resetting the dialogs clears the recorded messages, so each case counts only its own
        // time question.
        Dialogs::instance().reset();
        // The limits are restored because an earlier case may have changed them.
        ts->setSpec(QStringLiteral("webCarsMax"), QStringLiteral("10"));
        ts->setSpec(QStringLiteral("partWebMax"), QStringLiteral("5"));
        answer("result=0;" + c.limits + "maxPhotos=3;imageBigPage=%2fbig.php;pageNewsOnline=%2fnews.php;carMemoMaxChar=444;"
               "systemTime=14.06.2007+11%3a05");
        EXPECT_TRUE(client->readServerParameters(0));
        EXPECT_EQ(special("webCarsMax"), QLatin1String(c.cars));
        EXPECT_EQ(special("partWebMax"), QLatin1String(c.parts));
        EXPECT_EQ(special("fotoMaxNew"), QStringLiteral("3"));
        EXPECT_EQ(client->spe(QStringLiteral("imgImageBig")), QStringLiteral("/big.php"));
        EXPECT_EQ(client->spe(QStringLiteral("pageNewsOnline")), QStringLiteral("/news.php"));
        EXPECT_EQ(ts->readSettingDirect(QStringLiteral("carMemoMaxChar")), QStringLiteral("444"));
        EXPECT_EQ(client->spe(QStringLiteral("serverDateTime")), QStringLiteral("14.06.2007 11:05"));
        // Server 11:05 in Prague summer time is 09:05 UTC, about an hour ahead of the
        // workstation's 08:05:40.
        EXPECT_EQ(messages().size(), 1) << "the server's clock is an hour ahead: the time question";
    }
}

// Import mode (argument 1) also writes maxCars into magCars of the magTyp 1 row.
TEST_F(ServerParameters, ImportModeStoresTheNewVehicleLimitInTheMagazineRow)
{
    answer("result=0;maxCars=25;maxParts=5;maxPhotos=x");
    EXPECT_TRUE(client->readServerParameters(1));
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT magCars FROM cMag WHERE magTyp = 1")).toInt(), 25);
    EXPECT_EQ(special("fotoMaxNew"), QStringLiteral("12")) << "a photo limit that is not a number keeps fotoCount";
}

// The server time is read as Prague time: UTC+2 in summer, UTC+1 in winter. Summer 10:05 is 08:05
// UTC, so 08:40 is 35 minutes off and asked, while 08:30 at 25 minutes is not. Winter 10:05 is
// 09:05 UTC, so 09:10 is in step, and 08:05 is an hour off. 00:30 on 1 July is 22:30 UTC on 30
// June, ten minutes from 22:40 across the date change.
TEST_F(ServerParameters, TheTimeCheckUsesPragueTimeWithSummerAndWinterTime)
{
    struct Case {
        const char *what;
        const char *server;
        QDateTime workstation; // UTC
        bool asked;
    };
    const Case cases[] = {
        {"summer, 35 minutes behind", "14.06.2007 10:05", QDateTime(QDate(2007, 6, 14), QTime(8, 40), QTimeZone::utc()), true},
        {"summer, 25 minutes", "14.06.2007 10:05", QDateTime(QDate(2007, 6, 14), QTime(8, 30), QTimeZone::utc()), false},
        {"winter, in step", "14.01.2007 10:05", QDateTime(QDate(2007, 1, 14), QTime(9, 10), QTimeZone::utc()), false},
        {"winter read as summer would be an hour off", "14.01.2007 10:05",
         QDateTime(QDate(2007, 1, 14), QTime(8, 5), QTimeZone::utc()), true},
        {"just after midnight in summer", "01.07.2024 00:30", QDateTime(QDate(2024, 6, 30), QTime(22, 40), QTimeZone::utc()), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Dialogs::instance().reset();
        // The lambda captures the case by reference, which is valid while this iteration runs.
        client->setClock([&c] { return c.workstation; });
        client->timeCheck(QString::fromLatin1(c.server));
        EXPECT_EQ(messages().size(), c.asked ? 1 : 0);
    }
}

TEST_F(ServerParameters, TheClockIsSetOnlyWhenAskedAndARefusalIsReported)
{
    QList<QDateTime> set;
    QString refusal;
    // Records each requested UTC time and returns the current refusal text, which only the last
    // round fills.
    client->setClockSetter([&](const QDateTime &utc) {
        set << utc;
        return refusal;
    });
    client->setClock([] { return QDateTime(QDate(2007, 6, 14), QTime(8, 40, 17), QTimeZone::utc()); });

    Dialogs::instance().pushResult(2); // No
    client->timeCheck(QStringLiteral("14.06.2007 10:05"));
    EXPECT_TRUE(set.isEmpty());

    Dialogs::instance().pushResult(1); // OK
    client->timeCheck(QStringLiteral("14.06.2007 10:05"));
    ASSERT_EQ(set.size(), 1);
    // Server 10:05 in summer is 08:05 UTC; the workstation's 17 seconds are carried over.
    EXPECT_EQ(set[0], QDateTime(QDate(2007, 6, 14), QTime(8, 5, 17), QTimeZone::utc())) << "the seconds stay";
    // Both messages are the two questions, so a successful set adds no message of its own.
    EXPECT_EQ(messages().size(), 2);

    Dialogs::instance().reset();
    refusal = QStringLiteral("Automatic time synchronization is enabled");
    Dialogs::instance().pushResult(1);
    client->timeCheck(QStringLiteral("14.06.2007 10:05"));
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 2) << "the refusal is told, never passed over";
    EXPECT_TRUE(shown[1].text.contains(refusal)) << shown[1].text.toStdString();
}

// ---------------------------------------------------------------- codebook

class Codebook : public PortalFixture
{
protected:
    // Level 0 rows are makes and level 1 rows are models. MERCEDES and MERCURY share a prefix in
    // both the sign and the cmID, so the deletion tests can show that one does not touch the
    // other. Each car points at a model row, and appUpdateModel 100 is the number the next request
    // sends.
    void SetUp() override
    {
        PortalFixture::SetUp();
        TD *td = app().td;
        td->exec(QStringLiteral("DELETE FROM cCarMod"));
        const std::tuple<const char *, const char *, int, const char *> rows[] = {
            {"MERC000000", "MERCEDES", 0, "Mercedes-Benz"}, {"MERC000010", "MERCEDES", 1, "A"},
            {"MERU000000", "MERCURY", 0, "Mercury"},        {"MERU000010", "MERCURY", 1, "Cougar"},
            {"SKOD000000", "SK", 0, "Škoda"},               {"SKOD000012", "SK", 1, "Octavia"},
        };
        for (const auto &[id, sign, level, name] : rows)
            insertRow("cCarMod", {{"cmID", QString::fromLatin1(id)}, {"cmSignID", QString::fromLatin1(sign)},
                                  {"cmLevel", level}, {"cmModelName", QString::fromUtf8(name)}});
        const std::tuple<const char *, const char *, const char *> cars[] = {
            {"C1", "MERCEDES", "MERC000010"}, {"C2", "MERCURY", "MERU000010"}, {"C3", "SK", "SKOD000012"}};
        for (const auto &[id, sign, model] : cars)
            insertRow("tCars", {{"cID", QString::fromLatin1(id)}, {"cSign", QString::fromLatin1(sign)},
                                {"cSignID", QString::fromLatin1(model)}});
        ts->setSetting(QStringLiteral("appUpdateModel"), QStringLiteral("100"));
        client->setSpe(QStringLiteral("uid"), QStringLiteral("4711"));
    }
    // Returns every cmID in sorted order; the query is closed after reading.
    QStringList ids() const
    {
        QStringList out;
        TQuery &q = app().td->tSQL();
        q.prepare(QStringLiteral("SELECT cmID FROM cCarMod ORDER BY cmID"));
        app().td->openQuery(q);
        for (q.first(); !q.eof(); q.next())
            out << q.text(QStringLiteral("cmID"));
        app().td->closeQuery(q);
        return out;
    }
    // Column names are spliced into the SQL, so only fixed names are passed.
    QString car(const char *id, const char *field) const
    {
        return app().td->scalar(QStringLiteral("SELECT %1 FROM tCars WHERE cID = ?").arg(QLatin1String(field)), {QString::fromLatin1(id)}).toString();
    }
    QString model(const char *id, const char *field) const
    {
        return app().td->scalar(QStringLiteral("SELECT %1 FROM cCarMod WHERE cmID = ?").arg(QLatin1String(field)), {QString::fromLatin1(id)}).toString();
    }
};

// Lines are split on newlines and fields on "#". The type is matched regardless of case, a "\r\n"
// ending and a blank line are tolerated, and an unknown column is dropped. A DEL of an absent row
// still counts. The number of the last line, 103, is stored, and the refresh callback runs once
// for the whole batch.
TEST_F(Codebook, NumberedChangesAreAppliedAndTheLastNumberKept)
{
    answer("type=INS#id=101#cmID=TESL000000#cmSignID=TESLA#cmLevel=0#cmSignName=Tesla#cmModelName=Tesla#cmNoSuchColumn=x#cmOrd=5\n"
           "type=upd#id=102#cmID=SKOD000012#cmLevel=1#cmSignName=%8akoda#cmModelName=Octavia+III\r\n"
           "\n"
           "type=DEL#id=103#cmID=NONE000000#cmLevel=0\n");
    int refreshed = 0;
    client->afterCodebookChange = [&] { ++refreshed; };
    EXPECT_TRUE(client->updateCodebook());
    EXPECT_EQ(lastBody(), "command=getsignlist&uid=4711&id=100");
    EXPECT_EQ(ts->getSetting(QStringLiteral("appUpdateModel")), QStringLiteral("103"));
    EXPECT_EQ(model("TESL000000", "cmSignID"), QStringLiteral("TESLA"));
    EXPECT_EQ(model("TESL000000", "cmOrd"), QStringLiteral("5"));
    // "+" in a value becomes a space.
    EXPECT_EQ(model("SKOD000012", "cmModelName"), QStringLiteral("Octavia III"));
    EXPECT_EQ(model("SKOD000012", "cmSignID"), QStringLiteral("SK")) << "columns not sent stay";
    EXPECT_EQ(refreshed, 1);
}

// The stored number comes from the last line, and an unknown type there leaves 0 even though the
// first line was valid. Answers with no usable line keep 100, and a 500 status returns false.
TEST_F(Codebook, ALastLineOfUnknownTypeLeavesZeroAndNothingChangesWithoutLines)
{
    answer("type=INS#id=101#cmID=TESL000000#cmLevel=0\ntype=MOVE#id=102#cmID=SKOD000012");
    EXPECT_TRUE(client->updateCodebook());
    EXPECT_EQ(ts->getSetting(QStringLiteral("appUpdateModel")), QStringLiteral("0"));

    ts->setSetting(QStringLiteral("appUpdateModel"), QStringLiteral("100"));
    for (const QByteArray &empty : {QByteArray("nodata"), QByteArray(), QByteArray("garbage without pairs\n")}) {
        SCOPED_TRACE(empty.toStdString());
        answer(empty);
        client->updateCodebook();
        EXPECT_EQ(ts->getSetting(QStringLiteral("appUpdateModel")), QStringLiteral("100"));
    }
    answer("", 500);
    EXPECT_FALSE(client->updateCodebook());
    EXPECT_EQ(ts->getSetting(QStringLiteral("appUpdateModel")), QStringLiteral("100"));
}

TEST_F(Codebook, DeletingAModelMovesItsVehiclesToTheMake)
{
    // The cars of a deleted model move to their make's row, SKOD000000, and keep their sign.
    EXPECT_EQ(client->applyCodebookChange("type=DEL#id=7#cmID=SKOD000012#cmLevel=1"), 7);
    EXPECT_FALSE(ids().contains(QStringLiteral("SKOD000012")));
    EXPECT_EQ(car("C3", "cSignID"), QStringLiteral("SKOD000000"));
    EXPECT_EQ(car("C3", "cSign"), QStringLiteral("SK"));
}

TEST_F(Codebook, DeletingMercuryLeavesMercedesWhole)
{
    // Deleting the MERCURY make removes its model too. Its car gets the sign "XXXXXXXX" and an
    // empty model id, while the Mercedes rows and car C1 stay as they were.
    EXPECT_EQ(client->applyCodebookChange("type=DEL#id=8#cmID=MERU000000#cmLevel=0#cmSignID=MERCURY"), 8);
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("MERC000000"), QStringLiteral("MERC000010"), QStringLiteral("SKOD000000"),
                                  QStringLiteral("SKOD000012")}));
    EXPECT_EQ(car("C2", "cSign"), QStringLiteral("XXXXXXXX"));
    EXPECT_EQ(car("C2", "cSignID"), QString());
    EXPECT_EQ(car("C1", "cSign"), QStringLiteral("MERCEDES"));
    EXPECT_EQ(car("C1", "cSignID"), QStringLiteral("MERC000010"));
}

TEST_F(Codebook, RenamingAMakeCodeRenamesItsVehicles)
{
    // Changing a make's sign code renames the sign of every car that had the old code, and only
    // those.
    EXPECT_EQ(client->applyCodebookChange("type=UPD#id=9#cmID=SKOD000000#cmLevel=0#cmSignID=SKD#cmSignName=%8akoda"), 9);
    EXPECT_EQ(model("SKOD000000", "cmSignID"), QStringLiteral("SKD"));
    EXPECT_EQ(model("SKOD000000", "cmSignName"), QStringLiteral("Škoda"));
    EXPECT_EQ(car("C3", "cSign"), QStringLiteral("SKD"));
    EXPECT_EQ(car("C1", "cSign"), QStringLiteral("MERCEDES"));
    // A change that differs only in letter case renames nothing.
    EXPECT_EQ(client->applyCodebookChange("type=UPD#id=10#cmID=SKOD000000#cmSignID=skd"), 10);
    EXPECT_EQ(car("C3", "cSign"), QStringLiteral("SKD"));
}

TEST_F(Codebook, ABrokenLineChangesNothing)
{
    const QStringList before = ids();
    // A line without cmID, or with an invalid percent escape, returns -1 and writes nothing.
    EXPECT_EQ(client->applyCodebookChange("type=INS#id=11#cmLevel=0#cmSignID=X"), -1) << "no key";
    EXPECT_EQ(client->applyCodebookChange("type=INS#id=12#cmID=BAD%zz0000"), -1) << "undecodable";
    // The quote and SQL text in cmID are stored as a plain value and the unknown column name is
    // dropped. tCars survives, and exactly one row is added.
    EXPECT_EQ(client->applyCodebookChange("type=INS#id=13#cmID=X');DROP TABLE tCars;--#cm) VALUES (1);--=1"), 13);
    EXPECT_TRUE(app().td->tableExists(TD::Main, QStringLiteral("tCars")));
    EXPECT_EQ(ids().size(), before.size() + 1);
}

// ---------------------------------------------------------------- adverts

class Adverts : public PortalFixture
{
protected:
    // The server offers two pictures, the Soubory folder already holds old.gif, and the adsOffline
    // setting names it.
    void SetUp() override
    {
        PortalFixture::SetUp();
        server.on(QStringLiteral("/ads/new.gif"), [](const TestHttpServer::Request &) {
            return TestHttpServer::text("GIF89a new", "image/gif");
        });
        server.on(QStringLiteral("/ads/old.gif"), [](const TestHttpServer::Request &) {
            return TestHttpServer::text("GIF89a old", "image/gif");
        });
        QFile f(env.path(QStringLiteral("Soubory/old.gif")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("GIF89a old");
        f.close();
        ts->writeSettingDirect(QStringLiteral("adsOffline"), QStringLiteral("old.gif"));
    }
    // Counts the requests made for files under /ads/.
    int pictureFetches() const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.path.startsWith(QLatin1String("/ads/")) ? 1 : 0;
        return n;
    }
    QStringList files() const { return QDir(env.path(QStringLiteral("Soubory"))).entryList(QDir::Files); }
};

TEST_F(Adverts, TheSamePictureNameFetchesNothing)
{
    // The last path segment equals the stored name, so nothing is downloaded; the other values are
    // stored decoded. An accepted answer returns 1.
    answer("result=0;adsonline=http%3a%2f%2fads.example%2f;adsoffline=%2fads%2fold.gif;adslink=www.example.cz;adstime=3");
    EXPECT_EQ(client->fetchAdverts(), 1);
    EXPECT_EQ(pictureFetches(), 0);
    EXPECT_EQ(ts->readSettingDirect(QStringLiteral("adsOnline")), QStringLiteral("http://ads.example/"));
    EXPECT_EQ(ts->readSettingDirect(QStringLiteral("adsOfflineLink")), QStringLiteral("www.example.cz"));
    EXPECT_EQ(ts->readSettingDirect(QStringLiteral("adsTime")), QStringLiteral("3"));
}

TEST_F(Adverts, ANewPictureReplacesTheOldOneOnlyOnceItIsHere)
{
    // The server has no such picture, so the setting and the folder keep the old file.
    answer("result=0;adsoffline=%2fads%2fmissing.gif");
    EXPECT_EQ(client->fetchAdverts(), 1);
    EXPECT_EQ(ts->readSettingDirect(QStringLiteral("adsOffline")), QStringLiteral("old.gif"));
    EXPECT_EQ(files(), QStringList{QStringLiteral("old.gif")});

    answer("result=0;adsoffline=%2fads%2fnew.gif");
    EXPECT_EQ(client->fetchAdverts(), 1);
    // Only once new.gif is saved does the setting switch, and old.gif is removed.
    EXPECT_EQ(ts->readSettingDirect(QStringLiteral("adsOffline")), QStringLiteral("new.gif"));
    EXPECT_EQ(files(), QStringList{QStringLiteral("new.gif")});
}

TEST_F(Adverts, ANameThatIsNoPlainFileNameIsRefusedAndAFailedAnswerKeepsTheSettings)
{
    // A name with path separators, a reserved device name or a parent-folder step is refused. The
    // answer still counts as accepted.
    for (const char *name : {"..%5c..%5cevil.gif", "%2fads%2fCON", "%2fads%2f.."}) {
        SCOPED_TRACE(name);
        answer(QByteArray("result=0;adstime=9;adsoffline=") + name);
        EXPECT_EQ(client->fetchAdverts(), 1);
        EXPECT_EQ(ts->readSettingDirect(QStringLiteral("adsOffline")), QStringLiteral("old.gif"));
    }
    EXPECT_EQ(files(), QStringList{QStringLiteral("old.gif")});
    EXPECT_TRUE(QDir(env.folder()).entryList({QStringLiteral("evil*")}).isEmpty());

    ts->writeSettingDirect(QStringLiteral("adsTime"), QStringLiteral("4"));
    // A refused result returns 0 and writes no setting.
    answer("result=1;adstime=9");
    EXPECT_EQ(client->fetchAdverts(), 0);
    EXPECT_EQ(ts->readSettingDirect(QStringLiteral("adsTime")), QStringLiteral("4"));
}

// ---------------------------------------------------------------- database and news

using DatabaseAndNews = PortalFixture;

TEST_F(DatabaseAndNews, TheDatabaseGoesUpWholeAndTheConnectionComesBack)
{
    client->setSpe(QStringLiteral("uid"), QStringLiteral("4711"));
    QString remembered;
    client->currentVehicle = [] { return QStringLiteral("C7"); };
    client->vehicleListRefresh = [&](const QString &cID) { remembered = cID; };
    // The body is the command line, a blank line and then the raw database file. Afterwards the
    // connection is open again, and the list is refreshed on the vehicle that was current.
    client->sendDatabase();
    const QByteArray body = lastBody();
    EXPECT_TRUE(body.startsWith("command=database_send&uid=4711\n\nSQLite format 3")) << body.left(60).toStdString();
    QFile file(ts->getSpec(QStringLiteral("appDBName")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Its length equals the header plus the file size, so the whole file was sent.
    EXPECT_EQ(body.size(), qsizetype(QByteArray("command=database_send&uid=4711\n\n").size()) + file.size());
    EXPECT_TRUE(app().td->isConnected(TD::Main));
    EXPECT_EQ(remembered, QStringLiteral("C7"));

    // With the database file missing, nothing is sent.
    ts->setSpec(QStringLiteral("appDBName"), env.path(QStringLiteral("missing.dll")));
    server.clearRequests();
    client->sendDatabase();
    EXPECT_TRUE(commands().isEmpty());
}

TEST_F(DatabaseAndNews, TheNewsPageIsAskedForWithTheDealersValues)
{
    client->setClock([] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 10)); });
    // ts is hours, minutes and seconds followed by three-digit milliseconds: 07, 08, 09 and 010.
    EXPECT_EQ(client->newsData(), QStringLiteral("uid=77&ts=070809010&appFace=MOTRIX&appType=1&appLang=cz"));
    const QString base = ts->getSpec(QStringLiteral("comServer"));
    ts->setSetting(QStringLiteral("pageNewsOnline"), QStringLiteral("/xchanger/news.php"));
    // A relative path is appended to comServer. The spe value takes precedence over the setting,
    // and a full URL is used as it stands.
    EXPECT_EQ(client->newsAddress(), base + QStringLiteral("/xchanger/news.php"));
    client->setSpe(QStringLiteral("pageNewsOnline"), QStringLiteral("/portal/news.php"));
    EXPECT_EQ(client->newsAddress(), base + QStringLiteral("/portal/news.php"));
    client->setSpe(QStringLiteral("pageNewsOnline"), QStringLiteral("https://news.example/n"));
    EXPECT_EQ(client->newsAddress(), QStringLiteral("https://news.example/n"));
}

// The portal's news page names its links and pictures relative to itself:
// they open and show from the portal, links within the page stay.
TEST_F(DatabaseAndNews, TheNewsPageShowsThePortalsPicturesAndLinksToIt)
{
    QByteArray png;
    {
        // A 24x16 PNG is built in memory so the test can check the size of the picture shown.
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // The page holds a relative link, a same-page link, a relative picture and a root-relative
    // picture.
    server.on(QStringLiteral("/portal/news.php"), [](const TestHttpServer::Request &) {
        return TestHttpServer::html("<p>Zpravy <a href=\"detail.php?id=4\">vice</a> <a href=\"#dole\">dolu</a> "
                                    "<img src=\"pics/logo.png\"> <img src=\"/missing.png\"></p>");
    });
    server.on(QStringLiteral("/portal/pics/logo.png"), [png](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        r.body = png;
        r.contentType = "image/png";
        return r;
    });
    // With pageNewsShow on and the page on the test server, its relative names resolve against
    // /portal/news.php.
    ts->setSetting(QStringLiteral("pageNewsShow"), QStringLiteral("1"));
    client->setSpe(QStringLiteral("pageNewsOnline"), QStringLiteral("/portal/news.php"));
    QTextBrowser browser;
    client->showNewsPage(&browser);
    const QUrl picture = server.url(QStringLiteral("/portal/pics/logo.png"));
    QElapsedTimer clock;
    clock.start();
    // Loads are asynchronous, so events are processed for up to 5 s until the picture is present.
    while (browser.document()->resource(QTextDocument::ImageResource, picture).isNull() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("Zpravy"))) << browser.toPlainText().toStdString();
    const QImage shown = browser.document()->resource(QTextDocument::ImageResource, picture).value<QImage>();
    EXPECT_EQ(shown.size(), QSize(24, 16));
    QStringList links;
    QStringList images;
    for (QTextBlock b = browser.document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor())
                links << f.anchorHref();
            if (f.isImageFormat())
                images << f.toImageFormat().name();
        }
    // The relative link is resolved against the page's folder and keeps its query; "#dole" is left
    // unchanged.
    EXPECT_EQ(links, (QStringList{server.url(QStringLiteral("/portal/detail.php")).toString() + QStringLiteral("?id=4"),
                                  QStringLiteral("#dole")}));
    // pics/logo.png resolves under /portal/, and /missing.png resolves against the server root.
    EXPECT_EQ(images, (QStringList{picture.toString(), server.url(QStringLiteral("/missing.png")).toString()}));
}

} // namespace
