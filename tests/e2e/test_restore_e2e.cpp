// The full restore from the real portal server: a stock of vehicles and
// parts with photos and part parameters goes up with the program's upload
// run, the installation loses everything (rows and photo files), and the
// restore brings back every record, photo row and photo file as it was.
#include "stockportal.h"

#include "portal/download.h"
#include "stockgen.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <memory>

namespace {

const QByteArray kPassword = "restore-pass";

// The columns a restore must bring back as they were sent.
const char *const kCarColumns[] = {
    "cID", "wID", "cType", "cTypeGrp", "cSign", "cSignMod", "cSignType", "cSignID", "cDateMake", "cSignSke", "cDoors",
    "cColor", "cColorT", "cKM", "cKMV", "cCapacity", "cPower", "cPowerV", "cDateTech", "cDateEmis", "cFuel", "cCons",
    "cPrice", "cPriceOld", "cOperation", "cPriceV", "cPriceTypT", "cPriceDes", "cLeasBase", "cPriceTyp", "cLeasComp",
    "cLeasAko", "cLeasAnn", "cLeasMon", "cAccessorie", "cState", "cColorMet", "cSeats", "cDescription", "cNoteHidden",
    "sDateStop", "cMagazine", "cIdent", "cVin", "cFoto",
    // the main photo by its portal identifier: the portal names the files its own way
    "(SELECT fwID FROM tFoto WHERE fCar = cID AND fFoto = cFotoMain)"};
// As for vehicles, the last entry is the main photo's portal identifier rather than its file name.
const char *const kPartColumns[] = {
    "pID", "wID", "pKatID", "pKatPath", "pSign", "pSignMod", "pSignID", "pDateMake", "pPrice", "pPriceOld",
    "pOperation", "pPriceV", "pPriceTypT", "pPriceDes", "pState", "pDescription", "pNoteHidden", "pMagazine",
    "pIdent", "pParams", "pFoto", "(SELECT fwID FROM tPartsFoto WHERE fPID = pID AND fFoto = pFotoMain)"};

// Builds on the stock portal fixture, whose client, settings, photo folder, row insertion and
// portal are used below.
class RestoreEndToEnd : public StockPortalTest
{
protected:
    void SetUp() override
    {
        startPortal(kPassword, QStringLiteral("E2E-RESTORE"));
        // An ASSERT failure inside startPortal only returns from that helper, so SetUp checks
        // HasFatalFailure and stops before building the download.
        ASSERT_FALSE(HasFatalFailure());
        // The download shares the fixture's client; each test logs that client in and calls
        // readServerParameters before any restore.
        down = std::make_unique<PortalDownload>(PortalDownload::Services{
            .client = client.get(), .ts = ts, .td = app().td, .car = &cars, .part = &parts, .logInfo = app().logInfo});
    }

    // Writes two JPEGs per stem: stemB.jpg at (480 + 8 × variant) × 360 and stem.jpg scaled to 280
    // × 210. The variant also sets the hue, so variant 10 gives 560 × 360 at hue 370 % 360 = 10,
    // and every photo has its own content and hash.
    void writePhoto(const QString &dir, const QString &stem, int variant)
    {
        QDir().mkpath(dir);
        QImage image(480 + variant * 8, 360, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((variant * 37) % 360, 200, 220));
        // These ASSERTs return only from this helper, so callers check HasFatalFailure.
        ASSERT_TRUE(image.save(dir + stem + QStringLiteral("B.jpg"), "JPG"));
        ASSERT_TRUE(image.scaled(280, 210).save(dir + stem + QStringLiteral(".jpg"), "JPG"));
    }

