#pragma once
// Files of the running program that no code may open behind the data
// module's back: the open database and its log and index files.
//
// SQLite holds its locks as POSIX record locks, and closing *any* descriptor
// of a file drops every such lock the process holds on it. A file chooser
// that reads a listed file to guess its type would leave the database
// unlocked, and another process would then take itself for its last user and
// remove the live write-ahead log. The choosers consult this list: they never
// read these files and do not show them.
#include <QString>

namespace fileguard {

// Marks a database file (and its "-wal", "-shm" and "-journal" companions)
// as open; calls nest, each protect is undone by one release.
void protect(const QString &databaseFile);
void release(const QString &databaseFile);
// Whether path is a guarded file or a companion of one.
bool isGuarded(const QString &path);

// Gives the database file names (and their companions) a file type of their
// own, known by the name, for every file chooser of the process: a chooser
// this program did not make itself (Qt's save dialog, a folder chooser)
// then has no reason to read such a file to guess its type. Runs before the
// application object is made; the type files live in folder, which must
// stay while the program runs.
void nameDatabaseFiles(const QStringList &fileNames, const QString &folder);

} // namespace fileguard
