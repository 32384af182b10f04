// The "_custom" pictures (start window, login side, wizard, print logo,
// detail placeholder, magazine logos) and the edition logos.
#include "paintkit.h"

#include <cmath>
#include <functional>

using namespace kit;

namespace {

// Deep blue backdrop with soft rings, shared by the tall and the advert pictures.
void blueBackdrop(QPainter &p, const QRectF &area, QPointF ringCentre)
{
    // A diagonal gradient runs from a lighter blue through blue to blueDark across the area.
    QLinearGradient bg(area.topLeft(), area.bottomRight());
    bg.setColorAt(0, QColor(0x2D, 0x66, 0xB0));
    bg.setColorAt(0.55, blue);
    bg.setColorAt(1, blueDark);
    p.fillRect(area, bg);

    // Clipping to area keeps the rings off whatever lies outside it, such as the footer; restore
    // drops the clip again.
    p.save();
    p.setClipRect(area);
    p.setBrush(Qt::NoBrush);
    // Five rings grow outwards, each one thinner and a little more opaque: i = 0 gives radius 60,
    // width 14 and alpha 16; i = 4 gives radius 244, width 6 and alpha 24.
    for (int i = 0; i < 5; ++i) {
        p.setPen(QPen(QColor(255, 255, 255, 16 + i * 2), 14 - i * 2));
        const double r = 60 + i * 46;
        p.drawEllipse(ringCentre, r, r);
    }
    p.restore();
}

// White band at the bottom with an orange edge: the place for the edition logo.
void footer(QPainter &p, double width, double top, double bottom)
{
    // The white band fills from top to bottom, and its top 3 pixels are painted orange.
    p.fillRect(QRectF(0, top, width, bottom - top), white);
    p.fillRect(QRectF(0, top, width, 3), orange);
}

// Orange road sweeping from left to right under a car.
void road(QPainter &p, double left, double right, double y, double rise, double thick)
{
    // The upper edge runs from (left, y + rise) to (right, y - 0.1 rise). The lower edge lies
    // thick lower at the left but only 0.6 thick lower at the right, so the road narrows to the
    // right. With startAdvert's values (0, 300, 235, 7, 9), the left end spans 242 to 251 and the
    // right end 234.3 to 239.7.
    QPainterPath s;
    s.moveTo(left, y + rise);
    s.cubicTo(left + (right - left) * 0.35, y + rise * 0.2, left + (right - left) * 0.7, y, right, y - rise * 0.1);
    s.lineTo(right, y - rise * 0.1 + thick * 0.6);
    s.cubicTo(left + (right - left) * 0.7, y + thick * 0.8, left + (right - left) * 0.35, y + rise * 0.2 + thick,
              left, y + rise + thick);
    s.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(orange);
    p.drawPath(s);
}

// White speed streaks behind a car.
void streaks(QPainter &p, double right, double y, double scale)
{
    // Three lines end at x = right, spaced 11 * scale apart, each fading from transparent at its
    // left end to alpha 150 at the right. At scale 0.8 the lengths are 56, 38.4 and 48 and the
    // spacing is 8.8.
    p.save();
    const double lengths[] = {70, 48, 60};
    for (int i = 0; i < 3; ++i) {
        const double yy = y + i * 11 * scale;
        const double len = lengths[i] * scale;
        QLinearGradient g(right - len, 0, right, 0);
        g.setColorAt(0, QColor(255, 255, 255, 0));
        g.setColorAt(1, QColor(255, 255, 255, 150));
        p.setPen(QPen(QBrush(g), 3 * scale, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(right - len, yy), QPointF(right, yy));
    }
    p.restore();
}

QImage startAdvert()
{
    // 300 by 350 pixels: the backdrop covers y 0 to 262 and the footer 262 to 350.
    QImage img = canvas(300, 350, white);
    QPainter p(&img);
    prepare(p);
    blueBackdrop(p, QRectF(0, 0, 300, 262), QPointF(300, 40));

    drawWordmark(p, QPointF(26, 74), 46, white, orange);
    p.setFont(font(15, false));
    p.setPen(QColor(0xD2, 0xE0, 0xF3));
    p.drawText(QPointF(28, 102), QStringLiteral("Prodej vozidel a dílů"));
    p.setPen(Qt::NoPen);

    // Drawing order sets the layers: road, streaks and shadow first, with the car painted over
    // them.
    road(p, 0, 300, 235, 7, 9);
    // The streaks end at x 62, inside the car's rectangle, which starts at x 48.
    streaks(p, 62, 186, 0.8);
    // Soft shadow under the car.
    QRadialGradient shadow(QPointF(160, 232), 120);
    shadow.setColorAt(0, QColor(0, 0, 0, 70));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    p.setBrush(shadow);
    // A flat ellipse 240 wide and 18 high; the radial gradient of radius 120 fades to transparent
    // at its ends.
    p.drawEllipse(QPointF(160, 232), 120, 9);
    drawCar(p, QRectF(48, 152, 232, 82), white, blueSoft, ink, greyLight);

    footer(p, 300, 262, 350);
    return img;
}

QImage startPicture()
{
    QImage img = canvas(300, 350, white);
    QPainter p(&img);
    prepare(p);

    // The horizon splits the picture into sky above and ground below.
    const double horizon = 196;
    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0, QColor(0xF7, 0xF9, 0xFC));
    sky.setColorAt(1, blueLight);
    p.fillRect(QRectF(0, 0, 300, horizon), sky);
    QLinearGradient ground(0, horizon, 0, 350);
    ground.setColorAt(0, QColor(0xE3, 0xE8, 0xEF));
    ground.setColorAt(1, QColor(0xF3, 0xF5, 0xF8));
    p.fillRect(QRectF(0, horizon, 300, 350 - horizon), ground);

    // Gauge of a dashboard, faint, in the sky.
    const QPointF gc(150, 150);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x1F, 0x4E, 0x8C, 40), 6, Qt::SolidLine, Qt::FlatCap));
    // Arc angles are given in sixteenths of a degree: the blue arc spans 20 to 160 degrees and the
    // orange one 20 to 54.
    p.drawArc(QRectF(gc.x() - 110, gc.y() - 110, 220, 220), 20 * 16, 140 * 16);
    p.setPen(QPen(QColor(0xF2, 0x6F, 0x00, 110), 6, Qt::SolidLine, Qt::FlatCap));
    p.drawArc(QRectF(gc.x() - 110, gc.y() - 110, 220, 220), 20 * 16, 34 * 16);
    // Fifteen ticks every 10 degrees from 20 to 160; even ticks start at radius 88, odd ones at 94
    // and are thinner and fainter.
    for (int i = 0; i <= 14; ++i) {
        const double a = (20 + i * 10) * M_PI / 180;
        const double r1 = i % 2 ? 94 : 88, r2 = 100;
        p.setPen(QPen(QColor(0x1F, 0x4E, 0x8C, i % 2 ? 35 : 60), i % 2 ? 1.5 : 2.5, Qt::SolidLine, Qt::RoundCap));
        // The sine is subtracted because screen y grows downwards, which puts the arc above the
        // centre.
        p.drawLine(QPointF(gc.x() + r1 * std::cos(a), gc.y() - r1 * std::sin(a)),
                   QPointF(gc.x() + r2 * std::cos(a), gc.y() - r2 * std::sin(a)));
    }
    // Needle.
    const double na = 58 * M_PI / 180;
    // The needle, at 58 degrees and length 80, points just past the orange arc's end at 54
    // degrees.
    p.setPen(QPen(QColor(0xF2, 0x6F, 0x00, 150), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(gc, QPointF(gc.x() + 80 * std::cos(na), gc.y() - 80 * std::sin(na)));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1F, 0x4E, 0x8C, 60));
    p.drawEllipse(gc, 8, 8);

    // Soft hills on the horizon.
    QPainterPath hills;
    hills.moveTo(0, horizon);
    hills.cubicTo(40, horizon - 26, 90, horizon - 30, 130, horizon - 8);
    hills.cubicTo(170, horizon - 34, 240, horizon - 40, 300, horizon - 12);
    hills.lineTo(300, horizon);
    hills.closeSubpath();
    p.setBrush(QColor(0x9D, 0xBB, 0xE0, 110));
    p.drawPath(hills);

    // Road running to the horizon.
    const double vx = 150;
    // The road is 12 wide at the horizon around vx and spreads past both picture edges, to -40 and
    // 340, at the bottom.
    QPainterPath roadPath;
    roadPath.moveTo(vx - 6, horizon);
    roadPath.lineTo(vx + 6, horizon);
    roadPath.lineTo(300 + 40, 350);
    roadPath.lineTo(-40, 350);
    roadPath.closeSubpath();
    QLinearGradient asphalt(0, horizon, 0, 350);
    asphalt.setColorAt(0, QColor(0xC4, 0xCB, 0xD4));
    asphalt.setColorAt(1, QColor(0xA9, 0xB1, 0xBC));
    p.setBrush(asphalt);
    p.drawPath(roadPath);
    // Orange edge lines.
    p.setPen(QPen(QColor(0xF2, 0x6F, 0x00, 170), 2.5));
    p.drawLine(QPointF(vx - 5, horizon + 1), QPointF(-20, 350));
    p.drawLine(QPointF(vx + 5, horizon + 1), QPointF(320, 350));
    p.setPen(Qt::NoPen);
    // Dashed centre line in perspective.
    p.setBrush(white);
    // t is the fraction of the way from the horizon to the bottom. Dashes get longer as they come
    // nearer (len = 0.06 + 0.1 t), with a gap of 0.9 len after each, and t2 stops at the bottom.
    // Starting at t = 0.08: len is 0.068, the dash runs to 0.148 and the next dash starts at
    // 0.2092.
    for (double t = 0.08; t < 1.0;) {
        const double len = 0.06 + t * 0.1;
        const double t2 = std::min(1.0, t + len);
        auto at = [&](double tt, double half) {
            // The dash's half width grows from 0.3 at the horizon to 7.3 at the bottom, and y maps
            // t onto the range from horizon to 350.
            return QPointF(vx + half * (0.3 + tt * 7), horizon + tt * (350 - horizon));
        };
        QPolygonF dash;
        dash << at(t, -1) << at(t, 1) << at(t2, 1) << at(t2, -1);
        p.drawPolygon(dash);
        t = t2 + len * 0.9;
    }
    return img;
}

