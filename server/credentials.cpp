/*
 * Hashes and checks passwords with Argon2id, makes and checks session identifiers, and turns an
 * identifier into the key the database keeps. Every Argon2id run, whether hashing or verifying,
 * first takes a Turn. A Turn holds one of kHashesAtOnce places in a shared counting semaphore and
 * gives it back when it is destroyed, so the number of runs in progress never exceeds
 * kHashesAtOnce. The same Turn updates process-wide counters that hashRuns and mostHashesAtOnce
 * read. sodium_init runs once, on the first call that needs libsodium; if it failed, every entry
 * point returns empty, NoMatch or false.
 */
#include "credentials.h"

#include <atomic>
#include <chrono>
#include <semaphore>
#include <sodium.h>

namespace credentials {

namespace {

bool sodiumReady()
{
    // A function-local static is initialised exactly once even when several threads call at the
    // same moment, so sodium_init runs once and its result is remembered.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Interactive limits: about 0.1 s and 64 MiB a hash on a current machine.
constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

std::counting_semaphore<kHashesAtOnce> &turns()
{
    // Starts with kHashesAtOnce free places; each Turn that is held takes one.
    static std::counting_semaphore<kHashesAtOnce> semaphore(kHashesAtOnce);
    return semaphore;
}

// g_runs counts every Turn that got a place; g_running is how many hold one now; g_most is the
// highest g_running ever reached.
std::atomic<quint64> g_runs{0};
std::atomic<int> g_running{0};
std::atomic<int> g_most{0};

// One hash holding its turn; given back when it ends.
class Turn {
public:
    // waitMs < 0: as long as it takes.
    explicit Turn(int waitMs)
    {
        if (waitMs < 0) {
            turns().acquire();
            m_held = true;
        } else {
            // Gives up after waitMs; with waitMs 0 it only takes a place that is free at once.
            m_held = turns().try_acquire_for(std::chrono::milliseconds(waitMs));
        }
        // A Turn that waited in vain counts nothing and gives nothing back in its destructor.
        if (!m_held)
            return;
        g_runs.fetch_add(1);
        const int running = g_running.fetch_add(1) + 1;
        int most = g_most.load();
        // Raises g_most to running unless another thread already set a larger value. For example,
        // with running 3 and most 2, the exchange stores 3; if a racing thread has stored 4 first,
        // the exchange fails, reloads most as 4, and the loop ends.
        while (running > most && !g_most.compare_exchange_weak(most, running)) {
        }
    }
    ~Turn()
    {
        if (!m_held)
            return;
        g_running.fetch_sub(1);
        turns().release();
    }
    Turn(const Turn &) = delete;
    Turn &operator=(const Turn &) = delete;
    bool held() const { return m_held; }

private:
    bool m_held = false;
};

bool isArgon2idString(const QByteArray &stored)
{
    // The length must stay below crypto_pwhash_STRBYTES because libsodium reads the stored string
    // up to its terminating zero within that size; an empty or foreign row is refused here.
    return !stored.isEmpty() && stored.size() < crypto_pwhash_STRBYTES &&
           stored.startsWith(crypto_pwhash_argon2id_STRPREFIX);
}

} // namespace

QByteArray hashPassword(const QString &password)
{
    if (!sodiumReady())
        return {};
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // The place is held until the function returns, that is, for the whole hash; waitMs -1 waits
    // without limit.
    const Turn turn(-1);
    if (crypto_pwhash_str_alg(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()), kOpsLimit, kMemLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    // libsodium writes a zero-terminated string, so the QByteArray ends at the zero.
    return QByteArray(out);
}

Check checkPassword(const QByteArray &stored, const QString &password, int waitMs)
{
    // A row that is no hash is refused without taking a turn.
    if (!sodiumReady() || !isArgon2idString(stored))
        return Check::NoMatch;
    const QByteArray utf8 = password.toUtf8();
    // Taken only after the stored form passed, so a refused row never waits behind real logins.
    const Turn turn(waitMs);
    if (!turn.held())
        return Check::Busy;
    const int verified =
        crypto_pwhash_str_verify(stored.constData(), utf8.constData(), static_cast<unsigned long long>(utf8.size()));
    return verified == 0 ? Check::Match : Check::NoMatch;
}

bool verifyPassword(const QByteArray &stored, const QString &password)
{
    return checkPassword(stored, password, -1) == Check::Match;
}

quint64 hashRuns()
{
    return g_runs.load();
}

int mostHashesAtOnce()
{
    return g_most.load();
}

QString newSessionId()
{
    if (!sodiumReady())
        return {};
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    // 32 random bytes give the 64 lower-case hex digits that isSessionId accepts.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
}

bool isSessionId(const QString &text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

QString sessionKey(const QString &id)
{
    const QByteArray in = id.toLatin1();
    unsigned char digest[crypto_hash_sha256_BYTES];
    if (!sodiumReady() || crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(in.constData()),
                                             static_cast<unsigned long long>(in.size())) != 0)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex());
}

const QByteArray &decoyHash()
{
    // Made once, from a random identifier that is not kept anywhere; the first call waits for a
    // turn like any hash.
    static const QByteArray hash = hashPassword(newSessionId());
    return hash;
}

} // namespace credentials
