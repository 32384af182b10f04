// The values the report layouts read from the print list: vehicle, dealer,
// caption and program values, prices, doors, colours and photos by position.
#include "outputfixture.h"

#include "output/reportsources.h"

#include <QDate>
#include <QFileInfo>

namespace {

std::string s(const QString &t) { return t.toStdString(); }

// Fixture for the report value tests; it reuses the shared output fixture's vehicles, photos and
// services.
class ReportSourcesTest : public OutputTest
{
protected:
    // Opens the print list and builds a source named "Ceník", then walks the dataCar records until
    // the current record's cID matches. It then asks the requested source for the value. The
    // source answers for the record the cursor stands on, so the loop must stop on the wanted
    // vehicle before reading. If no record matches, the failure is reported and an empty string
    // comes back.
    QString value(const QString &cID, const QString &name, const QString &source = QStringLiteral("dataCar"))
    {
        TQuery &q = openPrintList();
        // The third argument is the report name; repName in DealerCaptionAndProgramValues expects
        // exactly this text back.
        ReportSources src(services(), q, QStringLiteral("Ceník"));
        // The source moves the cursor of q itself, so q.text reads the record the source is on.
        // The same source name must be given to first, eof and next.
        for (src.first(QStringLiteral("dataCar")); !src.eof(QStringLiteral("dataCar")); src.next(QStringLiteral("dataCar")))
            if (q.text(QStringLiteral("cID")) == cID)
                return src.value(source, name);
        // A non-fatal failure, so the remaining cases of a table still run.
        ADD_FAILURE() << "vehicle " << s(cID) << " is not in the list";
        return {};
    }
};

} // namespace

TEST_F(ReportSourcesTest, VehicleValuesFollowTheValueMap)
{
    // The expected price is built from the current locale's group separator, so the case holds
    // whatever default locale is in force.
    const QChar group = QLocale().groupSeparator().at(0);
    // Values not given here, such as the kilometres, doors, make and model, come from addCar's
    // defaults.
    addCar(QStringLiteral("c1"), {{"cPrice", 1250000}, {"cColorMet", "1"}, {"cPower", 85}, {"cPowerT", "kW"},
                                  {"cVin", "TMBJJ7NE8K0123456"}});
    // The second vehicle has type "M" and null doors, price and kilometres. Its colour has no
    // metallic flag, so carColor drops the "metalíza" part.
    addCar(QStringLiteral("m1"), {{"cType", "M"}, {"cDoors", QVariant()}, {"cPrice", QVariant()}, {"cKM", QVariant()}});
    struct Case {
        const char *car, *name;
        QString expected;
    };
    // Each name is paired with the text it must give. For example, cPrice 1250000 becomes "1",
    // separator, "250", separator, "000 Kč". The kilometres stay ungrouped as "125000 km". Names
    // with no vehicle value, unknown names and the upper-case spelling all give an empty string.
    const Case cases[] = {
        {"c1", "carPrice", QStringLiteral("1") + group + QStringLiteral("250") + group + QStringLiteral("000 Kč")},
        {"c1", "carNameFull", QLatin1Char(' ') + makeName + QStringLiteral(" Octavia 1.6 TDI")},
        {"c1", "carSign", makeName},
        {"c1", "carType", QStringLiteral("osobní")},
        {"c1", "carDoorsFull", QStringLiteral("( dveří 5x )")},
        {"c1", "carKM", QStringLiteral("125000 km")},
        {"c1", "carPower", QStringLiteral("85 kW")},
        {"c1", "carColor", QStringLiteral("modrá metalíza")},
        {"c1", "carVin", QStringLiteral("TMBJJ7NE8K0123456")},
        {"c1", "carMagazine", QString()},
        {"c1", "carFoto", QString()},
        {"c1", "carNothing", QString()},
        {"c1", "CARPRICE", QString()}, // names keep their letter case
        {"m1", "carDoorsFull", QString()},
        {"m1", "carPrice", QString()},
        {"m1", "carKM", QString()},
        {"m1", "carColor", QStringLiteral("modrá")},
    };
    // Streaming the vehicle and name tells which row of the table failed.
    for (const Case &c : cases)
        EXPECT_EQ(value(QLatin1String(c.car), QLatin1String(c.name)), c.expected) << c.car << " " << c.name;
}

