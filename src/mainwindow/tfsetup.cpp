#include "mainwindow/tfsetup.h"

#include "core/app.h"
#include "core/pictures.h"
#include "core/td.h"
#include "core/textformat.h"
#include "core/tfinfo.h"
#include "core/ts.h"
#include "mainwindow/colorscheme.h"
#include "mainwindow/stocklists.h"
#include "mainwindow/tfmain.h"
#include "platform/dialogs.h"
#include "platform/secrets.h"
#include "portal/portalsite.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const char *const kPages[] = {"pgNoOK", "pgOK", "pgAll", "pgUser"};

// A control whose text the dictionary supplies ("fSetup." + object name).
template<typename W> W *marked(W *w, const char *name, const QString &placeholder)
{
    w->setObjectName(QLatin1String(name));
    w->setProperty("tr", true);
    w->setText(placeholder);
    return w;
}

} // namespace

SystemProxy parseSystemProxy(const QString &value)
{
    QString text = value.trimmed().toLower();
    const int http = text.indexOf(QLatin1String("http="));
    if (http >= 0) {
        text = text.mid(http + 5);
        const int end = text.indexOf(';');
        if (end >= 0)
            text.truncate(end);
    } else {
        // The environment's form: scheme, credentials and path around host:port.
        const int scheme = text.indexOf(QLatin1String("://"));
        if (scheme >= 0)
            text = text.mid(scheme + 3);
        const int at = text.lastIndexOf('@');
        if (at >= 0)
            text = text.mid(at + 1);
        const int slash = text.indexOf('/');
        if (slash >= 0)
            text.truncate(slash);
    }
    SystemProxy proxy;
    const int colon = text.indexOf(':');
    if (colon < 0)
        return proxy;
    proxy.server = text.left(colon);
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    proxy.port = ok ? port : 0;
    return proxy;
}

QString systemProxyValue()
{
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
        const QString value = qEnvironmentVariable(name).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

TfSetup::TfSetup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fSetup"));
    setWindowTitle(QStringLiteral("Nastavení programu"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setModal(true);
    resize(560, 420);
    auto *v = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("mainPage"));
    m_tabs->addTab(buildServersPage(), QStringLiteral("#1 Servery"));
    m_tabs->addTab(buildCommunicationPage(), QStringLiteral("#2 Komunikace"));
    m_tabs->addTab(buildColumnsPage(), QStringLiteral("#3 Viditelné sloupce"));
    m_tabs->addTab(buildViewPage(), QStringLiteral("#4 Vzhled"));
    v->addWidget(m_tabs, 1);
    v->addWidget(buildBottomPages());
    if (TS *ts = app().ts)
        ts->dictionary().registerWindow(objectName(), this);
}

// ------------------------------------------------------------------ pages ---

QWidget *TfSetup::buildServersPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsServers"));
    page->setProperty("tr", true);
    auto *v = new QVBoxLayout(page);
    auto *scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("srvGrid"));
    scroll->setWidgetResizable(true);
    m_srvGrid = scroll;
    auto *inner = new QWidget(scroll);
    m_srvLayout = new QVBoxLayout(inner);
    m_srvLayout->addStretch(1);
    scroll->setWidget(inner);

    // The installation's portal, for the administrator only.
    m_portalBox = new QGroupBox(page);
    m_portalBox->setObjectName(QStringLiteral("srvPortal"));
    m_portalBox->setProperty("tr", true);
    m_portalBox->setTitle(QStringLiteral("#Portál této instalace"));
    auto *form = new QGridLayout(m_portalBox);
    m_portalAddress = new QLineEdit(m_portalBox);
    m_portalAddress->setObjectName(QStringLiteral("srvPortalAddress"));
    m_portalCaFile = new QLineEdit(m_portalBox);
    m_portalCaFile->setObjectName(QStringLiteral("srvPortalCaFile"));
    auto *addressLabel = marked(new QLabel(m_portalBox), "srvPortalAddressLab", QStringLiteral("#Adresa portálu:"));
    auto *caLabel = marked(new QLabel(m_portalBox), "srvPortalCaFileLab", QStringLiteral("#Certifikát (PEM):"));
    auto *browse = marked(new QPushButton(m_portalBox), "srvPortalCaFileBrowse", QStringLiteral("#Vybrat..."));
    addressLabel->setBuddy(m_portalAddress);
    caLabel->setBuddy(m_portalCaFile);
    form->addWidget(addressLabel, 0, 0);
    form->addWidget(m_portalAddress, 0, 1, 1, 2);
    form->addWidget(caLabel, 1, 0);
    form->addWidget(m_portalCaFile, 1, 1);
    form->addWidget(browse, 1, 2);
    connect(browse, &QPushButton::clicked, this, [this] {
        TS *ts = app().ts;
        const QString file = Dialogs::instance().openFileName(
            this, ts ? ts->getText(QStringLiteral("fSetup.srvPortalCaFileLab")) : QString(),
            ts ? ts->getSpec(QStringLiteral("appAdr")) : QString(), QStringLiteral("PEM (*.pem *.crt *.cer);;* (*)"));
        if (!file.isEmpty())
            m_portalCaFile->setText(QDir::toNativeSeparators(file));
    });
    // Without partner servers the page says why it is empty instead of standing blank.
    m_srvNone = marked(new QLabel(page), "srvNone", QStringLiteral("#Žádný partnerský server"));
    m_srvNone->setWordWrap(true);
    m_srvNone->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_srvNone->hide();
    v->addWidget(m_portalBox);
    v->addWidget(m_srvNone);
    v->addWidget(scroll, 1);
    v->addStretch(0); // keeps the portal box at its height while the server grid is hidden
    m_portalBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return page;
}

