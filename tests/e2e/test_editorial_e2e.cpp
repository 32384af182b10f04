// The editorial download against the real portal server: two advertisers
// send vehicles with photos through the program's upload run, some flagged
// for a magazine; the magazine's editorial office then downloads exactly
// those vehicles, their photos and the advertiser rows, and a dealer that is
// no editorial office is refused without losing anything.
#include "stockportal.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "platform/secrets.h"
#include "portal/editorial.h"
#include "portal/tfupdate.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <memory>

namespace {

// All three dealers share this password: the fixture's own dealer, bazar and office. becomeDealer
// changes only uwID, uLogin and uName, so the stored password keeps working after each switch.
const QByteArray kPassword = "editorial-pass";

class EditorialEndToEnd : public StockPortalTest
{
protected:
    void SetUp() override
    {
        startPortal(kPassword, QStringLiteral("E2E-EDIT"));
        // A failed ASSERT inside startPortal only returns from that helper. This check keeps SetUp
        // from adding dealers and magazines to a portal that never started.
        ASSERT_FALSE(HasFatalFailure());
        bazarUid = portal.addDealer(QStringLiteral("bazar"), QStringLiteral("Bazar Brno"), kPassword);
        officeUid = portal.addDealer(QStringLiteral("office"), QStringLiteral("Redakce"), kPassword);
        ASSERT_FALSE(bazarUid.isEmpty());
        ASSERT_FALSE(officeUid.isEmpty());
        // The magazine is added at position 2. The commands that follow refer to it as 1.
        ASSERT_EQ(portal.admin({QStringLiteral("magazine"), QStringLiteral("add"), QStringLiteral("Autobazar"),
                                QStringLiteral("--pos"), QStringLiteral("2")}),
                  0);
        // Only the login "office" becomes this magazine's editorial office. This is why the run
        // made as bazar is refused.
        ASSERT_EQ(portal.admin({QStringLiteral("magazine"), QStringLiteral("office"), QStringLiteral("1"),
                                QStringLiteral("office")}),
                  0);
        ASSERT_EQ(portal.admin({QStringLiteral("magazine"), QStringLiteral("deadline"), QStringLiteral("1"),
                                QStringLiteral("2612")}),
                  0);
        // The portal keeps a vehicle's flag for the magazine only while one of its deadlines is open.
        ASSERT_EQ(portal.admin({QStringLiteral("magazine"), QStringLiteral("deadline-add"), QStringLiteral("1"),
                                QStringLiteral("2612"), QStringLiteral("--name"), QStringLiteral("Prosinec"),
                                QStringLiteral("--from"), QStringLiteral("2026-12-01"), QStringLiteral("--close"),
                                QStringLiteral("2099-12-20 12:00"), QStringLiteral("--ads"), QStringLiteral("10")}),
                  0);
        // The run is given no dialog and an empty backup. Everything else is the application's
        // shared services, so its writes land in the same database the checks read.
        editorial = std::make_unique<EditorialDownload>(EditorialDownload::Services{
            .client = client.get(), .ts = ts, .td = app().td, .car = &cars, .logInfo = app().logInfo,
            .info = app().info, .dialog = nullptr, .backup = {}});
    }

    // The installation now belongs to this dealer.
    void becomeDealer(const QString &login, const QString &dealerUid, const QString &name)
    {
        // Only the main row (sMain = 1) is rewritten. The uploads and logins that follow then act
        // for the new dealer, while the uPassword column is left as it was.
        app().td->exec(QStringLiteral("UPDATE tUser SET uwID = ?, uLogin = ?, uName = ? WHERE sMain = 1"),
                       {dealerUid, login, name});
        // loadUserValues is called so the settings pick up the rewritten row. Without it, the
        // client would still log in with the previous dealer's values.
        ts->loadUserValues();
    }
    void photo(const QString &stem, Qt::GlobalColor colour)
    {
        // Each big photo is 400x300. The office's download is later expected to make a 280x210
        // small copy of each.
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(fotoDir + stem + QStringLiteral("B.jpg"), "JPG"));
    }
    void uploadStock()
    {
        // This is a whole session: login, transaction, upload run, logout. An ASSERT failure here
        // only leaves the helper, so the callers confirm the upload afterwards by checking for a
        // wID.
        ASSERT_EQ(client->login(), 1) << log().toStdString();
        ASSERT_EQ(client->openTransaction(), 1);
        client->uploadRun();
        ASSERT_TRUE(client->logout());
    }
    // A run of the office as the Deadline button makes it after login.
    EditorialDownload::Result download(bool mainOnly)
    {
        // The server parameters are read right after login, before the run starts.
        EXPECT_EQ(client->login(), 1) << log().toStdString();
        client->readServerParameters(0);
        const EditorialDownload::Result r = editorial->run(mainOnly, false);
        EXPECT_TRUE(client->logout());
        return r;
    }

