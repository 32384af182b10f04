// The localisation dictionary: parsing, language files, missing keys,
// translation of marked controls and the translator's dump; and the
// printf-style formats its texts are filled with.
#include "core/dictionary.h"
#include "core/textformat.h"
#include "platform/dialogs.h"
#include "platform/scramble.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Converts to std::string so gtest compares and prints the Czech texts readably.
std::string s(const QString &t) { return t.toStdString(); }

// Resets the shared Dialogs recorder before and after each test, so a test sees only the boxes it
// caused and leaves none behind.
class DictionaryTest : public ::testing::Test
{
protected:
    DictionaryTest() { Dialogs::instance().reset(); }
    ~DictionaryTest() override { Dialogs::instance().reset(); }

    // Texts of recorded boxes of kind 'system', the kind a missing key produces.
    static QStringList systemBoxes()
    {
        QStringList out;
        for (const auto &b : Dialogs::instance().shownOfKind(QStringLiteral("system")))
            out << b.text;
        return out;
    }
    // Creates a widget with the given object name and the 'tr' property set, the mark
    // translateWindow and dumpWindowTexts look for; a null parent serves a tab page that addTab
    // adopts later.
    template <typename W>
    static W *marked(QWidget *parent, const char *name)
    {
        auto *w = new W(parent);
        w->setObjectName(QString::fromLatin1(name));
        w->setProperty("tr", true);
        return w;
    }

    Dictionary dict;
};

