// The data module: opening database files, the one reaction to SQL errors
// (message and scrambled log), query snapshots and table copies.
#include "support/testenv.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "platform/scramble.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// Plain std::string, so EXPECT_EQ prints the texts when a check fails.
std::string s(const QString &t) { return t.toStdString(); }

class DataModule : public ::testing::Test
{
protected:
    // The SQL error template is set so the expected message is known exactly. Its three '|' parts
    // become three lines, and the statement part keeps only the statement's first line.
    explicit DataModule(TestEnv::Options options = {.windows = true}) : env(options)
    {
        if (app().ts) {
            app().ts->setText(QStringLiteral("mText.SQLError"), QStringLiteral("Chyba SQL č. %d|%s|Příkaz: %s"));
            app().ts->setText(QStringLiteral("mBtn.OK"), QStringLiteral("OK"));
        }
        // Clears dialogs queued or recorded by earlier tests, so counts of shown dialogs start at
        // zero.
        Dialogs::instance().reset();
    }

    TD &td() { return *app().td; }
    QString logFolder() const { return env.path(QStringLiteral("Log")); }
    // Error logs are the files in Log whose names end in -SQL.err.
    QStringList errorLogs() const { return QDir(logFolder()).entryList({QStringLiteral("*-SQL.err")}, QDir::Files); }
    // Removes only those logs, so each case of a loop can expect exactly one new file.
    void clearLogs()
    {
        for (const QString &f : errorLogs())
            QFile::remove(QDir(logFolder()).filePath(f));
    }
    QList<Dialogs::Shown> messages() const { return Dialogs::instance().shownOfKind(QStringLiteral("message")); }

