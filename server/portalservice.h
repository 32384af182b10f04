#pragma once
// The portal's commands: one registry of name -> handler, and the rules every
// command shares (the body read strictly, the session from the cookie, the
// session's own dealer, one database transaction per write). A later command
// is one more handler added to the registry.
#include "portalstore.h"
#include "wire.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace portal {

// Where the server is and how it behaves; filled by the command line or a test.
struct PortalConfig {
    QString databaseFile;
    QString filesFolder;        // dealers' databases and the advert picture
    QString publicUrl;          // base of the addresses handed out, no final "/"
    qint64 sessionSeconds = 2 * 3600;
    // Logins of one name from one address within the window: the first
    // loginFreeFailures refusals answer at once, each later one is held back
    // twice as long as the one before (loginDelayMs first, loginDelayMaxMs at
    // most); beyond loginFailuresAllowed the password is not checked (206).
    int loginFailuresAllowed = 10;
    qint64 loginThrottleSeconds = 15 * 60;
    int loginFreeFailures = 3;
    int loginDelayMs = 1000;
    int loginDelayMaxMs = 16000;
    int loginHashWaitMs = 3000;     // a login waits this long for a turn among the password hashes
    int sessionsPerDealer = 16;     // a dealer's oldest sessions end beyond this
    int transactionsPerSession = 4; // open ones; the oldest end beyond these
    int transactionsPerDealer = 8;
    qint64 dealerStorageBytes = 2ll * 1024 * 1024 * 1024; // a dealer's photos and database
    qint64 maxBodyBytes = 128ll * 1024 * 1024; // an upload with its file
    qint64 maxFormBytes = 1024 * 1024;         // the form part of any body
    int threads = 0;                           // the worker pool that runs commands (0: one a core, at least 2)
    int ioThreads = 2;                         // threads that only move bytes
    int requestSeconds = 30;                   // one request, header and body, from its first byte on
    int maxConnections = 4096;                 // open connections in all
    int maxPerAddress = 64;                    // open connections of one client address
    // Flood limits of the commands anyone may send or that send mail, counted
    // in the database: new dealers registered from one client address an hour
    // and from everywhere an hour; post-code lookups of one client address a
    // minute; offers one dealer mails an hour and a day, and offers to one
    // recipient a day from all dealers together.
    int registrationsPerAddress = 5;
    int registrationsPerHour = 200;
    int zipLookupsPerMinute = 60;
    int offersPerHour = 30;
    int offersPerDay = 200;
    int offersPerRecipient = 5;
    QString trustedProxy;                      // a front whose X-Forwarded-For names the client
    QString logFile;                           // the request log; standard error when empty
    bool logRequests = true;
    // The key that seals the dealers' partner-portal passwords; beside the
    // database (its name + ".partners.key") when empty.
    QString partnerKeyFile;
    qint64 importMaxBytes = 64ll * 1024 * 1024; // a partner's listing at most
    int importSeconds = 120;                     // a partner's listing is fetched within this
    // Outgoing mail (mailout.h): the outbox folder ("outbox" beside the
    // database when empty), the portal's sender address, the SMTP relay
    // (empty: messages stay in the outbox for the system's mail to take).
    QString outboxFolder;
    QString mailFrom = QStringLiteral("motrix-portal@localhost");
    QString smtpHost;
    int smtpPort = 25;
    std::function<void()> mailQueued; // a message waits in the outbox (wakes the sender)
    std::function<qint64()> clock; // seconds since the epoch; the system clock when empty

    QString partnerKeyPath() const;

    qint64 now() const;
};

// The answer codes: "0" done, anything else refused.
namespace code {
inline constexpr const char *Ok = "0";
inline constexpr const char *BadBody = "100";        // not clean form text, or too large
inline constexpr const char *UnknownCommand = "101";
inline constexpr const char *MissingValue = "102";   // a parameter missing or out of its form
inline constexpr const char *NoSession = "103";      // no live session for the cookie
inline constexpr const char *NoTransaction = "104";  // the session has no open transaction of that stamp
inline constexpr const char *StorageFailed = "105";
inline constexpr const char *BadFile = "106";        // an upload missing or of the wrong kind
inline constexpr const char *NotFound = "107";       // no such record or photo of the session's dealer
inline constexpr const char *OverLimit = "108";      // a limit of the dealer (records, photos, storage, text) is reached
inline constexpr const char *WrongLogin = "201";
inline constexpr const char *NotActive = "205";
// Too many refused logins of that name from that address, or no turn for the
// password check ("wait" tells the minutes until the next try); or a command
// used more often than its flood limit allows (post-code lookups, offers).
inline constexpr const char *Throttled = "206";
} // namespace code

inline constexpr const char *kSessionCookie = "MXSESSION";

// What a command hands back to the transport.
struct Answer {
    QByteArray body;           // the answer text
    QString startSession;      // a new session identifier for the cookie
    bool endSession = false;   // clear the cookie
    QString problem;           // for the server's log only, never sent
    int delayMs = 0;           // the transport holds the answer back this long (throttled logins)
    QString command;           // the command's name, for the request log
    int dealerUid = 0;         // the session's dealer, for the request log

    static Answer pairs(const wire::Pairs &values);
    static Answer refused(const char *resultCode, const QString &message);
    // "105" to the program, the reason to the log.
    static Answer storageFailed(const QString &why);
    static Answer list(const QByteArray &lines);
};

struct CommandContext {
    const wire::Request &request;
    PortalStore &store;
    const PortalConfig &config;
    qint64 now = 0;
    QString cookieSession;          // the cookie's identifier when it has the right form
    QString clientAddress;          // the peer's address as the transport trusts it
    std::optional<Session> session; // the live session of the cookie
    std::optional<Dealer> dealer;   // the session's dealer (commands that need a session)
    QString tid;                    // the open transaction (commands that need one)
};

using CommandHandler = std::function<Answer(CommandContext &)>;

struct Command {
    QString name;
    bool needsSession = true; // refused without a live session of an active dealer
    // Refused unless its tid names a transaction this session holds open
    // (the record and photo commands of an upload run).
    bool needsTransaction = false;
    bool upload = false; // the body carries a file after "\n\n"
    // Checks a password (a slow, memory-hungry hash): such commands run on a
    // pool of their own, so a flood of them never holds up the others.
    bool checksPassword = false;
    CommandHandler handler;
};

class CommandRegistry {
public:
    void add(Command c);
    const Command *find(const QString &name) const;
    // Every command this server answers.
    static const CommandRegistry &standard();

private:
    QList<Command> m_commands;
};

// One command body through the shared rules: upload when the body came as
// application/octet-stream; cookieSession is the cookie's raw value;
// clientAddress the peer's address (the throttle counts per name and address).
// Whether the body asks for a command that checks a password.
bool checksPassword(const CommandRegistry &registry, const QByteArray &body, bool upload);

Answer runCommand(const CommandRegistry &registry, PortalStore &store, const PortalConfig &config,
                  const QByteArray &body, bool upload, const QString &cookieSession,
                  const QString &clientAddress = QString());

// Folders under filesFolder; the server names every file in them itself.
QString databasesFolder(const PortalConfig &config);
QString advertsFolder(const PortalConfig &config);

// The server's local time as the program reads it: Prague, "dd.mm.yyyy hh:nn".
QString pragueTime(qint64 secondsSinceEpoch);

} // namespace portal
