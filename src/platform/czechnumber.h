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

} // namespace czech
