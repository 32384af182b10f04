// Backup to disk, restore from disk, the carry-over of vehicles into another
// database, and the transfer-options dialog they confirm in.
#include "core/sidedb.h"
#include "support/testenv.h"

#include "core/app.h"
#include "core/backup.h"
#include "core/carryover.h"
#include "core/td.h"
#include "core/tfdownload.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "mainwindow/tfmain.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Converts to std::string so that gtest prints the text when an expectation fails.
std::string s(const QString &t) { return t.toStdString(); }

// Each test gets a fresh environment with windows, a download dialog, the dealer's profile row and
// hooks on the shared Backup instance.
class BackupTest : public ::testing::Test
{
protected:
    BackupTest() : env(TestEnv::Options{.windows = true})
    {
        // The folder and options dialog that backup and restore open; tests drive it through
        // queued Dialogs answers.
        app().download = new TfDownload(app().main);
        // afterRestore only counts its calls, so restore tests can check whether and how often the
        // program asked for a refresh.
        Backup::instance().afterBackup = nullptr;
        Backup::instance().afterRestore = [this] { ++refreshes; };
        // The dealer's profile row: user values, the portal identifier and the logo.
        exec(QStringLiteral("INSERT INTO tUser (sMain, uwID, uName, uLogo) VALUES (1, 'D-77', 'Autosalon', 'dealerlogo')"));
        // Loaded after the profile insert, so the user values include the identifier D-77 that the
        // restore and carry-over tests expect in cUID.
        app().ts->loadSettings();
        app().ts->loadUserValues();
        // Clears what setup recorded, so message counts in each test begin with what that test
        // itself causes.
        Dialogs::instance().reset();
    }
    // The Backup instance outlives the fixture and afterRestore captures this, so the hooks must
    // be cleared before the fixture is gone.
    ~BackupTest() override
    {
        Backup::instance().afterBackup = nullptr;
        Backup::instance().afterRestore = nullptr;
    }

    TD &td() { return *app().td; }
    TS &ts() { return *app().ts; }
    // The photo folder path ends with a slash, so file names are appended to it directly.
    QString foto() const { return env.path(QStringLiteral("Foto/")); }
    QString working() const { return env.path(QStringLiteral("Motrix.dll")); }

    // Both helpers run on the main connection through TD; text returns the first value of the
    // query as a string.
    bool exec(const QString &sql, const QVariantList &values = {}) { return td().exec(sql, values); }
    QString text(const QString &sql) { return td().scalar(sql).toString(); }
    // Vehicle ids of the working database in id order, joined with ",".
    QString cars() { return text(QStringLiteral("SELECT group_concat(cID, ',') FROM (SELECT cID FROM tCars ORDER BY cID)")); }

    // Each working vehicle gets magazine '0000' and state 0, the values the old-version test
    // compares after a restore.
    void addCar(const QString &id) { exec(QStringLiteral("INSERT INTO tCars (cID, cMagazine, wStateCar) VALUES (?, '0000', 0)"), {id}); }
    // A photo row and its files (big and small) in the photo folder.
    void addPhoto(const QString &car, const QString &name, const QByteArray &data, bool small = true)
    {
        // The row's state is 1; the big file is name.jpg and the small one nameB.jpg, with
        // "-small" appended so the two can be told apart.
        exec(QStringLiteral("INSERT INTO tFoto (fCar, fFoto, fwStateImg) VALUES (?, ?, 1)"), {car, name});
        writeFile(foto() + name + QStringLiteral(".jpg"), data);
        if (small)
            writeFile(foto() + name + QStringLiteral("B.jpg"), data + "-small");
    }

    // A backup folder made outside the program: a copy of the shipped
    // database that fill() prepares, and the photo files.
    QString makeBackup(const QString &name, const std::function<void(SideDb &)> &fill)
    {
        // Same layout as the program's own backups: a subfolder of Zaloha that holds a file named
        // Backup::databaseFileName().
        const QString folder = env.path(QStringLiteral("Zaloha/") + name + '/');
        QDir().mkpath(folder);
        const QString file = folder + Backup::databaseFileName();
        EXPECT_TRUE(QFile::copy(TestEnv::masterDatabase(), file));
        // Makes the copy writable so the side connection can fill it, whatever permissions the
        // master file carried.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        // The side connection closes when makeBackup returns, before the program opens the file.
        SideDb db(file);
        EXPECT_TRUE(db.isOpen());
        fill(db);
        return file;
    }

    // Answers the restore dialog: "Změnit" picks file, then OK.
    void chooseForRestore(const QString &file)
    {
        // The queued function runs on the next dialog shown; the queued value then answers the
        // file chooser that the change button opens.
        Dialogs::instance().pushDrive([](QDialog *d) {
            d->findChild<QPushButton *>(QStringLiteral("btnBackupLoadChange"))->click();
            d->findChild<QPushButton *>(QStringLiteral("frBtnOK"))->click();
        });
        Dialogs::instance().pushValue(file);
    }

    // Only dialogs of kind "message" count; lastMessage gives an empty string when none was shown.
    QList<Dialogs::Shown> messages() const { return Dialogs::instance().shownOfKind(QStringLiteral("message")); }
    QString lastMessage() const { return messages().isEmpty() ? QString() : messages().last().text; }
    // Expected texts come from the loaded dictionary, so the tests do not depend on the wording of
    // one language.
    QString dict(const char *key) { return ts().getText(QString::fromLatin1(key)); }

