// The database stays locked while the program runs, whatever its file
// choosers list: another process (an unattended start, a backup, a reader)
// must see the database in use and leave its write-ahead log alone, so a
// vehicle saved afterwards survives the program being killed.
#include "support/testenv.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Whether some process holds one of SQLite's locks on the database file
// (its shared range starts two bytes after the pending byte at 1 GiB).
bool lockedByAnotherProcess(const QString &file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0x40000000;
    probe.l_len = 512;
    const bool locked = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

// A reader in this process: opens the database, reads, closes. A reader
// that finds nobody else holding the file checkpoints and deletes the log.
int countVehicles(const QString &file, const QString &id = {})
{
    const QString name = QUuid::createUuid().toString();
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(id.isEmpty() ? QStringLiteral("SELECT count(*) FROM tCars")
                                   : QStringLiteral("SELECT count(*) FROM tCars WHERE cID = ?"));
            if (!id.isEmpty())
                q.addBindValue(id);
            if (q.exec() && q.next())
                n = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return n;
}

bool readLine(QProcess &p, const QByteArray &expected)
{
    while (!p.canReadLine())
        if (!p.waitForReadyRead(20000))
            return false;
    const QByteArray line = p.readLine().trimmed();
    EXPECT_EQ(line.toStdString(), expected.toStdString());
    return line == expected;
}

struct Case {
    const char *chooser;  // "" the program's chooser, "plain" Qt's ordinary dialog,
                          // "plain-named" the same after the start named the database files
    bool keepsLock;
};

class DatabaseLock : public ::testing::TestWithParam<Case>
{
};

TEST_P(DatabaseLock, ListingTheProgramFolderLeavesTheDatabaseInUseAndASaveSurvivesAKill)
{
    const Case c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString db = folder.filePath(QStringLiteral("Motrix.dll"));
    ASSERT_TRUE(QFile::copy(TestEnv::masterDatabase(), db));
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    const int before = countVehicles(db);
    ASSERT_GE(before, 0);

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{db, folder.path()};
    if (*c.chooser)
        args << QString::fromLatin1(c.chooser);
    program.start(QStringLiteral(MOTRIX_DBLOCK_CHILD), args);
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(readLine(program, "listed"));

    EXPECT_EQ(lockedByAnotherProcess(db), c.keepsLock) << "the program's lock on the database";
    EXPECT_EQ(countVehicles(db), before); // another user reads and closes
    EXPECT_EQ(QFileInfo::exists(db + QStringLiteral("-wal")), c.keepsLock) << "the live log";

    program.write("save\n");
    ASSERT_TRUE(readLine(program, "saved"));
    program.kill(); // a crash: nothing closes the database
    program.waitForFinished(10000);

    EXPECT_EQ(countVehicles(db, QStringLiteral("lock-kept")), c.keepsLock ? 1 : 0) << "the vehicle saved before the kill";
}

// The second case shows the check is real: a chooser that reads the files it
// lists drops the program's lock and the saved vehicle is lost. The third:
// with the database files named as the program's start names them, even
// such a chooser (Qt's save dialog) leaves them unread.
INSTANTIATE_TEST_SUITE_P(Choosers, DatabaseLock,
                         ::testing::Values(Case{"", true}, Case{"plain", false}, Case{"plain-named", true}),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             const std::string c = info.param.chooser;
                             return c.empty() ? std::string("ProgramChooser")
                                              : c == "plain" ? std::string("QtPlainDialog")
                                                             : std::string("QtPlainDialogDatabaseNamed");
                         });

} // namespace
