/*
 * Edits one spare part record in a modal dialog. openPartNew and openPartEdit reset every control
 * and load the part's fields from the application's shared record buffer. They then build one
 * typed editor row per parameter of the part's category and run the dialog. The category is picked
 * from a pop-up tree below the category panel, and taking a node rebuilds the parameter rows. On
 * OK, partSave checks the required fields, copies the controls back into the buffer, writes the
 * record and then rewrites the part's parameter rows. m_loading keeps change handlers quiet while
 * controls are filled in code, and hidden line edits hold the edit mode ("I" new, "E" edit) and
 * the change states.
 */
#include "records/tfeditpart.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfinfo.h"
#include "core/ts.h"
#include "core/ttabval.h"
#include "records/carfields.h"
#include "records/codebooklist.h"
#include "records/editorcommon.h"
#include "records/editorwidgets.h"
#include "records/fotopage.h"
#include "records/photostore.h"
#include "records/recordid.h"
#include "records/tpart.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QToolButton>
#include <QFontMetrics>
#include <algorithm>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Used both as the dialog's object name and as the key under which the window is registered with
// the dictionary.
const QString kWindow = QStringLiteral("fEditPart");
// Item data of the leading empty entry in each SEL parameter combo; valueId turns it into "0", so
// an empty choice is stored like no choice.
const QString kEmptyChoice = QStringLiteral("xxx");
// Both roles are Qt::UserRole, but they never meet: one tags tree items in column 0, the other
// tags combo items.
const int kParamIdRole = Qt::UserRole;
const int kChoiceIdRole = Qt::UserRole;
// The window caption is the category path after five blanks.
const QString kCaptionLead = QStringLiteral("     ");

using editorcommon::combo;
using editorcommon::getText;
using editorcommon::lineEdit;
using editorcommon::showMessage;
using editorcommon::trLabel;

// A category's parameters with their types, in order.
struct ParamRow {
    // kind is trimmed and upper-cased when read, so " sel" from the database compares equal to
    // "SEL" in partParamsBuild.
    QString prmId, typeId, kind, caption;
    // Maximum text length for non-numeric, non-choice parameters; 0 or less leaves the edit
    // unlimited.
    int length = 0;
};

// Returns the category's parameters in pkpPrmOrd order. The result is empty when there is no
// database object, when katId is empty or when the query fails to open, and an empty result leaves
// the inspector hidden.
QVector<ParamRow> categoryParams(const QString &katId)
{
    QVector<ParamRow> rows;
    TD *td = app().td;
    if (!td || katId.isEmpty())
        return rows;
    TQuery q(td, QStringLiteral("tPartParams"), TD::connectionName(TD::Main));
    q.prepare(QStringLiteral("SELECT k.pkpPrmID, k.pkpPrmTypeID, t.pptPrmTypeKind, t.pptPrmTypeText, t.pptPrmTypeLen"
                             " FROM cPartKatParam k INNER JOIN cPartParamType t ON t.pptPrmTypeID = k.pkpPrmTypeID"
                             " WHERE k.pkpKatID = ? ORDER BY k.pkpPrmOrd"),
              {katId});
    if (!td->openQuery(q))
        return rows;
    // One ParamRow per joined row; a parameter whose type has no cPartParamType row drops out
    // through the inner join.
    for (q.first(); !q.eof(); q.next())
        rows.append({q.text(QStringLiteral("pkpPrmID")), q.text(QStringLiteral("pkpPrmTypeID")),
                     q.text(QStringLiteral("pptPrmTypeKind")).trimmed().toUpper(),
                     q.text(QStringLiteral("pptPrmTypeText")), q.toInt(QStringLiteral("pptPrmTypeLen"))});
    return rows;
}

} // namespace

// ------------------------------------------------------------------ parameters

QString TfEditPart::Param::text() const
{
    // A combo with no selection gives empty text, and so does the leading empty entry, because it
    // was added with an empty string.
    if (choice)
        return choice->currentIndex() < 0 ? QString() : choice->currentText();
    // Line edit text is trimmed, so a value of only blanks counts as empty in partParamsSummary.
    return edit ? edit->text().trimmed() : QString();
}

// Yields "0" for text and number parameters, for no selection, for an item without data and for
// the kEmptyChoice entry. Otherwise it yields the ppvPrmValID stored as item data in
// partParamsBuild.
QString TfEditPart::Param::valueId() const
{
    if (!choice || choice->currentIndex() < 0)
        return QStringLiteral("0");
    const QString id = choice->currentData(kChoiceIdRole).toString();
    return id.isEmpty() || id == kEmptyChoice ? QStringLiteral("0") : id;
}

// ------------------------------------------------------------------ window

TfEditPart::TfEditPart(QWidget *parent) : QDialog(parent)
{
    setObjectName(kWindow);
    // Title bar without the usual close controls; together with the ignored closeEvent and the
    // empty reject(), only OK and Cancel can end the dialog, through done().
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setModal(true);
    buildUi();
    if (TS *ts = app().ts)
        ts->dictionary().registerWindow(kWindow, this);
}

