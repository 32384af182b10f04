#include "records/tfcarpage.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfinfo.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "records/tcar.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kWindow = QStringLiteral("fCarPage");
// The vehicle row with the make name of the codebook.
const QString kCarRow = QStringLiteral("SELECT tCars.*, cCarMod.cmSignName FROM tCars LEFT JOIN cCarMod"
                                       " ON tCars.cSign = cCarMod.cmSignID AND cCarMod.cmLevel = 0"
                                       " WHERE tCars.cID = ?");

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
void fillRows(QTableWidget *grid, const QString &sql, const QString &cID)
{
    TD *td = app().td;
    TQuery q(td, QStringLiteral("tCarPage"), TD::connectionName(TD::Main));
    q.prepare(sql, {cID});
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

TfCarPage::TfCarPage(Tcar &car, const QString &cID, QWidget *parent) : QDialog(parent), m_tcar(car), m_id(cID)
{
    setObjectName(kWindow);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    resize(720, 480);

    auto *v = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("labCar"));
    m_title->setTextFormat(Qt::PlainText);
    v->addWidget(m_title);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pgCar"));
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
    addTab("tabCar", m_car, "gridCar");
    addTab("tabFoto", m_foto, "gridFoto");
    addTab("tabMag", m_mag, "gridMag");
    addTab("tabOffer", m_offer, "gridOffer");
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

QPushButton *TfCarPage::addButton(const char *name)
{
    auto *b = new QPushButton(this);
    b->setObjectName(QLatin1String(name));
    b->setProperty("tr", true);
    b->setAutoDefault(false);
    return b;
}

void TfCarPage::reload()
{
    // The vehicle as a list of field / value lines.
    TD *td = app().td;
    TQuery q(td, QStringLiteral("tCarPage"), TD::connectionName(TD::Main));
    q.prepare(kCarRow, {m_id});
    m_exists = !m_id.isEmpty() && td->openQuery(q) && q.recordCount() > 0;
    m_car->clear();
    m_car->setColumnCount(2);
    m_car->setRowCount(0);
    if (m_exists) {
        m_car->setRowCount(q.fieldCount());
        for (int i = 0; i < q.fieldCount(); ++i) {
            m_car->setItem(i, 0, new QTableWidgetItem(q.fieldNames().at(i)));
            m_car->setItem(i, 1, new QTableWidgetItem(cellText(q.value(i))));
        }
        m_car->resizeColumnsToContents();
        m_title->setText(m_id + Tcar::displayName(q.text(QStringLiteral("cmSignName")), q.text(QStringLiteral("cSignMod")),
                                                  q.text(QStringLiteral("cSignType"))));
    } else {
        m_title->setText(app().ts ? app().ts->getText(QStringLiteral("mInfo.CarNoSelected")) : QString());
    }
    // Dependent rows are shown even without the vehicle row: left-overs show up here.
    fillRows(m_foto, QStringLiteral("SELECT * FROM tFoto WHERE fCar = ? ORDER BY fID"), m_id);
    fillRows(m_mag, QStringLiteral("SELECT * FROM cMagCars WHERE auCID = ?"), m_id);
    fillRows(m_offer, QStringLiteral("SELECT * FROM tOffer WHERE ocID = ? ORDER BY oID"), m_id);
    m_mark->setEnabled(m_exists);
    m_delete->setEnabled(m_exists);
    m_deleteOrMark->setEnabled(m_exists);
}

void TfCarPage::run(Action action)
{
    TS *ts = app().ts;
    TfInfo *info = app().info;
    if (!m_exists || !ts || !info)
        return;
    TD *td = app().td;
    TQuery q(td, QStringLiteral("tCarPage"), TD::connectionName(TD::Main));
    q.prepare(kCarRow, {m_id});
    if (!td->openQuery(q) || q.recordCount() == 0) {
        reload();
        return;
    }
    // The same question as the main list asks; No is the default.
    if (info->showInfo(ts->getText(QStringLiteral("mText.DeleteConfirm")), Tcar::deleteQuestion(q), TfInfo::Warning, 2,
                       ts->getText(QStringLiteral("mBtn.Not")), ts->getText(QStringLiteral("mBtn.Yes"))) != 1)
        return;
    switch (action) {
    case Action::Mark: m_tcar.markCarDeleted(m_id); break;
    case Action::Delete: m_tcar.deleteCarFull(m_id); break;
    case Action::DeleteOrMark: m_tcar.deleteOrMarkCar(m_id); break;
    }
    m_changed = true;
    reload();
}

int TfCarPage::showCarPage(Tcar &car, const QString &cID, QWidget *parent)
{
    QString id = cID;
    if (id.isEmpty() && app().td) {
        const TQuery &list = app().td->query(QStringLiteral("tCar"));
        if (list.isOpen() && !list.eof())
            id = list.text(QStringLiteral("cID"));
    }
    TfCarPage page(car, id, parent);
    Dialogs::instance().exec(&page, {QStringLiteral("window"), page.objectName(), page.windowTitle(), id, 0});
    return page.changed() ? 1 : 0;
}
