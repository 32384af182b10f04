/*
 * Builds and runs the SQL behind the vehicle and part stock lists and owns the widgets that steer
 * them: the two grids, the vehicle-type tool bar with its make menu, the part-category button with
 * its tree pop-up, and the editorial make and advertiser combos. Each button, combo or title click
 * records a keyed filter or an order in StockLists, then calls carListRefresh or partListRefresh.
 * Those compose the statement from the joins, the filters and the order, reopen the dataset
 * between the model's beginReopen and endReopen, put the former record back as current and refresh
 * the status texts. Column layout travels between xColumnList and the grid header through
 * columnsLoad and columnsSave. Titles and button texts are set again from the dictionary whenever
 * the language changes.
 */
#include "mainwindow/stocklists.h"

#include "core/app.h"
#include "core/td.h"
#include "core/textformat.h"
#include "core/tquery.h"
#include "core/ts.h"
#include "records/tpart.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Codes of the vehicle-type buttons, in bar order. "ALL" clears the type filter, and "O" also
// carries the make menu. translate walks the same array to relabel the buttons.
const char *const kCarTypeCodes[] = {"ALL", "O", "M", "N", "B", "P", "S", "L", "A", "W"};

const QString kAsc = QStringLiteral("ASC");
const QString kDesc = QStringLiteral("DESC");

// Returns an empty text while no dictionary exists, so the code can run before the application's
// text service is set up.
QString text(const QString &key)
{
    return app().ts ? app().ts->getText(key) : QString();
}

// Same as text, but through getTextQuiet. It is used where a missing key should not be reported,
// as for the initial order caption built in the constructor.
QString quietText(const QString &key)
{
    return app().ts ? app().ts->getTextQuiet(key) : QString();
}

bool isCarList(const QString &list)
{
    return list.compare(QLatin1String("car"), Qt::CaseInsensitive) == 0;
}

// A combo box that fills its items each time it drops down.
class DropFillCombo : public QComboBox
{
public:
    // fill is called with the combo on every drop-down.
    DropFillCombo(std::function<void(QComboBox *)> fill, QWidget *parent) : QComboBox(parent), m_fill(std::move(fill)) {}
    // Refills the items before the list opens, so makes and advertisers added since the last
    // drop-down appear. The selection is restored by its item data; when that value no longer
    // exists, the first item (the "all" entry) is selected.
    void showPopup() override
    {
        const QVariant current = currentData();
        m_fill(this);
        const int i = findData(current);
        setCurrentIndex(i >= 0 ? i : 0);
        QComboBox::showPopup();
    }

private:
    std::function<void(QComboBox *)> m_fill;
};

// The category drop-down: tells when it closes.
class PopupFrame : public QFrame
{
public:
    // As a Qt::Popup the frame closes on any click outside it, and that close reaches hideEvent.
    PopupFrame(std::function<void()> onHide, QWidget *parent)
        : QFrame(parent, Qt::Popup), m_onHide(std::move(onHide))
    {
        setFrameShape(QFrame::StyledPanel);
    }

protected:
    // Runs the callback after the base handling on every hide, whether a category was chosen or
    // the user dismissed the pop-up.
    void hideEvent(QHideEvent *e) override
    {
        QFrame::hideEvent(e);
        m_onHide();
    }

private:
    std::function<void()> m_onHide;
};

// Items "value|name" of the editorial combos: the name is shown, the value kept.
void addPair(QComboBox *combo, const QString &value, const QString &name)
{
    combo->addItem(name, value);
}

} // namespace

// Registers status keys carPan00..carPan03 and partPan00..partPan03 (two-digit, zero-padded
// index). m_status is keyed in lower case, so later lookups in any case find them.
StockLists::StockLists(QObject *parent) : QObject(parent)
{
    for (const char *list : {"car", "part"})
        for (int i = 0; i < 4; ++i) {
            const QString key = QStringLiteral("%1Pan%2").arg(QLatin1String(list)).arg(i, 2, 10, QLatin1Char('0'));
            m_statusKeys << key;
            m_status.insert(key.toLower(), QString());
        }
    // Quiet, so building the initial order captions does not report keys the dictionary may not
    // have yet.
    initOrder(true);

    m_carGrid = new StockGrid(QStringLiteral("car"));
    m_partGrid = new StockGrid(QStringLiteral("part"));
    if (app().td) {
        // The grids read their rows straight from the shared tCar and tPart queries, so they are
        // bound only when the data layer exists.
        m_carGrid->stockModel()->setDataset(carDataset());
        m_partGrid->stockModel()->setDataset(partDataset());
        // Code that scrolls a list's dataset moves the grid along.
        connect(app().td, &TD::datasetScrolled, this, [this](const QString &name, int row) {
            // Dataset names are compared case-insensitively, and scrolling any other dataset is
            // ignored.
            StockGrid *g = name.compare(QLatin1String("tCar"), Qt::CaseInsensitive) == 0    ? m_carGrid.data()
                           : name.compare(QLatin1String("tPart"), Qt::CaseInsensitive) == 0 ? m_partGrid.data()
                                                                                            : nullptr;
            // The current-row check keeps the grid from being moved again to the row it already
            // shows.
            if (g && g->currentRow() != row)
                g->setCurrentRow(row);
        });
    }
    for (StockGrid *g : {m_carGrid.data(), m_partGrid.data()}) {
        const QString list = g->list();
        // The list name is captured by value, so each grid's title clicks reorder its own list.
        connect(g, &StockGrid::titleClicked, this, [this, list](int column) { orderByColumn(list, column); });
    }

    buildCarTypeBar();
    buildPartCategoryBar();
    buildEditorialPanel();

    if (app().ts) {
        // The hook can outlive this object. The guarded pointer becomes null on destruction, and
        // the hook then does nothing.
        QPointer<StockLists> self(this);
        app().ts->dictionary().addTranslateHook([self] {
            if (self)
                self->translate();
        });
    }
}

