/*
 * A modal window collecting a recipient address and a message for an offer of one vehicle, handed
 * to the offer queue. The address field and the two hidden identifier fields take only
 * mailCharacter characters. This is enforced twice: eventFilter swallows other printable keys, and
 * a textEdited handler strips pasted text. messageChanged caps the message at kMaxText and drives
 * the bar. okClick strips quotes, validates and queues. offerOpen resets the fields, runs the
 * dialog and, on acceptance, sends the queue while comLogin is "1".
 */
#include "portal/tfoffer.h"

#include "core/textformat.h"
#include "core/tfinfo.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "portal/offers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

TfOffer::TfOffer(const Services &services, QWidget *parent) : QDialog(parent), m_s(services)
{
    setObjectName(QStringLiteral("fOffer"));
    // A tool window without border icons: it ends through its buttons only.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setModal(true);
    setWindowTitle(QStringLiteral("Odeslání nabídky vozu"));
    auto *grid = new QGridLayout(this);
    auto *mailLab = new QLabel(this);
    mailLab->setObjectName(QStringLiteral("edMailLab"));
    m_mail = new QLineEdit(this);
    m_mail->setObjectName(QStringLiteral("edMail"));
    m_mail->setMaxLength(100); // oMail holds 100 characters
    mailLab->setBuddy(m_mail);
    auto *messLab = new QLabel(this);
    messLab->setObjectName(QStringLiteral("edMessLab"));
    m_msg = new QPlainTextEdit(this);
    m_msg->setObjectName(QStringLiteral("edMsg"));
    m_msg->setTabChangesFocus(true);
    messLab->setBuddy(m_msg);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("edBar"));
    // The bar shows how much of the 5000-character allowance the message uses.
    m_bar->setRange(0, kMaxText);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_wID = new QLineEdit(this);
    m_wID->setObjectName(QStringLiteral("edWID"));
    m_wID->hide();
    m_cID = new QLineEdit(this);
    m_cID->setObjectName(QStringLiteral("edCID"));
    m_cID->hide();
    m_cancel = new QPushButton(QStringLiteral("#Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("frmBtnNO"));
    m_ok = new QPushButton(QStringLiteral("#OK"), this);
    m_ok->setObjectName(QStringLiteral("frmBtnOK"));
    // Neither button becomes the default through focus, so Return typed in a field does not act as
    // OK through auto-default.
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    for (QObject *o : std::initializer_list<QObject *>{mailLab, messLab, m_ok, m_cancel})
        o->setProperty("tr", true);

    // The hidden identifier fields get the same key and paste filter as the address field.
    for (QLineEdit *e : {m_mail, m_wID, m_cID}) {
        e->installEventFilter(this);
        // A pasted text keeps only what could have been typed.
        connect(e, &QLineEdit::textEdited, this, [e](const QString &typed) {
            QString kept;
            for (const QChar c : typed)
                if (mailCharacter(c))
                    kept += c;
            if (kept != typed) {
                // The cursor moves back by the number of characters removed. For example, "ab#c"
                // with the cursor at 4 keeps "abc" with the cursor at 3.
                const int cursor = std::max(0, int(e->cursorPosition() - (typed.size() - kept.size())));
                e->setText(kept);
                e->setCursorPosition(std::min(cursor, int(kept.size())));
            }
        });
    }
    connect(m_msg, &QPlainTextEdit::textChanged, this, &TfOffer::messageChanged);
    connect(m_ok, &QPushButton::clicked, this, &TfOffer::okClick);
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

    grid->addWidget(mailLab, 0, 0);
    grid->addWidget(m_mail, 1, 0);
    grid->addWidget(messLab, 2, 0);
    grid->addWidget(m_msg, 3, 0);
    grid->addWidget(m_bar, 4, 0);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    grid->addLayout(buttons, 5, 0);
    resize(440, 340);
    if (m_s.ts)
        m_s.ts->dictionary().registerWindow(QStringLiteral("fOffer"), this);
}

QString TfOffer::text(const char *key) const
{
    return m_s.ts ? m_s.ts->getText(QString::fromLatin1(key)) : QString::fromLatin1(key);
}

bool TfOffer::mailCharacter(QChar c)
{
    const char16_t u = c.unicode();
    // "A" to "[" takes in all the capitals plus "[". Non-ASCII letters fall outside every range;
    // "é", for example, is refused.
    return u == u'-' || u == u'.' || (u >= u'0' && u <= u'9') || u == u'@' || (u >= u'A' && u <= u'[') || u == u'_' ||
           (u >= u'a' && u <= u'z');
}

bool TfOffer::eventFilter(QObject *watched, QEvent *event)
{
    // Only the three filtered line edits are checked; the memo and the buttons pass untouched.
    if (event->type() == QEvent::KeyPress && (watched == m_mail || watched == m_wID || watched == m_cID)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString typed = key->text();
        // Character keys other than the address's own are swallowed; Backspace,
        // the control keys and the keys that type nothing (arrows, Delete) work.
        if (!typed.isEmpty() && typed.at(0).isPrint() && !mailCharacter(typed.at(0)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfOffer::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (QWidget *owner = parentWidget()) {
        // The window is centred over the owner's top-level window frame, not over the parent
        // widget itself.
        const QRect over = owner->window()->frameGeometry();
        move(over.center() - QPoint(width() / 2, height() / 2));
    }
    m_mail->setFocus();
}

void TfOffer::reject()
{
    // Escape ends as Cancel does.
    m_cancel->click();
}

void TfOffer::messageChanged()
{
    // setPlainText below fires textChanged again; this flag stops that nested call from warning a
    // second time.
    if (m_cutting)
        return;
    const QString message = m_msg->toPlainText();
    // For example, pasting up to 5200 characters warns once and keeps the first 5000.
    if (message.size() > kMaxText) {
        m_cutting = true;
        if (m_s.info)
            m_s.info->showInfo(text("mText.Informace"), text("fOffer.txtMessageMax"), TfInfo::Information, 1, QString(),
                               text("mBtn.OK"));
        m_msg->setPlainText(message.left(kMaxText));
        m_msg->moveCursor(QTextCursor::End);
        m_cutting = false;
    }
    // The bar is capped at the maximum so it never leaves its range.
    m_bar->setValue(int(std::min<qsizetype>(m_msg->toPlainText().size(), kMaxText)));
}

void TfOffer::okClick()
{
    // Apostrophes and double quotes never go out; the memo shows the text as it goes.
    QString message = m_msg->toPlainText();
    message.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
    // The memo is rewritten only when a quote was actually removed.
    if (message != m_msg->toPlainText())
        m_msg->setPlainText(message);

    const QString mail = m_mail->text();
    QStringList complaints;
    // A missing "@" and a missing "." can both be listed for one address.
    if (mail.isEmpty()) {
        complaints << text("fOffer.txtNoMail");
    } else {
        if (!mail.contains(QLatin1Char('@')))
            complaints << text("fOffer.txtNoAt");
        if (!mail.contains(QLatin1Char('.')))
            complaints << text("fOffer.txtNoDot");
    }
    if (message.isEmpty())
        complaints << text("fOffer.txtNoMessage");
    if (message.size() > kMaxText)
        complaints << fmt(text("fOffer.txtMaxLength"), kMaxText);
    if (!complaints.isEmpty()) {
        if (m_s.info)
            m_s.info->showInfo(text("mText.Pozor"), text("fOffer.txtCondition") + u'|' + complaints.join(u'|') + u'|',
                               TfInfo::Warning, 1, QString(), text("mBtn.OK"));
        return;
    }
    // The window stays open when the row cannot be written (the data module has said why).
    if (!m_s.queue || !m_s.queue->queue({.mail = mail, .text = message, .wID = m_wID->text(), .cID = m_cID->text()}))
        return;
    done(QDialog::Accepted);
}

int TfOffer::offerOpen(const QString &cID, const QString &wID)
{
    // The window is translated on every open, so a language changed meanwhile shows.
    if (m_s.ts)
        m_s.ts->dictionary().translateWindow(this, QStringLiteral("fOffer"), true);
    m_mail->clear();
    m_msg->clear();
    m_bar->setValue(0);
    m_wID->setText(wID);
    m_cID->setText(cID);
    // The vehicle's wID is passed along with the interaction.
    const int r = Dialogs::instance().exec(this, {QStringLiteral("offer"), objectName(), windowTitle(), wID, 0});
    if (r != QDialog::Accepted)
        return 0;
    // With the comLogin spec at "1" the queue is sent at once; otherwise only the information text
    // is shown.
    if (m_s.ts && m_s.ts->getSpec(QStringLiteral("comLogin")) == QLatin1String("1")) {
        if (m_s.queue)
            m_s.queue->sendOffers();
    } else if (m_s.info) {
        m_s.info->showInfo(text("mText.Informace"), text("fOffer.messInfo"), TfInfo::Information, 1, QString(),
                           text("mBtn.OK"));
    }
    // 1 means only that the offer was queued; the result of sendOffers is not looked at.
    return 1;
}
