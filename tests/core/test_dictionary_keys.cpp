// Keeps the shipped dictionary (data/lang/*.txt) complete and loadable:
// every key the sources ask for by a literal exists, the program's windows
// translate without a missing key, and the texts survive the Windows-1250
// language file. A failure lists exactly the lines to add or fix.
#include "mainwindow/tfmain.h"
#include "records/tfcaradd.h"
#include "mainwindow/tfsetup.h"
#include "records/tfeditcar.h"
#include "records/tfeditpart.h"
#include "records/tffotoedit.h"
#include "support/testenv.h"

#include "core/app.h"
#include "core/dictionary.h"
#include "core/ts.h"
#include "platform/codec.h"
#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Paths come from the MOTRIX_SOURCE_DIR macro fixed at build time, so the tests read the files of
// the tree being built, in place.
QString sourceDir() { return QStringLiteral(MOTRIX_SOURCE_DIR); }
QString langDir() { return sourceDir() + QStringLiteral("/data/lang"); }

// Turns a list into one string with one entry per line, so a failure message prints every
// offending item on its own line and two lists can be compared as plain strings.
std::string joined(const QStringList &lines) { return lines.join('\n').toStdString(); }

// Used only to walk back over the prefix written before R" of a raw string.
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == '_'; }

// The source with comments and raw string literals blanked out (line breaks
// kept, so offsets still give the right line). Ordinary literals stay.
QString codeOnly(const QString &src)
{
    // Edits go into a copy while the scan reads the original; both keep the same length, so an
    // offset in the result is the same offset in the source.
    QString out = src;
    const qsizetype n = src.size();
    // Replaces each character in [from, to) with a space but keeps newlines, so counting '\n'
    // before an offset still gives the original line.
    const auto blank = [&out](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k)
            if (out[k] != '\n')
                out[k] = ' ';
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = src.at(i);
        const QChar next = i + 1 < n ? src.at(i + 1) : QChar();
        // A line comment is blanked up to its newline but not including it; with no newline left
        // it runs to the end of the text.
        if (c == '/' && next == '/') {
            qsizetype end = src.indexOf('\n', i);
            if (end < 0)
                end = n;
            blank(i, end);
            i = end;
            continue;
        }
        if (c == '/' && next == '*') {
            qsizetype end = src.indexOf(QStringLiteral("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            blank(i, end);
            i = end;
            continue;
        }
        // The prefix is every identifier character right before R. Only an empty prefix or u8, u,
        // U or L makes a raw string, so in fooR"x" the R ends an identifier and the quote is
        // handled as an ordinary literal below.
        if (c == 'R' && next == '"') {
            qsizetype start = i;
            while (start > 0 && isIdentChar(src.at(start - 1)))
                --start;
            const QString prefix = src.mid(start, i - start);
            if (prefix.isEmpty() || prefix == QLatin1String("u8") || prefix == QLatin1String("u") ||
                prefix == QLatin1String("U") || prefix == QLatin1String("L")) {
                // The delimiter is whatever stands between R" and the first '('. For R"x(...)x"
                // the close is )x", so a ")" inside the body does not end the literal.
                const qsizetype open = src.indexOf('(', i + 2);
                if (open < 0)
                    break;
                const QString close = QLatin1Char(')') + src.mid(i + 2, open - i - 2) + QLatin1Char('"');
                qsizetype end = src.indexOf(close, open + 1);
                // A raw string with no closing sequence blanks everything to the end.
                end = end < 0 ? n : end + close.size();
                blank(i, end);
                i = end;
                continue;
            }
        }
        // A quote after a digit is a digit separator (1'000), not a character literal.
        if (c == '"' || (c == '\'' && !(i > 0 && src.at(i - 1).isDigit()))) {
            qsizetype j = i + 1;
            while (j < n && src.at(j) != c && src.at(j) != '\n')
                j += src.at(j) == '\\' ? 2 : 1;
            i = j + 1;
            continue;
        }
        ++i;
    }
    return out;
}

// One key found by the scanner; line counts from 1.
struct FoundKey {
    QString key;
    int line = 0;
};

// Literal dictionary keys in a piece of C++: arguments of getText/getTextQuiet
// (bare or wrapped in QStringLiteral, QLatin1String, QString ...), literals of
// the message families wherever they stand (tables of keys, helpers), and
// "<window>.Caption" literals. Keys put together at run time are not seen.
QList<FoundKey> literalKeys(const QString &source)
{
    // Compiled once. The first pattern takes a getText or getTextQuiet argument that is a single
    // literal, either wrapped in one of the listed calls (group 1) or bare (group 2). The second
    // takes any literal that starts with one of the message family prefixes. The third takes any
    // literal of the form name.Caption. A literal with a quote, backslash or newline inside is
    // never matched.
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral(
            R"re(\bgetText(?:Quiet)?\s*\(\s*(?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QStringView|QString::fromUtf8|QString::fromLatin1|QString)\s*\(\s*(?:u8|u)?"([^"\\\n]+)"\s*\)|(?:u8|u)?"([^"\\\n]+)")\s*\))re")),
        QRegularExpression(QStringLiteral(
            R"re("((?:appMain|mText|mBtn|mInfo|mLogin|mActual|mCar|mShInfo|mStatLine|xCom|xError|xImp|xCarTyp|xCarBtn)\.[A-Za-z0-9_]+)")re")),
        QRegularExpression(QStringLiteral(R"re("([A-Za-z][A-Za-z0-9_]*\.Caption)")re")),
    };
    // Matching runs on the blanked copy. Keys inside comments or raw strings are therefore not
    // found, while offsets still line up with the source.
    const QString code = codeOnly(source);
    QList<FoundKey> found;
    // Entries are keyed by the start offset of the captured key. The getText pattern runs first,
    // so when a family pattern later captures the same literal, that offset is already taken and
    // the key is not added twice.
    QSet<qsizetype> seen; // a key inside getText(...) also matches a family pattern
    for (const QRegularExpression &re : patterns) {
        auto it = re.globalMatch(code);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // Only the getText pattern has a second group. When it matched a bare literal, group 1
            // did not take part, its start is -1, and the key is in group 2.
            const int group = m.capturedStart(1) >= 0 ? 1 : 2;
            const qsizetype at = m.capturedStart(group);
            if (seen.contains(at))
                continue;
            seen.insert(at);
            found.append({m.captured(group), int(code.left(at).count('\n')) + 1});
        }
    }
    return found;
}

