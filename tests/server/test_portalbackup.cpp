// The portal's online backup and restore: a backup taken during an upload
// burst holds everything acknowledged before it began and serves it again
// after the restore; a file deleted while it runs brings a new snapshot;
// damaged backups and filled places are refused without a change. Also the
// operator's example files (nginx site, systemd unit) as their tools read them.
#include "advertsfixture.h"
#include "commands.h"
#include "photofiles.h"
#include "portalbackup.h"
#include "portalfixture.h"
#include "portalservice.h"

#include "platform/imageio.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QSqlError>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <tuple>

namespace portaltest {
namespace {

// A small JPEG of its own bytes for every n.
QByteArray jpegNumber(int n)
{
    // Width and height follow n (n = 1 gives 49×33, n = 2 gives 50×34), and each colour channel is
    // a different multiple of n taken mod 256. Two nearby n therefore give different JPEG bytes,
    // and the byte-for-byte comparisons after a restore rely on that.
    QImage image(48 + n % 17, 32 + n % 11, QImage::Format_RGB32);
    image.fill(qRgb(n * 37 % 256, n * 91 % 256, n * 13 % 256));
    return jpegBytes(image);
}

// A file that cannot be opened reads as an empty array instead of failing here, so a missing file
// shows up as a mismatch in the caller's comparison.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parent folders are created first, so a relative path deep inside a backup copy can be written
// directly. The ASSERT inside this void helper only leaves the helper; the calling test goes on.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << s(path);
    f.write(data);
}

// Every entry under folder as "path mode" (permission bits in octal), sorted.
QStringList modes(const QString &folder)
{
    QStringList out;
    // Hidden entries are listed too, and subfolders are walked, so every file and folder under the
    // root is checked.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // st starts zeroed, so an entry that stat cannot read shows mode 0 instead of leftover
        // bits.
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
        // sticky bits. Base 8 prints them as, for example, "photos/1 700" or "portal.db 600".
        out << QDir(folder).relativeFilePath(path) + QStringLiteral(" %1").arg(st.st_mode & 07777, 0, 8);
    }
    // Sorting makes two listings of the same tree compare equal whatever order the iterator walked
    // them in. The refused-restore test relies on this when it compares before and after.
    out.sort();
    return out;
}

class Backup : public PortalServerTest {
protected:
    // The files folder where the program puts it: beside the database, named after it.
    void adjustConfig(portal::PortalConfig &c) override
    {
        c.filesFolder = dir.filePath(QStringLiteral("portal-files"));
    }
    // A program logged in with its transaction open.
    Client program(const char *login, const char *password)
    {
        // Each helper that posts later sends the same kTid, so its commands land in the
        // transaction opened here. EXPECT rather than ASSERT lets the client be returned even when
        // the login fails.
        Client cl = client();
        EXPECT_EQ(s(cl.login(login, password).result()), "0");
        EXPECT_EQ(s(cl.post(std::string("command=open_transaction&uid=0&mode=ice&tid=") + kTid).result()), "0");
        return cl;
    }
    static std::string head(const char *command, int uid)
    {
        // Every per-dealer command built from this carries the uid and the shared kTid.
        return std::string("command=") + command + "&tid=" + kTid + "&uid=" + std::to_string(uid);
    }
    // A new vehicle's cid, 0 when refused.
    static int addCar(Client &cl, int uid, const std::string &localId)
    {
        // An empty cid asks the server to assign one. toInt also yields 0 when the reply lacks a
        // cid, so a malformed success counts as a refusal.
        const Reply r = cl.post(head("rec_add", uid) + "&inserted=261216200000000&loc_ID=INST-1&id=" + localId +
                                "&cid=&type=O&sign=SKODA&price=100000");
        return r.result() == "0" ? r.values().value(QStringLiteral("cid")).toInt() : 0;
    }
    // A new photo's iid, empty when refused.
    static std::string addPhoto(Client &cl, int uid, int cid, const QByteArray &jpeg)
    {
        // The upload body is the form fields, a blank line, and then the raw JPEG bytes, sent as
        // octet-stream. An empty iid lets the server assign one.
        const Reply r = cl.post(std::string("command=img_upload&tid=") + kTid + "&iid=&uid=" + std::to_string(uid) +
                                    "&cid=" + std::to_string(cid) + "&status=00&imgname=c1B.jpg\n\n" + jpeg.toStdString(),
                                "application/octet-stream");
        return r.result() == "0" ? s(r.values().value(QStringLiteral("iid"))) : std::string();
    }
    static std::string photoPath(int uid, const std::string &iid)
    {
        return std::string(portal::route::ImageBig) + "?uid=" + std::to_string(uid) + "&iid=" + iid + "&tid=" + kTid;
    }
    // The vehicles' photo lists ("iid*small*big|…") by cid, as the download hands them out.
    static QHash<int, QString> imagesByCar(Client &cl, int uid)
    {
        QHash<int, QString> images;
        // Only the cid and images columns of each getcars record are kept. A repeated cid would
        // keep the last record's images.
        for (const auto &car : records(cl.post(head("getcars", uid))))
            images.insert(car.value(QStringLiteral("cid")).toInt(), car.value(QStringLiteral("images")));
        return images;
    }

