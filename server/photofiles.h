#pragma once
// The advertisement photos on disk: each dealer's folder under filesFolder,
// file names made by the server from the photo's id (never a name from a
// request), the checks an uploaded JPEG must pass, and the small version.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace portal {

struct PortalConfig;
class PortalStore;
struct Advert;

namespace photos {

inline constexpr qint64 kMaxBytes = 20ll * 1024 * 1024; // far beyond any camera's JPEG
inline constexpr int kMaxSide = 12000;
inline constexpr qint64 kMaxPixels = 60ll * 1000 * 1000;
inline constexpr int kSmallWidth = 280; // the program's small photos
inline constexpr int kSmallHeight = 210;

QString folder(const PortalConfig &config, int dealerUid);
QString bigFile(const PortalConfig &config, int dealerUid, const QString &stem);
QString smallFile(const PortalConfig &config, int dealerUid, const QString &stem);
// A fresh stem for a photo's stored version: "w" and 16 random hex digits.
QString newStem();
// A stem as the server makes them; anything else never names a file.
bool isStem(const QString &stem);

// The frame size read from the JPEG's markers; ok false (with why) for
// anything that is not a JPEG of sane size.
struct JpegHeader {
    bool ok = false;
    int width = 0;
    int height = 0;
    QString why;
};
JpegHeader readJpegHeader(const QByteArray &data);

// Writes the big file as received and the small version beside it, both
// under their final names (new, so nothing refers to them yet). False with
// why, and damaged set when the photo could not be decoded; nothing is left behind then.
bool store(const PortalConfig &config, int dealerUid, const QString &stem, const QByteArray &jpeg, QString *why,
           bool *damaged);
void remove(const PortalConfig &config, int dealerUid, const QStringList &stems);

// The photo list of a record: "iid*small*big" items joined by "|", main first.
QString imagesOf(PortalStore &store, int advertId);
// The big files' names joined by "|", main first (magazine records).
QString bigNamesOf(PortalStore &store, int advertId);

} // namespace photos
} // namespace portal
