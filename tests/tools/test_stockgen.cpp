// The stock generator on copies of the shipped database: rows of every kind,
// filled columns, rows the vehicle list shows, photo files, repeatability, and
// files that are not usable databases.
#include "support/testenv.h"
#include "stockgen.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QImage>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>

namespace {

class StockGenTest : public ::testing::Test
{
public:
    QTemporaryDir dir;
    QString db;
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("Motrix.dll"));
        ASSERT_TRUE(QFile::copy(TestEnv::masterDatabase(), db));
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    }
    // The rows of a query as text lines (column values joined by "|").
    QStringList rows(const QString &sql, const QString &file = {})
    {
        QStringList out;
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            c.setDatabaseName(file.isEmpty() ? db : file);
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
    int count(const QString &sql) { return rows(sql).value(0).toInt(); }
};

TEST_F(StockGenTest, FillsVehiclesPartsAndPhotos)
{
    const QString photos = dir.filePath(QStringLiteral("Foto"));
    const StockGenResult r = generateStock(db, 25, 12, photos, 7);
    ASSERT_TRUE(r.ok) << qPrintable(r.error);
    EXPECT_EQ(r.vehicles, 25);
    EXPECT_EQ(r.parts, 12);

    EXPECT_EQ(count("SELECT COUNT(*) FROM tCars"), 25);
    // Every vehicle passes the vehicle list's fixed condition and joins its codebooks.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tCars WHERE (wDel IS NULL OR wDel = '') AND cType <> ''"), 25);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tCars c JOIN cCarMod m ON c.cSign = m.cmSignID AND m.cmLevel = 0"), 25);
    // The first vehicles cover every vehicle type.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT cType) FROM tCars"), count("SELECT COUNT(*) FROM cCarTy"));
    // Columns the lists, the editor and the upload rely on.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tCars WHERE cID LIKE 'c%' AND LENGTH(cID) = 16 AND cSignMod <> '' "
                    "AND cPrice > 0 AND cColor <> '' AND cIdent <> '' AND LENGTH(cVin) = 17 "
                    "AND LENGTH(cAccessorie) = 200 AND LENGTH(cState) = 80 AND LENGTH(cMagazine) = 15 "
                    "AND cDateMake LIKE '__.____' AND sDateIn <> '' AND wStateCar IN (0, 1, 2)"),
              25);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tParts p JOIN cPartKat k ON p.pKatID = k.pKatID "
                    "WHERE p.pKatPath = k.pKatPath AND p.pPrice > 0 AND p.pID LIKE 'p%'"),
              12);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tPartsParam pp LEFT JOIN tParts p ON pp.ppID = p.pID WHERE p.pID IS NULL"), 0);

    // Photo rows agree with the counts and main photos, and both files exist.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tCars c WHERE c.cFoto <> (SELECT COUNT(*) FROM tFoto f WHERE f.fCar = c.cID)"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tCars c WHERE c.cFoto > 0 AND c.cFotoMain NOT IN "
                    "(SELECT fFoto FROM tFoto WHERE fCar = c.cID AND fMain = 1)"),
              0);
    const QStringList carPhotos = rows("SELECT fFoto FROM tFoto");
    const QStringList partPhotos = rows("SELECT fPID || '/' || fFoto FROM tPartsFoto");
    EXPECT_GE(carPhotos.size(), 25);
    EXPECT_EQ(r.photos, carPhotos.size() + partPhotos.size());
    for (const QString &f : carPhotos) {
        EXPECT_TRUE(QFileInfo::exists(photos + '/' + f + ".jpg")) << qPrintable(f);
        EXPECT_TRUE(QFileInfo::exists(photos + '/' + f + "B.jpg")) << qPrintable(f);
    }
    for (const QString &f : partPhotos)
        EXPECT_TRUE(QFileInfo::exists(photos + "/parts/" + f + "B.jpg")) << qPrintable(f);
    QImage small(photos + '/' + carPhotos.first() + ".jpg");
    EXPECT_EQ(small.size(), QSize(280, 210));
}

TEST_F(StockGenTest, SameSeedGivesSameStock)
{
    const QString second = dir.filePath(QStringLiteral("second.dll"));
    ASSERT_TRUE(QFile::copy(db, second));
    ASSERT_TRUE(generateStock(db, 40, 10, {}, 3).ok);
    ASSERT_TRUE(generateStock(second, 40, 10, {}, 3).ok);
    const QString cars = QStringLiteral("SELECT * FROM tCars ORDER BY cID");
    const QString parts = QStringLiteral("SELECT * FROM tParts ORDER BY pID");
    EXPECT_EQ(rows(cars), rows(cars, second));
    EXPECT_EQ(rows(parts), rows(parts, second));
    EXPECT_EQ(count("SELECT COUNT(*) FROM tFoto"), 0); // no folder, no photos
}

TEST_F(StockGenTest, UnusableDatabaseWritesNothing)
{
    struct Case {
        const char *what;
        std::function<QString(StockGenTest &)> file;
    };
    const Case cases[] = {
        {"missing file", [](StockGenTest &t) { return t.dir.filePath(QStringLiteral("none.dll")); }},
        {"not a database",
         [](StockGenTest &t) {
             const QString f = t.dir.filePath(QStringLiteral("text.dll"));
             QFile out(f);
             out.open(QIODevice::WriteOnly);
             out.write("this is not a database file, just some text that is long enough");
             return f;
         }},
        {"stock generated twice with one seed", [](StockGenTest &t) {
             EXPECT_TRUE(generateStock(t.db, 5, 2, {}, 9).ok);
             return t.db;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = c.file(*this);
        const StockGenResult r = generateStock(file, 5, 2, {}, 9);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(r.vehicles + r.parts, 0);
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none.dll"))));
    // The failed second run was rolled back as a whole.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tCars"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tParts"), 2);
}

} // namespace
