// The main window connected to the portal client as the program connects
// it: the login button's steps, the session check's timer, logout, and the
// buttons whose work is not built yet, the editorial edition's Deadline
// button and the restore from the portal.
#include "portalfixture.h"

#include "app/program.h"
#include "core/startup.h"
#include "core/tfdownload.h"
#include "mainwindow/tfmain.h"
#include "records/tcar.h"
#include "records/tpart.h"

#include <QAction>
#include <QPushButton>
#include <QCoreApplication>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

namespace {

class MainWindowPortal : public PortalFixture
{
protected:
    void SetUp() override
    {
        PortalFixture::SetUp();
        app().td->exec(QStringLiteral("DELETE FROM cMag"));
        insertRow("cMag", {{"magID", QStringLiteral("MOTRIX")}, {"magPos", 1}, {"magTyp", 1}, {"magCars", 10}, {"magParts", 5}});
        ts->setSetting(QStringLiteral("pageNewsShow"), QStringLiteral("1"));
        server.on(QStringLiteral("/news.php"), [](const TestHttpServer::Request &) {
            return TestHttpServer::html("<html><body><p>Novinky port&aacute;lu 5521</p></body></html>");
        });
        byCommand = {
            {"login", "result=0;uid=4711;name=Autosalon+Nov%e1k"},
            {"getads", "result=0;adstime=2"},
            {"getVersionInfo", "result=0;maxCars=25;maxParts=5;maxPhotos=12;pageNewsOnline=%2fnews.php"},
            {"getsignlist", "nodata"},
            {"logout", "result=0;"},
        };
        app().update = client.get();
        Startup::steps() = {};
        Startup::steps().autoSend = [] {};
        Program::connectPortal();
        main = app().main;
    }
    void TearDown() override
    {
        app().update = nullptr;
        Startup::steps() = {};
    }
    static bool waitFor(const std::function<bool()> &done, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    TfMain *main = nullptr;
};

TEST_F(MainWindowPortal, TheLoginButtonRunsTheSessionStepsAndTheCheckEndsIt)
{
    main->loginButtonClick();
    EXPECT_TRUE(TfMain::loggedIn());
    // The profile comes down at the first login of the installation, the
    // magazines, deadlines and modules at every login of the dealer edition.
    EXPECT_EQ(commandNames(), (QList<QByteArray>{"login", "getads", "getprofile", "getVersionInfo", "getsignlist",
                                                 "getmagazines", "getdeadlines", "getmodules", "geteditedcars"}));
    EXPECT_EQ(ts->readSettingDirect(QStringLiteral("profileDownload")), QStringLiteral("0"));
    EXPECT_TRUE(main->timeCheck()->isActive());
    EXPECT_EQ(main->timeCheck()->interval(), 120000);
    EXPECT_EQ(main->mainButton(QStringLiteral("frBtnLogin"))->text(), ts->getText(QStringLiteral("fMain.frBtnLoginOff")));
    // The dealer's new name and the new vehicle limit in one message after login.
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Autosalon Novák"))) << shown[0].text.toStdString();
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("25"))) << shown[0].text.toStdString();
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT magCars FROM cMag WHERE magTyp = 1")).toInt(), 25);
    // The online news page arrives in the news browser.
    EXPECT_TRUE(waitFor([this] { return main->newsBrowser()->toPlainText().contains(QStringLiteral("Novinky portálu 5521")); }))
        << main->newsBrowser()->toPlainText().toStdString();
    // This window has no upload stages connected: the Update button is shown but not offered.
    EXPECT_FALSE(main->mainButton(QStringLiteral("frBtnAkt"))->isEnabled());

    // The timer's tick: the portal has ended the session, the program logs out.
    byCommand.insert("check", "RESULT=3;");
    QMetaObject::invokeMethod(main->timeCheck(), "timeout", Qt::DirectConnection);
    EXPECT_FALSE(TfMain::loggedIn());
    EXPECT_EQ(commandNames().mid(9), (QList<QByteArray>{"check", "logout"}));
    EXPECT_FALSE(main->timeCheck()->isActive());
    EXPECT_EQ(main->mainButton(QStringLiteral("frBtnLogin"))->text(), ts->getText(QStringLiteral("fMain.frbtnLogin")));
}

TEST_F(MainWindowPortal, AFailedLoginRunsNoFurtherStep)
{
    byCommand.insert("login", "result=205;");
    main->loginButtonClick();
    EXPECT_FALSE(TfMain::loggedIn());
    EXPECT_EQ(commandNames(), QList<QByteArray>{"login"});
    EXPECT_FALSE(main->timeCheck()->isActive());
}

