#pragma once
// The report engine: a layout filled from named data sources is laid out
// into pages of positioned draw operations (paginate), which are then painted
// on any device (render): the printer, a PDF file or the preview's images.
// Pagination measures text with the fonts at a fixed scale, so the same
// layout and data give the same pages on every device.
#include "output/reportlayout.h"

#include <QImage>
#include <QList>
#include <QString>

class QPainter;
class QPagedPaintDevice;

namespace report {

// The data a report is filled from. A source with records ("dataCar") is
// walked with first / next / eof; every source answers value(), for the
// current record where it has records. Names it does not know give "".
class ReportData
{
public:
    virtual ~ReportData() = default;
    virtual bool first(const QString &source) = 0; // false when the source has no records
    virtual bool next(const QString &source) = 0;  // false at the end
    virtual bool eof(const QString &source) const = 0;
    virtual QString value(const QString &source, const QString &name) = 0;
};

// One thing to paint, in millimetres from the page's top left corner.
struct DrawOp {
    ItemKind kind = ItemKind::Text;
    QRectF rect;
    QString text;          // text; for a picture the file path
    FontSpec font;
    Qt::Alignment align;
    bool wrap = true;
    bool keepAspect = true;
    bool repeated = false; // from a page header or footer: the same picture on every page
    bool cut = false;      // a text that did not fit its box even at its smallest size: elided
    QColor color;
    QColor fill;
    double lineWidth = 0;
    double radius = 0;
};

struct Page {
    QList<DrawOp> ops;
};

struct PageSet {
    QString title;
    QSizeF pageSize{210, 297}; // mm
    QList<Page> pages;
    int pageCount() const { return int(pages.size()); }
};

// Expands the "[source.name]" fields of a text ("[[" writes "["); a field
// whose source is not a plain name stays as written. "[source.name|group]"
// groups the value's whole numbers by thousands as Czech writes them.
QString expandFields(const QString &text, ReportData &data);

// Lays the layout out: page header at the top of every page, the title
// bands once, the data bands once per record of the layout's source, the
// summary bands, the page footer at the bottom of every page; "[page]" and
// "[pages]" become the page number and the page count. A band that does not
// fit the rest of the page starts a new one.
PageSet paginate(const LayoutDoc &layout, ReportData &data);

// Paints one page, scaled to fill target (device coordinates) on painter.
void renderPage(const PageSet &pages, int index, QPainter &painter, const QRectF &target);
// One page as an image of that width in pixels (the preview).
QImage renderPageImage(const PageSet &pages, int index, int widthPx);
// Every page on a paged device (printer or PDF writer) whose page size and
// margins the caller set; false when the painter could not start.
bool renderAll(const PageSet &pages, QPagedPaintDevice &device);

// Writes the pages as a PDF file: the title given, author "Motrix", subject
// "Motrix - PDF Export", creator "Motrix"; no password, so printing,
// changing, copying and annotating are all allowed. The file appears only
// when it is complete; false with *error filled otherwise.
bool writePdf(const PageSet &pages, const QString &file, QString *error = nullptr);

} // namespace report
