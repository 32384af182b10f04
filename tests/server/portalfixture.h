#pragma once
// A portal server on a free loopback port with a throw-away database and a
// clock the test sets, plus a small client that keeps the session cookie.
#include "credentials.h"
#include "portalserver.h"
#include "portalstore.h"

#include "platform/codec.h"

#include <httplib.h>

#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace portaltest {

// Shortens QString to std::string conversion for gtest comparisons and failure messages.
inline std::string s(const QString &t)
{
    return t.toStdString();
}

// name=value pairs separated by ";" with form-encoded values, as the program reads them.
inline QMap<QString, QString> decode(const std::string &answer)
{
    QMap<QString, QString> out;
    // Only the first occurrence of a name is kept, and a pair without '=' gets an empty value:
    // "a=1;a=2;b" gives a="1" and b="". Empty pieces, such as the one after a trailing ';', are
    // skipped.
    for (const QByteArray &pair : QByteArray::fromStdString(answer).split(';')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        const QString name = QString::fromLatin1(eq < 0 ? pair : pair.left(eq));
        if (!out.contains(name))
            out.insert(name, eq < 0 ? QString() : cp1250::formDecode(pair.mid(eq + 1)));
    }
    return out;
}

struct Reply {
    int status = 0; // 0: no answer at all
    std::string body;
    std::string setCookie;
    // Both helpers decode the whole body again on every call.
    QMap<QString, QString> values() const { return decode(body); }
    QString result() const { return values().value(QStringLiteral("result")); }
};

// One program's connection: its own cookie, like the program's cookie list.
class Client {
public:
    explicit Client(std::unique_ptr<httplib::Client> cli) : m_cli(std::move(cli))
    {
        // Bounds each call at 5 s to connect and 10 s per read, so a stalled server fails the test
        // instead of hanging it.
        m_cli->set_connection_timeout(5, 0);
        m_cli->set_read_timeout(10, 0);
    }
    Reply post(const std::string &body, const char *type = "application/x-www-form-urlencoded",
               const char *path = "/xchanger/command.php")
    {
        httplib::Headers headers;
        // Only post sends and updates the cookie; get goes out without it and leaves it unchanged.
        if (!m_cookie.empty())
            headers.emplace("Cookie", m_cookie);
        Reply r;
        auto res = m_cli->Post(path, headers, body, type);
        // A failed request, such as a refused connection, a failed TLS handshake or a timeout,
        // returns status 0 with all other fields empty.
        if (!res)
            return r;
        r.status = res->status;
        r.body = res->body;
        r.setCookie = res->get_header_value("Set-Cookie");
        // Keeps only the name=value part before the first ';': "id=abc; Path=/; HttpOnly" is
        // stored as "id=abc". A reply without Set-Cookie leaves the earlier cookie in place.
        if (!r.setCookie.empty())
            m_cookie = r.setCookie.substr(0, r.setCookie.find(';'));
        return r;
    }
    Reply get(const std::string &path)
    {
        Reply r;
        auto res = m_cli->Get(path.c_str());
        if (res) {
            r.status = res->status;
            r.body = res->body;
        }
        return r;
    }
    Reply login(const std::string &login, const std::string &password)
    {
        // Login and password are form-encoded so that characters such as '&', '=' and '+' stay
        // inside their own fields; every other field is fixed.
        return post("command=login&login=" + enc(login) + "&password=" + enc(password) +
                    "&uid=0&loc_version=5.00&loc_subver=01&loc_lang=CZ&loc_face=MOTRIX&loc_type=1");
    }
    static std::string enc(const std::string &v) { return cp1250::formEncode(QString::fromStdString(v)).toStdString(); }
    // Returned by reference so a test can read the cookie or overwrite it directly.
    std::string &cookie() { return m_cookie; }
    httplib::Client &http() { return *m_cli; }

private:
    std::unique_ptr<httplib::Client> m_cli;
    std::string m_cookie;
};

