#pragma once
// Dealer passwords and session identifiers of the portal server: passwords
// are kept only as Argon2id hashes, sessions are named by 256 random bits.
#include <QByteArray>
#include <QString>

namespace credentials {

// The stored form of a password (libsodium's Argon2id string, salt and
// parameters included); empty when hashing failed (out of memory).
QByteArray hashPassword(const QString &password);
// True when the password matches the stored form; false for any stored form
// that is not a hash (an empty or damaged row never lets anybody in).
bool verifyPassword(const QByteArray &stored, const QString &password);
// A new session identifier: 64 lower-case hex digits from the system's
// random source.
QString newSessionId();
// True for a text of the form newSessionId gives (checked before any lookup).
bool isSessionId(const QString &text);

} // namespace credentials
