// The installation builder run as a program: an installation laid out for a
// given portal carries its address; an address that is no web address is
// refused before anything is written.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// code stays -1 when the tool did not end normally within the time limit.
struct ToolRun {
    int code = -1;
    QString output;
};

// Output and errors are merged so a failed assertion shows everything the tool printed. The
// arguments are the source folder, the target folder and this test program's path, followed by the
// extras.
ToolRun mkinstall(const QStringList &extra, const QString &folder)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(MOTRIX_BUILD_DIR "/tools/mkinstall/mkinstall"),
            QStringList{QStringLiteral(MOTRIX_SOURCE_DIR), folder, QCoreApplication::applicationFilePath()} + extra);
    ToolRun r;
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit)
        r.code = p.exitCode();
    // Read after the process has finished, so this collects all of its output.
    r.output = QString::fromLocal8Bit(p.readAll());
    return r;
}

QString setting(const QString &database, const QString &name)
{
    // A unique connection name keeps repeated calls apart. The database object lives in the inner
    // block, so it is gone before removeDatabase is called.
    const QString connection = QUuid::createUuid().toString();
    // Returned when no row matches, so a missing setting shows up plainly in the comparison.
    QString value = QStringLiteral("<no row>");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(database);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT sValue FROM xSetup WHERE sName = ?"));
        q.addBindValue(name);
        EXPECT_TRUE(q.exec());
        if (q.next())
            value = q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(connection);
    return value;
}

TEST(MkInstall, AnInstallationForAGivenPortalCarriesItsAddress)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("dealer"));
    const ToolRun built = mkinstall({QStringLiteral("--portal"), QStringLiteral("https://portal.firma.cz/")}, folder);
    ASSERT_EQ(built.code, 0) << built.output.toStdString();
    // The trailing slash given on the command line is not in the stored value.
    EXPECT_EQ(setting(folder + QStringLiteral("/Motrix.dll"), QStringLiteral("portalServer")).toStdString(),
              "https://portal.firma.cz");

    const QString refused = dir.filePath(QStringLiteral("refused"));
    // Without a scheme the address is refused: the tool exits with 1, its output names the
    // address, and the target folder is never created.
    const ToolRun bad = mkinstall({QStringLiteral("--portal"), QStringLiteral("portal.firma.cz")}, refused);
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.output.contains(QStringLiteral("portal.firma.cz"))) << bad.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(refused));
}

} // namespace
