// Vehicles edited on the portal coming down after login, against the
// recording server: the record's mappings and code conversions, the photos
// and the names the portal sends, and the rules for failed fetches, bad
// answers and the acknowledgement.
#include "downloadfixture.h"

#include "core/tquery.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace {

// An edited vehicle the dealer has: every field mapped, codes named from the
// codebooks, numbers cleaned into numbers (an empty one stays empty), the
// date and flag rules, the photo counts kept
// from its photo rows (its photos are not downloaded), then acknowledged.
TEST_F(Download, AnExistingVehicleTakesTheRecordWithItsConversionsAndKeepsItsPhotos)
{
    insertRow("cCurrency", {{"curValue", QStringLiteral("XTS")}, {"curName", QStringLiteral("Testovací koruna")}});
    insertRow("cPower", {{"aValue", QStringLiteral("Q9")}, {"aName", QStringLiteral("kW test")}});
    insertRow("cSpeed", {{"aValue", QStringLiteral("Q8")}, {"aName", QStringLiteral("km test")}});
    insertRow("cColor", {{"aValue", QStringLiteral("Q7")}, {"aName", QStringLiteral("modrá test")}});
    insertRow("tCars", {{"cID", QStringLiteral("c1001")}, {"wID", QStringLiteral("501")}, {"cPrice", 1},
                        {"cFoto", 7}, {"cFotoMain", QStringLiteral("stale")}, {"wStateCar", 2}, {"sSelect", QStringLiteral("X")},
                        {"sDateIn", QStringLiteral("2020-01-01 10:00:00")}});
    insertRow("tFoto", {{"fCar", QStringLiteral("c1001")}, {"fFoto", QStringLiteral("c1001a")}, {"fMain", 0}, {"fwID", QStringLiteral("9")}});
    insertRow("tFoto", {{"fCar", QStringLiteral("c1001")}, {"fFoto", QStringLiteral("c1001b")}, {"fMain", 1}, {"fwID", QStringLiteral("10")}});

    answer("501\n");
    answer("cid=501;id=c1001;uid=77;type=OA;type_grp=SUV;sign=Skoda;signid=12;sign_type=Octavia;sign_desc=Combi;"
           "skelet=kombi;activate=03%2F2015;cons=5.4+l;capacity=1%20598;power=85;kw_ps=Q9;km=120000;km_mil=Q8;"
           "seats=5;doors_num=5;color=Q7;color_desc=;metal=1;fuel=D;lease=0;price=%22250+000+K%E8%22;price_old=260000;"
           "price_dea=1;currency=XTS;price_type=Kone%E8n%E1;price_des=DPH;price_leas=;lease_gr=0;acont=0;annuity_n=0;"
           "annuity_m=0;desc=Pln%E1+v%FDbava;hidden_note=tajn%E9;index_num=IX-1;vin=TMB123;datestop=2027-01-01;"
           "magazine=000000000000000;accessorie=1010;state=1;md_control=+1;emission=05%2F2009;"
           "images=9*c1001a.jpg*c1001aB.jpg\n");
    const PortalDownload::EditedResult r = down->downloadEditedCars();
    EXPECT_EQ(r.written, 1) << log().toStdString();
    EXPECT_EQ(r.acknowledged, QStringLiteral("501"));

    const QString now = ts->formatSqlDateTime(QDateTime(QDate(2026, 12, 16), QTime(21, 30, 15)));
    const std::pair<const char *, QString> expected[] = {
        {"cUID", "77"},          {"cType", "OA"},         {"cTypeGrp", "SUV"},       {"cSign", "Skoda"},
        {"cSignID", "12"},       {"cSignMod", "Octavia"}, {"cSignType", "Combi"},    {"cSignSke", "kombi"},
        {"cDateMake", "03/2015"}, {"cCons", "5.4"},       {"cCapacity", "1598"},     {"cPower", "85"},
        {"cPowerV", "Q9"},       {"cPowerT", "kW test"},  {"cKM", "120000"},         {"cKMV", "Q8"},
        {"cKMT", "km test"},     {"cColor", "Q7"},        {"cColorT", "modrá test"}, {"cPrice", "250000"},
        {"cPriceV", "XTS"},      {"cPriceT", "Testovací koruna"}, {"cPriceTypT", "Konečná"}, {"cLeasBase", ""},
        {"cDescription", "Plná výbava"}, {"cNoteHidden", "tajné"}, {"cIdent", "IX-1"}, {"cVin", "TMB123"},
        {"sDateStop", "2027-01-01"}, {"cMagazine", "100000000000000"}, {"cAccessorie", "1010"}, {"cState", "1"},
        {"cDateTech", ""},       {"cDateEmis", "05/2009"}, {"wID", "501"},         {"wStateCar", "0"},
        {"sState", "1"},         {"sSelect", ""},         {"sSrc", "W"},             {"sDateEdit", now},
        {"sDateIn", "2020-01-01 10:00:00"}, {"cFoto", "2"}, {"cFotoMain", "c1001b"},
    };
    for (const auto &[field, value] : expected)
        EXPECT_EQ(car(QStringLiteral("c1001"), field), value) << field;
    EXPECT_EQ(local(QStringLiteral("SELECT count(*) FROM tCars")), QStringLiteral("1"));
    EXPECT_TRUE(imageQueries().isEmpty());

    const QList<QByteArray> sent = bodies();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0], "command=geteditedcars&uid=47+11%26x");
    EXPECT_EQ(sent[1], "command=geteditedcarbyid&uid=47+11%26x&cid=501");
    EXPECT_EQ(sent[2], "command=geteditedcarbyid&uid=47+11%26x&cidack=501");
}

