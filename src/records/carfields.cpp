/*
 * Helpers for the vehicle record's fields, each a pure function of its arguments. Month-and-year
 * dates are split, checked, stepped and stored as "MM.YYYY". Numbers and money are stored without
 * signs or separators and shown digit-grouped. Descriptions are flattened to one line, and the
 * required fields are checked by returning their text keys. A portal request string is built from
 * a "name=field" setting list, and VINs are filtered and cut out of a result page.
 */
#include "records/carfields.h"

#include "core/textformat.h"
#include "platform/codec.h"
#include "platform/czechnumber.h"


namespace carfields {

// Without a dot, fixed positions are assumed: month is the first two characters and the year
// starts at index 3, so "05 2010" gives "05" and "2010".
void monthYearParts(const QString &text, QString *month, QString *year)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        *month = text.left(2).trimmed();
        *year = text.mid(3).trimmed();
        return;
    }
    *month = text.left(dot).trimmed();
    *year = text.mid(dot + 1).trimmed();
}

// A rule starting with 'x' (either case) makes the date required; the number after it is how many
// years past currentYear are allowed, so "x1" in 2024 allows up to 2025. Each error ends with '|'.
MonthYear monthYearCheck(const QString &text, const QString &rule, int currentYear,
                         const QString &badMonthText, const QString &badYearText)
{
    MonthYear r;
    r.text = text;
    const bool required = rule.startsWith(QLatin1Char('x'), Qt::CaseInsensitive);
    const int ahead = rule.mid(1).toInt();
    QString m, y;
    monthYearParts(text, &m, &y);
    // An empty optional date passes unchanged, with no errors.
    if (m.isEmpty() && y.isEmpty() && !required)
        return r;
    bool monthOk = false, yearOk = false;
    int month = m.toInt(&monthOk);
    int year = y.toInt(&yearOk);
    // An empty required date uses -1 for both parts. Month -1 fails the 0–12 check and year -1
    // fails the 1900 check, giving both errors and the text ".".
    if (m.isEmpty() && y.isEmpty()) {
        month = year = -1;
        monthOk = yearOk = true;
    }
    // Month 00 passes only when the date is required.
    const int minMonth = required ? 0 : 1;
    if (!monthOk || month < minMonth || month > 12) {
        r.errors += fmt(QStringLiteral("%s (%d - 12)."), badMonthText, minMonth) + QLatin1Char('|');
        if (!monthOk)
            month = -1;
    }
    // Two-digit years pivot at 50: "3.98" becomes 1998, and "3.07" becomes 2007.
    if (yearOk && year >= 51 && year <= 99)
        year += 1900;
    else if (yearOk && year >= 0 && year <= 50)
        year += 2000;
    const int maxYear = currentYear + ahead;
    // A numeric year out of range is reported but kept in the text; only a non-number is blanked.
    if (!yearOk || year < 1900 || year > maxYear) {
        r.errors += fmt(QStringLiteral("%s (1900 - %d)."), badYearText, maxYear) + QLatin1Char('|');
        if (!yearOk)
            year = -1;
    }
    // Zero-padded, so month 3 and year 2010 give "03.2010".
    const QString ms = month < 0 ? QString() : QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
    const QString ys = year < 0 ? QString() : QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
    r.text = ms + QLatin1Char('.') + ys;
    return r;
}

// Shifts the year by delta and clamps it to 1900..currentYear. limit is 1 or -1 when a bound was
// hit, and the month text is kept as is. For example, "05.2023" plus 2 in 2024 gives "05.2024"
// with limit 1; a non-numeric year counts as 0.
YearStep yearStep(const QString &text, int delta, int currentYear)
{
    QString m, y;
    monthYearParts(text, &m, &y);
    YearStep r;
    int year = y.toInt() + delta;
    if (year > currentYear) {
        year = currentYear;
        r.limit = 1;
    } else if (year < 1900) {
        year = 1900;
        r.limit = -1;
    }
    r.text = m + QLatin1Char('.') + QString::number(year);
    return r;
}

// A four-character stored value is year only, so "2010" is shown as "00.2010".
QString dateMakeShown(const QString &stored)
{
    if (stored.size() == 4)
        return QStringLiteral("00.") + stored;
    return stored;
}

// "." is what an empty date checks to, and it is stored as empty.
QString optionalDateStored(const QString &text)
{
    const QString t = text.trimmed();
    return t == QLatin1String(".") ? QString() : t;
}

namespace {

// Puts czech::kGroup before each three-digit block counted from the right, so for "1234567"
// separators go before index 1 and index 4.
QString grouped(const QString &digits)
{
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QChar(czech::kGroup);
        out += digits.at(i);
    }
    return out;
}
} // namespace

// Every minus sign and every plain, no-break and narrow no-break space is dropped, so "-12 500" is
// stored as "12500"; empty text is stored as "0".
QString numberStored(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char('-'));
    t.remove(QLatin1Char(' '));
    t.remove(QChar(0x00A0));
    t.remove(QChar(0x202F));
    t = t.trimmed();
    return t.isEmpty() ? QStringLiteral("0") : t;
}

