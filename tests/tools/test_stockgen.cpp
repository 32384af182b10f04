// The stock generator on copies of the shipped database: rows of every kind,
// filled columns, rows the vehicle list shows, photo files, repeatability, and
// files that are not usable databases.
#include "support/testenv.h"
#include "stockgen.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QImage>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Each test runs on its own writable copy of the master database inside a temporary folder, so
// generated rows never reach the master file or another test. The folder and everything written
// into it are deleted with the fixture.
class StockGenTest : public ::testing::Test
{
public:
    // Holds the database copy and any photo folders or second copies a test makes; tests build
    // their paths with dir.filePath.
    QTemporaryDir dir;
    QString db;
    // ASSERT here stops the test before its body when the folder or the copy fails, so no test
    // body runs against a missing database.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("Motrix.dll"));
        ASSERT_TRUE(QFile::copy(TestEnv::masterDatabase(), db));
        // The owner gets read and write access on the copy whatever permissions the master file
        // has, because the generator writes into it.
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    }
    // The rows of a query as text lines (column values joined by "|").
    QStringList rows(const QString &sql, const QString &file = {})
    {
        // The query runs on a fresh connection to the fixture's database, or to file when one is
        // given. A row 3, 'abc', NULL becomes the line "3|abc|", because a NULL value turns into
        // an empty string.
        QStringList out;
        // A random connection name keeps this call's connection apart from any other one still
        // registered, and lets removeDatabase drop exactly this one.
        const QString name = QUuid::createUuid().toString();
        {
            // The inner braces destroy the connection and query objects before removeDatabase,
            // which expects no object to be using the connection any more.
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            c.setDatabaseName(file.isEmpty() ? db : file);
            // EXPECT rather than ASSERT, since an ASSERT cannot leave a function that returns a
            // value; a failed open or query just yields no rows.
            EXPECT_TRUE(c.open());
            QSqlQuery q(c);
            EXPECT_TRUE(q.exec(sql)) << qPrintable(sql);
            while (q.next()) {
                QStringList v;
                for (int i = 0; i < q.record().count(); ++i)
                    v << q.value(i).toString();
                out << v.join('|');
            }
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    }
    // The first column of the first row as a number, meant for SELECT COUNT(*); an empty result
    // gives 0.
    int count(const QString &sql) { return rows(sql).value(0).toInt(); }
};

