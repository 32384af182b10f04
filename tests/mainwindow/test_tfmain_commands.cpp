// The main window's commands: the Vehicles button and its menu, login and
// logout with the account limits, the update limit check, printing, the
// licence-plate search, the administrator unlock, deletions and SQL console.
#include "support/httpserver.h"
#include "support/testenv.h"

#include "core/app.h"
#include "core/pictures.h"
#include "core/td.h"
#include "core/ttabval.h"
#include "core/textformat.h"
#include "core/tfinfo.h"
#include "core/ts.h"
#include "mainwindow/accountlimits.h"
#include "mainwindow/adminpages.h"
#include "mainwindow/colorscheme.h"
#include "mainwindow/stocklists.h"
#include "mainwindow/stockselection.h"
#include "mainwindow/tfmain.h"
#include "mainwindow/tfsetup.h"
#include "platform/dialogs.h"
#include "platform/secrets.h"
#include "records/codebooklist.h"
#include "records/tcar.h"
#include "records/tfeditcar.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Converts a `QString` to `std::string` so that gtest can print values in failure messages.
std::string s(const QString &t) { return t.toStdString(); }

// Each test starts from a new environment with windows, with user-scope settings kept in its own
// temporary folder.
class MainCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_user.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_user.path());
        m_env = std::make_unique<TestEnv>(TestEnv::Options{.windows = true});
        app().ts->loadSettings();
        main = app().main;
    }
    void TearDown() override { m_env.reset(); }

    static TS &ts() { return *app().ts; }
    static TD &td() { return *app().td; }
    static void spec(const char *name, const QString &value) { ts().setSpec(QString::fromLatin1(name), value); }
    // Takes the first column of the first row as an int. Most callers pass `COUNT(*)` or a single
    // limit column.
    static int count(const QString &sql) { return td().scalar(sql).toInt(); }
    static QString text(const char *key) { return ts().getText(QString::fromLatin1(key)); }
    static QList<Dialogs::Shown> messages() { return Dialogs::instance().shownOfKind(QStringLiteral("message")); }
    // The description of a filter of the lists, empty when it is not set.
    QString filter(const char *key) const
    {
        for (const StockLists::Filter &f : main->lists()->filters())
            if (f.key == QLatin1String(key))
                return f.description;
        return {};
    }

    // By default the car is of type "O", has a magazine string of fifteen zeros and state "0", so
    // it does not look flagged anywhere.
    static void addCar(const QString &id, const QString &ident, const QString &type = QStringLiteral("O"),
                       const QString &magazine = QStringLiteral("000000000000000"))
    {
        insertRow("tCars", {{"cID", id}, {"cType", type}, {"cIdent", ident}, {"cMagazine", magazine},
                            {"cState", QStringLiteral("0")}, {"cSign", QStringLiteral("SKODA")}});
    }
    // Queues a driver for the next dialog. It fills the name and password fields and presses OK,
    // so it must be pushed before the command that opens the login window.
    static void pushAdminLogin(const QString &name, const QString &code)
    {
        Dialogs::instance().pushDrive([name, code](QDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("logName"))->setText(name);
            d->findChild<QLineEdit *>(QStringLiteral("logPass"))->setText(code);
            d->findChild<QPushButton *>(QStringLiteral("frmBtnOK"))->click();
        });
    }

    QTemporaryDir m_user;
    std::unique_ptr<TestEnv> m_env;
    TfMain *main = nullptr;
};

// ---------------------------------------------------------------- Vehicles button

TEST_F(MainCommands, VehiclesMenuChangesNothingUntilAChoice)
{
    // With this value the button opens a choice menu instead of switching the page.
    ts().setSetting(QStringLiteral("inzTyp"), QStringLiteral("3"));
    int recounts = 0;
    main->hooks().advertisingRecount = [&recounts] { ++recounts; };
    main->show();
    main->mainButton(QStringLiteral("frBtnCars"))->click();
    // Opening the menu alone changes nothing: the page, the recount, the filters, the dataset and
    // the button's checked state all stay as they were.
    EXPECT_TRUE(main->carsMenu()->isVisible());
    EXPECT_EQ(s(main->currentPage()), "pgNews");
    EXPECT_EQ(recounts, 0);
    EXPECT_EQ(main->lists()->listFilterCount(QStringLiteral("car.")), 0);
    EXPECT_FALSE(main->lists()->carDataset()->isOpen());
    EXPECT_FALSE(main->mainButton(QStringLiteral("frBtnCars"))->isChecked());
    // The menu is closed before its actions are triggered directly, so no popup is left open while
    // the page changes.
    main->carsMenu()->hide();

    const struct { const char *item; const char *filter; } choices[] = {
        {"frBtnCarsNew", "nová"}, {"frBtnCarsOld", "ojetá"}, {"frBtnCarsAll", ""},
    };
    for (const auto &c : choices) {
        main->carsMenu()->findChild<QAction *>(QString::fromLatin1(c.item))->trigger();
        EXPECT_EQ(s(main->currentPage()), "pgCars") << c.item;
        EXPECT_EQ(s(filter("car.carNew")), c.filter) << c.item;
        EXPECT_TRUE(main->lists()->carDataset()->isOpen()) << c.item;
    }
    // Each of the three choices runs one recount.
    EXPECT_EQ(recounts, 3);
}

TEST_F(MainCommands, VehiclesButtonWithoutMenuShowsTheListAtOnce)
{
    // One car with state "0" and one with state "100" make the two filters tell them apart, each
    // leaving one row.
    addCar(QStringLiteral("used"), QStringLiteral("U1"));
    insertRow("tCars", {{"cID", QStringLiteral("new")}, {"cType", QStringLiteral("O")}, {"cState", QStringLiteral("100")}});
    // "0" applies no filter and shows both cars. "1" and "2" pick one filter each. The values "x"
    // and "" fall back to the same filter as "1".
    const struct { const char *inzTyp; const char *filter; int rows; } cases[] = {
        {"0", "", 2}, {"1", "ojetá", 1}, {"2", "nová", 1}, {"x", "ojetá", 1}, {"", "ojetá", 1},
    };
    for (const auto &c : cases) {
        // Returning to the news page each time shows that the click itself switches to the car
        // page.
        main->showPage(QStringLiteral("pgNews"));
        ts().setSetting(QStringLiteral("inzTyp"), QString::fromLatin1(c.inzTyp));
        main->mainButton(QStringLiteral("frBtnCars"))->click();
        EXPECT_FALSE(main->carsMenu()->isVisible()) << c.inzTyp;
        EXPECT_EQ(s(main->currentPage()), "pgCars") << c.inzTyp;
        EXPECT_EQ(s(filter("car.carNew")), c.filter) << c.inzTyp;
        EXPECT_EQ(main->lists()->carDataset()->recordCount(), c.rows) << c.inzTyp;
    }
}

