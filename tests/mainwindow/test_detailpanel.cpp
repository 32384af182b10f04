// The detail summary panel: what the vehicle and part panels draw (as draw
// items), the main photo box, the photo clicks, and the one redraw after the
// user stops moving through the list.
#include "core/app.h"
#include "core/td.h"
#include "core/ts.h"
#include "mainwindow/detailpanel.h"
#include "platform/czechnumber.h"
#include "support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

namespace {

// Converts to std::string so gtest compares and prints plain text in its failure messages.
std::string str(const QString &s) { return s.toStdString(); }

// The grey of every heading band: listUnder treats a fill of this colour as the end of a section,
// and RowPrimitiveAndHeading checks the band against it.
const QColor kBand(0xCF, 0xCF, 0xCF);

// Scans from the start and returns the first Text item whose text matches exactly, or -1; Fill and
// Line items never match. With duplicate texts only the first counts, so tests can compare these
// indexes to check the order of items.
int indexOfText(const QList<DetailDrawItem> &items, const QString &text)
{
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).kind == DetailDrawItem::Kind::Text && items.at(i).text == text)
            return i;
    return -1;
}

// The size-7 texts that follow a heading, up to the next heading band.
QList<DetailDrawItem> listUnder(const QList<DetailDrawItem> &items, const QString &heading)
{
    QList<DetailDrawItem> out;
    const int from = indexOfText(items, heading);
    if (from < 0)
        return out;
    // Starts just after the heading and stops at the first grey band fill, so the next section is
    // excluded. Labels and values drawn in other point sizes are skipped. A missing heading gives
    // an empty list, so size checks fail instead of indexing out of range.
    for (int i = from + 1; i < items.size(); ++i) {
        if (items.at(i).kind == DetailDrawItem::Kind::Fill && items.at(i).color == kBand)
            break;
        if (items.at(i).kind == DetailDrawItem::Kind::Text && items.at(i).pointSize == 7)
            out << items.at(i);
    }
    return out;
}

// Looks up a key in the running app's dictionary, so expectations follow whatever texts the test
// environment loads instead of hard-coding them.
QString tr(const char *key) { return app().ts->getText(QString::fromLatin1(key)); }

// Builds a minimal vehicle record with id c1, which the advertising test's placement rows refer
// to. The accessories and magazine strings are the flag strings read by the equipment and
// advertising sections; magazine defaults to an empty string.
DetailRecord car(const QString &accessories, const QString &magazine = QString())
{
    DetailRecord r;
    r.set(QStringLiteral("cID"), QStringLiteral("c1"));
    r.set(QStringLiteral("cmSignName"), QStringLiteral("Škoda"));
    r.set(QStringLiteral("cSignMod"), QStringLiteral("Octavia"));
    r.set(QStringLiteral("cPrice"), 289000);
    r.set(QStringLiteral("cPriceT"), QStringLiteral("Kč"));
    r.set(QStringLiteral("cAccessorie"), accessories);
    r.set(QStringLiteral("cMagazine"), magazine);
    return r;
}

// The TestEnv provides the app, dictionary and database the item builders read. One default QFont
// is passed to every layout, so widths measured by a probe layout match those used by the builder.
class DetailPanelTest : public ::testing::Test
{
protected:
    TestEnv env;
    QFont font;
};

TEST_F(DetailPanelTest, RowPrimitiveAndHeading)
{
    // Traced: the heading moves y from 0 to 16 and the row adds 12, giving 28. The four items are
    // the band fill, the heading text, the label and the value.
    DetailLayout l(200, font);
    l.heading(QStringLiteral("Nadpis"));
    EXPECT_EQ(l.y, 16);
    l.row(60, QStringLiteral("Značka:"), QStringLiteral("Škoda"));
    EXPECT_EQ(l.y, 28);
    const QList<DetailDrawItem> &items = l.items();
    ASSERT_EQ(items.size(), 4);
    // Band across the whole width, 18 pixels high; the heading value bold at x 11.
    EXPECT_EQ(items[0].kind, DetailDrawItem::Kind::Fill);
    EXPECT_EQ(items[0].rect, QRect(0, 0, 200, 18));
    EXPECT_EQ(items[0].color, kBand);
    EXPECT_EQ(items[1].pos, QPoint(11, 2));
    EXPECT_TRUE(items[1].bold);
    // The label ends 1 pixel left of x, the value starts 1 pixel right of it.
    EXPECT_EQ(items[2].pos.x() + l.textWidth(QStringLiteral("Značka:"), false), 59);
    EXPECT_EQ(items[2].pos.y(), 18);
    EXPECT_FALSE(items[2].bold);
    EXPECT_EQ(items[3].pos, QPoint(61, 18));
    EXPECT_TRUE(items[3].bold);
}

