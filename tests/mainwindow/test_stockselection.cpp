// Marks of vehicles and parts: the toggle of one record from the mouse and
// the Space key, the bulk marks of all vehicles, the view menu's filters
// with their warning, the context menu's captions, and the delete menu's
// refresh of the part list.
#include "core/app.h"
#include "core/td.h"
#include "core/ts.h"
#include "mainwindow/stockgrid.h"
#include "mainwindow/stocklists.h"
#include "mainwindow/stockselection.h"
#include "platform/dialogs.h"
#include "support/testenv.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Converts to std::string so gtest can compare against plain C string literals and print both
// sides readably when an expectation fails.
std::string str(const QString &s) { return s.toStdString(); }

// Reads the stored mark straight from the table rather than from the list's dataset, so a test
// sees what was written even when the list hides the row. The table and column names are spliced
// into the SQL text; only the id is a bound parameter. A NULL mark comes back through
// QVariant::toString as an empty string, so an expected "" covers both a cleared mark and one
// never set.
QString selectOf(const char *table, const char *idField, const QString &id)
{
    return app().td->scalar(QStringLiteral("SELECT sSelect FROM %1 WHERE %2 = ?").arg(QLatin1String(table), QLatin1String(idField)),
                            {id}).toString();
}

class StockSelectionTest : public ::testing::Test
{
protected:
    TestEnv env{TestEnv::Options{.windows = true}};
    std::unique_ptr<StockLists> lists;
    std::unique_ptr<StockSelection> sel;
    QString page = QStringLiteral("pgCars");
    // These counters count calls of the hooks installed in SetUp. Tests either compare them with
    // fixed values or with values saved just before the action.
    int statusRefreshes = 0;
    int partCounts = 0;
    int carCounts = 0;

    // Settings are loaded and the dialog recorder is cleared before anything can show a message.
    // Both column sets are loaded before the selection object gets the lists. The currentPage hook
    // returns the member `page`, so a test picks the page an action works on by assigning to it.
    // The grids are connected after the hooks are set.
    void SetUp() override
    {
        app().ts->loadSettings();
        Dialogs::instance().reset();
        lists = std::make_unique<StockLists>();
        lists->columnsLoad(QStringLiteral("car"));
        lists->columnsLoad(QStringLiteral("part"));
        sel = std::make_unique<StockSelection>(lists.get(), nullptr);
        auto &h = sel->hooks();
        h.statusRefresh = [this] { ++statusRefreshes; };
        h.partAdvertisingCount = [this] { ++partCounts; };
        h.advertisingCount = [this] { ++carCounts; };
        h.currentPage = [this] { return page; };
        sel->connectGrids();
    }
    // The selection object was handed a raw pointer to the lists, so it is destroyed first. The
    // dialog recorder is then cleared so no shown message carries over into the next test.
    void TearDown() override
    {
        sel.reset();
        lists.reset();
        Dialogs::instance().reset();
    }

    // Every vehicle gets the same make, and a cSignMod equal to its id. The ContextMenu test
    // relies on that when it builds its caption text. The photo count, state and magazine string
    // default to values the other tests override only where they matter.
    void addCar(const char *id, const char *type, const QVariant &select, int foto = 0, int state = 0,
                const char *magazine = "000000000000000")
    {
        insertRow("tCars", {{"cID", id}, {"cType", type}, {"cSign", "SKODA"}, {"cSignMod", id}, {"sSelect", select},
                            {"cFoto", foto}, {"wStateCar", state}, {"cMagazine", magazine}});
    }
    // Both helpers dereference the datasets owned by `lists`, so they are valid only between SetUp
    // and TearDown.
    TQuery &cars() { return *lists->carDataset(); }
    TQuery &parts() { return *lists->partDataset(); }
};

// One row of the toggle table: the mark a vehicle starts with, and the mark stored after a single
// toggle.
struct ToggleCase {
    QVariant before;
    const char *after;
};