    // A place for a restore: a database in a folder that does not exist yet.
    portal::PortalConfig place(const QString &name)
    {
        // Only the database and files folder move, both under dir/name, so neither exists until a
        // restore makes it. The "nothing made" checks depend on that.
        portal::PortalConfig c = config;
        c.databaseFile = dir.filePath(name + QStringLiteral("/portal.db"));
        c.filesFolder = dir.filePath(name + QStringLiteral("/portal-files"));
        return c;
    }
    // The server again, on other data.
    void serve(const portal::PortalConfig &c)
    {
        // The running server is stopped and destroyed before config changes. startServer then runs
        // with the replaced config, so the new instance opens the restored database and files.
        server->stop();
        server.reset();
        config = c;
        startServer();
    }
    // A vehicle with two photos, an advert picture and a dealer's database: every kind of file.
    struct Sample {
        int cid = 0;
        std::string iids[2];
        // A stem is the small file's name without its four-character extension. In this test the
        // small file is stem + ".jpg" and the big one stem + "B.jpg".
        QString stems[2]; // the server's names of the files
        QByteArray jpegs[2];
    };
    Sample sample()
    {
        // Every kind of file a backup copies comes from here: two photos of one vehicle, an
        // uploaded dealer database, and an advert picture named in the settings.
        Sample x;
        Client cl = program("alpha", kAlphaPassword);
        x.cid = addCar(cl, alphaUid, "c1");
        for (int i = 0; i < 2; ++i) {
            x.jpegs[i] = jpegNumber(i + 1);
            x.iids[i] = addPhoto(cl, alphaUid, x.cid, x.jpegs[i]);
        }
        // Each item is "iid*small*big". The stem is the small name with ".jpg" chopped, so a small
        // file "k3x.jpg" gives the stem "k3x".
        const QStringList images = imagesByCar(cl, alphaUid).value(x.cid).split('|');
        for (int i = 0; i < 2; ++i)
            for (const QString &item : images)
                if (s(item.section('*', 0, 0)) == x.iids[i])
                    x.stems[i] = item.section('*', 1, 1).chopped(4);
        // Checking stems[1] confirms that both matching loops found their photo, since the second
        // upload is the last one made.
        EXPECT_FALSE(x.stems[1].isEmpty()) << s(images.join('|'));
        // The explicit length sends the bytes after the embedded null byte as well. The
        // constructor from a plain C string would stop at that null.
        EXPECT_EQ(s(cl.post(std::string("command=database_send&uid=1\n\n") + std::string("SQLite format 3\0 rest", 22),
                            "application/octet-stream")
                        .result()),
                  "0");
        // The advert picture is written straight into the adverts folder; only the setting below
        // makes it a named file.
        writeFile(QDir(portal::advertsFolder(config)).filePath(QStringLiteral("advert-1.png")), "\x89PNG\r\n\x1a\n picture");
        // The && chain stops at the first failing step, so a failed begin or setSetting skips the
        // commit and the expectation fails.
        EXPECT_TRUE(store->begin() && store->setSetting(QLatin1String(portal::value::AdsPicture), QStringLiteral("advert-1.png")) &&
                    store->commit());
        return x;
    }
};