    // A stock with variety: vehicles and parts with none, one or two photos,
    // numbers, texts with Czech letters and separators, part parameters of
    // both kinds.
    void makeStock()
    {
        // Six vehicles with (i - 1) % 3 photos, that is 0, 1, 2, 0, 1, 2, six in all; cFotoMain
        // names the a stem only when a vehicle has a photo.
        for (int i = 1; i <= 6; ++i) {
            const QString cID = QStringLiteral("c%1").arg(i);
            insertRow("tCars", {{"cID", cID}, {"cType", QStringLiteral("OA")}, {"cTypeGrp", QStringLiteral("SUV")},
                                {"cSign", QStringLiteral("Škoda %1").arg(i)}, {"cSignMod", QStringLiteral("Octavia")},
                                {"cSignType", QStringLiteral("1.6 TDI; Style & více")}, {"cSignID", 100 + i},
                                {"cDateMake", QStringLiteral("0%1/2015").arg(i)}, {"cSignSke", QStringLiteral("kombi")},
                                {"cDoors", 5}, {"cColor", QStringLiteral("8")}, {"cColorT", QStringLiteral("modrá")},
                                {"cKM", 10000 * i}, {"cKMV", QStringLiteral("1")}, {"cCapacity", 1598},
                                {"cPower", 77 + i}, {"cPowerV", QStringLiteral("1")}, {"cDateTech", QStringLiteral("05/2027")},
                                {"cDateEmis", QString()}, {"cFuel", QStringLiteral("D")}, {"cCons", 5.4},
                                {"cPrice", 250000 + i}, {"cPriceOld", 260000}, {"cOperation", QStringLiteral("1")},
                                {"cPriceV", QStringLiteral("CZK")}, {"cPriceTypT", QStringLiteral("Konečná")},
                                {"cPriceDes", QStringLiteral("DPH")}, {"cLeasBase", 0}, {"cPriceTyp", QStringLiteral("0")},
                                {"cLeasComp", 0}, {"cLeasAko", 0}, {"cLeasAnn", 0}, {"cLeasMon", 0},
                                {"cAccessorie", QStringLiteral("1010")}, {"cState", QStringLiteral("1")},
                                {"cColorMet", QStringLiteral("1")}, {"cSeats", 5},
                                {"cDescription", QStringLiteral("Plná výbava|tažné 100% = ano")},
                                {"cNoteHidden", QStringLiteral("tajné")}, {"sDateStop", QString()},
                                {"cMagazine", QStringLiteral("100000000000000")}, {"cIdent", QStringLiteral("IX-%1").arg(i)},
                                {"cVin", QStringLiteral("TMB%1").arg(i)}, {"wStateCar", 1}, {"cFoto", (i - 1) % 3},
                                {"cFotoMain", (i - 1) % 3 ? cID + QStringLiteral("a") : QString()}});
            // Photo k = 0 is the main one; vehicle c3 gets stems c3a and c3b with variants 9 and
            // 10.
            for (int k = 0; k < (i - 1) % 3; ++k) {
                const QString stem = cID + QChar('a' + k);
                insertRow("tFoto", {{"fCar", cID}, {"fFoto", stem}, {"fMain", k == 0 ? 1 : 0}, {"fwStateImg", 1}});
                writePhoto(fotoDir, stem, i * 3 + k);
            }
        }
        // Four parts with i % 3 photos, that is 1, 2, 0, 1, four in all, which with the six
        // vehicle photos gives the ten files checked after upload.
        for (int i = 1; i <= 4; ++i) {
            const QString pID = QStringLiteral("p%1").arg(i);
            insertRow("tParts", {{"pID", pID}, {"pKatID", 104001},
                                 {"pKatPath", QStringLiteral("Motor » Zapalování a žhavení » Zapalovací svíčky")},
                                 {"pSign", QStringLiteral("Bosch")}, {"pSignMod", QStringLiteral("Super %1").arg(i)},
                                 {"pSignID", QString()}, {"pDateMake", QStringLiteral("2019")}, {"pPrice", 120 * i},
                                 {"pPriceOld", 120 * i}, {"pOperation", QStringLiteral("0")}, {"pPriceV", QStringLiteral("CZK")},
                                 {"pPriceTypT", QStringLiteral("Konečná")}, {"pPriceDes", QStringLiteral("DPH")},
                                 {"pState", QStringLiteral("2")}, {"pDescription", QStringLiteral("Svíčka; nová")},
                                 {"pNoteHidden", QString()}, {"pMagazine", QStringLiteral("100000000000000")},
                                 {"pIdent", QStringLiteral("SV-%1").arg(i)},
                                 {"pParams", QStringLiteral("platinová/M14x1,25")}, {"wStatePart", 1},
                                 {"pFoto", i % 3}, {"pFotoMain", i % 3 ? pID + QStringLiteral("a") : QString()}});
            // One parameter with a value identifier and one without, so both kinds go up and come
            // back; the snapshot shows the missing identifier as empty.
            insertRow("tPartsParam", {{"ppID", pID}, {"ppPrmID", 3}, {"ppPrmValID", 2002}, {"ppPrmVal", QStringLiteral("platinová")}});
            insertRow("tPartsParam", {{"ppID", pID}, {"ppPrmID", 4}, {"ppPrmVal", QStringLiteral("M14x1,25")}});
            for (int k = 0; k < i % 3; ++k) {
                const QString stem = pID + QChar('a' + k);
                insertRow("tPartsFoto", {{"fPID", pID}, {"fFoto", stem}, {"fMain", k == 0 ? 1 : 0}, {"fwStateImg", 1}});
                // Part photos live in parts/<pID>/ under the photo folder, and their variants
                // start at 40 so they differ from the vehicle photos.
                writePhoto(fotoDir + QStringLiteral("parts/%1/").arg(pID), stem, 40 + i * 3 + k);
            }
        }
    }

