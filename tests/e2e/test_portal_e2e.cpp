// The program's portal client against the real portal server on 127.0.0.1:
// the session, transactions, server parameters, codebook changes and the
// separation of dealers, end to end.
#include "portalprocess.h"

#include "core/app.h"
#include "core/tfloginfo.h"
#include "core/td.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "platform/secrets.h"
#include "portal/autosend.h"
#include "portal/portalsite.h"
#include "portal/tflogin.h"
#include "portal/tfupdate.h"
#include "support/testenv.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSslError>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The helper converts a QString to std::string, so EXPECT_EQ failures print readable text.
std::string s(const QString &t) { return t.toStdString(); }

// Alfa's password contains &, =, + and %, which carry meaning in URL and form encoding. The logins
// with it pass only if the password reaches the portal intact.
const QByteArray kPasswordA = "alfa&pass=1+%";
const QByteArray kPasswordB = "beta-secret";

class PortalEndToEnd : public ::testing::Test
{
protected:
    // Both dealers are registered before the server runs. Each test then starts the portal itself,
    // some with extra arguments.
    void SetUp() override
    {
        uidA = portal.addDealer(QStringLiteral("alfa"), QStringLiteral("Auto Alfa"), kPasswordA);
        uidB = portal.addDealer(QStringLiteral("beta"), QStringLiteral("Beta Cars"), kPasswordB);
        ASSERT_FALSE(uidA.isEmpty());
        ASSERT_FALSE(uidB.isEmpty());
    }

    // The installation's dealer row and the client, pointed at the started server.
    void connect(const QString &login, const QByteArray &password, const QString &uwID)
    {
        ts = app().ts;
        ts->loadSettings();
        // The old main row is deleted first, so exactly one sMain = 1 row exists. Its password is
        // stored protected, as the program keeps it.
        app().td->exec(QStringLiteral("DELETE FROM tUser WHERE sMain = 1"));
        insertRow("tUser", {{"sMain", 1},
                            {"uwID", uwID},
                            {"uLogin", login},
                            {"uPassword", secrets::protect(QString::fromUtf8(password))},
                            {"uName", QStringLiteral("Local Name")}});
        // The settings are reloaded from the new row. Without this, the client would log in with
        // the previous dealer's values.
        ts->loadUserValues();
        // The server address is whatever base URL the started portal reports, http or https
        // depending on how it was started.
        ts->setSpec(QStringLiteral("comServer"), portal.baseUrl());
        ts->setSetting(QStringLiteral("commServer"), QStringLiteral("/xchanger/command.php"));
        // Each connect builds a new client. Calling it a second time replaces all session state of
        // the earlier one.
        client = std::make_unique<TfUpdate>(TfUpdate::Services{.ts = ts, .td = app().td, .info = app().info,
                                                               .logInfo = app().logInfo, .login = app().login});
    }
    void startAndConnect(const QString &login, const QByteArray &password, const QString &uwID)
    {
        // An ASSERT in a helper only returns from it. If the start fails, connect is skipped.
        ASSERT_TRUE(portal.start());
        connect(login, password, uwID);
    }

    // This reads the comLogin spec, which the client sets to "1" for a live session.
    bool loggedIn() const { return ts->getSpec(QStringLiteral("comLogin")) == QLatin1String("1"); }
    QString portalValue(const QString &sql, const QVariantList &binds = {}) const { return portal.value(sql, binds); }
    // Only dialogs of the message kind are returned. Other dialogs pushed in the tests do not
    // count here.
    QList<Dialogs::Shown> messages() const { return Dialogs::instance().shownOfKind(QStringLiteral("message")); }

    // env is declared first, so it is built before the portal and the client and destroyed after
    // them.
    TestEnv env{TestEnv::Options{.windows = true}};
    PortalProcess portal;
    QString uidA, uidB;
    // The pointer is taken from app() in connect and stays null until a test connects.
    TS *ts = nullptr;
    std::unique_ptr<TfUpdate> client;
};

