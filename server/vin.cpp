/*
 * Checks and decodes a VIN. decode removes blanks and upper-cases the text, refuses a wrong length
 * or a character outside the VIN alphabet, and only then works out the check digit, the maker from
 * the longest-listed prefix in kMakers that matches first, the region from the first character and
 * the model year from the tenth. checkDigit and modelYear are also usable alone.
 */
#include "vin.h"

namespace vin {

namespace {

// Values of the characters for the check digit (ISO 3779 transliteration).
int charValue(QChar c)
{
    // A character outside Latin-1 becomes 0 here and so falls through to -1.
    const char ch = c.toLatin1();
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    // The letters skip I, O and Q; each takes its value from the same place in values, so 'A' is
    // 1, 'J' is 1 again and 'S' is 2.
    static const char *const letters = "ABCDEFGHJKLMNPRSTUVWXYZ";
    static const int values[] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 7, 9, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int i = 0; letters[i]; ++i)
        if (letters[i] == ch)
            return values[i];
    return -1;
}

// The ninth weight is 0, so the check digit does not count towards its own sum.
constexpr int kWeights[17] = {8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2};

struct Maker {
    const char *wmi;
    const char *name;
};

// Identifiers of the makers a Czech dealer meets most; a two-character entry
// covers every third character.
const Maker kMakers[] = {
    {"TMB", "Škoda"},          {"TMP", "Škoda"},         {"TMA", "Hyundai"},        {"TMK", "Karosa"},
    {"TNE", "Tatra"},          {"TN9", "Tatra"},         {"WVW", "Volkswagen"},     {"WV1", "Volkswagen"},
    {"WV2", "Volkswagen"},     {"WVG", "Volkswagen"},    {"WAU", "Audi"},           {"TRU", "Audi"},
    {"WUA", "Audi"},           {"WBA", "BMW"},           {"WBS", "BMW"},            {"WBY", "BMW"},
    {"WMW", "MINI"},           {"WDB", "Mercedes-Benz"}, {"WDD", "Mercedes-Benz"},  {"WDC", "Mercedes-Benz"},
    {"W1K", "Mercedes-Benz"},  {"W1N", "Mercedes-Benz"}, {"WDF", "Mercedes-Benz"},  {"W0L", "Opel"},
    {"W0V", "Opel"},           {"WF0", "Ford"},          {"WP0", "Porsche"},        {"WP1", "Porsche"},
    {"VF1", "Renault"},        {"VF3", "Peugeot"},       {"VF7", "Citroën"},        {"VR3", "Peugeot"},
    {"VSS", "SEAT"},           {"VSK", "Nissan"},        {"VNK", "Toyota"},         {"ZFA", "Fiat"},
    {"ZAR", "Alfa Romeo"},     {"ZFF", "Ferrari"},       {"ZHW", "Lamborghini"},    {"YV1", "Volvo"},
    {"YS3", "Saab"},           {"SAL", "Land Rover"},    {"SAJ", "Jaguar"},         {"SJN", "Nissan"},
    {"SB1", "Toyota"},         {"KMH", "Hyundai"},       {"KNA", "Kia"},            {"U5Y", "Kia"},
    {"UU1", "Dacia"},          {"JT", "Toyota"},         {"JN", "Nissan"},          {"JHM", "Honda"},
    {"JMZ", "Mazda"},          {"JS", "Suzuki"},         {"JMB", "Mitsubishi"},     {"JF1", "Subaru"},
    {"1G", "General Motors"},  {"1F", "Ford"},           {"5YJ", "Tesla"},          {"LRW", "Tesla"},
};

QString region(QChar first)
{
    // Only the first character decides; a '0' or anything else gives an empty region.
    const char c = first.toLatin1();
    if (c >= 'A' && c <= 'H')
        return QStringLiteral("Afrika");
    if (c >= 'J' && c <= 'R')
        return QStringLiteral("Asie");
    if (c >= 'S' && c <= 'Z')
        return QStringLiteral("Evropa");
    if (c >= '1' && c <= '5')
        return QStringLiteral("Severní Amerika");
    if (c == '6' || c == '7')
        return QStringLiteral("Oceánie");
    if (c == '8' || c == '9')
        return QStringLiteral("Jižní Amerika");
    return QString();
}

} // namespace

QChar checkDigit(const QString &vin)
{
    int sum = 0;
    // Callers are to pass a well-formed VIN: a character of value -1 would lower the sum.
    for (int i = 0; i < 17 && i < vin.size(); ++i)
        sum += charValue(vin.at(i)) * kWeights[i];
    const int rest = sum % 11;
    // The rest of the division by 11 is the digit, 10 being written 'X'; a sum of 351 gives 351 %
    // 11 = 10, so 'X'.
    return rest == 10 ? QLatin1Char('X') : QChar('0' + rest);
}

int modelYear(QChar code, int referenceYear)
{
    // A..Y without I, O, Q, U and Z, then 1..9: 1980..2009, repeating every 30 years.
    static const QString codes = QStringLiteral("ABCDEFGHJKLMNPRSTVWXY123456789");
    const int index = int(codes.indexOf(code));
    if (index < 0)
        return 0;
    // The code's place in the list gives the year of the first cycle: 'S' stands at 15, so 1995.
    int year = 1980 + index;
    // Whole cycles of 30 are added while the result stays at most the year after referenceYear:
    // 'S' with 2024 gives 1995 and then 2025, as 2025 <= 2025, but not 2055.
    while (year + 30 <= referenceYear + 1)
        year += 30;
    return year;
}

Decoded decode(const QString &text, int referenceYear)
{
    Decoded d;
    // Blanks anywhere are dropped, not only at the ends, so "TMB 123..." is read as one VIN.
    for (const QChar c : text)
        if (!c.isSpace())
            d.vin += c.toUpper();
    // The length is checked before the characters, so a short VIN is reported by its length even
    // when it also holds a wrong character.
    if (d.vin.size() != 17) {
        d.error = QStringLiteral("VIN má %1 znaků místo 17").arg(d.vin.size());
        return d;
    }
    for (const QChar c : std::as_const(d.vin)) {
        if (charValue(c) < 0) {
            d.error = QStringLiteral("znak \"%1\" se ve VIN nepoužívá").arg(c);
            return d;
        }
    }
    d.wellFormed = true;
    d.checkDigit = checkDigit(d.vin);
    // The check digit stands at the ninth position, index 8; a mismatch still leaves the VIN well
    // formed.
    d.checkDigitValid = d.vin.at(8) == d.checkDigit;
    // The identifier is always the first three characters, even when the maker matched a
    // two-character entry.
    d.wmi = d.vin.left(3);
    for (const Maker &m : kMakers) {
        const QLatin1String wmi(m.wmi);
        if (d.vin.startsWith(wmi)) {
            d.maker = QString::fromUtf8(m.name);
            break;
        }
    }
    d.region = region(d.vin.at(0));
    d.modelYear = modelYear(d.vin.at(9), referenceYear);
    return d;
}

} // namespace vin
