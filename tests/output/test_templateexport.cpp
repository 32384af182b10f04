// Template export: header, one body a vehicle, footer; the tags and their
// edge cases; the progress counter; the output file and its opening.
#include "outputfixture.h"

#include "output/templateexport.h"
#include "platform/codec.h"

namespace {

// Converts a QString to std::string so gtest messages and expectations can take it.
std::string s(const QString &t) { return t.toStdString(); }

class TemplateTest : public OutputTest
{
protected:
    // Adds two vehicles and refreshes the list so the car dataset holds c1 then c2. c1 has a
    // metallic colour and a description; c2 has its own colour text.
    void SetUp() override
    {
        OutputTest::SetUp();
        addCar(QStringLiteral("c1"), {{"cSignMod", "Fabia"}, {"cColorMet", "1"}, {"cDescription", "Servisní knížka."}});
        addCar(QStringLiteral("c2"), {{"cSignMod", "Octavia"}, {"cColorT", "bílá"}});
        lists().carListRefresh();
    }

    // Builds an exporter from a value-initialised Services. The progress callback records each
    // call as "position/maximum caption counter" in progress. The openFile callback records the
    // path and reports success without opening anything.
    TemplateExport exporter()
    {
        TemplateExport::Services s = {};
        s.ts = app().ts;
        s.accessoryText = services().accessoryText;
        s.accessoryTextShort = services().accessoryTextShort;
        s.progress = [this](int position, int maximum, const QString &caption, const QString &counter) {
            progress << QStringLiteral("%1/%2 %3 %4").arg(position).arg(maximum).arg(caption, counter);
        };
        s.openFile = [this](const QString &file) {
            opened << file;
            return true;
        };
        return TemplateExport(s);
    }

    // Writes a template (Windows-1250) into the Export folder; returns its path.
    QString writeTemplate(const QString &name, const QString &text)
    {
        const QString path = env->path(QStringLiteral("Export/") + name);
        QFile f(path);
        // Truncate so a longer earlier template of the same name leaves no bytes behind.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(cp1250::fromUnicode(text));
        return path;
    }

    // Removes the output first so a stale file cannot pass. It then exports the whole list from
    // the dataset's current row. On failure it copies the detail and returns "(failed)", which no
    // expected text equals.
    QString run(const QString &text, QString *error = nullptr)
    {
        const QString out = env->path(QStringLiteral("out.txt"));
        QFile::remove(out);
        TemplateExport::Failure e;
        TemplateExport t = exporter();
        TQuery *list = lists().carDataset();
        if (!t.templateExport(writeTemplate(QStringLiteral("t.txt"), text), out, *list, list->row(), &e)) {
            if (error)
                *error = e.detail;
            return QStringLiteral("(failed)");
        }
        QFile f(out);
        f.open(QIODevice::ReadOnly);
        // The output is decoded with the same code page the templates are written in.
        return cp1250::toUnicode(f.readAll());
    }

    // One tag expanded against the first vehicle.
    QString expand(const QString &text)
    {
        QByteArray out;
        TemplateExport t = exporter();
        // Only expands tags against row 0 and appends the bytes to out; there is no header, body
        // or footer split here.
        EXPECT_TRUE(t.templateExpand(cp1250::fromUnicode(text), *lists().carDataset(), 0, out, nullptr));
        return cp1250::toUnicode(out);
    }

    // Progress lines recorded by the exporter's callback, in call order.
    QStringList progress;
};

} // namespace

// Text before start is the header, text between start and end repeats once per vehicle, and text
// after end is the footer. The header reads the first vehicle and the footer the last, so the
// second template gives c1 first and c2 last.
TEST_F(TemplateTest, HeaderOnceBodyPerVehicleInListOrderFooterOnce)
{
    EXPECT_EQ(run(QStringLiteral("A<%start%>(<%TCAR:cID%>)<%end%>B")), QStringLiteral("A(c1)(c2)B"));
    // Line breaks and everything outside the tags stay as they are; the footer sees the last vehicle.
    EXPECT_EQ(run(QStringLiteral("<%TCAR:cID%>\r\n<%start%><%TCAR:cSignMod%>;\n<%end%>\n<%TCAR:cID%>")),
              QStringLiteral("c1\r\nFabia;\nOctavia;\n\nc2"));
}

