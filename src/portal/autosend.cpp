#include "portal/autosend.h"

#include "core/tfinfo.h"
#include "core/textformat.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "portal/tfupdate.h"

AutoSendOutcome autoSendRun(TfUpdate &client, TS &ts, TfInfo *info, TfLogInfo *logInfo)
{
    AutoSendOutcome out;
    const auto show = [info](const QString &caption, const QString &text, const QString &button) {
        if (info)
            info->showInfo(caption, text, TfInfo::Information, 1, QString(), button);
    };
    const auto text = [&ts](const char *key) { return ts.getText(QString::fromLatin1(key)); };
    if (ts.getUserValue(QStringLiteral("uwID")).isEmpty()) {
        show(QStringLiteral("Upozornění"), QStringLiteral("Program ještě nemá registrovaný profil!|V následujícím okně zadejte jméno a heslo!"),
             QStringLiteral("Dále"));
        // Without the dealer's portal identifier nothing can be sent, and
        // fetching the profile from the portal is not part of this program yet.
        out.errors << QStringLiteral(" - ") + text("xCom.AutoSendNoProfile");
        return out;
    }
    if (logInfo) {
        logInfo->setPage(QStringLiteral("pgInfo"));
        if (!Dialogs::instance().isBatch())
            logInfo->showStartWindow();
    }
    client.logStep(text("xCom.AutoSendStart"), 0);
    client.runTally = {};
    bool ran = false;
    if (client.login() == 1) {
        if (client.openTransaction() == 1) {
            client.uploadRun();
            ran = true;
        } else {
            out.errors << QStringLiteral(" - ") + text("xCom.TransactionOpenFail");
        }
        client.logout();
    } else {
        out.errors << QStringLiteral(" - ") + text("xCom.LoginToServerFail");
    }
    if (logInfo)
        logInfo->hideStartWindowLater();
    if (!ran)
        return out;

    // The closing line: what went, what the portal refused, what waits, and why.
    const TfUpdate::RunTally &tally = client.runTally;
    const int waiting = client.waitingCount ? client.waitingCount() : 0;
    QStringList closing{fmt(text("xCom.RunSummary"), tally.sent, tally.refused, waiting)};
    if (!tally.reasons.isEmpty())
        closing << fmt(text("xCom.RunReasons"), tally.reasons.join(QStringLiteral("; ")));
    const bool allSent = waiting == 0 && tally.refused == 0;
    if (!client.uploadComplete())
        closing << fmt(text("xCom.RunStageNotBuilt"), client.missingStageNames().join(QStringLiteral(", ")));
    for (const QString &line : std::as_const(closing))
        client.logStep(line, 0);
    if (!allSent)
        out.undone = closing;
    if (allSent && client.uploadComplete()) {
        show(QStringLiteral("Informace"), QStringLiteral("Vaše vozidla byla zaktualizována!|") + closing.join(u'|'),
             QStringLiteral("OK"));
    } else if (allSent) {
        const QString line = fmt(text("xCom.AutoSendNotBuilt"), client.missingStageNames().join(QStringLiteral(", ")));
        client.logStep(line, 0);
        show(QStringLiteral("Informace"), line + u'|' + closing.join(u'|'), QStringLiteral("OK"));
    } else {
        show(QStringLiteral("Informace"), closing.join(u'|'), QStringLiteral("OK"));
    }
    return out;
}
