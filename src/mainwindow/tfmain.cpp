/*
 * Builds and runs the program's main window. It holds a top bar of main buttons, a stack of named
 * pages (news, vehicles, parts, setup, SQL), the status line and the menus, and wires them to
 * StockLists, StockSelection, Advertising and the two DetailPanels. Portal, upload, printing and
 * profile work arrives through m_hooks, and hooksChanged must run after the hooks change so
 * buttons and menu items enable only what is connected. Menu actions run through m_commands,
 * looked up by action name each time they fire. Portal work runs with the two-minute session check
 * stopped and restarts it afterwards.
 */
#include "mainwindow/tfmain.h"

#include "core/app.h"
#include "core/pictures.h"
#include "core/td.h"
#include "core/tfinfo.h"
#include "core/tfloginfo.h"
#include "core/tftabval.h"
#include "core/ts.h"
#include "core/ttabval.h"
#include "mainwindow/accountlimits.h"
#include "mainwindow/advertising.h"
#include "mainwindow/adminpages.h"
#include "mainwindow/colorscheme.h"
#include "mainwindow/detailpanel.h"
#include "mainwindow/stocklists.h"
#include "mainwindow/stockselection.h"
#include "mainwindow/tfabout.h"
#include "mainwindow/tfsetup.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "portal/tflogin.h"
#include "records/tcar.h"
#include "records/tfcaradd.h"
#include "records/tfcarpage.h"
#include "records/tfeditcar.h"
#include "records/tfeditpart.h"
#include "records/tffotoedit.h"
#include "records/tfpartpage.h"
#include "records/tpart.h"

#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Flags the object for translation by the dictionary; objects with fixed captions (the network
// item, the editorial Admin caption) have the flag set back to false.
void markTranslatable(QObject *o)
{
    o->setProperty("tr", true);
}

// Can be null; code that may run before TS exists tests it first.
TS *ts() { return app().ts; }

// Object names of the stacked pages in stack order; page() and showPage() find pages by these
// names only.
const char *const kPageNames[] = {"pgNews", "pgCars", "pgParts", "pgSet", "pgSQL"};

// Object name and first caption of each top-bar button, created left to right in this order.
struct MainButton { const char *name; const char *caption; };
const MainButton kMainButtons[] = {
    {"frBtnNews", "#Novinky"}, {"frBtnCars", "#Vozidla"}, {"frBtnParts", "#Díly"},
    {"frBtnLogin", "#Přihlásit"}, {"frBtnProfil", "#Profil"}, {"frBtnAkt", "#Aktualizace"},
    {"frBtnRedakce", "#Uzávěrka"},
};

// Pictures of the main buttons by image index.
const char *const kButtonImages[] = {"BTN_LOG_IN", "BTN_LOG_OUT", "BTN_PROFIL_OFF", "BTN_PROFIL_ON",
                                     "BTN_AKTUALIZACE_ON", "BTN_AKTUALIZACE_OFF"};

// The administrator menu, in menu order.
const char *const kAdminItems[] = {
    "SQL Page", "Setup Page", "Setting Page", "Register Page", "Update Page", "Comm Log", "Car Page", "Part Page",
    "User Delete", "Cars Delete", "Parts Delete", "Magazine Delete", "Ciselnik Delete", "Send Magazine",
    "Kontrola fotek - Redakce",
};

// Gives an empty string while TS does not exist, so carsButtonClick falls back to its default kind
// instead of reaching through a null pointer.
QString settingOrEmpty(const char *name)
{
    return ts() ? ts()->getSetting(QString::fromLatin1(name)) : QString();
}

} // namespace

TfMain::TfMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fMain"));
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kMinWidth, kMinHeight);

    m_timeCheck = new QTimer(this);
    m_timeCheck->setObjectName(QStringLiteral("timeCheck"));
    // Session check every 120000 ms, i.e. two minutes; it is started only by the login steps and
    // the portal commands, never here.
    m_timeCheck->setInterval(120000);
    connect(m_timeCheck, &QTimer::timeout, this, [this] {
        if (m_hooks.sessionCheck)
            m_hooks.sessionCheck();
    });
    m_checkTimeDead = new QTimer(this);
    m_checkTimeDead->setObjectName(QStringLiteral("checkTimeDead"));
    m_checkTimeDead->setInterval(500);
    m_checkTimeDead->setSingleShot(true);
    // Single-shot 400 ms timers handed to the car and part DetailPanel in buildLists; resizeEvent
    // restarts them, and restarting a running single-shot timer pushes its one timeout back, so a
    // burst of resizes ends in one timeout 400 ms after the last.
    m_timeScrollCar = new QTimer(this);
    m_timeScrollCar->setObjectName(QStringLiteral("timeScrollCar"));
    m_timeScrollCar->setInterval(400);
    m_timeScrollCar->setSingleShot(true);
    m_timeScrollPart = new QTimer(this);
    m_timeScrollPart->setObjectName(QStringLiteral("timeScrollPart"));
    m_timeScrollPart->setInterval(400);
    m_timeScrollPart->setSingleShot(true);
    // Frame clock of the logon strip at 150 ms a frame; applyLoggedIn starts it and applyLoggedOut
    // stops it.
    m_animation = new QTimer(this);
    m_animation->setInterval(150);
    connect(m_animation, &QTimer::timeout, this, &TfMain::animationStep);

    // Order matters: menus first because hooksChanged and connectCommand look actions up, pages
    // before lists because buildLists places its widgets into page hosts by name, and lists before
    // selection and keyboard, which use the grids.
    buildMenus();
    buildTopBar();
    buildPages();
    buildStatusBar();
    buildLists();
    buildSelection();
    buildKeyboard();

    // The enabling of the vehicle and part buttons follows the data sets TD reports as opened
    // (onDatasetOpened).
    if (TD *td = app().td) {
        connect(td, &TD::datasetOpened, this, &TfMain::onDatasetOpened);
    }
    if (TS *s = ts()) {
        s->dictionary().registerWindow(QStringLiteral("fMain"), this);
        // The search box shows its hint from the start and after a language change.
        QPointer<QLineEdit> plate(m_plate);
        // The QPointer lets the hook, which the dictionary may call after this window is gone, do
        // nothing once the box is deleted; a focused box is skipped because the event filter has
        // cleared its hint while the user types.
        const auto hint = [plate] {
            if (plate && !plate->hasFocus() && ts())
                plate->setPlaceholderText(ts()->getTextQuiet(QStringLiteral("mText.CarFindSPZ")));
        };
        s->dictionary().addTranslateHook(hint);
        hint();
    }
    // Run before any hook is set, this leaves every hook-backed button disabled; showing the news
    // page last also installs the right-click filter.
    hooksChanged();
    showPage(QStringLiteral("pgNews"));
}

TfMain::~TfMain()
{
    // The application filter is installed only while the news page shows; removing it here keeps
    // qApp from calling into a destroyed window, and removing a filter that is not installed does
    // nothing.
    qApp->removeEventFilter(this);
}

// ---------------------------------------------------------------- menus

QAction *TfMain::addAction(QMenu *menu, const QString &name, const QString &caption, const QString &helpKeyword)
{
    // helpKeyword ties the action to one edition: it shows only when the keyword equals the
    // appMain.appMenu text, and an empty keyword means every edition.
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    a->setProperty("helpKeyword", helpKeyword);
    markTranslatable(a);
    a->setVisible(false); // until a command is connected
    menu->addAction(a);
    m_actions.append(a);
    // The command is looked up by name at each trigger, so replacing or removing an entry of
    // m_commands takes effect without reconnecting; an empty or missing entry does nothing.
    connect(a, &QAction::triggered, this, [this, name] {
        const auto it = m_commands.constFind(name);
        if (it != m_commands.constEnd() && *it)
            (*it)();
    });
    return a;
}

void TfMain::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("mainMenu"));
    QMenu *program = bar->addMenu(QStringLiteral("#Program"));
    program->setObjectName(QStringLiteral("mnProgram"));
    addAction(program, QStringLiteral("menuPrAbout"), QStringLiteral("#O programu"));
    addAction(program, QStringLiteral("menuPrHelp"), QStringLiteral("#Nápověda"));
    addAction(program, QStringLiteral("menuPrSupport"), QStringLiteral("#Online Help"));
    // The network item keeps its fixed caption and stays hidden until setNetworkVersion(true),
    // even once its command is connected.
    QAction *net = addAction(program, QStringLiteral("menuPrNet"), QStringLiteral("Síťová verze"));
    net->setProperty("tr", false);
    program->addSeparator();
    addAction(program, QStringLiteral("menuPrExit"), QStringLiteral("#Konec"));

    QMenu *settings = bar->addMenu(QStringLiteral("#Nastaveni"));
    settings->setObjectName(QStringLiteral("mnSettings"));
    addAction(settings, QStringLiteral("menuSetProgram"), QStringLiteral("#Programu"));
    // Items with the portal property are shown by applyEditionMenus before their hook exists;
    // connectHookAction keeps them disabled until it does.
    addAction(settings, QStringLiteral("menuSetProfile"), QStringLiteral("#Profilu"))->setProperty("portal", true);

    QMenu *tools = bar->addMenu(QStringLiteral("#Nastroje"));
    tools->setObjectName(QStringLiteral("mnTools"));
    addAction(tools, QStringLiteral("menuToolBackSave"), QStringLiteral("#Záloha na disk"));
    addAction(tools, QStringLiteral("menuToolBackLoad"), QStringLiteral("#Obnova z disku"));
    addAction(tools, QStringLiteral("menuToolFiles"), QStringLiteral("#DownloadedFiles"));

    QMenu *import = bar->addMenu(QStringLiteral("#Import"));
    import->setObjectName(QStringLiteral("mnImport"));
    addAction(import, QStringLiteral("menuImpWeb"), QStringLiteral("#Obnova z internetu"))->setProperty("portal", true);
    addAction(import, QStringLiteral("menuImpDraven"), QStringLiteral("#Draven"), QStringLiteral("motrix"))->setProperty("portal", true);
    addAction(import, QStringLiteral("menuImpXml"), QStringLiteral("#Import XML"));

    // These commands run whatever the session state; portal items are connected later through
    // connectHookAction.
    connectCommand(QStringLiteral("menuPrAbout"), [this] { showAbout(); });
    connectCommand(QStringLiteral("menuPrExit"), [this] { close(); });
    connectCommand(QStringLiteral("menuPrHelp"), [] {
        const QString file = paths::join(ts()->getSpec(QStringLiteral("appAdrData")), QStringLiteral("Help/index.html"));
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    });
    connectCommand(QStringLiteral("menuPrSupport"), [] {
        const QString folder = paths::join(ts()->getSpec(QStringLiteral("appAdr")), QStringLiteral("OnlineHelp/"));
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    connectCommand(QStringLiteral("menuToolFiles"), [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(ts()->getSpec(QStringLiteral("appAdrFiles"))));
    });
    connectCommand(QStringLiteral("menuPrNet"), [this] { showNetworkVersion(); });
    // Starts hidden; connectCommand re-applies m_networkVersion for this item, so connecting its
    // command never shows it by itself.
    setNetworkVersion(false);
    // The help entries open files the installation may not carry: offered only when they are there.
    connect(program, &QMenu::aboutToShow, this, [this] {
        // Checked each time the menu opens, so help files added or removed while the program runs
        // are noticed.
        if (!ts())
            return;
        action(QStringLiteral("menuPrHelp"))
            ->setEnabled(QFileInfo::exists(paths::join(ts()->getSpec(QStringLiteral("appAdrData")), QStringLiteral("Help/index.html"))));
        action(QStringLiteral("menuPrSupport"))
            ->setEnabled(QFileInfo(paths::join(ts()->getSpec(QStringLiteral("appAdr")), QStringLiteral("OnlineHelp/"))).isDir());
    });
}

