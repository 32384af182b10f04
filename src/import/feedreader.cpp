#include "import/feedreader.h"

#include "import/feedfamily.h"

#include <QXmlStreamReader>

const FeedNode *FeedNode::child(QStringView childName) const
{
    for (const FeedNode &c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

namespace {

// Appends text up to the cut; whitespace at either end goes later.
void appendText(FeedNode &node, QStringView text)
{
    const qsizetype room = kMaxElementText + 1 - node.text.size();
    if (room > 0)
        node.text.append(text.left(room));
}

void trimTexts(FeedNode &node)
{
    node.text = node.text.trimmed().left(kMaxElementText);
    for (FeedNode &c : node.children)
        trimTexts(c);
}

} // namespace

FeedDocument readFeed(const QByteArray &bytes)
{
    FeedDocument doc;
    QXmlStreamReader xml(bytes);
    xml.setNamespaceProcessing(false);
    std::vector<FeedNode *> open;
    bool rootSeen = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            doc.error = QStringLiteral("document type declarations are not accepted (line %1)").arg(xml.lineNumber());
            return doc;
        case QXmlStreamReader::EntityReference:
            doc.error = QStringLiteral("entity references are not accepted (line %1)").arg(xml.lineNumber());
            return doc;
        case QXmlStreamReader::StartElement: {
            FeedNode *node = nullptr;
            if (open.empty()) {
                if (rootSeen)
                    break; // the reader reports a second root itself
                rootSeen = true;
                node = &doc.root;
            } else {
                if (int(open.size()) >= kMaxFeedDepth) {
                    doc.error = QStringLiteral("elements nested too deep (line %1)").arg(xml.lineNumber());
                    return doc;
                }
                open.back()->children.emplace_back();
                node = &open.back()->children.back();
            }
            node->name = xml.name().toString();
            node->line = xml.lineNumber();
            open.push_back(node);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty())
                open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty())
                appendText(*open.back(), xml.text());
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        doc.error = QStringLiteral("%1 (line %2, column %3)")
                        .arg(xml.errorString())
                        .arg(xml.lineNumber())
                        .arg(xml.columnNumber());
        return doc;
    }
    if (!rootSeen) {
        doc.error = QStringLiteral("no root element");
        return doc;
    }
    trimTexts(doc.root);
    const FeedFamily *family = familyForRoot(doc.root.name);
    if (!family) {
        doc.error = QStringLiteral("unknown feed \"%1\"").arg(doc.root.name.left(64));
        return doc;
    }
    if (!doc.root.child(u"cars")) {
        doc.error = QStringLiteral("no \"cars\" element");
        return doc;
    }
    doc.family = family;
    doc.sourceName = family->sourceName(doc.root);
    return doc;
}

std::vector<FeedCar> feedCars(const FeedDocument &doc)
{
    std::vector<FeedCar> cars;
    const FeedNode *list = doc.ok() ? doc.root.child(u"cars") : nullptr;
    if (!list)
        return cars;
    cars.reserve(list->children.size());
    for (const FeedNode &car : list->children) {
        if (car.name != QLatin1String("car"))
            continue;
        FeedCar c;
        c.car = &car;
        c.data = &car.children;
        if (!car.children.empty()) {
            const FeedNode &first = car.children.front();
            const QString action = first.name.toLower();
            if (action == QLatin1String("insert") || action == QLatin1String("update") ||
                action == QLatin1String("delete")) {
                c.action = action == QLatin1String("insert")   ? FeedCar::Action::Insert
                           : action == QLatin1String("update") ? FeedCar::Action::Update
                                                               : FeedCar::Action::Delete;
                c.data = &first.children;
            }
        }
        cars.push_back(c);
    }
    return cars;
}
