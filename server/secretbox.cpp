/*
 * Loads or makes the server's secret key and seals and opens secrets with it through libsodium's
 * crypto_secretbox. Every entry point calls started() first, so libsodium is initialised before
 * any key is made or used, and an error is returned rather than a crash when it cannot start.
 * loadKey must succeed before seal or open are of use, since both refuse a key that is not exactly
 * crypto_secretbox_KEYBYTES (32) long.
 */
#include "secretbox.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace secretbox {

namespace {

bool started()
{
    // sodium_init runs once, on the first call; every later call returns the stored result.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// Writes a new key; false when the file exists already or cannot be written.
bool createKey(const QString &path, QString *error)
{
    unsigned char key[crypto_secretbox_KEYBYTES];
    crypto_secretbox_keygen(key);
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes the open fail with EEXIST rather than overwrite a key another process wrote
    // first, and 0600 leaves the file to its owner only.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // EEXIST leaves error empty: loadKey takes that as "someone else made it" and goes on to
        // read the file.
        if (errno != EEXIST && error)
            *error = QStringLiteral("the key file %1 cannot be made: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        // The key is wiped from the stack on every path out.
        sodium_memzero(key, sizeof key);
        return false;
    }
    const bool written = ::write(fd, key, sizeof key) == ssize_t(sizeof key) && ::fsync(fd) == 0;
    ::close(fd);
    sodium_memzero(key, sizeof key);
    if (!written) {
        ::unlink(name.constData());
        if (error)
            *error = QStringLiteral("the key file %1 cannot be written").arg(path);
    }
    return written;
}

} // namespace

std::optional<QByteArray> loadKey(const QString &path, bool create, QString *error)
{
    if (!started()) {
        if (error)
            *error = QStringLiteral("libsodium cannot start");
        return std::nullopt;
    }
    if (create && !QFileInfo::exists(path)) {
        QString why;
        // Another process may have made it meanwhile: then it is read below.
        if (!createKey(path, &why) && !why.isEmpty()) {
            if (error)
                *error = why;
            return std::nullopt;
        }
    }
    QFile f(path);
    if (!f.exists()) {
        if (error)
            *error = QStringLiteral("the key file %1 is missing").arg(path);
        return std::nullopt;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("the key file %1 cannot be read: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    // One byte more than a key is read, so a longer file is told from a right one: a 33-byte file
    // reads 33 and is refused, as is a 31-byte one.
    QByteArray key = f.read(crypto_secretbox_KEYBYTES + 1);
    if (key.size() != crypto_secretbox_KEYBYTES) {
        if (error)
            *error = QStringLiteral("the key file %1 holds no key of %2 bytes").arg(path).arg(crypto_secretbox_KEYBYTES);
        return std::nullopt;
    }
    return key;
}

QByteArray seal(const QByteArray &key, const QByteArray &plain)
{
    if (!started() || key.size() != crypto_secretbox_KEYBYTES)
        return {};
    // The box is nonce (24 bytes), MAC (16) and cipher text of the plain size, so 5 plain bytes
    // give 45 bytes before base64.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    // A fresh nonce for each seal, so the same secret sealed twice gives different text.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(plain.constData()),
                          quint64(plain.size()), nonce, reinterpret_cast<const unsigned char *>(key.constData()));
    return box.toBase64();
}

std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed)
{
    if (!started() || key.size() != crypto_secretbox_KEYBYTES)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(sealed, QByteArray::AbortOnBase64DecodingErrors);
    // Anything that is not strict base64, or shorter than nonce plus MAC (40 bytes), is no box.
    if (!decoded || decoded.decoded.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    const QByteArray &box = decoded.decoded;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    const qsizetype cipherSize = box.size() - crypto_secretbox_NONCEBYTES;
    // The plain text is the cipher part less its MAC: 45 decoded bytes give 45 - 24 - 16 = 5.
    QByteArray plain(cipherSize - crypto_secretbox_MACBYTES, '\0');
    // A wrong key or a changed byte fails the MAC check, and no plain text is returned then.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   quint64(cipherSize), nonce, reinterpret_cast<const unsigned char *>(key.constData())) != 0)
        return std::nullopt;
    return plain;
}

} // namespace secretbox
