// The schema upgrade: version patterns, Jet types and literals, the reader's
// line kinds on a real database, the start step over the update folder.
#include "core/app.h"
#include "core/jettypes.h"
#include "core/schemaupgrade.h"
#include "core/td.h"
#include "core/tfinfo.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/scramble.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

// ---------------------------------------------------------------------------
// Version patterns

struct PatternCase {
    // Version string, pattern, the expected validity flag, and whether the statement is expected
    // to run.
    const char *version;
    const char *pattern;
    bool valid;
    bool runs;
};

class VersionPattern : public ::testing::TestWithParam<PatternCase> {};

// Only the validity flag of versionPatternCompare is checked; whether the statement runs comes
// from sqlVersionAllows, and an invalid pattern never runs.
TEST_P(VersionPattern, DecidesWhetherTheStatementRuns)
{
    const PatternCase &c = GetParam();
    bool ok = false;
    versionPatternCompare(QString::fromUtf8(c.version), QString::fromUtf8(c.pattern), &ok);
    EXPECT_EQ(ok, c.valid);
    EXPECT_EQ(sqlVersionAllows(QString::fromUtf8(c.version), QString::fromUtf8(c.pattern)), c.runs);
}

// Per these cases, the pattern's missing or x digits are filled from the version, and the
// statement runs when the filled pattern is at least the version. For example, "5.xx" against
// "4.02.03" fills to 50203, which exceeds 40203, so it runs. "5.00.08" against "5.00.09" gives
// 50008 < 50009, so it does not run. Empty patterns, letters other than x or X, and commas are
// invalid.
INSTANTIATE_TEST_SUITE_P(
    Patterns, VersionPattern,
    ::testing::Values(
        PatternCase{"4.02.03", "4.02", true, true},    // 402xx takes 0 and 3: equal
        PatternCase{"5.00.08", "4.02", true, false},   // 40208 < 50008
        PatternCase{"5.00.08", "5.xx", true, true},    // 50008 = 50008
        PatternCase{"4.02.03", "5.xx", true, true},    // 50203 > 40203
        PatternCase{"5.00.09", "5.00.08", true, false},
        PatternCase{"5.00.08", "5.00.08", true, true},
        PatternCase{"5.01.00", "5.00.xx", true, false}, // 50000 < 50100
        PatternCase{"4.02.03", "4.0x", true, true},    // 40xxx takes 2, 0, 3
        PatternCase{"5.00.08", "X.XX", true, true},    // capital X works too
        PatternCase{"5.00.", "5.00", true, true},      // empty sub-version pads with 0
        PatternCase{"5.00.08", "", false, false},
        PatternCase{"5.00.08", "5.0a", false, false},
        PatternCase{"5.00.08", "5,00", false, false}));

// ---------------------------------------------------------------------------
// Jet types and literals

struct TypeCase {
    // Jet type text as written in an upgrade file, and the SQLite type it is expected to become.
    const char *jet;
    const char *sqlite;
    char kind;  // the data module's kind of the translated type
    int width;  // and its text width
};

class JetType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(JetType, TranslatesAndKeepsKindAndWidth)
{
    const TypeCase &c = GetParam();
    // Kind and width are read back from the translated type, so the record buffer sees TEXT(50) as
    // 'S' with width 50.
    const QString t = sqliteColumnType(QString::fromUtf8(c.jet));
    EXPECT_EQ(t, QString::fromUtf8(c.sqlite));
    EXPECT_EQ(columnKind(t), QChar::fromLatin1(c.kind)) << qPrintable(t);
    EXPECT_EQ(columnWidth(t), c.width) << qPrintable(t);
}

