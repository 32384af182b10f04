/*
 * Runs the dialog in which the dealer picks a print layout or an export template and runs it over
 * the car list. There are two trees, one per page. Both are filled from the tPrint and tPrintGrp
 * tables and from the RPT- and EXP- files of the Export folder. Each node holds an index into
 * m_items, and that record drives the description, the enabled buttons and the font panel. A
 * button calls reportRun, which writes the logo, narrows the main list to the chosen scope through
 * the host and opens the car list. It then either paginates a layout for preview, printing or PDF,
 * or hands the template to TemplateExport. The last chosen node of each tree and the scope are
 * kept in statics, so a later opening starts where the previous one ended.
 */
#include "output/tfprint.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfinfo.h"
#include "core/tquery.h"
#include "core/ts.h"
#include "output/templateexport.h"
#include "output/tfprintpreview.h"
#include "output/tfshow.h"
#include "platform/dialogs.h"
#include "platform/imageio.h"
#include "platform/paths.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Key of the last chosen node per tree: index 0 is the print tree and index 1 the export tree, as
// nodeChanged writes them. They are shared by every dialog instance and outlive it.
QString TfPrint::s_lastKey[2];
// Scope id from 1 to 4, written as soon as a scope button is clicked, so the next dialog opens
// with the same scope checked.
int TfPrint::s_scope = 1;

