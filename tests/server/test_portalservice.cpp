// The rules the command registry applies before any handler runs, with a
// command of the test's own: the session's dealer whatever uid is sent, and
// the transaction a command needs held open by that very session.
#include "portalservice.h"
#include "portalstore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class CommandRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        config.databaseFile = dir.filePath(QStringLiteral("portal.db"));
        // A fixed clock keeps config.now() the same throughout, so sessions that expire 60 seconds
        // after it stay live for the whole test.
        config.clock = [] { return qint64(1780000000); };
        ASSERT_TRUE(store.open(nullptr));
        // All rows go in one begin/commit pair, and any step that fails ends SetUp through its
        // ASSERT.
        ASSERT_TRUE(store.begin());
        // The uids come back in insertion order, so dealers[0] is alpha and dealers[1] is beta;
        // each dealer gets one session and one open transaction below.
        for (const char *login : {"alpha", "beta"})
            dealers << store.addDealer({0, QString::fromLatin1(login), QStringLiteral("x"), "hash", true, 1, 1, 1, 1, false});
        ASSERT_TRUE(store.addSession({aSession, dealers[0], config.now() + 60}, config.now()));
        ASSERT_TRUE(store.addSession({bSession, dealers[1], config.now() + 60}, config.now()));
        // Transaction "111" belongs to aSession and alpha, and "222" to bSession and beta, so a
        // session can be sent the other dealer's stamp.
        ASSERT_TRUE(store.openTransaction(aSession, QStringLiteral("111"), dealers[0], config.now()));
        ASSERT_TRUE(store.openTransaction(bSession, QStringLiteral("222"), dealers[1], config.now()));
        ASSERT_TRUE(store.commit());
        // What the handler was given: the dealer and the transaction.
        registry.add({.name = QStringLiteral("probe"), .needsTransaction = true, .handler = [](portal::CommandContext &c) {
                           // The handler only echoes the dealer uid and tid the registry resolved,
                           // so result 0 shows that every rule passed and what the handler
                           // received.
                           return portal::Answer::pairs({{QStringLiteral("result"), QStringLiteral("0")},
                                                         {QStringLiteral("dealer"), QString::number(c.dealer->uid)},
                                                         {QStringLiteral("tid"), c.tid}});
                       }});
    }
    // Sends a plain, non-upload body with the given session id through this fixture's registry,
    // which holds only the probe command.
    std::string run(const QByteArray &body, const QString &session)
    {
        return portal::runCommand(registry, store, config, body, false, session).body.toStdString();
    }

    QTemporaryDir dir;
    portal::PortalConfig config;
    // The store is built from dir's path at construction, which works because dir is declared
    // above it and members are initialized in declaration order.
    portal::PortalStore store{QStringLiteral("rules"), dir.filePath(QStringLiteral("portal.db"))};
    portal::CommandRegistry registry;
    QList<int> dealers;
    // Both ids are 64 characters long; the test uses a third id of 'c's with the same length as a
    // session that does not exist.
    const QString aSession = QString(64, QLatin1Char('a'));
    const QString bSession = QString(64, QLatin1Char('b'));
};

TEST_F(CommandRules, ACommandInATransactionActsForTheSessionThatHoldsIt)
{
    const std::string beta = std::to_string(dealers[1]);
    // Beta's uid is sent from alpha's session, and the answer carries alpha's uid, so the uid
    // field is ignored for choosing the dealer.
    EXPECT_EQ(run("command=probe&uid=" + QByteArray::fromStdString(beta) + "&tid=111", aSession),
              "result=0;dealer=" + std::to_string(dealers[0]) + ";tid=111")
        << "the session's dealer, not the uid sent";
    // Tid 222 is open, but under bSession, so it counts as missing here.
    EXPECT_EQ(run("command=probe&uid=1&tid=222", aSession), "result=104;message=no+open+transaction")
        << "another dealer's transaction";
    // With no tid at all, a command that needs a transaction gets 104.
    EXPECT_EQ(run("command=probe&uid=1", aSession), "result=104;message=no+open+transaction");
    // An empty session id fails with 103 before any transaction check.
    EXPECT_EQ(run("command=probe&uid=1&tid=111", QString()), "result=103;message=not+logged+in");
    // A well-formed id that matches no stored session is refused the same way as having no
    // session.
    EXPECT_EQ(run("command=probe&uid=1&tid=111", QString(64, QLatin1Char('c'))), "result=103;message=not+logged+in");

    ASSERT_TRUE(store.begin());
    // After "111" is closed, the same request that succeeded above gets 104.
    ASSERT_TRUE(store.closeTransaction(aSession, QStringLiteral("111"), false, false, config.now()));
    ASSERT_TRUE(store.commit());
    EXPECT_EQ(run("command=probe&uid=1&tid=111", aSession), "result=104;message=no+open+transaction") << "closed";
}

// Bodies of random pieces of form text and stray bytes through the server's
// commands: every one gets an answer, none starts a session or ends one.
TEST_F(CommandRules, RandomBodiesGetAnAnswerAndChangeNothing)
{
    // The pieces mix command names, separators, broken percent escapes, a NUL byte and a 0xff
    // byte, so bodies can be malformed in many ways.
    const QByteArray pieces[] = {"command=", "check", "login", "open_transaction", "getsignlist", "getVersionInfo", "database_send", "&", "=", "%", "%4", "%zz", "%e1", "+", "\n\n",
                                 QByteArray(1, '\0'), "\xff", "tid=", "111", "uid=", "password=", "id=-1", ";"};
    const std::size_t n = sizeof pieces / sizeof pieces[0];
    quint32 seed = 12345;
    // A linear congruential generator with a fixed seed makes every run the same; the shift drops
    // the low bits, which repeat with short periods.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 3000; ++i) {
        QByteArray body;
        // Each body has 0 to 7 pieces, so empty bodies are tested too.
        for (quint32 k = next() % 8; k > 0; --k)
            body += pieces[next() % n];
        // About a quarter of the bodies go as uploads and about half carry alpha's session.
        const bool upload = next() % 4 == 0;
        const QString session = next() % 2 ? aSession : QString();
        const portal::Answer a =
            portal::runCommand(portal::CommandRegistry::standard(), store, config, body, upload, session);
        ASSERT_FALSE(a.body.isEmpty()) << body.toStdString();
        // A non-empty startSession would mean a session was started; none of the pieces holds a
        // real password.
        ASSERT_TRUE(a.startSession.isEmpty()) << body.toStdString();
    }
    // Alpha's session and its transaction 111 are still there after all 3000 bodies, so no random
    // body ended them.
    EXPECT_TRUE(store.session(aSession).has_value());
    EXPECT_TRUE(store.transactionOpen(aSession, QStringLiteral("111")));
}

} // namespace
