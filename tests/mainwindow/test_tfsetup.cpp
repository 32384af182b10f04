// The settings dialog driven headlessly: system proxy parsing and the
// "Windows" button, the tab and button pages of both openings, the scheme
// chosen before a cancel, storing the communication settings with a protected
// password, the partner server logins, the column chooser, and the refused
// Escape.
#include "support/testcerts.h"
#include "support/testenv.h"

#include "core/app.h"
#include "core/td.h"
#include "core/ts.h"
#include "mainwindow/colorscheme.h"
#include "mainwindow/stockgrid.h"
#include "mainwindow/stocklists.h"
#include "mainwindow/tfsetup.h"
#include "platform/dialogs.h"
#include "platform/secrets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QFile>
#include <QPushButton>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

std::string s(const QString &text) { return text.toStdString(); }

TEST(SystemProxy, ParsesTheSystemsForms)
{
    struct Case {
        const char *value;
        const char *server;
        int port;
    } const cases[] = {
        {"http=Web.Proxy.cz:8080;https=secure.proxy.cz:8443", "web.proxy.cz", 8080},
        {"https=secure.proxy.cz:8443;http=web.proxy.cz:3128", "web.proxy.cz", 3128},
        {"proxy.firma.cz:8080", "proxy.firma.cz", 8080},
        {"proxy.firma.cz", "", 0},               // no port: nothing
        {"http=proxy.firma.cz;https=x:1", "", 0}, // the web entry has no port
        {"proxy.firma.cz:web", "proxy.firma.cz", 0},
        {"http://user:heslo@Proxy.Firma.cz:3128/", "proxy.firma.cz", 3128},
        {"", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const SystemProxy p = parseSystemProxy(QString::fromUtf8(c.value));
        EXPECT_EQ(s(p.server), c.server);
        EXPECT_EQ(p.port, c.port);
    }
}

class TfSetupTest : public ::testing::Test
{
protected:
    TestEnv env{TestEnv::Options{.windows = true}};
    QTemporaryDir keys;
    std::unique_ptr<TfSetup> setup;

    void SetUp() override
    {
        secrets::setKeyFilePath(keys.filePath(QStringLiteral("motrix.key")));
        app().ts->loadSettings();
        ColorScheme::apply(0);
        setup = std::make_unique<TfSetup>();
        for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"})
            qunsetenv(name);
    }
    void TearDown() override
    {
        setup.reset();
        ColorScheme::apply(0);
        secrets::setKeyFilePath(QString());
    }
    template<typename W> W *child(QDialog *d, const char *name)
    {
        W *w = d->findChild<W *>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    void click(QDialog *d, const char *button) { child<QPushButton>(d, button)->click(); }
    QString visibleTabs() const
    {
        QStringList tabs;
        for (int i = 0; i < setup->mainPage()->count(); ++i)
            if (setup->mainPage()->isTabVisible(i))
                tabs << QString::number(i);
        return tabs.join(',');
    }
};

TEST_F(TfSetupTest, WindowsButtonTakesTheEnvironmentsProxy)
{
    struct Case {
        const char *variable, *value, *server, *port;
        bool use;
    } const cases[] = {
        {"http_proxy", "http://jan:tajne@Proxy.Firma.cz:3128/", "proxy.firma.cz", "3128", true},
        {"HTTPS_PROXY", "http://secure.firma.cz:8443", "secure.firma.cz", "8443", true},
        {"http_proxy", "proxy-bez-portu", "", "0", true},
        {nullptr, nullptr, "", "0", false}, // nothing configured
    };
    auto *server = setup->findChild<QLineEdit *>(QStringLiteral("comProxyServer"));
    auto *port = setup->findChild<QLineEdit *>(QStringLiteral("comProxyPort"));
    auto *use = setup->findChild<QCheckBox *>(QStringLiteral("comProxyUse"));
    ASSERT_TRUE(server && port && use);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "none");
        for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"})
            qunsetenv(name);
        if (c.variable)
            qputenv(c.variable, c.value);
        server->setText(QStringLiteral("stary.server"));
        use->setChecked(!c.use);
        auto *check = setup->findChild<QPushButton *>(QStringLiteral("comProxyCheck"));
#ifndef Q_OS_WIN
        EXPECT_NE(s(check->text()), "Windows"); // what it reads is no Windows setting here
#endif
        check->click();
        EXPECT_EQ(s(server->text()), c.server);
        EXPECT_EQ(s(port->text()), c.port);
        EXPECT_EQ(use->isChecked(), c.use);
        // The proxy fields follow the check box.
        EXPECT_EQ(server->isEnabled(), c.use);
        EXPECT_EQ(setup->findChild<QLineEdit *>(QStringLiteral("comProxyUserPass"))->isEnabled(), c.use);
    }
    qunsetenv("http_proxy");
}