    // Every compared column of every row, one line per record.
    QStringList rows(const char *table, const char *key, const char *const *columns, size_t count) const
    {
        // Each column is wrapped in COALESCE to an empty string and the columns are joined with
        // '|', so NULL and empty compare alike: a row c1 with a NULL wID gives c1| for the columns
        // cID and wID. Rows are ordered by the key and joined with newlines.
        QStringList select;
        for (size_t i = 0; i < count; ++i)
            select << QStringLiteral("COALESCE(%1, '')").arg(QLatin1String(columns[i]));
        return local(QStringLiteral("SELECT group_concat(r, char(10)) FROM (SELECT %1 AS r FROM %2 ORDER BY %3)")
                         .arg(select.join(QStringLiteral(" || '|' || ")), QLatin1String(table), QLatin1String(key)))
            .split(QLatin1Char('\n'));
    }
    // Vehicles and parts come one line per record; photo rows and part parameters come as one
    // space-separated line per table, keyed by owner and portal identifier, never by file name.
    QString snapshot() const
    {
        QStringList out;
        out << rows("tCars", "cID", kCarColumns, std::size(kCarColumns));
        out << rows("tParts", "pID", kPartColumns, std::size(kPartColumns));
        out << local(QStringLiteral("SELECT group_concat(r, ' ') FROM (SELECT fCar || ':' || fwID || ':' || fMain || ':' || "
                                    "fwStateImg AS r FROM tFoto ORDER BY fCar, fwID)"));
        out << local(QStringLiteral("SELECT group_concat(r, ' ') FROM (SELECT fPID || ':' || fwID || ':' || fMain || ':' || "
                                    "fwStateImg AS r FROM tPartsFoto ORDER BY fPID, fwID)"));
        out << local(QStringLiteral("SELECT group_concat(r, ' ') FROM (SELECT ppID || ':' || ppPrmID || ':' || "
                                    "COALESCE(ppPrmValID, '') || ':' || ppPrmVal AS r FROM tPartsParam ORDER BY ppID, ppPrmID)"));
        return out.join(QLatin1Char('\n'));
    }
    // The files of every photo row by owner and portal identifier: the big
    // file by its content, the small one as a picture of its size.
    QMap<QString, QString> photoFiles() const
    {
        QMap<QString, QString> out;
        // For each photo row, the big file's MD5 plus the small picture's size, keyed owner:fwID,
        // so restored files may have other names as long as their content matches.
        const auto add = [&](const char *table, const char *owner, bool part) {
            // The row list is split on spaces and each row on colons, which relies on owner, fwID
            // and fFoto containing neither.
            const QStringList rows = local(QStringLiteral("SELECT group_concat(%1 || ':' || fwID || ':' || fFoto, ' ') FROM %2")
                                               .arg(QLatin1String(owner), QLatin1String(table)))
                                         .split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString &row : rows) {
                const QStringList f = row.split(QLatin1Char(':'));
                const QString dir = part ? fotoDir + QStringLiteral("parts/%1/").arg(f.at(0)) : fotoDir;
                QFile big(dir + f.at(2) + QStringLiteral("B.jpg"));
                // The open result is not checked; a file that cannot be opened reads as empty
                // content, so its hash differs from the one recorded before.
                big.open(QIODevice::ReadOnly);
                const QImage small(dir + f.at(2) + QStringLiteral(".jpg"));
                out.insert(f.at(0) + QLatin1Char(':') + f.at(1),
                           QString::fromLatin1(QCryptographicHash::hash(big.readAll(), QCryptographicHash::Md5).toHex()) +
                               QStringLiteral(" %1x%2").arg(small.width()).arg(small.height()));
            }
        };
        add("tFoto", "fCar", false);
        add("tPartsFoto", "fPID", true);
        return out;
    }

