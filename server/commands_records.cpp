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

// Values of the transport and the session, and the ones the server itself answers with.
bool isOwnValue(const QString &name)
{
    static const QStringList names = {QStringLiteral("command"), QStringLiteral("tid"),    QStringLiteral("uid"),
                                      QStringLiteral("cid"),     QStringLiteral("pid"),    QStringLiteral("main_iid"),
                                      QStringLiteral("images"),  QStringLiteral("cidack")};
    return names.contains(name);
}

// Every field the program sent, in its order; a repeated name counts once.
wire::Pairs recordFields(const wire::Request &request)
{
    wire::Pairs fields;
    QStringList seen;
    for (const auto &p : request.params) {
        if (isOwnValue(p.first) || seen.contains(p.first))
            continue;
        seen << p.first;
        fields.append(p);
    }
    return fields;
}

// One record line of a list answer: its identifier, its dealer, the fields as sent, its photos.
QByteArray recordLine(PortalStore &store, const Advert &a, const wire::Pairs &extra = {})
{
    wire::Pairs values{{idName(a.kind), QString::number(a.id)}, {QStringLiteral("uid"), QString::number(a.dealerUid)}};
    values += a.fields;
    values += extra;
    values.append({QStringLiteral("images"), photos::imagesOf(store, a.id)});
    return wire::answer(values) + '\n';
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
    if (const std::optional<Advert> known = s.advertByLocal(a.dealerUid, kind, a.locId, a.localId)) {
        a.id = known->id;
        id = s.updateAdvert(a, ctx.now) ? a.id : 0;
    } else if (s.advertCount(a.dealerUid, kind) >= limit) {
        s.rollback();
        return Answer::refused(code::OverLimit, QStringLiteral("the limit of advertisements is reached"));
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
    const QString mainText = ctx.request.value(QStringLiteral("main_iid"));
    const int mainId = idOf(mainText);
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
    a->fields = recordFields(ctx.request);
    bool written = s.updateAdvert(*a, ctx.now);
    // The main photo named by the program, when it is one of the record's own.
    if (written && mainId > 0) {
        const std::optional<AdvertPhoto> p = s.photo(ctx.dealer->uid, mainId);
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

// The vehicles an advertiser flagged for a magazine, for that magazine's
// editorial office only.
Answer magazineCars(CommandContext &ctx)
{
    QList<int> positions;
    for (const Magazine &m : ctx.store.magazines())
        if (m.officeUid == ctx.dealer->uid)
            positions << m.position;
    if (positions.isEmpty())
        return Answer::refused(code::NotFound, QStringLiteral("not the editorial office of a magazine"));
    const int advertiser = idOf(ctx.request.value(QStringLiteral("uid")));
    if (advertiser == 0 || !ctx.store.dealerByUid(advertiser))
        return Answer::refused(code::NotFound, QStringLiteral("no such advertiser"));
    QByteArray lines;
    for (const Advert &a : ctx.store.adverts(advertiser, AdvertKind::Vehicle)) {
        const QString flags = a.field(QStringLiteral("magazine"));
        bool advertised = false;
        for (const int p : positions)
            advertised = advertised || flags.mid(p - 1, 1) == QLatin1String("1");
        if (!advertised)
            continue;
        // Module placements are not kept by this server: no module is named.
        wire::Pairs values{{QStringLiteral("cid"), QString::number(a.id)}, {QStringLiteral("uid"), QString::number(advertiser)}};
        values += a.fields;
        values += wire::Pairs{{QStringLiteral("isads"), QStringLiteral("1")},
                              {QStringLiteral("ismod"), QStringLiteral("0")},
                              {QStringLiteral("modules"), QString()},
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
