/*
 * Builds the vehicle grid's context menu, the view menu and the delete menu, and carries out what
 * they trigger: flipping or bulk-setting the sSelect mark, narrowing the vehicle list by mark or
 * advert position, and deleting records. Each menu entry runs a closure registered through
 * addAction. The list work goes through StockLists (datasets, grids, filters, refreshes), while
 * the m_hooks callbacks, when set, handle editing, adding, duplicating, deleting, printing and the
 * status refresh. connectGrids must run once the grids exist, so that select-cell clicks and the
 * space key reach the toggles. After a database change the code either patches the open dataset's
 * row or reopens the list, keeping the current row where it can.
 */
#include "mainwindow/stockselection.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfinfo.h"
#include "core/ts.h"
#include "mainwindow/stocklists.h"
#include "mainwindow/tfmain.h"
#include "records/tcar.h"
#include "records/tpart.h"

#include <QAction>
#include <QMenu>

namespace {

// Only "X" counts as marked; an empty or NULL sSelect is unmarked, so a toggle writes "" for a
// marked record and "X" for any other.
const QString kMarked = QStringLiteral("X");
// Vehicles deleted here and waiting for the portal do not count.
const QString kNotWaiting = QStringLiteral("COALESCE(wStateCar, 0) <> 99");

// Empty while no dictionary object exists, so captions built that early come out as just the dash
// and the name.
QString dict(const QString &key)
{
    return app().ts ? app().ts->getText(key) : QString();
}

} // namespace

// The order of the addAction calls is the order of the menu entries; the per-vehicle entries
// (fixedCaption false) get their captions in prepareGridPopup each time the popup opens.
StockSelection::StockSelection(StockLists *lists, QWidget *host, QObject *parent)
    : QObject(parent), m_lists(lists), m_host(host)
{
    m_gridPopup = new QMenu(host);
    m_gridPopup->setObjectName(QStringLiteral("inGridPopup"));
    addAction(m_gridPopup, "inGPEdit", false, [this] { if (m_hooks.editCar) m_hooks.editCar(); });
    addAction(m_gridPopup, "inGPDel", false, [this] { deleteFrom(true, 1); });
    addAction(m_gridPopup, "inGPSel", false, [this] { toggleCar(true); });
    m_gridPopup->addSeparator();
    addAction(m_gridPopup, "inGPAll", true, [this] { markAllCars(Mark::All); });
    addAction(m_gridPopup, "inGPAllFoto", true, [this] { markAllCars(Mark::WithPhoto); });
    addAction(m_gridPopup, "inGPAllwFoto", true, [this] { markAllCars(Mark::WithoutPhoto); });
    addAction(m_gridPopup, "inGPNot", true, [this] { markAllCars(Mark::None); });
    m_gridPopup->addSeparator();
    // The advertising count and the status are refreshed after the add hook returns, in that
    // order.
    addAction(m_gridPopup, "inGPAdd", true, [this] {
        if (m_hooks.addCar)
            m_hooks.addCar();
        if (m_hooks.advertisingCount)
            m_hooks.advertisingCount();
        if (m_hooks.statusRefresh)
            m_hooks.statusRefresh();
    });
    // The duplicate hook gets the current vehicle's cID; on a closed or exhausted list, or without
    // the hook, nothing happens.
    addAction(m_gridPopup, "inGPCopy", false, [this] {
        const TQuery *q = m_lists ? m_lists->carDataset() : nullptr;
        if (m_hooks.duplicateCar && q && q->isOpen() && !q->eof())
            m_hooks.duplicateCar(q->text(QStringLiteral("cID")));
    });
    addAction(m_gridPopup, "inGPPrint", true, [this] { if (m_hooks.print) m_hooks.print(); });

    m_viewMenu = new QMenu(host);
    m_viewMenu->setObjectName(QStringLiteral("inMainBtnViewMenu"));
    addAction(m_viewMenu, "inMBDAll", true, [this] { showCars(View::All); });
    addAction(m_viewMenu, "inMBDSel", true, [this] { showCars(View::Selected); });
    addAction(m_viewMenu, "inMBDNot", true, [this] { showCars(View::NotSelected); });
    addAction(m_viewMenu, "inMBDinzOn", true, [this] { showCars(View::InAdvert); });
    addAction(m_viewMenu, "inMBDinzOf", true, [this] { showCars(View::NotInAdvert); });

    m_deleteMenu = new QMenu(host);
    m_deleteMenu->setObjectName(QStringLiteral("inMainBtnDelMenu"));
    addAction(m_deleteMenu, "inMainMnBtnDel", true, [this] { deleteRecords(1); });
    addAction(m_deleteMenu, "inMainMnBtnDelSel", true, [this] { deleteRecords(2); });

    connect(m_gridPopup, &QMenu::aboutToShow, this, &StockSelection::prepareGridPopup);
    if (!host) {
        // Without a window to belong to, the menus go with this object.
        for (QMenu *m : {m_gridPopup, m_viewMenu, m_deleteMenu})
            connect(this, &QObject::destroyed, m, &QObject::deleteLater);
    }
}

