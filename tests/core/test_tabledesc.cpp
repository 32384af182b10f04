// Table descriptions: provider type codes of the declared types the upgrade
// writes, the comparison of description fields with the live columns, broken
// files, the round trip through written descriptions, and the window.
#include "support/testenv.h"

#include "core/app.h"
#include "core/jettypes.h"
#include "core/td.h"
#include "core/txtabledesc.h"
#include "platform/dialogs.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cctype>
#include <memory>

namespace {

// Plain std::string, so EXPECT_EQ compares the texts and prints them when a check fails.
std::string str(const QString &s) { return s.toStdString(); }

// Returns the first row that is not an error row, whose table matches exactly and whose field name
// matches regardless of letter case. The pointer points into r.rows, so it is valid only while r
// lives and its rows are unchanged. Returns nullptr when no row matches.
const TableDescRow *findRow(const TableDescResult &r, const QString &table, const QString &name)
{
    for (const TableDescRow &row : r.rows)
        if (!row.error && row.table == table && row.name.compare(name, Qt::CaseInsensitive) == 0)
            return &row;
    return nullptr;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // An ASSERT inside a void helper leaves only this helper and not the calling test. A failed
    // open therefore skips the write, and the test fails later at its own checks.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << str(path);
    f.write(bytes);
}

QByteArray describe(const QString &table, const QString &fieldsXml)
{
    // Wraps the given field elements in a whole description of one table, always with one primary
    // index on id. The fields are inserted as raw XML, so callers write quotes as &quot;
    // themselves.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<table name=\"%1\">\n<fields>\n%2\n</fields>\n"
                          "<indexies><index name=\"id_primaryKey\" fields=\"id\" primary=\"1\"/></indexies>\n</table>\n")
        .arg(table, fieldsXml)
        .toUtf8();
}

} // namespace

// ---------------------------------------------------------------------------
// Type codes of the declared types the upgrade writes

struct TypeCase {
    const char *jet;   // column definition in an upgrade file
    const char *code;  // provider type code
    // Expected size cell: a width, a "precision,scale" pair, or empty where the type shows no
    // size.
    const char *size;
};

// One table holds one column per case. The comparer reads the type and size cells back from the
// live columns, with no description to compare against.
TEST(TableDescTypes, DeclaredTypesOfTheUpgradeMapToProviderCodes)
{
    TestEnv env;
    const TypeCase cases[] = {
        {"COUNTER", "3x", ""},
        {"TEXT(50)", "130", "50"},
        {"TEXT", "130", "255"}, // the upgrade gives a text without width 255 characters
        {"MEMO", "130", "536870910"},
        {"INTEGER", "3", "10"},
        {"LONG", "3", "10"},
        {"SMALLINT", "2", "5"},
        {"BYTE", "17", "3"},
        {"SINGLE", "4", "7"},
        {"DOUBLE", "5", "15"},
        {"FLOAT", "5", "15"}, // a Jet FLOAT is a double
        {"CURRENCY", "6", "19,4"},
        {"DECIMAL(12,3)", "131", "12,3"},
        {"DECIMAL", "131", "18,0"},
        {"DATETIME", "7", ""},
        {"YESNO", "11", "1"},
        {"LONGBINARY", "128", "1073741823"},
        {"GUID", "72", ""},
        {"INTEGER NOT NULL", "3", "10"},
    };
    QVector<JetColumnDef> columns;
    // Columns are named c0, c1, … in case order, so rows[i] is checked against cases[i]; this
    // relies on columnRows keeping the table's column order.
    for (int i = 0; i < int(std::size(cases)); ++i)
        columns.append({QStringLiteral("c%1").arg(i), QString::fromUtf8(cases[i].jet)});
    // The empty third argument names no key column, yet COUNTER still reads as "3x".
    ASSERT_TRUE(app().td->exec(createTableSql(QStringLiteral("tTypes"), columns, QString())));

    const QVector<TableDescRow> rows = TableDescComparer(*app().td).columnRows(QStringLiteral("tTypes"));
    ASSERT_EQ(rows.size(), columns.size());
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].jet);
        EXPECT_EQ(str(rows[i].type), cases[i].code);
        EXPECT_EQ(str(rows[i].size), cases[i].size);
        // Nothing was compared, so all four status marks stay "-".
        EXPECT_EQ(str(rows[i].status), "----");
        // Every code has its name, and the name leads back to the code.
        EXPECT_EQ(str(codeOfTypeName(typeNameOfCode(rows[i].type))), cases[i].code);
    }
}