namespace {

// Holds the node's index into m_items; addNode also stores the picture number one role further on.
constexpr int kItemRole = Qt::UserRole + 1;
// Filter key under which applyScope installs the scope filter and under which reportRun later
// clears it again.
const QString kScopeFilter = QStringLiteral("car.printSelection");

TS *ts() { return app().ts; }

QString text(const QString &key)
{
    // Without a dictionary the key itself is shown, so the dialog still has readable captions.
    return ts() ? ts()->getText(key) : key;
}

// The pictures of the trees: 0 and 1 layouts, 2 a missing file, 3 the extra
// group, 4 and up the catalogue's groups.
QIcon treePicture(int index)
{
    // Group nodes use pgImage + 4, so a pgImage of 0 gives 4 (folder), 1 gives 5 and 2 gives 6;
    // any other number also falls to the folder picture.
    QStyle *s = QApplication::style();
    switch (index) {
    case 0:
    case 1: return s->standardIcon(QStyle::SP_FileIcon);
    case 2: return s->standardIcon(QStyle::SP_MessageBoxWarning);
    case 3: return s->standardIcon(QStyle::SP_DirOpenIcon);
    case 5: return s->standardIcon(QStyle::SP_FileDialogDetailedView);
    case 6: return s->standardIcon(QStyle::SP_FileDialogContentsView);
    default: return s->standardIcon(QStyle::SP_DirIcon);
    }
}

// A layout's name as a file name suggestion: no separators or reserved characters.
QString fileNameSuggestion(QString name)
{
    // Control characters and characters that file systems reject become '-', and the trimmed
    // result is returned. For example, "Price: A/B " becomes "Price- A-B".
    for (QChar &c : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('-');
    return name.trimmed();
}

} // namespace

TfPrint::TfPrint(Host host, QWidget *parent) : QDialog(parent), m_host(std::move(host))
{
    build();
}

TfPrint::~TfPrint() = default;

QString TfPrint::exportFolder()
{
    // Without a dictionary the prefix is empty and only "Export" reaches paths::folder.
    return paths::folder((ts() ? ts()->getSpec(QStringLiteral("appAdrData")) : QString()) + QStringLiteral("Export"));
}

void TfPrint::build()
{
    setObjectName(QStringLiteral("fPrint"));
    setWindowTitle(text(QStringLiteral("fPrint.Caption")));
    auto *outer = new QVBoxLayout(this);

    m_pageSwitch = new QWidget(this);
    auto *switchRow = new QHBoxLayout(m_pageSwitch);
    switchRow->setContentsMargins(0, 0, 0, 0);
    // The two buttons are auto-exclusive, so checking one unchecks the other. They only switch
    // pages and hold no state of their own.
    auto toggle = [this, switchRow](const char *name) {
        auto *b = new QToolButton(m_pageSwitch);
        b->setObjectName(QLatin1String(name));
        b->setText(text(QStringLiteral("fPrint.") + QLatin1String(name)));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setMinimumWidth(110);
        switchRow->addWidget(b);
        return b;
    };
    m_btnSprint = toggle("btnSprint");
    m_btnSexport = toggle("btnSexport");
    switchRow->addStretch(1);
    outer->addWidget(m_pageSwitch);
    connect(m_btnSprint, &QToolButton::clicked, this, [this] { showExportPage(false); });
    connect(m_btnSexport, &QToolButton::clicked, this, [this] { showExportPage(true); });

    auto *body = new QHBoxLayout;
    outer->addLayout(body, 1);
    m_pagesStack = new QStackedWidget(this);
    auto makeTree = [this](const char *name) {
        auto *t = new QTreeWidget(this);
        t->setObjectName(QLatin1String(name));
        t->setHeaderHidden(true);
        t->setItemsExpandable(false);
        t->setIconSize(QSize(20, 20));
        t->setMinimumWidth(320);
        // The tree background takes the window colour so the tree reads as part of the dialog
        // rather than as an input field.
        QPalette pal = t->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Window));
        t->setPalette(pal);
        connect(t, &QTreeWidget::currentItemChanged, this, [this, t](QTreeWidgetItem *now, QTreeWidgetItem *before) {
            // The new current node is set bold and the previous one is set back to normal, so
            // exactly the chosen node stands out.
            for (QTreeWidgetItem *n : {before, now})
                if (n) {
                    QFont f = n->font(0);
                    f.setBold(n == now);
                    n->setFont(0, f);
                }
            // Filling the hidden tree also changes its current item. Only the visible tree may
            // update the description and buttons.
            if (t == currentTree())
                nodeChanged(now);
        });
        return t;
    };
    m_prList = makeTree("prList");
    m_exList = makeTree("exList");
    m_pagesStack->addWidget(m_prList);
    m_pagesStack->addWidget(m_exList);
    body->addWidget(m_pagesStack, 3);

    auto *side = new QVBoxLayout;
    body->addLayout(side, 2);
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("lbDescription"));
    m_description->setWordWrap(true);
    m_description->setFrameShape(QFrame::StyledPanel);
    m_description->setMargin(6);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    side->addWidget(m_description);

    auto *scopeBox = new QGroupBox(text(QStringLiteral("fPrint.lbScope")), this);
    auto *scopeCol = new QVBoxLayout(scopeBox);
    m_scope = new QButtonGroup(this);
    m_scope->setExclusive(true);
    // Button ids 1 to 4 are the scope numbers themselves (vzBtn01 to vzBtn04), so checkedId and
    // s_scope need no conversion.
    for (int tag = 1; tag <= 4; ++tag) {
        auto *b = new QToolButton(scopeBox);
        const QString name = QStringLiteral("vzBtn%1").arg(tag, 2, 10, QLatin1Char('0'));
        b->setObjectName(name);
        b->setText(text(QStringLiteral("fPrint.") + name));
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_scope->addButton(b, tag);
        scopeCol->addWidget(b);
    }
    connect(m_scope, &QButtonGroup::idClicked, this, [](int id) { s_scope = id; });
    // The chosen scope stands out as a chosen tree node does: bold on the highlight colour.
    scopeBox->setStyleSheet(QStringLiteral(
        "QToolButton { padding: 4px 8px; border: 1px solid palette(mid); border-radius: 3px;"
        " background: palette(button); color: palette(button-text); }"
        "QToolButton:hover { border-color: palette(highlight); }"
        "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text);"
        " font-weight: bold; border-color: palette(dark); }"));
    side->addWidget(scopeBox);

    m_fontPanel = new QWidget(this);
    m_fontPanel->setObjectName(QStringLiteral("pnFontSize"));
    auto *fontRow = new QHBoxLayout(m_fontPanel);
    fontRow->setContentsMargins(0, 0, 0, 0);
    fontRow->addWidget(new QLabel(text(QStringLiteral("fPrint.lbFontSize")), m_fontPanel));
    m_fontSize = new QSpinBox(m_fontPanel);
    m_fontSize->setObjectName(QStringLiteral("edFontSize"));
    // The font size applies only to the "carDescription" object of layouts whose font flag is 1,
    // as reportRun shows.
    m_fontSize->setRange(10, 40);
    fontRow->addWidget(m_fontSize);
    fontRow->addStretch(1);
    side->addWidget(m_fontPanel);
    side->addStretch(1);

    auto *buttons = new QStackedWidget(this);
    // Builds one button page. Each action button calls reportRun with its own copy of the action,
    // and the cancel button rejects the dialog.
    auto buttonPage = [this, buttons](std::initializer_list<std::pair<const char *, Action>> list,
                                      const char *cancel, QList<QPushButton *> &keep) {
        auto *page = new QWidget(buttons);
        auto *row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        for (const auto &[name, action] : list) {
            auto *b = new QPushButton(text(QStringLiteral("fPrint.") + QLatin1String(name)), page);
            b->setObjectName(QLatin1String(name));
            const Action a = action;
            connect(b, &QPushButton::clicked, this, [this, a] { reportRun(a); });
            row->addWidget(b);
            keep.append(b);
        }
        row->addStretch(1);
        auto *c = new QPushButton(text(QStringLiteral("fPrint.") + QLatin1String(cancel)), page);
        c->setObjectName(QLatin1String(cancel));
        connect(c, &QPushButton::clicked, this, &QDialog::reject);
        row->addWidget(c);
        buttons->addWidget(page);
    };
    // The print page is added first and the export page second, the same order as the trees in
    // m_pagesStack. The currentChanged link below depends on this to keep the buttons matched to
    // the tree.
    buttonPage({{"btnPreview", Action::Preview}, {"btnPrint", Action::Print}, {"btnPrintSave", Action::PrintSave}},
               "btnPCancel", m_printButtons);
    buttonPage({{"btnExport", Action::Export}, {"btnSave", Action::Save}}, "btnECancel", m_exportButtons);
    buttons->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    outer->addWidget(buttons);
    connect(m_pagesStack, &QStackedWidget::currentChanged, buttons, &QStackedWidget::setCurrentIndex);
    resize(780, 500);
}

