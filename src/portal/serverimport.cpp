/*
 * Sends the dealer's partner-portal accounts to the portal and drives a server-side import by
 * polling. accounts() reads the cSrvExport rows with both password columns revealed.
 * sendExportParams posts the changed rows and, after a "0" answer, copies every row's current
 * values into its Used columns in one transaction. serverImportStart posts "importstart" for one
 * account, keeps the account id in the client's "importType" spec, opens the progress window and
 * polls once. serverImportPoll then re-arms the single-shot timer until serverImportCheck reports
 * 100. serverImportCheck reads the id back from that spec, so it needs serverImportStart to have
 * run first.
 */
#include "portal/serverimport.h"

#include "core/td.h"
#include "core/tfinfo.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "output/tfshow.h"
#include "platform/secrets.h"
#include "portal/tfupdate.h"

#include <QSqlQuery>
#include <QVariant>
#include <QWidget>

namespace {

const QString kPrefix = QStringLiteral("export.");

// One cSrvExport row: the current credentials, and the Used copies the portal last took. Both
// passwords are held revealed.
struct Account {
    QString id;
    QString login, password, param1, param2;
    QString usedLogin, usedPassword, usedParam1, usedParam2;
    bool changed() const
    {
        // Any of the four pairs differing counts as a change, though only the login and the
        // password are sent.
        return login != usedLogin || password != usedPassword || param1 != usedParam1 || param2 != usedParam2;
    }
};

// Returns all rows ordered by expOrd and then expID. When onlyId is not null, only that id's row
// comes back. A null onlyId adds no WHERE clause, while an empty but non-null one still filters.
// On a failed query the error goes to reportSqlError and an empty list comes back, which callers
// treat as no accounts.
QList<Account> accounts(TD &td, const QString &onlyId = {})
{
    QList<Account> out;
    QSqlQuery q(td.database(TD::Main));
    q.prepare(QStringLiteral("SELECT expID, expLogin, expPass, expParam1, expParam2, expUsedLogin, expUsedPass, "
                             "expUsedParam1, expUsedParam2 FROM cSrvExport%1 ORDER BY expOrd, expID")
                  .arg(onlyId.isNull() ? QString() : QStringLiteral(" WHERE expID = ?")));
    if (!onlyId.isNull())
        q.addBindValue(onlyId);
    if (!q.exec()) {
        td.reportSqlError(0, q.lastError().text(), q.lastQuery(), 1);
        return out;
    }
    while (q.next()) {
        // Passwords are kept protected; earlier versions kept them in clear.
        out.append({q.value(0).toString(), q.value(1).toString(), secrets::reveal(q.value(2).toString()),
                    q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                    secrets::reveal(q.value(6).toString()), q.value(7).toString(), q.value(8).toString()});
    }
    return out;
}

} // namespace

// The timer is single-shot at 5 s. Each poll arms it once, and only when more polling is needed,
// so polls cannot pile up.
ServerImport::ServerImport(const Services &services, QObject *parent) : QObject(parent), m_s(services)
{
    m_timeImport.setObjectName(QStringLiteral("timeImport"));
    m_timeImport.setInterval(5000);
    m_timeImport.setSingleShot(true);
    connect(&m_timeImport, &QTimer::timeout, this, &ServerImport::serverImportPoll);
}

QString ServerImport::text(const char *key) const
{
    return m_s.ts->getText(QString::fromLatin1(key));
}

QString ServerImport::accountValue(const QString &login, const QString &password)
{
    // For example, login "dealer" and password "x" give "dealer|x".
    return login + QLatin1Char('|') + password;
}

int ServerImport::sendExportParams()
{
    TfUpdate &c = *m_s.client;
    c.requestClear();
    c.requestSet(QStringLiteral("command"), QStringLiteral("exportparams"));
    // Only changed rows are added; when none changed, the command goes out alone.
    for (const Account &a : accounts(*m_s.td))
        if (a.changed())
            c.requestSet(kPrefix + a.id, accountValue(a.login, a.password));
    // postCommand must return 1 and the portal's result must be "0". Anything else leaves the Used
    // columns as they were.
    if (c.postCommand(TfUpdate::Kind::Command) != 1 || c.answerValue(QStringLiteral("result")) != QLatin1String("0"))
        return 0; // the same rows go again with the next run
    TD &td = *m_s.td;
    if (!td.transaction())
        return 0;
    bool ok = true;
    // Every row gets its Used copies, not only the changed ones. Because && short-circuits, the
    // first failed UPDATE skips the rest, and the transaction is rolled back.
    for (const Account &a : accounts(td))
        ok = ok && td.exec(QStringLiteral("UPDATE cSrvExport SET expUsedLogin = ?, expUsedPass = ?, expUsedParam1 = ?, "
                                          "expUsedParam2 = ? WHERE expID = ?"),
                           {a.login, secrets::protect(a.password), a.param1, a.param2, a.id});
    if (ok)
        td.commit();
    else
        td.rollback();
    // 0 comes back on every path; success shows only in the Used columns.
    return 0;
}

