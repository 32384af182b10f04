/*
 * Expands printf-style conversions in a format string by walking it one character at a time and
 * taking the next argument from the list for each conversion it recognises. digitsOnly keeps only
 * the characters for which isDigit() is true.
 */
#include "core/textformat.h"

QString formatText(const QString &format, const QVariantList &args)
{
    QString out;
    out.reserve(format.size() + 16);
    int next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A lone '%' at the very end of the format is copied as plain text.
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        if (format.at(i + 1) == '%') {
            out += '%';
            ++i;
            continue;
        }
        // %[-][width][.prec]conv
        qsizetype j = i + 1;
        bool left = false;
        if (j < format.size() && format.at(j) == '-') { left = true; ++j; }
        int width = 0;
        while (j < format.size() && format.at(j).isDigit()) width = width * 10 + format.at(j++).digitValue();
        int prec = -1;
        if (j < format.size() && format.at(j) == '.') {
            ++j;
            prec = 0;
            while (j < format.size() && format.at(j).isDigit()) prec = prec * 10 + format.at(j++).digitValue();
        }
        // A conversion cut off by the end of the format, as in "total %5", is copied unchanged and
        // scanning stops.
        if (j >= format.size()) { out += format.mid(i); break; }
        const QChar conv = format.at(j).toLower();
        // Arguments that run out become an empty QVariant, so a surplus "%d" prints "0" and "%s"
        // prints nothing.
        const QVariant v = next < args.size() ? args.at(next) : QVariant();
        QString piece;
        switch (conv.unicode()) {
        case 's': piece = v.toString(); if (prec >= 0) piece = piece.left(prec); break;
        case 'd': case 'u': case 'x': {
            // The precision of an integer is its minimum number of digits, padded with zeros.
            const qlonglong n = v.toLongLong();
            // Taking the magnitude in unsigned arithmetic keeps the smallest qlonglong from
            // overflowing. For example, -5 with "%.3d" gives "5", then "005", then "-005".
            const qulonglong magnitude = n < 0 ? 0 - qulonglong(n) : qulonglong(n);
            piece = QString::number(magnitude, conv == 'x' ? 16 : 10).toUpper();
            if (prec > piece.size())
                piece = piece.rightJustified(prec, '0');
            if (n < 0)
                piece.prepend('-');
            break;
        }
        case 'f': case 'n': piece = QString::number(v.toDouble(), 'f', prec < 0 ? 2 : prec); break;
        case 'g': piece = QString::number(v.toDouble(), 'g', prec < 0 ? 15 : prec); break;
        // An unknown conversion letter is copied along with its flags and width, and it uses no
        // argument.
        default: out += format.mid(i, j - i + 1); i = j; continue;
        }
        ++next;
        // Width only pads with spaces and never truncates: "%-5s" with "ab" gives "ab   ", and
        // "%5s" gives "   ab".
        if (piece.size() < width)
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        out += piece;
        i = j;
    }
    return out;
}

QString digitsOnly(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c.isDigit())
            out += c;
    return out;
}