QTreeWidget *TfPrint::tree(Tree t) const
{
    return t == Tree::Print ? m_prList : m_exList;
}

QTreeWidget *TfPrint::currentTree() const
{
    return m_pagesStack->currentIndex() == 1 ? m_exList : m_prList;
}

const TfPrint::PrintItem *TfPrint::item(const QTreeWidgetItem *node) const
{
    if (!node)
        return nullptr;
    // Every node is created by addNode, so its stored index points at the record appended with it.
    // Out-of-range values give null.
    const int i = node->data(0, kItemRole).toInt();
    return i >= 0 && i < m_items.size() ? &m_items.at(i) : nullptr;
}

QTreeWidgetItem *TfPrint::findNode(Tree t, const QString &key) const
{
    // Walks every node depth-first and returns the first whose record has the key, or null when
    // none has it.
    for (QTreeWidgetItemIterator it(tree(t)); *it; ++it)
        if (const PrintItem *rec = item(*it); rec && rec->key == key)
            return *it;
    return nullptr;
}

QString TfPrint::descriptionText() const
{
    // A hidden label means no description, even when it still holds old text.
    return m_description->isHidden() ? QString() : m_description->text();
}

void TfPrint::setScope(int scope)
{
    // Out-of-range values are pulled into 1 to 4 (0 becomes 1, 7 becomes 4). The static is updated
    // too, so the choice is remembered.
    s_scope = std::clamp(scope, 1, 4);
    if (QAbstractButton *b = m_scope->button(s_scope))
        b->setChecked(true);
}

int TfPrint::scope() const
{
    // With no button checked, checkedId is -1, and the current car (1) is reported instead.
    return m_scope->checkedId() > 0 ? m_scope->checkedId() : 1;
}

void TfPrint::setFontSize(int size)
{
    m_fontSize->setValue(size);
}

int TfPrint::fontSize() const
{
    return m_fontSize->value();
}

