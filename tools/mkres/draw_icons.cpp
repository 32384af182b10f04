// The "_global" pictures: top-bar animation and buttons, photo-editor and
// list icons, vehicle-category icons, message-window icons, program icon.
#include "paintkit.h"

#include <cmath>
#include <functional>

using namespace kit;

namespace {

using Painter = std::function<void(QPainter &)>;

// Makes the canvas of w by h, opens a painter on it, applies prepare and then runs the drawing
// callback, so every drawing below works in the pixel coordinates of its own image size.
QImage icon(int w, int h, const Painter &draw)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    prepare(p);
    draw(p);
    return img;
}

// Solid pen with round caps and joins, so short thick strokes keep soft ends at these small sizes;
// width is in image pixels.
QPen line(const QColor &c, double width)
{
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Arrow pointing right along y from x0 to x1.
void arrowRight(QPainter &p, double x0, double x1, double y, double thick, double head, const QColor &c)
{
    // The outline runs along the top of the shaft to the head's base, out to the upper barb at 0.9
    // × head above the centre line, to the tip at x1, and back along the mirrored bottom half. For
    // logIn (x0 3, x1 21, y 16, thick 4.2, head 6.5) the shaft spans y 13.9 to 18.1, the head's
    // base sits at x 14.5 and the barbs reach y 10.15 and 21.85.
    QPolygonF a;
    a << QPointF(x0, y - thick / 2) << QPointF(x1 - head, y - thick / 2) << QPointF(x1 - head, y - head * 0.9)
      << QPointF(x1, y) << QPointF(x1 - head, y + head * 0.9) << QPointF(x1 - head, y + thick / 2)
      << QPointF(x0, y + thick / 2);
    // A thin outline in the fill colour with round joins softens the polygon's sharp corners.
    p.setPen(QPen(c, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(c);
    p.drawPolygon(a);
    // The pen is cleared on the way out while the brush stays set to c, so later fills by the
    // caller have no outline.
    p.setPen(Qt::NoPen);
}

// Circular arc with an arrowhead at its end (angles in degrees, counter-clockwise).
void arcArrow(QPainter &p, QPointF c, double r, double start, double span, double width, double head,
              const QColor &colour)
{
    // Flat caps make the stroke stop exactly where the arc ends, so no rounded end shows beyond
    // the arrowhead.
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // Leave room for the head at the end of the arc.
    const double headDeg = head / r * 180 / M_PI * (span > 0 ? 1 : -1);
    // Qt arc angles are in sixteenths of a degree. The stroke stops 0.6 of headDeg short of the
    // full span, so it runs under the head's base but not past its tip; in update() the drawn span
    // is about 150 − 16.4 = 133.6 degrees.
    p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), int(start * 16), int((span - headDeg * 0.6) * 16));
    // The head's base is placed headDeg before the arc's full end, and the tip reaches forward
    // from there.
    const double end = (start + span - headDeg) * M_PI / 180;
    // The sine is subtracted because image y grows downwards while the angles count
    // counter-clockwise, as drawArc does.
    const QPointF at(c.x() + r * std::cos(end), c.y() - r * std::sin(end));
    const double dir = span > 0 ? 1 : -1;
    // Unit tangent in the direction of travel, the derivative of (cos, −sin), flipped for
    // clockwise spans, so the tip always points along the turn.
    const QPointF along(-std::sin(end) * dir, -std::cos(end) * dir);
    // Unit radial direction; the triangle's base straddles the arc by 0.85 × head on each side.
    const QPointF out(std::cos(end), -std::sin(end));
    QPolygonF tri;
    tri << at + along * head << at + out * head * 0.85 << at - out * head * 0.85;
    // Unlike arrowRight, this leaves the pen cleared and the brush set to the arrow colour.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(tri);
}

// Dark tyre disc with a light hub of radius hub × r; it uses whatever pen is current, so callers
// clear the pen first when they want no outline.
void wheel(QPainter &p, QPointF c, double r, double hub = 0.45)
{
    p.setBrush(ink);
    p.drawEllipse(c, r, r);
    p.setBrush(greyLight);
    p.drawEllipse(c, r * hub, r * hub);
}

// ---- Top-bar buttons, 32 x 32 ----

QImage logIn()
{
    return icon(32, 32, [](QPainter &p) {
        p.setPen(line(ink, 2.6));
        p.setBrush(Qt::NoBrush);
        // Bracket open to the left with the arrow entering it; logOut mirrors the bracket side and
        // starts the arrow inside so it leaves through the opening.
        p.drawPolyline(QPolygonF({QPointF(17, 5), QPointF(26.5, 5), QPointF(26.5, 27), QPointF(17, 27)}));
        arrowRight(p, 3, 21, 16, 4.2, 6.5, blue);
    });
}

QImage logOut()
{
    return icon(32, 32, [](QPainter &p) {
        p.setPen(line(ink, 2.6));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(15, 5), QPointF(5.5, 5), QPointF(5.5, 27), QPointF(15, 27)}));
        arrowRight(p, 11, 29, 16, 4.2, 6.5, orange);
    });
}

