// The portal server over HTTP on 127.0.0.1: sessions, transactions, the
// dealers kept apart, the server parameters and codebook changes, the
// dealer's database upload, and bad bodies refused without a trace.
#include "portalfixture.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <thread>

namespace portaltest {
namespace {

using Server = PortalServerTest;

// Each refused login must still answer HTTP 200 with a result code, set no cookie and leave no
// session row. Only afterwards does a correct login, with the name in upper case, have to return
// the dealer's uid and name and exactly one new session.
TEST_F(Server, LoginAnswersItsCodesAndOnlyAGoodOneStartsASession)
{
    // One refused login: the trace name, the raw form body posted without a cookie, and the result
    // code the server must answer.
    struct Case {
        const char *name;
        std::string body;
        const char *result;
    };
    const Case cases[] = {
        {"wrong password", "command=login&login=alpha&password=Heslo", "201"},
        {"unknown name", "command=login&login=nobody&password=x", "201"},
        {"password with its characters unencoded", "command=login&login=alpha&password=Heslo&uid=2+%41+%f8", "201"},
        {"account not active", "command=login&login=gamma&password=beta-pass", "205"},
        {"no password", "command=login&login=alpha", "102"},
        {"no login", "command=login&password=x", "102"},
    };
    // Each case uses a fresh client, so no cookie from an earlier case can affect the next one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Client cl = client();
        const Reply r = cl.post(c.body);
        // Refusals still come back as HTTP 200, so the outcome lives only in the result field of
        // the body.
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(s(r.result()), c.result) << r.body;
        EXPECT_TRUE(r.setCookie.empty());
    }
    // None of the six refusals may have written a session row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM session"), 0);