void TfPrint::showExportPage(bool exportPage)
{
    m_pagesStack->setCurrentIndex(exportPage ? 1 : 0);
    (exportPage ? m_btnSexport : m_btnSprint)->setChecked(true);
    // Switching pages emits no currentItemChanged, so the description, buttons and font panel are
    // refreshed for the newly shown tree by hand.
    nodeChanged(currentTree()->currentItem());
}

int TfPrint::printDialogOpen(int fontSize)
{
    // The dialog runs modally. The returned size may have been changed by the dealer, so the
    // caller can keep it for the next opening.
    prepare(fontSize);
    Dialogs::instance().exec(this, {QStringLiteral("editor"), objectName(), windowTitle(), QString(), 0});
    return m_fontSize->value();
}

void TfPrint::prepare(int fontSize)
{
    setFontSize(fontSize);
    setScope(s_scope);
    // Both trees are filled before the page is chosen. showExportPage then refreshes the panels
    // for the print tree, whatever the fills left behind.
    reportTreeFill(Tree::Print);
    reportTreeFill(Tree::Export);
    // With no export template at all, the page toggles are hidden and only the print page can be
    // reached.
    m_pageSwitch->setVisible(m_exList->topLevelItemCount() > 0);
    showExportPage(false);
}

QTreeWidgetItem *TfPrint::addNode(QTreeWidget *t, QTreeWidgetItem *parent, const PrintItem &rec, int picture)
{
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(t);
    node->setText(0, rec.name);
    node->setIcon(0, treePicture(picture));
    // The index is the record's position before the append below, which keeps the node and the
    // m_items entry paired.
    node->setData(0, kItemRole, int(m_items.size()));
    node->setData(0, Qt::UserRole + 2, picture);
    // Items whose file is missing are greyed. Groups (kind 0) never are.
    if (!rec.present && rec.kind != 0)
        node->setForeground(0, t->palette().color(QPalette::Disabled, QPalette::Text));
    m_items.append(rec);
    return node;
}

