/*
 * Keeps each dealer's photos on disk under filesFolder/photos/<dealer uid> as a pair of files per
 * random stem: stemB.jpg holds the uploaded JPEG, and stem.jpg holds a resampled copy no larger
 * than the small box. An upload is checked by readJpegHeader, written by store as two .part files,
 * and made visible by publish, which renames the small file first; discard deletes a pending pair
 * and remove deletes final ones. Photos are served only through servableFile, looked up by a
 * 22-character random key, or servableMagazineFile, looked up by stem for a magazine's office, and
 * both require an active dealer and an advertised record. sweepOrphans deletes final files that no
 * database row names, and finishes or deletes stale .part files.
 */
#include "photofiles.h"

#include "commands.h"
#include "portalservice.h"
#include "portalstore.h"

#include "platform/imageio.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

namespace portal::photos {

QString folder(const PortalConfig &config, int dealerUid)
{
    // Dealer 7 with filesFolder /srv gives /srv/photos/7. bigFile adds stemB.jpg, smallFile adds
    // stem.jpg, and the pending names add .part.
    return QDir(config.filesFolder).filePath(QStringLiteral("photos/%1").arg(dealerUid));
}

QString bigFile(const PortalConfig &config, int dealerUid, const QString &stem)
{
    return QDir(folder(config, dealerUid)).filePath(stem + QStringLiteral("B.jpg"));
}

QString smallFile(const PortalConfig &config, int dealerUid, const QString &stem)
{
    return QDir(folder(config, dealerUid)).filePath(stem + QStringLiteral(".jpg"));
}

QString pendingBigFile(const PortalConfig &config, int dealerUid, const QString &stem)
{
    return bigFile(config, dealerUid, stem) + QStringLiteral(".part");
}

QString pendingSmallFile(const PortalConfig &config, int dealerUid, const QString &stem)
{
    return smallFile(config, dealerUid, stem) + QStringLiteral(".part");
}

QString newStem()
{
    // 64 random bits written as 16 zero-padded lower-case hex digits after w, so every stem
    // matches isStem; the value 255 gives w00000000000000ff.
    return QStringLiteral("w%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

bool isStem(const QString &stem)
{
    // Stems are checked before any path is built from them, so an accepted stem contains no
    // separator and no dot.
    static const QRegularExpression form(QStringLiteral("^w[0-9a-f]{16}$"));
    return form.match(stem).hasMatch();
}

QString newKey()
{
    static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QString key;
    key.reserve(22);
    for (int i = 0; i < 22; ++i)
        key += QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(62)]);
    return key;
}

bool isKey(const QString &key)
{
    static const QRegularExpression form(QStringLiteral("^[0-9A-Za-z]{22}$"));
    return form.match(key).hasMatch();
}

JpegHeader readJpegHeader(const QByteArray &data)
{
    JpegHeader h;
    // Reads past the end give 0 instead of indexing out of range, so a truncated header ends the
    // walk.
    auto byte = [&data](qsizetype i) { return i < data.size() ? uchar(data.at(i)) : 0; };
    auto word = [&byte](qsizetype i) { return (byte(i) << 8) | byte(i + 1); };
    if (data.size() > kMaxBytes) {
        h.why = QStringLiteral("the photo is larger than %1 MiB").arg(kMaxBytes / (1024 * 1024));
        return h;
    }
    // A JPEG starts with the start-of-image marker FF D8.
    if (data.size() < 4 || byte(0) != 0xff || byte(1) != 0xd8) {
        h.why = QStringLiteral("not a JPEG file");
        return h;
    }
    qsizetype pos = 2;
    // Walks the marker segments. Each one is FF, optional FF fill bytes, a marker byte and, for
    // most markers, a two-byte big-endian length that counts itself.
    while (pos + 3 < data.size()) {
        if (byte(pos) != 0xff)
            break;
        while (byte(pos) == 0xff && pos < data.size())
            ++pos; // fill bytes
        const int marker = byte(pos++);
        // TEM and the restart markers RST0 to RST7 carry no length.
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // no length
        // An end-of-image marker before any scan ends the walk, and the photo is refused as
        // incomplete.
        if (marker == 0xd9)
            break;
        if (marker == 0xda) {
            // The scan: a frame header before it, and the end marker after it.
            if (!h.ok)
                break;
            // Any FF D9 after the scan's start counts as the end marker; without one the file is
            // treated as truncated.
            if (data.lastIndexOf(QByteArrayView("\xff\xd9", 2)) <= pos) {
                h.ok = false;
                h.why = QStringLiteral("not a complete JPEG file");
            }
            return h;
        }
        const int length = word(pos);
        // A length that runs past the data stops the walk, which then ends with the
        // incomplete-file reason.
        if (length < 2 || pos + length > data.size())
            break;
        // Start-of-frame markers are C0 to CF, except C4, C8 and CC, which are not frames: Huffman
        // tables, a reserved code, and arithmetic-coding conditions.
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (length < 8)
                break;
            // Counted from the length field, the frame header holds the precision at +2, the
            // height at +3 and the width at +5.
            h.height = word(pos + 3);
            h.width = word(pos + 5);
            if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide ||
                qint64(h.width) * h.height > kMaxPixels) {
                h.why = QStringLiteral("a photo of %1 x %2 pixels is refused").arg(h.width).arg(h.height);
                return h;
            }
            h.ok = true;
        }
        pos += length;
    }
    h.ok = false;
    h.why = QStringLiteral("not a complete JPEG file");
    return h;
}

