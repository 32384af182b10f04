/*
 * The vehicle editor dialog, built over the shared record buffer from app().tabVal. openCarEdit
 * and openCarNew fill the codebook lists and fields with m_loading set so change handlers stay
 * quiet, remember the shown values, then run the window through runModal. OK runs carSave: it
 * applies the focused field's leave rule, checks the required fields, and stores the fields into
 * the buffer, copying loaded values for untouched columns. It then inserts the row for a new
 * vehicle, saves, and commits photos. An application-wide event filter applies leave rules,
 * Enter-as-Tab and wheel handling. Outside steps come in as callbacks: insertCarRow,
 * typeChangeWizard, vinPage, listRefresh and editorialAdvertiser.
 */
#include "records/tfeditcar.h"

#include "core/app.h"
#include "core/td.h"
#include "core/textformat.h"
#include "core/tfinfo.h"
#include "core/ts.h"
#include "core/ttabval.h"
#include "mainwindow/colorscheme.h"
#include "platform/czechnumber.h"
#include "platform/dialogs.h"
#include "platform/webview.h"
#include "records/carfields.h"
#include "records/codebooklist.h"
#include "records/editorcommon.h"
#include "records/editorwidgets.h"
#include "records/fotopage.h"
#include "records/photostore.h"
#include "records/recordid.h"
#include "records/tcar.h"
#include "records/tfcaradd.h"
#include "records/vehiclecategories.h"
#include "portal/tfweb.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

// A drop-down list that can refuse to open (an empty model list explains
// itself instead).
class EditorCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    // When set and returning false, the list does not open.
    std::function<bool()> beforePopup;
    void showPopup() override
    {
        if (beforePopup && !beforePopup())
            return;
        QComboBox::showPopup();
    }
};

namespace {

using editorcommon::combo;
using editorcommon::getText;
using editorcommon::lineEdit;
using editorcommon::setPaletteColor;
using editorcommon::showMessage;
using editorcommon::trLabel;

// Empty when the application has no TS.
QString spec(const char *name)
{
    return app().ts ? app().ts->getSpec(QString::fromLatin1(name)) : QString();
}

QString setting(const char *name)
{
    return app().ts ? app().ts->getSetting(QString::fromLatin1(name)) : QString();
}

// Input mask for the month.year fields: two digits, a dot, four digits.
const char *kMonthYearMask = "99.9999";

// The VIN field takes ASCII letters (turned to upper case) and digits, typed
// or pasted, up to 20 characters; other characters are dropped. Keys that do
// not write text (Tab, arrows, Home, End, Delete) are left to the field.
class VinValidator : public QValidator
{
public:
    using QValidator::QValidator;
    static constexpr int kMaxLength = 20;
    // The whole text is filtered, not just the typed character, so a pasted VIN is cleaned too. A
    // result over 20 characters refuses the edit entirely. The cursor moves to the filtered length
    // of the text before it, so it stays behind the same kept character.
    State validate(QString &input, int &pos) const override
    {
        const QString kept = carfields::vinFiltered(input);
        if (kept.size() > kMaxLength)
            return Invalid;
        pos = int(carfields::vinFiltered(input.left(pos)).size());
        input = kept;
        return Acceptable;
    }
};

} // namespace

TfEditCar::TfEditCar(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fEditCar"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setModal(true);
    buildUi();
    // Succeeds only when newCar returned exactly the requested id, meaning the row exists under
    // the identifier the buffer will save to. app().car is used when present, otherwise a local
    // Tcar.
    insertCarRow = [](const QString &cID) {
        Tcar local;
        Tcar *cars = app().car ? app().car : &local;
        return cars->newCar(cID) == cID;
    };
    // Runs the wizard in type-change mode; the outputs are written only on Ok.
    typeChangeWizard = [this](QString *type, QString *group) {
        TfCarAdd wizard(this);
        if (wizard.carAddRun(TfCarAdd::TypeChange) != TfCarAdd::Ok)
            return false;
        *type = wizard.carType();
        *group = wizard.carGrp();
        return true;
    };
    // The page text counts only when showPage returns 1; any other result leaves pageText
    // untouched and reports failure.
    vinPage = [this](const QString &url, const QString &request, QString *pageText) {
        TfWeb web(this);
        web.postToBrowser(url, request, false);
        if (web.showPage() != 1)
            return false;
        *pageText = web.pageText();
        return true;
    };
    if (TS *ts = app().ts)
        ts->dictionary().registerWindow(QStringLiteral("fEditCar"), this);
}

TfEditCar::~TfEditCar()
{
    // The application filter is removed only when m_rightFilter records that it was installed.
    if (m_rightFilter)
        qApp->removeEventFilter(this);
}

TtabVal *TfEditCar::buffer() const
{
    // May be null; every caller checks it or goes through bufferValue, which returns empty then.
    return app().tabVal;
}

QString TfEditCar::bufferValue(const QString &name) const
{
    return buffer() ? buffer()->getValue(name) : QString();
}

QString TfEditCar::editMode() const
{
    // "E" while editing a stored vehicle, "I" for a new one or a copy; carSave and carCancel
    // branch on it.
    return m_typeEdit->text();
}

// ------------------------------------------------------------------ layout

