// The cubic resampler (solid colours, gradients, enlargement, alpha) and the
// JPEG writer (quality, replacing files, failures that leave files alone).
#include "platform/imageio.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <jpeglib.h>

namespace {

// The default format has no alpha channel.
QImage solid(int w, int h, QRgb colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage img(w, h, format);
    img.fill(colour);
    return img;
}

// Horizontal grey ramp 0..255 across the width.
QImage rampX(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *px = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Integer division gives the ramp, e.g. w = 4 gives 0, 85, 170, 255; w must be at
            // least 2, as every caller's width is.
            const int v = x * 255 / (w - 1);
            px[x] = qRgb(v, v, v);
        }
    }
    return img;
}

// Source width and height, then the size to resample to.
struct SizeCase { int sw, sh, dw, dh; };

class ResampleSizes : public ::testing::TestWithParam<SizeCase> {};

// Masking off the alpha byte compares colour only; a solid input must come out exactly equal at
// every pixel, borders included, so any weights that do not sum to one or any edge error shows
// here.
TEST_P(ResampleSizes, SolidColourStaysSolid)
{
    const SizeCase c = GetParam();
    const QRgb colour = qRgb(200, 30, 90);
    const QImage out = imageio::resampleCubic(solid(c.sw, c.sh, colour), c.dw, c.dh);
    ASSERT_EQ(out.size(), QSize(c.dw, c.dh));
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            ASSERT_EQ(out.pixel(x, y) & 0xFFFFFF, colour & 0xFFFFFF) << x << "," << y;
}

// Cubic kernels have negative lobes that can overshoot at steps; a smooth ramp must still come out
// non-decreasing along each row, and its end pixels only within 20 of black and white because a
// border pixel averages several source pixels.
TEST_P(ResampleSizes, RampStaysMonotonicAndKeepsItsEnds)
{
    const SizeCase c = GetParam();
    const QImage out = imageio::resampleCubic(rampX(c.sw, c.sh), c.dw, c.dh);
    ASSERT_EQ(out.size(), QSize(c.dw, c.dh));
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 1; x < out.width(); ++x)
            ASSERT_GE(qGray(out.pixel(x, y)), qGray(out.pixel(x - 1, y))) << x << "," << y;
        EXPECT_LE(qGray(out.pixel(0, y)), 20);
        EXPECT_GE(qGray(out.pixel(out.width() - 1, y)), 235);
    }
}

// The cases cover shrinking, near 1:1, enlarging, a source smaller than the kernel's taps and an
// unchanged size.
INSTANTIATE_TEST_SUITE_P(Sizes, ResampleSizes,
                         ::testing::Values(SizeCase{4000, 30, 280, 21},   // strong shrink
                                           SizeCase{300, 200, 280, 210},  // near 1:1, both ways
                                           SizeCase{40, 30, 1200, 900},   // enlargement
                                           SizeCase{3, 1, 7, 5},          // tiny: fewer pixels than taps
                                           SizeCase{640, 480, 640, 480})); // same size