TEST_F(TemplateTest, TagsGiveTheirValues)
{
    // Clearing equipment and state leaves POPIS with the description text alone.
    app().td->exec(QStringLiteral("UPDATE tCars SET cAccessorie = NULL, cState = NULL"));
    lists().carListRefresh();
    // Prefixes and column names match in any letter case. A word without a colon prints itself,
    // and an unknown prefix prints the tag text unchanged. "|group" splits digits into groups of
    // three with a non-breaking space. A tag holding one space gives that space, so "a:b <% %> c"
    // has three spaces between b and c.
    const QPair<QString, QString> cases[] = {
        {QStringLiteral("<%TUSER:uname%>"), QStringLiteral("Autocentrum")},
        {QStringLiteral("<%tuser:UCITY%>"), QStringLiteral("Brno")},
        {QStringLiteral("[<%TUSER:noSuchValue%>]"), QStringLiteral("[]")},
        {QStringLiteral("<%word%>"), QStringLiteral("word")},
        {QStringLiteral("<%OTHER:cID%>"), QStringLiteral("OTHER:cID")},
        {QStringLiteral("<%TCAR:ccolort%>"), QStringLiteral("modrá metalíza")},
        {QStringLiteral("<%TCAR:POPIS%>"), QStringLiteral("Servisní knížka.")},
        {QStringLiteral("<%TCAR:popissh%>"), QStringLiteral("Servisní knížka.")},
        {QStringLiteral("<%TCAR:cmSignName%>"), makeName},
        {QStringLiteral("<%TCAR:typName%> <%TCAR:cPrice%>"), QStringLiteral("osobní 250000")},
        {QStringLiteral("<%TCAR:cPrice|group%> <%TCAR:cKM|group%>"),
         QStringLiteral("250\u00a0000 125\u00a0000")},
        {QStringLiteral("<%TUSER:uZip|group%>|<%TCAR:cPrice|bold%>"),
         QStringLiteral("639 00|250000")}, // groups of three only; an unknown option does nothing
        {QStringLiteral("<%TCAR:uPhone1%>"), QStringLiteral("+420 543 210 987")},
        {QStringLiteral("a:b <% %> c"), QStringLiteral("a:b   c")},
        {QStringLiteral("x<%TCAR:cID"), QStringLiteral("xc1")}, // an unclosed tag runs to the end
    };
    for (const auto &c : cases)
        EXPECT_EQ(expand(c.first), c.second) << s(c.first);
}

