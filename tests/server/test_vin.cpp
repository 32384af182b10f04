// The VIN check page's decoding: form, check digit, maker and model year.
#include "vin.h"

#include <gtest/gtest.h>

namespace {

std::string s(const QString &t) { return t.toStdString(); }

struct VinCase {
    const char *text;
    bool wellFormed;
    char checkDigit;
    bool checkDigitValid;
    const char *maker;
    int modelYear;
};

TEST(VinDecode, FormCheckDigitMakerAndYear)
{
    // Check digits worked out apart from the program, from the ISO 3779 weights.
    const VinCase cases[] = {
        {"1M8GDM9AXKP042788", true, 'X', true, "", 2019},       // the standard's own example
        {"11111111111111111", true, '1', true, "", 2001},
        {"TMBJJ7NE1F0123456", true, 'X', false, "Škoda", 2015}, // Europe need not use the digit
        {"tmbjj7ne xf0123456", true, 'X', true, "Škoda", 2015}, // lower case and a blank are read
        {"WVWZZZ1JZXW000001", true, '0', false, "Volkswagen", 1999},
        {"VF1RFB00956789012", true, '9', true, "Renault", 2005},
        {"JTDKB20U893012345", true, '8', true, "Toyota", 2009}, // a two-character identifier
        {"XYZ12345678901234", true, '4', false, "", 2007},      // a maker not in the list
        {"TMBJJ7NE1F012345", false, 0, false, "", 0},           // 16 characters
        {"TMBJJ7NE1F01234567", false, 0, false, "", 0},         // 18 characters
        {"TMBJJ7NE1F0I23456", false, 0, false, "", 0},          // I is never used
        {"TMBJJ7NE1F0Ř23456", false, 0, false, "", 0},          // nor is any letter outside A-Z
        {"", false, 0, false, "", 0},
    };
    for (const VinCase &c : cases) {
        SCOPED_TRACE(c.text);
        const vin::Decoded d = vin::decode(QString::fromUtf8(c.text), 2026);
        EXPECT_EQ(d.wellFormed, c.wellFormed) << s(d.error);
        EXPECT_EQ(d.error.isEmpty(), c.wellFormed);
        if (!c.wellFormed)
            continue;
        EXPECT_EQ(d.checkDigit, QLatin1Char(c.checkDigit));
        EXPECT_EQ(d.checkDigitValid, c.checkDigitValid);
        EXPECT_EQ(s(d.maker), c.maker);
        EXPECT_EQ(d.modelYear, c.modelYear);
    }
}

TEST(VinDecode, ModelYearIsTheLatestOfItsCycle)
{
    struct Case {
        char code;
        int reference;
        int year;
    };
    const Case cases[] = {
        {'A', 2026, 2010}, {'Y', 2026, 2000}, {'1', 2026, 2001}, {'9', 2026, 2009},
        {'R', 2026, 2024}, {'S', 2026, 2025}, {'T', 2026, 2026}, {'V', 2026, 2027}, // next year's models are sold already
        {'W', 2026, 1998}, {'A', 2039, 2040}, {'I', 2026, 0},    {'U', 2026, 0},
        {'Z', 2026, 0},    {'0', 2026, 0},    {'Q', 2026, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(1, c.code) + " in " + std::to_string(c.reference));
        EXPECT_EQ(vin::modelYear(QLatin1Char(c.code), c.reference), c.year);
    }
}

} // namespace
