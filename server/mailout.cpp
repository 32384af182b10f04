/*
 * Builds, stores and delivers the portal's outgoing mail. compose checks the addresses and builds
 * headers only from checked addresses, encoded words and values it makes itself. queue writes the
 * result into the outbox through "tmp/". A Sender thread runs deliverDue passes; each pass reads
 * every "*.eml" in the outbox, takes the envelope from the message's own From and To lines, and
 * holds one SMTP conversation through deliver. The pass removes a delivered file, reschedules a
 * failed one with a doubling wait, or moves it to "failed/". stop, wake and the sender thread meet
 * through a mutex-guarded pair of flags and a condition variable; the retry table lives only in
 * the pass.
 */
#include "mailout.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <chrono>

namespace portal::mail {

namespace {

bool forbiddenInAddress(char16_t c)
{
    // Nothing that could end a header, separate two addresses or quote:
    // blanks, control characters, , ; : < > " ( ) [ ] \ and anything beyond ASCII.
    return c <= 0x20 || c >= 0x7f || QStringView(u",;:<>\"()[]\\").contains(QChar(c));
}

bool validDomain(QStringView domain, bool dotted)
{
    // dotted demands at least one dot. Limits are 253 characters for the whole domain and 63 for
    // each label.
    if (domain.isEmpty() || domain.size() > 253 || (dotted && !domain.contains(u'.')))
        return false;
    for (const QStringView label : domain.split(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar c : label)
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-')
                return false;
    }
    return true;
}

QByteArray crlfLines(const QString &text)
{
    QString t = text;
    // Every break becomes a lone LF first, so the next step cannot turn CRLF into CR CR LF:
    // "a\r\nb\rc" becomes "a\nb\nc", then "a\r\nb\r\nc".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return t.toUtf8().replace("\n", "\r\n");
}

// Base64 in lines of 76 characters, each ended by CRLF.
QByteArray base64Lines(const QByteArray &bytes)
{
    // An empty input gives an empty output, with no line at all.
    const QByteArray b64 = bytes.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

// A header text as RFC 2047 encoded words (UTF-8, base64), folded so no
// line grows past 78 characters; control characters are dropped. Plain
// ASCII without "=?" goes as it is.
QByteArray encodedWords(const QString &text)
{
    QString clean;
    for (const QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f && c.category() != QChar::Other_Format)
            clean += c;
    bool plain = !clean.contains(QStringLiteral("=?"));
    for (const QChar c : clean)
        plain = plain && c.unicode() < 0x7f;
    // Plain means pure ASCII with no "=?", which a reader would take for the start of an encoded
    // word.
    if (plain && clean.size() <= 60)
        return clean.toLatin1();
    QByteArray out;
    QByteArray chunk;
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    // Whole characters per word: at most 45 bytes, 60 characters of base64.
    for (qsizetype i = 0; i < clean.size(); ++i) {
        QString one(clean.at(i));
        // A surrogate pair is kept in one chunk, so no word splits a character.
        if (clean.at(i).isHighSurrogate() && i + 1 < clean.size())
            one += clean.at(++i);
        const QByteArray bytes = one.toUtf8();
        // 45 bytes give exactly 60 base64 characters; a chunk is flushed before a character that
        // would pass that.
        if (chunk.size() + bytes.size() > 45)
            flush();
        chunk += bytes;
    }
    flush();
    return out;
}

QByteArray rfc5322Date(qint64 now)
{
    static const char *days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime t = QDateTime::fromSecsSinceEpoch(now, Qt::UTC);
    const QDate d = t.date();
    // dayOfWeek runs 1 (Monday) to 7, hence the -1. Second 0 gives "Thu, 1 Jan 1970 00:00:00
    // +0000", with the day not padded.
    return QByteArray(days[d.dayOfWeek() - 1]) + ", " + QByteArray::number(d.day()) + ' ' + months[d.month() - 1] +
           ' ' + QByteArray::number(d.year()) + ' ' + t.time().toString(QStringLiteral("HH:mm:ss")).toLatin1() +
           " +0000";
}

QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    // Fills bytes/4 words of 32 bits from the system source; the result has 2*bytes hex digits: 12
    // gives 24.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return raw.toHex();
}

// The address inside the last "<" ">" of a header line's value.
QString bracketed(const QByteArray &value)
{
    const qsizetype open = value.lastIndexOf('<');
    const qsizetype close = value.lastIndexOf('>');
    // Returns empty when there are no brackets, which validAddress then refuses.
    if (open < 0 || close < open)
        return {};
    return QString::fromLatin1(value.mid(open + 1, close - open - 1));
}

} // namespace

bool validAddress(const QString &address, bool dotted)
{
    if (address.size() < 3 || address.size() > 254)
        return false;
    for (const QChar c : address)
        if (forbiddenInAddress(c.unicode()))
            return false;
    const qsizetype at = address.indexOf(u'@');
    // Requires exactly one "@", with a local part of 1 to 64 characters.
    if (at <= 0 || at > 64 || address.indexOf(u'@', at + 1) >= 0)
        return false;
    const QStringView local = QStringView(address).left(at);
    if (local.startsWith(u'.') || local.endsWith(u'.') || local.contains(u".."))
        return false;
    return validDomain(QStringView(address).mid(at + 1), dotted);
}

TextProblem checkText(const QString &text, int maxChars)
{
    // Blank text counts as Empty before its length is looked at.
    if (text.trimmed().isEmpty())
        return TextProblem::Empty;
    if (text.size() > maxChars)
        return TextProblem::TooLong;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Allows only LF, CR and tab among C0 controls; DEL and the C1 range 0x80–0x9f are
        // refused.
        if ((u < 0x20 && u != u'\n' && u != u'\r' && u != u'\t') || u == 0x7f || (u >= 0x80 && u < 0xa0))
            return TextProblem::ControlCharacter;
    }
    return TextProblem::None;
}