TEST_F(PortalEndToEnd, SessionTransactionsAndLogout)
{
    startAndConnect(QStringLiteral("alfa"), kPasswordA, uidA);
    ASSERT_EQ(client->login(), 1);
    EXPECT_TRUE(loggedIn());
    // The uid is the one the portal gave the session, which matches uidA here.
    EXPECT_EQ(client->spe(QStringLiteral("uid")), uidA);
    // The portal's name for the dealer replaces the local one.
    EXPECT_EQ(ts->getUserValue(QStringLiteral("uName")), QStringLiteral("Auto Alfa"));

    bool ended = false;
    // The callback captures the test's local flag by reference. The client must not outlive this
    // test body.
    client->sessionEnded = [&] { ended = true; };
    // A check on a live session returns 1 and does not end it.
    EXPECT_EQ(client->sessionCheck(1), 1);
    EXPECT_FALSE(ended);

    ASSERT_EQ(client->openTransaction(), 1);
    EXPECT_EQ(ts->getSpec(QStringLiteral("comTransac")), QStringLiteral("1"));
    const QString tid = client->spe(QStringLiteral("tid"));
    EXPECT_EQ(portalValue(QStringLiteral("SELECT dealer_uid FROM portal_transaction WHERE tid = ?"), {tid}), uidA);
    // This sets only updateCars. After the close, the portal's row is expected as update_cars 1,
    // update_parts 0, and closed_at set, giving "1/0/1".
    client->setSpe(QStringLiteral("updateCars"), QStringLiteral("1"));
    EXPECT_EQ(client->closeTransaction(), 1);
    EXPECT_EQ(ts->getSpec(QStringLiteral("comTransac")), QStringLiteral("0"));
    EXPECT_EQ(portalValue(QStringLiteral("SELECT update_cars || '/' || update_parts || '/' || "
                                         "(closed_at IS NOT NULL) FROM portal_transaction WHERE tid = ?"),
                          {tid}),
              QStringLiteral("1/0/1"));

    EXPECT_TRUE(client->logout());
    EXPECT_FALSE(loggedIn());
    // Logout clears the tid as well as the login flag.
    EXPECT_TRUE(client->spe(QStringLiteral("tid")).isEmpty());
    // The old cookie no longer names a session: a check ends the program's session.
    EXPECT_EQ(client->sessionCheck(1), 1);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(PortalEndToEnd, AWrongPasswordIsAskedAgainAndTheRetypedOneIsKept)
{
    startAndConnect(QStringLiteral("alfa"), "not-the-password", uidA);
    // Queued answers are used in the order the dialogs appear. First comes this answer to the
    // warning, then the driver for the login dialog.
    Dialogs::instance().pushResult(1); // the warning before the prompt
    Dialogs::instance().pushDrive([](QDialog *d) {
        auto *login = qobject_cast<TfLogin *>(d);
        ASSERT_NE(login, nullptr);
        login->passwordEdit()->setText(QString::fromUtf8(kPasswordA));
        login->okButton()->click();
    });
    ASSERT_EQ(client->login(), 1);
    EXPECT_TRUE(loggedIn());
    // The check compares the stored value against the clear password. It must differ from the
    // clear password but reveal to exactly it.
    const QString stored = app().td->scalar(QStringLiteral("SELECT uPassword FROM tUser WHERE sMain = 1")).toString();
    EXPECT_NE(stored, QString::fromUtf8(kPasswordA)); // kept protected at rest
    EXPECT_EQ(secrets::reveal(stored), QString::fromUtf8(kPasswordA));
    EXPECT_TRUE(client->logout());
}

// A fresh installation has no dealer row: the login asks for the name and
// password, and what the portal accepted is kept with the dealer's uid.
TEST_F(PortalEndToEnd, AnInstallationWithoutAnAccountAsksForItAndKeepsIt)
{
    startAndConnect(QString(), QByteArray(), QString());
    // Removing every tUser row, not just the main one, gives the no-account case.
    app().td->exec(QStringLiteral("DELETE FROM tUser"));
    ts->loadUserValues();
    bool nameEditable = false;
    Dialogs::instance().pushDrive([&](QDialog *d) {
        auto *login = qobject_cast<TfLogin *>(d);
        ASSERT_NE(login, nullptr);
        // The name field is recorded here. With no account it must be editable, while a known
        // account only asks for the password.
        nameEditable = !login->nameEdit()->isReadOnly();
        login->nameEdit()->setText(QStringLiteral("alfa"));
        login->passwordEdit()->setText(QString::fromUtf8(kPasswordA));
        login->okButton()->click();
    });
    ASSERT_EQ(client->login(), 1);
    EXPECT_TRUE(nameEditable);
    EXPECT_TRUE(client->logout());
    // The lambda reads login:uwID:password. A password stored in clear comes out marked IN CLEAR,
    // so a failing comparison shows how it was kept.
    const auto row = [] {
        const QString stored = app().td->scalar(QStringLiteral("SELECT uPassword FROM tUser WHERE sMain = 1")).toString();
        return app().td->scalar(QStringLiteral("SELECT uLogin || ':' || uwID FROM tUser WHERE sMain = 1")).toString() + ':' +
               (secrets::isProtected(stored) ? secrets::reveal(stored) : QStringLiteral("IN CLEAR ") + stored);
    };
    EXPECT_EQ(s(row()), s(QStringLiteral("alfa:") + uidA + ':' + QString::fromUtf8(kPasswordA)));
    // The count shows the login wrote exactly one row and did not duplicate it.
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT count(*) FROM tUser")).toInt(), 1);

    // Cancelled: no login, nothing stored.
    app().td->exec(QStringLiteral("DELETE FROM tUser"));
    ts->loadUserValues();
    Dialogs::instance().pushDrive([](QDialog *d) { qobject_cast<TfLogin *>(d)->cancelButton()->click(); });
    // Cancelling returns 0, and no tUser row is written.
    EXPECT_EQ(client->login(), 0);
    EXPECT_FALSE(loggedIn());
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT count(*) FROM tUser")).toInt(), 0);

    // Unattended set-up: name and password from the input, the same result;
    // a refused password changes nothing.
    QBuffer input;
    // Batch input is the name on one line and the password on the next.
    input.setData("beta\n" + kPasswordB + "\n");
    input.open(QIODevice::ReadOnly);
    // batchLoginRun returns its error texts, so an empty list means success. It stores beta's row
    // and uid but does not stay logged in.
    EXPECT_EQ(batchLoginRun(*client, *ts, input), QStringList());
    EXPECT_EQ(s(row()), s(QStringLiteral("beta:") + uidB + ':' + QString::fromUtf8(kPasswordB)));
    EXPECT_FALSE(loggedIn());
    // Batch mode is switched on for the refused inputs so no dialog is driven during them.
    Dialogs::instance().setMode(Dialogs::Mode::Batch);
    // Three bad inputs are tried: a wrong password, a missing password, and no input at all. Each
    // yields exactly one error and leaves beta's stored row and user values unchanged.
    for (const QByteArray &given : {QByteArray("alfa\nwrong\n"), QByteArray("alfa\n"), QByteArray()}) {
        SCOPED_TRACE(given.toStdString());
        QBuffer bad;
        bad.setData(given);
        bad.open(QIODevice::ReadOnly);
        EXPECT_EQ(batchLoginRun(*client, *ts, bad).size(), 1);
        EXPECT_EQ(s(row()), s(QStringLiteral("beta:") + uidB + ':' + QString::fromUtf8(kPasswordB)));
        EXPECT_EQ(s(ts->getUserValue(QStringLiteral("uLogin"))), "beta");
    }
    // Scripted mode is restored so the dialog queue works as before for whatever runs next.
    Dialogs::instance().setMode(Dialogs::Mode::Scripted);
}

TEST_F(PortalEndToEnd, ADisabledAccountIsRefusedAndEndsItsSessions)
{
    startAndConnect(QStringLiteral("alfa"), kPasswordA, uidA);
    ASSERT_EQ(client->login(), 1);
    bool ended = false;
    client->sessionEnded = [&] { ended = true; };
    // The account is disabled while its session is open. The next check ends the session on the
    // client.
    ASSERT_EQ(portal.admin({QStringLiteral("dealer"), QStringLiteral("disable"), QStringLiteral("alfa")}), 0);
    EXPECT_EQ(client->sessionCheck(1), 1);
    EXPECT_TRUE(ended);

    ts->setSpec(QStringLiteral("comLogin"), QStringLiteral("0"));
    // This answers the single warning. The check below confirms it was the only message shown and
    // that it carried the not-active text.
    Dialogs::instance().pushResult(1); // the warning
    EXPECT_EQ(client->login(), 0);
    EXPECT_FALSE(loggedIn());
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, ts->getText(QStringLiteral("xCom.LoginIsNotActive")));
}

