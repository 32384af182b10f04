// Flood limits of the commands anyone may send (registration, post-code
// lookups) and of the offers that make the portal send mail: counted in the
// database per client address, dealer or recipient, refused past the limit
// with nothing stored or written, and free again once the window has passed.
#include "advertsfixture.h"
#include "credentials.h"

#include <functional>

namespace portaltest {
namespace {

const QString kFlooder = QStringLiteral("198.51.100.7");
const QString kNeighbour = QStringLiteral("203.0.113.9");
// The fields a registration must have, after its login and password.
const std::string kNewDealer = "&password=tajne-heslo&name=Autobazar&email=prodej%40novy.cz&country=CZ"
                               "&address=Hlavni+1&department=Brno&zipcode=60200&cFirstname=Jan&cSurname=Novy"
                               "&ico=12345679&phone1=545000111";

class Limits : public Adverts {
protected:
    void adjustConfig(portal::PortalConfig &c) override
    {
        Adverts::adjustConfig(c);
        c.registrationsPerAddress = 2;
        c.registrationsPerHour = 3;
        c.zipLookupsPerMinute = 3;
        c.offersPerHour = 2;
        c.offersPerDay = 3;
        c.offersPerRecipient = 2;
        c.sessionSeconds = 30 * 24 * 3600; // the programs stay logged in while the windows pass
    }
    void SetUp() override
    {
        Adverts::SetUp();
        outbox = QDir(dir.path()).filePath(QStringLiteral("outbox"));
    }

    // A command as it reaches the commands from a client address.
    portal::Answer from(const QString &address, const std::string &body)
    {
        return portal::runCommand(portal::CommandRegistry::standard(), *store, config, QByteArray::fromStdString(body),
                                  false, QString(), address);
    }
    static QMap<QString, QString> values(const portal::Answer &a) { return decode(a.body.toStdString()); }

    // A new dealer registered from the address, under a login never used before.
    portal::Answer registerFrom(const QString &address)
    {
        const std::string login = "novy-" + std::to_string(++m_registrations);
        return from(address, "command=profileSend&uid=&login=" + login + kNewDealer);
    }
    portal::Answer zipFrom(const QString &address)
    {
        return from(address, "command=zipCities&country=CZ&zipcode=60200");
    }
    Reply offer(Client &cl, int uid, const QString &cid, const QString &email)
    {
        return cl.post("command=offersend&uid=" + std::to_string(uid) + "&msg=" + enc(QStringLiteral("Dobrý den")) +
                       "&email=" + enc(email) + "&cid=" + cid.toStdString());
    }
    QString car(Client &cl, int uid)
    {
        const Reply r = addCar(cl, uid, QStringLiteral("c1"), {{"sign", "SKODA"}, {"sign_type", "Octavia"}});
        EXPECT_EQ(s(r.result()), "0") << r.body;
        return r.values().value(QStringLiteral("cid"));
    }
    int messages() const { return int(QDir(outbox).entryList({QStringLiteral("*.eml")}, QDir::Files).size()); }
    int dealers() { return count("SELECT COUNT(*) FROM dealer"); }

