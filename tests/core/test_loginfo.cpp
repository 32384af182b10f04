// The progress log of the start window: lines appended in a long run reach
// the window together, in order, and a progress line still replaces the last.
#include "support/testenv.h"

#include "core/app.h"
#include "core/tfloginfo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

// Each test starts from an empty progress log; the fixture's environment is built with windows on,
// and the second test relies on that to find the "prText" editor among the log's children.
class LogWindow : public ::testing::Test
{
protected:
    void SetUp() override { log()->clearProgressLog(); }
    static TfLogInfo *log() { return app().logInfo; }

    TestEnv env{TestEnv::Options{.windows = true}};
};

TEST_F(LogWindow, AppendedLinesKeepTheirOrderAndAProgressLineReplacesTheLastOne)
{
    // 500 lines, then two progress lines, each replacing the last line once, then one inserted and
    // one appended line: 499 + 1 + 1 + 1 gives the 502 asserted below.
    for (int i = 1; i <= 500; ++i)
        log()->logLineAppend(QStringLiteral("vehicle %1").arg(i), 1);
    log()->logLineAppend(QStringLiteral("progress 1"), -1); // replaces "vehicle 500"
    log()->logLineAppend(QStringLiteral("progress 2"), -1); // and then itself
    // Inserting at index 0 shifts every line down by one, so "vehicle i" ends up at index i and
    // "progress 2" at 500.
    log()->logLineInsert(QStringLiteral("head"), 0);
    log()->logLineAppend(QStringLiteral("done"), 1);

    const QStringList lines = log()->logLines();
    ASSERT_EQ(lines.size(), 502);
    // Lines are matched by their ending because each stored line carries a prefix before a space.
    EXPECT_TRUE(lines.at(0).endsWith(QLatin1String(" head"))) << lines.at(0).toStdString();
    for (const int i : {1, 250, 499})
        EXPECT_TRUE(lines.at(i).endsWith(QStringLiteral(" vehicle %1").arg(i))) << lines.at(i).toStdString();
    EXPECT_TRUE(lines.at(500).endsWith(QLatin1String(" progress 2"))) << lines.at(500).toStdString();
    EXPECT_TRUE(lines.at(501).endsWith(QLatin1String(" done")));

    log()->clearProgressLog();
    EXPECT_TRUE(log()->logLines().isEmpty());
}

TEST_F(LogWindow, TheLastLinesOfABurstReachTheWindowWithoutBeingAskedFor)
{
    auto *text = log()->findChild<QPlainTextEdit *>(QStringLiteral("prText"));
    ASSERT_NE(text, nullptr);
    for (int i = 1; i <= 50; ++i)
        log()->logLineAppend(QStringLiteral("line %1").arg(i), 0);
    // Nothing asks the window to refresh, so the loop only runs events, in 20 ms slices for up to
    // 2 s, until the last line of the burst shows up.
    QElapsedTimer clock;
    clock.start();
    while (!text->toPlainText().endsWith(QLatin1String(" line 50")) && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(text->toPlainText().endsWith(QLatin1String(" line 50"))) << text->toPlainText().right(40).toStdString();
    // 50 blocks means every line of the burst reached the editor once.
    EXPECT_EQ(text->document()->blockCount(), 50);
}

} // namespace
