/*
 * Writes a text export by filling a template with the rows of an open vehicle list. The template
 * is split at <%start%> and <%end%>: the header is expanded once for the current row, the body
 * once per row, and the footer once for the last row. Everything goes into one buffer, which is
 * written with QSaveFile and, for the default target, handed to the openFile callback.
 * templateExpand copies literal bytes and replaces each <%...%> tag through tagValue, which reads
 * TCAR columns, TUSER settings and ESCAPE switches. The escape mode set there is object state and
 * holds for all later values until templateExport resets it.
 */
#include "output/templateexport.h"

#include "core/tquery.h"
#include "core/ts.h"
#include "platform/codec.h"
#include "platform/czechnumber.h"
#include "records/tcar.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Encodes a value in Windows-1250. Csv turns each line break, "\r\n" included, into one blank and
// doubles quotes, so 2"<newline>3 becomes 2"" 3; surrounding quotes are left to the template. Html
// replaces the five markup characters with entities.
QByteArray escaped(const QString &value, TemplateExport::Escape mode)
{
    switch (mode) {
    case TemplateExport::Escape::None:
        return cp1250::fromUnicode(value);
    case TemplateExport::Escape::Csv: {
        QString v = value;
        v.replace(QLatin1String("\r\n"), QLatin1String(" "));
        v.replace(QLatin1Char('\n'), QLatin1Char(' '));
        v.replace(QLatin1Char('\r'), QLatin1Char(' '));
        v.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return cp1250::fromUnicode(v);
    }
    case TemplateExport::Escape::Html: {
        QByteArray out;
        out.reserve(value.size() + 16);
        for (QChar c : value) {
            switch (c.unicode()) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: {
                // Example: '→' (U+2192) has no Windows-1250 byte, so it is written as "&#8594;".
                const QByteArray b = cp1250::fromUnicode(QString(c));
                // Characters outside Windows-1250 stay readable as references.
                if (b == "?" && c != QLatin1Char('?'))
                    out += "&#" + QByteArray::number(c.unicode()) + ';';
                else
                    out += b;
            }
            }
        }
        return out;
    }
    }
    return {};
}

} // namespace

TemplateExport::TemplateExport(Services services) : m_s(std::move(services)) {}

QString TemplateExport::columnText(const TQuery &list, int row, const QString &field, bool *found) const
{
    const int index = list.fieldIndex(field);
    *found = index >= 0;
    if (index < 0 || row < 0 || row >= list.recordCount())
        return {};
    const QVariant v = list.rowValues(row).at(index);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
    }
    return v.toString();
}

// A tag is PREFIX:name with a case-insensitive prefix. Text without a colon comes back unchanged,
// so "<%note%>" leaves "note" in the output. Unknown prefixes, and ESCAPE with any other word,
// also return the tag text as it stands.
QString TemplateExport::tagValue(const QString &tag, const TQuery &list, int row, bool *missingColumn, QString *missing)
{
    const int colon = int(tag.indexOf(QLatin1Char(':')));
    if (colon < 0)
        return tag;
    const QString prefix = tag.left(colon).toUpper();
    QString name = tag.mid(colon + 1);
    // "TCAR:cPrice|group": the value's whole numbers grouped by thousands the Czech way.
    const qsizetype bar = name.indexOf(QLatin1Char('|'));
    // The part before the bar is expanded by a recursive call with the same prefix; any option
    // other than "group" leaves the value unchanged.
    if (bar >= 0 && (prefix == QLatin1String("TCAR") || prefix == QLatin1String("TUSER"))) {
        const QString option = name.mid(bar + 1).trimmed().toLower();
        const QString value = tagValue(tag.left(colon + 1) + name.left(bar), list, row, missingColumn, missing);
        return option == QLatin1String("group") ? czech::groupNumbers(value) : value;
    }
    const QString upper = name.toUpper();
    // TUSER names keep their case and are read from the user settings; they never count as
    // missing.
    if (prefix == QLatin1String("TUSER"))
        return m_s.ts ? m_s.ts->getUserValue(name) : QString();
    // Sets the escaping for every value expanded after this tag, in header, body and footer alike,
    // and leaves nothing in the output.
    if (prefix == QLatin1String("ESCAPE") &&
        (upper == QLatin1String("HTML") || upper == QLatin1String("CSV") || upper == QLatin1String("NONE"))) {
        m_escape = upper == QLatin1String("HTML") ? Escape::Html : upper == QLatin1String("CSV") ? Escape::Csv : Escape::None;
        return {};
    }
    if (prefix != QLatin1String("TCAR"))
        return tag;
    // found gathers the existence of every column a computed value reads; a missing one is
    // reported under the tag's name, e.g. "POPIS", not the column's.
    bool found = true;
    auto col = [&](const char *field) {
        bool f = true;
        const QString v = columnText(list, row, QLatin1String(field), &f);
        found = found && f;
        return v;
    };
    QString value;
    // The computed names match in any letter case; other names go to columnText exactly as
    // written.
    if (upper == QLatin1String("CCOLORT")) {
        value = col("cColorT");
        if (col("cColorMet") == QLatin1String("1"))
            value += QStringLiteral(" metalíza");
    } else if (upper == QLatin1String("POPIS") || upper == QLatin1String("POPISSH")) {
        const bool shortText = upper == QLatin1String("POPISSH");
        auto items = [&](const QString &flags, const QString &table) {
            if (shortText)
                return m_s.accessoryTextShort ? m_s.accessoryTextShort(flags, table, QStringLiteral(",")) : QString();
            return m_s.accessoryText ? m_s.accessoryText(flags, table) : QString();
        };
        QStringList parts = {items(col("cAccessorie"), QStringLiteral("cAcc")), items(col("cState"), QStringLiteral("cAcc2")),
                             col("cDescription").trimmed()};
        parts.removeAll(QString());
        value = parts.join(QStringLiteral(", "));
    } else {
        value = columnText(list, row, name, &found);
    }
    // Only the first missing name is kept in *missing, and *missingColumn is only ever set to
    // true, so one caller's flag gathers all tags.
    if (!found) {
        *missingColumn = true;
        if (missing && missing->isEmpty())
            *missing = name;
    }
    return value;
}

