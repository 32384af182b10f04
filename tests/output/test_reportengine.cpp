// The report engine without a database: layouts read or refused, fields
// expanded, pages broken, bands grown, page numbers filled, PDF written.
#include "output/reportengine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

namespace {

std::string s(const QString &t) { return t.toStdString(); }

// Records 1..n of "dataCar": name = "Vehicle <n>", text = a long text for growth.
class FakeData : public ReportData
{
public:
    // FakeData is positioned on a row only after first(); until then every row count is zero.
    explicit FakeData(int n, QString longText = {}) : m_n(n), m_long(std::move(longText)) {}
    // Only "dataCar" has records, and only when n is positive; any other source starts and stays
    // empty.
    bool first(const QString &source) override
    {
        m_row = 0;
        return source == QLatin1String("dataCar") && m_n > 0;
    }
    // The source is ignored here. With n = 3, successive calls move to rows 1 and 2 and return
    // true, then move to row 3 and return false.
    bool next(const QString &) override { return ++m_row < m_n; }
    // Any source other than "dataCar" is always at its end.
    bool eof(const QString &source) const override { return source != QLatin1String("dataCar") || m_row >= m_n; }
    QString value(const QString &source, const QString &name) override
    {
        // The name field depends on the current row: row 0 gives "Vehicle 1". The "long" and
        // "evil" fields answer for any source, and "evil" carries the control character U+0001.
        if (source == QLatin1String("dataCar") && name == QLatin1String("name"))
            return QStringLiteral("Vehicle %1").arg(m_row + 1);
        if (name == QLatin1String("long"))
            return m_long;
        if (name == QLatin1String("evil"))
            return QStringLiteral("a\x01" "b");
        return {};
    }

private:
    int m_n;
    int m_row = 0;
    QString m_long;
};

// Wraps band XML in a report root named T, by default an A4 page with 10 mm margins.
QByteArray layout(const QByteArray &bands, const QByteArray &report = "page=\"A4\" margins=\"10\"")
{
    return "<report name=\"T\" " + report + ">" + bands + "</report>";
}

QStringList texts(const Page &p)
{
    // Collects only text operations, in drawing order.
    QStringList out;
    for (const DrawOp &op : p.ops)
        if (op.kind == ItemKind::Text)
            out << op.text;
    return out;
}

} // namespace

