// The record value buffer on the shipped database: loading vehicles and parts,
// the setters and marks, column copies, and writing the row back.
#include "core/app.h"
#include "core/td.h"
#include "core/tftabval.h"
#include "core/ttabval.h"
#include "platform/dialogs.h"
#include "support/testenv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Fields = TestFields;


// Tests TtabVal, a buffer that loadRecord fills with one entry per column of the chosen table,
// each entry holding the name, kind letter, width, loaded value, new value and the W and X marks
// in numbered columns. Each TabValTest gets a fresh TestEnv and buffer, inserts rows with
// insertRow, loads one, works the setters, and checks the buffer cells and the database row read
// back through carField. Setters write only the new-value column and mark it W, countChanged
// compares new with loaded and marks X, and saveRecord writes the new values to the row with the
// buffer's key. The error tests build the windows so a failed save shows a message and leaves an
// SQL log file.
QVariant carField(const char *id, const char *field)
{
    // The field text goes into the SQL itself, so callers can pass expressions such as
    // typeof(cPrice) or sDateWeb IS NULL; only the id is bound as a parameter.
    return app().td->scalar(QStringLiteral("SELECT %1 FROM tCars WHERE cID = ?").arg(QLatin1String(field)),
                            {QString::fromLatin1(id)});
}

// A vehicle with one value of every field kind.
void insertSampleCar(const char *id = "C1")
{
    // Fields not named here, such as cColorT, cKM and sDateWeb, load into the buffer as empty
    // text, which several cases rely on.
    insertRow("tCars", {{"cID", QString::fromLatin1(id)},
                        {"cIdent", QStringLiteral("1AB 2345")},
                        {"cVin", QStringLiteral("VIN1")},
                        {"cKMT", QStringLiteral("km")},
                        {"cMagazine", QStringLiteral("000")},
                        {"sDateIn", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))},
                        {"cPrice", 125000},
                        {"cDoors", 5},
                        {"cCons", 6.5},
                        {"cDescription", QStringLiteral("Garážováno,\nservisní knížka")},
                        {"wStateCar", 0}});
}

class TabValTest : public ::testing::Test
{
protected:
    // Declared before buf, so by C++ member order it is built before the buffer and torn down
    // after it.
    TestEnv env;
    TtabVal buf;
};

