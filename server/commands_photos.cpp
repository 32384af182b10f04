// Photos of the advertisements: uploaded as the big JPEG inside a
// transaction, stored once under the server's own name with a small version
// made here, deleted with their files.
#include "commands.h"
#include "dealerlimits.h"
#include "photofiles.h"

#include <QCryptographicHash>

namespace portal {

namespace {

const QString kResult = QStringLiteral("result");

// The photo's key is its iid for the program.
Answer photoDone(const AdvertPhoto &photo)
{
    return Answer::pairs({{kResult, QString::fromLatin1(code::Ok)}, {QStringLiteral("iid"), photo.key}});
}

// cid names the owner (a vehicle or a part), iid the photo when it is on the
// portal already, status "01" the main photo. A photo the owner has already
// (the same bytes, an upload whose answer was lost) keeps its iid; an iid
// unknown to this dealer is uploaded as a new photo.
Answer upload(CommandContext &ctx)
{
    if (foreignUid(ctx))
        return notFound();
    const QByteArray &jpeg = ctx.request.file;
    const photos::JpegHeader header = photos::readJpegHeader(jpeg);
    if (!header.ok)
        return Answer::refused(code::BadFile, header.why);
    const int dealer = ctx.dealer->uid;
    const int ownerId = idOf(ctx.request.value(QStringLiteral("cid")));
    const bool main = ctx.request.value(QStringLiteral("status")) == QLatin1String("01");
    const QByteArray sha = QCryptographicHash::hash(jpeg, QCryptographicHash::Sha256).toHex();
    PortalStore &s = ctx.store;
    if (ownerId == 0 || !s.anyAdvert(dealer, ownerId))
        return notFound();
    if (auto over = limits::overStorage(ctx, jpeg.size()))
        return *over;

    // The files first, outside the database's write lock, under pending names
    // of a new stem; every way out below that stores no row removes them, and
    // they take their final names only once the row is committed.
    const QString stem = photos::newStem();
    QString why;
    bool damaged = false;
    if (!photos::store(ctx.config, dealer, stem, jpeg, &why, &damaged))
        return damaged ? Answer::refused(code::BadFile, why) : Answer::storageFailed(why);
    auto refuse = [&](Answer a) {
        s.rollback();
        photos::discard(ctx.config, dealer, stem);
        return a;
    };

    if (!s.begin())
        return refuse(Answer::storageFailed(s.lastError()));
    const std::optional<Advert> owner = s.anyAdvert(dealer, ownerId);
    if (!owner)
        return refuse(notFound());
    std::optional<AdvertPhoto> photo = s.photoByIid(dealer, ctx.request.value(QStringLiteral("iid")));
    if (photo && photo->advertId != owner->id)
        photo.reset(); // another record's photo is not replaced from here
    if (!photo) {
        photo = s.photoBySha(owner->id, sha);
        if (!photo && s.photoCount(owner->id) >= ctx.dealer->maxPhotos)
            return refuse(Answer::pairs({{QStringLiteral("result"), QString::fromLatin1(code::OverLimit)},
                                         {QStringLiteral("message"), QStringLiteral("the limit of photos is reached")},
                                         {QStringLiteral("limit"), QString::number(ctx.dealer->maxPhotos)}}));
    }
    if (photo && photo->sha256 == sha) {
        // The same bytes again: only the main mark may change.
        const bool written = !main || photo->main || s.setMainPhoto(owner->id, photo->id);
        if (!written || !s.commit())
            return refuse(Answer::storageFailed(s.lastError()));
        photos::discard(ctx.config, dealer, stem);
        // Its files may still wait for their names (the first upload failed after its commit).
        if (!photos::publish(ctx.config, dealer, photo->stem, &why))
            return Answer::storageFailed(why);
        return photoDone(*photo);
    }
    // A changed photo keeps its row and key; a new one gets both.
    AdvertPhoto stored =
        photo ? *photo : AdvertPhoto{s.nextPhotoId(), dealer, owner->id, {}, false, {}, photos::newKey()};
    stored.stem = stem;
    stored.sha256 = sha;
    bool written = stored.id > 0 &&
                   (photo ? s.replacePhotoFile(stored.id, stem, sha, ctx.now) : s.addPhoto(stored, ctx.now));
    if (written && (main || s.photoCount(owner->id) == 1))
        written = s.setMainPhoto(owner->id, stored.id);
    if (!written || !s.commit())
        return refuse(Answer::storageFailed(s.lastError()));
    // The row names the new stem now: its files take their names, the replaced ones go.
    if (!photos::publish(ctx.config, dealer, stem, &why))
        return Answer::storageFailed(why);
    if (photo)
        photos::remove(ctx.config, dealer, {photo->stem});
    return photoDone(stored);
}

// iid names the photo (the owner the program names beside it, cid or pid,
// may be gone already); an empty iid (a photo that never reached the portal)
// and a photo this dealer deleted before are deleted already.
Answer remove(CommandContext &ctx)
{
    if (foreignUid(ctx))
        return notFound();
    const int dealer = ctx.dealer->uid;
    const QString iidText = ctx.request.value(QStringLiteral("iid"));
    if (iidText.isEmpty())
        return Answer::pairs({{kResult, QString::fromLatin1(code::Ok)}});
    PortalStore &s = ctx.store;
    if (!s.begin())
        return Answer::storageFailed(s.lastError());
    const std::optional<AdvertPhoto> photo = s.photoByIid(dealer, iidText);
    if (!photo) {
        const bool before = s.photoIidWasDeleted(dealer, iidText);
        s.rollback();
        return before ? Answer::pairs({{kResult, QString::fromLatin1(code::Ok)}}) : notFound();
    }
    bool written = s.removePhoto(dealer, photo->id, ctx.now);
    if (written && photo->main) {
        const QList<AdvertPhoto> rest = s.photosOf(photo->advertId);
        if (!rest.isEmpty())
            written = s.setMainPhoto(photo->advertId, rest.first().id);
    }
    if (!written || !s.commit()) {
        s.rollback();
        return Answer::storageFailed(s.lastError());
    }
    photos::remove(ctx.config, dealer, {photo->stem});
    return Answer::pairs({{kResult, QString::fromLatin1(code::Ok)}});
}

} // namespace

void addPhotoCommands(CommandRegistry &registry)
{
    registry.add({.name = QStringLiteral("img_upload"), .needsTransaction = true, .upload = true, .handler = upload});
    registry.add({.name = QStringLiteral("img_delete"), .needsTransaction = true, .handler = remove});
}

} // namespace portal