// A bare TEXT gets width 255, and "WITH COMPRESSION" is dropped, while NOT NULL and DEFAULT
// suffixes are kept. MEMO is kind 'M' and dates are 'D'. YESNO, BIT and GEOMETRY all count as 'N'.
// COUNTER and AUTOINCREMENT become the row key.
INSTANTIATE_TEST_SUITE_P(
    Types, JetType,
    ::testing::Values(
        TypeCase{"TEXT(50)", "TEXT(50)", 'S', 50}, TypeCase{"text (20)", "TEXT(20)", 'S', 20},
        TypeCase{"VARCHAR(10)", "TEXT(10)", 'S', 10}, TypeCase{"CHAR(3)", "TEXT(3)", 'S', 3},
        TypeCase{"TEXT", "TEXT(255)", 'S', 255}, TypeCase{"TEXT(50) WITH COMPRESSION", "TEXT(50)", 'S', 50},
        TypeCase{"MEMO", "LONGTEXT", 'M', 0}, TypeCase{"LONGTEXT", "LONGTEXT", 'M', 0},
        TypeCase{"INTEGER", "INTEGER", 'N', 0}, TypeCase{"LONG", "INTEGER", 'N', 0},
        TypeCase{"INTEGER NOT NULL", "INTEGER NOT NULL", 'N', 0},
        TypeCase{"SMALLINT DEFAULT 0", "SMALLINT DEFAULT 0", 'N', 0}, TypeCase{"SHORT", "SMALLINT", 'N', 0},
        TypeCase{"BYTE", "TINYINT", 'N', 0}, TypeCase{"SINGLE", "FLOAT", 'N', 0},
        TypeCase{"REAL", "FLOAT", 'N', 0}, TypeCase{"DOUBLE", "DOUBLE", 'N', 0},
        TypeCase{"FLOAT", "DOUBLE", 'N', 0}, TypeCase{"CURRENCY", "DECIMAL(19,4)", 'N', 0},
        TypeCase{"MONEY", "DECIMAL(19,4)", 'N', 0}, TypeCase{"DATETIME", "DATETIME", 'D', 0},
        TypeCase{"DATE", "DATETIME", 'D', 0}, TypeCase{"YESNO", "BOOLEAN", 'N', 0},
        TypeCase{"BIT", "BOOLEAN", 'N', 0},
        TypeCase{"COUNTER", "INTEGER PRIMARY KEY AUTOINCREMENT", 'N', 0},
        TypeCase{"AUTOINCREMENT", "INTEGER PRIMARY KEY AUTOINCREMENT", 'N', 0},
        TypeCase{"GEOMETRY", "GEOMETRY", 'N', 0}));

// SQLite cannot add a PRIMARY KEY column with ALTER TABLE, so a COUNTER added to an existing table
// is expected to be a plain INTEGER; other types pass through unchanged.
TEST(JetTypes, CounterAddedToAnExistingTableIsAPlainInteger)
{
    EXPECT_EQ(sqliteAddColumnType(QStringLiteral("COUNTER")), QStringLiteral("INTEGER"));
    EXPECT_EQ(sqliteAddColumnType(QStringLiteral("TEXT(5) NOT NULL")), QStringLiteral("TEXT(5) NOT NULL"));
}

TEST(JetTypes, CreateTableKeepsOnePrimaryKey)
{
    // Counter and a marked key: the counter is the row key, the key UNIQUE.
    const QString both = createTableSql(QStringLiteral("t"),
                                        {{QStringLiteral("aID"), QStringLiteral("COUNTER")},
                                         {QStringLiteral("k"), QStringLiteral("TEXT(5)")},
                                         {QStringLiteral("b"), QStringLiteral("COUNTER")}},
                                        QStringLiteral("k"));
    // Two COUNTER columns and a marked key still give exactly one PRIMARY KEY: aID.
    EXPECT_EQ(both.count(QLatin1String("PRIMARY KEY")), 1) << qPrintable(both);
    EXPECT_TRUE(both.contains(QLatin1String("CONSTRAINT \"k_primaryKey\" UNIQUE (\"k\")"))) << qPrintable(both);
    // The second counter, b, degrades to INTEGER; it is followed by a comma or the closing
    // parenthesis depending on where it is placed.
    EXPECT_TRUE(both.contains(QLatin1String("\"b\" INTEGER,")) || both.contains(QLatin1String("\"b\" INTEGER)")))
        << qPrintable(both);
    // The counter itself marked as the key keeps the constraint name.
    const QString counterKey = createTableSql(QStringLiteral("t"), {{QStringLiteral("aID"), QStringLiteral("COUNTER")}},
                                              QStringLiteral("aID"));
    // With the counter as the marked key, the constraint takes the counter's name.
    EXPECT_TRUE(counterKey.contains(QLatin1String("CONSTRAINT \"aID_primaryKey\" PRIMARY KEY AUTOINCREMENT")))
        << qPrintable(counterKey);
}

