#pragma once
// The portal's outgoing mail: a checked recipient and text, a message built
// whole by the server (every header value made here from checked values, so
// nothing from outside reaches a header line), written into the outbox folder
// and, when a relay is configured, delivered over SMTP by a background sender.
//
//     mail::Message m{.from = cfg.from, .to = address, .subject = ..., .body = ...};
//     QString file, why;
//     mail::queue(cfg, mail::compose(m, now), &file, &why);  // the outbox holds it now
//     cfg.wake();                                           // the sender, when there is one
//
// The outbox: one "<name>.eml" file a message, written in "tmp/" and renamed
// into the folder, so a reader never sees half a message. The sender delivers
// and removes them; a message the relay refuses for good, or that could not
// be delivered after the retries, moves to "failed/".
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace portal::mail {

// Where mail goes and how it is delivered.
struct Settings {
    QString outbox;                                    // the outbox folder
    QString from = QStringLiteral("motrix-portal@localhost"); // the portal's sender address
    QString relayHost;                                 // SMTP relay; empty: the outbox only
    int relayPort = 25;
    int attempts = 8;          // deliveries tried before a message moves to failed/
    int retrySeconds = 60;     // the first wait after a failed delivery; doubles each time
    int timeoutSeconds = 30;   // one SMTP reply
};

// An address as the portal sends to: one address local@domain, at most 254
// characters, no blank, control character, comma, angle bracket, quote or
// bracket, a dot inside the domain. The portal's own sender may do without
// the dot (dotted false: "motrix-portal@localhost" on a test machine).
bool validAddress(const QString &address, bool dotted = true);
// Why a text cannot go out: empty when it can (at most maxChars characters,
// no control characters besides line breaks and tabs).
enum class TextProblem { None, Empty, TooLong, ControlCharacter };
TextProblem checkText(const QString &text, int maxChars);

struct Message {
    QString from;     // checked address (the portal's own: no dot needed)
    QString fromName; // shown before it; any text (encoded)
    QString replyTo;  // checked address, or empty: no Reply-To
    QString to;       // checked address
    QString subject;  // any text (encoded, control characters dropped)
    QString body;     // plain text; line breaks become CRLF
};

// The message's bytes (RFC 5322, UTF-8 text in base64). now: seconds since
// the epoch for the Date header. Empty when an address is not valid.
QByteArray compose(const Message &m, qint64 now);

// Writes the message into the outbox under a name of the server's own;
// false with the reason when it could not be written (nothing is left).
bool queue(const Settings &s, const QByteArray &message, QString *file, QString *error);

// The envelope of a composed message: the addresses of its From and To lines.
struct Envelope {
    QString from;
    QString to;
};
bool envelopeOf(const QByteArray &message, Envelope *out);

// One SMTP conversation; empty when the relay took the message, else what
// went wrong. permanent: the relay refused it for good (a 5xx reply).
QString deliver(const Settings &s, const QByteArray &message, bool *permanent);

// Delivers the outbox in the background: at start, when woken, and when a
// retry is due. Never runs on a worker of the server.
class Sender {
public:
    explicit Sender(Settings settings);
    ~Sender();
    Sender(const Sender &) = delete;
    Sender &operator=(const Sender &) = delete;

    void start();
    void stop();
    // A new message waits in the outbox.
    void wake();
    // One pass over the outbox on the caller's thread (tests): messages delivered.
    int deliverDue();
    // Called after each pass (tests wait for it).
    std::function<void(int delivered)> passDone;

private:
    void run();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace portal::mail
