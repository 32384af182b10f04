// The portal server under load on 127.0.0.1 (wrk, rounds of 2 s each, the
// targets of a comparison alternating; each rate is the best of its rounds,
// since whatever else runs on the machine can only slow a round down):
//  portal_check_rps: session checks per second (the program's "check" with
//    its cookie) over many concurrent keep-alive connections;
//  portal_check_vs_static: that rate divided by the same server's rate for a
//    constant answer to the same request in the same run (1 = reading the
//    command and looking up its session cost nothing);
//  portal_check_vs_nginx: the check rate divided by Debian's nginx serving the
//    same answer as a static file to the same request, rounds alternating;
//  portal_check_under_500_slow_clients_vs_idle: the check rate while 500
//    clients (from ten loopback addresses) trickle one header byte a second,
//    divided by the rate without them.
#include "benchsupport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int kConnections = 32;
constexpr int kSeconds = 2; // a run; three rounds of check and constant answer alternate

QByteArray post(QNetworkAccessManager &net, const QString &url, const QByteArray &body, const QByteArray &cookie,
                QByteArray *setCookie = nullptr)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    QNetworkReply *reply = net.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (setCookie)
        *setCookie = reply->rawHeader("Set-Cookie");
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    return answer;
}

// Requests per second that wrk reached; 0 when it failed.
double wrk(const QString &script, const QString &url)
{
    QProcess p;
    p.start(QStringLiteral("wrk"), {QStringLiteral("-t2"), QStringLiteral("-c%1").arg(kConnections),
                                    QStringLiteral("-d%1s").arg(kSeconds), QStringLiteral("-s"), script, url});
    if (!p.waitForFinished((kSeconds + 20) * 1000))
        return 0;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (out.contains(QLatin1String("Non-2xx")) || out.contains(QLatin1String("Socket errors"))) {
        std::fprintf(stderr, "%s", qPrintable(out));
        return 0;
    }
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Debian's nginx on a free port of its own, serving the check's answer as a
// static file (a POST to a static file is answered like a GET).
class Nginx {
public:
    bool start(const QString &folder, const QByteArray &answer)
    {
        const QString nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
        if (nginx.isEmpty())
            return false;
        const QString root = folder + QStringLiteral("/nginx");
        QDir().mkpath(root + QStringLiteral("/html/xchanger"));
        writeFile(root + QStringLiteral("/html/xchanger/command.php"), answer);
        m_port = freePort();
        // Started as root, its workers would drop to a user who cannot read
        // the private temporary folder.
        const QByteArray user = ::geteuid() == 0 ? "user root;\n" : "";
        const QByteArray conf =
            user + "daemon off;\nworker_processes auto;\npid " + root.toUtf8() + "/nginx.pid;\nerror_log " + root.toUtf8() +
            "/error.log;\nevents { worker_connections 1024; }\n"
            "http {\n  access_log off;\n  default_type text/plain;\n  keepalive_requests 100000;\n"
            "  client_body_temp_path " + root.toUtf8() + "/body;\n"
            "  server {\n    listen 127.0.0.1:" + QByteArray::number(m_port) + ";\n    root " + root.toUtf8() +
            "/html;\n    error_page 405 =200 $uri;\n  }\n}\n";
        writeFile(root + QStringLiteral("/nginx.conf"), conf);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(nginx, {QStringLiteral("-e"), root + QStringLiteral("/error.log"), QStringLiteral("-p"), root,
                                QStringLiteral("-c"), root + QStringLiteral("/nginx.conf")});
        if (!m_process.waitForStarted(5000))
            return false;
        // Ready when it answers.
        for (int i = 0; i < 100 && m_process.state() == QProcess::Running; ++i) {
            QNetworkAccessManager net;
            if (post(net, url(), "command=check&uid=1", {}) == answer)
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/xchanger/command.php").arg(m_port); }
    ~Nginx()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(5000);
        }
    }

private:
    static int freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        ::close(fd);
        return ntohs(a.sin_port);
    }
    QProcess m_process;
    int m_port = 0;
};

