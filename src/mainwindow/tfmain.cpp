#include "mainwindow/tfmain.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfinfo.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "mainwindow/colorscheme.h"
#include "mainwindow/tfabout.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "records/tfcarpage.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

void markTranslatable(QObject *o)
{
    o->setProperty("tr", true);
}

const char *const kPageNames[] = {"pgNews", "pgCars", "pgParts", "pgSet", "pgSQL"};

struct MainButton { const char *name; const char *caption; };
const MainButton kMainButtons[] = {
    {"frBtnNews", "#Novinky"}, {"frBtnCars", "#Vozidla"}, {"frBtnParts", "#Díly"},
    {"frBtnLogin", "#Přihlásit"}, {"frBtnProfil", "#Profil"}, {"frBtnAkt", "#Aktualizace"},
    {"frBtnRedakce", "#Uzávěrka"},
};

} // namespace

TfMain::TfMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fMain"));
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kMinWidth, kMinHeight);
    buildMenus();
    buildTopBar();
    buildPages();
    buildStatusBar();

    m_timeCheck = new QTimer(this);
    m_timeCheck->setObjectName(QStringLiteral("timeCheck"));
    m_timeCheck->setInterval(120000);
    m_checkTimeDead = new QTimer(this);
    m_checkTimeDead->setObjectName(QStringLiteral("checkTimeDead"));
    m_checkTimeDead->setInterval(500);
    m_checkTimeDead->setSingleShot(true);
    m_timeScrollCar = new QTimer(this);
    m_timeScrollCar->setObjectName(QStringLiteral("timeScrollCar"));
    m_timeScrollCar->setInterval(400);
    m_timeScrollCar->setSingleShot(true);
    m_timeScrollPart = new QTimer(this);
    m_timeScrollPart->setObjectName(QStringLiteral("timeScrollPart"));
    m_timeScrollPart->setInterval(400);
    m_timeScrollPart->setSingleShot(true);

    if (TD *td = app().td) {
        connect(td, &TD::datasetOpened, this, &TfMain::onDatasetOpened);
        connect(td, &TD::datasetScrolled, this, &TfMain::onDatasetScrolled);
    }
    if (TS *ts = app().ts)
        ts->dictionary().registerWindow(QStringLiteral("fMain"), this);
    showPage(QStringLiteral("pgNews"));
}

QAction *TfMain::addAction(QMenu *menu, const QString &name, const QString &caption, const QString &helpKeyword)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    a->setProperty("helpKeyword", helpKeyword);
    markTranslatable(a);
    a->setVisible(false); // until a command is connected
    menu->addAction(a);
    m_actions.append(a);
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
    QAction *net = addAction(program, QStringLiteral("menuPrNet"), QStringLiteral("Síťová verze"));
    net->setProperty("tr", false);
    program->addSeparator();
    addAction(program, QStringLiteral("menuPrExit"), QStringLiteral("#Konec"));

    QMenu *settings = bar->addMenu(QStringLiteral("#Nastaveni"));
    settings->setObjectName(QStringLiteral("mnSettings"));
    addAction(settings, QStringLiteral("menuSetProgram"), QStringLiteral("#Programu"));
    addAction(settings, QStringLiteral("menuSetProfile"), QStringLiteral("#Profilu"));

    QMenu *tools = bar->addMenu(QStringLiteral("#Nastroje"));
    tools->setObjectName(QStringLiteral("mnTools"));
    addAction(tools, QStringLiteral("menuToolBackSave"), QStringLiteral("#Záloha na disk"));
    addAction(tools, QStringLiteral("menuToolBackLoad"), QStringLiteral("#Obnova z disku"));
    addAction(tools, QStringLiteral("menuToolFiles"), QStringLiteral("#DownloadedFiles"));

    QMenu *import = bar->addMenu(QStringLiteral("#Import"));
    import->setObjectName(QStringLiteral("mnImport"));
    addAction(import, QStringLiteral("menuImpWeb"), QStringLiteral("#Obnova z internetu"));
    addAction(import, QStringLiteral("menuImpDraven"), QStringLiteral("#Draven"), QStringLiteral("motrix"));

    connectCommand(QStringLiteral("menuPrAbout"), [this] { showAbout(); });
    connectCommand(QStringLiteral("menuPrExit"), [this] { close(); });
    connectCommand(QStringLiteral("menuPrHelp"), [] {
        const QString file = paths::join(app().ts->getSpec(QStringLiteral("appAdrData")), QStringLiteral("Help/index.html"));
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    });
    connectCommand(QStringLiteral("menuPrSupport"), [] {
        const QString folder = paths::join(app().ts->getSpec(QStringLiteral("appAdr")), QStringLiteral("OnlineHelp/"));
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    connectCommand(QStringLiteral("menuToolFiles"), [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(app().ts->getSpec(QStringLiteral("appAdrFiles"))));
    });
    connectCommand(QStringLiteral("menuPrNet"), [this] { showNetworkVersion(); });
    setNetworkVersion(false);
}