// Two programs upload on while the backup runs; what was acknowledged before
// it began comes back from a server on the restored data, byte for byte.
TEST_F(Backup, ABackupDuringAnUploadBurstRestoresEverythingAcknowledgedBeforeIt)
{
    // One photo the server acknowledged, with the exact bytes sent, so the restored copy can be
    // compared.
    struct Acked {
        int uid = 0;
        int cid = 0;
        std::string iid;
        QByteArray jpeg;
    };
    // The mutex guards acked, which both burst threads append to and the test thread reads.
    std::mutex mutex;
    QList<Acked> acked;
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    // Each burst adds up to 80 vehicles, each with one photo, until stop is set. The first refusal
    // ends that thread and bumps refused, which fails the later ASSERT. A pair is recorded only
    // after both the car and the photo were acknowledged.
    auto burst = [&](const char *login, const char *password, int uid, int seed) {
        Client cl = program(login, password);
        for (int n = 0; n < 80 && !stop; ++n) {
            const int cid = addCar(cl, uid, "c" + std::to_string(n));
            const QByteArray jpeg = jpegNumber(seed + n);
            const std::string iid = cid > 0 ? addPhoto(cl, uid, cid, jpeg) : std::string();
            if (iid.empty()) {
                ++refused;
                return;
            }
            const std::lock_guard<std::mutex> lock(mutex);
            acked.append({uid, cid, iid, jpeg});
        }
    };
    auto ackedCount = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return acked.size();
    };
    // The wait polls every 25 ms, at most 400 times (about 10 s), and stops early on a refusal. A
    // timeout is not a failure here; the count assertions after the joins catch it.
    auto waitFor = [&](qsizetype count) {
        for (int i = 0; i < 400 && ackedCount() < count && refused == 0; ++i)
            QThread::msleep(25);
    };
    // Seeds 0 and 500 keep the two programs' JPEGs apart: alpha's fifth photo is jpegNumber(4),
    // beta's is jpegNumber(504).
    std::thread alpha(burst, "alpha", kAlphaPassword, alphaUid, 0);
    std::thread beta(burst, "beta", kBetaPassword, betaUid, 500);
    waitFor(12);
    // The copy is taken under the lock before make starts. Everything in before was therefore
    // acknowledged before the backup began, which is exactly what the restore must bring back.
    QList<Acked> before;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        before = acked;
    }
    const QString target = dir.filePath(QStringLiteral("backups/one"));
    portal::backup::Made made;
    QString why;
    const bool done = portal::backup::make(config, target, &made, &why);
    // Six more acknowledgements are awaited so that uploads keep running while and after the
    // backup is made.
    waitFor(before.size() + 6); // the burst goes on after the backup
    // The threads are stopped and joined before any ASSERT can return from the test. Returning
    // with joinable std::thread objects would call std::terminate.
    stop = true;
    alpha.join();
    beta.join();
    ASSERT_TRUE(done) << s(why);
    ASSERT_EQ(refused, 0);
    ASSERT_GE(before.size(), 12);
    EXPECT_TRUE(made.missing.isEmpty()) << s(made.missing.join(' '));
    // The check is a lower bound because photos acknowledged while the backup ran may also be in
    // it. Each photo brings two files, the big one and the small one.
    EXPECT_GE(made.files, 2 * before.size()) << "a big and a small file a photo";
    // Inside the backup, folders must be 700 and files 600, checked entry by entry.
    for (const QString &m : modes(target))
        EXPECT_TRUE(m.endsWith(QFileInfo(target + '/' + m.section(' ', 0, 0)).isDir() ? " 700" : " 600")) << s(m);

    const portal::PortalConfig restored = place(QStringLiteral("restored"));
    portal::backup::Restored r;
    ASSERT_TRUE(portal::backup::restore(restored, target, &r, &why)) << s(why);
    EXPECT_EQ(r.files, made.files);
    // The restored database must also be readable by its owner only.
    EXPECT_TRUE(modes(QFileInfo(restored.databaseFile).absolutePath()).contains(QStringLiteral("portal.db 600")));
    for (const QString &m : modes(restored.filesFolder))
        EXPECT_TRUE(m.endsWith(QFileInfo(restored.filesFolder + '/' + m.section(' ', 0, 0)).isDir() ? " 700" : " 600"))
            << s(m);

    // Every photo the restored rows name has both its files.
    {
        // The store gets its own connection name, so this check reads the restored file without
        // sharing the running server's connection.
        portal::PortalStore check(QStringLiteral("restored-check"), restored.databaseFile);
        ASSERT_TRUE(check.open(&why)) << s(why);
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("restored-check")));
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT dealer_uid, stem FROM photo"))) << s(q.lastError().text());
        int rows = 0;
        while (q.next()) {
            ++rows;
            const int uid = q.value(0).toInt();
            const QString stem = q.value(1).toString();
            EXPECT_TRUE(QFile::exists(portal::photos::bigFile(restored, uid, stem))) << s(stem);
            EXPECT_TRUE(QFile::exists(portal::photos::smallFile(restored, uid, stem))) << s(stem);
        }
        // No sample() runs in this test, so the backup holds only photo pairs and the file count
        // is exactly twice the photo rows.
        EXPECT_EQ(rows * 2, made.files);
    }

    serve(restored);
    for (const auto &[login, password, uid] :
         {std::tuple{"alpha", kAlphaPassword, alphaUid}, std::tuple{"beta", kBetaPassword, betaUid}}) {
        Client cl = program(login, password);
        const QHash<int, QString> images = imagesByCar(cl, uid);
        // Only photos acknowledged before the backup are required. Later ones may or may not have
        // made it in.
        for (const Acked &a : std::as_const(before)) {
            if (a.uid != uid)
                continue;
            SCOPED_TRACE(a.cid);
            ASSERT_TRUE(images.contains(a.cid));
            // Each burst vehicle has one photo, so its images list must begin with that photo's
            // iid followed by "*".
            EXPECT_TRUE(images.value(a.cid).startsWith(QString::fromStdString(a.iid) + '*')) << s(images.value(a.cid));
            const Reply photo = cl.get(photoPath(uid, a.iid));
            EXPECT_EQ(photo.status, 200);
            EXPECT_TRUE(QByteArray::fromStdString(photo.body) == a.jpeg);
        }
    }
}

