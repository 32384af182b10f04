// The dealer's partner-portal accounts (exportparams) and the server import
// of a partner's listing (importstart, importcheck) against a feed served on
// the loopback.
#include "portalfixture.h"

#include "partnerimport.h"
#include "portaladmin.h"
#include "secretbox.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <chrono>
#include <thread>

using namespace portaltest;

namespace {

// The listing has two cars. The first price is written "259 900" and is expected stored as 259900.
// The second car has no tachometr element, and its price "189900" is the one the update test
// changes.
const char *const kFeed =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<teas><cars>\n"
    "<car><id>A-1</id><vyrobce>Škoda</vyrobce><model>Octavia Combi</model><price>259 900</price>"
    "<tachometr>120000</tachometr></car>\n"
    "<car><id>B-2</id><vyrobce>Ford</vyrobce><model>Focus</model><price>189900</price></car>\n"
    "</cars></teas>\n";

// A partner portal: the listing of one login behind Basic authentication.
class FeedServer
{
public:
    FeedServer()
    {
        // The handler counts each request and records the raw target and Authorization header
        // under the lock. It then sleeps for any configured delay with the lock still held, so
        // requests() and lastPath() wait until the reply is decided.
        m_server.Get(R"(/listing/(.+)\.xml)", [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard lock(m_mutex);
            ++m_requests;
            m_lastPath = req.target; // as sent, not decoded
            m_lastAuthorization = req.get_header_value("Authorization");
            if (m_delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
            // Basic authentication expects the Base64 of "login:password".
            const std::string expected =
                "Basic " + QByteArray(QByteArray::fromStdString(m_login + ":" + m_password)).toBase64().toStdString();
            // The captured path part is compared both to the encoded and to the plain login. A
            // wrong login gets 404 before the password is looked at; a wrong password gets 401.
            if (req.matches[1] != Client::enc(m_login) && req.matches[1] != m_login) {
                res.status = 404;
                return;
            }
            if (m_lastAuthorization != expected) {
                res.status = 401;
                return;
            }
            res.set_content(m_body, "application/xml");
        });
        // The OS picks a free loopback port before listening starts in the thread, so address() is
        // valid as soon as the constructor returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~FeedServer()
    {
        // stop makes listen_after_bind return, so the join cannot hang.
        m_server.stop();
        m_thread.join();
    }
    // {login} is left for the portal server to fill with the dealer's login.
    QString address() const { return QStringLiteral("http://127.0.0.1:%1/listing/{login}.xml").arg(m_port); }
    // The new account, body and delay apply to every request that follows.
    void serve(const std::string &login, const std::string &password, const std::string &body, int delayMs = 0)
    {
        std::lock_guard lock(m_mutex);
        m_login = login;
        m_password = password;
        m_body = body;
        m_delayMs = delayMs;
    }
    int requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    std::string lastPath()
    {
        std::lock_guard lock(m_mutex);
        return m_lastPath;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::string m_login, m_password, m_body, m_lastPath, m_lastAuthorization;
    int m_delayMs = 0;
    int m_requests = 0;
};

class PortalImportTest : public PortalServerTest
{
protected:
    void adjustConfig(portal::PortalConfig &c) override
    {
        // A 5 s import time limit and a 64 KiB size limit; the "too large" case sends a 70 KiB
        // body to exceed the latter.
        c.importSeconds = 5;
        c.importMaxBytes = 64 * 1024;
    }
    void TearDown() override
    {
        // Background imports are waited for before the base teardown, so none still reaches the
        // feed or store while they are torn down.
        portal::partnerimport::waitAll();
        PortalServerTest::TearDown();
    }

    Client alpha()
    {
        Client c = client();
        EXPECT_EQ(c.login("alpha", kAlphaPassword).result(), "0");
        return c;
    }
    void setSource(const QString &channel, const QString &url)
    {
        ASSERT_TRUE(store->inTransaction([&] { return store->setImportSource(channel, url); }));
    }
    // Polls importcheck until the import ends; the percents seen on the way.
    struct Polled {
        QList<int> percents;
        QMap<QString, QString> last;
    };
    // importcheck is polled every 20 ms for up to 10 s. The poll stops at the first non-"0"
    // result, which is a failed import and has no percent, or when the percent reaches 100. A
    // timeout adds a failure and returns what was seen.
    Polled pollUntilDone(Client &c, const std::string &channel = "DRV")
    {
        Polled out;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            out.last = c.post("command=importcheck&export." + channel + "=1").values();
            if (out.last.value("result") != "0")
                return out;
            out.percents << out.last.value("percent").toInt();
            if (out.percents.last() == 100)
                return out;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the import did not end";
        return out;
    }
    int vehicles(int uid) { return store->advertCount(uid, portal::AdvertKind::Vehicle); }
    // The main file and any -wal or -journal file are concatenated, so text still sitting only in
    // a log file is searched too. Absent files are skipped.
    QByteArray databaseBytes()
    {
        QByteArray all;
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")}) {
            QFile f(config.databaseFile + suffix);
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }

    // One feed server per test, started with the fixture and stopped when the fixture is
    // destroyed.
    FeedServer feed;
};

} // namespace

TEST_F(PortalImportTest, AccountsAreSealedAndBelongToTheirDealerOnly)
{
    // The password holds &, =, % and ;, which are form separators, and |, which separates login
    // from password. Client::enc must keep them all inside the value.
    const std::string password = "Tajn&=%;|heslo";
    Client c = alpha();
    // AUTOTIP gets the login "at" and an empty password.
    ASSERT_EQ(c.post("command=exportparams&export.DRV=partner-alpha|" + Client::enc(password) +
                     "&export.AUTOTIP=" + Client::enc("at") + "|")
                  .result(),
              "0");
    // Nothing changed: the command alone is answered as done.
    EXPECT_EQ(c.post("command=exportparams").result(), "0");

    // Sealed under a key file of the server's user only; the clear password is nowhere in the database.
    const std::optional<portal::PartnerAccount> kept = store->partnerAccount(alphaUid, QStringLiteral("DRV"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(s(kept->login), "partner-alpha");
    // Neither the whole password nor its opening letters may appear in the database or its log
    // files.
    EXPECT_FALSE(databaseBytes().contains(QByteArray::fromStdString(password)));
    EXPECT_FALSE(databaseBytes().contains("Tajn"));
    const QFileInfo key(config.partnerKeyPath());
    ASSERT_TRUE(key.exists());
    // No group or other bits may be set on the key file.
    EXPECT_EQ(key.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    const std::optional<QByteArray> k = secretbox::loadKey(config.partnerKeyPath(), false, nullptr);
    ASSERT_TRUE(k);
    // The sealed box opens with the key back to the exact password, so it was stored and not lost.
    EXPECT_EQ(secretbox::open(*k, kept->passwordBox).value_or(QByteArray()).toStdString(), password);

    // The dealer's stored account is used when importstart names the channel only.
    setSource(QStringLiteral("DRV"), feed.address());
    feed.serve("partner-alpha", password, kFeed);
    // An empty login and password in importstart make the server use the stored account.
    ASSERT_EQ(c.post("command=importstart&export.DRV=|").result(), "0");
    const Polled done = pollUntilDone(c);
    ASSERT_FALSE(done.percents.isEmpty());
    EXPECT_EQ(done.percents.last(), 100);
    // The fetched path shows the stored login was the one used.
    EXPECT_EQ(feed.lastPath(), "/listing/partner-alpha.xml");
    EXPECT_EQ(vehicles(alphaUid), 2);

    // Another dealer reaches neither the account nor the import.
    Client b = client();
    ASSERT_EQ(b.login("beta", kBetaPassword).result(), "0");
    // Beta has no DRV account of its own and cannot start or watch alpha's import.
    EXPECT_NE(b.post("command=importstart&export.DRV=|").result(), "0");
    EXPECT_NE(b.post("command=importcheck&export.DRV=1").result(), "0");
    EXPECT_EQ(vehicles(betaUid), 0);
    EXPECT_FALSE(store->partnerAccount(betaUid, QStringLiteral("DRV")));

    // Nor does the request log hold it.
    QFile log(config.logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(log.readAll().contains("Tajn"));

    // A key lost while accounts exist is not replaced by a new one.
    const QString keyPath = config.partnerKeyPath();
    // With the key moved away while accounts exist, storing a new account is refused. No fresh key
    // file appears and the account is not saved.
    ASSERT_TRUE(QFile::rename(keyPath, keyPath + QStringLiteral(".away")));
    EXPECT_NE(c.post("command=exportparams&export.SAUTO=x|y").result(), "0");
    EXPECT_FALSE(QFileInfo::exists(keyPath));
    EXPECT_FALSE(store->partnerAccount(alphaUid, QStringLiteral("SAUTO")));
    // The key is put back so the removal below can run.
    ASSERT_TRUE(QFile::rename(keyPath + QStringLiteral(".away"), keyPath));

    // An empty login and password remove the account.
    ASSERT_EQ(c.post("command=exportparams&export.DRV=|").result(), "0");
    EXPECT_FALSE(store->partnerAccount(alphaUid, QStringLiteral("DRV")));
}

TEST_F(PortalImportTest, ImportStoresTheListingOnceAndUpdatesItTheSecondTime)
{
    setSource(QStringLiteral("DRV"), feed.address());
    // The login has a space and a non-ASCII letter, and the password an &, so both encoding paths
    // are exercised.
    feed.serve("jan novák", "p&ss", kFeed);
    Client c = alpha();
    ASSERT_EQ(c.post("command=importstart&export.DRV=" + Client::enc("jan novák") + "|" + Client::enc("p&ss")).result(),
              "0");
    const Polled first = pollUntilDone(c);
    ASSERT_EQ(first.last.value("result"), "0") << s(first.last.value("reason"));
    ASSERT_EQ(first.percents.last(), 100);
    // Percents seen while polling never go down.
    for (qsizetype i = 1; i < first.percents.size(); ++i)
        EXPECT_LE(first.percents.at(i - 1), first.percents.at(i));
    // The login went URL-encoded into the address, the password only as Basic authentication.
    EXPECT_EQ(feed.lastPath(), "/listing/jan%20nov%C3%A1k.xml");

    const QList<portal::Advert> stored = store->adverts(alphaUid, portal::AdvertKind::Vehicle);
    ASSERT_EQ(stored.size(), 2);
    // The feed's "Škoda" is stored as "SKODA", and the model "Octavia Combi" gives sign_type
    // "Octavia".
    EXPECT_EQ(s(stored.at(0).field(QStringLiteral("sign"))), "SKODA");
    EXPECT_EQ(s(stored.at(0).field(QStringLiteral("sign_type"))), "Octavia");
    EXPECT_EQ(s(stored.at(0).field(QStringLiteral("price"))), "259900");
    EXPECT_EQ(s(stored.at(0).field(QStringLiteral("index_num"))), "A-1");
    EXPECT_EQ(s(stored.at(1).field(QStringLiteral("sign"))), "FORD");

    // The dealer's program takes the vehicles over and sends them back under its own keys.
    for (portal::Advert a : stored) {
        a.locId = QStringLiteral("E2E-PROGRAM");
        a.localId = QStringLiteral("c%1").arg(a.id);
        ASSERT_TRUE(store->inTransaction([&] { return store->updateAdvert(a, clock.load()); }));
    }

    // The listing's own ids: a second import updates the same adverts.
    std::string changed = kFeed;
    // Only the second car's price changes, from 189900 to 179900.
    changed.replace(changed.find("189900"), 6, "179900");
    feed.serve("jan novák", "p&ss", changed);
    ASSERT_EQ(c.post("command=importstart&export.DRV=" + Client::enc("jan novák") + "|" + Client::enc("p&ss")).result(),
              "0");
    ASSERT_EQ(pollUntilDone(c).percents.last(), 100);
    const QList<portal::Advert> again = store->adverts(alphaUid, portal::AdvertKind::Vehicle);
    ASSERT_EQ(again.size(), 2);
    // The same advert id is updated although its location and local ids were changed, so the match
    // goes by the listing's own id.
    EXPECT_EQ(again.at(1).id, stored.at(1).id);
    EXPECT_EQ(s(again.at(1).field(QStringLiteral("price"))), "179900");
}

TEST_F(PortalImportTest, AListingThatIsNoFeedStoresNothing)
{
    setSource(QStringLiteral("DRV"), feed.address());
    struct Case {
        const char *label;
        std::string body;
        // The client always sends "pw". A case with another password makes the feed answer 401.
        std::string password; // the account the partner portal takes
    } cases[] = {
        {"not XML", "<html><body>Přihlaste se</body></html> & more", "pw"},
        {"plain text", "no listing today", "pw"},
        {"cut off", std::string(kFeed).substr(0, 150), "pw"},
        {"unknown family", "<shop><cars><car><id>1</id></car></cars></shop>", "pw"},
        {"refused account", kFeed, "another"},
        {"too large", "<teas><cars>" + std::string(70 * 1024, ' ') + "</cars></teas>", "pw"},
    };
    Client c = alpha();
    for (const Case &k : cases) {
        feed.serve("alpha-at-partner", k.password, k.body);
        ASSERT_EQ(c.post("command=importstart&export.DRV=alpha-at-partner|pw").result(), "0") << k.label;
        const Polled p = pollUntilDone(c);
        EXPECT_NE(p.last.value("result"), "0") << k.label;
        EXPECT_FALSE(p.last.value("reason").isEmpty()) << k.label;
        // The failure reason must not echo the password that was sent.
        EXPECT_FALSE(p.last.value("reason").contains("pw")) << k.label;
        EXPECT_EQ(vehicles(alphaUid), 0) << k.label;
    }
}

TEST_F(PortalImportTest, AListingOverTheVehicleLimitStoresNothing)
{
    // The dealer's limits are set so the two-car listing is over the vehicle limit. The whole
    // import is refused, not just its second car.
    ASSERT_TRUE(store->inTransaction([&] { return store->setDealerLimits(alphaUid, 1, 50, 12, 2000, false); }));
    setSource(QStringLiteral("DRV"), feed.address());
    feed.serve("a", "b", kFeed);
    Client c = alpha();
    ASSERT_EQ(c.post("command=importstart&export.DRV=a|b").result(), "0");
    const Polled p = pollUntilDone(c);
    EXPECT_NE(p.last.value("result"), "0");
    EXPECT_TRUE(p.last.value("reason").contains("limit")) << s(p.last.value("reason"));
    EXPECT_EQ(vehicles(alphaUid), 0);
}

TEST_F(PortalImportTest, OneImportADealerAtATimeAndOnlyFromConfiguredChannels)
{
    Client c = alpha();
    // No source for the channel: refused at the start, not "running".
    const QString refused = c.post("command=importstart&export.DRV=a|b").result();
    EXPECT_NE(refused, "0");
    EXPECT_NE(refused, "1");

    setSource(QStringLiteral("DRV"), feed.address());
    // A 1.5 s delay keeps the first import running while the second start and the check are sent.
    feed.serve("a", "b", kFeed, 1500);
    ASSERT_EQ(c.post("command=importstart&export.DRV=a|b").result(), "0");
    const auto second = c.post("command=importstart&export.DRV=a|b").values();
    EXPECT_EQ(second.value("result"), "1");
    const auto during = c.post("command=importcheck&export.DRV=1").values();
    EXPECT_EQ(during.value("result"), "0");
    EXPECT_LT(during.value("percent").toInt(), 100);
    EXPECT_EQ(pollUntilDone(c).percents.last(), 100);
    // A single request reached the feed, so the refused second start fetched nothing.
    EXPECT_EQ(feed.requests(), 1);
    EXPECT_EQ(vehicles(alphaUid), 2);
}

// A partner portal over HTTPS whose certificate nobody vouches for: the
// account is not handed to it and nothing is stored.
TEST_F(PortalImportTest, AnHttpsPartnerWithAnUntrustedCertificateGetsNoAccount)
{
    QTemporaryDir certDir;
    const QString cert = certDir.filePath(QStringLiteral("cert.pem"));
    const QString key = certDir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    ASSERT_EQ(openssl.exitCode(), 0);
    httplib::SSLServer partner(cert.toStdString().c_str(), key.toStdString().c_str());
    std::atomic<int> served{0};
    // served counts only requests that reached the handler. Staying at 0 shows the account never
    // got past the TLS handshake.
    partner.Get(R"(/listing/.+)", [&](const httplib::Request &, httplib::Response &res) {
        ++served;
        res.set_content(kFeed, "application/xml");
    });
    const int port = partner.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { partner.listen_after_bind(); });

    setSource(QStringLiteral("DRV"), QStringLiteral("https://127.0.0.1:%1/listing/{login}.xml").arg(port));
    Client c = alpha();
    ASSERT_EQ(c.post("command=importstart&export.DRV=a|secret").result(), "0");
    const Polled p = pollUntilDone(c);
    partner.stop();
    serving.join();
    EXPECT_NE(p.last.value("result"), "0");
    EXPECT_FALSE(p.last.value("reason").isEmpty());
    EXPECT_EQ(served.load(), 0);
    EXPECT_EQ(vehicles(alphaUid), 0);
}

TEST_F(PortalImportTest, TheAdminSetsListsAndRemovesSources)
{
    // runAdmin reads from and writes to in-memory text streams. The standard output text is
    // returned only when out is given.
    const auto admin = [this](const QStringList &args, QString *out = nullptr) {
        QString in, o, e;
        QTextStream i(&in), os(&o), es(&e);
        const int status = portal::runAdmin(args, config, i, os, es);
        if (out)
            *out = o;
        return status;
    };
    EXPECT_EQ(admin({"import", "source", "DRV", "https://partner.example/x/{login}.xml"}), 0);
    EXPECT_EQ(admin({"import", "source", "SAUTO", "http://127.0.0.1:9/feed?user={login}"}), 0);
    // Refused: not http(s), an account of its own in the address, a channel id that is no word.
    EXPECT_EQ(admin({"import", "source", "X", "ftp://partner.example/x"}), 1);
    EXPECT_EQ(admin({"import", "source", "X", "https://me:pw@partner.example/x"}), 1);
    EXPECT_EQ(admin({"import", "source", "a/b", "https://partner.example/x"}), 1);
    // A source command without an address exits 2, unlike the refusals above which exit 1.
    EXPECT_EQ(admin({"import", "source", "DRV"}), 2);
    QString listed;
    EXPECT_EQ(admin({"import", "source", "list"}, &listed), 0);
    // The listing prints one tab-separated "channel address" line per source.
    EXPECT_EQ(s(listed), "DRV\thttps://partner.example/x/{login}.xml\nSAUTO\thttp://127.0.0.1:9/feed?user={login}\n");
    EXPECT_EQ(admin({"import", "source", "remove", "DRV"}), 0);
    // Removing a channel that is already gone is refused.
    EXPECT_EQ(admin({"import", "source", "remove", "DRV"}), 1);
    EXPECT_TRUE(store->importSource(QStringLiteral("DRV")).isEmpty());
    EXPECT_FALSE(store->importSource(QStringLiteral("SAUTO")).isEmpty());
}

TEST(PartnerImportSources, OnlyHttpAddressesWithoutTheirOwnAccount)
{
    using portal::partnerimport::checkSource;
    EXPECT_TRUE(checkSource(QStringLiteral("https://partner.example/export/x.xml?user=login")).isEmpty());
    EXPECT_TRUE(checkSource(QStringLiteral("http://127.0.0.1:8080/a")).isEmpty());
    for (const char *bad : {"ftp://partner.example/x.xml", "file:///etc/passwd", "https://u:p@partner.example/x",
                            "partner.example/x.xml", "http:///x"})
        EXPECT_FALSE(checkSource(QString::fromLatin1(bad)).isEmpty()) << bad;
    // The login is percent-encoded before it fills {login}, so "/", "&" and space become %2F, %26
    // and %20.
    EXPECT_EQ(portal::partnerimport::fillAddress(QStringLiteral("https://p.example/{login}.xml"),
                                                 QStringLiteral("a/b&c d"))
                  .toStdString(),
              "https://p.example/a%2Fb%26c%20d.xml");
}
