/*
 * Turns a loaded picture into fixed-size JPEG canvases and decides where the photo files live.
 * Each target's picture is scaled to fit its canvas with its aspect ratio kept, centred on white,
 * and written with a quality taken from the spec values. Identifiers become file names only when
 * they are plain file names; otherwise the name is empty, and every writer rejects it.
 * fotoSaveMany converts the source once and stops at the first failing target, returning only the
 * canvases written so far, so callers compare the count with the number of targets.
 */
#include "records/photostore.h"

#include "core/app.h"
#include "core/ts.h"
#include "platform/imageio.h"
#include "platform/paths.h"

#include <QDir>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace photos {
namespace {

// Nearest integer, halves to the even neighbour (157.5 -> 158, 60.5 -> 60).
int roundHalfEven(double v)
{
    return int(std::nearbyint(v)); // the default rounding mode is to nearest, ties to even
}

int specQuality(const char *name, int fallback)
{
    // Values outside 1..100, including the 0 used when there is no ts, give the fallback: a
    // fotoSmQ of 0 yields 80.
    const int q = app().ts ? app().ts->getSpecInt(QString::fromLatin1(name)) : 0;
    return q >= 1 && q <= 100 ? q : fallback;
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The source in a format the resampler takes without another copy.
QImage prepared(const QImage &source)
{
    if (source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32_Premultiplied)
        return source;
    return source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32);
}

} // namespace

bool isUsableId(const QString &id)
{
    return paths::isPlainFileName(id);
}

// Checked on the identifier too: "" or ".." must not turn into ".jpg" or "...jpg".
QString smallFileName(const QString &dir, const QString &id)
{
    return isUsableId(id) ? paths::safeFileIn(dir, id + QStringLiteral(".jpg")) : QString();
}

QString bigFileName(const QString &dir, const QString &id)
{
    return isUsableId(id) ? paths::safeFileIn(dir, id + QStringLiteral("B.jpg")) : QString();
}

QString vehicleFolder()
{
    // Empty when there is no ts, and then every part folder is empty too.
    return app().ts ? paths::folder(app().ts->getSpec(QStringLiteral("appAdrFoto"))) : QString();
}

QString partFotoFolder(const QString &pID)
{
    const QString base = vehicleFolder();
    if (base.isEmpty())
        return {};
    // Each part's folder is named by its pID inside a "parts" folder under the vehicle photo
    // folder.
    return paths::folder(paths::safeFileIn(paths::join(base, QStringLiteral("parts")), pID));
}

bool ensureFolder(const QString &dir, QString *error)
{
    if (dir.isEmpty()) {
        setError(error, QStringLiteral("Složka fotografií není určena."));
        return false;
    }
    // An existing folder is accepted as it is; otherwise the whole path is created.
    if (QDir(dir).exists() || QDir().mkpath(dir))
        return true;
    setError(error, QStringLiteral("Složku nelze vytvořit: %1").arg(dir));
    return false;
}

int smallQuality()
{
    return specQuality("fotoSmQ", 80);
}

int bigQuality()
{
    return specQuality("fotoBigQ", 85);
}

// Example: 1000×900 onto 640×480 gives r ≈ 1.11. The height 640 / r = 576 overflows, so fw =
// round(533.3) = 533 and fh = 480, and left = round(53.5) = 54 by rounding halves to even.
QRect fittedRect(const QSize &source, const QSize &canvas)
{
    if (source.isEmpty() || canvas.isEmpty())
        return {};
    const double W = canvas.width();
    const double H = canvas.height();
    const double r = double(source.width()) / source.height();
    int fw;
    int fh;
    // A wide picture fills the canvas width unless the height then overflows. A square or tall
    // picture always fills the height, and the clamp below cuts its width to the canvas.
    if (r > 1.0) {
        fw = canvas.width();
        fh = roundHalfEven(W / r);
        if (fh > canvas.height()) {
            fw = roundHalfEven(r * H);
            fh = canvas.height();
        }
    } else {
        fw = roundHalfEven(r * H);
        fh = canvas.height();
    }
    // A very thin picture still gets one pixel.
    fw = std::clamp(fw, 1, canvas.width());
    fh = std::clamp(fh, 1, canvas.height());
    const int left = roundHalfEven((W - fw) / 2.0);
    const int top = roundHalfEven((H - fh) / 2.0);
    return {left, top, fw, fh};
}

