#pragma once
// A dealer's logo and premises photo on disk: one folder a dealer under
// filesFolder/profiles, each picture <kind>-<stem>.jpg with a stem the
// server makes (never a name from a request). An upload is written under a
// pending name (".part" added) and takes its final name only once the row
// naming its stem is committed, as the advertisement photos do.
#include <QByteArray>
#include <QString>
#include <optional>

namespace portal {

struct PortalConfig;
class PortalStore;

namespace profilePictures {

inline constexpr const char *Logo = "logo";
inline constexpr const char *Premises = "area1";
// The program sends 220 x 80 and 280 x 210 pictures of a few kilobytes.
inline constexpr qint64 kMaxBytes = 2ll * 1024 * 1024;
inline constexpr int kMaxSide = 4000;
// A pending file older than this is no upload in progress.
inline constexpr qint64 kPendingSeconds = 3600;

// "logo" or "area1"; anything else names no picture.
bool isKind(const QString &kind);
QString folder(const PortalConfig &config, int dealerUid);
// 16 random hex digits.
QString newStem();
bool isStem(const QString &stem);
// The final and the pending file; empty for a kind or stem of no server's form.
QString file(const PortalConfig &config, int dealerUid, const QString &kind, const QString &stem);
QString pendingFile(const PortalConfig &config, int dealerUid, const QString &kind, const QString &stem);

// Checks the upload is a whole JPEG of sane size that decodes, and writes it
// under its pending name. False with why (refused true when the file itself
// was at fault); nothing is left behind then.
bool store(const PortalConfig &config, int dealerUid, const QString &kind, const QString &stem, const QByteArray &jpeg,
           QString *why, bool *refused);
// After the row is committed: the pending file takes its final name (true as
// well when it has it already).
bool publish(const PortalConfig &config, int dealerUid, const QString &kind, const QString &stem);
// The pending and final files of that stem.
void remove(const PortalConfig &config, int dealerUid, const QString &kind, const QString &stem);
// Files of the dealer's folder no row names any more (a replaced picture, a
// crash between the steps), pending ones only when older than kPendingSeconds.
void tidy(PortalStore &store, const PortalConfig &config, int dealerUid);

// The dealer's picture (what the public pages show): the file of the
// committed row; nothing when the dealer has none.
std::optional<QString> pictureFile(PortalStore &store, const PortalConfig &config, int dealerUid, const QString &kind);
std::optional<QByteArray> picture(PortalStore &store, const PortalConfig &config, int dealerUid, const QString &kind);

} // namespace profilePictures
} // namespace portal
