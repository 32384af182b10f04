#pragma once

#include "gifwriter.h"

#include <QImage>
#include <QList>
#include <QString>

// One picture of a resource archive.
struct Picture
{
    enum class Format { Jpeg, Gif };

    QString entry;          // entry name without extension, e.g. "_custom/LOGO_PRINT"
    bool second = false;    // belongs to resInitSub.dll instead of resInit.dll
    Format format = Format::Gif;
    QList<QImage> frames;   // one image, or the frames of an animation
    GifOptions gif;

    QString fileName() const { return entry + (format == Format::Gif ? ".gif" : ".jpg"); }
    QSize size() const { return frames.isEmpty() ? QSize() : frames.first().size(); }
};

// "_custom" pictures and the edition logos of the second archive.
QList<Picture> drawCustomPictures();
// "_global" pictures: animation, buttons, vehicle types, message icons.
QList<Picture> drawGlobalPictures();
