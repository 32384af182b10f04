/*
 * Wraps Qt's SQLite driver for the program: two named connections (Main and Upgrade), a table of
 * named TQuery objects bound to them, and run(), which prepares, binds and executes a query and,
 * for a select, copies every row into the query's own snapshot before finishing the statement.
 * openDatabase registers a Czech collation on each connection it opens and probes the file at
 * once, while checkDatabaseFile tests a file on a throwaway connection it does not keep.
 * Transactions record per connection whether work given to afterCommit must wait, and
 * closeConnection resets that state along with the queries that used the connection. copyTableRows
 * moves one table's rows from Main into Upgrade, matching columns by name.
 */
#include "core/td.h"

#include "core/app.h"
#include "core/dbfiles.h"
#include "core/textformat.h"
#include "core/tfinfo.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "platform/fileguard.h"
#include "platform/paths.h"
#include "platform/scramble.h"

#include <QCollator>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QUuid>

#include <cstring>
#include <sqlite3.h>

// Declares sqlite3_stmt* as a metatype so a QVariant can hold it; statementHandle reads the raw
// pointer back from the variant the driver returns.
Q_DECLARE_OPAQUE_POINTER(sqlite3_stmt *)
Q_DECLARE_METATYPE(sqlite3_stmt *)

namespace {

// The collation behind TD::czechOrder: Czech alphabetical order as the
// dealer reads it (ŠKODA beside SEAT, CH after H, case after letters).
// Sort keys are kept per text, since a list compares the same few makes and
// models over and over.
class CzechCollation
{
public:
    // Returns -1, 0 or 1 as an SQLite collation callback must; byte-equal texts return 0 at once,
    // without taking the lock or building keys.
    int compare(const char *a, int na, const char *b, int nb)
    {
        if (na == nb && std::memcmp(a, b, size_t(na)) == 0)
            return 0;
        // The single static instance serves every connection, so one lock guards both the key
        // table and the collator.
        QMutexLocker locker(&m_lock);
        const int c = key(a, na).compare(key(b, nb));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }

private:
    // A copy: looking up the second key may grow the table.
    QCollatorSortKey key(const char *text, int n)
    {
        const QByteArray bytes(text, n);
        auto it = m_keys.find(bytes);
        if (it == m_keys.end()) {
            // Bounds memory: once more than 50000 texts are cached, the whole table is emptied
            // before the new key is added.
            if (m_keys.size() > 50000)
                m_keys.clear();
            it = m_keys.emplace(bytes, m_collator.sortKey(QString::fromUtf8(bytes)));
        }
        return it.value();
    }

    QMutex m_lock;
    // Only these Czech-locale sort keys decide the order that compare() returns.
    QCollator m_collator{QLocale(QLocale::Czech, QLocale::CzechRepublic)};
    QHash<QByteArray, QCollatorSortKey> m_keys;
};

// The SQLite collation callback: the user pointer is unused, and each length comes before its
// bytes, in the order sqlite3_create_collation_v2 passes them.
int czechCompare(void *, int na, const void *a, int nb, const void *b)
{
    static CzechCollation collation;
    return collation.compare(static_cast<const char *>(a), na, static_cast<const char *>(b), nb);
}

// The name SQL uses after COLLATE; registerCollations registers it and czechOrder writes it into
// ORDER BY terms.
const char kCzechCollation[] = "CZECH";

// Only a real SQLite connection gets the collation: if the driver's handle is missing or is not a
// sqlite3*, nothing is registered, and SQL naming CZECH then fails on that connection.
void registerCollations(const QSqlDatabase &db)
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return;
    // Registered for UTF-8 text, so czechCompare receives UTF-8 bytes, which key() decodes with
    // fromUtf8.
    if (sqlite3 *handle = *static_cast<sqlite3 *const *>(h.constData()))
        sqlite3_create_collation_v2(handle, kCzechCollation, SQLITE_UTF8, nullptr, czechCompare, nullptr);
}

// Null when the driver is not SQLite; run() uses the handle only to read declared column types.
sqlite3_stmt *statementHandle(const QSqlQuery &q)
{
    const QVariant h = q.result() ? q.result()->handle() : QVariant();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0)
        return *static_cast<sqlite3_stmt *const *>(h.constData());
    return nullptr;
}