// The grids and bars are created without a parent. Whatever the main window put into a layout gets
// a parent and is deleted by Qt; the rest would leak, so it is deleted here.
StockLists::~StockLists()
{
    // Widgets the main window did not take over are ours.
    for (QWidget *w : {static_cast<QWidget *>(m_carGrid.data()), static_cast<QWidget *>(m_partGrid.data()),
                       static_cast<QWidget *>(m_carTypeBar.data()), m_partKatBar.data(), m_redakce.data()})
        if (w && !w->parent())
            delete w;
}

// ---- filters ----

void StockLists::listFilterSet(const QString &key, const QString &condition, const QString &description,
                               const QVariantList &values)
{
    // Keys compare case-insensitively, and an existing filter is updated in place. This keeps its
    // place in the list, so the order of its condition among the others and of its bound values
    // stays the same.
    for (Filter &f : m_filters) {
        if (f.key.compare(key, Qt::CaseInsensitive) == 0) {
            f.condition = condition;
            f.description = description;
            f.values = values;
            return;
        }
    }
    // A new key goes to the end. Its condition and values are then the last ones added to the
    // WHERE clause and the bind list.
    m_filters.append({key, condition, description, values});
}

void StockLists::listFilterClear(const QString &key)
{
    // Removes at most one entry, since listFilterSet never stores two filters with the same key.
    for (int i = 0; i < m_filters.size(); ++i) {
        if (m_filters.at(i).key.compare(key, Qt::CaseInsensitive) == 0) {
            m_filters.removeAt(i);
            return;
        }
    }
}

// A prefix such as "car." counts one list's filters, while a full key such as "part.partKat" tells
// whether that single filter is set.
int StockLists::listFilterCount(const QString &prefix) const
{
    int n = 0;
    for (const Filter &f : m_filters)
        if (f.key.startsWith(prefix, Qt::CaseInsensitive))
            ++n;
    return n;
}

// Descriptions are joined with a bare comma in filter order; no filters give an empty string.
QString StockLists::filterDescriptions(const QString &prefix) const
{
    QStringList parts;
    for (const Filter &f : m_filters)
        if (f.key.startsWith(prefix, Qt::CaseInsensitive))
            parts << f.description;
    return parts.join(QLatin1Char(','));
}

// ---- composition ----

const QVector<StockLists::Join> &StockLists::carJoins()
{
    // Keys name the joins, and each clause is appended in this order behind the base table. The
    // statement opens one parenthesis per join, so changing the number of entries keeps the
    // brackets balanced by itself.
    static const QVector<Join> joins = {
        {QStringLiteral("carTyp"), QStringLiteral("LEFT OUTER JOIN cCarTy ON tCars.cType = cCarTy.typValue")},
        {QStringLiteral("carModel"),
         QStringLiteral("LEFT OUTER JOIN cCarMod ON (tCars.cSign = cCarMod.cmSignID AND cCarMod.cmLevel = 0)")},
        {QStringLiteral("carSkeleton"), QStringLiteral("LEFT OUTER JOIN cCarSk ON tCars.cSignSke = cCarSk.skeValue")},
        {QStringLiteral("carFuel"), QStringLiteral("LEFT OUTER JOIN cFuel ON tCars.cFuel = cFuel.fueValue")},
        {QStringLiteral("carOwner"), QStringLiteral("LEFT OUTER JOIN tUser ON tCars.cUID = tUser.uwID")},
    };
    return joins;
}

const QVector<StockLists::Join> &StockLists::partJoins()
{
    // The part tables carry aliases (tp, pk, cm), and the conditions and order expressions built
    // for parts refer to tp.
    static const QVector<Join> joins = {
        {QStringLiteral("partKat"), QStringLiteral("LEFT OUTER JOIN cPartKat pk ON tp.pKatID = pk.pKatID")},
        {QStringLiteral("partCar"), QStringLiteral("LEFT OUTER JOIN cCarMod cm ON (tp.pSign = cm.cmSignID AND cm.cmLevel = 0)")},
        {QStringLiteral("carOwner"), QStringLiteral("LEFT OUTER JOIN tUser ON tp.pUID = tUser.uwID")},
    };
    return joins;
}