// Twenty-five vehicles, twelve parts and photos with seed 7, then checks that the rows hold what
// the lists, the editor and the photo folder read.
TEST_F(StockGenTest, FillsVehiclesPartsAndPhotos)
{
    const QString photos = dir.filePath(QStringLiteral("Foto"));
    // The test passes the database, the vehicle count, the part count, the photo folder and a
    // seed; the result's counts must echo the requested ones.
    const StockGenResult r = generateStock(db, 25, 12, photos, 7);
    ASSERT_TRUE(r.ok) << qPrintable(r.error);
    EXPECT_EQ(r.vehicles, 25);
    EXPECT_EQ(r.parts, 12);

    EXPECT_EQ(count("SELECT COUNT(*) FROM tCars"), 25);
    // Every vehicle passes the vehicle list's fixed condition and joins its codebooks.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tCars WHERE (wDel IS NULL OR wDel = '') AND cType <> ''"), 25);
    // Each vehicle's cSign must match a level 0 entry of cCarMod, otherwise this join would drop
    // it from the count.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tCars c JOIN cCarMod m ON c.cSign = m.cmSignID AND m.cmLevel = 0"), 25);
    // The first vehicles cover every vehicle type.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT cType) FROM tCars"), count("SELECT COUNT(*) FROM cCarTy"));
    // Columns the lists, the editor and the upload rely on.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tCars WHERE cID LIKE 'c%' AND LENGTH(cID) = 16 AND cSignMod <> '' "
                    "AND cPrice > 0 AND cColor <> '' AND cIdent <> '' AND LENGTH(cVin) = 17 "
                    "AND LENGTH(cAccessorie) = 200 AND LENGTH(cState) = 80 AND LENGTH(cMagazine) = 15 "
                    "AND cDateMake LIKE '__.____' AND sDateIn <> '' AND wStateCar IN (0, 1, 2)"),
              25);
    // A part counts only when its category path equals the one stored with its category in
    // cPartKat, with a positive price and an id starting with p.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tParts p JOIN cPartKat k ON p.pKatID = k.pKatID "
                    "WHERE p.pKatPath = k.pKatPath AND p.pPrice > 0 AND p.pID LIKE 'p%'"),
              12);
    // The LEFT JOIN keeps parameter rows whose part is missing; none may exist.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tPartsParam pp LEFT JOIN tParts p ON pp.ppID = p.pID WHERE p.pID IS NULL"), 0);

    // Photo rows agree with the counts and main photos, and both files exist.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tCars c WHERE c.cFoto <> (SELECT COUNT(*) FROM tFoto f WHERE f.fCar = c.cID)"), 0);
    // When a vehicle has photos, its cFotoMain must name one of its own photos flagged as main.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tCars c WHERE c.cFoto > 0 AND c.cFotoMain NOT IN "
                    "(SELECT fFoto FROM tFoto WHERE fCar = c.cID AND fMain = 1)"),
              0);
    // Car photo names as stored; part photos come back as "part id/photo name", which is the
    // subfolder layout under parts.
    const QStringList carPhotos = rows("SELECT fFoto FROM tFoto");
    const QStringList partPhotos = rows("SELECT fPID || '/' || fFoto FROM tPartsFoto");
    // At least one photo row per vehicle.
    EXPECT_GE(carPhotos.size(), 25);
    // The reported photo count covers car and part photo rows together.
    EXPECT_EQ(r.photos, carPhotos.size() + partPhotos.size());
    // Every car photo has two files: the plain name, and the name with B before .jpg.
    for (const QString &f : carPhotos) {
        EXPECT_TRUE(QFileInfo::exists(photos + '/' + f + ".jpg")) << qPrintable(f);
        EXPECT_TRUE(QFileInfo::exists(photos + '/' + f + "B.jpg")) << qPrintable(f);
    }
    // Part photos are checked only for the B file, under parts/<part id>/.
    for (const QString &f : partPhotos)
        EXPECT_TRUE(QFileInfo::exists(photos + "/parts/" + f + "B.jpg")) << qPrintable(f);
    // The plain car photo must be 280 by 210 pixels.
    QImage small(photos + '/' + carPhotos.first() + ".jpg");
    EXPECT_EQ(small.size(), QSize(280, 210));
}

// Two equal databases, the same counts and seed 3: the vehicle and part tables must come out
// identical row for row.
TEST_F(StockGenTest, SameSeedGivesSameStock)
{
    // The copy is taken before either run, so both runs start from the same content.
    const QString second = dir.filePath(QStringLiteral("second.dll"));
    ASSERT_TRUE(QFile::copy(db, second));
    // An empty folder argument means no photos are written.
    ASSERT_TRUE(generateStock(db, 40, 10, {}, 3).ok);
    ASSERT_TRUE(generateStock(second, 40, 10, {}, 3).ok);
    const QString cars = QStringLiteral("SELECT * FROM tCars ORDER BY cID");
    const QString parts = QStringLiteral("SELECT * FROM tParts ORDER BY pID");
    // ORDER BY on the ids makes the comparison independent of insertion order; the two row lists
    // are compared line by line.
    EXPECT_EQ(rows(cars), rows(cars, second));
    EXPECT_EQ(rows(parts), rows(parts, second));
    EXPECT_EQ(count("SELECT COUNT(*) FROM tFoto"), 0); // no folder, no photos
}

