// The vehicle list on a generated stock of 10 000 vehicles.
//  car_list_refresh_ms: StockLists::carListRefresh on the main window's list,
//    composing, opening and painting the grid once (best of 5).
//  car_list_sqlite3_ms: the sqlite3 command line running the same composed
//    query on the same file, output to /dev/null (best of 5, whole process).
//  car_list_refresh_vs_sqlite3: the ratio of the two.
//  car_list_scroll_10000_ms: the Down key held through the whole list, each
//    key event delivered to the grid and the events processed; the detail
//    panel must draw once, after its timer.
#include "benchsupport.h"
#include "app/program.h"
#include "core/app.h"
#include "core/td.h"
#include "core/tquery.h"
#include "mainwindow/detailpanel.h"
#include "mainwindow/stockgrid.h"
#include "mainwindow/stocklists.h"
#include "mainwindow/tfmain.h"
#include "platform/dialogs.h"
#include "stockgen.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kVehicles = 10000;

} // namespace

int main(int argc, char **argv)
{
    bench::useOffscreenWithoutDisplay();
    QApplication application(argc, argv);
    bench::Setup setup(argc, argv, true);
    if (!setup.ok)
        return 1;
    const QTemporaryDir &dir = setup.dir;
    const QString db = dir.filePath(QStringLiteral("Motrix.dll"));
    const StockGenResult stock = generateStock(db, kVehicles, 0, {}, 1);
    if (!stock.ok) {
        std::fprintf(stderr, "stock generation failed: %s\n", qPrintable(stock.error));
        return 1;
    }

    Dialogs::instance().setMode(Dialogs::Mode::Batch);
    Program startup({}, dir.path());
    startup.createServices();
    Dialogs::instance().setMode(Dialogs::Mode::Interactive);
    if (startup.run() != 1 || !app().main || !app().main->isVisible()) {
        std::fprintf(stderr, "start failed\n");
        return 1;
    }
    TfMain *main = app().main;
    main->resize(1280, 1000);
    main->showPage(QStringLiteral("pgCars"));
    StockLists *lists = main->lists();
    StockGrid *grid = lists->carGrid();
    bench::waitMs(600);

    // The list: compose, open, first paint.
    double refreshMs = 1e9;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        lists->carListRefresh();
        grid->repaint();
        refreshMs = std::min(refreshMs, t.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }
    const int rows = lists->carDataset()->recordCount();
    if (rows != kVehicles) {
        std::fprintf(stderr, "the list shows %d vehicles, %d expected\n", rows, kVehicles);
        return 1;
    }

    // The same query through the sqlite3 command line.
    QVariantList values;
    const QString sql = bench::inlineValues(lists->composeCarQuery(&values), values);
    double cliMs = 1e9;
    for (int i = 0; i < 5; ++i) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral("sqlite3"), {db, sql});
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        cliMs = std::min(cliMs, t.nsecsElapsed() / 1e6);
    }
    std::printf("BENCH car_list_refresh_ms %.1f ms\n", refreshMs);
    std::printf("BENCH car_list_sqlite3_ms %.1f ms\n", cliMs);
    std::printf("BENCH car_list_refresh_vs_sqlite3 %.2f x\n", refreshMs / cliMs);

    // Holding Down through the whole list.
    grid->setFocus();
    grid->setCurrentRow(0);
    lists->carDataset()->seek(0);
    bench::waitMs(600);
    DetailPanel *panel = main->carPanel();
    const int drawsBefore = panel ? panel->drawCount() : 0;
    QElapsedTimer t;
    t.start();
    for (int i = 1; i < rows; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(grid, &press);
        QCoreApplication::processEvents();
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(grid, &release);
    QCoreApplication::processEvents();
    const double scrollMs = t.nsecsElapsed() / 1e6;
    const int drawsDuringScroll = panel ? panel->drawCount() - drawsBefore : 0;
    bench::waitMs(700);
    const int draws = panel ? panel->drawCount() - drawsBefore : 0;
    std::printf("BENCH car_list_scroll_10000_ms %.1f ms\n", scrollMs);
    if (grid->currentRow() != rows - 1)
        std::fprintf(stderr, "scrolling stopped at row %d of %d\n", grid->currentRow(), rows);
    if (drawsDuringScroll > 1 || draws != 1)
        std::fprintf(stderr, "the detail panel drew %d times (%d while scrolling), once expected\n", draws,
                     drawsDuringScroll);
    main->close();
    startup.destroyServices();
    return 0;
}
