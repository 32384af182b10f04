// The stock lists over the shipped database: the composed query text and its
// bound values, the filter table, the filter sources, the order rules, the
// column layout kept in xColumnList and the record kept across refreshes.
#include "support/testenv.h"

#include "core/app.h"
#include "core/td.h"
#include "core/textformat.h"
#include "core/tquery.h"
#include "core/ts.h"
#include "mainwindow/stocklists.h"

#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

std::string s(const QString &t) { return t.toStdString(); }
// Expected status texts are built from the same dictionary keys the lists use, never from fixed
// wording.
QString tx(const char *key) { return app().ts->getText(QString::fromLatin1(key)); }

class Lists : public ::testing::Test
{
protected:
    TestEnv env;
    std::unique_ptr<StockLists> lists;

    void SetUp() override
    {
        app().ts->loadSettings();
        lists = std::make_unique<StockLists>();
    }
    void TearDown() override
    {
        // Every text the lists asked for is shipped.
        EXPECT_EQ(s(app().ts->dictionary().missingKeys().join(' ')), "");
    }

    // type is a QVariant so a test can insert a null type. more is appended after the three fixed
    // fields.
    static void addCar(const char *id, const QVariant &type, const char *sign, TestFields more = {})
    {
        TestFields f{{"cID", QString::fromLatin1(id)}, {"cType", type}, {"cSign", QString::fromLatin1(sign)}};
        f.insert(f.end(), more.begin(), more.end());
        insertRow("tCars", f);
    }
    static void addPart(const char *id, int kat, TestFields more = {})
    {
        // pParams repeats the id, so parts that share a category still differ in the last
        // tie-breaker of the order.
        TestFields f{{"pID", QString::fromLatin1(id)}, {"pKatID", kat}, {"pParams", QString::fromLatin1(id)}};
        f.insert(f.end(), more.begin(), more.end());
        insertRow("tParts", f);
    }
    TQuery &cars() const { return *lists->carDataset(); }
    TQuery &parts() const { return *lists->partDataset(); }
    // Reads the field of every record in row order through rowValues, without seeking.
    QStringList column(TQuery &q, const char *field) const
    {
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r)
            out << q.rowValues(r).at(q.fieldIndex(QString::fromLatin1(field))).toString();
        return out;
    }
};

TEST_F(Lists, VehicleQueryIsComposedFromJoinsFixedConditionFiltersAndOrder)
{
    QVariantList values;
    // With no filters the statement has the five joins, the fixed condition and the default order
    // by make with its three tie-breakers. Nothing is bound.
    EXPECT_EQ(s(lists->composeCarQuery(&values)),
              "SELECT *\n"
              "FROM (((((tCars\n"
              "LEFT OUTER JOIN cCarTy ON tCars.cType = cCarTy.typValue)\n"
              "LEFT OUTER JOIN cCarMod ON (tCars.cSign = cCarMod.cmSignID AND cCarMod.cmLevel = 0))\n"
              "LEFT OUTER JOIN cCarSk ON tCars.cSignSke = cCarSk.skeValue)\n"
              "LEFT OUTER JOIN cFuel ON tCars.cFuel = cFuel.fueValue)\n"
              "LEFT OUTER JOIN tUser ON tCars.cUID = tUser.uwID)\n"
              "WHERE (tCars.wDel IS NULL OR tCars.wDel = '') AND COALESCE(tCars.cType, '') <> ''\n"
              "ORDER BY cmSignName COLLATE CZECH ASC, cmSignName COLLATE CZECH, cSignMod COLLATE CZECH, cSignType COLLATE CZECH");
    EXPECT_TRUE(values.isEmpty());

    // Filters of both lists interleaved: each list takes its own, in table order.
    lists->listFilterSet("car.inzerentID", "tCars.cUID = ?", "inzerent=A", {"U7"});
    lists->listFilterSet("part.partKat", "CAST(tp.pKatID AS VARCHAR(20)) LIKE ?", "Motor", {"10%"});
    lists->listFilterSet("car.carType", "tCars.cType = ? AND tCars.cSign = ?", "Osobní - AUDI", {"O", "AUDI"});
    values.clear();
    const QString car = lists->composeCarQuery(&values);
    EXPECT_TRUE(car.contains("<> '' AND tCars.cUID = ? AND tCars.cType = ? AND tCars.cSign = ?\nORDER BY")) << s(car);
    EXPECT_EQ(values, (QVariantList{"U7", "O", "AUDI"}));
    EXPECT_FALSE(car.contains("U7")); // values are bound, never written

    values.clear();
    EXPECT_EQ(s(lists->composePartQuery(&values)),
              "SELECT *\n"
              "FROM ((( tParts tp\n"
              "LEFT OUTER JOIN cPartKat pk ON tp.pKatID = pk.pKatID)\n"
              "LEFT OUTER JOIN cCarMod cm ON (tp.pSign = cm.cmSignID AND cm.cmLevel = 0))\n"
              "LEFT OUTER JOIN tUser ON tp.pUID = tUser.uwID)\n"
              "WHERE (tp.wDel IS NULL OR tp.wDel = '') AND CAST(tp.pKatID AS VARCHAR(20)) LIKE ?\n"
              "ORDER BY pKatPath COLLATE CZECH ASC, pKatPath COLLATE CZECH, cmSignName COLLATE CZECH, pSignMod COLLATE CZECH, pParams COLLATE CZECH");
    // Only the one "part." value is bound here; the car filters never reach the part statement.
    EXPECT_EQ(values, QVariantList{"10%"});
}

