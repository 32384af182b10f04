#pragma once
// Windows-1250 text, used wherever text crosses a file or the wire.
#include <QByteArray>
#include <QString>

namespace cp1250 {
// Converts to Windows-1250; characters outside the code page become '?'.
QByteArray fromUnicode(const QString &text);
// Converts Windows-1250 bytes to text; undefined bytes become U+FFFD.
QString toUnicode(const QByteArray &bytes);

// The portal's form encoding of a value: its Windows-1250 bytes, where
// A-Z a-z 0-9 ! $ ' ( ) * - . @ _ stay, a blank becomes "+" and every other
// byte "%" and two lower-case hex digits ("á" -> "%e1").
QByteArray formEncode(const QString &text);
// The reverse: "+" is a blank, "%%" a "%", "%xx" a byte; a "%" without two hex digits stays.
QString formDecode(const QByteArray &encoded);
// The same, refusing a "%" without two hex digits: -1 when the whole value
// was decoded into decoded, else the index of the faulty "%".
qsizetype formDecodeStrict(const QByteArray &encoded, QString *decoded);
}
