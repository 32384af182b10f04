// Print-magazine advertising in the main window: the counts in the status
// value, the limit of the state-column toggle, module placement, the
// advertising menu, the deadline reminder and the choice of a deadline or
// module as the current advertising.
#include "core/app.h"
#include "core/td.h"
#include "core/textformat.h"
#include "core/ts.h"
#include "mainwindow/advertising.h"
#include "mainwindow/stockgrid.h"
#include "mainwindow/stocklists.h"
#include "platform/dialogs.h"
#include "support/testenv.h"

#include <QAction>
#include <QDate>
#include <QMenu>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Converts a QString to std::string for gtest comparisons.
std::string str(const QString &s) { return s.toStdString(); }

// Reads a value that the advertising code stores by name, such as inzCars or inzPos.
QString spec(const char *name) { return app().ts->getSpec(QString::fromLatin1(name)); }

// Today plus offset days at midnight, for example day(-1) for yesterday. This keeps the deadline
// cases independent of the date the test runs.
QString day(int offset) { return QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"); }

class AdvertisingTest : public ::testing::Test
{
protected:
    TestEnv env{TestEnv::Options{.windows = true}};
    std::unique_ptr<StockLists> lists;
    std::unique_ptr<Advertising> adv;

    // Loads the settings, clears the record of dialog windows and loads the car and part columns
    // before Advertising is built over the lists.
    void SetUp() override
    {
        app().ts->loadSettings();
        Dialogs::instance().reset();
        lists = std::make_unique<StockLists>();
        lists->columnsLoad(QStringLiteral("car"));
        lists->columnsLoad(QStringLiteral("part"));
        adv = std::make_unique<Advertising>(lists.get());
        // The magazine "Auto Trh" at flag position 3 with deadline U1 and
        // its two modules, which share the deadline's identifier.
        insertRow("cMag", {{"magID", "AUTO"}, {"magName", "Auto Trh"}, {"magPos", 3}, {"magTyp", 2}, {"magCars", 0},
                           {"magParts", 0}, {"magOrder", 2}, {"magView", "0"}});
        // The rows are stored as module M1, then the deadline, then module M2, all under U1. Their
        // closing dates are five, six and seven days ahead, and their vehicle limits are 8, 30 and
        // 8.
        module("AUTO", "U1", "M1", 1, "Modul A", day(5), 8);
        module("AUTO", "U1", "", 0, "Duben", day(6), 30);
        module("AUTO", "U1", "M2", 1, "Modul B", day(7), 8);
    }
    void TearDown() override
    {
        // adv is reset before lists, so it never outlives the lists it was built over.
        adv.reset();
        lists.reset();
        Dialogs::instance().reset();
    }

    // Each row opened twenty days ago, and its state defaults to 1. The reminder and menu tests
    // pass 0 for a row that is not active.
    static void module(const char *mag, const char *uz, const char *mod, int typ, const char *name, const QString &until,
                       int cars, int state = 1)
    {
        insertRow("cMagMod", {{"uzMag", mag}, {"uzID", uz}, {"uzMod", mod}, {"uzTyp", typ}, {"uzName", name},
                              {"uzDateOD", day(-20)}, {"uzDateDO", until}, {"uzCars", cars}, {"uzRx", 2}, {"uzRy", 2},
                              {"uzState", state}});
    }
    static void addCar(const char *id, const char *flags, const char *model = "Octavia")
    {
        insertRow("tCars", {{"cID", id}, {"cType", "O"}, {"cSign", "SKODA"}, {"cSignMod", model}, {"cMagazine", flags}});
    }
    // Reads the stored flag string straight from the database, not from the list's dataset.
    static QString flagsOf(const char *id)
    {
        return app().td->scalar(QStringLiteral("SELECT cMagazine FROM tCars WHERE cID = ?"), {QString::fromLatin1(id)}).toString();
    }
    static QString placements()
    {
        // Yields "module:vehicle@position" entries sorted by module and then by position, for
        // example "M1:c1@2 M1:c2@4". Rows are read only when openQuery returns 1, and closeQuery
        // runs in every case.
        QStringList out;
        TQuery &q = app().td->tSQL();
        q.prepare(QStringLiteral("SELECT auModID, auCID, auCPos FROM cMagCars ORDER BY auModID, auCPos"));
        if (app().td->openQuery(q) == 1)
            for (q.first(); !q.eof(); q.next())
                out << q.text(QStringLiteral("auModID")) + QLatin1Char(':') + q.text(QStringLiteral("auCID")) + QLatin1Char('@') +
                           q.text(QStringLiteral("auCPos"));
        app().td->closeQuery(q);
        return out.join(QLatin1Char(' '));
    }
    // Makes the vehicle current and clicks its state cell.
    bool toggle(const char *id)
    {
        TQuery *q = lists->carDataset();
        // locate returns a negative row for a vehicle not in the dataset, so the list must have
        // been refreshed after addCar.
        const int row = q->locate(QStringLiteral("cID"), QString::fromLatin1(id));
        EXPECT_GE(row, 0) << id;
        q->seek(row);
        return adv->advertisingToggle();
    }
    QList<Dialogs::Shown> messages() const { return Dialogs::instance().shownOfKind(QStringLiteral("message")); }
};

TEST_F(AdvertisingTest, StatusShowsTheLimitUnlessUnlimited)
{
    addCar("c1", "100000000000000");
    addCar("c2", "101000000000000");
    addCar("c3", "001000000000000");
    // The deleted vehicle carries every flag but must not count. That leaves c1 and c2 at position
    // 1 for the portal, and c2 and c3 at position 3 for the deadline.
    insertRow("tCars", {{"cID", "gone"}, {"cType", "O"}, {"cMagazine", "111000000000000"}, {"wDel", "2026-01-01 10:00:00"}});
    // For the portal, the status shows only the count and never its unlimited maximum of 999999.
    // Otherwise it shows the count and the maximum, with 0 when no maximum is stored.
    const struct { const char *label; const char *mag; const char *uz; int count; const char *status; } cases[] = {
        {"the portal, unlimited", "MOTRIX", "0", 2, "CarSelect"},
        {"the deadline, 30 vehicles", "AUTO", "U1", 2, "CarSelectFrom"},
        {"nothing chosen", "NONE", "0", 0, "CarSelectFrom"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        adv->advertisingSelect(QString::fromLatin1(c.mag), QString::fromLatin1(c.uz));
        adv->advertisingCount();
        EXPECT_EQ(spec("inzCars").toInt(), c.count);
        const QString status = lists->statusValue(QStringLiteral("carPan03"));
        const QString max = spec("inzCarsMax");
        if (QLatin1String(c.status) == QLatin1String("CarSelect")) {
            EXPECT_EQ(str(status), str(fmt(app().ts->getText(QStringLiteral("mStatLine.CarSelect")), QString::number(c.count))));
            EXPECT_FALSE(status.contains(QStringLiteral("999999")));
        } else {
            EXPECT_EQ(str(status),
                      str(fmt(app().ts->getText(QStringLiteral("mStatLine.CarSelectFrom")), QString::number(c.count), max.isEmpty() ? QStringLiteral("0") : max)));
        }
    }
    // Parts count the same way at their own position.
    insertRow("tParts", {{"pID", "p1"}, {"pMagazine", "100000000000000"}});
    adv->partAdvertisingSelect(QStringLiteral("MOTRIX"), QStringLiteral("0"));
    adv->partAdvertisingCount();
    // p1 is flagged at position 1, the portal's position, so the parts count is 1 and the parts
    // status uses the count-only text.
    EXPECT_EQ(str(spec("partInzAct")), "1");
    EXPECT_EQ(str(lists->statusValue(QStringLiteral("partPan03"))),
              str(fmt(app().ts->getText(QStringLiteral("mStatLine.CarSelect")), QStringLiteral("1"))));
}

TEST_F(AdvertisingTest, AtTheLimitAFlaggedVehicleLeavesAndAnUnflaggedOneIsRefused)
{
    // Limits the portal to two vehicles; c1 and c2 then fill it, c2 through its one-character flag
    // string.
    app().td->exec(QStringLiteral("UPDATE cMag SET magCars = 2 WHERE magID = 'MOTRIX'"));
    addCar("c1", "100000000000000");
    addCar("c2", "1");  // short string: the missing characters are "0"
    addCar("c3", "000000000000000");
    adv->advertisingSelect(QStringLiteral("MOTRIX"), QStringLiteral("0"));
    adv->advertisingCount();
    lists->carListRefresh();
    ASSERT_EQ(str(spec("inzCars")), "2");

    // At the limit, an unflagged vehicle is refused with one information message naming the
    // portal, and its flags and the count stay as they were.
    EXPECT_FALSE(toggle("c3"));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(str(messages()[0].caption), str(app().ts->getText(QStringLiteral("mText.Informace"))));
    EXPECT_TRUE(messages()[0].text.contains(QStringLiteral("Motrix")));
    EXPECT_EQ(str(flagsOf("c3")), "000000000000000");
    EXPECT_EQ(str(spec("inzCars")), "2");

    // A flagged vehicle may still leave at the limit. Its short "1" is written back as the full
    // fifteen characters with position 1 cleared. The count drops to 1, the list row is updated in
    // place, and the status reads one of two.
    EXPECT_TRUE(toggle("c2"));
    EXPECT_EQ(str(flagsOf("c2")), "000000000000000");
    EXPECT_EQ(str(spec("inzCars")), "1");
    EXPECT_EQ(str(lists->carDataset()->text(QStringLiteral("cMagazine"))), "000000000000000");
    EXPECT_EQ(str(lists->statusValue(QStringLiteral("carPan03"))),
              str(fmt(app().ts->getText(QStringLiteral("mStatLine.CarSelectFrom")), QStringLiteral("1"), QStringLiteral("2"))));

    // Below the limit again the unflagged vehicle joins.
    EXPECT_TRUE(toggle("c3"));
    EXPECT_EQ(str(flagsOf("c3")), "100000000000000");
    EXPECT_EQ(str(spec("inzCars")), "2");
    // Joining below the limit shows no message.
    EXPECT_EQ(messages().size(), 1);

    // Parts: the message names the parts' advertising, not the vehicles'.
    app().td->exec(QStringLiteral("UPDATE cMag SET magParts = 1 WHERE magID = 'MOTRIX'"));
    insertRow("tParts", {{"pID", "p1"}, {"pMagazine", "100000000000000"}, {"pKatPath", "A"}});
    insertRow("tParts", {{"pID", "p2"}, {"pMagazine", "000000000000000"}, {"pKatPath", "B"}});
    adv->partAdvertisingSelect(QStringLiteral("MOTRIX"), QStringLiteral("0"));
    // Choosing a vehicle advertising in between must not change the parts' choice, so the refusal
    // still names the portal and not the magazine.
    adv->advertisingSelect(QStringLiteral("AUTO"), QStringLiteral("U1"));
    adv->partAdvertisingCount();
    lists->partListRefresh();
    TQuery *parts = lists->partDataset();
    parts->seek(parts->locate(QStringLiteral("pID"), QStringLiteral("p2")));
    EXPECT_FALSE(adv->partAdvertisingToggle());
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages()[1].text.contains(QStringLiteral("Motrix")));
    EXPECT_FALSE(messages()[1].text.contains(QStringLiteral("Auto Trh")));
    parts->seek(parts->locate(QStringLiteral("pID"), QStringLiteral("p1")));
    EXPECT_TRUE(adv->partAdvertisingToggle());
    EXPECT_EQ(str(app().td->scalar(QStringLiteral("SELECT pMagazine FROM tParts WHERE pID = 'p1'")).toString()), "000000000000000");
    EXPECT_EQ(str(spec("partInzAct")), "0");
}

TEST_F(AdvertisingTest, ModulePlacementTakesEveryOtherPositionAndAsksAboutAnotherModule)
{
    addCar("c1", "100000000000000", "Fabia");
    addCar("c2", "100000000000000", "Superb");
    addCar("c3", "100000000000000");
    // The hint is magazine, deadline and module joined by "|". Choosing a module sets the flag
    // position to 15.
    adv->inMainBtnInzerceChangeClick(QStringLiteral("AUTO|U1|M1"));
    ASSERT_EQ(str(spec("inzPos")), "15");
    lists->carListRefresh();

    EXPECT_TRUE(toggle("c1"));
    EXPECT_TRUE(toggle("c2"));
    // Placements take every other slot from 2, so c1 is at 2 and c2 at 4, and c1's position 15
    // becomes '1'. The stored name is built from the make and the model with a leading space.
    EXPECT_EQ(str(placements()), "M1:c1@2 M1:c2@4");
    EXPECT_EQ(str(flagsOf("c1")), "100000000000001");
    EXPECT_EQ(str(app().td->scalar(QStringLiteral("SELECT auCName FROM cMagCars WHERE auCID = 'c2'")).toString()), " ŠKODA Superb");
    EXPECT_TRUE(messages().isEmpty());

    // In the second module of the same deadline c1 is already placed elsewhere:
    // declining leaves it unflagged and unplaced here.
    adv->inMainBtnInzerceChangeClick(QStringLiteral("AUTO|U1|M2"));
    lists->carListRefresh();
    EXPECT_EQ(str(flagsOf("c1")), "100000000000000");
    // The queued result 2 makes the question decline. The vehicle stays out of M2, and the M2
    // count stays at 0.
    Dialogs::instance().pushResult(2);
    EXPECT_FALSE(toggle("c1"));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(str(messages()[0].caption), str(app().ts->getText(QStringLiteral("mText.Quest"))));
    EXPECT_EQ(str(flagsOf("c1")), "100000000000000");
    EXPECT_EQ(str(placements()), "M1:c1@2 M1:c2@4");
    EXPECT_EQ(str(spec("inzCars")), "0");

    // Agreeing places it, first in the empty module.
    Dialogs::instance().pushResult(1);
    EXPECT_TRUE(toggle("c1"));
    // The queued 1 agrees, and c1 takes slot 2, the first slot of the empty module M2.
    EXPECT_EQ(str(placements()), "M1:c1@2 M1:c2@4 M2:c1@2");
    // Removing takes it out of this module only.
    EXPECT_TRUE(toggle("c1"));
    EXPECT_EQ(str(placements()), "M1:c1@2 M1:c2@4");
    EXPECT_EQ(str(flagsOf("c1")), "100000000000000");
}

TEST_F(AdvertisingTest, MarkedRecordsJoinUpToTheLimitAndLeaveTogether)
{
    const auto mark = [](const char *id) {
        app().td->exec(QStringLiteral("UPDATE tCars SET sSelect = 'X' WHERE cID = ?"), {QString::fromLatin1(id)});
    };
    const auto placed = [](const char *mod, const char *id, int pos) {
        insertRow("cMagCars", {{"auMag", "AUTO"}, {"auUzID", "U1"}, {"auModID", mod}, {"auCID", id}, {"auCPos", pos}});
    };
    const struct {
        const char *label;
        const char *hint;   // the current advertising
        int limit;          // uzCars of the deadline or module, magCars of the portal
        bool add;
        const char *flags;  // c1..c5 after the command, the character at the position
        const char *placements;
        int changed, overLimit, inOtherModule;
    } cases[] = {
        // c1 flagged and marked, c2..c4 marked, c5 unmarked, c6 marked but deleted.
        {"a deadline, room for two", "AUTO|U1|", 3, true, "11100", "", 2, 1, 0},
        {"the portal, unlimited", "MOTRIX|0|", 999999, true, "11110", "", 3, 0, 0},
        {"a module: c3 sits in the other module", "AUTO|U1|M1", 8, true, "11010", "M1:c1@2 M1:c2@4 M1:c4@6 M2:c3@2", 2, 0, 1},
        {"removal from the deadline", "AUTO|U1|", 3, false, "00000", "", 1, 0, 0},
        {"removal from a module", "AUTO|U1|M1", 8, false, "00000", "M2:c3@2", 1, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from empty vehicles and placements and writes its limit to every
        // deadline, every module and the portal.
        for (const char *t : {"tCars", "cMagCars"})
            app().td->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        app().td->exec(QStringLiteral("UPDATE cMagMod SET uzCars = ?"), {c.limit});
        app().td->exec(QStringLiteral("UPDATE cMag SET magCars = ? WHERE magID = 'MOTRIX'"), {c.limit});
        const bool module = QByteArray(c.hint).endsWith("M1");
        const bool portal = QByteArray(c.hint).startsWith("MOTRIX");
        // c1 is already in the advertising: flag 3 for the deadline, 1 for the portal, placed at 2 in the module.
        addCar("c1", portal ? "100000000000000" : "101000000000000");
        for (const char *id : {"c2", "c3", "c4", "c5"})
            addCar(id, "000000000000000");
        insertRow("tCars", {{"cID", "c6"}, {"cType", "O"}, {"cMagazine", "000000000000000"}, {"wDel", "2026-01-01 10:00:00"}});
        placed("M1", "c1", 2);
        placed("M2", "c3", 2);
        for (const char *id : {"c1", "c2", "c3", "c4", "c6"})
            mark(id);
        adv->inMainBtnInzerceChangeClick(QString::fromLatin1(c.hint));
        lists->carListRefresh();

        const Advertising::MarkedResult r = adv->markedAdvertisingSet(true, c.add);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.changed, c.changed);
        EXPECT_EQ(r.overLimit, c.overLimit);
        EXPECT_EQ(r.inOtherModule, c.inOtherModule);
        const int pos = spec("inzPos").toInt();
        QString got;
        for (const char *id : {"c1", "c2", "c3", "c4", "c5"})
            got += flagsOf(id).mid(pos - 1, 1);
        EXPECT_EQ(str(got), c.flags);
        EXPECT_EQ(str(flagsOf("c6")), "000000000000000");
        // Placements are compared exactly when the case has a module or expects placements;
        // otherwise the two seeded rows must be untouched.
        if (module || c.placements[0])
            EXPECT_EQ(str(placements()), c.placements);
        else
            EXPECT_EQ(str(placements()), "M1:c1@2 M2:c3@2");
    }

    // The menu command recounts and tells the numbers in one message.
    Dialogs::instance().reset();
    // This follows the last case, the removal from M1. Adding the marks again places c1, c2 and c4
    // at slots 2, 4 and 6 and skips c3. One message reports the numbers and names the magazine.
    adv->markedAdvertisingClick(true, true);
    EXPECT_EQ(str(placements()), "M1:c1@2 M1:c2@4 M1:c4@6 M2:c3@2");
    EXPECT_EQ(str(spec("inzCars")), "3");
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].text.contains(QStringLiteral("Auto Trh")));

    // Parts: the same marks at the parts' own position, within magParts.
    app().td->exec(QStringLiteral("UPDATE cMag SET magParts = 1 WHERE magID = 'MOTRIX'"));
    insertRow("tParts", {{"pID", "p1"}, {"pMagazine", "000000000000000"}, {"pKatPath", "A"}, {"sSelect", "X"}});
    insertRow("tParts", {{"pID", "p2"}, {"pMagazine", "000000000000000"}, {"pKatPath", "B"}, {"sSelect", "X"}});
    adv->partAdvertisingSelect(QStringLiteral("MOTRIX"), QStringLiteral("0"));
    adv->partAdvertisingCount();
    // With a parts limit of one, p1 joins and p2 is counted over the limit; removing then changes
    // only p1.
    const Advertising::MarkedResult parts = adv->markedAdvertisingSet(false, true);
    EXPECT_EQ(parts.changed, 1);
    EXPECT_EQ(parts.overLimit, 1);
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT COUNT(*) FROM tParts WHERE pMagazine LIKE '1%'")).toInt(), 1);
    EXPECT_EQ(adv->markedAdvertisingSet(false, false).changed, 1);
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT COUNT(*) FROM tParts WHERE pMagazine LIKE '1%'")).toInt(), 0);
}

