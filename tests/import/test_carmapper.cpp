// Mapping feed elements onto vehicle fields with the shipped codebooks: makes,
// models, colours, dates, numbers, conversions and equipment.
#include "support/testenv.h"

#include "core/app.h"
#include "core/td.h"
#include "import/carmapper.h"
#include "import/feedreader.h"
#include "import/sqllookups.h"

#include <gtest/gtest.h>

namespace {

std::string s(const QString &t) { return t.toStdString(); }

class MapperTest : public ::testing::Test
{
protected:
    TestEnv env;
    // The mapper holds a reference to lookups, so lookups must stay declared before mapper. The
    // lookups read the codebooks of the main database.
    SqlImportLookups lookups{app().td->database(TD::Main)};
    CarMapper mapper{lookups, settings()};
    // Starting values for the draft: 200 accessory flags and 80 state flags, all '0'. The mapper
    // sets single positions in these.
    QHash<QString, QString> base{{QStringLiteral("cAccessorie"), QString(200, u'0')},
                                 {QStringLiteral("cState"), QString(80, u'0')}};

    // Currency texts fill the price fields. The two captions head colour or state text that goes
    // into cDescription, e.g. "Barva:".
    static MapSettings settings()
    {
        MapSettings m;
        m.currencyText = QStringLiteral("Kč");
        m.currencyValue = QStringLiteral("CZK");
        m.colourNote = QStringLiteral("Barva");
        m.stateNote = QStringLiteral("Stav");
        return m;
    }
    // Maps the data elements of a bare car element.
    CarDraft map(const QString &elements)
    {
        // Wraps the elements in a single car of a <teas> document. A parse error prints the
        // reader's message.
        const FeedDocument doc = readFeed(QStringLiteral("<teas><cars><car>%1</car></cars></teas>").arg(elements).toUtf8());
        EXPECT_TRUE(doc.ok()) << s(doc.error);
        // The draft reads fields it has not changed from base; any other field reads empty.
        CarDraft draft([this](const QString &f) { return base.value(f); });
        if (doc.ok())
            mapper.mapCar(*feedCars(doc).at(0).data, draft);
        return draft;
    }
};

} // namespace

TEST_F(MapperTest, ModelsAreMatchedWithTheMakeSpecificRules)
{
    struct Case {
        const char *elements;
        const char *model;
        const char *version;
        bool known; // matched a model of the codebook
    };
    // Text after the matched model becomes the version. 'Řada 3 320d Touring' gives model 320d and
    // version Touring, and a lower-case, unaccented 'rada 3 320d' gives the same model.
    const Case cases[] = {
        {"<vyrobce>BMW</vyrobce><model>Řada 3 320d Touring</model>", "320d", "Touring", true},
        {"<vyrobce>bmw</vyrobce><model>rada 3 320d</model>", "320d", "", true},
        {"<vyrobce>BMW</vyrobce><model>Coupé 320d</model>", "320d", "Coupé", true},
        {"<vyrobce>BMW</vyrobce><model>X5</model><type>xDrive30d</type>", "X5", "xDrive30d", true},
        {"<vyrobce>Mercedes-Benz</vyrobce><model>Třída E E 220 d</model>", "E 220", "d", true},
        {"<vyrobce>MERCEDES-BENZ</vyrobce><model>trida C C 200 CDI</model>", "C 200", "CDI", true},
        {"<vyrobce>Renault</vyrobce><model>Mégane Grandtour 1.5 dCi</model>", "Megane", "Grandtour 1.5 dCi", true},
        {"<vyrobce>Renault</vyrobce><model>SCÉNIC 1.6 16V</model>", "Scenic", "1.6 16V", true},
        {"<vyrobce>Škoda</vyrobce><type>Octavia Combi 2.0 TDI</type>", "Octavia", "Combi 2.0 TDI", true},
        {"<vyrobce>Škoda</vyrobce><model>Octavia</model><type>RS 2.0 TSI</type>", "Octavia", "RS 2.0 TSI", true},
        {"<vyrobce>Škoda</vyrobce><model>TRABANT 601</model>", "Trabant", "601", false},
        {"<model>Octavia</model><vyrobce>Škoda</vyrobce>", "Octavia", "", false}, // the make came too late
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.elements);
        const CarDraft d = map(QString::fromUtf8(c.elements));
        EXPECT_EQ(s(d.value(QStringLiteral("cSignMod"))), c.model);
        EXPECT_EQ(s(d.value(QStringLiteral("cSignType"))), c.version);
        // cSignID is set only when the codebook has the model.
        EXPECT_EQ(!d.value(QStringLiteral("cSignID")).isEmpty(), c.known);
    }
}

TEST_F(MapperTest, AnEmptyModelLeavesTheModelFieldsAlone)
{
    // A blank model leaves the state Unmatched and puts no cSignMod into the changes.
    const CarDraft d = map(QStringLiteral("<vyrobce>Škoda</vyrobce><model> </model>"));
    EXPECT_EQ(d.model, CarDraft::ModelState::Unmatched);
    EXPECT_FALSE(d.changes().contains(QStringLiteral("cSignMod")));
}