QByteArray compose(const Message &m, qint64 now)
{
    // The sender address may lack a dot; the recipient and Reply-To must have one.
    if (!validAddress(m.from, false) || !validAddress(m.to) || (!m.replyTo.isEmpty() && !validAddress(m.replyTo)))
        return {};
    // The sender's domain ends the Message-ID, after the time and 24 random hex digits.
    const QByteArray domain = m.from.mid(m.from.indexOf(u'@') + 1).toLatin1();
    QByteArray out;
    const auto header = [&out](const char *name, const QByteArray &value) {
        out += name + QByteArray(": ") + value + "\r\n";
    };
    const QByteArray from = "<" + m.from.toLatin1() + ">";
    // A blank display name leaves only the bracketed address.
    header("From", m.fromName.trimmed().isEmpty() ? from : encodedWords(m.fromName) + " " + from);
    if (!m.replyTo.isEmpty())
        header("Reply-To", "<" + m.replyTo.toLatin1() + ">");
    header("To", "<" + m.to.toLatin1() + ">");
    header("Subject", encodedWords(m.subject));
    header("Date", rfc5322Date(now));
    header("Message-ID", "<" + QByteArray::number(now) + "." + randomHex(12) + "@" + domain + ">");
    header("MIME-Version", "1.0");
    header("Content-Type", "text/plain; charset=UTF-8");
    header("Content-Transfer-Encoding", "base64");
    // The empty line ends the headers; envelopeOf looks for it.
    out += "\r\n";
    out += base64Lines(crlfLines(m.body));
    return out;
}

bool queue(const Settings &s, const QByteArray &message, QString *file, QString *error)
{
    const QDir outbox(s.outbox);
    // mkpath on "tmp" makes the outbox as well.
    if (message.isEmpty() || s.outbox.isEmpty() || !QDir().mkpath(outbox.filePath(QStringLiteral("tmp")))) {
        if (error)
            *error = QStringLiteral("the outbox %1 cannot be made").arg(s.outbox);
        return false;
    }
    // A UTC time to the second plus 16 random hex digits; names sort oldest first.
    const QString name = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")) + u'-' +
                         QString::fromLatin1(randomHex(8)) + QStringLiteral(".eml");
    const QString part = outbox.filePath(QStringLiteral("tmp/") + name);
    const QString final = outbox.filePath(name);
    QFile f(part);
    // NewOnly refuses an existing file. close runs inside the expression, so buffered write errors
    // show in error().
    const bool written = f.open(QIODevice::WriteOnly | QIODevice::NewOnly) && f.write(message) == message.size() &&
                         f.flush() && (f.close(), f.error() == QFileDevice::NoError);
    // The rename into the outbox is the step that makes the message visible to the sender; on any
    // failure the part in "tmp/" is removed.
    if (!written || !QFile::rename(part, final)) {
        if (error)
            *error = QStringLiteral("the message %1 cannot be written: %2").arg(part, f.errorString());
        QFile::remove(part);
        return false;
    }
    if (file)
        *file = final;
    return true;
}

