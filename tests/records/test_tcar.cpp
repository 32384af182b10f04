// The vehicle record service on the shipped database: identifiers, creating,
// marking and deleting vehicles with everything that hangs off them, the
// delete question, the capacity rule, and the administrator's car page.
#include "core/app.h"
#include "core/td.h"
#include "core/tfinfo.h"
#include "platform/dialogs.h"
#include "records/recordid.h"
#include "records/tcar.h"
#include "records/tfcarpage.h"
#include "support/testenv.h"

#include <QDateTime>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QDir>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Fields = TestFields;

// Fixed moment that TcarTest installs as the Tcar clock. Identifiers and delete stamps are built
// from it: 14 Dec 2026 13:45:12.123 gives yy=26 MM=12 dd=14 HH=13 mm=45 ss=12 zzz=123, so
// "c261214134512123", and wDel "2026-12-14 13:45:12".
const QDateTime kMoment(QDate(2026, 12, 14), QTime(13, 45, 12, 123));

// The statement the main vehicle list opens "tCar" with.
const QString kListStatement = QStringLiteral(
    "SELECT tCars.*, cCarMod.cmSignName FROM tCars LEFT JOIN cCarMod"
    " ON tCars.cSign = cCarMod.cmSignID AND cCarMod.cmLevel = 0"
    " WHERE COALESCE(tCars.wStateCar, 0) <> 99 ORDER BY tCars.cID");

// Lets EXPECT_EQ compare and print plain std::string values instead of QString.
std::string str(const QString &s) { return s.toStdString(); }


// Runs a one-value statement with bound values and reads the result as an int; a result that is
// not a number reads as 0 through QVariant::toInt.
int count(const QString &sql, const QVariantList &values = {})
{
    return app().td->scalar(sql, values).toInt();
}

// The field name is pasted into the statement text by arg(), so only the fixed column names the
// tests pass belong here; the identifier itself is bound.
QVariant carField(const QString &id, const char *field)
{
    return app().td->scalar(QStringLiteral("SELECT %1 FROM tCars WHERE cID = ?").arg(QLatin1String(field)), {id});
}

// True only for exactly one row; no row, or a duplicated cID, counts as not existing.
bool carExists(const QString &id)
{
    return count(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE cID = ?"), {id}) == 1;
}

// Creates or truncates the file with a few bytes so the existence checks see it. The ASSERT ends
// only this helper, not the test that called it.
void touch(const QString &file)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << str(file);
    f.write("jpeg");
}

// What hangs off one vehicle: photo rows and files, placements, offers.
struct Dependents {
    int fotoRows = 0;
    // Existing photo files of the two seeded photos, small and big, so 0 to 4.
    int files = 0;
    int placements = 0;
    int offers = 0;
};

// Each test gets a fresh TestEnv and a Tcar. env is declared before car, so it is built first and
// destroyed last.
class TcarTest : public ::testing::Test
{
protected:
    // Every identifier or stamp that Tcar takes from its clock becomes kMoment, which keeps the
    // expected strings fixed.
    TcarTest() { car.setClock([] { return kMoment; }); }

    // A vehicle with two photos (both files of each), one placement and one offer.
    void seedCar(const QString &id, const QVariant &wID, const QVariant &state = 0, const QVariant &select = QVariant())
    {
        // State defaults to 0 and sSelect to null; tests that select vehicles pass "X".
        insertRow("tCars", {{"cID", id}, {"wID", wID}, {"wStateCar", state}, {"sSelect", select}});
        for (const char *n : {"a", "b"}) {
            // The photo identifier is "f" + vehicle id + "a" or "b", e.g. "fc1a" for c1.
            // dependents() and the missing-file test rebuild the same names.
            const QString foto = QStringLiteral("f") + id + QLatin1String(n);
            insertRow("tFoto", {{"fCar", id}, {"fFoto", foto}, {"fwStateImg", 0}});
            // Both sizes of each photo get a file, which gives the four files expectAll counts.
            touch(Tcar::carFotoFileName(foto, false));
            touch(Tcar::carFotoFileName(foto, true));
        }
        // One placement and one offer, so the delete tests can see whether these rows went with
        // the vehicle.
        insertRow("cMagCars", {{"auMag", QStringLiteral("M1")}, {"auCID", id}, {"auCPos", 1}});
        insertRow("tOffer", {{"oMail", QStringLiteral("kupec@example.cz")}, {"ocID", id}, {"owID", wID}});
    }

