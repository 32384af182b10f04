// The whole stock through the main window: a vehicle added with the wizard
// and the editor, edited, duplicated, marked and deleted from the list, and
// the marks and column layout found again by a new main window on the same
// database.
#include "support/testenv.h"

#include "app/program.h"
#include "core/app.h"
#include "core/td.h"
#include "core/ts.h"
#include "core/ttabval.h"
#include "mainwindow/stocklists.h"
#include "mainwindow/stockselection.h"
#include "mainwindow/tfmain.h"
#include "platform/dialogs.h"
#include "records/codebooklist.h"
#include "records/tcar.h"
#include "records/tfcaradd.h"
#include "records/tfeditcar.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

std::string s(const QString &t) { return t.toStdString(); }

class StockFlow : public ::testing::Test
{
protected:
    // Points user-scope native settings at the temporary directory before the environment and its
    // windows exist, so the layout saved when the window closes lands there and is read back from
    // there.
    void SetUp() override
    {
        ASSERT_TRUE(m_user.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_user.path());
        m_env = std::make_unique<TestEnv>(TestEnv::Options{.windows = true});
        App &a = app();
        a.ts->loadSettings();
        a.ts->writeSettingDirect(QStringLiteral("appNewType"), QStringLiteral("0"));
        // The test builds the value table, vehicle, wizard and editor itself, then connects the
        // editors once both exist; tabVal and car are deleted in TearDown before the environment
        // goes.
        a.tabVal = new TtabVal;
        a.car = new Tcar;
        a.carAdd = new TfCarAdd(a.main);
        a.editCar = new TfEditCar(a.main);
        Program::connectEditors();
        main = a.main;
        // Loads the stored column layout before the window is shown, as the second window does
        // later.
        main->columnsLoad();
        main->show();
    }
    void TearDown() override
    {
        delete app().tabVal;
        delete app().car;
        m_env.reset();
    }

