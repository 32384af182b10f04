/*
 * Compares XML table descriptions found in a folder with the columns the database reports, writes
 * such descriptions from the database, and shows the comparison in a dialog. providerType maps
 * each declared column type to a type code from kTypes; the descriptions name types by name or by
 * code, so both sides are compared by code. TableDescComparer gathers one TableDescResult:
 * compareFolder reads each matching file, compareDocument parses it, and compareTable merges the
 * described fields into the database's rows with a four-mark status. Errors become rows of their
 * own as well as messages. TxTableDesc runs the comparison or the writing for its folder and
 * colours the cells that differ.
 */
#include "core/txtabledesc.h"

#include "core/app.h"
#include "core/textformat.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlIndex>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// Width the provider gives a memo (and a text without a width).
const QString kMemoWidth = QStringLiteral("536870910");
// Width of a binary object.
const QString kBinaryWidth = QStringLiteral("1073741823");

// A provider type: the name descriptions use, its code, and a kind letter (N number, D date-time,
// S text or binary, G guid, A automatic number).
struct TypeEntry {
    const char *name;
    const char *code;
    char kind;
};

// Lookups go by code or by name, ignoring case; the automatic number has a code of its own, so it
// compares as different from a plain integer.
const TypeEntry kTypes[] = {
    {"smallint", "2", 'N'},   {"integer", "3", 'N'},      {"single", "4", 'N'},      {"double", "5", 'N'},
    {"currency", "6", 'N'},   {"datetime", "7", 'D'},     {"bit", "11", 'N'},        {"byte", "17", 'N'},
    {"guid", "72", 'G'},      {"varbinary", "128", 'S'},  {"varchar", "130", 'S'},   {"decimal", "131", 'N'},
    {"autoincrement", "3x", 'A'},
};

