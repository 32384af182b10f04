// The portal's windows: the login window as the password prompt shows it,
// and the administrator's diagnostic window after a login request was built
// (nothing sent: the "Neposílat" switch is on) and an answer decoded.
#include "core/app.h"
#include "core/ts.h"
#include "portal/tflogin.h"
#include "portal/tfupdate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QThread>
#include <cstdio>

namespace {

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

bool grabTo(QWidget *w, const QString &file)
{
    if (!w->grab().save(file)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("screenshots: %s\n", qPrintable(file));
    return true;
}

} // namespace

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
    settle(300);
    bool ok = grabTo(login, output + QStringLiteral("/login_window.png"));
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
    settle(300);
    ok = grabTo(update, output + QStringLiteral("/portal_diagnostics.png")) && ok;
    update->pages()->setCurrentIndex(1);
    settle(200);
    ok = grabTo(update, output + QStringLiteral("/portal_diagnostics_values.png")) && ok;
    update->hide();
    update->setSwitches(false, false, false);
    return ok;
}
