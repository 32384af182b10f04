/*
 * Turns the parsed elements of one car in a feed into field values of a CarDraft. mapCar first
 * notes the "type" element, then hands every element to mapCarElement, which finds its kind
 * through elementTable. Each kind either sets fields directly, normalises numbers and month/year
 * dates, or asks the conversion tables through lookup, using a one-letter kind of table. Flag
 * strings such as cState are edited one position at a time with setFlag, and notes build up in
 * cDescription through append. Order matters: model matching reads the cSign set by the make
 * element, and the body look-up depends on the category, so mapCar repeats it at the end when the
 * category has changed.
 */
#include "import/carmapper.h"

#include "import/feedreader.h"

#include <QRegularExpression>
#include <cmath>

// A field set on the draft wins; otherwise the base callback supplies the value, or an empty
// string when there is no callback.
QString CarDraft::value(const QString &field) const
{
    if (const auto it = m_set.constFind(field); it != m_set.constEnd())
        return *it;
    return m_base ? m_base(field) : QString();
}

// Empty text is ignored, so no stray ", " appears; "A" followed by "B" gives "A, B".
void CarDraft::append(const QString &field, const QString &text)
{
    if (text.isEmpty())
        return;
    const QString current = value(field);
    set(field, current.isEmpty() ? text : current + QStringLiteral(", ") + text);
}

// Positions are 1-based. A position past the current length is dropped rather than growing the
// string, so flags set on an empty field are lost; with "0000", position 2 and '1', the result is
// "0100".
void CarDraft::setFlag(const QString &field, int position, QChar ch)
{
    QString flags = value(field);
    if (position < 1 || position > flags.size())
        return;
    flags[position - 1] = ch;
    set(field, flags);
}

// Only ASCII digits and letters survive, so accented letters are dropped too: "AB-12 č" gives
// "AB12".
QString alnumOnly(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
            out.append(c);
    }
    return out;
}

// Keeps the digits, a sign only in the first position, and the first '.' or ',' (always written as
// ','). Later separators and other characters vanish: "1.234,5" gives "1,2345".
QString cleanNumber(const QString &text)
{
    const QString t = text.trimmed();
    QString out;
    bool separator = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c.unicode() >= '0' && c.unicode() <= '9')
            out.append(c);
        else if ((c == u'+' || c == u'-') && i == 0)
            out.append(c);
        else if ((c == u',' || c == u'.') && !separator) {
            separator = true;
            out.append(u',');
        }
    }
    return out;
}

// The pattern text always matches without regard to case.
QString regexRemove(const QString &text, const QString &pattern)
{
    return regexRemove(text, QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption));
}

// Returns a copy with every match removed; the argument is unchanged.
QString regexRemove(const QString &text, const QRegularExpression &expression)
{
    QString out = text;
    out.remove(expression);
    return out;
}

