// The import window: a chosen feed is imported and summed up; a full import
// runs only when the dealer confirms it.
#include "importfixture.h"

#include "import/tfimport.h"

#include <QLabel>
#include <QPlainTextEdit>

TEST_F(ImportTest, TheWindowImportsTheChosenFeedAndAsksBeforeAFullImport)
{
    write(QStringLiteral("nabidka.xml"),
          feed(QStringLiteral("<car><car_id>W1</car_id><vyrobce>Škoda</vyrobce><model>Fabia</model></car>"
                              "<car><car_id>W2</car_id><vyrobce>BMW</vyrobce><model>X5</model></car>")));
    TfImport window(*app().td, *app().ts, tabVal, car);
    int refreshed = 0;
    window.afterImport = [&refreshed] { ++refreshed; };
    QStringList asked;
    bool answer = false;
    window.confirmFull = [&](const QString &q) {
        asked << q;
        return answer;
    };
    window.prepare();
    window.setRequest(QStringLiteral("FI"), env.path(QStringLiteral("nabidka.xml")));
    EXPECT_FALSE(window.runImport()) << "not confirmed";
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tCars")), 0);
    EXPECT_EQ(refreshed, 0);

    answer = true;
    EXPECT_TRUE(window.runImport());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE sImp = 'X'")), 2);
    EXPECT_EQ(refreshed, 1);
    const QString summary = window.findChild<QLabel *>(QStringLiteral("lblImportSummary"))->text();
    EXPECT_TRUE(summary.startsWith(QStringLiteral("Nová: 2,"))) << str(summary);
    const QString log = window.findChild<QPlainTextEdit *>(QStringLiteral("lbImportLog"))->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("Nové - BMW X5 [W2]"))) << str(log);

    // A partial import asks nothing; a file that is not there is named in the summary.
    window.setRequest(QStringLiteral("PI"), env.path(QStringLiteral("chybi.xml")));
    EXPECT_FALSE(window.runImport());
    EXPECT_EQ(asked.size(), 2) << "only the two full imports asked";
    EXPECT_TRUE(window.findChild<QLabel *>(QStringLiteral("lblImportSummary"))->text().contains(QStringLiteral("chybi.xml")));
}