// Prices are rounded to whole units: 1250000.4 gives 1 250 000, and 999.5 rounds up to 1 000. Zero
// with no currency gives "0" with no trailing space, and a null value gives an empty string. The
// first expectations assume the default locale groups with a non-breaking space.
TEST_F(ReportSourcesTest, PriceIsRoundedAndGroupedByTheLocale)
{
    EXPECT_EQ(ReportSources::priceText(1250000.4, QStringLiteral("Kč")), QStringLiteral("1\u00a0250\u00a0000 Kč"));
    EXPECT_EQ(ReportSources::priceText(999.5, QStringLiteral("EUR")), QStringLiteral("1\u00a0000 EUR"));
    EXPECT_EQ(ReportSources::priceText(0, QString()), QStringLiteral("0"));
    EXPECT_EQ(ReportSources::priceText(QVariant(), QStringLiteral("Kč")), QString());
    // Changing the process-wide default locale switches the grouping to commas. This shows
    // priceText reads the default locale at each call.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(ReportSources::priceText(1250000, QStringLiteral("Kč")), QStringLiteral("1,250,000 Kč"));
}

TEST_F(ReportSourcesTest, PhotosArePickedByPositionMainPhotoFirstAndOnlyWhenTheFileExists)
{
    addCar(QStringLiteral("c1"));
    // f2 is added before f1, but f1 is the main photo, so f1 still takes position 00.
    addPhoto(QStringLiteral("c1"), QStringLiteral("f2"), false);
    addPhoto(QStringLiteral("c1"), QStringLiteral("f1"), true);
    // f3 is marked deleted and f4 has no file; both are skipped, which leaves positions 02 and 03
    // empty.
    addPhoto(QStringLiteral("c1"), QStringLiteral("f3"), false, 99);               // deleted locally
    addPhoto(QStringLiteral("c1"), QStringLiteral("f4"), false, 0, /*files*/ false); // row without a file
    const QString foto = env->path(QStringLiteral("Foto/"));
    EXPECT_EQ(value(QStringLiteral("c1"), QStringLiteral("carFoto00")), foto + QStringLiteral("f1.jpg"));
    EXPECT_EQ(value(QStringLiteral("c1"), QStringLiteral("carFoto01")), foto + QStringLiteral("f2.jpg"));
    EXPECT_EQ(value(QStringLiteral("c1"), QStringLiteral("carFoto02")), QString());
    EXPECT_EQ(value(QStringLiteral("c1"), QStringLiteral("carFoto03")), QString());
    // Both big-photo names give the main photo's file with a "B" before the extension.
    EXPECT_EQ(value(QStringLiteral("c1"), QStringLiteral("carBigFoto")), foto + QStringLiteral("f1B.jpg"));
    EXPECT_EQ(value(QStringLiteral("c1"), QStringLiteral("carBigFoto2")), foto + QStringLiteral("f1B.jpg"));

    // The photos follow the record: the next vehicle has none of them.
    addCar(QStringLiteral("c2"), {{"cSignMod", "Superb"}});
    // A fresh source walks both vehicles and reads position 00 directly through carValue. The
    // second vehicle has no photos and must get nothing. QFileInfo of an empty path has an empty
    // file name, hence "c2=".
    TQuery &q = openPrintList();
    ReportSources src(services(), q, QString());
    QStringList firstPhotos;
    for (src.first(QStringLiteral("dataCar")); !src.eof(QStringLiteral("dataCar")); src.next(QStringLiteral("dataCar")))
        firstPhotos << q.text(QStringLiteral("cID")) + QLatin1Char('=') + QFileInfo(src.carValue(QStringLiteral("carFoto00"))).fileName();
    EXPECT_EQ(firstPhotos, QStringList({QStringLiteral("c1=f1.jpg"), QStringLiteral("c2=")}));
}

