// The stock grids: the cell rules as plain functions, the texts the model
// gives, the pixels the delegate paints, the clicks the grid reports and the
// current row kept in step with the dataset.
#include "support/testenv.h"

#include "core/app.h"
#include "core/pictures.h"
#include "core/td.h"
#include "core/tquery.h"
#include "core/ts.h"
#include "mainwindow/stocklists.h"

#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Converts to std::string so gtest prints mismatched texts readably.
std::string s(const QString &t) { return t.toStdString(); }
// Gives a colour as upper-case "#RRGGBB", the form every colour expectation below uses.
std::string hex(const QColor &c) { return c.name().toUpper().toStdString(); }

TEST(CellRules, ColourMetallicVinStateAndLogo)
{
    // Six hex digits in either case give that colour, except "FFFFFE", which is shown as
    // "#FFFFE1". An empty value, five digits or letters outside hex all give white.
    const struct { const char *value, *shown; } colours[] = {
        {"FFFFFE", "#FFFFE1"}, {"", "#FFFFFF"}, {"ff0000", "#FF0000"}, {"00FF0", "#FFFFFF"}, {"XYZXYZ", "#FFFFFF"}};
    for (const auto &c : colours)
        EXPECT_EQ(hex(cellColorValue(c.value)), c.shown) << c.value;

    // With the metallic flag "1", colour "000000" gets imgMet1, while "C0C0C0" or no colour gets
    // imgMet0. A flag of "0" or an empty flag gets no mark at all.
    const struct { const char *color, *met, *mark; } marks[] = {
        {"000000", "1", "imgMet1"}, {"C0C0C0", "1", "imgMet0"}, {"", "1", "imgMet0"}, {"000000", "0", ""}, {"000000", "", ""}};
    for (const auto &m : marks)
        EXPECT_EQ(s(metallicMarkName(m.color, m.met)), m.mark) << m.color << "/" << m.met;

    // The length is written with two digits, so nine characters give "09". An empty VIN gives an
    // empty text, not "00".
    EXPECT_EQ(s(vinLengthText("TMBJJ7NE1")), "09");
    EXPECT_EQ(s(vinLengthText("TMBJJ7NE1F0123456")), "17");
    EXPECT_EQ(s(vinLengthText("")), "");

    const QColor grid(Qt::white);
    // With an empty first argument the grid colour comes back unchanged. With "W1" the state "0"
    // and the state "2" give different colours.
    EXPECT_EQ(hex(stateCellColor("", "2", grid)), "#FFFFFF");
    EXPECT_EQ(hex(stateCellColor("W1", "0", grid)), "#D7F6A6");
    EXPECT_EQ(hex(stateCellColor("W1", "2", grid)), "#A6CAF0");

    // A '1' at the 1-based position gives a logo index: position 1 in "100000000000000" gives 0,
    // and position 3 in "001" gives 3. A '0' there, a position past the end, an empty string or
    // position 0 all give -1.
    const struct { const char *flags; int pos, logo; } logos[] = {
        {"100000000000000", 1, 0}, {"001", 3, 3}, {"0010", 2, -1}, {"01", 3, -1}, {"", 1, -1}, {"111", 0, -1}};
    for (const auto &l : logos)
        EXPECT_EQ(advertLogoIndex(l.flags, l.pos), l.logo) << l.flags << "@" << l.pos;

    EXPECT_TRUE(editorialPrintBox("2"));
    EXPECT_FALSE(editorialPrintBox("0"));
    EXPECT_FALSE(editorialPrintBox("")); // a missing flag counts as "0"
    // Fifteen flags ending in '1' show the web box. Fourteen zeros do not.
    EXPECT_TRUE(editorialWebBox("000000000000001"));
    EXPECT_FALSE(editorialWebBox("00000000000000"));
}

