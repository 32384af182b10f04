/*
 * Keeps stored passwords encrypted with a libsodium secretbox under a random per-user key file.
 * protect turns clear text into the marker followed by the Base64 of nonce, MAC and ciphertext,
 * and reveal reverses it. Both take a private copy of the key through loadKey and wipe it after
 * use. Key file access and the path override share one mutex. Only protect may create the key
 * file.
 */
#include "platform/secrets.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <sodium.h>

#include <array>

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Serializes reading and creating the key file, and changes of the override path.
QMutex &keyLock()
{
    static QMutex lock;
    return lock;
}

// An empty override means the default location under the application's config folder.
QString &keyPathOverride()
{
    static QString path;
    return path;
}

bool sodiumReady()
{
    // sodium_init runs once; a failing init makes every later load of the key fail.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool readKey(const QString &path, Key &key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Reads one byte beyond the key size so that a longer file is refused along with a shorter
    // one: only a file of exactly crypto_secretbox_KEYBYTES bytes is accepted.
    const QByteArray bytes = f.read(qint64(key.size()) + 1);
    if (bytes.size() != qsizetype(key.size()))
        return false;
    std::copy(bytes.cbegin(), bytes.cend(), key.begin());
    return true;
}

// Loads the key; with create, a missing key file is made with a fresh random key.
// A damaged key file is never replaced: values protected with it stay as they are.
bool loadKey(Key &key, bool create)
{
    if (!sodiumReady())
        return false;
    QMutexLocker guard(&keyLock());
    const QString path = secrets::keyFilePath();
    if (readKey(path, key))
        return true;
    // reveal passes create as false, so reading a value never makes a key that could not open it
    // anyway.
    if (!create || QFileInfo::exists(path))
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    randombytes_buf(key.data(), key.size());
    QFile f(path);
    // Created owner-only from the start, so the key is never readable by others.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return readKey(path, key); // another process made it meanwhile
    const bool written = f.write(reinterpret_cast<const char *>(key.data()), qint64(key.size())) == qint64(key.size())
                         && f.flush();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.close();
    // A partly written key file is removed, because a damaged file would otherwise block every
    // later attempt.
    if (!written) {
        QFile::remove(path);
        return false;
    }
    return true;
}

} // namespace

namespace secrets {

QString keyFilePath()
{
    const QString &over = keyPathOverride();
    if (!over.isEmpty())
        return over;
    // The key file is used only through keyFilePath, which loadKey calls while it holds the lock.
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/motrix.key");
}

void setKeyFilePath(const QString &path)
{
    QMutexLocker guard(&keyLock());
    keyPathOverride() = path;
}

bool isProtected(const QString &stored)
{
    return stored.startsWith(QLatin1String(kMarker));
}

QString protect(const QString &clear)
{
    if (clear.isEmpty())
        return {};
    Key key;
    // Without a usable key the value stays clear text, which reveal still reads:
    // better than losing the password.
    if (!loadKey(key, true)) {
        qWarning("secrets: no usable key file, value stored unprotected");
        return clear;
    }
    const QByteArray plain = clear.toUtf8();
    // Layout: nonce, then MAC, then ciphertext of the same length as the UTF-8 text; a 5-byte
    // password gives 24 + 16 + 5 = 45 bytes.
    QByteArray box(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce, key.data());
    // Wipes the local copy of the key as soon as it is no longer needed.
    sodium_memzero(key.data(), key.size());
    return QLatin1String(kMarker) + QString::fromLatin1(box.toBase64());
}

QString reveal(const QString &stored)
{
    if (stored.isEmpty())
        return {};
    // A value without the marker is taken as clear text and returned unchanged.
    if (!isProtected(stored))
        return stored;
    // Strict decoding: any character that is not Base64 makes the value unreadable and gives empty
    // text.
    const auto decoded = QByteArray::fromBase64Encoding(
        stored.mid(qsizetype(qstrlen(kMarker))).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    const QByteArray &box = decoded.decoded;
    constexpr qsizetype header = qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    // A box shorter than nonce plus MAC cannot be a protected value.
    if (box.size() < header)
        return {};
    Key key;
    if (!loadKey(key, false))
        return {};
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    QByteArray plain(box.size() - header, '\0');
    const int rc = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
        static_cast<unsigned long long>(box.size() - qsizetype(crypto_secretbox_NONCEBYTES)), nonce, key.data());
    sodium_memzero(key.data(), key.size());
    // A non-zero result means a wrong key or altered bytes; both give empty text.
    if (rc != 0)
        return {};
    return QString::fromUtf8(plain);
}

} // namespace secrets