TEST_F(AdvertisingTest, ChoosingAModuleMarksOnlyItsVehicles)
{
    addCar("c1", "110000000000000");
    addCar("c2", "100000000000001");
    addCar("c3", "1");
    insertRow("cMagCars", {{"auMag", "AUTO"}, {"auUzID", "U1"}, {"auModID", "M1"}, {"auCID", "c1"}, {"auCPos", 2}});
    insertRow("cMagCars", {{"auMag", "AUTO"}, {"auUzID", "U1"}, {"auModID", "M2"}, {"auCID", "c3"}, {"auCPos", 2}});
    // A placement in another magazine's module of the same names does not count.
    insertRow("cMagCars", {{"auMag", "OTHER"}, {"auUzID", "U1"}, {"auModID", "M1"}, {"auCID", "c2"}, {"auCPos", 2}});

    adv->inMainBtnInzerceChangeClick(QStringLiteral("AUTO|U1|M1"));
    // Choosing M1 sets position 15 only for vehicles placed in M1 of this magazine. c2's placement
    // belongs to another magazine, so its '1' is cleared. c3's one-character string is written out
    // padded with '0'. The module limit 8 becomes inzCarsMax.
    EXPECT_EQ(str(flagsOf("c1")), "110000000000001");
    EXPECT_EQ(str(flagsOf("c2")), "100000000000000");
    EXPECT_EQ(str(flagsOf("c3")), "100000000000000");
    EXPECT_EQ(str(spec("inzCars")), "1");
    EXPECT_EQ(str(spec("inzCarsMax")), "8");

    // Switching to M2 clears c1's module flag and sets c3's, leaving one vehicle in the count.
    adv->inMainBtnInzerceChangeClick(QStringLiteral("AUTO|U1|M2"));
    EXPECT_EQ(str(flagsOf("c1")), "110000000000000");
    EXPECT_EQ(str(flagsOf("c3")), "100000000000001");
    EXPECT_EQ(str(spec("inzCars")), "1");
}