// A file deleted between the database copy and its own copy: its row is gone
// from a newer snapshot, which the backup takes. A file the server lost is
// named as missing, not invented; such a backup still restores.
TEST_F(Backup, AFileDeletedDuringTheCopyBringsANewSnapshotAndALostOneIsNamed)
{
    const Sample x = sample();
    // gone is deleted during the first snapshot; kept stays and is later removed from disk behind
    // the server's back.
    const QString gone = x.stems[0];
    const QString kept = x.stems[1];
    int snapshots = 0;
    portal::backup::Made made;
    QString why;
    const QString target = dir.filePath(QStringLiteral("backup"));
    // The callback runs once per snapshot and is counted in snapshots. On the first one it deletes
    // photo 0 through the server, after the database was copied but before its files were. make
    // then takes a second snapshot whose rows no longer name it.
    ASSERT_TRUE(portal::backup::make(config, target, &made, &why, [&] {
        if (++snapshots == 1) {
            Client cl = program("alpha", kAlphaPassword);
            EXPECT_EQ(s(cl.post(head("img_delete", alphaUid) + "&iid=" + x.iids[0]).result()), "0");
        }
    })) << s(why);
    EXPECT_EQ(made.snapshots, 2);
    EXPECT_TRUE(made.missing.isEmpty()) << s(made.missing.join(' '));
    // Four files remain: the kept photo's big and small files, the dealer database, and the advert
    // picture.
    EXPECT_EQ(made.files, 4) << "the kept photo's two files, the dealer's database, the advert picture";
    const QString manifest = QString::fromUtf8(readAll(target + QStringLiteral("/manifest.txt")));
    EXPECT_TRUE(manifest.contains(kept + QStringLiteral("B.jpg")));
    EXPECT_FALSE(manifest.contains(gone));
    // Manifest lines end in " files/<relative path>\n", so matching with the leading space and the
    // newline pins the whole path.
    EXPECT_TRUE(manifest.contains(QStringLiteral(" files/databases/dealer-%1.db\n").arg(alphaUid)));
    EXPECT_TRUE(manifest.contains(QStringLiteral(" files/adverts/advert-1.png\n")));

    // Lost on the server itself: every snapshot names it.
    ASSERT_TRUE(QFile::remove(portal::photos::smallFile(config, alphaUid, kept)));
    const QString second = dir.filePath(QStringLiteral("backup2"));
    ASSERT_TRUE(portal::backup::make(config, second, &made, &why)) << s(why);
    EXPECT_EQ(made.snapshots, 3);
    // Made.missing lists the path without the "files/" prefix that the manifest's "missing" line
    // carries.
    EXPECT_EQ(made.missing, QStringList{QStringLiteral("photos/%1/%2.jpg").arg(alphaUid).arg(kept)});
    EXPECT_TRUE(readAll(second + QStringLiteral("/manifest.txt"))
                    .contains(QStringLiteral("\nmissing files/photos/%1/%2.jpg\n").arg(alphaUid).arg(kept).toUtf8()));
    const portal::PortalConfig restored = place(QStringLiteral("restored"));
    // A null Restored pointer is accepted when the counts are not wanted.
    ASSERT_TRUE(portal::backup::restore(restored, second, nullptr, &why)) << s(why);
    // The restore still succeeds, and the kept photo's big file and the advert picture come back
    // intact.
    EXPECT_EQ(readAll(portal::photos::bigFile(restored, alphaUid, kept)), x.jpegs[1]);
    EXPECT_EQ(readAll(QDir(portal::advertsFolder(restored)).filePath(QStringLiteral("advert-1.png"))),
              "\x89PNG\r\n\x1a\n picture");
}

