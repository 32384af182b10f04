/*
 * Reads a report layout from XML into a LayoutDoc. The root is <report> with page attributes, an
 * optional <font> that sets the default font, and <band> elements holding line, text, picture and
 * box objects. Parser reads forward with one QXmlStreamReader, and each element handler reads its
 * attributes first. It then reads the text or skips to the element's end, leaving the reader
 * before the next sibling. Bad values are reported to Problems with file and line, and a fallback
 * is used, so a layout with errors still loads as far as it can.
 */
#include "output/reportlayout.h"

#include <QFile>
#include <QPageSize>
#include <QXmlStreamReader>

namespace report {

// Returns the first item in any band with that name, and an empty name never matches. The pointer
// points into bands, so it stays usable only while bands is not changed.
Item *LayoutDoc::findObject(const QString &objectName)
{
    for (Band &b : bands)
        for (Item &i : b.items)
            if (!objectName.isEmpty() && i.name == objectName)
                return &i;
    return nullptr;
}

namespace {

class Parser
{
public:
    Parser(const QByteArray &xml, const QString &fileName, Problems &problems)
        : m_xml(xml), m_file(fileName), m_problems(problems)
    {
    }

    LayoutDoc run()
    {
        LayoutDoc doc;
        // When the XML cannot be read at all, only the reader's own error is reported, not the
        // root message.
        if (!m_xml.readNextStartElement() || m_xml.name() != QLatin1String("report")) {
            if (!m_xml.hasError())
                problem(QStringLiteral("the root element must be <report>"));
        } else {
            readReport(doc);
        }
        if (m_xml.hasError())
            problem(m_xml.errorString());
        return doc;
    }

private:
    void problem(const QString &what)
    {
        // The location is the file and the line where the reader stands, the element's start tag
        // for attribute problems.
        m_problems.append({QStringLiteral("%1:%2").arg(m_file).arg(m_xml.lineNumber()), what});
    }

    // Values are trimmed, and a missing attribute reads as empty.
    QString attr(const char *name) const { return m_xml.attributes().value(QLatin1String(name)).toString().trimmed(); }
    bool has(const char *name) const { return m_xml.attributes().hasAttribute(QLatin1String(name)); }

    // Accepts a number from 0 to 10000. A missing required attribute is reported and gets the
    // fallback, just like an unreadable or out-of-range value.
    double number(const char *name, double fallback, bool required = false)
    {
        if (!has(name)) {
            if (required)
                problem(QStringLiteral("<%1> needs the attribute %2").arg(m_xml.name().toString(), QLatin1String(name)));
            return fallback;
        }
        bool ok = false;
        const double v = attr(name).toDouble(&ok);
        if (!ok || v < 0 || v > 10000) {
            problem(QStringLiteral("%1=\"%2\" is no size in millimetres").arg(QLatin1String(name), attr(name)));
            return fallback;
        }
        return v;
    }

    // Accepts yes, 1 or true and no, 0 or false in any case. Anything else is reported, and the
    // fallback is kept.
    bool flag(const char *name, bool fallback)
    {
        if (!has(name))
            return fallback;
        const QString v = attr(name).toLower();
        if (v == QLatin1String("yes") || v == QLatin1String("1") || v == QLatin1String("true"))
            return true;
        if (v == QLatin1String("no") || v == QLatin1String("0") || v == QLatin1String("false"))
            return false;
        problem(QStringLiteral("%1=\"%2\" must be yes or no").arg(QLatin1String(name), attr(name)));
        return fallback;
    }

    QColor color(const char *name, const QColor &fallback)
    {
        if (!has(name))
            return fallback;
        const QColor c(attr(name));
        if (!c.isValid()) {
            problem(QStringLiteral("%1=\"%2\" is no colour").arg(QLatin1String(name), attr(name)));
            return fallback;
        }
        return c;
    }

    // Starts from base, so an item inherits the document font and overrides only what it sets. A
    // size outside 1 to 400 points falls back to the base size.
    FontSpec font(const FontSpec &base)
    {
        FontSpec f = base;
        if (has("family") && !attr("family").isEmpty())
            f.family = attr("family");
        if (has("size")) {
            f.size = number("size", base.size);
            if (f.size < 1 || f.size > 400) {
                problem(QStringLiteral("size=\"%1\" is no font size in points").arg(attr("size")));
                f.size = base.size;
            }
        }
        f.bold = flag("bold", base.bold);
        f.italic = flag("italic", base.italic);
        f.color = color("color", base.color);
        return f;
    }

