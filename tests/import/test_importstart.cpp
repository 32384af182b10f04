// The import at start: the requests of the command line and the automatic
// import file run through the program's own import, in the start window.
#include "core/startupfixture.h"

#include "core/td.h"

namespace {

// Uses a different family from the automatic file below, so the recorded last import lists both
// source names, the command-line feed first.
const char *const kFeed = "<autosoft><cars><car><car_id>S1</car_id><vyrobce>Škoda</vyrobce><model>Fabia</model></car>"
                          "</cars></autosoft>";

} // namespace

TEST_F(StartupFixture, StartRequestsAndTheAutomaticFileAreImported)
{
    putComplete();
    putFile(QStringLiteral("feed.xml"), kFeed);
    putFile(QStringLiteral("Motrix_Import.xml"),
            "<teas><cars><car><car_id>S2</car_id><vyrobce>BMW</vyrobce></car></cars></teas>");
    // start must return 1 for the start to count as completed; any errors it gathered are joined
    // into the failure message.
    ASSERT_EQ(start({QStringLiteral("/FI:feed.xml")}), 1) << s(errors().join('\n'));
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE sImp = 'X'")).toInt(), 2);
    EXPECT_EQ(s(app().ts->getSetting(QStringLiteral("appLastImport"))), "autosoft,teas");
    EXPECT_EQ(s(startPage()), "pgImg") << "the start window is back on its picture";
    EXPECT_TRUE(unexpectedShown().isEmpty()) << s(unexpectedShown());
}

TEST_F(StartupFixture, AFeedThatCannotBeReadIsShownAndTheStartGoesOn)
{
    putComplete();
    // The first 60 bytes end inside the car, before the document closes.
    putFile(QStringLiteral("feed.xml"), QByteArray(kFeed).left(60));
    // One request is unreadable and one names a file that does not exist. Each must get its own
    // message window, and the start still returns 1.
    ASSERT_EQ(start({QStringLiteral("/FI:feed.xml"), QStringLiteral("/PI:missing.xml")}), 1) << s(errors().join('\n'));
    const QList<Dialogs::Shown> shown = Dialogs::instance().shownOfKind(QStringLiteral("message"));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(s(shown.at(0).caption), "Chyba importu");
    EXPECT_TRUE(shown.at(0).text.contains(QStringLiteral("feed.xml"))) << s(shown.at(0).text);
    EXPECT_TRUE(shown.at(1).text.contains(QStringLiteral("missing.xml"))) << s(shown.at(1).text);
    // The refused feed imports nothing, and the missing file adds nothing either.
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE sImp = 'X'")).toInt(), 0);
}
