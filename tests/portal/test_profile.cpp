// The dealer profile exchange against the recording server: getprofile into
// the dealer row (and what an answer must never empty or turn into a file
// name), profileSend with its pending login data, the logo and premises
// photo both ways, the post-code look-up, and the advertisers of the
// editorial edition.
#include "portalfixture.h"

#include "portal/autosend.h"
#include "portal/editorial.h"
#include "portal/profile.h"
#include "portal/tflogin.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace {

// A value of a form-encoded request body (the part before an uploaded file).
QString param(const QByteArray &body, const char *name)
{
    // Only the part before the first blank line is searched, so bytes of an uploaded file that
    // follow "\n\n" are never read as a parameter; a body with no blank line is searched whole.
    const qsizetype end = body.indexOf("\n\n");
    for (const QByteArray &pair : body.left(end < 0 ? body.size() : end).split('&')) {
        const qsizetype eq = pair.indexOf('=');
        // eq > 0 skips pairs with no '=' or with an empty name. The first matching pair wins, and
        // its value goes through the cp1250 form decoding, so an encoded '&', '=' or '+' comes
        // back as typed.
        if (eq > 0 && pair.left(eq) == name)
            return cp1250::formDecode(pair.mid(eq + 1));
    }
    // An absent name gives an empty string, which cannot be told apart from an empty value;
    // hasParam is there to tell the two apart.
    return {};
}

// Checks whether any '&'-separated pair starts with the raw name and '='. It splits the whole
// body, so the part of an upload after "\n\n" is searched as well.
bool hasParam(const QByteArray &body, const char *name)
{
    for (const QByteArray &pair : body.split('&'))
        if (pair.startsWith(QByteArray(name) + '='))
            return true;
    return false;
}

// Each test gets a ProfileExchange wired to the fixture's recording client, settings and database,
// with a fixed clock and a fresh picture folder, so time stamps and file names are predictable.
class Profile : public PortalFixture
{
protected:
    void SetUp() override
    {
        PortalFixture::SetUp();
        // The fixed clock makes the usDateIn stamp written by a download a known string.
        client->setClock([] { return QDateTime(QDate(2026, 12, 17), QTime(9, 15, 30, 250)); });
        fotoDir = env.path(QStringLiteral("Foto/"));
        QDir().mkpath(fotoDir);
        // appAdrFoto points picture storage at the per-test folder, which the tests later inspect
        // for written or absent files.
        ts->setSpec(QStringLiteral("appAdrFoto"), fotoDir);
        // dealerLogoLoad only counts its calls, so a test can check how many logo reloads a
        // download caused.
        px = std::make_unique<ProfileExchange>(ProfileExchange::Services{
            .client = client.get(), .ts = ts, .td = app().td, .dealerLogoLoad = [this] { ++logoReloads; }});
    }

    // Updates the main dealer row (sMain = 1) directly, then reloads ts's cached user values so
    // the cache and the table stay in step.
    void setRow(const QString &sets, const QVariantList &values = {})
    {
        ASSERT_TRUE(app().td->exec(QStringLiteral("UPDATE tUser SET ") + sets + QStringLiteral(" WHERE sMain = 1"), values));
        ts->loadUserValues();
    }
    // Collects the command parameter of every recorded request, in order, so a test can compare
    // the whole conversation in one assertion.
    QStringList commandNames() const
    {
        QStringList out;
        for (const auto &r : commands())
            out << param(r.body, "command");
        return out;
    }

    QString fotoDir;
    int logoReloads = 0;
    std::unique_ptr<ProfileExchange> px;
};