    TestEnv env;
    int refreshes = 0;
};

// ---------------------------------------------------------------- copyFileRaw

TEST(BackupCopyFileRaw, CopiesInBlocksAndReplacesTheTarget)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("a.jpg"));
    const QString dst = dir.filePath(QStringLiteral("b.jpg"));
    // source empty means the source file is not created; copied is the expected return value and
    // target the expected content.
    struct Case {
        const char *label;
        QByteArray source;   // empty: no source file
        QByteArray oldTarget;
        bool copied;
        QByteArray target;
    };
    // 40000 bytes of a varying pattern (i * 7 truncated to char), so a block that is skipped,
    // repeated or misplaced changes the content.
    QByteArray big(40000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    const Case cases[] = {
        {"several blocks and a partial one", big, {}, true, big},
        {"a longer old target is replaced, not overwritten in place", "short", QByteArray(20000, 'x'), true, "short"},
        {"a missing source leaves an empty target", {}, "old photo", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Both files are removed for every case, so nothing left by one case feeds the next.
        QFile::remove(src);
        QFile::remove(dst);
        if (!c.source.isEmpty())
            writeFile(src, c.source);
        if (!c.oldTarget.isEmpty())
            writeFile(dst, c.oldTarget);
        EXPECT_EQ(copyFileRaw(src, dst), c.copied);
        // Even a failed copy leaves a target behind: in the third case "old photo" gives way to an
        // empty file.
        EXPECT_TRUE(QFileInfo::exists(dst));
        EXPECT_EQ(readAll(dst), c.target);
    }
    // A file copied onto itself stays whole.
    writeFile(src, "same");
    // "./a.jpg" names the source through another path; the copy reports success and the content
    // stays "same".
    EXPECT_TRUE(copyFileRaw(src, dir.filePath(QStringLiteral("./a.jpg"))));
    EXPECT_EQ(readAll(src), QByteArray("same"));
}

// ---------------------------------------------------------------- backup

TEST_F(BackupTest, BackupWritesPhotosLogoAndAWorkingCopyOfTheDatabase)
{
    addCar(QStringLiteral("C1"));
    addCar(QStringLiteral("C2"));
    addPhoto(QStringLiteral("C1"), QStringLiteral("p1"), "photo one");
    addPhoto(QStringLiteral("C2"), QStringLiteral("p2"), "photo two", false); // no small file: skipped
    exec(QStringLiteral("INSERT INTO tFoto (fCar, fFoto) VALUES ('C2', 'gone')")); // no files at all
    // The logo file is named after uLogo of the fixture's profile row, so the backup must carry
    // it.
    writeFile(foto() + QStringLiteral("dealerlogo.jpg"), "logo");

    // The vehicle list is open on the main connection during the backup.
    TQuery &list = td().query(QStringLiteral("tCar"));
    // A query held open at row 1 on the main connection lets the test check afterwards that the
    // backup neither closed nor moved it.
    list.setSql(QStringLiteral("SELECT cID FROM tCars ORDER BY cID"));
    ASSERT_EQ(td().openQuery(list), 1);
    ASSERT_TRUE(list.seek(1));
    // The working file's bytes before the backup, compared afterwards to prove it was not written.
    const QByteArray before = readAll(working());

    // Answer 1 confirms the dialog; backupToDisk(true) is the interactive run that shows a dialog
    // and a closing message.
    Dialogs::instance().pushResult(1); // the confirmation
    ASSERT_TRUE(Backup::instance().backupToDisk(true));

    const QString folder = Backup::instance().lastFolder();
    QDir parent(folder);
    // The folder name is eight digits, an underscore and four digits, directly inside the
    // environment's Zaloha folder.
    EXPECT_TRUE(parent.dirName().contains(QRegularExpression(QStringLiteral("^\\d{8}_\\d{4}$")))) << s(folder);
    parent.cdUp();
    EXPECT_EQ(s(parent.absolutePath()), s(QDir(env.path(QStringLiteral("Zaloha"))).absolutePath()));
    QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    // Sorted listing: p2.jpg is copied even without its small file, while p2B.jpg and the fileless
    // row 'gone' leave nothing.
    EXPECT_EQ(s(files.join(',')), "_ZalData.ccz,dealerlogo.jpg,p1.jpg,p1B.jpg,p2.jpg");
    EXPECT_EQ(readAll(folder + QStringLiteral("p1B.jpg")), QByteArray("photo one-small"));
    {
        SideDb copy(folder + Backup::databaseFileName());
        ASSERT_TRUE(copy.isOpen());
        // The copy holds the working vehicles and the dealer's profile row.
        EXPECT_EQ(s(copy.text(QStringLiteral("SELECT group_concat(cID, ',') FROM (SELECT cID FROM tCars ORDER BY cID)"))), "C1,C2");
        EXPECT_EQ(s(copy.text(QStringLiteral("SELECT uwID FROM tUser WHERE sMain = 1"))), "D-77");
        // A single file, without a write-ahead log beside it.
        EXPECT_EQ(s(copy.text(QStringLiteral("PRAGMA journal_mode"))), "delete");
    }

    // The working database stayed open and untouched: the list keeps its place.
    EXPECT_TRUE(td().isConnected(TD::Main));
    EXPECT_TRUE(list.isOpen());
    EXPECT_EQ(list.row(), 1);
    EXPECT_EQ(readAll(working()), before);
    EXPECT_EQ(s(cars()), "C1,C2");

    // Exactly one message: backup caption, success text, a newline and the folder.
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(s(messages().first().caption), s(dict("mText.BackUp")));
    EXPECT_EQ(s(lastMessage()), s(dict("mInfo.BackUpToDiskOk") + '\n' + folder));
    EXPECT_FALSE(app().logInfo->isVisible());
}

TEST_F(BackupTest, BackupTwiceWithinAMinuteReplacesTheFilesOfTheSameFolder)
{
    addCar(QStringLiteral("C1"));
    writeFile(foto() + QStringLiteral("dealerlogo.jpg"), "first logo");
    QString first, second;
    // Two runs whose names fall into one minute (a run across a minute change is repeated).
    for (int attempt = 0; attempt < 2 && (first.isEmpty() || first != second); ++attempt) {
        // Unattended runs (false) show no dialog; if the two names fall into different minutes,
        // the loop runs once more with another vehicle.
        ASSERT_TRUE(Backup::instance().backupToDisk(false));
        first = Backup::instance().lastFolder();
        addCar(QStringLiteral("C%1").arg(attempt + 2));
        writeFile(foto() + QStringLiteral("dealerlogo.jpg"), "second logo");
        ASSERT_TRUE(Backup::instance().backupToDisk(false));
        second = Backup::instance().lastFolder();
    }
    ASSERT_EQ(s(first), s(second));
    // Nothing half-written or temporary stays beside the copy; unattended runs show nothing.
    EXPECT_EQ(s(QDir(second).entryList(QDir::Files, QDir::Name).join(',')), "_ZalData.ccz,dealerlogo.jpg");
    EXPECT_TRUE(messages().isEmpty());
    // The second run replaced the logo in the shared folder.
    EXPECT_EQ(readAll(second + QStringLiteral("dealerlogo.jpg")), QByteArray("second logo"));
    SideDb copy(second + Backup::databaseFileName());
    // The vehicle added between the runs is in the copy, so the second run replaced the database
    // too.
    EXPECT_EQ(s(copy.text(QStringLiteral("SELECT COUNT(*) FROM tCars"))), s(text(QStringLiteral("SELECT COUNT(*) FROM tCars"))));
}

TEST_F(BackupTest, BackupIntoAFolderAndNameChosenInTheDialog)
{
    addCar(QStringLiteral("C1"));
    const QString other = env.path(QStringLiteral("elsewhere/deep"));
    Dialogs::instance().pushDrive([](QDialog *d) {
        d->findChild<QPushButton *>(QStringLiteral("btnBackupSaveChange"))->click();
        d->findChild<QPushButton *>(QStringLiteral("frBtnOK"))->click();
    });
    // The chosen file name without its extension becomes the backup folder: friday.ccz gives the
    // folder friday holding the database.
    Dialogs::instance().pushValue(other + QStringLiteral("/friday.ccz"));
    ASSERT_TRUE(Backup::instance().backupToDisk(true));
    EXPECT_EQ(s(QDir(Backup::instance().lastFolder()).absolutePath()), s(other + QStringLiteral("/friday")));
    EXPECT_TRUE(QFileInfo::exists(other + QStringLiteral("/friday/_ZalData.ccz")));
    // Choosing another place does not create the default Zaloha folder.
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("Zaloha"))));
}

