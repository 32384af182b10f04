// Vehicles and parts: sent by the program inside a transaction, handed back
// whole (the full restore, portal edits, the editorial office's download).
#include "commands.h"
#include "dealerlimits.h"
#include "photofiles.h"

#include <QStringList>

namespace portal {

Answer notFound()
{
    return Answer::refused(code::NotFound, QStringLiteral("no such record"));
}

int idOf(const QString &text)
{
    if (text.isEmpty() || text.size() > 9)
        return 0;
    bool ok = false;
    const int id = text.toInt(&ok);
    return ok && id > 0 && text.at(0) != QLatin1Char('+') ? id : 0;
}

bool foreignUid(const CommandContext &ctx)
{
    const QString uid = ctx.request.value(QStringLiteral("uid"));
    return !uid.isEmpty() && uid != QString::number(ctx.dealer->uid);
}

namespace {

const QString kResult = QStringLiteral("result");
constexpr int kMaxKeyLength = 64;

// The portal identifier of a record: cid for a vehicle, pid for a part.
QString idName(AdvertKind kind)
{
    return kind == AdvertKind::Vehicle ? QStringLiteral("cid") : QStringLiteral("pid");
}

// Values of the transport and the session, and the ones the server itself
// answers with. The program reads answer names without regard to letter
// case, so neither is a field in any case.
bool isOwnValue(const QString &name)
{
    static const QStringList names = {
        QStringLiteral("command"), QStringLiteral("tid"),    QStringLiteral("uid"),    QStringLiteral("cid"),
        QStringLiteral("pid"),     QStringLiteral("main_iid"), QStringLiteral("images"), QStringLiteral("cidack"),
        QStringLiteral("result"),  QStringLiteral("isads"),  QStringLiteral("ismod"),  QStringLiteral("modules")};
    return names.contains(name, Qt::CaseInsensitive);
}

// Every field the program sent, in its order; a repeated name, in any letter case, counts once.
wire::Pairs recordFields(const wire::Request &request)
{
    wire::Pairs fields;
    QStringList seen;
    for (const auto &p : request.params) {
        if (isOwnValue(p.first) || seen.contains(p.first, Qt::CaseInsensitive))
            continue;
        seen << p.first;
        fields.append(p);
    }
    return fields;
}

// The stored fields as they go out: none stands in for a value of the server's
// (a record stored before this check may hold one).
wire::Pairs echoedFields(const wire::Pairs &fields)
{
    wire::Pairs out;
    for (const auto &f : fields)
        if (!isOwnValue(f.first))
            out.append(f);
    return out;
}

// What a magazine's office receives of an advertiser's vehicle: the fields of
// the published advertisement, under the names the program reads. Never the
// hidden note, the dealer's own price, the program's keys or the other
// channels the vehicle is advertised in.
wire::Pairs publishedFields(const wire::Pairs &fields)
{
    static const QStringList published = {
        QStringLiteral("type"),       QStringLiteral("type_grp"),  QStringLiteral("sign"),
        QStringLiteral("signid"),     QStringLiteral("sign_type"), QStringLiteral("sign_desc"),
        QStringLiteral("skelet"),     QStringLiteral("activate"),  QStringLiteral("cons"),
        QStringLiteral("capacity"),   QStringLiteral("power"),     QStringLiteral("kw_ps"),
        QStringLiteral("km"),         QStringLiteral("km_mil"),    QStringLiteral("seats"),
        QStringLiteral("doors_num"),  QStringLiteral("color"),     QStringLiteral("color_desc"),
        QStringLiteral("metal"),      QStringLiteral("fuel"),      QStringLiteral("md_control"),
        QStringLiteral("emission"),   QStringLiteral("lease"),     QStringLiteral("price"),
        QStringLiteral("price_old"),  QStringLiteral("currency"),  QStringLiteral("price_type"),
        QStringLiteral("price_des"),  QStringLiteral("price_leas"), QStringLiteral("lease_gr"),
        QStringLiteral("acont"),      QStringLiteral("annuity_n"), QStringLiteral("annuity_m"),
        QStringLiteral("desc"),       QStringLiteral("index_num"), QStringLiteral("vin"),
        QStringLiteral("datestop"),   QStringLiteral("accessorie"), QStringLiteral("state")};
    wire::Pairs out;
    QStringList taken;
    for (const auto &f : fields) {
        const qsizetype at = published.indexOf(f.first.toLower());
        if (at < 0 || taken.contains(published.at(at)))
            continue;
        taken << published.at(at);
        out.append({published.at(at), f.second});
    }
    return out;
}

// One record line of a list answer: its identifier, its dealer, the fields as sent, its photos.
QByteArray recordLine(PortalStore &store, const Advert &a)
{
    wire::Pairs values{{idName(a.kind), QString::number(a.id)}, {QStringLiteral("uid"), QString::number(a.dealerUid)}};
    values += echoedFields(a.fields);
    values.append({QStringLiteral("images"), photos::imagesOf(store, a.id)});
    return wire::answer(values) + '\n';
}

const QString kMagazine = QStringLiteral("magazine");

// The flag string sent with a record holds no placement magazine_update
// would refuse: such a position keeps what the record had stored.
void keepMagazineLimits(CommandContext &ctx, Advert &a, int id, const QString &stored)
{
    for (auto &f : a.fields)
        if (f.first == kMagazine)
            f.second = checkedMagazineFlags(ctx, a.kind, id, f.second, stored);
}

// Writes the record; a repeated add of the same installation and local
// identifier (its answer lost on the way) is the same record again.
Answer addRecord(CommandContext &ctx, AdvertKind kind)
{
    if (foreignUid(ctx))
        return notFound();
    Advert a;
    a.dealerUid = ctx.dealer->uid;
    a.kind = kind;
    a.locId = ctx.request.value(QStringLiteral("loc_ID"));
    a.localId = ctx.request.value(QStringLiteral("id"));
    a.fields = recordFields(ctx.request);
    if (auto over = limits::overTextLimit(ctx, a.fields))
        return *over;
    if (a.localId.isEmpty() || a.localId.size() > kMaxKeyLength || a.locId.size() > kMaxKeyLength)
        return Answer::refused(code::MissingValue, QStringLiteral("id and loc_ID needed"));
    const int limit = kind == AdvertKind::Vehicle ? ctx.dealer->maxCars : ctx.dealer->maxParts;

    PortalStore &s = ctx.store;
    if (!s.begin())
        return Answer::storageFailed(s.lastError());
    int id = 0;
    const std::optional<Advert> known = s.advertByLocal(a.dealerUid, kind, a.locId, a.localId);
    keepMagazineLimits(ctx, a, known ? known->id : 0, known ? known->field(kMagazine) : QString());
    if (known) {
        a.id = known->id;
        id = s.updateAdvert(a, ctx.now) ? a.id : 0;
    } else if (s.advertCount(a.dealerUid, kind) >= limit) {
        s.rollback();
        // The limit goes with the refusal: the program names it to the dealer.
        return Answer::pairs({{kResult, QString::fromLatin1(code::OverLimit)},
                              {QStringLiteral("message"), QStringLiteral("the limit of advertisements is reached")},
                              {QStringLiteral("limit"), QString::number(limit)}});
    } else {
        id = s.addAdvert(a, ctx.now);
    }
    if (id == 0 || !s.commit()) {
        s.rollback();
        return Answer::storageFailed(s.lastError());
    }
    return Answer::pairs({{kResult, QString::fromLatin1(code::Ok)}, {idName(kind), QString::number(id)}});
}

Answer editRecord(CommandContext &ctx, AdvertKind kind)
{
    if (foreignUid(ctx))
        return notFound();
    const int id = idOf(ctx.request.value(idName(kind)));
    const QString mainIid = ctx.request.value(QStringLiteral("main_iid"));
    if (auto over = limits::overTextLimit(ctx, recordFields(ctx.request)))
        return *over;
    PortalStore &s = ctx.store;
    if (!s.begin())
        return Answer::storageFailed(s.lastError());
    std::optional<Advert> a = s.advert(ctx.dealer->uid, kind, id);
    if (!a) {
        s.rollback();
        return notFound();
    }
    if (const QString loc = ctx.request.value(QStringLiteral("loc_ID")); !loc.isEmpty() && loc.size() <= kMaxKeyLength)
        a->locId = loc;
    if (const QString local = ctx.request.value(QStringLiteral("id")); !local.isEmpty() && local.size() <= kMaxKeyLength)
        a->localId = local;
    const QString stored = a->field(kMagazine);
    a->fields = recordFields(ctx.request);
    keepMagazineLimits(ctx, *a, a->id, stored);
    bool written = s.updateAdvert(*a, ctx.now);
    // The main photo named by the program, when it is one of the record's own.
    if (written && !mainIid.isEmpty()) {
        const std::optional<AdvertPhoto> p = s.photoByIid(ctx.dealer->uid, mainIid);
        if (p && p->advertId == a->id)
            written = s.setMainPhoto(a->id, p->id);
    }
    if (!written || !s.commit()) {
        s.rollback();
        return Answer::storageFailed(s.lastError());
    }
    return Answer::pairs({{kResult, QString::fromLatin1(code::Ok)}, {idName(kind), QString::number(a->id)}});
}

// Removes the record and its photos; the files go once the rows are gone.
// A record this dealer deleted before is deleted: the answer to a repeated
// delete whose first answer was lost.
Answer deleteRecord(CommandContext &ctx, AdvertKind kind)
{
    if (foreignUid(ctx))
        return notFound();
    const int id = idOf(ctx.request.value(idName(kind)));
    PortalStore &s = ctx.store;
    if (!s.begin())
        return Answer::storageFailed(s.lastError());
    if (!s.advert(ctx.dealer->uid, kind, id)) {
        const bool before = id > 0 && s.advertWasDeleted(ctx.dealer->uid, id);
        s.rollback();
        return before ? Answer::pairs({{kResult, QString::fromLatin1(code::Ok)}}) : notFound();
    }
    QStringList stems;
    if (!s.removeAdvert(ctx.dealer->uid, id, ctx.now, &stems) || !s.commit()) {
        s.rollback();
        return Answer::storageFailed(s.lastError());
    }
    photos::remove(ctx.config, ctx.dealer->uid, stems);
    return Answer::pairs({{kResult, QString::fromLatin1(code::Ok)}});
}

// The vehicles changed on the portal, one identifier a line, oldest change first.
Answer editedCars(CommandContext &ctx)
{
    if (foreignUid(ctx))
        return notFound();
    QByteArray lines;
    for (const int id : ctx.store.editedAdverts(ctx.dealer->uid))
        lines += QByteArray::number(id) + '\n';
    return Answer::list(lines);
}

// With cid: that vehicle's record, noted as delivered. With cidack: every
// change delivered up to that vehicle has arrived and is no longer listed.
Answer editedCarById(CommandContext &ctx)
{
    if (foreignUid(ctx))
        return notFound();
    PortalStore &s = ctx.store;
    const int uid = ctx.dealer->uid;
    if (ctx.request.has(QStringLiteral("cid"))) {
        const int id = idOf(ctx.request.value(QStringLiteral("cid")));
        if (!s.begin())
            return Answer::storageFailed(s.lastError());
        const std::optional<Advert> a = s.advert(uid, AdvertKind::Vehicle, id);
        if (!a || !s.noteEditDelivered(uid, id) || !s.commit()) {
            s.rollback();
            return a ? Answer::storageFailed(s.lastError()) : Answer::list({});
        }
        return Answer::list(recordLine(s, *a));
    }
    if (ctx.request.has(QStringLiteral("cidack"))) {
        const int id = idOf(ctx.request.value(QStringLiteral("cidack")));
        if (!s.begin())
            return Answer::storageFailed(s.lastError());
        if (!s.acknowledgeEdits(uid, id) || !s.commit()) {
            s.rollback();
            return Answer::storageFailed(s.lastError());
        }
        return Answer::pairs({{kResult, QString::fromLatin1(code::Ok)}});
    }
    return Answer::list({});
}

Answer allRecords(CommandContext &ctx, AdvertKind kind)
{
    if (foreignUid(ctx))
        return notFound();
    QByteArray lines;
    for (const Advert &a : ctx.store.adverts(ctx.dealer->uid, kind))
        lines += recordLine(ctx.store, a);
    return Answer::list(lines);
}

// The vehicles an active advertiser flagged for a magazine, for that
// magazine's editorial office only, with the published fields only.
Answer magazineCars(CommandContext &ctx)
{
    QList<int> positions;
    QList<Magazine> office;
    for (const Magazine &m : ctx.store.magazines())
        if (m.officeUid == ctx.dealer->uid) {
            positions << m.position;
            office << m;
        }
    if (positions.isEmpty())
        return Answer::refused(code::NotFound, QStringLiteral("not the editorial office of a magazine"));
    const int advertiser = idOf(ctx.request.value(QStringLiteral("uid")));
    const std::optional<Dealer> dealer = advertiser > 0 ? ctx.store.dealerByUid(advertiser) : std::nullopt;
    // A disabled dealer's vehicles are advertised nowhere.
    if (!dealer || !dealer->active)
        return Answer::refused(code::NotFound, QStringLiteral("no such advertiser"));
    // The advertiser's module cells in the deadline the office works on:
    // "module,cell|…", the cells numbered from 1 in matrix order, so the
    // office's layout puts each vehicle where the server placed it.
    QHash<int, QStringList> cellsOf;
    for (const ModulePlacement &p : ctx.store.placementsOf(advertiser))
        for (const Magazine &m : std::as_const(office))
            if (p.magazineId == m.id && p.deadlineId == m.deadlineId)
                cellsOf[p.advertId] << p.moduleId + QLatin1Char(',') + QString::number(p.cell);
    QByteArray lines;
    for (const Advert &a : ctx.store.adverts(advertiser, AdvertKind::Vehicle)) {
        const QString flags = a.field(QStringLiteral("magazine"));
        bool advertised = cellsOf.contains(a.id);
        for (const int p : positions)
            advertised = advertised || flags.mid(p - 1, 1) == QLatin1String("1");
        if (!advertised)
            continue;
        const QStringList cells = cellsOf.value(a.id);
        wire::Pairs values{{QStringLiteral("cid"), QString::number(a.id)}, {QStringLiteral("uid"), QString::number(advertiser)}};
        values += publishedFields(a.fields);
        values += wire::Pairs{{QStringLiteral("isads"), QStringLiteral("1")},
                              {QStringLiteral("ismod"), cells.isEmpty() ? QStringLiteral("0") : QStringLiteral("1")},
                              {QStringLiteral("modules"), cells.join(QLatin1Char('|'))},
                              {QStringLiteral("images"), photos::bigNamesOf(ctx.store, a.id)}};
        lines += wire::answer(values) + '\n';
    }
    return Answer::list(lines);
}

} // namespace

void addRecordCommands(CommandRegistry &registry)
{
    using K = AdvertKind;
    struct Upload {
        const char *name;
        Answer (*handler)(CommandContext &, AdvertKind);
        AdvertKind kind;
    };
    const Upload uploads[] = {
        {"rec_add", addRecord, K::Vehicle},     {"rec_edit", editRecord, K::Vehicle},
        {"rec_delete", deleteRecord, K::Vehicle}, {"part_add", addRecord, K::Part},
        {"part_edit", editRecord, K::Part},     {"part_delete", deleteRecord, K::Part},
    };
    for (const Upload &u : uploads)
        registry.add({.name = QString::fromLatin1(u.name),
                      .needsTransaction = true,
                      .handler = [h = u.handler, k = u.kind](CommandContext &ctx) { return h(ctx, k); }});
    registry.add({.name = QStringLiteral("geteditedcars"), .handler = editedCars});
    registry.add({.name = QStringLiteral("geteditedcarbyid"), .handler = editedCarById});
    registry.add({.name = QStringLiteral("getcars"),
                  .handler = [](CommandContext &ctx) { return allRecords(ctx, AdvertKind::Vehicle); }});
    registry.add({.name = QStringLiteral("getparts"),
                  .handler = [](CommandContext &ctx) { return allRecords(ctx, AdvertKind::Part); }});
    registry.add({.name = QStringLiteral("getmagazinecars"), .handler = magazineCars});
}

} // namespace portal