TEST(ReportLayout, MalformedOrUnusableLayoutsAreRefusedWithTheirLine)
{
    struct Case {
        const char *what;
        QByteArray xml;
        // The expected part of a message; the empty one for "not XML" matches any message.
        const char *expected;
    };
    const Case cases[] = {
        {"not XML", "<report><band", ""},
        {"another root", "<layout/>", "root element"},
        {"unknown band", layout("<band type=\"middle\" height=\"5\"/>"), "band type"},
        {"band without height", layout("<band type=\"data\"/>"), "height"},
        {"object without width", layout("<band type=\"data\" height=\"5\"><text x=\"0\" y=\"0\" h=\"5\">a</text></band>"), "attribute w"},
        {"bad colour", layout("<band type=\"data\" height=\"5\"><box x=\"0\" y=\"0\" w=\"5\" h=\"5\" fill=\"blau\"/></band>"), "colour"},
        {"negative size", layout("<band type=\"data\" height=\"-5\"/>"), "millimetres"},
        {"unknown object", layout("<band type=\"data\" height=\"5\"><circle/></band>"), "unknown object"},
        {"unknown page", layout("", "page=\"B7\""), "page="},
        {"margins eat the page", layout("", "page=\"A6\" margins=\"60\""), "no room"},
        {"bad alignment", layout("<band type=\"data\" height=\"5\"><text x=\"0\" y=\"0\" w=\"5\" h=\"5\" align=\"middle\">a</text></band>"), "align"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Problems problems;
        parseLayout(c.xml, QStringLiteral("bad.xml"), problems);
        ASSERT_FALSE(problems.isEmpty());
        // Each problem's location begins with the file name given to parseLayout, followed by a
        // colon.
        EXPECT_TRUE(problems.first().where.startsWith(QStringLiteral("bad.xml:")));
        bool named = false;
        // The expected words may appear in any of the problems, not only the first.
        for (const Problem &p : problems)
            named = named || p.what.contains(QLatin1String(c.expected));
        EXPECT_TRUE(named) << s(problems.first().what);
    }
}

TEST(ReportLayout, ReadsPageFontsAndObjectsAndFindsObjectsByName)
{
    Problems problems;
    LayoutDoc doc = parseLayout(layout("<font family=\"DejaVu Serif\" size=\"11\"/>"
                                       "<band type=\"data\" height=\"20\" breakAfter=\"yes\">"
                                       "<text name=\"carDescription\" x=\"1\" y=\"2\" w=\"30\" h=\"4\" bold=\"yes\" "
                                       "align=\"right\" valign=\"bottom\" grow=\"yes\">[dataCar.carDescription]</text>"
                                       "<picture x=\"0\" y=\"0\" w=\"10\" h=\"8\" src=\"[dataCar.carFoto00]\"/>"
                                       "<line x1=\"0\" y1=\"19\" x2=\"190\" y2=\"19\"/></band>",
                                       "page=\"A5\" orientation=\"landscape\" margins=\"5 6 7 8\""),
                                QStringLiteral("ok.xml"), problems);
    ASSERT_TRUE(problems.isEmpty()) << s(problems.first().what);
    // A5 landscape swaps A5's 148×210 mm, and four margins are read in QMarginsF order: left, top,
    // right, bottom.
    EXPECT_NEAR(doc.pageSize.width(), 210, 0.5);
    EXPECT_NEAR(doc.pageSize.height(), 148, 0.5);
    EXPECT_EQ(doc.margins, QMarginsF(5, 6, 7, 8));
    ASSERT_EQ(doc.bands.size(), 1);
    EXPECT_TRUE(doc.bands[0].breakAfter);
    Item *d = doc.findObject(QStringLiteral("carDescription"));
    ASSERT_NE(d, nullptr);
    // Family and size come from the report's font element and bold from the object, so the object
    // inherits what it does not set.
    EXPECT_EQ(d->font.family, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(d->font.size, 11);
    EXPECT_TRUE(d->font.bold);
    EXPECT_TRUE(d->grow);
    // Horizontal and vertical alignment are combined into one flag set.
    EXPECT_EQ(d->align, Qt::AlignRight | Qt::AlignBottom);
    EXPECT_EQ(doc.findObject(QStringLiteral("nothing")), nullptr);
    EXPECT_EQ(doc.findObject(QString()), nullptr);
}

TEST(ReportFields, ExpandsFieldsAndLeavesOtherBracketsAlone)
{
    FakeData data(1);
    // Positions the data on row 0, so [dataCar.name] reads "Vehicle 1".
    data.first(QStringLiteral("dataCar"));
    // Unknown fields expand to nothing, and "[[" yields a literal bracket without expanding what
    // follows. Brackets with no dot, an empty side, no closing bracket or a hyphen in the source
    // stay as written. "x.evil" expands because FakeData ignores the source for that field, and
    // its control character becomes a space.
    const QPair<QString, QString> cases[] = {
        {QStringLiteral("[dataCar.name]"), QStringLiteral("Vehicle 1")},
        {QStringLiteral("<[dataCar.name]>"), QStringLiteral("<Vehicle 1>")},
        {QStringLiteral("[dataCar.unknown]x"), QStringLiteral("x")},
        {QStringLiteral("[[dataCar.name]"), QStringLiteral("[dataCar.name]")},
        {QStringLiteral("[no field] [a.] [.b] [open"), QStringLiteral("[no field] [a.] [.b] [open")},
        {QStringLiteral("[a-b.name]"), QStringLiteral("[a-b.name]")},
        {QStringLiteral("[x.evil]"), QStringLiteral("a b")}, // a value cannot smuggle a control character
    };
    for (const auto &c : cases)
        EXPECT_EQ(expandFields(c.first, data), c.second) << s(c.first);
}

TEST(ReportPages, BandsThatDoNotFitStartANewPageAndEveryPageHasItsNumber)
{
    // 277 mm of body less a 10 mm header and a 10 mm footer: 257 mm, ten 25 mm records a page.
    Problems problems;
    const LayoutDoc doc = parseLayout(
        layout("<band type=\"pageHeader\" height=\"10\"><text x=\"0\" y=\"0\" w=\"100\" h=\"5\">Head</text></band>"
               "<band type=\"data\" height=\"25\"><text x=\"0\" y=\"0\" w=\"100\" h=\"5\">[dataCar.name]</text></band>"
               "<band type=\"pageFooter\" height=\"10\"><text x=\"0\" y=\"0\" w=\"100\" h=\"5\">[page] / [pages]</text></band>"),
        QStringLiteral("t.xml"), problems);
    ASSERT_TRUE(problems.isEmpty());
    struct Case {
        int records, pages, onLast;
    };
    // With ten records a page: no records still gives one page with header and footer, 11 give
    // pages of 10 and 1, and 25 give 10, 10 and 5.
    for (const Case c : {Case{0, 1, 0}, Case{1, 1, 1}, Case{10, 1, 10}, Case{11, 2, 1}, Case{25, 3, 5}}) {
        SCOPED_TRACE(c.records);
        FakeData data(c.records);
        const PageSet set = paginate(doc, data);
        ASSERT_EQ(set.pageCount(), c.pages);
        for (int p = 0; p < set.pageCount(); ++p) {
            const QStringList t = texts(set.pages[p]);
            // Every page starts with the header text and ends with the footer, with [page] and
            // [pages] filled in.
            EXPECT_EQ(t.first(), QStringLiteral("Head"));
            EXPECT_EQ(t.last(), QStringLiteral("%1 / %2").arg(p + 1).arg(c.pages));
        }
        // Header and footer are subtracted, leaving the records on the last page.
        EXPECT_EQ(texts(set.pages.last()).size() - 2, c.onLast);
        if (c.records > 0) { // the first record sits right below the header
            // The first record's text is the second operation; it sits at 20 mm, the 10 mm top
            // margin plus the 10 mm header.
            EXPECT_DOUBLE_EQ(set.pages[0].ops[1].rect.top(), 20.0);
        }
    }
}

TEST(ReportPages, BreakAfterGivesEachRecordItsOwnPageWithoutATrailingBlankPage)
{
    Problems problems;
    const LayoutDoc doc = parseLayout(
        layout("<band type=\"title\" height=\"10\"><text x=\"0\" y=\"0\" w=\"50\" h=\"5\">Title</text></band>"
               "<band type=\"data\" height=\"50\" breakAfter=\"yes\"><text x=\"0\" y=\"0\" w=\"50\" h=\"5\">[dataCar.name]</text></band>"
               "<band type=\"summary\" height=\"10\"><text x=\"0\" y=\"0\" w=\"50\" h=\"5\">End</text></band>"),
        QStringLiteral("t.xml"), problems);
    FakeData data(3);
    // The title appears only on page one, and the summary follows the last record on its page.
    // Each record breaks its page, but the break after the last one makes no empty page.
    const PageSet set = paginate(doc, data);
    ASSERT_EQ(set.pageCount(), 3);
    EXPECT_EQ(texts(set.pages[0]), QStringList({QStringLiteral("Title"), QStringLiteral("Vehicle 1")}));
    EXPECT_EQ(texts(set.pages[1]), QStringList({QStringLiteral("Vehicle 2")}));
    EXPECT_EQ(texts(set.pages[2]), QStringList({QStringLiteral("Vehicle 3"), QStringLiteral("End")}));
}

TEST(ReportPages, AGrowingTextPushesWhatLiesBelowItAndTheBandGrows)
{
    Problems problems;
    const LayoutDoc doc = parseLayout(
        layout("<band type=\"data\" height=\"30\">"
               "<text x=\"0\" y=\"0\" w=\"40\" h=\"5\" grow=\"yes\">[dataCar.long]</text>"
               "<text x=\"50\" y=\"0\" w=\"40\" h=\"5\">beside</text>"
               "<text x=\"0\" y=\"10\" w=\"40\" h=\"5\">below</text></band>"
               "<band type=\"data\" height=\"10\"><text x=\"0\" y=\"0\" w=\"40\" h=\"5\">next</text></band>"),
        QStringLiteral("t.xml"), problems);
    ASSERT_TRUE(problems.isEmpty());
    FakeData shortData(1, QStringLiteral("short"));
    const PageSet plain = paginate(doc, shortData);
    FakeData longData(1, QStringLiteral("word ").repeated(80));
    const PageSet grown = paginate(doc, longData);
    auto op = [](const PageSet &set, const QString &text) {
        for (const DrawOp &o : set.pages[0].ops)
            if (o.text == text)
                return o.rect;
        return QRectF();
    };
    // Without growth, "below" sits at the 10 mm margin plus its own 10 mm offset.
    EXPECT_DOUBLE_EQ(op(plain, QStringLiteral("below")).top(), 20.0);
    // Eighty words in a 40 mm wide box need far more than one 5 mm line, so the band grows by more
    // than 10 mm.
    const double growth = op(grown, QStringLiteral("below")).top() - 20.0;
    EXPECT_GT(growth, 10.0);
    // "beside" starts at the same height as the growing text, so it is not pushed and stays at 10
    // mm.
    EXPECT_DOUBLE_EQ(op(grown, QStringLiteral("beside")).top(), 10.0);
    // The second band would start at 10 + 30 = 40 mm and moves down by the same growth.
    EXPECT_NEAR(op(grown, QStringLiteral("next")).top(), 40.0 + growth, 0.01);
}

TEST(ReportPdf, WritesTitleAuthorSubjectAndEveryPage)
{
    Problems problems;
    const LayoutDoc doc = parseLayout(
        layout("<band type=\"data\" height=\"100\"><text x=\"0\" y=\"0\" w=\"150\" h=\"10\" size=\"20\">[dataCar.name]</text>"
               "<box x=\"0\" y=\"20\" w=\"50\" h=\"20\" fill=\"#ffcc00\"/></band>"),
        QStringLiteral("t.xml"), problems);
    FakeData data(5);
    // 277 mm of body holds two 100 mm bands, so five records take three pages.
    PageSet set = paginate(doc, data);
    // The title is set on the page set after pagination, and the test expects writePdf to store it
    // in the PDF metadata.
    set.title = QStringLiteral("Ceník – vozidla");
    ASSERT_EQ(set.pageCount(), 3);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.pdf"));
    QString error;
    ASSERT_TRUE(writePdf(set, file, &error)) << s(error);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("%PDF-"));
    // The file header is checked first, so the PDF is still verified as written when poppler is
    // missing.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "poppler-utils are not installed";
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {file});
    info.waitForFinished();
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Title:\\s+Ceník – vozidla")))) << s(out);
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Author:\\s+Motrix\n")))) << s(out);
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Subject:\\s+Motrix - PDF Export")))) << s(out);
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\n")))) << s(out);
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Encrypted:\\s+no")))) << s(out);
    QProcess text;
    // The "-" argument makes pdftotext write the text to standard output.
    text.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    text.waitForFinished();
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(words.contains(QStringLiteral("Vehicle %1").arg(i))) << s(words);
}

