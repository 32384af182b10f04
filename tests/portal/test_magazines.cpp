// The magazine data the program exchanges with the portal, against the
// recording server: the codebooks replaced after login (and kept whole when
// an answer is not sound), the flag strings and module cells sent in a run,
// the advertisements the portal does not know and the placements it refuses.
#include "portalfixture.h"

#include "core/tquery.h"
#include "portal/magazines.h"
#include "records/tcar.h"

#include <QUrl>

namespace {

class Magazines : public PortalFixture
{
protected:
    void SetUp() override
    {
        PortalFixture::SetUp();
        ts->setSpec(QStringLiteral("comLogin"), QStringLiteral("1"));
        // uid and tid are the values every upload body must carry.
        client->setSpe(QStringLiteral("uid"), QStringLiteral("4711"));
        client->setSpe(QStringLiteral("tid"), QStringLiteral("261216210500123"));
        magazines = std::make_unique<PortalMagazines>(
            PortalMagazines::Services{.client = client.get(), .ts = ts, .td = app().td, .car = &cars, .connectionLost = {}});
    }

    QVariant value(const QString &sql, const QVariantList &values = {}) const { return app().td->scalar(sql, values); }
    // A NULL or non-numeric result counts as 0.
    int count(const QString &sql, const QVariantList &values = {}) const { return value(sql, values).toInt(); }
    // Every row of a table as text, to see that nothing changed.
    QString dump(const QString &table) const
    {
        // Ordering by the first three columns keeps the text stable, so two dumps can be compared.
        // A query that does not open gives "".
        TQuery q(app().td, QStringLiteral("dump"), TD::connectionName(TD::Main));
        q.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2, 3").arg(table));
        QString out;
        if (!app().td->openQuery(q))
            return out;
        for (q.first(); !q.eof(); q.next()) {
            for (int i = 0; i < q.fieldCount(); ++i)
                out += q.text(q.fieldNames().at(i)) + u'|';
            out += u'\n';
        }
        return out;
    }
    // The decoded value of a request parameter.
    static QString param(const QByteArray &body, const char *name)
    {
        for (const QByteArray &pair : body.split('&'))
            if (pair.startsWith(QByteArray(name) + '=')) {
                QByteArray v = pair.mid(qstrlen(name) + 1);
                v.replace('+', ' ');
                return QUrl::fromPercentEncoding(v);
            }
        return QStringLiteral("<none>");
    }
    QString log() const { return app().logInfo->logLines().join('\n'); }

    void seedCodebooks()
    {
        // The installation's own row (MOTRIX, position 1) comes with the database.
        ASSERT_EQ(count(QStringLiteral("SELECT count(*) FROM cMag WHERE magID = 'MOTRIX' AND magPos = 1")), 1);
        // Magazine 2 will be listed again; 9 will not be.
        insertRow("cMag", {{"magID", QStringLiteral("2")}, {"magName", QStringLiteral("Starý název")}, {"magPos", 2}});
        insertRow("cMag", {{"magID", QStringLiteral("9")}, {"magName", QStringLiteral("Zrušený")}, {"magPos", 3}});
        // Type 0 rows are deadlines (D1, D0), type 1 rows are the portal's modules (M1, M9), and
        // type 2 is a local module (L1).
        insertRow("cMagMod", {{"uzMag", QStringLiteral("2")}, {"uzID", QStringLiteral("D1")}, {"uzTyp", 0},
                              {"uzName", QStringLiteral("Stará uzávěrka")}});
        insertRow("cMagMod", {{"uzMag", QStringLiteral("2")}, {"uzID", QStringLiteral("D0")}, {"uzTyp", 0}});
        insertRow("cMagMod", {{"uzMag", QStringLiteral("2")}, {"uzID", QStringLiteral("D1")}, {"uzMod", QStringLiteral("M1")},
                              {"uzTyp", 1}, {"uzName", QStringLiteral("Modul")}});
        insertRow("cMagMod", {{"uzMag", QStringLiteral("2")}, {"uzID", QStringLiteral("D1")}, {"uzMod", QStringLiteral("M9")},
                              {"uzTyp", 1}});
        insertRow("cMagMod", {{"uzMag", QStringLiteral("2")}, {"uzID", QStringLiteral("D1")}, {"uzMod", QStringLiteral("L1")},
                              {"uzTyp", 2}, {"uzName", QStringLiteral("Místní")}});
    }

