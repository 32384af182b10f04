// The upload run against the real portal server: a stock of vehicles and a
// part with photos goes up as new, comes again as changed, withdrawn and
// deleted, a vehicle whose answer was lost is never a second advert, and a
// run cut short by the server going away sends the rest once it is back.
#include "stockportal.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "platform/secrets.h"
#include "portal/portalwire.h"
#include "portal/tfupdate.h"
#include "portal/upload.h"
#include "records/tcar.h"
#include "records/tpart.h"
#include "support/testenv.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Password for the portal started in SetUp.
const QByteArray kPassword = "upload-pass";

class UploadEndToEnd : public StockPortalTest
{
protected:
    void SetUp() override
    {
        startPortal(kPassword, QStringLiteral("E2E-INSTALL"));
        ASSERT_FALSE(HasFatalFailure());
        // The channel at flag position 2: the portal keeps only flags of magazines it offers.
        ASSERT_EQ(portal.admin({QStringLiteral("magazine"), QStringLiteral("add"), QStringLiteral("Bazar online"),
                                QStringLiteral("--pos"), QStringLiteral("2"), QStringLiteral("--kind"), QStringLiteral("1"),
                                QStringLiteral("--cars"), QStringLiteral("20")}),
                  0);
    }

    // One full session: login, open transaction, upload, logout. comTransac must read "0" again
    // after uploadRun, so a finished run leaves no transaction open.
    void run()
    {
        ASSERT_EQ(client->login(), 1);
        ASSERT_EQ(client->openTransaction(), 1);
        client->uploadRun();
        EXPECT_EQ(ts->getSpec(QStringLiteral("comTransac")), QStringLiteral("0"));
        EXPECT_TRUE(client->logout());
    }

    // Writes a 160x120 single-colour JPEG named <stem>B.jpg and creates the folder first. Each
    // photo row's fFoto is the stem.
    void photo(const QString &dir, const QString &stem, Qt::GlobalColor colour)
    {
        QDir().mkpath(dir);
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(dir + stem + QStringLiteral("B.jpg"), "JPG"));
    }

    QString local(const QString &sql) const { return app().td->scalar(sql).toString(); }
    QString portalValue(const QString &sql, const QVariantList &binds = {}) const { return portal.value(sql, binds); }
    // One field of an advert as the portal keeps it.
    QString advertField(const QString &id, const QString &field) const
    {
        NameValueList v;
        // The portal keeps an advert's fields as one '&'-separated string; decodeAnswer splits it
        // into names and values.
        portal::decodeAnswer(portalValue(QStringLiteral("SELECT fields FROM advert WHERE id = ?"), {id}).toLatin1(), v, '&');
        return v.value(field);
    }

};

