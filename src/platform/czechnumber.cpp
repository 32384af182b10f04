/*
 * Converts numbers between the database's plain form (digits, an optional minus, a dot) and the
 * Czech written form with non-breaking-space groups and a decimal comma. groupDigits does the
 * grouping that number, groupNumbers, shown and wholeShown all end in. plainNumber strips blanks
 * and unifies the decimal point, so read, stored and shown accept the same typed input. The only
 * state kept between calls is the compiled regular expressions.
 */
#include "platform/czechnumber.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace czech {

QString groupDigits(qint64 value)
{
    // Negating the smallest qint64 would overflow, so the magnitude is built in unsigned
    // arithmetic as -(value+1)+1: for -12500 that is 12499 + 1 = 12500.
    const quint64 magnitude = value < 0 ? quint64(-(value + 1)) + 1 : quint64(value);
    const QString digits = QString::number(magnitude);
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (value < 0)
        out += u'-';
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit whose count of remaining digits is a multiple of
        // three: "1250000" has 7 digits, so one goes in at i=1 (6 left) and at i=4 (3 left),
        // giving "1 250 000".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QChar(kGroup);
        out += digits.at(i);
    }
    return out;
}

QString number(double value, int decimals)
{
    if (!std::isfinite(value))
        return {};
    decimals = std::clamp(decimals, 0, 9);
    // Rounding is done on the magnitude; the sign is added back at the end, so groupDigits only
    // ever gets the non-negative whole part.
    const QString fixed = QString::number(std::fabs(value), 'f', decimals); // "C" locale: digits and "."
    const qsizetype dot = fixed.indexOf(u'.');
    const QString whole = dot < 0 ? fixed : fixed.left(dot);
    bool ok = false;
    QString out = groupDigits(whole.toLongLong(&ok));
    // A whole part too large for qint64 fails the conversion and is kept ungrouped.
    if (!ok)
        out = whole;
    if (dot >= 0)
        out += u',' + fixed.mid(dot + 1);
    // "-0,0" is no number anybody writes.
    const bool nonZero = std::any_of(fixed.begin(), fixed.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    // -0.04 with one decimal rounds to "0.0", which has no digit from 1 to 9, so it comes back as
    // "0,0" with no sign.
    return value < 0 && nonZero ? u'-' + out : out;
}

QString groupNumbers(const QString &text)
{
    // Groups of three after one to three digits with one separator kind, or four digits and more.
    static const QRegularExpression numberRun(QStringLiteral(
        "(?<![\\p{L}\\p{N}_.,])(\\d{1,3}(?:([,. '\\x{00a0}\\x{202f}])\\d{3})(?:\\2\\d{3})*|\\d{4,})(?![\\p{L}\\p{N}_]|[.,]\\d)"));
    QString out;
    qsizetype done = 0;
    auto it = numberRun.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString digits = m.captured(1);
        digits.removeIf([](QChar c) { return !c.isDigit(); });
        bool ok = false;
        const qint64 v = digits.toLongLong(&ok);
        // Text between matches is copied unchanged; done marks the end of the last run replaced.
        out += QStringView(text).mid(done, m.capturedStart(1) - done);
        // A run too long for qint64 stays exactly as written.
        out += ok ? groupDigits(v) : m.captured(1);
        done = m.capturedEnd(1);
    }
    out += QStringView(text).mid(done);
    return out;
}

namespace {

// Digits, an optional sign and one decimal point ("." or ","), the blanks
// taken out; empty when the text is no plain number.
QString plainNumber(const QString &text)
{
    QString t = text.trimmed();
    // Plain, non-breaking and narrow spaces all go, so "365 000" becomes "365000" before the
    // pattern check.
    t.removeIf([](QChar c) { return c == u' ' || c == kGroup || c == u'\u202f'; });
    // Accepts forms such as "-12", "5,", ".5" and "5.20"; a second decimal point or any letter
    // fails.
    static const QRegularExpression plain(QStringLiteral("^-?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    if (!plain.match(t).hasMatch())
        return {};
    return t.replace(u',', u'.');
}

} // namespace

QString shown(const QString &stored)
{
    const QString plain = plainNumber(stored);
    if (plain.isEmpty())
        return stored.trimmed();
    const qsizetype dot = plain.indexOf(u'.');
    // The decimals shown are the decimals stored: "5.20" gives 2 and is shown "5,20".
    const int decimals = dot < 0 ? 0 : int(plain.size() - dot - 1);
    bool ok = false;
    // Whole numbers skip double, so long integers keep every digit. "365." counts as whole: dot is
    // 3, decimals 0, and left(3) gives "365".
    if (decimals == 0) {
        const qint64 whole = plain.left(dot < 0 ? plain.size() : dot).toLongLong(&ok);
        if (ok)
            return groupDigits(whole);
        return stored.trimmed();
    }
    const double v = plain.toDouble(&ok);
    return ok ? number(v, decimals) : stored.trimmed();
}

QString wholeShown(const QString &stored)
{
    bool ok = false;
    const double v = read(stored, &ok);
    // qRound64 rounds halves away from zero, so "365000.5" is shown as "365 001".
    return ok ? groupDigits(qRound64(v)) : stored.trimmed();
}

double read(const QString &typed, bool *ok)
{
    const QString plain = plainNumber(typed);
    bool good = false;
    // An empty result from plainNumber means the text was no number; it reads as 0 with ok false.
    const double v = plain.isEmpty() ? 0.0 : plain.toDouble(&good);
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

QString stored(const QString &typed)
{
    const QString plain = plainNumber(typed);
    if (plain.isEmpty())
        return typed.trimmed();
    QString out = plain;
    // "5," becomes "5." after plainNumber and then "5"; ".5" becomes "0.5" and "-.5" becomes
    // "-0.5".
    if (out.endsWith(u'.'))
        out.chop(1);
    if (out.startsWith(u'.'))
        out.prepend(u'0');
    else if (out.startsWith(QLatin1String("-.")))
        out.insert(1, u'0');
    return out;
}

} // namespace czech