TEST_F(Lists, VehiclesOrderByMakeInCzech)
{
    // Each make goes into cCarMod with cmLevel 0 so the join finds its name. The expected order
    // follows Czech collation: CH sorts after H, Š after S, and case does not come first.
    const char *makes[][2] = {{"ZZW", "WESTFALIA"}, {"ZZS", "ŠKODA"}, {"ZZE", "SEAT"}, {"ZZC", "CHEVROLET"},
                              {"ZZH", "HYUNDAI"}, {"ZZI", "citroën"}};
    int n = 0;
    for (const auto &m : makes) {
        insertRow("cCarMod", {{"cmID", QString::fromLatin1(m[0])}, {"cmSignID", QString::fromLatin1(m[0])},
                              {"cmSignName", QString::fromUtf8(m[1])}, {"cmLevel", 0}});
        addCar(QByteArray("c").append(QByteArray::number(n++)).constData(), "O", m[0]);
    }
    lists->carListRefresh();
    TQuery &q = cars();
    QStringList order;
    for (int r = 0; r < q.recordCount(); ++r) {
        q.seek(r);
        order << q.text("cmSignName");
    }
    EXPECT_EQ(s(order.join(",")), "citroën,HYUNDAI,CHEVROLET,SEAT,ŠKODA,WESTFALIA");
}

TEST_F(Lists, StateOrderReadsTheFlagAtTheAdvertisingPosition)
{
    // The positions make the order by the state column read the flag at that position:
    // SUBSTR(cMagazine, 3, 1) for cars and SUBSTR(pMagazine, 2, 1) for parts. So c2 with "000"
    // comes before c1 with "001".
    app().ts->setSpec("inzPos", "3");
    app().ts->setSpec("partInzPos", "2");
    lists->columnsLoad("car");
    lists->columnsLoad("part");
    // sState is the second column of both shipped layouts.
    ASSERT_EQ(s(lists->carGrid()->fieldAt(1)), "sState");
    lists->orderByColumn("car", 1);
    lists->orderByColumn("part", 1);
    EXPECT_TRUE(lists->composeCarQuery(nullptr).endsWith("ORDER BY SUBSTR(cMagazine, 3, 1) COLLATE CZECH ASC, cmSignName COLLATE CZECH, cSignMod COLLATE CZECH, cSignType COLLATE CZECH"));
    EXPECT_TRUE(lists->composePartQuery(nullptr).endsWith("ORDER BY SUBSTR(pMagazine, 2, 1) COLLATE CZECH ASC, pKatPath COLLATE CZECH, cmSignName COLLATE CZECH, pSignMod COLLATE CZECH, pParams COLLATE CZECH"));

    addCar("c1", "O", "AUDI", {{"cMagazine", "001"}});
    addCar("c2", "O", "BMW", {{"cMagazine", "000"}});
    lists->carListRefresh();
    EXPECT_EQ(column(cars(), "cID"), (QStringList{"c2", "c1"}));
}