void TfEditCar::buildUi()
{
    auto *outer = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("mainPage"));
    outer->addWidget(m_pages);

    // The tab widget is created without a parent; addTab reparents it.
    auto page = [this](const QString &name, const QString &design) {
        auto *w = new QWidget;
        w->setObjectName(name);
        w->setProperty("tr", true);
        m_pages->addTab(w, design);
        return w;
    };

    // Page 1: basic information.
    QWidget *p1 = page(QStringLiteral("mainPg01"), QStringLiteral("#1 Základní informace"));
    auto *g1 = new QGridLayout(p1);
    m_typeLabel = new QLabel(p1);
    m_typeLabel->setObjectName(QStringLiteral("edTypeLabel"));
    m_typeLabel->setAutoFillBackground(true);
    m_typeChangeBtn = new QPushButton(QStringLiteral("#Změnit"), p1);
    m_typeChangeBtn->setObjectName(QStringLiteral("edCarTypeChangeBtn"));
    m_typeChangeBtn->setProperty("tr", true);
    m_typeGrp = combo(QStringLiteral("edTypeGrp"), p1);
    m_sign = combo<EditorCombo>(QStringLiteral("edSign"), p1);
    m_signMod = combo<EditorCombo>(QStringLiteral("edSignMod"), p1);
    m_signMod->setItemDelegate(new IndentDelegate(4, m_signMod));
    m_signModAdd = new QToolButton(p1);
    m_signModAdd->setObjectName(QStringLiteral("edSignModBtnAdd"));
    m_signModAdd->setText(QStringLiteral("+"));
    m_signTyp = combo<EditorCombo>(QStringLiteral("edSignTyp"), p1, true);
    // Matches the 30-character cut that carFieldsLoad applies to the stored type text.
    m_signTyp->lineEdit()->setMaxLength(30);
    // typeListFill and carNewDefaults cast this model to QStandardItemModel, so it must stay one.
    m_signTyp->setModel(new QStandardItemModel(m_signTyp));
    m_skel = combo(QStringLiteral("edSkel"), p1);
    m_skel->setItemDelegate(new IndentDelegate(5, m_skel));
    m_door = combo(QStringLiteral("edDoor"), p1);
    m_doorLabel = trLabel(QStringLiteral("labDoor"), QStringLiteral("#Dveře"), p1);
    m_rok = lineEdit(QStringLiteral("edRok"), p1);
    m_rok->setInputMask(QString::fromLatin1(kMonthYearMask));
    const auto [rokUp, rokDown] = editorcommon::yearButtons(p1);
    m_color = combo(QStringLiteral("edColor"), p1);
    m_color->setItemDelegate(new ColorDelegate(m_color));
    m_met = new QCheckBox(QStringLiteral("#Metalíza"), p1);
    m_met->setObjectName(QStringLiteral("edMet"));
    m_met->setProperty("tr", true);
    m_fuel = combo(QStringLiteral("edFuel"), p1);
    m_cons = lineEdit(QStringLiteral("edCons"), p1, 4);
    // Up to two digits, then an optional point or comma with at most one digit: "7,5" passes,
    // "12.34" does not.
    m_cons->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,2}([.,]\\d?)?")), m_cons));
    m_capacity = lineEdit(QStringLiteral("edCapacity"), p1, 6);
    m_capacity->setValidator(new QIntValidator(0, 999999, m_capacity));
    m_power = lineEdit(QStringLiteral("edPower"), p1, 3);
    m_power->setValidator(new QIntValidator(0, 999, m_power));
    m_powerList = combo(QStringLiteral("edPowerList"), p1);
    m_km = lineEdit(QStringLiteral("edKM"), p1, 11); // nine digits and their two group blanks
    m_speed = combo(QStringLiteral("edSpeed"), p1);
    m_stk = lineEdit(QStringLiteral("edSTK"), p1);
    m_stk->setInputMask(QString::fromLatin1(kMonthYearMask));
    m_emise = lineEdit(QStringLiteral("edEmise"), p1);
    m_emise->setInputMask(QString::fromLatin1(kMonthYearMask));
    m_seat = lineEdit(QStringLiteral("edSeat"), p1, 2);
    m_seat->setValidator(new QIntValidator(0, 99, m_seat));
    auto *seatUp = new QToolButton(p1);
    seatUp->setObjectName(QStringLiteral("edSeatBtnUp"));
    seatUp->setArrowType(Qt::UpArrow);
    auto *seatDown = new QToolButton(p1);
    seatDown->setObjectName(QStringLiteral("edSeatBtnDown"));
    seatDown->setArrowType(Qt::DownArrow);
    // Clicking the arrows leaves focus on the edited field, so no FocusOut leave rule fires from
    // the click itself.
    seatUp->setFocusPolicy(Qt::NoFocus);
    seatDown->setFocusPolicy(Qt::NoFocus);
    m_fotoMain = new QLabel(p1);
    m_fotoMain->setObjectName(QStringLiteral("edFotoMain"));
    m_fotoMain->setMinimumSize(160, 120);
    m_fotoMain->setAutoFillBackground(true);
    m_fotoMain->setAlignment(Qt::AlignCenter);
    m_fotoBtnMain = new QPushButton(QStringLiteral("#Vložit hlavní foto"), p1);
    m_fotoBtnMain->setObjectName(QStringLiteral("edFotoBtnMain"));
    m_fotoBtnMain->setProperty("tr", true);

    int row = 0;
    // Puts the label in column 0, the control in column 1 and extras in columns 2 and 3, then
    // advances the shared row counter. Because row is shared, the nested group layouts save and
    // restore it.
    auto addRow = [&](QGridLayout *g, const QString &lab, const QString &design, QWidget *w, QWidget *extra = nullptr,
                      QWidget *extra2 = nullptr) {
        g->addWidget(trLabel(lab, design, g->parentWidget()), row, 0);
        g->addWidget(w, row, 1);
        if (extra)
            g->addWidget(extra, row, 2);
        if (extra2)
            g->addWidget(extra2, row, 3);
        ++row;
    };
    // Row 0: type caption across two columns, Change button in column 2.
    g1->addWidget(m_typeLabel, row, 0, 1, 2);
    g1->addWidget(m_typeChangeBtn, row++, 2);
    addRow(g1, QStringLiteral("labTypeGrp"), QStringLiteral("#Druh"), m_typeGrp);
    addRow(g1, QStringLiteral("labSign"), QStringLiteral("#Značka"), m_sign);
    addRow(g1, QStringLiteral("labSignMod"), QStringLiteral("#Model"), m_signMod, m_signModAdd);
    addRow(g1, QStringLiteral("labSignTyp"), QStringLiteral("#Typ"), m_signTyp);
    addRow(g1, QStringLiteral("labSkel"), QStringLiteral("#Karoserie"), m_skel);
    g1->addWidget(m_doorLabel, row, 0);
    g1->addWidget(m_door, row++, 1);
    addRow(g1, QStringLiteral("labRok"), QStringLiteral("#Uvedení do provozu"), m_rok, rokUp, rokDown);
    addRow(g1, QStringLiteral("labColor"), QStringLiteral("#Barva"), m_color, m_met);
    addRow(g1, QStringLiteral("labFuel"), QStringLiteral("#Palivo"), m_fuel);
    addRow(g1, QStringLiteral("labCons"), QStringLiteral("#Spotřeba"), m_cons);
    addRow(g1, QStringLiteral("labCapacity"), QStringLiteral("#Objem (ccm)"), m_capacity);
    addRow(g1, QStringLiteral("labPower"), QStringLiteral("#Výkon"), m_power, m_powerList);
    addRow(g1, QStringLiteral("labKM"), QStringLiteral("#Najeto"), m_km, m_speed);
    addRow(g1, QStringLiteral("labSTK"), QStringLiteral("#STK do"), m_stk);
    addRow(g1, QStringLiteral("labEmise"), QStringLiteral("#Emise do"), m_emise);
    addRow(g1, QStringLiteral("labSeat"), QStringLiteral("#Míst k sezení"), m_seat, seatUp, seatDown);
    // The main photo spans rows 1–8 of column 4, with its button in row 9.
    g1->addWidget(m_fotoMain, 1, 4, 8, 1);
    g1->addWidget(m_fotoBtnMain, 9, 4);

    // Page 2: price and sale.
    QWidget *p2 = page(QStringLiteral("mainPg02"), QStringLiteral("#2 Cena/prodej"));
    auto *g2 = new QGridLayout(p2);
    row = 0;
    m_payment = combo(QStringLiteral("edPayment"), p2);
    m_price = lineEdit(QStringLiteral("edPrice"), p2);
    m_currency = combo(QStringLiteral("edCurrency"), p2);
    m_priceOld = lineEdit(QStringLiteral("edPriceOld"), p2);
    m_priceDea = lineEdit(QStringLiteral("edPriceDea"), p2);
    m_priceDPH = new QCheckBox(QStringLiteral("#Možnost odpočtu DPH"), p2);
    m_priceDPH->setObjectName(QStringLiteral("edPriceDPH"));
    m_priceDPH->setProperty("tr", true);
    m_priceType = combo(QStringLiteral("edPriceType"), p2);
    m_priceDes = combo(QStringLiteral("edPriceDes"), p2, true);
    m_priceDes->lineEdit()->setMaxLength(30);
    // Every unit label goes into m_currencyUnits, and applyCurrencyRule sets them all to the
    // chosen currency's symbol.
    auto unit = [this](const QString &name, QWidget *parent) {
        auto *l = new QLabel(parent);
        l->setObjectName(name);
        m_currencyUnits << l;
        return l;
    };
    addRow(g2, QStringLiteral("labPayment"), QStringLiteral("#Způsob prodeje"), m_payment);
    addRow(g2, QStringLiteral("labPrice"), QStringLiteral("#Cena"), m_price, m_currency);
    addRow(g2, QStringLiteral("labPriceOld"), QStringLiteral("#Původní cena"), m_priceOld, unit(QStringLiteral("edPriceOldUnit"), p2));
    addRow(g2, QStringLiteral("labPriceDea"), QStringLiteral("#Cena pro obchodníky"), m_priceDea, unit(QStringLiteral("edPriceDeaUnit"), p2));
    g2->addWidget(m_priceDPH, row, 0);
    g2->addWidget(m_priceType, row++, 1);
    addRow(g2, QStringLiteral("labPriceDes"), QStringLiteral("#Poznámka k ceně"), m_priceDes);
    m_leasPanel = new QGroupBox(QStringLiteral("#Leasing / splátky"), p2);
    m_leasPanel->setObjectName(QStringLiteral("edLeasPanel"));
    m_leasPanel->setProperty("tr", true);
    auto *gl = new QGridLayout(m_leasPanel);
    m_leasAko = lineEdit(QStringLiteral("edLeasAko"), m_leasPanel);
    m_leasSpl = lineEdit(QStringLiteral("edLeasSpl"), m_leasPanel);
    m_leasPoc = lineEdit(QStringLiteral("edLeasPoc"), m_leasPanel, 3);
    m_leasBase = lineEdit(QStringLiteral("edLeasBase"), m_leasPanel);
    m_leasComp = combo(QStringLiteral("edLeasComp"), m_leasPanel);
    {
        // The leasing panel has its own grid starting at row 0; the page-2 row count is restored
        // afterwards.
        const int saved = row;
        row = 0;
        addRow(gl, QStringLiteral("labLeasAko"), QStringLiteral("#Akontace"), m_leasAko, unit(QStringLiteral("edLeasAkoUnit"), m_leasPanel));
        addRow(gl, QStringLiteral("labLeasSpl"), QStringLiteral("#Splátka"), m_leasSpl, unit(QStringLiteral("edLeasSplUnit"), m_leasPanel));
        addRow(gl, QStringLiteral("labLeasPoc"), QStringLiteral("#Počet splátek"), m_leasPoc);
        addRow(gl, QStringLiteral("labLeasBase"), QStringLiteral("#Základ pro výpočet"), m_leasBase, unit(QStringLiteral("edLeasBaseUnit"), m_leasPanel));
        addRow(gl, QStringLiteral("labLeasComp"), QStringLiteral("#Leasingová společnost"), m_leasComp);
        row = saved;
    }
    g2->addWidget(m_leasPanel, row++, 0, 1, 3);
    m_priceCheckGrp = new QGroupBox(QStringLiteral("#Srovnání ceny"), p2);
    m_priceCheckGrp->setObjectName(QStringLiteral("edPriceCheckGrp"));
    m_priceCheckGrp->setProperty("tr", true);
    auto *pv = new QVBoxLayout(m_priceCheckGrp);
    m_priceCheckBtn = new QPushButton(QStringLiteral("#Porovnat cenu"), m_priceCheckGrp);
    m_priceCheckBtn->setObjectName(QStringLiteral("edPriceCheckBtn"));
    m_priceCheckBtn->setProperty("tr", true);
    m_priceWeb = new WebView(m_priceCheckGrp);
    m_priceWeb->setObjectName(QStringLiteral("edPriceWeb"));
    pv->addWidget(m_priceCheckBtn);
    pv->addWidget(m_priceWeb);
    g2->addWidget(m_priceCheckGrp, row++, 0, 1, 3);

    // Page 3: equipment.
    QWidget *p3 = page(QStringLiteral("mainPg03"), QStringLiteral("#3 Příslušenství/výbava"));
    auto *v3 = new QVBoxLayout(p3);
    m_accList[0] = new QListWidget(p3);
    m_accList[0]->setObjectName(QStringLiteral("edAcc"));
    v3->addWidget(m_accList[0]);

    // Page 4: state and description.
    QWidget *p4 = page(QStringLiteral("mainPg04"), QStringLiteral("#4 Stav / popis"));
    auto *g4 = new QGridLayout(p4);
    m_accList[1] = new QListWidget(p4);
    m_accList[1]->setObjectName(QStringLiteral("edAcc2"));
    m_description = new QPlainTextEdit(p4);
    m_description->setObjectName(QStringLiteral("edDodatVybava"));
    m_descriptionChars = new QLabel(p4);
    m_descriptionChars->setObjectName(QStringLiteral("edDodatVybavaChars"));
    m_descriptionLimit = new QLabel(p4);
    m_descriptionLimit->setObjectName(QStringLiteral("edDodatVybava2"));
    auto *vinGroup = new QGroupBox(QStringLiteral("#VIN"), p4);
    vinGroup->setObjectName(QStringLiteral("edVinGroup"));
    vinGroup->setProperty("tr", true);
    auto *gv = new QGridLayout(vinGroup);
    // No length limit on the field itself: a pasted VIN is filtered before it is counted.
    m_vin = lineEdit(QStringLiteral("edVin"), vinGroup);
    m_vin->setValidator(new VinValidator(m_vin));
    m_vinBtn = new QPushButton(QStringLiteral("#Prověřit VIN"), vinGroup);
    m_vinBtn->setObjectName(QStringLiteral("edVinBtnCheck"));
    m_vinBtn->setProperty("tr", true);
    m_vinCheck = lineEdit(QStringLiteral("edVinCheck"), vinGroup);
    m_vinCheck->setReadOnly(true);
    m_vinCheckLab = trLabel(QStringLiteral("edVinCheckLab"), QStringLiteral("#Prověřeno"), vinGroup);
    m_vinResult = lineEdit(QStringLiteral("edVinResult"), vinGroup);
    m_vinResult->setReadOnly(true);
    m_vinResultLab = trLabel(QStringLiteral("edVinResultLab"), QStringLiteral("#Výsledek"), vinGroup);
    gv->addWidget(m_vin, 0, 0, 1, 2);
    gv->addWidget(m_vinBtn, 0, 2);
    gv->addWidget(m_vinCheckLab, 1, 0);
    gv->addWidget(m_vinCheck, 1, 1, 1, 2);
    gv->addWidget(m_vinResultLab, 2, 0);
    gv->addWidget(m_vinResult, 2, 1, 1, 2);
    m_spz = lineEdit(QStringLiteral("edSPZ"), p4, 15);
    m_inzerentGroup = new QGroupBox(QStringLiteral("#Inzerent"), p4);
    m_inzerentGroup->setObjectName(QStringLiteral("edInzerentGroup"));
    m_inzerentGroup->setProperty("tr", true);
    auto *gi = new QGridLayout(m_inzerentGroup);
    m_inzerentName = lineEdit(QStringLiteral("edInzerentName"), m_inzerentGroup, 50);
    m_inzerentTel = lineEdit(QStringLiteral("edInzerentTel"), m_inzerentGroup, 50);
    {
        // Same save and restore of the shared row counter for the advertiser group's grid.
        const int saved = row;
        row = 0;
        addRow(gi, QStringLiteral("labInzerentName"), QStringLiteral("#Jméno"), m_inzerentName);
        addRow(gi, QStringLiteral("labInzerentTel"), QStringLiteral("#Kontakt"), m_inzerentTel);
        row = saved;
    }
    m_noteHidden = lineEdit(QStringLiteral("edNoteHidden"), p4, 250);
    g4->addWidget(m_accList[1], 0, 0, 6, 1);
    g4->addWidget(trLabel(QStringLiteral("labDodatVybava"), QStringLiteral("#Popis"), p4), 0, 1);
    g4->addWidget(m_descriptionLimit, 0, 2);
    g4->addWidget(m_descriptionChars, 0, 3);
    g4->addWidget(m_description, 1, 1, 1, 3);
    g4->addWidget(vinGroup, 2, 1, 1, 3);
    g4->addWidget(trLabel(QStringLiteral("labSPZ"), QStringLiteral("#SPZ / identifikace"), p4), 3, 1);
    g4->addWidget(m_spz, 3, 2, 1, 2);
    g4->addWidget(m_inzerentGroup, 4, 1, 1, 3);
    g4->addWidget(trLabel(QStringLiteral("labNoteHidden"), QStringLiteral("#Skrytá poznámka"), p4), 5, 1);
    g4->addWidget(m_noteHidden, 5, 2, 1, 2);

    // Page 5: photos. Photos added here get the big vehicle canvas.
    QWidget *p5 = page(QStringLiteral("mainPg05"), QStringLiteral("#5 Fotografie"));
    m_fotoPage = new FotoPage(p5);
    // The owner id stays empty until a vehicle is opened.
    m_fotoPage->setOwner(FotoPage::vehicleOwner(), QString());
    m_fotoPage->setBigSize(photos::kBigAddedVehicle);
    // The page-1 main-photo button is driven by the photo page, so both pages add the main photo
    // the same way.
    m_fotoPage->setMainAddButton(m_fotoBtnMain);
    (new QVBoxLayout(p5))->addWidget(m_fotoPage);
    // Any photo change sets the hidden image flag to "1", which carFieldsStore writes to
    // wStateImg.
    connect(m_fotoPage, &FotoPage::changedImg, this, [this] { m_changeImg->setText(QStringLiteral("1")); });
    connect(m_fotoPage, &FotoPage::mainPhotoChanged, this, &TfEditCar::showMainPhoto);

    // Pages without a tab: the hidden state fields.
    auto *hidden = new QWidget(this);
    hidden->setObjectName(QStringLiteral("mainPg06"));
    hidden->hide();
    m_dateStop = lineEdit(QStringLiteral("edDateStop"), hidden);
    m_dateStop->setReadOnly(true);
    // These hidden fields hold the edit mode and the state flags that carFieldsStore writes to
    // wStateCar and wStateImg.
    m_typeEdit = lineEdit(QStringLiteral("edTypeEdit"), hidden);
    m_changeCar = lineEdit(QStringLiteral("edChangeCar"), hidden);
    m_changeImg = lineEdit(QStringLiteral("edChangeImg"), hidden);

    // Buttons.
    const editorcommon::EditorButtons buttons = editorcommon::editorButtons(this, outer);
    m_prev = buttons.prev;
    m_next = buttons.next;
    m_ok = buttons.ok;
    m_cancel = buttons.cancel;

    // Fields whose leave rule is numberLeave, in eventFilter and for the focused field in carSave.
    m_numberFields = {m_km, m_leasAko, m_leasSpl, m_leasPoc, m_leasBase, m_price, m_priceOld, m_priceDea};
    // Optional minus sign, then up to 13 digits or blanks, so grouped numbers like "120 000" can
    // be typed.
    m_km->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9 ]{0,13}")), m_km));
    for (QLineEdit *e : {m_price, m_priceOld, m_priceDea, m_leasAko, m_leasSpl, m_leasBase})
        editorcommon::moneyField(e);
    // Instalment count; numberLeave receives false only for this field.
    m_leasPoc->setValidator(new QIntValidator(-99, 99, m_leasPoc));

    // Handlers.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (carSave())
            done(QDialog::Accepted);
    });
    // Cancel closes with Accepted too; the caller learns the outcome from m_saved through
    // runModal, not from the dialog code.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        carCancel();
        done(QDialog::Accepted);
    });
    connect(m_prev, &QToolButton::clicked, this, [this] { navClick(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { navClick(1); });
    editorcommon::pageKeys(this, [this](int delta) { navClick(delta); });
    connect(m_pages, &QTabWidget::currentChanged, this, &TfEditCar::pageChanged);
    connect(rokUp, &QToolButton::clicked, this, [this] { yearStep(1); });
    connect(rokDown, &QToolButton::clicked, this, [this] { yearStep(-1); });
    connect(seatUp, &QToolButton::clicked, this, [this] { seatStep(1); });
    connect(seatDown, &QToolButton::clicked, this, [this] { seatStep(-1); });
    // Ignored while loading, because carFieldsLoad sets the checkbox and the price-type state
    // itself.
    connect(m_priceDPH, &QCheckBox::toggled, this, [this] {
        if (!m_loading)
            applyVatRule();
    });
    connect(m_payment, &QComboBox::currentIndexChanged, this, [this] { applyPaymentRule(); });
    connect(m_currency, &QComboBox::currentIndexChanged, this, [this] { applyCurrencyRule(); });
    connect(m_description, &QPlainTextEdit::textChanged, this, &TfEditCar::descriptionChanged);
    connect(m_noteHidden, &QLineEdit::textChanged, this, &TfEditCar::descriptionChanged);
    connect(m_sign, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            makeChanged();
    });
    // Remembers the make shown before the list opens, so makeChanged can tell whether picking from
    // it actually changed the make.
    m_sign->beforePopup = [this] {
        m_rememberedMake = codebookText(m_sign, 1);
        return true;
    };
    // With no models for the make, a message naming the make replaces the empty list.
    m_signMod->beforePopup = [this] {
        if (m_signMod->count() > 0)
            return true;
        showMessage(getText("mText.Informace"),
                    fmt(getText("fEditCar.txtNoModel"), codebookText(m_sign, 0)) + getText("fEditCar.txtNoModel1"), 0);
        return false;
    };
    // activated fires only on user picks, so loading a model by code does not refill the type
    // list.
    connect(m_signMod, &QComboBox::activated, this, [this] { typeListFill(); });
    connect(m_signModAdd, &QToolButton::clicked, this, &TfEditCar::modelAddAsk);
    connect(m_signTyp, &QComboBox::activated, this, &TfEditCar::typeEntryPicked);
    connect(m_typeChangeBtn, &QPushButton::clicked, this, &TfEditCar::carTypeChange);
    connect(m_vinBtn, &QPushButton::clicked, this, &TfEditCar::vinCheck);
    connect(m_vin, &QLineEdit::textChanged, this, &TfEditCar::vinEdited);
    connect(m_priceCheckBtn, &QPushButton::clicked, this, &TfEditCar::priceCheck);
    for (int list = 0; list < 2; ++list) {
        QListWidget *lw = m_accList[list];
        // Reacts only when the check state differs from m_acc, so refreshEquipmentItem's own
        // setCheckState (made under m_loading) and repeated signals change nothing.
        connect(lw, &QListWidget::itemChanged, this, [this, list](QListWidgetItem *item) {
            if (m_loading)
                return;
            const int r = m_accList[list]->row(item);
            if (r < 0 || r >= m_acc[list].size())
                return;
            const bool ticked = item->checkState() == Qt::Checked;
            if (ticked != m_acc[list][r].ticked)
                equipmentTick(list, r, ticked);
        });
        // A double-click on a valued item opens its value menu; on any other item it flips the
        // tick.
        connect(lw, &QListWidget::itemDoubleClicked, this, [this, list](QListWidgetItem *item) {
            const int r = m_accList[list]->row(item);
            if (r < 0 || r >= m_acc[list].size())
                return;
            if (m_acc[list][r].valued())
                equipmentValueMenu(list, r);
            else
                equipmentTick(list, r, !m_acc[list][r].ticked);
        });
    }

    // Leave rules and keys are handled by the application-wide filter the
    // window installs while it is open (eventFilter).
    applyColors();
}