TEST_F(DetailPanelTest, NoEquipmentHeadingWithoutEquipment)
{
    // Both an all-zero flag string and an empty one count as having no equipment; the section with
    // further information is still drawn.
    for (const QString &acc : {QString(200, QLatin1Char('0')), QString()}) {
        const auto items = vehicleDetailItems(car(acc), 200, font);
        EXPECT_EQ(indexOfText(items, tr("mShInfo.infoAcc")), -1);
        EXPECT_GE(indexOfText(items, tr("mShInfo.infoMore")), 0);
    }
}

TEST_F(DetailPanelTest, FiveEquipmentItemsDrawThreeRowsInTwoColumns)
{
    // Sets the flags at positions 2 to 6, which are string indexes 1 to 5. The five names
    // alternate between x 6 and x 106, and each pair shares a row. Items 0 and 1 are on the first
    // row, 2 and 3 on the second, and 4 on the third, each row 12 pixels lower.
    QString acc(200, QLatin1Char('0'));
    for (int pos = 2; pos <= 6; ++pos)
        acc[pos - 1] = QLatin1Char('1');
    const auto list = listUnder(vehicleDetailItems(car(acc), 200, font), tr("mShInfo.infoAcc"));
    ASSERT_EQ(list.size(), 5);
    const QStringList names{"ABS", "ESP", "ASR", "asist. rozjezdu", "asist. v pruhu"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(str(list[i].text), str(names[i]));
        EXPECT_EQ(list[i].pos.x(), i % 2 == 0 ? 6 : 106) << i;
        EXPECT_EQ(list[i].pos.y(), list[0].pos.y() + 12 * (i / 2)) << i;
        EXPECT_FALSE(list[i].bold);
    }
}

TEST_F(DetailPanelTest, PortalAndModulePlacementUnderAdvertising)
{
    // The three rows place car c1 in a print magazine: cMag names the magazine, cMagMod holds
    // module M1 under usage U1, and cMagCars links c1 to them. The entry is expected as "m:" plus
    // the name and the module in brackets, in the right column. The first entry comes from the
    // magazine flag string, whose first position is set.
    insertRow("cMag", {{"magID", "PRINT"}, {"magName", "Autotip"}, {"magPos", 2}, {"magOrder", 5}});
    insertRow("cMagMod", {{"uzMag", "PRINT"}, {"uzID", "U1"}, {"uzMod", "M1"}, {"uzTyp", 1}, {"uzState", 1}});
    insertRow("cMagCars", {{"auMag", "PRINT"}, {"auUzID", "U1"}, {"auModID", "M1"}, {"auCID", "c1"}, {"auCPos", 2}});
    const auto items = vehicleDetailItems(car(QString(), QStringLiteral("100000000000000")), 200, font);
    const auto list = listUnder(items, tr("mShInfo.CarIsIn"));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(str(list[0].text), "Motrix");
    EXPECT_EQ(str(list[1].text), "m:Autotip (M1)");
    EXPECT_EQ(list[1].pos.x(), 106);

    // Neither flagged nor placed: no advertising heading.
    DetailRecord other = car(QString(), QStringLiteral("000"));
    // Id c9 has no cMagCars row and its flag string is all zeros, so neither source applies.
    other.set(QStringLiteral("cID"), QStringLiteral("c9"));
    const auto none = vehicleDetailItems(other, 200, font);
    EXPECT_EQ(indexOfText(none, tr("mShInfo.CarIsIn")), -1);
}

