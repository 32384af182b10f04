// The shipped vehicle codebooks: enough rows for ordinary stock, makes and
// models that the make/model cascade can walk, bodies and body groups the
// wizard and the editor find, equipment positions inside their flag strings,
// and the codes the vehicle fields and the XML import rely on.
#include "core/app.h"
#include "core/td.h"
#include "core/ts.h"
#include "support/testenv.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

const QString kCategories = QStringLiteral("ONMBWPLAS");
const QStringList kSpecialCategories = {QStringLiteral("SZ"), QStringLiteral("SS"), QStringLiteral("SV"),
                                        QStringLiteral("SF"), QStringLiteral("SK")};

QVector<QVariantList> rows(const QString &sql, const QVariantList &values = {})
{
    TQuery &q = app().td->query(QStringLiteral("tTestVehicleCodebooks"));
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
    QStringList out;
    for (const QVariantList &r : rows(sql, values))
        out << r.value(0).toString();
    return out;
}

int count(const QString &sql, const QVariantList &values = {})
{
    return app().td->scalar(sql, values).toInt();
}

int declaredWidth(const QString &table, const QString &field)
{
    for (const TD::Column &c : app().td->tableColumns(TD::Main, table))
        if (c.name.compare(field, Qt::CaseInsensitive) == 0)
            return columnWidth(c.type);
    ADD_FAILURE() << "no column " << qPrintable(table + QLatin1Char('.') + field);
    return 0;
}

bool onlyCategories(const QString &codes)
{
    if (codes.isEmpty())
        return false;
    for (const QChar c : codes)
        if (!kCategories.contains(c))
            return false;
    return true;
}

// The make prefix that begins every cmID of a make.
QString makePrefix(const QString &code)
{
    return (code + QStringLiteral("____")).left(4);
}

class VehicleCodebooks : public ::testing::Test
{
protected:
    TestEnv env;
};

} // namespace

// ------------------------------------------------------------------ counts ---

TEST_F(VehicleCodebooks, EveryCodebookHasItsMinimumRows)
{
    const struct {
        const char *what;
        const char *sql;
        int minimum;
    } cases[] = {
        {"makes", "SELECT COUNT(*) FROM cCarMod WHERE cmLevel = 0", 150},
        {"models", "SELECT COUNT(*) FROM cCarMod WHERE cmLevel = 1", 1000},
        {"models with type texts", "SELECT COUNT(*) FROM cCarMod WHERE cmLevel = 1 AND COALESCE(cmModelList, '') <> ''", 100},
        {"model families", "SELECT COUNT(*) FROM cCarMod WHERE cmLevel = 1 AND cmIsGrp = '1'", 5},
        {"bodies", "SELECT COUNT(*) FROM cCarSk WHERE skeIsGrp = '0' AND LENGTH(skeTyp) = 1", 60},
        {"type groups", "SELECT COUNT(*) FROM cCarTyGrp", 9},
        {"fuels", "SELECT COUNT(*) FROM cFuel", 6},
        {"colours", "SELECT COUNT(*) FROM cColor", 20},
        {"door counts", "SELECT COUNT(*) FROM cDoor", 4},
        {"power units", "SELECT COUNT(*) FROM cPower", 2},
        {"mileage units", "SELECT COUNT(*) FROM cSpeed", 3},
        {"currencies", "SELECT COUNT(*) FROM cCurrency", 2},
        {"VAT kinds", "SELECT COUNT(*) FROM cPriceType WHERE priTyp = '1'", 2},
        {"price notes", "SELECT COUNT(*) FROM cPriceType WHERE priTyp = '2'", 3},
        {"payment kinds", "SELECT COUNT(*) FROM cPayment", 3},
        {"leasing companies", "SELECT COUNT(*) FROM cLeasComp", 5},
        {"equipment items", "SELECT COUNT(*) FROM cAcc", 100},
        {"valued equipment items", "SELECT COUNT(*) FROM cAcc WHERE aTyp = '1'", 5},
        {"state features", "SELECT COUNT(*) FROM cAcc2", 12},
    };
    for (const auto &c : cases)
        EXPECT_GE(count(QString::fromLatin1(c.sql)), c.minimum) << c.what;
}

