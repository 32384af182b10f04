/*
 * Admin pages: a read-only table model filled from a query's rows, an SQL console, a diagnostic
 * page, the statement lists behind bulk deletions, and a check for main photos missing on disk.
 * The console runs every button through TD's one shared tSQL query, re-preparing it each time from
 * a memo's text. The diagnostic page only shows the values its setters are given. Deletions are
 * built as plain statements first, and adminDelete runs them and counts failures. The photo check
 * downloads each main photo missing from the photo folder into a Test folder and returns a line
 * for each one it could not fetch.
 */
#include "mainwindow/adminpages.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfinfo.h"
#include "core/txtabledesc.h"
#include "core/ts.h"
#include "platform/paths.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

// ---------------------------------------------------------------- rows model

void QueryRowsModel::load(const TQuery &q)
{
    // The model keeps its own rows and field names, so the grid no longer depends on the query
    // once load returns.
    beginResetModel();
    m_fields = q.fieldNames();
    m_rows.clear();
    for (int r = 0; r < q.recordCount(); ++r)
        m_rows.append(q.rowValues(r));
    endResetModel();
}

void QueryRowsModel::clear()
{
    beginResetModel();
    m_fields.clear();
    m_rows.clear();
    endResetModel();
}

int QueryRowsModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no child rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int QueryRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant QueryRowsModel::data(const QModelIndex &index, int role) const
{
    // Only the display role has data; a row shorter than the field list gives empty cells.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    const QVector<QVariant> &row = m_rows.at(index.row());
    return index.column() < row.size() ? row.at(index.column()) : QVariant();
}

QVariant QueryRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_fields.value(section);
    // Vertical headers show 1-based row numbers.
    return section + 1;
}

// ---------------------------------------------------------------- SQL console

namespace {

QPushButton *button(QWidget *parent, const char *name, const char *caption)
{
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QPlainTextEdit *memo(QWidget *parent, const char *name)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    // No wrapping, so long statements keep their line layout.
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    return m;
}

} // namespace

SqlConsole::SqlConsole(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sqlConsole"));
    auto *layout = new QGridLayout(this);
    m_memo2 = memo(this, "Memo2");
    m_memo3 = memo(this, "Memo3");
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_model = new QueryRowsModel(this);
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("Label1"));
    QPushButton *open = button(this, "btnOpenSet", "Open SET");
    QPushButton *close = button(this, "btnCloseSet", "Close SET");
    QPushButton *exec = button(this, "btnExecSql", "Execute SQL");
    connect(open, &QPushButton::clicked, this, [this] { openSet(); });
    connect(close, &QPushButton::clicked, this, &SqlConsole::closeSet);
    connect(exec, &QPushButton::clicked, this, &SqlConsole::executeSql);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(open);
    buttons->addWidget(close);
    buttons->addWidget(m_count);
    buttons->addStretch(1);
    buttons->addWidget(exec);
    layout->addWidget(m_memo2, 0, 0);
    // The button column spans the two memo rows; the grid takes the full width below them.
    layout->addLayout(buttons, 0, 1, 2, 1);
    layout->addWidget(m_memo3, 1, 0);
    layout->addWidget(m_grid, 2, 0, 1, 2);
    layout->setRowStretch(2, 3);
}

int SqlConsole::openSet()
{
    TD *td = app().td;
    TQuery &q = td->tSQL();
    q.prepare(m_memo2->toPlainText());
    // A statement that does not open clears the grid, shows "0" and returns 0.
    if (td->openQuery(q) != 1) {
        m_model->clear();
        m_count->setText(QStringLiteral("0"));
        return 0;
    }
    m_model->load(q);
    m_count->setText(QString::number(q.recordCount()));
    return q.recordCount();
}

void SqlConsole::closeSet()
{
    TD *td = app().td;
    TQuery &q = td->tSQL();
    // Runs the upper memo's text again as a statement through execSql; its result is not checked.
    q.prepare(m_memo2->toPlainText());
    td->execSql(q);
}

void SqlConsole::executeSql()
{
    TD *td = app().td;
    TQuery &q = td->tSQL();
    const QString sql = m_memo3->toPlainText();
    q.prepare(sql);
    if (!td->execSql(q))
        return; // reported by the data module
    // Shows the statement and the affected row count, with "|" separating the lines.
    app().info->showInfo(QStringLiteral("SQL proveden"),
                         QStringLiteral("SQL:|") + sql + QStringLiteral("|Záznamů:") + QString::number(q.numRowsAffected()),
                         0, 1, QString(), QStringLiteral("OK"));
}