// Queries made up front on the Main connection; query() makes any other name on demand.
const char *const kMainQueries[] = {
    "tCar", "tPart", "tSQL", "tCis", "tSet", "tUpd", "tSrv", "tDel", "tImp",
    "tPrint", "tPrintFoto", "rMod", "tRecList", "tFotoList", "tImpVal", "tMakeList",
};

// Doubles embedded double quotes and wraps the whole name in them, so a"b becomes "a""b".
QString quoteIdentifier(const QString &name)
{
    QString n = name;
    n.replace('"', QLatin1String("\"\""));
    return '"' + n + '"';
}

// Records a value for the run log only when a log service exists.
void setRunValue(const QString &name, const QString &value)
{
    if (app().logInfo)
        app().logInfo->setRunValue(name, value);
}

// SQLite's primary result code for a read-only failure; extended codes keep it in their low byte.
constexpr int kSqliteReadOnly = 8;

// The driver's numeric code plus the database's own text, or Qt's text when the database gave
// none; ok stays false.
TD::FileCheck checkFailed(const QSqlError &e)
{
    TD::FileCheck r;
    r.errorCode = e.nativeErrorCode().toInt();
    r.reason = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    return r;
}

// The tables every database of the program holds.
const QStringList &coreTables()
{
    static const QStringList tables{QStringLiteral("tCars"), QStringLiteral("tFoto"), QStringLiteral("tUser"),
                                    QStringLiteral("xSetup")};
    return tables;
}

// The tables and the integrity of an open database.
TD::FileCheck checkOpenDatabase(QSqlDatabase &db, const QString &file)
{
    // Checks in two stages: every core table must exist (names compared without case), then the
    // first row of quick_check must be exactly ok.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        return checkFailed(q.lastError());
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString();
    TD::FileCheck r;
    for (const QString &t : coreTables()) {
        if (!tables.contains(t, Qt::CaseInsensitive)) {
            r.reason = QStringLiteral("Soubor %1 není databází programu (chybí tabulka %2)").arg(QFileInfo(file).fileName(), t);
            return r;
        }
    }
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next())
        return checkFailed(q.lastError());
    if (const QString result = q.value(0).toString(); result != QLatin1String("ok")) {
        // The first finding, on one line: it goes into the start's error list.
        r.reason = QStringLiteral("Databáze %1 je poškozená (%2)").arg(QFileInfo(file).fileName(), result.simplified().left(200));
        return r;
    }
    r.ok = true;
    return r;
}

// A fresh unique connection name keeps the check apart from the Main and Upgrade connections; the
// inner scope drops every QSqlDatabase copy before removeDatabase, as Qt needs to remove a
// connection.
TD::FileCheck runCheck(const QString &file, bool readOnly)
{
    TD::FileCheck r;
    const QString name = QStringLiteral("dbCheck-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // The five-second busy timeout lets the check wait for another writer instead of failing
        // at once.
        db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000")
                                      : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        r = db.open() ? checkOpenDatabase(db, file) : checkFailed(db.lastError());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return r;
}

} // namespace

// Maps a declared type to one letter by substring, tested in this order: D for date or time, M for
// long text, S for character text or no type, B for binary, N otherwise. So DATETIME gives D,
// LONGTEXT gives M though it contains TEXT, VARCHAR(40) gives S and INTEGER gives N.
QChar columnKind(const QString &declaredType)
{
    const QString t = declaredType.toUpper();
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return 'D';
    if (t.contains(QLatin1String("LONGTEXT")) || t.contains(QLatin1String("MEMO")) || t == QLatin1String("CLOB"))
        return 'M';
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT")) || t.isEmpty())
        return 'S';
    if (t.contains(QLatin1String("BLOB")) || t.contains(QLatin1String("BINARY")))
        return 'B';
    return 'N';
}

// The first number in parentheses of a character type, otherwise 0: VARCHAR(40) gives 40, while
// DECIMAL(10,2) gives 0 because its kind is N.
int columnWidth(const QString &declaredType)
{
    const qsizetype open = declaredType.indexOf('(');
    const qsizetype close = declaredType.indexOf(')', open + 1);
    if (open < 0 || close < 0 || columnKind(declaredType) != 'S')
        return 0;
    return declaredType.mid(open + 1, close - open - 1).section(',', 0, 0).trimmed().toInt();
}

