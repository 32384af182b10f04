/*
 * Tests the GIF encoder by encoding generated images and reading them back two ways: with Qt's GIF
 * reader and with strictDecode, a small independent parser that also rejects any stray code or
 * byte after the last pixel. noise makes random images limited to a chosen palette.
 * expectSamePixels checks the result against Qt's decode and expectStrictlyValid checks it against
 * the strict reader. Both accept any colour where the source pixel is fully transparent. A
 * parameterised suite sweeps palette sizes and image shapes; further tests cover run lengths,
 * compression, alpha over a matte, quantising many colours, a reserved key colour, animation and
 * refused input.
 */
#include "gifwriter.h"

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// A failed load returns a null image, so the caller's size comparison fails instead of reading
// pixels. The conversion to ARGB32 makes pixel() return full QRgb values with alpha, whatever
// format the reader chose.
QImage decode(const QByteArray &gif)
{
    QImage img;
    if (!img.loadFromData(gif, "GIF"))
        return {};
    return img.convertToFormat(QImage::Format_ARGB32);
}

// Random pixels drawn from `colours` distinct colours (plus transparent ones
// when asked): noise defeats LZW runs, so the code table fills and is reset.
QImage noise(int w, int h, int colours, bool transparent, quint32 seed)
{
    // A fixed seed draws the same image on every run, so a failure repeats. Because 37 is odd, the
    // red channel alone differs for every i below 256, so palettes of up to 256 entries are
    // distinct.
    QRandomGenerator rng(seed);
    QList<QRgb> palette;
    for (int i = 0; i < colours; ++i)
        palette.append(qRgb((i * 37) & 0xFF, (i * 91 + 13) & 0xFF, (i * 53 + 200) & 0xFF) | 0xFF000000u);
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // When transparency is asked for, about one pixel in five is fully transparent (value
            // 0).
            const bool clear = transparent && rng.bounded(5) == 0;
            img.setPixel(x, y, clear ? 0u : palette[int(rng.bounded(quint32(colours)))]);
        }
    return img;
}

// An independent, strict reader of the image data: every frame's code stream
// must end with the end code right after the last pixel, at the width the
// decoder expects there. Returns the colours of the frames' pixels.
struct StrictResult
{
    QString error;
    QList<QList<QRgb>> frames; // transparent pixels as 0
};