// The portal's menu entries: shown (by edition) from the start, enabled only
// while their work is connected, so no entry runs without doing anything.
void TfMain::connectHookAction(const QString &actionName, const std::function<void()> &hook, bool enabled)
{
    // An empty hook removes the command, so a trigger finds nothing to run, and also disables the
    // item; visibility follows the same edition rule as connectCommand whether or not a hook is
    // there.
    QAction *a = action(actionName);
    if (!hook)
        m_commands.remove(actionName);
    else
        connectCommand(actionName, hook);
    if (a) {
        const QString keyword = a->property("helpKeyword").toString();
        const QString menu = ts() ? ts()->getTextQuiet(QStringLiteral("appMain.appMenu")) : QString();
        a->setVisible(keyword.isEmpty() || keyword == menu);
        a->setEnabled(hook && enabled);
    }
}

void TfMain::hooksChanged()
{
    // Every hook-dependent control is recomputed from scratch from the comLogin spec, the edition
    // and the hooks, so this may be called any number of times and in any state.
    const bool online = loggedIn();
    const bool dealer = !editorial();
    // The buttons show where the session and the edition say; a button whose
    // work is not connected yet stays disabled.
    const auto button = [this](const char *name, bool visible, bool enabled) {
        QToolButton *b = mainButton(QString::fromLatin1(name));
        b->setVisible(visible);
        b->setEnabled(enabled);
    };
    // The login button always shows; it is enabled only when a login hook exists. A logged-in
    // dealer without a profile hook sees the profile button, disabled.
    button("frBtnLogin", true, bool(m_hooks.login));
    button("frBtnProfil", dealer && online, bool(m_hooks.profile));
    // Update needs all three hooks because updateButtonClick asks, opens a transaction and uploads
    // in turn.
    button("frBtnAkt", dealer && online, m_hooks.askUpload && m_hooks.openTransaction && m_hooks.uploadRun);
    button("frBtnRedakce", !dealer && online, bool(m_hooks.editorialDownload));

    connectHookAction(QStringLiteral("menuSetProfile"), m_hooks.profile, true);
    connectHookAction(QStringLiteral("menuImpWeb"), m_hooks.restoreFromPortal, dealer && online);
    connectHookAction(QStringLiteral("menuImpDraven"), m_hooks.serverImport, dealer && online);

    refreshCarPageButtons();
    if (QToolButton *b = pageButton(QStringLiteral("inMainInzerce")))
        b->setEnabled(bool(m_hooks.advertisingMenu));
    if (m_selection)
        if (QAction *a = m_selection->action(QStringLiteral("inGPPrint")))
            a->setEnabled(bool(m_hooks.printDialog));
    // Only these administrator items depend on hooks; the others run work built into this window
    // and keep their enabled state.
    const QMap<QString, bool> adminHooks = {
        {QStringLiteral("Register Page"), bool(m_hooks.registerPage)},
        {QStringLiteral("Update Page"), bool(m_hooks.updatePage)},
        {QStringLiteral("Send Magazine"), bool(m_hooks.sendMagazines)},
    };
    for (auto it = adminHooks.cbegin(); it != adminHooks.cend(); ++it)
        if (QAction *a = adminAction(it.key()))
            a->setEnabled(it.value());
}

void TfMain::refreshCarPageButtons()
{
    const TQuery *q = m_lists ? m_lists->carDataset() : nullptr;
    // A closed or empty vehicle query disables delete, edit, print and send; print and send also
    // need their hooks, so a filled list without a print hook still leaves print disabled.
    const bool any = q && q->isOpen() && q->recordCount() > 0;
    for (const char *name : {"inMainBtnDel", "inMainBtnEdit"})
        if (QWidget *w = pageButton(QString::fromLatin1(name)))
            w->setEnabled(any);
    if (QWidget *w = pageButton(QStringLiteral("inMainBtnPrint")))
        w->setEnabled(any && m_hooks.printDialog);
    if (QWidget *w = pageButton(QStringLiteral("inMainBtnSend")))
        w->setEnabled(any && m_hooks.offer);
}

// ---------------------------------------------------------------- top bar

namespace {

// A main button never narrower than its caption: squeezed by a narrow window
// a tool button would write "Ak…ce" for "Aktualizace". At least 64 pixels.
class MainBarButton : public QToolButton
{
public:
    using QToolButton::QToolButton;
    QSize minimumSizeHint() const override
    {
        // Layouts never shrink a widget below minimumSizeHint, so the full sizeHint keeps the
        // caption whole; a sizeHint 50 px wide gives 64, one 90 px wide stays 90.
        QSize s = sizeHint();
        s.setWidth(std::max(64, s.width()));
        return s;
    }
};

} // namespace

void TfMain::buildTopBar()
{
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnTop"));
    top->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    // The connects below find these buttons again by object name through mainButton, so the names
    // here and there must stay in step.
    for (const MainButton &b : kMainButtons) {
        auto *btn = new MainBarButton(top);
        btn->setObjectName(QString::fromLatin1(b.name));
        btn->setText(QString::fromUtf8(b.caption));
        btn->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        btn->setIconSize(QSize(32, 32));
        btn->setAutoRaise(true);
        markTranslatable(btn);
        row->addWidget(btn);
    }
    connect(mainButton(QStringLiteral("frBtnNews")), &QToolButton::clicked, this, [this] { showPage(QStringLiteral("pgNews")); });
    connect(mainButton(QStringLiteral("frBtnCars")), &QToolButton::clicked, this, &TfMain::carsButtonClick);
    connect(mainButton(QStringLiteral("frBtnParts")), &QToolButton::clicked, this, &TfMain::showParts);
    connect(mainButton(QStringLiteral("frBtnLogin")), &QToolButton::clicked, this, &TfMain::loginButtonClick);
    connect(mainButton(QStringLiteral("frBtnProfil")), &QToolButton::clicked, this, [this] {
        if (m_hooks.profile)
            m_hooks.profile();
    });
    connect(mainButton(QStringLiteral("frBtnAkt")), &QToolButton::clicked, this, &TfMain::updateButtonClick);
    connect(mainButton(QStringLiteral("frBtnRedakce")), &QToolButton::clicked, this, &TfMain::deadlineButtonClick);

    // The Vehicles button's choice when inzTyp is 3.
    m_carsMenu = new QMenu(this);
    // Popped up by carsButtonClick under the Vehicles button; kind 0 clears the cState filter, 2
    // keeps new and 1 used vehicles (see setCarNewFilter).
    m_carsMenu->setObjectName(QStringLiteral("frBtnCarsMenu"));
    const struct { const char *name; const char *caption; int kind; } choices[] = {
        {"frBtnCarsAll", "Všechna vozidla", 0}, {"frBtnCarsNew", "Nová vozidla", 2}, {"frBtnCarsOld", "Ojetá vozidla", 1},
    };
    for (const auto &c : choices) {
        QAction *a = m_carsMenu->addAction(QString::fromUtf8(c.caption));
        a->setObjectName(QString::fromLatin1(c.name));
        const int kind = c.kind;
        connect(a, &QAction::triggered, this, [this, kind] { showCars(kind); });
    }

    row->addStretch(1);
    auto *inz = new QLabel(top);
    inz->setObjectName(QStringLiteral("lbMainInzerceInfo"));
    inz->setMinimumSize(260, 22);
    row->addWidget(inz);
    auto *user = new QLabel(top);
    user->setObjectName(QStringLiteral("labUserName"));
    QFont uf = user->font();
    uf.setBold(true);
    user->setFont(uf);
    row->addWidget(user);

    // The administrator panel starts zero-width and hidden through setAdminPanelWidth(0) and
    // appears only when setAdminMode grants it a width.
    m_adminPanel = new QWidget(top);
    m_adminPanel->setObjectName(QStringLiteral("mnMainBtnAdmin"));
    auto *adminRow = new QHBoxLayout(m_adminPanel);
    adminRow->setContentsMargins(0, 0, 0, 0);
    auto *adminBtn = new QToolButton(m_adminPanel);
    adminBtn->setObjectName(QStringLiteral("mnMainBtnAdminB"));
    adminBtn->setText(QStringLiteral("Admin"));
    adminBtn->setPopupMode(QToolButton::InstantPopup);
    buildAdminMenu(adminBtn);
    adminRow->addWidget(adminBtn);
    row->addWidget(m_adminPanel);
    setAdminPanelWidth(0);

    auto *anim = new QLabel(top);
    anim->setObjectName(QStringLiteral("topCarAni"));
    anim->setFixedSize(64, 32);
    anim->setCursor(Qt::PointingHandCursor);
    // Clicks on the animation are handled in eventFilter, which opens appMain.pageHome.
    anim->installEventFilter(this);
    row->addWidget(anim);
    // The holder column carries the top bar now; buildPages appends the page stack to this layout,
    // so buildTopBar must run first.
    auto *holder = new QWidget(this);
    auto *v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(top);
    setCentralWidget(holder);
}

