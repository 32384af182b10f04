#pragma once
// A named query of the data module: a statement with bound values and, once
// opened, a static snapshot of its rows (the cursor the lists and reports walk).
#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

class QSqlQuery;

class TD;

class TQuery
{
public:
    TQuery(TD *td, const QString &name, const QString &connectionName);
    ~TQuery();
    TQuery(const TQuery &) = delete;
    TQuery &operator=(const TQuery &) = delete;

    const QString &name() const { return m_name; }
    QSqlDatabase database() const;

    // Statement and values. Values from outside the program are always bound:
    // positional "?" (addBindValue) or named ":x" (bindValue).
    void setSql(const QString &sql);
    const QString &sql() const { return m_sql; }
    void addBindValue(const QVariant &value);
    void bindValue(const QString &placeholder, const QVariant &value);
    void clearBindings();
    // setSql + values in one call.
    void prepare(const QString &sql, const QVariantList &values = {});

    // The cursor (filled by TD::openQuery).
    bool isOpen() const { return m_open; }
    int recordCount() const { return int(m_rows.size()); }
    int fieldCount() const { return int(m_fields.size()); }
    const QStringList &fieldNames() const { return m_fields; }
    // Declared type of a field as the database reports it ("TEXT(50)", "INTEGER" ...).
    QString fieldType(int index) const { return m_types.value(index); }
    int fieldIndex(const QString &field) const; // -1 when unknown (letter case ignored)
    bool hasField(const QString &field) const { return fieldIndex(field) >= 0; }

    int row() const { return m_row; }
    bool eof() const { return m_row >= m_rows.size(); }
    bool bof() const { return m_row <= 0; }
    bool first();
    bool next();
    bool prior();
    bool last();
    bool seek(int row);  // scrolls and tells TD (data-set events)

    QVariant value(const QString &field) const;
    QVariant value(int index) const;
    QString text(const QString &field) const;      // null -> ""
    int toInt(const QString &field) const;         // null / not a number -> 0
    double toDouble(const QString &field) const;
    QDateTime dateTime(const QString &field) const;
    bool isNull(const QString &field) const;
    // The whole snapshot row; rows are kept for the life of the open cursor.
    const QVector<QVariant> &rowValues(int row) const { return m_rows.at(row); }
    // Puts a value the program has just written to the database into the
    // snapshot, so that a one-field change needs no re-open; false when the
    // row or the field is unknown.
    bool setRowValue(int row, const QString &field, const QVariant &value);
    // Finds the first row at or after from whose field equals value (text,
    // letter case ignored); -1 when none.
    int locate(const QString &field, const QVariant &value, int from = 0) const;

    int numRowsAffected() const { return m_affected; }
    QVariant lastInsertId() const { return m_lastId; }

private:
    friend class TD;
    void close();

    TD *m_td;
    QString m_name;
    QString m_connection;
    QString m_sql;
    QVariantList m_positional;
    QVector<QPair<QString, QVariant>> m_named;

    bool m_open = false;
    QStringList m_fields;
    QStringList m_types;
    QHash<QString, int> m_index; // lower-case name -> column
    QVector<QVector<QVariant>> m_rows;
    int m_row = 0;
    int m_affected = 0;
    QVariant m_lastId;

    // The prepared statement, kept while the text stays the same so that
    // loops re-bind instead of preparing again.
    std::unique_ptr<QSqlQuery> m_statement;
    QString m_preparedSql;
};