QImage profile()
{
    return icon(32, 32, [](QPainter &p) {
        p.setBrush(blue);
        p.drawEllipse(QPointF(16, 10.5), 6.2, 6.2);
        // The shoulders are two cubic curves from the bottom left up to a flat top at y 18.2 and
        // down to the bottom right, closed along the bottom edge.
        QPainterPath body;
        body.moveTo(4.5, 28.5);
        body.cubicTo(4.5, 21, 9, 18.2, 16, 18.2);
        body.cubicTo(23, 18.2, 27.5, 21, 27.5, 28.5);
        body.closeSubpath();
        p.drawPath(body);
        // Collar accent.
        QPolygonF collar;
        // The collar triangle starts just below the shoulder line and points down into the body.
        collar << QPointF(13.2, 18.6) << QPointF(18.8, 18.6) << QPointF(16, 23.5);
        p.setBrush(orange);
        p.drawPolygon(collar);
    });
}

QImage update()
{
    return icon(32, 32, [](QPainter &p) {
        // Two 150-degree arrows starting 180 degrees apart leave two 30-degree gaps, between 170
        // and 200 degrees and between 350 and 20, giving a circular refresh sign.
        arcArrow(p, QPointF(16, 16), 10.5, 20, 150, 3.6, 5, blue);
        arcArrow(p, QPointF(16, 16), 10.5, 200, 150, 3.6, 5, orange);
    });
}

