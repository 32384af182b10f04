// The dealer's vehicles, parts and photos on the portal: sent inside a
// transaction, kept field for field, handed back by the download commands,
// edited on the portal and acknowledged, kept apart between dealers, and
// fetched by a magazine's editorial office only.
#include "advertsfixture.h"

#include <QSqlError>

namespace portaltest {
namespace {

// Every field comes back as sent, in a vehicle's and a part's life on the portal.
TEST_F(Adverts, RecordsAreKeptFieldForFieldThroughAddEditAndDelete)
{
    // The description mixes ";", "&", "|", a CR LF line break and Czech letters, the accessory
    // text is 200 characters, and hidden_note is empty. These are the values the form encoding and
    // the stored fields have to keep unchanged.
    const QList<QPair<QString, QString>> car = {
        {"type", "O"}, {"sign", "SKODA"}, {"sign_type", "Octavia Combi"}, {"signid", "1234"},
        {"activate", "05.2019"}, {"km", "85000"}, {"price", "259900"}, {"currency", "CZK"},
        {"desc", "Servisní knížka; 1. majitel & garáž | 100% stav\r\nDruhý řádek"}, {"magazine", "100000000000000"},
        {"accessorie", QString(200, QLatin1Char('0'))}, {"hidden_note", ""}, {"vin", "TMBJJ7NE8K0123456"},
        {"isImp", "0"}};
    const QList<QPair<QString, QString>> part = {
        {"katID", "77"}, {"sign", "SKODA"}, {"price", "1500"}, {"desc", "Alternátor, 90 A"},
        {"magazine", "100000000000000"}, {"index_num", "ALT-90"}};
    // The command names, the server's id field (cid or pid), the program's local id, the fields to
    // send, and an extra tail that is appended already encoded.
    struct Kind {
        const char *name, *add, *edit, *del, *list, *idName, *localId;
        QList<QPair<QString, QString>> fields;
        std::string extra;
    };
    const Kind kinds[] = {
        {"vehicle", "rec_add", "rec_edit", "rec_delete", "getcars", "cid", "c000000000000017", car, ""},
        // part_params comes back whole, its "|" and ";" and the value texts as they were.
        {"part", "part_add", "part_edit", "part_delete", "getparts", "pid", "p000000000000004", part,
         "&part_params=" + enc("12|34|Diesel;13|0|Bosch GmbH & Co;")},
    };
    Client cl = alpha();
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        // The common part ends with the id field left empty, so an add sends "cid=" with no value
        // and the server assigns the id. An edit or a second add appends that id. For the vehicle
        // the text is "&inserted=261216200000000&loc_ID=INST-1&id=c000000000000017&cid=".
        const std::string common = "&inserted=261216200000000&loc_ID=INST-1&id=" + std::string(k.localId) + "&" +
                                   k.idName + "=";
        const Reply added = cl.post(head(k.add, alphaUid) + common + form(k.fields) + k.extra);
        ASSERT_EQ(s(added.result()), "0") << added.body;
        // The add's answer carries the id the server assigned under the kind's id field. A value
        // above zero is the only sign of success this test accepts.
        const QString id = added.values().value(QString::fromLatin1(k.idName));
        ASSERT_GT(id.toInt(), 0) << added.body;

        // There is exactly one record for the dealer, so the listing must hold just the one that
        // was added.
        QList<QMap<QString, QString>> got = records(cl.post(head(k.list, alphaUid)));
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(got[0].value(QString::fromLatin1(k.idName)), id);
        EXPECT_EQ(got[0].value("uid").toInt(), alphaUid);
        // The program's local id and the installation come back under "id" and "loc_ID", next to
        // the server's id. No photo has been sent, so "images" is empty.
        EXPECT_EQ(s(got[0].value("id")), k.localId);
        EXPECT_EQ(s(got[0].value("loc_ID")), "INST-1");
        EXPECT_EQ(s(got[0].value("images")), "");
        // This loop compares every sent field. The empty hidden_note passes whether it comes back
        // empty or not at all.
        for (const auto &f : k.fields)
            EXPECT_EQ(got[0].value(f.first), f.second) << s(f.first);
        if (!k.extra.empty()) {
            EXPECT_EQ(s(got[0].value("part_params")), "12|34|Diesel;13|0|Bosch GmbH & Co;");
        }

        // An edit replaces the fields; the identifier stays.
        const Reply edited = cl.post(head(k.edit, alphaUid) + common + id.toStdString() +
                                     form({{"price", "199000"}, {"desc", "Sleva"}}));
        EXPECT_EQ(s(edited.result()), "0") << edited.body;
        EXPECT_EQ(edited.values().value(QString::fromLatin1(k.idName)), id);
        got = records(cl.post(head(k.list, alphaUid)));
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(s(got[0].value("price")), "199000");
        EXPECT_EQ(s(got[0].value("desc")), "Sleva");
        // If the other fields had been merged instead of replaced, "sign" would still be there.
        EXPECT_FALSE(got[0].contains("sign")) << "a field the edit did not send is gone";

        const std::string del = head(k.del, alphaUid) + "&" + k.idName + "=" + id.toStdString();
        EXPECT_EQ(s(cl.post(del).result()), "0");
        // With the dealer's only record gone, the list command answers the bare word "nodata"
        // rather than an empty record list.
        EXPECT_EQ(cl.post(head(k.list, alphaUid)).body, "nodata");
        EXPECT_EQ(s(cl.post(del).result()), "0") << "a repeated delete whose answer was lost";
        // An edit of the deleted id gets 107, the same answer that unknown and foreign ids get in
        // the other tests.
        EXPECT_EQ(s(cl.post(head(k.edit, alphaUid) + common + id.toStdString()).result()), "107");
    }
    // Both kinds live in the one advert table, so after both loops it is empty.
    EXPECT_EQ(count("SELECT COUNT(*) FROM advert"), 0);
}

// A rec_add whose answer was lost is sent again: the same record answers.
TEST_F(Adverts, ARepeatedAddOfTheSameInstallationAndLocalIdIsTheSameRecord)
{
    Client cl = alpha();
    // addCar sends installation INST-1 unless a fifth argument names another one. The record is
    // identified by its installation and local id together.
    const QString first = addCar(cl, alphaUid, "c1", {{"price", "100"}}).values().value("cid");
    ASSERT_GT(first.toInt(), 0);
    const Reply again = addCar(cl, alphaUid, "c1", {{"price", "120"}});
    EXPECT_EQ(s(again.result()), "0");
    EXPECT_EQ(again.values().value("cid"), first);
    EXPECT_EQ(count("SELECT COUNT(*) FROM advert"), 1);
    // The repeated add returns the first cid and also replaces the fields, so the price reads 120,
    // not 100.
    EXPECT_EQ(s(records(cl.post(head("getcars", alphaUid)))[0].value("price")), "120") << "the latest fields";

    const QString other = addCar(cl, alphaUid, "c1", {}, "INST-2").values().value("cid");
    EXPECT_NE(other, first) << "another installation's c1 is another vehicle";
    // This part reuses the installation and local id "c1" of the vehicle but gets its own pid.
    // Vehicles and parts are matched separately.
    const QString part = cl.post(head("part_add", alphaUid) + "&loc_ID=INST-1&id=c1&pid=").values().value("pid");
    EXPECT_NE(part, first) << "parts and vehicles are apart";

    // A withdrawn vehicle sent again is a new advertisement; its old id is never given out again.
    ASSERT_EQ(s(cl.post(head("rec_delete", alphaUid) + "&cid=" + first.toStdString()).result()), "0");
    const QString renewed = addCar(cl, alphaUid, "c1").values().value("cid");
    // The ids handed out so far are first, other and part, in that order. The vehicle added again
    // after its deletion gets an id larger than the part's, so the deleted first id is not reused.
    EXPECT_GT(renewed.toInt(), part.toInt());

    // The limit counts records, not repeats.
    store->begin();
    // The limit of 2 vehicles set here is already reached by other (INST-2) and renewed (INST-1);
    // the deleted first no longer counts.
    store->setDealerLimits(alphaUid, 2, 1, 12, 2000, false);
    store->commit();
    // Sending c1 again does not add a record, so it passes under the limit and answers renewed.
    // The new c9 would be a third vehicle and is refused with 108.
    EXPECT_EQ(addCar(cl, alphaUid, "c1").values().value("cid"), renewed);
    const auto refused = addCar(cl, alphaUid, "c9");
    EXPECT_EQ(s(refused.result()), "108");
    EXPECT_EQ(s(refused.values().value("limit")), "2") << "the refusal names the limit";
    EXPECT_EQ(count("SELECT COUNT(*) FROM advert WHERE kind = 'C'"), 2);
}

// Uploads are refused in this order of checks: no login gives 103; a login without an open
// transaction gives 104, with or without a tid in the body; an empty local id inside the
// transaction gives 102; after the transaction is closed, 104 again.
TEST_F(Adverts, UploadCommandsNeedTheSessionsOpenTransaction)
{
    Client cl = client();
    EXPECT_EQ(s(addCar(cl, alphaUid, "c1").result()), "103") << "no session";
    ASSERT_EQ(s(cl.login("alpha", kAlphaPassword).result()), "0");
    EXPECT_EQ(s(addCar(cl, alphaUid, "c1").result()), "104") << "no transaction";
    EXPECT_EQ(s(cl.post("command=rec_add&uid=1&loc_ID=I&id=c1").result()), "104") << "no tid";
    // The transaction is opened and later closed with the same kTid that the other requests name.
    EXPECT_EQ(s(cl.post(std::string("command=open_transaction&uid=0&mode=ice&tid=") + kTid).result()), "0");
    EXPECT_EQ(s(addCar(cl, alphaUid, "").result()), "102") << "no local id";
    EXPECT_EQ(s(cl.post(std::string("command=close_transaction&uid=0&mode=ice&updateCars=1&updateParts=0&tid=") + kTid)
                    .result()),
              "0");
    EXPECT_EQ(s(addCar(cl, alphaUid, "c1").result()), "104") << "closed";
    // The only add made inside the transaction had no local id, so nothing was stored at all.
    EXPECT_EQ(count("SELECT COUNT(*) FROM advert"), 0);
}

TEST_F(Adverts, PhotosAreStoredOnceUnderTheServersNameWithASmallVersion)
{
    Client cl = alpha();
    const std::string cid = addCar(cl, alphaUid, "c1").values().value("cid").toStdString();
    const QByteArray red = jpegOf(1024, 768, qRgb(200, 20, 20));
    const QByteArray blue = jpegOf(640, 480, qRgb(20, 20, 200));
    ASSERT_FALSE(red.isEmpty());

    // The client's name means nothing to the server.
    const Reply first = upload(cl, alphaUid, std::stoi(cid), red, "", "00", "..%2f..%2fevilB.jpg");
    ASSERT_EQ(s(first.result()), "0") << first.body;
    const std::string iid1 = first.values().value("iid").toStdString();
    const QStringList files = photoFiles(alphaUid);
    // One upload leaves two files in the dealer's photo folder: the server's small version and the
    // "B" file with the bytes as received.
    ASSERT_EQ(files.size(), 2) << s(files.join(' '));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("evilB.jpg"))));
    const QString stem = files[0].chopped(4); // "<stem>.jpg" sorts before "<stem>B.jpg"
    EXPECT_EQ(files[1], stem + "B.jpg");
    QImage small(QDir(dir.filePath(QStringLiteral("files/photos/%1").arg(alphaUid))).filePath(files[0]));
    // A 1024 x 768 photo is scaled to 280 x 210, which keeps the 4:3 ratio.
    EXPECT_EQ(small.size(), QSize(280, 210));

    // The big-photo script answers the bytes as received; the small one the server's version.
    Reply got = cl.get("/xchanger/image.php?uid=" + std::to_string(alphaUid) + "&iid=" + iid1 + "&tid=" + kTid);
    EXPECT_EQ(got.status, 200);
    // The large photo must match byte for byte, so the server may not re-encode it.
    EXPECT_TRUE(got.body == red.toStdString());
    got = cl.get("/xchanger/image_sm.php?uid=" + std::to_string(alphaUid) + "&iid=" + iid1);
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(got.body)).size(), QSize(280, 210));

    // The same bytes again (the answer was lost): the same photo.
    EXPECT_EQ(upload(cl, alphaUid, std::stoi(cid), red).values().value("iid").toStdString(), iid1);
    // A second photo sent as the main one goes first in the list.
    const std::string iid2 = upload(cl, alphaUid, std::stoi(cid), blue, "", "01").values().value("iid").toStdString();
    ASSERT_NE(iid2, iid1);
    // The vehicle's "images" field lists its photos separated by "|". Each entry is "iid*small
    // file*big file", and the main photo comes first.
    auto images = [&] { return records(cl.post(head("getcars", alphaUid)))[0].value("images").split('|'); };
    QStringList list = images();
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list[0].startsWith(QString::fromStdString(iid2 + "*"))) << s(list[0]);
    // iid1 moved to second place when iid2 was sent as the main photo, and its entry names the two
    // files found on disk.
    EXPECT_EQ(list[1], QString::fromStdString(iid1 + "*") + stem + ".jpg*" + stem + "B.jpg");
    // The dealer's photo limit counts photos, not repeats; a refused photo leaves no file.
    store->begin();
    // The third value here is the photo limit, 2. The vehicle already has two photos.
    store->setDealerLimits(alphaUid, 105, 50, 2, 2000, false);
    store->commit();
    // A photo with new bytes would be a third photo, so it is refused with 108 and the limit is
    // named. The following re-send of red still answers iid1, because a repeat adds no photo.
    const auto overPhotos = upload(cl, alphaUid, std::stoi(cid), jpegOf(64, 48, qRgb(0, 250, 0)));
    EXPECT_EQ(s(overPhotos.result()), "108");
    EXPECT_EQ(s(overPhotos.values().value("limit")), "2");
    EXPECT_EQ(upload(cl, alphaUid, std::stoi(cid), red).values().value("iid").toStdString(), iid1);
    // Two photos make four files. This shows that the refused green photo left no file behind.
    EXPECT_EQ(photoFiles(alphaUid).size(), 4);
    // rec_edit names the main photo by main_iid.
    EXPECT_EQ(s(cl.post(head("rec_edit", alphaUid) + "&loc_ID=INST-1&id=c1&cid=" + cid + "&main_iid=" + iid1).result()),
              "0");
    EXPECT_TRUE(images()[0].startsWith(QString::fromStdString(iid1 + "*")));

    // A changed photo keeps its iid under a new file name; the old files go.
    const Reply changed = upload(cl, alphaUid, std::stoi(cid), blue, iid1);
    EXPECT_EQ(changed.values().value("iid").toStdString(), iid1) << changed.body;
    EXPECT_FALSE(photoFiles(alphaUid).contains(stem + "B.jpg"));
    EXPECT_EQ(photoFiles(alphaUid).size(), 4);

    // Deleting: the row and files go; again, or with an empty iid, is done already.
    const std::string del = std::string("command=img_delete&tid=") + kTid + "&uid=" + std::to_string(alphaUid) +
                            "&cid=" + cid + "&iid=";
    // A repeated delete and a delete with an empty iid both answer 0, just like the first delete.
    // Only iid1's two files remain.
    EXPECT_EQ(s(cl.post(del + iid2).result()), "0");
    EXPECT_EQ(s(cl.post(del + iid2).result()), "0");
    EXPECT_EQ(s(cl.post(del).result()), "0");
    EXPECT_EQ(photoFiles(alphaUid).size(), 2);
    // A deleted photo is no longer served: the big-photo script answers 404.
    EXPECT_EQ(cl.get("/xchanger/image.php?uid=" + std::to_string(alphaUid) + "&iid=" + iid2 + "&tid=1").status, 404);
    // The vehicle's deletion takes its photos along.
    EXPECT_EQ(s(cl.post(head("rec_delete", alphaUid) + "&cid=" + cid).result()), "0");
    // The vehicle still had iid1. Its deletion removes that photo's row and both of its files.
    EXPECT_TRUE(photoFiles(alphaUid).isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM photo"), 0);

    // A part's photo goes up with the part's pid named cid and is deleted with it named pid.
    const std::string pid =
        cl.post(head("part_add", alphaUid) + "&loc_ID=INST-1&id=p1&pid=").values().value("pid").toStdString();
    // upload takes the part's pid where a vehicle's cid would go. The request sends it under the
    // name cid, as the comment above says.
    const std::string partPhoto = upload(cl, alphaUid, std::stoi(pid), red).values().value("iid").toStdString();
    ASSERT_FALSE(partPhoto.empty());
    EXPECT_TRUE(records(cl.post(head("getparts", alphaUid)))[0].value("images").startsWith(
        QString::fromStdString(partPhoto + "*")));
    EXPECT_EQ(s(cl.post(head("img_delete", alphaUid) + "&pid=" + pid + "&iid=" + partPhoto).result()), "0");
    // Deleting the part's only photo leaves its "images" field empty.
    EXPECT_EQ(s(records(cl.post(head("getparts", alphaUid)))[0].value("images")), "");
}

