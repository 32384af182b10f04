/*
 * Loads the import codebooks from three tables into hashes once, in the constructor, and answers
 * every later look-up from memory. Conversions are keyed by kind and feed value, makes map a name
 * to a make code, models are grouped under their make code sorted by name length, and colours map
 * a code to a name.
 */
#include "import/sqllookups.h"

#include <QSqlQuery>
#include <algorithm>

namespace {

QString conversionKey(QChar kind, const QString &value)
{
    // The kind is one character and the value follows a newline, so keys of different kinds never
    // mix.
    return QString(kind) + QLatin1Char('\n') + value;
}

} // namespace

SqlImportLookups::SqlImportLookups(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("SELECT pDruh, pKat, pKlic, pKey1, pKey2, pValue FROM zPrevCis WHERE pSyst = 'B'"))) {
        while (q.next()) {
            const QString kind = q.value(0).toString();
            // Rows whose kind is not a single character are skipped; the rest keep the order the
            // query returns them in.
            if (kind.size() != 1)
                continue;
            m_conversions[conversionKey(kind.at(0), q.value(2).toString())].append(
                Row{q.value(1).toString(), Conversion{q.value(3).toString(), q.value(4).toString(), q.value(5).toString()}});
        }
    }
    if (q.exec(QStringLiteral("SELECT cmID, cmSignID, cmSignName, cmModelName, cmLevel FROM cCarMod "
                              "WHERE cmType IS NOT NULL AND cmType <> ''"))) {
        while (q.next()) {
            const int level = q.value(4).toInt();
            if (level == 0) {
                const QString name = q.value(2).toString();
                // Makes are keyed by cmSignName exactly as stored; when a name repeats, the first
                // row wins.
                if (!name.isEmpty() && !m_makes.contains(name))
                    m_makes.insert(name, q.value(1).toString());
            } else if (level == 1) {
                m_models[q.value(1).toString()].append(Model{q.value(0).toString(), q.value(3).toString()});
            }
        }
    }
    for (QVector<Model> &list : m_models)
        std::stable_sort(list.begin(), list.end(), [](const Model &a, const Model &b) {
            // Shortest names come first, then alphabetical order. For example, "A40", "A4 Avant"
            // and "A4" sort to "A4", "A40", "A4 Avant".
            return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
        });
    if (q.exec(QStringLiteral("SELECT aValue, aName FROM cColor")))
        while (q.next())
            m_colours.insert(q.value(0).toString(), q.value(1).toString());
}

std::optional<ImportLookups::Conversion> SqlImportLookups::conversion(QChar kind, const QString &feedValue,
                                                                      const QString &category) const
{
    const auto it = m_conversions.constFind(conversionKey(kind, feedValue));
    if (it == m_conversions.constEnd())
        return std::nullopt;
    for (const Row &row : *it) {
        // For kind 'K' only rows of the given category count. The first counting row decides, and
        // one with an empty key1 yields no conversion even if a later row has one.
        if (kind == u'K' && row.category != category)
            continue;
        if (row.conversion.key1.isEmpty())
            return std::nullopt;
        return row.conversion;
    }
    return std::nullopt;
}

QString SqlImportLookups::makeCode(const QString &upperName) const
{
    return m_makes.value(upperName);
}

QVector<ImportLookups::Model> SqlImportLookups::models(const QString &makeCode, const QString &prefix) const
{
    QVector<Model> out;
    const auto it = m_models.constFind(makeCode);
    // An unknown make or an empty prefix yields no models rather than all of them.
    if (it == m_models.constEnd() || prefix.isEmpty())
        return out;
    for (const Model &m : *it)
        if (m.name.startsWith(prefix, Qt::CaseInsensitive))
            out.append(m);
    return out;
}

std::optional<QString> SqlImportLookups::colourName(const QString &code) const
{
    const auto it = m_colours.constFind(code);
    if (it == m_colours.constEnd())
        return std::nullopt;
    return *it;
}