TEST(Resample, ShrinkingAveragesFineDetail)
{
    // One-pixel black and white stripes: a widened kernel gives mid grey,
    // plain point sampling would keep black or white stripes.
    QImage stripes(4000, 8, QImage::Format_RGB32);
    // Odd columns are white and even ones black, so the average over any even span is 127.5; a
    // 4000 to 280 shrink covers about 14 stripes per output pixel. The first and last output
    // columns are skipped.
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, (x % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage out = imageio::resampleCubic(stripes, 280, 8);
    for (int x = 1; x < out.width() - 1; ++x)
        EXPECT_NEAR(qGray(out.pixel(x, 4)), 128, 6) << x;
}

TEST(Resample, EnlargingReproducesALinearRamp)
{
    // A cubic kernel is exact on linear data where all its taps lie inside.
    QImage ramp(4, 1, QImage::Format_RGB32);
    for (int x = 0; x < 4; ++x)
        ramp.setPixel(x, 0, qRgb(60 * x, 60 * x, 60 * x));
    // 4 source pixels to 16 is a 4x enlargement.
    const QImage out = imageio::resampleCubic(ramp, 16, 1);
    for (int x = 6; x <= 9; ++x) {
        // Maps the output pixel's centre back to source coordinates: x = 6 gives 1.125, expected
        // grey 67.5; x = 9 gives 1.875, grey 112.5. Only 6 to 9 are checked because their four
        // taps, source pixels 0 to 3, all lie inside; for x = 5 (1.125 - 0.25 = 0.875) the taps
        // would start at -1.
        const double center = (x + 0.5) / 4.0 - 0.5;
        EXPECT_NEAR(qGray(out.pixel(x, 0)), 60 * center, 1.0) << x;
    }
}

TEST(Resample, AlphaIsResampledPremultiplied)
{
    // Left half opaque red, right half fully transparent: no dark or coloured
    // fringe may appear where colour exceeds its alpha.
    QImage img(100, 10, QImage::Format_ARGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 100; ++x)
            img.setPixel(x, y, x < 50 ? qRgba(255, 0, 0, 255) : qRgba(0, 255, 0, 0));
    const QImage out = imageio::resampleCubic(img, 30, 3);
    ASSERT_TRUE(out.hasAlphaChannel());
    for (int x = 0; x < out.width(); ++x) {
        // The result's pixels are read as premultiplied values, so they are unpremultiplied before
        // colour is compared; below alpha 32 rounding makes the unpremultiplied colour too coarse
        // to check.
        const QRgb p = qUnpremultiply(out.pixel(x, 1));
        if (qAlpha(p) > 32) {
            EXPECT_GE(qRed(p), 248) << x;
            EXPECT_LE(qGreen(p), 16) << x;
        }
    }
    // The first and last columns lie wholly inside the opaque and the transparent halves, so their
    // alpha must be exact.
    EXPECT_EQ(qAlpha(out.pixel(0, 1)), 255);
    EXPECT_EQ(qAlpha(out.pixel(29, 1)), 0);
}

TEST(Resample, EmptyInputOrSizeGivesNull)
{
    // A null source, a zero width and a negative height each give a null image.
    EXPECT_TRUE(imageio::resampleCubic(QImage(), 10, 10).isNull());
    EXPECT_TRUE(imageio::resampleCubic(solid(10, 10, 0xFF000000), 0, 10).isNull());
    EXPECT_TRUE(imageio::resampleCubic(solid(10, 10, 0xFF000000), 10, -1).isNull());
}

// The luminance quantisation table of a JPEG file (natural order).
std::vector<int> lumaTable(const QString &file)
{
    // An empty table is returned when the file can't be opened, the header is not read, or there
    // is no table 0; libjpeg keeps quantval in natural order, so the first 8 entries are the
    // table's top row.
    std::vector<int> table;
    FILE *f = std::fopen(QFile::encodeName(file).constData(), "rb");
    if (!f)
        return table;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK && cinfo.quant_tbl_ptrs[0])
        for (int i = 0; i < DCTSIZE2; ++i)
            table.push_back(cinfo.quant_tbl_ptrs[0]->quantval[i]);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return table;
}

// The first entries of the standard luminance table scaled as libjpeg scales
// them for a quality.
std::vector<int> expectedLuma(int quality)
{
    const int base[] = {16, 11, 10, 16, 24, 40, 51, 61};
    // libjpeg's quality scaling: quality 30 gives scale 5000 / 30 = 166, and the first entry (16 *
    // 166 + 50) / 100 = 27; quality 80 gives scale 40 and first entry (16 * 40 + 50) / 100 = 6.
    // The clamp to 1..255 matches baseline tables.
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    std::vector<int> out;
    for (int b : base)
        out.push_back(std::clamp((b * scale + 50) / 100, 1, 255));
    return out;
}

// The fixture gives each test its own folder; file() names a path inside it.
class JpegWriter : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString file(const char *name) const { return dir.filePath(QLatin1String(name)); }
};

TEST_F(JpegWriter, QualityReachesTheFile)
{
    const QImage picture = rampX(320, 240);
    for (const int q : {30, 80, 85, 95}) {
        // The same name is reused for every quality, so each pass after the first also overwrites
        // the previous file.
        const QString f = file("q.jpg");
        QString error;
        ASSERT_TRUE(imageio::writeJpeg(picture, f, q, &error)) << error.toStdString();
        const std::vector<int> table = lumaTable(f);
        // DCTSIZE2 is 64, the full 8x8 table.
        ASSERT_EQ(table.size(), 64u);
        EXPECT_EQ(std::vector<int>(table.begin(), table.begin() + 8), expectedLuma(q)) << "quality " << q;
    }
}