TEST_F(ReportSourcesTest, DealerCaptionAndProgramValues)
{
    addCar(QStringLiteral("c1"));
    // This vehicle belongs to another user with no owner row, so every dealer value is empty for
    // it.
    addCar(QStringLiteral("c9"), {{"cUID", "OTHER"}});
    EXPECT_EQ(value(QStringLiteral("c1"), QStringLiteral("userNameFull"), QStringLiteral("dataUser")), QStringLiteral("Autocentrum Brno"));
    EXPECT_EQ(value(QStringLiteral("c1"), QStringLiteral("userPhone1"), QStringLiteral("dataUser")), QStringLiteral("+420 543 210 987"));
    EXPECT_EQ(value(QStringLiteral("c1"), QStringLiteral("userOpen"), QStringLiteral("dataUser")), QString());
    EXPECT_EQ(value(QStringLiteral("c9"), QStringLiteral("userPhone1"), QStringLiteral("dataUser")), QString()); // no owner row
    // Caption names carry the "txt." prefix; an unknown caption gives an empty string rather than
    // its name.
    EXPECT_EQ(value(QStringLiteral("c1"), QStringLiteral("txt.carKM"), QStringLiteral("textCar")), QStringLiteral("Najeto"));
    EXPECT_EQ(value(QStringLiteral("c1"), QStringLiteral("txt.noSuchCaption"), QStringLiteral("textCar")), QString());
    EXPECT_EQ(value(QStringLiteral("c1"), QStringLiteral("repName"), QStringLiteral("dataProgram")), QStringLiteral("Ceník"));
    // The report date is today's date written as dd.MM.yyyy.
    EXPECT_EQ(value(QStringLiteral("c1"), QStringLiteral("repDate"), QStringLiteral("dataProgram")),
              QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(value(QStringLiteral("c1"), QStringLiteral("repProgOwner"), QStringLiteral("dataProgram")), QStringLiteral("Autocentrum Brno"));
    EXPECT_EQ(value(QStringLiteral("c1"), QStringLiteral("repInfo"), QStringLiteral("dataProgram")),
              app().ts->getText(QStringLiteral("appMain.txtPrintInfo")));
    // The logo path stays empty because no program logo file has been written.
    EXPECT_EQ(value(QStringLiteral("c1"), QStringLiteral("repLogo"), QStringLiteral("dataProgram")), QString()); // not written yet

    // The dealer's logo only from a file of the photo folder, never from elsewhere.
    app().ts->setUserValue(QStringLiteral("uLogo"), QStringLiteral("../../etc/logo.png"));
    EXPECT_EQ(value(QStringLiteral("c1"), QStringLiteral("userLogo"), QStringLiteral("dataUser")), QString());
    QImage(10, 10, QImage::Format_RGB32).save(env->path(QStringLiteral("Foto/logo.png")));
    EXPECT_EQ(value(QStringLiteral("c1"), QStringLiteral("userLogo"), QStringLiteral("dataUser")), env->path(QStringLiteral("Foto/logo.png")));
}

// mid(4) drops the four-character "txt." prefix, as in "txt.carKM". Each declared caption must
// then have a non-empty dictionary text under "reportTxt.".
TEST_F(ReportSourcesTest, EveryDeclaredCaptionHasItsDictionaryText)
{
    for (const char *source : {"textCar", "textUser"})
        for (const QString &name : ReportSources::declaredNames(QLatin1String(source)))
            EXPECT_FALSE(app().ts->getTextQuiet(QStringLiteral("reportTxt.") + name.mid(4)).isEmpty()) << s(name);
    // The declared list includes the numbered photos up to at least carFoto10. It does not list
    // carBigFoto, even though value() answers it, so declared names are not every name a source
    // answers.
    EXPECT_TRUE(ReportSources::declaredNames(QStringLiteral("dataCar")).contains(QStringLiteral("carFoto10")));
    EXPECT_FALSE(ReportSources::declaredNames(QStringLiteral("dataCar")).contains(QStringLiteral("carBigFoto")));
    EXPECT_FALSE(ReportSources::declaredNames(QStringLiteral("dataUser")).contains(QStringLiteral("userOpen")));
}

TEST_F(ReportSourcesTest, TheItemTablesReadOnceGiveTheSameTextsAsTheSingleLookUps)
{
    const AccessoryTexts texts;
    // Collects up to 12 item positions, with the items of the highest aTyp first, to mark in a
    // flag string.
    const QVector<int> accPositions = [] {
        QVector<int> v;
        TQuery &q = app().td->query(QStringLiteral("tTestAcc"));
        q.prepare(QStringLiteral("SELECT aPos, aTyp FROM cAcc ORDER BY aTyp DESC, aPos"));
        app().td->openQuery(q);
        for (int r = 0; r < q.recordCount() && v.size() < 12; ++r)
            v << q.rowValues(r).at(0).toInt();
        return v;
    }();
    // Without positions, `some` would stay all zeros and repeat the second flag string.
    ASSERT_FALSE(accPositions.isEmpty());
    // Covers an empty string, all-off, all-on, and a string shorter than any item position.
    QStringList flagStrings = {QString(), QString(200, QLatin1Char('0')), QString(200, QLatin1Char('1')), QStringLiteral("1")};
    QString some(200, QLatin1Char('0'));
    // Positions are 1-based, hence the -1, and must not exceed 200. Alternate items get '3' or
    // '1', so both valued and plain items are compared.
    for (int i = 0; i < accPositions.size(); ++i)
        some[accPositions[i] - 1] = QLatin1Char(i % 2 ? '1' : '3'); // valued items show their value text
    flagStrings << some;
    for (const QString &flags : std::as_const(flagStrings))
        for (const char *table : {"cAcc", "cAcc2", "cacc", "tCars"}) {
            SCOPED_TRACE(std::string(table) + " " + s(flags.left(20)));
            EXPECT_EQ(texts.text(flags, QLatin1String(table)), accessoryText(flags, QLatin1String(table)));
            // The short form takes a separator; ";" is used so joined items are visible in a
            // mismatch.
            EXPECT_EQ(texts.textShort(flags, QLatin1String(table), QStringLiteral(";")),
                      accessoryTextShort(flags, QLatin1String(table), QStringLiteral(";")));
        }
    // Guards against every comparison passing only because both sides were empty.
    EXPECT_FALSE(texts.text(some, QStringLiteral("cAcc")).isEmpty());
}