TEST_F(Adverts, AnythingButASaneJpegIsRefusedAndLeavesNoTrace)
{
    Client cl = alpha();
    const int cid = addCar(cl, alphaUid, "c1").values().value("cid").toInt();
    const QByteArray good = jpegOf(320, 240, qRgb(10, 120, 10));
    // A frame header of 20000 x 20000 pixels in an otherwise plain JPEG start.
    const QByteArray huge = QByteArray::fromHex("ffd8ffc0001108" "4e20" "4e20" "03012200021101031101") + good.mid(2);
    // A valid JPEG followed by 21 MiB of zero bytes. Its start is fine; only its size is wrong.
    QByteArray oversized = good;
    oversized.append(21 * 1024 * 1024, '\0');
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"a PNG", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + good},
        {"text", "<?php echo 1; ?>"},
        {"nothing", ""},
        {"only the start marker", "\xff\xd8\xff"},
        {"absurd pixel size", huge},
        {"the header without its picture", good.left(good.indexOf("\xff\xda") + 20)},
        {"larger than any photo", oversized},
    };
    // Each bad body on its own must get 106. None of them may leave a row or a file, and none may
    // affect the upload that follows.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = upload(cl, alphaUid, cid, c.bytes);
        EXPECT_EQ(s(r.result()), "106") << r.body;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM photo"), 0);
    EXPECT_TRUE(photoFiles(alphaUid).isEmpty());
    // A valid photo sent after all the refusals is accepted, so a refused upload leaves nothing
    // behind that blocks later uploads.
    EXPECT_EQ(s(upload(cl, alphaUid, cid, good).result()), "0") << "the good one after them";
}

