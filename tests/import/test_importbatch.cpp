// "motrix batch /FI:feed.xml" as the system scheduler runs it: the feed is
// imported unattended, each vehicle's result goes to the batch log, and a
// feed that cannot be read ends the run with status 1 and changes nothing.
#include "support/testenv.h"

#include "platform/paths.h"
#include "platform/scramble.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Converts a QString to std::string for gtest comparisons and failure messages.
std::string s(const QString &t) { return t.toStdString(); }

// Builds a program folder in a temporary directory: the built executable, two resource files, a
// scrambled dictionary and a copy of the master database. A second temporary directory serves as
// home, and each test runs the executable in batch mode as a child process.
class ImportBatch : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    QTemporaryDir m_home;
    // m_dir is declared before this member, so it is constructed first; path() then appends names
    // directly, so every file lands in this folder.
    QString m_folder = paths::folder(m_dir.path());

    QString path(const QString &name) const { return m_folder + name; }

    void SetUp() override
    {
        const QString program = QStringLiteral(MOTRIX_BUILD_DIR "/motrix");
        // The copy fails when the executable has not been built, and the message says so. The
        // permissions that follow add owner execute so the copy can be started.
        ASSERT_TRUE(QFile::copy(program, path(QStringLiteral("motrix")))) << "build the motrix target";
        QFile::setPermissions(path(QStringLiteral("motrix")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const char *name : {"resInit.dll", "resInitSub.dll"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(MOTRIX_BUILD_DIR "/install/") + QLatin1String(name), path(QLatin1String(name))))
                << "build the 'resources' target";
        // The dictionary is written through scrambleToFile instead of being copied like the other
        // files.
        ASSERT_TRUE(scrambleToFile(path(QStringLiteral("resLang.dll")), TestEnv::dictionaryText()));
        ASSERT_TRUE(QFile::copy(TestEnv::masterDatabase(), path(QStringLiteral("Motrix.dll"))));
        // Owner write access lets the batch run change the database copy that scalar() later
        // reads.
        QFile::setPermissions(path(QStringLiteral("Motrix.dll")), QFile::ReadOwner | QFile::WriteOwner);
    }

    void writeFeed(const QByteArray &bytes) const
    {
        QFile f(path(QStringLiteral("feed.xml")));
        // Truncate makes each write replace the whole feed, so a later run sees only the new
        // content.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    struct Outcome { int exitCode = -1; QString err; };
    Outcome runBatch(const QStringList &args) const
    {
        QProcess p;
        // Points HOME, the config and the runtime directories at the temporary home so the child
        // never touches the user's own settings. The offscreen platform lets it run without a
        // display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_home.path());
        p.start(path(QStringLiteral("motrix")), QStringList{QStringLiteral("batch")} + args);
        Outcome o;
        // Allows ten seconds to start and thirty to finish. A crash or a timeout leaves exitCode
        // at -1, and a process that did not finish is killed.
        if (p.waitForStarted(10000) && p.waitForFinished(30000))
            o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        else
            p.kill();
        o.err = QString::fromUtf8(p.readAllStandardError());
        return o;
    }

    QString scalar(const QString &sql) const
    {
        // Each call opens its own connection under a unique name and reads the first column of the
        // first row, giving an empty string on any failure. The inner block destroys the
        // QSqlDatabase handle before removeDatabase, as Qt requires.
        const QString name = QUuid::createUuid().toString();
        QString out;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path(QStringLiteral("Motrix.dll")));
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(sql) && q.next())
                    out = q.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    }

    QString batchLog() const
    {
        QString text;
        const QDir log(path(QStringLiteral("Log")));
        // Reads every batch-*.log file in the Log folder, so messages from several runs are
        // searched together.
        for (const QString &f : log.entryList({QStringLiteral("batch-*.log")}, QDir::Files)) {
            QFile file(log.filePath(f));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
};

const char *const kFeed =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<teas><cars>\n"
    "<car><car_id>T1</car_id><vyrobce>Škoda</vyrobce><model>Fabia</model><price>150000</price></car>\n"
    "<car><car_id>T2</car_id><vyrobce>BMW</vyrobce><model>Řada 3 320d</model></car>\n"
    "</cars></teas>\n";

} // namespace

TEST_F(ImportBatch, AFeedIsImportedUnattendedAndABrokenOneEndsWithStatusOne)
{
    writeFeed(kFeed);
    Outcome o = runBatch({QStringLiteral("/FI:feed.xml")});
    ASSERT_EQ(o.exitCode, 0) << s(o.err);
    // Both cars of the feed are stored with import mark X and state 1, and the feed's source name
    // is stored as the last import.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE sImp = 'X' AND wStateCar = 1")), QStringLiteral("2"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT sValue FROM xSetup WHERE sName = 'appLastImport'")), QStringLiteral("teas"));
    const QString log = batchLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Nové - Škoda Fabia"))) << s(log);
    EXPECT_TRUE(log.contains(QStringLiteral("Nové - BMW 320d"))) << s(log);

    // The same feed cut short: status 1, the file on standard error, no vehicle marked.
    writeFeed(QByteArray(kFeed).left(150));
    // The first 150 bytes stop the document before it closes. The run must end with status 1 and
    // name the file on standard error.
    o = runBatch({QStringLiteral("/FI:feed.xml")});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.contains(QStringLiteral("feed.xml"))) << s(o.err);
    // No vehicle from the earlier import is put into state 99 by the refused feed.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE wStateCar = 99")), QStringLiteral("0"));
    EXPECT_TRUE(batchLog().contains(QStringLiteral("Chyba importu"))) << "the message window is logged";
}

TEST_F(ImportBatch, AnEmptyFullFeedDeletesNothingAndEndsWithStatusThree)
{
    writeFeed(kFeed);
    // The first import fills the database, so any deletion by the next run would show.
    ASSERT_EQ(runBatch({QStringLiteral("/FI:feed.xml")}).exitCode, 0);
    // The dealer system's export broke off but closed its document.
    writeFeed("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<teas><cars>\n</cars></teas>\n");
    const Outcome o = runBatch({QStringLiteral("/FI:feed.xml")});
    // The new feed is well formed but has no car. The run ends with status 3, no vehicle goes to
    // state 99, and the log says the feed holds no vehicle.
    EXPECT_EQ(o.exitCode, 3) << s(o.err);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE wStateCar = 99")), QStringLiteral("0"));
    EXPECT_TRUE(batchLog().contains(QStringLiteral("neobsahuje žádné vozidlo"))) << s(batchLog());
}