TEST_F(MainWindowPortal, ClosingTheWindowClosesTheTransactionAndLogsOut)
{
    main->loginButtonClick();
    ASSERT_TRUE(TfMain::loggedIn());
    ASSERT_EQ(client->openTransaction(), 1);
    server.clearRequests();
    main->close();
    EXPECT_EQ(commandNames(), (QList<QByteArray>{"close_transaction", "logout"}));
}

TEST_F(MainWindowPortal, TheAdministratorMenuShowsTheDiagnosticWindow)
{
    QAction *page = main->adminAction(QStringLiteral("Update Page"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isEnabled());
    page->trigger();
    EXPECT_TRUE(client->isVisible());
    client->hide();
}

// The Deadline button of the editorial edition, as the program connects it:
// its page, then the magazine, the advertisers, their modules and vehicles.
TEST_F(MainWindowPortal, TheDeadlineButtonRunsTheEditorialDownload)
{
    ts->setText(QStringLiteral("appMain.appType"), QStringLiteral("2"));
    App &a = app();
    a.download = new TfDownload(main);
    Tcar car;
    a.car = &car;
    Program::connectPortal();
    byCommand.insert("getmagazineadmin", "result=0;mid=3;did=2612");
    byCommand.insert("getprofileAll", "uid=501;name=Alfa\n");
    byCommand.insert("getmagazinemodules", "nodata");
    byCommand.insert("getmagazinecars", "cid=901;uid=501;isads=1;ismod=0;images=\n");
    main->loginButtonClick();
    ASSERT_TRUE(TfMain::loggedIn());
    QToolButton *deadline = main->mainButton(QStringLiteral("frBtnRedakce"));
    EXPECT_TRUE(deadline->isVisibleTo(main));
    EXPECT_TRUE(deadline->isEnabled());

    server.clearRequests();
    Dialogs::instance().pushDrive([](QDialog *d) { d->findChild<QPushButton *>(QStringLiteral("frBtnOK"))->click(); });
    deadline->click();
    EXPECT_EQ(commandNames(), (QList<QByteArray>{"getmagazineadmin", "getprofileAll", "getmagazinemodules", "getmagazinecars"}));
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT cUID || '/' || wID || '/' || cMagazine FROM tCars")).toString(),
              QStringLiteral("501/901/100000000000000"));
    EXPECT_TRUE(main->timeCheck()->isActive());
    a.car = nullptr;
    delete a.download;
    a.download = nullptr;
}

// "Obnova z internetu" as the program connects it: only while logged in, its
// page, then every vehicle and part of the dealer, the session check running
// again afterwards.
TEST_F(MainWindowPortal, TheRestoreCommandBringsBackVehiclesAndParts)
{
    App &a = app();
    a.download = new TfDownload(main);
    Tcar car;
    Tpart part;
    a.car = &car;
    a.part = &part;
    Program::connectPortal();
    QAction *restore = main->action(QStringLiteral("menuImpWeb"));
    EXPECT_FALSE(restore->isEnabled()) << "logged out";
    byCommand.insert("geteditedcars", "nodata");
    byCommand.insert("getcars", "cid=701;id=c701;sign=Tatra;images=\n");
    byCommand.insert("getparts", "pid=801;id=p801;sign=Bosch\n");
    main->loginButtonClick();
    ASSERT_TRUE(TfMain::loggedIn());
    EXPECT_TRUE(restore->isEnabled());

    // An account that holds vehicles and parts: the page ticks both.
    ts->setSpec(QStringLiteral("inzCarsMax"), QStringLiteral("10"));
    ts->setSpec(QStringLiteral("partInzMax"), QStringLiteral("5"));
    server.clearRequests();
    Dialogs::instance().pushDrive([](QDialog *d) { d->findChild<QPushButton *>(QStringLiteral("frBtnOK"))->click(); });
    restore->trigger();
    EXPECT_EQ(commandNames(), (QList<QByteArray>{"getcars", "getparts"}));
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT cID || '/' || wID || '/' || cSign FROM tCars")).toString(),
              QStringLiteral("c701/701/Tatra"));
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT pID || '/' || wID || '/' || pSign FROM tParts")).toString(),
              QStringLiteral("p801/801/Bosch"));
    EXPECT_TRUE(main->timeCheck()->isActive());
    a.car = nullptr;
    a.part = nullptr;
    delete a.download;
    a.download = nullptr;
}

} // namespace
