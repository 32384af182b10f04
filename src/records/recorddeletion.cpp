/*
 * Shared deletion helpers for the vehicle and part services. selectIds runs a bound statement on
 * the main connection and collects its first column. deleteWhere feeds those identifiers one by
 * one to the caller's remove function. askDelete asks the user and hands each chosen identifier to
 * the caller's deleteOrMark. A selection is the rows with sSelect "X" whose state is not 99, so
 * records already marked drop out of later selections.
 */
#include "records/recorddeletion.h"

#include "core/app.h"
#include "core/td.h"
#include "core/textformat.h"
#include "core/tfinfo.h"
#include "core/ts.h"

namespace recorddeletion {

namespace {

const QString kSelected = QStringLiteral("X");
const int kStateDeleted = 99;

} // namespace

QStringList selectIds(const QString &queryName, const QString &sql, const QVariantList &values)
{
    TD *td = app().td;
    TQuery q(td, queryName, TD::connectionName(TD::Main));
    q.prepare(sql, values);
    QStringList ids;
    // A statement that fails to open gives an empty list, just as one with no rows does.
    if (!td->openQuery(q))
        return ids;
    for (q.first(); !q.eof(); q.next()) {
        // Null and empty cells are both dropped, so callers never receive an empty identifier.
        const QString id = q.value(0).isNull() ? QString() : q.value(0).toString();
        if (!id.isEmpty())
            ids << id;
    }
    return ids;
}

bool knownToPortal(const QString &table, const QString &idField, const QString &id)
{
    const QVariant wID = app().td->scalar(QStringLiteral("SELECT wID FROM %1 WHERE %2 = ?").arg(table, idField), {id});
    // Table and field are spliced into the text and only the identifier is bound; a missing row
    // and a null or empty wID both count as unknown.
    return !wID.isNull() && !wID.toString().isEmpty();
}

int deleteWhere(const QString &queryName, const QString &table, const QString &idField, const QString &condition,
                const QVariantList &values, const std::function<bool(const QString &id)> &remove)
{
    if (condition.trimmed().isEmpty())
        return 0; // never "every record" by accident
    int deleted = 0;
    const QString sql = QStringLiteral("SELECT %2 FROM %1 WHERE %3 ORDER BY %2").arg(table, idField, condition);
    for (const QString &id : selectIds(queryName, sql, values))
        deleted += remove(id) ? 1 : 0;
    return deleted;
}

bool askDelete(int mode, const AskDelete &what)
{
    TD *td = app().td;
    TS *ts = app().ts;
    TfInfo *info = app().info;
    if ((mode != 1 && mode != 2) || !td || !ts || !info)
        return false;

    const auto nothingSelected = [&] {
        info->showInfo(ts->getText(QStringLiteral("mText.Pozor")), ts->getText(what.noneSelectedKey), TfInfo::Warning,
                       1, QString(), ts->getText(QStringLiteral("mBtn.OK")));
        return false;
    };
    const QString selected =
        QStringLiteral("FROM %1 WHERE COALESCE(%2, 0) <> ? AND sSelect = ?").arg(what.table, what.stateField);
    const QVariantList selectedValues{kStateDeleted, kSelected};

    QString question;
    QString currentId;
    if (mode == 1) {
        TQuery &list = td->query(what.list);
        if (!list.isOpen() || list.eof())
            return nothingSelected();
        // The identifier is read before the question is asked, so the row named in the question is
        // the one deleted.
        currentId = list.text(what.idField);
        question = what.currentQuestion(list);
    } else {
        const int count = td->scalar(QStringLiteral("SELECT COUNT(*) ") + selected, selectedValues).toInt();
        if (count == 0)
            return nothingSelected();
        question = fmt(ts->getText(what.selectedQuestion), count);
    }

    // No is the default: Enter must not delete.
    const int answer = info->showInfo(ts->getText(QStringLiteral("mText.DeleteConfirm")), question, TfInfo::Warning, 2,
                                      ts->getText(QStringLiteral("mBtn.Not")), ts->getText(QStringLiteral("mBtn.Yes")));
    if (answer != 1)
        return false;

    QStringList ids;
    if (mode == 1) {
        if (!currentId.isEmpty())
            ids << currentId;
    } else {
        // The selection is read again after the answer, in identifier order, rather than being
        // taken from the earlier count.
        ids = selectIds(what.idsQuery,
                        QStringLiteral("SELECT %1 ").arg(what.idField) + selected +
                            QStringLiteral(" ORDER BY %1").arg(what.idField),
                        selectedValues);
    }
    for (const QString &id : std::as_const(ids))
        what.deleteOrMark(id);
    // deleteOrMark returns nothing, so true only says that at least one identifier was handed to
    // it.
    return !ids.isEmpty();
}

} // namespace recorddeletion
