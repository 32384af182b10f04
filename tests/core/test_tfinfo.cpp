// The message window, run for real and worked from inside its event loop.
#include "core/tfinfo.h"
#include "platform/dialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Runs the TfInfo message window for real: each test queues a drive callback with the Dialogs
// singleton, calls showInfo, and checks the open window from inside that callback. The drivers end
// the window by clicking a button or pressing Enter, so showInfo can return its result, which the
// tests expect to be 1 for OK and 2 for cancel. Dialogs also keeps a list of the windows shown,
// with kind, caption and text, and two tests read that list afterwards. The fixture resets the
// singleton around every test so queued drivers and that list never carry over.
std::string s(const QString &t) { return t.toStdString(); }

class MessageWindow : public ::testing::Test
{
protected:
    // Reset on both ends: a driver left queued by a failing test, or the list of windows it
    // showed, would otherwise reach the next test.
    MessageWindow() { Dialogs::instance().reset(); }
    ~MessageWindow() override { Dialogs::instance().reset(); }

    // Shows the window and lets drive work it while it is open.
    int show(const QString &text, int defaultButton, const QString &cancelText, const QString &okText,
             std::function<void(TfInfo *)> drive, int width = 350)
    {
        // Stays false if no window reached the driver; without the check below, every assertion
        // inside drive could be skipped and the test would still pass.
        bool driven = false;
        Dialogs::instance().pushDrive([&](QDialog *d) {
            driven = true;
            // qobject_cast gives null when the shown dialog is not a TfInfo; the guard reports
            // that through the expectation instead of calling drive with null.
            auto *w = qobject_cast<TfInfo *>(d);
            EXPECT_TRUE(w && w->isVisible());
            if (w)
                drive(w);
        });
        // Blocks until drive has ended the window; width is passed on so the wide-window case can
        // check it.
        const int r = info.showInfo(QStringLiteral("Pozor"), text, 1, defaultButton, cancelText, okText, width);
        EXPECT_TRUE(driven);
        return r;
    }

    // The window height is checked in multiples of this letter height.
    static int letterHeight(const TfInfo *w) { return QFontMetrics(w->messageLabel()->font()).height(); }

    TfInfo info;
};

