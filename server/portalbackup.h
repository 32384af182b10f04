#pragma once
// The portal's data copied while the server serves, and put back into an
// empty place. A backup is a folder: the database as one file, the files its
// rows name (photos, dealers' databases, the advert picture) under files/,
// and a manifest with the size and SHA-256 of each, written last. The restore
// checks every byte into a staging folder before anything is put in place.
#include <QString>
#include <QStringList>
#include <functional>

class QTextStream;

namespace portal {

struct PortalConfig;

namespace backup {

inline constexpr const char *kManifest = "manifest.txt";
inline constexpr const char *kDatabase = "portal.db";
inline constexpr const char *kFiles = "files";

struct Made {
    int schema = 0;
    int files = 0;       // files copied beside the database
    qint64 bytes = 0;    // their bytes and the database's
    int snapshots = 0;   // database copies taken (a file deleted during the copy asks for another)
    QStringList missing; // files the copied rows name that the files folder does not have (relative to it)
    QStringList odd;     // rows whose names the server never makes (no file copied for them)
};

// Copies the database (SQLite's backup interface, a consistent snapshot that
// writers do not wait for), then the files the copied rows name, into the
// folder to, which must be missing or empty. A named file deleted meanwhile
// (its row changed after the snapshot) brings a new snapshot; a file still
// missing after the last one is listed in missing and in the manifest.
// afterSnapshot runs after each database copy (tests change the data there).
bool make(const PortalConfig &config, const QString &to, Made *made, QString *why,
          const std::function<void()> &afterSnapshot = {});

struct Restored {
    int schema = 0;
    int files = 0;
    QString madeAt;      // the backup's time as its manifest gives it
    QStringList missing; // files the backup's database names that were missing when it was made
};

// Puts the backup in from into config's database and files folder, which
// must be missing or empty. Nothing outside a staging folder changes until
// every file matched the manifest.
bool restore(const PortalConfig &config, const QString &from, Restored *restored, QString *why);

// The admin commands "backup --to DIR" and "restore --from DIR": 0 done,
// 1 refused or failed (one line on err), 2 not understood.
int runCommand(const QStringList &args, const PortalConfig &config, QTextStream &out, QTextStream &err);

} // namespace backup
} // namespace portal
