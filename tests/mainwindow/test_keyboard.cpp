// The keyboard map of the main window and the editors: Enter opens, Delete
// asks and deletes, Ctrl+N adds, Ctrl+P prints, F5 reads the list again,
// Ctrl+F goes to the plate search, Tab leaves the list, Space still marks,
// Ctrl+Tab and Ctrl+PgDn turn the editor's pages.
#include "support/testenv.h"

#include "app/program.h"
#include "core/app.h"
#include "core/td.h"
#include "core/ts.h"
#include "core/ttabval.h"
#include "mainwindow/stocklists.h"
#include "mainwindow/stockgrid.h"
#include "mainwindow/tfmain.h"
#include "platform/dialogs.h"
#include "records/tcar.h"
#include "records/tfcaradd.h"
#include "records/tfeditcar.h"

#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class Keyboard : public ::testing::Test
{
protected:
    // SetUp must point QSettings at the temporary directory before the environment and the window
    // exist, so nothing reads settings stored by another run.
    void SetUp() override
    {
        ASSERT_TRUE(m_user.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_user.path());
        m_env = std::make_unique<TestEnv>(TestEnv::Options{.windows = true});
        App &a = app();
        a.ts->loadSettings();
        // TearDown deletes tabVal and car itself. carAdd and editCar get the main window as
        // parent. All four must be on the app object before Program::connectEditors runs.
        a.tabVal = new TtabVal;
        a.car = new Tcar;
        a.carAdd = new TfCarAdd(a.main);
        a.editCar = new TfEditCar(a.main);
        Program::connectEditors();
        main = a.main;
        main->columnsLoad();
        // The print hook counts each call in printed and returns the size unchanged, so Ctrl+P
        // shows up in a counter and no dialog opens.
        main->hooks().printDialog = [this](int size) {
            ++printed;
            return size;
        };
        // Two vehicles, so that Delete answered Yes leaves exactly one row in tCars.
        for (const char *id : {"k1", "k2"})
            insertRow("tCars", {{"cID", QString::fromLatin1(id)}, {"cType", "O"}, {"cSign", "SKODA"}, {"cState", "0"},
                                {"cMagazine", "000000000000000"}, {"cIdent", "1AB 2345"}});
        main->showCars(0);
        main->show();
        main->activateWindow();
        // Key clicks go through the window's shortcuts, so the test stops here if the main window
        // never becomes active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        grid()->setFocus();
        // Building and showing the window can record dialogs; clearing them means each test counts
        // only its own.
        Dialogs::instance().reset();
    }
    void TearDown() override
    {
        // Recorded dialogs are cleared and the two objects SetUp created are deleted before the
        // environment is reset last.
        Dialogs::instance().reset();
        delete app().tabVal;
        delete app().car;
        m_env.reset();
    }

    StockGrid *grid() const { return main->lists()->carGrid(); }
    int rows() const { return main->lists()->carDataset()->recordCount(); }
    // Each recorded dialog becomes "kind name", for example "editor fEditCar".
    QStringList shown() const
    {
        QStringList out;
        for (const Dialogs::Shown &s : Dialogs::instance().shown())
            out << s.kind + QLatin1Char(' ') + s.name;
        return out;
    }

    QTemporaryDir m_user;
    std::unique_ptr<TestEnv> m_env;
    TfMain *main = nullptr;
    int printed = 0;
};