void TfEditCar::applyColors()
{
    const ColorScheme &s = ColorScheme::current();
    editorcommon::schemeColors(this, {m_typeLabel, m_typeGrp, m_sign, m_signTyp, m_skel, m_door, m_rok, m_color, m_fuel,
                                      m_km, m_speed, m_payment, m_price, m_priceType, m_leasBase, m_currency});
    for (QWidget *w : std::initializer_list<QWidget *>{m_dateStop, m_vinCheck, m_vinResult})
        setPaletteColor(w, s.information);
    setPaletteColor(m_fotoMain, s.base);
    // The big-photo widget is looked up by name inside FotoPage and coloured only if it exists.
    if (auto *big = m_fotoPage->findChild<QWidget *>(QStringLiteral("edFotoBig")))
        setPaletteColor(big, s.base);
}

void TfEditCar::showMainPhoto()
{
    // Scaled to the label's current size.
    editorcommon::showPicture(m_fotoMain, m_fotoPage->mainPhotoPicture(), m_fotoMain->size());
}

// ------------------------------------------------------------------ opening

void TfEditCar::prepareOpening()
{
    // Reset on every opening, so runModal reports only this session's save.
    m_saved = false;
    applyColors();
    // The advertiser group shows only when appMain.appType is "2", the same test openCarNew uses
    // for cUID.
    m_inzerentGroup->setVisible(app().ts && app().ts->getTextQuiet(QStringLiteral("appMain.appType")) == QLatin1String("2"));
    // Description limit straight from the database.
    m_memoLimit = editorcommon::descriptionLimitRead(m_descriptionChars, m_descriptionLimit);
    m_ok->show();
    m_pages->setCurrentIndex(0);
    m_signMod->setEnabled(true);
    // The VIN check controls show only when the pageVin setting is non-empty; the VIN field itself
    // always shows.
    const bool vin = !setting("pageVin").isEmpty();
    for (QWidget *w : std::initializer_list<QWidget *>{m_vinBtn, m_vinCheck, m_vinCheckLab, m_vinResult, m_vinResultLab})
        w->setVisible(vin);
    const bool price = !setting("pagePriceOn").isEmpty();
    m_priceCheckGrp->setVisible(price);
    if (price) {
        const QString page = setting("pagePriceOff");
        // A value starting with "http" (any case) or "about:" is loaded as a URL. Any other
        // non-empty value names a file under appAdrData, loaded as HTML with the file as its base.
        // An unreadable file leaves the view as it was.
        if (page.startsWith(QLatin1String("http"), Qt::CaseInsensitive) || page.startsWith(QLatin1String("about:")))
            m_priceWeb->navigate(QUrl(page));
        else if (!page.isEmpty()) {
            QFile f(spec("appAdrData") + page);
            if (f.open(QIODevice::ReadOnly))
                m_priceWeb->setHtml(WebView::decodePage(f.readAll(), QByteArray()), QUrl::fromLocalFile(f.fileName()));
        }
    }
}