    // The first value of a query against the local database, as text.
    QString local(const QString &sql) const { return app().td->scalar(sql).toString(); }
    QString log() const { return app().logInfo->logLines().join(QLatin1Char('\n')); }

    std::unique_ptr<PortalDownload> down;
};

TEST_F(RestoreEndToEnd, AnEmptiedInstallationGetsBackEveryVehiclePartAndPhoto)
{
    // The stock is written by helpers whose ASSERTs cannot stop the test themselves, hence the
    // check that follows.
    makeStock();
    ASSERT_FALSE(HasFatalFailure());
    // Upload order: login and openTransaction must both return 1 before uploadRun, then logout.
    ASSERT_EQ(client->login(), 1);
    ASSERT_EQ(client->openTransaction(), 1);
    client->uploadRun();
    ASSERT_TRUE(client->logout());
    // A non-empty portal identifier on every row shows that all six vehicles, four parts and their
    // six and four photos went up.
    ASSERT_EQ(local(QStringLiteral("SELECT count(*) FROM tCars WHERE COALESCE(wID, '') <> ''")), QStringLiteral("6")) << log().toStdString();
    ASSERT_EQ(local(QStringLiteral("SELECT count(*) FROM tParts WHERE COALESCE(wID, '') <> ''")), QStringLiteral("4")) << log().toStdString();
    ASSERT_EQ(local(QStringLiteral("SELECT count(*) FROM tFoto WHERE COALESCE(fwID, '') <> ''")), QStringLiteral("6"));
    ASSERT_EQ(local(QStringLiteral("SELECT count(*) FROM tPartsFoto WHERE COALESCE(fwID, '') <> ''")), QStringLiteral("4"));
    // The state the restore has to bring back: what the upload left, photos in step with the portal.
    ASSERT_TRUE(app().td->exec(QStringLiteral("UPDATE tFoto SET fwStateImg = 0")));
    ASSERT_TRUE(app().td->exec(QStringLiteral("UPDATE tPartsFoto SET fwStateImg = 0")));
    const QString before = snapshot();
    const QMap<QString, QString> filesBefore = photoFiles();
    // 6 vehicle photos + 4 part photos.
    ASSERT_EQ(filesBefore.size(), 10);

    // Everything lost: rows and photo files.
    for (const char *table : {"tCars", "tFoto", "tParts", "tPartsFoto", "tPartsParam"})
        ASSERT_TRUE(app().td->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))));
    // The photo files go too, so the restore has to fetch every file from the portal.
    ASSERT_TRUE(QDir(fotoDir).removeRecursively());

    ASSERT_EQ(client->login(), 1);
    client->readServerParameters(0);
    const PortalDownload::RestoreResult carsBack = down->downloadAllCars(false);
    const PortalDownload::RestoreResult partsBack = down->downloadAllParts(false);
    EXPECT_TRUE(client->logout());
    EXPECT_EQ(carsBack.inserted, 6) << log().toStdString();
    EXPECT_EQ(carsBack.photos, 6);
    EXPECT_EQ(partsBack.inserted, 4) << log().toStdString();
    EXPECT_EQ(partsBack.photos, 4);
    // Nothing was skipped or left unlinked on either side.
    EXPECT_EQ(carsBack.skipped + partsBack.skipped + carsBack.unlinked + partsBack.unlinked, 0);

    // Compared as std::string so gtest prints both sides in full when they differ.
    EXPECT_EQ(snapshot().toStdString(), before.toStdString());
    EXPECT_EQ(photoFiles(), filesBefore);
    // Every restored vehicle carries the same combination of sSrc, wStateCar and sState, so
    // DISTINCT leaves a single value.
    EXPECT_EQ(local(QStringLiteral("SELECT group_concat(DISTINCT sSrc || wStateCar || sState) FROM tCars")), QStringLiteral("W01"));
}