bool envelopeOf(const QByteArray &message, Envelope *out)
{
    // Only lines before the first blank line are searched; with duplicate From or To lines the
    // last wins.
    const qsizetype end = message.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    Envelope e;
    for (const QByteArray &line : message.left(end).split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        if (l.startsWith("From: "))
            e.from = bracketed(l.mid(6));
        else if (l.startsWith("To: "))
            e.to = bracketed(l.mid(4));
    }
    // Checked again here because a file in the outbox may not come from compose.
    if (!validAddress(e.from, false) || !validAddress(e.to))
        return false;
    *out = e;
    return true;
}

QString deliver(const Settings &s, const QByteArray &message, bool *permanent)
{
    *permanent = false;
    Envelope env;
    if (!envelopeOf(message, &env)) {
        *permanent = true;
        return QStringLiteral("the message has no valid sender or recipient");
    }
    QTcpSocket socket;
    const int wait = std::max(1, s.timeoutSeconds) * 1000;
    socket.connectToHost(s.relayHost, quint16(s.relayPort));
    if (!socket.waitForConnected(wait))
        return QStringLiteral("no connection to %1:%2: %3").arg(s.relayHost).arg(s.relayPort).arg(socket.errorString());
    QByteArray last;
    // One reply, its lines up to the one with a blank after the code: the code.
    const auto reply = [&]() -> int {
        // Reads a multi-line reply such as "250-..." until "250 ..." or a bare code, and returns
        // that code. A timeout or a line shorter than 3 gives -1, which fails the step but is
        // never permanent.
        for (;;) {
            while (!socket.canReadLine())
                if (!socket.waitForReadyRead(wait))
                    return -1;
            // At most 1024 bytes a line, so a talkative relay cannot grow memory.
            last = socket.readLine(1024).trimmed();
            if (last.size() < 3)
                return -1;
            if (last.size() == 3 || last.at(3) == ' ')
                return last.left(3).toInt();
        }
    };
    const auto say = [&](const QByteArray &line) {
        socket.write(line + "\r\n");
        return socket.waitForBytesWritten(wait);
    };
    struct Step {
        QByteArray line; // empty: the greeting
        int low, high;
    };
    const QByteArray domain = env.from.mid(env.from.indexOf(u'@') + 1).toLatin1();
    // The greeting is read without sending; RCPT also takes 251, where the relay forwards the
    // message.
    const Step steps[] = {{{}, 220, 220},
                          {"EHLO " + domain, 250, 250},
                          {"MAIL FROM:<" + env.from.toLatin1() + ">", 250, 250},
                          {"RCPT TO:<" + env.to.toLatin1() + ">", 250, 251},
                          {"DATA", 354, 354}};
    for (const Step &step : steps) {
        if (!step.line.isEmpty() && !say(step.line))
            return QStringLiteral("the relay closed the connection");
        const int code = reply();
        if (code < step.low || code > step.high) {
            *permanent = code >= 500;
            return QStringLiteral("the relay answered %1 to %2")
                .arg(QString::fromLatin1(last.left(200)),
                     step.line.isEmpty() ? QStringLiteral("the connection") : QString::fromLatin1(step.line.left(4)));
        }
    }
    // The message with every line that starts with a dot doubled.
    QByteArray data;
    for (const QByteArray &line : message.split('\n')) {
        // compose ends every line with CRLF, so the only empty piece is the one after the last
        // break; the blank header line comes out as "\r" and is kept.
        if (line.isEmpty())
            continue; // the split after the final CRLF
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        data += (l.startsWith('.') ? "." + l : l) + "\r\n";
    }
    socket.write(data);
    // say waits for the data written before it as well as for the terminating dot.
    if (!say("."))
        return QStringLiteral("the relay closed the connection");
    const int code = reply();
    if (code != 250) {
        *permanent = code >= 500;
        return QStringLiteral("the relay answered %1 to the message").arg(QString::fromLatin1(last.left(200)));
    }
    // The message is already taken by then; a failed QUIT changes nothing.
    say("QUIT");
    reply();
    return {};
}

