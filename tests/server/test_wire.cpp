// The server's side of the wire: command bodies read strictly, answers written
// so that the program's decoding gets every value back.
#include "wire.h"

#include "platform/codec.h"

#include <gtest/gtest.h>

namespace {

std::string s(const QString &t) { return t.toStdString(); }

QString joined(const wire::Pairs &pairs)
{
    QStringList out;
    for (const auto &p : pairs)
        out << p.first + QLatin1Char('=') + p.second;
    return out.join(QLatin1Char('|'));
}

TEST(WireRequest, FormBodiesAreReadOrRefusedAsAWhole)
{
    struct Case {
        const char *name;
        QByteArray body;
        const char *params; // "|"-joined; nullptr: refused
    };
    const QByteArray many = QByteArray("a=1&").repeated(wire::kMaxParams + 1);
    const Case cases[] = {
        {"plain", "command=login&login=dealer&password=a%26b%3dc%2b", "command=login|login=dealer|password=a&b=c+"},
        {"code page", "model=%8akoda+Octavia&note=%e1%9e", "model=Škoda Octavia|note=áž"},
        {"upper-case escapes", "x=%C1", "x=Á"},
        {"placement's last &", "command=inzerce&ids=1%3b2&", "command=inzerce|ids=1;2"},
        {"no value", "command=check&flag", "command=check|flag="},
        {"repeated name keeps both", "a=1&a=2", "a=1|a=2"},
        {"empty body", "", ""},
        {"bad escape", "password=50%zz", nullptr},
        {"cut escape", "password=50%4", nullptr},
        {"raw blank", "model=Skoda Octavia", nullptr},
        {"raw code page byte", "model=\x8a", nullptr},
        {"line break", "a=1\nb=2", nullptr},
        {"no name", "=x&command=check", nullptr},
        {"name too long", QByteArray(wire::kMaxNameLength + 1, 'n') + "=1", nullptr},
        {"too many parameters", many, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const wire::Request r = wire::parseRequest(c.body, false);
        if (!c.params) {
            EXPECT_FALSE(r.ok());
            EXPECT_TRUE(r.params.isEmpty()) << "nothing half read";
            continue;
        }
        EXPECT_TRUE(r.ok()) << s(r.error);
        EXPECT_EQ(s(joined(r.params)), c.params);
    }
    const wire::Request login = wire::parseRequest("command=login&login=dealer", false);
    EXPECT_EQ(s(login.value(QStringLiteral("login"))), "dealer");
    EXPECT_TRUE(login.has(QStringLiteral("command")));
    EXPECT_FALSE(login.has(QStringLiteral("Command"))) << "names are exact";
}

TEST(WireRequest, AnUploadCarriesItsBytesAfterTheBlankLine)
{
    const QByteArray jpeg("\xff\xd8\xff\xe0\n\n&=%\x00\xff\xd9", 11);
    const wire::Request r = wire::parseRequest("command=img_upload&tid=5\n\n" + jpeg, true);
    ASSERT_TRUE(r.ok()) << s(r.error);
    EXPECT_EQ(s(joined(r.params)), "command=img_upload|tid=5");
    EXPECT_TRUE(r.hasFile);
    EXPECT_EQ(r.file, jpeg) << "the bytes stay as they are, blank lines inside them too";
    EXPECT_FALSE(wire::parseRequest("command=img_upload&tid=5", true).ok()) << "no blank line, no file";
}

TEST(WireAnswer, EveryValueComesBackThroughTheProgramsDecoding)
{
    const wire::Pairs values = {{"result", "0"}, {"uid", "D-77"}, {"msg", QStringLiteral("a;b=c 50% ž\nkonec")}, {"empty", ""}};
    const QByteArray text = wire::answer(values);
    EXPECT_EQ(text.count(';'), 3) << text.toStdString();
    EXPECT_FALSE(text.contains('\n'));
    // As the program reads it: pairs by ";", the name before the first "=", the value decoded.
    wire::Pairs read;
    for (const QByteArray &pair : text.split(';')) {
        const qsizetype eq = pair.indexOf('=');
        read.append({QString::fromLatin1(pair.left(eq)), cp1250::formDecode(pair.mid(eq + 1))});
    }
    EXPECT_EQ(read, values);
}

} // namespace