TEST_F(DetailPanelTest, PriceTypeColourAndDates)
{
    DetailRecord r = car(QString());
    // 9500 is expected as "9", a no-break space, then "500,- Kč". The size-7 type text for code T
    // must start at x 70 plus the bold width of that price text, on the same row.
    r.set(QStringLiteral("cPrice"), 9500); // short enough for the type beside it
    r.set(QStringLiteral("cPriceTypT"), QStringLiteral("T"));
    r.set(QStringLiteral("cColor"), QStringLiteral("C00010"));
    r.set(QStringLiteral("cColorT"), QStringLiteral("červená"));
    r.set(QStringLiteral("cColorMet"), QStringLiteral("1"));
    r.set(QStringLiteral("sDateIn"), QStringLiteral("2026-12-01 08:05:00"));
    // Only measures text widths with the same width and font; it draws nothing.
    DetailLayout probe(200, font);
    const auto items = vehicleDetailItems(r, 200, font);

    const int price = indexOfText(items, QStringLiteral("9\u00a0500,- Kč"));
    ASSERT_GE(price, 0);
    const int type = indexOfText(items, QStringLiteral("cena s DPH")); // the code's own text
    ASSERT_GE(type, 0);
    EXPECT_EQ(items[type].pointSize, 7);
    EXPECT_EQ(items[type].pos.x(), 70 + probe.textWidth(QStringLiteral("9\u00a0500,- Kč"), true));
    EXPECT_EQ(items[type].pos.y(), items[price].pos.y());
    EXPECT_GE(indexOfText(items, tr("mShInfo.priceDPH")), 0);

    // The colour string is read as RRGGBB hex. The swatch is a fill starting at x 60 and 17 pixels
    // wide. The colour name follows at x 81, 4 pixels after the swatch ends.
    bool swatch = false;
    for (const DetailDrawItem &i : items)
        if (i.kind == DetailDrawItem::Kind::Fill && i.color == QColor(0xC0, 0x00, 0x10) && i.rect.left() == 60 && i.rect.width() == 17)
            swatch = true;
    EXPECT_TRUE(swatch);
    const int colour = indexOfText(items, QStringLiteral("červená ") + tr("mShInfo.Metal"));
    ASSERT_GE(colour, 0);
    EXPECT_EQ(items[colour].pos.x(), 81);

    // The input timestamp must be written as day.month.year, two spaces, a dash, two spaces, then
    // hours:minutes.
    EXPECT_GE(indexOfText(items, QStringLiteral("01.12.2026  -  08:05")), 0);
    // Without a price type nothing in size 7 is written beside the price.
    for (const DetailDrawItem &i : vehicleDetailItems(car(QString()), 200, font))
        EXPECT_NE(str(i.text), str(tr("mShInfo.priceDPH")));
}