TEST_F(Profile, DownloadWritesTheDealerRowAndFetchesItsPictures)
{
    // The answer is semicolon-separated key=value pairs. The %3b inside signs is an encoded ';',
    // so that value can itself hold semicolons.
    byCommand["getprofile"] = "result=0;type=1;name=Auto Novak;address=Hlavni 5;department=Brno;OKRTXT=Brno-mesto;"
                              "IDOKR=3702;zipcode=60200;country=CZ;email=info@novak.cz;login=novak;uid=501;"
                              "logo=uL261201101500.jpg;area1=uA1261201101500.jpg;attr=0101;signs=SK%3bFO%3b;";
    // Every picture request is answered with the same blue JPEG, so both saved files can be
    // checked as readable images.
    byCommand["profilePictureGet"] = jpeg(Qt::blue);

    EXPECT_EQ(px->downloadProfile(), 1);

    // The first request must be getprofile, carrying the stored login and the revealed password.
    const QByteArray ask = commands().first().body;
    EXPECT_EQ(param(ask, "command"), "getprofile");
    EXPECT_EQ(param(ask, "login"), "dealer");
    EXPECT_EQ(param(ask, "password"), "p&ss=w+rd%"); // in clear on the wire only
    EXPECT_EQ(userColumn("uName"), "Auto Novak");
    EXPECT_EQ(userColumn("uAreaName"), "Brno-mesto");
    EXPECT_EQ(userColumn("uArea"), "3702");
    EXPECT_EQ(userColumn("uLogin"), "novak");
    EXPECT_EQ(userColumn("uwID"), "501");
    // usDateIn is the fixed clock laid out as a two-digit year, month and day, a dash, then hours,
    // minutes, seconds and milliseconds.
    EXPECT_EQ(userColumn("usDateIn"), "261217-091530250");
    // The password the portal leaves out stays, protected.
    EXPECT_TRUE(secrets::isProtected(userColumn("uPassword")));
    EXPECT_EQ(secrets::reveal(userColumn("uPassword")), "p&ss=w+rd%");
    // The cached user value is refreshed as well as the table.
    EXPECT_EQ(ts->getUserValue(QStringLiteral("uName")), "Auto Novak");

    // There is one picture request per picture named in the answer, logo before area1. The files
    // are saved under the names the answer gave.
    EXPECT_EQ(commandNames(), QStringList({"getprofile", "profilePictureGet", "profilePictureGet"}));
    EXPECT_EQ(param(commands().at(1).body, "picturetype"), "logo");
    EXPECT_EQ(param(commands().at(2).body, "picturetype"), "area1");
    EXPECT_FALSE(QImage(fotoDir + "uL261201101500.jpg").isNull());
    EXPECT_FALSE(QImage(fotoDir + "uA1261201101500.jpg").isNull());
    // The logo reload hook runs exactly once for this download.
    EXPECT_EQ(logoReloads, 1);
}

TEST_F(Profile, AnAnswerLeavingOutLoginPasswordUidAndLogoEmptiesNothingStored)
{
    // A logo and a mail address are stored beforehand, and the answer carries only a name.
    setRow(QStringLiteral("uLogo = 'uL1.jpg', uMail = 'old@x.cz'"));
    byCommand["getprofile"] = "result=0;name=Shop;";

    EXPECT_EQ(px->downloadProfile(), 1);

    EXPECT_EQ(userColumn("uName"), "Shop");
    // Login, uwID and password survive when the answer omits them: the expected values are the
    // fixture's dealer, 77 and the original password.
    EXPECT_EQ(userColumn("uLogin"), "dealer");
    EXPECT_EQ(userColumn("uwID"), "77");
    EXPECT_EQ(secrets::reveal(userColumn("uPassword")), "p&ss=w+rd%");
    // Everything else is the portal's profile as it stands.
    EXPECT_EQ(userColumn("uLogo"), "");
    EXPECT_EQ(userColumn("uMail"), "");
    EXPECT_EQ(commandNames(), QStringList({"getprofile"})); // no picture to fetch
    // With no logo in the answer, the reload hook is not called.
    EXPECT_EQ(logoReloads, 0);
}

TEST_F(Profile, PictureNamesNotOfTheProgramsOwnFormAreIgnored)
{
    // Each name breaks the expected shape: a relative path, a wrong extension, a directory part, a
    // letter among the digits, or a doubled dot.
    const QByteArray bad[] = {"../../etc/passwd", "uL123.exe", "x/uL1.jpg", "uL12a.jpg", "uA1..jpg"};
    for (const QByteArray &name : bad) {
        SCOPED_TRACE(name.toStdString());
        // The row is reset each round, so a name taken in an earlier round cannot carry over into
        // the next.
        setRow(QStringLiteral("uLogo = 'uL5.jpg', uArea1 = ''"));
        // Clearing the recorded requests lets commandNames see only this round.
        server.clearRequests();
        // Both the logo and the area1 fields carry the bad name, form-encoded.
        byCommand["getprofile"] = "result=0;name=Shop;logo=" + cp1250::formEncode(QString::fromLatin1(name)) +
                                  ";area1=" + cp1250::formEncode(QString::fromLatin1(name)) + ";";
        EXPECT_EQ(px->downloadProfile(), 1);
        EXPECT_EQ(userColumn("uLogo"), "uL5.jpg"); // the stored logo stays
        EXPECT_EQ(userColumn("uArea1"), "");
        // Only the stored logo is fetched, into its own name.
        EXPECT_EQ(commandNames(), QStringList({"getprofile", "profilePictureGet"}));
    }
    // The rejected .exe name must appear in the info log.
    const QStringList log = app().logInfo->logLines();
    EXPECT_TRUE(std::any_of(log.cbegin(), log.cend(), [](const QString &l) { return l.contains("uL123.exe"); }));
    // No file at all may be written into the picture folder.
    EXPECT_EQ(QDir(fotoDir).entryList(QDir::Files), QStringList());
}