TEST_F(TfSetupTest, TabsAndButtonsOfTheTwoOpenings)
{
    struct Case {
        int tab, mode;
        const char *page;
        const char *tabs, *button;
        bool tabBar;
    } const cases[] = {
        {0, TfSetup::AllTabs, "pgAll", "0,1,2,3", "pgAllSave", true},
        {2, TfSetup::OneTab, "PGOK", "2", "pgOKOK", true}, // from a column title; case ignored
        {3, TfSetup::NoTabs, "pgNoOK", "3", "pgNoOKOK", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        QString tabs, page;
        int current = -1;
        bool bar = false;
        Dialogs::instance().pushDrive([&](QDialog *d) {
            tabs = visibleTabs();
            current = setup->mainPage()->currentIndex();
            page = setup->bottomPages()->currentWidget()->objectName();
            bar = setup->mainPage()->tabBar()->isVisible();
            click(d, c.button);
        });
        EXPECT_EQ(setup->open(c.tab, c.mode, QString::fromLatin1(c.page)), TfSetup::ResultOK);
        EXPECT_EQ(s(tabs), c.tabs);
        EXPECT_EQ(current, c.tab);
        EXPECT_EQ(page.compare(QLatin1String(c.page), Qt::CaseInsensitive), 0);
        EXPECT_EQ(bar, c.tabBar);
    }
    // The column-title opening shows only an OK button.
    Dialogs::instance().pushDrive([&](QDialog *d) {
        QStringList buttons;
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->isVisible() && b->objectName().startsWith(QLatin1String("pg")))
                buttons << b->objectName();
        EXPECT_EQ(buttons, QStringList{QStringLiteral("pgOKOK")});
        click(d, "pgOKOK");
    });
    setup->openColumns(QStringLiteral("car"));
    EXPECT_EQ(s(visibleTabs()), "2");
}

TEST_F(TfSetupTest, SchemeChangeStaysAfterCancel)
{
    Dialogs::instance().pushDrive([&](QDialog *d) {
        child<QComboBox>(d, "viColor")->setCurrentIndex(4);
        // Applied at once, before any button.
        EXPECT_EQ(ColorScheme::currentIndex(), 4);
        click(d, "pgNoOKCancel");
    });
    EXPECT_EQ(setup->open(TfSetup::TabView, TfSetup::AllTabs, QStringLiteral("pgNoOK")), TfSetup::ResultNo);
    EXPECT_EQ(ColorScheme::currentIndex(), 4);
    EXPECT_EQ(s(app().ts->getSetting(QStringLiteral("viewColor"))), "4");
    // The next opening shows the stored scheme.
    int shown = -1;
    Dialogs::instance().pushDrive([&](QDialog *d) {
        shown = child<QComboBox>(d, "viColor")->currentIndex();
        click(d, "pgNoOKOK");
    });
    setup->open(TfSetup::TabView, TfSetup::AllTabs, QStringLiteral("pgNoOK"));
    EXPECT_EQ(shown, 4);
}

