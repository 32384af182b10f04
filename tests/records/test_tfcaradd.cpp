// The new-vehicle wizard, driven headlessly through the dialog script: start
// page by setting, categories and their codes, body groups of the special
// machines from the shipped codebooks, cancelling, the type-change mode,
// translation, colours and pictures; and the category lookups behind it.
#include "support/testenv.h"

#include "core/app.h"
#include "core/pictures.h"
#include "core/td.h"
#include "core/ts.h"
#include "mainwindow/colorscheme.h"
#include "mainwindow/tfmain.h"
#include "platform/dialogs.h"
#include "records/tfcaradd.h"
#include "records/vehiclecategories.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Converts to std::string so that EXPECT_EQ compares plain strings and prints any mismatch as
// readable text.
std::string s(const QString &t) { return t.toStdString(); }

// Each test gets a fresh environment with windows and one wizard. The test runs that wizard
// through the dialog script and records every request it makes to open a new vehicle.
class Wizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The environment is built per test and destroyed in TearDown, so settings written through
        // setStartCode or rows deleted by a test reach no other test.
        m_env = std::make_unique<TestEnv>(TestEnv::Options{.windows = true});
        wizard = new TfCarAdd(app().main); // the main window owns it, as in the program
        // Each request is stored as "type|group", so a plain type with no group is recorded as,
        // for example, "M|", and a special machine as "S|ZTR".
        wizard->setNewVehicleHandler([this](const QString &type, const QString &group) {
            opened.append(type + '|' + group);
        });
    }
    void TearDown() override
    {
        // The picture store is a singleton that outlives the environment, so images set by
        // SidePicturesCarryTheEditionLogo would otherwise still be present for later tests.
        Pictures::instance().clear();
        m_env.reset();
    }

    // The start page follows this setting: "0" opens page 1, "1" opens page 2, "2" opens page 3,
    // and "3" opens page 2 without navigation, as the start-page test pins down.
    static void setStartCode(const char *code)
    {
        app().ts->writeSettingDirect(QStringLiteral("appNewType"), QLatin1String(code));
    }

    // Result code of carAddRun together with the type and group the wizard still reports after it
    // returned; after a cancel both are empty.
    struct Outcome {
        int result = 0;
        QString type;
        QString group;
    };
    // Runs the wizard with drive working it from inside its event loop.
    Outcome run(const std::function<void(TfCarAdd *)> &drive, int mode = TfCarAdd::NewVehicle)
    {
        // The dialog the script passes in is the wizard itself, so the static cast only restores
        // its type.
        Dialogs::instance().pushDrive([drive](QDialog *d) { drive(static_cast<TfCarAdd *>(d)); });
        Outcome o;
        o.result = wizard->carAddRun(mode);
        o.type = wizard->carType();
        o.group = wizard->carGrp();
        return o;
    }

    // Clicks the centre of the row's rectangle on the viewport, so the choice goes through the
    // same mouse path as a user's click rather than through setCurrentRow.
    static void clickItem(QListWidget *list, int row)
    {
        const QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }

    // Item texts in display order, so the first and last entries can be compared with the
    // codebook's ordering.
    static QStringList listed(QListWidget *list)
    {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }

    std::unique_ptr<TestEnv> m_env;
    TfCarAdd *wizard = nullptr;
    QStringList opened; // what the new-vehicle handler was asked to open
};

// ---------------------------------------------------------------- start page

