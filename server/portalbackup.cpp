/*
 * Makes and restores portal backups. A backup is a folder holding a consistent copy of the SQLite
 * database, copies of the files its rows name under the files folder, and a manifest that gives
 * each one's size and SHA-256 and is written last. make takes up to kSnapshots database snapshots.
 * Each is checked and read for the file names it holds; files not yet copied are copied, and
 * copies no longer named are dropped, until no named file is missing. restore checks the manifest
 * and the folder against each other, copies and re-sums everything into a staging folder beside
 * the database, then renames the files folder and then the database into place. runCommand turns
 * "backup --to DIR" or "restore --from DIR" into these calls and reports the outcome.
 */
#include "portalbackup.h"

#include "commands.h"
#include "photofiles.h"
#include "portalservice.h"
#include "profilefiles.h"

#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace portal::backup {

namespace {

// A file deleted between the database copy and its own copy asks for a new
// snapshot; after this many the file counts as missing.
constexpr int kSnapshots = 3;
// Pause before the second look, within one snapshot, at named files that were absent on the first
// look.
constexpr int kSecondLookMs = 200;
// parseManifest refuses any manifest whose first line is not exactly this text.
constexpr const char *kFirstLine = "motrix-portal backup 1";
// restore refuses a manifest larger than this (256 MiB) before parsing it.
constexpr qint64 kMaxManifestBytes = 256ll * 1024 * 1024;
// Deeper than any file the server keeps (photos/UID/NAME).
constexpr qsizetype kMaxDepth = 4;

// The path in the byte form the POSIX calls below (open, mkdir, rename, unlink) take.
QByteArray local(const QString &path)
{
    return QFile::encodeName(path);
}

// Reads errno as it is now, so callers call it straight after the failing system call, before
// anything else can change errno.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// root and a relative name of '/'-separated plain file names; empty for
// anything else (the only way a name from a manifest or a row becomes a path).
QString under(const QString &root, const QString &relative)
{
    // Each part goes through paths::safeFileIn against the path built so far, and an empty answer
    // for any part empties the whole result. For example, "a/b/c/d" has four parts and is allowed;
    // "a/b/c/d/e" has five and is refused before any check.
    const QStringList parts = relative.split(QLatin1Char('/'));
    if (parts.size() > kMaxDepth)
        return {};
    QString path = root;
    for (const QString &part : parts) {
        path = paths::safeFileIn(path, part);
        if (path.isEmpty())
            return {};
    }
    return path;
}

// The missing folders of path, each made 0700; made (when given) gets the
// ones this call made, outermost first.
bool makeFolders(const QString &path, QString *why, QStringList *made = nullptr)
{
    // Works on the cleaned absolute path and starts the search at index 1 so the leading root
    // slash is skipped. For "/a/b" it tries "/a", then "/a/b". An entry that already exists
    // (EEXIST) counts as present, and the walk goes on.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    qsizetype from = 1;
    for (;;) {
        const qsizetype slash = clean.indexOf(QLatin1Char('/'), from);
        const QString part = slash < 0 ? clean : clean.left(slash);
        if (::mkdir(local(part).constData(), 0700) == 0) {
            if (made)
                made->append(part);
        } else if (errno != EEXIST) {
            *why = QStringLiteral("the folder %1 cannot be made: %2").arg(part, systemError());
            return false;
        }
        // No slash is left, so part was the whole path and every folder on it now exists.
        if (slash < 0)
            return true;
        from = slash + 1;
    }
}

// Takes away the folders a failed run made, when they are empty again.
struct MadeFolders {
    QStringList folders;
    ~MadeFolders()
    {
        // Goes innermost first, so each parent is already empty when its turn comes. rmdir fails
        // on a folder that still holds something, and that result is ignored, so such folders
        // stay. Callers clear the list on success so that nothing is removed.
        for (qsizetype i = folders.size() - 1; i >= 0; --i)
            ::rmdir(local(folders.at(i)).constData());
    }
};

// Compares against folder plus '/', so "/x/files2" does not count as inside "/x/files". The folder
// itself counts as inside.
bool inside(const QString &path, const QString &folder)
{
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    return p == f || p.startsWith(f + QLatin1Char('/'));
}

// fsync on the folder makes new names and renames in it durable. Every caller ignores the result.
bool syncFolder(const QString &path)
{
    const int fd = ::open(local(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Loops over short writes and retries on EINTR. A return of zero, or any other error, ends with
// false.
bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// A regular file opened for reading; -1 with why (and errno kept) otherwise.
int openRegular(const QString &path, QString *why)
{
    // Non-blocking: a pipe put in the folder must not stop the run.
    const int fd = ::open(local(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // O_NONBLOCK only affects the open and read of special files; the fstat below then refuses
    // anything that is not a regular file.
    if (fd < 0) {
        // Building the message may change errno. It is restored because copyFile reads errno to
        // tell a missing source (ENOENT) from a failure.
        const int code = errno;
        *why = QStringLiteral("%1 cannot be read: %2").arg(path, systemError());
        errno = code;
        return -1;
    }
    struct stat st {};
    // The type is checked on the descriptor already opened, so it is the type of the very file
    // that will be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = QStringLiteral("%1 is not a plain file").arg(path);
        // EINVAL makes copyFile report Failed, not NoSource, for a path that exists but is not a
        // plain file.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

struct FileSum {
    qint64 size = 0;
    // 64 lower-case hex characters, the same form as the manifest's file lines.
    QByteArray sha256; // lower-case hex
};

// NoSource means only that the source did not exist (ENOENT). make then records the file as
// missing instead of failing the run.
enum class Copy { Done, NoSource, Failed };

// Copies from into the new file to (0600), summing the bytes as they pass.
Copy copyFile(const QString &from, const QString &to, FileSum *sum, QString *why)
{
    const int in = openRegular(from, why);
    if (in < 0)
        return errno == ENOENT ? Copy::NoSource : Copy::Failed;
    // O_EXCL makes the copy fail if anything already sits at the target path. Nothing existing is
    // ever written over.
    const int out = ::open(local(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        *why = QStringLiteral("%1 cannot be written: %2").arg(to, systemError());
        ::close(in);
        return Copy::Failed;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = QStringLiteral("%1 cannot be read: %2").arg(from, systemError());
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // The hash covers the bytes as read from the source, before they are written, so the sum
        // describes the source data.
        hash.addData(QByteArrayView(buffer.constData(), n));
        if (!writeAll(out, buffer.constData(), n)) {
            *why = QStringLiteral("%1 cannot be written: %2").arg(to, systemError());
            ok = false;
            break;
        }
        total += n;
    }
    // The copy is flushed to disk, and a failing close also counts, before the copy is reported
    // Done.
    if (ok && ::fsync(out) != 0) {
        *why = QStringLiteral("%1 cannot be written: %2").arg(to, systemError());
        ok = false;
    }
    ::close(in);
    if (::close(out) != 0 && ok) {
        *why = QStringLiteral("%1 cannot be written: %2").arg(to, systemError());
        ok = false;
    }
    // A failed copy leaves no partial file behind.
    if (!ok) {
        ::unlink(local(to).constData());
        return Copy::Failed;
    }
    sum->size = total;
    sum->sha256 = hash.result().toHex();
    return Copy::Done;
}

bool sumFile(const QString &path, FileSum *sum, QString *why)
{
    const int fd = openRegular(path, why);
    if (fd < 0)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = QStringLiteral("%1 cannot be read: %2").arg(path, systemError());
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), n));
        total += n;
    }
    ::close(fd);
    sum->size = total;
    sum->sha256 = hash.result().toHex();
    return true;
}

// One connection of SQLite's own interface, closed with the object.
struct Sqlite {
    sqlite3 *db = nullptr;

    ~Sqlite()
    {
        if (db)
            sqlite3_close_v2(db);
    }
    // sqlite3_open_v2 leaves the handle null only when it could not allocate one; otherwise the
    // message comes from the connection.
    QString error() const { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"); }
    bool open(const QString &file, int flags, QString *why)
    {
        // On failure the handle may still be set; the destructor closes it.
        if (sqlite3_open_v2(file.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
            *why = QStringLiteral("the database %1 cannot be opened: %2").arg(file, error());
            return false;
        }
        // Waits up to 10 s on locks held by other connections, such as the running server, before
        // reporting busy.
        sqlite3_busy_timeout(db, 10000);
        return true;
    }
    // Every row of sql with the texts bound; false with why when it failed.
    bool rows(const char *sql, const QStringList &binds, const std::function<void(sqlite3_stmt *)> &read, QString *why)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
            *why = error();
            return false;
        }
        for (int i = 0; i < binds.size(); ++i) {
            const QByteArray value = binds.at(i).toUtf8();
            sqlite3_bind_text(st, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            read(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            *why = error();
            return false;
        }
        return true;
    }
    bool hasTable(const QString &name, QString *why, bool *found)
    {
        *found = false;
        // found stays false unless sqlite_master returns a row for that table name.
        return rows("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {name},
                    [found](sqlite3_stmt *) { *found = true; }, why);
    }
};

QString text(sqlite3_stmt *st, int column)
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(st, column));
    // A NULL column gives a null QString. The byte count comes from SQLite instead of scanning for
    // a terminator.
    return data ? QString::fromUtf8(data, sqlite3_column_bytes(st, column)) : QString();
}

// The schema step and a whole check of the database's structure.
bool checkDatabase(Sqlite &db, int *schema, QString *why)
{
    // quick_check returns the single row "ok" when it finds nothing wrong. Otherwise its rows are
    // joined and the first 200 characters are reported.
    QString result;
    if (!db.rows("PRAGMA quick_check", {}, [&](sqlite3_stmt *st) { result += text(st, 0); }, why))
        return false;
    if (result != QLatin1String("ok")) {
        *why = QStringLiteral("the database copy is damaged: %1").arg(result.left(200));
        return false;
    }
    *schema = -1;
    // schema starts at -1 and any row sets it. An empty schema_version table is refused below;
    // with several rows the last one read wins.
    if (!db.rows("SELECT version FROM schema_version", {}, [schema](sqlite3_stmt *st) { *schema = sqlite3_column_int(st, 0); },
                 why))
        return false;
    if (*schema < 0) {
        *why = QStringLiteral("the database has no schema version");
        return false;
    }
    return true;
}

// The files under filesFolder that the database's rows name, relative to it.
// Every kind of file the server keeps is listed here. Names that the server
// would never make are left out (odd).
bool namedFiles(Sqlite &db, const PortalConfig &config, QStringList *named, QStringList *odd, QString *why)
{
    // relativeFilePath makes every name relative to the files folder. These relative names are the
    // keys make uses for copying and for the manifest.
    const QDir root(config.filesFolder);
    bool found = false;
    // Each of the four tables is optional: one the database lacks adds no names and no error.
    if (!db.hasTable(QStringLiteral("photo"), why, &found))
        return false;
    // A photo row names two files, the big and the small version. A row with a non-positive dealer
    // uid, or a stem photos::isStem refuses, goes to odd instead, and the backup still goes on.
    if (found && !db.rows("SELECT dealer_uid, stem FROM photo ORDER BY id", {}, [&](sqlite3_stmt *st) {
            const int uid = sqlite3_column_int(st, 0);
            const QString stem = text(st, 1);
            if (uid <= 0 || !photos::isStem(stem)) {
                *odd << QStringLiteral("photo %1/%2").arg(uid).arg(stem);
                return;
            }
            *named << root.relativeFilePath(photos::bigFile(config, uid, stem))
                   << root.relativeFilePath(photos::smallFile(config, uid, stem));
        }, why))
        return false;
    if (!db.hasTable(QStringLiteral("dealer_database"), why, &found))
        return false;
    // Dealer database files live in databasesFolder(config). A name that is not a plain file name
    // is listed as odd.
    if (found && !db.rows("SELECT file_name FROM dealer_database ORDER BY dealer_uid", {}, [&](sqlite3_stmt *st) {
            const QString name = text(st, 0);
            if (!paths::isPlainFileName(name))
                *odd << QStringLiteral("database %1").arg(name);
            else
                *named << root.relativeFilePath(QDir(databasesFolder(config)).filePath(name));
        }, why))
        return false;
    if (!db.hasTable(QStringLiteral("dealer_picture"), why, &found))
        return false;
    if (found && !db.rows("SELECT dealer_uid, kind, stem FROM dealer_picture ORDER BY dealer_uid, kind", {},
                          [&](sqlite3_stmt *st) {
                              const int uid = sqlite3_column_int(st, 0);
                              // profilePictures::file answers empty for a kind or stem it does not
                              // accept; that row is reported as odd.
                              const QString file = profilePictures::file(config, uid, text(st, 1), text(st, 2));
                              if (file.isEmpty())
                                  *odd << QStringLiteral("profile picture %1/%2-%3")
                                              .arg(uid).arg(text(st, 1), text(st, 2));
                              else
                                  *named << root.relativeFilePath(file);
                          },
                          why))
        return false;
    if (!db.hasTable(QStringLiteral("server_value"), why, &found))
        return false;
    // The advert picture is the value of the server_value row named value::AdsPicture. An empty
    // value means no picture and is neither named nor odd.
    if (found && !db.rows("SELECT value FROM server_value WHERE name = ?", {QString::fromLatin1(value::AdsPicture)},
                          [&](sqlite3_stmt *st) {
                              const QString name = text(st, 0);
                              if (name.isEmpty())
                                  return;
                              if (!paths::isPlainFileName(name))
                                  *odd << QStringLiteral("advert picture %1").arg(name);
                              else
                                  *named << root.relativeFilePath(QDir(advertsFolder(config)).filePath(name));
                          },
                          why))
        return false;
    // Duplicate names are dropped first, so each file is copied once. Any name that under cannot
    // turn into a path below the root is then moved from named to odd.
    named->removeDuplicates();
    // A files folder whose own path is odd leaves nothing to name (the names above are plain).
    for (qsizetype i = named->size() - 1; i >= 0; --i)
        if (under(QStringLiteral("/"), named->at(i)).isEmpty())
            *odd << named->takeAt(i);
    return true;
}

// A consistent copy of the live database in the new file to (0600), in one
// read transaction: writers go on, the copy is the state at its start.
bool copyDatabase(const QString &from, const QString &to, QString *why)
{
    // The empty target is made with O_EXCL and mode 0600 first, so the copy gets those permissions
    // and no existing file is reused. SQLite then opens it read-write.
    const int fd = ::open(local(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = QStringLiteral("%1 cannot be written: %2").arg(to, systemError());
        return false;
    }
    ::close(fd);
    Sqlite source;
    Sqlite target;
    // Read-write without create: a missing database is not made here.
    if (!source.open(from, SQLITE_OPEN_READWRITE, why) || !target.open(to, SQLITE_OPEN_READWRITE, why))
        return false;
    // Copies the main database of the live connection into the target's main database.
    sqlite3_backup *copy = sqlite3_backup_init(target.db, "main", source.db, "main");
    if (!copy) {
        *why = QStringLiteral("the database cannot be copied: %1").arg(target.error());
        return false;
    }
    int rc = SQLITE_OK;
    // Step -1 copies all pages at once. Busy or locked answers are retried up to 200 times, 50 ms
    // apart, which is about 10 s on top of each connection's busy timeout.
    for (int tries = 0; tries < 200; ++tries) {
        rc = sqlite3_backup_step(copy, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        QThread::msleep(50);
    }
    // The backup object is released before rc is judged. The message is therefore taken from rc
    // with sqlite3_errstr, not from the handle.
    sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE) {
        *why = QStringLiteral("the database cannot be copied: %1").arg(QString::fromUtf8(sqlite3_errstr(rc)));
        return false;
    }
    // The copy is one file of its own, without a write-ahead log beside it.
    return target.rows("PRAGMA journal_mode=DELETE", {}, [](sqlite3_stmt *) {}, why);
}

struct Entry {
    QString path; // relative to the backup folder
    // For a files entry, path is the files prefix plus the name relative to the files folder.
    FileSum sum;
};

struct Manifest {
    QString madeAt;
    int schema = -1;
    QList<Entry> files;
    // Paths the snapshot named but the files folder did not have. restore passes them on only as
    // warnings.
    QStringList missing;
};

QByteArray manifestText(const Manifest &m)
{
    // Line order: the first line, "time T", "schema N", one "file SIZE SHA PATH" per entry (make
    // puts the database first), one "missing PATH" per absent file, then "end SUM".
    QByteArray body = QByteArray(kFirstLine) + '\n';
    body += "time " + m.madeAt.toUtf8() + '\n';
    body += "schema " + QByteArray::number(m.schema) + '\n';
    for (const Entry &e : m.files)
        body += "file " + QByteArray::number(e.sum.size) + ' ' + e.sum.sha256 + ' ' + e.path.toUtf8() + '\n';
    for (const QString &path : m.missing)
        body += "missing " + path.toUtf8() + '\n';
    // The last line sums every line before it: a cut or changed manifest is seen.
    return body + "end " + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n';
}

// A path of the manifest: the database, or a file under files/.
bool manifestPath(const QString &path)
{
    // The database is the single path allowed outside the files prefix. A files path must also
    // pass under, which rules out odd parts and more than kMaxDepth levels.
    if (path == QLatin1String(kDatabase))
        return true;
    const QString prefix = QLatin1String(kFiles) + QLatin1Char('/');
    return path.startsWith(prefix) && !under(QStringLiteral("/"), path).isEmpty();
}

bool parseManifest(const QByteArray &text, Manifest *m, QString *why)
{
    // Without a final newline the last line could be cut short, so the text is refused.
    if (!text.endsWith('\n')) {
        *why = QStringLiteral("it does not end with a complete line");
        return false;
    }
    // The search starts before the final newline and needs "\nend " with a newline in front. For
    // "A\nend XY\n" (size 9), endAt is 1, body is "A\n", and sum is mid(6, 9 - 1 - 6 = 2) = "XY".
    const qsizetype endAt = text.lastIndexOf("\nend ", text.size() - 2);
    if (endAt < 0) {
        *why = QStringLiteral("its last line is not its sum");
        return false;
    }
    const QByteArray body = text.left(endAt + 1);
    const QByteArray sum = text.mid(endAt + 5, text.size() - endAt - 6);
    // The sum covers every byte before the end line, newlines included, exactly as manifestText
    // computed it.
    if (sum != QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()) {
        *why = QStringLiteral("its lines do not match their sum");
        return false;
    }
    // The size has at most 18 digits, so it fits qint64; the schema has at most 9, so it fits int.
    // Leading zeros are refused, so each number has one spelling.
    static const QRegularExpression fileLine(QStringLiteral("^file (0|[1-9][0-9]{0,17}) ([0-9a-f]{64}) (.+)$"));
    static const QRegularExpression schemaLine(QStringLiteral("^schema (0|[1-9][0-9]{0,8})$"));
    QList<QByteArray> lines = body.split('\n');
    // Removes the empty piece after the body's final newline.
    lines.removeLast(); // after the final line end
    if (lines.value(0) != kFirstLine) {
        *why = QStringLiteral("it is not a manifest of this program's backups");
        return false;
    }
    QSet<QString> seen;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i));
        // Only the first time line and the first schema line are taken. A second one falls through
        // to the file and missing checks and is refused as not understood.
        if (line.startsWith(QLatin1String("time ")) && m->madeAt.isNull()) {
            m->madeAt = line.mid(5);
            continue;
        }
        if (const QRegularExpressionMatch s = schemaLine.match(line); s.hasMatch() && m->schema < 0) {
            m->schema = s.captured(1).toInt();
            continue;
        }
        const QRegularExpressionMatch f = fileLine.match(line);
        const QString path = f.hasMatch() ? f.captured(3)
                             : line.startsWith(QLatin1String("missing ")) ? line.mid(8)
                                                                          : QString();
        if (path.isEmpty()) {
            *why = QStringLiteral("line %1 is not understood").arg(i + 1);
            return false;
        }
        // Paths must be ones a backup can hold, and no path may appear twice, whether on file
        // lines or missing lines.
        if (!manifestPath(path) || seen.contains(path)) {
            *why = QStringLiteral("line %1 names %2, which no backup holds").arg(i + 1).arg(path);
            return false;
        }
        seen.insert(path);
        if (f.hasMatch())
            m->files.append({path, {f.captured(1).toLongLong(), f.captured(2).toLatin1()}});
        else
            m->missing.append(path);
    }
    // The database has to be a file line. A manifest that lists it only as missing, or not at all,
    // is refused.
    if (m->madeAt.isNull() || m->schema < 0 || !seen.contains(QLatin1String(kDatabase)) ||
        m->missing.contains(QLatin1String(kDatabase))) {
        *why = QStringLiteral("it lacks its time, its schema or the database");
        return false;
    }
    return true;
}

bool writeManifest(const QString &folder, const Manifest &m, QString *why)
{
    const QByteArray data = manifestText(m);
    // The text is written under a ".part" name and then renamed. A reader therefore finds the
    // manifest either whole or not at all.
    const QString part = QDir(folder).filePath(QLatin1String(kManifest) + QStringLiteral(".part"));
    const QString final = QDir(folder).filePath(QLatin1String(kManifest));
    const int fd = ::open(local(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // If the open failed, systemError below reports the open's errno.
    bool ok = fd >= 0 && writeAll(fd, data.constData(), data.size()) && ::fsync(fd) == 0;
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    // Written last and whole: a folder without it is no backup.
    if (!ok || ::rename(local(part).constData(), local(final).constData()) != 0) {
        *why = QStringLiteral("the manifest cannot be written: %1").arg(systemError());
        ::unlink(local(part).constData());
        return false;
    }
    return true;
}

QDir::Filters everything()
{
    // Hidden and system entries count too, so dot files, sockets and the like make a folder
    // non-empty and are seen by restore's walk.
    return QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
}

} // namespace

bool make(const PortalConfig &config, const QString &to, Made *made, QString *why,
          const std::function<void()> &afterSnapshot)
{
    const QString target = QFileInfo(to).absoluteFilePath();
    // A backup needs an existing database file. copyDatabase also opens it without create.
    if (!QFileInfo(config.databaseFile).isFile()) {
        *why = QStringLiteral("there is no database at %1").arg(config.databaseFile);
        return false;
    }
    const QFileInfo targetInfo(target);
    // A symlink counts as existing even when it dangles. It then fails isDir and is refused as not
    // a folder.
    const bool existed = targetInfo.exists() || targetInfo.isSymLink();
    if (existed && !targetInfo.isDir()) {
        *why = QStringLiteral("%1 is not a folder").arg(target);
        return false;
    }
    if (existed && !QDir(target).isEmpty(everything())) {
        *why = QStringLiteral("the folder %1 is not empty; a backup goes into a new or empty folder").arg(target);
        return false;
    }
    // Refused so that the backup never lands among the files it is copying.
    if (inside(target, config.filesFolder)) {
        *why = QStringLiteral("a backup cannot go inside the files folder %1").arg(config.filesFolder);
        return false;
    }
    // Folders made on the way to target are removed on failure by the MadeFolders destructor once
    // they are empty, unless the list is cleared on success.
    MadeFolders folders;
    if (!makeFolders(target, why, &folders.folders))
        return false;
    ::chmod(local(target).constData(), 0700);
    // The folder was empty: everything in it is this run's and goes when the run fails.
    auto failed = [&](const QString &reason) {
        // Removes everything under target, which was new or empty, and makes it again only if it
        // existed before. Parent folders made by this run are left to MadeFolders.
        QDir(target).removeRecursively();
        if (existed)
            ::mkdir(local(target).constData(), 0700);
        *why = reason;
        return false;
    };
    const QString databaseCopy = QDir(target).filePath(QLatin1String(kDatabase));
    const QString filesCopy = QDir(target).filePath(QLatin1String(kFiles));
    Made result;
    // Kept across snapshots, so a file copied for an earlier snapshot is not copied again while
    // newer snapshots still name it.
    QHash<QString, FileSum> copied; // by path under the files folder
    QString reason;
    // Each pass replaces the database copy and stops once nothing named is missing. For example,
    // if shot 1 names A and B and B is deleted before its copy, B is missing. Shot 2's snapshot no
    // longer has B's row, so nothing is missing and the run ends after two snapshots. After
    // kSnapshots passes, the last pass's missing list is kept.
    for (int shot = 0; shot < kSnapshots; ++shot) {
        QFile::remove(databaseCopy);
        // copyDatabase refuses an existing target (O_EXCL), hence the removal above.
        if (!copyDatabase(config.databaseFile, databaseCopy, &reason))
            return failed(reason);
        ++result.snapshots;
        QStringList named, odd;
        {
            // The read-only connection closes at the end of this block, before the files are
            // copied and the copy is summed.
            Sqlite copy;
            if (!copy.open(databaseCopy, SQLITE_OPEN_READONLY, &reason) ||
                !checkDatabase(copy, &result.schema, &reason) || !namedFiles(copy, config, &named, &odd, &reason))
                return failed(reason);
        }
        // A hook run once per snapshot, between reading the snapshot and copying its files.
        if (afterSnapshot)
            afterSnapshot();
        // A copy the newer snapshot no longer names goes (its row changed meanwhile).
        const QSet<QString> wanted(named.begin(), named.end());
        for (auto it = copied.begin(); it != copied.end();) {
            if (wanted.contains(it.key())) {
                ++it;
                continue;
            }
            QFile::remove(under(filesCopy, it.key()));
            it = copied.erase(it);
        }
        // Only the latest snapshot's odd rows are reported.
        result.odd = odd;
        // A file written just before the snapshot may take its final name a
        // moment after its row; one deleted after the snapshot stays away.
        for (int look = 0; look < 2; ++look) {
            if (look > 0)
                QThread::msleep(kSecondLookMs);
            // Cleared on each look, so only files still absent on the last look count as missing.
            result.missing.clear();
            for (const QString &path : std::as_const(named)) {
                if (copied.contains(path))
                    continue;
                const QString from = under(config.filesFolder, path);
                const QString copy = under(filesCopy, path);
                // These folders inside the backup are not tracked; failed removes them along with
                // the rest of target.
                if (!makeFolders(QFileInfo(copy).absolutePath(), &reason))
                    return failed(reason);
                FileSum sum;
                switch (copyFile(from, copy, &sum, &reason)) {
                case Copy::Done:
                    copied.insert(path, sum);
                    break;
                case Copy::NoSource:
                    result.missing << path;
                    break;
                case Copy::Failed:
                    return failed(reason);
                }
            }
            if (result.missing.isEmpty())
                break;
        }
        if (result.missing.isEmpty())
            break;
    }

    Manifest m;
    // The time is UTC in ISO format, built from config.now() in seconds.
    m.madeAt = QDateTime::fromSecsSinceEpoch(config.now(), Qt::UTC).toString(Qt::ISODate);
    m.schema = result.schema;
    FileSum database;
    // Summed after the loop, from the database copy the last snapshot left.
    if (!sumFile(databaseCopy, &database, &reason))
        return failed(reason);
    m.files.append({QLatin1String(kDatabase), database});
    // Sorted so the manifest lists the files in a stable order.
    QStringList paths = copied.keys();
    paths.sort();
    for (const QString &path : std::as_const(paths))
        m.files.append({QLatin1String(kFiles) + QLatin1Char('/') + path, copied.value(path)});
    for (const QString &path : std::as_const(result.missing))
        m.missing << QLatin1String(kFiles) + QLatin1Char('/') + path;
    // files excludes the database; bytes includes it.
    result.files = int(copied.size());
    result.bytes = database.size;
    for (const FileSum &sum : std::as_const(copied))
        result.bytes += sum.size;
    // Every copied folder, then the files folder, is made durable before the manifest appears, and
    // target is synced after the manifest's rename. The results are ignored.
    QDirIterator copiedFolders(filesCopy, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (copiedFolders.hasNext())
        syncFolder(copiedFolders.next());
    syncFolder(filesCopy);
    if (!writeManifest(target, m, &reason))
        return failed(reason);
    syncFolder(target);
    // Success: the folders this run made stay.
    folders.folders.clear();
    if (made)
        *made = result;
    return true;
}

bool restore(const PortalConfig &config, const QString &from, Restored *restored, QString *why)
{
    const QString source = QFileInfo(from).absoluteFilePath();
    if (!QFileInfo(source).isDir()) {
        *why = QStringLiteral("there is no backup folder %1").arg(source);
        return false;
    }
    // make writes the manifest last, so a folder without one is not a backup or was never
    // finished.
    QFile manifestFile(QDir(source).filePath(QLatin1String(kManifest)));
    if (!manifestFile.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("%1 holds no %2: not a backup, or an unfinished one").arg(source, QLatin1String(kManifest));
        return false;
    }
    Manifest m;
    QString reason;
    // At most kMaxManifestBytes + 1 bytes are read. reason stays empty only when the size check
    // refused, since parseManifest sets why on every refusal.
    if (manifestFile.size() > kMaxManifestBytes || !parseManifest(manifestFile.read(kMaxManifestBytes + 1), &m, &reason)) {
        *why = QStringLiteral("the manifest of %1 is damaged: %2").arg(source, reason.isEmpty() ? QStringLiteral("too large") : reason);
        return false;
    }
    manifestFile.close();

    // The folder holds exactly the manifest's files, each of its size.
    QHash<QString, qint64> listed;
    for (const Entry &e : std::as_const(m.files))
        listed.insert(e.path, e.sum.size);
    QSet<QString> present;
    // Symlinks and special files anywhere in the backup are refused. Folders and the manifest
    // itself are skipped, and every other file must be listed with the same size.
    QDirIterator walk(source, everything(), QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo f = walk.fileInfo();
        const QString path = QDir(source).relativeFilePath(f.filePath());
        if (f.isSymLink() || (!f.isDir() && !f.isFile())) {
            *why = QStringLiteral("%1 in the backup is not a plain file or folder").arg(path);
            return false;
        }
        if (f.isDir() || path == QLatin1String(kManifest))
            continue;
        if (!listed.contains(path)) {
            *why = QStringLiteral("%1 is in the backup but not in its manifest").arg(path);
            return false;
        }
        if (f.size() != listed.value(path)) {
            *why = QStringLiteral("%1 has %2 bytes, its manifest says %3").arg(path, QString::number(f.size()), QString::number(listed.value(path)));
            return false;
        }
        present.insert(path);
    }
    // The opposite check: every file the manifest lists must be present.
    for (const Entry &e : std::as_const(m.files))
        if (!present.contains(e.path)) {
            *why = QStringLiteral("%1, named by the manifest, is not in the backup").arg(e.path);
            return false;
        }

    // Only into an empty place: nothing there is ever replaced.
    const QFileInfo database(config.databaseFile);
    // Only an absent database, or an empty regular file, is accepted. A symlink is refused even
    // when it dangles.
    if (database.isSymLink() || (database.exists() && (!database.isFile() || database.size() > 0))) {
        *why = QStringLiteral("the database %1 exists; a restore goes only where there is none").arg(config.databaseFile);
        return false;
    }
    // Empty journal files beside the database are allowed; a non-empty one refuses the restore.
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QFileInfo beside(config.databaseFile + QLatin1String(suffix));
        if (beside.exists() && beside.size() > 0) {
            *why = QStringLiteral("%1 exists; a restore goes only where there is no database").arg(beside.filePath());
            return false;
        }
    }
    // The files folder must be absent, or an empty real folder.
    const QFileInfo files(config.filesFolder);
    if (files.isSymLink() || (files.exists() && (!files.isDir() || !QDir(config.filesFolder).isEmpty(everything())))) {
        *why = QStringLiteral("the files folder %1 is not empty; a restore goes only into an empty one").arg(config.filesFolder);
        return false;
    }

    // Every file copied and checked into a staging folder beside the database.
    const QString dataFolder = database.absolutePath();
    MadeFolders folders;
    if (!makeFolders(dataFolder, why, &folders.folders))
        return false;
    // QTemporaryDir removes itself and whatever is left in it when it goes out of scope. Any
    // return from here on discards the staged copies; on success the staged items have already
    // been renamed out.
    QTemporaryDir stage(QDir(dataFolder).filePath(QStringLiteral(".motrix-restore-XXXXXX")));
    if (!stage.isValid()) {
        *why = QStringLiteral("no staging folder can be made in %1: %2").arg(dataFolder, stage.errorString());
        return false;
    }
    // Every file, the database included, is copied into the stage and summed again. A missing
    // source fails here too.
    for (const Entry &e : std::as_const(m.files)) {
        const QString copy = under(stage.path(), e.path);
        if (!makeFolders(QFileInfo(copy).absolutePath(), why))
            return false;
        FileSum sum;
        if (copyFile(under(source, e.path), copy, &sum, why) != Copy::Done)
            return false;
        // Size and hash must both equal the manifest's, because the sizes checked earlier came
        // from the folder listing, not from the contents.
        if (sum.size != e.sum.size || sum.sha256 != e.sum.sha256) {
            *why = QStringLiteral("%1 does not match its manifest: the backup is damaged or was changed").arg(e.path);
            return false;
        }
    }
    const QString stagedDatabase = QDir(stage.path()).filePath(QLatin1String(kDatabase));
    {
        // The staged database gets the same quick_check as in make, and its schema must equal the
        // one the manifest records.
        Sqlite copy;
        int schema = -1;
        if (!copy.open(stagedDatabase, SQLITE_OPEN_READONLY, why) || !checkDatabase(copy, &schema, why))
            return false;
        if (schema != m.schema) {
            *why = QStringLiteral("the database is at schema %1, its manifest says %2").arg(schema).arg(m.schema);
            return false;
        }
    }

    // In place: the files folder, then the database (its appearance ends the restore).
    const QString stagedFiles = QDir(stage.path()).filePath(QLatin1String(kFiles));
    // A backup with no copied files has no files folder, and then nothing is moved.
    const bool haveFiles = QFileInfo(stagedFiles).isDir();
    if (haveFiles) {
        // rename replaces an empty folder only: one filled meanwhile stays as it is.
        if (!makeFolders(files.absolutePath(), why, &folders.folders))
            return false;
        if (::rename(local(stagedFiles).constData(), local(config.filesFolder).constData()) != 0) {
            *why = QStringLiteral("the files cannot be put into %1: %2").arg(config.filesFolder, systemError());
            return false;
        }
    }
    // A non-empty database that appeared after the earlier checks makes the restore back out
    // instead of renaming over it.
    const QFileInfo now(config.databaseFile);
    const bool appeared = now.exists() && now.size() > 0;
    if (appeared || ::rename(local(stagedDatabase).constData(), local(config.databaseFile).constData()) != 0) {
        *why = appeared ? QStringLiteral("a database appeared at %1 meanwhile").arg(config.databaseFile)
                        : QStringLiteral("the database cannot be put at %1: %2").arg(config.databaseFile, systemError());
        // The files go back to the staging folder, which goes with this run.
        if (haveFiles && ::rename(local(config.filesFolder).constData(), local(stagedFiles).constData()) == 0 &&
            files.exists())
            ::mkdir(local(config.filesFolder).constData(), 0700);
        return false;
    }
    // Success: the folders this run made stay, and both renames are then made durable.
    folders.folders.clear();
    syncFolder(dataFolder);
    if (haveFiles)
        syncFolder(files.absolutePath());
    if (restored) {
        restored->schema = m.schema;
        // The manifest's files include the database, which parseManifest requires, so one is
        // subtracted.
        restored->files = int(m.files.size()) - 1;
        restored->madeAt = m.madeAt;
        restored->missing = m.missing;
    }
    return true;
}

int runCommand(const QStringList &args, const PortalConfig &config, QTextStream &out, QTextStream &err)
{
    // Any first word other than "backup" is treated as a restore and needs --from.
    const bool isBackup = args.value(0) == QLatin1String("backup");
    const QString option = isBackup ? QStringLiteral("--to") : QStringLiteral("--from");
    // Exactly three words are needed: the command, its option and a non-empty folder. Anything
    // else exits 2 with a usage line.
    if (args.size() != 3 || args.at(1) != option || args.at(2).isEmpty()) {
        err << "motrix-portal: " << args.value(0) << " needs " << option << " DIR (see --help)" << Qt::endl;
        return 2;
    }
    QString why;
    if (isBackup) {
        Made made;
        if (!make(config, args.at(2), &made, &why)) {
            err << "motrix-portal: backup failed: " << why << Qt::endl;
            return 1;
        }
        // Missing and odd names are warnings only. The backup still succeeded and exits 0.
        for (const QString &path : std::as_const(made.missing))
            err << "motrix-portal: warning: the database names " << path << ", which the files folder does not have"
                << Qt::endl;
        for (const QString &row : std::as_const(made.odd))
            err << "motrix-portal: warning: the database's " << row << " names no file of the server" << Qt::endl;
        out << "backup of the database (schema " << made.schema << ") and " << made.files << " files, " << made.bytes
            << " bytes, in " << QFileInfo(args.at(2)).absoluteFilePath() << Qt::endl;
        return 0;
    }
    Restored restored;
    if (!restore(config, args.at(2), &restored, &why)) {
        err << "motrix-portal: restore refused: " << why << Qt::endl;
        return 1;
    }
    // Files that were missing at backup time stay missing after the restore and are reported here.
    for (const QString &path : std::as_const(restored.missing))
        err << "motrix-portal: warning: " << path << " was missing when the backup was made" << Qt::endl;
    out << "restored the backup of " << restored.madeAt << " (schema " << restored.schema << ", " << restored.files
        << " files) to " << config.databaseFile << Qt::endl;
    return 0;
}

} // namespace portal::backup