// Returns no value when no digit run of the form digits[separator digits]… is found. The decimal
// separator is chosen from the separators present and from kind.
std::optional<double> feedNumber(const QString &text, NumberKind kind)
{
    // The number is the first run of digits with its grouping; a currency
    // before it and a unit after it ("Kč 259 900,-", "5,6 l/100 km") are words.
    qsizetype start = 0;
    // Skips leading words up to the first digit or sign, so "Kč 259 900,-" starts at "259".
    while (start < text.size() && !text.at(start).isDigit() && text.at(start) != u'+' && text.at(start) != u'-')
        ++start;
    QString t;
    t.reserve(text.size());
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Blanks, apostrophes and no-break spaces are thousands grouping and are skipped inside
        // the number.
        if (c.isSpace() || c == u'\'' || c == u'\u00a0')
            continue;
        // Stops at the first character that cannot belong to the number. A sign is accepted only
        // at the start, at the very end, or when no digit follows it, which keeps the dash of
        // ",-".
        if (!(c.unicode() >= '0' && c.unicode() <= '9') && c != u'.' && c != u',' &&
            !((c == u'+' || c == u'-') && (t.isEmpty() || i + 1 == text.size() || !text.at(i + 1).isDigit())))
            break;
        t.append(c);
    }
    // Trailing dashes, then one trailing separator, are cut: "259900,-" becomes "259900,", then
    // "259900".
    while (t.endsWith(u'-') && t.size() > 1)
        t.chop(1);
    if (t.endsWith(u',') || t.endsWith(u'.'))
        t.chop(1);
    // Requires single separators between digit groups, so "1..2" or a leftover inner sign is
    // rejected.
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+([.,][0-9]+)*$"));
    if (t.isEmpty() || !form.match(t).hasMatch())
        return std::nullopt;
    // With both separators, the later one is the decimal point ("1.234,56" gives ','). With
    // exactly one of a single kind, that one is the decimal point. Repeats of one kind, such as
    // "1.234.567", leave no decimal point.
    const qsizetype dots = t.count(u'.');
    const qsizetype commas = t.count(u',');
    QChar decimal;
    if (dots && commas)
        decimal = t.lastIndexOf(u'.') > t.lastIndexOf(u',') ? u'.' : u',';
    else if (dots == 1 || commas == 1)
        decimal = dots ? u'.' : u',';
    // This holds only for whole numbers with one kind of separator. For Decimal, "259.900" stays
    // 259.9, while "5,6" gives 5.6 in either kind.
    if (!decimal.isNull() && kind == NumberKind::Whole && !(dots && commas)) {
        // "259.900": one separator before exactly three digits groups thousands.
        if (t.size() - t.lastIndexOf(decimal) - 1 == 3)
            decimal = QChar();
    }
    // Builds a C-locale text: the decimal separator becomes '.', and grouping separators are
    // dropped.
    QString plain;
    for (const QChar c : t) {
        if (c == decimal)
            plain.append(u'.');
        else if (c != u'.' && c != u',')
            plain.append(c);
    }
    bool ok = false;
    const double d = plain.toDouble(&ok); // QString::toDouble reads the C locale
    // Rejects infinite or NaN results, so callers always get a finite number.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// Blank input gives an empty text, so the field is cleared; text with no number gives "0".
QString feedNumberText(const QString &text, NumberKind kind)
{
    if (text.trimmed().isEmpty())
        return {};
    const std::optional<double> d = feedNumber(text, kind);
    if (!d)
        return QStringLiteral("0");
    // Whole numbers are rounded. Anything above 2e9 in size becomes "0" so it fits the
    // qint64-to-text path used for integer columns. "259 900,-" gives "259900".
    if (kind == NumberKind::Whole) {
        const double r = std::round(*d);
        if (std::fabs(r) > 2e9)
            return QStringLiteral("0");
        return QString::number(qint64(r));
    }
    // Decimals keep up to 10 significant digits: "5,6 l/100 km" gives "5.6".
    return QString::number(*d, 'g', 10);
}

// Returns "MM.YYYY" with a zero-padded month, or an empty text when neither form matches or the
// month is outside 1 to 12.
QString feedMonthYear(const QString &text)
{
    // The ISO form takes year, month, an optional day and an optional time part. The dotted form
    // takes an optional day, then month and four-digit year separated by '.' or '/'. So "7. 3."
    // followed by a year, or "3/" followed by a year, gives "03." and that year.
    static const QRegularExpression isoDate(QStringLiteral("^(\\d{4})-(\\d{1,2})(-\\d{1,2})?([T ].*)?$"));
    static const QRegularExpression dotDate(QStringLiteral("^(?:\\d{1,2}\\.\\s*)?(\\d{1,2})[./]\\s*(\\d{4})(\\s.*)?$"));
    const QString t = text.trimmed();
    int month = 0;
    QString year;
    if (const auto m = isoDate.match(t); m.hasMatch()) {
        year = m.captured(1);
        month = m.captured(2).toInt();
    } else if (const auto d = dotDate.match(t); d.hasMatch()) {
        month = d.captured(1).toInt();
        year = d.captured(2);
    }
    if (month < 1 || month > 12)
        return {};
    return QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
}