// Every column the upload sends, and how it must come back: numbers as the
// same number (8.7 never the text "8,7") and an empty number as NULL; texts
// as the same text, where empty and NULL count alike.
struct Compared {
    // Column name, or the expression to compare.
    const char *column;
    // true compares through quote(), so 8.7 and the text '8,7' differ and NULL stays NULL; false
    // compares through coalesce to an empty string, so empty and NULL match.
    bool number;
};
// Unlike kCarColumns, this list includes sImp and leaves out the main-photo subquery.
const Compared kUploadedCarColumns[] = {
    {"cID", false},        {"wID", false},        {"cType", false},      {"cTypeGrp", false},    {"cSign", false},
    {"cSignMod", false},   {"cSignType", false},  {"cSignID", false},    {"cDateMake", false},   {"cSignSke", false},
    {"cDoors", true},      {"cColor", false},     {"cColorT", false},    {"cKM", false},         {"cKMV", false},
    {"cCapacity", true},   {"cPower", true},      {"cPowerV", false},    {"cDateTech", false},   {"cDateEmis", false},
    {"cFuel", false},      {"cCons", true},       {"cPrice", true},      {"cPriceOld", true},    {"cOperation", true},
    {"cPriceV", false},    {"cPriceTypT", false}, {"cPriceDes", false},  {"cLeasBase", true},    {"cPriceTyp", false},
    {"cLeasComp", true},   {"cLeasAko", true},    {"cLeasAnn", true},    {"cLeasMon", true},     {"cAccessorie", false},
    {"cState", false},     {"cColorMet", false},  {"cSeats", true},      {"cDescription", false}, {"cNoteHidden", false},
    {"sDateStop", false},  {"cMagazine", false},  {"cIdent", false},     {"cVin", false},        {"sImp", false},
    {"cFoto", true}};