void TfEditCar::fillCodebookLists(const QString &type)
{
    codebookFill(m_fuel, {QStringLiteral("cFuel"), {QStringLiteral("fueName"), QStringLiteral("fueValue")}});
    codebookFill(m_door, {QStringLiteral("cDoor"), {QStringLiteral("aName"), QStringLiteral("aValue")}});
    codebookFill(m_powerList, {QStringLiteral("cPower"), {QStringLiteral("aName"), QStringLiteral("aValue")}});
    // Speed units and, below, type groups are filtered by the vehicle type; speeds match type as a
    // substring, groups must equal it.
    codebookFill(m_speed, {QStringLiteral("cSpeed"), {QStringLiteral("aName"), QStringLiteral("aValue")},
                           QStringLiteral("aType LIKE ?"), {QLatin1Char('%') + type + QLatin1Char('%')}});
    codebookFill(m_typeGrp, {QStringLiteral("cCarTyGrp"), {QStringLiteral("tgrName"), QStringLiteral("tgrKey")},
                             QStringLiteral("tgrTyp = ?"), {type}});
    codebookFill(m_leasComp, {QStringLiteral("cLeasComp"), {QStringLiteral("aName"), QStringLiteral("aValue")}, {}, {},
                              QStringLiteral("aOrder, aName")});
    codebookFill(m_payment, {QStringLiteral("cPayment"), {QStringLiteral("payName"), QStringLiteral("payValue")}});
    editorcommon::priceListsFill(m_currency, m_priceType, m_priceDes);
    codebookFill(m_color, {QStringLiteral("cColor"), {QStringLiteral("aName"), QStringLiteral("aValue")}, {}, {},
                           QStringLiteral("aOrd, aOrdSub")});
}

// Order matters. The lists are filled before carFieldsLoad so its selections find their entries,
// and equipment rows exist before ticks are applied. Shown values are remembered before the
// duplicate changes, so unchanged fields of a copy are stored from the original's loaded values.
bool TfEditCar::openCarEdit(const QString &cID, bool duplicate)
{
    TtabVal *tv = buffer();
    if (!tv)
        return false;
    m_loading = true;
    m_typeEdit->setText(QStringLiteral("E"));
    setWindowTitle(getText(duplicate ? "mText.CarDuplicate" : "mText.CarEdit"));
    prepareOpening();
    tv->loadRecord(TtabVal::Cars, cID);
    const QString type = tv->getValue(QStringLiteral("cType"));
    fillCodebookLists(type);
    m_typeLabel->setText(vehiclecategories::typeCaption(type));
    carFieldsLoad();
    equipmentFill(0);
    equipmentFill(1);
    equipmentTicksLoad(0);
    equipmentTicksLoad(1);
    // Overrides the state carFieldsLoad took from wStateCar: "1" when the vehicle has no portal
    // wID, "2" when it has one.
    m_changeCar->setText(tv->getValue(QStringLiteral("wID")).isEmpty() ? QStringLiteral("1") : QStringLiteral("2"));
    applyTypeRules();
    m_fotoPage->setOwner(FotoPage::vehicleOwner(), cID);
    m_fotoPage->clearPage();
    if (!duplicate)
        m_fotoPage->fotoListLoad(cID);
    m_pages->setCurrentIndex(0);
    rememberUntouched();
    // A copy gets a new "c" identifier and clears the portal, import, photo and date links so it
    // saves as a new, unpublished vehicle. Its photos are not loaded.
    if (duplicate) {
        m_typeEdit->setText(QStringLiteral("I"));
        const QString id = makeRecordID(QStringLiteral("c"));
        tv->setValue(QStringLiteral("cID"), id);
        m_fotoPage->setOwner(FotoPage::vehicleOwner(), id);
        for (const char *f : {"cAID", "wID", "cFotoMain", "sDateEdit", "sDateWeb", "sImp", "sImpID", "wDel"})
            tv->setValue(QString::fromLatin1(f), QString());
        m_untouched.remove(QStringLiteral("cFotoMain")); // the copy starts without photos, whatever the original shows
        tv->setValue(QStringLiteral("wStateCar"), QStringLiteral("1"));
        tv->setValue(QStringLiteral("wStateImg"), QStringLiteral("0"));
        m_changeCar->setText(QStringLiteral("1"));
        m_changeImg->setText(QStringLiteral("0"));
    }
    m_loading = false;
    return runModal();
}

// A new vehicle gets its identifier at once, because the photo page needs an owner before anything
// is saved. The model list stays disabled until a make is picked (makeChanged enables it).
bool TfEditCar::openCarNew(const QString &type, const QString &group)
{
    TtabVal *tv = buffer();
    if (!tv)
        return false;
    m_loading = true;
    m_typeEdit->setText(QStringLiteral("I"));
    m_untouched.clear();
    setWindowTitle(getText("mText.CarInsert"));
    const QString id = makeRecordID(QStringLiteral("c"));
    prepareOpening();
    setPaletteColor(m_signMod, ColorScheme::current().panel);
    m_signMod->setEnabled(false);
    m_signModAdd->hide();
    tv->loadRecord(TtabVal::Cars, id);
    tv->setValue(QStringLiteral("cID"), id);
    QString uid;
    if (app().ts && app().ts->getTextQuiet(QStringLiteral("appMain.appType")) == QLatin1String("2"))
        uid = editorialAdvertiser ? editorialAdvertiser().section(QLatin1Char('|'), 0, 0) : QString();
    else if (app().ts)
        uid = app().ts->getUserValue(QStringLiteral("uwID"));
    tv->setValue(QStringLiteral("cUID"), uid);
    tv->setValue(QStringLiteral("cType"), type);
    m_typeLabel->setText(vehiclecategories::typeCaption(type, group));
    fillCodebookLists(type);
    equipmentFill(0);
    equipmentFill(1);
    m_fotoPage->setOwner(FotoPage::vehicleOwner(), id);
    m_fotoPage->clearPage();
    carNewDefaults(type, group);
    applyTypeRules();
    m_pages->setCurrentIndex(0);
    m_loading = false;
    return runModal();
}

