/*
 * Keeps dealers' profile pictures (the Logo and Premises kinds) as JPEG files named kind-stem.jpg
 * in a folder per dealer, where the stem is a random 16-digit hex string. store checks an upload,
 * writes it under a ".part" pending name and has it decoded; publish later renames it to its final
 * name. The dealerPicture rows in PortalStore decide which files are current: pictureFile and
 * picture resolve a row to its file and publish first, and tidy deletes files no row names and
 * finishes renames that never happened. A caller is expected to store, then commit the row, then
 * publish.
 */
#include "profilefiles.h"

#include "photofiles.h"
#include "portalservice.h"
#include "portalstore.h"

#include "platform/imageio.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

namespace portal::profilePictures {

bool isKind(const QString &kind)
{
    return kind == QLatin1String(Logo) || kind == QLatin1String(Premises);
}

QString folder(const PortalConfig &config, int dealerUid)
{
    return QDir(config.filesFolder).filePath(QStringLiteral("profiles/%1").arg(dealerUid));
}

QString newStem()
{
    // Formats a 64-bit random number as 16 lowercase hex digits, zero-padded on the left (0xabc
    // gives "0000000000000abc"), which is the form isStem accepts.
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

bool isStem(const QString &stem)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{16}$"));
    return form.match(stem).hasMatch();
}

QString file(const PortalConfig &config, int dealerUid, const QString &kind, const QString &stem)
{
    // An empty result means the dealer, kind or stem was rejected; every caller tests isEmpty
    // before using the path.
    if (dealerUid <= 0 || !isKind(kind) || !isStem(stem))
        return {};
    return paths::safeFileIn(folder(config, dealerUid), kind + QLatin1Char('-') + stem + QStringLiteral(".jpg"));
}

QString pendingFile(const PortalConfig &config, int dealerUid, const QString &kind, const QString &stem)
{
    const QString target = file(config, dealerUid, kind, stem);
    return target.isEmpty() ? QString() : target + QStringLiteral(".part");
}

// refused tells the caller whether the upload itself was at fault (too big, bad header, too large,
// undecodable) or the server failed (folder or write). Every failure removes the pending file.
bool store(const PortalConfig &config, int dealerUid, const QString &kind, const QString &stem, const QByteArray &jpeg,
           QString *why, bool *refused)
{
    *refused = false;
    const QString pending = pendingFile(config, dealerUid, kind, stem);
    auto fail = [&](const QString &text, bool fault) {
        if (!pending.isEmpty())
            QFile::remove(pending);
        *refused = fault;
        if (why)
            *why = text;
        return false;
    };
    // The cheap checks on the bytes run before anything touches the disk.
    if (jpeg.size() > kMaxBytes)
        return fail(QStringLiteral("the picture is larger than %1 MiB").arg(kMaxBytes / (1024 * 1024)), true);
    const photos::JpegHeader header = photos::readJpegHeader(jpeg);
    if (!header.ok)
        return fail(header.why, true);
    if (header.width > kMaxSide || header.height > kMaxSide)
        return fail(QStringLiteral("a picture of %1 x %2 pixels is refused").arg(header.width).arg(header.height),
                    true);
    if (pending.isEmpty() || !QDir().mkpath(folder(config, dealerUid)))
        return fail(QStringLiteral("cannot make %1").arg(folder(config, dealerUid)), false);
    // QSaveFile writes to a temporary file and only replaces the pending file on commit, so a
    // half-written upload never sits under the ".part" name.
    QSaveFile out(pending);
    if (!out.open(QIODevice::WriteOnly) || out.write(jpeg) != jpeg.size() || !out.commit())
        return fail(out.errorString(), false);
    // The decoder's verdict counts, not only the header's: a damaged picture is refused.
    QImage image;
    if (imageio::readPicture(pending, &image, QSize(kMaxSide, kMaxSide)) != imageio::ReadResult::Loaded)
        return fail(QStringLiteral("the picture cannot be decoded"), true);
    return true;
}

bool publish(const PortalConfig &config, int dealerUid, const QString &kind, const QString &stem)
{
    const QString target = file(config, dealerUid, kind, stem);
    if (target.isEmpty())
        return false;
    const QString pending = target + QStringLiteral(".part");
    // With no pending file, success means the final file already exists, so publishing twice or
    // after tidy has done it still returns true.
    if (!QFileInfo::exists(pending))
        return QFileInfo(target).isFile();
    // The old file is removed first because QFile::rename does not overwrite an existing
    // destination.
    QFile::remove(target);
    return QFile::rename(pending, target);
}

void remove(const PortalConfig &config, int dealerUid, const QString &kind, const QString &stem)
{
    const QString target = file(config, dealerUid, kind, stem);
    if (target.isEmpty())
        return;
    QFile::remove(target);
    QFile::remove(target + QStringLiteral(".part"));
}

void tidy(PortalStore &store, const PortalConfig &config, int dealerUid)
{
    // Group 1 is the kind, group 2 the stem and group 3 the optional ".part"; the kind names here
    // must agree with the values of Logo and Premises.
    static const QRegularExpression ownName(QStringLiteral("^(logo|area1)-([0-9a-f]{16})\\.jpg(\\.part)?$"));
    QSet<QString> named;
    for (const char *kind : {Logo, Premises}) {
        const std::optional<DealerPicture> p = store.dealerPicture(dealerUid, QLatin1String(kind));
        if (p)
            named.insert(p->kind + QLatin1Char('-') + p->stem);
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QDir dir(folder(config, dealerUid));
    for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch m = ownName.match(f.fileName());
        if (!m.hasMatch())
            continue; // not a name of this server's
        const bool pending = !m.captured(3).isEmpty();
        // A pending file younger than kPendingSeconds is left alone. An older one is deleted when
        // no row names it, or published when one does.
        if (pending && now - f.lastModified().toSecsSinceEpoch() < kPendingSeconds)
            continue; // an upload may still be writing it
        const QString kind = m.captured(1);
        const QString stem = m.captured(2);
        if (!named.contains(kind + QLatin1Char('-') + stem))
            QFile::remove(f.filePath());
        else if (pending)
            publish(config, dealerUid, kind, stem); // its row was committed, its rename never came

    }
}

std::optional<QString> pictureFile(PortalStore &store, const PortalConfig &config, int dealerUid, const QString &kind)
{
    // An unknown kind is rejected before the store is queried.
    if (!isKind(kind))
        return std::nullopt;
    const std::optional<DealerPicture> p = store.dealerPicture(dealerUid, kind);
    if (!p)
        return std::nullopt;
    // A crash between the commit and the rename left the file under its pending name.
    if (!publish(config, dealerUid, p->kind, p->stem))
        return std::nullopt;
    return file(config, dealerUid, p->kind, p->stem);
}

std::optional<QByteArray> picture(PortalStore &store, const PortalConfig &config, int dealerUid, const QString &kind)
{
    const std::optional<QString> name = pictureFile(store, config, dealerUid, kind);
    if (!name)
        return std::nullopt;
    QFile f(*name);
    // An unreadable file gives std::nullopt, the same as a missing picture.
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

} // namespace portal::profilePictures
