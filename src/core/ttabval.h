#pragma once
// The record value buffer: one row of tCars or tParts as named text values,
// each with its loaded value, the value to write and a few marks. Editors and
// the import load a row, set fields by name, ask what changed and let the
// buffer write the whole row back with one UPDATE. One record at a time.
#include <QHash>
#include <QString>
#include <QVector>

#include <array>
#include <memory>

class QSqlQuery;
class TQuery;

class TtabVal
{
public:
    // The seven cells of an entry.
    enum Column {
        ColName = 0,    // field name
        ColLoaded = 1,  // value as loaded
        ColNew = 2,     // value saveRecord writes
        ColWritten = 3, // "W" when a setter wrote the field since loading
        ColChanged = 4, // "X" when countChanged found the field changed
        ColKind = 5,    // S text, A automatic number, D date-time, N integer, F float/decimal, M memo, "" other
        ColWidth = 6,   // width of a text field
        ColumnCount = 7
    };

    struct Entry {
        std::array<QString, ColumnCount> cells;
        const QString &name() const { return cells[ColName]; }
        const QString &kind() const { return cells[ColKind]; }
    };

    // Kinds of buffer: 1 vehicles (tCars/cID), 2 parts (tParts/pID).
    enum Kind { Cars = 1, Parts = 2 };

    TtabVal();
    ~TtabVal();

    // Empties the buffer and loads the row of the kind's table whose key field
    // equals key: one entry per field of the table in table order, values in
    // columns 1 and 2 (empty when no row matches). 1 row found, 0 no such row,
    // -1 unknown kind or database error (reported); then the buffer stays
    // empty and unbound, so a later save writes nothing.
    int loadRecord(int kind, const QString &key);
    // Takes every entry's value from the field of the same name in the query's
    // current row into columns 1 and 2 (empty when the query has no such
    // field). Names, kinds and marks stay.
    void loadFromQuery(const TQuery &query);

    // Setters return the entry's index, -1 when there is no such field (then
    // nothing changes). Each marks the entry "W".
    int setValue(const QString &name, const QString &text);
    // The number without decimals, rounded half away from zero ("2.5" -> "3").
    int setNumber(const QString &name, double number);
    // Appends ", " + text, or sets text when the value is empty.
    int appendValue(const QString &name, const QString &text);
    // Replaces the character at the 1-based position of the new value. Flag
    // strings are "0"/"1": a position beyond the end pads the value with "0"
    // up to it, so nothing is ever written outside the text. A position below
    // 1 changes nothing (the index is still returned).
    int setFlagChar(const QString &name, int position, QChar ch);

    // New value (column 2), empty when there is no such field.
    QString getValue(const QString &name) const;
    // New value as a whole number; 0 when missing or not a whole number.
    int getIntValue(const QString &name) const;
    // Entry index of a field (letter case ignored), -1 when unknown.
    int indexOf(const QString &name) const;

    // Number of entries whose name begins with prefix (letter case ignored)
    // and whose new value differs from the loaded one. Column 4 is cleared and
    // set to "X" for each counted entry.
    int countChanged(const QString &prefix);

    // With a name: copies that entry's cell from column from to column to.
    // Without: mode 0 copies the whole column, mode 1 only into empty target
    // cells, mode 2 only into empty target cells of entries not marked "W".
    // Returns the number of cells copied; -1 for an unknown name, a column out
    // of range (names, column 0, are never overwritten) or an unknown mode.
    int copyColumn(int from, int to, const QString &name = QString(), int mode = 0);
    // -1 empties columns 1 to 4 and marks the buffer not loaded (entries and
    // key value stay); another column number empties that column (1 to 6).
    void clearBuffer(int column);

    // Writes every entry except automatic numbers into the row whose key field
    // equals key (the loaded key when empty), as one UPDATE with bound values.
    // Empty integers and floats are written as 0, empty date-times as null.
    // Nothing is executed when there is nothing to write. Returns the number
    // of rows updated, -1 after an error (reported with the message window;
    // the buffer stays as it was). The statement is prepared once and reused
    // while the table and the database stay the same (imports save
    // thousands of rows in a row).
    int saveRecord(const QString &key = QString());

    int entryCount() const { return int(m_entries.size()); }
    const Entry &entry(int index) const { return m_entries.at(index); }
    const QString &cell(int index, int column) const { return m_entries.at(index).cells.at(column); }
    bool isLoaded() const { return m_loaded; }
    int kind() const { return m_kind; }
    const QString &keyValue() const { return m_key; }
    const QString &tableName() const { return m_table; }
    const QString &keyField() const { return m_keyField; }

    // Forgets the cached column descriptions (they are also dropped when a
    // different database is opened, or when a load finds the table changed).
    void invalidateColumnCache();

    // Kind letter of a declared column type; autoNumber marks the table's
    // automatic row number.
    static QString kindLetter(const QString &declaredType, bool autoNumber = false);
    // "%.0f" of the number rounded half away from zero; "0" for NaN/infinity.
    static QString formatNumber(double number);

private:
    // Column description of a table: empty entries (name, kind, width) and the
    // name lookup, read once per table and database.
    struct TableLayout {
        QVector<Entry> entries;
        QHash<QString, int> index; // lower-case name -> entry
    };
    const TableLayout *layout(const QString &table, bool reread);
    void reset();
    Entry *find(const QString &name, int *index);
    int markWritten(int index);

    QVector<Entry> m_entries;
    QHash<QString, int> m_index;
    QString m_table;
    QString m_keyField;
    QString m_key;
    int m_kind = 0;
    bool m_loaded = false;

    std::unique_ptr<QSqlQuery> m_saveQuery; // the last UPDATE of saveRecord, prepared
    QString m_saveTable;                    // the table it writes
    QHash<QString, TableLayout> m_layouts; // lower-case table name -> layout
    QString m_layoutFile;                  // database file the layouts belong to
};
