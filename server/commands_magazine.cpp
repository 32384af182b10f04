// What a magazine's editorial office fetches before its vehicles: the
// magazine with its deadline and page layout, its advertisers, and the
// module layouts of the advertisers. Every command answers the session's own
// dealer only, and only while that dealer is the editorial office of a magazine.
#include "commands.h"

#include <QStringList>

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
// the office with at least one vehicle flagged for one of them. A line holds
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
        bool advertises = false;
        for (const Advert &a : ctx.store.adverts(d.uid, AdvertKind::Vehicle)) {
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

// The module layouts of the advertisers: this portal keeps none, so the
// office learns that there are none.
Answer magazineModules(CommandContext &ctx)
{
    if (foreignUid(ctx))
        return notFound();
    if (officeMagazines(ctx).isEmpty())
        return notOffice();
    return Answer::list({});
}

} // namespace

void addMagazineCommands(CommandRegistry &registry)
{
    registry.add({.name = QStringLiteral("getmagazineadmin"), .handler = magazineAdmin});
    registry.add({.name = QStringLiteral("getprofileAll"), .handler = advertisers});
    registry.add({.name = QStringLiteral("getmagazinemodules"), .handler = magazineModules});
}

} // namespace portal