// The price type reads the text of its code and, like every other text, stays
// inside the panel: beside a short price, below a long one; a long colour
// name keeps the metallic word on the next row; long equipment names stay in
// their column.
TEST_F(DetailPanelTest, PriceTypeColourAndEquipmentFitThePanel)
{
    // Each case gives the price digits, the type code, the text expected for it, and whether the
    // type should share the price's row.
    struct Case {
        const char *price, *code, *shown;
        bool beside;
    };
    const Case cases[] = {
        {"950", "T", "cena s DPH", true},
        {"950", "B", "cena bez DPH", true},
        {"1234567890", "B", "cena bez DPH", false},
        {"950", "X9", "X9", true}, // a code without a text shows itself
    };
    // Sets the first 40 equipment flags, so long names are tested in both columns too.
    QString acc(200, QLatin1Char('0'));
    for (int pos = 1; pos <= 40; ++pos)
        acc[pos - 1] = QLatin1Char('1');
    for (const Case &c : cases) {
        DetailRecord r = car(acc, QStringLiteral("100000000000000"));
        r.set(QStringLiteral("cPrice"), QString::fromLatin1(c.price));
        r.set(QStringLiteral("cPriceTypT"), QString::fromLatin1(c.code));
        r.set(QStringLiteral("cColorT"), QStringLiteral("modrá perleťová"));
        r.set(QStringLiteral("cColorMet"), QStringLiteral("1"));
        const auto items = vehicleDetailItems(r, 200, font);
        DetailLayout probe(200, font);
        for (const DetailDrawItem &i : items) {
            if (i.kind == DetailDrawItem::Kind::Text) {
                // Every text item must end at or before x 200, measured with its own boldness and
                // point size.
                EXPECT_LE(i.pos.x() + probe.textWidth(i.text, i.bold, i.pointSize), 200) << str(i.text) << " / " << c.price;
            }
        }
        // Builds the expected price with the same czech::groupDigits grouping plus the suffix, so
        // the test does not hard-code the separators.
        const int price = indexOfText(items, czech::groupDigits(QString::fromLatin1(c.price).toLongLong()) + QStringLiteral(",- Kč"));
        const int type = indexOfText(items, QString::fromUtf8(c.shown));
        const int note = indexOfText(items, tr("mShInfo.priceDPH"));
        ASSERT_GE(price, 0);
        ASSERT_GE(type, 0) << c.shown;
        ASSERT_GE(note, 0);
        // The ten-digit price leaves no room, so its type must move below; in every case the note
        // comes after the type.
        EXPECT_EQ(items[type].pos.y() == items[price].pos.y(), c.beside) << c.price;
        EXPECT_GT(items[note].pos.y(), items[type].pos.y());
        // For code B, no drawn text may contain this word.
        for (const DetailDrawItem &i : items)
            EXPECT_FALSE(i.text.contains(QStringLiteral("včetně")) && QLatin1String(c.code) == QLatin1String("B")) << str(i.text);
        // The colour name whole, the metallic word below it.
        const int colour = indexOfText(items, QStringLiteral("modrá perleťová"));
        const int metal = indexOfText(items, tr("mShInfo.Metal"));
        ASSERT_GE(colour, 0);
        ASSERT_GE(metal, 0);
        // The metallic word sits exactly one 12-pixel row below the colour name.
        EXPECT_EQ(items[metal].pos.y(), items[colour].pos.y() + 12);
        // Left equipment items end before the right column.
        for (const DetailDrawItem &i : listUnder(items, tr("mShInfo.infoAcc"))) {
            // Items left of x 100 are in the left column and must end before x 105, clear of the
            // right column at 106.
            if (i.pos.x() < 100) {
                EXPECT_LT(i.pos.x() + probe.textWidth(i.text, false, 7), 105) << str(i.text);
            }
        }
    }
}

TEST(DetailValues, DatesAndColours)
{
    // A null value and the stored zero timestamp both give an empty text. With the second argument
    // true, a null value is printed as that zero timestamp instead.
    EXPECT_EQ(str(detailDateText(QDateTime(QDate(2026, 3, 4), QTime(9, 7)), false)), "04.03.2026  -  09:07");
    EXPECT_EQ(str(detailDateText(QVariant(), false)), "");
    EXPECT_EQ(str(detailDateText(QStringLiteral("1899-12-30 00:00:00"), false)), "");
    EXPECT_EQ(str(detailDateText(QVariant(), true)), "30.12.1899  -  00:00");
    // Six hex digits are read as red, green and blue; empty or non-hex text falls back to black.
    EXPECT_EQ(detailColor(QStringLiteral("00FF80")), QColor(0, 255, 128));
    EXPECT_EQ(detailColor(QString()), QColor(Qt::black));
    EXPECT_EQ(detailColor(QStringLiteral("zelená")), QColor(Qt::black));
}