TEST_F(TfSetupTest, SaveStoresCommunicationWithProtectedPassword)
{
    TS *ts = app().ts;
    auto fill = [&](QDialog *d) {
        child<QCheckBox>(d, "comLoginPrompt")->setChecked(true);
        child<QCheckBox>(d, "comPageNews")->setChecked(false);
        child<QCheckBox>(d, "comProxyUse")->setChecked(true);
        child<QLineEdit>(d, "comProxyServer")->setText(QStringLiteral("proxy.firma.cz"));
        child<QLineEdit>(d, "comProxyPort")->setText(QStringLiteral("3128"));
        child<QLineEdit>(d, "comProxyUserName")->setText(QStringLiteral("jan"));
        child<QLineEdit>(d, "comProxyUserPass")->setText(QStringLiteral("Tajn3-heslo"));
        child<QLineEdit>(d, "comSmtpServer")->setText(QStringLiteral("smtp.firma.cz"));
    };
    // Cancel and OK of the other pages store nothing.
    for (const char *page : {"pgNoOKCancel", "pgNoOKOK"}) {
        Dialogs::instance().pushDrive([&](QDialog *d) {
            fill(d);
            click(d, page);
        });
        setup->open(TfSetup::TabCommunication, TfSetup::AllTabs, QStringLiteral("pgNoOK"));
        EXPECT_EQ(s(ts->getSetting(QStringLiteral("proxyServer"))), "") << page;
        EXPECT_EQ(s(ts->getSetting(QStringLiteral("proxyUse"))), "0") << page;
    }
    Dialogs::instance().pushDrive([&](QDialog *d) {
        fill(d);
        click(d, "pgAllSave");
    });
    EXPECT_EQ(setup->open(TfSetup::TabCommunication, TfSetup::AllTabs, QStringLiteral("pgAll")), TfSetup::ResultOK);
    const std::pair<const char *, const char *> expected[] = {
        {"loginPrompt", "1"}, {"pageNewsShow", "0"}, {"proxyUse", "1"}, {"proxyServer", "proxy.firma.cz"},
        {"proxyPort", "3128"}, {"proxyUserName", "jan"}, {"smtpServer", "smtp.firma.cz"}};
    for (const auto &[name, value] : expected)
        EXPECT_EQ(s(ts->getSetting(QLatin1String(name))), value) << name;
    EXPECT_TRUE(secrets::isProtected(ts->getSetting(QStringLiteral("proxyUserPass"))));
    EXPECT_EQ(s(ts->getSecretSetting(QStringLiteral("proxyUserPass"))), "Tajn3-heslo");
    ts->saveSettings();
    const QString stored = app().td->scalar(QStringLiteral("SELECT sValue FROM xSetup WHERE sName = 'proxyUserPass'")).toString();
    EXPECT_FALSE(stored.contains(QLatin1String("Tajn3")));
    EXPECT_TRUE(secrets::isProtected(stored));
    // Reopening shows the stored values again, the password in clear in its masked field.
    QString pass;
    bool login = false;
    Dialogs::instance().pushDrive([&](QDialog *d) {
        pass = child<QLineEdit>(d, "comProxyUserPass")->text();
        login = child<QCheckBox>(d, "comLoginPrompt")->isChecked();
        EXPECT_EQ(child<QLineEdit>(d, "comProxyUserPass")->echoMode(), QLineEdit::Password);
        click(d, "pgNoOKOK");
    });
    setup->open(TfSetup::TabCommunication, TfSetup::AllTabs, QStringLiteral("pgNoOK"));
    EXPECT_EQ(s(pass), "Tajn3-heslo");
    EXPECT_TRUE(login);
}

TEST_F(TfSetupTest, EscapeAndCloseButtonAreRefused)
{
    bool openAfterEscape = false, openAfterClose = false;
    Dialogs::instance().pushDrive([&](QDialog *d) {
        QTest::keyClick(d, Qt::Key_Escape);
        openAfterEscape = d->isVisible();
        d->close();
        openAfterClose = d->isVisible();
        click(d, "pgNoOKCancel");
    });
    EXPECT_EQ(setup->open(TfSetup::TabServers, TfSetup::AllTabs, QStringLiteral("pgNoOK")), TfSetup::ResultNo);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(openAfterClose);
}

