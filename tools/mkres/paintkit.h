#pragma once

#include "pictures.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

// Shared palette, shapes and helpers, so every picture looks like one set.
namespace kit {

inline const QColor blue{0x1F, 0x4E, 0x8C};
inline const QColor blueDark{0x13, 0x33, 0x61};
inline const QColor blueMid{0x3B, 0x71, 0xB8};
inline const QColor blueSoft{0x9D, 0xBB, 0xE0};
inline const QColor blueLight{0xDC, 0xE7, 0xF5};
inline const QColor orange{0xF2, 0x6F, 0x00};
inline const QColor orangeLight{0xFF, 0xA5, 0x4D};
inline const QColor ink{0x2B, 0x31, 0x3B};
inline const QColor grey{0x6B, 0x73, 0x80};
inline const QColor greyMid{0xA4, 0xAB, 0xB5};
inline const QColor greyLight{0xD5, 0xD9, 0xDF};
inline const QColor paper{0xF0, 0xF2, 0xF5};
inline const QColor green{0x2E, 0x9E, 0x4F};
inline const QColor red{0xD6, 0x3A, 0x2F};
inline const QColor wood{0xA8, 0x6E, 0x3C};
inline const QColor white{0xFF, 0xFF, 0xFF};

inline constexpr QRgb fuchsia = 0xFFFF00FF;
// Background the transparent icons are blended against at their edges:
// the light grey of window faces and tool bars.
inline constexpr QRgb iconMatte = 0xFFECEEF1;

// An ARGB image filled with `fill`.
QImage canvas(int w, int h, const QColor &fill = Qt::transparent);
// Antialiased painting with our defaults.
void prepare(QPainter &p);

QFont font(double pixelSize, bool bold = true);

// A car seen from the side, facing right; the shape's box is 100 x 40 and
// is stretched into r (the wheels touch r's bottom edge).
QPainterPath carBody(const QRectF &r);
QPainterPath carGlass(const QRectF &r);
void drawCar(QPainter &p, const QRectF &r, const QColor &body, const QColor &glass,
             const QColor &tyre, const QColor &hub);

// A toothed wheel centred on c.
QPainterPath gear(QPointF c, double outer, double inner, int teeth, double hole);

// The "Motrix" wordmark with an orange dot on the i; `left` is the start of
// the baseline. Returns the drawn width.
double drawWordmark(QPainter &p, QPointF left, double pixelSize, const QColor &text, const QColor &dot);
double wordmarkWidth(double pixelSize);

// The program's mark: a rounded blue tile with a white car on an orange road.
void drawMark(QPainter &p, const QRectF &r);

// Greyed "off" variant of an icon.
QImage greyed(const QImage &img);
// Flattens onto the fuchsia colour key: faint pixels become the key,
// the rest are blended over `matte` and kept opaque.
QImage keyed(const QImage &img, QRgb matte = iconMatte);

// Picture records.
Picture jpeg(const QString &entry, const QImage &img);
Picture gif(const QString &entry, const QImage &img, QRgb matte = iconMatte);
Picture keyedGif(const QString &entry, const QImage &img);

} // namespace kit