TEST_F(PortalEndToEnd, ServerParametersAndLimitsLandInTheSettings)
{
    // Alfa's limits map to settings as follows: 40 cars to webCarsMax, 15 parts to partWebMax, 12
    // photos to fotoMaxNew, and a 300 memo to the carMemoMaxChar setting.
    ASSERT_EQ(portal.admin({QStringLiteral("dealer"), QStringLiteral("limits"), QStringLiteral("alfa"),
                            QStringLiteral("--cars"), QStringLiteral("40"), QStringLiteral("--parts"),
                            QStringLiteral("15"), QStringLiteral("--photos"), QStringLiteral("12"),
                            QStringLiteral("--memo"), QStringLiteral("300")}),
              0);
    // Beta gets 7 cars only so that a wrong dealer's limit would show up as 7.
    ASSERT_EQ(portal.admin({QStringLiteral("dealer"), QStringLiteral("limits"), QStringLiteral("beta"),
                            QStringLiteral("--cars"), QStringLiteral("7")}),
              0);
    // The dealer row names the other dealer's uid: the session's own dealer counts.
    startAndConnect(QStringLiteral("alfa"), kPasswordA, uidB);
    ASSERT_EQ(client->login(), 1);
    ASSERT_TRUE(client->readServerParameters(0));
    EXPECT_EQ(ts->getSpec(QStringLiteral("webCarsMax")), QStringLiteral("40"));
    EXPECT_EQ(ts->getSpec(QStringLiteral("partWebMax")), QStringLiteral("15"));
    EXPECT_EQ(ts->getSpec(QStringLiteral("fotoMaxNew")), QStringLiteral("12"));
    EXPECT_EQ(ts->getSetting(QStringLiteral("carMemoMaxChar")), QStringLiteral("300"));
    // The big-photo address is expected to point at the same server the client talks to.
    EXPECT_TRUE(client->spe(QStringLiteral("imgImageBig")).startsWith(portal.baseUrl()))
        << s(client->spe(QStringLiteral("imgImageBig")));
    // The server's clock is this machine's: no question about the time.
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(client->logout());

    // Without a session the parameters are refused: the portal's limits fall
    // back to the local ones, so nothing counts as changed, and none becomes 0.
    ASSERT_FALSE(client->readServerParameters(0));
    EXPECT_EQ(ts->getSpec(QStringLiteral("webCarsMax")), ts->getSpec(QStringLiteral("locCarsMax")));
    EXPECT_EQ(ts->getSpec(QStringLiteral("partWebMax")), ts->getSpec(QStringLiteral("partLocMax")));
    EXPECT_NE(ts->getSpec(QStringLiteral("webCarsMax")), QStringLiteral("0"));
}

