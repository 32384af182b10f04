#include "portal/autosend.h"

#include "core/tfinfo.h"
#include "core/textformat.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "portal/tfupdate.h"

QStringList autoSendRun(TfUpdate &client, TS &ts, TfInfo *info, TfLogInfo *logInfo)
{
    QStringList errors;
    const auto show = [info](const QString &caption, const QString &text, const QString &button) {
        if (info)
            info->showInfo(caption, text, TfInfo::Information, 1, QString(), button);
    };
    if (ts.getUserValue(QStringLiteral("uwID")).isEmpty()) {
        show(QStringLiteral("Upozornění"), QStringLiteral("Program ještě nemá registrovaný profil!|V následujícím okně zadejte jméno a heslo!"),
             QStringLiteral("Dále"));
        // Without the dealer's portal identifier nothing can be sent, and
        // fetching the profile from the portal is not part of this program yet.
        errors << QStringLiteral(" - ") + ts.getText(QStringLiteral("xCom.AutoSendNoProfile"));
        return errors;
    }
    if (logInfo) {
        logInfo->setPage(QStringLiteral("pgInfo"));
        if (!Dialogs::instance().isBatch())
            logInfo->showStartWindow();
    }
    client.logStep(ts.getText(QStringLiteral("xCom.AutoSendStart")), 0);
    bool everythingSent = false;
    if (client.login() == 1) {
        if (client.openTransaction() == 1) {
            client.uploadRun();
            everythingSent = client.uploadComplete();
        } else {
            errors << QStringLiteral(" - ") + ts.getText(QStringLiteral("xCom.TransactionOpenFail"));
        }
        client.logout();
    } else {
        errors << QStringLiteral(" - ") + ts.getText(QStringLiteral("xCom.LoginToServerFail"));
    }
    if (logInfo)
        logInfo->hideStartWindowLater();
    if (!errors.isEmpty())
        return errors;
    if (everythingSent) {
        show(QStringLiteral("Informace"), QStringLiteral("Vaše vozidla byla zaktualizována!"), QStringLiteral("OK"));
    } else {
        const QString line = fmt(ts.getText(QStringLiteral("xCom.AutoSendNotBuilt")), client.missingStageNames().join(QStringLiteral(", ")));
        client.logStep(line, 0);
        show(QStringLiteral("Informace"), line, QStringLiteral("OK"));
    }
    return errors;
}