    // Reads the database and the photo folder afresh on each call, so it reflects a commit or
    // rollback made in between.
    Dependents dependents(const QString &id) const
    {
        Dependents d;
        d.fotoRows = count(QStringLiteral("SELECT COUNT(*) FROM tFoto WHERE fCar = ?"), {id});
        for (const char *n : {"a", "b"})
            for (const bool big : {false, true})
                d.files += QFile::exists(Tcar::carFotoFileName(QStringLiteral("f") + id + QLatin1String(n), big)) ? 1 : 0;
        d.placements = count(QStringLiteral("SELECT COUNT(*) FROM cMagCars WHERE auCID = ?"), {id});
        d.offers = count(QStringLiteral("SELECT COUNT(*) FROM tOffer WHERE ocID = ?"), {id});
        return d;
    }

    // present asks for the complete seeded set and absent for nothing at all, so a partial delete
    // fails either way.
    void expectAll(const QString &id, bool present)
    {
        SCOPED_TRACE(str(id));
        const Dependents d = dependents(id);
        EXPECT_EQ(carExists(id), present);
        EXPECT_EQ(d.fotoRows, present ? 2 : 0);
        EXPECT_EQ(d.files, present ? 4 : 0);
        EXPECT_EQ(d.placements, present ? 1 : 0);
        EXPECT_EQ(d.offers, present ? 1 : 0);
    }

    // Opens the main list query and moves to the vehicle.
    void openListAt(const QString &id)
    {
        // The named query "tCar" is the one the tests of mode 1 and of the car page rely on for
        // the current vehicle.
        TQuery &list = app().td->query(QStringLiteral("tCar"));
        list.prepare(kListStatement);
        ASSERT_EQ(app().td->openQuery(list), 1);
        // A negative row means the vehicle is not in the list. The list statement leaves out rows
        // with state 99.
        const int row = list.locate(QStringLiteral("cID"), id);
        ASSERT_GE(row, 0) << str(id);
        list.seek(row);
    }

    // Empties the stock tables and the photo folder between table cases.
    void clearStock()
    {
        // Run before each table case so rows from the previous case are not counted.
        for (const char *table : {"tCars", "tFoto", "cMagCars", "tOffer"})
            ASSERT_TRUE(app().td->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))));
        // Photo files are removed too, because dependents() counts files by name and a leftover
        // file would count for a reseeded vehicle.
        QDir foto(env.path(QStringLiteral("Foto")));
        for (const QString &f : foto.entryList(QDir::Files))
            foto.remove(f);
    }

    // Questions and warnings alike are recorded by Dialogs under the kind "message".
    QList<Dialogs::Shown> messages() const { return Dialogs::instance().shownOfKind(QStringLiteral("message")); }

    TestEnv env{TestEnv::Options{.windows = true}};
    Tcar car;
};

// ---------------------------------------------------------------- identifiers

TEST(RecordId, PrefixTimeAndSuffix)
{
    struct Case {
        const char *prefix;
        const char *suffix;
        QDateTime moment;
        const char *expected;
    };
    // An identifier is prefix + yyMMddHHmmsszzz + suffix. For example, 2 Jan 2027 03:04:05.006
    // with "f" and "i" gives "f" + "270102030405006" + "i". An empty prefix leaves the bare 15
    // digits.
    const Case cases[] = {
        {"c", "", kMoment, "c261214134512123"},
        {"f", "i", QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5, 6)), "f270102030405006i"},
        {"pf", "", QDateTime(QDate(2030, 10, 31), QTime(23, 59, 59, 999)), "pf301031235959999"},
        {"", "", kMoment, "261214134512123"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(str(makeRecordID(QLatin1String(c.prefix), QLatin1String(c.suffix), c.moment)), c.expected);
    }
}