TEST_F(JpegWriter, LowerQualityGivesSmallerFile)
{
    QImage noisy(400, 300, QImage::Format_RGB32);
    // A fixed-seed linear congruential generator fills green with the same noise each run; the
    // fine detail keeps the file size sensitive to quality.
    quint32 seed = 7;
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noisy.setPixel(x, y, qRgb(x % 256, (seed >> 24) & 0xFF, y % 256));
        }
    ASSERT_TRUE(imageio::writeJpeg(noisy, file("q30.jpg"), 30));
    ASSERT_TRUE(imageio::writeJpeg(noisy, file("q95.jpg"), 95));
    // Quality 30 must give less than half the bytes of quality 95.
    EXPECT_LT(QFile(file("q30.jpg")).size() * 2, QFile(file("q95.jpg")).size());
}

TEST_F(JpegWriter, ReplacesAnExistingFileAndReadsBack)
{
    const QString f = file("photo.jpg");
    ASSERT_TRUE(imageio::writeJpeg(solid(64, 48, qRgb(255, 0, 0)), f, 90));
    ASSERT_TRUE(imageio::writeJpeg(solid(32, 24, qRgb(0, 0, 255)), f, 90));
    const QImage back(f);
    ASSERT_EQ(back.size(), QSize(32, 24));
    EXPECT_GT(qBlue(back.pixel(16, 12)), 230);
    EXPECT_LT(qRed(back.pixel(16, 12)), 25);
    // Only photo.jpg may remain in the folder after the second write.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"photo.jpg"}); // no temporary left
}

TEST_F(JpegWriter, TransparencyBecomesWhite)
{
    const QString f = file("alpha.jpg");
    // The input is fully transparent black; reading back near white shows transparency is filled
    // with white rather than simply dropped, which would give black.
    ASSERT_TRUE(imageio::writeJpeg(solid(16, 16, qRgba(0, 0, 0, 0), QImage::Format_ARGB32), f, 90));
    EXPECT_GT(qGray(QImage(f).pixel(8, 8)), 245);
}

TEST_F(JpegWriter, FailuresReportAndLeaveFilesAlone)
{
    const QString existing = file("keep.jpg");
    ASSERT_TRUE(imageio::writeJpeg(solid(10, 10, qRgb(0, 255, 0)), existing, 90));
    // The original bytes are kept to prove the failed write below leaves them unchanged.
    const QByteArray before = [&] { QFile f(existing); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    QString error;
    EXPECT_FALSE(imageio::writeJpeg(QImage(), existing, 90, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), before);

    error.clear();
    // The writer is expected to fail and set an error text rather than create the missing folders.
    const QString missingFolder = file("no/such/folder/x.jpg");
    EXPECT_FALSE(imageio::writeJpeg(solid(10, 10, qRgb(0, 0, 0)), missingFolder, 90, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(missingFolder));
}

// Decoding sizes: the largest power-of-two reduction that still covers the
// rectangle the picture fills in the box; never an enlargement.
struct DecodeCase {
    const char *name;
    QSize source;
    QSize box;
    QSize expected;
};

class ReducedDecodeSize : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ReducedDecodeSize, CoversTheFittedRectangle)
{
    const DecodeCase c = GetParam();
    const QSize got = imageio::reducedDecodeSize(c.source, c.box);
    EXPECT_EQ(got, c.expected);
    // Whatever it is, it never falls below the fitted size.
    const QSize fitted = c.source.scaled(c.box, Qt::KeepAspectRatio).boundedTo(c.source);
    EXPECT_GE(got.width(), fitted.width());
    EXPECT_GE(got.height(), fitted.height());
}

// Worked cases: 8000x6000 into 280x210 allows /8, 1000x750; into 1200x900, /4 gives 2000x1500
// since /8 = 1000 < 1200, so /8 is the deepest reduction. The portrait fits to 158x210 and /8
// gives 375x500; the panorama fits width-bound to 1200x200, /8 gives 1500x250; 4001 / 4 rounds
// down to 1000. An empty box decodes whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReducedDecodeSize,
    ::testing::Values(DecodeCase{"camera48_big", {8000, 6000}, {1200, 900}, {2000, 1500}},
                      DecodeCase{"camera48_small", {8000, 6000}, {280, 210}, {1000, 750}},
                      DecodeCase{"camera12_big", {4000, 3000}, {1200, 900}, {2000, 1500}},
                      DecodeCase{"camera12_view", {4000, 3000}, {640, 480}, {1000, 750}},
                      // 4800 / 4 = 1200 covers exactly.
                      DecodeCase{"exact_quarter", {4800, 3600}, {1200, 900}, {1200, 900}},
                      // 2399 / 2 = 1199 < 1200: decoded whole.
                      DecodeCase{"just_too_small_half", {2399, 1800}, {1200, 900}, {2399, 1800}},
                      DecodeCase{"portrait", {3000, 4000}, {280, 210}, {375, 500}},
                      DecodeCase{"panorama_width_bound", {12000, 2000}, {1200, 900}, {1500, 250}},
                      DecodeCase{"odd_sizes_round_down", {4001, 3001}, {640, 480}, {1000, 750}},
                      DecodeCase{"smaller_than_box", {800, 600}, {1200, 900}, {800, 600}},
                      DecodeCase{"no_box", {8000, 6000}, {}, {8000, 6000}}),
    [](const auto &info) { return std::string(info.param.name); });

