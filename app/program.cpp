#include "app/program.h"

#include "core/app.h"
#include "core/backup.h"
#include "core/mainshell.h"
#include "core/td.h"
#include "core/tfdownload.h"
#include "core/tfinfo.h"
#include "core/tfloginfo.h"
#include "core/textformat.h"
#include "core/tquery.h"
#include "core/ts.h"
#include "core/ttabval.h"
#include "import/feedimport.h"
#include "import/tfimport.h"
#include "mainwindow/accessorytext.h"
#include "mainwindow/colorscheme.h"
#include "mainwindow/stocklists.h"
#include "mainwindow/advertising.h"
#include "mainwindow/tfabout.h"
#include "mainwindow/tfmain.h"
#include "mainwindow/tfmodul.h"
#include "mainwindow/tfsetup.h"
#include "output/tfprint.h"
#include "output/tfshow.h"
#include "platform/dialogs.h"
#include "portal/autosend.h"
#include "portal/systemclock.h"
#include "portal/tflogin.h"
#include "portal/tfupdate.h"
#include "portal/download.h"
#include "portal/editorial.h"
#include "portal/profile.h"
#include "portal/tfprofil.h"
#include "portal/offers.h"
#include "portal/serverimport.h"
#include "portal/tfoffer.h"
#include "portal/magazines.h"
#include "portal/upload.h"
#include "records/tcar.h"
#include "records/tfcaradd.h"
#include "records/tfeditcar.h"
#include "records/tfeditpart.h"
#include "records/tffotoedit.h"
#include "records/tpart.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QToolButton>
#include <QFile>
#include <QPointer>
#include <QDesktopServices>
#include <QUrl>
#include <cstdio>

namespace {

// The start's view of the main window, the about window and the login window.
class MainWindowShell : public MainShell
{
public:
    QWidget *window() override { return app().main; }
    void setTopPictures(const QMap<QString, QPixmap> &pictures) override { app().main->setTopPictures(pictures); }
    void setDetailLogo(const QPixmap &logo) override { app().main->setDetailLogo(logo); }
    void setAboutLogo(const QPixmap &logo) override { app().about->setLogo(logo); }
    void setNetworkVersion(bool network) override { app().main->setNetworkVersion(network); }
    int loginAsk(const QString &caption, QString *name, QString *password) override
    {
        TfLogin *login = app().login;
        const int result = login->loginAsk(caption);
        *name = login->name();
        *password = login->password();
        return result;
    }
    void applyColorScheme(int index) override { app().main->applyColorScheme(index); }
    void applyColorSchemeSetting(const QString &value) override
    {
        app().main->applyColorScheme(ColorScheme::indexFromSetting(value));
    }
    void dealerLogoLoad() override { app().main->dealerLogoLoad(); }
    void applyInstallationKind(bool editorial) override { app().main->applyInstallationKind(editorial); }
    bool adminUnlock(int panelWidth) override { return app().main->adminUnlock(panelWidth); }
    void setAdminMode(bool granted, int panelWidth) override { app().main->setAdminMode(granted, panelWidth); }
    void showNews(const QString &pageValue) override
    {
        app().main->showPage(QStringLiteral("pgNews"));
        app().main->newsPageOpen(pageValue);
    }
    void columnsLoad() override { app().main->columnsLoad(); }
    void applyEditionMenus(const QString &appMenu) override { app().main->applyEditionMenus(appMenu); }
    void applyStockButtons() override { app().main->applyStockButtons(); }
    QTimer *deadlineTimer() override { return app().main->checkTimeDead(); }
};

// The XML import: the start's "/FI:", "/PI:" and "/CI:" requests and the
// import window of the main window's import menu.
void connectImport()
{
    App &a = app();
    auto *window = new TfImport(*a.td, *a.ts, *a.tabVal, *a.car, a.main); // owned by the main window
    window->afterImport = [] { app().main->lists()->carListRefresh(); };
    window->confirmFull = [](const QString &question) {
        TS *s = app().ts;
        return app().info->showInfo(s->getText(QStringLiteral("mText.Pozor")), question, TfInfo::Warning, 2,
                                    s->getText(QStringLiteral("mBtn.Cancel")), s->getText(QStringLiteral("mBtn.OK"))) == 1;
    };
    a.main->connectCommand(QStringLiteral("menuImpXml"), [window] { window->openFromMenu(); });
    if (!Startup::steps().importLeftovers)
        Startup::steps().importLeftovers = [] { FeedImport::sweepPendingPhotos(*app().td); };
    if (Startup::steps().xmlImport)
        return; // a test put its own in
    Startup::steps().xmlImport = [](const QStringList &requests) {
        App &a = app();
        ImportSink sink;
        sink.progress = [](int bar, const QString &format, int position, int maximum) {
            app().logInfo->setProgressBar(bar, true, format, position, maximum);
        };
        sink.log = [](const QString &text, int level) { app().logInfo->logLineAppend(QString(text).replace(u'|', u' '), level); };
        sink.clearLog = [] { app().logInfo->clearProgressLog(); };
        sink.requestFailed = [](const QString &text) {
            TS *s = app().ts;
            app().info->showInfo(s->getText(QStringLiteral("xImp.Error")), text, TfInfo::Warning, 1, QString(),
                                 s->getText(QStringLiteral("mBtn.OK")));
        };
        FeedImport import(*a.td, *a.ts, *a.tabVal, *a.car, sink);
        const ImportReport report = import.importFeeds(requests);
        if (report.emptyFullFeed)
            Startup::setBatchStatus(3);
        // An unattended run that could not read a request ends with status 1
        // and the request on standard error.
        if (Dialogs::instance().isBatch())
            for (const ImportReport::Request &r : report.requests)
                if (!r.error.isEmpty())
                    a.logInfo->addError(QStringLiteral(" - ") + fmt(a.ts->getText(QStringLiteral("xImp.RequestFailed")), r.file) +
                                        QStringLiteral(": ") + QString(r.error).replace(u'|', u' '));
    };
}

} // namespace

