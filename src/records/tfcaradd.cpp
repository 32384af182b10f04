/*
 * The new-vehicle wizard dialog. On the right, a stack of three category pages sits above Back,
 * Next and Cancel. On the left, a side stack shows either a picture or the body-group list.
 * carAddRun resets the previous choice, picks the first page from the start code, and runs the
 * dialog through Dialogs. An ordinary category button ends the wizard at once with its code in the
 * hidden carType field. A special category instead puts its vehicle type there and fills the group
 * list; the wizard then waits for a group to be clicked or confirmed with Enter, which puts the
 * group into carGrp. A cancelled run clears both hidden fields before returning.
 */
#include "records/tfcaradd.h"

#include "core/app.h"
#include "core/pictures.h"
#include "core/tfinfo.h"
#include "core/ts.h"
#include "mainwindow/colorscheme.h"
#include "platform/dialogs.h"
#include "records/vehiclecategories.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Size of the side stack, its picture label, its group panel and each composed side picture.
constexpr int kSideWidth = 200;
constexpr int kSideHeight = 480;
// Top-left corner where the edition logo is painted on each side picture.
const QPoint kEditionLogoAt(1, 447);
// Fixed row height that sizeHint returns; together with setUniformItemSizes, every group row is
// this tall.
constexpr int kGroupItemHeight = 20;
const QColor kPanelTitleColor(0x59, 0x8F, 0xFF);

// Item data of the group list: skeLocGrp as the value, skeTyp as the extra.
constexpr int kGroupValueRole = Qt::UserRole;
// Item data roles for the group list; carAddAccept reads only kGroupValueRole into carGrp.
constexpr int kGroupTypRole = Qt::UserRole + 1;

// Group list items: "» name" on the list's own colour, highlighted when selected.
class GroupItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints the whole row in Highlight or Base by selection state and draws the name 5 px from
    // the left and 3 px from the top. save/restore keeps the pen and font from leaking into the
    // next item painted with the same painter.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &pal = option.palette;
        painter->save();
        painter->fillRect(option.rect, pal.color(selected ? QPalette::Highlight : QPalette::Base));
        painter->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(option.rect.adjusted(5, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          QStringLiteral("» ") + index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    // Keeps the style's width but forces the height, so a long group name never makes a row
    // taller.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kGroupItemHeight};
    }
};

// Composes a 200x480 side picture: white canvas, base picture at the top-left, logo at
// kEditionLogoAt. A null base or logo is skipped, so a missing picture leaves white rather than
// failing.
QPixmap sidePictureOf(const QPixmap &base, const QPixmap &logo)
{
    QPixmap picture(kSideWidth, kSideHeight);
    picture.fill(Qt::white);
    QPainter p(&picture);
    if (!base.isNull())
        p.drawPixmap(0, 0, base);
    if (!logo.isNull())
        p.drawPixmap(kEditionLogoAt, logo);
    return picture;
}

// Page heading: bold, 1.2 times the label's default point size, with the "#"-prefixed design text
// that the dictionary replaces.
QLabel *pageTitle(const QString &name, const QString &design, QWidget *parent)
{
    auto *l = new QLabel(design, parent);
    l->setObjectName(name);
    l->setProperty("tr", true);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    l->setFont(f);
    return l;
}

QPushButton *frameButton(const QString &name, const QString &design, QWidget *parent)
{
    auto *b = new QPushButton(design, parent);
    b->setObjectName(name);
    b->setProperty("tr", true);
    b->setProperty("btnStyle", QStringLiteral("btnStyle"));
    // Without this, Enter pressed in the group list could also click a push button instead of
    // reaching the list's event filter.
    b->setAutoDefault(false); // Enter belongs to the group list
    return b;
}

} // namespace