TEST_F(Profile, ARefusedOrFailedDownloadLeavesTheRowAlone)
{
    // A refusing result with status 200 and a server error with status 500 are both failures. Each
    // returns 0 and changes neither the name nor uwID, which keep the fixture's values.
    for (const int status : {200, 500}) {
        SCOPED_TRACE(status);
        answer("result=201;name=Other;", status);
        EXPECT_EQ(px->downloadProfile(), 0);
        EXPECT_EQ(userColumn("uName"), "Old Name");
        EXPECT_EQ(userColumn("uwID"), "77");
    }
}

TEST_F(Profile, DownloadMakesTheDealerRowOfAFreshInstallation)
{
    // tUser is emptied while the settings hold a typed login and a protected password, as a login
    // window would leave them.
    app().td->exec(QStringLiteral("DELETE FROM tUser"));
    ts->loadUserValues();
    ts->setUserValue(QStringLiteral("uLogin"), QStringLiteral("typed"));
    ts->setUserValue(QStringLiteral("uPassword"), secrets::protect(QStringLiteral("typed-pass")));
    byCommand["getprofile"] = "result=0;name=Fresh;login=typed;uid=900;";

    EXPECT_EQ(px->downloadProfile(), 1);

    // The download inserts exactly one main row instead of failing on the missing one.
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT count(*) FROM tUser WHERE sMain = 1")).toInt(), 1);
    EXPECT_EQ(userColumn("uwID"), "900");
    // The password typed for this download is the one kept.
    EXPECT_EQ(secrets::reveal(userColumn("uPassword")), "typed-pass");
    // The test expects a reload to return 1 now that the main row exists.
    EXPECT_EQ(ts->loadUserValues(), 1);
}

