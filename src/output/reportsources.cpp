/*
 * Supplies the report engine with values for the layouts' fields. The values come from the current
 * row of the shared print list query, from the dictionary and settings, and from two small lookups
 * of its own. Only dataCar has records: first, next and eof walk the list query, and every other
 * source reads as empty. value then routes a name by its prefix to the car, user or program values
 * or to the dictionary, so a name gives the same text under any source. Codebook names are cached
 * for the object's lifetime. The photo list is cached per vehicle and read again when the list
 * moves to another cID.
 */
#include "output/reportsources.h"

#include "core/td.h"
#include "core/textformat.h"
#include "core/tquery.h"
#include "core/ts.h"
#include "platform/paths.h"
#include "records/photostore.h"
#include "records/tcar.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>

namespace {

// The only source with records; any other name passed to first, next or eof is treated as having
// none.
const QString kDataCar = QStringLiteral("dataCar");

// One field a layout may name, with the list query column that gives its text; "*" sends the name
// to the computed cases of carValue or userValue instead.
struct MapEntry {
    const char *name;
    const char *column; // "*": computed
};

// The vehicle values: name -> column of the print list query, "*" computed.
const MapEntry kCarMap[] = {
    {"carType", "typName"},        {"carNameFull", "*"},         {"carSign", "cmSignName"},
    {"carSignMod", "cSignMod"},    {"carSignType", "cSignType"}, {"carSkeleton", "skeName"},
    {"carDateMake", "cDateMake"},  {"carDateTech", "cDateTech"}, {"carDateEmis", "cDateEmis"},
    {"carDoors", "cDoors"},        {"carDoorsFull", "*"},        {"carSeats", "cSeats"},
    {"carCapacity", "cCapacity"},  {"carCons", "cCons"},         {"carKM", "*"},
    {"carPower", "*"},             {"carFuel", "fueName"},       {"carPrice", "*"},
    {"carPriceOld", "cPriceOld"},  {"carPriceSaleTyp", "*"},     {"carPriceTyp", "*"},
    {"carPriceDes", "cPriceDes"},  {"carLeas", "cLeas"},         {"carLeasComp", "cLeasComp"},
    {"carLeasMon", "cLeasMon"},    {"carLeasAko", "*"},          {"carLeasAnn", "*"},
    {"carAccessorie", "*"},        {"carAccessorieSh", "*"},     {"carState", "*"},
    {"carMagazine", "*"},          {"carDescription", "cDescription"}, {"carOperation", "cOperation"},
    {"carIdent", "cIdent"},        {"carVin", "cVin"},           {"carColor", "*"},
    {"carFoto", "*"},              {"carFoto00", "*"},           {"carFoto01", "*"},
    {"carFoto02", "*"},            {"carFoto03", "*"},           {"carFoto04", "*"},
    {"carFoto05", "*"},            {"carFoto06", "*"},           {"carFoto07", "*"},
    {"carFoto08", "*"},            {"carFoto09", "*"},           {"carFoto10", "*"},
};

// The dealer values, from the owner columns of the same row.
const MapEntry kUserMap[] = {
    {"userLogo", "*"},           {"userNameFull", "*"},       {"userName", "uName"},
    {"userSurName", "uSurName"}, {"userAddress", "uAddress"}, {"userCity", "uCity"},
    {"userZip", "uZip"},         {"userCountry", "uCountry"}, {"userICO", "uICO"},
    {"userDIC", "uDIC"},         {"userPhone1", "uPhone1"},   {"userPhone2", "uPhone2"},
    {"userFax", "uFax"},         {"userMobile", "uMobile"},   {"useruICQ", "uICQ"},
    {"userMail", "uMail"},       {"userWWW", "uWWW"},         {"userPName", "uPName"},
    {"userPSurname", "uPSurname"}, {"userDesc", "uDesc"},     {"userPopis", "uPopis"},
    {"userOpen1", "uOpen1"},     {"userOpen2", "uOpen2"},     {"userOpen3", "uOpen3"},
};

// Caption names for textCar and textUser; declaredNames offers them with "txt." in front, and
// value looks each up as "reportTxt." plus the name.
const char *const kTextCar[] = {
    "carType", "carNameFull", "carSign", "carSignMod", "carSignType", "carSkeleton", "carDateMake", "carDateTech",
    "carDateEmis", "carDoors", "carSeats", "carKM", "carCapacity", "carPower", "carFuel", "carCons", "carPrice",
    "carPriceOld", "carPriceT", "carPriceV", "carPriceTyp", "carPriceTypT", "carPriceDes", "carLeas", "carLeasComp",
    "carLeasAko", "carLeasAnn", "carLeasMon", "carAccessorie", "carState", "carMagazine", "carDescription", "carMemo",
    "carIdent", "carColor", "carFoto", "carVin"};
const char *const kTextUser[] = {
    "userLogo", "userInfo", "userNameFull", "userName", "userSurName", "userAddress", "userCity", "userZip",
    "userCountry", "userICO", "userDIC", "userPhone1", "userPhone2", "userFax", "userMobile", "useruICQ",
    "userMail", "userWWW", "userPName", "userPSurname", "userDesc", "userPopis", "userOpen", "userOpen1",
    "userOpen2", "userOpen3"};

// Turns a name table into a hash on the first call and keeps it; the static belongs to the
// instantiation for N, so kCarMap (45 entries) and kUserMap (24) each get their own table.
template <size_t N> const QHash<QString, QString> &mapOf(const MapEntry (&entries)[N])
{
    static const QHash<QString, QString> map = [&] {
        QHash<QString, QString> m;
        for (const MapEntry &e : entries)
            m.insert(QLatin1String(e.name), QLatin1String(e.column));
        return m;
    }();
    return map;
}

// The path when it names an existing file, else "", so a picture object whose file is gone gets no
// path at all.
QString existing(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

} // namespace

// The list is held by reference, so the query must outlive this object; its current row is what
// every vehicle and owner value reads.
ReportSources::ReportSources(Services services, TQuery &list, const QString &layoutName)
    : m_s(std::move(services)), m_list(list), m_layoutName(layoutName)
{
}

ReportSources::~ReportSources()
{
    closePhotos();
}

// False for any other source, for a closed list, or when the list cannot move to a first row.
bool ReportSources::first(const QString &source)
{
    if (source != kDataCar)
        return false;
    return m_list.isOpen() && m_list.first();
}

bool ReportSources::next(const QString &source)
{
    return source == kDataCar && m_list.next();
}

// True for every source but dataCar, so any other source reads as having no records.
bool ReportSources::eof(const QString &source) const
{
    return source != kDataCar || !m_list.isOpen() || m_list.eof();
}

// The prefixes are checked in this order and with their letter case, so "txt.carKM" reads the
// dictionary while "carKM" reads the vehicle, and a name such as "CarKM" matches none and gives
// "".
QString ReportSources::value(const QString &source, const QString &name)
{
    Q_UNUSED(source) // the name's prefix decides, whichever source a layout names
    if (name.startsWith(QLatin1String("txt.")))
        return m_s.ts ? m_s.ts->getTextQuiet(QStringLiteral("reportTxt.") + name.mid(4)) : QString();
    if (name.startsWith(QLatin1String("user")))
        return userValue(name);
    if (name.startsWith(QLatin1String("car")))
        return carValue(name);
    if (name.startsWith(QLatin1String("rep")))
        return programValue(name);
    return {};
}

// Text of a list column at the current row, or "" when the list is closed or past its end, so
// every value is blank outside a record.
QString ReportSources::column(const QString &field) const
{
    if (!m_list.isOpen() || m_list.eof())
        return {};
    return m_list.text(field);
}

// Example with an English default locale: 1234567.6 and "EUR" round to 1234568 and give "1,234,568
// EUR". A null or blank value, or text that does not read as a number, gives "" with no currency
// either.
QString ReportSources::priceText(const QVariant &price, const QString &currency)
{
    if (price.isNull() || price.toString().trimmed().isEmpty())
        return {};
    bool ok = false;
    const double v = price.toDouble(&ok);
    if (!ok)
        return {};
    QString text = QLocale().toString(qint64(qRound64(v)));
    if (!currency.isEmpty())
        text += QLatin1Char(' ') + currency;
    return text;
}

// Display name of a code in a codebook table, remembered under "table|key". An empty result is
// cached too, so a missing code costs one query per object. Only an openQuery result of 1 with a
// row counts as found, and the query is closed whether or not it opened.
QString ReportSources::codebookName(const QString &table, const QString &nameField, const QString &keyField,
                                    const QString &key)
{
    const QString cacheKey = table + QLatin1Char('|') + key;
    const auto it = m_codebook.constFind(cacheKey);
    if (it != m_codebook.constEnd())
        return *it;
    QString name;
    if (m_s.td) {
        TQuery &q = m_s.td->query(QStringLiteral("tPrintCis"));
        // Table and column names come from carValue's constants; only the key goes in as a bound
        // parameter.
        q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(nameField, table, keyField), {key});
        if (m_s.td->openQuery(q) == 1 && !q.eof())
            name = q.text(nameField);
        m_s.td->closeQuery(q);
    }
    m_codebook.insert(cacheKey, name);
    return name;
}