QWidget *TfSetup::buildCommunicationPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsComm"));
    page->setProperty("tr", true);
    auto *v = new QVBoxLayout(page);
    m_loginPrompt = marked(new QCheckBox(page), "comLoginPrompt", QStringLiteral("#Při spuštění požadovat heslo"));
    m_pageNews = marked(new QCheckBox(page), "comPageNews",
                        QStringLiteral("#Po přihlášení nezobrazovat online stránku"));
    v->addWidget(m_loginPrompt);
    v->addWidget(m_pageNews);

    auto *proxyRow = new QHBoxLayout;
    m_proxyUse = marked(new QCheckBox(page), "comProxyUse", QStringLiteral("#Používat proxy"));
#ifdef Q_OS_WIN
    auto *check = new QPushButton(QStringLiteral("Windows"), page);
#else
    // Here the system's proxy is the environment's, not a Windows setting.
    auto *check = new QPushButton(QStringLiteral("Převzít ze systému"), page);
    check->setToolTip(QStringLiteral("Proxy z nastavení systému (proměnné http_proxy a https_proxy)"));
#endif
    check->setObjectName(QStringLiteral("comProxyCheck"));
    proxyRow->addWidget(m_proxyUse);
    proxyRow->addStretch(1);
    proxyRow->addWidget(check);
    v->addLayout(proxyRow);

    auto *grid = new QGridLayout;
    auto field = [&](int row, const char *labelName, const QString &caption, const char *editName, bool masked) {
        auto *label = marked(new QLabel(page), labelName, caption);
        auto *edit = new QLineEdit(page);
        edit->setObjectName(QLatin1String(editName));
        if (masked)
            edit->setEchoMode(QLineEdit::Password);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        m_proxyControls << label << edit;
        return edit;
    };
    m_proxyServer = field(0, "comProxyServerLab", QStringLiteral("#Server"), "comProxyServer", false);
    m_proxyPort = field(1, "comProxyPortLab", QStringLiteral("#Port"), "comProxyPort", false);
    m_proxyUser = field(2, "comProxyUserLab", QStringLiteral("#Jméno"), "comProxyUserName", false);
    m_proxyPass = field(3, "comProxyPassLab", QStringLiteral("#Heslo"), "comProxyUserPass", true);
    m_proxyPort->setValidator(new QIntValidator(0, 65535, m_proxyPort));
    v->addLayout(grid);

    auto *smtp = new QFormLayout;
    m_smtpServer = new QLineEdit(page);
    m_smtpServer->setObjectName(QStringLiteral("comSmtpServer"));
    auto *smtpLabel = marked(new QLabel(page), "comSmtpLab", QStringLiteral("#SMTP server"));
    smtpLabel->setBuddy(m_smtpServer);
    smtp->addRow(smtpLabel, m_smtpServer);
    v->addLayout(smtp);
    v->addStretch(1);

    connect(m_proxyUse, &QCheckBox::toggled, this, [this] { updateProxyEnabled(); });
    connect(check, &QPushButton::clicked, this, [this] { takeSystemProxy(); });
    return page;
}

