// Printing and template export on a generated stock.
//  report_pdf_1000_vehicles_s: the stock-list layout over 1 000 vehicles with
//    photos: the print list opened, the report prepared and written as PDF
//    (median of 3).
//  template_export_10000_vehicles_vs_sqlite3: the shipped HTML template over
//    the main list of 10 000 vehicles, with its progress window, divided by
//    the time the sqlite3 command line needs to write the same rows of the
//    list query as HTML (.mode html) to a file (each the median of 3).
#include "benchsupport.h"
#include "app/program.h"
#include "core/app.h"
#include "core/td.h"
#include "core/tquery.h"
#include "mainwindow/accessorytext.h"
#include "mainwindow/stocklists.h"
#include "mainwindow/tfmain.h"
#include "output/reportengine.h"
#include "output/reportsources.h"
#include "output/templateexport.h"
#include "output/tfshow.h"
#include "platform/dialogs.h"
#include "stockgen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kWithPhotos = 1000;
constexpr int kVehicles = 10000;

} // namespace

int main(int argc, char **argv)
{
    bench::useOffscreenWithoutDisplay();
    QApplication application(argc, argv);
    bench::Setup setup(argc, argv, true);
    const QString &install = setup.source;
    const QTemporaryDir &dir = setup.dir;
    if (!setup.ok || !QDir().mkpath(dir.filePath(QStringLiteral("Export")))) {
        std::fprintf(stderr, "no installation to export from\n");
        return 1;
    }
    const QDir exportFrom(install + QStringLiteral("/Export"));
    for (const QString &f : exportFrom.entryList(QDir::Files))
        QFile::copy(exportFrom.filePath(f), dir.filePath(QStringLiteral("Export/") + f));
    const QString db = dir.filePath(QStringLiteral("Motrix.dll"));
    StockGenResult stock = generateStock(db, kWithPhotos, 0, dir.filePath(QStringLiteral("Foto")), 3);
    if (stock.ok)
        stock = generateStock(db, kVehicles - kWithPhotos, 0, {}, 4);
    if (!stock.ok) {
        std::fprintf(stderr, "stock generation failed: %s\n", qPrintable(stock.error));
        return 1;
    }

    Dialogs::instance().setMode(Dialogs::Mode::Batch);
    Program startup({}, dir.path());
    startup.createServices();
    if (startup.run() != 1 || !app().main) {
        std::fprintf(stderr, "start failed\n");
        return 1;
    }
    StockLists *lists = app().main->lists();
    TD *td = app().td;
    // The accessory-text lambdas capture texts by reference. texts lives until the end of main, so
    // both the report sources and the template exporter, which copies the same lambdas, can call
    // them safely.
    const AccessoryTexts texts;
    const ReportSources::Services services{
        app().ts, td, [&texts](const QString &f, const QString &t) { return texts.text(f, t); },
        [&texts](const QString &f, const QString &t, const QString &s) { return texts.textShort(f, t, s); }};

    // The stock list of the vehicles with photos, as the print dialog runs it.
    report::Problems problems;
    const report::LayoutDoc layout = report::loadLayout(dir.filePath(QStringLiteral("Export/sklad-seznam.xml")), problems);
    if (!problems.isEmpty()) {
        std::fprintf(stderr, "layout: %s\n", qPrintable(problems.first().what));
        return 1;
    }
    std::vector<double> pdfRuns, prepareRuns, openRuns, cpuRuns;
    int pages = 0;
    report::PageSet last;
    // One timer spans each run, so openRuns, prepareRuns and pdfRuns are cumulative times since
    // t.start(), not separate phases. For example, 0.3 s, 1.1 s and 2.0 s mean pagination took 0.8
    // s and PDF writing 0.9 s.
    for (int i = 0; i < 3; ++i) {
        const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
        QElapsedTimer t;
        t.start();
        // std::clock() counts this process's processor time. Set against the wall time in pdfRuns,
        // it shows how much of a run is spent waiting rather than computing.
        const std::clock_t cpu = std::clock();
        lists->listFilterSet(QStringLiteral("car.printSelection"), QStringLiteral("tCars.cFoto > 0"), QString());
        TQuery &q = td->query(QStringLiteral("tPrintList"));
        lists->carListRefresh(&q);
        lists->listFilterClear(QStringLiteral("car.printSelection"));
        openRuns.push_back(t.nsecsElapsed() / 1e9);
        if (q.recordCount() != kWithPhotos) {
            std::fprintf(stderr, "the print list holds %d vehicles, %d expected\n", q.recordCount(), kWithPhotos);
            return 1;
        }
        report::PageSet set;
        {
            // The sources take q and sit in their own block, so they are destroyed before the PDF
            // is written and before td->closeQuery(q) releases the query.
            ReportSources sources(services, q, QStringLiteral("Skladová nabídka"));
            set = report::paginate(layout, sources);
        }
        prepareRuns.push_back(t.nsecsElapsed() / 1e9);
        QString error;
        if (!report::writePdf(set, pdf, &error)) {
            std::fprintf(stderr, "PDF: %s\n", qPrintable(error));
            return 1;
        }
        td->closeQuery(q);
        pdfRuns.push_back(t.nsecsElapsed() / 1e9);
        cpuRuns.push_back(double(std::clock() - cpu) / CLOCKS_PER_SEC);
        pages = set.pageCount();
        // The last run's pages are kept so the same layout can be written again below without its
        // pictures.
        last = std::move(set);
    }
    // Where the time goes: the same pages written without their photos.
    for (report::Page &page : last.pages)
        page.ops.removeIf([](const report::DrawOp &op) { return op.kind == report::ItemKind::Picture; });
    QElapsedTimer withoutPhotos;
    withoutPhotos.start();
    // The result of writePdf is ignored here; this time only goes to stderr and is set beside the
    // full run's median to show what the photos cost.
    report::writePdf(last, dir.filePath(QStringLiteral("text.pdf")));
    std::fprintf(stderr, "report_pdf_1000_vehicles: the pages without photos are written in %.2f s\n",
                 withoutPhotos.nsecsElapsed() / 1e9);
    std::printf("BENCH report_pdf_1000_vehicles_s %.2f s\n", bench::median(pdfRuns));
    std::fprintf(stderr,
                 "report_pdf_1000_vehicles: %d pages, %.1f MB; list opened after %.2f s, prepared after %.2f s; "
                 "%.2f s of processor time\n",
                 pages, QFileInfo(dir.filePath(QStringLiteral("list.pdf"))).size() / 1e6, bench::median(openRuns),
                 bench::median(prepareRuns), bench::median(cpuRuns));

    // The HTML template over the whole list, against sqlite3's HTML output of the same rows.
    lists->carListRefresh();
    TQuery *list = lists->carDataset();
    if (list->recordCount() != kVehicles) {
        std::fprintf(stderr, "the list shows %d vehicles, %d expected\n", list->recordCount(), kVehicles);
        return 1;
    }
    TfShow show;
    TemplateExport::Services ts;
    ts.ts = app().ts;
    ts.accessoryText = services.accessoryText;
    ts.accessoryTextShort = services.accessoryTextShort;
    // The adapter passes an empty string as the third argument of progressShow, leaving only the
    // exporter's caption and counter to be shown.
    ts.progress = [&show](int position, int maximum, const QString &caption, const QString &counter) {
        show.progressShow(position, maximum, QString(), caption, counter);
    };
    // Processing events during the export lets the progress window repaint, so painting is
    // included in the measured time.
    ts.processEvents = [] { QCoreApplication::processEvents(); };
    show.show();
    std::vector<double> exportRuns, cliRuns;
    const QString html = dir.filePath(QStringLiteral("stock.htm"));
    for (int i = 0; i < 3; ++i) {
        // A fresh exporter is created for each run, and every run overwrites the same stock.htm.
        TemplateExport exporter(ts);
        TemplateExport::Failure failure;
        QElapsedTimer t;
        t.start();
        if (!exporter.templateExport(dir.filePath(QStringLiteral("Export/sklad-web.htm")), html, *list, 0, &failure)) {
            std::fprintf(stderr, "export failed: %s\n", qPrintable(failure.detail));
            return 1;
        }
        exportRuns.push_back(t.nsecsElapsed() / 1e9);
    }
    show.hide();
    QVariantList values;
    // The list query is composed with bound values. The sqlite3 command line takes plain SQL, so
    // the values are written into the text to fetch the same rows as the template export.
    const QString sql = bench::inlineValues(lists->composeCarQuery(&values), values);
    for (int i = 0; i < 3; ++i) {
        QProcess p;
        // The output goes to a file, as the export's does, so that terminal output is not timed;
        // each run overwrites sqlite3.htm.
        p.setStandardOutputFile(dir.filePath(QStringLiteral("sqlite3.htm")));
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-html"), db, sql});
        // Each run is allowed 120 s; a timeout, crash or nonzero exit ends the benchmark with
        // sqlite3's error text.
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        cliRuns.push_back(t.nsecsElapsed() / 1e9);
    }
    const double exportS = bench::median(exportRuns);
    const double cliS = bench::median(cliRuns);
    std::fprintf(stderr, "template_export_10000_vehicles: %.3f s (%.1f MB), sqlite3 -html %.3f s (%.1f MB)\n", exportS,
                 QFileInfo(html).size() / 1e6, cliS, QFileInfo(dir.filePath(QStringLiteral("sqlite3.htm"))).size() / 1e6);
    // A ratio above 1 means the template export is slower than sqlite3; for example, 1.2 s against
    // 0.4 s prints 3.00 x.
    std::printf("BENCH template_export_10000_vehicles_vs_sqlite3 %.2f x\n", exportS / cliS);
    app().main->close();
    startup.destroyServices();
    return 0;
}