    // Statements on the upgrade connection.
    bool upd(const QString &sql)
    {
        TQuery &q = td().tNew();
        q.setSql(sql);
        return td().execSql(q);
    }
    QVariant updScalar(const QString &sql)
    {
        QSqlQuery q(td().database(TD::Upgrade));
        // Returns an invalid QVariant when the statement fails or yields no row.
        if (!q.exec(sql) || !q.next())
            return {};
        return q.value(0);
    }
    // A new empty database file opened as the upgrade connection.
    void openEmptyUpgrade(const QString &name = QStringLiteral("target.db"))
    {
        // SQLite accepts a zero-byte file as an empty database, so opening it must return 0.
        QFile f(env.path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        ASSERT_EQ(td().openDatabase(TD::Upgrade, env.path(name)), 0);
    }
    QString runValue(const char *name) const { return app().logInfo->runValue(QString::fromLatin1(name)); }

    // Built in the initializer list, so it is ready before the constructor body touches app().
    TestEnv env;
};

// ---------------------------------------------------------------- opening

TEST_F(DataModule, OpenDatabaseResults)
{
    QFile junk(env.path(QStringLiteral("junk.dll")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 64 copies of a text line make a file that SQLite must reject when reading it.
    junk.write(QByteArray("This is a text file and not a database at all.\n").repeated(64));
    junk.close();

    // For each case: the expected open result, and the SQLite code expected in runErrorNum, or
    // nullptr where the run values must stay untouched.
    const struct { const char *label; const char *file; int result; const char *errorNum; } cases[] = {
        {"missing file", "noSuchFile.dll", 2, nullptr},
        {"not a database", "junk.dll", 1, "26"}, // SQLITE_NOTADB
        {"a folder", "Log", 1, "14"},            // SQLITE_CANTOPEN
        {"database", "Motrix.dll", 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Both run values are set to a marker first, so the check can tell whether this open wrote
        // them.
        app().logInfo->setRunValue(QStringLiteral("runErrorNum"), QStringLiteral("before"));
        app().logInfo->setRunValue(QStringLiteral("runErrorText"), QStringLiteral("before"));
        // The result tells a missing file (2), a file that fails to open (1) and success (0)
        // apart.
        EXPECT_EQ(td().openDatabase(TD::Upgrade, env.path(QString::fromLatin1(c.file)), QStringLiteral("pw")), c.result);
        EXPECT_EQ(td().isConnected(TD::Upgrade), c.result == 0);
        if (c.errorNum) {
            EXPECT_EQ(s(runValue("runErrorNum")), c.errorNum);
            EXPECT_NE(s(runValue("runErrorText")), "before");
            EXPECT_FALSE(runValue("runErrorText").isEmpty());
        } else {
            EXPECT_EQ(s(runValue("runErrorNum")), "before");
            EXPECT_EQ(s(runValue("runErrorText")), "before");
        }
        // Closed after each case, so the next open starts with no connection.
        td().closeConnection(TD::Upgrade);
    }
    EXPECT_TRUE(Dialogs::instance().shown().isEmpty()) << "a failed open is reported by its caller";
    EXPECT_EQ(td().closeConnection(TD::Upgrade), 0) << "closing a closed connection";
}

TEST_F(DataModule, OpenedDatabaseRunsInWalMode)
{
    QSqlQuery q(td().database(TD::Main));
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
    EXPECT_EQ(s(q.value(0).toString().toLower()), "wal");
}

TEST_F(DataModule, TextsOrderInCzechAndNumbersByValue)
{
    // A TEMP table on the main connection, dropped when that connection closes.
    ASSERT_TRUE(td().exec(QStringLiteral("CREATE TEMP TABLE words (w TEXT, n INTEGER)")));
    const char *words[] = {"WESTFALIA", "ŠKODA", "alarm", "SEAT", "TATRA", "CHEVROLET", "HYUNDAI", "Čelní sklo",
                           "CITROËN", "IVECO", "airbag", "ABS", "Centrální zamykání"};
    int n = 0;
    for (const char *w : words)
        ASSERT_TRUE(td().exec(QStringLiteral("INSERT INTO words VALUES (?, ?)"), {QString::fromUtf8(w), n++ * 7 % 11}));
    auto column = [this](const QString &order) {
        QSqlQuery q(td().database(TD::Main));
        // The ORDER BY text passes through czechOrder, which must make texts sort as the
        // expectations below show.
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT w, n FROM words ORDER BY ") + TD::czechOrder(order))) << s(order);
        QStringList out;
        // Reads the n column when the order starts with 'n', otherwise w.
        while (q.next())
            out << q.value(order.startsWith(QLatin1Char('n')) ? 1 : 0).toString();
        return out.join(QLatin1Char(','));
    };
    // CH is a letter of its own after H; Č, Š follow C, S; letter case is no order of its own.
    EXPECT_EQ(s(column(QStringLiteral("w"))), "ABS,airbag,alarm,Centrální zamykání,CITROËN,Čelní sklo,HYUNDAI,"
                                              "CHEVROLET,IVECO,SEAT,ŠKODA,TATRA,WESTFALIA");
    // substr counts UTF-8 bytes, and Š takes two, so 20 bytes end inside ŠKODA at "ŠKO".
    EXPECT_EQ(s(column(QStringLiteral("w DESC"))).substr(0, 20), "WESTFALIA,TATRA,ŠKO");
    // Descending gives 10,9,8,7,7,…,0,0, with the tied values ordered by w.
    EXPECT_EQ(s(column(QStringLiteral("n DESC, w"))), "10,9,8,7,7,6,5,4,3,2,1,0,0");
    // Every word has at least three letters, so the length expression ties everywhere and w
    // decides the order.
    EXPECT_EQ(s(column(QStringLiteral("LENGTH(SUBSTR(w, 1, 3)) ASC, w"))).substr(0, 13), "ABS,airbag,al");
}

// ---------------------------------------------------------------- errors

TEST_F(DataModule, SqlErrorShowsOneMessageAndWritesOneScrambledLog)
{
    // The statement has two lines. The message keeps only the first, while the log holds all of it
    // after "SQL Full:".
    const QString statement = QStringLiteral("SELEC sName FROM xSetup\nWHERE sName = 'x'");
    const QString text = QStringLiteral("Chyba SQL č. 1\nnear \"SELEC\": syntax error\nPříkaz: SELEC sName FROM xSetup");
    // Each way of running the broken statement, with the number of messages it should show; every
    // case still writes one log.
    const struct { const char *label; std::function<void(TQuery &)> run; int messages; } cases[] = {
        {"execSql", [this](TQuery &q) { EXPECT_FALSE(td().execSql(q)); }, 1},
        {"openQuery", [this](TQuery &q) { EXPECT_EQ(td().openQuery(q), 0); EXPECT_FALSE(q.isOpen()); }, 1},
        {"execSqlChecked shown", [this](TQuery &q) { td().execSqlChecked(q, 1); }, 1},
        {"execSqlChecked quiet", [this](TQuery &q) { td().execSqlChecked(q, 0); }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        clearLogs();
        Dialogs::instance().reset();
        TQuery &q = td().tSQL();
        q.setSql(statement);
        c.run(q);

        const auto shown = Dialogs::instance().shown();
        ASSERT_EQ(int(shown.size()), c.messages);
        if (c.messages) {
            EXPECT_EQ(s(shown.at(0).kind), "message");
            EXPECT_EQ(s(shown.at(0).caption), "Error");
            EXPECT_EQ(s(shown.at(0).text), s(text));
        }
        const QStringList logs = errorLogs();
        ASSERT_EQ(logs.size(), 1);
        // Log names are two six-digit groups followed by -SQL.err.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{6}-\\d{6}-SQL\\.err$")).match(logs.at(0)).hasMatch()) << s(logs.at(0));
        bool ok = false;
        // The log is scrambled on disk; unscrambleFile reads it back and reports success in ok.
        const QString body = unscrambleFile(QDir(logFolder()).filePath(logs.at(0)), &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(s(body), s(text + QStringLiteral("\n\nSQL Full:\n") + statement));
    }
}

TEST_F(DataModule, ConstraintErrorCarriesTheDatabaseCode)
{
    ASSERT_TRUE(td().exec(QStringLiteral("INSERT INTO xSetup (sName, sValue, sSave) VALUES ('dup', '1', '0')")));
    // The same sName again violates the key, so exec fails and shows one message.
    EXPECT_FALSE(td().exec(QStringLiteral("INSERT INTO xSetup (sName, sValue, sSave) VALUES (?, ?, ?)"),
                           {QStringLiteral("dup"), QStringLiteral("2"), QStringLiteral("0")}));
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1);
    // A primary key violation: SQLITE_CONSTRAINT_PRIMARYKEY (1555) or the plain SQLITE_CONSTRAINT (19).
    const QString code = shown.at(0).text.section('\n', 0, 0).section(' ', -1);
    EXPECT_TRUE(code == QLatin1String("1555") || code == QLatin1String("19")) << s(shown.at(0).text);
    // The rejected insert left the first value in place.
    EXPECT_EQ(td().scalar(QStringLiteral("SELECT sValue FROM xSetup WHERE sName = 'dup'")).toString(), QStringLiteral("1"));
}

// ---------------------------------------------------------------- snapshots

TEST_F(DataModule, OpenQueryGivesAStaticSnapshot)
{
    ASSERT_TRUE(td().exec(QStringLiteral("CREATE TABLE tSnap (id INTEGER, Name TEXT(20), nVal INTEGER, dDate DATETIME)")));
    ASSERT_TRUE(td().exec(QStringLiteral("INSERT INTO tSnap VALUES (1, 'jedna', 10, '2024-03-05 07:08:09'), "
                                         "(2, NULL, NULL, NULL), (3, 'tři', 30, '')")));
    // The spies record the query's name and row count when it opens, and its name and new row on
    // each move.
    QSignalSpy opened(&td(), &TD::datasetOpened);
    QSignalSpy scrolled(&td(), &TD::datasetScrolled);
    TQuery &q = td().query(QStringLiteral("tSet"));
    q.setSql(QStringLiteral("SELECT id, Name, nVal, dDate FROM tSnap WHERE id >= ? ORDER BY id"));
    // Binding 1 keeps all three rows.
    q.addBindValue(1);
    ASSERT_EQ(td().openQuery(q), 1);

    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(s(opened.at(0).at(0).toString()), "tSet");
    EXPECT_EQ(opened.at(0).at(1).toInt(), 3);
    EXPECT_TRUE(q.isOpen());
    EXPECT_EQ(q.recordCount(), 3);
    EXPECT_EQ(s(q.fieldNames().join(',')), "id,Name,nVal,dDate");
    // Field names resolve regardless of letter case; an unknown name gives -1.
    const struct { const char *name; int index; } fields[] = {{"ID", 0}, {"name", 1}, {"NVAL", 2}, {"dDate", 3}, {"missing", -1}};
    for (const auto &f : fields)
        EXPECT_EQ(q.fieldIndex(QString::fromLatin1(f.name)), f.index) << f.name;

    // The database changes; the snapshot does not.
    ASSERT_TRUE(td().exec(QStringLiteral("DELETE FROM tSnap")));
    EXPECT_EQ(q.recordCount(), 3);

    EXPECT_EQ(q.row(), 0);
    EXPECT_EQ(s(q.text(QStringLiteral("NAME"))), "jedna");
    EXPECT_EQ(q.dateTime(QStringLiteral("dDate")), QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
    EXPECT_TRUE(q.next());
    EXPECT_EQ(q.row(), 1);
    // Row 2 holds NULLs: text reads as "", toInt as 0, and dateTime as an invalid value.
    EXPECT_TRUE(q.isNull(QStringLiteral("name")));
    EXPECT_EQ(s(q.text(QStringLiteral("name"))), "");
    EXPECT_EQ(q.toInt(QStringLiteral("nVal")), 0);
    EXPECT_FALSE(q.dateTime(QStringLiteral("dDate")).isValid());
    EXPECT_TRUE(q.seek(2));
    EXPECT_EQ(s(q.text(QStringLiteral("name"))), "tři");
    EXPECT_EQ(q.toInt(QStringLiteral("nval")), 30);
    EXPECT_FALSE(q.eof());
    // next from the last row fails and sets eof; values read there are invalid.
    EXPECT_FALSE(q.next());
    EXPECT_TRUE(q.eof());
    EXPECT_FALSE(q.value(QStringLiteral("id")).isValid()) << "no row at eof";

    // Two moves were signalled, next to row 1 and seek to row 2; the failed next sent none.
    ASSERT_EQ(scrolled.count(), 2) << "moving past the end is no scroll";
    EXPECT_EQ(scrolled.at(0).at(1).toInt(), 1);
    EXPECT_EQ(scrolled.at(1).at(1).toInt(), 2);
    EXPECT_EQ(s(scrolled.at(1).at(0).toString()), "tSet");

    // Seeking past the three rows fails and leaves the query at eof; first() brings it back to row
    // 0.
    EXPECT_FALSE(q.seek(7));
    EXPECT_TRUE(q.eof());
    EXPECT_TRUE(q.first());
    EXPECT_EQ(q.toInt(QStringLiteral("id")), 1);
    // locate matches both the field name and the value regardless of letter case, and returns the
    // row: 2 for "tři".
    EXPECT_EQ(q.locate(QStringLiteral("NAME"), QStringLiteral("TŘI")), 2);

    // Closing empties the snapshot. A second close of the closed query also returns 1 and shows no
    // message.
    EXPECT_EQ(td().closeQuery(q), 1);
    EXPECT_FALSE(q.isOpen());
    EXPECT_EQ(q.recordCount(), 0);
    EXPECT_EQ(td().closeQuery(q), 1);
    EXPECT_TRUE(Dialogs::instance().shown().isEmpty());
}

TEST_F(DataModule, ConvenienceStatementsLeaveAnOpenGeneralQueryAlone)
{
    // A list walked on tSQL while each row reads and writes single values.
    TQuery &q = td().tSQL();
    q.setSql(QStringLiteral("SELECT sName FROM xSetup WHERE sName LIKE 'page%' ORDER BY sName"));
    ASSERT_EQ(td().openQuery(q), 1);
    const int rows = q.recordCount();
    ASSERT_GE(rows, 3);
    QStringList walked;
    // Each row writes and reads a setting and runs an UPDATE through the data module. The walk
    // must still visit every row once, so none of these calls may move tSQL's cursor.
    for (q.first(); !q.eof(); q.next()) {
        walked << q.text(QStringLiteral("sName"));
        app().ts->writeSettingDirect(QStringLiteral("walk"), q.text(QStringLiteral("sName")));
        app().ts->readSettingDirect(QStringLiteral("walk"));
        td().exec(QStringLiteral("UPDATE xSetup SET sValue = sValue WHERE sName = ?"), {walked.last()});
    }
    EXPECT_EQ(walked.size(), rows);
    // The shipped settings sort with pageNewsLocal first among the page names.
    EXPECT_EQ(s(walked.first()), "pageNewsLocal");
    EXPECT_TRUE(Dialogs::instance().shown().isEmpty());
}

// ---------------------------------------------------------------- table copies

TEST_F(DataModule, CopyTableRowsResultCodes)
{
    // Main open, upgrade not.
    EXPECT_EQ(td().copyTableRows(QStringLiteral("tUser")), 92);
    // From here the upgrade connection is open: a table that exists only in the target gives 93,
    // and tUser, absent from the empty target, gives 94.
    openEmptyUpgrade();
    ASSERT_TRUE(upd(QStringLiteral("CREATE TABLE onlyTarget (a INTEGER PRIMARY KEY, b TEXT)")));
    EXPECT_EQ(td().copyTableRows(QStringLiteral("onlyTarget")), 93);
    EXPECT_EQ(td().copyTableRows(QStringLiteral("tUser")), 94);
    // With main closed, the result is 91.
    td().closeConnection(TD::Main);
    EXPECT_EQ(td().copyTableRows(QStringLiteral("tUser")), 91);
}

TEST_F(DataModule, CopyTableRowsConvertsEmptyValuesByTheSourceKind)
{
    // Row 51 holds empty text in every column and row 52 holds NULL; the source column's kind
    // decides what each value becomes.
    ASSERT_TRUE(td().exec(QStringLiteral(
        "CREATE TABLE tCopy (id INTEGER PRIMARY KEY, tText TEXT(20), dDate DATETIME, nInt INTEGER, nSmall SMALLINT, "
        "nFloat FLOAT, nDec DECIMAL(10,2), mMemo LONGTEXT, wID TEXT(40), onlySource TEXT(5))")));
    ASSERT_TRUE(td().exec(QStringLiteral(
        "INSERT INTO tCopy VALUES (50, 'O''Brien \"x\"', '2024-03-05 00:00:00', 7, 2, 1.5, 3.25, 'memo', 'W1', 's'), "
        "(51, '', '', '', '', '', '', '', '', ''), "
        "(52, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)")));
    openEmptyUpgrade();
    // Unlike the source, the target has no id or onlySource, adds the counter tid and onlyTarget
    // with a default, orders its columns differently, and has uwID instead of wID.
    ASSERT_TRUE(upd(QStringLiteral(
        "CREATE TABLE tCopy (tid INTEGER PRIMARY KEY AUTOINCREMENT, nInt INTEGER, tText TEXT(20), dDate DATETIME, "
        "nSmall SMALLINT, nFloat FLOAT, nDec DECIMAL(10,2), mMemo LONGTEXT, uwID TEXT(40), onlyTarget TEXT(5) DEFAULT 'def')")));
    // These two target rows take counter values 1 and 2 before the copy.
    ASSERT_TRUE(upd(QStringLiteral("INSERT INTO tCopy (nInt, tText) VALUES (1, 'old'), (2, 'old')")));

    ASSERT_EQ(td().copyTableRows(QStringLiteral("tCopy")), 0);
    EXPECT_TRUE(Dialogs::instance().shown().isEmpty());

    // The old rows are gone, yet the counter goes on at 3. Empty text and NULL become empty text
    // in text and memo columns, NULL in dates and 0 in numbers; onlyTarget takes 'def'.
    QSqlQuery q(td().database(TD::Upgrade));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT tid, tText, dDate, nInt, nSmall, nFloat, nDec, mMemo, uwID, onlyTarget, "
                                      "typeof(tText), typeof(nInt), typeof(nFloat) FROM tCopy ORDER BY tid")));
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        // Ten data columns plus three typeof results; NULL is spelled out to tell it apart from
        // empty text.
        for (int i = 0; i < 13; ++i)
            cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        rows << cells.join('|');
    }
    // The counter is the target's own; "uwID" takes "wID" only in tUser.
    EXPECT_EQ(s(rows.join('\n')), s(QStringList{
        QStringLiteral("3|O'Brien \"x\"|2024-03-05 00:00:00|7|2|1.5|3.25|memo|NULL|def|text|integer|real"),
        QStringLiteral("4||NULL|0|0|0|0||NULL|def|text|integer|real"),
        QStringLiteral("5||NULL|0|0|0|0||NULL|def|text|integer|real"),
    }.join('\n')));
}

TEST_F(DataModule, CopyTableRowsKeepsTheTargetWhenTheSourceIsEmpty)
{
    openEmptyUpgrade();
    ASSERT_TRUE(upd(QStringLiteral("CREATE TABLE tUser (uID INTEGER PRIMARY KEY AUTOINCREMENT, sMain INTEGER, uwID TEXT(40))")));
    ASSERT_TRUE(upd(QStringLiteral("INSERT INTO tUser (sMain, uwID) VALUES (1, 'W1'), (0, 'W2')")));
    // The shipped main database's tUser has no rows here.
    ASSERT_EQ(td().scalar(QStringLiteral("SELECT count(*) FROM tUser")).toInt(), 0);
    EXPECT_EQ(td().copyTableRows(QStringLiteral("tUser")), 0);
    // The empty source left the target's two rows in place.
    EXPECT_EQ(updScalar(QStringLiteral("SELECT count(*) FROM tUser")).toInt(), 2);
}

TEST_F(DataModule, CopyTableRowsCarriesTheOldDealerIdentifierIntoUwid)
{
    // Source: an old database whose tUser has wID; target: the shipped schema with uwID.
    ASSERT_EQ(td().openDatabase(TD::Upgrade, env.path(QStringLiteral("Motrix.dll"))), 0);
    QFile old(env.path(QStringLiteral("old.dll")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    // Main now points at a new empty file and the upgrade connection at the shipped database.
    ASSERT_EQ(td().openDatabase(TD::Main, old.fileName()), 0);
    // The column is spelled WID, a different letter case from wID.
    ASSERT_TRUE(td().exec(QStringLiteral("CREATE TABLE tUser (uID INTEGER PRIMARY KEY, sMain INTEGER, WID TEXT(40), uName TEXT(50))")));
    ASSERT_TRUE(td().exec(QStringLiteral("INSERT INTO tUser VALUES (9, 1, 'W42', 'Novák'), (10, 0, '', 'Jiný')")));

    ASSERT_EQ(td().copyTableRows(QStringLiteral("tUser")), 0);
    EXPECT_TRUE(Dialogs::instance().shown().isEmpty());
    QSqlQuery q(td().database(TD::Upgrade));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT sMain, uwID, uName, uLogin FROM tUser ORDER BY uID")));
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1|%2|%3|%4").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                                 q.value(3).isNull() ? QStringLiteral("NULL") : q.value(3).toString());
    // uLogin exists only in the target and stays NULL; the empty WID arrives as empty text in
    // uwID.
    EXPECT_EQ(s(rows.join('\n')), "1|W42|Novák|NULL\n0||Jiný|NULL");
}

TEST_F(DataModule, CopyTableRowsReportsAFailedRowAndGoesOn)
{
    ASSERT_TRUE(td().exec(QStringLiteral("CREATE TABLE tDup (id INTEGER PRIMARY KEY, k TEXT(10))")));
    // Rows 1 and 2 share k 'a', which the target's UNIQUE rejects for row 2.
    ASSERT_TRUE(td().exec(QStringLiteral("INSERT INTO tDup VALUES (1, 'a'), (2, 'a'), (3, 'b')")));
    openEmptyUpgrade();
    ASSERT_TRUE(upd(QStringLiteral("CREATE TABLE tDup (id INTEGER PRIMARY KEY, k TEXT(10) UNIQUE)")));

    // The copy still returns 0, after one message and one log for the failed row; rows 1 and 3
    // arrive.
    EXPECT_EQ(td().copyTableRows(QStringLiteral("tDup")), 0);
    EXPECT_EQ(messages().size(), 1);
    EXPECT_EQ(errorLogs().size(), 1);
    QSqlQuery q(td().database(TD::Upgrade));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT group_concat(k, ',') FROM (SELECT k FROM tDup ORDER BY id)")) && q.next());
    EXPECT_EQ(s(q.value(0).toString()), "a,b");
}

class DataModuleWithoutDatabase : public DataModule
{
protected:
    // Same fixture, with no database opened.
    DataModuleWithoutDatabase() : DataModule({.database = false, .windows = true}) {}
};

TEST_F(DataModuleWithoutDatabase, StatementsWithoutAConnectionAreReported)
{
    EXPECT_EQ(td().copyTableRows(QStringLiteral("tUser")), 91);
    EXPECT_FALSE(td().exec(QStringLiteral("SELECT 1")));
    // The failed exec shows one message, and copyTableRows shows none.
    EXPECT_EQ(messages().size(), 1);
}

} // namespace