TEST_F(RestoreEndToEnd, FiftyGeneratedVehiclesWithPhotosComeBackAsTheyWentUp)
{
    // Raises the limits of the dealer shop through the portal's admin command before the generated
    // stock goes up.
    ASSERT_EQ(portal.admin({QStringLiteral("dealer"), QStringLiteral("limits"), QStringLiteral("shop"), QStringLiteral("--cars"),
                            QStringLiteral("60"), QStringLiteral("--photos"), QStringLiteral("12")}),
              0);
    const StockGenResult stock = generateStock(env.path(QStringLiteral("Motrix.dll")), 50, 0, fotoDir, 11);
    ASSERT_TRUE(stock.ok) << stock.error.toStdString();
    // More photos than vehicles, so some vehicles have several photos.
    ASSERT_GT(stock.photos, 50);
    ASSERT_EQ(client->login(), 1);
    ASSERT_EQ(client->openTransaction(), 1);
    client->uploadRun();
    ASSERT_TRUE(client->logout());
    // The portal refused nothing during the upload.
    ASSERT_EQ(client->runTally.refused, 0) << log().toStdString();
    // Only the vehicles for the web went up; those are the ones that come back.
    ASSERT_TRUE(app().td->exec(QStringLiteral("DELETE FROM tCars WHERE coalesce(wID, '') = ''")));
    ASSERT_TRUE(app().td->exec(QStringLiteral("DELETE FROM tFoto WHERE fCar NOT IN (SELECT cID FROM tCars)")));
    // Same photo state as in the first test, the one the restore produces.
    ASSERT_TRUE(app().td->exec(QStringLiteral("UPDATE tFoto SET fwStateImg = 0")));
    const int sent = local(QStringLiteral("SELECT count(*) FROM tCars")).toInt();
    // Enough uploaded vehicles for the comparison to mean something.
    ASSERT_GT(sent, 20);
    QStringList select;
    for (const Compared &c : kUploadedCarColumns)
        select << (c.number ? QStringLiteral("quote(%1)") : QStringLiteral("coalesce(%1, '')")).arg(QLatin1String(c.column));
    const auto vehicles = [&] {
        return local(QStringLiteral("SELECT group_concat(r, char(10)) FROM (SELECT %1 AS r FROM tCars ORDER BY cID)")
                         .arg(select.join(QStringLiteral(" || '|' || "))));
    };
    const auto photoNames = [&] {
        return local(QStringLiteral("SELECT group_concat(r, ' ') FROM (SELECT fCar || ':' || fwID || ':' || fFoto || ':' || fMain "
                                    "AS r FROM tFoto ORDER BY fCar, fwID)"));
    };
    const QString before = vehicles();
    const QString namesBefore = photoNames();
    const QMap<QString, QString> filesBefore = photoFiles();
    // The file names directly in the photo folder, sorted, to prove that the in-place restore adds
    // or removes no file.
    const QStringList folderBefore = QDir(fotoDir).entryList(QDir::Files, QDir::Name);

    // Restored over the installation as it is, without rewrite: every photo
    // keeps its local file and name, nothing is fetched again or left unused.
    ASSERT_EQ(client->login(), 1);
    client->readServerParameters(0);
    // Restoring over existing rows updates every uploaded vehicle and keeps each photo's local
    // name and file.
    const PortalDownload::RestoreResult inPlace = down->downloadAllCars(false);
    EXPECT_EQ(inPlace.updated, sent) << log().toStdString();
    EXPECT_EQ(vehicles().toStdString(), before.toStdString());
    EXPECT_EQ(photoNames(), namesBefore);
    EXPECT_EQ(QDir(fotoDir).entryList(QDir::Files, QDir::Name), folderBefore);

    // Into an emptied installation: every uploaded column and photo file.
    ASSERT_TRUE(app().td->exec(QStringLiteral("DELETE FROM tCars")));
    ASSERT_TRUE(app().td->exec(QStringLiteral("DELETE FROM tFoto")));
    ASSERT_TRUE(QDir(fotoDir).removeRecursively());
    const PortalDownload::RestoreResult emptied = down->downloadAllCars(false);
    EXPECT_TRUE(client->logout());
    // Every uploaded vehicle is inserted again; photo files are checked by owner and portal
    // identifier, since their names may now differ.
    EXPECT_EQ(emptied.inserted, sent) << log().toStdString();
    EXPECT_EQ(emptied.skipped, 0);
    EXPECT_EQ(vehicles().toStdString(), before.toStdString());
    EXPECT_EQ(photoFiles(), filesBefore);
}

} // namespace