    Client cl = client();
    const Reply good = cl.login("ALPHA", kAlphaPassword); // the name in any letter case
    const auto v = good.values();
    EXPECT_EQ(s(v.value("result")), "0") << good.body;
    EXPECT_EQ(v.value("uid").toInt(), alphaUid);
    EXPECT_EQ(s(v.value("name")), "Auto Novák & syn");
    EXPECT_NE(good.setCookie.find("HttpOnly"), std::string::npos) << good.setCookie;
    // The cookie is held as "name=value", so everything after the first '=' is the session
    // identifier itself.
    const std::string id = cl.cookie().substr(cl.cookie().find('=') + 1);
    // The identifier must match the store's own session-id format, not just be any non-empty text.
    EXPECT_TRUE(credentials::isSessionId(QString::fromStdString(id))) << cl.cookie();
    EXPECT_EQ(count("SELECT COUNT(*) FROM session"), 1);
}

// A check answers RESULT=0 only while the cookie names a live session, whatever uid is sent.
// Logout ends it and clears the cookie, and an idle session expires while a used one is extended.
TEST_F(Server, SessionCheckFollowsTheCookieUntilLogoutOrExpiry)
{
    Client cl = client();
    EXPECT_EQ(cl.post("command=check&uid=1").body, "RESULT=1;");
    ASSERT_EQ(s(cl.login("alpha", kAlphaPassword).result()), "0");
    EXPECT_EQ(cl.post("command=check&uid=1").body, "RESULT=0;");
    // A uid that is not the session's dealer still reads 0, because the check follows the cookie
    // alone.
    EXPECT_EQ(cl.post("command=check&uid=" + std::to_string(betaUid)).body, "RESULT=0;") << "uid names no session";

    Client other = client();
    EXPECT_EQ(other.post("command=check&uid=1").body, "RESULT=1;") << "no cookie, no session";
    // Sixty-four characters shaped like an identifier but never issued must not match any session.
    other.cookie() = "MXSESSION=" + std::string(64, 'a');
    EXPECT_EQ(other.post("command=check&uid=1").body, "RESULT=1;") << "a made-up identifier";
    other.cookie() = "MXSESSION=' OR 1=1 --";
    EXPECT_EQ(other.post("command=check&uid=1").body, "RESULT=1;");

    const Reply out = cl.post("command=logout");
    EXPECT_EQ(s(out.result()), "0");
    EXPECT_NE(out.setCookie.find("Max-Age=0"), std::string::npos) << out.setCookie;
    EXPECT_EQ(cl.post("command=check&uid=1").body, "RESULT=1;");
    EXPECT_NE(s(cl.post("command=logout").result()), "0") << "nothing left to log out";

    // A session used within its length lives on; one left alone expires.
    Client idle = client();
    ASSERT_EQ(s(idle.login("beta", kBetaPassword).result()), "0");
    Client busy = client();
    ASSERT_EQ(s(busy.login("alpha", kAlphaPassword).result()), "0");
    // Both sessions are three quarters of a length old here, and only the busy one is used. After
    // the second step the busy one is 0.75 lengths past its last use and still alive. The idle one
    // is 1.5 lengths past its login and has expired.
    clock += config.sessionSeconds * 3 / 4;
    EXPECT_EQ(s(busy.post("command=getads&uid=1").result()), "0");
    clock += config.sessionSeconds * 3 / 4;
    EXPECT_EQ(busy.post("command=check&uid=1").body, "RESULT=0;");
    EXPECT_EQ(idle.post("command=check&uid=1").body, "RESULT=1;");
    // An expired session is refused by other commands too, with the same code as having no session
    // at all.
    EXPECT_EQ(s(idle.post("command=getads&uid=1").result()), "103");
}

// A transaction stamp opened in one session can be closed only by that same session. Another
// dealer cannot close it, nor another login of the same dealer, nor the same session a second
// time. Logging out removes the session's transactions.
TEST_F(Server, TransactionsBelongToTheSessionThatOpenedThem)
{
    Client a = client();
    Client aAgain = client(); // the same dealer, another session
    Client b = client();
    ASSERT_EQ(s(a.login("alpha", kAlphaPassword).result()), "0");
    ASSERT_EQ(s(aAgain.login("alpha", kAlphaPassword).result()), "0");
    ASSERT_EQ(s(b.login("beta", kBetaPassword).result()), "0");
    const std::string tid = "261216201500123";
    const std::string close = "command=close_transaction&uid=1&mode=ice&tid=" + tid + "&updateCars=1&updateParts=0";

    // A fresh client has no cookie, so opening is refused as sessionless before the stamp is
    // looked at.
    EXPECT_EQ(s(client().post("command=open_transaction&uid=1&mode=ice&tid=" + tid).result()), "103");
    EXPECT_EQ(s(a.post("command=open_transaction&uid=1&mode=ice").result()), "102");
    // The escaped stamp decodes to "26;1", which the server refuses as a stamp just as it refuses
    // a missing one.
    EXPECT_EQ(s(a.post("command=open_transaction&uid=1&mode=ice&tid=26%3b1").result()), "102");
    EXPECT_EQ(s(a.post("command=open_transaction&uid=1&mode=ice&tid=" + tid).result()), "0");
    EXPECT_EQ(s(b.post(close).result()), "104") << "another dealer";
    EXPECT_EQ(s(aAgain.post(close).result()), "104") << "another session of the same dealer";
    EXPECT_EQ(s(a.post(close).result()), "0");
    EXPECT_EQ(s(a.post(close).result()), "104") << "closed already";
    // The row holds updateCars=1 and updateParts=0 from the close, so 1 * 10 + 0 gives 10.
    EXPECT_EQ(count("SELECT update_cars * 10 + update_parts FROM portal_transaction"), 10);

    // The program keeps its stamp for the session: the next update opens it again.
    EXPECT_EQ(s(a.post("command=open_transaction&uid=1&mode=ice&tid=" + tid).result()), "0");
    EXPECT_EQ(s(a.post("command=logout").result()), "0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM portal_transaction"), 0) << "a session's transactions end with it";
}

