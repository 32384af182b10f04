// The full restore from the portal against the recording server: matching
// the delivered vehicles and parts to the local ones, what is not brought
// back (records and photos deleted here), what loses its portal link, the
// photo files kept or fetched again, the part parameters and category path,
// and the answers that must change nothing.
#include "downloadfixture.h"

#include "core/dictionary.h"
#include "core/tfdownload.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QImage>

namespace {

// Adds readers that flatten local rows into one string, so a whole table's state after a restore
// is compared in a single assertion.
class Restore : public Download
{
protected:
    // vehicles: cID:wID:wStateCar:sSelect:cSign, in the order they were made
    QString carRows() const
    {
        // Ordering by rowid keeps rows in insertion order, so records the restore adds come after
        // the seeded ones. Each NULL column is coalesced to empty, so an unlinked vehicle shows as
        // "c3::0:X:Gone".
        return local(QStringLiteral("SELECT group_concat(r, ' ') FROM (SELECT cID || ':' || COALESCE(wID, '') || ':' || "
                                    "COALESCE(wStateCar, '') || ':' || COALESCE(sSelect, '') || ':' || COALESCE(cSign, '') "
                                    "AS r FROM tCars ORDER BY rowid)"));
    }
    // photo rows of the owner: fFoto:fMain:fwID:fwStateImg, in file name order
    QString photoRows(const char *table, const char *owner, const QString &id) const
    {
        // Ordering by file stem makes the string independent of the order in which the restore
        // writes photo rows, e.g. c1gone, c1portal, c1unsent. NULL link or state columns read as
        // empty, so a photo that lost its portal id shows as "c3a:1::1".
        return local(QStringLiteral("SELECT group_concat(r, ' ') FROM (SELECT fFoto || ':' || COALESCE(fMain, '') || ':' || "
                                    "COALESCE(fwID, '') || ':' || COALESCE(fwStateImg, '') AS r FROM %1 WHERE %2 = '%3' "
                                    "ORDER BY fFoto)")
                         .arg(QLatin1String(table), QLatin1String(owner), id));
    }
    QString carPhotos(const QString &cID) const { return photoRows("tFoto", "fCar", cID); }
    // Reads one column of one part through a bound id. toString turns NULL into an empty string,
    // which lets the parts test concatenate fields, e.g. wID plus sSelect of an unlinked part
    // reads "X".
    QString part(const QString &pID, const char *field) const
    {
        return app().td->scalar(QStringLiteral("SELECT %1 FROM tParts WHERE pID = ?").arg(QLatin1String(field)), {pID}).toString();
    }
};

// Vehicles: a linked one is updated (its photos replaced, the one never sent
// kept, the one deleted here not brought back), one sent from here is found by its own id, one deleted here is not
// brought back, ids are taken only in the program's form and when free, and
// what the portal did not deliver loses its link with its photos.
TEST_F(Restore, VehiclesAreMatchedUpdatedAddedAndTheUndeliveredUnlinked)
{
    // sSelect is always written as NULL, so an "X" in carRows can only come from the restore. The
    // state defaults to 0.
    const auto addCar = [](const char *cID, const char *wID, const char *sign, int state = 0) {
        insertRow("tCars", {{"cID", QLatin1String(cID)}, {"wID", QLatin1String(wID)}, {"cSign", QLatin1String(sign)},
                            {"wStateCar", state}, {"sSelect", QString()}});
    };
    // Linked vehicle that is delivered under the same portal id and updated.
    addCar("c1", "501", "Old");
    // State 99 marks a record deleted here. The portal still delivers it, but it must be skipped
    // and keep its old sign.
    addCar("c2", "502", "Deleted", 99);
    // Linked but never delivered, so it is expected to lose its link: wID cleared, sSelect set to
    // X.
    addCar("c3", "503", "Gone");
    // Sent from here without a portal id yet. It is found by its own id c4 and takes wID 504.
    addCar("c4", "", "Local", 1);
    // Holds id c5 under portal id 777. The portal sends c5 with portal id 505, so the delivered
    // record becomes a new vehicle under a fresh id, and the local c5 is unlinked.
    addCar("c5", "777", "Other");
    const auto foto = [](const char *cID, const char *stem, int main, const QVariant &fwID, int state) {
        insertRow("tFoto", {{"fCar", QLatin1String(cID)}, {"fFoto", QLatin1String(stem)}, {"fMain", main}, {"fwID", fwID},
                            {"fwStateImg", state}});
    };
    // Delivered photos replace the linked ones: c1old (portal id 9) is not delivered and
    // disappears from the rows.
    foto("c1", "c1old", 1, QStringLiteral("9"), 0);
    // Never sent (no portal id, state 1), so it is kept as it is.
    foto("c1", "c1unsent", 0, QVariant(), 1);
    foto("c1", "c1gone", 0, QStringLiteral("42"), 99); // deleted here, the portal not told yet
    foto("c2", "c2a", 1, QStringLiteral("20"), 0);
    foto("c3", "c3a", 1, QStringLiteral("30"), 0);
    foto("c3", "c3b", 0, QStringLiteral("31"), 99);
    // Only ids 41, 61 and 62 have bytes on the server, matching the three fetches counted below.
    photoBytes.insert("41", jpeg(Qt::red));
    photoBytes.insert("61", jpeg(Qt::green));
    photoBytes.insert("62", jpeg(Qt::blue));
    // Each images item is id*x*file, and %7C is the URL-encoded separator. c900 is in the
    // program's form and free, so it is kept; p12 is not, so it gets a generated id. c900AB.jpg
    // differs from c900aB.jpg only in case.
    answer("cid=501;id=c1;sign=Skoda;images=41*x*c1portalB.jpg%7C42*x*c1goneB.jpg\n"
           "cid=502;id=c2;sign=Back;images=20*x*c2aB.jpg\n"
           "cid=504;id=c4;sign=Linked\n"
           "cid=505;id=c5;sign=Clash\n"
           "cid=506;id=c900;sign=New;images=61*x*c900aB.jpg%7C62*x*c900bB.JPG%7C63*x*c900AB.jpg\n"
           "cid=507;id=p12;sign=Odd\n");

    // false is the rewrite flag: existing big photo files are not fetched again.
    const PortalDownload::RestoreResult r = down->downloadAllCars(false);
    EXPECT_TRUE(r.answered);
    // Counts traced from the seeds: updated c1 and c4; inserted 505, 506 and 507; skipped c2
    // (deleted here); unlinked c3 and c5; photos c1portal, c900a and c900b.
    EXPECT_EQ(r.delivered, 6);
    EXPECT_EQ(r.updated, 2) << log().toStdString();
    EXPECT_EQ(r.inserted, 3);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(r.unlinked, 2);
    EXPECT_EQ(r.photos, 3);
    EXPECT_EQ(lastBody(), "command=getcars&uid=47+11%26x");

    // Generated ids are unknown in advance, so only their form is checked, and that the two new
    // vehicles got different ones.
    const QString c505 = local(QStringLiteral("SELECT cID FROM tCars WHERE wID = '505'"));
    const QString c507 = local(QStringLiteral("SELECT cID FROM tCars WHERE wID = '507'"));
    EXPECT_TRUE(PortalDownload::isOwnCarId(c505)) << c505.toStdString();
    EXPECT_TRUE(PortalDownload::isOwnCarId(c507)) << c507.toStdString();
    EXPECT_NE(c505, c507);
    EXPECT_EQ(carRows(), QStringLiteral("c1:501:0::Skoda c2:502:99::Deleted c3::0:X:Gone c4:504:0::Linked "
                                        "c5::0:X:Other ") +
                             c505 + QStringLiteral(":505:0::Clash c900:506:0::New ") + c507 + QStringLiteral(":507:0::Odd"));

    // c1gone keeps portal id 42 and state 99 although photo 42 was delivered, because it is
    // deleted here and not brought back. c1portal takes fMain 1.
    EXPECT_EQ(carPhotos(QStringLiteral("c1")), QStringLiteral("c1gone:0:42:99 c1portal:1:41:0 c1unsent:0::1"));
    // cFoto counts 2 of the three rows, leaving out the one in state 99; the delivered photo
    // becomes the main one.
    EXPECT_EQ(car(QStringLiteral("c1"), "cFoto") + car(QStringLiteral("c1"), "cFotoMain"), QStringLiteral("2c1portal"));
    EXPECT_EQ(carPhotos(QStringLiteral("c2")), QStringLiteral("c2a:1:20:0"));
    // Undelivered c3 keeps its photo rows, but each loses its portal id. The linked one moves to
    // state 1, while the deleted one stays 99.
    EXPECT_EQ(carPhotos(QStringLiteral("c3")), QStringLiteral("c3a:1::1 c3b:0::99"));
    // The same name once more (whatever its case) is left out: one photo per pair of files.
    EXPECT_EQ(carPhotos(QStringLiteral("c900")), QStringLiteral("c900a:1:61:0 c900b:0:62:0"));
    // The first delivered photo becomes main, and cFoto counts the two distinct stems.
    EXPECT_EQ(car(QStringLiteral("c900"), "cFoto") + car(QStringLiteral("c900"), "cFotoMain"), QStringLiteral("2c900a"));
    // Each fetched photo is stored twice: the delivered big "B" file and a small file under the
    // bare stem.
    for (const char *file : {"c1portalB.jpg", "c1portal.jpg", "c900aB.jpg", "c900a.jpg", "c900bB.jpg", "c900b.jpg"})
        EXPECT_FALSE(QImage(fotoDir + QLatin1String(file)).isNull()) << file;
    // Only 41, 61 and 62 are requested. 42 belongs to a photo deleted here, 20 to the skipped c2,
    // and 63 repeats a stem.
    EXPECT_EQ(imageQueries().size(), 3);
    // The skipped record deleted here is reported in the log by its portal id.
    EXPECT_TRUE(log().contains(QStringLiteral("502"))) << log().toStdString();
}

// Photo files on disk: without rewrite an existing big file stays and its
// missing small file is made from it; with rewrite the big file is fetched again.
TEST_F(Restore, AnExistingBigPhotoIsFetchedAgainOnlyWithRewrite)
{
    // big is the expected size of c1pB.jpg afterwards. The server's copy is 400x300, while the
    // file seeded on disk keeps the default jpeg size, so the size shows whether it was fetched.
    struct Case {
        bool rewrite;
        int fetched;
        QSize big;
    };
    for (const Case &c : {Case{false, 0, {320, 240}}, Case{true, 1, {400, 300}}}) {
        SCOPED_TRACE(c.rewrite);
        // Cleared on each pass so imageQueries counts only this case's fetches.
        server.clearRequests();
        // Both tables and both files are reset, so each case starts from the same state: only the
        // big file is on disk.
        app().td->exec(QStringLiteral("DELETE FROM tCars"));
        app().td->exec(QStringLiteral("DELETE FROM tFoto"));
        QFile::remove(fotoDir + QStringLiteral("c1p.jpg"));
        QFile::remove(fotoDir + QStringLiteral("c1pB.jpg"));
        insertRow("tCars", {{"cID", QStringLiteral("c1")}, {"wID", QStringLiteral("501")}});
        QFile big(fotoDir + QStringLiteral("c1pB.jpg"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(jpeg(Qt::blue));
        big.close();
        photoBytes.insert("41", jpeg(Qt::red, {400, 300}));
        answer("cid=501;id=c1;sign=A;images=41*x*c1pB.jpg\n");
        // The photo counts as restored even when its file is not fetched again.
        EXPECT_EQ(down->downloadAllCars(c.rewrite).photos, 1);
        EXPECT_EQ(imageQueries().size(), c.fetched);
        EXPECT_EQ(QImage(fotoDir + QStringLiteral("c1pB.jpg")).size(), c.big);
        // The small file is made from whichever big file ends up on disk. Both sizes are 4:3, so
        // it is 280x210 in each case.
        EXPECT_EQ(QImage(fotoDir + QStringLiteral("c1p.jpg")).size(), QSize(280, 210));
        EXPECT_EQ(carPhotos(QStringLiteral("c1")), QStringLiteral("c1p:1:41:0"));
    }
}

// Only an answer of the portal lets the restore touch local records: a failed
// request or a refusal changes nothing, while "nodata" is the portal saying it
// has none, so every record but one deleted here loses its link.
TEST_F(Restore, OnlyARealAnswerLetsTheRestoreMarkOrUnlinkAnything)
{
    // answered tells whether the restore may touch local records for this kind of answer.
    struct Case {
        const char *name;
        QByteArray body;
        int status;
        bool answered;
    };
    // An HTTP 500 and a 200 carrying a result error both count as no answer. A bare "nodata" is an
    // answer with zero records.
    const Case cases[] = {
        {"server error", "error", 500, false},
        {"refusal", "result=500;error=db\n", 200, false},
        {"nodata", "nodata", 200, true},
    };
    for (const Case &c : cases) {
        // Runs every answer for vehicles and parts, since both share the same rule.
        for (const bool parts : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (parts ? " parts" : " vehicles"));
            // All four tables are emptied, because both kinds reuse ids x1 and x2 in each pass.
            for (const char *sql : {"DELETE FROM tCars", "DELETE FROM tFoto", "DELETE FROM tParts", "DELETE FROM tPartsFoto"})
                app().td->exec(QLatin1String(sql));
            const char *table = parts ? "tParts" : "tCars";
            const char *key = parts ? "pID" : "cID";
            const char *state = parts ? "wStatePart" : "wStateCar";
            const char *photoTable = parts ? "tPartsFoto" : "tFoto";
            const char *owner = parts ? "fPID" : "fCar";
            insertRow(table, {{key, QStringLiteral("x1")}, {"wID", QStringLiteral("501")}, {state, 0}, {"sSelect", QString()}});
            // x2 is deleted here (state 99) and keeps its link even after "nodata".
            insertRow(table, {{key, QStringLiteral("x2")}, {"wID", QStringLiteral("502")}, {state, 99}, {"sSelect", QString()}});
            insertRow(photoTable, {{owner, QStringLiteral("x1")}, {"fFoto", QStringLiteral("x1a")}, {"fwID", QStringLiteral("9")},
                                   {"fwStateImg", 0}});
            // Only sSelect is coalesced here. A NULL wID would drop the whole x1 entry from
            // group_concat, so the expected "x1::0:X" also shows that unlinking writes an empty
            // wID.
            const auto rows = [&] {
                return local(QStringLiteral("SELECT group_concat(%1 || ':' || wID || ':' || %2 || ':' || COALESCE(sSelect, ''), ' ') FROM %3")
                                 .arg(QLatin1String(key), QLatin1String(state), QLatin1String(table))) +
                       QStringLiteral(" / ") + photoRows(photoTable, owner, QStringLiteral("x1"));
            };
            answer(c.body, c.status);
            const PortalDownload::RestoreResult r = parts ? down->downloadAllParts(false) : down->downloadAllCars(false);
            EXPECT_EQ(r.answered, c.answered);
            // On "nodata" the linked x1 is unlinked and marked X, and its photo loses portal id 9
            // and moves to state 1. Without an answer, every row stays as seeded.
            EXPECT_EQ(rows(), c.answered ? QStringLiteral("x1::0:X x2:502:99: / x1a:::1")
                                         : QStringLiteral("x1:501:0: x2:502:99: / x1a::9:0"));
            EXPECT_EQ(r.unlinked, c.answered ? 1 : 0);
        }
    }
}

// A line that is no record is skipped and, as it may be any record, nothing
// loses its link; a record the database refuses is written not at all (its
// photo rows stay) and keeps its link.
TEST_F(Restore, BadLinesAndRefusedRecordsAreSkippedWithoutHalfWritingOrUnlinking)
{
    insertRow("tCars", {{"cID", QStringLiteral("c1")}, {"wID", QStringLiteral("501")}, {"cSign", QStringLiteral("Old")}});
    insertRow("tCars", {{"cID", QStringLiteral("c2")}, {"wID", QStringLiteral("502")}, {"cSign", QStringLiteral("Old")}});
    insertRow("tCars", {{"cID", QStringLiteral("c3")}, {"wID", QStringLiteral("503")}, {"cSign", QStringLiteral("Old")}});
    insertRow("tFoto", {{"fCar", QStringLiteral("c2")}, {"fFoto", QStringLiteral("c2a")}, {"fMain", 1},
                        {"fwID", QStringLiteral("20")}, {"fwStateImg", 0}});
    // Aborts only the update that would write sign B to 502, so that record's write is refused by
    // the database while c1's goes through.
    ASSERT_TRUE(app().td->exec(QStringLiteral("CREATE TRIGGER refuse502 BEFORE UPDATE ON tCars WHEN NEW.wID = '502' "
                                              "AND NEW.cSign = 'B' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    photoBytes.insert("21", jpeg(Qt::red));
    // The middle line is not a record and is skipped. It could have stood for any record, so
    // nothing may be unlinked.
    answer("cid=501;id=c1;sign=A\n"
           "<html><b>Fatal error</b></html>\n"
           "cid=502;id=c2;sign=B;images=21*x*c2newB.jpg\n");
    const PortalDownload::RestoreResult r = down->downloadAllCars(false);
    // Skipped counts the HTML line and the refused c2. unlinkLeft reports that unlinking was left
    // out.
    EXPECT_EQ(r.updated, 1) << log().toStdString();
    EXPECT_EQ(r.skipped, 2);
    EXPECT_TRUE(r.unlinkLeft);
    EXPECT_EQ(r.unlinked, 0);
    // c1 is updated (state 0, X cleared). c2 is untouched, with no state and no X. c3,
    // undelivered, is marked X but keeps wID 503 because unlinking was left.
    EXPECT_EQ(carRows(), QStringLiteral("c1:501:0::A c2:502:::Old c3:503::X:Old"));
    // The refused record's photo rows stay as they were, so photo 21 did not replace c2a.
    EXPECT_EQ(carPhotos(QStringLiteral("c2")), QStringLiteral("c2a:1:20:0"));
}

// Parts: every field mapped, the parameters with the codebook texts of the
// choice values and the summary of the category's parameters in their order,
// the category path, the photos in the part's own folder, a part deleted
// here not brought back, an undelivered one unlinked.
TEST_F(Restore, PartsTakeTheirParametersCategoryPathAndPhotosInTheirFolder)
{
    insertRow("cCurrency", {{"curValue", QStringLiteral("XTS")}, {"curName", QStringLiteral("Testovací koruna")}});
    // Each category id extends its parent's digits (98, 9801, 980101). The path is expected from
    // the root to the leaf 980101, joined with " » ".
    insertRow("cPartKat", {{"pKatID", 98}, {"pKatGrp", QStringLiteral("2")}, {"pKatText", QStringLiteral("Zkouška")}});
    insertRow("cPartKat", {{"pKatID", 9801}, {"pKatGrp", QStringLiteral("1")}, {"pKatText", QStringLiteral("Pod")}});
    insertRow("cPartKat", {{"pKatID", 980101}, {"pKatGrp", QStringLiteral("0")}, {"pKatText", QStringLiteral("List")}});
    // 9901 is a choice type whose values come from cPartParamVal; 9902 is free text.
    insertRow("cPartParamType", {{"pptPrmTypeID", 9901}, {"pptPrmTypeKind", QStringLiteral("SEL")}});
    insertRow("cPartParamType", {{"pptPrmTypeID", 9902}, {"pptPrmTypeKind", QStringLiteral("STR")}});
    insertRow("cPartParamVal", {{"ppvPrmValID", 99001}, {"ppvPrmTypeID", 9901}, {"ppvPrmValText", QStringLiteral("Modrá")}});
    // Category 980101 lists 9802 before 9801 by pkpPrmOrd. 9803 belongs to another category, so it
    // is stored but left out of the summary.
    insertRow("cPartKatParam", {{"pkpPrmID", 9801}, {"pkpKatID", 980101}, {"pkpPrmTypeID", 9902}, {"pkpPrmOrd", 2}});
    insertRow("cPartKatParam", {{"pkpPrmID", 9802}, {"pkpKatID", 980101}, {"pkpPrmTypeID", 9901}, {"pkpPrmOrd", 1}});
    insertRow("cPartKatParam", {{"pkpPrmID", 9803}, {"pkpKatID", 101001}, {"pkpPrmTypeID", 9902}, {"pkpPrmOrd", 1}});
    // Every seeded part has the same sDateIn. An update must keep it, while an inserted part gets
    // the edit time instead.
    const auto row = [](const char *pID, const char *wID, int state) {
        insertRow("tParts", {{"pID", QLatin1String(pID)}, {"wID", QLatin1String(wID)}, {"wStatePart", state},
                             {"pSign", QStringLiteral("Old")}, {"sDateIn", QStringLiteral("2020-01-01 10:00:00")}});
    };
    row("p1", "801", 2);
    row("p2", "802", 99);
    row("p3", "803", 0);
    // A stale parameter row that the delivered parameters must replace entirely.
    insertRow("tPartsParam", {{"ppID", QStringLiteral("p1")}, {"ppPrmID", 1}, {"ppPrmVal", QStringLiteral("stale")}});
    insertRow("tPartsFoto", {{"fPID", QStringLiteral("p1")}, {"fFoto", QStringLiteral("p1old")}, {"fMain", 1},
                             {"fwID", QStringLiteral("5")}, {"fwStateImg", 0}});
    insertRow("tPartsFoto", {{"fPID", QStringLiteral("p3")}, {"fFoto", QStringLiteral("p3a")}, {"fMain", 1},
                             {"fwID", QStringLiteral("6")}, {"fwStateImg", 0}});
    photoBytes.insert("71", jpeg(Qt::red));
    photoBytes.insert("72", jpeg(Qt::green));
    // p2 is deleted here (state 99) and must not be overwritten. p3 is not delivered and loses its
    // link. p900's katID 1 has no category row.
    answer("pid=801;id=p1;uid=77;type=D;katID=980101;sign=Bosch;signid=5;sign_type=Typ;activate=2019;lease=0;"
           "price=1+200+K%E8;price_old=1300;price_dea=1;currency=XTS;price_type=Kone%E8n%E1;price_des=DPH;desc=Popis;"
           "hidden_note=tajn%E9;index_num=I1;magazine=000000000000000;state=2;"
           "part_params=9801%7C%7CDlouh%FD%3B9802%7C99001%7Cxx%3B9803%7C%7Cjin%E1%3B77;images=71*x*p1aB.jpg\n"
           "pid=802;id=p2;sign=Back\n"
           "pid=804;id=p900;katID=1;sign=New;images=72*x*p900aB.jpg\n");

    const PortalDownload::RestoreResult r = down->downloadAllParts(false);
    EXPECT_EQ(r.updated, 1) << log().toStdString();
    EXPECT_EQ(r.inserted, 1);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(r.unlinked, 1);
    EXPECT_EQ(lastBody(), "command=getparts&uid=47+11%26x");

    // The timestamp the restore is expected to write, formatted the way the program stores SQL
    // dates.
    const QString now = ts->formatSqlDateTime(QDateTime(QDate(2026, 12, 16), QTime(21, 30, 15)));
    // The choice parameter's summary uses the codebook text "Modrá" instead of the delivered "xx".
    // The form-encoded price text becomes the number 1200. The part's state moves from 2 to 0, and
    // sDateIn keeps its seeded value.
    const std::pair<const char *, QString> expected[] = {
        {"pUID", "77"},         {"pType", "D"},          {"pKatID", "980101"},     {"pKatPath", "Zkouška » Pod » List"},
        {"pSign", "Bosch"},     {"pSignID", "5"},        {"pSignMod", "Typ"},      {"pDateMake", "2019"},
        {"pParams", "Modrá/Dlouhý"}, {"pPriceTyp", "0"}, {"pPrice", "1200"},       {"pPriceOld", "1300"},
        {"pOperation", "1"},    {"pPriceV", "XTS"},      {"pPriceT", "Testovací koruna"}, {"pPriceTypT", "Konečná"},
        {"pPriceDes", "DPH"},   {"pDescription", "Popis"}, {"pNoteHidden", "tajné"}, {"pIdent", "I1"},
        {"pMagazine", "100000000000000"}, {"pState", "2"}, {"wID", "801"},        {"wStatePart", "0"},
        {"wStateImg", "0"},     {"sState", "1"},         {"sSelect", ""},          {"sSrc", "W"},
        {"sDateIn", "2020-01-01 10:00:00"}, {"sDateEdit", now}, {"pFoto", "1"},   {"pFotoMain", "p1a"},
    };
    for (const auto &[field, value] : expected)
        EXPECT_EQ(part(QStringLiteral("p1"), field), value) << field;
    // The stale row is gone, and 9802 stores both the chosen value id and its codebook text.
    EXPECT_EQ(local(QStringLiteral("SELECT group_concat(r, ' ') FROM (SELECT ppPrmID || ':' || COALESCE(ppPrmValID, '') || ':' "
                                   "|| ppPrmVal AS r FROM tPartsParam WHERE ppID = 'p1' ORDER BY ppPrmID)")),
              QStringLiteral("9801::Dlouhý 9802:99001:Modrá 9803::jiná"));
    // The undelivered p1old (portal id 5) is dropped, leaving the delivered photo as main.
    EXPECT_EQ(photoRows("tPartsFoto", "fPID", QStringLiteral("p1")), QStringLiteral("p1a:1:71:0"));
    // Part photos go to parts/<pID>/ under the photo folder, with the same big and small pair as
    // vehicles.
    EXPECT_FALSE(QImage(fotoDir + QStringLiteral("parts/p1/p1aB.jpg")).isNull());
    EXPECT_EQ(QImage(fotoDir + QStringLiteral("parts/p1/p1a.jpg")).size(), QSize(280, 210));

    // An unknown category gives an empty path, so the concatenation is the portal id followed by
    // the insert time.
    EXPECT_EQ(part(QStringLiteral("p900"), "wID") + part(QStringLiteral("p900"), "pKatPath") + part(QStringLiteral("p900"), "sDateIn"),
              QStringLiteral("804") + now);
    EXPECT_EQ(photoRows("tPartsFoto", "fPID", QStringLiteral("p900")), QStringLiteral("p900a:1:72:0"));
    EXPECT_FALSE(QImage(fotoDir + QStringLiteral("parts/p900/p900aB.jpg")).isNull());

    EXPECT_EQ(part(QStringLiteral("p2"), "pSign") + part(QStringLiteral("p2"), "wStatePart"), QStringLiteral("Old99"));
    // p3 lost its link, so wID reads empty and sSelect is X. Its photo keeps its row but loses
    // portal id 6.
    EXPECT_EQ(part(QStringLiteral("p3"), "wID") + part(QStringLiteral("p3"), "sSelect"), QStringLiteral("X"));
    EXPECT_EQ(photoRows("tPartsFoto", "fPID", QStringLiteral("p3")), QStringLiteral("p3a:1::1"));
}

// The restore page offers vehicles and parts as far as the account holds
// them; the photo rewrite starts off on every opening; cancelled is no choice.
TEST_F(Restore, TheRestorePageOffersWhatTheAccountHoldsAndStartsWithoutRewrite)
{
    TfDownload dialog;
    addRestorePage(dialog);
    // Translated so the texts checked below come from the dictionary under fDownload.
    ts->dictionary().translateWindow(&dialog, QStringLiteral("fDownload"), false);
    struct Case {
        const char *cars;
        const char *parts;
        int result; // 1 OK, 2 back
    };
    // Cases: vehicles only, parts only, and both allowed but the page left with "back".
    for (const Case &c : {Case{"20", "0", 1}, Case{"0", "5", 1}, Case{"20", "5", 2}}) {
        SCOPED_TRACE(std::string(c.cars) + "/" + c.parts);
        ts->setSpec(QStringLiteral("inzCarsMax"), QLatin1String(c.cars));
        ts->setSpec(QStringLiteral("partInzMax"), QLatin1String(c.parts));
        // A kind is offered exactly when its account limit spec is not "0".
        const bool carsAllowed = QLatin1String(c.cars) != QLatin1String("0");
        const bool partsAllowed = QLatin1String(c.parts) != QLatin1String("0");
        // The callback plays the user on the dialog askRestore shows: it checks the page, checks
        // the rewrite box and closes the dialog with the case's result.
        Dialogs::instance().pushDrive([&](QDialog *d) {
            auto *dlg = static_cast<TfDownload *>(d);
            EXPECT_EQ(dlg->windowTitle(), app().ts->getText(QStringLiteral("mInfo.BackUpFromInternet")));
            QWidget *page = dlg->page(QStringLiteral("dwnlUser"));
            ASSERT_NE(page, nullptr);
            auto *cars = page->findChild<QCheckBox *>(QStringLiteral("userDwnCars"));
            auto *parts = page->findChild<QCheckBox *>(QStringLiteral("userDwnParts"));
            auto *rewrite = page->findChild<QCheckBox *>(QStringLiteral("userDoRewrite"));
            EXPECT_EQ(cars->isChecked(), carsAllowed);
            EXPECT_EQ(cars->isEnabled(), carsAllowed);
            EXPECT_EQ(parts->isChecked(), partsAllowed);
            EXPECT_EQ(parts->isEnabled(), partsAllowed);
            // The box was checked on the previous pass of the same dialog, so this shows it is
            // reset on every opening.
            EXPECT_FALSE(rewrite->isChecked());
            EXPECT_EQ(rewrite->text(), app().ts->getText(QStringLiteral("fDownload.userDoRewrite")));
            EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("labUser"))->text(),
                      app().ts->getText(QStringLiteral("fDownload.labUser")));
            rewrite->setChecked(true);
            d->done(c.result);
        });
        // Starts all true with rewrite off, so a back can be seen leaving the choice untouched.
        RestoreChoice choice{.cars = true, .parts = true, .rewrite = false};
        // Only an OK counts as a choice.
        EXPECT_EQ(askRestore(dialog, *ts, &choice), c.result == 1);
        if (c.result == 1) {
            // A kind the account does not hold comes back false, even though the choice asked for
            // it.
            EXPECT_EQ(choice.cars, carsAllowed);
            EXPECT_EQ(choice.parts, partsAllowed);
            EXPECT_TRUE(choice.rewrite);
        } else {
            EXPECT_TRUE(choice.cars && choice.parts && !choice.rewrite);
        }
    }
}

} // namespace