TEST(CellRules, DatesAndRowColours)
{
    // A timestamp string and a QDateTime both come out as dd.MM.yyyy. The time of day is dropped.
    EXPECT_EQ(s(dateCellText(QString("2026-03-05 10:11:12"))), "05.03.2026");
    EXPECT_EQ(s(dateCellText(QDateTime(QDate(2025, 12, 31), QTime(8, 0)))), "31.12.2025");
    EXPECT_EQ(s(dateCellText(QVariant())), "");
    EXPECT_EQ(s(dateCellText(QString("1899-12-30 00:00:00"))), ""); // not a positive date
    EXPECT_EQ(s(dateCellText(QString("nonsense"))), "");
    EXPECT_EQ(hex(rowBackground(0)), "#FFFFC1"); // record 1 is odd
    EXPECT_EQ(hex(rowBackground(1)), "#FFFFFF");
}

// Grid builds a fresh StockLists for each test over the test environment. Only the car grid is
// shown, through showCars.
class Grid : public ::testing::Test
{
protected:
    TestEnv env;
    std::unique_ptr<StockLists> lists;

    void SetUp() override
    {
        app().ts->loadSettings();
        lists = std::make_unique<StockLists>();
    }
    void TearDown() override
    {
        // The lists go before the pictures are cleared, and the pictures are cleared so that
        // pixmaps set by one test never paint cells in the next.
        lists.reset();
        Pictures::instance().clear();
    }
    // The grid is shown 1500 pixels wide so that every probed column gets a visible rectangle. It
    // waits until exposed, because visualRect and grab need a laid-out, shown viewport.
    StockGrid *showCars()
    {
        lists->columnsLoad("car");
        lists->carListRefresh();
        StockGrid *g = lists->carGrid();
        g->resize(1500, 200);
        g->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(g));
        return g;
    }
    // The centre of a cell in viewport coordinates, which is where the mouse events below are
    // sent.
    static QPoint cellPoint(StockGrid *g, int row, const char *field)
    {
        return g->visualRect(g->model()->index(row, g->columnOf(field))).center();
    }
};

// For each case the grid gets a single column with that field, so index (0, 0) is that field's
// text in the first record. Units are appended with a no-break space as the thousands separator,
// cSignMod is joined with cSignType, and the decimal point becomes a comma. Colour and select
// cells carry no text.
TEST_F(Grid, ModelTextsFollowTheColumnRules)
{
    insertRow("tCars", {{"cID", "c1"}, {"cType", "O"}, {"cSign", "AUDI"}, {"cSignMod", "A4"}, {"cSignType", "Avant 2.0 TDI"},
                        {"cKM", 185000}, {"cKMT", "km"}, {"cPower", 110}, {"cPowerT", "kW"}, {"cPrice", 289000},
                        {"cPriceT", "Kč"}, {"cLeasMon", 48}, {"cCons", "5.2"}, {"cCapacity", 1968}, {"cVin", "TMBJJ7NE1"}, {"cColor", "C0C0C0"},
                        {"sDateIn", "2026-03-05 10:11:12"}, {"cDateMake", "03.2015"}, {"sSelect", "X"}});
    insertRow("tParts", {{"pID", "p1"}, {"pKatID", 101001}, {"pSign", "AUDI"}, {"pSignMod", "A6"}, {"pState", 2},
                         {"pPrice", 1500}, {"sDateIn", "2026-01-02 00:00:00"}});
    lists->carListRefresh();
    lists->partListRefresh();

    const struct { const char *list, *field, *text; } cases[] = {
        {"car", "cSign", "AUDI"},
        {"car", "cmSignName", "AUDI"},
        {"car", "cSignMod", "A4 Avant 2.0 TDI"},
        {"car", "cKM", "185\u00a0000 km"},
        {"car", "cPower", "110 kW"},
        {"car", "cPrice", "289\u00a0000"},
        {"car", "cLeasMon", "48 x"},
        {"car", "cCons", "5,2"},
        {"car", "cCapacity", "1\u00a0968"},
        {"car", "cVin", "TMBJJ7NE1"},
        {"car", "cColor", ""},
        {"car", "sSelect", ""},
        {"car", "sDateIn", "05.03.2026"},
        {"car", "cDateMake", "03.2015"},
        {"part", "cmSignName", "AUDI A6"},
        {"part", "pState", "použitý"},
        {"part", "pPrice", "1\u00a0500"},
        {"part", "sDateIn", "02.01.2026"},
    };
    for (const auto &c : cases) {
        // setColumns replaces the columns on every pass, so a case never sees the column of the
        // one before.
        StockGrid *g = c.list == std::string("car") ? lists->carGrid() : lists->partGrid();
        StockColumn col;
        col.key = col.field = c.field;
        g->stockModel()->setColumns({col});
        EXPECT_EQ(s(g->model()->index(0, 0).data().toString()), c.text) << c.list << "." << c.field;
    }
}