// A damaged backup is refused before anything is put in place: the place's
// folder is not even made.
TEST_F(Backup, ADamagedBackupIsRefusedAndNothingChanges)
{
    const Sample x = sample();
    const QString good = dir.filePath(QStringLiteral("good"));
    QString why;
    // A null Made pointer is accepted. This good backup is the source that every damaged case
    // copies.
    ASSERT_TRUE(portal::backup::make(config, good, nullptr, &why)) << s(why);
    const QString photo = QStringLiteral("files/photos/%1/%2B.jpg").arg(alphaUid).arg(x.stems[0]);
    const QByteArray manifest = readAll(good + QStringLiteral("/manifest.txt"));
    // The manifest with its last line summing the others again (a consistent forgery).
    auto resummed = [](QByteArray body) {
        return body + "end " + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n';
    };
    // body is the manifest up to its last "end " line, with the final newline of the previous line
    // kept.
    const QByteArray body = manifest.left(manifest.lastIndexOf("end "));

    const struct {
        const char *name;
        std::function<void(const QString &)> damage;
        const char *why;
    } cases[] = {
        {"a photo's byte changed", [&](const QString &b) {
             QByteArray data = readAll(b + '/' + photo);
             // Flipping the lowest bit of the middle byte keeps the size, so only the content
             // check can notice.
             data[data.size() / 2] = char(data[data.size() / 2] ^ 0x01);
             writeFile(b + '/' + photo, data);
         }, "does not match its manifest"},
        {"the database's byte changed", [&](const QString &b) {
             QByteArray data = readAll(b + QStringLiteral("/portal.db"));
             data[100] = char(data[100] ^ 0x10);
             writeFile(b + QStringLiteral("/portal.db"), data);
         }, "does not match its manifest"},
        {"a file cut short", [&](const QString &b) {
             // Dropping one byte makes the size check refuse before any hash is compared.
             writeFile(b + '/' + photo, readAll(b + '/' + photo).chopped(1));
         }, "bytes, its manifest says"},
        {"a file missing", [&](const QString &b) { QFile::remove(b + '/' + photo); }, "is not in the backup"},
        {"a file not in the manifest", [&](const QString &b) {
             // The extra file sits under files/photos/1 but is listed nowhere in the manifest.
             writeFile(b + QStringLiteral("/files/photos/1/extra.jpg"), "x");
         }, "not in its manifest"},
        {"no manifest", [&](const QString &b) { QFile::remove(b + QStringLiteral("/manifest.txt")); },
         "holds no manifest.txt"},
        {"the manifest's last line cut", [&](const QString &b) {
             // Cutting the last ten bytes damages the "end" line, so the manifest no longer proves
             // itself.
             writeFile(b + QStringLiteral("/manifest.txt"), manifest.left(manifest.size() - 10));
         }, "manifest of"},
        {"a size in the manifest changed", [&](const QString &b) {
             QByteArray changed = manifest;
             // Every "file" line after the first gets a 1 in front of its size, so "file 2048 …"
             // becomes "file 12048 …". The lines change but the end sum does not.
             changed.replace("\nfile ", "\nfile 1");
             writeFile(b + QStringLiteral("/manifest.txt"), changed);
         }, "do not match their sum"},
        {"a forged manifest naming a path outside", [&](const QString &b) {
             // The line has size 1, a 64-character hex hash, and a path that climbs out of the
             // backup through "..". Because the manifest is resummed, only the path check can
             // refuse it.
             writeFile(b + QStringLiteral("/manifest.txt"),
                       resummed(body + "file 1 " + QByteArray(64, 'a') + " files/../../outside\n"));
         }, "which no backup holds"},
        {"a forged manifest without the database", [&](const QString &b) {
             // The manifest is rebuilt without any line ending " portal.db" and the file is
             // deleted too. The backup stays internally consistent but has no database.
             QByteArray withoutDatabase;
             for (const QByteArray &line : body.split('\n'))
                 if (!line.isEmpty() && !line.endsWith(" portal.db"))
                     withoutDatabase += line + '\n';
             writeFile(b + QStringLiteral("/manifest.txt"), resummed(withoutDatabase));
             QFile::remove(b + QStringLiteral("/portal.db"));
         }, "lacks"},
    };
    int n = 0;
    // Each case damages a fresh full copy (copy1, copy2, …), so one case's damage never leaks into
    // another. Only files are copied; writeFile recreates the folders.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString copy = dir.filePath(QStringLiteral("copy%1").arg(++n));
        QDirIterator it(good, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            writeFile(copy + '/' + QDir(good).relativeFilePath(file), readAll(file));
        }
        c.damage(copy);
        // A new place per case means the folder-existence check sees only this restore's effects.
        const portal::PortalConfig restored = place(QStringLiteral("place%1").arg(n));
        QString refusal;
        EXPECT_FALSE(portal::backup::restore(restored, copy, nullptr, &refusal));
        EXPECT_TRUE(refusal.contains(QLatin1String(c.why))) << s(refusal);
        // Even the folder meant for the database must not exist after a refusal.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(restored.databaseFile).absolutePath())) << "nothing made";
    }
}

