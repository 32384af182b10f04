// Database files before use: the check of a file, a bad replacement moved
// aside at start, a bad working database as start error, write-ahead logs
// that travel with their database, and the journal mode on a network share.
#include "core/startupfixture.h"
#include "core/sidedb.h"
#include "support/testenv.h"

#include "app/program.h"
#include "core/app.h"
#include "core/td.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/scramble.h"
#include "platform/secrets.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Reads the 'whichDb' marker that putDatabase and putDatabaseWithLog insert into xSetup, so a test
// can tell which copy ended up under a file name after a start has renamed files.
QString whichDb(const QString &file)
{
    SideDb db(file);
    return db.text(QStringLiteral("SELECT sValue FROM xSetup WHERE sName = 'whichDb'"));
}

// Kinds of bad database files.
enum class Bad { Empty, Text, Truncated, Foreign, NoSetup };

// Returns the bytes of one kind of bad file; the scratch path is used only by the two kinds that
// need a real SQLite file built first, and callers write the returned bytes wherever their test
// needs them.
QByteArray badBytes(Bad kind, const QString &scratch)
{
    const QByteArray shipped = readAll(TestEnv::masterDatabase());
    switch (kind) {
    case Bad::Empty:
        return {};
    case Bad::Text:
        // Forty copies of one sentence: long enough to be more than a header, but with no SQLite
        // header, so the check fails on the format rather than on emptiness.
        return QByteArray("This is no database, just text that must survive.\n").repeated(40);
    case Bad::Truncated:
        // The first third keeps a valid header but loses pages; a 300 KiB file, for example, keeps
        // 100 KiB, and this case's reason pattern accepts either of two corruption wordings.
        return shipped.left(shipped.size() / 3);
    case Bad::Foreign:
    case Bad::NoSetup: {
        // Removed first because QFile::copy does not overwrite an existing file; for Foreign
        // nothing is copied back, so the result lacks tCars, as its reason pattern expects.
        QFile::remove(scratch);
        if (kind == Bad::NoSetup)
            QFile::copy(TestEnv::masterDatabase(), scratch);
        // Owner read and write so SideDb can change the copy whatever permissions it took from the
        // master.
        QFile::setPermissions(scratch, QFile::ReadOwner | QFile::WriteOwner);
        {
            SideDb db(scratch);
            db.exec(kind == Bad::Foreign ? QStringLiteral("CREATE TABLE recipes (name TEXT, steps TEXT)")
                                         : QStringLiteral("DROP TABLE xSetup"));
        }
        const QByteArray bytes = readAll(scratch);
        QFile::remove(scratch);
        return bytes;
    }
    }
    return {};
}

// One bad-file case: label names the test instance through caseName, and reason is a regular
// expression matched against the check's reason or a start error.
struct BadCase {
    const char *label;
    Bad kind;
    const char *reason; // what the check says, as a pattern
};

// Shared by three suites; \S+ stands for the file path, and every pattern but the truncated one is
// anchored at both ends, so the whole reason must match.
const BadCase kBadCases[] = {
    {"empty", Bad::Empty, "^Soubor databáze \\S+ je prázdný$"},
    {"text", Bad::Text, "^file is not a database$"},
    {"truncated", Bad::Truncated, "malformed|poškozená"},
    {"foreign", Bad::Foreign, "^Soubor \\S+ není databází programu \\(chybí tabulka tCars\\)$"},
    {"noSettingsTable", Bad::NoSetup, "^Soubor \\S+ není databází programu \\(chybí tabulka xSetup\\)$"},
};

std::string caseName(const ::testing::TestParamInfo<BadCase> &info) { return info.param.label; }

// ---------------------------------------------------------------- the check

class DatabaseCheck : public ::testing::TestWithParam<BadCase>
{
protected:
    QTemporaryDir dir;
};

TEST_P(DatabaseCheck, ABadFileIsRefusedAndLeftAsItWas)
{
    const BadCase &c = GetParam();
    const QString file = dir.filePath(QStringLiteral("Motrixd.ccu"));
    const QByteArray bytes = badBytes(c.kind, dir.filePath(QStringLiteral("scratch.db")));
    writeFile(file, bytes);
    // Taken before the check, so a connection it opened and did not remove shows as a difference
    // at the end.
    const QStringList connections = QSqlDatabase::connectionNames();

    // With RemoveCreated, the listing below expects Motrixd.ccu alone, so any -journal, -wal or
    // -shm file the check's open made must be gone.
    const TD::FileCheck check = TD::checkDatabaseFile(file, TD::Companions::RemoveCreated);
    EXPECT_FALSE(check.ok);
    EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.reason)).match(check.reason).hasMatch()) << s(check.reason);
    EXPECT_EQ(readAll(file), bytes) << "the check only reads";
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("Motrixd.ccu*")}, QDir::Files),
              QStringList{QStringLiteral("Motrixd.ccu")});
    EXPECT_EQ(QSqlDatabase::connectionNames(), connections) << "the check's connection is gone";
}

