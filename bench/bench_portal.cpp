// The portal server under load on 127.0.0.1 (wrk, three rounds of 2 s each):
//  portal_check_rps: session checks per second (median) (the program's "check" with
//    its cookie) over many concurrent keep-alive connections;
//  portal_check_vs_static: that rate divided by the same server's rate for a
//    constant answer to the same request in the same run (1 = reading the
//    command and looking up its session cost nothing).
#include "benchsupport.h"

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

    // As many workers as connections: every keep-alive connection holds a worker while it lives.
    QProcess portal;
    portal.start(server, {QStringLiteral("--db"), db, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                          QStringLiteral("--threads"), QString::number(kConnections + 4)});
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

    // Alternating rounds, so a change of the machine's load hits both rates alike.
    std::vector<double> checks, pings;
    for (int round = 0; round < 3; ++round) {
        checks.push_back(wrk(script, command));
        pings.push_back(wrk(script, base + QStringLiteral("/xchanger/ping")));
    }
    const double check = bench::median(checks);
    const double ping = bench::median(pings);
    const bool stillLive = post(net, command, "command=check&uid=1", cookie) == "RESULT=0;";
    portal.terminate();
    portal.waitForFinished(10000);
    if (check <= 0 || ping <= 0 || !stillLive) {
        std::fprintf(stderr, "bench_portal: a load run failed\n");
        return 1;
    }
    std::printf("BENCH portal_check_rps %.0f req/s\n", check);
    std::printf("BENCH portal_check_vs_static %.2f x\n", check / ping);
    return 0;
}
