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

Answer photoDone(int iid)
{
    return Answer::pairs({{kResult, QString::fromLatin1(code::Ok)}, {QStringLiteral("iid"), QString::number(iid)}});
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

    // The files first, outside the database's write lock, under a new name
    // that no row names yet; every way out below that stores no row removes them.
    const QString stem = photos::newStem();
    QString why;
    bool damaged = false;
    if (!photos::store(ctx.config, dealer, stem, jpeg, &why, &damaged))
        return damaged ? Answer::refused(code::BadFile, why) : Answer::storageFailed(why);
    auto refuse = [&](Answer a) {
        s.rollback();
        photos::remove(ctx.config, dealer, {stem});
        return a;
    };

    if (!s.begin())
        return refuse(Answer::storageFailed(s.lastError()));
    const std::optional<Advert> owner = s.anyAdvert(dealer, ownerId);
    if (!owner)
        return refuse(notFound());
    std::optional<AdvertPhoto> photo = s.photo(dealer, idOf(ctx.request.value(QStringLiteral("iid"))));
    if (photo && photo->advertId != owner->id)
        photo.reset(); // another record's photo is not replaced from here
    if (!photo) {
        photo = s.photoBySha(owner->id, sha);
        if (!photo && s.photoCount(owner->id) >= ctx.dealer->maxPhotos)
            return refuse(Answer::refused(code::OverLimit, QStringLiteral("the limit of photos is reached")));
    }
    if (photo && photo->sha256 == sha) {
        // The same bytes again: only the main mark may change.
        const bool written = !main || photo->main || s.setMainPhoto(owner->id, photo->id);
        if (!written || !s.commit())
            return refuse(Answer::storageFailed(s.lastError()));
        photos::remove(ctx.config, dealer, {stem});
        return photoDone(photo->id);
    }
    const int iid = photo ? photo->id : s.nextPhotoId();
    bool written = iid > 0 && (photo ? s.replacePhotoFile(iid, stem, sha, ctx.now)
                                     : s.addPhoto({iid, dealer, owner->id, stem, false, sha}, ctx.now));
    if (written && (main || s.photoCount(owner->id) == 1))
        written = s.setMainPhoto(owner->id, iid);
    if (!written || !s.commit())
        return refuse(Answer::storageFailed(s.lastError()));
    if (photo)
        photos::remove(ctx.config, dealer, {photo->stem});
    return photoDone(iid);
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
    const int iid = idOf(iidText);
    PortalStore &s = ctx.store;
    if (!s.begin())
        return Answer::storageFailed(s.lastError());
    const std::optional<AdvertPhoto> photo = s.photo(dealer, iid);
    if (!photo) {
        const bool before = iid > 0 && s.photoWasDeleted(dealer, iid);
        s.rollback();
        return before ? Answer::pairs({{kResult, QString::fromLatin1(code::Ok)}}) : notFound();
    }
    bool written = s.removePhoto(dealer, iid, ctx.now);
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