TEST_F(Profile, DownloadOnceRunsAtTheFirstLoginAfterTheSettingAsksForIt)
{
    // stored is the profileDownload setting before the call; result and requests are what
    // downloadProfileOnce must return and how many requests it must post.
    struct Case {
        const char *stored; // nullptr: no setting yet
        int result;
        int requests;
    };
    // No setting and "1" both download once. "0" posts nothing and returns 0.
    const Case cases[] = {{nullptr, 1, 1}, {"1", 1, 1}, {"0", 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        // The setting is deleted each round, so the nullptr case really starts without one.
        app().td->exec(QStringLiteral("DELETE FROM xSetup WHERE sName = 'profileDownload'"));
        if (c.stored)
            ts->writeSettingDirect(QStringLiteral("profileDownload"), QString::fromLatin1(c.stored));
        server.clearRequests();
        byCommand["getprofile"] = "result=0;name=Shop;";
        EXPECT_EQ(px->downloadProfileOnce(), c.result);
        EXPECT_EQ(commands().size(), c.requests);
        // Whatever the setting was, it ends at "0", so a later call does not download again.
        EXPECT_EQ(ts->readSettingDirect(QStringLiteral("profileDownload")), "0");
    }
}

TEST_F(Profile, SendPostsTheRowAndAnAcceptedProfileTakesThePendingLogin)
{
    // Mail and country hold '+', '&' and '=', which would split or corrupt an unencoded form body.
    // The pending password is stored protected.
    setRow(QStringLiteral("uMail = ?, uCountry = ?, uAreaName = 'Praha', uArea = '3100', uLoginNew = 'newname', "
                          "uPasswordNew = ?, sSendP = '1'"),
           {QStringLiteral("a+b&c@shop.cz"), QStringLiteral("CZ=&"), secrets::protect(QStringLiteral("n3w&pass"))});
    // The accepted answer carries uid 999, which must not replace the row's uwID.
    answer("result=0;uid=999;");

    EXPECT_EQ(px->sendProfile(), 0);

    const QByteArray body = lastBody();
    EXPECT_EQ(param(body, "command"), "profileSend");
    EXPECT_EQ(param(body, "email"), "a+b&c@shop.cz"); // form-encoded like every value
    EXPECT_EQ(param(body, "country"), "CZ=&");
    // password carries the current password and passwordnew the pending one, both revealed for the
    // post.
    EXPECT_EQ(param(body, "password"), "p&ss=w+rd%");
    EXPECT_EQ(param(body, "passwordnew"), "n3w&pass");
    // The uid sent is the stored uwID, 77.
    EXPECT_EQ(param(body, "uid"), "77");
    // The district fields and the time stamp are row data that are not posted.
    for (const char *left : {"OKRTXT", "IDOKR", "$actTime", "actTime"})
        EXPECT_FALSE(hasParam(body, left)) << left;
    // Accepted: the new login replaces the old one; the row's uwID stays.
    EXPECT_EQ(userColumn("sSendP"), "0");
    EXPECT_EQ(userColumn("uLogin"), "newname");
    EXPECT_EQ(userColumn("uLoginNew"), "");
    EXPECT_EQ(secrets::reveal(userColumn("uPassword")), "n3w&pass");
    // The promoted password is stored protected again, not in clear.
    EXPECT_TRUE(secrets::isProtected(userColumn("uPassword")));
    EXPECT_EQ(userColumn("uPasswordNew"), "");
    EXPECT_EQ(userColumn("uwID"), "77");
    // The cached user value follows the table.
    EXPECT_EQ(ts->getUserValue(QStringLiteral("uLogin")), "newname");

    // The diagnostic window shows neither password.
    client->refreshDiagnostics();
    // Every plain text editor under the client's pages is searched for both passwords after a
    // diagnostics refresh.
    for (QPlainTextEdit *e : client->pages()->findChildren<QPlainTextEdit *>()) {
        EXPECT_FALSE(e->toPlainText().contains("n3w&pass")) << e->objectName().toStdString();
        EXPECT_FALSE(e->toPlainText().contains("p&ss=w+rd%")) << e->objectName().toStdString();
    }
}

TEST_F(Profile, SendResultsOtherThanAcceptedKeepThePendingLogin)
{
    // code is sendProfile's return value: the portal's own result number, or 98 when no number can
    // be read or the post fails.
    struct Case {
        const char *name;
        QByteArray answer;
        int status;
        int code;
    };
    const Case cases[] = {
        {"refused data", "result=4;bad=email;", 200, 4},
        {"login taken", "result=7;", 200, 7},
        {"result no number", "result=abc;", 200, 98},
        {"no result", "name=x;", 200, 98},
        {"failed post", "", 500, 98},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The pending login is set again each round. None of these outcomes may consume it.
        setRow(QStringLiteral("uLoginNew = 'newname', uPasswordNew = ?, sSendP = '1'"),
               {secrets::protect(QStringLiteral("n3w-pass"))});
        answer(c.answer, c.status);
        EXPECT_EQ(px->sendProfile(), c.code);
        // sSendP stays 1, so the profile is still marked as not sent.
        EXPECT_EQ(userColumn("sSendP"), "1");
        EXPECT_EQ(userColumn("uLogin"), "dealer");
        EXPECT_EQ(userColumn("uLoginNew"), "newname");
        EXPECT_EQ(secrets::reveal(userColumn("uPasswordNew")), "n3w-pass");
        EXPECT_EQ(secrets::reveal(userColumn("uPassword")), "p&ss=w+rd%");
    }
}

TEST_F(Profile, SendWithoutDealerRowPostsNothingAndAFirstAcceptanceTakesTheUid)
{
    app().td->exec(QStringLiteral("DELETE FROM tUser"));
    // Without a main row, sendProfile returns 99 and posts nothing.
    EXPECT_EQ(px->sendProfile(), 99);
    EXPECT_TRUE(commands().isEmpty());

    // The new row has no uwID. The uid in its first accepted answer fills it, unlike the earlier
    // test, where an existing uwID is kept.
    insertRow("tUser", {{"sMain", 1}, {"uLogin", QStringLiteral("fresh")}, {"sSendP", QStringLiteral("1")}});
    answer("result=0;uid=321;");
    EXPECT_EQ(px->sendProfile(), 0);
    EXPECT_EQ(userColumn("uwID"), "321");
    EXPECT_EQ(ts->loadUserValues(), 1);
}

TEST_F(Profile, PicturesGoOnlyFromTheirOwnFilesAndAnAcceptedSendClearsTheMark)
{
    // Only the logo's file exists. The premises photo is named in the row but has no file.
    QFile logo(fotoDir + "uL261201101500.jpg");
    ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
    logo.write(jpeg(Qt::red, {220, 80}));
    logo.close();
    setRow(QStringLiteral("uLogo = 'uL261201101500.jpg', uArea1 = 'uA1261201101500.jpg', sSendL = '1', sSendA1 = '1'"));

    // Nothing posted for another direction or picture, nor for a missing file.
    EXPECT_EQ(px->transferProfilePicture(QStringLiteral("X"), 0), -1);
    EXPECT_EQ(px->transferProfilePicture(QStringLiteral("S"), 2), -1);
    EXPECT_EQ(px->transferProfilePicture(QStringLiteral("S"), 1), -1);
    EXPECT_TRUE(commands().isEmpty());

    // A refusal returns the portal's result, 5, and keeps sSendL at 1.
    answer("result=5;");
    EXPECT_EQ(px->transferProfilePicture(QStringLiteral("S"), 0), 5);
    EXPECT_EQ(userColumn("sSendL"), "1");

    server.clearRequests();
    answer("result=0;");
    // Both pictures are marked, but only the logo has a file, so only the logo is posted.
    EXPECT_EQ(px->sendProfilePictures(), 0);
    ASSERT_EQ(commands().size(), 1); // the premises photo has no file
    EXPECT_EQ(param(commands().first().body, "command"), "profilePictureSend");
    EXPECT_EQ(param(commands().first().body, "picturetype"), "logo");
    // The request carries the JPEG bytes as they are in the file.
    EXPECT_TRUE(commands().first().body.contains(jpeg(Qt::red, {220, 80})));
    EXPECT_EQ(userColumn("sSendL"), "0");
    EXPECT_EQ(userColumn("sSendA1"), "1"); // tried again at the next login
}

TEST_F(Profile, ZipLookupGivesTheListsOnlyWhenThePortalKnowsTheCode)
{
    // okres and cities are lists of id|name items joined by encoded semicolons.
    answer("result=0;okres=3702|Brno-mesto;region=Jihomoravsky;cities=3702|Brno%3b3702|Brno-Zidenice;");
    myCityRecord r;
    // r is reused across the three calls, so each call must reset or refill its fields.
    px->zipLookup(QStringLiteral("CZ"), QStringLiteral("61500"), r);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.zip, "61500");
    EXPECT_EQ(r.region, "Jihomoravsky");
    EXPECT_EQ(ProfileExchange::listItems(r.cities),
              (QList<QPair<QString, QString>>{{"3702", "Brno"}, {"3702", "Brno-Zidenice"}}));
    EXPECT_EQ(param(lastBody(), "zipcode"), "61500");

    // result=1 is an answer for an unknown code: success stays true while the city list and zip
    // are emptied.
    answer("result=1;");
    px->zipLookup(QStringLiteral("CZ"), QStringLiteral("99999"), r);
    EXPECT_TRUE(r.success);
    EXPECT_TRUE(r.cities.isEmpty());
    EXPECT_TRUE(r.zip.isEmpty());

    // Only a failed post clears success.
    answer("", 500);
    px->zipLookup(QStringLiteral("CZ"), QStringLiteral("61500"), r);
    EXPECT_FALSE(r.success);

    // listItems skips an item without '|' and an empty item, and keeps the rest in order.
    EXPECT_EQ(ProfileExchange::listItems(QStringLiteral("1|A;broken;;2|B")),
              (QList<QPair<QString, QString>>{{"1", "A"}, {"2", "B"}}));
}

