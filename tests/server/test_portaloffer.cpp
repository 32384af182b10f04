// Vehicles offered by e-mail: offersend checks the recipient, the text and
// the vehicle (the session dealer's, on the portal), writes one whole
// message into the outbox, and the sender delivers the outbox over SMTP.
#include "advertsfixture.h"
#include "commands.h"
#include "mailout.h"

#include <QDir>
#include <QFile>
#include <mutex>
#include <thread>

namespace portaltest {
namespace {

// A message as a mail reader takes it apart: the header lines (folded lines
// joined) and the body.
struct Parsed {
    // Header pairs kept in the order they appear, so a test can compare the exact sequence of
    // names; a repeated header stays as a separate entry.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Case-insensitive lookup that returns the first matching value, or an empty array when the
    // name is absent, so an absent header and an empty one look the same to callers.
    QByteArray header(const char *name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }
};

// Splits at the first blank line: before it are headers, after it the body. Each header line must
// end in CRLF, hold no other CR and carry "name: value"; a violation is recorded as a test
// failure, but parsing goes on.
Parsed parse(const QByteArray &message)
{
    Parsed p;
    const qsizetype end = message.indexOf("\r\n\r\n");
    // A message without the blank line gives -1. A message starting with it gives 0, which also
    // fails because it has no headers.
    EXPECT_GT(end, 0);
    for (const QByteArray &line : message.left(end).split('\n')) {
        // Splitting on LF leaves the CR of each CRLF; removing only that one lets the next check
        // catch a lone CR, such as one used to inject a header.
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        EXPECT_FALSE(l.contains('\r')) << l.toStdString();
        // A line starting with space or tab continues the previous header and is appended with its
        // leading whitespace. A continuation before any header falls through to the colon check
        // and fails there.
        if ((l.startsWith(' ') || l.startsWith('\t')) && !p.headers.isEmpty()) {
            p.headers.last().second += l;
            continue;
        }
        // The separator must be colon plus space, so "X:y" gives -1 and fails; a colon at position
        // 0 means an empty name and fails too.
        const qsizetype colon = l.indexOf(": ");
        EXPECT_GT(colon, 0) << l.toStdString();
        p.headers.append({l.left(colon), l.mid(colon + 2)});
    }
    // Skips the four separator bytes.
    p.body = message.mid(end + 4);
    return p;
}

// RFC 2047 words (UTF-8, base64) back to text; plain text as it is.
QString decodeWords(const QByteArray &value)
{
    QString out;
    // simplified() collapses the whitespace left by folding, so each encoded word becomes its own
    // piece. The offset 10 skips the 10-character prefix, and the length drops 12 characters
    // (prefix plus the 2-character suffix). Decoded words are appended with no space, so a plain
    // word followed by an encoded one runs together, and only plain words after the first get a
    // space.
    for (const QByteArray &piece : value.simplified().split(' ')) {
        if (piece.startsWith("=?UTF-8?B?") && piece.endsWith("?="))
            out += QString::fromUtf8(QByteArray::fromBase64(piece.mid(10, piece.size() - 12)));
        else
            out += (out.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromLatin1(piece);
    }
    return out;
}

class Offer : public Adverts {
protected:
    void SetUp() override
    {
        Adverts::SetUp();
        // Only a path below the fixture's temporary directory; nothing here creates it, so the
        // listing helpers must cope with its absence.
        outbox = QDir(dir.path()).filePath(QStringLiteral("outbox"));
    }

    // A vehicle of the dealer on the portal; its cid.
    QString car(Client &cl, int uid, const QString &localId, const QString &flags = QStringLiteral("100000000000001"))
    {
        // price_dea and hidden_note are set so the first offer test can check that they never
        // reach the mail; the other fields are the values it expects to see formatted.
        const Reply r = addCar(cl, uid, localId,
                               {{"type", "O"}, {"sign", "SKODA"}, {"sign_type", "Octavia Combi"}, {"sign_desc", "1.6 TDI"},
                                {"activate", "05.2019"}, {"km", "85000"}, {"price", "259900"}, {"currency", "Kč"},
                                {"price_type", "s DPH"}, {"price_dea", "231000"}, {"hidden_note", "koupeno za 200 tisíc"},
                                {"power", "77"}, {"desc", "Servisní knížka, 1. majitel"}, {"magazine", flags}});
        // A failed add is recorded, and the then-empty cid is still returned, so the calling test
        // continues.
        EXPECT_EQ(s(r.result()), "0") << r.body;
        return r.values().value(QStringLiteral("cid"));
    }
    Reply offer(Client &cl, int uid, const QString &cid, const QString &email, const QString &text)
    {
        // Only the text and the address pass through enc; uid and cid are appended as they are.
        return cl.post("command=offersend&uid=" + std::to_string(uid) + "&msg=" + enc(text) + "&email=" + enc(email) +
                       "&cid=" + cid.toStdString());
    }
    // Sorted by name, so message(i) indexes a stable order; only .eml files at the outbox top
    // level count, not those in tmp or failed.
    QStringList messages() const { return QDir(outbox).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name); }
    QByteArray message(int i = 0) const
    {
        QFile f(QDir(outbox).filePath(messages().value(i)));
        // Yields an empty array when the file cannot be opened, for example when index i is past
        // the end.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Collects files of any name from the top level, tmp and failed, so a refused offer that
    // leaves a partial file anywhere is caught; empty when the outbox was never created.
    QStringList everythingInOutbox() const
    {
        QStringList out;
        if (QDir(outbox).exists())
            for (const QString &sub : {QString(), QStringLiteral("tmp"), QStringLiteral("failed")})
                out += QDir(QDir(outbox).filePath(sub)).entryList(QDir::Files);
        return out;
    }
    QString outbox;
};

TEST(MailAddress, OnlyOnePlainAddressPasses)
{
    struct Case {
        const char *address;
        bool valid;
    };
    const Case cases[] = {
        {"jan@firma.cz", true},
        {"Jan.Novak-1_x+tag@mail.firma-auto.cz", true},
        {"a@b.cz", true},
        {"", false},
        {"jan", false},
        {"jan@firma", false},          // no dot in the domain
        {"@firma.cz", false},
        {"jan@", false},
        {"jan@@firma.cz", false},
        {"jan@a@firma.cz", false},
        {"jan@firma..cz", false},
        {"jan@.firma.cz", false},
        {"jan@firma.cz.", false},
        {"jan@-firma.cz", false},
        {".jan@firma.cz", false},
        {"j..an@firma.cz", false},
        {"jan novak@firma.cz", false},
        {"jan@firma.cz\r\nBcc: vsichni@example.cz", false}, // a header smuggled in
        {"jan@firma.cz\nBcc: vsichni@example.cz", false},
        {"jan@firma.cz\rX: y", false},
        {"jan@firma.cz,petr@firma.cz", false},
        {"jan@firma.cz;petr@firma.cz", false},
        {"<jan@firma.cz>", false},
        {"Jan <jan@firma.cz>", false},
        {"\"jan\"@firma.cz", false},
        {"jan@firma.cz\t", false},
        {"jan\x01@firma.cz", false},
        {"novák@firma.cz", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(portal::mail::validAddress(QString::fromUtf8(c.address)), c.valid);
    }
    // 254 - 64 - 1 - 63 - 1 - 63 - 1 - 3 = 58 'd's, so 64 + 1 + 63 + 1 + 63 + 1 + 58 + 3 = 254.
    // The local part and two labels sit at their limits; prefixing 'a' gives 255 characters and a
    // 65-character local part, which must fail.
    const QString longest = QString(64, u'a') + u'@' + QString(63, u'b') + u'.' + QString(63, u'c') + u'.' +
                            QString(254 - 64 - 1 - 63 - 1 - 63 - 1 - 3, u'd') + QStringLiteral(".cz");
    ASSERT_EQ(longest.size(), 254);
    EXPECT_TRUE(portal::mail::validAddress(longest));
    EXPECT_FALSE(portal::mail::validAddress(u'a' + longest));
}

// The dealer profile is committed before the offer, so the Reply-To header and the contact lines
// checked in the body come from it.
TEST_F(Offer, AnAcceptedOfferIsOneWholeMessageWithExactlyItsHeaders)
{
    ASSERT_TRUE(store->begin());
    ASSERT_TRUE(store->setDealerProfile(alphaUid, {{QStringLiteral("email"), QStringLiteral("prodej@novak.cz")},
                                                   {QStringLiteral("phone1"), QStringLiteral("+420 777 123 456")}}));
    ASSERT_TRUE(store->commit());
    Client cl = alpha();
    const QString cid = car(cl, alphaUid, QStringLiteral("c1"));
    // CRLF, '&', '%' and a line holding only a dot must all survive form encoding and the mail
    // unchanged.
    const QString text = QStringLiteral("Dobrý den,\r\nposílám nabídku & fotky: 100% stav.\r\n.\r\nS pozdravem");
    const Reply r = offer(cl, alphaUid, cid, QStringLiteral("kupec@example.cz"), text);
    ASSERT_EQ(s(r.result()), "0") << r.body;

    ASSERT_EQ(messages().size(), 1);
    // A successful offer leaves nothing behind in tmp.
    EXPECT_TRUE(QDir(QDir(outbox).filePath(QStringLiteral("tmp"))).entryList(QDir::Files).isEmpty());
    const Parsed p = parse(message());
    QStringList names;
    for (const auto &h : p.headers)
        names << QString::fromLatin1(h.first);
    // An exact list in order: no Bcc, Cc or any extra header may appear.
    EXPECT_EQ(names, QStringList({"From", "Reply-To", "To", "Subject", "Date", "Message-ID", "MIME-Version",
                                  "Content-Type", "Content-Transfer-Encoding"}));
    EXPECT_TRUE(p.header("From").endsWith("<motrix-portal@localhost>")) << p.header("From").toStdString();
    // The display name is everything before the last space, that is, before the angle-bracketed
    // address.
    EXPECT_EQ(decodeWords(p.header("From").left(p.header("From").lastIndexOf(' '))), QStringLiteral("Auto Novák & syn"));
    EXPECT_EQ(p.header("Reply-To"), "<prodej@novak.cz>");
    EXPECT_EQ(p.header("To"), "<kupec@example.cz>");
    EXPECT_EQ(decodeWords(p.header("Subject")), QStringLiteral("Nabídka vozu: SKODA Octavia Combi"));
    EXPECT_EQ(p.header("Date"), "Thu, 28 May 2026 20:26:40 +0000");
    EXPECT_TRUE(p.header("Message-ID").startsWith('<') && p.header("Message-ID").endsWith("@localhost>"));
    EXPECT_EQ(p.header("Content-Type"), "text/plain; charset=UTF-8");
    EXPECT_EQ(p.header("Content-Transfer-Encoding"), "base64");
    // Splitting on LF keeps the CR, so each base64 line is at most 78 bytes including it.
    for (const QByteArray &line : p.body.split('\n'))
        EXPECT_LE(line.size(), 78);
    // The text arrives unchanged, followed by a CRLF and then the vehicle details.
    const QString body = QString::fromUtf8(QByteArray::fromBase64(p.body));
    EXPECT_TRUE(body.startsWith(QStringLiteral("Dobrý den,\r\nposílám nabídku & fotky: 100% stav.\r\n.\r\nS pozdravem\r\n")))
        << s(body);
    // Numbers are grouped with a no-break space, as Czech text writes them.
    const QString readable = QString(body).replace(QChar(0xa0), u' ');
    for (const char *shown : {"SKODA Octavia Combi 1.6 TDI", "05.2019", "85 000 km", "259 900 Kč (s DPH)", "77 kW",
                              "Servisní knížka, 1. majitel", "Auto Novák & syn", "+420 777 123 456", "prodej@novak.cz"})
        EXPECT_TRUE(readable.contains(QString::fromUtf8(shown))) << shown;
    // Never the dealer's own price or hidden note.
    EXPECT_FALSE(body.contains(QStringLiteral("231")));
    EXPECT_FALSE(body.contains(QStringLiteral("koupeno")));
}

TEST_F(Offer, WithoutTheDealersAddressThereIsNoReplyTo)
{
    Client cl = alpha();
    const QString cid = car(cl, alphaUid, QStringLiteral("c1"));
    ASSERT_EQ(s(offer(cl, alphaUid, cid, QStringLiteral("kupec@example.cz"), QStringLiteral("Dobrý den")).result()), "0");
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(parse(message()).header("Reply-To").isEmpty());
}

TEST_F(Offer, ARefusedOfferWritesNothing)
{
    Client cl = alpha();
    Client other = beta();
    const QString cid = car(cl, alphaUid, QStringLiteral("c1"));
    // A different flags value serves as a vehicle withdrawn from the portal.
    const QString withdrawn = car(cl, alphaUid, QStringLiteral("c2"), QStringLiteral("010000000000000"));
    const QString gone = car(cl, alphaUid, QStringLiteral("c3"));
    // The record is deleted, so this cid names a vehicle that no longer exists.
    ASSERT_EQ(s(cl.post(head("rec_delete", alphaUid) + "&cid=" + gone.toStdString()).result()), "0");
    const QString mail = QStringLiteral("kupec@example.cz");
    const QString text = QStringLiteral("Dobrý den");
    struct Case {
        const char *why;
        std::function<Reply()> send;
        const char *result;
    };
    // 102 for a bad address or text, 108 for text over the length limit, 107 when the vehicle is
    // not the uid's on the portal, 103 without a session; 107 also covers a session posting under
    // another dealer's uid.
    const Case cases[] = {
        {"CR/LF in the address", [&] { return offer(cl, alphaUid, cid, mail + "\r\nBcc: all@example.cz", text); }, "102"},
        {"two addresses", [&] { return offer(cl, alphaUid, cid, mail + ",b@example.cz", text); }, "102"},
        {"no dot", [&] { return offer(cl, alphaUid, cid, QStringLiteral("kupec@example"), text); }, "102"},
        {"5001 characters", [&] { return offer(cl, alphaUid, cid, mail, QString(5001, u'x')); }, "108"},
        {"no text", [&] { return offer(cl, alphaUid, cid, mail, QStringLiteral("  ")); }, "102"},
        {"a control character", [&] { return offer(cl, alphaUid, cid, mail, QStringLiteral("a\x1b[2Jb")); }, "102"},
        {"another dealer's vehicle", [&] { return offer(other, betaUid, cid, mail, text); }, "107"},
        {"another dealer named", [&] { return offer(cl, betaUid, cid, mail, text); }, "107"},
        {"withdrawn from the portal", [&] { return offer(cl, alphaUid, withdrawn, mail, text); }, "107"},
        {"deleted", [&] { return offer(cl, alphaUid, gone, mail, text); }, "107"},
        {"no vehicle", [&] { return offer(cl, alphaUid, QStringLiteral("0"), mail, text); }, "107"},
        {"not logged in", [&] { Client anon = client(); return offer(anon, alphaUid, cid, mail, text); }, "103"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const Reply r = c.send();
        EXPECT_EQ(s(r.result()), c.result) << r.body;
        // Every refusal must also carry a readable message.
        EXPECT_FALSE(r.values().value(QStringLiteral("message")).isEmpty());
    }
    // After all twelve refusals, the outbox, tmp and failed hold no file.
    EXPECT_TRUE(everythingInOutbox().isEmpty()) << s(everythingInOutbox().join(u' '));
    // The longest text goes.
    EXPECT_EQ(s(offer(cl, alphaUid, cid, mail, QString(5000, u'x')).result()), "0");
    EXPECT_EQ(messages().size(), 1);
}

// ---------------------------------------------------------------- SMTP

// A relay on loopback that speaks just enough SMTP: the replies to RCPT and
// to the message are set by the test; what it received is kept.
class FakeRelay {
public:
    // Read by the serving thread; tests change these only after wait(), so no two threads touch
    // them at once.
    QByteArray rcptReply = "250 OK";
    QByteArray dataReply = "250 queued";

    FakeRelay()
    {
        // Binding loopback with port 0 lets the kernel choose a free port, which getsockname reads
        // back; errors are not checked.
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_fd, 4);
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~FakeRelay()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        if (m_thread.joinable())
            m_thread.join();
    }
    int port() const { return m_port; }
    // Serves the next connection on a thread of its own.
    void serveOne()
    {
        // m_thread must not be joinable here, because assigning to a joinable std::thread calls
        // std::terminate; wait() has to come between two calls.
        m_thread = std::thread([this] {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            // After 10 s without data, recv fails, readLine returns false and the conversation
            // ends, so a stalled client cannot hang the test.
            const timeval patience{10, 0};
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
            converse(c);
            ::close(c);
        });
    }
    void wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // commands gets every line outside DATA; data gets the body lines with CRLF restored and the
    // final dot excluded. Dots are not unstuffed, so a body line starting with a dot would arrive
    // doubled.
    QList<QByteArray> commands;
    QByteArray data;

private:
    void converse(int c)
    {
        // MSG_NOSIGNAL stops a client that has already closed from killing the test process with
        // SIGPIPE.
        const auto send = [c](const QByteArray &line) { ::send(c, (line + "\r\n").constData(), line.size() + 2, MSG_NOSIGNAL); };
        QByteArray buffer;
        // Returns one line without its CRLF and keeps any bytes after it in buffer for the next
        // call; returns false on end of stream, error or timeout.
        const auto readLine = [&](QByteArray *line) {
            for (;;) {
                const qsizetype eol = buffer.indexOf("\r\n");
                if (eol >= 0) {
                    *line = buffer.left(eol);
                    buffer.remove(0, eol + 2);
                    return true;
                }
                char chunk[4096];
                const ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
                if (n <= 0)
                    return false;
                buffer.append(chunk, n);
            }
        };
        send("220 fake ESMTP");
        QByteArray line;
        while (readLine(&line)) {
            commands << line;
            if (line.startsWith("EHLO")) {
                // A multi-line reply: "250-" continues it, and "250 " ends it.
                send("250-fake");
                send("250 8BITMIME");
            } else if (line.startsWith("MAIL")) {
                send("250 OK");
            } else if (line.startsWith("RCPT")) {
                send(rcptReply);
            } else if (line == "DATA") {
                send("354 go ahead");
                // Reads until a lone "."; if the connection ends first, dataReply is still
                // attempted. Data from several DATA commands in one connection accumulates.
                while (readLine(&line) && line != ".")
                    data += line + "\r\n";
                send(dataReply);
            } else if (line == "QUIT") {
                send("221 bye");
                return;
            } else {
                send("500 what");
            }
        }
    }
    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
};

class Relay : public Offer {
protected:
    // One offer waiting in the outbox.
    void queueOne()
    {
        Client cl = alpha();
        const QString cid = car(cl, alphaUid, QStringLiteral("c1"));
        // A line starting with a dot checks that the base64 body keeps it from needing
        // dot-stuffing on the way to the relay.
        ASSERT_EQ(s(offer(cl, alphaUid, cid, QStringLiteral("kupec@example.cz"),
                          QStringLiteral("řádek\r\n.tečka na začátku\r\nkonec")).result()), "0");
        ASSERT_EQ(messages().size(), 1);
        // The bytes as queued, to compare with what the relay receives or what is set aside in
        // failed.
        written = message();
    }
    portal::mail::Settings settings() const
    {
        // Starts from the configured settings and points them at the fake relay; two attempts with
        // no retry delay let a test spend them in two back-to-back passes.
        portal::mail::Settings s = portal::mailSettings(config);
        s.relayHost = QStringLiteral("127.0.0.1");
        s.relayPort = relay.port();
        s.timeoutSeconds = 5;
        s.attempts = 2;
        s.retrySeconds = 0; // every pass may retry
        return s;
    }
    // Constructed with the fixture, so its port is known before settings() is called.
    FakeRelay relay;
    QByteArray written;
};

TEST_F(Relay, TheSenderDeliversTheMessageAndRemovesIt)
{
    queueOne();
    relay.serveOne();
    portal::mail::Sender sender(settings());
    // deliverDue returns how many messages this pass delivered.
    EXPECT_EQ(sender.deliverDue(), 1);
    relay.wait();
    EXPECT_TRUE(messages().isEmpty());
    // At least EHLO, MAIL, RCPT, DATA and QUIT.
    ASSERT_GE(relay.commands.size(), 5);
    EXPECT_EQ(relay.commands[0], "EHLO localhost");
    EXPECT_EQ(relay.commands[1], "MAIL FROM:<motrix-portal@localhost>");
    EXPECT_EQ(relay.commands[2], "RCPT TO:<kupec@example.cz>");
    EXPECT_EQ(relay.commands.last(), "QUIT");
    // The relay got the message as written (the body is base64, so no line starts with a dot).
    EXPECT_EQ(relay.data, written);
}

TEST_F(Relay, AMessageTheRelayCannotTakeNowStaysAndOneItRefusesForGoodIsSetAside)
{
    queueOne();
    // A 4xx reply to RCPT is temporary: nothing is delivered, and the file stays in the outbox.
    relay.rcptReply = "451 try later";
    relay.serveOne();
    portal::mail::Sender sender(settings());
    EXPECT_EQ(sender.deliverDue(), 0);
    relay.wait();
    EXPECT_EQ(messages().size(), 1); // stays for the next pass

    // The same sender makes a second pass; the 5xx reply moves the message to failed byte for
    // byte.
    relay.rcptReply = "550 no such user";
    relay.serveOne();
    EXPECT_EQ(sender.deliverDue(), 0);
    relay.wait();
    EXPECT_TRUE(messages().isEmpty());
    const QStringList failed = QDir(QDir(outbox).filePath(QStringLiteral("failed"))).entryList(QDir::Files);
    ASSERT_EQ(failed.size(), 1);
    QFile kept(QDir(outbox).filePath(QStringLiteral("failed/") + failed[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), written);
}

TEST_F(Relay, WithoutARelayTheMessageStaysUntilTheRetriesAreSpent)
{
    queueOne();
    portal::mail::Settings s = settings();
    // The temporary relay binds a port and is destroyed at the end of the statement, so
    // connections to that port fail.
    s.relayPort = FakeRelay().port(); // closed again: nobody listens
    portal::mail::Sender sender(s);
    EXPECT_EQ(sender.deliverDue(), 0);
    EXPECT_EQ(messages().size(), 1);
    // The second failure uses up the two attempts, and the message moves to failed.
    EXPECT_EQ(sender.deliverDue(), 0); // the second of two attempts
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(QDir(QDir(outbox).filePath(QStringLiteral("failed"))).entryList(QDir::Files).size(), 1);
}

TEST_F(Relay, TheBackgroundSenderDeliversWhenWoken)
{
    // The relay serves before start, and the message is queued only after start, so its delivery
    // depends on wake().
    relay.serveOne();
    portal::mail::Sender sender(settings());
    std::mutex m;
    std::condition_variable cv;
    int delivered = 0;
    // passDone runs once per pass on the sender's thread with that pass's count; passes that
    // deliver nothing add 0.
    sender.passDone = [&](int n) {
        std::lock_guard lock(m);
        delivered += n;
        cv.notify_all();
    };
    sender.start();
    queueOne();
    sender.wake();
    std::unique_lock lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return delivered == 1; }));
    // Unlocking before stop lets a pass still running finish passDone, which takes the same mutex.
    lock.unlock();
    sender.stop();
    relay.wait();
    EXPECT_TRUE(messages().isEmpty());
}

} // namespace
} // namespace portaltest