// Reads only full-screen, non-interlaced frames that use the global palette. pos starts at 13,
// after the 6-byte signature, the width and height words, the flags, the background index and the
// aspect byte.
StrictResult strictDecode(const QByteArray &gif)
{
    StrictResult r;
    const auto *d = reinterpret_cast<const uchar *>(gif.constData());
    const qsizetype n = gif.size();
    qsizetype pos = 13;
    // GIF words are little-endian: the low byte comes first.
    auto word = [&](qsizetype at) { return int(d[at]) | (int(d[at + 1]) << 8); };
    if (n < 14 || !gif.startsWith("GIF89a")) {
        r.error = "header";
        return r;
    }
    const int w = word(6), h = word(8);
    QList<QRgb> palette;
    // Bit 7 of the flags marks a global colour table, and the low three bits k give 2 << k entries
    // of three bytes each. For example, k = 7 gives 256 entries.
    if (d[10] & 0x80) {
        const int entries = 2 << (d[10] & 7);
        for (int i = 0; i < entries && pos + 2 < n; ++i, pos += 3)
            palette << qRgb(d[pos], d[pos + 1], d[pos + 2]);
    }
    // Holds the index from the latest graphic control extension and applies it to the frames that
    // follow. The value -1 never equals a byte, so no index is treated as transparent.
    int transparent = -1;
    // Steps over length-prefixed sub-blocks up to the zero-length terminator, then steps past the
    // terminator.
    auto skipBlocks = [&]() {
        while (pos < n && d[pos] != 0)
            pos += d[pos] + 1;
        ++pos;
    };
    while (pos < n && d[pos] != 0x3B) {
        // An extension (0x21). For a graphic control extension (0xF9), bit 0 of its packed byte
        // marks transparency and pos + 6 holds the transparent index. Its sub-blocks are then
        // skipped like those of any other extension.
        if (d[pos] == 0x21) {
            if (d[pos + 1] == 0xF9)
                transparent = (d[pos + 3] & 1) ? d[pos + 6] : -1;
            pos += 2;
            skipBlocks();
            continue;
        }
        // Anything other than an image descriptor (0x2C) before the trailer is an error, and so is
        // a descriptor without its 10 bytes.
        if (d[pos] != 0x2C || pos + 10 >= n) {
            r.error = QStringLiteral("unexpected block at %1").arg(pos);
            return r;
        }
        // Each frame must be as large as the logical screen. The flag bits 0xC0 (local colour
        // table and interlace) must be clear, because this reader handles neither.
        if (word(pos + 5) != w || word(pos + 7) != h || (d[pos + 9] & 0xC0)) {
            r.error = "frame layout";
            return r;
        }
        pos += 10;
        // The minimum code size byte is followed by the image data sub-blocks, which are joined
        // into one byte string.
        const int minCode = d[pos++];
        QByteArray data;
        while (pos < n && d[pos] != 0) {
            data.append(gif.constData() + pos + 1, d[pos]);
            pos += d[pos] + 1;
        }
        ++pos;

        // For example, minCode 2 gives clear 4 and end 5, with 6 as the first free code and codes
        // 3 bits wide.
        const int clear = 1 << minCode, end = clear + 1;
        int width = minCode + 1, avail = end + 1, prev = -1;
        QList<QByteArray> table;
        // Rebuilds one single-byte entry per index up to end, so that table positions match code
        // numbers. Clearing prev makes the next code add no entry.
        auto reset = [&]() {
            table.clear();
            for (int i = 0; i < clear + 2; ++i)
                table << QByteArray(1, char(i));
            width = minCode + 1;
            avail = end + 1;
            prev = -1;
        };
        reset();
        qsizetype bit = 0;
        QByteArray pixels;
        bool ended = false;
        while (!ended) {
            // Checks before reading that enough bytes remain for the whole code, so data that
            // stops short of the end code is reported rather than read past.
            if ((bit + width + 7) / 8 > data.size()) {
                r.error = "data ends before the end code";
                return r;
            }
            int code = 0;
            // Codes are packed least significant bit first: bit i of the code is bit (bit % 8) of
            // byte bit / 8.
            for (int i = 0; i < width; ++i, ++bit)
                code |= ((uchar(data[bit / 8]) >> (bit % 8)) & 1) << i;
            if (code == clear) {
                reset();
                continue;
            }
            if (code == end) {
                ended = true;
                break;
            }
            // A data code after all w × h pixels is an error, so the end code must come right
            // after the last pixel.
            if (pixels.size() >= qsizetype(w) * h) {
                r.error = QStringLiteral("code %1 after the last pixel, end code expected").arg(code);
                return r;
            }
            QByteArray entry;
            // A code equal to the next free slot is the case the table does not hold yet: the
            // previous string plus its own first byte.
            if (code < avail && code < table.size())
                entry = table[code];
            else if (code == avail && prev >= 0)
                entry = table[prev] + table[prev].left(1);
            else {
                r.error = QStringLiteral("code %1 not in the table").arg(code);
                return r;
            }
            // Each code after the first adds prev's string plus the first byte of this one, up to
            // 4096 entries. The width grows when the next free slot reaches 1 << width. For
            // example, at width 3 it becomes 4 once avail is 8, and it never exceeds 12.
            if (prev >= 0 && avail < 4096) {
                table << table[prev] + entry.left(1);
                ++avail;
                if (avail == (1 << width) && width < 12)
                    ++width;
            }
            pixels += entry;
            prev = code;
        }
        // (bit + 7) / 8 rounds the bits read up to whole bytes, so even one spare byte after the
        // end code fails.
        if (pixels.size() != qsizetype(w) * h || (bit + 7) / 8 != data.size()) {
            r.error = "pixel count or trailing data";
            return r;
        }
        QList<QRgb> frame;
        // The transparent index maps to 0. palette.value also gives 0 for an index beyond the
        // palette.
        for (char c : pixels)
            frame << (uchar(c) == transparent ? 0u : palette.value(uchar(c)));
        r.frames << frame;
    }
    // The frame loop ran out of bytes instead of meeting the trailer (0x3B).
    if (pos >= n) {
        r.error = "no trailer";
    }
    return r;
}

