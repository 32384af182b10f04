/*
 * Turns a parsed layout and its data into pages of positioned draw operations, then paints them or
 * writes them as a PDF. Paginator walks the bands in this order: title, page headers, data bands
 * once per record, then summary. For each band it calls layoutBand, which expands fields, grows or
 * fits texts and stacks the items. When a band would pass the body's bottom, the footers are
 * placed and a new page starts. Page numbers stay as marker characters until every page exists.
 * Renderer paints a page's operations scaled to a target rectangle, and writePdf renders into
 * memory before saving.
 */
#include "output/reportengine.h"

#include "platform/czechnumber.h"

#include <QBuffer>
#include <QDateTime>
#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace report {

namespace {

// Layout units: a hundredth of a millimetre. Fonts are sized in these units,
// so measuring and painting agree on every device.
constexpr double kUnitsPerMm = 100.0;
// Converts points to millimetres, since one point is 1/72 inch: 10 pt is 10 × 25.4 / 72 ≈ 3.53 mm,
// or 353 layout units.
constexpr double kMmPerPoint = 25.4 / 72.0;

// Page fields stand in the texts as these until the page count is known.
const QChar kPageMark(0x01);
// cleanValue turns every control character below 0x20 except line breaks and tabs into a blank, so
// only markPageFields can put these two marks into a text.
const QChar kPagesMark(0x02);

// A font and its metrics, made once per family, size and style: a report
// has a handful of fonts and thousands of texts.
struct FontEntry {
    QFont font;
    QFontMetricsF metrics;
};

// Keys on family, size, bold and italic. Colour is not part of the key because the painter's pen
// sets it. The cache owns each entry, so a returned reference lives as long as the cache does.
class FontCache
{
public:
    const FontEntry &get(const FontSpec &f)
    {
        const QString key = QStringLiteral("%1|%2|%3%4").arg(f.family).arg(f.size).arg(f.bold).arg(f.italic);
        auto it = m_fonts.find(key);
        if (it != m_fonts.end())
            return *it->second;
        QFont font(f.family);
        // The pixel size is the point size in layout units, rounded and at least 1: 10 pt becomes
        // qRound(10 × 0.3528 × 100) = 353. One font pixel is then one layout unit, and with
        // hinting off, advances measured here match those painted at any scale.
        font.setPixelSize(std::max(1, qRound(f.size * kMmPerPoint * kUnitsPerMm)));
        font.setBold(f.bold);
        font.setItalic(f.italic);
        font.setHintingPreference(QFont::PreferNoHinting);
        return *m_fonts.emplace(key, std::make_unique<FontEntry>(FontEntry{font, QFontMetricsF(font)})).first->second;
    }

private:
    std::map<QString, std::unique_ptr<FontEntry>> m_fonts;
};

// The item's alignment bits, plus word wrap when the text wraps. Measuring and drawing pass the
// same flags, so the measured height is the painted one.
int textFlags(const DrawOp &op)
{
    return int(op.align) | (op.wrap ? Qt::TextWordWrap : 0);
}

// Height in mm the text needs at that width.
double textHeight(const DrawOp &op, FontCache &fonts)
{
    const QFontMetricsF &fm = fonts.get(op.font).metrics;
    // Measures within the box width and an effectively unlimited height, so the bounding height is
    // what the whole wrapped text needs. Dividing by 100 turns it back into millimetres.
    const QRectF r = fm.boundingRect(QRectF(0, 0, op.rect.width() * kUnitsPerMm, 1e8), textFlags(op), op.text);
    return r.height() / kUnitsPerMm + 0.3; // a little air below the last line
}

// A wrapped text that does not fit its height keeps the whole lines that
// fit, the last one ending in an ellipsis, instead of showing half a line.
QString fitToHeight(const DrawOp &op, FontCache &fonts)
{
    const FontEntry &entry = fonts.get(op.font);
    const QFont &font = entry.font;
    const QFontMetricsF &fm = entry.metrics;
    const double width = op.rect.width() * kUnitsPerMm;
    const double height = op.rect.height() * kUnitsPerMm;
    // Most texts are one short line: no layout needed to know they fit
    // (the widest glyph times the length is a bound that needs no shaping).
    if (fm.height() <= height * 1.02 && !op.text.contains(QLatin1Char('\n')) &&
        (op.text.size() * fm.maxWidth() <= width || fm.horizontalAdvance(op.text) <= width))
        return op.text;
    // Line breaks become Unicode line separators so that QTextLayout breaks there. The replacement
    // keeps the length, so positions in the layout index op.text directly, as the mid and left
    // calls below need.
    QString measured = op.text;
    measured.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(measured, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    // y is the height laid so far. shown is the end of the last whole line that fits, and
    // lastStart is that line's start.
    double y = 0;
    int shown = 0;
    int lastStart = 0;
    bool cut = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The 2 % slack lets a line that overshoots only by rounding still count. The first line
        // past it ends the loop and marks the text as cut.
        if (y + line.height() > height * 1.02) {
            cut = true;
            break;
        }
        y += line.height();
        lastStart = line.textStart();
        shown = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // An uncut text comes back as it is. When not even the first line fits (shown is 0), the text
    // also comes back whole.
    if (!cut || shown == 0)
        return op.text;
    const QString ellipsis(QChar(0x2026));
    // The last fitting line drops words from its end until it fits the width with the ellipsis.
    // Example: "Praha, Brno" too wide becomes "Praha,", then loses the comma, giving "Praha…". A
    // line with no blank after its first character empties entirely.
    QString last = op.text.mid(lastStart, shown - lastStart).trimmed();
    while (!last.isEmpty() && fm.horizontalAdvance(last + ellipsis) > width) {
        const int blank = int(last.lastIndexOf(QLatin1Char(' ')));
        last = blank > 0 ? last.left(blank) : QString();
    }
    while (last.endsWith(QLatin1Char(',')) || last.endsWith(QLatin1Char(' ')))
        last.chop(1);
    // The result is every earlier whole line as in the original text, then the shortened last line
    // and the ellipsis.
    return op.text.left(lastStart) + last + ellipsis;
}

// True when the text shows whole in its box: one line (wrap="no") no wider
// than the box, or wrapped lines no higher than it, each word within the width.
bool textFits(const DrawOp &op, FontCache &fonts)
{
    const QFontMetricsF &fm = fonts.get(op.font).metrics;
    // The 0.1 % width and 2 % height slack absorb rounding, so a text measured at exactly its box
    // size still fits.
    const double width = op.rect.width() * kUnitsPerMm * 1.001;
    const double height = op.rect.height() * kUnitsPerMm * 1.02;
    const bool oneLine = !op.text.contains(QLatin1Char('\n'));
    // A single line that fits both ways fits whether or not it wraps, so no wrapped measuring is
    // needed.
    if (oneLine && fm.height() <= height && fm.horizontalAdvance(op.text) <= width)
        return true;
    // Without wrapping, lines break only at "\n". The widest line must fit the width, and the
    // first line's height plus one line spacing per further line must fit the height.
    if (!op.wrap) {
        const QStringList lines = op.text.split(QLatin1Char('\n'));
        double widest = 0;
        for (const QString &l : lines)
            widest = std::max(widest, fm.horizontalAdvance(l));
        return widest <= width && fm.height() + (lines.size() - 1) * fm.lineSpacing() <= height;
    }
    // The bounding width passes the box only when a word is longer than the width, and that counts
    // as not fitting.
    const QRectF r = fm.boundingRect(QRectF(0, 0, op.rect.width() * kUnitsPerMm, 1e8), textFlags(op), op.text);
    return r.height() <= height && r.width() <= width;
}

// Fits a text into its box: a shrinking text takes smaller fonts down to its
// minimum; what still does not fit is elided and marked cut.
void fitText(DrawOp &op, const Item &item, FontCache &fonts)
{
    if (textFits(op, fonts))
        return;
    if (item.shrink) {
        // The floor is minSize capped at the current size, or half the size when none is set: 12
        // pt without minSize may go down to 6 pt.
        const double least = item.minSize > 0 ? std::min(item.minSize, op.font.size) : op.font.size / 2;
        // Straight to the size the width asks for, then in half points.
        const QFontMetricsF &fm = fonts.get(op.font).metrics;
        const double advance = fm.horizontalAdvance(op.text);
        if (!op.wrap && advance > 0) {
            // A single unwrapped line scales linearly with size. Example: a 12 pt text 1200 units
            // wide in a 900-unit box guesses 9, which rounds down to half a point and gains 0.5,
            // giving 9.5. The loop then steps down in half points until the text fits or reaches
            // the floor.
            const double guess = op.font.size * op.rect.width() * kUnitsPerMm / advance;
            op.font.size = std::max(least, std::floor(guess * 2) / 2 + 0.5);
        }
        while (!textFits(op, fonts) && op.font.size > least)
            op.font.size = std::max(least, op.font.size - 0.5);
        if (textFits(op, fonts))
            return;
    }
    // Still too big, the text is marked cut. A wrapped text keeps its whole lines ending in an
    // ellipsis; an unwrapped one keeps only its first line, elided at the right to the box width.
    op.cut = true;
    if (op.wrap) {
        op.text = fitToHeight(op, fonts);
    } else {
        const QFontMetricsF &fm = fonts.get(op.font).metrics;
        op.text = fm.elidedText(op.text.section(QLatin1Char('\n'), 0, 0), Qt::ElideRight,
                                op.rect.width() * kUnitsPerMm);
    }
}

// Data values are plain text: control characters other than line breaks and
// tabs go, so a value never forges a page field.
QString cleanValue(QString v)
{
    // Each such character becomes a blank, so the value keeps its length and the page marks 0x01
    // and 0x02 cannot come from data.
    for (QChar &c : v)
        if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
            c = QLatin1Char(' ');
    v.remove(QLatin1Char('\r'));
    return v;
}

// Runs before expandFields, so "[page]" written inside a data value stays plain text and never
// becomes a page number.
QString markPageFields(QString text)
{
    text.replace(QLatin1String("[pages]"), QString(kPagesMark));
    text.replace(QLatin1String("[page]"), QString(kPageMark));
    return text;
}

// A band laid out relative to its own top: its operations in band coordinates and the height it
// takes, which includes what its growing texts add.
struct PlacedBand {
    QList<DrawOp> ops;
    double height = 0;
};

// Lays out one band's items by their top edge, with the stable sort keeping file order among equal
// tops. A growing text pushes down only the items whose top is at or below its original bottom. It
// moves them by its own shift plus its extra height; items beside it stay. Example: a text at y 0,
// 5 mm high, needing 12 mm grows by 7, so an item at y 6 moves to 13 and the band grows by 7.
PlacedBand layoutBand(const Band &band, ReportData &data, bool repeated, FontCache &fonts)
{
    struct Grown {
        double top, bottom, shift, extra;
    };
    PlacedBand out;
    QList<int> order(band.items.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // Uses the smaller of the two y values, so a line drawn upwards sorts by its higher end.
    auto top = [&](int i) {
        const QRectF &r = band.items.at(i).rect;
        return std::min(r.top(), r.bottom());
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return top(a) < top(b); });

    QList<Grown> grown;
    double bottomShift = 0;
    for (int i : order) {
        const Item &item = band.items.at(i);
        DrawOp op;
        op.kind = item.kind;
        op.rect = item.rect;
        op.font = item.font;
        op.align = item.align;
        op.wrap = item.wrap;
        op.keepAspect = item.keepAspect;
        op.repeated = repeated;
        op.color = item.color;
        op.fill = item.fill;
        op.lineWidth = item.lineWidth;
        op.radius = item.radius;
        if (item.kind == ItemKind::Text || item.kind == ItemKind::Picture) {
            // Pictures go through the same expansion, so a picture path can be built from data
            // fields.
            op.text = expandFields(markPageFields(item.text), data);
            if (item.kind == ItemKind::Text)
                op.text = op.text.trimmed();
            // An empty picture leaves its place blank; an empty text too, unless it has a background or frame.
            if (op.text.isEmpty() && (item.kind == ItemKind::Picture || (!op.fill.isValid() && op.lineWidth <= 0)))
                continue;
        }
        double shift = 0;
        const double itemTop = top(i);
        // The 0.01 mm tolerance lets an item that starts exactly at a grown text's bottom count as
        // below it. The largest push among all grown texts above the item wins.
        for (const Grown &g : std::as_const(grown))
            if (g.bottom <= itemTop + 0.01)
                shift = std::max(shift, g.shift + g.extra);
        op.rect.translate(0, shift);
        // Growing texts only gain height and are never elided. Every other non-empty text is
        // fitted into its fixed box.
        if (item.kind == ItemKind::Text && item.grow && !op.text.isEmpty()) {
            const double extra = std::max(0.0, textHeight(op, fonts) - item.rect.height());
            if (extra > 0) {
                op.rect.setHeight(op.rect.height() + extra);
                grown.append({itemTop, itemTop + item.rect.height(), shift, extra});
                bottomShift = std::max(bottomShift, shift + extra);
            }
        } else if (item.kind == ItemKind::Text && !op.text.isEmpty()) {
            fitText(op, item, fonts);
        }
        out.ops.append(op);
    }
    out.height = band.height + bottomShift;
    return out;
}

// Holds the state of one pagination. m_y is the next free position in mm from the page top,
// m_pageEmpty says no body band is on the current page yet, and m_set collects the pages. run
// moves the page set out, so each Paginator serves one run.
class Paginator
{
public:
    // The body ends above the sum of every page footer band's declared height.
    Paginator(const LayoutDoc &layout, ReportData &data) : m_layout(layout), m_data(data)
    {
        m_set.title = layout.name;
        m_set.pageSize = layout.pageSize;
        for (const Band &b : layout.bands)
            if (b.kind == BandKind::PageFooter)
                m_footerHeight += b.height;
    }

    PageSet run()
    {
        // The title comes first on the first page, the page header below it.
        m_set.pages.append(Page());
        m_y = m_layout.margins.top();
        place(BandKind::Title);
        placeHeaders();
        // The title does not count as filling the page, so a data band with breakBefore still
        // prints on the first page.
        m_pageEmpty = true;
        bool breakPending = false;
        // Every printable data band is placed once per record, in layout order. A breakAfter on
        // one band, even the last of a record, or a breakBefore on the next band starts a new
        // page. It never does so while the page has no body band yet, so no break leaves a blank
        // page.
        if (m_data.first(m_layout.source)) {
            while (!m_data.eof(m_layout.source)) {
                for (const Band &b : m_layout.bands) {
                    if (b.kind != BandKind::Data || !printable(b))
                        continue;
                    if ((breakPending || b.breakBefore) && !m_pageEmpty)
                        newPage();
                    breakPending = false;
                    placeBand(b);
                    breakPending = b.breakAfter;
                }
                m_data.next(m_layout.source);
            }
        }
        // The summary goes after the last record, then the last page's footers. Page fields come
        // last, once the page count is final.
        place(BandKind::Summary);
        finishPage();
        fillPageFields();
        return std::move(m_set);
    }

private:
    double bodyBottom() const { return m_layout.pageSize.height() - m_layout.margins.bottom() - m_footerHeight; }

    void place(BandKind kind)
    {
        for (const Band &b : m_layout.bands)
            if (b.kind == kind && printable(b)) {
                if (b.breakBefore && !m_pageEmpty)
                    newPage();
                placeBand(b);
            }
    }

    // A band prints when it has no printIf, or when the condition expands to non-blank text for
    // the current record. Example: printIf="[src.note]" skips records with an empty note.
    bool printable(const Band &b)
    {
        return b.printIf.isEmpty() || !expandFields(b.printIf, m_data).trimmed().isEmpty();
    }

    void placeBand(const Band &b)
    {
        if (!printable(b))
            return;
        PlacedBand placed = layoutBand(b, m_data, false, m_fonts);
        // A band that would pass the body's bottom moves to a new page. On a page that is still
        // empty it is placed where it is, so a band taller than the body does not start page after
        // page.
        if (m_y + placed.height > bodyBottom() + 0.01 && !m_pageEmpty)
            newPage();
        put(placed, m_y);
        m_y += placed.height;
        m_pageEmpty = false;
    }

    // Operations are copied and moved from band coordinates to page coordinates by the left margin
    // and the band's top.
    void put(const PlacedBand &placed, double y)
    {
        Page &page = m_set.pages.last();
        for (DrawOp op : placed.ops) {
            op.rect.translate(m_layout.margins.left(), y);
            page.ops.append(op);
        }
    }

    void startPage()
    {
        m_set.pages.append(Page());
        m_y = m_layout.margins.top();
        placeHeaders();
        m_pageEmpty = true;
    }

    // Page headers go on every page without checking printIf. They are marked repeated, so their
    // pictures are decoded once per Renderer.
    void placeHeaders()
    {
        for (const Band &b : m_layout.bands)
            if (b.kind == BandKind::PageHeader) {
                const PlacedBand placed = layoutBand(b, m_data, true, m_fonts);
                put(placed, m_y);
                m_y += placed.height;
            }
    }

    // Footers stack downwards from the body's bottom by their declared heights, ignoring any
    // growth of their texts.
    void finishPage()
    {
        double y = bodyBottom();
        for (const Band &b : m_layout.bands)
            if (b.kind == BandKind::PageFooter) {
                PlacedBand placed = layoutBand(b, m_data, true, m_fonts);
                put(placed, y);
                y += b.height;
            }
    }

    void newPage()
    {
        finishPage();
        startPage();
    }

    // Each page gets its own number, so "Page [page] of [pages]" on page 2 of 5 reads "Page 2 of
    // 5".
    void fillPageFields()
    {
        const QString count = QString::number(m_set.pages.size());
        for (int p = 0; p < m_set.pages.size(); ++p)
            for (DrawOp &op : m_set.pages[p].ops)
                if (op.kind == ItemKind::Text) {
                    op.text.replace(kPagesMark, count);
                    op.text.replace(kPageMark, QString::number(p + 1));
                }
    }

    const LayoutDoc &m_layout;
    ReportData &m_data;
    FontCache m_fonts;
    PageSet m_set;
    double m_y = 0;
    double m_footerHeight = 0;
    bool m_pageEmpty = true;
};

// Paints pages; pictures of page headers and footers are decoded once.
class Renderer
{
public:
    // Moves the painter to the target's corner and scales it, so one layout unit spans pxPerMm /
    // 100 device pixels. The vertical scale is computed on its own, so a target of another aspect
    // stretches the page. Example: A4 into 1240 px gives about 5.9 px per mm. The painter state is
    // restored afterwards.
    void page(const PageSet &pages, int index, QPainter &p, const QRectF &target)
    {
        if (index < 0 || index >= pages.pageCount())
            return;
        const double pxPerMm = target.width() / pages.pageSize.width();
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(target.topLeft());
        p.scale(pxPerMm / kUnitsPerMm, target.height() / pages.pageSize.height() / kUnitsPerMm);
        for (const DrawOp &op : pages.pages.at(index).ops)
            draw(op, p, pxPerMm);
        p.restore();
    }

private:
    static QRectF units(const QRectF &mm)
    {
        return QRectF(mm.x() * kUnitsPerMm, mm.y() * kUnitsPerMm, mm.width() * kUnitsPerMm, mm.height() * kUnitsPerMm);
    }

    // The width is in layout units. Flat caps and miter joins keep lines and frames ending exactly
    // at their coordinates.
    static QPen pen(const DrawOp &op)
    {
        QPen pen(op.color, op.lineWidth * kUnitsPerMm);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        return pen;
    }

    void frame(const DrawOp &op, QPainter &p)
    {
        const QRectF r = units(op.rect);
        p.setPen(op.lineWidth > 0 ? pen(op) : QPen(Qt::NoPen));
        p.setBrush(op.fill.isValid() ? QBrush(op.fill) : QBrush(Qt::NoBrush));
        if (op.radius > 0)
            p.drawRoundedRect(r, op.radius * kUnitsPerMm, op.radius * kUnitsPerMm);
        else
            p.drawRect(r);
    }

    void draw(const DrawOp &op, QPainter &p, double pxPerMm)
    {
        switch (op.kind) {
        case ItemKind::Line:
            p.setPen(pen(op));
            // A line keeps its first point in the rectangle's top left and its second in the
            // bottom right, even when the size is negative. Rebuilding from those two corners
            // therefore draws from (x1, y1) to (x2, y2).
            p.drawLine(units(QRectF(op.rect.topLeft(), op.rect.bottomRight())).topLeft(),
                       units(QRectF(op.rect.topLeft(), op.rect.bottomRight())).bottomRight());
            break;
        case ItemKind::Box:
            frame(op, p);
            break;
        case ItemKind::Text:
            // The background and frame are painted before the text so the text stays on top.
            if (op.fill.isValid() || op.lineWidth > 0)
                frame(op, p);
            if (!op.text.isEmpty()) {
                p.setFont(m_fonts.get(op.font).font);
                p.setPen(op.font.color);
                p.drawText(units(op.rect), textFlags(op), op.text);
            }
            break;
        case ItemKind::Picture:
            picture(op, p, pxPerMm);
            break;
        }
    }

    // Example: a 50 × 40 mm photo on a 300 dpi PDF page (11.8 px per mm) is capped at 5.9 px per
    // mm, so it decodes to 295 × 236 pixels.
    void picture(const DrawOp &op, QPainter &p, double pxPerMm)
    {
        // Photos go to the device at no more than 150 dots per inch: sharp on
        // paper, and a report of a thousand photos stays quick to write.
        const QSize target((op.rect.size() * std::min(pxPerMm, 150 / 25.4)).toSize());
        QImage img;
        // Only header and footer pictures are cached, keyed by path. Body pictures are decoded on
        // every draw.
        if (op.repeated && m_cache.contains(op.text)) {
            img = m_cache.value(op.text);
        } else {
            QImageReader reader(op.text);
            reader.setAutoTransform(true);
            const QSize size = reader.size();
            // Decode no bigger than the page shows it (JPEG scales while decoding).
            if (size.isValid() && target.width() > 0 && (size.width() > target.width() || size.height() > target.height()))
                reader.setScaledSize(size.scaled(target, Qt::KeepAspectRatio));
            img = reader.read();
            if (op.repeated)
                m_cache.insert(op.text, img);
        }
        if (op.fill.isValid())
            p.fillRect(units(op.rect), op.fill);
        // An unreadable file yields a null image, so only the fill and the frame are drawn.
        if (!img.isNull()) {
            QRectF r = op.rect;
            // With keepAspect the picture is scaled to fit and centred. Example: a square picture
            // in a 40 × 20 mm box becomes 20 × 20 mm, 10 mm from the left.
            if (op.keepAspect) {
                const QSizeF fitted = QSizeF(img.size()).scaled(r.size(), Qt::KeepAspectRatio);
                r = QRectF(r.x() + (r.width() - fitted.width()) / 2, r.y() + (r.height() - fitted.height()) / 2,
                           fitted.width(), fitted.height());
            }
            p.drawImage(units(r), img);
        }
        if (op.lineWidth > 0) {
            p.setPen(pen(op));
            p.setBrush(Qt::NoBrush);
            p.drawRect(units(op.rect));
        }
    }

    QHash<QString, QImage> m_cache;
    FontCache m_fonts;
};

// Writes a PDF text string in UTF-16BE hex: the FEFF byte order mark, then four upper-case hex
// digits per UTF-16 unit. For example, "A" gives <FEFF0041>.
QByteArray pdfText(const QString &text)
{
    QByteArray out("<FEFF");
    for (QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out + '>';
}

// Qt writes no author or subject; an incremental update replaces the
// document information dictionary with one that has them.
bool addDocumentInfo(QByteArray &pdf, const QString &title)
{
    // The last trailer and startxref describe the file as written, and the trailer must come
    // before startxref.
    const int sx = pdf.lastIndexOf("startxref");
    const int tr = pdf.lastIndexOf("trailer");
    if (sx < 0 || tr < 0 || tr > sx)
        return false;
    static const QRegularExpression startRe(QStringLiteral("startxref\\s+(\\d+)"));
    static const QRegularExpression sizeRe(QStringLiteral("/Size\\s+(\\d+)"));
    static const QRegularExpression rootRe(QStringLiteral("/Root\\s+(\\d+)\\s+0\\s+R"));
    static const QRegularExpression infoRe(QStringLiteral("/Info\\s+(\\d+)\\s+0\\s+R"));
    const QString trailer = QString::fromLatin1(pdf.mid(tr, sx - tr));
    const auto start = startRe.match(QString::fromLatin1(pdf.mid(sx)));
    const auto size = sizeRe.match(trailer);
    const auto root = rootRe.match(trailer);
    const auto info = infoRe.match(trailer);
    if (!start.hasMatch() || !size.hasMatch() || !root.hasMatch())
        return false;
    // The new dictionary reuses the existing Info object number, so it replaces that object.
    // Without one, it takes the number /Size, the first unused, and /Size grows by one.
    int infoObj = info.hasMatch() ? info.captured(1).toInt() : size.captured(1).toInt();
    const int newSize = std::max(size.captured(1).toInt(), infoObj + 1);
    if (!pdf.endsWith('\n'))
        pdf += '\n';
    // The byte offset where the new object starts, which the cross-reference entry records.
    const qint64 offset = pdf.size();
    pdf += QByteArray::number(infoObj) + " 0 obj\n<<\n/Title " + pdfText(title) + "\n/Author " + pdfText(QStringLiteral("Motrix")) +
           "\n/Subject " + pdfText(QStringLiteral("Motrix - PDF Export")) + "\n/Creator " + pdfText(QStringLiteral("Motrix")) +
           "\n/Producer " + pdfText(QStringLiteral("Motrix (Qt " QT_VERSION_STR ")")) + "\n/CreationDate (D:" +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + ")\n>>\nendobj\n";
    const qint64 xref = pdf.size();
    // Appends one cross-reference entry for that object, exactly 20 bytes as PDF requires. The new
    // trailer keeps Root, names the new Info and points /Prev at the previous table, so readers
    // still find every other object.
    pdf += "xref\n" + QByteArray::number(infoObj) + " 1\n" + QByteArray::number(offset).rightJustified(10, '0') +
           " 00000 n \ntrailer\n<<\n/Size " + QByteArray::number(newSize) + "\n/Root " + root.captured(1).toLatin1() +
           " 0 R\n/Info " + QByteArray::number(infoObj) + " 0 R\n/Prev " + start.captured(1).toLatin1() +
           "\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return true;
}

} // namespace

QString expandFields(const QString &text, ReportData &data)
{
    // A text without "[" has no fields and is returned without copying.
    if (!text.contains(QLatin1Char('[')))
        return text;
    QString out;
    out.reserve(text.size() + 32);
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('[')) {
            out += c;
            ++i;
            continue;
        }
        // "[[" writes a single "[", so a literal field can be written as "[[src.name]".
        if (i + 1 < n && text.at(i + 1) == QLatin1Char('[')) {
            out += QLatin1Char('[');
            i += 2;
            continue;
        }
        const int close = int(text.indexOf(QLatin1Char(']'), i + 1));
        const int dot = int(text.indexOf(QLatin1Char('.'), i + 1));
        // A field needs a "]" after the "[", and its first dot must leave at least one character
        // on each side. The source part must be letters, digits or underscores. Otherwise the "["
        // is copied and scanning goes on at the next character.
        bool field = close > 0 && dot > i + 1 && dot < close - 1;
        for (int k = i + 1; field && k < dot; ++k) {
            const QChar s = text.at(k);
            field = s.isLetterOrNumber() || s == QLatin1Char('_');
        }
        if (!field) {
            out += c;
            ++i;
            continue;
        }
        // "[source.name|group]": the value's whole numbers grouped by thousands the Czech way.
        QString name = text.mid(dot + 1, close - dot - 1);
        const qsizetype bar = name.indexOf(QLatin1Char('|'));
        const QString option = bar < 0 ? QString() : name.mid(bar + 1).trimmed();
        if (bar >= 0)
            name.truncate(bar);
        // The value is cleaned of control characters before grouping, and scanning resumes after
        // the "]".
        QString value = cleanValue(data.value(text.mid(i + 1, dot - i - 1), name));
        if (option == QLatin1String("group"))
            value = czech::groupNumbers(value);
        out += value;
        i = close + 1;
    }
    return out;
}