// Another dealer's identifiers reach nothing, exactly as unknown ones.
TEST_F(Adverts, ADealerReachesOnlyItsOwnRecordsAndPhotos)
{
    Client a = alpha();
    const std::string cid = addCar(a, alphaUid, "c1", {{"price", "100"}}).values().value("cid").toStdString();
    const std::string pid =
        a.post(head("part_add", alphaUid) + "&loc_ID=INST-1&id=p1&pid=").values().value("pid").toStdString();
    const QByteArray jpeg = jpegOf(320, 240, qRgb(1, 2, 3));
    const std::string iid = upload(a, alphaUid, std::stoi(cid), jpeg).values().value("iid").toStdString();
    ASSERT_FALSE(iid.empty());
    // This is a snapshot of alpha's files, compared after beta's attempts to show they touched
    // nothing.
    const QStringList alphaFiles = photoFiles(alphaUid);

    Client b = beta();
    // Beta's own vehicle has the same installation and local id "c1" as alpha's, so a match on
    // those keys alone would reach alpha's record.
    const std::string own = addCar(b, betaUid, "c1").values().value("cid").toStdString();
    const struct {
        const char *name;
        std::string body;
        bool upload;
    } attempts[] = {
        {"edit", head("rec_edit", betaUid) + "&loc_ID=INST-1&id=c1&cid=" + cid + "&price=1", false},
        {"delete", head("rec_delete", betaUid) + "&cid=" + cid, false},
        {"part edit", head("part_edit", betaUid) + "&loc_ID=INST-1&id=p1&pid=" + pid, false},
        {"part delete", head("part_delete", betaUid) + "&pid=" + pid, false},
        {"photo delete", head("img_delete", betaUid) + "&cid=" + cid + "&iid=" + iid, false},
        {"photo delete under its own vehicle", head("img_delete", betaUid) + "&cid=" + own + "&iid=" + iid, false},
        {"photo to the foreign vehicle", head("img_upload", betaUid) + "&iid=&cid=" + cid + "&status=00\n\n", true},
        {"the session's uid is not the dealer's", head("getcars", alphaUid), false},
        {"edit naming the other dealer", head("rec_edit", alphaUid) + "&loc_ID=INST-1&id=c1&cid=" + cid, false},
    };
    for (const auto &t : attempts) {
        SCOPED_TRACE(t.name);
        // An upload body is a form line, an empty line, then the raw JPEG bytes, sent as
        // application/octet-stream.
        const Reply r = t.upload ? b.post(t.body + jpeg.toStdString(), "application/octet-stream") : b.post(t.body);
        EXPECT_EQ(s(r.result()), "107") << r.body;
    }
    // A foreign iid in an upload to its own vehicle makes a new photo of its own.
    const Reply r = upload(b, betaUid, std::stoi(own), jpeg, iid);
    EXPECT_EQ(s(r.result()), "0");
    EXPECT_NE(r.values().value("iid").toStdString(), iid);

    // A foreign cid given to geteditedcarbyid yields no record, the same as an unknown one.
    EXPECT_EQ(records(b.post(head("geteditedcarbyid", betaUid) + "&cid=" + cid)).size(), 0);
    EXPECT_EQ(records(b.post(head("getcars", betaUid))).size(), 1);
    EXPECT_EQ(b.post(head("getparts", betaUid)).body, "nodata");
    // No body at all: the program would store any text as the photo.
    const Reply missing = b.get("/xchanger/image.php?uid=" + std::to_string(betaUid) + "&iid=" + iid + "&tid=1");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "");
    // A uid that is not a number, or an iid containing a path, gets 404 like any unknown photo.
    EXPECT_EQ(b.get("/xchanger/image.php?uid=x&iid=..%2f1&tid=1").status, 404);

    const auto mine = records(a.post(head("getcars", alphaUid)));
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(s(mine[0].value("price")), "100");
    EXPECT_EQ(records(a.post(head("getparts", alphaUid))).size(), 1);
    // Alpha's price, part and photo files are exactly as they were before beta's attempts.
    EXPECT_EQ(photoFiles(alphaUid), alphaFiles);
}