void TfMain::buildTopBar()
{
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnTop"));
    top->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    for (const MainButton &b : kMainButtons) {
        auto *btn = new QToolButton(top);
        btn->setObjectName(QString::fromLatin1(b.name));
        btn->setText(QString::fromUtf8(b.caption));
        btn->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        btn->setIconSize(QSize(32, 32));
        btn->setAutoRaise(true);
        btn->setMinimumWidth(64);
        markTranslatable(btn);
        row->addWidget(btn);
    }
    connect(mainButton(QStringLiteral("frBtnNews")), &QToolButton::clicked, this, [this] { showPage(QStringLiteral("pgNews")); });
    connect(mainButton(QStringLiteral("frBtnCars")), &QToolButton::clicked, this, [this] { showPage(QStringLiteral("pgCars")); });
    connect(mainButton(QStringLiteral("frBtnParts")), &QToolButton::clicked, this, [this] { showPage(QStringLiteral("pgParts")); });
    // Portal buttons appear with their commands (login) and while logged in.
    for (const char *name : {"frBtnLogin", "frBtnProfil", "frBtnAkt", "frBtnRedakce"})
        mainButton(QString::fromLatin1(name))->setVisible(false);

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

    m_adminPanel = new QWidget(top);
    m_adminPanel->setObjectName(QStringLiteral("mnMainBtnAdmin"));
    auto *adminRow = new QHBoxLayout(m_adminPanel);
    adminRow->setContentsMargins(0, 0, 0, 0);
    auto *adminBtn = new QToolButton(m_adminPanel);
    adminBtn->setObjectName(QStringLiteral("mnMainBtnAdminB"));
    adminBtn->setText(QStringLiteral("Admin"));
    adminBtn->setPopupMode(QToolButton::InstantPopup);
    auto *adminMenu = new QMenu(adminBtn);
    adminMenu->setObjectName(QStringLiteral("mnMenuAdmin"));
    auto *settingPage = adminMenu->addAction(QStringLiteral("Setting Page"));
    settingPage->setObjectName(QStringLiteral("mnAdminSetting"));
    connect(settingPage, &QAction::triggered, this, [this] { app().ts->showInspectionWindow(this); });
    auto *commLog = adminMenu->addAction(QStringLiteral("Comm Log"));
    commLog->setObjectName(QStringLiteral("mnAdminCommLog"));
    connect(commLog, &QAction::triggered, this, [] {
        if (TfLogInfo *w = app().logInfo) {
            w->setPage(QStringLiteral("pgInfo"));
            w->show();
            w->raise();
        }
    });
    auto *carPage = adminMenu->addAction(QStringLiteral("Car Page"));
    carPage->setObjectName(QStringLiteral("mnAdminCarPage"));
    connect(carPage, &QAction::triggered, this, [this] {
        if (app().car)
            TfCarPage::showCarPage(*app().car, QString(), this);
    });
    adminBtn->setMenu(adminMenu);
    adminRow->addWidget(adminBtn);
    row->addWidget(m_adminPanel);
    setAdminPanelWidth(0);

    auto *anim = new QLabel(top);
    anim->setObjectName(QStringLiteral("topCarAni"));
    anim->setFixedSize(64, 32);
    row->addWidget(anim);
    auto *holder = new QWidget(this);
    auto *v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(top);
    setCentralWidget(holder);
}

void TfMain::buildPages()
{
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("mainPage"));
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
    centralWidget()->layout()->addWidget(m_pages);
}

