#pragma once
// Picture resampling and JPEG writing for the photo store.
//  - resampleCubic: separable Catmull-Rom resampler (Keys, a = -0.5). When
//    shrinking, the kernel is widened by the scale factor so the result is
//    antialiased; when enlarging it interpolates.
//  - readPicture: decodes a picture file, a big JPEG at a reduced size that
//    still fills the largest canvas it is written into.
//  - writeJpeg: libjpeg encoder with the quality given; the file is replaced
//    through a temporary file, so a failed write never leaves half a file.
#include <QImage>
#include <QSize>
#include <QString>

namespace imageio {

enum class ReadResult {
    Loaded,
    Missing,    // no such file (or a folder)
    Unreadable, // not a picture, an unknown format or a damaged file
    TooLarge,   // a picture whose pixels exceed the decoding memory limit even reduced
};

// The size a picture of `source` pixels is decoded at when it is drawn into
// `box` at most: source / 8, / 4 or / 2 (rounded down) when that still covers
// the rectangle the whole picture fills in the box, else the source itself.
// Powers of two keep libjpeg's reduced decoding exact (no second scaling).
QSize reducedDecodeSize(const QSize &source, const QSize &box);

// Reads a picture file, the format decided by its content. With a valid box
// a JPEG larger than needed is decoded reduced (reducedDecodeSize): cheap in
// libjpeg, and a 48-megapixel photo stays within the decoding memory limit.
// Other formats are decoded whole. *out is only changed when Loaded; *error
// names the file and the cause otherwise.
ReadResult readPicture(const QString &file, QImage *out, const QSize &box = {}, QString *error = nullptr);

// The picture resampled to width x height. Pictures without alpha come back
// as Format_RGB32, pictures with alpha as Format_ARGB32_Premultiplied.
// Null when the source is null or the size is empty.
QImage resampleCubic(const QImage &src, int width, int height);

// Writes the picture as a baseline JPEG (quality 1..100, clamped), replacing
// an existing file. False with *error filled when the picture is null or the
// file cannot be written; an existing file then stays as it was.
bool writeJpeg(const QImage &image, const QString &file, int quality, QString *error = nullptr);

} // namespace imageio