TEST_F(UploadEndToEnd, NewChangedWithdrawnAndDeletedRecordsAndPhotosReachThePortal)
{
    // cMagazine is a 15-character flag string. c2's flag at position 2 is the magazine added in
    // SetUp, while c1 and p1 set the first flag. All three still become adverts.
    insertRow("tCars", {{"cID", QStringLiteral("c1")}, {"cSign", QStringLiteral("SK")}, {"cPrice", 250000},
                        {"cMagazine", QStringLiteral("100000000000000")}, {"wStateCar", 1}, {"cFoto", 2}});
    insertRow("tCars", {{"cID", QStringLiteral("c2")}, {"cSign", QStringLiteral("VW")}, {"cPrice", 99000},
                        {"cMagazine", QStringLiteral("010000000000000")}, {"wStateCar", 1}, {"cFoto", 1}});
    // c1 has two photos with c1b as main, and c2 has one. Each starts at fwStateImg 1.
    insertRow("tFoto", {{"fCar", QStringLiteral("c1")}, {"fFoto", QStringLiteral("c1a")}, {"fMain", 0}, {"fwStateImg", 1}});
    insertRow("tFoto", {{"fCar", QStringLiteral("c1")}, {"fFoto", QStringLiteral("c1b")}, {"fMain", 1}, {"fwStateImg", 1}});
    insertRow("tFoto", {{"fCar", QStringLiteral("c2")}, {"fFoto", QStringLiteral("c2a")}, {"fMain", 1}, {"fwStateImg", 1}});
    photo(fotoDir, QStringLiteral("c1a"), Qt::red);
    photo(fotoDir, QStringLiteral("c1b"), Qt::green);
    photo(fotoDir, QStringLiteral("c2a"), Qt::blue);
    insertRow("tParts", {{"pID", QStringLiteral("p1")}, {"pKatID", 42}, {"pPrice", 1500},
                         {"pMagazine", QStringLiteral("100000000000000")}, {"wStatePart", 1}, {"pFoto", 1}});
    // The part's parameters come back on the portal as id|value id|text; entries, so these two
    // give 12|34|Diesel;13|0|Bosch;.
    insertRow("tPartsParam", {{"ppID", QStringLiteral("p1")}, {"ppPrmID", 12}, {"ppPrmValID", 34}, {"ppPrmVal", QStringLiteral("Diesel")}});
    insertRow("tPartsParam", {{"ppID", QStringLiteral("p1")}, {"ppPrmID", 13}, {"ppPrmValID", 0}, {"ppPrmVal", QStringLiteral("Bosch")}});
    insertRow("tPartsFoto", {{"fPID", QStringLiteral("p1")}, {"fFoto", QStringLiteral("p1a")}, {"fMain", 1}, {"fwStateImg", 1}});
    // Part photos live in their own folder parts/<pID>/ under fotoDir.
    photo(fotoDir + QStringLiteral("parts/p1/"), QStringLiteral("p1a"), Qt::yellow);

    run();
    const QString c1 = local(QStringLiteral("SELECT wID FROM tCars WHERE cID = 'c1'"));
    const QString c2 = local(QStringLiteral("SELECT wID FROM tCars WHERE cID = 'c2'"));
    const QString p1 = local(QStringLiteral("SELECT wID FROM tParts WHERE pID = 'p1'"));
    // On failure, the client log is printed to show why no wID came back.
    ASSERT_FALSE(c1.isEmpty()) << app().logInfo->logLines().join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(c2.isEmpty()) << app().logInfo->logLines().join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(p1.isEmpty());
    // Three adverts: two vehicles and the part.
    EXPECT_EQ(portalValue(QStringLiteral("SELECT count(*) FROM advert WHERE dealer_uid = ?"), {uid}), QStringLiteral("3"));
    EXPECT_EQ(advertField(c1, QStringLiteral("price")), QStringLiteral("250000"));
    EXPECT_EQ(advertField(c2, QStringLiteral("magazine")), QStringLiteral("010000000000000"));
    EXPECT_EQ(advertField(p1, QStringLiteral("part_params")), QStringLiteral("12|34|Diesel;13|0|Bosch;"));
    // The three vehicle photos count as sent: fwID is set, fSendB is 'U' and fwStateImg is back to
    // 0.
    EXPECT_EQ(local(QStringLiteral("SELECT count(*) FROM tFoto WHERE coalesce(fwID, '') <> '' AND fSendB = 'U' AND fwStateImg = 0")),
              QStringLiteral("3"));
    EXPECT_EQ(local(QStringLiteral("SELECT count(*) FROM tPartsFoto WHERE coalesce(fwID, '') <> ''")), QStringLiteral("1"));
    // Four photos: three vehicle photos and one part photo.
    EXPECT_EQ(portalValue(QStringLiteral("SELECT count(*) FROM photo WHERE dealer_uid = ?"), {uid}), QStringLiteral("4"));
    const QString mainC1 = local(QStringLiteral("SELECT fwID FROM tFoto WHERE fFoto = 'c1b'"));
    // The local main photo c1b must be the portal photo marked is_main.
    EXPECT_EQ(portalValue(QStringLiteral("SELECT is_main FROM photo WHERE access_key = ?"), {mainC1}), QStringLiteral("1"));

    // Changed, withdrawn, deleted; one photo deleted locally.
    app().td->exec(QStringLiteral("UPDATE tCars SET cPrice = 240000, wStateCar = 2 WHERE cID = 'c1'"));
    // State 99 deletes the photo. The next run removes it from the portal and from tFoto, so c1a
    // is absent from the listing below.
    app().td->exec(QStringLiteral("UPDATE tFoto SET fwStateImg = 99 WHERE fFoto = 'c1a'"));
    // Clearing every flag withdraws c2. Its advert and photo leave the portal, its wID empties and
    // wStateCar becomes 0.
    app().td->exec(QStringLiteral("UPDATE tCars SET cMagazine = '000000000000000' WHERE cID = 'c2'"));
    // State 99 deletes the part. Its advert goes, and the local row is removed too, so tParts
    // counts 0.
    app().td->exec(QStringLiteral("UPDATE tParts SET wStatePart = 99 WHERE pID = 'p1'"));
    run();
    EXPECT_EQ(advertField(c1, QStringLiteral("price")), QStringLiteral("240000"));
    // Only c1's advert remains, so group_concat yields exactly its id.
    EXPECT_EQ(portalValue(QStringLiteral("SELECT group_concat(id) FROM advert WHERE dealer_uid = ?"), {uid}), c1);
    EXPECT_EQ(portalValue(QStringLiteral("SELECT group_concat(access_key) FROM photo WHERE dealer_uid = ?"), {uid}),
              mainC1);
    // c2a keeps no fwID, because c2's withdrawal also took its photo off the portal.
    EXPECT_EQ(local(QStringLiteral("SELECT group_concat(fFoto || ':' || coalesce(fwID, ''), ' ') FROM "
                                   "(SELECT * FROM tFoto ORDER BY fFoto)")),
              QStringLiteral("c1b:") + mainC1 + QStringLiteral(" c2a:"));
    EXPECT_EQ(local(QStringLiteral("SELECT coalesce(wID, '') || '/' || wStateCar FROM tCars WHERE cID = 'c2'")), QStringLiteral("/0"));
    EXPECT_EQ(local(QStringLiteral("SELECT count(*) FROM tParts")), QStringLiteral("0"));

    // The answer to c1's add was lost: the next run adds it again and the portal
    // answers the advert it already has.
    app().td->exec(QStringLiteral("UPDATE tCars SET wID = NULL, wStateCar = 1 WHERE cID = 'c1'"));
    // With wID cleared and state 1, the upload adds c1 again. The portal answers with the advert
    // it already has, so wID comes back unchanged and the count stays 1.
    run();
    EXPECT_EQ(local(QStringLiteral("SELECT wID FROM tCars WHERE cID = 'c1'")), c1);
    EXPECT_EQ(portalValue(QStringLiteral("SELECT count(*) FROM advert WHERE dealer_uid = ?"), {uid}), QStringLiteral("1"));
}

