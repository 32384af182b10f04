// The portal's admin command line, run as the built program (passwords on
// its input), and its effect on a running server; the server over HTTPS.
#include "portaladmin.h"
#include "portalfixture.h"
#include "portalservice.h"

#include <QFile>
#include <QProcess>
#include <QTextStream>

namespace portaltest {
namespace {

struct Outcome {
    int exit = -1;
    QString out;
    QString err;
};

class AdminCli : public ::testing::Test {
protected:
    // Runs the built program against the temporary database. Writing the input and then closing
    // the channel gives the program end-of-input, so an empty input means no password line. A
    // failed start, a 20 s timeout or a crash leaves exit at -1.
    Outcome run(const QStringList &args, const QByteArray &input = {})
    {
        QProcess p;
        p.start(QStringLiteral(MOTRIX_BUILD_DIR "/server/motrix-portal"),
                QStringList{QStringLiteral("--db"), dir.filePath(QStringLiteral("portal.db"))} + args);
        if (!p.waitForStarted(5000))
            return {};
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(20000))
            return {};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QTemporaryDir dir;
};

TEST_F(AdminCli, DealersAreManagedWithPasswordsReadFromTheInput)
{
    // Each add prints the new dealer's number, first 1 and then 2.
    Outcome r = run({"dealer", "add", "shop1", "Auto Shop"}, "tajné&heslo=1\nignored\n");
    ASSERT_EQ(r.exit, 0) << s(r.err);
    EXPECT_EQ(s(r.out), "1\n");
    EXPECT_EQ(s(run({"dealer", "add", "shop2", "Druhý"}, "x\n").out), "2\n");

    // Exit 1 marks refused values: an existing login (compared without regard to case, as SHOP1
    // shows), a missing password, a blank in the login, an unknown dealer or a bad limit value.
    // Exit 2 marks usage errors: a missing argument or an unknown limit, command or option. Every
    // refusal writes a message to standard error prefixed with the program name.
    const struct {
        const char *name;
        QStringList args;
        QByteArray input;
        int exit;
    } refused[] = {
        {"the login exists", {"dealer", "add", "SHOP1", "Again"}, "x\n", 1},
        {"no password", {"dealer", "add", "shop3", "Shop"}, "", 1},
        {"a login with a blank", {"dealer", "add", "a b", "Shop"}, "x\n", 1},
        {"no name", {"dealer", "add", "shop3"}, "x\n", 2},
        {"unknown dealer", {"dealer", "disable", "nobody"}, "", 1},
        {"limit not a number", {"dealer", "limits", "shop1", "--cars", "many"}, "", 1},
        {"brenlo other than 0 or 1", {"dealer", "limits", "shop1", "--brenlo", "2"}, "", 1},
        {"unknown limit", {"dealer", "limits", "shop1", "--trucks", "5"}, "", 2},
        {"unknown command", {"frobnicate"}, "", 2},
        {"unknown option", {"--colour", "red"}, "", 2},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        const Outcome x = run(c.args, c.input);
        EXPECT_EQ(x.exit, c.exit) << s(x.out);
        EXPECT_TRUE(x.err.startsWith(QStringLiteral("motrix-portal: "))) << s(x.err);
    }

    EXPECT_EQ(run({"dealer", "limits", "shop1", "--cars", "30", "--parts", "5", "--photos", "6", "--memo", "900",
                   "--brenlo", "1"})
                  .exit,
              0);
    EXPECT_EQ(run({"dealer", "disable", "shop2"}).exit, 0);
    // The list is tab-separated. shop2 shows as disabled and keeps the limits a new dealer gets:
    // cars=100 parts=100 photos=12 memo=2000 brenlo=0.
    r = run({"dealer", "list"});
    EXPECT_EQ(s(r.out), "1\tshop1\tAuto Shop\tactive\tcars=30\tparts=5\tphotos=6\tmemo=900\tbrenlo=1\n"
                        "2\tshop2\tDruhý\tdisabled\tcars=100\tparts=100\tphotos=12\tmemo=2000\tbrenlo=0\n");

    EXPECT_EQ(run({"dealer", "password", "shop1"}, "nové heslo\n").exit, 0);
    // Scans the raw database file for the new password's bytes, then checks the stored hash
    // through the store.
    QFile file(dir.filePath(QStringLiteral("portal.db")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("nové heslo")) << "only the hash is stored";
    // Opens the store under its own connection name.
    portal::PortalStore store(QStringLiteral("admin-check"), dir.filePath(QStringLiteral("portal.db")));
    ASSERT_TRUE(store.open(nullptr));
    const auto shop1 = store.dealerByLogin(QStringLiteral("shop1"));
    ASSERT_TRUE(shop1);
    EXPECT_TRUE(credentials::verifyPassword(shop1->passwordHash, QStringLiteral("nové heslo")));
    EXPECT_FALSE(credentials::verifyPassword(shop1->passwordHash, QStringLiteral("tajné&heslo=1")));

    r = run({"--help"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("dealer add LOGIN NAME")));
}

TEST_F(AdminCli, CodebookChangesAreNumberedInTheOrderTheyCome)
{
    // Each added change prints its sequence number. The type is taken without regard to case,
    // since del is listed as DEL.
    Outcome r = run({"codebook", "add-change", "INS", "cmID=SKOD000000", "cmLevel=0", "cmSignID=SKOD", "cmSignName=Škoda",
                 "cmModelName=Škoda", "cmType=OMN"});
    ASSERT_EQ(r.exit, 0) << s(r.err);
    EXPECT_EQ(s(r.out), "1\n");
    EXPECT_EQ(s(run({"codebook", "add-change", "del", "cmID=SKOD000012", "cmLevel=1", "cmSignID=SKOD",
                     "cmSignName=Škoda", "cmModelName=Octavia # RS"})
                    .out),
              "2\n");
    // Every refusal exits 1. The duplicate case shows that column names are compared without
    // regard to case (cmID and cmid).
    const struct {
        const char *name;
        QStringList args;
    } refused[] = {
        {"unknown type", {"codebook", "add-change", "PUT", "cmID=A", "cmLevel=0", "cmSignID=A", "cmSignName=A"}},
        {"no level", {"codebook", "add-change", "INS", "cmID=A", "cmSignID=A", "cmSignName=A"}},
        {"not a codebook column", {"codebook", "add-change", "INS", "cmID=A", "cmLevel=0", "cmSignID=A",
                                   "cmSignName=A", "cID=5"}},
        {"a column twice", {"codebook", "add-change", "INS", "cmID=A", "cmLevel=0", "cmSignID=A", "cmSignName=A",
                            "cmid=B"}},
        {"no value", {"codebook", "add-change", "INS", "cmID", "cmLevel=0", "cmSignID=A", "cmSignName=A"}},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.args).exit, 1);
    }
    r = run({"codebook", "list"});
    // The list joins each column's name=value pairs with '#' and form-encodes the values, so
    // "Octavia # RS" becomes "Octavia+%23+RS" and a '#' inside a value cannot split a pair; the
    // non-ASCII letter is percent-encoded.
    EXPECT_EQ(s(r.out), "1\tINS\tcmID=SKOD000000#cmLevel=0#cmSignID=SKOD#cmSignName=%8akoda#cmModelName=%8akoda#cmType=OMN\n"
                        "2\tDEL\tcmID=SKOD000012#cmLevel=1#cmSignID=SKOD#cmSignName=%8akoda#cmModelName=Octavia+%23+RS\n");
}

// The admin's changes reach a running server through the shared database.
using AdminOnServer = PortalServerTest;

// Runs the admin code in-process with the server's own config. It reads its input from the given
// string and discards all output.
int admin(const portal::PortalConfig &config, const QStringList &args, QString input = {})
{
    QTextStream in(&input);
    QString out, err;
    QTextStream o(&out), e(&err);
    return portal::runAdmin(args, config, in, o, e);
}

TEST_F(AdminOnServer, DisablingADealerEndsItsSessionsAndRefusesItsLogins)
{
    Client a = client();
    Client b = client();
    ASSERT_EQ(s(a.login("alpha", kAlphaPassword).result()), "0");
    ASSERT_EQ(s(b.login("beta", kBetaPassword).result()), "0");
    ASSERT_EQ(admin(config, {"dealer", "disable", "alpha"}), 0);
    // After alpha is disabled, its session answers RESULT=1 like having no session, while beta's
    // still answers RESULT=0. Alpha's login is refused with 205 until the dealer is enabled again.
    EXPECT_EQ(a.post("command=check&uid=1").body, "RESULT=1;");
    EXPECT_EQ(b.post("command=check&uid=1").body, "RESULT=0;") << "other dealers stay";
    EXPECT_EQ(s(a.login("alpha", kAlphaPassword).result()), "205");
    ASSERT_EQ(admin(config, {"dealer", "enable", "alpha"}), 0);
    EXPECT_EQ(s(a.login("alpha", kAlphaPassword).result()), "0");

    // The new password comes from the input. It ends alpha's existing session, and the old
    // password then gets 201.
    ASSERT_EQ(admin(config, {"dealer", "password", "alpha"}, "jiné\n"), 0);
    EXPECT_EQ(a.post("command=check&uid=1").body, "RESULT=1;") << "a new password ends the sessions";
    EXPECT_EQ(s(a.login("alpha", kAlphaPassword).result()), "201");
    EXPECT_EQ(s(a.login("alpha", "jiné").result()), "0");
}

TEST_F(AdminOnServer, AdvertsAndVehiclesSetByTheAdminReachThePortal)
{
    QFile picture(dir.filePath(QStringLiteral("advert.png")));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("\x89PNG\r\n\x1a\n picture");
    picture.close();
    QFile text(dir.filePath(QStringLiteral("advert.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("no picture");
    text.close();
    // A file that is not the picture is refused with exit 1.
    EXPECT_EQ(admin(config, {"ads", "set", "--picture", text.fileName()}), 1);
    ASSERT_EQ(admin(config, {"ads", "set", "--online", "/xchanger/ads.php", "--picture", picture.fileName(), "--link",
                             "www.example.cz", "--time", "3"}),
              0);
    Client cl = client();
    ASSERT_EQ(s(cl.login("alpha", kAlphaPassword).result()), "0");
    const auto ads = cl.post("command=getads&uid=1").values();
    const QString offline = ads.value("adsoffline");
    // The picture is served under publicUrl with a generated advert- name ending in .png, and the
    // path after publicUrl fetches the same bytes.
    EXPECT_TRUE(offline.startsWith(server->config().publicUrl + "/xchanger/ads/advert-")) << s(offline);
    EXPECT_TRUE(offline.endsWith(".png"));
    EXPECT_EQ(s(ads.value("adstime")), "3");
    EXPECT_EQ(cl.get(s(offline.mid(server->config().publicUrl.size()))).body, "\x89PNG\r\n\x1a\n picture");
    // Setting only --time leaves the picture and the link as they were.
    ASSERT_EQ(admin(config, {"ads", "set", "--time", "7"}), 0);
    const auto changed = cl.post("command=getads&uid=1").values();
    EXPECT_EQ(s(changed.value("adstime")), "7");
    EXPECT_EQ(changed.value("adsoffline"), offline) << "values not given stay";
    EXPECT_EQ(s(changed.value("adslink")), "www.example.cz");

    // After one vehicle is added, the price page below counts one comparable vehicle. A year that
    // is not a number is refused with exit 1.
    EXPECT_EQ(admin(config, {"vehicle", "add", "beta", "--make", "SKODA", "--model", "Superb", "--year", "2018",
                             "--price", "400000", "--km", "90000"}),
              0);
    EXPECT_EQ(admin(config, {"vehicle", "add", "beta", "--make", "SKODA", "--year", "later", "--price", "1"}), 1);
    const std::string page =
        cl.post("make=SKODA&model=Superb&made=2018&price=1&ts=1", "application/x-www-form-urlencoded",
                "/xchanger/price.php")
            .body;
    EXPECT_NE(page.find("Srovnatelných vozidel: 1"), std::string::npos) << page;
}

using HttpsServer = HttpsServerTest;

TEST_F(HttpsServer, LoginAndCheckWorkOverHttpsWithASecureCookie)
{
    EXPECT_EQ(server->scheme(), QStringLiteral("https"));
    Client cl = client();
    const Reply r = cl.login("alpha", kAlphaPassword);
    ASSERT_EQ(s(r.result()), "0") << r.body;
    // Over HTTPS the session cookie carries the Secure attribute, and the links the server hands
    // out use https.
    EXPECT_NE(r.setCookie.find("Secure"), std::string::npos) << r.setCookie;
    EXPECT_EQ(cl.post("command=check&uid=1").body, "RESULT=0;");
    EXPECT_TRUE(cl.post("command=getVersionInfo&uid=1").values().value("pageNewsOnline").startsWith("https://"));

    // A client that does not trust the certificate gets no answer at all.
    httplib::Client stranger("https://127.0.0.1:" + std::to_string(server->port()));
    stranger.enable_server_certificate_verification(true);
    stranger.set_ca_cert_path(dir.filePath(QStringLiteral("none.pem")).toStdString().c_str());
    EXPECT_FALSE(stranger.Post("/xchanger/command.php", "command=check&uid=1", "application/x-www-form-urlencoded"));

    // A second server on the same config, given a key file that does not exist, refuses to bind
    // and says why.
    portal::PortalServer broken(config);
    QString why;
    EXPECT_FALSE(broken.bind(QStringLiteral("127.0.0.1"), 0, certFile(), dir.filePath("missing.pem"), &why));
    EXPECT_FALSE(why.isEmpty());
}

} // namespace
} // namespace portaltest