QImage news()
{
    return icon(32, 32, [](QPainter &p) {
        // The back sheet is drawn first and the front sheet sits lower and further left, so the
        // back one shows only at the top right.
        p.setBrush(greyLight);
        p.drawRoundedRect(QRectF(9.5, 3.5, 19, 24), 2, 2);
        p.setPen(QPen(greyMid, 1.2));
        p.setBrush(white);
        p.drawRoundedRect(QRectF(4.5, 6.5, 19.5, 23), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(orange);
        p.drawRect(QRectF(7.5, 9.5, 13.5, 3.5));
        p.setBrush(blueSoft);
        p.drawRect(QRectF(7.5, 15, 6, 6));
        p.setPen(line(greyMid, 1.4));
        // Three short text lines sit beside the picture block, then two full-width lines run below
        // it.
        for (double y : {15.8, 18.4, 21.0})
            p.drawLine(QPointF(15.5, y), QPointF(20.5, y));
        for (double y : {23.8, 26.4})
            p.drawLine(QPointF(8, y), QPointF(20.5, y));
        p.setPen(Qt::NoPen);
    });
}

QImage cars()
{
    return icon(32, 32, [](QPainter &p) {
        // A translucent black flat ellipse drawn before the car acts as a shadow that the car then
        // covers.
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawEllipse(QPointF(16, 23.6), 14, 1.4);
        drawCar(p, QRectF(1, 10, 30, 13.6), blue, blueLight, ink, greyLight);
    });
}

QImage parts()
{
    return icon(32, 32, [](QPainter &p) {
        p.setBrush(orange);
        // A large orange gear at the upper left, overlapped at the lower right by a smaller blue
        // one drawn afterwards.
        p.drawPath(gear(QPointF(12.5, 13), 11, 8.3, 9, 3.6));
        p.setBrush(blue);
        p.drawPath(gear(QPointF(23.5, 23.5), 7.4, 5.4, 7, 2.3));
    });
}

// ---- Photo editor, 24 x 24 ----

void sun(QPainter &p, const QColor &c)
{
    // The sun sits at (10, 10) so that the lower right stays free for the badge at (18, 18).
    const QPointF centre(10, 10);
    p.setBrush(c);
    p.drawEllipse(centre, 4.4, 4.4);
    p.setPen(line(c, 1.9));
    for (int i = 0; i < 8; ++i) {
        // Eight rays at 45-degree steps, each from radius 6.6 to 9.0, leaving a gap of about 2.2
        // pixels outside the 4.4-pixel disc.
        const double a = i * M_PI / 4;
        p.drawLine(centre + QPointF(std::cos(a), std::sin(a)) * 6.6, centre + QPointF(std::cos(a), std::sin(a)) * 9.0);
    }
    p.setPen(Qt::NoPen);
}

void badge(QPainter &p, bool plus)
{
    // A white disc 1 pixel wider than the blue one forms a ring that separates the badge from the
    // sun beneath it.
    p.setBrush(white);
    p.drawEllipse(QPointF(18, 18), 6.3, 6.3);
    p.setBrush(blue);
    p.drawEllipse(QPointF(18, 18), 5.3, 5.3);
    p.setPen(line(white, 1.9));
    p.drawLine(QPointF(15.3, 18), QPointF(20.7, 18));
    // The horizontal bar is always drawn, so the minus sign is the plus without its vertical
    // stroke.
    if (plus)
        p.drawLine(QPointF(18, 15.3), QPointF(18, 20.7));
    p.setPen(Qt::NoPen);
}

QImage brighter()
{
    return icon(24, 24, [](QPainter &p) {
        // brighter and darker differ only in the sun's colour and the badge sign.
        sun(p, orange);
        badge(p, true);
    });
}

QImage darker()
{
    return icon(24, 24, [](QPainter &p) {
        sun(p, grey);
        badge(p, false);
    });
}

QImage rotateLeft()
{
    return icon(24, 24, [](QPainter &p) {
        // A small photo being turned counter-clockwise.
        p.setBrush(blueLight);
        p.setPen(QPen(blueMid, 1.2));
        // The photo frame and its hill are centred near the arc's centre (12, 12), inside the
        // turning arrow.
        p.drawRoundedRect(QRectF(7.5, 8.5, 9, 7.5), 1, 1);
        p.setPen(Qt::NoPen);
        QPolygonF hill;
        hill << QPointF(8.4, 15.2) << QPointF(11.4, 11.6) << QPointF(13.4, 13.6) << QPointF(14.6, 12.6)
             << QPointF(15.7, 15.2);
        p.setBrush(blueMid);
        p.drawPolygon(hill);
        p.setBrush(orange);
        p.drawEllipse(QPointF(14.2, 10.6), 1.1, 1.1);
        // The arc runs counter-clockwise from −40 through 250 degrees and ends at 210, so the head
        // sits at the lower left; the right-turn button reuses this image mirrored.
        arcArrow(p, QPointF(12, 12), 9.2, -40, 250, 2.4, 4.6, blue);
    });
}

// ---- Yes/no and previous/next, on the fuchsia key ----

QImage tick16(const QColor &c)
{
    // The colour is captured by value, so the same shape serves both the coloured and the grey
    // variants.
    return icon(16, 16, [c](QPainter &p) {
        p.setPen(line(c, 2.7));
        p.drawPolyline(QPolygonF({QPointF(3.2, 8.4), QPointF(6.6, 11.8), QPointF(12.9, 4.4)}));
    });
}

QImage cross16(const QColor &c)
{
    return icon(16, 16, [c](QPainter &p) {
        p.setPen(line(c, 2.7));
        p.drawLine(QPointF(4.2, 4.2), QPointF(11.8, 11.8));
        p.drawLine(QPointF(11.8, 4.2), QPointF(4.2, 11.8));
    });
}

QImage navigate(bool next, bool enabled)
{
    // Always draws a chevron pointing left; the disabled state swaps the blue disc for a fixed
    // light grey.
    QImage img = icon(25, 25, [enabled](QPainter &p) {
        p.setBrush(enabled ? blue : QColor(0xC6, 0xCB, 0xD2));
        p.drawEllipse(QPointF(12.5, 12.5), 11, 11);
        p.setPen(line(white, 2.8));
        p.drawPolyline(QPolygonF({QPointF(14.6, 7.3), QPointF(9.4, 12.5), QPointF(14.6, 17.7)}));
    });
    // The next button is the same picture flipped horizontally, so both directions match pixel for
    // pixel.
    return next ? img.mirrored(true, false) : img;
}

// ---- Vehicle categories, 32 x 24; vehicles blue, machines orange ----

QImage typeCar()
{
    return icon(32, 24, [](QPainter &p) { drawCar(p, QRectF(1, 7.5, 30, 13.5), blue, blueLight, ink, greyLight); });
}

QImage typeTruck()
{
    return icon(32, 24, [](QPainter &p) {
        p.setBrush(blue);
        // The cargo box ends at x 20 and the cab starts at 21, leaving a one-pixel gap between
        // them.
        p.drawRoundedRect(QRectF(1, 3, 19, 14.5), 1.5, 1.5); // cargo box
        QPainterPath cab;
        cab.moveTo(21, 17.5);
        cab.lineTo(21, 7);
        cab.lineTo(26.5, 7);
        cab.lineTo(30.5, 12);
        cab.lineTo(30.5, 17.5);
        cab.closeSubpath();
        p.drawPath(cab);
        p.setBrush(blueLight);
        QPolygonF glass;
        glass << QPointF(23, 8.8) << QPointF(26, 8.8) << QPointF(28.8, 12.3) << QPointF(23, 12.3);
        p.drawPolygon(glass);
        p.setBrush(blueMid);
        // The chassis strip runs under both box and cab; the wheels drawn last sit on top of it.
        p.drawRect(QRectF(1, 15, 29.5, 2.5));
        p.setBrush(orange);
        p.drawRect(QRectF(29.2, 14, 1.3, 1.5));
        wheel(p, QPointF(7, 19), 3.6);
        wheel(p, QPointF(25.5, 19), 3.6);
    });
}

QImage typeMotorcycle()
{
    return icon(32, 24, [](QPainter &p) {
        // Both wheels are drawn first as rings with small hubs, so the frame lines and the body
        // are painted over them.
        for (double x : {6.5, 25.5}) {
            p.setPen(QPen(ink, 2.3));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(x, 17.5), 4.7, 4.7);
            p.setPen(Qt::NoPen);
            p.setBrush(greyMid);
            p.drawEllipse(QPointF(x, 17.5), 1.5, 1.5);
        }
        // Fork, swing arm and handlebar are strokes that connect the body to the wheel centres at
        // y 17.5.
        p.setPen(line(ink, 1.8));
        p.drawLine(QPointF(22.4, 8), QPointF(25.5, 17.5)); // fork
        p.drawLine(QPointF(12, 14), QPointF(6.5, 17.5));   // swing arm
        p.drawLine(QPointF(20.8, 5.6), QPointF(24.2, 4.8)); // handlebar
        p.drawLine(QPointF(22.2, 5.4), QPointF(22.6, 8));
        p.setPen(Qt::NoPen);
        QPainterPath body;
        body.moveTo(3.5, 10.6);
        body.lineTo(12, 10);
        // The tank's top is one cubic curve from the seat end up to the steering head at (22.8,
        // 8.4).
        body.cubicTo(13.5, 7.6, 18.5, 6.8, 22.8, 8.4);
        body.lineTo(20, 12.6);
        body.lineTo(11, 12.6);
        body.lineTo(5.5, 12.4);
        body.closeSubpath();
        p.setBrush(blue);
        p.drawPath(body);
        p.setBrush(grey);
        p.drawRoundedRect(QRectF(11.5, 12, 7.5, 4.2), 1.2, 1.2); // engine
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(3.5, 9.4, 7, 1.6), 0.8, 0.8); // seat
        p.setBrush(orange);
        p.drawEllipse(QPointF(24, 9.6), 1.4, 1.4); // headlamp
    });
}

