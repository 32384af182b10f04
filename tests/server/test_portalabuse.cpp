// The portal server as an attacker meets it: the built program started as a
// process, raw sockets from several loopback addresses, slow and idle
// clients, oversized and compressed requests, descriptors running out, a
// silent TLS peer; and what its request log keeps.
#include "portalfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/resource.h>
#include <thread>

namespace portaltest {
namespace {

// A raw connection from a chosen loopback address.
class Raw {
public:
    Raw(int port, const char *from = "127.0.0.1")
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
    }
    // Closing happens here, so a test ends connections by leaving a scope or letting a vector go.
    ~Raw() { ::close(m_fd); }
    Raw(const Raw &) = delete;
    Raw &operator=(const Raw &) = delete;

    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }
    // False once the server has closed (or reset) the connection.
    bool send(const std::string &bytes)
    {
        // MSG_NOSIGNAL turns a write to a closed or reset connection into a failed send instead of
        // SIGPIPE. A partial send also counts as failure.
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // Everything the server sends until it closes or ms pass; closed tells which.
    std::string read(int ms, bool *closed = nullptr)
    {
        std::string out;
        QElapsedTimer t;
        t.start();
        if (closed)
            *closed = false;
        // Each poll waits only for what remains of ms, and at least 1 ms. A poll timeout ends the
        // loop with closed still false, while recv returning 0 or an error sets closed. read(1,
        // &closed) therefore serves as a quick probe.
        while (t.elapsed() < ms) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(std::max<qint64>(1, ms - t.elapsed()))) <= 0)
                break;
            char buffer[8192];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                if (closed)
                    *closed = true;
                break;
            }
            out.append(buffer, size_t(n));
        }
        return out;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