// Compares pixels in row-major order, with i giving the pixel (i % width, i / width). A source
// pixel with zero alpha is expected as 0, as strictDecode reports transparent pixels.
void expectStrictlyValid(const QByteArray &gif, const QList<QImage> &expected)
{
    const StrictResult r = strictDecode(gif);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    ASSERT_EQ(r.frames.size(), expected.size());
    for (qsizetype f = 0; f < expected.size(); ++f) {
        const QImage e = expected[f].convertToFormat(QImage::Format_ARGB32);
        for (int i = 0; i < e.width() * e.height(); ++i) {
            const QRgb want = e.pixel(i % e.width(), i / e.width());
            ASSERT_EQ(r.frames[f][i], qAlpha(want) ? want : 0u) << "frame " << f << " pixel " << i;
        }
    }
}

// A fully transparent expected pixel needs only zero alpha in the result, since the encoder may
// give it any colour. Every other pixel must match exactly. actual is read as it is, so callers
// pass ARGB32.
void expectSamePixels(const QImage &expected, const QImage &actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < e.height(); ++y)
        for (int x = 0; x < e.width(); ++x) {
            const QRgb want = e.pixel(x, y), got = actual.pixel(x, y);
            if (qAlpha(want) == 0) {
                ASSERT_EQ(qAlpha(got), 0) << "at " << x << "," << y;
            } else {
                ASSERT_EQ(got, want) << "at " << x << "," << y;
            }
        }
}

struct PaletteCase
{
    const char *name;
    int width, height, colours;
    bool transparent;
};

// Palette sizes around every code-width boundary, odd sizes, tiny images.
const PaletteCase kPaletteCases[] = {
    {"single_pixel", 1, 1, 1, false},
    {"single_transparent_pixel", 1, 1, 1, true},
    {"two_colours_odd_width", 17, 3, 2, false},
    {"three_colours", 31, 29, 3, false},
    {"four_colours_transparent", 33, 7, 4, true},
    {"sixteen_colours", 101, 77, 16, false},
    {"seventeen_colours_one_row", 513, 1, 17, false},
    {"one_column", 1, 300, 9, true},
    {"full_palette", 211, 157, 256, false},
    {"full_palette_with_transparency", 97, 131, 255, true},
};

class GifPaletteRoundTrip : public testing::TestWithParam<PaletteCase>
{
};

TEST_P(GifPaletteRoundTrip, DecodesToTheSamePixels)
{
    const PaletteCase &c = GetParam();
    // The seed comes from the case's width and colour count, so each case draws the same image on
    // every run.
    const QImage img = noise(c.width, c.height, c.colours, c.transparent, quint32(c.width * 1000 + c.colours));
    const QByteArray gif = encodeGif(img);
    ASSERT_TRUE(gif.startsWith("GIF89a"));
    ASSERT_EQ(gif.back(), ';');
    expectSamePixels(img, decode(gif));
    expectStrictlyValid(gif, {img});
}

// Uses each case's name as its test name.
INSTANTIATE_TEST_SUITE_P(Cases, GifPaletteRoundTrip, testing::ValuesIn(kPaletteCases),
                         [](const testing::TestParamInfo<PaletteCase> &i) { return std::string(i.param.name); });

// Single-colour rows grow one table entry per code, so across these lengths
// the last code falls on every code-width step.
TEST(GifWriter, EveryRunLengthEndsCleanly)
{
    // SCOPED_TRACE adds the current width to any failure message in the loop.
    for (int w = 1; w <= 400; ++w) {
        QImage img(w, 1, QImage::Format_ARGB32);
        img.fill(0xFF1F4E8Cu);
        const QByteArray gif = encodeGif(img);
        SCOPED_TRACE(w);
        expectStrictlyValid(gif, {img});
        expectSamePixels(img, decode(gif));
    }
}

// The image is a flat field with a 100-row band of a pattern that repeats every three pixels. The
// GIF must be under 15000 bytes, a quarter of the 60000 pixels.
TEST(GifWriter, FlatAreasCompressAndStayExact)
{
    QImage img(300, 200, QImage::Format_ARGB32);
    img.fill(0xFF1F4E8Cu);
    for (int y = 50; y < 150; ++y)
        for (int x = 0; x < 300; ++x)
            img.setPixel(x, y, x % 3 ? 0xFFF26F00u : 0xFFFFFFFFu);
    const QByteArray gif = encodeGif(img);
    EXPECT_LT(gif.size(), 300 * 200 / 4);
    expectSamePixels(img, decode(gif));
}

