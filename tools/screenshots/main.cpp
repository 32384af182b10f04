// screenshots INSTALLATION OUTPUT
// Starts the program's main window on a copy of the installation with a
// generated stock of 50 vehicles (with photos), selects a vehicle and a part
// and saves main_window.png, main_window_min.png (the smallest window),
// main_window_1024.png and main_window_1366.png (1024 × 700, 1366 × 768),
// main_window_advertising.png (a print magazine as the current advertising),
// part_editor.png (the part with a photo in its editor at 800 × 560),
// settings_servers.png and settings_communication.png (the settings dialog),
// vehicle_detail.png and part_detail.png, the editor's colour list and the
// photo chooser (editorshots.cpp); then the print dialog, the
// preview and the first page of every report layout (reports.cpp), the
// login window and the portal diagnostic window (portal.cpp), the offer
// window with a sample recipient and text (offershot.cpp), the preview of
// an ad module with placed vehicles (modulshot.cpp).
#include "shots.h"
#include "core/startup.h"
#include "app/program.h"
#include "core/app.h"
#include "core/tquery.h"
#include "mainwindow/stockgrid.h"
#include "mainwindow/stocklists.h"
#include "mainwindow/tfmain.h"
#include "mainwindow/tfsetup.h"
#include "platform/dialogs.h"
#include "platform/qttranslations.h"
#include "stockgen.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace {



// Makes a row of a list current as a click would, then lets the detail timer draw.
void selectRow(StockGrid *grid, TQuery *dataset, int row)
{
    grid->setFocus();
    grid->setCurrentRow(row);
    dataset->seek(row);
    shots::waitMs(900);
}

} // namespace