// Forgets the cached IDs and their vehicle, so the next photoIds call queries again.
void ReportSources::closePhotos()
{
    m_photoIds.clear();
    m_photoCar.clear();
    m_photosRead = false;
}

// Photo IDs of the current row's vehicle, read once per cID. The flag and vehicle are set before
// the query, so a vehicle without photos, or a failed query, is not asked again until the list
// moves to another cID. Rows with the higher fMain come first, then the rest by fID.
const QStringList &ReportSources::photoIds()
{
    const QString cID = column(QStringLiteral("cID"));
    if (m_photosRead && cID == m_photoCar)
        return m_photoIds;
    closePhotos();
    m_photoCar = cID;
    m_photosRead = true;
    if (!m_s.td || cID.isEmpty())
        return m_photoIds;
    TQuery &q = m_s.td->query(QStringLiteral("tPrintFoto"));
    q.prepare(QStringLiteral("SELECT fFoto FROM tFoto WHERE fCar = ? AND (fwStateImg IS NULL OR fwStateImg <> 99) "
                             "ORDER BY fMain DESC, fID"),
              {cID});
    if (m_s.td->openQuery(q) == 1)
        for (int r = 0; r < q.recordCount(); ++r)
            m_photoIds.append(q.rowValues(r).at(0).toString());
    m_s.td->closeQuery(q);
    return m_photoIds;
}