namespace {

// Kind of feed element. Several element names share one kind, and each kind is handled by one case
// of mapCarElement.
enum class Element {
    Id, Kind, Make, Model, Type, Doors, Seats, Consumption, Body, Colour, State, Fuel, Lpg, Km, KmUnit,
    MadeDate, Condition, FirstOwner, NotCrashed, ServiceBook, Price, PriceDealer, Leasing, LeasingBase,
    LeasingPayment, LeasingAnnuity, LeasingCount, Vat, TechDate, EmissionDate, Metallic, Note, Capacity,
    Power, Vin, Equipment, Photos
};

// Element names are matched exactly and case-sensitively. A name not in the table is ignored by
// mapCarElement, so adding a feed spelling only needs a new entry here.
const QHash<QString, Element> &elementTable()
{
    static const QHash<QString, Element> table{
        {QStringLiteral("id"), Element::Id},
        {QStringLiteral("car_id"), Element::Id},
        {QStringLiteral("custom_car_id"), Element::Id},
        {QStringLiteral("druh"), Element::Kind},
        {QStringLiteral("kind"), Element::Kind},
        {QStringLiteral("vyrobce"), Element::Make},
        {QStringLiteral("manufacturer"), Element::Make},
        {QStringLiteral("model"), Element::Model},
        {QStringLiteral("type"), Element::Type},
        {QStringLiteral("dveri"), Element::Doors},
        {QStringLiteral("doors"), Element::Doors},
        {QStringLiteral("sedadel"), Element::Seats},
        {QStringLiteral("seats"), Element::Seats},
        {QStringLiteral("spotreba"), Element::Consumption},
        {QStringLiteral("consumption"), Element::Consumption},
        {QStringLiteral("typkar"), Element::Body},
        {QStringLiteral("body"), Element::Body},
        {QStringLiteral("barva"), Element::Colour},
        {QStringLiteral("color"), Element::Colour},
        {QStringLiteral("state"), Element::State},
        {QStringLiteral("palivo"), Element::Fuel},
        {QStringLiteral("fuel"), Element::Fuel},
        {QStringLiteral("lpg"), Element::Lpg},
        {QStringLiteral("tachometr"), Element::Km},
        {QStringLiteral("tachometr_unit"), Element::KmUnit},
        {QStringLiteral("made_date"), Element::MadeDate},
        {QStringLiteral("condition"), Element::Condition},
        {QStringLiteral("first_owner"), Element::FirstOwner},
        {QStringLiteral("not_crashed"), Element::NotCrashed},
        {QStringLiteral("nehavar"), Element::NotCrashed},
        {QStringLiteral("service_book"), Element::ServiceBook},
        {QStringLiteral("price"), Element::Price},
        {QStringLiteral("price_base"), Element::Price},
        {QStringLiteral("price_dealer"), Element::PriceDealer},
        {QStringLiteral("leasing"), Element::Leasing},
        {QStringLiteral("leasing_base"), Element::LeasingBase},
        {QStringLiteral("leasing_payment"), Element::LeasingPayment},
        {QStringLiteral("leasing_annuity"), Element::LeasingAnnuity},
        {QStringLiteral("payment"), Element::LeasingAnnuity},
        {QStringLiteral("leasing_count"), Element::LeasingCount},
        {QStringLiteral("payment_count"), Element::LeasingCount},
        {QStringLiteral("dph"), Element::Vat},
        {QStringLiteral("stk_to"), Element::TechDate},
        {QStringLiteral("stk"), Element::TechDate},
        {QStringLiteral("emission_to"), Element::EmissionDate},
        {QStringLiteral("emise"), Element::EmissionDate},
        {QStringLiteral("metallic"), Element::Metallic},
        {QStringLiteral("mettalic"), Element::Metallic},
        {QStringLiteral("metalic"), Element::Metallic},
        {QStringLiteral("note"), Element::Note},
        {QStringLiteral("popis"), Element::Note},
        {QStringLiteral("engine_volume"), Element::Capacity},
        {QStringLiteral("objem"), Element::Capacity},
        {QStringLiteral("engine_power"), Element::Power},
        {QStringLiteral("vykon"), Element::Power},
        {QStringLiteral("vin"), Element::Vin},
        {QStringLiteral("equipment"), Element::Equipment},
        {QStringLiteral("photos"), Element::Photos},
    };
    return table;
}

// Makes whose names the codebook spells with letters feeds often leave out.
struct SpecialMake { const char *name; const char *code; };
// Consulted only after the codebook look-up fails; the upper-cased feed make is compared with name
// and replaced by code.
const SpecialMake kSpecialMakes[] = {
    {"BURSTNER", "BURSTNER"}, {"CITROEN", "CITROEN"}, {"DROGMOLLER", "DROGMOLL"}, {"KASSBOHRER", "KAESSBOH"},
    {"SKODA", "SKODA"},       {"ZUNDAPP", "ZUNDAPP"},
};
// A make with this text becomes a trailer: makeFor sets category "P" and body "VP" and returns
// kNoMake.
const QString kTrailer = QStringLiteral("PŘÍVĚS");
// Make code used for the trailer, and by matchModel when no make code is set, so model look-ups
// still have a make to query.
const QString kNoMake = QStringLiteral("XXXXXXXX");

// Upper-cases the first character and lower-cases the rest: "gOLF" gives "Golf"; an empty word
// stays empty.
QString capitalised(const QString &word)
{
    return word.left(1).toUpper() + word.mid(1).toLower();
}

// Flag position from a conversion row; the fallback when it is no number.
int flagPosition(const QString &text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

} // namespace

CarMapper::CarMapper(const ImportLookups &lookups, MapSettings settings)
    : m_lookups(lookups), m_settings(std::move(settings))
{
}

// The "type" element is found before any mapping, so a model element earlier in the feed can still
// append the type text. Only the first "type" element counts.
void CarMapper::mapCar(const std::vector<FeedNode> &data, CarDraft &car) const
{
    for (const FeedNode &e : data) {
        if (e.name == QLatin1String("type")) {
            car.hasType = true;
            car.typeText = e.text;
            break;
        }
    }
    for (const FeedNode &e : data)
        mapCarElement(e, car);
    // The body look-up used the category known when the body element was read. If a later element,
    // such as the kind, changed cType, the look-up is repeated with the current one; an empty
    // category means the default.
    if (!car.bodyText.isEmpty()) {
        QString category = car.value(QStringLiteral("cType"));
        if (category.isEmpty())
            category = QString::fromUtf16(kDefaultCategory);
        if (category != car.bodyCategory)
            lookup(u'K', car.bodyText, car);
    }
}

// The kind letter selects the conversion table. Only 'K' passes a category; every other kind looks
// up with an empty one.
void CarMapper::lookup(QChar kind, const QString &value, CarDraft &car) const
{
    QString category;
    // The body text and category are kept so mapCar can tell whether the category changed after
    // this look-up.
    if (kind == u'K') {
        // A vehicle without a category is saved with the default one.
        category = car.value(QStringLiteral("cType"));
        if (category.isEmpty())
            category = QString::fromUtf16(kDefaultCategory);
        car.bodyText = value;
        car.bodyCategory = category;
    }
    const std::optional<ImportLookups::Conversion> row = m_lookups.conversion(kind, value, category);
    switch (kind.unicode()) {
    case 'D':
        if (row) {
            car.set(QStringLiteral("cType"), row->value);
            // An empty body of the kind keeps the body element's (or the default).
            if (!row->key2.isEmpty())
                car.set(QStringLiteral("cSignSke"), row->key2);
        }
        break;
    // The row's value is the body and key2 its category; without key2, cType stays as it was.
    case 'K':
        if (row) {
            car.set(QStringLiteral("cSignSke"), row->value);
            if (!row->key2.isEmpty()) {
                car.set(QStringLiteral("cType"), row->key2);
                car.bodyCategory = row->key2; // the body's own category needs no second look-up
            }
        }
        break;
    // A row with key2 sets flag 6 of cState from key2's first character. A missing row, or one
    // without key2, adds a note: stateNote alone, or "stateNote:" plus the text.
    case 'Z':
        if (row && !row->key2.isEmpty()) {
            car.setFlag(QStringLiteral("cState"), 6, row->key2.at(0));
        } else {
            // A state the table does not know keeps the feed's own words.
            const QString said = row ? row->value : value;
            car.append(QStringLiteral("cDescription"),
                       said.isEmpty() ? m_settings.stateNote : m_settings.stateNote + QLatin1Char(':') + said);
        }
        break;
    case 'P':
        if (row)
            car.set(QStringLiteral("cFuel"), row->value);
        break;
    // key2 goes to cKMV and value to cKMT; an unknown unit changes nothing.
    case 'T':
        if (row) {
            car.set(QStringLiteral("cKMV"), row->key2);
            car.set(QStringLiteral("cKMT"), row->value);
        }
        break;
    // Rows with an empty value are ignored. key1 picks the target: key2 is the flag position, with
    // 199 for accessories and 49 for state when it is not a number; "ddesc" appends the value as a
    // note.
    case 'V':
        if (!row || row->value.isEmpty())
            break;
        if (row->key1 == QLatin1String("accessories"))
            car.setFlag(QStringLiteral("cAccessorie"), flagPosition(row->key2, 199), row->value.at(0));
        else if (row->key1 == QLatin1String("state"))
            car.setFlag(QStringLiteral("cState"), flagPosition(row->key2, 49), row->value.at(0));
        else if (row->key1 == QLatin1String("ddesc"))
            car.append(QStringLiteral("cDescription"), row->value);
        break;
    // Other kinds, such as 'B' used by applyColour, have no effect here.
    default:
        break;
    }
}

// Tries the codebook by upper-cased name first, then kSpecialMakes, then the trailer word. An
// empty result leaves cSign empty, and matchModel then falls back to kNoMake.
QString CarMapper::makeFor(const QString &value, CarDraft &car) const
{
    const QString upper = value.toUpper();
    QString code = m_lookups.makeCode(upper);
    if (!code.isEmpty())
        return code;
    for (const SpecialMake &m : kSpecialMakes)
        if (upper == QLatin1String(m.name))
            return QLatin1String(m.code);
    if (upper == kTrailer) {
        car.set(QStringLiteral("cType"), QStringLiteral("P"));
        car.set(QStringLiteral("cSignSke"), QStringLiteral("VP"));
        return kNoMake;
    }
    return {};
}

// fromType is true when the text is the type element itself, so the type text is not appended
// twice.
void CarMapper::matchModel(const QString &value, bool fromType, CarDraft &car) const
{
    QString make = car.value(QStringLiteral("cSign"));
    if (make.isEmpty())
        make = kNoMake;
    QString text = value;
    if (car.hasType && !fromType)
        text += QLatin1Char(' ') + car.typeText;
    // For BMW, series words like "řada 3" are removed, and a leading "Coupé" moves to the end:
    // mid(6) skips the five letters and the blank. "řada 3 Coupé 330d" gives "330d Coupé".
    if (make == QLatin1String("BMW")) {
        static const QRegularExpression series(QStringLiteral("([řr]ad[ay]? \\d+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        text = regexRemove(text, series).trimmed();
        if (text.startsWith(QStringLiteral("Coupé")))
            text = text.mid(6) + QStringLiteral(" Coupé");
    } else if (make == QLatin1String("MERCEDES")) {
        static const QRegularExpression classWord(QStringLiteral("(t[řr][íi]d[ay] \\w+)"),
                                                  QRegularExpression::CaseInsensitiveOption);
        text = regexRemove(text, classWord).trimmed();
    } else if (make == QLatin1String("RENAULT")) {
        text.replace(u'é', u'e');
        text.replace(u'É', u'E');
    }
    text = text.trimmed();
    // The first word, capitalised, supplies the two letters that narrow the model query for this
    // make.
    const qsizetype blank = text.indexOf(u' ');
    const QString firstWord = capitalised(blank < 0 ? text : text.left(blank));
    QString modelName;
    QString modelId;
    if (!firstWord.isEmpty()) {
        const QVector<ImportLookups::Model> rows = m_lookups.models(make, firstWord.left(2));
        // Of the rows whose name starts the text (ignoring case), the last one returned wins, not
        // necessarily the longest.
        for (const ImportLookups::Model &row : rows) {
            if (!row.name.isEmpty() && text.startsWith(row.name, Qt::CaseInsensitive)) {
                modelName = row.name;
                modelId = row.id;
            }
        }
    }
    // Without a codebook model, the first word is the model and cSignID is set empty.
    if (modelName.isEmpty())
        modelName = firstWord;
    // The version is whatever follows the model name: with row "Golf" and text "golf 1.6 TDI", the
    // model is "Golf" and the version "1.6 TDI".
    const QString version = text.mid(modelName.size()).trimmed();
    // Only an empty text is Unmatched; a later type element then fills cSignType alone.
    if (modelName.isEmpty() && version.isEmpty()) {
        car.model = CarDraft::ModelState::Unmatched;
        return;
    }
    // Model and version are cut to 50 characters.
    car.set(QStringLiteral("cSignMod"), modelName.left(50));
    car.set(QStringLiteral("cSignType"), version.left(50));
    car.set(QStringLiteral("cSignID"), modelId);
    car.model = CarDraft::ModelState::Matched;
    car.modelText = modelName + QLatin1Char(' ') + version;
}

// Normalises the colour text: lower case, '_' and '-' become blanks, and "sv."/"tm." are expanded.
// Any metallic word is removed and sets cColorMet to "1". "Tm. modrá metalíza" is looked up as
// "tmavě modrá".
void CarMapper::applyColour(const QString &value, CarDraft &car) const
{
    QString text = value.toLower();
    text.replace(u'_', u' ');
    text.replace(u'-', u' ');
    text.replace(QStringLiteral("sv."), QStringLiteral("světle"));
    text.replace(QStringLiteral("tm."), QStringLiteral("tmavě"));
    bool metallic = false;
    for (const char *word : {"metalíza", "metallic", "metalic"}) {
        const QString w = QString::fromUtf8(word);
        if (text.contains(w)) {
            text.remove(w);
            metallic = true;
        }
    }
    if (metallic)
        car.set(QStringLiteral("cColorMet"), QStringLiteral("1"));
    // "tm. metalíza modrá" leaves two blanks where the word was.
    text = text.simplified();
    if (text.isEmpty())
        return;
    // A known colour takes its code from the 'B' table and its name from colourName, with "Other"
    // when the code has no name.
    if (const auto row = m_lookups.conversion(u'B', text, QString())) {
        car.set(QStringLiteral("cColor"), row->value);
        car.set(QStringLiteral("cColorT"), m_lookups.colourName(row->value).value_or(QStringLiteral("Other")));
        return;
    }
    // An unknown colour gets a fixed code, keeps its text (cut to 50) as the name, and adds a
    // colourNote entry to the description.
    car.set(QStringLiteral("cColor"), QStringLiteral("FFFFFE"));
    car.set(QStringLiteral("cColorT"), text.left(50));
    car.append(QStringLiteral("cDescription"), m_settings.colourNote + QLatin1Char(':') + text);
}

// equipment_acc and equipment_state replace the whole flag string, cut or padded with '0' to the
// configured length: "101" with length 5 gives "10100". Children are read in order, so
// equipment_id flags set before such a child are overwritten, and flags set while the string is
// still too short are dropped by setFlag.
void CarMapper::equipment(const FeedNode &element, CarDraft &car) const
{
    for (const FeedNode &c : element.children) {
        if (c.name == QLatin1String("equipment_id"))
            lookup(u'V', c.text, car);
        else if (c.name == QLatin1String("equipment_acc"))
            car.set(QStringLiteral("cAccessorie"), c.text.left(m_settings.maxAcc).leftJustified(m_settings.maxAcc, u'0'));
        else if (c.name == QLatin1String("equipment_state"))
            car.set(QStringLiteral("cState"), c.text.left(m_settings.maxState).leftJustified(m_settings.maxState, u'0'));
    }
}

// Each child named "photo" in any case with a non-empty dir child adds "dir|main|dir"; main is
// empty when that child is missing.
void CarMapper::photos(const FeedNode &element, CarDraft &car) const
{
    for (const FeedNode &photo : element.children) {
        if (photo.name.compare(QLatin1String("photo"), Qt::CaseInsensitive) != 0)
            continue;
        const FeedNode *dir = photo.child(u"dir");
        if (!dir || dir->text.isEmpty())
            continue;
        const FeedNode *main = photo.child(u"main");
        car.photoLines << QStringLiteral("dir|%1|%2").arg(main ? main->text : QString(), dir->text);
    }
}

void CarMapper::mapCarElement(const FeedNode &element, CarDraft &car) const
{
    const auto found = elementTable().constFind(element.name);
    if (found == elementTable().constEnd())
        return;
    const QString &v = element.text;
    switch (*found) {
    // sImpID holds the id with only ASCII letters and digits, cIdent the id as given; an empty id
    // sets neither.
    case Element::Id:
        if (!v.isEmpty()) {
            car.set(QStringLiteral("sImpID"), alnumOnly(v));
            car.set(QStringLiteral("cIdent"), v);
        }
        break;
    case Element::Kind:
        lookup(u'D', v, car);
        break;
    case Element::Make:
        // The feed's own make is kept even when no code is found and cSign is set empty.
        car.rawMake = v;
        car.set(QStringLiteral("cSign"), makeFor(v, car));
        break;
    case Element::Model:
        matchModel(v, false, car);
        break;
    // If no model was read yet, the type is matched as the model. If the model was unmatched, the
    // type becomes the version alone. A matched model already contains the type text, so it is
    // ignored.
    case Element::Type:
        if (car.model == CarDraft::ModelState::None)
            matchModel(v, true, car);
        else if (car.model == CarDraft::ModelState::Unmatched)
            car.set(QStringLiteral("cSignType"), v.left(50));
        break;
    case Element::Doors:
        if (!v.isEmpty())
            car.set(QStringLiteral("cDoors"), feedNumberText(v, NumberKind::Whole));
        break;
    case Element::Seats:
        if (!v.isEmpty())
            car.set(QStringLiteral("cSeats"), feedNumberText(v, NumberKind::Whole));
        break;
    case Element::Consumption:
        car.set(QStringLiteral("cCons"), feedNumberText(v, NumberKind::Decimal));
        break;
    case Element::Body:
        if (!v.isEmpty())
            lookup(u'K', v, car);
        break;
    case Element::Colour:
        applyColour(v, car);
        break;
    case Element::State:
        lookup(u'Z', v, car);
        break;
    case Element::Fuel:
        lookup(u'P', v, car);
        break;
    // LPG overrides cFuel, so the element order decides between it and the fuel element.
    case Element::Lpg:
        if (v == QLatin1String("1"))
            car.set(QStringLiteral("cFuel"), QStringLiteral("L"));
        break;
    case Element::Km:
        // A missing mileage is stored as "0", not as an empty value.
        car.set(QStringLiteral("cKM"), v.isEmpty() ? QStringLiteral("0") : feedNumberText(v, NumberKind::Whole));
        break;
    case Element::KmUnit:
        lookup(u'T', v, car);
        break;
    case Element::MadeDate:
        if (const QString d = feedMonthYear(v); !d.isEmpty())
            car.set(QStringLiteral("cDateMake"), d);
        break;
    // Compared in lower case. New and used share flag 1 ('1' and '0'), and oldtimer sets flag 3;
    // other words change nothing.
    case Element::Condition: {
        const QString c = v.toLower();
        if (c == QStringLiteral("nové") || c == QLatin1String("new"))
            car.setFlag(QStringLiteral("cState"), 1, u'1');
        else if (c == QStringLiteral("veterán") || c == QLatin1String("oldtimer"))
            car.setFlag(QStringLiteral("cState"), 3, u'1');
        else if (c == QStringLiteral("ojeté") || c == QLatin1String("used"))
            car.setFlag(QStringLiteral("cState"), 1, u'0');
        break;
    }
    case Element::FirstOwner:
        if (v == QLatin1String("1"))
            car.setFlag(QStringLiteral("cState"), 4, u'1');
        break;
    case Element::NotCrashed:
        if (v == QLatin1String("1"))
            car.setFlag(QStringLiteral("cState"), 11, u'1');
        break;
    case Element::ServiceBook:
        if (v == QLatin1String("1"))
            car.setFlag(QStringLiteral("cState"), 5, u'1');
        break;
    case Element::Price:
        // The currency fields are set even when the price is empty.
        car.set(QStringLiteral("cPriceT"), m_settings.currencyText);
        car.set(QStringLiteral("cPriceV"), m_settings.currencyValue);
        if (!v.isEmpty())
            car.set(QStringLiteral("cPrice"), feedNumberText(v, NumberKind::Whole));
        break;
    case Element::PriceDealer:
        if (!v.isEmpty())
            car.set(QStringLiteral("cOperation"), feedNumberText(v, NumberKind::Whole));
        break;
    case Element::Leasing:
        // Feed value 2 stays 2, and 1, 3 and 4 all become 4; any other value leaves cPriceTyp
        // unchanged.
        if (v == QLatin1String("2"))
            car.set(QStringLiteral("cPriceTyp"), QStringLiteral("2"));
        else if (v == QLatin1String("1") || v == QLatin1String("3") || v == QLatin1String("4"))
            car.set(QStringLiteral("cPriceTyp"), QStringLiteral("4"));
        break;
    case Element::LeasingBase:
        car.set(QStringLiteral("cLeasBase"), v);
        break;
    case Element::LeasingPayment:
        car.set(QStringLiteral("cLeasAko"), feedNumberText(v, NumberKind::Whole));
        break;
    case Element::LeasingAnnuity:
        car.set(QStringLiteral("cLeasAnn"), feedNumberText(v, NumberKind::Whole));
        break;
    case Element::LeasingCount:
        car.set(QStringLiteral("cLeasMon"), feedNumberText(v, NumberKind::Whole));
        break;
    case Element::Vat:
        // 0 clears the field, 1 and 2 give "T" and "B", and other values leave it as it was.
        if (v == QLatin1String("0"))
            car.set(QStringLiteral("cPriceTypT"), QString());
        else if (v == QLatin1String("1"))
            car.set(QStringLiteral("cPriceTypT"), QStringLiteral("T"));
        else if (v == QLatin1String("2"))
            car.set(QStringLiteral("cPriceTypT"), QStringLiteral("B"));
        break;
    case Element::TechDate:
        if (const QString d = feedMonthYear(v); !d.isEmpty())
            car.set(QStringLiteral("cDateTech"), d);
        break;
    case Element::EmissionDate:
        if (const QString d = feedMonthYear(v); !d.isEmpty())
            car.set(QStringLiteral("cDateEmis"), d);
        break;
    case Element::Metallic:
        // Any value but "1" gives "0", overriding a metallic word found in the colour when this
        // element comes later.
        car.set(QStringLiteral("cColorMet"), v == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0"));
        break;
    case Element::Note: {
        // The phrase "cena bez dph," is removed, ignoring case, before the note is appended; an
        // empty result adds nothing.
        static const QRegularExpression vatNote(QStringLiteral("cena bez dph,"), QRegularExpression::CaseInsensitiveOption);
        car.append(QStringLiteral("cDescription"), regexRemove(v, vatNote).trimmed());
        break;
    }
    case Element::Capacity:
        car.set(QStringLiteral("cCapacity"), feedNumberText(v, NumberKind::Whole));
        break;
    case Element::Power:
        // The unit fields are always set. The power is read as a decimal and rounded ("85,5 kW"
        // gives 86). Values of 1e6 or more, or text with no number, give "0".
        car.set(QStringLiteral("cPowerT"), QStringLiteral("kW"));
        car.set(QStringLiteral("cPowerV"), QStringLiteral("K"));
        if (!v.isEmpty()) {
            const std::optional<double> kw = feedNumber(v, NumberKind::Decimal);
            car.set(QStringLiteral("cPower"), kw && std::fabs(*kw) < 1e6 ? QString::number(qint64(std::round(*kw)))
                                                                         : QStringLiteral("0"));
        }
        break;
    case Element::Vin:
        car.set(QStringLiteral("cVin"), v);
        break;
    case Element::Equipment:
        equipment(element, car);
        break;
    case Element::Photos:
        photos(element, car);
        break;
    }
}
