// The main window's shell: size rules, pages, menu commands and editions,
// the news page and the order of the close.
#include "support/testenv.h"

#include "core/app.h"
#include "core/td.h"
#include "core/ts.h"
#include "mainwindow/detailpanel.h"
#include "mainwindow/tfmain.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

std::string s(const QString &t) { return t.toStdString(); }

// Polls the condition every 20 ms and lets queued events run in between, until it holds or `ms`
// has passed. It checks the condition once more at the end, so a condition that turns true during
// the last wait still counts. With the default 5000 ms there are at most 250 waits.
bool waitFor(const std::function<bool()> &done, int ms = 5000)
{
    for (int waited = 0; !done() && waited < ms; waited += 20)
        QTest::qWait(20);
    return done();
}

// Each test gets a new environment with windows and its own temporary folder for user-scope
// settings. So sizes, placements and settings written by one test never reach the next.
class MainWindow : public ::testing::Test
{
protected:
    // `ASSERT_TRUE` on the temporary folder stops the test before any settings path points at a
    // folder that does not exist.
    void SetUp() override
    {
        ASSERT_TRUE(m_user.isValid());
        // The window placement of this test only.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_user.path());
        // The settings path is redirected before the environment is built, so everything that
        // environment reads or writes about the window already goes to this test's folder.
        TestEnv::Options o;
        o.windows = true;
        m_env = std::make_unique<TestEnv>(o);
        // Settings are loaded only after the environment exists. `main` is then taken from
        // `app()`, so the fixture holds the window that this environment created.
        app().ts->loadSettings();
        main = app().main;
    }
    // Dropping the environment at the end of each test closes its window and databases, so the
    // next `SetUp` starts from nothing.
    void TearDown() override { m_env.reset(); }

    // A fatal assertion inside this helper returns only from the helper, not from the calling
    // test.
    void showMain()
    {
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    }
    // Settings come back as strings, so the tests compare sizes and versions in their text form.
    static QString setting(const char *name) { return app().ts->getSetting(QString::fromLatin1(name)); }
    // Parent folders are created first so that nested names such as `Help/index.html` can be
    // written. Names are resolved inside the environment's folder.
    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(m_env->path(name)).absolutePath());
        QFile f(m_env->path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Holds the user-scope settings for this test only. It is declared before `m_env`, so it is
    // destroyed after it.
    QTemporaryDir m_user;
    std::unique_ptr<TestEnv> m_env;
    // A pointer to the window owned by the environment. The fixture never deletes it.
    TfMain *main = nullptr;
};

// ---------------------------------------------------------------- size

TEST_F(MainWindow, SizeHasAFloorAndEveryResizeIsStored)
{
    showMain();
    // The floor is 800 × 560, and each side is clamped on its own. For example, 700 × 500 becomes
    // 800 × 560, 790 × 900 keeps its height and becomes 800 × 900, and 801 × 561 is just above the
    // floor and is kept as it is.
    const struct { int w, h; int expectW, expectH; } cases[] = {
        {1234, 777, 1234, 777},
        {700, 500, 800, 560},
        {790, 900, 800, 900},
        {1000, 500, 1000, 560},
        {801, 561, 801, 561},
    };
    for (const auto &c : cases) {
        const std::string label = std::to_string(c.w) + "x" + std::to_string(c.h);
        // Both detail timers are stopped first, so the `isActive` checks below show that the
        // resize started them again.
        main->timeScrollCar()->stop();
        main->timeScrollPart()->stop();
        main->resize(c.w, c.h);
        // Lets the resize event and the layout that follows it run before the sizes are read.
        QTest::qWait(10);
        EXPECT_EQ(main->width(), c.expectW) << label;
        EXPECT_EQ(main->height(), c.expectH) << label;
        // What is stored is the clamped size, not the size that was asked for. For 700 × 500 the
        // stored values are 800 and 560.
        EXPECT_EQ(s(setting("appWidth")), std::to_string(c.expectW)) << label;
        EXPECT_EQ(s(setting("appHeight")), std::to_string(c.expectH)) << label;
        // Panels 0, 1 and 3 keep their widths, panel 2 takes the rest, all inside the bar.
        EXPECT_EQ(main->statusPanel(0)->width(), 80) << label;
        EXPECT_EQ(main->statusPanel(1)->width(), 220) << label;
        EXPECT_EQ(main->statusPanel(3)->width(), 180) << label;
        // The three fixed panels take 80 + 220 + 180 = 480 pixels, and the bound of 530 leaves 50
        // for the bar's margins. At 1234 wide the filter panel must be wider than 704.
        EXPECT_GT(main->statusPanel(2)->width(), c.expectW - 530) << label;
        EXPECT_LE(main->statusPanel(3)->geometry().right(), main->statusBar()->width()) << label;
        EXPECT_TRUE(main->timeScrollCar()->isActive()) << label << ": the detail timers restart";
        EXPECT_TRUE(main->timeScrollPart()->isActive()) << label;
    }
}

