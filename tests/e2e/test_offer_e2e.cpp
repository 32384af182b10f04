// An e-mail offer against the real portal server: a vehicle goes up, an
// offer of it written while logged out waits in tOffer, goes with the next
// login and lies in the portal's outbox as a message naming the vehicle.
#include "stockportal.h"

#include "core/tfinfo.h"
#include "platform/dialogs.h"
#include "portal/offers.h"
#include "portal/tfoffer.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// This password is given to startPortal for the one dealer that uploads the vehicle and sends the
// offer.
const QByteArray kPassword = "offer-pass";

class OfferEndToEnd : public StockPortalTest
{
protected:
    void SetUp() override
    {
        startPortal(kPassword, QStringLiteral("E2E-OFFER"));
        ASSERT_FALSE(HasFatalFailure());
        // The window gets a pointer to the queue, so an offer confirmed in the window is stored in
        // this queue and not sent directly.
        queue = std::make_unique<OfferQueue>(
            OfferQueue::Services{.client = client.get(), .ts = ts, .td = app().td, .logInfo = app().logInfo});
        window = std::make_unique<TfOffer>(TfOffer::Services{.ts = ts, .info = app().info, .queue = queue.get()});
    }
    void TearDown() override
    {
        // The window holds queue.get(), so it is reset before the queue it points to.
        window.reset();
        queue.reset();
    }
    QStringList outbox() const
    {
        // Only .eml files in the portal's outbox folder count as sent mail.
        return QDir(QDir(portal.folder()).filePath(QStringLiteral("outbox"))).entryList({QStringLiteral("*.eml")}, QDir::Files);
    }

    std::unique_ptr<OfferQueue> queue;
    std::unique_ptr<TfOffer> window;
};

TEST_F(OfferEndToEnd, AnOfferWrittenWhileLoggedOutGoesWithTheNextLogin)
{
    insertRow("tCars", {{"cID", QStringLiteral("c1")}, {"cSign", QStringLiteral("SKODA")},
                        {"cSignMod", QStringLiteral("Octavia Combi")}, {"cPrice", 259900},
                        {"cMagazine", QStringLiteral("100000000000000")}, {"wStateCar", 1}});
    // The vehicle is uploaded first so it has a wID. The logout right after means the offer below
    // is written with no session.
    ASSERT_EQ(client->login(), 1);
    ASSERT_EQ(client->openTransaction(), 1);
    client->uploadRun();
    client->logout();
    const QString wID = app().td->scalar(QStringLiteral("SELECT wID FROM tCars WHERE cID = 'c1'")).toString();
    ASSERT_FALSE(wID.isEmpty());

    // The callback runs on the next dialog shown. The message holds double quotes and an
    // ampersand. The body check at the end expects the quotes to be gone and the ampersand to
    // stay.
    Dialogs::instance().pushDrive([](QDialog *d) {
        auto *w = qobject_cast<TfOffer *>(d);
        ASSERT_NE(w, nullptr);
        w->mailEdit()->setText(QStringLiteral("kupec@example.cz"));
        w->messageEdit()->setPlainText(QStringLiteral("Dobrý den, nabízím vám \"tento\" vůz & rád ho ukážu."));
        w->okButton()->click();
    });
    ASSERT_EQ(window->offerOpen(QStringLiteral("c1"), wID), 1);
    // One offer is waiting and the outbox is still empty, so nothing went out while logged out.
    EXPECT_EQ(queue->waiting(), 1);
    EXPECT_TRUE(outbox().isEmpty());

    // The login's step: the queue goes.
    ASSERT_EQ(client->login(), 1);
    EXPECT_TRUE(queue->sendOffers());
    client->logout();
    // waiting() drops to 0 only after the login's sendOffers. A single mail file is expected in
    // the outbox.
    EXPECT_EQ(queue->waiting(), 0);
    const QStringList mails = outbox();
    ASSERT_EQ(mails.size(), 1);
    QFile f(QDir(QDir(portal.folder()).filePath(QStringLiteral("outbox"))).filePath(mails[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray message = f.readAll();
    // The headers end at the first blank line (CRLF CRLF), and the body is everything after those
    // four bytes.
    const qsizetype end = message.indexOf("\r\n\r\n");
    ASSERT_GT(end, 0);
    // CRLF on both sides makes the check match a whole To line and not text inside another header.
    EXPECT_TRUE(message.left(end).contains("\r\nTo: <kupec@example.cz>\r\n"));
    QString subject;
    for (const QByteArray &line : message.left(end).split('\n'))
        if (line.startsWith("Subject: ") || (line.startsWith(' ') && !subject.isNull())) {
            // Folded continuation lines start with a space. An encoded word loses its 10-byte
            // =?UTF-8?B? prefix and its 2-byte closing ?= before base64 decoding. Words are joined
            // with no separator, so the expected subject holds only if its spaces travel inside
            // the encoded words.
            for (QByteArray word : line.mid(line.indexOf(' ') + 1).trimmed().split(' '))
                subject += word.startsWith("=?UTF-8?B?") ? QString::fromUtf8(QByteArray::fromBase64(word.mid(10).chopped(2)))
                                                         : QString::fromLatin1(word);
        } else if (!subject.isNull()) {
            // The first header after the subject's lines ends the collection.
            break;
        }
    EXPECT_EQ(subject, QStringLiteral("Nabídka vozu: SKODA Octavia Combi"));
    // The body after the header block is decoded as a single base64 block. startsWith allows for
    // anything the sender appends after the dealer's text.
    const QString body = QString::fromUtf8(QByteArray::fromBase64(message.mid(end + 4)));
    EXPECT_TRUE(body.startsWith(QStringLiteral("Dobrý den, nabízím vám tento vůz & rád ho ukážu."))) << body.toStdString();
}

} // namespace
