// Field rules of the vehicle editor that live outside the window: month-year
// checks, stored numbers and dates, description limit, required fields, the
// portal page requests, flag strings and codebook list records.
#include "records/carfields.h"
#include "records/codebooklist.h"
#include "records/flagstring.h"

#include <QComboBox>
#include <QStandardItemModel>
#include <gtest/gtest.h>

using namespace carfields;

namespace {
// A fixed current year, so the year ranges in the cases do not depend on the clock.
const int kYear = 2026;
}

// The rule's letter sets the month range: x0 allows 0 to 12, n4 allows 1 to 12. The rule's digit
// is how many years past the current year are allowed: x0 allows up to 2026, n4 up to 2030.
TEST(MonthYearCheck, RewritesAndChecksByRule)
{
    struct Case {
        const char *text;
        const char *rule;
        const char *shown;  // field after the check
        const char *errors; // "" valid; "M" month error, "Y" year error, "MY" both
        const char *range;  // a range the message must name
    };
    // The text is trimmed and the month padded, so " 5.07  " becomes "05.2007". Non-digits are
    // dropped, so "ab.2000" becomes ".2000".
    const Case cases[] = {
        {"00.2004", "x0", "00.2004", "", ""},         // a year alone is valid for the first registration
        {"00.2004", "n4", "00.2004", "M", "(1 - 12)"}, // month 0 is wrong in an optional field
        {"5.07", "n4", "05.2007", "", ""},
        {" 5.07  ", "n4", "05.2007", "", ""},
        {"12.99", "n4", "12.1999", "", ""},
        {"01.2027", "x0", "01.2027", "Y", "(1900 - 2026)"},
        {"01.2030", "n4", "01.2030", "", ""},
        {"01.2031", "n4", "01.2031", "Y", "(1900 - 2030)"},
        {".", "n4", ".", "", ""},                       // an optional field may stay empty
        {".", "x0", ".", "MY", "(0 - 12)"},             // a required one may not
        {"13.2000", "x0", "13.2000", "M", "(0 - 12)"},
        {"ab.2000", "x0", ".2000", "M", ""},
        {"01.1899", "n4", "01.1899", "Y", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.rule);
        const MonthYear r = monthYearCheck(QString::fromLatin1(c.text), QString::fromLatin1(c.rule), kYear,
                                           QStringLiteral("BadMonth"), QStringLiteral("BadYear"));
        EXPECT_EQ(r.text.toStdString(), c.shown);
        const QString want = QString::fromLatin1(c.errors);
        EXPECT_EQ(r.errors.contains(QLatin1String("BadMonth")), want.contains('M')) << r.errors.toStdString();
        EXPECT_EQ(r.errors.contains(QLatin1String("BadYear")), want.contains('Y')) << r.errors.toStdString();
        // An empty range is contained in any string, so this check only matters in the cases that
        // name a range.
        EXPECT_TRUE(r.errors.contains(QString::fromLatin1(c.range))) << r.errors.toStdString();
        if (!r.errors.isEmpty()) {
            // Each error message ends with '|', so several messages can be appended one after
            // another.
            EXPECT_TRUE(r.errors.endsWith('|'));
        }
    }
}

