/*
 * Builds and drives the widgets shared by the vehicle and part editors, wrapping the field rules
 * of carfields and the cached codebook lists in window behaviour. Field handlers read a widget's
 * text and pass it through a carfields function. They write the result back only when it differs,
 * so an unchanged text sends no change signal. Dictionary texts and messages go through app().ts
 * and app().info, falling back to empty text or result 1 when these are absent. List fills go
 * through codebookFill, so editors share the make, model and price list models.
 */
#include "records/editorcommon.h"

#include "core/app.h"
#include "core/textformat.h"
#include "core/tfinfo.h"
#include "core/ts.h"
#include "mainwindow/colorscheme.h"
#include "records/carfields.h"
#include "records/codebooklist.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QDate>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

namespace editorcommon {

namespace {

// Answers only Acceptable or Invalid, never Intermediate, and ignores the cursor position. Any
// keystroke or paste that moneyAcceptable rejects, such as one adding a digit beyond kMoneyDigits,
// is refused outright.
class MoneyValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        return carfields::moneyAcceptable(input) ? Acceptable : Invalid;
    }
};

} // namespace

QString getText(const char *key)
{
    // The key is read as Latin-1; without a dictionary every text is empty.
    return app().ts ? app().ts->getText(QString::fromLatin1(key)) : QString();
}

int showMessage(const QString &caption, const QString &text, int icon)
{
    if (!app().info)
        return 1;
    // The single button is labelled with the mBtn.OK text; showInfo's result is passed back.
    return app().info->showInfo(caption, text, icon, 1, QString(), getText("mBtn.OK"));
}

QLabel *trLabel(const QString &name, const QString &design, QWidget *parent)
{
    auto *l = new QLabel(design, parent);
    l->setObjectName(name);
    l->setProperty("tr", true);
    return l;
}

