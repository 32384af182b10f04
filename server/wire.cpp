/*
 * Reads a command's form body into name and value pairs and writes answers. Each piece is checked
 * as clean form text before it is decoded from Windows-1250, and the first bad piece or one beyond
 * kMaxParams refuses the whole body with an error and no parameters. For an upload, the part
 * before the first blank line is the form and the rest is the file.
 */
#include "wire.h"

#include "platform/codec.h"

namespace wire {

namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Form text: printable ASCII without blanks, every "%" starting an escape of two hex digits.
bool cleanFormText(const QByteArray &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // A byte of 0x80 or above fails one of these two tests whether char is signed or not.
        if (c <= ' ' || c > '~')
            return false;
        if (c == '%') {
            // The escape needs two more bytes: "a%4" (size 3) fails at i = 1 because 3 >= 3, while
            // "%41" passes.
            if (i + 2 >= text.size() || !isHex(text.at(i + 1)) || !isHex(text.at(i + 2)))
                return false;
            i += 2;
        }
    }
    return true;
}

} // namespace

QString Request::value(const QString &name) const
{
    for (const auto &p : params)
        if (p.first == name)
            return p.second;
    return {};
}

bool Request::has(const QString &name) const
{
    for (const auto &p : params)
        if (p.first == name)
            return true;
    return false;
}

Request parseRequest(const QByteArray &body, bool upload)
{
    Request r;
    QByteArray form = body;
    if (upload) {
        // The first "\n\n" splits the body, so the file's bytes may hold any further blank lines.
        const qsizetype gap = body.indexOf("\n\n");
        if (gap < 0) {
            r.error = QStringLiteral("upload without its blank line");
            return r;
        }
        form = body.left(gap);
        r.file = body.mid(gap + 2);
        r.hasFile = true;
    }
    // The placement commands end their body with one more "&": empty pieces are no parameters.
    for (const QByteArray &piece : form.split('&')) {
        if (piece.isEmpty())
            continue;
        const qsizetype eq = piece.indexOf('=');
        const QByteArray name = eq < 0 ? piece : piece.left(eq);
        // A piece without "=" is a name with an empty value.
        const QByteArray value = eq < 0 ? QByteArray() : piece.mid(eq + 1);
        if (name.isEmpty() || name.size() > kMaxNameLength || !cleanFormText(name) || !cleanFormText(value)) {
            r.error = QStringLiteral("malformed parameter");
            r.params.clear();
            return r;
        }
        // The check comes before the append, so exactly 500 parameters are accepted and a 501st
        // refuses the body.
        if (r.params.size() == kMaxParams) {
            r.error = QStringLiteral("too many parameters");
            r.params.clear();
            return r;
        }
        r.params.append({cp1250::formDecode(name), cp1250::formDecode(value)});
    }
    return r;
}

QByteArray answer(const Pairs &values)
{
    QByteArray out;
    for (const auto &p : values) {
        if (!out.isEmpty())
            out += ';';
        // Names are encoded as well as values, and pairs are joined with ";" with none at the end;
        // an empty list gives an empty answer.
        out += cp1250::formEncode(p.first) + '=' + cp1250::formEncode(p.second);
    }
    return out;
}

} // namespace wire
