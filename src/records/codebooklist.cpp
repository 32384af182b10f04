/*
 * Turns a codebook statement into SQL and runs it at most once per main database file and cache
 * key. The rows, and an item model built from them on first request, are kept in a process-wide
 * cache. cachedList is the only way to the data: rows and model both go through it. The combo
 * helpers at the end read the seven-text records that modelFromRows stores under kComboRecordRole.
 * When the main database file changes, the cache is emptied at the next lookup; clearCache empties
 * it at once.
 */
#include "records/codebooklist.h"

#include "core/app.h"
#include "core/td.h"

#include <QComboBox>
#include <QHash>
#include <QStandardItemModel>

#include <memory>

QString CodebookQuery::sql() const
{
    // Table and column names are joined in as text; only the condition's values are bound later
    // through prepare.
    QString s = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), table);
    if (!where.isEmpty())
        s += QStringLiteral(" WHERE ") + where;
    if (!order.isEmpty())
        s += QStringLiteral(" ORDER BY ") + TD::czechOrder(order); // texts in Czech alphabetical order
    return s;
}

namespace {

struct CachedList {
    QVector<QStringList> rows;
    std::unique_ptr<QStandardItemModel> model;
};

struct Cache {
    QString databaseFile;
    QHash<QString, std::shared_ptr<CachedList>> lists;
    int queries = 0;
};

Cache &cache()
{
    static Cache c;
    return c;
}

// The key is the statement followed by each bound value after a 0x1F separator. So "priTyp = ?"
// with value "1" and with value "2" gives two separate entries.
QString cacheKey(const CodebookQuery &q)
{
    QString key = q.sql();
    for (const QVariant &v : q.values)
        key += QChar(0x1F) + v.toString();
    return key;
}

CachedList &cachedList(const CodebookQuery &q)
{
    Cache &c = cache();
    TD *td = app().td;
    const QString file = td ? td->databaseFile(TD::Main) : QString();
    // A different main database file, or none when td is absent, drops every cached list. Lists
    // read from the previous database are then never returned.
    if (file != c.databaseFile) {
        c.lists.clear();
        c.databaseFile = file;
    }
    const QString key = cacheKey(q);
    auto it = c.lists.find(key);
    // Lists sit behind a shared_ptr, so rehashing the hash does not move them. A returned
    // reference stays usable until its entry is removed.
    if (it != c.lists.end())
        return **it;
    auto list = std::make_shared<CachedList>();
    // Without a connection, or when openQuery does not return 1, an empty list is still cached
    // under the key. The statement is not tried again until the cache is cleared or the file
    // changes. The counter rises for every statement prepared, even one that fails to open.
    if (td && td->isConnected(TD::Main)) {
        TQuery &query = td->query(QStringLiteral("tEditCis"));
        query.prepare(q.sql(), q.values);
        ++c.queries;
        if (td->openQuery(query) == 1) {
            list->rows.reserve(query.recordCount());
            const int n = query.fieldCount();
            for (int r = 0; r < query.recordCount(); ++r) {
                const QVector<QVariant> &values = query.rowValues(r);
                QStringList row;
                row.reserve(n);
                for (int i = 0; i < n; ++i)
                    row << (values.at(i).isNull() ? QString() : values.at(i).toString());
                list->rows.append(row);
            }
            td->closeQuery(query);
        }
    }
    // insert returns an iterator to the shared_ptr; the double dereference yields the stored list
    // itself.
    return **c.lists.insert(key, list);
}

} // namespace

namespace codebook {

const QVector<QStringList> &rows(const CodebookQuery &query)
{
    return cachedList(query).rows;
}

QStandardItemModel *model(const CodebookQuery &query)
{
    CachedList &l = cachedList(query);
    // The model is built once, without a parent. The CachedList's unique_ptr owns it, and every
    // combo filled from the same statement shows this one model.
    if (!l.model)
        l.model.reset(modelFromRows(l.rows, nullptr));
    return l.model.get();
}

void clearCache()
{
    cache().lists.clear();
}

int queriesRun()
{
    return cache().queries;
}

ComboRecord recordFromRow(const QStringList &row)
{
    ComboRecord r;
    // Row columns map onto record slots: column 0 goes to slot 1 (shown), column 1 to slot 3
    // (value), columns 2 to 4 to slots 4 to 6. Missing columns give empty texts, so the row
    // {"Euro","EUR"} yields shown "Euro", value "EUR" and three empty extras.
    r.texts[1] = row.value(0);
    r.texts[3] = row.value(1);
    for (int k = 0; k < 3; ++k)
        r.texts[4 + k] = row.value(2 + k);
    return r;
}

QStandardItemModel *modelFromRows(const QVector<QStringList> &rows, QObject *parent)
{
    auto *m = new QStandardItemModel(parent);
    QList<QStandardItem *> items;
    items.reserve(rows.size());
    for (const QStringList &row : rows) {
        const ComboRecord r = recordFromRow(row);
        auto *item = new QStandardItem(r.shown());
        item->setData(QStringList(r.texts.begin(), r.texts.end()), kComboRecordRole);
        items.append(item);
    }
    m->invisibleRootItem()->appendRows(items);
    return m;
}

} // namespace codebook

void codebookFill(QComboBox *list, const CodebookQuery &query)
{
    QStandardItemModel *m = codebook::model(query);
    // The model is set only when the combo does not already show this shared model.
    if (list->model() != m)
        list->setModel(m);
    // Even a refill of the same model leaves no item selected.
    list->setCurrentIndex(-1);
}

QString codebookItemText(const QComboBox *list, int index, int k)
{
    if (!list || index < 0 || index >= list->count() || k < 0 || k > 4)
        return QString();
    const QStringList texts = list->itemData(index, kComboRecordRole).toStringList();
    // k is translated to a record slot: 0 to 1, 1 to 3, and 2 to 4 to slots 4 to 6. For example, k
    // = 3 reads slot 5, the second extra.
    const int at = k == 0 ? 1 : k == 1 ? 3 : 2 + k;
    return texts.value(at);
}

QString codebookText(const QComboBox *list, int k)
{
    return list ? codebookItemText(list, list->currentIndex(), k) : QString();
}

int codebookSelect(QComboBox *list, const QString &text, int k)
{
    int found = -1;
    for (int i = 0; i < list->count(); ++i) {
        if (codebookItemText(list, i, k) == text) {
            found = i;
            break;
        }
    }
    // found stays -1 when nothing matches, which clears the selection.
    list->setCurrentIndex(found);
    return found;
}