PageSet paginate(const LayoutDoc &layout, ReportData &data)
{
    // A fresh Paginator per call, so no state carries from one report to the next.
    return Paginator(layout, data).run();
}

void renderPage(const PageSet &pages, int index, QPainter &painter, const QRectF &target)
{
    // A new Renderer per call, so header pictures are decoded again for each page painted this
    // way.
    Renderer().page(pages, index, painter, target);
}

QImage renderPageImage(const PageSet &pages, int index, int widthPx)
{
    // The height follows the page's aspect: A4 at 800 px gives qRound(800 × 297 / 210) = 1131. A
    // white fill is needed because pages paint nothing behind their items.
    const int height = qRound(widthPx * pages.pageSize.height() / pages.pageSize.width());
    QImage img(std::max(1, widthPx), std::max(1, height), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    renderPage(pages, index, p, QRectF(0, 0, img.width(), img.height()));
    return img;
}

bool renderAll(const PageSet &pages, QPagedPaintDevice &device)
{
    QPainter p;
    if (!p.begin(&device))
        return false;
    // One Renderer for every page shares its font and picture caches. Every page but the first
    // starts with newPage.
    Renderer r;
    // The device's paint rectangle is the full page: the layout has its own margins.
    const QRectF target(0, 0, device.width(), device.height());
    for (int i = 0; i < pages.pageCount(); ++i) {
        if (i > 0)
            device.newPage();
        r.page(pages, i, p, target);
    }
    return p.end();
}

bool writePdf(const PageSet &pages, const QString &file, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QBuffer buffer;
    // The PDF is drawn into memory, and the block destroys the writer before the bytes are read.
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // An exact page size in millimetres and zero margins make the device's paint rectangle the
        // whole page, which renderAll fills.
        writer.setPageSize(QPageSize(pages.pageSize, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setTitle(pages.title);
        writer.setCreator(QStringLiteral("Motrix"));
        if (!renderAll(pages, writer))
            return fail(QStringLiteral("the PDF could not be drawn"));
    }
    QByteArray pdf = buffer.data();
    if (!addDocumentInfo(pdf, pages.title))
        return fail(QStringLiteral("the PDF has no trailer"));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file untouched.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit())
        return fail(QStringLiteral("%1: %2").arg(file, out.errorString()));
    return true;
}

} // namespace report
