#include "photofiles.h"

#include "portalservice.h"
#include "portalstore.h"

#include "platform/imageio.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

namespace portal::photos {

QString folder(const PortalConfig &config, int dealerUid)
{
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

QString newStem()
{
    return QStringLiteral("w%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

bool isStem(const QString &stem)
{
    static const QRegularExpression form(QStringLiteral("^w[0-9a-f]{16}$"));
    return form.match(stem).hasMatch();
}

JpegHeader readJpegHeader(const QByteArray &data)
{
    JpegHeader h;
    auto byte = [&data](qsizetype i) { return i < data.size() ? uchar(data.at(i)) : 0; };
    auto word = [&byte](qsizetype i) { return (byte(i) << 8) | byte(i + 1); };
    if (data.size() > kMaxBytes) {
        h.why = QStringLiteral("the photo is larger than %1 MiB").arg(kMaxBytes / (1024 * 1024));
        return h;
    }
    if (data.size() < 4 || byte(0) != 0xff || byte(1) != 0xd8) {
        h.why = QStringLiteral("not a JPEG file");
        return h;
    }
    qsizetype pos = 2;
    while (pos + 3 < data.size()) {
        if (byte(pos) != 0xff)
            break;
        while (byte(pos) == 0xff && pos < data.size())
            ++pos; // fill bytes
        const int marker = byte(pos++);
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // no length
        if (marker == 0xd9)
            break;
        if (marker == 0xda) {
            // The scan: a frame header before it, and the end marker after it.
            if (!h.ok)
                break;
            if (data.lastIndexOf(QByteArrayView("\xff\xd9", 2)) <= pos) {
                h.ok = false;
                h.why = QStringLiteral("not a complete JPEG file");
            }
            return h;
        }
        const int length = word(pos);
        if (length < 2 || pos + length > data.size())
            break;
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (length < 8)
                break;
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
    auto fail = [&](const QString &text) {
        QFile::remove(bigFile(config, dealerUid, stem));
        QFile::remove(smallFile(config, dealerUid, stem));
        if (why)
            *why = text;
        return false;
    };
    if (!isStem(stem) || !QDir().mkpath(folder(config, dealerUid)))
        return fail(QStringLiteral("cannot make %1").arg(folder(config, dealerUid)));
    QSaveFile big(bigFile(config, dealerUid, stem));
    if (!big.open(QIODevice::WriteOnly) || big.write(jpeg) != jpeg.size() || !big.commit())
        return fail(big.errorString());
    // The decoder's verdict counts, not only the header's: a damaged photo is refused.
    QImage image;
    const QSize box(kSmallWidth, kSmallHeight);
    if (imageio::readPicture(bigFile(config, dealerUid, stem), &image, box) != imageio::ReadResult::Loaded) {
        *damaged = true;
        return fail(QStringLiteral("the photo cannot be decoded"));
    }
    QSize small = image.size();
    if (small.width() > box.width() || small.height() > box.height())
        small = small.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    QString error;
    if (!imageio::writeJpeg(imageio::resampleCubic(image, small.width(), small.height()),
                            smallFile(config, dealerUid, stem), 85, &error))
        return fail(error);
    return true;
}

void remove(const PortalConfig &config, int dealerUid, const QStringList &stems)
{
    for (const QString &stem : stems) {
        if (!isStem(stem))
            continue;
        QFile::remove(bigFile(config, dealerUid, stem));
        QFile::remove(smallFile(config, dealerUid, stem));
    }
}

QString imagesOf(PortalStore &store, int advertId)
{
    QStringList items;
    for (const AdvertPhoto &p : store.photosOf(advertId))
        items << QStringLiteral("%1*%2.jpg*%2B.jpg").arg(p.id).arg(p.stem);
    return items.join(QLatin1Char('|'));
}

QString bigNamesOf(PortalStore &store, int advertId)
{
    QStringList names;
    for (const AdvertPhoto &p : store.photosOf(advertId))
        names << p.stem + QStringLiteral("B.jpg");
    return names.join(QLatin1Char('|'));
}

} // namespace portal::photos