TEST_F(TemplateTest, JoinWritesOnlyThePartsThatHaveAValue)
{
    // The stock page's header line, as a dealer who filled in only some of his details sees it.
    const QString header = QStringLiteral("<%JOIN: · %><%JOIN:, %><%JOIN: %><%TUSER:uName%><%|%><%TUSER:uSurName%><%/JOIN%>"
                                          "<%|%><%TUSER:uAddress%><%|%><%JOIN: %><%TUSER:uZip%><%|%><%TUSER:uCity%><%/JOIN%><%/JOIN%>"
                                          "<%|%>tel. <%TUSER:uPhone1%><%|%><%TUSER:uMail%><%/JOIN%>");
    struct Case {
        const char *what;
        QStringList empty; // user values cleared
        const char *shown;
    };
    const Case cases[] = {
        {"everything", {}, "Autocentrum Brno, Vídeňská 12, 639 00 Brno · tel. +420 543 210 987 · prodej@autocentrum.cz"},
        {"no address, no phone", {"uAddress", "uZip", "uCity", "uPhone1"}, "Autocentrum Brno · prodej@autocentrum.cz"},
        {"no surname, no mail", {"uSurName", "uMail"}, "Autocentrum, Vídeňská 12, 639 00 Brno · tel. +420 543 210 987"},
        {"only the city", {"uAddress", "uZip", "uPhone1", "uMail"}, "Autocentrum Brno, Brno"},
        {"nothing at all", {"uName", "uSurName", "uAddress", "uZip", "uCity", "uPhone1", "uMail"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the cleared values and restores them after each case, so cases do not leak into
        // each other.
        QMap<QString, QString> kept;
        for (const QString &name : c.empty) {
            kept[name] = app().ts->getUserValue(name);
            app().ts->setUserValue(name, QString());
        }
        EXPECT_EQ(s(expand(header)), c.shown);
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            app().ts->setUserValue(it.key(), it.value());
    }
    // Words alone always stay; the same join in a vehicle's line, and an unclosed join is plain text.
    EXPECT_EQ(s(expand(QStringLiteral("<%JOIN: · %><%TUSER:noSuchValue%><%|%>Motrix<%/JOIN%>"))), "Motrix");
    EXPECT_EQ(s(expand(QStringLiteral("<%JOIN:/%><%TCAR:cID%><%|%><%TCAR:cSignMod%><%/JOIN%>"))), "c1/Fabia");
    // An unclosed join is not a directive; its tag prints its own text, as an unknown tag does.
    EXPECT_EQ(s(expand(QStringLiteral("<%JOIN:/%>a"))), "JOIN:/a");
}

TEST_F(TemplateTest, DescriptionJoinsEquipmentStateAndTextWithoutEmptyParts)
{
    const QString flags = QString(200, QLatin1Char('0'));
    // Item positions are 1-based, so the first item sets the character at aPos - 1.
    const QString acc = app().td->scalar(QStringLiteral("SELECT MIN(aPos) FROM cAcc")).toString();
    ASSERT_FALSE(acc.isEmpty());
    QString withOne = flags;
    withOne[acc.toInt() - 1] = QLatin1Char('1');
    app().td->exec(QStringLiteral("UPDATE tCars SET cAccessorie = ?, cState = NULL WHERE cID = 'c1'"), {withOne});
    lists().carListRefresh();
    // The expectation uses the same accessory text function the exporter's services use.
    const QString equipment = accessoryText(withOne, QStringLiteral("cAcc"));
    ASSERT_FALSE(equipment.isEmpty());
    // Equipment and description are joined with ", "; state is null and gives no part.
    EXPECT_EQ(expand(QStringLiteral("<%TCAR:POPIS%>")), equipment + QStringLiteral(", Servisní knížka."));
    app().td->exec(QStringLiteral("UPDATE tCars SET cDescription = NULL WHERE cID = 'c1'"));
    lists().carListRefresh();
    // Without a description, no trailing separator is left.
    EXPECT_EQ(expand(QStringLiteral("<%TCAR:POPIS%>")), equipment);
}

TEST_F(TemplateTest, EscapingIsChosenByTheTemplateAndKeepsValuesFromBreakingTheFile)
{
    app().td->exec(QStringLiteral("UPDATE tCars SET cDescription = ? WHERE cID = 'c1'"),
                   {QStringLiteral("<script>alert(\"x\")</script> & 'spol.'\n2. řádek")});
    lists().carListRefresh();
    // HTML escaping turns <, >, ", & and ' into entities and keeps the line break.
    EXPECT_EQ(expand(QStringLiteral("<%ESCAPE:HTML%><p><%TCAR:cDescription%></p>")),
              QStringLiteral("<p>&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;spol.&#39;\n2. řádek</p>"));
    // CSV escaping doubles quotes and turns the line break into a space, so one value stays on one
    // line.
    EXPECT_EQ(expand(QStringLiteral("<%ESCAPE:CSV%>\"<%TCAR:cDescription%>\"")),
              QStringLiteral("\"<script>alert(\"\"x\"\")</script> & 'spol.' 2. řádek\""));
    EXPECT_EQ(expand(QStringLiteral("<%TCAR:cDescription%>")), QStringLiteral("<script>alert(\"x\")</script> & 'spol.'\n2. řádek"));
    // The choice lasts from the header through the footer of one export, not into the next.
    EXPECT_EQ(run(QStringLiteral("<%escape:html%><%start%><%TCAR:cSignType%>&<%end%>")), QStringLiteral("1.6 TDI&1.6 TDI&"));
    // An unknown escape kind is not taken as a directive and prints as its tag text.
    EXPECT_EQ(expand(QStringLiteral("<%ESCAPE:XML%>")), QStringLiteral("ESCAPE:XML"));
}

TEST_F(TemplateTest, ProgressCountsEveryVehicle)
{
    addCar(QStringLiteral("c3"), {{"cSignMod", "Superb"}});
    lists().carListRefresh();
    // Three vehicles, so every per-vehicle progress line must count to 3.
    run(QStringLiteral("<%start%>x<%end%>"));
    QStringList counted;
    // Per-vehicle lines are picked by the make in their caption. section() keeps the
    // "position/maximum" part before the first space.
    for (const QString &line : std::as_const(progress))
        if (line.contains(makeName))
            counted << line.section(QLatin1Char(' '), 0, 0);
    EXPECT_EQ(counted, QStringList({QStringLiteral("1/3"), QStringLiteral("2/3"), QStringLiteral("3/3")}));
    // Before any vehicle, the counter stands at 0 with the preparation caption.
    EXPECT_TRUE(progress.first().startsWith(QStringLiteral("0/3 ") + app().ts->getText(QStringLiteral("mInfo.ExportPrepare"))));
}

TEST_F(TemplateTest, ExportWithoutANameWritesExportWithTheTemplatesExtensionAndOpensIt)
{
    TemplateExport t = exporter();
    TQuery *list = lists().carDataset();
    TemplateExport::Failure failure;
    QString written;
    // With no output name, the file is named Export plus the template's extension, beside the
    // Export folder. The written path comes back through the last argument.
    ASSERT_TRUE(t.templateExport(writeTemplate(QStringLiteral("web.htm"), QStringLiteral("<%start%><%TCAR:cID%><%end%>")), QString(),
                                 *list, 0, &failure, &written))
        << s(failure.detail);
    EXPECT_EQ(written, env->path(QStringLiteral("Export.htm")));
    // The export opens the written file exactly once.
    EXPECT_EQ(opened, QStringList({written}));
    QFile f(written);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("c1c2"));
}

TEST_F(TemplateTest, BadTemplatesStopBeforeAnythingIsWritten)
{
    // The output already holds "previous". Every failing template must leave it untouched, so the
    // checks run before the output is opened.
    const QString out = env->path(QStringLiteral("out.txt"));
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous");
    old.close();
    using Kind = TemplateExport::Failure::Kind;
    struct Case {
        const char *what;
        QString text;
        Kind kind;
        QString detail;
    };
    const QString bad = env->path(QStringLiteral("Export/bad.txt"));
    // An unknown column fails with the tag as its detail, in the footer too. A template without a
    // start-then-end pair fails as NoMarkers, with the template path as its detail.
    const Case cases[] = {
        {"unknown column", QStringLiteral("<%start%><%TCAR:cNoSuchColumn%><%end%>"), Kind::UnknownColumn, QStringLiteral("<%TCAR:cNoSuchColumn%>")},
        {"unknown column in the footer", QStringLiteral("<%start%>x<%end%><%TCAR:nothing%>"), Kind::UnknownColumn, QStringLiteral("<%TCAR:nothing%>")},
        {"no markers", QStringLiteral("plain text"), Kind::NoMarkers, bad},
        {"end before start", QStringLiteral("<%end%>x<%start%>"), Kind::NoMarkers, bad},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TemplateExport t = exporter();
        TemplateExport::Failure failure;
        EXPECT_FALSE(t.templateExport(writeTemplate(QStringLiteral("bad.txt"), c.text), out, *lists().carDataset(), 0, &failure));
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(failure.detail, c.detail);
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("previous"));
    }
    TemplateExport::Failure failure;
    TemplateExport t = exporter();
    // A template that does not exist fails as unreadable. No case in this test may open a file.
    EXPECT_FALSE(t.templateExport(env->path(QStringLiteral("Export/none.htm")), QString(), *lists().carDataset(), 0, &failure));
    EXPECT_EQ(failure.kind, Kind::TemplateUnreadable);
    EXPECT_TRUE(opened.isEmpty());
}