void TfMain::buildAdminMenu(QToolButton *adminBtn)
{
    m_adminMenu = new QMenu(adminBtn);
    m_adminMenu->setObjectName(QStringLiteral("mnMenuAdmin"));
    for (const char *item : kAdminItems) {
        const QString caption = QString::fromUtf8(item);
        QAction *a = m_adminMenu->addAction(caption);
        // The object name is 'mnAdmin' plus the caption without blanks or hyphens: 'Kontrola fotek
        // - Redakce' becomes 'mnAdminKontrolafotekRedakce'.
        a->setObjectName(QStringLiteral("mnAdmin") + QString(caption).remove(' ').remove('-'));
        // A separator goes before the first deletion item, so the page items and the deletions
        // form two groups.
        if (caption == QLatin1String("User Delete"))
            m_adminMenu->insertSeparator(a);
    }
    // Items are found again by caption through adminAction, so each caption used below must match
    // an entry of kAdminItems exactly.
    auto on = [this](const char *item, std::function<void()> f) {
        connect(adminAction(QString::fromUtf8(item)), &QAction::triggered, this, std::move(f));
    };
    on("SQL Page", [this] { showPage(QStringLiteral("pgSQL")); });
    on("Setup Page", [this] {
        setupPageRefresh();
        showPage(QStringLiteral("pgSet"));
    });
    on("Setting Page", [this] { ts()->showInspectionWindow(this); });
    on("Register Page", [this] {
        if (m_hooks.registerPage)
            m_hooks.registerPage();
    });
    on("Update Page", [this] {
        if (m_hooks.updatePage)
            m_hooks.updatePage();
    });
    on("Comm Log", [] {
        if (TfLogInfo *w = app().logInfo) {
            w->setPage(QStringLiteral("pgInfo"));
            w->show();
            w->raise();
        }
    });
    on("Car Page", [this] {
        if (app().car)
            TfCarPage::showCarPage(*app().car, QString(), this);
    });
    on("Part Page", [this] {
        if (app().part)
            TfPartPage::showPartPage(*app().part, QString(), this);
    });
    on("User Delete", [this] { adminDeleteCommand(int(AdminDeletion::Users)); });
    on("Cars Delete", [this] { adminDeleteCommand(int(AdminDeletion::Cars)); });
    on("Parts Delete", [this] { adminDeleteCommand(int(AdminDeletion::Parts)); });
    on("Magazine Delete", [this] { adminDeleteCommand(int(AdminDeletion::Magazines)); });
    on("Ciselnik Delete", [this] { adminDeleteCommand(int(AdminDeletion::Codebooks)); });
    on("Send Magazine", [this] {
        if (!m_hooks.sendMagazines)
            return;
        // Like the Update button: in the progress window, no session check meanwhile.
        showProgress();
        m_timeCheck->stop();
        m_hooks.sendMagazines();
        if (loggedIn())
            m_timeCheck->start();
        closeProgress();
        // The visible list is reread afterwards so records the hook changed appear.
        refreshVisibleList();
    });
    on("Kontrola fotek - Redakce", [this] { photoCheckRun(); });
    adminBtn->setMenu(m_adminMenu);
}

QAction *TfMain::adminAction(const QString &caption) const
{
    // Linear search on the item text; it works because administrator items carry no tr mark and
    // keep their captions.
    for (QAction *a : m_adminMenu->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

void TfMain::adminDeleteCommand(int what)
{
    // Deletes through adminDelete on the main TD, which must exist, then rereads the list on
    // screen.
    adminDelete(*app().td, AdminDeletion(what));
    refreshVisibleList();
}

// ---------------------------------------------------------------- pages

QToolButton *TfMain::addPageButton(QWidget *parent, const char *name, const char *caption, bool translatable)
{
    // The parent must already have a layout; buttons are appended in call order and found later by
    // object name through pageButton.
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(caption));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setProperty("btnStyle", QStringLiteral("btnStyle"));
    // Buttons created with translatable false (TV and the panel arrows) keep their fixed captions.
    if (translatable)
        markTranslatable(b);
    parent->layout()->addWidget(b);
    return b;
}

void TfMain::buildPages()
{
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("mainPage"));
    // Pages enter the stack in kPageNames order; later code finds them only by these object names.
    for (const char *name : kPageNames) {
        auto *page = new QWidget(m_pages);
        page->setObjectName(QString::fromLatin1(name));
        m_pages->addWidget(page);
    }
    auto *newsLayout = new QVBoxLayout(page(QStringLiteral("pgNews")));
    newsLayout->setContentsMargins(0, 0, 0, 0);
    m_news = new QTextBrowser(page(QStringLiteral("pgNews")));
    m_news->setObjectName(QStringLiteral("nsWebBrowser"));
    m_news->setOpenExternalLinks(true);
    m_news->setContextMenuPolicy(Qt::NoContextMenu);
    newsLayout->addWidget(m_news);

    buildCarPage();
    buildPartPage();

    auto *setLayout = new QVBoxLayout(page(QStringLiteral("pgSet")));
    setLayout->setContentsMargins(2, 2, 2, 2);
    m_setupPage = new SetupPage(page(QStringLiteral("pgSet")));
    setLayout->addWidget(m_setupPage);
    auto *sqlLayout = new QVBoxLayout(page(QStringLiteral("pgSQL")));
    sqlLayout->setContentsMargins(2, 2, 2, 2);
    m_sqlConsole = new SqlConsole(page(QStringLiteral("pgSQL")));
    sqlLayout->addWidget(m_sqlConsole);
    centralWidget()->layout()->addWidget(m_pages);
}

void TfMain::buildCarPage()
{
    QWidget *pg = page(QStringLiteral("pgCars"));
    auto *v = new QVBoxLayout(pg);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(2);

    auto *topRow = new QWidget(pg);
    topRow->setObjectName(QStringLiteral("pnCarTop"));
    auto *top = new QHBoxLayout(topRow);
    top->setContentsMargins(0, 0, 0, 0);
    // The empty hosts here (type bar, editorial filter, grid) are filled by buildLists, which
    // looks them up by these object names.
    auto *typeHost = new QWidget(topRow);
    typeHost->setObjectName(QStringLiteral("carTypeBarHost"));
    typeHost->setLayout(new QHBoxLayout);
    typeHost->layout()->setContentsMargins(0, 0, 0, 0);
    top->addWidget(typeHost);
    top->addStretch(1);
    m_plate = new QLineEdit(topRow);
    m_plate->setObjectName(QStringLiteral("flFiltrSPZ"));
    m_plate->setFixedWidth(130);
    // The event filter clears the box and its hint when it gets focus and puts the hint back when
    // it loses it.
    m_plate->installEventFilter(this);
    top->addWidget(m_plate);
    auto *find = new QToolButton(topRow);
    find->setObjectName(QStringLiteral("flFiltrSPZFindBtn"));
    find->setText(QStringLiteral("»"));
    top->addWidget(find);
    // The » button and Enter run the same search; plateSearch ignores an empty box.
    connect(find, &QToolButton::clicked, this, [this] { plateSearch(m_plate->text()); });
    connect(m_plate, &QLineEdit::returnPressed, this, [this] { plateSearch(m_plate->text()); });
    v->addWidget(topRow);

    auto *redakceHost = new QWidget(pg);
    redakceHost->setObjectName(QStringLiteral("redakceHost"));
    redakceHost->setLayout(new QHBoxLayout);
    redakceHost->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(redakceHost);

    auto *split = new QSplitter(Qt::Horizontal, pg);
    split->setObjectName(QStringLiteral("carSplit"));
    split->setChildrenCollapsible(false);
    auto *gridHost = new QWidget(split);
    gridHost->setObjectName(QStringLiteral("carGridHost"));
    gridHost->setLayout(new QVBoxLayout);
    gridHost->layout()->setContentsMargins(0, 0, 0, 0);
    m_carDetail = new QWidget(split);
    m_carDetail->setObjectName(QStringLiteral("frBotCarInfo"));
    m_carDetail->setLayout(new QVBoxLayout);
    m_carDetail->layout()->setContentsMargins(0, 0, 0, 0);
    // 204 px here; buildLists and resizeEvent widen the host for the scroll bar and the panel
    // width.
    m_carDetail->setFixedWidth(204);
    split->addWidget(gridHost);
    split->addWidget(m_carDetail);
    split->setStretchFactor(0, 1);
    v->addWidget(split, 1);

    auto *buttons = new QWidget(pg);
    buttons->setObjectName(QStringLiteral("pnCarButtons"));
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    QToolButton *add = addPageButton(buttons, "inMainBtnAdd", "#Přidat");
    QToolButton *edit = addPageButton(buttons, "inMainBtnEdit", "#Upravit");
    // Delete and Show have no click handler: buildSelection gives them the delete and view menus
    // as instant popups.
    addPageButton(buttons, "inMainBtnDel", "#Smazat");
    addPageButton(buttons, "inMainBtnShow", "#Zobrazit");
    QToolButton *print = addPageButton(buttons, "inMainBtnPrint", "#Tisknout");
    QToolButton *send = addPageButton(buttons, "inMainBtnSend", "#Odeslat");
    QToolButton *inz = addPageButton(buttons, "inMainInzerce", "#Inzerce");
    row->addStretch(1);
    QToolButton *form = addPageButton(buttons, "carBtnForm", "TV", false);
    form->setToolTip(QStringLiteral("Table Values"));
    QToolButton *panel = addPageButton(buttons, "carPanSplitter", "", false);
    panel->setArrowType(Qt::RightArrow);
    // imageIndex 0 with a right arrow means the panel shows; setDetailPanelVisible keeps index and
    // arrow in step.
    panel->setProperty("imageIndex", 0);
    v->addWidget(buttons);

    connect(add, &QToolButton::clicked, this, &TfMain::addCar);
    connect(edit, &QToolButton::clicked, this, &TfMain::editCurrentCar);
    connect(print, &QToolButton::clicked, this, &TfMain::printCommand);
    connect(send, &QToolButton::clicked, this, &TfMain::sendCommand);
    connect(inz, &QToolButton::clicked, this, [this] {
        if (m_hooks.advertisingMenu)
            m_hooks.advertisingMenu();
    });
    connect(form, &QToolButton::clicked, this, [this] {
        if (app().tabVal)
            TfTabVal::showBuffer(*app().tabVal, this);
    });
    // Each click flips the vehicle detail panel between shown and hidden.
    connect(panel, &QToolButton::clicked, this, [this] { setDetailPanelVisible(true, !detailPanelVisible(true)); });
}

