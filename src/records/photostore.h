#pragma once
// The photo store: names and folders of the photo files, their sizes and
// qualities, and the fitting with which every photo file is written.
// A photo "id" has a small file (dir + id + ".jpg") for lists and thumbnails
// and a big file (dir + id + "B.jpg") for the portal and for viewing. Every
// file is a white canvas of fixed size with the whole picture stretched into
// the largest centred rectangle of the picture's proportions.
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

namespace photos {

// The files of a photo; empty when dir is empty or id is no plain file name
// (paths::safeFileIn), so an identifier from outside never names a file
// outside dir.
QString smallFileName(const QString &dir, const QString &id); // dir + id + ".jpg"
QString bigFileName(const QString &dir, const QString &id);   // dir + id + "B.jpg"
// True when the identifier can name photo files (a plain file name).
bool isUsableId(const QString &id);

// Folder of the vehicle photos: the special value appAdrFoto (ends with the separator).
QString vehicleFolder();
// Folder of one part's photos: appAdrFoto + "parts" + sep + pID + sep. Empty
// when pID is no plain file name: a bad identifier never points at the whole
// photo folder nor at another part's folder.
QString partFotoFolder(const QString &pID);
// Creates the folder with all missing parents; false with *error filled when it cannot.
bool ensureFolder(const QString &dir, QString *error = nullptr);

int smallQuality(); // special value fotoSmQ, default 80
int bigQuality();   // special value fotoBigQ, default 85

inline constexpr QSize kSmallCanvas{280, 210};
inline constexpr QSize kBigAddedVehicle{1200, 900}; // big file of a vehicle photo added in the editor
inline constexpr QSize kBigCanvas{640, 480};        // every other big file

// The rectangle of the canvas the picture is drawn into: full width for a
// landscape picture unless that makes it too high, full height otherwise;
// centred, sizes and offsets rounded to the nearest integer with halves to even.
QRect fittedRect(const QSize &source, const QSize &canvas);
// A white canvas with the whole picture stretched (cubic) into fittedRect.
// Format_RGB32; null when the source or the canvas is empty.
QImage fitToCanvas(const QImage &source, const QSize &canvas);

enum FotoKind { KindSmall = 0, KindBig = 1, KindSmallQuiet = 2 };

// The largest canvas any photo file is written at: pictures are never decoded
// smaller than this needs unless the caller knows its canvases.
inline constexpr QSize kLargestCanvas = kBigAddedVehicle;

// Fits the picture into a canvasWidth x canvasHeight canvas and writes it as
// the small file (kinds 0 and 2) or the big file (kind 1) of photo id in dir,
// replacing an existing file. An id that is no plain file name is refused. Returns the canvas; a null image on failure
// with *error filled (no file is left half written).
QImage fotoSave(const QImage &source, int kind, const QString &id, const QString &dir,
                int quality, int canvasHeight, int canvasWidth, QString *error = nullptr);

// One file to write from a picture.
struct FotoTarget {
    QString file;
    QSize canvas;
    int quality = 80;
};
// Fits one decoded picture into each target's canvas and writes it (the
// picture is converted once, each size resampled once). Stops at the first
// failure with *error filled; the returned list then holds the canvases
// written so far. On success one canvas per target, in order. A target
// without a file name (a refused identifier) is a failure.
QList<QImage> fotoSaveMany(const QImage &source, const QList<FotoTarget> &targets, QString *error = nullptr);

} // namespace photos
