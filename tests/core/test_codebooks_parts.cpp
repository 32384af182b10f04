// The shipped part, dealer and import-conversion codebooks: enough rows, a
// consistent catalogue tree, parameters that the part editor can build, the
// districts of the profile and conversions that point at existing codes.
#include "core/app.h"
#include "core/schemaupgrade.h"
#include "core/td.h"
#include "support/testenv.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

#include <string>

namespace {

// Separates the levels in pKatPath, so a category path reads "group » subgroup » category". Node
// texts may not contain it.
const QString kPathSeparator = QStringLiteral(" \u00BB ");

// All rows of a statement on the test database.
QVector<QVariantList> rows(const QString &sql, const QVariantList &values = {})
{
    // Every call uses the one named query "tTestCodebooks", prepared afresh and closed before
    // returning. openQuery must report 1, and each record's values are copied out so the result
    // outlives the query.
    TQuery &q = app().td->query(QStringLiteral("tTestCodebooks"));
    q.prepare(sql, values);
    QVector<QVariantList> out;
    EXPECT_EQ(app().td->openQuery(q), 1) << qPrintable(sql);
    for (int r = 0; r < q.recordCount(); ++r)
        out << q.rowValues(r);
    app().td->closeQuery(q);
    return out;
}

QStringList column(const QString &sql, const QVariantList &values = {})
{
    // Only the first value of each row is kept; a row without columns gives an empty string.
    QStringList out;
    for (const QVariantList &r : rows(sql, values))
        out << r.value(0).toString();
    return out;
}

// The first column of the rows as one text: "" when a check finds nothing.
std::string offending(const QString &sql, const QVariantList &values = {})
{
    // Joining with ", " and comparing against "" makes a failed EXPECT_EQ print every offending
    // key at once.
    return column(sql, values).join(QStringLiteral(", ")).toStdString();
}

int count(const QString &sql, const QVariantList &values = {})
{
    // A NULL or non-numeric scalar becomes 0, which fails any minimum above 0.
    return app().td->scalar(sql, values).toInt();
}

class CodebookTest : public ::testing::Test
{
protected:
    // Built before and destroyed after each test, so every test sees its own test environment.
    TestEnv env;
};

} // namespace

// ------------------------------------------------------------------ counts ---

TEST_F(CodebookTest, EveryShippedCodebookHasItsMinimumRows)
{
    // Each case pairs a label, a count query and the least number of rows accepted. The label is
    // printed when a count falls short, and the loop checks every case even after one fails.
    const struct {
        const char *what;
        const char *sql;
        int minimum;
    } cases[] = {
        {"catalogue", "SELECT COUNT(*) FROM cPartKat", 150},
        {"catalogue groups", "SELECT COUNT(*) FROM cPartKat WHERE pKatGrp = '2'", 15},
        {"category parameters", "SELECT COUNT(*) FROM cPartKatParam", 30},
        {"choice kinds", "SELECT COUNT(*) FROM cPartParamType WHERE pptPrmTypeKind = 'SEL'", 1},
        {"text kinds", "SELECT COUNT(*) FROM cPartParamType WHERE pptPrmTypeKind = 'STR'", 1},
        {"number kinds", "SELECT COUNT(*) FROM cPartParamType WHERE pptPrmTypeKind = 'NUM'", 1},
        {"choices", "SELECT COUNT(*) FROM cPartParamVal", 1},
        {"part states", "SELECT COUNT(*) FROM cState", 4},
        {"districts", "SELECT COUNT(*) FROM cCityOkr", 77},
        {"offered specialisations", "SELECT COUNT(*) FROM cUserSpec WHERE usActive = 1", 10},
        {"conversions", "SELECT COUNT(*) FROM zPrevCis WHERE pSyst = 'B'", 80},
    };
    for (const auto &c : cases)
        EXPECT_GE(count(QString::fromLatin1(c.sql)), c.minimum) << c.what;
}

// --------------------------------------------------------------- catalogue ---

