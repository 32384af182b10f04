/*
 * Runs the automatic send and the batch login against the portal. autoSendRun first makes sure a
 * dealer profile exists, asking for the name and password until the portal gives the profile or
 * the dealer gives up. It then logs in, opens a transaction, sends the changed accounts, uploads
 * and logs out, and summarizes what was sent, refused and left waiting. batchLoginRun reads a name
 * and a password from two input lines and keeps them only when the portal accepts the login.
 */
#include "portal/autosend.h"

#include "core/tfinfo.h"
#include "core/textformat.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "portal/profile.h"
#include "portal/serverimport.h"
#include "portal/tflogin.h"
#include "portal/tfupdate.h"
#include "core/app.h"
#include "platform/secrets.h"

#include <QIODevice>

AutoSendOutcome autoSendRun(TfUpdate &client, TS &ts, TfInfo *info, TfLogInfo *logInfo)
{
    AutoSendOutcome out;
    // Messages are shown only when an info window was given; without one the run stays silent.
    const auto show = [info](const QString &caption, const QString &text, const QString &button) {
        if (info)
            info->showInfo(caption, text, TfInfo::Information, 1, QString(), button);
    };
    const auto text = [&ts](const char *key) { return ts.getText(QString::fromLatin1(key)); };
    // An empty uwID means no profile is registered yet.
    if (ts.getUserValue(QStringLiteral("uwID")).isEmpty()) {
        show(QStringLiteral("Upozornění"), QStringLiteral("Program ještě nemá registrovaný profil!|V následujícím okně zadejte jméno a heslo!"),
             QStringLiteral("Dále"));
        // The dealer's name and password, then the profile from the portal,
        // until the portal gives it or the dealer gives up.
        TfLogin *login = app().login;
        ProfileExchange profile({.client = &client, .ts = &ts, .td = app().td, .dealerLogoLoad = {}});
        bool fetched = false;
        // Without a login object the dealer cannot be asked, which counts as giving up.
        bool gaveUp = login == nullptr;
        while (login) {
            // Any answer other than 1 ends the asking.
            if (login->loginAsk(QStringLiteral("Přihlašovací informace")) != 1) {
                gaveUp = true;
                break;
            }
            ts.setUserValue(QStringLiteral("uLogin"), login->name());
            // The password is stored in protected form before the profile download uses it.
            ts.setUserValue(QStringLiteral("uPassword"), secrets::protect(login->password()));
            if (logInfo) {
                logInfo->prepareStartWindow(2, QString(), QStringLiteral("pgInfo"), QStringLiteral("pgWeb"));
                if (!Dialogs::instance().isBatch())
                    logInfo->showStartWindow();
            }
            // A download counts only when it returns 1 and also leaves a uwID behind; otherwise
            // the dealer is asked again.
            fetched = profile.downloadProfile() == 1 && !ts.getUserValue(QStringLiteral("uwID")).isEmpty();
            if (fetched)
                break;
        }
        if (!fetched) {
            if (gaveUp)
                show(QStringLiteral("Informace"), QStringLiteral("Program bude ukončen!"), QStringLiteral("OK"));
            // Without the dealer's portal identifier nothing can be sent.
            out.errors << QStringLiteral(" - ") + text("xCom.AutoSendNoProfile");
            return out;
        }
    }
    if (logInfo) {
        logInfo->setPage(QStringLiteral("pgInfo"));
        if (!Dialogs::instance().isBatch())
            logInfo->showStartWindow();
    }
    client.logStep(text("xCom.AutoSendStart"), 0);
    // The tally is reset so the summary counts only this run.
    client.runTally = {};
    bool ran = false;
    if (client.login() == 1) {
        if (client.openTransaction() == 1) {
            // The changed partner-portal accounts go first, as with the Update button.
            ServerImport::Services accounts;
            accounts.client = &client;
            accounts.ts = &ts;
            accounts.td = app().td;
            ServerImport(accounts).sendExportParams();
            client.uploadRun();
            ran = true;
        } else {
            out.errors << QStringLiteral(" - ") + text("xCom.TransactionOpenFail");
        }
        // Logout follows every successful login, whether or not the transaction opened.
        client.logout();
    } else {
        out.errors << QStringLiteral(" - ") + text("xCom.LoginToServerFail");
    }
    if (logInfo)
        logInfo->hideStartWindowLater();
    // Without a run there is no summary; out carries only the error lines.
    if (!ran)
        return out;

    // The closing line: what went, what the portal refused, what waits, and why.
    const TfUpdate::RunTally &tally = client.runTally;
    // The waiting count is optional; without a provider nothing counts as waiting.
    const int waiting = client.waitingCount ? client.waitingCount() : 0;
    QStringList closing{fmt(text("xCom.RunSummary"), tally.sent, tally.refused, waiting)};
    if (!tally.reasons.isEmpty())
        closing << fmt(text("xCom.RunReasons"), tally.reasons.join(QStringLiteral("; ")));
    // For example 5 sent, 1 refused and 0 waiting is not all sent, so the summary lines also go to
    // out.undone.
    const bool allSent = waiting == 0 && tally.refused == 0;
    for (const QString &line : std::as_const(closing))
        client.logStep(line, 0);
    if (!allSent)
        out.undone = closing;
    if (allSent) {
        // "|" separates the lines of the message text.
        show(QStringLiteral("Informace"), QStringLiteral("Vaše vozidla byla zaktualizována!|") + closing.join(u'|'),
             QStringLiteral("OK"));
    } else {
        show(QStringLiteral("Informace"), closing.join(u'|'), QStringLiteral("OK"));
    }
    return out;
}

QStringList batchLoginRun(TfUpdate &client, TS &ts, QIODevice &input)
{
    const auto text = [&ts](const char *key) { return ts.getText(QString::fromLatin1(key)); };
    const auto line = [&input] {
        QString l = QString::fromUtf8(input.readLine());
        // CR and LF are stripped, so input with Windows line endings reads the same.
        while (l.endsWith(u'\n') || l.endsWith(u'\r'))
            l.chop(1);
        return l;
    };
    const QString name = line().trimmed();
    // The password is not trimmed; spaces in it are kept.
    const QString password = line();
    if (name.isEmpty() || password.isEmpty())
        return {QStringLiteral(" - ") + text("xCom.BatchLoginInput")};
    const QString protectedPassword = secrets::protect(password);
    if (protectedPassword.isEmpty())
        return {QStringLiteral(" - ") + text("xCom.BatchLoginNotProtected")};
    // The installation's own until the portal has accepted the new ones.
    const QString oldName = ts.getUserValue(QStringLiteral("uLogin"));
    const QString oldPassword = ts.getUserValue(QStringLiteral("uPassword"));
    ts.setUserValue(QStringLiteral("uLogin"), name);
    ts.setUserValue(QStringLiteral("uPassword"), protectedPassword);
    client.logStep(text("xCom.BatchLoginStart"), 0);
    if (client.login() != 1) {
        ts.setUserValue(QStringLiteral("uLogin"), oldName);
        ts.setUserValue(QStringLiteral("uPassword"), oldPassword);
        return {QStringLiteral(" - ") + text("xCom.LoginToServerFail")};
    }
    // The account is stored only after the portal has accepted the login.
    client.storeAccount(true);
    client.logStep(fmt(text("xCom.BatchLoginDone"), name, ts.getUserValue(QStringLiteral("uwID"))), 0);
    client.logout();
    return {};
}