// Registry keys are lower case so query() finds a name in any case; only tNew belongs to the
// Upgrade connection, and rMod starts with its SQL already set.
TD::TD(QObject *parent) : QObject(parent)
{
    for (const char *name : kMainQueries)
        m_queries.emplace(QString::fromLatin1(name).toLower(),
                          std::make_unique<TQuery>(this, QString::fromLatin1(name), connectionName(Main)));
    m_queries.emplace(QStringLiteral("tnew"), std::make_unique<TQuery>(this, QStringLiteral("tNew"), connectionName(Upgrade)));
    query(QStringLiteral("rMod")).setSql(QStringLiteral("SELECT * FROM cMagRed"));
}

// Upgrade closes before Main; each close also resets the queries bound to it.
TD::~TD()
{
    closeConnection(Upgrade);
    closeConnection(Main);
}

QString TD::connectionName(Connection c)
{
    return c == Main ? QStringLiteral("myConnection") : QStringLiteral("updConnection");
}

QSqlDatabase TD::database(Connection c) const
{
    // false returns the registered connection without opening it, so a closed connection stays
    // closed.
    return QSqlDatabase::database(connectionName(c), false);
}

bool TD::isConnected(Connection c) const
{
    return QSqlDatabase::contains(connectionName(c)) && database(c).isOpen();
}

// Any name yields a query: one not registered yet is made on the Main connection and kept for
// later calls.
TQuery &TD::query(const QString &name)
{
    auto it = m_queries.find(name.toLower());
    if (it == m_queries.end())
        it = m_queries.emplace(name.toLower(), std::make_unique<TQuery>(this, name, connectionName(Main))).first;
    return *it->second;
}

// Runs the query's SQL with its bound values; show goes to reportSqlError, where 1 shows a dialog.
// For a select the old snapshot is closed first, and the whole result is read into m_rows with
// field names, declared types and a lower-case name index; the statement is then finished, so the
// rows stay readable while the database changes. Returns false after reporting any failure.
bool TD::run(TQuery &q, bool select, int show)
{
    // A list opened again reuses the rows of its last snapshot: with thousands
    // of rows, allocating them afresh costs more than reading the values.
    QVector<QVector<QVariant>> spare;
    if (select) {
        spare = std::move(q.m_rows);
        q.close();
    }
    q.m_affected = 0;
    q.m_lastId = QVariant();
    QSqlDatabase db = q.database();
    if (!db.isOpen()) {
        // An unopened connection is reported through the same path as an SQL error, with native
        // code 21, and no statement is run.
        m_lastError = QSqlError(QStringLiteral("not connected"), QStringLiteral("database is not open"),
                                QSqlError::ConnectionError, QStringLiteral("21"));
        reportSqlError(21, m_lastError.databaseText(), q.sql(), show);
        return false;
    }
    // Reuse the prepared statement while the text is the same.
    if (!q.m_statement || q.m_preparedSql != q.m_sql || q.m_statement->driver() != db.driver()) {
        // Also rebuilt when the connection's driver object differs from the one the statement was
        // made on.
        q.m_statement = std::make_unique<QSqlQuery>(db);
        q.m_statement->setForwardOnly(true);
        // Cleared before prepare: a null m_preparedSql marks a statement that failed to prepare,
        // which the checks below rely on.
        q.m_preparedSql.clear();
        if (q.m_statement->prepare(q.m_sql))
            q.m_preparedSql = q.m_sql;
    }
    QSqlQuery &sq = *q.m_statement;
    // True only when the statement was prepared from exactly the current text, so a failed prepare
    // skips binding and reports its own error.
    bool ok = !q.m_preparedSql.isNull() && q.m_preparedSql == q.m_sql;
    if (ok) {
        int i = 0;
        // Positional values bind first, by index from 0, then the named ones.
        for (const QVariant &v : q.m_positional)
            sq.bindValue(i++, v);
        for (const auto &p : q.m_named)
            sq.bindValue(p.first, p.second);
        ok = sq.exec();
    }
    if (!ok) {
        m_lastError = sq.lastError();
        // finish() releases the result so the kept statement can run again.
        sq.finish();
        if (q.m_preparedSql.isNull())
            q.m_statement.reset(); // a statement that did not prepare is not kept
        const QString msg = m_lastError.databaseText().isEmpty() ? m_lastError.text() : m_lastError.databaseText();
        reportSqlError(m_lastError.nativeErrorCode().toInt(), msg, q.sql(), show);
        return false;
    }
    m_lastError = QSqlError();
    q.m_affected = sq.numRowsAffected();
    q.m_lastId = sq.lastInsertId();
    if (!select) {
        sq.finish();
        return true;
    }

    const QSqlRecord rec = sq.record();
    const int n = rec.count();
    // With no SQLite handle the declared types are null strings, and columnKind then treats them
    // as S.
    sqlite3_stmt *stmt = statementHandle(sq);
    q.m_fields.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QString name = rec.fieldName(i);
        q.m_fields.append(name);
        const char *decl = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
        q.m_types.append(decl ? QString::fromUtf8(decl) : QString());
        q.m_index.insert(name.toLower(), i); // the first of equal names wins below
    }
    // Walking backwards leaves each name on its lowest index, so with two columns of the same name
    // the first one is found.
    for (int i = n - 1; i >= 0; --i)
        q.m_index.insert(q.m_fields.at(i).toLower(), i);
    // Reserves as many rows as the last snapshot had, for a list reopened at about the same size.
    q.m_rows.reserve(spare.size());
    qsizetype reuse = 0;
    while (sq.next()) {
        QVector<QVariant> row;
        // Spares are taken in order; a spare whose size differs from n is not used, and a new row
        // of n values is made instead.
        if (reuse < spare.size() && spare.at(reuse).size() == n)
            row = std::move(spare[reuse++]);
        else
            row.resize(n);
        for (int i = 0; i < n; ++i)
            row[i] = sq.value(i);
        q.m_rows.append(std::move(row));
    }
    sq.finish();
    // The position starts at the first row, even when the result is empty.
    q.m_open = true;
    q.m_row = 0;
    return true;
}

