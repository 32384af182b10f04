#pragma once
// Windows-1250 text, used wherever text crosses a file or the wire.
#include <QByteArray>
#include <QString>

namespace cp1250 {
// Converts to Windows-1250; characters outside the code page become '?'.
QByteArray fromUnicode(const QString &text);
// Converts Windows-1250 bytes to text; undefined bytes become U+FFFD.
QString toUnicode(const QByteArray &bytes);
}