TEST_F(DetailPanelTest, PartCategoryStaircase)
{
    // The category path splits on " » " into three levels.
    DetailRecord p;
    p.set(QStringLiteral("pID"), QStringLiteral("p1"));
    p.set(QStringLiteral("pKatPath"), QStringLiteral("Motor » Blok a hlava motoru » Hlava válců"));
    p.set(QStringLiteral("pState"), 2);
    const auto items = partDetailItems(p, 200, font);
    const int heading = indexOfText(items, tr("mShInfo.partKat"));
    ASSERT_GE(heading, 0);
    const QStringList levels{"Motor", "Blok a hlava motoru", "Hlava válců"};
    QList<QLine> lines;
    int firstY = -1;
    for (int n = 0; n < levels.size(); ++n) {
        const int at = indexOfText(items, levels[n]);
        ASSERT_GE(at, 0) << n;
        const DetailDrawItem &t = items[at];
        if (n == 0)
            firstY = t.pos.y();
        // Each level moves 15 pixels right and 13 down. Only the last level is bold.
        EXPECT_EQ(t.pos, QPoint(5 + 15 * n + 1, firstY + 13 * n)) << n;
        EXPECT_EQ(t.bold, n == 2) << n;
    }
    for (const DetailDrawItem &i : items)
        if (i.kind == DetailDrawItem::Kind::Line)
            lines << i.line;
    // Two connector strokes for each level below the top one.
    const int rowY = firstY - 2 + 13;
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QLine(17, rowY + 7, 10, rowY + 7));
    EXPECT_EQ(lines[1], QLine(10, rowY + 7, 10, rowY));
    EXPECT_EQ(lines[2], QLine(32, rowY + 20, 25, rowY + 20));
    // The state text comes from the dictionary without a warning.
    EXPECT_GE(indexOfText(items, app().ts->getTextQuiet(QStringLiteral("partState.2")) + QStringLiteral(" díl")), 0);
}

TEST_F(DetailPanelTest, PartParametersInTheirOrder)
{
    // Three parameters with orders 2, 1 and 3 are inserted out of order. Only p1 has values, and
    // its third value is empty.
    insertRow("cPartKatParam", {{"pkpKatID", 101001}, {"pkpPrmID", 9001}, {"pkpPrmText", "Průměr"}, {"pkpPrmOrd", 2}});
    insertRow("cPartKatParam", {{"pkpKatID", 101001}, {"pkpPrmID", 9002}, {"pkpPrmText", "Materiál"}, {"pkpPrmOrd", 1}});
    insertRow("cPartKatParam", {{"pkpKatID", 101001}, {"pkpPrmID", 9003}, {"pkpPrmText", "Barva"}, {"pkpPrmOrd", 3}});
    insertRow("tPartsParam", {{"ppID", "p1"}, {"ppPrmID", 9001}, {"ppPrmVal", "80 mm"}});
    insertRow("tPartsParam", {{"ppID", "p1"}, {"ppPrmID", 9002}, {"ppPrmVal", "litina"}});
    insertRow("tPartsParam", {{"ppID", "p1"}, {"ppPrmID", 9003}, {"ppPrmVal", ""}});
    DetailRecord p;
    p.set(QStringLiteral("pID"), QStringLiteral("p1"));
    const auto items = partDetailItems(p, 200, font);
    const int heading = indexOfText(items, tr("mShInfo.partParams"));
    const int material = indexOfText(items, QStringLiteral("litina"));
    const int diameter = indexOfText(items, QStringLiteral("80 mm"));
    ASSERT_GE(heading, 0);
    // The material (order 1) must come before the diameter (order 2), whatever the insert order.
    // Values start at x 126, and a parameter with an empty value gets no label.
    ASSERT_GT(material, heading);
    ASSERT_GT(diameter, material);
    EXPECT_EQ(items[material].pos.x(), 126);
    EXPECT_EQ(indexOfText(items, QStringLiteral("Barva:")), -1);

    p.set(QStringLiteral("pID"), QStringLiteral("p2"));
    // A part with no parameter values draws no parameter heading at all.
    EXPECT_EQ(indexOfText(partDetailItems(p, 200, font), tr("mShInfo.partParams")), -1);
}

// A panel over the vehicle dataset tCar with three vehicles.
class DetailPanelDatasetTest : public ::testing::Test
{
protected:
    TestEnv env;
    QString photos;

