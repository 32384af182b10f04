// Unattended sending: the program started with "batch autosend" in a
// program folder whose portal is a recording server.
#include "support/httpserver.h"
#include "support/programrun.h"
#include "support/testenv.h"

#include "app/program.h"
#include "core/app.h"
#include "core/textformat.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/scramble.h"
#include "platform/secrets.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

class AutoSend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = paths::folder(m_dir.path());
        // Each command gets its fixed answer from m_answers, or "result=0;" when none is set.
        server.on(QStringLiteral("/xchanger/command.php"), [this](const TestHttpServer::Request &r) {
            const QByteArray command = r.body.split('&').value(0).mid(8); // after "command="
            QMutexLocker lock(&m_mutex);
            const QByteArray reply = m_answers.value(command, "result=0;");
            return TestHttpServer::text(reply);
        });
        ASSERT_TRUE(server.start());
        // The resource files come from the build output, and the message names the target to build
        // when they are missing.
        for (const char *name : {"resInit.dll", "resInitSub.dll"}) {
            const QString built = QStringLiteral(MOTRIX_BUILD_DIR "/install/") + QLatin1String(name);
            ASSERT_TRUE(QFile::copy(built, m_folder + QLatin1String(name))) << built.toStdString() << ": build the 'resources' target";
        }
        QString base = server.url(QStringLiteral("/")).toString();
        // The trailing slash is dropped so the base address joins with command paths without a
        // doubled slash.
        base.chop(1);
        // The language file holds the test dictionary plus a comServer1 entry pointing the program
        // at the recording server.
        ASSERT_TRUE(scrambleToFile(m_folder + QStringLiteral("resLang.dll"),
                                   TestEnv::dictionaryText() + QStringLiteral("\nappMain.comServer1=") + base + '\n'));
        const QString db = m_folder + QStringLiteral("Motrix.dll");
        ASSERT_TRUE(QFile::copy(TestEnv::masterDatabase(), db));
        // Owner read and write access lets the program change the copied database whatever the
        // master file's permissions.
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
        // A unique connection name avoids clashing with any connection the program opens later.
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            d.setDatabaseName(db);
            ASSERT_TRUE(d.open());
            QSqlQuery q(d);
            q.prepare(QStringLiteral("INSERT INTO tUser (sMain, uwID, uLogin, uPassword, uName) VALUES (1, '77', 'dealer', ?, 'Dealer')"));
            // The password is stored protected, as the program expects to find it.
            q.addBindValue(secrets::protect(QStringLiteral("tajné&heslo")));
            ASSERT_TRUE(q.exec());
            d.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    void TearDown() override
    {
        // Each test's program run is ended here so the next test starts without it.
        endProgramRun(m_folder);
    }

    // Only the "command=..." field of each request is kept, which lets tests compare the order of
    // commands.
    QList<QByteArray> commandsSent() const
    {
        QList<QByteArray> out;
        for (const auto &r : server.requests())
            out << r.body.split('&').value(0);
        return out;
    }

    QString batchLog() const
    {
        QString all;
        const QDir log(m_folder + QStringLiteral("Log"));
        // Every batch log in the Log folder is joined, because the file name varies with the run.
        for (const QString &f : log.entryList({QStringLiteral("batch-*.log")}, QDir::Files)) {
            QFile file(log.filePath(f));
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll());
        }
        return all;
    }

    int run()
    {
        // Dialog records and startup steps are reset so each run starts from nothing left by an
        // earlier one.
        Dialogs::instance().reset();
        Startup::steps() = {};
        Program program({QStringLiteral("batch"), QStringLiteral("autosend")}, m_folder);
        const int code = program.exec();
        // The expected log texts are read while the program's services are still up, before
        // destroyServices.
        m_dictionary = [] {
            QMap<QString, QString> texts;
            for (const char *key : {"xCom.LoginToServer", "xCom.TransactionOpened", "xCom.TransactionClosed",
                                    "xCom.LogoutFromServerOk", "xCom.LoginToServerFail", "xCom.AdvertisingSendOk"})
                // A text with a value filled in is looked for up to that value.
                texts.insert(QLatin1String(key), app().ts->getText(QLatin1String(key)).section(QStringLiteral("%s"), 0, 0));
            return texts;
        }();
        program.destroyServices();
        return code;
    }

    QTemporaryDir m_dir;
    QString m_folder;
    TestHttpServer server;
    QMutex m_mutex;
    QMap<QByteArray, QByteArray> m_answers;
    QMap<QString, QString> m_dictionary;
};

TEST_F(AutoSend, ABatchRunLogsInRunsTheUploadWithThePlacementsAndLogsOut)
{
    // Exit status 0 is the success of the whole batch run.
    EXPECT_EQ(run(), 0);
    // The partner-portal accounts go first in the transaction, as with the
    // Update button; the placements go even when empty (the portal's copy is replaced).
    EXPECT_EQ(commandsSent(), (QList<QByteArray>{"command=login", "command=open_transaction", "command=exportparams",
                                                 "command=magazine_update", "command=module_update",
                                                 "command=part_magazine_update", "command=close_transaction",
                                                 "command=logout"}));
    // The stored password went out form-encoded, never in the log.
    EXPECT_TRUE(server.requests().first().body.contains("password=tajn%e9%26heslo"));
    const QString log = batchLog();
    for (const char *key : {"xCom.LoginToServer", "xCom.TransactionOpened", "xCom.TransactionClosed",
                            "xCom.LogoutFromServerOk", "xCom.AdvertisingSendOk"})
        EXPECT_TRUE(log.contains(m_dictionary.value(QLatin1String(key)))) << key << "\n" << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("tajn"))) << log.toStdString();
}

TEST_F(AutoSend, ARefusedLoginEndsTheRunWithStatusOne)
{
    // Result 205 is the refusal answer the login check is given.
    m_answers.insert("login", "result=205;");
    EXPECT_EQ(run(), 1);
    // After the refused login no further command is sent, not even logout.
    EXPECT_EQ(commandsSent(), QList<QByteArray>{"command=login"});
    EXPECT_TRUE(batchLog().contains(m_dictionary.value(QStringLiteral("xCom.LoginToServerFail")))) << batchLog().toStdString();
}

} // namespace