void TfMain::buildPartPage()
{
    QWidget *pg = page(QStringLiteral("pgParts"));
    auto *v = new QVBoxLayout(pg);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(2);
    auto *katHost = new QWidget(pg);
    katHost->setObjectName(QStringLiteral("partKatHost"));
    katHost->setLayout(new QHBoxLayout);
    katHost->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(katHost);

    auto *split = new QSplitter(Qt::Horizontal, pg);
    split->setObjectName(QStringLiteral("partSplit"));
    split->setChildrenCollapsible(false);
    auto *gridHost = new QWidget(split);
    gridHost->setObjectName(QStringLiteral("partGridHost"));
    gridHost->setLayout(new QVBoxLayout);
    gridHost->layout()->setContentsMargins(0, 0, 0, 0);
    m_partDetail = new QWidget(split);
    m_partDetail->setObjectName(QStringLiteral("frBotPartInfo"));
    m_partDetail->setLayout(new QVBoxLayout);
    m_partDetail->layout()->setContentsMargins(0, 0, 0, 0);
    m_partDetail->setFixedWidth(204);
    split->addWidget(gridHost);
    split->addWidget(m_partDetail);
    split->setStretchFactor(0, 1);
    v->addWidget(split, 1);

    auto *buttons = new QWidget(pg);
    buttons->setObjectName(QStringLiteral("pnPartButtons"));
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    connect(addPageButton(buttons, "partBtnAdd", "#Přidat"), &QToolButton::clicked, this, &TfMain::addPart);
    connect(addPageButton(buttons, "partBtnEdit", "#Upravit"), &QToolButton::clicked, this, &TfMain::editCurrentPart);
    // Gets the delete menu shared with the vehicle page in buildSelection.
    addPageButton(buttons, "partBtnDel", "#Smazat");
    row->addStretch(1);
    QToolButton *panel = addPageButton(buttons, "partPanSplitter", "", false);
    panel->setArrowType(Qt::RightArrow);
    panel->setProperty("imageIndex", 0);
    connect(panel, &QToolButton::clicked, this, [this] { setDetailPanelVisible(false, !detailPanelVisible(false)); });
    v->addWidget(buttons);
}

void TfMain::setDetailPanelVisible(bool cars, bool visible)
{
    // The arrow points right with imageIndex 0 while the panel shows and left with index 1 while
    // it is hidden; if the button is not found, only the panel changes.
    QWidget *panel = cars ? m_carDetail : m_partDetail;
    panel->setVisible(visible);
    if (QToolButton *b = pageButton(cars ? QStringLiteral("carPanSplitter") : QStringLiteral("partPanSplitter"))) {
        b->setProperty("imageIndex", visible ? 0 : 1);
        b->setArrowType(visible ? Qt::RightArrow : Qt::LeftArrow);
    }
}

bool TfMain::detailPanelVisible(bool cars) const
{
    // isHidden rather than isVisible, so the answer is right before the window itself is shown.
    return !(cars ? m_carDetail : m_partDetail)->isHidden();
}

void TfMain::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("stLine"));
    bar->setSizeGripEnabled(true);
    // Panel 2 (the filter description) takes what the other three leave.
    const int widths[4] = {80, 220, 0, 180};
    // Panels 0, 1 and 3 get fixed widths of 80, 220 and 180 px; panel 2 is a StatusPanel2 added
    // with stretch 1, which applyColorScheme casts back to.
    for (int i = 0; i < 4; ++i) {
        m_status[i] = i == 2 ? new StatusPanel2(bar) : new QLabel(bar);
        m_status[i]->setObjectName(QStringLiteral("stPanel%1").arg(i));
        m_status[i]->setFrameShape(QFrame::StyledPanel);
        m_status[i]->setFrameShadow(QFrame::Sunken);
        m_status[i]->setAlignment(Qt::AlignCenter);
        if (widths[i] > 0)
            m_status[i]->setFixedWidth(widths[i]);
        bar->addWidget(m_status[i], i == 2 ? 1 : 0);
    }
}

QWidget *TfMain::page(const QString &name) const
{
    // Linear search by object name; an unknown name gives null.
    for (int i = 0; i < m_pages->count(); ++i)
        if (m_pages->widget(i)->objectName() == name)
            return m_pages->widget(i);
    return nullptr;
}

void TfMain::showPage(const QString &name)
{
    QWidget *p = page(name);
    if (!p)
        return; // an unknown page changes nothing
    m_pages->setCurrentWidget(p);
    for (const char *btn : {"frBtnNews", "frBtnCars", "frBtnParts"}) {
        QToolButton *b = mainButton(QString::fromLatin1(btn));
        // Set checkable on every call so the three page buttons act as tabs: only the button of
        // the page shown is checked, and the setup and SQL pages leave all three unchecked.
        b->setCheckable(true);
        b->setChecked((name == QLatin1String("pgNews") && qstrcmp(btn, "frBtnNews") == 0) ||
                      (name == QLatin1String("pgCars") && qstrcmp(btn, "frBtnCars") == 0) ||
                      (name == QLatin1String("pgParts") && qstrcmp(btn, "frBtnParts") == 0));
    }
    // The news browser shows no context menu: right-button presses go nowhere
    // while its page is shown.
    const bool news = name == QLatin1String("pgNews");
    // The flag keeps installs and removals paired, so the application filter is never installed
    // twice or removed while it is needed.
    if (news != m_newsMouseFilter) {
        m_newsMouseFilter = news;
        if (news)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }
    // Runs after the switch because the panel texts depend on the page now shown.
    statusLineRefresh();
}

QString TfMain::currentPage() const
{
    return m_pages->currentWidget() ? m_pages->currentWidget()->objectName() : QString();
}

QAction *TfMain::action(const QString &name) const
{
    // Searches only actions made by addAction; the keyboard actions of buildKeyboard are not in
    // m_actions.
    for (QAction *a : m_actions)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void TfMain::connectCommand(const QString &actionName, std::function<void()> command)
{
    // Inserting replaces an earlier command of the same name.
    m_commands.insert(actionName, std::move(command));
    if (QAction *a = action(actionName)) {
        const QString keyword = a->property("helpKeyword").toString();
        const QString menu = ts() ? ts()->getTextQuiet(QStringLiteral("appMain.appMenu")) : QString();
        a->setVisible(keyword.isEmpty() || keyword == menu);
    }
    // Re-applies the stored flag so connecting the network command cannot leave its item visible.
    if (actionName == QLatin1String("menuPrNet"))
        setNetworkVersion(m_networkVersion);
}

void TfMain::applyEditionMenus(const QString &appMenu)
{
    // Items of another edition are hidden; items of this edition show when they have a command or
    // are portal items; items with neither keep their visibility, and the network item is left to
    // setNetworkVersion. With appMenu empty every item carrying a keyword is hidden.
    for (QAction *a : m_actions) {
        const QString keyword = a->property("helpKeyword").toString();
        if (!keyword.isEmpty() && keyword != appMenu)
            a->setVisible(false);
        else if ((m_commands.contains(a->objectName()) || a->property("portal").toBool()) &&
                 a->objectName() != QLatin1String("menuPrNet"))
            a->setVisible(true);
    }
}

void TfMain::setNetworkVersion(bool visible)
{
    m_networkVersion = visible;
    if (QAction *a = action(QStringLiteral("menuPrNet")))
        a->setVisible(visible);
}

void TfMain::showNetworkVersion()
{
    // Shows the data folder the program runs from; needs app().info and TS.
    app().info->showInfo(QStringLiteral("Síťová verze"),
                         QStringLiteral("Program spuštěn z:||     ") + ts()->getSpec(QStringLiteral("appAdrData")), 0, 1,
                         QString(), QStringLiteral("OK"));
}

QToolButton *TfMain::mainButton(const QString &name) const
{
    // Searches the whole window by object name and gives null when nothing matches.
    return findChild<QToolButton *>(name);
}

QToolButton *TfMain::pageButton(const QString &name) const
{
    // Searches only inside the page stack and gives null before buildPages has made it.
    return m_pages ? m_pages->findChild<QToolButton *>(name) : nullptr;
}

QLabel *TfMain::statusPanel(int index) const
{
    // Indexes outside 0 to 3 give null.
    return index >= 0 && index < 4 ? m_status[index] : nullptr;
}

void TfMain::statusLineRefresh()
{
    // The list pages show their status values; the news page shows nothing.
    const QString page = currentPage();
    // On a list page panel i shows the status value carPan0i or partPan0i, e.g. carPan03 for panel
    // 3, except panel 2, which gets the list's filter description. The setup and SQL pages leave
    // the panels as they were.
    const bool cars = page == QLatin1String("pgCars");
    if (cars || page == QLatin1String("pgParts")) {
        const QString prefix = cars ? QStringLiteral("carPan0") : QStringLiteral("partPan0");
        for (int i = 0; i < 4; ++i)
            m_status[i]->setText(i == 2 ? m_lists->statusPanel2Text(page) : m_lists->statusValue(prefix + QString::number(i)));
    } else if (page == QLatin1String("pgNews")) {
        for (QLabel *panel : m_status)
            panel->clear();
    }
}

void TfMain::newsPageOpen(const QString &value)
{
    // An empty value leaves the page as it is. Otherwise three kinds: a value starting with http
    // (any case) is fetched and shown as HTML, one starting with about clears the page, and
    // anything else is a file under the data folder.
    if (value.isEmpty())
        return;
    if (value.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        QNetworkReply *reply = m_network->get(QNetworkRequest(QUrl(value)));
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            // deleteLater only queues the deletion, so the reply can still be read below; a failed
            // request leaves the page unchanged. The manager is made on first use and shared with
            // photoCheckRun.
            reply->deleteLater();
            if (reply->error() == QNetworkReply::NoError)
                m_news->setHtml(QString::fromUtf8(reply->readAll()));
        });
        return;
    }
    if (value.startsWith(QLatin1String("about"), Qt::CaseInsensitive)) {
        m_news->clear();
        return;
    }
    const QString file = paths::join(ts()->getSpec(QStringLiteral("appAdrData")), value);
    m_news->setSource(QUrl::fromLocalFile(file));
}