// Tall side picture: blue backdrop, a motif and the white footer for LOGO_SMALL.
QImage tallPicture(const std::function<void(QPainter &)> &motif)
{
    // 200 by 460 pixels: backdrop from 0 to 400 and footer from 400 to 460. The motif is drawn
    // between them, so the footer covers anything the motif draws below 400.
    QImage img = canvas(200, 460, white);
    QPainter p(&img);
    prepare(p);
    blueBackdrop(p, QRectF(0, 0, 200, 400), QPointF(200, 70));
    motif(p);
    footer(p, 200, 400, 460);
    return img;
}

QImage loginPicture()
{
    return tallPicture([](QPainter &p) {
        drawMark(p, QRectF(68, 92, 64, 64));
        road(p, 0, 200, 321, 7, 8);
        streaks(p, 40, 258, 0.6);
        QRadialGradient shadow(QPointF(120, 318), 90);
        shadow.setColorAt(0, QColor(0, 0, 0, 70));
        shadow.setColorAt(1, QColor(0, 0, 0, 0));
        p.setBrush(shadow);
        p.drawEllipse(QPointF(120, 318), 100, 7);
        // The car drives out of the picture on the right.
        drawCar(p, QRectF(40, 244, 200, 76), white, blueSoft, ink, greyLight);
    });
}