QWidget *TfSetup::buildColumnsPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsColumns"));
    page->setProperty("tr", true);
    auto *v = new QVBoxLayout(page);
    m_colList = new QListWidget(page);
    m_colList->setObjectName(QStringLiteral("colList"));
    m_colType = new QLineEdit(page);
    m_colType->setObjectName(QStringLiteral("colType"));
    m_colType->hide();
    auto *basic = marked(new QPushButton(page), "colBtnBasic", QStringLiteral("&Základní nastavení"));
    v->addWidget(m_colList, 1);
    v->addWidget(basic, 0, Qt::AlignLeft);
    connect(m_colList, &QListWidget::itemChanged, this, &TfSetup::columnToggled);
    connect(basic, &QPushButton::clicked, this, &TfSetup::columnsReset);
    return page;
}

QWidget *TfSetup::buildViewPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsView"));
    page->setProperty("tr", true);
    auto *form = new QFormLayout(page);
    m_viColor = new QComboBox(page);
    m_viColor->setObjectName(QStringLiteral("viColor"));
    auto *label = marked(new QLabel(page), "viColorLab", QStringLiteral("#Barevný profil:"));
    label->setBuddy(m_viColor);
    form->addRow(label, m_viColor);
    connect(m_viColor, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_loading)
            schemeChosen(i);
    });
    return page;
}

QPushButton *TfSetup::addButton(QWidget *page, const QString &name, const QString &caption, int result, bool save)
{
    auto *b = marked(new QPushButton(page), name.toLatin1().constData(), caption);
    b->setAutoDefault(false);
    static_cast<QHBoxLayout *>(page->layout())->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, result, save] { finish(result, save); });
    return b;
}

QWidget *TfSetup::buildBottomPages()
{
    m_bottom = new QStackedWidget(this);
    m_bottom->setObjectName(QStringLiteral("pgBot"));
    for (const char *name : kPages) {
        auto *page = new QWidget(m_bottom);
        page->setObjectName(QLatin1String(name));
        auto *h = new QHBoxLayout(page);
        h->setContentsMargins(0, 0, 0, 0);
        h->addStretch(1);
        m_bottom->addWidget(page);
    }
    addButton(m_bottom->widget(0), QStringLiteral("pgNoOKCancel"), QStringLiteral("#Cancel"), ResultNo, false);
    addButton(m_bottom->widget(0), QStringLiteral("pgNoOKOK"), QStringLiteral("#OK"), ResultOK, false);
    addButton(m_bottom->widget(1), QStringLiteral("pgOKOK"), QStringLiteral("#OK"), ResultOK, false);
    addButton(m_bottom->widget(2), QStringLiteral("pgAllSave"), QStringLiteral("#Uložit"), ResultOK, true);
    addButton(m_bottom->widget(3), QStringLiteral("pgUserSave"), QStringLiteral("#Uložit"), ResultOK, false);
    m_bottom->setFixedHeight(m_bottom->sizeHint().height());
    return m_bottom;
}

