/*
 * Keeps a SQLite database file and its "-wal", "-shm" and "-journal" companions together on disk.
 * moveDatabaseFile renames them as one unit and puts back what it already moved when a later
 * rename fails. moveDatabaseFileAside and acceptWaitingDatabase build on it to move an unusable
 * file out of the way. absentCompanions records which companions are missing before a reader opens
 * a file, and removeCreatedCompanions deletes only what that reader left behind.
 */
#include "core/dbfiles.h"

#include "core/td.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

const char *const kCompanions[] = {"-wal", "-shm", "-journal"};

} // namespace

QStringList absentCompanions(const QString &file)
{
    QStringList absent;
    for (const char *side : kCompanions)
        if (!QFileInfo::exists(file + QLatin1String(side)))
            absent << file + QLatin1String(side);
    return absent;
}

// Only a log that was absent before and is still empty is removed, since a non-empty log may hold
// changes not yet written into the database. The index goes with it only when it was created too,
// and a journal is never touched.
void removeCreatedCompanions(const QString &file, const QStringList &created)
{
    const QString wal = file + QStringLiteral("-wal");
    if (!created.contains(wal) || QFileInfo(wal).size() != 0)
        return;
    QFile::remove(wal);
    if (created.contains(file + QStringLiteral("-shm")))
        QFile::remove(file + QStringLiteral("-shm"));
}

bool moveDatabaseFile(const QString &from, const QString &to)
{
    // A missing source or an occupied target is refused, so an existing database is never
    // overwritten.
    if (!QFileInfo::exists(from) || QFileInfo::exists(to))
        return false;
    for (const char *side : kCompanions)
        QFile::remove(to + QLatin1String(side));
    // Log and journal first: when one cannot move, the database stays whole where it was.
    QStringList moved;
    const auto undo = [&] {
        for (const QString &side : std::as_const(moved))
            QFile::rename(to + side, from + side);
    };
    for (const QString &side : {QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        if (!QFileInfo::exists(from + side))
            continue;
        if (!QFile::rename(from + side, to + side)) {
            undo();
            return false;
        }
        moved << side;
    }
    const QString shm = QStringLiteral("-shm");
    if (QFileInfo::exists(from + shm) && !QFile::rename(from + shm, to + shm))
        QFile::remove(from + shm); // the index is rebuilt from the log
    if (QFile::rename(from, to))
        return true;
    // A failed rename of the database itself puts the moved log and journal back, while a moved
    // index is deleted at the target instead.
    undo();
    QFile::remove(to + shm);
    return false;
}

QString moveDatabaseFileAside(const QString &file)
{
    const QString base = file + QStringLiteral(".bad-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd-HHmmss"));
    QString aside = base;
    // The number also skips a name whose "-wal" alone exists, so a stray log is never adopted: a
    // taken base gives base + "-2", then "-3".
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo::exists(aside + QStringLiteral("-wal")); ++n)
        aside = base + '-' + QString::number(n);
    return moveDatabaseFile(file, aside) ? aside : QString();
}

// logLine must point to a string, because it is written on every false return, whether or not the
// file could be moved aside.
bool acceptWaitingDatabase(const QString &file, QString *logLine)
{
    const TD::FileCheck check = TD::checkDatabaseFile(file, TD::Companions::RemoveCreated);
    if (check.ok)
        return true;
    const QString aside = moveDatabaseFileAside(file);
    const QString name = QFileInfo(file).fileName();
    *logLine = aside.isEmpty()
                   ? QStringLiteral("DB - %1 - not used, cannot be moved aside - %2").arg(name, check.reason)
                   : QStringLiteral("DB - %1 - not used, moved aside as %2 - %3")
                         .arg(name, QFileInfo(aside).fileName(), check.reason);
    return false;
}