// An edit on the portal waits until the program acknowledges the vehicle it
// wrote last; what it did not fetch, or what changed again, stays waiting.
TEST_F(Adverts, VehiclesEditedOnThePortalAreDeliveredUntilAcknowledged)
{
    Client cl = alpha();
    const QString c1 = addCar(cl, alphaUid, "c1", {{"price", "100"}, {"desc", "a"}}).values().value("cid");
    const QString c2 = addCar(cl, alphaUid, "c2", {{"price", "200"}}).values().value("cid");
    const QString c3 = addCar(cl, alphaUid, "c3", {{"price", "300"}}).values().value("cid");
    // Cars sent by the program itself are not reported as edited.
    EXPECT_EQ(cl.post(head("geteditedcars", alphaUid)).body, "nodata");

    QString out;
    // admin runs the portal's command line and returns its exit code. The text it prints goes to
    // the QString passed in, when one is given.
    ASSERT_EQ(admin({"vehicle", "edit", c2, "price=250", "desc=Upraveno na portálu", "metal=1"}), 0);
    ASSERT_EQ(admin({"vehicle", "edit", c1, "price=150"}), 0);
    ASSERT_EQ(admin({"vehicle", "list", "alpha"}, &out), 0);
    // The list line for c2 shows its cid, four empty columns, the edited price 250, its photo
    // count and the mark "edited".
    EXPECT_TRUE(out.contains(c2 + "\t\t\t\t250\t0 photos\tedited\n")) << s(out);
    const struct {
        const char *name;
        QStringList args;
        int exit;
    } refused[] = {
        {"unknown vehicle", {"vehicle", "edit", "999", "price=1"}, 1},
        {"CID not a number", {"vehicle", "edit", "c1", "price=1"}, 2},
        {"no field", {"vehicle", "edit", c1}, 2},
        {"not name=value", {"vehicle", "edit", c1, "price"}, 1},
        {"the program's key", {"vehicle", "edit", c1, "id=c9"}, 1},
        {"the server's value", {"vehicle", "edit", c1, "images=x"}, 1},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(admin(c.args), c.exit);
    }

    // c2 was edited before c1, so the pending list names c2 first, one cid per line.
    EXPECT_EQ(cl.post(head("geteditedcars", alphaUid)).body, s(c2 + "\n" + c1 + "\n")) << "oldest edit first";
    auto fetch = [&](const QString &cid) {
        const auto r = records(cl.post(head("geteditedcarbyid", alphaUid) + "&cid=" + s(cid)));
        return r.isEmpty() ? QMap<QString, QString>() : r[0];
    };
    const auto got = fetch(c2);
    EXPECT_EQ(got.value("cid"), c2);
    EXPECT_EQ(s(got.value("id")), "c2");
    EXPECT_EQ(s(got.value("price")), "250");
    EXPECT_EQ(s(got.value("desc")), "Upraveno na portálu");
    EXPECT_EQ(s(got.value("metal")), "1");
    // Fetching a vehicle alone does not remove it from the pending list. Only a cidack does.
    EXPECT_EQ(cl.post(head("geteditedcars", alphaUid)).body, s(c2 + "\n" + c1 + "\n")) << "not yet acknowledged";

    // Only c2 arrived (the fetch of c1 failed): the program acknowledges c2.
    EXPECT_EQ(s(cl.post(head("geteditedcarbyid", alphaUid) + "&cidack=" + s(c2)).result()), "0");
    // Acknowledging c2 removes only c2, and c1 stays pending.
    EXPECT_EQ(cl.post(head("geteditedcars", alphaUid)).body, s(c1 + "\n"));

    // c1 is fetched, then edited again before the acknowledgement: the new edit waits.
    EXPECT_EQ(s(fetch(c1).value("price")), "150");
    ASSERT_EQ(admin({"vehicle", "edit", c3, "price=350"}), 0);
    ASSERT_EQ(admin({"vehicle", "edit", c1, "price=175"}), 0);
    EXPECT_EQ(s(cl.post(head("geteditedcarbyid", alphaUid) + "&cidack=" + s(c1)).result()), "0");
    // The acknowledgement of c1 came after its second edit to 175, which the program never
    // fetched, so c1 stays pending. It is now listed after c3, because c3 was edited first.
    EXPECT_EQ(cl.post(head("geteditedcars", alphaUid)).body, s(c3 + "\n" + c1 + "\n"));
    // A request with neither cid nor cidack gets nodata instead of an error code.
    EXPECT_EQ(cl.post(head("geteditedcarbyid", alphaUid)).body, "nodata") << "neither cid nor cidack";
}