// ---------------------------------------------------------------- the sender

struct Sender::Private {
    Settings settings;
    std::thread thread;
    // The mutex guards stopping and woken; cv wakes the sender when either is set.
    std::mutex mutex;
    std::condition_variable cv;
    bool stopping = false;
    bool woken = false;
    struct Retry {
        int attempts = 0;
        qint64 dueAt = 0;
    };
    QHash<QString, Retry> retries; // by file name; the sender's thread only
};

Sender::Sender(Settings settings) : d(std::make_unique<Private>())
{
    d->settings = std::move(settings);
}

Sender::~Sender()
{
    stop();
}

void Sender::start()
{
    // A second start while the thread runs does nothing.
    if (d->thread.joinable())
        return;
    d->stopping = false;
    d->thread = std::thread([this] { run(); });
}

void Sender::stop()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->cv.notify_all();
    // The join leaves the thread unjoinable, so the destructor's second stop only sets the flag.
    if (d->thread.joinable())
        d->thread.join();
}

void Sender::wake()
{
    {
        std::lock_guard lock(d->mutex);
        // A wake during a pass stays set, and the next wait returns at once.
        d->woken = true;
    }
    d->cv.notify_all();
}

int Sender::deliverDue()
{
    const Settings &s = d->settings;
    const QDir outbox(s.outbox);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int delivered = 0;
    const QStringList names = outbox.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    // Forget the retries of messages that are gone.
    for (auto it = d->retries.begin(); it != d->retries.end();)
        it = names.contains(it.key()) ? std::next(it) : d->retries.erase(it);
    for (const QString &name : names) {
        {
            std::lock_guard lock(d->mutex);
            // Stop is checked before each message, so stop waits for at most one delivery.
            if (d->stopping)
                break;
        }
        // A new name gets dueAt 0 and is tried at once.
        Private::Retry &r = d->retries[name];
        if (r.dueAt > now)
            continue;
        QFile f(outbox.filePath(name));
        // An unreadable file is skipped and tried again on the next pass, with no attempt counted.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray message = f.readAll();
        f.close();
        bool permanent = false;
        const QString why = deliver(s, message, &permanent);
        if (why.isEmpty()) {
            QFile::remove(outbox.filePath(name));
            d->retries.remove(name);
            ++delivered;
            continue;
        }
        ++r.attempts;
        if (permanent || r.attempts >= s.attempts) {
            // Kept for the administrator, never tried again.
            QDir().mkpath(outbox.filePath(QStringLiteral("failed")));
            QFile::rename(outbox.filePath(name), outbox.filePath(QStringLiteral("failed/") + name));
            d->retries.remove(name);
            std::fprintf(stderr, "motrix-portal: mail %s not delivered: %s\n", qPrintable(name), qPrintable(why));
            continue;
        }
        // The wait doubles from retrySeconds, with the exponent capped at 10. With 60 it is 60 s
        // after the first failure, 120 s after the second and 240 s after the third, and never
        // more than 61 440 s.
        r.dueAt = now + qint64(std::max(0, s.retrySeconds)) * (qint64(1) << std::min(r.attempts - 1, 10));
    }
    // Runs on whichever thread made the pass.
    if (passDone)
        passDone(delivered);
    return delivered;
}

void Sender::run()
{
    // A pass at start (messages left from before), then when woken or when a retry may be due.
    for (;;) {
        deliverDue();
        std::unique_lock lock(d->mutex);
        // Wakes at least every retrySeconds (1 s at the least), so a due retry waits at most that
        // long past its time.
        d->cv.wait_for(lock, std::chrono::seconds(std::max(1, d->settings.retrySeconds)),
                       [this] { return d->stopping || d->woken; });
        if (d->stopping)
            return;
        d->woken = false;
    }
}

} // namespace portal::mail
