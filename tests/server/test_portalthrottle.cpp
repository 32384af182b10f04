// The login throttle (attempts counted per name and client address before
// the password is checked, refusals held back longer and longer, a bounded
// number of password hashes at once), sessions kept only as hashes, and the
// limits that keep one dealer from filling the server.
#include "advertsfixture.h"
#include "credentials.h"
#include "portaladmin.h"
#include "portalfixture.h"
#include "portalservice.h"

#include "platform/imageio.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTextStream>
#include <thread>
#include <vector>

namespace portaltest {
namespace {

// Both addresses come from the ranges set aside for documentation: repeated guesses come from the
// first, and the dealer's own logins come from the second.
const QString kGuesser = QStringLiteral("198.51.100.7");
const QString kDealerHome = QStringLiteral("203.0.113.9");

class Throttle : public PortalServerTest {
protected:
    void adjustConfig(portal::PortalConfig &c) override
    {
        // Three refusals are free, then the delay starts at 20 ms and doubles up to 80 ms, and
        // each dealer keeps three sessions.
        c.loginFreeFailures = 3;
        c.loginDelayMs = 20; // the growth shows, the tests stay quick
        c.loginDelayMaxMs = 80;
        c.threads = 16;
        c.sessionsPerDealer = 3;
        // The body limit is well above the 300 KiB storage limit, so an oversized database still
        // arrives whole and is refused by the storage rule.
        c.dealerStorageBytes = 300 * 1024;
        c.maxBodyBytes = 1024 * 1024;
    }