    // Placeholders in sql are filled from values, so the portal ids are bound rather than pasted
    // into the query.
    QString local(const QString &sql, const QVariantList &values = {}) const
    {
        return app().td->scalar(sql, values).toString();
    }
    QString log() const { return app().logInfo->logLines().join(QLatin1Char('\n')); }

    // Both uids come from addDealer in SetUp. They are used to become each dealer and to check the
    // advertiser rows that come down.
    QString bazarUid;
    QString officeUid;
    std::unique_ptr<EditorialDownload> editorial;
};

TEST_F(EditorialEndToEnd, TheOfficeDownloadsExactlyTheAdvertisersFlaggedVehiclesWithPhotos)
{
    // Advertiser "shop": one vehicle for the magazine (two photos), one only on the portal.
    insertRow("tCars", {{"cID", QStringLiteral("c1")}, {"cSign", QStringLiteral("SK")}, {"cPrice", 250000},
                        {"cMagazine", QStringLiteral("110000000000000")}, {"wStateCar", 1}, {"cFoto", 2}});
    insertRow("tCars", {{"cID", QStringLiteral("c2")}, {"cSign", QStringLiteral("VW")}, {"cPrice", 99000},
                        {"cMagazine", QStringLiteral("100000000000000")}, {"wStateCar", 1}, {"cFoto", 1}});
    insertRow("tFoto", {{"fCar", QStringLiteral("c1")}, {"fFoto", QStringLiteral("c1a")}, {"fMain", 1}, {"fwStateImg", 1}});
    insertRow("tFoto", {{"fCar", QStringLiteral("c1")}, {"fFoto", QStringLiteral("c1b")}, {"fMain", 0}, {"fwStateImg", 1}});
    insertRow("tFoto", {{"fCar", QStringLiteral("c2")}, {"fFoto", QStringLiteral("c2a")}, {"fMain", 1}, {"fwStateImg", 1}});
    photo(QStringLiteral("c1a"), Qt::red);
    photo(QStringLiteral("c1b"), Qt::green);
    photo(QStringLiteral("c2a"), Qt::blue);
    // This first upload is made as the fixture's own dealer. Its uid later appears as the cUID of
    // the shop's vehicle.
    uploadStock();
    const QString shopCar = local(QStringLiteral("SELECT wID FROM tCars WHERE cID = 'c1'"));
    ASSERT_FALSE(shopCar.isEmpty()) << log().toStdString();

    // Advertiser "bazar" on its own installation: one vehicle for the magazine.
    app().td->exec(QStringLiteral("DELETE FROM tFoto"));
    app().td->exec(QStringLiteral("DELETE FROM tCars"));
    becomeDealer(QStringLiteral("bazar"), bazarUid, QStringLiteral("Bazar Brno"));
    insertRow("tCars", {{"cID", QStringLiteral("c3")}, {"cSign", QStringLiteral("TA")}, {"cPrice", 1500000},
                        {"cMagazine", QStringLiteral("010000000000000")}, {"wStateCar", 1}, {"cFoto", 1}});
    insertRow("tFoto", {{"fCar", QStringLiteral("c3")}, {"fFoto", QStringLiteral("c3a")}, {"fMain", 1}, {"fwStateImg", 1}});
    photo(QStringLiteral("c3a"), Qt::yellow);
    uploadStock();
    const QString bazarCar = local(QStringLiteral("SELECT wID FROM tCars WHERE cID = 'c3'"));
    ASSERT_FALSE(bazarCar.isEmpty()) << log().toStdString();

    // An advertiser is no editorial office: refused, and its stock stays.
    EXPECT_FALSE(download(true).started);
    EXPECT_EQ(local(QStringLiteral("SELECT group_concat(cID) FROM tCars")), QStringLiteral("c3"));
    EXPECT_EQ(local(QStringLiteral("SELECT count(*) FROM tFoto")), QStringLiteral("1"));

    // The office's installation, with a stale vehicle of its last download.
    app().td->exec(QStringLiteral("DELETE FROM tFoto"));
    app().td->exec(QStringLiteral("DELETE FROM tCars"));
    becomeDealer(QStringLiteral("office"), officeUid, QStringLiteral("Redakce"));
    // c9 carries ids the portal never gave out. The result check below expects it to be gone after
    // the download.
    insertRow("tCars", {{"cID", QStringLiteral("c9")}, {"cUID", QStringLiteral("999")}, {"wID", QStringLiteral("999")}});
    // Removing every photo file means the file checks below can only pass on files this download
    // wrote.
    for (const QString &f : QDir(fotoDir).entryList(QDir::Files))
        QFile::remove(fotoDir + f);

    const EditorialDownload::Result all = download(false);
    EXPECT_TRUE(all.started) << log().toStdString();
    // The two advertisers are the fixture's dealer and bazar. The office itself sends no flagged
    // vehicles.
    EXPECT_EQ(all.advertisers, 2);
    EXPECT_EQ(all.vehicles, 2) << log().toStdString();
    EXPECT_EQ(all.failedAdvertisers, 0);
    // Rows are ordered by cSign, so SK (c1) comes before TA (c3). Each row keeps its portal wID,
    // carries its advertiser's uid as cUID, and has a cFoto of 2 and 1.
    EXPECT_EQ(local(QStringLiteral("SELECT group_concat(r, ' ') FROM (SELECT wID || '/' || cUID || '/' || cSign || '/' || "
                                   "cMagazine || '/' || cFoto AS r FROM tCars ORDER BY cSign)")),
              shopCar + QStringLiteral("/") + uid + QStringLiteral("/SK/100000000000000/2 ") + bazarCar + QStringLiteral("/") +
                  bazarUid + QStringLiteral("/TA/100000000000000/1"))
        << "exactly the flagged vehicles; the stale one and the unflagged one are not there";
    // The advertiser rows have sMain 10 and are ordered by uwID + 0, which sorts numerically.
    // Their login and password columns are expected to be empty, and their names come from the
    // portal.
    EXPECT_EQ(local(QStringLiteral("SELECT group_concat(r, ' ') FROM (SELECT uwID || '/' || uName || '/' || "
                                   "coalesce(uLogin, '') || coalesce(uPassword, '') AS r FROM tUser WHERE sMain = 10 "
                                   "ORDER BY uwID + 0)")),
              uid + QStringLiteral("/Shop/ ") + bazarUid + QStringLiteral("/Bazar Brno/"));
    // The office's own row (sMain = 1) keeps its login, so the advertiser rows are written next to
    // it and do not replace it.
    EXPECT_EQ(local(QStringLiteral("SELECT uLogin FROM tUser WHERE sMain = 1")), QStringLiteral("office"));
    // Every photo row has its two files; the main one first.
    int files = 0;
    // group_concat joins with commas, so this split works only while no stem contains a comma.
    for (const QString &stem : local(QStringLiteral("SELECT group_concat(fFoto) FROM tFoto")).split(QLatin1Char(','))) {
        EXPECT_FALSE(QImage(fotoDir + stem + QStringLiteral("B.jpg")).isNull()) << stem.toStdString();
        EXPECT_EQ(QImage(fotoDir + stem + QStringLiteral(".jpg")).size(), QSize(280, 210)) << stem.toStdString();
        ++files;
    }
    // Three photo rows are expected: two of c1 and one of c3. c2's photo never comes down.
    EXPECT_EQ(files, 3);
    // shopLocal is the local cID the download gave the shop's vehicle, found by its portal wID.
    const QString shopLocal = local(QStringLiteral("SELECT cID FROM tCars WHERE wID = ?"), {shopCar});
    EXPECT_EQ(local(QStringLiteral("SELECT cFotoMain FROM tCars WHERE cID = ?"), {shopLocal}),
              local(QStringLiteral("SELECT fFoto FROM tFoto WHERE fCar = ? AND fMain = 1"), {shopLocal}));

    // Again with the main photo only: the same local vehicles, one photo each.
    const EditorialDownload::Result mainOnly = download(true);
    EXPECT_EQ(mainOnly.vehicles, 2) << log().toStdString();
    // The main-photo run finds the same local cID for the same wID. It updates the vehicle rather
    // than creating a new one.
    EXPECT_EQ(local(QStringLiteral("SELECT cID FROM tCars WHERE wID = ?"), {shopCar}), shopLocal);
    EXPECT_EQ(local(QStringLiteral("SELECT group_concat(cFoto) FROM tCars")), QStringLiteral("1,1"));
    // Two rows remain because c1's second photo row was removed, leaving the main photo of each
    // vehicle.
    EXPECT_EQ(local(QStringLiteral("SELECT count(*) FROM tFoto")), QStringLiteral("2"));
}

} // namespace