// getVersionInfo reports the limits and URLs of the logged-in dealer, even when the uid in the
// body names another dealer. systemTime is shown in Prague local time.
TEST_F(Server, ServerParametersAreTheSessionDealersWhateverUidIsSent)
{
    ASSERT_TRUE(store->begin());
    // These limits reappear below as maxCars, maxParts, maxPhotos, carMemoMaxChar and
    // brenloUser=1. Giving beta values unlike alpha's shows whose limits were used.
    ASSERT_TRUE(store->setDealerLimits(betaUid, 999999, 20, 8, 1500, true));
    ASSERT_TRUE(store->commit());
    clock = 1782900000; // 01.07.2026 10:00 UTC, summer time in Prague
    Client b = client();
    ASSERT_EQ(s(b.login("beta", kBetaPassword).result()), "0");
    // The body names alpha's uid while the cookie is beta's, and the expected map carries beta's
    // limits.
    const Reply r = b.post("command=getVersionInfo&uid=" + std::to_string(alphaUid) +
                           "&loc_version=5.00&loc_subver=01&loc_last=0&loc_lang=CZ&loc_face=MOTRIX&loc_type=1"
                           "&loc_ID=x&loc_import=");
    const QString base = server->config().publicUrl;
    const QMap<QString, QString> expected = {
        {"result", "0"},
        {"repositoryUrl", base + "/repository/"},
        {"userDir", "user"},
        {"imageDir", "images"},
        {"imageBigPage", base + "/xchanger/image.php"},
        {"imageSmPage", base + "/xchanger/image_sm.php"},
        {"pageNewsOnline", base + "/xchanger/news.php"},
        {"maxPhotos", "8"},
        {"maxCars", "999999"},
        {"maxParts", "20"},
        {"carMemoMaxChar", "1500"},
        {"brenloUser", "1"},
        {"systemTime", "01.07.2026 12:00"},
        {"actCount", "0"},
        {"actSize", "0"},
    };
    EXPECT_EQ(r.values(), expected) << r.body;
    // The public URL the server advertises must point back at its own listening port.
    EXPECT_EQ(base, QStringLiteral("http://127.0.0.1:%1").arg(server->port()));

    clock = 1768471200; // 15.01.2026 10:00 UTC, winter time
    // In January Prague is UTC+1, so 10:00 UTC is shown as 11:00, against 12:00 in July.
    EXPECT_EQ(s(b.post("command=getVersionInfo&uid=1").values().value("systemTime")), "15.01.2026 11:00");
    EXPECT_EQ(s(client().post("command=getVersionInfo&uid=" + std::to_string(betaUid)).result()), "103");
}

// getsignlist returns every stored codebook change with an id above the one the program sends, one
// per line as type, id and the stored text. A non-numeric or negative id counts as zero, and
// nothing newer yields "nodata".
TEST_F(Server, CodebookChangesComeNumberedAfterTheProgramsLastOne)
{
    const QByteArray changes[] = {
        "cmID=SKOD000000#cmLevel=0#cmSignID=SKOD#cmSignName=%8akoda",
        "cmID=SKOD000012#cmLevel=1#cmSignID=SKOD#cmSignName=%8akoda#cmModelName=Octavia+%23+RS",
        "cmID=MERC000000#cmLevel=0#cmSignID=MERC#cmSignName=Mercury",
    };
    ASSERT_TRUE(store->begin());
    // addCodebookChange returns the new change's sequence number, so the three calls must number
    // 1, 2 and 3 in order.
    EXPECT_EQ(store->addCodebookChange(QStringLiteral("INS"), changes[0], 1), 1);
    EXPECT_EQ(store->addCodebookChange(QStringLiteral("INS"), changes[1], 1), 2);
    EXPECT_EQ(store->addCodebookChange(QStringLiteral("DEL"), changes[2], 1), 3);
    ASSERT_TRUE(store->commit());

    Client cl = client();
    ASSERT_EQ(s(cl.login("alpha", kAlphaPassword).result()), "0");
    const std::string all = "type=INS#id=1#" + changes[0].toStdString() + "\ntype=INS#id=2#" +
                            changes[1].toStdString() + "\ntype=DEL#id=3#" + changes[2].toStdString() + "\n";
    const struct {
        const char *id;
        std::string answer;
    } cases[] = {
        {"0", all},
        {"abc", all},
        {"-5", all},
        {"2", "type=DEL#id=3#" + changes[2].toStdString() + "\n"},
        {"3", "nodata"},
        {"99", "nodata"},
    };
    // Ids "0", "abc" and "-5" all return the full list. "2" returns only change 3, and "3" or "99"
    // leave nothing newer.
    for (const auto &c : cases)
        EXPECT_EQ(cl.post(std::string("command=getsignlist&uid=1&id=") + c.id).body, c.answer) << c.id;
    EXPECT_EQ(s(client().post("command=getsignlist&uid=1&id=0").result()), "103");
}

