/*
 * Builds a modal transfer dialog out of two stacked areas, a page area and a button bar, whose
 * pages are found by object name. The constructor adds the backup and restore pages and the
 * default pgNorm buttons. It also creates the download options on a hidden widget until a page
 * places them, and registers those options so they are reset. askFolderDialog picks a page and its
 * button page, resets the options, and runs the window through the Dialogs singleton. The backup
 * and restore pages keep the shown path and the remembered file or folder, both of which their
 * "Změnit" buttons update.
 */
#include "core/tfdownload.h"

#include "core/app.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Result codes passed to done(): askFolderDialog reports true only for kResultOK, and it hands
// kResultNo to Dialogs as the default result.
constexpr int kResultOK = 1;
constexpr int kResultNo = 2;

QLabel *titleLabel(QWidget *parent, const char *name, const char *text)
{
    auto *l = TfDownload::marked(new QLabel(parent), name, text);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

// Plain text keeps a path from being read as rich text. The path can be selected with the mouse
// for copying.
QLabel *pathLabel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFrameShape(QFrame::StyledPanel);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

} // namespace

// The page is created without a parent, so it belongs to nobody until addPage puts it into pgMain.
// layout must point to valid storage.
QWidget *TfDownload::titledPage(const char *titleName, const char *title, const char *noteName, const char *note,
                                QVBoxLayout **layout)
{
    auto *p = new QWidget;
    auto *v = new QVBoxLayout(p);
    v->addWidget(titleLabel(p, titleName, title));
    v->addSpacing(8);
    auto *n = marked(new QLabel(p), noteName, note);
    n->setWordWrap(true);
    v->addWidget(n);
    v->addSpacing(8);
    *layout = v;
    return p;
}

TfDownload::TfDownload(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fDownload"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setModal(true);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 8);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pgMain"));
    m_buttons = new QStackedWidget(this);
    m_buttons->setObjectName(QStringLiteral("pgBtn"));
    v->addWidget(m_pages, 1);
    v->addWidget(m_buttons);

    // The hidden holder is a child of the dialog, so the options are destroyed with it even when
    // no page takes them.
    m_spareOptions = new QWidget(this);
    m_spareOptions->hide();
    m_photoRewrite = marked(new QCheckBox(m_spareOptions), "redakceFotoRewrite", "#Přepisovat existující fotky na disku");
    m_mainPhotoOnly = marked(new QRadioButton(m_spareOptions), "redakceFotoMain", "#Stahovat jen hlavní fotku");
    // Exclusive only within the group of the page that shows it.
    m_mainPhotoOnly->setAutoExclusive(false);
    m_backupFirst =
        marked(new QCheckBox(m_spareOptions), "redakceDataBackup", "#Provést zálohu aktuálních dat před stažením");
    // Registered here so every askFolderDialog restores them: rewrite off, main photo only on,
    // backup off.
    addResetOption(m_photoRewrite, false);
    addResetOption(m_mainPhotoOnly, true);
    addResetOption(m_backupFirst, false);

    addPage(QStringLiteral("dwnlBackUpSave"), buildBackupSavePage());
    addPage(QStringLiteral("dwnlBackUpLoad"), buildBackupLoadPage());
    addButtonPage(QStringLiteral("pgNorm"), buildNormButtons());

    // Registration is skipped when app().ts is null, so the marked texts then keep their "#"
    // fallback.
    if (TS *ts = app().ts)
        ts->dictionary().registerWindow(QStringLiteral("fDownload"), this);
}

QWidget *TfDownload::buildBackupSavePage()
{
    auto *p = new QWidget;
    auto *v = new QVBoxLayout(p);
    v->addWidget(titleLabel(p, "labBackupSave", "#Opravdu chcete zálohovat data na disk?"));
    v->addSpacing(8);
    v->addWidget(marked(new QLabel(p), "labBackupSavePath", "#Cesta pro uložení zálohy:"));
    auto *h = new QHBoxLayout;
    m_saveDir = pathLabel(p, "backupSaveDir");
    auto *change = marked(new QPushButton(p), "btnBackupSaveChange", "#Změnit");
    connect(change, &QPushButton::clicked, this, &TfDownload::chooseBackupSave);
    h->addWidget(m_saveDir, 1);
    h->addWidget(change);
    v->addLayout(h);
    v->addStretch(1);
    return p;
}

QWidget *TfDownload::buildBackupLoadPage()
{
    auto *p = new QWidget;
    auto *v = new QVBoxLayout(p);
    v->addWidget(titleLabel(p, "labBackupLoad", "#Opravdu chcete obnovit data z disku?"));
    v->addSpacing(8);
    v->addWidget(marked(new QLabel(p), "labBackupLoadFile", "#Soubor zálohy pro obnovení:"));
    auto *h = new QHBoxLayout;
    m_loadDir = pathLabel(p, "backupLoadDir");
    auto *change = marked(new QPushButton(p), "btnBackupLoadChange", "#Změnit");
    connect(change, &QPushButton::clicked, this, &TfDownload::chooseBackupLoad);
    h->addWidget(m_loadDir, 1);
    h->addWidget(change);
    v->addLayout(h);
    v->addStretch(1);
    return p;
}