TEST_F(Lists, FilterTableReplacesInPlaceAndClosesGaps)
{
    lists->listFilterSet("car.a", "1 = 1", "A");
    lists->listFilterSet("part.b", "2 = 2", "B");
    lists->listFilterSet("car.c", "3 = 3", "C");
    // Keys match in any letter case: "CAR.A" replaces "car.a" at its place with the new
    // description, and listFilterCount treats "Car." the same as "car.".
    lists->listFilterSet("CAR.A", "4 = 4", "A2"); // same key, any letter case: replaced where it stands
    const auto keys = [this] {
        QStringList k;
        for (const auto &f : lists->filters())
            k << f.key + '=' + f.description;
        return k.join(' ');
    };
    EXPECT_EQ(s(keys()), "car.a=A2 part.b=B car.c=C");
    EXPECT_EQ(lists->listFilterCount("car."), 2);
    EXPECT_EQ(lists->listFilterCount("Car."), 2);
    EXPECT_EQ(lists->listFilterCount("part."), 1);

    // After a removal the later filters move up. Clearing a key that is not there changes nothing.
    lists->listFilterClear("car.a");
    lists->listFilterClear("car.missing");
    EXPECT_EQ(s(keys()), "part.b=B car.c=C");
    EXPECT_EQ(lists->listFilterCount("car."), 1);
}

TEST_F(Lists, EmptyListShowsCountZeroAndNoFilterPanel)
{
    int changes = 0;
    QObject::connect(lists.get(), &StockLists::statusChanged, [&changes] { ++changes; });
    // A table with no rows still opens the dataset with 0 records and emits statusChanged once.
    // The order panel shows ascending by the make caption, and the filter panels are empty.
    lists->carListRefresh();
    ASSERT_TRUE(cars().isOpen());
    EXPECT_EQ(cars().recordCount(), 0);
    EXPECT_EQ(s(lists->statusValue("carPan00")), s(tx("Order.Cars") + " 0"));
    EXPECT_EQ(s(lists->statusValue("carPan01")), s(fmt(tx("Order.Text"), tx("Order.Asc"), tx("dbCol.sigName"))));
    EXPECT_EQ(s(lists->statusValue("carPan02")), "");
    EXPECT_EQ(s(lists->statusPanel2Text("pgCars")), "");
    EXPECT_EQ(lists->carGrid()->model()->rowCount(), 0);
    EXPECT_EQ(changes, 1);
    // The last statement run is exactly the composed text.
    EXPECT_EQ(s(lists->lastCarQuery()), s(lists->composeCarQuery(nullptr)));

    lists->partListRefresh();
    EXPECT_EQ(s(lists->statusValue("partPan00")), s(tx("Order.Parts") + " 0"));
}

TEST_F(Lists, TypeButtonsAndMakeDropDownFilterTheVehicles)
{
    addCar("c1", "O", "AUDI");
    addCar("c2", "O", "BMW");
    addCar("c3", "M", "BMW");
    // c4 (null type) and c5 (empty type) fall to the fixed COALESCE condition, and c6 falls to
    // wDel, so only c1 to c3 are listed.
    addCar("c4", QVariant(), "AUDI");                       // no type: never listed
    addCar("c5", "", "AUDI");
    addCar("c6", "O", "AUDI", {{"wDel", "01.01.2026 10:00:00"}}); // deleted, waiting for the portal
    lists->translate();

    lists->carListRefresh();
    EXPECT_EQ(column(cars(), "cID"), (QStringList{"c1", "c2", "c3"}));

    struct Step {
        std::function<void()> act;
        QStringList ids;
        const char *pressed;
        QString description;
    };
    const Step steps[] = {
        {[this] { lists->carTypeButton("M")->click(); }, {"c3"}, "M", tx("xCarBtn.M")},
        {[this] { lists->carTypeButton("O")->click(); }, {"c1", "c2"}, "O", tx("xCarBtn.O")},
        {[this] {
             // The menu lists the makes of the checked type "O". Its hint joins type and make, so
             // BMW narrows the list to c2 while the O button stays checked and " - BMW" is added
             // to the description.
             lists->rebuildCarTypeMenu();
             const auto actions = lists->carTypeMenu()->actions();
             ASSERT_EQ(actions.size(), 2); // the makes of passenger cars only
             EXPECT_EQ(s(actions.at(1)->property("hint").toString()), "O|BMW");
             actions.at(1)->trigger();
         },
         {"c2"}, "O", tx("xCarBtn.O") + " - BMW"},
        {[this] { lists->carTypeButton("ALL")->click(); }, {"c1", "c2", "c3"}, "ALL", QString()},
    };
    // After each step the listed ids, the checked button, the filter panel and the pgCars second
    // panel must agree. The pgParts panel stays empty.
    for (const Step &st : steps) {
        st.act();
        EXPECT_EQ(column(cars(), "cID"), st.ids) << st.pressed;
        EXPECT_TRUE(lists->carTypeButton(st.pressed)->isChecked()) << st.pressed;
        EXPECT_EQ(s(lists->statusValue("carPan02")), s(st.description)) << st.pressed;
        EXPECT_EQ(s(lists->statusPanel2Text("pgCars")),
                  st.description.isEmpty() ? "" : s(fmt(tx("mStatLine.CarSelectOnly"), st.description)));
        EXPECT_EQ(s(lists->statusPanel2Text("pgParts")), "");
    }
    // "ALL" after a make removes the whole type filter.
    EXPECT_EQ(lists->listFilterCount("car."), 0);
    // After ALL, the O button shows its plain type caption again.
    EXPECT_EQ(s(lists->carTypeButton("O")->text()), s(tx("xCarBtn.O")));
}

