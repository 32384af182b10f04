#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

#include <optional>

// A small GIF89a writer (Qt reads GIF but cannot write it).
// All frames share one palette of at most 256 colours: exact when the
// pictures use few enough colours, otherwise chosen by median cut.
// Transparency is binary: pixels below alphaThreshold become the
// transparent index, the rest are blended over the matte and kept opaque.
struct GifOptions
{
    int alphaThreshold = 128;
    QRgb matte = 0xFFFFFFFF;
    // A colour kept exactly (a colour key such as fuchsia): only pixels of
    // exactly this colour get it, no other pixel is mapped onto it.
    std::optional<QRgb> keyColour;
    int delayCs = 10; // animation: delay of each frame in 1/100 s
    int loops = 0;    // animation: repeat count, 0 = forever
};

// Returns the GIF file, or an empty array for an empty image.
QByteArray encodeGif(const QImage &image, const GifOptions &options = {});

// Returns an animated GIF, or an empty array when there are no frames,
// a frame is empty or the frames differ in size.
QByteArray encodeGifAnimation(const QList<QImage> &frames, const GifOptions &options = {});
