/*
 * Builds readable texts from per-position flag strings. Each character of an equipment or state
 * string belongs to the item whose aPos is that 1-based position, and any character other than "0"
 * marks the item present. The free functions read the item table through a named prepared query on
 * every call. They look up a valued item's text in cAccVal by the item's aTab column (bound as
 * aTyp) and by the flag character itself. AccessoryTexts reads the same tables once in its
 * constructor and then answers from memory by the same rules. Every function returns empty text
 * when the data module is missing or a query does not open.
 */
#include "mainwindow/accessorytext.h"

#include "core/app.h"
#include "core/td.h"

#include <QStringList>

#include <algorithm>

namespace {

// Equipment items in their set order, names alphabetically in Czech.
const QString kItemOrder = TD::czechOrder(QStringLiteral("aOrder, aName"));

// Opens a named query of the data module; the statement text stays the same
// from call to call, so TD keeps it prepared.
TQuery *openNamed(const QString &name, const QString &sql, const QVariantList &values)
{
    // Returns null both when app() has no data module and when openQuery gives anything other than
    // 1, so callers treat absence and failure alike.
    TD *td = app().td;
    if (!td)
        return nullptr;
    // The query belongs to TD and is found by name, so opening the same name again re-prepares
    // that object and replaces the rows the caller was reading.
    TQuery &q = td->query(name);
    q.prepare(sql, values);
    return td->openQuery(q) == 1 ? &q : nullptr;
}

// A null database value becomes an empty QString; the column index must exist in the row.
QString cell(const TQuery &q, int row, int column)
{
    const QVariant v = q.rowValues(row).at(column);
    return v.isNull() ? QString() : v.toString();
}

// True when the 1-based position holds a character other than "0".
bool present(const QString &flags, int pos)
{
    // Example: for flags "0102", position 2 ('1') and position 4 ('2') are present, while
    // positions 1 ('0'), 0 and 5 (outside the string) are not.
    return pos >= 1 && pos <= flags.size() && flags.at(pos - 1) != QLatin1Char('0');
}

// Items of the accessory table present in flags, long or short texts.
QStringList accessoryItems(const QString &flags, const QString &table, bool shortTexts)
{
    // The table name becomes part of the statement: only the two known tables.
    QString name;
    // The match ignores case, but the statement always uses the exact spelling, so "CACC" reads
    // cAcc.
    if (table.compare(QLatin1String("cAcc"), Qt::CaseInsensitive) == 0)
        name = QStringLiteral("cAcc");
    else if (table.compare(QLatin1String("cAcc2"), Qt::CaseInsensitive) == 0)
        name = QStringLiteral("cAcc2");
    // An empty or all-"0" string returns before any query is opened.
    const bool any = std::any_of(flags.cbegin(), flags.cend(), [](QChar c) { return c != QLatin1Char('0'); });
    if (name.isEmpty() || !any)
        return {};

    // The whole table is small; reading it in order once per call keeps one
    // statement text whatever the positions are.
    TQuery *acc = openNamed(QStringLiteral("tAccText_") + name,
                            QStringLiteral("SELECT aPos, aName, aNameSh, aTyp, aTab FROM %1 ORDER BY %2").arg(name, kItemOrder), {});
    if (!acc)
        return {};
    // Column 2 is aNameSh and column 1 is aName in the select below.
    const int nameCol = shortTexts ? 2 : 1;
    QStringList items;
    for (int r = 0; r < acc->recordCount(); ++r) {
        const int pos = acc->rowValues(r).at(0).toInt();
        if (!present(flags, pos))
            continue;
        QString item = cell(*acc, r, nameCol);
        // An aTyp of "1" marks a valued item. Its value text is looked up by the item's aTab and
        // the flag character, so flag '3' is looked up as aValue "3". Only the first row found is
        // used, and with no row the bare name is kept.
        if (cell(*acc, r, 3) == QLatin1String("1")) {
            // A query name different from the table's, so the loop's own rows in acc are not
            // replaced while it runs.
            TQuery *val = openNamed(QStringLiteral("tAccValText"),
                                    QStringLiteral("SELECT aText, aTextSh FROM cAccVal WHERE aTyp = ? AND aValue = ?"),
                                    {cell(*acc, r, 4), QString(flags.at(pos - 1))});
            if (val && val->recordCount() > 0)
                item += QLatin1Char('(') + cell(*val, 0, shortTexts ? 1 : 0) + QLatin1Char(')');
        }
        items << item;
    }
    return items;
}

} // namespace

QString accessoryText(const QString &flags, const QString &table)
{
    // Items joined by comma and blank; an empty list gives an empty string.
    return accessoryItems(flags, table, false).join(QStringLiteral(", "));
}

QString accessoryTextShort(const QString &flags, const QString &table, const QString &separator)
{
    // The separator is followed by one blank, so "|" gives "a| b".
    return accessoryItems(flags, table, true).join(separator + QLatin1Char(' '));
}

