// The editorial office's download against the recording server: the
// magazine settings and module layouts, the advertiser rows, every
// advertiser's vehicles with their flag strings, placements and photos from
// the magazine repository, and the rules that keep the office's stock whole
// when an answer does not come.
#include "portalfixture.h"

#include "core/tfdownload.h"
#include "portal/editorial.h"
#include "records/tcar.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <tuple>

namespace {

// Converts to std::string so that EXPECT_EQ against a plain literal prints both sides as readable
// text when it fails.
std::string s(const QString &t)
{
    return t.toStdString();
}

// The colour of a photo file as far as JPEG keeps it: "blue", "red" or "".
QString colourOf(const QString &file)
{
    // Samples one pixel away from the corner. The loose 200/50 thresholds leave room for JPEG's
    // colour drift, and any other colour, including one from a file that does not load, gives the
    // empty string.
    const QColor c = QImage(file).pixelColor(10, 10);
    return c.blue() > 200 && c.red() < 50 ? QStringLiteral("blue") : c.red() > 200 && c.blue() < 50 ? QStringLiteral("red") : QString();
}

// Where photo() stores its files and the prefix photoRequests() filters on. The 3 and 2612 are the
// magazine and deadline identifiers that magazine() puts into the session, so the download must
// build the repository path from those session values.
const QString kRepository = QStringLiteral("/repository/magazine/3/2612/user/");

class Editorial : public PortalFixture
{
protected:
    // comLogin "1" counts as logged in; a later test sets "0" and expects nothing to be asked. The
    // fixed clock makes every stamp predictable: 2026-12-16 21:30:15.042 is written as usDateIn
    // "261216-213015042".
    void SetUp() override
    {
        PortalFixture::SetUp();
        ts->setSpec(QStringLiteral("comLogin"), QStringLiteral("1"));
        client->setClock([] { return QDateTime(QDate(2026, 12, 16), QTime(21, 30, 15, 42)); });
        // Points the repository at the recording server, so each photo fetch shows up in
        // server.requests() and is answered by the handler below.
        client->setSpe(QStringLiteral("repositoryUrl"), server.url(QStringLiteral("/repository/")).toString());
        fotoDir = env.path(QStringLiteral("Foto/"));
        QDir().mkpath(fotoDir);
        ts->setSpec(QStringLiteral("appAdrFoto"), fotoDir);
        // Every request no other route takes is answered from files. A path that is not there gets
        // a 404 with an empty body, which is how the tests make a fetch fail. The mutex is the one
        // photo() takes, so files is never read while it is being filled.
        server.otherwise([this](const TestHttpServer::Request &r) {
            QMutexLocker lock(&mutex);
            TestHttpServer::Response out = TestHttpServer::text(files.value(r.path), "image/jpeg");
            out.status = files.contains(r.path) ? 200 : 404;
            return out;
        });
        // No dialog and no backup callback here, so these tests call the download steps directly.
        // The last test builds its own instance with a page and a backup that fails.
        ed = std::make_unique<EditorialDownload>(EditorialDownload::Services{
            .client = client.get(), .ts = ts, .td = app().td, .car = &cars, .logInfo = app().logInfo, .info = app().info, .dialog = nullptr, .backup = {}});
    }

    // The magazine the office works on, as getmagazineadmin gives it.
    void magazine()
    {
        // The session values getmagazineadmin would set, for tests that skip
        // downloadEditorialFrame. Placements written afterwards carry 3 and 2612 as their magazine
        // and deadline.
        client->setSpe(QStringLiteral("magazineID"), QStringLiteral("3"));
        client->setSpe(QStringLiteral("deadlineID"), QStringLiteral("2612"));
    }
    void photo(const QString &uid, const QString &name, const QByteArray &bytes)
    {
        QMutexLocker lock(&mutex);
        // For example, uid 501 and name w1B.jpg give the key
        // "/repository/magazine/3/2612/user/501/images/w1B.jpg".
        files.insert(kRepository + uid + QStringLiteral("/images/") + name, bytes);
    }
    QStringList photoRequests() const
    {
        QStringList out;
        // Only repository paths are kept, so the portal command posts made in the same test are
        // not counted as photo fetches.
        for (const auto &r : server.requests())
            if (r.path.startsWith(QLatin1String("/repository/")))
                out << r.path;
        return out;
    }
    QString local(const QString &sql, const QVariantList &values = {}) const
    {
        return app().td->scalar(sql, values).toString();
    }
    // Rows of a statement, columns joined by "/", rows by " ".
    QString rows(const QString &sql) const
    {
        // Each statement passed in must name its concatenated column r. When there are no rows,
        // group_concat yields NULL, which reads back as "". That is why an empty placement list is
        // expected as "".
        return local(QStringLiteral("SELECT group_concat(r, ' ') FROM (%1)").arg(sql));
    }
    QString log() const { return app().logInfo->logLines().join('\n'); }

