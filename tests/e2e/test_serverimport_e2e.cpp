// The server import against the real portal server: the program sends the
// dealer's Draven account, starts the import, the portal fetches the listing
// from a partner portal (a loopback server here) and stores its vehicles,
// and at 100 % the restore brings them into the program's database.
#include "stockportal.h"

#include "output/tfshow.h"
#include "portal/download.h"
#include "portal/serverimport.h"
#include "support/httpserver.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Passed only to startPortal in SetUp.
const QByteArray kPassword = "import-pass";
// The partner login and password go into cSrvExport in SetUp, and the loopback partner checks them
// as a Basic header. The spaces in the login also set the listing's URL path.
const QString kPartnerLogin = QStringLiteral("shop at draven");
const QString kPartnerPassword = QStringLiteral("dr&ven|p=w%;");

// DRV-101 has a spaced price "259 900", a mileage and a note. DRV-102 has only make, model and
// price. Both must end up in tCars.
const QByteArray kListing =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<teas><cars>\n"
    "<car><id>DRV-101</id><vyrobce>Škoda</vyrobce><model>Octavia Combi</model><price>259 900</price>"
    "<tachometr>120000</tachometr><note>Servisní knížka</note></car>\n"
    "<car><id>DRV-102</id><vyrobce>Ford</vyrobce><model>Focus</model><price>189900</price></car>\n"
    "</cars></teas>\n";

class ServerImportEndToEnd : public StockPortalTest
{
protected:
    void SetUp() override
    {
        // The source registered below ends in {login}.xml, so 'shop at draven' has to reach the
        // partner as shop%20at%20draven.xml. This handler serves only that path.
        partner.on(QStringLiteral("/listing/shop%20at%20draven.xml"), [](const TestHttpServer::Request &r) {
            // The expected Authorization value joins the plain UTF-8 login and password with a
            // colon. The portal must therefore send the partner password unsealed and byte for
            // byte.
            const QByteArray expected =
                "Basic " + (kPartnerLogin.toUtf8() + ':' + kPartnerPassword.toUtf8()).toBase64();
            // A missing or different header gets 401 instead of the listing, so a restore with two
            // inserted vehicles shows the credentials arrived intact.
            if (r.header("authorization") != expected) {
                TestHttpServer::Response refused = TestHttpServer::text("login needed");
                refused.status = 401;
                return refused;
            }
            return TestHttpServer::text(kListing, "application/xml");
        });
        ASSERT_TRUE(partner.start());
        startPortal(kPassword, QStringLiteral("E2E-IMPORT"));
        // startPortal reports through gtest assertions. SetUp stops here if it failed fatally,
        // because the admin call below needs a running portal.
        ASSERT_FALSE(HasFatalFailure());
        // The {login} placeholder is kept literally in the source URL, unencoded.
        const QString source = partner.url(QStringLiteral("/listing/")).toString() + QStringLiteral("{login}.xml");
        ASSERT_EQ(portal.admin({QStringLiteral("import"), QStringLiteral("source"), QStringLiteral("DRV"), source}), 0);
        // This export row holds the password only through secrets::protect. After
        // sendExportParams, the test expects expUsedPass to be filled.
        insertRow("cSrvExport", {{"expID", QStringLiteral("DRV")},
                                 {"expLogin", kPartnerLogin},
                                 {"expPass", secrets::protect(kPartnerPassword)},
                                 {"expOrd", 0}});
        import = std::make_unique<ServerImport>(ServerImport::Services{
            .client = client.get(),
            .ts = ts,
            .td = app().td,
            .info = app().info,
            .logInfo = app().logInfo,
            .show = &show,
            .mainWindow = &mainWindow,
            .restore = [this] {
                // The restore callback downloads every vehicle into the test's car and part
                // stores. It keeps the result and counts the calls, and the test waits on that
                // count.
                PortalDownload down({.client = client.get(), .ts = ts, .td = app().td, .car = &cars,
                                     .part = &parts, .logInfo = app().logInfo});
                restored = down.downloadAllCars(false);
                ++restores;
            }});
        import->timeImport().setInterval(50);
    }

    TestHttpServer partner;
    QWidget mainWindow;
    TfShow show;
    std::unique_ptr<ServerImport> import;
    // Read only after restores has reached 1.
    PortalDownload::RestoreResult restored;
    int restores = 0;
};

TEST_F(ServerImportEndToEnd, AnImportReachesOneHundredPercentAndTheRestoreBringsItsVehicles)
{
    // The session must be open before the export parameters are sent.
    ASSERT_EQ(client->login(), 1);
    import->sendExportParams();
    EXPECT_EQ(client->answerValue(QStringLiteral("result")).toStdString(), "0");
    // The used password is stored protected; revealing it must give a non-empty value.
    EXPECT_FALSE(secrets::reveal(app().td->scalar(QStringLiteral("SELECT expUsedPass FROM cSrvExport")).toString()).isEmpty());

    ASSERT_TRUE(import->serverImportStart(QStringLiteral("DRV")));
    // The import polls on the 50 ms timer set in SetUp. The wait allows up to 15 s for the fetch
    // and the restore.
    QTRY_COMPARE_WITH_TIMEOUT(restores, 1, 15000);
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_FALSE(show.isVisible());
    EXPECT_EQ(restored.inserted, 2);

    auto value = [](const char *sql) { return app().td->scalar(QString::fromLatin1(sql)).toString().toStdString(); };
    EXPECT_EQ(value("SELECT count(*) FROM tCars"), "2");
    EXPECT_EQ(value("SELECT cSign FROM tCars WHERE cIdent = 'DRV-101'"), "SKODA");
    EXPECT_EQ(value("SELECT cSignMod FROM tCars WHERE cIdent = 'DRV-101'"), "Octavia");
    // "259 900" from the listing arrives as 259900, with the space dropped.
    EXPECT_EQ(value("SELECT cPrice FROM tCars WHERE cIdent = 'DRV-101'"), "259900");
    EXPECT_EQ(value("SELECT cKM FROM tCars WHERE cIdent = 'DRV-101'"), "120000");
    EXPECT_EQ(value("SELECT cSign FROM tCars WHERE cIdent = 'DRV-102'"), "FORD");
    // Every restored vehicle must carry a portal identifier in wID.
    EXPECT_EQ(value("SELECT count(*) FROM tCars WHERE wID IS NULL OR wID = ''"), "0");

    // The partner password is only in the portal's key-sealed form; without
    // the key the portal does not start.
    QByteArray database;
    // Reads the main file and its -wal journal, since freshly written pages may still sit only in
    // the write-ahead log. A file that cannot be opened is skipped.
    for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
        QFile f(portal.databaseFile() + suffix);
        if (f.open(QIODevice::ReadOnly))
            database += f.readAll();
    }
    EXPECT_FALSE(database.contains("dr&ven"));
    const QString key = portal.databaseFile() + QStringLiteral(".partners.key");
    ASSERT_TRUE(QFileInfo::exists(key));
    client->logout();
    portal.stop();
    // With the key file gone, the restart must fail.
    ASSERT_TRUE(QFile::remove(key));
    EXPECT_FALSE(portal.start());
}

} // namespace
