#pragma once
// Template export: a text file of the Export folder with tags "<%...%>" is
// written once as header, once per vehicle of the main list as body and once
// as footer ("<%start%>" and "<%end%>" separate them). Text is handled byte
// for byte in Windows-1250; values are converted to it.
//
// Tags: "TUSER:name" the dealer's user value; "TCAR:CCOLORT" the colour with
// " metalíza"; "TCAR:POPIS" / "TCAR:POPISSH" equipment, state and
// description; "TCAR:column" a column of the list row; any other prefix the
// whole tag text; a tag without ":" its text. "TCAR:name|group" and
// "TUSER:name|group" group the value's whole numbers by thousands with a
// non-breaking space, as Czech writes them. "ESCAPE:HTML", "ESCAPE:CSV"
// and "ESCAPE:NONE" write nothing and decide how the values after them are
// written (HTML: &<>"' as entities; CSV: quotes doubled, line breaks as
// blanks), so a value never breaks the file it goes into.
// "<%JOIN:sep%>a<%|%>b<%|%>c<%/JOIN%>" writes the parts whose tags gave
// something, joined by sep: a part with tags that all came out empty is left
// out together with its own words ("tel. " before an empty phone number) and
// its separator; a part without tags always stays.
#include <QByteArray>
#include <QString>
#include <functional>

class TS;
class TQuery;

class TemplateExport
{
public:
    enum class Escape { None, Html, Csv };

    struct Services {
        TS *ts = nullptr;
        std::function<QString(const QString &flags, const QString &table)> accessoryText;
        std::function<QString(const QString &flags, const QString &table, const QString &separator)> accessoryTextShort;
        // Progress: position of maximum, caption line, counter text ("" none).
        std::function<void(int position, int maximum, const QString &caption, const QString &counter)> progress;
        // Lets the windows process their messages now and then.
        std::function<void()> processEvents;
        // Opens the written file with its default application.
        std::function<bool(const QString &file)> openFile;
    };

    // Why an export stopped; the print dialog words it from the dictionary.
    struct Failure {
        enum class Kind { None, TemplateUnreadable, NoMarkers, UnknownColumn, NotWritten, NotOpened };
        Kind kind = Kind::None;
        QString detail; // the file, or the tag "<%TCAR:name%>"
    };

    explicit TemplateExport(Services services);

    // Expands every tag of text against row `row` of list. A TCAR column the
    // list lacks stops with false and *missing naming it.
    // *anyValue (when given) is set when a tag of text gave a non-empty value.
    bool templateExpand(const QByteArray &text, const TQuery &list, int row, QByteArray &out, QString *missing,
                        bool *anyValue = nullptr);

    // Writes the export of templatePath over every row of list (currentRow is
    // the header's vehicle). outputPath empty: appAdrData + "Export" + the
    // template's extension, then opened. The list's cursor is not moved.
    // Returns false with *failure filled on a missing or unreadable template,
    // a template without "<%start%>" before "<%end%>", a TCAR column the list
    // lacks, or a file that cannot be written (in these cases nothing is
    // written; an existing file stays as it was), or a written file that no
    // application opens.
    bool templateExport(const QString &templatePath, const QString &outputPath, const TQuery &list, int currentRow,
                        Failure *failure, QString *written = nullptr);

    Escape escape() const { return m_escape; }

private:
    QString tagValue(const QString &tag, const TQuery &list, int row, bool *missingColumn, QString *missing);
    QString columnText(const TQuery &list, int row, const QString &field, bool *found) const;

    Services m_s;
    Escape m_escape = Escape::None;
};
