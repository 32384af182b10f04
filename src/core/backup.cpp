#include "core/backup.h"

#include "core/app.h"
#include "core/carryover.h"
#include "core/td.h"
#include "core/tfdownload.h"
#include "core/tfinfo.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QTemporaryFile>

#include <filesystem>
#include <sqlite3.h>
#include <system_error>

namespace {

TS *ts() { return app().ts; }

std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

sqlite3 *connectionHandle(TD::Connection c)
{
    TD *td = app().td;
    if (!td || !td->isConnected(c))
        return nullptr;
    const QVariant h = td->database(c).driver()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(h.constData());
    return nullptr;
}

// Copies the database of the main connection to target while the connection
// stays open. The copy is written to a temporary file beside target and
// renamed over it only when complete.
bool copyDatabaseOnline(const QString &target, QString *error)
{
    sqlite3 *source = connectionHandle(TD::Main);
    if (!source) {
        *error = QStringLiteral("the database is not open");
        return false;
    }
    QTemporaryFile temp(QFileInfo(target).absolutePath() + QStringLiteral("/_ZalData-XXXXXX.tmp"));
    if (!temp.open()) {
        *error = temp.errorString();
        return false;
    }
    temp.close(); // SQLite writes it through its own handle
    sqlite3 *copy = nullptr;
    int rc = sqlite3_open_v2(temp.fileName().toUtf8().constData(), &copy, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        if (sqlite3_backup *b = sqlite3_backup_init(copy, "main", source, "main")) {
            // One step holds one read transaction: the copy is consistent.
            for (int tries = 0; tries < 50; ++tries) {
                rc = sqlite3_backup_step(b, -1);
                if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                    break;
                sqlite3_sleep(100);
            }
            const int finished = sqlite3_backup_finish(b);
            if (rc == SQLITE_DONE)
                rc = finished;
            // A rollback-journal file stands alone: it opens even from read-only media.
            if (rc == SQLITE_OK)
                rc = sqlite3_exec(copy, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        } else {
            rc = sqlite3_errcode(copy);
        }
    }
    if (rc != SQLITE_OK)
        *error = QString::fromUtf8(copy ? sqlite3_errmsg(copy) : sqlite3_errstr(rc));
    if (copy && sqlite3_close(copy) != SQLITE_OK && rc == SQLITE_OK) {
        rc = SQLITE_ERROR;
        *error = QStringLiteral("the copy did not close");
    }
    if (rc != SQLITE_OK)
        return false; // the temporary file goes with temp
    // A log left beside an older copy would be read into this one.
    for (const char *side : {"-wal", "-shm", "-journal"})
        QFile::remove(target + QLatin1String(side));
    std::error_code ec;
    std::filesystem::rename(fsPath(temp.fileName()), fsPath(target), ec);
    if (ec) {
        *error = QString::fromStdString(ec.message());
        return false;
    }
    temp.setAutoRemove(false); // it is target now
    return true;
}

// The logo file of the dealer: the user value uLogo, taken as a complete file
// name when it has an extension, else with ".jpg" added. Empty when unset.
QString logoFileName()
{
    const QString logo = paths::plainFileName(ts()->getUserValue(QStringLiteral("uLogo")));
    if (logo.isEmpty())
        return {};
    return QFileInfo(logo).suffix().isEmpty() ? logo + QStringLiteral(".jpg") : logo;
}

// Base names of the photo files of every tFoto row of the main connection.
QStringList photoNames()
{
    QStringList names;
    TD *td = app().td;
    TQuery q(td, QStringLiteral("tBackupFoto"), TD::connectionName(TD::Main));
    q.setSql(QStringLiteral("SELECT fFoto FROM tFoto"));
    if (!td->openQuery(q))
        return names;
    for (int r = 0; r < q.recordCount(); ++r) {
        // A name that is no plain file name names no photo file.
        const QString name = q.rowValues(r).at(0).toString();
        if (paths::isPlainFileName(name))
            names << name;
    }
    td->closeQuery(q);
    return names;
}

// Copies the big and the small photo of each name from one folder into another,
// skipping files that do not exist; bar 1 shows "foto i / n".
void copyPhotos(const QStringList &names, const QString &from, const QString &to, bool progress)
{
    TfLogInfo *info = progress ? app().logInfo : nullptr;
    for (int i = 0; i < names.size(); ++i) {
        if (info)
            info->setProgressBar(1, true, QStringLiteral("foto %d / %d"), i + 1, int(names.size()));
        for (const QString &suffix : {QStringLiteral(".jpg"), QStringLiteral("B.jpg")}) {
            const QString file = names.at(i) + suffix;
            if (QFileInfo::exists(from + file))
                copyFileRaw(from + file, to + file);
        }
    }
}

void copyLogo(const QString &from, const QString &to)
{
    const QString logo = logoFileName();
    if (!logo.isEmpty() && QFileInfo::exists(from + logo))
        copyFileRaw(from + logo, to + logo);
}

void message(const QString &caption, const QString &text, int icon)
{
    if (TfInfo *info = app().info)
        info->showInfo(caption, text, icon, 1, QString(), ts()->getText(QStringLiteral("mBtn.OK")));
}

// The start window as progress window of a backup or restore.
class ProgressWindow
{
public:
    ProgressWindow(bool shown, const QString &caption) : m_info(shown ? app().logInfo : nullptr)
    {
        if (!m_info)
            return;
        m_info->prepareStartWindow(1, caption, QStringLiteral("pgInfo"), QStringLiteral("pgLoc"));
        m_info->clearProgressLog();
        m_info->showStartWindow();
    }
    ~ProgressWindow() { hide(); }
    void hide()
    {
        if (!m_info)
            return;
        m_info->hide();
        m_info->setProgressBar(2, false);
        m_info = nullptr;
    }

private:
    TfLogInfo *m_info;
};

} // namespace

bool copyFileRaw(const QString &source, const QString &target)
{
    const QFileInfo s(source), t(target);
    if (s.exists() && t.exists() && s.canonicalFilePath() == t.canonicalFilePath())
        return true; // deleting the target would delete the source
    QFile::remove(target);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    char block[16384];
    for (;;) {
        const qint64 n = in.read(block, sizeof block);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (out.write(block, n) != n)
            return false;
    }
    out.close();
    return out.error() == QFileDevice::NoError;
}

Backup &Backup::instance()
{
    static Backup backup;
    return backup;
}

QString Backup::defaultParent()
{
    return paths::folder(ts()->getSpec(QStringLiteral("appAdr")) + QStringLiteral("Zaloha"));
}

bool Backup::backupToDisk(bool interactive)
{
    const QString defaultName = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmm"));
    QString parent = defaultParent();
    QString name = defaultName;
    if (interactive) {
        TfDownload *dialog = app().download;
        if (!dialog)
            return false;
        dialog->setBackupSave(parent, name);
        if (!dialog->askFolderDialog(ts()->getText(QStringLiteral("mInfo.BackUpToDisk")), QStringLiteral("dwnlBackUpSave")))
            return false;
        parent = dialog->backupSaveFolder();
        name = dialog->backupSaveName();
        if (name.isEmpty())
            name = defaultName;
    }
    ProgressWindow progress(interactive, ts()->getText(QStringLiteral("mText.BackUp")));

    const QString folder = paths::folder(parent + name);
    QString error;
    bool done = QDir().mkpath(folder);
    if (!done) {
        error = folder;
    } else {
        const QString photos = ts()->getSpec(QStringLiteral("appAdrFoto"));
        if (interactive)
            copyPhotos(photoNames(), photos, folder, true);
        copyLogo(photos, folder);
        done = copyDatabaseOnline(folder + databaseFileName(), &error);
    }
    if (done)
        m_lastFolder = folder;
    if (!interactive)
        return done;
    progress.hide();
    if (done)
        message(ts()->getText(QStringLiteral("mText.BackUp")),
                ts()->getText(QStringLiteral("mInfo.BackUpToDiskOk")) + '|' + folder, TfInfo::Information);
    else
        message(ts()->getText(QStringLiteral("mText.BackUp")),
                ts()->getText(QStringLiteral("mInfo.BackUpToDiskError")) + '|' + error, TfInfo::Warning);
    return done;
}

void Backup::backupCommand()
{
    backupToDisk(true);
    if (afterBackup)
        afterBackup();
}

bool Backup::restoreFromDisk()
{
    TfDownload *dialog = app().download;
    TD *td = app().td;
    if (!dialog || !td)
        return false;
    dialog->setBackupLoad(QString(), defaultParent());
    if (!dialog->askFolderDialog(ts()->getText(QStringLiteral("mInfo.BackupFromDisk")), QStringLiteral("dwnlBackUpLoad")))
        return false;
    const QString file = dialog->backupLoadFile();
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        message(ts()->getText(QStringLiteral("mText.BackUp")), ts()->getText(QStringLiteral("mInfo.BackUpFromDiskNo")),
                TfInfo::Warning);
        return false;
    }
    const QString folder = paths::folder(QFileInfo(file).absolutePath());
    const QString working = ts()->getSpec(QStringLiteral("appDBName"));
    ProgressWindow progress(true, ts()->getText(QStringLiteral("mText.Recovery")));