QImage typeBus()
{
    return icon(32, 24, [](QPainter &p) {
        QPainterPath body;
        body.addRoundedRect(QRectF(1, 4, 30, 14), 2.5, 2.5);
        p.setBrush(blue);
        p.drawPath(body);
        p.setBrush(blueLight);
        // Four side windows at a 5.2-pixel pitch end at x 22.8, just before the door edge at 23.5
        // and the windscreen at 25.
        for (int i = 0; i < 4; ++i)
            p.drawRect(QRectF(3 + i * 5.2, 6.5, 4.2, 4.5));
        p.drawRoundedRect(QRectF(25, 6.5, 4.5, 7), 1, 1); // windscreen
        p.setBrush(blueMid);
        p.drawRect(QRectF(23.5, 6.5, 1, 11)); // door edge
        p.setBrush(orange);
        p.drawRect(QRectF(1, 13, 22, 1.6));
        wheel(p, QPointF(7.5, 18.5), 3.4);
        wheel(p, QPointF(24.5, 18.5), 3.4);
    });
}

QImage typeMotorhome()
{
    return icon(32, 24, [](QPainter &p) {
        QPainterPath body;
        // The outline has rounded top corners made by quadTo and a sloping nose from (28, 8) down
        // to (31, 12.5) over the cab.
        body.moveTo(1, 18);
        body.lineTo(1, 5);
        body.quadTo(1, 3, 3, 3);
        body.lineTo(25, 3);
        body.quadTo(27, 3, 27, 5);
        body.lineTo(27, 8);
        body.lineTo(28, 8);
        body.lineTo(31, 12.5);
        body.lineTo(31, 18);
        body.closeSubpath();
        p.setBrush(blueLight);
        p.drawPath(body);
        p.setBrush(blue);
        // Skirt and stripe are drawn over the light body, and the wheels, drawn last, overlap the
        // skirt.
        p.drawRect(QRectF(1, 14, 30, 4)); // skirt
        p.drawRect(QRectF(1, 10.5, 26, 1.6)); // stripe
        p.setBrush(blueMid);
        p.drawRoundedRect(QRectF(4, 5.5, 7, 4), 1, 1); // window
        p.drawRoundedRect(QRectF(14, 5.5, 4, 7.5), 0.8, 0.8); // door
        QPolygonF glass;
        glass << QPointF(26.6, 9.3) << QPointF(28.1, 9.3) << QPointF(30.1, 12.5) << QPointF(26.6, 12.5);
        p.drawPolygon(glass);
        wheel(p, QPointF(7.5, 18.5), 3.4);
        wheel(p, QPointF(24.5, 18.5), 3.4);
    });
}

QImage typeTrailer()
{
    return icon(32, 24, [](QPainter &p) {
        p.setPen(line(ink, 2));
        // The drawbar runs from the hitch ball at x 2 into the box, which starts at x 9 and covers
        // the bar's end.
        p.drawLine(QPointF(1.5, 16), QPointF(10, 16)); // drawbar
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(2, 16), 1.6, 1.6);
        p.setBrush(blue);
        p.drawRoundedRect(QRectF(9, 5, 22, 12), 1.5, 1.5);
        p.setBrush(blueMid);
        for (double x : {15.5, 22.5})
            p.drawRect(QRectF(x, 6.5, 1, 9));
        p.setBrush(orange);
        p.drawRect(QRectF(29.5, 13.5, 1.5, 2));
        // A single wheel placed near the middle of the box.
        wheel(p, QPointF(20, 18.5), 3.8);
    });
}

QImage typeBoat()
{
    return icon(32, 24, [](QPainter &p) {
        p.setBrush(white);
        p.setPen(QPen(blueMid, 1));
        // The cabin is drawn before the hull, so the hull covers its lower part.
        p.drawRoundedRect(QRectF(9, 7, 12, 6.5), 1.5, 1.5); // cabin
        p.setPen(Qt::NoPen);
        p.setBrush(blueMid);
        p.drawRect(QRectF(11, 9, 3, 2.5));
        p.drawRect(QRectF(15.5, 9, 3, 2.5));
        QPainterPath hull;
        hull.moveTo(1.5, 12.5);
        hull.lineTo(30.5, 12.5);
        hull.lineTo(26, 19);
        hull.lineTo(5.5, 19);
        hull.closeSubpath();
        p.setBrush(blue);
        p.drawPath(hull);
        p.setBrush(orange);
        p.drawRect(QRectF(3, 14, 25.6, 1.4));
        // Water.
        QPainterPath wave;
        wave.moveTo(1, 21.5);
        // Five humps, each 6 pixels wide with its control point 2 pixels above the baseline at
        // 21.5, span x 1 to 31.
        for (int i = 0; i < 5; ++i)
            wave.quadTo(4 + i * 6, 19.5, 7 + i * 6, 21.5);
        p.setPen(line(blueMid, 1.7));
        p.setBrush(Qt::NoBrush);
        p.drawPath(wave);
    });
}