// Uses the real clock, not a fixed one, so 200 calls land in the same millisecond or a few.
TEST(RecordId, FromTheClockNeverRepeats)
{
    // Many identifiers in a row (an import makes them in one millisecond): all
    // distinct, increasing, and each still "c" + 15 digits.
    static const QRegularExpression form(QStringLiteral("^c\\d{15}$"));
    QStringList ids;
    // Every identifier has the same prefix and length, so string order equals time order;
    // EXPECT_LT therefore checks that each one is strictly later than the last.
    for (int i = 0; i < 200; ++i)
        ids << makeRecordID(QStringLiteral("c"));
    for (int i = 0; i < ids.size(); ++i) {
        ASSERT_TRUE(form.match(ids.at(i)).hasMatch()) << str(ids.at(i));
        if (i > 0) {
            EXPECT_LT(ids.at(i - 1), ids.at(i));
        }
    }
}

// ---------------------------------------------------------------- new vehicle

TEST_F(TcarTest, NewCarWithoutIdentifierMakesOneAndFillsOnlyIt)
{
    // Without an argument, newCar builds the identifier from the clock, here "c" + the digits of
    // kMoment.
    const QString id = car.newCar();
    EXPECT_EQ(str(id), "c261214134512123");

    // A separate query on the main connection, so the check does not depend on any query object of
    // Tcar.
    TQuery q(app().td, QStringLiteral("check"), TD::connectionName(TD::Main));
    q.prepare(QStringLiteral("SELECT * FROM tCars WHERE cID = ?"), {id});
    ASSERT_EQ(app().td->openQuery(q), 1);
    ASSERT_EQ(q.recordCount(), 1);
    QStringList filled;
    // Collects every non-null column except cAID. Only cID may be filled, so any default written
    // by newCar would show up in the joined list.
    for (int i = 0; i < q.fieldCount(); ++i)
        if (!q.value(i).isNull() && q.fieldNames().at(i).compare(QLatin1String("cAID"), Qt::CaseInsensitive) != 0)
            filled << q.fieldNames().at(i);
    EXPECT_EQ(str(filled.join(',')), "cID");
}

TEST_F(TcarTest, NewCarKeepsTheCallersIdentifierAndRefusesATakenOne)
{
    // An identifier given by the caller is used unchanged.
    EXPECT_EQ(str(car.newCar(QStringLiteral("cImport1"))), "cImport1");
    EXPECT_TRUE(carExists(QStringLiteral("cImport1")));

    // Gives the row a value, so the refused call below can be shown to leave the existing vehicle
    // untouched.
    ASSERT_TRUE(app().td->exec(QStringLiteral("UPDATE tCars SET cSignMod = ? WHERE cID = ?"),
                               {QStringLiteral("Octavia"), QStringLiteral("cImport1")}));
    // A taken identifier is no new row: the caller must not get the old vehicle to overwrite.
    EXPECT_TRUE(car.newCar(QStringLiteral("cImport1")).isEmpty());
    // The old value is still there, and the table still holds one row.
    EXPECT_EQ(str(carField(QStringLiteral("cImport1"), "cSignMod").toString()), "Octavia");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tCars")), 1);
}

// ---------------------------------------------------------------- deleting