// "3x" follows from the shape of the primary key: only a key of one INTEGER column counts,
// whatever default it declares.
TEST(TableDescTypes, OnlyASingleIntegerKeyIsAnAutomaticNumber)
{
    TestEnv env;
    TD &td = *app().td;
    // A marked integer key is numbered by SQLite as well; a text key and a
    // two-column key are not.
    ASSERT_TRUE(td.exec(createTableSql(QStringLiteral("tKeyInt"),
                                       {{QStringLiteral("k"), QStringLiteral("INTEGER")}}, QStringLiteral("k"))));
    ASSERT_TRUE(td.exec(createTableSql(QStringLiteral("tKeyText"),
                                       {{QStringLiteral("k"), QStringLiteral("TEXT(10)")}}, QStringLiteral("k"))));
    ASSERT_TRUE(td.exec(QStringLiteral("CREATE TABLE tKeyTwo (a INTEGER, b INTEGER, PRIMARY KEY (a, b))")));
    // This key also declares DEFAULT 5; its row still reads "3x" and carries no default.
    ASSERT_TRUE(td.exec(QStringLiteral("CREATE TABLE tKeyDefault (k INTEGER PRIMARY KEY DEFAULT 5)")));
    const TableDescComparer c(td);
    EXPECT_EQ(str(c.columnRows(QStringLiteral("tKeyInt")).value(0).type), "3x");
    EXPECT_EQ(str(c.columnRows(QStringLiteral("tKeyText")).value(0).type), "130");
    EXPECT_EQ(str(c.columnRows(QStringLiteral("tKeyTwo")).value(0).type), "3");
    const TableDescRow automatic = c.columnRows(QStringLiteral("tKeyDefault")).value(0);
    EXPECT_EQ(str(automatic.type), "3x");
    EXPECT_TRUE(automatic.defaultValue.isEmpty()) << "an automatic number has no default";
    // An unknown table gives no rows at all rather than an error row.
    EXPECT_TRUE(c.columnRows(QStringLiteral("tNoSuchTable")).isEmpty());
}

// ---------------------------------------------------------------------------
// Comparing fields

struct FieldCase {
    // Case label; it is also turned into the generated test name.
    const char *what;
    const char *field;    // the description's <field .../>
    const char *name;     // row looked at
    // Four marks: the field exists, then type, size, default. v means equal, o means different, -
    // means not compared. For example, a width of 20 against TEXT(10) gives "vvov", and a field
    // absent from the database gives "o---".
    const char *status;
    const char *type;     // cells of the row afterwards
    const char *size;
    const char *defaultValue;
};

class TableDescCompare : public ::testing::TestWithParam<FieldCase>
{
protected:
    void SetUp() override
    {
        env = std::make_unique<TestEnv>();
        // Each case gets a fresh environment and a fresh tDesc of nine columns; only qty, ok,
        // label and empty declare defaults.
        ASSERT_TRUE(app().td->exec(QStringLiteral(
            "CREATE TABLE tDesc (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, \"code\" TEXT(10), "
            "\"qty\" INTEGER DEFAULT 0, \"price\" DECIMAL(19,4), \"note\" LONGTEXT, \"made\" DATETIME, "
            "\"ok\" BOOLEAN DEFAULT 1, \"label\" TEXT(20) DEFAULT 'abc', \"empty\" TEXT(5) DEFAULT '')")));
    }
    // Owns the environment of one case; it is created in SetUp and released with the fixture.
    std::unique_ptr<TestEnv> env;
};