    // A login as it reaches the commands from a client address.
    portal::Answer loginFrom(const QString &address, const QString &login, const QString &password)
    {
        // Login and password are form-encoded through cp1250::formEncode, so non-ASCII passwords
        // reach the commands encoded.
        const QByteArray body = "command=login&login=" + cp1250::formEncode(login) +
                                "&password=" + cp1250::formEncode(password) + "&uid=0";
        // The commands run without HTTP, with no session and the given client address, so the test
        // can see the Answer's delayMs and startSession.
        return portal::runCommand(portal::CommandRegistry::standard(), *store, config, body, false, QString(), address);
    }
    portal::Answer loginFrom(const QString &address, const char *login, const char *password)
    {
        return loginFrom(address, QString::fromUtf8(login), QString::fromUtf8(password));
    }
    static QString valueOf(const portal::Answer &a, const char *name)
    {
        // Decodes the answer body into names and values; a missing name gives an empty string.
        return decode(a.body.toStdString()).value(QString::fromLatin1(name));
    }
    // Logins sent at the same moment, each on a connection of its own.
    template<typename Login>
    std::vector<Reply> loginsAtOnce(size_t n, Login login)
    {
        // Each thread writes only its own slot, replies[i], so the vector needs no lock.
        std::vector<Reply> replies(n);
        std::atomic<size_t> ready{0};
        std::vector<std::thread> threads;
        for (size_t i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                Client c = client();
                // Each thread counts itself ready only after its connection exists, then spins
                // until all n are ready, so the logins leave together.
                ++ready;
                while (ready.load() < n)
                    std::this_thread::yield();
                replies[i] = login(c, i);
            });
        // All threads are joined before returning, so every reply is filled in.
        for (std::thread &t : threads)
            t.join();
        return replies;
    }
    // Refused logins of alpha from the guesser until it is blocked.
    void blockAlpha()
    {
        // The allowed number of wrong passwords each get 201, and then even the right password
        // gets 206.
        for (int i = 0; i < config.loginFailuresAllowed; ++i)
            ASSERT_EQ(s(valueOf(loginFrom(kGuesser, "alpha", "guess"), "result")), "201") << i;
        ASSERT_EQ(s(valueOf(loginFrom(kGuesser, "alpha", kAlphaPassword), "result")), "206");
    }
    int admin(const QStringList &args, QString input = {})
    {
        QString out, err;
        QTextStream in(&input), o(&out), e(&err);
        // Input stands in for standard input, and the output text is dropped; only the exit code
        // is returned.
        return portal::runAdmin(args, config, in, o, e);
    }
    // A logged-in program with its transaction open.
    Client program(const char *login, const char *password)
    {
        Client cl = client();
        // EXPECT is used rather than ASSERT because ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_EQ(s(cl.login(login, password).result()), "0");
        EXPECT_EQ(s(cl.post(std::string("command=open_transaction&uid=0&mode=ice&tid=") + kTid).result()), "0");
        return cl;
    }
};

// ---------------------------------------------------------------- the throttle

TEST_F(Throttle, GuessesFromOneAddressSlowDownThenStopButNeverKeepTheDealerOut)
{
    // The allowed number of failures is not set in adjustConfig, and the loop below depends on it
    // being 10.
    ASSERT_EQ(config.loginFailuresAllowed, 10);
    // This failure for another name from the same address does not shift alpha's delays below, so
    // failures are counted per name and address.
    EXPECT_EQ(s(valueOf(loginFrom(kGuesser, "nobody", "x"), "result")), "201");
    // The first three refusals answer at once, then each waits twice as long, up to the most.
    const int delays[] = {0, 0, 0, 20, 40, 80, 80, 80, 80, 80};
    for (int i = 0; i < 10; ++i) {
        const portal::Answer a = loginFrom(kGuesser, "alpha", "guess");
        ASSERT_EQ(s(valueOf(a, "result")), "201") << i;
        EXPECT_EQ(a.delayMs, delays[i]) << i;
    }

    const quint64 hashes = credentials::hashRuns();
    // The name is in a different letter case here, and the password is the right one.
    const portal::Answer blocked = loginFrom(kGuesser, "Alpha", kAlphaPassword);
    EXPECT_EQ(s(valueOf(blocked, "result")), "206") << "even the right password, the name in any letter case";
    EXPECT_EQ(s(valueOf(blocked, "wait")), "15") << "minutes until the window ends";
    EXPECT_TRUE(blocked.startSession.isEmpty());
    // hashRuns is unchanged, so a blocked login is refused before any password hashing.
    EXPECT_EQ(credentials::hashRuns(), hashes) << "no password is checked past the allowed number";

    // The block covers only alpha from this address, so beta from the same address still logs in.
    EXPECT_EQ(s(valueOf(loginFrom(kGuesser, "beta", kBetaPassword), "result")), "0") << "other names from there go on";
    const portal::Answer home = loginFrom(kDealerHome, "alpha", kAlphaPassword);
    EXPECT_EQ(s(valueOf(home, "result")), "0") << "the dealer from elsewhere is not kept out";
    EXPECT_FALSE(home.startSession.isEmpty());
    EXPECT_EQ(s(valueOf(loginFrom(kGuesser, "alpha", kAlphaPassword), "result")), "206")
        << "the dealer's login lifts no block of the guesser";

    // The clock counts seconds; after 10 of the 15 minutes the answer says 5 minutes are left.
    clock += 10 * 60;
    EXPECT_EQ(s(valueOf(loginFrom(kGuesser, "alpha", kAlphaPassword), "wait")), "5");
    clock += 5 * 60;
    // Once the 15 minutes are up, the next failure starts a new count with no delay.
    const portal::Answer fresh = loginFrom(kGuesser, "alpha", "guess");
    EXPECT_EQ(s(valueOf(fresh, "result")), "201") << "a new window";
    EXPECT_EQ(fresh.delayMs, 0);
    // The single row left is this new failure; the old row for "nobody" has gone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM login_failure"), 1) << "old failures of other names are forgotten";
    EXPECT_EQ(s(valueOf(loginFrom(kGuesser, "alpha", kAlphaPassword), "result")), "0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM login_failure"), 0) << "a good login forgets its name's failures there";
}

