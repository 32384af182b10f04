#pragma once
// Codebook lists of the editors: drop-down lists filled from a codebook table,
// each item carrying the seven texts of a list item record (shown text in the
// second, value in the fourth, up to three extra texts in the fifth to
// seventh). Query results are read once per database and statement and kept
// as ready item models, so opening an editor again costs no database work.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>

class QComboBox;
class QStandardItemModel;

// The seven texts attached to a list item.
struct ComboRecord {
    std::array<QString, 7> texts;
    const QString &shown() const { return texts[1]; }
    const QString &value() const { return texts[3]; }
    const QString &extra(int k) const { return texts[4 + k]; } // k 0..2
};

// Item data role holding the record's texts (a QStringList of seven).
constexpr int kComboRecordRole = 0x0100 + 7; // Qt::UserRole + 7

// A codebook statement: table, columns (shown, value, up to three extras),
// an optional condition with bound values and an optional order.
struct CodebookQuery {
    CodebookQuery(QString table_, QStringList columns_, QString where_ = {}, QVariantList values_ = {},
                  QString order_ = {})
        : table(std::move(table_)), columns(std::move(columns_)), where(std::move(where_)),
          values(std::move(values_)), order(std::move(order_))
    {
    }
    QString table;
    QStringList columns;
    QString where;          // e.g. "tgrTyp = ?"; empty for all rows
    QVariantList values;    // bound to the condition's "?"
    QString order;          // e.g. "aOrder, aName"; empty for none
    QString sql() const;
};

namespace codebook {

// Rows of a codebook statement (each row the texts of the listed columns),
// read once per database file and statement.
const QVector<QStringList> &rows(const CodebookQuery &query);
// The ready item model of a statement (shared; never change it).
QStandardItemModel *model(const CodebookQuery &query);
// Forgets every cached list (the codebooks were changed by a download).
void clearCache();
// Number of statements that really ran against the database (for tests).
int queriesRun();

// A model of records built from rows of texts (shown, value, extras).
QStandardItemModel *modelFromRows(const QVector<QStringList> &rows, QObject *parent);
ComboRecord recordFromRow(const QStringList &row);

} // namespace codebook

// Fills the list from the codebook (no item selected afterwards).
void codebookFill(QComboBox *list, const CodebookQuery &query);
// Text k of the selected item: 0 shown, 1 value, 2 to 4 extras; empty when none.
QString codebookText(const QComboBox *list, int k);
// Text k of the item at index.
QString codebookItemText(const QComboBox *list, int index, int k);
// Selects the first item whose text k equals text, or none (-1); the index.
int codebookSelect(QComboBox *list, const QString &text, int k);