TEST_F(Grid, CellsArePaintedByTheirRules)
{
    // Flat-colour pictures let one pixel tell which picture was painted: green for imgMet1, blue
    // for imgMet0. Logo i is filled with red 10*i, green 100, blue 200.
    QPixmap green(6, 6), blue(6, 6);
    green.fill(Qt::green);
    blue.fill(Qt::blue);
    Pictures::instance().set("imgMet1", green);
    Pictures::instance().set("imgMet0", blue);
    QList<QPixmap> logos;
    for (int i = 0; i < 16; ++i) {
        QPixmap pm(15, 15);
        pm.fill(QColor(10 * i, 100, 200));
        logos << pm;
    }
    Pictures::instance().setMagazineLogos(logos);
    // With inzPos "3" the third cMagazine flag decides the logo. Row 1's "001" gives logo 3, which
    // is QColor(30, 100, 200), "#1E64C8".
    app().ts->setSpec("inzPos", "3");
    // Row 0 stays current (highlighted); rows 1 and 2 show the plain colours.
    insertRow("tCars", {{"cID", "c0"}, {"cType", "O"}, {"cSign", "AUDI"}});
    insertRow("tCars", {{"cID", "c1"}, {"cType", "O"}, {"cSign", "BMW"}, {"cColor", "FFFFFE"}, {"cColorMet", "1"},
                        {"wID", "W1"}, {"wStateCar", 0}, {"cMagazine", "001"}});
    insertRow("tCars", {{"cID", "c2"}, {"cType", "O"}, {"cSign", "SKODA"}, {"cColor", "000000"}, {"cColorMet", "1"},
                        {"wID", "W2"}, {"wStateCar", 2}, {"cMagazine", "000"}});
    StockGrid *g = showCars();
    const QImage img = g->viewport()->grab().toImage();
    const auto rect = [g](int row, const char *field) { return g->visualRect(g->model()->index(row, g->columnOf(field))); };

    struct Probe {
        int row;
        const char *field;
        std::function<QPoint(const QRect &)> at;
        const char *colour;
    };
    const auto inner = [](const QRect &r) { return QPoint(r.right() - 4, r.bottom() - 2); };
    // The cIdent probes show the alternating row background: row 1 is white and row 2 is
    // "#FFFFC1", as rowBackground gives for indexes 1 and 0 parity. At the left edge, row 2's
    // colour cell still shows the row background, so the colour fill does not reach the edge.
    const Probe probes[] = {
        {1, "cIdent", inner, "#FFFFFF"},
        {2, "cIdent", inner, "#FFFFC1"},
        {1, "cColor", inner, "#FFFFE1"},
        {2, "cColor", inner, "#000000"},
        {2, "cColor", [](const QRect &r) { return QPoint(r.left(), r.bottom() - 2); }, "#FFFFC1"},
        {1, "cColor", [](const QRect &r) { return QPoint(std::max(r.left() + r.width() / 2 - 9, r.left() + 3) + 2, r.top() + 5); }, "#0000FF"},
        {2, "cColor", [](const QRect &r) { return QPoint(std::max(r.left() + r.width() / 2 - 9, r.left() + 3) + 2, r.top() + 5); }, "#00FF00"},
        {1, "sState", [](const QRect &r) { return QPoint(r.left() + 2, r.bottom() - 1); }, "#D7F6A6"},
        {2, "sState", [](const QRect &r) { return QPoint(r.left() + 2, r.bottom() - 1); }, "#A6CAF0"},
        {1, "sState", [](const QRect &r) { return QPoint(r.left() + (r.width() - 15 + 1) / 2 + 7, r.top() + 7); }, "#1E64C8"},
        {2, "sState", [](const QRect &r) { return QPoint(r.left() + (r.width() - 15 + 1) / 2 + 7, r.top() + 7); }, "#A6CAF0"},
    };
    for (const Probe &p : probes) {
        const QPoint pt = p.at(rect(p.row, p.field));
        EXPECT_EQ(hex(img.pixelColor(pt)), p.colour) << p.row << " " << p.field << " at " << pt.x() << "," << pt.y();
    }
}