// Where a property differs, the row carries the description's value, such as size "20" for "other
// width" or default "\"ABC\"" against a live 'abc'. Where it agrees, the live value stays, such as
// "'abc'" in SQL quotes.
TEST_P(TableDescCompare, MarksEachColumnAndWritesTheDescriptionsValueIn)
{
    const FieldCase &c = GetParam();
    TableDescComparer comparer(*app().td);
    // compareDocument takes a file name and the bytes directly, so these cases write no file.
    ASSERT_TRUE(comparer.compareDocument(QStringLiteral("tableDesc_x.txt"),
                                         describe(QStringLiteral("tDesc"), QString::fromUtf8(c.field))));
    const TableDescResult &r = comparer.result();
    EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join('\n'));
    const TableDescRow *row = findRow(r, QStringLiteral("tDesc"), QString::fromUtf8(c.name));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(str(row->status), c.status);
    EXPECT_EQ(str(row->type), c.type);
    EXPECT_EQ(str(row->size), c.size);
    EXPECT_EQ(str(row->defaultValue), c.defaultValue);
    // Columns the description does not name stay uncompared.
    int untouched = 0;
    for (const TableDescRow &other : r.rows)
        untouched += other.status == QLatin1String("----") ? 1 : 0;
    // tDesc has nine columns. A field naming a live column marks that one and leaves 8 at "----".
    // The "missing in the database" case adds a tenth row marked "o---" and leaves all 9 live rows
    // untouched.
    EXPECT_EQ(untouched, QLatin1String(c.status) == QLatin1String("o---") ? 9 : 8);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, TableDescCompare,
    ::testing::Values(
        // The empty quoted text of a description equals a text column without a default.
        FieldCase{"text", R"(<field name="code" type="varchar" size="10" default="&quot;&quot;"/>)", "code", "vvvv", "130", "10", ""},
        FieldCase{"text, no default", R"(<field name="code" type="varchar" size="10" default=""/>)", "code", "vvvv", "130", "10", ""},
        FieldCase{"text, empty quoted default", R"(<field name="empty" type="varchar" size="5" default="&quot;&quot;"/>)", "empty", "vvvv", "130", "5", "''"},
        FieldCase{"name in other letter case", R"(<field name="CODE" type="VarChar" size="10" default=""/>)", "code", "vvvv", "130", "10", ""},
        FieldCase{"type given as its code", R"(<field name="code" type="130" size="10" default=""/>)", "code", "vvvv", "130", "10", ""},
        FieldCase{"other width", R"(<field name="code" type="varchar" size="20" default="&quot;&quot;"/>)", "code", "vvov", "130", "20", ""},
        FieldCase{"other type", R"(<field name="code" type="integer" size="10" default=""/>)", "code", "vovv", "3", "10", ""},
        FieldCase{"text default", R"(<field name="label" type="varchar" size="20" default="&quot;abc&quot;"/>)", "label", "vvvv", "130", "20", "'abc'"},
        FieldCase{"text default, other case", R"(<field name="label" type="varchar" size="20" default="&quot;ABC&quot;"/>)", "label", "vvvo", "130", "20", "\"ABC\""},
        FieldCase{"text default missing", R"(<field name="label" type="varchar" size="20" default="&quot;&quot;"/>)", "label", "vvvo", "130", "20", "\"\""},
        FieldCase{"number default", R"(<field name="qty" type="integer" size="10" default="0"/>)", "qty", "vvvv", "3", "10", "0"},
        FieldCase{"number default as decimal", R"(<field name="qty" type="integer" size="10" default="0.0"/>)", "qty", "vvvv", "3", "10", "0"},
        FieldCase{"other number default", R"(<field name="qty" type="integer" size="10" default="5"/>)", "qty", "vvvo", "3", "10", "5"},
        FieldCase{"yes as True", R"(<field name="ok" type="bit" size="1" default="True"/>)", "ok", "vvvv", "11", "1", "1"},
        FieldCase{"yes as -1", R"(<field name="ok" type="bit" size="1" default="-1"/>)", "ok", "vvvv", "11", "1", "1"},
        FieldCase{"no instead of yes", R"(<field name="ok" type="bit" size="1" default="0"/>)", "ok", "vvvo", "11", "1", "0"},
        FieldCase{"currency", R"(<field name="price" type="currency" size="19, 4" default=""/>)", "price", "vvvv", "6", "19,4", ""},
        FieldCase{"memo", R"(<field name="note" type="varchar" size="536870910" default="&quot;&quot;"/>)", "note", "vvvv", "130", "536870910", ""},
        FieldCase{"date", R"(<field name="made" type="datetime" size="" default=""/>)", "made", "vvvv", "7", "", ""},
        FieldCase{"automatic number", R"(<field name="id" type="autoincrement" size="" default=""/>)", "id", "vvvv", "3x", "", ""},
        FieldCase{"integer for automatic number", R"(<field name="id" type="integer" size="10" default=""/>)", "id", "voov", "3", "10", ""},
        FieldCase{"missing in the database", R"(<field name="extra" type="varchar" size="5" default="&quot;&quot;"/>)", "extra", "o---", "130", "5", "\"\""}),
    [](const ::testing::TestParamInfo<FieldCase> &info) {
        // gtest names may hold only letters, digits and underscores, so every other character
        // becomes '_': "text, no default" turns into "text__no_default".
        std::string n;
        for (const char *p = info.param.what; *p; ++p)
            n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

TEST(TableDescDefaults, EmptyQuotedTextAndNoDefaultAreTheSame)
{
    // The reading of a text column's description gives "" where the database has none.
    EXPECT_TRUE(defaultsEqual(QString(), QStringLiteral("\"\""), QStringLiteral("130")));
    // The database's default comes first, the description's second, and the type code third. Here
    // SQL single quotes and the description's double quotes both wrap the same empty text.
    EXPECT_TRUE(defaultsEqual(QStringLiteral("''"), QStringLiteral("\"\""), QStringLiteral("130")));
    // For a number column, an explicit NULL default equals no default at all.
    EXPECT_TRUE(defaultsEqual(QStringLiteral("NULL"), QString(), QStringLiteral("3")));
    // A doubled quote inside SQL text equals a single quote inside the description's text.
    EXPECT_TRUE(defaultsEqual(QStringLiteral("'it''s'"), QStringLiteral("\"it's\""), QStringLiteral("130")));
    // Parentheses around a database default are not part of its value.
    EXPECT_TRUE(defaultsEqual(QStringLiteral("(0)"), QStringLiteral("0"), QStringLiteral("3")));
    // A default of one space is not empty text.
    EXPECT_FALSE(defaultsEqual(QStringLiteral("' '"), QStringLiteral("\"\""), QStringLiteral("130")));
    // Under code 3, -1 and 1 differ, while the "yes as -1" case accepts -1 against 1 under code
    // 11.
    EXPECT_FALSE(defaultsEqual(QStringLiteral("-1"), QStringLiteral("1"), QStringLiteral("3")));
    // Function defaults of a date column match regardless of letter case.
    EXPECT_TRUE(defaultsEqual(QStringLiteral("now()"), QStringLiteral("Now()"), QStringLiteral("7")));
}

// ---------------------------------------------------------------------------
// Files of a folder

TEST(TableDescFiles, ABrokenFileGivesAnErrorRowAndTheOthersGoOn)
{
    // The folder holds seven files. Three are read as tables (1, 5, 6), three are broken (2 is cut
    // off, 3 has the wrong root element, 4 is empty), and other.txt lies outside the tableDesc_
    // names.
    TestEnv env;
    ASSERT_TRUE(app().td->exec(QStringLiteral("CREATE TABLE tOne (\"a\" TEXT(5), \"b\" INTEGER)")));
    QTemporaryDir dir;
    // The folder is handed on as a path ending in '/'.
    const QString f = dir.path() + QLatin1Char('/');
    writeFile(f + QStringLiteral("tableDesc_1.txt"),
              describe(QStringLiteral("tOne"), QStringLiteral("<field name=\"a\" type=\"varchar\" size=\"5\" default=\"\"/>")));
    // Breaks off in the middle of an element.
    writeFile(f + QStringLiteral("tableDesc_2.txt"),
              "<table name=\"tOne\">\n<fields>\n<field name=\"b\" type=\"integer\" size=\"10\"");
    // Well-formed XML, but not a table description.
    writeFile(f + QStringLiteral("tableDesc_3.txt"), "<other/>");
    writeFile(f + QStringLiteral("tableDesc_4.txt"), "");
    // An unknown type is named; the other fields of the file are compared.
    writeFile(f + QStringLiteral("tableDesc_5.txt"),
              describe(QStringLiteral("tOne"), QStringLiteral("<field name=\"a\" type=\"blob\" size=\"5\" default=\"\"/>\n"
                                                               "<field name=\"b\" type=\"integer\" size=\"10\" default=\"\"/>")));
    // Describes a table that does not exist in the database.
    writeFile(f + QStringLiteral("tableDesc_6.txt"),
              describe(QStringLiteral("tMissing"), QStringLiteral("<field name=\"x\" type=\"bit\" size=\"1\" default=\"0\"/>")));
    // Not a tableDesc_ file, so it must produce no error even though it is not valid XML.
    writeFile(f + QStringLiteral("other.txt"), "<not a description");

    const TableDescResult r = compareTableDescriptions(f);
    // files counts the descriptions read as tables: 5 counts despite its unknown type, and 6
    // counts although its table is missing.
    EXPECT_EQ(r.files, 3); // 1, 5 and 6
    QStringList errorFiles;
    for (const TableDescRow &row : r.rows)
        if (row.error)
            errorFiles << row.table;
    // Error rows come in file order. A row names the file when the file itself fails, as file 5
    // does over its unknown type. It names the table when the described table is missing.
    EXPECT_EQ(str(errorFiles.join(',')), "tableDesc_2.txt,tableDesc_3.txt,tableDesc_4.txt,tableDesc_5.txt,tMissing");
    // One error text per error row, in the same order, so errors[3] belongs to file 5.
    ASSERT_EQ(r.errors.size(), 5);
    EXPECT_TRUE(r.errors[0].startsWith(QLatin1String("tableDesc_2.txt:"))) << str(r.errors[0]);
    EXPECT_TRUE(r.errors[0].contains(QLatin1String("3"))) << "the line of the fault: " << str(r.errors[0]);
    EXPECT_TRUE(r.errors[3].contains(QLatin1String("blob"))) << str(r.errors[3]);

    // File 1 and file 5 were both compared; file 2 added nothing.
    int compared = 0;
    for (const TableDescRow &row : r.rows)
        if (!row.error && row.table == QLatin1String("tOne") && row.status != QLatin1String("----"))
            ++compared;
    // Field a of file 5 has the unknown type and adds no compared row, leaving exactly two.
    EXPECT_EQ(compared, 2); // a from file 1, b from file 5
    const TableDescRow *x = findRow(r, QStringLiteral("tMissing"), QStringLiteral("x"));
    ASSERT_NE(x, nullptr);
    // Besides its error row, the missing table still gets a row for x, marked absent with nothing
    // else compared.
    EXPECT_EQ(str(x->status), "o---");
    // describe() puts one index into each file, so files 1, 5 and 6 give the three.
    EXPECT_EQ(r.indexes.size(), 3);
}

TEST(TableDescFiles, WrittenDescriptionsOfTheShippedDatabaseCompareEqual)
{
    // Describes every table of the main database into files, then compares that folder with the
    // same database, so every column must come out "vvvv".
    TestEnv env;
    QTemporaryDir dir;
    const QString folder = dir.path();
    QStringList errors;
    // The lookahead drops SQLite's own tables, whose names start with sqlite_, so the count is one
    // file per remaining table.
    const QStringList tables = app().td->database(TD::Main).tables(QSql::Tables).filter(
        QRegularExpression(QStringLiteral("^(?!sqlite_)")));
    const int written = writeTableDescriptions(folder, TD::Main, &errors);
    EXPECT_TRUE(errors.isEmpty()) << str(errors.join('\n'));
    EXPECT_EQ(written, tables.size());
    // Keeps the count check from passing on a nearly empty database.
    ASSERT_GT(written, 10);
    // Each file is named tableDesc_<table>.txt.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/tableDesc_tCars.txt")));

    const TableDescResult r = compareTableDescriptions(folder);
    EXPECT_TRUE(r.errors.isEmpty()) << str(r.errors.join('\n'));
    EXPECT_EQ(r.files, written);
    int columns = 0;
    for (const QString &t : tables)
        columns += int(app().td->tableColumns(TD::Main, t).size());
    // Exactly one row per live column, so no table was compared twice or left out.
    EXPECT_EQ(r.rows.size(), columns);
    QStringList notEqual;
    for (const TableDescRow &row : r.rows)
        if (row.status != QLatin1String("vvvv"))
            notEqual << row.table + '.' + row.name + ' ' + row.status;
    EXPECT_TRUE(notEqual.isEmpty()) << str(notEqual.join('\n'));

    // The vehicle table's counter and key as the descriptions read them.
    const TableDescRow *counter = findRow(r, QStringLiteral("tCars"), QStringLiteral("cAID"));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(str(counter->type), "3x");
    const TableDescRow *id = findRow(r, QStringLiteral("tCars"), QStringLiteral("cID"));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(str(id->type + ' ' + id->size), "130 40");

    // A changed width in a written file shows up as that column only.
    QFile f(folder + QStringLiteral("/tableDesc_tCars.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray xml = f.readAll();
    f.close();
    // The exact attribute text the writer gave cID; the replace below changes only its size.
    const QByteArray from = "name=\"cID\" type=\"varchar\" size=\"40\"";
    ASSERT_TRUE(xml.contains(from)) << xml.left(600).toStdString();
    xml.replace(from, "name=\"cID\" type=\"varchar\" size=\"41\"");
    writeFile(f.fileName(), xml);
    // Compares again, naming the edited file. Only cID's size mark turns to "o", and its size cell
    // shows the file's 41.
    const TableDescResult changed = compareTableDescriptions(folder, QStringLiteral("tableDesc_tCars.txt"));
    const TableDescRow *cid = findRow(changed, QStringLiteral("tCars"), QStringLiteral("cID"));
    ASSERT_NE(cid, nullptr);
    EXPECT_EQ(str(cid->status), "vvov");
    EXPECT_EQ(str(cid->size), "41");
}

// ---------------------------------------------------------------------------
// The window

TEST(TableDescWindow, ComparesTheChosenFolderAndMarksDifferences)
{
    // The window is driven by queued answers: the folder button takes the queued path, Compare
    // fills the grid, and colour marks only the cells that differ.
    TestEnv env;
    ASSERT_TRUE(app().td->exec(QStringLiteral("CREATE TABLE tWin (\"a\" TEXT(5), \"b\" INTEGER)")));
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("tableDesc_win.txt")),
              describe(QStringLiteral("tWin"), QStringLiteral("<field name=\"a\" type=\"varchar\" size=\"6\" default=\"\"/>\n"
                                                               "<field name=\"b\" type=\"integer\" size=\"10\" default=\"\"/>")));
    // Counted now to show afterwards that comparing changed no data.
    const QString before = app().td->scalar(QStringLiteral("SELECT COUNT(*) FROM tCars")).toString();

    Dialogs &d = Dialogs::instance();
    QStringList seen;
    QColor sizeColour, nameColour, okColour;
    // The queued function runs with the window once it is shown as a dialog; rejecting the dialog
    // ends showFor.
    d.pushDrive([&](QDialog *dlg) {
        auto *w = qobject_cast<TxTableDesc *>(dlg);
        ASSERT_NE(w, nullptr);
        // This click takes the path queued below with pushValue.
        w->findChild<QPushButton *>(QStringLiteral("btnFolder"))->click();
        EXPECT_EQ(w->folder(), dir.path());
        w->findChild<QPushButton *>(QStringLiteral("btnCompare"))->click();
        QTableWidget *g = w->grid();
        for (int r = 0; r < g->rowCount(); ++r)
            seen << g->item(r, TxTableDesc::ColName)->text() + ' ' + g->item(r, TxTableDesc::ColStatus)->text();
        // Row 0 is field a, whose width 6 differs from TEXT(5), so only its size cell should carry
        // the colour.
        sizeColour = g->item(0, TxTableDesc::ColSize)->background().color();
        nameColour = g->item(0, TxTableDesc::ColName)->background().color();
        // Row 1 is field b, which is equal in every property.
        okColour = g->item(1, TxTableDesc::ColSize)->background().color();
        dlg->reject();
    });
    // Queued after the drive function, but used only when that function clicks the folder button.
    d.pushValue(dir.path()); // the folder chooser, asked from inside the window
    // An empty argument opens the window with no folder chosen.
    TxTableDesc::showFor(QString());
    // Both queued answers were used up.
    EXPECT_EQ(d.pending(), 0);
    EXPECT_EQ(str(seen.join(',')), "a vvov,b vvvv");
    EXPECT_EQ(sizeColour, QColor(255, 204, 204));
    EXPECT_NE(nameColour, QColor(255, 204, 204));
    EXPECT_NE(okColour, QColor(255, 204, 204));
    // The window was shown once, as an inspect dialog named xTableDesc.
    ASSERT_EQ(d.shownOfKind(QStringLiteral("inspect")).size(), 1);
    EXPECT_EQ(str(d.shownOfKind(QStringLiteral("inspect")).first().name), "xTableDesc");
    // Nothing in the database changed.
    EXPECT_EQ(app().td->tableColumns(TD::Main, QStringLiteral("tWin")).size(), 2);
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT COUNT(*) FROM tCars")).toString(), before);
}

TEST(TableDescWindow, AnEmptyFolderSaysSo)
{
    // Used directly, without a dialog: an empty folder yields one error row.
    TestEnv env;
    QTemporaryDir dir;
    TxTableDesc w;
    w.setFolder(dir.path());
    w.compare();
    ASSERT_EQ(w.grid()->rowCount(), 1);
    EXPECT_TRUE(w.result().rows.first().error);
    // The error row's name cell holds the message, which must include the folder's path.
    EXPECT_TRUE(w.grid()->item(0, TxTableDesc::ColName)->text().contains(dir.path()));
}
