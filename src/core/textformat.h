#pragma once
// Fills the dictionary's printf-style formats ("%s", "%d", "%5.2f", "%%") with values in order.
#include <QString>
#include <QVariant>

QString formatText(const QString &format, const QVariantList &args);

// The digits of a text, in order ("4.02.03" -> "40203").
QString digitsOnly(const QString &text);

template <typename... Args>
QString fmt(const QString &format, const Args &...args)
{
    return formatText(format, QVariantList{QVariant::fromValue(args)...});
}