    void SetUp() override
    {
        // The photo folder is passed to the app as appAdrFoto. c1 has no photos. c2 counts two
        // photos but has no file for its main photo. c3's main photo f3 is saved as a blue 64x48
        // JPEG.
        photos = env.path(QStringLiteral("photos/"));
        QDir().mkpath(photos);
        app().ts->setSpec(QStringLiteral("appAdrFoto"), photos);
        insertRow("tCars", {{"cID", "c1"}, {"cType", "O"}, {"cFoto", 0}});
        insertRow("tCars", {{"cID", "c2"}, {"cType", "O"}, {"cFoto", 2}, {"cFotoMain", "f2"}});
        insertRow("tCars", {{"cID", "c3"}, {"cType", "O"}, {"cFoto", 1}, {"cFotoMain", "f3"}});
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(Qt::blue);
        ASSERT_TRUE(photo.save(photos + QStringLiteral("f3.jpg")));
        TQuery &q = app().td->query(QStringLiteral("tCar"));
        q.prepare(QStringLiteral("SELECT * FROM tCars ORDER BY cID"));
        // The tests need openQuery to return 1 before they use the dataset.
        ASSERT_EQ(app().td->openQuery(q), 1);
    }
    // The panel reads this same named query, so seeking it changes the record the panel shows.
    TQuery &list() { return app().td->query(QStringLiteral("tCar")); }
};

TEST_F(DetailPanelDatasetTest, MainPhotoLogoOrMissingNotice)
{
    DetailPanel panel(DetailPanel::Kind::Car);
    QPixmap logo(200, 150);
    logo.fill(Qt::white);
    panel.setLogo(logo);
    struct Case { int row; DetailPhotoBox::State state; };
    for (const Case &c : {Case{0, DetailPhotoBox::State::Logo}, Case{1, DetailPhotoBox::State::Missing},
                          Case{2, DetailPhotoBox::State::Photo}}) {
        // Rows 0, 1 and 2 are c1, c2 and c3: no photos, a missing file, and a stored file.
        list().seek(c.row);
        panel.draw();
        EXPECT_EQ(panel.photoBox()->state(), c.state) << c.row;
        const QImage shown = panel.photoBox()->pixmap().toImage();
        int red = 0, blue = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor px = shown.pixelColor(x, y);
                // Counts clearly red and clearly blue pixels. The white logo adds to neither
                // count.
                red += px.red() > 200 && px.green() < 80 && px.blue() < 80;
                blue += px.blue() > 200 && px.red() < 80;
            }
        // The red notice only for the missing file; the photo itself for the stored one.
        EXPECT_EQ(red > 20, c.state == DetailPhotoBox::State::Missing) << c.row;
        EXPECT_EQ(blue > 100, c.state == DetailPhotoBox::State::Photo) << c.row;
    }
}

