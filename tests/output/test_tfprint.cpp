// The print dialog: both trees from the catalogue and the Export folder, the
// record scopes with their messages, the font size of the description, and
// the PDF written under the user's name and read back.
#include "outputfixture.h"

#include "app/program.h"
#include "output/tfprint.h"
#include "platform/codec.h"
#include "platform/dialogs.h"

#include <QRegularExpression>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Converts a QString to std::string for gtest messages.
std::string s(const QString &t) { return t.toStdString(); }

class TfPrintTest : public OutputTest
{
protected:
    bool windows() const override { return true; }

    // Adds three vehicles: c1 with the first magazine flag on, and c2 and c3 marked selected; c2
    // also has a main photo. The dialog is built only after the list is refreshed. Its prepare
    // argument becomes the font size.
    void SetUp() override
    {
        OutputTest::SetUp();
        addCar(QStringLiteral("c1"), {{"cSignMod", "Fabia"}, {"cPrice", 189000}, {"cMagazine", "100000000000000"}});
        addCar(QStringLiteral("c2"), {{"cSignMod", "Octavia"}, {"cPrice", 1250000}, {"sSelect", "X"}});
        addCar(QStringLiteral("c3"), {{"cSignMod", "Superb"}, {"cPrice", 689000}, {"sSelect", "X"}});
        addPhoto(QStringLiteral("c2"), QStringLiteral("f21"), true);
        lists().carListRefresh();
        dialog = std::make_unique<TfPrint>(host(), nullptr);
        dialog->prepare(16);
    }
    void TearDown() override
    {
        // The dialog is destroyed before the fixture tears down the environment it reads.
        dialog.reset();
        OutputTest::TearDown();
    }

    // Chooses the print layout of that file.
    void choose(const QString &file, TfPrint::Tree tree = TfPrint::Tree::Print)
    {
        dialog->showExportPage(tree == TfPrint::Tree::Export);
        QTreeWidget *t = dialog->tree(tree);
        for (QTreeWidgetItemIterator it(t); *it; ++it)
            if (const TfPrint::PrintItem *rec = dialog->item(*it); rec && rec->file == file) {
                t->setCurrentItem(*it);
                return;
            }
        ADD_FAILURE() << "no node for " << s(file);
    }

    // Texts of every dialog of kind "message" since the last reset; questions are recorded under
    // this kind too.
    QStringList messages() const
    {
        QStringList out;
        for (const Dialogs::Shown &m : Dialogs::instance().shownOfKind(QStringLiteral("message")))
            out << m.text;
        return out;
    }