QImage fitToCanvas(const QImage &source, const QSize &canvas)
{
    const QRect rect = fittedRect(source.size(), canvas);
    if (rect.isEmpty())
        return {};
    // The picture is scaled to the fitted size only; the white canvas around it comes next.
    const QImage drawn = imageio::resampleCubic(source, rect.width(), rect.height());
    if (drawn.isNull())
        return {};
    QImage out(canvas, QImage::Format_RGB32);
    if (out.isNull())
        return {};
    out.fill(Qt::white);
    // A picture with an alpha channel is blended over the white by QPainter; any other picture is
    // copied row by row to the fitted offset, 4 bytes per pixel.
    if (drawn.hasAlphaChannel()) {
        QPainter p(&out);
        p.drawImage(rect.topLeft(), drawn);
    } else {
        // Plain copy of the rows into the canvas.
        const size_t bytes = size_t(rect.width()) * 4;
        for (int y = 0; y < rect.height(); ++y)
            std::memcpy(out.scanLine(rect.top() + y) + size_t(rect.left()) * 4, drawn.constScanLine(y), bytes);
    }
    return out;
}

QImage fotoSave(const QImage &source, int kind, const QString &id, const QString &dir,
                int quality, int canvasHeight, int canvasWidth, QString *error)
{
    QString file;
    // Both small kinds name the small file. Before any work is done, the checks reject an unknown
    // kind, an empty id, an empty folder and an unusable id, in that order.
    switch (kind) {
    case KindSmall:
    case KindSmallQuiet:
        file = smallFileName(dir, id);
        break;
    case KindBig:
        file = bigFileName(dir, id);
        break;
    default:
        setError(error, QStringLiteral("Neznámý druh fotografie: %1").arg(kind));
        return {};
    }
    if (id.isEmpty()) {
        setError(error, QStringLiteral("Fotografie nemá identifikátor."));
        return {};
    }
    if (dir.isEmpty()) {
        setError(error, QStringLiteral("Složka fotografií není určena."));
        return {};
    }
    if (file.isEmpty()) {
        setError(error, QStringLiteral("Identifikátor fotografie nelze použít jako jméno souboru: %1").arg(id));
        return {};
    }
    // The canvas is given height first in the parameters, while QSize takes width first.
    const QList<QImage> done = fotoSaveMany(source, {FotoTarget{file, QSize(canvasWidth, canvasHeight), quality}}, error);
    return done.isEmpty() ? QImage() : done.first();
}

QList<QImage> fotoSaveMany(const QImage &source, const QList<FotoTarget> &targets, QString *error)
{
    QList<QImage> done;
    if (source.isNull()) {
        setError(error, QStringLiteral("Není načten žádný obrázek."));
        return done;
    }
    // Converted once and shared by every target.
    const QImage src = prepared(source);
    for (const FotoTarget &t : targets) {
        if (t.file.isEmpty()) {
            setError(error, QStringLiteral("Fotografie nemá platné jméno souboru."));
            return done;
        }
        if (t.canvas.isEmpty()) {
            setError(error, QStringLiteral("Neplatná velikost fotografie %1 × %2: %3")
                                .arg(t.canvas.width()).arg(t.canvas.height()).arg(t.file));
            return done;
        }
        const QImage canvas = fitToCanvas(src, t.canvas);
        if (canvas.isNull()) {
            setError(error, QStringLiteral("Obrázek nelze zpracovat: %1").arg(t.file));
            return done;
        }
        // A failed write ends the batch; the canvases written before it are still returned.
        if (!imageio::writeJpeg(canvas, t.file, t.quality, error))
            return done;
        done.append(canvas);
    }
    return done;
}

} // namespace photos