Program::Program(const QStringList &args, const QString &programFolder)
    : Startup(args, programFolder), m_mainShell(std::make_unique<MainWindowShell>())
{
}

Program::~Program() = default;

void Program::createServices()
{
    // An unattended run never waits for anybody, not even while the windows build.
    if (batch())
        Dialogs::instance().setMode(Dialogs::Mode::Batch);
    App &a = app();
    // The settings service and the data module come first: every window
    // reaches them while it builds itself.
    a.ts = new TS(qApp);
    a.td = new TD(qApp);
    a.car = new Tcar(qApp);
    // The default scheme styles the windows as they are built; styling them
    // all afterwards costs about 0.1 s. The stored scheme follows at start.
    ColorScheme::apply(0);
    a.main = new TfMain;
    a.mainWindow = a.main;
    a.login = new TfLogin(a.main);
    a.about = new TfAbout(a.main);
    a.download = new TfDownload(a.main);
    a.main->connectCommand(QStringLiteral("menuToolBackSave"), [] { Backup::instance().backupCommand(); });
    a.main->connectCommand(QStringLiteral("menuToolBackLoad"), [] { Backup::instance().restoreFromDisk(); });
    // After a backup the list keeps its vehicle; after a restore the visible list is read again.
    Backup::instance().afterBackup = [] { app().main->lists()->carListRefresh(); };
    Backup::instance().afterRestore = [] { app().main->refreshVisibleList(); };
    a.editCar = new TfEditCar(a.main);
    a.fotoEdit = new TfFotoEdit(a.main);
    a.info = new TfInfo(a.main);
    a.setup = new TfSetup(a.main);
    a.setup->setLists(a.main->lists());
    a.main->connectCommand(QStringLiteral("menuSetProgram"), [] { app().setup->openFromMenu(); });
    a.logInfo = new TfLogInfo;
    a.carAdd = new TfCarAdd(a.main); // owned by the main window
    a.editPart = new TfEditPart(a.main);
    a.part = new Tpart(qApp);
    a.tabVal = new TtabVal;
    // The portal client; its diagnostic window belongs to the main window.
    a.update = new TfUpdate({.ts = a.ts, .td = a.td, .info = a.info, .logInfo = a.logInfo, .login = a.login}, a.main);
    connectEditors();
    connectImport();
    connectOutput();
    connectAdvertising();
    connectPortal();
    setShell(m_mainShell.get());
}

