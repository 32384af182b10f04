#pragma once
// Report layouts: the XML files of the Export folder that describe a printed
// report as bands of objects (docs/report-layouts.md is the format's manual).
// This is pure data: geometry in millimetres, fonts in points, and the texts
// with their "[source.name]" fields still unexpanded.
#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace report {

// One thing wrong with a layout or a run: where (file, line) and what.
struct Problem {
    QString where;
    QString what;
};
using Problems = QList<Problem>;

struct FontSpec {
    QString family = QStringLiteral("DejaVu Sans");
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black;
};

enum class ItemKind { Text, Picture, Line, Box };

struct Item {
    ItemKind kind = ItemKind::Text;
    QString name;          // found by name (the description's font size)
    QRectF rect;           // mm, relative to the band; a line runs from topLeft to bottomRight
    QString text;          // text: with [source.name] fields; picture: the file path, usually a field
    FontSpec font;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    bool wrap = true;      // word wrap inside the width
    bool grow = false;     // the object (and its band) grows to show all of its text
    bool shrink = false;   // fit="shrink": the font gets smaller until the text fits, down to minSize
    double minSize = 0;    // points; 0 = half the font size
    bool keepAspect = true; // pictures keep their proportions, centred in the rectangle
    QColor color = Qt::black; // line and frame colour
    QColor fill;           // box and text background; invalid = none
    double lineWidth = 0.3; // mm; 0 = no frame
    double radius = 0;      // mm, rounded box corners
};

enum class BandKind { Title, PageHeader, Data, Summary, PageFooter };

struct Band {
    BandKind kind = BandKind::Data;
    double height = 0;     // mm
    bool breakBefore = false;
    bool breakAfter = false; // a new page after the band, unless it was the last record
    QString printIf;       // fields; the band is left out when they expand to nothing
    QList<Item> items;
};

struct LayoutDoc {
    QString name;          // the layout's own title
    QSizeF pageSize{210, 297}; // mm
    QMarginsF margins{10, 10, 10, 10};
    QString source = QStringLiteral("dataCar"); // the source whose records repeat the data bands
    FontSpec font;         // the defaults of the text objects
    QList<Band> bands;

    // The first object of that name in any band; nullptr when there is none.
    Item *findObject(const QString &objectName);
};

// Reads a layout. Problems are added for anything the engine cannot use
// (malformed XML, an unknown element or attribute value, a missing size);
// the returned layout is only to be used when no problem was added.
LayoutDoc parseLayout(const QByteArray &xml, const QString &fileName, Problems &problems);
// Reads the file and parses it; a file that cannot be read is a problem.
LayoutDoc loadLayout(const QString &path, Problems &problems);

} // namespace report