bool TfEditCar::runModal()
{
    // Blocks until the window closes; m_rightFilter records whether the application filter was
    // installed.
    editorcommon::execFiltered(this, m_rightFilter, m_typeLabel->text());
    const QString id = bufferValue(QStringLiteral("cID"));
    // The list refresh uses the buffer's current cID, which after a failed insert is the
    // replacement identifier.
    if (listRefresh && !id.isEmpty())
        listRefresh(id);
    return m_saved;
}

void TfEditCar::closeEvent(QCloseEvent *e)
{
    // Only OK and Cancel end the window.
    e->ignore();
}

namespace {
// Every body row: name, value, type, local group, group, heading flag.
const QVector<QStringList> &allBodies()
{
    // Columns by index: 0 name, 1 value, 2 type, 3 local group, 4 group, 5 heading flag.
    return codebook::rows({QStringLiteral("cCarSk"),
                           {QStringLiteral("skeName"), QStringLiteral("skeValue"), QStringLiteral("skeTyp"),
                            QStringLiteral("skeLocGrp"), QStringLiteral("skeGrp"), QStringLiteral("skeIsGrp")}});
}
} // namespace

// ------------------------------------------------------------------ fields

void TfEditCar::setFieldText(QLineEdit *field, const QString &text)
{
    field->setText(text);
    // Puts the cursor at the start so the beginning of a long value is visible.
    field->setCursorPosition(0);
}

void TfEditCar::carFieldsLoad()
{
    TtabVal *tv = buffer();
    // Saves and restores the caller's m_loading, so a nested call does not switch it off early.
    // The rules at the end run after the restore.
    const bool was = m_loading;
    m_loading = true;
    auto v = [tv](const char *name) { return tv->getValue(QString::fromLatin1(name)); };
    const QString type = v("cType");

    // A stored type group that is no longer in the list falls back to the first entry.
    if (codebookSelect(m_typeGrp, v("cTypeGrp"), 1) < 0 && m_typeGrp->count() > 0)
        m_typeGrp->setCurrentIndex(0);
    // Body: a stored body of a group limits the list to that group.
    QString localGroup;
    // Takes the first body row with this type and the stored body value. If it belongs to a group,
    // the body list shrinks to that local group and the caption gains " - group name".
    for (const QStringList &r : allBodies())
        if (r.value(2) == type && r.value(1) == v("cSignSke")) {
            if (!r.value(4).isEmpty() && !r.value(3).isEmpty()) {
                localGroup = r.value(3);
                m_typeLabel->setText(m_typeLabel->text() + QStringLiteral(" - ") + vehiclecategories::bodyGroupName(r.value(4), r.value(3)));
            }
            break;
        }
    bodyListFill(type, localGroup);
    codebookSelect(m_skel, v("cSignSke"), 1);
    makeListFill(v("cSign"));
    modelListFill(v("cSignMod"));
    typeListFill();
    // Deselects first, so the stored type text shows as free text even when it is not in the list.
    m_signTyp->setCurrentIndex(-1);
    m_signTyp->setEditText(v("cSignType").left(30));
    m_signTyp->lineEdit()->setCursorPosition(0);

    codebookSelect(m_door, v("cDoors"), 1);
    m_rok->setText(carfields::dateMakeShown(v("cDateMake")));
    codebookSelect(m_color, v("cColor"), 1);
    m_met->setChecked(v("cColorMet") == QLatin1String("1"));
    codebookSelect(m_fuel, v("cFuel"), 1);
    setFieldText(m_cons, czech::shown(v("cCons")));
    setFieldText(m_capacity, carfields::numberShown(v("cCapacity"), false));
    setFieldText(m_power, carfields::numberShown(v("cPower"), false));
    codebookSelect(m_powerList, v("cPowerV"), 1);
    setFieldText(m_km, carfields::numberShown(v("cKM"), true));
    codebookSelect(m_speed, v("cKMV"), 1);
    // A year alone does not fit the "mm.yyyy" mask; shown as month 00 it reads
    // right, and the check asks for the month once the field is left.
    m_stk->setText(carfields::dateMakeShown(v("cDateTech")));
    m_emise->setText(carfields::dateMakeShown(v("cDateEmis")));
    setFieldText(m_seat, carfields::numberShown(v("cSeats"), false));

    codebookSelect(m_payment, v("cPriceTyp"), 1);
    setFieldText(m_price, carfields::numberShown(v("cPrice"), true));
    codebookSelect(m_currency, v("cPriceV"), 1);
    setFieldText(m_priceOld, carfields::numberShown(v("cPriceOld"), true));
    setFieldText(m_priceDea, carfields::numberShown(v("cOperation"), true));
    // The VAT box is ticked exactly when the stored price type is found in the list.
    const bool vat = codebookSelect(m_priceType, v("cPriceTypT"), 1) >= 0;
    m_priceDPH->setChecked(vat);
    m_priceType->setEnabled(vat);
    m_priceDes->setCurrentIndex(-1);
    m_priceDes->setEditText(v("cPriceDes"));
    setFieldText(m_leasAko, carfields::numberShown(v("cLeasAko"), true));
    setFieldText(m_leasSpl, carfields::numberShown(v("cLeasAnn"), true));
    setFieldText(m_leasPoc, carfields::numberShown(v("cLeasMon"), false));
    setFieldText(m_leasBase, carfields::numberShown(v("cLeasBase"), true));
    codebookSelect(m_leasComp, v("cLeasComp"), 1);

    m_description->setPlainText(v("cDescription"));
    setFieldText(m_spz, v("cIdent"));
    setFieldText(m_inzerentName, v("cOwnerName"));
    setFieldText(m_inzerentTel, v("cOwnerTel"));
    setFieldText(m_vin, v("cVin"));
    setFieldText(m_vinCheck, v("cVinCheck"));
    setFieldText(m_vinResult, v("cVinResult"));
    setFieldText(m_noteHidden, v("cNoteHidden"));
    setFieldText(m_dateStop, v("sDateStop"));
    // An empty state means "1" for the vehicle and "0" for the images.
    m_changeCar->setText(v("wStateCar").isEmpty() ? QStringLiteral("1") : v("wStateCar"));
    m_changeImg->setText(v("wStateImg").isEmpty() ? QStringLiteral("0") : v("wStateImg"));
    m_loading = was;
    applyPaymentRule();
    applyCurrencyRule();
    descriptionChanged();
    vinEdited();
}

