/*
 * Keeps the one shared picture store, made on first use, and turns images into pixmaps with
 * fuchsia masked out.
 */
#include "core/pictures.h"

#include <QBitmap>

Pictures &Pictures::instance()
{
    static Pictures pictures;
    return pictures;
}

QPixmap fuchsiaTransparent(const QImage &image)
{
    QPixmap pm = QPixmap::fromImage(image);
    pm.setMask(QBitmap::fromImage(image.createMaskFromColor(qRgb(255, 0, 255), Qt::MaskInColor)));
    return pm;
}
