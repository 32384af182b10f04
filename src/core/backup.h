#pragma once
// Backup of the working data to a folder on disk and restore of the vehicles
// and their photos from such a folder.
//
// A backup is a plain folder: the vehicle photos, the dealer's logo and a copy
// of the database named "_ZalData.ccz". The database is copied with SQLite's
// online backup while the main connection stays open, into a temporary file
// that replaces "_ZalData.ccz" only when complete: an interrupted backup never
// touches the working database nor leaves a half-written copy.
//
// A restore does not replace the working database: the vehicles and photo rows
// of the backup are carried into it (carryOverData) and the photo files copied
// back, so parts, magazines, the other settings and the profile stay.
#include <QString>
#include <functional>

// Copies source to target in blocks of 16384 bytes. An existing target is
// deleted first; an unreadable source leaves an empty target. True when copied.
bool copyFileRaw(const QString &source, const QString &target);

class Backup
{
public:
    static Backup &instance();

    // The default parent folder of the backups: appAdr + "Zaloha".
    static QString defaultParent();
    // The file name of the database copy inside a backup folder.
    static QString databaseFileName() { return QStringLiteral("_ZalData.ccz"); }

    // Backs the working data up into parent/"YYYYMMDD_HHNN". Interactive: the
    // user confirms and may pick another folder and name in the transfer
    // dialog, the photos are copied with progress and the result is shown.
    // Unattended runs copy the logo and the database only. True when done.
    bool backupToDisk(bool interactive);
    // The menu command: an interactive backup, then afterBackup.
    void backupCommand();
    // Asks for a backup file and brings its vehicles and photos back. True when done.
    bool restoreFromDisk();

    // The folder of the last backup made or restored from.
    const QString &lastFolder() const { return m_lastFolder; }

    // Set by the vehicle list: refresh after the backup command, and after a
    // restore once the working database is open again (its queries were closed).
    std::function<void()> afterBackup;
    std::function<void()> afterRestore;

private:
    Backup() = default;
    QString m_lastFolder;
};