TEST_F(TabValTest, LoadsVehicleWithKindsWidthsAndValues)
{
    insertSampleCar();
    // loadRecord gives 1 for a found row, 0 for a missing key and -1 for an unknown table kind, as
    // the tests below show.
    ASSERT_EQ(buf.loadRecord(TtabVal::Cars, QStringLiteral("C1")), 1);
    EXPECT_TRUE(buf.isLoaded());
    EXPECT_EQ(buf.tableName(), QStringLiteral("tCars"));
    EXPECT_EQ(buf.keyField(), QStringLiteral("cID"));
    EXPECT_EQ(buf.keyValue(), QStringLiteral("C1"));

    // One entry per field, in table order.
    const QVector<TD::Column> cols = app().td->tableColumns(TD::Main, QStringLiteral("tCars"));
    ASSERT_EQ(buf.entryCount(), cols.size());
    for (int i = 0; i < cols.size(); ++i)
        EXPECT_EQ(buf.cell(i, TtabVal::ColName), cols.at(i).name);

    // The database assigns cAID, so its value is read back rather than written into the case
    // table.
    const QString aid = carField("C1", "cAID").toString();
    struct Case { const char *field; const char *kind; const char *width; QString value; };
    // S is text with a width, A the auto number, D a date shown as 2024-03-05 14:07:09, N a whole
    // number, F a floating number and M long text; only S entries carry a width, and empty fields
    // load as empty text.
    const Case cases[] = {
        {"cIdent", "S", "50", QStringLiteral("1AB 2345")},
        {"cID", "S", "40", QStringLiteral("C1")},
        {"cAID", "A", "", aid},
        {"sDateIn", "D", "", QStringLiteral("2024-03-05 14:07:09")},
        {"sDateWeb", "D", "", QString()},
        {"cPrice", "N", "", QStringLiteral("125000")},
        {"cDoors", "N", "", QStringLiteral("5")},
        {"cKM", "N", "", QString()},
        {"cCons", "F", "", QStringLiteral("6.5")},
        {"cDescription", "M", "", QStringLiteral("Garážováno,\nservisní knížka")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        // Lookup ignores letter case, so CIDENT finds cIdent.
        const int i = buf.indexOf(QString::fromLatin1(c.field).toUpper()); // letter case ignored
        ASSERT_GE(i, 0);
        EXPECT_EQ(buf.cell(i, TtabVal::ColKind), QLatin1String(c.kind));
        EXPECT_EQ(buf.cell(i, TtabVal::ColWidth), QLatin1String(c.width));
        EXPECT_EQ(buf.cell(i, TtabVal::ColLoaded), c.value);
        EXPECT_EQ(buf.cell(i, TtabVal::ColNew), c.value);
        EXPECT_TRUE(buf.cell(i, TtabVal::ColWritten).isEmpty());
        EXPECT_TRUE(buf.cell(i, TtabVal::ColChanged).isEmpty());
    }
}

TEST_F(TabValTest, MissingKeyGivesEmptyFieldsAndSaveUpdatesNoRow)
{
    insertSampleCar();
    // A missing key still leaves the buffer loaded: the entries come from the table's columns, not
    // from the row, so every entry exists with empty values.
    ASSERT_EQ(buf.loadRecord(TtabVal::Cars, QStringLiteral("none")), 0);
    EXPECT_TRUE(buf.isLoaded());
    ASSERT_GT(buf.entryCount(), 60);
    for (int i = 0; i < buf.entryCount(); ++i) {
        EXPECT_TRUE(buf.cell(i, TtabVal::ColLoaded).isEmpty()) << buf.cell(i, 0).toStdString();
        EXPECT_TRUE(buf.cell(i, TtabVal::ColNew).isEmpty()) << buf.cell(i, 0).toStdString();
    }
    EXPECT_EQ(buf.cell(buf.indexOf(QStringLiteral("cIdent")), TtabVal::ColKind), QStringLiteral("S"));

    buf.setValue(QStringLiteral("cIdent"), QStringLiteral("overwritten"));
    // With key none no row matches, so the save returns 0, C1 keeps its text and no row is added;
    // saving never inserts.
    EXPECT_EQ(buf.saveRecord(), 0);
    EXPECT_EQ(carField("C1", "cIdent").toString(), QStringLiteral("1AB 2345"));
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT count(*) FROM tCars")).toInt(), 1);

    // The editor's insert: the row appears behind the buffer, then the buffer writes it.
    insertRow("tCars", {{"cID", QStringLiteral("none")}});
    buf.setValue(QStringLiteral("cID"), QStringLiteral("none"));
    // Now a row with key none exists, so the same save updates it with the cIdent value set
    // earlier.
    EXPECT_EQ(buf.saveRecord(), 1);
    EXPECT_EQ(carField("none", "cIdent").toString(), QStringLiteral("overwritten"));
}

TEST_F(TabValTest, UnknownKindLeavesBufferEmptyAndUnbound)
{
    insertSampleCar();
    ASSERT_EQ(buf.loadRecord(TtabVal::Cars, QStringLiteral("C1")), 1);
    // An unknown kind returns -1 and empties the buffer even though C1 was loaded; afterwards
    // setters return -1 and a save with an explicit key writes nothing.
    EXPECT_EQ(buf.loadRecord(3, QStringLiteral("C1")), -1);
    EXPECT_EQ(buf.entryCount(), 0);
    EXPECT_FALSE(buf.isLoaded());
    EXPECT_TRUE(buf.tableName().isEmpty());
    EXPECT_EQ(buf.setValue(QStringLiteral("cIdent"), QStringLiteral("x")), -1);
    EXPECT_EQ(buf.saveRecord(QStringLiteral("C1")), 0);
    EXPECT_EQ(carField("C1", "cIdent").toString(), QStringLiteral("1AB 2345"));
}

TEST_F(TabValTest, SettersWriteColumnTwoAndMarkW)
{
    insertSampleCar();
    struct Case {
        const char *field;
        const char *before;            // new value before the call
        std::function<int(TtabVal &)> call;
        const char *after;
    };
    // Each helper returns a callable holding its arguments by value, so a case can keep its call
    // after the helper has returned.
    auto set = [](const char *n, const char *t) { return [=](TtabVal &b) { return b.setValue(QLatin1String(n), QString::fromUtf8(t)); }; };
    auto num = [](const char *n, double d) { return [=](TtabVal &b) { return b.setNumber(QLatin1String(n), d); }; };
    auto app_ = [](const char *n, const char *t) { return [=](TtabVal &b) { return b.appendValue(QLatin1String(n), QString::fromUtf8(t)); }; };
    auto flag = [](const char *n, int p, char c) { return [=](TtabVal &b) { return b.setFlagChar(QLatin1String(n), p, QLatin1Char(c)); }; };
    // setNumber rounds half away from zero and never writes -0: 2.5 gives 3, -2.5 gives -3, -0.4
    // gives 0. appendValue joins with ", " unless the value was empty. setFlagChar puts the
    // character at a position counted from 1, first padding with 0: "01" with position 5 becomes
    // "01001".
    const Case cases[] = {
        {"cIdent", "1AB 2345", set("CIDENT", "O'Brien \"1\""), "O'Brien \"1\""},
        {"cPrice", "125000", num("cPrice", 2.5), "3"},
        {"cPrice", "125000", num("cPrice", -2.5), "-3"},
        {"cPrice", "125000", num("cPrice", 1234.4), "1234"},
        {"cPrice", "125000", num("cPrice", -0.4), "0"},
        {"cPrice", "125000", num("cPrice", 99999999.5), "100000000"},
        {"cColorT", "", app_("cColorT", "červená"), "červená"},
        {"cColorT", "červená", app_("cColorT", "metalíza"), "červená, metalíza"},
        {"cMagazine", "000", flag("cMagazine", 2, '1'), "010"},
        {"cMagazine", "000", flag("cMagazine", 1, '1'), "100"},
        {"cMagazine", "01", flag("cMagazine", 5, '1'), "01001"}, // padded with "0"
        {"cMagazine", "", flag("cMagazine", 3, '1'), "001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " -> " + c.after);
        // Reloaded for each case so changes from the previous case do not carry over.
        ASSERT_EQ(buf.loadRecord(TtabVal::Cars, QStringLiteral("C1")), 1);
        const QString field = QString::fromLatin1(c.field);
        buf.setValue(field, QString::fromUtf8(c.before));
        // Clearing the W column here means the mark checked below can only come from the call
        // under test.
        buf.clearBuffer(TtabVal::ColWritten);
        const int i = buf.indexOf(field);
        // Every setter returns the index of the entry it changed.
        EXPECT_EQ(c.call(buf), i);
        EXPECT_EQ(buf.getValue(field), QString::fromUtf8(c.after));
        EXPECT_EQ(buf.cell(i, TtabVal::ColWritten), QStringLiteral("W"));
        EXPECT_NE(buf.cell(i, TtabVal::ColLoaded), QString::fromUtf8(c.after)); // loaded value stays
    }
}

TEST_F(TabValTest, UnknownNamesAndOddPositionsChangeNothing)
{
    insertSampleCar();
    ASSERT_EQ(buf.loadRecord(TtabVal::Cars, QStringLiteral("C1")), 1);
    auto snapshot = [this] {
        QStringList all;
        for (int i = 0; i < buf.entryCount(); ++i)
            for (int c = 0; c < TtabVal::ColumnCount; ++c)
                all << buf.cell(i, c);
        return all;
    };
    const QStringList before = snapshot();
    // Unknown names return -1 and change nothing; position 0 returns the entry index but writes
    // nothing, as the snapshot comparison below proves.
    EXPECT_EQ(buf.setValue(QStringLiteral("cNoSuch"), QStringLiteral("x")), -1);
    EXPECT_EQ(buf.setNumber(QStringLiteral("cNoSuch"), 1), -1);
    EXPECT_EQ(buf.appendValue(QStringLiteral("cNoSuch"), QStringLiteral("x")), -1);
    EXPECT_EQ(buf.setFlagChar(QStringLiteral("cNoSuch"), 1, QLatin1Char('1')), -1);
    EXPECT_EQ(buf.setFlagChar(QStringLiteral("cMagazine"), 0, QLatin1Char('1')), buf.indexOf(QStringLiteral("cMagazine")));
    EXPECT_EQ(buf.getValue(QStringLiteral("cNoSuch")), QString());
    EXPECT_EQ(snapshot(), before);

    struct IntCase { const char *value; int expected; };
    // getIntValue trims blanks and accepts only a whole integer; empty text, trailing letters and
    // a decimal such as 6.5 all give 0.
    const IntCase ints[] = {{"42", 42}, {" 7 ", 7}, {"-3", -3}, {"", 0}, {"12abc", 0}, {"6.5", 0}};
    for (const IntCase &c : ints) {
        buf.setValue(QStringLiteral("cKM"), QLatin1String(c.value));
        EXPECT_EQ(buf.getIntValue(QStringLiteral("ckm")), c.expected) << c.value;
    }
    EXPECT_EQ(buf.getIntValue(QStringLiteral("cNoSuch")), 0);
}

TEST_F(TabValTest, CountChangedCountsOnlyFieldsOfThePrefix)
{
    insertSampleCar();
    ASSERT_EQ(buf.loadRecord(TtabVal::Cars, QStringLiteral("C1")), 1);
    buf.setValue(QStringLiteral("wStateCar"), QStringLiteral("2"));
    buf.setValue(QStringLiteral("sDateEdit"), QStringLiteral("2024-06-01 10:00:00"));
    buf.setValue(QStringLiteral("cIdent"), QStringLiteral("1AB 2345")); // written, but the same text
    // countChanged counts entries whose new value differs from the loaded one among names starting
    // with the prefix: cIdent was written but with the same text, so c gives 0, and sDateEdit lies
    // outside both prefixes, so w counts only wStateCar.
    EXPECT_EQ(buf.countChanged(QStringLiteral("c")), 0);
    EXPECT_EQ(buf.countChanged(QStringLiteral("w")), 1);

    buf.setValue(QStringLiteral("cPrice"), QStringLiteral("99000"));
    // The prefix ignores letter case, so C matches the c fields.
    EXPECT_EQ(buf.countChanged(QStringLiteral("C")), 1);
    // Each call leaves X only on the changed entries of its own prefix: wStateCar, counted by the
    // call with w, is unmarked again.
    for (int i = 0; i < buf.entryCount(); ++i) {
        const bool price = buf.cell(i, TtabVal::ColName) == QLatin1String("cPrice");
        EXPECT_EQ(buf.cell(i, TtabVal::ColChanged), price ? QStringLiteral("X") : QString()) << buf.cell(i, 0).toStdString();
    }
}

TEST_F(TabValTest, CopyColumnModes)
{
    insertSampleCar();
    struct Case {
        const char *name;
        int mode;
        int result;
        const char *ident, *vin, *kmt, *colorT; // column 2 afterwards
    };
    // Mode 0 copies every entry, mode 1 only entries whose target is empty, mode 2 only empty
    // targets without W; a named field is copied alone whatever the mode and gives 1, while an
    // unknown name or mode 3 gives -1 and copies nothing. In mode 1 cVin and cKMT get VIN1 and km
    // back; in mode 2 cVin keeps its W and stays empty.
    const Case cases[] = {
        {"", 0, -2, "1AB 2345", "VIN1", "km", ""},  // -2: every entry
        {"", 1, -3, "NEW", "VIN1", "km", ""},       // -3: the empty target cells
        {"", 2, -4, "NEW", "", "km", ""},           // -4: the empty target cells not marked W
        {"cIdent", 2, 1, "1AB 2345", "", "", ""},  // one field, mode does not matter
        {"cNoSuch", 0, -1, "NEW", "", "", ""},
        {"", 3, -1, "NEW", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        ASSERT_EQ(buf.loadRecord(TtabVal::Cars, QStringLiteral("C1")), 1);
        // Column 2: cIdent changed (W), cVin emptied (W), cKMT empty without W, cColorT loaded empty.
        buf.setValue(QStringLiteral("cIdent"), QStringLiteral("NEW"));
        buf.setValue(QStringLiteral("cVin"), QString());
        // Copies the empty X column into the new value of cKMT alone, emptying it without the W
        // mark that setValue would set.
        buf.copyColumn(TtabVal::ColChanged, TtabVal::ColNew, QStringLiteral("cKMT"));
        int emptyTargets = 0, emptyNotWritten = 0;
        for (int i = 0; i < buf.entryCount(); ++i)
            if (buf.cell(i, TtabVal::ColNew).isEmpty()) {
                ++emptyTargets;
                emptyNotWritten += buf.cell(i, TtabVal::ColWritten).isEmpty() ? 1 : 0;
            }
        // The expected count is taken from the buffer itself, since the number of empty fields
        // depends on the table.
        const int expected = c.result == -2   ? buf.entryCount()
                             : c.result == -3 ? emptyTargets
                             : c.result == -4 ? emptyNotWritten
                                              : c.result;
        EXPECT_EQ(buf.copyColumn(TtabVal::ColLoaded, TtabVal::ColNew, QLatin1String(c.name), c.mode), expected);
        EXPECT_EQ(buf.getValue(QStringLiteral("cIdent")), QLatin1String(c.ident));
        EXPECT_EQ(buf.getValue(QStringLiteral("cVin")), QLatin1String(c.vin));
        EXPECT_EQ(buf.getValue(QStringLiteral("cKMT")), QLatin1String(c.kmt));
        EXPECT_EQ(buf.getValue(QStringLiteral("cColorT")), QLatin1String(c.colorT));
    }

    // Names are never overwritten, columns out of range are refused.
    EXPECT_EQ(buf.copyColumn(TtabVal::ColNew, TtabVal::ColName), -1);
    EXPECT_EQ(buf.copyColumn(TtabVal::ColumnCount, TtabVal::ColNew), -1);
    EXPECT_GE(buf.indexOf(QStringLiteral("cIdent")), 0);
}

TEST_F(TabValTest, ClearBufferEmptiesColumnsKeepsLayout)
{
    insertSampleCar();
    ASSERT_EQ(buf.loadRecord(TtabVal::Cars, QStringLiteral("C1")), 1);
    buf.setValue(QStringLiteral("cPrice"), QStringLiteral("1"));
    // Sets the X mark on cPrice so the clearing below has a mark to remove.
    buf.countChanged(QStringLiteral("c"));

    buf.clearBuffer(TtabVal::ColNew);
    EXPECT_EQ(buf.getValue(QStringLiteral("cIdent")), QString());
    EXPECT_EQ(buf.cell(buf.indexOf(QStringLiteral("cIdent")), TtabVal::ColLoaded), QStringLiteral("1AB 2345"));
    EXPECT_TRUE(buf.isLoaded());

    buf.clearBuffer(TtabVal::ColName); // refused: names key the lookup
    ASSERT_GE(buf.indexOf(QStringLiteral("cPrice")), 0);

    // -1 empties every column from ColLoaded to ColChanged and unloads the buffer, but keeps the
    // names, kinds, widths and key value.
    buf.clearBuffer(-1);
    EXPECT_FALSE(buf.isLoaded());
    EXPECT_EQ(buf.keyValue(), QStringLiteral("C1"));
    for (int i = 0; i < buf.entryCount(); ++i) {
        for (int c = TtabVal::ColLoaded; c <= TtabVal::ColChanged; ++c)
            EXPECT_TRUE(buf.cell(i, c).isEmpty()) << buf.cell(i, 0).toStdString() << " column " << c;
        EXPECT_FALSE(buf.cell(i, TtabVal::ColName).isEmpty());
    }
    EXPECT_EQ(buf.cell(buf.indexOf(QStringLiteral("cIdent")), TtabVal::ColWidth), QStringLiteral("50"));
    EXPECT_EQ(buf.cell(buf.indexOf(QStringLiteral("cPrice")), TtabVal::ColKind), QStringLiteral("N"));
}

TEST_F(TabValTest, SaveRecordWritesValuesAsTyped)
{
    insertSampleCar();
    insertSampleCar("C2");
    // Read before the save to show that the cAID set below, an A entry, is not written.
    const QVariant aid = carField("C1", "cAID");
    ASSERT_EQ(buf.loadRecord(TtabVal::Cars, QStringLiteral("C1")), 1);
    const QString description = QStringLiteral("Prodává O'Brien, \"nehavarováno\"");
    buf.setValue(QStringLiteral("cDescription"), description);
    buf.setValue(QStringLiteral("cIdent"), QStringLiteral("O'Brien"));
    // Empty N and F values are written as 0, the N one stored as an integer, while the empty date
    // is written as NULL; sDateIn, not set, keeps its value.
    buf.setValue(QStringLiteral("cPrice"), QString());
    buf.setValue(QStringLiteral("cCons"), QString());
    buf.setValue(QStringLiteral("sDateWeb"), QString());
    buf.setValue(QStringLiteral("sDateEdit"), QStringLiteral("2024-06-01 10:00:00"));
    buf.setValue(QStringLiteral("cAID"), QStringLiteral("424242"));
    // 15000.6 rounds to 15001, and the flag at position 1 turns 000 into 100.
    buf.setNumber(QStringLiteral("cKM"), 15000.6);
    buf.setFlagChar(QStringLiteral("cMagazine"), 1, QLatin1Char('1'));
    ASSERT_EQ(buf.saveRecord(), 1);

    struct Case { const char *sql; QVariant expected; };
    const Case cases[] = {
        {"cDescription", description},
        {"cIdent", QStringLiteral("O'Brien")},
        {"cPrice", 0},
        {"typeof(cPrice)", QStringLiteral("integer")},
        {"cCons", 0},
        {"sDateWeb IS NULL", 1},
        {"sDateEdit", QStringLiteral("2024-06-01 10:00:00")},
        {"sDateIn", QStringLiteral("2024-03-05 14:07:09")},
        {"cAID", aid},
        {"cKM", 15001},
        {"cMagazine", QStringLiteral("100")},
        {"cColorT IS NULL", 0}, // an empty text stays empty text
        {"cVin", QStringLiteral("VIN1")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(carField("C1", c.sql).toString(), c.expected.toString()) << c.sql;
    // Only the row with the buffer's key is written; C2 keeps its value.
    EXPECT_EQ(carField("C2", "cIdent").toString(), QStringLiteral("1AB 2345"));

    // The buffer stays loaded and can be written again.
    EXPECT_TRUE(buf.isLoaded());
    // Saving does not refresh the loaded column, and the buffer can be saved again, here with an
    // explicit key.
    EXPECT_EQ(buf.cell(buf.indexOf(QStringLiteral("cIdent")), TtabVal::ColLoaded), QStringLiteral("1AB 2345"));
    buf.setValue(QStringLiteral("cIdent"), QStringLiteral("2CD"));
    EXPECT_EQ(buf.saveRecord(QStringLiteral("C1")), 1);
    EXPECT_EQ(carField("C1", "cIdent").toString(), QStringLiteral("2CD"));
}

TEST_F(TabValTest, PartsRoundTrip)
{
    insertRow("tParts", {{"pID", QStringLiteral("P1")},
                         {"pPrice", 1200},
                         {"pDescription", QStringLiteral("Brzdové destičky")},
                         {"pFoto", 2},
                         {"pMagazine", QStringLiteral("0")},
                         {"sDateIn", QStringLiteral("2023-11-30 08:00:00")}});
    ASSERT_EQ(buf.loadRecord(TtabVal::Parts, QStringLiteral("P1")), 1);
    EXPECT_EQ(buf.tableName(), QStringLiteral("tParts"));
    EXPECT_EQ(buf.keyField(), QStringLiteral("pID"));
    struct Case { const char *field; const char *kind; const char *width; };
    // pState has no value in the row but still has an entry; pPriceDes is text with width 32.
    for (const Case &c : {Case{"pID", "S", "40"}, Case{"pPrice", "N", ""}, Case{"pFoto", "N", ""},
                          Case{"pState", "N", ""}, Case{"pDescription", "M", ""}, Case{"sDateIn", "D", ""},
                          Case{"pPriceDes", "S", "32"}}) {
        const int i = buf.indexOf(QLatin1String(c.field));
        ASSERT_GE(i, 0) << c.field;
        EXPECT_EQ(buf.cell(i, TtabVal::ColKind), QLatin1String(c.kind)) << c.field;
        EXPECT_EQ(buf.cell(i, TtabVal::ColWidth), QLatin1String(c.width)) << c.field;
    }
    EXPECT_EQ(buf.getValue(QStringLiteral("sDateIn")), QStringLiteral("2023-11-30 08:00:00"));

    buf.setNumber(QStringLiteral("pPrice"), 990);
    buf.appendValue(QStringLiteral("pDescription"), QStringLiteral("O'Neil"));
    // Two entries changed: pPrice and pDescription, the latter now "Brzdové destičky, O'Neil".
    EXPECT_EQ(buf.countChanged(QStringLiteral("p")), 2);
    ASSERT_EQ(buf.saveRecord(), 1);

    // A fresh buffer reads the saved row back; right after a load nothing counts as changed.
    TtabVal again;
    ASSERT_EQ(again.loadRecord(TtabVal::Parts, QStringLiteral("P1")), 1);
    EXPECT_EQ(again.getValue(QStringLiteral("pPrice")), QStringLiteral("990"));
    EXPECT_EQ(again.getValue(QStringLiteral("pDescription")), QStringLiteral("Brzdové destičky, O'Neil"));
    EXPECT_EQ(again.getValue(QStringLiteral("pFoto")), QStringLiteral("2"));
    EXPECT_EQ(again.getValue(QStringLiteral("sDateIn")), QStringLiteral("2023-11-30 08:00:00"));
    EXPECT_EQ(again.countChanged(QStringLiteral("p")), 0);
}

TEST_F(TabValTest, LoadFromQueryTakesSameNamedFieldsOnly)
{
    insertSampleCar();
    insertRow("tCars", {{"cID", QStringLiteral("C2")}, {"cPrice", 50}, {"sDateIn", QStringLiteral("2020-01-02 03:04:05")}});
    ASSERT_EQ(buf.loadRecord(TtabVal::Cars, QStringLiteral("C1")), 1);
    buf.setValue(QStringLiteral("cIdent"), QStringLiteral("typed"));

    TQuery &q = app().td->tSQL();
    q.prepare(QStringLiteral("SELECT cID, cPrice, sDateIn FROM tCars WHERE cID = ?"), {QStringLiteral("C2")});
    // The query must be open, at its row, when loadFromQuery runs; it is closed only afterwards.
    ASSERT_EQ(app().td->openQuery(q), 1);
    buf.loadFromQuery(q);
    app().td->closeQuery(q);

    struct Case { const char *field; const char *value; };
    // Fields the query has get its values; those it lacks, even cIdent with its typed text, are
    // emptied in both the loaded and new columns.
    for (const Case &c : {Case{"cID", "C2"}, Case{"cPrice", "50"}, Case{"sDateIn", "2020-01-02 03:04:05"},
                          Case{"cIdent", ""}, Case{"cDescription", ""}}) {
        const int i = buf.indexOf(QLatin1String(c.field));
        EXPECT_EQ(buf.cell(i, TtabVal::ColLoaded), QLatin1String(c.value)) << c.field;
        EXPECT_EQ(buf.cell(i, TtabVal::ColNew), QLatin1String(c.value)) << c.field;
    }
    // Names, kinds and marks stay.
    const int ident = buf.indexOf(QStringLiteral("cIdent"));
    // The W mark from before the query load survives, as do widths and the key value.
    EXPECT_EQ(buf.cell(ident, TtabVal::ColWritten), QStringLiteral("W"));
    EXPECT_EQ(buf.cell(ident, TtabVal::ColWidth), QStringLiteral("50"));
    EXPECT_EQ(buf.keyValue(), QStringLiteral("C1"));
}

TEST_F(TabValTest, ColumnDescriptionFollowsTheDatabase)
{
    insertSampleCar();
    ASSERT_EQ(buf.loadRecord(TtabVal::Cars, QStringLiteral("C1")), 1);
    const int before = buf.entryCount();

    // Changed in the same file: the next load notices the different fields.
    ASSERT_TRUE(app().td->exec(QStringLiteral("ALTER TABLE tCars ADD COLUMN cExtra TEXT(12)")));
    // The next load in the same database file builds its entries anew and picks up the added
    // column, with width 12 from TEXT(12).
    ASSERT_EQ(buf.loadRecord(TtabVal::Cars, QStringLiteral("C1")), 1);
    EXPECT_EQ(buf.entryCount(), before + 1);
    EXPECT_EQ(buf.cell(buf.indexOf(QStringLiteral("cExtra")), TtabVal::ColWidth), QStringLiteral("12"));

    // Another database file: described afresh.
    const QString other = env.path(QStringLiteral("other.dll"));
    // The copy comes from the master database, so it has neither the added column nor the row C1:
    // the load returns 0 and the entries drop back to the earlier count.
    ASSERT_TRUE(QFile::copy(TestEnv::masterDatabase(), other));
    // Gives the copy owner read and write permission before it is opened.
    QFile::setPermissions(other, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_EQ(app().td->openDatabase(TD::Main, other), 0);
    EXPECT_EQ(buf.loadRecord(TtabVal::Cars, QStringLiteral("C1")), 0);
    EXPECT_EQ(buf.entryCount(), before);
    EXPECT_EQ(buf.indexOf(QStringLiteral("cExtra")), -1);
}

TEST(TabValKinds, KindLetterOfDeclaredTypes)
{
    struct Case { const char *type; bool autoNumber; const char *kind; };
    // TEXT(n) gives S, LONGTEXT M, DATETIME D, SMALLINT and INTEGER N, FLOAT, DOUBLE and DECIMAL
    // F; BOOLEAN, TINYINT and BLOB get no letter. INTEGER becomes A when the autoNumber flag is
    // set or the declaration carries AUTOINCREMENT.
    const Case cases[] = {
        {"TEXT(50)", false, "S"},  {"LONGTEXT", false, "M"},      {"DATETIME", false, "D"},
        {"SMALLINT", false, "N"},  {"INTEGER", false, "N"},       {"FLOAT", false, "F"},
        {"DOUBLE", false, "F"},    {"DECIMAL(19,4)", false, "F"}, {"BOOLEAN", false, ""},
        {"TINYINT", false, ""},    {"BLOB", false, ""},           {"INTEGER", true, "A"},
        {"INTEGER PRIMARY KEY AUTOINCREMENT", false, "A"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TtabVal::kindLetter(QLatin1String(c.type), c.autoNumber), QLatin1String(c.kind)) << c.type;
}

// Errors need the message window, so these tests build the windows too.
class TabValErrorTest : public ::testing::Test
{
protected:
    TestEnv env{TestEnv::Options{.windows = true}};
    TtabVal buf;

    QStringList messages() const
    {
        QStringList texts;
        // Collects the texts of the windows Dialogs recorded with kind message.
        for (const Dialogs::Shown &s : Dialogs::instance().shownOfKind(QStringLiteral("message")))
            texts << s.text;
        return texts;
    }
    int logFiles() const
    {
        // Counts the files ending in -SQL.err in the Log folder under the test environment.
        return int(QDir(env.path(QStringLiteral("Log"))).entryList({QStringLiteral("*-SQL.err")}, QDir::Files).size());
    }
};

TEST_F(TabValErrorTest, BrokenTableIsReportedOnceAndRowKept)
{
    insertSampleCar();
    ASSERT_EQ(buf.loadRecord(TtabVal::Cars, QStringLiteral("C1")), 1);
    buf.setValue(QStringLiteral("cPrice"), QStringLiteral("777"));
    // Dropping cColorT leaves the buffer with an entry the table no longer has, so the save's
    // statement fails.
    ASSERT_TRUE(app().td->exec(QStringLiteral("ALTER TABLE tCars DROP COLUMN cColorT")));
    // Reset after the setup so only the messages of this save are counted.
    Dialogs::instance().reset();
    Dialogs::instance().setMode(Dialogs::Mode::Scripted);

    // The failed save returns -1, shows exactly one message naming the column, leaves one log file
    // and leaves both the row and the buffer unchanged.
    EXPECT_EQ(buf.saveRecord(), -1);
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.at(0).contains(QStringLiteral("cColorT"))) << shown.at(0).toStdString();
    EXPECT_EQ(logFiles(), 1);
    EXPECT_EQ(carField("C1", "cPrice").toInt(), 125000);
    // The buffer is as it was.
    EXPECT_TRUE(buf.isLoaded());
    EXPECT_EQ(buf.getValue(QStringLiteral("cPrice")), QStringLiteral("777"));
    EXPECT_EQ(buf.cell(buf.indexOf(QStringLiteral("cPrice")), TtabVal::ColLoaded), QStringLiteral("125000"));
}

TEST_F(TabValErrorTest, ClosedDatabaseIsReportedWithCode999)
{
    insertSampleCar();
    ASSERT_EQ(buf.loadRecord(TtabVal::Cars, QStringLiteral("C1")), 1);
    ASSERT_EQ(app().td->closeConnection(TD::Main), 0);
    Dialogs::instance().reset();
    Dialogs::instance().setMode(Dialogs::Mode::Scripted);

    // With the connection closed the save returns -1 and its single message contains 999; the
    // buffer keeps its loaded values.
    EXPECT_EQ(buf.saveRecord(), -1);
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.at(0).contains(QStringLiteral("999"))) << shown.at(0).toStdString();
    EXPECT_TRUE(buf.isLoaded());
    EXPECT_EQ(buf.getValue(QStringLiteral("cIdent")), QStringLiteral("1AB 2345"));
}

TEST_F(TabValTest, WindowListsEntriesAndShowsDetailOnDoubleClick)
{
    insertSampleCar();
    ASSERT_EQ(buf.loadRecord(TtabVal::Cars, QStringLiteral("C1")), 1);
    buf.setValue(QStringLiteral("cIdent"), QStringLiteral("NEW"));
    const int ident = buf.indexOf(QStringLiteral("cIdent"));

    bool driven = false;
    Dialogs::instance().pushDrive([&](QDialog *d) {
        auto *w = qobject_cast<TfTabVal *>(d);
        ASSERT_NE(w, nullptr);
        QTableWidget *grid = w->grid();
        EXPECT_EQ(grid->columnCount(), TtabVal::ColumnCount);
        // One grid row per entry and one grid column per buffer column.
        ASSERT_EQ(grid->rowCount(), buf.entryCount());
        EXPECT_EQ(grid->item(ident, TtabVal::ColWritten)->text(), QStringLiteral("W"));
        QTableWidgetItem *item = grid->item(ident, TtabVal::ColName);
        grid->scrollToItem(item);
        const QPoint at = grid->visualItemRect(item).center();
        // Click first, as a person does: the view takes the double click on the pressed item.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        // The double click fills the three views with the entry's name, loaded value and new
        // value.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(w->nameView()->toPlainText(), QStringLiteral("cIdent"));
        EXPECT_EQ(w->loadedView()->toPlainText(), QStringLiteral("1AB 2345"));
        EXPECT_EQ(w->newView()->toPlainText(), QStringLiteral("NEW"));
        driven = true;
        // Accepting here is what makes showBuffer return QDialog::Accepted below.
        d->accept();
    });
    EXPECT_EQ(TfTabVal::showBuffer(buf), int(QDialog::Accepted));
    EXPECT_TRUE(driven);
    // Dialogs records the inspector once, with kind inspect and the name and caption checked
    // below.
    const QList<Dialogs::Shown> shown = Dialogs::instance().shownOfKind(QStringLiteral("inspect"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0).name, QStringLiteral("fTabVal"));
    EXPECT_EQ(shown.at(0).caption, QStringLiteral("Table Values"));
}

} // namespace

TEST_F(TabValTest, RepeatedSavesStillWriteAfterTheDatabaseWasOpenedAgain)
{
    insertSampleCar("C1");
    insertSampleCar("C2");
    // Two saves in a row, on different keys, both write their row.
    for (const char *id : {"C1", "C2"}) {
        ASSERT_EQ(buf.loadRecord(TtabVal::Cars, QLatin1String(id)), 1);
        buf.setValue(QStringLiteral("cVin"), QStringLiteral("first ") + QLatin1String(id));
        ASSERT_EQ(buf.saveRecord(), 1);
    }
    EXPECT_EQ(carField("C1", "cVin").toString(), QStringLiteral("first C1"));
    // The statement kept from the saves above belongs to the closed connection.
    const QString file = app().td->databaseFile(TD::Main);
    ASSERT_EQ(app().td->closeConnection(TD::Main), 0);
    ASSERT_EQ(app().td->openDatabase(TD::Main, file), 0);
    ASSERT_EQ(buf.loadRecord(TtabVal::Cars, QStringLiteral("C2")), 1);
    buf.setValue(QStringLiteral("cVin"), QStringLiteral("again"));
    // After reopening, the save still reaches the row and returns 1.
    EXPECT_EQ(buf.saveRecord(), 1);
    EXPECT_EQ(carField("C2", "cVin").toString(), QStringLiteral("again"));
}