void TfPrint::reportTreeFill(Tree which)
{
    QTreeWidget *t = tree(which);
    t->clear();
    // The tree number is both the pgTyp the groups are filtered by and the middle part of the node
    // keys.
    const int kind = int(which);
    const QString folder = exportFolder();
    auto dictOr = [](const QString &lang, const QString &plain) {
        return lang.isEmpty() ? plain : text(QStringLiteral("report.") + lang);
    };

    if (TD *td = app().td) {
        TQuery &q = td->query(QStringLiteral("tPrintTree"));
        // Ordering by group order, then item order, then type keeps each group's rows together. At
        // equal order, a type-1 item comes before its type-2 items.
        q.prepare(QStringLiteral("SELECT g.pgID, g.pgAID, g.pgName, g.pgLang, g.pgMemo, g.pgLangMemo, g.pgImage, "
                                 "p.prAID, p.prTyp, p.prName, p.prLang, p.prMemo, p.prLangMemo, p.prFile, p.prFont, "
                                 "p.prImage FROM tPrint p INNER JOIN tPrintGrp g ON p.prGrp = g.pgID "
                                 "WHERE g.pgTyp = ? AND g.pgAct = 1 AND p.prAct = 1 ORDER BY g.pgOrd, p.prOrd, p.prTyp"),
                  {kind});
        if (td->openQuery(q) == 1) {
            QString group;
            QTreeWidgetItem *groupNode = nullptr;
            QTreeWidgetItem *lastItem = nullptr;
            for (q.first(); !q.eof(); q.next()) {
                // A change of pgID starts a new group node. lastItem is reset so that sub-items
                // never hang under an item of an earlier group.
                if (!groupNode || q.text(QStringLiteral("pgID")) != group) {
                    group = q.text(QStringLiteral("pgID"));
                    PrintItem g;
                    g.kind = 0;
                    g.name = dictOr(q.text(QStringLiteral("pgLang")), q.text(QStringLiteral("pgName")));
                    g.description = dictOr(q.text(QStringLiteral("pgLangMemo")), q.text(QStringLiteral("pgMemo")));
                    g.key = QStringLiteral("DBGR-%1-%2").arg(kind).arg(q.text(QStringLiteral("pgAID")));
                    groupNode = addNode(t, nullptr, g, q.toInt(QStringLiteral("pgImage")) + 4);
                    lastItem = nullptr;
                }
                PrintItem rec;
                // Type 2 is a sub-item; any other type is treated as a main item.
                rec.kind = q.toInt(QStringLiteral("prTyp")) == 2 ? 2 : 1;
                rec.name = dictOr(q.text(QStringLiteral("prLang")), q.text(QStringLiteral("prName")));
                rec.description = dictOr(q.text(QStringLiteral("prLangMemo")), q.text(QStringLiteral("prMemo")));
                rec.file = q.text(QStringLiteral("prFile"));
                rec.font = q.toInt(QStringLiteral("prFont"));
                // For example, item 17 of the export tree gets the key "DBPO-2-17". This key is
                // what s_lastKey remembers and findNode looks for.
                rec.key = QStringLiteral("DBPO-%1-%2").arg(kind).arg(q.text(QStringLiteral("prAID")));
                const QString path = paths::safeFileIn(folder, rec.file);
                // An empty path from safeFileIn counts as a missing file, as does a path that is
                // not a regular file.
                rec.present = !path.isEmpty() && QFileInfo(path).isFile();
                int picture = q.toInt(QStringLiteral("prImage"));
                if (!rec.present) {
                    // The "||" becomes a blank line once nodeChanged turns each '|' into a line
                    // break.
                    if (!rec.description.isEmpty())
                        rec.description += QStringLiteral("||");
                    rec.description += text(QStringLiteral("mInfo.FileNoExist"));
                    picture = 2;
                }
                // A sub-item hangs under the last main item of its group. When no main item came
                // before it, it hangs under the group itself.
                QTreeWidgetItem *parent = rec.kind == 2 && lastItem ? lastItem : groupNode;
                QTreeWidgetItem *node = addNode(t, parent, rec, picture);
                if (rec.kind == 1)
                    lastItem = node;
            }
        }
        // Closed whether or not the query opened.
        td->closeQuery(q);
    }

    // Files of the folder named "<code>-..." with any extension.
    const QString code = which == Tree::Print ? QStringLiteral("RPT") : QStringLiteral("EXP");
    QStringList files;
    // The name must be longer than the four-character prefix. The prefix is matched without regard
    // to case, so "exp-List.csv" is also listed.
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
        if (name.size() > 4 && name.startsWith(code + QLatin1Char('-'), Qt::CaseInsensitive))
            files << name;
    if (!files.isEmpty()) {
        PrintItem g;
        g.kind = 0;
        g.fromFolder = true;
        g.name = text(QStringLiteral("report.other-main"));
        g.key = QStringLiteral("FLGR-%1").arg(code);
        QTreeWidgetItem *groupNode = addNode(t, nullptr, g, 3);
        for (const QString &name : std::as_const(files)) {
            PrintItem rec;
            rec.kind = 1;
            rec.fromFolder = true;
            rec.present = true;
            rec.file = name;
            const QString rest = name.mid(4);
            const int dot = int(rest.lastIndexOf(QLatin1Char('.')));
            // The prefix and the last extension are dropped: "EXP-Price list.v2.csv" shows as
            // "Price list.v2". A name whose rest starts with its only dot keeps the whole rest.
            rec.name = dot > 0 ? rest.left(dot) : rest;
            // File keys carry the full file name, so a renamed file is not chosen again.
            rec.key = QStringLiteral("FLGR-%1").arg(name);
            addNode(t, groupNode, rec, 1);
        }
    }

    t->expandAll();
    // kind is 1 or 2 here, matching the index 0 or 1 that nodeChanged uses for the print and
    // export trees.
    const QString last = s_lastKey[kind - 1];
    QTreeWidgetItem *again = last.isEmpty() ? nullptr : findNode(which, last);
    t->setCurrentItem(again);
    // After clear the current item is already null, so setting null emits no signal. The panels
    // are therefore reset directly.
    if (!again)
        nodeChanged(nullptr);
}