// Appends text to out with every tag replaced and returns false when any TCAR column was missing;
// the rest is still expanded either way. *anyValue, when given, is set once a tag yields a
// non-empty value and is never cleared here.
bool TemplateExport::templateExpand(const QByteArray &text, const TQuery &list, int row, QByteArray &out,
                                    QString *missing, bool *anyValue)
{
    bool missingColumn = false;
    qsizetype pos = 0;
    while (true) {
        const qsizetype join = text.indexOf("<%", pos);
        const auto startsAt = [&text](qsizetype at, const char *mark) {
            return text.size() - at >= qsizetype(qstrlen(mark)) && qstrncmp(text.constData() + at, mark, qstrlen(mark)) == 0;
        };
        // A join reads <%JOIN:sep%>part<%|%>part...<%/JOIN%>. The scan counts nested JOINs, so
        // only this level's bars and end split it. Without a matching end, the opening is expanded
        // as an ordinary tag and leaves "JOIN:sep" in the output.
        if (join >= 0 && startsAt(join, "<%JOIN:")) {
            const qsizetype sepEnd = text.indexOf("%>", join + 7);
            // The matching end and the part bounds of this level; inner joins are parts' own.
            QList<qsizetype> bars;
            qsizetype end = -1;
            int depth = 0;
            for (qsizetype at = sepEnd < 0 ? -1 : text.indexOf("<%", sepEnd + 2); at >= 0; at = text.indexOf("<%", at + 2)) {
                if (startsAt(at, "<%JOIN:")) {
                    ++depth;
                } else if (startsAt(at, "<%/JOIN%>")) {
                    if (depth-- == 0) {
                        end = at;
                        break;
                    }
                } else if (startsAt(at, "<%|%>") && depth == 0) {
                    bars << at;
                }
            }
            // The separator is copied raw, not escaped. The end is added as the last bound, so the
            // final part goes through the same loop. The offsets 7, 5 and 9 are the lengths of
            // "<%JOIN:", "<%|%>" and "<%/JOIN%>".
            if (end >= 0) {
                out.append(text.constData() + pos, join - pos);
                const QByteArray sep = text.mid(join + 7, sepEnd - join - 7);
                bars << end;
                bool first = true;
                qsizetype from = sepEnd + 2;
                for (const qsizetype bar : bars) {
                    const QByteArray part = text.mid(from, bar - from);
                    QByteArray expanded;
                    bool partValue = false;
                    if (!templateExpand(part, list, row, expanded, missing, &partValue))
                        missingColumn = true;
                    // A part of words alone stays; one whose tags gave nothing goes with its words.
                    if (partValue || (!part.contains("<%") && !part.isEmpty())) {
                        if (!first)
                            out += sep;
                        out += expanded;
                        first = false;
                        if (partValue && anyValue)
                            *anyValue = true;
                    }
                    from = bar + 5;
                }
                pos = end + 9;
                continue;
            }
        }
        // Ordinary tag: the literal bytes before it are copied unescaped, the tag text is decoded
        // from Windows-1250, only its value is escaped, and an empty value leaves nothing.
        const qsizetype open = text.indexOf("<%", pos);
        if (open < 0) {
            out.append(text.constData() + pos, text.size() - pos);
            break;
        }
        out.append(text.constData() + pos, open - pos);
        qsizetype close = text.indexOf("%>", open + 2);
        if (close < 0) // an open tag runs to the end of the text
            close = text.size();
        const QString tag = cp1250::toUnicode(text.mid(open + 2, close - open - 2));
        const QString value = tagValue(tag, list, row, &missingColumn, missing);
        if (!value.isEmpty()) {
            out += escaped(value, m_escape);
            if (anyValue)
                *anyValue = true;
        }
        // min keeps pos inside the text when an unclosed tag ran to its end.
        pos = std::min(close + 2, text.size());
    }
    return !missingColumn;
}

