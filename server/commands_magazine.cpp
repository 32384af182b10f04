// Print-magazine advertising. A dealer's program fetches the magazines, their
// deadlines and ad modules, and sends inside its upload where its vehicles
// and parts are advertised and which module cells its vehicles take; the
// server checks every placement as the program does (limits, closed
// deadlines, usable and free cells). A magazine's editorial office fetches
// its magazine with its deadline and page layout, its advertisers and their
// module layouts. Every command answers the session's own dealer only.
#include "commands.h"

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <limits>

namespace portal {

namespace {

const QString kResult = QStringLiteral("result");

// The magazines whose editorial office the session's dealer is, first made first.
QList<Magazine> officeMagazines(CommandContext &ctx)
{
    QList<Magazine> out;
    for (const Magazine &m : ctx.store.magazines())
        if (m.officeUid == ctx.dealer->uid)
            out << m;
    return out;
}

Answer notOffice()
{
    return Answer::refused(code::NotFound, QStringLiteral("not the editorial office of a magazine"));
}

// The magazine the office works on (the first one when it serves several),
// its current deadline and the layout of its pages.
Answer magazineAdmin(CommandContext &ctx)
{
    if (foreignUid(ctx))
        return notFound();
    const QList<Magazine> mine = officeMagazines(ctx);
    if (mine.isEmpty())
        return notOffice();
    const Magazine &m = mine.first();
    return Answer::pairs({{kResult, QString::fromLatin1(code::Ok)},
                          {QStringLiteral("mid"), QString::number(m.id)},
                          {QStringLiteral("did"), m.deadlineId},
                          {QStringLiteral("name"), m.name},
                          {QStringLiteral("adsw"), QString::number(m.layout.adsW)},
                          {QStringLiteral("adsh"), QString::number(m.layout.adsH)},
                          {QStringLiteral("celspver"), QString::number(m.layout.celSpVer)},
                          {QStringLiteral("celsphor"), QString::number(m.layout.celSpHor)},
                          {QStringLiteral("cdrtemplate"), m.layout.cdrTemplate}});
}

// The advertisers of the office's magazines: the active dealers other than
// the office with at least one vehicle flagged for one of them or placed in
// one of their modules. A line holds
// what the portal keeps of a dealer's profile; never a login or a password.
Answer advertisers(CommandContext &ctx)
{
    if (foreignUid(ctx))
        return notFound();
    const QList<Magazine> mine = officeMagazines(ctx);
    if (mine.isEmpty())
        return notOffice();
    QByteArray lines;
    for (const Dealer &d : ctx.store.dealers()) {
        if (!d.active || d.uid == ctx.dealer->uid)
            continue;
        // A vehicle in a module of the deadline the office works on advertises too.
        bool advertises = false;
        for (const ModulePlacement &p : ctx.store.placementsOf(d.uid))
            for (const Magazine &m : mine)
                advertises = advertises || (p.magazineId == m.id && p.deadlineId == m.deadlineId);
        for (const Advert &a : ctx.store.adverts(d.uid, AdvertKind::Vehicle)) {
            if (advertises)
                break;
            const QString flags = a.field(QStringLiteral("magazine"));
            for (const Magazine &m : mine)
                advertises = advertises || flags.mid(m.position - 1, 1) == QLatin1String("1");
            if (advertises)
                break;
        }
        if (!advertises)
            continue;
        const std::optional<wire::Pairs> profile = profilePairs(ctx.store, d, false);
        if (!profile)
            return Answer::storageFailed(ctx.store.lastError());
        lines += wire::answer(*profile) + '\n';
    }
    return Answer::list(lines);
}

// The module layouts of the advertisers: a line for every active advertiser
// with vehicles in a module of the deadline the office works on, the
// module's drawing values with it.
Answer magazineModules(CommandContext &ctx)
{
    if (foreignUid(ctx))
        return notFound();
    const QList<Magazine> mine = officeMagazines(ctx);
    if (mine.isEmpty())
        return notOffice();
    QByteArray lines;
    for (const Magazine &m : mine) {
        for (const AdModule &mod : ctx.store.modules()) {
            if (mod.magazineId != m.id || mod.deadlineId != m.deadlineId)
                continue;
            QList<int> uids;
            for (const ModulePlacement &p : ctx.store.placementsIn(mod.magazineId, mod.deadlineId, mod.id))
                if (!uids.contains(p.dealerUid))
                    uids << p.dealerUid;
            for (const int uid : std::as_const(uids)) {
                const std::optional<Dealer> d = ctx.store.dealerByUid(uid);
                if (!d || !d->active)
                    continue;
                wire::Pairs values{{QStringLiteral("oid"), mod.id},
                                   {QStringLiteral("name"), mod.name},
                                   {QStringLiteral("adsmatrix"), mod.matrix},
                                   {QStringLiteral("adsw"), QString::number(mod.cols)},
                                   {QStringLiteral("adsh"), QString::number(mod.rows)},
                                   {QStringLiteral("adsbg"), mod.background},
                                   {QStringLiteral("uid"), QString::number(uid)}};
                for (const modulelayout::Value &v : modulelayout::values())
                    values.append({QString::fromLatin1(v.name),
                                   mod.layout.value(QString::fromLatin1(v.name), QString::fromLatin1(v.fallback))});
                lines += wire::answer(values) + '\n';
            }
        }
    }
    return Answer::list(lines);
}

// ------------------------------------------------ the dealers' programs

// A stored yyyy-MM-dd date as the program reads it, dd.mm.yyyy.
QString shownDate(const QString &isoDate)
{
    const QDate d = QDate::fromString(isoDate, Qt::ISODate);
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// The day a deadline closes, in the portal's own time zone.
QString closingDay(qint64 closesAt)
{
    return pragueTime(closesAt).left(10);
}

// A deadline takes placements while it is active and its closing time has
// not come (at the closing minute it is closed).
bool isOpen(const MagazineDeadline &d, qint64 now)
{
    return d.active && now < d.closesAt;
}

const MagazineDeadline *deadlineOf(const QList<MagazineDeadline> &all, int magazineId, const QString &id)
{
    for (const MagazineDeadline &d : all)
        if (d.magazineId == magazineId && d.id == id)
            return &d;
    return nullptr;
}

bool isOpen(const AdModule &m, const QList<MagazineDeadline> &deadlines, qint64 now)
{
    const MagazineDeadline *d = deadlineOf(deadlines, m.magazineId, m.deadlineId);
    return m.active && d && isOpen(*d, now);
}

// The magazines in the order of the program's menu, one a line; the dealer's
// own vehicle limit where the admin gave the dealer one.
Answer dealerMagazines(CommandContext &ctx)
{
    if (foreignUid(ctx))
        return notFound();
    QList<Magazine> all = ctx.store.magazines();
    std::stable_sort(all.begin(), all.end(), [](const Magazine &a, const Magazine &b) {
        return a.order != b.order ? a.order < b.order : a.position < b.position;
    });
    QByteArray lines;
    for (const Magazine &m : std::as_const(all)) {
        const int cars = ctx.store.magazineDealerCars(m.id, ctx.dealer->uid).value_or(m.cars);
        lines += wire::answer({{QStringLiteral("mid"), QString::number(m.id)},
                               {QStringLiteral("name"), m.name},
                               {QStringLiteral("pos"), QString::number(m.position)},
                               {QStringLiteral("sorder"), QString::number(m.order)},
                               {QStringLiteral("deadline"), QString::number(m.kind)},
                               {QStringLiteral("magcars"), QString::number(cars)},
                               {QStringLiteral("visible"), m.visible ? QStringLiteral("1") : QStringLiteral("0")}}) +
                 '\n';
    }
    return Answer::list(lines);
}

// Every deadline of the magazines; status 1 while it takes placements.
Answer dealerDeadlines(CommandContext &ctx)
{
    if (foreignUid(ctx))
        return notFound();
    QByteArray lines;
    for (const MagazineDeadline &d : ctx.store.deadlines())
        lines += wire::answer({{QStringLiteral("mid"), QString::number(d.magazineId)},
                               {QStringLiteral("did"), d.id},
                               {QStringLiteral("name"), d.name},
                               {QStringLiteral("datef"), shownDate(d.dateFrom)},
                               {QStringLiteral("datet"), closingDay(d.closesAt)},
                               {QStringLiteral("ads"), QString::number(d.ads)},
                               {QStringLiteral("status"), isOpen(d, ctx.now) ? QStringLiteral("1") : QStringLiteral("0")}}) +
                 '\n';
    return Answer::list(lines);
}

// Every ad module; status 1 while the module is active and its deadline open.
Answer dealerModules(CommandContext &ctx)
{
    if (foreignUid(ctx))
        return notFound();
    const QList<MagazineDeadline> deadlines = ctx.store.deadlines();
    QByteArray lines;
    for (const AdModule &m : ctx.store.modules())
        lines += wire::answer({{QStringLiteral("mid"), QString::number(m.magazineId)},
                               {QStringLiteral("did"), m.deadlineId},
                               {QStringLiteral("oid"), m.id},
                               {QStringLiteral("name"), m.name},
                               {QStringLiteral("datef"), shownDate(m.dateFrom)},
                               {QStringLiteral("datet"), shownDate(m.dateTo)},
                               {QStringLiteral("ads"), QString::number(m.ads)},
                               {QStringLiteral("status"),
                                isOpen(m, deadlines, ctx.now) ? QStringLiteral("1") : QStringLiteral("0")},
                               {QStringLiteral("adsmatrix"), m.matrix},
                               {QStringLiteral("adsbg"), m.background},
                               {QStringLiteral("adsw"), QString::number(m.cols)},
                               {QStringLiteral("adsh"), QString::number(m.rows)}}) +
                 '\n';
    return Answer::list(lines);
}

// Why a placement was not taken, as the answer's refused list names it.
namespace reason {
const QString Magazine = QStringLiteral("magazine"); // no such magazine, deadline or module offered
const QString Closed = QStringLiteral("closed");     // the deadline closed, or it or the module is inactive
const QString Limit = QStringLiteral("limit");       // more vehicles than the limit
const QString Cell = QStringLiteral("cell");         // no usable cell left for it in the module
const QString Taken = QStringLiteral("taken");       // its cell holds another dealer's vehicle
const QString Twice = QStringLiteral("duplicate");   // the same advertisement named twice
} // namespace reason

// The answer of a placement upload: badID the advertisements the server does
// not know (not the dealer's, deleted, unknown), refused "wID,reason;…".
Answer placementAnswer(const QStringList &bad, const QStringList &refused)
{
    return Answer::pairs({{kResult, QString::fromLatin1(code::Ok)},
                          {QStringLiteral("badID"), bad.join(QLatin1Char(';'))},
                          {QStringLiteral("refused"), refused.join(QLatin1Char(';'))}});
}

// The items of a placement text: pieces closed by ";", fields split by ",".
std::optional<QList<QStringList>> placementItems(const QString &textValue, int fields)
{
    QList<QStringList> out;
    for (const QString &piece : textValue.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = piece.split(QLatin1Char(','));
        if (f.size() != fields)
            return std::nullopt;
        out << f;
    }
    return out;
}

// Whether an advertisement may carry a "1" at the positions 2 to 14 of its
// flag string. Those positions name the magazines of those positions; a "1"
// there is taken when the magazine is offered (kind 1 for parts and vehicles,
// kind 2 for vehicles with an open deadline) and the dealer's vehicles
// flagged for it stay within its limit: the channel's (or the dealer's own)
// vehicle limit, for a print magazine the largest limit of its open
// deadlines. The dealer's advertisements outside the ones being written count
// with their stored flags.
class FlagCheck {
public:
    FlagCheck(CommandContext &ctx, AdvertKind kind, const QList<Advert> &mine, const QSet<int> &written)
        : ctx_(ctx), kind_(kind), deadlines_(ctx.store.deadlines())
    {
        for (const Magazine &m : ctx.store.magazines())
            atPosition_.insert(m.position, m);
        for (const Advert &a : mine)
            if (!written.contains(a.id)) {
                const QString f = a.field(QStringLiteral("magazine"));
                for (int p = 2; p <= 14 && p <= f.size(); ++p)
                    if (f.at(p - 1) == QLatin1Char('1'))
                        ++flagged_[p];
            }
    }

    // Why one more "1" at position p is refused; empty when it is taken.
    QString refusal(int p) const
    {
        if (!atPosition_.contains(p))
            return reason::Magazine;
        QString why;
        const int limit = limitOf(atPosition_.value(p), &why);
        if (why.isEmpty() && flagged_.value(p) >= limit)
            why = reason::Limit;
        return why;
    }
    // A "1" at position p taken: it counts against the limit from now on.
    void take(int p) { ++flagged_[p]; }

private:
    int limitOf(const Magazine &m, QString *why) const
    {
        if (m.kind == 1)
            return kind_ == AdvertKind::Part ? std::numeric_limits<int>::max()
                                             : ctx_.store.magazineDealerCars(m.id, ctx_.dealer->uid).value_or(m.cars);
        if (m.kind != 2 || kind_ == AdvertKind::Part) {
            *why = reason::Magazine;
            return 0;
        }
        int most = -1;
        for (const MagazineDeadline &d : deadlines_)
            if (d.magazineId == m.id && isOpen(d, ctx_.now))
                most = std::max(most, d.ads);
        if (most < 0)
            *why = reason::Closed;
        return most;
    }

    CommandContext &ctx_;
    AdvertKind kind_;
    QList<MagazineDeadline> deadlines_;
    QHash<int, Magazine> atPosition_;
    QHash<int, int> flagged_;
};

// magazine_update, part_magazine_update: the advertisements' flag strings,
// positions 2 to 14 checked by FlagCheck. Position 1 (the portal) and 15
// (modules, checked by module_update) pass as sent. Items are taken in the
// order sent; a refused one keeps its stored flags.
Answer magazineUpdate(CommandContext &ctx, AdvertKind kind)
{
    if (foreignUid(ctx))
        return notFound();
    static const QRegularExpression flagsForm(QStringLiteral("^[01]{1,30}$"));
    const std::optional<QList<QStringList>> items = placementItems(ctx.request.value(QStringLiteral("magazines")), 2);
    if (!items)
        return Answer::refused(code::MissingValue, QStringLiteral("magazines is wID,flags;…"));
    for (const QStringList &item : *items)
        if (!flagsForm.match(item.at(1)).hasMatch())
            return Answer::refused(code::MissingValue, QStringLiteral("a flag string is 0 and 1 only"));

    PortalStore &s = ctx.store;
    if (!s.begin())
        return Answer::storageFailed(s.lastError());
    const QList<Advert> adverts = s.adverts(ctx.dealer->uid, kind);
    QHash<int, Advert> mine;
    for (const Advert &a : adverts)
        mine.insert(a.id, a);
    QSet<int> named;
    for (const QStringList &item : *items)
        named.insert(idOf(item.at(0)));
    // The advertisements not named keep their flags and count as they are.
    FlagCheck check(ctx, kind, adverts, named);

    QStringList bad, refused;
    QSet<int> done;
    QList<Advert> accepted;
    for (const QStringList &item : *items) {
        const int id = idOf(item.at(0));
        if (!mine.contains(id)) {
            if (!item.at(0).isEmpty() && !bad.contains(item.at(0)))
                bad << item.at(0);
            continue;
        }
        if (done.contains(id)) {
            refused << item.at(0) + QLatin1Char(',') + reason::Twice;
            continue;
        }
        done.insert(id);
        const QString &flags = item.at(1);
        QString why;
        QList<int> on;
        for (int p = 2; p <= 14 && p <= flags.size() && why.isEmpty(); ++p) {
            if (flags.at(p - 1) != QLatin1Char('1'))
                continue;
            why = check.refusal(p);
            on << p;
        }
        if (!why.isEmpty()) {
            refused << item.at(0) + QLatin1Char(',') + why;
            continue;
        }
        for (const int p : std::as_const(on))
            check.take(p);
        Advert a = mine.value(id);
        a.setField(QStringLiteral("magazine"), flags);
        accepted << a;
    }
    for (const Advert &a : std::as_const(accepted))
        if (!s.updateAdvert(a, ctx.now)) {
            s.rollback();
            return Answer::storageFailed(s.lastError());
        }
    if (!s.commit()) {
        s.rollback();
        return Answer::storageFailed(s.lastError());
    }
    return placementAnswer(bad, refused);
}

// module_update: the dealer's vehicles in the cells of the open modules.
//
// Cells: the program numbers a module's placements 2, 4, 6 … in the order
// they were placed (moving a vehicle swaps two numbers) and shows them
// ordered by that number in the module's usable ("1") cells, left to right
// and top to bottom. The server gives the cells alike: the dealer's
// placements of a module sent in one update, ordered by pos, take the usable
// cells in matrix order, the k-th placement the k-th usable cell (a
// placement the server does not know still takes its cell, as in the
// program). A placement is refused when no usable cell is left for it, when
// its cell holds another dealer's vehicle, past the module's limit of the
// dealer's vehicles, and for a module that is inactive or whose deadline is
// closed or inactive. The dealer's placements in every open module are
// replaced by the ones taken (a refused vehicle keeps its earlier cell when
// that cell is still its own to keep); closed modules keep theirs unchanged.
Answer moduleUpdate(CommandContext &ctx)
{
    if (foreignUid(ctx))
        return notFound();
    const std::optional<QList<QStringList>> items = placementItems(ctx.request.value(QStringLiteral("modules")), 5);
    if (!items)
        return Answer::refused(code::MissingValue, QStringLiteral("modules is wID,magazine,deadline,module,pos;…"));
    for (const QStringList &item : *items)
        if (idOf(item.at(4)) == 0)
            return Answer::refused(code::MissingValue, QStringLiteral("a module position is a number from 1"));

    PortalStore &s = ctx.store;
    const int uid = ctx.dealer->uid;
    if (!s.begin())
        return Answer::storageFailed(s.lastError());
    const QList<MagazineDeadline> deadlines = s.deadlines();
    const QList<AdModule> modules = s.modules();
    const QList<ModulePlacement> before = s.placementsOf(uid);
    QSet<int> mine;
    for (const Advert &a : s.adverts(uid, AdvertKind::Vehicle))
        mine.insert(a.id);

    struct Item {
        QStringList f;
        int pos = 0;
    };
    auto keyOf = [](int mag, const QString &did, const QString &oid) {
        return QString::number(mag) + QLatin1Char('\n') + did + QLatin1Char('\n') + oid;
    };
    QMap<QString, QList<Item>> byModule;
    QStringList order; // modules in the order first named
    QStringList bad, refused;
    for (const QStringList &f : *items) {
        const QString key = keyOf(idOf(f.at(1)), f.at(2), f.at(3));
        if (!byModule.contains(key))
            order << key;
        byModule[key].append({f, idOf(f.at(4))});
        if (!f.at(0).isEmpty() && !mine.contains(idOf(f.at(0))) && !bad.contains(f.at(0)))
            bad << f.at(0);
    }

    QList<AdModule> open;
    QList<ModulePlacement> taken;
    for (const AdModule &m : modules)
        if (isOpen(m, deadlines, ctx.now))
            open << m;
    for (const QString &key : std::as_const(order)) {
        QList<Item> group = byModule.value(key);
        const AdModule *m = nullptr;
        for (const AdModule &each : modules)
            if (keyOf(each.magazineId, each.deadlineId, each.id) == key)
                m = &each;
        const bool known = m && deadlineOf(deadlines, m->magazineId, m->deadlineId);
        if (!known || !isOpen(*m, deadlines, ctx.now)) {
            for (const Item &i : std::as_const(group))
                if (mine.contains(idOf(i.f.at(0))))
                    refused << i.f.at(0) + QLatin1Char(',') + (known ? reason::Closed : reason::Magazine);
            continue;
        }
        std::stable_sort(group.begin(), group.end(), [](const Item &a, const Item &b) { return a.pos < b.pos; });
        QList<int> usable;
        for (qsizetype c = 0; c < m->matrix.size() && c < qsizetype(m->cols) * m->rows; ++c)
            if (m->matrix.at(c) == QLatin1Char('1'))
                usable << int(c + 1);
        QSet<int> others;
        for (const ModulePlacement &p : s.placementsIn(m->magazineId, m->deadlineId, m->id))
            if (p.dealerUid != uid)
                others.insert(p.cell);
        QList<ModulePlacement> here;
        QSet<int> placed, cells;
        QStringList refusedHere;
        for (qsizetype k = 0; k < group.size(); ++k) {
            const Item &i = group.at(k);
            const int id = idOf(i.f.at(0));
            if (!mine.contains(id))
                continue;
            const int cell = k < usable.size() ? usable.at(k) : 0;
            QString why;
            if (placed.contains(id))
                why = reason::Twice;
            else if (cell == 0)
                why = reason::Cell;
            else if (others.contains(cell))
                why = reason::Taken;
            else if (here.size() >= m->ads)
                why = reason::Limit;
            if (!why.isEmpty()) {
                refusedHere << i.f.at(0);
                refused << i.f.at(0) + QLatin1Char(',') + why;
                continue;
            }
            placed.insert(id);
            cells.insert(cell);
            here.append({uid, id, m->magazineId, m->deadlineId, m->id, i.pos, cell});
        }
        // A refused vehicle keeps the cell it had, while that cell is free and within the limit.
        for (const ModulePlacement &p : before)
            if (p.magazineId == m->magazineId && p.deadlineId == m->deadlineId && p.moduleId == m->id &&
                refusedHere.contains(QString::number(p.advertId)) && !placed.contains(p.advertId) &&
                !cells.contains(p.cell) && !others.contains(p.cell) && here.size() < m->ads) {
                placed.insert(p.advertId);
                cells.insert(p.cell);
                here.append(p);
            }
        taken += here;
    }
    if (!s.replacePlacements(uid, open, taken) || !s.commit()) {
        s.rollback();
        return Answer::storageFailed(s.lastError());
    }
    return placementAnswer(bad, refused);
}

} // namespace

QString checkedMagazineFlags(CommandContext &ctx, AdvertKind kind, int id, const QString &sent, const QString &stored)
{
    FlagCheck check(ctx, kind, ctx.store.adverts(ctx.dealer->uid, kind), {id});
    QString out = sent;
    for (int p = 2; p <= 14 && p <= out.size(); ++p)
        if (out.at(p - 1) == QLatin1Char('1') && !check.refusal(p).isEmpty())
            out[p - 1] = p <= stored.size() ? stored.at(p - 1) : QLatin1Char('0');
    // Only vehicles sit in modules: a part's position 15 stays "0".
    bool placed = false;
    if (id > 0)
        for (const ModulePlacement &p : ctx.store.placementsOf(ctx.dealer->uid))
            placed = placed || p.advertId == id;
    if (out.size() < 15 && placed)
        out = out.leftJustified(14, QLatin1Char('0')) + QLatin1Char('1');
    else if (out.size() >= 15)
        out[14] = placed ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

namespace modulelayout {

const QList<Value> &values()
{
    // Sizes and positions in millimetres of the module's cell, colours as
    // #RRGGBB; the cell's picture on top, heading, description, contact and
    // price under it.
    static const QList<Value> all = {
        {"celw", true, "46"},        {"celh", true, "36"},        {"celspver", true, "2"},
        {"celsphor", true, "2"},     {"celstyle", false, ""},     {"cdrtemplate", false, ""},
        {"picw", true, "44"},        {"picx", true, "1"},         {"picy", true, "1"},
        {"picstyle", false, ""},     {"hdrw", true, "44"},        {"hdrh", true, "5"},
        {"hdrx", true, "1"},         {"hdry", true, "23"},        {"hdrfsize", true, "9"},
        {"hdrfname", false, "Arial"}, {"hdrfcolor", false, "#000000"}, {"hdrbg1", false, "#FFFFFF"},
        {"hdrbg2", false, "#FFFFFF"}, {"hdrstyle", false, "B"},    {"dscw", true, "44"},
        {"dsch", true, "4"},         {"dscx", true, "1"},         {"dscy", true, "28"},
        {"dscfsize", true, "7"},     {"dscfname", false, "Arial"}, {"dscfcolor", false, "#000000"},
        {"dscbg1", false, "#FFFFFF"}, {"dscbg2", false, "#FFFFFF"}, {"dscstyle", false, ""},
        {"conw", true, "28"},        {"conh", true, "3"},         {"conx", true, "1"},
        {"cony", true, "32"},        {"confsize", true, "6"},     {"confname", false, "Arial"},
        {"confcolor", false, "#000000"}, {"conbg1", false, "#FFFFFF"}, {"conbg2", false, "#FFFFFF"},
        {"constyle", false, ""},     {"prcw", true, "16"},        {"prch", true, "4"},
        {"prcx", true, "29"},        {"prcy", true, "32"},        {"prcfsize", true, "9"},
        {"prcfname", false, "Arial"}, {"prcfcolor", false, "#C00000"}, {"prcbg1", false, "#FFFFFF"},
        {"prcbg2", false, "#FFFFFF"}, {"prcstyle", false, "B"},
    };
    return all;
}

} // namespace modulelayout

void addMagazineCommands(CommandRegistry &registry)
{
    registry.add({.name = QStringLiteral("getmagazineadmin"), .handler = magazineAdmin});
    registry.add({.name = QStringLiteral("getprofileAll"), .handler = advertisers});
    registry.add({.name = QStringLiteral("getmagazinemodules"), .handler = magazineModules});
    registry.add({.name = QStringLiteral("getmagazines"), .handler = dealerMagazines});
    registry.add({.name = QStringLiteral("getdeadlines"), .handler = dealerDeadlines});
    registry.add({.name = QStringLiteral("getmodules"), .handler = dealerModules});
    registry.add({.name = QStringLiteral("magazine_update"),
                  .needsTransaction = true,
                  .handler = [](CommandContext &ctx) { return magazineUpdate(ctx, AdvertKind::Vehicle); }});
    registry.add({.name = QStringLiteral("part_magazine_update"),
                  .needsTransaction = true,
                  .handler = [](CommandContext &ctx) { return magazineUpdate(ctx, AdvertKind::Part); }});
    registry.add({.name = QStringLiteral("module_update"), .needsTransaction = true, .handler = moduleUpdate});
}

} // namespace portal
