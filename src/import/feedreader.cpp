/*
 * Reads dealer feeds in two passes over the same device. scanFeed first runs FeedScanner over the
 * raw bytes in 1 MiB chunks: it refuses document type declarations and any text, tag or comment
 * longer than kMaxFeedPiece, counts car start tags, and then seeks back. FeedReader then pulls
 * tokens from QXmlStreamReader through next(), which turns DTDs, entity references and parse
 * faults into one failure. nextCar walks the root, the head elements and the cars element, and
 * hands each car to readElement, which builds a FeedNode tree within element and text budgets.
 * readFeed chains both passes for a document held in memory, and feedCars turns its cars into
 * FeedCar views.
 */
#include "import/feedreader.h"

#include "import/feedfamily.h"

#include <QBuffer>

#include <algorithm>

// A linear search over the children, so among duplicate names the first in document order wins.
const FeedNode *FeedNode::child(QStringView childName) const
{
    for (const FeedNode &c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

namespace {

// Appends text up to the cut and within what the car may still hold;
// whitespace at either end goes later.
void appendText(FeedNode &node, QStringView text, qsizetype &textLeft)
{
    // A node takes at most kMaxElementText + 1 characters and no more than the car's remaining
    // textLeft. For example, a node already holding 16380 characters with textLeft 10 gets room
    // min(5, 10) = 5. Text beyond room is dropped, and textLeft shrinks only by what was kept, so
    // one budget is shared by every element of a car.
    const qsizetype room = std::min(kMaxElementText + 1 - node.text.size(), textLeft);
    if (room > 0) {
        const QStringView kept = text.left(room);
        node.text.append(kept);
        textLeft -= kept.size();
    }
}

void trimTexts(FeedNode &node)
{
    // Trims first and then cuts, so each text ends at most kMaxElementText characters long;
    // children are handled recursively once the whole tree is read.
    node.text = node.text.trimmed().left(kMaxElementText);
    for (FeedNode &c : node.children)
        trimTexts(c);
}

// The pieces of a document as the bytes come, without decoding them: text,
// markup ("<" up to ">", quoted values skipped), comments, CDATA sections and
// processing instructions. Only the length of each piece and the car start
// tags are of interest.
class FeedScanner
{
public:
    // Consumes one chunk. State carries over between calls, so a piece may span chunks. Returns
    // false, with result.error set, once a piece is too long or a document type declaration
    // appears.
    bool feed(const char *p, qsizetype n);
    FeedScan result;

private:
    enum class State { Text, Open, Tag, Quote, Comment, CData, Instruction };
    bool fail(const QString &what)
    {
        result.error = what;
        return false;
    }
    void startTag(const QByteArray &head);
    bool tagByte(char c);

    State m_state = State::Text;
    QByteArray m_head; // the bytes after "<" until the piece's kind is known
    // Bytes of the current piece. It is set to 1 at '<' and reset to 0 when markup ends, so text
    // between tags is measured as a piece too.
    qint64 m_length = 0;
    qint64 m_line = 1;
    // The quote that opened the current attribute value; only the same character closes it.
    char m_quote = 0;
    int m_matched = 0; // closing characters seen of a comment, CDATA section or instruction
};

bool FeedScanner::tagByte(char c)
{
    // Inside a quoted value only the matching quote matters, so a '>' in an attribute value does
    // not end the tag. Outside one, '>' returns to text and starts a new piece.
    if (m_state == State::Quote) {
        if (c == m_quote)
            m_state = State::Tag;
    } else if (c == '"' || c == '\'') {
        m_quote = c;
        m_state = State::Quote;
    } else if (c == '>') {
        m_state = State::Text;
        m_length = 0;
    }
    return true;
}

void FeedScanner::startTag(const QByteArray &head)
{
    // A car is counted only when the head is exactly "car" plus a delimiter: "<car>" and "<car "
    // count, while "<cars>" and "<cart" do not. An end tag's head starts with '/', so it never
    // counts. The head bytes are then replayed through tagByte so that a quote or '>' already
    // among them takes effect; "<c>", for example, ends at once.
    if (head.size() == 4 && head.startsWith("car")) {
        const char c = head.at(3);
        if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n')
            ++result.cars;
    }
    m_state = State::Tag;
    for (const char c : head)
        tagByte(c);
}

bool FeedScanner::feed(const char *p, qsizetype n)
{
    static const QByteArray comment("!--"), cdata("![CDATA["), doctype("!DOCTYPE"), car("car");
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == '\n')
            ++m_line;
        // Every byte, in any state, counts toward the current piece; with kMaxFeedPiece at 8 MiB
        // the message reads 8 MB.
        if (++m_length > kMaxFeedPiece)
            return fail(QStringLiteral("a value, comment or tag longer than %1 MB (line %2)")
                            .arg(kMaxFeedPiece >> 20)
                            .arg(m_line));
        switch (m_state) {
        case State::Text:
            if (c == '<') {
                m_state = State::Open;
                m_head.clear();
                m_length = 1;
            }
            break;
        case State::Open:
            // Bytes after '<' collect until the kind is known. '?' starts an instruction, and '!'
            // starts a comment, CDATA section or declaration once the head equals one of those
            // prefixes. Any other head is a tag as soon as it can no longer be a prefix of "car"
            // or reaches four bytes.
            m_head += c;
            if (m_head.at(0) == '?') {
                m_state = State::Instruction;
                m_matched = 0;
            } else if (m_head.at(0) == '!') {
                if (m_head == comment || m_head == cdata) {
                    m_state = m_head == comment ? State::Comment : State::CData;
                    m_matched = 0;
                } else if (m_head == doctype) {
                    return fail(QStringLiteral("document type declarations are not accepted (line %1)").arg(m_line));
                } else if (!comment.startsWith(m_head) && !cdata.startsWith(m_head) && !doctype.startsWith(m_head)) {
                    startTag(m_head);
                }
            } else if (m_head.size() == 4 || !car.startsWith(m_head)) {
                startTag(m_head);
            }
            break;
        case State::Tag:
        case State::Quote:
            tagByte(c);
            break;
        case State::Comment:
        case State::CData: {
            const char close = m_state == State::Comment ? '-' : ']';
            // m_matched counts consecutive closing characters, capped at 2, so "-->" and "]]>" end
            // the piece and so does "--->"; any other character resets the count.
            if (c == close) {
                m_matched = std::min(m_matched + 1, 2);
            } else {
                if (c == '>' && m_matched == 2) {
                    m_state = State::Text;
                    m_length = 0;
                }
                m_matched = 0;
            }
            break;
        }
        case State::Instruction:
            // An instruction ends only on a '>' directly after '?'. m_matched is set after this
            // test, so here it reflects the previous byte.
            if (c == '>' && m_matched == 1) {
                m_state = State::Text;
                m_length = 0;
            }
            m_matched = c == '?' ? 1 : 0;
            break;
        }
    }
    return true;
}

} // namespace

