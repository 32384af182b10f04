#pragma once
// Equipment and state flag strings: one character per item position
// ("1"/"0" for plain items, the chosen value's character for valued items).
#include <QString>
#include <QVector>

// One item of an equipment or state list with its companion grid texts.
struct EquipmentItem {
    QString id;         // item identifier
    QString name;       // shown name
    QString typ;        // "0" plain, "1" valued
    QString tab;        // group of its values in cAccVal (valued items)
    int pos = 0;        // 1-based position in the flag string
    QString valueText;  // chosen value's text (valued items)
    QString valueChar;  // chosen value's character (valued items)
    bool ticked = false;

    bool valued() const { return typ == QLatin1String("1"); }
};

// A value of a valued item: group key, value, shown text.
struct EquipmentValue {
    QString typ;
    QString value;
    QString text;
};

namespace flagstring {

// The flag string of the items: length "0" characters, each item written at
// its position (plain: "1" ticked else "0"; valued: the first character of
// the chosen value when ticked and chosen, else "0"). Items outside 1..length
// are left out.
QString build(int length, const QVector<EquipmentItem> &items);

// Sets the ticks and chosen values of the items from a stored flag string.
// Items beyond the text stay unticked; a valued item's character is looked
// up among values of its group (an unknown character leaves it unticked).
void apply(const QString &flags, QVector<EquipmentItem> &items, const QVector<EquipmentValue> &values);

} // namespace flagstring
