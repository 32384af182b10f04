/*
 * Shared drawing helpers for the resource pictures: a premultiplied canvas with painter defaults,
 * a font helper, vector shapes and per-pixel post-processing, ending in factories that fill
 * Picture records. The car is drawn in a 100 x 40 unit box and mapped into any rectangle, so
 * carBody, carGlass and drawCar's wheels must use the same unit constants to line up. drawMark
 * combines the car with a road on a gradient tile. greyed and keyed rewrite pixels after painting,
 * and keyedGif pairs keyed with the key colour setting that the GIF writer keeps exact.
 */
#include "paintkit.h"

#include <QFontMetricsF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace kit {

QImage canvas(int w, int h, const QColor &fill)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

void prepare(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
}

QFont font(double pixelSize, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // Rounds to the nearest whole pixel with a floor of 1, e.g. 10.5 becomes 11 and 0.3 becomes
    // int(0.8) = 0, then 1.
    f.setPixelSize(std::max(1, int(pixelSize + 0.5)));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

namespace {

// Maps the unit box onto r: x scales by width/100 and y by height/40, so a 200 x 80 rect doubles
// every coordinate.
QTransform unitToRect(const QRectF &r)
{
    QTransform t;
    t.translate(r.left(), r.top());
    t.scale(r.width() / 100.0, r.height() / 40.0);
    return t;
}

// Wheel centres and arch radius of the unit car.
constexpr double kRearX = 23, kFrontX = 78, kWheelY = 31, kWheelR = 9, kArchR = 10.8;

} // namespace

// The outline runs from the rear bottom over the roof to the front bottom, then back along the
// sill, with an arch of radius kArchR cut over each wheel; kArchR is larger than kWheelR, which
// leaves a gap around the tyre.
QPainterPath carBody(const QRectF &r)
{
    QPainterPath s;
    s.moveTo(5, kWheelY);
    s.lineTo(3.2, 25);
    s.quadTo(3.0, 18.2, 8, 17.2);
    s.lineTo(22, 15.6);
    s.cubicTo(28, 14.8, 31, 6.2, 39, 5.2);
    s.cubicTo(47, 4.2, 55, 4.2, 61, 5.0);
    s.cubicTo(66, 5.8, 70, 11.5, 75, 14.6);
    s.cubicTo(84, 15.6, 92, 16.2, 95, 18.6);
    s.quadTo(97.8, 20.5, 97.4, 26);
    s.lineTo(96.2, kWheelY);
    s.lineTo(kFrontX + kArchR, kWheelY);
    // Angle 0 of this arc is the point the previous lineTo reached, so the path stays continuous;
    // the 180-degree sweep rises over the wheel and ends at kFrontX - kArchR.
    s.arcTo(QRectF(kFrontX - kArchR, kWheelY - kArchR, 2 * kArchR, 2 * kArchR), 0, 180);
    s.lineTo(kRearX + kArchR, kWheelY);
    s.arcTo(QRectF(kRearX - kArchR, kWheelY - kArchR, 2 * kArchR, 2 * kArchR), 0, 180);
    // Closes from the rear arch's left end back to the start point along the bottom line.
    s.closeSubpath();
    return unitToRect(r).map(s);
}

// Two separate subpaths, with the gap between x 50 and 53 left as body colour for the pillar.
QPainterPath carGlass(const QRectF &r)
{
    QPainterPath g;
    // Rear side window.
    g.moveTo(30.5, 14.4);
    g.cubicTo(33, 10.5, 35.5, 7.8, 41, 7.4);
    g.lineTo(50, 7.1);
    g.lineTo(50, 14.4);
    g.closeSubpath();
    // Front side window.
    g.moveTo(53, 14.4);
    g.lineTo(53, 7.1);
    g.lineTo(59.5, 7.3);
    g.cubicTo(63, 7.8, 66, 10.8, 69.5, 14.4);
    g.closeSubpath();
    return unitToRect(r).map(g);
}

void drawCar(QPainter &p, const QRectF &r, const QColor &body, const QColor &glass,
             const QColor &tyre, const QColor &hub)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawPath(carBody(r));
    p.setBrush(glass);
    p.drawPath(carGlass(r));
    // Uses the same scale as unitToRect so the wheels land in the arches; the tyre bottom is at
    // kWheelY + kWheelR = 40, the box's bottom edge.
    const double sx = r.width() / 100.0, sy = r.height() / 40.0;
    for (double cx : {kRearX, kFrontX}) {
        const QPointF c(r.left() + cx * sx, r.top() + kWheelY * sy);
        p.setBrush(tyre);
        // Tyre, hub and centre cap are drawn in this order, each on top of the one before.
        p.drawEllipse(c, kWheelR * sx, kWheelR * sy);
        p.setBrush(hub);
        p.drawEllipse(c, 4.6 * sx, 4.6 * sy);
        p.setBrush(tyre);
        p.drawEllipse(c, 1.6 * sx, 1.6 * sy);
    }
    p.restore();
}

