// The import window after a small feed: import_window.png.
#include "shots.h"
#include "import/tfimport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <cstdio>

// Returns false when main has no TfImport child or when the photos or the feed cannot be written.
// Otherwise it returns whether the picture was saved.
bool importScreenshot(QWidget *main, const QString &folder, const QString &output)
{
    auto *window = main->findChild<TfImport *>();
    if (!window)
        return false;
    // The feed names its photos relative to the export folder, as fotky\1.jpg and so on.
    const QString photos = folder + QStringLiteral("/export/fotky");
    QDir().mkpath(photos);
    // Writes two 1600 × 1200 single-colour photos: 1.jpg in red and 2.jpg in blue.
    for (int p = 0; p < 2; ++p) {
        QImage img(1600, 1200, QImage::Format_RGB32);
        img.fill(p ? QColor(40, 90, 160) : QColor(170, 40, 40));
        if (!img.save(photos + QStringLiteral("/%1.jpg").arg(p + 1)))
            return false;
    }
    const QByteArray feed =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<carsmania><producer><name>AutoDům Brno</name></producer><cars>\n"
        "<car><insert><car_id>B-101</car_id><vyrobce>Škoda</vyrobce><model>Octavia Combi 2.0 TDI</model>"
        "<barva>tm. šedá metalíza</barva><price>389 900</price><photos><photo><dir>fotky\\1.jpg</dir><main>1</main></photo>"
        "<photo><dir>fotky\\2.jpg</dir></photo><photo><dir>fotky\\3.jpg</dir></photo></photos></insert></car>\n"
        "<car><insert><car_id>B-102</car_id><vyrobce>BMW</vyrobce><model>Řada 3 320d Touring</model>"
        "<price>549 000</price></insert></car>\n"
        "<car><insert><car_id>B-103</car_id><vyrobce>Mercedes-Benz</vyrobce><model>Třída E E 220 d</model>"
        "<price>729 000</price></insert></car>\n"
        "<car><insert><car_id>B-104</car_id><vyrobce>Renault</vyrobce><model>Mégane Grandtour 1.5 dCi</model>"
        "<barva>lososová</barva></insert></car>\n"
        "<car><insert><vyrobce>Dacia</vyrobce><model>Duster</model></insert></car>\n"
        "</cars></carsmania>\n";
    QFile f(folder + QStringLiteral("/export/nabidka.xml"));
    // A short write counts as a failure.
    if (!f.open(QIODevice::WriteOnly) || f.write(feed) != feed.size())
        return false;
    // Closing flushes the feed before the import reads the file.
    f.close();
    window->prepare();
    window->setRequest(QStringLiteral("FI"), f.fileName());
    window->show();
    // The full import's question would wait for a click; the picture is of the result.
    const auto ask = window->confirmFull;
    window->confirmFull = {};
    window->runImport();
    window->confirmFull = ask;
    // Lets the window draw its results before the picture is taken.
    shots::waitMs(500);
    const bool ok = shots::save(window, output + QStringLiteral("/import_window.png"));
    window->hide();
    return ok;
}