void TfPrint::nodeChanged(QTreeWidgetItem *node)
{
    const PrintItem *rec = item(node);
    const bool exportPage = m_pagesStack->currentIndex() == 1;
    // A null node leaves the remembered key alone, so clearing a tree does not forget the last
    // choice.
    if (rec)
        s_lastKey[exportPage ? 1 : 0] = rec->key;
    const QString description = rec ? QString(rec->description).replace(QLatin1Char('|'), QLatin1Char('\n')) : QString();
    m_description->setText(description);
    m_description->setVisible(!description.isEmpty());
    // Groups never run, and an item whose file is missing cannot run either. Only the buttons of
    // the visible page are touched.
    const bool runnable = rec && rec->kind != 0 && rec->present;
    for (QPushButton *b : exportPage ? m_exportButtons : m_printButtons)
        b->setEnabled(runnable);
    // The font panel shows only on the print page, for layouts whose font flag is 1.
    m_fontPanel->setVisible(!exportPage && rec && rec->font == 1);
}

void TfPrint::message(const QString &key, const QString &detail)
{
    QString body = text(key);
    // The detail goes after a '|' separator, the same separator the descriptions use for a new
    // line.
    if (!detail.isEmpty())
        body += QStringLiteral("|") + detail;
    if (app().info)
        app().info->showInfo(text(QStringLiteral("mText.Pozor")), body, 1, 1, QString(), text(QStringLiteral("mBtn.OK")));
}

void TfPrint::writePrintLogo()
{
    // Runs before every action, so a layout always finds the host's current logo in the photo
    // folder.
    if (!m_host.printLogo || !ts())
        return;
    const QImage logo = m_host.printLogo();
    const QString folder = ts()->getSpec(QStringLiteral("appAdrFoto"));
    if (logo.isNull() || folder.isEmpty())
        return;
    // A logo that cannot be written leaves the previous one; the report shows what is there.
    imageio::writeJpeg(logo, folder + QStringLiteral("appLogo.jpg"), 95);
}

// Returns false when the run must stop. *filterKey is set only when a filter was installed, so
// reportRun clears only what was set. It expects a database, which reportRun checks before
// calling.
bool TfPrint::applyScope(QString *filterKey)
{
    TD *td = app().td;
    const int chosen = scope();
    // Scope 4 means every car and needs no filter. A host without a filter setter also runs
    // unfiltered.
    if (chosen == 4 || !m_host.listFilterSet)
        return true;
    if (chosen == 1) {
        TQuery *list = m_host.mainList ? m_host.mainList() : nullptr;
        // Scope 1 takes the cID of the main list's current row. A closed list or one at its end
        // gives an empty ID.
        const QString cID = list && list->isOpen() && !list->eof() ? list->text(QStringLiteral("cID")) : QString();
        m_host.listFilterSet(kScopeFilter, QStringLiteral("tCars.cID = ?"), QStringLiteral("Tisk"), {cID});
    } else if (chosen == 2) {
        // Scope 2 first counts the marked cars, leaving out state 99. With none marked, the dealer
        // is told and no filter is set.
        const int n = td->scalar(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE (wStateCar IS NULL OR wStateCar <> 99) "
                                                "AND sSelect = 'X'"))
                          .toInt();
        if (n == 0) {
            if (app().info)
                app().info->showInfo(text(QStringLiteral("mText.Pozor")), text(QStringLiteral("mInfo.CarNoSelected")), 1, 1,
                                     QString(), text(QStringLiteral("mBtn.OK")));
            return false;
        }
        m_host.listFilterSet(kScopeFilter, QStringLiteral("tCars.sSelect = 'X'"), text(QStringLiteral("mText.Print")), {});
    } else {
        // Scope 3 uses the character at position inzPos of cMagazine. With pos 3, "0010" matches
        // because its third character is '1'. A position of 0 or below counts as no cars.
        const int pos = ts() ? ts()->getSpecInt(QStringLiteral("inzPos")) : 0;
        const int n = pos <= 0 ? 0
                               : td->scalar(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE (wStateCar IS NULL OR "
                                                           "wStateCar <> 99) AND SUBSTR(cMagazine, ?, 1) = '1'"),
                                            {pos})
                                     .toInt();
        if (n == 0) {
            if (app().info)
                app().info->showInfo(text(QStringLiteral("mText.Pozor")), text(QStringLiteral("mInfo.NoCarInMag")), 1, 1,
                                     QString(), text(QStringLiteral("mBtn.OK")));
            return false;
        }
        m_host.listFilterSet(kScopeFilter, QStringLiteral("SUBSTR(tCars.cMagazine, ?, 1) = '1'"),
                             text(QStringLiteral("mText.Print")), {pos});
    }
    *filterKey = kScopeFilter;
    return true;
}

