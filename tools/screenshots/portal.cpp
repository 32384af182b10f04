// The portal's windows: the login window as the password prompt shows it,
// and the administrator's diagnostic window after a login request was built
// (nothing sent: the "Neposílat" switch is on) and an answer decoded, and
// the question of the editorial office's Deadline button and the question of
// the restore from the portal.
#include "shots.h"
#include "core/app.h"
#include "core/tfdownload.h"
#include "core/dictionary.h"
#include "core/ts.h"
#include "portal/download.h"
#include "portal/editorial.h"
#include "portal/tflogin.h"
#include "portal/tfupdate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTabWidget>
#include <QThread>
#include <cstdio>

bool portalScreenshots(const QString &output)
{
    TfLogin *login = app().login;
    TfUpdate *update = app().update;
    if (!login || !update)
        return false;
    login->setWindowTitle(app().ts->getText(QStringLiteral("mLogin.Login")));
    login->nameEdit()->setText(QStringLiteral("autosalon.novak"));
    login->nameEdit()->setReadOnly(true);
    login->passwordEdit()->setText(QStringLiteral("heslo"));
    login->show();
    shots::waitMs(300);
    bool ok = shots::save(login, output + QStringLiteral("/login_window.png"));
    login->hide();
    login->nameEdit()->setReadOnly(false);

    update->setSwitches(false, true, false);
    update->requestClear();
    update->requestSet(QStringLiteral("command"), QStringLiteral("login"));
    update->requestSet(QStringLiteral("login"), QStringLiteral("autosalon.novak"));
    update->requestSet(QStringLiteral("password"), QStringLiteral("tajné heslo"));
    update->requestSet(QStringLiteral("uid"), QStringLiteral("4711"));
    update->postCommand(TfUpdate::Kind::Command);
    update->decodeAnswer("result=0;uid=4711;name=Autosalon+Nov%e1k;password=tajne");
    update->showDiagnostics();
    shots::waitMs(300);
    ok = shots::save(update, output + QStringLiteral("/portal_diagnostics.png")) && ok;
    update->pages()->setCurrentIndex(1);
    shots::waitMs(200);
    ok = shots::save(update, output + QStringLiteral("/portal_diagnostics_values.png")) && ok;
    update->hide();
    update->setSwitches(false, false, false);

    // The Deadline button's question, drawn while it waits and answered with Back.
    if (TfDownload *dialog = app().download) {
        bool drawn = false;
        QTimer::singleShot(400, dialog, [dialog, &output, &drawn] {
            drawn = shots::save(dialog, output + QStringLiteral("/editorial_download_page.png"));
            if (auto *back = dialog->findChild<QPushButton *>(QStringLiteral("frBtnNO")))
                back->click();
        });
        askEditorial(*dialog, *app().ts, nullptr, nullptr, nullptr);
        ok = drawn && ok;
    }

    // The restore's question, with an account that holds vehicles and parts.
    if (TfDownload *dialog = app().download) {
        TS *ts = app().ts;
        const QString cars = ts->getSpec(QStringLiteral("inzCarsMax"));
        const QString parts = ts->getSpec(QStringLiteral("partInzMax"));
        ts->setSpec(QStringLiteral("inzCarsMax"), QStringLiteral("50"));
        ts->setSpec(QStringLiteral("partInzMax"), QStringLiteral("20"));
        addRestorePage(*dialog);
        ts->dictionary().translateWindow(dialog, QStringLiteral("fDownload"), false);
        bool drawn = false;
        QTimer::singleShot(400, dialog, [dialog, &output, &drawn] {
            drawn = shots::save(dialog, output + QStringLiteral("/restore_page.png"));
            if (auto *back = dialog->findChild<QPushButton *>(QStringLiteral("frBtnNO")))
                back->click();
        });
        askRestore(*dialog, *ts, nullptr);
        ts->setSpec(QStringLiteral("inzCarsMax"), cars);
        ts->setSpec(QStringLiteral("partInzMax"), parts);
        ok = drawn && ok;
    }
    return ok;
}