// m_filterOn is handed by reference to execFiltered; when it is still set here, the
// application-wide filter is removed so no events reach a destroyed dialog.
TfEditPart::~TfEditPart()
{
    if (m_filterOn)
        qApp->removeEventFilter(this);
}

TtabVal *TfEditPart::buffer() const
{
    // May be null; every caller checks it and returns early without touching the controls' data.
    return app().tabVal;
}

QString TfEditPart::editMode() const
{
    // The hidden field holds "I" for a new part and "E" for an existing one; partFieldsStore,
    // partSave and cancel branch on it.
    return m_typeEdit->text();
}

void TfEditPart::buildUi()
{
    auto *outer = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("mainPage"));
    outer->addWidget(m_pages);

    // Page 1: basic information.
    auto *p1 = new QWidget;
    p1->setObjectName(QStringLiteral("mainPg01"));
    p1->setProperty("tr", true);
    m_pages->addTab(p1, QStringLiteral("#1 Základní informace"));
    auto *g = new QGridLayout(p1);

    m_typePanel = new QFrame(p1);
    m_typePanel->setObjectName(QStringLiteral("edTypePanel"));
    m_typePanel->setFrameShape(QFrame::StyledPanel);
    auto *tp = new QHBoxLayout(m_typePanel);
    tp->setContentsMargins(4, 2, 2, 2);
    m_typeLab = new QLabel(m_typePanel);
    m_typeLab->setObjectName(QStringLiteral("edTypeLab"));
    m_typeLab->setTextFormat(Qt::PlainText);
    m_typeBtn = new QToolButton(m_typePanel);
    m_typeBtn->setObjectName(QStringLiteral("edTypeBtn"));
    m_typeBtn->setArrowType(Qt::DownArrow);
    tp->addWidget(m_typeLab, 1);
    tp->addWidget(m_typeBtn);

    // The category tree opens as a pop-up below the panel.
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setObjectName(QStringLiteral("edTypePopup"));
    m_popup->setFrameShape(QFrame::Box);
    auto *pl = new QVBoxLayout(m_popup);
    pl->setContentsMargins(1, 1, 1, 1);
    m_tree = new QTreeWidget(m_popup);
    m_tree->setObjectName(QStringLiteral("edTypeTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pl->addWidget(m_tree);
    // Lets eventFilter see the pop-up's Hide event and restore the previous category selection.
    m_popup->installEventFilter(this);

    m_param = new QTreeWidget(p1);
    m_param->setObjectName(QStringLiteral("partParam"));
    m_param->setColumnCount(2);
    m_param->setHeaderHidden(true);
    m_param->setRootIsDecorated(false);
    m_param->setSelectionMode(QAbstractItemView::NoSelection);
    m_param->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Caption width starts content-sized; partParamsBuild switches column 0 to Interactive with a
    // computed width once the rows exist.
    m_param->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_param->header()->setStretchLastSection(true);

    m_stav = combo("edStav", p1);
    m_rok = lineEdit("edRok", p1);
    // Month and year as MM.yyyy; reset fills the current month in the same shape, so the mask
    // accepts it as is.
    m_rok->setInputMask(QStringLiteral("99.9999"));
    const auto [rokUp, rokDown] = editorcommon::yearButtons(p1);
    m_sign = combo("edSign", p1);
    m_signMod = combo("edSignMod", p1);
    m_signMod->setItemDelegate(new IndentDelegate(4, m_signMod));
    m_price = lineEdit("edPrice", p1);
    editorcommon::moneyField(m_price);
    m_currency = combo("edCurrency", p1);
    m_priceDPH = new QCheckBox(QStringLiteral("#Možnost odp. DPH"), p1);
    m_priceDPH->setObjectName(QStringLiteral("edPriceDPH"));
    m_priceDPH->setProperty("tr", true);
    m_priceType = combo("edPriceType", p1);
    m_priceDes = combo("edPriceDes", p1, true);
    // The price note is free text of up to 30 characters typed into the editable combo.
    m_priceDes->lineEdit()->setMaxLength(30);
    m_description = new QPlainTextEdit(p1);
    m_description->setObjectName(QStringLiteral("edDodatVybava"));
    m_descriptionChars = new QLabel(p1);
    m_descriptionChars->setObjectName(QStringLiteral("edDodatVybavaChars"));
    m_descriptionLimit = new QLabel(p1);
    m_descriptionLimit->setObjectName(QStringLiteral("edDodatVybava2"));
    m_noteHidden = lineEdit("edNoteHidden", p1, 250);
    m_fotoMain = new QLabel(p1);
    m_fotoMain->setObjectName(QStringLiteral("edFotoMain"));
    m_fotoMain->setMinimumSize(160, 120);
    m_fotoMain->setAlignment(Qt::AlignCenter);
    m_fotoMain->setAutoFillBackground(true);
    auto *fotoBtnMain = new QPushButton(QStringLiteral("#Vložit hlavní foto"), p1);
    fotoBtnMain->setObjectName(QStringLiteral("edFotoBtnMain"));
    fotoBtnMain->setProperty("tr", true);
    fotoBtnMain->setAutoDefault(false);

    int row = 0;
    // Puts the label in column 0 and the field in column 1, with optional extras in columns 2 and
    // 3, then moves to the next row.
    const auto addRow = [&](const char *label, const char *design, QWidget *w, QWidget *extra = nullptr,
                            QWidget *extra2 = nullptr) {
        g->addWidget(trLabel(label, design, p1), row, 0);
        g->addWidget(w, row, 1);
        if (extra)
            g->addWidget(extra, row, 2);
        if (extra2)
            g->addWidget(extra2, row, 3);
        ++row;
    };
    addRow("labType", "#Kategorie dílu", m_typePanel);
    // The parameter inspector takes a whole row across four columns, directly under the category
    // panel.
    g->addWidget(m_param, row++, 0, 1, 4);
    addRow("labStav", "#Stav dílu", m_stav);
    addRow("labRok", "#Rok výroby", m_rok, rokUp, rokDown);
    addRow("labSign", "#Značka", m_sign);
    addRow("labSignMod", "#Model", m_signMod);
    addRow("labPrice", "#Cena", m_price, m_currency);
    g->addWidget(m_priceDPH, row, 0);
    g->addWidget(m_priceType, row++, 1);
    addRow("labPriceDes", "#Poznámka k ceně", m_priceDes);
    g->addWidget(trLabel("labDodatVybava", "#Popis", p1), row, 0);
    g->addWidget(m_descriptionLimit, row, 1);
    g->addWidget(m_descriptionChars, row++, 2);
    g->addWidget(m_description, row++, 0, 1, 4);
    addRow("labNoteHidden", "#Skrytá poznámka", m_noteHidden);
    // The main photo block uses fixed rows 0 to 5 of column 4, apart from the row counter, so it
    // sits beside the first fields.
    g->addWidget(trLabel("labFotoMain", "#Hlavní fotografie", p1), 0, 4);
    g->addWidget(m_fotoMain, 1, 4, 4, 1);
    g->addWidget(fotoBtnMain, 5, 4);

    // Page 2: photos.
    auto *p2 = new QWidget;
    p2->setObjectName(QStringLiteral("mainPg02"));
    p2->setProperty("tr", true);
    m_pages->addTab(p2, QStringLiteral("#5 Fotografie"));
    m_foto = new FotoPage(p2);
    m_foto->setObjectName(QStringLiteral("fotoPage"));
    m_foto->setRightClickMain(true);
    m_foto->setBigSize(photos::kBigCanvas);
    // The add button lives on the first page but is handed to the photo page, which acts on its
    // clicks.
    m_foto->setMainAddButton(fotoBtnMain);
    (new QVBoxLayout(p2))->addWidget(m_foto);

    // The hidden state fields.
    auto *hidden = new QWidget(this);
    hidden->setObjectName(QStringLiteral("mainPg06"));
    hidden->hide();
    m_typeEdit = lineEdit("edTypeEdit", hidden);
    m_changeCar = lineEdit("edChangeCar", hidden);
    m_changeImg = lineEdit("edChangeImg", hidden);

    const editorcommon::EditorButtons buttons = editorcommon::editorButtons(this, outer);
    m_prev = buttons.prev;
    m_next = buttons.next;
    m_ok = buttons.ok;
    m_cancel = buttons.cancel;

    connect(m_ok, &QPushButton::clicked, this, [this] { frmBtnClick(true); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { frmBtnClick(false); });
    connect(m_prev, &QToolButton::clicked, this, [this] { navClick(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { navClick(1); });
    editorcommon::pageKeys(this, [this](int delta) { navClick(delta); });
    connect(m_pages, &QTabWidget::currentChanged, this, &TfEditPart::pageChanged);
    connect(rokUp, &QToolButton::clicked, this, [this] { yearStep(1); });
    connect(rokDown, &QToolButton::clicked, this, [this] { yearStep(-1); });
    connect(m_typeBtn, &QToolButton::clicked, this, &TfEditPart::categoryPopupShow);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *node) { categoryTake(node); });
    // Only a user toggle applies the VAT rule; partFieldsLoad sets the checkbox and the price
    // type's enabled state itself while m_loading is set.
    connect(m_priceDPH, &QCheckBox::toggled, this, [this] {
        if (!m_loading)
            applyVatRule();
    });
    connect(m_description, &QPlainTextEdit::textChanged, this, &TfEditPart::descriptionChanged);
    connect(m_noteHidden, &QLineEdit::textChanged, this, &TfEditPart::descriptionChanged);
    // makeListFill raises m_loading around its own filling, so refilling the make list never
    // starts a model reload.
    connect(m_sign, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            makeChanged();
    });
    // Any photo change marks the image state "1", which partFieldsStore later writes to wStateImg.
    connect(m_foto, &FotoPage::changedImg, this, [this] { m_changeImg->setText(QStringLiteral("1")); });
    connect(m_foto, &FotoPage::mainPhotoChanged, this, &TfEditPart::showMainPhoto);
    // Sets the prev and next buttons for the first page before the dialog is shown.
    pageChanged(0);

    editorcommon::schemeColors(this, {m_typePanel, m_stav, m_rok, m_price, m_currency});
}

// ------------------------------------------------------------------ opening

void TfEditPart::fillLists()
{
    // States come from cState ordered by aOrder; reset calls this on every opening, so codebook
    // changes show up without rebuilding the window.
    codebookFill(m_stav, {QStringLiteral("cState"), {QStringLiteral("aName"), QStringLiteral("aValue")}, {}, {},
                          QStringLiteral("aOrder")});
    editorcommon::priceListsFill(m_currency, m_priceType, m_priceDes);
}

// Saves and restores m_loading, so it works both inside the openers (which already set it) and on
// its own.
void TfEditPart::reset()
{
    const bool was = m_loading;
    m_loading = true;
    m_saved = false;
    m_params.clear();
    m_param->clear();
    m_param->hide();
    m_rok->setText(QDate::currentDate().toString(QStringLiteral("MM.yyyy")));
    m_description->clear();
    m_noteHidden->clear();
    m_priceDes->setCurrentIndex(-1);
    m_priceDes->setEditText(QString());
    m_price->setText(QStringLiteral("0"));
    m_priceDPH->setChecked(false);
    // The catalogue tree is refilled on every opening, which drops the previous selection; the
    // remembered category is cleared to match.
    Tpart::partCatalogueFill(m_tree);
    m_rememberedKat.clear();
    setCategory(QString());
    fillLists();
    // The price type stays disabled until the VAT checkbox is ticked or a stored price type is
    // found.
    m_priceType->setEnabled(false);
    codebookSelect(m_currency, getText("appMain.CurrDefaultText"), 0);
    // Defaults for a fresh part: images unchanged ("0") and part state "1"; partFieldsLoad
    // overwrites them from the record when editing.
    m_changeImg->setText(QStringLiteral("0"));
    m_changeCar->setText(QStringLiteral("1"));
    m_foto->clearPage();
    showMainPhoto();
    m_pages->setCurrentIndex(0);
    m_loading = was;
    // Runs after m_loading is restored so the character counter reflects the now cleared
    // description.
    descriptionChanged();
}

void TfEditPart::descriptionLimit()
{
    // Straight from the database, as the vehicle editor reads it.
    m_memoLimit = editorcommon::descriptionLimitRead(m_descriptionChars, m_descriptionLimit);
    descriptionChanged();
}

// Mode is set to "I" before reset so the hidden field is right when partFieldsStore and partSave
// read it. The new identifier has prefix "p" and is written into pID and pUID before the dialog
// runs. After the dialog closes, the advertising recount runs only when the part was written; the
// list refresh runs in every case.
bool TfEditPart::openPartNew()
{
    TtabVal *tv = buffer();
    if (!tv)
        return false;
    // Held over reset and the list filling so none of the change handlers fire; cleared just
    // before the user can act.
    m_loading = true;
    m_typeEdit->setText(QStringLiteral("I"));
    reset();
    const QString id = makeRecordID(QStringLiteral("p"));
    tv->loadRecord(TtabVal::Parts, id);
    tv->setValue(QStringLiteral("pID"), id);
    tv->setValue(QStringLiteral("pUID"), app().ts ? app().ts->getUserValue(QStringLiteral("uwID")) : QString());
    m_foto->setOwner(FotoPage::partOwner(), id);
    makeListFill(QString());
    modelListFill(QString());
    // The model list stays disabled until the user picks a make, which makeChanged then enables.
    m_signMod->setEnabled(false);
    descriptionLimit();
    m_loading = false;
    const bool ok = runModal();
    if (m_saved && partAdvertisingRecount)
        partAdvertisingRecount();
    if (listRefresh)
        listRefresh(id);
    return ok;
}

// An empty pID returns false without showing anything. Fields load before the parameters are
// built, because the category comes from the buffer. Parameter values load after, because they are
// matched against the built rows.
bool TfEditPart::openPartEdit(const QString &pID)
{
    TtabVal *tv = buffer();
    if (!tv || pID.isEmpty())
        return false;
    m_loading = true;
    m_typeEdit->setText(QStringLiteral("E"));
    reset();
    tv->loadRecord(TtabVal::Parts, pID);
    partFieldsLoad();
    // The inspector heading is the stored category path here, but the tree node's own text in
    // categoryTake.
    partParamsBuild(tv->getValue(QStringLiteral("pKatID")), tv->getValue(QStringLiteral("pKatPath")));
    partParamsLoad(pID);
    descriptionLimit();
    m_foto->setOwner(FotoPage::partOwner(), pID);
    m_foto->fotoListLoad(pID);
    showMainPhoto();
    m_loading = false;
    const bool ok = runModal();
    if (listRefresh)
        listRefresh(pID);
    return ok;
}

// Returns m_saved, not the dialog result. For example, OK on an edited part with no changed fields
// closes the window, yet the opener gets false.
bool TfEditPart::runModal()
{
    editorcommon::execFiltered(this, m_filterOn, m_typeLab->text());
    // The pop-up could still be open if the dialog ended while it was shown; hiding it keeps it
    // from lingering.
    m_popup->hide();
    return m_saved;
}

void TfEditPart::closeEvent(QCloseEvent *e)
{
    // Only OK and Cancel end the window.
    e->ignore();
}

bool TfEditPart::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    // The tree selection is what partFieldsStore saves. If the pop-up closes without a
    // double-click, reselecting m_rememberedKat undoes any stray clicks or arrow keys made inside
    // it.
    if (watched == m_popup && t == QEvent::Hide) {
        // Closed without taking a node: the category stays as it was.
        if (!m_taken)
            Tpart::partCatalogueSelect(m_tree, m_rememberedKat);
        // false lets the hide go ahead normally.
        return false;
    }
    // Right mouse buttons are dropped while the first page is shown; the photo page takes them.
    if (m_filterOn && isVisible() && m_pages->currentIndex() == 0 && editorcommon::rightButton(event))
        return true;
    // Focus leaving the year or price field validates or normalises it; the window check ignores
    // widgets of other windows.
    if (t == QEvent::FocusOut && isVisible() && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this) {
        if (watched == m_rok)
            monthYearCheck();
        else if (watched == m_price)
            priceLeave();
    }
    return QDialog::eventFilter(watched, event);
}

