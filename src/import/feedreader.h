#pragma once
// Reading a dealer system's XML feed car by car: only the car being imported
// is held in memory, so a feed of any size takes the same little memory. The
// import runs in a transaction that a truncated download, a wrong encoding
// declaration or binary junk found anywhere in the document rolls back, so
// such a document still changes no vehicle. Document type declarations are
// refused outright: no entity of the feed is ever expanded and no external
// file is ever read on its behalf.
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>
#include <vector>

class FeedFamily;
class QIODevice;

// One element of the feed: its name, its text (trimmed, cut at
// kMaxElementText characters) and its child elements in document order.
struct FeedNode {
    QString name;
    QString text;
    qint64 line = 0;
    std::vector<FeedNode> children;

    // The first child of that exact name; null when there is none.
    const FeedNode *child(QStringView childName) const;
};

// A value longer than this is no real value of any field; it is cut.
inline constexpr int kMaxElementText = 16384;
// Elements nested deeper than this make the document unusable.
inline constexpr int kMaxFeedDepth = 64;
// Elements of one car (or of the feed's head) beyond this are not kept.
inline constexpr int kMaxCarElements = 20000;
// Text of one car beyond this many characters, all its elements together, is
// not kept: a car holds far less, and no car can fill the memory.
inline constexpr qsizetype kMaxCarText = 1 << 20;

// The action of a car element and the elements that carry its data.
struct FeedCar {
    enum class Action { Insert, Update, Delete };
    Action action = Action::Insert;
    const FeedNode *car = nullptr;
    const std::vector<FeedNode> *data = nullptr;
};

// A car element read: with an action child ("insert", "update", "delete",
// letter case ignored) as the first child, its children are the data;
// otherwise the car's own children are, and the action is insert.
FeedCar feedCar(const FeedNode &car);

// What a fast pass over a feed's bytes finds before it is read: how many car
// elements it holds (for the progress bar) and whether any one piece of it
// (a text, a comment, a tag) is longer than kMaxFeedPiece bytes or it holds a
// document type declaration. Such a document is refused before it is read:
// the XML reader would hold a whole piece in memory at once.
struct FeedScan {
    int cars = 0;
    QString error;
};
inline constexpr qint64 kMaxFeedPiece = 8 << 20;
// Reads the device from where it is to its end, then goes back there.
FeedScan scanFeed(QIODevice &device);

// Reads the car elements of a feed from a device one at a time.
class FeedReader
{
public:
    explicit FeedReader(QIODevice *device);

    // The next car element of the document's "cars" element. False at the
    // end of the document, or at the first fault (error() then says which):
    // not well-formed, a document type declaration, elements nested too
    // deep, an unknown family, no "cars" element.
    bool nextCar(FeedNode &car);
    // Empty when the whole document was read and is a feed (after nextCar returned false).
    const QString &error() const { return m_error; }
    const FeedFamily *family() const { return m_family; }
    // The feed's own name for appLastImport, from what was read so far.
    QString sourceName() const;
    // Where the reader is in the device, for the progress of a long feed.
    qint64 offset() const { return m_xml.characterOffset(); }

private:
    bool readElement(FeedNode &node, int depth, int budget, qsizetype textBudget);
    bool fail(const QString &what);
    QXmlStreamReader::TokenType next();

    QXmlStreamReader m_xml;
    const FeedFamily *m_family = nullptr;
    FeedNode m_head;           // the root's elements other than "cars" (a producer's name)
    int m_depth = 0;           // open elements around the reader: root 1, cars 2
    bool m_rootSeen = false;
    bool m_carsSeen = false;
    bool m_inCars = false;
    bool m_done = false;
    QString m_error;
};

// A whole document read from memory (tests and small feeds), scanned first.
struct FeedDocument {
    const FeedFamily *family = nullptr; // null when the document is unusable
    QString sourceName;                 // the feed's own name for appLastImport
    FeedNode root;                      // the cars element holds the cars
    QString error;                      // why the document is unusable (for the log)
    bool ok() const { return family && error.isEmpty(); }
};
FeedDocument readFeed(const QByteArray &bytes);
// The car elements of a read document, in document order.
std::vector<FeedCar> feedCars(const FeedDocument &doc);
