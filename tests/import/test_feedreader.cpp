// Reading feed documents: families, both car forms, documents that must be
// refused whole, the car-by-car reader and the fast pass before it.
#include "import/feedfamily.h"
#include "import/feedreader.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

namespace {

// Converts a QString to std::string so gtest can compare it and print it in failure messages.
std::string s(const QString &t) { return t.toStdString(); }

// Holds three car elements in three forms: one wrapped in an update element, one bare, and one
// wrapped in an upper-case DELETE element. The note element beside them is not a car, so feedCars
// must skip it. The first id has spaces around it, and the second model is a CDATA section that
// contains an ampersand.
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
    // Cars come back in document order, and the note element is left out, so kGood yields exactly
    // three.
    const std::vector<FeedCar> cars = feedCars(doc);
    ASSERT_EQ(cars.size(), 3u);
    EXPECT_EQ(cars[0].action, FeedCar::Action::Update);
    // The data of the update car holds the update element's two children, car_id then model; the
    // action wrapper is not an entry of its own.
    ASSERT_EQ(cars[0].data->size(), 2u);
    EXPECT_EQ(s(cars[0].data->at(0).text), "17") << "texts are trimmed";
    EXPECT_EQ(cars[1].action, FeedCar::Action::Insert) << "a car without an action child is inserted";
    EXPECT_EQ(s(cars[1].data->at(1).text), "Fabia & co");
    EXPECT_EQ(cars[2].action, FeedCar::Action::Delete) << "action names ignore letter case";
}

TEST(FeedReader, FamiliesAndTheirSourceNames)
{
    struct Case { const char *doc; const char *source; };
    // Each case pairs a document with the source name that readFeed must derive. With no producer,
    // the name is the root element's name. A producer's name is used first. Without a name, the
    // producer key is used in lower case, so "ADB" becomes "adb".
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
    // The cases above use three different root names, and feedFamilies must list exactly that many
    // families.
    EXPECT_EQ(feedFamilies().size(), 3u);
}

TEST(FeedReader, RefusesDocumentsThatAreNotWholeFeeds)
{
    const QByteArray good(kGood);
    struct Case { const char *what; QByteArray doc; };
    // Builds bytes that are not XML and are the same on every run: each byte is the low eight bits
    // of its index times a fixed multiplier.
    QByteArray junk(4096, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919) & 0xff);
    QByteArray cp1250 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><autosoft><cars><car><car_id>1</car_id><model>";
    cp1250 += "\x8akoda \xe8" "erven\xe1"; // Windows-1250 bytes under a UTF-8 declaration
    cp1250 += "</model></car></cars></autosoft>";
    // Every case must be refused as a whole: ok() is false, the error is set, and feedCars yields
    // nothing, even where cars before the fault were readable. "truncated download" drops the last
    // 40 bytes, which removes the closing tags. "cut inside a car" stops ten bytes into the first
    // model start tag. The three entity cases cover a nested internal expansion, an entity naming
    // a local file and an entity that was never declared.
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
    // These are the same model bytes as the refused case above, but the declaration names
    // windows-1250, so they must be decoded through that codec. The model is the second child,
    // after car_id.
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"windows-1250\"?><teas><cars><car><car_id>1</car_id><model>";
    doc += "\x8akoda \xe8" "erven\xe1";
    doc += "</model></car></cars></teas>";
    const FeedDocument d = readFeed(doc);
    ASSERT_TRUE(d.ok()) << s(d.error);
    EXPECT_EQ(feedCars(d).at(0).data->at(1).text, QStringLiteral("Škoda červená"));
}

TEST(FeedReader, AnOverlongValueIsCutAndDeepNestingRefused)
{
    // The note text is four times the per-element limit. The document is still accepted, and the
    // note is cut to exactly kMaxElementText characters.
    const QByteArray huge(kMaxElementText * 4, 'A');
    const FeedDocument doc = readFeed("<autosoft><cars><car><car_id>1</car_id><note>" + huge + "</note></car></cars></autosoft>");
    ASSERT_TRUE(doc.ok()) << s(doc.error);
    EXPECT_EQ(feedCars(doc).at(0).data->at(1).text.size(), kMaxElementText);

    // Opens kMaxFeedDepth plus five nested elements under cars and never closes them, so the
    // reader goes past the depth limit before the input runs out; the document must be refused.
    QByteArray deep = "<autosoft><cars>";
    for (int i = 0; i < kMaxFeedDepth + 5; ++i)
        deep += "<x>";
    EXPECT_FALSE(readFeed(deep).ok());
}

