// The portal session: login with its retries and codes, logout, the session
// check, transactions and the upload run's order.
#include "portalfixture.h"

#include "portal/tflogin.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Helpers for the session tests: they drive the password prompt that follows a refused login, read
// one field back out of a recorded login request, and read the login flag that the client keeps in
// the comLogin spec.
class Session : public PortalFixture
{
protected:
    // The password prompt: the test types a password and presses OK.
    void typePassword(const QString &password)
    {
        // Each call queues one answer for the warning and one driver for the prompt, so a test
        // calls this once for every prompt it expects.
        Dialogs::instance().pushResult(1); // the warning before the prompt
        Dialogs::instance().pushDrive([password](QDialog *d) {
            // qobject_cast yields null when the dialog shown is not the login prompt; the ASSERT
            // then leaves only this lambda, not the whole test.
            auto *login = qobject_cast<TfLogin *>(d);
            ASSERT_NE(login, nullptr);
            // The login name is shown but locked, so a retry can change only the password.
            EXPECT_TRUE(login->nameEdit()->isReadOnly());
            login->passwordEdit()->setText(password);
            // Clicking OK accepts the prompt, and the client retries the login with the typed
            // password.
            login->okButton()->click();
        });
    }
    // Splits the recorded body of request number request into name/value pairs and returns the
    // named value after form decoding, so passwords can be compared without writing out their
    // escapes.
    QString loginValue(int request, const char *name) const
    {
        NameValueList v;
        // The answer decoder is reused on a request body: request bodies separate pairs with '&',
        // where answers use ';'.
        portal::decodeAnswer(commands().at(request).body, v, '&');
        return v.value(QString::fromLatin1(name));
    }
    // A successful login sets comLogin to "1"; the failed cases and logout must leave something
    // else there.
    bool loggedIn() const { return ts->getSpec(QStringLiteral("comLogin")) == QLatin1String("1"); }
};

