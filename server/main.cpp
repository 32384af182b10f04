// motrix-portal: serves the portal, or runs one admin command on its database.
#include "portaladmin.h"
#include "portalserver.h"
#include "portalstore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {

struct Options {
    QString db = QStringLiteral("portal.db");
    QString listen = QStringLiteral("127.0.0.1:8480");
    QString cert;
    QString key;
    QString publicUrl;
    int threads = 16;
    QStringList admin;
    bool help = false;
    QString error;
};

Options parse(const QStringList &args)
{
    Options o;
    const QStringList valued = {QStringLiteral("--db"), QStringLiteral("--listen"), QStringLiteral("--cert"),
                                QStringLiteral("--key"), QStringLiteral("--public-url"), QStringLiteral("--threads")};
    qsizetype i = 1;
    for (; i < args.size(); ++i) {
        const QString a = args.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
            continue;
        }
        if (!a.startsWith(QLatin1String("--")))
            break;
        if (!valued.contains(a) || i + 1 >= args.size()) {
            o.error = QStringLiteral("unknown option %1").arg(a);
            return o;
        }
        const QString v = args.at(++i);
        if (a == QLatin1String("--db"))
            o.db = v;
        else if (a == QLatin1String("--listen"))
            o.listen = v;
        else if (a == QLatin1String("--cert"))
            o.cert = v;
        else if (a == QLatin1String("--key"))
            o.key = v;
        else if (a == QLatin1String("--public-url"))
            o.publicUrl = v;
        else {
            bool ok = false;
            o.threads = v.toInt(&ok);
            if (!ok || o.threads < 2 || o.threads > 512)
                o.error = QStringLiteral("--threads takes 2 to 512");
        }
    }
    o.admin = args.mid(i);
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    // SIGINT and SIGTERM are taken by sigwait below; every thread started later inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    portal::prepareSqliteForThreads();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const Options o = parse(QCoreApplication::arguments());
    if (o.help) {
        out << portal::adminUsage() << Qt::flush;
        return 0;
    }
    if (!o.error.isEmpty()) {
        err << "motrix-portal: " << o.error << "\n" << portal::adminUsage() << Qt::flush;
        return 2;
    }

    portal::PortalConfig config;
    const QFileInfo db(o.db);
    config.databaseFile = db.absoluteFilePath();
    config.filesFolder = db.absolutePath() + QLatin1Char('/') + db.completeBaseName() + QStringLiteral("-files");
    config.publicUrl = o.publicUrl;
    config.threads = o.threads;

    if (!o.admin.isEmpty()) {
        QTextStream in(stdin);
        return portal::runAdmin(o.admin, config, in, out, err);
    }

    const qsizetype colon = o.listen.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const int port = colon > 0 ? o.listen.mid(colon + 1).toInt(&portOk) : 0;
    if (!portOk || port < 0 || port > 65535) {
        err << "motrix-portal: --listen takes ADDR:PORT" << Qt::endl;
        return 2;
    }
    QString host = o.listen.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2); // [::1]:8480
    portal::PortalServer server(config);
    QString why;
    if (!server.bind(host, port, o.cert, o.key, &why)) {
        err << "motrix-portal: " << why << Qt::endl;
        return 1;
    }
    server.start();
    std::printf("motrix-portal listening on %s://%s:%d\n", qPrintable(server.scheme()),
                qPrintable(o.listen.left(colon)), server.port());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
    return 0;
}