TEST_F(MapperTest, MakesByNameAndTheSpecialNames)
{
    struct Case { const char *make; const char *code; const char *type; const char *body; };
    // The trailer word maps to code XXXXXXXX with type P and body VP in either case. An unknown
    // make leaves all three fields empty.
    const Case cases[] = {
        {"Škoda", "SKODA", "", ""},
        {"SKODA", "SKODA", "", ""},         // no accents, codebook spells "ŠKODA"
        {"Citroen", "CITROEN", "", ""},
        {"Drogmoller", "DROGMOLL", "", ""},
        {"Kassbohrer", "KAESSBOH", "", ""},
        {"PŘÍVĚS", "XXXXXXXX", "P", "VP"},
        {"přívěs", "XXXXXXXX", "P", "VP"},
        {"Neznámá značka", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.make);
        const CarDraft d = map(QStringLiteral("<manufacturer>%1</manufacturer>").arg(QString::fromUtf8(c.make)));
        EXPECT_EQ(s(d.value(QStringLiteral("cSign"))), c.code);
        EXPECT_EQ(s(d.value(QStringLiteral("cType"))), c.type);
        EXPECT_EQ(s(d.value(QStringLiteral("cSignSke"))), c.body);
    }
}

TEST_F(MapperTest, ColoursWithAbbreviationsAndMetallicWords)
{
    struct Case { const char *colour; const char *code; const char *name; const char *met; bool noted; };
    // 'tm.' and 'sv.' expand to 'tmavě' and 'světle', and each metallic spelling sets cColorMet to
    // 1. The last case gets code FFFFFE and its text goes into the description under the colour
    // caption.
    const Case cases[] = {
        {"černá", "000000", "černá", "", false},
        {"tm. šedá metalíza", "505050", "tmavě šedá", "1", false},
        {"SV.-ŠEDÁ_metallic", "D3D3D3", "světle šedá", "1", false},
        {"stříbrná metalic", "C0C0C0", "stříbrná", "1", false},
        {"lososová", "FFFFFE", "lososová", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.colour);
        const CarDraft d = map(QStringLiteral("<barva>%1</barva>").arg(QString::fromUtf8(c.colour)));
        EXPECT_EQ(s(d.value(QStringLiteral("cColor"))), c.code);
        EXPECT_EQ(s(d.value(QStringLiteral("cColorT"))), c.name);
        EXPECT_EQ(s(d.value(QStringLiteral("cColorMet"))), c.met);
        EXPECT_EQ(d.value(QStringLiteral("cDescription")).startsWith(QStringLiteral("Barva:")), c.noted)
            << s(d.value(QStringLiteral("cDescription")));
    }
}

