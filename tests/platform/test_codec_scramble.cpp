// Windows-1250 text and the byte scramble of language and upgrade files.
#include "platform/codec.h"
#include "platform/scramble.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every character of this Czech text exists in Windows-1250, so its encoded form has exactly one
// byte per character.
const QString kCzech = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy");

TEST(Codec, CzechTextRoundTripsAsSingleBytes)
{
    const QByteArray bytes = cp1250::fromUnicode(kCzech);
    // Equal sizes show that no character took two bytes or was dropped.
    EXPECT_EQ(bytes.size(), kCzech.size());
    EXPECT_EQ(cp1250::toUnicode(bytes), kCzech);
}

TEST(Codec, KnownCodePoints)
{
    struct Case { const char *utf8; unsigned char byte; };
    // Each pair is checked in both directions, so a mapping that works one way only still fails.
    const Case cases[] = {
        {"č", 0xE8}, {"Ž", 0x8E}, {"ř", 0xF8}, {"ů", 0xF9}, {"€", 0x80}, {"A", 'A'},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.utf8);
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(cp1250::fromUnicode(text), QByteArray(1, char(c.byte)));
        EXPECT_EQ(cp1250::toUnicode(QByteArray(1, char(c.byte))), text);
    }
}

TEST(Codec, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    // A Chinese character, and an emoji (a surrogate pair) that stays one '?'.
    EXPECT_EQ(cp1250::fromUnicode(QStringLiteral("a中b")), QByteArray("a?b"));
    // The emoji is two UTF-16 units yet yields a single '?', so the encoder treats a surrogate
    // pair as one code point.
    EXPECT_EQ(cp1250::fromUnicode(QStringLiteral("č\U0001F600č")), QByteArray("\xE8?\xE8"));
}

TEST(Codec, UndefinedBytesBecomeReplacementCharacter)
{
    // 0x81 has no character in Windows-1250.
    EXPECT_EQ(cp1250::toUnicode(QByteArray("a\x81" "b")), QStringLiteral("a\uFFFDb"));
    // Empty input gives empty output in both directions.
    EXPECT_TRUE(cp1250::toUnicode({}).isEmpty());
    EXPECT_TRUE(cp1250::fromUnicode({}).isEmpty());
}

TEST(Codec, LongTextGrowsOutputBuffer)
{
    // A text thousands of times the sample's length must still come back whole after the round
    // trip.
    const QString text = kCzech.repeated(5000);
    EXPECT_EQ(cp1250::toUnicode(cp1250::fromUnicode(text)), text);
}

TEST(Scramble, IsItsOwnInverseOverAllBytes)
{
    // All 256 byte values are used, so being its own inverse is checked for every byte.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QByteArray once = scramble::apply(all);
    EXPECT_NE(once, all);
    EXPECT_EQ(scramble::apply(once), all);
    // Byte 0 comes out equal to kScrambleKey.
    EXPECT_EQ(uchar(once[0]), scramble::kScrambleKey);
}

TEST(Scramble, FileRoundTripStoresScrambledWindows1250)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("resLang.dll"));
    // The CR LF line ends and the non-ASCII letters in the key=value line are stored as part of
    // the text.
    const QString text = kCzech + QStringLiteral("\r\nDALŠÍ=řádek\r\n");
    ASSERT_TRUE(scrambleToFile(path, text));

    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The file holds exactly the text encoded to Windows-1250 and then scrambled, with nothing
    // added.
    EXPECT_EQ(raw.readAll(), scramble::apply(cp1250::fromUnicode(text)));

    bool ok = false;
    EXPECT_EQ(unscrambleFile(path, &ok), text);
    EXPECT_TRUE(ok);
}

TEST(Scramble, MissingFileOrFolderIsReported)
{
    QTemporaryDir dir;
    bool ok = true;
    // ok starts true, so the test sees a missing file set it to false while returning empty text.
    EXPECT_TRUE(unscrambleFile(dir.filePath(QStringLiteral("none.dll")), &ok).isEmpty());
    EXPECT_FALSE(ok);
    // Writing into a folder that does not exist makes scrambleToFile return false.
    EXPECT_FALSE(scrambleToFile(dir.filePath(QStringLiteral("no/such/folder/x.dll")), QStringLiteral("x")));
}

} // namespace

// The portal's form encoding: Windows-1250 bytes, a small set kept, a blank as
// "+", everything else as "%" and lower-case hex, so no value splits a request.
TEST(FormEncoding, EncodesTheBytesOfTheCodePageAndDecodesBack)
{
    struct Case {
        QString text;
        const char *encoded;
    };
    // The fifth case lists the characters that are kept as they are. A blank becomes "+", and "&",
    // "=", "+", ",", "%", "~", "/", "?", "#" and non-ASCII bytes become "%" with two lower-case
    // hex digits. An empty text encodes to an empty string.
    const Case cases[] = {
        {QStringLiteral("Škoda Octavia"), "%8akoda+Octavia"},
        {QStringLiteral("A&B=C ž"), "A%26B%3dC+%9e"},
        {QStringLiteral("a+b,c"), "a%2bb%2cc"},
        {QStringLiteral("á"), "%e1"},
        {QStringLiteral("!$'()*-.@_09az"), "!$'()*-.@_09az"},
        {QStringLiteral("50% ~/?#"), "50%25+%7e%2f%3f%23"},
        {QString(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(cp1250::formEncode(c.text).toStdString(), c.encoded);
        // Each encoded form must decode back to the original text.
        EXPECT_EQ(cp1250::formDecode(c.encoded), c.text);
    }
    // Upper-case hex is read too; a "%" without two hex digits stays as it is.
    EXPECT_EQ(cp1250::formDecode("%C1%zz%4"), QStringLiteral("Á%zz%4"));
    // A doubled "%" reads as one "%", "+" reads as a blank, and a trailing "%" stays as it is.
    EXPECT_EQ(cp1250::formDecode("50%%+sleva%"), QStringLiteral("50% sleva%"));
}