void Program::connectEditors()
{
    App &a = app();
    TfMain *main = a.main;
    if (!main)
        return;
    // A category chosen in the wizard opens the editor on a new vehicle of it.
    if (a.carAdd)
        a.carAdd->setNewVehicleHandler([](const QString &type, const QString &group) {
            if (app().editCar)
                app().editCar->newCarOfType(type, group);
        });
    // The editors put the list on the record they wrote.
    if (a.editCar)
        a.editCar->listRefresh = [main](const QString &cID) {
            StockLists *lists = main->lists();
            lists->carListRefresh();
            TQuery *q = lists->carDataset();
            if (const int row = q->locate(QStringLiteral("cID"), cID); row >= 0)
                q->seek(row);
            main->statusLineRefresh();
        };
    if (!a.editPart)
        return;
    a.editPart->listRefresh = [main](const QString &pID) {
        StockLists *lists = main->lists();
        lists->partListRefresh(StockLists::PartKeep::Record);
        TQuery *q = lists->partDataset();
        if (const int row = q->locate(QStringLiteral("pID"), pID); row >= 0)
            q->seek(row);
        main->statusLineRefresh();
    };
    a.editPart->partAdvertisingRecount = [main] {
        if (main->hooks().partAdvertisingRecount)
            main->hooks().partAdvertisingRecount();
    };
}

TfPrint::Host Program::printHost()
{
    TfMain *main = app().main;
    StockLists *lists = main->lists();
    TfPrint::Host host;
    // The item tables read once for the dialog's runs, not once for every vehicle.
    auto texts = std::make_shared<AccessoryTexts>();
    host.services = {app().ts, app().td,
                     [texts](const QString &flags, const QString &table) { return texts->text(flags, table); },
                     [texts](const QString &flags, const QString &table, const QString &separator) {
                         return texts->textShort(flags, table, separator);
                     }};
    host.mainList = [lists] { return lists->carDataset(); };
    host.listFilterSet = [lists](const QString &key, const QString &condition, const QString &description,
                                 const QVariantList &values) { lists->listFilterSet(key, condition, description, values); };
    host.listFilterClear = [lists](const QString &key) { lists->listFilterClear(key); };
    host.openCarList = [lists](TQuery &dataset) { lists->carListRefresh(&dataset); };
    host.printLogo = [main] { return main->dealerLogoPrint().toImage(); };
    host.openFile = [](const QString &file) { return QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };
    return host;
}

void Program::connectOutput()
{
    TfMain *main = app().main;
    if (!main)
        return;
    main->hooks().printDialog = [main](int fontSize) {
        // Built again at every opening: the trees show the catalogue and folder as they are now.
        TfPrint dialog(printHost(), main);
        return dialog.printDialogOpen(fontSize);
    };
    main->hooksChanged();
}

void Program::connectAdvertising()
{
    TfMain *main = app().main;
    if (!main || !main->advertising())
        return;
    Advertising *adv = main->advertising();
    TfMain::Hooks &h = main->hooks();
    // The advertising menu is built again at every opening, under its button.
    h.advertisingMenu = [main, adv] {
        QMenu menu(main);
        menu.setObjectName(QStringLiteral("inMainBtnInzerceMenu"));
        adv->menuFill(&menu);
        QToolButton *b = main->pageButton(QStringLiteral("inMainInzerce"));
        menu.exec(b ? b->mapToGlobal(QPoint(0, b->height())) : QCursor::pos());
    };
    // Its first item: the preview of the current advertising.
    if (!adv->hooks().modulePreview)
        adv->hooks().modulePreview = [] { modulePreviewOpen(); };
    h.advertisingRecount = [adv] { adv->advertisingCount(); };
    h.partAdvertisingRecount = [adv] { adv->partAdvertisingCount(); };
    h.advertisingStatusRefresh = [adv] { adv->advertisingCount(); };
    if (!Startup::steps().deadlineReminder)
        Startup::steps().deadlineReminder = [adv] { adv->deadlineReminder(); };
    main->hooksChanged();
}