    void readReport(LayoutDoc &doc)
    {
        doc.name = attr("name");
        if (has("source") && !attr("source").isEmpty())
            doc.source = attr("source");
        const QString page = attr("page");
        if (!page.isEmpty()) {
            // Page names match in any case, and their sizes are taken in millimetres, portrait.
            static const QList<QPair<QString, QPageSize::PageSizeId>> known = {
                {QStringLiteral("A3"), QPageSize::A3}, {QStringLiteral("A4"), QPageSize::A4},
                {QStringLiteral("A5"), QPageSize::A5}, {QStringLiteral("A6"), QPageSize::A6},
                {QStringLiteral("Letter"), QPageSize::Letter}};
            bool found = false;
            for (const auto &k : known)
                if (k.first.compare(page, Qt::CaseInsensitive) == 0) {
                    doc.pageSize = QPageSize::size(k.second, QPageSize::Millimeter);
                    found = true;
                }
            if (!found)
                problem(QStringLiteral("page=\"%1\" is not A3, A4, A5, A6 or Letter").arg(page));
        }
        // Width and height override the named size, and landscape swaps them afterwards: page="A4"
        // orientation="landscape" gives 297 × 210 mm.
        doc.pageSize.setWidth(number("width", doc.pageSize.width()));
        doc.pageSize.setHeight(number("height", doc.pageSize.height()));
        const QString orientation = attr("orientation").toLower();
        if (orientation == QLatin1String("landscape"))
            doc.pageSize.transpose();
        else if (!orientation.isEmpty() && orientation != QLatin1String("portrait"))
            problem(QStringLiteral("orientation=\"%1\" must be portrait or landscape").arg(orientation));
        if (has("margins")) {
            // One value sets all four margins, and four values set left, top, right and bottom in
            // that order.
            const QStringList parts = attr("margins").split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QList<double> v;
            for (const QString &p : parts) {
                bool ok = false;
                const double d = p.toDouble(&ok);
                if (ok && d >= 0)
                    v.append(d);
            }
            if (v.size() == 1)
                doc.margins = QMarginsF(v[0], v[0], v[0], v[0]);
            else if (v.size() == 4 && v.size() == parts.size()) // left top right bottom
                doc.margins = QMarginsF(v[0], v[1], v[2], v[3]);
            else
                problem(QStringLiteral("margins=\"%1\" must be one or four sizes").arg(attr("margins")));
        }
        // Each page side must be at least 20 mm, and opposite margins must leave more than 10 mm
        // between them.
        if (doc.pageSize.width() < 20 || doc.pageSize.height() < 20 ||
            doc.margins.left() + doc.margins.right() >= doc.pageSize.width() - 10 ||
            doc.margins.top() + doc.margins.bottom() >= doc.pageSize.height() - 10)
            problem(QStringLiteral("the page leaves no room inside its margins"));

        while (m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == QLatin1String("font")) {
                // Each item copies doc.font when it is read, so a <font> affects only the bands
                // after it.
                doc.font = font(doc.font);
                m_xml.skipCurrentElement();
            } else if (name == QLatin1String("band")) {
                readBand(doc);
            } else {
                problem(QStringLiteral("unknown element <%1>").arg(name.toString()));
                m_xml.skipCurrentElement();
            }
        }
    }

