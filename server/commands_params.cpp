// Server parameters, codebook changes, adverts and the dealer's database.
#include "commands.h"
#include "dealerlimits.h"

#include "platform/codec.h"

#include <QDir>
#include <QSaveFile>

namespace portal {

namespace {

// The same key opens every answer built in this file; its value is code::Ok on success.
const QString kResult = QStringLiteral("result");
// Caps how many codebook changes signList returns in one answer.
constexpr int kMaxChangesPerAnswer = 5000;

// Joins the configured public URL and the route with no separator added, so any slash has to come
// from one of the two.
QString address(const CommandContext &ctx, const char *route)
{
    return ctx.config.publicUrl + QLatin1String(route);
}

Answer versionInfo(CommandContext &ctx)
{
    const Dealer &d = *ctx.dealer;
    // The limits come from the requesting dealer's account. actCount and actSize are always "0".
    return Answer::pairs({
        {kResult, QString::fromLatin1(code::Ok)},
        {QStringLiteral("repositoryUrl"), address(ctx, route::Repository)},
        {QStringLiteral("userDir"), QStringLiteral("user")},
        {QStringLiteral("imageDir"), QStringLiteral("images")},
        {QStringLiteral("imageBigPage"), address(ctx, route::ImageBig)},
        {QStringLiteral("imageSmPage"), address(ctx, route::ImageSmall)},
        {QStringLiteral("pageNewsOnline"), address(ctx, route::News)},
        {QStringLiteral("maxPhotos"), QString::number(d.maxPhotos)},
        {QStringLiteral("maxCars"), QString::number(d.maxCars)},
        {QStringLiteral("maxParts"), QString::number(d.maxParts)},
        {QStringLiteral("carMemoMaxChar"), QString::number(d.memoMaxChars)},
        {QStringLiteral("brenloUser"), d.brenlo ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("systemTime"), pragueTime(ctx.now)},
        // No program update is waiting.
        {QStringLiteral("actCount"), QStringLiteral("0")},
        {QStringLiteral("actSize"), QStringLiteral("0")},
    });
}

// One line per change after the program's number: type, id and the columns, "#" between pairs.
Answer signList(CommandContext &ctx)
{
    bool ok = false;
    // A missing, non-numeric or negative id becomes 0, which asks for every change from the start,
    // up to the cap.
    int after = ctx.request.value(QStringLiteral("id")).toInt(&ok);
    if (!ok || after < 0)
        after = 0;
    QByteArray lines;
    for (const CodebookChange &c : ctx.store.codebookChangesAfter(after, kMaxChangesPerAnswer)) {
        // The type is form-encoded in cp1250, and the id is added as a number. For example, type
        // "A" and id 7 with pairs "k=v" give the line "type=A#id=7#k=v".
        lines += "type=" + cp1250::formEncode(c.type) + "#id=" + QByteArray::number(c.id);
        // A change with no columns ends right after its id, with no trailing "#".
        if (!c.pairs.isEmpty())
            lines += '#' + c.pairs;
        lines += '\n';
    }
    return Answer::list(lines);
}

Answer adverts(CommandContext &ctx)
{
    PortalStore &s = ctx.store;
    const QString picture = s.setting(QLatin1String(value::AdsPicture));
    // An advert page on this portal is kept as its path.
    QString online = s.setting(QLatin1String(value::AdsOnline));
    // A stored value such as "/ads/x.html" becomes publicUrl + "/ads/x.html". A value without a
    // leading slash is sent as stored.
    if (online.startsWith(QLatin1Char('/')))
        online.prepend(ctx.config.publicUrl);
    return Answer::pairs({
        {kResult, QString::fromLatin1(code::Ok)},
        {QStringLiteral("adsonline"), online},
        {QStringLiteral("adsoffline"),
         picture.isEmpty() ? QString() : address(ctx, route::AdvertPictures) + picture},
        {QStringLiteral("adslink"), s.setting(QLatin1String(value::AdsLink))},
        {QStringLiteral("adstime"), s.setting(QLatin1String(value::AdsTime))},
    });
}

// The program's whole database, kept per dealer under a name of the server's
// choosing; the earlier one is replaced only by a complete new file.
Answer databaseSend(CommandContext &ctx)
{
    const QByteArray &file = ctx.request.file;
    // Only bytes that begin with the SQLite file header are accepted. Nothing is written for
    // anything else.
    if (!file.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return Answer::refused(code::BadFile, QStringLiteral("not a database file"));
    const std::optional<DealerDatabase> earlier = ctx.store.dealerDatabase(ctx.dealer->uid);
    // The earlier file's size goes to the storage check, or 0 when this dealer has none yet.
    if (auto over = limits::overStorage(ctx, file.size(), earlier ? earlier->size : 0))
        return *over;
    const QString folder = databasesFolder(ctx.config);
    if (!QDir().mkpath(folder))
        return Answer::storageFailed(QStringLiteral("cannot make %1").arg(folder));
    // The name depends only on the uid, so each upload replaces the same file.
    const QString name = QStringLiteral("dealer-%1.db").arg(ctx.dealer->uid);
    // QSaveFile writes to a temporary file. Until commit() it leaves the existing file in place,
    // and if it is never committed, the temporary file is discarded.
    QSaveFile out(QDir(folder).filePath(name));
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        return Answer::storageFailed(out.errorString());
    // The row is written inside the transaction before the file is committed. That way, a failed
    // row write rolls back and leaves the old file untouched.
    if (!ctx.store.begin())
        return Answer::storageFailed(ctx.store.lastError());
    if (!ctx.store.setDealerDatabase(ctx.dealer->uid, {name, file.size(), ctx.now})) {
        ctx.store.rollback();
        return Answer::storageFailed(ctx.store.lastError());
    }
    // If the file cannot take its final name, the row change is rolled back, so the row never
    // names a file that was not written.
    if (!out.commit()) {
        ctx.store.rollback();
        return Answer::storageFailed(out.errorString());
    }
    if (!ctx.store.commit())
        return Answer::storageFailed(ctx.store.lastError());
    return Answer::pairs({{kResult, QString::fromLatin1(code::Ok)}});
}

} // namespace

void addParameterCommands(CommandRegistry &registry)
{
    registry.add({.name = QStringLiteral("getVersionInfo"), .handler = versionInfo});
    registry.add({.name = QStringLiteral("getsignlist"), .handler = signList});
    registry.add({.name = QStringLiteral("getads"), .handler = adverts});
    // Only database_send is marked as an upload, which is why its handler reads the request's
    // file.
    registry.add({.name = QStringLiteral("database_send"), .upload = true, .handler = databaseSend});
}

} // namespace portal