TEST_F(BackupTest, BackupDropsALogLeftBesideAnOlderCopy)
{
    addCar(QStringLiteral("C1"));
    const QString folder = env.path(QStringLiteral("elsewhere/friday/"));
    QDir().mkpath(folder);
    // The log of another database, left as if beside an older copy: read into
    // the new copy it would bring that database's pages along.
    QTemporaryDir staging;
    const QString other = staging.filePath(QStringLiteral("other.db"));
    ASSERT_TRUE(QFile::copy(TestEnv::masterDatabase(), other));
    QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner);
    {
        SideDb db(other);
        // WAL mode with automatic checkpoints off keeps the inserted row in the -wal file, which
        // is copied while the connection is still open.
        db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        db.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        db.exec(QStringLiteral("INSERT INTO tCars (cID) VALUES ('STALE')"));
        ASSERT_TRUE(QFile::copy(other + QStringLiteral("-wal"), folder + QStringLiteral("_ZalData.ccz-wal")));
    }
    // A leftover rollback journal beside the target, which must not survive either.
    writeFile(folder + QStringLiteral("_ZalData.ccz-journal"), "left over");

    Dialogs::instance().pushDrive([](QDialog *d) {
        d->findChild<QPushButton *>(QStringLiteral("btnBackupSaveChange"))->click();
        d->findChild<QPushButton *>(QStringLiteral("frBtnOK"))->click();
    });
    Dialogs::instance().pushValue(env.path(QStringLiteral("elsewhere/friday.ccz")));
    ASSERT_TRUE(Backup::instance().backupToDisk(true));
    // Only the new database file is left of the _ZalData files.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("_ZalData*")}, QDir::Files),
              QStringList{QStringLiteral("_ZalData.ccz")});
    SideDb copy(folder + Backup::databaseFileName());
    // Only the working vehicle C1 is in the copy; STALE from the foreign log never reached it.
    EXPECT_EQ(s(copy.text(QStringLiteral("SELECT group_concat(cID) FROM tCars"))), "C1");
}