TEST_F(AdvertisingTest, ADeadlineIsItsOwnRowNotAModuleSharingItsIdentifier)
{
    // The module M1 was stored before the deadline row.
    adv->advertisingSelect(QStringLiteral("AUTO"), QStringLiteral("U1"));
    // With no module, the deadline row itself is chosen: type 0, the magazine's position 3, its
    // name and its limit of 30. The module M1, stored earlier with the same uzID, is not taken.
    EXPECT_EQ(str(spec("inzTyp")), "0");
    EXPECT_EQ(str(spec("inzPos")), "3");
    EXPECT_EQ(str(spec("inzName")), "Duben");
    EXPECT_EQ(str(spec("inzCarsMax")), "30");
    // Choosing M2 gives type 1, position 15 and the module's name, and inzUzav starts with the
    // module name and its closing label.
    adv->advertisingSelect(QStringLiteral("AUTO"), QStringLiteral("U1"), QStringLiteral("M2"));
    EXPECT_EQ(str(spec("inzTyp")), "1");
    EXPECT_EQ(str(spec("inzPos")), "15");
    EXPECT_EQ(str(spec("inzName")), "Modul B");
    EXPECT_TRUE(spec("inzUzav").startsWith(QStringLiteral("(Modul B - Uzávěrka: ")));
}

