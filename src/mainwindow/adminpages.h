#pragma once
// The administrator's pages of the main window and the work behind the
// administrator menu: the SQL console (pgSQL), the diagnostic page (pgSet),
// the bulk deletions and the editorial photo check.
#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <QWidget>

class QLabel;
class QNetworkAccessManager;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class QVBoxLayout;
class TD;
class TQuery;
class TS;

// A copy of an open query's rows for a grid: the query may be reopened by
// anyone afterwards without the grid reading stale rows.
class QueryRowsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void load(const TQuery &q);
    void clear();
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_fields;
    QVector<QVector<QVariant>> m_rows;
};

// pgSQL: Memo2 with "Open SET" / "Close SET", Memo3 with "Execute SQL".
class SqlConsole : public QWidget
{
    Q_OBJECT
public:
    explicit SqlConsole(QWidget *parent = nullptr);

    // Opens Memo2 as a query on the free dataset; the rows go to DBGrid1 and
    // the count to Label1. The record count (0 after a database error).
    int openSet();
    // Executes Memo2 as a statement.
    void closeSet();
    // Executes Memo3 and tells how many rows it touched.
    void executeSql();

    QPlainTextEdit *memo2() const { return m_memo2; }
    QPlainTextEdit *memo3() const { return m_memo3; }
    QTableView *grid() const { return m_grid; }
    QLabel *countLabel() const { return m_count; }

private:
    QPlainTextEdit *m_memo2 = nullptr;
    QPlainTextEdit *m_memo3 = nullptr;
    QTableView *m_grid = nullptr;
    QueryRowsModel *m_model = nullptr;
    QLabel *m_count = nullptr;
};

// pgSet: the last vehicle query, the filter table, the join lists, the status
// values, a place for the part category tree and the table descriptions.
class SetupPage : public QWidget
{
    Q_OBJECT
public:
    explicit SetupPage(QWidget *parent = nullptr);

    struct Filter { QString key, condition, description; };
    void setQueryText(const QString &sql);
    void setFilters(const QVector<Filter> &filters);
    void setJoins(const QStringList &carJoins, const QStringList &partJoins);
    void setStatusValues(const QList<QPair<QString, QString>> &values);
    // Where the part category tree is shown while this page is.
    QVBoxLayout *treeHost() const { return m_treeHost; }

    QPlainTextEdit *memo1() const { return m_memo1; }
    QTableWidget *filterGrid() const { return m_filters; }
    QTableWidget *statusGrid() const { return m_status; }
    QPlainTextEdit *joinList() const { return m_joins; }

private:
    QPlainTextEdit *m_memo1 = nullptr;
    QTableWidget *m_filters = nullptr;
    QPlainTextEdit *m_joins = nullptr;
    QTableWidget *m_status = nullptr;
    QVBoxLayout *m_treeHost = nullptr;
};

// The administrator's bulk deletions. Every statement runs; a database error
// is reported by the data module and the next statement follows. Returns the
// number of statements that failed.
enum class AdminDeletion { Users, Cars, Parts, Magazines, Codebooks };
int adminDelete(TD &td, AdminDeletion what);
// The statements of a deletion, in order.
QStringList adminDeleteStatements(AdminDeletion what);

// Editorial photo check: for every vehicle whose main photo file is missing,
// the portal's copy is fetched into the photo folder's "Test" subfolder.
// Returns the lines of the vehicles whose photo could not be fetched
// ("cUID | wID | cID | fFoto").
QStringList editorialPhotoCheck(TS &ts, TD &td, QNetworkAccessManager &network, const QString &server);
