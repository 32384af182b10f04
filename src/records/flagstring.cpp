/*
 * Converts between equipment items and a flag string holding one character per 1-based position.
 * build writes each item's character into a string filled with "0"; apply reads the characters
 * back and resets ticks and chosen values. apply needs the value list to turn a valued item's
 * character into its text and character.
 */
#include "records/flagstring.h"

namespace flagstring {

QString build(int length, const QVector<EquipmentItem> &items)
{
    // A negative length gives an empty string. Example: a plain ticked item at position 3 with
    // length 5 gives "00100".
    QString flags(std::max(length, 0), QLatin1Char('0'));
    for (const EquipmentItem &item : items) {
        if (item.pos < 1 || item.pos > length)
            continue;
        QChar c = QLatin1Char('0');
        // A valued item that is ticked but has no chosen character is written as "0".
        if (!item.valued())
            c = item.ticked ? QLatin1Char('1') : QLatin1Char('0');
        else if (item.ticked && !item.valueChar.isEmpty())
            c = item.valueChar.at(0);
        flags[item.pos - 1] = c;
    }
    return flags;
}

void apply(const QString &flags, QVector<EquipmentItem> &items, const QVector<EquipmentValue> &values)
{
    for (EquipmentItem &item : items) {
        // Every item is reset first, so items beyond the string end up unticked with no value.
        item.ticked = false;
        item.valueText.clear();
        item.valueChar.clear();
        if (item.pos < 1 || item.pos > flags.size())
            continue;
        const QChar c = flags.at(item.pos - 1);
        if (!item.valued()) {
            item.ticked = c == QLatin1Char('1');
            continue;
        }
        if (c == QLatin1Char('0'))
            continue;
        for (const EquipmentValue &v : values) {
            // Only values of the item's own group count, and only one whose whole value equals the
            // single character.
            if (v.typ == item.tab && v.value == QString(c)) {
                item.valueText = v.text;
                item.valueChar = v.value.left(1);
                item.ticked = true;
                break;
            }
        }
    }
}

} // namespace flagstring