TEST_F(Wizard, StartPageAndNavigationFollowTheSetting)
{
    // A null setting deletes the row instead, which tests the fallback: it behaves like "0" and
    // reads back as "0" afterwards.
    const struct Case {
        const char *setting; // nullptr: no row in the settings table
        int page;
        bool navigation;
    } cases[] = {
        {nullptr, TfCarAdd::PageCar1, true},
        {"0", TfCarAdd::PageCar1, true},
        {"1", TfCarAdd::PageCar2, true},
        {"2", TfCarAdd::PageCar3, false},
        {"3", TfCarAdd::PageCar2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "missing");
        // The delete matches the name case-insensitively, so the row goes whatever case it was
        // stored in.
        if (c.setting)
            setStartCode(c.setting);
        else
            app().td->exec(QStringLiteral("DELETE FROM xSetup WHERE UPPER(sName) = 'APPNEWTYPE'"));
        // The page starts at -1, so a drive that never ran cannot pass the page check.
        int page = -1;
        bool prevShown = false, nextShown = false, prevEnabled = false, nextEnabled = false, picture = false;
        const Outcome o = run([&](TfCarAdd *w) {
            page = w->mainPages()->currentIndex();
            prevShown = w->prevButton()->isVisible();
            nextShown = w->nextButton()->isVisible();
            prevEnabled = w->prevButton()->isEnabled();
            nextEnabled = w->nextButton()->isEnabled();
            // The picture side page is expected on every start page, including page 3.
            picture = w->sidePages()->currentWidget() == w->picturePage();
            // Every case ends with the cancel button, so each run must return Cancel and open
            // nothing.
            w->cancelButton()->click();
        });
        EXPECT_EQ(o.result, TfCarAdd::Cancel);
        EXPECT_EQ(page, c.page);
        EXPECT_EQ(prevShown, c.navigation);
        EXPECT_EQ(nextShown, c.navigation);
        EXPECT_TRUE(picture);
        // Enabled states are checked only where navigation is shown. Page 1 has nowhere to go back
        // to and page 2 nowhere to go forward. Case "3" reaches page 2 without navigation, yet the
        // enabled states are still checked there.
        if (c.page == TfCarAdd::PageCar1) {
            EXPECT_FALSE(prevEnabled);
            EXPECT_TRUE(nextEnabled);
        } else if (c.page == TfCarAdd::PageCar2) {
            EXPECT_TRUE(prevEnabled);
            EXPECT_FALSE(nextEnabled);
        }
        // Running the wizard does not rewrite the setting; a missing row reads back as "0".
        EXPECT_EQ(s(app().ts->readSettingDirect(QStringLiteral("appNewType"))), c.setting ? c.setting : "0");
    }
    EXPECT_TRUE(opened.isEmpty());
    // Five cases make five runs, and each run shows exactly one wizard.
    EXPECT_EQ(Dialogs::instance().shownOfKind(QStringLiteral("wizard")).size(), 5);
}

TEST_F(Wizard, NavigationKeepsTheGroupListOfTheSpecialPage)
{
    setStartCode("0");
    run([&](TfCarAdd *w) {
        // addBtn10 sits on page 1 like the plain types, but instead of closing with a code it
        // turns to page 2 and leaves the wizard open.
        w->categoryButton(QStringLiteral("addBtn10"))->click(); // special machines
        EXPECT_EQ(w->mainPages()->currentIndex(), TfCarAdd::PageCar2);
        EXPECT_TRUE(w->prevButton()->isEnabled());
        EXPECT_FALSE(w->nextButton()->isEnabled());
        EXPECT_TRUE(w->isVisible()) << "the special button only turns the page";

        // Choosing a special category on page 2 swaps the side panel from the picture to that
        // category's group list.
        w->categoryButton(QStringLiteral("addBtn11"))->click();
        ASSERT_EQ(w->sidePages()->currentWidget(), w->listPage());
        // The side panel follows the main page: back on page 1 it shows the picture, and forward
        // again the list chosen earlier comes back.
        w->prevButton()->click();
        EXPECT_EQ(w->mainPages()->currentIndex(), TfCarAdd::PageCar1);
        EXPECT_EQ(w->sidePages()->currentWidget(), w->picturePage());
        EXPECT_FALSE(w->prevButton()->isEnabled());
        w->nextButton()->click();
        EXPECT_EQ(w->mainPages()->currentIndex(), TfCarAdd::PageCar2);
        EXPECT_EQ(w->sidePages()->currentWidget(), w->listPage());
        w->cancelButton()->click();
    });
}

// ---------------------------------------------------------------- categories