// Forty guesses at once: each is counted before its check, so no more than
// the allowed number reach a password check.
TEST_F(Throttle, ParallelGuessesGetNoMoreChecksThanAllowed)
{
    const quint64 hashes = credentials::hashRuns();
    const std::vector<Reply> replies =
        loginsAtOnce(40, [](Client &c, size_t i) { return c.login("alpha", "guess" + std::to_string(i)); });

    int refused = 0;
    int throttled = 0;
    for (const Reply &r : replies) {
        // Each of the 40 answers must be either a refusal or a throttled answer, and anything else
        // fails the test.
        if (r.result() == QLatin1String("201")) {
            ++refused;
        } else if (r.result() == QLatin1String("206")) {
            ++throttled;
            EXPECT_GE(r.values().value(QStringLiteral("wait")).toInt(), 1) << r.body;
        } else {
            ADD_FAILURE() << "answer " << r.body;
        }
    }
    EXPECT_EQ(refused + throttled, 40);
    // Each attempt is counted before its check, so at most 10 of the 40 reach a password hash,
    // even though they run at the same time.
    EXPECT_LE(refused, config.loginFailuresAllowed);
    EXPECT_LE(credentials::hashRuns() - hashes, quint64(config.loginFailuresAllowed));
    // The dealer can still log in from another address after the parallel guessing.
    EXPECT_EQ(s(valueOf(loginFrom(kDealerHome, "alpha", kAlphaPassword), "result")), "0");
}

// No turn for the password check in time: refused with 206 and not counted
// against the name; never more hashes at once than the cap.
TEST_F(Throttle, PasswordChecksRunFourAtOnceAndOneWithoutATurnIsNotCounted)
{
    server->stop();
    // The server is restarted so that the zero wait takes effect: a login that finds no free
    // hashing turn gives up at once.
    config.loginHashWaitMs = 0;
    startServer();
    const quint64 hashes = credentials::hashRuns();
    const char *names[] = {"alpha", "beta", "gamma", "nobody"};
    // Four names take four attempts each, far below the 10 allowed, so any 206 here comes from a
    // busy turn and not a block.
    const std::vector<Reply> replies = loginsAtOnce(16, [&](Client &c, size_t i) { return c.login(names[i % 4], "guess"); });

    int refused = 0;
    int busy = 0;
    for (const Reply &r : replies) {
        if (r.result() == QLatin1String("201")) {
            ++refused;
        } else if (r.result() == QLatin1String("206")) {
            ++busy;
            // A busy refusal asks the client to wait one minute.
            EXPECT_EQ(s(r.values().value(QStringLiteral("wait"))), "1");
        } else {
            ADD_FAILURE() << "answer " << r.body;
        }
    }
    EXPECT_GT(busy, 0) << "sixteen at once, four turns, no waiting";
    // The most hashes seen at one time never goes above the cap.
    EXPECT_LE(credentials::mostHashesAtOnce(), credentials::kHashesAtOnce);
    // This expects exactly one hash for every 201, including refusals for the unknown name
    // "nobody".
    EXPECT_EQ(credentials::hashRuns() - hashes, quint64(refused)) << "a busy refusal checked nothing";
    EXPECT_EQ(count("SELECT SUM(failures) FROM login_failure"), refused) << "and counts nothing";
}

TEST_F(Throttle, TheAdminsUnlockAndANewPasswordLiftTheBlock)
{
    blockAlpha();
    // Unlocking alpha lets the right password in from the same blocked address.
    ASSERT_EQ(admin({"dealer", "unlock", "alpha"}), 0);
    EXPECT_EQ(s(valueOf(loginFrom(kGuesser, "alpha", kAlphaPassword), "result")), "0");

    blockAlpha();
    // The new password is read from the input up to the newline and contains a non-ASCII
    // character.
    ASSERT_EQ(admin({"dealer", "password", "alpha"}, QStringLiteral("nové heslo\n")), 0);
    EXPECT_EQ(s(valueOf(loginFrom(kGuesser, "alpha", "nové heslo"), "result")), "0");

    // A missing name or two names give exit code 2, and an unknown name gives 1.
    EXPECT_EQ(admin({"dealer", "unlock"}), 2);
    EXPECT_EQ(admin({"dealer", "unlock", "alpha", "beta"}), 2);
    EXPECT_EQ(admin({"dealer", "unlock", "nobody"}), 1);
}

// ---------------------------------------------------------------- sessions