// At the smallest size every type button is on its bar and the detail panel
// can be scrolled to its last line, at its full width.
TEST_F(MainWindow, SmallestWindowCutsNothingOff)
{
    // Sixty accessory characters and a coloured car give the detail panel enough lines to be
    // taller than the smallest window.
    insertRow("tCars", {{"cID", "c1"}, {"cType", "O"}, {"cSign", "SKODA"}, {"cAccessorie", QString(60, QLatin1Char('1'))},
                        {"cMagazine", "100000000000000"}, {"cColorT", "tmavě modrá"}});
    showMain();
    // The window is brought to its floor size before the car page is shown, so the detail panel is
    // laid out at the smallest width.
    main->resize(TfMain::kMinWidth, TfMain::kMinHeight);
    main->showCars(0);
    // The drawn items appear only after the car has been laid out, so the test polls for them
    // instead of reading them at once.
    ASSERT_TRUE(waitFor([this] { return !main->carPanel()->infoSurface()->items().isEmpty(); }));
    QTest::qWait(50);
    // The buttons are named `carTypeBtn01` to `carTypeBtn10`: the number is padded to two digits
    // with a zero.
    for (int i = 1; i <= 10; ++i) {
        const QString name = QStringLiteral("carTypeBtn%1").arg(i, 2, 10, QLatin1Char('0'));
        QWidget *b = main->findChild<QWidget *>(name);
        ASSERT_NE(b, nullptr) << s(name);
        EXPECT_TRUE(b->isVisible()) << s(name) << " is pushed off its bar";
    }
    QWidget *surface = main->carPanel()->infoSurface();
    auto *scroll = main->findChild<QScrollArea *>(QStringLiteral("carInfoScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_GE(scroll->viewport()->width(), surface->width()) << "the panel is shown at its full width";
    // The test takes 14 pixels as the height of one drawn line. So the lowest item's top plus 14
    // is where the content ends.
    int bottom = 0;
    for (const DetailDrawItem &item : main->carPanel()->infoSurface()->items())
        bottom = std::max(bottom, item.pos.y() + 14);
    // This is a precondition. If the content fit into the viewport, the next check would prove
    // nothing about scrolling.
    EXPECT_GT(bottom, scroll->viewport()->height()) << "this vehicle needs more than the visible height";
    EXPECT_GE(surface->height(), bottom) << "the scroll area reaches the last line";

    // Every main button, the logged-in ones too, keeps its whole caption.
    for (QToolButton *b : main->findChild<QWidget *>(QStringLiteral("pnTop"))->findChildren<QToolButton *>())
        b->show();
    QTest::qWait(50);
    for (QToolButton *b : main->findChild<QWidget *>(QStringLiteral("pnTop"))->findChildren<QToolButton *>())
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << s(b->objectName()) << " is cut";

    // A maximised window widens the panel; the drawing follows.
    main->resize(1920, 1000);
    QTest::qWait(50);
    // The drawing surface takes the panel width computed for 1920 pixels, so a larger window
    // widens the drawing and does not just pad around it.
    EXPECT_EQ(surface->width(), detailPanelWidth(1920));
    ASSERT_TRUE(waitFor([this, surface] {
        const auto items = main->carPanel()->infoSurface()->items();
        // The equipment's right column starts in the middle of the wider panel.
        return std::any_of(items.begin(), items.end(), [&](const DetailDrawItem &i) { return i.pos.x() == surface->width() / 2 + 6; });
    })) << "the rows are laid out at the new width";
}

// The placement is written under the `Local` group of the same store that the close test reads.
// Width 1100 and height 700 are above the floor, so they are applied without clamping.
TEST_F(MainWindow, RestoringThePlacementStoresNoSize)
{
    {
        QSettings store(QStringLiteral("Velmora"), QStringLiteral("Motrix"));
        store.beginGroup(QStringLiteral("Local"));
        store.setValue(QStringLiteral("appFormWidth"), 1100);
        store.setValue(QStringLiteral("appFormHeight"), 700);
        store.setValue(QStringLiteral("appFormTop"), 10);
        store.setValue(QStringLiteral("appFormLeft"), 10);
        store.setValue(QStringLiteral("appFormFull"), 0);
    }
    const QString width = setting("appWidth");
    const QString height = setting("appHeight");
    // This is a precondition. Because the stored width differs from 1100, the later checks that it
    // is unchanged prove that restoring wrote no size.
    ASSERT_NE(s(width), "1100");

    // At start the window is restored while hidden and shown afterwards.
    app().ts->windowPlacement(main, 1);
    showMain();
    EXPECT_EQ(main->size(), QSize(1100, 700));
    EXPECT_EQ(s(setting("appWidth")), s(width));
    EXPECT_EQ(s(setting("appHeight")), s(height));
    // At 1100 wide the filter panel has more than 1100 − 530 = 570 pixels, which shows that the
    // restored size was laid out.
    EXPECT_GT(main->statusPanel(2)->width(), 1100 - 530); // the filter panel took the new width

    // Restored again while shown.
    {
        QSettings store(QStringLiteral("Velmora"), QStringLiteral("Motrix"));
        // `Local/appFormWidth` is the same key that the group above wrote, so only the width
        // changes and height 700 stays.
        store.setValue(QStringLiteral("Local/appFormWidth"), 950);
    }
    app().ts->windowPlacement(main, 1);
    QTest::qWait(10);
    EXPECT_EQ(main->width(), 950);
    EXPECT_EQ(s(setting("appWidth")), s(width));

    // The user's own resize is stored.
    main->resize(1020, 640);
    QTest::qWait(10);
    EXPECT_EQ(s(setting("appWidth")), "1020");
    EXPECT_EQ(s(setting("appHeight")), "640");
}

// ---------------------------------------------------------------- pages

TEST_F(MainWindow, ShowPageSwitchesAndIgnoresUnknownNames)
{
    // The window starts on `pgNews`. An unknown name, an empty name and `PGNEWS` in upper case all
    // leave the current page as it is, so page names match case-sensitively. `pgSet` and `pgSQL`
    // have no main button, so none of the three buttons is checked while they show.
    const struct { const char *page; const char *shown; const char *checked; } cases[] = {
        {"pgCars", "pgCars", "frBtnCars"},
        {"pgParts", "pgParts", "frBtnParts"},
        {"pgNope", "pgParts", "frBtnParts"},
        {"", "pgParts", "frBtnParts"},
        {"pgSet", "pgSet", ""},
        {"PGNEWS", "pgSet", ""},
        {"pgSQL", "pgSQL", ""},
        {"pgNews", "pgNews", "frBtnNews"},
    };
    EXPECT_EQ(s(main->currentPage()), "pgNews");
    for (const auto &c : cases) {
        main->showPage(QString::fromLatin1(c.page));
        EXPECT_EQ(s(main->currentPage()), c.shown) << c.page;
        // A button is checked only when its name equals the case's expected button. An empty
        // expectation means all three are unchecked.
        for (const char *b : {"frBtnNews", "frBtnCars", "frBtnParts"})
            EXPECT_EQ(main->mainButton(QString::fromLatin1(b))->isChecked(), qstrcmp(b, c.checked) == 0)
                << c.page << ": " << b;
    }
}

TEST_F(MainWindow, MainButtonsShowTheirPages)
{
    app().ts->setSetting(QStringLiteral("inzTyp"), QStringLiteral("0")); // no choice menu
    const struct { const char *button; const char *page; } cases[] = {
        {"frBtnCars", "pgCars"}, {"frBtnParts", "pgParts"}, {"frBtnNews", "pgNews"},
    };
    for (const auto &c : cases) {
        main->mainButton(QString::fromLatin1(c.button))->click();
        EXPECT_EQ(s(main->currentPage()), c.page) << c.button;
    }
}

// ---------------------------------------------------------------- menu commands and editions

TEST_F(MainWindow, AnActionAppearsWithItsCommand)
{
    // These actions start hidden because no command is connected to them yet. Triggering a hidden,
    // unconnected action must do nothing at all.
    for (const char *name : {"menuSetProgram", "menuToolBackSave", "menuToolBackLoad"}) {
        QAction *a = main->action(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_FALSE(a->isVisible()) << name << " has no command yet";
        a->trigger(); // nothing happens, nothing breaks
    }
    // The portal's entries are shown from the start (by edition), disabled until
    // their work is connected.
    main->applyEditionMenus(QStringLiteral("motrix"));
    // The edition applied above matches these entries, so they are visible, but they stay disabled
    // without their work.
    for (const char *name : {"menuSetProfile", "menuImpWeb", "menuImpDraven"}) {
        QAction *a = main->action(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_TRUE(a->isVisible()) << name;
        EXPECT_FALSE(a->isEnabled()) << name;
    }
    int runs = 0;
    // Connecting a command makes that one action visible and routes its trigger to the callback.
    // The load action next to it stays hidden, so connecting works per action.
    main->connectCommand(QStringLiteral("menuToolBackSave"), [&runs] { ++runs; });
    QAction *save = main->action(QStringLiteral("menuToolBackSave"));
    EXPECT_TRUE(save->isVisible());
    save->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(main->action(QStringLiteral("menuToolBackLoad"))->isVisible());
    // An unknown name gives null rather than a placeholder action.
    EXPECT_EQ(main->action(QStringLiteral("noSuchAction")), nullptr);
}

TEST_F(MainWindow, EditionMenusFollowTheHelpKeyword)
{
    // This is a precondition: the draven import action carries the edition keyword that the cases
    // below compare against.
    ASSERT_EQ(s(main->action(QStringLiteral("menuImpDraven"))->property("helpKeyword").toString()), "motrix");
    // The keyword action is visible only when the applied edition equals its keyword exactly. An
    // empty value, upper case or another edition hides it. The dictionary's menu value decides
    // only the visibility right after connecting.
    const struct { const char *dictionaryMenu; const char *applied; bool draven; } cases[] = {
        {"motrix", "motrix", true},
        {"motrix", "draven", false},
        {"motrix", "", false},
        {"motrix", "MOTRIX", false},
        {"draven", "draven", false},
        {"draven", "motrix", true},
    };
    for (const auto &c : cases) {
        const std::string label = std::string(c.dictionaryMenu) + "/" + c.applied;
        // The environment is rebuilt for each case so that the dictionary text is set on fresh
        // actions before any command is connected to them.
        m_env.reset();
        TestEnv::Options o;
        o.windows = true;
        m_env = std::make_unique<TestEnv>(o);
        main = app().main;
        app().ts->setText(QStringLiteral("appMain.appMenu"), QString::fromLatin1(c.dictionaryMenu));
        main->connectCommand(QStringLiteral("menuImpDraven"), [] {});
        main->connectCommand(QStringLiteral("menuImpWeb"), [] {});
        // Right after connecting, the keyword action is visible only when the dictionary's menu
        // value equals its keyword.
        EXPECT_EQ(main->action(QStringLiteral("menuImpDraven"))->isVisible(), qstrcmp(c.dictionaryMenu, "motrix") == 0)
            << label << ": connecting follows the dictionary";
        main->applyEditionMenus(QString::fromLatin1(c.applied));
        EXPECT_EQ(main->action(QStringLiteral("menuImpDraven"))->isVisible(), c.draven) << label;
        // Actions without a keyword do not depend on the edition.
        EXPECT_TRUE(main->action(QStringLiteral("menuImpWeb"))->isVisible()) << label;
        EXPECT_TRUE(main->action(QStringLiteral("menuPrAbout"))->isVisible()) << label;
        EXPECT_FALSE(main->action(QStringLiteral("menuToolBackLoad"))->isVisible()) << label << ": still without command";
        EXPECT_FALSE(main->action(QStringLiteral("menuPrNet"))->isVisible()) << label;
    }
}

TEST_F(MainWindow, NetworkVersionEntry)
{
    QAction *net = main->action(QStringLiteral("menuPrNet"));
    EXPECT_FALSE(net->isVisible());
    main->setNetworkVersion(true);
    EXPECT_TRUE(net->isVisible());
    main->applyEditionMenus(QStringLiteral("motrix"));
    EXPECT_TRUE(net->isVisible()) << "the edition rule leaves it alone";
    // Queues the answer for the message window, so triggering the entry does not wait for a user.
    Dialogs::instance().pushResult(1);
    net->trigger();
    const QList<Dialogs::Shown> shown = Dialogs::instance().shownOfKind(QStringLiteral("message"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().caption.contains(QStringLiteral("Síťová verze"))) << s(shown.first().caption);
    EXPECT_TRUE(shown.first().text.startsWith(QStringLiteral("Program spuštěn z:"))) << s(shown.first().text);
    // The text ends with five blanks followed by the environment's folder, which is where the
    // program was started from.
    EXPECT_TRUE(shown.first().text.endsWith(QStringLiteral("     ") + m_env->folder())) << s(shown.first().text);
    main->setNetworkVersion(false);
    EXPECT_FALSE(net->isVisible());
    main->applyEditionMenus(QStringLiteral("motrix"));
    // Once the network flag is off, applying the edition does not bring the entry back. This entry
    // follows only the network flag.
    EXPECT_FALSE(net->isVisible());
}

// ---------------------------------------------------------------- news page

// The help entries are offered only while the installation carries what they open.
TEST_F(MainWindow, HelpEntriesNeedTheirFiles)
{
    QMenu *program = main->findChild<QMenu *>(QStringLiteral("mnProgram"));
    ASSERT_NE(program, nullptr);
    QAction *help = main->action(QStringLiteral("menuPrHelp"));
    QAction *online = main->action(QStringLiteral("menuPrSupport"));
    // Whether the files exist is checked when the menu is about to open, not when the files
    // appear. That is why the signal is emitted again after the files are written.
    emit program->aboutToShow();
    EXPECT_FALSE(help->isEnabled());
    EXPECT_FALSE(online->isEnabled());
    writeFile(QStringLiteral("Help/index.html"), "<html></html>");
    writeFile(QStringLiteral("OnlineHelp/index.html"), "<html></html>");
    emit program->aboutToShow();
    EXPECT_TRUE(help->isEnabled());
    EXPECT_TRUE(online->isEnabled());
}

TEST_F(MainWindow, NewsPageOpensFilesOfTheDataFolder)
{
    writeFile(QStringLiteral("news.html"), "<html><body><p>Novinky 4411</p></body></html>");
    writeFile(QStringLiteral("Novinky/uvod.html"), "<html><body><p>Uvod 5522</p></body></html>");
    QTextBrowser *news = main->newsBrowser();
    // An empty value keeps the page that is already open. `about:blank` clears the browser, and
    // the last case shows that a file opens again after that.
    const struct { const char *value; const char *file; const char *text; } cases[] = {
        {"news.html", "news.html", "Novinky 4411"},
        {"", "news.html", "Novinky 4411"},              // empty opens nothing
        {"Novinky/uvod.html", "Novinky/uvod.html", "Uvod 5522"},
        {"about:blank", nullptr, ""},
        {"news.html", "news.html", "Novinky 4411"},
    };
    for (const auto &c : cases) {
        main->newsPageOpen(QString::fromLatin1(c.value));
        // For `about:blank` there is no file to compare the source with, so only the empty text is
        // checked.
        if (c.file) {
            EXPECT_EQ(news->source(), QUrl::fromLocalFile(m_env->path(QString::fromLatin1(c.file)))) << c.value;
        }
        EXPECT_EQ(s(news->toPlainText().trimmed()), c.text) << c.value;
    }
}

TEST_F(MainWindow, NewsPageOpensWebAddressesAsTheyAre)
{
    // A minimal local HTTP server. `listen` without a port picks a free one, and that port is then
    // read into the address.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray request;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, &request] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &request] {
            request += socket->readAll();
            // The request may arrive in pieces. The reply is sent only once the blank line that
            // ends the headers has been received.
            if (!request.contains("\r\n\r\n"))
                return;
            const QByteArray body("<html><body><p>Online 6633</p></body></html>");
            // `Connection: close` together with `Content-Length` lets the browser know where the
            // body ends once the socket is closed.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    });
    const QString address = QStringLiteral("http://127.0.0.1:%1/news/page.php?x=1").arg(server.serverPort());
    main->newsPageOpen(address);
    EXPECT_TRUE(waitFor([this] { return main->newsBrowser()->toPlainText().contains(QStringLiteral("Online 6633")); }))
        << s(main->newsBrowser()->toPlainText());
    // The path and query string reach the server unchanged, so web addresses are opened exactly as
    // given.
    EXPECT_TRUE(request.startsWith("GET /news/page.php?x=1 ")) << request.left(80).toStdString();
}

// ---------------------------------------------------------------- close

TEST_F(MainWindow, CloseStoresLayoutsThenSettingsThenLeavesThePortal)
{
    showMain();
    TD *td = app().td;
    TS *ts = app().ts;
    // A negative result from `setSetting` counts as a failure. The value 55 is what the portal
    // step later expects to find saved.
    ASSERT_EQ(ts->setSetting(QStringLiteral("appVersionSub"), QStringLiteral("55")) >= 0, true);
    // A writable copy of the master database is opened as the upgrade database, so the close has a
    // second connection to end.
    const QString upgradeFile = m_env->path(QStringLiteral("upgrade.dll"));
    ASSERT_TRUE(QFile::copy(TestEnv::masterDatabase(), upgradeFile));
    QFile::setPermissions(upgradeFile, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_EQ(td->openDatabase(TD::Upgrade, upgradeFile), 0);
    // Starting the session check here lets the layouts step observe that the close stopped it
    // first.
    main->timeCheck()->start();

    // Reads the value straight from `xSetup`, so it shows what reached the database rather than
    // what the settings object holds in memory.
    auto stored = [td] {
        return td->scalar(QStringLiteral("SELECT sValue FROM xSetup WHERE sName = 'appVersionSub'")).toString();
    };
    auto placementStored = [] {
        return QSettings(QStringLiteral("Velmora"), QStringLiteral("Motrix")).contains(QStringLiteral("Local/appFormWidth"));
    };
    QStringList order;
    // The portal step is registered before the layouts steps but runs after them. Steps run in the
    // order of their kind, and steps of the same kind run in the order they were registered.
    main->addShutdownStep(TfMain::LeavePortal, [&] {
        order << QStringLiteral("portal");
        EXPECT_EQ(s(stored()), "55") << "the settings are saved before the portal is left";
        EXPECT_TRUE(placementStored());
        EXPECT_TRUE(td->isConnected(TD::Main)) << "the database is still open";
    });
    main->addShutdownStep(TfMain::StoreLayouts, [&] {
        order << QStringLiteral("layouts 1");
        EXPECT_FALSE(main->timeCheck()->isActive()) << "the session check stops first";
        EXPECT_NE(s(stored()), "55") << "layouts come before the settings";
        EXPECT_FALSE(placementStored()) << "layouts come before the placement";
    });
    main->addShutdownStep(TfMain::StoreLayouts, [&] { order << QStringLiteral("layouts 2"); });

    EXPECT_TRUE(main->close());
    EXPECT_EQ(order, (QStringList{QStringLiteral("layouts 1"), QStringLiteral("layouts 2"), QStringLiteral("portal")}));
    EXPECT_FALSE(main->isVisible());
    // After the close, both the main and the upgrade database are disconnected, although the
    // portal step still saw the main one open.
    EXPECT_FALSE(td->isConnected(TD::Main));
    EXPECT_FALSE(td->isConnected(TD::Upgrade));
    EXPECT_TRUE(placementStored());
    // What the close stored is in the file.
    ASSERT_EQ(td->openDatabase(TD::Main, m_env->path(QStringLiteral("Motrix.dll"))), 0);
    EXPECT_EQ(s(stored()), "55");
}

} // namespace
