// The portal session: login, logout, transactions, the session check and the upload run.
#include "portal/tfupdate.h"

#include "core/td.h"
#include "core/textformat.h"
#include "core/tfinfo.h"
#include "platform/codec.h"
#include "platform/secrets.h"
#include "portal/tflogin.h"

#include <QLabel>
#include <QUrl>
#include <algorithm>

namespace {

// Content type sent with the session check's body, which is built in form encoding by
// cp1250::formEncode.
const QByteArray kFormType = QByteArrayLiteral("application/x-www-form-urlencoded");

} // namespace

// Returns 99 without sending when another exchange is running or there is no settings object, and
// also when the exchange fails. Otherwise it returns 1 whatever the portal says. The session-ended
// log and the sessionEnded callback happen only when the answer parses, its value is nonzero and
// flag is 1.
int TfUpdate::sessionCheck(int flag)
{
    // Never in the middle of another exchange.
    if (m_busy || !m_s.ts)
        return 99;
    // The uid is the one login stored from the portal's answer; before a login it is whatever spe
    // holds.
    const QByteArray body = "command=check&uid=" + cp1250::formEncode(spe(QStringLiteral("uid")));
    // The flag is held only around the exchange, so a check arriving meanwhile returns 99 at the
    // top instead of overlapping it.
    m_busy = true;
    const Reply r = exchange(QUrl(commandAddress()), &body, kFormType, true);
    m_busy = false;
    // A failed exchange is reported through commError with code 404 and no text, and the answer is
    // not inspected.
    if (!r.ok) {
        commError(404, QString(), false);
        return 99;
    }
    int value = 0;
    // With any flag other than 1, a nonzero value is ignored and the call still returns 1.
    if (portal::sessionCheckResult(r.body, &value) && value != 0 && flag == 1) {
        logDetail(fmt(text("xCom.SessionEnded"), value), 0);
        if (sessionEnded)
            sessionEnded();
    }
    return 1;
}

