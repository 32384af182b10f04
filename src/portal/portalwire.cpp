/*
 * Pure helpers for the portal's wire format that keep no state between calls. Requests are built
 * by requestBody; command answers pass through decodeAnswer and list answers through listLines,
 * with values checked by formDecodeStrict and tidied by answerValueClean. Cookies are kept across
 * posts by mergeSetCookies and sent back through cookieHeader. The masking functions rewrite text
 * for display only. Every conversion goes through the cp1250 codec, so wire bytes are
 * Windows-1250.
 */
#include "portal/portalwire.h"

#include "core/ts.h"
#include "platform/codec.h"

#include <QTimeZone>

namespace portal {

QByteArray requestBody(const Params &params, Kind kind)
{
    QByteArray body;
    for (const auto &[name, value] : params) {
        if (!body.isEmpty())
            body += '&';
        body += cp1250::formEncode(name);
        body += '=';
        body += cp1250::formEncode(value);
    }
    if (kind == Kind::CommandClosed)
        body += '&';
    return body;
}

bool formDecodeStrict(const QByteArray &raw, QString *decoded, DecodeFault *fault)
{
    // A negative result means success; otherwise it is the offset of the offending "%".
    const qsizetype at = cp1250::formDecodeStrict(raw, decoded);
    if (at < 0)
        return true;
    if (fault) {
        fault->raw = cp1250::toUnicode(raw);
        // Up to three bytes from the "%": for "ab%zz" the offset is 2, characters "%zz" and
        // position 3; for "ab%" only "%" is left.
        fault->characters = cp1250::toUnicode(raw.mid(at, 3));
        fault->position = int(at) + 1;
    }
    return false;
}

QList<DecodeFault> decodeAnswer(const QByteArray &text, NameValueList &values, char separator)
{
    QList<DecodeFault> faults;
    QByteArray normalised = text;
    // CR becomes LF and then LF the separator, so CRLF gives two separators and an empty piece,
    // which is skipped.
    normalised.replace('\r', '\n');
    normalised.replace('\n', separator);
    for (const QByteArray &piece : normalised.split(separator)) {
        if (piece.trimmed().isEmpty())
            continue;
        const qsizetype eq = piece.indexOf('=');
        const QString name = cp1250::toUnicode(eq < 0 ? piece : piece.left(eq)).trimmed();
        // A name already in values, from an earlier piece or from before the call, is skipped, so
        // the first occurrence counts.
        if (name.isEmpty() || values.contains(name))
            continue;
        // A piece without "=" gives its name with an empty value.
        const QByteArray raw = eq < 0 ? QByteArray() : piece.mid(eq + 1);
        QString value;
        DecodeFault fault;
        if (!formDecodeStrict(raw, &value, &fault)) {
            fault.name = name;
            faults << fault;
            value = fault.raw;
        }
        values.set(name, value);
    }
    return faults;
}

QList<QByteArray> listLines(const QByteArray &text)
{
    QList<QByteArray> lines;
    // "nodata" is matched exactly after trimming, in lower case only.
    if (text.trimmed().isEmpty() || text.trimmed() == "nodata")
        return lines;
    QByteArray normalised = text;
    normalised.replace('\r', '\n');
    for (const QByteArray &line : normalised.split('\n'))
        if (!line.trimmed().isEmpty())
            lines << line;
    return lines;
}

QString numberClean(const QString &text)
{
    QString in = text;
    // Both "." and "," act as the decimal mark and only the first survives, so "1.000.000" becomes
    // "1,000000".
    in.replace(QLatin1Char('.'), QLatin1Char(','));
    QString out;
    bool comma = false;
    bool started = false; // a digit or sign kept
    for (const QChar c : std::as_const(in)) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            out += c;
            started = true;
        } else if (c == QLatin1Char(',')) {
            if (!comma)
                out += c;
            comma = true;
        } else if ((c == QLatin1Char('+') || c == QLatin1Char('-')) && !started) {
            out += c;
            started = true;
        }
    }
    return out;
}

bool isNameValueLine(const QByteArray &line)
{
    int pairs = 0;
    for (const QByteArray &piece : line.split(';')) {
        if (piece.trimmed().isEmpty())
            continue;
        // indexOf at or below zero refuses both a piece without "=" and one with an empty name
        // such as "=x".
        if (piece.indexOf('=') <= 0)
            return false;
        ++pairs;
    }
    return pairs > 0;
}

QString answerValueClean(const QString &value, bool numeric)
{
    QString v = value;
    v.remove(QLatin1Char('"'));
    v.remove(QLatin1Char('\''));
    v.remove(QLatin1Char('`'));
    if (!numeric)
        return v;
    v = numberClean(v);
    // A numeric value with nothing usable left, such as "'n/a'", becomes "0".
    return v.isEmpty() ? QStringLiteral("0") : v;
}