// Only digits and those three spaces are allowed, with a minus only as the first character; empty
// text passes.
bool moneyAcceptable(const QString &text)
{
    int digits = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == QLatin1Char('-') && i == 0)
            continue;
        else if (c != QLatin1Char(' ') && c != QChar(0x00A0) && c != QChar(0x202F))
            return false;
    }
    // Separators are free, but a field is not a place for a page of blanks.
    return digits <= kMoneyDigits && text.size() <= 2 * kMoneyDigits;
}

// Text that does not parse as a whole number is returned trimmed, or "0" when blank. A negative
// number keeps its sign outside the grouping.
QString numberShown(const QString &stored, bool group)
{
    bool ok = false;
    const qlonglong n = stored.trimmed().toLongLong(&ok);
    if (!ok)
        return stored.trimmed().isEmpty() ? QStringLiteral("0") : stored.trimmed();
    const QString s = QString::number(n);
    if (!group)
        return s;
    return n < 0 ? QStringLiteral("-") + grouped(s.mid(1)) : grouped(s);
}

// Minus signs are removed; when no digits remain, the rest of the text is returned trimmed.
QString numberAbsolute(const QString &text, bool group)
{
    QString t = text;
    t.remove(QLatin1Char('-'));
    const QString digits = digitsOnly(t);
    if (digits.isEmpty())
        return t.trimmed();
    return group ? grouped(digits) : digits;
}

// Falls back to 250 when the setting is not a positive integer.
int memoLimit(const QString &setting)
{
    bool ok = false;
    const int n = setting.trimmed().toInt(&ok);
    return ok && n > 0 ? n : 250;
}

// "\r\n" is replaced first so that it becomes one space rather than two; a negative limit means no
// truncation.
QString normaliseDescription(const QString &text, int limit)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
    t.replace(QChar::LineSeparator, QLatin1Char(' '));
    if (limit >= 0 && t.size() > limit)
        t.truncate(limit);
    return t;
}

// The text after the first '|', or the whole text when there is none.
QString currencySymbol(const QString &shown)
{
    const qsizetype bar = shown.indexOf(QLatin1Char('|'));
    return bar < 0 ? shown : shown.mid(bar + 1);
}

// Keys come in a fixed order; the model counts as present when either model or typeText is filled,
// and the date is missing only when both its parts are empty.
QStringList requiredMissing(const Required &f)
{
    QStringList keys;
    auto need = [&keys](const QString &v, const char *key) {
        if (v.trimmed().isEmpty())
            keys << QString::fromLatin1(key);
    };
    need(f.make, "mCar.CarSign");
    if (f.model.trimmed().isEmpty() && f.typeText.trimmed().isEmpty())
        keys << QStringLiteral("mCar.CarModel");
    need(f.body, "mCar.CarSkeleton");
    QString m, y;
    monthYearParts(f.dateMake, &m, &y);
    if (m.isEmpty() && y.isEmpty())
        keys << QStringLiteral("mCar.CarDateMake");
    need(f.doors, "mCar.CarDoors");
    need(f.color, "mCar.CarColor");
    need(f.fuel, "mCar.CarFuel");
    need(f.km, "mCar.CarKM");
    need(f.kmUnit, "mCar.CarKMT");
    return keys;
}

// The setting is a comma list of "name=field"; entries without '=' are skipped. cuid takes userId,
// csignmodsh takes the first word of cSignMod, and loclang maps to the language only in a price
// check.
QString portalQueryBuild(const QString &setting, const std::function<QString(const QString &)> &column,
                         const QString &userId, const QString &language, bool priceCheck, bool *stopped)
{
    if (stopped)
        *stopped = false;
    QString request;
    for (const QString &entry : setting.split(QLatin1Char(','))) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = entry.left(eq).trimmed();
        const QString field = entry.mid(eq + 1).trimmed();
        const QString lower = field.toLower();
        QString value;
        if (lower == QLatin1String("cuid"))
            value = userId;
        else if (lower == QLatin1String("csignmodsh"))
            value = column(QStringLiteral("cSignMod")).section(QLatin1Char(' '), 0, 0);
        else if (priceCheck && lower == QLatin1String("loclang"))
            value = language.toLower();
        else
            value = column(field);
        // An empty value drops just its entry, but in a price check it stops the whole build with
        // an empty result and *stopped set.
        if (value.isEmpty()) {
            if (priceCheck) {
                if (stopped)
                    *stopped = true;
                return QString();
            }
            continue;
        }
        // Form-encoded as the portal client encodes, so "&", "=" and "+" in a value never split it.
        request += QString::fromLatin1(cp1250::formEncode(name) + '=' + cp1250::formEncode(value) + '&');
    }
    return request;
}

// Keeps ASCII letters and digits and upper-cases a–z, so "ab-12 c" becomes "AB12C".
QString vinFiltered(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
            out += c;
        else if (u >= 'a' && u <= 'z')
            out += QChar(u - 'a' + 'A');
    }
    return out;
}

// The text between the first begin marker and the next end marker; empty when either marker is
// missing.
QString vinResultText(const QString &pageText)
{
    static const QString begin = QStringLiteral("**VINRESULT**");
    static const QString end = QStringLiteral("**VINRESULTEND**");
    const qsizetype b = pageText.indexOf(begin);
    if (b < 0)
        return QString();
    const qsizetype from = b + begin.size();
    const qsizetype e = pageText.indexOf(end, from);
    if (e < 0)
        return QString();
    return pageText.mid(from, e - from);
}

} // namespace carfields
