#pragma once
// The data module: owns both database connections and the named queries,
// turns every database error into one reaction (message window unless
// suppressed, scrambled "-SQL.err" log), opens database files and copies
// tables between them.
#include "core/tquery.h"

#include <functional>
#include <map>
#include <QObject>
#include <QSqlError>
#include <memory>
#include <vector>

class TD : public QObject
{
    Q_OBJECT
public:
    enum Connection { Main, Upgrade };

    explicit TD(QObject *parent = nullptr);
    ~TD() override;

    static QString connectionName(Connection c);
    QSqlDatabase database(Connection c) const;
    bool isConnected(Connection c) const;

    // Named queries: tCar, tPart, tSQL, tCis, tSet, tUpd, tSrv, tDel, tImp,
    // tPrint, tPrintFoto, rMod, tRecList, tFotoList, tImpVal, tMakeList (main
    // connection) and tNew (upgrade connection). Unknown names are created on
    // the main connection, so later parts of the program can add their own.
    TQuery &query(const QString &name);
    TQuery &tSQL() { return query(QStringLiteral("tSQL")); }
    TQuery &tCis() { return query(QStringLiteral("tCis")); }
    TQuery &tNew() { return query(QStringLiteral("tNew")); }

    // Runs the query's statement; a database error is reported with the message
    // window and the caller goes on as if it had run. True when it ran.
    bool execSql(TQuery &q);
    // Same, the message window only when show == 1; the log is always written.
    bool execSqlChecked(TQuery &q, int show);
    // Opens the query's cursor: 1 opened, 0 after a database error (reported).
    int openQuery(TQuery &q);
    // 1; closes only when open.
    int closeQuery(TQuery &q);
    void reportSqlError(int code, const QString &message, const QString &statement, int show);

    // One statement with bound values on the main connection (its own query,
    // so an open tSQL list is left alone).
    bool exec(const QString &sql, const QVariantList &values = {}, int show = 1);
    // First column of the first row of a query (null when none).
    QVariant scalar(const QString &sql, const QVariantList &values = {}, int show = 1);

    // An ORDER BY list ("aOrder, aName DESC") in the Czech alphabetical
    // order every list the user reads takes; numbers keep their numeric order.
    static QString czechOrder(const QString &terms);

    // ReadOnly leaves the file as it is: no journal mode is set and nothing
    // is written (a restore reads its backup so).
    enum Access { ReadWrite, ReadOnly };
    // 2 file missing, 0 opened, 1 database error (runErrorNum/runErrorText set).
    int openDatabase(Connection c, const QString &file, const QString &password = {}, Access access = ReadWrite);

    // Whether a file is a database of the program: an SQLite file holding
    // the core tables that passes "PRAGMA quick_check". Read on a read-only
    // connection of its own, closed again before returning. RemoveCreated
    // drops the empty log a reader leaves (for files nobody else has open);
    // RemoveCreatedWhenBad only when the file is refused.
    struct FileCheck {
        bool ok = false;
        int errorCode = 0; // the database's code when SQLite refused the file
        QString reason;    // SQLite's message or the program's own text
    };
    enum class Companions { Keep, RemoveCreated, RemoveCreatedWhenBad };
    static FileCheck checkDatabaseFile(const QString &file, Companions companions = Companions::Keep);

    // 0 when it was not open or closed cleanly, 2 when closing failed.
    int closeConnection(Connection c);
    QString databaseFile(Connection c) const;

    // A database in a folder on a network share keeps a rollback journal:
    // the write-ahead log needs shared memory, which SMB and NFS do not give.
    // A file on a network file system is recognised by its folder; the
    // setter treats every file so (a share that statfs cannot tell).
    void setNetworkShare(bool onShare) { m_networkShare = onShare; }
    // "WAL" or "DELETE": the journal mode a writable file is opened with.
    QString journalModeFor(const QString &file) const;

    // Copies every row of table from the main into the upgrade database.
    // 0 done; 91/92 main/upgrade not open; 93/94 table missing in source/target.
    int copyTableRows(const QString &table);

    // Column names and declared types of a table, in table order (empty when
    // there is no such table).
    struct Column { QString name; QString type; bool notNull = false; QString defaultValue; bool primaryKey = false; };
    QVector<Column> tableColumns(Connection c, const QString &table) const;
    bool tableExists(Connection c, const QString &table) const;

    // Transactions for batches (imports, upgrades, copies).
    bool transaction(Connection c = Main);
    bool commit(Connection c = Main);
    bool rollback(Connection c = Main);
    // Work that may only follow stored rows (deleting the files of deleted
    // records): at once outside a transaction, else after its commit; a
    // rollback drops it, so rows that come back keep their files.
    void afterCommit(std::function<void()> work, Connection c = Main);

    // Called by TQuery when its cursor opens or moves.
    void notifyOpened(const TQuery &q);
    void notifyScrolled(const TQuery &q);

    // The last error of a statement (for callers that decide by it).
    const QSqlError &lastError() const { return m_lastError; }

signals:
    // Data-set events; the main window connects the vehicle and part lists.
    void datasetOpened(const QString &name, int rows);
    void datasetScrolled(const QString &name, int row);

private:
    bool run(TQuery &q, bool select, int show);
    std::map<QString, std::unique_ptr<TQuery>> m_queries; // lower-case name -> query
    QSqlError m_lastError;
    QString m_files[2];
    bool m_readOnly[2] = {false, false};
    QStringList m_createdCompanions[2]; // made by a read-only open, removed at close
    bool m_inTransaction[2] = {false, false};
    std::vector<std::function<void()>> m_afterCommit[2];
    bool m_networkShare = false;
};

// Kind of a declared column type: 'D' date-time, 'N' number, 'M' memo, 'S' text, 'B' binary.
QChar columnKind(const QString &declaredType);
// Width of a text column from its declared type ("TEXT(50)" -> 50), 0 when none.
int columnWidth(const QString &declaredType);
