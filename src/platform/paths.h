#pragma once
// Every path of the program is built here: native separators, and folder
// values always end with the separator.
#include <QString>

namespace paths {

// The folder with the native separator at its end ("" stays "").
QString folder(const QString &path);
// folder + name, where name may hold '/' or '\' separators.
QString join(const QString &folderPath, const QString &name);
// The native form of a file path.
QString native(const QString &path);
// True when the path lies on a network file system (NFS, SMB/CIFS and the like),
// or begins with "\\" (a Windows share).
bool isNetworkPath(const QString &path);
// A file name from outside reduced to a plain name (no folders, no "..").
// Empty when nothing usable is left.
QString plainFileName(const QString &name);
// True when name is one plain file name on every system the program runs on:
// not empty, not only dots and spaces ("." and ".."), no '/' or '\\', no
// drive letter or other ':', no control character (NUL included), none of
// <>"|?*, no Windows device name (CON, NUL, COM1 ...), at most 255 characters.
bool isPlainFileName(const QString &name);
// folder + name when the folder is set and name is a plain file name; empty
// otherwise. The one way an identifier from outside (portal answer, feed,
// database row) becomes a file path: the result never leaves the folder.
QString safeFileIn(const QString &folderPath, const QString &name);
// The folder for files the program keeps under the user's home (for paths that
// were fixed Windows paths such as "c:\fotos.txt").
QString userHomeFolder();

} // namespace paths
