// The store's magazine offer: deadlines, ad modules and the dealers' vehicles
// placed in the modules' cells.
#include "portalstore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QVariant>

namespace portal {

namespace {

// Qt binds a null text as NULL; the columns hold empty text instead.
QString text(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

// Serialises the layout map as a compact JSON object, e.g. {title: "A"} becomes {"title":"A"}.
// QJsonObject keeps its keys sorted, so the stored text does not depend on the hash's iteration
// order.
QString layoutText(const QHash<QString, QString> &layout)
{
    QJsonObject o;
    for (auto it = layout.cbegin(); it != layout.cend(); ++it)
        o.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The inverse of layoutText. Text that is not a JSON object yields an empty QJsonObject and so an
// empty map; a value that is not a JSON string becomes an empty string.
QHash<QString, QString> layoutOf(const QString &stored)
{
    QHash<QString, QString> out;
    const QJsonObject o = QJsonDocument::fromJson(stored.toUtf8()).object();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        out.insert(it.key(), it.value().toString());
    return out;
}

// Reads columns by position, so the SELECT lists in placementsIn and placementsOf must keep the
// order dealer_uid, advert_id, magazine_id, deadline_id, module_id, pos, cell.
ModulePlacement placementFrom(const QSqlQuery &q)
{
    ModulePlacement p;
    p.dealerUid = q.value(0).toInt();
    p.advertId = q.value(1).toInt();
    p.magazineId = q.value(2).toInt();
    p.deadlineId = q.value(3).toString();
    p.moduleId = q.value(4).toString();
    p.pos = q.value(5).toInt();
    p.cell = q.value(6).toInt();
    return p;
}

} // namespace

bool PortalStore::setMagazineOffer(int id, int kind, int cars, int order, bool visible)
{
    // visible is stored as 1 or 0 and read elsewhere as an integer.
    return changeOne("UPDATE magazine SET kind = ?, cars = ?, menu_order = ?, visible = ? WHERE id = ?",
                     {kind, cars, order, visible ? 1 : 0, id});
}

// A negative cars count only removes the dealer's row and returns true; 0 or more replaces it.
// Example: cars = -1 deletes and skips the insert, while cars = 0 stores an explicit 0.
bool PortalStore::setMagazineDealerCars(int magazineId, int dealerUid, int cars)
{
    if (!execute("DELETE FROM magazine_dealer WHERE magazine_id = ? AND dealer_uid = ?", {magazineId, dealerUid}))
        return false;
    return cars < 0 || execute("INSERT INTO magazine_dealer (magazine_id, dealer_uid, cars) VALUES (?, ?, ?)",
                               {magazineId, dealerUid, cars});
}

std::optional<int> PortalStore::magazineDealerCars(int magazineId, int dealerUid)
{
    std::optional<int> out;
    // std::nullopt means the dealer has no row for this magazine, which is different from a stored
    // 0.
    firstRow("SELECT cars FROM magazine_dealer WHERE magazine_id = ? AND dealer_uid = ?", {magazineId, dealerUid},
             [&](const QSqlQuery &q) { out = q.value(0).toInt(); });
    return out;
}

bool PortalStore::addDeadline(const MagazineDeadline &d)
{
    return execute("INSERT INTO magazine_deadline (magazine_id, id, name, date_from, closes_at, ads, active) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?)",
                   {d.magazineId, text(d.id), text(d.name), text(d.dateFrom), d.closesAt, d.ads, d.active ? 1 : 0});
}

// Deletes children before the parent: the deadline's placements, then its modules, then the
// deadline itself, so nothing is left pointing at a missing deadline. The chain stops at the first
// failing statement, with the earlier deletes already run.
bool PortalStore::removeDeadline(int magazineId, const QString &id)
{
    return execute("DELETE FROM module_placement WHERE magazine_id = ? AND deadline_id = ?", {magazineId, text(id)}) &&
           execute("DELETE FROM ad_module WHERE magazine_id = ? AND deadline_id = ?", {magazineId, text(id)}) &&
           changeOne("DELETE FROM magazine_deadline WHERE magazine_id = ? AND id = ?", {magazineId, text(id)});
}

QList<MagazineDeadline> PortalStore::deadlines()
{
    QList<MagazineDeadline> out;
    // Within a magazine, deadlines come in the order they close, with id breaking ties.
    eachRow("SELECT magazine_id, id, name, date_from, closes_at, ads, active FROM magazine_deadline "
            "ORDER BY magazine_id, closes_at, id",
            {}, [&](const QSqlQuery &q) {
                MagazineDeadline d;
                d.magazineId = q.value(0).toInt();
                d.id = q.value(1).toString();
                d.name = q.value(2).toString();
                d.dateFrom = q.value(3).toString();
                d.closesAt = q.value(4).toLongLong();
                d.ads = q.value(5).toInt();
                d.active = q.value(6).toInt() != 0;
                out.append(d);
            });
    return out;
}

bool PortalStore::addModule(const AdModule &m)
{
    // The struct's rows field goes into the rows_count column, and the layout map is stored as the
    // JSON text from layoutText.
    return execute("INSERT INTO ad_module (magazine_id, deadline_id, id, name, date_from, date_to, ads, active, matrix, "
                   "background, cols, rows_count, layout) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   {m.magazineId, text(m.deadlineId), text(m.id), text(m.name), text(m.dateFrom), text(m.dateTo),
                    m.ads, m.active ? 1 : 0, text(m.matrix), text(m.background), m.cols, m.rows,
                    layoutText(m.layout)});
}

bool PortalStore::setModuleLayout(int magazineId, const QString &deadlineId, const QString &id,
                                  const QHash<QString, QString> &layout)
{
    // Rewrites only the layout JSON; the module's other columns stay as they are.
    return changeOne("UPDATE ad_module SET layout = ? WHERE magazine_id = ? AND deadline_id = ? AND id = ?",
                     {layoutText(layout), magazineId, text(deadlineId), text(id)});
}

bool PortalStore::removeModule(int magazineId, const QString &deadlineId, const QString &id)
{
    // The module's placements go first so none remain for a module that no longer exists; the
    // module row is deleted only if that succeeded.
    return execute("DELETE FROM module_placement WHERE magazine_id = ? AND deadline_id = ? AND module_id = ?",
                   {magazineId, text(deadlineId), text(id)}) &&
           changeOne("DELETE FROM ad_module WHERE magazine_id = ? AND deadline_id = ? AND id = ?",
                     {magazineId, text(deadlineId), text(id)});
}

QList<AdModule> PortalStore::modules()
{
    QList<AdModule> out;
    eachRow("SELECT magazine_id, deadline_id, id, name, date_from, date_to, ads, active, matrix, background, cols, "
            "rows_count, layout FROM ad_module ORDER BY magazine_id, deadline_id, id",
            {}, [&](const QSqlQuery &q) {
                AdModule m;
                m.magazineId = q.value(0).toInt();
                m.deadlineId = q.value(1).toString();
                m.id = q.value(2).toString();
                m.name = q.value(3).toString();
                m.dateFrom = q.value(4).toString();
                m.dateTo = q.value(5).toString();
                m.ads = q.value(6).toInt();
                m.active = q.value(7).toInt() != 0;
                m.matrix = q.value(8).toString();
                m.background = q.value(9).toString();
                m.cols = q.value(10).toInt();
                m.rows = q.value(11).toInt();
                // Unreadable layout text becomes an empty map rather than failing the whole
                // listing.
                m.layout = layoutOf(q.value(12).toString());
                out.append(m);
            });
    return out;
}

QList<ModulePlacement> PortalStore::placementsIn(int magazineId, const QString &deadlineId, const QString &moduleId)
{
    QList<ModulePlacement> out;
    // Sorted by dealer and then by position, so each dealer's vehicles in the module come out
    // together and in order.
    eachRow("SELECT dealer_uid, advert_id, magazine_id, deadline_id, module_id, pos, cell FROM module_placement "
            "WHERE magazine_id = ? AND deadline_id = ? AND module_id = ? ORDER BY dealer_uid, pos, advert_id",
            {magazineId, text(deadlineId), text(moduleId)},
            [&](const QSqlQuery &q) { out.append(placementFrom(q)); });
    return out;
}

QList<ModulePlacement> PortalStore::placementsOf(int dealerUid)
{
    QList<ModulePlacement> out;
    eachRow("SELECT dealer_uid, advert_id, magazine_id, deadline_id, module_id, pos, cell FROM module_placement "
            "WHERE dealer_uid = ? ORDER BY magazine_id, deadline_id, module_id, pos, advert_id",
            {dealerUid}, [&](const QSqlQuery &q) { out.append(placementFrom(q)); });
    return out;
}

// First clears this dealer's placements in each listed module, then inserts the given placements
// under dealerUid, ignoring each placement's own dealerUid. Placements in modules not in the list
// are added without clearing. It returns false at the first failing statement, with the statements
// before it already run.
bool PortalStore::replacePlacements(int dealerUid, const QList<AdModule> &modules,
                                    const QList<ModulePlacement> &placements)
{
    for (const AdModule &m : modules)
        if (!execute("DELETE FROM module_placement WHERE dealer_uid = ? AND magazine_id = ? AND deadline_id = ? "
                     "AND module_id = ?",
                     {dealerUid, m.magazineId, text(m.deadlineId), text(m.id)}))
            return false;
    for (const ModulePlacement &p : placements)
        if (!execute("INSERT INTO module_placement (dealer_uid, advert_id, magazine_id, deadline_id, module_id, pos, "
                     "cell) VALUES (?, ?, ?, ?, ?, ?, ?)",
                     {dealerUid, p.advertId, p.magazineId, text(p.deadlineId), text(p.moduleId), p.pos, p.cell}))
            return false;
    return true;
}

} // namespace portal
