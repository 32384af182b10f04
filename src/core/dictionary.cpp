/*
 * Holds the keyed texts of the user interface and applies them to registered windows.
 * loadLanguageFiles unscrambles each "resLang*.dll" in name order, and parse stores their
 * "key=value" lines under lower-cased keys, so lookups ignore case. translateAll then walks the
 * windows in a fixed order and sets every control marked with "tr" from the key
 * "window.objectName". After that it runs the hooks and handles the menu bar. dumpWindowTexts
 * writes the current texts in the same "key=value" form, with "|" for line breaks, so its output
 * parses again.
 */
#include "core/dictionary.h"

#include "platform/dialogs.h"
#include "platform/scramble.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

#include <optional>

namespace {

// Windows translated by translateAll, in order, with or without their caption.
struct WindowEntry { const char *name; bool caption; };
// Names that are not registered at the time are skipped by translateAll.
const WindowEntry kTranslateOrder[] = {
    {"fMain", false}, {"fAbout", true}, {"fEditCar", false}, {"fEditPart", false}, {"fOffer", true},
    {"fFotoEdit", false}, {"fSetup", true}, {"fDate", true}, {"fPrint", true}, {"fPrintPreview", false},
    {"fProfil", false}, {"fModul", false}, {"fLogin", false}, {"fDownload", false}, {"fShow", false},
};
// Each of these windows gets its header line in the dump, even when it is not registered.
const char *const kDumpOrder[] = {"fMain", "fAbout", "fEditCar", "fFotoEdit", "fSetup", "fDate",
                                  "fPrint", "fModul", "fLogin", "fDownload"};

bool isTranslatable(const QObject *o)
{
    return o->property("tr").toBool();
}

// True when the control sits in window itself, not in another window that
// happens to be its child (dialogs are children of the main window).
bool belongsTo(const QObject *o, const QWidget *window)
{
    // Walks up the parent chain. Reaching window first means the control is its own; reaching any
    // other window first means the control belongs to that one.
    for (const QObject *p = o; p; p = p->parent()) {
        if (p == window)
            return true;
        if (auto *w = qobject_cast<const QWidget *>(p); w && w->isWindow())
            return false;
    }
    return false;
}

// The label that belongs to a "labelled edit": its buddy label.
QLabel *buddyLabel(QWidget *window, QWidget *edit)
{
    // findChildren searches the whole subtree, so the first label anywhere under window whose
    // buddy is edit wins.
    const auto labels = window->findChildren<QLabel *>();
    for (QLabel *l : labels)
        if (l->buddy() == edit)
            return l;
    return nullptr;
}

// The tab of a tab widget that shows page.
bool setTabText(QWidget *page, const QString &text)
{
    // Only the nearest tab widget above the page is asked. When page is not one of its pages
    // (indexOf gives -1), the search stops there with false.
    for (QWidget *p = page->parentWidget(); p; p = p->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(p)) {
            const int i = tabs->indexOf(page);
            if (i >= 0) {
                tabs->setTabText(i, text);
                return true;
            }
            return false;
        }
    }
    return false;
}

// The items of a list box: one per line; a final line break adds no empty
// item and an empty text gives none.
QStringList listItems(const QString &text)
{
    // Example: "a\nb\n" gives two items, "a\n\nb" gives three with an empty middle one, and "\n"
    // gives one empty item.
    if (text.isEmpty())
        return {};
    QStringList items = text.split('\n');
    if (items.last().isEmpty())
        items.removeLast();
    return items;
}