TEST_F(Profile, AdvertisersNeverTouchTheOfficesRowNorTakeForeignPictureNames)
{
    // Four advertiser lines: one with a path-like area1 and login data, one with an empty uid, one
    // with the office's own uid 77, and one whose logo holds a drive letter and a backslash.
    answer("uid=501;name=First;logo=uL123.jpg;area1=..%2Fsecret.jpg;login=x;password=y\n"
           "uid=;name=NoUid\n"
           "uid=77;name=Ourselves\n"
           "uid=502;name=Second;logo=C%3A%5Cwin.jpg\n");
    // The advertiser download gets only the services it needs here; car and dialog are null.
    EditorialDownload ed({.client = client.get(), .ts = ts, .td = app().td, .car = nullptr, .logInfo = app().logInfo,
                          .info = app().info, .dialog = nullptr, .backup = {}});

    // Two rows are stored: the line with an empty uid and the line with the office's own uid 77
    // are skipped.
    EXPECT_EQ(ed.downloadAdvertisers(), 2);

    // Reads one column of the advertiser row (sMain = 10) with the given uid.
    const auto value = [](const char *field, const char *uid) {
        return app().td->scalar(QStringLiteral("SELECT %1 FROM tUser WHERE uwID = ? AND sMain = 10").arg(QLatin1String(field)),
                                {QString::fromLatin1(uid)}).toString();
    };
    EXPECT_EQ(value("uName", "501"), "First");
    EXPECT_EQ(value("uLogo", "501"), "uL123.jpg");
    // A picture name of the wrong shape is stored empty, and an advertiser's login is not kept.
    EXPECT_EQ(value("uArea1", "501"), "");
    EXPECT_EQ(value("uLogin", "501"), "");
    EXPECT_EQ(value("uLogo", "502"), "");
    // The office row keeps its name despite the line carrying uid 77.
    EXPECT_EQ(userColumn("uName"), "Old Name");
    // Three rows in all: the dealer row and the two advertisers.
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT count(*) FROM tUser")).toInt(), 3);
}

} // namespace