TEST_F(StockSelectionTest, ToggleMarksAnythingButXAndKeepsTheRecord)
{
    // Only an exact upper-case "X" is cleared. An empty string, NULL, a lower-case "x" and any
    // other letter all become "X".
    const ToggleCase cases[] = {{QStringLiteral("X"), ""}, {QStringLiteral(""), "X"}, {QVariant(), "X"},
                                {QStringLiteral("x"), "X"}, {QStringLiteral("A"), "X"}};
    int n = 0;
    for (const ToggleCase &c : cases)
        addCar(qPrintable(QStringLiteral("c%1").arg(n++)), "O", c.before);
    lists->carListRefresh();
    ASSERT_EQ(cars().recordCount(), 5);
    for (int i = 0; i < 5; ++i) {
        // The record is found by id rather than by row number, because the test does not fix the
        // order of the list.
        const int row = cars().locate(QStringLiteral("cID"), QStringLiteral("c%1").arg(i));
        ASSERT_TRUE(cars().seek(row));
        sel->toggleCar(false);
        const QString id = QStringLiteral("c%1").arg(i);
        EXPECT_EQ(str(selectOf("tCars", "cID", id)), cases[i].after) << i;
        // The list shows the new value on the same vehicle.
        EXPECT_EQ(str(cars().text(QStringLiteral("cID"))), str(id));
        EXPECT_EQ(str(cars().text(QStringLiteral("sSelect"))), cases[i].after) << i;
        // The grid's current row must still match the dataset's row after the toggle. Otherwise
        // the user would see another vehicle highlighted than the one just marked.
        EXPECT_EQ(lists->carGrid()->currentRow(), cars().row());
    }
}

TEST_F(StockSelectionTest, UnmarkingUnderTheMarkedViewDropsTheVehicleFromTheList)
{
    addCar("c1", "O", QStringLiteral("X"));
    addCar("c2", "O", QStringLiteral("X"));
    // Limits the list to vehicles whose stored mark is "X". Clearing c1's mark must therefore make
    // it disappear on the refresh that follows the toggle.
    lists->listFilterSet(QStringLiteral("car.carSelection"), QStringLiteral("tCars.sSelect = ?"), QStringLiteral("marked"),
                         {QStringLiteral("X")});
    lists->carListRefresh();
    ASSERT_EQ(cars().recordCount(), 2);
    ASSERT_TRUE(cars().seek(cars().locate(QStringLiteral("cID"), QStringLiteral("c1"))));
    // The status value shows the translated caption, one blank and the record count. With both
    // vehicles marked that is "… 2".
    ASSERT_EQ(str(lists->statusValue(QStringLiteral("carPan00"))), str(app().ts->getText(QStringLiteral("Order.Cars")) + " 2"));
    int statusSignals = 0;
    // Counts every statusChanged signal from the lists. The test only asks that at least one
    // arrives, not how many.
    QObject::connect(lists.get(), &StockLists::statusChanged, [&statusSignals] { ++statusSignals; });
    sel->toggleCar(false);
    EXPECT_EQ(str(selectOf("tCars", "cID", QStringLiteral("c1"))), "");
    ASSERT_EQ(cars().recordCount(), 1);
    EXPECT_EQ(str(cars().text(QStringLiteral("cID"))), "c2");
    // The record count follows the shorter list.
    EXPECT_EQ(str(lists->statusValue(QStringLiteral("carPan00"))), str(app().ts->getText(QStringLiteral("Order.Cars")) + " 1"));
    EXPECT_GT(statusSignals, 0);
}

TEST_F(StockSelectionTest, SpaceTogglesWithoutStatusMouseRefreshesIt)
{
    addCar("c1", "O", QString());
    addCar("c2", "O", QString());
    lists->carListRefresh();
    const int row = cars().locate(QStringLiteral("cID"), QStringLiteral("c2"));

    // The grid's signals are emitted directly, in place of a real mouse click and a real key
    // press.
    emit lists->carGrid()->selectCellClicked(row);
    EXPECT_EQ(str(selectOf("tCars", "cID", QStringLiteral("c2"))), "X");
    // A click on the select cell toggles the mark and calls the status hook once.
    EXPECT_EQ(statusRefreshes, 1);

    // The Space key toggles the mark back, but the status hook stays at one and the vehicle
    // advertising count is never called.
    emit lists->carGrid()->spacePressed();
    EXPECT_EQ(str(selectOf("tCars", "cID", QStringLiteral("c2"))), "");
    EXPECT_EQ(statusRefreshes, 1);
    EXPECT_EQ(carCounts, 0);

    // Parts recount their advertising count either way.
    insertRow("tParts", {{"pID", "p1"}, {"pKatPath", "Motor"}});
    lists->partListRefresh();
    ASSERT_EQ(parts().recordCount(), 1);
    // For parts both input paths call the part advertising count. Only the click, not the Space
    // key, adds a status refresh.
    emit lists->partGrid()->spacePressed();
    EXPECT_EQ(str(selectOf("tParts", "pID", QStringLiteral("p1"))), "X");
    EXPECT_EQ(partCounts, 1);
    EXPECT_EQ(statusRefreshes, 1);
    emit lists->partGrid()->selectCellClicked(0);
    EXPECT_EQ(str(selectOf("tParts", "pID", QStringLiteral("p1"))), "");
    EXPECT_EQ(partCounts, 2);
    EXPECT_EQ(statusRefreshes, 2);
}