// Each row parses one text and checks both contains and getTextQuiet, because getTextQuiet gives
// empty text for a missing key as well as for an empty value.
TEST_F(DictionaryTest, ParseRules)
{
    const struct { const char *label; const char *text; const char *key; bool defined; const char *value; } cases[] = {
        {"plain", "a.b=1", "a.b", true, "1"},
        {"any letter case", "Mixed.Key=v", "MIXED.key", true, "v"},
        {"split at the first =", "k=v=w", "k", true, "v=w"},
        {"empty value", "k=", "k", true, ""},
        {"value not trimmed", "k= v ", "k", true, " v "},
        {"line break", "m=a|b||c", "m", true, "a\nb\n\nc"},
        {"windows line end", "w=v\r\nx=y", "w", true, "v"},
        {"later wins", "d=1\nd=2\nD=3", "d", true, "3"},
        {"blank before the key stays", " key=v", " key", true, "v"},
        {"key with the blank is not the key", " key=v", "key", false, ""},
        {"blank after the key stays", "key =v", "key", false, ""},
        {"section heading", "[sec]=x", "[sec]", false, ""},
        {"comment", "/c=x", "/c", false, ""},
        {"comment with slashes", "//c=x", "//c", false, ""},
        {"no =", "noequal", "noequal", false, ""},
        {"empty lines", "\n\n\nz=1\n\n", "z", true, "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh Dictionary per row, so an entry from an earlier row cannot satisfy a later one.
        Dictionary d;
        d.parse(QString::fromUtf8(c.text));
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(d.contains(key), c.defined);
        EXPECT_EQ(s(d.getTextQuiet(key)), c.value);
    }
    // Headings, comments, empty lines and lines without '=' add no entry at all.
    Dictionary skipped;
    skipped.parse(QStringLiteral("[sec]\n/comment=1\n\nnoequal\n"));
    EXPECT_EQ(skipped.size(), 0);
}

TEST_F(DictionaryTest, LoadLanguageFilesReadsEveryFileAndTheLaterOneWins)
{
    QTemporaryDir dir;
    // The first file ends without a line break: its last line must not run into the next file.
    ASSERT_TRUE(scrambleToFile(dir.filePath(QStringLiteral("resLang.dll")),
                               QStringLiteral("[main]\nshared=first\ncz=Žluťoučký kůň|úpěl\nlast=one")));
    ASSERT_TRUE(scrambleToFile(dir.filePath(QStringLiteral("resLang2.dll")), QStringLiteral("shared=second\nb=2\n")));
    ASSERT_TRUE(scrambleToFile(dir.filePath(QStringLiteral("other.dll")), QStringLiteral("foreign=1\n")));
    QFile plain(dir.filePath(QStringLiteral("resLang.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("plain=1\n");
    plain.close();

    EXPECT_EQ(dict.loadLanguageFiles(dir.path()), 0);
    EXPECT_EQ(s(dict.getTextQuiet(QStringLiteral("shared"))), "second");
    EXPECT_EQ(s(dict.getTextQuiet(QStringLiteral("cz"))), "Žluťoučký kůň\núpěl");
    // 'one', not 'oneshared=second': the first file's missing final line break does not join its
    // last line to the next file.
    EXPECT_EQ(s(dict.getTextQuiet(QStringLiteral("last"))), "one");
    EXPECT_EQ(s(dict.getTextQuiet(QStringLiteral("b"))), "2");
    EXPECT_FALSE(dict.contains(QStringLiteral("foreign")));
    EXPECT_FALSE(dict.contains(QStringLiteral("plain")));
    // Four: shared, cz and last from the first file plus b from the second; the heading adds
    // nothing and shared counts once.
    EXPECT_EQ(dict.size(), 4);
}

// 99 both for a folder without language files and for one that does not exist; earlier entries
// stay.
TEST_F(DictionaryTest, LoadLanguageFilesWithoutAFileIs99AndKeepsTheDictionary)
{
    QTemporaryDir dir;
    dict.setText(QStringLiteral("keep"), QStringLiteral("1"));
    EXPECT_EQ(dict.loadLanguageFiles(dir.path()), 99);
    EXPECT_EQ(dict.loadLanguageFiles(dir.filePath(QStringLiteral("noSuchFolder"))), 99);
    EXPECT_EQ(s(dict.getTextQuiet(QStringLiteral("keep"))), "1");
}

// Lookups ignore letter case; getText on a missing key returns empty text, shows one system box
// naming the key and records it in missingKeys, while getTextQuiet only returns empty text.
TEST_F(DictionaryTest, MissingKeyNamesItselfInASystemBoxAndGivesEmptyText)
{
    dict.setText(QStringLiteral("mText.Pozor"), QStringLiteral("Pozor"));
    EXPECT_EQ(s(dict.getText(QStringLiteral("MTEXT.POZOR"))), "Pozor");
    EXPECT_TRUE(Dialogs::instance().shown().isEmpty());

    EXPECT_EQ(s(dict.getTextQuiet(QStringLiteral("mText.Nic"))), "");
    EXPECT_TRUE(Dialogs::instance().shown().isEmpty()) << "getTextQuiet shows nothing";

    EXPECT_EQ(s(dict.getText(QStringLiteral("mText.Nic"))), "");
    ASSERT_EQ(Dialogs::instance().shown().size(), 1);
    EXPECT_EQ(s(Dialogs::instance().shown().at(0).kind), "system");
    EXPECT_EQ(s(Dialogs::instance().shown().at(0).text), "mText.Nic langValue neexistuje!!!");
    EXPECT_TRUE(dict.missingKeys().contains(QStringLiteral("mText.Nic")));
}

// Keys are the window prefix, a dot and the object name; only marked controls change, each kind in
// its own place, and the caption only when the last argument is true.
TEST_F(DictionaryTest, TranslateWindowSetsTheTextOfEveryMarkedKind)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("orig"));
    auto *action = new QAction(&window);
    action->setObjectName(QStringLiteral("acSave"));
    action->setProperty("tr", true);
    auto *button = marked<QPushButton>(&window, "btnOK");
    auto *tool = marked<QToolButton>(&window, "tbNew");
    auto *label = marked<QLabel>(&window, "lbInfo");
    auto *group = marked<QGroupBox>(&window, "gbMain");
    auto *check = marked<QCheckBox>(&window, "chkAll");
    auto *radio = marked<QRadioButton>(&window, "rbOne");
    auto *memo = marked<QPlainTextEdit>(&window, "meNote");
    auto *list = marked<QListWidget>(&window, "lbxKinds");
    // Four old items are replaced by two from 'osobní|užitková|': the trailing '|' adds no empty
    // third item.
    list->addItems({QStringLiteral("old1"), QStringLiteral("old2"), QStringLiteral("old3"), QStringLiteral("old4")});
    // An empty value leaves this list with no items at all.
    auto *emptyList = marked<QListWidget>(&window, "lbxEmpty");
    emptyList->addItem(QStringLiteral("old"));
    auto *tabs = new QTabWidget(&window);
    // No parent yet; addTab below takes the page, and its text becomes the title of tab 1 only.
    auto *page = marked<QWidget>(nullptr, "tsPage");
    tabs->addTab(new QWidget, QStringLiteral("first"));
    tabs->addTab(page, QStringLiteral("orig"));
    // For an edit the key sets the text of the label whose buddy it is; the typed text stays.
    auto *edit = marked<QLineEdit>(&window, "edName");
    edit->setText(QStringLiteral("typed"));
    auto *editLabel = new QLabel(QStringLiteral("orig"), &window);
    editLabel->setBuddy(edit);
    // Has a key but no mark, so it must keep its text.
    auto *plain = new QPushButton(QStringLiteral("orig"), &window);
    plain->setObjectName(QStringLiteral("btnPlain"));

    dict.parse(QStringLiteral("fTest.Caption=Titulek\n"
                              "fTest.acSave=Uložit\nfTest.btnOK=Potvrdit\nfTest.tbNew=Nový\nfTest.lbInfo=Řádek|dva\n"
                              "fTest.gbMain=Skupina\nfTest.chkAll=Vše\nfTest.rbOne=Jeden\nfTest.meNote=Poznámka|text\n"
                              "fTest.lbxKinds=osobní|užitková|\nfTest.lbxEmpty=\nfTest.tsPage=Stránka\nfTest.edName=Jméno\n"
                              "fTest.btnPlain=Nemá se změnit\n"));

    const struct { const char *what; std::function<QString()> read; const char *expected; } cases[] = {
        {"action", [&] { return action->text(); }, "Uložit"},
        {"button", [&] { return button->text(); }, "Potvrdit"},
        {"tool button", [&] { return tool->text(); }, "Nový"},
        {"label", [&] { return label->text(); }, "Řádek\ndva"},
        {"group box", [&] { return group->title(); }, "Skupina"},
        {"check box", [&] { return check->text(); }, "Vše"},
        {"radio button", [&] { return radio->text(); }, "Jeden"},
        {"memo", [&] { return memo->toPlainText(); }, "Poznámka\ntext"},
        {"list box", [&] {
             QStringList items;
             for (int i = 0; i < list->count(); ++i)
                 items << list->item(i)->text();
             return items.join(',');
         }, "osobní,užitková"},
        {"list box: an empty text has no items", [&] { return QString::number(emptyList->count()); }, "0"},
        {"tab page", [&] { return tabs->tabText(1); }, "Stránka"},
        {"other tab", [&] { return tabs->tabText(0); }, "first"},
        {"labelled edit: its label", [&] { return editLabel->text(); }, "Jméno"},
        {"labelled edit: its text", [&] { return edit->text(); }, "typed"},
        {"unmarked control", [&] { return plain->text(); }, "orig"},
        {"caption not asked", [&] { return window.windowTitle(); }, "orig"},
    };

    dict.translateWindow(&window, QStringLiteral("fTest"), false);
    for (const auto &c : cases)
        EXPECT_EQ(s(c.read()), c.expected) << c.what;
    // Every marked control had a key, so no system box may appear.
    EXPECT_TRUE(Dialogs::instance().shown().isEmpty()) << s(systemBoxes().join('\n'));

    dict.translateWindow(&window, QStringLiteral("fTest"), true);
    EXPECT_EQ(s(window.windowTitle()), "Titulek");
}

// A marked control without a key gets a system box naming prefix and object name, and its text
// becomes the empty text getText returns.
TEST_F(DictionaryTest, TranslateWindowWarnsOfAMarkedControlWithoutText)
{
    QWidget window;
    auto *button = marked<QPushButton>(&window, "btnGone");
    button->setText(QStringLiteral("orig"));
    dict.translateWindow(&window, QStringLiteral("fTest"), false);
    EXPECT_EQ(s(systemBoxes().join('\n')), "fTest.btnGone langValue neexistuje!!!");
    EXPECT_EQ(s(button->text()), "");

    // A window without components keeps its caption and asks for nothing.
    Dialogs::instance().reset();
    QWidget empty;
    empty.setWindowTitle(QStringLiteral("orig"));
    dict.translateWindow(&empty, QStringLiteral("fEmpty"), true);
    EXPECT_EQ(s(empty.windowTitle()), "orig");
    EXPECT_TRUE(Dialogs::instance().shown().isEmpty());
}

// Only registered windows from a fixed list are translated, so fNotInTheList keeps its text;
// fAbout gets its caption but fMain and fEditCar do not, although both have keys.
TEST_F(DictionaryTest, TranslateAllTranslatesRegisteredWindowsThenHooksThenTheMenuBar)
{
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("main"));
    // A '#' title is looked up as fMain.menu_ plus the title without '#' and '&', so '#&Data' uses
    // fMain.menu_Data; '&Pevné' has no '#' and stays.
    QMenu *program = main.menuBar()->addMenu(QStringLiteral("#Program"));
    QMenu *data = main.menuBar()->addMenu(QStringLiteral("#&Data"));
    QMenu *fixed = main.menuBar()->addMenu(QStringLiteral("&Pevné"));
    QWidget about;
    about.setWindowTitle(QStringLiteral("orig"));
    auto *aboutLabel = marked<QLabel>(&about, "lbVersion");
    QWidget editor;
    editor.setWindowTitle(QStringLiteral("orig"));
    auto *editorLabel = marked<QLabel>(&editor, "lbMake");
    QWidget unknown;
    auto *unknownLabel = marked<QLabel>(&unknown, "lbX");
    unknownLabel->setText(QStringLiteral("orig"));

    dict.registerWindow(QStringLiteral("fMain"), &main);
    dict.registerWindow(QStringLiteral("fAbout"), &about);
    dict.registerWindow(QStringLiteral("fEditCar"), &editor);
    dict.registerWindow(QStringLiteral("fNotInTheList"), &unknown);
    QString seenByHook;
    // Copies the label's text when the hook runs, which shows whether the windows were already
    // translated.
    dict.addTranslateHook([&] { seenByHook = aboutLabel->text(); });
    dict.parse(QStringLiteral("fMain.Caption=Nemá se použít\nfMain.menu_Program=Program\nfMain.menu_Data=Data\n"
                              "fAbout.Caption=O programu\nfAbout.lbVersion=Verze\n"
                              "fEditCar.Caption=Nemá se použít\nfEditCar.lbMake=Značka\nfNotInTheList.lbX=x\n"));

    dict.translateAll();
    EXPECT_EQ(s(main.windowTitle()), "main");
    EXPECT_EQ(s(about.windowTitle()), "O programu");
    EXPECT_EQ(s(aboutLabel->text()), "Verze");
    EXPECT_EQ(s(editor.windowTitle()), "orig");
    EXPECT_EQ(s(editorLabel->text()), "Značka");
    EXPECT_EQ(s(unknownLabel->text()), "orig");
    EXPECT_EQ(s(seenByHook), "Verze") << "hooks run after the windows";
    EXPECT_EQ(s(program->title()), "Program");
    EXPECT_EQ(s(data->title()), "Data");
    EXPECT_EQ(s(fixed->title()), "&Pevné");
    EXPECT_TRUE(Dialogs::instance().shown().isEmpty()) << s(systemBoxes().join('\n'));

    // A second language translates the menu bar again.
    dict.parse(QStringLiteral("fMain.menu_Program=Programme\n"));
    // After the first run the title no longer begins with '#', yet the second run still replaces
    // it.
    dict.translateAll();
    EXPECT_EQ(s(program->title()), "Programme");
}

// Ten window names in fixed order, each giving a heading, its marked controls if registered, then
// an empty line; fOffer is registered but not listed, so lbOther is absent.
TEST_F(DictionaryTest, DumpWindowTextsListsMarkedControlsOfTheKnownWindows)
{
    QWidget about;
    auto *label = marked<QLabel>(&about, "lbVersion");
    label->setText(QStringLiteral("Verze\n5"));
    auto *button = marked<QPushButton>(&about, "btnClose");
    button->setText(QStringLiteral("Zavřít"));
    auto *list = marked<QListWidget>(&about, "lbxA");
    list->addItems({QStringLiteral("x"), QStringLiteral("y")});
    auto *edit = marked<QLineEdit>(&about, "edName");
    auto *editLabel = new QLabel(QStringLiteral("Jméno"), &about);
    editLabel->setBuddy(edit);
    // Kinds the translator's list leaves out: memo, tab page, an edit without a label.
    marked<QPlainTextEdit>(&about, "meText")->setPlainText(QStringLiteral("memo"));
    auto *tabs = new QTabWidget(&about);
    tabs->addTab(marked<QWidget>(nullptr, "tsPage"), QStringLiteral("Stránka"));
    marked<QLineEdit>(&about, "edBare")->setText(QStringLiteral("typed"));
    (new QPushButton(QStringLiteral("unmarked"), &about))->setObjectName(QStringLiteral("btnPlain"));
    QWidget other;
    marked<QLabel>(&other, "lbOther")->setText(QStringLiteral("not dumped"));
    dict.registerWindow(QStringLiteral("fAbout"), &about);
    dict.registerWindow(QStringLiteral("fOffer"), &other);

    QStringList expected;
    for (const char *n : {"fMain", "fAbout", "fEditCar", "fFotoEdit", "fSetup", "fDate", "fPrint", "fModul", "fLogin", "fDownload"}) {
        expected << QStringLiteral("---------------- %1 ---------------").arg(QLatin1String(n));
        if (QLatin1String(n) == QLatin1String("fAbout"))
            expected << QStringLiteral("fAbout.lbVersion=Verze|5") << QStringLiteral("fAbout.btnClose=Zavřít")
                     << QStringLiteral("fAbout.lbxA=x|y") << QStringLiteral("fAbout.edName=Jméno");
        expected << QString();
    }
    EXPECT_EQ(s(dict.dumpWindowTexts().join('\n')), s(expected.join('\n')));
}

// ---------------------------------------------------------------- formats

TEST(TextFormat, FillsPrintfStyleFormatsInOrder)
{
    // %f without precision gives two decimals ('1.00'); %x is upper case; %d accepts '12';
    // precision zero-pads after the sign ('-005'); a missing %d gives 0; extra arguments are
    // ignored; unknown %q takes no argument; inserted text is not rescanned.
    const struct { const char *format; QVariantList args; const char *expected; } cases[] = {
        {"SQL %d|%s|%s", {-1, QStringLiteral("near x"), QStringLiteral("SELECT")}, "SQL -1|near x|SELECT"},
        {"(%s - Uzávěrka: %s)", {QStringLiteral("Duben"), QStringLiteral("2024-04-20")}, "(Duben - Uzávěrka: 2024-04-20)"},
        {"%5.2f|%.1f|%f", {3.14159, 2.26, 1}, " 3.14|2.3|1.00"},
        {"[%-4s][%4s][%.2s]", {QStringLiteral("ab"), QStringLiteral("ab"), QStringLiteral("abc")}, "[ab  ][  ab][ab]"},
        {"%x %u %d", {255, 7, QStringLiteral("12")}, "FF 7 12"},
        {"%.3d|%5.3d|%.3d|%.4x", {7, 42, -5, 255}, "007|  042|-005|00FF"},
        {"100%% %s", {QStringLiteral("ok")}, "100% ok"},
        {"missing %s and %d", {QStringLiteral("one")}, "missing one and 0"},
        {"extra %s", {QStringLiteral("a"), QStringLiteral("b")}, "extra a"},
        {"unknown %q %s", {QStringLiteral("a")}, "unknown %q a"},
        {"trailing %", {}, "trailing %"},
        {"%s", {QStringLiteral("%d stays")}, "%d stays"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(formatText(QString::fromUtf8(c.format), c.args)), c.expected) << c.format;
    // fmt takes its arguments directly rather than as a list and gives the same result.
    EXPECT_EQ(s(fmt(QStringLiteral("%s=%d"), QStringLiteral("n"), 5)), "n=5");
}

} // namespace