// Returns false with *failure set at the first problem: an unreadable template, missing markers,
// an unknown column (reported as its TCAR tag), a failed write, or a failed open of the default
// target. *written gets the target only after the file is committed.
bool TemplateExport::templateExport(const QString &templatePath, const QString &outputPath, const TQuery &list,
                                    int currentRow, Failure *failure, QString *written)
{
    auto fail = [&](Failure::Kind kind, const QString &detail) {
        if (failure)
            *failure = {kind, detail};
        return false;
    };
    auto progress = [&](int position, int maximum, const QString &caption, const QString &counter) {
        if (m_s.progress)
            m_s.progress(position, maximum, caption, counter);
    };
    auto dict = [&](const char *key) { return m_s.ts ? m_s.ts->getText(QLatin1String(key)) : QString(); };

    // Each run starts unescaped, whatever an ESCAPE tag chose in the previous run.
    m_escape = Escape::None;
    QFile in(templatePath);
    if (!in.open(QIODevice::ReadOnly))
        return fail(Failure::Kind::TemplateUnreadable, templatePath);
    const QByteArray whole = in.readAll();
    // The markers are case-sensitive, and <%end%> is searched for only after the start. The body
    // begins 9 bytes after <%start%> and the footer 7 bytes after <%end%>.
    const qsizetype start = whole.indexOf("<%start%>");
    const qsizetype end = start < 0 ? -1 : whole.indexOf("<%end%>", start + 9);
    if (start < 0 || end < 0)
        return fail(Failure::Kind::NoMarkers, templatePath);
    const QByteArray header = whole.left(start);
    const QByteArray body = whole.mid(start + 9, end - start - 9);
    const QByteArray footer = whole.mid(end + 7);

    const int n = list.isOpen() ? list.recordCount() : 0;
    const QString carText = dict("mText.Car");
    progress(0, n, dict("mInfo.ExportPrepare"), carText);

    QByteArray out;
    out.reserve(whole.size() + qsizetype(n) * body.size() * 2);
    QString missing;
    // The header reads the current row when it is in range, else the first row, else row -1. Row
    // -1 makes every TCAR value empty while unknown columns are still reported.
    const int headerRow = currentRow >= 0 && currentRow < n ? currentRow : (n > 0 ? 0 : -1);
    if (!templateExpand(header, list, headerRow, out, &missing))
        return fail(Failure::Kind::UnknownColumn, QStringLiteral("<%TCAR:%1%>").arg(missing));
    progress(0, n, dict("mInfo.ExportRun"), carText);
    // Column indexes are looked up once for the progress captions; a missing column gives -1 and
    // an empty part of the name.
    const int make = list.fieldIndex(QStringLiteral("cmSignName"));
    const int model = list.fieldIndex(QStringLiteral("cSignMod"));
    const int type = list.fieldIndex(QStringLiteral("cSignType"));
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (int row = 0; row < n; ++row) {
        // The window is drawn again a few times a second, not for every vehicle.
        if (m_s.processEvents && sinceEvents.elapsed() >= 40) {
            m_s.processEvents();
            sinceEvents.restart();
        }
        if (m_s.progress) {
            const QVector<QVariant> &values = list.rowValues(row);
            auto field = [&](int i) { return i < 0 ? QString() : values.at(i).toString(); };
            progress(row + 1, n, Tcar::displayName(field(make), field(model), field(type)).trimmed(), carText);
        }
        if (!templateExpand(body, list, row, out, &missing))
            return fail(Failure::Kind::UnknownColumn, QStringLiteral("<%TCAR:%1%>").arg(missing));
    }
    progress(n, n, dict("mInfo.ExportEnd"), carText);
    // The footer reads the last row, or row -1 when the list is empty or closed.
    if (!templateExpand(footer, list, n > 0 ? n - 1 : -1, out, &missing))
        return fail(Failure::Kind::UnknownColumn, QStringLiteral("<%TCAR:%1%>").arg(missing));

    // Without an output path the file goes to the data folder as "Export" plus the template's
    // suffix, so a template list.html gives Export.html there. QSaveFile replaces the target only
    // when the whole buffer was written and committed.
    QString target = outputPath;
    if (target.isEmpty()) {
        const QString suffix = QFileInfo(templatePath).suffix();
        target = (m_s.ts ? m_s.ts->getSpec(QStringLiteral("appAdrData")) : QString()) + QStringLiteral("Export") +
                 (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    }
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        return fail(Failure::Kind::NotWritten, target);
    if (written)
        *written = target;
    // Only the default target is opened afterwards; a file the caller names is left unopened.
    if (outputPath.isEmpty()) {
        progress(n, n, dict("mInfo.ExportFileRun"), carText);
        if (m_s.openFile && !m_s.openFile(target))
            return fail(Failure::Kind::NotOpened, target);
    }
    return true;
}
