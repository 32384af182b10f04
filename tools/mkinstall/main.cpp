// mkinstall <sourceDir> <installDir> <programFile> [--portal URL]
// Builds the installation folder: copies the program, builds the language
// file resLang.dll from data/lang, the database Motrix.dll from data/db (by the
// program's own schema upgrade), writes the local news page and copies the
// report layouts and templates of data/export into the Export folder. With
// --portal the installation talks to that portal instead of the edition's
// (the installation setting portalServer). Any failure, a database error
// included, ends with a message and a non-zero exit status.
#include "core/app.h"
#include "core/schemaupgrade.h"
#include "core/td.h"
#include "core/ts.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/scramble.h"
#include "portal/portalsite.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Prints the message with the tool's prefix to stderr and returns 1, so main can write return
// fail(...).
int fail(const QString &text)
{
    std::fprintf(stderr, "mkinstall: error: %s\n", qPrintable(text));
    return 1;
}

// Reads a whole file as UTF-8 without a leading byte order mark. On an open failure it sets *error
// and returns an empty string. It never clears *error, so callers test an error that was empty
// beforehand.
QString readUtf8(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return {};
    }
    QString text = QString::fromUtf8(f.readAll());
    // A byte order mark decodes to U+FEFF as the first character; removing it keeps it out of the
    // joined language text.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// Copies the program into installDir under its own file name, keeping its permissions.
bool copyProgram(const QString &program, const QString &installDir, QString *error)
{
    const QFileInfo src(program);
    if (!src.isFile()) {
        *error = QStringLiteral("%1: program file not found").arg(program);
        return false;
    }
    const QString target = paths::join(installDir, src.fileName());
    // When the target already is the program itself, removing and then copying would destroy the
    // only copy, so nothing is done.
    if (QFileInfo(target).canonicalFilePath() == src.canonicalFilePath())
        return true;
    // QFile::copy does not overwrite an existing file, so an older target is removed first.
    QFile::remove(target);
    if (!QFile::copy(program, target)) {
        *error = QStringLiteral("%1: cannot be copied to %2").arg(program, target);
        return false;
    }
    // Permissions are copied so that an executable program stays executable.
    if (!QFile::setPermissions(target, src.permissions())) {
        *error = QStringLiteral("%1: cannot set its permissions").arg(target);
        return false;
    }
    return true;
}

// Every data/lang/*.txt in name order, as one scrambled Windows-1250 file.
bool buildLanguageFile(const QString &langDir, const QString &target, QString *allText, QString *error)
{
    QString text;
    const QDir dir(langDir);
    // A missing language folder yields no files, and an empty language file is still written.
    const QStringList files = dir.exists()
        ? dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)
        : QStringList();
    for (const QString &name : files) {
        // readUtf8 sets error only on failure, so this test relies on error being empty when the
        // function is called.
        const QString part = readUtf8(dir.filePath(name), error);
        if (!error->isEmpty())
            return false;
        // Encoding to Windows-1250 and decoding back changes any character the code page lacks, so
        // a difference means the file's text cannot be stored.
        if (cp1250::toUnicode(cp1250::fromUnicode(part)) != part) {
            *error = QStringLiteral("%1: holds characters outside Windows-1250").arg(dir.filePath(name));
            return false;
        }
        text += part;
        // Each file's text ends with a newline so the next file starts on a new line; nothing is
        // added while the text is still empty.
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
    }
    if (!scrambleToFile(target, text)) {
        *error = QStringLiteral("%1: cannot be written").arg(target);
        return false;
    }
    *allText = text;
    return true;
}

// The page is written byte for byte as news.html, in the encoding its meta tag declares.
const char kNewsPage[] = R"(<!DOCTYPE html>
<html lang="cs">
<head>
<meta charset="utf-8">
<title>Motrix</title>
</head>
<body>
<h1>Vítejte v programu Motrix</h1>
<p>Motrix je program pro prodejce vozidel a náhradních dílů. Vede skladovou
evidenci vozidel a dílů s fotografiemi, inzeruje je na portálu a v tištěných
časopisech, tiskne nabídky a ceníky, načítá data z jiných dealerských systémů
a udržuje nabídku v souladu s portálem.</p>
<h2>První kroky</h2>
<ol>
<li>Přihlaste se k portálu a vyplňte profil své firmy: název, adresu, kontakty a logo.</li>
<li>Tlačítkem <b>Nové vozidlo</b> zadejte první vozidlo, vyberte kategorii, značku a model a přidejte fotografie.</li>
<li>Náhradní díly zadáte na stránce <b>Díly</b>, zařazené podle katalogu.</li>
<li>Označte vozidla a díly k inzerci a odešlete je na portál tlačítkem <b>Aktualizace</b>.</li>
<li>Data pravidelně zálohujte do složky na disku.</li>
</ol>
<p>Aktuální zprávy z portálu se zde zobrazí po přihlášení.</p>
</body>
</html>
)";

// The report layouts and export templates of data/export into the Export folder.
bool copyExportFiles(const QString &sourceDir, const QString &installDir, QString *error)
{
    // A missing data/export folder lists no files, so only the empty Export folder is made.
    const QDir from(paths::join(sourceDir, QStringLiteral("data/export")));
    const QString to = paths::join(installDir, QStringLiteral("Export"));
    if (!QDir().mkpath(to)) {
        *error = QStringLiteral("%1: cannot create the folder").arg(to);
        return false;
    }
    // Only files at the top level of data/export are copied, in name order, and subfolders are
    // skipped. The first failing copy stops the rest.
    for (const QString &name : from.entryList(QDir::Files, QDir::Name)) {
        const QString target = paths::join(to, name);
        // The target is removed first because QFile::copy will not replace an existing file.
        QFile::remove(target);
        if (!QFile::copy(from.filePath(name), target)) {
            *error = QStringLiteral("%1: cannot be copied to %2").arg(from.filePath(name), target);
            return false;
        }
    }
    return true;
}