TEST_F(TfSetupTest, ServerPanelsSaveChangedLogins)
{
    // No partner server: the grid is hidden.
    Dialogs::instance().pushDrive([&](QDialog *d) {
        EXPECT_FALSE(child<QWidget>(d, "srvGrid")->isVisible());
        // The page says why it is empty.
        EXPECT_TRUE(child<QLabel>(d, "srvNone")->isVisible());
        EXPECT_EQ(child<QLabel>(d, "srvNone")->text(), app().ts->getText(QStringLiteral("fSetup.srvNone")));
        click(d, "pgAllSave");
    });
    setup->open(TfSetup::TabServers, TfSetup::AllTabs, QStringLiteral("pgAll"));
    EXPECT_EQ(setup->serverCount(), 0);

    insertRow("cMag", {{"magID", "AUTOTIP"}, {"magName", "Autotip"}, {"magPos", 2}, {"magCars", 10}});
    insertRow("cMag", {{"magID", "DILY"}, {"magName", "Díly"}, {"magPos", 3}, {"magCars", 0}});
    insertRow("cSrvExport", {{"expID", "AUTOTIP"}, {"expLogin", "stary"}, {"expPass", "heslo1"}, {"expOrd", 1}});
    insertRow("cSrvExport", {{"expID", "DILY"}, {"expLogin", "dily"}, {"expPass", ""}, {"expOrd", 0}});
    QString login, pass;
    Dialogs::instance().pushDrive([&](QDialog *d) {
        EXPECT_TRUE(child<QWidget>(d, "srvGrid")->isVisible());
        EXPECT_FALSE(child<QLabel>(d, "srvNone")->isVisible());
        auto *l = child<QLineEdit>(d, "srvLogin");
        auto *p = child<QLineEdit>(d, "srvPass");
        login = l->text();
        pass = p->text(); // an older clear-text password is shown as it is
        EXPECT_EQ(p->echoMode(), QLineEdit::Password);
        l->setText(QStringLiteral("novy"));
        p->setText(QStringLiteral("heslo2"));
        click(d, "pgNoOKCancel"); // every button keeps the edited row
    });
    setup->open(TfSetup::TabServers, TfSetup::AllTabs, QStringLiteral("pgNoOK"));
    EXPECT_EQ(setup->serverCount(), 1); // the magazine without vehicles has no panel
    EXPECT_EQ(s(login), "stary");
    EXPECT_EQ(s(pass), "heslo1");
    TD *td = app().td;
    EXPECT_EQ(s(td->scalar(QStringLiteral("SELECT expLogin FROM cSrvExport WHERE expID = 'AUTOTIP'")).toString()), "novy");
    const QString stored = td->scalar(QStringLiteral("SELECT expPass FROM cSrvExport WHERE expID = 'AUTOTIP'")).toString();
    EXPECT_TRUE(secrets::isProtected(stored));
    EXPECT_EQ(s(secrets::reveal(stored)), "heslo2");
    EXPECT_EQ(s(td->scalar(QStringLiteral("SELECT expLogin FROM cSrvExport WHERE expID = 'DILY'")).toString()), "dily");
}