// Four points per tooth at quarter offsets 0, 0.8, 2.2 and 3.0, so the top spans 1.4 quarters and
// the gap 1.8 (3.0 to the next tooth's 4.8); with 8 teeth one quarter is 11.25 degrees. y is
// subtracted, so angles run counterclockwise on screen.
QPainterPath gear(QPointF c, double outer, double inner, int teeth, double hole)
{
    QPainterPath g;
    const int steps = teeth * 4;
    for (int i = 0; i < steps; ++i) {
        // Each tooth: rise, top, fall, gap; the top is a little narrower than the gap.
        const double base = 360.0 * (i / 4) / teeth;
        const double quarter = 360.0 / teeth / 4;
        static const double offsets[4] = {0.0, 0.8, 2.2, 3.0};
        const double angle = (base + offsets[i % 4] * quarter) * M_PI / 180.0;
        const double rad = (i % 4 == 1 || i % 4 == 2) ? outer : inner;
        const QPointF pt(c.x() + rad * std::cos(angle), c.y() - rad * std::sin(angle));
        if (i == 0)
            g.moveTo(pt);
        else
            g.lineTo(pt);
    }
    g.closeSubpath();
    if (hole > 0)
        g.addEllipse(c, hole, hole);
    // Odd-even filling makes the added circle a hole instead of filling it over.
    g.setFillRule(Qt::OddEvenFill);
    return g;
}

double wordmarkWidth(double pixelSize)
{
    // Uses the same font as drawWordmark, so this equals the width that drawWordmark returns.
    return QFontMetricsF(font(pixelSize)).horizontalAdvance(QStringLiteral("Motrix"));
}

double drawWordmark(QPainter &p, QPointF left, double pixelSize, const QColor &text, const QColor &dot)
{
    const QFont f = font(pixelSize);
    const QFontMetricsF fm(f);
    // The advance of the text before the i gives the x where the i starts.
    const double iLeft = fm.horizontalAdvance(QStringLiteral("Motr"));

    // Where the i's own dot sits: the topmost sub-shape of the glyph.
    QPainterPath iPath;
    // The i is laid out alone at the origin, and its subpath with the smallest top is taken as the
    // dot.
    iPath.addText(0, 0, f, QStringLiteral("i"));
    QRectF dotRect;
    for (const QPolygonF &poly : iPath.toSubpathPolygons()) {
        const QRectF b = poly.boundingRect();
        if (dotRect.isNull() || b.top() < dotRect.top())
            dotRect = b;
    }

    QPainterPath word;
    word.addText(left, f, QStringLiteral("Motr\u0131x")); // dotless i, the dot is ours
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(text);
    p.drawPath(word);
    // The dot's diameter is 1.15 times the larger side of the glyph's own dot box.
    const double d = std::max(dotRect.width(), dotRect.height()) * 1.15;
    // dotRect is relative to the origin baseline, so it is shifted by the left point and the i's
    // offset.
    const QPointF centre = left + QPointF(iLeft, 0) + dotRect.center();
    p.setBrush(dot);
    p.drawEllipse(centre, d / 2, d / 2);
    p.restore();
    return fm.horizontalAdvance(QStringLiteral("Motrix"));
}