// A name in kCarMap with a real column reads that column, and "*" names are built below from
// several columns, the dictionary, codebooks or the equipment callbacks. Names outside the map
// give "", except the carBigFoto family.
QString ReportSources::carValue(const QString &name)
{
    const QHash<QString, QString> &map = mapOf(kCarMap);
    const auto it = map.constFind(name);
    if (it == map.constEnd()) {
        // Any name starting with carBigFoto gives the big file of the row's main photo, or "" when
        // there is no main photo or its file is missing.
        if (name.startsWith(QLatin1String("carBigFoto"))) {
            const QString main = column(QStringLiteral("cFotoMain"));
            return main.isEmpty() ? QString() : existing(photos::bigFileName(photos::vehicleFolder(), main));
        }
        return {};
    }
    if (*it != QLatin1String("*"))
        return column(*it);

    TS *ts = m_s.ts;
    auto dict = [ts](const char *key) { return ts ? ts->getTextQuiet(QLatin1String(key)) : QString(); };
    // The currency text shared by the three price values.
    const QString cPriceT = column(QStringLiteral("cPriceT"));
    if (name == QLatin1String("carNameFull"))
        return Tcar::displayName(column(QStringLiteral("cmSignName")), column(QStringLiteral("cSignMod")),
                                 column(QStringLiteral("cSignType")));
    // Empty for cType "M" and when the door count is blank; otherwise the dictionary caption and
    // the count fill the pattern, e.g. a count of 5 gives "( <caption> 5x )".
    if (name == QLatin1String("carDoorsFull")) {
        const QString doors = column(QStringLiteral("cDoors"));
        if (column(QStringLiteral("cType")) == QLatin1String("M") || doors.isEmpty())
            return {};
        return fmt(QStringLiteral("( %s %sx )"), dict("reportTxt.carDoors"), doors);
    }
    // Value and unit, e.g. cKM "120000" with cKMT "km" gives "120000 km". Trimming drops the blank
    // when the unit is empty, and a blank value gives no unit either.
    if (name == QLatin1String("carKM") || name == QLatin1String("carPower")) {
        const bool km = name == QLatin1String("carKM");
        const QString v = column(km ? QStringLiteral("cKM") : QStringLiteral("cPower"));
        if (v.isEmpty())
            return {};
        return (v + QLatin1Char(' ') + column(km ? QStringLiteral("cKMT") : QStringLiteral("cPowerT"))).trimmed();
    }
    // The raw variant is passed rather than column text, so priceText reads the number itself;
    // outside a record it gets a null variant and returns "".
    if (name == QLatin1String("carPrice"))
        return priceText(m_list.isOpen() && !m_list.eof() ? m_list.value(QStringLiteral("cPrice")) : QVariant(), cPriceT);
    if (name == QLatin1String("carLeasAko") || name == QLatin1String("carLeasAnn")) {
        const QString field = name == QLatin1String("carLeasAko") ? QStringLiteral("cLeasAko") : QStringLiteral("cLeasAnn");
        return priceText(m_list.isOpen() && !m_list.eof() ? m_list.value(field) : QVariant(), cPriceT);
    }
    // Codebook name of the payment code; an empty code or "0" gives "" without a lookup.
    if (name == QLatin1String("carPriceSaleTyp")) {
        const QString typ = column(QStringLiteral("cPriceTyp"));
        return typ.isEmpty() || typ == QLatin1String("0")
            ? QString()
            : codebookName(QStringLiteral("cPayment"), QStringLiteral("payName"), QStringLiteral("payValue"), typ);
    }
    if (name == QLatin1String("carPriceTyp")) {
        const QString typ = column(QStringLiteral("cPriceTypT"));
        return typ.isEmpty()
            ? QString()
            : codebookName(QStringLiteral("cPriceType"), QStringLiteral("priName"), QStringLiteral("priValue"), typ);
    }
    // Both use the same callback with different flag columns and tables; without the callback the
    // text is "".
    if (name == QLatin1String("carAccessorie") || name == QLatin1String("carState")) {
        const bool acc = name == QLatin1String("carAccessorie");
        const QString flags = column(acc ? QStringLiteral("cAccessorie") : QStringLiteral("cState"));
        return m_s.accessoryText ? m_s.accessoryText(flags, acc ? QStringLiteral("cAcc") : QStringLiteral("cAcc2"))
                                 : QString();
    }
    if (name == QLatin1String("carAccessorieSh"))
        return m_s.accessoryTextShort
            ? m_s.accessoryTextShort(column(QStringLiteral("cAccessorie")), QStringLiteral("cAcc"), QStringLiteral(","))
            : QString();
    // The metallic caption is added only when cColorMet is exactly "1".
    if (name == QLatin1String("carColor")) {
        QString color = column(QStringLiteral("cColorT"));
        if (column(QStringLiteral("cColorMet")) == QLatin1String("1"))
            color += QLatin1Char(' ') + dict("reportTxt.carColorMet");
        return color;
    }
    // Of the mapped names only carFoto00 to carFoto10 have nine characters. The last two digits
    // index the photo list, so carFoto03 gives the small file of the fourth ID. An index past the
    // list or a missing file gives "".
    if (name.startsWith(QLatin1String("carFoto")) && name.size() == 9) {
        const int n = name.right(2).toInt();
        const QStringList &ids = photoIds();
        if (n >= ids.size())
            return {};
        return existing(photos::smallFileName(photos::vehicleFolder(), ids.at(n)));
    }
    return {}; // carFoto, carMagazine
}