TEST(FeedValues, DatesInTheFormsFeedsWrite)
{
    struct Case { const char *text; const char *monthYear; };
    // Every readable form yields MM.YYYY. A bare year, month 13, text or empty input yields an
    // empty string.
    const Case cases[] = {
        {"2015-03-20", "03.2015"}, {"2015-3", "03.2015"}, {"2015-11-02T00:00:00", "11.2015"},
        {"20.03.2015", "03.2015"}, {"1.7.2019", "07.2019"}, {"07/2019", "07.2019"}, {"7.2019", "07.2019"},
        {"2015", ""}, {"2015-13-01", ""}, {"zítra", ""}, {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(s(feedMonthYear(QString::fromUtf8(c.text))), c.monthYear);
    }
}

TEST(FeedValues, NumbersReadTheSameInEveryLocale)
{
    struct Case { const char *text; NumberKind kind; const char *value; };
    // Whole numbers are rounded: '1,234.50' reads 1234.5 and gives 1235, and '85.5' gives 86. A
    // dot before three digits is a thousands separator for whole numbers, but '5.600' as a decimal
    // gives 5.6. Text without digits gives 0, and empty input stays empty.
    const Case cases[] = {
        {"259900", NumberKind::Whole, "259900"},
        {"259 900,-", NumberKind::Whole, "259900"},
        {"Kč 259.900", NumberKind::Whole, "259900"},
        {"1.234.567", NumberKind::Whole, "1234567"},
        {"1,234.50", NumberKind::Whole, "1235"},
        {"125 000 km", NumberKind::Whole, "125000"},
        {"85.5", NumberKind::Whole, "86"},
        {"5,6 l/100 km", NumberKind::Decimal, "5.6"},
        {"5.600", NumberKind::Decimal, "5.6"},
        {"-3", NumberKind::Whole, "-3"},
        {"na dotaz", NumberKind::Whole, "0"},
        {"", NumberKind::Whole, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(s(feedNumberText(QString::fromUtf8(c.text), c.kind)), c.value);
    }
    // Letters go and the comma stays: ' -12.5,3a' becomes '-12,53'.
    EXPECT_EQ(s(cleanNumber(QStringLiteral(" -12.5,3a"))), "-12,53");
    // Everything but ASCII letters and digits is dropped, including the accented letter.
    EXPECT_EQ(s(alnumOnly(QStringLiteral("AB-12/ č 3"))), "AB123");
}

TEST_F(MapperTest, ElementsOfTheTable)
{
    const CarDraft d = map(QString::fromUtf8(
        "<druh>dodávka</druh><typkar>skříňová dodávka</typkar><palivo>nafta</palivo><tachometr>125 000</tachometr>"
        "<tachometr_unit>mi</tachometr_unit><made_date>2015-03-20</made_date><stk>20.05.2027</stk>"
        "<emise>2027-05</emise><condition>nové</condition><first_owner>1</first_owner><nehavar>1</nehavar>"
        "<service_book>1</service_book><price>259 900</price><price_dealer>240000</price_dealer>"
        "<leasing>3</leasing><dph>2</dph><dveri>5</dveri><sedadel>3</sedadel><spotreba>7,9</spotreba>"
        "<vykon>81,4</vykon><objem>1968</objem><vin>TMBJJ7NE0F0123456</vin><lpg>1</lpg>"
        "<popis>Cena bez DPH, po servisu</popis>"
        "<equipment><equipment_id>abs</equipment_id><equipment_id>klimatizace</equipment_id>"
        "<equipment_id>servisni_knizka</equipment_id><equipment_id>webasto</equipment_id>"
        "<equipment_id>neznama</equipment_id></equipment>"
        "<photos><photo><dir>a\\1.jpg</dir></photo><PHOTO><main>1</main><dir>2.jpg</dir></PHOTO>"
        "<photo><url>http://x/3.jpg</url></photo></photos>"));
    auto v = [&d](const char *f) { return s(d.value(QLatin1String(f))); };
    EXPECT_EQ(v("cType"), "N");
    EXPECT_EQ(v("cSignSke"), "DSK");
    EXPECT_EQ(v("cFuel"), "L") << "lpg after the fuel";
    EXPECT_EQ(v("cKM"), "125000");
    // A mile unit sets cKMV to M and the text to 'míle'. The value 125000 is kept as it is.
    EXPECT_EQ(v("cKMV"), "M");
    EXPECT_EQ(v("cKMT"), "míle");
    EXPECT_EQ(v("cDateMake"), "03.2015");
    EXPECT_EQ(v("cDateTech"), "05.2027");
    EXPECT_EQ(v("cDateEmis"), "05.2027");
    EXPECT_EQ(v("cPrice"), "259900");
    EXPECT_EQ(v("cPriceT"), "Kč");
    EXPECT_EQ(v("cPriceV"), "CZK");
    // price_dealer goes to cOperation.
    EXPECT_EQ(v("cOperation"), "240000");
    EXPECT_EQ(v("cPriceTyp"), "4");
    EXPECT_EQ(v("cPriceTypT"), "B");
    EXPECT_EQ(v("cDoors"), "5");
    EXPECT_EQ(v("cCons"), "7.9");
    // '81,4' is rounded to 81, with kW as the unit.
    EXPECT_EQ(v("cPower"), "81");
    EXPECT_EQ(v("cPowerT"), "kW");
    EXPECT_EQ(v("cCapacity"), "1968");
    const QString state = d.value(QStringLiteral("cState"));
    EXPECT_EQ(s(state.left(11)), "10011000001") << "new, first owner, service book, not crashed";
    const QString acc = d.value(QStringLiteral("cAccessorie"));
    // Equipment ids set single positions: abs sets position 1 to '1' and air conditioning sets
    // position 20 to 'M'.
    EXPECT_EQ(acc.at(1), u'1') << "abs";
    EXPECT_EQ(acc.at(20), u'M') << "air conditioning";
    // 'Cena bez DPH, ' is removed from the note, and webasto appends 'topení Webasto'.
    EXPECT_EQ(s(d.value(QStringLiteral("cDescription"))), "po servisu, topení Webasto");
    // Photo lines read kind|main|path. Element case does not matter, and the url photo gives no
    // line.
    EXPECT_EQ(d.photoLines, (QStringList{QStringLiteral("dir||a\\1.jpg"), QStringLiteral("dir|1|2.jpg")}));
}

TEST_F(MapperTest, FlagStringsFromTheFeedKeepTheirLength)
{
    const CarDraft d = map(QStringLiteral("<equipment><equipment_acc>0110</equipment_acc>"
                                          "<equipment_state>%1</equipment_state></equipment>")
                               .arg(QString(300, u'1')));
    // Feed flag strings are fitted to the starting length: four accessory flags are padded with
    // zeros to 200, and 300 state flags are cut to 80.
    EXPECT_EQ(s(d.value(QStringLiteral("cAccessorie"))), s(QStringLiteral("0110") + QString(196, u'0')));
    EXPECT_EQ(d.value(QStringLiteral("cState")), QString(80, u'1'));
}