INSTANTIATE_TEST_SUITE_P(Files, DatabaseCheck, ::testing::ValuesIn(kBadCases), caseName);

// A read-only copy of the shipped database passes with its bytes unchanged, and a path that does
// not exist fails.
TEST(DatabaseCheckGood, TheShippedDatabasePassesAndIsNotWritten)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Motrix.dll"));
    ASSERT_TRUE(QFile::copy(TestEnv::masterDatabase(), file));
    // Read-only on disk too: the check needs no write access.
    QFile::setPermissions(file, QFile::ReadOwner);
    const TD::FileCheck check = TD::checkDatabaseFile(file);
    EXPECT_TRUE(check.ok) << s(check.reason);
    EXPECT_EQ(readAll(file), readAll(TestEnv::masterDatabase()));
    EXPECT_FALSE(TD::checkDatabaseFile(dir.filePath(QStringLiteral("none.dll"))).ok);
}

// Builds in a copy the state a crashed writer leaves and expects the check to roll it back, delete
// the journal and pass.
TEST(DatabaseCheckGood, ADatabaseAWriterLeftHalfWayIsRolledBackAndPasses)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("writer.db"));
    const QString copy = dir.filePath(QStringLiteral("Motrix.dll"));
    ASSERT_TRUE(QFile::copy(TestEnv::masterDatabase(), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    {
        SideDb db(file);
        // DELETE mode writes changed pages into the main file and keeps the originals in the
        // journal; in WAL mode the main file would stay untouched and nothing would need rolling
        // back.
        db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        // Five pages of cache; the 500 rows below, 200 hex characters each, come to about 100 KB.
        db.exec(QStringLiteral("PRAGMA cache_size=5"));
        db.exec(QStringLiteral("BEGIN"));
        // More than the cache holds: pages reach the file before the commit.
        db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                               "INSERT INTO xSetup (sName, sValue, sSave) SELECT 'half' || i, hex(randomblob(100)), '0' FROM n"));
        // The state a crash leaves: the file and its hot journal, nobody holding them.
        ASSERT_TRUE(QFileInfo::exists(file + QStringLiteral("-journal")));
        // Main file first, then its journal, both while the transaction is open, so the copy holds
        // the half-written pages and the journal that undoes them.
        ASSERT_TRUE(QFile::copy(file, copy));
        ASSERT_TRUE(QFile::copy(file + QStringLiteral("-journal"), copy + QStringLiteral("-journal")));
        // Only the writer's own file is rolled back; the copy keeps the crash state.
        db.exec(QStringLiteral("ROLLBACK"));
    }
    const TD::FileCheck check = TD::checkDatabaseFile(copy);
    EXPECT_TRUE(check.ok) << s(check.reason);
    // The journal is gone only if the check replayed it.
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("-journal")));
    SideDb db(copy);
    // No 'half' row is left: the rows that reached the file were undone.
    EXPECT_EQ(s(db.text(QStringLiteral("SELECT count(*) FROM xSetup WHERE sName LIKE 'half%'"))), "0");
}

// ---------------------------------------------------------------- start

class DatabaseStart : public StartupFixture
{
protected:
    // Each start test begins with the language files and both archives in place, so it adds only
    // the database files it varies.
    void SetUp() override
    {
        StartupFixture::SetUp();
        putLanguage();
        putArchive(QStringLiteral("resInit.dll"));
        putArchive(QStringLiteral("resInitSub.dll"));
    }

    // Names in the program folder matching a wildcard, sorted by name; used to find files a start
    // moved aside or renamed.
    QStringList files(const QString &pattern) const { return QDir(m_folder).entryList({pattern}, QDir::Files, QDir::Name); }