namespace {

// Unattended sending on an installation without the dealer's portal
// identifier: the login window, then the profile from the portal; the run
// goes on only with the identifier the portal gave.
TEST_F(Profile, AutoSendWithoutPortalIdentifierFetchesTheProfileFirst)
{
    // An empty uwID makes the unattended run ask for the profile before anything else.
    setRow(QStringLiteral("uwID = ''"));
    // Queues a scripted answer for the next login window: it fills in name and password and clicks
    // OK.
    const auto typeLogin = [](const char *name, const char *pass) {
        Dialogs::instance().pushDrive([name, pass](QDialog *d) {
            auto *login = static_cast<TfLogin *>(d);
            login->nameEdit()->setText(QString::fromLatin1(name));
            login->passwordEdit()->setText(QString::fromLatin1(pass));
            login->okButton()->click();
        });
    };
    // The first dialog is the notice shown before the login window; result 1 goes on.
    Dialogs::instance().pushResult(1); // the first message ("Dále")
    typeLogin("wrong", "wrong-pass");
    typeLogin("shop", "shop-pass");
    // Answers are used in order: the first getprofile is refused, so the login window opens again,
    // and the second is accepted.
    answer("result=201;");                       // refused: asked again
    answer("result=0;name=Shop;login=shop;uid=808;"); // given
    // These replies serve the run's own login and transaction steps after the profile.
    byCommand["login"] = "result=0;uid=808;";
    byCommand["open_transaction"] = "result=1;";

    const AutoSendOutcome out = autoSendRun(*client, *ts, app().info, app().logInfo);

    EXPECT_EQ(param(commands().at(0).body, "login"), "wrong");
    // The second attempt sends the second typed password, which then becomes the stored one.
    EXPECT_EQ(param(commands().at(1).body, "password"), "shop-pass");
    EXPECT_EQ(userColumn("uwID"), "808");
    EXPECT_EQ(secrets::reveal(userColumn("uPassword")), "shop-pass");
    EXPECT_EQ(param(commands().at(2).body, "command"), "login"); // then the run itself
    // Once a uid is obtained, the no-profile error is absent from the outcome.
    EXPECT_FALSE(out.errors.contains(QStringLiteral(" - ") + ts->getText("xCom.AutoSendNoProfile")));

    // Left without OK: the start error, nothing else sent.
    setRow(QStringLiteral("uwID = ''"));
    server.clearRequests();
    Dialogs::instance().pushResult(1);
    // The login window closes with 0, so no getprofile is sent and the run stops with the single
    // start error.
    Dialogs::instance().pushResult(0);
    const AutoSendOutcome gaveUp = autoSendRun(*client, *ts, app().info, app().logInfo);
    EXPECT_EQ(gaveUp.errors, QStringList({QStringLiteral(" - ") + ts->getText("xCom.AutoSendNoProfile")}));
    EXPECT_TRUE(commands().isEmpty());
    // The last message tells the user that the program will end.
    EXPECT_EQ(messages().last().text, "Program bude ukončen!");
}

} // namespace
