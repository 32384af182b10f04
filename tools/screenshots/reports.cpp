// The print dialog, the preview and the first page of every shipped report
// layout, drawn on a copy of the installation with 20 generated vehicles of
// one dealer. The pages go through the PDF the program writes and pdftoppm.
#include "shots.h"
#include "app/program.h"
#include "core/app.h"
#include "core/td.h"
#include "core/tquery.h"
#include "core/ts.h"
#include "mainwindow/stocklists.h"
#include "mainwindow/tfmain.h"
#include "output/tfprint.h"
#include "output/tfprintpreview.h"
#include "platform/dialogs.h"
#include "stockgen.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdio>

namespace {



// Copies only the plain files of one folder level, no subfolders, which is why the caller copies
// Export on its own. A missing source lists no files and still counts as success, and any single
// failed copy stops the rest.
bool copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir src(from);
    for (const QString &f : src.entryList(QDir::Files))
        if (!QFile::copy(src.filePath(f), to + QLatin1Char('/') + f))
            return false;
    return true;
}

// The first page of a PDF as a PNG of about 900 pixels width.
bool firstPageToPng(const QString &pdf, const QString &png)
{
    QProcess p;
    // chopped(4) drops ".png": with -singlefile pdftoppm adds the extension itself to the stem it
    // is given, so the file lands exactly at png.
    const QString stem = png.chopped(4);
    // At -r 110 a page 8.27 inches wide, as A4 is, comes out about 910 pixels; -f 1 -l 1 limits
    // the output to the first page.
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("110"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                         QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, stem});
    // A program that cannot be started also ends up here, since waitForFinished then returns
    // false, so a missing pdftoppm gives the same message as a failed conversion.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        std::fprintf(stderr, "screenshots: pdftoppm failed on %s (is poppler-utils installed?)\n", qPrintable(pdf));
        return false;
    }
    std::printf("screenshots: %s\n", qPrintable(png));
    return true;
}

} // namespace