// Every category has what a new vehicle of it needs: a make, bodies, a type
// group, equipment, state features and a mileage unit.
TEST_F(VehicleCodebooks, EveryCategoryIsServed)
{
    for (const QChar cat : kCategories) {
        const QString code(cat);
        SCOPED_TRACE(qPrintable(code));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cCarTy WHERE typValue = ?"), {code}), 1);
        EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM cCarMod WHERE cmLevel = 0 AND INSTR(cmType, ?) > 0"), {code}), 1);
        EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM cCarMod WHERE cmLevel = 1 AND INSTR(cmType, ?) > 0"), {code}), 3);
        EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM cCarSk WHERE skeTyp = ? AND skeIsGrp = '0'"), {code}), 2);
        EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM cCarTyGrp WHERE tgrTyp = ?"), {code}), 1);
        EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM cAcc WHERE INSTR(aCar, ?) > 0"), {code}), 3);
        EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM cAcc2 WHERE INSTR(aCar, ?) > 0"), {code}), 3);
        EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM cSpeed WHERE INSTR(aType, ?) > 0"), {code}), 1);
    }
}

// ---------------------------------------------------------- makes, models ---

TEST_F(VehicleCodebooks, MakeRowsCarryTheirCodeAndPrefix)
{
    EXPECT_EQ(column(QStringLiteral("SELECT cmSignID FROM cCarMod WHERE cmLevel = 0 GROUP BY UPPER(cmSignID) HAVING COUNT(*) > 1")),
              QStringList());
    const int codeWidth = declaredWidth(QStringLiteral("tCars"), QStringLiteral("cSign"));
    const int nameWidth = declaredWidth(QStringLiteral("cCarMod"), QStringLiteral("cmSignName"));
    for (const QVariantList &r : rows(QStringLiteral("SELECT cmID, cmSignID, cmSignName, cmModelName, cmType, "
                                                     "COALESCE(cmSignSpec, '') FROM cCarMod WHERE cmLevel = 0"))) {
        const QString id = r.value(0).toString();
        const QString code = r.value(1).toString();
        SCOPED_TRACE(qPrintable(id));
        EXPECT_FALSE(code.isEmpty());
        EXPECT_LE(code.size(), codeWidth);
        EXPECT_EQ(code, code.toUpper());
        // cmID = prefix + "000000"; a code of four or more characters begins
        // with its prefix, so removing a make by prefix finds its rows.
        EXPECT_EQ(id, makePrefix(code) + QStringLiteral("000000"));
        // The XML import finds a make by its name in capitals.
        EXPECT_EQ(r.value(2).toString(), r.value(3).toString().toUpper());
        EXPECT_LE(r.value(2).toString().size(), nameWidth);
        EXPECT_TRUE(onlyCategories(r.value(4).toString())) << qPrintable(r.value(4).toString());
        const QString mark = r.value(5).toString();
        EXPECT_TRUE(mark.isEmpty() || mark == code);
    }
    // The profile offers the makes with a mark as represented makes.
    const QStringList marks = column(QStringLiteral("SELECT cmSignSpec FROM cCarMod WHERE cmLevel = 0 AND "
                                                   "COALESCE(cmSignSpec, '') <> ''"));
    EXPECT_GE(marks.size(), 20);
    const int markWidth = declaredWidth(QStringLiteral("cCarMod"), QStringLiteral("cmSignSpec"));
    for (const QString &s : marks)
        EXPECT_LE(s.size(), markWidth) << qPrintable(s);
    // Make codes the XML import and the model matching name explicitly.
    for (const char *code : {"SKODA", "CITROEN", "BURSTNER", "DROGMOLL", "KAESSBOH", "ZUNDAPP", "BMW", "MERCEDES",
                             "RENAULT", "XXXXXXXX"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cCarMod WHERE cmLevel = 0 AND cmSignID = ?"),
                        {QString::fromLatin1(code)}),
                  1)
            << code;
}