    // A copy of the shipped database that says which one it is.
    void putDatabase(const QString &name, const QString &which) const
    {
        // The fixture's copy first, then the marker row; the SideDb closes when the function
        // returns.
        StartupFixture::putDatabase(name);
        SideDb db(path(name));
        db.exec(QStringLiteral("INSERT INTO xSetup (sName, sValue, sSave) VALUES ('whichDb', '%1', '0')").arg(which));
    }
    static QString logText() { return app().logInfo->logLines().join('\n'); }
};

class BadReplacement : public DatabaseStart, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadReplacement, IsMovedAsideAndTheWorkingDatabaseStays)
{
    const BadCase &c = GetParam();
    putDatabase(QStringLiteral("Motrix.dll"), QStringLiteral("working"));
    const QByteArray bad = badBytes(c.kind, path(QStringLiteral("scratch.db")));
    writeFile(path(QStringLiteral("Motrixd.ccu")), bad);

    // 1 is what a start without errors returns in these tests; 99 marks the failed starts below.
    EXPECT_EQ(start(), 1) << s(errors().join('\n'));
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(s(app().td->databaseFile(TD::Main)), s(path(QStringLiteral("Motrix.dll"))));
    // The name moved to ends in two groups of six digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("DB - Motrixd.ccu - not used, moved aside as Motrixd.ccu.bad-\\d{6}-\\d{6} - "))
                    .match(logText())
                    .hasMatch())
        << s(logText());
    finish();

    EXPECT_EQ(s(whichDb(path(QStringLiteral("Motrix.dll")))), "working");
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Motrixd.ccu"))));
    const QStringList aside = files(QStringLiteral("Motrixd.ccu.bad-*"));
    ASSERT_EQ(aside.size(), 1) << s(aside.join(' '));
    EXPECT_EQ(readAll(path(aside.first())), bad) << "kept for a look";
    EXPECT_TRUE(files(QStringLiteral("Motrix-*")).isEmpty()) << "the working database is not moved";

    // Later starts go on as normal.
    EXPECT_EQ(start(), 1) << s(errors().join('\n'));
}

INSTANTIATE_TEST_SUITE_P(Files, BadReplacement, ::testing::ValuesIn(kBadCases), caseName);

// Without Motrix.dll the bad replacement is still moved aside, and the start fails with two
// errors: the no-database message, then one naming the .bad- file.
TEST_F(DatabaseStart, ABadReplacementWithoutAWorkingDatabaseIsMovedAsideAndReported)
{
    writeFile(path(QStringLiteral("Motrixd.ccu")), {});
    EXPECT_EQ(start(), 99);
    ASSERT_EQ(errors().size(), 2) << s(errors().join('\n'));
    EXPECT_EQ(errors().at(0), kNoDatabase);
    EXPECT_TRUE(errors().at(1).contains(QStringLiteral("Motrixd.ccu.bad-"))) << s(errors().at(1));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Motrix.dll"))));
    // One file remains under the Motrixd.ccu prefix and it is not Motrixd.ccu itself, so it is the
    // moved copy.
    EXPECT_EQ(files(QStringLiteral("Motrixd.ccu*")).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Motrixd.ccu"))));
}

class BadWorkingDatabase : public DatabaseStart, public ::testing::WithParamInterface<BadCase> {};

// A bad Motrix.dll is a start error: one error line with the check's reason, the error page, no
// main connection, and the file left byte for byte with no side files.
TEST_P(BadWorkingDatabase, IsAStartErrorAndStaysAsItWas)
{
    const BadCase &c = GetParam();
    const QByteArray bad = badBytes(c.kind, path(QStringLiteral("scratch.db")));
    writeFile(path(QStringLiteral("Motrix.dll")), bad);

    EXPECT_EQ(start(), 99);
    ASSERT_EQ(errors().size(), 1) << s(errors().join('\n'));
    // The line is ' - ' followed by the reason; mid(3) drops those three characters before
    // matching.
    EXPECT_TRUE(errors().first().startsWith(QStringLiteral(" - ")));
    EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.reason)).match(errors().first().mid(3)).hasMatch())
        << s(errors().first());
    EXPECT_EQ(s(app().logInfo->page()), "pgError");
    EXPECT_FALSE(app().td->isConnected(TD::Main));
    finish();
    EXPECT_EQ(readAll(path(QStringLiteral("Motrix.dll"))), bad);
    EXPECT_EQ(files(QStringLiteral("Motrix.dll*")), QStringList{QStringLiteral("Motrix.dll")});
}

INSTANTIATE_TEST_SUITE_P(Files, BadWorkingDatabase, ::testing::ValuesIn(kBadCases), caseName);