    QString outbox;

private:
    int m_registrations = 0;
};

// One table for the three limits: up to the limit each use passes, the next
// is refused with nothing stored or written, another address or dealer goes
// on, and the window having passed lets the flooder through again.
TEST_F(Limits, EachLimitRefusesTheFloodOnlyAndOnlyInsideItsWindow)
{
    Client a = alpha();
    Client b = beta();
    const QString alphaCar = car(a, alphaUid);
    const QString betaCar = car(b, betaUid);
    int recipient = 0; // every offer to an address of its own: only the dealer's limit counts here
    auto nextRecipient = [&] { return QStringLiteral("zakaznik%1@example.cz").arg(++recipient); };

    struct Use {
        std::string result;
        QMap<QString, QString> values;
    };
    struct Case {
        const char *name;
        int most;
        qint64 window;
        std::function<Use(bool flooder)> use;
        std::function<int()> kept; // what the uses left behind
        std::string refusal;       // the result of a refused use
    };
    const Case cases[] = {
        {"registrations of one address", config.registrationsPerAddress, 3600,
         [&](bool flooder) {
             const auto v = values(registerFrom(flooder ? kFlooder : kNeighbour));
             return Use{s(v.value("result")), v};
         },
         [&] { return dealers(); }, "4"},
        {"post-code lookups of one address", config.zipLookupsPerMinute, 60,
         [&](bool flooder) {
             const auto v = values(zipFrom(flooder ? kFlooder : kNeighbour));
             return Use{s(v.value("result")), v};
         },
         [] { return 0; }, "206"},
        {"offers of one dealer an hour", config.offersPerHour, 3600,
         [&](bool flooder) {
             const Reply r = flooder ? offer(a, alphaUid, alphaCar, nextRecipient())
                                     : offer(b, betaUid, betaCar, nextRecipient());
             return Use{s(r.result()), r.values()};
         },
         [&] { return messages(); }, "206"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 start = clock;
        const int before = c.kept();
        for (int i = 0; i < c.most; ++i) {
            const Use u = c.use(true);
            ASSERT_EQ(u.result, "0") << i << " " << s(u.values.value("blacklist") + u.values.value("message"));
        }
        const int kept = c.kept();
        const Use refused = c.use(true);
        EXPECT_EQ(refused.result, c.refusal);
        EXPECT_EQ(c.kept(), kept) << "nothing stored or written";
        EXPECT_FALSE(refused.values.value("okres").size() + refused.values.value("uid").size());
        EXPECT_FALSE((refused.values.value("blacklist") + refused.values.value("message")).isEmpty())
            << "the refusal says why";
        EXPECT_EQ(c.use(false).result, "0") << "another address or dealer goes on";

        clock += c.window - 1;
        EXPECT_EQ(c.use(true).result, c.refusal) << "still inside the window";
        clock += 1;
        EXPECT_EQ(c.use(true).result, "0") << "the window has passed";
        if (c.kept() != 0) {
            EXPECT_EQ(c.kept(), before + c.most + 2);
        }
        clock = start + 2 * 24 * 3600; // the next case starts with every window passed
    }
}

TEST_F(Limits, RegistrationsFromEverywhereHaveACapAndARefusalHashesNoPassword)
{
    ASSERT_EQ(s(values(registerFrom(kFlooder)).value("result")), "0");
    ASSERT_EQ(s(values(registerFrom(kFlooder)).value("result")), "0");
    const quint64 hashes = credentials::hashRuns();
    const auto byAddress = values(registerFrom(kFlooder));
    EXPECT_EQ(s(byAddress.value("result")), "4");
    EXPECT_EQ(s(byAddress.value("blacklist")), "Příliš mnoho registrací z této adresy, zkuste to později.");
    EXPECT_EQ(s(byAddress.value("bad")), "");
    EXPECT_EQ(credentials::hashRuns(), hashes) << "a flood costs no password hash";

    ASSERT_EQ(s(values(registerFrom(kNeighbour)).value("result")), "0");
    const int stored = dealers();
    const auto overall = values(registerFrom(QStringLiteral("192.0.2.44")));
    EXPECT_EQ(s(overall.value("result")), "4") << "the fourth of the hour from anywhere";
    EXPECT_EQ(s(overall.value("blacklist")), "Příliš mnoho registrací, zkuste to později.");
    EXPECT_EQ(dealers(), stored);

    // A refused registration's fields are still checked first: the program shows what to correct.
    const auto bad = values(from(QStringLiteral("192.0.2.45"), "command=profileSend&uid=&login=x&password=y"));
    EXPECT_EQ(s(bad.value("result")), "4");
    EXPECT_TRUE(bad.value("bad").contains(QStringLiteral("login"))) << s(bad.value("bad"));
}

// Behind the trusted front each forwarded client is counted on its own; from
// anywhere else the header is not believed and the peer itself is counted.
TEST_F(Limits, RegistrationsAreCountedPerClientTheTrustedFrontNames)
{
    server->stop();
    config.trustedProxy = QStringLiteral("127.0.0.1");
    config.registrationsPerHour = 100;
    startServer();
    Client cl = client();
    int n = 0;
    auto registerAs = [&](const char *client) {
        const std::string body = "command=profileSend&uid=&login=predni-" + std::to_string(++n) + kNewDealer;
        auto res = cl.http().Post("/xchanger/command.php", httplib::Headers{{"X-Forwarded-For", client}}, body,
                                  "application/x-www-form-urlencoded");
        return res ? decode(res->body).value(QStringLiteral("result")) : QStringLiteral("no answer");
    };
    EXPECT_EQ(s(registerAs("198.51.100.7")), "0");
    EXPECT_EQ(s(registerAs("198.51.100.7")), "0");
    EXPECT_EQ(s(registerAs("198.51.100.7")), "4");
    EXPECT_EQ(s(registerAs("203.0.113.9")), "0") << "another client behind the same front";

    server->stop();
    config.trustedProxy = QStringLiteral("192.0.2.1");
    startServer();
    Client direct = client();
    cl = std::move(direct);
    EXPECT_EQ(s(registerAs("192.0.2.200")), "0");
    EXPECT_EQ(s(registerAs("192.0.2.201")), "0");
    EXPECT_EQ(s(registerAs("192.0.2.202")), "4") << "an untrusted peer names no client of its own";
}

// The dealer's day has a limit of its own beyond the hour's, and one
// recipient gets only so many offers a day from all dealers together.
TEST_F(Limits, OffersHaveADailyLimitPerDealerAndPerRecipient)
{
    Client a = alpha();
    Client b = beta();
    const QString alphaCar = car(a, alphaUid);
    const QString betaCar = car(b, betaUid);

    EXPECT_EQ(s(offer(a, alphaUid, alphaCar, QStringLiteral("jan@example.cz")).result()), "0");
    EXPECT_EQ(s(offer(b, betaUid, betaCar, QStringLiteral("Jan@Example.cz")).result()), "0");
    const Reply toJan = offer(b, betaUid, betaCar, QStringLiteral("jan@example.cz"));
    EXPECT_EQ(s(toJan.result()), "206") << "the recipient's day is full, whoever writes";
    EXPECT_FALSE(toJan.values().value(QStringLiteral("message")).isEmpty());
    EXPECT_EQ(messages(), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM flood_count WHERE subject LIKE '%jan%'"), 0)
        << "the recipient is kept only as a hash";

    EXPECT_EQ(s(offer(a, alphaUid, alphaCar, QStringLiteral("petr@example.cz")).result()), "0");
    clock += 3600;
    EXPECT_EQ(s(offer(a, alphaUid, alphaCar, QStringLiteral("eva@example.cz")).result()), "0");
    const Reply day = offer(a, alphaUid, alphaCar, QStringLiteral("ota@example.cz"));
    EXPECT_EQ(s(day.result()), "206") << "a new hour, but the dealer's day is full";
    EXPECT_EQ(messages(), 4);
    EXPECT_EQ(s(offer(b, betaUid, betaCar, QStringLiteral("ota@example.cz")).result()), "0");

    clock += 23 * 3600;
    EXPECT_EQ(s(offer(a, alphaUid, alphaCar, QStringLiteral("ota@example.cz")).result()), "0") << "a new day";
    EXPECT_EQ(s(offer(b, betaUid, betaCar, QStringLiteral("jan@example.cz")).result()), "0");
    EXPECT_EQ(messages(), 7);
}

// A refusal for another reason counts nothing: a wrong address or a vehicle
// not on the portal spends none of the dealer's offers.
TEST_F(Limits, ARefusedOfferCountsNothing)
{
    Client a = alpha();
    const QString cid = car(a, alphaUid);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s(offer(a, alphaUid, cid, QStringLiteral("not an address")).result()), "102");
        EXPECT_EQ(s(offer(a, alphaUid, QStringLiteral("999999"), QStringLiteral("jan@example.cz")).result()), "107");
    }
    EXPECT_EQ(s(offer(a, alphaUid, cid, QStringLiteral("jan@example.cz")).result()), "0");
    EXPECT_EQ(s(offer(a, alphaUid, cid, QStringLiteral("eva@example.cz")).result()), "0");
    EXPECT_EQ(messages(), 2);
}

} // namespace
} // namespace portaltest