FeedScan scanFeed(QIODevice &device)
{
    // The start position is restored at the end so the reader that follows sees the same bytes.
    // Reading stops at the first empty chunk or failure.
    const qint64 start = device.pos();
    FeedScanner scanner;
    QByteArray chunk;
    while (!device.atEnd()) {
        chunk = device.read(1 << 20);
        if (chunk.isEmpty() || !scanner.feed(chunk.constData(), chunk.size()))
            break;
    }
    device.seek(start);
    return scanner.result;
}

// Only the first child is checked for an action. With one, data points at the action element's
// children and the car's other children are not part of data. The result points into car, so car
// must outlive it.
FeedCar feedCar(const FeedNode &car)
{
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
    return c;
}

FeedReader::FeedReader(QIODevice *device) : m_xml(device)
{
    m_xml.setNamespaceProcessing(false);
}

bool FeedReader::fail(const QString &what)
{
    // Keeps the first message so that a later consequence does not replace the cause; m_done stops
    // nextCar from reading further.
    if (m_error.isEmpty())
        m_error = what;
    m_done = true;
    return false;
}

QString FeedReader::sourceName() const
{
    return m_family ? m_family->sourceName(m_head) : QString();
}

// Reads the element whose start was just read, with everything inside it;
// at most budget elements and textBudget characters of their texts are kept
// (budget 1: the element alone, its inside only checked).
bool FeedReader::readElement(FeedNode &node, int depth, int budget, qsizetype textBudget)
{
    // open is a stack of the kept elements not yet closed, and the loop ends when node's own end
    // tag pops it. Pointers on the stack stay valid because only the innermost open node's
    // children grow, and the new child's address is taken after it is added.
    node.name = m_xml.name().toString();
    node.line = m_xml.lineNumber();
    std::vector<FeedNode *> open{&node};
    int kept = 1;
    int skipped = 0; // open elements beyond the kept ones
    while (!open.empty()) {
        switch (next()) {
        case QXmlStreamReader::StartElement:
            // Nesting counts the elements around node (depth), the open kept ones and the open
            // skipped ones. For example, a car read at depth 3 checks its first child as 3 + 1 + 0
            // = 4, and fails only once the sum reaches kMaxFeedDepth.
            if (depth + int(open.size()) + skipped >= kMaxFeedDepth)
                return fail(QStringLiteral("elements nested too deep (line %1)").arg(m_xml.lineNumber()));
            // Once budget elements are kept, or inside an element already skipped, each new
            // element is only counted. Its whole subtree is still read for well-formedness but is
            // not stored.
            if (skipped > 0 || kept >= budget) {
                ++skipped;
                break;
            }
            open.back()->children.emplace_back();
            open.push_back(&open.back()->children.back());
            open.back()->name = m_xml.name().toString();
            open.back()->line = m_xml.lineNumber();
            ++kept;
            break;
        case QXmlStreamReader::EndElement:
            if (skipped > 0)
                --skipped;
            else
                open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Text inside a skipped element is dropped; other text goes to the innermost kept
            // element, within textBudget.
            if (skipped == 0)
                appendText(*open.back(), m_xml.text(), textBudget);
            break;
        case QXmlStreamReader::Invalid:
            return false;
        default:
            break;
        }
    }
    trimTexts(node);
    return true;
}