// Clients that open a request and send one byte of its header a second.
class SlowClients {
public:
    SlowClients(int port, int count)
    {
        for (int i = 0; i < count; ++i) {
            // Not inherited by wrk: its event loop has room only for descriptors
            // numbered up to about three times its connections.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = htonl(0x7F000100u + uint32_t(1 + i % 10)); // 127.0.1.1 … 127.0.1.10
            ::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(quint16(port));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0)
                m_fds.push_back(fd);
            else
                ::close(fd);
        }
        m_thread = std::thread([this] {
            const char header[] = "POST /xchanger/command.php HTTP/1.1\r\nHost: portal\r\nX-Slow: ";
            for (size_t step = 0; !m_stop; ++step) {
                const char c = step < sizeof header - 1 ? header[step] : 'a';
                for (const int fd : m_fds)
                    ::send(fd, &c, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                for (int i = 0; i < 10 && !m_stop; ++i)
                    QThread::msleep(100);
            }
        });
    }
    ~SlowClients()
    {
        m_stop = true;
        m_thread.join();
        for (const int fd : m_fds)
            ::close(fd);
    }
    int connected() const { return int(m_fds.size()); }

private:
    std::vector<int> m_fds;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("wrk")).isEmpty()) {
        std::fprintf(stderr, "bench_portal: wrk is not installed (make setup installs it)\n");
        return 1;
    }
    const QString build = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(MOTRIX_BUILD_DIR);
    const QString server = build + QStringLiteral("/server/motrix-portal");
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("portal.db"));

    QProcess admin;
    admin.start(server, {QStringLiteral("--db"), db, QStringLiteral("dealer"), QStringLiteral("add"),
                         QStringLiteral("bench"), QStringLiteral("Bench")});
    admin.write("bench-password\n");
    admin.closeWriteChannel();
    if (!admin.waitForFinished(20000) || admin.exitCode() != 0) {
        std::fprintf(stderr, "bench_portal: %s cannot make a dealer\n", qPrintable(server));
        return 1;
    }

    QProcess portal;
    portal.start(server, {QStringLiteral("--db"), db, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                          QStringLiteral("--log"), dir.filePath(QStringLiteral("requests.log"))});
    if (!portal.waitForReadyRead(10000)) {
        std::fprintf(stderr, "bench_portal: the server did not start\n");
        return 1;
    }
    const QString line = QString::fromUtf8(portal.readLine()).trimmed();
    const QString base = line.section(QLatin1Char(' '), -1);
    if (!base.startsWith(QLatin1String("http://127.0.0.1:"))) {
        std::fprintf(stderr, "bench_portal: unexpected start line: %s\n", qPrintable(line));
        return 1;
    }

    QNetworkAccessManager net;
    const QString command = base + QStringLiteral("/xchanger/command.php");
    QByteArray setCookie;
    post(net, command, "command=login&login=bench&password=bench-password&uid=0", {}, &setCookie);
    const QByteArray cookie = setCookie.left(setCookie.indexOf(';'));
    if (cookie.isEmpty() || post(net, command, "command=check&uid=1", cookie) != "RESULT=0;") {
        std::fprintf(stderr, "bench_portal: the login or the check failed\n");
        portal.terminate();
        portal.waitForFinished();
        return 1;
    }

    // The same request to both addresses: the difference is the command's own work.
    const QString script = dir.filePath(QStringLiteral("check.lua"));
    writeFile(script, "wrk.method = \"POST\"\n"
                      "wrk.body = \"command=check&uid=1\"\n"
                      "wrk.headers[\"Content-Type\"] = \"application/x-www-form-urlencoded\"\n"
                      "wrk.headers[\"Cookie\"] = \"" + cookie + "\"\n");

    Nginx nginx;
    const bool withNginx = nginx.start(dir.path(), "RESULT=0;");
    if (!withNginx)
        std::fprintf(stderr, "bench_portal: nginx did not start (make setup installs it)\n");

    // Alternating rounds, so a change of the machine's load hits every rate alike.
    std::vector<double> checks, pings, statics;
    for (int round = 0; round < 5; ++round) {
        checks.push_back(wrk(script, command));
        pings.push_back(wrk(script, base + QStringLiteral("/xchanger/ping")));
        if (withNginx)
            statics.push_back(wrk(script, nginx.url()));
    }
    std::vector<double> slowChecks, idleChecks;
    int slowConnected = 0;
    for (int round = 0; round < 3; ++round) {
        idleChecks.push_back(wrk(script, command));
        SlowClients slow(base.section(QLatin1Char(':'), -1).toInt(), 500);
        slowConnected = slow.connected();
        QThread::msleep(500);
        slowChecks.push_back(wrk(script, command));
    }
    // The best round; 0 when any round failed.
    const auto best = [](const std::vector<double> &rates) {
        return rates.empty() || std::find(rates.begin(), rates.end(), 0.0) != rates.end()
                   ? 0.0
                   : *std::max_element(rates.begin(), rates.end());
    };
    const double check = best(checks);
    const double ping = best(pings);
    const double statik = best(statics);
    const double idle = best(idleChecks);
    const double underSlow = best(slowChecks);
    const bool stillLive = post(net, command, "command=check&uid=1", cookie) == "RESULT=0;";
    portal.terminate();
    portal.waitForFinished(10000);
    if (check <= 0 || ping <= 0 || idle <= 0 || !stillLive || (withNginx && statik <= 0)) {
        std::fprintf(stderr, "bench_portal: a load run failed\n");
        return 1;
    }
    std::printf("BENCH portal_check_rps %.0f req/s\n", check);
    std::printf("BENCH portal_check_vs_static %.2f x\n", check / ping);
    if (withNginx) {
        std::printf("BENCH nginx_static_rps %.0f req/s\n", statik);
        std::printf("BENCH portal_check_vs_nginx %.2f x\n", check / statik);
    }
    std::printf("BENCH portal_check_under_500_slow_clients_rps %.0f req/s (%d slow clients connected)\n", underSlow,
                slowConnected);
    std::printf("BENCH portal_check_under_500_slow_clients_vs_idle %.2f x\n", underSlow / idle);
    return 0;
}