// Current text of a control of a kind the translator's list includes;
// nothing for other kinds (memos, tab pages, edits without a label).
std::optional<QString> dumpedText(QObject *o, QWidget *window)
{
    if (auto *a = qobject_cast<QAction *>(o)) return a->text();
    if (auto *b = qobject_cast<QAbstractButton *>(o)) return b->text();
    if (auto *l = qobject_cast<QLabel *>(o)) return l->text();
    if (auto *g = qobject_cast<QGroupBox *>(o)) return g->title();
    if (auto *m = qobject_cast<QMenu *>(o)) return m->title();
    if (auto *e = qobject_cast<QLineEdit *>(o)) {
        if (QLabel *l = buddyLabel(window, e))
            return l->text();
        return std::nullopt;
    }
    if (auto *lw = qobject_cast<QListWidget *>(o)) {
        QStringList items;
        for (int i = 0; i < lw->count(); ++i)
            items << lw->item(i)->text();
        return items.join('\n');
    }
    return std::nullopt;
}

} // namespace

// The pair keeps the key spelling stored last. A missing key is recorded once in m_missing, which
// is mutable because this method is const, but the message box appears on every call.
QString Dictionary::getText(const QString &key) const
{
    const auto it = m_values.constFind(key.toLower());
    if (it != m_values.constEnd())
        return it->second;
    if (!m_missing.contains(key))
        m_missing.append(key);
    Dialogs::instance().systemMessage(QString(), key + QStringLiteral(" langValue neexistuje!!!"));
    return {};
}

// Same lookup, but a missing key shows no message and is not recorded.
QString Dictionary::getTextQuiet(const QString &key) const
{
    const auto it = m_values.constFind(key.toLower());
    return it == m_values.constEnd() ? QString() : it->second;
}

bool Dictionary::contains(const QString &key) const
{
    return m_values.contains(key.toLower());
}

void Dictionary::setText(const QString &key, const QString &text)
{
    // An existing key in any case is replaced, both its value and its spelling.
    m_values.insert(key.toLower(), {key, text});
}

QStringList Dictionary::keys() const
{
    QStringList out;
    out.reserve(m_values.size());
    // Returns the spellings as stored, sorted ignoring case.
    for (const auto &v : m_values)
        out << v.first;
    out.sort(Qt::CaseInsensitive);
    return out;
}

void Dictionary::parse(const QString &text)
{
    // Lines may end in "\r\n". Empty lines, lines starting with "[" or "/", and lines without "="
    // are skipped. The key is everything before the first "=", untrimmed: "a=b=c" stores "b=c"
    // under "a", and "x=1|2" stores "1", a line break, then "2". A later line with the same key in
    // any case overrides the earlier one.
    const QStringList lines = text.split('\n');
    for (QString line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('[') || line.startsWith('/'))
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        QString value = line.mid(eq + 1);
        value.replace('|', '\n');
        setText(line.left(eq), value);
    }
}

