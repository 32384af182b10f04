/*
 * Converts between text and Windows-1250 bytes through iconv, passing the text side as UTF-16LE
 * bytes, and builds the portal's form encoding on top of that. A single convert loop serves both
 * directions: it grows the output on demand and writes a replacement for each unit it cannot
 * convert. Form decoding first turns the escapes into bytes and only then converts those bytes to
 * text.
 */
#include "platform/codec.h"

#include <iconv.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// iconv descriptors are reusable; one per direction, guarded because iconv
// keeps shift state inside the descriptor.
struct Converter {
    // A descriptor of -1 means iconv_open failed, and the destructor then closes nothing.
    iconv_t cd;
    std::mutex lock;
    Converter(const char *to, const char *from) : cd(iconv_open(to, from)) {}
    ~Converter() { if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd); }
};

QByteArray convert(Converter &conv, const QByteArray &in, const QByteArray &replacement, int unitSize)
{
    QByteArray out;
    if (in.isEmpty())
        return out;
    std::lock_guard<std::mutex> guard(conv.lock);
    // Clears any shift state left over from an earlier call before the new conversion starts.
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    // This is a first guess; E2BIG doubles the buffer as often as needed, and the final resize
    // trims it to the bytes written.
    out.resize(in.size() * 4 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (srcLeft > 0) {
        size_t r = iconv(conv.cd, &src, &srcLeft, &dst, &dstLeft);
        if (r != size_t(-1))
            break;
        if (errno == E2BIG) {
            qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            // resize may move the buffer, so dst is rebuilt from the offset already used.
            dst = out.data() + used;
            dstLeft = size_t(out.size() - used);
            continue;
        }
        // An unconvertible or broken sequence: write the replacement, skip one unit.
        if (dstLeft < size_t(replacement.size())) {
            qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = size_t(out.size() - used);
        }
        memcpy(dst, replacement.constData(), size_t(replacement.size()));
        dst += replacement.size();
        dstLeft -= size_t(replacement.size());
        // A unit is 2 bytes for UTF-16 input and 1 byte for Windows-1250 input.
        size_t skip = std::min(srcLeft, size_t(unitSize));
        // A character outside the BMP is a surrogate pair: one replacement for both halves.
        if (unitSize == 2 && srcLeft >= 4) {
            // Example: U+1F600 arrives as the bytes 3D D8 00 DE; both halves are skipped together
            // and give a single "?".
            const auto hi = char16_t(uchar(src[0]) | (uchar(src[1]) << 8));
            const auto lo = char16_t(uchar(src[2]) | (uchar(src[3]) << 8));
            if (QChar::isHighSurrogate(hi) && QChar::isLowSurrogate(lo))
                skip = 4;
        }
        src += skip;
        srcLeft -= skip;
    }
    out.resize(dst - out.data());
    return out;
}

// Each descriptor is opened on first use, and its mutex lets callers on several threads share it.
Converter &toCp() { static Converter c("CP1250", "UTF-16LE"); return c; }
Converter &fromCp() { static Converter c("UTF-16LE", "CP1250"); return c; }

} // namespace

namespace cp1250 {

QByteArray fromUnicode(const QString &text)
{
    QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return convert(toCp(), utf16, QByteArray("?"), 2);
}

QString toUnicode(const QByteArray &bytes)
{
    static const char16_t repl = 0xFFFD;
    // The replacement is U+FFFD as two bytes in the host's byte order.
    QByteArray utf16 = convert(fromCp(), bytes,
                               QByteArray(reinterpret_cast<const char *>(&repl), 2), 1);
    return QString(reinterpret_cast<const QChar *>(utf16.constData()), utf16.size() / 2);
}

} // namespace cp1250

namespace cp1250 {

QByteArray formEncode(const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray bytes = fromUnicode(text);
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           std::strchr("!$'()*-.@_", c) != nullptr;
        // The zero byte is excluded on its own because strchr also finds the terminating zero,
        // which would make a zero byte count as plain.
        if (c != 0 && plain) {
            out += ch;
        } else if (c == ' ') {
            // A blank is not in the plain set, so it reaches this branch and becomes "+".
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The bytes of a form-encoded value. A "%" without two hex digits is kept
// as it stands, or, when strict, ends the decoding: its index is returned.
qsizetype decodeFormBytes(const QByteArray &encoded, QByteArray &bytes, bool strict)
{
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded.at(i);
        if (c == '+') {
            bytes += ' ';
        } else if (c != '%') {
            bytes += c;
        } else if (i + 1 < encoded.size() && encoded.at(i + 1) == '%') {
            // "%%" is tested before the hex digits, so "%%41" gives "%41" rather than "%" followed
            // by "A".
            bytes += '%';
            ++i;
        } else if (i + 2 < encoded.size() && hexDigit(encoded.at(i + 1)) >= 0 && hexDigit(encoded.at(i + 2)) >= 0) {
            // Both digits must be present: "%e" at the end does not match, while "%e1" gives the
            // byte 0xE1.
            bytes += char(hexDigit(encoded.at(i + 1)) * 16 + hexDigit(encoded.at(i + 2)));
            i += 2;
        } else if (strict) {
            return i;
        } else {
            bytes += c;
        }
    }
    return -1;
}

} // namespace

QString formDecode(const QByteArray &encoded)
{
    QByteArray bytes;
    decodeFormBytes(encoded, bytes, false);
    return toUnicode(bytes);
}

qsizetype formDecodeStrict(const QByteArray &encoded, QString *decoded)
{
    QByteArray bytes;
    const qsizetype fault = decodeFormBytes(encoded, bytes, true);
    // decoded is written only when the whole value was decoded.
    if (fault < 0 && decoded)
        *decoded = toUnicode(bytes);
    return fault;
}

} // namespace cp1250

