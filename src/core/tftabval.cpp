/*
 * Shows a TtabVal buffer in a dialog. A header line gives the table name ("-" when empty), the key
 * field and value and whether the buffer is loaded. A read-only grid holds every entry's cells as
 * copied at construction. Double-clicking a row makes showEntry copy its name, loaded value and
 * new value from the grid into three panes below. showBuffer builds the dialog on the stack and
 * runs it modally through the dialog service.
 */
#include "core/tftabval.h"

#include "core/app.h"
#include "core/ts.h"
#include "core/ttabval.h"
#include "platform/dialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Adds a captioned read-only pane to the row with stretch 1, so the three panes share the width
// equally.
QPlainTextEdit *detailView(QWidget *parent, QHBoxLayout *row, const QString &objectName, const QString &title)
{
    auto *column = new QVBoxLayout;
    column->addWidget(new QLabel(title, parent));
    auto *view = new QPlainTextEdit(parent);
    view->setObjectName(objectName);
    view->setReadOnly(true);
    column->addWidget(view);
    row->addLayout(column, 1);
    return view;
}

} // namespace

TfTabVal::TfTabVal(const TtabVal &buffer, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fTabVal"));
    setWindowTitle(QStringLiteral("Table Values"));
    resize(760, 560);
    auto *v = new QVBoxLayout(this);

    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("lbInfo"));
    m_info->setText(QStringLiteral("%1   %2 = %3   %4")
                        .arg(buffer.tableName().isEmpty() ? QStringLiteral("-") : buffer.tableName(),
                             buffer.keyField(), buffer.keyValue(),
                             buffer.isLoaded() ? QStringLiteral("loaded") : QStringLiteral("not loaded")));
    v->addWidget(m_info);

    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("gridTabVal"));
    m_grid->setColumnCount(TtabVal::ColumnCount);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Loaded"), QStringLiteral("New"),
                                       QStringLiteral("W"), QStringLiteral("X"), QStringLiteral("Kind"),
                                       QStringLiteral("Width")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    // The grid is a snapshot: later changes to the buffer do not reach it.
    m_grid->setRowCount(buffer.entryCount());
    for (int r = 0; r < buffer.entryCount(); ++r)
        for (int c = 0; c < TtabVal::ColumnCount; ++c)
            m_grid->setItem(r, c, new QTableWidgetItem(buffer.cell(r, c)));
    // These four columns are narrowed to 48 pixels; the other columns keep their default width.
    for (int c : {TtabVal::ColWritten, TtabVal::ColChanged, TtabVal::ColKind, TtabVal::ColWidth})
        m_grid->setColumnWidth(c, 48);
    v->addWidget(m_grid, 3);

    auto *detail = new QHBoxLayout;
    m_name = detailView(this, detail, QStringLiteral("edName"), QStringLiteral("Name"));
    m_loaded = detailView(this, detail, QStringLiteral("edLoaded"), QStringLiteral("Loaded"));
    m_new = detailView(this, detail, QStringLiteral("edNew"), QStringLiteral("New"));
    v->addLayout(detail, 1);

    auto *buttons = new QDialogButtonBox(this);
    // Uses the text "mBtn.OK" when it is available and nonempty, otherwise "OK".
    const QString ok = app().ts ? app().ts->getText(QStringLiteral("mBtn.OK")) : QString();
    QPushButton *close = buttons->addButton(ok.isEmpty() ? QStringLiteral("OK") : ok, QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("btnClose"));
    v->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // A double click on any column of a row shows that row.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { showEntry(row); });
}

void TfTabVal::showEntry(int row)
{
    auto text = [this, row](int column) {
        const QTableWidgetItem *item = m_grid->item(row, column);
        return item ? item->text() : QString();
    };
    // Rows outside the grid are ignored; a missing cell item gives empty text.
    if (row < 0 || row >= m_grid->rowCount())
        return;
    m_name->setPlainText(text(TtabVal::ColName));
    m_loaded->setPlainText(text(TtabVal::ColLoaded));
    m_new->setPlainText(text(TtabVal::ColNew));
}

int TfTabVal::showBuffer(const TtabVal &buffer, QWidget *parent)
{
    TfTabVal dlg(buffer, parent);
    // The dialog lives on the stack, so it is destroyed once exec returns; the result of exec is
    // returned.
    return Dialogs::instance().exec(&dlg, {QStringLiteral("inspect"), dlg.objectName(), dlg.windowTitle(), QString(), 0});
}