// ---------------------------------------------------------------- editions and administrator

bool TfMain::editorial()
{
    // Edition type "2" is the editorial office; any other value, and a missing TS, counts as a
    // dealer.
    return ts() && ts()->getTextQuiet(QStringLiteral("appMain.appType")) == QLatin1String("2");
}

bool TfMain::loggedIn()
{
    // The session flag lives in the comLogin spec; "1" means logged in, and applyLoggedOut sets it
    // to "0".
    return ts() && ts()->getSpec(QStringLiteral("comLogin")) == QLatin1String("1");
}

void TfMain::applyInstallationKind(bool editorialKind)
{
    // The editorial office picks the advertiser (and so the owner of a new
    // vehicle) on its filter panel; a dealer has no such panel.
    if (QWidget *filter = findChild<QWidget *>(QStringLiteral("redakceHost")))
        filter->setVisible(editorialKind);
    // Dealers have no filter panel, and the detail panel's minimum height grows by 55 px instead.
    if (m_carDetail && !editorialKind)
        m_carDetail->setMinimumHeight(m_carDetail->minimumHeight() + 55);
    // The editorial office cannot add until an advertiser is chosen: buildLists re-enables the add
    // button on advertiserChosen. The news button is renamed Admin with its tr flag cleared so the
    // dictionary leaves that caption alone.
    if (editorialKind) {
        if (QWidget *add = pageButton(QStringLiteral("inMainBtnAdd")))
            add->setEnabled(false);
        QToolButton *news = mainButton(QStringLiteral("frBtnNews"));
        news->setText(QStringLiteral("Admin"));
        news->setProperty("tr", false);
    }
    hooksChanged();
}

void TfMain::setAdminPanelWidth(int width)
{
    // Width 0 hides the panel; any positive width shows it at exactly that width.
    m_adminPanel->setFixedWidth(width);
    m_adminPanel->setVisible(width > 0);
}

int TfMain::adminPanelWidth() const
{
    // isVisibleTo this window, so the width is reported even while the main window itself is
    // hidden.
    return m_adminPanel->isVisibleTo(const_cast<TfMain *>(this)) ? m_adminPanel->width() : 0;
}

bool TfMain::adminUnlock(int panelWidth)
{
    TS *s = ts();
    const QString name = s->getSetting(QStringLiteral("adminName"));
    const QString code = s->getSecretSetting(QStringLiteral("adminCode"));
    TfLogin *login = app().login;
    // Granted only when the login dialog returns 1, the stored admin name and secret code are both
    // non-empty, and the typed name and password equal them; an empty stored code never grants. A
    // refusal also takes administrator mode away.
    const bool granted = login && login->loginAsk(QStringLiteral("Administrator")) == 1 && !name.isEmpty() &&
                         !code.isEmpty() && login->name() == name && login->password() == code;
    setAdminMode(granted, panelWidth);
    return granted;
}

void TfMain::setAdminMode(bool granted, int panelWidth)
{
    // The appIsAdmin spec becomes "1" when granted and empty otherwise; the tcTopSetup widget, if
    // one is found under this window, follows the same state.
    setAdminPanelWidth(granted ? panelWidth : 0);
    if (QWidget *setup = findChild<QWidget *>(QStringLiteral("tcTopSetup")))
        setup->setVisible(granted);
    ts()->setSpec(QStringLiteral("appIsAdmin"), granted ? QStringLiteral("1") : QString());
}

void TfMain::setTopPictures(const QMap<QString, QPixmap> &pictures)
{
    const QMap<QString, QString> icons = {
        {QStringLiteral("frBtnNews"), QStringLiteral("BTN_NEWS")},
        {QStringLiteral("frBtnCars"), QStringLiteral("BTN_CARS_ON")},
        {QStringLiteral("frBtnParts"), QStringLiteral("BTN_PARTS")},
        {QStringLiteral("frBtnLogin"), QStringLiteral("BTN_LOG_IN")},
        {QStringLiteral("frBtnProfil"), QStringLiteral("BTN_PROFIL_ON")},
        {QStringLiteral("frBtnAkt"), QStringLiteral("BTN_AKTUALIZACE_ON")},
        {QStringLiteral("frBtnRedakce"), QStringLiteral("BTN_AKTUALIZACE_ON")},
    };
    // Pictures are keyed by name; a button whose picture is missing keeps its current icon. The
    // update and deadline buttons start with the same picture.
    for (auto it = icons.cbegin(); it != icons.cend(); ++it)
        if (QToolButton *b = mainButton(it.key()); b && pictures.contains(it.value()))
            b->setIcon(QIcon(pictures.value(it.value())));
    // The animation label shows the first 64x32 frame of the strip until the animation timer runs.
    if (auto *anim = findChild<QLabel *>(QStringLiteral("topCarAni")); anim && pictures.contains(QStringLiteral("ANIM_LOGON")))
        anim->setPixmap(pictures.value(QStringLiteral("ANIM_LOGON")).copy(0, 0, 64, 32));
}

void TfMain::setButtonImage(const QString &button, int index)
{
    QToolButton *b = mainButton(button);
    // index picks from kButtonImages: 0 and 1 log in and out, 2 and 3 profile off and on, 4 and 5
    // update on and off; other indexes and unknown buttons change nothing. imageIndex is stored
    // even when Pictures lacks the picture.
    if (!b || index < 0 || index >= int(std::size(kButtonImages)))
        return;
    b->setProperty("imageIndex", index);
    const QPixmap pic = Pictures::instance().get(QString::fromLatin1(kButtonImages[index]));
    if (!pic.isNull())
        b->setIcon(QIcon(pic));
}

void TfMain::animationStep()
{
    auto *anim = findChild<QLabel *>(QStringLiteral("topCarAni"));
    const QPixmap strip = Pictures::instance().get(QStringLiteral("ANIM_LOGON"));
    if (!anim || strip.isNull())
        return;
    // Frames are 64 px slices of the strip, at least one: a 320 px strip gives 5 frames and the
    // index runs 1, 2, 3, 4, 0 and on. The strip is fetched on every tick.
    const int frames = std::max(1, strip.width() / 64);
    m_animationFrame = (m_animationFrame + 1) % frames;
    anim->setPixmap(strip.copy(m_animationFrame * 64, 0, 64, 32));
}

void TfMain::applyColorScheme(int index)
{
    ColorScheme::apply(index);
    const ColorScheme &scheme = ColorScheme::current();
    // The lists take the title colours and return to their initial order,
    // which the visible list shows at once.
    m_lists->applyScheme(scheme.base, scheme.accent);
    refreshVisibleList();
    // The cast holds because buildStatusBar made panel 2 a StatusPanel2.
    static_cast<StatusPanel2 *>(m_status[2])->setBaseColor(scheme.base);
    if (app().info)
        app().info->setBaseColor(ColorScheme::current().base);
    if (TS *s = ts())
        s->drawAdTargetCaption();
}

void TfMain::showAbout()
{
    if (app().about)
        app().about->showAbout();
}

// ---------------------------------------------------------------- lists