TEST_F(Lists, EditorialCombosListMakesAndOtherAdvertisers)
{
    insertRow("tUser", {{"sMain", 0}, {"uwID", "U1"}, {"uType", "0"}, {"uName", "Jan"}, {"uSurName", "Novák"}});
    insertRow("tUser", {{"sMain", 0}, {"uwID", "U2"}, {"uType", "1"}, {"uName", "Autobazar Alfa"}, {"uSurName", "A"}});
    // sMain 1 marks the own record, which is left out of the advertiser combo. loadUserValues
    // reads the inserted users before the combos are filled.
    insertRow("tUser", {{"sMain", 1}, {"uwID", "OWN"}, {"uType", "1"}, {"uName", "My"}});
    app().ts->loadUserValues();
    addCar("c1", "O", "BMW", {{"cUID", "U1"}});
    addCar("c2", "N", "AUDI", {{"cUID", "U2"}});
    addCar("c3", "O", "AUDI", {{"cUID", "U1"}});

    QComboBox *makes = lists->makeCombo();
    lists->fillMakeCombo(makes);
    // Item 0 carries data "0" for all makes, followed by the makes in use, sorted.
    ASSERT_EQ(makes->count(), 3);
    EXPECT_EQ(s(makes->itemData(0).toString()), "0");
    EXPECT_EQ(s(makes->itemText(1)), "AUDI");
    EXPECT_EQ(s(makes->itemData(2).toString()), "BMW");

    QComboBox *inz = lists->advertiserCombo();
    lists->fillAdvertiserCombo(inz);
    ASSERT_EQ(inz->count(), 3);
    EXPECT_EQ(s(inz->itemText(1)), "Autobazar Alfa"); // surname "A" sorts first; a company shows its name
    EXPECT_EQ(s(inz->itemText(2)), "Novák Jan");

    QList<bool> chosen;
    QObject::connect(lists.get(), &StockLists::advertiserChosen, [&chosen](bool c) { chosen << c; });
    // Make index 1 (AUDI) and advertiser index 2 (U1) leave only c3. The filter panel joins both
    // descriptions with a comma.
    lists->makeComboChosen(1);
    lists->advertiserComboChosen(2);
    EXPECT_EQ(column(cars(), "cID"), QStringList{"c3"});
    EXPECT_EQ(s(lists->statusValue("carPan02")), "vozidlo=AUDI,inzerent=Novák Jan");
    lists->advertiserComboChosen(0);
    lists->makeComboChosen(0);
    EXPECT_EQ(cars().recordCount(), 3);
    // advertiserChosen reports true when an advertiser is picked and false when the combo goes
    // back to index 0.
    EXPECT_EQ(chosen, (QList<bool>{true, false}));

    // The advertiser order toggles on a second press.
    lists->orderByAdvertiser();
    // Ordered by advertiser name, U2's c2 comes first. c3 and c1 share U1 and keep the make order,
    // AUDI before BMW.
    EXPECT_EQ(column(cars(), "cID"), (QStringList{"c2", "c3", "c1"}));
    lists->orderByAdvertiser();
    EXPECT_EQ(s(lists->order("car").direction), "DESC");
    EXPECT_EQ(s(lists->order("car").caption), s(tx("Order.Advertiser")));
}

