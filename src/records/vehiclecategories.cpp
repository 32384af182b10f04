/*
 * Holds the fixed lists of vehicle categories and turns a category code into its dictionary keys
 * and icon name through keySuffix, which rewrites only codes found in the special list. The
 * remaining functions read the body codebook cCarSk and the type table cCarTy over the main
 * connection and return empty results whenever that connection is not open. typeCaption builds on
 * bodyGroupName, which can look up a group's category from the group row itself when no group code
 * is given.
 */
#include "records/vehiclecategories.h"

#include "core/app.h"
#include "core/td.h"

namespace vehiclecategories {

namespace {

// Returns the application's database only while its main connection is open, so each lookup below
// needs a single null check; a missing td and a closed connection both give nullptr.
TD *database()
{
    TD *td = app().td;
    return td && td->isConnected(TD::Main) ? td : nullptr;
}

// Maps a null result (no row, or SQL NULL) to a null string, so callers can test isEmpty alone.
QString textOf(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

} // namespace

const QList<VehicleCategory> &standard()
{
    static const QList<VehicleCategory> list = {
        {QStringLiteral("O"), QStringLiteral("O")}, {QStringLiteral("N"), QStringLiteral("N")},
        {QStringLiteral("M"), QStringLiteral("M")}, {QStringLiteral("B"), QStringLiteral("B")},
        {QStringLiteral("W"), QStringLiteral("W")}, {QStringLiteral("P"), QStringLiteral("P")},
        {QStringLiteral("L"), QStringLiteral("L")}, {QStringLiteral("A"), QStringLiteral("A")},
        {QStringLiteral("S"), QStringLiteral("S")},
    };
    return list;
}

const QList<VehicleCategory> &special()
{
    // Two codes here carry a suffix that differs from the code ("SV" and "SF"); keySuffix depends
    // on this list for that mapping.
    static const QList<VehicleCategory> list = {
        {QStringLiteral("SZ"), QStringLiteral("SZ")}, {QStringLiteral("SS"), QStringLiteral("SS")},
        {QStringLiteral("SV"), QStringLiteral("ST")}, {QStringLiteral("SF"), QStringLiteral("SL")},
        {QStringLiteral("SK"), QStringLiteral("SK")},
    };
    return list;
}

bool isSpecial(const QString &code)
{
    // Decided by length alone: "S" itself counts as standard, and any two-letter code counts as
    // special, whether it is listed or not.
    return code.size() == 2;
}

QString vehicleType(const QString &code)
{
    // "SZ" gives "S", a one-letter code gives itself, and an empty code gives an empty string.
    return code.left(1);
}

QString keySuffix(const QString &code)
{
    // Case-insensitive search of the special list only: "sv" gives "ST", while "O" or an unlisted
    // code comes back exactly as given.
    for (const VehicleCategory &c : special())
        if (c.code.compare(code, Qt::CaseInsensitive) == 0)
            return c.keySuffix;
    return code;
}

QString captionKey(const QString &code)
{
    return QStringLiteral("xCarTyp.") + keySuffix(code);
}

QString buttonKey(const QString &code)
{
    return QStringLiteral("xCarBtn.") + keySuffix(code);
}

QString iconName(const QString &code)
{
    return QStringLiteral("x-") + keySuffix(code);
}

QList<BodyGroup> bodyGroups(const QString &code)
{
    QList<BodyGroup> groups;
    TD *td = database();
    if (!td || code.isEmpty())
        return groups;
    // A query of its own: the editors may hold tCis open while the wizard runs.
    TQuery &q = td->query(QStringLiteral("tCarGroups"));
    // A group row's skeTyp is the category followed by "XX", so "SZ" looks for "SZXX"; only group
    // rows (skeIsGrp '1') are read.
    q.prepare(QStringLiteral("SELECT skeLocGrp, skeName, skeTyp FROM cCarSk"
                             " WHERE skeTyp = ? AND skeIsGrp = '1' ORDER BY ") +
                  TD::czechOrder(QStringLiteral("skeOrd, skeName")),
              {code + QStringLiteral("XX")});
    if (!td->openQuery(q))
        return groups;
    for (int r = 0; r < q.recordCount(); ++r) {
        const QVector<QVariant> &row = q.rowValues(r);
        groups.append({textOf(row.at(0)), textOf(row.at(1)), textOf(row.at(2))});
    }
    td->closeQuery(q);
    return groups;
}

QString bodyGroupName(const QString &groupCode, const QString &localGroup)
{
    TD *td = database();
    if (!td)
        return {};
    const QString groupSql = QStringLiteral("SELECT %1 FROM cCarSk WHERE skeLocGrp = ? AND skeIsGrp = '1' ORDER BY skeOrd");
    // Without a group code, the first group row of localGroup in skeOrd order supplies skeGrp as
    // the category.
    QString code = groupCode;
    if (code.isEmpty())
        code = textOf(td->scalar(groupSql.arg(QStringLiteral("skeGrp")), {localGroup}));
    QString name;
    // Example: code "SZ" looks up skeValue "ZG_" with skeGrp "SZ"; an empty code leaves the
    // category name empty.
    if (!code.isEmpty())
        name = textOf(td->scalar(QStringLiteral("SELECT skeName FROM cCarSk WHERE skeValue = ? AND skeGrp = ?"),
                                 {code.mid(1) + QStringLiteral("G_"), code}));
    // The group row's name is appended after " - " only when a row is found, so a missing category
    // name leaves the result starting with " - ".
    const QVariant group = td->scalar(groupSql.arg(QStringLiteral("skeName")), {localGroup});
    if (!group.isNull())
        name += QStringLiteral(" - ") + group.toString();
    return name;
}

QString typeCaption(const QString &type, const QString &localGroup)
{
    TD *td = database();
    if (!td)
        return {};
    QString caption = textOf(td->scalar(QStringLiteral("SELECT typName FROM cCarTy WHERE typValue = ?"), {type}));
    // Passing an empty group code makes bodyGroupName take the category from the group row.
    if (!localGroup.isEmpty())
        caption += QStringLiteral(" - ") + bodyGroupName({}, localGroup);
    return caption;
}

} // namespace vehiclecategories