// The installation's portal: only an administrator sees and changes it; an
// address that is no web address keeps the dialog open and stores nothing;
// a good one and a CA file take effect at once.
TEST_F(TfSetupTest, TheAdministratorPointsTheInstallationAtItsPortal)
{
    TS *ts = app().ts;
    const QString edition = ts->getSpec(QStringLiteral("comServer"));
    bool shown = true;
    Dialogs::instance().pushDrive([&](QDialog *d) {
        shown = child<QWidget>(d, "srvPortal")->isVisible();
        click(d, "pgAllSave");
    });
    setup->openFromMenu();
    EXPECT_FALSE(shown) << "not for a dealer";

    QTemporaryDir certs;
    const QString ca = certs.filePath(QStringLiteral("portal-ca.pem"));
    {
        QFile f(ca);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kPrivateCaPem);
    }
    ts->setSpec(QStringLiteral("appIsAdmin"), QStringLiteral("1"));
    bool keptOpen = false;
    Dialogs::instance().pushDrive([&](QDialog *d) {
        shown = child<QWidget>(d, "srvPortal")->isVisible();
        child<QLineEdit>(d, "srvPortalAddress")->setText(QStringLiteral("portal.firma.cz"));
        click(d, "pgAllSave");
        keptOpen = d->isVisible();
        EXPECT_EQ(s(ts->readSettingDirect(QStringLiteral("portalServer"))), "");
        child<QLineEdit>(d, "srvPortalAddress")->setText(QStringLiteral(" https://portal.firma.cz/ "));
        child<QLineEdit>(d, "srvPortalCaFile")->setText(ca);
        click(d, "pgAllSave");
    });
    EXPECT_EQ(setup->openFromMenu(), TfSetup::ResultOK);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(keptOpen);
    const auto messages = Dialogs::instance().shownOfKind(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("portal.firma.cz"))) << s(messages[0].text);
    EXPECT_EQ(s(ts->readSettingDirect(QStringLiteral("portalServer"))), "https://portal.firma.cz");
    EXPECT_EQ(s(ts->getSpec(QStringLiteral("comServer"))), "https://portal.firma.cz");
    EXPECT_EQ(s(ts->readSettingDirect(QStringLiteral("portalCaFile"))), s(ca));
    const QSslCertificate trusted = QSslCertificate::fromPath(ca).value(0);
    ASSERT_FALSE(trusted.isNull());
    EXPECT_TRUE(QSslConfiguration::defaultConfiguration().caCertificates().contains(trusted));

    // Emptied again: the edition's portal and the system's certificates.
    Dialogs::instance().pushDrive([&](QDialog *d) {
        child<QLineEdit>(d, "srvPortalAddress")->clear();
        child<QLineEdit>(d, "srvPortalCaFile")->clear();
        click(d, "pgAllSave");
    });
    setup->openFromMenu();
    EXPECT_EQ(s(ts->getSpec(QStringLiteral("comServer"))), s(ts->getTextQuiet(QStringLiteral("appMain.comServer1"))));
    ts->setSpec(QStringLiteral("appIsAdmin"), QString());
    ts->setSpec(QStringLiteral("comServer"), edition);
}

TEST_F(TfSetupTest, ColumnChooserTogglesAndResetsTheGrid)
{
    StockLists lists;
    lists.columnsLoad(QStringLiteral("car"));
    setup->setLists(&lists);
    StockGrid *grid = lists.carGrid();
    const auto hidden = [grid](int position) {
        return grid->isColumnHidden(grid->horizontalHeader()->logicalIndex(position));
    };
    int items = 0;
    QString type;
    Dialogs::instance().pushDrive([&](QDialog *d) {
        auto *list = child<QListWidget>(d, "colList");
        items = list->count();
        type = child<QLineEdit>(d, "colType")->text();
        ASSERT_GT(items, 3);
        ASSERT_EQ(list->item(2)->checkState(), Qt::Checked);
        list->item(2)->setCheckState(Qt::Unchecked);
        EXPECT_TRUE(hidden(2)); // at once, before any button
        click(d, "colBtnBasic");
        EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
        EXPECT_FALSE(hidden(2));
        click(d, "pgOKOK");
    });
    EXPECT_EQ(setup->openColumns(QStringLiteral("car")), TfSetup::ResultOK);
    EXPECT_EQ(s(type), "car");
    EXPECT_EQ(items, grid->model()->columnCount());
    setup->setLists(nullptr);
}

} // namespace