TEST_F(Session, LoginTakesTheSessionAndTheDealersNewName)
{
    // Result 0 accepts the login; uid and the form-encoded dealer name come from the same answer.
    answer("result=0;uid=4711;name=Auto+Nov%e1k");
    QString shownName;
    client->userNameChanged = [&](const QString &name) { shownName = name; };
    EXPECT_EQ(client->login(), 1);
    EXPECT_TRUE(loggedIn());
    EXPECT_EQ(client->spe(QStringLiteral("uid")), QStringLiteral("4711"));
    // The tid stamp is made by the client, so only its width of 15 characters is checked, the same
    // width as the stamp the upload tests set by hand.
    EXPECT_EQ(client->spe(QStringLiteral("tid")).size(), 15);
    // The '+' and the %-escape in name are decoded before storing, so the user values, the tUser
    // column and the userNameChanged callback all receive the same text.
    EXPECT_EQ(ts->getUserValue(QStringLiteral("uName")), QStringLiteral("Auto Novák"));
    EXPECT_EQ(userColumn("uName"), QStringLiteral("Auto Novák"));
    EXPECT_EQ(shownName, QStringLiteral("Auto Novák"));
    // A changed dealer name leaves exactly one entry in locUpdateMessage; the next test shows that
    // an answer without a name leaves none.
    EXPECT_EQ(client->locUpdateMessage.size(), 1);
    // The request, byte for byte: the password form-encoded, never changed by its "&", "=", "+" or "%".
    EXPECT_EQ(lastBody(), "command=login&login=dealer&password=p%26ss%3dw%2brd%25&uid=77&loc_version=5.00&loc_subver=08"
                          "&loc_lang=cz&loc_face=MOTRIX&loc_type=1");
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(Session, ALoginAnswerWithoutANameKeepsTheDealersName)
{
    // No name pair in the answer: the login still succeeds, and the name already in the fixture's
    // tUser row is not overwritten.
    answer("result=0;uid=4711");
    EXPECT_EQ(client->login(), 1);
    EXPECT_EQ(userColumn("uName"), QStringLiteral("Old Name"));
    EXPECT_EQ(ts->getUserValue(QStringLiteral("uName")), QStringLiteral("Old Name"));
    EXPECT_TRUE(client->locUpdateMessage.isEmpty());
}

TEST_F(Session, ThreeRefusalsAskForThePasswordThreeTimesAndTheFourthEndsTheLogin)
{
    // Four refusals (201): one for the stored password and one for each of the three retyped ones.
    for (int i = 0; i < 4; ++i)
        answer("result=201;");
    typePassword(QStringLiteral("second"));
    typePassword(QStringLiteral("third"));
    typePassword(QStringLiteral("fourth"));
    // The fourth refusal ends the attempt with 0 instead of asking again.
    EXPECT_EQ(client->login(), 0);
    EXPECT_FALSE(loggedIn());
    ASSERT_EQ(commands().size(), 4);
    // The first attempt uses the stored password; loginValue decodes its form escapes back to the
    // stored text.
    EXPECT_EQ(loginValue(0, "password"), QStringLiteral("p&ss=w+rd%"));
    EXPECT_EQ(loginValue(1, "password"), QStringLiteral("second"));
    EXPECT_EQ(loginValue(3, "password"), QStringLiteral("fourth"));
    // Three prompts, one after each of the first three refusals.
    EXPECT_EQ(Dialogs::instance().shownOfKind(QStringLiteral("login")).size(), 3);
    const auto shown = messages();
    // One message per refusal; the first names a bad password, while the fourth, which ends the
    // login, names a bad name.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0].text, ts->getText(QStringLiteral("xCom.LoginToServerBadPass")));
    EXPECT_EQ(shown[3].text, ts->getText(QStringLiteral("xCom.LoginToServerBadName")));
    // A failed login keeps the stored password.
    EXPECT_EQ(secrets::reveal(userColumn("uPassword")), QStringLiteral("p&ss=w+rd%"));
}

TEST_F(Session, ARetypedPasswordThatWorksIsStoredProtectedAndDropsPendingChanges)
{
    // Pending login and password changes are written straight to tUser, and loadUserValues makes
    // the client read them, so a successful login can be seen clearing them.
    app().td->exec(QStringLiteral("UPDATE tUser SET uLoginNew = 'n', uPasswordNew = 'pn' WHERE sMain = 1"));
    ts->loadUserValues();
    // One refusal, then an acceptance: the retyped password is the one that succeeds, and the name
    // in the answer matches the stored one.
    answer("result=201;");
    answer("result=0;uid=77;name=Old+Name");
    typePassword(QStringLiteral("nové heslo"));
    EXPECT_EQ(client->login(), 1);
    EXPECT_TRUE(loggedIn());
    const QString stored = userColumn("uPassword");
    // The column keeps the password protected, not as plain text; reveal gives back the typed
    // password, accents included.
    EXPECT_TRUE(secrets::isProtected(stored));
    EXPECT_EQ(secrets::reveal(stored), QStringLiteral("nové heslo"));
    // A success with a retyped password drops both pending changes.
    EXPECT_EQ(userColumn("uPasswordNew"), QString());
    EXPECT_EQ(userColumn("uLoginNew"), QString());
    EXPECT_TRUE(client->locUpdateMessage.isEmpty()); // the name did not change
}

TEST_F(Session, CancelledPromptInactiveAccountAndFailedPostAllLeaveTheProgramLoggedOut)
{
    // Each case gives the answer body, the HTTP status and the text of the first message expected;
    // an empty text means no message at all.
    struct Case {
        const char *what;
        QByteArray body;
        int status;
        QString message;
    };
    // For 206, the minutes from wait replace "%d" in the throttle text, and 1 is used when there
    // is no wait pair. 201 reaches the prompt, which is cancelled. Status 500 shows the
    // server-error text. The unknown code 3 fails without a message.
    const Case cases[] = {
        {"inactive account", "result=205;", 200, ts->getText(QStringLiteral("xCom.LoginIsNotActive"))},
        {"too many refused logins", "result=206;wait=12;", 200,
         ts->getText(QStringLiteral("xCom.LoginThrottled")).replace(QStringLiteral("%d"), QStringLiteral("12"))},
        {"too many, no minutes", "result=206;", 200,
         ts->getText(QStringLiteral("xCom.LoginThrottled")).replace(QStringLiteral("%d"), QStringLiteral("1"))},
        {"refused, prompt cancelled", "result=201;", 200, ts->getText(QStringLiteral("xCom.LoginToServerBadPass"))},
        {"server error", "", 500, ts->getText(QStringLiteral("xError.500"))},
        {"unknown code", "result=3;", 200, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cases that stop before the prompt leave their queued dialog results unused, so the queue
        // is cleared before each case.
        Dialogs::instance().reset();
        // Each case starts logged in, so the failure can be seen clearing the flag.
        ts->setSpec(QStringLiteral("comLogin"), QStringLiteral("1"));
        answer(c.body, c.status);
        Dialogs::instance().pushResult(1);
        Dialogs::instance().pushResult(0); // the prompt, if one comes, is cancelled
        EXPECT_EQ(client->login(), 0);
        EXPECT_FALSE(loggedIn());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages().isEmpty());
        } else {
            ASSERT_FALSE(messages().isEmpty()) << "no message";
            EXPECT_EQ(messages()[0].text, c.message);
        }
    }
}