TEST_F(BackupTest, BackupCancelledInTheDialogDoesNothing)
{
    addCar(QStringLiteral("C1"));
    addPhoto(QStringLiteral("C1"), QStringLiteral("p1"), "photo");
    // Answer 2 leaves the dialog, so no folder is made and no message is shown.
    Dialogs::instance().pushResult(2); // "Zpět"
    EXPECT_FALSE(Backup::instance().backupToDisk(true));
    EXPECT_FALSE(QFileInfo::exists(env.path(QStringLiteral("Zaloha"))));
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(BackupTest, BackupThatFailsLeavesNoPartialCopy)
{
    const QString zaloha = env.path(QStringLiteral("Zaloha/"));
    // Lists the temporary and journal files in every subfolder of Zaloha; an empty result means
    // nothing was left behind.
    const auto temporaries = [&zaloha] {
        QStringList found;
        for (const QString &f : QDir(zaloha).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            found << QDir(zaloha + f).entryList({QStringLiteral("*.tmp"), QStringLiteral("*-journal")}, QDir::Files);
        return found.join(',');
    };
    // An older copy in the folder of this minute stays when the database cannot be read.
    ASSERT_TRUE(Backup::instance().backupToDisk(false));
    // The good copy of this minute, whose bytes must survive the failing run below.
    const QString folder = Backup::instance().lastFolder();
    const QByteArray old = readAll(folder + Backup::databaseFileName());
    ASSERT_FALSE(old.isEmpty());
    // With the main connection closed the database cannot be read, so the unattended run fails.
    td().closeConnection(TD::Main);
    EXPECT_FALSE(Backup::instance().backupToDisk(false));
    EXPECT_EQ(readAll(folder + Backup::databaseFileName()), old);
    EXPECT_EQ(s(temporaries()), "");
    EXPECT_EQ(s(Backup::instance().lastFolder()), s(folder)); // the last good one
    // Reopened for the rest of the test; openDatabase returns 0 on success.
    ASSERT_EQ(td().openDatabase(TD::Main, working()), 0);

    // The finished copy cannot take its place: the user is told, the temporary copy is gone.
    Dialogs::instance().pushDrive([&zaloha](QDialog *d) {
        // Points the dialog at Zaloha/blocked, then makes a non-empty folder with the database
        // file's name there, so the finished copy cannot be moved into place.
        static_cast<TfDownload *>(d)->setBackupSave(zaloha, QStringLiteral("blocked"));
        QDir().mkpath(zaloha + QStringLiteral("blocked/_ZalData.ccz/inside"));
        d->findChild<QPushButton *>(QStringLiteral("frBtnOK"))->click();
    });
    EXPECT_FALSE(Backup::instance().backupToDisk(true));
    EXPECT_EQ(s(temporaries()), "");
    ASSERT_EQ(messages().size(), 1);
    // The error message begins with the dictionary's error text; more may follow it.
    EXPECT_TRUE(lastMessage().startsWith(dict("mInfo.BackUpToDiskError"))) << s(lastMessage());
    EXPECT_TRUE(td().isConnected(TD::Main));
}

TEST_F(BackupTest, BackupCommandRefreshesTheListAfterTheBackup)
{
    bool backedUpFirst = false;
    // The hook sees the finished database file, which proves that backupCommand refreshes only
    // after the backup is complete.
    Backup::instance().afterBackup = [&backedUpFirst] {
        backedUpFirst = QFileInfo::exists(Backup::instance().lastFolder() + Backup::databaseFileName());
    };
    Dialogs::instance().pushResult(1);
    Backup::instance().backupCommand();
    EXPECT_TRUE(backedUpFirst);
}

// ---------------------------------------------------------------- restore

TEST_F(BackupTest, RestoreReplacesVehiclesAndPhotosAndKeepsTheRest)
{
    addCar(QStringLiteral("W1"));
    addCar(QStringLiteral("W2"));
    addPhoto(QStringLiteral("W1"), QStringLiteral("w1"), "working photo");
    // Working data the restore must keep: a part and its photo, a magazine, fotoCount 7, a proxy
    // server and an empty inzTyp.
    exec(QStringLiteral("INSERT INTO tParts (pID, pSign) VALUES ('P1', 'SK')"));
    exec(QStringLiteral("INSERT INTO tPartsFoto (fPID, fFoto) VALUES ('P1', 'part1')"));
    exec(QStringLiteral("INSERT INTO cMag (magID, magName, magPos) VALUES ('M9', 'Working magazine', 9)"));
    exec(QStringLiteral("UPDATE xSetup SET sValue = '7' WHERE sName = 'fotoCount'"));
    ts().setSetting(QStringLiteral("proxyServer"), QStringLiteral("proxy.local"));
    ts().setSetting(QStringLiteral("inzTyp"), QString());
    writeFile(foto() + QStringLiteral("dealerlogo.jpg"), "working logo");

    const QString file = makeBackup(QStringLiteral("b1"), [](SideDb &db) {
        // Backup vehicles carry cUID 'OLD' and the backup has another dealer and other settings,
        // so the test can tell which side each value came from.
        db.exec(QStringLiteral("INSERT INTO tCars (cID, cUID, cMagazine, wStateCar) VALUES ('B1', 'OLD', '0101', 0)"));
        db.exec(QStringLiteral("INSERT INTO tCars (cID, cUID, cMagazine, wStateCar) VALUES ('B2', 'OLD', '0011', 1)"));
        db.exec(QStringLiteral("INSERT INTO tFoto (fCar, fFoto, fwStateImg) VALUES ('B1', 'b1', 0)"));
        db.exec(QStringLiteral("INSERT INTO tParts (pID, pSign) VALUES ('BP', 'XX')"));
        db.exec(QStringLiteral("INSERT INTO tUser (sMain, uwID, uName) VALUES (1, 'SOMEONE', 'Other')"));
        db.exec(QStringLiteral("UPDATE xSetup SET sValue = '99' WHERE sName = 'fotoCount'"));
        db.exec(QStringLiteral("UPDATE xSetup SET sValue = 'backup.proxy' WHERE sName = 'proxyServer'"));
    });
    // Photo and logo files go beside the database, where the restore looks for them.
    const QString folder = QFileInfo(file).absolutePath() + '/';
    writeFile(folder + QStringLiteral("b1.jpg"), "backup photo");
    writeFile(folder + QStringLiteral("b1B.jpg"), "backup photo small");
    writeFile(folder + QStringLiteral("dealerlogo.jpg"), "backup logo");

    chooseForRestore(file);
    ASSERT_TRUE(Backup::instance().restoreFromDisk());

    // Vehicles and photo rows come from the backup, each with the dealer's identifier.
    EXPECT_EQ(s(cars()), "B1,B2");
    // Every restored vehicle carries the working dealer's identifier instead of 'OLD'.
    EXPECT_EQ(s(text(QStringLiteral("SELECT group_concat(DISTINCT cUID) FROM tCars"))), "D-77");
    EXPECT_EQ(s(text(QStringLiteral("SELECT group_concat(fFoto) FROM tFoto"))), "b1");
    // A current version's data are taken as they are.
    EXPECT_EQ(s(text(QStringLiteral("SELECT cMagazine || ':' || wStateCar FROM tCars WHERE cID = 'B1'"))), "0101:0");
    // Big and small photo files and the logo come from the backup folder into the photo folder.
    EXPECT_EQ(readAll(foto() + QStringLiteral("b1.jpg")), QByteArray("backup photo"));
    EXPECT_EQ(readAll(foto() + QStringLiteral("b1B.jpg")), QByteArray("backup photo small"));
    EXPECT_EQ(readAll(foto() + QStringLiteral("dealerlogo.jpg")), QByteArray("backup logo"));
    // Parts, part photos, magazines, the profile and other settings stay.
    EXPECT_EQ(s(text(QStringLiteral("SELECT group_concat(pID) FROM tParts"))), "P1");
    EXPECT_EQ(s(text(QStringLiteral("SELECT group_concat(fFoto) FROM tPartsFoto"))), "part1");
    EXPECT_EQ(s(text(QStringLiteral("SELECT magName FROM cMag WHERE magID = 'M9'"))), "Working magazine");
    EXPECT_EQ(s(text(QStringLiteral("SELECT group_concat(uwID) FROM tUser"))), "D-77");
    // fotoCount stays 7 rather than the backup's 99.
    EXPECT_EQ(s(text(QStringLiteral("SELECT sValue FROM xSetup WHERE sName = 'fotoCount'"))), "7");
    // The carried settings hold the program's values, an empty one its default.
    EXPECT_EQ(s(text(QStringLiteral("SELECT sValue FROM xSetup WHERE sName = 'proxyServer'"))), "proxy.local");
    // The empty inzTyp is written as its default "0".
    EXPECT_EQ(s(text(QStringLiteral("SELECT sValue FROM xSetup WHERE sName = 'inzTyp'"))), "0");

    // Afterwards the main connection is on the working file again and no Upgrade connection is
    // left open.
    EXPECT_EQ(s(td().databaseFile(TD::Main)), s(working()));
    EXPECT_FALSE(td().isConnected(TD::Upgrade));
    // A successful restore asks for one refresh and shows one message with the recovery caption
    // and the folder.
    EXPECT_EQ(refreshes, 1);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(s(messages().first().caption), s(dict("mText.Recovery")));
    EXPECT_EQ(s(lastMessage()), s(dict("mInfo.BackUpFromDiskOk") + '\n' + folder));
    EXPECT_FALSE(app().logInfo->isVisible());
}

TEST_F(BackupTest, RestoreLeavesTheBackupFileAsItWas)
{
    addCar(QStringLiteral("W1"));
    const QString file = makeBackup(QStringLiteral("ro"), [](SideDb &db) {
        db.exec(QStringLiteral("INSERT INTO tCars (cID) VALUES ('B1')"));
        // As the program writes its copies: a rollback journal, no log beside it.
        db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    });
    const QString folder = QFileInfo(file).absolutePath();
    // Bytes and listing of the backup before the restore; the listing holds only the database
    // file.
    const QByteArray before = readAll(file);
    const QStringList listing = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(listing, QStringList{Backup::databaseFileName()});

    chooseForRestore(file);
    ASSERT_TRUE(Backup::instance().restoreFromDisk());
    EXPECT_EQ(s(cars()), "B1");
    // The restore reads the file without writing it or leaving files beside it.
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), listing);

    // A backup in WAL mode: the reader's empty log and index go again.
    {
        SideDb db(file);
        // Switching to WAL changes the file; the connection closes at the end of the block before
        // the bytes are taken.
        db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    const QByteArray walMode = readAll(file);
    chooseForRestore(file);
    ASSERT_TRUE(Backup::instance().restoreFromDisk());
    // Neither the file nor the folder listing changes for a WAL-mode backup either.
    EXPECT_EQ(readAll(file), walMode);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), listing);
}

