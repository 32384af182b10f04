// Reading feed documents: families, both car forms, and documents that must
// be refused whole before any vehicle is touched.
#include "import/feedfamily.h"
#include "import/feedreader.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

namespace {

std::string s(const QString &t) { return t.toStdString(); }

const char *const kGood =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<autosoft><cars>\n"
    "  <car><update><car_id> 17 </car_id><model>Octavia</model></update></car>\n"
    "  <car><car_id>18</car_id><model><![CDATA[Fabia & co]]></model></car>\n"
    "  <car><DELETE><car_id>19</car_id></DELETE></car>\n"
    "  <note>not a car</note>\n"
    "</cars></autosoft>\n";

} // namespace

TEST(FeedReader, ReadsBothCarFormsInDocumentOrder)
{
    const FeedDocument doc = readFeed(kGood);
    ASSERT_TRUE(doc.ok()) << s(doc.error);
    EXPECT_EQ(s(doc.sourceName), "autosoft");
    const std::vector<FeedCar> cars = feedCars(doc);
    ASSERT_EQ(cars.size(), 3u);
    EXPECT_EQ(cars[0].action, FeedCar::Action::Update);
    ASSERT_EQ(cars[0].data->size(), 2u);
    EXPECT_EQ(s(cars[0].data->at(0).text), "17") << "texts are trimmed";
    EXPECT_EQ(cars[1].action, FeedCar::Action::Insert) << "a car without an action child is inserted";
    EXPECT_EQ(s(cars[1].data->at(1).text), "Fabia & co");
    EXPECT_EQ(cars[2].action, FeedCar::Action::Delete) << "action names ignore letter case";
}

TEST(FeedReader, FamiliesAndTheirSourceNames)
{
    struct Case { const char *doc; const char *source; };
    const Case cases[] = {
        {"<teas><cars/></teas>", "teas"},
        {"<carsmania><producer><name>AutoDum Brno</name><key>ADB</key></producer><cars/></carsmania>", "AutoDum Brno"},
        {"<carsmania><producer><key>ADB</key></producer><cars/></carsmania>", "adb"},
        {"<carsmania><cars/></carsmania>", "carsmania"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.doc);
        const FeedDocument doc = readFeed(c.doc);
        ASSERT_TRUE(doc.ok()) << s(doc.error);
        EXPECT_EQ(s(doc.sourceName), c.source);
    }
    EXPECT_EQ(feedFamilies().size(), 3u);
}

TEST(FeedReader, RefusesDocumentsThatAreNotWholeFeeds)
{
    const QByteArray good(kGood);
    struct Case { const char *what; QByteArray doc; };
    QByteArray junk(4096, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919) & 0xff);
    QByteArray cp1250 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><autosoft><cars><car><car_id>1</car_id><model>";
    cp1250 += "\x8akoda \xe8" "erven\xe1"; // Windows-1250 bytes under a UTF-8 declaration
    cp1250 += "</model></car></cars></autosoft>";
    const Case cases[] = {
        {"truncated download", good.left(good.size() - 40)},
        {"cut inside a car", good.left(good.indexOf("<model>Octavia") + 10)},
        {"wrong encoding declaration", cp1250},
        {"binary junk", junk},
        {"empty file", QByteArray()},
        {"unknown root", "<stock><cars/></stock>"},
        {"no cars element", "<autosoft><vehicles/></autosoft>"},
        {"two roots", "<autosoft><cars/></autosoft><autosoft><cars/></autosoft>"},
        {"entity expansion", "<?xml version=\"1.0\"?><!DOCTYPE autosoft [<!ENTITY a \"aaaaaaaaaa\">"
                             "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                             "<autosoft><cars><car><car_id>&b;</car_id></car></cars></autosoft>"},
        {"external entity", "<?xml version=\"1.0\"?><!DOCTYPE autosoft [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                            "<autosoft><cars><car><car_id>1</car_id><note>&x;</note></car></cars></autosoft>"},
        {"undeclared entity", "<autosoft><cars><car><car_id>&x;</car_id></car></cars></autosoft>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const FeedDocument doc = readFeed(c.doc);
        EXPECT_FALSE(doc.ok());
        EXPECT_FALSE(doc.error.isEmpty());
        EXPECT_TRUE(feedCars(doc).empty()) << "a refused document yields no car";
    }
}

TEST(FeedReader, AWindows1250FeedThatSaysSoIsRead)
{
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"windows-1250\"?><teas><cars><car><car_id>1</car_id><model>";
    doc += "\x8akoda \xe8" "erven\xe1";
    doc += "</model></car></cars></teas>";
    const FeedDocument d = readFeed(doc);
    ASSERT_TRUE(d.ok()) << s(d.error);
    EXPECT_EQ(feedCars(d).at(0).data->at(1).text, QStringLiteral("Škoda červená"));
}

TEST(FeedReader, AnOverlongValueIsCutAndDeepNestingRefused)
{
    const QByteArray huge(kMaxElementText * 4, 'A');
    const FeedDocument doc = readFeed("<autosoft><cars><car><car_id>1</car_id><note>" + huge + "</note></car></cars></autosoft>");
    ASSERT_TRUE(doc.ok()) << s(doc.error);
    EXPECT_EQ(feedCars(doc).at(0).data->at(1).text.size(), kMaxElementText);

    QByteArray deep = "<autosoft><cars>";
    for (int i = 0; i < kMaxFeedDepth + 5; ++i)
        deep += "<x>";
    EXPECT_FALSE(readFeed(deep).ok());
}