TEST_F(TcarTest, DeleteOrMarkDependsOnThePortalIdentifier)
{
    struct Case {
        const char *name;
        QVariant wID;
        bool marked; // false: removed with everything that hangs off it
    };
    // A non-empty portal identifier keeps the row, marked with state 99 and a wID-independent wDel
    // stamp. An empty string and a null are treated alike: full removal.
    const Case cases[] = {
        {"known to the portal", QStringLiteral("123"), true},
        {"never sent, empty", QStringLiteral(""), false},
        {"never sent, null", QVariant(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearStock();
        seedCar(QStringLiteral("c1"), c.wID);
        // The neighbour's survival shows the delete is limited to the given cID.
        seedCar(QStringLiteral("c2"), QString()); // a neighbour that must stay whole

        car.deleteOrMarkCar(QStringLiteral("c1"));

        expectAll(QStringLiteral("c1"), c.marked);
        if (c.marked) {
            EXPECT_EQ(carField(QStringLiteral("c1"), "wStateCar").toInt(), 99);
            // The stamp is kMoment to the second; the milliseconds are dropped.
            EXPECT_EQ(str(carField(QStringLiteral("c1"), "wDel").toString()), "2026-12-14 13:45:12");
        }
        expectAll(QStringLiteral("c2"), true);
    }
}

TEST_F(TcarTest, DeleteCarFullPassesOverMissingFiles)
{
    // One of the four files is gone beforehand. The delete still succeeds, removes the rest, and
    // shows no message.
    seedCar(QStringLiteral("c1"), QString());
    QFile::remove(Tcar::carFotoFileName(QStringLiteral("fc1a"), true));
    EXPECT_TRUE(car.deleteCarFull(QStringLiteral("c1")));
    expectAll(QStringLiteral("c1"), false);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(TcarTest, DeleteCarFullRemovesNoRowWhenOneStatementFails)
{
    seedCar(QStringLiteral("c1"), QString());
    // The vehicle row itself cannot be deleted: the photo rows, placements
    // and offers deleted before it must come back.
    ASSERT_TRUE(app().td->exec(QStringLiteral(
        "CREATE TRIGGER keepCar BEFORE DELETE ON tCars BEGIN SELECT RAISE(ABORT, 'kept'); END")));

    // The trigger makes the last statement fail. The photo rows, placements and offers are then
    // all back, which shows the statements run as one unit.
    EXPECT_FALSE(car.deleteCarFull(QStringLiteral("c1")));

    const Dependents d = dependents(QStringLiteral("c1"));
    EXPECT_TRUE(carExists(QStringLiteral("c1")));
    EXPECT_EQ(d.fotoRows, 2);
    EXPECT_EQ(d.files, 4) << "the photos of a vehicle that stays keep their files";
    EXPECT_EQ(d.placements, 1);
    EXPECT_EQ(d.offers, 1);
    // Exactly one message is shown for the failure.
    EXPECT_EQ(messages().size(), 1); // the data module reported the failed statement
}

TEST_F(TcarTest, DeleteCarFullJoinsTheCallersTransaction)
{
    seedCar(QStringLiteral("c1"), QString());
    // The caller's transaction is open, so deleteCarFull must neither commit it nor start its own.
    ASSERT_TRUE(app().td->transaction());
    EXPECT_TRUE(car.deleteCarFull(QStringLiteral("c1")));
    EXPECT_FALSE(carExists(QStringLiteral("c1")));
    // After the rollback, every row is back and all four files still exist.
    ASSERT_TRUE(app().td->rollback());
    // Nothing was committed on its own: the caller's rollback brings every
    // row back, and the rows that came back still have their photo files.
    expectAll(QStringLiteral("c1"), true);

    // The files go with the caller's commit, not before it.
    ASSERT_TRUE(app().td->transaction());
    // While the caller's transaction is open, the files stay on disk; they go only once the caller
    // commits.
    EXPECT_TRUE(car.deleteCarFull(QStringLiteral("c1")));
    EXPECT_EQ(dependents(QStringLiteral("c1")).files, 4) << "the caller has not committed yet";
    ASSERT_TRUE(app().td->commit());
    expectAll(QStringLiteral("c1"), false);
}

TEST_F(TcarTest, DeleteCarsWhereTakesBoundValues)
{
    seedCar(QStringLiteral("c1"), QStringLiteral("11"), 99);
    seedCar(QStringLiteral("c2"), QStringLiteral("12"), 2);
    seedCar(QStringLiteral("c3"), QStringLiteral("13"), 99);

    // The condition takes ? placeholders with bound values. The return value is the number of
    // vehicles removed: c1 and c3. Both had portal identifiers and were still removed fully, not
    // marked.
    EXPECT_EQ(car.deleteCarsWhere(QStringLiteral("wStateCar = ?"), {99}), 2);
    expectAll(QStringLiteral("c1"), false);
    expectAll(QStringLiteral("c2"), true);
    expectAll(QStringLiteral("c3"), false);

    // A blank condition is never "every vehicle".
    EXPECT_EQ(car.deleteCarsWhere(QStringLiteral("  ")), 0);
    expectAll(QStringLiteral("c2"), true);
}

TEST_F(TcarTest, DeleteCarsByWebIdsSkipsBlankEntries)
{
    struct Case {
        const char *list;
        QStringList gone; // cIDs removed; every other vehicle stays
    };
    // Entries are split on ';', trimmed, and blanks skipped. "99" matches no vehicle and is not
    // counted. "12" does not remove c1234, so an entry must match the whole wID. For example, "12;
    // ;34; " removes c12 and c34, giving 2.
    const Case cases[] = {
        {"12; ;34; ", {QStringLiteral("c12"), QStringLiteral("c34")}},
        {"", {}},
        {" ; ;", {}},
        {"56", {QStringLiteral("c56")}},
        {"99;12 ", {QStringLiteral("c12")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        clearStock();
        seedCar(QStringLiteral("c12"), QStringLiteral("12"));
        seedCar(QStringLiteral("c34"), QStringLiteral("34"));
        seedCar(QStringLiteral("c56"), QStringLiteral("56"));
        seedCar(QStringLiteral("c1234"), QStringLiteral("1234"));
        // Its wID is empty, so a blank entry compared with wID would have found it; it must
        // survive every case.
        seedCar(QStringLiteral("cLocal"), QString()); // an empty entry must not find it

        EXPECT_EQ(car.deleteCarsByWebIds(QLatin1String(c.list)), c.gone.size());
        for (const char *id : {"c12", "c34", "c56", "c1234", "cLocal"})
            expectAll(QLatin1String(id), !c.gone.contains(QLatin1String(id)));
    }
}

// ---------------------------------------------------------------- the delete question

class AskDeleteTest : public TcarTest
{
protected:
    // Fills the make, model, type, date, colour and price the question text is built from; 1250000
    // must appear grouped by thousands.
    void seedFullCar(const QString &id, const QVariant &wID)
    {
        seedCar(id, wID);
        ASSERT_TRUE(app().td->exec(
            QStringLiteral("UPDATE tCars SET cSign = ?, cSignMod = ?, cSignType = ?, cDateMake = ?,"
                           " cColorT = ?, cPrice = ?, cPriceT = ? WHERE cID = ?"),
            {QStringLiteral("SKODA"), QStringLiteral("Octavia Combi"), QStringLiteral("1.6 TDI Elegance"),
             QStringLiteral("05/2018"), QStringLiteral("stříbrná metalíza"), 1250000, QStringLiteral("Kč"), id}));
    }
};

TEST_F(AskDeleteTest, CurrentVehicleQuestionShowsNameDataAndPrice)
{
    seedFullCar(QStringLiteral("c1"), QString());
    openListAt(QStringLiteral("c1"));
    // The queued result 1 answers Yes to the next question.
    Dialogs::instance().pushResult(1);

    // Mode 1 acts on the current row of the "tCar" list.
    EXPECT_TRUE(car.askDeleteCars(1));

    ASSERT_EQ(messages().size(), 1);
    const Dialogs::Shown shown = messages().first();
    EXPECT_EQ(str(shown.caption), "Potvrzení smazání");
    // The name starts with a space, as displayName gives. The make shown differs from the stored
    // cSign code; it comes from the list statement's cCarMod join. The price uses non-breaking
    // spaces between groups of thousands.
    EXPECT_EQ(str(shown.text), "Opravdu chcete smazat toto vozidlo?\n"
                               " ŠKODA Octavia Combi 1.6 TDI Elegance\n"
                               "V provozu od:05/2018 Barva:stříbrná metalíza\n"
                               "Cena: 1\u00a0250\u00a0000 Kč");
    // Yes on the right, No on the left and the default.
    EXPECT_EQ(str(app().info->okButton()->text()), "Ano");
    EXPECT_EQ(str(app().info->cancelButton()->text()), "Ne");
    EXPECT_TRUE(app().info->cancelButton()->isDefault());
    // The vehicle had an empty portal identifier, so Yes removed it with all its dependents.
    expectAll(QStringLiteral("c1"), false);
}

TEST_F(AskDeleteTest, AnythingButYesChangesNothing)
{
    struct Case {
        const char *name;
        Dialogs::Answer answer;
    };
    // Result 2 stands for No.
    Dialogs::Answer no;
    no.result = 2;
    Dialogs::Answer enter;
    // Pressing Return takes the default button, which is No.
    enter.drive = [](QDialog *d) { QTest::keyClick(d, Qt::Key_Return); };
    const Case cases[] = {{"No", no}, {"Enter takes the default", enter}};
    seedFullCar(QStringLiteral("c1"), QString());
    seedFullCar(QStringLiteral("c2"), QStringLiteral("77"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const int mode : {1, 2}) {
            // Selects every vehicle before each round, so mode 2 has vehicles to ask about.
            app().td->exec(QStringLiteral("UPDATE tCars SET sSelect = ?"), {QStringLiteral("X")});
            openListAt(QStringLiteral("c1"));
            Dialogs::instance().push(c.answer);
            EXPECT_FALSE(car.askDeleteCars(mode));
            expectAll(QStringLiteral("c1"), true);
            expectAll(QStringLiteral("c2"), true);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE wStateCar = 99")), 0);
        }
    }
    // Every queued answer was used up, so the question really was shown in all four rounds.
    EXPECT_EQ(Dialogs::instance().pending(), 0);
}

TEST_F(AskDeleteTest, CurrentVehicleKnownToThePortalIsMarked)
{
    seedFullCar(QStringLiteral("c1"), QStringLiteral("123"));
    openListAt(QStringLiteral("c1"));
    Dialogs::instance().pushResult(1);
    EXPECT_TRUE(car.askDeleteCars(1));
    // A vehicle known to the portal keeps its row and dependents and is only marked.
    expectAll(QStringLiteral("c1"), true);
    EXPECT_EQ(carField(QStringLiteral("c1"), "wStateCar").toInt(), 99);
}

TEST_F(AskDeleteTest, SelectedVehiclesCountAndGoWithoutThoseAlreadyDeleted)
{
    const QString X = QStringLiteral("X");
    // Three of these are counted. cNew and cNull have no portal identifier and are removed, cNull
    // despite having no state yet. cSent has one and is marked. cGone, already at 99, is left out
    // of the count and its old wDel stays. cOther is not selected.
    seedCar(QStringLiteral("cNew"), QString(), 1, X);           // removed
    seedCar(QStringLiteral("cSent"), QStringLiteral("77"), 2, X); // marked
    seedCar(QStringLiteral("cNull"), QString(), QVariant(), X); // no state yet: removed
    seedCar(QStringLiteral("cGone"), QStringLiteral("88"), 99, X); // already waiting: left alone
    seedCar(QStringLiteral("cOther"), QString(), 0, QString()); // not selected
    ASSERT_TRUE(app().td->exec(QStringLiteral("UPDATE tCars SET wDel = ? WHERE cID = ?"),
                               {QStringLiteral("2026-01-01 00:00:00"), QStringLiteral("cGone")}));
    Dialogs::instance().pushResult(1);

    EXPECT_TRUE(car.askDeleteCars(2));

    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(str(messages().first().text), "Opravdu chcete smazat vybraná vozidla (počet: 3)?");
    expectAll(QStringLiteral("cNew"), false);
    expectAll(QStringLiteral("cNull"), false);
    expectAll(QStringLiteral("cSent"), true);
    EXPECT_EQ(carField(QStringLiteral("cSent"), "wStateCar").toInt(), 99);
    expectAll(QStringLiteral("cGone"), true);
    EXPECT_EQ(str(carField(QStringLiteral("cGone"), "wDel").toString()), "2026-01-01 00:00:00");
    expectAll(QStringLiteral("cOther"), true);
}

TEST_F(AskDeleteTest, NothingToDeleteWarnsAndAsksNothing)
{
    struct Case {
        const char *name;
        int mode;
    };
    // Both modes find nothing: the list has no current row, and the only selected vehicle already
    // has state 99.
    const Case cases[] = {{"no current row", 1}, {"no selected vehicle", 2}};
    // Only a vehicle that is selected but already deleted locally, and an empty list.
    seedCar(QStringLiteral("cGone"), QStringLiteral("88"), 99, QStringLiteral("X"));
    TQuery &list = app().td->query(QStringLiteral("tCar"));
    list.prepare(kListStatement);
    ASSERT_EQ(app().td->openQuery(list), 1);
    // The list statement filters out state 99, so the list is empty.
    ASSERT_EQ(list.recordCount(), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the recorded dialogs, so each case sees only its own warning.
        Dialogs::instance().reset();
        EXPECT_FALSE(car.askDeleteCars(c.mode));
        ASSERT_EQ(messages().size(), 1);
        EXPECT_EQ(str(messages().first().caption), "Pozor");
        EXPECT_EQ(str(messages().first().text), "Není vybráno žádné vozidlo.");
        // The warning has a single OK button; Cancel is hidden.
        EXPECT_TRUE(app().info->cancelButton()->isHidden()); // one button: OK
        EXPECT_EQ(str(app().info->okButton()->text()), "OK");
        expectAll(QStringLiteral("cGone"), true);
    }
}

// ---------------------------------------------------------------- field rules

TEST(TcarRules, CapacityFromType)
{
    struct Case {
        const char *capacity;
        const char *type;
        const char *expected;
    };
    // A capacity that is a non-zero number is kept verbatim, spaces included. Otherwise the first
    // "d.d" or "d,d" in the type whose first digit is 1 to 5 is turned into thousands: "2,5 V6"
    // gives 2500, and "A4 Avant 3.0 TDI 2.5" gives 3000. "6.0 W12" gives 0 because 6 is out of
    // range.
    const Case cases[] = {
        {"1800", "2.0 TDI", "1800"}, // a capacity is kept
        {"0", "1,9 TDI", "1900"},
        {"", "V8", "0"},
        {"", "1.6 TDI", "1600"},
        {"", "2,5 V6", "2500"},
        {"", "6.0 W12", "0"},          // first digit outside 1-5
        {"", "A4 Avant 3.0 TDI 2.5", "3000"}, // the first place in the text
        {"abc", "1.4 MPI", "1400"},    // not a number: derived
        {" 1390 ", "1.4 MPI", " 1390 "},
        {"", "", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.capacity) + " / " + c.type);
        EXPECT_EQ(str(Tcar::capacityFromType(QString::fromUtf8(c.capacity), QString::fromUtf8(c.type))), c.expected);
    }
}

TEST(TcarRules, DisplayName)
{
    struct Case {
        const char *make, *model, *type, *expected;
    };
    // Each part that is not blank gets a leading space, and blank or whitespace parts are skipped.
    // A blank model between make and "RS" gives " <make> RS"; all parts blank give an empty
    // string.
    const Case cases[] = {
        {"ŠKODA", "Octavia", "1.6 TDI", " ŠKODA Octavia 1.6 TDI"},
        {"", "Octavia", "", " Octavia"},
        {"ŠKODA", " ", "RS", " ŠKODA RS"},
        {"", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(str(Tcar::displayName(QString::fromUtf8(c.make), QString::fromUtf8(c.model), QString::fromUtf8(c.type))),
                  c.expected);
    }
}

TEST_F(TcarTest, PhotoFileNamesStayInThePhotoFolder)
{
    const QString folder = env.path(QStringLiteral("Foto/"));
    struct Case {
        const char *id;
        bool big;
        QString expected;
    };
    // A normal identifier becomes folder + id + ".jpg", with "B" before ".jpg" for the big file.
    // An identifier with "..", a drive prefix or backslashes gives an empty string.
    const Case cases[] = {
        {"f261214134512123", false, folder + QStringLiteral("f261214134512123.jpg")},
        {"f261214134512123", true, folder + QStringLiteral("f261214134512123B.jpg")},
        {"../../etc/f1", true, QString()}, // never another photo of the folder
        {"..", false, QString()},
        {"C:f1", false, QString()},
        {"f1\\..\\f2", true, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(str(Tcar::carFotoFileName(QLatin1String(c.id), c.big)), str(c.expected));
    }
}

// ---------------------------------------------------------------- the car page

TEST_F(AskDeleteTest, CarPageShowsTheCurrentVehicleAndMarksIt)
{
    seedFullCar(QStringLiteral("c1"), QStringLiteral("123"));
    seedFullCar(QStringLiteral("c2"), QString());
    openListAt(QStringLiteral("c1"));

    // Starts at -1, so if the drive never runs these values fail the checks.
    int fotoRows = -1, magRows = -1, offerRows = -1;
    QString title, stateAfter;
    bool deleteEnabled = false;
    // Queued answers serve dialogs in the order they open: this drive gets the car page, and the
    // result pushed after it answers the question asked from the page.
    Dialogs::instance().pushDrive([&](QDialog *d) {
        auto *page = qobject_cast<TfCarPage *>(d);
        ASSERT_NE(page, nullptr);
        title = page->windowTitle();
        fotoRows = page->fotoGrid()->rowCount();
        magRows = page->magGrid()->rowCount();
        offerRows = page->offerGrid()->rowCount();
        // The vehicle has a portal identifier, so this button marks it rather than removing it.
        page->findChild<QPushButton *>(QStringLiteral("btnDeleteOrMark"))->click();
        // The page reads the row again after the action.
        QTableWidget *grid = page->carGrid();
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 0)->text() == QLatin1String("wStateCar"))
                stateAfter = grid->item(r, 1)->text();
        deleteEnabled = page->findChild<QPushButton *>(QStringLiteral("btnDelete"))->isEnabled();
        page->findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
    });
    Dialogs::instance().pushResult(1); // Yes to the question

    // With no identifier given, the page shows the current row of the "tCar" list, here c1, and
    // returns 1.
    EXPECT_EQ(TfCarPage::showCarPage(car), 1);

    EXPECT_EQ(str(title), "Karta vozidla");
    EXPECT_EQ(fotoRows, 2);
    EXPECT_EQ(magRows, 1);
    EXPECT_EQ(offerRows, 1);
    EXPECT_EQ(str(stateAfter), "99");
    EXPECT_TRUE(deleteEnabled);
    EXPECT_EQ(carField(QStringLiteral("c1"), "wStateCar").toInt(), 99);
    expectAll(QStringLiteral("c1"), true);
    expectAll(QStringLiteral("c2"), true);
    EXPECT_EQ(messages().size(), 1);
    // A dialog of kind "system" would show that a text key used by the page is missing.
    EXPECT_TRUE(Dialogs::instance().shownOfKind(QStringLiteral("system")).isEmpty()) << "a dictionary key is missing";
}

TEST_F(AskDeleteTest, CarPageDeletesOnlyAfterYes)
{
    seedFullCar(QStringLiteral("c1"), QString());
    // No comes first, so c1 still exists for the Yes round.
    for (const int answer : {2, 1}) {
        SCOPED_TRACE(answer);
        bool gridEmptied = false;
        Dialogs::instance().pushDrive([&](QDialog *d) {
            auto *page = static_cast<TfCarPage *>(d);
            page->findChild<QPushButton *>(QStringLiteral("btnDelete"))->click();
            gridEmptied = page->carGrid()->rowCount() == 0 && page->fotoGrid()->rowCount() == 0;
            page->findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
        });
        Dialogs::instance().pushResult(answer);
        // After No, the page keeps its rows and returns 0. After Yes, it empties its grids,
        // returns 1, and c1, which has no portal identifier, is removed fully.
        EXPECT_EQ(TfCarPage::showCarPage(car, QStringLiteral("c1")), answer == 1 ? 1 : 0);
        EXPECT_EQ(gridEmptied, answer == 1);
        expectAll(QStringLiteral("c1"), answer != 1);
    }
}

} // namespace