TEST_F(Throttle, TheDatabaseKeepsOnlyAHashOfEachSession)
{
    Client cl = client();
    ASSERT_EQ(s(cl.login("alpha", kAlphaPassword).result()), "0");
    // rfind at position 0 checks that the cookie starts with "MXSESSION="; the id follows its 10
    // characters.
    ASSERT_EQ(cl.cookie().rfind("MXSESSION=", 0), 0u) << cl.cookie();
    const std::string id = cl.cookie().substr(10);
    ASSERT_EQ(id.size(), 64u);
    // The SHA-256 of the id as hex is also 64 characters long, so it looks like an id.
    const std::string hashed =
        QCryptographicHash::hash(QByteArray::fromStdString(id), QCryptographicHash::Sha256).toHex().toStdString();
    ASSERT_EQ(s(cl.post(std::string("command=open_transaction&uid=0&mode=ice&tid=") + kTid).result()), "0");

    // The raw id from the cookie is not stored anywhere in the session table.
    EXPECT_EQ(count(("SELECT COUNT(*) FROM session WHERE id = '" + id + "'").c_str()), 0);
    EXPECT_EQ(count(("SELECT COUNT(*) FROM session WHERE id = '" + hashed + "'").c_str()), 1);
    // The transaction refers to the session by the hash as well.
    EXPECT_EQ(count(("SELECT COUNT(*) FROM portal_transaction WHERE session_id = '" + hashed + "'").c_str()), 1);

    Client thief = client();
    // A cookie that holds the stored hash gets RESULT=1, so reading the database does not give a
    // working session.
    thief.cookie() = "MXSESSION=" + hashed;
    EXPECT_EQ(thief.post("command=check&uid=1").body, "RESULT=1;") << "what the database holds opens nothing";
    EXPECT_EQ(cl.post("command=check&uid=1").body, "RESULT=0;");
    EXPECT_EQ(s(cl.post("command=logout").result()), "0");
    // Logging out removes the session's row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM session"), 0);
}

TEST_F(Throttle, ADealerKeepsItsNewestSessions)
{
    std::vector<Client> programs;
    // With three sessions allowed per dealer, alpha's fourth login ends its first session.
    for (int i = 0; i < 4; ++i) {
        programs.push_back(client());
        ASSERT_EQ(s(programs.back().login("alpha", kAlphaPassword).result()), "0");
    }
    Client b = client();
    ASSERT_EQ(s(b.login("beta", kBetaPassword).result()), "0");
    EXPECT_EQ(programs[0].post("command=check&uid=1").body, "RESULT=1;") << "the oldest ended";
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(programs[size_t(i)].post("command=check&uid=1").body, "RESULT=0;") << i;
    EXPECT_EQ(b.post("command=check&uid=1").body, "RESULT=0;");
    // Four rows remain: alpha's newest three sessions and beta's one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM session"), 4);
}

// ---------------------------------------------------------------- storage