// Alpha 0 and 100 both come out transparent, so the threshold lies above 100. Alpha 200 is blended
// as colour × alpha + matte × (255 − alpha), divided by 255 and rounded. Red gives (40000 + 127) /
// 255 = 157, and blue gives the matte's 255 × 55, so 55.
TEST(GifWriter, PartialAlphaIsThresholdedAndBlendedOverTheMatte)
{
    QImage img(4, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(200, 0, 0, 0));
    img.setPixel(1, 0, qRgba(200, 0, 0, 100)); // below the threshold
    img.setPixel(2, 0, qRgba(200, 0, 0, 200)); // blended over the matte
    img.setPixel(3, 0, qRgba(200, 0, 0, 255));
    GifOptions o;
    o.matte = qRgb(0, 0, 255);
    const QImage out = decode(encodeGif(img, o));
    ASSERT_EQ(out.size(), img.size());
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(out.pixel(1, 0)), 0);
    EXPECT_EQ(out.pixel(2, 0), qRgb((200 * 200 + 127) / 255, 0, (255 * 55 + 127) / 255));
    EXPECT_EQ(out.pixel(3, 0), qRgb(200, 0, 0));
}

// The gradient has red 0 to 254, green 40 to 230 and blue (x + y) % 256, far more colours than a
// palette holds. The result may use at most 256 colours. The mean summed channel error must stay
// below 15 and the worst below 80.
TEST(GifWriter, ManyColoursAreQuantisedClosely)
{
    QImage img(128, 96, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 2, y * 2 + 40, (x + y) % 256));
    const QImage out = decode(encodeGif(img));
    ASSERT_EQ(out.size(), img.size());
    QSet<QRgb> used;
    double total = 0;
    int worst = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb a = img.pixel(x, y), b = out.pixel(x, y);
            used.insert(b);
            const int d = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            total += d;
            worst = std::max(worst, d);
        }
    EXPECT_LE(used.size(), 256);
    EXPECT_LT(total / (img.width() * img.height()), 15.0);
    EXPECT_LT(worst, 80);
}

// The other pixels range over red 243 to 250, green 0 to 252 and blue 124 to 250, some of them
// near fuchsia. The check runs both ways: a pixel is fuchsia after decoding exactly when it was
// fuchsia before.
TEST(GifWriter, ColourKeyStaysExactAndIsGivenToNoOtherPixel)
{
    const QRgb fuchsia = qRgb(255, 0, 255);
    QImage img(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            img.setPixel(x, y, (x + y) % 7 == 0 ? fuchsia : qRgb(250 - (x % 8), x * 4, 250 - y * 2));
    GifOptions o;
    o.keyColour = fuchsia;
    const QImage out = decode(encodeGif(img, o));
    ASSERT_EQ(out.size(), img.size());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(out.pixel(x, y) == fuchsia, img.pixel(x, y) == fuchsia) << x << "," << y;
}

// A delay of 15 hundredths of a second comes back from Qt's reader as 150 ms. Every frame is
// checked through both readers.
TEST(GifWriter, AnimationKeepsEveryFrame)
{
    QList<QImage> frames;
    for (int i = 0; i < 4; ++i)
        frames.append(noise(23, 11, 6, true, quint32(i + 1)));
    GifOptions o;
    o.delayCs = 15;
    QByteArray gif = encodeGifAnimation(frames, o);
    QBuffer buffer(&gif);
    QImageReader reader(&buffer, "GIF");
    ASSERT_TRUE(reader.supportsAnimation());
    ASSERT_EQ(reader.imageCount(), 4);
    for (int i = 0; i < 4; ++i) {
        QImage frame;
        ASSERT_TRUE(reader.read(&frame)) << "frame " << i;
        EXPECT_EQ(reader.nextImageDelay(), 150);
        expectSamePixels(frames[i], frame.convertToFormat(QImage::Format_ARGB32));
    }
    expectStrictlyValid(gif, frames);
}

// A null image, no frames and frames of different sizes (4 × 4 and 5 × 4) each give an empty
// result.
TEST(GifWriter, RefusesWhatItCannotWrite)
{
    EXPECT_TRUE(encodeGif(QImage()).isEmpty());
    EXPECT_TRUE(encodeGifAnimation({}).isEmpty());
    EXPECT_TRUE(encodeGifAnimation({noise(4, 4, 2, false, 1), noise(5, 4, 2, false, 2)}).isEmpty());
}

} // namespace