TEST_F(Adverts, OnlyAMagazinesEditorialOfficeFetchesItsAdvertisers)
{
    Client a = alpha();
    // The magazine value the dealer sends does not set the flag; the admin edit below sets it. c2
    // keeps "100000000000000", which the fetch below does not match.
    const QString inMag = addCar(a, alphaUid, "c1", {{"magazine", "110000000000000"}, {"price", "1"}}).values().value("cid");
    // No magazine is offered yet to take the dealer's flag: the portal's admin sets it.
    ASSERT_EQ(admin({"vehicle", "edit", inMag, "magazine=110000000000000"}), 0);
    addCar(a, alphaUid, "c2", {{"magazine", "100000000000000"}});
    const QByteArray jpeg = jpegOf(320, 240, qRgb(9, 9, 9));
    ASSERT_EQ(s(upload(a, alphaUid, inMag.toInt(), jpeg).result()), "0");

    QString out;
    // The new magazine's id, 1, is printed alone on a line.
    ASSERT_EQ(admin({"magazine", "add", "Autobazar Praha", "--pos", "2"}, &out), 0);
    EXPECT_EQ(s(out), "1\n");
    // A second magazine is refused here with exit 1.
    EXPECT_EQ(admin({"magazine", "add", "Portál", "--pos", "1"}), 1);
    EXPECT_EQ(admin({"magazine", "office", "1", "nobody"}), 1);
    EXPECT_EQ(admin({"magazine", "office", "7", "beta"}), 1);

    const std::string ask = "command=getmagazinecars&uid=" + std::to_string(alphaUid);
    Client b = beta();
    // Beta is not yet the office of any magazine, so it gets 107.
    EXPECT_EQ(s(b.post(ask).result()), "107") << "not yet the office";
    ASSERT_EQ(admin({"magazine", "office", "1", "beta"}), 0);
    ASSERT_EQ(admin({"magazine", "list"}, &out), 0);
    // Besides the office, the list shows the defaults: deadline 1 and layout 4,6,2,2.
    EXPECT_EQ(s(out), "1\tAutobazar Praha\tpos=2\toffice=beta\tdeadline=1\tlayout=4,6,2,2\n");

    const auto got = records(b.post(ask));
    // Of alpha's two vehicles, only c1, whose flag the admin set to "110000000000000", is returned
    // to the office of the magazine at position 2.
    ASSERT_EQ(got.size(), 1) << "only the vehicle flagged for the magazine";
    EXPECT_EQ(got[0].value("cid"), inMag);
    EXPECT_EQ(got[0].value("uid").toInt(), alphaUid);
    EXPECT_EQ(s(got[0].value("isads")), "1");
    EXPECT_EQ(s(got[0].value("price")), "1");
    // For the magazine, "images" holds just the big file's name, with none of the "*" separated
    // entries that the dealer's own listing uses.
    EXPECT_TRUE(got[0].value("images").endsWith("B.jpg")) << s(got[0].value("images"));
    EXPECT_FALSE(got[0].value("images").contains('*'));
    // The photo at the magazine address the program builds from the repository and the name.
    const std::string base = "/repository/magazine/1/2612/user/" + std::to_string(alphaUid) + "/images/";
    // The photo is served under the advertiser's own uid folder, byte for byte as uploaded. The
    // same name under beta's folder answers 404.
    EXPECT_TRUE(b.get(base + s(got[0].value("images"))).body == jpeg.toStdString());
    EXPECT_EQ(b.get("/repository/magazine/1/2612/user/" + std::to_string(betaUid) + "/images/" +
                    s(got[0].value("images")))
                  .status,
              404)
        << "another dealer's folder";
    // A uid with no dealer gets 107, and so does alpha, an advertiser asking under beta's uid.
    EXPECT_EQ(s(b.post("command=getmagazinecars&uid=99").result()), "107");
    EXPECT_EQ(s(a.post("command=getmagazinecars&uid=" + std::to_string(betaUid)).result()), "107")
        << "an advertiser is no office";
}