TEST_F(AdvertisingTest, MenuListsMagazinesWithTheirDeadlinesAndModules)
{
    // ONE has one active deadline and one that is not active. OFF has type 0, and the others have
    // type 1 or 2. HID is type 1 with magView "0" and must be left out. SHOW and EMPTY are listed
    // but disabled.
    insertRow("cMag", {{"magID", "ONE"}, {"magName", "Jedna"}, {"magPos", 4}, {"magTyp", 2}, {"magOrder", 3}, {"magView", "0"}});
    module("ONE", "D1", "", 0, "Květen", QStringLiteral("2030-05-20 00:00:00"), 10);
    module("ONE", "D2", "", 0, "Starý", QStringLiteral("2030-04-20 00:00:00"), 10, 0); // not active
    insertRow("cMag", {{"magID", "OFF"}, {"magName", "Vypnuto"}, {"magPos", 5}, {"magTyp", 0}, {"magOrder", 4}});
    insertRow("cMag", {{"magID", "HID"}, {"magName", "Skrytý"}, {"magPos", 6}, {"magTyp", 1}, {"magCars", 0}, {"magOrder", 5}, {"magView", "0"}});
    insertRow("cMag", {{"magID", "SHOW"}, {"magName", "Vidět"}, {"magPos", 7}, {"magTyp", 1}, {"magCars", 0}, {"magOrder", 6}, {"magView", "1"}});
    insertRow("cMag", {{"magID", "EMPTY"}, {"magName", "Prázdný"}, {"magPos", 8}, {"magTyp", 2}, {"magOrder", 7}, {"magView", "1"}});
    QMenu menu;
    adv->menuFill(&menu);
    const QList<QAction *> items = menu.actions();
    // The menu starts with the default preview item and a separator, followed by the magazines in
    // magOrder.
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(str(items[0]->text()), str(app().ts->getText(QStringLiteral("mInfo.PreviewActual"))));
    EXPECT_EQ(menu.defaultAction(), items[0]);
    EXPECT_TRUE(items[1]->isSeparator());
    QStringList captions;
    for (int i = 2; i < items.size(); ++i)
        captions << items[i]->text() + (items[i]->isEnabled() ? QString() : QStringLiteral(" [off]"));
    EXPECT_EQ(str(captions.join(QLatin1Char('/'))),
              "Motrix/Auto Trh/Jedna          (Květen - 20.05.2030)/Vypnuto [off]/Vidět [off]/Prázdný [off]");

    // Several rows: modules first by closing date, then the deadlines, under headings.
    QMenu *sub = items[3]->menu();
    ASSERT_NE(sub, nullptr);
    QStringList subs;
    for (QAction *a : sub->actions())
        subs << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" [off]"));
    const QString d5 = QDate::currentDate().addDays(5).toString(QStringLiteral("dd.MM.yyyy"));
    const QString d6 = QDate::currentDate().addDays(6).toString(QStringLiteral("dd.MM.yyyy"));
    const QString d7 = QDate::currentDate().addDays(7).toString(QStringLiteral("dd.MM.yyyy"));
    const QString modules = app().ts->getText(QStringLiteral("mText.Modules"));
    const QString deadlines = app().ts->getText(QStringLiteral("mText.DeadLines"));
    EXPECT_EQ(str(subs.join(QLatin1Char('/'))),
              str(QStringLiteral("- - - - - %1 - - - - - [off]/Modul A - %2/Modul B - %3/- - - - - %4 - - - - - [off]/Duben - %5")
                      .arg(modules, d5, d7, deadlines, d6)));

    // The magazine with one active deadline is chosen from its own item.
    items[4]->trigger();
    EXPECT_EQ(str(spec("inzMagID")), "ONE");
    EXPECT_EQ(str(spec("inzID")), "D1");
    EXPECT_EQ(str(spec("inzPos")), "4");
    // A module's sub-item chooses the module.
    sub->actions()[2]->trigger();
    EXPECT_EQ(str(spec("inzModID")), "M2");
    EXPECT_EQ(str(spec("inzPos")), "15");
    // The portal's item chooses the channel.
    items[2]->trigger();
    EXPECT_EQ(str(spec("inzPos")), "1");
    EXPECT_EQ(str(spec("inzCarsMax")), "999999");
}

