/*
 * Scrambles bytes by subtracting each from kScrambleKey modulo 256, one function for both
 * directions. Writing converts text to Windows-1250 before scrambling; reading unscrambles and
 * then decodes from Windows-1250.
 */
#include "platform/scramble.h"
#include "platform/codec.h"

#include <QFile>
#include <QSaveFile>

namespace scramble {

QByteArray apply(const QByteArray &bytes)
{
    QByteArray out(bytes.size(), Qt::Uninitialized);
    const auto *src = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    auto *dst = reinterpret_cast<std::uint8_t *>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        dst[i] = std::uint8_t(kScrambleKey - src[i]);
    return out;
}

bool scrambleToFile(const QString &path, const QString &text)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(apply(cp1250::fromUnicode(text)));
    // Only a successful commit replaces the target; otherwise an existing file stays as it was.
    return f.commit();
}

QString unscrambleFile(const QString &path, bool *ok)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (ok) *ok = false;
        return {};
    }
    // ok means the file opened; an empty file gives an empty string with ok true.
    if (ok) *ok = true;
    return cp1250::toUnicode(apply(f.readAll()));
}

} // namespace scramble
