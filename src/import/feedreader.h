#pragma once
// Reading a dealer system's XML feed. The whole document is read and checked
// before anything is imported, so a truncated download, a wrong encoding
// declaration or binary junk fails the request as a whole and no vehicle is
// touched. Document type declarations are refused outright: no entity of the
// feed is ever expanded and no external file is ever read on its behalf.
#include <QString>
#include <QStringView>
#include <vector>

class FeedFamily;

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

struct FeedDocument {
    const FeedFamily *family = nullptr; // null when the document is unusable
    QString sourceName;                 // the feed's own name for appLastImport
    FeedNode root;
    QString error;                      // why the document is unusable (for the log)
    bool ok() const { return family && error.isEmpty(); }
};

// The action of a car element and the elements that carry its data.
struct FeedCar {
    enum class Action { Insert, Update, Delete };
    Action action = Action::Insert;
    const FeedNode *car = nullptr;
    const std::vector<FeedNode> *data = nullptr;
};

// Reads a whole document from memory. A document that is not well-formed,
// holds a document type declaration, is not of a known family or has no
// "cars" element comes back with error set (and no family).
FeedDocument readFeed(const QByteArray &bytes);

// The car elements of a read document, in document order: with an action
// child ("insert", "update", "delete", letter case ignored) as the first
// child, its children are the data; otherwise the car's own children are,
// and the action is insert.
std::vector<FeedCar> feedCars(const FeedDocument &doc);
