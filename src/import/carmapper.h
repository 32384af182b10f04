#pragma once
// Mapping the data elements of one feed car onto vehicle fields. The mapper
// works on a CarDraft (the values it sets, over the values the vehicle starts
// from) and reaches the codebooks only through ImportLookups, so it never
// touches the database and every rule can be tried with a small table.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

class QRegularExpression;
struct FeedNode;

// The codebooks the mapping reads.
class ImportLookups
{
public:
    virtual ~ImportLookups() = default;
    struct Conversion {
        QString key1, key2, value;
    };
    // The first conversion row of system "B" of that kind whose key is the
    // feed value exactly (kind 'K' also by category); none unless its
    // first key is set.
    virtual std::optional<Conversion> conversion(QChar kind, const QString &feedValue,
                                                 const QString &category) const = 0;
    // The make code of the make whose name in capitals is that text exactly; empty when none.
    virtual QString makeCode(const QString &upperName) const = 0;
    struct Model {
        QString id;
        QString name;
    };
    // The models of a make whose name begins with prefix (letter case
    // ignored), shortest names first, then by name.
    virtual QVector<Model> models(const QString &makeCode, const QString &prefix) const = 0;
    // The colour's name; none when the colour codebook has no such code.
    virtual std::optional<QString> colourName(const QString &code) const = 0;
};

// Settings and dictionary texts the mapping uses.
struct MapSettings {
    int maxAcc = 200;       // carMaxAcc: length of cAccessorie
    int maxState = 80;      // carMaxState: length of cState
    QString currencyText;   // appMain.CurrDefaultText
    QString currencyValue;  // appMain.CurrDefaultValue
    QString colourNote;     // xImp.Color: an unknown colour, in the description
    QString stateNote;      // xImp.State: a state without a flag, in the description
};

// One car being mapped.
class CarDraft
{
public:
    enum class ModelState { None, Matched, Unmatched };

    // The values the vehicle starts from (the loaded row or the new row), by field name.
    using Base = std::function<QString(const QString &field)>;
    explicit CarDraft(Base base = {}) : m_base(std::move(base)) {}

    QString value(const QString &field) const;
    void set(const QString &field, const QString &text) { m_set.insert(field, text); }
    // ", " + text, or text when the value is empty.
    void append(const QString &field, const QString &text);
    // The character at a 1-based position of a flag string; a position
    // outside the string is left alone (the strings are full length).
    void setFlag(const QString &field, int position, QChar ch);
    const QHash<QString, QString> &changes() const { return m_set; }

    QString rawMake;           // the make as the feed wrote it
    QString modelText;         // model name + " " + version, for the log
    QString typeText;          // the car's own "type" element, when it has one
    bool hasType = false;
    ModelState model = ModelState::None;
    QStringList photoLines;    // "dir|main|path"
    QString bodyText;          // the last body element's value
    QString bodyCategory;      // the category its look-up ran with

private:
    Base m_base;
    QHash<QString, QString> m_set;
};

// The category a vehicle is saved with when nothing sets one.
inline constexpr char16_t kDefaultCategory[] = u"O";

class CarMapper
{
public:
    CarMapper(const ImportLookups &lookups, MapSettings settings);

    // Applies one data element of a car (value = its trimmed text).
    void mapCarElement(const FeedNode &element, CarDraft &car) const;
    // All data elements in document order (the "type" element is looked up
    // first). The body is looked up with the category the vehicle is saved
    // with: when a later element set it, or none did, the body is looked up again.
    void mapCar(const std::vector<FeedNode> &data, CarDraft &car) const;
    // The model (and version) from a model text; fromType when a "type" element stands for the model.
    void matchModel(const QString &value, bool fromType, CarDraft &car) const;
    // Colour text to cColor, cColorT and cColorMet.
    void applyColour(const QString &value, CarDraft &car) const;

    // The make code for a feed's make text: the codebook's names in capitals,
    // then the special names; empty when none.
    QString makeFor(const QString &value, CarDraft &car) const;

private:
    void lookup(QChar kind, const QString &value, CarDraft &car) const;
    void equipment(const FeedNode &element, CarDraft &car) const;
    void photos(const FeedNode &element, CarDraft &car) const;

    const ImportLookups &m_lookups;
    MapSettings m_settings;
};

// Only 0-9, A-Z and a-z.
QString alnumOnly(const QString &text);
// Trimmed; digits, a sign only as the first character and the first "," or
// "." (written ","); everything else is dropped.
QString cleanNumber(const QString &text);
// Removes every match of the pattern, letter case ignored.
QString regexRemove(const QString &text, const QString &pattern);
QString regexRemove(const QString &text, const QRegularExpression &expression);

// Numbers of a feed, read the same on every system whatever its locale.
// Blanks, apostrophes and a trailing "-" are grouping and decoration. With
// both "." and "," the last one is the decimal point; a separator that occurs
// more than once groups thousands; a single one is the decimal point, except
// in a whole number (price, kilometres) where one followed by exactly three
// digits groups thousands ("259.900" is 259900). None when no number is left.
enum class NumberKind { Whole, Decimal };
std::optional<double> feedNumber(const QString &text, NumberKind kind);
// The number as the buffer stores it: whole numbers rounded half away from zero, decimals with ".".
QString feedNumberText(const QString &text, NumberKind kind);

// A feed date as "MM.yyyy": "yyyy-mm-dd", "yyyy-mm", "dd.mm.yyyy", "mm.yyyy"
// and "mm/yyyy" (one-digit days and months too); empty for any other text.
QString feedMonthYear(const QString &text);
