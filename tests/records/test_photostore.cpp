// The photo store: file names and folders, qualities from the special values,
// the fitting rectangle, and the files written by fotoSave checked on their
// pixels and quantisation tables.
#include "support/testenv.h"

#include "core/app.h"
#include "core/ts.h"
#include "platform/paths.h"
#include "records/photostore.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <jpeglib.h>

namespace {

// First entry of the luminance quantisation table of a JPEG file; -1 when unreadable.
int lumaQuant0(const QString &file)
{
    // QFile::encodeName converts the path to the local 8-bit form that fopen expects.
    FILE *f = std::fopen(QFile::encodeName(file).constData(), "rb");
    if (!f)
        return -1;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    int q0 = -1;
    // jpeg_read_header parses the tables before any pixel data; quantval[0] is the DC entry of
    // table 0. The result stays -1 when the header is not OK or table 0 is absent.
    if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK && cinfo.quant_tbl_ptrs[0])
        q0 = cinfo.quant_tbl_ptrs[0]->quantval[0];
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    return q0;
}

// What libjpeg puts there for a quality (standard table entry 16).
int expectedQuant0(int quality)
{
    // Quality below 50 gives scale 5000 / q, otherwise 200 - 2q; the entry is (16 * scale + 50) /
    // 100 clamped to 1..255. For example 80 gives scale 40 and (640 + 50) / 100 = 6, 30 gives 166
    // and 27, and 95 gives 10 and 2.
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    return std::clamp((16 * scale + 50) / 100, 1, 255);
}