TEST_F(PortalEndToEnd, CodebookChangesAreAppliedOnceInOrder)
{
    // Two INS changes are queued: a level-0 mark row and a level-1 model row for the same mark.
    ASSERT_EQ(portal.admin({QStringLiteral("codebook"), QStringLiteral("add-change"), QStringLiteral("INS"),
                            QStringLiteral("cmID=ZZTS000000"), QStringLiteral("cmLevel=0"),
                            QStringLiteral("cmSignID=ZZTS"), QStringLiteral("cmSignName=Testmark")}),
              0);
    ASSERT_EQ(portal.admin({QStringLiteral("codebook"), QStringLiteral("add-change"), QStringLiteral("INS"),
                            QStringLiteral("cmID=ZZTS000001"), QStringLiteral("cmLevel=1"),
                            QStringLiteral("cmSignID=ZZTS"), QStringLiteral("cmSignName=Testmark"),
                            QStringLiteral("cmModelName=Rychlík Plus")}),
              0);
    startAndConnect(QStringLiteral("alfa"), kPasswordA, uidA);
    ASSERT_EQ(client->login(), 1);
    // The counter starts at 0 and is expected at 2 after the two changes. It rises to 3 after the
    // later DEL, so it counts the changes applied so far.
    ts->setSetting(QStringLiteral("appUpdateModel"), QStringLiteral("0"));
    ASSERT_TRUE(client->updateCodebook());
    EXPECT_EQ(ts->getSetting(QStringLiteral("appUpdateModel")), QStringLiteral("2"));
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT cmLevel FROM cCarMod WHERE cmID = 'ZZTS000000'")).toString(),
              QStringLiteral("0"));
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT cmModelName FROM cCarMod WHERE cmID = 'ZZTS000001'")).toString(),
              QStringLiteral("Rychlík Plus"));
    // Nothing newer: no change, the number stays.
    EXPECT_FALSE(client->updateCodebook());
    EXPECT_EQ(ts->getSetting(QStringLiteral("appUpdateModel")), QStringLiteral("2"));

    // The DEL names only the model row. The level-0 row is expected to survive.
    ASSERT_EQ(portal.admin({QStringLiteral("codebook"), QStringLiteral("add-change"), QStringLiteral("DEL"),
                            QStringLiteral("cmID=ZZTS000001"), QStringLiteral("cmLevel=1"),
                            QStringLiteral("cmSignID=ZZTS"), QStringLiteral("cmSignName=Testmark"),
                            QStringLiteral("cmModelName=Rychlík Plus")}),
              0);
    ASSERT_TRUE(client->updateCodebook());
    EXPECT_EQ(ts->getSetting(QStringLiteral("appUpdateModel")), QStringLiteral("3"));
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT COUNT(*) FROM cCarMod WHERE cmID = 'ZZTS000001'")).toInt(), 0);
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT COUNT(*) FROM cCarMod WHERE cmID = 'ZZTS000000'")).toInt(), 1);
}