// Column and displayed-text pairs in a fixed order. rememberUntouched and carFieldsStore both use
// this, so the untouched test compares like with like.
QVector<std::pair<QString, QString>> TfEditCar::shownValues() const
{
    QVector<std::pair<QString, QString>> out;
    out.reserve(64);
    auto set = [&out](const char *name, const QString &text) { out.append({QString::fromLatin1(name), text}); };
    set("cTypeGrp", codebookText(m_typeGrp, 1));
    set("cSign", codebookText(m_sign, 1));
    set("cSignMod", m_signMod->isEditable() ? m_signMod->currentText() : codebookText(m_signMod, 0));
    set("cSignID", !m_signMod->isEditable() || (m_signMod->currentIndex() >= 0 &&
                                                 m_signMod->currentText() == codebookText(m_signMod, 0))
                       ? codebookText(m_signMod, 4)
                       : QString());
    set("cSignType", m_signTyp->currentText());
    set("cSignSke", codebookText(m_skel, 1));
    // No selected door count is stored as "0".
    const QString doors = codebookText(m_door, 1);
    set("cDoors", doors.isEmpty() ? QStringLiteral("0") : doors);
    set("cDateMake", m_rok->text());
    set("cColor", codebookText(m_color, 1));
    set("cColorT", codebookText(m_color, 0));
    set("cColorMet", m_met->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    set("cFuel", codebookText(m_fuel, 1));
    set("cCons", m_cons->text().trimmed().isEmpty() ? QStringLiteral("0") : czech::stored(m_cons->text()));
    set("cCapacity", m_capacity->text());
    set("cPower", carfields::numberStored(m_power->text()));
    set("cPowerT", codebookText(m_powerList, 0));
    set("cPowerV", codebookText(m_powerList, 1));
    set("cKM", carfields::numberStored(m_km->text()));
    set("cKMT", codebookText(m_speed, 0));
    set("cKMV", codebookText(m_speed, 1));
    set("cDateTech", carfields::optionalDateStored(m_stk->text()));
    set("cDateEmis", carfields::optionalDateStored(m_emise->text()));
    set("cSeats", carfields::numberStored(m_seat->text()));
    set("cPriceTyp", codebookText(m_payment, 1));
    set("cPrice", carfields::numberStored(m_price->text()));
    set("cPriceV", codebookText(m_currency, 1));
    set("cPriceT", codebookText(m_currency, 0));
    set("cPriceOld", carfields::numberStored(m_priceOld->text()));
    set("cOperation", carfields::numberStored(m_priceDea->text()));
    set("cPriceTypT", codebookText(m_priceType, 1));
    set("cPriceDes", m_priceDes->currentText());
    set("cLeasAko", carfields::numberStored(m_leasAko->text()));
    set("cLeasAnn", carfields::numberStored(m_leasSpl->text()));
    set("cLeasMon", carfields::numberStored(m_leasPoc->text()));
    set("cLeasBase", carfields::numberStored(m_leasBase->text()));
    set("cLeasComp", codebookText(m_leasComp, 1));
    set("cAccessorie", equipmentFlags(0));
    set("cState", equipmentFlags(1));
    set("cDescription", m_description->toPlainText());
    set("cIdent", m_spz->text());
    set("cOwnerName", m_inzerentName->text());
    set("cOwnerTel", m_inzerentTel->text());
    set("cVin", m_vin->text());
    set("cVinCheck", m_vinCheck->text());
    set("cVinResult", m_vinResult->text());
    set("cNoteHidden", m_noteHidden->text());
    set("sDateStop", m_dateStop->text());
    return out;
}

void TfEditCar::rememberUntouched()
{
    m_untouched.clear();
    for (const auto &[column, text] : shownValues())
        m_untouched.insert(column, text);
    // The main photo is tracked too, so an unchanged main photo keeps its loaded value.
    m_untouched.insert(QStringLiteral("cFotoMain"), m_fotoPage->mainPhotoId());
}

void TfEditCar::storeColumn(const QString &column, const QString &text)
{
    TtabVal *tv = buffer();
    // A column whose shown text is unchanged gets its loaded value copied back instead of the
    // text, so display conversions (grouping, decimal comma, 30-character cut) are not counted as
    // changes.
    const auto was = m_untouched.constFind(column);
    if (was != m_untouched.constEnd() && *was == text)
        tv->copyColumn(TtabVal::ColLoaded, TtabVal::ColNew, column);
    else
        tv->setValue(column, text);
}

void TfEditCar::newIdentifierAfterFailedInsert()
{
    // The next OK tries again under a new identifier; photos added so far go with it.
    const QString id = makeRecordID(QStringLiteral("c"));
    buffer()->setValue(QStringLiteral("cID"), id);
    m_fotoPage->setOwner(FotoPage::vehicleOwner(), id);
}

void TfEditCar::carFieldsStore()
{
    TtabVal *tv = buffer();
    if (!tv)
        return;
    for (const auto &[column, text] : shownValues())
        storeColumn(column, text);
    auto set = [tv](const char *name, const QString &text) { tv->setValue(QString::fromLatin1(name), text); };
    set("wStateCar", m_changeCar->text());
    set("wStateImg", m_changeImg->text());
    // Empty when there is no TS.
    const QString now = app().ts ? app().ts->sqlNow() : QString();
    if (editMode() == QLatin1String("I")) {
        set("sState", QStringLiteral("1"));
        set("sDateIn", now);
        // The placement string has one "0" per slot: carMaxInz from the spec, 15 without TS, and a
        // negative value clamped to 0. For example, 15 gives fifteen zeros.
        const int n = std::max(app().ts ? app().ts->getSpecInt(QStringLiteral("carMaxInz")) : 15, 0);
        set("cMagazine", QString(n, QLatin1Char('0')));
    } else {
        set("sDateEdit", now);
    }
}

void TfEditCar::carNewDefaults(const QString &type, const QString &group)
{
    const bool was = m_loading;
    m_loading = true;
    makeListFill(QString());
    m_signMod->setModel(new QStandardItemModel(m_signMod));
    setModelFree(false);
    m_signMod->setEnabled(false);
    m_signModAdd->hide();
    static_cast<QStandardItemModel *>(m_signTyp->model())->clear();
    m_signTyp->setEditText(QString());
    bodyListFill(type, group);
    // A body list with one entry selects it; with none or several, nothing is selected, so the
    // user must choose.
    m_skel->setCurrentIndex(m_skel->count() < 2 ? m_skel->count() - 1 : -1);
    const QDate today = QDate::currentDate();
    // Today's month and year with the month padded to two digits, so month 3 shows as "03." plus
    // the year.
    m_rok->setText(QStringLiteral("%1.%2").arg(today.month(), 2, 10, QLatin1Char('0')).arg(today.year()));
    for (QLineEdit *e : {m_cons, m_capacity, m_power, m_km, m_seat, m_price, m_priceOld, m_priceDea, m_leasAko,
                         m_leasSpl, m_leasPoc, m_leasBase})
        setFieldText(e, QStringLiteral("0"));
    codebookSelect(m_powerList, QStringLiteral("K"), 1);
    codebookSelect(m_speed, QStringLiteral("K"), 1);
    // The fourth door entry is preselected when the list has more than three; otherwise none.
    m_door->setCurrentIndex(m_door->count() > 3 ? 3 : -1);
    m_color->setCurrentIndex(-1);
    m_leasComp->setCurrentIndex(-1);
    m_priceType->setCurrentIndex(-1);
    m_met->setChecked(false);
    m_priceDPH->setChecked(false);
    m_priceType->setEnabled(false);
    m_fuel->setCurrentIndex(m_fuel->count() > 0 ? 0 : -1);
    m_payment->setCurrentIndex(m_payment->count() > 0 ? 0 : -1);
    m_typeGrp->setCurrentIndex(m_typeGrp->count() > 0 ? 0 : -1);
    // The default currency is matched by its display text (column 0), not by its value.
    codebookSelect(m_currency, getText("appMain.CurrDefaultText"), 0);
    for (QLineEdit *e : {m_stk, m_emise, m_spz, m_inzerentName, m_inzerentTel, m_vin, m_vinCheck, m_vinResult,
                         m_dateStop, m_noteHidden})
        e->clear();
    m_priceDes->setCurrentIndex(-1);
    m_priceDes->setEditText(QString());
    m_description->clear();
    m_changeImg->setText(QStringLiteral("0"));
    m_changeCar->setText(QStringLiteral("1"));
    m_loading = was;
    applyPaymentRule();
    applyCurrencyRule();
    descriptionChanged();
    vinEdited();
}

void TfEditCar::applyTypeRules()
{
    const QString type = bufferValue(QStringLiteral("cType"));
    // Motorcycles hide the doors and select the second door entry when there are at least two.
    const bool moto = type == QLatin1String("M");
    m_door->setVisible(!moto);
    m_doorLabel->setVisible(!moto);
    if (moto)
        m_door->setCurrentIndex(m_door->count() > 1 ? 1 : -1);
    const QString up = type.toUpper();
    // The type can be changed only for types "S" and "N", in either case.
    m_typeChangeBtn->setVisible(up == QLatin1String("S") || up == QLatin1String("N"));
}

// ------------------------------------------------------------------ field rules

bool TfEditCar::monthYearCheck(QLineEdit *field)
{
    // Year of manufacture and the STK/emission dates are checked with different rule strings.
    return editorcommon::monthYearCheck(field, field == m_rok ? QStringLiteral("x0") : QStringLiteral("n4"));
}

void TfEditCar::yearStep(int delta)
{
    editorcommon::yearStep(m_rok, delta);
}

void TfEditCar::seatStep(int delta)
{
    monthYearCheck(m_rok);
    // Empty or non-numeric text counts as 0; the result stays within 0–99, so 99 + 1 stays 99.
    const int seats = std::clamp(m_seat->text().toInt() + delta, 0, 99);
    m_seat->setText(QString::number(seats));
}

void TfEditCar::numberLeave(QLineEdit *field)
{
    editorcommon::numberLeave(field, field != m_leasPoc);
    if (field == m_price) {
        // Prices are compared to four decimals. Only a real change of price copies it into the
        // leasing base: re-entering "100 000" keeps a hand-edited base, while changing it to "120
        // 000" sets the base to "120 000".
        const double before = carfields::numberStored(m_priceOnEnter).toDouble();
        const double now = carfields::numberStored(m_price->text()).toDouble();
        if (qRound64(before * 10000) != qRound64(now * 10000))
            m_leasBase->setText(m_price->text());
    }
}

void TfEditCar::applyPaymentRule()
{
    // Payment value "0" hides the leasing panel; any other value, including no selection, shows
    // it.
    m_leasPanel->setVisible(codebookText(m_payment, 1) != QLatin1String("0"));
}

void TfEditCar::applyCurrencyRule()
{
    // The symbol is derived from the currency's display text and applied to every unit label.
    const QString symbol = carfields::currencySymbol(codebookText(m_currency, 0));
    for (QLabel *l : std::as_const(m_currencyUnits))
        l->setText(symbol);
}

void TfEditCar::applyVatRule()
{
    editorcommon::applyVatRule(m_priceDPH, m_priceType);
}

void TfEditCar::descriptionChanged()
{
    editorcommon::descriptionChanged(m_description, m_descriptionChars, m_memoLimit, m_normalising);
}

void TfEditCar::vinEdited()
{
    // Exactly 17 kept characters give the accent colour; the check button needs only a non-empty
    // VIN.
    const bool full = m_vin->text().size() == 17;
    setPaletteColor(m_vin, full ? ColorScheme::current().accent : QColor(Qt::white));
    m_vinBtn->setEnabled(!m_vin->text().isEmpty());
}

void TfEditCar::pageChanged(int index)
{
    editorcommon::pageButtons(m_prev, m_next, m_pages, index);
}

void TfEditCar::navClick(int delta)
{
    QWidget *f = focusWidget();
    // A focused date field that fails its check blocks the page change and keeps focus there.
    if ((f == m_rok || f == m_stk || f == m_emise) && !monthYearCheck(static_cast<QLineEdit *>(f)))
        return;
    editorcommon::pageStep(m_pages, delta);
}

bool TfEditCar::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    // Right mouse buttons are dropped while the editor is open, except on page 4.
    if (m_rightFilter && isVisible() && m_pages->currentIndex() != 3 && editorcommon::rightButton(event))
        return true;
    // Past this point only widgets inside this editor are handled.
    if (!watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != this)
        return QDialog::eventFilter(watched, event);
    // The wheel scrolls the thumbnails, and only on the photo page.
    if (t == QEvent::Wheel && m_pages->currentWidget() == m_fotoPage->parentWidget()) {
        // One notch per 120 units; smaller deltas scroll nothing but are still swallowed on the
        // photo page.
        if (const int notches = static_cast<QWheelEvent *>(event)->angleDelta().y() / 120)
            m_fotoPage->wheelNotches(notches);
        return true;
    }
    auto *edit = qobject_cast<QLineEdit *>(watched);
    // The price shown on entering the field is remembered for numberLeave's comparison.
    if (t == QEvent::FocusIn && edit == m_price)
        m_priceOnEnter = m_price->text();
    // Leave rules run only while the window is visible, so closing or hiding it does not trigger
    // them.
    if (t == QEvent::FocusOut && edit && isVisible()) {
        if (edit == m_rok || edit == m_stk || edit == m_emise)
            monthYearCheck(edit);
        else if (m_numberFields.contains(edit))
            numberLeave(edit);
        else if (edit == m_signTyp->lineEdit())
            m_capacity->setText(Tcar::capacityFromType(m_capacity->text(), m_signTyp->currentText()));
    }
    if (t == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        // Enter moves to the next control in line edits, combos and checkboxes instead of reaching
        // the dialog's default handling.
        if (enter && (edit || qobject_cast<QComboBox *>(watched) || qobject_cast<QCheckBox *>(watched))) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ------------------------------------------------------------------ required, save, cancel

bool TfEditCar::carRequiredCheck()
{
    carfields::Required r;
    r.make = codebookText(m_sign, 1);
    r.model = m_signMod->currentText();
    r.typeText = m_signTyp->currentText();
    r.body = codebookText(m_skel, 1);
    r.dateMake = m_rok->text();
    r.doors = codebookText(m_door, 1);
    r.color = codebookText(m_color, 1);
    r.fuel = codebookText(m_fuel, 1);
    r.km = m_km->text().trimmed();
    r.kmUnit = codebookText(m_speed, 1);
    // Missing items are listed by their dictionary texts, joined with ", ".
    const QStringList missing = carfields::requiredMissing(r);
    if (!missing.isEmpty()) {
        QStringList texts;
        for (const QString &key : missing)
            texts << (app().ts ? app().ts->getText(key) : key);
        showMessage(getText("mText.Pozor"), getText("mInfo.EditNoDataFill") + QStringLiteral("||") +
                                           texts.join(QStringLiteral(", ")) + QStringLiteral("|  "));
        return false;
    }
    // Column 2 of the body list is skeIsGrp; a heading row cannot be stored as the body.
    if (codebookText(m_skel, 2) == QLatin1String("1")) {
        showMessage(getText("mText.Pozor"), getText("mInfo.EditSkeletGrp"));
        m_skel->setFocus();
        return false;
    }
    return true;
}

bool TfEditCar::carSave()
{
    TtabVal *tv = buffer();
    if (!tv)
        return false;
    QWidget *f = focusWidget();
    // The focused field has not been left yet, so its leave rule runs here before values are read.
    if ((f == m_rok || f == m_stk || f == m_emise) && !monthYearCheck(static_cast<QLineEdit *>(f)))
        return false;
    if (auto *e = qobject_cast<QLineEdit *>(f); e && m_numberFields.contains(e))
        numberLeave(e);
    if (!carRequiredCheck())
        return false;
    carFieldsStore();
    storeColumn(QStringLiteral("cFotoMain"), m_fotoPage->mainPhotoId());
    const QString id = tv->getValue(QStringLiteral("cID"));
    if (editMode() == QLatin1String("I")) {
        // Without a row of its own the save would overwrite whichever
        // vehicle already holds this identifier.
        if (!insertCarRow || !insertCarRow(id)) {
            newIdentifierAfterFailedInsert();
            showMessage(getText("mText.Pozor"), getText("fEditCar.txtCarNotInserted"));
            return false;
        }
        tv->setValue(QStringLiteral("wStateCar"), QStringLiteral("1"));
        TS *ts = app().ts;
        // When the advertiser is still under inzCarsMax, flag position 1 of cMagazine is set to
        // "1"; an empty string is first made "0" so that position exists.
        if (ts && ts->getSpecInt(QStringLiteral("inzCars")) < ts->getSpecInt(QStringLiteral("inzCarsMax"))) {
            if (tv->getValue(QStringLiteral("cMagazine")).isEmpty())
                tv->setValue(QStringLiteral("cMagazine"), QStringLiteral("0"));
            tv->setFlagChar(QStringLiteral("cMagazine"), 1, QLatin1Char('1'));
        }
        tv->setValue(QStringLiteral("sSrc"), QStringLiteral("R"));
        m_saved = tv->saveRecord(id) > 0;
    } else if (tv->countChanged(QStringLiteral("c")) > 0) {
        const int answer = app().info ? app().info->showInfo(getText("mText.Potvrzeni"), getText("fEditCar.txtSaveCar"), 0, 1,
                                                             getText("mBtn.Not"), getText("mBtn.OK"))
                                      : 1;
        if (answer == 1) {
            // "2" when the vehicle has a portal wID, otherwise "1".
            tv->setValue(QStringLiteral("wStateCar"),
                         tv->getValue(QStringLiteral("wID")).isEmpty() ? QStringLiteral("1") : QStringLiteral("2"));
            tv->setValue(QStringLiteral("sSrc"), QStringLiteral("R"));
            m_saved = tv->saveRecord(id) > 0;
        }
    }
    // Photos are committed whether or not the row was saved; returning true closes the window, and
    // m_saved carries the outcome.
    m_fotoPage->fotoCommit();
    return true;
}

void TfEditCar::carCancel()
{
    // Photo files are written and deleted at once: a stored vehicle keeps the
    // changes, a vehicle never stored leaves nothing behind.
    if (editMode() == QLatin1String("E"))
        m_fotoPage->fotoCommit();
    else
        m_fotoPage->discardAdded();
}

// ------------------------------------------------------------------ makes, models, bodies

void TfEditCar::makeListFill(const QString &makeValue)
{
    const QString type = bufferValue(QStringLiteral("cType"));
    const bool was = m_loading;
    m_loading = true;
    // Makes are filtered by the type as a LIKE substring, and the shown make is remembered for
    // makeChanged.
    m_rememberedMake = editorcommon::makeListFill(m_sign, QLatin1Char('%') + type + QLatin1Char('%'), makeValue);
    m_loading = was;
}

void TfEditCar::setModelFree(bool free)
{
    // Free mode makes the model list editable without adding typed entries, limits the text to 30
    // characters, and colours it as accent. List mode colours it as panel.
    m_signMod->setEditable(free);
    if (free) {
        m_signMod->setInsertPolicy(QComboBox::NoInsert);
        m_signMod->lineEdit()->setMaxLength(30);
        setPaletteColor(m_signMod, ColorScheme::current().accent);
    } else {
        setPaletteColor(m_signMod, ColorScheme::current().panel);
    }
}

void TfEditCar::modelListFill(const QString &modelText)
{
    const QString type = bufferValue(QStringLiteral("cType"));
    const int found = editorcommon::modelListLoad(m_signMod, codebookText(m_sign, 1),
                                                  QLatin1Char('%') + type + QLatin1Char('%'), modelText);
    // Free typing is used when the make has no models, or when a given model text is not in the
    // list; the text is then kept as typed.
    const bool free = m_signMod->count() == 0 || (!modelText.isEmpty() && found < 0);
    setModelFree(free);
    m_signMod->setCurrentIndex(found);
    if (free)
        m_signMod->setEditText(modelText);
    // The add button appears only when a list exists to leave.
    m_signModAdd->setVisible(m_signMod->count() > 0);
}

void TfEditCar::typeListFill()
{
    auto *model = static_cast<QStandardItemModel *>(m_signTyp->model());
    // The typed type text survives the refill.
    const QString keep = m_signTyp->currentText();
    model->clear();
    const QString type = bufferValue(QStringLiteral("cType"));
    // Entries come only from a model picked from the list, not free text. Column 3 holds
    // ";"-separated entries of "|"-separated parts: the first is the name, the second must contain
    // the vehicle type, and the optional third is the body value.
    if (m_signMod->currentIndex() >= 0 && (!m_signMod->isEditable() || m_signMod->currentText() == codebookText(m_signMod, 0))) {
        const QString list = codebookText(m_signMod, 3);
        QVector<QStringList> rows;
        for (const QString &entry : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList parts = entry.split(QLatin1Char('|'));
            if (parts.size() >= 2 && parts.at(1).contains(type))
                rows.append({parts.at(0), parts.value(2)});
        }
        QStandardItemModel *filled = codebook::modelFromRows(rows, nullptr);
        while (filled->rowCount() > 0)
            model->appendRow(filled->takeRow(0));
        delete filled;
    }
    m_signTyp->setCurrentIndex(-1);
    m_signTyp->setEditText(keep);
}

void TfEditCar::typeEntryPicked(int index)
{
    if (index < 0)
        return;
    // Picking a type also selects its body by value (column 1).
    codebookSelect(m_skel, codebookItemText(m_signTyp, index, 1), 1);
    // Deferred by 50 ms so the cursor moves to the end after the combo has set its text.
    QTimer::singleShot(50, this, [this] { m_signTyp->lineEdit()->end(false); });
}

void TfEditCar::makeChanged()
{
    const QString make = codebookText(m_sign, 1);
    // Re-picking the same make keeps the model and type.
    if (make == m_rememberedMake)
        return;
    m_rememberedMake = make;
    modelListFill(QString());
    static_cast<QStandardItemModel *>(m_signTyp->model())->clear();
    m_signTyp->setEditText(QString());
    m_signMod->setEnabled(true);
}

void TfEditCar::modelAddAsk()
{
    if (!app().info)
        return;
    const int r = app().info->showInfo(getText("fEditCar.txtSignAdd"),
                                       getText("fEditCar.txtSignAdd1") + getText("fEditCar.txtSignAdd2") + getText("fEditCar.txtSignAdd3"),
                                       2, 1, getText("fEditCar.signAddBtnNo"), getText("fEditCar.signAddBtnAdd"));
    // Answer 1 is the Add button; the model list then switches to free typing with focus on it.
    if (r != 1)
        return;
    m_signMod->setCurrentIndex(-1);
    setModelFree(true);
    m_signMod->setEditText(QString());
    m_signMod->setFocus();
}

void TfEditCar::bodyListFill(const QString &type, const QString &group)
{
    QString where = QStringLiteral("skeTyp = ?");
    QVariantList values{type};
    // A group limits the bodies to that local group; the order keeps each group's heading before
    // its children.
    if (!group.isEmpty()) {
        where += QStringLiteral(" AND skeLocGrp = ?");
        values << group;
    }
    codebookFill(m_skel, {QStringLiteral("cCarSk"),
                          {QStringLiteral("skeName"), QStringLiteral("skeValue"), QStringLiteral("skeIsGrp"),
                           QStringLiteral("skeIsChild")},
                          where, values, QStringLiteral("skeOrd, skeLocGrp, skeIsGrp DESC, skeName")});
}

void TfEditCar::carTypeChange()
{
    QString type, group;
    if (!typeChangeWizard || !typeChangeWizard(&type, &group))
        return;
    m_typeLabel->setText(vehiclecategories::typeCaption(type, group));
    bodyListFill(type, group);
    // Only a real type change refills the type-dependent lists. The speed unit is reselected by
    // value, and the type group falls back to its first entry.
    if (type != bufferValue(QStringLiteral("cType"))) {
        buffer()->setValue(QStringLiteral("cType"), type);
        const QString unit = codebookText(m_speed, 1);
        codebookFill(m_speed, {QStringLiteral("cSpeed"), {QStringLiteral("aName"), QStringLiteral("aValue")},
                               QStringLiteral("aType LIKE ?"), {QLatin1Char('%') + type + QLatin1Char('%')}});
        codebookSelect(m_speed, unit, 1);
        codebookFill(m_typeGrp, {QStringLiteral("cCarTyGrp"), {QStringLiteral("tgrName"), QStringLiteral("tgrKey")},
                                 QStringLiteral("tgrTyp = ?"), {type}});
        m_typeGrp->setCurrentIndex(m_typeGrp->count() > 0 ? 0 : -1);
    }
    applyTypeRules();
}

// ------------------------------------------------------------------ equipment

namespace {
// Columns: 0 typ (matched against an item's tab), 1 value, 2 text.
QVector<EquipmentValue> equipmentValueRows()
{
    const QVector<QStringList> &rows =
        codebook::rows({QStringLiteral("cAccVal"), {QStringLiteral("aTyp"), QStringLiteral("aValue"), QStringLiteral("aText")},
                        {}, {}, QStringLiteral("aOrd, aValue")});
    QVector<EquipmentValue> values;
    values.reserve(rows.size());
    for (const QStringList &r : rows)
        values.append({r.value(0), r.value(1), r.value(2)});
    return values;
}
} // namespace

void TfEditCar::equipmentFill(int list)
{
    const QString type = bufferValue(QStringLiteral("cType"));
    const QString table = list == 0 ? QStringLiteral("cAcc") : QStringLiteral("cAcc2");
    const QString order = list == 0 ? QStringLiteral("aName") : QStringLiteral("aOrder, aName");
    const QVector<QStringList> &rows =
        codebook::rows({table, {QStringLiteral("aPos"), QStringLiteral("aName"), QStringLiteral("aTyp"), QStringLiteral("aTab"),
                                QStringLiteral("aCar")},
                        {}, {}, order});
    QVector<EquipmentItem> &items = m_acc[list];
    items.clear();
    for (const QStringList &r : rows) {
        // Only rows whose aCar contains the vehicle type are listed; an empty type lists nothing.
        if (type.isEmpty() || !r.value(4).contains(type))
            continue;
        EquipmentItem item;
        item.id = r.value(0);
        item.name = r.value(1);
        item.typ = r.value(2);
        item.tab = r.value(3);
        // The item's position comes from aPos, the same column used as its id.
        item.pos = r.value(0).toInt();
        items.append(item);
    }
    const bool was = m_loading;
    m_loading = true;
    QListWidget *lw = m_accList[list];
    lw->setUpdatesEnabled(false);
    lw->clear();
    for (int i = 0; i < items.size(); ++i) {
        auto *it = new QListWidgetItem(lw);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        refreshEquipmentItem(list, i);
    }
    // The first row becomes current when the list has any.
    if (lw->count() > 0)
        lw->setCurrentRow(0);
    lw->setUpdatesEnabled(true);
    m_loading = was;
}

void TfEditCar::refreshEquipmentItem(int list, int row)
{
    const bool was = m_loading;
    m_loading = true;
    const EquipmentItem &item = m_acc[list].at(row);
    QListWidgetItem *it = m_accList[list]->item(row);
    QString text = item.name;
    // A valued item shows its value after " - " only when ticked, and always carries the "▾ "
    // mark; ticked rows are blue.
    if (item.valued() && item.ticked && !item.valueText.isEmpty())
        text += QStringLiteral(" - ") + item.valueText;
    if (item.valued())
        text = QStringLiteral("▾ ") + text;
    it->setText(text);
    it->setCheckState(item.ticked ? Qt::Checked : Qt::Unchecked);
    it->setForeground(item.ticked ? QBrush(Qt::blue) : QBrush());
    m_loading = was;
}

void TfEditCar::equipmentTicksLoad(int list)
{
    // Ticks and values come from the stored flag string matched against the value rows.
    flagstring::apply(bufferValue(list == 0 ? QStringLiteral("cAccessorie") : QStringLiteral("cState")), m_acc[list],
                      equipmentValueRows());
    for (int i = 0; i < m_acc[list].size(); ++i)
        refreshEquipmentItem(list, i);
}

QString TfEditCar::equipmentFlags(int list) const
{
    // Flag string length comes from carMaxAcc or carMaxState, or 200 and 80 without TS.
    const int length = app().ts ? app().ts->getSpecInt(list == 0 ? QStringLiteral("carMaxAcc") : QStringLiteral("carMaxState"))
                                : (list == 0 ? 200 : 80);
    return flagstring::build(length, m_acc[list]);
}

void TfEditCar::equipmentTick(int list, int row, bool ticked)
{
    if (row < 0 || row >= m_acc[list].size())
        return;
    EquipmentItem &item = m_acc[list][row];
    if (item.valued() && ticked) {
        // A valued item is ticked only by choosing its value.
        refreshEquipmentItem(list, row);
        equipmentValueMenu(list, row);
        return;
    }
    item.ticked = ticked;
    refreshEquipmentItem(list, row);
}

QVector<EquipmentValue> TfEditCar::equipmentValues(int list, int row) const
{
    QVector<EquipmentValue> out;
    if (row < 0 || row >= m_acc[list].size())
        return out;
    // The values offered are the value rows whose typ equals the item's tab.
    for (const EquipmentValue &v : equipmentValueRows())
        if (v.typ == m_acc[list].at(row).tab)
            out.append(v);
    return out;
}

void TfEditCar::equipmentValueChoose(int list, int row, int valueIndex)
{
    const QVector<EquipmentValue> values = equipmentValues(list, row);
    if (valueIndex < 0 || valueIndex >= values.size())
        return;
    EquipmentItem &item = m_acc[list][row];
    item.valueText = values.at(valueIndex).text;
    // Only the first character of the value is kept for the flag string.
    item.valueChar = values.at(valueIndex).value.left(1);
    item.ticked = true;
    refreshEquipmentItem(list, row);
}

void TfEditCar::equipmentValueMenu(int list, int row)
{
    const QVector<EquipmentValue> values = equipmentValues(list, row);
    // No menu when there are no values or when dialogs are not interactive.
    if (values.isEmpty() || Dialogs::instance().mode() != Dialogs::Mode::Interactive)
        return;
    QMenu menu(this);
    for (int i = 0; i < values.size(); ++i)
        menu.addAction(values.at(i).text)->setData(i);
    QListWidget *lw = m_accList[list];
    const QRect r = lw->visualItemRect(lw->item(row));
    // The menu opens 15 px right of the item's bottom-left corner; the chosen action's data is the
    // value's index.
    if (QAction *a = menu.exec(lw->viewport()->mapToGlobal(r.bottomLeft() + QPoint(15, 0))))
        equipmentValueChoose(list, row, a->data().toInt());
}

// ------------------------------------------------------------------ portal pages

void TfEditCar::vinCheck()
{
    // An empty VIN shows a message instead of a request.
    if (m_vin->text().isEmpty()) {
        showMessage(getText("mText.Informace"), getText("fEditCar.txtVinCheck"), 0);
        return;
    }
    // The fields are stored first, so the request is built from what is on screen.
    carFieldsStore();
    TS *ts = app().ts;
    TtabVal *tv = buffer();
    QString request = carfields::portalQueryBuild(
        setting("pageVinPar"), [tv](const QString &c) { return tv->getValue(c); },
        ts ? ts->getUserValue(QStringLiteral("uwID")) : QString(), QString(), false);
    // A time stamp down to milliseconds is appended to every request.
    request += QStringLiteral("ts=") + QTime::currentTime().toString(QStringLiteral("HHmmsszzz"));
    QString text;
    if (!vinPage || !vinPage(spec("comServer") + setting("pageVin"), request, &text))
        return;
    m_vinCheck->setText(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    // Check time and result change only when vinPage returns a page.
    m_vinResult->setText(carfields::vinResultText(text));
}

void TfEditCar::priceCheck()
{
    carFieldsStore();
    TS *ts = app().ts;
    TtabVal *tv = buffer();
    bool stopped = false;
    QString request = carfields::portalQueryBuild(
        setting("pagePricePar"), [tv](const QString &c) { return tv->getValue(c); },
        ts ? ts->getUserValue(QStringLiteral("uwID")) : QString(),
        ts ? ts->getTextQuiet(QStringLiteral("appMain.appLang")) : QString(), true, &stopped);
    // When the builder reports stopped, a message shows and nothing is sent.
    if (stopped) {
        showMessage(getText("mText.Informace"), getText("fEditCar.txtPriceCheck"), 0);
        return;
    }
    request += QStringLiteral("ts=") + QTime::currentTime().toString(QStringLiteral("HHmmsszzz"));
    // The result shows in the embedded price view, not in a separate window.
    postToBrowser(m_priceWeb, spec("comServer") + setting("pagePriceOn"), false, request);
}
