/*
 * Spare part record service. It creates a part row, either marks a part deleted with state 99 and
 * a time stamp or removes the part with its parameter and photo rows, and removes its photo folder
 * only after the rows are committed. Deletion by condition and the confirmation dialog go through
 * recorddeletion, and each part they delete comes back to deletePartFull or deleteOrMarkPart. The
 * catalogue helpers read cPartKat once per call, sort it, and place each row under the last group
 * or subgroup seen before it. The tree filler, the selection helpers and the path map all share
 * that placement.
 */
#include "records/tpart.h"

#include "core/app.h"
#include "core/pictures.h"
#include "core/td.h"
#include "core/ts.h"
#include "records/photostore.h"
#include "records/recorddeletion.h"
#include "records/recordid.h"
#include "records/rowbatch.h"

#include <QCollator>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>

namespace {

// State written to wStatePart by markPartDeleted.
const int kStateDeleted = 99;
// Joins node names into a catalogue path, e.g. "Engine » Pistons".
const QString kPathJoin = QStringLiteral(" \u00bb ");
// Pictures of the catalogue nodes by picture index, when the picture store has them.
const char *const kNodePictures[] = {"KAT_GROUP", "KAT_SUBGROUP", "KAT_LEAF"};

// One cPartKat row; child is true only when pKatChild reads "1" after trimming.
struct CatalogueRow {
    QString id;
    QString text;
    int group = 0;
    bool child = false;
};

// cPartKat in tree order: characters 1-2 of the identifier, characters 3-4,
// group descending, name.
QVector<CatalogueRow> catalogueRows()
{
    QVector<CatalogueRow> rows;
    TD *td = app().td;
    if (!td)
        return rows;
    TQuery q(td, QStringLiteral("tPartKat"), TD::connectionName(TD::Main));
    q.prepare(QStringLiteral("SELECT pKatID, pKatText, pKatGrp, pKatChild FROM cPartKat"));
    if (!td->openQuery(q))
        return rows;
    rows.reserve(q.recordCount());
    for (q.first(); !q.eof(); q.next()) {
        CatalogueRow r;
        r.id = q.text(QStringLiteral("pKatID")).trimmed();
        r.text = q.text(QStringLiteral("pKatText"));
        r.group = q.toInt(QStringLiteral("pKatGrp"));
        r.child = q.text(QStringLiteral("pKatChild")).trimmed() == QLatin1String("1");
        rows.append(r);
    }
    QCollator names(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    // The sort is stable, so rows equal in every key keep their query order. The keys are
    // characters 1-2 of the identifier, then characters 3-4, then group from high to low (2, then
    // 1, then 0), then name by Czech collation. For example "0101" sorts before "0102".
    std::stable_sort(rows.begin(), rows.end(), [&names](const CatalogueRow &a, const CatalogueRow &b) {
        if (const int c = QString::compare(a.id.mid(0, 2), b.id.mid(0, 2)); c != 0)
            return c < 0;
        if (const int c = QString::compare(a.id.mid(2, 2), b.id.mid(2, 2)); c != 0)
            return c < 0;
        if (a.group != b.group)
            return a.group > b.group;
        return names.compare(a.text, b.text) < 0;
    });
    return rows;
}

// A catalogue row placed in the tree: groups on top, subgroups under the
// last group, categories under the last group or subgroup.
struct CatalogueNode {
    CatalogueRow row;
    int parent = -1; // index of the parent node, -1 a top node
    QString path;    // names from the top node down
    int picture = 2;
};

// Walks the sorted rows once. A group-2 row becomes a top node and becomes the parent for the rows
// after it; a group-1 row goes under the last group and becomes the parent for later categories.
// For rows G(2), S(1), L(0), L hangs under S and gets the path "G » S » L". A parent index always
// points to an earlier node, so nodes.at(n.parent) is valid.
QVector<CatalogueNode> catalogueNodes()
{
    QVector<CatalogueNode> nodes;
    int lastGroup = -1;  // last node of group 2
    int lastParent = -1; // last node of group 2 or 1
    for (const CatalogueRow &r : catalogueRows()) {
        CatalogueNode n;
        n.row = r;
        if (r.group == 2) {
            n.picture = 0;
        } else if (r.group == 1) {
            // A subgroup before any group gets -1 and becomes a top node.
            n.parent = lastGroup;
            n.picture = 1;
        } else {
            n.parent = lastParent;
        }
        // The child flag overrides the group picture with the leaf picture.
        if (r.child)
            n.picture = 2;
        n.path = n.parent >= 0 ? nodes.at(n.parent).path + kPathJoin + r.text : r.text;
        nodes.append(n);
        const int at = int(nodes.size()) - 1;
        // A new group resets lastParent as well, so a category right after it hangs under the
        // group, not under the previous group's subgroup.
        if (r.group == 2)
            lastGroup = lastParent = at;
        else if (r.group == 1)
            lastParent = at;
    }
    return nodes;
}

} // namespace

Tpart::Tpart(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("Tpart"));
}

