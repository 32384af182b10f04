/*
 * Holds one database row of tCars or tParts as per-field text cells and writes the row back.
 * loadRecord picks the table and reads the row with a bound SELECT. It fills the entries from a
 * column description (layout) of that table, cached per database file. Setters edit the new-value
 * cell by name, ignoring case, and mark it; countChanged and copyColumn work across cells.
 * saveRecord binds every non-automatic entry into one UPDATE and keeps the prepared statement for
 * the next save. The layout cache and the kept statement are shared state: reading a layout again
 * drops the statement, since its field list may no longer fit.
 */
#include "core/ttabval.h"

#include "core/app.h"
#include "core/jettypes.h"
#include "core/td.h"
#include "core/tquery.h"
#include "core/ts.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <cmath>

namespace {

// Code reported for errors that carry no numeric native code, and for a closed database.
const int kOtherErrorCode = 999;

// Empty but not null: a null string would be bound as NULL.
QString nonNull(const QString &s)
{
    return s.isNull() ? QString(QLatin1String("")) : s;
}

// Uses the settings' "sqlDateTime" pattern, or the built-in default when there is no settings
// object or the pattern is empty, and converts it with qtDateFormat; the default is written in the
// settings' notation, not Qt's.
QString sqlDateFormat()
{
    const QString f = app().ts ? app().ts->getSpec(QStringLiteral("sqlDateTime")) : QString();
    return qtDateFormat(f.isEmpty() ? QStringLiteral("yyyy-mm-dd hh:nn:ss") : f);
}

QDateTime parseDateTime(const QString &text)
{
    // Formats are tried in order and the first valid result wins; fromString must match the whole
    // text, so the longer forms with seconds and milliseconds need their own entries. ISO with
    // milliseconds is the last resort; an invalid result makes renderValue fall back to the raw
    // text.
    static const char *const formats[] = {
        "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss.zzz",
        "yyyy-MM-dd HH:mm",    "yyyy-MM-dd",          "dd.MM.yyyy HH:mm:ss",     "dd.MM.yyyy",
    };
    for (const char *f : formats) {
        const QDateTime d = QDateTime::fromString(text, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

// A database value as the buffer's text; date-times in the settings' format,
// other values (and dates that do not parse) as the database renders them.
QString renderValue(const QVariant &v, bool dateTime, const QString &dateFormat)
{
    // NULL and invalid values become a null QString, so both the loaded and the new cell of a NULL
    // field start out empty.
    if (!v.isValid() || v.isNull())
        return QString();
    if (dateTime) {
        QDateTime d;
        // The driver may return a QDateTime, a QDate or text; a bare date is taken at midnight.
        if (v.metaType().id() == QMetaType::QDateTime)
            d = v.toDateTime();
        else if (v.metaType().id() == QMetaType::QDate)
            d = QDateTime(v.toDate(), QTime(0, 0));
        else
            d = parseDateTime(v.toString().trimmed());
        if (d.isValid())
            return d.toString(dateFormat);
    }
    return v.toString();
}

double toNumber(const QString &text, bool *ok)
{
    QString t = text.trimmed();
    double d = t.toDouble(ok);
    if (!*ok) {
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        d = t.toDouble(ok);
    }
    return d;
}

// The value saveRecord binds for an entry.
QVariant boundValue(const TtabVal::Entry &e)
{
    const QString &v = e.cells[TtabVal::ColNew];
    const QString &kind = e.kind();
    const bool blank = v.trimmed().isEmpty();
    bool ok = false;
    // Integer fields: blank binds 0 and "42" binds the integer 42. "4,5" falls through to toNumber
    // and binds 4.5, and text such as "abc" is bound unchanged.
    if (kind == QLatin1String("N")) {
        if (blank)
            return 0;
        const qlonglong n = v.trimmed().toLongLong(&ok);
        if (ok)
            return n;
        const double d = toNumber(v, &ok);
        return ok ? QVariant(d) : QVariant(v); // the database judges anything else
    }
    if (kind == QLatin1String("F")) {
        if (blank)
            return 0;
        const double d = toNumber(v, &ok);
        return ok ? QVariant(d) : QVariant(v);
    }
    // An empty date-time binds an invalid QVariant, which QSqlQuery writes as NULL; other date
    // text is bound as typed, not parsed.
    if (kind == QLatin1String("D"))
        return blank ? QVariant() : QVariant(v);
    // Values are bound, so quotes are stored as typed.
    return nonNull(v);
}

// Reports through the data module: database errors with their own code,
// anything else with 999.
void reportError(const QSqlError &e, const QString &sql)
{
    // Without a data module the error is dropped without a report.
    TD *td = app().td;
    if (!td)
        return;
    bool ok = false;
    // A non-numeric or empty native code becomes 999; the driver's own text is preferred over the
    // combined text.
    int code = e.nativeErrorCode().toInt(&ok);
    if (!ok)
        code = kOtherErrorCode;
    const QString message = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    td->reportSqlError(code, message, sql, 1);
}

// Checked before prepare, so a closed connection gives one report naming the statement; with no
// data module it returns false without a report.
bool databaseReady(const QString &sql)
{
    TD *td = app().td;
    if (!td)
        return false;
    if (td->database(TD::Main).isOpen())
        return true;
    td->reportSqlError(kOtherErrorCode, QStringLiteral("database is not open"), sql, 1);
    return false;
}

} // namespace

QString TtabVal::kindLetter(const QString &declaredType, bool autoNumber)
{
    const QString t = declaredType.trimmed().toUpper();
    // The automatic-number tests come before the base name, so any declaration mentioning
    // AUTOINCREMENT is A.
    if (autoNumber || t.contains(QLatin1String("AUTOINCREMENT")) || t.startsWith(QLatin1String("COUNTER")))
        return QStringLiteral("A");
    // The base is the upper-cased text before "(" with whitespace simplified: "VARCHAR(50)" gives
    // "VARCHAR" and then S, and "character  varying" gives "CHARACTER VARYING", also S. Unknown
    // names return an empty kind, which boundValue binds as text.
    const QString base = t.section(QLatin1Char('('), 0, 0).simplified();
    auto is = [&base](std::initializer_list<const char *> names) {
        for (const char *n : names)
            if (base == QLatin1String(n))
                return true;
        return false;
    };
    if (is({"TEXT", "VARCHAR", "CHAR", "CHARACTER", "NVARCHAR", "NCHAR", "VARYING CHARACTER", "CHARACTER VARYING"}))
        return QStringLiteral("S");
    if (is({"LONGTEXT", "MEMO", "CLOB", "NTEXT", "LONGCHAR"}))
        return QStringLiteral("M");
    if (is({"DATETIME", "DATE", "TIME", "TIMESTAMP"}))
        return QStringLiteral("D");
    if (is({"INTEGER", "INT", "SMALLINT", "BIGINT", "LONG", "SHORT"}))
        return QStringLiteral("N");
    if (is({"FLOAT", "DOUBLE", "DOUBLE PRECISION", "REAL", "SINGLE", "DECIMAL", "NUMERIC", "CURRENCY", "MONEY"}))
        return QStringLiteral("F");
    return QString();
}

QString TtabVal::formatNumber(double number)
{
    // std::round rounds halves away from zero; + 0.0 turns -0 into 0.
    double r = std::round(number) + 0.0;
    // For example, 2.5 gives "3", -2.5 gives "-3" and -0.4 gives "0"; NaN and infinity are forced
    // to 0 so "%.0f" prints a number.
    if (!std::isfinite(r))
        r = 0.0;
    return QString::asprintf("%.0f", r);
}

TtabVal::TtabVal() = default;
TtabVal::~TtabVal() = default;

// The prepared UPDATE is dropped too, because it was built from a cached field list.
void TtabVal::invalidateColumnCache()
{
    m_layouts.clear();
    m_layoutFile.clear();
    m_saveQuery.reset();
}

// Layouts are cached by lower-case table name for one database file; switching files empties the
// cache. A reread or a miss reads the columns afresh and drops the prepared UPDATE. Returns null
// without a data module or when the table has no columns. The pointer refers into m_layouts and
// must not be kept across later changes to that hash.
const TtabVal::TableLayout *TtabVal::layout(const QString &table, bool reread)
{
    TD *td = app().td;
    const QString file = td ? td->databaseFile(TD::Main) : QString();
    if (file != m_layoutFile) {
        m_layouts.clear();
        m_layoutFile = file;
        m_saveQuery.reset();
    }
    const QString key = table.toLower();
    if (!reread) {
        auto it = m_layouts.constFind(key);
        if (it != m_layouts.constEnd())
            return &*it;
    }
    m_layouts.remove(key);
    m_saveQuery.reset(); // the fields may have changed
    if (!td)
        return nullptr;
    const QVector<TD::Column> cols = td->tableColumns(TD::Main, table);
    if (cols.isEmpty())
        return nullptr;
    // SQLite's automatic number is the single INTEGER primary key (the row id).
    int keyColumns = 0;
    // Key columns are counted first because the row-id test needs exactly one of them; a composite
    // key yields no A entries.
    for (const TD::Column &c : cols)
        keyColumns += c.primaryKey ? 1 : 0;
    TableLayout l;
    l.entries.reserve(cols.size());
    for (const TD::Column &c : cols) {
        Entry e;
        e.cells[ColName] = c.name;
        // Only the exact type INTEGER, in any letter case, counts: a sole key declared "INT" or
        // "BIGINT" is not automatic here, unless kindLetter sees AUTOINCREMENT or COUNTER.
        const bool rowId = keyColumns == 1 && c.primaryKey
            && c.type.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
        e.cells[ColKind] = kindLetter(c.type, rowId);
        if (e.cells[ColKind] == QLatin1String("S")) {
            // Only text fields get a width; a result of 0 or less leaves the cell empty.
            const int width = columnWidth(c.type);
            if (width > 0)
                e.cells[ColWidth] = QString::number(width);
        }
        l.index.insert(c.name.toLower(), int(l.entries.size()));
        l.entries.append(e);
    }
    return &*m_layouts.insert(key, l);
}

void TtabVal::reset()
{
    m_entries.clear();
    m_index.clear();
    m_table.clear();
    m_keyField.clear();
    m_key.clear();
    m_kind = 0;
    m_loaded = false;
}

int TtabVal::loadRecord(int kind, const QString &key)
{
    // Resetting first means every failure below leaves an empty, unbound buffer; with m_table
    // empty, saveRecord returns 0.
    reset();
    QString table, keyField;
    if (kind == Cars) {
        table = QStringLiteral("tCars");
        keyField = QStringLiteral("cID");
    } else if (kind == Parts) {
        table = QStringLiteral("tParts");
        keyField = QStringLiteral("pID");
    } else {
        return -1;
    }

    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 = ?")
                            .arg(quoteIdentifier(table), quoteIdentifier(keyField));
    if (!databaseReady(sql))
        return -1;
    QSqlQuery q(app().td->database(TD::Main));
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        reportError(q.lastError(), sql);
        return -1;
    }
    q.addBindValue(nonNull(key));
    if (!q.exec()) {
        reportError(q.lastError(), sql);
        return -1;
    }

    // The cached description must match what the table returns now; a table
    // changed behind our back (upgrade, restore) is described again.
    const QSqlRecord rec = q.record();
    // A layout fits only with as many entries as the result has fields, with the same names in the
    // same order, ignoring case.
    auto matches = [&rec](const TableLayout &l) {
        if (l.entries.size() != rec.count())
            return false;
        for (int i = 0; i < rec.count(); ++i)
            if (l.entries.at(i).name().compare(rec.fieldName(i), Qt::CaseInsensitive) != 0)
                return false;
        return true;
    };
    const TableLayout *l = layout(table, false);
    // A stale or absent layout is read once more; if even the fresh one does not fit, values are
    // taken by name below.
    if (!l || !matches(*l))
        l = layout(table, true);
    if (!l) {
        reportError(QSqlError(QString(), QStringLiteral("no column description of table ") + table), sql);
        return -1;
    }

    // The entries are copied, so edits to the buffer never reach the cache.
    m_entries = l->entries;
    m_index = l->index;
    const bool found = q.next();
    if (found) {
        const QString dateFormat = sqlDateFormat();
        const bool sameOrder = matches(*l);
        for (int i = 0; i < m_entries.size(); ++i) {
            Entry &e = m_entries[i];
            // Without the same order, each name is looked up in the record, and a field missing
            // from the result gives an empty value.
            const int field = sameOrder ? i : rec.indexOf(e.name());
            const QString v = field < 0 ? QString()
                                        : renderValue(q.value(field), e.kind() == QLatin1String("D"), dateFormat);
            e.cells[ColLoaded] = v;
            e.cells[ColNew] = v;
        }
    }
    // Table, key and the loaded flag are set even when no row matched, so a later saveRecord still
    // runs its UPDATE, which then matches no row.
    m_table = table;
    m_keyField = keyField;
    m_kind = kind;
    m_key = key;
    m_loaded = true;
    return found ? 1 : 0;
}

void TtabVal::loadFromQuery(const TQuery &query)
{
    const QString dateFormat = sqlDateFormat();
    for (Entry &e : m_entries) {
        const int field = query.fieldIndex(e.name());
        QString v;
        if (field >= 0) {
            // A field is treated as a date-time when the buffer's kind or the query's declared
            // field type says D. The table, key and loaded flag stay as they were.
            const bool dateTime = e.kind() == QLatin1String("D")
                || kindLetter(query.fieldType(field)) == QLatin1String("D");
            v = renderValue(query.value(field), dateTime, dateFormat);
        }
        e.cells[ColLoaded] = v;
        e.cells[ColNew] = v;
    }
}

int TtabVal::indexOf(const QString &name) const
{
    return m_index.value(name.toLower(), -1);
}

TtabVal::Entry *TtabVal::find(const QString &name, int *index)
{
    *index = indexOf(name);
    return *index < 0 ? nullptr : &m_entries[*index];
}

int TtabVal::markWritten(int index)
{
    m_entries[index].cells[ColWritten] = QStringLiteral("W");
    return index;
}

int TtabVal::setValue(const QString &name, const QString &text)
{
    int i;
    Entry *e = find(name, &i);
    if (!e)
        return -1;
    e->cells[ColNew] = text;
    return markWritten(i);
}

int TtabVal::setNumber(const QString &name, double number)
{
    return setValue(name, formatNumber(number));
}

int TtabVal::appendValue(const QString &name, const QString &text)
{
    int i;
    Entry *e = find(name, &i);
    if (!e)
        return -1;
    QString &v = e->cells[ColNew];
    // For example, "" with "A" gives "A", and then "A" with "B" gives "A, B".
    if (v.isEmpty())
        v = text;
    else
        v += QStringLiteral(", ") + text;
    return markWritten(i);
}

int TtabVal::setFlagChar(const QString &name, int position, QChar ch)
{
    int i;
    Entry *e = find(name, &i);
    if (!e)
        return -1;
    if (position < 1)
        return i;
    QString &v = e->cells[ColNew];
    // For example, value "10" at position 4 with '1' is padded to "1000" and then becomes "1001".
    if (position > v.size())
        v += QString(position - v.size(), QLatin1Char('0'));
    v[position - 1] = ch;
    return markWritten(i);
}

QString TtabVal::getValue(const QString &name) const
{
    const int i = indexOf(name);
    return i < 0 ? QString() : m_entries.at(i).cells[ColNew];
}

int TtabVal::getIntValue(const QString &name) const
{
    bool ok = false;
    // Only whole numbers count: "12.5" and "x" give 0, and " 7 " gives 7.
    const int n = getValue(name).trimmed().toInt(&ok);
    return ok ? n : 0;
}

int TtabVal::countChanged(const QString &prefix)
{
    int count = 0;
    for (Entry &e : m_entries) {
        // The mark is cleared on every entry, also those outside the prefix, so afterwards only
        // the entries just counted carry "X".
        e.cells[ColChanged].clear();
        if (e.name().startsWith(prefix, Qt::CaseInsensitive) && e.cells[ColNew] != e.cells[ColLoaded]) {
            e.cells[ColChanged] = QStringLiteral("X");
            ++count;
        }
    }
    return count;
}

int TtabVal::copyColumn(int from, int to, const QString &name, int mode)
{
    // from may be 0, so names can be copied out, but to may not. With a name, mode is ignored and
    // 1 is returned.
    if (from < 0 || from >= ColumnCount || to < 1 || to >= ColumnCount)
        return -1;
    if (!name.isEmpty()) {
        int i;
        Entry *e = find(name, &i);
        if (!e)
            return -1;
        e->cells[to] = e->cells[from];
        return 1;
    }
    if (mode < 0 || mode > 2)
        return -1;
    int copied = 0;
    for (Entry &e : m_entries) {
        // Modes 1 and 2 keep target cells that already hold text; mode 2 also skips entries a
        // setter marked since loading.
        if (mode >= 1 && !e.cells[to].isEmpty())
            continue;
        if (mode == 2 && e.cells[ColWritten] == QLatin1String("W"))
            continue;
        e.cells[to] = e.cells[from];
        ++copied;
    }
    return copied;
}

void TtabVal::clearBuffer(int column)
{
    // With -1, names, kinds, widths and m_table stay, so a later saveRecord still writes the
    // now-empty values: 0 for numbers, NULL for date-times and "" for text.
    if (column == -1) {
        for (Entry &e : m_entries)
            for (int c = ColLoaded; c <= ColChanged; ++c)
                e.cells[c].clear();
        m_loaded = false;
        return;
    }
    if (column < 1 || column >= ColumnCount)
        return;
    for (Entry &e : m_entries)
        e.cells[column].clear();
}

int TtabVal::saveRecord(const QString &key)
{
    // Nothing loaded, or a failed load, means no table, and the database is not touched.
    if (m_table.isEmpty())
        return 0;
    QVariantList values;
    values.reserve(m_entries.size() + 1);
    // Values follow entry order without the A entries, with the key last; the assignments below
    // are built in the same order, so the positional placeholders line up.
    for (const Entry &e : m_entries)
        if (e.kind() != QLatin1String("A"))
            values << boundValue(e);
    if (values.isEmpty())
        return 0;
    // An empty key falls back to the loaded key; nonNull binds an empty one as "" rather than
    // NULL.
    values << nonNull(key.isEmpty() ? m_key : key);

    // The statement depends only on the table's fields: the prepared one of
    // the last save serves again on the same connection; a connection opened
    // anew since, or another table, gets a fresh one.
    const QSqlDatabase db = app().td ? app().td->database(TD::Main) : QSqlDatabase();
    // Reuse needs the same table, the same driver object and an open connection. If the reused
    // statement fails, nothing is reported; a fresh one is prepared and run below, and that one
    // reports its own error.
    if (m_saveQuery && m_saveTable == m_table && m_saveQuery->driver() == db.driver() && db.isOpen()) {
        for (int i = 0; i < values.size(); ++i)
            m_saveQuery->bindValue(i, values.at(i));
        if (m_saveQuery->exec())
            return m_saveQuery->numRowsAffected();
    }
    m_saveQuery.reset();
    QStringList assignments;
    assignments.reserve(m_entries.size());
    for (const Entry &e : m_entries)
        if (e.kind() != QLatin1String("A"))
            assignments << quoteIdentifier(e.name()) + QStringLiteral(" = ?");
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                            .arg(quoteIdentifier(m_table), assignments.join(QLatin1String(", ")),
                                 quoteIdentifier(m_keyField));
    if (!databaseReady(sql))
        return -1;
    auto q = std::make_unique<QSqlQuery>(db);
    if (!q->prepare(sql)) {
        reportError(q->lastError(), sql);
        return -1;
    }
    for (const QVariant &v : values)
        q->addBindValue(v);
    if (!q->exec()) {
        reportError(q->lastError(), sql);
        return -1;
    }
    const int rows = q->numRowsAffected();
    // The statement is kept only after a successful run, so a failed save leaves nothing to reuse.
    m_saveQuery = std::move(q);
    m_saveTable = m_table;
    return rows;
}
