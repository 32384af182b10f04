#pragma once
// Field rules of the vehicle editor that need no window: month-year checks,
// how numbers and dates are stored, the description limit, the required
// fields and the request text of the VIN and price pages.
#include <QString>
#include <QStringList>
#include <functional>

namespace carfields {

// A month-year field ("mm.yyyy") checked against its rule: first character
// "x" required or "n" optional, then the number of years allowed ahead.
struct MonthYear {
    QString text;   // the field rewritten ("05.2007"); unchanged when valid and empty
    QString errors; // message lines, each ending with "|"; empty when valid
    bool valid() const { return errors.isEmpty(); }
};
MonthYear monthYearCheck(const QString &text, const QString &rule, int currentYear,
                         const QString &badMonthText, const QString &badYearText);
// Month and year of a field's text (split at the dot, trimmed).
void monthYearParts(const QString &text, QString *month, QString *year);

// A year button on a month-year field: the year part moved by delta and kept
// within 1900 and the current year; the month part stays. limit tells which
// bound stopped it (1 the current year, -1 the year 1900, 0 none).
struct YearStep {
    QString text;
    int limit = 0;
};
YearStep yearStep(const QString &text, int delta, int currentYear);

// A month-year column as shown: a stored year alone (4 characters) becomes "00." + year.
QString dateMakeShown(const QString &stored);
// cDateTech / cDateEmis as stored: trimmed, a lone "." is empty.
QString optionalDateStored(const QString &text);

// A number field's text as stored: group separators and every "-" removed,
// "0" when nothing is left.
QString numberStored(const QString &text);

// Prices and leasing amounts hold at most this many digits (group separators
// not counted).
constexpr int kMoneyDigits = 10;
// Text a money field may hold while typing: an optional leading "-", digits
// and group separators, at most kMoneyDigits digits.
bool moneyAcceptable(const QString &text);
// A whole number for a field; grouped thousands when group is set ("1 250 000").
QString numberShown(const QString &stored, bool group);
// The absolute value of a number field's text (leave rule), kept grouped when group.
QString numberAbsolute(const QString &text, bool group);

// Description limit from the setting carMemoMaxChar (250 when not a number).
int memoLimit(const QString &setting);
// Line breaks become blanks; longer texts are cut to the limit.
QString normaliseDescription(const QString &text, int limit);

// The currency symbol of a currency list text: the part after the first "|".
QString currencySymbol(const QString &shown);

// The required fields of a vehicle as the editor shows them.
struct Required {
    QString make, model, typeText, body, dateMake, doors, color, fuel, km, kmUnit;
};
// Dictionary keys of the empty required fields, in the order of the message.
QStringList requiredMissing(const Required &fields);

// The VIN as the field takes it: ASCII letters in upper case and digits;
// anything else (blanks, punctuation, other letters) is dropped.
QString vinFiltered(const QString &text);

// Request text of a portal page from its parameter setting ("name=column,...").
// column gives the buffer's text of a column. priceCheck: "loclang" is known
// and an empty value stops the request (empty result, *stopped set); for the
// VIN check empty values are left out. Names and values are form-encoded;
// every pair ends with "&".
QString portalQueryBuild(const QString &setting, const std::function<QString(const QString &)> &column,
                         const QString &userId, const QString &language, bool priceCheck,
                         bool *stopped = nullptr);
// The text between the VIN result markers, empty when they are missing.
QString vinResultText(const QString &pageText);

} // namespace carfields