QImage typeAircraft()
{
    return icon(32, 24, [](QPainter &p) {
        // Seen from above, flying right.
        QPainterPath plane;
        // One closed outline traced from the nose along the upper fuselage, out to the upper wing
        // tip, past the upper tail fin and back through the lower half, which mirrors the upper
        // about y 12.
        plane.moveTo(30.5, 12);
        plane.cubicTo(30.5, 10.6, 28.5, 10.4, 26, 10.4);
        plane.lineTo(19.5, 10.4);
        plane.lineTo(13, 1.5);
        plane.lineTo(10.5, 1.5);
        plane.lineTo(14, 10.4);
        plane.lineTo(6.5, 10.4);
        plane.lineTo(4, 6.5);
        plane.lineTo(2, 6.5);
        plane.lineTo(3.4, 12);
        plane.lineTo(2, 17.5);
        plane.lineTo(4, 17.5);
        plane.lineTo(6.5, 13.6);
        plane.lineTo(14, 13.6);
        plane.lineTo(10.5, 22.5);
        plane.lineTo(13, 22.5);
        plane.lineTo(19.5, 13.6);
        plane.lineTo(26, 13.6);
        plane.cubicTo(28.5, 13.6, 30.5, 13.4, 30.5, 12);
        plane.closeSubpath();
        p.setBrush(blue);
        p.drawPath(plane);
        p.setBrush(orange);
        // Orange marks sit on both wing tips, which reach y 1.5 and 22.5.
        p.drawRect(QRectF(11, 1.5, 2, 1.6));
        p.drawRect(QRectF(11, 20.9, 2, 1.6));
        p.setBrush(blueLight);
        p.drawEllipse(QPointF(27.3, 12), 1.4, 0.9);
    });
}

QImage typeSpecial()
{
    return icon(32, 24, [](QPainter &p) {
        p.setBrush(orange);
        p.drawPath(gear(QPointF(13, 12), 10.5, 8, 8, 3.4));
        // Wrench across the wheel.
        p.save();
        p.translate(21, 14);
        p.rotate(-45);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(-1.5, -2, 3, 12), 1.4, 1.4);
        QPainterPath jaw;
        jaw.addEllipse(QPointF(0, -3.5), 4, 4);
        QPainterPath notch;
        notch.addRect(QRectF(-1.5, -8, 3, 5));
        // The jaw disc spans local y −7.5 to 0.5, and the notch from −8 to −3 cuts through its
        // top, leaving an open jaw above the handle.
        p.drawPath(jaw.subtracted(notch));
        p.restore();
    });
}

QImage typeTractor()
{
    return icon(32, 24, [](QPainter &p) {
        p.setBrush(orange);
        p.drawRoundedRect(QRectF(13, 10, 17, 7), 1.5, 1.5); // bonnet
        p.drawRect(QRectF(3, 12, 12, 5));
        p.setPen(line(ink, 1.8));
        p.setBrush(Qt::NoBrush);
        // The cab is a stroked frame; the light glass is filled inside it afterwards, and the roof
        // bar sits on top.
        p.drawRect(QRectF(4.5, 2.5, 9, 10)); // cab frame
        p.drawLine(QPointF(23, 10), QPointF(23, 5));  // exhaust
        p.setPen(Qt::NoPen);
        p.setBrush(blueLight);
        p.drawRect(QRectF(5.4, 3.4, 7.2, 8.2));
        p.setBrush(ink);
        p.drawRect(QRectF(3.5, 1.5, 11, 1.8)); // roof
        // The rear wheel (6.4) is much larger than the front (4), and both use a smaller hub ratio
        // of 0.42.
        wheel(p, QPointF(9, 17), 6.4, 0.42);
        wheel(p, QPointF(26, 19.2), 4, 0.42);
    });
}