// Every literal key of src/ and app/: lower-case key -> (key, places used).
struct KeyUse {
    QString key;
    QStringList places;
};

// Walks src/ and app/ recursively for C++ sources. An unreadable file adds a test failure, but the
// scan goes on, and *filesScanned counts only the files read. Keys are merged case-insensitively
// under their lower-case form.
QMap<QString, KeyUse> sourceKeys(int *filesScanned)
{
    QMap<QString, KeyUse> keys;
    *filesScanned = 0;
    for (const char *sub : {"src", "app"}) {
        QDirIterator it(sourceDir() + '/' + QLatin1String(sub),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.hpp"), QStringLiteral("*.cc")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                ADD_FAILURE() << "cannot read " << path.toStdString();
                continue;
            }
            ++*filesScanned;
            const QString rel = QDir(sourceDir()).relativeFilePath(path);
            for (const FoundKey &k : literalKeys(QString::fromUtf8(f.readAll()))) {
                // The spelling kept is the first one met. Every use, whatever its case, adds a
                // "relative/path:line" entry.
                KeyUse &use = keys[k.key.toLower()];
                if (use.key.isEmpty())
                    use.key = k.key;
                use.places << QStringLiteral("%1:%2").arg(rel).arg(k.line);
            }
        }
    }
    return keys;
}

// Each call parses a fresh Dictionary from the text the test environment supplies.
Dictionary shippedDictionary()
{
    Dictionary d;
    d.parse(TestEnv::dictionaryText());
    return d;
}

// Lines of data/lang/*.txt with their place, in the order the installation joins them.
struct LangLine {
    QString place;
    QString text;
};

QList<LangLine> languageLines(QStringList *problems)
{
    QList<LangLine> out;
    const QDir dir(langDir());
    const QStringList files = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        problems->append(QStringLiteral("no data/lang/*.txt found"));
    for (const QString &name : files) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            problems->append(QStringLiteral("data/lang/%1: cannot be read").arg(name));
            continue;
        }
        // A separate decoder is made per file so that hasError reflects only that file.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(f.readAll());
        if (utf8.hasError())
            problems->append(QStringLiteral("data/lang/%1: not valid UTF-8").arg(name));
        const QStringList lines = text.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            QString line = lines.at(i);
            if (line.endsWith('\r'))
                line.chop(1);
            out.append({QStringLiteral("data/lang/%1:%2").arg(name).arg(i + 1), line});
        }
    }
    return out;
}

