/*
 * Reads a semicolon-separated UTF-8 post-code file into PostCode records and writes them to the
 * store. countryKey and zipKey turn free-typed country and post-code text into the forms the table
 * keys on. parse decodes the bytes, requires the header first and checks every later row,
 * collecting every bad line instead of stopping at the first. importFile reads the file under a
 * size cap, runs parse, and only when every line passed does it hand the records to
 * replacePostCodes inside one store transaction.
 */
#include "postcodes.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

namespace portal::postcodes {

namespace {

// The seven header columns: country, zipcode, cityID, city, districtID, district, region.
constexpr int kFields = 7;
// 64 MiB, checked against the file size before anything is read.
constexpr qsizetype kMaxFileBytes = 64ll * 1024 * 1024;

// Refuses control characters below 0x20, DEL (0x7f), '|' and ';'.
bool cleanField(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('|') || c == QLatin1Char(';'))
            return false;
    return true;
}

} // namespace

QString countryKey(const QString &country)
{
    // simplified trims and collapses inner whitespace before upper-casing, so " česká  republika "
    // becomes "ČESKÁ REPUBLIKA" and maps to "CZ". Unknown names are cut to 8 characters:
    // "Deutschland" gives "DEUTSCHL".
    const QString c = country.simplified().toUpper();
    static const QHash<QString, QString> names = {
        {QStringLiteral("CZE"), QStringLiteral("CZ")},
        {QStringLiteral("ČR"), QStringLiteral("CZ")},
        {QStringLiteral("ČESKÁ REPUBLIKA"), QStringLiteral("CZ")},
        {QStringLiteral("CESKA REPUBLIKA"), QStringLiteral("CZ")},
        {QStringLiteral("ČESKO"), QStringLiteral("CZ")},
        {QStringLiteral("CZECH REPUBLIC"), QStringLiteral("CZ")},
        {QStringLiteral("CZECHIA"), QStringLiteral("CZ")},
        {QStringLiteral("SVK"), QStringLiteral("SK")},
        {QStringLiteral("SR"), QStringLiteral("SK")},
        {QStringLiteral("SLOVENSKO"), QStringLiteral("SK")},
        {QStringLiteral("SLOVENSKÁ REPUBLIKA"), QStringLiteral("SK")},
        {QStringLiteral("SLOVAKIA"), QStringLiteral("SK")},
    };
    return names.value(c, c.left(8));
}

QString zipKey(const QString &zipcode)
{
    QString digits;
    // Blanks are dropped and any other non-digit rejects the whole code: "110 00" gives "11000",
    // while "110-00" gives an empty string.
    for (const QChar c : zipcode) {
        if (c.isSpace())
            continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
        digits += c;
    }
    // More than 10 digits also gives an empty string, which parse reports as a bad post code.
    return digits.size() > 10 ? QString() : digits;
}

bool parse(const QByteArray &data, QList<PostCode> *lines, QStringList *errors)
{
    lines->clear();
    // hasError is read after the single decode call, so any invalid byte anywhere rejects the
    // whole file.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (utf8.hasError()) {
        errors->append(QStringLiteral("the file is not UTF-8 text"));
        return false;
    }
    // Removes a leading byte-order mark; otherwise the header's first field would not compare
    // equal to "country".
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    static const QRegularExpression id(QStringLiteral("^[A-Za-z0-9_-]{1,20}$"));
    static const QRegularExpression country(QStringLiteral("^[A-Z]{2,3}$"));
    // Splits on LF and then chops one trailing CR from each row, so both LF and CRLF files parse.
    const QStringList rows = text.split(QLatin1Char('\n'));
    bool header = false;
    QSet<QString> seen;
    QList<PostCode> out;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QString row = rows.at(i);
        if (row.endsWith(QLatin1Char('\r')))
            row.chop(1);
        if (row.trimmed().isEmpty())
            continue;
        // i counts blank lines too, so the reported number matches the line in the file.
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        const QStringList f = row.split(QLatin1Char(';'));
        // The first non-blank line must be the header. Only its field count and a case-insensitive
        // "country" first field are checked, and a wrong header ends parsing at once.
        if (!header) {
            header = true;
            if (f.size() != kFields || f.at(0).trimmed().compare(QLatin1String("country"), Qt::CaseInsensitive) != 0) {
                errors->append(where + QStringLiteral("the first line is the header "
                                                      "country;zipcode;cityID;city;districtID;district;region"));
                return false;
            }
            continue;
        }
        // A row with the wrong field count is reported and skipped, and parsing goes on so later
        // errors are reported too.
        if (f.size() != kFields) {
            errors->append(where + QStringLiteral("%1 fields, 7 expected").arg(f.size()));
            continue;
        }
        PostCode p{f.at(0).trimmed().toUpper(), zipKey(f.at(1)), f.at(2).trimmed(), f.at(3).trimmed(),
                   f.at(4).trimmed(), f.at(5).trimmed(), f.at(6).trimmed()};
        QStringList bad;
        if (!country.match(p.country).hasMatch())
            bad << QStringLiteral("the country is a code of 2 or 3 letters");
        // zipKey returns an empty string for non-digits, so this single size check catches both
        // bad characters and codes shorter than 3 digits.
        if (p.zipcode.size() < 3)
            bad << QStringLiteral("the post code is 3 to 10 digits");
        if (!id.match(p.cityId).hasMatch() || !id.match(p.districtId).hasMatch())
            bad << QStringLiteral("a town's or district's ID is 1 to 20 letters, digits, _ or -");
        for (const QString *name : {&p.city, &p.district, &p.region})
            if (name->isEmpty() || name->size() > 100 || !cleanField(*name)) {
                bad << QStringLiteral("town, district and region are 1 to 100 characters without | or control "
                                      "characters");
                break;
            }
        // A town is unique per country, post code and city ID. Only rows with no other fault are
        // checked and recorded, e.g. a second valid "CZ;11000;A" row is reported as given twice.
        const QString key = p.country + QLatin1Char(';') + p.zipcode + QLatin1Char(';') + p.cityId;
        if (bad.isEmpty() && seen.contains(key))
            bad << QStringLiteral("town %1 of post code %2 is given twice").arg(p.cityId, p.zipcode);
        if (!bad.isEmpty()) {
            errors->append(where + bad.join(QStringLiteral("; ")));
            continue;
        }
        seen.insert(key);
        out.append(p);
    }
    // header still false means the file held no non-blank line at all.
    if (!header)
        errors->append(QStringLiteral("the file is empty"));
    // Tests the whole list, so entries already in errors when parse is called also make it fail;
    // lines then stays cleared.
    if (!errors->isEmpty())
        return false;
    *lines = out;
    return true;
}

bool importFile(PortalStore &store, const QString &file, int *imported, QStringList *errors)
{
    *imported = 0;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        errors->append(QStringLiteral("%1 cannot be read: %2").arg(file, f.errorString()));
        return false;
    }
    if (f.size() > kMaxFileBytes) {
        errors->append(QStringLiteral("%1 is larger than %2 MiB").arg(file).arg(kMaxFileBytes / (1024 * 1024)));
        return false;
    }
    QList<PostCode> lines;
    if (!parse(f.readAll(), &lines, errors))
        return false;
    // The store is touched only after the whole file parsed without an error.
    if (!store.inTransaction([&] { return store.replacePostCodes(lines); })) {
        errors->append(QStringLiteral("the post codes cannot be written: %1").arg(store.lastError()));
        return false;
    }
    *imported = int(lines.size());
    return true;
}

} // namespace portal::postcodes
