#pragma once
// The stock grids: a table view over the snapshot of a list query (tCar or
// tPart). The model reads the rows straight from the query, the delegate
// draws every cell by the list's cell rules, the header keeps the title
// colours. Nothing here writes data: clicks are reported by signals.
#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QHeaderView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVector>

class TQuery;

// One grid column as loaded from xColumnList.
struct StockColumn {
    QString key;        // the row's key after "car." / "part." ("sigName" for the make)
    QString field;      // the field shown ("sigName" becomes cmSignName)
    QString title;
    int width = 60;     // width while loaded; the header holds the live width
    int storedWidth = 60; // last width known while visible
    bool visible = true;
    Qt::Alignment align = Qt::AlignLeft;
};

// ---- pure cell rules (tested without a grid) ----

// Web colour of the colour cell: six hex digits; empty is white, "FFFFFE" shows as FFFFE1.
QColor cellColorValue(const QString &value);
// Metallic mark picture name, or empty when the vehicle is not metallic.
QString metallicMarkName(const QString &color, const QString &colorMet);
// The silver prefix of a VIN cell: its length as two digits, empty for no VIN.
QString vinLengthText(const QString &vin);
// Background of the state cell: grid colour, light green with a portal id,
// sky blue with a portal id in synchronisation state 2.
QColor stateCellColor(const QString &wid, const QString &wState, const QColor &gridColor);
// Dealer edition: the logo index to draw for the flag string at position
// pos (1-based), or -1 when the flag there is not "1".
int advertLogoIndex(const QString &flags, int pos);
// Editorial edition: the "Č" box (first flag) and the "M" box (15th flag).
bool editorialPrintBox(const QString &flags);
bool editorialWebBox(const QString &flags);
// Display text of a date-time value: "dd.MM.yyyy", empty when not positive.
QString dateCellText(const QVariant &value);
// Number text of a price cell (the currency is drawn beside it).
QString priceCellText(const QVariant &value);
// Row background: white, light yellow for odd record numbers (row 0 is record 1).
QColor rowBackground(int row);

// A picture of the grid: the loaded one when the resources have it, else a
// small drawn stand-in (imgCheck0/1, imgFoto1/2, imgMet0/1).
QPixmap gridPicture(const QString &name);

class StockModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    StockModel(const QString &list, QObject *parent = nullptr);

    QString list() const { return m_list; }
    void setDataset(TQuery *dataset);
    TQuery *dataset() const { return m_dataset; }

    void setColumns(const QVector<StockColumn> &columns);
    const QVector<StockColumn> &columns() const { return m_columns; }
    StockColumn &column(int logical) { return m_columns[logical]; }

    // Around a re-open of the dataset: the view forgets the old rows.
    void beginReopen();
    void endReopen();
    // One row's values changed in the snapshot: the view repaints that row.
    void rowChanged(int row);

    // Title colours; the order column's title takes the accent.
    void setTitleColors(const QColor &base, const QColor &accent, int accentColumn);
    QColor titleColor(int logical) const;

    // Field index of the snapshot (-1 unknown), cached per open.
    int fieldIndex(const QString &field) const;
    QVariant rowValue(int row, const QString &field) const;
    QString rowText(int row, const QString &field) const;
    // The text of a cell by the column rules (what the delegate draws as text).
    QString cellText(int row, int logical) const;
    // Drawing rule of a column (decided from its field when the columns are set).
    int rule(int logical) const { return m_rules.value(logical); }
    bool isDateColumn(int logical) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString m_list;
    TQuery *m_dataset = nullptr;
    QVector<StockColumn> m_columns;
    QVector<int> m_rules;
    mutable QHash<QString, int> m_fieldCache; // per open
    mutable QVector<bool> m_dateColumns;      // per open
    QColor m_base = Qt::lightGray;
    QColor m_accent = Qt::darkGray;
    int m_accentColumn = -1;
};

class StockDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit StockDelegate(StockModel *model, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    StockModel *m_model;
};

// Title row: centred titles on the scheme colours, pointing-hand cursor.
class StockHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit StockHeader(QWidget *parent = nullptr);
    // The title as drawn in its section: whole when it fits, else cut at the
    // end with "…" (never in the middle).
    QString shownTitle(int logicalIndex) const;

signals:
    void rightClicked();

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *e) override;
};

class StockGrid : public QTableView
{
    Q_OBJECT
public:
    // list: "car" or "part".
    explicit StockGrid(const QString &list, QWidget *parent = nullptr);

    QString list() const { return m_model->list(); }
    StockModel *stockModel() const { return m_model; }
    StockHeader *titleHeader() const { return m_header; }
    // Field of a grid column (logical index) and the column of a field (-1 none).
    QString fieldAt(int column) const;
    int columnOf(const QString &field) const;
    // Makes row the current row without telling the dataset again.
    void setCurrentRow(int row);
    int currentRow() const;

    static constexpr int kRowHeight = 18;

signals:
    void selectCellClicked(int row);   // left press and release on one sSelect cell of a data row
    void stateCellClicked(int row);    // the same on an sState cell
    void spacePressed();
    void enterPressed();               // Enter or Return: open the current record
    void deletePressed();              // Delete: delete the current record (asked first)
    void recordDoubleClicked(int row); // not on sSelect/sState, list not empty
    void rowContextMenu(int row, const QPoint &globalPos); // vehicle grid: right press and release on one data cell
    void titleClicked(int column);     // left press and release on one title cell
    void titleRightClicked();          // column chooser

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void onCurrentRowChanged(const QModelIndex &current, const QModelIndex &previous);

    StockModel *m_model;
    StockHeader *m_header;
    QPersistentModelIndex m_pressed;
    Qt::MouseButton m_pressedButton = Qt::NoButton;
    bool m_syncing = false;
};