// ---------------------------------------------------------------- opening ---

int TfSetup::open(int tab, int tabMode, const QString &bottomPage)
{
    tab = qBound(0, tab, m_tabs->count() - 1);
    for (int i = 0; i < m_tabs->count(); ++i)
        m_tabs->setTabVisible(i, tabMode == AllTabs || i == tab);
    m_tabs->tabBar()->setVisible(tabMode != NoTabs);
    m_tabs->setCurrentIndex(tab);
    for (int i = 0; i < m_bottom->count(); ++i) {
        if (m_bottom->widget(i)->objectName().compare(bottomPage, Qt::CaseInsensitive) == 0)
            m_bottom->setCurrentIndex(i);
    }
    loadCommunication();
    m_loading = true;
    if (m_viColor->count() == 0 && app().ts) {
        const QStringList names = app().ts->getText(QStringLiteral("fSetup.viColorItems")).split('\n');
        for (int i = 0; i < 10; ++i)
            m_viColor->addItem(names.value(i).trimmed().isEmpty() ? QString::number(i) : names.value(i));
    }
    m_viColor->setCurrentIndex(ColorScheme::indexFromSetting(app().ts ? app().ts->getSetting(QStringLiteral("viewColor")) : QString()));
    m_loading = false;
    loadServers();
    loadPortal();
    return Dialogs::instance().exec(this, {QStringLiteral("editor"), objectName(), windowTitle(), {}, ResultOK});
}

int TfSetup::openFromMenu()
{
    columnChooserFill(QStringLiteral("car"));
    return open(TabServers, AllTabs, QStringLiteral("pgAll"));
}

int TfSetup::openColumns(const QString &list)
{
    columnChooserFill(list);
    return open(TabColumns, OneTab, QStringLiteral("pgOK"));
}

void TfSetup::finish(int result, bool storeSettings)
{
    // A portal setting that cannot be used keeps the dialog open, nothing stored.
    if (storeSettings && !storePortal())
        return;
    saveServers();
    if (storeSettings)
        storeCommunication();
    done(result);
}

// ---------------------------------------------------------------- portal ---

bool TfSetup::adminMode()
{
    return app().ts && app().ts->getSpec(QStringLiteral("appIsAdmin")) == QLatin1String("1");
}

void TfSetup::loadPortal()
{
    TS *ts = app().ts;
    const bool admin = adminMode();
    m_portalBox->setVisible(admin);
    if (!ts || !admin)
        return;
    m_portalAddress->setText(ts->readSettingDirect(QLatin1String(portalsite::kAddressSetting)));
    // Empty: the edition's address, shown as the hint.
    m_portalAddress->setPlaceholderText(ts->getTextQuiet(QStringLiteral("appMain.comServer1")));
    m_portalCaFile->setText(ts->readSettingDirect(QLatin1String(portalsite::kCaFileSetting)));
}

bool TfSetup::storePortal()
{
    TS *ts = app().ts;
    if (!ts || !adminMode())
        return true;
    const QString address = m_portalAddress->text().trimmed();
    const QString caFile = m_portalCaFile->text().trimmed();
    const QString oldAddress = ts->readSettingDirect(QLatin1String(portalsite::kAddressSetting));
    const QString oldCaFile = ts->readSettingDirect(QLatin1String(portalsite::kCaFileSetting));
    if (address == oldAddress.trimmed() && caFile == oldCaFile.trimmed())
        return true;
    const auto refuse = [ts](const QString &problem) {
        if (app().info)
            app().info->showInfo(ts->getText(QStringLiteral("mText.Pozor")), problem, TfInfo::Warning, 1, QString(),
                                 ts->getText(QStringLiteral("mBtn.OK")));
        return false;
    };
    if (!address.isEmpty() && portalsite::normalizedAddress(address).isEmpty())
        return refuse(fmt(ts->getText(QStringLiteral("fSetup.srvPortalAddressBad")), address));
    ts->writeSettingDirect(QLatin1String(portalsite::kCaFileSetting), caFile);
    if (const QString problem = portalsite::applyTrustedCertificates(*ts); !problem.isEmpty()) {
        // Back as it was: the running program keeps the certificates it had.
        ts->writeSettingDirect(QLatin1String(portalsite::kCaFileSetting), oldCaFile);
        portalsite::applyTrustedCertificates(*ts);
        return refuse(problem);
    }
    ts->writeSettingDirect(QLatin1String(portalsite::kAddressSetting), portalsite::normalizedAddress(address));
    portalsite::applyAddress(*ts);
    return true;
}

