#pragma once
// What the vehicle and part services share when they delete records: the
// identifiers a statement yields, the portal check of "delete or mark" and
// the question asked before deleting from a main list.
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class TQuery;

namespace recorddeletion {

// The identifiers in the first column of a statement, empty ones skipped.
QStringList selectIds(const QString &queryName, const QString &sql, const QVariantList &values);

// True when the record has a portal identifier (wID): such a record is
// marked for deletion, any other is deleted outright.
bool knownToPortal(const QString &table, const QString &idField, const QString &id);

// remove for every record of the table that meets the condition (SQL written
// by the program, never text from outside; every value bound), in identifier
// order. Returns the number removed; an empty condition removes nothing.
int deleteWhere(const QString &queryName, const QString &table, const QString &idField, const QString &condition,
                const QVariantList &values, const std::function<bool(const QString &id)> &remove);

struct AskDelete {
    QString list;             // the main list query
    QString table;
    QString idField;
    QString stateField;       // 99 there: already marked, not selected again
    QString idsQuery;         // name of the query that reads the selection
    QString noneSelectedKey;  // message when there is nothing to delete
    QString selectedQuestion; // dictionary key of the question for the selection (%d: the count)
    std::function<QString(const TQuery &list)> currentQuestion;
    std::function<void(const QString &id)> deleteOrMark;
};

// Asks and deletes: mode 1 the current row of the list, mode 2 every selected
// record. True when something was deleted or marked.
bool askDelete(int mode, const AskDelete &what);

} // namespace recorddeletion