void TfMain::buildLists()
{
    m_lists = new StockLists(this);
    // A host not found or a widget the lists give as null is skipped.
    auto place = [this](const char *host, QWidget *w) {
        if (QWidget *h = m_pages->findChild<QWidget *>(QString::fromLatin1(host)); h && w)
            h->layout()->addWidget(w);
    };
    place("carTypeBarHost", m_lists->carTypeBar());
    place("redakceHost", m_lists->editorialFilterPanel());
    place("carGridHost", m_lists->carGrid());
    place("partKatHost", m_lists->partCategoryBar());
    place("partGridHost", m_lists->partGrid());
    // Parts lists fill their catalogue through Tpart::partCatalogueFill.
    m_lists->setPartCatalogueFill(&Tpart::partCatalogueFill);
    connect(m_lists, &StockLists::statusChanged, this, &TfMain::statusLineRefresh);
    // Each vehicle query StockLists composes is copied into the setup page's query box.
    connect(m_lists, &StockLists::carQueryComposed, this, [this](const QString &sql) { m_setupPage->setQueryText(sql); });
    connect(m_lists, &StockLists::advertiserChosen, this, [this](bool chosen) {
        if (QToolButton *b = pageButton(QStringLiteral("inMainBtnAdd")))
            b->setEnabled(chosen);
    });
    StockGrid *cars = m_lists->carGrid();
    StockGrid *parts = m_lists->partGrid();
    connect(cars, &StockGrid::recordDoubleClicked, this, [this](int) { editCurrentCar(); });
    connect(parts, &StockGrid::recordDoubleClicked, this, [this](int) { editCurrentPart(); });
    // A right click on a grid's title row opens the column setup for that grid's list name.
    for (StockGrid *g : {cars, parts}) {
        const QString list = g->list();
        connect(g, &StockGrid::titleRightClicked, this, [list] {
            if (app().setup)
                app().setup->openColumns(list);
        });
    }

    m_carPanel = new DetailPanel(DetailPanel::Kind::Car, m_timeScrollCar, this);
    m_partPanel = new DetailPanel(DetailPanel::Kind::Part, m_timeScrollPart, this);
    // The host is widened by the style's scroll-bar width so the 204 px panel keeps its room when
    // the scroll bar shows.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (DetailPanel *panel : {m_carPanel, m_partPanel}) {
        QWidget *host = panel == m_carPanel ? m_carDetail : m_partDetail;
        host->layout()->addWidget(panel->photoBox());
        // The drawn panel takes the height below the photo and scrolls when a
        // long equipment or advertising list does not fit (a small window).
        auto *scroll = new QScrollArea(host);
        scroll->setObjectName(panel == m_carPanel ? QStringLiteral("carInfoScroll") : QStringLiteral("partInfoScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        scroll->setBackgroundRole(QPalette::Base);
        scroll->setWidget(panel->infoSurface());
        static_cast<QVBoxLayout *>(host->layout())->addWidget(scroll, 1);
        host->setFixedWidth(204 + scrollBar);
        // White like the panel, also beside the photo and under the scroll bar's room.
        QPalette white = host->palette();
        white.setColor(QPalette::Window, Qt::white);
        host->setPalette(white);
        host->setAutoFillBackground(true);
        // Each panel follows TD's data sets itself.
        panel->connectDataset(app().td);
    }
    m_partPanel->setPartFolder(&Tpart::partFotoFolder);
    connect(m_carPanel, &DetailPanel::carPhotoClicked, this, [](const QString &cID) {
        if (app().fotoEdit)
            app().fotoEdit->fotoBrowse(TfFotoEdit::OwnerVehicle, cID);
    });
    connect(m_partPanel, &DetailPanel::partPhotoClicked, this, [](const QString &pID) {
        if (app().fotoEdit)
            app().fotoEdit->fotoBrowse(TfFotoEdit::OwnerPart, pID);
    });

    // Column layouts are stored at close only while the main connection is open; closeEvent runs
    // these steps before it closes connections.
    addShutdownStep(StoreLayouts, [this] {
        if (app().td && app().td->isConnected(TD::Main)) {
            m_lists->columnsSave(QStringLiteral("car"));
            m_lists->columnsSave(QStringLiteral("part"));
        }
    });
}

void TfMain::buildSelection()
{
    // This window is the host, so StockSelection's menus are translated with fMain.
    m_selection = new StockSelection(m_lists, this, this);
    m_advertising = new Advertising(m_lists, this);
    m_advertising->hooks().statusRefresh = [this] { statusLineRefresh(); };
    m_advertising->connectGrids();
    StockSelection::Hooks &h = m_selection->hooks();
    h.statusRefresh = [this] { statusLineRefresh(); };
    // The hooks forward through lambdas that read m_hooks when they run, so hooks set on this
    // window later are still reached.
    h.advertisingCount = [this] {
        if (m_hooks.advertisingRecount)
            m_hooks.advertisingRecount();
    };
    h.partAdvertisingCount = [this] {
        if (m_hooks.partAdvertisingRecount)
            m_hooks.partAdvertisingRecount();
    };
    h.editCar = [this] { editCurrentCar(); };
    h.addCar = [this] { addCar(); };
    h.duplicateCar = [](const QString &cID) {
        if (app().editCar)
            app().editCar->duplicateCar(cID);
    };
    h.print = [this] { printCommand(); };
    m_selection->connectGrids();
    m_advertising->addMarkedItems(m_selection->gridPopup(), true);
    // The delete menu opens on the press of either delete button, the view
    // menu on the show button.
    for (const char *name : {"inMainBtnDel", "partBtnDel"}) {
        // Both delete buttons share one menu; deleteRecords picks the list from the page shown.
        QToolButton *b = pageButton(QString::fromLatin1(name));
        b->setMenu(m_selection->deleteMenu());
        b->setPopupMode(QToolButton::InstantPopup);
    }
    QToolButton *show = pageButton(QStringLiteral("inMainBtnShow"));
    show->setMenu(m_selection->viewMenu());
    show->setPopupMode(QToolButton::InstantPopup);
}

void TfMain::buildKeyboard()
{
    // The keys of Qt and KDE programs. Each presses the button of the page
    // shown, so it does what the button does and nothing while the button is
    // hidden or disabled. Space in the lists (marks) and Enter in the plate
    // box (search) keep their own meaning.
    const auto press = [this](const char *button) {
        QToolButton *b = pageButton(QString::fromLatin1(button));
        if (b && b->isVisible() && b->isEnabled())
            b->click();
    };
    // Each shortcut is a window action with WindowShortcut context, so it fires from any widget of
    // the main window. Ctrl+N presses the parts add button on the parts page and the vehicle add
    // button elsewhere, where it does nothing on the news page because that button is not visible.
    const struct {
        const char *name;
        QList<QKeySequence> keys;
        std::function<void()> run;
    } keys[] = {
        {"keyAdd", {QKeySequence(Qt::CTRL | Qt::Key_N)},
         [this, press] { press(currentPage() == QLatin1String("pgParts") ? "partBtnAdd" : "inMainBtnAdd"); }},
        {"keyPrint", {QKeySequence(Qt::CTRL | Qt::Key_P)}, [press] { press("inMainBtnPrint"); }},
        {"keyRefresh", {QKeySequence(Qt::Key_F5)}, [this] { refreshVisibleList(); }},
        {"keyFind", {QKeySequence(Qt::CTRL | Qt::Key_F)}, [this] {
             if (currentPage() == QLatin1String("pgCars") && m_plate->isVisible())
                 m_plate->setFocus(Qt::ShortcutFocusReason);
         }},
    };
    for (const auto &k : keys) {
        auto *a = new QAction(this);
        a->setObjectName(QString::fromLatin1(k.name));
        a->setShortcuts(k.keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, k.run);
        QMainWindow::addAction(a);
    }

    // Enter opens the current record, Delete deletes it after the question.
    StockGrid *cars = m_lists->carGrid();
    StockGrid *parts = m_lists->partGrid();
    connect(cars, &StockGrid::enterPressed, this, [press] { press("inMainBtnEdit"); });
    connect(parts, &StockGrid::enterPressed, this, [press] { press("partBtnEdit"); });
    // Delete in either grid runs mode 1, the current record, of the shared delete code.
    for (StockGrid *g : {cars, parts})
        connect(g, &StockGrid::deletePressed, this, [this] { m_selection->deleteRecords(1); });
}

void TfMain::setDetailLogo(const QPixmap &logo)
{
    // The logo is also kept as the window's logoDetail property.
    setProperty("logoDetail", logo);
    m_carPanel->setLogo(logo);
    m_partPanel->setLogo(logo);
}

void TfMain::columnsLoad()
{
    m_lists->columnsLoad(QStringLiteral("car"));
    m_lists->columnsLoad(QStringLiteral("part"));
}

void TfMain::carListRefresh()
{
    m_lists->carListRefresh();
}

void TfMain::partListRefreshKeep()
{
    // Rereads the parts list keeping the current record.
    m_lists->partListRefresh(StockLists::PartKeep::Record);
}

void TfMain::refreshVisibleList()
{
    // Only the list on screen is reread; on the other pages nothing happens.
    if (currentPage() == QLatin1String("pgCars"))
        carListRefresh();
    else if (currentPage() == QLatin1String("pgParts"))
        partListRefreshKeep();
}

void TfMain::setCarNewFilter(int kind)
{
    const QString key = QStringLiteral("car.carNew");
    // Kind 1 keeps vehicles whose cState starts with "0", kind 2 those starting with "1"; only the
    // first character is compared. Any other kind, 0 included, clears the car.carNew filter.
    if (kind == 1)
        m_lists->listFilterSet(key, QStringLiteral("SUBSTR(cState, 1, 1) = ?"), QStringLiteral("ojetá"), {QStringLiteral("0")});
    else if (kind == 2)
        m_lists->listFilterSet(key, QStringLiteral("SUBSTR(cState, 1, 1) = ?"), QStringLiteral("nová"), {QStringLiteral("1")});
    else
        m_lists->listFilterClear(key);
}

void TfMain::addCar()
{
    // A new vehicle of the editorial office belongs to the advertiser chosen on the filter panel.
    if (app().editCar)
        app().editCar->editorialAdvertiser = [lists = m_lists] { return lists->chosenAdvertiser(); };
    // The editor asks the lists for the advertiser each time it needs one, so it gets the one
    // chosen at that moment; the advertising recount and the status refresh run after carAddRun
    // returns.
    if (app().carAdd)
        app().carAdd->carAddRun(TfCarAdd::NewVehicle);
    if (m_hooks.advertisingRecount)
        m_hooks.advertisingRecount();
    statusLineRefresh();
}

void TfMain::editCurrentCar()
{
    TQuery *q = m_lists->carDataset();
    // Nothing happens when the list is closed or past its end; the editor gets the current
    // record's cID.
    if (app().editCar && q && q->isOpen() && !q->eof())
        app().editCar->editCar(q->text(QStringLiteral("cID")));
}

void TfMain::duplicateCurrentCar()
{
    TQuery *q = m_lists->carDataset();
    if (app().editCar && q && q->isOpen() && !q->eof())
        app().editCar->duplicateCar(q->text(QStringLiteral("cID")));
}

void TfMain::addPart()
{
    if (app().editPart)
        app().editPart->openPartNew();
}

void TfMain::editCurrentPart()
{
    TQuery *q = m_lists->partDataset();
    // Parts also need a non-empty record count before the current pID is opened.
    if (app().editPart && q && q->isOpen() && q->recordCount() > 0 && !q->eof())
        app().editPart->openPartEdit(q->text(QStringLiteral("pID")));
}

// ---------------------------------------------------------------- main buttons

void TfMain::carsButtonClick()
{
    // Not a number counts as 1 (used vehicles).
    bool ok = false;
    // inzTyp picks the list: 0 all, 2 new, 3 ask with the menu, anything else used vehicles. "5"
    // gives 1, and an empty or non-numeric setting gives 1 too.
    int kind = settingOrEmpty("inzTyp").trimmed().toInt(&ok);
    if (!ok)
        kind = 1;
    if (kind == 3) {
        QToolButton *b = mainButton(QStringLiteral("frBtnCars"));
        // The click has already flipped the checkable button; its check is put back to match the
        // page shown before the menu opens.
        b->setChecked(currentPage() == QLatin1String("pgCars"));
        m_carsMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
        return;
    }
    showCars(kind == 0 || kind == 2 ? kind : 1);
}

void TfMain::showCars(int kind)
{
    // Filter first, then recount and reread, so the list and the counts follow the new kind before
    // the page is shown.
    setCarNewFilter(kind);
    if (m_hooks.advertisingRecount)
        m_hooks.advertisingRecount();
    carListRefresh();
    showPage(QStringLiteral("pgCars"));
    statusLineRefresh();
}

void TfMain::showParts()
{
    if (m_hooks.partAdvertisingRecount)
        m_hooks.partAdvertisingRecount();
    partListRefreshKeep();
    showPage(QStringLiteral("pgParts"));
    statusLineRefresh();
}

void TfMain::showProgress()
{
    if (TfLogInfo *li = app().logInfo) {
        li->setPage(QStringLiteral("pgInfo"));
        li->showAdvert(QStringLiteral("pgWeb"));
        // In batch mode the start window stays hidden, but the log window still switches to its
        // info page.
        if (!Dialogs::instance().isBatch())
            li->showStartWindow();
    }
}

void TfMain::closeProgress()
{
    if (TfLogInfo *li = app().logInfo)
        li->hideStartWindowLater();
}

void TfMain::loginButtonClick()
{
    // The same button logs in or out, chosen by the comLogin spec.
    if (loggedIn())
        logoutRun();
    else
        loginRun();
}

void TfMain::loginRun()
{
    // The previous session's update lists and messages are dropped before a new login.
    if (m_hooks.clearUpdateLists)
        m_hooks.clearUpdateLists();
    m_updateMessages.clear();
    // Painted at once, before the blocking login work below.
    repaint();
    showProgress();
    if (m_hooks.login)
        m_hooks.login();
    const bool dealer = !editorial();
    // Each later step runs only while the session still stands.
    const std::vector<std::function<void()>> steps = {
        [this] {
            if (m_hooks.fetchAds)
                m_hooks.fetchAds();
            if (app().logInfo)
                app().logInfo->showAdvert(QStringLiteral("pgWeb"));
        },
        [this] { applyLoggedIn(); },
        [this] {
            if (m_hooks.downloadProfile)
                m_hooks.downloadProfile();
        },
        [this] {
            if (m_hooks.readServerParameters)
                m_hooks.readServerParameters();
        },
        [this] {
            if (m_hooks.updateMakes)
                m_hooks.updateMakes();
        },
        [this] {
            if (m_hooks.sendWaitingOffers)
                m_hooks.sendWaitingOffers();
        },
        [this, dealer] {
            // Magazines and portal edits are dealer steps; the editorial office skips them.
            if (dealer && m_hooks.downloadMagazines)
                m_hooks.downloadMagazines();
        },
        [this, dealer] {
            if (dealer && m_hooks.downloadPortalEdits)
                m_hooks.downloadPortalEdits();
        },
        [this] {
            if (m_hooks.sendLogoAndPremises)
                m_hooks.sendLogoAndPremises();
            // The session check starts only when every step up to here has run.
            m_timeCheck->start();
        },
        [this] { accountLimitsStep(); },
        [this] {
            if (m_hooks.startDownloadedFiles)
                m_hooks.startDownloadedFiles();
        },
        [this] {
            if (m_hooks.showOnlineNews)
                m_hooks.showOnlineNews();
        },
    };
    // loggedIn is tested before each step, so if comLogin is not "1" after the login hook no step
    // runs, and a step that ends the session stops all later ones: if downloadProfile logs out,
    // readServerParameters and the rest never run.
    for (const auto &step : steps) {
        if (!loggedIn())
            break;
        step();
    }
    statusLineRefresh();
    closeProgress();
}

void TfMain::logoutRun()
{
    showProgress();
    // The session check stops before the logout hook so no check runs during the logout.
    m_timeCheck->stop();
    if (m_hooks.logout)
        m_hooks.logout();
    applyLoggedOut();
    closeProgress();
}

void TfMain::applyLoggedIn()
{
    TS *s = ts();
    m_animation->start();
    // comProfil is reset to "0"; the buttons switch to their logged-in pictures (logout, profile
    // on, update on, or the deadline picture for the editorial office).
    s->setSpec(QStringLiteral("comProfil"), QStringLiteral("0"));
    setButtonImage(QStringLiteral("frBtnLogin"), 1);
    mainButton(QStringLiteral("frBtnLogin"))->setText(s->getText(QStringLiteral("fMain.frBtnLoginOff")));
    if (!editorial()) {
        setButtonImage(QStringLiteral("frBtnProfil"), 3);
        mainButton(QStringLiteral("frBtnProfil"))->setText(s->getText(QStringLiteral("fMain.frBtnProfil")));
        setButtonImage(QStringLiteral("frBtnAkt"), 4);
    } else {
        setButtonImage(QStringLiteral("frBtnRedakce"), 4);
    }
    hooksChanged();
    statusLineRefresh();
}

void TfMain::applyLoggedOut()
{
    TS *s = ts();
    // comLogin is set to "0" here, so hooksChanged below computes the logged-out buttons whatever
    // the logout hook left.
    s->setSpec(QStringLiteral("comLogin"), QStringLiteral("0"));
    m_animation->stop();
    m_animationFrame = 0;
    // The local news page is shown again when pageNewsShow is "1".
    if (s->getSetting(QStringLiteral("pageNewsShow")) == QLatin1String("1"))
        newsPageOpen(s->getSetting(QStringLiteral("pageNewsLocal")));
    setButtonImage(QStringLiteral("frBtnLogin"), 0);
    mainButton(QStringLiteral("frBtnLogin"))->setText(s->getText(QStringLiteral("fMain.frbtnLogin")));
    hooksChanged();
    statusLineRefresh();
}

void TfMain::accountLimitsStep()
{
    TS *s = ts();
    // applyAccountLimits may add to m_updateMessages, which accountLimitsMessage turns into the
    // text shown; an empty text shows no window. The list buttons follow the new limits
    // afterwards.
    applyAccountLimits(*s, *app().td, m_updateMessages, m_hooks.advertisingStatusRefresh);
    const QString text = accountLimitsMessage(*s, m_updateMessages);
    if (!text.isEmpty())
        app().info->showInfo(s->getText(QStringLiteral("mActual.Update")), text, 0, 1, QString(), QStringLiteral("OK"), 450);
    applyStockButtons();
}

void TfMain::applyStockButtons()
{
    TS *s = ts();
    // A zero inzCarsMax or partInzMax disables that list's button, and a list page whose button is
    // now disabled is left for the news page.
    const bool cars = s->getSpecInt(QStringLiteral("inzCarsMax")) != 0;
    const bool parts = s->getSpecInt(QStringLiteral("partInzMax")) != 0;
    mainButton(QStringLiteral("frBtnCars"))->setEnabled(cars);
    mainButton(QStringLiteral("frBtnParts"))->setEnabled(parts);
    if ((!cars && currentPage() == QLatin1String("pgCars")) || (!parts && currentPage() == QLatin1String("pgParts")))
        showPage(QStringLiteral("pgNews"));
}

void TfMain::updateButtonClick()
{
    if (!m_hooks.askUpload)
        return;
    bool cars = false;
    bool parts = false;
    // askUpload sets which of cars and parts to send and can cancel; any line from
    // uploadLimitLines stops the upload with a warning.
    if (!m_hooks.askUpload(&cars, &parts))
        return;
    TS *s = ts();
    const QStringList lines = uploadLimitLines(*s, *app().td, cars, parts);
    // One or more limit lines means the chosen upload is not sent at all.
    if (!lines.isEmpty()) {
        app().info->showInfo(s->getText(QStringLiteral("mText.Pozor")), uploadLimitMessage(*s, lines), 1, 1, QString(),
                             s->getText(QStringLiteral("mBtn.OK")));
        return;
    }
    showProgress();
    if (m_hooks.openTransaction && m_hooks.openTransaction()) {
        // Picture 5 (update off) shows during the upload and 4 afterwards; the session check is
        // stopped meanwhile. If openTransaction fails, nothing is sent but the progress window
        // still closes.
        setButtonImage(QStringLiteral("frBtnAkt"), 5);
        m_timeCheck->stop();
        if (loggedIn() && m_hooks.sendExportParameters)
            m_hooks.sendExportParameters();
        if (m_hooks.uploadRun)
            m_hooks.uploadRun();
        m_timeCheck->start();
        if (m_hooks.showOnlineNews)
            m_hooks.showOnlineNews();
        setButtonImage(QStringLiteral("frBtnAkt"), 4);
        refreshVisibleList();
    }
    closeProgress();
}

void TfMain::portalRestoreRun(const std::function<bool()> &ask, const std::function<void()> &run)
{
    // Runs only while logged in and after ask agrees; a missing ask counts as no.
    if (!loggedIn() || !ask || !ask())
        return;
    showProgress();
    m_timeCheck->stop();
    if (run)
        run();
    m_timeCheck->start();
    closeProgress();
    if (TfLogInfo *li = app().logInfo) {
        // Progress bars 2 and 3 of the log window are switched off after the run.
        li->setProgressBar(2, false);
        li->setProgressBar(3, false);
    }
    refreshVisibleList();
}

void TfMain::deadlineButtonClick()
{
    // The editorial download runs with the session check stopped; the vehicle list is reread
    // afterwards.
    m_timeCheck->stop();
    if (m_hooks.editorialDownload)
        m_hooks.editorialDownload();
    m_timeCheck->start();
    carListRefresh();
}

// ---------------------------------------------------------------- vehicle page commands

void TfMain::printCommand()
{
    TS *s = ts();
    const QString key = QStringLiteral("report.fontSize");
    // report.fontSize defaults to 16: created with 16 when absent, refilled when empty, and a
    // value that is not a number counts as 16, while " 12 " passes 12.
    if (!s->hasSetting(key))
        s->addSetting(key, QStringLiteral("16"), QStringLiteral("2"));
    else if (s->getSetting(key).isEmpty())
        s->setSetting(key, QStringLiteral("16"));
    bool ok = false;
    int size = s->getSetting(key).trimmed().toInt(&ok);
    if (!ok)
        size = 16;
    if (!m_hooks.printDialog)
        return;
    // The dialog returns the size in use, which is stored for the next print; the setting is
    // prepared even when no print hook exists.
    const int shown = m_hooks.printDialog(size);
    s->setSetting(key, QString::number(shown));
}

void TfMain::sendCommand()
{
    TQuery &q = *m_lists->carDataset();
    if (!q.isOpen() || q.eof())
        return;
    const QString wID = q.text(QStringLiteral("wID"));
    // An offer needs the record's wID; a vehicle without one gets an information box instead.
    if (wID.isEmpty()) {
        TS *s = ts();
        app().info->showInfo(s->getText(QStringLiteral("mText.Informace")), s->getText(QStringLiteral("mText.OfferInfo")),
                             0, 1, QString(), s->getText(QStringLiteral("mBtn.OK")));
        return;
    }
    if (m_hooks.offer)
        m_hooks.offer(q.text(QStringLiteral("cID")), wID);
}

QString TfMain::plateSearchKey(const QString &text)
{
    // Every whitespace character is dropped and the rest case-folded: " 1jk 9493 " and "1JK9493"
    // both become "1jk9493".
    QString key;
    key.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            key += c;
    return key.toCaseFolded();
}

bool TfMain::plateSearch(const QString &text)
{
    if (text.isEmpty())
        return false;
    // This fixed word clears the box and asks for the administrator login; when granted the panel
    // shows 57 px wide.
    if (text == QLatin1String("cMotrixAdm")) {
        m_plate->clear();
        return adminUnlock(57);
    }
    // Plates are written with and without their blank ("1JK 9493",
    // "1JK9493"): both sides are compared without blanks, in any letter case.
    const QString typed = plateSearchKey(text);
    // A text of blanks only finds nothing and shows no message.
    if (typed.isEmpty())
        return false;
    TQuery &q = *m_lists->carDataset();
    int found = -1;
    if (q.isOpen()) {
        const int field = q.fieldIndex(QStringLiteral("cIdent"));
        // The first record whose plate contains the typed key wins, so part of a plate is enough:
        // "9493" finds "1JK 9493". A list without a cIdent field finds nothing.
        for (int r = 0; field >= 0 && r < q.recordCount() && found < 0; ++r)
            if (plateSearchKey(q.rowValues(r).at(field).toString()).contains(typed))
                found = r;
    }
    if (found >= 0) {
        q.seek(found);
    } else {
        TS *s = ts();
        app().info->showInfo(s->getText(QStringLiteral("mText.Informace")), s->getText(QStringLiteral("mInfo.CarFindSPZNo")),
                             0, 1, QString(), s->getText(QStringLiteral("mBtn.OK")));
    }
    // Focus returns to the grid whether or not a match was found.
    m_lists->carGrid()->setFocus();
    return found >= 0;
}

// ---------------------------------------------------------------- dealer logo

void TfMain::dealerLogoLoad()
{
    TS *s = ts();
    // LOGO_PRINT is used when the user has no logo or the file is missing or unreadable; each
    // failure is reported.
    const QPixmap fallback = Pictures::instance().get(QStringLiteral("LOGO_PRINT"));
    // Transparent parts show the scheme's base colour on screen and white in print.
    auto over = [](const QImage &img, const QColor &background) {
        if (img.isNull())
            return QPixmap();
        QImage out(img.size(), QImage::Format_RGB32);
        out.fill(background);
        QPainter p(&out);
        p.drawImage(0, 0, img);
        p.end();
        return QPixmap::fromImage(out);
    };
    QImage logo = fallback.toImage();
    const QString name = s->getUserValue(QStringLiteral("uLogo"));
    if (!name.isEmpty()) {
        // Only the file name of uLogo is used, appended directly to appAdrFoto, so that spec must
        // end with a separator.
        const QString file = s->getSpec(QStringLiteral("appAdrFoto")) + QFileInfo(name).fileName();
        QImage loaded;
        if (!QFileInfo::exists(file)) {
            app().info->showInfo(s->getText(QStringLiteral("mText.Pozor")), s->getText(QStringLiteral("mInfo.LogoFileNotExist")),
                                 1, 1, QString(), s->getText(QStringLiteral("mBtn.OK")));
        } else if (!loaded.load(file)) {
            app().info->showInfo(s->getText(QStringLiteral("mText.Pozor")), s->getText(QStringLiteral("mInfo.LogoBadFormat")),
                                 1, 1, QString(), s->getText(QStringLiteral("mBtn.OK")));
        } else {
            logo = loaded;
        }
    }
    // Two copies are flattened to opaque RGB: one over the scheme's base colour for the screen,
    // one over white for printing.
    m_logoUser = over(logo, ColorScheme::current().base);
    m_logoUserPrint = over(logo, Qt::white);
}

// ---------------------------------------------------------------- administrator pages

void TfMain::setupPageRefresh()
{
    // Copies the current list state for the administrator: the last vehicle query, the filters and
    // the join clauses shown as "name: clause".
    m_setupPage->setQueryText(m_lists->lastCarQuery());
    QVector<SetupPage::Filter> filters;
    for (const StockLists::Filter &f : m_lists->filters())
        filters.append({f.key, f.condition, f.description});
    m_setupPage->setFilters(filters);
    QStringList carJoins, partJoins;
    for (const StockLists::Join &j : StockLists::carJoins())
        carJoins << j.name + QStringLiteral(": ") + j.clause;
    for (const StockLists::Join &j : StockLists::partJoins())
        partJoins << j.name + QStringLiteral(": ") + j.clause;
    m_setupPage->setJoins(carJoins, partJoins);
    QList<QPair<QString, QString>> values;
    // Eight status values, carPan00 to carPan03 and partPan00 to partPan03.
    for (const char *list : {"carPan0", "partPan0"})
        for (int i = 0; i < 4; ++i) {
            const QString key = QLatin1String(list) + QString::number(i);
            values.append({key, m_lists->statusValue(key)});
        }
    m_setupPage->setStatusValues(values);
}

QString TfMain::photoCheckFile()
{
    // The report always goes to fotos.txt in the home folder.
    return QDir::homePath() + QStringLiteral("/fotos.txt");
}

QStringList TfMain::photoCheckRun()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    TS *s = ts();
    const QStringList failed = editorialPhotoCheck(*s, *app().td, *m_network, s->getSpec(QStringLiteral("comServer")));
    QFile out(photoCheckFile());
    // Failed entries are written one per line with a final newline only when there are any, so an
    // empty result leaves an empty file; if the file cannot be opened nothing is written and
    // "Hotovo" is still shown.
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        out.write((failed.join('\n') + (failed.isEmpty() ? QString() : QStringLiteral("\n"))).toUtf8());
    app().info->showInfo(s->getText(QStringLiteral("mText.Informace")), QStringLiteral("Hotovo"), 0, 1, QString(),
                         QStringLiteral("OK"));
    return failed;
}