TEST_F(BackupTest, RestoreOfABackupWithoutVehiclesKeepsTheWorkingVehicles)
{
    addCar(QStringLiteral("W1"));
    addCar(QStringLiteral("W2"));
    addPhoto(QStringLiteral("W1"), QStringLiteral("w1"), "working photo");
    const QString file = makeBackup(QStringLiteral("empty"), [](SideDb &db) {
        // Version 4.01 is one whose restore runs the old-version fix, yet the backup has no
        // vehicles.
        db.exec(QStringLiteral("UPDATE xSetup SET sValue = '4.01' WHERE sName = 'appVersion'"));
    });

    chooseForRestore(file);
    ASSERT_TRUE(Backup::instance().restoreFromDisk());
    // With nothing to bring, the working vehicles and their photo rows stay.
    EXPECT_EQ(s(cars()), "W1,W2");
    EXPECT_EQ(s(text(QStringLiteral("SELECT group_concat(fFoto) FROM tFoto"))), "w1");
    // The old-version fix touches only rows that came from the backup.
    EXPECT_EQ(s(text(QStringLiteral("SELECT group_concat(cMagazine || ':' || wStateCar) FROM tCars"))), "0000:0,0000:0");
    // The working photo file is untouched too.
    EXPECT_EQ(readAll(foto() + QStringLiteral("w1.jpg")), QByteArray("working photo"));
}