void TfMain::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("stLine"));
    bar->setSizeGripEnabled(true);
    // Panel 2 (the filter description) takes the window width less the 440
    // pixels of the other three; the resize sets it.
    const int widths[4] = {80, 180, 0, 180};
    for (int i = 0; i < 4; ++i) {
        m_status[i] = new QLabel(bar);
        m_status[i]->setObjectName(QStringLiteral("stPanel%1").arg(i));
        m_status[i]->setFrameShape(QFrame::StyledPanel);
        m_status[i]->setFrameShadow(QFrame::Sunken);
        if (widths[i] > 0)
            m_status[i]->setFixedWidth(widths[i]);
        bar->addWidget(m_status[i], i == 2 ? 1 : 0);
    }
}

QWidget *TfMain::page(const QString &name) const
{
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
        b->setCheckable(true);
        b->setChecked((name == QLatin1String("pgNews") && qstrcmp(btn, "frBtnNews") == 0) ||
                      (name == QLatin1String("pgCars") && qstrcmp(btn, "frBtnCars") == 0) ||
                      (name == QLatin1String("pgParts") && qstrcmp(btn, "frBtnParts") == 0));
    }
    statusLineRefresh();
}

QString TfMain::currentPage() const
{
    return m_pages->currentWidget() ? m_pages->currentWidget()->objectName() : QString();
}