// A vehicle the dealer does not have: its own id is kept only in the
// program's form and when free, its photos come through the big-photo script
// with encoded addresses, and only plain names of real JPEGs become files.
TEST_F(Download, ANewVehicleGetsAnIdentifierOfItsOwnFormAndOnlySoundPhotos)
{
    insertRow("tCars", {{"cID", QStringLiteral("c1001")}, {"wID", QStringLiteral("400")}});
    photoBytes.insert("a", jpeg(Qt::red));
    photoBytes.insert("i3", "<html>not found</html>");
    photoBytes.insert("i4", QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(PortalDownload::kMaxPhotoBytes, 'x'));
    photoBytes.insert("i5", jpeg(Qt::blue));
    answer("601\n602\n603\n604\n");
    answer("cid=601;id=c1234;images=a*x*goodB.JPG%7C*x*noidB.jpg%7Ci2*x*..%2FevilB.jpg%7Ci3*x*htmlB.jpg%7C"
           "i4*x*hugeB.jpg%7Ci6*x*other.png%7Ci5*x*second-1B.jpg\n");
    answer("cid=602;id=..%2F..%2Fx\n");
    answer("cid=603;id=c1001\n");
    answer("cid=604;id=c99%3BDROP\n");
    const PortalDownload::EditedResult r = down->downloadEditedCars();
    EXPECT_EQ(r.written, 4) << log().toStdString();
    EXPECT_EQ(r.acknowledged, QStringLiteral("604"));

    EXPECT_EQ(car(QStringLiteral("c1234"), "wID"), QStringLiteral("601"));
    EXPECT_EQ(car(QStringLiteral("c1001"), "wID"), QStringLiteral("400")); // the taken id is not handed over
    for (const char *cid : {"602", "603", "604"}) {
        const QString cID = local(QStringLiteral("SELECT cID FROM tCars WHERE wID = '%1'").arg(QLatin1String(cid)));
        EXPECT_TRUE(PortalDownload::isOwnCarId(cID)) << cid << " " << cID.toStdString();
        EXPECT_NE(cID, QStringLiteral("c1001"));
    }

    // Only the two sound photos are rows and files; main is the first.
    EXPECT_EQ(local(QStringLiteral("SELECT group_concat(fFoto || ':' || fMain || ':' || fwID || ':' || fSendS, ' ') FROM "
                                   "(SELECT * FROM tFoto WHERE fCar = 'c1234' ORDER BY fID)")),
              QStringLiteral("good:1:a:D second-1:0:i5:D"));
    EXPECT_EQ(car(QStringLiteral("c1234"), "cFoto"), QStringLiteral("2"));
    EXPECT_EQ(car(QStringLiteral("c1234"), "cFotoMain"), QStringLiteral("good"));
    EXPECT_EQ(QImage(fotoDir + QStringLiteral("goodB.jpg")).size(), QSize(320, 240));
    EXPECT_EQ(QImage(fotoDir + QStringLiteral("good.jpg")).size(), QSize(280, 210));
    EXPECT_TRUE(QFile::exists(fotoDir + QStringLiteral("second-1.jpg")));
    QStringList files = QDir(fotoDir).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files.join(' '), QStringLiteral("good.jpg goodB.jpg second-1.jpg second-1B.jpg"));
    EXPECT_FALSE(QFile::exists(env.path(QStringLiteral("evilB.jpg"))));

    // Requested: the sound names only, the session values encoded.
    const QList<QByteArray> queries = imageQueries();
    ASSERT_EQ(queries.size(), 4);
    EXPECT_EQ(queries[0], "uid=47%2011%26x&iid=a&tid=261216210500123");
    EXPECT_EQ(queries[1].split('&').value(1), "iid=i3");
    EXPECT_EQ(queries[2].split('&').value(1), "iid=i4");
    EXPECT_EQ(queries[3].split('&').value(1), "iid=i5");
}