// First the magazines whose magPos is present in magazineFlags, in magOrder; then the vehicle's
// module placements.
QString vehicleMagazinesText(const QString &cID, const QString &magazineFlags)
{
    QStringList items;
    if (TQuery *mag = openNamed(QStringLiteral("tMagText"),
                                QStringLiteral("SELECT magName, magPos FROM cMag ORDER BY magOrder"), {})) {
        for (int r = 0; r < mag->recordCount(); ++r)
            if (present(magazineFlags, mag->rowValues(r).at(1).toInt()))
                items << cell(*mag, r, 0);
    }
    // Without a vehicle id only the flagged magazines are listed.
    if (!cID.isEmpty()) {
        // A placement counts only when its cMagMod row matches magazine, uzID and module and has
        // uzState 1; each gives "m:<name> (<module id>)", ordered by magOrder and module id.
        if (TQuery *placed = openNamed(
                QStringLiteral("tMagPlaceText"),
                QStringLiteral("SELECT m.magName, c.auModID FROM (cMagCars c"
                               " INNER JOIN cMagMod u ON c.auMag = u.uzMag AND c.auUzID = u.uzID AND c.auModID = u.uzMod)"
                               " INNER JOIN cMag m ON c.auMag = m.magID"
                               " WHERE c.auCID = ? AND u.uzState = 1 ORDER BY m.magOrder, c.auModID"),
                {cID})) {
            for (int r = 0; r < placed->recordCount(); ++r)
                items << QStringLiteral("m:%1 (%2)").arg(cell(*placed, r, 0), cell(*placed, r, 1));
        }
    }
    return items.join(QStringLiteral(", "));
}

QString vehicleMagazinesText(const QString &cID)
{
    TQuery *car = openNamed(QStringLiteral("tMagCarFlags"), QStringLiteral("SELECT cMagazine FROM tCars WHERE cID = ?"), {cID});
    // An unknown cID returns empty, without listing placements.
    if (!car || car->recordCount() == 0)
        return {};
    return vehicleMagazinesText(cID, cell(*car, 0, 0));
}

QString makeNameByCode(const QString &code)
{
    // An empty code returns before any query.
    if (code.isEmpty())
        return {};
    TQuery *make = openNamed(QStringLiteral("tMakeNameText"),
                             QStringLiteral("SELECT cmSignName FROM cCarMod WHERE cmLevel = 0 AND cmSignID = ?"), {code});
    if (!make || make->recordCount() == 0)
        return {};
    return cell(*make, 0, 0);
}

// Uses the same query names and statement texts as accessoryItems, so both paths share TD's
// prepared queries.
AccessoryTexts::AccessoryTexts()
{
    for (QVector<Item> *list : {&m_acc, &m_acc2}) {
        const QString name = list == &m_acc ? QStringLiteral("cAcc") : QStringLiteral("cAcc2");
        TQuery *acc = openNamed(QStringLiteral("tAccText_") + name,
                                QStringLiteral("SELECT aPos, aName, aNameSh, aTyp, aTab FROM %1 ORDER BY %2").arg(name, kItemOrder),
                                {});
        // A table whose query does not open leaves its list empty, so its flags then give no
        // items.
        for (int r = 0; acc && r < acc->recordCount(); ++r)
            list->append({acc->rowValues(r).at(0).toInt(), cell(*acc, r, 1), cell(*acc, r, 2),
                          cell(*acc, r, 3) == QLatin1String("1"), cell(*acc, r, 4)});
    }
    // All value texts are read in one pass and keyed as aTyp + '|' + aValue.
    if (TQuery *val = openNamed(QStringLiteral("tAccValAll"), QStringLiteral("SELECT aTyp, aValue, aText, aTextSh FROM cAccVal"), {}))
        for (int r = 0; r < val->recordCount(); ++r) {
            const QString key = cell(*val, r, 0) + QLatin1Char('|') + cell(*val, r, 1);
            if (!m_values.contains(key)) // the first row of a value, as the single look-up finds it
                m_values.insert(key, {cell(*val, r, 2), cell(*val, r, 3)});
        }
}

QStringList AccessoryTexts::items(const QString &flags, const QString &table, bool shortTexts) const
{
    const QVector<Item> *list = nullptr;
    if (table.compare(QLatin1String("cAcc"), Qt::CaseInsensitive) == 0)
        list = &m_acc;
    else if (table.compare(QLatin1String("cAcc2"), Qt::CaseInsensitive) == 0)
        list = &m_acc2;
    // An unknown table name or a string without any character other than "0" gives no items.
    if (!list || std::none_of(flags.cbegin(), flags.cend(), [](QChar c) { return c != QLatin1Char('0'); }))
        return {};
    QStringList out;
    for (const Item &i : *list) {
        if (!present(flags, i.pos))
            continue;
        QString item = shortTexts ? i.nameShort : i.name;
        if (i.valued) {
            // Builds the key the same way the constructor did, from the item's aTab and its flag
            // character.
            const auto it = m_values.constFind(i.valueTable + QLatin1Char('|') + flags.at(i.pos - 1));
            if (it != m_values.constEnd())
                item += QLatin1Char('(') + (shortTexts ? it->second : it->first) + QLatin1Char(')');
        }
        out << item;
    }
    return out;
}

QString AccessoryTexts::text(const QString &flags, const QString &table) const
{
    return items(flags, table, false).join(QStringLiteral(", "));
}

QString AccessoryTexts::textShort(const QString &flags, const QString &table, const QString &separator) const
{
    return items(flags, table, true).join(separator + QLatin1Char(' '));
}