// The bound values are appended to values in the same order as the "?" placeholders appear in the
// filter conditions. Passing a null values pointer builds only the text.
QString StockLists::composeQuery(bool cars, QVariantList *values) const
{
    const QVector<Join> &joins = cars ? carJoins() : partJoins();
    QStringList lines;
    lines << QStringLiteral("SELECT *");
    // With the five vehicle joins this gives "FROM (((((tCars", and each join line then closes one
    // bracket, e.g. "LEFT OUTER JOIN cCarTy ON ...)".
    lines << QStringLiteral("FROM ") + QString(joins.size(), QLatin1Char('(')) +
                 (cars ? QStringLiteral("tCars") : QStringLiteral(" tParts tp"));
    for (const Join &j : joins)
        lines << j.clause + QLatin1Char(')');
    // Deleted rows (wDel set) never show. Vehicles additionally need a non-empty type, because the
    // type buttons filter on cType.
    QString where = cars ? QStringLiteral("WHERE (tCars.wDel IS NULL OR tCars.wDel = '') AND COALESCE(tCars.cType, '') <> ''")
                         : QStringLiteral("WHERE (tp.wDel IS NULL OR tp.wDel = '')");
    const QString prefix = cars ? QStringLiteral("car.") : QStringLiteral("part.");
    QStringList conditions;
    for (const Filter &f : m_filters) {
        // Only filters of this list's prefix apply, so vehicle filters never reach the part
        // statement.
        if (!f.key.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        conditions << f.condition;
        if (values)
            values->append(f.values);
    }
    if (!conditions.isEmpty())
        where += QStringLiteral(" AND ") + conditions.join(QStringLiteral(" AND "));
    lines << where;

    // The order field comes from xColumnList: only a field of the list's own
    // tables goes into the statement, anything else orders by the default.
    const Order &stored = cars ? m_carOrder : m_partOrder;
    // An order field not found among the list's tables falls back to the default make or category
    // order, so the stored order is left untouched yet never produces an unknown column.
    const Order o = orderFieldKnown(cars, stored.field) ? stored : initialOrder(cars, true);
    QString expr = o.field;
    if (expr.compare(QLatin1String("sState"), Qt::CaseInsensitive) == 0) {
        // The flag of the current advertising position.
        const int pos = app().ts ? app().ts->getSpecInt(cars ? QStringLiteral("inzPos") : QStringLiteral("partInzPos")) : 0;
        // Sorting by the state column sorts by one character of the magazine flags. With inzPos 3
        // on vehicles this becomes "SUBSTR(cMagazine, 3, 1)"; without the text service the
        // position is 0.
        expr = QStringLiteral("SUBSTR(%1, %2, 1)").arg(cars ? QStringLiteral("cMagazine") : QStringLiteral("pMagazine")).arg(pos);
    }
    // Texts in Czech alphabetical order (ŠKODA among the S, CH after H).
    lines << QStringLiteral("ORDER BY ") +
                 TD::czechOrder(expr + QLatin1Char(' ') + o.direction +
                                (cars ? QStringLiteral(",cmSignName,cSignMod,cSignType")
                                      : QStringLiteral(",pKatPath,cmSignName,pSignMod,pParams")));
    return lines.join(QLatin1Char('\n'));
}

QString StockLists::composeCarQuery(QVariantList *values) const
{
    return composeQuery(true, values);
}

QString StockLists::composePartQuery(QVariantList *values) const
{
    return composeQuery(false, values);
}

TQuery *StockLists::carDataset() const
{
    // A reference to the data layer's named query. All callers share the same object, so the grids
    // see whatever it was last opened with.
    return app().td ? &app().td->query(QStringLiteral("tCar")) : nullptr;
}

TQuery *StockLists::partDataset() const
{
    return app().td ? &app().td->query(QStringLiteral("tPart")) : nullptr;
}

// beginReopen and endReopen bracket the open, so the view drops its old rows before the snapshot
// changes and counts the new ones afterwards. A null grid skips both calls, for datasets no grid
// shows. Success means openQuery returned exactly 1.
bool StockLists::openList(StockGrid *grid, TQuery &q, const QString &sql, const QVariantList &values)
{
    if (grid)
        grid->stockModel()->beginReopen();
    q.prepare(sql, values);
    const bool ok = app().td->openQuery(q) == 1;
    if (grid)
        grid->stockModel()->endReopen();
    return ok;
}

void StockLists::setListStatus(bool cars, TQuery &q)
{
    const Order &o = cars ? m_carOrder : m_partOrder;
    const QString list = cars ? QStringLiteral("car") : QStringLiteral("part");
    // Panel 0 reads the caption plus the record count, e.g. "Vehicles 125".
    m_status[list + QStringLiteral("pan00")] =
        text(cars ? QStringLiteral("Order.Cars") : QStringLiteral("Order.Parts")) + QLatin1Char(' ') + QString::number(q.recordCount());
    // Panel 1 fills the Order.Text pattern with the ascending/descending word and the order's
    // caption.
    m_status[list + QStringLiteral("pan01")] =
        fmt(text(QStringLiteral("Order.Text")),
            text(o.direction == kDesc ? QStringLiteral("Order.Desc") : QStringLiteral("Order.Asc")), o.caption);
}

// Updates only the order and count panels, without re-running the query. A closed or absent
// dataset leaves the status unchanged and sends no signal.
void StockLists::listStatusRefresh(bool cars)
{
    TQuery *q = cars ? carDataset() : partDataset();
    if (!q || !q->isOpen())
        return;
    setListStatus(cars, *q);
    emit statusChanged();
}

// dataset lets the same statement be opened into another query. Only the main tCar query has its
// grid, current record and status updated.
void StockLists::carListRefresh(TQuery *dataset)
{
    TQuery *mainList = carDataset();
    if (!mainList)
        return;
    TQuery &q = dataset ? *dataset : *mainList;
    const bool isMain = &q == mainList;
    QVariantList values;
    const QString sql = composeCarQuery(&values);
    // The last statement is kept and announced before opening, including for secondary datasets.
    m_lastCarQuery = sql;
    emit carQueryComposed(sql);
    if (!isMain) {
        openList(nullptr, q, sql, values);
        return;
    }
    m_status[QStringLiteral("carpan02")] = filterDescriptions(QStringLiteral("car."));
    // The current vehicle is remembered by cID so it can be found again in the new snapshot, even
    // when new filters or ordering move it.
    const QString keep = q.isOpen() && !q.eof() ? q.text(QStringLiteral("cID")) : QString();
    if (openList(m_carGrid, q, sql, values)) {
        // If the vehicle is gone (or none was current), the first row is taken. An empty result
        // leaves row at -1, and the grid then has no current row.
        int row = keep.isEmpty() ? -1 : q.locate(QStringLiteral("cID"), keep);
        if (row < 0 && q.recordCount() > 0)
            row = 0;
        if (row >= 0)
            q.seek(row);
        m_carGrid->setCurrentRow(row);
        setListStatus(true, q);
    }
    // Sent even when the open failed, since the filter description in panel 2 has already changed.
    emit statusChanged();
}

void StockLists::partListRefresh(PartKeep mode)
{
    TQuery *qp = partDataset();
    if (!qp)
        return;
    TQuery &q = *qp;
    QVariantList values;
    const QString sql = composePartQuery(&values);
    m_status[QStringLiteral("partpan02")] = filterDescriptions(QStringLiteral("part."));
    // Two ways of keeping the place: the record by its pID, or just the row number. keepRow is 0
    // when the query was closed.
    const QString keep = q.isOpen() && !q.eof() ? q.text(QStringLiteral("pID")) : QString();
    const int keepRow = q.isOpen() ? q.row() : 0;
    if (openList(m_partGrid, q, sql, values)) {
        int row = -1;
        if (mode == PartKeep::Record)
            row = keep.isEmpty() ? -1 : q.locate(QStringLiteral("pID"), keep);
        else
            row = std::min(keepRow, q.recordCount() - 1);
        if (row < 0 && q.recordCount() > 0)
            row = 0;
        if (row >= 0)
            q.seek(row);
        m_partGrid->setCurrentRow(row);
        setListStatus(false, q);
    }
    emit statusChanged();
}

// ---- order ----

StockGrid *StockLists::grid(const QString &list) const
{
    // Any name other than "car" (in any case) selects the part grid.
    return isCarList(list) ? m_carGrid.data() : m_partGrid.data();
}

StockLists::Order &StockLists::orderRef(const QString &list)
{
    return isCarList(list) ? m_carOrder : m_partOrder;
}

const StockLists::Order &StockLists::order(const QString &list) const
{
    return isCarList(list) ? m_carOrder : m_partOrder;
}

// The default order is ascending by make (vehicles) or by category path (parts). Its caption comes
// from the same dictionary key as that column's title.
StockLists::Order StockLists::initialOrder(bool cars, bool quiet)
{
    const QString key = cars ? QStringLiteral("dbCol.sigName") : QStringLiteral("dbColPart.pKatPath");
    return {cars ? QStringLiteral("cmSignName") : QStringLiteral("pKatPath"), quiet ? quietText(key) : text(key), kAsc};
}

void StockLists::initOrder(bool quiet)
{
    m_carOrder = initialOrder(true, quiet);
    m_partOrder = initialOrder(false, quiet);
}

// The set of lower-cased field names of every table in the list's statement is filled from the
// main database on first use and then reused. While it stays empty (no data layer, or no fields
// found) the lookup runs again on each call, and every field counts as unknown.
bool StockLists::orderFieldKnown(bool cars, const QString &field) const
{
    QSet<QString> &known = cars ? m_carFields : m_partFields;
    if (known.isEmpty() && app().td) {
        const QSqlDatabase db = app().td->database(TD::Main);
        const QStringList tables = cars ? QStringList{QStringLiteral("tCars"), QStringLiteral("cCarTy"), QStringLiteral("cCarMod"),
                                                      QStringLiteral("cCarSk"), QStringLiteral("cFuel"), QStringLiteral("tUser")}
                                        : QStringList{QStringLiteral("tParts"), QStringLiteral("cPartKat"),
                                                      QStringLiteral("cCarMod"), QStringLiteral("tUser")};
        for (const QString &table : tables) {
            const QSqlRecord r = db.record(table);
            for (int i = 0; i < r.count(); ++i)
                known.insert(r.fieldName(i).toLower());
        }
    }
    return known.contains(field.toLower());
}

// Back to the default order for both lists, then the accent moves to the default column's title.
// The lists themselves are not re-queried here.
void StockLists::resetOrder()
{
    initOrder(false);
    refreshTitleColors(QStringLiteral("car"));
    refreshTitleColors(QStringLiteral("part"));
}

void StockLists::refreshTitleColors(const QString &list)
{
    // columnOf gives -1 when the ordering field has no column, and then no title takes the accent.
    StockGrid *g = grid(list);
    if (g)
        g->stockModel()->setTitleColors(m_base, m_accent, g->columnOf(order(list).field));
}

void StockLists::refreshList(const QString &list)
{
    if (isCarList(list))
        carListRefresh();
    else
        partListRefresh(PartKeep::Record);
}

// column is a position in the header, not a model column, and it is mapped to the logical index
// below. Any click, including one outside 1..99, ends in a refresh.
void StockLists::orderByColumn(const QString &list, int column)
{
    StockGrid *g = grid(list);
    // Only columns 1..99 order; the first column's title just re-runs the query.
    if (g && column >= 1 && column <= 99 && column < g->titleHeader()->count()) {
        const int logical = g->titleHeader()->logicalIndex(column);
        const StockColumn &c = g->stockModel()->columns().at(logical);
        Order &o = orderRef(list);
        // Three cases: an unknown field resets to the default order; another field starts
        // ascending with the column's title as caption; the same field flips the direction.
        if (!orderFieldKnown(isCarList(list), c.field))
            o = initialOrder(isCarList(list), false); // a column of no field of the list
        else if (c.field.compare(o.field, Qt::CaseInsensitive) != 0)
            o = {c.field, c.title, kAsc};
        else
            o.direction = o.direction == kAsc ? kDesc : kAsc;
        refreshTitleColors(list);
    }
    refreshList(list);
}

// The advertiser order is a vehicle-only order by uName. Pressing it again flips its direction,
// just as a second click on the same title does.
void StockLists::orderByAdvertiser()
{
    if (m_carOrder.field == QLatin1String("uName"))
        m_carOrder.direction = m_carOrder.direction == kAsc ? kDesc : kAsc;
    else
        m_carOrder = {QStringLiteral("uName"), text(QStringLiteral("Order.Advertiser")), kAsc};
    refreshTitleColors(QStringLiteral("car"));
    carListRefresh();
}

// ---- columns ----

void StockLists::columnsLoad(const QString &list)
{
    StockGrid *g = grid(list);
    if (!g || !app().td)
        return;
    const bool cars = isCarList(list);
    // Rows of xColumnList are named "car.<key>" or "part.<key>", and LIKE "car.%" loads one list's
    // rows in their saved order.
    const QString prefix = (cars ? QStringLiteral("car") : QStringLiteral("part")) + QLatin1Char('.');
    TQuery &q = app().td->query(QStringLiteral("tColumnList"));
    q.prepare(QStringLiteral("SELECT colID, colWidth, colVisible, colOrder, colAlig FROM xColumnList "
                             "WHERE colID LIKE ? ORDER BY colOrder"),
              {prefix + QLatin1Char('%')});
    QVector<StockColumn> columns;
    if (app().td->openQuery(q) == 1) {
        for (bool ok = q.first(); ok; ok = q.next()) {
            StockColumn c;
            // Everything after the first dot is the key, e.g. "car.sigName" gives "sigName", which
            // is then shown as cmSignName.
            c.key = q.text(QStringLiteral("colID")).section(QLatin1Char('.'), 1);
            c.field = c.key.compare(QLatin1String("sigName"), Qt::CaseInsensitive) == 0 ? QStringLiteral("cmSignName") : c.key;
            // A row naming no field of the list has nothing to show or to order by.
            if (!orderFieldKnown(cars, c.field))
                continue;
            c.title = text((cars ? QStringLiteral("dbCol.") : QStringLiteral("dbColPart.")) + c.field);
            // The loaded width becomes both the live and the remembered width, so a column hidden
            // from the start still has a width to show with.
            c.width = c.storedWidth = q.toInt(QStringLiteral("colWidth"));
            // Any non-empty colVisible counts as visible; columnsSave writes "X".
            c.visible = !q.text(QStringLiteral("colVisible")).isEmpty();
            const QString a = q.text(QStringLiteral("colAlig")).trimmed().toUpper();
            // "C" and "R" in any case and padding centre or right-align; anything else aligns
            // left.
            c.align = a == QLatin1String("C") ? Qt::AlignHCenter : a == QLatin1String("R") ? Qt::AlignRight : Qt::AlignLeft;
            columns.append(c);
        }
        app().td->closeQuery(q);
    }
    // The model gets the columns in colOrder order, so logical index i matches header section i in
    // the loop below.
    g->stockModel()->setColumns(columns);
    QHeaderView *h = g->titleHeader();
    for (int i = 0; i < columns.size(); ++i) {
        h->resizeSection(i, columns.at(i).width);
        h->setSectionHidden(i, !columns.at(i).visible);
    }
    refreshTitleColors(list);
}

// Writes every column back, visible or not: the width, the visibility, and the current visual
// position as colOrder. columnsLoad then restores the order the user dragged.
void StockLists::columnsSave(const QString &list)
{
    StockGrid *g = grid(list);
    if (!g || !app().td)
        return;
    const QString prefix = (isCarList(list) ? QStringLiteral("car") : QStringLiteral("part")) + QLatin1Char('.');
    QHeaderView *h = g->titleHeader();
    StockModel *m = g->stockModel();
    TQuery &q = app().td->query(QStringLiteral("tColumnList"));
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        StockColumn &c = m->column(logical);
        const bool visible = !h->isSectionHidden(logical);
        // Hidden sections keep the width they had while last visible instead of a collapsed size.
        if (visible)
            c.storedWidth = h->sectionSize(logical);
        // The row is addressed by the key it was loaded from, so the make
        // column (shown as cmSignName) goes back to its "sigName" row.
        q.prepare(QStringLiteral("UPDATE xColumnList SET colWidth = ?, colVisible = ?, colOrder = ? WHERE colID = ?"),
                  {c.storedWidth, visible ? QStringLiteral("X") : QString(QLatin1String("")), v, prefix + c.key});
        app().td->execSql(q);
    }
}