TEST_F(VehicleCodebooks, ModelsBelongToTheirMake)
{
    QHash<QString, QString> makeOfPrefix; // prefix -> make code
    QHash<QString, QString> makeTypes;    // make code -> categories
    for (const QVariantList &r : rows(QStringLiteral("SELECT cmID, cmSignID, cmType FROM cCarMod WHERE cmLevel = 0"))) {
        makeOfPrefix.insert(r.value(0).toString().left(4), r.value(1).toString());
        makeTypes.insert(r.value(1).toString(), r.value(2).toString());
    }
    const QRegularExpression modelId(QStringLiteral("^.{4}\\d{6}$"));
    const int modelWidth = declaredWidth(QStringLiteral("tCars"), QStringLiteral("cSignMod"));
    const int idWidth = declaredWidth(QStringLiteral("tCars"), QStringLiteral("cSignID"));
    QSet<QString> names;
    int checked = 0;
    for (const QVariantList &r : rows(QStringLiteral("SELECT cmID, cmSignID, cmModelName, cmType FROM cCarMod "
                                                     "WHERE cmLevel = 1"))) {
        const QString id = r.value(0).toString();
        const QString make = r.value(1).toString();
        const QString name = r.value(2).toString();
        SCOPED_TRACE(qPrintable(id + QLatin1Char(' ') + name));
        EXPECT_TRUE(modelId.match(id).hasMatch());
        EXPECT_NE(id.mid(4), QStringLiteral("000000"));
        EXPECT_LE(id.size(), idWidth);
        ASSERT_TRUE(makeOfPrefix.contains(id.left(4)));
        EXPECT_EQ(makeOfPrefix.value(id.left(4)), make);
        EXPECT_FALSE(name.trimmed().isEmpty());
        EXPECT_LE(name.size(), modelWidth);
        // A model listed for a category its make is not listed for is never offered.
        const QString types = r.value(3).toString();
        EXPECT_TRUE(onlyCategories(types));
        for (const QChar c : types)
            EXPECT_TRUE(makeTypes.value(make).contains(c)) << qPrintable(types + QStringLiteral(" / ") + makeTypes.value(make));
        const QString key = make + QLatin1Char('|') + name.toCaseFolded();
        EXPECT_FALSE(names.contains(key)) << "model twice";
        names.insert(key);
        ++checked;
    }
    EXPECT_GE(checked, 1000);
}

TEST_F(VehicleCodebooks, ModelFamiliesHaveHeadingAndChildren)
{
    struct Model {
        QString id, make, types, key;
        bool heading, child;
    };
    QVector<Model> models;
    QHash<QString, QString> headings; // make|family key -> categories of the heading
    for (const QVariantList &r : rows(QStringLiteral("SELECT cmID, cmSignID, cmType, COALESCE(cmModelGrp, ''), "
                                                     "cmIsGrp, cmIsChild FROM cCarMod WHERE cmLevel = 1"))) {
        const Model m{r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString(),
                      r.value(4).toString() == QLatin1String("1"), r.value(5).toString() == QLatin1String("1")};
        SCOPED_TRACE(qPrintable(m.id));
        EXPECT_TRUE(r.value(4).toString() == QLatin1String("0") || m.heading);
        EXPECT_TRUE(r.value(5).toString() == QLatin1String("0") || m.child);
        EXPECT_FALSE(m.heading && m.child);
        EXPECT_FALSE(m.key.isEmpty());
        if (m.heading)
            headings.insert(m.make + QLatin1Char('|') + m.key, m.types);
        models << m;
    }
    QSet<QString> withChildren;
    for (const Model &m : std::as_const(models)) {
        SCOPED_TRACE(qPrintable(m.id));
        const QString family = m.make + QLatin1Char('|') + m.key;
        if (m.child) {
            // A child sorts under a heading of its make and family that is
            // listed for the child's categories.
            ASSERT_TRUE(headings.contains(family));
            for (const QChar c : m.types)
                EXPECT_TRUE(headings.value(family).contains(c));
            withChildren.insert(family);
        } else if (!m.heading) {
            // A model outside a family never shares a family key (it would sort inside it).
            EXPECT_FALSE(headings.contains(family));
        }
    }
    EXPECT_EQ(withChildren.size(), headings.size()) << "a family heading without children";
}