TEST_F(Wizard, EveryVehicleTypeButtonClosesWithItsCode)
{
    // Page-1 buttons are reached from start "0" and page-3 buttons from start "2". Each closes
    // with a one-letter code and no group, for example addBtn03 returns "M".
    const struct Case {
        const char *start;
        const char *button;
        const char *code;
    } cases[] = {
        {"0", "addBtn01", "O"}, {"0", "addBtn02", "N"}, {"0", "addBtn03", "M"}, {"0", "addBtn04", "B"},
        {"0", "addBtn05", "W"}, {"0", "addBtn06", "P"}, {"0", "addBtn07", "L"}, {"0", "addBtn08", "A"},
        {"2", "addBtn31", "N"}, {"2", "addBtn32", "B"}, {"2", "addBtn33", "P"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        setStartCode(c.start);
        // Cleared per case so the handler check sees only this run's request.
        opened.clear();
        const Outcome o = run([&](TfCarAdd *w) {
            QToolButton *b = w->categoryButton(QLatin1String(c.button));
            ASSERT_NE(b, nullptr);
            // A button on a hidden page could still be clicked in code, so the test first proves
            // it is on the page in front.
            ASSERT_EQ(w->mainPages()->currentWidget(), b->parentWidget()) << "button on another page";
            b->click();
        });
        EXPECT_EQ(o.result, TfCarAdd::Ok);
        EXPECT_EQ(s(o.type), c.code);
        EXPECT_EQ(s(o.group), "");
        // The handler is called once, for example with "M|" for addBtn03.
        EXPECT_EQ(opened, QStringList{QLatin1String(c.code) + '|'});
    }
}

// Special categories list their body groups from the codebook, and one click on a group closes the
// wizard. For example, addBtn11 lists 8 groups from "Traktory" to "Ostatní zemědělská technika",
// and clicking the first returns type "S" with group "ZTR", so the handler receives "S|ZTR".
TEST_F(Wizard, SpecialCategoryListsItsBodyGroupsAndReturnsTheChosenOne)
{
    // Groups of the shipped codebook: count, first and last in skeOrd order.
    const struct Case {
        const char *start;
        const char *button;
        int count;
        const char *first;
        const char *last;
        // Code returned when row 0, the first group in display order, is clicked.
        const char *firstGroup;
    } cases[] = {
        {"1", "addBtn11", 8, "Traktory", "Ostatní zemědělská technika", "ZTR"},
        {"1", "addBtn12", 8, "Rypadla", "Ostatní stavební technika", "SRY"},
        {"1", "addBtn13", 5, "Vysokozdvižné vozíky", "Ostatní skladová technika", "VVZ"},
        {"1", "addBtn14", 5, "Harvestory", "Ostatní lesnická technika", "FHA"},
        {"1", "addBtn15", 5, "Úklid a čištění", "Ostatní komunální technika", "KZA"},
        {"2", "addBtn34", 8, "Traktory", "Ostatní zemědělská technika", "ZTR"},
        {"2", "addBtn38", 5, "Úklid a čištění", "Ostatní komunální technika", "KZA"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        setStartCode(c.start);
        opened.clear();
        QStringList names;
        bool listShown = false, noneSelected = false, pressed = false, stillOpen = false;
        const Outcome o = run([&](TfCarAdd *w) {
            QToolButton *b = w->categoryButton(QLatin1String(c.button));
            b->click();
            // The category button stays checked after the click, marking the list shown beside it.
            pressed = b->isChecked();
            stillOpen = w->isVisible();
            names = listed(w->groupList());
            listShown = w->sidePages()->currentWidget() == w->listPage();
            // The list opens with neither a selection nor a current row, so the user must pick a
            // group; nothing is preselected.
            noneSelected = w->groupList()->selectedItems().isEmpty() && w->groupList()->currentRow() < 0;
            // A single click on a row accepts it and closes the wizard with Ok.
            clickItem(w->groupList(), 0);
        });
        ASSERT_EQ(names.size(), c.count) << s(names.join(", "));
        EXPECT_EQ(s(names.first()), c.first);
        EXPECT_EQ(s(names.last()), c.last);
        EXPECT_TRUE(pressed);
        EXPECT_TRUE(stillOpen);
        EXPECT_TRUE(listShown);
        EXPECT_TRUE(noneSelected);
        EXPECT_EQ(o.result, TfCarAdd::Ok);
        EXPECT_EQ(s(o.type), "S");
        EXPECT_EQ(s(o.group), c.firstGroup);
        EXPECT_EQ(opened, QStringList{QStringLiteral("S|") + QLatin1String(c.firstGroup)});
    }
}

// Once the rows that addBtn15 lists are deleted, the category has no groups. The wizard then keeps
// the picture panel and stays open with type "S" and no group, until another choice ends it.
TEST_F(Wizard, CategoryWithoutGroupsStaysOpenUntilAnotherChoice)
{
    setStartCode("1");
    ASSERT_TRUE(app().td->exec(QStringLiteral("DELETE FROM cCarSk WHERE skeTyp = 'SKXX'")));
    const Outcome o = run([&](TfCarAdd *w) {
        w->categoryButton(QStringLiteral("addBtn15"))->click();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->groupList()->count(), 0);
        EXPECT_EQ(w->sidePages()->currentWidget(), w->picturePage());
        // The type is already "S" while no group has been picked.
        EXPECT_EQ(s(w->carType()), "S");
        // Another category with groups, then back to a plain vehicle type.
        w->categoryButton(QStringLiteral("addBtn12"))->click();
        EXPECT_EQ(w->sidePages()->currentWidget(), w->listPage());
        w->categoryButton(QStringLiteral("addBtn15"))->click();
        EXPECT_EQ(w->groupList()->count(), 0);
        EXPECT_EQ(w->sidePages()->currentWidget(), w->picturePage());
        // Going back to page 1 and choosing a plain type ends with "M" and an empty group, so the
        // earlier "S" does not stick.
        w->prevButton()->click();
        w->categoryButton(QStringLiteral("addBtn03"))->click();
    });
    EXPECT_EQ(o.result, TfCarAdd::Ok);
    EXPECT_EQ(s(o.type), "M");
    EXPECT_EQ(s(o.group), "");
}

// Category buttons on one page act as a toggle group: a new choice releases the old one, and a
// second click releases the current one. A new run starts with nothing checked.
TEST_F(Wizard, TogglesKeepOneButtonPressedPerPageAndRunsReleaseThem)
{
    setStartCode("1");
    run([&](TfCarAdd *w) {
        QToolButton *sz = w->categoryButton(QStringLiteral("addBtn11"));
        QToolButton *ss = w->categoryButton(QStringLiteral("addBtn12"));
        sz->click();
        ss->click();
        EXPECT_FALSE(sz->isChecked());
        EXPECT_TRUE(ss->isChecked());
        // The list is refilled with addBtn12's groups, whose first entry is "Rypadla".
        EXPECT_EQ(s(w->groupList()->item(0)->text()), "Rypadla");
        ss->click(); // a second click releases
        EXPECT_FALSE(ss->isChecked());
        w->categoryButton(QStringLiteral("addBtn13"))->click();
        w->cancelButton()->click();
    });
    // The second run starts on page 3 and must show no trace of the buttons checked in the first
    // run.
    setStartCode("2");
    run([&](TfCarAdd *w) {
        for (QToolButton *b : w->categoryButtons())
            EXPECT_FALSE(b->isChecked()) << s(b->objectName());
        EXPECT_EQ(w->groupList()->count(), 0);
        EXPECT_EQ(w->sidePages()->currentWidget(), w->picturePage());
        for (QToolButton *b : w->categoryButtons())
            EXPECT_EQ(b->isCheckable(), b->objectName() > QLatin1String("addBtn10")) << s(b->objectName());
        w->cancelButton()->click();
    });
}

// ---------------------------------------------------------------- ending

TEST_F(Wizard, CancelReturnsNothingWhicheverWayItEnds)
{
    // Every way of ending the wizard after a type has been picked returns Cancel and clears both
    // type and group, so a half-made choice never reaches the caller.
    setStartCode("1");
    const struct Case {
        const char *name;
        std::function<void(TfCarAdd *)> finish;
    } cases[] = {
        {"cancel button", [](TfCarAdd *w) { w->cancelButton()->click(); }},
        {"escape", [](TfCarAdd *w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"window closed", [](TfCarAdd *w) { w->close(); }},
        {"left open", [](TfCarAdd *) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = run([&](TfCarAdd *w) {
            w->categoryButton(QStringLiteral("addBtn11"))->click(); // type "S" picked, no group yet
            c.finish(w);
        });
        EXPECT_EQ(o.result, TfCarAdd::Cancel);
        EXPECT_EQ(s(o.type), "");
        EXPECT_EQ(s(o.group), "");
    }
    // Unattended: the wizard is not shown and ends as cancelled.
    Dialogs::instance().setMode(Dialogs::Mode::Batch);
    EXPECT_EQ(wizard->carAddRun(TfCarAdd::NewVehicle), TfCarAdd::Cancel);
    Dialogs::instance().setMode(Dialogs::Mode::Scripted);
    // No ending, scripted or batch, asked the handler to open a vehicle.
    EXPECT_TRUE(opened.isEmpty());
}

// Return in the group list with no current row raises a warning and leaves the wizard open. Return
// again on row 2 accepts, and row 2 of addBtn14's list is "FSK".
TEST_F(Wizard, AcceptWithoutASelectedGroupWarnsAndStaysOpen)
{
    setStartCode("1");
    bool openAfterWarning = false;
    Dialogs::instance().pushDrive([&](QDialog *d) {
        auto *w = static_cast<TfCarAdd *>(d);
        w->categoryButton(QStringLiteral("addBtn14"))->click();
        QTest::keyClick(w->groupList(), Qt::Key_Return);
        openAfterWarning = w->isVisible();
        w->groupList()->setCurrentRow(2);
        QTest::keyClick(w->groupList(), Qt::Key_Return);
    });
    // Answers the warning that the first Return raises.
    Dialogs::instance().pushResult(1); // the warning's OK
    EXPECT_EQ(wizard->carAddRun(TfCarAdd::NewVehicle), TfCarAdd::Ok);
    const QList<Dialogs::Shown> messages = Dialogs::instance().shownOfKind(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().scripted);
    EXPECT_EQ(s(messages.first().caption), s(app().ts->getText(QStringLiteral("mText.Pozor"))));
    // Newlines become '|' on both sides, so a multi-line difference prints on one line.
    EXPECT_EQ(s(QString(messages.first().text).replace('\n', '|')),
              s(app().ts->getText(QStringLiteral("mText.KategorieNevybrana")).replace('\n', '|')));
    EXPECT_TRUE(openAfterWarning);
    EXPECT_EQ(s(wizard->carGrp()), "FSK");
    EXPECT_EQ(opened, QStringList{QStringLiteral("S|FSK")});
}

// ---------------------------------------------------------------- type change

TEST_F(Wizard, TypeChangeStartsOnTheSpecialPageAndOpensNothing)
{
    for (const char *setting : {"0", "2"}) {
        SCOPED_TRACE(setting);
        setStartCode(setting);
        opened.clear();
        int page = -1;
        bool navigation = true;
        const Outcome o = run(
            [&](TfCarAdd *w) {
                page = w->mainPages()->currentIndex();
                navigation = w->prevButton()->isVisible() || w->nextButton()->isVisible();
                w->categoryButton(QStringLiteral("addBtn12"))->click();
                // Row 1 of addBtn12's list is "SRN", which the run must return.
                clickItem(w->groupList(), 1);
            },
            TfCarAdd::TypeChange);
        EXPECT_EQ(page, TfCarAdd::PageCar2);
        EXPECT_FALSE(navigation);
        EXPECT_EQ(o.result, TfCarAdd::Ok);
        EXPECT_EQ(s(o.type), "S");
        EXPECT_EQ(s(o.group), "SRN");
        EXPECT_TRUE(opened.isEmpty()) << "the caller reads the choice itself";
        EXPECT_EQ(s(app().ts->readSettingDirect(QStringLiteral("appNewType"))), setting);
    }
}

// ---------------------------------------------------------------- texts

TEST_F(Wizard, TranslatesEveryMarkedControlAndTheCategoryCaptions)
{
    // The wizard is registered in the dictionary as window "fCarAdd". Translating everything must
    // leave no key missing and show no system dialog.
    Dictionary &dict = app().ts->dictionary();
    EXPECT_EQ(dict.window(QStringLiteral("fCarAdd")), wizard);
    dict.translateAll();
    EXPECT_TRUE(dict.missingKeys().isEmpty()) << s(dict.missingKeys().join(", "));
    EXPECT_TRUE(Dialogs::instance().shownOfKind(QStringLiteral("system")).isEmpty());

    EXPECT_EQ(s(wizard->windowTitle()), s(app().ts->getText(QStringLiteral("fCarAdd.Caption"))));
    // Each child whose "tr" property is true must show the text of "fCarAdd." followed by its
    // object name. Text is taken from buttons and labels, and at least seven such controls must
    // exist.
    int marked = 0;
    for (QObject *o : wizard->findChildren<QObject *>()) {
        if (!o->property("tr").toBool())
            continue;
        ++marked;
        QString text;
        if (auto *b = qobject_cast<QAbstractButton *>(o))
            text = b->text();
        else if (auto *l = qobject_cast<QLabel *>(o))
            text = l->text();
        const QString key = QStringLiteral("fCarAdd.") + o->objectName();
        EXPECT_TRUE(dict.contains(key)) << s(key);
        EXPECT_EQ(s(text), s(dict.getTextQuiet(key))) << s(key);
    }
    EXPECT_GE(marked, 7);

    // Captions by category code; the warehouse and forestry codes use other keys.
    const struct Case {
        const char *button;
        const char *key;
    } cases[] = {
        {"addBtn01", "xCarTyp.O"},  {"addBtn10", "xCarTyp.S"},  {"addBtn11", "xCarTyp.SZ"},
        {"addBtn13", "xCarTyp.ST"}, {"addBtn14", "xCarTyp.SL"}, {"addBtn31", "xCarTyp.N"},
        {"addBtn36", "xCarTyp.ST"}, {"addBtn37", "xCarTyp.SL"}, {"addBtn38", "xCarTyp.SK"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(s(wizard->categoryButton(QLatin1String(c.button))->text()),
                  s(dict.getTextQuiet(QLatin1String(c.key))))
            << c.button;
    // Every category button ends up with a caption, and none is empty or starts with '#'.
    for (QToolButton *b : wizard->categoryButtons())
        EXPECT_FALSE(b->text().isEmpty() || b->text().startsWith('#')) << s(b->objectName());
}

// ---------------------------------------------------------------- look

TEST_F(Wizard, SidePicturesCarryTheEditionLogo)
{
    // Solid colours let single pixels tell the sources apart: red for the login picture, green for
    // the third page, blue for the logo.
    QImage login(200, 460, QImage::Format_RGB32);
    login.fill(Qt::red);
    QImage third(200, 460, QImage::Format_RGB32);
    third.fill(Qt::green);
    QImage logo(120, 32, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    Pictures &store = Pictures::instance();
    store.set(QStringLiteral("LOGO_LOGIN"), QPixmap::fromImage(login));
    store.set(QStringLiteral("LOGO_NEWCAR3"), QPixmap::fromImage(third));
    store.set(QStringLiteral("LOGO_SMALL"), QPixmap::fromImage(logo));
    store.set(QStringLiteral("x-ST"), QPixmap::fromImage(logo.scaled(32, 24)));
    wizard->applyPictures();

    // Pages 0 and 1 use the login picture (red) and page 2 the third-page picture (green).
    const QColor base[] = {Qt::red, Qt::red, Qt::green};
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        const QImage img = wizard->sidePicture(page).toImage();
        ASSERT_FALSE(img.isNull());
        // The probes put the logo's top-left corner at (1, 447): one pixel to the left and one
        // above still show the background, while (1, 447) and (120, 470) fall inside a 120 by 32
        // logo placed there.
        EXPECT_EQ(img.pixelColor(100, 100), base[page]);
        EXPECT_EQ(img.pixelColor(0, 447), base[page]);
        EXPECT_EQ(img.pixelColor(1, 447), QColor(Qt::blue));
        EXPECT_EQ(img.pixelColor(120, 470), QColor(Qt::blue));
        EXPECT_EQ(img.pixelColor(1, 446), base[page]);
    }
    // The "x-ST" picture becomes the icon of both ST buttons, addBtn13 and addBtn36, while
    // addBtn01, which has no picture set, stays without one.
    EXPECT_FALSE(wizard->categoryButton(QStringLiteral("addBtn13"))->icon().isNull());
    EXPECT_FALSE(wizard->categoryButton(QStringLiteral("addBtn36"))->icon().isNull());
    EXPECT_TRUE(wizard->categoryButton(QStringLiteral("addBtn01"))->icon().isNull());

    // The picture page shows the picture of the category page in front.
    setStartCode("2");
    QColor shown;
    run([&](TfCarAdd *w) {
        // Started on page 3, the picture label shows that page's green picture.
        shown = w->findChild<QLabel *>(QStringLiteral("imgSub"))->pixmap().toImage().pixelColor(100, 100);
        w->cancelButton()->click();
    });
    EXPECT_EQ(shown, QColor(Qt::green));
}

// Colour scheme 1 must reach the wizard window, the group panel and the list highlight, while the
// panel title keeps a fixed blue. Rows are 20 pixels high and drawn by the list itself.
TEST_F(Wizard, GroupPanelTakesTheSchemeAndDrawsItsItems)
{
    ColorScheme::apply(1);
    const ColorScheme scheme = ColorScheme::current();
    setStartCode("1");
    QImage grabbed;
    QRect first, second;
    QColor panel, title, window, highlight;
    run([&](TfCarAdd *w) {
        window = w->palette().color(QPalette::Window);
        panel = w->findChild<QWidget *>(QStringLiteral("addSkeletPanel"))->palette().color(QPalette::Window);
        title = w->findChild<QLabel *>(QStringLiteral("addSkeletPanelTitle"))->palette().color(QPalette::Window);
        w->categoryButton(QStringLiteral("addBtn11"))->click();
        QListWidget *list = w->groupList();
        list->item(1)->setSelected(true);
        first = list->visualItemRect(list->item(0));
        second = list->visualItemRect(list->item(1));
        grabbed = list->viewport()->grab().toImage();
        highlight = list->palette().color(QPalette::Highlight);
        w->cancelButton()->click();
    });
    // Scheme 0 is restored before any check, so a failing ASSERT cannot leave scheme 1 active for
    // later tests.
    ColorScheme::apply(0);
    EXPECT_EQ(window, scheme.base);
    EXPECT_EQ(panel, scheme.panel);
    EXPECT_EQ(title, QColor(0x59, 0x8F, 0xFF));
    EXPECT_EQ(first.height(), 20);
    // QRect::bottom is top + height - 1, so rows touch with no gap: a first row at 0 ends at 19,
    // and the second starts at 20.
    EXPECT_EQ(second.top(), first.bottom() + 1);
    ASSERT_FALSE(grabbed.isNull());
    EXPECT_EQ(highlight, scheme.accent);
    // Background fills the row; the text starts 5 pixels in.
    for (int x = 0; x < 5; ++x) {
        // Sampled halfway down each row; the selected second row must be filled with the highlight
        // colour right up to its left edge.
        EXPECT_EQ(grabbed.pixelColor(x, first.top() + 10), scheme.panel) << x;
        EXPECT_EQ(grabbed.pixelColor(x, second.top() + 10), highlight) << x;
    }
    bool textDrawn = false;
    // Looks for any pixel other than the panel colour between x 5 and 39, within the first row's
    // text band.
    for (int x = 5; x < 40 && !textDrawn; ++x)
        for (int y = first.top() + 3; y < first.bottom() && !textDrawn; ++y)
            textDrawn = grabbed.pixelColor(x, y) != scheme.panel;
    EXPECT_TRUE(textDrawn);
}

} // namespace

// ---------------------------------------------------------------- lookups

TEST(VehicleCategories, BodyGroupNamesAndTypeCaptionsFromTheShippedCodebooks)
{
    // The lookups read the shipped codebooks from the test database, and none of them may show a
    // message.
    TestEnv env;
    namespace vc = vehiclecategories;
    const struct Case {
        const char *groupCode;
        const char *localGroup;
        const char *name;
    } names[] = {
        {"", "ZTR", "Zemědělská technika - Traktory"},
        {"SS", "SRY", "Stavební technika - Rypadla"},
        {"SK", "", "Komunální technika"},
        {"SZ", "SRY", "Zemědělská technika - Rypadla"},
        {"", "NONE", ""},
        {"SQ", "NONE", ""},
    };
    // A given group code names the first part and the local group the second, so "SZ" with "SRY"
    // yields "Zemědělská technika - Rypadla". An empty local group gives the group alone, and an
    // unknown local group gives "" either way.
    for (const Case &c : names)
        EXPECT_EQ(s(vc::bodyGroupName(QString::fromUtf8(c.groupCode), QString::fromUtf8(c.localGroup))), c.name)
            << c.groupCode << "/" << c.localGroup;

    // Plain types give their caption alone; type "S" with a group prefixes "stroje - " to the
    // group's full name; an unknown code gives "".
    EXPECT_EQ(s(vc::typeCaption(QStringLiteral("O"))), "osobní");
    EXPECT_EQ(s(vc::typeCaption(QStringLiteral("S"), QStringLiteral("VVZ"))),
              "stroje - Skladová technika - Vysokozdvižné vozíky");
    EXPECT_EQ(s(vc::typeCaption(QStringLiteral("Q"))), "");

    // Only special types have body groups, so "O" and an empty type give empty lists.
    EXPECT_TRUE(vc::bodyGroups(QStringLiteral("O")).isEmpty());
    EXPECT_TRUE(vc::bodyGroups(QString()).isEmpty());
    EXPECT_TRUE(Dialogs::instance().shownOfKind(QStringLiteral("message")).isEmpty());
}

// Without a database every lookup gives an empty result, and no dialog of any kind appears.
TEST(VehicleCategories, WithoutADatabaseLookupsAreEmptyAndSilent)
{
    TestEnv env(TestEnv::Options{.database = false});
    EXPECT_TRUE(vehiclecategories::bodyGroups(QStringLiteral("SZ")).isEmpty());
    EXPECT_EQ(s(vehiclecategories::bodyGroupName({}, QStringLiteral("ZTR"))), "");
    EXPECT_EQ(s(vehiclecategories::typeCaption(QStringLiteral("O"))), "");
    EXPECT_TRUE(Dialogs::instance().shown().isEmpty());
}

// The 14 categories need no database: special codes have two letters and standard ones one. The
// vehicle type is the first letter, both text keys must exist in the shipped dictionary, and the
// icon name is "x-" plus keySuffix.
TEST(VehicleCategories, EveryCategoryHasItsCaptionsAndIconInTheShippedTexts)
{
    TestEnv env(TestEnv::Options{.database = false});
    QList<VehicleCategory> all = vehiclecategories::standard();
    all += vehiclecategories::special();
    ASSERT_EQ(all.size(), 14);
    for (const VehicleCategory &c : all) {
        SCOPED_TRACE(s(c.code));
        EXPECT_EQ(vehiclecategories::isSpecial(c.code), c.code.size() == 2);
        EXPECT_EQ(s(vehiclecategories::vehicleType(c.code)), s(c.code.left(1)));
        EXPECT_TRUE(app().ts->dictionary().contains(vehiclecategories::captionKey(c.code)));
        EXPECT_TRUE(app().ts->dictionary().contains(vehiclecategories::buttonKey(c.code)));
        EXPECT_EQ(s(vehiclecategories::iconName(c.code)), s(QStringLiteral("x-") + c.keySuffix));
    }
}