void StockLists::columnsReset(const QString &list)
{
    if (!app().td)
        return;
    const QString prefix = (isCarList(list) ? QStringLiteral("car") : QStringLiteral("part")) + QLatin1Char('.');
    // Copies the stored default width, visibility and order over the user's values for this list,
    // then reloads the grid from them.
    app().td->exec(QStringLiteral("UPDATE xColumnList SET colWidth = colWidthDef, colVisible = colVisibleDef, "
                                  "colOrder = colOrderDef WHERE colID LIKE ?"),
                   {prefix + QLatin1Char('%')});
    columnsLoad(list);
    // Only the last list passed to columnChooserFill is remembered, and it is refilled with this
    // list's columns.
    if (m_chooser)
        columnChooserFill(list, m_chooser);
}

// Lists the columns in their on-screen order, checked when visible. The row number of an item is
// therefore a header position, as columnSetVisible expects. colType tells the chooser which list
// it holds.
void StockLists::columnChooserFill(const QString &list, QListWidget *colList)
{
    StockGrid *g = grid(list);
    if (!g || !colList)
        return;
    m_chooser = colList;
    colList->clear();
    colList->setProperty("colType", isCarList(list) ? QStringLiteral("car") : QStringLiteral("part"));
    QHeaderView *h = g->titleHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        auto *item = new QListWidgetItem(g->stockModel()->columns().at(logical).title, colList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(h->isSectionHidden(logical) ? Qt::Unchecked : Qt::Checked);
    }
}