int statusOf(const std::string &answer)
{
    // Reads the code after the 9-character "HTTP/1.1 " prefix: "HTTP/1.1 413 ..." gives 413.
    // Anything else, including an empty answer, gives 0.
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

// The built server as a process on a free port, with one dealer.
class PortalProcess : public ::testing::Test {
protected:
    static constexpr const char *kPassword = "Tajn3-heslo&x=1";

    void start(const QStringList &options = {}, int fileLimit = 0)
    {
        ASSERT_TRUE(dir.isValid());
        db = dir.filePath(QStringLiteral("portal.db"));
        logFile = dir.filePath(QStringLiteral("requests.log"));
        QProcess admin;
        // The dealer is created through the program's admin command, with the password on standard
        // input, before the server starts on the same database.
        admin.start(program(), {"--db", db, "dealer", "add", "shop", "Auto Shop"});
        admin.write(QByteArray(kPassword) + '\n');
        admin.closeWriteChannel();
        ASSERT_TRUE(admin.waitForFinished(30000));
        ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();

        if (fileLimit > 0)
            server.setChildProcessModifier([fileLimit] {
                const rlimit files{rlim_t(fileLimit), rlim_t(fileLimit)};
                ::setrlimit(RLIMIT_NOFILE, &files);
            });
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(program(), QStringList{"--db", db, "--listen", "127.0.0.1:0", "--log", logFile} + options);
        ASSERT_TRUE(server.waitForReadyRead(20000));
        const QString line = QString::fromUtf8(server.readLine()).trimmed();
        port = line.section(QLatin1Char(':'), -1).toInt();
        ASSERT_GT(port, 0) << s(line);
    }

    // The server ends cleanly on SIGTERM, whatever it went through (under
    // the sanitizers a report would change its exit status).
    void TearDown() override
    {
        if (server.state() == QProcess::NotRunning)
            return;
        server.terminate();
        ASSERT_TRUE(server.waitForFinished(20000));
        EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(server.exitCode(), 0);
    }

    static QString program() { return QStringLiteral(MOTRIX_BUILD_DIR "/server/motrix-portal"); }

    Client client() { return Client(std::make_unique<httplib::Client>("127.0.0.1", port)); }

    // The resident memory of the server in KiB.
    qint64 residentKiB() const
    {
        // Reads VmRSS from /proc/<pid>/status, which is in KiB. Returns -1 when the file or the
        // field is missing.
        QFile f(QStringLiteral("/proc/%1/status").arg(server.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+)")).match(QString::fromLatin1(f.readAll()));
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    }

    // The longest a session check took, of count made one after another.
    qint64 slowestCheck(int count)
    {
        qint64 slowest = 0;
        for (int i = 0; i < count; ++i) {
            // A new client for each check, so every check opens its own connection.
            Client cl = client();
            QElapsedTimer t;
            t.start();
            const Reply r = cl.post("command=check&uid=0");
            // A check that does not get the expected answer counts as 1000000 ms, so it fails any
            // threshold the caller sets.
            slowest = std::max(slowest, r.body == "RESULT=1;" ? t.elapsed() : qint64(1000000));
        }
        return slowest;
    }

    QTemporaryDir dir;
    QString db;
    QString logFile;
    QProcess server;
    int port = 0;
};

TEST_F(PortalProcess, SlowAndIdleClientsNeitherDelayOthersNorStay)
{
    start({"--request-seconds", "2"});
    // Idle connections and clients that drip a header byte at a time, more
    // than any worker pool would hold, from addresses of their own.
    std::vector<std::unique_ptr<Raw>> idle, drip;
    for (int i = 0; i < 60; ++i)
        idle.push_back(std::make_unique<Raw>(port, "127.0.0.2"));
    for (int i = 0; i < 60; ++i)
        drip.push_back(std::make_unique<Raw>(port, "127.0.0.3"));
    std::atomic<bool> dripping{true};
    std::atomic<int> cutOff{0};
    std::thread dripper([&] {
        const std::string header = "POST /xchanger/command.php HTTP/1.1\r\nHost: x\r\nX-Slow: ";
        std::vector<bool> done(drip.size(), false);
        // Every 100 ms, each connection that is still open gets one byte: first the header, then
        // 'a' forever, so the X-Slow line never ends. A failed send marks the connection as cut
        // off. After the server closes, TCP may accept one more write before the reset makes send
        // fail, so the count can lag slightly.
        for (size_t step = 0; dripping; ++step) {
            for (size_t i = 0; i < drip.size(); ++i)
                if (!done[i] && !drip[i]->send(std::string(1, step < header.size() ? header[step] : 'a'))) {
                    done[i] = true;
                    ++cutOff;
                }
            QThread::msleep(100);
        }
    });

    // These checks run while the dripping goes on.
    EXPECT_LT(slowestCheck(20), 1000) << "a check waited behind slow clients";
    // One deadline for the whole request: dripping does not keep a connection.
    QElapsedTimer t;
    t.start();
    // Waits up to 6 s, three times the request deadline, for every dripper to be cut off.
    while (cutOff < int(drip.size()) && t.elapsed() < 6000)
        QThread::msleep(50);
    dripping = false;
    dripper.join();
    EXPECT_EQ(cutOff.load(), int(drip.size())) << "slow clients outlived the request deadline";
    // The idle connections never sent anything, and each must be closed within one more second.
    for (auto &c : idle) {
        bool closed = false;
        c->read(1000, &closed);
        EXPECT_TRUE(closed) << "an idle connection stayed open";
    }
    EXPECT_LT(slowestCheck(5), 1000);
}

TEST_F(PortalProcess, OneAddressHoldsOnlyItsShareOfConnections)
{
    start({"--max-per-address", "20"});
    std::vector<std::unique_ptr<Raw>> held;
    for (int i = 0; i < 50; ++i)
        held.push_back(std::make_unique<Raw>(port, "127.0.0.4"));
    QThread::msleep(300);
    int refused = 0;
    for (auto &c : held) {
        bool closed = false;
        // A 1 ms read only detects a close; accepted connections stay silent, time out and leave
        // closed false.
        c->read(1, &closed);
        refused += closed;
    }
    EXPECT_EQ(refused, 30);
    // Another address is served meanwhile.
    EXPECT_LT(slowestCheck(3), 1000);
}

TEST_F(PortalProcess, OversizedCompressedAndOddRequestsAreRefusedWithoutBeingRead)
{
    start();
    // The baseline for the memory check at the end.
    const qint64 before = residentKiB();
    const std::string form = "POST /xchanger/command.php HTTP/1.1\r\nHost: x\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\n";
    // 10737418240 bytes is 10 GiB, declared but never sent, so those answers must come from the
    // headers alone. Each chunk line declares 0x10000 = 65536 bytes, so the 300 MiB cap is reached
    // after 4800 chunks.
    const struct {
        const char *name;
        std::string head;
        std::string chunk; // sent over and over until the server closes (at most 300 MiB)
        int status;
    } cases[] = {
        {"a declared 10 GB body", form + "Content-Length: 10737418240\r\n\r\n", "", 413},
        {"a declared 10 GB upload",
         "POST /xchanger/command.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
         "Content-Length: 10737418240\r\n\r\n",
         "", 413},
        {"a 300 MiB chunked body", form + "Transfer-Encoding: chunked\r\n\r\n",
         "10000\r\n" + std::string(0x10000, 'a') + "\r\n", 413},
        {"a gzip body", form + "Content-Encoding: gzip\r\nContent-Length: 10\r\n\r\n", "", 415},
        {"a gzip transfer coding", form + "Transfer-Encoding: gzip, chunked\r\n\r\n", "", 415},
        {"300 000 headers", "POST /xchanger/command.php HTTP/1.1\r\n", "X-A: b\r\n", 431},
        {"a multipart form",
         "POST /xchanger/command.php HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=zz\r\n"
         "Content-Length: 60\r\n\r\n--zz\r\nContent-Disposition: form-data; name=\"command\"\r\n\r\ncheck\r\n--zz--",
         "", 415},
        {"an unknown method", "DELETE /xchanger/command.php HTTP/1.1\r\nHost: x\r\n\r\n", "", 405},
        {"a page of a form too large", "POST /xchanger/news.php HTTP/1.1\r\nHost: x\r\nContent-Length: 2000000\r\n\r\n",
         "", 413},
    };
    for (const auto &c : cases) {
        Raw conn(port);
        ASSERT_TRUE(conn.connected());
        QElapsedTimer t;
        t.start();
        qint64 sent = 0;
        bool open = conn.send(c.head);
        // Floods until the send fails, 300 MiB have been sent, or the server has something
        // readable. The zero-timeout poll adds no wait.
        for (int i = 0; open && !c.chunk.empty() && sent < 300ll * 1024 * 1024; ++i) {
            open = conn.send(c.chunk);
            sent += qint64(c.chunk.size());
            // The server's answer ends the flood.
            pollfd p{conn.fd(), POLLIN, 0};
            if (::poll(&p, 1, 0) > 0)
                break;
        }
        const std::string answer = conn.read(3000);
        EXPECT_EQ(statusOf(answer), c.status) << c.name << ": " << answer.substr(0, 200);
        // Less than 16 MiB sent means the server answered or closed long before the flood would
        // have ended.
        EXPECT_LT(sent, 16ll * 1024 * 1024) << c.name << ": read on after the limit";
        EXPECT_LT(t.elapsed(), 5000) << c.name;
    }
    // 64 * 1024 KiB allows at most 64 MiB of growth over the baseline.
    EXPECT_LT(residentKiB() - before, 64 * 1024) << "the server kept what it refused";
    EXPECT_LT(slowestCheck(2), 1000);
}

TEST_F(PortalProcess, AcceptingGoesOnAfterDescriptorsRanOut)
{
    start({"--max-connections", "1000", "--max-per-address", "1000"}, 64);
    {
        std::vector<std::unique_ptr<Raw>> flood;
        for (int i = 0; i < 120; ++i)
            flood.push_back(std::make_unique<Raw>(port, "127.0.0.5"));
        // The end of this scope closes all 120 connections.
        QThread::msleep(300);
    }
    // The flood has gone: the server accepts again.
    QElapsedTimer t;
    t.start();
    Reply r;
    // Retries with fresh clients because the first attempts can still meet the exhausted state; a
    // success must come within 3 s.
    while (r.body != "RESULT=1;" && t.elapsed() < 5000) {
        Client cl = client();
        r = cl.post("command=check&uid=0");
    }
    EXPECT_EQ(r.body, "RESULT=1;");
    EXPECT_LT(t.elapsed(), 3000);
}

TEST_F(PortalProcess, TheRequestLogNamesCommandsAndDealersButNoSecret)
{
    start({"--trusted-proxy", "127.0.0.7"});
    Client cl = client();
    const Reply r = cl.login("shop", kPassword);
    ASSERT_EQ(s(r.result()), "0") << r.body;
    EXPECT_EQ(cl.post("command=check&uid=1").body, "RESULT=0;");
    // Takes the session value after the first '=' of the stored name=value cookie, so the log can
    // be searched for it below.
    const std::string cookie = cl.cookie().substr(cl.cookie().find('=') + 1);
    ASSERT_GT(cookie.size(), 20u);
    // A wrong password gets result 201, which the log must record with uid=0.
    EXPECT_EQ(s(client().login("shop", "wrong").result()), "201");

    // A forwarded address counts only from the trusted front.
    for (const char *from : {"127.0.0.6", "127.0.0.7"}) {
        Raw raw(port, from);
        // Content-Length 19 is the length of "command=check&uid=0". Connection: close makes the
        // server end the connection after it answers.
        raw.send("POST /xchanger/command.php HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 203.0.113.9\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 19\r\nConnection: close\r\n\r\n"
                 "command=check&uid=0");
        EXPECT_EQ(statusOf(raw.read(3000)), 200);
    }
    // Gives the server time to write the last entries before the log is read.
    QThread::msleep(200);
    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string log = f.readAll().toStdString();
    EXPECT_NE(log.find(" POST /xchanger/command.php login uid=1 status=200 result=0 "), std::string::npos) << log;
    EXPECT_NE(log.find(" POST /xchanger/command.php login uid=0 status=200 result=201 "), std::string::npos) << log;
    EXPECT_NE(log.find(" POST /xchanger/command.php check uid=1 status=200 "), std::string::npos) << log;
    // The untrusted peer is logged under its own address. The trusted one is logged under the
    // forwarded address and never under its own.
    EXPECT_NE(log.find("127.0.0.6 POST"), std::string::npos) << log;
    EXPECT_NE(log.find("203.0.113.9 POST"), std::string::npos) << log;
    EXPECT_EQ(log.find("127.0.0.7 POST"), std::string::npos) << log;
    EXPECT_EQ(log.find("Tajn3"), std::string::npos);
    EXPECT_EQ(log.find(cookie), std::string::npos);
    EXPECT_EQ(log.find("MXSESSION"), std::string::npos);
    // Only the server's user reads the log and the database.
    EXPECT_EQ(QFile::permissions(logFile) & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(QFile::permissions(db) & (QFile::ReadGroup | QFile::ReadOther), 0);
}

// The in-process server over HTTPS, with a short deadline.
class TlsPeers : public HttpsServerTest {
protected:
    // A one-second request deadline, set before the store and the server are built.
    void adjustConfig(portal::PortalConfig &c) override { c.requestSeconds = 1; }

    bool connectionsEndWithin(int ms)
    {
        QElapsedTimer t;
        t.start();
        // Polls every 20 ms until the server reports no open connections or ms have passed.
        while (server->openConnections() > 0 && t.elapsed() < ms)
            QThread::msleep(20);
        return server->openConnections() == 0;
    }
};

TEST_F(TlsPeers, ASilentPeerHoldsNeitherTheHandshakeNorTheShutdown)
{
    // No handshake at all.
    {
        // A plain TCP connection that never starts the TLS handshake.
        Raw silent(server->port());
        ASSERT_TRUE(silent.connected());
        QThread::msleep(100);
        // The server already counts the connection while the handshake is pending.
        EXPECT_EQ(server->openConnections(), 1);
        EXPECT_TRUE(connectionsEndWithin(4000)) << "a connection without a handshake stayed";
    }
    // A whole request, then silence instead of the peer's close_notify.
    Raw raw(server->port());
    // No certificate verification is set on this context, so the self-signed certificate is
    // accepted.
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    SSL *tls = SSL_new(ctx);
    SSL_set_fd(tls, raw.fd());
    ASSERT_EQ(SSL_connect(tls), 1);
    const std::string request = "POST /xchanger/command.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 19\r\n\r\n"
                                "command=check&uid=0";
    ASSERT_EQ(SSL_write(tls, request.data(), int(request.size())), int(request.size()));
    char buffer[4096];
    // One SSL_read is enough to get the status line at the start of the reply.
    const int n = SSL_read(tls, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    EXPECT_EQ(statusOf(std::string(buffer, size_t(n))), 200);
    // The client neither reads again nor sends close_notify, and tls and raw stay alive to the end
    // of the test, so only the server's own timeout can end the connection.
    EXPECT_TRUE(connectionsEndWithin(6000)) << "the shutdown waited for a silent peer";
    SSL_free(tls);
    SSL_CTX_free(ctx);
}

} // namespace
} // namespace portaltest
