#pragma once
// The vehicle categories: the one-letter vehicle types, the two-letter
// categories of the special machines (type "S" subdivided into body groups),
// their dictionary keys and icons, and the lookups of the body codebook
// cCarSk that name a body group.
#include <QList>
#include <QString>

struct VehicleCategory {
    QString code;      // "O", "N" ... or "SZ", "SS", "SV", "SF", "SK"
    QString keySuffix; // dictionary and icon suffix ("ST" for "SV", "SL" for "SF")
};

// A body group row of a special category (cCarSk, skeIsGrp = 1).
struct BodyGroup {
    QString locGrp; // skeLocGrp: the group stored with the vehicle's bodies
    QString name;   // skeName
    QString typ;    // skeTyp: category + "XX"
};

namespace vehiclecategories {

// The standard categories in button order, "S" (special machines) last.
const QList<VehicleCategory> &standard();
// The categories of the special machines in button order.
const QList<VehicleCategory> &special();

// True for a two-letter category of the special machines.
bool isSpecial(const QString &code);
// The vehicle type a category stores in cType: its first letter.
QString vehicleType(const QString &code);
// Suffix of the category's dictionary keys and icon ("SV" -> "ST", "SF" -> "SL").
QString keySuffix(const QString &code);
// "xCarTyp." + suffix: the long caption of the category.
QString captionKey(const QString &code);
// "xCarBtn." + suffix: the short caption of a category button.
QString buttonKey(const QString &code);
// "x-" + suffix: the category's icon in the picture store.
QString iconName(const QString &code);

// The body groups of a special category, ordered by skeOrd, then skeName.
// Empty for an unknown category or when the database is not open.
QList<BodyGroup> bodyGroups(const QString &code);

// Name of a body group: the category row's name (value = group code without
// its first letter + "G_"), then " - " and the group row's name. With an
// empty group code the category is taken from the group row.
QString bodyGroupName(const QString &groupCode, const QString &localGroup);

// typName of the vehicle type, then " - " and the body group's name when a
// group is given.
QString typeCaption(const QString &type, const QString &localGroup = {});

} // namespace vehiclecategories