// The next token; a fault of the document, a document type declaration or an
// entity reference fails the reader and comes back as Invalid.
QXmlStreamReader::TokenType FeedReader::next()
{
    const QXmlStreamReader::TokenType t = m_xml.readNext();
    // Every Invalid passes through fail, so callers only test for Invalid and read error() later.
    switch (t) {
    case QXmlStreamReader::DTD:
        fail(QStringLiteral("document type declarations are not accepted (line %1)").arg(m_xml.lineNumber()));
        return QXmlStreamReader::Invalid;
    case QXmlStreamReader::EntityReference:
        fail(QStringLiteral("entity references are not accepted (line %1)").arg(m_xml.lineNumber()));
        return QXmlStreamReader::Invalid;
    case QXmlStreamReader::Invalid:
        // A document that ends before any element starts is reported as having no root element,
        // rather than with the parser's message.
        if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_rootSeen)
            fail(QStringLiteral("no root element"));
        else
            fail(QStringLiteral("%1 (line %2, column %3)")
                     .arg(m_xml.errorString())
                     .arg(m_xml.lineNumber())
                     .arg(m_xml.columnNumber()));
        return QXmlStreamReader::Invalid;
    default:
        return t;
    }
}

bool FeedReader::nextCar(FeedNode &car)
{
    // m_depth tracks where the reader stands between cars: 0 before the root, 1 inside it, 2
    // inside cars. readElement consumes an element through its end tag, so only the root and cars
    // change m_depth.
    while (!m_done) {
        switch (next()) {
        case QXmlStreamReader::StartElement:
            if (m_depth == 0) {
                m_rootSeen = true;
                // The root's name picks the feed family; the head elements collected in m_head
                // later give sourceName.
                m_family = familyForRoot(m_xml.name().toString());
                if (!m_family)
                    return fail(QStringLiteral("unknown feed \"%1\"").arg(m_xml.name().left(64).toString()));
                m_head.name = m_xml.name().toString();
                m_depth = 1;
            } else if (m_depth == 1 && m_xml.name() == QLatin1String("cars") && !m_carsSeen) {
                m_carsSeen = m_inCars = true;
                m_depth = 2;
            } else if (m_depth == 1 && m_xml.name() != QLatin1String("cars") && m_head.children.size() < 64) {
                m_head.children.emplace_back();
                if (!readElement(m_head.children.back(), 2, 256, 64 * 1024))
                    return false;
            } else if (m_depth == 2 && m_inCars && m_xml.name() == QLatin1String("car")) {
                // car is reset so nothing of the previous car remains; a car that fails partway
                // returns false with the error set.
                car = FeedNode();
                return readElement(car, 3, kMaxCarElements, kMaxCarText);
            } else {
                FeedNode skipped; // read through, not kept, so that its faults are found
                if (!readElement(skipped, m_depth + 1, 1, 0))
                    return false;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (m_depth == 2)
                m_inCars = false;
            --m_depth;
            break;
        case QXmlStreamReader::Invalid:
            return false;
        // A normal end returns false with error() still empty; a missing root or cars element is
        // reported as a failure.
        case QXmlStreamReader::EndDocument:
            m_done = true;
            if (!m_rootSeen)
                return fail(QStringLiteral("no root element"));
            if (!m_carsSeen)
                return fail(QStringLiteral("no \"cars\" element"));
            return false;
        default:
            break;
        }
    }
    return false;
}

FeedDocument readFeed(const QByteArray &bytes)
{
    FeedDocument doc;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The scan runs first, so an oversized piece or a DTD is refused before QXmlStreamReader sees
    // it.
    const FeedScan scan = scanFeed(buffer);
    if (!scan.error.isEmpty()) {
        doc.error = scan.error;
        return doc;
    }
    FeedReader reader(&buffer);
    FeedNode cars;
    cars.name = QStringLiteral("cars");
    FeedNode car;
    // The cars are gathered under a new "cars" node; head elements are not carried into the
    // document.
    while (reader.nextCar(car))
        cars.children.push_back(std::move(car));
    if (!reader.error().isEmpty()) {
        doc.error = reader.error();
        return doc;
    }
    // An empty error means the reader reached the document's end after a root of a known family,
    // so family is set here.
    doc.family = reader.family();
    doc.sourceName = reader.sourceName();
    doc.root.name = doc.family->rootName();
    doc.root.children.push_back(std::move(cars));
    return doc;
}

std::vector<FeedCar> feedCars(const FeedDocument &doc)
{
    std::vector<FeedCar> cars;
    // The FeedCar entries point into doc, which must outlive them; a failed document gives an
    // empty list.
    const FeedNode *list = doc.ok() ? doc.root.child(u"cars") : nullptr;
    if (!list)
        return cars;
    cars.reserve(list->children.size());
    for (const FeedNode &car : list->children)
        cars.push_back(feedCar(car));
    return cars;
}