// The reader tests reuse the writer fixture's folder and file() helper.
class PictureReader : public JpegWriter {};

TEST_F(PictureReader, JpegDecodesReducedOtherFormatsWhole)
{
    const QImage ramp = rampX(1600, 1200);
    ASSERT_TRUE(imageio::writeJpeg(ramp, file("big.jpg"), 90));
    ASSERT_TRUE(ramp.save(file("big.png"), "PNG"));
    struct Case {
        const char *file;
        QSize box;
        QSize expected;
    };
    // 1600x1200 into 280x210 decodes at /4, 400x300, since /8 = 200 < 280; into 640x480 at /2,
    // 800x600. The PNG is always decoded whole.
    const Case cases[] = {
        {"big.jpg", {280, 210}, {400, 300}},
        {"big.jpg", {640, 480}, {800, 600}},
        {"big.jpg", {}, {1600, 1200}},
        {"big.png", {280, 210}, {1600, 1200}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        SCOPED_TRACE(c.box.width());
        QImage out;
        QString error;
        ASSERT_EQ(imageio::readPicture(file(c.file), &out, c.box, &error), imageio::ReadResult::Loaded)
            << error.toStdString();
        EXPECT_EQ(out.size(), c.expected);
        // Dark at the left and bright at the right shows the ramp survived the reduced decode, not
        // just the size.
        EXPECT_LT(qGray(out.pixel(1, out.height() / 2)), 12);
        EXPECT_GT(qGray(out.pixel(out.width() - 2, out.height() / 2)), 243);
    }
}

// The header of a sound JPEG rewritten to 65000 x 65000 pixels: even an
// eighth is beyond the decoding memory limit, which is no damage.
TEST_F(PictureReader, MissingDamagedAndTooLargeAreTold)
{
    ASSERT_TRUE(imageio::writeJpeg(solid(16, 16, qRgb(9, 9, 9)), file("huge.jpg"), 90));
    QFile huge(file("huge.jpg"));
    ASSERT_TRUE(huge.open(QIODevice::ReadWrite));
    QByteArray data = huge.readAll();
    // The first 0xFF 0xC0 pair is the baseline frame header; it can't be at 0 because the file
    // starts with the start-of-image marker. In that header, after the marker (2 bytes), length
    // (2) and precision (1), height sits at offset 5 and width at 7.
    const qsizetype sof = data.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    for (const int at : {5, 7}) { // height, width: big-endian 16 bits
        data[sof + at] = char(0xFD);
        data[sof + at + 1] = char(0xE8);
    }
    huge.seek(0);
    huge.write(data);
    huge.close();

    QFile broken(file("broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The file begins like a JPEG but holds no picture, so it must count as Unreadable, not
    // Missing.
    broken.write("\xFF\xD8\xFF\xE0 no picture here");
    broken.close();

    struct Case {
        QString file;
        imageio::ReadResult expected;
    };
    // A folder and an empty path both count as Missing.
    const Case cases[] = {
        {file("huge.jpg"), imageio::ReadResult::TooLarge},
        {file("broken.jpg"), imageio::ReadResult::Unreadable},
        {file("gone.jpg"), imageio::ReadResult::Missing},
        {dir.path(), imageio::ReadResult::Missing},
        {QString(), imageio::ReadResult::Missing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // out is filled beforehand so any write on failure would show; every failure must also set
        // an error text.
        QImage out = solid(3, 3, qRgb(1, 1, 1));
        QString error;
        EXPECT_EQ(imageio::readPicture(c.file, &out, {280, 210}, &error), c.expected);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(out.size(), QSize(3, 3)); // untouched
    }
}

} // namespace