TEST_F(CodebookTest, CatalogueCodesPathsAndLevelsAgree)
{
    struct Node {
        QString grp, text, path;
    };
    QMap<QString, Node> nodes;
    // Keyed by pKatID; QMap keeps the codes in sorted order.
    for (const QVariantList &r : rows(QStringLiteral("SELECT pKatID, pKatGrp, pKatText, pKatPath FROM cPartKat")))
        nodes.insert(r.value(0).toString(), {r.value(1).toString(), r.value(2).toString(), r.value(3).toString()});
    ASSERT_FALSE(nodes.isEmpty());

    QHash<QString, int> children;
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it) {
        const QString &id = it.key();
        const Node &n = it.value();
        SCOPED_TRACE(qPrintable(id + QLatin1Char(' ') + n.path));
        // Two digits per level, the group mark names the level.
        const int level = int(id.size()) / 2;
        // An odd length or more than three levels stops the test, since the parent lookups below
        // rely on whole two-digit levels.
        ASSERT_TRUE(id.size() % 2 == 0 && level >= 1 && level <= 3);
        EXPECT_EQ(n.grp.toStdString(), std::to_string(3 - level));
        EXPECT_FALSE(id.startsWith(QLatin1Char('0')));
        EXPECT_FALSE(n.text.trimmed().isEmpty());
        // The text may not contain the separator character, or a path could be split at the wrong
        // place.
        EXPECT_FALSE(n.text.contains(QChar(0x00BB)));
        EXPECT_LE(n.path.size(), 100);
        // A top-level node's path is its text alone.
        if (level == 1) {
            EXPECT_EQ(n.path.toStdString(), n.text.toStdString());
            continue;
        }
        // Dropping the last two digits gives the parent: "120305" becomes "1203", and "1203"
        // becomes "12".
        const QString parentId = id.left(id.size() - 2);
        ASSERT_TRUE(nodes.contains(parentId)) << "no parent " << qPrintable(parentId);
        const Node parent = nodes.value(parentId);
        EXPECT_EQ(n.path.toStdString(), (parent.path + kPathSeparator + n.text).toStdString());
        // Counts direct children per parent. A level-3 node counts toward its subgroup only, and a
        // subgroup counts toward its group.
        ++children[parentId];
        if (level == 3) {
            // A category also needs its top-level group, named by its first two digits.
            EXPECT_TRUE(nodes.contains(id.left(2)));
        }
    }
    // Paths name a node unambiguously (the list shows the path, not the code).
    QSet<QString> paths;
    for (const Node &n : std::as_const(nodes))
        paths.insert(n.path);
    // Equal sizes mean no two nodes share a path.
    EXPECT_EQ(paths.size(), nodes.size());
    // No empty group: a group without categories cannot classify a part.
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it) {
        // Groups and subgroups (marks other than "0") must each have at least one direct child.
        if (it.value().grp != QLatin1String("0")) {
            EXPECT_GT(children.value(it.key()), 0) << qPrintable(it.value().path);
        }
    }
}

TEST_F(CodebookTest, CatalogueTreeOrderNestsEveryNodeUnderItsCodeParent)
{
    // The tree is built from the rows in this order: a group row opens a top
    // node, a subgroup hangs under the last group, a category under the last
    // group or subgroup. Every node must land under the node its code names.
    const auto ordered = rows(QStringLiteral(
        "SELECT pKatID, pKatGrp FROM cPartKat ORDER BY SUBSTR(pKatID, 1, 2), SUBSTR(pKatID, 3, 2), "
        "pKatGrp DESC, pKatText"));
    ASSERT_FALSE(ordered.isEmpty());
    // lastTop is the last group row seen, and lastGroup the last group or subgroup; together they
    // mimic the tree building described above.
    QString lastTop, lastGroup;
    for (const QVariantList &r : ordered) {
        const QString id = r.value(0).toString();
        const QString grp = r.value(1).toString();
        QString parent;
        // Trace: "12" (mark 2) sets both to "12" with parent "", matching the empty left part.
        // "1203" (mark 1) takes parent "12", and "120305" (mark 0) takes parent "1203".
        if (grp == QLatin1String("2")) {
            lastTop = lastGroup = id;
        } else if (grp == QLatin1String("1")) {
            parent = lastTop;
            lastGroup = id;
        } else {
            parent = lastGroup;
        }
        EXPECT_EQ(parent.toStdString(), id.left(id.size() - 2).toStdString()) << qPrintable(id);
    }
}

