// The upload run and the full restore against motrix-portal on 127.0.0.1.
//  upload_run_vs_curl: 300 new vehicles with 5 camera-sized photos each
//    (1600x1200 JPEG) sent by the program's upload run (transaction opened,
//    records and photos, transaction closed; the login before it is not
//    counted), divided by the time one curl process needs to post the very
//    same request bodies, photo bytes included, one after another over one
//    connection to the same server started on the same fresh database (the
//    dealer logged in by curl beforehand, not counted). Both in one run.
//  restore_300_vehicles_s: then the installation loses its stock (vehicle
//    and photo rows, every photo file) and the full restore of vehicles
//    (getcars, without rewrite) brings the 300 vehicles and 1500 photos back
//    from the portal the program's run filled: every big file fetched, every
//    small file made. Seconds, the login before it not counted.
#include "benchsupport.h"
#include "app/program.h"
#include "core/app.h"
#include "core/td.h"
#include "core/ts.h"
#include "mainwindow/tfmain.h"
#include "platform/dialogs.h"
#include "platform/secrets.h"
#include "portal/download.h"
#include "portal/tfupdate.h"
#include "portal/upload.h"
#include "records/tcar.h"
#include "records/tpart.h"
#include "stockgen.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The portal limits set below (400 vehicles, 10 photos) leave room above these counts, and the
// restore check expects exactly 300 vehicles, 1500 photo rows and 3000 files.
constexpr int kVehicles = 300;
constexpr int kPhotos = 5;
// The same password is given to the portal dealer on stdin and stored, protected, for the local
// main user, so the program's login matches.
const QByteArray kPassword = "bench-upload-pass";