bool store(const PortalConfig &config, int dealerUid, const QString &stem, const QByteArray &jpeg, QString *why,
           bool *damaged)
{
    *damaged = false;
    // Every failure removes both pending files of a valid stem, so a failed store leaves no .part
    // file behind.
    auto fail = [&](const QString &text) {
        discard(config, dealerUid, stem);
        if (why)
            *why = text;
        return false;
    };
    if (!isStem(stem) || !QDir().mkpath(folder(config, dealerUid)))
        return fail(QStringLiteral("cannot make %1").arg(folder(config, dealerUid)));
    const QString big = pendingBigFile(config, dealerUid, stem);
    // QSaveFile writes to a temporary file and only commit moves it to the .part name, so a
    // partial write never appears under that name.
    QSaveFile out(big);
    if (!out.open(QIODevice::WriteOnly) || out.write(jpeg) != jpeg.size() || !out.commit())
        return fail(out.errorString());
    // The decoder's verdict counts, not only the header's: a damaged photo is refused.
    QImage image;
    const QSize box(kSmallWidth, kSmallHeight);
    if (imageio::readPicture(big, &image, box) != imageio::ReadResult::Loaded) {
        *damaged = true;
        return fail(QStringLiteral("the photo cannot be decoded"));
    }
    QSize small = image.size();
    // Only an image larger than the box is scaled down, keeping its aspect ratio; a smaller image
    // keeps its size. For a very narrow image the scaling could round a side to 0, and expandedTo
    // raises it to 1.
    if (small.width() > box.width() || small.height() > box.height())
        small = small.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    QString error;
    if (!imageio::writeJpeg(imageio::resampleCubic(image, small.width(), small.height()),
                            pendingSmallFile(config, dealerUid, stem), 85, &error))
        return fail(error);
    return true;
}

