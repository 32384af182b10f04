// The preview of the current advertising: the flagged vehicles 48 to a
// page, an ad module's own layout of used, unused and empty cells, moving a
// placed vehicle among the others (auCPos in cMagCars), the window's size,
// the logo for vehicles without photo files, and the previews that do not
// open.
#include "core/app.h"
#include "core/td.h"
#include "core/ts.h"
#include "mainwindow/tfmodul.h"
#include "platform/dialogs.h"
#include "support/testenv.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

namespace {

std::string str(const QString &s) { return s.toStdString(); }

class TfModulTest : public ::testing::Test
{
protected:
    TestEnv env{TestEnv::Options{.database = true, .dictionary = true, .windows = true}};
    QString photos;
    QPixmap logo;
    std::unique_ptr<TfModul> w;

    void SetUp() override
    {
        photos = env.path(QStringLiteral("photos/"));
        QDir().mkpath(photos);
        app().ts->setSpec(QStringLiteral("appAdrFoto"), photos);
        logo = QPixmap(40, 30);
        logo.fill(Qt::green);
        w = std::make_unique<TfModul>(TfModul::Services{.td = app().td, .ts = app().ts, .info = app().info});
        w->setLogo(logo);
        Dialogs::instance().setMode(Dialogs::Mode::Scripted);
        Dialogs::instance().reset();
    }
    void TearDown() override { Dialogs::instance().reset(); }

    // A vehicle with its make, model and main photo (both files written when photo is set).
    void vehicle(const QString &cID, const QString &model, const QString &magazine, const QString &foto = {},
                 bool smallFile = true, bool bigFile = true)
    {
        insertRow("tCars", {{"cID", cID}, {"cType", "O"}, {"cSign", "SKODA"}, {"cSignMod", model},
                            {"cSignType", "1.6 TDI"}, {"cDateMake", "2019"}, {"cMagazine", magazine},
                            {"cAccessorie", "011"}, {"cState", "1"}, {"cFotoMain", foto}});
        QImage img(280, 210, QImage::Format_RGB32);
        img.fill(Qt::blue);
        if (!foto.isEmpty() && smallFile) {
            ASSERT_TRUE(img.save(photos + foto + QStringLiteral(".jpg")));
        }
        if (!foto.isEmpty() && bigFile) {
            ASSERT_TRUE(img.scaled(640, 480).save(photos + foto + QStringLiteral("B.jpg")));
        }
    }