// ---------------------------------------------------------------- diagnostic page

SetupPage::SetupPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("setupPage"));
    auto *layout = new QGridLayout(this);
    m_memo1 = memo(this, "Memo1");
    m_memo1->setReadOnly(true);
    m_filters = new QTableWidget(0, 3, this);
    m_filters->setObjectName(QStringLiteral("mainSQLWhere"));
    m_filters->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Condition"), QStringLiteral("Description")});
    m_filters->horizontalHeader()->setStretchLastSection(true);
    m_filters->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_joins = memo(this, "mainSQLJoin");
    m_joins->setReadOnly(true);
    m_status = new QTableWidget(0, 2, this);
    m_status->setObjectName(QStringLiteral("stLineVal"));
    m_status->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    m_status->horizontalHeader()->setStretchLastSection(true);
    m_status->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *tree = new QWidget(this);
    tree->setObjectName(QStringLiteral("pnSetKat"));
    // Zero margins, so a widget added to this layout fills the tree panel.
    m_treeHost = new QVBoxLayout(tree);
    m_treeHost->setContentsMargins(0, 0, 0, 0);
    QPushButton *desc = button(this, "btnTableDesc", "Table Desc");
    connect(desc, &QPushButton::clicked, this, [this] {
        // An empty table name is passed to the table description window.
        TxTableDesc::showFor(QString(), window());
    });

    layout->addWidget(m_memo1, 0, 0, 1, 2);
    layout->addWidget(m_filters, 1, 0);
    layout->addWidget(m_status, 1, 1);
    layout->addWidget(m_joins, 2, 0);
    layout->addWidget(tree, 2, 1);
    layout->addWidget(desc, 3, 0, 1, 2, Qt::AlignLeft);
}

void SetupPage::setQueryText(const QString &sql)
{
    m_memo1->setPlainText(sql);
}

void SetupPage::setFilters(const QVector<Filter> &filters)
{
    // Setting the row count first sizes the table to the list, dropping rows left over from a
    // longer earlier list.
    m_filters->setRowCount(int(filters.size()));
    for (int r = 0; r < filters.size(); ++r) {
        const Filter &f = filters.at(r);
        m_filters->setItem(r, 0, new QTableWidgetItem(f.key));
        m_filters->setItem(r, 1, new QTableWidgetItem(f.condition));
        m_filters->setItem(r, 2, new QTableWidgetItem(f.description));
    }
}

void SetupPage::setJoins(const QStringList &carJoins, const QStringList &partJoins)
{
    // A blank line separates the vehicle joins from the part joins.
    m_joins->setPlainText(carJoins.join('\n') + QStringLiteral("\n\n") + partJoins.join('\n'));
}

void SetupPage::setStatusValues(const QList<QPair<QString, QString>> &values)
{
    m_status->setRowCount(int(values.size()));
    for (int r = 0; r < values.size(); ++r) {
        m_status->setItem(r, 0, new QTableWidgetItem(values.at(r).first));
        m_status->setItem(r, 1, new QTableWidgetItem(values.at(r).second));
    }
}

// ---------------------------------------------------------------- deletions

QStringList adminDeleteStatements(AdminDeletion what)
{
    QStringList tables;
    switch (what) {
    case AdminDeletion::Users:
        tables = {QStringLiteral("tUser")};
        break;
    case AdminDeletion::Cars:
        // Vehicles are removed with their photos, magazine placements and offers.
        tables = {QStringLiteral("tCars"), QStringLiteral("tFoto"), QStringLiteral("cMagCars"), QStringLiteral("tOffer")};
        break;
    case AdminDeletion::Parts:
        tables = {QStringLiteral("tParts"), QStringLiteral("tPartsFoto"), QStringLiteral("tPartsParam")};
        break;
    case AdminDeletion::Magazines:
        // Its own list, because the cMag row with magID MOTRIX is kept here, while Codebooks
        // clears all of cMag.
        return {QStringLiteral("DELETE FROM cMagRed"), QStringLiteral("DELETE FROM cMagMod"),
                QStringLiteral("DELETE FROM cMag WHERE magID <> 'MOTRIX'")};
    case AdminDeletion::Codebooks:
        tables = {QStringLiteral("cAcc"),      QStringLiteral("cAcc2"),      QStringLiteral("cAccVal"),
                  QStringLiteral("cCarTy"),    QStringLiteral("cCarSk"),     QStringLiteral("cPayment"),
                  QStringLiteral("cPriceType"), QStringLiteral("cColor"),    QStringLiteral("cMag")};
        break;
    }
    QStringList out;
    for (const QString &t : std::as_const(tables))
        out << QStringLiteral("DELETE FROM ") + t;
    return out;
}