// The shipped widths hold their titles; a title wider than its column loses
// its end behind "…", never both ends ("Ozn." must not become "Dzn"); the
// tooltip keeps the whole title.
TEST_F(Grid, TitlesTooWideForTheirColumnAreCutAtTheEnd)
{
    // Each list is checked twice: first at the shipped widths, where every visible title must be
    // whole; then with each section halved (never below 8), where the shown text must fit in the
    // width less 4 pixels.
    for (const char *list : {"car", "part"}) {
        lists->columnsLoad(list);
        StockGrid *g = QString::fromLatin1(list) == QLatin1String("car") ? lists->carGrid() : lists->partGrid();
        StockHeader *h = g->titleHeader();
        const QFontMetrics fm(h->font());
        // The shipped widths hold their titles whole.
        for (int i = 0; i < h->count(); ++i) {
            const QString title = g->model()->headerData(i, Qt::Horizontal).toString();
            if (!h->isSectionHidden(i)) {
                EXPECT_EQ(s(h->shownTitle(i)), s(title))
                    << list << ": needs " << fm.horizontalAdvance(title) + 4 << " pixels, has " << h->sectionSize(i);
            }
        }
        int cut = 0;
        for (int i = 0; i < h->count(); ++i) {
            if (h->isSectionHidden(i))
                continue;
            h->resizeSection(i, std::max(8, h->sectionSize(i) / 2)); // narrower than shipped
            const QString title = g->model()->headerData(i, Qt::Horizontal).toString();
            const QString shown = h->shownTitle(i);
            EXPECT_LE(fm.horizontalAdvance(shown), h->sectionSize(i) - 4) << s(title);
            // A shortened title must be its own beginning followed by U+2026. The tooltip keeps
            // the whole title whatever the width.
            if (shown != title && !shown.isEmpty()) { // empty: not even "…" fits
                ++cut;
                EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << s(shown);
                EXPECT_TRUE(title.startsWith(shown.chopped(1))) << s(title) << " shown as " << s(shown);
            }
            EXPECT_EQ(s(g->model()->headerData(i, Qt::Horizontal, Qt::ToolTipRole).toString()), s(title));
        }
        // At least one column must actually be cut, otherwise the narrowing checks above would
        // pass without testing anything.
        EXPECT_GT(cut, 0) << list;
    }
}

TEST_F(Grid, EditorialStateCellShowsPrintAndWebBoxes)
{
    // appType "2" makes the state cell draw the print and web boxes. Row 1, with
    // "100000000000001", shows both, sampled 14 and 29 pixels from the left; row 2, with "0",
    // shows neither.
    app().ts->setText("appMain.appType", "2");
    insertRow("tCars", {{"cID", "c0"}, {"cType", "O"}, {"cSign", "AUDI"}});
    insertRow("tCars", {{"cID", "c1"}, {"cType", "O"}, {"cSign", "BMW"}, {"cMagazine", "100000000000001"}});
    insertRow("tCars", {{"cID", "c2"}, {"cType", "O"}, {"cSign", "SKODA"}, {"cMagazine", "0"}});
    StockGrid *g = showCars();
    const QImage img = g->viewport()->grab().toImage();
    const auto at = [&](int row, int dx) {
        const QRect r = g->visualRect(g->model()->index(row, g->columnOf("sState")));
        return hex(img.pixelColor(r.left() + dx, r.bottom() - 2));
    };
    EXPECT_EQ(at(1, 14), "#FF0000");
    EXPECT_EQ(at(1, 29), "#008000");
    EXPECT_EQ(at(2, 14), "#FFFFFF");
    EXPECT_EQ(at(2, 29), "#FFFFFF");
}

