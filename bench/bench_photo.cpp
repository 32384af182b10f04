// Writing the two files of a photo from a camera picture, side by side with
// ImageMagick on the same file.
//  photo_fit_ms: our path, best of 5 runs: decode the 4000 x 3000 JPEG once
//    with Qt, fit it into 280 x 210 (quality 80) and 1200 x 900 (quality 85)
//    with our cubic resampler and write both with libjpeg.
//  photo_fit_imagemagick_ms: ImageMagick making the same two sizes from the
//    same file in one process (best of 5). One `convert` run that decodes
//    once and writes both sizes is the fairest form: two separate runs would
//    decode twice. Its process start is included; ours is not (a few ms).
//  photo_fit_vs_imagemagick: ours / ImageMagick.
#include "platform/imageio.h"
#include "records/photostore.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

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

QString imageMagick()
{
    for (const char *name : {"magick", "convert-im6.q16", "convert"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("camera.jpg"));
    QString error;
    if (!imageio::writeJpeg(photoLike(4000, 3000), in, 90, &error)) {
        std::fprintf(stderr, "cannot write the test picture: %s\n", qPrintable(error));
        return 1;
    }

    const QString folder = dir.path() + QLatin1Char('/');
    double ours = std::numeric_limits<double>::max();
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        QImageReader reader(in);
        QImage picture;
        if (!reader.read(&picture)) {
            std::fprintf(stderr, "cannot read the test picture\n");
            return 1;
        }
        const QList<QImage> done = photos::fotoSaveMany(
            picture,
            {{photos::smallFileName(folder, QStringLiteral("f1")), photos::kSmallCanvas, 80},
             {photos::bigFileName(folder, QStringLiteral("f1")), photos::kBigAddedVehicle, 85}},
            &error);
        if (done.size() != 2) {
            std::fprintf(stderr, "fitting failed: %s\n", qPrintable(error));
            return 1;
        }
        ours = std::min(ours, timer.nsecsElapsed() / 1e6);
    }
    std::printf("BENCH photo_fit_ms %.1f ms\n", ours);

    const QString magick = imageMagick();
    if (magick.isEmpty()) {
        std::printf("ImageMagick not found: no comparison\n");
        return 0;
    }
    const QStringList args{in,
                           QStringLiteral("("), QStringLiteral("+clone"), QStringLiteral("-resize"),
                           QStringLiteral("1200x900"), QStringLiteral("-quality"), QStringLiteral("85"),
                           QStringLiteral("-write"), dir.filePath(QStringLiteral("im_big.jpg")),
                           QStringLiteral("+delete"), QStringLiteral(")"),
                           QStringLiteral("-resize"), QStringLiteral("280x210"), QStringLiteral("-quality"),
                           QStringLiteral("80"), dir.filePath(QStringLiteral("im_small.jpg"))};
    double theirs = std::numeric_limits<double>::max();
    for (int run = 0; run < kRuns; ++run) {
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(magick, args);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            std::fprintf(stderr, "ImageMagick failed: %s\n", process.readAllStandardError().constData());
            return 1;
        }
        theirs = std::min(theirs, timer.nsecsElapsed() / 1e6);
    }
    std::printf("BENCH photo_fit_imagemagick_ms %.1f ms\n", theirs);
    std::printf("BENCH photo_fit_vs_imagemagick %.2f x\n", ours / theirs);
    return 0;
}