QImage wizardFinishPicture()
{
    return tallPicture([](QPainter &p) {
        // A car key with an orange tag, and a tick: the vehicle is ready.
        p.save();
        // The key is drawn in a frame moved to (92, 206) and turned 30 degrees counter-clockwise.
        p.translate(92, 206);
        p.rotate(-30);
        QPainterPath key;
        key.addRoundedRect(QRectF(-34, -44, 68, 62), 22, 22); // fob
        key.addRoundedRect(QRectF(-9, 14, 18, 16), 3, 3);     // collar
        QPainterPath blade;
        blade.moveTo(-6, 28);
        blade.lineTo(6, 28);
        blade.lineTo(6, 92);
        blade.lineTo(0, 100);
        blade.lineTo(-6, 92);
        blade.closeSubpath();
        key.addPath(blade);
        // Winding fill together with simplified merges fob, collar and blade into one outline, so
        // their overlaps leave no holes.
        key.setFillRule(Qt::WindingFill);
        p.setBrush(white);
        p.drawPath(key.simplified());
        // Buttons of the fob.
        p.setBrush(blueSoft);
        p.drawRoundedRect(QRectF(-18, -30, 36, 14), 6, 6);
        p.drawRoundedRect(QRectF(-18, -10, 36, 14), 6, 6);
        // Notches of the blade.
        p.setBrush(blue);
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(1, 44 + i * 14, 5, 6));
        // Ring and tag.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(greyLight, 5));
        p.drawEllipse(QPointF(0, -58), 14, 14);
        p.setPen(Qt::NoPen);
        // Restored before the tag, so the circle and the tick use unrotated picture coordinates.
        p.restore();

        p.setBrush(orange);
        // A circle of radius 30 centred at (148, 312), with the tick drawn inside it.
        p.drawEllipse(QPointF(148, 312), 30, 30);
        QPainterPath tick;
        tick.moveTo(134, 312);
        tick.lineTo(144, 323);
        tick.lineTo(163, 302);
        p.setPen(QPen(white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
        p.setPen(Qt::NoPen);
    });
}

QImage printLogo()
{
    // 220 by 80 pixels: the mark on the left, and the wordmark from x 76.
    QImage img = canvas(220, 80, white);
    QPainter p(&img);
    prepare(p);
    drawMark(p, QRectF(10, 12, 56, 56));
    drawWordmark(p, QPointF(76, 54), 34, blue, orange);
    return img;
}

QImage detailPlaceholder()
{
    // Only grey tones, so the placeholder stays muted.
    QImage img = canvas(160, 120, QColor(0xE6, 0xE9, 0xED));
    QPainter p(&img);
    prepare(p);
    const QColor car(0xC2, 0xC8, 0xD0);
    p.setBrush(QColor(0xDA, 0xDE, 0xE3));
    p.drawEllipse(QPointF(80, 84), 64, 5);
    drawCar(p, QRectF(20, 40, 120, 46), car, QColor(0xD9, 0xDD, 0xE2), QColor(0xAF, 0xB6, 0xBF), car);
    // Small camera: a photo is still to come.
    p.setBrush(QColor(0xB4, 0xBB, 0xC4));
    p.drawRoundedRect(QRectF(124, 12, 24, 17), 3, 3);
    p.drawRoundedRect(QRectF(130, 9, 9, 5), 1.5, 1.5);
    p.setBrush(QColor(0xE6, 0xE9, 0xED));
    p.drawEllipse(QPointF(136, 20.5), 5.5, 5.5);
    p.setBrush(QColor(0xB4, 0xBB, 0xC4));
    p.drawEllipse(QPointF(136, 20.5), 3, 3);
    return img;
}

// Sixteen 15 x 15 magazine badges on the fuchsia key, cut left to right.
QImage magazineLogos()
{
    struct Badge
    {
        QColor colour;
        const char *letter;
        int shape; // 0 rounded square, 1 circle, 2 square with orange bar
    };
    // The order in the array is the order on the strip: badge i fills pixels i*15 to i*15+14.
    const Badge badges[16] = {
        {blue, "A", 0},          {orange, "M", 0},         {green, "T", 1},          {red, "S", 0},
        {QColor(0x6A, 0x3D, 0x9A), "K", 1}, {QColor(0x00, 0x83, 0x8F), "B", 0}, {ink, "D", 2},
        {QColor(0xC9, 0x9A, 0x00), "P", 1}, {blueDark, "R", 2}, {QColor(0xB0, 0x30, 0x6E), "V", 0},
        {wood, "N", 1},          {blueMid, "O", 0},        {QColor(0x55, 0x7A, 0x20), "E", 2},
        {QColor(0x9E, 0x1B, 0x1B), "H", 1}, {QColor(0x3F, 0x4A, 0x9E), "Z", 0}, {grey, "L", 2},
    };
    // Sixteen badges at 15 pixels each make a 240-pixel strip.
    QImage img = canvas(240, 15);
    QPainter p(&img);
    prepare(p);
    for (int i = 0; i < 16; ++i) {
        const Badge &b = badges[i];
        // Each badge is inset 1 pixel in its 15 by 15 cell; for example, badge 3 covers x 46 to
        // 59.
        const QRectF cell(i * 15 + 1, 1, 13, 13);
        p.setPen(Qt::NoPen);
        p.setBrush(b.colour);
        if (b.shape == 1)
            p.drawEllipse(cell);
        else
            p.drawRoundedRect(cell, b.shape == 0 ? 3 : 1, b.shape == 0 ? 3 : 1);
        if (b.shape == 2) {
            p.setBrush(orange);
            // The orange bar fills the bottom 2.5 pixels of the cell.
            p.drawRect(QRectF(cell.left(), cell.bottom() - 2.5, cell.width(), 2.5));
        }
        QPainterPath letter;
        // The letter is built as a path, so its bounding box can centre it exactly in the cell.
        letter.addText(0, 0, font(9.5), QString::fromLatin1(b.letter));
        const QRectF lb = letter.boundingRect();
        // Letters of shape 2 move up 1.2 pixels to clear the orange bar.
        const double cy = b.shape == 2 ? cell.center().y() - 1.2 : cell.center().y();
        p.setBrush(white);
        p.drawPath(letter.translated(cell.center().x() - lb.center().x(), cy - lb.center().y()));
    }
    // Painting is ended explicitly before the image is returned.
    p.end();
    return img;
}

QImage editionLogo(int w, int h, double markSize, double textSize)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    prepare(p);
    // pad centres the mark vertically and is also its left margin; the text starts a fifth of the
    // mark's size after it. For LOGO_BIG (220, 60, 50, 38): pad 5, text from x 65, cap height
    // 27.74, baseline 43.87.
    const double pad = (h - markSize) / 2;
    drawMark(p, QRectF(pad, pad, markSize, markSize));
    const double textLeft = pad + markSize + markSize * 0.2;
    // Baseline so that capitals sit centred on the mark.
    const double capHeight = textSize * 0.73;
    drawWordmark(p, QPointF(textLeft, h / 2.0 + capHeight / 2), textSize, blue, orange);
    return img;
}

} // namespace

// Builds each picture of this file under its resource name: the photo-like pictures as JPEG, the
// badge strip as a keyed GIF, and the two edition logos as GIF.
QList<Picture> drawCustomPictures()
{
    QList<Picture> list;
    list << jpeg("_custom/LOGO_LOAD01", startAdvert());
    list << jpeg("_custom/LOGO_LOAD02", startPicture());
    list << jpeg("_custom/LOGO_LOGIN", loginPicture());
    list << jpeg("_custom/LOGO_PRINT", printLogo());
    list << jpeg("_custom/LOGO_DETAIL", detailPlaceholder());
    list << jpeg("_custom/LOGO_NEWCAR3", wizardFinishPicture());
    list << keyedGif("_custom/LOGO_MAGS", magazineLogos());

    // The edition logos lie on white (the footers of the pictures above).
    Picture big = gif("LOGO_BIG", editionLogo(220, 60, 50, 38), 0xFFFFFFFF);
    // second is set to true on both edition logos alike.
    big.second = true;
    Picture small = gif("LOGO_SMALL", editionLogo(120, 32, 26, 20), 0xFFFFFFFF);
    small.second = true;
    list << big << small;
    return list;
}