// A backup goes into a new or empty folder only; a restore into an empty place only.
TEST_F(Backup, FilledPlacesAreRefusedAndKeptAsTheyWere)
{
    sample();
    QString why;
    const QString full = dir.filePath(QStringLiteral("full"));
    // A folder that already holds a file of the operator's must be refused as a target.
    writeFile(full + QStringLiteral("/note.txt"), "mine");
    EXPECT_FALSE(portal::backup::make(config, full, nullptr, &why));
    EXPECT_TRUE(why.contains(QLatin1String("is not empty"))) << s(why);
    EXPECT_EQ(QDir(full).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"note.txt"});
    // A target that is a file and a target inside the live files folder are refused too.
    EXPECT_FALSE(portal::backup::make(config, full + QStringLiteral("/note.txt"), nullptr, &why));
    EXPECT_FALSE(portal::backup::make(config, config.filesFolder + QStringLiteral("/b"), nullptr, &why));
    // With no database at the configured path, make fails and must not leave an empty target
    // folder behind.
    portal::PortalConfig nothing = config;
    nothing.databaseFile = dir.filePath(QStringLiteral("none.db"));
    EXPECT_FALSE(portal::backup::make(nothing, dir.filePath(QStringLiteral("b0")), nullptr, &why));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("b0")))) << "a failed backup leaves no folder";

    const QString good = dir.filePath(QStringLiteral("good"));
    // An existing but empty folder is an accepted target.
    ASSERT_TRUE(QDir().mkpath(good));
    ASSERT_TRUE(portal::backup::make(config, good, nullptr, &why)) << "an empty folder serves: " << s(why);

    const struct {
        const char *name;
        const char *file; // under the place's folder
        QByteArray data;
        const char *why;
    } filled[] = {
        {"a database", "portal.db", "SQLite format 3", "exists"},
        {"a write-ahead log", "portal.db-wal", "log", "exists"},
        {"a file in the files folder", "portal-files/photos/1/wB.jpg", "jpeg", "is not empty"},
    };
    int n = 0;
    for (const auto &c : filled) {
        SCOPED_TRACE(c.name);
        const portal::PortalConfig p = place(QStringLiteral("place%1").arg(++n));
        const QString there = QFileInfo(p.databaseFile).absolutePath() + '/' + QLatin1String(c.file);
        writeFile(there, c.data);
        // The tree's names and modes are recorded before the refused restore. Together with the
        // byte check below, this shows nothing was added, removed or re-permissioned.
        const QStringList before = modes(QFileInfo(p.databaseFile).absolutePath());
        EXPECT_FALSE(portal::backup::restore(p, good, nullptr, &why));
        EXPECT_TRUE(why.contains(QLatin1String(c.why))) << s(why);
        EXPECT_EQ(readAll(there), c.data);
        EXPECT_EQ(modes(QFileInfo(p.databaseFile).absolutePath()), before);
    }

    // An empty database file and an empty files folder are an empty place.
    const portal::PortalConfig empty = place(QStringLiteral("empty"));
    // A zero-byte database file and an empty files folder count as an empty place, unlike the
    // filled cases above.
    writeFile(empty.databaseFile, {});
    ASSERT_TRUE(QDir().mkpath(empty.filesFolder));
    ASSERT_TRUE(portal::backup::restore(empty, good, nullptr, &why)) << s(why);
    EXPECT_GT(QFileInfo(empty.databaseFile).size(), 0);
    // After the first restore the place holds data, so the same restore is refused.
    EXPECT_FALSE(portal::backup::restore(empty, good, nullptr, &why)) << "not twice";
}