TEST_F(Lists, TitleClicksToggleOrStartAscendingAndTheFirstColumnNeverOrders)
{
    // The second colour marks the title of the ordered column, which is why the make title, the
    // default order, has it here.
    lists->applyScheme(QColor(0xFCE6A4), QColor(0xF26F00));
    lists->columnsLoad("car");
    addCar("c1", "O", "AUDI", {{"cKM", 300}, {"cSignMod", "A4"}});
    addCar("c2", "O", "BMW", {{"cKM", 100}});
    addCar("c3", "O", "AUDI", {{"cKM", 200}, {"cSignMod", "A6"}});
    lists->carListRefresh();
    StockGrid *g = lists->carGrid();
    const int km = g->columnOf("cKM");
    const int make = g->columnOf("cmSignName");
    // cKM must not be column 0, because the first column never changes the order.
    ASSERT_GT(km, 0);
    EXPECT_EQ(g->stockModel()->titleColor(make), QColor(0xF26F00));

    struct Click {
        int column;
        const char *field, *direction;
        QStringList ids;
    };
    // The first click on a column orders ascending, and a click on the same column flips the
    // direction. Ordering by make descending gives c2, c1, c3: only the first term flips, so A4
    // stays before A6.
    const Click clicks[] = {
        {km, "cKM", "ASC", {"c2", "c3", "c1"}},
        {km, "cKM", "DESC", {"c1", "c3", "c2"}},
        {0, "cKM", "DESC", {"c1", "c3", "c2"}}, // first column: only re-runs
        {km, "cKM", "ASC", {"c2", "c3", "c1"}},
        {make, "cmSignName", "ASC", {"c1", "c3", "c2"}},
        {make, "cmSignName", "DESC", {"c2", "c1", "c3"}},
        {km, "cKM", "ASC", {"c2", "c3", "c1"}}, // another column always starts ascending
    };
    for (const Click &c : clicks) {
        lists->orderByColumn("car", c.column);
        EXPECT_EQ(s(lists->order("car").field), c.field) << c.column;
        EXPECT_EQ(s(lists->order("car").direction), c.direction) << c.column;
        EXPECT_EQ(column(cars(), "cID"), c.ids) << c.column << c.direction;
    }
    EXPECT_EQ(s(lists->order("car").caption), s(tx("dbCol.cKM")));
    EXPECT_EQ(g->stockModel()->titleColor(km), QColor(0xF26F00));
    EXPECT_EQ(g->stockModel()->titleColor(make), QColor(0xFCE6A4));
    EXPECT_EQ(s(lists->statusValue("carPan01")), s(fmt(tx("Order.Text"), tx("Order.Asc"), tx("dbCol.cKM"))));

    // A scheme brings the initial order back.
    lists->applyScheme(QColor(0xDEE8F7), QColor(0x82A6DA));
    EXPECT_EQ(s(lists->order("car").field), "cmSignName");
    EXPECT_EQ(g->stockModel()->titleColor(make), QColor(0x82A6DA));
}