void TfEditPart::pageChanged(int index)
{
    editorcommon::pageButtons(m_prev, m_next, m_pages, index);
}

void TfEditPart::navClick(int delta)
{
    // A page change is refused while the year field holds focus with an invalid value, since its
    // focus-out check has not run yet.
    if (focusWidget() == m_rok && !monthYearCheck())
        return;
    editorcommon::pageStep(m_pages, delta);
}

void TfEditPart::showMainPhoto()
{
    editorcommon::showPicture(m_fotoMain, m_foto->mainPhotoPicture(), m_fotoMain->minimumSize());
}

// ------------------------------------------------------------------ category

void TfEditPart::setCategory(const QString &path)
{
    // The title is five blanks followed by the path, e.g. "Engine/Pumps" gives "
    // Engine/Pumps".
    m_typeLab->setText(path);
    setWindowTitle(kCaptionLead + path);
}

void TfEditPart::categoryPopupShow()
{
    const QList<QTreeWidgetItem *> selected = m_tree->selectedItems();
    // Remembered so eventFilter can restore this node if the pop-up closes without a choice.
    m_rememberedKat = selected.isEmpty() ? QString() : selected.first()->data(0, Tpart::KatIdRole).toString();
    m_taken = false;
    // Width is the panel width less 45, but at least 150: a 400 px panel gives 355, a 180 px panel
    // gives 150.
    m_popup->resize(std::max(m_typePanel->width() - 45, 150), 300);
    // Placed at the panel's lower left corner in screen coordinates, so it drops down below the
    // panel.
    m_popup->move(m_typePanel->mapToGlobal(QPoint(0, m_typePanel->height())));
    m_popup->show();
    m_tree->setFocus();
}