// ---------------------------------------------------------- communication ---

void TfSetup::loadCommunication()
{
    TS *ts = app().ts;
    if (!ts)
        return;
    auto ticked = [ts](const char *name) { return ts->getSetting(QLatin1String(name)) == QLatin1String("1"); };
    m_loginPrompt->setChecked(ticked("loginPrompt"));
    m_pageNews->setChecked(ticked("pageNewsShow"));
    m_proxyUse->setChecked(ticked("proxyUse"));
    m_proxyServer->setText(ts->getSetting(QStringLiteral("proxyServer")));
    m_proxyPort->setText(ts->getSetting(QStringLiteral("proxyPort")));
    m_proxyUser->setText(ts->getSetting(QStringLiteral("proxyUserName")));
    m_proxyPass->setText(ts->getSecretSetting(QStringLiteral("proxyUserPass")));
    m_smtpServer->setText(ts->getSetting(QStringLiteral("smtpServer")));
    updateProxyEnabled();
}

void TfSetup::storeCommunication()
{
    TS *ts = app().ts;
    if (!ts)
        return;
    auto flag = [](QCheckBox *box) { return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); };
    // An unknown key shows the settings service's own message; the others are still stored.
    ts->setSetting(QStringLiteral("proxyUse"), flag(m_proxyUse));
    ts->setSetting(QStringLiteral("proxyServer"), m_proxyServer->text().trimmed());
    ts->setSetting(QStringLiteral("proxyPort"), m_proxyPort->text().trimmed());
    ts->setSetting(QStringLiteral("proxyUserName"), m_proxyUser->text());
    ts->setSecretSetting(QStringLiteral("proxyUserPass"), m_proxyPass->text());
    ts->setSetting(QStringLiteral("loginPrompt"), flag(m_loginPrompt));
    ts->setSetting(QStringLiteral("pageNewsShow"), flag(m_pageNews));
    ts->setSetting(QStringLiteral("smtpServer"), m_smtpServer->text().trimmed());
}

void TfSetup::updateProxyEnabled()
{
    for (QWidget *w : std::as_const(m_proxyControls))
        w->setEnabled(m_proxyUse->isChecked());
}

void TfSetup::takeSystemProxy()
{
    const QString value = systemProxyValue();
    const SystemProxy proxy = parseSystemProxy(value);
    m_proxyServer->setText(proxy.server);
    m_proxyPort->setText(QString::number(proxy.port));
    m_proxyUse->setChecked(!value.isEmpty());
}

// ---------------------------------------------------------------- servers ---

