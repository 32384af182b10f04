// The XML import of a dealer system's feed into an installation, as the start
// runs it for "/FI:" (start window log and progress included).
//  import_10000_vehicles_vs_xmllint: a full import of a generated feed of
//    10 000 vehicles without photos into a fresh installation, divided by the
//    time `xmllint --noout` needs to parse the same file (medians of 3 runs).
//  import_10000_vehicles_ms, xmllint_10000_vehicles_ms: the two times.
//  import_500_vehicles_2500_photos_s: the same with 500 vehicles and five
//    1600 x 1200 JPEG photos each (both photo sizes written), one run.
#include "benchsupport.h"

#include "app/program.h"
#include "core/app.h"
#include "core/td.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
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

// A feed as dealer systems write it: one car element of about 1 kB per vehicle.
QByteArray feedText(int vehicles, int photos, const QString &photoDir)
{
    QByteArray out;
    out.reserve(vehicles * 1100 + 200);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<autosoft>\n<cars>\n";
    for (int i = 0; i < vehicles; ++i) {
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
        car += QStringLiteral("</update></car>\n");
        out += car.toUtf8();
    }
    out += "</cars>\n</autosoft>\n";
    return out;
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