TfCarAdd::TfCarAdd(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fCarAdd"));
    setWindowTitle(QStringLiteral("#Nové vozidlo"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setModal(true);
    setAutoFillBackground(true);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 10, 10);
    outer->setSpacing(10);
    // The dialog takes the layout's size hint and cannot be resized, which the fixed 200x480 side
    // panel relies on.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // Side panel: the picture or the body groups of the chosen category.
    m_pgSub = new QStackedWidget(this);
    m_pgSub->setObjectName(QStringLiteral("pgSub"));
    m_pgSub->setFixedSize(kSideWidth, kSideHeight);
    m_pgImg = new QWidget(m_pgSub);
    m_pgImg->setObjectName(QStringLiteral("pgImg"));
    m_img = new QLabel(m_pgImg);
    m_img->setObjectName(QStringLiteral("imgSub"));
    m_img->setGeometry(0, 0, kSideWidth, kSideHeight);
    m_pgList = new QWidget(m_pgSub);
    m_pgList->setObjectName(QStringLiteral("pgList"));
    m_panel = new QFrame(m_pgList);
    m_panel->setObjectName(QStringLiteral("addSkeletPanel"));
    m_panel->setAutoFillBackground(true);
    m_panel->setGeometry(0, 0, kSideWidth, kSideHeight);
    auto *pv = new QVBoxLayout(m_panel);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->setSpacing(0);
    m_panelTitle = new QLabel(QStringLiteral("#Vyberte si kategorii vozidla"), m_panel);
    m_panelTitle->setObjectName(QStringLiteral("addSkeletPanelTitle"));
    m_panelTitle->setProperty("tr", true);
    m_panelTitle->setAutoFillBackground(true);
    m_panelTitle->setWordWrap(true);
    m_panelTitle->setMargin(6);
    m_list = new QListWidget(m_panel);
    m_list->setObjectName(QStringLiteral("addSkeletList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setItemDelegate(new GroupItemDelegate(m_list));
    // Lets eventFilter turn Return/Enter in the list into carAddAccept.
    m_list->installEventFilter(this);
    pv->addWidget(m_panelTitle);
    pv->addWidget(m_list, 1);
    m_pgSub->addWidget(m_pgImg);
    m_pgSub->addWidget(m_pgList);
    outer->addWidget(m_pgSub);

    // Category pages.
    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 10, 0, 0);
    m_pgMain = new QStackedWidget(this);
    m_pgMain->setObjectName(QStringLiteral("pgMain"));
    const auto pair = [](const char *name, const char *code) {
        return QPair<QString, QString>(QLatin1String(name), QLatin1String(code));
    };
    // Page 1 uses plain buttons. The "S" entry opens page 2 instead of closing the wizard; every
    // other entry closes it through mainBtnClick.
    m_pgMain->addWidget(buildPage(QStringLiteral("pgCar1"),
                                  {pair("addBtn01", "O"), pair("addBtn02", "N"), pair("addBtn03", "M"),
                                   pair("addBtn04", "B"), pair("addBtn05", "W"), pair("addBtn06", "P"),
                                   pair("addBtn07", "L"), pair("addBtn08", "A"), pair("addBtn10", "S")},
                                  false));
    // Pages 2 and 3 use toggle buttons, so the pressed category stays visible while its body
    // groups are listed.
    m_pgMain->addWidget(buildPage(QStringLiteral("pgCar2"),
                                  {pair("addBtn11", "SZ"), pair("addBtn12", "SS"), pair("addBtn13", "SV"),
                                   pair("addBtn14", "SF"), pair("addBtn15", "SK")},
                                  true));
    m_pgMain->addWidget(buildPage(QStringLiteral("pgCar3"),
                                  {pair("addBtn31", "N"), pair("addBtn32", "B"), pair("addBtn33", "P"),
                                   pair("addBtn34", "SZ"), pair("addBtn35", "SS"), pair("addBtn36", "SV"),
                                   pair("addBtn37", "SF"), pair("addBtn38", "SK")},
                                  true));
    // Every page switch refreshes the side picture, the side page and the enabled state of
    // Back/Next.
    connect(m_pgMain, &QStackedWidget::currentChanged, this, [this] { pgMainPageChanged(); });
    right->addWidget(m_pgMain, 1);

    auto *bottom = new QHBoxLayout;
    m_prev = frameButton(QStringLiteral("btnNavPrev"), QStringLiteral("#Zpět"), this);
    m_next = frameButton(QStringLiteral("btnNavNext"), QStringLiteral("#Další"), this);
    m_cancel = frameButton(QStringLiteral("frmBtnNO"), QStringLiteral("#Cancel"), this);
    // Back always goes to page 1 and Next always to page 2; page 3 is reached only through start
    // code "2", which hides both buttons.
    connect(m_prev, &QPushButton::clicked, this, [this] { m_pgMain->setCurrentIndex(PageCar1); });
    connect(m_next, &QPushButton::clicked, this, [this] { m_pgMain->setCurrentIndex(PageCar2); });
    // Returns the wizard's own Cancel code (2), not QDialog::Rejected.
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(Cancel); });
    bottom->addWidget(m_prev);
    bottom->addWidget(m_next);
    bottom->addStretch(1);
    bottom->addWidget(m_cancel);
    right->addLayout(bottom);
    outer->addLayout(right, 1);

    // Hidden result fields.
    m_carType = new QLineEdit(this);
    m_carType->setObjectName(QStringLiteral("carType"));
    m_carType->hide();
    m_carGrp = new QLineEdit(this);
    m_carGrp->setObjectName(QStringLiteral("carGrp"));
    m_carGrp->hide();

    // A click that leaves no item selected does nothing (see addSkeletListClick).
    connect(m_list, &QListWidget::itemClicked, this, [this] { addSkeletListClick(); });

    applyColors();
    applyPictures();
    // The hook captures a QPointer, so a translation run after this dialog is destroyed skips it
    // instead of touching a dead object.
    if (TS *ts = app().ts) {
        ts->dictionary().registerWindow(objectName(), this);
        QPointer<TfCarAdd> self(this);
        ts->dictionary().addTranslateHook([self] {
            if (self)
                self->translate();
        });
    }
}