// -------------------------------------------------------------- parameters ---

TEST_F(CodebookTest, ParametersReferToCategoriesAndKindsThatExist)
{
    // Every parameter must name an existing category and an existing kind. Each query lists the
    // offenders, so the expected result is the empty text.
    EXPECT_EQ(offending(QStringLiteral("SELECT pkpPrmID FROM cPartKatParam WHERE pkpKatID NOT IN "
                                    "(SELECT pKatID FROM cPartKat)")), "");
    EXPECT_EQ(offending(QStringLiteral("SELECT pkpPrmID FROM cPartKatParam WHERE pkpPrmTypeID NOT IN "
                                    "(SELECT pptPrmTypeID FROM cPartParamType)")), "");
    // A part's parameter rows name the parameter alone: its id is unique.
    EXPECT_EQ(offending(QStringLiteral("SELECT pkpPrmID FROM cPartKatParam GROUP BY pkpPrmID HAVING COUNT(*) > 1")),
              "");
    // One order place per parameter within a category; every parameter has a text.
    EXPECT_EQ(offending(QStringLiteral("SELECT pkpKatID FROM cPartKatParam GROUP BY pkpKatID, pkpPrmOrd "
                                    "HAVING COUNT(*) > 1")), "");
    // TRIM(COALESCE(...)) treats NULL and blank texts alike as missing.
    EXPECT_EQ(offending(QStringLiteral("SELECT pkpPrmID FROM cPartKatParam WHERE "
                                       "TRIM(COALESCE(pkpPrmText, '')) = ''")),
              "");
    // Kinds must be choice (SEL), text (STR) or number (NUM) and must carry a text; text kinds
    // also need a positive length.
    EXPECT_EQ(offending(QStringLiteral("SELECT pptPrmTypeID FROM cPartParamType WHERE pptPrmTypeKind NOT IN "
                                    "('SEL', 'STR', 'NUM') OR TRIM(COALESCE(pptPrmTypeText, '')) = ''")), "");
    EXPECT_EQ(offending(QStringLiteral("SELECT pptPrmTypeID FROM cPartParamType WHERE pptPrmTypeKind = 'STR' "
                                    "AND NOT pptPrmTypeLen > 0")), "");
}

TEST_F(CodebookTest, EveryChoiceKindHasNonEmptyChoicesOfItsOwn)
{
    // A choice kind without choices would leave the editor with only the empty choice it adds
    // itself.
    EXPECT_EQ(offending(QStringLiteral("SELECT pptPrmTypeID FROM cPartParamType WHERE pptPrmTypeKind = 'SEL' AND "
                                    "pptPrmTypeID NOT IN (SELECT ppvPrmTypeID FROM cPartParamVal)")), "");
    // Choices belong to list kinds only; the editor adds the empty choice itself.
    EXPECT_EQ(offending(QStringLiteral("SELECT ppvPrmValID FROM cPartParamVal WHERE ppvPrmTypeID NOT IN "
                                    "(SELECT pptPrmTypeID FROM cPartParamType WHERE pptPrmTypeKind = 'SEL')")), "");
    // Choice id 0 is rejected along with blank texts, and no kind may list the same choice text
    // twice.
    EXPECT_EQ(offending(QStringLiteral("SELECT ppvPrmValID FROM cPartParamVal WHERE "
                                       "TRIM(COALESCE(ppvPrmValText, '')) = ''"
                                    " OR ppvPrmValID = 0")), "");
    EXPECT_EQ(offending(QStringLiteral("SELECT ppvPrmTypeID FROM cPartParamVal GROUP BY ppvPrmTypeID, ppvPrmValText "
                                    "HAVING COUNT(*) > 1")), "");
}

