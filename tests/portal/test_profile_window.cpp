// The profile window against the recording server: the key filter of its
// fields, the make list's limit, saving with validation and change marks,
// the post-code check, activation with the portal's refusals, and the login
// page's taking over of an existing profile.
#include "portalfixture.h"

#include "core/textformat.h"
#include "core/tfinfo.h"
#include "core/tquery.h"
#include "portal/tfprofil.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

namespace {

// A password that passes every length rule, used in both password fields.
const QString kGoodPass = QStringLiteral("heslo-123");

// Unlike the other test file's helper, this one scans the whole body, upload included, and decodes
// from just after the name and '='.
QString param(const QByteArray &body, const char *name)
{
    for (const QByteArray &pair : body.split('&'))
        if (pair.startsWith(QByteArray(name) + '='))
            return cp1250::formDecode(pair.mid(int(qstrlen(name)) + 1));
    return {};
}

// Each test gets a TfProfil window on the recording client, with a fixed clock, a fresh picture
// folder and Czech texts. mainLogin and terminate only count their calls.
class ProfileWindow : public PortalFixture
{
protected:
    void SetUp() override
    {
        PortalFixture::SetUp();
        // The fixed clock decides the name given to a newly chosen logo: uL followed by the time
        // stamp to the second.
        client->setClock([] { return QDateTime(QDate(2026, 12, 17), QTime(10, 20, 30)); });
        fotoDir = env.path(QStringLiteral("Foto/"));
        QDir().mkpath(fotoDir);
        ts->setSpec(QStringLiteral("appAdrFoto"), fotoDir);
        // appLang CZ selects the Czech texts that the tests compare word for word.
        ts->dictionary().setText(QStringLiteral("appMain.appLang"), QStringLiteral("CZ"));
        w = std::make_unique<TfProfil>(TfProfil::Services{.ts = ts,
                                                          .td = app().td,
                                                          .info = app().info,
                                                          .logInfo = app().logInfo,
                                                          .client = client.get(),
                                                          .mainLogin = [this] { ++mainLogins; },
                                                          .dealerLogoLoad = {},
                                                          .terminate = [this] { ++terminated; }});
    }