TEST_F(Throttle, OpenTransactionsAreBoundedPerSessionAndPerDealer)
{
    // Both limits are not set in adjustConfig, and the counts below depend on them.
    ASSERT_EQ(config.transactionsPerSession, 4);
    ASSERT_EQ(config.transactionsPerDealer, 8);
    Client a1 = client();
    Client a2 = client();
    Client a3 = client();
    Client b = client();
    for (Client *c : {&a1, &a2, &a3})
        ASSERT_EQ(s(c->login("alpha", kAlphaPassword).result()), "0");
    ASSERT_EQ(s(b.login("beta", kBetaPassword).result()), "0");
    auto open = [](Client &c, int tid) {
        return s(c.post("command=open_transaction&uid=0&mode=ice&tid=" + std::to_string(tid)).result());
    };
    auto close = [](Client &c, int tid) {
        return s(c.post("command=close_transaction&uid=0&mode=ice&tid=" + std::to_string(tid) +
                        "&updateCars=1&updateParts=0")
                     .result());
    };
    const std::string openOfAlpha =
        "SELECT COUNT(*) FROM portal_transaction WHERE closed_at IS NULL AND dealer_uid = " + std::to_string(alphaUid);

    // Beta's transaction is opened first, to show at the end that alpha's limits never end it.
    ASSERT_EQ(open(b, 99), "0");
    // Opening tids 1 to 6 ends 1 and 2, leaving 3 to 6; closing 3 then leaves 4, 5 and 6 open.
    for (int tid = 1; tid <= 6; ++tid)
        ASSERT_EQ(open(a1, tid), "0") << tid;
    EXPECT_EQ(count(openOfAlpha.c_str()), 4) << "a session keeps its newest four";
    EXPECT_EQ(close(a1, 2), "104") << "abandoned, ended";
    EXPECT_EQ(close(a1, 3), "0");

    for (int tid = 11; tid <= 14; ++tid)
        ASSERT_EQ(open(a2, tid), "0") << tid;
    ASSERT_EQ(open(a3, 21), "0");
    ASSERT_EQ(open(a3, 22), "0");
    EXPECT_EQ(count(openOfAlpha.c_str()), 8) << "the dealer keeps its newest eight";
    EXPECT_EQ(close(a1, 4), "104") << "the dealer's oldest ended";
    EXPECT_EQ(close(a1, 5), "0");
    // Reopening 21 creates no new row, so the count stays at 7 after 5 was closed.
    EXPECT_EQ(open(a3, 21), "0") << "a stamp opened again is the same transaction";
    EXPECT_EQ(count(openOfAlpha.c_str()), 7);
    EXPECT_EQ(close(b, 99), "0") << "other dealers keep theirs";
    // All rows, closed ones included, stay within three sessions of four each plus beta's one.
    EXPECT_LE(count("SELECT COUNT(*) FROM portal_transaction"), 3 * 4 + 1);
}

QByteArray noisyJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Random pixels from a fixed seed give the same poorly compressing JPEG on every run; the OR
    // makes every pixel fully opaque.
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return jpegBytes(image);
}

