#pragma once
// The portal's wire format on the program's side, as plain functions: the
// request body, the decoding of answers (with the faults a broken value
// shows), cookies from the answer's header lines, the masking of passwords
// for the diagnostic views, and the small number and time rules of the
// answers. TfUpdate builds on them; tests reach them without a network.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <utility>

class NameValueList;

namespace portal {

// Ordered (name, value) pairs of a request, values as the caller gave them.
using Params = QList<QPair<QString, QString>>;
// The portal client's cookies, (name, value) in order of first arrival.
using Cookies = QList<std::pair<QString, QString>>;

// How a post is sent and its answer read.
enum class Kind {
    Command = 1,       // name=value answer
    List = 2,          // one record per line, decoded by the caller
    File = 3,          // the answer is a file's bytes
    CommandClosed = 6, // a command whose body ends with "&"
};

// name=value joined by "&", every name and value form-encoded (Windows-1250),
// and "&" at the end for Kind::CommandClosed.
QByteArray requestBody(const Params &params, Kind kind);

// A value that could not be form-decoded: its raw text and what was wrong.
struct DecodeFault {
    QString name;
    QString raw;        // the value as received
    QString characters; // the offending characters ("%zz", "%" at the end ...)
    int position = 0;   // 1-based position of the "%" in the raw value
};

// Strict form decoding: "+" a blank, "%%" a "%", "%xx" a byte; any other "%"
// is a fault (the first one is reported). Windows-1250 bytes to text.
bool formDecodeStrict(const QByteArray &raw, QString *decoded, DecodeFault *fault);

// Decodes a command answer into values: pairs split at the separator and at
// line breaks, the name before the first "=", the first occurrence of a name
// counts (names without regard to letter case). A value that cannot be
// decoded stays as received and its fault is returned. Empty pieces and
// pieces without a name are skipped.
QList<DecodeFault> decodeAnswer(const QByteArray &text, NameValueList &values, char separator = ';');

// Lines of a list answer: empty for an empty answer or "nodata"; blank lines dropped.
QList<QByteArray> listLines(const QByteArray &text);

// "." becomes ","; digits stay, the first "," stays, a sign only before any
// digit or sign; everything else goes. " -1.234,5 Kč" -> "-1,2345".
QString numberClean(const QString &text);
// An answer value for use: quotes, apostrophes and backquotes removed; the
// numeric form goes through numberClean and is "0" when nothing is left.
QString answerValueClean(const QString &value, bool numeric);
// A record line of a list answer: name=value pairs separated by ";", every
// non-empty piece with a name and "=", at least one pair.
bool isNameValueLine(const QByteArray &line);

// Reads the cookies of an answer's header lines ("Set-Cookie: a=1; path=/"):
// a known name takes the new value, a new one is appended.
void mergeSetCookies(Cookies &cookies, const QList<QByteArray> &headerLines);
// The value of the Cookie line: "a=1; b=2; " (empty without cookies).
QByteArray cookieHeader(const Cookies &cookies);

// Request and answer values as the diagnostic views show them: passwords as
// asterisks (password, passwordnew, partner passwords "export.*" after the
// "|").
bool isPasswordName(const QString &name);
QString maskedValue(const QString &name, const QString &value);
// A raw body or answer text with the same values masked (pairs split at
// "&", ";" and line breaks; everything else kept as it stands).
QByteArray maskedWireText(const QByteArray &text);

// The first pair of a session-check answer: true when its name is RESULT
// (any letter case); value is its number (-1 when not a number).
bool sessionCheckResult(const QByteArray &answer, int *value);

// The server's local time "dd.mm.yyyy hh:nn" (Prague, with summer time) as
// UTC. A field that is not a number counts as 1. Invalid when the date or
// the time does not exist.
QDateTime pragueTimeToUtc(const QString &text);

// Settings of the proxy: the port as a number (0 when it is not one).
int proxyPortFromSetting(const QString &text);

} // namespace portal