bool reportScreenshots(const QString &install, const QString &output); // reports.cpp
bool importScreenshot(QWidget *main, const QString &folder, const QString &output); // importwindow.cpp
bool portalScreenshots(const QString &output);                          // portal.cpp
bool profileScreenshot(const QString &output);                          // profileshot.cpp
bool offerScreenshot(const QString &output);                            // offershot.cpp
bool moduleScreenshot(const QString &output);                           // modulshot.cpp
bool editorScreenshots(TfMain *main, const QString &photoFolder, const QString &output); // editorshots.cpp
bool advertisingScreenshot(TfMain *main, const QString &output);        // advertshot.cpp

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("MotrixScreenshots"));
    qttranslations::installCzech(&application); // as the program does
    if (argc != 3) {
        std::fprintf(stderr, "usage: screenshots INSTALLATION OUTPUT\n");
        return 2;
    }
    const QString install = QString::fromLocal8Bit(argv[1]);
    const QString output = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    QTemporaryDir settingsDir, dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    const QDir src(install);
    for (const QString &f : src.entryList(QDir::Files)) {
        if (!QFile::copy(src.filePath(f), dir.filePath(f))) {
            std::fprintf(stderr, "screenshots: cannot copy %s\n", qPrintable(f));
            return 1;
        }
    }
    const StockGenResult stock = generateStock(dir.filePath(QStringLiteral("Motrix.dll")), 50, 20,
                                               dir.filePath(QStringLiteral("Foto")), 5);
    if (!stock.ok) {
        std::fprintf(stderr, "screenshots: %s\n", qPrintable(stock.error));
        return 1;
    }
    if (!QDir().mkpath(output)) {
        std::fprintf(stderr, "screenshots: cannot create %s\n", qPrintable(output));
        return 1;
    }

    // The generated installation has no dealer profile: the start goes on
    // without asking for one (the profile window gets a picture of its own).
    Startup::steps().profileCheck = [](int) { return 1; };
    Dialogs::instance().setMode(Dialogs::Mode::Batch);
    Program startup({}, dir.path());
    startup.createServices();
    Dialogs::instance().setMode(Dialogs::Mode::Interactive);
    if (startup.run() != 1 || !app().main) {
        std::fprintf(stderr, "screenshots: the program did not start\n");
        return 1;
    }
    TfMain *main = app().main;
    main->showNormal();
    main->resize(1200, 800);
    main->showPage(QStringLiteral("pgCars"));
    StockLists *lists = main->lists();
    lists->carListRefresh();
    main->statusLineRefresh();
    shots::waitMs(500);
    selectRow(lists->carGrid(), lists->carDataset(), 3);
    bool ok = shots::save(main, output + QStringLiteral("/main_window.png"));
    ok = shots::save(main->findChild<QWidget *>(QStringLiteral("frBotCarInfo")), output + QStringLiteral("/vehicle_detail.png")) && ok;

    // The same page at the smallest size the window allows, on a 1024 × 768
    // screen and on a 1366 × 768 one: every column title whole.
    main->resize(TfMain::kMinWidth, TfMain::kMinHeight);
    shots::waitMs(900);
    ok = shots::save(main, output + QStringLiteral("/main_window_min.png")) && ok;
    for (const QSize size : {QSize(1024, 700), QSize(1366, 768)}) {
        main->resize(size);
        shots::waitMs(900);
        ok = shots::save(main, output + QStringLiteral("/main_window_%1.png").arg(size.width())) && ok;
    }
    main->resize(1200, 800);
    shots::waitMs(300);
    ok = advertisingScreenshot(main, output) && ok;
    ok = editorScreenshots(main, dir.filePath(QStringLiteral("Foto")), output) && ok;

    main->showPage(QStringLiteral("pgParts"));
    lists->partListRefresh();
    main->statusLineRefresh();
    shots::waitMs(300);
    TQuery *parts = lists->partDataset();
    // A part with a photo shows the photo box filled; one with parameters too
    // shows them in the panel and the editor.
    int row = -1, withPhoto = 0;
    for (int r = parts->recordCount() - 1; r >= 0; --r) {
        parts->seek(r);
        if (parts->value(QStringLiteral("pFoto")).toInt() > 0) {
            withPhoto = r;
            if (!parts->value(QStringLiteral("pParams")).toString().isEmpty())
                row = r;
        }
    }
    if (row < 0)
        row = withPhoto;
    selectRow(lists->partGrid(), parts, row);
    ok = shots::save(main->findChild<QWidget *>(QStringLiteral("frBotPartInfo")), output + QStringLiteral("/part_detail.png")) && ok;
    // That part in its editor on a small screen, its parameters in sight.
    bool partEditor = false;
    Dialogs::instance().setMode(Dialogs::Mode::Scripted);
    Dialogs::instance().pushDrive([&](QDialog *editor) {
        editor->resize(800, 560);
        shots::waitMs(400);
        partEditor = shots::save(editor, output + QStringLiteral("/part_editor.png"));
        editor->reject();
    });
    main->editCurrentPart();
    Dialogs::instance().reset();
    Dialogs::instance().setMode(Dialogs::Mode::Interactive);
    ok = partEditor && ok;
    ok = importScreenshot(main, dir.path(), output) && ok;
    // The settings dialog's server and communication pages.
    if (app().setup) {
        bool drawn = false;
        Dialogs::instance().setMode(Dialogs::Mode::Scripted);
        Dialogs::instance().pushDrive([&](QDialog *d) {
            shots::waitMs(300);
            drawn = shots::save(d, output + QStringLiteral("/settings_servers.png"));
            if (auto *tabs = d->findChild<QTabWidget *>(QStringLiteral("mainPage")))
                tabs->setCurrentIndex(TfSetup::TabCommunication);
            shots::waitMs(300);
            drawn = shots::save(d, output + QStringLiteral("/settings_communication.png")) && drawn;
            d->reject();
        });
        app().setup->open(TfSetup::TabServers, TfSetup::AllTabs, QStringLiteral("pgAll"));
        Dialogs::instance().reset();
        Dialogs::instance().setMode(Dialogs::Mode::Interactive);
        ok = drawn && ok;
    }
    ok = portalScreenshots(output) && ok;
    ok = profileScreenshot(output) && ok;
    ok = offerScreenshot(output) && ok;
    ok = moduleScreenshot(output) && ok;
    main->close();
    startup.destroyServices();
    ok = reportScreenshots(install, output) && ok;
    return ok ? 0 : 1;
}