QLineEdit *lineEdit(const QString &name, QWidget *parent, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    // A maxLength of zero or less keeps QLineEdit's own default limit.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

EditorButtons editorButtons(QWidget *editor, QVBoxLayout *outer)
{
    EditorButtons b;
    auto *buttons = new QHBoxLayout;
    b.prev = new QToolButton(editor);
    b.prev->setObjectName(QStringLiteral("btnNavPrev"));
    b.prev->setArrowType(Qt::LeftArrow);
    b.next = new QToolButton(editor);
    b.next->setObjectName(QStringLiteral("btnNavNext"));
    b.next->setArrowType(Qt::RightArrow);
    b.ok = new QPushButton(QStringLiteral("#OK"), editor);
    b.ok->setObjectName(QStringLiteral("frmBtnOK"));
    b.ok->setProperty("tr", true);
    b.cancel = new QPushButton(QStringLiteral("#Storno"), editor);
    b.cancel->setObjectName(QStringLiteral("frmBtnNO"));
    b.cancel->setProperty("tr", true);
    // Neither button is a default or auto-default button, so Enter in a field presses neither OK
    // nor Cancel.
    for (QPushButton *p : {b.ok, b.cancel}) {
        p->setAutoDefault(false);
        p->setDefault(false);
    }
    // The arrows sit on the left, and the stretch pushes Cancel and then OK to the right edge.
    buttons->addWidget(b.prev);
    buttons->addWidget(b.next);
    buttons->addStretch();
    buttons->addWidget(b.cancel);
    buttons->addWidget(b.ok);
    outer->addLayout(buttons);
    return b;
}

std::pair<QToolButton *, QToolButton *> yearButtons(QWidget *parent)
{
    auto *rokUp = new QToolButton(parent);
    rokUp->setObjectName(QStringLiteral("edRokBtnUp"));
    rokUp->setArrowType(Qt::UpArrow);
    auto *rokDown = new QToolButton(parent);
    rokDown->setObjectName(QStringLiteral("edRokBtnDown"));
    rokDown->setArrowType(Qt::DownArrow);
    // Mouse helpers beside their field: Tab goes from field to field.
    rokUp->setFocusPolicy(Qt::NoFocus);
    rokDown->setFocusPolicy(Qt::NoFocus);
    return {rokUp, rokDown};
}

void schemeColors(QWidget *editor, std::initializer_list<QWidget *> panelFields)
{
    const ColorScheme &s = ColorScheme::current();
    QPalette p = editor->palette();
    p.setColor(QPalette::Window, s.base);
    editor->setPalette(p);
    // Without autoFillBackground the Window colour set above would not be painted.
    editor->setAutoFillBackground(true);
    for (QWidget *w : panelFields)
        setPaletteColor(w, s.panel);
}

void setPaletteColor(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    // Both roles are set: Base colours edit fields and list views, Button colours combo boxes
    // drawn as buttons.
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Button, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

bool monthYearCheck(QLineEdit *field, const QString &rule)
{
    // The current year comes from the system date; both error texts come from the dictionary.
    const carfields::MonthYear r = carfields::monthYearCheck(field->text(), rule, QDate::currentDate().year(),
                                                             getText("mText.BadMonth"), getText("mText.BadYear"));
    // The rewritten text is shown even when the check fails, so the user sees the corrected form
    // next to the message.
    if (field->text() != r.text)
        field->setText(r.text);
    if (r.valid())
        return true;
    // errors already holds the message lines, each ending with "|", and is passed as one text.
    showMessage(getText("mText.Pozor"), r.errors);
    field->setFocus();
    return false;
}

void yearStep(QLineEdit *field, int delta)
{
    // Checks with rule "x0" first: the field is required and no year ahead is allowed. A bad field
    // still gets its message, and the step then works on the rewritten text.
    monthYearCheck(field, QStringLiteral("x0"));
    const int current = QDate::currentDate().year();
    const carfields::YearStep step = carfields::yearStep(field->text(), delta, current);
    // A positive limit means the current year stopped the step, and the message appends "|" and
    // that year. A negative limit appends "|1900".
    if (step.limit > 0)
        showMessage(getText("mText.Pozor"), getText("mInfo.DateMakeNoUp") + QLatin1Char('|') + QString::number(current));
    else if (step.limit < 0)
        showMessage(getText("mText.Pozor"), getText("mInfo.DateMakeNoDown") + QStringLiteral("|1900"));
    // The field is always rewritten, including when a bound kept the year unchanged.
    field->setText(step.text);
}

void moneyField(QLineEdit *field)
{
    // The validator counts digits. The field keeps no length limit of its own:
    // one would cut a grouped number set by the program (a stored amount, the
    // leasing base taken from the price).
    field->setValidator(new MoneyValidator(field));
}

void numberLeave(QLineEdit *field, bool group)
{
    // For example, "-1250000" with group set becomes the grouped absolute value. The field is only
    // written when that differs from its text.
    const QString absolute = carfields::numberAbsolute(field->text(), group);
    if (absolute != field->text())
        field->setText(absolute);
}

void priceListsFill(QComboBox *currency, QComboBox *priceType, QComboBox *priceDes)
{
    // The currency list has no condition. The two price type lists read the same table with priTyp
    // 1 and 2, and these are separate cache entries because the bound values differ.
    codebookFill(currency, {QStringLiteral("cCurrency"), {QStringLiteral("curName"), QStringLiteral("curValue")}});
    codebookFill(priceType, {QStringLiteral("cPriceType"), {QStringLiteral("priName"), QStringLiteral("priValue")},
                             QStringLiteral("priTyp = ?"), {QStringLiteral("1")}});
    codebookFill(priceDes, {QStringLiteral("cPriceType"), {QStringLiteral("priName"), QStringLiteral("priValue")},
                            QStringLiteral("priTyp = ?"), {QStringLiteral("2")}});
}

void applyVatRule(QCheckBox *vat, QComboBox *priceType)
{
    if (vat->isChecked()) {
        priceType->setEnabled(true);
        // Enabling takes the first type only when none is chosen and the list is not empty.
        // Unchecking clears the choice as well as disabling the list.
        if (priceType->currentIndex() < 0 && priceType->count() > 0)
            priceType->setCurrentIndex(0);
    } else {
        priceType->setEnabled(false);
        priceType->setCurrentIndex(-1);
    }
}

int descriptionLimitRead(QLabel *counter, QLabel *limitText)
{
    // The setting is read on every call. Without ts it is empty, which memoLimit turns into its
    // default of 250.
    const QString limit = app().ts ? app().ts->readSettingDirect(QStringLiteral("carMemoMaxChar")) : QString();
    const int memoLimit = carfields::memoLimit(limit);
    // The raw setting text stays in the counter until descriptionChanged writes the characters
    // left.
    counter->setText(limit);
    limitText->setText(fmt(getText("fEditCar.edDodatVybava2"), QString::number(memoLimit)));
    return memoLimit;
}

void descriptionChanged(QPlainTextEdit *edit, QLabel *counter, int limit, bool &busy)
{
    // setPlainText below emits a text change that calls this function again. busy makes that
    // nested call return at once.
    if (busy)
        return;
    const QString text = edit->toPlainText();
    const QString normal = carfields::normaliseDescription(text, limit);
    if (normal != text) {
        busy = true;
        edit->setPlainText(normal);
        // setPlainText puts the cursor at the start, so it is moved to the end to let typing
        // continue where it was.
        QTextCursor c = edit->textCursor();
        c.movePosition(QTextCursor::End);
        edit->setTextCursor(c);
        busy = false;
    }
    // The characters left are the limit minus the normalised length, right-aligned in three
    // places. With limit 250 and 240 characters the counter reads " 10".
    counter->setText(fmt(QStringLiteral("%3d"), int(limit - normal.size())));
}

QString makeListFill(QComboBox *sign, const QString &typeLike, const QString &makeValue)
{
    // Makes are the cmLevel 0 rows of cCarMod whose type matches typeLike. cmModelName is shown,
    // cmSignID is the value, and the list is ordered by cmOrd, then cmSignName.
    codebookFill(sign, {QStringLiteral("cCarMod"), {QStringLiteral("cmModelName"), QStringLiteral("cmSignID")},
                        QStringLiteral("cmLevel = 0 AND cmType LIKE ?"), {typeLike},
                        QStringLiteral("cmOrd, cmSignName")});
    // The make is picked by value (k = 1). Without a match nothing is selected and the returned id
    // is empty.
    if (!makeValue.isEmpty())
        codebookSelect(sign, makeValue, 1);
    return codebookText(sign, 1);
}

int modelListLoad(QComboBox *signMod, const QString &make, const QString &typeLike, const QString &modelText)
{
    if (make.isEmpty()) {
        // Without a make the combo gets a fresh empty model owned by the combo itself, not one
        // from the shared cache.
        signMod->setModel(new QStandardItemModel(signMod));
    } else {
        // cmModelName serves as both shown text and value; cmIsChild, cmModelList and cmID fill
        // record slots 4 to 6.
        codebookFill(signMod, {QStringLiteral("cCarMod"),
                               {QStringLiteral("cmModelName"), QStringLiteral("cmModelName"), QStringLiteral("cmIsChild"),
                                QStringLiteral("cmModelList"), QStringLiteral("cmID")},
                               QStringLiteral("cmLevel = 1 AND cmSignID = ? AND cmType LIKE ?"), {make, typeLike},
                               QStringLiteral("cmModelGrp, cmIsGrp DESC, cmModelName")});
    }
    // Matches on the shown text (k = 0) and returns the first match's row without selecting it.
    if (!modelText.isEmpty())
        for (int i = 0; i < signMod->count(); ++i)
            if (codebookItemText(signMod, i, 0) == modelText)
                return i;
    return -1;
}

void showPicture(QLabel *label, const QImage &picture, const QSize &size)
{
    if (picture.isNull())
        label->clear();
    else
        label->setPixmap(QPixmap::fromImage(picture).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void pageButtons(QWidget *prev, QWidget *next, const QTabWidget *pages, int index)
{
    prev->setEnabled(index > 0);
    // With no pages both buttons are disabled; next stays enabled while index is before the last
    // page.
    next->setEnabled(index < pages->count() - 1);
}

void pageStep(QTabWidget *pages, int delta)
{
    const int to = pages->currentIndex() + delta;
    // Steps outside the pages do nothing; there is no wrap-around.
    if (to >= 0 && to < pages->count())
        pages->setCurrentIndex(to);
}

void pageKeys(QWidget *editor, const std::function<void(int)> &step)
{
    // Both Backtab and Shift+Tab are bound, since Qt reports Shift+Tab as Key_Backtab.
    const struct { QKeyCombination key; int delta; } keys[] = {
        {Qt::CTRL | Qt::Key_Tab, 1}, {Qt::CTRL | Qt::Key_PageDown, 1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, -1}, {Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, -1},
        {Qt::CTRL | Qt::Key_PageUp, -1},
    };
    for (const auto &k : keys) {
        auto *s = new QShortcut(QKeySequence(k.key), editor);
        // WindowShortcut lets the keys work while any child widget of the editor's window has
        // focus.
        s->setContext(Qt::WindowShortcut);
        // step and the delta are copied into the lambda. The editor is the connection's context,
        // so the shortcut stops calling once the editor is gone.
        QObject::connect(s, &QShortcut::activated, editor, [step, delta = k.delta] { step(delta); });
    }
}

void execFiltered(QDialog *editor, bool &filterOn, const QString &text)
{
    // filterOn keeps the editor from being installed twice as the application-wide event filter.
    if (!filterOn) {
        qApp->installEventFilter(editor);
        filterOn = true;
    }
    // When the dialog service returns, the filter is removed and the flag reset, whatever state
    // they had before.
    Dialogs::instance().exec(editor, {QStringLiteral("editor"), editor->objectName(), editor->windowTitle(), text, 0});
    qApp->removeEventFilter(editor);
    filterOn = false;
}

bool rightButton(const QEvent *event)
{
    const QEvent::Type t = event->type();
    // Both press and release count; the cast to QMouseEvent happens only after the type check.
    return (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease) &&
           static_cast<const QMouseEvent *>(event)->button() == Qt::RightButton;
}

} // namespace editorcommon