// By default the generated stock carries no portal ids; only when the extra argument is true do
// vehicles get them.
TEST_F(StockGenTest, AStockIsUnsentUnlessLinkedRecordsAreAskedFor)
{
    const QString photos = dir.filePath(QStringLiteral("Foto"));
    ASSERT_TRUE(generateStock(db, 30, 5, photos, 5).ok);
    // Invented portal ids would be unknown to every real portal: none by default.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tCars WHERE coalesce(wID, '') <> '' OR wStateCar <> 1"), 0);
    // Photo rows follow the same rule: no portal id and fwStateImg 1.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tFoto WHERE coalesce(fwID, '') <> '' OR fwStateImg <> 1"), 0);
    const QString second = dir.filePath(QStringLiteral("second.dll"));
    // The second run needs a fresh master copy rather than db, which already holds a stock; it is
    // made writable as in SetUp.
    ASSERT_TRUE(QFile::copy(TestEnv::masterDatabase(), second));
    QFile::setPermissions(second, QFile::ReadOwner | QFile::WriteOwner);
    // The sixth argument true asks for linked records; a separate photo folder keeps its files
    // apart from the first run's.
    ASSERT_TRUE(generateStock(second, 30, 5, dir.filePath(QStringLiteral("Foto2")), 5, true).ok);
    // At least one vehicle, not necessarily all, must then carry a portal id.
    EXPECT_GT(rows(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE coalesce(wID, '') <> ''"), second).value(0).toInt(), 0);
}

// 300 vehicles with seed 3 and no parts or photos, then checks plausibility rules, equipment and
// state items, and model versions.
TEST_F(StockGenTest, EveryVehicleIsOneADealerCouldHave)
{
    ASSERT_TRUE(generateStock(db, 300, 0, QString(), 3).ok);
    // ASSERT, because the rules below mean something only when the run drew vehicles of all nine
    // types.
    ASSERT_EQ(count("SELECT COUNT(DISTINCT cType) FROM tCars"), 9) << "every type is drawn";
    // Each rule selects the vehicles that break it.
    struct Rule {
        const char *what;
        const char *sql;
    };
    // Every query must return no rows; any row it returns is a breach and is printed by the
    // comparison below.
    const Rule rules[] = {
        {"aircraft, boats and machines run on no bioethanol, gas or two-stroke mix",
         "SELECT cID, cType, cFuel FROM tCars WHERE cType IN ('A', 'L', 'S') AND cFuel IN ('BE', 'L', 'C', 'LNG', 'S')"},
        {"a trailer, a caravan or a mobile home has no engine",
         "SELECT cID, cType, cSignSke, cFuel FROM tCars WHERE (cType = 'P' OR cSignSke IN ('KE', 'SKP', 'MD', 'NAS')) "
         "AND (cFuel <> 'X' OR cPower > 0 OR cCapacity > 0 OR cCons > 0)"},
        {"no roadworthiness test for aircraft, boats and machines",
         "SELECT cID, cType FROM tCars WHERE cType IN ('A', 'L', 'S') AND coalesce(cDateTech, '') <> ''"},
        {"an electric vehicle has no engine capacity",
         "SELECT cID FROM tCars WHERE cFuel = 'E' AND (cCapacity > 0 OR cCons > 0)"},
        {"a diesel version runs on diesel",
         "SELECT cID, cSignType, cFuel FROM tCars WHERE (cSignType LIKE '%TDI%' OR cSignType LIKE '%dCi%' "
         "OR cSignType LIKE '%CDI%' OR cSignType LIKE '%HDi%') AND cFuel <> 'N'"},
        {"use counted in a unit the type has (aircraft in flight hours)",
         "SELECT c.cID, c.cType, c.cKMV FROM tCars c LEFT JOIN cSpeed s ON s.aValue = c.cKMV "
         "WHERE s.aValue IS NULL OR instr(s.aType, c.cType) = 0 OR c.cKMT <> s.aName"},
        {"a new vehicle has had no owner and no demonstration drives",
         "SELECT cID FROM tCars WHERE substr(cState, 1, 1) = '1' AND (substr(cState, 4, 1) = '1' OR substr(cState, 2, 1) = '1')"},
        {"bought in the country or imported, not both",
         "SELECT cID FROM tCars WHERE substr(cState, 9, 1) = '1' AND substr(cState, 10, 1) = '1'"},
        {"a veteran is thirty years old",
         "SELECT cID FROM tCars WHERE substr(cState, 3, 1) = '1' AND CAST(substr(cDateMake, 4) AS INTEGER) > 1996"},
        {"non-smoking only where the state item says so (never an aircraft)",
         "SELECT cID, cType FROM tCars WHERE cDescription LIKE '%Nekuřácký%' AND substr(cState, 8, 1) <> '1'"},
        {"excellent condition not beside a worse one",
         "SELECT cID FROM tCars WHERE cDescription LIKE '%Výborný technický stav%' AND substr(cState, 6, 1) NOT IN ('0', '1')"},
        {"a garage for road vehicles only",
         "SELECT cID, cType FROM tCars WHERE cDescription LIKE '%Garážováno%' AND cType IN ('A', 'L')"},
        {"no price note that takes a firm price back",
         "SELECT cID, cPriceDes FROM tCars WHERE cPrice > 0 AND cPriceDes IN "
         "(SELECT priName FROM cPriceType WHERE priValue IN ('P06', 'P11'))"},
        {"an offer price is a lowered one",
         "SELECT cID FROM tCars WHERE cPriceDes = (SELECT priName FROM cPriceType WHERE priValue = 'P05') "
         "AND NOT cPriceOld > cPrice"},
        {"the VAT kind and the payment come from their codebooks",
         "SELECT cID, cPriceTypT, cPriceTyp FROM tCars WHERE cPriceTypT NOT IN "
         "(SELECT priValue FROM cPriceType WHERE priTyp = '1') OR cPriceTyp NOT IN (SELECT payValue FROM cPayment)"},
        {"instalments and leasing only where leasing is offered",
         "SELECT cID FROM tCars WHERE cPriceTyp <> '0' AND coalesce(cLeas, '') <> 'X'"},
    };
    // SCOPED_TRACE adds the rule's text to a failure, and comparing with an empty list prints the
    // offending rows themselves.
    for (const Rule &r : rules) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(rows(QString::fromUtf8(r.sql)), QStringList());
    }

    // Equipment and state items: offered for the type, an item with a value
    // holding one of its group's values.
    QHash<int, QPair<QString, QString>> acc, acc2; // position -> types, value group
    // The CASE gives the group name aTab only for items with aTyp '1'; for all others the group is
    // empty, meaning the item is simply set or not.
    for (const QString &row : rows("SELECT aPos, aCar, CASE WHEN aTyp = '1' THEN aTab ELSE '' END FROM cAcc"))
        acc.insert(row.section('|', 0, 0).toInt(), {row.section('|', 1, 1), row.section('|', 2, 2)});
    for (const QString &row : rows("SELECT aPos, aCar, CASE WHEN aTyp = '1' THEN aTab ELSE '' END FROM cAcc2"))
        acc2.insert(row.section('|', 0, 0).toInt(), {row.section('|', 1, 1), row.section('|', 2, 2)});
    QHash<QString, QStringList> values;
    // Maps a group name to the single-character values that group allows.
    for (const QString &row : rows("SELECT aTyp, aValue FROM cAccVal"))
        values[row.section('|', 0, 0)] << row.section('|', 1, 1);
    int items = 0;
    // cAccessorie and cState hold one character per codebook position; '0' means the item is
    // absent, any other character means it is set.
    for (const QString &row : rows("SELECT cID, cType, cAccessorie, cState FROM tCars")) {
        const QStringList f = row.split('|');
        // k is the column's index in the split row: 2 for cAccessorie, checked against cAcc, and 3
        // for cState, checked against cAcc2.
        for (int k : {2, 3}) {
            const auto &codebook = k == 2 ? acc : acc2;
            for (int i = 0; i < f[k].size(); ++i) {
                const QChar v = f[k].at(i);
                if (v == '0')
                    continue;
                ++items;
                SCOPED_TRACE(qPrintable(QStringLiteral("%1 %2 position %3 = %4").arg(f[0], k == 2 ? "cAccessorie" : "cState").arg(i + 1).arg(v)));
                // The codebook position is i + 1, since the first character is position 1. ASSERT
                // ends the test at an unknown position, because the reads below need an entry.
                ASSERT_TRUE(codebook.contains(i + 1));
                const auto &[types, group] = codebook.value(i + 1);
                // The types string must contain the vehicle's type letter; for example, types "AB"
                // accepts a vehicle of type B.
                EXPECT_TRUE(types.contains(f[1])) << "offered for " << qPrintable(types) << ", the vehicle is " << qPrintable(f[1]);
                // An item without a group may only be '1'; an item with a group must hold one of
                // the values listed for that group.
                if (group.isEmpty())
                    EXPECT_EQ(v, QChar('1'));
                else
                    EXPECT_TRUE(values.value(group).contains(QString(v))) << qPrintable(group);
            }
        }
    }
    // Over a thousand set items keep the checks from passing on an almost empty stock.
    EXPECT_GT(items, 1000);

    // The version is one the model lists for the vehicle's type ("text|types|body" entries).
    int versions = 0;
    // Only vehicles that have a version, joined to their model by cSignID.
    for (const QString &row : rows("SELECT c.cID, c.cType, c.cSignType, m.cmModelList FROM tCars c "
                                   "JOIN cCarMod m ON m.cmID = c.cSignID WHERE coalesce(c.cSignType, '') <> ''")) {
        const QStringList f = row.split('|');
        // cmModelList itself contains '|', so section(3) with no end takes the rest of the line;
        // entries are split by ';' and each reads "text|types|body".
        const QStringList entries = row.section('|', 3).split(';');
        bool fits = false;
        // An entry fits when its text equals the version and its types field is empty or contains
        // the vehicle's type: "X||..." fits any type, "X|AB|..." fits only types A and B.
        for (const QString &e : entries)
            fits = fits || (e.section('|', 0, 0) == f[2] && (e.section('|', 1, 1).isEmpty() || e.section('|', 1, 1).contains(f[1])));
        EXPECT_TRUE(fits) << qPrintable(row);
        ++versions;
    }
    // More than twenty versions must be checked, so the test cannot pass with almost none.
    EXPECT_GT(versions, 20);
}

// Three unusable targets: each run must fail with a message and report no rows, and the failing
// runs must leave the files as they were.
TEST_F(StockGenTest, UnusableDatabaseWritesNothing)
{
    struct Case {
        const char *what;
        // Builds the target file for a case, using the fixture for its folder and its database.
        std::function<QString(StockGenTest &)> file;
    };
    const Case cases[] = {
        {"missing file", [](StockGenTest &t) { return t.dir.filePath(QStringLiteral("none.dll")); }},
        {"not a database",
         [](StockGenTest &t) {
             // A text file long enough to be a readable file, but not a database.
             const QString f = t.dir.filePath(QStringLiteral("text.dll"));
             QFile out(f);
             out.open(QIODevice::WriteOnly);
             out.write("this is not a database file, just some text that is long enough");
             return f;
         }},
        {"stock generated twice with one seed", [](StockGenTest &t) {
             // The first run with seed 9 succeeds; the case then hands the same database to a
             // second run with seed 9, which must fail.
             EXPECT_TRUE(generateStock(t.db, 5, 2, {}, 9).ok);
             return t.db;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A case's file is built only here in the loop, so the first run of the twice-seeded case
        // happens at this point.
        const QString file = c.file(*this);
        const StockGenResult r = generateStock(file, 5, 2, {}, 9);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        // The vehicle and part counts are checked together as a sum of zero.
        EXPECT_EQ(r.vehicles + r.parts, 0);
    }
    // The missing-file run must not have created the file.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none.dll"))));
    // The failed second run was rolled back as a whole.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tCars"), 5);
    // The five cars and two parts come from the first run; the failed second run must have added
    // none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tParts"), 2);
}

} // namespace
