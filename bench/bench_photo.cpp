// Writing the two files of a photo from a camera picture, side by side with
// libvips and ImageMagick on the same file. Every figure is the median of 5 runs.
//  photo_fit_ms: our path as the photo page adds a vehicle photo: read the
//    4000 x 3000 JPEG once, decoded reduced to what the 1200 x 900 canvas
//    needs, fit it into 280 x 210 (quality 80) and 1200 x 900 (quality 85)
//    with our cubic resampler and write both with libjpeg.
//  photo_fit_full_decode_ms: the same with the JPEG decoded whole (how it was
//    read before reduced decoding), to see that reducing never costs time.
//  photo_fit_48mp_ms: the same for an 8000 x 6000 (48-megapixel) JPEG, which
//    the decoder refuses at full size.
//  photo_fit_vipsthumbnail_ms: `vipsthumbnail` writing the same two sizes with
//    the same qualities from the 4000 x 3000 file (one run per size: it writes
//    one size per run; libvips also decodes reduced). Process starts included.
//  photo_fit_vs_vips: photo_fit_ms / photo_fit_vipsthumbnail_ms.
//  photo_fit_imagemagick_ms: one ImageMagick `convert` run making both sizes
//    (decodes once, process start included); photo_fit_vs_imagemagick: ours / it.
#include "benchsupport.h"

#include "platform/imageio.h"
#include "records/photostore.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr int kRuns = 5;

// A photo-like picture: smooth colour gradients, a few soft shapes and
// sensor-like noise (a flat picture would flatter both encoders).
QImage photoLike(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < h; ++y) {
        auto *px = reinterpret_cast<QRgb *>(img.scanLine(y));
        const double fy = double(y) / h;
        for (int x = 0; x < w; ++x) {
            const double fx = double(x) / w;
            seed = seed * 1664525u + 1013904223u;
            const int noise = int((seed >> 24) & 0x1F) - 16;
            const double wave = 40.0 * std::sin(fx * 23.0 + fy * 7.0) * std::cos(fy * 17.0);
            const int r = int(90 + 120 * fx + wave) + noise;
            const int g = int(60 + 150 * fy - wave / 2) + noise;
            const int b = int(180 - 100 * fx * fy + wave / 3) + noise;
            px[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return img;
}

QString findTool(std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// Median time of `run` in ms; negative when a run fails.
double medianMs(const std::function<bool()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!run())
            return -1;
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return bench::median(times);
}

// Our pipeline: what the photo page does for an added vehicle photo (an
// empty box decodes the picture whole).
bool fitOurs(const QString &in, const QString &folder, QSize box = photos::kBigAddedVehicle)
{
    QImage picture;
    QString error;
    if (imageio::readPicture(in, &picture, box, &error) != imageio::ReadResult::Loaded) {
        std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(in), qPrintable(error));
        return false;
    }
    const QList<QImage> done = photos::fotoSaveMany(
        picture,
        {{photos::smallFileName(folder, QStringLiteral("f1")), photos::kSmallCanvas, 80},
         {photos::bigFileName(folder, QStringLiteral("f1")), photos::kBigAddedVehicle, 85}},
        &error);
    if (done.size() != 2) {
        std::fprintf(stderr, "fitting failed: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

bool runTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

bool writePicture(const QString &file, int w, int h)
{
    QString error;
    if (imageio::writeJpeg(photoLike(w, h), file, 90, &error))
        return true;
    std::fprintf(stderr, "cannot write the test picture: %s\n", qPrintable(error));
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    bench::useOffscreenWithoutDisplay();
    QGuiApplication application(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString in = dir.filePath(QStringLiteral("camera.jpg"));
    const QString in48 = dir.filePath(QStringLiteral("camera48.jpg"));
    if (!writePicture(in, 4000, 3000) || !writePicture(in48, 8000, 6000))
        return 1;

    const double ours = medianMs([&] { return fitOurs(in, folder); });
    if (ours < 0)
        return 1;
    std::printf("BENCH photo_fit_ms %.1f ms\n", ours);
    const double whole = medianMs([&] { return fitOurs(in, folder, QSize()); });
    if (whole < 0)
        return 1;
    std::printf("BENCH photo_fit_full_decode_ms %.1f ms\n", whole);
    const double ours48 = medianMs([&] { return fitOurs(in48, folder); });
    if (ours48 < 0)
        return 1;
    std::printf("BENCH photo_fit_48mp_ms %.1f ms\n", ours48);

    int status = 0;
    const QString vips = findTool({"vipsthumbnail"});
    if (vips.isEmpty()) {
        std::printf("vipsthumbnail not found (Debian package libvips-tools): no photo_fit_vs_vips\n");
    } else {
        // "[Q=80]" after the output name sets the JPEG quality.
        const QStringList small{in, QStringLiteral("--size"), QStringLiteral("280x210"), QStringLiteral("-o"),
                                dir.filePath(QStringLiteral("vips_small.jpg[Q=80]"))};
        const QStringList big{in, QStringLiteral("--size"), QStringLiteral("1200x900"), QStringLiteral("-o"),
                              dir.filePath(QStringLiteral("vips_big.jpg[Q=85]"))};
        const double theirs = medianMs([&] { return runTool(vips, small) && runTool(vips, big); });
        if (theirs > 0) {
            std::printf("BENCH photo_fit_vipsthumbnail_ms %.1f ms\n", theirs);
            std::printf("BENCH photo_fit_vs_vips %.2f x\n", ours / theirs);
        } else {
            status = 1;
        }
    }

    const QString magick = findTool({"magick", "convert-im6.q16", "convert"});
    if (magick.isEmpty()) {
        std::printf("ImageMagick not found: no photo_fit_vs_imagemagick\n");
        return status;
    }
    const QStringList args{in,
                           QStringLiteral("("), QStringLiteral("+clone"), QStringLiteral("-resize"),
                           QStringLiteral("1200x900"), QStringLiteral("-quality"), QStringLiteral("85"),
                           QStringLiteral("-write"), dir.filePath(QStringLiteral("im_big.jpg")),
                           QStringLiteral("+delete"), QStringLiteral(")"),
                           QStringLiteral("-resize"), QStringLiteral("280x210"), QStringLiteral("-quality"),
                           QStringLiteral("80"), dir.filePath(QStringLiteral("im_small.jpg"))};
    const double magickMs = medianMs([&] { return runTool(magick, args); });
    if (magickMs < 0)
        return 1;
    std::printf("BENCH photo_fit_imagemagick_ms %.1f ms\n", magickMs);
    std::printf("BENCH photo_fit_vs_imagemagick %.2f x\n", ours / magickMs);
    return status;
}