TEST_F(CodebookTest, TyreCategoriesSummariseAsWidthThenProfile)
{
    // "205/55": a width chosen from a list, then the profile.
    const QStringList tyres = column(QStringLiteral("SELECT pKatID FROM cPartKat WHERE pKatGrp = '0' AND "
                                                    "pKatText LIKE '%pneumatiky'"));
    ASSERT_GE(tyres.size(), 3);
    for (const QString &kat : tyres) {
        SCOPED_TRACE(qPrintable(kat));
        // Parameters are read in their order place, so index 0 is the width and index 1 the
        // profile of "205/55".
        const auto params = rows(QStringLiteral("SELECT t.pptPrmTypeKind, t.pptPrmTypeID FROM cPartKatParam p "
                                                "JOIN cPartParamType t ON t.pptPrmTypeID = p.pkpPrmTypeID "
                                                "WHERE p.pkpKatID = ? ORDER BY p.pkpPrmOrd"),
                                 {kat});
        ASSERT_GE(params.size(), 3);
        EXPECT_EQ(params.at(0).value(0).toString().toStdString(), "SEL");
        // The width list must hold exactly one "205" choice.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cPartParamVal WHERE ppvPrmTypeID = ? AND "
                                       "ppvPrmValText = '205'"),
                        {params.at(0).value(1)}),
                  1);
        EXPECT_EQ(params.at(1).value(0).toString().toStdString(), "NUM");
    }
}

TEST_F(CodebookTest, PartStatesHaveUniqueCodesNamesAndOrder)
{
    // Rows come in aOrder, so the first one is the state shown first.
    const auto states = rows(QStringLiteral("SELECT aValue, aName, aOrder FROM cState ORDER BY aOrder"));
    ASSERT_FALSE(states.isEmpty());
    QSet<QString> values, names, orders;
    for (const QVariantList &r : states) {
        bool numeric = false;
        // toInt with a flag checks that the code text is a whole number.
        r.value(0).toString().toInt(&numeric);
        EXPECT_TRUE(numeric) << "pState is a small integer: " << qPrintable(r.value(0).toString());
        EXPECT_FALSE(r.value(1).toString().trimmed().isEmpty());
        values.insert(r.value(0).toString());
        names.insert(r.value(1).toString());
        orders.insert(r.value(2).toString());
    }
    // Sets of the same size as the row list prove that codes, names and order places are each
    // unique.
    EXPECT_EQ(values.size(), states.size());
    EXPECT_EQ(names.size(), states.size());
    EXPECT_EQ(orders.size(), states.size());
    // The first state in order must be the one named "nový".
    EXPECT_EQ(states.first().value(1).toString().toStdString(), "nový");
}

// ------------------------------------------------------------ dealer data ---