    // The current advertising: the module M1 of deadline U1 of magazine MAG.
    void module(int columns, int rows, const QString &matrix)
    {
        TS *ts = app().ts;
        ts->setSpec(QStringLiteral("inzTyp"), QStringLiteral("1"));
        ts->setSpec(QStringLiteral("inzPos"), QStringLiteral("15"));
        ts->setSpec(QStringLiteral("inzMag"), QStringLiteral("Auto Trh"));
        ts->setSpec(QStringLiteral("inzMagID"), QStringLiteral("MAG"));
        ts->setSpec(QStringLiteral("inzID"), QStringLiteral("U1"));
        ts->setSpec(QStringLiteral("inzModID"), QStringLiteral("M1"));
        ts->setSpec(QStringLiteral("inzName"), QStringLiteral("Modul A"));
        ts->setSpec(QStringLiteral("inzX"), QString::number(columns));
        ts->setSpec(QStringLiteral("inzY"), QString::number(rows));
        ts->setSpec(QStringLiteral("inzMat"), matrix);
    }
    void place(const QString &cID, int pos, const QString &moduleId = QStringLiteral("M1"))
    {
        insertRow("cMagCars", {{"auMag", "MAG"}, {"auUzID", "U1"}, {"auModID", moduleId}, {"auCID", cID},
                               {"auCPos", pos}, {"auCName", cID}});
    }
    int storedPos(const QString &cID)
    {
        return app().td->scalar(QStringLiteral("SELECT auCPos FROM cMagCars WHERE auCID = ? AND auModID = 'M1'"), {cID})
            .toInt();
    }
    // Kinds of the entries as "C", "E", "N".
    QString kinds() const
    {
        QString s;
        for (const TfModul::Entry &e : w->entries())
            s += e.kind == TfModul::Kind::Vehicle ? 'C' : e.kind == TfModul::Kind::Empty ? 'E' : 'N';
        return s;
    }
    QString label(const char *name) const { return w->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    QPushButton *button(const char *name) const { return w->findChild<QPushButton *>(QString::fromLatin1(name)); }
    QString messages() const
    {
        QStringList out;
        for (const Dialogs::Shown &s : Dialogs::instance().shownOfKind(QStringLiteral("message")))
            out << s.text;
        return out.join('\n');
    }
};

TEST_F(TfModulTest, FortyNineFlaggedVehiclesMakeTwoPages)
{
    // Flagged at position 3; a deleted one and one of another magazine stay out.
    for (int i = 1; i <= 49; ++i)
        vehicle(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Model %1").arg(i, 2, 10, QLatin1Char('0')),
                QStringLiteral("001000000000000"));
    vehicle(QStringLiteral("other"), QStringLiteral("Other"), QStringLiteral("010000000000000"));
    insertRow("tCars", {{"cID", "gone"}, {"cType", "O"}, {"cMagazine", "001000000000000"}, {"wDel", "2026-01-01"}});
    app().ts->setSpec(QStringLiteral("inzTyp"), QStringLiteral("0"));
    app().ts->setSpec(QStringLiteral("inzPos"), QStringLiteral("3"));
    app().ts->setSpec(QStringLiteral("inzMag"), QStringLiteral("Auto Trh"));

    ASSERT_TRUE(w->prepare());
    w->show();
    EXPECT_FALSE(w->moduleMode());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Auto Trh"));
    ASSERT_EQ(w->entries().size(), 49);
    EXPECT_EQ(w->entries().first().cID, QStringLiteral("c01")); // by make, model, type
    EXPECT_EQ(w->pageCount(), 2);
    EXPECT_EQ(label("pageLb"), QStringLiteral("1/2"));
    EXPECT_FALSE(button("btnPagePrev")->isEnabled());
    EXPECT_TRUE(button("btnPageNext")->isEnabled());
    EXPECT_EQ(w->selected(), 1);
    // Thumbnails are read for the page shown only.
    EXPECT_EQ(w->thumbnailsRead(), 48);

    QTest::mouseClick(button("btnPageNext"), Qt::LeftButton);
    EXPECT_EQ(w->page(), 2);
    EXPECT_EQ(label("pageLb"), QStringLiteral("2/2"));
    EXPECT_TRUE(button("btnPagePrev")->isEnabled());
    EXPECT_FALSE(button("btnPageNext")->isEnabled());
    EXPECT_EQ(w->selected(), 49); // the page's first entry, its details shown
    EXPECT_EQ(w->thumbnailsRead(), 49);
    EXPECT_EQ(label("panFotoName"), QStringLiteral("2019 - ŠKODA Model 49 1.6 TDI"));
    // The second cell of the last page is past the list: the click is ignored.
    QTest::mouseClick(w->surface(), Qt::LeftButton, {}, QPoint(84 + 10, 10));
    EXPECT_EQ(w->selected(), 49);

    w->previousPage();
    EXPECT_EQ(label("pageLb"), QStringLiteral("1/2"));
    // A release on the gap right of cell 1 of the second row selects that cell: 84 * 1 + 6 * 1 + 1 = entry 8.
    QTest::mouseClick(w->surface(), Qt::LeftButton, {}, QPoint(84 + 82, 64 + 5));
    EXPECT_EQ(w->selected(), 8);
    EXPECT_EQ(label("panFotoName"), QStringLiteral("2019 - ŠKODA Model 08 1.6 TDI"));
    EXPECT_EQ(label("panFotoPopis"), QStringLiteral("ABS, ESP, nové"));
    EXPECT_FALSE(button("btnCarMoveUp")->isEnabled());
}

TEST_F(TfModulTest, ModuleShowsPlacedVehiclesUnusedAndEmptyCells)
{
    vehicle(QStringLiteral("a"), QStringLiteral("Fabia"), QStringLiteral("000000000000001"));
    vehicle(QStringLiteral("b"), QStringLiteral("Octavia"), QStringLiteral("000000000000001"));
    vehicle(QStringLiteral("x"), QStringLiteral("Superb"), QStringLiteral("000000000000001"));
    place(QStringLiteral("b"), 4);
    place(QStringLiteral("a"), 2);
    place(QStringLiteral("x"), 2, QStringLiteral("M2")); // another module of the deadline
    // The seventh character lies past 3 x 2 cells and is left out.
    module(3, 2, QStringLiteral("1101111"));

    ASSERT_TRUE(w->prepare());
    w->show();
    EXPECT_TRUE(w->moduleMode());
    EXPECT_EQ(kinds(), QStringLiteral("CCNEEE"));
    EXPECT_EQ(w->entries().at(0).cID, QStringLiteral("a"));
    EXPECT_EQ(w->entries().at(0).cPos, 2);
    EXPECT_EQ(w->entries().at(1).cID, QStringLiteral("b"));
    EXPECT_EQ(w->entries().at(1).cPos, 4);
    EXPECT_EQ(w->pageCount(), 1);
    EXPECT_EQ(w->surface()->size(), QSize(3 * 84, 2 * 64));

    struct Case {
        int cell;
        const char *details;
        bool movable;
    };
    const Case cases[] = {{1, "ABS, ESP, nové", true}, {3, "mInfo.MagEmptyPos", false}, {5, "mInfo.MagNoCar", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell);
        const int x = ((c.cell - 1) % 3) * 84 + 40, y = ((c.cell - 1) / 3) * 64 + 30;
        QTest::mouseClick(w->surface(), Qt::LeftButton, {}, QPoint(x, y));
        EXPECT_EQ(w->selected(), c.cell);
        const QString details = QString::fromUtf8(c.details);
        EXPECT_EQ(str(label("panFotoPopis")),
                  str(details.startsWith(QLatin1String("mInfo.")) ? app().ts->getText(details) : details));
        EXPECT_EQ(label("panFotoName").isEmpty(), !c.movable);
        EXPECT_EQ(button("btnCarMoveUp")->isEnabled(), c.movable);
        EXPECT_EQ(button("btnCarMoveDown")->isEnabled(), c.movable);
    }
}

TEST_F(TfModulTest, MovingSwapsWithTheNearestPlacedVehicleOnly)
{
    for (const char *id : {"a", "b", "c"})
        vehicle(QString::fromLatin1(id), QString::fromLatin1(id), QStringLiteral("000000000000001"));
    place(QStringLiteral("a"), 2);
    place(QStringLiteral("b"), 4);
    place(QStringLiteral("c"), 6);
    // Cells 2 and 3 unused: a in 1, b in 4, c in 5, cell 6 empty.
    module(3, 2, QStringLiteral("100111"));
    ASSERT_TRUE(w->prepare());
    w->show();
    ASSERT_EQ(kinds(), QStringLiteral("CNNCCE"));

    // The first vehicle cannot go forward; nothing is written.
    w->selectEntry(1);
    EXPECT_FALSE(w->moveSelected(true));
    EXPECT_EQ(w->selected(), 1);
    EXPECT_EQ(storedPos(QStringLiteral("a")), 2);

    // Back: past the unused cells to b, which takes a's cell.
    QTest::mouseClick(button("btnCarMoveDown"), Qt::LeftButton);
    EXPECT_EQ(w->selected(), 4);
    EXPECT_EQ(w->entries().at(0).cID, QStringLiteral("b"));
    EXPECT_EQ(w->entries().at(3).cID, QStringLiteral("a"));
    EXPECT_EQ(w->entries().at(0).cPos, 2); // the cells keep their positions
    EXPECT_EQ(w->entries().at(3).cPos, 4);
    EXPECT_EQ(storedPos(QStringLiteral("a")), 4);
    EXPECT_EQ(storedPos(QStringLiteral("b")), 2);
    EXPECT_EQ(storedPos(QStringLiteral("c")), 6);

    // The last vehicle cannot go back past the empty cell.
    w->selectEntry(5);
    EXPECT_FALSE(w->moveSelected(false));
    EXPECT_EQ(storedPos(QStringLiteral("c")), 6);
    // Forward from there swaps with a (cell 4).
    EXPECT_TRUE(w->moveSelected(true));
    EXPECT_EQ(storedPos(QStringLiteral("c")), 4);
    EXPECT_EQ(storedPos(QStringLiteral("a")), 6);

    // Opened again, the layout follows the stored positions.
    ASSERT_TRUE(w->prepare());
    EXPECT_EQ(w->entries().at(0).cID, QStringLiteral("b"));
    EXPECT_EQ(w->entries().at(3).cID, QStringLiteral("c"));
    EXPECT_EQ(w->entries().at(4).cID, QStringLiteral("a"));
}

TEST_F(TfModulTest, WindowSizeFollowsTheGrid)
{
    struct Case {
        int columns, rows;
        QSize client;
    };
    const Case cases[] = {{4, 4, {4 * 84 + 230, 450}}, {5, 6, {5 * 84 + 230, 450}}, {5, 7, {5 * 84 + 230, 460}}, {3, 8, {3 * 84 + 230, 524}},
                          {10, 9, {10 * 84 + 230, 588}}};
    vehicle(QStringLiteral("a"), QStringLiteral("Fabia"), QStringLiteral("000000000000001"));
    place(QStringLiteral("a"), 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        module(c.columns, c.rows, QString(c.columns * c.rows, QLatin1Char('1')));
        ASSERT_TRUE(w->prepare());
        EXPECT_EQ(w->size(), c.client);
    }
    // List mode: 6 x 8.
    app().ts->setSpec(QStringLiteral("inzTyp"), QStringLiteral("0"));
    app().ts->setSpec(QStringLiteral("inzPos"), QStringLiteral("15"));
    ASSERT_TRUE(w->prepare());
    EXPECT_EQ(w->size(), QSize(6 * 84 + 230, 524));
}

TEST_F(TfModulTest, VehiclesWithoutPhotoFilesShowTheLogo)
{
    vehicle(QStringLiteral("ok"), QStringLiteral("A"), QStringLiteral("000000000000001"), QStringLiteral("f1"));
    vehicle(QStringLiteral("none"), QStringLiteral("B"), QStringLiteral("000000000000001"));
    vehicle(QStringLiteral("nosmall"), QStringLiteral("C"), QStringLiteral("000000000000001"), QStringLiteral("f2"), false, true);
    vehicle(QStringLiteral("nobig"), QStringLiteral("D"), QStringLiteral("000000000000001"), QStringLiteral("f3"), true, false);
    vehicle(QStringLiteral("badid"), QStringLiteral("E"), QStringLiteral("000000000000001"), QStringLiteral("../f1"), false, false);
    app().ts->setSpec(QStringLiteral("inzTyp"), QStringLiteral("0"));
    app().ts->setSpec(QStringLiteral("inzPos"), QStringLiteral("15"));
    ASSERT_TRUE(w->prepare());
    ASSERT_EQ(w->entries().size(), 5);
    const QStringList logoExpected{QStringLiteral("none"), QStringLiteral("nosmall"), QStringLiteral("nobig"),
                                   QStringLiteral("badid")};
    for (int k = 1; k <= 5; ++k) {
        const TfModul::Entry &e = w->entries().at(k - 1);
        SCOPED_TRACE(str(e.cID));
        const QImage thumb = w->thumbnail(k).toImage();
        EXPECT_EQ(e.usesLogo, logoExpected.contains(e.cID));
        EXPECT_EQ(thumb.size(), QSize(80, 60));
        const QColor centre = thumb.pixelColor(40, 30);
        if (e.usesLogo) {
            EXPECT_EQ(centre, QColor(Qt::green));
        } else {
            EXPECT_LT(qAbs(centre.blue() - 255) + centre.red() + centre.green(), 40);
        }
    }
    // The big photo: the vehicle's own, or the logo when it has none.
    w->selectEntry(1);
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("edFotoBig"))->pixmap().toImage().pixelColor(100, 75).blue() > 200,
              true);
    w->selectEntry(2);
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("edFotoBig"))->pixmap().toImage().pixelColor(100, 75),
              QColor(Qt::green));
}