QImage typeExcavator()
{
    return icon(32, 24, [](QPainter &p) {
        // Tracks.
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(1.5, 17, 19, 5.5), 2.7, 2.7);
        p.setBrush(greyMid);
        // Three rollers centred on the track's midline, 17 + 5.5 / 2 = 19.75.
        for (double x : {5, 11, 17})
            p.drawEllipse(QPointF(x, 19.75), 1.5, 1.5);
        // Body and cab.
        p.setBrush(orange);
        p.drawRoundedRect(QRectF(2, 10.5, 16, 6), 1.2, 1.2);
        p.drawRect(QRectF(10, 4, 7, 7));
        p.setBrush(blueLight);
        p.drawRect(QRectF(11.2, 5.2, 4.6, 4.6));
        // Boom, stick and bucket.
        p.setPen(QPen(orange, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // Boom and stick are one thick round-capped polyline that bends at (24, 3.5); the bucket
        // is drawn over its end.
        p.drawPolyline(QPolygonF({QPointF(17, 12), QPointF(24, 3.5), QPointF(28.5, 12.5)}));
        p.setPen(Qt::NoPen);
        QPainterPath bucket;
        bucket.moveTo(27, 12);
        bucket.lineTo(31, 13);
        bucket.lineTo(30.5, 18.5);
        bucket.quadTo(26, 19, 25, 15.5);
        bucket.closeSubpath();
        p.setBrush(ink);
        p.drawPath(bucket);
    });
}

QImage typeForklift()
{
    return icon(32, 24, [](QPainter &p) {
        // Mast and forks.
        p.setBrush(ink);
        // The mast stands just in front of the body, and the forks run from its foot to the right.
        p.drawRect(QRectF(23, 1.5, 2.2, 18.5));
        p.drawRect(QRectF(25, 17.6, 6.5, 2));
        // Body with counterweight.
        QPainterPath body;
        body.moveTo(3, 19);
        body.lineTo(3, 12);
        body.quadTo(3, 10, 5.5, 10);
        body.lineTo(22.5, 10);
        body.lineTo(22.5, 19);
        body.closeSubpath();
        p.setBrush(orange);
        p.drawPath(body);
        // Overhead guard.
        p.setPen(line(ink, 1.7));
        p.setBrush(Qt::NoBrush);
        // The overhead guard posts stand on the body top at y 10, and the glass fills the space
        // under the roof.
        p.drawPolyline(QPolygonF({QPointF(9, 10), QPointF(9, 3), QPointF(20.5, 3), QPointF(20.5, 10)}));
        p.setPen(Qt::NoPen);
        p.setBrush(blueLight);
        p.drawRect(QRectF(10, 4, 9.6, 5.6));
        wheel(p, QPointF(8, 19), 3.6);
        wheel(p, QPointF(19.5, 19.5), 3.1);
    });
}

QImage typeLogLoader()
{
    return icon(32, 24, [](QPainter &p) {
        // Logs, end on.
        for (QPointF c : {QPointF(4.6, 10.6), QPointF(10, 10.6), QPointF(7.3, 6)}) {
            p.setBrush(wood);
            p.drawEllipse(c, 2.8, 2.8);
            p.setBrush(QColor(0xE3, 0xB9, 0x86));
            p.drawEllipse(c, 1.4, 1.4);
        }
        p.setBrush(orange);
        p.drawRect(QRectF(1.5, 13.5, 29, 4.5)); // frame
        p.drawRoundedRect(QRectF(22, 5, 8.5, 9.5), 1.2, 1.2); // cab
        p.setBrush(blueLight);
        p.drawRect(QRectF(23.3, 6.3, 5.9, 4.5));
        // Crane with grapple.
        p.setPen(line(ink, 1.9));
        p.setBrush(Qt::NoBrush);
        // The crane rises from the frame, runs along to x 11.5 and drops a short cable.
        p.drawPolyline(QPolygonF({QPointF(18, 13.5), QPointF(17, 2.5), QPointF(11.5, 2.5)}));
        p.drawLine(QPointF(11.5, 2.5), QPointF(11.5, 4.8));
        p.setPen(line(ink, 1.4));
        // The grapple is a 140-degree arc from 200 to 340 degrees, the lower part of a small
        // ellipse centred just under the cable's end.
        p.drawArc(QRectF(9.5, 3.2, 4, 3.6), 200 * 16, 140 * 16);
        p.setPen(Qt::NoPen);
        wheel(p, QPointF(6, 19.5), 3.3);
        wheel(p, QPointF(13.5, 19.5), 3.3);
        wheel(p, QPointF(26, 19.5), 3.3);
    });
}

QImage typeSweeper()
{
    return icon(32, 24, [](QPainter &p) {
        p.setBrush(orange);
        p.drawRoundedRect(QRectF(1.5, 6, 18, 11.5), 1.5, 1.5); // hopper
        QPainterPath cab;
        cab.moveTo(19, 17.5);
        cab.lineTo(19, 4);
        cab.lineTo(27, 4);
        cab.lineTo(30.5, 10);
        cab.lineTo(30.5, 17.5);
        cab.closeSubpath();
        p.drawPath(cab);
        p.setBrush(blueLight);
        QPolygonF glass;
        glass << QPointF(21, 5.8) << QPointF(26.2, 5.8) << QPointF(28.8, 10.2) << QPointF(21, 10.2);
        p.drawPolygon(glass);
        p.setBrush(white);
        // The stripe is drawn after the hopper and before the beacon and brush, so only the wheels
        // cover it.
        p.drawRect(QRectF(1.5, 10.5, 17.5, 1.8)); // reflective stripe
        // Beacon.
        p.setBrush(ink);
        p.drawRect(QRectF(22, 2.6, 3.4, 1.4));
        p.setBrush(orangeLight);
        p.drawEllipse(QPointF(23.7, 2.3), 1.6, 1.3);
        // Round side brush in front of the wheels, seen at a slant.
        const QPointF brush(27.6, 20.6);
        p.setPen(line(ink, 1.0));
        // Eleven bristles at 21-degree steps from 165 round through 270 to 375 (15) degrees cover
        // the front and underside; the vertical half-scale squashes them into an ellipse to
        // suggest the tilt.
        for (int i = 0; i <= 10; ++i) {
            const double a = (165 + i * 21) * M_PI / 180;
            const QPointF dir(std::cos(a), -std::sin(a) * 0.5);
            // Each bristle spans radius 2.6 to 4.4 along its direction, and the hub ellipse drawn
            // next covers their inner ends.
            p.drawLine(brush + dir * 2.6, brush + dir * 4.4);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(greyMid);
        p.drawEllipse(brush, 3.2, 1.7);
        p.setBrush(ink);
        p.drawRect(QRectF(27, 16.5, 1.2, 3)); // brush arm
        wheel(p, QPointF(6.5, 19), 3.6);
        wheel(p, QPointF(20, 19), 3.6);
    });
}

// ---- Message-window icons and the program icon ----

QImage infoIcon()
{
    return icon(32, 32, [](QPainter &p) {
        p.setBrush(blue);
        p.drawEllipse(QPointF(16, 16), 14.5, 14.5);
        // The dot and stem of the letter are white shapes over the blue disc.
        p.setBrush(white);
        p.drawEllipse(QPointF(16, 9.4), 2.4, 2.4);
        p.drawRoundedRect(QRectF(13.9, 13.4, 4.2, 11.8), 1.6, 1.6);
    });
}

QImage warningIcon()
{
    return icon(32, 32, [](QPainter &p) {
        QPolygonF tri;
        tri << QPointF(16, 3.5) << QPointF(29.5, 27.5) << QPointF(2.5, 27.5);
        // A thick pen in the fill colour with round joins rounds the triangle's corners and makes
        // it slightly larger than its points.
        p.setPen(QPen(orange, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(orange);
        p.drawPolygon(tri);
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawRoundedRect(QRectF(14.2, 10.5, 3.6, 10), 1.5, 1.5);
        p.drawEllipse(QPointF(16, 24.2), 2, 2);
    });
}

QImage successIcon()
{
    return icon(32, 32, [](QPainter &p) {
        p.setBrush(green);
        p.drawEllipse(QPointF(16, 16), 14.5, 14.5);
        p.setPen(line(white, 3.4));
        p.drawPolyline(QPolygonF({QPointF(9.3, 16.4), QPointF(14, 21), QPointF(22.8, 11.2)}));
    });
}

QImage appIcon()
{
    // The program icon is drawMark inset by one pixel within 64 × 64.
    return icon(64, 64, [](QPainter &p) { drawMark(p, QRectF(1, 1, 62, 62)); });
}

// ---- "Connected to the portal": a turning globe, packets from the computer ----

QImage logonFrame(int frame)
{
    // Each 64 × 32 frame shows the globe at the left, the computer at the right and three packets
    // between them.
    return icon(64, 32, [frame](QPainter &p) {
        const QPointF c(15.5, 16);
        const double r = 13;
        // The gradient's centre is shifted up and left, so the globe is lightest towards its
        // upper-left side.
        QRadialGradient sea(c - QPointF(4, 4), r * 1.4);
        sea.setColorAt(0, blueMid);
        sea.setColorAt(1, blue);
        p.setBrush(sea);
        p.drawEllipse(c, r, r);

        // Grid lines: the meridians turn by a quarter of their spacing each frame.
        p.save();
        QPainterPath clip;
        // The clip is slightly smaller than the globe, so grid lines stop short of the rim drawn
        // after restore.
        clip.addEllipse(c, r - 0.6, r - 0.6);
        p.setClipPath(clip);
        p.setPen(QPen(QColor(255, 255, 255, 150), 1.1));
        p.setBrush(Qt::NoBrush);
        // The equator and two parallels at ±0.52 radians; each chord has the globe's half-width
        // r·cos(lat) at that height. For 0.52 the line lies at y ≈ 16 − 6.46 = 9.54 with
        // half-width ≈ 11.3.
        for (double lat : {-0.52, 0.0, 0.52}) {
            const double y = c.y() - r * std::sin(lat);
            const double half = r * std::cos(lat);
            p.drawLine(QPointF(c.x() - half, y), QPointF(c.x() + half, y));
        }
        for (int k = -2; k <= 2; ++k) {
            // Five meridians 45 degrees apart shift by 11.25 degrees per frame. Frame 3 reaches
            // 33.75, and the next step would be 45, one full spacing, so frame 0 follows frame 3
            // without a jump.
            const double lon = (k * 45.0 + frame * 11.25) * M_PI / 180;
            // Meridians on the far side or nearly edge-on are skipped, e.g. k = −2 in frame 0 at
            // −90 degrees, or k = 2 in frame 1 at 101.25.
            if (std::cos(lon) <= 0.02)
                continue;
            QPainterPath m;
            // Each meridian is 25 points from pole to pole at 7.5-degree steps, with x projected
            // as r·cos(lat)·sin(lon).
            for (int i = 0; i <= 24; ++i) {
                const double lat = (-90 + i * 7.5) * M_PI / 180;
                const QPointF pt(c.x() + r * std::cos(lat) * std::sin(lon), c.y() - r * std::sin(lat));
                if (i == 0)
                    m.moveTo(pt);
                else
                    m.lineTo(pt);
            }
            p.drawPath(m);
        }
        p.restore();
        p.setPen(QPen(blueDark, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r, r);
        p.setPen(Qt::NoPen);

        // Computer.
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(46, 7, 16.5, 12.5), 1.6, 1.6);
        p.drawRect(QRectF(52.5, 19, 3.5, 3.5));
        p.drawRoundedRect(QRectF(49, 22.2, 10.5, 2.2), 1, 1);
        p.setBrush(blueLight);
        p.drawRect(QRectF(47.6, 8.6, 13.3, 9.3));

        // Packets travelling towards the globe; in the last frame the globe answers.
        const double xs[3] = {41.5, 36, 30.5};
        for (int i = 0; i < 3; ++i) {
            const bool lit = i == frame;
            p.setBrush(lit ? orange : greyMid);
            const double rr = lit ? 2.3 : 1.4;
            p.drawEllipse(QPointF(xs[i], 14), rr, rr);
        }
        // In the last frame the orange ring around the globe takes the place of a lit packet.
        if (frame == 3) {
            p.setPen(QPen(orange, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, r + 1.2, r + 1.2);
            p.setPen(Qt::NoPen);
        }
    });
}

} // namespace

QList<Picture> drawGlobalPictures()
{
    QList<Picture> list;

    // The four frames are drawn once and used both for the animation and for the strip.
    QList<QImage> frames;
    for (int i = 0; i < 4; ++i)
        frames << logonFrame(i);
    // gif gets the first frame, then the full frame list and a delay of 25 per frame are set on
    // the result, which makes one turn of the globe take four delays.
    Picture anim = gif("_global/ANIM/ANIM_LOGON", frames.first());
    anim.frames = frames;
    anim.gif.delayCs = 25;
    list << anim;
    // The strip lays the four 64-pixel frames side by side; the inner scope ends the painter
    // before the strip is passed on.
    QImage strip = canvas(256, 32);
    {
        QPainter p(&strip);
        for (int i = 0; i < 4; ++i)
            p.drawImage(i * 64, 0, frames[i]);
    }
    list << gif("_global/ANIM/ANIM_LOGON_STRIP", strip);

    const QString m = QStringLiteral("_global/BTN_MAIN/");
    list << gif(m + "BTN_LOG_OUT", logOut()) << gif(m + "BTN_LOG_IN", logIn());
    // Each OFF variant is greyed applied to the same drawing as its ON variant, so both states
    // keep the same shape.
    list << gif(m + "BTN_PROFIL_OFF", greyed(profile())) << gif(m + "BTN_PROFIL_ON", profile());
    list << gif(m + "BTN_AKTUALIZACE_ON", update()) << gif(m + "BTN_AKTUALIZACE_OFF", greyed(update()));
    list << gif(m + "BTN_NEWS", news());
    list << gif(m + "BTN_CARS_ON", cars()) << gif(m + "BTN_CARS_OFF", greyed(cars()));
    list << gif(m + "BTN_PARTS", parts()) << gif(m + "BTN_PARTS_OFF", greyed(parts()));

    const QString f = QStringLiteral("_global/BTN_FOTO/");
    list << gif(f + "BTN_JAS_I", brighter()) << gif(f + "BTN_JAS_D", darker());
    list << gif(f + "BTN_ROTATE_LEFT", rotateLeft())
         << gif(f + "BTN_ROTATE_RIGHT", rotateLeft().mirrored(true, false));

    const QString o = QStringLiteral("_global/BTN_OTH/");
    // These buttons go through keyedGif rather than gif; the grey tick and cross are the same
    // shapes in greyMid.
    list << keyedGif(o + "BTN_OK", tick16(green)) << keyedGif(o + "BTN_NO", cross16(red));
    list << keyedGif(o + "BTN_OK_F", tick16(greyMid)) << keyedGif(o + "BTN_NO_F", cross16(greyMid));
    list << keyedGif(o + "BTN_NAV_PR_25", navigate(false, true)) << keyedGif(o + "BTN_NAV_NE_25", navigate(true, true));
    list << keyedGif(o + "BTN_NAV_PR_25D", navigate(false, false))
         << keyedGif(o + "BTN_NAV_NE_25D", navigate(true, false));

    const QString t = QStringLiteral("_global/TYPE/");
    // The file names keep their short codes as they stand; each maps to one category drawing.
    list << gif(t + "x-O", typeCar()) << gif(t + "x-N", typeTruck()) << gif(t + "x-M", typeMotorcycle());
    list << gif(t + "x-B", typeBus()) << gif(t + "x-W", typeMotorhome()) << gif(t + "x-P", typeTrailer());
    list << gif(t + "x-L", typeBoat()) << gif(t + "x-A", typeAircraft()) << gif(t + "x-S", typeSpecial());
    list << gif(t + "x-SZ", typeTractor()) << gif(t + "x-SS", typeExcavator()) << gif(t + "x-ST", typeForklift());
    list << gif(t + "x-SL", typeLogLoader()) << gif(t + "x-SK", typeSweeper());

    const QString i = QStringLiteral("_global/ICONS/");
    // The three message-window icons are numbered 0 to 2: information, warning and success.
    list << gif(i + "INFO_0", infoIcon()) << gif(i + "INFO_1", warningIcon()) << gif(i + "INFO_2", successIcon());
    list << gif(i + "APP", appIcon());
    return list;
}
