#pragma once
// Schema upgrade: applies the upgrade files ("resTD*") waiting in the update
// folder to the working database, then deletes them. A file is a list of
// lines: "[table]" sections, "+name=type" column lines, "-key=values" data
// lines and ":COMMAND:argument" commands.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

#include "core/jettypes.h"

class TD;
class TQuery;

// Compares an SQL version pattern ("4.02", "5.xx") with a database version
// ("4.02.03"): dots are removed, the version is padded with "0" and the pattern
// with "x" to five places, and every "x" takes the version's digit at its place.
// Returns the sign of pattern − version. ok is false when the pattern is empty
// or holds anything but digits, dots and "x".
int versionPatternCompare(const QString &dbVersion, const QString &pattern, bool *ok = nullptr);
// True when a statement guarded by the pattern runs on a database of that version.
bool sqlVersionAllows(const QString &dbVersion, const QString &pattern);

// The reader of upgrade files. Its state (table, new-table definitions,
// column list, search column) carries over from one file to the next.
class SchemaUpgradeReader
{
public:
    explicit SchemaUpgradeReader(TD &td);
    ~SchemaUpgradeReader();

    void setDatabaseVersion(const QString &version) { m_dbVersion = version; }
    const QString &databaseVersion() const { return m_dbVersion; }

    // Applies the lines of one unscrambled file inside one transaction.
    // False when the transaction rolled back (nothing of the text stays).
    bool applyText(const QString &text);
    // One line (trimmed by the caller or not).
    void applyLine(const QString &line);
    // Closes the working query.
    void finish();

    // Called with (line number, line count) while a text is applied.
    std::function<void(int, int)> onProgress;
    // Called with a log line and its level.
    std::function<void(const QString &, int)> onLog;

    // Statements and lines that failed, as "statement: message".
    const QStringList &errors() const { return m_errors; }
    int linesApplied() const { return m_linesApplied; }

    // State, for diagnostics and tests.
    const QString &currentTable() const { return m_table; }
    bool isNewTable() const { return m_isNew; }
    const QStringList &columnList() const { return m_columnList; }
    const QString &columnSearch() const { return m_columnSearch; }

private:
    void sectionLine(const QString &line);
    void columnLine(const QString &line);
    void dataLine(const QString &line);
    void commandLine(const QString &line);

    void createPendingTable();
    void openTable(const QString &name, bool withRows);
    void readTableAgain();
    bool ensureKeys();
    void prepareStatements();
    bool exec(TQuery &q, bool quiet);
    void fail(const QString &what, const QString &message, bool show);
    void log(const QString &text, int level);
    QString indexNameFor(const QString &table, const QString &column);

    TD &m_td;
    QString m_dbVersion;

    // Reader state.
    QString m_table;
    bool m_isNew = false;
    bool m_withRows = false;
    QVector<JetColumnDef> m_newColumns;
    QString m_primaryKey;
    QStringList m_indexColumns;
    QStringList m_columnList;
    QString m_columnSearch;

    // Open table: its columns (lower case), and the keys of the search column
    // (case folded -> stored value) when it was opened with its rows.
    QSet<QString> m_columns;
    QHash<QString, QVariant> m_keys;
    bool m_keysValid = false;
    bool m_statementsValid = false;

    QStringList m_errors;
    int m_linesApplied = 0;
};

// Result of a run, for the installation builder and diagnostics.
struct SchemaUpgradeStats {
    int files = 0;
    int lines = 0;
    QStringList errors;
};

// Applies every "resTD*" file of the update folder (special value
// appAdrUpdate) to the main connection and deletes it. A file whose
// transaction rolled back is kept as name + ".failed" (".failed-2", ... when
// taken), which later runs leave alone. 255 when there is no such file,
// otherwise 1.
int runSchemaUpgrade(SchemaUpgradeStats *stats = nullptr);

// Builds a fresh database file from the readable upgrade sources of a folder
// ("resTD*.txt", UTF-8): each is written scrambled into a temporary update
// folder and the same upgrade run as at start applies them. Needs app().ts and
// app().td; uses the main connection and leaves it closed. An old database
// file is replaced only when the build succeeds. False with errors on any
// failure (a database error included).
bool buildDatabaseFromSources(const QString &sourceFolder, const QString &databaseFile, QStringList *errors);