namespace {

// The profile window, made once with the portal client (a child of the main window).
QPointer<TfProfil> &profileWindow()
{
    static QPointer<TfProfil> window;
    return window;
}

ProfileExchange profileExchange()
{
    App &now = app();
    return ProfileExchange({.client = now.update, .ts = now.ts, .td = now.td,
                            .dealerLogoLoad = [] { app().main->dealerLogoLoad(); }});
}

// The records and photos of the upload run; made with the portal client.
std::unique_ptr<PortalUpload> &portalUpload()
{
    static std::unique_ptr<PortalUpload> upload;
    return upload;
}

// The partner accounts and the server import; made with the portal client.
std::unique_ptr<ServerImport> &serverImport()
{
    static std::unique_ptr<ServerImport> import;
    return import;
}

} // namespace

void Program::connectPortal()
{
    App &a = app();
    TfMain *main = a.main;
    TfUpdate *update = a.update;
    if (!main || !update)
        return;
    update->setClockSetter(&systemclock::setUtc);
    // A session the portal ended logs the program out as the login button does.
    update->sessionEnded = [main] {
        if (TfMain::loggedIn())
            main->loginButtonClick();
    };
    update->afterCodebookChange = [main] { main->lists()->carListRefresh(); };
    update->currentVehicle = [main] {
        const TQuery *q = main->lists()->carDataset();
        return q && q->isOpen() && !q->eof() ? q->text(QStringLiteral("cID")) : QString();
    };
    update->vehicleListRefresh = [main](const QString &cID) {
        StockLists *lists = main->lists();
        lists->carListRefresh();
        TQuery *q = lists->carDataset();
        if (const int row = q->locate(QStringLiteral("cID"), cID); row >= 0)
            q->seek(row);
    };

    TfMain::Hooks &h = main->hooks();
    h.clearUpdateLists = [update] {
        update->locUpdateMessage.clear();
        update->locUpdateFile.clear();
    };
    // The login's own lines (a changed dealer name) join the messages shown after it.
    h.login = [update, main] {
        update->login();
        main->updateMessages() << update->locUpdateMessage;
    };
    h.fetchAds = [update] { update->fetchAdverts(); };
    h.readServerParameters = [update] { update->readServerParameters(0); };
    h.updateMakes = [update] { update->updateCodebook(); };
    h.showOnlineNews = [update, main] { update->showNewsPage(main->newsBrowser()); };
    h.logout = [update] { update->logout(); };
    // The timer's tick never lands in the middle of another exchange.
    h.sessionCheck = [update] {
        if (!update->busy() && TfMain::loggedIn())
            update->sessionCheck(1);
    };
    h.openTransaction = [update] { return update->openTransaction() == 1; };
    h.uploadRun = [update] { update->uploadRun(); };
    // Vehicles, parts, their placements in magazines and modules and their
    // photos are the stages of the upload run.
    std::unique_ptr<PortalUpload> &upload = portalUpload();
    upload = std::make_unique<PortalUpload>(PortalUpload::Services{
        .client = update, .ts = a.ts, .td = a.td, .car = a.car, .part = a.part, .logInfo = a.logInfo});
    upload->connectStages();
    static std::unique_ptr<PortalMagazines> magazines;
    magazines = std::make_unique<PortalMagazines>(PortalMagazines::Services{
        .client = update, .ts = a.ts, .td = a.td, .car = a.car, .connectionLost = [] {
            return portalUpload() && portalUpload()->connectionLost();
        }});
    magazines->connectStages();
    // After every login of the dealer edition: magazines, deadlines, modules.
    h.downloadMagazines = [] { magazines->downloadAll(); };
    // The administrator's "Send Magazine": the placements in a transaction of their own.
    h.sendMagazines = [] { magazines->sendMagazinesNow(); };
    // A run recomputes the 15th flag position for every active module; the
    // main window then marks and counts its current advertising again.
    update->runFinished = [main] {
        Advertising *adv = main->advertising();
        TS *s = app().ts;
        if (!adv || !s)
            return;
        if (s->getSpec(QStringLiteral("inzPos")) == QLatin1String("15"))
            adv->modulePlacementMark(s->getSpec(QStringLiteral("inzMagID")), s->getSpec(QStringLiteral("inzID")),
                                     s->getSpec(QStringLiteral("inzModID")));
        adv->advertisingCount();
    };
    // After every login of the dealer edition: the vehicles edited on the portal.
    h.downloadPortalEdits = [update, main] {
        App &now = app();
        PortalDownload down({.client = update, .ts = now.ts, .td = now.td, .car = now.car, .logInfo = now.logInfo});
        if (down.downloadEditedCars().written > 0)
            main->lists()->carListRefresh();
    };
    // "Obnova z internetu": every vehicle and part of the dealer from the portal.
    if (a.download) {
        addRestorePage(*a.download);
        h.restoreFromPortal = [update, main] {
            RestoreChoice choice;
            main->portalRestoreRun([&choice] { return askRestore(*app().download, *app().ts, &choice); },
                                   [&choice, update] {
                                       App &now = app();
                                       PortalDownload down({.client = update, .ts = now.ts, .td = now.td, .car = now.car,
                                                            .part = now.part, .logInfo = now.logInfo});
                                       if (choice.cars)
                                           down.downloadAllCars(choice.rewrite);
                                       if (choice.parts)
                                           down.downloadAllParts(choice.rewrite);
                                   });
        };
    }
    // The dealer's partner-portal accounts go before every upload run; the
    // server import of the Draven channel polls in the progress window and
    // ends with the restore from the portal.
    serverImport() = std::make_unique<ServerImport>(ServerImport::Services{
        .client = update,
        .ts = a.ts,
        .td = a.td,
        .info = a.info,
        .logInfo = a.logInfo,
        .show = nullptr, // made at the first import
        .mainWindow = main,
        .restore = [main] {
            if (main->hooks().restoreFromPortal)
                main->hooks().restoreFromPortal();
        }});
    h.sendExportParameters = [] { serverImport()->sendExportParams(); };
    h.serverImport = [main] {
        ServerImport &import = *serverImport();
        if (!import.hasProgressWindow())
            import.setProgressWindow(new TfShow(main)); // owned by the main window
        import.serverImportStart(QStringLiteral("DRV"));
    };
    // The Update button is offered once every stage of the run is connected;
    // without them it stays disabled.
    if (a.download && update->uploadComplete()) {
        addUploadPage(*a.download);
        h.askUpload = [update](bool *cars, bool *parts) {
            return askUpload(*app().download, *app().ts, *update, cars, parts);
        };
    }
    // The Deadline button of the editorial edition: its page, the backup
    // when asked for, then the magazine, its advertisers and their vehicles.
    if (a.download) {
        addEditorialPage(*a.download);
        h.editorialDownload = [update] {
            App &now = app();
            EditorialDownload editorial({.client = update,
                                         .ts = now.ts,
                                         .td = now.td,
                                         .car = now.car,
                                         .logInfo = now.logInfo,
                                         .info = now.info,
                                         .dialog = now.download,
                                         .backup = [] { return Backup::instance().backupToDisk(true); }});
            editorial.editorialDownload();
        };
    }
    // Offers of a vehicle by e-mail: the send button opens the window; the
    // queue goes at once while logged in, else after the next login.
    static std::unique_ptr<OfferQueue> offers;
    offers = std::make_unique<OfferQueue>(OfferQueue::Services{
        .client = update, .ts = a.ts, .td = a.td, .logInfo = a.logInfo, .timeCheck = main->timeCheck()});
    auto *offerWindow = new TfOffer({.ts = a.ts, .info = a.info, .queue = offers.get()}, main); // owned by the main window
    h.offer = [offerWindow](const QString &cID, const QString &wID) { offerWindow->offerOpen(cID, wID); };
    h.sendWaitingOffers = [] { offers->sendOffers(); };
    // The dealer's profile: downloaded at the first login (step 6), its
    // pictures sent when changed (step 8), the profile window from the Profile
    // button and menu, from the administrator's "Register Page" and at start.
    profileWindow() = new TfProfil({.ts = a.ts,
                                    .td = a.td,
                                    .info = a.info,
                                    .logInfo = a.logInfo,
                                    .client = update,
                                    .mainLogin = [main] { main->loginButtonClick(); },
                                    .dealerLogoLoad = [main] { main->dealerLogoLoad(); },
                                    .terminate = [main] { main->close(); }},
                                   main);
    h.downloadProfile = [] { profileExchange().downloadProfileOnce(); };
    h.sendLogoAndPremises = [] { profileExchange().sendProfilePictures(); };
    h.profile = [] {
        if (TfProfil *w = profileWindow())
            w->profileOpenEdit();
    };
    h.registerPage = [] {
        if (TfProfil *w = profileWindow())
            w->profileOpenNew();
    };
    if (!Startup::steps().profileCheck)
        Startup::steps().profileCheck = [](int state) {
            TfProfil *w = profileWindow();
            return w ? w->profileCheck(state) : 1;
        };
    h.updatePage = [update] { update->showDiagnostics(); };
    main->addShutdownStep(TfMain::LeavePortal, [update] {
        TS *s = app().ts;
        if (s->getSpec(QStringLiteral("comTransac")) == QLatin1String("1"))
            update->closeTransaction();
        if (s->getSpec(QStringLiteral("comLogin")) == QLatin1String("1"))
            update->logout();
    });
    main->hooksChanged();

    // "batch login": the dealer's name and password from standard input.
    if (!Startup::steps().batchLogin)
        Startup::steps().batchLogin = [] {
            App &now = app();
            QFile input;
            if (!input.open(stdin, QIODevice::ReadOnly)) {
                now.logInfo->addError(QStringLiteral(" - ") + now.ts->getText(QStringLiteral("xCom.BatchLoginInput")));
                return;
            }
            for (const QString &line : ::batchLoginRun(*now.update, *now.ts, input))
                now.logInfo->addError(line);
        };
    // A step set already (tests put their own) stays.
    if (Startup::steps().autoSend)
        return;
    Startup::steps().autoSend = [] {
        App &now = app();
        const AutoSendOutcome outcome = ::autoSendRun(*now.update, *now.ts, now.info, now.logInfo);
        for (const QString &line : outcome.errors)
            now.logInfo->addError(line);
        // Something left for the next run: the unattended run ends with status 3.
        if (!outcome.undone.isEmpty())
            now.logInfo->setRunValue(QStringLiteral("runUndone"), outcome.undone.join(u'\n'));
    };
}

void Program::destroyServices()
{
    setShell(nullptr);
    closeArchive();
    App &a = app();
    delete a.tabVal;
    portalUpload().reset();
    serverImport().reset();
    delete a.car;
    delete a.part;
    delete a.logInfo;
    delete a.main; // owns the login, about and message windows
    delete a.td;
    delete a.ts;
    a = App{};
}

int Program::exec()
{
    createServices();
    const int code = runToEnd();
    // An unattended run that finished but left something for the next run
    // ends with status 3, its closing lines on standard error.
    const QString undone = app().logInfo ? app().logInfo->runValue(QStringLiteral("runUndone")) : QString();
    if (batch() && code != 1 && !undone.isEmpty()) {
        std::fprintf(stderr, "%s\n", undone.toLocal8Bit().constData());
        return 3;
    }
    return code;
}