// Same scheme as carValue for the owner columns; only userNameFull and userLogo are computed.
QString ReportSources::userValue(const QString &name)
{
    const QHash<QString, QString> &map = mapOf(kUserMap);
    const auto it = map.constFind(name);
    if (it == map.constEnd())
        return {};
    if (*it != QLatin1String("*"))
        return column(*it);
    if (name == QLatin1String("userNameFull"))
        return (column(QStringLiteral("uName")) + QLatin1Char(' ') + column(QStringLiteral("uSurname"))).trimmed();
    // Only the file-name part of the stored logo setting is kept and looked up in the appAdrFoto
    // folder through paths::safeFileIn. The result is "" with no dictionary service, no logo, or
    // no such file.
    if (name == QLatin1String("userLogo")) {
        if (!m_s.ts)
            return {};
        const QString logo = QFileInfo(m_s.ts->getUserValue(QStringLiteral("uLogo"))).fileName();
        return logo.isEmpty() ? QString() : existing(paths::safeFileIn(m_s.ts->getSpec(QStringLiteral("appAdrFoto")), logo));
    }
    return {};
}

// Values that do not depend on the record. repName is the name given to the constructor and
// repDate is today's date as day.month.year. repProgOwner is the program user's name, trimmed so a
// missing part leaves no blank.
QString ReportSources::programValue(const QString &name)
{
    TS *ts = m_s.ts;
    if (name == QLatin1String("repLogo"))
        return ts ? existing(ts->getSpec(QStringLiteral("appAdrFoto")) + QStringLiteral("appLogo.jpg")) : QString();
    if (name == QLatin1String("repInfo"))
        return ts ? ts->getTextQuiet(QStringLiteral("appMain.txtPrintInfo")) : QString();
    if (name == QLatin1String("repName"))
        return m_layoutName;
    if (name == QLatin1String("repDate"))
        return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    if (name == QLatin1String("repProgOwner"))
        return ts ? (ts->getUserValue(QStringLiteral("uName")) + QLatin1Char(' ') + ts->getUserValue(QStringLiteral("uSurName")))
                        .trimmed()
                  : QString();
    return {};
}

// The names a layout may use per source. The "txt." names are listed with their prefix, as value
// expects them, and an unknown source gives an empty list.
QStringList ReportSources::declaredNames(const QString &source)
{
    QStringList names;
    if (source == kDataCar) {
        for (const MapEntry &e : kCarMap)
            names << QLatin1String(e.name);
    } else if (source == QLatin1String("dataUser")) {
        for (const MapEntry &e : kUserMap)
            names << QLatin1String(e.name);
    } else if (source == QLatin1String("textCar")) {
        for (const char *n : kTextCar)
            names << QStringLiteral("txt.") + QLatin1String(n);
    } else if (source == QLatin1String("textUser")) {
        for (const char *n : kTextUser)
            names << QStringLiteral("txt.") + QLatin1String(n);
    } else if (source == QLatin1String("dataProgram")) {
        names << QStringLiteral("repLogo") << QStringLiteral("repInfo") << QStringLiteral("repName")
              << QStringLiteral("repDate") << QStringLiteral("repProgOwner");
    }
    return names;
}