int Dictionary::loadLanguageFiles(const QString &folder)
{
    QDir dir(folder);
    // Files come sorted by name, so a key defined in several files takes the value from the last
    // file. Entries already in the dictionary stay unless a file overwrites them.
    const QStringList files = dir.entryList({QStringLiteral("resLang*.dll")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        return 99;
    QString all;
    for (const QString &f : files) {
        bool ok = false;
        const QString text = unscrambleFile(dir.filePath(f), &ok);
        // A file that cannot be unscrambled is skipped, and the result is still 0 even when every
        // file was skipped.
        if (!ok)
            continue;
        all += text;
        // The added line break keeps the last line of one file from joining the first line of the
        // next.
        if (!all.endsWith('\n'))
            all += '\n';
    }
    parse(all);
    translateAll();
    return 0;
}

void Dictionary::registerWindow(const QString &name, QWidget *window)
{
    // Held through QPointer, so a destroyed window makes window() return null and translateAll and
    // dumpWindowTexts skip it.
    m_windows.insert(name.toLower(), window);
}

QWidget *Dictionary::window(const QString &name) const
{
    return m_windows.value(name.toLower()).data();
}

void Dictionary::translateWindow(QWidget *window, const QString &name, bool withCaption)
{
    if (!window)
        return;
    const QList<QObject *> children = window->findChildren<QObject *>();
    // A window without children also gets no caption.
    if (children.isEmpty())
        return;
    if (withCaption)
        window->setWindowTitle(getText(name + QStringLiteral(".Caption")));
    // Collect the marked controls first: setting a text may replace internal
    // children of a control (a memo's document frames), which would leave
    // dangling entries in the list of all children.
    QList<QPointer<QObject>> marked;
    for (QObject *o : children)
        if (isTranslatable(o) && !o->objectName().isEmpty() && belongsTo(o, window))
            marked.append(o);
    for (const QPointer<QObject> &entry : std::as_const(marked)) {
        QObject *o = entry.data();
        if (!o)
            continue;
        // The text is looked up before the kind of control is known, so any marked control without
        // an entry brings up the missing-key message.
        const QString text = getText(QStringLiteral("%1.%2").arg(name, o->objectName()));
        // The order of the casts decides the kind. Memo kinds are tried before the last branch,
        // which treats any other widget as a tab page. A line edit keeps its own text; only its
        // buddy label changes.
        if (auto *a = qobject_cast<QAction *>(o)) a->setText(text);
        else if (auto *b = qobject_cast<QAbstractButton *>(o)) b->setText(text);
        else if (auto *l = qobject_cast<QLabel *>(o)) l->setText(text);
        else if (auto *g = qobject_cast<QGroupBox *>(o)) g->setTitle(text);
        else if (auto *m = qobject_cast<QMenu *>(o)) m->setTitle(text);
        else if (auto *pe = qobject_cast<QPlainTextEdit *>(o)) pe->setPlainText(text);
        else if (auto *te = qobject_cast<QTextEdit *>(o)) te->setPlainText(text);
        else if (auto *lw = qobject_cast<QListWidget *>(o)) { lw->clear(); lw->addItems(listItems(text)); }
        else if (auto *e = qobject_cast<QLineEdit *>(o)) { if (QLabel *bl = buddyLabel(window, e)) bl->setText(text); }
        else if (auto *w = qobject_cast<QWidget *>(o)) setTabText(w, text);
    }
}

void Dictionary::translateAll()
{
    for (const WindowEntry &w : kTranslateOrder) {
        const QString name = QString::fromLatin1(w.name);
        if (QWidget *window = this->window(name))
            translateWindow(window, name, w.caption);
    }
    // Hooks run after every window, so a hook can overwrite texts a window has just received.
    for (const auto &hook : m_hooks)
        hook();
    // Menu bar entries written "#Name" take the text fMain.menu_Name.
    if (QWidget *main = window(QStringLiteral("fMain"))) {
        if (auto *bar = main->findChild<QMenuBar *>()) {
            for (QAction *a : bar->actions()) {
                // The key is kept in a property because the first translation replaces the "#Name"
                // text; otherwise a second translateAll would find no "#" and leave the old
                // language. Example: "#&File" gives key "File" and the text of fMain.menu_File.
                // Only the top-level actions of the menu bar are handled.
                QString key = a->property("menuKey").toString();
                if (key.isEmpty() && a->text().startsWith('#')) {
                    key = a->text().mid(1).remove('&');
                    a->setProperty("menuKey", key);
                }
                if (!key.isEmpty())
                    a->setText(getText(QStringLiteral("fMain.menu_") + key));
            }
        }
    }
}

QStringList Dictionary::dumpWindowTexts() const
{
    QStringList lines;
    for (const char *n : kDumpOrder) {
        const QString name = QString::fromLatin1(n);
        QWidget *w = window(name);
        lines << QStringLiteral("---------------- %1 ---------------").arg(name);
        if (w) {
            for (QObject *o : w->findChildren<QObject *>()) {
                if (!isTranslatable(o) || o->objectName().isEmpty() || !belongsTo(o, w))
                    continue;
                const std::optional<QString> current = dumpedText(o, w);
                if (!current)
                    continue;
                QString text = *current;
                // Line breaks become "|", which parse turns back. Header lines contain no "=" and
                // blank lines are empty, so parse skips both.
                text.replace('\n', '|');
                lines << QStringLiteral("%1.%2=%3").arg(name, o->objectName(), text);
            }
        }
        lines << QString();
    }
    return lines;
}
