// The pages the portal hands out: the VIN check with its marked verdict, the
// price comparison over the advertised vehicles, the news page.
#include "portalfixture.h"

#include <QTextDocument>

namespace portaltest {
namespace {

using Pages = PortalServerTest;

// The program's reading of the VIN page: the text between the markers in the page's visible text.
std::string verdict(const std::string &page)
{
    // Parsing the reply as HTML and taking its plain text resolves tags and entities first, so the
    // markers are searched in the text a reader would see and an escaped character in the verdict
    // compares as the character itself.
    QTextDocument doc;
    doc.setHtml(QString::fromStdString(page));
    const std::string text = doc.toPlainText().toStdString();
    const std::string begin = "**VINRESULT**", end = "**VINRESULTEND**";
    const size_t b = text.find(begin);
    // The end marker is searched only after the start marker, and a missing start carries npos
    // into e, so a missing marker of either kind gives the fixed text "(no markers)" rather than a
    // substr from npos.
    const size_t e = b == std::string::npos ? b : text.find(end, b);
    // Example: for the text "x**VINRESULT**abc**VINRESULTEND**", b is 1 and the begin marker is 13
    // characters, so e is 17 and substr(14, 17 - 1 - 13) gives "abc".
    return e == std::string::npos ? std::string("(no markers)") : text.substr(b + begin.size(), e - b - begin.size());
}

TEST_F(Pages, TheVinPageMarksItsVerdictForTheProgram)
{
    // An empty verdict means the exact wording is not pinned down: only the valid-VIN prefix is
    // required.
    struct Case {
        const char *name;
        std::string form;
        std::string verdict;
    };
    // In the markup case the form decodes to "<b>TMB", six characters, so the length verdict is
    // expected; the other lengths work the same way, "TMB123" also giving 6. The lower-case case's
    // "+" decodes to a blank, which must still lead to a valid verdict.
    const Case cases[] = {
        {"European VIN with a right check digit", "vin=TMBJJ7NE8G0123456&uid=1&ts=101010123",
         "Platný VIN: výrobce Škoda, Evropa, modelový rok 2016, kontrolní číslice souhlasí"},
        {"North American VIN of a maker not listed", "vin=1HGCM82633A004352&ts=1",
         "Platný VIN: výrobce neznámý (WMI 1HG), Severní Amerika, modelový rok 2003, kontrolní číslice souhlasí"},
        {"North American VIN with a wrong check digit", "vin=1HGCM82693A004352&ts=1",
         "Chybný VIN: kontrolní číslice nesouhlasí (má být 3)"},
        {"European VIN without a check digit", "vin=WVWZZZ1JZ3W386752&ts=1", ""},
        {"lower case and blanks", "vin=tmbjj7ne8g0+123456&ts=1", ""},
        {"too short", "vin=TMB123&ts=1", "Neplatný VIN: VIN má 6 znaků místo 17"},
        {"a letter VINs never use", "vin=TMBJJ7NE8G012345O&ts=1", "Neplatný VIN: znak \"O\" se ve VIN nepoužívá"},
        {"no VIN", "ts=1", "VIN nebyl zadán"},
        {"markup in the VIN", "vin=%3cb%3eTMB&ts=1", "Neplatný VIN: VIN má 6 znaků místo 17"},
    };
    // One client serves every case, so each post below goes over the same connection setup.
    Client cl = client();
    for (const Case &c : cases) {
        // Labels any failure inside this loop iteration with the case's name.
        SCOPED_TRACE(c.name);
        const Reply r = cl.post(c.form, "application/x-www-form-urlencoded", "/xchanger/vin.php");
        EXPECT_EQ(r.status, 200);
        const std::string v = verdict(r.body);
        // rfind with start position 0 only matches at the very beginning, so comparing its result
        // with 0 is a starts-with test.
        if (c.verdict.empty())
            EXPECT_EQ(v.rfind("Platný VIN: ", 0), 0u) << v;
        else
            EXPECT_EQ(v, c.verdict);
        // The upper-case tag is looked for because the lower-case case shows the VIN is
        // upper-cased before it is judged, so an unescaped echo of "<b>" would appear as "<B>".
        EXPECT_EQ(r.body.find("<B>"), std::string::npos) << "posted text is escaped";
    }
    // The same page also answers a GET with the VIN in the query string.
    EXPECT_NE(verdict(cl.get("/xchanger/vin.php?vin=TMBJJ7NE8G0123456").body).find("Škoda"), std::string::npos);
    // "%zz" is not a valid percent escape, so the whole form is refused with 400 instead of being
    // judged.
    const Reply bad = cl.post("vin=%zz", "application/x-www-form-urlencoded", "/xchanger/vin.php");
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(verdict(bad.body), "(no markers)") << "a refused form gives no verdict";
}

TEST_F(Pages, ThePricePageComparesAskingPricesOfComparableVehicles)
{
    // dealer 1 selects alphaUid and any other number betaUid when the rows are stored.
    const struct {
        int dealer;
        const char *make, *modelId, *model;
        int year;
        qint64 price;
    } vehicles[] = {
        {1, "SKODA", "SKOD000012", "Octavia", 2014, 210000}, {2, "SKODA", "SKOD000012", "Octavia", 2015, 260000},
        {2, "SKODA", "", "octavia", 2016, 300000},            {1, "SKODA", "SKOD000012", "Octavia", 2019, 450000},
        {1, "SKODA", "SKOD000013", "Fabia", 2015, 150000},    {2, "FORD", "FORD000001", "Octavia", 2015, 999000},
    };
    // All six rows go in one transaction, committed before the first request reaches the page.
    ASSERT_TRUE(store->begin());
    for (const auto &v : vehicles) {
        portal::AdvertisedVehicle a;
        a.dealerUid = v.dealer == 1 ? alphaUid : betaUid;
        a.type = QStringLiteral("O");
        a.make = QString::fromLatin1(v.make);
        a.modelId = QString::fromLatin1(v.modelId);
        a.modelName = QString::fromLatin1(v.model);
        a.year = v.year;
        a.price = v.price;
        // addVehicle answers a positive number for a stored row; zero or less fails the test at
        // once.
        ASSERT_GT(store->addVehicle(a, 1), 0);
    }
    ASSERT_TRUE(store->commit());

    Client cl = client();
    // Every request posts to the same page, so only the form body changes from call to call.
    auto page = [&](const std::string &form) {
        return cl.post(form, "application/x-www-form-urlencoded", "/xchanger/price.php").body;
    };
    // Worked through: make SKODA and model Octavia with a 2015 build allow 2014 to 2016, so the
    // rows at 210000, 260000 and the lower-case one without a model code at 300000 count, 3 in
    // all; the 2019 row, the Fabia and the Ford named Octavia do not. Two of the three ask less
    // than 280000.
    const std::string octavia = page("make=SKODA&model=Octavia&made=05%2f2015&price=280000&lang=cz&ts=1");
    EXPECT_NE(octavia.find("Srovnatelných vozidel: 3"), std::string::npos) << octavia;
    EXPECT_NE(octavia.find("210"), std::string::npos);
    EXPECT_NE(octavia.find("300"), std::string::npos);
    EXPECT_EQ(octavia.find("450"), std::string::npos) << "2019 lies outside the years";
    EXPECT_EQ(octavia.find("999"), std::string::npos) << "another make";
    EXPECT_NE(octavia.find("levnějších nabídek 2 z 3"), std::string::npos);

    // The model may be given by its code instead of its name: this one matches only the Fabia row.
    EXPECT_NE(page("make=SKODA&model=SKOD000013&made=2015&price=1&ts=1").find("Srovnatelných vozidel: 1"),
              std::string::npos)
        << "a model by its code";
    // A make with no stored rows gives the no-comparable text instead of a count.
    EXPECT_NE(page("make=TATRA&model=613&made=1990&price=1&ts=1").find("není žádné srovnatelné"), std::string::npos);
    // An empty build date asks for the year of manufacture instead of comparing.
    EXPECT_NE(page("make=SKODA&model=Octavia&made=&price=1&ts=1").find("rok výroby vozidla"), std::string::npos);
    const std::string intro = cl.get("/xchanger/price_off.php").body;
    EXPECT_NE(intro.find("Porovnání cen"), std::string::npos);
}

// A value holding "%1" or markup stays as it was: each line is filled in one pass and escaped.
TEST_F(Pages, ThePricePageShowsPlaceholdersAndMarkupInValuesAsWritten)
{
    // Both make and model carry a "%" placeholder and model a tag, to show that filling in one
    // value never rewrites another value's placeholder.
    portal::AdvertisedVehicle a;
    a.dealerUid = alphaUid;
    a.type = QStringLiteral("O");
    a.make = QStringLiteral("SK%1");
    a.modelName = QStringLiteral("Fabia %2 <i>");
    a.year = 2015;
    a.price = 150000;
    a.km = 1000;
    ASSERT_TRUE(store->begin());
    ASSERT_GT(store->addVehicle(a, 1), 0);
    ASSERT_TRUE(store->commit());
    // "%25" decodes to "%" and "%3c", "%3e" to the angle brackets, so the form asks for exactly
    // the stored make and model.
    const std::string page = client()
                                 .post("make=SK%251&model=Fabia+%252+%3ci%3e&made=2015&price=100000",
                                       "application/x-www-form-urlencoded", "/xchanger/price.php")
                                 .body;
    // Had the line been filled one value at a time, "%2" inside the model could have been replaced
    // by a later value; the expected text shows it unchanged and the tag escaped.
    EXPECT_NE(page.find("<p>SK%1 Fabia %2 &lt;i&gt;, rok výroby 2015 (±1)</p>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td class=\"l\">Fabia %2 &lt;i&gt;</td><td>2015</td>"), std::string::npos) << page;
    // The only row asks 150000 and the form's price is 100000, so none of one is cheaper.
    EXPECT_NE(page.find("levnějších nabídek 0 z 1"), std::string::npos) << page;
    EXPECT_EQ(page.find("<i>"), std::string::npos);
}

TEST_F(Pages, TheNewsPageShowsTheAdminsNewsEscaped)
{
    // The form carries what the program sends; the page answers the same for both posts below.
    Client cl = client();
    const std::string form = "uid=1&ts=101010123&appFace=MOTRIX&appType=1&appLang=CZ";
    // With no news setting stored yet the page shows its no-news text.
    EXPECT_NE(cl.post(form, "application/x-www-form-urlencoded", "/xchanger/news.php").body.find("Žádné novinky"),
              std::string::npos);
    ASSERT_TRUE(store->begin());
    // The newline splits the setting into two paragraphs, and each is escaped on its own.
    store->setSetting(QStringLiteral("news.text"), QStringLiteral("Nový ceník <b>od května</b>\nDruhá zpráva"));
    ASSERT_TRUE(store->commit());
    const std::string page = cl.post(form, "application/x-www-form-urlencoded", "/xchanger/news.php").body;
    EXPECT_NE(page.find("<p>Nový ceník &lt;b&gt;od května&lt;/b&gt;</p>"), std::string::npos) << page;
    EXPECT_NE(page.find("<p>Druhá zpráva</p>"), std::string::npos);
    // "%z" is an incomplete percent escape, so the form is refused with 400.
    EXPECT_EQ(cl.post("uid=%z", "application/x-www-form-urlencoded", "/xchanger/news.php").status, 400);
}

} // namespace
} // namespace portaltest
