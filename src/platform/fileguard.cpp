#include "platform/fileguard.h"

#include <QDir>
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
    const QString folder = key(info.absolutePath());
    const QString name = info.fileName();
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

} // namespace fileguard