// Lays out one category page. Buttons fill column by column: with 9 buttons rows = 5, so buttons
// 0–4 go to column 0 and 5–8 to column 1; with 8, rows = 4 gives two columns of four; 5 or fewer
// stay in one column.
QWidget *TfCarAdd::buildPage(const QString &name, const QList<QPair<QString, QString>> &buttons, bool toggles)
{
    auto *page = new QWidget(m_pgMain);
    page->setObjectName(name);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(pageTitle(name + QStringLiteral("Title"), QStringLiteral("#Vyberte kategorii"), page));
    auto *grid = new QGridLayout;
    grid->setSpacing(6);
    // One column while it fits, two for the longer lists.
    const int rows = buttons.size() > 5 ? (int(buttons.size()) + 1) / 2 : int(buttons.size());
    QButtonGroup *group = nullptr;
    if (toggles) {
        // Pressed buttons stay down, one per page, and a second click releases
        // them (a non-exclusive group kept exclusive by hand).
        group = new QButtonGroup(page);
        group->setExclusive(false);
        m_toggleGroups.append(group);
    }
    for (int i = 0; i < buttons.size(); ++i) {
        auto *b = new QToolButton(page);
        b->setObjectName(buttons.at(i).first);
        b->setProperty("hint", buttons.at(i).second);
        b->setProperty("btnStyle", QStringLiteral("btnStyle"));
        b->setText(QStringLiteral("#") + vehiclecategories::captionKey(buttons.at(i).second));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIconSize(QSize(32, 24));
        b->setFixedSize(250, 44);
        if (group) {
            b->setCheckable(true);
            group->addButton(b);
            // Only a button turning on unchecks its siblings. Turning off does nothing, so
            // clicking the pressed button leaves the page with none pressed.
            connect(b, &QToolButton::toggled, this, [group, b](bool on) {
                if (!on)
                    return;
                for (QAbstractButton *other : group->buttons())
                    if (other != b)
                        other->setChecked(false);
            });
        }
        // Code "S" only switches to page 2; every other code goes to mainBtnClick with the button,
        // whose "hint" property carries the code.
        if (buttons.at(i).second == QLatin1String("S"))
            connect(b, &QToolButton::clicked, this, [this] { mainBtnSpec(); });
        else
            connect(b, &QToolButton::clicked, this, [this, b] { mainBtnClick(b); });
        grid->addWidget(b, i % rows, i / rows);
        m_buttons.append(b);
    }
    v->addLayout(grid);
    v->addStretch(1);
    return page;
}

