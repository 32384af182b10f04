#pragma once
// Readable texts of a vehicle's equipment and state strings, of its
// magazines and module placements, and of a make code. Used by the detail
// panel, printing, the template export, the module preview and the
// editorial export. Each lookup keeps its own named query, so repeated calls
// re-bind the prepared statement instead of preparing it again.
#include <QHash>
#include <QString>
#include <QVector>

// Long text of an equipment ("cAcc", string cAccessorie) or state ("cAcc2",
// string cState) string: the names of the present items ordered by aOrder and
// aName, valued items as "name(value)", joined by ", ". Empty for an empty
// or all-"0" string and for any other table name.
QString accessoryText(const QString &flags, const QString &table);

// The same with the short names and short value texts, items joined by the
// separator and one blank ("|" -> "a| b| c").
QString accessoryTextShort(const QString &flags, const QString &table, const QString &separator);

// The magazines the vehicle is flagged for (positions of magazineFlags other
// than "0", ordered by magOrder), then "m:<magazine> (<module>)" for each of
// its placements in a module of an active deadline; all joined by ", ".
QString vehicleMagazinesText(const QString &cID, const QString &magazineFlags);
// The same for a stored vehicle, its flag string read from tCars.
QString vehicleMagazinesText(const QString &cID);

// Name of the make with that code (cCarMod level 0); empty when there is none.
QString makeNameByCode(const QString &code);

// The two item tables and their value texts read once, for runs over many
// vehicles (printing, template export): the same texts as accessoryText and
// accessoryTextShort without reading the tables for every vehicle. Reads
// through app().td when made; a snapshot, so make it again after the
// codebooks change.
class AccessoryTexts
{
public:
    AccessoryTexts();
    QString text(const QString &flags, const QString &table) const;
    QString textShort(const QString &flags, const QString &table, const QString &separator) const;

private:
    struct Item {
        int pos = 0;
        QString name, nameShort;
        bool valued = false;
        QString valueTable;
    };
    QStringList items(const QString &flags, const QString &table, bool shortTexts) const;

    QVector<Item> m_acc, m_acc2;
    QHash<QString, QPair<QString, QString>> m_values; // aTyp + '|' + aValue -> (aText, aTextSh)
};
