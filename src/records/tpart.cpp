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

const int kStateDeleted = 99;
const QString kPathJoin = QStringLiteral(" \u00bb ");
// Pictures of the catalogue nodes by picture index, when the picture store has them.
const char *const kNodePictures[] = {"KAT_GROUP", "KAT_SUBGROUP", "KAT_LEAF"};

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

} // namespace

Tpart::Tpart(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("Tpart"));
}

QDateTime Tpart::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QStringList Tpart::selectIds(const QString &sql, const QVariantList &values) const
{
    return recorddeletion::selectIds(QStringLiteral("tPartIds"), sql, values);
}

QString Tpart::newPart(const QString &id)
{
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
    const QString when = now().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return app().td->exec(QStringLiteral("UPDATE tParts SET wStatePart = ?, wDel = ? WHERE pID = ?"),
                          {kStateDeleted, when, pID});
}

bool Tpart::deletePartFull(const QString &pID)
{
    if (pID.isEmpty())
        return false;
    RowBatch rows(app().td);
    rows.exec(QStringLiteral("DELETE FROM tPartsParam WHERE ppID = ?"), {pID});
    rows.exec(QStringLiteral("DELETE FROM tPartsFoto WHERE fPID = ?"), {pID});
    rows.exec(QStringLiteral("DELETE FROM tParts WHERE pID = ?"), {pID});
    if (!rows.finish())
        return false;
    // The files go once the rows are stored gone (after the caller's commit
    // when the deletion joined its transaction), so a failed deletion keeps every photo.
    const QString folder = partFotoFolder(pID);
    if (!folder.isEmpty())
        app().td->afterCommit([folder] { TS::deleteFolder(folder); });
    return true;
}

int Tpart::deletePartsWhere(const QString &condition, const QVariantList &values)
{
    return recorddeletion::deleteWhere(QStringLiteral("tPartIds"), QStringLiteral("tParts"), QStringLiteral("pID"),
                                       condition, values, [this](const QString &pID) { return deletePartFull(pID); });
}

void Tpart::deleteOrMarkPart(const QString &pID)
{
    if (pID.isEmpty())
        return;
    if (recorddeletion::knownToPortal(QStringLiteral("tParts"), QStringLiteral("pID"), pID))
        markPartDeleted(pID);
    else
        deletePartFull(pID);
}

bool Tpart::askDeleteParts(int mode)
{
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
    QIcon icons[3];
    for (int i = 0; i < 3; ++i)
        if (store.contains(QLatin1String(kNodePictures[i])))
            icons[i] = QIcon(store.get(QLatin1String(kNodePictures[i])));

    QTreeWidgetItem *lastGroup = nullptr; // last node of group 2
    QTreeWidgetItem *lastParent = nullptr; // last node of group 2 or 1
    QList<QTreeWidgetItem *> top;
    for (const CatalogueRow &r : catalogueRows()) {
        QTreeWidgetItem *parent = nullptr;
        int picture = 2;
        if (r.group == 2) {
            picture = 0;
        } else if (r.group == 1) {
            parent = lastGroup;
            picture = 1;
        } else {
            parent = lastParent;
        }
        if (r.child)
            picture = 2;
        auto *item = new QTreeWidgetItem(QStringList{r.text});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const QString path = parent ? parent->data(0, KatPathRole).toString() + kPathJoin + r.text : r.text;
        item->setData(0, KatIdRole, r.id);
        item->setData(0, KatPathRole, path);
        item->setData(0, KatPictureRole, picture);
        if (!icons[picture].isNull())
            item->setIcon(0, icons[picture]);
        if (parent)
            parent->addChild(item);
        else
            top << item;
        if (r.group == 2)
            lastGroup = lastParent = item;
        else if (r.group == 1)
            lastParent = item;
    }
    tree->addTopLevelItems(top);
    tree->setCurrentItem(nullptr);
    tree->clearSelection();
}

bool Tpart::partCatalogueSelect(QTreeWidget *tree, const QString &pKatID)
{
    if (!tree)
        return false;
    const QString id = pKatID.trimmed();
    QTreeWidgetItem *found = nullptr;
    if (!id.isEmpty()) {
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

QString Tpart::partCataloguePath(QTreeWidget *tree)
{
    if (!tree)
        return {};
    const QList<QTreeWidgetItem *> selected = tree->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->data(0, KatPathRole).toString();
}
