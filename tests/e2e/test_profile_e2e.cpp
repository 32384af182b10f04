// The dealer profile against the real portal server: a new dealer registers
// in the profile window and activates the profile, cannot log in until the
// portal's administrator activates the account, then takes the profile over
// on a second installation; a profile edit with a new password logs in with
// it once the portal accepted it, and keeps the old one when the portal
// refused the edit.
#include "portalprocess.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "platform/secrets.h"
#include "portal/profile.h"
#include "portal/tfprofil.h"
#include "portal/tfupdate.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace {

std::string s(const QString &t) { return t.toStdString(); }

const QString kPass = QStringLiteral("novak-pass1");

// A post code of the sample the portal imports, with its first city.
QString samplePostCode()
{
    // Reads the same sample file that SetUp imports into the portal, so the post code found here
    // is one the portal knows; an unreadable file or a file with no matching line gives an empty
    // string, which SetUp rejects.
    QFile f(QStringLiteral(MOTRIX_SOURCE_DIR "/data/portal/postcodes-sample.csv"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Three digits, an optional space and two digits, bounded by a line edge or by ';', ',' or
    // '"', so longer digit runs never match: a line x;"123 45";y yields 12345 once the space is
    // removed, and that unspaced form is later compared with uZip.
    static const QRegularExpression code(QStringLiteral("(?:^|[;,\"])(\\d{3} ?\\d{2})(?:[;,\"]|$)"));
    for (const QByteArray &line : f.readAll().split('\n')) {
        const auto m = code.match(QString::fromUtf8(line));
        if (m.hasMatch())
            return m.captured(1).remove(u' ');
    }
    return {};
}

// Each test gets a portal with the sample post codes imported, a settings object pointed at that
// portal, a photo folder and a fresh installation, in that order.
class ProfileEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString sample = QStringLiteral(MOTRIX_SOURCE_DIR "/data/portal/postcodes-sample.csv");
        ASSERT_TRUE(QFile::exists(sample)) << "the portal's post-code sample";
        // The import goes through the portal's admin command before the server starts; any exit
        // code other than 0 fails the test.
        ASSERT_EQ(portal.admin({QStringLiteral("zip"), QStringLiteral("import"), sample}), 0);
        zip = samplePostCode();
        ASSERT_FALSE(zip.isEmpty());
        ASSERT_TRUE(portal.start());
        ts = app().ts;
        ts->loadSettings();
        ts->dictionary().setText(QStringLiteral("appMain.appLang"), QStringLiteral("CZ"));
        // The client talks to the local portal: its base URL as comServer, and the command path
        // below it.
        ts->setSpec(QStringLiteral("comServer"), portal.baseUrl());
        ts->setSetting(QStringLiteral("commServer"), QStringLiteral("/xchanger/command.php"));
        // The photo folder lives inside the test environment and is created before it is handed to
        // the settings.
        fotoDir = env.path(QStringLiteral("Foto/"));
        QDir().mkpath(fotoDir);
        ts->setSpec(QStringLiteral("appAdrFoto"), fotoDir);
        freshInstallation();
    }

    // An installation without a dealer row, with its own client and window.
    void freshInstallation()
    {
        // The window holds a raw pointer to the client, so it is destroyed first and never
        // outlives it.
        window.reset();
        client.reset();
        // Deleting every tUser row and reloading the user values makes the installation look as if
        // no dealer had ever registered here.
        app().td->exec(QStringLiteral("DELETE FROM tUser"));
        ts->loadUserValues();
        ts->setSpec(QStringLiteral("comLogin"), QStringLiteral("0"));
        client = std::make_unique<TfUpdate>(TfUpdate::Services{.ts = ts, .td = app().td, .info = app().info,
                                                               .logInfo = app().logInfo, .login = app().login});
        // mainLogin stores the client's login result, so the test can see whether the window
        // called back into the login and what it returned.
        window = std::make_unique<TfProfil>(TfProfil::Services{.ts = ts,
                                                               .td = app().td,
                                                               .info = app().info,
                                                               .logInfo = app().logInfo,
                                                               .client = client.get(),
                                                               .mainLogin = [this] { mainLogin = client->login(); },
                                                               .dealerLogoLoad = {},
                                                               .terminate = {}});
    }

    // The registration form as a new dealer fills it.
    void fill(const QString &login, const QString &pass)
    {
        TfProfil &w = *window;
        w.setFieldText(QStringLiteral("firJmeno"), QStringLiteral("Auto Novak"));
        w.setFieldText(QStringLiteral("firAdresa"), QStringLiteral("Hlavni 5"));
        w.setFieldText(QStringLiteral("firICO"), QStringLiteral("12345678"));
        w.setFieldText(QStringLiteral("firTel1"), QStringLiteral("+420123456"));
        w.setFieldText(QStringLiteral("firMail"), QStringLiteral("info@novak.cz"));
        w.setFieldText(QStringLiteral("firOJmeno"), QStringLiteral("Jan"));
        w.setFieldText(QStringLiteral("firOPrijmeni"), QStringLiteral("Novak"));
        w.setFieldText(QStringLiteral("firLoginName"), login);
        w.setFieldText(QStringLiteral("firLoginPass"), pass);
        w.setFieldText(QStringLiteral("firLoginPass2"), pass);
        w.setFieldText(QStringLiteral("firPSC"), zip);
        // Runs the window's leave step for the post-code field after the code is set; the first
        // test expects zipVerified to be 1 afterwards.
        w.zipLeave();
    }

    QString userColumn(const char *column) const
    {
        // One column of the main user row (sMain = 1); the column name is pasted into the SQL, so
        // only fixed literal names are passed.
        return app().td->scalar(QStringLiteral("SELECT %1 FROM tUser WHERE sMain = 1").arg(QLatin1String(column))).toString();
    }
    QStringList messageTexts() const
    {
        // The text of every message dialog shown so far, used for failure output and to check the
        // last message.
        QStringList out;
        for (const auto &m : Dialogs::instance().shownOfKind(QStringLiteral("message")))
            out << m.text;
        return out;
    }
    int loginWith(const QString &login, const QString &pass)
    {
        // Logs out first so that every call is a fresh login with the given login and password;
        // the password is stored through secrets::protect, as uPassword is kept.
        client->logout();
        ts->setUserValue(QStringLiteral("uLogin"), login);
        ts->setUserValue(QStringLiteral("uPassword"), secrets::protect(pass));
        return client->login();
    }

    TestEnv env{TestEnv::Options{.windows = true}};
    PortalProcess portal;
    TS *ts = nullptr;
    QString zip;
    QString fotoDir;
    std::unique_ptr<TfUpdate> client;
    std::unique_ptr<TfProfil> window;
    // Stays -1 until the window calls mainLogin.
    int mainLogin = -1;
};