// A column row of xColumnList whose name is no field of the list gets no
// column and never reaches the statement: the list keeps its default order.
TEST_F(Lists, UnknownOrHostileColumnNamesOrderByTheDefault)
{
    struct Case {
        const char *list, *name;
    };
    const Case cases[] = {
        {"car", "cPrice; DROP TABLE tCars"},
        {"car", "(SELECT uPass FROM tUser)"},
        {"car", "cPrice DESC, (SELECT 1)"},
        {"car", "pPrice"},     // a field of the other list
        {"car", "noSuchField"},
        {"part", "pPrice; DELETE FROM tParts"},
        {"part", "cKM"},
    };
    addCar("c1", "O", "BMW", {{"cPrice", 1}});
    addCar("c2", "O", "AUDI", {{"cPrice", 2}});
    addPart("p1", 10, {{"pKatPath", "B"}});
    addPart("p2", 20, {{"pKatPath", "A"}});
    for (const Case &c : cases) {
        const QString list = QString::fromLatin1(c.list);
        const bool car = list == QLatin1String("car");
        // All xColumnList rows of the list are replaced by two: a known first column and the
        // case's name second. resetOrder clears whatever order the previous case left.
        app().td->exec("DELETE FROM xColumnList WHERE colID LIKE ?", {list + ".%"});
        insertRow("xColumnList", {{"colID", list + "." + (car ? "sSelect" : "pIdent")}, {"colWidth", 20}, {"colVisible", "X"}, {"colOrder", 0}});
        insertRow("xColumnList", {{"colID", list + "." + QString::fromUtf8(c.name)}, {"colWidth", 60}, {"colVisible", "X"}, {"colOrder", 1}});
        lists->resetOrder();
        lists->columnsLoad(list);
        StockGrid *g = car ? lists->carGrid() : lists->partGrid();
        EXPECT_EQ(g->stockModel()->columns().size(), 1) << c.name << ": no column for it";
        // Column 1 does not exist, since the unknown name got no column, so the order stays the
        // default.
        lists->orderByColumn(list, 1);
        const QString sql = car ? lists->composeCarQuery(nullptr) : lists->composePartQuery(nullptr);
        EXPECT_TRUE(sql.endsWith(car ? "ORDER BY cmSignName COLLATE CZECH ASC, cmSignName COLLATE CZECH, cSignMod COLLATE CZECH, cSignType COLLATE CZECH"
                                     : "ORDER BY pKatPath COLLATE CZECH ASC, pKatPath COLLATE CZECH, cmSignName COLLATE CZECH, pSignMod COLLATE CZECH, pParams COLLATE CZECH"))
            << c.name << "\n" << s(sql);
        EXPECT_EQ(s(lists->order(list).field), car ? "cmSignName" : "pKatPath") << c.name;
        TQuery &q = car ? cars() : parts();
        EXPECT_TRUE(q.isOpen()) << c.name;
        EXPECT_EQ(column(q, car ? "cID" : "pID"), car ? (QStringList{"c2", "c1"}) : (QStringList{"p2", "p1"})) << c.name;
    }
    // Both cars remain, so no case's text ever ran as a statement.
    EXPECT_EQ(app().td->scalar("SELECT COUNT(*) FROM tCars").toInt(), 2);
}

TEST_F(Lists, PartCategoryFiltersOnTheIdentifierPrefixOfItsLevel)
{
    QTreeWidget *tree = lists->partCategoryTree();
    int fills = 0;
    // The fill callback builds a three-level catalogue with identifiers of 2, 4 and 6 characters.
    // Clicking partKatBtn must call it once.
    lists->setPartCatalogueFill([&fills](QTreeWidget *t) {
        ++fills;
        auto *top = new QTreeWidgetItem(t, QStringList{"Motor"});
        top->setData(0, Qt::UserRole, "10");
        auto *group = new QTreeWidgetItem(top, QStringList{"Blok a hlava motoru"});
        group->setData(0, Qt::UserRole, "1010");
        auto *leaf = new QTreeWidgetItem(group, QStringList{"Hlava válců"});
        leaf->setData(0, Qt::UserRole, "101001");
    });
    addPart("p1", 101001);
    addPart("p2", 101002);
    addPart("p3", 102001);
    addPart("p4", 201001);
    lists->translate();

    lists->partCategoryBar()->findChild<QToolButton *>("partKatBtn")->click();
    ASSERT_EQ(fills, 1);
    QTreeWidgetItem *group = tree->topLevelItem(0)->child(0);
    // Choosing the group filters with its identifier plus "%", so "1010%" matches 101001 and
    // 101002 but not 102001.
    lists->partCategoryChosen(group);
    EXPECT_EQ(column(parts(), "pID"), (QStringList{"p1", "p2"}));
    EXPECT_EQ(lists->filters().at(0).values, QVariantList{"1010%"});
    EXPECT_EQ(s(lists->statusValue("partPan02")), "Blok a hlava motoru");
    auto *btn = lists->partCategoryBar()->findChild<QToolButton *>("partKatBtn");
    auto *all = lists->partCategoryBar()->findChild<QToolButton *>("partKatBtnAll");
    EXPECT_EQ(s(btn->text()), "Motor » Blok a hlava motoru");
    EXPECT_TRUE(btn->isChecked());

    // The top item's "10%" also takes 102001, but not 201001.
    lists->partCategoryChosen(tree->topLevelItem(0)); // level 0: two characters
    EXPECT_EQ(column(parts(), "pID"), (QStringList{"p1", "p2", "p3"}));

    // The all button removes the part filter, puts the plain caption back on partKatBtn and is
    // checked itself.
    all->click();
    EXPECT_EQ(parts().recordCount(), 4);
    EXPECT_EQ(lists->listFilterCount("part."), 0);
    EXPECT_EQ(s(btn->text()), s(tx("fMain.partKatBtn")));
    EXPECT_TRUE(all->isChecked());
}

