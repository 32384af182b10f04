// Vehicles edited on the portal come down after the next login from the real
// portal server: an uploaded vehicle changed there with the admin command
// takes the new value, one the dealer lost comes back with its photo, and
// the acknowledgement means a second login brings nothing.
#include "stockportal.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "platform/secrets.h"
#include "portal/download.h"
#include "portal/tfupdate.h"
#include "portal/upload.h"
#include "records/tcar.h"
#include "records/tpart.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <memory>

namespace {

// This is the installation's dealer password. SetUp hands it to startPortal, and every login in
// the test uses it.
const QByteArray kPassword = "download-pass";

class DownloadEndToEnd : public StockPortalTest
{
protected:
    // startPortal is a helper, so a failed ASSERT inside it only returns from the helper.
    // HasFatalFailure then stops SetUp before the downloader is built on a portal that never
    // started.
    void SetUp() override
    {
        startPortal(kPassword, QStringLiteral("E2E-DOWN"));
        ASSERT_FALSE(HasFatalFailure());
        // The downloader shares the fixture's client, settings, database and car record. Because
        // of this, it downloads over whatever session loginAndDownload has opened on that same
        // client.
        down = std::make_unique<PortalDownload>(
            PortalDownload::Services{.client = client.get(), .ts = ts, .td = app().td, .car = &cars, .logInfo = app().logInfo});
    }

    // A login as the main window makes it: the server parameters (with the
    // big-photo address), then the edited vehicles.
    PortalDownload::EditedResult loginAndDownload()
    {
        // The helper uses EXPECT and never ASSERT, because gtest's fatal assertions only work in
        // functions that return void. A failed login therefore still reaches the download and
        // returns its counts.
        PortalDownload::EditedResult r;
        EXPECT_EQ(client->login(), 1);
        // The parameters are read before the download. The check on the next line makes a missing
        // big-photo address fail here, rather than surfacing later as a missing photo of c2.
        client->readServerParameters(0);
        EXPECT_FALSE(client->spe(QStringLiteral("imgImageBig")).isEmpty());
        r = down->downloadEditedCars();
        // Each call is a whole session ending in logout. That lets the second call show that the
        // acknowledgement was kept on the portal and not only in the open session.
        EXPECT_TRUE(client->logout());
        return r;
    }

    // The value is returned as a string. The callers' isEmpty checks treat an empty result as a
    // value that was never set.
    QString local(const QString &sql) const { return app().td->scalar(sql).toString(); }
    QString log() const { return app().logInfo->logLines().join(QLatin1Char('\n')); }