// The editor splits a model's type texts at ";" and each entry at "|": the
// text shown, the categories, and optionally the body it selects.
TEST_F(VehicleCodebooks, ModelTypeTextsFitTheEditor)
{
    QHash<QString, QString> bodyType; // body value -> its category
    for (const QVariantList &r : rows(QStringLiteral("SELECT skeValue, skeTyp FROM cCarSk WHERE skeIsGrp = '0'")))
        bodyType.insert(r.value(0).toString(), r.value(1).toString());
    const int listWidth = declaredWidth(QStringLiteral("cCarMod"), QStringLiteral("cmModelList"));
    int entries = 0;
    for (const QVariantList &r : rows(QStringLiteral("SELECT cmID, cmType, cmModelList FROM cCarMod WHERE cmLevel = 1 "
                                                     "AND COALESCE(cmModelList, '') <> ''"))) {
        const QString id = r.value(0).toString();
        const QString modelTypes = r.value(1).toString();
        const QString list = r.value(2).toString();
        SCOPED_TRACE(qPrintable(id + QLatin1Char(' ') + list));
        EXPECT_LE(list.size(), listWidth);
        for (const QString &entry : list.split(QLatin1Char(';'))) {
            const QStringList parts = entry.split(QLatin1Char('|'));
            ASSERT_TRUE(parts.size() == 2 || parts.size() == 3) << qPrintable(entry);
            EXPECT_FALSE(parts.at(0).trimmed().isEmpty());
            EXPECT_LE(parts.at(0).size(), 30); // the type field takes 30 characters
            EXPECT_TRUE(onlyCategories(parts.at(1))) << qPrintable(entry);
            for (const QChar c : parts.at(1))
                EXPECT_TRUE(modelTypes.contains(c)) << qPrintable(entry);
            if (parts.size() == 3) {
                // The body is looked up in the body list of the vehicle's category.
                EXPECT_EQ(parts.at(1).size(), 1) << qPrintable(entry);
                EXPECT_EQ(bodyType.value(parts.at(2)), parts.at(1)) << qPrintable(entry);
            }
            ++entries;
        }
    }
    EXPECT_GE(entries, 500);
}

// ------------------------------------------------------------------ bodies ---

TEST_F(VehicleCodebooks, BodiesFitTheVehicleField)
{
    const int width = declaredWidth(QStringLiteral("tCars"), QStringLiteral("cSignSke"));
    ASSERT_GT(width, 0);
    // Values are unique regardless of letter case (the upgrade looks keys up that way).
    EXPECT_EQ(column(QStringLiteral("SELECT UPPER(skeValue) FROM cCarSk GROUP BY UPPER(skeValue) HAVING COUNT(*) > 1")),
              QStringList());
    EXPECT_EQ(column(QStringLiteral("SELECT skeValue FROM cCarSk WHERE skeIsGrp = '0' AND LENGTH(skeTyp) = 1 AND "
                                    "(LENGTH(skeValue) > ? OR skeValue LIKE '%G\\_' ESCAPE '\\' OR "
                                    "TRIM(COALESCE(skeName, '')) = '' OR INSTR(?, skeTyp) = 0)"),
                     {width, kCategories}),
              QStringList());
    // Every shipped row is a body of a category, a wizard group or a category name.
    EXPECT_EQ(column(QStringLiteral("SELECT skeValue FROM cCarSk WHERE NOT (LENGTH(skeTyp) = 1 OR "
                                    "(LENGTH(skeTyp) = 4 AND SUBSTR(skeTyp, 3) = 'XX'))")),
              QStringList());
}

