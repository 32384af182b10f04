#pragma once
// Table descriptions: XML files ("tableDesc*.txt") that describe tables with
// their fields (name, type, size, default) and indexes. The administrator
// compares them with the live database to see where its structure differs,
// and writes them from a database that is known to be right. Nothing in the
// database is changed by either.
//
// File format:
//   <table name="tCars">
//     <fields>
//       <field name="cID" type="varchar" size="40" default="&quot;&quot;"/>
//     </fields>
//     <indexies>
//       <index name="cID_primaryKey" fields="cID" primary="1" unique="1"/>
//     </indexies>
//   </table>
//
// Types are the provider's type names (or their codes): smallint 2, integer 3,
// single 4, double 5, currency 6, datetime 7, bit 11, byte 17, guid 72,
// varbinary 128, varchar 130 (text and memo), decimal 131, autoincrement "3x".
// Sizes: numbers precision[,scale], texts their width, none for dates and
// automatic numbers.
//
// Defaults are compared as values: one pair of enclosing quotes is removed, so
// the empty quoted text ("" or '') a description gives a text column equals a
// column without a default; numbers compare by value, yes/no values as 1/0.
#include "core/td.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// One line of the comparison grid.
struct TableDescRow {
    QString table;
    QString name;
    QString type;          // provider type code ("130", "3x")
    QString size;
    QString defaultValue;
    // Name, type, size, default: '-' not compared, 'v' equal, 'o' different
    // (the description's value is then shown in that column).
    QString status = QStringLiteral("----");
    bool error = false;    // a file that could not be used: name holds the message
};

// An index as a description lists it (read, not compared).
struct TableDescIndex {
    QString table;
    QString name;
    QStringList attributes; // "key=value" of every other attribute
};

struct TableDescResult {
    QVector<TableDescRow> rows;
    QVector<TableDescIndex> indexes;
    QStringList errors; // one line per file problem, also present as error rows
    int files = 0;      // files read
};

// The provider's view of a declared column type.
struct ProviderType {
    QString code;  // "130", "3x"; "0" for a type without a provider code
    QChar kind;    // 'N' number, 'D' date, 'G' identifier, 'S' text, 'A' automatic number, '?' unknown
    QString size;
};

// Provider type of an SQLite declared type. autoNumber: the column is the
// table's only primary key column (with declared type INTEGER SQLite numbers
// it by itself).
ProviderType providerType(const QString &declaredType, bool autoNumber = false);
// Type name <-> code ("varchar" <-> "130"); empty when unknown. codeOfTypeName
// also takes a code as it is.
QString codeOfTypeName(const QString &typeName);
QString typeNameOfCode(const QString &code);
QChar kindOfCode(const QString &code);
// Whether two defaults mean the same value for a column of that type code.
bool defaultsEqual(const QString &a, const QString &b, const QString &typeCode);
// A default as a value: enclosing quotes or parentheses removed, NULL empty.
QString defaultAsValue(const QString &text);

// The comparison, without any window.
class TableDescComparer
{
public:
    explicit TableDescComparer(TD &td, TD::Connection connection = TD::Main);

    // The provider's column schema of a table, every status "----".
    QVector<TableDescRow> columnRows(const QString &table) const;
    // Compares one description (the XML text of a file) and appends its rows.
    // False when the text is not a usable description (an error row is added).
    bool compareDocument(const QString &fileName, const QByteArray &xml);
    // Compares every file of the folder matching mask, in name order.
    void compareFolder(const QString &folder, const QString &mask = QStringLiteral("tableDesc*.txt"));

    const TableDescResult &result() const { return m_result; }

private:
    void addError(const QString &fileName, const QString &message);
    void compareTable(const QString &table, const QVector<TableDescRow> &fields);

    TD &m_td;
    TD::Connection m_connection;
    TableDescResult m_result;
};

// Compares the descriptions of a folder with the database of a connection of
// the data module (app().td).
TableDescResult compareTableDescriptions(const QString &folder, const QString &mask = QStringLiteral("tableDesc*.txt"),
                                         TD::Connection connection = TD::Main);

// Writes one description "tableDesc_<table>.txt" per table of the database
// into folder. Returns the number of files written; problems go to errors.
int writeTableDescriptions(const QString &folder, TD::Connection connection = TD::Main, QStringList *errors = nullptr);
// The description of one table as XML text (for writeTableDescriptions).
QByteArray tableDescriptionXml(TD &td, TD::Connection connection, const QString &table);

// The administrator's window: a folder, "Porovnat" and the grid of rows;
// cells that differ are light red.
class TxTableDesc : public QDialog
{
    Q_OBJECT
public:
    explicit TxTableDesc(QWidget *parent = nullptr);

    // Opens the window modally through the dialog service; with a folder the
    // comparison runs at once.
    static int showFor(const QString &folder, QWidget *parent = nullptr);

    void setFolder(const QString &folder);
    QString folder() const;
    // Compares the folder's descriptions and fills the grid.
    void compare();
    // Writes the descriptions of the database into the folder.
    void writeDescriptions();
    // Asks for the folder with the folder chooser.
    void chooseFolder();

    const TableDescResult &result() const { return m_result; }
    QTableWidget *grid() const { return m_grid; }

    enum Column { ColTable, ColName, ColType, ColSize, ColDefault, ColStatus, ColumnCount };

private:
    void fillGrid();

    QLineEdit *m_folder = nullptr;
    QPushButton *m_choose = nullptr;
    QPushButton *m_compare = nullptr;
    QPushButton *m_write = nullptr;
    QTableWidget *m_grid = nullptr;
    QLabel *m_info = nullptr;
    TableDescResult m_result;
};
