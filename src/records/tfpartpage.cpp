#include "records/tfpartpage.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfinfo.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "records/tpart.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kWindow = QStringLiteral("fPartPage");

QString cellText(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

QTableWidget *newGrid(const char *name, QWidget *parent)
{
    auto *grid = new QTableWidget(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->setVisible(false);
    return grid;
}

// Fills a grid with every row and column of a statement.
void fillRows(QTableWidget *grid, const QString &sql, const QString &pID)
{
    TD *td = app().td;
    TQuery q(td, QStringLiteral("tPartPage"), TD::connectionName(TD::Main));
    q.prepare(sql, {pID});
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

TfPartPage::TfPartPage(Tpart &part, const QString &pID, QWidget *parent) : QDialog(parent), m_tpart(part), m_id(pID)
{
    setObjectName(kWindow);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    resize(720, 480);

    auto *v = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("labPart"));
    m_title->setTextFormat(Qt::PlainText);
    v->addWidget(m_title);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pgPart"));
    const auto addTab = [this](const char *name, QTableWidget *&grid, const char *gridName) {
        auto *page = new QWidget(m_tabs);
        page->setObjectName(QLatin1String(name));
        page->setProperty("tr", true);
        auto *l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        grid = newGrid(gridName, page);
        l->addWidget(grid);
        m_tabs->addTab(page, QLatin1String(name));
    };
    addTab("tabPart", m_part, "gridPart");
    addTab("tabParam", m_param, "gridParam");
    addTab("tabFoto", m_foto, "gridFoto");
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

    connect(m_mark, &QPushButton::clicked, this, [this] { run(Action::Mark); });
    connect(m_delete, &QPushButton::clicked, this, [this] { run(Action::Delete); });
    connect(m_deleteOrMark, &QPushButton::clicked, this, [this] { run(Action::DeleteOrMark); });
    connect(close, &QPushButton::clicked, this, [this] { done(m_changed ? 1 : 0); });

    if (TS *ts = app().ts)
        ts->dictionary().translateWindow(this, kWindow, true);
    reload();
}

QPushButton *TfPartPage::addButton(const char *name)
{
    auto *b = new QPushButton(this);
    b->setObjectName(QLatin1String(name));
    b->setProperty("tr", true);
    b->setAutoDefault(false);
    return b;
}

void TfPartPage::reload()
{
    // The part as a list of field / value lines.
    TD *td = app().td;
    TQuery q(td, QStringLiteral("tPartPage"), TD::connectionName(TD::Main));
    q.prepare(QStringLiteral("SELECT * FROM tParts WHERE pID = ?"), {m_id});
    m_exists = !m_id.isEmpty() && td->openQuery(q) && q.recordCount() > 0;
    m_part->clear();
    m_part->setColumnCount(2);
    m_part->setRowCount(0);
    if (m_exists) {
        m_part->setRowCount(q.fieldCount());
        for (int i = 0; i < q.fieldCount(); ++i) {
            m_part->setItem(i, 0, new QTableWidgetItem(q.fieldNames().at(i)));
            m_part->setItem(i, 1, new QTableWidgetItem(cellText(q.value(i))));
        }
        m_part->resizeColumnsToContents();
        const QString path = q.text(QStringLiteral("pKatPath"));
        m_title->setText(path.isEmpty() ? m_id : m_id + QLatin1Char(' ') + path);
    } else {
        m_title->setText(app().ts ? app().ts->getText(QStringLiteral("mInfo.PartNoSelected")) : QString());
    }
    // Dependent rows are shown even without the part row: left-overs show up here.
    fillRows(m_param, QStringLiteral("SELECT * FROM tPartsParam WHERE ppID = ? ORDER BY ppPrmID"), m_id);
    fillRows(m_foto, QStringLiteral("SELECT * FROM tPartsFoto WHERE fPID = ? ORDER BY fFoto"), m_id);
    m_mark->setEnabled(m_exists);
    m_delete->setEnabled(m_exists);
    m_deleteOrMark->setEnabled(m_exists);
}

void TfPartPage::run(Action action)
{
    TS *ts = app().ts;
    TfInfo *info = app().info;
    if (!m_exists || !ts || !info)
        return;
    if (!app().td->scalar(QStringLiteral("SELECT COUNT(*) FROM tParts WHERE pID = ?"), {m_id}).toInt()) {
        reload();
        return;
    }
    // The same question as the main list asks; No is the default.
    if (info->showInfo(ts->getText(QStringLiteral("mText.DeleteConfirm")), ts->getText(QStringLiteral("mText.DeletePart")),
                       TfInfo::Warning, 2, ts->getText(QStringLiteral("mBtn.Not")),
                       ts->getText(QStringLiteral("mBtn.Yes"))) != 1)
        return;
    switch (action) {
    case Action::Mark: m_tpart.markPartDeleted(m_id); break;
    case Action::Delete: m_tpart.deletePartFull(m_id); break;
    case Action::DeleteOrMark: m_tpart.deleteOrMarkPart(m_id); break;
    }
    m_changed = true;
    reload();
}

int TfPartPage::showPartPage(Tpart &part, const QString &pID, QWidget *parent)
{
    QString id = pID;
    if (id.isEmpty() && app().td) {
        const TQuery &list = app().td->query(QStringLiteral("tPart"));
        if (list.isOpen() && !list.eof())
            id = list.text(QStringLiteral("pID"));
    }
    TfPartPage page(part, id, parent);
    Dialogs::instance().exec(&page, {QStringLiteral("window"), page.objectName(), page.windowTitle(), id, 0});
    return page.changed() ? 1 : 0;
}
