// Czech numbers whatever the system's regional settings: grouped by
// thousands with a non-breaking space, a decimal comma.
#include "platform/czechnumber.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// The expected text with "_" standing for the non-breaking space.
std::string cz(const char *text)
{
    // Every "_" becomes kGroup, so the tables can show grouping readably.
    return QString::fromUtf8(text).replace(u'_', QChar(czech::kGroup)).toStdString();
}

} // namespace

TEST(CzechNumber, WholeAndDecimalNumbers)
{
    // An English system must not change anything.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Whole { qint64 value; const char *text; };
    // The minimum qint64 must group correctly, even though its magnitude has no positive qint64
    // value.
    const Whole wholes[] = {{0, "0"}, {999, "999"}, {1000, "1_000"}, {1250000, "1_250_000"}, {-12500, "-12_500"},
                            {std::numeric_limits<qint64>::min(), "-9_223_372_036_854_775_808"}};
    for (const Whole &w : wholes)
        EXPECT_EQ(czech::groupDigits(w.value).toStdString(), cz(w.text));
    struct Decimal { double value; int decimals; const char *text; };
    // -0.04 rounded to one decimal is shown as "0,0" with no minus sign. 2200000.4 with 0 decimals
    // drops the fraction and has no comma.
    const Decimal decimals[] = {{5.6, 1, "5,6"}, {1234.5, 2, "1_234,50"}, {2200000.4, 0, "2_200_000"},
                                {-0.04, 1, "0,0"}, {-1234.56, 1, "-1_234,6"}};
    for (const Decimal &d : decimals)
        EXPECT_EQ(czech::number(d.value, d.decimals).toStdString(), cz(d.text));
    // The default locale goes back to C, so later tests do not run under the English one set
    // above.
    QLocale::setDefault(QLocale::c());
}

TEST(CzechNumber, NumbersInATextAreGroupedAndOtherDigitsLeftAlone)
{
    struct Case { const char *in; const char *out; };
    // Whole numbers of four or more digits are regrouped from comma, dot, space or plain form.
    // Three-digit numbers, dotted dates, numbers with a decimal part, digits inside a code and
    // irregular groupings are left alone.
    const Case cases[] = {
        {"2,200,000 Kč", "2_200_000 Kč"},   // English regional settings
        {"2.200.000 Kč", "2_200_000 Kč"},   // German
        {"2 200 000 Kč", "2_200_000 Kč"},   // already Czech
        {"121540 km", "121_540 km"},
        {"85 kW", "85 kW"},
        {"999 km", "999 km"},
        {"03.2019", "03.2019"},
        {"1,6 l", "1,6 l"},
        {"12345,67", "12345,67"},           // a decimal part: not a whole number
        {"TMBJJ7NE8K0123456", "TMBJJ7NE8K0123456"},
        {"1,5,000", "1,5,000"},             // no number anybody writes
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(czech::groupNumbers(QString::fromUtf8(c.in)).toStdString(), cz(c.out));
    }
}

TEST(CzechNumber, StoredNumbersShownAndTypedNumbersRead)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        const char *text;
        const char *shown;      // czech::shown of the text as stored
        const char *wholeShown; // a price
        const char *stored;     // czech::stored of the text as typed
        // number says whether read accepts the text; value is what read returns, 0 when it does
        // not.
        bool number;
        double value;
    };
    // shown keeps the decimals as typed and turns a point into a comma. wholeShown rounds to a
    // whole number, so 0,5 becomes 1 and 5,2 becomes 5. stored writes the plain form with a point
    // and no grouping, and drops a bare trailing comma. Text grouped with dots or commas, or
    // containing letters, passes all three unchanged and is not read as a number.
    const Case cases[] = {
        {"365000", "365_000", "365_000", "365000", true, 365000},
        {"365000.0", "365_000,0", "365_000", "365000.0", true, 365000},
        {"365 000", "365_000", "365_000", "365000", true, 365000},
        {"87_500", "87_500", "87_500", "87500", true, 87500},
        {"5,2", "5,2", "5", "5.2", true, 5.2},
        {"5.2", "5,2", "5", "5.2", true, 5.2},
        {"-12500", "-12_500", "-12_500", "-12500", true, -12500},
        {"0,5", "0,5", "1", "0.5", true, 0.5},
        {",5", "0,5", "1", "0.5", true, 0.5},
        {"7,", "7", "7", "7", true, 7},
        {"", "", "", "", false, 0},
        {"nezadáno", "nezadáno", "nezadáno", "nezadáno", false, 0},
        {"1.234.567", "1.234.567", "1.234.567", "1.234.567", false, 0},
        {"2,200,000", "2,200,000", "2,200,000", "2,200,000", false, 0},
        {"12a", "12a", "12a", "12a", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The inputs use kGroup too, so text already in Czech grouping is tested as input.
        const QString text = QString::fromUtf8(c.text).replace(u'_', QChar(czech::kGroup));
        EXPECT_EQ(czech::shown(text).toStdString(), cz(c.shown));
        EXPECT_EQ(czech::wholeShown(text).toStdString(), cz(c.wholeShown));
        EXPECT_EQ(czech::stored(text).toStdString(), c.stored);
        // ok starts as the opposite of the expected result, so the test sees read set it whichever
        // way it should go.
        bool ok = !c.number;
        EXPECT_DOUBLE_EQ(czech::read(text, &ok), c.value);
        EXPECT_EQ(ok, c.number);
    }
    QLocale::setDefault(QLocale::c());
}
