/*
 * Keeps a process-wide, mutex-guarded count of open database files, keyed by canonical path. The
 * file choosers query it through isGuarded to skip a database and its -wal, -shm and -journal
 * companions. protect and release adjust the count, so a file opened twice stays guarded until its
 * last release. nameDatabaseFiles is separate: it writes a shared-MIME-info package that gives
 * those names a type of their own and puts its folder in front of XDG_DATA_DIRS.
 */
#include "platform/fileguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace fileguard {
namespace {

QMutex &lock()
{
    static QMutex m;
    return m;
}

// Absolute database path -> how often it was protected.
QHash<QString, int> &guarded()
{
    static QHash<QString, int> files;
    return files;
}

QString key(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so the absolute path is used
    // then; for an existing file, symlinks and "." or ".." resolve to one key.
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

} // namespace

void protect(const QString &databaseFile)
{
    if (databaseFile.isEmpty())
        return;
    QMutexLocker locker(&lock());
    ++guarded()[key(databaseFile)];
}

void release(const QString &databaseFile)
{
    if (databaseFile.isEmpty())
        return;
    QMutexLocker locker(&lock());
    auto it = guarded().find(key(databaseFile));
    // Releasing an unprotected path does nothing; an entry is removed when it reaches zero, so the
    // isEmpty shortcut in isGuarded holds.
    if (it != guarded().end() && --it.value() <= 0)
        guarded().erase(it);
}

bool isGuarded(const QString &path)
{
    QMutexLocker locker(&lock());
    if (guarded().isEmpty() || path.isEmpty())
        return false;
    // The companions may not exist yet, so they are compared by name; the
    // folder part is made canonical the same way as the database's.
    const QFileInfo info(path);
    // Only the folder is keyed the database's way, because a companion file may not exist yet.
    const QString folder = key(info.absolutePath());
    const QString name = info.fileName();
    // The empty suffix comes first so that the database file itself matches; for "x.db-wal" the
    // "-wal" suffix gives the base "x.db".
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QLatin1String s(suffix);
        if (!name.endsWith(s))
            continue;
        const QString base = folder + QLatin1Char('/') + name.left(name.size() - s.size());
        if (guarded().contains(base))
            return true;
    }
    return false;
}

void nameDatabaseFiles(const QStringList &fileNames, const QString &folder)
{
    // Qt reads the shared MIME database from "mime" under every data folder;
    // a folder without a compiled cache is read from its "packages" files.
    const QString packages = QDir(folder).filePath(QStringLiteral("mime/packages"));
    // Nothing is written if the packages folder cannot be created.
    if (!QDir().mkpath(packages))
        return;
    QString globs;
    for (const QString &name : fileNames)
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            globs += QStringLiteral("    <glob pattern=\"%1%2\" weight=\"100\"/>\n")
                         .arg(name.toHtmlEscaped(), QLatin1String(suffix));
    QFile f(QDir(packages).filePath(QStringLiteral("motrix-database.xml")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                           "  <mime-type type=\"application/x-motrix-database\">\n"
                           "    <comment>Motrix database</comment>\n"
                           "    <comment xml:lang=\"cs\">Databáze programu Motrix</comment>\n%1"
                           "  </mime-type>\n</mime-info>\n")
                .arg(globs)
                .toUtf8());
    f.close();
    QByteArray dirs = qgetenv("XDG_DATA_DIRS");
    // An unset or empty XDG_DATA_DIRS is replaced by the default that the XDG base directory rules
    // give it, so the system folders stay searched.
    if (dirs.isEmpty())
        dirs = "/usr/local/share:/usr/share";
    // The package folder is put before every other data folder.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(QDir(folder).absolutePath()) + ':' + dirs);
}

} // namespace fileguard