TEST_F(ProfileEndToEnd, ANewDealerRegistersIsActivatedByTheAdministratorAndTakesItsProfileElsewhere)
{
    // The drive is queued before profileOpenNew and acts on the window while it is open: register,
    // fill the form, save, then activate.
    Dialogs::instance().pushDrive([&](QDialog *) {
        window->registerClick();
        fill(QStringLiteral("novak"), kPass);
        EXPECT_EQ(window->data(QStringLiteral("zipVerified")), "1") << s(messageTexts().join(u'\n'));
        EXPECT_EQ(window->saveClick(), 1) << s(messageTexts().join(u'\n'));
        EXPECT_EQ(window->subPage(), "pgExist");
        window->activateClick();
    });
    EXPECT_TRUE(window->profileOpenNew());
    // The last profile dialog shown must have closed with OK; the messages are printed if it did
    // not.
    EXPECT_EQ(Dialogs::instance().shownOfKind(QStringLiteral("profile")).last().result, int(TfProfil::OK))
        << s(messageTexts().join(u'\n'));
    const QString uid = userColumn("uwID");
    ASSERT_FALSE(uid.isEmpty());
    // sSendP is 0 here, as it is after an accepted edit in the other test; it is 1 only after the
    // portal refused an edit.
    EXPECT_EQ(userColumn("sSendP"), "0");
    EXPECT_EQ(ts->loadUserValues(), 1);
    // The portal itself holds exactly one dealer row with this login.
    EXPECT_EQ(portal.value(QStringLiteral("SELECT count(*) FROM dealer WHERE login = 'novak'")), "1");

    // Refused until the portal's administrator activates the account.
    EXPECT_EQ(client->login(), 0);
    // The refusal shows the dictionary's text for an inactive login as the last message.
    EXPECT_EQ(messageTexts().last(), ts->getText(QStringLiteral("xCom.LoginIsNotActive")));
    ASSERT_EQ(portal.admin({QStringLiteral("dealer"), QStringLiteral("activate"), QStringLiteral("novak")}), 0);
    EXPECT_EQ(client->login(), 1);
    // The uid the portal reports at login is the one stored locally at registration.
    EXPECT_EQ(client->spe(QStringLiteral("uid")), uid);
    client->logout();

    // A second installation logs in to the existing profile and takes it over.
    freshInstallation();
    // The second installation does not register; it logs in through the window's login fields.
    Dialogs::instance().pushDrive([&](QDialog *) {
        window->findChild<QLineEdit *>(QStringLiteral("logLogin"))->setText(QStringLiteral("novak"));
        window->findChild<QLineEdit *>(QStringLiteral("logPassword"))->setText(kPass);
        window->loginUserClick();
    });
    EXPECT_TRUE(window->profileOpenNew());
    EXPECT_EQ(mainLogin, 1);
    EXPECT_EQ(userColumn("uwID"), uid);
    EXPECT_EQ(userColumn("uName"), "Auto Novak");
    EXPECT_EQ(userColumn("uMail"), "info@novak.cz");
    EXPECT_EQ(userColumn("uZip"), zip);
    // The password came back with the profile and is stored protected, so it is revealed before
    // comparing.
    EXPECT_EQ(secrets::reveal(userColumn("uPassword")), kPass);
    EXPECT_EQ(ts->loadUserValues(), 1);
}