// The office's settings, advertisers and modules: only for the session's own
// dealer while it is a magazine's editorial office. Advertisers are the other
// active dealers with a vehicle flagged for the office's magazine; no login
// or password ever leaves the portal.
TEST_F(Adverts, TheEditorialOfficeFetchesItsMagazineAndAdvertisersOthersAreRefused)
{
    Client a = alpha();
    const QString c1 = addCar(a, alphaUid, "c1", {{"magazine", "100000000000000"}}).values().value("cid");
    // No magazine is offered yet to take the dealer's flag: the portal's admin sets it.
    ASSERT_EQ(admin({"vehicle", "edit", c1, "magazine=110000000000000"}), 0);
    addCar(a, alphaUid, "c2", {{"magazine", "100000000000000"}});
    // Flagged for the magazine too, but inactive; and an active dealer flagged for another position.
    const int deltaUid = addDealer(QStringLiteral("delta"), QStringLiteral("Delta"), hashOf(kBetaPassword), true);
    // gammaUid's advert carries the same kind of flag as c1 at position 2, but that dealer is
    // inactive, as the comment above says. Delta is active, but "001000000000000" matches only the
    // position-3 magazine, Motor Revue, whose office is not set.
    for (const auto &[uid, flags] : {std::pair{gammaUid, "010000000000000"}, std::pair{deltaUid, "001000000000000"}}) {
        portal::Advert ad;
        ad.dealerUid = uid;
        ad.locId = QStringLiteral("X");
        ad.localId = QStringLiteral("c9");
        ad.fields = {{QStringLiteral("magazine"), QString::fromLatin1(flags)}};
        // The advert is written directly through the store, inside its own begin and commit,
        // without a client session.
        ASSERT_TRUE(store->begin());
        ASSERT_GT(store->addAdvert(ad, clock), 0);
        ASSERT_TRUE(store->commit());
    }
    ASSERT_EQ(admin({"magazine", "add", "Autobazar Praha", "--pos", "2"}), 0);
    ASSERT_EQ(admin({"magazine", "add", "Motor Revue", "--pos", "3"}), 0);

    const char *const commands[] = {"getmagazineadmin", "getprofileAll", "getmagazinemodules"};
    Client b = beta();
    // Before any office is set, both dealers get 107 for every command, and a client without a
    // session gets 103.
    for (const char *c : commands) {
        EXPECT_EQ(s(b.post(std::string("command=") + c).result()), "107") << c << ": not yet the office";
        EXPECT_EQ(s(a.post(std::string("command=") + c).result()), "107") << c << ": an advertiser is no office";
        EXPECT_EQ(s(client().post(std::string("command=") + c).result()), "103") << c << ": no session";
    }
    ASSERT_EQ(admin({"magazine", "office", "1", "beta"}), 0);
    // Even once beta is the office, naming alpha's uid in the request is refused, so these
    // commands serve only the session's own dealer.
    for (const char *c : commands)
        EXPECT_EQ(s(b.post(std::string("command=") + c + "&uid=" + std::to_string(alphaUid)).result()), "107")
            << c << ": another dealer named as uid";

    // The defaults, then what the admin set.
    auto frame = b.post("command=getmagazineadmin").values();
    EXPECT_EQ(s(frame.value("result")), "0");
    // The defaults are deadline ("did") 1, ad width 4, ad height 6, spacings 2 and 2, and an empty
    // template, the same values "magazine list" printed.
    EXPECT_EQ(s(frame.value("did") + "/" + frame.value("adsw") + "/" + frame.value("adsh") + "/" +
                frame.value("celspver") + "/" + frame.value("celsphor") + "/" + frame.value("cdrtemplate")),
              "1/4/6/2/2/");
    ASSERT_EQ(admin({"magazine", "deadline", "1", "2612"}), 0);
    // Only the width, the horizontal spacing and the template are set here. The height and
    // vertical spacing keep their defaults, 6 and 2, as the expected line shows.
    ASSERT_EQ(admin({"magazine", "layout", "1", "--adsw", "5", "--celsphor", "3", "--template", "tmpl A.cdr"}), 0);
    // A deadline containing "../" is refused. So are an unknown magazine, a negative size, and a
    // layout command with no option at all, the last with exit code 2.
    EXPECT_EQ(admin({"magazine", "deadline", "1", "../x"}), 1) << "a deadline names a folder: a plain word only";
    EXPECT_EQ(admin({"magazine", "deadline", "7", "2612"}), 1);
    EXPECT_EQ(admin({"magazine", "layout", "1", "--adsw", "-1"}), 1);
    EXPECT_EQ(admin({"magazine", "layout", "7", "--adsw", "1"}), 1);
    EXPECT_EQ(admin({"magazine", "layout", "1"}), 2);
    frame = b.post("command=getmagazineadmin").values();
    EXPECT_EQ(s(frame.value("mid") + "/" + frame.value("did") + "/" + frame.value("adsw") + "/" + frame.value("adsh") +
                "/" + frame.value("celspver") + "/" + frame.value("celsphor") + "/" + frame.value("cdrtemplate")),
              "1/2612/5/6/2/3/tmpl A.cdr");

    const Reply profiles = b.post("command=getprofileAll");
    const auto lines = records(profiles);
    // The only advertiser is alpha. Beta is the office itself, gamma is inactive and delta is
    // flagged for another magazine.
    ASSERT_EQ(lines.size(), 1) << profiles.body;
    EXPECT_EQ(lines[0].value("uid").toInt(), alphaUid);
    EXPECT_EQ(s(lines[0].value("name")), "Auto Novák & syn");
    EXPECT_FALSE(lines[0].contains("login") || lines[0].contains("password") || lines[0].contains("passwordnew"))
        << profiles.body;
    // This checks the whole answer text, not just the parsed fields, for the login "alpha".
    EXPECT_EQ(profiles.body.find("alpha"), std::string::npos) << "the login never leaves the portal";

    EXPECT_EQ(b.post("command=getmagazinemodules").body, "nodata") << "the portal keeps no module layouts";
}

