#include "platform/czechnumber.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace czech {

QString groupDigits(qint64 value)
{
    const quint64 magnitude = value < 0 ? quint64(-(value + 1)) + 1 : quint64(value);
    const QString digits = QString::number(magnitude);
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (value < 0)
        out += u'-';
    for (qsizetype i = 0; i < digits.size(); ++i) {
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
    const QString fixed = QString::number(std::fabs(value), 'f', decimals); // "C" locale: digits and "."
    const qsizetype dot = fixed.indexOf(u'.');
    const QString whole = dot < 0 ? fixed : fixed.left(dot);
    bool ok = false;
    QString out = groupDigits(whole.toLongLong(&ok));
    if (!ok)
        out = whole;
    if (dot >= 0)
        out += u',' + fixed.mid(dot + 1);
    // "-0,0" is no number anybody writes.
    const bool nonZero = std::any_of(fixed.begin(), fixed.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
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
        out += QStringView(text).mid(done, m.capturedStart(1) - done);
        out += ok ? groupDigits(v) : m.captured(1);
        done = m.capturedEnd(1);
    }
    out += QStringView(text).mid(done);
    return out;
}

} // namespace czech