TEST(CarFieldRules, StoredNumbersDatesAndTexts)
{
    struct Case {
        QString (*rule)(const QString &);
        const char *in;
        const char *out;
    };
    // numberStored drops signs and spaces, and empty becomes "0". A lone "." is an empty date. A
    // year alone is shown as month 00. A currency symbol is the part after '|'.
    const Case cases[] = {
        {numberStored, "-3500", "3500"},
        {numberStored, "", "0"},
        {numberStored, "1 250 000", "1250000"},
        {optionalDateStored, ".", ""},
        {optionalDateStored, " 05.2007 ", "05.2007"},
        {dateMakeShown, "2004", "00.2004"},
        {dateMakeShown, "03.2004", "03.2004"},
        {currencySymbol, "Euro|€", "€"},
        {currencySymbol, "Kč", "Kč"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.rule(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
    // numberShown groups digits in threes with no-break spaces. Empty is shown as "0".
    EXPECT_EQ(numberShown(QStringLiteral("1250000"), true), QStringLiteral("1\u00a0250\u00a0000"));
    EXPECT_EQ(numberShown(QString(), true), QStringLiteral("0"));
    // numberAbsolute drops the sign, then groups the digits as numberShown does.
    EXPECT_EQ(numberAbsolute(QStringLiteral("-12 500"), true), QStringLiteral("12\u00a0500"));
    // A limit that is not a number falls back to 250.
    EXPECT_EQ(memoLimit(QStringLiteral("abc")), 250);
    EXPECT_EQ(memoLimit(QStringLiteral("400")), 400);
    // Both LF and CRLF become a single space. Over-long text is cut to the limit.
    EXPECT_EQ(normaliseDescription(QStringLiteral("a\nb\r\nc"), 250), QStringLiteral("a b c"));
    EXPECT_EQ(normaliseDescription(QString(300, 'x'), 250).size(), 250);
}

TEST(CarFieldRules, RequiredFieldsInMessageOrder)
{
    // Every required field is filled; typeText is the third field and stays empty here.
    Required all{"SKODA", "Octavia", "", "KO", "05.2010", "5", "FFFFFF", "N", "120000", "K"};
    EXPECT_TRUE(requiredMissing(all).isEmpty());
    Required typeOnly = all;
    typeOnly.model.clear();
    typeOnly.typeText = QStringLiteral("1.6 TDI");
    EXPECT_TRUE(requiredMissing(typeOnly).isEmpty()); // the type text stands in for the model
    Required none;
    // A date of "." counts as missing, just like an empty field.
    none.dateMake = QStringLiteral(".");
    EXPECT_EQ(requiredMissing(none).join(',').toStdString(),
              "mCar.CarSign,mCar.CarModel,mCar.CarSkeleton,mCar.CarDateMake,mCar.CarDoors,mCar.CarColor,"
              "mCar.CarFuel,mCar.CarKM,mCar.CarKMT");
}

// Pairs are "name=source" items separated by commas. Each emitted pair ends with '&'. A value from
// a buffer column is left out when empty, as km is here.
TEST(PortalQueryBuild, VinLeavesEmptyOutPriceStops)
{
    const QHash<QString, QString> buffer{{"cVin", "TMBJJ7NE1F0123456"}, {"cSignMod", "Octavia Combi"},
                                         {"cPrice", "350000"}, {"cKM", ""}};
    auto column = [&buffer](const QString &c) { return buffer.value(c); };
    // cuid takes the passed uid (D77), cSignModSh takes the model's first word, and noeq adds
    // nothing to the output.
    EXPECT_EQ(portalQueryBuild(QStringLiteral("vin=cVin,km=cKM,u=cuid,m=cSignModSh,noeq,l=loclang"), column,
                               QStringLiteral("D77"), QStringLiteral("CZ"), false)
                  .toStdString(),
              "vin=TMBJJ7NE1F0123456&u=D77&m=Octavia&");
    bool stopped = false;
    // loclang gives the language in lower case: "CZ" becomes "l=cz".
    EXPECT_EQ(portalQueryBuild(QStringLiteral("p=cPrice,l=loclang"), column, {}, QStringLiteral("CZ"), true, &stopped)
                  .toStdString(),
              "p=350000&l=cz&");
    EXPECT_FALSE(stopped);
    // With the last flag set, the empty cKM stops the whole build: the result is empty and stopped
    // is set.
    EXPECT_TRUE(portalQueryBuild(QStringLiteral("p=cPrice,k=cKM"), column, {}, {}, true, &stopped).isEmpty());
    EXPECT_TRUE(stopped);
}

TEST(PortalQueryBuild, VinResultBetweenMarkers)
{
    EXPECT_EQ(vinResultText(QStringLiteral("x **VINRESULT**OK, nehlášeno**VINRESULTEND** y")), QStringLiteral("OK, nehlášeno"));
    EXPECT_TRUE(vinResultText(QStringLiteral("**VINRESULT** no end")).isEmpty());
    EXPECT_TRUE(vinResultText(QStringLiteral("nothing")).isEmpty());
}

// Values are form-encoded. In "A&B=C ž", '&' becomes %26, '=' becomes %3d, the space becomes '+',
// and ž becomes its single Windows-1250 byte in percent form. No value can therefore add or split
// a pair.
TEST(PortalQueryBuild, ValuesAreFormEncodedSoNoneSplitsTheRequest)
{
    const QHash<QString, QString> buffer{{"cSignMod", QStringLiteral("A&B=C ž")}, {"cSign", "SKODA"},
                                         {"cIdent", QStringLiteral("50% + 1")}};
    auto column = [&buffer](const QString &c) { return buffer.value(c); };
    EXPECT_EQ(portalQueryBuild(QStringLiteral("model=cSignMod,short=cSignModSh,make=cSign,id=cIdent"), column, {}, {},
                               false)
                  .toStdString(),
              "model=A%26B%3dC+%9e&short=A%26B%3dC&make=SKODA&id=50%25+%2b+1&");
}

// Up to ten digits are allowed. Plain spaces and no-break spaces are ignored, and a minus sign
// only counts at the start. A comma or a letter makes the text unacceptable.
TEST(MoneyField, CountsDigitsNotSeparators)
{
    struct Case {
        QString text;
        bool ok;
    };
    const Case cases[] = {
        {QStringLiteral("1234567890"), true},
        {QStringLiteral("1 234 567 890"), true},
        {QStringLiteral("1\u00a0234\u00a0567\u00a0890"), true},
        {QStringLiteral("-3500"), true},
        {QString(), true},
        {QStringLiteral("12345678901"), false},
        {QStringLiteral("12 345 678 901"), false},
        {QStringLiteral("3-500"), false},
        {QStringLiteral("1,5"), false},
        {QStringLiteral("12a"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(moneyAcceptable(c.text), c.ok) << c.text.toStdString();
    // The narrow no-break space is removed from a stored number as well.
    EXPECT_EQ(numberStored(QStringLiteral("1\u202f234")), QStringLiteral("1234"));
}

TEST(VinField, KeepsAsciiLettersAndDigitsInUpperCase)
{
    EXPECT_EQ(vinFiltered(QStringLiteral("tmb jj-7.ne1f0123456")), QStringLiteral("TMBJJ7NE1F0123456"));
    // Non-ASCII letters are dropped rather than turned into ASCII, so only "1" and "X" remain.
    EXPECT_EQ(vinFiltered(QStringLiteral("řŘ1éx\t")), QStringLiteral("1X"));
}

namespace {
// A tick-only equipment item, with typ "0".
EquipmentItem plain(int pos, bool ticked = false)
{
    EquipmentItem i;
    i.typ = QStringLiteral("0");
    i.pos = pos;
    i.ticked = ticked;
    return i;
}
// An item of typ "1" whose value comes from the codebook group given in tab.
EquipmentItem valued(int pos, const char *tab)
{
    EquipmentItem i;
    i.typ = QStringLiteral("1");
    i.tab = QString::fromLatin1(tab);
    i.pos = pos;
    return i;
}
} // namespace

// Positions are counted from 1: positions 3 and 10 set indexes 2 and 9. Positions 0 and 201 fall
// outside the 200 characters and are skipped. An unticked item leaves '0'.
TEST(FlagString, BuildWritesEachItemAtItsPosition)
{
    QString want(200, '0');
    want[2] = '1';
    want[9] = '1';
    EXPECT_EQ(flagstring::build(200, {plain(3, true), plain(10, true), plain(11), plain(0, true), plain(201, true)}), want);

    EquipmentItem airbag = valued(1, "AIRBAG");
    airbag.valueText = QStringLiteral("10 a více airbagů");
    airbag.valueChar = QStringLiteral("A");
    airbag.ticked = true;
    // A ticked valued item writes its value character, not '1'.
    EXPECT_EQ(flagstring::build(5, {airbag}), QStringLiteral("A0000"));
    airbag.ticked = false; // the chosen value stays but is not stored
    EXPECT_EQ(flagstring::build(5, {airbag}), QStringLiteral("00000"));
}

// Each item reads the character at its position. For a valued item, that character must be a value
// of the item's own group.
TEST(FlagString, ApplySetsTicksAndValues)
{
    const QVector<EquipmentValue> values{{"STAV", "V", "velmi dobrý"}, {"STAV", "D", "dobrý"}, {"AIRBAG", "V", "x"}};
    QVector<EquipmentItem> items{plain(1), valued(2, "STAV"), plain(3), plain(12), valued(4, "STAV")};
    items[2].ticked = true; // load clears old ticks
    // "1D0Z" gives: position 1 '1' ticks it, position 2 'D' is the STAV value "dobrý", position 3
    // '0' clears the tick, and position 4 'Z' matches no STAV value.
    flagstring::apply(QStringLiteral("1D0Z"), items, values);
    EXPECT_TRUE(items[0].ticked);
    EXPECT_TRUE(items[1].ticked);
    EXPECT_EQ(items[1].valueText, QStringLiteral("dobrý"));
    EXPECT_EQ(items[1].valueChar, QStringLiteral("D"));
    EXPECT_FALSE(items[2].ticked);
    EXPECT_FALSE(items[3].ticked); // beyond the stored text
    EXPECT_FALSE(items[4].ticked); // Z is no value of its group
}

// codebookSelect finds the row whose given field equals the value, makes it current and returns
// its index. codebookText returns that field of the current row.
TEST(CodebookList, SelectAndTextByRecordField)
{
    QComboBox list;
    // Row 0 is {"kW","K"} and row 1 is {"k","P","x1","x2","x3"}, so field 4 of row 1 is "x3".
    list.setModel(codebook::modelFromRows({{"kW", "K"}, {"k", "P", "x1", "x2", "x3"}}, &list));
    EXPECT_EQ(codebookSelect(&list, QStringLiteral("P"), 1), 1);
    EXPECT_EQ(codebookText(&list, 0), QStringLiteral("k"));
    EXPECT_EQ(codebookText(&list, 1), QStringLiteral("P"));
    EXPECT_EQ(codebookText(&list, 4), QStringLiteral("x3"));
    EXPECT_EQ(codebookSelect(&list, QStringLiteral("kW"), 0), 0);
    // A value that matches no row returns -1 and clears the selection. With no current row,
    // codebookText is empty.
    EXPECT_EQ(codebookSelect(&list, QStringLiteral("none"), 1), -1);
    EXPECT_EQ(list.currentIndex(), -1);
    EXPECT_TRUE(codebookText(&list, 0).isEmpty());
}