bool publish(const PortalConfig &config, int dealerUid, const QString &stem, QString *why)
{
    if (!isStem(stem))
        return false;
    // The small file first: a big file under its final name means the photo is whole.
    const QString pairs[2][2] = {{pendingSmallFile(config, dealerUid, stem), smallFile(config, dealerUid, stem)},
                                 {pendingBigFile(config, dealerUid, stem), bigFile(config, dealerUid, stem)}};
    for (const auto &[pending, target] : pairs) {
        // A pair already renamed by an earlier call is skipped, so publish can be repeated after a
        // partial failure.
        if (!QFileInfo::exists(pending) && QFileInfo(target).isFile())
            continue;
        if (!QFile::rename(pending, target)) {
            if (why)
                *why = QStringLiteral("cannot rename %1 to %2").arg(pending, target);
            return false;
        }
    }
    return true;
}

void discard(const PortalConfig &config, int dealerUid, const QString &stem)
{
    if (!isStem(stem))
        return;
    QFile::remove(pendingBigFile(config, dealerUid, stem));
    QFile::remove(pendingSmallFile(config, dealerUid, stem));
}

// Removes the final and pending files of each valid stem. Invalid stems are passed over, and
// missing files are not treated as an error.
void remove(const PortalConfig &config, int dealerUid, const QStringList &stems)
{
    for (const QString &stem : stems) {
        if (!isStem(stem))
            continue;
        QFile::remove(bigFile(config, dealerUid, stem));
        QFile::remove(smallFile(config, dealerUid, stem));
        discard(config, dealerUid, stem);
    }
}

QString imagesOf(PortalStore &store, int advertId)
{
    QStringList items;
    for (const AdvertPhoto &p : store.photosOf(advertId))
        items << p.key + QLatin1Char('*') + p.stem + QStringLiteral(".jpg*") + p.stem + QStringLiteral("B.jpg");
    return items.join(QLatin1Char('|'));
}

QString bigNamesOf(PortalStore &store, int advertId)
{
    QStringList names;
    for (const AdvertPhoto &p : store.photosOf(advertId))
        names << p.stem + QStringLiteral("B.jpg");
    return names.join(QLatin1Char('|'));
}

namespace {

// A record the program still advertises somewhere: its flag string has a
// "1" (the program withdraws one that has none); no flag string at all
// stands for the portal itself, as the program reads it.
bool advertised(const Advert &a)
{
    const QString flags = a.field(QStringLiteral("magazine"));
    return flags.isEmpty() || flags.contains(QLatin1Char('1'));
}

// The photo's file when its dealer is active and its record live.
std::optional<QString> liveFile(PortalStore &store, const PortalConfig &config, const std::optional<AdvertPhoto> &p,
                                bool big, const std::function<bool(const Advert &)> &wanted)
{
    // The dealer must exist and be active, the record must exist and be advertised, the optional
    // filter must accept it, and the file must be on disk. Any failed check gives nothing, without
    // saying which one failed.
    if (!p)
        return std::nullopt;
    const std::optional<Dealer> dealer = store.dealerByUid(p->dealerUid);
    if (!dealer || !dealer->active)
        return std::nullopt;
    const std::optional<Advert> owner = store.anyAdvert(p->dealerUid, p->advertId);
    if (!owner || !advertised(*owner) || (wanted && !wanted(*owner)))
        return std::nullopt;
    const QString file = big ? bigFile(config, p->dealerUid, p->stem) : smallFile(config, p->dealerUid, p->stem);
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    return file;
}

} // namespace

std::optional<QString> servableFile(PortalStore &store, const PortalConfig &config, const wire::Request &query,
                                    bool big)
{
    const int uid = idOf(query.value(QStringLiteral("uid")));
    const QString key = query.value(QStringLiteral("iid"));
    // Only the key names a photo here: the numbers handed out before keys can be counted.
    if (!query.ok() || uid == 0 || !isKey(key))
        return std::nullopt;
    return liveFile(store, config, store.photoByKey(uid, key), big, {});
}