TEST_F(DetailPanelDatasetTest, PartPhotoFromThePartsOwnFolder)
{
    // p1's main photo is saved under parts/p1, while g2 exists only in the root photo folder. p2
    // showing Missing means part photos are looked up only in the part's own subfolder.
    insertRow("tParts", {{"pID", "p1"}, {"pFoto", 1}, {"pFotoMain", "g1"}});
    insertRow("tParts", {{"pID", "p2"}, {"pFoto", 1}, {"pFotoMain", "g2"}});
    QDir().mkpath(photos + QStringLiteral("parts/p1"));
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(Qt::green);
    ASSERT_TRUE(photo.save(photos + QStringLiteral("parts/p1/g1.jpg")));
    ASSERT_TRUE(photo.save(photos + QStringLiteral("g2.jpg"))); // not in the part's folder
    TQuery &q = app().td->query(QStringLiteral("tPart"));
    q.prepare(QStringLiteral("SELECT * FROM tParts ORDER BY pID"));
    ASSERT_EQ(app().td->openQuery(q), 1);

    DetailPanel panel(DetailPanel::Kind::Part);
    QSignalSpy spy(&panel, &DetailPanel::partPhotoClicked);
    panel.draw();
    EXPECT_EQ(panel.photoBox()->state(), DetailPhotoBox::State::Photo);
    // The hand cursor and the click signal, carrying the pID, come only with a shown photo.
    EXPECT_EQ(panel.photoBox()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(panel.photoBox(), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(str(spy.at(0).at(0).toString()), "p1");
    q.seek(1);
    panel.draw();
    EXPECT_EQ(panel.photoBox()->state(), DetailPhotoBox::State::Missing);
    EXPECT_NE(panel.photoBox()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(DetailPanelDatasetTest, PhotoClickOnlyWithPhotos)
{
    DetailPanel panel(DetailPanel::Kind::Car);
    QSignalSpy spy(&panel, &DetailPanel::carPhotoClicked);
    // Sized so that the click point (20, 20) lies inside the box.
    panel.photoBox()->resize(200, 150);
    for (int row : {0, 1}) {
        list().seek(row);
        QTest::mouseClick(panel.photoBox(), Qt::LeftButton, {}, QPoint(20, 20));
    }
    // Row 0 (no photos) emits nothing, but row 1 emits even though its file is missing. The click
    // depends on the record's photo count, not on the file being there.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(str(spy.at(0).at(0).toString()), "c2");
}

TEST_F(DetailPanelDatasetTest, FastScrollingDrawsOnceAfterTheLastMove)
{
    DetailPanel panel(DetailPanel::Kind::Car);
    // Without this connection, moves in the dataset would not arm the redraw timer.
    panel.connectDataset(app().td);
    QElapsedTimer clock;
    clock.start();
    // Holding the down arrow: a move every 30 ms for about 300 ms.
    for (int i = 0; i < 10; ++i) {
        list().seek(i % 3);
        QTest::qWait(30);
    }
    // Ten moves keep re-arming the timer, so nothing is drawn yet, while the old items are
    // cleared.
    EXPECT_LT(clock.elapsed(), 400);
    EXPECT_EQ(panel.drawCount(), 0);
    EXPECT_TRUE(panel.infoSurface()->items().isEmpty()); // cleared while moving
    QTest::qWait(250);
    // 250 ms after the last move there is still no draw; by 600 ms there is exactly one, and the
    // single-shot timer has stopped.
    EXPECT_EQ(panel.drawCount(), 0);
    QTest::qWait(350);
    EXPECT_EQ(panel.drawCount(), 1);
    EXPECT_FALSE(panel.infoSurface()->items().isEmpty());
    EXPECT_FALSE(panel.timer()->isActive());

    // While the display updates are off, moves are ignored.
    panel.setUpdatesSuspended(true);
    list().seek(1);
    EXPECT_FALSE(panel.timer()->isActive());
    EXPECT_FALSE(panel.infoSurface()->items().isEmpty());
}

TEST_F(DetailPanelDatasetTest, EmptyListStaysBlank)
{
    // A single-shot 400 ms timer supplied from outside, so the test can see whether the panel
    // starts it.
    QTimer outside;
    outside.setSingleShot(true);
    outside.setInterval(400);
    DetailPanel panel(DetailPanel::Kind::Car, &outside);
    panel.connectDataset(app().td);
    TQuery &q = list();
    q.prepare(QStringLiteral("SELECT * FROM tCars WHERE cID = ?"), {QStringLiteral("none")});
    ASSERT_EQ(app().td->openQuery(q), 1);
    // Opening an empty result must not start the timer. Firing it anyway after 20 ms still draws
    // nothing and leaves the surface empty.
    EXPECT_FALSE(outside.isActive());
    outside.start(0);
    QTest::qWait(20);
    EXPECT_EQ(panel.drawCount(), 0);
    EXPECT_TRUE(panel.infoSurface()->items().isEmpty());
}

} // namespace

// A maximised window widens the panel (photo kept at 4:3); a small one keeps 200.
TEST(DetailPanelWidth, GrowsWithAWideWindowWithinItsBounds)
{
    // Up to 1280 the width stays 200. It is 221 at 1366 and 320 at 1920, and stays at 320 for
    // wider windows.
    const std::pair<int, int> cases[] = {{800, 200}, {1024, 200}, {1280, 200}, {1366, 221}, {1920, 320}, {2560, 320}};
    for (const auto &[window, panel] : cases)
        EXPECT_EQ(detailPanelWidth(window), panel) << window;
    DetailPanel p(DetailPanel::Kind::Car);
    p.setPanelWidth(320);
    // The photo takes the panel width at 4:3: 320 gives 320x240.
    EXPECT_EQ(p.photoBox()->size(), QSize(320, 240));
    EXPECT_EQ(p.infoSurface()->width(), 320);
    p.setPanelWidth(120);
    // A width below the minimum is raised to 200, so the photo is 200x150 and the surface is 200
    // wide.
    EXPECT_EQ(p.photoBox()->size(), QSize(200, 150));
    EXPECT_EQ(p.infoSurface()->width(), 200);
}