int adminDelete(TD &td, AdminDeletion what)
{
    // Every statement is tried even after a failure; 0 means all of them succeeded.
    int failed = 0;
    for (const QString &sql : adminDeleteStatements(what))
        if (!td.exec(sql))
            ++failed;
    return failed;
}

// ---------------------------------------------------------------- photo check

namespace {

// One download into a file; false on any network or file error.
bool download(QNetworkAccessManager &network, const QUrl &url, const QString &file)
{
    QNetworkReply *reply = network.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Waits at most 30 seconds in a local loop that ignores user input; an already finished reply
    // skips the loop.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Only HTTP status 200 counts; redirects and every other status fail.
    bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError &&
              reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    if (!reply->isFinished())
        reply->abort();
    if (ok) {
        QFile out(file);
        // An empty body writes an empty file and still counts as success.
        ok = out.open(QIODevice::WriteOnly) && out.write(reply->readAll()) >= 0;
    }
    reply->deleteLater();
    return ok;
}

} // namespace

QStringList editorialPhotoCheck(TS &ts, TD &td, QNetworkAccessManager &network, const QString &server)
{
    const QString fotoFolder = ts.getSpec(QStringLiteral("appAdrFoto"));
    // The test folder's name is the photo folder string with "Test" appended.
    const QString testFolder = paths::folder(fotoFolder + QStringLiteral("Test"));
    QDir().mkpath(testFolder);
    TQuery &q = td.query(QStringLiteral("tFotoCheck"));
    // The left join keeps vehicles without a known make; only main photos are read, ordered by
    // make name, model and type.
    q.prepare(QStringLiteral("SELECT c.cID, c.cUID, c.wID, f.fFoto FROM (tCars c LEFT OUTER JOIN cCarMod m "
                             "ON c.cSign = m.cmSignID AND m.cmLevel = 0) INNER JOIN tFoto f ON f.fCar = c.cID "
                             "AND f.fMain = 1 ORDER BY m.cmSignName, c.cSignMod, c.cSignType"));
    QStringList failed;
    // A query that does not open returns an empty list, the same result as a run with no failures.
    if (td.openQuery(q) != 1)
        return failed;
    QString base = server;
    while (base.endsWith('/'))
        base.chop(1);
    for (int r = 0; r < q.recordCount(); ++r) {
        const QVector<QVariant> &row = q.rowValues(r);
        const QString cID = row.at(0).toString();
        const QString cUID = row.at(1).toString();
        const QString wID = row.at(2).toString();
        const QString foto = row.at(3).toString();
        if (foto.isEmpty())
            continue;
        // A name from the database that is no plain file name names no file:
        // it is reported as a photo that could not be fetched.
        const QString local = paths::safeFileIn(fotoFolder, foto + QStringLiteral(".jpg"));
        if (!local.isEmpty() && QFileInfo::exists(local))
            continue;
        // A name that gives no target file is reported as failed without any download.
        const QString target = paths::safeFileIn(testFolder, foto + QStringLiteral(".jpg"));
        // Only the last path part of cUID is used, so "a/b" gives "b"; it and the photo name are
        // percent-encoded into the URL.
        const QString plainUser = QFileInfo(cUID).fileName();
        const QUrl url(base + QStringLiteral("/xchanger/user/") + QString::fromLatin1(QUrl::toPercentEncoding(plainUser)) +
                       QStringLiteral("/images/") + QString::fromLatin1(QUrl::toPercentEncoding(foto)) +
                       QStringLiteral(".jpg"));
        if (target.isEmpty() || !download(network, url, target))
            failed << QStringList{cUID, wID, cID, foto}.join(QStringLiteral(" | "));
    }
    td.closeQuery(q);
    return failed;
}