void drawMark(QPainter &p, const QRectF &r)
{
    p.save();
    // A square of the shorter side, centred in r, with a corner radius of 20% of that side.
    const double s = std::min(r.width(), r.height());
    const QRectF tile(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    QLinearGradient bg(tile.topLeft(), tile.bottomLeft());
    bg.setColorAt(0, blueMid);
    bg.setColorAt(1, blue);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(tile, s * 0.2, s * 0.2);

    // Orange road sweeping under the car.
    auto at = [&](double x, double y) { return QPointF(tile.left() + s * x, tile.top() + s * y); };
    // A band between two quadratic curves, 0.07 of the tile thick at the left and 0.065 at the
    // right.
    QPainterPath road;
    road.moveTo(at(0.07, 0.78));
    road.quadTo(at(0.45, 0.72), at(0.93, 0.725));
    road.lineTo(at(0.93, 0.79));
    road.quadTo(at(0.45, 0.785), at(0.07, 0.85));
    road.closeSubpath();
    p.setBrush(orange);
    p.drawPath(road);

    // The width is 84% of the tile and the height is 0.4 of that width, keeping the car's 100:40
    // ratio; its bottom falls at 0.725 of the tile, the road's top edge on the right.
    const double w = s * 0.84;
    drawCar(p, QRectF(tile.left() + s * 0.08, tile.top() + s * 0.725 - w * 0.4, w, w * 0.4), white, blueSoft,
            blueDark, white);
    p.restore();
}

QImage greyed(const QImage &img)
{
    // Non-premultiplied ARGB32, so qGray and qAlpha read straight channel values.
    QImage out = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            const int l = qGray(c);
            // Maps lightness 0..255 onto 120..220, e.g. 0 gives 120 and 255 gives 220; blue gets
            // +4, capped at 255.
            const int v = 120 + l * 100 / 255; // flat, light and low in contrast
            line[x] = qRgba(v, v, std::min(255, v + 4), qAlpha(c));
        }
    }
    return out;
}

QImage keyed(const QImage &img, QRgb matte)
{
    QImage out = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = line[x];
            const int a = qAlpha(c);
            // Alpha below 110 becomes the key, e.g. 109 is keyed and 110 is blended.
            if (a < 110) {
                line[x] = fuchsia;
                continue;
            }
            // A rounded blend over the matte, e.g. v 0, m 236, a 128 gives (236 * 127 + 127) / 255
            // = 118.
            auto mix = [a](int v, int m) { return (v * a + m * (255 - a) + 127) / 255; };
            QRgb v = qRgb(mix(qRed(c), qRed(matte)), mix(qGreen(c), qGreen(matte)), mix(qBlue(c), qBlue(matte)));
            // A blended pixel equal to the key would be indistinguishable from the background, so
            // it is moved one step in red and blue.
            if (v == fuchsia)
                v = qRgb(254, 0, 254); // only the background may carry the key
            line[x] = v;
        }
    }
    return out;
}

Picture jpeg(const QString &entry, const QImage &img)
{
    Picture pic;
    pic.entry = entry;
    pic.format = Picture::Format::Jpeg;
    pic.frames = {img};
    return pic;
}

// Alpha is kept here; the matte is what GifOptions uses when it blends the pixels it keeps opaque.
Picture gif(const QString &entry, const QImage &img, QRgb matte)
{
    Picture pic;
    pic.entry = entry;
    pic.frames = {img};
    pic.gif.matte = matte;
    return pic;
}

// Runs keyed with the default iconMatte and marks the key colour so the GIF palette keeps it
// exact.
Picture keyedGif(const QString &entry, const QImage &img)
{
    Picture pic;
    pic.entry = entry;
    pic.frames = {keyed(img)};
    pic.gif.keyColour = fuchsia;
    return pic;
}

} // namespace kit