void TfSetup::loadServers()
{
    for (const ServerRow &row : std::as_const(m_servers))
        delete row.loginEdit->parentWidget();
    m_servers.clear();
    TD *td = app().td;
    if (td && td->isConnected(TD::Main)) {
        QSqlQuery q(td->database(TD::Main));
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT e.expID, e.expLogin, e.expPass, m.magName, m.magPos FROM cSrvExport e "
                              "INNER JOIN cMag m ON e.expID = m.magID WHERE m.magCars > 0 "
                              "ORDER BY e.expOrd, m.magName"));
        const QList<QPixmap> &logos = Pictures::instance().magazineLogos();
        while (q.next()) {
            auto *panel = new QFrame;
            panel->setObjectName(QStringLiteral("srvPanel%1").arg(m_servers.size()));
            panel->setFrameShape(QFrame::StyledPanel);
            auto *grid = new QGridLayout(panel);
            grid->setContentsMargins(15, 20, 8, 8); // the logo sits at (15, 20)
            auto *logo = new QLabel(panel);
            logo->setPixmap(logos.value(q.value(4).toInt()));
            logo->setFixedWidth(110);
            auto *name = new QLabel(q.value(3).toString(), panel);
            name->setObjectName(QStringLiteral("srvName"));
            QFont bold = name->font();
            bold.setBold(true);
            name->setFont(bold);
            ServerRow row;
            row.id = q.value(0).toString();
            row.login = q.value(1).toString();
            row.password = secrets::reveal(q.value(2).toString());
            row.loginEdit = new QLineEdit(row.login, panel);
            row.loginEdit->setObjectName(QStringLiteral("srvLogin"));
            row.passEdit = new QLineEdit(row.password, panel);
            row.passEdit->setObjectName(QStringLiteral("srvPass"));
            row.passEdit->setEchoMode(QLineEdit::Password);
            const QString loginCaption = app().ts ? app().ts->getText(QStringLiteral("fSetup.srvLoginLab")) : QString();
            const QString passCaption = app().ts ? app().ts->getText(QStringLiteral("fSetup.srvPassLab")) : QString();
            grid->addWidget(logo, 0, 0, 2, 1);
            grid->addWidget(name, 0, 1, 1, 2);
            grid->addWidget(new QLabel(loginCaption, panel), 1, 1);
            grid->addWidget(row.loginEdit, 1, 2);
            grid->addWidget(new QLabel(passCaption, panel), 2, 1);
            grid->addWidget(row.passEdit, 2, 2);
            m_srvLayout->insertWidget(m_srvLayout->count() - 1, panel);
            m_servers.append(row);
        }
    }
    m_srvGrid->setVisible(!m_servers.isEmpty());
    m_srvNone->setVisible(m_servers.isEmpty());
    if (app().ts)
        m_srvNone->setText(app().ts->getText(QStringLiteral("fSetup.srvNone")));
}

void TfSetup::saveServers()
{
    TD *td = app().td;
    if (!td)
        return;
    for (ServerRow &row : m_servers) {
        const QString login = row.loginEdit->text().trimmed();
        const QString password = row.passEdit->text();
        if (login == row.login && password == row.password)
            continue;
        if (td->exec(QStringLiteral("UPDATE cSrvExport SET expLogin = ?, expPass = ? WHERE expID = ?"),
                     {login, secrets::protect(password), row.id})) {
            row.login = login;
            row.password = password;
        }
    }
}

// ---------------------------------------------------------------- columns ---

void TfSetup::columnChooserFill(const QString &list)
{
    m_filling = true;
    m_colList->clear();
    m_colType->setText(list);
    if (m_lists)
        m_lists->columnChooserFill(list, m_colList);
    m_filling = false;
}

void TfSetup::columnToggled(QListWidgetItem *item)
{
    if (m_filling || !m_lists || !item)
        return;
    m_lists->columnSetVisible(m_colType->text(), m_colList->row(item), item->checkState() == Qt::Checked);
}

void TfSetup::columnsReset()
{
    const QString list = m_colType->text();
    if (!m_lists || list.isEmpty())
        return;
    m_filling = true;
    m_lists->columnsReset(list);
    m_filling = false;
    columnChooserFill(list);
}

// ------------------------------------------------------------------- view ---

void TfSetup::schemeChosen(int index)
{
    if (index < 0)
        return;
    if (TS *ts = app().ts)
        ts->setSetting(QStringLiteral("viewColor"), QString::number(index));
    if (app().main)
        app().main->applyColorScheme(index);
    else
        ColorScheme::apply(index);
}