// One body as the client posted it, with its content type, kept so curl can replay it byte for
// byte.
struct Posted {
    QByteArray body;
    QByteArray type;
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A photo-like picture: soft gradients with fine noise, as a camera gives.
QByteArray cameraJpeg(int variant)
{
    // A fixed seed per variant makes each picture the same on every run. The added noise of 0 to
    // 23 per channel keeps the JPEG from shrinking the way a flat gradient would.
    QImage image(1600, 1200, QImage::Format_RGB32);
    QRandomGenerator rand(quint32(1000 + variant));
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(rand.bounded(24));
            // At x = 0 and y = 0 with variant 0: red is 110 + n, green is 120 + 70 + n = 190 + n,
            // and blue is 100 + n. clamp keeps every channel within 0 to 255.
            const int r = int(110 + 80 * std::sin((x + variant * 97) / 180.0) + n);
            const int g = int(120 + 70 * std::cos((y + x / 3) / 150.0) + n);
            const int b = int(100 + 60 * std::sin((x + y + variant * 41) / 220.0) + n);
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return out;
}

// The same picture made a file of its own: a comment segment after the start marker.
QByteArray withComment(const QByteArray &jpeg, const QByteArray &comment)
{
    // The JPEG segment length counts its own two bytes. A 7-byte comment such as "123456f0" minus
    // one character gives 9, stored big-endian as 0x00 0x09.
    const int length = int(comment.size()) + 2;
    QByteArray segment("\xFF\xFE", 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += comment;
    // The segment goes in right after the first two bytes, the start marker. The picture stays the
    // same while every file's bytes differ.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

class Portal
{
public:
    explicit Portal(QString program) : m_program(std::move(program)) {}
    ~Portal() { stop(); }
    // Runs the server program once with --db and the given arguments, feeding input on stdin. It
    // returns the exit code, or -1 when the program has not finished within 20 s.
    int admin(const QString &db, const QStringList &args, const QByteArray &input = {})
    {
        QProcess p;
        p.start(m_program, QStringList{QStringLiteral("--db"), db} + args);
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(20000))
            return -1;
        return p.exitCode();
    }
    // Any running server is stopped first, so each Portal runs one server at a time. Port 0 lets
    // the system pick a free port, and the last word of the first output line is the base URL.
    bool start(const QString &db)
    {
        stop();
        m_server.start(m_program, {QStringLiteral("--db"), db, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        if (!m_server.waitForReadyRead(10000))
            return false;
        const QString line = QString::fromUtf8(m_server.readLine()).trimmed();
        base = line.section(QLatin1Char(' '), -1);
        return base.startsWith(QLatin1String("http://127.0.0.1:"));
    }
    // Asks the server to end, and kills it if it has not ended within 10 s.
    void stop()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    QString base;

private:
    QString m_program;
    QProcess m_server;
};

// Reads one value from a server database over a read-only connection of its own. The scope block
// ends the handle before removeDatabase. An empty string comes back when opening or the query
// fails, which the callers' comparisons with numbers then reject.
QString portalValue(const QString &db, const QString &sql)
{
    QString out;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-portal-read"));
        d.setDatabaseName(db);
        d.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (d.open()) {
            QSqlQuery q(d);
            if (q.exec(sql) && q.next())
                out = q.value(0).toString();
        }
        d.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-portal-read"));
    return out;
}

// Backslashes are escaped before quotes, so the backslashes added for quotes are not doubled:
// a\b"c becomes "a\\b\"c".
QByteArray configQuote(const QString &text)
{
    QByteArray t = text.toUtf8();
    t.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + t + '"';
}

// One curl block per body, separated by "next"; all in one curl process.
QByteArray curlConfig(const QString &url, const QString &folder, const QString &jar, const std::vector<Posted> &posts,
                      int from, int to)
{
    // Bodies from and up to, but not including, to get one block each. For from 0 and to 2 that is
    // two blocks and one "next". Every block reads and writes the same cookie jar, so the session
    // cookie from the login config carries into the run config. write-out prints one "status
    // connects" line per request for main to count.
    QByteArray config = "silent\n";
    for (int i = from; i < to; ++i) {
        if (i > from)
            config += "next\n";
        config += "url = " + configQuote(url) + "\n";
        config += "data-binary = " + configQuote(QLatin1Char('@') + folder + QStringLiteral("/%1.body").arg(i)) + "\n";
        config += "header = \"Content-Type: " + posts[size_t(i)].type + "\"\n";
        config += "cookie = " + configQuote(jar) + "\n";
        config += "cookie-jar = " + configQuote(jar) + "\n";
        config += "output = \"/dev/null\"\n";
        config += "write-out = \"%{http_code} %{num_connects}\\n\"\n";
    }
    return config;
}

// The full restore of the vehicles into an installation without stock; the
// seconds it took, negative when it did not bring everything back.
double restoreSeconds(Portal &portal, const QString &db, TfUpdate &client, Tcar &carRecords, const QString &fotoDir)
{
    TD *td = app().td;
    TS *ts = app().ts;
    // The server is restarted on the database the program's run filled.
    if (!portal.start(db)) {
        std::fprintf(stderr, "bench_upload: the server did not start for the restore\n");
        return -1;
    }
    ts->setSpec(QStringLiteral("comServer"), portal.base);
    // The vehicle and photo rows and every photo file go, so the restore must bring back
    // everything itself.
    if (!td->exec(QStringLiteral("DELETE FROM tFoto")) || !td->exec(QStringLiteral("DELETE FROM tCars")) ||
        !QDir(fotoDir).removeRecursively() || !QDir().mkpath(fotoDir)) {
        std::fprintf(stderr, "bench_upload: cannot empty the stock for the restore\n");
        return -1;
    }
    if (client.login() != 1) {
        std::fprintf(stderr, "bench_upload: the login before the restore failed\n");
        return -1;
    }
    client.readServerParameters(0);
    PortalDownload down({.client = &client, .ts = ts, .td = td, .car = &carRecords, .logInfo = app().logInfo});
    // Only downloadAllCars is timed, not the login or the server parameters before it.
    QElapsedTimer timer;
    timer.start();
    const PortalDownload::RestoreResult r = down.downloadAllCars(false);
    const double seconds = timer.nsecsElapsed() / 1e9;
    client.logout();
    portal.stop();
    const int cars = td->scalar(QStringLiteral("SELECT count(*) FROM tCars WHERE coalesce(wID, '') <> ''")).toInt();
    const int rows = td->scalar(QStringLiteral("SELECT count(*) FROM tFoto WHERE coalesce(fwID, '') <> ''")).toInt();
    const int files = int(QDir(fotoDir).entryList(QDir::Files).size());
    std::fprintf(stderr, "restore_300_vehicles_s: %d vehicles (%d new), %d photo rows, %d files in %.2f s\n", cars,
                 r.inserted, rows, files, seconds);
    // Each photo must come back as one row and two files, the fetched big one and the small one
    // made from it: 300 × 5 × 2 = 3000 files.
    if (cars != kVehicles || rows != kVehicles * kPhotos || files != 2 * kVehicles * kPhotos) {
        std::fprintf(stderr, "bench_upload: the restore did not bring everything back\n");
        return -1;
    }
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    bench::useOffscreenWithoutDisplay();
    QApplication application(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
        std::fprintf(stderr, "bench_upload: curl is not installed\n");
        return 1;
    }
    bench::Setup setup(argc, argv, true);
    if (!setup.ok)
        return 1;
    // The build folder comes from the first argument, else from the one compiled in.
    const QString build = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(MOTRIX_BUILD_DIR);
    const QTemporaryDir &dir = setup.dir;
    const QString localDb = dir.filePath(QStringLiteral("Motrix.dll"));
    const StockGenResult stock = generateStock(localDb, kVehicles, 0, {}, 12);
    if (!stock.ok) {
        std::fprintf(stderr, "bench_upload: stock generation failed: %s\n", qPrintable(stock.error));
        return 1;
    }

    // The portal: one dealer; a copy of that fresh database serves curl later.
    Portal portal(build + QStringLiteral("/server/motrix-portal"));
    const QString serverDir = dir.filePath(QStringLiteral("portal"));
    QDir().mkpath(serverDir + QStringLiteral("/a"));
    QDir().mkpath(serverDir + QStringLiteral("/b"));
    // Two server databases. a serves the program's run and the later restore; b is copied from a
    // before any server starts, so curl meets the same fresh dealer.
    const QString dbProgram = serverDir + QStringLiteral("/a/portal.db");
    const QString dbCurl = serverDir + QStringLiteral("/b/portal.db");
    // The dealer password goes in on stdin. The limits of 400 vehicles and 10 photos stay above
    // the 300 vehicles and 5 photos sent.
    if (portal.admin(dbProgram, {QStringLiteral("dealer"), QStringLiteral("add"), QStringLiteral("bench"),
                                 QStringLiteral("Bench")}, kPassword + '\n') != 0 ||
        portal.admin(dbProgram, {QStringLiteral("dealer"), QStringLiteral("limits"), QStringLiteral("bench"),
                                 QStringLiteral("--cars"), QStringLiteral("400"), QStringLiteral("--photos"),
                                 QStringLiteral("10")}) != 0 ||
        !QFile::copy(dbProgram, dbCurl)) {
        std::fprintf(stderr, "bench_upload: cannot make the dealer\n");
        return 1;
    }
    if (!portal.start(dbProgram)) {
        std::fprintf(stderr, "bench_upload: the server did not start\n");
        return 1;
    }

    Dialogs::instance().setMode(Dialogs::Mode::Batch);
    Program startup({}, dir.path());
    startup.createServices();
    // The program must start to its main window, which main closes at the end.
    if (startup.run() != 1 || !app().main) {
        std::fprintf(stderr, "bench_upload: start failed\n");
        return 1;
    }
    TD *td = app().td;
    TS *ts = app().ts;

    // Five camera photos for every vehicle, every file different.
    const QString fotoDir = dir.filePath(QStringLiteral("BenchFoto/"));
    QDir().mkpath(fotoDir);
    std::vector<QByteArray> pictures;
    for (int k = 0; k < kPhotos; ++k)
        pictures.push_back(cameraJpeg(k));
    // One space-separated list of every vehicle ID in order, split into the list the photo loop
    // walks.
    const QString idList = td->scalar(QStringLiteral("SELECT group_concat(cID, ' ') FROM (SELECT cID FROM tCars ORDER BY cID)")).toString();
    const QStringList cars = idList.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (cars.size() != kVehicles) {
        std::fprintf(stderr, "bench_upload: %d vehicles in the stock\n", int(cars.size()));
        return 1;
    }
    qint64 photoBytes = 0;
    // The stock is reset so the upload run sends every vehicle: no portal IDs, no photo rows, and
    // five photos counted per vehicle.
    bool ok = td->exec(QStringLiteral("DELETE FROM tFoto")) &&
              td->exec(QStringLiteral("UPDATE tCars SET wID = NULL, wStateCar = 1, cMagazine = '100000000000000', cFoto = ?"),
                       {kPhotos});
    // The 1500 photo inserts run in one transaction. After the first failed file or insert, ok
    // stays false and the inner loop adds nothing more.
    td->exec(QStringLiteral("BEGIN"));
    for (const QString &cID : cars) {
        for (int k = 0; k < kPhotos && ok; ++k) {
            const QString stem = cID + QStringLiteral("f%1").arg(k);
            const QByteArray bytes = withComment(pictures[size_t(k)], stem.toLatin1());
            photoBytes += bytes.size();
            ok = writeFile(fotoDir + stem + QStringLiteral("B.jpg"), bytes) &&
                 td->exec(QStringLiteral("INSERT INTO tFoto (fCar, fFoto, fMain, fwStateImg) VALUES (?, ?, ?, 1)"),
                          {cID, stem, k == 0 ? 1 : 0});
        }
    }
    td->exec(QStringLiteral("COMMIT"));
    // The main user is updated when there is one, else inserted, with the portal login and the
    // protected password.
    const bool userThere = td->scalar(QStringLiteral("SELECT count(*) FROM tUser WHERE sMain = 1")).toInt() > 0;
    const QVariantList user{QStringLiteral("1"), QStringLiteral("bench"), secrets::protect(QString::fromUtf8(kPassword)),
                            QStringLiteral("Bench")};
    ok = ok && (userThere ? td->exec(QStringLiteral("UPDATE tUser SET uwID = ?, uLogin = ?, uPassword = ?, uName = ? WHERE sMain = 1"), user)
                          : td->exec(QStringLiteral("INSERT INTO tUser (sMain, uwID, uLogin, uPassword, uName) VALUES (1, ?, ?, ?, ?)"), user));
    if (!ok) {
        std::fprintf(stderr, "bench_upload: cannot lay out the stock\n");
        return 1;
    }
    // The user values are loaded after the user row is written, so the client logs in with them.
    ts->loadUserValues();
    ts->setSpec(QStringLiteral("comServer"), portal.base);
    ts->setSetting(QStringLiteral("commServer"), QStringLiteral("/xchanger/command.php"));
    ts->setSpec(QStringLiteral("appID"), QStringLiteral("BENCH-INSTALL"));
    ts->setSpec(QStringLiteral("appAdrFoto"), fotoDir);
    ts->setSetting(QStringLiteral("proxyUse"), QStringLiteral("0"));

    // The program's client, as the program wires it; every body it posts is kept.
    TfUpdate client({.ts = ts, .td = td, .info = nullptr, .logInfo = app().logInfo, .login = app().login});
    Tcar carRecords;
    Tpart partRecords;
    PortalUpload upload(PortalUpload::Services{
        .client = &client, .ts = ts, .td = td, .car = &carRecords, .part = &partRecords, .logInfo = app().logInfo});
    // The bodyPosted hook keeps every body the client posts, in order, as replayed later by curl.
    upload.connectStages();
    std::vector<Posted> posts;
    client.bodyPosted = [&posts](const QByteArray &body, const QByteArray &type) { posts.push_back({body, type}); };

    if (client.login() != 1) {
        std::fprintf(stderr, "bench_upload: the program's login failed\n");
        return 1;
    }
    // Bodies before this index belong to the login and are not part of the timed run.
    const int loginPosts = int(posts.size());
    QElapsedTimer timer;
    timer.start();
    // The timer spans opening the transaction and the whole upload run.
    const bool opened = client.openTransaction() == 1;
    if (opened)
        client.uploadRun();
    const double programS = timer.nsecsElapsed() / 1e9;
    const int runPosts = int(posts.size());
    // The hook is cleared before logout, so the logout body is not kept.
    client.bodyPosted = nullptr;
    client.logout();
    const int sentCars = td->scalar(QStringLiteral("SELECT count(*) FROM tCars WHERE coalesce(wID, '') <> ''")).toInt();
    const int sentPhotos = td->scalar(QStringLiteral("SELECT count(*) FROM tFoto WHERE coalesce(fwID, '') <> ''")).toInt();
    // Read while the server still runs; the read-only connection waits up to 5 s for a busy
    // database.
    const QString serverPhotos = portalValue(dbProgram, QStringLiteral("SELECT count(*) FROM photo"));
    if (!opened || sentCars != kVehicles || sentPhotos != kVehicles * kPhotos) {
        std::fprintf(stderr, "bench_upload: the program's run sent %d vehicles and %d photos\n", sentCars, sentPhotos);
        return 1;
    }

    // curl: the same bodies to the same server on the fresh database.
    const QString bodies = dir.filePath(QStringLiteral("bodies"));
    QDir().mkpath(bodies);
    qint64 bodyBytes = 0;
    // Every body, login included, is written to a file named by its index. Only the run's bodies
    // count in bodyBytes.
    for (int i = 0; i < runPosts; ++i) {
        bodyBytes += i >= loginPosts ? posts[size_t(i)].body.size() : 0;
        if (!writeFile(bodies + QStringLiteral("/%1.body").arg(i), posts[size_t(i)].body)) {
            std::fprintf(stderr, "bench_upload: cannot write the bodies\n");
            return 1;
        }
    }
    // start stops the first server before serving the fresh copy.
    if (!portal.start(dbCurl)) {
        std::fprintf(stderr, "bench_upload: the server did not start again\n");
        return 1;
    }
    const QString url = portal.base + QStringLiteral("/xchanger/command.php");
    const QString jar = dir.filePath(QStringLiteral("cookies.txt"));
    const QString loginConfig = dir.filePath(QStringLiteral("login.curl"));
    const QString runConfig = dir.filePath(QStringLiteral("run.curl"));
    writeFile(loginConfig, curlConfig(url, bodies, jar, posts, 0, loginPosts));
    writeFile(runConfig, curlConfig(url, bodies, jar, posts, loginPosts, runPosts));
    QProcess curl;
    // curl's login is untimed and fills the cookie jar that the run config reads.
    curl.start(QStringLiteral("curl"), {QStringLiteral("--config"), loginConfig});
    if (!curl.waitForFinished(30000) || curl.exitCode() != 0) {
        std::fprintf(stderr, "bench_upload: curl's login failed\n");
        return 1;
    }
    timer.restart();
    curl.start(QStringLiteral("curl"), {QStringLiteral("--config"), runConfig});
    const bool curlDone = curl.waitForFinished(600000);
    const double curlS = timer.nsecsElapsed() / 1e9;
    const QList<QByteArray> statusLines = curl.readAllStandardOutput().split('\n');
    int answered = 0, connects = 0;
    // Each output line is "status connects". The empty last piece after the final newline adds 0
    // to connects and is not counted as an answer.
    for (const QByteArray &l : statusLines) {
        if (l.startsWith("200 "))
            ++answered;
        connects += l.split(' ').value(1).toInt();
    }
    const QString curlCars = portalValue(dbCurl, QStringLiteral("SELECT count(*) FROM advert"));
    const QString curlPhotos = portalValue(dbCurl, QStringLiteral("SELECT count(*) FROM photo"));
    portal.stop();
    std::fprintf(stderr,
                 "upload_run_vs_curl: %d requests, %.1f MB of bodies (photos %.1f MB); program %.2f s, curl %.2f s "
                 "(%d answered 200, %d connection(s)); portal holds %s photos after the program, %s adverts and %s "
                 "photos after curl\n",
                 runPosts - loginPosts, bodyBytes / 1e6, photoBytes / 1e6, programS, curlS, answered, connects,
                 qPrintable(serverPhotos), qPrintable(curlCars), qPrintable(curlPhotos));
    // curl must get a 200 for every run body, and the second server must hold 300 adverts and 1500
    // photos, the same work as the program's run.
    if (!curlDone || curl.exitCode() != 0 || answered != runPosts - loginPosts ||
        curlCars != QString::number(kVehicles) || curlPhotos != QString::number(kVehicles * kPhotos)) {
        std::fprintf(stderr, "bench_upload: the curl run did not do the same work\n");
        return 1;
    }
    // A value above 1 means the program's run was slower. Twelve seconds against eight gives 1.50
    // x.
    std::printf("BENCH upload_run_vs_curl %.2f x\n", programS / curlS);
    std::fflush(stdout);
    // The restore reads from the database that the program's upload filled.
    const double restoreS = restoreSeconds(portal, dbProgram, client, carRecords, fotoDir);
    if (restoreS < 0)
        return 1;
    std::printf("BENCH restore_300_vehicles_s %.2f s\n", restoreS);
    app().main->close();
    return 0;
}
