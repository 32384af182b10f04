#pragma once
// A program folder built piece by piece for the tests of the start, and the
// whole start run on it through the program's composition.
#include "support/testenv.h"

#include "app/program.h"
#include "core/app.h"
#include "core/tfloginfo.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/scramble.h"
#include "platform/secrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string s(const QString &t) { return t.toStdString(); }

const QString kNoDatabase = QStringLiteral(" - Nebyla nalezena potřebná databáze!");

// Statements on a database file through a connection of the test's own.
struct DbFile {
    QString file;
    QVariant value(const QString &sql, const QVariantList &values = {}) const
    {
        QVariant out;
        run(sql, values, &out);
        return out;
    }
    void exec(const QString &sql, const QVariantList &values = {}) const { run(sql, values, nullptr); }
    bool hasTable(const QString &table) const
    {
        return value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"), {table}).toInt() == 1;
    }

private:
    void run(const QString &sql, const QVariantList &values, QVariant *out) const
    {
        const QString name = QStringLiteral("test-") + QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open()) << s(file);
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant &v : values)
                q.addBindValue(v);
            EXPECT_TRUE(q.exec()) << s(sql) << ": " << s(q.lastError().text());
            if (out && q.next())
                *out = q.value(0);
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

// A program folder built piece by piece, and the start run on it.
class StartupFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_userDir.isValid());
        // Window placement and the password key of this test only.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_userDir.path());
        secrets::setKeyFilePath(m_userDir.path() + QStringLiteral("/motrix.key"));
        Dialogs::instance().reset();
        Dialogs::instance().setMode(Dialogs::Mode::Scripted);
        Startup::steps() = {};
        // These starts go on as a registered dealer's would: the profile
        // window that a new installation opens has tests of its own, and
        // a test of the profile step sets its own check.
        Startup::steps().profileCheck = [](int) { return 1; };
        m_folder = paths::folder(m_dir.path());
    }

    void TearDown() override
    {
        finish();
        Startup::steps() = {};
        Dialogs::instance().reset();
        Dialogs::instance().setMode(Dialogs::Mode::Scripted);
    }

    QString path(const QString &name) const { return m_folder + name; }
    DbFile db(const QString &name = QStringLiteral("Motrix.dll")) const { return {path(name)}; }

    void putDatabase(const QString &name = QStringLiteral("Motrix.dll")) const
    {
        ASSERT_TRUE(QFile::copy(TestEnv::masterDatabase(), path(name)));
        QFile::setPermissions(path(name), QFile::ReadOwner | QFile::WriteOwner);
    }
    void putLanguage(const QString &text = TestEnv::dictionaryText(), const QString &name = QStringLiteral("resLang.dll")) const
    {
        ASSERT_TRUE(scrambleToFile(path(name), text));
    }
    void putArchive(const QString &name) const
    {
        const QString built = QStringLiteral(MOTRIX_BUILD_DIR "/install/") + name;
        ASSERT_TRUE(QFileInfo::exists(built)) << s(built) << " is missing: build the 'resources' target";
        ASSERT_TRUE(QFile::copy(built, path(name)));
    }
    void putComplete() const
    {
        putDatabase();
        putLanguage();
        putArchive(QStringLiteral("resInit.dll"));
        putArchive(QStringLiteral("resInitSub.dll"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(MOTRIX_BUILD_DIR "/install/news.html"), path(QStringLiteral("news.html"))));
    }
    // A complete folder again for the next start: the last start ends and its files are replaced.
    void putCompleteAgain()
    {
        finish();
        for (const char *f : {"Motrix.dll", "resLang.dll", "resInit.dll", "resInitSub.dll", "news.html"})
            QFile::remove(path(QLatin1String(f)));
        putComplete();
    }
    void putFile(const QString &name, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    int start(const QStringList &args = {})
    {
        finish();
        m_startup = std::make_unique<Program>(args, m_folder);
        m_startup->createServices();
        return m_startup->run();
    }
    void finish()
    {
        if (m_startup) {
            m_startup->destroyServices();
            m_startup.reset();
        }
    }
    // Closes the main window as the user does (settings are stored).
    void closeMain() { app().mainWindow->close(); }

    static QStringList errors() { return app().logInfo->errors(); }
    static QString startPage() { return app().logInfo->page(); }
    static QString unexpectedShown()
    {
        QStringList out;
        for (const Dialogs::Shown &d : Dialogs::instance().shown())
            if (!d.scripted)
                out << d.kind + QStringLiteral(": ") + d.caption + QStringLiteral(" ") + d.text;
        return out.join(QStringLiteral("; "));
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_userDir;
    QString m_folder;
    std::unique_ptr<Program> m_startup;
};

} // namespace