// fotos holds the photo counts of c1..c3 in order, and expected holds their marks after one bulk
// mark.
struct MarkCase {
    const char *what;
    StockSelection::Mark mark;
    int fotos[3];
    const char *expected[3];
};

TEST_F(StockSelectionTest, BulkMarksActOnEveryVehicleWhateverTheFilter)
{
    using M = StockSelection::Mark;
    // A photo count of 1 counts as "with photo" just as 2 does. The second row shows that c1 and
    // c2, though marked beforehand, end up unmarked when no vehicle has a photo.
    const MarkCase cases[] = {
        {"all", M::All, {0, 0, 0}, {"X", "X", "X"}},
        {"with photo, none has photos", M::WithPhoto, {0, 0, 0}, {"", "", ""}},
        {"with photo", M::WithPhoto, {2, 0, 1}, {"X", "", "X"}},
        {"without photo", M::WithoutPhoto, {2, 0, 1}, {"", "X", ""}},
        {"none", M::None, {2, 0, 1}, {"", "", ""}},
    };
    // Only motorcycles are shown.
    lists->listFilterSet(QStringLiteral("car.carType"), QStringLiteral("cType = ?"), QStringLiteral("M"), {QStringLiteral("M")});
    for (const MarkCase &c : cases) {
        // The table is emptied for each case so marks and photo counts from one case cannot leak
        // into the next.
        app().td->exec(QStringLiteral("DELETE FROM tCars"));
        // Marks from before are replaced, not added to.
        addCar("c1", "O", QStringLiteral("X"), c.fotos[0]);
        addCar("c2", "M", QStringLiteral("X"), c.fotos[1]);
        addCar("c3", "N", QString(), c.fotos[2]);
        sel->markAllCars(c.mark);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(str(selectOf("tCars", "cID", QStringLiteral("c%1").arg(i + 1))), c.expected[i]) << c.what << " c" << i + 1;
        // The list was refreshed with the filter still in place.
        ASSERT_EQ(cars().recordCount(), 1) << c.what;
        // Under the motorcycle filter the single row shown is c2, so its list value must equal
        // expected[1].
        EXPECT_EQ(str(cars().text(QStringLiteral("sSelect"))), c.expected[1]) << c.what;
    }
}