bool TD::execSql(TQuery &q)
{
    // Always shows errors in a dialog (show = 1).
    return run(q, false, 1);
}

bool TD::execSqlChecked(TQuery &q, int show)
{
    return run(q, false, show);
}

// Returns 1 or 0; datasetOpened is emitted only after a successful select.
int TD::openQuery(TQuery &q)
{
    if (!run(q, true, 1))
        return 0;
    notifyOpened(q);
    return 1;
}

// Returns 1 whether or not the query was open.
int TD::closeQuery(TQuery &q)
{
    if (q.isOpen())
        q.close();
    return 1;
}

// Fills the localised mText.SQLError format, or a built-in one, with the code, the message and
// only the first line of the statement. With show 1 it appears in a dialog when both the info and
// text services exist. If the log folder exists, the text and the full statement also go to a
// scrambled file named by date and time to the second plus -SQL.err; otherwise only qWarning gets
// the code and message.
void TD::reportSqlError(int code, const QString &message, const QString &statement, int show)
{
    TS *ts = app().ts;
    const QString firstLine = statement.section('\n', 0, 0);
    QString format = ts ? ts->getTextQuiet(QStringLiteral("mText.SQLError")) : QString();
    if (format.isEmpty())
        format = QStringLiteral("SQL error %d|%s|%s");
    const QString text = formatText(format, {code, message, firstLine});

    if (show == 1 && app().info && ts)
        app().info->showInfo(QStringLiteral("Error"), text, 1, 1, QString(), ts->getText(QStringLiteral("mBtn.OK")));

    const QString logFolder = ts ? ts->getSpec(QStringLiteral("appAdrLog")) : QString();
    if (logFolder.isEmpty() || !QDir(logFolder).exists()) {
        qWarning("SQL error %d: %s", code, qPrintable(message));
        return;
    }
    QString body = text;
    // The | separators of the format become line breaks in the log file.
    body.replace('|', '\n');
    body += QStringLiteral("\n\nSQL Full:\n") + statement;
    const QString file = logFolder + QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd-HHmmss")) +
                         QStringLiteral("-SQL.err");
    scrambleToFile(file, body);
}

// exec and scalar run on a query of their own: a caller that walks an open
// tSQL list may read and write single values on the way.
bool TD::exec(const QString &sql, const QVariantList &values, int show)
{
    // This tSQL is a local query, not the registered one, and its prepared statement lives only
    // for this call.
    TQuery q(this, QStringLiteral("tSQL"), connectionName(Main));
    q.prepare(sql, values);
    return run(q, false, show);
}

QVariant TD::scalar(const QString &sql, const QVariantList &values, int show)
{
    TQuery q(this, QStringLiteral("tSQL"), connectionName(Main));
    q.prepare(sql, values);
    // An invalid QVariant comes back on failure or when no row matched; otherwise the first column
    // of the first row.
    if (!run(q, true, show) || q.recordCount() == 0)
        return {};
    return q.m_rows.at(0).value(0);
}