TEST_F(Grid, ClicksAreReportedOnlyForPressAndReleaseOnOneCell)
{
    for (const char *id : {"c0", "c1"})
        insertRow("tCars", {{"cID", id}, {"cType", "O"}, {"cSign", "AUDI"}, {"cSignMod", id}});
    StockGrid *g = showCars();
    QWidget *vp = g->viewport();
    // One spy per signal, so each step can prove which signal fired and which did not.
    QSignalSpy select(g, &StockGrid::selectCellClicked), state(g, &StockGrid::stateCellClicked),
        menu(g, &StockGrid::rowContextMenu), dbl(g, &StockGrid::recordDoubleClicked), space(g, &StockGrid::spacePressed),
        titleRight(g, &StockGrid::titleRightClicked);

    QTest::mouseClick(vp, Qt::LeftButton, {}, cellPoint(g, 1, "sSelect"));
    ASSERT_EQ(select.count(), 1);
    EXPECT_EQ(select.at(0).at(0).toInt(), 1);
    QTest::mouseClick(vp, Qt::LeftButton, {}, cellPoint(g, 0, "sState"));
    EXPECT_EQ(state.count(), 1);
    // Pressed on one cell, released on another: nothing.
    QTest::mousePress(vp, Qt::LeftButton, {}, cellPoint(g, 0, "sSelect"));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, cellPoint(g, 1, "sSelect"));
    EXPECT_EQ(select.count(), 1);
    QTest::mouseClick(vp, Qt::RightButton, {}, cellPoint(g, 1, "cKM"));
    ASSERT_EQ(menu.count(), 1);
    EXPECT_EQ(menu.at(0).at(0).toInt(), 1);
    // A double click on the select cell does not open the record; on an ordinary cell it reports
    // row 0.
    QTest::mouseDClick(vp, Qt::LeftButton, {}, cellPoint(g, 0, "sSelect"));
    EXPECT_EQ(dbl.count(), 0);
    QTest::mouseDClick(vp, Qt::LeftButton, {}, cellPoint(g, 0, "cKM"));
    ASSERT_EQ(dbl.count(), 1);
    EXPECT_EQ(dbl.at(0).at(0).toInt(), 0);
    QTest::keyClick(g, Qt::Key_Space);
    EXPECT_EQ(space.count(), 1);

    QHeaderView *h = g->horizontalHeader();
    const int km = g->columnOf("cKM");
    // A point in the middle of the cKM title, in the header viewport's coordinates. A right click
    // only reports the title; a left click orders the car list by cKM.
    const QPoint title(h->sectionViewportPosition(km) + h->sectionSize(km) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::RightButton, {}, title);
    EXPECT_EQ(titleRight.count(), 1);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, title);
    EXPECT_EQ(s(lists->order("car").field), "cKM");
    EXPECT_EQ(h->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(Grid, PartGridHasNoContextMenu)
{
    insertRow("tParts", {{"pID", "p1"}, {"pKatID", 101001}});
    lists->columnsLoad("part");
    lists->partListRefresh();
    StockGrid *g = lists->partGrid();
    g->resize(1200, 200);
    g->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g));
    QSignalSpy menu(g, &StockGrid::rowContextMenu);
    // A right click on a part cell emits no rowContextMenu.
    QTest::mouseClick(g->viewport(), Qt::RightButton, {}, cellPoint(g, 0, "pParams"));
    EXPECT_EQ(menu.count(), 0);
}

TEST_F(Grid, CurrentRowAndDatasetStayInStep)
{
    for (const char *id : {"c0", "c1", "c2"})
        insertRow("tCars", {{"cID", id}, {"cType", "O"}, {"cSign", "AUDI"}, {"cSignMod", id}});
    StockGrid *g = showCars();
    TQuery &q = *lists->carDataset();
    QSignalSpy scrolled(app().td, &TD::datasetScrolled);
    // Clicking a cell moves the dataset to that row and emits datasetScrolled with the row as its
    // second argument. Up then moves the dataset back to c1, and seek(0) moves the grid in turn,
    // so the link works both ways.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cellPoint(g, 2, "cKM"));
    EXPECT_EQ(q.row(), 2);
    ASSERT_GE(scrolled.count(), 1);
    EXPECT_EQ(scrolled.last().at(1).toInt(), 2);
    QTest::keyClick(g, Qt::Key_Up);
    EXPECT_EQ(s(q.text("cID")), "c1");
    q.seek(0);
    EXPECT_EQ(g->currentRow(), 0);
}

} // namespace