// Linear search by object name; returns the first match or null.
QToolButton *TfCarAdd::categoryButton(const QString &name) const
{
    for (QToolButton *b : m_buttons)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

QString TfCarAdd::carType() const
{
    return m_carType->text();
}

QString TfCarAdd::carGrp() const
{
    return m_carGrp->text();
}

// Reads appNewType straight from the settings. An empty value is written back as "0" so the
// setting exists from then on. Without TS the start is "0", which carAddShowPage treats as page 1.
QString TfCarAdd::startCode()
{
    TS *ts = app().ts;
    if (!ts)
        return QStringLiteral("0");
    QString code = ts->readSettingDirect(QStringLiteral("appNewType"));
    if (code.isEmpty()) {
        code = QStringLiteral("0");
        ts->writeSettingDirect(QStringLiteral("appNewType"), code);
    }
    return code.trimmed();
}

// Order matters: toggles are released and results cleared before the page is shown, so no earlier
// run's choice leaks in. Colours and pictures are reapplied because the scheme or picture store
// may have changed since construction.
int TfCarAdd::carAddRun(int mode)
{
    QString start = startCode();
    if (mode == TypeChange)
        start = QStringLiteral("3");
    releaseButtons();
    m_list->clear();
    m_carType->clear();
    m_carGrp->clear();
    applyColors();
    applyPictures();
    carAddShowPage(start);
    const int shown = Dialogs::instance().exec(
        this, {QStringLiteral("wizard"), objectName(), windowTitle(), start, Cancel});
    // Any code other than Ok, including 0 from a dialog closed another way, counts as Cancel.
    const int result = shown == Ok ? Ok : Cancel;
    if (result != Ok) {
        // A cancelled wizard hands back no half-made choice.
        m_carType->clear();
        m_carGrp->clear();
    }
    // The handler is called only for a new vehicle; type-change callers read carType()/carGrp()
    // themselves.
    if (result == Ok && mode == NewVehicle && m_openCarNew)
        m_openCarNew(carType(), carGrp());
    return result;
}

// Start codes: "1" → page 2 with navigation; "2" → page 3 without; "3" (type change) → page 2
// without; anything else, "0" included → page 1 with navigation.
void TfCarAdd::carAddShowPage(const QString &startCode)
{
    int page = PageCar1;
    bool navigation = true;
    if (startCode == QLatin1String("1")) {
        page = PageCar2;
    } else if (startCode == QLatin1String("2")) {
        page = PageCar3;
        navigation = false;
    } else if (startCode == QLatin1String("3")) {
        page = PageCar2;
        navigation = false;
    }
    m_pgMain->setCurrentIndex(page);
    m_pgSub->setCurrentWidget(m_pgImg);
    m_prev->setVisible(navigation);
    m_next->setVisible(navigation);
    // Called directly because setCurrentIndex emits nothing when the page is already current, and
    // the buttons and side page still need setting.
    pgMainPageChanged();
}

void TfCarAdd::pgMainPageChanged()
{
    showSidePicture();
    switch (m_pgMain->currentIndex()) {
    case PageCar1:
        m_prev->setEnabled(false);
        m_next->setEnabled(true);
        m_pgSub->setCurrentWidget(m_pgImg);
        break;
    case PageCar2:
        m_prev->setEnabled(true);
        m_next->setEnabled(false);
        // The group list shows on page 2 only if an earlier special click filled it; otherwise the
        // picture shows.
        m_pgSub->setCurrentWidget(m_list->count() > 0 ? m_pgList : m_pgImg);
        break;
    default:
        break;
    }
}

void TfCarAdd::mainBtnSpec()
{
    m_pgMain->setCurrentIndex(PageCar2);
}

void TfCarAdd::mainBtnClick(QToolButton *button)
{
    const QString code = button->property("hint").toString();
    // Both results are cleared first, so a group chosen for a previous category cannot stay paired
    // with this one.
    m_carType->clear();
    m_carGrp->clear();
    if (!vehiclecategories::isSpecial(code)) {
        m_carType->setText(code);
        done(Ok);
        return;
    }
    m_carType->setText(vehiclecategories::vehicleType(code));
    m_list->clear();
    for (const BodyGroup &g : vehiclecategories::bodyGroups(code)) {
        auto *item = new QListWidgetItem(g.name, m_list);
        item->setData(kGroupValueRole, g.locGrp);
        item->setData(kGroupTypRole, g.typ);
    }
    // A special category without body groups keeps the wizard open on the picture, with only
    // carType set.
    if (m_list->count() == 0) {
        m_pgSub->setCurrentWidget(m_pgImg);
        return;
    }
    // No row is current or selected, so the user must pick explicitly; Enter before that shows the
    // warning in carAddAccept.
    m_list->setCurrentRow(-1);
    m_list->clearSelection();
    m_pgSub->setCurrentWidget(m_pgList);
}

void TfCarAdd::addSkeletListClick()
{
    if (!m_list->selectedItems().isEmpty())
        carAddAccept();
}

void TfCarAdd::carAddAccept()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    // The warning appears only when both the dictionary and the info window exist; otherwise the
    // call just returns and the wizard stays open.
    if (selected.isEmpty()) {
        TS *ts = app().ts;
        if (ts && app().info)
            app().info->showInfo(ts->getText(QStringLiteral("mText.Pozor")),
                                 ts->getText(QStringLiteral("mText.KategorieNevybrana")), TfInfo::Warning, 1, QString(),
                                 ts->getText(QStringLiteral("mBtn.OK")));
        return;
    }
    // Only the first selected item counts; its skeLocGrp value becomes carGrp.
    m_carGrp->setText(selected.first()->data(kGroupValueRole).toString());
    done(Ok);
}

