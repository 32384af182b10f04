// The portal client's wire format: answers decoded (and their faults),
// numbers cleaned, cookies, masking, and the exact bytes and headers that
// reach a recording server.
#include "portalfixture.h"

#include "core/tfinfo.h"
#include "portal/portalwire.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTcpServer>
#include <QTimer>

namespace {

// One decoding case: the answer text, the name/value pairs it must yield, and the faults it must
// report, each given as the text that could not be decoded and its 1-based position within the
// value.
struct DecodeCase {
    const char *answer;
    std::vector<std::pair<const char *, const char *>> values;
    std::vector<std::pair<const char *, int>> faults; // offending characters, position
};

TEST(PortalWire, AnswersDecodeIntoValuesAndReportUndecodableOnes)
{
    // Traced: %-escapes and '+' decode. A '%' not followed by two hex digits stays as written and
    // is reported, so "50%" gives "%" at position 3. "%%" is a literal '%'. Names match in any
    // case, and the first of "a" and "A" wins. A bare name gets an empty value. CR and LF separate
    // pairs as ';' does, and pairs without a name are dropped. Only the first '=' splits, so
    // "eq=a=b" keeps "a=b".
    const DecodeCase cases[] = {
        {"result=0;uid=4711;name=Auto+Nov%e1k", {{"result", "0"}, {"uid", "4711"}, {"name", "Auto Novák"}}, {}},
        {"result=1;msg=50%", {{"result", "1"}, {"msg", "50%"}}, {{"%", 3}}},
        {"msg=%zz;x=1", {{"msg", "%zz"}, {"x", "1"}}, {{"%zz", 1}}},
        {"msg=100%%+sure", {{"msg", "100% sure"}}, {}},
        {"a=1;A=2;b", {{"a", "1"}, {"b", ""}}, {}},
        {"result=0\r\nuid=5\n;=nameless;;", {{"result", "0"}, {"uid", "5"}}, {}},
        {"eq=a=b", {{"eq", "a=b"}}, {}},
    };
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.answer);
        NameValueList values;
        const QList<portal::DecodeFault> faults = portal::decodeAnswer(QByteArray(c.answer), values);
        // The count catches extra pairs that the per-name checks below would miss.
        ASSERT_EQ(values.size(), int(c.values.size()));
        for (const auto &[name, value] : c.values)
            EXPECT_EQ(values.value(QString::fromUtf8(name)), QString::fromUtf8(value)) << name;
        ASSERT_EQ(faults.size(), qsizetype(c.faults.size()));
        for (size_t i = 0; i < c.faults.size(); ++i) {
            EXPECT_EQ(faults[i].characters, QString::fromLatin1(c.faults[i].first));
            EXPECT_EQ(faults[i].position, c.faults[i].second);
        }
    }
}