// The text a translated control shows; nothing for a kind translation does not reach.
std::optional<QString> shownText(QObject *o, QWidget *window)
{
    // The order matters: QAction is not a widget, and the menu and text-edit cases must come
    // before the generic QWidget case at the end, which only recognises tab pages.
    if (auto *a = qobject_cast<QAction *>(o)) return a->text();
    if (auto *b = qobject_cast<QAbstractButton *>(o)) return b->text();
    if (auto *l = qobject_cast<QLabel *>(o)) return l->text();
    if (auto *g = qobject_cast<QGroupBox *>(o)) return g->title();
    if (auto *m = qobject_cast<QMenu *>(o)) return m->title();
    if (auto *pe = qobject_cast<QPlainTextEdit *>(o)) return pe->toPlainText();
    if (auto *te = qobject_cast<QTextEdit *>(o)) return te->toPlainText();
    // List items are joined with '|'. An empty list gives an empty string, which the caller
    // reports as a blank text.
    if (auto *lw = qobject_cast<QListWidget *>(o)) {
        QStringList items;
        for (int i = 0; i < lw->count(); ++i)
            items << lw->item(i)->text();
        return items.join('|');
    }
    // A line edit has no caption of its own, so the text that counts is the one on the label whose
    // buddy it is. With no such label the kind counts as unreachable.
    if (auto *e = qobject_cast<QLineEdit *>(o)) {
        for (QLabel *l : window->findChildren<QLabel *>())
            if (l->buddy() == e)
                return l->text();
        return std::nullopt;
    }
    // Any other widget counts only as a tab page. The first QTabWidget ancestor decides: if the
    // widget is not one of its pages, indexOf gives -1 and the result is nothing.
    if (auto *w = qobject_cast<QWidget *>(o)) {
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *tabs = qobject_cast<QTabWidget *>(p)) {
                const int i = tabs->indexOf(w);
                return i >= 0 ? std::optional<QString>(tabs->tabText(i)) : std::nullopt;
            }
    }
    return std::nullopt;
}

// The window a control belongs to (its nearest window ancestor).
QWidget *owningWindow(QObject *o)
{
    // The search starts at the parent, not at o itself. The first widget ancestor's window() is
    // the answer, and an object with no widget ancestor gives nullptr.
    for (QObject *p = o->parent(); p; p = p->parent())
        if (auto *w = qobject_cast<QWidget *>(p))
            return w->window();
    return nullptr;
}

bool fitsCodePage(const QString &s)
{
    // The text fits when a round trip through Windows-1250 gives it back unchanged. An empty
    // string always fits.
    return cp1250::toUnicode(cp1250::fromUnicode(s)) == s;
}

// ---------------------------------------------------------------- the scanner

