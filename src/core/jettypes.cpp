/*
 * Translates column definitions written with Jet type words into SQLite DDL, and splits Jet-style
 * value lists. parseJet splits a definition into its type word, parenthesised arguments and
 * trailing clauses. translatedBase maps the word to a SQLite type, and translate joins that with
 * the clauses, giving the definition back unchanged when the word is unknown. createTableSql
 * builds a whole CREATE TABLE from these and makes the first counter column the row key.
 * jetLiteralList and jetUpdateValues split comma-separated value texts and share readQuoted for
 * quoted items.
 */
#include "core/jettypes.h"

#include <QRegularExpression>

namespace {

struct JetType {
    bool parsed = false;
    QString base;   // upper case type word
    QString args;   // text between the parentheses, blanks removed
    QString rest;   // trailing clauses (NOT NULL, DEFAULT x)
};

// Example: "text( 50 ) not null with compression" gives base "TEXT", args "50" and rest "not
// null", and "Decimal(10, 2)" gives args "10,2". An empty definition, or one not starting with a
// letter or underscore, leaves parsed false.
JetType parseJet(const QString &definition)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*(?:\\(([^)]*)\\))?\\s*(.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    JetType t;
    const auto m = re.match(definition);
    if (!m.hasMatch())
        return t;
    t.parsed = true;
    t.base = m.captured(1).toUpper();
    t.args = m.captured(2).simplified().remove(QLatin1Char(' '));
    QString rest = m.captured(3).trimmed();
    // Jet's text compression attribute means nothing elsewhere.
    static const QRegularExpression compression(QStringLiteral("\\bWITH\\s+COMP(RESSION)?\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
    rest.remove(compression);
    t.rest = rest.simplified();
    return t;
}

bool isCounterWord(const QString &base)
{
    return base == QLatin1String("COUNTER") || base == QLatin1String("AUTOINCREMENT")
        || base == QLatin1String("IDENTITY");
}

// The translated type without trailing clauses; empty when the type is unknown.
QString translatedBase(const JetType &t, bool counterAsKey)
{
    const QString &b = t.base;
    auto is = [&b](std::initializer_list<const char *> names) {
        for (const char *n : names)
            if (b == QLatin1String(n))
                return true;
        return false;
    };
    // A missing, zero, negative or non-numeric width gives 255: "VARCHAR(40)" becomes TEXT(40) and
    // "TEXT" becomes TEXT(255).
    if (is({"TEXT", "VARCHAR", "CHAR", "CHARACTER", "STRING", "NVARCHAR", "NCHAR", "ALPHANUMERIC"})) {
        bool ok = false;
        const int width = t.args.toInt(&ok);
        return QStringLiteral("TEXT(%1)").arg(ok && width > 0 ? width : 255);
    }
    if (is({"MEMO", "LONGTEXT", "LONGCHAR", "NOTE", "NTEXT"}))
        return QStringLiteral("LONGTEXT");
    if (is({"INTEGER", "LONG", "INT", "INTEGER4"}))
        return QStringLiteral("INTEGER");
    if (is({"SMALLINT", "SHORT", "INTEGER2"}))
        return QStringLiteral("SMALLINT");
    if (is({"BYTE", "TINYINT", "INTEGER1"}))
        return QStringLiteral("TINYINT");
    // FLOAT itself is in the next group, so "FLOAT" becomes DOUBLE while "SINGLE" becomes FLOAT.
    if (is({"SINGLE", "REAL", "FLOAT4", "IEEESINGLE"}))
        return QStringLiteral("FLOAT");
    if (is({"DOUBLE", "FLOAT", "FLOAT8", "IEEEDOUBLE", "NUMBER"}))
        return QStringLiteral("DOUBLE");
    if (is({"CURRENCY", "MONEY"}))
        return QStringLiteral("DECIMAL(19,4)");
    // Arguments pass through as given: "NUMERIC(10,2)" gives DECIMAL(10,2).
    if (is({"DECIMAL", "NUMERIC", "DEC"}))
        return t.args.isEmpty() ? QStringLiteral("DECIMAL(18,0)") : QStringLiteral("DECIMAL(%1)").arg(t.args);
    if (is({"DATETIME", "DATE", "TIME", "TIMESTAMP"}))
        return QStringLiteral("DATETIME");
    if (is({"YESNO", "BIT", "LOGICAL", "LOGICAL1", "BOOLEAN"}))
        return QStringLiteral("BOOLEAN");
    if (is({"LONGBINARY", "OLEOBJECT", "GENERAL", "BINARY", "VARBINARY", "IMAGE"}))
        return QStringLiteral("BLOB");
    if (isCounterWord(b))
        return counterAsKey ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT") : QStringLiteral("INTEGER");
    return {};
}

QString translate(const QString &jetDefinition, bool counterAsKey)
{
    const QString def = jetDefinition.trimmed();
    const JetType t = parseJet(def);
    // An unparsed or unknown definition comes back trimmed but otherwise as given, with its
    // clauses and compression attribute kept. Example: "COUNTER NOT NULL" with counterAsKey gives
    // "INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL".
    if (!t.parsed)
        return def;
    const QString base = translatedBase(t, counterAsKey);
    if (base.isEmpty())
        return def;
    return t.rest.isEmpty() ? base : base + QLatin1Char(' ') + t.rest;
}

} // namespace

QString sqliteColumnType(const QString &jetDefinition)
{
    return translate(jetDefinition, true);
}

// Same translation, but a counter becomes a plain INTEGER without a key; createTableSql uses this
// for every column except the first counter.
QString sqliteAddColumnType(const QString &jetDefinition)
{
    return translate(jetDefinition, false);
}

// Counter words with arguments count too, so "COUNTER(1,1)" gives true.
bool isJetCounter(const QString &jetDefinition)
{
    const JetType t = parseJet(jetDefinition);
    return t.parsed && isCounterWord(t.base);
}

QString quoteIdentifier(const QString &name)
{
    QString n = name;
    // Doubling embedded quotes keeps the name one identifier: a"b becomes "a""b".
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QString createTableSql(const QString &table, const QVector<JetColumnDef> &columns, const QString &primaryKey)
{
    // The first counter becomes the row key; further ones are plain integers.
    int counter = -1;
    for (int i = 0; i < columns.size(); ++i)
        if (isJetCounter(columns[i].definition)) {
            counter = i;
            break;
        }
    // The counter holds the key itself only when its name matches primaryKey ignoring case. A
    // later counter named as the key does not count and becomes a plain INTEGER.
    const bool keyIsCounter = counter >= 0 && !primaryKey.isEmpty()
        && columns[counter].name.compare(primaryKey, Qt::CaseInsensitive) == 0;

    QStringList parts;
    for (int i = 0; i < columns.size(); ++i) {
        const JetColumnDef &c = columns[i];
        QString type;
        if (i == counter) {
            const JetType t = parseJet(c.definition);
            // A SQLite table has at most one PRIMARY KEY, so the first counter takes it either
            // way; when it is also the named key, it gets the constraint name key + "_primaryKey".
            // Its arguments are dropped and its trailing clauses kept.
            type = keyIsCounter
                ? QStringLiteral("INTEGER CONSTRAINT %1 PRIMARY KEY AUTOINCREMENT")
                      .arg(quoteIdentifier(c.name + QLatin1String("_primaryKey")))
                : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
            if (!t.rest.isEmpty())
                type += QLatin1Char(' ') + t.rest;
        } else {
            type = sqliteAddColumnType(c.definition);
        }
        parts << quoteIdentifier(c.name) + QLatin1Char(' ') + type;
    }
    // A key on another column becomes UNIQUE when a counter already holds PRIMARY KEY. Example:
    // columns id COUNTER and code TEXT(10) with key "code" give "id" INTEGER PRIMARY KEY
    // AUTOINCREMENT, "code" TEXT(10), CONSTRAINT "code_primaryKey" UNIQUE ("code").
    if (!primaryKey.isEmpty() && !keyIsCounter) {
        parts << QStringLiteral("CONSTRAINT %1 %2 (%3)")
                     .arg(quoteIdentifier(primaryKey + QLatin1String("_primaryKey")),
                          counter >= 0 ? QStringLiteral("UNIQUE") : QStringLiteral("PRIMARY KEY"),
                          quoteIdentifier(primaryKey));
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(table), parts.join(QLatin1String(", ")));
}

QString createIndexSql(const QString &indexName, const QString &table, const QString &column)
{
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
        .arg(quoteIdentifier(indexName), quoteIdentifier(table), quoteIdentifier(column));
}

namespace {

// Reads a quoted item starting at text[i] (the quote); i ends after the closing quote.
bool readQuoted(const QString &text, int &i, QString &out)
{
    // Either quote character works and also serves as its own escape, so 'it''s' reads as it's.
    // Returns false when the text ends before the closing quote, leaving out with everything after
    // the opening quote.
    const QChar q = text.at(i);
    ++i;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == q) {
            if (i + 1 < text.size() && text.at(i + 1) == q) {
                out += q;
                i += 2;
                continue;
            }
            ++i;
            return true;
        }
        out += c;
        ++i;
    }
    return false;
}

QVariant bareLiteral(const QString &word)
{
    // Conversion order: empty or NULL becomes a null value, TRUE and FALSE (any case) become 1 and
    // 0, then a whole number, then a floating-point number. Anything else stays text, so "2.5" is
    // a double and "abc" a string.
    if (word.isEmpty() || word.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return QVariant();
    if (word.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
        return 1;
    if (word.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
        return 0;
    bool ok = false;
    const qlonglong n = word.toLongLong(&ok);
    if (ok)
        return n;
    const double d = word.toDouble(&ok);
    if (ok)
        return d;
    return word;
}

} // namespace

QVariantList jetLiteralList(const QString &text, bool *ok)
{
    QVariantList values;
    bool good = true;
    // Blank text gives an empty list, not one null item.
    if (text.trimmed().isEmpty()) {
        if (ok)
            *ok = true;
        return values;
    }
    int i = 0;
    const int n = int(text.size());
    // Example: 'a,b', 5, , TRUE gives "a,b", 5, null and 1. A trailing comma adds a final null, so
    // "1," gives 1 and null. An unclosed quoted item still keeps its text, but *ok becomes false.
    while (true) {
        while (i < n && text.at(i).isSpace())
            ++i;
        QVariant value;
        if (i < n && (text.at(i) == QLatin1Char('"') || text.at(i) == QLatin1Char('\''))) {
            QString s;
            if (!readQuoted(text, i, s))
                good = false;
            value = s;
            // Anything between the closing quote and the next comma is ignored.
            while (i < n && text.at(i) != QLatin1Char(','))
                ++i;
        } else {
            const int start = i;
            while (i < n && text.at(i) != QLatin1Char(','))
                ++i;
            value = bareLiteral(text.mid(start, i - start).trimmed());
        }
        values << value;
        if (i >= n)
            break;
        ++i; // the comma
    }
    if (ok)
        *ok = good;
    return values;
}

// Only double quotes are recognised here, and quoted items lose their quotes. Example: a "b c" ,d
// gives a, "b c" and d, and a trailing comma adds a final empty item. Blank text gives an empty
// list.
QStringList jetUpdateValues(const QString &text)
{
    // Items are separated by a comma and/or blanks; two commas in a row give
    // an empty item.
    QStringList out;
    const int n = int(text.size());
    int i = 0;
    auto skipBlanks = [&]() {
        while (i < n && text.at(i).isSpace())
            ++i;
    };
    skipBlanks();
    if (i >= n)
        return out;
    while (true) {
        QString item;
        if (text.at(i) == QLatin1Char('"')) {
            // An unclosed quote makes the item hold the rest of the text.
            readQuoted(text, i, item);
            // A word glued to the closing quote belongs to the item.
            while (i < n && !text.at(i).isSpace() && text.at(i) != QLatin1Char(','))
                item += text.at(i++);
        } else {
            while (i < n && !text.at(i).isSpace() && text.at(i) != QLatin1Char(','))
                item += text.at(i++);
        }
        out << item;
        skipBlanks();
        if (i >= n)
            break;
        if (text.at(i) == QLatin1Char(',')) {
            ++i;
            skipBlanks();
            if (i >= n) {
                out << QString();
                break;
            }
        }
    }
    return out;
}