TEST_F(PortalEndToEnd, TwoDealersNeverSeeEachOthersData)
{
    ASSERT_EQ(portal.admin({QStringLiteral("dealer"), QStringLiteral("limits"), QStringLiteral("beta"),
                            QStringLiteral("--cars"), QStringLiteral("7")}),
              0);
    startAndConnect(QStringLiteral("alfa"), kPasswordA, uidA);
    ASSERT_EQ(client->login(), 1);
    // Whatever uid the requests name, they act for the session's dealer.
    client->setSpe(QStringLiteral("uid"), uidB);
    ASSERT_EQ(client->openTransaction(), 1);
    const QString tid = client->spe(QStringLiteral("tid"));
    EXPECT_EQ(portalValue(QStringLiteral("SELECT dealer_uid FROM portal_transaction WHERE tid = ?"), {tid}), uidA);
    EXPECT_EQ(client->closeTransaction(), 1);
    ASSERT_TRUE(client->readServerParameters(0));
    // webCarsMax is anything but beta's 7, so beta's parameters were not handed to alfa's session.
    EXPECT_NE(ts->getSpec(QStringLiteral("webCarsMax")), QStringLiteral("7"));

    // The database goes to the session's dealer, never to the uid it names.
    client->sendDatabase();
    EXPECT_EQ(portalValue(QStringLiteral("SELECT COUNT(*) FROM dealer_database WHERE dealer_uid = ?"), {uidA}),
              QStringLiteral("1"));
    EXPECT_EQ(portalValue(QStringLiteral("SELECT COUNT(*) FROM dealer_database WHERE dealer_uid = ?"), {uidB}),
              QStringLiteral("0"));
    const QString size = portalValue(QStringLiteral("SELECT size FROM dealer_database WHERE dealer_uid = ?"), {uidA});
    // The stored size must equal the size of the local database file named by appDBName.
    EXPECT_EQ(size.toLongLong(), QFileInfo(ts->getSpec(QStringLiteral("appDBName"))).size());

    // A second client of the other dealer does not reach the first one's transaction.
    EXPECT_TRUE(client->logout());
    // Beta logs in with alfa's uid in its row. The session's uid is still expected to be beta's.
    connect(QStringLiteral("beta"), kPasswordB, uidA);
    ASSERT_EQ(client->login(), 1);
    EXPECT_EQ(client->spe(QStringLiteral("uid")), uidB);
    client->setSpe(QStringLiteral("uid"), uidA);
    client->setSpe(QStringLiteral("tid"), tid);
    // Beta tries to close alfa's transaction by its tid. closeTransaction is expected to return 0.
    EXPECT_EQ(client->closeTransaction(), 0);
    EXPECT_TRUE(client->logout());
}