QString TD::journalModeFor(const QString &file) const
{
    // A file on a network path, or any file while the network-share flag is set, gets the DELETE
    // rollback journal; WAL is used only for the rest.
    const bool network = m_networkShare || paths::isNetworkPath(QFileInfo(file).absolutePath());
    return network ? QStringLiteral("DELETE") : QStringLiteral("WAL");
}

// Appends COLLATE CZECH to each ORDER BY term, keeping a trailing ASC or DESC after it: "make
// DESC, model" becomes "make COLLATE CZECH DESC, model COLLATE CZECH". Empty terms are dropped, so
// an empty input gives an empty string.
QString TD::czechOrder(const QString &terms)
{
    // Split at the commas outside parentheses: "SUBSTR(x, 2, 1) DESC, y".
    QStringList out;
    int depth = 0;
    qsizetype start = 0;
    auto add = [&](qsizetype end) {
        QString term = terms.mid(start, end - start).trimmed();
        if (term.isEmpty())
            return;
        QString direction;
        for (const QLatin1String d : {QLatin1String(" ASC"), QLatin1String(" DESC")})
            if (term.endsWith(d, Qt::CaseInsensitive)) {
                // The direction keeps its own case and leading space, which then separates it from
                // the collation name.
                direction = term.right(d.size());
                term.chop(d.size());
                term = term.trimmed();
            }
        out << term + QStringLiteral(" COLLATE ") + QLatin1String(kCzechCollation) + direction;
    };
    for (qsizetype i = 0; i < terms.size(); ++i) {
        const QChar ch = terms.at(i);
        if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')'))
            --depth;
        else if (ch == QLatin1Char(',') && depth == 0) {
            add(i);
            start = i + 1;
        }
    }
    add(terms.size());
    return out.join(QStringLiteral(", "));
}

// Returns 2 when the file does not exist, 1 when it will not open or fails the first probe, 0 when
// the connection is ready. A connection already in this slot is closed first, even if the new open
// then fails.
int TD::openDatabase(Connection c, const QString &file, const QString &password, Access access)
{
    // SQLite files carry no password of their own; the value is accepted for
    // backends that use one and is never logged.
    Q_UNUSED(password);
    if (!QFileInfo::exists(file))
        return 2;
    closeConnection(c);
    const QString name = connectionName(c);
    const bool readOnly = access == ReadOnly;
    // Before a read-only open, the companion files that do not exist yet are noted, so those the
    // open creates can be removed on failure here or later in closeConnection.
    const QStringList absent = readOnly ? absentCompanions(file) : QStringList();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000")
                                      : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        QSqlError err;
        if (db.open()) {
            // Registered before the probe, so every statement on this connection can use COLLATE
            // CZECH.
            registerCollations(db);
            // Touch the file: a damaged or foreign file fails here, not later.
            QSqlQuery probe(db);
            if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
                err = probe.lastError();
            else if (!readOnly && !probe.exec(QStringLiteral("PRAGMA journal_mode=") + journalModeFor(file)))
                err = probe.lastError();
        } else {
            err = db.lastError();
        }
        if (!err.isValid()) {
            if (!readOnly)
                QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
            m_files[c] = file;
            m_readOnly[c] = readOnly;
            m_createdCompanions[c] = absent;
            fileguard::protect(file); // file choosers keep their hands off it
            return 0;
        }
        // The failure goes to the run log as well as lastError; the connection is then removed so
        // the slot is free again.
        setRunValue(QStringLiteral("runErrorNum"), err.nativeErrorCode());
        setRunValue(QStringLiteral("runErrorText"), err.databaseText().isEmpty() ? err.text() : err.databaseText());
        m_lastError = err;
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    removeCreatedCompanions(file, absent);
    return 1;
}