    static TD &td() { return *app().td; }
    static int carCount() { return td().scalar(QStringLiteral("SELECT COUNT(*) FROM tCars")).toInt(); }
    static QString stored(const QString &id, const char *column)
    {
        return td().scalar(QStringLiteral("SELECT %1 FROM tCars WHERE cID = ?").arg(QLatin1String(column)), {id}).toString();
    }
    // Looks a control up by object name; a missing name is recorded as a non-fatal failure naming
    // it, and the null pointer is still returned.
    template <typename T> static T *in(QDialog *d, const char *name)
    {
        T *c = d->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // The cID of the record the car list currently stands on.
    QString current() const { return main->lists()->carDataset()->text(QStringLiteral("cID")); }

    QTemporaryDir m_user;
    std::unique_ptr<TestEnv> m_env;
    TfMain *main = nullptr;
};

TEST_F(StockFlow, AddEditDuplicateMarkDeleteAndRestart)
{
    // Starts from the empty stock, so the edit button must be disabled.
    main->showCars(0);
    ASSERT_EQ(main->lists()->carDataset()->recordCount(), 0);
    EXPECT_FALSE(main->pageButton(QStringLiteral("inMainBtnEdit"))->isEnabled()) << "an empty list has nothing to edit";

    // Add: the wizard's passenger-car button, then the editor.
    Dialogs::instance().pushDrive([](QDialog *d) {
        static_cast<TfCarAdd *>(d)->categoryButton(QStringLiteral("addBtn01"))->click();
    });
    Dialogs::instance().pushDrive([](QDialog *d) {
        codebookSelect(in<QComboBox>(d, "edSign"), QStringLiteral("SKODA"), 1);
        codebookSelect(in<QComboBox>(d, "edSignMod"), QStringLiteral("Octavia"), 0);
        codebookSelect(in<QComboBox>(d, "edSkel"), QStringLiteral("KO"), 1);
        codebookSelect(in<QComboBox>(d, "edColor"), QStringLiteral("FFFFFF"), 1);
        in<QPushButton>(d, "frmBtnOK")->click();
    });
    main->pageButton(QStringLiteral("inMainBtnAdd"))->click();
    ASSERT_EQ(carCount(), 1);
    // With exactly one row in tCars the unfiltered query returns the new vehicle's id.
    const QString id = td().scalar(QStringLiteral("SELECT cID FROM tCars")).toString();
    EXPECT_EQ(main->lists()->carDataset()->recordCount(), 1) << "the editor put the new vehicle into the list";
    EXPECT_EQ(s(current()), s(id));
    EXPECT_TRUE(main->pageButton(QStringLiteral("inMainBtnEdit"))->isEnabled());

    // Edit from the page's button.
    Dialogs::instance().pushDrive([](QDialog *d) {
        in<QLineEdit>(d, "edPrice")->setText(QStringLiteral("199000"));
        in<QPushButton>(d, "frmBtnOK")->click();
    });
    Dialogs::instance().pushResult(1); // save the changes
    main->pageButton(QStringLiteral("inMainBtnEdit"))->click();
    // Checks both the stored row and the list, which must have been re-read to show the new price.
    EXPECT_EQ(s(stored(id, "cPrice")), "199000");
    EXPECT_EQ(s(main->lists()->carDataset()->text(QStringLiteral("cPrice"))), "199000") << "the list was read again";

    // Duplicate from the grid's context menu.
    Dialogs::instance().pushDrive([](QDialog *d) { in<QPushButton>(d, "frmBtnOK")->click(); });
    // The popup is prepared before its action is triggered, as it would be on a right click.
    main->selection()->prepareGridPopup();
    main->selection()->action(QStringLiteral("inGPCopy"))->trigger();
    ASSERT_EQ(carCount(), 2);
    // The duplicate is the only row whose id differs from the original.
    const QString copy = td().scalar(QStringLiteral("SELECT cID FROM tCars WHERE cID <> ?"), {id}).toString();
    EXPECT_EQ(main->lists()->carDataset()->recordCount(), 2);
    EXPECT_EQ(s(current()), s(copy));

    // Mark the original, delete the copy.
    TQuery *q = main->lists()->carDataset();
    // locate finds the row by cID and seek makes it current, so toggleCar and deleteRecords act on
    // that record.
    q->seek(q->locate(QStringLiteral("cID"), id));
    main->selection()->toggleCar(true);
    // A marked vehicle holds "X" in sSelect; this mark must survive the restart.
    EXPECT_EQ(s(stored(id, "sSelect")), "X");
    q->seek(q->locate(QStringLiteral("cID"), copy));
    Dialogs::instance().pushResult(1); // the delete question
    main->selection()->deleteRecords(1);
    EXPECT_EQ(carCount(), 1);
    EXPECT_EQ(main->lists()->carDataset()->recordCount(), 1);

    // A column hidden and another widened.
    StockGrid *grid = main->lists()->carGrid();
    const int modelColumn = grid->columnOf(QStringLiteral("cSignMod"));
    ASSERT_GE(modelColumn, 0);
    const int fuelColumn = grid->columnOf(QStringLiteral("cFuel"));
    ASSERT_GE(fuelColumn, 0);
    // The width 233 is the value the second window must restore.
    grid->horizontalHeader()->resizeSection(modelColumn, 233);
    // columnSetVisible takes a visual position, so the logical column of cFuel is mapped through
    // the header first.
    main->lists()->columnSetVisible(QStringLiteral("car"), grid->horizontalHeader()->visualIndex(fuelColumn), false);

    // Closing stores the layout; a new window on the same database finds all again.
    EXPECT_TRUE(main->close());
    // Reopens the main database file from the test environment before a second window reads it;
    // the call must return 0.
    ASSERT_EQ(td().openDatabase(TD::Main, m_env->path(QStringLiteral("Motrix.dll"))), 0);
    TfMain second;
    // The second window loads the layout, then refreshes the list, mirroring the first window's
    // start.
    second.columnsLoad();
    second.lists()->carListRefresh();
    ASSERT_EQ(second.lists()->carDataset()->recordCount(), 1);
    EXPECT_EQ(s(second.lists()->carDataset()->text(QStringLiteral("sSelect"))), "X");
    StockGrid *again = second.lists()->carGrid();
    // Columns are looked up by field name again, since logical indexes in the new grid are not
    // assumed to match.
    EXPECT_EQ(again->horizontalHeader()->sectionSize(again->columnOf(QStringLiteral("cSignMod"))), 233);
    EXPECT_TRUE(again->isColumnHidden(again->columnOf(QStringLiteral("cFuel"))));
}

} // namespace
