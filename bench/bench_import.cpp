// The XML import of a dealer system's feed into an installation, as the start
// runs it for "/FI:" (start window log and progress included).
//  import_10000_vehicles_vs_xmllint: a full import of a generated feed of
//    10 000 vehicles without photos into a fresh installation, divided by the
//    time `xmllint --noout` needs to parse the same file (medians of 3 runs).
//  import_10000_vehicles_ms, xmllint_10000_vehicles_ms: the two times.
//  import_500_vehicles_2500_photos_s: the same with 500 vehicles and five
//    1600 x 1200 JPEG photos each (both photo sizes written), one run.
//  import_400mb_feed_peak_mb: the peak resident memory (VmHWM) of a process
//    that starts the program and imports a generated feed of about 400 MB
//    (40 000 vehicles whose car elements carry long descriptions and picture
//    addresses, about 10 kB each); the feed and the copy are removed after.
//  import_400mb_feed_s: how long that import took.
#include "benchsupport.h"

#include "app/program.h"
#include "core/app.h"
#include "core/td.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int kRuns = 3;

const char *const kMakes[][2] = {{"Škoda", "Octavia Combi 2.0 TDI"}, {"BMW", "Řada 3 320d Touring"},
                                 {"Mercedes-Benz", "Třída E E 220 d"}, {"Renault", "Mégane Grandtour 1.5 dCi"},
                                 {"Volkswagen", "Golf 1.6 TDI"}, {"Ford", "Focus 1.0 EcoBoost"}};
const char *const kColours[] = {"černá", "tm. šedá metalíza", "stříbrná", "bílá", "sv. modrá", "lososová"};
const char *const kFuels[] = {"nafta", "benzín", "LPG", "elektro"};
const char *const kEquipment[] = {"abs", "esp", "klimatizace", "tempomat", "el_okna", "navigace", "webasto"};

// The car elements of a feed as dealer systems write them, vehicles first ..
// first + count - 1: about 1 kB each, plus padding bytes of long description
// and picture addresses the import does not use.
QByteArray feedCars(int first, int count, int photos, const QString &photoDir, int padding = 0)
{
    QByteArray out;
    out.reserve(count * (1100 + padding));
    QString longText;
    if (padding > 0) {
        const QString sentence = QStringLiteral("Vůz je v dobrém stavu, pravidelně servisován v autorizovaném servisu, "
                                                "k dispozici jsou doklady o údržbě a dva klíče. ");
        while (longText.toUtf8().size() < padding / 2)
            longText += sentence;
    }
    for (int i = first; i < first + count; ++i) {
        const auto &m = kMakes[i % 6];
        QString car = QStringLiteral(
                          "<car><update>\n<car_id>AS-%1</car_id>\n<druh>osobní</druh>\n<vyrobce>%2</vyrobce>\n"
                          "<model>%3</model>\n<typkar>kombi</typkar>\n<barva>%4</barva>\n<palivo>%5</palivo>\n"
                          "<tachometr>%6</tachometr>\n<tachometr_unit>km</tachometr_unit>\n"
                          "<made_date>20%7-0%8-15</made_date>\n<stk_to>20.0%8.2027</stk_to>\n<price>%9</price>\n"
                          "<dph>1</dph>\n<dveri>5</dveri>\n<sedadel>5</sedadel>\n<engine_power>%10</engine_power>\n"
                          "<engine_volume>1968</engine_volume>\n<spotreba>5,4</spotreba>\n<first_owner>1</first_owner>\n"
                          "<service_book>1</service_book>\n<condition>ojeté</condition>\n<vin>TMBJJ7NE0F%11</vin>\n"
                          "<note>Cena bez DPH, vůz v dobrém stavu, pravidelný servis, zimní pneumatiky</note>\n")
                          .arg(i)
                          .arg(QString::fromUtf8(m[0]), QString::fromUtf8(m[1]), QString::fromUtf8(kColours[i % 6]),
                               QString::fromUtf8(kFuels[i % 4]))
                          .arg(10000 + (i * 7919) % 200000)
                          .arg(10 + i % 14)
                          .arg(1 + i % 9)
                          .arg(99000 + (i * 104729) % 900000)
                          .arg(55 + i % 150)
                          .arg(i, 7, 10, QLatin1Char('0'));
        car += QStringLiteral("<equipment>");
        for (int e = 0; e < 5; ++e)
            car += QStringLiteral("<equipment_id>%1</equipment_id>").arg(QLatin1String(kEquipment[(i + e) % 7]));
        car += QStringLiteral("</equipment>\n");
        if (photos > 0) {
            car += QStringLiteral("<photos>");
            for (int p = 0; p < photos; ++p)
                car += QStringLiteral("<photo><dir>%1\\p%2.jpg</dir><main>%3</main></photo>")
                           .arg(photoDir)
                           .arg((i + p) % 10)
                           .arg(p == 0 ? 1 : 0);
            car += QStringLiteral("</photos>\n");
        }
        if (padding > 0) {
            car += QStringLiteral("<popis_html>") + longText + QStringLiteral("</popis_html>\n<pictures>");
            for (int p = 0; car.size() < padding; ++p)
                car += QStringLiteral("<url>https://www.example-dealer.cz/fotky/vuz-%1/foto-%2-velka.jpg</url>").arg(i).arg(p);
            car += QStringLiteral("</pictures>\n");
        }
        car += QStringLiteral("</update></car>\n");
        out += car.toUtf8();
    }
    return out;
}

