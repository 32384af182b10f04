// The preview of the current advertising on a generated stock of 1 000
// vehicles with photos, all flagged for one magazine.
//  module_preview_page_ms: opening the preview (list, first page with its
//    thumbnails, cell 1 and its big photo) and turning to the next page,
//    both pages painted; median of 5 openings (the thumbnails are read
//    again at every opening).
#include "benchsupport.h"
#include "app/program.h"
#include "core/app.h"
#include "core/startup.h"
#include "core/tfloginfo.h"
#include "core/td.h"
#include "core/ts.h"
#include "mainwindow/tfmain.h"
#include "mainwindow/tfmodul.h"
#include "platform/dialogs.h"
#include "stockgen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

const int kVehicles = qEnvironmentVariableIntValue("MOTRIX_BENCH_VEHICLES") > 0 ? qEnvironmentVariableIntValue("MOTRIX_BENCH_VEHICLES") : 1000;

} // namespace

int main(int argc, char **argv)
{
    bench::useOffscreenWithoutDisplay();
    QApplication application(argc, argv);
    bench::Setup setup(argc, argv, true);
    if (!setup.ok)
        return 1;
    const QTemporaryDir &dir = setup.dir;
    const StockGenResult stock = generateStock(dir.filePath(QStringLiteral("Motrix.dll")), kVehicles, 0,
                                               dir.filePath(QStringLiteral("Foto")), 7);
    if (!stock.ok) {
        std::fprintf(stderr, "stock generation failed: %s\n", qPrintable(stock.error));
        return 1;
    }

    // The generated installation has no dealer profile: the start goes on without one.
    Startup::steps().profileCheck = [](int) { return 1; };
    Dialogs::instance().setMode(Dialogs::Mode::Batch);
    Program startup({}, dir.path());
    startup.createServices();
    if (const int started = startup.run(); started != 1 || !app().main) {
        std::fprintf(stderr, "start failed (%d)\n", started);
        for (const QString &line : app().logInfo->errors())
            std::fprintf(stderr, "  %s\n", qPrintable(line));
        return 1;
    }
    TS *ts = app().ts;
    TD *td = app().td;
    // Every vehicle flagged for the magazine at position 2, the current advertising.
    td->exec(QStringLiteral("UPDATE tCars SET cMagazine = '010000000000000'"));
    ts->setSpec(QStringLiteral("inzTyp"), QStringLiteral("0"));
    ts->setSpec(QStringLiteral("inzPos"), QStringLiteral("2"));
    ts->setSpec(QStringLiteral("inzMag"), QStringLiteral("Bench"));

    auto *previewWindow = new TfModul({.td = td, .ts = ts, .info = app().info}, app().main); // owned by the main window
    TfModul &preview = *previewWindow;
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        if (!preview.prepare()) {
            std::fprintf(stderr, "the preview did not open\n");
            return 1;
        }
        preview.show();
        preview.surface()->repaint();
        preview.nextPage();
        preview.surface()->repaint();
        runs.push_back(t.nsecsElapsed() / 1e6);
        preview.hide();
        QCoreApplication::processEvents();
        if (preview.entries().size() != kVehicles || preview.page() != 2) {
            std::fprintf(stderr, "the preview shows %d vehicles on page %d\n", int(preview.entries().size()),
                         preview.page());
            return 1;
        }
    }
    int photos = 0;
    for (const TfModul::Entry &e : preview.entries())
        photos += e.fotoMain.isEmpty() ? 0 : 1;
    if (photos < kVehicles / 2)
        std::fprintf(stderr, "only %d vehicles carry a photo\n", photos);
    std::printf("BENCH module_preview_page_ms %.1f ms\n", bench::median(runs));
    app().main->close();
    startup.destroyServices();
    return 0;
}