void TfEditPart::categoryTake(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // Must be set before the pop-up hides, or the Hide handler would put back the old selection.
    m_taken = true;
    m_tree->clearSelection();
    m_tree->setCurrentItem(node);
    node->setSelected(true);
    m_rememberedKat = node->data(0, Tpart::KatIdRole).toString();
    setCategory(node->data(0, Tpart::KatPathRole).toString());
    // Rebuilding discards every parameter value entered so far, because the new category's rows
    // replace the old ones.
    partParamsBuild(m_rememberedKat, node->text(0));
    m_popup->hide();
}

// ------------------------------------------------------------------ parameters

void TfEditPart::partParamsBuild(const QString &katId, const QString &heading)
{
    // Builds one bold, full-width heading item with one child per parameter. SEL parameters get a
    // combo filled from cPartParamVal for the parameter's type, ordered by ppvPrmValOrd; every
    // other kind gets a line edit. The inspector's height and caption width are then fixed to fit
    // the rows.
    m_params.clear();
    m_param->clear();
    auto *head = new QTreeWidgetItem(m_param, QStringList{heading});
    head->setFirstColumnSpanned(true);
    QFont bold = m_param->font();
    bold.setBold(true);
    head->setFont(0, bold);
    const QString notSelected = getText("fEditPart.txtNotSelected");
    const QString notEntered = getText("fEditPart.txtNotEntered");
    for (const ParamRow &r : categoryParams(katId.trimmed())) {
        Param p;
        p.prmId = r.prmId;
        p.kind = r.kind;
        p.caption = r.caption;
        p.item = new QTreeWidgetItem(head, QStringList{r.caption});
        p.item->setData(0, kParamIdRole, r.prmId);
        if (r.kind == QLatin1String("SEL")) {
            p.choice = new QComboBox(m_param);
            p.choice->setEditable(false);
            p.choice->setFont(bold);
            p.choice->setPlaceholderText(notSelected);
            const QVector<QStringList> &values = codebook::rows(
                {QStringLiteral("cPartParamVal"), {QStringLiteral("ppvPrmValID"), QStringLiteral("ppvPrmValText")},
                 QStringLiteral("ppvPrmTypeID = ?"), {r.typeId}, QStringLiteral("ppvPrmValOrd")});
            // The leading empty entry lets the user clear a choice again; it is added only when
            // the type has values.
            if (!values.isEmpty())
                p.choice->addItem(QString(), kEmptyChoice);
            for (const QStringList &v : values)
                p.choice->addItem(v.value(1), v.value(0));
            // No selection shows the "not selected" placeholder until the user or partParamsLoad
            // picks an entry.
            p.choice->setCurrentIndex(-1);
            m_param->setItemWidget(p.item, 1, p.choice);
        } else {
            p.edit = new QLineEdit(m_param);
            p.edit->setPlaceholderText(notEntered);
            if (r.kind == QLatin1String("NUM"))
                p.edit->setValidator(
                    new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d*([.,]\\d*)?")), p.edit));
            else if (r.length > 0)
                p.edit->setMaxLength(r.length);
            m_param->setItemWidget(p.item, 1, p.edit);
        }
        m_params.append(p);
    }
    m_param->expandAll();
    // The box shows every parameter row (twelve at most, more scroll) with its
    // whole caption, instead of the few rows a grid cell would leave it.
    int height = 2 * m_param->frameWidth() + m_param->fontMetrics().height() + 8;
    int captions = 0;
    const QFontMetrics captionMetrics(m_param->font());
    for (int i = 0; i < m_params.size(); ++i) {
        const Param &p = m_params.at(i);
        QWidget *value = p.choice ? static_cast<QWidget *>(p.choice) : p.edit;
        if (i < 12)
            height += std::max(value->sizeHint().height(), captionMetrics.height() + 6) + 1;
        captions = std::max(captions, captionMetrics.horizontalAdvance(p.caption));
    }
    // Equal minimum and maximum fix the height, so the grid cannot shrink the inspector below its
    // rows.
    m_param->setMinimumHeight(height);
    m_param->setMaximumHeight(height);
    m_param->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_param->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    // Column 0 gets the widest caption plus indentation plus 16, so no caption is clipped, and the
    // horizontal scroll bar is off.
    m_param->setColumnWidth(0, captions + m_param->indentation() + 16);
    // A category without parameters leaves the inspector hidden.
    m_param->setVisible(!m_params.isEmpty());
}

void TfEditPart::partParamsLoad(const QString &pID)
{
    if (m_params.isEmpty() || !app().td)
        return;
    TQuery q(app().td, QStringLiteral("tPartParamRows"), TD::connectionName(TD::Main));
    q.prepare(QStringLiteral("SELECT ppPrmID, ppPrmValID, ppPrmVal FROM tPartsParam WHERE ppID = ?"), {pID});
    // A part without stored parameter rows keeps every control empty.
    if (!app().td->openQuery(q) || q.recordCount() == 0)
        return;
    for (Param &p : m_params) {
        // Each row is found by its parameter id; parameters the part has no row for stay empty.
        const int at = q.locate(QStringLiteral("ppPrmID"), p.prmId);
        if (at < 0)
            continue;
        const QVector<QVariant> &row = q.rowValues(at);
        if (p.choice) {
            const QVariant valueId = row.value(q.fieldIndex(QStringLiteral("ppPrmValID")));
            // A null value id shows no choice. An id not in the list also gives -1 from findData,
            // so it shows the placeholder.
            p.choice->setCurrentIndex(valueId.isNull() ? -1 : p.choice->findData(valueId.toString(), kChoiceIdRole));
        } else if (p.edit) {
            const QVariant value = row.value(q.fieldIndex(QStringLiteral("ppPrmVal")));
            p.edit->setText(value.isNull() ? QString() : value.toString());
        }
    }
}

// Non-empty values joined by '/': "12V", an empty edit and "Left" give "12V/Left". Stored as
// pParams and returned by partParamsSave.
QString TfEditPart::partParamsSummary() const
{
    QStringList values;
    for (const Param &p : m_params)
        if (const QString v = p.text(); !v.isEmpty())
            values << v;
    return values.join(QLatin1Char('/'));
}

QString TfEditPart::partParamsSave(const QString &pID)
{
    TD *td = app().td;
    if (!td || pID.isEmpty())
        return partParamsSummary();
    // Replaces the part's rows wholesale: all are deleted, then one row is inserted per parameter,
    // even an empty one, with value id "0" and empty text.
    td->exec(QStringLiteral("DELETE FROM tPartsParam WHERE ppID = ?"), {pID});
    for (const Param &p : std::as_const(m_params))
        td->exec(QStringLiteral("INSERT INTO tPartsParam (ppID, ppPrmID, ppPrmValID, ppPrmVal) VALUES (?, ?, ?, ?)"),
                 {pID, p.prmId, p.valueId(), p.text()});
    return partParamsSummary();
}

// ------------------------------------------------------------------ fields

void TfEditPart::makeListFill(const QString &makeValue)
{
    const bool was = m_loading;
    m_loading = true;
    // The helper's return value becomes m_rememberedMake, the baseline makeChanged compares
    // against.
    m_rememberedMake = editorcommon::makeListFill(m_sign, QStringLiteral("%O%"), makeValue);
    m_loading = was;
}

void TfEditPart::setModelFree(bool free)
{
    // An editable model combo never inserts the typed text into the list and caps it at 50
    // characters.
    m_signMod->setEditable(free);
    if (free) {
        m_signMod->setInsertPolicy(QComboBox::NoInsert);
        m_signMod->lineEdit()->setMaxLength(50);
    }
}

void TfEditPart::modelListFill(const QString &modelText)
{
    const QString make = codebookText(m_sign, 1);
    // Loads the models of the selected make and returns the index of modelText in the list, or -1.
    const int found = editorcommon::modelListLoad(m_signMod, make, QStringLiteral("%O%"), modelText);
    // A stored model that is not in the list, or a make without models: free text.
    const bool free = (!make.isEmpty() && m_signMod->count() == 0) || (!modelText.isEmpty() && found < 0);
    setModelFree(free);
    m_signMod->setCurrentIndex(found);
    if (free)
        m_signMod->setEditText(modelText);
    // Enabled exactly when the list has entries.
    m_signMod->setEnabled(m_signMod->count() > 0);
}

void TfEditPart::makeChanged()
{
    const QString make = codebookText(m_sign, 1);
    // Reselecting the same make keeps the current model.
    if (make == m_rememberedMake)
        return;
    m_rememberedMake = make;
    modelListFill(QString());
    m_signMod->setEnabled(true);
}

void TfEditPart::partFieldsLoad()
{
    TtabVal *tv = buffer();
    if (!tv)
        return;
    const bool was = m_loading;
    m_loading = true;
    auto v = [tv](const char *name) { return tv->getValue(QString::fromLatin1(name)); };
    // The make must be selected before the model list is filled, since modelListFill reads the
    // selected make.
    makeListFill(v("pSign"));
    modelListFill(v("pSignMod"));
    Tpart::partCatalogueSelect(m_tree, v("pKatID"));
    m_rememberedKat = v("pKatID");
    setCategory(v("pKatPath"));
    m_rok->setText(carfields::dateMakeShown(v("pDateMake")));
    codebookSelect(m_stav, v("pState"), 1);
    m_price->setText(carfields::numberShown(v("pPrice"), true));
    codebookSelect(m_currency, v("pPriceV"), 1);
    // The VAT checkbox is ticked exactly when the stored price type is found in the list, and the
    // price type is enabled to match.
    const bool vat = codebookSelect(m_priceType, v("pPriceTypT"), 1) >= 0;
    m_priceDPH->setChecked(vat);
    m_priceType->setEnabled(vat);
    m_priceDes->setCurrentIndex(-1);
    m_priceDes->setEditText(v("pPriceDes"));
    m_description->setPlainText(v("pDescription"));
    m_noteHidden->setText(v("pNoteHidden"));
    // Empty stored states fall back to the same defaults reset uses: "0" for images and "1" for
    // the part.
    m_changeImg->setText(v("wStateImg").isEmpty() ? QStringLiteral("0") : v("wStateImg"));
    m_changeCar->setText(v("wStatePart").isEmpty() ? QStringLiteral("1") : v("wStatePart"));
    m_loading = was;
    descriptionChanged();
}

void TfEditPart::partFieldsStore()
{
    TtabVal *tv = buffer();
    if (!tv)
        return;
    auto set = [tv](const char *name, const QString &text) { tv->setValue(QString::fromLatin1(name), text); };
    set("pFotoMain", m_foto->count() > 0 ? m_foto->mainPhotoId() : QString());
    set("pSign", codebookText(m_sign, 1));
    // A listed model counts as picked when an item is selected and either the combo is not
    // editable or its text still equals that item's. Otherwise the typed text is stored and
    // pSignID is emptied.
    const bool picked = m_signMod->currentIndex() >= 0 &&
                        (!m_signMod->isEditable() || m_signMod->currentText() == codebookText(m_signMod, 0));
    set("pSignMod", picked ? codebookText(m_signMod, 0) : m_signMod->currentText());
    set("pSignID", picked ? codebookText(m_signMod, 4) : QString());
    const QList<QTreeWidgetItem *> node = m_tree->selectedItems();
    // Without a selected node the buffer keeps whatever category it held.
    if (!node.isEmpty()) {
        set("pKatID", node.first()->data(0, Tpart::KatIdRole).toString());
        set("pKatPath", node.first()->data(0, Tpart::KatPathRole).toString());
    }
    set("pState", codebookText(m_stav, 1));
    set("pDateMake", m_rok->text());
    // Price and old price get the same stored value.
    const QString price = carfields::numberStored(m_price->text());
    set("pPrice", price);
    set("pPriceOld", price);
    set("pPriceT", codebookText(m_currency, 0));
    set("pPriceV", codebookText(m_currency, 1));
    set("pPriceTypT", codebookText(m_priceType, 1));
    set("pPriceDes", m_priceDes->currentText());
    set("pDescription", m_description->toPlainText());
    set("pNoteHidden", m_noteHidden->text());
    set("pParams", partParamsSummary());
    const QString now = app().ts ? app().ts->sqlNow() : QString();
    if (editMode() == QLatin1String("I")) {
        set("sState", QStringLiteral("1"));
        set("sDateIn", now);
        set("sDateWeb", QString());
        set("sDateEdit", QString());
        // pMagazine starts as a string of n zeros. n comes from carMaxInz, or 15 without a TS
        // object, and negative values give an empty string.
        const int n = std::max(app().ts ? app().ts->getSpecInt(QStringLiteral("carMaxInz")) : 15, 0);
        set("pMagazine", QString(n, QLatin1Char('0')));
    } else {
        set("sDateEdit", now);
    }
    set("wStatePart", m_changeCar->text());
    set("wStateImg", m_changeImg->text());
}

// ------------------------------------------------------------------ field rules

bool TfEditPart::monthYearCheck()
{
    return editorcommon::monthYearCheck(m_rok, QStringLiteral("x0"));
}

void TfEditPart::yearStep(int delta)
{
    editorcommon::yearStep(m_rok, delta);
}

void TfEditPart::priceLeave()
{
    editorcommon::numberLeave(m_price, true);
}

void TfEditPart::applyVatRule()
{
    editorcommon::applyVatRule(m_priceDPH, m_priceType);
}

void TfEditPart::descriptionChanged()
{
    editorcommon::descriptionChanged(m_description, m_descriptionChars, m_memoLimit, m_normalising);
}

// ------------------------------------------------------------------ required, save, cancel

bool TfEditPart::partRequiredCheck()
{
    QStringList lines;
    const QString lead = QStringLiteral(" - ");
    if (m_tree->selectedItems().isEmpty())
        lines << lead + getText("fEditPart.txtReqCategory");
    if (m_rok->text().remove(QLatin1Char('.')).trimmed().isEmpty())
        lines << lead + getText("mCar.CarDateMake");
    if (m_stav->currentIndex() < 0)
        lines << lead + getText("fEditPart.txtReqState");
    if (m_currency->currentIndex() < 0)
        lines << lead + getText("fEditPart.txtReqCurrency");
    if (lines.isEmpty())
        return true;
    // The lines are joined with '|' and follow the lead text after "||".
    showMessage(getText("mText.Pozor"), getText("mInfo.EditNoDataFill") + QStringLiteral("||") + lines.join(QLatin1Char('|')));
    return false;
}

// The focused field is checked first because its focus-out check has not run. A price with focus
// is normalised so the stored value matches what a focus change would have produced.
bool TfEditPart::partSave()
{
    TtabVal *tv = buffer();
    if (!tv)
        return false;
    if (focusWidget() == m_rok && !monthYearCheck())
        return false;
    if (focusWidget() == m_price)
        priceLeave();
    if (!partRequiredCheck())
        return false;
    partFieldsStore();
    const QString id = tv->getValue(QStringLiteral("pID"));
    bool write = false;
    if (editMode() == QLatin1String("E")) {
        // An edited part is written only when some "p" field changed and the user confirms. The
        // part state becomes "2" unless it is already "1". Declining still returns true, so the
        // window closes without writing.
        if (tv->countChanged(QStringLiteral("p")) > 0) {
            if (tv->getValue(QStringLiteral("wStatePart")) != QLatin1String("1"))
                tv->setValue(QStringLiteral("wStatePart"), QStringLiteral("2"));
            const int answer = app().info ? app().info->showInfo(getText("mText.Potvrzeni"), getText("fEditPart.txtSavePart"),
                                                                 TfInfo::Information, 1, getText("mBtn.Not"), getText("mBtn.OK"))
                                          : 1;
            write = answer == 1;
        }
    } else {
        // A new part needs its row from newPart before anything is written. A failure keeps the
        // window open, and the photos are not committed.
        Tpart local;
        Tpart *service = app().part ? app().part : &local;
        // Without its row the part is not stored: the window stays open and
        // no photo row is written for a part that does not exist.
        if (service->newPart(id).isEmpty()) {
            showMessage(getText("mText.Pozor"), getText("fEditPart.txtPartNotInserted"));
            return false;
        }
        write = true;
        tv->setValue(QStringLiteral("wStatePart"), QStringLiteral("1"));
        TS *ts = app().ts;
        // When the active count is below the maximum, the flag at position 1 of pMagazine is set
        // to '1'.
        if (ts && ts->getSpecInt(QStringLiteral("partInzAct")) < ts->getSpecInt(QStringLiteral("partInzMax")))
            tv->setFlagChar(QStringLiteral("pMagazine"), 1, QLatin1Char('1'));
    }
    if (write) {
        tv->setValue(QStringLiteral("sSrc"), QStringLiteral("R"));
        // Parameters are written only after the record itself was saved.
        m_saved = tv->saveRecord(id) > 0;
        if (m_saved)
            partParamsSave(id);
    }
    // Photo changes are committed whether or not the record was written.
    m_foto->fotoCommit();
    return true;
}

// For an edited part, Cancel still commits photo changes already made. For a new part it deletes
// the part's photo folder with everything in it and clears the page.
void TfEditPart::cancel()
{
    if (editMode() == QLatin1String("E")) {
        m_foto->fotoCommit();
        return;
    }
    // A new part is not stored: its photo folder goes with everything in it.
    const QString folder = Tpart::partFotoFolder(buffer() ? buffer()->getValue(QStringLiteral("pID")) : QString());
    if (!folder.isEmpty())
        TS::deleteFolder(folder);
    m_foto->clearPage();
}

void TfEditPart::frmBtnClick(bool ok)
{
    // OK closes only when partSave succeeds; Cancel always cleans up and closes, through done()
    // because reject() does nothing.
    if (ok) {
        if (partSave())
            done(QDialog::Accepted);
        return;
    }
    cancel();
    done(QDialog::Rejected);
}