// A vehicle deleted here whose deletion waits for the portal keeps its
// deletion against the portal's edit, and the edit is still acknowledged.
TEST_F(Download, AnEditOfAVehicleWaitingForItsDeletionLeavesTheDeletion)
{
    insertRow("tCars", {{"cID", QStringLiteral("c1001")}, {"wID", QStringLiteral("501")}, {"cPrice", 1}, {"wStateCar", 99},
                        {"cSign", QStringLiteral("Old")}});
    answer("501\n");
    answer("cid=501;id=c1001;sign=New;price=2;magazine=100000000000000\n");
    const PortalDownload::EditedResult r = down->downloadEditedCars();
    EXPECT_EQ(r.acknowledged, QStringLiteral("501"));
    EXPECT_EQ(local(QStringLiteral("SELECT wStateCar || '/' || cSign || '/' || cPrice || '/' || wID FROM tCars WHERE cID = 'c1001'")),
              QStringLiteral("99/Old/1/501"));
    EXPECT_EQ(bodies().value(2), "command=geteditedcarbyid&uid=47+11%26x&cidack=501");
}

// The failure rules: a bad answer is logged and skipped, the first failed
// fetch stops the run, and only the last vehicle really written is acknowledged.
TEST_F(Download, AFailedFetchStopsAndOnlyTheLastWrittenVehicleIsAcknowledged)
{
    struct Case {
        const char *name;
        QList<TestHttpServer::Response> answers;
        int written;
        QByteArray lastBody; // the acknowledgement, or the failed fetch when none
    };
    const auto ok = [](const QByteArray &b) { return TestHttpServer::text(b); };
    TestHttpServer::Response failed = TestHttpServer::text("error");
    failed.status = 500;
    const Case cases[] = {
        {"bad lines skipped, stop at the failure",
         {ok("701\n../x\n702\n703\n704\n705\n"), ok("cid=701;id=c701;sign=A\n"), ok("<html>Fatal error</html>\n"),
          ok("cid=703;id=c703;sign=C\n"), failed},
         2,
         "command=geteditedcarbyid&uid=47+11%26x&cidack=703"},
        {"first fetch fails", {ok("801\n802\n"), failed}, 0, "command=geteditedcarbyid&uid=47+11%26x&cid=801"},
        {"a refusal is a failure", {ok("901\n902\n"), ok("cid=901;id=c901;sign=A\n"), ok("result=500;error=db\n")}, 1,
         "command=geteditedcarbyid&uid=47+11%26x&cidack=901"},
        {"another vehicle's record is skipped", {ok("951\n"), ok("cid=999;sign=Z\n")}, 0,
         "command=geteditedcarbyid&uid=47+11%26x&cid=951"},
        {"a record that cannot be stored stops", {ok("961\n962\n"), ok("cid=961;id=c961;sign=B\n")}, 0,
         "command=geteditedcarbyid&uid=47+11%26x&cid=961"},
    };
    // The database refuses vehicle 961: nothing of it stays and it is not acknowledged.
    ASSERT_TRUE(app().td->exec(QStringLiteral("CREATE TRIGGER refuse961 BEFORE UPDATE ON tCars WHEN NEW.wID = '961' "
                                              "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        answers.clear();
        for (const auto &a : c.answers)
            answer(a);
        const int before = local(QStringLiteral("SELECT count(*) FROM tCars")).toInt();
        const PortalDownload::EditedResult r = down->downloadEditedCars();
        EXPECT_EQ(r.written, c.written);
        EXPECT_EQ(local(QStringLiteral("SELECT count(*) FROM tCars")).toInt() - before, c.written);
        EXPECT_EQ(lastBody(), c.lastBody);
    }
    EXPECT_EQ(local(QStringLiteral("SELECT group_concat(cID || ':' || wID || ':' || cSign, ' ') FROM "
                                   "(SELECT * FROM tCars ORDER BY cAID)")),
              QStringLiteral("c701:701:A c703:703:C c901:901:A"));
    // 705 was never asked for; the html line was logged as skipped.
    EXPECT_TRUE(log().contains(QStringLiteral("702"))) << log().toStdString();
}

} // namespace
