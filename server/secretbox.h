#pragma once
// The server's key for secrets it must be able to read back (the dealers'
// passwords on partner portals): 32 random bytes in a file of their own
// outside the database, readable by the server's user only. A secret is kept
// as libsodium's crypto_secretbox (XSalsa20-Poly1305) of it under that key,
// with a fresh random nonce in front, base64-encoded.
#include <QByteArray>
#include <QString>
#include <optional>

namespace secretbox {

// Reads the key file. With create, a missing file is made (mode 0600, never
// replacing one that appears meanwhile). None, with the reason in error, when
// the file is missing (and not to be made), unreadable or not a key.
std::optional<QByteArray> loadKey(const QString &path, bool create, QString *error);

// The sealed text of plain; empty only when sodium cannot start.
QByteArray seal(const QByteArray &key, const QByteArray &plain);
// The plain text; none when the text is not a box of this key (damaged,
// another key's, or no box at all).
std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed);

} // namespace secretbox