// The commands as the built program runs them: exit codes, one line of reason.
TEST_F(Backup, TheCommandsAnswerWithExitCodesAndOneLineOfReason)
{
    sample();
    // Failing to start, running longer than 20 s, or ending by a crash all map to -1. The exit
    // code is returned only on a normal exit, with stderr captured when asked.
    auto run = [](const QStringList &args, QString *err = nullptr) {
        QProcess p;
        p.start(QStringLiteral(MOTRIX_BUILD_DIR "/server/motrix-portal"), args);
        if (!p.waitForStarted(5000) || !p.waitForFinished(20000))
            return -1;
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    const QString target = dir.filePath(QStringLiteral("cli"));
    const QString restoredDb = dir.filePath(QStringLiteral("elsewhere/portal.db"));
    QString err;
    EXPECT_EQ(run({"--db", config.databaseFile, "backup", "--to", target}, &err), 0) << s(err);
    // Nothing was missing from the backup, so the command writes nothing to stderr.
    EXPECT_EQ(s(err), "") << "every named file was there";
    // The target is now filled, so the same backup exits 1 with a single line of reason.
    EXPECT_EQ(run({"--db", config.databaseFile, "backup", "--to", target}, &err), 1);
    EXPECT_TRUE(err.startsWith(QStringLiteral("motrix-portal: backup failed: ")) && err.count('\n') == 1) << s(err);
    // A backup without --to exits 2, distinct from a refusal.
    EXPECT_EQ(run({"--db", config.databaseFile, "backup"}, &err), 2);
    // The files folder is derived beside the given database, so the advert picture appears under
    // elsewhere/portal-files.
    EXPECT_EQ(run({"--db", restoredDb, "restore", "--from", target}, &err), 0) << s(err);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("elsewhere/portal-files/adverts/advert-1.png"))).isFile());
    EXPECT_EQ(run({"--db", restoredDb, "restore", "--from", target}, &err), 1);
    EXPECT_TRUE(err.startsWith(QStringLiteral("motrix-portal: restore refused: ")) && err.count('\n') == 1) << s(err);
    // A source that does not exist is refused with 1, and the database's folder is never created.
    EXPECT_EQ(run({"--db", dir.filePath(QStringLiteral("other/portal.db")), "restore", "--from", dir.filePath("nothing")},
                  &err),
              1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("other")))) << "a refused restore makes no database";
}