    Tcar cars;
    QString fotoDir;
    // Guarded by mutex because the server's handler reads it.
    QMap<QString, QByteArray> files; // repository path -> bytes
    std::unique_ptr<EditorialDownload> ed;
};

// ---------------------------------------------------------------- settings and modules

TEST_F(Editorial, TheFrameSetsTheSessionValuesAndReplacesTheFrameRowOnlyWhenItArrives)
{
    // Rows of type 2 hold the office's frame, and rows of type 1 hold advertiser modules. The
    // frame row starts with reModW 1, so any change to it shows.
    insertRow("cMagRed", {{"reTyp", 2}, {"reModW", 1}});
    insertRow("cMagRed", {{"reTyp", 1}, {"reModUID", QStringLiteral("501")}});
    // Lists every row, ordered by type, as type followed by the five frame columns, with NULL
    // shown as empty. "1/////" is the untouched module row.
    const auto frameRows = [this] {
        return rows(QStringLiteral("SELECT reTyp || '/' || coalesce(reModW, '') || '/' || coalesce(reModH, '') || '/' || "
                                   "coalesce(reCelVer, '') || '/' || coalesce(reCelHor, '') || '/' || "
                                   "coalesce(reCelTemplate, '') AS r FROM cMagRed ORDER BY reTyp, reAID"));
    };
    struct Case {
        const char *why;
        int status;
        const char *answer;
    };
    // Nothing changes unless the settings came whole with plain identifiers.
    for (const Case c : {Case{"refused", 200, "result=107;message=not+the+office"},
                         Case{"server failed", 500, "result=0;mid=3;did=1"},
                         Case{"mid is no plain word", 200, "result=0;mid=..%2fx;did=1"},
                         Case{"did missing", 200, "result=0;mid=3"}}) {
        // Each answer is refused by the server, fails at the HTTP level, carries a mid that is a
        // path rather than a plain word, or lacks did. In every case both rows and the session's
        // magazineID must keep their values from before the call.
        SCOPED_TRACE(c.why);
        answer(c.answer, c.status);
        EXPECT_FALSE(ed->downloadEditorialFrame());
        EXPECT_EQ(s(frameRows()), "1///// 2/1////") << "unchanged";
        EXPECT_EQ(client->spe(QStringLiteral("magazineID")), QStringLiteral("ID casopisu"));
    }
    // Clears the error dialogs these failures raised, so they do not carry over into the
    // successful call below.
    Dialogs::instance().reset(); // the communication errors shown

    // adsh arrives quoted and is read as 10. celsphor=x is no number and becomes 0. The "+" in
    // cdrtemplate becomes a space. Only the type 2 row is rewritten, to 2/5/10/2/0/tmpl A.cdr, and
    // the module row stays "1/////".
    answer("result=0;mid=3;did=2612;adsw=5;adsh=%2210%22;celspver=2;celsphor=x;cdrtemplate=tmpl+A.cdr");
    ASSERT_TRUE(ed->downloadEditorialFrame()) << log().toStdString();
    EXPECT_EQ(client->spe(QStringLiteral("magazineID")), QStringLiteral("3"));
    EXPECT_EQ(client->spe(QStringLiteral("deadlineID")), QStringLiteral("2612"));
    EXPECT_EQ(s(frameRows()), "1///// 2/5/10/2/0/tmpl A.cdr");
    // The settings request carries the command and nothing else.
    EXPECT_EQ(lastBody(), QByteArray("command=getmagazineadmin"));
}

// Every column of the module mapping, numbers cleaned; the advertiser
// modules replaced, the office's frame row kept; no modules changes nothing.
TEST_F(Editorial, ModuleLinesReplaceTheAdvertiserModulesColumnForColumn)
{
    insertRow("cMagRed", {{"reTyp", 1}, {"reModUID", QStringLiteral("old")}});
    insertRow("cMagRed", {{"reTyp", 2}, {"reModW", 7}});

    // "nodata" must return 0 and delete nothing. The old module row is checked afterwards, so the
    // replacement may only happen once lines have actually arrived.
    answer("nodata");
    EXPECT_EQ(ed->downloadEditorialModules(), 0);
    EXPECT_EQ(local(QStringLiteral("SELECT count(*) FROM cMagRed WHERE reTyp = 1 AND reModUID = 'old'")), QStringLiteral("1"));

    // The layout columns and their sources, "+" read as numbers.
    const QStringList mapping =
        QStringLiteral(
            "reModID=oid reModName=name reModMat=adsmatrix reModW=+adsw reModH=+adsh reModPic=adsbg reModUID=uid "
            "reCelW=+celw reCelH=+celh reCelVer=+celspver reCelHor=+celsphor reCelStyle=celstyle "
            "reCelTemplate=cdrtemplate rePicW=+picw rePicX=+picx rePicY=+picy rePicStyle=picstyle reHdrW=+hdrw "
            "reHdrH=+hdrh reHdrX=+hdrx reHdrY=+hdry reHdrFsize=+hdrfsize reHdrFname=hdrfname reHdrFcolor=hdrfcolor "
            "reHdrBg1=hdrbg1 reHdrBg2=hdrbg2 reHdrStyle=hdrstyle reDscW=+dscw reDscH=+dsch reDscX=+dscx reDscY=+dscy "
            "reDscFsize=+dscfsize reDscFname=dscfname reDscFcolor=dscfcolor reDscBg1=dscbg1 reDscBg2=dscbg2 "
            "reDscStyle=dscstyle reConW=+conw reConH=+conh reConX=+conx reConY=+cony reConFsize=+confsize "
            "reConFname=confname reConFcolor=confcolor reConBg1=conbg1 reConBg2=conbg2 reConStyle=constyle "
            "rePrcW=+prcw rePrcH=+prch rePrcX=+prcx rePrcY=+prcy rePrcFsize=+prcfsize rePrcFname=prcfname "
            "rePrcFcolor=prcfcolor rePrcBg1=prcbg1 rePrcBg2=prcbg2 rePrcStyle=prcstyle")
            .split(QLatin1Char(' '));
    // Each source gets its own value: numbers arrive with blanks and quotes to clean, texts as they are.
    QByteArray line;
    // Collects field=value pairs in the order of the mapping, to compare against what is read back
    // from the row.
    QStringList expected;
    // Every source gets the value of its own index, so two columns swapped in the mapping would
    // show. For k = 3, reModW=+adsw sends adsw=%22+4%22, a quoted " 4" with a blank, and expects
    // reModW=4. Text fields get "t" followed by the index. reModUID is fixed at 501 so the row can
    // be found.
    for (int k = 0; k < mapping.size(); ++k) {
        const QString field = mapping.at(k).section(QLatin1Char('='), 0, 0);
        QString source = mapping.at(k).section(QLatin1Char('='), 1);
        const bool numeric = source.startsWith(QLatin1Char('+'));
        source.remove(QLatin1Char('+'));
        const QString value = field == QLatin1String("reModUID") ? QStringLiteral("501")
                              : numeric                          ? QString::number(k + 1)
                                                                 : QStringLiteral("t%1").arg(k + 1);
        line += source.toLatin1() + '=' + (numeric ? "%22+" + value.toLatin1() + "%22" : value.toLatin1()) + ';';
        expected << field + QLatin1Char('=') + value;
    }
    // A second module with uid 502 whose adsw is "abc". Both lines count, giving 2, and the bad
    // number must be stored as 0 rather than reject the line.
    answer(line + "\noid=M2;uid=502;adsw=abc\n");
    EXPECT_EQ(ed->downloadEditorialModules(), 2) << log().toStdString();
    QStringList got;
    for (const QString &entry : expected) {
        const QString field = entry.section(QLatin1Char('='), 0, 0);
        got << field + QLatin1Char('=') +
                   local(QStringLiteral("SELECT %1 FROM cMagRed WHERE reTyp = 1 AND reModUID = '501'").arg(field));
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(rows(QStringLiteral("SELECT reModUID || '/' || reModIns || '/' || reModID || '/' || reModW AS r FROM cMagRed "
                                  "WHERE reTyp = 1 AND reModUID = '502'")),
              QStringLiteral("502/0/M2/0"));
    // reModIns is not in the mapping and must still come out as 0 for a downloaded module.
    EXPECT_EQ(rows(QStringLiteral("SELECT reModIns AS r FROM cMagRed WHERE reModUID = '501'")), QStringLiteral("0"));
    // The frame row of type 2 survives the module replacement unchanged.
    EXPECT_EQ(local(QStringLiteral("SELECT count(*) FROM cMagRed WHERE reTyp = 2 AND reModW = 7")), QStringLiteral("1"));
    // The old module row is gone, and so is any row whose uid begins with "mm".
    EXPECT_EQ(local(QStringLiteral("SELECT count(*) FROM cMagRed WHERE reModUID = 'old' OR reModUID LIKE 'mm%'")),
              QStringLiteral("0"));
}

// ---------------------------------------------------------------- advertisers

TEST_F(Editorial, AdvertiserRowsComeFromTheProfileMappingWithoutAnyLogin)
{
    // An advertiser row (sMain 10) from before, which the new list must replace.
    insertRow("tUser", {{"sMain", 10}, {"uwID", QStringLiteral("400")}, {"uName", QStringLiteral("Gone")}});
    // Line by line: 501 carries login and password fields that must not be stored. The path-like
    // uid is refused. 77 is the office's own uwID and is skipped. 502 has a 60-character attr. A
    // second 501 is ignored, so the first ("Auto") wins. A quoted uid is unquoted to 503. That
    // leaves 3 rows. %e1 and %3b decode to "á" and ";".
    answer("uid=501;name=Auto;surname=Nov%e1k;attr=101;email=a%40b.cz;zipcode=11000;login=theirs;password=secret;"
           "loginnew=x;passwordnew=y;signs=SK%3b\n"
           "uid=..%2fx;name=Bad\n"
           "uid=77;name=The+office+itself\n"
           "uid=502;name=Beta;attr=" + QByteArray(60, '1') + "\n"
           "uid=501;name=Twice\n"
           "uid=%22503%22;name=Quoted\n");
    EXPECT_EQ(ed->downloadAdvertisers(), 3) << log().toStdString();
    const QString password = userColumn("uPassword");
    // The four login columns are joined with no separator between them, so the empty slot before
    // the date proves all four are empty. The date is the fixed clock's stamp.
    EXPECT_EQ(rows(QStringLiteral("SELECT uwID || '/' || sMain || '/' || uName || '/' || coalesce(uSurName, '') || '/' || "
                                  "coalesce(uMail, '') || '/' || coalesce(uZip, '') || '/' || coalesce(uSpecialSign, '') || "
                                  "'/' || coalesce(uLogin, '') || coalesce(uPassword, '') || coalesce(uLoginNew, '') || "
                                  "coalesce(uPasswordNew, '') || '/' || usDateIn AS r FROM tUser WHERE sMain = 10 ORDER BY uID")),
              QStringLiteral("501/10/Auto/Novák/a@b.cz/11000/SK;//261216-213015042 502/10/Beta//////261216-213015042 "
                             "503/10/Quoted//////261216-213015042"))
        << "the advertisers in order, without any login";
    // The office's own row (login dealer, name Old Name, uwID 77) is neither replaced nor renamed
    // by the 77 line.
    EXPECT_EQ(userColumn("uLogin") + userColumn("uName") + userColumn("uwID"), QStringLiteral("dealerOld Name77"))
        << "the office's own row stays";
    EXPECT_EQ(userColumn("uPassword"), password);
    // urAtr is padded to 50 characters with zeros, so "101" becomes "101" plus 47 zeros. The 60
    // ones of 502 are cut to 50.
    EXPECT_EQ(local(QStringLiteral("SELECT urAtr FROM tUser WHERE uwID = '501'")), QStringLiteral("101") + QString(47, '0'));
    EXPECT_EQ(local(QStringLiteral("SELECT urAtr FROM tUser WHERE uwID = '502'")), QString(50, '1'));
    EXPECT_EQ(lastBody(), QByteArray("command=getprofileAll"));
}

// ---------------------------------------------------------------- vehicles

// The flag string and the placements by isads, ismod and modules.
TEST_F(Editorial, TheFlagStringAndPlacementsFollowIsadsIsmodAndModules)
{
    // The placements take their magazine and deadline columns from the session values set here.
    magazine();
    struct Case {
        const char *isads, *ismod, *modules;
        const char *flags;
        const char *placements; // module:position ...
    } const cases[] = {
        {"1", "1", "5,2|6,1", "100000000000001", "3/2612/5/2 3/2612/6/1"},
        {"0", "1", "7,3", "000000000000001", "3/2612/7/3"},
        {"1", "0", "5,2", "100000000000000", ""},
        {"1", "1", "", "100000000000000", ""},
        {"1", "1", "x|8,a|9,4", "100000000000001", "3/2612/9/4"},
    };
    // Every case answers with the same cid 901, so each call replaces that one vehicle instead of
    // adding another.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.isads) + " " + c.ismod + " " + c.modules);
        // The magazine field is all ones, yet the flags do not follow it. The first flag comes
        // from isads, and the fifteenth is 1 only when ismod is 1 and at least one module pair is
        // usable. In "x|8,a|9,4", x has no position and 8,a has no numeric one, so only 9/4 is
        // placed.
        answer(QByteArray("cid=901;uid=501;price=100;magazine=111111111111111;isads=") + c.isads + ";ismod=" + c.ismod +
               ";modules=" + QByteArray(c.modules).replace(',', "%2c").replace('|', "%7c") + ";images=\n");
        // The arguments are the advertiser's uid, main photo only, and rewrite. No images are
        // listed here, so nothing is fetched.
        EXPECT_EQ(ed->downloadMagazineCars(QStringLiteral("501"), true, false), 1) << log().toStdString();
        EXPECT_EQ(local(QStringLiteral("SELECT cMagazine FROM tCars WHERE wID = '901'")), QString::fromLatin1(c.flags));
        EXPECT_EQ(rows(QStringLiteral("SELECT auMag || '/' || auUzID || '/' || auModID || '/' || auCPos AS r FROM cMagCars "
                                      "WHERE auCID = (SELECT cID FROM tCars WHERE wID = '901') ORDER BY rowid")),
                  QString::fromLatin1(c.placements));
        EXPECT_EQ(local(QStringLiteral("SELECT count(*) FROM tCars")), QStringLiteral("1")) << "the same vehicle each time";
    }
    // The vehicle request names the advertiser.
    EXPECT_EQ(lastBody(), QByteArray("command=getmagazinecars&uid=501"));
}

// A new list replaces the advertiser's vehicles: one kept under its local
// identifier, one no longer flagged removed with its photos and placements;
// other advertisers' vehicles untouched. "nodata" writes nothing.
TEST_F(Editorial, AnAdvertisersVehiclesAreReplacedAndNodataWritesNothing)
{
    magazine();
    // c1 and c2 belong to 501; c3 belongs to 502 and must not be touched. c2 has a photo and a
    // placement, which must go with it.
    insertRow("tCars", {{"cID", QStringLiteral("c1")}, {"cUID", QStringLiteral("501")}, {"wID", QStringLiteral("901")}, {"cPrice", 1}});
    insertRow("tCars", {{"cID", QStringLiteral("c2")}, {"cUID", QStringLiteral("501")}, {"wID", QStringLiteral("902")}});
    insertRow("tCars", {{"cID", QStringLiteral("c3")}, {"cUID", QStringLiteral("502")}, {"wID", QStringLiteral("903")}});
    insertRow("tFoto", {{"fCar", QStringLiteral("c2")}, {"fFoto", QStringLiteral("w2")}});
    insertRow("cMagCars", {{"auCID", QStringLiteral("c2")}, {"auModID", QStringLiteral("5")}});

    // An advertiser with no vehicles answers "nodata". The call returns 0 and removes no row.
    answer("nodata");
    EXPECT_EQ(ed->downloadMagazineCars(QStringLiteral("503"), true, false), 0);
    EXPECT_EQ(local(QStringLiteral("SELECT count(*) FROM tCars")), QStringLiteral("3"));

    // 901 matches c1 and updates it in place. 904 is new. The other three lines are dropped, so
    // the count is 2.
    answer("cid=901;uid=501;price=200;isads=1;ismod=0\n"
           "cid=904;uid=501;price=300;isads=1;ismod=0\n"
           "cid=905;uid=502;price=1;isads=1;ismod=0\n" // another advertiser's vehicle: skipped
           "cid=..%2f9;uid=501\n"                      // no plain identifier: skipped
           "garbage\n");
    EXPECT_EQ(ed->downloadMagazineCars(QStringLiteral("501"), true, false), 2) << log().toStdString();
    // Downloaded rows are marked with source W. 903 of the other advertiser keeps its empty price
    // and source.
    EXPECT_EQ(rows(QStringLiteral("SELECT wID || '/' || cUID || '/' || coalesce(cPrice, '') || '/' || coalesce(sSrc, '') AS r "
                                  "FROM tCars ORDER BY wID")),
              QStringLiteral("901/501/200/W 903/502// 904/501/300/W"));
    // The update keeps the local identifier c1 instead of making a new row.
    EXPECT_EQ(local(QStringLiteral("SELECT cID FROM tCars WHERE wID = '901'")), QStringLiteral("c1"));
    // c2 is missing from the list and is gone together with its photo and its placement, so both
    // counts read 0.
    EXPECT_EQ(local(QStringLiteral("SELECT count(*) FROM tFoto")) + local(QStringLiteral("SELECT count(*) FROM cMagCars")),
              QStringLiteral("00"));
}

// Photos from the magazine repository: main only or all, plain names only,
// a failed or broken fetch still gives a row, existing files kept unless rewrite.
TEST_F(Editorial, MagazinePhotosMainOnlyAllRewriteAndRefusedNames)
{
    magazine();
    // Three repository files: a blue picture, a green one whose extension is upper case, and bytes
    // that are no picture at all.
    photo(QStringLiteral("501"), QStringLiteral("w1B.jpg"), jpeg(Qt::blue));
    photo(QStringLiteral("501"), QStringLiteral("w2B.JPG"), jpeg(Qt::green));
    photo(QStringLiteral("501"), QStringLiteral("w3B.jpg"), "this is no picture");
    // The first name is the main photo. The path-like name and x.png are refused. w4B.jpg has no
    // file on the server, so it gets a 404.
    const QByteArray line = "cid=901;uid=501;isads=1;ismod=0;images=w1B.jpg%7cw2B.JPG%7c..%2fevilB.jpg%7cw3B.jpg%7c"
                            "w4B.jpg%7cx.png\n";
    // Main photo first. The row name drops the "B.jpg" ending, so w1B.jpg is stored as w1.
    const auto photoRows = [this] {
        return rows(QStringLiteral("SELECT fFoto || '/' || fMain || '/' || fwID AS r FROM tFoto ORDER BY fMain DESC, fID"));
    };

    // Main only: just w1 is fetched, and it is written to disk under its full name.
    answer(line);
    EXPECT_EQ(ed->downloadMagazineCars(QStringLiteral("501"), true, false), 1);
    EXPECT_EQ(photoRows(), QStringLiteral("w1/1/w1"));
    EXPECT_EQ(photoRequests(), QStringList{kRepository + QStringLiteral("501/images/w1B.jpg")});
    EXPECT_EQ(colourOf(fotoDir + QStringLiteral("w1B.jpg")), QStringLiteral("blue"));
    // A 280×210 w1.jpg is written alongside the fetched main photo.
    EXPECT_EQ(QImage(fotoDir + QStringLiteral("w1.jpg")).size(), QSize(280, 210));

    // All names; w1 is on disk and not fetched again.
    photo(QStringLiteral("501"), QStringLiteral("w1B.jpg"), jpeg(Qt::red));
    answer(line);
    EXPECT_EQ(ed->downloadMagazineCars(QStringLiteral("501"), false, false), 1);
    // w3 arrived as no picture and w4 got a 404, yet both still get rows.
    EXPECT_EQ(photoRows(), QStringLiteral("w1/1/w1 w2/0/w2 w3/0/w3 w4/0/w4"))
        << "plain names only; the failed fetches keep their rows";
    // The vehicle records four photos, with w1 as its main one.
    EXPECT_EQ(local(QStringLiteral("SELECT cFoto || '/' || cFotoMain FROM tCars")), QStringLiteral("4/w1"));
    // Requests add up across both calls: w1 in the first, then w2, w3 and w4 in the second, for 4.
    // w1 is not asked again.
    EXPECT_EQ(photoRequests().size(), 4) << photoRequests().join(' ').toStdString();
    EXPECT_FALSE(photoRequests().join(' ').contains(QLatin1String("evil")));
    EXPECT_EQ(colourOf(fotoDir + QStringLiteral("w1B.jpg")), QStringLiteral("blue")) << "kept without rewrite";
    EXPECT_FALSE(QImage(fotoDir + QStringLiteral("w2B.jpg")).isNull()) << "stored under the program's own name";
    // The broken bytes leave no file behind.
    EXPECT_FALSE(QFile::exists(fotoDir + QStringLiteral("w3B.jpg"))) << "no picture, no file";
    EXPECT_FALSE(QFile::exists(fotoDir + QStringLiteral("w4B.jpg")));
    // No temporary ".part.jpg" file is left over from any fetch, whether it worked or failed.
    EXPECT_TRUE(QDir(fotoDir).entryList({QStringLiteral("*.part.jpg")}).isEmpty());

    answer(line);
    // With rewrite, w1 is fetched again and comes out red. A main-only call also cuts the photo
    // rows back to the main one.
    EXPECT_EQ(ed->downloadMagazineCars(QStringLiteral("501"), true, true), 1);
    EXPECT_EQ(colourOf(fotoDir + QStringLiteral("w1B.jpg")), QStringLiteral("red")) << "fetched again with rewrite";
    EXPECT_EQ(photoRows(), QStringLiteral("w1/1/w1"));
}

// ---------------------------------------------------------------- the run

class EditorialRun : public Editorial
{
protected:
    // The stock a run must change: advertiser 400 with c1 (one photo, one placement), and c2 of
    // 501, which 501's new list will not contain.
    void SetUp() override
    {
        Editorial::SetUp();
        insertRow("tUser", {{"sMain", 10}, {"uwID", QStringLiteral("400")}, {"uName", QStringLiteral("Old advertiser")}});
        insertRow("tCars", {{"cID", QStringLiteral("c1")}, {"cUID", QStringLiteral("400")}, {"wID", QStringLiteral("801")}});
        insertRow("tCars", {{"cID", QStringLiteral("c2")}, {"cUID", QStringLiteral("501")}, {"wID", QStringLiteral("802")}});
        insertRow("tFoto", {{"fCar", QStringLiteral("c1")}, {"fFoto", QStringLiteral("f1")}});
        insertRow("cMagCars", {{"auCID", QStringLiteral("c1")}, {"auModID", QStringLiteral("5")}});
    }
    // Cars, then photo and placement counts, then advertisers, joined by "|". For example, "c1:801
    // c2:802|11|400" is the seeded stock.
    QString stock() const
    {
        return rows(QStringLiteral("SELECT cID || ':' || coalesce(wID, '') AS r FROM tCars ORDER BY cID")) + QLatin1Char('|') +
               local(QStringLiteral("SELECT count(*) FROM tFoto")) + local(QStringLiteral("SELECT count(*) FROM cMagCars")) +
               QLatin1Char('|') + rows(QStringLiteral("SELECT uwID AS r FROM tUser WHERE sMain = 10 ORDER BY uID"));
    }
};

// Nothing of the office's stock goes before the settings and the advertiser
// list have arrived, nor while logged out.
TEST_F(EditorialRun, WithoutTheSettingsOrTheAdvertiserListNothingIsDeleted)
{
    const QString before = stock();
    ASSERT_EQ(s(before), "c1:801 c2:802|11|400");
    struct Case {
        const char *why;
        QByteArray frame;
        TestHttpServer::Response profiles;
    };
    // A 500 with an empty body: a transport failure, as opposed to a refusal.
    const auto failing = [] {
        TestHttpServer::Response r = TestHttpServer::text("");
        r.status = 500;
        return r;
    };
    // Each case breaks either the settings or the advertiser list. In each, the run must not
    // start, must leave the stock exactly as before, and must log that it stopped.
    for (const Case &c : {Case{"getprofileAll fails", "result=0;mid=3;did=1", failing()},
                          Case{"getprofileAll refused", "result=0;mid=3;did=1", TestHttpServer::text("result=107;")},
                          Case{"getmagazineadmin refused", "result=107;", TestHttpServer::text("uid=501;name=A\n")}}) {
        SCOPED_TRACE(c.why);
        // Answers for named commands are fixed by byCommand; answer() queues replies for the rest.
        byCommand.insert("getmagazineadmin", c.frame);
        answer(c.profiles);
        const EditorialDownload::Result r = ed->run(true, false);
        EXPECT_FALSE(r.started);
        EXPECT_EQ(stock(), before);
        EXPECT_TRUE(log().contains(ts->getText(QStringLiteral("xCom.RedakceStopped"))));
        // A failed case may leave queued answers unused. They are cleared under the mutex the
        // server reads them with, so the next case starts with none.
        QMutexLocker lock(&mutex);
        answers.clear();
    }
    ts->setSpec(QStringLiteral("comLogin"), QStringLiteral("0"));
    // While logged out, the run must post no command at all, so the count of commands before and
    // after has to match.
    const int posted = int(commands().size());
    EXPECT_FALSE(ed->run(true, false).started);
    EXPECT_EQ(commands().size(), posted) << "nothing is asked while logged out";
    EXPECT_EQ(stock(), before);
}

// The whole run: the advertisers replaced, each one's vehicles fetched with
// its own uid; the vehicles of an advertiser no longer listed go, and an
// advertiser whose vehicles did not come keeps the ones it had.
TEST_F(EditorialRun, TheRunReplacesTheStockAdvertiserByAdvertiser)
{
    // Settings, the three advertisers and no modules are fixed by command. The three queued
    // answers are taken by getmagazinecars in the order the run asks: 501, 502, 503.
    byCommand.insert("getmagazineadmin", "result=0;mid=3;did=2612;adsw=4");
    byCommand.insert("getprofileAll", "uid=501;name=Alfa\nuid=502;name=Beta\nuid=503;name=Gama\n");
    byCommand.insert("getmagazinemodules", "nodata");
    answer("cid=901;uid=501;isads=1;ismod=1;modules=5%2c2;images=w1B.jpg\n"); // 501
    answer("nodata");                                                          // 502
    TestHttpServer::Response failed = TestHttpServer::text("");
    failed.status = 500;
    // 503 owns c5, and its answer fails with a 500. c5 must therefore survive.
    insertRow("tCars", {{"cID", QStringLiteral("c5")}, {"cUID", QStringLiteral("503")}, {"wID", QStringLiteral("805")}});
    answer(failed); // 503
    photo(QStringLiteral("501"), QStringLiteral("w1B.jpg"), jpeg(Qt::blue));

    const EditorialDownload::Result r = ed->run(true, false);
    // Clears the error dialog raised by 503's failed answer.
    Dialogs::instance().reset();
    EXPECT_TRUE(r.started);
    // Three advertisers were listed. Only 901 arrived as a vehicle, and only 503 failed.
    EXPECT_EQ(r.advertisers, 3);
    EXPECT_EQ(r.vehicles, 1);
    EXPECT_EQ(r.failedAdvertisers, 1);
    const QString c901 = local(QStringLiteral("SELECT cID FROM tCars WHERE wID = '901'"));
    // c1 goes because 400 is no longer listed, and c2 goes because 501's list lacks it. The "11"
    // is 901's one photo and one placement, since c1's were removed.
    EXPECT_EQ(stock(), c901 + QStringLiteral(":901 c5:805|11|501 502 503"))
        << "c1 of the advertiser no longer listed and c2 no longer flagged are gone; 503 keeps c5";
    // The one placement belongs to 901 and carries this run's mid 3 and did 2612.
    EXPECT_EQ(local(QStringLiteral("SELECT auCID || '/' || auMag || '/' || auUzID FROM cMagCars")), c901 + QStringLiteral("/3/2612"));
    QStringList asked;
    for (const auto &c : commands())
        asked << QString::fromLatin1(c.body);
    // Settings, advertisers and modules come first, then one vehicle request per advertiser, in
    // list order and each with its own uid.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("command=getmagazineadmin"), QStringLiteral("command=getprofileAll"),
                                  QStringLiteral("command=getmagazinemodules"),
                                  QStringLiteral("command=getmagazinecars&uid=501"),
                                  QStringLiteral("command=getmagazinecars&uid=502"),
                                  QStringLiteral("command=getmagazinecars&uid=503")}));
    const QString text = log();
    for (const char *key : {"xCom.RedakceAdvertiserData", "xCom.RedakceAdvertiser", "xCom.AdvertiserDataOk"})
        EXPECT_TRUE(text.contains(ts->getText(QString::fromLatin1(key)))) << key;
    // The vehicle count is logged after its text, here " 1".
    EXPECT_TRUE(text.contains(ts->getText(QStringLiteral("xCom.RedakceCarCount")) + QStringLiteral(" 1"))) << s(text);
}