// column is a header position, as in the chooser list. Positions outside the header are ignored.
void StockLists::columnSetVisible(const QString &list, int column, bool visible)
{
    StockGrid *g = grid(list);
    if (!g || column < 0 || column >= g->titleHeader()->count())
        return;
    QHeaderView *h = g->titleHeader();
    const int logical = h->logicalIndex(column);
    StockColumn &c = g->stockModel()->column(logical);
    // The width is saved before hiding so that showing the column again restores it.
    if (!h->isSectionHidden(logical))
        c.storedWidth = h->sectionSize(logical);
    h->setSectionHidden(logical, !visible);
    if (visible)
        h->resizeSection(logical, c.storedWidth);
}

// ---- status values ----

QString StockLists::statusValue(const QString &key) const
{
    // Unknown keys give an empty string.
    return m_status.value(key.toLower());
}

void StockLists::setStatusValue(const QString &key, const QString &value)
{
    m_status[key.toLower()] = value;
    emit statusChanged();
}

QString StockLists::statusPanel2Text(const QString &page) const
{
    // Panel 2 shows the filter summary only on the matching page and only while that list has at
    // least one filter; otherwise it is empty.
    if (page == QLatin1String("pgCars") && listFilterCount(QStringLiteral("car.")) > 0)
        return fmt(text(QStringLiteral("mStatLine.CarSelectOnly")), statusValue(QStringLiteral("carPan02")));
    if (page == QLatin1String("pgParts") && listFilterCount(QStringLiteral("part.")) > 0)
        return fmt(text(QStringLiteral("mStatLine.PartSelectOnly")), statusValue(QStringLiteral("partPan02")));
    return {};
}

