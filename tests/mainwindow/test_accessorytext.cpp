// Text helpers over the shipped codebooks: equipment and state strings in
// long and short form, the magazines and module placements of a vehicle,
// and make names by code.
#include "core/app.h"
#include "core/td.h"
#include "mainwindow/accessorytext.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace {

// Converts a QString to std::string for gtest comparisons.
std::string str(const QString &s) { return s.toStdString(); }

// A flag string of length characters "0" with the given 1-based positions set.
QString flags(int length, std::initializer_list<std::pair<int, char>> set)
{
    // For example, flags(5, {{2, 'x'}}) gives "0x000"; positions are counted from one.
    QString s(length, QLatin1Char('0'));
    for (const auto &[pos, c] : set)
        s[pos - 1] = QLatin1Char(c);
    return s;
}

// One row of the parameterised table: the flag string, the codebook name and both expected texts.
struct AccCase {
    const char *what;
    QString flags;
    const char *table;
    const char *longText;
    const char *shortText; // separator "|"
};

class AccessoryTextTest : public ::testing::TestWithParam<AccCase>
{
protected:
    TestEnv env;
};

TEST_P(AccessoryTextTest, LongAndShortTexts)
{
    const AccCase &c = GetParam();
    // The long form joins items with ", " and puts a value in parentheses. The short form joins
    // with the given separator plus a space, using shorter names and values, as the "|" cases
    // show.
    EXPECT_EQ(str(accessoryText(c.flags, QString::fromLatin1(c.table))), c.longText) << c.what;
    EXPECT_EQ(str(accessoryTextShort(c.flags, QString::fromLatin1(c.table), QStringLiteral("|"))), c.shortText) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Strings, AccessoryTextTest,
    ::testing::Values(
        AccCase{"empty string", QString(), "cAcc", "", ""},
        AccCase{"all zero", flags(200, {}), "cAcc", "", ""},
        AccCase{"valued and plain items", flags(200, {{1, '6'}, {2, '1'}, {3, '1'}}), "cAcc",
                "airbagy(6 airbagů), ABS, ESP", "airbagy(6)| ABS| ESP"},
        AccCase{"valued item with an unknown code keeps its bare name", flags(200, {{1, 'Z'}, {14, 'D'}}), "cAcc",
                "airbagy, centrální zamykání(s dálkovým ovládáním)", "airbagy| centrál(DO)"},
        AccCase{"any character but 0 is present", flags(5, {{2, 'x'}}), "cAcc", "ABS", "ABS"},
        AccCase{"a short string ends the positions", QStringLiteral("01"), "cAcc", "ABS", "ABS"},
        AccCase{"state table", flags(80, {{1, '1'}, {4, '1'}}), "cAcc2", "nové vozidlo, první majitel", "nové| 1. majitel"},
        AccCase{"table name letter case", flags(3, {{2, '1'}}), "CACC", "ABS", "ABS"},
        AccCase{"no other table", flags(3, {{2, '1'}}), "tCars", "", ""}));

TEST(AccessoryText, ItemsFollowTheTableOrderNotThePositions)
{
    TestEnv env;
    // Giving position 3 the order 1 puts it before position 2, so the output follows aOrder, not
    // the flag positions.
    ASSERT_TRUE(app().td->exec(QStringLiteral("UPDATE cAcc SET aOrder = 1 WHERE aPos = 3")));
    EXPECT_EQ(str(accessoryText(flags(3, {{2, '1'}, {3, '1'}}), QStringLiteral("cAcc"))), "ESP, ABS");
    // With "," as the separator, the short form still shows ", " because a space follows each
    // separator.
    EXPECT_EQ(str(accessoryTextShort(flags(3, {{2, '1'}, {3, '1'}}), QStringLiteral("cAcc"), QStringLiteral(","))), "ESP, ABS");
}

class MagazinesTextTest : public ::testing::Test
{
protected:
    TestEnv env;

    void SetUp() override
    {
        // The shipped portal "Motrix" has position 1; a print magazine at 2.
        insertRow("cMag", {{"magID", "PRINT"}, {"magName", "Autotip"}, {"magPos", 2}, {"magOrder", 0}});
        // An active deadline with module M1, an old one with module M9.
        insertRow("cMagMod", {{"uzMag", "PRINT"}, {"uzID", "U1"}, {"uzMod", "M1"}, {"uzTyp", 1}, {"uzState", 1}});
        insertRow("cMagMod", {{"uzMag", "PRINT"}, {"uzID", "U0"}, {"uzMod", "M9"}, {"uzTyp", 1}, {"uzState", 0}});
        // c1 has only position 1 set. It is placed under both deadlines, but only U1 has state 1.
        insertRow("tCars", {{"cID", "c1"}, {"cType", "O"}, {"cMagazine", "100000000000000"}});
        insertRow("cMagCars", {{"auMag", "PRINT"}, {"auUzID", "U1"}, {"auModID", "M1"}, {"auCID", "c1"}, {"auCPos", 2}});
        insertRow("cMagCars", {{"auMag", "PRINT"}, {"auUzID", "U0"}, {"auModID", "M9"}, {"auCID", "c1"}, {"auCPos", 2}});
    }
};

TEST_F(MagazinesTextTest, FlaggedMagazinesThenPlacementsOfActiveDeadlines)
{
    // Magazines flagged on the vehicle come first, by name. Then come "m:" and the placements
    // under active deadlines with their module, so M9 of the inactive U0 is left out. With the
    // flags "11", the print magazine comes first because of its magOrder of 0.
    EXPECT_EQ(str(vehicleMagazinesText(QStringLiteral("c1"))), "Motrix, m:Autotip (M1)");
    // Flags in magazine order; an unknown vehicle has neither flags nor placements.
    EXPECT_EQ(str(vehicleMagazinesText(QStringLiteral("c1"), QStringLiteral("11"))), "Autotip, Motrix, m:Autotip (M1)");
    EXPECT_EQ(str(vehicleMagazinesText(QStringLiteral("c2"))), "");
    EXPECT_EQ(str(vehicleMagazinesText(QStringLiteral("c2"), QStringLiteral("000"))), "");
}

TEST(MakeNameByCode, MakeLevelOnly)
{
    TestEnv env;
    // Only rows at level 0 are makes, so the level-1 row, an unknown code and an empty code all
    // give an empty name.
    insertRow("cCarMod", {{"cmID", "T0"}, {"cmSignID", "TESTMAKE"}, {"cmSignName", "Testmobil"}, {"cmLevel", 0}});
    insertRow("cCarMod", {{"cmID", "T1"}, {"cmSignID", "TESTMODEL"}, {"cmSignName", "Model"}, {"cmLevel", 1}});
    EXPECT_EQ(str(makeNameByCode(QStringLiteral("TESTMAKE"))), "Testmobil");
    EXPECT_EQ(str(makeNameByCode(QStringLiteral("TESTMODEL"))), "");
    EXPECT_EQ(str(makeNameByCode(QStringLiteral("NOSUCH"))), "");
    EXPECT_EQ(str(makeNameByCode(QString())), "");
}

} // namespace
