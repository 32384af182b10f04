// Every shipped layout filled with the longest names of the shipped
// codebooks: no text object is cut. MOTRIX_LAYOUT_PICTURES=<folder> also
// writes each layout's first page there as a picture to look at.
#include "outputfixture.h"

#include "output/reportsources.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

namespace {

// Converts to std::string for gtest messages and SCOPED_TRACE.
std::string s(const QString &t) { return t.toStdString(); }

// The longest value of a codebook column, with its key.
QPair<QString, QString> longest(const QString &table, const QString &key, const QString &name,
                                const QString &where = QStringLiteral("1 = 1"))
{
    // The arguments are spliced into the SQL as text, so callers pass only fixed column names and
    // conditions. The default condition keeps the statement valid when there is no filter. Ties in
    // length go to the alphabetically first name. Example: for fuel names of lengths 6, 12 and 12,
    // the smaller of the two 12-character names wins.
    QSqlQuery q(app().td->database(TD::Main));
    q.exec(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 ORDER BY length(%2) DESC, %2 LIMIT 1")
               .arg(key, name, table, where));
    // An empty result, or a query that failed, gives an empty pair.
    return q.next() ? qMakePair(q.value(0).toString(), q.value(1).toString()) : QPair<QString, QString>();
}

} // namespace

TEST_F(OutputTest, ShippedLayoutsShowTheLongestNamesWhole)
{
    // Keys (first) go into code fields and names (second) go where the layout shows the text
    // itself. Models are limited to names of at most 50 characters, and payment skips the value
    // '0'.
    const auto make = longest(QStringLiteral("cCarMod"), QStringLiteral("cmSignID"), QStringLiteral("cmSignName"),
                              QStringLiteral("cmLevel = 0"));
    const auto model = longest(QStringLiteral("cCarMod"), QStringLiteral("cmID"), QStringLiteral("cmModelName"),
                               QStringLiteral("cmLevel = 1 AND length(cmModelName) <= 50"));
    const auto type = longest(QStringLiteral("cCarTy"), QStringLiteral("typValue"), QStringLiteral("typName"));
    const auto body = longest(QStringLiteral("cCarSk"), QStringLiteral("skeValue"), QStringLiteral("skeName"));
    const auto fuel = longest(QStringLiteral("cFuel"), QStringLiteral("fueValue"), QStringLiteral("fueName"));
    const auto colour = longest(QStringLiteral("cColor"), QStringLiteral("aValue"), QStringLiteral("aName"));
    const auto payment = longest(QStringLiteral("cPayment"), QStringLiteral("payValue"), QStringLiteral("payName"),
                                 QStringLiteral("payValue <> '0'"));
    const auto priceType = longest(QStringLiteral("cPriceType"), QStringLiteral("priValue"), QStringLiteral("priName"));
    // Only make, model and colour must exist; the other codebooks may yield empty pairs, and the
    // car then gets empty codes.
    ASSERT_FALSE(make.second.isEmpty() || model.second.isEmpty() || colour.second.isEmpty());
    // A description as long as the editor lets it be (250 characters).
    QString longDescription;
    // The phrase is repeated past 250 characters and then cut to exactly 250.
    while (longDescription.size() < 250)
        longDescription += QStringLiteral("První majitel, servisní knížka, nehavarováno, dvě sady kol. ");
    longDescription.truncate(250);
    // The seven-digit price and kilometre values give the widest grouped numbers the layouts have
    // to hold.
    addCar(QStringLiteral("c1"), {{"cSign", make.first}, {"cSignMod", model.second}, {"cSignType", "2.0 TDI Style"},
                                  {"cType", type.first}, {"cSignSke", body.first}, {"cFuel", fuel.first},
                                  {"cColorT", colour.second}, {"cColorMet", "1"}, {"cPrice", 12345678},
                                  {"cPriceTyp", payment.first}, {"cPriceTypT", priceType.first},
                                  {"cPriceDes", "možnost odpočtu DPH, leasing bez akontace"},
                                  {"cKM", 1234567}, {"cPower", 150}, {"cPowerT", "kW"}, {"cCapacity", 1968},
                                  {"cDateMake", "03.2019"}, {"cDateTech", "03.2027"}, {"cVin", "TMBJJ7NE8K0123456"},
                                  {"cIdent", "AB-2019-00417"},
                                  {"cDescription", longDescription}});
    // The main photo comes with its files, so picture fields have an image to load.
    addPhoto(QStringLiteral("c1"), QStringLiteral("fMain"), true);
    const QString pictures = qEnvironmentVariable("MOTRIX_LAYOUT_PICTURES");

    const QDir folder(env->path(QStringLiteral("Export")));
    int layouts = 0;
    for (const QString &file : folder.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        SCOPED_TRACE(s(file));
        report::Problems problems;
        const report::LayoutDoc layout = report::loadLayout(folder.filePath(file), problems);
        // The streamed message is only evaluated when the assertion fails, so first() is never
        // called on an empty list.
        ASSERT_TRUE(problems.isEmpty()) << s(problems.first().what);
        ++layouts;
        // Each layout gets a freshly opened print list, which is closed before the next layout is
        // read.
        TQuery &q = openPrintList();
        ReportSources sources(services(), q, file);
        const report::PageSet pages = report::paginate(layout, sources);
        ASSERT_GT(pages.pageCount(), 0);
        // Only text operations are checked; op.cut is the engine's flag that a text did not fit
        // its box.
        for (const report::Page &page : pages.pages) {
            for (const report::DrawOp &op : page.ops) {
                if (op.kind == report::ItemKind::Text) {
                    EXPECT_FALSE(op.cut) << "cut: " << s(op.text) << " at " << op.rect.x() << "," << op.rect.y()
                                         << " (" << op.font.size << " pt)";
                }
            }
        }
        // When the variable is set, page 0 is rendered and saved as <layout base name>.png in that
        // folder.
        if (!pictures.isEmpty())
            report::renderPageImage(pages, 0, 1240).save(pictures + u'/' + QFileInfo(file).completeBaseName() +
                                                         QStringLiteral(".png"));
        app().td->closeQuery(q);
    }
    // At least four layouts must have been read, so an Export folder left empty fails the test.
    EXPECT_GE(layouts, 4);
}