TEST_F(MessageWindow, ButtonsLayoutDefaultAndEnter)
{
    // With both buttons, defaultArg 1 makes OK the default, 2 makes cancel the default and 0
    // neither; a lone button is the default whatever defaultArg asks, as the only-OK case with 2
    // and the only-cancel case with 1 show.
    const struct {
        const char *label;
        const char *cancelText;
        const char *okText;
        int defaultArg;
        int width;
        bool okDefault;
        bool cancelDefault;
        int enterResult; // 0: Enter does nothing (the driver then clicks OK)
    } cases[] = {
        {"both, OK default", "Ne", "Ano", 1, 350, true, false, 1},
        {"both, cancel default", "Ne", "Ano", 2, 350, false, true, 2},
        {"both, no default", "Ne", "Ano", 0, 350, false, false, 0},
        {"both, wide window", "Zrušit", "OK", 1, 520, true, false, 1},
        {"only OK", "", "OK", 2, 350, true, false, 1},
        {"only cancel", "Zavřít", "", 1, 350, false, true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // An empty button text hides that button.
        const bool hasOk = *c.okText != 0, hasCancel = *c.cancelText != 0;
        const int result = show(QStringLiteral("Text"), c.defaultArg, QString::fromUtf8(c.cancelText), QString::fromUtf8(c.okText),
            [&](TfInfo *w) {
                QPushButton *ok = w->okButton(), *cancel = w->cancelButton();
                EXPECT_EQ(w->width(), c.width);
                EXPECT_EQ(ok->isVisible(), hasOk);
                EXPECT_EQ(cancel->isVisible(), hasCancel);
                EXPECT_EQ(s(ok->text()), c.okText);
                EXPECT_EQ(s(cancel->text()), c.cancelText);
                EXPECT_EQ(ok->isDefault(), c.okDefault);
                EXPECT_EQ(cancel->isDefault(), c.cancelDefault);
                const int panel = ok->parentWidget()->width();
                EXPECT_EQ(panel, c.width);
                if (hasOk && hasCancel) {
                    // Two buttons split the spare width into three equal gaps: with a 350 panel
                    // and buttons 75 wide each, the gap is (350 - 150) / 3 = 66, cancel stands at
                    // 66 and OK at 2 * 66 + 75 = 207.
                    const int gap = (panel - ok->width() - cancel->width()) / 3;
                    EXPECT_EQ(cancel->x(), gap);
                    EXPECT_EQ(ok->x(), 2 * gap + cancel->width());
                    EXPECT_LT(cancel->geometry().right(), ok->x()) << "cancel stands left of OK";
                } else {
                    QPushButton *only = hasOk ? ok : cancel;
                    // A lone button is centred: in a 350 panel a 75 wide button stands at (350 -
                    // 75) / 2 = 137.
                    EXPECT_EQ(only->x(), (panel - only->width()) / 2);
                }
                EXPECT_EQ(ok->parentWidget(), cancel->parentWidget());
                // The button panel must end inside the window, not be cut off at its bottom.
                EXPECT_LE(ok->parentWidget()->geometry().bottom(), w->height() - 1);
                // Enter goes to the focused control first, as a person's key press does.
                QTest::keyClick(w->focusWidget() ? w->focusWidget() : static_cast<QWidget *>(w), Qt::Key_Return);
                if (c.enterResult == 0) {
                    EXPECT_TRUE(w->isVisible()) << "Enter without a default button does nothing";
                    ok->click();
                }
            }, c.width);
        // Where Enter did nothing the driver clicked OK, so 1 is expected there instead of 0.
        EXPECT_EQ(result, c.enterResult == 0 ? 1 : c.enterResult);
    }
}

TEST_F(MessageWindow, ButtonsEndItWithTheirResult)
{
    const struct { const char *label; bool clickOk; int result; } cases[] = {
        {"OK", true, 1}, {"cancel", false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const int r = show(QStringLiteral("Smazat?"), 1, QStringLiteral("Ne"), QStringLiteral("Ano"), [&](TfInfo *w) {
            (c.clickOk ? w->okButton() : w->cancelButton())->click();
        });
        EXPECT_EQ(r, c.result);
    }
}

TEST_F(MessageWindow, HeightFollowsTheLinesWithAtLeastThree)
{
    // A '|' in the text becomes a line break and empty pieces stay as empty lines; the sixty words
    // have no breaks, so only word wrap sets their line count, which the case bounds between 4 and
    // 60.
    const struct { const char *label; QString text; const char *shown; int minLines; int maxLines; } cases[] = {
        {"one line", QStringLiteral("Hotovo."), "Hotovo.", 1, 1},
        {"two lines", QStringLiteral("a|b"), "a\nb", 2, 2},
        {"six lines", QStringLiteral("1|2|3|4|5|6"), "1\n2\n3\n4\n5\n6", 6, 6},
        {"empty line kept", QStringLiteral("a||b|c"), "a\n\nb\nc", 4, 4},
        {"word wrap", QStringLiteral("slovo ").repeated(60).trimmed(), nullptr, 4, 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        show(c.text, 1, QString(), QStringLiteral("OK"), [&](TfInfo *w) {
            const int lines = w->lineCount();
            EXPECT_GE(lines, c.minLines);
            EXPECT_LE(lines, c.maxLines);
            if (c.shown) {
                EXPECT_EQ(s(w->messageLabel()->text()), c.shown);
            }
            const int expected = std::max(lines, 3) * letterHeight(w) + 60;
            EXPECT_EQ(w->clientHeight(), expected);
            EXPECT_EQ(w->height(), expected);
            // Every line of the text fits into the label.
            QLabel *label = w->messageLabel();
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << s(label->text());
            w->okButton()->click();
        });
    }
    // One entry per case; entry 1 is the two-line case, recorded with the breaks already in place.
    const auto shown = Dialogs::instance().shown();
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(s(shown.at(1).kind), "message");
    EXPECT_EQ(s(shown.at(1).text), "a\nb");
}

TEST_F(MessageWindow, CaptionHasThreeLeadingBlanks)
{
    show(QStringLiteral("x"), 1, QString(), QStringLiteral("OK"), [](TfInfo *w) {
        // The title shows three blanks before the caption, while Dialogs records the caption as it
        // was passed.
        EXPECT_EQ(s(w->windowTitle()), "   Pozor");
        w->okButton()->click();
    });
    ASSERT_EQ(Dialogs::instance().shown().size(), 1);
    EXPECT_EQ(s(Dialogs::instance().shown().at(0).caption), "Pozor");
}

TEST_F(MessageWindow, EscapeAndCloseAreRefused)
{
    // Cancel is the default here, yet Escape, close and reject all leave the window open; only the
    // OK click ends it, hence 1.
    const int r = show(QStringLiteral("Pozor"), 2, QStringLiteral("Ne"), QStringLiteral("Ano"), [](TfInfo *w) {
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_TRUE(w->isVisible()) << "Escape";
        EXPECT_FALSE(w->close());
        EXPECT_TRUE(w->isVisible()) << "close";
        // Called through QDialog so the refusal also holds for code that has the window only as a
        // QDialog.
        static_cast<QDialog *>(w)->reject();
        EXPECT_TRUE(w->isVisible()) << "reject";
        w->okButton()->click();
    });
    EXPECT_EQ(r, 1);
}

TEST_F(MessageWindow, CentredOverItsParent)
{
    QWidget parent;
    // Shown at a known place so its centre can be compared with the window's.
    parent.setGeometry(100, 80, 900, 700);
    parent.show();
    TfInfo child(&parent);
    bool driven = false;
    Dialogs::instance().pushDrive([&](QDialog *d) {
        driven = true;
        const QPoint delta = d->geometry().center() - parent.geometry().center();
        // Two pixels of Manhattan distance leave room for rounding when odd sizes are halved.
        EXPECT_LE(delta.manhattanLength(), 2) << delta.x() << "," << delta.y();
        qobject_cast<TfInfo *>(d)->okButton()->click();
    });
    // The window is a child of parent and takes the default width, since the width argument is
    // left out.
    EXPECT_EQ(child.showInfo(QStringLiteral("c"), QStringLiteral("t"), 0, 1, QString(), QStringLiteral("OK")), 1);
    EXPECT_TRUE(driven);
}

} // namespace