class PortalServerTest : public ::testing::Test {
protected:
    // Contains '&', '=', '+', '%', a blank and a non-ASCII letter, so alpha can log in only if the
    // client's encoding and the server's decoding agree.
    static constexpr const char *kAlphaPassword = "Heslo&uid=2+%41 ř";
    static constexpr const char *kBetaPassword = "beta-pass";

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        clock = 1780000000; // a summer day of 2026
        config.databaseFile = dir.filePath(QStringLiteral("portal.db"));
        config.filesFolder = dir.filePath(QStringLiteral("files"));
        // Captures this. The server calls it from its worker threads, which is why the clock is
        // atomic, and TearDown stops the server before the fixture is destroyed.
        config.clock = [this] { return clock.load(); };
        config.maxBodyBytes = 256 * 1024;
        config.maxFormBytes = 32 * 1024;
        config.threads = 4;
        config.logFile = dir.filePath(QStringLiteral("requests.log"));
        // Subclasses change the config here, before the store and the server are built from it.
        adjustConfig(config);
        store = std::make_unique<portal::PortalStore>(QStringLiteral("test-store"), config.databaseFile);
        QString why;
        ASSERT_TRUE(store->open(&why)) << s(why);
        // Beta and gamma share a password and therefore, through hashOf's cache, the same stored
        // hash; gamma is added as inactive.
        alphaUid = addDealer(QStringLiteral("alpha"), QStringLiteral("Auto Novák & syn"), hashOf(kAlphaPassword), true);
        betaUid = addDealer(QStringLiteral("beta"), QStringLiteral("Beta"), hashOf(kBetaPassword), true);
        gammaUid = addDealer(QStringLiteral("gamma"), QStringLiteral("Gamma"), hashOf(kBetaPassword), false);
        ASSERT_GT(gammaUid, 0);
        // Started last so that the server sees the dealers already committed.
        startServer();
    }

    void TearDown() override
    {
        // The server is stopped and released before the store it shares the database file with.
        if (server)
            server->stop();
        server.reset();
        store.reset();
    }

    // The defaults keep plain HTTP by giving empty certificate and key paths.
    virtual void adjustConfig(portal::PortalConfig &) {}
    virtual QString certFile() const { return {}; }
    virtual QString keyFile() const { return {}; }

    void startServer()
    {
        server = std::make_unique<portal::PortalServer>(config);
        QString why;
        // Port 0 lets the system pick a free port, which server->port() later reports to client().
        ASSERT_TRUE(server->bind(QStringLiteral("127.0.0.1"), 0, certFile(), keyFile(), &why)) << s(why);
        server->start();
    }

    // The Argon2id hashes are made once for the whole program: they are slow on purpose.
    static QByteArray hashOf(const char *password);

    int addDealer(const QString &login, const QString &name, const QByteArray &hash, bool active)
    {
        // The first numeric value is 100 plus the login length (105 for alpha, 104 for beta), so
        // the dealers differ in it.
        portal::Dealer d{0, login, name, hash, active, 100 + int(login.size()), 50, 12, 2000, false};
        // Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in
        // functions that return void.
        EXPECT_TRUE(store->begin());
        const int uid = store->addDealer(d);
        EXPECT_TRUE(store->commit());
        return uid;
    }

    virtual Client client()
    {
        return Client(std::make_unique<httplib::Client>("127.0.0.1", server->port()));
    }

    // A count by a statement of the test's own (what the server wrote).
    int count(const char *sql)
    {
        // Looks up the Qt connection by the name the store was created with. Returns -1 if the
        // statement fails or yields no row.
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("test-store")));
        if (!q.exec(QString::fromLatin1(sql)) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    QTemporaryDir dir;
    std::atomic<qint64> clock{0};
    portal::PortalConfig config;
    std::unique_ptr<portal::PortalStore> store;
    std::unique_ptr<portal::PortalServer> server;
    int alphaUid = 0;
    int betaUid = 0;
    int gammaUid = 0;
};

// The same server over HTTPS with a self-signed certificate made for the
// test; its client trusts that certificate.
class HttpsServerTest : public PortalServerTest {
protected:
    void SetUp() override
    {
        // The certificate and key must be written before the base SetUp, because its startServer
        // binds with them.
        ASSERT_TRUE(certDir.isValid());
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                       "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", keyFile(), "-out", certFile()});
        ASSERT_TRUE(openssl.waitForFinished(30000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
        PortalServerTest::SetUp();
    }
    QString certFile() const override { return certDir.filePath(QStringLiteral("cert.pem")); }
    QString keyFile() const override { return certDir.filePath(QStringLiteral("key.pem")); }
    Client client() override
    {
        auto cli = std::make_unique<httplib::Client>("https://127.0.0.1:" + std::to_string(server->port()));
        // The client trusts only the certificate generated for this test.
        cli->set_ca_cert_path(certFile().toStdString().c_str());
        cli->enable_server_certificate_verification(true);
        return Client(std::move(cli));
    }
    QTemporaryDir certDir;
};

inline QByteArray PortalServerTest::hashOf(const char *password)
{
    // Cached by password bytes. Because each hash carries its own salt, later calls reuse the
    // first hash rather than making a fresh one.
    static QMap<QByteArray, QByteArray> hashes;
    if (!hashes.contains(password))
        hashes.insert(password, credentials::hashPassword(QString::fromUtf8(password)));
    return hashes.value(password);
}

// Sends raw bytes on a fresh connection, closes its sending side and reads
// until the server has closed the connection too: the server is done with them.
inline void sendAndWaitForClose(int port, const std::string &bytes)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The 10 s receive timeout bounds the drain loop if the server never closes the connection.
    const timeval patience{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    // MSG_NOSIGNAL makes a write to a closed connection fail with an error instead of raising
    // SIGPIPE. If connect or send fails, the socket is simply closed.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0 &&
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size())) {
        ::shutdown(fd, SHUT_WR);
        // Shutting down the sending side gives the server end-of-input. Received bytes are
        // discarded until recv returns 0, fails or times out.
        char buffer[4096];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    }
    ::close(fd);
}

} // namespace portaltest