// Checks a file without keeping it open: a missing or zero-byte file fails before SQLite sees it,
// then a read-only check runs, retried writable only after a read-only failure. companions decides
// whether companion files created during the check are always removed, removed only when the check
// failed, or left in place.
TD::FileCheck TD::checkDatabaseFile(const QString &file, Companions companions)
{
    const QFileInfo info(file);
    if (!info.isFile()) {
        FileCheck r;
        r.reason = QStringLiteral("Soubor databáze %1 nebyl nalezen").arg(info.fileName());
        return r;
    }
    if (info.size() == 0) {
        FileCheck r;
        r.reason = QStringLiteral("Soubor databáze %1 je prázdný").arg(info.fileName());
        return r;
    }
    const QStringList absent = absentCompanions(file);
    FileCheck r = runCheck(file, true);
    // A read-only connection cannot roll back the journal an interrupted
    // writer left behind; a writable one does that on its first read.
    if (!r.ok && (r.errorCode & 0xff) == kSqliteReadOnly) // SQLITE_READONLY_ROLLBACK and the like
        r = runCheck(file, false);
    if (companions == Companions::RemoveCreated || (companions == Companions::RemoveCreatedWhenBad && !r.ok))
        removeCreatedCompanions(file, absent);
    return r;
}

// Returns 0 when there is no such connection or it closed, 2 when the driver would not close it;
// then the connection stays registered and the bookkeeping untouched. Queries on the connection
// first lose their snapshot and prepared statement, since Qt cannot cleanly remove a connection
// that still has live statements.
int TD::closeConnection(Connection c)
{
    const QString name = connectionName(c);
    if (!QSqlDatabase::contains(name))
        return 0;
    for (auto &entry : m_queries)
        if (entry.second->m_connection == name) {
            entry.second->close();
            entry.second->m_statement.reset();
            entry.second->m_preparedSql.clear();
        }
    bool failed = false;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen()) {
            // A writable connection copies the WAL back into the database file and truncates it
            // before closing.
            if (!m_readOnly[c])
                QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            db.close();
            failed = db.isOpen();
        }
    }
    if (failed)
        return 2;
    QSqlDatabase::removeDatabase(name);
    fileguard::release(m_files[c]);
    // Only a read-only open recorded companions to remove.
    if (m_readOnly[c])
        removeCreatedCompanions(m_files[c], m_createdCompanions[c]);
    m_createdCompanions[c].clear();
    m_files[c].clear();
    m_readOnly[c] = false;
    m_inTransaction[c] = false;
    m_afterCommit[c].clear(); // an open transaction ends with its connection, uncommitted
    return 0;
}

QString TD::databaseFile(Connection c) const
{
    return m_files[c];
}

QVector<TD::Column> TD::tableColumns(Connection c, const QString &table) const
{
    QVector<Column> cols;
    if (!isConnected(c))
        return cols;
    QSqlQuery q(database(c));
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table))))
        return cols;
    while (q.next()) {
        Column col;
        col.name = q.value(1).toString();
        col.type = q.value(2).toString();
        col.notNull = q.value(3).toInt() != 0;
        col.defaultValue = q.value(4).toString();
        col.primaryKey = q.value(5).toInt() != 0;
        cols.append(col);
    }
    return cols;
}

bool TD::tableExists(Connection c, const QString &table) const
{
    if (!isConnected(c))
        return false;
    QSqlQuery q(database(c));
    // Views count too, and the name matches without regard to case.
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE"));
    q.addBindValue(table);
    return q.exec() && q.next();
}

bool TD::transaction(Connection c)
{
    const bool ok = isConnected(c) && database(c).transaction();
    if (ok)
        m_inTransaction[c] = true;
    return ok;
}

// Queued work runs only after a successful commit, in the order it was queued; the flag is cleared
// first, so work that calls afterCommit again runs at once.
bool TD::commit(Connection c)
{
    if (!isConnected(c) || !database(c).commit())
        return false;
    m_inTransaction[c] = false;
    const std::vector<std::function<void()>> work = std::move(m_afterCommit[c]);
    m_afterCommit[c].clear();
    for (const auto &w : work)
        w();
    return true;
}

bool TD::rollback(Connection c)
{
    // The flag and queued work are dropped even when the rollback fails or there is no connection,
    // so that work never runs.
    m_inTransaction[c] = false;
    m_afterCommit[c].clear();
    return isConnected(c) && database(c).rollback();
}

// Outside a transaction begun through transaction() the work runs now; inside one it waits for
// commit and is discarded by rollback or closeConnection.
void TD::afterCommit(std::function<void()> work, Connection c)
{
    if (m_inTransaction[c])
        m_afterCommit[c].push_back(std::move(work));
    else
        work();
}

void TD::notifyOpened(const TQuery &q)
{
    emit datasetOpened(q.name(), q.recordCount());
}

