/*
 * A modal login dialog with a name field, a masked password field, and OK and Cancel, run through
 * the Dialogs service. Both public entries set up the fields and then share run(), which clears
 * the closing flag, runs the dialog through Dialogs and maps Accepted to 1. The window ends only
 * through the buttons: they set m_closing before done(), closeEvent refuses any close without it,
 * and Escape is routed to Cancel.
 */
#include "portal/tflogin.h"

#include "core/app.h"
#include "core/ts.h"
#include "platform/dialogs.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfLogin::TfLogin(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fLogin"));
    // There is no close button in the title bar; closeEvent refuses any other close as well.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setModal(true);
    setWindowTitle(QStringLiteral("Přihlášení na onLine"));
    auto *grid = new QGridLayout(this);
    auto *labName = new QLabel(QStringLiteral("Jméno"), this);
    labName->setObjectName(QStringLiteral("labName"));
    auto *labPass = new QLabel(QStringLiteral("Heslo"), this);
    labPass->setObjectName(QStringLiteral("labPass"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("logName"));
    m_pass = new QLineEdit(this);
    m_pass->setObjectName(QStringLiteral("logPass"));
    m_pass->setEchoMode(QLineEdit::Password);
    labName->setBuddy(m_name);
    labPass->setBuddy(m_pass);
    m_cancel = new QPushButton(QStringLiteral("#Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("frmBtnNO"));
    m_ok = new QPushButton(QStringLiteral("#OK"), this);
    m_ok->setObjectName(QStringLiteral("frmBtnOK"));
    m_ok->setDefault(true);
    for (QObject *o : {static_cast<QObject *>(m_cancel), static_cast<QObject *>(m_ok)})
        o->setProperty("tr", true);
    // m_closing is set first, so the close that done() brings passes closeEvent.
    connect(m_ok, &QPushButton::clicked, this, [this] { m_closing = true; done(QDialog::Accepted); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_closing = true; done(QDialog::Rejected); });
    grid->addWidget(labName, 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(labPass, 1, 0);
    grid->addWidget(m_pass, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    grid->addLayout(buttons, 2, 0, 1, 2);
    setMinimumWidth(300);
    // The window is registered for translation only when the application's TS exists.
    if (TS *ts = app().ts)
        ts->dictionary().registerWindow(QStringLiteral("fLogin"), this);
}

QString TfLogin::name() const
{
    return m_name->text();
}

QString TfLogin::password() const
{
    return m_pass->text();
}

int TfLogin::run(const QString &caption)
{
    // An empty caption falls back to the constructor's fixed title.
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Přihlášení na onLine") : caption);
    m_closing = false;
    const int r = Dialogs::instance().exec(this, {QStringLiteral("login"), objectName(), windowTitle(), m_name->text(), 0});
    // Every result other than Accepted, whether from Cancel or from Dialogs itself, gives 0.
    return r == QDialog::Accepted ? 1 : 0;
}

int TfLogin::loginAsk(const QString &caption)
{
    // Both fields are emptied and the name unlocked, since a previous loginAskPassword may have
    // locked it.
    m_name->clear();
    m_pass->clear();
    m_name->setReadOnly(false);
    return run(caption);
}

int TfLogin::loginAskPassword(const QString &caption, const QString &name, const QString &password)
{
    m_name->setText(name);
    m_pass->setText(password);
    // A given name is locked so that only the password can be typed. The lock is lifted after the
    // run, so later uses find the name editable.
    m_name->setReadOnly(!name.isEmpty());
    const int r = run(caption);
    m_name->setReadOnly(false);
    return r;
}

void TfLogin::reject()
{
    // Escape clicks Cancel; other ways of closing are refused.
    m_cancel->click();
}

// Only a close started by one of the buttons passes.
void TfLogin::closeEvent(QCloseEvent *e)
{
    if (m_closing)
        e->accept();
    else
        e->ignore();
}

void TfLogin::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // When the name is locked, focus goes to the password, where typing is still needed.
    if (m_name->isReadOnly())
        m_pass->setFocus();
    else
        m_name->setFocus();
}