// After a login, a refused logout (result=1) returns false, yet the program counts as logged out;
// only an accepted logout also clears the tid stamp.
TEST_F(Session, LogoutCountsAsLoggedOutButKeepsTheStampWhenRefused)
{
    answer("result=0;uid=1");
    ASSERT_EQ(client->login(), 1);
    const QString tid = client->spe(QStringLiteral("tid"));
    answer("result=1;");
    EXPECT_FALSE(client->logout());
    EXPECT_FALSE(loggedIn());
    EXPECT_EQ(client->spe(QStringLiteral("tid")), tid);
    // Logout sends only the command, with no uid and no stamp.
    EXPECT_EQ(lastBody(), "command=logout");

    answer("result=0;");
    EXPECT_TRUE(client->logout());
    EXPECT_EQ(client->spe(QStringLiteral("tid")), QString());
}

TEST_F(Session, TheSessionCheckEndsTheSessionOnlyOnANonZeroResult)
{
    // Each case gives the answer body, the HTTP status, what sessionCheck returns and whether
    // sessionEnded fires.
    struct Case {
        const char *what;
        QByteArray body;
        int status;
        int result;
        bool ended;
    };
    // Traced: the name result matches in any case. Only the first pair is read, so
    // "uid=1;result=3" ends nothing. A value that is not a number counts as -1 and so as non-zero.
    // A failed post returns 99 and ends nothing.
    const Case cases[] = {
        {"RESULT=3 ends it", "RESULT=3;", 200, 1, true},
        {"result=0 keeps it", "result=0;", 200, 1, false},
        {"not a number counts as -1", "Result=x;", 200, 1, true},
        {"empty answer changes nothing", "", 200, 1, false},
        {"other first pair", "uid=1;result=3", 200, 1, false},
        {"failure changes nothing", "RESULT=3;", 500, 99, false},
    };
    client->setSpe(QStringLiteral("uid"), QStringLiteral("4711"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int ended = 0;
        // A fresh counter for each case, so a call from an earlier case cannot be counted.
        client->sessionEnded = [&] { ++ended; };
        answer(c.body, c.status);
        // Any completed exchange returns 1, whatever the result code.
        EXPECT_EQ(client->sessionCheck(1), c.result);
        EXPECT_EQ(ended, c.ended ? 1 : 0);
        EXPECT_EQ(lastBody(), "command=check&uid=4711");
    }
    // Silent: no message for the failure.
    EXPECT_TRUE(messages().isEmpty());
    // With flag 0 nothing ends.
    int ended = 0;
    client->sessionEnded = [&] { ++ended; };
    answer("RESULT=3;");
    // With flag 0 the check still posts and returns 1, but a non-zero result does not call
    // sessionEnded.
    EXPECT_EQ(client->sessionCheck(0), 1);
    EXPECT_EQ(ended, 0);
}

TEST_F(Session, TransactionsCarryTheStampAndWhatWasHandled)
{
    answer("result=0;uid=4711");
    ASSERT_EQ(client->login(), 1);
    const QString tid = client->spe(QStringLiteral("tid"));
    // open_transaction resets updateCars to "0", so it is set to "1" first to make that visible.
    client->setSpe(QStringLiteral("updateCars"), QStringLiteral("1"));
    // An accepted open returns 1, sets comTransac and sends the session's uid, the fixed mode ice
    // and the login's tid.
    EXPECT_EQ(client->openTransaction(), 1);
    EXPECT_EQ(ts->getSpec(QStringLiteral("comTransac")), QStringLiteral("1"));
    EXPECT_EQ(lastBody(), "command=open_transaction&uid=4711&mode=ice&tid=" + tid.toLatin1());
    EXPECT_EQ(client->spe(QStringLiteral("updateCars")), QStringLiteral("0"));

    client->setSpe(QStringLiteral("updateCars"), QStringLiteral("1"));
    // A close answered with 2 returns 0, yet comTransac is cleared anyway; the body reports the
    // updateCars and updateParts flags gathered in the run.
    answer("result=2;");
    EXPECT_EQ(client->closeTransaction(), 0);
    EXPECT_EQ(ts->getSpec(QStringLiteral("comTransac")), QStringLiteral("0"));
    EXPECT_EQ(lastBody(), "command=close_transaction&uid=4711&mode=ice&tid=" + tid.toLatin1() + "&updateCars=1&updateParts=0");

    // A refused open (result=1) returns 0 and leaves comTransac at "0".
    answer("result=1;");
    EXPECT_EQ(client->openTransaction(), 0);
    EXPECT_EQ(ts->getSpec(QStringLiteral("comTransac")), QStringLiteral("0"));
}

TEST_F(Session, TheUploadRunRecomputesModuleFlagsAndRunsItsStagesInOrder)
{
    // cMagazine holds one flag per position, 15 positions in all; C3 has only one, to show a short
    // value being filled out.
    insertRow("tCars", {{"cID", QStringLiteral("C1")}, {"cMagazine", QStringLiteral("100000000000001")}});
    insertRow("tCars", {{"cID", QStringLiteral("C2")}, {"cMagazine", QStringLiteral("010000000000000")}});
    insertRow("tCars", {{"cID", QStringLiteral("C3")}, {"cMagazine", QStringLiteral("1")}});
    // Module A of U is active (uzState 1) and B is not; cMagCars links A to C2 and B to C1.
    insertRow("cMagMod", {{"uzMag", QStringLiteral("M")}, {"uzID", QStringLiteral("U")}, {"uzMod", QStringLiteral("A")}, {"uzState", 1}});
    insertRow("cMagMod", {{"uzMag", QStringLiteral("M")}, {"uzID", QStringLiteral("U")}, {"uzMod", QStringLiteral("B")}, {"uzState", 0}});
    insertRow("cMagCars", {{"auMag", QStringLiteral("M")}, {"auUzID", QStringLiteral("U")}, {"auModID", QStringLiteral("A")}, {"auCID", QStringLiteral("C2")}});
    insertRow("cMagCars", {{"auMag", QStringLiteral("M")}, {"auUzID", QStringLiteral("U")}, {"auModID", QStringLiteral("B")}, {"auCID", QStringLiteral("C1")}});
    // Reads cMagazine for C1, C2 and C3, in that order.
    const auto flags = [] {
        QStringList out;
        for (const char *id : {"C1", "C2", "C3"})
            out << app().td->scalar(QStringLiteral("SELECT cMagazine FROM tCars WHERE cID = ?"), {QString::fromLatin1(id)}).toString();
        return out;
    };

    // Logged out: only the flags change, nothing is sent.
    ts->setSpec(QStringLiteral("comLogin"), QStringLiteral("0"));
    // Each stage hook records its name, which shows whether the run calls it and in what order.
    QStringList order;
    client->setStage(TfUpdate::Stage::CarRecords, [&] { order << QStringLiteral("cars"); });
    // Traced through the rows above: C1, linked only to inactive B, loses its 15th flag; C2,
    // linked to active A, gains it; C3, linked to nothing, is padded to 15 positions with the 15th
    // at 0.
    client->uploadRun();
    EXPECT_EQ(flags(), (QStringList{QStringLiteral("100000000000000"), QStringLiteral("010000000000001"),
                                    QStringLiteral("100000000000000")}));
    EXPECT_TRUE(order.isEmpty());
    EXPECT_TRUE(commands().isEmpty());

    // Logged in: the connected stages in order, then the close.
    ts->setSpec(QStringLiteral("comLogin"), QStringLiteral("1"));
    client->setStage(TfUpdate::Stage::PartPhotos, [&] { order << QStringLiteral("part photos"); });
    client->setStage(TfUpdate::Stage::CarPhotos, [&] { order << QStringLiteral("car photos"); });
    // Before the logged-in run, uploadComplete reports false.
    EXPECT_FALSE(client->uploadComplete());
    client->uploadRun();
    // The stages run in their fixed order, not in the order they were set.
    EXPECT_EQ(order, (QStringList{QStringLiteral("cars"), QStringLiteral("car photos"), QStringLiteral("part photos")}));
    // The hooks replace the stages' own requests, so the only request of the run is the closing of
    // the transaction; no open_transaction is sent.
    ASSERT_EQ(commands().size(), 1);
    EXPECT_TRUE(lastBody().startsWith("command=close_transaction"));

    // Without the vehicle option the vehicle stages and the flags are left alone.
    order.clear();
    // With uplCars false, the vehicle stages are skipped.
    client->uplCars = false;
    client->uploadRun();
    EXPECT_EQ(order, QStringList{QStringLiteral("part photos")});
}

} // namespace