    // A complete activated profile that passes every check.
    void completeRow(const QString &sendP, const QString &signs = QString())
    {
        // sSendP and the make signs are parameters, so each case can start pending or in step. The
        // picture marks start at 0, and the password is stored protected.
        app().td->exec(QStringLiteral(
                           "UPDATE tUser SET uType = '1', uName = 'Auto Novak', uAddress = 'Hlavni 5', uZip = '60200', "
                           "uCity = 'Brno', uAreaName = 'Brno-mesto', uArea = '3702', uCountry = 'CZ', uICO = '12345678', "
                           "uPhone1 = '+420123456', uMail = 'info@novak.cz', uPName = 'Jan', uPSurname = 'Novak', "
                           "uLogo = 'uL1.jpg', uSpecial = '', uSpecialSign = ?, sSendP = ?, sSendL = '0', "
                           "sSendA1 = '0', uPassword = ? WHERE sMain = 1"),
                       {signs, sendP, secrets::protect(kGoodPass)});
        // Reloads the cached user values so the window sees the row as written.
        ts->loadUserValues();
    }
    // Writes a 600 by 400 JPEG to chosen.jpg, outside the picture folder, as a file picked in a
    // dialog would be, and returns its path.
    QString picture(Qt::GlobalColor colour)
    {
        const QString file = env.path(QStringLiteral("chosen.jpg"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(jpeg(colour, {600, 400}));
        return file;
    }
    QStringList messageTexts() const
    {
        QStringList out;
        for (const auto &m : messages())
            out << m.text;
        return out;
    }
    // Fills the registration form of a new dealer as a person would.
    void fillNewDealer(const QString &login)
    {
        w->setFieldText("firJmeno", "Auto Novak");
        w->setFieldText("firAdresa", "Hlavni 5");
        w->setFieldText("firICO", "12345678");
        w->setFieldText("firTel1", "+420123456");
        w->setFieldText("firMail", "info@novak.cz");
        w->setFieldText("firOJmeno", "Jan");
        w->setFieldText("firOPrijmeni", "Novak");
        w->setFieldText("firLoginName", login);
        w->setFieldText("firLoginPass", kGoodPass);
        w->setFieldText("firLoginPass2", kGoodPass);
        // The post-code answer is queued before the code is entered, because leaving the field
        // asks the portal.
        answer("result=0;okres=3702|Brno-mesto;cities=3702|Brno;");
        w->setFieldText("firPSC", "60200");
        // Leaving the post-code field verifies the code and fills the city and district from the
        // queued answer.
        w->zipLeave();
    }

    QString fotoDir;
    int mainLogins = 0;
    int terminated = 0;
    std::unique_ptr<TfProfil> w;
};

TEST_F(ProfileWindow, KeyFilterAcceptsEachFieldsClassesOnly)
{
    // Says whether the key ch, typed at caret into text, is accepted by the field's keyword rules.
    struct Case {
        const char *field;
        const char *text;
        int caret;
        const char *ch;
        bool accepted;
    };
    const Case cases[] = {
        {"firDIC", "CZ12-", 5, "-", false}, // "--" impossible
        {"firDIC", "CZ12", 4, "-", true},
        {"firDIC", "CZ-12", 2, "-", false}, // the character after the caret counts too
        {"firDIC", "CZ12", 4, "á", false},
        {"firTel1", "", 0, "+", true},
        {"firTel1", "420", 0, "+", true},
        {"firTel1", "+420", 0, "+", false}, // not before another "+"
        {"firTel1", "420", 2, "+", false},  // only at the start
        {"firTel1", "420", 3, " ", true},
        {"firTel1", "420 ", 4, " ", false}, // "$": never two blanks
        {"firJmeno", "Auto", 4, "Ž", true},
        {"firJmeno", "Auto", 4, "&", true},
        {"firJmeno", "Auto&", 5, "&", false},
        {"firOJmeno", "Jan", 3, " ", false},
        {"firOJmeno", "Jan", 3, "1", false},
        {"firPSC", "602", 3, "a", false},
        {"firMail", "info", 4, "@", true},
        {"firMail", "info@", 5, "@", false},
        {"firWeb", "http:", 5, "/", true},
        {"firWeb", "http:/", 6, "/", false},
        {"firLoginName", "novak", 5, ".", false},
        {"firLoginName", "novak", 5, "_", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.text + "' + " + c.ch);
        // keyAccepted works on the keyword that fieldKeyword gives for a field, not on a widget,
        // so the rules can be checked without typing.
        EXPECT_EQ(TfProfil::keyAccepted(TfProfil::fieldKeyword(QString::fromLatin1(c.field)), QString::fromUtf8(c.text),
                                        c.caret, QString::fromUtf8(c.ch).at(0)),
                  c.accepted);
    }
    // Maximum lengths are set per field.
    EXPECT_EQ(TfProfil::fieldMaxLength("firMotto"), 255);
    EXPECT_EQ(TfProfil::fieldMaxLength("firObchZast"), 6);

    // Typed into the window itself.
    w->profileFormNew();
    // Typing through the window goes through the same filter, so the second dash is dropped.
    QTest::keyClicks(w->field("firDIC"), "CZ12--34");
    EXPECT_EQ(w->fieldText("firDIC"), "CZ12-34");
    QTest::keyClicks(w->field("firTel1"), "420+1");
    auto *tel = qobject_cast<QLineEdit *>(w->field("firTel1"));
    // With the caret moved to the start, the first '+' is accepted there, and the second is
    // refused because it would stand before another '+'.
    tel->setCursorPosition(0);
    QTest::keyClicks(tel, "++");
    EXPECT_EQ(w->fieldText("firTel1"), "+4201");
    // A refused key of the login name tells why, once per key.
    QTest::keyClicks(w->field("firLoginName"), "ab.c");
    EXPECT_EQ(w->fieldText("firLoginName"), "abc");
    // Only the refused dot produced a message; the accepted keys showed none.
    EXPECT_EQ(messageTexts(), QStringList({ts->getText("fProfil.zzz-KeyDenied")}));
    // Digits beyond the fifteenth are cut off by the field's length limit.
    QTest::keyClicks(w->field("firICO"), "123456789012345678");
    EXPECT_EQ(w->fieldText("firICO"), "123456789012345");
}

TEST_F(ProfileWindow, ASixthMakeIsUncheckedWithAMessage)
{
    w->profileFormNew();
    QListWidget *list = w->makeList();
    ASSERT_GE(list->count(), 6);
    // The items are checked one after another, and the sixth is undone at once.
    for (int i = 0; i < 6; ++i)
        list->item(i)->setCheckState(Qt::Checked);
    int checked = 0;
    for (int i = 0; i < 6; ++i)
        checked += list->item(i)->checkState() == Qt::Checked;
    EXPECT_EQ(checked, 5);
    EXPECT_EQ(list->item(5)->checkState(), Qt::Unchecked);
    // Checked makes are shown in blue, unchecked ones in black.
    EXPECT_EQ(list->item(0)->foreground().color(), QColor(Qt::blue));
    EXPECT_EQ(list->item(5)->foreground().color(), QColor(Qt::black));
    // The limit message appears once, with its caption.
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages().first().caption, "Upozornění");
    EXPECT_EQ(messages().first().text, "Lze zaškrtnout maximálně 5 značek!");
}

TEST_F(ProfileWindow, ValidationOfAnEmptyFormListsEveryRuleInOrder)
{
    w->profileFormNew();
    // saveClick returns -1 when validation fails, and no row with sMain = 99 appears.
    EXPECT_EQ(w->saveClick(), -1);
    ASSERT_EQ(messages().size(), 1);
    // The message joins a heading and one line per failed rule, in the form's field order; each
    // '|' here stands for a line break.
    EXPECT_EQ(messages().first().text,
              QStringLiteral("Profil nelze uložit, opravte prosím tyto údaje:"
                             "|   - název firmy - není vyplněno|   - ulice a číslo - není vyplněno|   - psč - není vyplněno"
                             "|   - ičo - není vyplněno|   - telefon nebo mobil - není vyplněno|   - e-mail - není vyplněno"
                             "|   - kontaktní osoba - není vyplněno|   - přihlašovací jméno - není vyplněno"
                             "|   - heslo - není vyplněno")
                  .replace(u'|', u'\n'));
    EXPECT_EQ(app().td->scalar("SELECT count(*) FROM tUser WHERE sMain = 99").toInt(), 0);

    // The other rules, with the fields filled badly.
    w->setFieldText("firStat", "");
    w->setFieldText("firJmeno", "Abc");
    w->setFieldText("firPSC", "602");
    w->setFieldText("firMail", "nomail");
    w->setFieldText("firOJmeno", "Jan");
    w->setFieldText("firLoginName", "abc");
    w->setFieldText("firLoginPass", "12345");
    // validationLines follows the field order, so the first four lines cover country, name, street
    // and post code.
    const QStringList lines = w->validationLines();
    EXPECT_EQ(lines.mid(0, 4), QStringList({"Stát: - není vyplněno", "Název firmy: - je příliš krátké (nejméně 4 znaky)",
                                            "Ulice a číslo: - není vyplněno", "PSČ: - nebylo ověřeno"}));
    // A mail address with neither '@' nor a dot fails both checks, each on its own line.
    EXPECT_TRUE(lines.contains("E-mail: - chybí znak @"));
    EXPECT_TRUE(lines.contains("E-mail: - chybí tečka"));
    EXPECT_TRUE(lines.contains("Přihlašovací jméno - je příliš krátké (nejméně 4 znaky)"));
    // The password rule comes last. A long enough password whose repeat differs gives the mismatch
    // line instead of the length line.
    EXPECT_EQ(lines.last(), "Heslo: - musí mít nejméně 6 znaků");
    w->setFieldText("firLoginPass", kGoodPass);
    w->setFieldText("firLoginPass2", "heslo-124");
    EXPECT_EQ(w->validationLines().last(), "Heslo: - hesla se neshodují");
}

TEST_F(ProfileWindow, ChangeMarksDecideWhereSavingGoes)
{
    // The first three makes of the list, by their codes.
    QStringList codes;
    // Make codes are read from the catalogue rather than written into the test: the first three by
    // name that have a code, at level 0.
    TQuery &q = app().td->query("tTestSigns");
    q.prepare("SELECT cmSignSpec FROM cCarMod WHERE cmSignSpec IS NOT NULL AND cmSignSpec <> '' AND cmLevel = 0 "
              "ORDER BY cmSignName LIMIT 3");
    ASSERT_TRUE(app().td->openQuery(q));
    for (; !q.eof(); q.next())
        codes << q.text("cmSignSpec");
    app().td->closeQuery(q);
    ASSERT_EQ(codes.size(), 3);
    // noClosing is the stored form of two makes without a trailing ';'; first is a single make
    // with it.
    const QString noClosing = codes[0] + ";" + codes[1];
    const QString first = codes[0] + ";";
    struct Case {
        const char *name;
        const char *storedSendP;
        QString storedSigns;
        bool newLogo;
        QList<int> checkedMakes;
        const char *sendP;
        const char *sendL;
        int outcome;            // saveClick
        const char *page;       // after saving
    };
    // A new logo sets only sSendL. With the profile in step, saving returns 0 and stays on the
    // registration page; with the profile pending, it returns 1 and goes to the login page. Signs
    // stored without the closing ';' still match the same two checked makes, so nothing is marked,
    // while a different make sets sSendP.
    const Case cases[] = {
        {"logo only, profile in step", "0", "", true, {}, "0", "1", 0, "pgRegistrace"},
        {"logo only, profile pending", "1", "", true, {}, "1", "1", 1, "pgLogin"},
        {"signs without closing ';'", "0", noClosing, false, {0, 1}, "0", "0", 0, "pgRegistrace"},
        {"another make", "0", first, false, {0, 2}, "1", "0", 1, "pgLogin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        completeRow(QString::fromLatin1(c.storedSendP), c.storedSigns);
        QFile old(fotoDir + "uL1.jpg");
        old.open(QIODevice::WriteOnly);
        old.write(jpeg(Qt::red, {220, 80}));
        old.close();
        int outcome = -2;
        QString page;
        // The window runs as a dialog, so its fields are driven from inside the dialog's run.
        Dialogs::instance().pushDrive([&](QDialog *) {
            EXPECT_EQ(w->mainPage(), "pgRegistrace");
            EXPECT_FALSE(w->field("firJmeno")->isEnabled()); // an activated profile keeps its name
            for (int i = 0; i < w->makeList()->count(); ++i)
                w->makeList()->item(i)->setCheckState(c.checkedMakes.contains(i) ? Qt::Checked : Qt::Unchecked);
            if (c.newLogo)
                w->pictureChange(0);
            outcome = w->saveClick();
            page = w->mainPage();
        });
        // The file dialog opened by pictureChange is answered with the path of a blue 600 by 400
        // picture.
        if (c.newLogo)
            Dialogs::instance().pushValue(picture(Qt::blue));
        EXPECT_EQ(w->profileOpenEdit(), 1);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(page, c.page);
        EXPECT_EQ(userColumn("sSendP"), c.sendP);
        EXPECT_EQ(userColumn("sSendL"), c.sendL);
        if (c.newLogo) {
            EXPECT_EQ(userColumn("uLogo"), "uL261217102030.jpg");
            // The chosen 600 by 400 picture is stored at 220 by 80, under a name made from the
            // clock.
            EXPECT_EQ(QImage(fotoDir + "uL261217102030.jpg").size(), QSize(220, 80));
            EXPECT_FALSE(QFile::exists(fotoDir + "uL1.jpg")); // the replaced logo's file goes
        }
        // Unchanged in the Profile button's form: the window closed with OK.
        EXPECT_EQ(Dialogs::instance().shownOfKind("profile").last().result,
                  c.outcome == 0 ? int(TfProfil::OK) : int(QDialog::Rejected));
        // Saving terminates the program in none of these cases.
        EXPECT_EQ(terminated, 0);
    }
}

TEST_F(ProfileWindow, ANewDealerRegistersAndTheSavedRowWaitsForActivation)
{
    app().td->exec("DELETE FROM tUser");
    ts->loadUserValues();
    // The window opens on the new-dealer subpage, and registering switches to the registration
    // form with CZ preset as the country.
    Dialogs::instance().pushDrive([&](QDialog *) {
        EXPECT_EQ(w->subPage(), "pgNew");
        w->registerClick();
        EXPECT_EQ(w->mainPage(), "pgRegistrace");
        EXPECT_EQ(w->fieldText("firStat"), "CZ");
        fillNewDealer("novak");
        // Saving a new dealer returns 1 and moves to the login page, which shows the not-activated
        // state.
        EXPECT_EQ(w->saveClick(), 1);
        EXPECT_EQ(w->mainPage(), "pgLogin");
        EXPECT_EQ(w->subPage(), "pgExist");
        EXPECT_EQ(w->stateText(), ts->getText("fProfil.logUserStateNoAct"));
        w->done(TfProfil::OK);
    });
    EXPECT_TRUE(w->profileOpenNew());

    // A single row results, with sSendP 1 and an empty uwID until the portal activates the
    // profile.
    EXPECT_EQ(app().td->scalar("SELECT count(*) FROM tUser").toInt(), 1);
    EXPECT_EQ(userColumn("sSendP"), "1");
    EXPECT_EQ(userColumn("uwID"), "");
    EXPECT_EQ(userColumn("uLogin"), "novak");
    EXPECT_EQ(userColumn("uCity"), "Brno");
    EXPECT_EQ(userColumn("uArea"), "3702");
    EXPECT_EQ(userColumn("uAreaName"), "Brno-mesto");
    // A new dealer's uSpecial is 50 zeros.
    EXPECT_EQ(userColumn("uSpecial"), QString(50, '0'));
    EXPECT_TRUE(secrets::isProtected(userColumn("uPassword")));
    EXPECT_EQ(secrets::reveal(userColumn("uPassword")), kGoodPass);
    EXPECT_EQ(ts->loadUserValues(), 2);
}

TEST_F(ProfileWindow, RegisteringOverAnExistingProfileLeavesOneDealerRow)
{
    w->profileFormNew();
    fillNewDealer("second");
    EXPECT_EQ(w->saveClick(), 1);
    EXPECT_EQ(app().td->scalar("SELECT count(*) FROM tUser WHERE sMain = 1").toInt(), 1);
    EXPECT_EQ(userColumn("uLogin"), "second");
    EXPECT_EQ(userColumn("uwID"), "");
    // The previous dealer row is kept with sMain = 0 rather than deleted, so only one row is the
    // dealer's.
    EXPECT_EQ(app().td->scalar("SELECT uLogin FROM tUser WHERE sMain = 0").toString(), "dealer");
    EXPECT_EQ(ts->getUserValue("uLogin"), "second");
}

TEST_F(ProfileWindow, PostCodeUnknownBlocksSavingAndAnUnreachablePortalOffersLocalDistricts)
{
    // The number of local districts and the first one by name, for the case where the portal
    // cannot be reached.
    const int districts = app().td->scalar("SELECT count(*) FROM cCityOkr").toInt();
    const QString first = app().td->scalar("SELECT okrName FROM cCityOkr ORDER BY okrName LIMIT 1").toString();
    const QString firstID = app().td->scalar("SELECT okrID FROM cCityOkr ORDER BY okrName LIMIT 1").toString();
    ASSERT_GT(districts, 1);
    w->profileFormNew();

    // Two districts and two cities. The city list keeps the answer's order, and choosing a city
    // selects its own district.
    answer("result=0;okres=3702|Brno-mesto%3b3703|Brno-venkov;cities=3703|Bilovice%3b3702|Brno;");
    w->setFieldText("firPSC", "60200");
    w->zipLeave();
    // zipVerified 1 means the portal confirmed the code.
    EXPECT_EQ(w->data("zipVerified"), "1");
    EXPECT_EQ(w->cityBox()->currentText(), "Bilovice");
    EXPECT_EQ(w->districtBox()->currentText(), "Brno-venkov"); // the district of the city
    w->cityBox()->setCurrentIndex(1);
    EXPECT_EQ(w->districtBox()->currentText(), "Brno-mesto");

    // An unknown code clears the verification, puts the hint text into the city field, empties the
    // districts and blocks saving.
    answer("result=1;");
    w->setFieldText("firPSC", "99999");
    w->zipLeave();
    EXPECT_EQ(w->data("zipVerified"), "");
    EXPECT_EQ(w->fieldText("firMesto"), ts->getText("fProfil.zzz-ZipFirst"));
    EXPECT_EQ(w->districtBox()->count(), 0);
    EXPECT_EQ(messageTexts().last(), ts->getText("fProfil.zzz-ZipNotFound"));
    EXPECT_TRUE(w->validationLines().contains("PSČ: - nebylo ověřeno"));

    // An unreachable portal gives zipVerified 2 and an empty city; every local district is offered
    // with the first by name selected, and the post code no longer blocks validation.
    answer("", 500);
    w->setFieldText("firPSC", "60300");
    w->zipLeave();
    EXPECT_EQ(w->data("zipVerified"), "2");
    EXPECT_EQ(w->fieldText("firMesto"), "");
    ASSERT_EQ(w->districtBox()->count(), districts);
    EXPECT_EQ(w->districtBox()->currentText(), first);
    EXPECT_EQ(w->districtBox()->currentData().toString(), firstID);
    EXPECT_FALSE(w->validationLines().contains("PSČ: - nebylo ověřeno"));

    // Leaving the field without a change asks nothing.
    const int asked = int(commands().size());
    w->zipLeave();
    EXPECT_EQ(commands().size(), asked);
}

TEST_F(ProfileWindow, ActivationReportsTheRefusedFieldsOrClosesWhenAccepted)
{
    // A complete pending profile without a uwID, ready for activation.
    completeRow("1");
    app().td->exec("UPDATE tUser SET uwID = '' WHERE sMain = 1");
    ts->loadUserValues();
    // The blacklist splits on '|', skipping the empty item, and the refused fields are named by
    // their labels, skipping the unknown name; a blank line separates the two groups.
    answer("result=4;blacklist=Auto Bazar||Bazar;bad=email|unknown|phone1;");
    w->activateClick();
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_EQ(messages().last().text,
              fmt(ts->getText("fProfil.zzz-SendError"),
                  QStringLiteral(" - Auto Bazar| - Bazar|| - E-mail: - nelze použít| - Telefon: - nelze použít"))
                  .replace(u'|', u'\n'));
    EXPECT_EQ(userColumn("sSendP"), "1");

    // Result 4 without any lists gives the general activation error.
    answer("result=4;");
    w->activateClick();
    EXPECT_EQ(messages().last().text, ts->getText("fProfil.zzz-ActivateError").replace(u'|', u'\n'));

    // A result that is not a number gives its own fixed message.
    answer("result=x;");
    w->activateClick();
    EXPECT_EQ(messages().last().text, "nepovedl se prevod resultu");

    // Accepted: the portal's uid, the logo sent (its file is there), the window closed with OK.
    QFile logo(fotoDir + "uL1.jpg");
    logo.open(QIODevice::WriteOnly);
    logo.write(jpeg(Qt::red, {220, 80}));
    logo.close();
    app().td->exec("UPDATE tUser SET sSendL = '1' WHERE sMain = 1");
    ts->loadUserValues();
    server.clearRequests();
    // Two answers, used in order: the activation with uid 612, then the logo send, because sSendL
    // is 1 and the logo file exists.
    answer("result=0;uid=612;");
    answer("result=0;");
    Dialogs::instance().pushDrive([&](QDialog *) { w->activateClick(); });
    w->profileOpenActivate();
    EXPECT_EQ(Dialogs::instance().shownOfKind("profile").last().result, int(TfProfil::OK));
    EXPECT_EQ(userColumn("uwID"), "612");
    EXPECT_EQ(userColumn("sSendP"), "0");
    EXPECT_EQ(userColumn("sSendL"), "0");
    ASSERT_EQ(commands().size(), 2);
    EXPECT_TRUE(commands().at(1).body.startsWith("command=profilePictureSend"));
    EXPECT_EQ(ts->loadUserValues(), 1);
}

TEST_F(ProfileWindow, TheLoginPageTakesOverAnExistingProfileOnlyWhenThePortalGivesIt)
{
    app().td->exec("DELETE FROM tUser");
    ts->loadUserValues();
    auto *login = w->findChild<QLineEdit *>("logLogin");
    auto *pass = w->findChild<QLineEdit *>("logPassword");
    ASSERT_TRUE(login && pass);

    Dialogs::instance().pushDrive([&](QDialog *dialog) {
        // While the login page is shown, right mouse clicks are filtered, and Escape does not
        // close the window.
        EXPECT_TRUE(w->rightMouseFiltered());
        QTest::keyClick(dialog, Qt::Key_Escape); // refused
        EXPECT_TRUE(dialog->isVisible());
        // Nothing typed.
        w->loginUserClick();
        EXPECT_EQ(messageTexts().last(), ts->getText("mLogin.NoNameOrPass"));
        // Refused by the portal: the fields are cleared, nothing else changes.
        login->setText("novak");
        pass->setText("wrong-pass");
        answer("result=201;");
        w->loginUserClick();
        EXPECT_EQ(messageTexts().last(), ts->getText("mLogin.NoProfileAccepted"));
        // After a refusal the login field is cleared and no row is created.
        EXPECT_EQ(login->text(), "");
        EXPECT_EQ(app().td->scalar("SELECT count(*) FROM tUser").toInt(), 0);
        // Given: the profile is taken and the main window logs in.
        login->setText("novak");
        pass->setText(kGoodPass);
        answer("result=0;name=Auto Novak;login=novak;uid=501;");
        w->loginUserClick();
    });
    EXPECT_TRUE(w->profileOpenNew());
    // The mouse filter is removed once the window closes.
    EXPECT_FALSE(w->rightMouseFiltered());
    EXPECT_EQ(Dialogs::instance().shownOfKind("profile").last().result, int(TfProfil::OK));
    EXPECT_EQ(mainLogins, 1);
    EXPECT_EQ(userColumn("uwID"), "501");
    EXPECT_EQ(userColumn("uName"), "Auto Novak");
    EXPECT_EQ(secrets::reveal(userColumn("uPassword")), kGoodPass);
    // The password was posted as typed.
    EXPECT_EQ(param(lastBody(), "password"), kGoodPass);
}

} // namespace