    // pdftotext of a file.
    static QString pdfText(const QString &file) { return poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")}); }
    // Reads the count from pdfinfo's "Pages:" line; -1 when there is none, so a missing file fails
    // any page check.
    static int pdfPages(const QString &file)
    {
        const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(poppler(QStringLiteral("pdfinfo"), {file}));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    std::unique_ptr<TfPrint> dialog;
};

} // namespace

TEST_F(TfPrintTest, TreesShowTheCatalogueGroupsAndTheExtraFilesOfTheFolder)
{
    // Extra files with a kind code are listed in the matching tree, while a file without one is
    // not. Removing cenik.xml leaves its catalogue entry present but missing.
    QFile(env->path(QStringLiteral("Export/RPT-Sheet A4.xml"))).open(QIODevice::WriteOnly);
    QFile(env->path(QStringLiteral("Export/EXP-web"))).open(QIODevice::WriteOnly);
    QFile(env->path(QStringLiteral("Export/report.xml"))).open(QIODevice::WriteOnly); // no kind code
    QFile::remove(env->path(QStringLiteral("Export/cenik.xml")));
    // Both trees are refilled so they reflect the files just changed.
    dialog->reportTreeFill(TfPrint::Tree::Print);
    dialog->reportTreeFill(TfPrint::Tree::Export);

    QTreeWidget *print = dialog->tree(TfPrint::Tree::Print);
    ASSERT_EQ(print->topLevelItemCount(), 3);
    EXPECT_EQ(print->topLevelItem(0)->text(0), QStringLiteral("Do výlohy a za sklo"));
    EXPECT_EQ(print->topLevelItem(0)->childCount(), 2);
    EXPECT_TRUE(print->topLevelItem(0)->isExpanded());
    // Group nodes carry keys starting with "DBGR-1-" and layout nodes keys starting with
    // "DBPO-1-". This card layout has font flag 1.
    EXPECT_TRUE(dialog->item(print->topLevelItem(0))->key.startsWith(QStringLiteral("DBGR-1-")));
    const TfPrint::PrintItem *card = dialog->item(print->topLevelItem(0)->child(0));
    EXPECT_EQ(card->file, QStringLiteral("okno-karta.xml"));
    EXPECT_TRUE(card->present);
    EXPECT_EQ(card->font, 1);
    EXPECT_TRUE(card->key.startsWith(QStringLiteral("DBPO-1-")));

    // The deleted price list: picture 2, the missing-file text, no run.
    QTreeWidgetItem *priceList = print->topLevelItem(1)->child(1);
    const TfPrint::PrintItem *missing = dialog->item(priceList);
    EXPECT_EQ(missing->file, QStringLiteral("cenik.xml"));
    EXPECT_FALSE(missing->present);
    EXPECT_EQ(priceList->data(0, Qt::UserRole + 2).toInt(), 2);
    EXPECT_TRUE(missing->description.endsWith(QStringLiteral("||") + app().ts->getText(QStringLiteral("mInfo.FileNoExist"))));
    print->setCurrentItem(priceList);
    EXPECT_FALSE(dialog->findChild<QPushButton *>(QStringLiteral("btnPreview"))->isEnabled());
    EXPECT_TRUE(dialog->descriptionText().contains(QLatin1Char('\n')));
    Dialogs::instance().reset();
    // Even when called directly, the run refuses and shows exactly one message.
    EXPECT_FALSE(dialog->reportRun(TfPrint::Action::Preview));
    EXPECT_EQ(messages().size(), 1);

    // The extra group: "RPT-Sheet A4.xml" shown as "Sheet A4".
    QTreeWidgetItem *other = print->topLevelItem(2);
    EXPECT_EQ(other->text(0), app().ts->getText(QStringLiteral("report.other-main")));
    ASSERT_EQ(other->childCount(), 1);
    EXPECT_EQ(other->child(0)->text(0), QStringLiteral("Sheet A4"));
    // The label drops the kind code and extension, while the key keeps "FLGR-" and the full file
    // name.
    EXPECT_EQ(dialog->item(other->child(0))->key, QStringLiteral("FLGR-RPT-Sheet A4.xml"));

    QTreeWidget *exports = dialog->tree(TfPrint::Tree::Export);
    // The export tree has the catalogue group plus the extra group, whose "EXP-web" is listed as
    // "web".
    ASSERT_EQ(exports->topLevelItemCount(), 2);
    EXPECT_EQ(exports->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(exports->topLevelItem(1)->child(0)->text(0), QStringLiteral("web"));
}

TEST_F(TfPrintTest, TheLastChosenLayoutIsChosenAgainAtTheNextOpening)
{
    choose(QStringLiteral("cenik.xml"));
    const QString key = dialog->item(dialog->tree(TfPrint::Tree::Print)->currentItem())->key;
    // A second dialog selects the layout stored by the first. Its font size comes from its own
    // prepare argument, 12, not the earlier 16.
    TfPrint again(host(), nullptr);
    again.prepare(12);
    ASSERT_NE(again.tree(TfPrint::Tree::Print)->currentItem(), nullptr);
    EXPECT_EQ(again.item(again.tree(TfPrint::Tree::Print)->currentItem())->key, key);
    EXPECT_EQ(again.fontSize(), 12);
}

// Scope 1 is the current vehicle and 2 the selected ones (c2, c3). Scope 3 takes the vehicles
// advertised at the position in inzPos, and scope 4 all of them. Each run takes its file name from
// a pushed save-dialog answer. The temporary "car.printSelection" filter must be gone after every
// run.
TEST_F(TfPrintTest, ScopesChooseTheVehiclesOrStopWithTheirMessage)
{
    if (!havepoppler())
        GTEST_SKIP() << "poppler-utils are not installed";
    choose(QStringLiteral("cenik.xml"));
    struct Case {
        int scope;
        QStringList models;
        const char *message; // key of the stopping message, or none
    };
    // Position 1 matches c1, whose magazine flags start with '1', so scope 3 gives only Fabia.
    app().ts->setSpec(QStringLiteral("inzPos"), QStringLiteral("1"));
    const Case cases[] = {
        {1, {QStringLiteral("Fabia")}, nullptr}, // the main list stands on its first vehicle
        {2, {QStringLiteral("Octavia"), QStringLiteral("Superb")}, nullptr},
        {3, {QStringLiteral("Fabia")}, nullptr},
        {4, {QStringLiteral("Fabia"), QStringLiteral("Octavia"), QStringLiteral("Superb")}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scope);
        dialog->setScope(c.scope);
        const QString file = env->path(QStringLiteral("scope%1.pdf").arg(c.scope));
        Dialogs::instance().pushValue(file);
        ASSERT_TRUE(dialog->reportRun(TfPrint::Action::PrintSave));
        const QString text = pdfText(file);
        for (const char *model : {"Fabia", "Octavia", "Superb"})
            EXPECT_EQ(text.contains(QLatin1String(model)), c.models.contains(QLatin1String(model))) << model;
        EXPECT_EQ(lists().listFilterCount(QStringLiteral("car.printSelection")), 0);
    }

    // Nothing selected, nothing advertised at the position: a message and no report.
    app().td->exec(QStringLiteral("UPDATE tCars SET sSelect = ''"));
    app().ts->setSpec(QStringLiteral("inzPos"), QStringLiteral("3"));
    for (const auto &[scope, key] : {std::pair{2, "mInfo.CarNoSelected"}, std::pair{3, "mInfo.NoCarInMag"}}) {
        SCOPED_TRACE(scope);
        Dialogs::instance().reset();
        dialog->setScope(scope);
        const QString file = env->path(QStringLiteral("empty%1.pdf").arg(scope));
        EXPECT_FALSE(dialog->reportRun(TfPrint::Action::PrintSave));
        EXPECT_EQ(messages(), QStringList({app().ts->getText(QLatin1String(key))}));
        EXPECT_TRUE(Dialogs::instance().shownOfKind(QStringLiteral("file")).isEmpty()); // no save dialog
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(lists().listFilterCount(QStringLiteral("car.printSelection")), 0);
        EXPECT_TRUE(dialog->isEnabled());
    }
}

TEST_F(TfPrintTest, PdfTakesTheChosenNameWithItsExtensionAndIsReadBack)
{
    if (!havepoppler())
        GTEST_SKIP() << "poppler-utils are not installed";
    choose(QStringLiteral("okno-karta.xml"));
    // Scope 4 prints all three vehicles, one card each.
    dialog->setScope(4);
    struct Case {
        QString chosen, written;
    };
    // ".pdf" is added unless the name already ends with it in any letter case. "karta.v2" becomes
    // "karta.v2.pdf" because v2 is not pdf.
    const Case cases[] = {
        {env->path(QStringLiteral("list")), env->path(QStringLiteral("list.pdf"))},
        {env->path(QStringLiteral("karta.PDF")), env->path(QStringLiteral("karta.PDF"))},
        {env->path(QStringLiteral("karta.v2")), env->path(QStringLiteral("karta.v2.pdf"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(s(c.chosen));
        Dialogs::instance().pushValue(c.chosen);
        ASSERT_TRUE(dialog->reportRun(TfPrint::Action::PrintSave));
        ASSERT_TRUE(QFile::exists(c.written));
        EXPECT_FALSE(QFile::exists(c.written + QStringLiteral(".pdf")));
    }
    const QString file = env->path(QStringLiteral("list.pdf"));
    const QString info = poppler(QStringLiteral("pdfinfo"), {file});
    // The author, subject and title metadata are checked; the title is the layout's name.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Author:\\s+Motrix\n")))) << s(info);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Subject:\\s+Motrix - PDF Export\n")))) << s(info);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Karta vozidla za sklo \\(A4\\)\n")))) << s(info);
    EXPECT_EQ(pdfPages(file), 3); // one card a vehicle
    const QString text = pdfText(file);
    // Either grouping space is accepted, since pdftotext may render the non-breaking space as a
    // plain one.
    EXPECT_TRUE(text.contains(QStringLiteral("1 250 000 Kč")) || text.contains(QStringLiteral("1\u00a0250\u00a0000 Kč"))) << s(text);
    EXPECT_TRUE(text.contains(QStringLiteral("+420 543 210 987")));
    // The print logo was written for the run.
    EXPECT_TRUE(QFile::exists(env->path(QStringLiteral("Foto/appLogo.jpg"))));

    // Cancelled save dialog: nothing written, no message.
    Dialogs::instance().reset();
    // An empty value with result 0 stands for a cancelled save dialog. The run returns false and
    // shows no message.
    Dialogs::instance().pushValue(QString(), 0);
    EXPECT_FALSE(dialog->reportRun(TfPrint::Action::PrintSave));
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(TfPrintTest, OnlyTheChosenScopeIsDrawnOnTheHighlightColour)
{
    // For each chosen scope, only that scope's button may show the highlight colour.
    for (int chosen = 1; chosen <= 4; ++chosen) {
        SCOPED_TRACE(chosen);
        dialog->setScope(chosen);
        for (int tag = 1; tag <= 4; ++tag) {
            // Tags are padded to two digits, so tag 1 looks up "vzBtn01".
            auto *b = dialog->findChild<QToolButton *>(QStringLiteral("vzBtn%1").arg(tag, 2, 10, QLatin1Char('0')));
            ASSERT_NE(b, nullptr);
            const QImage img = b->grab().toImage();
            // The padding left of the text shows the button's background.
            const QColor back = img.pixelColor(4 * img.width() / b->width(), img.height() / 2);
            EXPECT_EQ(back == b->palette().color(QPalette::Highlight), tag == chosen) << tag << " " << s(back.name());
        }
    }
}

// Typing "list" writes "list.pdf". When that file exists, the question names the full name, not
// what was typed. Answering No brings the chooser back with that name. Cancelling then keeps
// "old!", while a new name "jiny" writes jiny.pdf and leaves list.pdf alone. Yes overwrites it
// with a PDF. A new name is written with no question.
TEST_F(TfPrintTest, AnExistingPdfIsReplacedOnlyWhenTheQuestionAboutItsFullNameSaysYes)
{
    choose(QStringLiteral("okno-karta.xml"));
    dialog->setScope(1);
    auto contents = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.read(4) : QByteArray();
    };
    struct Case {
        const char *what;
        QString typed;     // the name typed in the chooser
        QString existing;  // a file there before, holding "old!"
        // Besides -1, 0 and 1, the value 2 stands for typing the other name "jiny" in the
        // returning chooser.
        QList<int> answers; // the chooser again (-1: cancelled) or the question (0 No, 1 Yes), in turn
        QString asked;     // the question names this file; empty: no question
        QByteArray after;  // the first bytes of the existing (or written) file afterwards
    };
    const QString list = env->path(QStringLiteral("list"));
    const QString listPdf = env->path(QStringLiteral("list.pdf"));
    const QString other = env->path(QStringLiteral("karta.v2"));
    const Case cases[] = {
        {"no, then cancelled", list, listPdf, {0, -1}, listPdf, "old!"},
        {"no, then another name", list, listPdf, {0, 2}, listPdf, "old!"},
        {"yes", list, listPdf, {1}, listPdf, "%PDF"},
        {"the full name written by the user", listPdf, listPdf, {0, -1}, listPdf, "old!"},
        {"another extension", other, other + QStringLiteral(".pdf"), {1}, other + QStringLiteral(".pdf"), "%PDF"},
        {"a new name", env->path(QStringLiteral("novy")), env->path(QStringLiteral("novy.pdf")), {}, QString(), "%PDF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(c.existing);
        // jiny.pdf is removed each round so its later check cannot pass on an earlier case's file.
        QFile::remove(env->path(QStringLiteral("jiny.pdf")));
        if (!c.asked.isEmpty()) {
            QFile f(c.existing);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old!");
        }
        Dialogs::instance().reset();
        Dialogs::instance().pushValue(c.typed);
        for (int a : c.answers) {
            if (a == -1)
                Dialogs::instance().pushValue(QString(), 0);
            else if (a == 2)
                Dialogs::instance().pushValue(env->path(QStringLiteral("jiny")));
            else
                Dialogs::instance().pushResult(a);
        }
        const bool written = dialog->reportRun(TfPrint::Action::PrintSave);
        // Every pushed answer must be used, so the dialog asked exactly as often as the case
        // expects.
        EXPECT_EQ(Dialogs::instance().pending(), 0);
        // The question about the existing file, then the message naming the file written.
        QStringList shown = messages();
        if (!c.asked.isEmpty()) {
            ASSERT_GE(shown.size(), 1);
            const QString asked = shown.takeFirst();
            EXPECT_TRUE(asked.endsWith(QDir::toNativeSeparators(c.asked))) << s(asked);
        }
        if (written) {
            // After renaming, the file written is jiny.pdf, otherwise the existing name. The
            // message is the saved text, a line break and the native path.
            const QString file = c.answers.contains(2) ? env->path(QStringLiteral("jiny.pdf")) : c.existing;
            EXPECT_EQ(s(shown.join(QStringLiteral(" / "))),
                      s(app().ts->getText(QStringLiteral("mInfo.ReportPdfSaved")) + QLatin1Char('\n') + QDir::toNativeSeparators(file)));
        } else {
            EXPECT_TRUE(shown.isEmpty()) << s(shown.join(QStringLiteral(" / ")));
        }
        EXPECT_EQ(contents(c.existing), c.after);
        const QList<Dialogs::Shown> choosers = Dialogs::instance().shownOfKind(QStringLiteral("save"));
        // After No, the chooser is shown twice, the second time filled with the name that was
        // asked about.
        if (!c.answers.isEmpty() && c.answers.first() == 0) {
            ASSERT_EQ(choosers.size(), 2);
            EXPECT_EQ(choosers.at(1).text, c.asked) << "the chooser comes again with the name asked about";
        }
        // The run succeeds exactly when a PDF replaced the old bytes or the new name was taken.
        EXPECT_EQ(written, c.after == "%PDF" || c.answers.contains(2));
        if (c.answers.contains(2))
            EXPECT_EQ(contents(env->path(QStringLiteral("jiny.pdf"))), QByteArray("%PDF"));
    }
}

TEST_F(TfPrintTest, TheDescriptionTakesTheChosenFontSizeOnlyInLayoutsWithTheFontFlag)
{
    dialog->setScope(4);
    // Searches the last prepared report for the description's draw operation; 0.0 when it is
    // absent.
    auto descriptionSize = [this] {
        for (const report::Page &p : dialog->preparedReport().pages)
            for (const report::DrawOp &op : p.ops)
                if (op.text == QStringLiteral("Garážované, první majitel."))
                    return op.font.size;
        return 0.0;
    };
    app().td->exec(QStringLiteral("UPDATE tCars SET cDescription = 'Garážované, první majitel.'"));
    for (int size : {10, 27, 40}) {
        SCOPED_TRACE(size);
        choose(QStringLiteral("okno-karta.xml"));
        dialog->setFontSize(size);
        EXPECT_TRUE(dialog->findChild<QWidget *>(QStringLiteral("pnFontSize"))->isVisibleTo(dialog.get()));
        // The pushed result closes the preview at once, so the run returns.
        Dialogs::instance().pushResult(0); // the preview closes at once
        ASSERT_TRUE(dialog->reportRun(TfPrint::Action::Preview));
        EXPECT_EQ(descriptionSize(), size);
    }
    // A layout without the font flag hides the font-size panel.
    choose(QStringLiteral("sklad-seznam.xml"));
    EXPECT_FALSE(dialog->findChild<QWidget *>(QStringLiteral("pnFontSize"))->isVisibleTo(dialog.get()));
}

TEST_F(TfPrintTest, EveryShippedLayoutPrintsTheListOnTheExpectedPages)
{
    if (!havepoppler())
        GTEST_SKIP() << "poppler-utils are not installed";
    // Seventeen more vehicles make twenty with the fixture's three.
    for (int i = 0; i < 17; ++i)
        addCar(QStringLiteral("x%1").arg(i), {{"cSignMod", QStringLiteral("Model %1").arg(i)}});
    lists().carListRefresh(); // 20 vehicles
    dialog->setScope(4);
    struct Case {
        const char *file;
        int pages;
    };
    // Cards and offer sheets give one page per vehicle, the stock list three pages and the price
    // list one. "Model 16", the last vehicle added, must reach every file.
    for (const Case c : {Case{"okno-karta.xml", 20}, Case{"nabidkovy-list.xml", 20}, Case{"sklad-seznam.xml", 3},
                         Case{"cenik.xml", 1}}) {
        SCOPED_TRACE(c.file);
        choose(QLatin1String(c.file));
        const QString file = env->path(QLatin1String(c.file) + QStringLiteral(".pdf"));
        Dialogs::instance().pushValue(file);
        ASSERT_TRUE(dialog->reportRun(TfPrint::Action::PrintSave));
        EXPECT_EQ(pdfPages(file), c.pages);
        EXPECT_TRUE(pdfText(file).contains(QStringLiteral("Model 16")));
    }
}

TEST_F(TfPrintTest, TheShippedTemplatesExportTheListFromTheExportPage)
{
    // The description holds quotes, a semicolon, markup and a line break, to test both shipped
    // templates' escaping.
    app().td->exec(QStringLiteral("UPDATE tCars SET cDescription = ? WHERE cID = 'c2'"),
                   {QStringLiteral("Tažné \"zařízení\"; <b>zimní</b> kola\nservis")});
    lists().carListRefresh();
    choose(QStringLiteral("sklad-web.htm"), TfPrint::Tree::Export);
    ASSERT_TRUE(dialog->findChild<QPushButton *>(QStringLiteral("btnExport"))->isEnabled());
    // Export writes Export.htm and opens it once. The HTML must have a price cell per vehicle,
    // grouped prices and no tag left unexpanded.
    ASSERT_TRUE(dialog->reportRun(TfPrint::Action::Export));
    const QString page = env->path(QStringLiteral("Export.htm"));
    EXPECT_EQ(opened, QStringList({page}));
    QFile html(page);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString text = cp1250::toUnicode(html.readAll());
    EXPECT_EQ(text.count(QStringLiteral("<td class=\"price\">")), 3);
    // Grouped as Czech writes it, with a non-breaking space.
    EXPECT_TRUE(text.contains(QStringLiteral("<td class=\"price\">1\u00a0250\u00a0000 Kč</td>"))) << s(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Autocentrum Brno, Vídeňská 12")));
    EXPECT_FALSE(text.contains(QStringLiteral("<%")));

    // "Uložit": the CSV under the chosen name, one line a vehicle, every value in its column.
    choose(QStringLiteral("sklad-tabulka.csv"), TfPrint::Tree::Export);
    const QString csv = env->path(QStringLiteral("stock.csv"));
    Dialogs::instance().pushValue(csv);
    // Save writes under the chosen name and does not open the file, so opened still holds only the
    // page.
    ASSERT_TRUE(dialog->reportRun(TfPrint::Action::Save));
    EXPECT_EQ(opened.size(), 1); // saved, not opened
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = cp1250::toUnicode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Four lines for three vehicles.
    ASSERT_EQ(lines.size(), 4);
    // Counts fields by the semicolons outside double quotes. Equal counts on every line show the
    // semicolon in c2's description stayed inside its quoted field.
    auto fields = [](const QString &line) {
        int n = 1;
        bool quoted = false;
        for (QChar c : line) {
            if (c == QLatin1Char('"'))
                quoted = !quoted;
            else if (c == QLatin1Char(';') && !quoted)
                ++n;
        }
        return n;
    };
    for (const QString &line : lines)
        EXPECT_EQ(fields(line), fields(lines.first())) << s(line);
    // In c2's line, quotes are doubled and the line break became a space.
    EXPECT_TRUE(lines.at(2).contains(QStringLiteral("\"Tažné \"\"zařízení\"\"; <b>zimní</b> kola servis\""))) << s(lines.at(2));
}

TEST_F(TfPrintTest, ThePrintButtonOfTheMainWindowOpensTheDialogAndKeepsItsFontSize)
{
    TfMain *main = app().main;
    main->columnsLoad();
    main->lists()->carListRefresh();
    // The print button stays disabled until the output is connected.
    EXPECT_FALSE(main->pageButton(QStringLiteral("inMainBtnPrint"))->isEnabled());
    Program::connectOutput();
    ASSERT_TRUE(main->pageButton(QStringLiteral("inMainBtnPrint"))->isEnabled());
    Dialogs::instance().reset();
    QString chosenFirst;
    // The drive runs while the dialog is shown: it checks the initial size and the two catalogue
    // groups, sets 22, then rejects. The stored setting is still 22 afterwards, so the size is
    // kept even when the dialog is closed without running.
    Dialogs::instance().pushDrive([&chosenFirst](QDialog *d) {
        auto *print = qobject_cast<TfPrint *>(d);
        ASSERT_NE(print, nullptr);
        EXPECT_EQ(print->fontSize(), 16); // the setting is created with 16
        EXPECT_EQ(print->tree(TfPrint::Tree::Print)->topLevelItemCount(), 2);
        print->setFontSize(22);
        d->reject();
    });
    main->pageButton(QStringLiteral("inMainBtnPrint"))->click();
    const QList<Dialogs::Shown> shown = Dialogs::instance().shownOfKind(QStringLiteral("editor"));
    ASSERT_EQ(shown.size(), 1);
    // The dialog is recorded as an editor under the name "fPrint".
    EXPECT_EQ(shown.first().name, QStringLiteral("fPrint"));
    EXPECT_EQ(app().ts->getSetting(QStringLiteral("report.fontSize")), QStringLiteral("22"));
}

TEST_F(TfPrintTest, PrintingGoesThroughThePrintDialogToThePrinterOnlyWhenConfirmed)
{
    if (!havepoppler())
        GTEST_SKIP() << "poppler-utils are not installed";
    choose(QStringLiteral("cenik.xml"));
    dialog->setScope(4);
    const QString file = env->path(QStringLiteral("printed.pdf"));
    // The system print dialog, answered with a printer that writes a file.
    Dialogs::instance().pushDrive([&file](QDialog *d) {
        auto *print = qobject_cast<QPrintDialog *>(d);
        ASSERT_NE(print, nullptr);
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(file);
        d->done(QDialog::Accepted); // accept() would take the printer from the dialog's fields again
    });
    // The price list on all vehicles fits one page and includes the third vehicle.
    ASSERT_TRUE(dialog->reportRun(TfPrint::Action::Print));
    EXPECT_EQ(pdfPages(file), 1);
    EXPECT_TRUE(pdfText(file).contains(QStringLiteral("Superb")));

    QFile::remove(file);
    // A rejected print dialog is not an error: the run returns true and nothing is printed.
    Dialogs::instance().pushResult(QDialog::Rejected);
    EXPECT_TRUE(dialog->reportRun(TfPrint::Action::Print));
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(TfPrintTest, ABrokenTemplateIsNamedInTheMessageAndWritesNothing)
{
    // A template in the Export folder with an unknown column; the tree is refilled to list it.
    QFile bad(env->path(QStringLiteral("Export/EXP-bad.htm")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<%start%><%TCAR:cNoSuchColumn%><%end%>");
    bad.close();
    dialog->reportTreeFill(TfPrint::Tree::Export);
    choose(QStringLiteral("EXP-bad.htm"), TfPrint::Tree::Export);
    Dialogs::instance().reset();
    EXPECT_FALSE(dialog->reportRun(TfPrint::Action::Export));
    // The message's "|" is shown as a line break.
    EXPECT_EQ(messages(), QStringList({app().ts->getText(QStringLiteral("mInfo.ExportNoColumn")) +
                                       QStringLiteral("\n<%TCAR:cNoSuchColumn%>")}));
    EXPECT_FALSE(QFile::exists(env->path(QStringLiteral("Export.htm"))));
    // The broken export writes no Export.htm and opens nothing.
    EXPECT_TRUE(opened.isEmpty());
}