// Returns 1 only when the portal answers result 0, and 0 otherwise. Each pass of the loop builds a
// fresh login request. Result 201 (refused password) opens the password window again. Results 205
// and 206 and anything else end the loop at once.
int TfUpdate::login()
{
    TS &s = *m_s.ts;
    // Counts the 201 answers of this call; it decides when to stop asking.
    int refusals = 0;
    // Set when the dealer typed credentials during this call, so storeAccount writes them into
    // tUser.
    bool reentered = false;
    bool ok = false;
    // An installation without the dealer's name and password asks for them
    // first, in the window a refused password is asked again in.
    if (s.getUserValue(QStringLiteral("uLogin")).isEmpty() || s.getUserValue(QStringLiteral("uPassword")).isEmpty()) {
        // With no login window, a cancelled window (any return other than 1), or an empty name or
        // password, it gives up before contacting the portal.
        if (!m_s.login || m_s.login->loginAskPassword(text("mLogin.Login"), s.getUserValue(QStringLiteral("uLogin")),
                                                      QString()) != 1 ||
            m_s.login->name().trimmed().isEmpty() || m_s.login->password().isEmpty()) {
            s.setSpec(QStringLiteral("comLogin"), QStringLiteral("0"));
            logStep(text("xCom.LoginNoAccount"), -1);
            logDetail(text("xCom.LoginNoAccount"), 0);
            return 0;
        }
        s.setUserValue(QStringLiteral("uLogin"), m_s.login->name().trimmed());
        s.setUserValue(QStringLiteral("uPassword"), secrets::protect(m_s.login->password()));
        reentered = true;
    }
    for (;;) {
        // A new tid from the clock on every attempt: two-digit year, month, day, hour, minute and
        // second, then milliseconds, 15 characters. The transaction and upload requests later send
        // this same tid.
        setSpe(QStringLiteral("tid"), now().toString(QStringLiteral("yyMMddHHmmsszzz")));
        requestClear();
        requestSet(QStringLiteral("command"), QStringLiteral("login"));
        requestSet(QStringLiteral("login"), s.getUserValue(QStringLiteral("uLogin")));
        requestSet(QStringLiteral("password"), secrets::reveal(s.getUserValue(QStringLiteral("uPassword"))));
        requestSet(QStringLiteral("uid"), s.getUserValue(QStringLiteral("uwID")));
        requestSet(QStringLiteral("loc_version"), s.getSetting(QStringLiteral("appVersion")));
        requestSet(QStringLiteral("loc_subver"), s.getSetting(QStringLiteral("appVersionSub")));
        requestSet(QStringLiteral("loc_lang"), s.getTextQuiet(QStringLiteral("appMain.appLang")));
        requestSet(QStringLiteral("loc_face"), s.getTextQuiet(QStringLiteral("appMain.appFace")));
        requestSet(QStringLiteral("loc_type"), s.getTextQuiet(QStringLiteral("appMain.appType")));
        logStep(text("xCom.LoginToServer"), 0);
        // When postCommand does not return 1 the result stays empty. That matches none of the
        // codes below, so the loop ends at the 201 test.
        const QString result = postCommand(Kind::Command) == 1 ? answerValue(QStringLiteral("result")) : QString();
        if (result == QLatin1String("0")) {
            logStep(text("xCom.LoginToServerOk"), -1);
            // Keeps the portal's uid for the later requests and for storeAccount.
            setSpe(QStringLiteral("uid"), answerValue(QStringLiteral("uid")));
            s.setSpec(QStringLiteral("comLogin"), QStringLiteral("1"));
            ok = true;
            break;
        }
        // comLogin is reset before each failure branch, so every break below leaves it at 0.
        s.setSpec(QStringLiteral("comLogin"), QStringLiteral("0"));
        if (result == QLatin1String("205")) {
            logStep(text("xCom.LoginIsNotActive"), -1);
            message(text("mText.Pozor"), text("xCom.LoginIsNotActive"), TfInfo::Warning);
            break;
        }
        if (result == QLatin1String("206")) {
            // Too many refused logins: the portal tells how long to wait.
            const int minutes = std::max(1, answerValue(QStringLiteral("wait")).toInt());
            const QString why = fmt(text("xCom.LoginThrottled"), minutes);
            logStep(why, -1);
            message(text("mText.Pozor"), why, TfInfo::Warning);
            break;
        }
        // Only a refused password (201) leads to another attempt.
        if (result != QLatin1String("201"))
            break;
        // The fourth 201 answer ends the loop, so at most four login requests are refused before
        // the bad-name warning replaces the password prompt.
        if (++refusals >= 4) {
            message(text("mText.Pozor"), text("xCom.LoginToServerBadName"), TfInfo::Warning);
            break;
        }
        message(text("mText.Pozor"), text("xCom.LoginToServerBadPass"), TfInfo::Warning);
        // Cancelling the window ends as a failed login. Credentials typed on earlier passes stay
        // in the user values, but tUser is not touched because storeAccount runs only on success.
        if (!m_s.login || m_s.login->loginAskPassword(text("mLogin.Login"), s.getUserValue(QStringLiteral("uLogin")),
                                                      QString()) != 1)
            break;
        s.setUserValue(QStringLiteral("uLogin"), m_s.login->name());
        s.setUserValue(QStringLiteral("uPassword"), secrets::protect(m_s.login->password()));
        reentered = true;
    }
    // Reached after any break without result 0. The failure goes to both the step log and the
    // detail log.
    if (!ok) {
        s.setSpec(QStringLiteral("comLogin"), QStringLiteral("0"));
        logStep(text("xCom.LoginToServerFail"), -1);
        logDetail(text("xCom.LoginToServerFail"), 0);
        return 0;
    }
    // storeAccount runs first because it may insert the main tUser row, which loginNameStep then
    // updates.
    storeAccount(reentered);
    loginNameStep();
    return 1;
}

// Adopts the portal's uid as uwID when it is nonempty and differs from the stored one. The
// database is written only when a td exists and either the uid changed or credentials were typed
// during this login. Without a main row (sMain = 1), one is inserted with all four values;
// otherwise only the changed parts are updated.
void TfUpdate::storeAccount(bool reentered)
{
    TS &s = *m_s.ts;
    // The portal's identifier of the dealer: the installation's from now on.
    const QString uid = spe(QStringLiteral("uid")).trimmed();
    // An empty uid in the answer never overwrites a stored uwID.
    const bool newUid = !uid.isEmpty() && uid != s.getUserValue(QStringLiteral("uwID"));
    if (newUid)
        s.setUserValue(QStringLiteral("uwID"), uid);
    // A login with known credentials and an unchanged uid leaves tUser untouched.
    if (!m_s.td || (!reentered && !newUid))
        return;
    TD &d = *m_s.td;
    if (d.scalar(QStringLiteral("SELECT count(*) FROM tUser WHERE sMain = 1")).toInt() == 0) {
        // A fresh installation gets its dealer row.
        d.exec(QStringLiteral("INSERT INTO tUser (sMain, uwID, uLogin, uPassword, uName) VALUES (1, ?, ?, ?, ?)"),
               {s.getUserValue(QStringLiteral("uwID")), s.getUserValue(QStringLiteral("uLogin")),
                s.getUserValue(QStringLiteral("uPassword")), s.getUserValue(QStringLiteral("uName"))});
        // The inserted row already carries the current uwID, login and password, so the updates
        // below are not needed.
        return;
    }
    if (newUid)
        d.exec(QStringLiteral("UPDATE tUser SET uwID = ? WHERE sMain = 1"), {uid});
    if (reentered) {
        // The dealer's new credentials are kept; changes waiting from the profile window are dropped.
        d.exec(QStringLiteral("UPDATE tUser SET uLogin = ?, uPassword = ?, uLoginNew = '', uPasswordNew = '' "
                              "WHERE sMain = 1"),
               {s.getUserValue(QStringLiteral("uLogin")), s.getUserValue(QStringLiteral("uPassword"))});
        s.setUserValue(QStringLiteral("uLoginNew"), QString());
        s.setUserValue(QStringLiteral("uPasswordNew"), QString());
    }
}