TEST_F(UploadEndToEnd, ARunCutByTheServerStoppingSendsTheRestOnceItIsBack)
{
    // Three vehicles with two photos each, six photo uploads in all; photo a is the main one.
    const QStringList ids{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")};
    for (const QString &cID : ids) {
        insertRow("tCars", {{"cID", cID}, {"cSign", QStringLiteral("SK")}, {"cMagazine", QStringLiteral("100000000000000")},
                            {"wStateCar", 1}, {"cFoto", 2}});
        for (const char *suffix : {"a", "b"}) {
            const QString stem = cID + QLatin1String(suffix);
            insertRow("tFoto", {{"fCar", cID}, {"fFoto", stem}, {"fMain", suffix[0] == 'a' ? 1 : 0}, {"fwStateImg", 1}});
            photo(fotoDir, stem, suffix[0] == 'a' ? Qt::red : Qt::blue);
        }
    }
    // The server goes away (killed, no goodbye) just before the third photo leaves.
    int photosPosted = 0;
    // The && puts the prefix test first, so only img_upload bodies are counted. The third one
    // kills the portal.
    client->bodyPosted = [&](const QByteArray &body, const QByteArray &) {
        if (body.startsWith("command=img_upload") && ++photosPosted == 3)
            portal.kill();
    };
    ASSERT_EQ(client->login(), 1);
    ASSERT_EQ(client->openTransaction(), 1);
    client->uploadRun();
    // Cleared so the next run is not cut again on its third photo, because the lambda still holds
    // photosPosted.
    client->bodyPosted = nullptr;
    // All three adverts were created before the kill, but only two of the three photo posts went
    // through.
    EXPECT_EQ(local(QStringLiteral("SELECT count(*) FROM tCars WHERE coalesce(wID, '') <> '' AND wStateCar = 0")),
              QStringLiteral("3"));
    EXPECT_EQ(local(QStringLiteral("SELECT count(*) FROM tFoto WHERE coalesce(fwID, '') <> '' AND fwStateImg = 0")),
              QStringLiteral("2"));

    // Back on another port, with the same database: the next session sends the
    // four photos still waiting and nothing twice.
    ASSERT_TRUE(portal.start());
    // The restarted portal has a new port. comLogin and comTransac go back to "0" as for a fresh
    // session.
    ts->setSpec(QStringLiteral("comServer"), portal.baseUrl());
    ts->setSpec(QStringLiteral("comLogin"), QStringLiteral("0"));
    ts->setSpec(QStringLiteral("comTransac"), QStringLiteral("0"));
    run();
    EXPECT_EQ(portalValue(QStringLiteral("SELECT count(*) FROM advert WHERE dealer_uid = ?"), {uid}), QStringLiteral("3"));
    // Six photos: the two sent before the kill plus the four still waiting, with none sent twice.
    EXPECT_EQ(portalValue(QStringLiteral("SELECT count(*) FROM photo WHERE dealer_uid = ?"), {uid}), QStringLiteral("6"));
    EXPECT_EQ(local(QStringLiteral("SELECT count(DISTINCT fwID) FROM tFoto WHERE coalesce(fwID, '') <> '' AND fwStateImg = 0")),
              QStringLiteral("6"));
    // Each advert holds exactly two photos, so the photos sent late were attached to the right
    // vehicles.
    for (const QString &cID : ids) {
        const QString wID = local(QStringLiteral("SELECT wID FROM tCars WHERE cID = '%1'").arg(cID));
        EXPECT_EQ(portalValue(QStringLiteral("SELECT count(*) FROM photo WHERE advert_id = ?"), {wID}), QStringLiteral("2"))
            << cID.toStdString();
    }
}

} // namespace
