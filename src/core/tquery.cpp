/*
 * Holds SQL text with positional and named bindings, plus a result kept in memory: field names and
 * types, a lowercased name-to-column map and rows of QVariant. The cursor m_row moves with first,
 * next, prior, last and seek; an index equal to the row count means no current row. Each move that
 * lands on a row notifies the TD. Value accessors read the current row and return empty or zero
 * results when off a row or given an unknown field; close empties the result.
 */
#include "core/tquery.h"
#include "core/td.h"

#include <QSqlQuery>

TQuery::TQuery(TD *td, const QString &name, const QString &connectionName)
    : m_td(td), m_name(name), m_connection(connectionName)
{
}

QSqlDatabase TQuery::database() const
{
    // The false argument takes the connection without opening it.
    return QSqlDatabase::database(m_connection, false);
}

TQuery::~TQuery() = default;

void TQuery::setSql(const QString &sql)
{
    m_sql = sql;
    // New SQL drops the bindings of the old one.
    clearBindings();
}

void TQuery::addBindValue(const QVariant &value)
{
    m_positional.append(value);
}

// A placeholder bound again keeps its place and gets the new value.
void TQuery::bindValue(const QString &placeholder, const QVariant &value)
{
    for (auto &p : m_named) {
        if (p.first == placeholder) {
            p.second = value;
            return;
        }
    }
    m_named.append({placeholder, value});
}

void TQuery::clearBindings()
{
    m_positional.clear();
    m_named.clear();
}

void TQuery::prepare(const QString &sql, const QVariantList &values)
{
    setSql(sql);
    // setSql has just cleared the bindings; the given values become the positional ones.
    m_positional = values;
}

int TQuery::fieldIndex(const QString &field) const
{
    // Names match without regard to case; an unknown name gives -1.
    return m_index.value(field.toLower(), -1);
}

bool TQuery::first()
{
    return seek(0);
}

bool TQuery::next()
{
    // The cursor stops at the end position. With 3 rows and the cursor on row 2, it moves to 3,
    // sends no notice and returns false.
    if (m_row < m_rows.size())
        ++m_row;
    if (m_row < m_rows.size())
        m_td->notifyScrolled(*this);
    return m_row < m_rows.size();
}

bool TQuery::prior()
{
    // On the first row or at -1, it returns false without moving.
    if (m_row <= 0)
        return false;
    return seek(m_row - 1);
}

bool TQuery::last()
{
    // With no rows this seeks -1, which parks at the end and returns false.
    return seek(int(m_rows.size()) - 1);
}

bool TQuery::seek(int row)
{
    // Any row out of range parks the cursor at the end, so value() then returns an invalid
    // QVariant.
    if (row < 0 || row >= m_rows.size()) {
        m_row = int(m_rows.size());
        return false;
    }
    m_row = row;
    m_td->notifyScrolled(*this);
    return true;
}

QVariant TQuery::value(int index) const
{
    if (m_row < 0 || m_row >= m_rows.size() || index < 0 || index >= m_fields.size())
        return {};
    return m_rows.at(m_row).at(index);
}

QVariant TQuery::value(const QString &field) const
{
    return value(fieldIndex(field));
}

QString TQuery::text(const QString &field) const
{
    const QVariant v = value(field);
    return v.isNull() ? QString() : v.toString();
}

int TQuery::toInt(const QString &field) const
{
    bool ok = false;
    const QVariant v = value(field);
    int n = v.toInt(&ok);
    // Falls back to reading the text as a number and truncating, so " 12.7" gives 12; text that is
    // not a number gives 0.
    if (!ok) {
        const double d = v.toString().trimmed().toDouble(&ok);
        n = ok ? int(d) : 0;
    }
    return n;
}

double TQuery::toDouble(const QString &field) const
{
    bool ok = false;
    double d = value(field).toDouble(&ok);
    return ok ? d : 0.0;
}

QDateTime TQuery::dateTime(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString s = v.toString().trimmed();
    // The formats are tried in order and the first valid result wins; none valid gives an invalid
    // QDateTime.
    for (const char *f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd", "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy"}) {
        const QDateTime d = QDateTime::fromString(s, QLatin1String(f));
        if (d.isValid())
            return d;
    }
    return {};
}

bool TQuery::isNull(const QString &field) const
{
    return value(field).isNull();
}

// Compares as text without regard to case from row from (negative counts as 0), returning the row
// index or -1; the cursor does not move.
int TQuery::locate(const QString &field, const QVariant &value, int from) const
{
    const int col = fieldIndex(field);
    if (col < 0)
        return -1;
    const QString wanted = value.toString();
    for (int r = std::max(0, from); r < m_rows.size(); ++r)
        if (m_rows.at(r).at(col).toString().compare(wanted, Qt::CaseInsensitive) == 0)
            return r;
    return -1;
}

void TQuery::close()
{
    m_open = false;
    m_fields.clear();
    m_types.clear();
    m_index.clear();
    m_rows.clear();
    m_row = 0;
}

// Changes only the cached rows and only when the query is open and the row and field exist; no
// scroll notice is sent.
bool TQuery::setRowValue(int row, const QString &field, const QVariant &value)
{
    const int column = fieldIndex(field);
    if (!m_open || column < 0 || row < 0 || row >= m_rows.size())
        return false;
    m_rows[row][column] = value;
    return true;
}