// The body each category falls back to in the XML import, and the trailer
// body of its "PŘÍVĚS" make.
TEST_F(VehicleCodebooks, ImportDefaultBodiesExist)
{
    const struct {
        const char *type;
        const char *body;
    } cases[] = {{"O", "SE"}, {"M", "RM"}, {"N", "XN"}, {"B", "BU"}, {"P", "XP"},
                 {"S", "XX"}, {"W", "KE"}, {"P", "VP"}};
    for (const auto &c : cases)
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cCarSk WHERE skeTyp = ? AND skeValue = ? AND skeIsGrp = '0'"),
                        {QString::fromLatin1(c.type), QString::fromLatin1(c.body)}),
                  1)
            << c.type << " " << c.body;
}

// Each special-machine category lists its body groups in the wizard; each
// group has bodies of type "S", and the group's caption can be built from the
// category row (second letter + "G_").
TEST_F(VehicleCodebooks, SpecialMachineGroupsLeadToBodies)
{
    for (const QString &cat : kSpecialCategories) {
        SCOPED_TRACE(qPrintable(cat));
        const QVector<QVariantList> groups = rows(
            QStringLiteral("SELECT skeLocGrp, skeName, COALESCE(skeGrp, '') FROM cCarSk WHERE skeTyp = ? AND skeIsGrp = '1' "
                           "ORDER BY skeOrd, skeName"),
            {cat + QStringLiteral("XX")});
        EXPECT_GE(groups.size(), 3);
        EXPECT_EQ(column(QStringLiteral("SELECT skeName FROM cCarSk WHERE skeValue = ? AND skeGrp = ?"),
                         {cat.mid(1) + QStringLiteral("G_"), cat})
                      .size(),
                  1);
        for (const QVariantList &g : groups) {
            const QString local = g.value(0).toString();
            SCOPED_TRACE(qPrintable(local));
            EXPECT_FALSE(local.isEmpty());
            EXPECT_FALSE(g.value(1).toString().isEmpty());
            EXPECT_EQ(g.value(2).toString(), cat);
            // One group row per local group, so the caption is unambiguous.
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cCarSk WHERE skeLocGrp = ? AND skeIsGrp = '1'"), {local}), 1);
            EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM cCarSk WHERE skeTyp = 'S' AND skeLocGrp = ? AND "
                                           "skeIsGrp = '0' AND skeGrp = ?"),
                            {local, cat}),
                      1);
        }
    }
    // Every grouped machine body belongs to a listed group of its category.
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT b.skeValue FROM cCarSk b WHERE b.skeTyp = 'S' AND COALESCE(b.skeLocGrp, '') <> '' AND NOT EXISTS ("
                  "SELECT 1 FROM cCarSk g WHERE g.skeIsGrp = '1' AND g.skeLocGrp = b.skeLocGrp AND "
                  "g.skeTyp = b.skeGrp || 'XX')")),
              QStringList());
}

// ---------------------------------------------------------------- equipment ---

TEST_F(VehicleCodebooks, EquipmentPositionsLieInsideTheirFlagStrings)
{
    const struct {
        const char *table;
        const char *length; // special value giving the flag string length
    } tables[] = {{"cAcc", "carMaxAcc"}, {"cAcc2", "carMaxState"}};
    for (const auto &t : tables) {
        const QString table = QString::fromLatin1(t.table);
        const int length = app().ts->getSpec(QString::fromLatin1(t.length)).toInt();
        SCOPED_TRACE(t.table);
        ASSERT_GT(length, 0);
        EXPECT_EQ(column(QStringLiteral("SELECT aPos FROM %1 GROUP BY aPos HAVING COUNT(*) > 1").arg(table)), QStringList());
        EXPECT_EQ(column(QStringLiteral("SELECT aPos FROM %1 WHERE aPos < 1 OR aPos > ?").arg(table), {length}),
                  QStringList());
        // Plain items carry no value group, valued items one that has values.
        EXPECT_EQ(column(QStringLiteral("SELECT aPos FROM %1 WHERE aTyp NOT IN ('0', '1') OR "
                                        "(aTyp = '0' AND COALESCE(aTab, '') <> '') OR "
                                        "(aTyp = '1' AND NOT EXISTS (SELECT 1 FROM cAccVal v WHERE v.aTyp = %1.aTab)) OR "
                                        "TRIM(COALESCE(aName, '')) = '' OR TRIM(COALESCE(aNameSh, '')) = ''")
                             .arg(table)),
                  QStringList());
        for (const QString &cars : column(QStringLiteral("SELECT aCar FROM %1").arg(table)))
            EXPECT_TRUE(onlyCategories(cars)) << qPrintable(cars);
    }
}