// An uploaded database is a form head, a blank line, then the file. It is stored under the
// session's dealer as dealer-<uid>.db and replaced whole by the next good upload, with one
// dealer_database row per dealer.
TEST_F(Server, TheDatabaseSentIsKeptPerDealerAndReplacedWhole)
{
    Client a = client();
    Client b = client();
    ASSERT_EQ(s(a.login("alpha", kAlphaPassword).result()), "0");
    ASSERT_EQ(s(b.login("beta", kBetaPassword).result()), "0");
    // The length-taking constructor keeps the NUL that ends the SQLite header. The blank line
    // inside the first file shows that only the first blank line separates the head from the file.
    const std::string first = std::string("SQLite format 3\0", 16) + "first\n\nbytes";
    const std::string second = std::string("SQLite format 3\0", 16) + "second";
    const char *octets = "application/octet-stream";
    // The head names beta's uid even when alpha sends it, which shows the uid in the head is not
    // used to pick the file.
    const std::string head = "command=database_send&uid=" + std::to_string(betaUid) + "\n\n";

    EXPECT_EQ(s(a.post(head + first, octets).result()), "0");
    EXPECT_EQ(s(b.post(head + second, octets).result()), "0");
    const QDir folder(dir.filePath(QStringLiteral("files/databases")));
    auto stored = [&](int uid) {
        QFile f(folder.filePath(QStringLiteral("dealer-%1.db").arg(uid)));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("(none)");
    };
    EXPECT_EQ(stored(alphaUid), first) << "stored as the session's dealer, not the uid sent";
    EXPECT_EQ(stored(betaUid), second);

    // A file without the SQLite header is refused and does not overwrite the stored one.
    EXPECT_EQ(s(a.post(head + "MZ not a database", octets).result()), "106");
    EXPECT_EQ(s(a.post("command=database_send&uid=1", octets).result()), "100") << "no blank line";
    EXPECT_EQ(s(a.post("command=database_send&uid=1").result()), "106") << "a form body carries no file";
    EXPECT_EQ(s(client().post(head + second, octets).result()), "103");
    EXPECT_EQ(stored(alphaUid), first) << "a refused upload keeps the last good one";
    // Only the two dealers' files remain, so refused uploads leave no partial or temporary file
    // behind.
    EXPECT_EQ(folder.entryList(QDir::Files).size(), 2) << folder.entryList(QDir::Files).join(' ').toStdString();

    EXPECT_EQ(s(a.post(head + second, octets).result()), "0");
    EXPECT_EQ(stored(alphaUid), second);
    // Replacing alpha's file updates its row rather than adding one, so two rows remain.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dealer_database"), 2);
}