// Linear search; null for an unknown code, which callers turn into kind '?' or an empty name.
const TypeEntry *entryOfCode(const QString &code)
{
    for (const TypeEntry &e : kTypes)
        if (code.compare(QLatin1String(e.code), Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

ProviderType typeOf(const char *code, const QString &size)
{
    const TypeEntry *e = entryOfCode(QLatin1String(code));
    // An unknown code keeps its text and gets kind '?'.
    return {QLatin1String(code), QLatin1Char(e ? e->kind : '?'), size};
}

bool isOneOf(const QString &word, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (word == QLatin1String(n))
            return true;
    return false;
}

// Texts of this tool: the dictionary's when it is loaded, else the fallback.
QString getTextQuiet(const QString &key)
{
    return app().ts ? app().ts->getTextQuiet(key) : QString();
}

QString textOr(const QString &text, const char *fallback)
{
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

QString normalizedSize(const QString &size)
{
    QString s = size;
    s.remove(QLatin1Char(' '));
    // Spaces are ignored and "0" counts as no size, so "19, 4" equals "19,4" and "0" equals "".
    return s == QLatin1String("0") ? QString() : s;
}

// Bit values as the provider and the descriptions write them.
QString bitValue(const QString &value)
{
    const QString v = value.toLower();
    // Any spelling outside these lists is compared as its lower-case text.
    if (isOneOf(v, {"1", "-1", "true", "yes", "on", "ano"}))
        return QStringLiteral("1");
    if (isOneOf(v, {"0", "false", "no", "off", "ne"}))
        return QStringLiteral("0");
    return v;
}

// A file name part made of a table name.
QString plainName(const QString &table)
{
    QString out = table;
    // Any character other than a letter, digit or underscore becomes "_": "Order Items" gives
    // "Order_Items".
    static const QRegularExpression bad(QStringLiteral("[^A-Za-z0-9_]"));
    out.replace(bad, QStringLiteral("_"));
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Types and defaults

ProviderType providerType(const QString &declaredType, bool autoNumber)
{
    // The type is simplified and upper-cased; text after the first closing parenthesis is ignored,
    // and an unclosed one leaves no arguments.
    const QString t = declaredType.simplified().toUpper();
    const qsizetype open = t.indexOf(QLatin1Char('('));
    const qsizetype close = open < 0 ? -1 : t.indexOf(QLatin1Char(')'), open + 1);
    const QString base = (open < 0 ? t : t.left(open)).trimmed();
    QString args = open < 0 || close < 0 ? QString() : t.mid(open + 1, close - open - 1);
    args.remove(QLatin1Char(' '));
    const QString width = args.section(QLatin1Char(','), 0, 0);

    // An empty declaration gets code "0" and kind '?', like unknown names at the end.
    if (base.isEmpty())
        return {QStringLiteral("0"), QLatin1Char('?'), {}};
    // Only an INTEGER declaration becomes the automatic number; a sole key of another integer type
    // gets the plain integer code.
    if (base == QLatin1String("INTEGER") && autoNumber)
        return typeOf("3x", {});
    if (isOneOf(base, {"SMALLINT", "SHORT", "INT2", "INTEGER2"}))
        return typeOf("2", QStringLiteral("5"));
    if (isOneOf(base, {"TINYINT", "BYTE", "INTEGER1"}))
        return typeOf("17", QStringLiteral("3"));
    if (isOneOf(base, {"INTEGER", "INT", "LONG", "INT4", "INTEGER4", "MEDIUMINT", "BIGINT", "INT8"}))
        return typeOf("3", QStringLiteral("10"));
    // The upgrade writes a single as FLOAT (a Jet FLOAT is a double).
    if (isOneOf(base, {"FLOAT", "SINGLE", "FLOAT4", "IEEESINGLE"}))
        return typeOf("4", QStringLiteral("7"));
    if (isOneOf(base, {"DOUBLE", "DOUBLE PRECISION", "REAL", "FLOAT8", "IEEEDOUBLE"}))
        return typeOf("5", QStringLiteral("15"));
    if (isOneOf(base, {"CURRENCY", "MONEY"}))
        return typeOf("6", QStringLiteral("19,4"));
    if (isOneOf(base, {"DECIMAL", "NUMERIC", "DEC"})) {
        // The upgrade writes a currency as DECIMAL(19,4).
        if (args == QLatin1String("19,4"))
            return typeOf("6", QStringLiteral("19,4"));
        // "DECIMAL(10, 2)" has args "10,2" and width "10", so precision 10 and scale 2 give code
        // "131" with size "10,2"; a bare "NUMERIC" gives "18,0".
        const QString precision = width.isEmpty() ? QStringLiteral("18") : width;
        const QString scale = args.contains(QLatin1Char(',')) ? args.section(QLatin1Char(','), 1, 1) : QStringLiteral("0");
        return typeOf("131", precision + QLatin1Char(',') + scale);
    }
    if (isOneOf(base, {"DATETIME", "DATE", "TIME", "TIMESTAMP"}))
        return typeOf("7", {});
    if (isOneOf(base, {"BOOLEAN", "BIT", "YESNO", "LOGICAL", "LOGICAL1"}))
        return typeOf("11", QStringLiteral("1"));
    if (isOneOf(base, {"GUID", "UNIQUEIDENTIFIER", "UUID"}))
        return typeOf("72", {});
    if (isOneOf(base, {"BLOB", "VARBINARY", "BINARY", "LONGBINARY", "IMAGE", "OLEOBJECT"}))
        return typeOf("128", width.isEmpty() ? kBinaryWidth : width);
    if (isOneOf(base, {"LONGTEXT", "MEMO", "CLOB", "NTEXT", "LONGCHAR", "NOTE"}))
        return typeOf("130", kMemoWidth);
    if (isOneOf(base, {"TEXT", "VARCHAR", "CHAR", "CHARACTER", "NVARCHAR", "NCHAR", "VARYING CHARACTER",
                       "NATIVE CHARACTER"}))
        // A text without a width has no limit in SQLite: a memo.
        return typeOf("130", width.isEmpty() ? kMemoWidth : width);

    // Other names by SQLite's affinity rules.
    if (base.contains(QLatin1String("INT")))
        return typeOf("3", QStringLiteral("10"));
    // Reached only when the name has no INT. For example, "VARYING TEXT(30)" gives code "130" with
    // size "30", and "NATIVE CLOB" gets the memo width.
    if (base.contains(QLatin1String("CHAR")) || base.contains(QLatin1String("CLOB")) || base.contains(QLatin1String("TEXT")))
        return typeOf("130", width.isEmpty() ? kMemoWidth : width);
    if (base.contains(QLatin1String("BLOB")))
        return typeOf("128", kBinaryWidth);
    if (base.contains(QLatin1String("REAL")) || base.contains(QLatin1String("FLOA")) || base.contains(QLatin1String("DOUB")))
        return typeOf("5", QStringLiteral("15"));
    // Names matching none of the rules, such as "JSON", get code "0" and kind '?'.
    return {QStringLiteral("0"), QLatin1Char('?'), {}};
}

QString codeOfTypeName(const QString &typeName)
{
    // A type name or a code is accepted in any letter case: "VarChar" and "130" both give "130";
    // anything else gives an empty code.
    const QString t = typeName.trimmed();
    for (const TypeEntry &e : kTypes)
        if (t.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0 ||
            t.compare(QLatin1String(e.code), Qt::CaseInsensitive) == 0)
            return QLatin1String(e.code);
    return {};
}

QString typeNameOfCode(const QString &code)
{
    const TypeEntry *e = entryOfCode(code.trimmed());
    return e ? QLatin1String(e->name) : QString();
}

QChar kindOfCode(const QString &code)
{
    const TypeEntry *e = entryOfCode(code.trimmed());
    return QLatin1Char(e ? e->kind : '?');
}

QString defaultAsValue(const QString &text)
{
    // Outer parentheses are stripped only while the first one closes at the very end: "((0))"
    // becomes "0", but "(1)+(2)" stays, since the depth falls to 0 at its first ")".
    QString t = text.trimmed();
    // "(0)" as some providers write an expression.
    while (t.size() >= 2 && t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) {
        int depth = 0;
        bool wraps = true;
        for (qsizetype i = 0; i < t.size() - 1; ++i) {
            depth += t.at(i) == QLatin1Char('(') ? 1 : t.at(i) == QLatin1Char(')') ? -1 : 0;
            if (depth == 0) {
                wraps = false;
                break;
            }
        }
        if (!wraps)
            break;
        t = t.mid(1, t.size() - 2).trimmed();
    }
    // NULL in any letter case means no default, the same as an empty text.
    if (t.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return {};
    if (t.size() >= 2) {
        const QChar q = t.front();
        // Matching outer quotes are removed and doubled inner ones halved: 'it''s' becomes it's.
        // Mismatched quotes stay.
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && t.back() == q) {
            QString inner = t.mid(1, t.size() - 2);
            inner.replace(QString(2, q), QString(q));
            return inner;
        }
    }
    return t;
}

bool defaultsEqual(const QString &a, const QString &b, const QString &typeCode)
{
    // typeCode is the database column's code. Both sides are reduced first, so "(0)" equals "0"
    // and "NULL" equals "".
    const QString va = defaultAsValue(a);
    const QString vb = defaultAsValue(b);
    if (va == vb)
        return true;
    // Bit defaults compare by meaning: "true" and "-1" both become "1".
    if (typeCode == QLatin1String("11"))
        return bitValue(va) == bitValue(vb);
    const QChar kind = kindOfCode(typeCode);
    // Numbers compare by value, so "0" equals "0.0"; when either side is not a number, the text
    // comparison below decides.
    if (kind == QLatin1Char('N') || kind == QLatin1Char('A')) {
        bool okA = false;
        bool okB = false;
        const double da = va.toDouble(&okA);
        const double db = vb.toDouble(&okB);
        if (okA && okB)
            return da == db;
    }
    // Texts keep their letter case; expressions (Now(), Date()) do not care.
    if (kind == QLatin1Char('S'))
        return false;
    return va.compare(vb, Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------------------
// The comparison

TableDescComparer::TableDescComparer(TD &td, TD::Connection connection) : m_td(td), m_connection(connection) {}

QVector<TableDescRow> TableDescComparer::columnRows(const QString &table) const
{
    // A column is automatic only when it is the sole primary key, and only for INTEGER
    // declarations. Automatic columns get no default, so a described default is compared with an
    // empty one. Every row's status starts empty.
    const QVector<TD::Column> columns = m_td.tableColumns(m_connection, table);
    int keys = 0;
    for (const TD::Column &c : columns)
        keys += c.primaryKey ? 1 : 0;
    QVector<TableDescRow> rows;
    rows.reserve(columns.size());
    for (const TD::Column &c : columns) {
        const ProviderType type = providerType(c.type, c.primaryKey && keys == 1);
        TableDescRow row;
        row.table = table;
        row.name = c.name;
        row.type = type.code;
        row.size = type.size;
        if (type.kind != QLatin1Char('A'))
            row.defaultValue = c.defaultValue;
        rows.append(row);
    }
    return rows;
}

void TableDescComparer::addError(const QString &fileName, const QString &message)
{
    // The message goes into the error list, which fillGrid counts, and into a grid row with the
    // file or table name in the table column.
    m_result.errors << message;
    TableDescRow row;
    row.table = fileName;
    row.name = message;
    row.status.clear();
    row.error = true;
    m_result.rows.append(row);
}

bool TableDescComparer::compareDocument(const QString &fileName, const QByteArray &xml)
{
    struct Table {
        QString name;
        QVector<TableDescRow> fields;
        QVector<TableDescIndex> indexes;
    };
    QVector<Table> tables;
    QStringList unknownTypes;
    bool inTable = false;
    bool inIndexes = false;

    // One streaming pass collects tables with their fields and index entries; element names are
    // compared in lower case, and "indexies" is accepted as well as "indexes".
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        // End tags only close the table or index sections; later elements outside a table are
        // ignored until the next table starts.
        if (reader.isEndElement()) {
            const QString element = reader.name().toString().toLower();
            if (element == QLatin1String("table"))
                inTable = false;
            else if (element == QLatin1String("indexies") || element == QLatin1String("indexes"))
                inIndexes = false;
            continue;
        }
        if (!reader.isStartElement())
            continue;
        const QString element = reader.name().toString().toLower();
        const QXmlStreamAttributes attrs = reader.attributes();
        if (element == QLatin1String("table")) {
            tables.append({attrs.value(QLatin1String("name")).toString().trimmed(), {}, {}});
            inTable = true;
            inIndexes = false;
        } else if (!inTable) {
            continue;
        } else if (element == QLatin1String("indexies") || element == QLatin1String("indexes")) {
            inIndexes = true;
        } else if (element == QLatin1String("fields")) {
            inIndexes = false;
        } else if (element == QLatin1String("field") && !inIndexes) {
            const QString name = attrs.value(QLatin1String("name")).toString().trimmed();
            const QString type = attrs.value(QLatin1String("type")).toString().trimmed();
            // Nameless fields are dropped without a message.
            if (name.isEmpty())
                continue;
            const QString code = codeOfTypeName(type);
            if (code.isEmpty()) {
                // Only fields of a known type take part.
                unknownTypes << fmt(textOr(getTextQuiet(QStringLiteral("xTableDesc.errType")),
                                           "%s: field %s has an unknown type \"%s\""),
                                    fileName, name, type);
                continue;
            }
            TableDescRow row;
            row.table = tables.last().name;
            row.name = name;
            row.type = code;
            row.size = attrs.value(QLatin1String("size")).toString().trimmed();
            // The default is kept untrimmed; defaultAsValue trims it during the comparison.
            row.defaultValue = attrs.value(QLatin1String("default")).toString();
            tables.last().fields.append(row);
        } else if (element == QLatin1String("index") && inIndexes) {
            TableDescIndex index;
            index.table = tables.last().name;
            // The name attribute, in any letter case, becomes the index name; every other
            // attribute is kept as "name=value" text in document order.
            for (const QXmlStreamAttribute &a : attrs) {
                if (a.name().compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
                    index.name = a.value().toString();
                else
                    index.attributes << a.name().toString() + QLatin1Char('=') + a.value().toString();
            }
            tables.last().indexes.append(index);
        }
    }
    if (reader.hasError()) {
        // A broken description is not compared at all: half of it would mislead.
        addError(fileName, fmt(textOr(getTextQuiet(QStringLiteral("xTableDesc.errXml")), "%s: XML error at line %d: %s"),
                               fileName, int(reader.lineNumber()), reader.errorString()));
        return false;
    }
    // Nameless tables are skipped below. A file holding only such tables is an error, like a
    // broken one, and is not counted.
    const bool named = std::any_of(tables.cbegin(), tables.cend(), [](const Table &t) { return !t.name.isEmpty(); });
    if (!named) {
        addError(fileName, fmt(textOr(getTextQuiet(QStringLiteral("xTableDesc.errNoTable")),
                                      "%s: the file describes no table"),
                               fileName));
        return false;
    }
    ++m_result.files;
    for (const Table &t : std::as_const(tables)) {
        if (t.name.isEmpty())
            continue;
        compareTable(t.name, t.fields);
        m_result.indexes += t.indexes;
    }
    // Unknown-type messages are added after the table rows, so the grid shows them below those
    // rows.
    for (const QString &message : std::as_const(unknownTypes))
        addError(fileName, message);
    return true;
}

void TableDescComparer::compareTable(const QString &table, const QVector<TableDescRow> &fields)
{
    // Starts from the database's rows. Each matched field gets "v" plus one mark each for type,
    // size and default, "v" when equal and "o" when not. A differing described value replaces the
    // database's in the row: a size 40 described as 50 shows 50, with status "vvov". Database
    // columns the file does not mention keep an empty status.
    QVector<TableDescRow> rows = columnRows(table);
    const qsizetype inDatabase = rows.size();
    // A table missing from the database gives an error row, and then every described field is
    // added as "o---".
    if (rows.isEmpty())
        addError(table, fmt(textOr(getTextQuiet(QStringLiteral("xTableDesc.errNotInDb")),
                                   "Table %s is not in the database"),
                            table));
    for (const TableDescRow &field : fields) {
        qsizetype at = -1;
        // The search stops at inDatabase, so rows appended for missing fields are never matched.
        for (qsizetype i = 0; i < inDatabase; ++i)
            if (rows.at(i).name.compare(field.name, Qt::CaseInsensitive) == 0) {
                at = i;
                break;
            }
        if (at < 0) {
            TableDescRow missing = field;
            missing.table = table;
            missing.status = QStringLiteral("o---");
            rows.append(missing);
            continue;
        }
        TableDescRow &row = rows[at];
        // The database's type is kept for the default comparison, even when the described type
        // replaces it in the row.
        const QString dbType = row.type;
        QString status = QStringLiteral("v");
        if (row.type.compare(field.type, Qt::CaseInsensitive) == 0) {
            status += QLatin1Char('v');
        } else {
            status += QLatin1Char('o');
            row.type = field.type;
        }
        if (normalizedSize(row.size) == normalizedSize(field.size)) {
            status += QLatin1Char('v');
        } else {
            status += QLatin1Char('o');
            row.size = field.size;
        }
        if (defaultsEqual(row.defaultValue, field.defaultValue, dbType)) {
            status += QLatin1Char('v');
        } else {
            status += QLatin1Char('o');
            row.defaultValue = field.defaultValue;
        }
        row.status = status;
    }
    m_result.rows += rows;
}

void TableDescComparer::compareFolder(const QString &folder, const QString &mask)
{
    // With an empty folder nothing is read, so the result stays empty.
    if (folder.trimmed().isEmpty())
        return; // not the working directory
    const QDir dir(folder);
    // Matching files are compared in name order, ignoring case, and each file's results accumulate
    // in m_result.
    const QStringList files = dir.entryList({mask.isEmpty() ? QStringLiteral("tableDesc*.txt") : mask},
                                            QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        // An unreadable file becomes an error row, and the remaining files are still compared.
        if (!file.open(QIODevice::ReadOnly)) {
            addError(name, fmt(textOr(getTextQuiet(QStringLiteral("xTableDesc.errRead")), "%s: the file cannot be read (%s)"),
                               name, file.errorString()));
            continue;
        }
        compareDocument(name, file.readAll());
    }
}

TableDescResult compareTableDescriptions(const QString &folder, const QString &mask, TD::Connection connection)
{
    // Without a data module the result is empty, which compare() reports as a folder without
    // descriptions.
    if (!app().td)
        return {};
    TableDescComparer comparer(*app().td, connection);
    comparer.compareFolder(folder, mask);
    return comparer.result();
}

// ---------------------------------------------------------------------------
// Writing descriptions

QByteArray tableDescriptionXml(TD &td, TD::Connection connection, const QString &table)
{
    // The comparer is used only for its column rows, so types, sizes and defaults are written as
    // the comparison reads the database side.
    const TableDescComparer comparer(td, connection);
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("table"));
    w.writeAttribute(QStringLiteral("name"), table);
    w.writeStartElement(QStringLiteral("fields"));
    const QVector<TD::Column> columns = td.tableColumns(connection, table);
    for (const TableDescRow &row : comparer.columnRows(table)) {
        QString type = typeNameOfCode(row.type);
        // A column with no provider code is written with its declared type in lower case.
        if (type.isEmpty()) // no provider type: the declared one, reported when compared
            for (const TD::Column &c : columns)
                if (c.name == row.name)
                    type = c.type.toLower();
        QString value = defaultAsValue(row.defaultValue);
        // Texts are written quoted, as the provider reads them.
        if (row.type == QLatin1String("130"))
            value = QLatin1Char('"') + value.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
        w.writeStartElement(QStringLiteral("field"));
        w.writeAttribute(QStringLiteral("name"), row.name);
        w.writeAttribute(QStringLiteral("type"), type);
        w.writeAttribute(QStringLiteral("size"), row.size);
        w.writeAttribute(QStringLiteral("default"), value);
        w.writeEndElement();
    }
    w.writeEndElement(); // fields
    // Written as "indexies", one of the two spellings compareDocument accepts.
    w.writeStartElement(QStringLiteral("indexies"));
    // The primary key is what the driver reports portably.
    const QSqlIndex key = td.database(connection).primaryIndex(table);
    if (!key.isEmpty()) {
        QStringList names;
        for (int i = 0; i < key.count(); ++i)
            names << key.fieldName(i);
        w.writeStartElement(QStringLiteral("index"));
        // Without a key name, the index is named after its first field, such as "cID_primaryKey".
        w.writeAttribute(QStringLiteral("name"),
                         key.name().isEmpty() ? names.first() + QLatin1String("_primaryKey") : key.name());
        w.writeAttribute(QStringLiteral("fields"), names.join(QLatin1Char(',')));
        w.writeAttribute(QStringLiteral("primary"), QStringLiteral("1"));
        w.writeAttribute(QStringLiteral("unique"), QStringLiteral("1"));
        w.writeEndElement();
    }
    w.writeEndElement(); // indexies
    w.writeEndElement(); // table
    w.writeEndDocument();
    return xml;
}

int writeTableDescriptions(const QString &folder, TD::Connection connection, QStringList *errors)
{
    // Returns the number of files written. Each failure is added to errors when a list is given,
    // and a failure on one table does not stop the others.
    TD *td = app().td;
    if (!td || !td->isConnected(connection)) {
        if (errors)
            *errors << QStringLiteral("the database is not open");
        return 0;
    }
    if (!QDir().mkpath(folder)) {
        if (errors)
            *errors << fmt(textOr(getTextQuiet(QStringLiteral("xTableDesc.errWrite")), "%s: cannot be written"), folder);
        return 0;
    }
    QStringList tables = td->database(connection).tables(QSql::Tables);
    tables.sort(Qt::CaseInsensitive);
    int written = 0;
    for (const QString &table : std::as_const(tables)) {
        // SQLite's own tables are skipped.
        if (table.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            continue;
        const QString path = paths::join(folder, QStringLiteral("tableDesc_%1.txt").arg(plainName(table)));
        // QSaveFile replaces the target only on commit, so a failed write leaves any earlier
        // description in place.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(tableDescriptionXml(*td, connection, table)) < 0 ||
            !file.commit()) {
            if (errors)
                *errors << fmt(textOr(getTextQuiet(QStringLiteral("xTableDesc.errWrite")), "%s: cannot be written"), path);
            continue;
        }
        ++written;
    }
    return written;
}

// ---------------------------------------------------------------------------
// The window

namespace {

QString windowText(const QString &key, const char *fallback)
{
    return textOr(getTextQuiet(key), fallback);
}

} // namespace

TxTableDesc::TxTableDesc(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("xTableDesc"));
    setWindowTitle(windowText(QStringLiteral("xTableDesc.Caption"), "Table descriptions"));
    resize(820, 560);
    auto *v = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    auto *label = new QLabel(windowText(QStringLiteral("xTableDesc.lbFolder"), "Folder:"), this);
    label->setObjectName(QStringLiteral("lbFolder"));
    top->addWidget(label);
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("edFolder"));
    top->addWidget(m_folder, 1);
    m_choose = new QPushButton(QStringLiteral("..."), this);
    m_choose->setObjectName(QStringLiteral("btnFolder"));
    top->addWidget(m_choose);
    m_compare = new QPushButton(windowText(QStringLiteral("xTableDesc.btnCompare"), "Porovnat"), this);
    m_compare->setObjectName(QStringLiteral("btnCompare"));
    m_compare->setDefault(true);
    top->addWidget(m_compare);
    m_write = new QPushButton(windowText(QStringLiteral("xTableDesc.btnWrite"), "Write"), this);
    m_write->setObjectName(QStringLiteral("btnWrite"));
    top->addWidget(m_write);
    v->addLayout(top);

    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("gridTableDesc"));
    // One grid column per result field, in the order fillGrid fills its cells.
    m_grid->setColumnCount(ColumnCount);
    m_grid->setHorizontalHeaderLabels({windowText(QStringLiteral("xTableDesc.colTable"), "Table"),
                                       windowText(QStringLiteral("xTableDesc.colName"), "Name"),
                                       windowText(QStringLiteral("xTableDesc.colType"), "Type"),
                                       windowText(QStringLiteral("xTableDesc.colSize"), "Size"),
                                       windowText(QStringLiteral("xTableDesc.colDefault"), "Default"),
                                       windowText(QStringLiteral("xTableDesc.colStatus"), "Status")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(ColTable, 140);
    m_grid->setColumnWidth(ColName, 180);
    m_grid->setColumnWidth(ColType, 60);
    m_grid->setColumnWidth(ColSize, 90);
    m_grid->setColumnWidth(ColDefault, 120);
    v->addWidget(m_grid, 1);

    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("lbInfo"));
    m_info->setWordWrap(true);
    v->addWidget(m_info);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(windowText(QStringLiteral("mBtn.Close"), "Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    v->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_choose, &QPushButton::clicked, this, &TxTableDesc::chooseFolder);
    connect(m_compare, &QPushButton::clicked, this, &TxTableDesc::compare);
    connect(m_write, &QPushButton::clicked, this, &TxTableDesc::writeDescriptions);
}

int TxTableDesc::showFor(const QString &folder, QWidget *parent)
{
    // With a folder, the comparison runs before the window is shown, so it opens with results.
    TxTableDesc dlg(parent);
    if (!folder.isEmpty()) {
        dlg.setFolder(folder);
        dlg.compare();
    }
    return Dialogs::instance().exec(&dlg, {QStringLiteral("inspect"), dlg.objectName(), dlg.windowTitle(), folder, 0});
}

void TxTableDesc::setFolder(const QString &folder)
{
    m_folder->setText(folder);
}

QString TxTableDesc::folder() const
{
    return m_folder->text().trimmed();
}

void TxTableDesc::chooseFolder()
{
    const QString chosen = Dialogs::instance().existingFolder(
        this, windowText(QStringLiteral("xTableDesc.txtFolderCaption"), "Folder of the table descriptions"), folder());
    // Cancelling the chooser keeps the current folder.
    if (!chosen.isEmpty())
        setFolder(chosen);
}

void TxTableDesc::compare()
{
    m_result = compareTableDescriptions(folder());
    // No rows and no files means nothing was found; a single error row then says so, rather than
    // leaving the grid empty.
    if (m_result.rows.isEmpty() && m_result.files == 0) {
        const QString message = fmt(windowText(QStringLiteral("xTableDesc.errNoFiles"), "No table descriptions in %s"),
                                    folder());
        m_result.errors << message;
        TableDescRow row;
        row.table = folder();
        row.name = message;
        row.status.clear();
        row.error = true;
        m_result.rows.append(row);
    }
    fillGrid();
}

void TxTableDesc::writeDescriptions()
{
    // An empty folder opens the chooser first; cancelling it writes nothing.
    if (folder().isEmpty())
        chooseFolder();
    if (folder().isEmpty())
        return;
    QStringList errors;
    const int written = writeTableDescriptions(folder(), TD::Main, &errors);
    QString text = fmt(windowText(QStringLiteral("xTableDesc.txtWritten"), "Files written: %d"), written);
    if (!errors.isEmpty())
        text += QLatin1Char('\n') + errors.join(QLatin1Char('\n'));
    // The written count and any errors replace the comparison summary in the info line.
    m_info->setText(text);
}

void TxTableDesc::fillGrid()
{
    // Rebuilds every row from m_result. Status marks 0 to 3 belong to the Name, Type, Size and
    // Default columns in that order, so "o---" colours only the name of a missing field and the
    // status column. Error rows are coloured across.
    static const QColor differs(255, 204, 204);
    m_grid->clearContents();
    m_grid->setRowCount(int(m_result.rows.size()));
    int fields = 0;
    int different = 0;
    for (int r = 0; r < m_result.rows.size(); ++r) {
        const TableDescRow &row = m_result.rows.at(r);
        const QString cells[ColumnCount] = {row.table, row.name, row.type, row.size, row.defaultValue, row.status};
        for (int c = 0; c < ColumnCount; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            bool marked = row.error;
            // c - ColName selects the status mark; the size test leaves database-only columns with
            // an empty status uncoloured.
            if (c >= ColName && c <= ColDefault)
                marked = marked || (row.status.size() > c - ColName && row.status.at(c - ColName) == QLatin1Char('o'));
            else if (c == ColStatus)
                marked = marked || row.status.contains(QLatin1Char('o'));
            if (marked)
                item->setBackground(differs);
            m_grid->setItem(r, c, item);
        }
        // Error rows are not counted as fields. The error count comes from m_result.errors, whose
        // messages also appear as rows.
        if (!row.error) {
            ++fields;
            different += row.status.contains(QLatin1Char('o')) ? 1 : 0;
        }
    }
    m_info->setText(fmt(windowText(QStringLiteral("xTableDesc.txtInfo"), "Files: %d, fields: %d, differences: %d, errors: %d"),
                        m_result.files, fields, different, int(m_result.errors.size())));
}