    void car(const char *cID, const QVariant &wID, const QVariant &flags)
    {
        // wStateCar 0 is set on every test vehicle.
        insertRow("tCars", {{"cID", QString::fromLatin1(cID)}, {"wID", wID}, {"cMagazine", flags}, {"wStateCar", 0}});
    }
    void photo(const char *fFoto, const char *cID, const char *fwID)
    {
        // Both send flags are set to "X".
        insertRow("tFoto", {{"fFoto", QString::fromLatin1(fFoto)}, {"fCar", QString::fromLatin1(cID)},
                            {"fwID", QString::fromLatin1(fwID)}, {"fSendB", QStringLiteral("X")},
                            {"fSendS", QStringLiteral("X")}});
    }

    Tcar cars;
    std::unique_ptr<PortalMagazines> magazines;
};

// ---------------------------------------------------------------- codebooks

TEST_F(Magazines, AMagazineRefreshReplacesTheListButKeepsThePortalsOwnRow)
{
    seedCodebooks();
    // mid 2 is updated and mid 5 is added; %fd decodes to "ý" in Latin-1.
    answer("mid=2;name=Auto+Tip;pos=2;sorder=3;deadline=2;magcars=40;visible=1\n"
           "mid=5;name=Nov%fd;pos=4;sorder=1;deadline=1;magcars=0;visible=0\n");
    EXPECT_EQ(magazines->downloadMagazines(), 2);
    EXPECT_EQ(lastBody(), QByteArray("command=getmagazines"));
    // The installation's position-1 row keeps its name, although no line lists it.
    EXPECT_EQ(value(QStringLiteral("SELECT magName FROM cMag WHERE magPos = 1")).toString(), QStringLiteral("Motrix"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM cMag WHERE magID = '9'")), 0);
    // pos, sorder, deadline, magcars and visible land in magPos, magOrder, magTyp, magCars and
    // magView.
    EXPECT_EQ(value(QStringLiteral("SELECT magName || '/' || magPos || '/' || magOrder || '/' || magTyp || '/' || "
                                   "magCars || '/' || magView FROM cMag WHERE magID = '2'"))
                  .toString(),
              QStringLiteral("Auto Tip/2/3/2/40/1"));
    EXPECT_EQ(value(QStringLiteral("SELECT magName FROM cMag WHERE magID = '5'")).toString(), QStringLiteral("Nový"));
    // No magazine row comes out selected.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM cMag WHERE magSel = 'X'")), 0);
}

TEST_F(Magazines, ADeadlineRefreshStoresTheDatesAndLeavesTheModulesAlone)
{
    seedCodebooks();
    // D1 is rewritten and D0 is not listed. The dd.MM.yyyy dates become SQL dates.
    answer("mid=2;did=D1;name=B%f8ezen;datef=05.03.2008;datet=20.03.2008;ads=12;status=1\n");
    EXPECT_EQ(magazines->downloadDeadlines(), 1);
    EXPECT_EQ(param(lastBody(), "uid"), QStringLiteral("4711"));
    EXPECT_EQ(value(QStringLiteral("SELECT uzName || '|' || uzDateOD || '|' || uzDateDO || '|' || uzCars || '|' || uzState "
                                   "FROM cMagMod WHERE uzTyp = 0"))
                  .toString(),
              QStringLiteral("Březen|2008-03-05 00:00:00|2008-03-20 00:00:00|12|1"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM cMagMod WHERE uzTyp = 0")), 1); // D0 was not listed
    // The deadline refresh leaves the three module rows (M1, M9, L1) alone.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM cMagMod WHERE uzTyp IN (1, 2)")), 3);
}

TEST_F(Magazines, AModuleRefreshDropsLocalModulesAndTurnsAListedOneIntoThePortals)
{
    seedCodebooks();
    insertRow("cMagMod", {{"uzMag", QStringLiteral("2")}, {"uzID", QStringLiteral("D1")}, {"uzMod", QStringLiteral("L2")},
                          {"uzTyp", 2}});
    // M1 is updated, and the local L1 appears on the portal's list. L1's empty dates are accepted.
    answer("mid=2;did=D1;oid=M1;name=Velk%fd;datef=01.03.2008;datet=20.03.2008;ads=6;status=1;adsmatrix=110011;"
           "adsbg=bg.jpg;adsw=3;adsh=2\n"
           "mid=2;did=D1;oid=L1;name=Z+m%edstn%edho;datef=;datet=;ads=2;status=0;adsmatrix=11;adsbg=;adsw=2;adsh=1\n");
    EXPECT_EQ(magazines->downloadModules(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT uzName || '|' || uzDateOD || '|' || uzCars || '|' || uzState || '|' || uzMat || "
                                   "'|' || uzImage || '|' || uzRx || '|' || uzRy FROM cMagMod WHERE uzMod = 'M1'"))
                  .toString(),
              QStringLiteral("Velký|2008-03-01 00:00:00|6|1|110011|bg.jpg|3|2"));
    // L1 becomes a portal module of type 1.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM cMagMod WHERE uzMod = 'L1' AND uzTyp = 1")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM cMagMod WHERE uzTyp = 2")), 0);      // L2 named by no line
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM cMagMod WHERE uzMod = 'M9'")), 0);   // not listed
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM cMagMod WHERE uzTyp = 0")), 2);      // deadlines stay
}

TEST_F(Magazines, AnAnswerThatIsNotSoundLeavesEveryCodebookAsItWas)
{
    struct Case {
        const char *name;
        int command; // 0 magazines, 1 deadlines, 2 modules
        QByteArray body;
        int status;
        int expected;
    };
    // Empty and nodata answers return 0. A refusal, a server error, or a single bad line returns
    // -1, and the good lines before it are not written either. Either way, both codebooks must
    // dump the same as before.
    const Case cases[] = {
        {"empty", 0, "", 200, 0},
        {"nodata", 2, "nodata", 200, 0},
        {"refusal", 0, "result=101;message=chyba", 200, -1},
        {"a number that is none", 0, "mid=2;name=A;pos=2\nmid=5;name=B;pos=x4;sorder=1\n", 200, -1},
        {"a line without its key", 1, "mid=2;did=D1;name=A;ads=1;status=1\nmid=2;name=B\n", 200, -1},
        {"a day that does not exist", 1, "mid=2;did=D1;name=A;datef=31.02.2008;ads=1;status=1\n", 200, -1},
        {"a key that is no plain word", 2, "mid=2;did=D1;oid=M%2c1;name=A;ads=1;status=1\n", 200, -1},
        {"server error", 2, "", 500, -1},
    };
    seedCodebooks();
    const QString magBefore = dump(QStringLiteral("cMag"));
    const QString modBefore = dump(QStringLiteral("cMagMod"));
    // Clears the dialogs from earlier steps before the error cases run.
    Dialogs::instance().reset();
    for (const Case &c : cases) {
        answer(c.body, c.status);
        const int got = c.command == 0 ? magazines->downloadMagazines()
                                       : (c.command == 1 ? magazines->downloadDeadlines() : magazines->downloadModules());
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(dump(QStringLiteral("cMag")), magBefore) << c.name;
        EXPECT_EQ(dump(QStringLiteral("cMagMod")), modBefore) << c.name;
    }
    // Only the part of the bad-line text before its %s is searched for, because the rest is filled
    // in per line.
    EXPECT_TRUE(log().contains(ts->getText(QStringLiteral("xCom.MagazineLineBad")).section(QStringLiteral("%s"), 0, 0)))
        << log().toStdString();
}

TEST_F(Magazines, ShownDatesBecomeSqlDates)
{
    // A day or month that is no number counts as 1, while a date that does not exist gives "".
    const std::pair<const char *, const char *> cases[] = {
        {"05.03.2008", "2008-03-05 00:00:00"},
        {"xx.03.2008", "2008-03-01 00:00:00"}, // a part that is no number counts as 1
        {"", ""},
        {"31.02.2008", ""},
    };
    for (const auto &[shown, sql] : cases)
        EXPECT_EQ(magazines->sqlDate(QString::fromLatin1(shown)), QString::fromLatin1(sql)) << shown;
}

// ---------------------------------------------------------------- placements

TEST_F(Magazines, TheFlagStringsOfVehiclesOnThePortalGoUpClosedByAnAmpersand)
{
    // Only vehicles with a portal identifier and at least one flag set are sent: here 55 and 58.
    car("c1", QStringLiteral("54"), QStringLiteral("000000000000000")); // nowhere: not sent
    car("c2", QStringLiteral("55"), QStringLiteral("100000000000000"));
    car("c3", QString(), QStringLiteral("010000000000000"));           // not on the portal
    car("c4", QStringLiteral("57"), QVariant());                       // no flags
    car("c5", QStringLiteral("58"), QStringLiteral("010000000000001"));
    EXPECT_TRUE(magazines->sendCarPlacements());
    const QByteArray body = lastBody();
    // The command comes first, then tid and uid, then the list. Each entry is "wID,flags;" and the
    // body ends with "&".
    EXPECT_TRUE(body.startsWith("command=magazine_update&tid=261216210500123&uid=4711&magazines=")) << body.toStdString();
    EXPECT_TRUE(body.endsWith("&")) << body.toStdString();
    EXPECT_EQ(param(body, "magazines"), QStringLiteral("55,100000000000000;58,010000000000001;"));
}

TEST_F(Magazines, UnknownAdvertsLoseTheirLinksOrWithBrenloAppTheirVehicles)
{
    // Each round clears the three tables, so the second round starts from the same stock as the
    // first.
    for (const char *brenlo : {"0", "1"}) {
        SCOPED_TRACE(brenlo);
        app().td->exec(QStringLiteral("DELETE FROM tCars"));
        app().td->exec(QStringLiteral("DELETE FROM tFoto"));
        app().td->exec(QStringLiteral("DELETE FROM cMagCars"));
        ts->setSetting(QStringLiteral("brenloApp"), QString::fromLatin1(brenlo));
        car("c12", QStringLiteral("12"), QStringLiteral("100000000000000"));
        car("c13", QStringLiteral("13"), QStringLiteral("110000000000000"));
        car("c14", QStringLiteral("14"), QStringLiteral("100000000000000"));
        car("c99", QStringLiteral("99"), QStringLiteral("000000000000000")); // named by the portal, never sent
        photo("f12", "c12", "712");
        photo("f13", "c13", "713");
        photo("f14", "c14", "714");
        insertRow("cMagCars", {{"auMag", QStringLiteral("2")}, {"auUzID", QStringLiteral("D1")},
                               {"auModID", QStringLiteral("M1")}, {"auCID", QStringLiteral("c12")}, {"auCPos", 2}});
        // badID decodes to "12; ;13;99". The blank entry is ignored. 99 is named but was never
        // sent, because all its flags are zero, so it keeps its link.
        answer("result=0;badID=12%3b+%3b13%3b99;");
        EXPECT_TRUE(magazines->sendCarPlacements());
        // With brenloApp "0", c12 and c13 lose their identifier and their photos' identifiers, and
        // the placement stays. With "1", the vehicles go together with their photos and placement.
        if (QLatin1String(brenlo) == QLatin1String("0")) {
            EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tCars WHERE cID IN ('c12', 'c13') AND wID = ''")), 2);
            EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tFoto WHERE fCar IN ('c12', 'c13') AND fwID = ''")), 2);
            EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM cMagCars")), 1);
        } else {
            EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tCars WHERE cID IN ('c12', 'c13')")), 0);
            EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tFoto WHERE fCar IN ('c12', 'c13')")), 0);
            EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM cMagCars")), 0);
        }
        EXPECT_EQ(value(QStringLiteral("SELECT wID FROM tCars WHERE cID = 'c14'")).toString(), QStringLiteral("14"));
        EXPECT_EQ(value(QStringLiteral("SELECT fwID FROM tFoto WHERE fCar = 'c14'")).toString(), QStringLiteral("714"));
        EXPECT_EQ(value(QStringLiteral("SELECT wID FROM tCars WHERE cID = 'c99'")).toString(), QStringLiteral("99"));
    }
}

TEST_F(Magazines, ModuleCellsOfActiveModulesGoUpAndUnknownAdvertsAreOnlyUnlinked)
{
    // brenloApp is on, yet the module upload below must only unlink.
    ts->setSetting(QStringLiteral("brenloApp"), QStringLiteral("1"));
    insertRow("cMagMod", {{"uzMag", QStringLiteral("2")}, {"uzID", QStringLiteral("D1")}, {"uzMod", QStringLiteral("M1")},
                          {"uzTyp", 1}, {"uzState", 1}});
    insertRow("cMagMod", {{"uzMag", QStringLiteral("2")}, {"uzID", QStringLiteral("D1")}, {"uzMod", QStringLiteral("M1")},
                          {"uzTyp", 2}, {"uzState", 1}}); // the same module twice sends its cells once
    insertRow("cMagMod", {{"uzMag", QStringLiteral("2")}, {"uzID", QStringLiteral("D0")}, {"uzMod", QStringLiteral("M2")},
                          {"uzTyp", 1}, {"uzState", 0}});
    car("c1", QStringLiteral("55"), QStringLiteral("100000000000001"));
    car("c2", QString(), QStringLiteral("000000000000001"));
    photo("f1", "c1", "701");
    // Each placement names its magazine, deadline, module, vehicle and position.
    const auto place = [](const char *module, const char *deadline, const char *cID, int pos) {
        insertRow("cMagCars", {{"auMag", QStringLiteral("2")}, {"auUzID", QString::fromLatin1(deadline)},
                               {"auModID", QString::fromLatin1(module)}, {"auCID", QString::fromLatin1(cID)}, {"auCPos", pos}});
    };
    place("M1", "D1", "c1", 2);
    place("M1", "D1", "c2", 4);
    place("M2", "D0", "c1", 2); // inactive module
    answer("result=0;badID=55;");
    EXPECT_TRUE(magazines->sendModulePlacements());
    const QByteArray body = lastBody();
    EXPECT_TRUE(body.startsWith("command=module_update&tid=261216210500123&uid=4711&modules=")) << body.toStdString();
    EXPECT_TRUE(body.endsWith("&"));
    // One cell per placement in an active module: "wID,magazine,deadline,module,position;". c2 has
    // no identifier, so its first field is empty. Inactive M2 is not sent, and M1 being listed
    // twice sends its cells only once.
    EXPECT_EQ(param(body, "modules"), QStringLiteral("55,2,D1,M1,2;,2,D1,M1,4;"));
    // Unlinked, never deleted, whatever brenloApp says.
    EXPECT_EQ(value(QStringLiteral("SELECT wID FROM tCars WHERE cID = 'c1'")).toString(), QString());
    EXPECT_EQ(value(QStringLiteral("SELECT fwID FROM tFoto WHERE fCar = 'c1'")).toString(), QString());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM cMagCars")), 3);
}

TEST_F(Magazines, RefusedPlacementsAreLoggedWithTheirReasonAndCounted)
{
    car("c1", QStringLiteral("55"), QStringLiteral("110000000000000"));
    car("c2", QStringLiteral("56"), QStringLiteral("101000000000000"));
    // Each refused entry is "wID,reason". Both are counted and logged with the text for their
    // reason.
    answer("result=0;badID=;refused=55%2climit%3b56%2ctaken;");
    EXPECT_TRUE(magazines->sendCarPlacements());
    EXPECT_EQ(client->runTally.refused, 2);
    const QString l = log();
    EXPECT_TRUE(l.contains(ts->getText(QStringLiteral("xCom.PlacementLimit")))) << l.toStdString();
    EXPECT_TRUE(l.contains(ts->getText(QStringLiteral("xCom.PlacementTaken")))) << l.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tCars WHERE wID <> ''")), 2); // refusals unlink nothing

    // A refused upload changes nothing and counts once.
    client->runTally = {};
    // A non-zero result rejects the whole upload. It counts as one refusal, and its badID is not
    // acted on.
    answer("result=101;message=zam%edtnuto;badID=55;");
    EXPECT_FALSE(magazines->sendCarPlacements());
    EXPECT_EQ(client->runTally.refused, 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tCars WHERE wID <> ''")), 2);
    EXPECT_TRUE(log().contains(ts->getText(QStringLiteral("xCom.AdvertisingSendFail"))));
}

TEST_F(Magazines, PartFlagsGoUpAndUnknownPartsLoseTheirLinks)
{
    // p1 is flagged and p2 is not. Only p1 goes up, and only p1 is unlinked by badID 31.
    insertRow("tParts", {{"pID", QStringLiteral("p1")}, {"wID", QStringLiteral("31")}, {"pMagazine", QStringLiteral("100000000000000")}});
    insertRow("tParts", {{"pID", QStringLiteral("p2")}, {"wID", QStringLiteral("32")}, {"pMagazine", QStringLiteral("000000000000000")}});
    insertRow("tPartsFoto", {{"fFoto", QStringLiteral("pf1")}, {"fPID", QStringLiteral("p1")}, {"fwID", QStringLiteral("931")}});
    answer("result=0;badID=31;");
    EXPECT_TRUE(magazines->sendPartPlacements());
    EXPECT_TRUE(lastBody().startsWith("command=part_magazine_update&"));
    EXPECT_EQ(param(lastBody(), "magazines"), QStringLiteral("31,100000000000000;"));
    EXPECT_EQ(value(QStringLiteral("SELECT wID FROM tParts WHERE pID = 'p1'")).toString(), QString());
    EXPECT_EQ(value(QStringLiteral("SELECT fwID FROM tPartsFoto WHERE fPID = 'p1'")).toString(), QString());
    EXPECT_EQ(value(QStringLiteral("SELECT wID FROM tParts WHERE pID = 'p2'")).toString(), QStringLiteral("32"));
}

TEST_F(Magazines, TheRunRecomputesTheModuleFlagsSendsThePlacementsAndTellsTheMainWindow)
{
    insertRow("cMagMod", {{"uzMag", QStringLiteral("2")}, {"uzID", QStringLiteral("D1")}, {"uzMod", QStringLiteral("M1")},
                          {"uzTyp", 1}, {"uzState", 1}});
    // c1 sits in active module M1, so its fifteenth flag is set for the upload. c2 is placed
    // nowhere, so its fifteenth flag is cleared.
    car("c1", QStringLiteral("55"), QStringLiteral("100000000000000")); // placed in an active module
    car("c2", QStringLiteral("56"), QStringLiteral("100000000000001")); // marked, but placed nowhere
    insertRow("cMagCars", {{"auMag", QStringLiteral("2")}, {"auUzID", QStringLiteral("D1")}, {"auModID", QStringLiteral("M1")},
                           {"auCID", QStringLiteral("c1")}, {"auCPos", 2}});
    // Hooks the magazine stages into the client's upload run. uplParts false leaves out the parts
    // upload, so only the two placement commands come before closing.
    magazines->connectStages();
    int finished = 0;
    client->runFinished = [&finished] { ++finished; };
    client->uplParts = false;
    client->uploadRun();
    QStringList commandsSent;
    for (const auto &r : commands())
        commandsSent << QString::fromLatin1(r.body.split('&').value(0));
    EXPECT_EQ(commandsSent, (QStringList{QStringLiteral("command=magazine_update"), QStringLiteral("command=module_update"),
                                         QStringLiteral("command=close_transaction")}));
    // The flags sent are recomputed from the placements rather than taken from the stored strings.
    EXPECT_EQ(param(commands().at(0).body, "magazines"), QStringLiteral("55,100000000000001;56,100000000000000;"));
    EXPECT_EQ(finished, 1);
}

TEST_F(Magazines, SendMagazineOpensItsOwnTransactionSendsTheVehiclePlacementsAndClosesIt)
{
    // c1 is placed in no module, so its fifteenth flag is cleared before it is sent.
    car("c1", QStringLiteral("55"), QStringLiteral("100000000000001")); // in no module: the 15th goes
    int finished = 0;
    client->runFinished = [&finished] { ++finished; };
    EXPECT_TRUE(magazines->sendMagazinesNow());
    QStringList sent;
    for (const auto &r : commands())
        sent << QString::fromLatin1(r.body.split('&').value(0));
    EXPECT_EQ(sent, (QStringList{QStringLiteral("command=open_transaction"), QStringLiteral("command=magazine_update"),
                                 QStringLiteral("command=module_update"), QStringLiteral("command=close_transaction")}));
    EXPECT_EQ(param(commands().at(1).body, "magazines"), QStringLiteral("55,100000000000000;"));
    // comTransac is set back to "0" once the transaction is closed.
    EXPECT_EQ(ts->getSpec(QStringLiteral("comTransac")), QStringLiteral("0"));
    EXPECT_EQ(finished, 1);

    // A transaction the portal does not open sends nothing.
    answer("result=101;");
    EXPECT_FALSE(magazines->sendMagazinesNow());
    EXPECT_EQ(commands().size(), 5);
}

} // namespace