bool TfPrint::reportRun(Action action)
{
    TD *td = app().td;
    if (!td)
        return false;
    // From here on, every return passes through the guard below. It closes both queries, removes
    // the scope filter, enables the dialog again and restores the cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    QString filterKey;
    TQuery &list = td->query(QStringLiteral("tPrintList"));
    const auto restore = qScopeGuard([&] {
        td->closeQuery(list);
        td->closeQuery(td->query(QStringLiteral("tPrintFoto")));
        if (!filterKey.isEmpty() && m_host.listFilterClear)
            m_host.listFilterClear(filterKey);
        setEnabled(true);
        QApplication::restoreOverrideCursor();
    });

    writePrintLogo();
    // The filter goes in before openCarList, so the list query is built from the narrowed cars.
    if (!applyScope(&filterKey))
        return false;
    if (m_host.openCarList)
        m_host.openCarList(list);

    const bool printPage = action == Action::Preview || action == Action::Print || action == Action::PrintSave;
    const PrintItem *rec = item(tree(printPage ? Tree::Print : Tree::Export)->currentItem());
    // Groups cannot be run. The tree is chosen by the action, not by the visible page.
    if (!rec || rec->kind == 0)
        return false;
    const QString path = paths::safeFileIn(exportFolder(), rec->file);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        message(QStringLiteral("mInfo.FileNoExist"), rec->file);
        return false;
    }
    if (!printPage)
        return runExport(action, *rec);

    report::Problems problems;
    report::LayoutDoc layout = report::loadLayout(path, problems);
    // Only the first problem found is shown, as "where: what".
    if (!problems.isEmpty()) {
        message(QStringLiteral("mInfo.ReportLayoutBad"), problems.first().where + QStringLiteral(": ") + problems.first().what);
        return false;
    }
    // The dialog's font size overrides only the "carDescription" object, and only for layouts
    // flagged with font 1.
    if (rec->font == 1)
        if (report::Item *description = layout.findObject(QStringLiteral("carDescription")))
            description->font.size = m_fontSize->value();
    m_layoutName = rec->name;
    {
        // The sources exist only while paginating. Afterwards m_pages alone holds what preview,
        // print and PDF use.
        ReportSources sources(m_host.services, list, rec->name);
        m_pages = report::paginate(layout, sources);
    }
    m_pages.title = rec->name;
    switch (action) {
    case Action::Preview: {
        // The preview's print and PDF buttons call back into this dialog, and those use the same
        // m_pages.
        TfPrintPreview preview(m_pages, [this] { printReport(); }, [this] { reportPdfSave(); }, this);
        Dialogs::instance().exec(&preview, {QStringLiteral("preview"), preview.objectName(), preview.windowTitle(),
                                            rec->name, 0});
        return true;
    }
    case Action::Print:
        printReport();
        return true;
    default:
        // Only PrintSave reaches here. It returns whether the PDF was written.
        return reportPdfSave();
    }
}