TEST_F(Keyboard, MainWindowKeysDoWhatTheirButtonsDo)
{
    // Only the word before the first space of dialog is compared, so "editor fEditCar" passes for
    // any dialog whose text starts with "editor". An empty dialog is checked through printed
    // alone.
    const struct {
        const char *what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *dialog; // what opened, "" for none
    } cases[] = {
        {"Enter opens the current vehicle", Qt::Key_Return, Qt::NoModifier, "editor fEditCar"},
        {"keypad Enter too", Qt::Key_Enter, Qt::KeypadModifier, "editor fEditCar"},
        {"Ctrl+N starts the wizard", Qt::Key_N, Qt::ControlModifier, "wizard fCarAdd"},
        {"Delete asks first", Qt::Key_Delete, Qt::NoModifier, "message TfInfo"},
        {"Ctrl+P opens the print dialog", Qt::Key_P, Qt::ControlModifier, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no recorded dialogs and the focus back on the grid, because a
        // dialog from the previous case may have taken the focus.
        Dialogs::instance().reset();
        grid()->setFocus();
        QTest::keyClick(grid(), c.key, c.modifiers);
        const QStringList opened = shown();
        if (*c.dialog) {
            ASSERT_EQ(opened.size(), 1) << opened.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(opened.first().startsWith(QString::fromLatin1(c.dialog).section(QLatin1Char(' '), 0, 0)))
                << opened.first().toStdString();
        }
    }
    // Of the five cases, only Ctrl+P reaches the print hook, so it is called exactly once.
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(rows(), 2) << "the delete question's default is No";

    // Delete answered Yes deletes the current vehicle.
    Dialogs::instance().pushResult(1);
    // The queued answer 1 makes the delete question return Yes. The count is read from tCars
    // itself, not from the list.
    QTest::keyClick(grid(), Qt::Key_Delete);
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT COUNT(*) FROM tCars")).toInt(), 1);

    // F5 reads the list again.
    insertRow("tCars", {{"cID", "k3"}, {"cType", "O"}, {"cSign", "SKODA"}, {"cState", "0"}, {"cMagazine", "000000000000000"}});
    // k3 was written straight into the table, so the list shows it only after F5 reads it again.
    const int before = rows();
    QTest::keyClick(grid(), Qt::Key_F5);
    EXPECT_EQ(rows(), before + 1);

    // Space keeps marking (the list's own key).
    const QString current = main->lists()->carDataset()->text(QStringLiteral("cID"));
    QTest::keyClick(grid(), Qt::Key_Space);
    // Marking writes "X" into sSelect of the current record. The cID is read before the key, so
    // the check looks at the row that was current.
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT sSelect FROM tCars WHERE cID = ?"), {current}).toString(), "X");

    // Ctrl+F goes to the plate search, Enter there searches (not the editor).
    QTest::keyClick(grid(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(main->plateBox()->hasFocus());
    Dialogs::instance().reset();
    // "zz9" matches no plate of the three vehicles, so Enter in the box should show one message
    // rather than open the editor.
    QTest::keyClicks(main->plateBox(), QStringLiteral("zz9"));
    QTest::keyClick(main->plateBox(), Qt::Key_Return);
    ASSERT_EQ(Dialogs::instance().shown().size(), 1);
    EXPECT_EQ(Dialogs::instance().shown().first().kind, QStringLiteral("message")) << "nothing found";

    // Tab leaves the list instead of walking its cells.
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_Tab);
    EXPECT_FALSE(grid()->hasFocus());
}

// The add button is disabled first, so Ctrl+N must open nothing. On the pgNews page, Ctrl+P sent
// to the main window must reach neither a dialog nor the print hook.
TEST_F(Keyboard, KeysOfAHiddenOrDisabledButtonDoNothing)
{
    main->pageButton(QStringLiteral("inMainBtnAdd"))->setEnabled(false); // an editorial office without an advertiser
    QTest::keyClick(grid(), Qt::Key_N, Qt::ControlModifier);
    main->showPage(QStringLiteral("pgNews"));
    QTest::keyClick(main, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(Dialogs::instance().shown().isEmpty());
    EXPECT_EQ(printed, 0);
}

TEST_F(Keyboard, EditorPagesTurnWithCtrlTabAndCtrlPageKeys)
{
    // delta is the page step each key should make. The expected list of pages at the end traces
    // them: 0, then Ctrl+Tab to 1, Ctrl+PgDn to 2, Ctrl+PgUp to 1, Ctrl+Shift+Backtab to 0.
    const struct { Qt::Key key; Qt::KeyboardModifiers modifiers; int delta; } cases[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_PageDown, Qt::ControlModifier, 1},
        {Qt::Key_PageUp, Qt::ControlModifier, -1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
    };
    std::vector<int> pages;
    // The drive callback runs while the editor dialog is open, so every key and every page index
    // is taken inside it.
    Dialogs::instance().pushDrive([&](QDialog *d) {
        auto *tabs = d->findChild<QTabWidget *>(QStringLiteral("mainPage"));
        ASSERT_TRUE(tabs);
        // The dialog is activated so that key events reach its shortcuts and not the main window.
        QApplication::setActiveWindow(d);
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        // Typing in a field of the first page, as a dealer would be.
        QLineEdit *km = d->findChild<QLineEdit *>(QStringLiteral("edKM"));
        ASSERT_TRUE(km);
        km->setFocus();
        // A line edit of the first page holds the focus. The keys must turn pages even while a
        // text field would otherwise take them.
        ASSERT_TRUE(qobject_cast<QLineEdit *>(d->focusWidget()));
        pages.push_back(tabs->currentIndex());
        for (const auto &c : cases) {
            // Keys go to whatever widget has the focus after the last page turn, or to the dialog
            // itself if none has.
            QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, c.key, c.modifiers);
            pages.push_back(tabs->currentIndex());
        }
    });
    // Opening the editor runs the drive callback above, so pages is complete once this returns.
    main->editCurrentCar();
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 1, 0}));
}

} // namespace