// A self-signed certificate for 127.0.0.1 made by the openssl command.
bool makeCertificate(const QString &folder)
{
    QProcess p;
    // The certificate is self-signed and valid for two days. -nodes leaves the key without a
    // passphrase, and the IP subject-alternative name makes it match 127.0.0.1.
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
             QStringLiteral("-keyout"), folder + QStringLiteral("/key.pem"), QStringLiteral("-out"),
             folder + QStringLiteral("/cert.pem")});
    // The function waits up to 30 s. It is true only for a normal exit with code 0.
    // waitForFinished also fails when openssl cannot be started.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

TEST_F(PortalEndToEnd, HttpsWorksWithATrustedCertificateAndRefusesAnUntrustedOne)
{
    ASSERT_TRUE(makeCertificate(portal.folder()));
    // The portal is started with the new key pair, and its base URL is expected to be https.
    ASSERT_TRUE(portal.start({QStringLiteral("--cert"), portal.folder() + QStringLiteral("/cert.pem"),
                              QStringLiteral("--key"), portal.folder() + QStringLiteral("/key.pem")}));
    ASSERT_TRUE(portal.baseUrl().startsWith(QLatin1String("https://"))) << s(portal.baseUrl());

    // Unknown issuer: the client refuses the server and the login fails; the
    // message and the log name the certificate's problem in the network's
    // words, not a connection to check.
    connect(QStringLiteral("alfa"), kPasswordA, uidA);
    // This answers the communication-error dialog the refused login shows.
    Dialogs::instance().pushResult(1); // the communication error
    EXPECT_EQ(client->login(), 0);
    EXPECT_FALSE(loggedIn());
    // The text is Qt's own description of a self-signed certificate. It is expected in the
    // message, in lastFailure and in the log.
    const QString selfSigned = QSslError(QSslError::SelfSignedCertificate).errorString();
    const auto shown = messages();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().text.contains(selfSigned)) << s(shown.last().text);
    // The message must not fall back to the generic hint about checking the internet connection.
    EXPECT_FALSE(shown.last().text.contains(QStringLiteral("připojení k internetu"))) << s(shown.last().text);
    EXPECT_TRUE(client->lastFailure().contains(selfSigned)) << s(client->lastFailure());
    EXPECT_TRUE(app().logInfo->logLines().join(u'\n').contains(selfSigned)) << s(app().logInfo->logLines().join(u'\n'));

    // The administrator names the portal's certificate as trusted: the same exchange goes through.
    ts->writeSettingDirect(QStringLiteral("portalCaFile"), portal.folder() + QStringLiteral("/cert.pem"));
    // An empty string from applyTrustedCertificates counts as success.
    ASSERT_EQ(s(portalsite::applyTrustedCertificates(*ts)), "");
    // A new client is made so nothing of the failed attempt carries into the trusted login.
    connect(QStringLiteral("alfa"), kPasswordA, uidA);
    EXPECT_EQ(client->login(), 1);
    EXPECT_EQ(client->spe(QStringLiteral("uid")), uidA);
    EXPECT_TRUE(client->logout());
    // The setting is cleared and applied again, so this test's certificate stays trusted no longer
    // than the test.
    ts->writeSettingDirect(QStringLiteral("portalCaFile"), QString());
    ASSERT_EQ(s(portalsite::applyTrustedCertificates(*ts)), "");
}

} // namespace