TEST_F(OutputTest, ShippedLayoutsWriteNumbersTheCzechWayOnAnySystem)
{
    // Regional settings of an English system.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    addCar(QStringLiteral("c1"), {{"cPrice", 2200000}, {"cKM", 121540}});
    // Czech grouping uses a no-break space, so 2200000 must appear as "2 200 000 Kč" and 121540 as
    // "121 540 km" with U+00A0 between the groups.
    const QString nbsp(QChar(0x00a0));
    const QString price = QStringLiteral("2") + nbsp + QStringLiteral("200") + nbsp + QStringLiteral("000 Kč");
    const QString km = QStringLiteral("121") + nbsp + QStringLiteral("540 km");
    const QDir folder(env->path(QStringLiteral("Export")));
    for (const QString &file : folder.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        SCOPED_TRACE(s(file));
        report::Problems problems;
        const report::LayoutDoc layout = report::loadLayout(folder.filePath(file), problems);
        TQuery &q = openPrintList();
        ReportSources sources(services(), q, file);
        const report::PageSet pages = report::paginate(layout, sources);
        QStringList texts;
        // All operations of the first page are searched, and each expected string must match one
        // whole text exactly.
        for (const report::DrawOp &op : pages.pages.first().ops)
            texts << op.text;
        EXPECT_TRUE(texts.contains(price)) << s(texts.join(u'|'));
        EXPECT_TRUE(texts.contains(km)) << s(texts.join(u'|'));
        app().td->closeQuery(q);
    }
}
