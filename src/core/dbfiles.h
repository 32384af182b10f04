#pragma once
// Database files on disk: moving a database together with its "-wal",
// "-shm" and "-journal" companions (a log or journal left behind would be
// read into whatever file takes the name next), and a waiting replacement that is no
// usable database moved aside.
#include <QString>
#include <QStringList>

// Renames a database file and its companions. Companions left at the target
// without their database are removed first; on failure nothing is moved.
bool moveDatabaseFile(const QString &from, const QString &to);

// Moves a bad database file aside as file + ".bad-yymmdd-hhmmss" (with a
// number added when that name is taken). The new name, empty when it failed.
QString moveDatabaseFileAside(const QString &file);

// A database waiting to become the working one ("Motrixd.ccu"): true when it
// is usable (TD::checkDatabaseFile). An unusable one is moved aside and
// *logLine tells what happened.
bool acceptWaitingDatabase(const QString &file, QString *logLine);

// SQLite makes an empty log and its index beside a file in WAL mode even for
// a read-only reader. The companions of file that do not exist now, and their
// removal once the reader is closed (only an empty log, and its index).
QStringList absentCompanions(const QString &file);
void removeCreatedCompanions(const QString &file, const QStringList &created);
