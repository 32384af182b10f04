#pragma once
// The advertisement photos on disk: each dealer's folder under filesFolder,
// file names made by the server from the photo's stem (never a name from a
// request), the checks an uploaded JPEG must pass, the small version, and
// which file a photo address may be answered with.
//
// An upload writes its files under pending names first; they take their
// final names only once the photo's row is committed, so a file under a
// final name always has a row. What a crash leaves between the two steps is
// finished or removed by sweepOrphans.
#include "wire.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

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
// A pending file older than this is no upload in progress (in this or
// another server process sharing the folder): a crash left it.
inline constexpr qint64 kPendingSeconds = 3600;

QString folder(const PortalConfig &config, int dealerUid);
QString bigFile(const PortalConfig &config, int dealerUid, const QString &stem);
QString smallFile(const PortalConfig &config, int dealerUid, const QString &stem);
// The names an upload writes before its row is committed.
QString pendingBigFile(const PortalConfig &config, int dealerUid, const QString &stem);
QString pendingSmallFile(const PortalConfig &config, int dealerUid, const QString &stem);
// A fresh stem for a photo's stored version: "w" and 16 random hex digits.
QString newStem();
// A stem as the server makes them; anything else never names a file.
bool isStem(const QString &stem);
// A photo's key, the iid the server hands out: 22 random letters and digits
// (131 bits), so no photo address can be guessed or counted.
QString newKey();
bool isKey(const QString &key);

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
// under their pending names. False with why, and damaged set when the photo
// could not be decoded; nothing is left behind then.
bool store(const PortalConfig &config, int dealerUid, const QString &stem, const QByteArray &jpeg, QString *why,
           bool *damaged);
// After the row naming the stem is committed: the pending files take their
// final names. True as well when they have them already.
bool publish(const PortalConfig &config, int dealerUid, const QString &stem, QString *why = nullptr);
// The pending files of an upload that stored no row.
void discard(const PortalConfig &config, int dealerUid, const QString &stem);
// Every file of the stems, final and pending.
void remove(const PortalConfig &config, int dealerUid, const QStringList &stems);

// The photo list of a record: "iid*small*big" items joined by "|", main first.
QString imagesOf(PortalStore &store, int advertId);
// The big files' names joined by "|", main first (magazine records).
QString bigNamesOf(PortalStore &store, int advertId);

// The file answering the big-photo (big) or small-photo address, whose query
// names the dealer (uid) and the photo's key (iid); tid names nothing. Only a
// photo of a live advertisement (not deleted, not withdrawn from every
// channel) of an active dealer is served; nothing otherwise.
std::optional<QString> servableFile(PortalStore &store, const PortalConfig &config, const wire::Request &query,
                                    bool big);
// The file answering the magazine address magazine/MID/DID/user/UID/images/
// STEM[B].jpg: the photo must be of a live advertisement of an active dealer
// flagged for a magazine of the editorial office of magazine MID.
std::optional<QString> servableMagazineFile(PortalStore &store, const PortalConfig &config, const QString &magazineId,
                                            int dealerUid, const QString &stem, bool big);

// Brings the photo folders in line with the rows (at server start): pending
// files of a committed row take their final names, other pending files older
// than kPendingSeconds and files whose stem no row names go. Only names of
// the server's own forms are touched. The number of files removed or
// renamed; -1 (nothing touched) when the rows cannot be read.
int sweepOrphans(PortalStore &store, const PortalConfig &config);

} // namespace photos
} // namespace portal