// Takes the name from m_impVal and, when it is nonempty and differs from uName, applies it in
// several places. It is cut to 50 characters, stored in the user values and in tUser, and shown in
// the main window's name label. A notice is also queued in locUpdateMessage and userNameChanged is
// called.
void TfUpdate::loginNameStep()
{
    TS &s = *m_s.ts;
    // An answer without a name leaves the dealer's name alone.
    const QString name = m_impVal.value(QStringLiteral("name"));
    // Comparing with the stored name keeps a repeated login from queuing the same notice every
    // time.
    if (name.trimmed().isEmpty() || name == s.getUserValue(QStringLiteral("uName")))
        return;
    // A 60-character name is kept as its first 50 characters, and that shortened form is what
    // later logins compare against.
    const QString shortName = name.left(50);
    s.setUserValue(QStringLiteral("uName"), shortName);
    if (m_s.td)
        m_s.td->exec(QStringLiteral("UPDATE tUser SET uName = ? WHERE sMain = 1"), {shortName});
    // The label is updated only when the window named fMain and its label labUserName both exist.
    if (QWidget *main = s.dictionary().window(QStringLiteral("fMain")))
        if (auto *label = main->findChild<QLabel *>(QStringLiteral("labUserName")))
            label->setText(shortName);
    locUpdateMessage << fmt(text("mActual.loginNameChange"), shortName);
    if (userNameChanged)
        userNameChanged(shortName);
}

// comLogin goes to 0 whether or not the portal confirms, so the program treats itself as logged
// out either way. The tid is cleared only on a confirmed logout.
bool TfUpdate::logout()
{
    TS &s = *m_s.ts;
    requestClear();
    requestSet(QStringLiteral("command"), QStringLiteral("logout"));
    logStep(text("xCom.LogoutFromServer"), 0);
    const bool ok = postCommand(Kind::Command) == 1 && answerValue(QStringLiteral("result")) == QLatin1String("0");
    s.setSpec(QStringLiteral("comLogin"), QStringLiteral("0"));
    if (ok) {
        logStep(text("xCom.LogoutFromServerOk"), -1);
        setSpe(QStringLiteral("tid"), QString());
        return true;
    }
    logStep(text("xCom.LogoutFromServerFail"), -1);
    logDetail(text("xCom.LogoutFromServerFail"), 0);
    return false;
}

// Both update flags go back to 0 here, even when the open fails. sendCars and sendParts set them
// to 1 for each record handled, and closeTransaction reports them to the portal.
int TfUpdate::openTransaction()
{
    TS &s = *m_s.ts;
    setSpe(QStringLiteral("updateCars"), QStringLiteral("0"));
    setSpe(QStringLiteral("updateParts"), QStringLiteral("0"));
    logStep(text("xCom.TransactionOpen"), 0);
    requestClear();
    requestSet(QStringLiteral("command"), QStringLiteral("open_transaction"));
    requestSet(QStringLiteral("uid"), spe(QStringLiteral("uid")));
    requestSet(QStringLiteral("mode"), QStringLiteral("ice"));
    requestSet(QStringLiteral("tid"), spe(QStringLiteral("tid")));
    // The request carries the uid and tid set by login. comTransac becomes 1 only on result 0.
    if (postCommand(Kind::Command) == 1 && answerValue(QStringLiteral("result")) == QLatin1String("0")) {
        s.setSpec(QStringLiteral("comTransac"), QStringLiteral("1"));
        logStep(text("xCom.TransactionOpened"), -1);
        return 1;
    }
    s.setSpec(QStringLiteral("comTransac"), QStringLiteral("0"));
    logStep(text("xCom.TransactionOpenFail"), -1);
    logDetail(text("xCom.TransactionOpenFail"), 0);
    return 0;
}