TEST(PortalWire, NumberCleanKeepsDigitsOneCommaAndALeadingSign)
{
    // Traced: the first '.' or ',' becomes the one decimal comma and later ones are dropped, so
    // "1.000.000" gives "1,000000". A sign survives only in front and only once, so "+-5" gives
    // "+5" and "12-3" gives "123". Any other character is dropped.
    const std::pair<const char *, const char *> cases[] = {
        {" -1.234,5 Kč", "-1,2345"}, {"abc", ""}, {"12-3", "123"}, {"+-5", "+5"},
        {"1.000.000", "1,000000"},   {"", ""},    {"--", "-"},     {"7 x", "7"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(portal::numberClean(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    // With the number flag set, a value with no digits becomes "0"; without it, single, double and
    // back quotes are removed.
    EXPECT_EQ(portal::answerValueClean(QStringLiteral("abc"), true), QStringLiteral("0"));
    EXPECT_EQ(portal::answerValueClean(QStringLiteral("it's \"q\" `x`"), false), QStringLiteral("its q x"));
}

TEST(PortalWire, CookiesAreReplacedByNameAndSentAsOneLine)
{
    portal::Cookies cookies;
    // Only Set-Cookie lines count, whatever their case; spaces around name and value are trimmed,
    // and attributes after ';' are dropped.
    portal::mergeSetCookies(cookies, {"Set-Cookie: a=1", "Content-Type: text/plain", "set-cookie:  b = 2 ; path=/"});
    // A cookie already held is replaced in place, so a stays first with the value 3; a line
    // without '=' adds nothing.
    portal::mergeSetCookies(cookies, {"SET-COOKIE: a=3; HttpOnly", "Set-Cookie: novalue"});
    ASSERT_EQ(cookies.size(), 2);
    EXPECT_EQ(cookies[0], std::make_pair(QStringLiteral("a"), QStringLiteral("3")));
    EXPECT_EQ(cookies[1], std::make_pair(QStringLiteral("b"), QStringLiteral("2")));
    // Each cookie is written as "name=value; ", trailing separator included; no cookies give an
    // empty header.
    EXPECT_EQ(portal::cookieHeader(cookies), "a=3; b=2; ");
    EXPECT_EQ(portal::cookieHeader({}), "");
}

TEST(PortalWire, PasswordsAreMaskedInValuesAndRawTexts)
{
    // Any name containing password, in any case, has its value replaced by one '*' per character.
    EXPECT_EQ(portal::maskedValue(QStringLiteral("password"), QStringLiteral("tajne")), QStringLiteral("*****"));
    EXPECT_EQ(portal::maskedValue(QStringLiteral("PasswordNew"), QStringLiteral("x")), QStringLiteral("*"));
    // For export.draven, only the part after '|' is masked.
    EXPECT_EQ(portal::maskedValue(QStringLiteral("export.draven"), QStringLiteral("jan|heslo")), QStringLiteral("jan|*****"));
    EXPECT_EQ(portal::maskedValue(QStringLiteral("login"), QStringLiteral("jan")), QStringLiteral("jan"));
    const QByteArray body = "command=login&login=jan&password=p%26ss%3dw%2brd%25&uid=77";
    // The wire text is masked to the decoded length: "p%26ss%3dw%2brd%25" decodes to ten
    // characters, so ten stars replace it.
    const QByteArray masked = portal::maskedWireText(body);
    EXPECT_EQ(masked, "command=login&login=jan&password=**********&uid=77");
    // Answers are masked too, with a password value ending at ';' or a line break, so "abc" gives
    // three stars and passwordnew's "de" gives two.
    EXPECT_EQ(portal::maskedWireText("result=0;password=abc;passwordnew=de\nx=1"),
              "result=0;password=***;passwordnew=**\nx=1");
}

TEST(PortalWire, PragueTimeBecomesUtcWithSummerAndWinterTime)
{
    // The input is day.month.year hour:minute in Prague time; the offset to UTC follows summer and
    // winter time, and the shift can move the date back by a day.
    const std::pair<const char *, const char *> cases[] = {
        {"14.06.2007 10:05", "2007-06-14T08:05:00Z"}, // summer time, UTC+2
        {"14.01.2007 10:05", "2007-01-14T09:05:00Z"}, // winter time, UTC+1
        {"01.07.2024 00:30", "2024-06-30T22:30:00Z"}, // just after midnight in summer: the day before
        {"xx.01.2024 12:00", "2024-01-01T11:00:00Z"}, // a field that is not a number counts as 1
    };
    for (const auto &[prague, utc] : cases)
        EXPECT_EQ(portal::pragueTimeToUtc(QString::fromLatin1(prague)).toString(Qt::ISODate), QString::fromLatin1(utc)) << prague;
    // An impossible date or hour gives an invalid result, not a rolled-over one.
    EXPECT_FALSE(portal::pragueTimeToUtc(QStringLiteral("31.02.2024 10:00")).isValid());
    EXPECT_FALSE(portal::pragueTimeToUtc(QStringLiteral("01.01.2024 25:00")).isValid());
}

TEST(PortalWire, ProxyPortIsANumberOrZero)
{
    // Surrounding spaces are trimmed; anything else that is not a number, an empty setting, or a
    // value beyond the 16-bit port range gives 0.
    EXPECT_EQ(portal::proxyPortFromSetting(QStringLiteral("x8080")), 0);
    EXPECT_EQ(portal::proxyPortFromSetting(QStringLiteral(" 8080 ")), 8080);
    EXPECT_EQ(portal::proxyPortFromSetting(QString()), 0);
    EXPECT_EQ(portal::proxyPortFromSetting(QStringLiteral("70000")), 0);
}

TEST(PortalWire, ListAnswersTreatNodataAsEmpty)
{
    // The literal answer nodata and a blank answer both mean no lines; blank lines in between are
    // dropped, and both CRLF and LF end a line.
    EXPECT_TRUE(portal::listLines("nodata").isEmpty());
    EXPECT_TRUE(portal::listLines(" \r\n").isEmpty());
    EXPECT_EQ(portal::listLines("a=1\r\n\r\nb=2\n"), (QList<QByteArray>{"a=1", "b=2"}));
}

// ---------------------------------------------------------------- over the wire

using Transport = PortalFixture;

TEST_F(Transport, EveryValueIsFormEncodedAndTheHeadersAreTheProgramsOwn)
{
    // requestSet on a name already present replaces its value but keeps its place, so command
    // stays first with login2.
    client->requestClear();
    client->requestSet(QStringLiteral("command"), QStringLiteral("login"));
    client->requestSet(QStringLiteral("password"), QStringLiteral("a&b=c+d%e f"));
    client->requestSet(QStringLiteral("name"), QStringLiteral("Žluťoučký kůň, s.r.o."));
    client->requestSet(QStringLiteral("command"), QStringLiteral("login2")); // replaces, keeps its place
    ASSERT_EQ(client->postCommand(TfUpdate::Kind::Command), 1);
    const auto sent = commands();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    // Every value is form-encoded with lowercase hex escapes: a space becomes '+', and '&', '=',
    // '+', '%' and ',' are escaped. Characters beyond ASCII go out as single escaped bytes.
    EXPECT_EQ(sent[0].body, "command=login2&password=a%26b%3dc%2bd%25e+f&name=%8elu%9dou%e8k%fd+k%f9%f2%2c+s.r.o.");
    EXPECT_EQ(sent[0].contentType(), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent[0].header("user-agent"), "Motrix Local Programm");
    EXPECT_EQ(sent[0].header("accept"), "*/*");
    EXPECT_EQ(sent[0].header("accept-language"), "cz");
    EXPECT_TRUE(sent[0].header("referer").startsWith("Motrix v 5.00.08")) << sent[0].header("referer").toStdString();
    // No hand-set encoding: whatever Qt asks for, it also inflates.
    const QByteArray encoding = sent[0].header("accept-encoding");
    EXPECT_TRUE(encoding.isEmpty() || encoding.contains("gzip")) << encoding.toStdString();
    // No cookie header is sent before any answer has set one.
    EXPECT_TRUE(sent[0].header("cookie").isEmpty());
}

TEST_F(Transport, CookiesOfAnAnswerTravelWithEveryLaterCommand)
{
    // Two queued answers: the first sets sid and lang, and the second replaces only sid.
    TestHttpServer::Response first = TestHttpServer::text("result=0;");
    first.setCookies = {"sid=abc; path=/", "lang=cz"};
    answer(first);
    TestHttpServer::Response second = TestHttpServer::text("result=0;");
    second.setCookies = {"sid=def"};
    answer(second);
    client->requestClear();
    client->requestSet(QStringLiteral("command"), QStringLiteral("x"));
    ASSERT_EQ(client->postCommand(TfUpdate::Kind::Command), 1);
    ASSERT_EQ(client->postCommand(TfUpdate::Kind::Command), 1);
    ASSERT_EQ(client->postCommand(TfUpdate::Kind::Command), 1);
    const auto sent = commands();
    ASSERT_EQ(sent.size(), 3);
    // The first request goes out before any answer, so it carries no cookie.
    EXPECT_TRUE(sent[0].header("cookie").isEmpty());
    EXPECT_EQ(sent[1].header("cookie"), "sid=abc; lang=cz;");
    // sid takes its new value but keeps its place before lang.
    EXPECT_EQ(sent[2].header("cookie"), "sid=def; lang=cz;");
    // cookieHeader keeps the trailing space that the recorded header no longer shows.
    EXPECT_EQ(portal::cookieHeader(client->cookieList()), "sid=def; lang=cz; ");
}

TEST_F(Transport, KindSixEndsWithAmpersandAndAnUploadGoesAfterTwoLineFeeds)
{
    client->requestClear();
    client->requestSet(QStringLiteral("magazines"), QStringLiteral("M1|M2"));
    // CommandClosed puts '&' after the last pair, and '|' is escaped as %7c.
    ASSERT_EQ(client->postCommand(TfUpdate::Kind::CommandClosed), 1);
    EXPECT_EQ(lastBody(), "magazines=M1%7cM2&");

    const QString photo = env.path(QStringLiteral("Foto/p.jpg"));
    // The length is given so the bytes after the embedded NUL are kept; the content also holds its
    // own pair of line feeds.
    const QByteArray bytes("\xFF\xD8\xFF\xE0 binary\n\n\0 end", 18);
    QFile f(photo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    client->requestClear();
    client->requestSet(QStringLiteral("command"), QStringLiteral("img_upload"));
    client->requestSet(QStringLiteral("tid"), QStringLiteral("240101120000000"));
    // With a file path, the body is the encoded pairs, two line feeds, then the file's raw bytes
    // unchanged, sent as application/octet-stream.
    ASSERT_EQ(client->postCommand(TfUpdate::Kind::Command, photo), 1);
    client->requestClear();
    client->requestSet(QStringLiteral("command"), QStringLiteral("check"));
    ASSERT_EQ(client->postCommand(TfUpdate::Kind::Command), 1);
    const auto sent = commands();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[1].body, QByteArray("command=img_upload&tid=240101120000000\n\n") + bytes);
    EXPECT_EQ(sent[1].contentType(), "application/octet-stream");
    // The next request without a file goes back to the form content type.
    EXPECT_EQ(sent[2].contentType(), "application/x-www-form-urlencoded");
}

TEST_F(Transport, ALargeUploadGoesWholeWhileTheProgressIsDrawn)
{
    // A megabyte with an answer that takes its time: the progress bar is
    // drawn meanwhile and the upload must not stall under it.
    const QString file = env.path(QStringLiteral("Motrix-copy.dll"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // One MiB of data, answered only after 400 ms.
    out.write(QByteArray(1 << 20, 'm'));
    out.close();
    TestHttpServer::Response slow = TestHttpServer::text("result=0;");
    slow.delayMs = 400;
    answer(slow);
    client->requestClear();
    client->requestSet(QStringLiteral("command"), QStringLiteral("database_send"));
    QElapsedTimer t;
    t.start();
    ASSERT_EQ(client->postCommand(TfUpdate::Kind::Command, file), 1);
    // Ten seconds bounds the whole exchange, well above the answer's delay.
    EXPECT_LT(t.elapsed(), 10000);
    // Worked: the 23 bytes of "command=database_send\n\n" plus the 1048576 bytes of the file make
    // 1048599, which shows the whole file arrived.
    EXPECT_EQ(lastBody().size(), qsizetype(QByteArray("command=database_send\n\n").size()) + (1 << 20));
}

TEST_F(Transport, AFileAnswerReplacesTheFileOnlyWhenItIsWholeAndOfItsKind)
{
    const QString file = env.path(QStringLiteral("Foto/big.jpg"));
    const QByteArray old("\xFF\xD8 old photo", 12);
    // Restores the old content; the ASSERT inside leaves only this lambda.
    const auto write = [&] {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    };
    const auto content = [&] {
        QFile f(file);
        // An unreadable file reads as empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    write();
    struct Case {
        const char *what;
        QByteArray body;
        int status;
        int result;
        QString resultValue;
        bool replaced;
    };
    // Each case gives the answer body and status, postCommand's return value, the result value
    // left in impVal, and whether the file takes the body.
    const Case cases[] = {
        {"empty answer", QByteArray(), 200, 1, QString(), false},
        {"error page with status 200", "<html>Not found</html>", 200, 1, QString(), false},
        {"server error", QByteArray("\xFF\xD8 error", 8), 500, 99, QString(), false},
        {"a photo", QByteArray("\xFF\xD8 new photo", 12), 200, 1, QStringLiteral("0"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten before each case, so every case is judged against the same old bytes.
        write();
        answer(c.body, c.status);
        client->requestClear();
        client->requestSet(QStringLiteral("command"), QStringLiteral("getimg"));
        EXPECT_EQ(client->postCommand(TfUpdate::Kind::File, file), c.result);
        // Only the accepted photo sets result to "0" among the answer values; the other cases
        // leave no result.
        EXPECT_EQ(client->impVal().value(QStringLiteral("result")), c.resultValue);
        EXPECT_EQ(content(), c.replaced ? c.body : old);
    }
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(QDir(env.path(QStringLiteral("Foto"))).entryList(QDir::Files), QStringList{QStringLiteral("big.jpg")});
}

TEST_F(Transport, AFailedPostIsReportedOnceAndLeavesTheAnswerEmpty)
{
    // Status 500 with a well-formed body: the body is ignored.
    answer("result=0;uid=1", 500);
    client->requestClear();
    client->requestSet(QStringLiteral("command"), QStringLiteral("x"));
    // A failed post returns 99 and leaves no answer values, so answerValue of result is empty.
    EXPECT_EQ(client->postCommand(TfUpdate::Kind::Command), 99);
    EXPECT_EQ(client->impVal().size(), 0);
    EXPECT_EQ(client->answerValue(QStringLiteral("result")), QString());
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].caption, ts->getText(QStringLiteral("xError.ComError")));

    // A refused connection is told apart.
    QTcpServer closed;
    // Listening and then closing frees a port that nothing serves, so the next connection is
    // refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    ts->setSpec(QStringLiteral("comServer"), QStringLiteral("http://127.0.0.1:%1").arg(port));
    EXPECT_EQ(client->postCommand(TfUpdate::Kind::Command), 99);
    ASSERT_EQ(messages().size(), 2);
    // A refused connection gets its own text instead of the general one.
    EXPECT_EQ(messages()[1].text, ts->getText(QStringLiteral("xError.10061")));
}

TEST_F(Transport, AnUndecodableValueIsShownWithItsPlaceAndKeptRaw)
{
    // discount ends in a bare '%', which cannot be decoded, while name decodes.
    answer("result=0;discount=50%;name=A%e1");
    client->requestClear();
    client->requestSet(QStringLiteral("command"), QStringLiteral("x"));
    ASSERT_EQ(client->postCommand(TfUpdate::Kind::Command), 1);
    // The undecodable value is kept as received.
    EXPECT_EQ(client->answerValue(QStringLiteral("discount")), QStringLiteral("50%"));
    // Answer names are looked up in any case.
    EXPECT_EQ(client->answerValue(QStringLiteral("NAME")), QStringLiteral("Aá"));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0].caption, ts->getText(QStringLiteral("mText.Error")));
    EXPECT_TRUE(messages()[0].text.contains(QStringLiteral("50%"))) << messages()[0].text.toStdString();
    // The message names the value, the offending "%" and its position 3 within the value, as
    // decodeAnswer reports it.
    EXPECT_TRUE(messages()[0].text.contains(QStringLiteral("\"%\" na pozici 3"))) << messages()[0].text.toStdString();
}

TEST_F(Transport, NotSendingBuildsTheBodyButPostsNothing)
{
    // With these switches the body is built but nothing is posted: postCommand returns 0 and
    // leaves no answer values.
    client->setSwitches(false, true, false);
    client->requestClear();
    client->requestSet(QStringLiteral("command"), QStringLiteral("x"));
    EXPECT_EQ(client->postCommand(TfUpdate::Kind::Command), 0);
    EXPECT_TRUE(commands().isEmpty());
    EXPECT_EQ(client->impVal().size(), 0);
}

TEST_F(Transport, MappedRequestsAndAnswersFollowTheirTables)
{
    client->setSpe(QStringLiteral("tid"), QStringLiteral("T1"));
    // Traced: "$tid" takes the client's tid spec T1. A value starting with '&' is sent as the
    // literal text after it, "ice & co", escaped on the wire. "field=cName" sends an empty value
    // here. "broken" has no '=' and is skipped, so three pairs are added.
    const int n = client->requestAddMapped({QStringLiteral("tid=$tid"), QStringLiteral("mode=&ice & co"),
                                            QStringLiteral("field=cName"), QStringLiteral("broken")});
    EXPECT_EQ(n, 3);
    ASSERT_EQ(client->postCommand(TfUpdate::Kind::Command), 1);
    EXPECT_EQ(lastBody(), "tid=T1&mode=ice+%26+co&field=");

    answer("result=0;price=1.234,5 Kc;name='Auto'");
    ASSERT_EQ(client->postCommand(TfUpdate::Kind::Command), 1);
    // Answer mapping: "+price" passes the value through numberClean, giving "1,2345"; a plain name
    // copies the value with its quotes kept; "$tid" reads the tid spec, not the answer.
    const auto pairs = client->answerSetList(
        {QStringLiteral("cPrice=+price"), QStringLiteral("cName=name"), QStringLiteral("cTid=$tid")});
    ASSERT_EQ(pairs.size(), 3);
    EXPECT_EQ(pairs[0].second, QStringLiteral("1,2345"));
    EXPECT_EQ(pairs[1].second, QStringLiteral("'Auto'"));
    EXPECT_EQ(pairs[2].second, QStringLiteral("T1"));
}

TEST_F(Transport, AProxyGetsTheRequestAndBasicCredentialsOnlyWithAUser)
{
    // The recording server plays the proxy: it asks for credentials once.
    TestHttpServer proxy;
    // Plays the proxy: a request for a path containing auth that comes without Proxy-Authorization
    // gets a 407 with a Basic challenge, and everything else is accepted.
    proxy.otherwise([](const TestHttpServer::Request &r) {
        if (r.header("proxy-authorization").isEmpty() && r.path.contains(QStringLiteral("auth"))) {
            TestHttpServer::Response ask = TestHttpServer::text("auth", "text/plain");
            ask.status = 407;
            ask.headers = {{"Proxy-Authenticate", "Basic realm=\"proxy\""}};
            return ask;
        }
        return TestHttpServer::text("result=0;");
    });
    ASSERT_TRUE(proxy.start());
    ts->setSpec(QStringLiteral("comServer"), QStringLiteral("http://portal.example"));
    ts->setSetting(QStringLiteral("proxyUse"), QStringLiteral("1"));
    ts->setSetting(QStringLiteral("proxyServer"), QStringLiteral("127.0.0.1"));
    ts->setSetting(QStringLiteral("proxyPort"), QString::number(proxy.port()));
    client->requestClear();
    client->requestSet(QStringLiteral("command"), QStringLiteral("check"));
    ASSERT_EQ(client->postCommand(TfUpdate::Kind::Command), 1);
    ASSERT_EQ(proxy.requests().size(), 1);
    EXPECT_EQ(proxy.requests()[0].body, "command=check");
    // No user name is set yet, so no credentials are sent.
    EXPECT_TRUE(proxy.requests()[0].header("proxy-authorization").isEmpty());

    // Moving the command path under /auth/ makes the proxy ask for credentials.
    ts->setSetting(QStringLiteral("commServer"), QStringLiteral("/auth/command.php"));
    ts->setSetting(QStringLiteral("proxyUserName"), QStringLiteral("jan"));
    ts->setSecretSetting(QStringLiteral("proxyUserPass"), QStringLiteral("tajne"));
    ASSERT_EQ(client->postCommand(TfUpdate::Kind::Command), 1);
    const auto seen = proxy.requests();
    ASSERT_GE(seen.size(), 2);
    // After the 407 the request is repeated with "user:password" in Base64 after Basic.
    EXPECT_EQ(seen.last().header("proxy-authorization"), "Basic " + QByteArray("jan:tajne").toBase64());
    // The fixture's own server received nothing, so every request went through the proxy.
    EXPECT_TRUE(commands().isEmpty()); // nothing went round the proxy
}

TEST_F(Transport, OnlyOneExchangeRunsAtATime)
{
    TestHttpServer::Response slow = TestHttpServer::text("result=0;");
    slow.delayMs = 300;
    // The answer is held for 300 ms; the timer at 100 ms fires while postCommand is still waiting,
    // which shows that the wait processes events.
    answer(slow);
    int nested = -1;
    int nestedCheck = -1;
    bool busyDuring = false;
    QTimer::singleShot(100, [&] {
        // Inside the wait the client reports itself busy; a nested postCommand returns 0 and a
        // nested sessionCheck returns 99, and neither is sent.
        busyDuring = client->busy();
        nested = client->postCommand(TfUpdate::Kind::Command);
        nestedCheck = client->sessionCheck(1);
    });
    client->requestClear();
    client->requestSet(QStringLiteral("command"), QStringLiteral("x"));
    EXPECT_EQ(client->postCommand(TfUpdate::Kind::Command), 1);
    EXPECT_TRUE(busyDuring);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(nestedCheck, 99);
    EXPECT_EQ(commands().size(), 1);
    // Once the first exchange has ended, a check goes through.
    EXPECT_EQ(client->sessionCheck(1), 1); // free again
}

TEST_F(Transport, TheDiagnosticWindowMasksPasswordsOfRequestsAndAnswers)
{
    // Both the answer and the request carry a password.
    answer("result=0;password=answered-secret;uid=9");
    client->requestClear();
    client->requestSet(QStringLiteral("command"), QStringLiteral("login"));
    client->requestSet(QStringLiteral("password"), QStringLiteral("sent-secret"));
    ASSERT_EQ(client->postCommand(TfUpdate::Kind::Command), 1);
    client->showDiagnostics();
    QString everything;
    // Gathers every cell of every table and the text of every text box in the diagnostic window.
    for (QTableWidget *t : client->findChildren<QTableWidget *>())
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                if (t->item(r, c))
                    everything += t->item(r, c)->text() + '\n';
    for (QPlainTextEdit *m : client->findChildren<QPlainTextEdit *>())
        everything += m->toPlainText() + '\n';
    EXPECT_FALSE(everything.contains(QStringLiteral("secret"))) << everything.toStdString();
    // Eleven stars, the length of sent-secret, show the request's password masked rather than
    // dropped; uid=9 shows that other values stay readable.
    EXPECT_TRUE(everything.contains(QStringLiteral("***********"))) << everything.toStdString();
    EXPECT_TRUE(everything.contains(QStringLiteral("uid=9")));
    // Closes the window that showDiagnostics opened.
    client->hide();
}

} // namespace