TEST_F(ProfileEndToEnd, ANewPasswordCountsOnlyOnceThePortalAcceptedTheEdit)
{
    // Both dealers are created directly in the portal; the second one holds the login the later
    // edit tries to take.
    ASSERT_FALSE(portal.addDealer(QStringLiteral("novak"), QStringLiteral("Auto Novak"), kPass.toUtf8()).isEmpty());
    ASSERT_FALSE(portal.addDealer(QStringLiteral("beta"), QStringLiteral("Beta Cars"), "beta-pass1").isEmpty());
    ts->setUserValue(QStringLiteral("uLogin"), QStringLiteral("novak"));
    ts->setUserValue(QStringLiteral("uPassword"), secrets::protect(kPass));
    // downloadProfile fills the main user row from the portal, which gives the edit window an
    // existing profile to open.
    ProfileExchange px({.client = client.get(), .ts = ts, .td = app().td, .dealerLogoLoad = {}});
    ASSERT_EQ(px.downloadProfile(), 1);
    ASSERT_FALSE(userColumn("uwID").isEmpty());

    // An edit with a new password, accepted.
    const QString newPass = QStringLiteral("novak-pass2");
    Dialogs::instance().pushDrive([&](QDialog *) {
        fill(QStringLiteral("novak"), newPass);
        // After the save the new password waits in uPasswordNew, while uPassword keeps the old one
        // until the portal accepts the edit.
        EXPECT_EQ(window->saveClick(), 1) << s(messageTexts().join(u'\n'));
        EXPECT_EQ(secrets::reveal(userColumn("uPasswordNew")), newPass);
        EXPECT_EQ(secrets::reveal(userColumn("uPassword")), kPass);
        window->activateClick();
    });
    // profileOpenEdit, not profileOpenNew: the profile already exists.
    window->profileOpenEdit();
    // Once the edit is accepted, the new password replaces the old one and nothing is left
    // pending.
    EXPECT_EQ(secrets::reveal(userColumn("uPassword")), newPass) << s(messageTexts().join(u'\n'));
    EXPECT_EQ(userColumn("uPasswordNew"), "");
    EXPECT_EQ(userColumn("sSendP"), "0");
    EXPECT_EQ(loginWith(QStringLiteral("novak"), newPass), 1);
    // The portal no longer accepts the old password.
    EXPECT_EQ(loginWith(QStringLiteral("novak"), kPass), 0);

    // Another new password with a login the portal gives to somebody else: refused, nothing moves.
    ts->setUserValue(QStringLiteral("uPassword"), secrets::protect(newPass));
    // The login beta already belongs to the other dealer, so the portal refuses this edit.
    Dialogs::instance().pushDrive([&](QDialog *) {
        fill(QStringLiteral("beta"), QStringLiteral("novak-pass3"));
        EXPECT_EQ(window->saveClick(), 1) << s(messageTexts().join(u'\n'));
        window->activateClick();
        EXPECT_EQ(window->mainPage(), "pgLogin"); // still open: the dealer can correct it
    });
    window->profileOpenEdit();
    // The refused login waits in uLoginNew, the password is unchanged and sSendP stays 1, so the
    // old credentials still log in.
    EXPECT_EQ(userColumn("uLogin"), "novak");
    EXPECT_EQ(userColumn("uLoginNew"), "beta");
    EXPECT_EQ(secrets::reveal(userColumn("uPassword")), newPass);
    EXPECT_EQ(userColumn("sSendP"), "1");
    EXPECT_EQ(loginWith(QStringLiteral("novak"), newPass), 1);
}

} // namespace