// A flag string stores the first character of a value: it must not be "0"
// (not ticked) and must tell the values of one group apart.
TEST_F(VehicleCodebooks, ValueCharactersAreDistinctInEachGroup)
{
    EXPECT_EQ(column(QStringLiteral("SELECT aTyp || ':' || aValue FROM cAccVal WHERE COALESCE(aValue, '') = '' OR "
                                    "SUBSTR(aValue, 1, 1) = '0' OR TRIM(COALESCE(aText, '')) = '' OR "
                                    "TRIM(COALESCE(aTextSh, '')) = ''")),
              QStringList());
    EXPECT_EQ(column(QStringLiteral("SELECT aTyp || ':' || SUBSTR(aValue, 1, 1) FROM cAccVal "
                                    "GROUP BY aTyp, SUBSTR(aValue, 1, 1) HAVING COUNT(*) > 1")),
              QStringList());
    // Every value group is used by some item.
    EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT aTyp FROM cAccVal v WHERE NOT EXISTS (SELECT 1 FROM cAcc a WHERE "
                                    "a.aTab = v.aTyp) AND NOT EXISTS (SELECT 1 FROM cAcc2 a WHERE a.aTab = v.aTyp)")),
              QStringList());
}

// The XML import writes these state positions; all vehicle kinds list them.
TEST_F(VehicleCodebooks, StatePositionsOfTheImportExist)
{
    const struct {
        int pos;
        const char *kind; // aTyp
    } cases[] = {{1, "0"}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "1"}, {11, "0"}, {49, "0"}};
    for (const auto &c : cases) {
        const QStringList found = column(QStringLiteral("SELECT aTyp || '|' || aCar FROM cAcc2 WHERE aPos = ?"), {c.pos});
        ASSERT_EQ(found.size(), 1) << c.pos;
        EXPECT_EQ(found.first(), QString::fromLatin1(c.kind) + QLatin1Char('|') + kCategories) << c.pos;
    }
    // The state values the import may put at position 6.
    EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM cAccVal v JOIN cAcc2 a ON a.aTab = v.aTyp WHERE a.aPos = 6")), 3);
    // Position 199 of the equipment takes the import's unnamed equipment flags.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cAcc WHERE aPos = 199 AND aTyp = '0'")), 1);
}

// ------------------------------------------- codes stored with the vehicle ---