TEST_F(AdvertisingTest, ReminderNamesDeadlinesClosingWithinFourDays)
{
    app().td->exec(QStringLiteral("DELETE FROM cMagMod"));
    // Only today's module and tomorrow's deadline are listed. Yesterday's deadline and the one
    // five days ahead fall outside the window, and the one two days ahead has a limit of 0. Each
    // line left-justifies its day label to twelve characters and ends with "|".
    module("AUTO", "T1", "", 0, "Zítřek", day(1), 10);
    module("AUTO", "T1", "MX", 1, "Dnešní modul", day(0), 10);
    module("AUTO", "Y1", "", 0, "Včerejšek", day(-1), 10);
    module("AUTO", "F1", "", 0, "Za pět dní", day(5), 10);
    module("AUTO", "Z1", "", 0, "Bez vozidel", day(2), 0);
    const QStringList lines = adv->deadlineReminderLines();
    const auto text = [](const char *key) { return app().ts->getText(QString::fromLatin1(key)); };
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(str(lines[0]), str(text("mText.ModToday").leftJustified(12) + QStringLiteral(": Auto Trh - ") + text("mText.Modul") +
                                 QStringLiteral(" - Dnešní modul|")));
    EXPECT_EQ(str(lines[1]), str(text("mText.ModTomorrow").leftJustified(12) + QStringLiteral(": Auto Trh - ") +
                                 text("mText.Deadline") + QStringLiteral(" - Zítřek|")));
    // The reminder shows these lines in a single message window.
    adv->deadlineReminder();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].text.contains(QStringLiteral("Zítřek")));
    EXPECT_FALSE(messages()[0].text.contains(QStringLiteral("Včerejšek")));

    // Nothing closing: no window.
    app().td->exec(QStringLiteral("DELETE FROM cMagMod WHERE uzID <> 'Y1'"));
    adv->deadlineReminder();
    EXPECT_EQ(messages().size(), 1);
}

} // namespace