QDateTime Tpart::now() const
{
    // The test clock, when set, also dates deletions.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QStringList Tpart::selectIds(const QString &sql, const QVariantList &values) const
{
    return recorddeletion::selectIds(QStringLiteral("tPartIds"), sql, values);
}

QString Tpart::newPart(const QString &id)
{
    // Without a test clock an invalid QDateTime is passed on to makeRecordID.
    const QString pID = id.isEmpty() ? makeRecordID(QStringLiteral("p"), {}, m_clock ? m_clock() : QDateTime()) : id;
    // A taken identifier must not hand an existing row to the caller.
    if (!app().td->exec(QStringLiteral("INSERT INTO tParts (pID) VALUES (?)"), {pID}))
        return {};
    return pID;
}

QString Tpart::partFotoFolder(const QString &pID)
{
    return photos::partFotoFolder(pID);
}

bool Tpart::markPartDeleted(const QString &pID)
{
    if (pID.isEmpty())
        return false;
    // The deletion time is stored as day-first text with seconds.
    const QString when = now().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return app().td->exec(QStringLiteral("UPDATE tParts SET wStatePart = ?, wDel = ? WHERE pID = ?"),
                          {kStateDeleted, when, pID});
}

bool Tpart::deletePartFull(const QString &pID)
{
    if (pID.isEmpty())
        return false;
    // Child rows are deleted before the tParts row, and all three statements are judged together
    // by finish().
    RowBatch rows(app().td);
    rows.exec(QStringLiteral("DELETE FROM tPartsParam WHERE ppID = ?"), {pID});
    rows.exec(QStringLiteral("DELETE FROM tPartsFoto WHERE fPID = ?"), {pID});
    rows.exec(QStringLiteral("DELETE FROM tParts WHERE pID = ?"), {pID});
    if (!rows.finish())
        return false;
    // The files go once the rows are stored gone (after the caller's commit
    // when the deletion joined its transaction), so a failed deletion keeps every photo.
    const QString folder = partFotoFolder(pID);
    // With no folder name nothing is queued for removal.
    if (!folder.isEmpty())
        app().td->afterCommit([folder] { TS::deleteFolder(folder); });
    return true;
}

int Tpart::deletePartsWhere(const QString &condition, const QVariantList &values)
{
    // Each matching pID is deleted through deletePartFull, including its photo folder.
    return recorddeletion::deleteWhere(QStringLiteral("tPartIds"), QStringLiteral("tParts"), QStringLiteral("pID"),
                                       condition, values, [this](const QString &pID) { return deletePartFull(pID); });
}

void Tpart::deleteOrMarkPart(const QString &pID)
{
    if (pID.isEmpty())
        return;
    // The results of both calls are dropped; the caller learns nothing about failure.
    if (recorddeletion::knownToPortal(QStringLiteral("tParts"), QStringLiteral("pID"), pID))
        markPartDeleted(pID);
    else
        deletePartFull(pID);
}

bool Tpart::askDeleteParts(int mode)
{
    // The strings name the list query, table, key column, state column, query name, and the texts
    // for no selection and for the selection question; the lambdas give the per-part question and
    // the action for each part.
    return recorddeletion::askDelete(mode, {QStringLiteral("tPart"), QStringLiteral("tParts"), QStringLiteral("pID"),
                                            QStringLiteral("wStatePart"), QStringLiteral("tPartIds"),
                                            QStringLiteral("mInfo.PartNoSelected"),
                                            QStringLiteral("mText.DeletePartSelect"),
                                            [](const TQuery &) {
                                                return app().ts->getText(QStringLiteral("mText.DeletePart"));
                                            },
                                            [this](const QString &pID) { deleteOrMarkPart(pID); }});
}

void Tpart::partCatalogueFill(QTreeWidget *tree)
{
    if (!tree)
        return;
    tree->clear();
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);

    const Pictures &store = Pictures::instance();
    // An icon stays null when the picture store lacks its name, and such nodes get no icon.
    QIcon icons[3];
    for (int i = 0; i < 3; ++i)
        if (store.contains(QLatin1String(kNodePictures[i])))
            icons[i] = QIcon(store.get(QLatin1String(kNodePictures[i])));

    // items holds the tree items in node order, so a node's parent index also finds its parent
    // item.
    QList<QTreeWidgetItem *> items;
    QList<QTreeWidgetItem *> top;
    for (const CatalogueNode &n : catalogueNodes()) {
        auto *item = new QTreeWidgetItem(QStringList{n.row.text});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setData(0, KatIdRole, n.row.id);
        item->setData(0, KatPathRole, n.path);
        item->setData(0, KatPictureRole, n.picture);
        if (!icons[n.picture].isNull())
            item->setIcon(0, icons[n.picture]);
        if (n.parent >= 0)
            items.at(n.parent)->addChild(item);
        else
            top << item;
        items << item;
    }
    // Top nodes are added only after all their children are attached.
    tree->addTopLevelItems(top);
    tree->setCurrentItem(nullptr);
    tree->clearSelection();
}

bool Tpart::partCatalogueSelect(QTreeWidget *tree, const QString &pKatID)
{
    if (!tree)
        return false;
    // An empty identifier after trimming matches nothing and clears the selection.
    const QString id = pKatID.trimmed();
    QTreeWidgetItem *found = nullptr;
    if (!id.isEmpty()) {
        // Searches depth-first and stops at the first node with the identifier.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, KatIdRole).toString() == id) {
                found = *it;
                break;
            }
    }
    tree->clearSelection();
    tree->setCurrentItem(found);
    if (found) {
        found->setSelected(true);
        tree->scrollToItem(found);
    }
    return found != nullptr;
}

QHash<QString, QString> Tpart::partCataloguePaths()
{
    QHash<QString, QString> paths;
    for (const CatalogueNode &n : catalogueNodes())
        if (!paths.contains(n.row.id))
            paths.insert(n.row.id, n.path);
    return paths;
}

QString Tpart::partCataloguePath(QTreeWidget *tree)
{
    if (!tree)
        return {};
    const QList<QTreeWidgetItem *> selected = tree->selectedItems();
    // With several selected items the first one in the list decides.
    return selected.isEmpty() ? QString() : selected.first()->data(0, KatPathRole).toString();
}