TEST(FeedReader, CarsComeOneByOneAndAFaultAfterThemIsStillReported)
{
    struct Case {
        const char *what;
        QByteArray doc;
        int cars;
        // The cars field is how many times nextCar must return true before it returns false.
        const char *source; // empty: the document is refused after its cars
    };
    // The producer element comes after the cars, so the source name can only be known once the
    // reader has gone past the last car. This case checks that the name is still found after
    // nextCar has returned false.
    const QByteArray carsmania = "<carsmania><cars><car><car_id>1</car_id></car><car><car_id>2</car_id></car></cars>"
                                 "<producer><name>AutoDum Brno</name></producer></carsmania>";
    // indexOf finds where "</cars>" starts, and four more bytes are kept, so the cut document ends
    // in "</ca". All three cars are read before the truncation is met. In the last case only the
    // first cars element is read, and no error is raised.
    const Case cases[] = {
        {"whole", kGood, 3, "autosoft"},
        {"the producer after the cars", carsmania, 2, "AutoDum Brno"},
        {"cut off after the cars", QByteArray(kGood).left(QByteArray(kGood).indexOf("</cars>") + 4), 3, ""},
        {"junk after the root", QByteArray(kGood) + "<junk/>", 3, ""},
        {"a second cars element is not read", "<teas><cars><car><car_id>1</car_id></car></cars>"
                                              "<cars><car><car_id>2</car_id></car></cars></teas>", 1, "teas"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QBuffer buffer;
        buffer.setData(c.doc);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        // The reader pulls from the open buffer; each nextCar call fills car with the next car
        // element, whose node name is "car".
        FeedReader reader(&buffer);
        FeedNode car;
        int n = 0;
        while (reader.nextCar(car)) {
            ++n;
            EXPECT_EQ(s(car.name), "car");
            EXPECT_TRUE(reader.error().isEmpty()) << "a fault further on is found only when the reader gets there";
        }
        EXPECT_EQ(n, c.cars);
        // Once nextCar has returned false, it must keep returning false rather than start over or
        // produce another car.
        EXPECT_FALSE(reader.nextCar(car)) << "the end stays the end";
        // A non-empty expected source means the read must end with no error and with that name; an
        // empty one means an error must be set once the loop is done.
        if (*c.source) {
            EXPECT_TRUE(reader.error().isEmpty()) << s(reader.error());
            EXPECT_EQ(s(reader.sourceName()), c.source);
        } else {
            EXPECT_FALSE(reader.error().isEmpty());
        }
    }
}

TEST(FeedReader, OneCarKeepsNoMoreThanItsTextLimit)
{
    QByteArray doc = "<autosoft><cars><car><car_id>1</car_id>";
    const QByteArray value(kMaxElementText, 'x');
    // Writes twenty notes more than the car's text budget can hold at full size. For example, a
    // car limit ten times the element limit gives thirty notes.
    const int elements = int(kMaxCarText / kMaxElementText) + 20;
    for (int i = 0; i < elements; ++i)
        doc += "<note>" + value + "</note>";
    doc += "</car><car><car_id>2</car_id></car></cars></autosoft>";
    const FeedDocument d = readFeed(doc);
    ASSERT_TRUE(d.ok()) << s(d.error);
    const std::vector<FeedCar> cars = feedCars(d);
    ASSERT_EQ(cars.size(), 2u);
    qsizetype kept = 0;
    // Adds up the text lengths of every element kept for the first car; the total must stay within
    // kMaxCarText.
    for (const FeedNode &n : *cars[0].data)
        kept += n.text.size();
    EXPECT_LE(kept, kMaxCarText);
    // The expected count is the notes plus one for car_id. Elements past the budget are kept with
    // their text cut, not dropped.
    EXPECT_EQ(cars[0].data->size(), size_t(elements + 1)) << "the elements stay, their texts are cut";
    // The second car starts with a fresh budget, so its id is read in full.
    EXPECT_EQ(s(cars[1].data->front().text), "2") << "the next car has its own limit";
}

TEST(FeedReader, TheFastPassCountsCarsAndRefusesPiecesTooLongToHold)
{
    // One text piece ten characters longer than kMaxFeedPiece.
    const QByteArray longText(kMaxFeedPiece + 10, 'a');
    QByteArray longAttribute = "<autosoft><cars><car a=\"";
    // The attribute value is kMaxFeedPiece '>' characters. The scan must follow the quotes to know
    // the tag has not ended, and must then refuse the value as too long.
    longAttribute += QByteArray(kMaxFeedPiece, '>') + "\"/></cars></autosoft>";
    struct Case {
        const char *what;
        QByteArray doc;
        int cars;
        bool refused;
    };
    // The first case counts three cars: the plain one, one whose tag spans a line break and has a
    // quoted ">" in an attribute, and the self-closing one. cars_note and carx are other names,
    // and "<car>" inside the comment or the CDATA section is not a tag. A DOCTYPE is refused even
    // at 1000 bytes. The last case shows the limit applies to each piece, not to their sum.
    const Case cases[] = {
        {"car tags of every form", "<?xml version=\"1.0\"?><autosoft><cars><car><car_id>1</car_id></car>"
                                   "<car\n id=\"x>y\"><car_id>2</car_id></car><car/><cars_note/><carx/>"
                                   "<!-- <car> --><note><![CDATA[<car>]]></note></cars></autosoft>", 3, false},
        {"a long text", "<autosoft><cars><car><note>" + longText + "</note></car></cars></autosoft>", 1, true},
        {"a long CDATA section", "<autosoft><cars><note><![CDATA[" + QByteArray(kMaxFeedPiece, '<') + "]]></note></cars></autosoft>", 0, true},
        {"a long comment", "<autosoft><!--" + QByteArray(kMaxFeedPiece, '>') + "--><cars/></autosoft>", 0, true},
        {"a long attribute", longAttribute, 0, true},
        {"a document type declaration", "<?xml version=\"1.0\"?><!DOCTYPE autosoft [" + QByteArray(1000, ' ') + "]><autosoft/>", 0, true},
        {"many texts just under the limit", "<autosoft><cars><car><note>" + longText.left(kMaxFeedPiece - 10) + "</note>"
                                            "<note>" + longText.left(kMaxFeedPiece - 10) + "</note></car></cars></autosoft>", 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QBuffer buffer;
        buffer.setData(c.doc);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        // Starts the scan at a non-zero position so the test can check that scanFeed puts the
        // device back where it found it.
        ASSERT_TRUE(buffer.seek(5));
        const FeedScan scan = scanFeed(buffer);
        EXPECT_EQ(buffer.pos(), 5) << "the device is back where it was";
        EXPECT_EQ(scan.error.isEmpty(), !c.refused) << s(scan.error);
        if (!c.refused) {
            EXPECT_EQ(scan.cars, c.cars);
        }
        // readFeed must accept exactly the documents that the fast pass accepts.
        EXPECT_EQ(readFeed(c.doc).ok(), !c.refused);
    }
}