QAction *TfMain::action(const QString &name) const
{
    for (QAction *a : m_actions)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void TfMain::connectCommand(const QString &actionName, std::function<void()> command)
{
    m_commands.insert(actionName, std::move(command));
    if (QAction *a = action(actionName)) {
        const QString keyword = a->property("helpKeyword").toString();
        const QString menu = app().ts ? app().ts->getTextQuiet(QStringLiteral("appMain.appMenu")) : QString();
        a->setVisible(keyword.isEmpty() || keyword == menu);
    }
    if (actionName == QLatin1String("menuPrNet"))
        setNetworkVersion(m_networkVersion);
}

void TfMain::applyEditionMenus(const QString &appMenu)
{
    for (QAction *a : m_actions) {
        const QString keyword = a->property("helpKeyword").toString();
        if (!keyword.isEmpty() && keyword != appMenu)
            a->setVisible(false);
        else if (m_commands.contains(a->objectName()) && a->objectName() != QLatin1String("menuPrNet"))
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
    TS *ts = app().ts;
    app().info->showInfo(QStringLiteral("Síťová verze"),
                         QStringLiteral("Program spuštěn z:||     ") + ts->getSpec(QStringLiteral("appAdrData")), 0, 1,
                         QString(), QStringLiteral("OK"));
}

QToolButton *TfMain::mainButton(const QString &name) const
{
    return findChild<QToolButton *>(name);
}

QLabel *TfMain::statusPanel(int index) const
{
    return index >= 0 && index < 4 ? m_status[index] : nullptr;
}

void TfMain::statusLineRefresh()
{
    // The lists fill the panels with their counts; the news page shows the version.
    TS *ts = app().ts;
    if (!ts)
        return;
    m_status[0]->setText(QStringLiteral(" v %1.%2").arg(ts->getSetting(QStringLiteral("appVersion")),
                                                       ts->getSetting(QStringLiteral("appVersionSub"))));
    m_status[3]->setText(ts->getSpec(QStringLiteral("comLogin")) == QLatin1String("1")
                             ? ts->getTextQuiet(QStringLiteral("mStatLine.Online"))
                             : ts->getTextQuiet(QStringLiteral("mStatLine.Offline")));
}

void TfMain::newsPageOpen(const QString &value)
{
    if (value.isEmpty())
        return;
    if (value.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        QNetworkReply *reply = m_network->get(QNetworkRequest(QUrl(value)));
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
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
    const QString file = paths::join(app().ts->getSpec(QStringLiteral("appAdrData")), value);
    m_news->setSource(QUrl::fromLocalFile(file));
}

void TfMain::applyInstallationKind(bool editorial)
{
    if (QWidget *filter = findChild<QWidget *>(QStringLiteral("pnMainFiltrRedakce")))
        filter->hide();
    if (QWidget *detail = findChild<QWidget *>(QStringLiteral("frBotCarInfo")); detail && !editorial)
        detail->setMinimumHeight(detail->minimumHeight() + 55);
    if (editorial) {
        if (QWidget *add = findChild<QWidget *>(QStringLiteral("inMainBtnAdd")))
            add->setEnabled(false);
        QToolButton *news = mainButton(QStringLiteral("frBtnNews"));
        news->setText(QStringLiteral("Admin"));
        news->setProperty("tr", false);
    }
}

void TfMain::setAdminPanelWidth(int width)
{
    m_adminPanel->setFixedWidth(width);
    m_adminPanel->setVisible(width > 0);
}

int TfMain::adminPanelWidth() const
{
    return m_adminPanel->isVisibleTo(const_cast<TfMain *>(this)) ? m_adminPanel->width() : 0;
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
    for (auto it = icons.cbegin(); it != icons.cend(); ++it)
        if (QToolButton *b = mainButton(it.key()); b && pictures.contains(it.value()))
            b->setIcon(QIcon(pictures.value(it.value())));
    if (auto *anim = findChild<QLabel *>(QStringLiteral("topCarAni")); anim && pictures.contains(QStringLiteral("ANIM_LOGON")))
        anim->setPixmap(pictures.value(QStringLiteral("ANIM_LOGON")).copy(0, 0, 64, 32));
}

void TfMain::applyColorScheme(int index)
{
    ColorScheme::apply(index);
    if (app().info)
        app().info->setBaseColor(ColorScheme::current().base);
    if (TS *ts = app().ts)
        ts->drawAdTargetCaption();
}

void TfMain::showAbout()
{
    if (app().about)
        app().about->showAbout();
}

void TfMain::onDatasetOpened(const QString &name, int rows)
{
    const bool cars = name.compare(QLatin1String("tCar"), Qt::CaseInsensitive) == 0;
    const bool parts = name.compare(QLatin1String("tPart"), Qt::CaseInsensitive) == 0;
    if (!cars && !parts)
        return;
    onDatasetScrolled(name, 0);
    const QStringList buttons = cars ? QStringList{QStringLiteral("inMainBtnDel"), QStringLiteral("inMainBtnEdit"),
                                                   QStringLiteral("inMainBtnPrint"), QStringLiteral("inMainBtnSend")}
                                     : QStringList{QStringLiteral("partBtnDel"), QStringLiteral("partBtnEdit")};
    for (const QString &b : buttons)
        if (QWidget *w = findChild<QWidget *>(b))
            w->setEnabled(rows > 0);
}

void TfMain::onDatasetScrolled(const QString &name, int row)
{
    Q_UNUSED(row);
    const bool cars = name.compare(QLatin1String("tCar"), Qt::CaseInsensitive) == 0;
    const bool parts = name.compare(QLatin1String("tPart"), Qt::CaseInsensitive) == 0;
    if (!cars && !parts)
        return;
    TD *td = app().td;
    const TQuery &q = td->query(name);
    // Default picture and a white detail image until the timer fills the panel.
    if (auto *foto = findChild<QLabel *>(cars ? QStringLiteral("edFotoMain") : QStringLiteral("partFoto")))
        foto->setPixmap(property("logoDetail").value<QPixmap>());
    if (auto *info = findChild<QLabel *>(cars ? QStringLiteral("infoPanel") : QStringLiteral("partInfo"))) {
        QPixmap white(info->size());
        white.fill(Qt::white);
        info->setPixmap(white);
    }
    if (q.recordCount() > 0)
        (cars ? m_timeScrollCar : m_timeScrollPart)->start();
}

void TfMain::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    TS *ts = app().ts;
    // A window resized while hidden (the placement restored at start) gets its
    // event only when shown, without an old size: that is no resize to store.
    if (ts && !ts->placementRunning() && e->oldSize().isValid()) {
        if (ts->hasSetting(QStringLiteral("appHeight")))
            ts->setSetting(QStringLiteral("appHeight"), QString::number(height()));
        if (ts->hasSetting(QStringLiteral("appWidth")))
            ts->setSetting(QStringLiteral("appWidth"), QString::number(width()));
    }
    m_status[2]->setFixedWidth(std::max(0, width() - 440));
    m_timeScrollCar->start();
    m_timeScrollPart->start();
}

void TfMain::closeEvent(QCloseEvent *e)
{
    m_timeCheck->stop();
    for (const auto &step : m_shutdownSteps[StoreLayouts])
        step();
    TS *ts = app().ts;
    if (ts) {
        ts->windowPlacement(this, 2);
        ts->saveSettings();
        // Each portal step checks its own flag (open transaction, login).
        for (const auto &step : m_shutdownSteps[LeavePortal])
            step();
    }
    if (TD *td = app().td) {
        td->closeConnection(TD::Main);
        td->closeConnection(TD::Upgrade);
    }
    e->accept();
}