void TfPrint::printReport()
{
    QPrinter printer(QPrinter::HighResolution);
    // The page size comes from the layout in millimetres. FuzzyMatch lets a size close to a
    // standard paper be treated as that paper.
    printer.setPageSize(QPageSize(m_pages.pageSize, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
    // Full-page mode measures the layout's positions from the paper edge rather than from the
    // printer's margins.
    printer.setFullPage(true);
    printer.setDocName(m_pages.title);
    printer.setCreator(QStringLiteral("Motrix"));
    QPrintDialog dialog(&printer, this);
    if (Dialogs::instance().exec(&dialog, {QStringLiteral("print"), QStringLiteral("printDialog"), dialog.windowTitle(),
                                           m_pages.title, 0}) != QDialog::Accepted)
        return;
    if (!report::renderAll(m_pages, printer))
        message(QStringLiteral("mInfo.ReportPrintFailed"), printer.printerName());
}

bool TfPrint::reportPdfSave()
{
    // This needs a chosen print node and at least one page; otherwise nothing is asked or written.
    if (!m_prList->currentItem() || m_pages.pageCount() == 0)
        return false;
    // The suggested name is today's date, then " - ", then the layout name made safe for a file
    // name, placed in the home folder.
    const QString suggestion = QStringLiteral("%1 - %2").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
                                                             fileNameSuggestion(m_layoutName));
    // The name has its ".pdf" before anyone is asked whether a file of that name may go.
    const auto replace = [this](const QString &name) {
        // Replacing is allowed only when showInfo answers 1. Without an info window, the answer is
        // no.
        return app().info
               && app().info->showInfo(text(QStringLiteral("mText.Pozor")),
                                       text(QStringLiteral("mInfo.ReportPdfReplace")) + QStringLiteral("|")
                                           + QDir::toNativeSeparators(name),
                                       TfInfo::Warning, 2, text(QStringLiteral("mBtn.Not")),
                                       text(QStringLiteral("mBtn.Yes")))
                      == 1;
    };
    const QString file = Dialogs::instance().saveFileName(this, text(QStringLiteral("fPrint.PdfCaption")),
                                                          QDir::home().filePath(suggestion),
                                                          QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"), replace);
    // An empty name means the dealer cancelled.
    if (file.isEmpty())
        return false;
    QString error;
    if (!report::writePdf(m_pages, file, &error)) {
        message(QStringLiteral("mInfo.ReportPdfFailed"), error);
        return false;
    }
    // The dealer is told where to find it: the name may have gained its ".pdf".
    if (app().info)
        app().info->showInfo(text(QStringLiteral("mText.Informace")),
                             text(QStringLiteral("mInfo.ReportPdfSaved")) + QStringLiteral("|") + QDir::toNativeSeparators(file),
                             TfInfo::Information, 1, QString(), text(QStringLiteral("mBtn.OK")));
    return true;
}

bool TfPrint::runExport(Action action, const PrintItem &rec)
{
    TQuery *list = m_host.mainList ? m_host.mainList() : nullptr;
    // The export works from the main list, which must exist and be open.
    if (!list || !list->isOpen())
        return false;
    QString output;
    // Save asks for a target first. Export leaves output empty, so TemplateExport writes to its
    // default file and opens it.
    if (action == Action::Save) {
        output = Dialogs::instance().saveFileName(this, text(QStringLiteral("fPrint.SaveCaption")),
                                                  QDir::home().filePath(rec.file), QString());
        if (output.isEmpty())
            return false;
    }
    TfShow show(this);
    TemplateExport::Services s;
    s.ts = m_host.services.ts;
    s.accessoryText = m_host.services.accessoryText;
    s.accessoryTextShort = m_host.services.accessoryTextShort;
    // The progress callback captures show by reference. This holds because exporter is used only
    // while show is alive in this scope.
    s.progress = [&show](int position, int maximum, const QString &caption, const QString &counter) {
        show.progressShow(position, maximum, QString(), caption, counter);
    };
    s.processEvents = [] { QApplication::processEvents(); };
    s.openFile = m_host.openFile;
    TemplateExport exporter(s);
    show.show();
    TemplateExport::Failure failure;
    // The main list's current row is the vehicle used for the header and footer tags.
    const bool ok = exporter.templateExport(paths::safeFileIn(exportFolder(), rec.file), output, *list, list->row(), &failure);
    show.hide();
    if (!ok) {
        using Kind = TemplateExport::Failure::Kind;
        // Each failure kind maps to its own dictionary key. TemplateUnreadable and None fall to
        // the missing-template text, and the detail names the file or tag.
        const QString key = failure.kind == Kind::NoMarkers       ? QStringLiteral("mInfo.ExportNoMarkers")
                            : failure.kind == Kind::UnknownColumn ? QStringLiteral("mInfo.ExportNoColumn")
                            : failure.kind == Kind::NotWritten    ? QStringLiteral("mInfo.ExportNotWritten")
                            : failure.kind == Kind::NotOpened     ? QStringLiteral("mInfo.ExportNotOpened")
                                                                  : QStringLiteral("mInfo.ExportNoTemplate");
        message(key, failure.detail);
    }
    return ok;
}