void mergeSetCookies(Cookies &cookies, const QList<QByteArray> &headerLines)
{
    for (const QByteArray &line : headerLines) {
        if (!line.toLower().startsWith("set-cookie:"))
            continue;
        // 11 is the length of "set-cookie:"; the header name was compared in lower case, so any
        // letter case matches.
        const QByteArray rest = line.mid(11);
        const qsizetype eq = rest.indexOf('=');
        if (eq < 0)
            continue;
        const QString name = QString::fromLatin1(rest.left(eq)).trimmed();
        if (name.isEmpty())
            continue;
        QByteArray value = rest.mid(eq + 1);
        // Attributes after the first ";" (path, expiry) are dropped.
        if (const qsizetype semi = value.indexOf(';'); semi >= 0)
            value.truncate(semi);
        const QString v = QString::fromLatin1(value).trimmed();
        bool known = false;
        // Every entry with that name is updated, not just the first.
        for (auto &cookie : cookies)
            if (cookie.first == name) {
                cookie.second = v;
                known = true;
            }
        if (!known)
            cookies.append({name, v});
    }
}

QByteArray cookieHeader(const Cookies &cookies)
{
    QByteArray line;
    for (const auto &[name, value] : cookies)
        line += name.toLatin1() + '=' + value.toLatin1() + "; ";
    return line;
}

bool isPasswordName(const QString &name)
{
    return name.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("passwordnew"), Qt::CaseInsensitive) == 0 ||
           name.startsWith(QLatin1String("export."), Qt::CaseInsensitive);
}

QString maskedValue(const QString &name, const QString &value)
{
    if (!isPasswordName(name))
        return value;
    if (name.startsWith(QLatin1String("export."), Qt::CaseInsensitive)) {
        // A partner account: "login|password", only the password is hidden.
        const qsizetype bar = value.indexOf(QLatin1Char('|'));
        if (bar < 0)
            return value;
        // Only the part after the first "|" is starred: "abc|secret" gives "abc|******"; a value
        // without "|" is returned as it is.
        return value.left(bar + 1) + QString(value.size() - bar - 1, QLatin1Char('*'));
    }
    // The star count equals the value's length.
    return QString(value.size(), QLatin1Char('*'));
}

QByteArray maskedWireText(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    qsizetype start = 0;
    const auto isSeparator = [](char c) { return c == '&' || c == ';' || c == '\n' || c == '\r' || c == '#'; };
    // The loop runs one past the end so the piece after the last separator is handled too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isSeparator(text.at(i)))
            continue;
        const QByteArray piece = text.mid(start, i - start);
        const qsizetype eq = piece.indexOf('=');
        // The name is decoded leniently only to compare it; its bytes are copied out as sent.
        const QString name = eq < 0 ? QString() : cp1250::formDecode(piece.left(eq)).trimmed();
        if (eq >= 0 && isPasswordName(name)) {
            const QByteArray raw = piece.mid(eq + 1);
            QString clear;
            // With no fault wanted, an undecodable value is masked from its raw text.
            if (!formDecodeStrict(raw, &clear, nullptr))
                clear = cp1250::toUnicode(raw);
            out += piece.left(eq + 1) + cp1250::formEncode(maskedValue(name, clear));
        } else {
            out += piece;
        }
        if (i < text.size())
            out += text.at(i);
        start = i + 1;
    }
    return out;
}

bool sessionCheckResult(const QByteArray &answer, int *value)
{
    // Only the text before the first "=" is the name: "RESULT=3;x=1" gives 3.
    const qsizetype eq = answer.indexOf('=');
    if (eq < 0)
        return false;
    const QByteArray name = answer.left(eq).trimmed();
    if (name.toUpper() != "RESULT")
        return false;
    QByteArray rest = answer.mid(eq + 1);
    if (const qsizetype semi = rest.indexOf(';'); semi >= 0)
        rest.truncate(semi);
    bool ok = false;
    const int n = rest.trimmed().toInt(&ok);
    // A non-numeric value still returns true, with -1.
    if (value)
        *value = ok ? n : -1;
    return true;
}

QDateTime pragueTimeToUtc(const QString &text)
{
    const auto field = [&text](int from, int length) {
        bool ok = false;
        const int n = text.mid(from, length).toInt(&ok);
        return ok ? n : 1;
    };
    // Fields are read at fixed offsets from "dd.mm.yyyy hh:nn"; a month of 13 makes the date
    // invalid.
    const QDate date(field(6, 4), field(3, 2), field(0, 2));
    // Seconds are not read: "05.03.2024 14:30" is winter time in Prague and gives 13:30 UTC.
    const QTime time(field(11, 2), field(14, 2));
    if (!date.isValid() || !time.isValid())
        return {};
    const QTimeZone prague(QByteArrayLiteral("Europe/Prague"));
    // Without the zone in the time-zone database a fixed UTC+1 is used, which knows no summer
    // time.
    const QDateTime local(date, time, prague.isValid() ? prague : QTimeZone(3600));
    if (!local.isValid())
        return {};
    return local.toUTC();
}

int proxyPortFromSetting(const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    // "0", negatives and anything above 65535 give 0; " 8080 " gives 8080.
    return ok && port > 0 && port <= 65535 ? port : 0;
}

} // namespace portal
