#pragma once
// Dealer passwords and session identifiers of the portal server: passwords
// are kept only as Argon2id hashes, sessions are named by 256 random bits and
// stored only as a hash of that name.
#include <QByteArray>
#include <QString>

namespace credentials {

// Argon2id runs at most this many at once in the process: each takes 64 MiB,
// so a flood of logins can neither take the memory nor starve the real ones.
inline constexpr int kHashesAtOnce = 4;

// The stored form of a password (libsodium's Argon2id string, salt and
// parameters included); empty when hashing failed (out of memory). Waits
// for its turn among the hashes.
QByteArray hashPassword(const QString &password);
// True when the password matches the stored form; false for any stored form
// that is not a hash (an empty or damaged row never lets anybody in). Waits
// for its turn among the hashes.
bool verifyPassword(const QByteArray &stored, const QString &password);

// A password check that waits at most waitMs for its turn.
enum class Check { Match, NoMatch, Busy };
Check checkPassword(const QByteArray &stored, const QString &password, int waitMs);

// Argon2id runs since the process started, and the most that ran at once.
quint64 hashRuns();
int mostHashesAtOnce();

// A new session identifier: 64 lower-case hex digits from the system's
// random source.
QString newSessionId();
// True for a text of the form newSessionId gives (checked before any lookup).
bool isSessionId(const QString &text);
// The hash of a random password that unknown logins are checked against, so
// an unknown name takes as long as a wrong password; made on the first call
// (the server makes it before it serves).
const QByteArray &decoyHash();
// What the database keeps of a session identifier: its SHA-256 in 64 hex
// digits, so a copy of the database names no live session.
QString sessionKey(const QString &id);

} // namespace credentials