// Double quotes escape by doubling and single quotes also delimit. NULL and an empty slot both
// give null, a bare word gives text, and numbers become integers or doubles. An unclosed quote
// clears ok but still yields its text.
TEST(JetLiterals, InsertValues)
{
    struct Case {
        const char *text;
        QVariantList values;
        bool ok;
    } cases[] = {
        {R"("a",1,"b c")", {QStringLiteral("a"), 1LL, QStringLiteral("b c")}, true},
        {R"("say ""hi""", 2.5)", {QStringLiteral("say \"hi\""), 2.5}, true},
        {R"("a,b",-3)", {QStringLiteral("a,b"), -3LL}, true},
        {R"(NULL,,word)", {QVariant(), QVariant(), QStringLiteral("word")}, true},
        {R"('single',"")", {QStringLiteral("single"), QString()}, true},
        {"", {}, true},
        {R"("open,1)", {QStringLiteral("open,1")}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // ok starts true, so the unclosed-quote case shows that jetLiteralList clears it.
        bool ok = true;
        const QVariantList got = jetLiteralList(QString::fromUtf8(c.text), &ok);
        EXPECT_EQ(ok, c.ok);
        // The size is asserted first so the loop below never indexes past either list.
        ASSERT_EQ(got.size(), c.values.size());
        for (int i = 0; i < got.size(); ++i) {
            // Values are compared by null-ness and text only, so 1LL and an int with the same
            // digits would both pass.
            EXPECT_EQ(got[i].isNull(), c.values[i].isNull()) << i;
            EXPECT_EQ(got[i].toString(), c.values[i].toString()) << i;
        }
    }
}

// Unquoted blanks split like commas, while a blank inside quotes stays in the value.
TEST(JetLiterals, UpdateValuesSplitAtCommasAndBlanks)
{
    EXPECT_EQ(jetUpdateValues(QStringLiteral(R"("a b",1 2)")),
              (QStringList{QStringLiteral("a b"), QStringLiteral("1"), QStringLiteral("2")}));
    // A blank after a comma does not add an empty slot: two values, not three.
    EXPECT_EQ(jetUpdateValues(QStringLiteral(R"("a", "b")")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Two adjacent commas leave an empty value between them.
    EXPECT_EQ(jetUpdateValues(QStringLiteral("x,,y")), (QStringList{QStringLiteral("x"), QString(), QStringLiteral("y")}));
    EXPECT_EQ(jetUpdateValues(QStringLiteral(R"("",1)")), (QStringList{QString(), QStringLiteral("1")}));
}

// ---------------------------------------------------------------------------
// The reader on a database

class SchemaUpgradeDb : public ::testing::Test
{
protected:
    // Each test gets a fresh temporary database plus update and log folders. The folders are
    // registered under the spec keys appAdrUpdate and appAdrLog, and the new TS and TD are
    // installed into app().
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Later paths are built by plain concatenation, such as m_update + name, so these strings
        // serve as folder prefixes.
        m_update = paths::folder(m_dir.filePath(QStringLiteral("update")));
        m_log = paths::folder(m_dir.filePath(QStringLiteral("log")));
        ASSERT_TRUE(QDir().mkpath(m_update));
        ASSERT_TRUE(QDir().mkpath(m_log));
        m_ts = std::make_unique<TS>();
        m_td = std::make_unique<TD>();
        // app() holds plain pointers to objects owned here; TearDown clears them before the
        // unique_ptrs destroy those objects.
        app().ts = m_ts.get();
        app().td = m_td.get();
        m_ts->setSpec(QStringLiteral("appAdrUpdate"), m_update);
        m_ts->setSpec(QStringLiteral("appAdrLog"), m_log);
        m_ts->setText(QStringLiteral("mBtn.OK"), QStringLiteral("OK"));
        const QString file = m_dir.filePath(QStringLiteral("test.db"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        // openDatabase reports success as 0.
        ASSERT_EQ(m_td->openDatabase(TD::Main, file), 0);
        // Resetting the dialog record lets shownOfKind count only this test's dialogs.
        Dialogs::instance().reset();
    }

    void TearDown() override
    {
        // The connection is closed in TearDown, before m_dir, declared first and destroyed last,
        // removes the database file.
        m_td->closeConnection(TD::Main);
        // Several tests point info and logInfo at objects on their own stack, which are gone once
        // the test body ends.
        app().info = nullptr;
        app().logInfo = nullptr;
        app().ts = nullptr;
        app().td = nullptr;
        Dialogs::instance().reset();
    }

    // Applies text with a fresh reader (or the given one); returns its errors.
    QStringList apply(const QString &text, const QString &version = QStringLiteral("5.00.08"))
    {
        // A fresh reader per call carries no state between calls. The default version 5.00.08
        // decides which :SQL: lines run. finish() comes before errors() so that work still
        // pending, such as a table waiting for its next section line, is done and reported.
        SchemaUpgradeReader reader(*m_td);
        reader.setDatabaseVersion(version);
        reader.applyText(text);
        reader.finish();
        return reader.errors();
    }

    void sql(const QString &statement)
    {
        // An ASSERT inside a helper ends only the helper, and the calling test goes on.
        ASSERT_TRUE(m_td->exec(statement, {}, 0)) << qPrintable(statement) << qPrintable(m_td->lastError().text());
    }

    // Rows as "a|b|c", null as "~".
    QStringList rows(const QString &select)
    {
        TQuery &q = m_td->query(QStringLiteral("tTestRows"));
        q.setSql(select);
        // A failed open returns the single row "<error>", so the caller's comparison fails with a
        // visible cause.
        if (m_td->openQuery(q) != 1)
            return {QStringLiteral("<error>")};
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r) {
            QStringList cells;
            for (const QVariant &v : q.rowValues(r))
                cells << (v.isNull() ? QStringLiteral("~") : v.toString());
            out << cells.join(QLatin1Char('|'));
        }
        m_td->closeQuery(q);
        return out;
    }

    QString schemaSql(const QString &name)
    {
        // The stored CREATE statement is read from sqlite_master so tests can look for constraint
        // text in it.
        return m_td->scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {name}).toString();
    }

    void writeUpgradeFile(const QString &name, const QString &text)
    {
        // Upgrade files are written through scrambleToFile, the same form in which
        // runSchemaUpgrade finds them in the update folder.
        ASSERT_TRUE(scrambleToFile(m_update + name, text));
    }

    // A table tK (k, v, n) with the row a/old/1.
    void makeKeyTable()
    {
        sql(QStringLiteral("CREATE TABLE tK (k TEXT(10), v TEXT(20), n INTEGER)"));
        sql(QStringLiteral("INSERT INTO tK VALUES ('a', 'old', 1)"));
    }

    // Declared first, so it is destroyed after m_td.
    QTemporaryDir m_dir;
    QString m_update;
    QString m_log;
    std::unique_ptr<TS> m_ts;
    std::unique_ptr<TD> m_td;
};

// In a section, "!" marks the key and "+" marks an index. The table is only built when the next
// section line arrives, and the data line "-A" written before that point is dropped.
TEST_F(SchemaUpgradeDb, NewTableIsCreatedAtTheNextSectionLine)
{
    const QString first = QStringLiteral(
        "[tNewT]\n"
        "+nID=!+TEXT(10)\n"
        "+nName=+TEXT(50)\n"
        "+nCount=INTEGER\n"
        ":COLUMNLIST:nID,nName,nCount\n"
        ":COLUMNSEARCH:nID\n"
        "-A=\"skipped\",1\n");
    SchemaUpgradeReader reader(*m_td);
    reader.applyText(first);
    EXPECT_TRUE(reader.isNewTable());
    // At this point the reader only knows the table; nothing exists yet in the database.
    EXPECT_FALSE(m_td->tableExists(TD::Main, QStringLiteral("tNewT"))) << "created before the next section line";

    // "[!tNewT]" builds the table and then takes "-B" as data; "[]" ends the section.
    reader.applyText(QStringLiteral("[!tNewT]\n-B=\"Bé\",2\n[]\n"));
    reader.finish();
    EXPECT_TRUE(reader.errors().isEmpty()) << qPrintable(reader.errors().join('\n'));
    ASSERT_TRUE(m_td->tableExists(TD::Main, QStringLiteral("tNewT")));
    EXPECT_EQ(rows(QStringLiteral("SELECT nID, nName, nCount FROM tNewT")), QStringList{QStringLiteral("B|Bé|2")});
    EXPECT_TRUE(schemaSql(QStringLiteral("tNewT")).contains(QLatin1String("CONSTRAINT \"nID_primaryKey\" PRIMARY KEY (\"nID\")")))
        << qPrintable(schemaSql(QStringLiteral("tNewT")));
    // Each "+" column gets an index named after the column: nID_index and nName_index.
    EXPECT_EQ(rows(QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                  "ORDER BY name")),
              (QStringList{QStringLiteral("nID_index|tNewT"), QStringLiteral("nName_index|tNewT")}));
    // Declared types stay readable for the record buffer.
    const auto cols = m_td->tableColumns(TD::Main, QStringLiteral("tNewT"));
    ASSERT_EQ(cols.size(), 3);
    EXPECT_EQ(cols[1].type, QStringLiteral("TEXT(50)"));
}

// The counter aID becomes the row key and the marked k becomes UNIQUE. The wID index of tOne takes
// the plain name wID_index, so tTwo's is prefixed as tTwo_wID_index. The lines "-x" and "-y" have
// no "=" and fill only k, and aID numbers them 1 and 2.
TEST_F(SchemaUpgradeDb, CounterTableAndIndexNameTakenByAnotherTable)
{
    const QStringList errors = apply(QStringLiteral(
        "[tOne]\n+aID=COUNTER\n+k=!TEXT(5)\n+wID=+TEXT(25)\n"
        "[tTwo]\n+wID=+TEXT(25)\n"
        "[!tOne]\n:COLUMNLIST:k\n:COLUMNSEARCH:k\n-x\n-y\n[]\n"));
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(errors.join('\n'));
    EXPECT_EQ(rows(QStringLiteral("SELECT aID, k FROM tOne ORDER BY aID")),
              (QStringList{QStringLiteral("1|x"), QStringLiteral("2|y")}));
    EXPECT_TRUE(schemaSql(QStringLiteral("tOne")).contains(QLatin1String("CONSTRAINT \"k_primaryKey\" UNIQUE (\"k\")")));
    EXPECT_EQ(rows(QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                  "ORDER BY name")),
              (QStringList{QStringLiteral("tTwo_wID_index|tTwo"), QStringLiteral("wID_index|tOne")}));
}

TEST_F(SchemaUpgradeDb, ColumnLinesOfAnExistingTable)
{
    makeKeyTable();
    QStringList logged;
    SchemaUpgradeReader reader(*m_td);
    // Each added column is reported at level 2 as "DB - Structure - table:column".
    reader.onLog = [&](const QString &text, int level) { logged << QStringLiteral("%1 %2").arg(level).arg(text); };
    // An existing column (any letter case) changes nothing; marks have no effect.
    reader.applyText(QStringLiteral("[tK]\n+V=!+TEXT(99)\n+added=MEMO\n+seq=COUNTER\n[]\n"));
    EXPECT_TRUE(reader.errors().isEmpty()) << qPrintable(reader.errors().join('\n'));
    // "+V" matches v regardless of case, so only the two new columns are logged, and v keeps
    // TEXT(20).
    EXPECT_EQ(logged, (QStringList{QStringLiteral("2 DB - Structure - tK:added"), QStringLiteral("2 DB - Structure - tK:seq")}));
    const auto cols = m_td->tableColumns(TD::Main, QStringLiteral("tK"));
    ASSERT_EQ(cols.size(), 5);
    EXPECT_EQ(cols[1].type, QStringLiteral("TEXT(20)"));
    EXPECT_EQ(cols[3].name + QLatin1Char(' ') + cols[3].type, QStringLiteral("added LONGTEXT"));
    // A COUNTER added to an existing table becomes INTEGER, following sqliteAddColumnType.
    EXPECT_EQ(cols[4].name + QLatin1Char(' ') + cols[4].type, QStringLiteral("seq INTEGER"));
    EXPECT_EQ(rows(QStringLiteral("SELECT k, v, n FROM tK")), QStringList{QStringLiteral("a|old|1")});
}

struct DataCase {
    const char *name;
    const char *text;
    QStringList expected; // rows of tK ordered by rowid
};

// Each data case runs on the database fixture with a fresh tK holding the row a/old/1.
class UpgradeDataLines : public SchemaUpgradeDb, public ::testing::WithParamInterface<DataCase> {};

TEST_P(UpgradeDataLines, FindInsertOrUpdate)
{
    makeKeyTable();
    const QString head = QStringLiteral(":COLUMNLIST:k,v,n\n:COLUMNSEARCH:k\n");
    QString text = QString::fromUtf8(GetParam().text);
    // {head} maps values to k, v, n and searches by k, so every case starts with the same mapping.
    text.replace(QLatin1String("{head}"), head);
    const QStringList errors = apply(text);
    EXPECT_TRUE(errors.isEmpty()) << qPrintable(errors.join('\n'));
    EXPECT_EQ(rows(QStringLiteral("SELECT k, v, n FROM tK ORDER BY rowid")), GetParam().expected);
}

// In a "[!" section, "-+key" updates the row whose key matches regardless of case, or inserts one
// if none matches. "-key" without the plus inserts only when no row matches. Rows inserted in the
// section stay unseen by the search until :REQUERY. A section without "!" always inserts. :DELETE
// removes rows, all of them or those matching a condition. Data lines before any section do
// nothing. :SQL:4.02 is skipped against 5.00.08, while 5.xx runs.
INSTANTIATE_TEST_SUITE_P(
    Lines, UpgradeDataLines,
    ::testing::Values(
        DataCase{"PlusKeyUpdatesIgnoringCase", "[!tK]\n{head}-+A=\"new text\",5\n", {"a|new text|5"}},
        DataCase{"KeyWithoutPlusLeavesTheRow", "[!tK]\n{head}-A=\"new\",5\n", {"a|old|1"}},
        DataCase{"PlusKeyNotFoundIsInserted", "[!tK]\n{head}-+b=\"new\",5\n", {"a|old|1", "b|new|5"}},
        DataCase{"UpdateTakesFewerValues", "[!tK]\n{head}-+a=\"new\"\n", {"a|new|1"}},
        DataCase{"SectionWithoutBangAlwaysInserts", "[tK]\n{head}-+a=\"new\",5\n", {"a|old|1", "a|new|5"}},
        DataCase{"InsertedRowsNeedRequery", "[!tK]\n{head}-b=\"one\",1\n-+b=\"two\",2\n", {"a|old|1", "b|one|1", "b|two|2"}},
        DataCase{"RequeryFindsInsertedRows", "[!tK]\n{head}-b=\"one\",1\n:REQUERY\n-+b=\"two\",2\n",
                 {"a|old|1", "b|two|2"}},
        DataCase{"DeleteWithCondition", "[!tK]\n{head}-b=\"x\",2\n-c=\"y\",3\n:DELETE:k = 'b'\n", {"a|old|1", "c|y|3"}},
        DataCase{"DeleteAllThenKeysAreGone", "[!tK]\n{head}:DELETE\n-a=\"again\",7\n", {"a|again|7"}},
        DataCase{"DataLinesOfNoSectionAreIgnored", "{head}-z=\"x\",1\n", {"a|old|1"}},
        DataCase{"SqlRunsForTheVersionPattern",
                 "[tK]\n:SQL:4.02:INSERT INTO tK (k) VALUES ('old')\n:SQL:5.xx:INSERT INTO tK (k) VALUES ('new')\n",
                 {"a|old|1", "new|~|~"}},
        DataCase{"CommentsAndBlankLinesAreSkipped", "  \n// note\n[!tK]\n{head}\n   -+a = \"x\" , 2   \n", {"a|x|2"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SchemaUpgradeDb, FailingLinesAreReportedAndTheFileGoesOn)
{
    makeKeyTable();
    TfInfo info;
    app().info = &info;
    // Four failures are expected. The NOT NULL column without a default, which SQLite refuses to
    // add, is logged only. The unknown column and the wrong value count are each shown in a
    // dialog. The bad pattern is not run. Only "-d" and the original "a" remain in tK.
    const QStringList errors = apply(QStringLiteral(
        "[!tK]\n"
        "+strict=TEXT(5) NOT NULL\n"          // ALTER refused: log only
        ":COLUMNLIST:k,missing\n:COLUMNSEARCH:k\n"
        "-b=1\n"                              // unknown column: shown
        ":COLUMNLIST:k,v,n\n"
        "-c=\"too\",\"many\",3\n"            // value count: shown
        ":SQL:5.0a:DELETE FROM tK\n"          // bad pattern: not run
        "-d=\"ok\",4\n"));
    EXPECT_EQ(errors.size(), 4) << qPrintable(errors.join('\n'));
    EXPECT_EQ(rows(QStringLiteral("SELECT k FROM tK ORDER BY rowid")), (QStringList{QStringLiteral("a"), QStringLiteral("d")}));
    EXPECT_EQ(Dialogs::instance().shownOfKind(QStringLiteral("message")).size(), 2);
    // Failing statements also leave an "*-SQL.err" file in the log folder.
    EXPECT_FALSE(QDir(m_log).entryList({QStringLiteral("*-SQL.err")}, QDir::Files).isEmpty());
}

// With no upgrade file in the update folder, the run returns 255, logs nothing and leaves other
// files in place.
TEST_F(SchemaUpgradeDb, NoUpgradeFileGives255)
{
    QFile other(m_update + QStringLiteral("readme.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    TfLogInfo info;
    app().logInfo = &info;
    EXPECT_EQ(runSchemaUpgrade(), 255);
    app().logInfo = nullptr;
    EXPECT_TRUE(info.logLines().isEmpty());
    EXPECT_TRUE(QFile::exists(m_update + QStringLiteral("readme.txt")));
}

TEST_F(SchemaUpgradeDb, FilesCarryStateAndAreDeleted)
{
    // The database version comes from xSetup: 5.00.08.
    sql(QStringLiteral("CREATE TABLE xSetup (sName TEXT(50), sValue TEXT(255), sSave TEXT(1))"));
    // The version read from xSetup joins appVersion and appVersionSub into 5.00.08.
    sql(QStringLiteral("INSERT INTO xSetup VALUES ('appVersion', '5.00', '1'), ('appVersionSub', '08', '1')"));
    // The first file ends inside a new table; the second one creates it.
    writeUpgradeFile(QStringLiteral("resTD_01.txt"),
                     QStringLiteral("[tCarry]\n+cKey=!TEXT(10)\n+cText=TEXT(50)\n"
                                    ":COLUMNLIST:cKey,cText\n:COLUMNSEARCH:cKey\n"));
    // The reader's state carries from file to file: "[!tCarry]" in the second file builds the
    // table left pending by the first. :SQL:4.02 gives 40208 < 50008 and is skipped, while 5.00.08
    // runs and adds "same" with a null cText.
    writeUpgradeFile(QStringLiteral("resTD_02.txt"),
                     QStringLiteral("[!tCarry]\n-k1=\"Žluťoučký kůň\"\n"
                                    ":SQL:4.02:INSERT INTO tCarry (cKey) VALUES ('old')\n"
                                    ":SQL:5.00.08:INSERT INTO tCarry (cKey) VALUES ('same')\n[]\n"));
    QFile other(m_update + QStringLiteral("other.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    TfLogInfo info;
    // The page set before the run must still be current afterwards, as checked below.
    info.setPage(QStringLiteral("pgImg"));
    app().logInfo = &info;
    SchemaUpgradeStats stats;
    // A run that applied files returns 1; each applied upgrade file is deleted and other.txt
    // stays.
    EXPECT_EQ(runSchemaUpgrade(&stats), 1);
    app().logInfo = nullptr;
    EXPECT_EQ(info.page(), QStringLiteral("pgImg"));
    const QString log = info.logLines().join(QLatin1Char('\n'));
    for (const char *line : {"DB - UpdateFrom - 5.00.08", "DB - File - resTD_01.txt", "DB - File - resTD_02.txt"})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line << "\n" << qPrintable(log);
    EXPECT_EQ(stats.files, 2);
    EXPECT_TRUE(stats.errors.isEmpty()) << qPrintable(stats.errors.join('\n'));
    EXPECT_EQ(rows(QStringLiteral("SELECT cKey, cText FROM tCarry ORDER BY rowid")),
              (QStringList{QStringLiteral("k1|Žluťoučký kůň"), QStringLiteral("same|~")}));
    EXPECT_EQ(QDir(m_update).entryList(QDir::Files), QStringList{QStringLiteral("other.txt")});
}

TEST_F(SchemaUpgradeDb, AFileThatRolledBackIsKeptBesideAnOlderOne)
{
    sql(QStringLiteral("CREATE TABLE xSetup (sName TEXT(50), sValue TEXT(255), sSave TEXT(1))"));
    sql(QStringLiteral("INSERT INTO xSetup VALUES ('appVersion', '5.00', '1'), ('appVersionSub', '08', '1')"));
    // A child row without its parent fails only at the commit.
    sql(QStringLiteral("PRAGMA foreign_keys=ON"));
    sql(QStringLiteral("CREATE TABLE tParent (id TEXT PRIMARY KEY)"));
    sql(QStringLiteral("CREATE TABLE tChild (pid TEXT REFERENCES tParent(id) DEFERRABLE INITIALLY DEFERRED)"));
    writeUpgradeFile(QStringLiteral("resTD_01.txt"), QStringLiteral(":SQL:x:INSERT INTO tParent VALUES ('one')\n"));
    writeUpgradeFile(QStringLiteral("resTD_02.txt"), QStringLiteral(":SQL:x:INSERT INTO tParent VALUES ('two')\n"
                                                                    ":SQL:x:INSERT INTO tChild VALUES ('nobody')\n"));
    writeUpgradeFile(QStringLiteral("resTD_03.txt"), QStringLiteral(":SQL:x:INSERT INTO tParent VALUES ('three')\n"));
    // Kept from an earlier start, and not applied again.
    writeUpgradeFile(QStringLiteral("resTD_02.txt.failed"), QStringLiteral(":SQL:x:INSERT INTO tParent VALUES ('older')\n"));
    QFile failing(m_update + QStringLiteral("resTD_02.txt"));
    ASSERT_TRUE(failing.open(QIODevice::ReadOnly));
    const QByteArray failingBytes = failing.readAll();
    failing.close();

    TfInfo messages;
    app().info = &messages;
    TfLogInfo info;
    app().logInfo = &info;
    SchemaUpgradeStats stats;
    EXPECT_EQ(runSchemaUpgrade(&stats), 1);

    EXPECT_EQ(rows(QStringLiteral("SELECT id FROM tParent ORDER BY rowid")),
              (QStringList{QStringLiteral("one"), QStringLiteral("three")}));
    // Because resTD_02.txt.failed is taken, the rolled-back file is renamed with the "-2" suffix,
    // byte for byte unchanged, while 01 and 03 are applied and deleted.
    EXPECT_EQ(QDir(m_update).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("resTD_02.txt.failed"), QStringLiteral("resTD_02.txt.failed-2")}));
    QFile kept(m_update + QStringLiteral("resTD_02.txt.failed-2"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), failingBytes);
    // Of the three files run, stats.files counts 2, and the rolled-back one is not among them.
    EXPECT_EQ(stats.files, 2);
    EXPECT_TRUE(stats.errors.join('\n').contains(QStringLiteral("FOREIGN KEY"))) << qPrintable(stats.errors.join('\n'));
    const QString log = info.logLines().join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("DB - File - resTD_02.txt - rolled back, kept as resTD_02.txt.failed-2")))
        << qPrintable(log);
    EXPECT_EQ(Dialogs::instance().shownOfKind(QStringLiteral("message")).size(), 1) << "the failed commit is shown";
    EXPECT_FALSE(QDir(m_log).entryList({QStringLiteral("*-SQL.err")}, QDir::Files).isEmpty());

    // Kept files wait for someone; the next start passes them by.
    EXPECT_EQ(runSchemaUpgrade(), 255);
    app().logInfo = nullptr;
    app().info = nullptr;
}

TEST_F(SchemaUpgradeDb, TwentyThousandLinesApplyQuickly)
{
    sql(QStringLiteral("CREATE TABLE tBig (bKey TEXT(20), bName TEXT(50), bNum INTEGER)"));
    sql(QStringLiteral("CREATE INDEX tBig_bKey ON tBig (bKey)"));
    // 10 000 rows exist: half of the lines update, half insert.
    QString seed = QStringLiteral("[tBig]\n:COLUMNLIST:bKey,bName,bNum\n");
    // The seed writes keys K00000 to K09999 in capitals.
    for (int i = 0; i < 10000; ++i)
        seed += QStringLiteral("-K%1=\"seed\",0\n").arg(i, 5, 10, QLatin1Char('0'));
    ASSERT_TRUE(apply(seed).isEmpty());

    QString text = QStringLiteral("[!tBig]\n:COLUMNLIST:bKey,bName,bNum\n:COLUMNSEARCH:bKey\n");
    // The key index is i*2 % 20000 + i/10000. i from 0 to 9999 gives the even numbers 0 to 19998,
    // and i from 10000 to 19999 gives the odd numbers 1 to 19999. For example, i = 10003 gives 6 +
    // 1 = 7, so k00007, which matches the seed K00007 regardless of case and updates it. Every
    // seed row is updated and 10000 new rows are inserted, giving 20000 rows with none left named
    // 'seed'.
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("-+k%1=\"name %2\",%2\n").arg(i * 2 % 20000 + i / 10000, 5, 10, QLatin1Char('0')).arg(i);
    QElapsedTimer timer;
    timer.start();
    const QStringList errors = apply(text);
    const qint64 ms = timer.elapsed();
    std::printf("[ timing ] 20000 upgrade lines applied in %lld ms\n", static_cast<long long>(ms));
    EXPECT_TRUE(errors.isEmpty());
    // The whole apply, updates and inserts alike, must finish within 5 seconds.
    EXPECT_LT(ms, 5000);
    EXPECT_EQ(m_td->scalar(QStringLiteral("SELECT COUNT(*) FROM tBig")).toInt(), 20000);
    EXPECT_EQ(m_td->scalar(QStringLiteral("SELECT COUNT(*) FROM tBig WHERE bName = 'seed'")).toInt(), 0);
}