// Every codebook value fits the vehicle field it is copied into.
TEST_F(VehicleCodebooks, CodesFitTheVehicleFields)
{
    const struct {
        const char *codebook;
        const char *field;
        const char *where;
        const char *vehicleField;
    } cases[] = {
        {"cCarTyGrp", "tgrKey", "1 = 1", "cTypeGrp"},
        {"cCarMod", "cmSignID", "cmLevel = 0", "cSign"},
        {"cCarMod", "cmID", "1 = 1", "cSignID"},
        {"cCarMod", "cmModelName", "cmLevel = 1", "cSignMod"},
        {"cFuel", "fueValue", "1 = 1", "cFuel"},
        {"cColor", "aValue", "1 = 1", "cColor"},
        {"cColor", "aName", "1 = 1", "cColorT"},
        {"cPower", "aValue", "1 = 1", "cPowerV"},
        {"cPower", "aName", "1 = 1", "cPowerT"},
        {"cSpeed", "aValue", "1 = 1", "cKMV"},
        {"cSpeed", "aName", "1 = 1", "cKMT"},
        {"cCurrency", "curValue", "1 = 1", "cPriceV"},
        {"cCurrency", "curName", "1 = 1", "cPriceT"},
        {"cPayment", "payValue", "1 = 1", "cPriceTyp"},
        {"cPriceType", "priValue", "priTyp = '1'", "cPriceTypT"},
        {"cPriceType", "priName", "priTyp = '2'", "cPriceDes"},
        {"cLeasComp", "aValue", "1 = 1", "cLeasComp"},
    };
    for (const auto &c : cases) {
        const int width = declaredWidth(QStringLiteral("tCars"), QString::fromLatin1(c.vehicleField));
        SCOPED_TRACE(c.vehicleField);
        ASSERT_GT(width, 0);
        EXPECT_EQ(column(QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND (LENGTH(%1) > ? OR COALESCE(%1, '') = '')")
                             .arg(QString::fromLatin1(c.field), QString::fromLatin1(c.codebook),
                                  QString::fromLatin1(c.where)),
                         {width}),
                  QStringList());
    }
    // Door counts are stored as numbers.
    for (const QString &doors : column(QStringLiteral("SELECT aValue FROM cDoor"))) {
        bool ok = false;
        const int n = doors.toInt(&ok);
        EXPECT_TRUE(ok && n >= 0 && n <= 9) << qPrintable(doors);
    }
    // Colours are swatches RRGGBB with a name each.
    const QRegularExpression rgb(QStringLiteral("^[0-9A-F]{6}$"));
    for (const QVariantList &r : rows(QStringLiteral("SELECT aValue, aName FROM cColor")))
        EXPECT_TRUE(rgb.match(r.value(0).toString()).hasMatch() && !r.value(1).toString().trimmed().isEmpty())
            << qPrintable(r.value(0).toString());
    EXPECT_EQ(column(QStringLiteral("SELECT aName FROM cColor GROUP BY aName HAVING COUNT(*) > 1")), QStringList());
}

// Values other parts write or select by value must be in the codebooks.
TEST_F(VehicleCodebooks, ValuesTheProgramWritesExist)
{
    const struct {
        const char *what;
        const char *sql;
        const char *value;
    } cases[] = {
        // new vehicle defaults and the import's fixed values
        {"power kW", "SELECT aName FROM cPower WHERE aValue = 'K'", "kW"},
        {"mileage km", "SELECT aName FROM cSpeed WHERE aValue = 'K'", "km"},
        {"petrol", "SELECT COUNT(*) FROM cFuel WHERE fueValue = 'B'", "1"},
        {"LPG", "SELECT COUNT(*) FROM cFuel WHERE fueValue = 'L'", "1"},
        {"four doors", "SELECT COUNT(*) FROM cDoor WHERE aValue = '4'", "1"},
        {"six doors", "SELECT COUNT(*) FROM cDoor WHERE aValue = '6'", "1"},
        {"unknown colour", "SELECT COUNT(*) FROM cColor WHERE aValue = 'FFFFFE'", "1"},
        {"plain sale", "SELECT COUNT(*) FROM cPayment WHERE payValue = '0'", "1"},
        {"credit", "SELECT COUNT(*) FROM cPayment WHERE payValue = '2'", "1"},
        {"leasing", "SELECT COUNT(*) FROM cPayment WHERE payValue = '4'", "1"},
        {"with VAT", "SELECT priTyp FROM cPriceType WHERE priValue = 'T'", "1"},
        {"without VAT", "SELECT priTyp FROM cPriceType WHERE priValue = 'B'", "1"},
        // first rows in stored order: the default fuel and the default currency
        {"first fuel", "SELECT fueValue FROM cFuel ORDER BY rowid LIMIT 1", "B"},
        {"first currency", "SELECT curValue FROM cCurrency ORDER BY rowid LIMIT 1", "CZK"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(column(QString::fromLatin1(c.sql)), QStringList{QString::fromUtf8(c.value)}) << c.what;
    // The crown is the first currency and the dictionary's default currency.
    EXPECT_EQ(column(QStringLiteral("SELECT curName FROM cCurrency ORDER BY rowid LIMIT 1")),
              QStringList{app().ts->getText(QStringLiteral("appMain.CurrDefaultText"))});
    EXPECT_EQ(app().ts->getText(QStringLiteral("appMain.CurrDefaultValue")), QStringLiteral("CZK"));
    // A new vehicle starts on the fourth door count.
    EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM cDoor")), 4);
}
