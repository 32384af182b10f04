// Unattended runs ("batch"): the real program started the way the system
// scheduler starts it, and the same run inside the test process.
#include "support/programrun.h"
#include "support/testenv.h"

#include "app/program.h"
#include "core/app.h"
#include "core/td.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "mainwindow/tfmain.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/scramble.h"
#include "platform/secrets.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Turns a QString into a std::string so gtest comparisons and failure messages print the text
// readably.
std::string s(const QString &t) { return t.toStdString(); }

QString scalarOn(const QString &file, const QString &sql)
{
    // A fresh UUID in the connection name keeps this connection apart from every other one open in
    // the process, including those the program opens when it runs in-process.
    const QString name = QStringLiteral("batch-") + QUuid::createUuid().toString();
    QString out;
    {
        // Returns the first column of the first row as text. When the file cannot be opened, the
        // statement fails or it yields no row, the result is an empty string.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                out = q.value(0).toString();
        }
        // The inner block ends db's lifetime before removeDatabase, which Qt needs so the
        // connection is no longer in use when it is removed.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Runs one statement on the database file through its own short-lived connection. It fails the
// calling test when the file will not open or the statement fails, and prints the statement with
// the failure.
void execOn(const QString &file, const QString &sql)
{
    const QString name = QStringLiteral("batch-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // ASSERT_TRUE in a void function returns from this function only, not from the calling
        // test.
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << s(sql);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Each test gets two temporary directories. m_dir holds the program folder and m_home stands in
// for the home directory of the started process, so neither a run nor its settings touch the real
// user's files.
class BatchRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_home.isValid());
        // path() joins names straight onto m_folder, so every file the tests create or check is
        // placed relative to the form paths::folder returns here.
        m_folder = paths::folder(m_dir.path());
    }

    void TearDown() override
    {
        // Runs after every test, including one stopped by a failed assertion, with the same folder
        // the test used.
        endProgramRun(m_folder);
    }

    QString path(const QString &name) const { return m_folder + name; }

    // The program folder: the program itself and, when asked, the database.
    void makeFolder(bool database) const
    {
        const QString program = QStringLiteral(MOTRIX_BUILD_DIR "/motrix");
        ASSERT_TRUE(QFile::copy(program, path(QStringLiteral("motrix")))) << "build the motrix target";
        // Owner read, write and execute are set explicitly so the copy can be started whatever
        // permissions the source had.
        QFile::setPermissions(path(QStringLiteral("motrix")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const char *name : {"resInit.dll", "resInitSub.dll"}) {
            const QString built = QStringLiteral(MOTRIX_BUILD_DIR "/install/") + QLatin1String(name);
            ASSERT_TRUE(QFile::copy(built, path(QLatin1String(name)))) << s(built) << ": build the 'resources' target";
        }
        ASSERT_TRUE(scrambleToFile(path(QStringLiteral("resLang.dll")), TestEnv::dictionaryText()));
        // Leaving the database out lets a test check what the program does when it cannot find
        // one.
        if (database) {
            ASSERT_TRUE(QFile::copy(TestEnv::masterDatabase(), path(QStringLiteral("Motrix.dll"))));
            // Owner-writable because both the run and execOn change this copy; the master database
            // stays untouched.
            QFile::setPermissions(path(QStringLiteral("Motrix.dll")), QFile::ReadOwner | QFile::WriteOwner);
        }
    }

    // The defaults describe a run that never finished. exitCode also stays -1 when the process
    // crashed or was killed.
    struct Outcome {
        bool finished = false;
        int exitCode = -1;
        qint64 ms = 0;
        QString out;
        QString err;
    };

    // Runs the program as the scheduler does: no terminal, a home of its own.
    Outcome runProgram(const QStringList &args, bool withDisplay = true) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR all point into m_home, so anything the program
        // stores per user lands in the temporary home.
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        if (withDisplay) {
            // With a display, the offscreen platform lets windows be created without a screen.
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            // Without a display, every variable that could name a display or platform is removed,
            // so the process starts the way a job with no session would.
            for (const char *v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                env.remove(QLatin1String(v));
        }
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_home.path());
        QElapsedTimer t;
        t.start();
        p.start(path(QStringLiteral("motrix")), args);
        Outcome o;
        // The process must start within 10 s and finish within 30 s. Because of the short-circuit,
        // a process that never starts is not also waited on. A program stuck waiting for input
        // counts as not finished.
        o.finished = p.waitForStarted(10000) && p.waitForFinished(30000);
        o.ms = t.elapsed();
        // An unfinished process is killed and reaped so it does not outlive the test and its
        // output can still be read below.
        if (!o.finished) {
            p.kill();
            p.waitForFinished(5000);
        }
        // The exit code only counts on a normal exit; a crash or the kill above gives -1, which no
        // test expects.
        o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        o.out = QString::fromUtf8(p.readAllStandardOutput());
        o.err = QString::fromUtf8(p.readAllStandardError());
        return o;
    }

    // Collects the lines of every batch-*.log file under the folder's Log directory, skipping
    // empty lines. A missing directory or unreadable file simply adds nothing.
    QStringList batchLogLines() const
    {
        QStringList lines;
        const QDir log(path(QStringLiteral("Log")));
        for (const QString &f : log.entryList({QStringLiteral("batch-*.log")}, QDir::Files)) {
            QFile file(log.filePath(f));
            if (file.open(QIODevice::ReadOnly))
                lines += QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        }
        return lines;
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_home;
    QString m_folder;
};

TEST_F(BatchRun, AStartErrorEndsWithStatusOneAndTheErrorList)
{
    // With no database in the folder, the start must fail on its own within 10 s instead of
    // waiting for an answer.
    makeFolder(false);
    const Outcome o = runProgram({QStringLiteral("batch")});
    ASSERT_TRUE(o.finished) << "the program waited for someone";
    EXPECT_EQ(o.exitCode, 1) << s(o.err);
    EXPECT_LT(o.ms, 10000);
    // The error list goes to stderr one entry per line, each starting with " - ", and the whole
    // line must match.
    EXPECT_TRUE(o.err.split('\n').contains(QStringLiteral(" - Nebyla nalezena potřebná databáze!"))) << s(o.err);
    // A failed start must not create the database it could not find.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Motrix.dll"))));
}

TEST_F(BatchRun, AnEmptyDatabaseFileEndsWithStatusOneAndStaysEmpty)
{
    // A zero-byte database file must be reported as empty and left exactly as it was, not filled
    // in.
    makeFolder(false);
    QFile empty(path(QStringLiteral("Motrix.dll")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const Outcome o = runProgram({QStringLiteral("batch")});
    ASSERT_TRUE(o.finished) << "the program waited for someone";
    EXPECT_EQ(o.exitCode, 1) << s(o.err);
    EXPECT_TRUE(o.err.split('\n').contains(QStringLiteral(" - Soubor databáze Motrix.dll je prázdný"))) << s(o.err);
    EXPECT_EQ(QFileInfo(path(QStringLiteral("Motrix.dll"))).size(), 0);
}

TEST_F(BatchRun, ABadReplacementIsMovedAsideAndTheBatchLogSaysSo)
{
    makeFolder(true);
    // 4096 bytes of 'x' are not a usable replacement file. The run must still succeed, remove the
    // file from its place and say so in the batch log.
    QFile junk(path(QStringLiteral("Motrixd.ccu")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    const Outcome o = runProgram({QStringLiteral("batch")});
    ASSERT_TRUE(o.finished) << "the program waited for someone";
    EXPECT_EQ(o.exitCode, 0) << s(o.err);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Motrixd.ccu"))));
    bool logged = false;
    // Once a matching line is found, logged stays true through the rest of the loop.
    for (const QString &line : batchLogLines())
        logged = logged || (line.contains(QStringLiteral("Motrixd.ccu")) && line.contains(QStringLiteral("moved aside")));
    EXPECT_TRUE(logged) << s(batchLogLines().join('\n'));
}

TEST_F(BatchRun, AGoodStartEndsWithStatusZeroAndLogsItsMessages)
{
    makeFolder(true);
    // Without its row the start's version setting produces a message window.
    execOn(path(QStringLiteral("Motrix.dll")), QStringLiteral("DELETE FROM xSetup WHERE sName = 'appVersion'"));
    // 77 is a value the run must overwrite. The check at the end shows that the run stored its
    // setting before ending.
    execOn(path(QStringLiteral("Motrix.dll")), QStringLiteral("UPDATE xSetup SET sValue = '77' WHERE sName = 'appVersionSub'"));
    const Outcome o = runProgram({QStringLiteral("batch")});
    ASSERT_TRUE(o.finished) << "the program waited for someone";
    EXPECT_EQ(o.exitCode, 0) << s(o.err);
    EXPECT_LT(o.ms, 10000);
    // No " - " line means no error list was printed, and stdout must stay empty too.
    EXPECT_FALSE(o.err.contains(QStringLiteral(" - "))) << s(o.err);
    EXPECT_TRUE(o.out.isEmpty()) << s(o.out);

    const QStringList log = batchLogLines();
    ASSERT_FALSE(log.isEmpty());
    bool found = false;
    // The message that would have opened a window is expected in the batch log instead, next to
    // the SET text for appVersion.
    for (const QString &line : log)
        found = found || (line.contains(QStringLiteral("message")) && line.contains(QStringLiteral("Hodnota SET: \"appVersion\"")));
    EXPECT_TRUE(found) << s(log.join('\n'));
    // The run stored what it changed before it ended.
    const QString sub = QStringLiteral(MOTRIX_FILE_VERSION).section('.', 2, 2).rightJustified(2, '0');
    EXPECT_EQ(s(scalarOn(path(QStringLiteral("Motrix.dll")), QStringLiteral("SELECT sValue FROM xSetup WHERE sName = 'appVersionSub'"))),
              s(sub));
}

TEST_F(BatchRun, RunsWithoutADisplay)
{
    makeFolder(true);
    // Passing false removes every display variable, so the program must finish with status 0 when
    // no platform window can exist at all.
    const Outcome o = runProgram({QStringLiteral("batch")}, false);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.exitCode, 0) << s(o.err);
}

// The same run inside the test process, where the windows can be looked at.
TEST_F(BatchRun, NothingIsShownAndTheSettingsAreStored)
{
    // User settings and the secrets key file go into a temporary directory, so the in-process run
    // never reads or writes the real user's ones.
    QTemporaryDir user;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, user.path());
    secrets::setKeyFilePath(user.path() + QStringLiteral("/motrix.key"));
    makeFolder(true);
    // Turning on the login prompt makes the first run stop at a login window that nobody answers.
    execOn(path(QStringLiteral("Motrix.dll")), QStringLiteral("UPDATE xSetup SET sValue = '1' WHERE sName = 'loginPrompt'"));
    Dialogs::instance().reset();
    // Dialogs and startup steps are reset so nothing recorded by an earlier test leaks in. The
    // xmlImport hook then records the import arguments it receives instead of importing.
    Startup::steps() = {};
    QStringList imports;
    Startup::steps().xmlImport = [&imports](const QStringList &r) { imports += r; };

    Program st({QStringLiteral("batch"), QStringLiteral("/FI:feed.xml")}, m_folder);
    // The login prompt is answered with its default: the start fails without a window.
    const int code = st.exec();
    // Status 1 is expected because the login prompt's default answer fails the start; the windows
    // must still stay hidden.
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(Dialogs::instance().isBatch());
    EXPECT_FALSE(app().main->isVisible());
    EXPECT_FALSE(app().logInfo->isVisible());
    EXPECT_EQ(imports, QStringList{QStringLiteral("/FI:feed.xml")}) << "imports run before the end";
    // Exactly one login window must have been recorded, and its result 0 is the default answer
    // that ended the run.
    const QList<Dialogs::Shown> logins = Dialogs::instance().shownOfKind(QStringLiteral("login"));
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(logins.first().result, 0);
    bool logged = false;
    for (const QString &line : batchLogLines())
        logged = logged || line.contains(QStringLiteral("login"));
    EXPECT_TRUE(logged) << "the login window is written to the log";
    // The services of the first Program are torn down before a second Program is made in the same
    // process.
    st.destroyServices();

    // Without the prompt the run ends well and closes the database after storing the settings.
    execOn(path(QStringLiteral("Motrix.dll")), QStringLiteral("UPDATE xSetup SET sValue = '0' WHERE sName = 'loginPrompt'"));
    // With the login prompt off and appVersionSub set to 77 again, the second run can both succeed
    // and show that it stored the version before closing the database.
    execOn(path(QStringLiteral("Motrix.dll")), QStringLiteral("UPDATE xSetup SET sValue = '77' WHERE sName = 'appVersionSub'"));
    Dialogs::instance().reset();
    Program st2({QStringLiteral("batch")}, m_folder);
    EXPECT_EQ(st2.exec(), 0);
    EXPECT_FALSE(app().main->isVisible());
    EXPECT_FALSE(app().logInfo->isVisible());
    // The main database connection must be closed by the end of the run.
    EXPECT_FALSE(app().td->isConnected(TD::Main));
    EXPECT_FALSE(app().main->checkTimeDead()->isActive()) << "no deadline reminder in an unattended run";
    const QString sub = QStringLiteral(MOTRIX_FILE_VERSION).section('.', 2, 2).rightJustified(2, '0');
    EXPECT_EQ(s(scalarOn(path(QStringLiteral("Motrix.dll")), QStringLiteral("SELECT sValue FROM xSetup WHERE sName = 'appVersionSub'"))),
              s(sub));
    st2.destroyServices();
}

} // namespace