    void readBand(LayoutDoc &doc)
    {
        Band band;
        static const QList<QPair<QString, BandKind>> kinds = {
            {QStringLiteral("title"), BandKind::Title},     {QStringLiteral("pageHeader"), BandKind::PageHeader},
            {QStringLiteral("data"), BandKind::Data},       {QStringLiteral("summary"), BandKind::Summary},
            {QStringLiteral("pageFooter"), BandKind::PageFooter}};
        // Band types match case-sensitively. An unknown type is reported, and the band keeps
        // Band's default kind.
        const QString type = attr("type");
        bool found = false;
        for (const auto &k : kinds)
            if (k.first == type) {
                band.kind = k.second;
                found = true;
            }
        if (!found)
            problem(QStringLiteral("band type=\"%1\" is not title, pageHeader, data, summary or pageFooter").arg(type));
        // Band height is required, and a missing one is reported and read as 0.
        band.height = number("height", 0, true);
        band.breakBefore = flag("breakBefore", false);
        band.breakAfter = flag("breakAfter", false);
        band.printIf = attr("printIf");

        while (m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            Item item;
            // Every object starts with the document font, its name and a black colour, before its
            // kind sets the rest.
            item.font = doc.font;
            item.name = attr("name");
            item.color = color("color", Qt::black);
            if (name == QLatin1String("line")) {
                item.kind = ItemKind::Line;
                // The two end points are stored as the rectangle's corners, so the width or height
                // may be negative.
                item.rect = QRectF(QPointF(number("x1", 0, true), number("y1", 0, true)),
                                   QPointF(number("x2", 0, true), number("y2", 0, true)));
                item.lineWidth = number("width", 0.3);
                m_xml.skipCurrentElement();
            } else if (name == QLatin1String("text") || name == QLatin1String("picture") || name == QLatin1String("box")) {
                item.rect = QRectF(number("x", 0, true), number("y", 0, true), number("w", 0, true), number("h", 0, true));
                item.fill = color("fill", QColor());
                if (name == QLatin1String("text")) {
                    item.kind = ItemKind::Text;
                    item.font = font(doc.font);
                    item.lineWidth = number("frame", 0);
                    item.wrap = flag("wrap", true);
                    item.grow = flag("grow", false);
                    const QString fit = attr("fit");
                    if (fit == QLatin1String("shrink"))
                        item.shrink = true;
                    else if (!fit.isEmpty() && fit != QLatin1String("none"))
                        problem(QStringLiteral("fit=\"%1\" is not shrink or none").arg(fit));
                    item.minSize = number("minSize", 0);
                    item.align = alignment();
                    // Reads the text content and moves past </text>. A child element inside <text>
                    // is an XML error, which ends the parse.
                    item.text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
                } else if (name == QLatin1String("picture")) {
                    item.kind = ItemKind::Picture;
                    item.text = attr("src");
                    item.keepAspect = flag("keepAspect", true);
                    item.lineWidth = number("frame", 0);
                    m_xml.skipCurrentElement();
                } else {
                    item.kind = ItemKind::Box;
                    item.lineWidth = number("frame", 0.3);
                    item.radius = number("radius", 0);
                    m_xml.skipCurrentElement();
                }
            } else {
                problem(QStringLiteral("unknown object <%1>").arg(name.toString()));
                m_xml.skipCurrentElement();
                // Unknown objects are skipped without adding an item to the band.
                continue;
            }
            band.items.append(item);
        }
        doc.bands.append(band);
    }

    // With no attributes, the alignment is left and top. An unknown value is reported and
    // contributes no flag for that axis.
    Qt::Alignment alignment()
    {
        Qt::Alignment a;
        const QString h = attr("align").toLower();
        if (h.isEmpty() || h == QLatin1String("left"))
            a = Qt::AlignLeft;
        else if (h == QLatin1String("center"))
            a = Qt::AlignHCenter;
        else if (h == QLatin1String("right"))
            a = Qt::AlignRight;
        else if (h == QLatin1String("justify"))
            a = Qt::AlignJustify;
        else
            problem(QStringLiteral("align=\"%1\" must be left, center, right or justify").arg(h));
        const QString v = attr("valign").toLower();
        if (v.isEmpty() || v == QLatin1String("top"))
            a |= Qt::AlignTop;
        else if (v == QLatin1String("middle"))
            a |= Qt::AlignVCenter;
        else if (v == QLatin1String("bottom"))
            a |= Qt::AlignBottom;
        else
            problem(QStringLiteral("valign=\"%1\" must be top, middle or bottom").arg(v));
        return a;
    }

    QXmlStreamReader m_xml;
    QString m_file;
    Problems &m_problems;
};

} // namespace

LayoutDoc parseLayout(const QByteArray &xml, const QString &fileName, Problems &problems)
{
    return Parser(xml, fileName, problems).run();
}

LayoutDoc loadLayout(const QString &path, Problems &problems)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        problems.append({path, f.errorString()});
        // An unreadable file adds one problem with the path and the reason, and returns an empty
        // layout.
        return {};
    }
    return parseLayout(f.readAll(), path, problems);
}

} // namespace report