TEST_F(StockSelectionTest, ViewMarkedWithNothingMarkedWarnsThenShowsEmptyList)
{
    addCar("c1", "O", QString());
    // Deleted here and waiting for the portal: its mark does not count.
    insertRow("tCars", {{"cID", "c2"}, {"cType", "O"}, {"sSelect", "X"}, {"wStateCar", 99}, {"wDel", "2026-12-01 10:00:00"}});
    lists->carListRefresh();
    ASSERT_EQ(cars().recordCount(), 1);
    // The view menu item is triggered through its action, so the same path as a user's menu choice
    // is taken.
    sel->action(QStringLiteral("inMBDSel"))->trigger();
    // The dialog recorder keeps each shown dialog by kind. Exactly one message must appear: the
    // caution caption with the "no vehicle selected" text inside it.
    const auto shown = Dialogs::instance().shownOfKind(QStringLiteral("message"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(str(shown[0].caption), str(app().ts->getText(QStringLiteral("mText.Pozor"))));
    EXPECT_TRUE(shown[0].text.contains(app().ts->getText(QStringLiteral("mInfo.CarNoSelected"))));
    // The filter is set all the same and described in the status values.
    EXPECT_EQ(cars().recordCount(), 0);
    // Counts the active filters whose key starts with "car.". One means the marked view's filter
    // stayed in place despite the warning.
    EXPECT_EQ(lists->listFilterCount(QStringLiteral("car.")), 1);
    EXPECT_EQ(str(lists->statusValue(QStringLiteral("carPan02"))), str(app().ts->getText(QStringLiteral("mText.Selected"))));

    // Unmarked ones exist: no warning.
    Dialogs::instance().reset();
    // The unmarked view reuses the same filter key, so the count stays at one instead of growing
    // to two.
    sel->showCars(StockSelection::View::NotSelected);
    EXPECT_TRUE(Dialogs::instance().shownOfKind(QStringLiteral("message")).isEmpty());
    ASSERT_EQ(cars().recordCount(), 1);
    EXPECT_EQ(str(cars().text(QStringLiteral("cID"))), "c1");
    EXPECT_EQ(lists->listFilterCount(QStringLiteral("car.")), 1);

    sel->showCars(StockSelection::View::All);
    EXPECT_EQ(lists->listFilterCount(QStringLiteral("car.")), 0);
}

TEST_F(StockSelectionTest, ViewByTheCurrentAdvertisingPosition)
{
    // c1 and c3 share a magazine string while c2 has another. c3 is also in state 99.
    addCar("c1", "O", QString(), 0, 0, "010000000000000");
    addCar("c2", "O", QString(), 0, 0, "100000000000000");
    addCar("c3", "O", QString(), 0, 99, "010000000000000");
    // Sets the current advertising position that the advert views compare the magazine strings
    // against.
    app().ts->setSpec(QStringLiteral("inzPos"), QStringLiteral("2"));
    sel->showCars(StockSelection::View::InAdvert);
    EXPECT_TRUE(Dialogs::instance().shownOfKind(QStringLiteral("message")).isEmpty());
    QStringList ids;
    for (int r = 0; r < cars().recordCount(); ++r) {
        cars().seek(r);
        ids << cars().text(QStringLiteral("cID"));
    }
    EXPECT_TRUE(ids.contains(QStringLiteral("c1")));
    EXPECT_FALSE(ids.contains(QStringLiteral("c2")));
    sel->showCars(StockSelection::View::NotInAdvert);
    EXPECT_EQ(lists->listFilterCount(QStringLiteral("car.")), 1); // one key for both items
    ASSERT_EQ(cars().recordCount(), 1);
    EXPECT_EQ(str(cars().text(QStringLiteral("cID"))), "c2");

    // Only the waiting vehicle is advertised at position 2 besides c1: drop c1.
    app().td->exec(QStringLiteral("DELETE FROM tCars WHERE cID = 'c1'"));
    sel->showCars(StockSelection::View::InAdvert);
    // With c1 gone, only the state-99 vehicle c3 still shares its magazine string. The view warns,
    // as it does when no vehicle matches.
    EXPECT_EQ(Dialogs::instance().shownOfKind(QStringLiteral("message")).size(), 1);

    // "All" drops both the mark and the advertising filter.
    sel->showCars(StockSelection::View::Selected);
    // The marked view adds its own key beside the advert one, so two car filters are active before
    // "all" removes both.
    EXPECT_EQ(lists->listFilterCount(QStringLiteral("car.")), 2);
    sel->action(QStringLiteral("inMBDAll"))->trigger();
    EXPECT_EQ(lists->listFilterCount(QStringLiteral("car.")), 0);
}

TEST_F(StockSelectionTest, ContextMenuCaptionsFollowTheCurrentVehicle)
{
    // The popup is built by the selection object. Its object name is checked so the menu can be
    // looked up by that name.
    QMenu *popup = sel->gridPopup();
    ASSERT_EQ(str(popup->objectName()), "inGridPopup");
    lists->carListRefresh();
    sel->prepareGridPopup();
    // With no vehicle in the list, the items that act on the current vehicle are hidden, while
    // "select all" stays visible.
    for (const char *name : {"inGPEdit", "inGPDel", "inGPSel"})
        EXPECT_FALSE(sel->action(QString::fromLatin1(name))->isVisible()) << name;
    EXPECT_TRUE(sel->action(QStringLiteral("inGPAll"))->isVisible());

    addCar("c1", "O", QStringLiteral("X"));
    lists->carListRefresh();
    sel->prepareGridPopup();
    // cmSignName is the make as the list displays it. The "c1" after it in the tail is the
    // cSignMod that addCar set equal to the id.
    const QString make = cars().text(QStringLiteral("cmSignName"));
    ASSERT_FALSE(make.isEmpty());
    // One blank on each side of the dash (the display name's leading blank is dropped).
    const QString tail = QStringLiteral(" - %1 c1").arg(make);
    EXPECT_TRUE(sel->action(QStringLiteral("inGPEdit"))->isVisible());
    EXPECT_EQ(str(sel->action(QStringLiteral("inGPEdit"))->text()), str(app().ts->getText(QStringLiteral("mText.Edit")) + tail));
    EXPECT_EQ(str(sel->action(QStringLiteral("inGPSel"))->text()), str(app().ts->getText(QStringLiteral("mText.Deselect")) + tail));
    // The icon is rendered at 13×13 and compared with the grid's own picture. Both images are
    // converted to one pixel format first, so a format difference alone cannot fail the
    // comparison.
    const QImage unmarkImage = sel->action(QStringLiteral("inGPSel"))->icon().pixmap(13, 13).toImage();
    EXPECT_FALSE(unmarkImage.isNull()) << "the unmark item carries its image";
    const auto picture = [](const char *name) {
        return gridPicture(QString::fromLatin1(name)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    // The box shows the vehicle's mark as the list's column does: ticked while marked.
    EXPECT_EQ(unmarkImage.convertToFormat(QImage::Format_ARGB32_Premultiplied), picture("imgCheck1"));
    EXPECT_EQ(str(sel->action(QStringLiteral("inGPCopy"))->text()), str(app().ts->getText(QStringLiteral("mText.Duplicate")) + tail));
    EXPECT_EQ(str(sel->action(QStringLiteral("inGPAll"))->text()), str(app().ts->getText(QStringLiteral("fMain.inGPAll"))));

    // The select item toggles and its caption turns on the next opening.
    QString copied;
    sel->hooks().duplicateCar = [&copied](const QString &id) { copied = id; };
    // Triggering the item flips the mark at once. Its caption and icon change only when
    // prepareGridPopup runs again.
    sel->action(QStringLiteral("inGPSel"))->trigger();
    sel->prepareGridPopup();
    EXPECT_EQ(str(sel->action(QStringLiteral("inGPSel"))->text()), str(app().ts->getText(QStringLiteral("mText.Select")) + tail));
    const QImage markImage = sel->action(QStringLiteral("inGPSel"))->icon().pixmap(13, 13).toImage();
    EXPECT_FALSE(markImage.isNull()) << "the mark item carries its image";
    EXPECT_EQ(markImage.convertToFormat(QImage::Format_ARGB32_Premultiplied), picture("imgCheck0"));
    // The duplicate item passes the current vehicle's cID to the hook.
    sel->action(QStringLiteral("inGPCopy"))->trigger();
    EXPECT_EQ(str(copied), "c1");
}

// One deletion scenario: the row that is current before the delete, and the row and id expected to
// be current afterwards.
struct DeleteCase {
    const char *what;
    int currentRow;
    int expectedRow;
    const char *expectedId;
};

TEST_F(StockSelectionTest, DeletingTheCurrentPartKeepsTheRowNumber)
{
    // Setting the page to pgParts makes the delete menu act on parts instead of vehicles.
    page = QStringLiteral("pgParts");
    const DeleteCase cases[] = {
        {"middle part: the next one takes its row", 1, 1, "p3"},
        {"last part: the new last row", 3, 2, "p3"},
    };
    for (const DeleteCase &c : cases) {
        app().td->exec(QStringLiteral("DELETE FROM tParts"));
        for (const char *id : {"p1", "p2", "p3", "p4"})
            insertRow("tParts", {{"pID", id}, {"pKatPath", QStringLiteral("Motor » %1").arg(QLatin1String(id))}});
        lists->partListRefresh();
        ASSERT_EQ(parts().recordCount(), 4);
        ASSERT_TRUE(parts().seek(c.currentRow));
        int askedMode = 0;
        // The hook deletes the current part by its id and returns the result of exec, which tells
        // the selection whether anything was deleted.
        sel->hooks().deleteParts = [&askedMode, this](int mode) {
            askedMode = mode;
            return app().td->exec(QStringLiteral("DELETE FROM tParts WHERE pID = ?"), {parts().text(QStringLiteral("pID"))});
        };
        const int countsBefore = partCounts;
        const int refreshesBefore = statusRefreshes;
        // The plain delete item asks the hook for mode 1.
        sel->action(QStringLiteral("inMainMnBtnDel"))->trigger();
        EXPECT_EQ(askedMode, 1) << c.what;
        ASSERT_EQ(parts().recordCount(), 3) << c.what;
        // Deleting p2 at row 1 leaves p3 at row 1. Deleting p4 at row 3 has no next row, so row 2,
        // holding p3, becomes current.
        EXPECT_EQ(parts().row(), c.expectedRow) << c.what;
        EXPECT_EQ(str(parts().text(QStringLiteral("pID"))), c.expectedId) << c.what;
        // One successful deletion calls the part count hook and the status hook exactly once each.
        EXPECT_EQ(partCounts, countsBefore + 1) << c.what;
        EXPECT_EQ(statusRefreshes, refreshesBefore + 1) << c.what;
    }
}

TEST_F(StockSelectionTest, DeletingTheCurrentVehicleKeepsTheRowNumber)
{
    const struct { const char *what; int currentRow; int mode; int expectedRow; const char *expectedId; } cases[] = {
        {"middle vehicle: the next one takes its row", 1, 1, 1, "c3"},
        {"last vehicle: the new last row", 3, 1, 2, "c3"},
        {"marked ones deleted, the current stays: it stays current", 3, 2, 2, "c4"},
    };
    for (const auto &c : cases) {
        app().td->exec(QStringLiteral("DELETE FROM tCars"));
        for (const char *id : {"c1", "c2", "c3", "c4"})
            addCar(id, "O", QString::fromLatin1(std::strcmp(id, "c2") == 0 ? "X" : ""));
        lists->carListRefresh();
        ASSERT_EQ(cars().recordCount(), 4);
        ASSERT_TRUE(cars().seek(c.currentRow));
        sel->hooks().deleteCars = [this](int mode) {
            // Mode 1 deletes the current vehicle, and any other mode deletes every vehicle marked
            // "X".
            return mode == 1 ? app().td->exec(QStringLiteral("DELETE FROM tCars WHERE cID = ?"), {cars().text(QStringLiteral("cID"))})
                             : app().td->exec(QStringLiteral("DELETE FROM tCars WHERE sSelect = 'X'"));
        };
        // In the third case c4 stays and moves from row 3 to row 2, because c2 above it is gone.
        // The current record follows it by id, not by the old row number.
        sel->deleteRecords(c.mode);
        ASSERT_EQ(cars().recordCount(), 3) << c.what;
        EXPECT_EQ(cars().row(), c.expectedRow) << c.what;
        EXPECT_EQ(str(cars().text(QStringLiteral("cID"))), c.expectedId) << c.what;
        // The grid's current index must agree with the dataset row after the refresh.
        EXPECT_EQ(lists->carGrid()->currentIndex().row(), c.expectedRow) << c.what;
    }
}

TEST_F(StockSelectionTest, DeleteMenuFollowsThePageAndRefreshesOnlyAfterADeletion)
{
    addCar("c1", "O", QStringLiteral("X"));
    lists->carListRefresh();
    QList<int> carModes, partModes;
    bool carDeletes = false;
    // The vehicle hook records each mode it is asked for. It reports success only when carDeletes
    // is set.
    sel->hooks().deleteCars = [&](int mode) { carModes << mode; return carDeletes; };
    sel->hooks().deleteParts = [&](int mode) { partModes << mode; return false; };

    // "Delete selected" asks for mode 2. Because the hook reports nothing deleted, neither the
    // count nor the status is refreshed.
    sel->action(QStringLiteral("inMainMnBtnDelSel"))->trigger();
    EXPECT_EQ(carModes, QList<int>{2});
    EXPECT_EQ(carCounts, 0);
    EXPECT_EQ(statusRefreshes, 0);

    carDeletes = true;
    // The rows are removed behind the list's back, so an empty list afterwards proves the list was
    // reloaded after the reported deletion.
    app().td->exec(QStringLiteral("DELETE FROM tCars"));
    sel->action(QStringLiteral("inMainMnBtnDel"))->trigger();
    EXPECT_EQ(carModes, (QList<int>{2, 1}));
    EXPECT_EQ(carCounts, 1);
    EXPECT_EQ(statusRefreshes, 1);
    EXPECT_EQ(cars().recordCount(), 0); // the list was refreshed

    page = QStringLiteral("pgParts");
    // On the parts page deleteRecords passes its mode to the part hook.
    sel->deleteRecords(2);
    EXPECT_EQ(partModes, QList<int>{2});
    page = QStringLiteral("pgNews");
    // On any other page neither hook is called, so the total number of recorded calls stays at
    // three.
    sel->deleteRecords(1);
    EXPECT_EQ(carModes.size() + partModes.size(), 3);
}

} // namespace