// The Deadline button's page: the options reset on opening, the photo choice
// a pair, the answer handed on; Back ends it.
TEST_F(EditorialRun, ThePageAsksWithItsOptionsAndBackChangesNothing)
{
    TfDownload dialog;
    struct Case {
        const char *button;
        bool all, rewrite, backup;
    };
    // Accept with all photos and rewrite; accept with main only and backup; refuse with everything
    // set.
    for (const Case c : {Case{"frBtnOK", true, true, false}, Case{"frBtnOK", false, false, true}, Case{"frBtnNO", true, true, true}}) {
        SCOPED_TRACE(std::string(c.button) + (c.all ? " all" : " main"));
        QString opened;
        // The driver records the page state at opening: the page name, then main-only, all,
        // rewrite and backup as 0 or 1. "dwnlRedakce 1000" must hold in every case, even after an
        // earlier case changed the options, which shows they are reset on each opening.
        Dialogs::instance().pushDrive([&](QDialog *d) {
            auto *dl = static_cast<TfDownload *>(d);
            auto *all = d->findChild<QRadioButton *>(QStringLiteral("redakceFotoAll"));
            opened = QStringLiteral("%1 %2%3%4%5").arg(dl->currentPage())
                         .arg(int(dl->mainPhotoOnly()->isChecked()))
                         .arg(int(all->isChecked()))
                         .arg(int(dl->photoRewrite()->isChecked()))
                         .arg(int(dl->backupBeforeDownload()->isChecked()));
            // Clicking the "all" radio button clears main-only, because the two are a pair.
            if (c.all)
                all->click();
            dl->photoRewrite()->setChecked(c.rewrite);
            dl->backupBeforeDownload()->setChecked(c.backup);
            d->findChild<QPushButton *>(QString::fromLatin1(c.button))->click();
        });
        bool mainOnly = false, rewrite = false, backup = false;
        const bool accepted = askEditorial(dialog, *ts, &mainOnly, &rewrite, &backup);
        EXPECT_EQ(s(opened), "dwnlRedakce 1000");
        EXPECT_EQ(accepted, QByteArray(c.button) == "frBtnOK");
        if (accepted) {
            // mainOnly comes back as the opposite of the "all" choice.
            EXPECT_EQ(std::tuple(mainOnly, rewrite, backup), std::tuple(!c.all, c.rewrite, c.backup));
        }
        EXPECT_EQ(dialog.windowTitle(), ts->getText(QStringLiteral("xCom.RedakceSend")));
    }

    // A backup asked for and not made: nothing is fetched nor deleted.
    const QString before = stock();
    // A backup callback that reports failure, on an instance that has a page to ask with.
    EditorialDownload withBackup({.client = client.get(), .ts = ts, .td = app().td, .car = &cars, .logInfo = app().logInfo,
                                  .info = app().info, .dialog = &dialog, .backup = [] { return false; }});
    Dialogs::instance().pushDrive([](QDialog *d) {
        static_cast<TfDownload *>(d)->backupBeforeDownload()->setChecked(true);
        d->findChild<QPushButton *>(QStringLiteral("frBtnOK"))->click();
    });
    // Answers the message box that reports the failed backup.
    Dialogs::instance().pushResult(1); // the message
    // The failed backup stops the download before anything is asked or deleted, and exactly one
    // message is shown.
    EXPECT_FALSE(withBackup.editorialDownload().started);
    EXPECT_TRUE(commands().isEmpty());
    EXPECT_EQ(stock(), before);
    EXPECT_EQ(messages().size(), 1);
}

} // namespace