bool writeNewsPage(const QString &target, QString *error)
{
    QFile f(target);
    // Truncate drops an older, longer page, and write returns -1 on an error.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(kNewsPage) < 0) {
        *error = QStringLiteral("%1: cannot be written").arg(target);
        return false;
    }
    return true;
}

// The installation's own portal address into its database.
bool writePortalAddress(const QString &database, const QString &address, QString *error)
{
    // A fixed connection name, removed at the end so that it can be added again.
    const QString connection = QStringLiteral("mkinstall-portal");
    bool ok = false;
    {
        // The inner block destroys the connection and query objects before removeDatabase.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(database);
        if (db.open()) {
            QSqlQuery q(db);
            // Existing rows of the setting are deleted regardless of letter case, so after the
            // insert exactly one row holds it.
            q.prepare(QStringLiteral("DELETE FROM xSetup WHERE UPPER(sName) = UPPER(?)"));
            q.addBindValue(QLatin1String(portalsite::kAddressSetting));
            ok = q.exec();
            if (ok) {
                q.prepare(QStringLiteral("INSERT INTO xSetup (sName, sValue, sSave) VALUES (?, ?, '0')"));
                q.addBindValue(QLatin1String(portalsite::kAddressSetting));
                q.addBindValue(address);
                ok = q.exec();
            }
            // The error text comes from the query, whichever of the two statements failed.
            if (!ok)
                *error = QStringLiteral("%1: %2").arg(database, q.lastError().text());
            q.finish();
            db.close();
        } else {
            *error = QStringLiteral("%1: %2").arg(database, db.lastError().text());
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // When no platform is chosen, the offscreen one is used, so the tool runs on a machine without
    // a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QStringList args = QCoreApplication::arguments();
    QString portal;
    // Index 0 is the program name, so at > 0 means --portal was given as an argument.
    if (const qsizetype at = args.indexOf(QStringLiteral("--portal")); at > 0) {
        // With no address after --portal the arguments are cleared, so the size check below prints
        // the usage and exits with 2.
        if (at + 1 >= args.size())
            args.clear(); // the usage line
        else {
            portal = portalsite::normalizedAddress(args.at(at + 1));
            if (portal.isEmpty())
                return fail(QStringLiteral("--portal %1: not an http or https address with a host").arg(args.at(at + 1)));
            // The option and its address are removed, leaving the program name and the three
            // positional arguments, so --portal may stand anywhere among them.
            args.remove(at, 2);
        }
    }
    // Four means the program name plus sourceDir, installDir and programFile.
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: mkinstall <sourceDir> <installDir> <programFile> [--portal URL]\n");
        return 2;
    }
    const QString sourceDir = args.at(1);
    const QString installDir = args.at(2);
    const QString program = args.at(3);

    if (!QDir().mkpath(installDir))
        return fail(QStringLiteral("%1: cannot create the folder").arg(installDir));
    // The temporary folder takes the run's logs and is deleted when main returns.
    QTemporaryDir logDir;
    if (!logDir.isValid())
        return fail(QStringLiteral("cannot create a temporary folder"));

    // No person is there to answer: messages go to the temporary log.
    Dialogs::instance().setMode(Dialogs::Mode::Batch);
    Dialogs::instance().setLogFolder(paths::folder(logDir.path()));

    QString error;
    if (!copyProgram(program, installDir, &error))
        return fail(error);

    QString langText;
    if (!buildLanguageFile(paths::join(sourceDir, QStringLiteral("data/lang")),
                           paths::join(installDir, QStringLiteral("resLang.dll")), &langText, &error))
        return fail(error);

    // ts and td live on main's stack; app() points at them only while the database is built and is
    // reset right after, so no pointer outlives them.
    TS ts;
    TD td;
    app().ts = &ts;
    app().td = &td;
    // The language text just built is parsed into ts's dictionary before the database build.
    ts.dictionary().parse(langText);
    ts.setSpec(QStringLiteral("appAdrLog"), paths::folder(logDir.path()));

    const QString database = paths::join(installDir, QStringLiteral("Motrix.dll"));
    // Any existing database is removed so the build starts without an old file.
    QFile::remove(database);
    QStringList errors;
    const bool built = buildDatabaseFromSources(paths::join(sourceDir, QStringLiteral("data/db")), database, &errors);
    app().ts = nullptr;
    app().td = nullptr;
    // Every collected error is printed before the final failure line.
    if (!built) {
        for (const QString &e : std::as_const(errors))
            std::fprintf(stderr, "mkinstall: %s\n", qPrintable(e));
        return fail(QStringLiteral("%1: the database could not be built").arg(database));
    }

    // The portal address goes into the freshly built database, so this step must follow the build.
    if (!portal.isEmpty() && !writePortalAddress(database, portal, &error))
        return fail(error);
    if (!writeNewsPage(paths::join(installDir, QStringLiteral("news.html")), &error))
        return fail(error);
    if (!copyExportFiles(sourceDir, installDir, &error))
        return fail(error);
    if (portal.isEmpty())
        std::printf("mkinstall: %s ready\n", qPrintable(QDir::toNativeSeparators(installDir)));
    else
        std::printf("mkinstall: %s ready for the portal %s\n", qPrintable(QDir::toNativeSeparators(installDir)),
                    qPrintable(portal));
    return 0;
}