void TfCarAdd::reject()
{
    done(Cancel);
}

bool TfCarAdd::eventFilter(QObject *watched, QEvent *event)
{
    // Return and Enter in the group list are consumed here; every other event goes on to QDialog.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            carAddAccept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Only page 2 and 3 buttons are checkable.
void TfCarAdd::releaseButtons()
{
    for (QToolButton *b : std::as_const(m_buttons))
        if (b->isCheckable())
            b->setChecked(false);
}

void TfCarAdd::translate()
{
    TS *ts = app().ts;
    if (!ts)
        return;
    ts->dictionary().translateWindow(this, objectName(), true);
    // Button texts come from captionKey of each button's hint, because translateWindow cannot map
    // the "#key" design text that buildPage set.
    for (QToolButton *b : std::as_const(m_buttons))
        b->setText(ts->getText(vehiclecategories::captionKey(b->property("hint").toString())));
}

// The dialog takes the scheme's base colour and the panel and list take its panel colour. The
// panel title keeps a fixed blue with white text, whatever the scheme.
void TfCarAdd::applyColors()
{
    const ColorScheme &scheme = ColorScheme::current();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, scheme.base);
    setPalette(pal);

    QPalette panel = m_panel->palette();
    panel.setColor(QPalette::Window, scheme.panel);
    m_panel->setPalette(panel);

    QPalette list = m_list->palette();
    list.setColor(QPalette::Base, scheme.panel);
    m_list->setPalette(list);

    QPalette title = m_panelTitle->palette();
    title.setColor(QPalette::Window, kPanelTitleColor);
    title.setColor(QPalette::WindowText, Qt::white);
    m_panelTitle->setPalette(title);
}

void TfCarAdd::applyPictures()
{
    const Pictures &store = Pictures::instance();
    const QPixmap logo = store.get(QStringLiteral("LOGO_SMALL"));
    const QPixmap first = store.get(QStringLiteral("LOGO_LOGIN"));
    // One side picture per page index; pages 1 and 2 share the LOGO_LOGIN base, page 3 uses
    // LOGO_NEWCAR3.
    m_sidePictures = {sidePictureOf(first, logo), sidePictureOf(first, logo),
                      sidePictureOf(store.get(QStringLiteral("LOGO_NEWCAR3")), logo)};
    showSidePicture();
    for (QToolButton *b : std::as_const(m_buttons))
        b->setIcon(QIcon(store.get(vehiclecategories::iconName(b->property("hint").toString()))));
    // Each navigation icon carries a disabled pixmap, so a disabled Back/Next looks disabled.
    const auto navIcon = [&store](const char *normal, const char *disabled) {
        QIcon icon(store.get(QLatin1String(normal)));
        icon.addPixmap(store.get(QLatin1String(disabled)), QIcon::Disabled);
        return icon;
    };
    m_prev->setIcon(navIcon("BTN_NAV_PR_25", "BTN_NAV_PR_25D"));
    m_next->setIcon(navIcon("BTN_NAV_NE_25", "BTN_NAV_NE_25D"));
    m_cancel->setIcon(QIcon(store.get(QStringLiteral("BTN_NO"))));
}

void TfCarAdd::showSidePicture()
{
    // value() yields a null pixmap for an index past the list; the null check on m_pgMain covers
    // calls made before the page stack exists.
    m_img->setPixmap(m_sidePictures.value(m_pgMain ? m_pgMain->currentIndex() : 0));
}
