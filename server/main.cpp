// motrix-portal: serves the portal, or runs one admin command on its database.
#include "commands.h"
#include "mailout.h"
#include "portaladmin.h"
#include "portalserver.h"
#include "portalstore.h"
#include "secretbox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The command line after parsing; limits carries the PortalConfig defaults for every flood limit
// not given.
struct Options {
    QString db = QStringLiteral("portal.db");
    QString listen = QStringLiteral("127.0.0.1:8480");
    QString cert;
    QString key;
    QString publicUrl;
    QString log;
    QString trustedProxy;
    QString outbox;
    QString mailFrom;
    QString smtp;
    QString partnerKey;
    int threads = 0;
    int maxConnections = 0; // 0: 4096, or fewer when the descriptors run short
    int maxPerAddress = 64;
    int requestSeconds = 30;
    // The flood limits (PortalConfig has their defaults).
    portal::PortalConfig limits;
    QStringList admin;
    bool help = false;
    QString error;
};

Options parse(const QStringList &args)
{
    Options o;
    const QStringList valued = {QStringLiteral("--db"), QStringLiteral("--listen"), QStringLiteral("--cert"),
                                QStringLiteral("--key"), QStringLiteral("--public-url"), QStringLiteral("--threads"),
                                QStringLiteral("--log"), QStringLiteral("--trusted-proxy"),
                                QStringLiteral("--max-connections"), QStringLiteral("--max-per-address"),
                                QStringLiteral("--request-seconds"), QStringLiteral("--registrations-per-address"),
                                QStringLiteral("--registrations-per-hour"), QStringLiteral("--zip-lookups-per-minute"),
                                QStringLiteral("--offers-per-hour"), QStringLiteral("--offers-per-day"),
                                QStringLiteral("--offers-per-recipient"),
                                QStringLiteral("--outbox"), QStringLiteral("--mail-from"), QStringLiteral("--smtp"), QStringLiteral("--partner-key")};
    // Stores the value even when it is out of range, but sets error, which stops the parse.
    auto number = [&o](const QString &option, const QString &v, int low, int high, int *into) {
        bool ok = false;
        *into = v.toInt(&ok);
        if (!ok || *into < low || *into > high)
            o.error = QStringLiteral("%1 takes %2 to %3").arg(option).arg(low).arg(high);
    };
    qsizetype i = 1;
    for (; i < args.size(); ++i) {
        const QString a = args.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
            continue;
        }
        // The first argument without "--" ends the options; it and the rest form the admin
        // command.
        if (!a.startsWith(QLatin1String("--")))
            break;
        // A valued option with no value after it is reported as unknown as well.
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
        else if (a == QLatin1String("--log"))
            o.log = v;
        else if (a == QLatin1String("--trusted-proxy"))
            o.trustedProxy = v;
        else if (a == QLatin1String("--outbox"))
            o.outbox = v;
        else if (a == QLatin1String("--mail-from"))
            o.mailFrom = v;
        else if (a == QLatin1String("--smtp"))
            o.smtp = v;
        else if (a == QLatin1String("--partner-key"))
            o.partnerKey = v;
        else if (a == QLatin1String("--threads"))
            number(a, v, 2, 512, &o.threads);
        else if (a == QLatin1String("--max-connections"))
            number(a, v, 16, 1000000, &o.maxConnections);
        else if (a == QLatin1String("--request-seconds"))
            number(a, v, 1, 600, &o.requestSeconds);
        else if (a == QLatin1String("--registrations-per-address"))
            number(a, v, 1, 1000000, &o.limits.registrationsPerAddress);
        else if (a == QLatin1String("--registrations-per-hour"))
            number(a, v, 1, 1000000, &o.limits.registrationsPerHour);
        else if (a == QLatin1String("--zip-lookups-per-minute"))
            number(a, v, 1, 1000000, &o.limits.zipLookupsPerMinute);
        else if (a == QLatin1String("--offers-per-hour"))
            number(a, v, 1, 1000000, &o.limits.offersPerHour);
        else if (a == QLatin1String("--offers-per-day"))
            number(a, v, 1, 1000000, &o.limits.offersPerDay);
        else if (a == QLatin1String("--offers-per-recipient"))
            number(a, v, 1, 1000000, &o.limits.offersPerRecipient);
        else
            number(a, v, 1, 1000000, &o.maxPerAddress);
        if (!o.error.isEmpty())
            return o;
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
    // Blocked before any thread exists, so every thread inherits the mask and the signals wait for
    // sigwait in main.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a closed socket then fails with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The database, photos and logs are the dealers' business alone.
    umask(077);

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
    // "/srv/portal.db" gives "/srv/portal-files"; completeBaseName keeps inner dots, so "a.b.db"
    // gives "a.b-files".
    config.filesFolder = db.absolutePath() + QLatin1Char('/') + db.completeBaseName() + QStringLiteral("-files");
    config.publicUrl = o.publicUrl;
    config.threads = o.threads;
    config.logFile = o.log;
    config.trustedProxy = o.trustedProxy;
    // 0 keeps the config's own default, which may be lowered below once the descriptor limit is
    // known.
    config.maxConnections = o.maxConnections > 0 ? o.maxConnections : config.maxConnections;
    config.maxPerAddress = o.maxPerAddress;
    config.requestSeconds = o.requestSeconds;
    config.registrationsPerAddress = o.limits.registrationsPerAddress;
    config.registrationsPerHour = o.limits.registrationsPerHour;
    config.zipLookupsPerMinute = o.limits.zipLookupsPerMinute;
    config.offersPerHour = o.limits.offersPerHour;
    config.offersPerDay = o.limits.offersPerDay;
    config.offersPerRecipient = o.limits.offersPerRecipient;
    // Outgoing mail: the outbox beside the database unless named; a relay when given.
    if (!o.outbox.isEmpty())
        config.outboxFolder = QFileInfo(o.outbox).absoluteFilePath();
    if (!o.mailFrom.isEmpty()) {
        if (!portal::mail::validAddress(o.mailFrom, false)) {
            err << "motrix-portal: --mail-from takes one address local@domain" << Qt::endl;
            return 2;
        }
        config.mailFrom = o.mailFrom;
    }
    if (!o.smtp.isEmpty()) {
        const qsizetype at = o.smtp.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        // The last colon splits host and port; at > 0 demands a host, and a missing or non-numeric
        // port fails toInt.
        const int smtpPort = at > 0 ? o.smtp.mid(at + 1).toInt(&ok) : 0;
        if (!ok || smtpPort < 1 || smtpPort > 65535) {
            err << "motrix-portal: --smtp takes HOST:PORT" << Qt::endl;
            return 2;
        }
        config.smtpHost = o.smtp.left(at);
        config.smtpPort = smtpPort;
    }
    if (!o.partnerKey.isEmpty())
        config.partnerKeyFile = QFileInfo(o.partnerKey).absoluteFilePath();

    // An admin command runs before --listen is checked and binds nothing.
    if (!o.admin.isEmpty()) {
        QTextStream in(stdin);
        return portal::runAdmin(o.admin, config, in, out, err);
    }

    const qsizetype colon = o.listen.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const int port = colon > 0 ? o.listen.mid(colon + 1).toInt(&portOk) : 0;
    // Port 0 is accepted here (unlike --smtp); the printed port comes from the server after
    // binding.
    if (!portOk || port < 0 || port > 65535) {
        err << "motrix-portal: --listen takes ADDR:PORT" << Qt::endl;
        return 2;
    }
    QString host = o.listen.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2); // [::1]:8480
    // Every connection is a descriptor: take what the system allows, and keep
    // the connection limit below it so the database and photos still open.
    rlimit files{};
    // Raises the soft descriptor limit to the hard one.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    // Only when --max-connections was not given. With the 4096 noted at the field and a soft limit
    // of 1024, 4096 + 64 > 1024, so the limit becomes 960; it never falls below 16.
    if (o.maxConnections == 0 && getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
        rlim_t(config.maxConnections) + 64 > files.rlim_cur)
        config.maxConnections = std::max(16, int(files.rlim_cur) - 64);
    // The dealers' partner-portal passwords open only with the key: without
    // it the server does not start once it keeps any.
    {
        portal::PortalStore store(QStringLiteral("partner-key-check"), config.databaseFile);
        QString why;
        // If the store cannot open, this check is skipped and the server goes on to bind.
        if (store.open(&why) && store.partnerAccountCount() > 0 &&
            !secretbox::loadKey(config.partnerKeyPath(), false, &why)) {
            err << "motrix-portal: " << why << "; the partner-portal accounts cannot be read without it" << Qt::endl;
            return 1;
        }
    }
    // With a relay, a sender of its own delivers the outbox; the workers only write into it.
    std::unique_ptr<portal::mail::Sender> mailSender;
    if (!config.smtpHost.isEmpty()) {
        mailSender = std::make_unique<portal::mail::Sender>(portal::mailSettings(config));
        // The sender is declared before the server and so is destroyed after it, so the raw
        // pointer outlives every call from the server.
        config.mailQueued = [sender = mailSender.get()] { sender->wake(); };
    }
    portal::PortalServer server(config);
    QString why;
    if (!server.bind(host, port, o.cert, o.key, &why)) {
        err << "motrix-portal: " << why << Qt::endl;
        return 1;
    }
    server.start();
    // Started after the server is up; its first pass delivers messages left in the outbox.
    if (mailSender)
        mailSender->start();
    std::printf("motrix-portal listening on %s://%s:%d\n", qPrintable(server.scheme()),
                qPrintable(o.listen.left(colon)), server.port());
    std::fflush(stdout);

    int signal = 0;
    // Returns on SIGINT or SIGTERM. The server stops first, so nothing new is queued while the
    // sender finishes its current delivery and stops.
    sigwait(&stopSignals, &signal);
    server.stop();
    if (mailSender)
        mailSender->stop();
    return 0;
}