bool reportScreenshots(const QString &install, const QString &output)
{
    // The temporary folder and everything generated in it go away when this function returns, so
    // each report is turned into a PNG in the output folder before then.
    QTemporaryDir dir;
    if (!copyFolder(install, dir.path()) || !copyFolder(install + QStringLiteral("/Export"), dir.filePath(QStringLiteral("Export")))) {
        std::fprintf(stderr, "screenshots: cannot copy the installation\n");
        return false;
    }
    // Twenty vehicles, no parts, seed 11: every run draws the same stock, with its photos in the
    // copy's Foto folder.
    const StockGenResult stock = generateStock(dir.filePath(QStringLiteral("Motrix.dll")), 20, 0,
                                               dir.filePath(QStringLiteral("Foto")), 11);
    if (!stock.ok) {
        std::fprintf(stderr, "screenshots: %s\n", qPrintable(stock.error));
        return false;
    }
    // Prices grouped as a Czech dealer's system shows them.
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));

    Dialogs::instance().setMode(Dialogs::Mode::Batch);
    Program startup({}, dir.path());
    startup.createServices();
    // Any return value but 1, or no main window afterwards, counts as a failed start.
    if (startup.run() != 1 || !app().main) {
        std::fprintf(stderr, "screenshots: the program did not start\n");
        return false;
    }
    // One dealer owns the stock, as after the first login.
    TD *td = app().td;
    // After this delete the insert leaves exactly one user row, D1, and the update below gives
    // every car to it.
    td->exec(QStringLiteral("DELETE FROM tUser"));
    td->exec(QStringLiteral("INSERT INTO tUser (sMain, uwID, uName, uSurName, uAddress, uCity, uZip, uPhone1, uMail, uWWW) "
                            "VALUES (1, 'D1', 'Autocentrum', 'Morava', 'Vídeňská 112', 'Brno', '619 00', "
                            "'+420 543 210 987', 'prodej@autocentrum-morava.cz', 'www.autocentrum-morava.cz')"));
    td->exec(QStringLiteral("UPDATE tCars SET cUID = 'D1'"));
    // The window card shows the passenger car with the longest name, alone
    // (the selected vehicles); the other layouts print the whole list.
    const QString cardCar = td->scalar(QStringLiteral(
                                           "SELECT c.cID FROM tCars c LEFT JOIN cCarMod m ON m.cmSignID = c.cSign AND m.cmLevel = 0 "
                                           "WHERE c.cType = 'O' ORDER BY length(coalesce(m.cmSignName, '')) "
                                           "+ length(coalesce(c.cSignMod, '')) + length(coalesce(c.cSignType, '')) DESC, c.cID LIMIT 1"))
                                .toString();
    // Only that car gets X in sSelect and every other is cleared, so the layout printed with scope
    // 2 below finds one vehicle.
    td->exec(QStringLiteral("UPDATE tCars SET sSelect = CASE WHEN cID = ? THEN 'X' ELSE '' END"), {cardCar});
    // Read again after tUser was rewritten, before the list is refreshed and anything is printed.
    app().ts->loadUserValues();
    TfMain *main = app().main;
    main->showPage(QStringLiteral("pgCars"));
    main->lists()->carListRefresh();

    bool ok = true;
    // Owned here, not by the main window: it goes before the services do.
    auto *printDialog = new TfPrint(Program::printHost(), nullptr);
    TfPrint &print = *printDialog;
    print.prepare(16);
    print.setScope(4);
    print.show();
    print.resize(780, 500);
    // The first layout is selected only when a node with that key exists; otherwise the dialog is
    // drawn as it opens.
    if (QTreeWidgetItem *first = print.findNode(TfPrint::Tree::Print, QStringLiteral("DBPO-1-1")))
        print.tree(TfPrint::Tree::Print)->setCurrentItem(first);
    shots::waitMs(400);
    ok = shots::save(&print, output + QStringLiteral("/print_dialog.png")) && ok;

    Dialogs &dialogs = Dialogs::instance();
    dialogs.setMode(Dialogs::Mode::Scripted);
    QTreeWidget *tree = print.tree(TfPrint::Tree::Print);
    // Entries without a record, of kind 0, not present or from a folder are skipped; each other
    // layout is printed to a PDF named after its file's base name and its first page converted.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const TfPrint::PrintItem *rec = print.item(*it);
        if (!rec || rec->kind == 0 || !rec->present || rec->fromFolder)
            continue;
        tree->setCurrentItem(*it);
        // okno-karta.xml is printed with scope 2 (the selected vehicle), every other layout with
        // scope 4.
        print.setScope(rec->file == QLatin1String("okno-karta.xml") ? 2 : 4);
        const QString stem = QFileInfo(rec->file).completeBaseName();
        const QString pdf = dir.filePath(stem + QStringLiteral(".pdf"));
        // The PDF's path is queued for the scripted dialogs before reportRun, which runs the
        // print-and-save action.
        dialogs.pushValue(pdf);
        // A layout that does not print marks the run failed, but the loop goes on with the next
        // one.
        if (!print.reportRun(TfPrint::Action::PrintSave)) {
            std::fprintf(stderr, "screenshots: %s did not print\n", qPrintable(rec->file));
            ok = false;
            continue;
        }
        ok = firstPageToPng(pdf, output + QStringLiteral("/report_") + stem + QStringLiteral(".png")) && ok;
    }

    // Back to scope 4, since the loop may have left the card's 2.
    print.setScope(4);
    // The preview of the stock list, as it opens.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (const TfPrint::PrintItem *rec = print.item(*it); rec && rec->file == QLatin1String("sklad-seznam.xml"))
            tree->setCurrentItem(*it);
    // Runs on the preview dialog once it opens: size, a wait for layout, fit to width, a wait for
    // the repaint, the grab, then reject so that reportRun can return.
    dialogs.pushDrive([&ok, &output](QDialog *d) {
        d->resize(1000, 760);
        shots::waitMs(300);
        if (auto *preview = qobject_cast<TfPrintPreview *>(d))
            preview->fitWidth();
        shots::waitMs(300);
        ok = shots::save(d, output + QStringLiteral("/print_preview.png")) && ok;
        d->reject();
    });
    ok = print.reportRun(TfPrint::Action::Preview) && ok;
    // Teardown order: the print dialog is deleted before destroyServices, the main window closed
    // first, and the locale set back to C so later pictures do not inherit the Czech one.
    dialogs.setMode(Dialogs::Mode::Batch);
    print.close();
    delete printDialog;
    main->close();
    startup.destroyServices();
    QLocale::setDefault(QLocale::c());
    return ok;
}