// ---------------------------------------------------------------- data-set events

void TfMain::onDatasetOpened(const QString &name, int rows)
{
    // Names compare without case. tCar re-evaluates the vehicle buttons from the query, tPart
    // enables parts edit and delete from the row count given, and other data sets change nothing.
    const bool cars = name.compare(QLatin1String("tCar"), Qt::CaseInsensitive) == 0;
    const bool parts = name.compare(QLatin1String("tPart"), Qt::CaseInsensitive) == 0;
    if (cars) {
        refreshCarPageButtons();
        return;
    }
    if (!parts)
        return;
    for (const char *b : {"partBtnDel", "partBtnEdit"})
        if (QWidget *w = pageButton(QString::fromLatin1(b)))
            w->setEnabled(rows > 0);
}

// ---------------------------------------------------------------- events

bool TfMain::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // While the news page shows, this is an application filter and swallows every right-button
    // press and release, in any widget of the program.
    if (m_newsMouseFilter && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) &&
        static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
        return true;
    // The plate box and the animation label are the two widgets this filter watches directly.
    if (watched == m_plate) {
        TS *s = ts();
        if (type == QEvent::FocusIn) {
            m_plate->clear();
            m_plate->setPlaceholderText(QString());
        } else if (type == QEvent::FocusOut && s) {
            m_plate->setPlaceholderText(s->getTextQuiet(QStringLiteral("mText.CarFindSPZ")));
        }
    } else if (type == QEvent::MouseButtonRelease && watched->objectName() == QLatin1String("topCarAni")) {
        const QString home = ts() ? ts()->getTextQuiet(QStringLiteral("appMain.pageHome")) : QString();
        if (!home.isEmpty())
            QDesktopServices::openUrl(QUrl(home));
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfMain::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    TS *s = ts();
    // A window resized while hidden (the placement restored at start) gets its
    // event only when shown, without an old size: that is no resize to store.
    if (s && !s->placementRunning() && e->oldSize().isValid()) {
        // Only settings that already exist are updated; none are created here.
        if (s->hasSetting(QStringLiteral("appHeight")))
            s->setSetting(QStringLiteral("appHeight"), QString::number(height()));
        if (s->hasSetting(QStringLiteral("appWidth")))
            s->setSetting(QStringLiteral("appWidth"), QString::number(width()));
    }
    // A wide (maximised) window gives the detail panels more room; the
    // timers below draw them again at the new width.
    if (m_carPanel && m_partPanel) {
        // Each host is 4 px wider than its panel plus the scroll-bar room.
        const int panel = detailPanelWidth(width());
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        for (DetailPanel *p : {m_carPanel, m_partPanel}) {
            p->setPanelWidth(panel);
            (p == m_carPanel ? m_carDetail : m_partDetail)->setFixedWidth(panel + 4 + scrollBar);
        }
    }
    // Both panels are redrawn 400 ms after the last resize, whether or not their page is shown.
    m_timeScrollCar->start();
    m_timeScrollPart->start();
}

void TfMain::closeEvent(QCloseEvent *e)
{
    // Order: stop the session check, store layouts while the connections are open, save placement
    // and settings, leave the portal, then close the main and upgrade connections.
    m_timeCheck->stop();
    for (const auto &step : m_shutdownSteps[StoreLayouts])
        step();
    TS *s = ts();
    if (s) {
        s->windowPlacement(this, 2);
        s->saveSettings();
        // Each portal step checks its own flag (open transaction, login).
        for (const auto &step : m_shutdownSteps[LeavePortal])
            step();
    }
    if (TD *td = app().td) {
        td->closeConnection(TD::Main);
        td->closeConnection(TD::Upgrade);
    }
    // The close is always accepted; no step can refuse it.
    e->accept();
}