// When an insert fails inside the store, the command answers 105 and nothing it began is kept. The
// old database file stays, no temporary remains, the failed login sets no cookie, and the existing
// session survives.
TEST_F(Server, AFailingWriteAnswers105AndLeavesTheEarlierStateWhole)
{
    Client cl = client();
    ASSERT_EQ(s(cl.login("alpha", kAlphaPassword).result()), "0");
    const char *octets = "application/octet-stream";
    const std::string first = std::string("SQLite format 3\0", 16) + "first";
    ASSERT_EQ(s(cl.post("command=database_send&uid=1\n\n" + first, octets).result()), "0");
    // This wrong password records one login failure for alpha, which the later count depends on.
    // It does not end cl's session.
    ASSERT_EQ(s(cl.login("alpha", "wrong").result()), "201");

    QSqlQuery q(QSqlDatabase::database(QStringLiteral("test-store")));
    // These triggers abort every insert into the two tables, so both the upload's row and the next
    // login's session row fail.
    for (const char *table : {"dealer_database", "session"})
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER fail_%1 BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'injected'); END")
                               .arg(QLatin1String(table))))
            << s(q.lastError().text());

    EXPECT_EQ(s(cl.post("command=database_send&uid=1\n\n" + std::string("SQLite format 3\0", 16) + "second", octets)
                    .result()),
              "105");
    QFile stored(dir.filePath(QStringLiteral("files/databases/dealer-%1.db").arg(alphaUid)));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll().toStdString(), first) << "the file is replaced only with its row";
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("files/databases"))).entryList(QDir::Files).size(), 1) << "no temporary left";

    Client other = client();
    const Reply login = other.login("alpha", kAlphaPassword);
    // The login passes the password check but cannot write its session, so it answers 105 and sets
    // no cookie.
    EXPECT_EQ(s(login.result()), "105");
    EXPECT_TRUE(login.setCookie.empty());
    EXPECT_EQ(count("SELECT failures FROM login_failure WHERE login_key = 'alpha'"), 2)
        << "counted before its check; the failed login's clearing of the failures went back with it";
    EXPECT_EQ(cl.post("command=check&uid=1").body, "RESULT=0;") << "the earlier session stays";
}

