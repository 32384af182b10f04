/*
 * Sets up a throw-away installation for each test and removes it again. masterDatabase builds the
 * shipped database once per process into a temporary folder, and each TestEnv copies that file
 * rather than building it again. The constructor puts dialogs into scripted mode, makes the
 * sub-folders and places fresh TS and TD services, and optionally windows, in the global app();
 * the destructor deletes them and clears app(). Since app() holds one set of services, a second
 * TestEnv alive at the same time would replace the first one's.
 */
#include "support/testenv.h"

#include "core/app.h"
#include "core/schemaupgrade.h"
#include "core/startup.h"
#include "core/td.h"
#include "core/tfinfo.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "mainwindow/tfabout.h"
#include "mainwindow/tfmain.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/scramble.h"
#include "portal/tflogin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QString sourceDir() { return QStringLiteral(MOTRIX_SOURCE_DIR); }
QString buildDir() { return QStringLiteral(MOTRIX_BUILD_DIR); }

} // namespace

QString TestEnv::dictionaryText()
{
    // Read once per process: the files are taken in name order, each followed by a newline, and a
    // file that does not open is skipped without notice.
    static QString text = [] {
        QString all;
        QDir dir(sourceDir() + QStringLiteral("/data/lang"));
        for (const QString &f : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(f));
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll()) + '\n';
        }
        return all;
    }();
    return text;
}

QString TestEnv::masterDatabase()
{
    // The directory object is never deleted, so the master file stays in place until the process
    // ends.
    static QTemporaryDir *dir = new QTemporaryDir; // lives for the whole test program
    static QString file = [] {
        const QString path = dir->path() + QStringLiteral("/master.dll");
        // Build with services of its own so the caller's app() stays untouched.
        App saved = app();
        app() = App{};
        auto *ts = new TS;
        auto *td = new TD;
        app().ts = ts;
        app().td = td;
        // Points the log folder at the temporary folder, so whatever the build logs stays out of
        // real folders.
        ts->setSpec(QStringLiteral("appAdrLog"), paths::folder(dir->path()));
        QStringList errors;
        const bool ok = buildDatabaseFromSources(sourceDir() + QStringLiteral("/data/db"), path, &errors);
        delete td;
        delete ts;
        app() = saved;
        // A failed build is recorded in the current test, but the path is still returned, so later
        // copies of the missing file fail too.
        if (!ok)
            ADD_FAILURE() << "shipped database did not build: " << errors.join('\n').toStdString();
        return path;
    }();
    return file;
}

TestEnv::TestEnv() : TestEnv(Options{}) {}

TestEnv::TestEnv(const Options &options) : m_dir(std::make_unique<QTemporaryDir>()), m_windows(options.windows)
{
    Dialogs::instance().reset();
    Dialogs::instance().setMode(Dialogs::Mode::Scripted);
    const QString adr = folder();
    // folder() ends with the separator, so adr + "Foto" is a sub-folder.
    for (const char *sub : {"Foto", "Soubory", "Update", "Log"})
        QDir().mkpath(adr + QLatin1String(sub));

    App &a = app();
    a = App{};
    a.ts = new TS;
    a.td = new TD;
    TS *ts = a.ts;
    Startup::applyFolderLayout(*ts, adr);
    if (options.windows) {
        a.main = new TfMain;
        a.mainWindow = a.main;
        // Parented to the main window and deleted with it; TfLogInfo has no parent, so the
        // destructor deletes it on its own.
        a.login = new TfLogin(a.main);
        a.about = new TfAbout(a.main);
        a.info = new TfInfo(a.main);
        a.logInfo = new TfLogInfo;
    }
    if (options.dictionary)
        ts->dictionary().parse(dictionaryText());
    if (options.database) {
        const QString db = adr + QStringLiteral("Motrix.dll");
        QFile::copy(masterDatabase(), db);
        // Makes the copy writable for its owner, whatever permissions it took over from the
        // master.
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_EQ(a.td->openDatabase(TD::Main, db), 0);
    }
}

TestEnv::~TestEnv()
{
    App &a = app();
    delete a.logInfo;
    delete a.main; // owns login, about, info
    delete a.td;
    delete a.ts;
    // Clearing app() leaves the next test no pointers to deleted services.
    a = App{};
    Dialogs::instance().reset();
}

QString TestEnv::folder() const
{
    return paths::folder(m_dir->path());
}

void TestEnv::writeLanguageFile() const
{
    scrambleToFile(folder() + QStringLiteral("resLang.dll"), dictionaryText());
}

bool TestEnv::copyPictureArchives() const
{
    bool all = true;
    for (const char *name : {"resInit.dll", "resInitSub.dll"}) {
        const QString src = buildDir() + QStringLiteral("/install/") + QLatin1String(name);
        // The copy comes before && so the second archive is still copied when the first fails;
        // QFile::copy also fails when the target already exists.
        all = QFile::copy(src, folder() + QLatin1String(name)) && all;
    }
    return all;
}

void insertRow(const char *table, const TestFields &fields)
{
    QStringList names, marks;
    QVariantList values;
    for (const auto &f : fields) {
        names << QString::fromLatin1(f.first);
        marks << QStringLiteral("?");
        values << f.second;
    }
    // Table and field names go into the SQL text as they are, while the values are bound.
    // ASSERT_TRUE returns only from insertRow, so the calling test goes on after recording the
    // failure.
    ASSERT_TRUE(app().td->exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(QLatin1String(table), names.join(','), marks.join(',')),
                               values));
}