// A database whose last rows are only in its write-ahead log: made in a
// folder of its own and copied with the log while the writer is still open.
void putDatabaseWithLog(const QString &target, const QString &which)
{
    QTemporaryDir staging;
    const QString file = staging.filePath(QStringLiteral("db"));
    ASSERT_TRUE(QFile::copy(TestEnv::masterDatabase(), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    SideDb db(file);
    // WAL with automatic checkpoints off: the inserted row stays in the -wal file while the writer
    // is open.
    db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    db.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    db.exec(QStringLiteral("INSERT INTO xSetup (sName, sValue, sSave) VALUES ('whichDb', '%1', '0')").arg(which));
    // Both files are copied while db is still open, so the target's marker row exists only in its
    // log; the assert below checks the log is not empty.
    ASSERT_TRUE(QFile::copy(file, target));
    ASSERT_TRUE(QFile::copy(file + QStringLiteral("-wal"), target + QStringLiteral("-wal")));
    ASSERT_GT(QFileInfo(target + QStringLiteral("-wal")).size(), 0);
}

// The replacement must become Motrix.dll and read 'new', which only its log holds, and the old one
// a single Motrix-*.dll reading 'old', so each log moved with its own file.
TEST_F(DatabaseStart, WriteAheadLogsTravelWithTheirDatabases)
{
    putDatabaseWithLog(path(QStringLiteral("Motrix.dll")), QStringLiteral("old"));
    putDatabaseWithLog(path(QStringLiteral("Motrixd.ccu")), QStringLiteral("new"));

    EXPECT_EQ(start(), 1) << s(errors().join('\n'));
    finish();
    EXPECT_EQ(s(whichDb(path(QStringLiteral("Motrix.dll")))), "new");
    const QStringList dated = files(QStringLiteral("Motrix-*.dll"));
    ASSERT_EQ(dated.size(), 1) << s(files(QStringLiteral("*")).join(' '));
    EXPECT_EQ(s(whichDb(path(dated.first()))), "old");
    EXPECT_TRUE(files(QStringLiteral("Motrixd.ccu*")).isEmpty()) << s(files(QStringLiteral("Motrixd.ccu*")).join(' '));
}

// With no working database the replacement and its log become Motrix.dll, so 'new' is still
// readable.
TEST_F(DatabaseStart, AReplacementAloneTakesItsLogAlong)
{
    putDatabaseWithLog(path(QStringLiteral("Motrixd.ccu")), QStringLiteral("new"));

    EXPECT_EQ(start(), 1) << s(errors().join('\n'));
    finish();
    EXPECT_EQ(s(whichDb(path(QStringLiteral("Motrix.dll")))), "new");
    EXPECT_TRUE(files(QStringLiteral("Motrixd.ccu*")).isEmpty()) << s(files(QStringLiteral("Motrixd.ccu*")).join(' '));
}

// ---------------------------------------------------------------- journal mode

TEST(DatabaseJournal, ANetworkShareKeepsARollbackJournal)
{
    // Each case opens a copy through TD and reads back the journal mode: WAL on a local disk,
    // DELETE on a network share even when the file was left in WAL mode.
    struct Case {
        const char *label;
        bool network;
        bool fileInWal; // the file was left in WAL mode by an earlier run
        const char *mode;
    };
    const Case cases[] = {
        {"local", false, false, "wal"},
        {"network", true, false, "delete"},
        {"network, file left in WAL mode", true, true, "delete"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Motrix.dll"));
        ASSERT_TRUE(QFile::copy(TestEnv::masterDatabase(), file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        // journal_mode=WAL is stored in the database file itself, so this copy opens in WAL unless
        // TD switches it back.
        if (c.fileInWal) {
            SideDb db(file);
            db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        }
        TD td;
        td.setNetworkShare(c.network);
        ASSERT_EQ(td.openDatabase(TD::Main, file), 0);
        QSqlQuery q(td.database(TD::Main));
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
        EXPECT_EQ(s(q.value(0).toString().toLower()), c.mode);
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO xSetup (sName, sValue, sSave) VALUES ('x', 'y', '0')")));
        // A write creates a -wal file only in WAL mode, so its presence confirms the mode read
        // above.
        EXPECT_EQ(QFileInfo::exists(file + QStringLiteral("-wal")), !c.network);
        // The statement is released before its connection is closed.
        q.finish();
        td.closeConnection(TD::Main);
    }
}

} // namespace