TEST(ReportPdf, AFileThatCannotBeWrittenIsAnErrorAndLeavesNothing)
{
    FakeData data(1);
    Problems problems;
    const PageSet set = paginate(parseLayout(layout(""), QStringLiteral("t.xml"), problems), data);
    QTemporaryDir dir;
    // The parent folders do not exist, so the write fails; the test expects an error message and
    // no file at that path.
    const QString file = dir.filePath(QStringLiteral("missing/folder/out.pdf"));
    QString error;
    EXPECT_FALSE(writePdf(set, file, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(file));
}

TEST(ReportEngine, TextsShrinkToFitAndTheEngineKnowsWhatItCut)
{
    const QString name = QStringLiteral("ŠKODA Octavia Combi 2.0 TDI Style");
    struct Case {
        const char *what;
        QByteArray attributes;
        bool cut;
        // With a 100 mm box and 30 pt text, a single line must either be cut with an ellipsis or
        // shrink toward minSize. When minSize is too large it stops at 25 and is still cut. A 30
        // mm box holds two wrapped lines at the full size, while a 13 mm box makes the wrapped
        // text shrink below 30.
        double largest; // the size the text ends at is no larger than this (0: unchanged 30)
    };
    const Case cases[] = {
        {"one line, cut", "wrap=\"no\"", true, 30},
        {"one line, shrinks", "wrap=\"no\" fit=\"shrink\" minSize=\"8\"", false, 20},
        {"one line, its minimum is too large", "wrap=\"no\" fit=\"shrink\" minSize=\"25\"", true, 25},
        {"wrapped, two lines fit", "fit=\"shrink\" minSize=\"8\" h=\"30\"", false, 30},
        {"wrapped in a low box, shrinks", "fit=\"shrink\" minSize=\"8\"", false, 29.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray text = "<text x=\"0\" y=\"0\" w=\"100\" size=\"30\" " + c.attributes;
        // Cases that do not set a height get the low 13 mm box.
        if (!c.attributes.contains("h="))
            text += " h=\"13\"";
        text += ">[dataCar.long]</text>";
        Problems problems;
        const LayoutDoc doc = parseLayout(layout("<band type=\"data\" height=\"40\">" + text + "</band>"),
                                          QStringLiteral("t.xml"), problems);
        ASSERT_TRUE(problems.isEmpty()) << s(problems.first().what);
        FakeData data(1, name);
        const PageSet pages = paginate(doc, data);
        // The band holds just this text, so the page has exactly one operation.
        ASSERT_EQ(pages.pages.first().ops.size(), 1);
        const DrawOp &op = pages.pages.first().ops.first();
        EXPECT_EQ(op.cut, c.cut);
        // A cut text ends in the ellipsis U+2026, and an uncut one must keep the whole name.
        EXPECT_EQ(op.text.endsWith(QChar(0x2026)), c.cut) << s(op.text);
        EXPECT_LE(op.font.size, c.largest);
        if (!c.cut) {
            EXPECT_EQ(s(op.text), s(name));
        }
    }
    Problems problems;
    // An unknown fit value is refused as exactly one problem that names the attribute.
    parseLayout(layout("<band type=\"data\" height=\"5\"><text x=\"0\" y=\"0\" w=\"5\" h=\"5\" fit=\"squeeze\">a</text></band>"),
                QStringLiteral("t.xml"), problems);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems.first().what.contains(QStringLiteral("fit="))) << s(problems.first().what);
}