TEST_F(TfModulTest, PreviewsThatDoNotOpen)
{
    struct Case {
        const char *name;
        const char *typ;
        int columns, rows;
        const char *message;
    };
    const Case cases[] = {
        {"nothing flagged", "0", 0, 0, "mInfo.NoCarInMag"},
        {"module without columns", "1", 0, 2, "mInfo.ModulBadSize"},
        {"module without rows", "1", 3, 0, "mInfo.ModulBadSize"},
        {"module of negative size", "1", -1, 2, "mInfo.ModulBadSize"},
        {"module with an empty matrix", "1", 3, 2, "mInfo.NoCarInMag"},
    };
    vehicle(QStringLiteral("a"), QStringLiteral("Fabia"), QStringLiteral("000000000000001"));
    place(QStringLiteral("a"), 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Dialogs::instance().reset();
        module(c.columns, c.rows, QString());
        app().ts->setSpec(QStringLiteral("inzTyp"), QString::fromLatin1(c.typ));
        app().ts->setSpec(QStringLiteral("inzPos"), QString::fromLatin1(c.typ) == QLatin1String("0") ? QStringLiteral("4")
                                                                                                     : QStringLiteral("15"));
        EXPECT_EQ(w->previewOpen(), 0);
        EXPECT_TRUE(Dialogs::instance().shownOfKind(QStringLiteral("modul")).isEmpty());
        const QString expected = app().ts->getText(QString::fromLatin1(c.message)).section('%', 0, 0);
        EXPECT_TRUE(messages().startsWith(expected)) << str(messages());
    }
    // A valid one is shown.
    Dialogs::instance().reset();
    module(3, 2, QStringLiteral("111111"));
    EXPECT_EQ(w->previewOpen(), 1);
    EXPECT_EQ(Dialogs::instance().shownOfKind(QStringLiteral("modul")).size(), 1);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(TfModulTest, CancellingDoesNotCloseTheWindow)
{
    vehicle(QStringLiteral("a"), QStringLiteral("Fabia"), QStringLiteral("000000000000001"));
    place(QStringLiteral("a"), 2);
    module(2, 2, QStringLiteral("1111"));
    ASSERT_TRUE(w->prepare());
    w->show();
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    QTest::mouseClick(button("inBtnOK"), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), 1);
}

} // namespace