// ---- vehicle type buttons ----

void StockLists::buildCarTypeBar()
{
    m_carTypeBar = new QToolBar;
    m_carTypeBar->setObjectName(QStringLiteral("carTypeBar"));
    m_carTypeBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The exclusive group keeps exactly one type button checked. carTypeChosen and carMakeChosen
    // also check the button themselves, because they can be reached from elsewhere.
    auto *group = new QButtonGroup(m_carTypeBar);
    group->setExclusive(true);
    m_carTypeMenu = new QMenu(m_carTypeBar);
    m_carTypeMenu->setObjectName(QStringLiteral("carTypeMenu"));
    // The make menu is rebuilt from the database each time it opens, so it lists makes of current
    // vehicles.
    connect(m_carTypeMenu, &QMenu::aboutToShow, this, &StockLists::rebuildCarTypeMenu);
    int n = 0;
    for (const char *code : kCarTypeCodes) {
        auto *b = new QToolButton(m_carTypeBar);
        b->setObjectName(QStringLiteral("carTypeBtn%1").arg(++n, 2, 10, QLatin1Char('0')));
        // The button's code sits in the "hint" property, and carTypeButton finds buttons by it.
        b->setProperty("hint", QString::fromLatin1(code));
        b->setCheckable(true);
        b->setAutoRaise(true);
        group->addButton(b);
        if (qstrcmp(code, "O") == 0) {
            b->setMenu(m_carTypeMenu);
            // In MenuButtonPopup mode the button's main part still filters by the "O" type, while
            // its arrow opens the make menu.
            b->setPopupMode(QToolButton::MenuButtonPopup);
        }
        const QString c = QString::fromLatin1(code);
        connect(b, &QToolButton::clicked, this, [this, c] { carTypeChosen(c); });
        m_carTypeBar->addWidget(b);
    }
    // Only the button's state is set; no filter is recorded and no query runs here.
    carTypeButton(QStringLiteral("ALL"))->setChecked(true);
}

QToolButton *StockLists::carTypeButton(const QString &code) const
{
    if (!m_carTypeBar)
        return nullptr;
    // Linear search over the bar's buttons; an unknown code or a bar not yet built gives null.
    for (QToolButton *b : m_carTypeBar->findChildren<QToolButton *>())
        if (b->property("hint").toString() == code)
            return b;
    return nullptr;
}

void StockLists::carTypeChosen(const QString &code)
{
    if (QToolButton *b = carTypeButton(code))
        b->setChecked(true);
    // The type and a chosen make share the key car.carType, so choosing a type replaces any make
    // filter and "ALL" removes both.
    if (code == QLatin1String("ALL"))
        listFilterClear(QStringLiteral("car.carType"));
    else
        listFilterSet(QStringLiteral("car.carType"), QStringLiteral("tCars.cType = ?"), text(QStringLiteral("xCarBtn.") + code), {code});
    carListRefresh();
}

void StockLists::carMakeChosen(const QString &make, const QString &name)
{
    // Replaces the type filter with type "O" and one make. The two values bind to the two
    // placeholders in that order.
    listFilterSet(QStringLiteral("car.carType"), QStringLiteral("tCars.cType = ? AND tCars.cSign = ?"),
                  text(QStringLiteral("xCarBtn.O")) + QStringLiteral(" - ") + name, {QStringLiteral("O"), make});
    if (QToolButton *b = carTypeButton(QStringLiteral("O")))
        b->setChecked(true);
    carListRefresh();
}

void StockLists::rebuildCarTypeMenu()
{
    m_carTypeMenu->clear();
    if (!app().td)
        return;
    TQuery &q = app().td->query(QStringLiteral("tMakeList"));
    // Only makes of non-deleted type "O" vehicles are offered, in Czech alphabetical order, value
    // and display name side by side.
    q.prepare(QStringLiteral("SELECT DISTINCT c.cSign AS sigValue, m.cmSignName AS sigName FROM tCars c "
                             "INNER JOIN cCarMod m ON (c.cSign = m.cmSignID AND m.cmLevel = 0) "
                             "WHERE c.cType = ? AND (c.wDel IS NULL OR c.wDel = '') ORDER BY ") +
                  TD::czechOrder(QStringLiteral("m.cmSignName")),
              {QStringLiteral("O")});
    if (app().td->openQuery(q) != 1)
        return;
    for (bool ok = q.first(); ok; ok = q.next()) {
        const QString make = q.text(QStringLiteral("sigValue"));
        const QString name = q.text(QStringLiteral("sigName"));
        QAction *a = m_carTypeMenu->addAction(name);
        a->setProperty("hint", QStringLiteral("O|") + make);
        // make and name are captured by value, because the menu's actions are deleted and rebuilt
        // on each showing.
        connect(a, &QAction::triggered, this, [this, make, name] { carMakeChosen(make, name); });
    }
    app().td->closeQuery(q);
}

// ---- part categories ----