bool ServerImport::serverImportStart(const QString &expID)
{
    // An earlier import's pending poll must not fire while a new one starts.
    m_timeImport.stop();
    TfUpdate &c = *m_s.client;
    c.requestClear();
    c.requestSet(QStringLiteral("command"), QStringLiteral("importstart"));
    const QList<Account> rows = accounts(*m_s.td, expID);
    // The account value is set before the emptiness check. Still, nothing is posted when the row
    // is missing or has neither a login nor a password.
    if (!rows.isEmpty())
        c.requestSet(kPrefix + expID, accountValue(rows.first().login, rows.first().password));
    if (rows.isEmpty() || (rows.first().login.isEmpty() && rows.first().password.isEmpty())) {
        if (m_s.info)
            m_s.info->showInfo(text("mText.Pozor"), text("mInfo.importNoName"), TfInfo::Information, 1, QString(),
                               text("mBtn.OK"));
        return false;
    }
    // The id is kept in the client's "importType" spec, where serverImportCheck reads it back.
    c.setSpe(QStringLiteral("importType"), expID);
    if (c.postCommand(TfUpdate::Kind::Command) != 1)
        return false;
    const QString result = c.answerValue(QStringLiteral("result"));
    // "0" means started and "1" means one already runs; both go on to polling.
    if (result != QLatin1String("0") && result != QLatin1String("1")) {
        // Said, so the menu command does not seem to do nothing.
        if (m_s.info)
            m_s.info->showInfo(text("mText.Pozor"), text("mInfo.importRefused"), TfInfo::Warning, 1, QString(),
                               text("mBtn.OK"));
        return false;
    }
    if (m_s.logInfo && m_s.logInfo->isVisible())
        m_s.logInfo->hideStartWindowLater();
    // The window is set up before the first poll, so that poll's progressShow fills a shown
    // window.
    importProgress(true);
    serverImportPoll();
    return true;
}

int ServerImport::serverImportCheck()
{
    TfUpdate &c = *m_s.client;
    c.requestClear();
    c.requestSet(QStringLiteral("command"), QStringLiteral("importcheck"));
    // For example, importType "DRV" sends export.DRV=1.
    c.requestSet(kPrefix + c.spe(QStringLiteral("importType")), QStringLiteral("1"));
    c.requestSet(QStringLiteral("uid"), c.spe(QStringLiteral("uid")));
    if (c.postCommand(TfUpdate::Kind::Command) != 1)
        return -1;
    if (c.answerValue(QStringLiteral("result")) != QLatin1String("0")) {
        // The portal's reason, once, so a stopped bar is not taken for a slow import.
        if (m_s.info)
            m_s.info->showInfo(text("mText.Pozor"),
                               text("mInfo.importFailed") + QLatin1Char('|') + c.answerValue(QStringLiteral("reason")),
                               TfInfo::Warning, 1, QString(), text("mBtn.OK"));
        return -1;
    }
    bool ok = false;
    const int percent = c.answerValue(QStringLiteral("percent")).trimmed().toInt(&ok);
    // For example, " 45 " gives 45, while "abc" or "-3" give -1. Numbers above 100 are returned as
    // read.
    return ok && percent >= 0 ? percent : -1;
}

void ServerImport::serverImportPoll()
{
    m_timeImport.stop();
    const int p = serverImportCheck();
    // There is no re-arm here, so polling stops.
    if (p < 0)
        return; // the progress window stays until the dealer ends it
    if (m_s.show)
        m_s.show->progressShow(p, 100, QStringLiteral("%"), QString(), QStringLiteral("*"));
    // Any value other than 100 re-arms the 5 s timer; 100 closes the window and then runs the
    // restore.
    if (p != 100) {
        m_timeImport.start();
        return;
    }
    importProgress(false);
    if (m_s.restore)
        m_s.restore();
}

void ServerImport::importProgress(bool on)
{
    // Without a progress window, the main window alone is disabled while on and enabled again when
    // off.
    if (!m_s.show) {
        if (m_s.mainWindow)
            m_s.mainWindow->setEnabled(!on);
        return;
    }
    if (on) {
        // The window is this import's own: its title says what runs, not an export.
        m_s.show->setWindowTitle(text("mInfo.importCaption"));
        m_s.show->progressShow(0, 100, QStringLiteral("%"), QString(), QStringLiteral("*"));
        m_s.show->showRun(&m_timeImport, m_s.mainWindow);
    } else {
        m_s.show->hideRun();
    }
}
