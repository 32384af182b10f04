/*
 * Keeps e-mail offers in tOffer and sends them. queue stamps each row with ts->sqlNow(), and
 * waiting counts the rows. sendOffers first reads the whole queue into a list, then posts each row
 * as its own offersend command and deletes it by oID once it is accepted. While it sends, the main
 * window's session timer is stopped and the start window is shown if it was hidden; each is put
 * back only when this call changed it.
 */
#include "portal/offers.h"

#include "core/td.h"
#include "core/tfloginfo.h"
#include "core/tquery.h"
#include "core/ts.h"
#include "portal/tfupdate.h"

#include <QTimer>

QString OfferQueue::text(const char *key) const
{
    // Without a TS the key itself stands as the text, so log lines still show something.
    return m_s.ts ? m_s.ts->getText(QString::fromLatin1(key)) : QString::fromLatin1(key);
}

bool OfferQueue::queue(const Offer &offer)
{
    if (!m_s.td || !m_s.ts)
        return false;
    return m_s.td->exec(QStringLiteral("INSERT INTO tOffer (oMail, oText, owID, ocID, oDate) VALUES (?, ?, ?, ?, ?)"),
                        {offer.mail, offer.text, offer.wID, offer.cID, m_s.ts->sqlNow()});
}

int OfferQueue::waiting() const
{
    return m_s.td ? m_s.td->scalar(QStringLiteral("SELECT count(*) FROM tOffer")).toInt() : 0;
}

bool OfferQueue::sendOffers()
{
    if (!m_s.td || !m_s.client)
        return false;
    struct Row {
        qint64 id;
        QString mail, text, wID;
    };
    QList<Row> rows;
    {
        TQuery q(m_s.td, QStringLiteral("tOfferSend"), TD::connectionName(TD::Main));
        q.prepare(QStringLiteral("SELECT oID, oMail, oText, owID FROM tOffer ORDER BY oID"));
        if (!m_s.td->openQuery(q))
            return false;
        for (q.first(); !q.eof(); q.next())
            rows.append({q.value(QStringLiteral("oID")).toLongLong(), q.text(QStringLiteral("oMail")),
                         q.text(QStringLiteral("oText")), q.text(QStringLiteral("owID"))});
    }
    // An empty queue returns here, before the timer or the window is touched.
    if (rows.isEmpty())
        return false;

    // No session check in the middle of the offers.
    const bool timerWasRunning = m_s.timeCheck && m_s.timeCheck->isActive();
    if (timerWasRunning)
        m_s.timeCheck->stop();
    const bool openedWindow = m_s.logInfo && !m_s.logInfo->isVisible();
    if (openedWindow)
        m_s.logInfo->showStartWindow();

    TfUpdate &c = *m_s.client;
    c.logStep(text("xCom.Offer"), 1);
    // Only the last row's outcome is returned: with three rows where the first two are refused and
    // the third is accepted, the result is true.
    bool lastAccepted = false;
    for (const Row &row : std::as_const(rows)) {
        c.requestClear();
        c.requestSet(QStringLiteral("command"), QStringLiteral("offersend"));
        c.requestSet(QStringLiteral("uid"), c.spe(QStringLiteral("uid")));
        // The body form-encodes every value: the text and the address alike,
        // so neither an "&" in the text nor one in the address breaks the request.
        c.requestSet(QStringLiteral("msg"), row.text);
        c.requestSet(QStringLiteral("email"), row.mail);
        c.requestSet(QStringLiteral("cid"), row.wID);
        c.logStep(text("xCom.OfferSending"), 2);
        // A row counts as accepted only when the post returns 1 and the answer's result is "0";
        // any other answer keeps the row queued for the next call.
        lastAccepted = c.postCommand(TfUpdate::Kind::Command) == 1 &&
                       c.answerValue(QStringLiteral("result")) == QLatin1String("0");
        if (lastAccepted) {
            c.logStep(text("xCom.OfferSended"), -1);
            m_s.td->exec(QStringLiteral("DELETE FROM tOffer WHERE oID = ?"), {row.id});
        } else {
            // The portal's message goes to the log cut to its first 200 characters.
            c.logStep(text("xCom.OfferError"), -1);
            // The portal's reason, when it gave one (a wrong address, a vehicle no longer advertised).
            if (const QString why = c.answerValue(QStringLiteral("message")); !why.isEmpty())
                c.logDetail(why.left(200), 1);
        }
    }
    c.logStep(text("xCom.OfferDone"), 1);
    if (openedWindow)
        m_s.logInfo->hideStartWindowLater();
    if (timerWasRunning)
        m_s.timeCheck->start();
    return lastAccepted;
}