void StockLists::buildPartCategoryBar()
{
    m_partKatBar = new QWidget;
    m_partKatBar->setObjectName(QStringLiteral("partKatBar"));
    auto *lay = new QHBoxLayout(m_partKatBar);
    lay->setContentsMargins(0, 0, 0, 0);
    m_partKatBtnAll = new QToolButton(m_partKatBar);
    m_partKatBtnAll->setObjectName(QStringLiteral("partKatBtnAll"));
    m_partKatBtnAll->setCheckable(true);
    m_partKatBtnAll->setChecked(true);
    m_partKatBtn = new QToolButton(m_partKatBar);
    m_partKatBtn->setObjectName(QStringLiteral("partKatBtn"));
    m_partKatBtn->setCheckable(true);
    m_partKatBtn->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *group = new QButtonGroup(m_partKatBar);
    group->addButton(m_partKatBtnAll);
    group->addButton(m_partKatBtn);
    lay->addWidget(m_partKatBtnAll);
    lay->addWidget(m_partKatBtn);
    lay->addStretch(1);

    // Clicking the category button checks it at once; if the pop-up then closes with no category
    // chosen, "All" is checked again.
    m_partKatPopup = new PopupFrame(
        [this] {
            if (!m_partKatChosen)
                m_partKatBtnAll->setChecked(true);
        },
        m_partKatBar);
    auto *popLay = new QVBoxLayout(m_partKatPopup);
    popLay->setContentsMargins(1, 1, 1, 1);
    m_partKat = new QTreeWidget(m_partKatPopup);
    m_partKat->setObjectName(QStringLiteral("partKat"));
    m_partKat->setHeaderHidden(true);
    m_partKat->setEditTriggers(QAbstractItemView::NoEditTriggers);
    popLay->addWidget(m_partKat);
    m_partKatPopup->resize(360, 420);

    connect(m_partKatBtn, &QToolButton::clicked, this, &StockLists::showPartCategories);
    connect(m_partKatBtnAll, &QToolButton::clicked, this, &StockLists::partCategoryAll);
    connect(m_partKat, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *node) { partCategoryChosen(node); });
}

void StockLists::showPartCategories()
{
    // The catalogue tree is filled only once, the first time it is shown, and only if a fill
    // function was supplied.
    if (m_partKat->topLevelItemCount() == 0 && m_partCatalogueFill)
        m_partCatalogueFill(m_partKat);
    // Cleared before every showing, so only a choice made during this showing keeps the category
    // button checked.
    m_partKatChosen = false;
    // Placed just under the category button, in screen coordinates.
    m_partKatPopup->move(m_partKatBtn->mapToGlobal(QPoint(0, m_partKatBtn->height())));
    m_partKatPopup->show();
}

void StockLists::partCategoryChosen(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // level counts the ancestors: 0 for a top category, 1 for its child, and so on. path collects
    // the names from the top down for the button text.
    int level = 0;
    QStringList path{node->text(0)};
    for (QTreeWidgetItem *p = node->parent(); p; p = p->parent()) {
        ++level;
        path.prepend(p->text(0));
    }
    // The category id keeps two characters per level, and a prefix match selects the category with
    // all its subcategories. E.g. id "010203" at level 1 gives "0102%".
    const QString id = node->data(0, Tpart::KatIdRole).toString();
    listFilterSet(QStringLiteral("part.partKat"), QStringLiteral("CAST(tp.pKatID AS VARCHAR(20)) LIKE ?"), node->text(0),
                  {id.left(2 * (level + 1)) + QLatin1Char('%')});
    m_partKatBtn->setText(path.join(QStringLiteral(" » ")));
    m_partKatBtn->setChecked(true);
    // Set before hide, because hiding runs the pop-up callback, which would otherwise check "All"
    // again.
    m_partKatChosen = true;
    m_partKatPopup->hide();
    partListRefresh(PartKeep::Record);
}

void StockLists::partCategoryAll()
{
    listFilterClear(QStringLiteral("part.partKat"));
    m_partKatBtn->setText(text(QStringLiteral("fMain.partKatBtn")));
    m_partKatBtnAll->setChecked(true);
    partListRefresh(PartKeep::Record);
}

// ---- editorial filter panel ----