TEST(DictionaryKeyScanner, FindsLiteralKeysAndIgnoresRunTimeKeys)
{
    // The expected keys are compared after sorting, so the order of matches does not matter.
    struct Case {
        const char *code;
        QStringList keys;
    };
    // The cases cover wrapped and bare literals, an argument split over lines, keys built at run
    // time, a getText of another class with non-literal arguments, keys in comments, a raw string
    // whose body holds ")" and a quote, "//" inside a literal, a quote character literal next to a
    // digit separator, family keys in a table, a Caption literal, and dotted literals that belong
    // to no family.
    const Case cases[] = {
        {"ts->getText(QStringLiteral(\"mText.Pozor\"));", {"mText.Pozor"}},
        {"x = getTextQuiet(QLatin1String(\"appMain.appType\")) == y;", {"appMain.appType"}},
        {"getText(\"fEditCar.txtSaveCar\")", {"fEditCar.txtSaveCar"}},
        {"fmt(s->getText(\n        QStringLiteral(\"fProfil.zipNo\")\n    ), v)", {"fProfil.zipNo"}},
        {"getText(QStringLiteral(\"fMain.menu_\") + key)", {}},
        {"getText(name + QStringLiteral(\".Caption\"))", {}},
        {"QInputDialog::getText(parent, caption, label)", {}},
        {"// getText(\"old.key\")\n/* getText(QStringLiteral(\"older.key\")) */", {}},
        {"const char *html = R\"x(getText(\"raw.key\") \")\" )x\";", {}},
        {"url(\"http://host/\"); getText(\"after.url\")", {"after.url"}},
        {"c = '\"'; n = 1'000; getText(\"after.quote\")", {"after.quote"}},
        {"const Msg msgs[] = {{\"mInfo.CarNoSelected\", 1}, {\"xCom.CarSendOk\", 2}};",
         {"mInfo.CarNoSelected", "xCom.CarSendOk"}},
        {"title(QStringLiteral(\"fOffer.Caption\"))", {"fOffer.Caption"}},
        {"setSpec(QStringLiteral(\"report.fontSize\"), v); open(\"Motrix.dll\");", {}},
    };
    for (const Case &c : cases) {
        // The trace names the snippet in any failure; the joined lists show both sides in full.
        SCOPED_TRACE(c.code);
        QStringList got;
        for (const FoundKey &k : literalKeys(QString::fromUtf8(c.code)))
            got << k.key;
        got.sort();
        QStringList want = c.keys;
        want.sort();
        EXPECT_EQ(joined(got), joined(want));
    }
}