TEST_F(BackupTest, RestoreFixesMagazineFlagsAndStatesOfOldVersions)
{
    struct Case {
        const char *version;
        const char *cars;   // cMagazine:wStateCar of B1, B2, B3
        const char *photos; // fwStateImg of the two photos
    };
    // In 4.01 and 4.02, B1 '0101',0 becomes '1101':2, B2 '',1 becomes '1':1, B3 becomes '1':2, and
    // photo states 0,1 become 2,1; in 4.03 and 5.00 the data stay, and B3 reads back as ":0".
    const Case cases[] = {
        {"4.01", "1101:2,1:1,1:2", "2,1"},
        {"4.02", "1101:2,1:1,1:2", "2,1"},
        {"5.00", "0101:0,:1,:0", "0,1"},
        {"4.03", "0101:0,:1,:0", "0,1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        const QString version = QString::fromLatin1(c.version);
        // Each version gets its own backup folder, "v" plus the version.
        const QString file = makeBackup(QStringLiteral("v") + version, [&version](SideDb &db) {
            db.exec(QStringLiteral("UPDATE xSetup SET sValue = ? WHERE sName = 'appVersion'"), {version});
            db.exec(QStringLiteral("INSERT INTO tCars (cID, cMagazine, wStateCar) VALUES ('B1', '0101', 0)"));
            db.exec(QStringLiteral("INSERT INTO tCars (cID, cMagazine, wStateCar) VALUES ('B2', '', 1)"));
            db.exec(QStringLiteral("INSERT INTO tCars (cID, cMagazine, wStateCar) VALUES ('B3', NULL, NULL)"));
            db.exec(QStringLiteral("INSERT INTO tFoto (fCar, fFoto, fwStateImg) VALUES ('B1', 'x1', 0)"));
            db.exec(QStringLiteral("INSERT INTO tFoto (fCar, fFoto, fwStateImg) VALUES ('B1', 'x2', 1)"));
        });
        chooseForRestore(file);
        ASSERT_TRUE(Backup::instance().restoreFromDisk());
        EXPECT_EQ(s(text(QStringLiteral("SELECT group_concat(v, ',') FROM (SELECT cMagazine || ':' || wStateCar AS v "
                                        "FROM tCars ORDER BY cID)"))),
                  c.cars);
        EXPECT_EQ(s(text(QStringLiteral("SELECT group_concat(v, ',') FROM (SELECT fwStateImg AS v FROM tFoto ORDER BY fFoto)"))),
                  c.photos);
    }
}

TEST_F(BackupTest, RestoreWithoutAUsableChoiceChangesNothing)
{
    addCar(QStringLiteral("W1"));
    const QString backup = makeBackup(QStringLiteral("b"), [](SideDb &db) {
        db.exec(QStringLiteral("INSERT INTO tCars (cID) VALUES ('B1')"));
    });
    const QString junk = env.path(QStringLiteral("Zaloha/junk/_ZalData.ccz"));
    QDir().mkpath(QFileInfo(junk).absolutePath());
    // About 2800 bytes of plain text under the database's name, so the chosen file exists but
    // cannot be opened as a database.
    writeFile(junk, QByteArray("This is no database at all.\n").repeated(100));

    struct Case {
        const char *label;
        std::function<void()> answer;
        const char *message; // empty: no message
        int refreshes;
    };
    // Every case but the last fails before the working database is touched; the file that is no
    // database gives the exit message and one refresh.
    const Case cases[] = {
        {"cancelled", [] { Dialogs::instance().pushResult(2); }, "", 0},
        {"OK without a file", [] { Dialogs::instance().pushResult(1); }, "mInfo.BackUpFromDiskNo", 0},
        {"the chooser cancelled", [&] { chooseForRestore(QString()); }, "mInfo.BackUpFromDiskNo", 0},
        {"a file that does not exist", [&] { chooseForRestore(env.path(QStringLiteral("nowhere/_ZalData.ccz"))); },
         "mInfo.BackUpFromDiskNo", 0},
        {"a folder instead of a file", [&] { chooseForRestore(QFileInfo(backup).absolutePath()); },
         "mInfo.BackUpFromDiskNo", 0},
        {"a file that is no database", [&] { chooseForRestore(junk); }, "mInfo.BackUpFromDiskExit", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Dialogs and the refresh count are reset per case, so each case is judged on its own
        // answers.
        Dialogs::instance().reset();
        refreshes = 0;
        c.answer();
        EXPECT_FALSE(Backup::instance().restoreFromDisk());
        // Every queued answer was used, so the dialog asked exactly what the case expected.
        EXPECT_EQ(Dialogs::instance().pending(), 0);
        // An empty key in the table means that no message at all is expected.
        if (*c.message) {
            ASSERT_EQ(messages().size(), 1);
            EXPECT_EQ(s(lastMessage()), s(dict(c.message)));
        } else {
            EXPECT_TRUE(messages().isEmpty());
        }
        EXPECT_EQ(refreshes, c.refreshes);
        // The working database is open and as it was.
        EXPECT_EQ(s(td().databaseFile(TD::Main)), s(working()));
        EXPECT_FALSE(td().isConnected(TD::Upgrade));
        // Whatever the case, the working database is still open and its vehicles are unchanged.
        EXPECT_EQ(s(cars()), "W1");
    }
}

// ---------------------------------------------------------------- carry-over

class CarryOverTest : public BackupTest
{
protected:
    // The working database as source, a copy of the shipped one with a vehicle as target.
    void openTarget(const std::function<void(SideDb &)> &prepare = {})
    {
        // The target gets a vehicle T1 with cUID 'T' and a photo row, so a test can see whether
        // carry-over replaced or kept them.
        target = env.path(QStringLiteral("target.dll"));
        ASSERT_TRUE(QFile::copy(TestEnv::masterDatabase(), target));
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        {
            // The side connection closes at the end of the block, before TD opens the same file as
            // the Upgrade connection.
            SideDb db(target);
            db.exec(QStringLiteral("INSERT INTO tCars (cID, cUID) VALUES ('T1', 'T')"));
            db.exec(QStringLiteral("INSERT INTO tFoto (fCar, fFoto) VALUES ('T1', 't1')"));
            if (prepare)
                prepare(db);
        }
        ASSERT_EQ(td().openDatabase(TD::Upgrade, target), 0);
    }
    QString targetText(const QString &sql)
    {
        QSqlQuery q(td().database(TD::Upgrade));
        return q.exec(sql) && q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }
    QString target;
};

TEST_F(CarryOverTest, CarryOverCopiesVehiclesAndWritesTheCarriedSettings)
{
    addCar(QStringLiteral("S1"));
    addPhoto(QStringLiteral("S1"), QStringLiteral("s1"), "photo");
    openTarget();
    // Every carried setting: some with a value, the others empty (default or empty).
    int i = 0;
    // Settings alternate: the first (i 0) is empty, the second "v2", the third empty, the fourth
    // "v4", since arg sees i after its increment.
    for (const CarriedSetting &c : kCarriedSettings)
        ts().setSetting(QString::fromLatin1(c.name), i++ % 2 ? QStringLiteral("v%1").arg(i) : QString());
    // Only lines written by the carry-over are counted below.
    app().logInfo->clearProgressLog();

    ASSERT_EQ(carryOverData(), 0);
    // The target's T1 is gone; S1 arrives with the working dealer's identifier.
    EXPECT_EQ(s(targetText(QStringLiteral("SELECT group_concat(cID || ':' || cUID) FROM tCars"))), "S1:D-77");
    EXPECT_EQ(s(targetText(QStringLiteral("SELECT group_concat(fFoto) FROM tFoto"))), "s1");
    i = 0;
    for (const CarriedSetting &c : kCarriedSettings) {
        SCOPED_TRACE(c.name);
        // Empty settings are expected in the target as their defaultValue, filled ones as written.
        const QString want = i++ % 2 ? QStringLiteral("v%1").arg(i) : QString::fromLatin1(c.defaultValue);
        EXPECT_EQ(s(targetText(QStringLiteral("SELECT sValue FROM xSetup WHERE sName = '%1'").arg(QLatin1String(c.name)))),
                  s(want));
    }
    // Five steps in the log at level 1 (two ellipses after the time), bar 2 at its end.
    QStringList steps;
    for (const QString &line : app().logInfo->logLines())
        steps << line.mid(10);
    const QString level1(2, QChar(0x2026));
    EXPECT_EQ(s(steps.join(',')), s(QStringLiteral("%1 Table copy,%1 Table copy,%1 Setup copy,%1 Setup copy,%1 Setup copy")
                                         .arg(level1)));
    // The second progress bar's label reads "9 / 9" at the end.
    EXPECT_EQ(s(app().logInfo->findChild<QLabel *>(QStringLiteral("prLabel2"))->text()), "9 / 9");
}

TEST_F(CarryOverTest, CarryOverIsOneTransactionOnTheTarget)
{
    addCar(QStringLiteral("S1"));
    addPhoto(QStringLiteral("S1"), QStringLiteral("s1"), "photo");
    // Without tFoto in the target, copying the photo rows fails after the vehicles have already
    // been copied.
    openTarget([](SideDb &db) { db.exec(QStringLiteral("DROP TABLE tFoto")); });
    const QString settings = targetText(QStringLiteral("SELECT group_concat(sName || '=' || sValue) FROM xSetup"));

    // The failure is reported as 94, and the target's vehicles and settings read as before the
    // call.
    EXPECT_EQ(carryOverData(), 94);
    // The vehicles copied before the failing photo table are rolled back.
    EXPECT_EQ(s(targetText(QStringLiteral("SELECT group_concat(cID || ':' || cUID) FROM tCars"))), "T1:T");
    // The settings are unchanged too, so they were written inside the same transaction.
    EXPECT_EQ(s(targetText(QStringLiteral("SELECT group_concat(sName || '=' || sValue) FROM xSetup"))), s(settings));
    // The connection is usable again afterwards.
    EXPECT_TRUE(td().transaction(TD::Upgrade));
    EXPECT_TRUE(td().rollback(TD::Upgrade));
}

TEST_F(CarryOverTest, CarryOverWithoutConnectionsReportsWhich)
{
    // With no Upgrade connection the call returns 92; once the main connection is closed too it
    // returns 91, so the two cases differ.
    EXPECT_EQ(carryOverData(), 92);
    td().closeConnection(TD::Main);
    EXPECT_EQ(carryOverData(), 91);
}

// ---------------------------------------------------------------- the dialog

TEST_F(BackupTest, BackupDialogResetsItsOptionsAndRefusesCancel)
{
    TfDownload &dialog = *app().download;
    // Options set against their expected defaults, so the check below proves that the dialog
    // resets them on every open.
    dialog.photoRewrite()->setChecked(true);
    dialog.mainPhotoOnly()->setChecked(false);
    dialog.backupBeforeDownload()->setChecked(true);
    struct Case {
        const char *button;
        bool accepted;
    };
    // NO must return false and OK true; in both cases Escape is tried first.
    for (const Case c : {Case{"frBtnNO", false}, Case{"frBtnOK", true}}) {
        SCOPED_TRACE(c.button);
        QString seen;
        Dialogs::instance().pushDrive([&seen, &c](QDialog *d) {
            auto *dl = static_cast<TfDownload *>(d);
            seen = QStringLiteral("%1 %2 %3%4%5").arg(dl->currentPage(), dl->currentButtonPage())
                       .arg(int(dl->photoRewrite()->isChecked()))
                       .arg(int(dl->mainPhotoOnly()->isChecked()))
                       .arg(int(dl->backupBeforeDownload()->isChecked()));
            // Escape must not close the dialog; if it did, the button would not be clicked and the
            // expectations below would fail.
            QTest::keyClick(d, Qt::Key_Escape); // refused
            if (!d->isVisible())
                return;
            d->findChild<QPushButton *>(QString::fromLatin1(c.button))->click();
        });
        EXPECT_EQ(dialog.askFolderDialog(QStringLiteral("Caption"), QStringLiteral("dwnlBackUpLoad")), c.accepted);
        // Opened on page dwnlBackUpLoad with button page pgNorm and options 0,1,0, whatever was
        // set before.
        EXPECT_EQ(s(seen), "dwnlBackUpLoad pgNorm 010");
        // The caption argument becomes the window title.
        EXPECT_EQ(s(dialog.windowTitle()), "Caption");
    }
}

TEST_F(BackupTest, BackupDialogTranslatesCompletely)
{
    Dictionary &d = ts().dictionary();
    ASSERT_EQ(d.window(QStringLiteral("fDownload")), app().download);
    // Translates the registered fDownload window; no key may be missing from the dictionary.
    d.translateWindow(app().download, QStringLiteral("fDownload"), false);
    EXPECT_EQ(s(d.missingKeys().join(',')), "");
    // Every child marked with the "tr" property must show text, and none may start with '#'.
    for (QObject *o : app().download->findChildren<QObject *>()) {
        if (!o->property("tr").toBool())
            continue;
        const QString shown = o->property("text").toString();
        EXPECT_FALSE(shown.isEmpty() || shown.startsWith('#')) << s(o->objectName()) << ": " << s(shown);
    }
}

} // namespace