void StockLists::buildEditorialPanel()
{
    // The editorial panel filters only the vehicle list: by make, by advertiser, and a button
    // ordering by advertiser.
    m_redakce = new QWidget;
    m_redakce->setObjectName(QStringLiteral("pnMainFiltrRedakce"));
    auto *lay = new QHBoxLayout(m_redakce);
    lay->setContentsMargins(2, 2, 2, 2);
    m_redakceTyp = new DropFillCombo([this](QComboBox *c) { fillMakeCombo(c); }, m_redakce);
    m_redakceTyp->setObjectName(QStringLiteral("redakceTyp"));
    m_redakceInz = new DropFillCombo([this](QComboBox *c) { fillAdvertiserCombo(c); }, m_redakce);
    m_redakceInz->setObjectName(QStringLiteral("redakceInz"));
    m_redakceOrder = new QToolButton(m_redakce);
    m_redakceOrder->setObjectName(QStringLiteral("redakceOrder"));
    for (QComboBox *c : {m_redakceTyp, m_redakceInz}) {
        // Reserves room for 20 characters, so the combos do not resize as their items are
        // refilled.
        c->setMinimumContentsLength(20);
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    lay->addWidget(m_redakceTyp);
    lay->addWidget(m_redakceInz);
    lay->addWidget(m_redakceOrder);
    lay->addStretch(1);
    // activated fires only on a user choice, not when fillMakeCombo or the restore in showPopup
    // changes the current item.
    connect(m_redakceTyp, &QComboBox::activated, this, &StockLists::makeComboChosen);
    connect(m_redakceInz, &QComboBox::activated, this, &StockLists::advertiserComboChosen);
    connect(m_redakceOrder, &QToolButton::clicked, this, &StockLists::orderByAdvertiser);
}

void StockLists::fillMakeCombo(QComboBox *combo) const
{
    // Item 0 is always the "all" entry with value "0"; it stays even when the query cannot run.
    combo->clear();
    addPair(combo, QStringLiteral("0"), quietText(QStringLiteral("xList.AllMakes")));
    if (!app().td)
        return;
    TQuery &q = app().td->query(QStringLiteral("tMakeList"));
    // Unlike the make menu, this lists the makes of all vehicle rows, of every type and deleted
    // ones included.
    q.prepare(QStringLiteral("SELECT DISTINCT c.cSign AS sigValue, m.cmSignName AS sigName FROM tCars c "
                             "INNER JOIN cCarMod m ON (c.cSign = m.cmSignID AND m.cmLevel = 0) ORDER BY ") +
              TD::czechOrder(QStringLiteral("m.cmSignName")));
    if (app().td->openQuery(q) != 1)
        return;
    for (bool ok = q.first(); ok; ok = q.next())
        addPair(combo, q.text(QStringLiteral("sigValue")), q.text(QStringLiteral("sigName")));
    app().td->closeQuery(q);
}

void StockLists::fillAdvertiserCombo(QComboBox *combo) const
{
    combo->clear();
    addPair(combo, QStringLiteral("0"), quietText(QStringLiteral("xList.AllAdvertisers")));
    if (!app().td)
        return;
    // Never null: a null value would compare unknown and leave the list empty.
    QString own = app().ts ? app().ts->getUserValue(QStringLiteral("uwID")) : QString();
    if (own.isNull())
        own = QStringLiteral("");
    TQuery &q = app().td->query(QStringLiteral("tMakeList"));
    // The logged-in user's own record is left out. COALESCE makes rows with a null uwID compare as
    // empty strings.
    q.prepare(QStringLiteral("SELECT uwID, uType, uName, uSurName FROM tUser WHERE COALESCE(uwID, '') <> ? "
                             "ORDER BY ") + TD::czechOrder(QStringLiteral("uSurName, uName")),
              {own});
    if (app().td->openQuery(q) != 1)
        return;
    for (bool ok = q.first(); ok; ok = q.next()) {
        // Companies carry their name alone, people surname and name.
        const QString name = q.text(QStringLiteral("uType")) != QLatin1String("0")
                                 ? q.text(QStringLiteral("uName"))
                                 : q.text(QStringLiteral("uSurName")) + QLatin1Char(' ') + q.text(QStringLiteral("uName"));
        addPair(combo, q.text(QStringLiteral("uwID")), name);
    }
    app().td->closeQuery(q);
}

void StockLists::makeComboChosen(int index)
{
    // The combo is synced first, so the current item matches index even when this slot is called
    // directly.
    if (index != m_redakceTyp->currentIndex())
        m_redakceTyp->setCurrentIndex(index);
    const QString value = m_redakceTyp->itemData(index).toString();
    // A negative index or the "all" entry removes the make filter; otherwise the description reads
    // "vozidlo=" and the make's name.
    if (index < 0 || value == QLatin1String("0"))
        listFilterClear(QStringLiteral("car.carSign"));
    else
        listFilterSet(QStringLiteral("car.carSign"), QStringLiteral("tCars.cSign = ?"),
                      QStringLiteral("vozidlo=") + m_redakceTyp->itemText(index), {value});
    carListRefresh();
}

void StockLists::advertiserComboChosen(int index)
{
    if (index != m_redakceInz->currentIndex())
        m_redakceInz->setCurrentIndex(index);
    const QString value = m_redakceInz->itemData(index).toString();
    // chosen is false for the "all" entry or no selection, and advertiserChosen reports that
    // before the list refreshes.
    const bool chosen = index >= 0 && value != QLatin1String("0");
    if (chosen)
        listFilterSet(QStringLiteral("car.inzerentID"), QStringLiteral("tCars.cUID = ?"),
                      QStringLiteral("inzerent=") + m_redakceInz->itemText(index), {value});
    else
        listFilterClear(QStringLiteral("car.inzerentID"));
    emit advertiserChosen(chosen);
    carListRefresh();
}

QString StockLists::chosenAdvertiser() const
{
    // Gives "id|display name" of the chosen advertiser, or empty when none, or the "all" entry, is
    // selected.
    const QString value = m_redakceInz ? m_redakceInz->currentData().toString() : QString();
    if (value.isEmpty() || value == QLatin1String("0"))
        return {};
    return value + QLatin1Char('|') + m_redakceInz->currentText();
}

// ---- language and colours ----

void StockLists::translate()
{
    for (const char *code : kCarTypeCodes)
        if (QToolButton *b = carTypeButton(QString::fromLatin1(code)))
            b->setText(text(QStringLiteral("xCarBtn.") + QString::fromLatin1(code)));
    // A chosen category keeps its path as the button text; only the unfiltered button gets the
    // translated label.
    if (listFilterCount(QStringLiteral("part.partKat")) == 0)
        m_partKatBtn->setText(text(QStringLiteral("fMain.partKatBtn")));
    m_partKatBtnAll->setText(text(QStringLiteral("fMain.partKatBtnAll")));
    m_redakceOrder->setText(text(QStringLiteral("Order.Advertiser")));
    for (StockGrid *g : {m_carGrid.data(), m_partGrid.data()}) {
        if (!g)
            continue;
        const bool cars = g->list() == QLatin1String("car");
        StockModel *m = g->stockModel();
        // Titles come from the same keys as in columnsLoad ("dbCol." or "dbColPart." plus the
        // field), and the header is told that all its sections changed.
        for (int i = 0; i < m->columns().size(); ++i)
            m->column(i).title = text((cars ? QStringLiteral("dbCol.") : QStringLiteral("dbColPart.")) + m->columns().at(i).field);
        if (!m->columns().isEmpty())
            emit m->headerDataChanged(Qt::Horizontal, 0, int(m->columns().size()) - 1);
    }
}

// A new scheme resets both lists' orders to the default, so the accent colour lands on the default
// order column.
void StockLists::applyScheme(const QColor &base, const QColor &accent)
{
    m_base = base;
    m_accent = accent;
    resetOrder();
}

// ---- status bar panel 2 ----

StatusPanel2::StatusPanel2(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("stPanel2"));
    setAlignment(Qt::AlignCenter);
}

void StatusPanel2::setBaseColor(const QColor &base)
{
    m_base = base;
    update();
}

// Replaces the label's own drawing: the panel is filled with the scheme colour, and any text is
// drawn centred in bold red. An empty text leaves only the background.
void StatusPanel2::paintEvent(QPaintEvent *e)
{
    Q_UNUSED(e);
    QPainter p(this);
    p.fillRect(rect(), m_base);
    if (text().isEmpty())
        return;
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::red);
    p.drawText(rect(), Qt::AlignCenter, text());
}