    // The backup on the main connection, the working database on the upgrade
    // connection; the carry-over is one transaction on the working database.
    // The backup is only read: its file stays byte for byte as it was.
    td->closeConnection(TD::Upgrade);
    td->closeConnection(TD::Main);
    bool done = td->openDatabase(TD::Main, file, {}, TD::ReadOnly) == 0 && td->openDatabase(TD::Upgrade, working) == 0 &&
                carryOverData() == 0;
    td->closeConnection(TD::Upgrade);
    td->closeConnection(TD::Main);
    // Whatever happened, the program goes on with its working database.
    done = td->openDatabase(TD::Main, working) == 0 && done;
    if (done) {
        const QString photos = ts()->getSpec(QStringLiteral("appAdrFoto"));
        copyPhotos(photoNames(), folder, photos, true);
        copyLogo(folder, photos);
        m_lastFolder = folder;
    }
    progress.hide();
    if (afterRestore)
        afterRestore();
    if (!done) {
        message(ts()->getText(QStringLiteral("mText.Recovery")), ts()->getText(QStringLiteral("mInfo.BackUpFromDiskExit")),
                TfInfo::Warning);
        return false;
    }
    message(ts()->getText(QStringLiteral("mText.Recovery")),
            ts()->getText(QStringLiteral("mInfo.BackUpFromDiskOk")) + '|' + folder, TfInfo::Information);
    return true;
}
