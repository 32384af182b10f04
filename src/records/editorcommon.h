#pragma once
// Window helpers shared by the vehicle and the part editor: widget makers,
// the price, VAT and description field rules, the make and model lists and
// the month-year field.
#include <QComboBox>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

class QCheckBox;
class QColor;
class QDialog;
class QEvent;
class QImage;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QSize;
class QTabWidget;
class QWidget;

namespace editorcommon {

// Dictionary text of a key, empty without a dictionary.
QString getText(const char *key);
// A message with one OK button; 1 when there is no message window.
int showMessage(const QString &caption, const QString &text, int icon = 1);

// A label whose text comes from the dictionary under its object name.
QLabel *trLabel(const QString &name, const QString &design, QWidget *parent);
QLineEdit *lineEdit(const QString &name, QWidget *parent, int maxLength = 0);
template <typename Combo = QComboBox>
Combo *combo(const QString &name, QWidget *parent, bool editable = false)
{
    auto *c = new Combo(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    c->setInsertPolicy(QComboBox::NoInsert); // never add typed texts to a shared list
    c->setMaxVisibleItems(20);
    return c;
}
// The editor's bottom row: back and forward arrows, then Cancel and OK on the
// right, neither a default button; added to the end of outer.
struct EditorButtons {
    QToolButton *prev = nullptr;
    QToolButton *next = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
};
EditorButtons editorButtons(QWidget *editor, QVBoxLayout *outer);
// The up and down year buttons beside the date of make.
std::pair<QToolButton *, QToolButton *> yearButtons(QWidget *parent);
// The editor in the scheme's colours: its window the base, the given fields the panel colour.
void schemeColors(QWidget *editor, std::initializer_list<QWidget *> panelFields);
// Background of an edit field or a list.
void setPaletteColor(QWidget *w, const QColor &c);

// A month-year field checked by its rule ("x0", "n4"), rewritten; a bad one
// says why and takes the focus.
bool monthYearCheck(QLineEdit *field, const QString &rule);
// The year button of the date of make: checks the field, then moves its year,
// saying so when a bound stops it.
void yearStep(QLineEdit *field, int delta);

// A price or leasing amount: typing and pasting that would give more digits
// than the limit are refused, so grouping on leave never has to cut a digit.
void moneyField(QLineEdit *field);

// Leave rule of a number field: its absolute value, grouped when group.
void numberLeave(QLineEdit *field, bool group);
// The currency list and the two price type lists (type 1 and 2) filled.
void priceListsFill(QComboBox *currency, QComboBox *priceType, QComboBox *priceDes);

// The VAT box enables the price type list; the first type is taken when none is.
void applyVatRule(QCheckBox *vat, QComboBox *priceType);

// The description limit straight from the database: the raw setting goes to
// the counter until the text is counted, the limit text is filled. Returns the limit.
int descriptionLimitRead(QLabel *counter, QLabel *limitText);
// The description normalised in place (cursor at the end) and the characters
// left shown; busy guards against the change the rewrite itself signals.
void descriptionChanged(QPlainTextEdit *edit, QLabel *counter, int limit, bool &busy);

// The make list of vehicle types matching typeLike ("%O%"), makeValue picked
// when given. Returns the make id now chosen.
QString makeListFill(QComboBox *sign, const QString &typeLike, const QString &makeValue);
// The model list of a make (empty without one); returns the row of modelText, -1 when missing.
int modelListLoad(QComboBox *signMod, const QString &make, const QString &typeLike, const QString &modelText);

// A picture scaled into a label, or the label cleared when there is none.
void showPicture(QLabel *label, const QImage &picture, const QSize &size);
// Back and forward buttons as far as the pages go.
void pageButtons(QWidget *prev, QWidget *next, const QTabWidget *pages, int index);
// Moves delta pages when that page exists.
void pageStep(QTabWidget *pages, int delta);
// Ctrl+Tab and Ctrl+PgDown call step(1), Ctrl+Shift+Tab and Ctrl+PgUp step(-1),
// anywhere in the editor.
void pageKeys(QWidget *editor, const std::function<void(int)> &step);

// Runs the editor through the dialog service (text: its heading line) with
// the editor filtering the whole application's events meanwhile.
void execFiltered(QDialog *editor, bool &filterOn, const QString &text);
// A right mouse button pressed or let go.
bool rightButton(const QEvent *event);

} // namespace editorcommon