std::optional<QString> servableMagazineFile(PortalStore &store, const PortalConfig &config, const QString &magazineId,
                                            int dealerUid, const QString &stem, bool big)
{
    const int mid = idOf(magazineId);
    if (mid == 0 || dealerUid <= 0 || !isStem(stem))
        return std::nullopt;
    // The positions of every magazine of the office that works on this one.
    QList<Magazine> all = store.magazines();
    int office = 0;
    for (const Magazine &m : std::as_const(all))
        if (m.id == mid)
            office = m.officeUid;
    if (office == 0)
        return std::nullopt;
    QList<int> positions;
    for (const Magazine &m : std::as_const(all))
        if (m.officeUid == office)
            positions << m.position;
    // A vehicle placed in a module of the deadline the office works on is its too.
    QSet<int> placed;
    for (const ModulePlacement &p : store.placementsOf(dealerUid))
        for (const Magazine &m : std::as_const(all))
            if (m.officeUid == office && p.magazineId == m.id && p.deadlineId == m.deadlineId)
                placed.insert(p.advertId);
    const auto flagged = [&positions, &placed](const Advert &a) {
        if (placed.contains(a.id))
            return true;
        const QString flags = a.field(QStringLiteral("magazine"));
        // Positions are 1-based into the flag string, so position 3 is checked with mid(2, 1). A
        // position past the end of the string gives an empty string and does not match.
        for (const int p : positions)
            if (flags.mid(p - 1, 1) == QLatin1String("1"))
                return true;
        return false;
    };
    return liveFile(store, config, store.photoByStem(dealerUid, stem), big, flagged);
}

int sweepOrphans(PortalStore &store, const PortalConfig &config)
{
    // finalName and pendingName match whole names, while ownName only matches the start, so any
    // file that begins with a stem counts as one of this server's.
    static const QRegularExpression finalName(QStringLiteral("^(w[0-9a-f]{16})B?\\.jpg$"));
    static const QRegularExpression pendingName(QStringLiteral("^(w[0-9a-f]{16})B?\\.jpg\\.part$"));
    static const QRegularExpression ownName(QStringLiteral("^(w[0-9a-f]{16})B?\\.jpg"));
    const QDir photos(QDir(config.filesFolder).filePath(QStringLiteral("photos")));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Every dealer's rows first: a failed read touches nothing.
    QHash<int, QSet<QString>> rows;
    for (const QString &name : photos.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const int uid = idOf(name);
        // Only subfolders named by a number in its canonical form are dealers; a folder named 07
        // is passed over, because it differs from the text of the number 7.
        if (uid == 0 || name != QString::number(uid))
            continue;
        const std::optional<QSet<QString>> stems = store.photoStems(uid);
        // A failed read for any dealer returns -1 before any file is touched.
        if (!stems)
            return -1;
        rows.insert(uid, *stems);
    }
    int done = 0;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        const int uid = it.key();
        const QDir dealer(photos.filePath(QString::number(uid)));
        for (const QFileInfo &file : dealer.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QString name = file.fileName();
            const QString stem = ownName.match(name).captured(1);
            if (stem.isEmpty())
                continue; // not a name of this server's
            const bool named = it.value().contains(stem);
            // A final file that no row names is deleted at once, whatever its age.
            if (finalName.match(name).hasMatch()) {
                if (!named && QFile::remove(file.filePath()))
                    ++done;
                continue;
            }
            // Pending or a writer's leftover: never one an upload may still be writing.
            if (now - file.lastModified().toSecsSinceEpoch() < kPendingSeconds)
                continue;
            // chopped(5) strips .part, giving the final name the pending file would take.
            const QString target = dealer.filePath(name.chopped(5));
            // A stale pending file whose stem has a row and whose final name is free gets
            // published. Every other stale file is deleted, whether unnamed or already superseded.
            if (named && pendingName.match(name).hasMatch() && !QFileInfo::exists(target)) {
                if (QFile::rename(file.filePath(), target))
                    ++done;
            } else if (QFile::remove(file.filePath())) {
                ++done;
            }
        }
    }
    // The count covers files renamed and files deleted.
    return done;
}

} // namespace portal::photos