// A body cut short by a dropped connection stores nothing, not even files.
TEST_F(Adverts, InterruptedBodiesChangeNothing)
{
    Client cl = alpha();
    const int cid = addCar(cl, alphaUid, "c1").values().value("cid").toInt();
    const QByteArray jpeg = jpegOf(640, 480, qRgb(5, 5, 5));
    // The add would create c2, and the photo would be a new photo of c1, so any stored trace of
    // either would show up in the counts below.
    const std::string add = head("rec_add", alphaUid) + "&loc_ID=INST-1&id=c2&cid=&price=5";
    const std::string photo = head("img_upload", alphaUid) + "&iid=&cid=" + std::to_string(cid) + "&status=01\n\n" +
                              jpeg.toStdString();
    const struct {
        const char *type;
        std::string body;
    } cuts[] = {{"application/x-www-form-urlencoded", add}, {"application/octet-stream", photo}};
    // The declared Content-Length is 10 bytes more than the body, and 3 bytes of the body are
    // dropped, so the server is left 13 bytes short when the connection closes.
    for (const auto &c : cuts)
        sendAndWaitForClose(server->port(), std::string("POST /xchanger/command.php HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                                         "Content-Type: " + c.type + "\r\nCookie: " + cl.cookie() +
                                         "\r\nContent-Length: " + std::to_string(c.body.size() + 10) + "\r\n\r\n" +
                                         c.body.substr(0, c.body.size() - 3));
    // Only c1, added before the cut requests, is in the table.
    EXPECT_EQ(count("SELECT COUNT(*) FROM advert"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM photo"), 0);
    EXPECT_TRUE(photoFiles(alphaUid).isEmpty());
}

// Writes made to fail inside the database: the records, the photos and their files stay as they were.
TEST_F(Adverts, AFailingWriteLeavesRecordsPhotosAndFilesAsTheyWere)
{
    Client cl = alpha();
    const std::string cid = addCar(cl, alphaUid, "c1", {{"price", "100"}}).values().value("cid").toStdString();
    const QByteArray jpeg = jpegOf(320, 240, qRgb(50, 60, 70));
    const std::string iid = upload(cl, alphaUid, std::stoi(cid), jpeg).values().value("iid").toStdString();
    ASSERT_FALSE(iid.empty());
    const QStringList files = photoFiles(alphaUid);
    const std::string before = cl.post(head("getcars", alphaUid)).body;

    QSqlQuery q(QSqlDatabase::database(QStringLiteral("test-store")));
    // Each trigger aborts its statement in SQLite. The trigger name is built from the words after
    // BEFORE, so "BEFORE INSERT ON photo" becomes fail_INSERT_ON_photo.
    for (const char *trigger : {"BEFORE INSERT ON photo", "BEFORE UPDATE ON photo", "BEFORE INSERT ON photo_deleted",
                                "BEFORE UPDATE ON advert"})
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER fail_%1 %2 BEGIN SELECT RAISE(ABORT, 'injected'); END")
                               .arg(QString::fromLatin1(trigger).section(' ', 1).replace(' ', '_'),
                                    QLatin1String(trigger))))
            << s(q.lastError().text());

    const QByteArray other = jpegOf(320, 240, qRgb(200, 60, 70));
    // All six requests are sent while the array is being built, before the loop starts. The file
    // checks in the loop therefore see the state after every failed write.
    const struct {
        const char *name;
        Reply reply;
    } failed[] = {
        {"a new photo", upload(cl, alphaUid, std::stoi(cid), other)},
        {"a changed photo", upload(cl, alphaUid, std::stoi(cid), other, iid)},
        {"a photo deleted", cl.post(head("img_delete", alphaUid) + "&cid=" + cid + "&iid=" + iid)},
        {"the vehicle deleted with its photo", cl.post(head("rec_delete", alphaUid) + "&cid=" + cid)},
        {"the vehicle edited", cl.post(head("rec_edit", alphaUid) + "&loc_ID=INST-1&id=c1&cid=" + cid + "&price=1")},
        {"the vehicle added again", addCar(cl, alphaUid, "c1", {{"price", "2"}})},
    };
    for (const auto &f : failed) {
        SCOPED_TRACE(f.name);
        // Each failed write answers 105, and the photo folder still holds exactly the files listed
        // before the triggers were created.
        EXPECT_EQ(s(f.reply.result()), "105") << f.reply.body;
        EXPECT_EQ(photoFiles(alphaUid), files);
    }
    // The vehicle listing, its price and its photo entry, is byte for byte what it was before.
    EXPECT_EQ(cl.post(head("getcars", alphaUid)).body, before);
    // The big photo still serves the original bytes, so neither the replacing upload nor the
    // deletion changed the file.
    EXPECT_EQ(cl.get("/xchanger/image.php?uid=" + std::to_string(alphaUid) + "&iid=" + iid + "&tid=1").body,
              jpeg.toStdString());
}

TEST_F(Adverts, SentVehiclesFeedThePricePage)
{
    Client cl = alpha();
    // The SKODA Fabia sent here is the only vehicle on the portal, so it is the one the price page
    // can count.
    addCar(cl, alphaUid, "c1", {{"type", "O"}, {"sign", "SKODA"}, {"sign_type", "Fabia"}, {"activate", "03.2018"},
                                {"price", "189000"}, {"km", "64000"}});
    // The price page takes the form fields make, model, made and price, posted to its own script
    // instead of command.php.
    const Reply page = cl.post("make=SKODA&model=Fabia&made=2019&price=200000", "application/x-www-form-urlencoded",
                               "/xchanger/price.php");
    // The page must report one comparable vehicle and show the model name.
    EXPECT_NE(page.body.find("Srovnatelných vozidel: 1"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("Fabia"), std::string::npos);
}

} // namespace
} // namespace portaltest