// Photos and the database count against the dealer's storage; a refusal
// keeps everything as it was.
TEST_F(Throttle, ADealersPhotosAndDatabaseStayWithinItsStorage)
{
    const QByteArray jpeg = noisyJpeg(160, 120);
    ASSERT_GT(jpeg.size(), 10 * 1024);
    ASSERT_LT(jpeg.size(), 60 * 1024);
    const qint64 limit = config.dealerStorageBytes;
    const char *octets = "application/octet-stream";
    auto database = [&](Client &c, qint64 bytes, char fill) {
        // Each database body is the 16-byte "SQLite format 3\0" header followed by filler up to
        // the given total size, sent as an octet stream after the blank line.
        return s(c.post("command=database_send&uid=1\n\n" + std::string("SQLite format 3\0", 16) +
                            std::string(size_t(bytes - 16), fill),
                        octets)
                     .result());
    };
    auto storedDatabase = [&] {
        QFile f(dir.filePath(QStringLiteral("files/databases/dealer-%1.db").arg(alphaUid)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    auto photoFiles = [&] {
        return QDir(dir.filePath(QStringLiteral("files/photos/%1").arg(alphaUid))).entryList(QDir::Files).size();
    };

    Client a = program("alpha", kAlphaPassword);
    const Reply car = a.post(std::string("command=rec_add&tid=") + kTid + "&uid=" + std::to_string(alphaUid) +
                             "&loc_ID=INST-1&id=c1&cSignMod=Octavia");
    ASSERT_EQ(s(car.result()), "0") << car.body;
    const std::string cid = s(car.values().value(QStringLiteral("cid")));
    auto photo = [&] {
        return a.post(std::string("command=img_upload&tid=") + kTid + "&iid=&uid=" + std::to_string(alphaUid) +
                          "&cid=" + cid + "&status=01&imgname=c1B.jpg\n\n" + jpeg.toStdString(),
                      octets);
    };

    // This fits, because half a JPEG's worth of room is left free.
    EXPECT_EQ(database(a, limit - jpeg.size() / 2, 'a'), "0");
    EXPECT_EQ(database(a, limit - 10, 'b'), "0") << "a database replaces the earlier one: only the new one counts";
    // The stored database of limit - 10 bytes plus the JPEG would go past the limit, so the upload
    // is refused and no photo file is written.
    const Reply refused = photo();
    EXPECT_EQ(s(refused.result()), "108") << refused.body;
    EXPECT_FALSE(refused.values().value(QStringLiteral("message")).isEmpty());
    EXPECT_EQ(photoFiles(), 0);
    // One byte over the limit is refused even with no photos stored.
    EXPECT_EQ(database(a, limit + 1, 'c'), "108");
    EXPECT_EQ(storedDatabase().size(), limit - 10) << "the refused one replaced nothing";
    // Byte 100 is filler, so 'b' shows that the second database is still the stored one.
    EXPECT_EQ(storedDatabase().at(100), 'b');

    EXPECT_EQ(database(a, limit / 2, 'd'), "0") << "a smaller database always fits";
    // Half the limit plus one JPEG of under 60 KiB fits; the upload leaves two files in the
    // dealer's photo folder.
    EXPECT_EQ(s(photo().result()), "0");
    EXPECT_EQ(photoFiles(), 2);
    // A database of limit minus one JPEG no longer fits once both photo files are counted.
    EXPECT_EQ(database(a, limit - jpeg.size(), 'e'), "108") << "the photo's files count";

    Client b = program("beta", kBetaPassword);
    // Beta's storage is empty, so a database that alpha could not add fits for beta.
    EXPECT_EQ(database(b, limit - 10, 'f'), "0") << "every dealer has its own storage";
}

// No value of a record is longer than the dealer's memo limit, nor need it be
// shorter than the program's own short texts.
TEST_F(Throttle, RecordValuesAreBoundByTheMemoLimit)
{
    Client a = program("alpha", kAlphaPassword);
    const std::string head = std::string("&tid=") + kTid + "&uid=" + std::to_string(alphaUid) + "&loc_ID=INST-1";
    auto text = [](int length, char c) { return std::string(size_t(length), c); };
    // Each case gives a memo limit, a description length and the expected result.
    const struct {
        int memo;
        int length;
        const char *result;
    } cases[] = {
        {300, 300, "0"}, {300, 301, "108"}, {10, 250, "0"}, {10, 251, "108"}, {2000, 2000, "0"}, {2000, 2001, "108"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "memo " << c.memo << ", value " << c.length);
        ASSERT_TRUE(store->begin());
        // Only the memo limit changes from case to case; the other limits stay the same.
        ASSERT_TRUE(store->setDealerLimits(alphaUid, 100, 50, 12, c.memo, false));
        ASSERT_TRUE(store->commit());
        const int before = count("SELECT COUNT(*) FROM advert");
        // Each case uses a new id (c1, c2 and so on), so every rec_add makes a new record.
        const Reply r = a.post("command=rec_add" + head + "&id=c" + std::to_string(++n) + "&cSignMod=Octavia" +
                               "&cDescription=" + text(c.length, 'x'));
        EXPECT_EQ(s(r.result()), c.result) << r.body;
        // The advert count grows by exactly one on success and stays the same on refusal.
        EXPECT_EQ(count("SELECT COUNT(*) FROM advert"), before + (s(r.result()) == "0" ? 1 : 0));
    }

    const Reply kept = a.post("command=rec_add" + head + "&id=k1&cDescription=short");
    ASSERT_EQ(s(kept.result()), "0");
    const std::string cid = s(kept.values().value(QStringLiteral("cid")));
    // The last case left the memo limit at 2000, so a 2001-character edit is refused and the
    // record keeps its short description.
    const Reply edit = a.post("command=rec_edit" + head + "&cid=" + cid + "&id=k1&cDescription=" + text(2001, 'y'));
    EXPECT_EQ(s(edit.result()), "108") << edit.body;
    EXPECT_EQ(count("SELECT COUNT(*) FROM advert WHERE fields LIKE '%yyyy%'"), 0) << "the record stays as it was";
}

} // namespace
} // namespace portaltest