const QByteArray kFeedHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<autosoft>\n<cars>\n";
const QByteArray kFeedTail = "</cars>\n</autosoft>\n";

QByteArray feedText(int vehicles, int photos, const QString &photoDir)
{
    return kFeedHead + feedCars(0, vehicles, photos, photoDir) + kFeedTail;
}

// A feed of at least the given size, written in pieces (never whole in memory).
bool writeBigFeed(const QString &file, qint64 bytes, int *vehicles)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(kFeedHead) != kFeedHead.size())
        return false;
    int n = 0;
    while (f.size() < bytes) {
        const QByteArray cars = feedCars(n, 500, 0, {}, 10000);
        if (f.write(cars) != cars.size())
            return false;
        n += 500;
    }
    *vehicles = n;
    return f.write(kFeedTail) == kFeedTail.size() && f.flush();
}

// The peak resident memory of this process in MB (VmHWM), -1 when unknown.
double peakMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

bool writeFile(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// One import into a fresh copy of the installation; milliseconds, or -1.
double importOnce(const QString &install, const QString &feed)
{
    QTemporaryDir dir;
    if (!bench::copyInstallation(install, dir.path()))
        return -1;
    Dialogs::instance().setMode(Dialogs::Mode::Batch);
    Program startup({}, dir.path());
    startup.createServices();
    Dialogs::instance().setMode(Dialogs::Mode::Interactive);
    if (startup.run() != 1 || !Startup::steps().xmlImport) {
        startup.destroyServices();
        return -1;
    }
    QElapsedTimer t;
    t.start();
    Startup::steps().xmlImport({QStringLiteral("/FI:") + feed});
    const double ms = t.nsecsElapsed() / 1e6;
    const int cars = app().td->scalar(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE sImp = 'X'")).toInt();
    startup.destroyServices();
    Startup::steps() = {};
    return cars > 0 ? ms : -1;
}

double xmllintOnce(const QString &xmllint, const QString &feed)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(xmllint, {QStringLiteral("--noout"), feed});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    bench::useOffscreenWithoutDisplay();
    QApplication application(argc, argv);
    bench::Setup setup(argc, argv, false);
    if (!setup.ok)
        return 1;
    // The process that imports the big feed: BUILD --import-peak FEED.
    if (argc == 4 && QByteArray(argv[2]) == "--import-peak") {
        const double ms = importOnce(setup.source, QString::fromLocal8Bit(argv[3]));
        std::printf("PEAK %.1f %.0f\n", peakMemoryMb(), ms);
        return ms < 0 ? 1 : 0;
    }
    const QString &install = setup.source;
    const QTemporaryDir &work = setup.dir;
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));

    const QString feed = work.filePath(QStringLiteral("feed.xml"));
    if (!writeFile(feed, feedText(10000, 0, {}))) {
        std::fprintf(stderr, "cannot write the feed\n");
        return 1;
    }
    std::vector<double> imports, lints;
    for (int i = 0; i < kRuns; ++i) {
        const double ms = importOnce(install, feed);
        if (ms < 0) {
            std::fprintf(stderr, "import failed\n");
            return 1;
        }
        imports.push_back(ms);
        if (!xmllint.isEmpty())
            lints.push_back(xmllintOnce(xmllint, feed));
    }
    const double importMs = bench::median(imports);
    std::printf("BENCH import_10000_vehicles_ms %.0f ms\n", importMs);
    if (!xmllint.isEmpty() && bench::median(lints) > 0) {
        std::printf("BENCH xmllint_10000_vehicles_ms %.0f ms\n", bench::median(lints));
        std::printf("BENCH import_10000_vehicles_vs_xmllint %.2f x\n", importMs / bench::median(lints));
    } else {
        std::fprintf(stderr, "xmllint is missing (package libxml2-utils): no ratio\n");
    }
    std::fflush(stdout);

    // Memory: a feed of about 400 MB imported by a process of its own, so
    // that its peak is the import's alone.
    {
        const QString big = work.filePath(QStringLiteral("big.xml"));
        int bigVehicles = 0;
        const bool written = writeBigFeed(big, 400000000, &bigVehicles);
        const qint64 size = QFileInfo(big).size();
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (written)
            child.start(QCoreApplication::applicationFilePath(),
                        {QFileInfo(install).path(), QStringLiteral("--import-peak"), big});
        const bool finished = written && child.waitForFinished(900000);
        if (!finished)
            child.kill();
        child.waitForFinished(5000);
        QFile::remove(big);
        QList<QByteArray> peak;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
            if (line.startsWith("PEAK "))
                peak = line.trimmed().split(' ');
        if (!finished || child.exitCode() != 0 || peak.value(0) != "PEAK") {
            std::fprintf(stderr, "the import of the big feed failed\n");
            return 1;
        }
        std::fprintf(stderr, "big feed: %.0f MB, %d vehicles\n", size / 1e6, bigVehicles);
        std::printf("BENCH import_400mb_feed_peak_mb %.0f MB\n", peak.value(1).toDouble());
        std::printf("BENCH import_400mb_feed_s %.1f s\n", peak.value(2).toDouble() / 1000);
        std::fflush(stdout);
    }

    // Photos: ten camera-sized pictures, five per vehicle, named as dealer systems name them.
    const QString photoDir = work.filePath(QStringLiteral("fotky"));
    QDir().mkpath(photoDir);
    for (int p = 0; p < 10; ++p) {
        QImage img(1600, 1200, QImage::Format_RGB32);
        QPainter painter(&img);
        QLinearGradient g(0, 0, 1600, 1200);
        g.setColorAt(0, QColor::fromHsv(p * 36, 200, 220));
        g.setColorAt(1, QColor::fromHsv((p * 36 + 120) % 360, 160, 90));
        painter.fillRect(img.rect(), g);
        for (int k = 0; k < 40; ++k)
            painter.fillRect((k * 397 + p * 53) % 1500, (k * 211) % 1100, 100, 80, QColor::fromHsv((k * 29) % 360, 180, 200));
        painter.end();
        if (!img.save(photoDir + QStringLiteral("/p%1.jpg").arg(p), "JPEG", 90)) {
            std::fprintf(stderr, "cannot write the photos\n");
            return 1;
        }
    }
    const QString photoFeed = work.filePath(QStringLiteral("photos.xml"));
    if (!writeFile(photoFeed, feedText(500, 5, QStringLiteral("fotky")))) {
        std::fprintf(stderr, "cannot write the feed\n");
        return 1;
    }
    const double photoMs = importOnce(install, photoFeed);
    if (photoMs < 0) {
        std::fprintf(stderr, "photo import failed\n");
        return 1;
    }
    std::printf("BENCH import_500_vehicles_2500_photos_s %.1f s\n", photoMs / 1000);
    return 0;
}