// The operator's example files, read by the tools that will run them.
TEST(OperatorFiles, TheNginxSiteAndTheSystemdUnitAreAcceptedByTheirTools)
{
    // nginx is also looked for in /usr/sbin and /usr/bin, since it may not be on PATH.
    const QString nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"), {"/usr/sbin", "/usr/bin"});
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    // The test is skipped only when both tools are absent; each present tool is checked on its
    // own.
    if (nginx.isEmpty() && analyze.isEmpty())
        GTEST_SKIP() << "neither nginx nor systemd-analyze here";
    QTemporaryDir tmp;
    // The helper returns -1 on a 30 s timeout, otherwise the exit code, with stderr stored.
    auto tool = [](const QString &program, const QStringList &args, QString *err) {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(30000))
            return -1;
        *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    };
    QString err;
    if (!nginx.isEmpty()) {
        // The example's certificate paths point to one made here; the site goes into http {} as in sites-enabled.
        ASSERT_EQ(tool(QStringLiteral("openssl"),
                       {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=portal.example.cz",
                        "-keyout", tmp.filePath("key.pem"), "-out", tmp.filePath("cert.pem")},
                       &err),
                  0)
            << s(err);
        QByteArray site = readAll(QStringLiteral(MOTRIX_SOURCE_DIR "/docs/nginx-motrix-portal.conf"));
        // The site must pass the client's address on to the portal in X-Forwarded-For.
        ASSERT_TRUE(site.contains("proxy_set_header X-Forwarded-For $remote_addr;"));
        site.replace("/etc/letsencrypt/live/portal.example.cz/fullchain.pem", tmp.filePath("cert.pem").toUtf8());
        site.replace("/etc/letsencrypt/live/portal.example.cz/privkey.pem", tmp.filePath("key.pem").toUtf8());
        writeFile(tmp.filePath("site.conf"), site);
        // This minimal main configuration puts the pid file in the temporary folder, logs to
        // stderr, has an empty events block, and includes the site inside http as a sites-enabled
        // file would be.
        writeFile(tmp.filePath("nginx.conf"), "pid " + tmp.filePath("nginx.pid").toUtf8() +
                                                  ";\nerror_log stderr;\nevents {}\nhttp {\n    include " +
                                                  tmp.filePath("site.conf").toUtf8() + ";\n}\n");
        // -t only tests the configuration, -q keeps it quiet, and -p makes the temporary folder
        // the prefix for relative paths.
        EXPECT_EQ(tool(nginx, {"-t", "-q", "-e", "stderr", "-p", tmp.path(), "-c", tmp.filePath("nginx.conf")}, &err), 0)
            << s(err);
        // The upload limit is the portal's own.
        EXPECT_TRUE(site.contains(QStringLiteral("client_max_body_size %1m;")
                                      .arg(portal::PortalConfig{}.maxBodyBytes / (1024 * 1024))
                                      .toUtf8()));
    }
    if (!analyze.isEmpty()) {
        // The unit as installed, its program replaced by one that exists here.
        QByteArray unit = readAll(QStringLiteral(MOTRIX_SOURCE_DIR "/docs/motrix-portal.service"));
        // verify checks the ExecStart program exists, so it is swapped for /bin/true.
        unit.replace("/usr/local/bin/motrix-portal", "/bin/true");
        writeFile(tmp.filePath("motrix-portal.service"), unit);
        EXPECT_EQ(tool(analyze, {"verify", tmp.filePath("motrix-portal.service")}, &err), 0) << s(err);
        // systemd-analyze can print warnings and still exit 0, so stderr must also be empty.
        EXPECT_EQ(s(err), "") << "systemd-analyze warns but answers 0";
    }
}

} // namespace
} // namespace portaltest