// Reports whether vehicles or parts were handled since openTransaction. comTransac is reset to 0
// even when the portal refuses or does not answer.
int TfUpdate::closeTransaction()
{
    TS &s = *m_s.ts;
    logStep(text("xCom.TransactionClose"), 0);
    requestClear();
    requestSet(QStringLiteral("command"), QStringLiteral("close_transaction"));
    requestSet(QStringLiteral("uid"), spe(QStringLiteral("uid")));
    requestSet(QStringLiteral("mode"), QStringLiteral("ice"));
    requestSet(QStringLiteral("tid"), spe(QStringLiteral("tid")));
    requestSet(QStringLiteral("updateCars"), spe(QStringLiteral("updateCars")));
    requestSet(QStringLiteral("updateParts"), spe(QStringLiteral("updateParts")));
    const bool ok = postCommand(Kind::Command) == 1 && answerValue(QStringLiteral("result")) == QLatin1String("0");
    s.setSpec(QStringLiteral("comTransac"), QStringLiteral("0"));
    if (ok) {
        logStep(text("xCom.TransactionClosed"), -1);
        return 1;
    }
    logStep(text("xCom.TransactionCloseFail"), -1);
    logDetail(text("xCom.TransactionCloseFail"), 0);
    return 0;
}

// ---------------------------------------------------------------- upload run

bool TfUpdate::uploadComplete() const
{
    // True only when each of the six stages, records, placements and photos for both vehicles and
    // parts, has a connected function.
    for (Stage stage : {Stage::CarRecords, Stage::CarPlacements, Stage::CarPhotos, Stage::PartRecords,
                        Stage::PartPlacements, Stage::PartPhotos})
        if (!stageConnected(stage))
            return false;
    return true;
}

// Rewrites the 15th position of cMagazine for every vehicle. Without a td it does nothing.
void TfUpdate::recomputeModuleFlags()
{
    if (!m_s.td)
        return;
    // The first 14 positions stay; the 15th says whether the vehicle sits in a finished ad module.
    m_s.td->exec(QStringLiteral("UPDATE tCars SET cMagazine = substr(coalesce(cMagazine, '') || '00000000000000', 1, 14) || '0'"));
    // Example: cMagazine '101' becomes '101' followed by 14 zeros. Its first 14 characters are
    // '10100000000000', and '0' is appended. NULL becomes fifteen zeros.
    m_s.td->exec(QStringLiteral(
        "UPDATE tCars SET cMagazine = substr(cMagazine, 1, 14) || '1' WHERE cID IN ("
        "SELECT a.auCID FROM cMagCars a JOIN cMagMod m ON m.uzMag = a.auMag AND m.uzID = a.auUzID AND m.uzMod = a.auModID "
        "WHERE m.uzState = 1)"));
}

// Runs the connected stages in a fixed order: vehicle records, placements and photos, then the
// same for parts. It then closes the transaction, with the runStarting and runFinished callbacks
// around everything.
void TfUpdate::uploadRun()
{
    // comLogin is read anew before each stage, so once it is no longer "1" the remaining stages
    // are skipped.
    const auto loggedIn = [this] { return m_s.ts->getSpec(QStringLiteral("comLogin")) == QLatin1String("1"); };
    const auto run = [this, &loggedIn](Stage stage) {
        if (loggedIn() && stageConnected(stage))
            m_stages.at(stage)();
    };
    // The tally is cleared for every run; the stages count sent and refused records into it.
    runTally = {};
    if (runStarting)
        runStarting();
    if (uplCars) {
        // Runs before the vehicle records so their selection (a '1' anywhere in cMagazine) sees
        // the current module flag.
        recomputeModuleFlags();
        run(Stage::CarRecords);
        run(Stage::CarPlacements);
        run(Stage::CarPhotos);
    }
    if (uplParts) {
        run(Stage::PartRecords);
        run(Stage::PartPlacements);
        run(Stage::PartPhotos);
    }
    // The transaction is closed only while still logged in.
    if (loggedIn())
        closeTransaction();
    // Called on every run, including one where no stage ran.
    if (runFinished)
        runFinished();
}