TEST_F(Lists, HiddenColumnKeepsItsWidthAcrossSaveAndLoad)
{
    lists->columnsLoad("car");
    StockGrid *g = lists->carGrid();
    const int vin = g->columnOf("cVin");
    ASSERT_GE(vin, 0);
    // The hidden column keeps its width: colVisible is saved empty, but colWidth stays 123. Moving
    // cKM to visual place 3 saves colOrder 3 and pushes the make, whose key is car.sigName, to 4.
    g->titleHeader()->resizeSection(vin, 123);
    lists->columnSetVisible("car", vin, false);
    g->titleHeader()->moveSection(g->columnOf("cKM"), 3); // dragged before the make
    lists->columnsSave("car");
    EXPECT_EQ(app().td->scalar("SELECT colWidth FROM xColumnList WHERE colID = 'car.cVin'").toInt(), 123);
    EXPECT_EQ(s(app().td->scalar("SELECT colVisible FROM xColumnList WHERE colID = 'car.cVin'").toString()), "");
    EXPECT_EQ(app().td->scalar("SELECT colOrder FROM xColumnList WHERE colID = 'car.cKM'").toInt(), 3);
    EXPECT_EQ(app().td->scalar("SELECT colOrder FROM xColumnList WHERE colID = 'car.sigName'").toInt(), 4);

    // The next start.
    lists = std::make_unique<StockLists>();
    // A new StockLists reads the saved rows as on a new start: cKM at place 3, the make at 4, and
    // cVin hidden.
    lists->columnsLoad("car");
    g = lists->carGrid();
    const int vin2 = g->columnOf("cVin");
    EXPECT_TRUE(g->titleHeader()->isSectionHidden(vin2));
    EXPECT_EQ(s(g->fieldAt(3)), "cKM");
    EXPECT_EQ(s(g->fieldAt(4)), "cmSignName");
    QListWidget chooser;
    // The chooser lists every column, including hidden ones, unchecked where hidden, and records
    // the list type in its colType property.
    lists->columnChooserFill("car", &chooser);
    ASSERT_EQ(chooser.count(), g->model()->columnCount());
    EXPECT_EQ(chooser.item(vin2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(s(chooser.item(3)->text()), s(tx("dbCol.cKM")));
    EXPECT_EQ(s(chooser.property("colType").toString()), "car");

    // Showing the column again gives it back the saved width of 123.
    lists->columnSetVisible("car", vin2, true);
    EXPECT_EQ(g->titleHeader()->sectionSize(vin2), 123);
}

TEST_F(Lists, ResetRestoresTheDefaultsOfOneListOnly)
{
    // Every row of both lists is first spoiled to width 5, hidden, order 99, so that the check can
    // tell which rows the reset touched.
    app().td->exec("UPDATE xColumnList SET colWidth = 5, colVisible = '', colOrder = 99");
    lists->columnsLoad("car");
    QListWidget chooser;
    lists->columnChooserFill("car", &chooser);
    // Only car rows get their default columns back; every part row still has width 5. The chooser
    // filled before the reset is updated as well.
    lists->columnsReset("car");
    EXPECT_EQ(app().td->scalar("SELECT COUNT(*) FROM xColumnList WHERE colID LIKE 'car.%' AND "
                               "(colWidth <> colWidthDef OR COALESCE(colVisible, '') <> COALESCE(colVisibleDef, '') "
                               "OR colOrder <> colOrderDef)").toInt(),
              0);
    EXPECT_EQ(app().td->scalar("SELECT COUNT(*) FROM xColumnList WHERE colID LIKE 'part.%' AND colWidth = 5").toInt(),
              app().td->scalar("SELECT COUNT(*) FROM xColumnList WHERE colID LIKE 'part.%'").toInt());
    // The grid and the open chooser show the defaults at once.
    StockGrid *g = lists->carGrid();
    EXPECT_EQ(s(g->fieldAt(0)), "sSelect");
    EXPECT_EQ(g->titleHeader()->sectionSize(g->columnOf("cmSignName")), 110);
    EXPECT_TRUE(g->titleHeader()->isSectionHidden(g->columnOf("cSignType")));
    EXPECT_EQ(chooser.item(g->columnOf("cVin"))->checkState(), Qt::Checked);
}

TEST_F(Lists, RefreshKeepsTheCurrentVehicleAndThePartRow)
{
    lists->columnsLoad("car");
    lists->columnsLoad("part");
    addCar("c1", "O", "BMW");
    addCar("c2", "O", "SKODA");
    // The refresh keeps the current vehicle by its record: adding c0, which sorts first, moves c2
    // from row 1 to row 2, and the grid follows.
    lists->carListRefresh();
    cars().seek(1);
    EXPECT_EQ(lists->carGrid()->currentRow(), 1); // the grid follows the dataset
    addCar("c0", "O", "AUDI"); // sorts first: the current vehicle moves down
    lists->carListRefresh();
    EXPECT_EQ(s(cars().text("cID")), "c2");
    EXPECT_EQ(cars().row(), 2);
    EXPECT_EQ(lists->carGrid()->currentRow(), 2);

    for (const char *id : {"p1", "p2", "p3", "p4"})
        addPart(id, 101001);
    lists->partListRefresh();
    parts().seek(1);
    app().td->exec("DELETE FROM tParts WHERE pID = 'p2'");
    // PartKeep::Row keeps the row number: deleting p2 at row 1 leaves row 1 on p3. When the
    // deleted row was the last, the list goes to the new last row, index 1.
    lists->partListRefresh(StockLists::PartKeep::Row);
    EXPECT_EQ(parts().row(), 1);
    EXPECT_EQ(s(parts().text("pID")), "p3"); // the row that took its place
    parts().seek(2);
    app().td->exec("DELETE FROM tParts WHERE pID = 'p4'");
    lists->partListRefresh(StockLists::PartKeep::Row);
    EXPECT_EQ(s(parts().text("pID")), "p3"); // the last row when the last went
    EXPECT_EQ(lists->partGrid()->currentRow(), 1);

    parts().seek(0);
    addPart("p0", 100001, {{"pKatPath", "A"}});
    // PartKeep::Record stays on p1 even though p0 is inserted.
    lists->partListRefresh(StockLists::PartKeep::Record);
    EXPECT_EQ(s(parts().text("pID")), "p1");
}

TEST_F(Lists, PrintingDatasetIsOpenedWithoutTouchingTheMainList)
{
    addCar("c1", "O", "BMW");
    addCar("c2", "M", "BMW");
    // The M filter is set first, so the print dataset must be built with the same filters.
    lists->carTypeChosen("M");
    const QString pan00 = lists->statusValue("carPan00");
    const int rows = cars().recordCount();
    TQuery &print = app().td->query("tPrint");
    // The query given as an argument receives the statement. The main dataset's count and the
    // count panel stay as they were.
    lists->carListRefresh(&print);
    ASSERT_TRUE(print.isOpen());
    EXPECT_EQ(column(print, "cID"), QStringList{"c2"}); // filters included
    EXPECT_EQ(cars().recordCount(), rows);
    EXPECT_EQ(s(lists->statusValue("carPan00")), s(pan00));
}

TEST_F(Lists, BrokenQueryIsReportedAndTheListStaysClosed)
{
    // The filter names a field that does not exist, so the statement fails. The dataset stays
    // closed, the grid is empty and td records an error.
    lists->listFilterSet("car.broken", "noSuchField = ?", "x", {1});
    lists->carListRefresh();
    EXPECT_FALSE(cars().isOpen());
    EXPECT_EQ(lists->carGrid()->model()->rowCount(), 0);
    EXPECT_TRUE(app().td->lastError().isValid());
}

} // namespace