QWidget *TfDownload::buildNormButtons()
{
    auto *p = new QWidget;
    auto *h = new QHBoxLayout(p);
    h->setContentsMargins(0, 0, 0, 0);
    auto *no = marked(new QPushButton(p), "frBtnNO", "#Zpět");
    auto *ok = marked(new QPushButton(p), "frBtnOK", "#OK");
    // OK is the default button, so Enter confirms the dialog.
    ok->setDefault(true);
    connect(no, &QPushButton::clicked, this, [this] { done(kResultNo); });
    connect(ok, &QPushButton::clicked, this, [this] { done(kResultOK); });
    h->addStretch(1);
    h->addWidget(no);
    h->addWidget(ok);
    return p;
}

void TfDownload::addPage(const QString &name, QWidget *page)
{
    page->setObjectName(name);
    m_pages->addWidget(page);
}

void TfDownload::addButtonPage(const QString &name, QWidget *buttons)
{
    buttons->setObjectName(name);
    m_buttons->addWidget(buttons);
}

// Linear search by object name where the first match wins. It returns null when nothing matches,
// and askFolderDialog then keeps the current page.
QWidget *TfDownload::page(const QString &name) const
{
    for (int i = 0; i < m_pages->count(); ++i)
        if (m_pages->widget(i)->objectName() == name)
            return m_pages->widget(i);
    return nullptr;
}

QString TfDownload::currentPage() const
{
    return m_pages->currentWidget() ? m_pages->currentWidget()->objectName() : QString();
}

QString TfDownload::currentButtonPage() const
{
    return m_buttons->currentWidget() ? m_buttons->currentWidget()->objectName() : QString();
}

void TfDownload::addResetOption(QAbstractButton *option, bool checkedOnOpen)
{
    m_resetOptions.append({option, checkedOnOpen});
}

bool TfDownload::askFolderDialog(const QString &caption, const QString &pageName)
{
    setWindowTitle(caption);
    if (QWidget *p = page(pageName))
        m_pages->setCurrentWidget(p);
    // Each registered option returns to its opening state before the window is shown.
    for (const auto &option : std::as_const(m_resetOptions))
        option.first->setChecked(option.second);
    QWidget *buttons = nullptr;
    // First pass: a button page with the same name as the page.
    for (int i = 0; i < m_buttons->count() && !buttons; ++i)
        if (m_buttons->widget(i)->objectName() == pageName)
            buttons = m_buttons->widget(i);
    // Second pass, run only when the first found nothing: pgNorm. If neither exists, the button
    // bar keeps its current page.
    for (int i = 0; i < m_buttons->count() && !buttons; ++i)
        if (m_buttons->widget(i)->objectName() == QLatin1String("pgNorm"))
            buttons = m_buttons->widget(i);
    if (buttons)
        m_buttons->setCurrentWidget(buttons);
    // Resizing before running fits the window to the page that was just chosen.
    adjustSize();
    const Dialogs::Interaction what{QStringLiteral("download"), objectName(), caption, pageName, kResultNo};
    return Dialogs::instance().exec(this, what) == kResultOK;
}

QString TfDownload::backupFilter() const
{
    // The dictionary label followed by the "*.ccz" pattern. Unlike the constructor, this requires
    // app().ts to be non-null.
    return app().ts->getText(QStringLiteral("fDownload.backupFilter")) + QStringLiteral(" (*.ccz)");
}

void TfDownload::setBackupSave(const QString &folder, const QString &name)
{
    m_saveDir->setText(paths::folder(folder));
    // The remembered file name is the folder followed by the name exactly as given, so it may lack
    // ".ccz"; backupSaveName strips that suffix only when it is present.
    m_saveFileName = paths::folder(folder) + name;
}

QString TfDownload::backupSaveFolder() const
{
    return m_saveDir->text();
}

QString TfDownload::backupSaveName() const
{
    // For a remembered name ending in "\data.ccz", the file name is "data.ccz", which is chopped
    // to "data" before plainFileName.
    QString name = QFileInfo(m_saveFileName).fileName();
    if (name.endsWith(QLatin1String(".ccz"), Qt::CaseInsensitive))
        name.chop(4);
    return paths::plainFileName(name);
}

void TfDownload::chooseBackupSave()
{
    const QString title = app().ts->getText(QStringLiteral("fDownload.backupDialog"));
    QString chosen = Dialogs::instance().saveFileName(this, title, m_saveFileName, backupFilter());
    // An empty result means the dialog was cancelled, and the previous choice stays.
    if (chosen.isEmpty())
        return;
    // ".ccz" is added only when there is no suffix at all, so "zaloha.zip" keeps its own suffix.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".ccz");
    m_saveFileName = paths::native(chosen);
    // The shown folder is taken from the chosen path, not from the name it had before.
    m_saveDir->setText(paths::folder(QFileInfo(chosen).absolutePath()));
}

void TfDownload::setBackupLoad(const QString &file, const QString &initialFolder)
{
    // Unlike the backup page, this page shows the file itself; initialFolder only sets where the
    // open dialog starts.
    m_loadDir->setText(file);
    m_loadInitialFolder = initialFolder;
}

QString TfDownload::backupLoadFile() const
{
    return m_loadDir->text();
}

void TfDownload::chooseBackupLoad()
{
    const QString title = app().ts->getText(QStringLiteral("fDownload.backUpLoad"));
    const QString chosen = Dialogs::instance().openFileName(this, title, m_loadInitialFolder, backupFilter());
    if (chosen.isEmpty())
        return;
    m_loadDir->setText(paths::native(chosen));
    // The folder of the chosen file is remembered, so the next open dialog starts there.
    m_loadInitialFolder = paths::folder(QFileInfo(chosen).absolutePath());
}