// ---------------------------------------------------------------- account limits

struct LimitCase {
    const char *label;
    int oldCars, newCars;
    const char *page;
    bool carsEnabled;
    const char *expectPage;
    const char *message; // expected message line, empty: no message window
};

class AccountLimits : public MainCommands, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(AccountLimits, AppliedAfterLogin)
{
    const LimitCase &c = GetParam();
    // The old limit is written to both the local and the current advertising maximum, and the new
    // one comes from the portal. The two part limits are equal, so parts add no message line.
    spec("inzPos", QStringLiteral("1"));
    spec("locCarsMax", QString::number(c.oldCars));
    spec("webCarsMax", QString::number(c.newCars));
    spec("inzCarsMax", QString::number(c.oldCars));
    spec("partLocMax", QStringLiteral("5")); // parts stay as they are
    spec("partWebMax", QStringLiteral("5"));
    // The button is enabled first, so the cases where the step disables it can be seen.
    main->mainButton(QStringLiteral("frBtnCars"))->setEnabled(true);
    main->showPage(QString::fromLatin1(c.page));
    int refreshes = 0;
    main->hooks().advertisingStatusRefresh = [&refreshes] { ++refreshes; };

    main->accountLimitsStep();

    EXPECT_EQ(main->mainButton(QStringLiteral("frBtnCars"))->isEnabled(), c.carsEnabled);
    EXPECT_EQ(s(main->currentPage()), c.expectPage);
    EXPECT_EQ(ts().getSpecInt(QStringLiteral("inzCarsMax")), c.newCars) << "the portal is the current advertising";
    EXPECT_GE(refreshes, 1);
    // The magazine row's vehicle limit is written only when the limit changed. In
    // `stillZeroOnPartsPage`, old and new are both 0, yet the column still holds 999999, so
    // nothing was written.
    EXPECT_EQ(count(QStringLiteral("SELECT magCars FROM cMag WHERE magID = 'MOTRIX'")),
              c.oldCars != c.newCars ? c.newCars : 999999);
    const QList<Dialogs::Shown> shown = messages();
    if (*c.message == '\0') {
        EXPECT_TRUE(shown.isEmpty()) << s(shown.isEmpty() ? QString() : shown.first().text);
    } else {
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(s(shown.first().caption), s(text("mActual.Update")));
        // The message starts with the update header and a blank line, and ends with the line for
        // this case.
        EXPECT_TRUE(shown.first().text.startsWith(text("mActual.UpdatedActual") + QStringLiteral("\n\n")));
        EXPECT_TRUE(shown.first().text.endsWith(QString::fromUtf8(c.message))) << s(shown.first().text);
    }
}