// With fixedCaption the caption is read now from "fMain." plus the name and later by the window's
// translation; without it prepareGridPopup writes the caption. Every action is kept in m_actions,
// which action() searches by object name.
QAction *StockSelection::addAction(QMenu *menu, const char *name, bool fixedCaption, std::function<void()> run)
{
    const QString objectName = QString::fromLatin1(name);
    // Actions belong to the host window, so its translation finds the fixed captions.
    auto *a = new QAction(m_host ? static_cast<QObject *>(m_host.data()) : static_cast<QObject *>(menu));
    a->setObjectName(objectName);
    if (fixedCaption) {
        // The window's translation sets the caption; menus built before the
        // dictionary is read start empty without a warning.
        a->setProperty("tr", true);
        if (app().ts)
            a->setText(app().ts->getTextQuiet(QStringLiteral("fMain.") + objectName));
    }
    menu->addAction(a);
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    m_actions.append(a);
    return a;
}

// Returns the first action with that object name, or nullptr; prepareGridPopup uses its results
// without a check, so the names it asks for must be ones added in the constructor.
QAction *StockSelection::action(const QString &name) const
{
    for (QAction *a : m_actions)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// The hook takes precedence over the main window; with neither, the page is empty and
// deleteRecords does nothing.
QString StockSelection::currentPage() const
{
    if (m_hooks.currentPage)
        return m_hooks.currentPage();
    return app().main ? app().main->currentPage() : QString();
}

void StockSelection::connectGrids()
{
    if (!m_lists)
        return;
    if (StockGrid *g = m_lists->carGrid()) {
        // The dataset is moved to the clicked row first, so the toggle marks the clicked record
        // rather than the previously current one; the space key acts on the current row and skips
        // the status refresh.
        connect(g, &StockGrid::selectCellClicked, this, [this](int row) {
            if (TQuery *q = m_lists->carDataset(); q && q->row() != row)
                q->seek(row);
            toggleCar(true);
        });
        connect(g, &StockGrid::spacePressed, this, [this] { toggleCar(false); });
        connect(g, &StockGrid::rowContextMenu, this, [this](int, const QPoint &pos) { showGridPopup(pos); });
    }
    if (StockGrid *g = m_lists->partGrid()) {
        connect(g, &StockGrid::selectCellClicked, this, [this](int row) {
            if (TQuery *q = m_lists->partDataset(); q && q->row() != row)
                q->seek(row);
            togglePart(true);
        });
        connect(g, &StockGrid::spacePressed, this, [this] { togglePart(false); });
    }
}

void StockSelection::toggleCar(bool refreshStatus)
{
    toggle(true, refreshStatus);
}

void StockSelection::togglePart(bool refreshStatus)
{
    toggle(false, refreshStatus);
}

// Does nothing without a database, on a closed dataset or past the last record. Example: a current
// part with sSelect "X" gets "" written; one with "" or NULL gets "X".
void StockSelection::toggle(bool cars, bool refreshStatus)
{
    TD *td = app().td;
    TQuery *q = m_lists ? (cars ? m_lists->carDataset() : m_lists->partDataset()) : nullptr;
    if (!td || !q || !q->isOpen() || q->eof())
        return;
    const QString idField = cars ? QStringLiteral("cID") : QStringLiteral("pID");
    const QString id = q->text(idField);
    const QString mark = q->text(QStringLiteral("sSelect")) == kMarked ? QStringLiteral("") : kMarked;
    const QString sql = cars ? QStringLiteral("UPDATE tCars SET sSelect = ? WHERE cID = ?")
                             : QStringLiteral("UPDATE tParts SET sSelect = ? WHERE pID = ?");
    // A failed update leaves the dataset and grid unchanged.
    if (!td->exec(sql, {mark, id}))
        return;
    StockGrid *grid = cars ? m_lists->carGrid() : m_lists->partGrid();
    // Only a filter on the mark can move the record out of the list; otherwise
    // the snapshot takes the new value and the row repaints (no re-open of a
    // large list for one click).
    const bool markFiltered = m_lists->listFilterCount(cars ? QStringLiteral("car.carSelection")
                                                            : QStringLiteral("part.partSelection")) > 0;
    // If setRowValue cannot patch the snapshot, the list is reopened as well, so the grid never
    // shows a stale mark.
    if (!markFiltered && q->setRowValue(q->row(), QStringLiteral("sSelect"), mark)) {
        if (grid && grid->stockModel())
            grid->stockModel()->rowChanged(q->row());
    } else {
        reopenKeeping(*q, grid, idField, id);
    }
    // Only a part toggle refreshes the part advertising count; vehicle toggles do not touch it.
    if (!cars && m_hooks.partAdvertisingCount)
        m_hooks.partAdvertisingCount();
    if (refreshStatus && m_hooks.statusRefresh)
        m_hooks.statusRefresh();
}

// Reopens the dataset and puts the cursor back on the record with the given id, or near its old
// row when it has left the list.
void StockSelection::reopenKeeping(TQuery &q, StockGrid *grid, const QString &idField, const QString &id)
{
    const int oldRow = q.row();
    StockModel *model = grid ? grid->stockModel() : nullptr;
    if (model)
        model->beginReopen();
    // An openQuery result other than 1 counts as failure: the row and the status values are left
    // as they were.
    const bool opened = app().td->openQuery(q) == 1;
    if (model)
        model->endReopen();
    if (!opened)
        return;
    // The record may have left the list (a filter on the mark): keep the row number.
    int row = q.locate(idField, id);
    // Example: the record was on row 10 and the reopened list holds 8 records, so row 7 is taken;
    // an empty list gives -1, which skips the seek.
    if (row < 0)
        row = std::min(oldRow, q.recordCount() - 1);
    if (row >= 0)
        q.seek(row);
    if (grid)
        grid->setCurrentRow(row);
    // The record count follows the list the mark changed.
    m_lists->listStatusRefresh(&q == m_lists->carDataset());
}

// Every mode updates all rows of tCars, regardless of the list's filters or of vehicles waiting
// for the portal, and then refreshes the main list so that the new marks show.
void StockSelection::markAllCars(Mark mark)
{
    TD *td = app().td;
    if (!td)
        return;
    const QString clear = QStringLiteral("UPDATE tCars SET sSelect = ?");
    switch (mark) {
    case Mark::All:
        td->exec(clear, {kMarked});
        break;
    case Mark::None:
        td->exec(clear, {QStringLiteral("")});
        break;
    case Mark::WithPhoto:
    case Mark::WithoutPhoto:
        // The photo variants first clear every mark and set the photo-based marks only when the
        // clear succeeded, so a failed clear never leaves old and new marks mixed.
        if (td->exec(clear, {QStringLiteral("")}))
            td->exec(mark == Mark::WithPhoto ? QStringLiteral("UPDATE tCars SET sSelect = ? WHERE COALESCE(cFoto, 0) <> 0")
                                             : QStringLiteral("UPDATE tCars SET sSelect = ? WHERE COALESCE(cFoto, 0) = 0"),
                     {kMarked});
        break;
    }
    if (m_lists)
        m_lists->carListRefresh();
}

// Runs on every opening, so the captions follow the current record and the language.
void StockSelection::prepareGridPopup()
{
    const TQuery *q = m_lists ? m_lists->carDataset() : nullptr;
    // Edit, delete and select are hidden on a closed, empty or exhausted list; the duplicate entry
    // stays visible and its hook guards itself.
    const bool any = q && q->isOpen() && q->recordCount() > 0 && !q->eof();
    QAction *edit = action(QStringLiteral("inGPEdit"));
    QAction *del = action(QStringLiteral("inGPDel"));
    QAction *sel = action(QStringLiteral("inGPSel"));
    QAction *copy = action(QStringLiteral("inGPCopy"));
    for (QAction *a : {edit, del, sel})
        a->setVisible(any);
    QString name = any ? Tcar::displayName(q->text(QStringLiteral("cmSignName")), q->text(QStringLiteral("cSignMod")),
                                                 q->text(QStringLiteral("cSignType")))
                             : QString();
    // The display name begins with a blank; the caption has one around the dash.
    const QString dash = QStringLiteral(" - ");
    name = name.trimmed();
    edit->setText(dict(QStringLiteral("mText.Edit")) + dash + name);
    del->setText(dict(QStringLiteral("mText.Delete")) + dash + name);
    copy->setText(dict(QStringLiteral("mText.Duplicate")) + dash + name);
    const bool marked = any && q->text(QStringLiteral("sSelect")) == kMarked;
    sel->setText(dict(marked ? QStringLiteral("mText.Deselect") : QStringLiteral("mText.Select")) + dash + name);
    // Example: with 8 or more menu images, a marked vehicle uses image 7 and an unmarked one image
    // 6; with fewer, the grid's check pictures are used.
    const int image = marked ? 7 : 6;
    // Without a menu image list the grid's own mark pictures stand in, as
    // the grid shows this vehicle: ticked while it is marked.
    sel->setIcon(image < m_images.size() ? m_images.at(image)
                                         : QIcon(gridPicture(marked ? QStringLiteral("imgCheck1") : QStringLiteral("imgCheck0"))));
    // The fixed captions follow the dictionary (a language change since the last opening).
    for (const char *fixed : {"inGPAll", "inGPAllFoto", "inGPAllwFoto", "inGPNot", "inGPAdd", "inGPPrint"})
        action(QString::fromLatin1(fixed))->setText(dict(QStringLiteral("fMain.") + QString::fromLatin1(fixed)));
}

void StockSelection::showGridPopup(const QPoint &globalPos)
{
    prepareGridPopup();
    m_gridPopup->popup(globalPos);
}

// Counts across the whole tCars table, not just the current list, always excluding vehicles
// waiting for the portal; the "?" in condition bind to values in order. Returns 0 without a
// database.
int StockSelection::countCars(const QString &condition, const QVariantList &values) const
{
    TD *td = app().td;
    if (!td)
        return 0;
    return td->scalar(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE ") + kNotWaiting + QStringLiteral(" AND ") + condition,
                      values).toInt();
}

// Each view writes one of two filter keys, so Selected replaces NotSelected (and InAdvert replaces
// NotInAdvert) while a mark filter and an advert filter combine. All clears both keys.
void StockSelection::showCars(View view)
{
    if (!m_lists)
        return;
    const QString selection = QStringLiteral("car.carSelection");
    const QString advert = QStringLiteral("car.carInzerce");
    QString key, condition, description;
    QVariantList values;
    // The advert position is a character index into cMagazine. Example: with inzPos 3, InAdvert
    // keeps vehicles whose third character of cMagazine is not "0".
    const int pos = app().ts ? app().ts->getSpecInt(QStringLiteral("inzPos")) : 0;
    switch (view) {
    case View::All:
        m_lists->listFilterClear(selection);
        m_lists->listFilterClear(advert);
        m_lists->carListRefresh();
        return;
    case View::Selected:
        key = selection;
        condition = QStringLiteral("sSelect = ?");
        values = {kMarked};
        description = dict(QStringLiteral("mText.Selected"));
        break;
    case View::NotSelected:
        key = selection;
        condition = QStringLiteral("(sSelect IS NULL OR sSelect = ?)");
        values = {QStringLiteral("")};
        description = dict(QStringLiteral("mText.SelectedNo"));
        break;
    case View::InAdvert:
        key = advert;
        condition = QStringLiteral("SUBSTR(cMagazine, ?, 1) <> ?");
        values = {pos, QStringLiteral("0")};
        description = dict(QStringLiteral("mText.CarInInzerceON"));
        break;
    case View::NotInAdvert:
        key = advert;
        condition = QStringLiteral("SUBSTR(cMagazine, ?, 1) = ?");
        values = {pos, QStringLiteral("0")};
        description = dict(QStringLiteral("mText.CarInInzerceOF"));
        break;
    }
    // The warning only informs: the filter is still set, so the list may come up empty.
    if (countCars(condition, values) == 0 && app().info)
        app().info->showInfo(dict(QStringLiteral("mText.Pozor")), dict(QStringLiteral("mInfo.CarNoSelected")), TfInfo::Warning,
                             1, QString(), dict(QStringLiteral("mBtn.OK")));
    m_lists->listFilterSet(key, condition, description, values);
    m_lists->carListRefresh();
}

// The mode from the delete menu is handed on unchanged; any page other than the two list pages is
// ignored.
void StockSelection::deleteRecords(int mode)
{
    const QString page = currentPage();
    if (page == QLatin1String("pgCars"))
        deleteFrom(true, mode);
    else if (page == QLatin1String("pgParts"))
        deleteFrom(false, mode);
}

// Returns early when nothing was deleted, so neither the counts nor the list are refreshed after a
// cancelled or failed delete.
void StockSelection::deleteFrom(bool cars, int mode)
{
    if (cars) {
        // Where the list stood: a deleted current vehicle leaves its row to
        // the next one (or to the new last) instead of sending the list back
        // to its top.
        TQuery *list = m_lists ? m_lists->carDataset() : nullptr;
        const bool had = list && list->isOpen() && !list->eof();
        const int oldRow = had ? list->row() : -1;
        const QString oldId = had ? list->text(QStringLiteral("cID")) : QString();
        bool deleted = false;
        if (m_hooks.deleteCars)
            deleted = m_hooks.deleteCars(mode);
        else if (app().car)
            deleted = app().car->askDeleteCars(mode);
        if (!deleted)
            return;
        if (m_hooks.advertisingCount)
            m_hooks.advertisingCount();
        if (m_hooks.statusRefresh)
            m_hooks.statusRefresh();
        if (m_lists)
            m_lists->carListRefresh();
        // The row is moved only when the old vehicle is really gone; otherwise the position kept
        // by carListRefresh stands. Example: deleting row 4 of 5 leaves 4 records, so row 3
        // becomes current.
        const bool gone = list && had && list->isOpen() && list->locate(QStringLiteral("cID"), oldId) < 0;
        if (gone && list->recordCount() > 0) {
            const int row = std::min(oldRow, list->recordCount() - 1);
            list->seek(row);
            m_lists->carGrid()->setCurrentRow(row);
        }
    } else {
        bool deleted = false;
        if (m_hooks.deleteParts)
            deleted = m_hooks.deleteParts(mode);
        else if (app().part)
            deleted = app().part->askDeleteParts(mode);
        if (!deleted)
            return;
        if (m_hooks.partAdvertisingCount)
            m_hooks.partAdvertisingCount();
        if (m_hooks.statusRefresh)
            m_hooks.statusRefresh();
        // Parts keep their row number through the refresh rather than the deleted record.
        if (m_lists)
            m_lists->partListRefresh(StockLists::PartKeep::Row);
    }
}