QImage solid(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

struct FitCase {
    const char *name;
    QSize source;
    QSize canvas;
    QRect expected;
};

class FittedRect : public ::testing::TestWithParam<FitCase> {};

TEST_P(FittedRect, SizeAndOffsets)
{
    // The test name comes from each case's name field.
    const FitCase c = GetParam();
    EXPECT_EQ(photos::fittedRect(c.source, c.canvas), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FittedRect,
    ::testing::Values(
        FitCase{"landscape43_small", {4000, 3000}, {280, 210}, {0, 0, 280, 210}},
        FitCase{"landscape43_big", {4000, 3000}, {1200, 900}, {0, 0, 1200, 900}},
        FitCase{"portrait_half_to_even", {3000, 4000}, {280, 210}, {61, 0, 158, 210}},
        FitCase{"wide", {2000, 1000}, {280, 210}, {0, 35, 280, 140}},
        FitCase{"square", {500, 500}, {280, 210}, {35, 0, 210, 210}},
        // Landscape but too high at full width: full height, offset 4.5 -> 4.
        FitCase{"landscape_too_high", {4000, 3100}, {280, 210}, {4, 0, 271, 210}},
        FitCase{"enlarged_small_picture", {40, 20}, {640, 480}, {0, 80, 640, 320}},
        // Extremely thin pictures still get one pixel; top 104.5 -> 104.
        FitCase{"very_thin", {100000, 10}, {280, 210}, {0, 104, 280, 1}},
        FitCase{"empty_source", {0, 10}, {280, 210}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

class PhotoStore : public ::testing::Test
{
protected:
    TestEnv env{TestEnv::Options{.database = false}};
    // env is declared first, so the environment exists before vehicleFolder() is called for this
    // member.
    QString dir = photos::vehicleFolder();
};

TEST_F(PhotoStore, NamesAndFolders)
{
    const QString sep = QDir::separator();
    // Small files are named id.jpg and big files idB.jpg; each part gets its own folder under
    // Foto/parts.
    EXPECT_EQ(dir, env.folder() + "Foto" + sep);
    EXPECT_EQ(photos::smallFileName(dir, "f260101120000001"), dir + "f260101120000001.jpg");
    EXPECT_EQ(photos::bigFileName(dir, "f260101120000001"), dir + "f260101120000001B.jpg");
    EXPECT_EQ(photos::partFotoFolder("p260101120000001"), dir + "parts" + sep + "p260101120000001" + sep);
    // Identifiers from outside cannot leave the photo folder, name the parts
    // folder itself or another part's folder ("../../etc" is not part "etc").
    for (const char *bad : {"../../etc", "..", "", "p1/../p2", "C:p1", "p1\\x"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(photos::partFotoFolder(bad), QString());
    }
    // No folder or an identifier that is no plain name: no file at all.
    for (const char *bad : {"../victim", "..", ".", "", "sub/f1", "f1\\..\\x", "/tmp/f1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(photos::smallFileName(dir, bad), QString());
        EXPECT_EQ(photos::bigFileName(dir, bad), QString());
    }
    EXPECT_EQ(photos::smallFileName(QString(), "f1"), QString());

    const QString part = photos::partFotoFolder("p1");
    ASSERT_TRUE(photos::ensureFolder(part));
    EXPECT_TRUE(QDir(part).exists());
    QString error;
    // ensureFolder fails on an empty path and fills the error text.
    EXPECT_FALSE(photos::ensureFolder(QString(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(PhotoStore, QualitiesFromSpecialValues)
{
    // Defaults are 80 for small and 85 for big; fotoSmQ and fotoBigQ override them.
    EXPECT_EQ(photos::smallQuality(), 80);
    EXPECT_EQ(photos::bigQuality(), 85);
    app().ts->setSpec("fotoSmQ", "30");
    app().ts->setSpec("fotoBigQ", "95");
    EXPECT_EQ(photos::smallQuality(), 30);
    EXPECT_EQ(photos::bigQuality(), 95);
    // Unusable values fall back to the defaults.
    app().ts->setSpec("fotoSmQ", "abc");
    app().ts->setSpec("fotoBigQ", "500");
    EXPECT_EQ(photos::smallQuality(), 80);
    EXPECT_EQ(photos::bigQuality(), 85);
}

// A grey picture (no colour, so chroma subsampling does not blur the edges)
// written by fotoSave; checks the returned canvas exactly and the file with
// JPEG's tolerance.
struct SaveCase {
    // drawn is the rectangle expected to hold the picture; the rest of the canvas must be white.
    const char *name;
    QSize source;
    int kind;
    QSize canvas;
    QRect drawn;
};

class FotoSaveFiles : public PhotoStore, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(FotoSaveFiles, DrawnAreaAndWhiteBands)
{
    const SaveCase c = GetParam();
    const QRgb grey = qRgb(60, 60, 60);
    const QString id = "f260101120000001";
    QString error;
    // fotoSave takes the canvas height before its width; every case uses the small quality, big
    // files included.
    const QImage canvas = photos::fotoSave(solid(c.source.width(), c.source.height(), grey), c.kind, id, dir,
                                           photos::smallQuality(), c.canvas.height(), c.canvas.width(), &error);
    ASSERT_FALSE(canvas.isNull()) << error.toStdString();
    // KindBig writes the big name; the other kinds used here, KindSmallQuiet included, write the
    // small name.
    const QString file = c.kind == photos::KindBig ? photos::bigFileName(dir, id) : photos::smallFileName(dir, id);
    const QImage written(file);
    ASSERT_EQ(written.size(), c.canvas);
    ASSERT_EQ(canvas.size(), c.canvas);
    for (int y = 0; y < c.canvas.height(); ++y) {
        for (int x = 0; x < c.canvas.width(); ++x) {
            const bool inside = c.drawn.contains(x, y);
            // The returned canvas must match exactly. The decoded file only has to stay below 100
            // inside and above 215 outside, since JPEG shifts values near edges.
            ASSERT_EQ(canvas.pixel(x, y), inside ? grey : qRgb(255, 255, 255)) << x << "," << y;
            const int v = qGray(written.pixel(x, y));
            if (inside)
                ASSERT_LT(v, 100) << x << "," << y;
            else
                ASSERT_GT(v, 215) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FotoSaveFiles,
    ::testing::Values(SaveCase{"small_edge_to_edge", {4000, 3000}, photos::KindSmall, {280, 210}, {0, 0, 280, 210}},
                      SaveCase{"big_added_vehicle", {4000, 3000}, photos::KindBig, {1200, 900}, {0, 0, 1200, 900}},
                      SaveCase{"portrait_bands", {3000, 4000}, photos::KindSmallQuiet, {280, 210}, {61, 0, 158, 210}},
                      SaveCase{"wide_bands", {2000, 1000}, photos::KindSmall, {280, 210}, {0, 35, 280, 140}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PhotoStore, QualityOfEachFile)
{
    const QImage picture = solid(800, 600, qRgb(10, 120, 200));
    // Each quality must appear in the written file's first luminance entry, e.g. 85 gives 5.
    for (const int q : {30, 80, 85, 95}) {
        ASSERT_FALSE(photos::fotoSave(picture, photos::KindSmall, "fq", dir, q, 210, 280).isNull());
        EXPECT_EQ(lumaQuant0(photos::smallFileName(dir, "fq")), expectedQuant0(q)) << q;
    }
}

TEST_F(PhotoStore, SaveManyWritesEveryTargetFromOnePicture)
{
    const QImage picture = solid(4000, 3000, qRgb(200, 0, 0));
    const QString small = photos::smallFileName(dir, "fm");
    const QString big = photos::bigFileName(dir, "fm");
    QString error;
    // Each target names a file, a canvas and a quality; one picture feeds both files, and one
    // image comes back per target written.
    const QList<QImage> done = photos::fotoSaveMany(
        picture, {{small, photos::kSmallCanvas, 80}, {big, photos::kBigAddedVehicle, 85}}, &error);
    ASSERT_EQ(done.size(), 2) << error.toStdString();
    EXPECT_EQ(QImage(small).size(), photos::kSmallCanvas);
    EXPECT_EQ(QImage(big).size(), photos::kBigAddedVehicle);
    EXPECT_EQ(lumaQuant0(small), expectedQuant0(80));
    EXPECT_EQ(lumaQuant0(big), expectedQuant0(85));
}

TEST_F(PhotoStore, OverwritesAnExistingFile)
{
    // 40 x 30 has the same 4:3 ratio as 640 x 480, so blue must fill the canvas, including the
    // centre pixel checked below.
    ASSERT_FALSE(photos::fotoSave(solid(40, 30, qRgb(255, 0, 0)), photos::KindBig, "fo", dir, 85, 480, 640).isNull());
    ASSERT_FALSE(photos::fotoSave(solid(40, 30, qRgb(0, 0, 255)), photos::KindBig, "fo", dir, 85, 480, 640).isNull());
    const QImage back(photos::bigFileName(dir, "fo"));
    EXPECT_GT(qBlue(back.pixel(320, 240)), 230);
    EXPECT_LT(qRed(back.pixel(320, 240)), 25);
}

TEST_F(PhotoStore, FailuresReportAndWriteNothing)
{
    struct Bad {
        const char *name;
        QImage source;
        int kind;
        QString id;
        QString folder;
        QSize canvas;
    };
    const QImage ok = solid(40, 30, qRgb(1, 2, 3));
    // Each case must return a null image and fill the error. Identifiers with "../" or a full path
    // must not write into sub or its parent.
    const Bad cases[] = {
        {"no picture", QImage(), photos::KindSmall, "f1", dir, {280, 210}},
        {"unknown kind", ok, 7, "f2", dir, {280, 210}},
        {"no identifier", ok, photos::KindSmall, "", dir, {280, 210}},
        {"empty canvas", ok, photos::KindBig, "f3", dir, {0, 480}},
        {"missing folder", ok, photos::KindSmall, "f4", dir + "missing/", {280, 210}},
        {"no folder", ok, photos::KindSmall, "f5", QString(), {280, 210}},
        // Identifiers that would leave the folder: nothing is written outside.
        {"parent folder", ok, photos::KindSmall, "../f6", dir + "sub/", {280, 210}},
        {"absolute path", ok, photos::KindBig, dir + "f7", dir + "sub/", {640, 480}},
    };
    ASSERT_TRUE(QDir().mkpath(dir + "sub"));
    for (const Bad &b : cases) {
        QString error;
        EXPECT_TRUE(photos::fotoSave(b.source, b.kind, b.id, b.folder, 80, b.canvas.height(), b.canvas.width(), &error)
                        .isNull())
            << b.name;
        EXPECT_FALSE(error.isEmpty()) << b.name;
    }
    // Lists files only, so the sub folder itself is not counted.
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(dir + "sub").entryList(QDir::Files).isEmpty());
    // Nor does a list of targets holding one without a file name.
    QString error;
    // smallFileName rejects "../f8" and returns an empty name, so the list holds a target without
    // a file name; fotoSaveMany returns no images and sets the error.
    EXPECT_TRUE(photos::fotoSaveMany(ok, {{photos::smallFileName(dir, "../f8"), {280, 210}, 80}}, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