// Going from 10 to 0 disables the button and leaves the car page. The value 999999 is shown as a
// word, not a number. From 0 to 25 enables the button. When the limit does not change there is no
// window. If the limit stays 0, the button stays disabled, but a page other than the car page is
// kept.
INSTANTIATE_TEST_SUITE_P(Cases, AccountLimits, ::testing::Values(
    LimitCase{"disabledLeavesThePage", 10, 0, "pgCars", false, "pgNews",
              "Odesílání vozidel na portál bylo zakázáno."},
    LimitCase{"unlimited", 10, 999999, "pgCars", true, "pgCars",
              "Limit počtu vozidel na portálu byl změněn z 10 na neomezeně."},
    LimitCase{"enabled", 0, 25, "pgNews", true, "pgNews",
              "Odesílání vozidel na portál bylo povoleno, limit vozidel: 25."},
    LimitCase{"unchanged", 10, 10, "pgCars", true, "pgCars", ""},
    LimitCase{"stillZeroOnPartsPage", 0, 0, "pgParts", false, "pgParts", ""}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(MainCommands, PhotoAndPartLimitsAreStoredAndListed)
{
    // Setting the part web limit to 0 gives the line that disables part sending. Going from 12 to
    // 20 photos gives the line about the photo count.
    spec("partInzPos", QStringLiteral("2")); // another magazine: its limit stays
    spec("partInzMax", QStringLiteral("7"));
    spec("partLocMax", QStringLiteral("5"));
    spec("partWebMax", QStringLiteral("0"));
    spec("fotoMaxAct", QStringLiteral("12"));
    spec("fotoMaxNew", QStringLiteral("20"));
    QStringList lines;
    applyAccountLimits(ts(), td(), lines);
    EXPECT_EQ(s(lines.join('\n')), s(text("mActual.partSendDisable") + '\n' +
                                     QStringLiteral("Nejvyšší počet fotografií u vozidla byl změněn z 12 na 20.")));
    EXPECT_EQ(ts().getSpecInt(QStringLiteral("partInzMax")), 7);
    // The magazine row's parts column takes the web part limit of 0.
    EXPECT_EQ(count(QStringLiteral("SELECT magParts FROM cMag WHERE magID = 'MOTRIX'")), 0);
    // The new photo maximum of 20 is stored both in the settings and in `xSetup`.
    EXPECT_EQ(s(ts().getSetting(QStringLiteral("fotoCount"))), "20");
    EXPECT_EQ(s(td().scalar(QStringLiteral("SELECT sValue FROM xSetup WHERE sName = 'fotoCount'")).toString()), "20");
}

// ---------------------------------------------------------------- login and logout

TEST_F(MainCommands, LoginStepsStopWhenTheSessionFails)
{
    QStringList calls;
    // Builds a hook that records its own name, so the calls list shows which login steps ran and
    // in what order.
    auto hook = [&calls](const char *name) { return [&calls, name] { calls << QString::fromLatin1(name); }; };
    TfMain::Hooks &h = main->hooks();
    h.clearUpdateLists = hook("clear");
    h.fetchAds = hook("ads");
    h.downloadProfile = hook("profile");
    // Setting the web vehicle limit to 0 here means that, with the local limit also at 0, the
    // limits step finds no change during the full login.
    h.readServerParameters = [&calls] {
        calls << QStringLiteral("params");
        app().ts->setSpec(QStringLiteral("webCarsMax"), QStringLiteral("0"));
    };
    h.sendWaitingOffers = hook("offers");
    h.downloadMagazines = hook("magazines");
    h.sendLogoAndPremises = hook("logo");
    h.showOnlineNews = hook("news");
    h.logout = [&calls] { calls << QStringLiteral("logout"); };
    // Empty but set hooks count as connected, so the login button and its neighbours are enabled.
    h.profile = [] {};
    h.uploadRun = [] {};
    h.editorialDownload = [] {};
    h.restoreFromPortal = [] {};

    // A refused login: nothing after it, the logged-out look stays.
    h.login = [&calls] { calls << QStringLiteral("login"); };
    // Button and action states are worked out again from the hooks that are now set.
    main->hooksChanged();
    EXPECT_TRUE(main->mainButton(QStringLiteral("frBtnLogin"))->isVisibleTo(main));
    main->mainButton(QStringLiteral("frBtnLogin"))->click();
    EXPECT_EQ(s(calls.join(',')), "clear,login");
    EXPECT_FALSE(main->mainButton(QStringLiteral("frBtnAkt"))->isVisibleTo(main));
    EXPECT_FALSE(main->timeCheck()->isActive());

    // A session lost in the middle: the steps after it do not run.
    calls.clear();
    h.login = [&calls] {
        calls << QStringLiteral("login");
        app().ts->setSpec(QStringLiteral("comLogin"), QStringLiteral("1"));
    };
    // This hook drops the session after the parameters are read. The steps after that point do not
    // run, and the session check is not started.
    h.updateMakes = [] { app().ts->setSpec(QStringLiteral("comLogin"), QStringLiteral("0")); };
    main->mainButton(QStringLiteral("frBtnLogin"))->click();
    EXPECT_EQ(s(calls.join(',')), "clear,login,ads,profile,params");
    EXPECT_FALSE(main->timeCheck()->isActive());

    // A whole login in the dealer edition.
    calls.clear();
    // An empty `std::function` counts as not connected, so the makes update is skipped in the full
    // login.
    h.updateMakes = {};
    spec("locCarsMax", QStringLiteral("0"));
    main->mainButton(QStringLiteral("frBtnLogin"))->click();
    EXPECT_EQ(s(calls.join(',')), "clear,login,ads,profile,params,offers,magazines,logo,news");
    // A full login starts the session check, resets `comProfil` to "0" and switches the login
    // button to its logout caption and image 1.
    EXPECT_TRUE(main->timeCheck()->isActive());
    EXPECT_EQ(s(ts().getSpec(QStringLiteral("comProfil"))), "0");
    EXPECT_EQ(s(main->mainButton(QStringLiteral("frBtnLogin"))->text()), s(text("fMain.frBtnLoginOff")));
    EXPECT_EQ(main->mainButton(QStringLiteral("frBtnLogin"))->property("imageIndex").toInt(), 1);
    for (const char *b : {"frBtnProfil", "frBtnAkt"})
        EXPECT_TRUE(main->mainButton(QString::fromLatin1(b))->isVisibleTo(main)) << b;
    // The editorial button stays hidden because this is the dealer edition.
    EXPECT_FALSE(main->mainButton(QStringLiteral("frBtnRedakce"))->isVisibleTo(main));
    EXPECT_TRUE(main->action(QStringLiteral("menuImpWeb"))->isEnabled());

    // Logout.
    calls.clear();
    main->mainButton(QStringLiteral("frBtnLogin"))->click();
    // A click while logged in runs only the logout hook. It then clears `comLogin`, stops the
    // check, and restores the caption and image 0.
    EXPECT_EQ(s(calls.join(',')), "logout");
    EXPECT_EQ(s(ts().getSpec(QStringLiteral("comLogin"))), "0");
    EXPECT_FALSE(main->timeCheck()->isActive());
    EXPECT_EQ(s(main->mainButton(QStringLiteral("frBtnLogin"))->text()), s(text("fMain.frBtnLogin")));
    EXPECT_EQ(main->mainButton(QStringLiteral("frBtnLogin"))->property("imageIndex").toInt(), 0);
    for (const char *b : {"frBtnProfil", "frBtnAkt", "frBtnRedakce"})
        EXPECT_FALSE(main->mainButton(QString::fromLatin1(b))->isVisibleTo(main)) << b;
    EXPECT_FALSE(main->action(QStringLiteral("menuImpWeb"))->isEnabled());
}

// Commands whose work is not connected yet are shown where the edition and
// the session show them, and stay disabled; no menu is left empty and no
// entry runs without doing anything.
TEST_F(MainCommands, PortalCommandsAreShownAndDisabledUntilConnected)
{
    addCar(QStringLiteral("c1"), QStringLiteral("AB1"));
    main->showCars(0);
    const auto visible = [this](const char *b) { return main->mainButton(QString::fromLatin1(b))->isVisibleTo(main); };
    const auto enabled = [this](const char *b) { return main->mainButton(QString::fromLatin1(b))->isEnabled(); };
    const auto page = [this](const char *b) { return main->pageButton(QString::fromLatin1(b)); };

    // Logged out, nothing connected.
    main->hooksChanged();
    EXPECT_TRUE(visible("frBtnLogin"));
    EXPECT_FALSE(enabled("frBtnLogin"));
    for (const char *b : {"frBtnProfil", "frBtnAkt", "frBtnRedakce"})
        EXPECT_FALSE(visible(b)) << b << " only while logged in";
    for (const char *b : {"inMainBtnPrint", "inMainBtnSend", "inMainInzerce"}) {
        EXPECT_FALSE(page(b)->isHidden()) << b;
        EXPECT_FALSE(page(b)->isEnabled()) << b;
    }
    EXPECT_FALSE(main->selection()->action(QStringLiteral("inGPPrint"))->isEnabled());
    for (const char *a : {"menuSetProfile", "menuImpWeb", "menuImpDraven"}) {
        EXPECT_TRUE(main->action(QString::fromLatin1(a))->isVisible()) << a;
        EXPECT_FALSE(main->action(QString::fromLatin1(a))->isEnabled()) << a;
    }
    for (const char *a : {"Register Page", "Update Page", "Send Magazine"}) {
        EXPECT_TRUE(main->adminAction(QString::fromLatin1(a))->isVisible()) << a;
        EXPECT_FALSE(main->adminAction(QString::fromLatin1(a))->isEnabled()) << a;
    }
    // Every menu of the menu bar has at least one visible entry that is not a separator.
    for (QMenu *menu : main->menuBar()->findChildren<QMenu *>()) {
        int shown = 0;
        for (QAction *a : menu->actions())
            shown += a->isVisible() && !a->isSeparator();
        EXPECT_GT(shown, 0) << s(menu->objectName()) << " is empty";
    }

    // Logged in: the dealer's buttons appear, still disabled without their work.
    spec("comLogin", QStringLiteral("1"));
    main->hooksChanged();
    for (const char *b : {"frBtnProfil", "frBtnAkt"}) {
        EXPECT_TRUE(visible(b)) << b;
        EXPECT_FALSE(enabled(b)) << b;
    }
    EXPECT_FALSE(visible("frBtnRedakce")) << "editorial edition only";
    EXPECT_FALSE(main->action(QStringLiteral("menuImpWeb"))->isEnabled()) << "no work connected";

    // Connected: enabled, and they run.
    int profiles = 0, restores = 0;
    main->hooks().login = [] {};
    main->hooks().profile = [&profiles] { ++profiles; };
    main->hooks().restoreFromPortal = [&restores] { ++restores; };
    // Returning the size it was given stands in for a print dialog that accepts the font size.
    main->hooks().printDialog = [](int size) { return size; };
    main->hooks().offer = [](const QString &, const QString &) {};
    main->hooks().sendMagazines = [] {};
    main->hooksChanged();
    EXPECT_TRUE(enabled("frBtnLogin"));
    EXPECT_TRUE(enabled("frBtnProfil"));
    EXPECT_TRUE(page("inMainBtnPrint")->isEnabled());
    EXPECT_TRUE(page("inMainBtnSend")->isEnabled());
    EXPECT_TRUE(main->selection()->action(QStringLiteral("inGPPrint"))->isEnabled());
    EXPECT_TRUE(main->adminAction(QStringLiteral("Send Magazine"))->isEnabled());
    EXPECT_TRUE(main->action(QStringLiteral("menuImpWeb"))->isEnabled());
    // Both the profile menu entry and the profile button run the profile hook, which gives 2. The
    // web import entry runs the restore, which gives 1.
    main->action(QStringLiteral("menuSetProfile"))->trigger();
    main->mainButton(QStringLiteral("frBtnProfil"))->click();
    main->action(QStringLiteral("menuImpWeb"))->trigger();
    EXPECT_EQ(profiles, 2);
    EXPECT_EQ(restores, 1);

    // An empty list has nothing to print or send, connected or not.
    td().exec(QStringLiteral("DELETE FROM tCars"));
    main->lists()->carListRefresh();
    EXPECT_FALSE(page("inMainBtnPrint")->isEnabled());
    EXPECT_FALSE(page("inMainBtnSend")->isEnabled());
}

// The editorial office adds vehicles for the advertiser picked on its filter
// panel: the panel is there, "Přidat" waits for an advertiser, and the new
// vehicle belongs to that advertiser.
TEST_F(MainCommands, EditorialOfficeAddsVehiclesForTheChosenAdvertiser)
{
    // Setting the installation type to "2" in the dictionary makes this an editorial installation.
    ts().setText(QStringLiteral("appMain.appType"), QStringLiteral("2"));
    // The office's own user row is not there yet: every advertiser is listed.
    insertRow("tUser", {{"sMain", 0}, {"uwID", "U7"}, {"uType", "1"}, {"uName", "Autobazar Alfa"}});
    App &a = app();
    // The editor needs these objects. They are set on the shared `App` and deleted at the end,
    // with their pointers reset to null.
    a.tabVal = new TtabVal;
    a.car = new Tcar;
    a.editCar = new TfEditCar(main);
    main->applyInstallationKind(true);
    main->show();
    main->showCars(0);
    QWidget *panel = main->findChild<QWidget *>(QStringLiteral("pnMainFiltrRedakce"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    QToolButton *add = main->pageButton(QStringLiteral("inMainBtnAdd"));
    EXPECT_FALSE(add->isEnabled()) << "no advertiser chosen yet";
    StockLists *lists = main->lists();
    lists->fillAdvertiserCombo(lists->advertiserCombo());
    // With one user row the combo holds two entries. Choosing index 1 picks the advertiser and
    // enables Add.
    ASSERT_EQ(lists->advertiserCombo()->count(), 2);
    lists->advertiserComboChosen(1);
    EXPECT_TRUE(add->isEnabled());

    // Without the wizard here, the add command only hands the editor its advertiser.
    main->addCar();
    // The driver fills the four required fields of the car dialog and confirms it.
    Dialogs::instance().pushDrive([](QDialog *d) {
        codebookSelect(d->findChild<QComboBox *>(QStringLiteral("edSign")), QStringLiteral("SKODA"), 1);
        codebookSelect(d->findChild<QComboBox *>(QStringLiteral("edSignMod")), QStringLiteral("Octavia"), 0);
        codebookSelect(d->findChild<QComboBox *>(QStringLiteral("edSkel")), QStringLiteral("KO"), 1);
        codebookSelect(d->findChild<QComboBox *>(QStringLiteral("edColor")), QStringLiteral("FFFFFF"), 1);
        d->findChild<QPushButton *>(QStringLiteral("frmBtnOK"))->click();
    });
    EXPECT_TRUE(a.editCar->newCarOfType(QStringLiteral("O"), QString()));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tCars")), 1);
    // The new car's `cUID` is the advertiser picked in the combo.
    EXPECT_EQ(s(td().scalar(QStringLiteral("SELECT cUID FROM tCars")).toString()), "U7");

    // A dealer has no such panel.
    main->applyInstallationKind(false);
    EXPECT_FALSE(panel->isVisible());
    delete a.tabVal;
    a.tabVal = nullptr;
    delete a.car;
    a.car = nullptr;
}

// ---------------------------------------------------------------- update

struct UpdateCase {
    const char *label;
    // Vehicles flagged at the advertising position.
    int flagged;        // vehicles flagged at the advertising position
    // How many of the flagged vehicles are marked deleted on the portal.
    int deleted;        // of them marked deleted on the portal
    int limit;
    bool carsTicked;
    bool sent;
};

class UpdateLimit : public MainCommands, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateLimit, TooManyFlaggedSendsNothing)
{
    const UpdateCase &c = GetParam();
    // Cars `c0` to `cN−1` are flagged, and the first `deleted` of them get a portal deletion date.
    for (int i = 0; i < c.flagged; ++i) {
        addCar(QStringLiteral("c%1").arg(i), QStringLiteral("ID%1").arg(i), QStringLiteral("O"), QStringLiteral("010000000000000"));
        if (i < c.deleted)
            td().exec(QStringLiteral("UPDATE tCars SET wDel = '2026-01-01' WHERE cID = ?"), {QStringLiteral("c%1").arg(i)});
    }
    // An extra car with a different magazine string must not count towards the limit.
    addCar(QStringLiteral("other"), QStringLiteral("X"), QStringLiteral("O"), QStringLiteral("100000000000000"));
    spec("inzPos", QStringLiteral("2"));
    spec("inzCarsMax", QString::number(c.limit));
    int transactions = 0;
    int uploads = 0;
    TfMain::Hooks &h = main->hooks();
    // The hook stands in for the upload question. It ticks vehicles according to the case and
    // always ticks parts.
    h.askUpload = [&c](bool *cars, bool *parts) {
        *cars = c.carsTicked;
        *parts = true;
        return true;
    };
    // Always opens the transaction and counts the opens, so the test can tell whether an upload
    // was attempted.
    h.openTransaction = [&transactions] { return ++transactions > 0; };
    h.uploadRun = [&uploads] { ++uploads; };

    main->updateButtonClick();

    EXPECT_EQ(uploads, c.sent ? 1 : 0);
    EXPECT_EQ(transactions, c.sent ? 1 : 0);
    const QList<Dialogs::Shown> shown = messages();
    if (c.sent) {
        EXPECT_TRUE(shown.isEmpty());
        // After a send, the session check runs and the update button shows image 4.
        EXPECT_TRUE(main->timeCheck()->isActive());
        EXPECT_EQ(main->mainButton(QStringLiteral("frBtnAkt"))->property("imageIndex").toInt(), 4);
    } else {
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(s(shown.first().caption), s(text("mText.Pozor")));
        // The window shows every "|" as a line break.
        EXPECT_EQ(s(shown.first().text), s(text("mInfo.moreMaxTop") + QStringLiteral("\n - ") + text("mInfo.carsMoreMax") +
                                           '\n' + text("mInfo.moreMaxBot")));
    }
}

// Twelve flagged cars with a limit of 10 are blocked, while 10 of 10 are sent, so the limit itself
// is allowed. Two deleted cars bring 12 down to 10. Leaving vehicles unticked skips the check, and
// a limit of 0 means no limit.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateLimit, ::testing::Values(
    UpdateCase{"twelveOverTen", 12, 0, 10, true, false},
    UpdateCase{"tenOfTen", 10, 0, 10, true, true},
    UpdateCase{"deletedDoNotCount", 12, 2, 10, true, true},
    UpdateCase{"vehiclesNotTicked", 12, 0, 10, false, true},
    UpdateCase{"noLimit", 12, 0, 0, true, true}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(MainCommands, UpdateWithoutTransactionChangesNothing)
{
    int uploads = 0;
    main->hooks().askUpload = [](bool *, bool *) { return true; };
    // When the transaction fails to open, nothing is uploaded and the button's image property is
    // never set.
    main->hooks().openTransaction = [] { return false; };
    main->hooks().uploadRun = [&uploads] { ++uploads; };
    main->updateButtonClick();
    EXPECT_EQ(uploads, 0);
    EXPECT_FALSE(main->mainButton(QStringLiteral("frBtnAkt"))->property("imageIndex").isValid());
}

// The restore from the portal runs only while logged in and once confirmed,
// with the session check stopped meanwhile and started again afterwards.
TEST_F(MainCommands, PortalRestoreRunsOnlyLoggedInAndConfirmedWithTheSessionCheckStopped)
{
    struct Case {
        const char *login;
        bool confirmed;
        int asked;
        int runs;
    };
    // Logged out, the question is not even asked. Logged in and cancelled, it is asked but nothing
    // runs. Only a confirmed restore runs.
    for (const Case &c : {Case{"0", true, 0, 0}, Case{"1", false, 1, 0}, Case{"1", true, 1, 1}}) {
        SCOPED_TRACE(std::string(c.login) + (c.confirmed ? " confirmed" : " cancelled"));
        spec("comLogin", QLatin1String(c.login));
        main->timeCheck()->start();
        int asked = 0, runs = 0;
        // This starts as true so that, when the run never happens, it still matches `runs == 0`.
        bool checkDuringRun = true;
        main->portalRestoreRun([&] { ++asked; return c.confirmed; },
                               [&] {
                                   ++runs;
                                   checkDuringRun = main->timeCheck()->isActive();
                               });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(checkDuringRun, c.runs == 0);
        // The session check is running after each case, including the ones where the run never
        // happened.
        EXPECT_TRUE(main->timeCheck()->isActive());
    }
}

// ---------------------------------------------------------------- print and send

TEST_F(MainCommands, PrintKeepsTheFontSize)
{
    // An empty or non-numeric stored size gives the default of 16. The size returned by the dialog
    // (18, 12 or 14) is what gets stored.
    const struct { const char *stored; int passed; int shown; } cases[] = {
        {"", 16, 18}, {"12", 12, 12}, {"velké", 16, 14},
    };
    for (const auto &c : cases) {
        ts().setSetting(QStringLiteral("report.fontSize"), QString::fromUtf8(c.stored));
        int passed = -1;
        main->hooks().printDialog = [&passed, &c](int size) {
            passed = size;
            return c.shown;
        };
        main->printCommand();
        EXPECT_EQ(passed, c.passed) << c.stored;
        EXPECT_EQ(s(ts().getSetting(QStringLiteral("report.fontSize"))), std::to_string(c.shown)) << c.stored;
    }
}

// ---------------------------------------------------------------- licence-plate search

TEST_F(MainCommands, PlateSearchFindsWithinTheFilteredList)
{
    addCar(QStringLiteral("c1"), QStringLiteral("1AB 2345"));
    addCar(QStringLiteral("c2"), QStringLiteral("5T7 9911"));
    addCar(QStringLiteral("c3"), QStringLiteral("2XY 7788"), QStringLiteral("M"));
    addCar(QStringLiteral("c4"), QStringLiteral("1JK9493"));
    // Choosing type "O" leaves three cars. The motorcycle `c3` is filtered out.
    main->lists()->carTypeChosen(QStringLiteral("O"));
    TQuery &q = *main->lists()->carDataset();
    ASSERT_EQ(q.recordCount(), 3);
    // The match ignores letter case and blanks and can start anywhere in the plate. When nothing
    // matches, the current car stays as it was and one information window appears. Empty or
    // blank-only input does nothing.
    const struct { const char *typed; const char *current; bool message; } cases[] = {
        {"t7 99", "c2", false},    // the middle of the identifier, other letter case
        {"1ab", "c1", false},
        {"xy 77", "c1", true},     // only a motorcycle has it: not in the list
        {"", "c1", false},         // nothing typed, nothing happens
        {"1jk 9493", "c4", false}, // blanks typed that the plate has not
        {"1AB2345", "c1", false},  // blanks the plate has that were not typed
        {" 5t 7  9 ", "c2", false},
        {"   ", "c2", false},      // only blanks: as empty
    };
    int shown = 0;
    for (const auto &c : cases) {
        main->plateBox()->setText(QString::fromUtf8(c.typed));
        main->findChild<QToolButton *>(QStringLiteral("flFiltrSPZFindBtn"))->click();
        EXPECT_EQ(s(q.text(QStringLiteral("cID"))), c.current) << c.typed;
        shown += c.message ? 1 : 0;
        // The message count only grows on cases that expect a message, so every other case must
        // add none.
        ASSERT_EQ(messages().size(), shown) << c.typed;
        if (c.message) {
            EXPECT_EQ(s(messages().last().caption), s(text("mText.Informace")));
            EXPECT_EQ(s(messages().last().text), s(text("mInfo.CarFindSPZNo")));
        }
    }
}

TEST_F(MainCommands, PlateBoxShowsItsHintOnlyWithoutFocus)
{
    main->show();
    main->showPage(QStringLiteral("pgCars"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    QLineEdit *box = main->plateBox();
    // The dictionary texts are applied to the widgets, which sets the box's hint.
    app().ts->dictionary().translateAll(); // as the start does after reading the language file
    EXPECT_EQ(s(box->placeholderText()), s(text("mText.CarFindSPZ"))) << "the hint shows from the start";
    box->setText(QStringLiteral("old"));
    // Giving the box focus clears both the typed text and the hint. Moving focus away brings the
    // hint back.
    box->setFocus();
    QTest::qWait(20);
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_TRUE(box->placeholderText().isEmpty());
    main->findChild<QToolButton *>(QStringLiteral("flFiltrSPZFindBtn"))->setFocus();
    QTest::qWait(20);
    EXPECT_EQ(s(box->placeholderText()), s(text("mText.CarFindSPZ")));
}

TEST_F(MainCommands, AdministratorUnlockFromTheSearchBox)
{
    // The administrator's name is stored as plain text and the code in protected form. The
    // settings are reloaded so that the check reads them.
    td().exec(QStringLiteral("UPDATE xSetup SET sValue = ? WHERE sName = 'adminName'"), {QStringLiteral("správce")});
    td().exec(QStringLiteral("UPDATE xSetup SET sValue = ? WHERE sName = 'adminCode'"), {secrets::protect(QStringLiteral("k-77"))});
    ts().loadSettings();
    const struct { const char *name; const char *code; bool granted; } cases[] = {
        {"správce", "k-78", false}, {"správce", "k-77", true},
    };
    for (const auto &c : cases) {
        pushAdminLogin(QString::fromUtf8(c.name), QString::fromUtf8(c.code));
        main->plateBox()->setText(QStringLiteral("cMotrixAdm"));
        // Emitting the box's signal by name acts as pressing Enter. It opens the administrator
        // login, and the box is cleared whatever the outcome.
        EXPECT_TRUE(QMetaObject::invokeMethod(main->plateBox(), "returnPressed"));
        EXPECT_TRUE(main->plateBox()->text().isEmpty());
        // A wrong code leaves the admin panel at width 0 and `appIsAdmin` empty. The right code
        // sets the width to 57 and the flag to "1".
        EXPECT_EQ(main->adminPanelWidth(), c.granted ? 57 : 0) << c.code;
        EXPECT_EQ(s(ts().getSpec(QStringLiteral("appIsAdmin"))), c.granted ? "1" : "") << c.code;
    }
    // Each attempt opens exactly one login window, and that window's caption is checked.
    const QList<Dialogs::Shown> logins = Dialogs::instance().shownOfKind(QStringLiteral("login"));
    ASSERT_EQ(logins.size(), 2);
    EXPECT_EQ(s(logins.first().caption), "Administrator");
}

// ---------------------------------------------------------------- administrator

TEST_F(MainCommands, AdministratorDeletionsGoOnAfterAnError)
{
    addCar(QStringLiteral("c1"), QStringLiteral("A"));
    insertRow("tFoto", {{"fCar", QStringLiteral("c1")}, {"fFoto", QStringLiteral("f1")}, {"fMain", 1}});
    insertRow("cMagCars", {{"auMag", QStringLiteral("M2")}, {"auCID", QStringLiteral("c1")}});
    insertRow("tUser", {{"sMain", 0}, {"uwID", QStringLiteral("D9")}});
    insertRow("cMag", {{"magID", QStringLiteral("M2")}, {"magName", QStringLiteral("Jiný")}, {"magPos", 2}, {"magTyp", 2}});
    insertRow("cMagRed", {{"reModID", QStringLiteral("R1")}});
    // A table that is gone: its statement fails, the next ones still run.
    ASSERT_TRUE(td().exec(QStringLiteral("DROP TABLE tOffer")));
    main->setAdminMode(true, 57);

    main->adminAction(QStringLiteral("Cars Delete"))->trigger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tCars")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tFoto")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cMagCars")), 0);
    // The failed statement produces one message window, and the car, photo and magazine-car rows
    // are gone anyway.
    ASSERT_EQ(messages().size(), 1) << "the missing table is reported";

    main->adminAction(QStringLiteral("Magazine Delete"))->trigger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cMagRed")), 0);
    // The magazine deletion keeps exactly one `cMag` row and removes every other one.
    EXPECT_EQ(s(td().scalar(QStringLiteral("SELECT magID FROM cMag")).toString()), "MOTRIX");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cMag")), 1);

    main->adminAction(QStringLiteral("User Delete"))->trigger();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tUser")), 0);

    // This is a precondition. Without it, an empty `cCarTy` after the deletion would prove
    // nothing.
    ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM cCarTy")), 0);
    main->adminAction(QStringLiteral("Ciselnik Delete"))->trigger();
    for (const char *t : {"cAcc", "cAcc2", "cAccVal", "cCarTy", "cCarSk", "cPayment", "cPriceType", "cColor", "cMag"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))), 0) << t;
    // The code-table deletion runs without errors, so the message count stays at one.
    EXPECT_EQ(messages().size(), 1);
}

TEST_F(MainCommands, SqlConsole)
{
    addCar(QStringLiteral("c1"), QStringLiteral("A"));
    addCar(QStringLiteral("c2"), QStringLiteral("B"));
    main->adminAction(QStringLiteral("SQL Page"))->trigger();
    EXPECT_EQ(s(main->currentPage()), "pgSQL");
    SqlConsole *console = main->sqlConsole();

    console->memo2()->setPlainText(QStringLiteral("SELECT cID, cIdent FROM tCars ORDER BY cID"));
    // The open button runs the query in the upper box and shows it in the grid. The count label
    // and the column header follow the result.
    console->findChild<QPushButton *>(QStringLiteral("btnOpenSet"))->click();
    EXPECT_EQ(s(console->countLabel()->text()), "2");
    QAbstractItemModel *model = console->grid()->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(s(model->index(1, 1).data().toString()), "B");
    EXPECT_EQ(s(model->headerData(0, Qt::Horizontal).toString()), "cID");

    // Another part reopening the free dataset leaves the grid's rows alone.
    td().tSQL().prepare(QStringLiteral("SELECT 1"));
    td().openQuery(td().tSQL());
    EXPECT_EQ(s(model->index(1, 1).data().toString()), "B");

    console->memo2()->setPlainText(QStringLiteral("DELETE FROM tCars WHERE cID = 'c2'"));
    // The close button runs the upper box as a statement and opens no message window.
    console->findChild<QPushButton *>(QStringLiteral("btnCloseSet"))->click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tCars")), 1);
    EXPECT_TRUE(messages().isEmpty());

    console->memo3()->setPlainText(QStringLiteral("UPDATE tCars SET sSelect = 'X'"));
    console->findChild<QPushButton *>(QStringLiteral("btnExecSql"))->click();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(s(messages().first().caption), "SQL proveden");
    // After `c2` was deleted one car is left, so the update reports one record.
    EXPECT_EQ(s(messages().first().text), "SQL:\nUPDATE tCars SET sSelect = 'X'\nZáznamů:1");

    // Errors go to the data module's report; nothing claims success.
    console->memo2()->setPlainText(QStringLiteral("SELECT nothing FROM noTable"));
    // A failed open returns 0 and empties the count label and the grid.
    EXPECT_EQ(console->openSet(), 0);
    EXPECT_EQ(s(console->countLabel()->text()), "0");
    EXPECT_EQ(console->grid()->model()->rowCount(), 0);
    console->memo3()->setPlainText(QStringLiteral("UPDATE noTable SET x = 1"));
    console->executeSql();
    const QList<Dialogs::Shown> shown = messages();
    // One success message plus two error reports from the data module make three. The last one is
    // not the success caption.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_NE(s(shown.last().caption), "SQL proveden");
}

TEST_F(MainCommands, EditorialPhotoCheckFetchesMissingMainPhotos)
{
    TestHttpServer server;
    // The server answers only for the photo of `c1`. A request for `f-gone` gets no answer, so
    // that photo counts as missing.
    server.on(QStringLiteral("/xchanger/user/D1/images/f-ok.jpg"),
              [](const TestHttpServer::Request &) { return TestHttpServer::text("JPEGDATA", "image/jpeg"); });
    ASSERT_TRUE(server.start());
    spec("comServer", server.url(QStringLiteral("/")).toString());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The list of missing photos is written under `HOME`, so it is pointed at a temporary folder
    // during the check and restored afterwards.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());

    const struct { const char *car; const char *foto; bool local; } cars[] = {
        {"c1", "f-ok", false}, {"c2", "f-gone", false}, {"c3", "f-here", true},
    };
    for (const auto &c : cars) {
        insertRow("tCars", {{"cID", QString::fromLatin1(c.car)}, {"cUID", QStringLiteral("D1")}, {"cType", QStringLiteral("O")},
                            {"wID", QStringLiteral("W-") + QLatin1String(c.car)}});
        insertRow("tFoto", {{"fCar", QString::fromLatin1(c.car)}, {"fFoto", QString::fromLatin1(c.foto)}, {"fMain", 1}});
        if (c.local) {
            // An empty local file makes the main photo of `c3` count as present, so it is not
            // fetched.
            QFile f(ts().getSpec(QStringLiteral("appAdrFoto")) + QLatin1String(c.foto) + QStringLiteral(".jpg"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    main->setAdminMode(true, 57);
    main->adminAction(QStringLiteral("Kontrola fotek - Redakce"))->trigger();
    qputenv("HOME", oldHome);

    // Fetched photos go to the `Test/` subfolder of the photo folder.
    const QString test = ts().getSpec(QStringLiteral("appAdrFoto")) + QStringLiteral("Test/");
    QFile fetched(test + QStringLiteral("f-ok.jpg"));
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetched.readAll(), QByteArray("JPEGDATA"));
    EXPECT_FALSE(QFileInfo::exists(test + QStringLiteral("f-here.jpg"))) << "a photo that is there is not fetched";
    QFile list(home.path() + QStringLiteral("/fotos.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // Each line has the form `user | wID | cID | photo`. Only `c2`, whose photo the server lacks,
    // is listed.
    EXPECT_EQ(s(QString::fromUtf8(list.readAll())), "D1 | W-c2 | c2 | f-gone\n");
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(s(messages().first().text), "Hotovo");
}

// ---------------------------------------------------------------- schemes, logo, news page

TEST_F(MainCommands, SchemeResetsTheListOrder)
{
    StockLists *lists = main->lists();
    insertRow("tCars", {{"cID", "c1"}, {"cType", "O"}, {"cSign", "SKODA"}, {"cKM", 300}});
    insertRow("tCars", {{"cID", "c2"}, {"cType", "O"}, {"cSign", "AUDI"}, {"cKM", 100}});
    main->columnsLoad();
    main->showCars(0);
    // The first click sorts by kilometres ascending and the second switches to descending, so `c1`
    // with 300 km comes first.
    lists->orderByColumn(QStringLiteral("car"), lists->carGrid()->columnOf(QStringLiteral("cKM")));
    lists->orderByColumn(QStringLiteral("car"), lists->carGrid()->columnOf(QStringLiteral("cKM")));
    ASSERT_EQ(s(lists->order(QStringLiteral("car")).field), "cKM");
    ASSERT_EQ(s(lists->order(QStringLiteral("car")).direction), "DESC");
    ASSERT_EQ(s(lists->carDataset()->rowValues(0).at(lists->carDataset()->fieldIndex(QStringLiteral("cID"))).toString()), "c1");
    // Changing the scheme resets the list order to the make column, ascending.
    main->applyColorScheme(4);
    EXPECT_EQ(ColorScheme::currentIndex(), 4);
    EXPECT_EQ(s(lists->order(QStringLiteral("car")).field), "cmSignName");
    EXPECT_EQ(s(lists->order(QStringLiteral("car")).direction), "ASC");
    // The visible list is read again in its new order, its status with it.
    TQuery *q = lists->carDataset();
    ASSERT_EQ(q->recordCount(), 2);
    // The list is read again, so AUDI (`c2`) comes before SKODA.
    EXPECT_EQ(s(q->rowValues(0).at(q->fieldIndex(QStringLiteral("cID"))).toString()), "c2"); // AUDI before SKODA
    EXPECT_EQ(s(lists->statusValue(QStringLiteral("carPan01"))),
              s(fmt(text("Order.Text"), text("Order.Asc"), text("dbCol.sigName"))));
    EXPECT_EQ(s(main->statusPanel(1)->text()), s(lists->statusValue(QStringLiteral("carPan01"))));
    // Going back to scheme 0 keeps the shared scheme state from reaching the tests that follow.
    main->applyColorScheme(0);
}

TEST_F(MainCommands, DealerLogoFallsBackToThePrintLogo)
{
    ts().loadUserValues();
    // The 20-pixel print logo is the fallback. Its width shows when the fallback was used.
    QPixmap print(20, 10);
    print.fill(Qt::blue);
    Pictures::instance().set(QStringLiteral("LOGO_PRINT"), print);
    const QString folder = ts().getSpec(QStringLiteral("appAdrFoto"));
    QImage own(30, 15, QImage::Format_ARGB32);
    own.fill(Qt::transparent);
    ASSERT_TRUE(own.save(folder + QStringLiteral("own.png")));
    QFile bad(folder + QStringLiteral("bad.png"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("no picture");
    bad.close();

    // An empty logo value uses the fallback silently. A missing file or one that is not a picture
    // shows its message and also falls back. Only `own.png` gives width 30.
    const struct { const char *logo; const char *message; int width; } cases[] = {
        {"", nullptr, 20},
        {"own.png", nullptr, 30},
        {"missing.png", "mInfo.LogoFileNotExist", 20},
        {"bad.png", "mInfo.LogoBadFormat", 20},
    };
    int shown = 0;
    for (const auto &c : cases) {
        ts().setUserValue(QStringLiteral("uLogo"), QString::fromLatin1(c.logo));
        main->dealerLogoLoad();
        EXPECT_EQ(main->dealerLogo().width(), c.width) << c.logo;
        EXPECT_EQ(main->dealerLogoPrint().width(), c.width) << c.logo;
        shown += c.message ? 1 : 0;
        ASSERT_EQ(messages().size(), shown) << c.logo;
        if (c.message) {
            EXPECT_EQ(s(messages().last().text), s(text(c.message))) << c.logo;
        }
    }
    // Transparent parts: the scheme's colour on screen, white in print.
    ts().setUserValue(QStringLiteral("uLogo"), QStringLiteral("own.png"));
    main->dealerLogoLoad();
    // A transparent pixel becomes the scheme's base colour on screen and white in the print logo.
    EXPECT_EQ(main->dealerLogo().toImage().pixelColor(1, 1), ColorScheme::current().base);
    EXPECT_EQ(main->dealerLogoPrint().toImage().pixelColor(1, 1), QColor(Qt::white));
    // The picture store is shared, so the print logo is removed again.
    Pictures::instance().clear();
}

TEST_F(MainCommands, NewsPageSwallowsTheRightButton)
{
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    // Counts the press events that reach the button. It returns false, so the events continue as
    // usual.
    struct Probe : QObject {
        int presses = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            presses += e->type() == QEvent::MouseButtonPress ? 1 : 0;
            return false;
        }
    } probe;
    QWidget *target = main->mainButton(QStringLiteral("frBtnNews")); // on every page
    target->installEventFilter(&probe);
    // While the news page shows, right presses are dropped before they reach the button's own
    // filters, and left presses still pass. On the car page right presses reach the button.
    const struct { const char *page; Qt::MouseButton button; int reaches; } cases[] = {
        {"pgNews", Qt::RightButton, 0}, {"pgNews", Qt::LeftButton, 1}, {"pgCars", Qt::RightButton, 1},
    };
    for (const auto &c : cases) {
        main->showPage(QString::fromLatin1(c.page));
        probe.presses = 0;
        QTest::mousePress(target, c.button);
        QTest::mouseRelease(target, c.button);
        EXPECT_EQ(probe.presses, c.reaches) << c.page << " " << int(c.button);
    }
}

TEST_F(MainCommands, TitleRightClickOpensTheColumnChooserOfThatList)
{
    app().setup = new TfSetup(main);
    app().setup->setLists(main->lists());
    main->columnsLoad();
    for (StockGrid *grid : {main->lists()->carGrid(), main->lists()->partGrid()}) {
        QString list;
        int entries = -1;
        int tabs = 0;
        // The driver records which list the setup dialog opened for, how many columns it lists and
        // how many tabs are visible, then closes it with OK.
        Dialogs::instance().pushDrive([&](QDialog *d) {
            auto *setup = static_cast<TfSetup *>(d);
            list = setup->colType()->text();
            entries = setup->colList()->count();
            for (int i = 0; i < setup->mainPage()->count(); ++i)
                tabs += setup->mainPage()->isTabVisible(i) ? 1 : 0;
            d->done(TfSetup::ResultOK);
        });
        emit grid->titleRightClicked();
        EXPECT_EQ(s(list), s(grid->list()));
        EXPECT_EQ(entries, grid->stockModel()->columnCount()) << s(grid->list());
        EXPECT_EQ(tabs, 1) << "only the column page";
    }
    // Both queued drivers were used, so each grid opened the dialog once.
    EXPECT_EQ(Dialogs::instance().pending(), 0);
}

TEST_F(MainCommands, SetupPageShowsTheListState)
{
    addCar(QStringLiteral("c1"), QStringLiteral("A"));
    main->lists()->carTypeChosen(QStringLiteral("O"));
    main->adminAction(QStringLiteral("Setup Page"))->trigger();
    EXPECT_EQ(s(main->currentPage()), "pgSet");
    SetupPage *page = main->setupPage();
    EXPECT_EQ(s(page->memo1()->toPlainText()), s(main->lists()->lastCarQuery()));
    EXPECT_TRUE(page->memo1()->toPlainText().startsWith(QStringLiteral("SELECT *")));
    ASSERT_EQ(page->filterGrid()->rowCount(), 1);
    EXPECT_EQ(s(page->filterGrid()->item(0, 0)->text()), "car.carType");
    // The status grid has eight rows. The first one carries the value of status panel `carPan00`.
    EXPECT_EQ(page->statusGrid()->rowCount(), 8);
    EXPECT_EQ(s(page->statusGrid()->item(0, 1)->text()), s(main->lists()->statusValue(QStringLiteral("carPan00"))));
    EXPECT_TRUE(page->joinList()->toPlainText().contains(QStringLiteral("carOwner")));
}

} // namespace
