#pragma once
// Numbers as Czech writes them, whatever the system's regional settings:
// thousands grouped with a non-breaking space ("1 250 000"), a decimal comma
// ("5,6"). Prices and mileage on paper, in exports and in the lists.
#include <QString>

namespace czech {

// The grouping character: a non-breaking space, so a number never breaks
// over two lines.
inline constexpr char16_t kGroup = u'\u00a0';

// A whole number grouped by thousands: 1250000 -> "1 250 000", -12500 -> "-12 500".
QString groupDigits(qint64 value);
// A number with that many decimals (rounded), grouped, with a decimal comma.
QString number(double value, int decimals = 0);
// Every whole number standing alone in a text grouped by thousands: runs of
// four or more digits, and digits already grouped by a system's separator
// ("2,200,000", "2.200.000", "2 200 000"). Digits inside a word or next to a
// decimal part ("TMB123456", "03.2019", "1,6") stay as they are.
QString groupNumbers(const QString &text);

// A number as the database keeps it ("365000", "5.2", "-12", "5,2") in the
// Czech form ("365 000", "5,2"), with as many decimals as it was stored with;
// a text that is no number comes back as it is (trimmed).
QString shown(const QString &stored);
// A price as the database keeps it, whole and grouped ("365000", "365000.0"
// -> "365 000"); a text that is no number comes back as it is (trimmed).
QString wholeShown(const QString &stored);
// What a user typed, read the Czech way: blanks (plain, non-breaking, narrow)
// group thousands, a comma or a dot is the decimal point ("365 000" -> 365000,
// "5,2" -> 5.2). *ok is false for anything else (letters, two decimal points).
double read(const QString &typed, bool *ok = nullptr);
// A typed number in the database's form ("5,2" -> "5.2", "365 000" -> "365000"),
// keeping the decimals typed; a text that is no number comes back trimmed.
QString stored(const QString &typed);

} // namespace czech
