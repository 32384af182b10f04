// The preview's placement, paging and zoom, and the progress window's
// counter and end button.
#include "output/tfprintpreview.h"
#include "output/tfshow.h"
#include "support/testenv.h"

#include "core/app.h"
#include "core/ts.h"
#include "platform/dialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

report::PageSet threePages()
{
    report::PageSet set;
    for (int i = 0; i < 3; ++i) {
        report::Page page;
        report::DrawOp op;
        op.kind = report::ItemKind::Box;
        op.rect = QRectF(10, 10, 50, 20);
        op.fill = Qt::red;
        page.ops.append(op);
        set.pages.append(page);
    }
    return set;
}

} // namespace

TEST(PrintPreview, IsPlacedByTheScreensSize)
{
    struct Case {
        QSize screen;
        QRect placed;
    };
    const Case cases[] = {
        {{1920, 1080}, {20, 10, 1880, 1030}}, // a wide screen is one screen
        {{3840, 1080}, {20, 10, 1880, 1030}}, // two screens side by side: the first one
        {{2560, 1080}, {20, 10, 2520, 1030}},
        {{1280, 1024}, {20, 10, 1240, 974}},
        {{840, 700}, {20, 10, 800, 650}},
        {{800, 600}, {0, 10, 800, 550}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TfPrintPreview::placement(c.screen), c.placed) << c.screen.width() << "x" << c.screen.height();
}

TEST(PrintPreview, PagesAndZoomStayWithinTheirBounds)
{
    TestEnv env(TestEnv::Options{.database = false});
    const report::PageSet pages = threePages();
    int printed = 0;
    // The print callback only counts its calls, so the test can check that the Print button runs
    // it exactly once.
    TfPrintPreview preview(pages, [&printed] { ++printed; }, {});
    auto button = [&preview](const char *name) { return preview.findChild<QToolButton *>(QLatin1String(name)); };
    // The label counts pages from one; on the first page there is nothing before it, so the
    // previous-page button starts disabled.
    EXPECT_EQ(preview.pageLabel(), QStringLiteral("1 / 3"));
    EXPECT_FALSE(button("btnPrior")->isEnabled());
    EXPECT_TRUE(button("btnNext")->isEnabled());
    button("btnNext")->click();
    button("btnNext")->click();
    EXPECT_EQ(preview.pageLabel(), QStringLiteral("3 / 3"));
    EXPECT_FALSE(button("btnNext")->isEnabled());
    // A page past the end is clamped to the last one, and page() counts from zero, so the third of
    // three pages is 2 while the label reads "3 / 3".
    preview.showPage(7);
    EXPECT_EQ(preview.page(), 2);

    // Zoom moves in steps of 2 percent and is held between 25 and 200: 100 goes to 102, then back
    // down to 98, and 199 plus one step gives 200, not 201.
    preview.setZoom(100);
    button("btnZoomIn")->click();
    EXPECT_EQ(preview.zoom(), 102);
    button("btnZoomOut")->click();
    button("btnZoomOut")->click();
    EXPECT_EQ(preview.zoom(), 98);
    preview.setZoom(199);
    button("btnZoomIn")->click();
    EXPECT_EQ(preview.zoom(), 200);
    // At each bound, the button that would pass that bound is disabled.
    EXPECT_FALSE(button("btnZoomIn")->isEnabled());
    // setZoom(3) is raised to the minimum of 25. The page label then is 199 px wide: 210 mm at 96
    // dpi rounds to 794 px, and 794 × 0.25 = 198.5, which rounds to 199.
    preview.setZoom(3);
    EXPECT_EQ(preview.zoom(), 25);
    EXPECT_FALSE(button("btnZoomOut")->isEnabled());
    // The page drawn at the zoom: an A4 page at 25 % of 96 dpi.
    EXPECT_EQ(preview.findChild<QLabel *>(QStringLiteral("prnPage"))->width(), qRound(qRound(210 / 25.4 * 96) * 0.25));

    // Print runs the callback and closes the preview as accepted.
    preview.findChild<QPushButton *>(QStringLiteral("btnPrint"))->click();
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(preview.result(), QDialog::Accepted);
}

TEST(ProgressWindow, CounterShowsThreeDigitsOfTheMaximum)
{
    TestEnv env(TestEnv::Options{.database = false});
    TfShow show;
    QStringList lines;
    for (int i = 1; i <= 3; ++i) {
        // Each call writes the position and the maximum, both zero-padded to three digits, after
        // the last argument and " : ".
        show.progressShow(i, 3, QString(), QStringLiteral("Škoda Fabia"), QStringLiteral("Vozidlo"));
        lines << show.counterLine();
    }
    EXPECT_EQ(lines, QStringList({QStringLiteral("Vozidlo : 001 / 003"), QStringLiteral("Vozidlo : 002 / 003"),
                                  QStringLiteral("Vozidlo : 003 / 003")}));
    // A unit text is appended to both numbers, so 5 of 12 with " ks" reads "005 ks / 012 ks".
    show.progressShow(5, 12, QStringLiteral(" ks"), QStringLiteral("x"), QStringLiteral("Díl"));
    EXPECT_EQ(show.counterLine(), QStringLiteral("Díl : 005 ks / 012 ks"));
    // With "*" as the last argument, no counter line is written and only the caption is shown.
    show.progressShow(1, 2, QString(), QStringLiteral("caption"), QStringLiteral("*"));
    EXPECT_EQ(show.counterLine(), QString());
    EXPECT_EQ(show.captionLine(), QStringLiteral("caption"));
}

TEST(ProgressWindow, TheEndButtonPausesTheRunAndEndsItOnlyWhenConfirmed)
{
    // windows = true gives the app a main window, so the test can watch it being disabled and
    // enabled again.
    TestEnv env(TestEnv::Options{.database = false, .windows = true});
    QWidget *main = app().mainWindow;
    QTimer run;
    run.start(1000);
    TfShow show;
    // While the run is shown, the main window is disabled, so only the progress window takes
    // input.
    show.showRun(&run, main);
    EXPECT_FALSE(main->isEnabled());
    QPushButton *end = show.findChild<QPushButton *>(QStringLiteral("btnEnd"));
    ASSERT_TRUE(end->isVisible());

    // The end button asks a question before stopping anything. Answer 2 leaves the timer running,
    // the progress window open and the main window still disabled.
    Dialogs::instance().pushResult(2); // No: the run goes on
    end->click();
    EXPECT_TRUE(run.isActive());
    EXPECT_TRUE(show.isVisible());
    EXPECT_FALSE(main->isEnabled());

    // Answer 1 stops the timer, hides the progress window and enables the main window again.
    Dialogs::instance().pushResult(1); // Yes: the window closes, the main window is usable again
    end->click();
    EXPECT_FALSE(run.isActive());
    EXPECT_FALSE(show.isVisible());
    EXPECT_TRUE(main->isEnabled());
    // Each of the two clicks asked the same question, taken from the translations and recorded by
    // the dialog service as a message.
    const QList<Dialogs::Shown> asked = Dialogs::instance().shownOfKind(QStringLiteral("message"));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.first().text, app().ts->getText(QStringLiteral("fShow.ExportEndQuest")));
}
