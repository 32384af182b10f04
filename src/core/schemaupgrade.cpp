/*
 * Applies upgrade text to the main database and builds new databases from plain upgrade sources.
 * The reader takes lines one at a time inside a transaction: section lines open an existing table
 * or start a new one, column lines collect a new table's columns or add missing ones, data lines
 * insert or update rows found through the COLUMNSEARCH column, and command lines set the column
 * list or run DELETE and version-gated SQL. Its cached column names, keys and prepared statements
 * are dropped whenever the section, column list or search column change. runSchemaUpgrade feeds
 * the reader each resTD* file of the update folder, deleting applied files and renaming
 * rolled-back ones. buildDatabaseFromSources scrambles plain sources into a temporary folder and
 * runs that same upgrade against a fresh file, replacing the target only when nothing went wrong.
 */
#include "core/schemaupgrade.h"
#include "core/textformat.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/scramble.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QTemporaryDir>

// ---------------------------------------------------------------------------
// Version patterns of the SQL command

int versionPatternCompare(const QString &dbVersion, const QString &pattern, bool *ok)
{
    QString p;
    // An empty pattern is rejected even though the loop below would find nothing wrong in it.
    bool good = !pattern.trimmed().isEmpty();
    for (const QChar c : pattern.trimmed()) {
        if (c == QLatin1Char('.'))
            continue;
        // Only ASCII digits count, so digits of other scripts make the pattern invalid.
        if (c.isDigit() && c.unicode() < 128)
            p += c;
        else if (c == QLatin1Char('x') || c == QLatin1Char('X'))
            p += QLatin1Char('x');
        else
            good = false;
    }
    if (p.isEmpty())
        good = false;
    if (ok)
        *ok = good;
    if (!good)
        return 0;

    // Worked example with version digits "312" and pattern "3.1x": width is 5, the version becomes
    // "31200", the pattern "31xxx" and then "31200", so the result is 0. Pattern "3.2" becomes
    // "32200" and gives 1.
    QString v = digitsOnly(dbVersion);
    // At least five places, so short versions and patterns are compared at a common length.
    const qsizetype width = std::max<qsizetype>({5, v.size(), p.size()});
    v = v.leftJustified(width, QLatin1Char('0'));
    // Padding with "x" lets a short pattern match any trailing digits of the version.
    p = p.leftJustified(width, QLatin1Char('x'));
    for (qsizetype i = 0; i < width; ++i)
        if (p.at(i) == QLatin1Char('x'))
            p[i] = v.at(i);
    // Equal-length digit strings compare like their numbers.
    const int c = p.compare(v);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool sqlVersionAllows(const QString &dbVersion, const QString &pattern)
{
    bool ok = false;
    const int c = versionPatternCompare(dbVersion, pattern, &ok);
    // Allowed when the pattern, filled in from the version, is not below it, i.e. the database is
    // at most the pattern's version.
    return ok && c >= 0;
}

// ---------------------------------------------------------------------------
// The reader

namespace {

// Names under which TD hands out separate queries: key reading, the insert and update statements
// built per column list, and one-off statements.
const QString kWorkQuery = QStringLiteral("tUpd");
const QString kInsertQuery = QStringLiteral("tUpdInsert");
const QString kUpdateQuery = QStringLiteral("tUpdUpdate");
const QString kStatementQuery = QStringLiteral("tUpdSql");

QString foldKey(const QString &key)
{
    // Case folding makes key look-ups ignore case, so "abc" finds a stored "ABC".
    return key.toCaseFolded();
}

QString unquote(const QString &text)
{
    // E.g. "a""b" in quotes becomes a"b; text without both quotes is returned as it is.
    if (text.size() >= 2 && text.front() == QLatin1Char('"') && text.back() == QLatin1Char('"'))
        return text.mid(1, text.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    return text;
}

} // namespace

SchemaUpgradeReader::SchemaUpgradeReader(TD &td) : m_td(td) {}

SchemaUpgradeReader::~SchemaUpgradeReader() = default;

bool SchemaUpgradeReader::applyText(const QString &text)
{
    // CRLF goes first, otherwise each CR of a CRLF pair would become an extra empty line.
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normalized.split(QLatin1Char('\n'));
    // The last piece after a final line break is not a line.
    const int count = int(lines.size()) - (normalized.endsWith(QLatin1Char('\n')) ? 1 : 0);
    // Progress is reported about a hundred times: 250 lines report every second line, 50 lines
    // every line.
    const int step = std::max(1, count / 100);

    // If no transaction could be begun, lines still apply one by one and there is nothing to
    // commit.
    const bool inTransaction = m_td.transaction(TD::Main);
    for (int i = 0; i < count; ++i) {
        applyLine(lines.at(i));
        if (onProgress && ((i + 1) % step == 0 || i + 1 == count))
            onProgress(i + 1, count);
    }
    // Success when the commit went through or there was no transaction to commit.
    if (!inTransaction || m_td.commit(TD::Main))
        return true;
    const QSqlError error = m_td.database(TD::Main).lastError();
    const QString message = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    m_errors << QStringLiteral("COMMIT: %1").arg(message);
    m_td.reportSqlError(error.nativeErrorCode().toInt(), message, QStringLiteral("COMMIT"), 1);
    // A failed commit undoes the whole file, so the caller can keep the file for another try.
    m_td.rollback(TD::Main);
    // What was read of the open table may have gone with the rollback.
    readTableAgain();
    // The statements are set up again for the next data line after the rollback.
    m_statementsValid = false;
    return false;
}

void SchemaUpgradeReader::applyLine(const QString &raw)
{
    const QString line = raw.trimmed();
    if (line.isEmpty())
        return;
    // Every non-empty line counts, comment lines included.
    ++m_linesApplied;
    switch (line.at(0).unicode()) {
    case '[':
        sectionLine(line);
        break;
    case '+':
        columnLine(line);
        break;
    case '-':
        dataLine(line);
        break;
    case ':':
        commandLine(line);
        break;
    default:
        break; // anything else is a comment
    }
}

void SchemaUpgradeReader::finish()
{
    // Closes the key-reading query once every file has been applied.
    m_td.closeQuery(m_td.query(kWorkQuery));
}

void SchemaUpgradeReader::log(const QString &text, int level)
{
    if (onLog)
        onLog(text, level);
}

void SchemaUpgradeReader::fail(const QString &what, const QString &message, bool show)
{
    m_errors << QStringLiteral("%1: %2").arg(what, message);
    // show decides whether the report is shown (1) or only recorded (0).
    m_td.reportSqlError(0, message, what, show ? 1 : 0);
}

bool SchemaUpgradeReader::exec(TQuery &q, bool quiet)
{
    // Quiet execution goes through execSqlChecked with 0; the error is recorded in m_errors either
    // way.
    const bool ok = quiet ? m_td.execSqlChecked(q, 0) : m_td.execSql(q);
    if (!ok)
        m_errors << QStringLiteral("%1: %2").arg(q.sql(), m_td.lastError().text());
    return ok;
}

// "[table]", "[!table]" or "[]".
void SchemaUpgradeReader::sectionLine(const QString &line)
{
    // A missing closing bracket is tolerated; "[!name]" asks for the rows to be read so data lines
    // can find existing keys.
    QString name = line.mid(1);
    if (name.endsWith(QLatin1Char(']')))
        name.chop(1);
    name = name.trimmed();
    bool withRows = false;
    if (name.startsWith(QLatin1Char('!'))) {
        withRows = true;
        name = name.mid(1).trimmed();
    }

    // A new table is created only when its section ends, once all its column lines are known.
    if (m_isNew)
        createPendingTable();

    m_keys.clear();
    m_keysValid = false;
    m_statementsValid = false;
    m_columns.clear();
    // "[]" closes the section: data and column lines are ignored until the next table.
    if (name.isEmpty()) {
        m_table.clear();
        m_isNew = false;
        m_withRows = false;
        return;
    }
    openTable(name, withRows);
}

void SchemaUpgradeReader::openTable(const QString &name, bool withRows)
{
    // m_table is set before readTableAgain, which reads the columns of m_table.
    m_table = name;
    m_withRows = withRows;
    if (m_td.tableExists(TD::Main, name)) {
        m_isNew = false;
        readTableAgain();
        return;
    }
    // Cannot be opened: the following column lines describe a new table.
    m_isNew = true;
    // Leftovers of a previous new table are dropped before its column lines arrive.
    m_newColumns.clear();
    m_primaryKey.clear();
    m_indexColumns.clear();
}

void SchemaUpgradeReader::readTableAgain()
{
    m_columns.clear();
    m_keys.clear();
    m_keysValid = false;
    if (m_table.isEmpty() || m_isNew)
        return;
    // Column names are kept in lower case, so checks for existing columns ignore case.
    for (const TD::Column &c : m_td.tableColumns(TD::Main, m_table))
        m_columns.insert(c.name.toLower());
}

QString SchemaUpgradeReader::indexNameFor(const QString &table, const QString &column)
{
    // Index names are unique in the whole database file (not per table as in
    // Jet): a name taken by another table gets the table name in front.
    const QString name = column + QLatin1String("_index");
    // E.g. column "Code" of table "Cars" gets "Code_index", or "Cars_Code_index" when an index of
    // that name, in any case, already exists.
    const QVariant taken = m_td.scalar(
        QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND LOWER(name) = LOWER(?)"),
        {name}, 0);
    return taken.toInt() > 0 ? table + QLatin1Char('_') + name : name;
}

void SchemaUpgradeReader::createPendingTable()
{
    // Pending state is copied and cleared first, so an early return leaves no new table pending.
    const QString table = m_table;
    const QVector<JetColumnDef> columns = m_newColumns;
    const QString key = m_primaryKey;
    const QStringList indexes = m_indexColumns;
    m_isNew = false;
    m_newColumns.clear();
    m_primaryKey.clear();
    m_indexColumns.clear();
    if (table.isEmpty())
        return;
    if (columns.isEmpty()) {
        fail(QStringLiteral("[%1]").arg(table), QStringLiteral("New table without columns"), false);
        return;
    }

    TQuery &q = m_td.query(kStatementQuery);
    q.setSql(createTableSql(table, columns, key));
    // Indexes are created only after the table itself was created.
    if (!exec(q, true))
        return;
    for (const QString &column : indexes) {
        q.setSql(createIndexSql(indexNameFor(table, column), table, column));
        exec(q, true);
    }
}

// "+name=type": a column of a new table, or a column added to an existing one.
void SchemaUpgradeReader::columnLine(const QString &line)
{
    if (m_table.isEmpty())
        return;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // "+name" without "=" gives an empty type and is rejected below.
    const QString name = (eq < 0 ? line.mid(1) : line.mid(1, eq - 1)).trimmed();
    QString def = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
    bool key = false;
    bool index = false;
    // A "!" marks the key and a following "+" an index, so "!+TEXT(5)" gives both; in the order
    // "+!" only the index is taken.
    if (def.startsWith(QLatin1Char('!'))) {
        key = true;
        def = def.mid(1).trimmed();
    }
    if (def.startsWith(QLatin1Char('+'))) {
        index = true;
        def = def.mid(1).trimmed();
    }
    if (name.isEmpty() || def.isEmpty()) {
        fail(line, QStringLiteral("Column line without a name or a type"), false);
        return;
    }

    if (m_isNew) {
        // Duplicate names are found ignoring case, as SQLite treats column names.
        for (const JetColumnDef &c : std::as_const(m_newColumns))
            if (c.name.compare(name, Qt::CaseInsensitive) == 0) {
                fail(line, QStringLiteral("Column listed twice"), false);
                return;
            }
        m_newColumns.append({name, def});
        // With several marked columns the last one becomes the key.
        if (key)
            m_primaryKey = name;
        if (index && !m_indexColumns.contains(name, Qt::CaseInsensitive))
            m_indexColumns << name;
        return;
    }

    // A column the table already has is left untouched and not logged.
    if (m_columns.contains(name.toLower()))
        return;
    TQuery &q = m_td.query(kStatementQuery);
    // ALTER TABLE gets the add-column form of the type, where a counter becomes a plain integer.
    q.setSql(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                 .arg(quoteIdentifier(m_table), quoteIdentifier(name), sqliteAddColumnType(def)));
    if (exec(q, true))
        m_columns.insert(name.toLower());
    log(QStringLiteral("DB - Structure - %1:%2").arg(m_table, name), 2);
}

bool SchemaUpgradeReader::ensureKeys()
{
    if (m_keysValid)
        return true;
    m_keysValid = true; // a failed read is reported once, not per line
    m_keys.clear();
    TQuery &q = m_td.query(kWorkQuery);
    // Reads only the search column of every row; the key set is rebuilt after each invalidation.
    q.setSql(QStringLiteral("SELECT %1 FROM %2").arg(quoteIdentifier(m_columnSearch), quoteIdentifier(m_table)));
    if (m_td.openQuery(q) != 1) {
        m_errors << QStringLiteral("%1: %2").arg(q.sql(), m_td.lastError().text());
        return false;
    }
    m_keys.reserve(q.recordCount());
    // Null keys are skipped; for keys equal after case folding the first row wins.
    for (int r = 0; r < q.recordCount(); ++r) {
        const QVariant v = q.rowValues(r).value(0);
        if (v.isNull())
            continue;
        // The original value is stored beside the folded key, so the update's WHERE binds the
        // value exactly as stored.
        const QString k = foldKey(v.toString());
        if (!m_keys.contains(k))
            m_keys.insert(k, v);
    }
    m_td.closeQuery(q);
    return true;
}

void SchemaUpgradeReader::prepareStatements()
{
    if (m_statementsValid)
        return;
    // Set before building, so both statements are rebuilt only after the column list, search
    // column or table change.
    m_statementsValid = true;
    QStringList cols;
    QStringList marks;
    for (const QString &c : std::as_const(m_columnList)) {
        cols << quoteIdentifier(c);
        marks << QStringLiteral("?");
    }
    m_td.query(kInsertQuery)
        .setSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(quoteIdentifier(m_table), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    QStringList sets;
    // The first listed column is taken as the key and left out of SET; the WHERE binds the search
    // column last.
    for (int i = 1; i < cols.size(); ++i)
        sets << cols.at(i) + QLatin1String(" = ?");
    m_td.query(kUpdateQuery)
        .setSql(sets.isEmpty() ? QString()
                               : QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                     .arg(quoteIdentifier(m_table), sets.join(QLatin1String(", ")),
                                          quoteIdentifier(m_columnSearch)));
}

// "-key=values" or "-+key=values".
void SchemaUpgradeReader::dataLine(const QString &line)
{
    // Data lines of a new table wait for its second section.
    if (m_table.isEmpty() || m_isNew)
        return;
    QString body = line.mid(1);
    // "-+" allows an existing row to be updated; plain "-" only inserts missing rows.
    bool mayUpdate = false;
    if (body.startsWith(QLatin1Char('+'))) {
        mayUpdate = true;
        body = body.mid(1);
    }
    const qsizetype eq = body.indexOf(QLatin1Char('='));
    // E.g. with COLUMNLIST "Code,Name,Price", the line -+"A1"=Foo 12 gives key A1 and values "Foo
    // 12".
    const QString key = unquote((eq < 0 ? body : body.left(eq)).trimmed());
    const QString values = eq < 0 ? QString() : body.mid(eq + 1);
    if (m_columnList.isEmpty()) {
        fail(line, QStringLiteral("Data line without COLUMNLIST"), true);
        return;
    }
    prepareStatements();

    // Only a table opened with its rows can find a key.
    QVariant found;
    bool isFound = false;
    // A failed key read leaves ensureKeys false and every line is inserted.
    if (m_withRows && !m_columnSearch.isEmpty() && ensureKeys()) {
        const auto it = m_keys.constFind(foldKey(key));
        if (it != m_keys.constEnd()) {
            isFound = true;
            found = it.value();
        }
    }

    if (isFound) {
        // A found row without update permission is left as it is.
        if (!mayUpdate)
            return;
        const QStringList items = jetUpdateValues(values);
        const int columns = int(m_columnList.size()) - 1;
        // In the example two values for two columns update Name and Price; three values are
        // rejected.
        if (items.size() > columns) {
            fail(line, QStringLiteral("%1 values for %2 columns").arg(items.size()).arg(columns), true);
            return;
        }
        if (items.isEmpty())
            return;
        TQuery &q = m_td.query(kUpdateQuery);
        // In the example "-+A1=Foo" changes Name only, with a statement built on the spot because
        // its column count varies.
        if (items.size() < columns) {
            // Fewer values: only the first columns change.
            QStringList sets;
            for (int i = 1; i <= items.size(); ++i)
                sets << quoteIdentifier(m_columnList.at(i)) + QLatin1String(" = ?");
            TQuery &partial = m_td.query(kStatementQuery);
            partial.setSql(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                               .arg(quoteIdentifier(m_table), sets.join(QLatin1String(", ")),
                                    quoteIdentifier(m_columnSearch)));
            for (const QString &v : items)
                partial.addBindValue(v);
            partial.addBindValue(found);
            exec(partial, false);
            return;
        }
        // Earlier bindings are cleared before the prepared statement is used again.
        q.clearBindings();
        for (const QString &v : items)
            q.addBindValue(v);
        q.addBindValue(found);
        exec(q, false);
        return;
    }

    bool ok = true;
    // In the example a missing row is inserted from "Foo",12 as [A1, Foo, 12], which must match
    // the three listed columns.
    QVariantList row = jetLiteralList(values, &ok);
    if (!ok) {
        fail(line, QStringLiteral("Unterminated quoted value"), true);
        return;
    }
    // The key, as text, becomes the first column's value.
    row.prepend(key);
    if (row.size() != m_columnList.size()) {
        fail(line, QStringLiteral("%1 values for %2 columns").arg(row.size()).arg(m_columnList.size()), true);
        return;
    }
    TQuery &q = m_td.query(kInsertQuery);
    q.clearBindings();
    for (const QVariant &v : std::as_const(row))
        q.addBindValue(v);
    exec(q, false);
}

// ":COMMAND" or ":COMMAND:argument".
void SchemaUpgradeReader::commandLine(const QString &line)
{
    const QString body = line.mid(1);
    const qsizetype colon = body.indexOf(QLatin1Char(':'));
    // Only the command is upper-cased; the argument after the first colon keeps its case.
    const QString command = (colon < 0 ? body : body.left(colon)).trimmed().toUpper();
    const QString argument = colon < 0 ? QString() : body.mid(colon + 1).trimmed();

    if (command == QLatin1String("COLUMNLIST")) {
        m_columnList.clear();
        for (const QString &c : argument.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!c.trimmed().isEmpty())
                m_columnList << c.trimmed();
        // Column list changes invalidate the insert and update statements.
        m_statementsValid = false;
    } else if (command == QLatin1String("COLUMNSEARCH")) {
        m_columnSearch = argument;
        // A new search column needs a fresh key read and new statements.
        m_keysValid = false;
        m_statementsValid = false;
    } else if (command == QLatin1String("REQUERY")) {
        readTableAgain();
    } else if (command == QLatin1String("DELETE")) {
        if (m_table.isEmpty() || m_isNew)
            return;
        TQuery &q = m_td.query(kStatementQuery);
        QString sql = QStringLiteral("DELETE FROM %1").arg(quoteIdentifier(m_table));
        if (!argument.isEmpty())
            sql += QLatin1String(" WHERE ") + argument;
        q.setSql(sql);
        exec(q, false);
        // Deleted rows must not be found as keys any more.
        readTableAgain();
    } else if (command == QLatin1String("SQL")) {
        // E.g. ":SQL:3.1x:UPDATE ..." gives pattern "3.1x" and the statement after the next colon.
        const qsizetype c = argument.indexOf(QLatin1Char(':'));
        const QString pattern = c < 0 ? argument : argument.left(c).trimmed();
        const QString statement = c < 0 ? QString() : argument.mid(c + 1).trimmed();
        bool ok = false;
        const int cmp = versionPatternCompare(m_dbVersion, pattern, &ok);
        if (!ok || statement.isEmpty()) {
            fail(line, QStringLiteral("SQL command needs a version pattern of digits, dots and \"x\", and a statement"),
                 false);
            return;
        }
        // A database newer than the pattern skips the statement.
        if (cmp < 0)
            return;
        TQuery &q = m_td.query(kStatementQuery);
        q.setSql(statement);
        exec(q, false);
        // The statement may have changed the open table's columns.
        if (!m_table.isEmpty() && !m_isNew) {
            // Column names are refreshed; the key set is left as it was.
            m_columns.clear();
            for (const TD::Column &col : m_td.tableColumns(TD::Main, m_table))
                m_columns.insert(col.name.toLower());
        }
    }
}

// ---------------------------------------------------------------------------
// The start step

namespace {

QString databaseVersion(TD &td)
{
    TS *ts = app().ts;
    // A database without xSetup reports ".", whose digits pad to "00000", so every valid SQL
    // pattern runs on it.
    if (!td.tableExists(TD::Main, QStringLiteral("xSetup")))
        return QStringLiteral(".");
    // The settings service is read when present; otherwise xSetup is queried directly.
    if (ts)
        return ts->readSettingDirect(QStringLiteral("appVersion")) + QLatin1Char('.')
            + ts->readSettingDirect(QStringLiteral("appVersionSub"));
    const auto read = [&td](const char *name) {
        return td.scalar(QStringLiteral("SELECT sValue FROM xSetup WHERE sName = ?"), {QString::fromLatin1(name)})
            .toString();
    };
    return read("appVersion") + QLatin1Char('.') + read("appVersionSub");
}

} // namespace

namespace {

const QString kFailedSuffix = QStringLiteral(".failed");

// "resTD_1.txt.failed", "resTD_1.txt.failed-2": an upgrade file that rolled back.
bool isFailedFileName(const QString &name)
{
    // E.g. "resTD_1.txt.failed" and "resTD_1.txt.failed-2" match, "resTD_1.txt" does not.
    static const QRegularExpression failed(QStringLiteral("\\.failed(-\\d+)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return failed.match(name).hasMatch();
}

// Renames a file that did not apply to path + ".failed", not over an older
// one. The new path, empty when it could not be renamed.
QString keepFailedFile(const QString &path)
{
    QString kept = path + kFailedSuffix;
    // With "x.failed" taken, tries "x.failed-2", "x.failed-3" and so on until a free name is
    // found.
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = path + kFailedSuffix + QLatin1Char('-') + QString::number(n);
    return QFile::rename(path, kept) ? kept : QString();
}

} // namespace

int runSchemaUpgrade(SchemaUpgradeStats *stats)
{
    TD *td = app().td;
    TS *ts = app().ts;
    // 255 means nothing was run: no services, no update folder or no files.
    if (!td || !ts)
        return 255;
    const QString folder = ts->getSpec(QStringLiteral("appAdrUpdate"));
    if (folder.isEmpty())
        return 255;
    QDir dir(folder);
    // No CaseSensitive flag: "restd_..." matches as on Windows.
    QStringList files = dir.entryList({QStringLiteral("resTD*")}, QDir::Files | QDir::Hidden, QDir::Name);
    files.removeIf([](const QString &name) { return isFailedFileName(name); });
    if (files.isEmpty())
        return 255;

    TfLogInfo *info = app().logInfo;
    QString previousPage;
    // Read once, so every file of this run is compared with the version found before any file was
    // applied.
    const QString version = databaseVersion(*td);
    if (info) {
        previousPage = info->page();
        info->setPage(QStringLiteral("pgInfo"));
        info->logLineAppend(QStringLiteral("DB - UpdateFrom - %1").arg(version), 1);
    }

    // One reader serves all files, so its open section and column list carry over into the next
    // file unless it opens its own.
    SchemaUpgradeReader reader(*td);
    reader.setDatabaseVersion(version);
    reader.onLog = [info](const QString &text, int level) {
        if (info)
            info->logLineAppend(text, level);
    };
    reader.onProgress = [info](int position, int count) {
        if (info)
            info->setProgressBar(1, true, QStringLiteral("%d / %d"), position, count);
    };

    QStringList errors;
    int applied = 0;
    for (const QString &name : files) {
        const QString path = paths::join(folder, name);
        if (info)
            info->logLineAppend(QStringLiteral("DB - File - %1").arg(name), 1);
        bool ok = false;
        const QString text = unscrambleFile(path, &ok);
        if (!ok) {
            // Kept for a later run: nothing of it was applied.
            errors << QStringLiteral("%1: cannot be read").arg(path);
            if (info)
                info->logLineAppend(QStringLiteral("DB - File - %1 - cannot be read").arg(name), 1);
            continue;
        }
        if (!reader.applyText(text)) {
            // Kept for a look and another try; later runs pass it by.
            const QString kept = keepFailedFile(path);
            const QString what = kept.isEmpty() ? QStringLiteral("rolled back, cannot be renamed")
                                                : QStringLiteral("rolled back, kept as %1").arg(QFileInfo(kept).fileName());
            errors << QStringLiteral("%1: %2").arg(path, what);
            if (info)
                info->logLineAppend(QStringLiteral("DB - File - %1 - %2").arg(name, what), 1);
            continue;
        }
        ++applied;
        // An applied file is deleted so a later start does not apply it again.
        if (!QFile::remove(path)) {
            errors << QStringLiteral("%1: cannot be deleted").arg(path);
            if (info)
                info->logLineAppend(QStringLiteral("DB - File - %1 - cannot be deleted").arg(name), 1);
        }
    }
    reader.finish();
    if (info)
        info->setPage(previousPage);

    if (stats) {
        stats->files = applied;
        stats->lines = reader.linesApplied();
        // The reader's line errors come first, then the file errors.
        stats->errors = reader.errors() + errors;
    }
    // 1 once files were tried, even if some failed; the errors tell which.
    return 1;
}

// ---------------------------------------------------------------------------
// The installation builder

bool buildDatabaseFromSources(const QString &sourceFolder, const QString &databaseFile, QStringList *errors)
{
    QStringList problems;
    // Hands the collected problems to the caller and succeeds only when there are none.
    auto done = [&](bool ok) {
        if (errors)
            *errors += problems;
        return ok && problems.isEmpty();
    };
    TD *td = app().td;
    TS *ts = app().ts;
    if (!td || !ts) {
        problems << QStringLiteral("the settings and data services are not created");
        return done(false);
    }

    const QDir source(sourceFolder);
    const QStringList sources = source.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    if (sources.isEmpty()) {
        problems << QStringLiteral("%1: no upgrade sources (*.txt)").arg(sourceFolder);
        return done(false);
    }
    QTemporaryDir updateDir;
    if (!updateDir.isValid()) {
        problems << QStringLiteral("cannot create a temporary update folder");
        return done(false);
    }
    for (const QString &name : sources) {
        // runSchemaUpgrade picks only resTD* files, so other names would be skipped silently.
        if (!name.startsWith(QLatin1String("resTD"), Qt::CaseInsensitive)) {
            problems << QStringLiteral("%1: upgrade sources are named resTD*.txt").arg(source.filePath(name));
            continue;
        }
        QFile in(source.filePath(name));
        if (!in.open(QIODevice::ReadOnly)) {
            problems << QStringLiteral("%1: %2").arg(in.fileName(), in.errorString());
            continue;
        }
        QString text = QString::fromUtf8(in.readAll());
        // A byte-order mark would otherwise start the first line and be written out.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        // Upgrade files are Windows-1250: every character must survive.
        if (cp1250::toUnicode(cp1250::fromUnicode(text)) != text) {
            problems << QStringLiteral("%1: holds characters outside Windows-1250").arg(in.fileName());
            continue;
        }
        // Scrambled so runSchemaUpgrade can unscramble it like a shipped upgrade file.
        if (!scrambleToFile(paths::join(updateDir.path(), name), text))
            problems << QStringLiteral("%1: cannot be written").arg(paths::join(updateDir.path(), name));
    }
    // Any bad source stops the build before the database is touched.
    if (!problems.isEmpty())
        return done(false);

    // Build under a temporary name; the old file goes only at the end.
    const QString building = databaseFile + QLatin1String(".building");
    // Leftovers of an earlier attempt, including SQLite's -wal and -shm files, are removed so the
    // build starts empty.
    for (const QString &f : {building, building + QLatin1String("-wal"), building + QLatin1String("-shm")})
        QFile::remove(f);
    {
        QFile create(building);
        if (!create.open(QIODevice::WriteOnly)) {
            problems << QStringLiteral("%1: %2").arg(building, create.errorString());
            return done(false);
        }
    }
    td->closeConnection(TD::Main);
    // From here the Main connection is the file being built, which runSchemaUpgrade works on.
    if (td->openDatabase(TD::Main, building) != 0) {
        problems << QStringLiteral("%1: cannot be opened: %2").arg(building, td->lastError().text());
        QFile::remove(building);
        return done(false);
    }

    const QString previousUpdate = ts->getSpec(QStringLiteral("appAdrUpdate"));
    // Points the upgrade at the temporary folder and restores the setting right after.
    ts->setSpec(QStringLiteral("appAdrUpdate"), paths::folder(updateDir.path()));
    SchemaUpgradeStats stats;
    const int result = runSchemaUpgrade(&stats);
    ts->setSpec(QStringLiteral("appAdrUpdate"), previousUpdate);
    if (result != 1)
        problems << QStringLiteral("no upgrade file was applied");
    problems += stats.errors;
    // Every source must have been applied, not just some of them.
    if (stats.files != sources.size())
        problems << QStringLiteral("%1 of %2 upgrade files applied").arg(stats.files).arg(sources.size());

    // The planner's statistics ship with the database: without them SQLite
    // joins the make codebook through its two-valued level index, which makes
    // the stock lists several times slower.
    if (problems.isEmpty() && !td->exec(QStringLiteral("ANALYZE"), {}, 0))
        problems << QStringLiteral("%1: the statistics cannot be gathered").arg(building);
    if (td->closeConnection(TD::Main) != 0)
        problems << QStringLiteral("%1: cannot be closed").arg(building);
    if (!problems.isEmpty()) {
        QFile::remove(building);
        return done(false);
    }
    // The old database is removed only after the new one closed without problems.
    QFile::remove(databaseFile);
    if (!QFile::rename(building, databaseFile)) {
        problems << QStringLiteral("%1: cannot be renamed to %2").arg(building, databaseFile);
        QFile::remove(building);
        return done(false);
    }
    return done(true);
}