    std::unique_ptr<PortalDownload> down;
};

TEST_F(DownloadEndToEnd, AVehicleEditedOnThePortalComesDownAfterTheNextLoginOnce)
{
    // Both vehicles start with wStateCar 1. After the download, c1 is expected with wStateCar 0,
    // which shows the download writes the state as well as the edited price.
    insertRow("tCars", {{"cID", QStringLiteral("c1")}, {"cSign", QStringLiteral("SK")}, {"cPrice", 250000},
                        {"cMagazine", QStringLiteral("100000000000000")}, {"wStateCar", 1}});
    insertRow("tCars", {{"cID", QStringLiteral("c2")}, {"cSign", QStringLiteral("VW")}, {"cPrice", 99000},
                        {"cMagazine", QStringLiteral("100000000000000")}, {"wStateCar", 1}, {"cFoto", 1}});
    insertRow("tFoto", {{"fCar", QStringLiteral("c2")}, {"fFoto", QStringLiteral("c2a")}, {"fMain", 1}, {"fwStateImg", 1}});
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The big photo is 400x300. After the download the small copy is expected at 280x210, the same
    // 4:3 shape scaled by 0.7.
    ASSERT_TRUE(image.save(fotoDir + QStringLiteral("c2aB.jpg"), "JPG"));

    // This upload run gives the vehicles their wID and the photo its fwID. The admin edits and the
    // later lookups need those ids.
    ASSERT_EQ(client->login(), 1);
    ASSERT_EQ(client->openTransaction(), 1);
    client->uploadRun();
    ASSERT_TRUE(client->logout());
    const QString c1 = local(QStringLiteral("SELECT wID FROM tCars WHERE cID = 'c1'"));
    const QString c2 = local(QStringLiteral("SELECT wID FROM tCars WHERE cID = 'c2'"));
    ASSERT_FALSE(c1.isEmpty()) << log().toStdString();
    ASSERT_FALSE(c2.isEmpty()) << log().toStdString();
    const QString iid = local(QStringLiteral("SELECT fwID FROM tFoto WHERE fFoto = 'c2a'"));
    ASSERT_FALSE(iid.isEmpty());

    // Edited on the portal; the dealer meanwhile lost c2 with its photo.
    ASSERT_EQ(portal.admin({QStringLiteral("vehicle"), QStringLiteral("edit"), c1, QStringLiteral("price=199000")}), 0);
    ASSERT_EQ(portal.admin({QStringLiteral("vehicle"), QStringLiteral("edit"), c2, QStringLiteral("sign=Tatra")}), 0);
    // Deleting every tFoto row, c2 itself and all photo files means c2, its photo row and both
    // picture files can only come back through the download.
    app().td->exec(QStringLiteral("DELETE FROM tFoto"));
    app().td->exec(QStringLiteral("DELETE FROM tCars WHERE cID = 'c2'"));
    for (const QString &f : QDir(fotoDir).entryList(QDir::Files))
        QFile::remove(fotoDir + f);

    const PortalDownload::EditedResult first = loginAndDownload();
    // listed and written are both expected to be 2, one for each vehicle edited with the admin
    // command.
    EXPECT_EQ(first.listed, 2) << log().toStdString();
    EXPECT_EQ(first.written, 2) << log().toStdString();
    EXPECT_FALSE(first.stopped);
    // The expected result is 199000 from the edit and SK unchanged, with sSrc W and wStateCar 0
    // written by the download.
    EXPECT_EQ(local(QStringLiteral("SELECT cPrice || '/' || cSign || '/' || sSrc || '/' || wStateCar FROM tCars WHERE cID = 'c1'")),
              QStringLiteral("199000/SK/W/0"));
    // c2 comes back under its old cID and the same wID. Its sign is Tatra from the edit, and its
    // cFoto is 1 again.
    EXPECT_EQ(local(QStringLiteral("SELECT cSign || '/' || wID || '/' || cFoto FROM tCars WHERE cID = 'c2'")),
              QStringLiteral("Tatra/") + c2 + QStringLiteral("/1"));
    // The restored photo row is found by the portal id read before the deletion. The test uses
    // whatever stem the download gave it, not the old c2a.
    const QString stem = local(QStringLiteral("SELECT fFoto FROM tFoto WHERE fCar = 'c2' AND fwID = '%1' AND fMain = 1").arg(iid));
    ASSERT_FALSE(stem.isEmpty());
    EXPECT_EQ(local(QStringLiteral("SELECT cFotoMain FROM tCars WHERE cID = 'c2'")), stem);
    EXPECT_FALSE(QImage(fotoDir + stem + QStringLiteral("B.jpg")).isNull());
    // The small copy is made locally from the downloaded big one: 400x300 becomes 280x210.
    EXPECT_EQ(QImage(fotoDir + stem + QStringLiteral(".jpg")).size(), QSize(280, 210));

    // Acknowledged: the next login brings nothing.
    const PortalDownload::EditedResult second = loginAndDownload();
    // listed is 0 because the first download acknowledged both vehicles.
    EXPECT_EQ(second.listed, 0) << log().toStdString();
    // Still two rows, so c2 was not written a second time.
    EXPECT_EQ(local(QStringLiteral("SELECT count(*) FROM tCars")), QStringLiteral("2"));
}

} // namespace