void TD::notifyScrolled(const TQuery &q)
{
    emit datasetScrolled(q.name(), q.row());
}

// Replaces every row of a table in the Upgrade database with the rows of the same table in Main,
// matching columns by name. Returns 0 when done, even if single rows failed to insert; 91 or 92
// when Main or Upgrade is not connected, 93 when Main has no columns for the table or the select
// fails, 94 when Upgrade has no columns for it.
int TD::copyTableRows(const QString &table)
{
    if (!isConnected(Main))
        return 91;
    if (!isConnected(Upgrade))
        return 92;
    const QVector<Column> source = tableColumns(Main, table);
    if (source.isEmpty())
        return 93;
    const QVector<Column> target = tableColumns(Upgrade, table);
    if (target.isEmpty())
        return 94;

    // Own queries: the named ones may be open in the caller.
    TQuery src(this, QStringLiteral("tSQL"), connectionName(Main));
    src.setSql(QStringLiteral("SELECT * FROM %1").arg(quoteIdentifier(table)));
    if (!run(src, true, 1))
        return 93;
    if (src.recordCount() == 0) {
        src.close();
        return 0;
    }

    // Which source column feeds each target column (the first target column is
    // the automatic number and is left to the database).
    struct Feed { QString target; int sourceIndex; QChar kind; };
    QVector<Feed> feeds;
    for (int i = 1; i < target.size(); ++i) {
        const QString &name = target.at(i).name;
        int idx = src.fieldIndex(name);
        // tUser's uwid column is fed from a source column named wID when the source has no uwid.
        if (idx < 0 && table.compare(QLatin1String("tUser"), Qt::CaseInsensitive) == 0 &&
            name.compare(QLatin1String("uwid"), Qt::CaseInsensitive) == 0)
            idx = src.fieldIndex(QStringLiteral("wID"));
        if (idx < 0)
            continue;
        // The kind comes from the source column's declared type, found by name without case; S
        // when no column matched.
        QChar kind = 'S';
        for (const Column &sc : source)
            if (sc.name.compare(src.fieldNames().at(idx), Qt::CaseInsensitive) == 0)
                kind = columnKind(sc.type);
        feeds.append({name, idx, kind});
    }

    QSqlDatabase upd = database(Upgrade);
    // The delete and every insert share one transaction when it can be begun; it is begun
    // directly, not through transaction(), so afterCommit work is not held back by it.
    const bool inTransaction = upd.transaction();
    TQuery ins(this, QStringLiteral("tNew"), connectionName(Upgrade));
    ins.setSql(QStringLiteral("DELETE FROM %1").arg(quoteIdentifier(table)));
    // The old rows go first; a failed delete is reported but the copy goes on.
    run(ins, false, 1);

    QStringList names, marks;
    for (const Feed &f : feeds) {
        names << quoteIdentifier(f.target);
        marks << QStringLiteral("?");
    }
    const QString insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(quoteIdentifier(table), names.join(','), marks.join(','));
    // One prepared statement, re-bound per row.
    QSqlQuery stmt(upd);
    const bool prepared = stmt.prepare(insertSql);
    for (int r = 0; r < src.recordCount(); ++r) {
        const QVector<QVariant> &row = src.rowValues(r);
        for (int i = 0; i < feeds.size(); ++i) {
            QVariant v = row.at(feeds.at(i).sourceIndex);
            // Null or empty values are replaced per kind: NULL for dates, 0 for numbers, an empty
            // string otherwise, so an empty text in a numeric source column is written as 0.
            if (v.isNull() || v.toString().isEmpty()) {
                switch (feeds.at(i).kind.unicode()) {
                case 'D': v = QVariant(); break;
                case 'N': v = 0; break;
                default: v = QString(QLatin1String("")); break;
                }
            }
            stmt.bindValue(i, v);
        }
        // Each failed row is reported with a dialog on its own and the copy goes on with the next
        // row.
        if (!prepared || !stmt.exec()) {
            const QSqlError e = prepared ? stmt.lastError() : stmt.lastError();
            m_lastError = e;
            reportSqlError(e.nativeErrorCode().toInt(), e.databaseText(), insertSql, 1);
        }
    }
    // Committed only when the transaction was begun here; rows whose insert failed are absent from
    // the result.
    if (inTransaction)
        upd.commit();
    src.close();
    return 0;
}