// Malformed or refused form bodies get result codes, and the same four row counts are compared
// before and after to show nothing was written. Over-limit bodies are refused with HTTP 413 and no
// exception text, and the session stays usable.
TEST_F(Server, BadBodiesAreRefusedAndChangeNothing)
{
    Client cl = client();
    ASSERT_EQ(s(cl.login("alpha", kAlphaPassword).result()), "0");
    // Counts sessions, transactions, login failures and stored databases, the four tables a
    // command could change.
    auto snapshot = [this] {
        return std::vector<int>{count("SELECT COUNT(*) FROM session"), count("SELECT COUNT(*) FROM portal_transaction"),
                                count("SELECT COUNT(*) FROM login_failure"),
                                count("SELECT COUNT(*) FROM dealer_database")};
    };
    const auto before = snapshot();
    // Ten bytes past the configured form limit, so the size check alone decides this case.
    const std::string huge(size_t(config.maxFormBytes) + 10, 'x');
    const struct {
        const char *name;
        std::string body;
        const char *result;
    } cases[] = {
        {"empty body", "", "102"},
        {"no command", "uid=1&tid=5", "102"},
        {"unknown command", "command=rec_destroy_all&uid=1", "101"},
        {"command name in other letter case", "command=CHECK&uid=1", "101"},
        {"truncated escape", "command=open_transaction&uid=1&tid=1%2", "100"},
        {"bad escape", "command=login&login=alpha&password=50%zz", "100"},
        {"raw blank", "command=open_transaction&tid=1 2", "100"},
        {"raw code page byte", "command=open_transaction&tid=\xe1", "100"},
        {"truncated body", "command=open_transac", "101"},
        {"nameless value", "command=open_transaction&=5", "100"},
        {"stamp too long", "command=open_transaction&uid=1&tid=" + std::string(40, '1'), "102"},
        {"close without stamp", "command=close_transaction&uid=1", "102"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = cl.post(c.body);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(s(r.result()), c.result) << r.body;
    }
    // A form over its limit, and a file body over the upload limit: the
    // transport refuses before anything is read.
    const Reply hugeForm = cl.post("command=open_transaction&uid=1&tid=" + huge);
    EXPECT_EQ(hugeForm.status, 413);
    // Even the 413 answer carries a decodable result code in the usual format.
    EXPECT_EQ(s(hugeForm.result()), "100") << hugeForm.body;
    const Reply big = cl.post("command=database_send&uid=1\n\n" + std::string(size_t(config.maxBodyBytes) + 1, 'x'),
                              "application/octet-stream");
    EXPECT_EQ(big.status, 413);
    EXPECT_NE(s(decode(big.body).value("result")), "0") << big.body;
    // The refusal body must not expose internal error text.
    EXPECT_EQ(big.body.find("exception"), std::string::npos);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(cl.post("command=check&uid=1").body, "RESULT=0;") << "the session lives on";
    EXPECT_EQ(cl.post("command=check&uid=1&note=" + std::string(20000, 'x')).body, "RESULT=0;")
        << "form bodies over 8 KiB are read (a vehicle's description)";
}

// A request that announces more bytes than it sends is dropped without being run. The same body
// sent whole then opens the transaction.
TEST_F(Server, ABodyCutShortIsNeverActedOn)
{
    Client cl = client();
    ASSERT_EQ(s(cl.login("alpha", kAlphaPassword).result()), "0");
    const std::string body = "command=open_transaction&uid=1&mode=ice&tid=2612162015";
    // The body ends after "tid=2612" where 20 more bytes were announced.
    sendAndWaitForClose(server->port(), "POST /xchanger/command.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                        "Content-Type: application/x-www-form-urlencoded\r\nCookie: " +
                                            cl.cookie() + "\r\nContent-Length: " + std::to_string(body.size() + 14) +
                                            "\r\n\r\n" + body.substr(0, body.size() - 6));
    // No row exists, so the part-read body did not open the transaction with a truncated stamp.
    EXPECT_EQ(count("SELECT COUNT(*) FROM portal_transaction"), 0);
    EXPECT_EQ(s(cl.post(body).result()), "0") << "the whole body";
    EXPECT_EQ(count("SELECT COUNT(*) FROM portal_transaction WHERE tid = '2612162015'"), 1);
}

// getads returns the advert settings as absolute URLs and names the picture file. The server
// serves only that file under /xchanger/ads/, and the ads page escapes the link into its HTML.
TEST_F(Server, AdvertsNameTheirPictureWhichTheServerHandsOut)
{
    Client cl = client();
    ASSERT_EQ(s(cl.login("alpha", kAlphaPassword).result()), "0");
    EXPECT_EQ(s(cl.post("command=getads&uid=1").values().value("adsoffline")), "") << "none set";

    QDir().mkpath(dir.filePath(QStringLiteral("files/adverts")));
    QFile pic(dir.filePath(QStringLiteral("files/adverts/advert-7.jpg")));
    ASSERT_TRUE(pic.open(QIODevice::WriteOnly));
    pic.write("\xff\xd8\xff picture");
    pic.close();
    ASSERT_TRUE(store->begin());
    store->setSetting(QStringLiteral("ads.picture"), QStringLiteral("advert-7.jpg"));
    store->setSetting(QStringLiteral("ads.online"), QStringLiteral("/xchanger/ads.php"));
    // The link is stored raw with its '&', which stays raw in getads and appears as &amp; in the
    // HTML page.
    store->setSetting(QStringLiteral("ads.link"), QStringLiteral("www.example.cz/akce?a=1&b=2"));
    store->setSetting(QStringLiteral("ads.time"), QStringLiteral("4"));
    ASSERT_TRUE(store->commit());

    const QString base = server->config().publicUrl;
    const QMap<QString, QString> expected = {
        {"result", "0"},
        {"adsonline", base + "/xchanger/ads.php"},
        {"adsoffline", base + "/xchanger/ads/advert-7.jpg"},
        {"adslink", "www.example.cz/akce?a=1&b=2"},
        {"adstime", "4"},
    };
    EXPECT_EQ(cl.post("command=getads&uid=1").values(), expected);
    EXPECT_EQ(cl.get("/xchanger/ads/advert-7.jpg").body, "\xff\xd8\xff picture");
    // A file named like an advert but not the configured picture is not served.
    EXPECT_EQ(cl.get("/xchanger/ads/advert-6.jpg").status, 404) << "only the picture in force";
    // An encoded separator cannot reach files outside the adverts folder, since only the
    // configured name is served.
    EXPECT_EQ(cl.get("/xchanger/ads/..%2fportal.db").status, 404);
    const Reply page = cl.get("/xchanger/ads.php");
    EXPECT_NE(page.body.find("src=\"" + s(base) + "/xchanger/ads/advert-7.jpg\""), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("href=\"www.example.cz/akce?a=1&amp;b=2\""), std::string::npos) << page.body;
}

// Even when the client asks for gzip, deflate or br, a command answer comes back plain
// windows-1250 text with no Content-Encoding.
TEST_F(Server, CommandAnswersAreNeverCompressed)
{
    Client cl = client();
    ASSERT_EQ(s(cl.login("alpha", kAlphaPassword).result()), "0");
    const httplib::Headers headers = {{"Cookie", cl.cookie()}, {"Accept-Encoding", "gzip, deflate, br"}};
    // With decompression off, a compressed reply would reach the test as raw bytes instead of
    // being decoded silently.
    cl.http().set_decompress(false);
    const auto res = cl.http().Post("/xchanger/command.php", headers, "command=getVersionInfo&uid=1",
                                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_FALSE(res->has_header("Content-Encoding")) << res->get_header_value("Content-Encoding");
    // The field can be decoded from the raw body, so the body arrived as plain text.
    EXPECT_EQ(s(decode(res->body).value("maxCars")), "105");
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=windows-1250");
}

TEST_F(Server, ManyConnectionsAtOnceEachGetTheirOwnAnswers)
{
    // Four programs, two of each dealer, checking and opening and closing transactions at the same time.
    std::vector<Client> programs;
    for (int i = 0; i < 4; ++i) {
        programs.push_back(client());
        // Even indexes log in as alpha and odd ones as beta, giving two sessions for each dealer.
        ASSERT_EQ(s(programs.back().login(i % 2 ? "beta" : "alpha", i % 2 ? kBetaPassword : kAlphaPassword).result()),
                  "0");
    }
    // Atomic, because all four threads may add to it at once.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // i is captured by value and each thread uses only its own Client, so no client is shared
        // between threads.
        threads.emplace_back([&, i] {
            Client &c = programs[size_t(i)];
            for (int n = 0; n < 40; ++n) {
                // Stamps are unique across threads: thread 2's fifth pass uses 2005, which no
                // other thread makes.
                const std::string tid = std::to_string(1000 * i + n);
                if (c.post("command=check&uid=1").body != "RESULT=0;" ||
                    c.post("command=open_transaction&uid=1&mode=ice&tid=" + tid).result() != "0" ||
                    c.post("command=close_transaction&uid=1&mode=ice&tid=" + tid + "&updateCars=0&updateParts=1")
                            .result() != "0")
                    ++wrong;
            }
        });
    }
    // Every thread must finish before the counter and the tables are read.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    // A new stamp forgets the session's closed ones: each keeps its last, closed as sent.
    EXPECT_EQ(count("SELECT COUNT(*) FROM portal_transaction WHERE closed_at IS NOT NULL AND update_parts = 1"), 4);
    // Each session opened forty stamps, but only its last one survives, so four rows remain in
    // all.
    EXPECT_EQ(count("SELECT COUNT(*) FROM portal_transaction"), 4);
    // No transaction may carry a dealer other than its session's dealer, which shows concurrent
    // requests never mixed up their sessions.
    EXPECT_EQ(count("SELECT COUNT(*) FROM portal_transaction t JOIN session s ON s.id = t.session_id "
                    "WHERE s.dealer_uid <> t.dealer_uid"),
              0);
}

// The ping path answers the same text to GET and to POST, with no cookie. A similar path that does
// not exist still returns 404.
TEST_F(Server, ThePingAnswersConstantTextWithoutSession)
{
    Client cl = client();
    EXPECT_EQ(cl.get("/xchanger/ping").body, "RESULT=0;");
    // A check command sent to the ping path is not run as a command, yet it answers RESULT=0
    // without any session.
    EXPECT_EQ(cl.post("command=check&uid=1", "application/x-www-form-urlencoded", "/xchanger/ping").body, "RESULT=0;");
    EXPECT_EQ(cl.get("/xchanger/nothing").status, 404);
}

} // namespace
} // namespace portaltest