TEST(DictionaryKeyScanner, ReportsTheLineOfTheKey)
{
    // The block comment spans two lines before the key, so a correct count shows that blanking
    // kept its newline.
    const QList<FoundKey> found =
        literalKeys(QStringLiteral("/* a\n b */\nint x;\nauto t = getText(\n  \"mBtn.OK\");\n"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().line, 5);
}

// ---------------------------------------------------------------- completeness

TEST(DictionaryKeys, EveryLiteralKeyOfTheSourcesIsShipped)
{
    // The two asserts stop a pass with nothing checked, whether because the tree is not found or
    // because the patterns no longer match the code.
    int files = 0;
    const QMap<QString, KeyUse> used = sourceKeys(&files);
    ASSERT_GT(files, 0) << "no sources under " << sourceDir().toStdString();
    ASSERT_FALSE(used.isEmpty()) << "the scan found no key at all; the patterns no longer fit the code";

    const Dictionary dict = shippedDictionary();
    QStringList missing;
    int count = 0;
    // The lookup uses the first spelling seen. Each missing key gives a "/ places" line followed
    // by "key=", ready to paste, since lines beginning with "/" are comments in the language
    // files.
    for (const KeyUse &use : used) {
        if (dict.contains(use.key))
            continue;
        ++count;
        missing << QStringLiteral("/ %1").arg(use.places.join(QStringLiteral(", "))) << use.key + '=';
    }
    EXPECT_EQ(count, 0) << count << " key(s) used in the sources are missing from data/lang/*.txt;"
                        << " add these lines with their Czech text:\n"
                        << joined(missing);
}

TEST(DictionaryKeys, ProgramWindowsTranslateCompletely)
{
    // Database, dictionary and windows are all set up, so the main window exists to own the extra
    // windows.
    TestEnv env(TestEnv::Options{.database = true, .dictionary = true, .windows = true});
    // The windows the start creates besides the shell; the main window owns them.
    new TfCarAdd(app().main);
    new TfEditCar(app().main);
    new TfEditPart(app().main);
    new TfFotoEdit(app().main);
    new TfSetup(app().main);
    Dictionary &dict = app().ts->dictionary();
    // Both windows must be registered before translating; otherwise the checks below would have
    // nothing to inspect.
    ASSERT_NE(dict.window(QStringLiteral("fMain")), nullptr);
    ASSERT_NE(dict.window(QStringLiteral("fEditCar")), nullptr);
    dict.translateAll();

    QList<QWidget *> windows;
    // A widget counts as a registered window only when the dictionary maps its own name back to
    // that very widget, so another widget sharing the name is left out.
    for (QWidget *w : QApplication::allWidgets())
        if (!w->objectName().isEmpty() && dict.window(w->objectName()) == w)
            windows << w;
    EXPECT_GE(windows.size(), 3) << "fMain, fAbout and fLogin should be registered with the dictionary";

    QStringList missing;
    QStringList strays;
    // The text before the first dot is the window; the rest is the control, which may contain
    // dots. For "fMain.btnOK" only the first registered window holding a child named btnOK is
    // checked. If that child's owning window has another name (compared case-insensitively), the
    // key is a stray; otherwise, including when no window has the child, it is listed as missing.
    for (const QString &key : dict.missingKeys()) {
        // A control of another window asked for under this window's name is a
        // fault of the translation, not a key to add.
        const QString windowName = key.section('.', 0, 0);
        const QString control = key.section('.', 1);
        QString owner;
        for (QWidget *w : std::as_const(windows)) {
            if (QObject *o = w->findChild<QObject *>(control)) {
                QWidget *ow = owningWindow(o);
                if (ow && ow->objectName().compare(windowName, Qt::CaseInsensitive) != 0)
                    owner = ow->objectName();
                break;
            }
        }
        if (owner.isEmpty())
            missing << key + '=';
        else
            strays << QStringLiteral("%1 asked for, but %2 belongs to %3").arg(key, control, owner);
    }
    EXPECT_TRUE(missing.isEmpty()) << "translating the windows asked for keys missing from data/lang/*.txt;"
                                   << " add these lines with their Czech text:\n"
                                   << joined(missing);
    EXPECT_TRUE(strays.isEmpty()) << "translating a window reached into the controls of another window:\n"
                                  << joined(strays);
    QStringList boxes;
    // Any message box of kind "system" recorded while translating fails the test, with its text.
    for (const Dialogs::Shown &s : Dialogs::instance().shownOfKind(QStringLiteral("system")))
        boxes << s.text;
    EXPECT_TRUE(boxes.isEmpty()) << "system message boxes were shown:\n" << joined(boxes);

    // Every marked control of every registered window now shows a real text.
    QStringList bad;
    for (QWidget *w : std::as_const(windows)) {
        const QString name = w->objectName();
        // Window titles beginning with '#' are reported like control texts.
        if (w->windowTitle().startsWith('#'))
            bad << QStringLiteral("%1.Caption shows \"%2\"").arg(name, w->windowTitle());
        for (QObject *o : w->findChildren<QObject *>()) {
            // Only controls marked with a true "tr" property and a name are checked, and only
            // under the window that owns them directly. A control of a nested window is checked
            // under that window's own name.
            if (!o->property("tr").toBool() || o->objectName().isEmpty() || owningWindow(o) != w)
                continue;
            const QString key = name + '.' + o->objectName();
            const std::optional<QString> shown = shownText(o, w);
            if (!shown)
                bad << QStringLiteral("%1 is marked translatable, but translation cannot set a %2")
                           .arg(key, QString::fromLatin1(o->metaObject()->className()));
            else if (shown->trimmed().isEmpty() || shown->startsWith('#'))
                bad << QStringLiteral("%1 shows \"%2\"").arg(key, *shown);
        }
        // Top-level menu bar entries are checked separately, skipping separators; only the one
        // menu bar findChild returns is looked at.
        if (auto *bar = w->findChild<QMenuBar *>()) {
            for (QAction *a : bar->actions())
                if (!a->isSeparator() && (a->text().trimmed().isEmpty() || a->text().startsWith('#')))
                    bad << QStringLiteral("%1 menu bar entry shows \"%2\"").arg(name, a->text());
        }
    }
    EXPECT_TRUE(bad.isEmpty()) << joined(bad);
}

// ---------------------------------------------------------------- the files

TEST(ShippedDictionary, FitsWindows1250)
{
    QStringList bad;
    // Lines that fit as a whole are skipped. Each failing line is then checked character by
    // character so the message names every offending code point, with a zero-padded hex value:
    // 0x3a9 prints as U+03a9.
    for (const LangLine &l : languageLines(&bad)) {
        if (fitsCodePage(l.text))
            continue;
        for (const uint cp : l.text.toUcs4()) {
            const char32_t c32 = cp;
            const QString ch = QString::fromUcs4(&c32, 1);
            if (!fitsCodePage(ch))
                bad << QStringLiteral("%1: '%2' (U+%3) is not in Windows-1250")
                           .arg(l.place, ch)
                           .arg(cp, 4, 16, QLatin1Char('0'));
        }
    }
    EXPECT_TRUE(bad.isEmpty()) << joined(bad);
    // The combined dictionary text must fit as well, not only the separate lines.
    EXPECT_TRUE(fitsCodePage(TestEnv::dictionaryText()));
}

TEST(ShippedDictionary, LanguageFileGivesTheSameTexts)
{
    // What the program reads: the scrambled Windows-1250 "resLang.dll".
    TestEnv env(TestEnv::Options{.database = false, .dictionary = false, .windows = false});
    // The language file is written into the test folder and read back through the program's own
    // loader, which must return 0.
    env.writeLanguageFile();
    Dictionary loaded;
    ASSERT_EQ(loaded.loadLanguageFiles(env.folder()), 0);
    const Dictionary source = shippedDictionary();
    ASSERT_GT(source.size(), 0);
    QStringList lost;
    for (const QString &key : source.keys())
        if (!loaded.contains(key))
            lost << key;
    // Equal sizes together with every source key being present mean the loaded file neither loses
    // keys nor adds any. The texts are then compared key by key.
    EXPECT_EQ(loaded.size(), source.size());
    EXPECT_TRUE(lost.isEmpty()) << "keys lost in resLang.dll:\n" << joined(lost);
    QStringList differ;
    for (const QString &key : source.keys())
        if (loaded.getTextQuiet(key) != source.getTextQuiet(key))
            differ << QStringLiteral("%1: \"%2\" reads back as \"%3\"")
                          .arg(key, source.getTextQuiet(key), loaded.getTextQuiet(key));
    EXPECT_TRUE(differ.isEmpty()) << joined(differ);
}

TEST(ShippedDictionary, LinesAreWellFormed)
{
    // A line without "=" or with blanks around its key loads silently as
    // nothing or as another key; a second definition silently wins.
    static const QRegularExpression keyForm(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9_]*\.\S(.*\S)?$)"));
    QStringList bad;
    QHash<QString, QString> firstPlace;
    for (const LangLine &l : languageLines(&bad)) {
        const QString &line = l.text;
        // Empty lines and lines beginning with '[' or '/' are not entries and are skipped.
        if (line.isEmpty() || line.startsWith('[') || line.startsWith('/'))
            continue;
        // Only the first '=' splits the line, so the text itself may contain '='.
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) {
            bad << QStringLiteral("%1: no \"=\", the line is ignored (comments begin with \"/\")").arg(l.place);
            continue;
        }
        const QString key = line.left(eq);
        if (!keyForm.match(key).hasMatch()) {
            bad << QStringLiteral("%1: \"%2\" is not a key \"section.name\" without blanks around it").arg(l.place, key);
            continue;
        }
        // An entry with empty text is reported but still counted for duplicates.
        if (line.mid(eq + 1).trimmed().isEmpty())
            bad << QStringLiteral("%1: %2 has no text").arg(l.place, key);
        // Duplicates are found case-insensitively, the same way sourceKeys merges keys. Each
        // repeat is reported against the place of the first definition.
        const QString lower = key.toLower();
        if (firstPlace.contains(lower))
            bad << QStringLiteral("%1: %2 is already defined at %3").arg(l.place, key, firstPlace.value(lower));
        else
            firstPlace.insert(lower, l.place);
    }
    EXPECT_TRUE(bad.isEmpty()) << joined(bad);
}

TEST(ShippedDictionary, FormatsTakeWhatTheCodeFills)
{
    struct Case {
        const char *key;
        const char *conversions; // one letter per value the code passes
    };
    const Case cases[] = {
        {"appMain.Title", "s"},       // version
        {"appMain.TitleShort", "s"},  // version
        {"mText.SQLError", "dss"},    // code, provider message, first line of the statement
    };
    // "%%" is matched so that an escaped percent is consumed with no letter captured. Any other
    // placeholder yields its conversion letter in lower case: "%-5.2f of %s, 100%%" gives "fs".
    static const QRegularExpression placeholder(QStringLiteral(R"(%%|%-?\d*(?:\.\d+)?([A-Za-z]))"));
    const Dictionary dict = shippedDictionary();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        ASSERT_TRUE(dict.contains(key));
        QString got;
        auto it = placeholder.globalMatch(dict.getTextQuiet(key));
        while (it.hasNext())
            got += it.next().captured(1).toLower();
        EXPECT_EQ(got.toStdString(), c.conversions);
    }
}

} // namespace