TEST_F(CodebookTest, DistrictsArePragueAndTheSeventySixOkresy)
{
    // Exactly 77 rows, the count the test name gives: Praha plus 76 districts.
    const auto districts = rows(QStringLiteral("SELECT okrID, okrName FROM cCityOkr"));
    EXPECT_EQ(districts.size(), 77);
    QSet<QString> ids, names;
    for (const QVariantList &r : districts) {
        const QString id = r.value(0).toString();
        const QString name = r.value(1).toString();
        EXPECT_FALSE(id.trimmed().isEmpty());
        // Names must carry no leading or trailing blanks.
        EXPECT_EQ(name.toStdString(), name.trimmed().toStdString());
        EXPECT_FALSE(name.isEmpty());
        // Ids are compared case-folded, so two ids that differ only in letter case count as a
        // duplicate.
        ids.insert(id.toCaseFolded());
        names.insert(name);
    }
    EXPECT_EQ(ids.size(), districts.size());
    EXPECT_EQ(names.size(), districts.size());
    // A sample of names that must be present exactly as spelled, diacritics included.
    for (const char *name : {"Praha", "Praha-východ", "Praha-západ", "Benešov", "Ústí nad Orlicí",
                             "Žďár nad Sázavou", "Frýdek-Místek", "Ostrava-město", "Vsetín", "Zlín"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;
}

TEST_F(CodebookTest, SpecialisationsFitTheFiftyFlagPositions)
{
    const auto specs = rows(QStringLiteral("SELECT usPos, usText, usSel, usActive FROM cUserSpec"));
    ASSERT_FALSE(specs.isEmpty());
    QSet<int> positions;
    for (const QVariantList &r : specs) {
        SCOPED_TRACE(qPrintable(r.value(1).toString()));
        // Positions must lie in 1 to 50 and be unique, so each specialisation gets its own flag
        // position.
        const int pos = r.value(0).toInt();
        EXPECT_TRUE(pos >= 1 && pos <= 50);
        positions.insert(pos);
        EXPECT_FALSE(r.value(1).toString().trimmed().isEmpty());
        // usSel is compared as the text "0" or "1", and usActive as the number 0 or 1.
        EXPECT_TRUE(r.value(2).toString() == QLatin1String("0") || r.value(2).toString() == QLatin1String("1"));
        EXPECT_TRUE(r.value(3).toInt() == 0 || r.value(3).toInt() == 1);
    }
    EXPECT_EQ(positions.size(), specs.size());
}

// ------------------------------------------------------------- re-shipping ---

TEST_F(CodebookTest, ApplyingTheFilesAgainChangesNothing)
{
    // A later update may ship these files again over an installed database.
    const char *const tables[] = {"cPartKat", "cPartKatParam", "cPartParamType", "cPartParamVal", "cState",
                                  "cCityOkr", "cUserSpec", "zPrevCis"};
    // Turns a table into sorted lines of "|"-joined fields; sorting makes the comparison
    // independent of row order.
    const auto contents = [](const char *table) {
        QStringList out;
        for (const QVariantList &r : rows(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)))) {
            QStringList fields;
            for (const QVariant &v : r)
                fields << v.toString();
            out << fields.join(QLatin1Char('|'));
        }
        out.sort();
        return out;
    };
    QMap<QString, QStringList> before;
    for (const char *t : tables)
        before.insert(QLatin1String(t), contents(t));

    // The two shipped files are applied as text onto the installed test database, as an update
    // would apply them.
    SchemaUpgradeReader reader(*app().td);
    for (const char *name : {"resTD_0400_part_codebooks.txt", "resTD_0500_dealer_import_codebooks.txt"}) {
        QFile f(QStringLiteral(MOTRIX_SOURCE_DIR "/data/db/") + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        reader.applyText(QString::fromUtf8(f.readAll()));
    }
    // finish runs after both files, and the errors are read only afterwards; they must be empty.
    reader.finish();
    EXPECT_EQ(reader.errors().join(QLatin1Char('\n')).toStdString(), "");
    // Every table must hold the same rows as before, so applying the files twice neither adds,
    // drops nor changes a row.
    for (const char *t : tables)
        EXPECT_TRUE(contents(t) == before.value(QLatin1String(t))) << t;
}

// -------------------------------------------------------- import conversions ---

TEST_F(CodebookTest, ConversionRowsAreValidAndNeverShadowed)
{
    // The import takes the first row of a kind and feed value (and category for
    // K); a second row would never be read. Spellings that differ only in
    // letter case must agree, whichever way the value is compared.
    EXPECT_EQ(offending(QStringLiteral("SELECT pDruh || ':' || COALESCE(pKat, '') || ':' || pKlic FROM zPrevCis "
                                    "WHERE pSyst = 'B' GROUP BY pDruh, CASE WHEN pDruh = 'K' THEN pKat END, pKlic "
                                    "HAVING COUNT(*) > 1")), "");
    // The check above requires unique rows per kind and feed value, plus category for K; for other
    // kinds the CASE yields NULL, so their rows group on the key alone. Here, keys that are equal
    // after LOWER must all point at one pKey1, pKey2 and pValue combination.
    EXPECT_EQ(offending(QStringLiteral("SELECT pDruh || ':' || COALESCE(pKat, '') || ':' || LOWER(pKlic) FROM zPrevCis "
                                    "WHERE pSyst = 'B' GROUP BY pDruh, CASE WHEN pDruh = 'K' THEN pKat END, "
                                    "LOWER(pKlic) HAVING COUNT(DISTINCT pKey1 || '|' || COALESCE(pKey2, '') || '|' || "
                                    "COALESCE(pValue, '')) > 1")), "");
    // Each row needs a pKey1 and a feed value, and its kind must be one of D, K, B, Z, P, T or V.
    EXPECT_EQ(offending(QStringLiteral("SELECT pDruh || ':' || pKlic FROM zPrevCis WHERE pSyst = 'B' AND "
                                    "(TRIM(COALESCE(pKey1, '')) = '' OR COALESCE(pKlic, '') = '' OR "
                                    "pDruh NOT IN ('D', 'K', 'B', 'Z', 'P', 'T', 'V'))")), "");
    // Colour values are looked up lower case, with whole words for abbreviations.
    EXPECT_EQ(offending(QStringLiteral("SELECT pKlic FROM zPrevCis WHERE pSyst = 'B' AND pDruh = 'B' AND "
                                    "(pKlic <> LOWER(pKlic) OR pKlic LIKE '%sv.%' OR pKlic LIKE '%tm.%' OR "
                                    "pKlic LIKE '%metal%' OR pKlic LIKE '% ' OR pKlic LIKE ' %')")), "");
    // Colour keys must be lower case, contain none of "sv.", "tm." or "metal", and have no edge
    // blanks. K rows must name a category. The next check accepts V rows only as accessories
    // positions 1 to 200 or state positions 1 to 80 with a value, or as ddesc with text.
    EXPECT_EQ(offending(QStringLiteral("SELECT pKlic FROM zPrevCis WHERE pSyst = 'B' AND pDruh = 'K' AND "
                                    "COALESCE(pKat, '') = ''")), "");
    // Equipment and state flags land inside their flag strings.
    EXPECT_EQ(offending(QStringLiteral("SELECT pKlic FROM zPrevCis WHERE pSyst = 'B' AND pDruh = 'V' AND NOT ("
                                    "(pKey1 = 'accessories' AND CAST(pKey2 AS INTEGER) BETWEEN 1 AND 200 AND "
                                    "LENGTH(pValue) >= 1) OR "
                                    "(pKey1 = 'state' AND CAST(pKey2 AS INTEGER) BETWEEN 1 AND 80 AND "
                                    "LENGTH(pValue) >= 1) OR "
                                    "(pKey1 = 'ddesc' AND TRIM(COALESCE(pValue, '')) <> ''))")), "");
}

namespace {

// One check per conversion kind: the rows whose targets are missing, and the
// codebooks those targets live in (shipped by the vehicle codebook files).
struct ConversionTarget {
    // The pDruh letter of the kind, also used to name the test instance.
    const char *kind;
    const char *codebooks; // blank separated; the check waits until all have rows
    const char *missing;   // feed values whose targets do not exist
};

// D needs pValue in cCarTy and any non-blank pKey2 in cCarSk under that type. K needs pKat and any
// non-blank pKey2 in cCarTy, and pValue in cCarSk under pKey2 when it is given, otherwise under
// pKat. T needs a cSpeed row with aValue pKey2 and aName pValue. Z needs the first character of
// pKey2 in the cAccVal list that cAcc2 position 6 names through aTab. V matches cAcc as
// accessories and cAcc2 as state by position.
const ConversionTarget kTargets[] = {
    {"D", "cCarTy cCarSk",
     "SELECT pKlic FROM zPrevCis WHERE pSyst = 'B' AND pDruh = 'D' AND (pValue NOT IN (SELECT typValue FROM cCarTy) "
     "OR (COALESCE(pKey2, '') <> '' AND pKey2 NOT IN (SELECT skeValue FROM cCarSk WHERE skeTyp = pValue)))"},
    {"K", "cCarTy cCarSk",
     "SELECT pKat || ':' || pKlic FROM zPrevCis WHERE pSyst = 'B' AND pDruh = 'K' AND ("
     "pKat NOT IN (SELECT typValue FROM cCarTy) OR (COALESCE(pKey2, '') <> '' AND pKey2 NOT IN "
     "(SELECT typValue FROM cCarTy)) OR pValue NOT IN (SELECT skeValue FROM cCarSk WHERE skeTyp = "
     "CASE WHEN COALESCE(pKey2, '') <> '' THEN pKey2 ELSE pKat END))"},
    {"B", "cColor",
     "SELECT pKlic FROM zPrevCis WHERE pSyst = 'B' AND pDruh = 'B' AND pValue NOT IN (SELECT aValue FROM cColor)"},
    {"P", "cFuel",
     "SELECT pKlic FROM zPrevCis WHERE pSyst = 'B' AND pDruh = 'P' AND pValue NOT IN (SELECT fueValue FROM cFuel)"},
    {"T", "cSpeed",
     "SELECT pKlic FROM zPrevCis WHERE pSyst = 'B' AND pDruh = 'T' AND NOT EXISTS "
     "(SELECT 1 FROM cSpeed WHERE aValue = pKey2 AND aName = pValue)"},
    {"Z", "cAcc2 cAccVal",
     "SELECT pKlic FROM zPrevCis WHERE pSyst = 'B' AND pDruh = 'Z' AND COALESCE(pKey2, '') <> '' AND "
     "SUBSTR(pKey2, 1, 1) NOT IN (SELECT v.aValue FROM cAccVal v JOIN cAcc2 a ON a.aTab = v.aTyp WHERE a.aPos = 6)"},
    // A plain item takes "1", an item with a value one of its value codes.
    {"V", "cAcc cAcc2 cAccVal",
     "SELECT z.pKlic FROM zPrevCis z WHERE z.pSyst = 'B' AND z.pDruh = 'V' AND z.pKey1 IN ('accessories', 'state') "
     "AND NOT EXISTS (SELECT 1 FROM (SELECT 'accessories' AS k, aPos, aTyp, aTab FROM cAcc UNION ALL "
     "SELECT 'state', aPos, aTyp, aTab FROM cAcc2) a WHERE a.k = z.pKey1 AND a.aPos = CAST(z.pKey2 AS INTEGER) AND "
     "((a.aTyp = '0' AND SUBSTR(z.pValue, 1, 1) = '1') OR (a.aTyp = '1' AND SUBSTR(z.pValue, 1, 1) IN "
     "(SELECT aValue FROM cAccVal WHERE aTyp = a.aTab))))"},
};

class ConversionCodebook : public ::testing::TestWithParam<ConversionTarget>
{
protected:
    // Each parameter instance builds its own TestEnv.
    TestEnv env;
};

} // namespace

TEST_P(ConversionCodebook, KindIsShippedAndPointsAtExistingCodes)
{
    const ConversionTarget &t = GetParam();
    // At least three rows of the kind must be shipped; this is checked before, and regardless of,
    // the skip below.
    EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM zPrevCis WHERE pSyst = 'B' AND pDruh = ?"),
                    {QString::fromLatin1(t.kind)}),
              3);
    for (const QString &table : QString::fromLatin1(t.codebooks).split(QLatin1Char(' '))) {
        // If any codebook holding the targets is still empty, the target check would flag every
        // row, so the test is skipped; GTEST_SKIP returns from the test body.
        if (count(QStringLiteral("SELECT COUNT(*) FROM ") + table) == 0)
            GTEST_SKIP() << "codebook " << qPrintable(table) << " has no rows yet; targets not checked";
    }
    EXPECT_EQ(offending(QString::fromLatin1(t.missing)), "");
}

INSTANTIATE_TEST_SUITE_P(AllKinds, ConversionCodebook, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<ConversionTarget> &info) {
                             // Instances are named after the kind letter, such as KindD and KindV.
                             // gtest needs these names to be unique, which the distinct letters
                             // provide.
                             return std::string("Kind") + info.param.kind;
                         });
