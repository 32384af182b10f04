/*
 * A modal page that shows one record and its dependent rows, with mark, delete and delete-or-mark
 * buttons whose actions come from the Setup. The constructor builds the title, one grid per tab
 * (the record grid first, then one per RowsTab in order) and the buttons, then translates the
 * window and calls reload. reload reads the record into the first grid and each row statement into
 * the grids that follow, and enables the buttons only when the record exists. A button runs its
 * action through run, which reads the record again, asks, acts and reloads; m_changed then makes
 * the page's result 1.
 */
#include "records/recordpagewindow.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfinfo.h"
#include "core/ts.h"
#include "platform/dialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString cellText(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

QTableWidget *newGrid(const char *name, QWidget *parent)
{
    auto *grid = new QTableWidget(parent);
    grid->setObjectName(QLatin1String(name));
    // Grids are read-only, select whole rows and show no row numbers.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->setVisible(false);
    return grid;
}

// Fills a grid with every row and column of a statement.
void fillRows(QTableWidget *grid, const QString &queryName, const QString &sql, const QString &id)
{
    TD *td = app().td;
    TQuery q(td, queryName, TD::connectionName(TD::Main));
    q.prepare(sql, {id});
    // The grid is cleared first, so a failed statement leaves an empty grid rather than the rows
    // of an earlier reload.
    grid->clear();
    grid->setRowCount(0);
    grid->setColumnCount(0);
    if (!td->openQuery(q))
        return;
    grid->setColumnCount(q.fieldCount());
    grid->setHorizontalHeaderLabels(q.fieldNames());
    grid->setRowCount(q.recordCount());
    for (int r = 0; r < q.recordCount(); ++r)
        for (int c = 0; c < q.fieldCount(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(cellText(q.rowValues(r).at(c))));
    grid->resizeColumnsToContents();
}

} // namespace

RecordPageWindow::RecordPageWindow(Setup setup, const QString &id, QWidget *parent)
    : QDialog(parent), m_setup(std::move(setup)), m_id(id)
{
    setObjectName(m_setup.window);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    resize(720, 480);

    auto *v = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QLatin1String(m_setup.title));
    m_title->setTextFormat(Qt::PlainText);
    v->addWidget(m_title);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QLatin1String(m_setup.tabs));
    const auto addTab = [this](const char *name, const char *gridName) {
        auto *page = new QWidget(m_tabs);
        page->setObjectName(QLatin1String(name));
        page->setProperty("tr", true);
        auto *l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        // Grids are appended in tab order, which grid(index) and reload's i + 1 offset rely on;
        // each tab's label starts as its object name.
        m_grids << newGrid(gridName, page);
        l->addWidget(m_grids.last());
        m_tabs->addTab(page, QLatin1String(name));
    };
    addTab(m_setup.recordTab, m_setup.recordGrid);
    for (const RowsTab &t : std::as_const(m_setup.rows))
        addTab(t.tab, t.grid);
    v->addWidget(m_tabs, 1);

    auto *buttons = new QHBoxLayout;
    m_mark = addButton("btnMark");
    m_delete = addButton("btnDelete");
    m_deleteOrMark = addButton("btnDeleteOrMark");
    QPushButton *close = addButton("btnClose");
    buttons->addWidget(m_mark);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_deleteOrMark);
    buttons->addStretch(1);
    buttons->addWidget(close);
    v->addLayout(buttons);

    connect(m_mark, &QPushButton::clicked, this, [this] { run(m_setup.mark); });
    connect(m_delete, &QPushButton::clicked, this, [this] { run(m_setup.remove); });
    connect(m_deleteOrMark, &QPushButton::clicked, this, [this] { run(m_setup.deleteOrMark); });
    // Closing reports 1 once any action has run, and 0 otherwise.
    connect(close, &QPushButton::clicked, this, [this] { done(m_changed ? 1 : 0); });

    if (TS *ts = app().ts)
        ts->dictionary().translateWindow(this, m_setup.window, true);
    // Runs last, once every widget and grid exists.
    reload();
}

QPushButton *RecordPageWindow::addButton(const char *name)
{
    auto *b = new QPushButton(this);
    b->setObjectName(QLatin1String(name));
    b->setProperty("tr", true);
    // No button is auto default, so Enter in the dialog does not press a delete button.
    b->setAutoDefault(false);
    return b;
}

bool RecordPageWindow::openRecord(TQuery &q) const
{
    q.prepare(m_setup.recordSql, {m_id});
    // The statement is prepared before the check but is never opened for an empty identifier; a
    // record needs at least one row.
    return !m_id.isEmpty() && app().td->openQuery(q) && q.recordCount() > 0;
}

void RecordPageWindow::reload()
{
    // The record as a list of field / value lines.
    TQuery q(app().td, m_setup.query, TD::connectionName(TD::Main));
    m_exists = openRecord(q);
    QTableWidget *record = m_grids.first();
    record->clear();
    record->setColumnCount(2);
    record->setRowCount(0);
    // The record grid has one line per field, with the name in column 0 and the value in column 1.
    if (m_exists) {
        record->setRowCount(q.fieldCount());
        for (int i = 0; i < q.fieldCount(); ++i) {
            record->setItem(i, 0, new QTableWidgetItem(q.fieldNames().at(i)));
            record->setItem(i, 1, new QTableWidgetItem(cellText(q.value(i))));
        }
        record->resizeColumnsToContents();
        m_title->setText(m_id + m_setup.titleOf(q));
    } else {
        // Without the text service the title is left empty.
        m_title->setText(app().ts ? app().ts->getText(m_setup.noRecordKey) : QString());
    }
    // Dependent rows are shown even without the record row: left-overs show up here.
    for (qsizetype i = 0; i < m_setup.rows.size(); ++i)
        fillRows(m_grids.at(i + 1), m_setup.query, m_setup.rows.at(i).sql, m_id);
    // With no record all three deletion buttons are off, so run is only reached for an existing
    // record.
    m_mark->setEnabled(m_exists);
    m_delete->setEnabled(m_exists);
    m_deleteOrMark->setEnabled(m_exists);
}

void RecordPageWindow::run(const std::function<void(const QString &)> &action)
{
    TS *ts = app().ts;
    TfInfo *info = app().info;
    if (!m_exists || !ts || !info)
        return;
    TQuery q(app().td, m_setup.query, TD::connectionName(TD::Main));
    // The record is read again because it may have gone since the last reload; if so the page is
    // only refreshed and nothing is asked.
    if (!openRecord(q)) {
        reload();
        return;
    }
    // The same question as the main list asks; No is the default.
    if (info->showInfo(ts->getText(QStringLiteral("mText.DeleteConfirm")), m_setup.questionOf(q), TfInfo::Warning, 2,
                       ts->getText(QStringLiteral("mBtn.Not")), ts->getText(QStringLiteral("mBtn.Yes"))) != 1)
        return;
    action(m_id);
    // Set once the user has confirmed, whatever the action did, since actions return nothing.
    m_changed = true;
    reload();
}

QString RecordPageWindow::currentListId(const QString &listQuery, const QString &field)
{
    if (!app().td)
        return {};
    const TQuery &list = app().td->query(listQuery);
    return list.isOpen() && !list.eof() ? list.text(field) : QString();
}

int RecordPageWindow::execPage()
{
    Dialogs::instance().exec(this, {QStringLiteral("window"), objectName(), windowTitle(), m_id, 0});
    // The result is m_changed, not the dialog service's return value, so closing by the title bar
    // after an action still gives 1.
    return m_changed ? 1 : 0;
}
