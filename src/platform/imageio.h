#pragma once
// Picture resampling and JPEG writing for the photo store.
//  - resampleCubic: separable Catmull-Rom resampler (Keys, a = -0.5). When
//    shrinking, the kernel is widened by the scale factor so the result is
//    antialiased; when enlarging it interpolates.
//  - writeJpeg: libjpeg encoder with the quality given; the file is replaced
//    through a temporary file, so a failed write never leaves half a file.
#include <QImage>
#include <QString>

namespace imageio {

// The picture resampled to width x height. Pictures without alpha come back
// as Format_RGB32, pictures with alpha as Format_ARGB32_Premultiplied.
// Null when the source is null or the size is empty.
QImage resampleCubic(const QImage &src, int width, int height);

// Writes the picture as a baseline JPEG (quality 1..100, clamped), replacing
// an existing file. False with *error filled when the picture is null or the
// file cannot be written; an existing file then stays as it was.
bool writeJpeg(const QImage &image, const QString &file, int quality, QString *error = nullptr);

} // namespace imageio
