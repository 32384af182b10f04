// Offers of a vehicle by e-mail: the offer window's typing, cutting and
// complaint rules, the queue in tOffer and its sending (offersend), while
// logged in at once and after the next login otherwise.
#include "portalfixture.h"

#include "app/program.h"
#include "core/startup.h"
#include "mainwindow/tfmain.h"

#include "core/tfinfo.h"
#include "core/tquery.h"
#include "portal/offers.h"
#include "portal/tfoffer.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Types the text key by key, as a keyboard would (any character).
void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        // For ASCII letters and digits the key code is the upper-case character and the text the
        // typed one; anything else gets key 0 and travels only in the text. So "a" is sent as key
        // 'A' with text "a", and "á" as key 0 with text "á". The edit's filter therefore sees each
        // character, not only the ones on a Qt key.
        QKeyEvent press(QEvent::KeyPress, c.isLetterOrNumber() && c.unicode() < 0x80 ? int(c.toUpper().unicode()) : 0,
                        Qt::NoModifier, QString(c));
        // sendEvent delivers at once without the event loop, so the edit's text is final when
        // typeText returns.
        QApplication::sendEvent(w, &press);
        // The release repeats the press's key and text so that press and release stay a matching
        // pair.
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Offer queue and offer window built over the fixture's client and database. The window reaches
// the queue only through the pointer it is given.
class Offers : public PortalFixture
{
protected:
    void SetUp() override
    {
        PortalFixture::SetUp();
        // The queue gets the fixture's own timeCheck, so tests can watch the queue stop and
        // restart the session check without a main window.
        queue = std::make_unique<OfferQueue>(OfferQueue::Services{
            .client = client.get(), .ts = ts, .td = app().td, .logInfo = app().logInfo, .timeCheck = &timeCheck});
        // The window is built after the queue because it keeps queue.get(). TearDown resets the
        // window first so it never outlives the queue.
        window = std::make_unique<TfOffer>(TfOffer::Services{.ts = ts, .info = app().info, .queue = queue.get()});
        // This uid comes back as "uid=77" in every offersend body the queue posts.
        client->setSpe(QStringLiteral("uid"), QStringLiteral("77"));
    }
    void TearDown() override
    {
        window.reset();
        queue.reset();
    }

    // One queued offer as read back from tOffer. oDate is selected but not kept; its test reads it
    // with a separate query.
    struct Row {
        QString mail, text, wID, cID;
    };
    QList<Row> rows() const
    {
        QList<Row> out;
        TQuery q(app().td, QStringLiteral("testOffers"), TD::connectionName(TD::Main));
        q.prepare(QStringLiteral("SELECT oMail, oText, owID, ocID, oDate FROM tOffer ORDER BY oID"));
        // If the query cannot be opened the list stays empty, which looks the same as an empty
        // queue.
        if (app().td->openQuery(q))
            for (q.first(); !q.eof(); q.next())
                out.append({q.text(QStringLiteral("oMail")), q.text(QStringLiteral("oText")), q.text(QStringLiteral("owID")),
                            q.text(QStringLiteral("ocID"))});
        return out;
    }
    // The queue and the window read "comLogin" to choose between posting at once ("1") and
    // queueing with a notice ("0").
    void setLoggedIn(bool in) { ts->setSpec(QStringLiteral("comLogin"), in ? QStringLiteral("1") : QStringLiteral("0")); }
    // The request values of one command body, decoded.
    static NameValueList values(const QByteArray &body)
    {
        NameValueList v;
        // The answer decoder splits on '&' here, so a posted request body becomes name/value
        // pairs.
        portal::decodeAnswer(body, v, '&');
        return v;
    }
    QList<Dialogs::Shown> messages() const { return Dialogs::instance().shownOfKind(QStringLiteral("message")); }
    // A dictionary text as the message window shows it ("|" a line break).
    QString shownText(const QString &key) const { return ts->getText(key).replace(u'|', u'\n'); }

    // timeCheck is declared before queue and window, so it is destroyed after both of the objects
    // that point to it.
    QTimer timeCheck;
    std::unique_ptr<OfferQueue> queue;
    std::unique_ptr<TfOffer> window;
};

TEST_F(Offers, TheAddressTakesOnlyItsOwnCharacters)
{
    struct Case {
        const char *typed;
        const char *kept;
    };
    const Case cases[] = {
        {"jan.novak@firma.cz", "jan.novak@firma.cz"},
        {"Jan_Novak-1@FIRMA.CZ", "Jan_Novak-1@FIRMA.CZ"},
        {"jan novak@firma.cz", "jannovak@firma.cz"},           // no blank
        {"jan+novak@firma.cz!", "jannovak@firma.cz"},           // no "+", no "!"
        {"a,b;c<d>e\"f'g@x.cz", "abcdefg@x.cz"},               // nothing that separates or quotes
        {"[x]@y.cz", "[x@y.cz"},                               // "[" lies in the range A to "[", "]" not
        {"novák@firma.cz", "novk@firma.cz"},                   // no letters beyond a-z
    };
    // Each case clears the edit first, so what a case keeps does not carry into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        window->mailEdit()->clear();
        typeText(window->mailEdit(), QString::fromUtf8(c.typed));
        EXPECT_EQ(window->mailEdit()->text(), QString::fromUtf8(c.kept));
    }
    // Backspace works; a pasted text keeps only what could have been typed.
    QTest::keyClick(window->mailEdit(), Qt::Key_Backspace);
    EXPECT_EQ(window->mailEdit()->text(), QStringLiteral("novk@firma.c"));
    window->mailEdit()->clear();
    QApplication::clipboard()->setText(QStringLiteral("Petr Dvořák <petr@dvorak.cz>"));
    QTest::keyClick(window->mailEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(window->mailEdit()->text(), QStringLiteral("PetrDvokpetr@dvorak.cz"));
}

TEST_F(Offers, ALongPastedTextIsCutTo5000WithAMessageAndTheBarAtItsEnd)
{
    window->messageEdit()->setPlainText(QStringLiteral("Dobrý den"));
    // The bar counts characters: "Dobrý den" is 9, one for "ý". A text under the limit shows no
    // message.
    EXPECT_EQ(window->bar()->value(), 9);
    EXPECT_EQ(window->bar()->maximum(), 5000);
    EXPECT_TRUE(messages().isEmpty());

    window->messageEdit()->clear();
    // The 6000 characters arrive in one insertion. They are cut to 5000, the bar is set to the
    // maximum and one information message follows.
    window->messageEdit()->insertPlainText(QString(6000, QLatin1Char('x')));
    EXPECT_EQ(window->messageEdit()->toPlainText().size(), 5000);
    EXPECT_EQ(window->bar()->value(), 5000);
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].caption, ts->getText(QStringLiteral("mText.Informace")));
    EXPECT_EQ(shown[0].text, shownText(QStringLiteral("fOffer.txtMessageMax")));
}

TEST_F(Offers, OkComplainsInOrderAndKeepsTheWindowOpen)
{
    // Every complaint message starts with the condition line, and each item ends in a newline. The
    // expected text is that line plus the case's items in the order listed.
    const QString condition = ts->getText(QStringLiteral("fOffer.txtCondition")) + u'\n';
    const auto t = [this](const char *key) { return ts->getText(QString::fromLatin1(key)) + u'\n'; };
    struct Case {
        const char *mail;
        const char *text;
        QString complaints;
    };
    const Case cases[] = {
        {"", "", t("fOffer.txtNoMail") + t("fOffer.txtNoMessage")},
        {"jan", "Dobrý den", t("fOffer.txtNoAt") + t("fOffer.txtNoDot")},
        {"jan@firma", "Dobrý den", t("fOffer.txtNoDot")}, // "@" without "." gets only the dot
        {"jan.firma.cz", "Dobrý den", t("fOffer.txtNoAt")},
        {"jan@firma.cz", "'\"", t("fOffer.txtNoMessage")}, // quotes alone leave no text
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mail);
        // Shown dialogs are reset for each case, so the check of exactly one message applies to
        // this case alone.
        Dialogs::instance().reset();
        window->mailEdit()->setText(QString::fromUtf8(c.mail));
        window->messageEdit()->setPlainText(QString::fromUtf8(c.text));
        window->okButton()->click();
        const auto shown = messages();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].caption, ts->getText(QStringLiteral("mText.Pozor")));
        EXPECT_EQ(shown[0].text, condition + c.complaints);
        // Result 0 means the dialog was not accepted; it stays open after a complaint.
        EXPECT_EQ(window->result(), 0);
    }
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(Offers, QuotesAreRemovedShownAndQueuedWithout)
{
    // A complaint keeps the window open; the memo shows the text without quotes already.
    window->messageEdit()->setPlainText(QStringLiteral("Vůz \"jako nový\", cena k jednání ('dohoda')."));
    // The mail is still empty, so this click only complains. The quotes are nevertheless already
    // stripped from the memo.
    window->okButton()->click();
    EXPECT_EQ(window->messageEdit()->toPlainText(), QStringLiteral("Vůz jako nový, cena k jednání (dohoda)."));
    EXPECT_TRUE(rows().isEmpty());

    window->mailEdit()->setText(QStringLiteral("jan@firma.cz"));
    window->wIDEdit()->setText(QStringLiteral("4711"));
    window->cIDEdit()->setText(QStringLiteral("c261216100000000"));
    window->messageEdit()->setPlainText(QStringLiteral("Nabízím \"vůz\" s 'garancí'"));
    window->okButton()->click();
    EXPECT_EQ(window->messageEdit()->toPlainText(), QStringLiteral("Nabízím vůz s garancí"));
    // With a valid address and text, OK accepts the dialog and queues one row. The row holds the
    // stripped text and the wID and cID from their edits.
    EXPECT_EQ(window->result(), int(QDialog::Accepted));
    const auto queued = rows();
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].mail, QStringLiteral("jan@firma.cz"));
    EXPECT_EQ(queued[0].text, QStringLiteral("Nabízím vůz s garancí"));
    EXPECT_EQ(queued[0].wID, QStringLiteral("4711"));
    EXPECT_EQ(queued[0].cID, QStringLiteral("c261216100000000"));
    // The queue stamps oDate itself; the window has no date field.
    EXPECT_FALSE(app().td->scalar(QStringLiteral("SELECT oDate FROM tOffer")).toString().isEmpty());
}

TEST_F(Offers, OfferingWhileLoggedOutQueuesAndSaysSoAndTheLoginSendsIt)
{
    setLoggedIn(false);
    // The drive runs when offerOpen shows the dialog. It checks that the window opens empty (no
    // address, bar at 0) before filling it.
    Dialogs::instance().pushDrive([](QDialog *d) {
        auto *w = qobject_cast<TfOffer *>(d);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->mailEdit()->text().isEmpty());
        EXPECT_EQ(w->bar()->value(), 0);
        w->mailEdit()->setText(QStringLiteral("kupec@example.cz"));
        w->messageEdit()->setPlainText(QStringLiteral("Dobrý den, posílám nabídku & fotky: 100% stav"));
        w->okButton()->click();
    });
    // offerOpen takes the cID first and the wID second. It returns 1 when the offer was accepted.
    EXPECT_EQ(window->offerOpen(QStringLiteral("c1"), QStringLiteral("4711")), 1);
    // Logged out, nothing is posted: the offer waits in tOffer and the messInfo notice tells the
    // user so.
    EXPECT_TRUE(commands().isEmpty());
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, shownText(QStringLiteral("fOffer.messInfo")));
    ASSERT_EQ(rows().size(), 1);

    // The login's step sends the queue: one offersend, the row gone.
    setLoggedIn(true);
    // answer queues the server's reply for the next post, here acceptance.
    answer("result=0;");
    EXPECT_TRUE(queue->sendOffers());
    ASSERT_EQ(commands().size(), 1);
    // The message is percent-encoded with blanks as "+", so "&", ":" and "%" cannot break the
    // body. The e-mail goes as typed. cid carries the wID "4711", not the cID "c1".
    EXPECT_EQ(lastBody(), "command=offersend&uid=77&msg=Dobr%fd+den%2c+pos%edl%e1m+nab%eddku+%26+fotky%3a+100%25+stav"
                          "&email=kupec@example.cz&cid=4711");
    // An accepted offer is deleted from tOffer.
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(Offers, OfferingWhileLoggedInSendsAtOnce)
{
    setLoggedIn(true);
    Dialogs::instance().pushDrive([](QDialog *d) {
        auto *w = qobject_cast<TfOffer *>(d);
        w->mailEdit()->setText(QStringLiteral("kupec@example.cz"));
        w->messageEdit()->setPlainText(QStringLiteral("Dobrý den"));
        w->okButton()->click();
    });
    EXPECT_EQ(window->offerOpen(QStringLiteral("c1"), QStringLiteral("4711")), 1);
    // Logged in, OK posts the one offer at once. Nothing is queued and no notice is shown.
    EXPECT_EQ(commands().size(), 1);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(Offers, CancelQueuesNothing)
{
    Dialogs::instance().pushDrive([](QDialog *d) {
        auto *w = qobject_cast<TfOffer *>(d);
        w->mailEdit()->setText(QStringLiteral("kupec@example.cz"));
        w->messageEdit()->setPlainText(QStringLiteral("Dobrý den"));
        w->cancelButton()->click();
    });
    // Cancel returns 0 and neither queues nor posts.
    EXPECT_EQ(window->offerOpen(QStringLiteral("c1"), QStringLiteral("4711")), 0);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_TRUE(commands().isEmpty());
}

TEST_F(Offers, ARefusedOfferStaysAndTheNextIsSentAndDeleted)
{
    ASSERT_TRUE(queue->queue({.mail = QStringLiteral("prvni@example.cz"), .text = QStringLiteral("první"),
                              .wID = QStringLiteral("11"), .cID = QStringLiteral("c11")}));
    ASSERT_TRUE(queue->queue({.mail = QStringLiteral("druhy@example.cz"), .text = QStringLiteral("druhá"),
                              .wID = QStringLiteral("12"), .cID = QStringLiteral("c12")}));
    setLoggedIn(true);
    timeCheck.start(120000);
    // The hook records the timer's state at each post. Starting the timer first makes both its
    // stop and its restart observable.
    bool timerDuringSend = true;
    client->bodyPosted = [&](const QByteArray &, const QByteArray &) { timerDuringSend = timeCheck.isActive(); };
    // The replies are used in order: the first offer is refused with 102, the second accepted.
    answer("result=102;message=bad+address");
    answer("result=0;");
    EXPECT_TRUE(queue->sendOffers());
    ASSERT_EQ(commands().size(), 2);
    EXPECT_EQ(values(commands()[0].body).value(QStringLiteral("email")), QStringLiteral("prvni@example.cz"));
    EXPECT_EQ(values(commands()[1].body).value(QStringLiteral("cid")), QStringLiteral("12"));
    const auto left = rows();
    // Only the refused offer stays queued. The accepted one is deleted, and the refusal does not
    // stop the second post.
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].mail, QStringLiteral("prvni@example.cz"));
    // The session check rests while the offers go and runs again afterwards.
    EXPECT_FALSE(timerDuringSend);
    EXPECT_TRUE(timeCheck.isActive());
    const QStringList log = app().logInfo->logLines();
    EXPECT_TRUE(log.join(u'\n').contains(ts->getText(QStringLiteral("xCom.OfferError"))));
    EXPECT_TRUE(log.join(u'\n').contains(ts->getText(QStringLiteral("xCom.OfferDone"))));

    // Nothing queued: nothing is posted.
    app().td->exec(QStringLiteral("DELETE FROM tOffer"));
    // With tOffer empty, sendOffers posts nothing and returns false.
    EXPECT_FALSE(queue->sendOffers());
    EXPECT_EQ(commands().size(), 2);
}

TEST_F(Offers, AFailedPostKeepsTheOffer)
{
    ASSERT_TRUE(queue->queue({.mail = QStringLiteral("jan@example.cz"), .text = QStringLiteral("text"),
                              .wID = QStringLiteral("11"), .cID = QStringLiteral("c11")}));
    setLoggedIn(true);
    // An empty body with HTTP status 500 makes the post itself fail.
    answer("", 500);
    // The result is pushed before the call so that the communication-error dialog raised during
    // sendOffers is answered without a user.
    Dialogs::instance().pushResult(1); // the communication error
    EXPECT_FALSE(queue->sendOffers());
    // A failed post deletes nothing; the offer waits for the next attempt.
    EXPECT_EQ(rows().size(), 1);
}

} // namespace

namespace {

// The main window as the program connects it: the login's step sends the
// waiting offers, the send button's hook opens the offer window.
class OffersInTheMainWindow : public PortalFixture
{
protected:
    void SetUp() override
    {
        PortalFixture::SetUp();
        // Replies chosen by command name. The logout reply lets the second button click end the
        // session.
        byCommand = {
            {"login", "result=0;uid=4711;name=Old+Name"},
            {"getads", "result=0;adstime=2"},
            {"getVersionInfo", "result=0;maxCars=25;maxParts=5;maxPhotos=12"},
            {"getsignlist", "nodata"},
            {"logout", "result=0;"},
        };
        // With profileDownload at "0" the login is not treated as the installation's first.
        ts->setSetting(QStringLiteral("profileDownload"), QStringLiteral("0"));
        // The main window's portal calls go through the test client, and the connected startup
        // steps are cleared with autoSend made a no-op. TearDown undoes both, so no fixture leaks
        // them into the next test.
        app().update = client.get();
        Startup::steps() = {};
        Startup::steps().autoSend = [] {};
        Program::connectPortal();
    }
    void TearDown() override
    {
        app().update = nullptr;
        Startup::steps() = {};
    }
};

TEST_F(OffersInTheMainWindow, TheLoginSendsTheWaitingOffersAfterTheCodebook)
{
    // The row is inserted directly, as an offer queued in an earlier session would be.
    insertRow("tOffer", {{"oMail", QStringLiteral("kupec@example.cz")}, {"oText", QStringLiteral("Dobrý den")},
                         {"owID", QStringLiteral("55")}, {"ocID", QStringLiteral("c1")}});
    byCommand.insert("offersend", "result=0;");
    app().main->loginButtonClick();
    const QList<QByteArray> names = commandNames();
    const qsizetype sent = names.indexOf("offersend");
    ASSERT_GE(sent, 0) << names.join(' ').toStdString();
    // The offer is sent only after the codebook (getsignlist), and only once in this login.
    EXPECT_GT(sent, names.indexOf("getsignlist"));
    EXPECT_EQ(names.count("offersend"), 1);
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT count(*) FROM tOffer")).toInt(), 0);
    app().main->loginButtonClick(); // logout
}

TEST_F(OffersInTheMainWindow, TheSendButtonsHookOpensTheOfferWindowForTheVehicle)
{
    // connectPortal installs the offer hook; without it the send button would open nothing.
    ASSERT_TRUE(app().main->hooks().offer);
    QString wID, cID;
    Dialogs::instance().pushDrive([&](QDialog *d) {
        auto *w = qobject_cast<TfOffer *>(d);
        ASSERT_NE(w, nullptr);
        wID = w->wIDEdit()->text();
        cID = w->cIDEdit()->text();
        EXPECT_EQ(w->windowTitle(), ts->getText(QStringLiteral("fOffer.Caption")));
        w->cancelButton()->click();
    });
    // The hook takes the cID first and the wID second: "c7" lands in the cID edit and "4712" in
    // the wID edit. Cancel leaves nothing queued.
    app().main->hooks().offer(QStringLiteral("c7"), QStringLiteral("4712"));
    EXPECT_EQ(wID, QStringLiteral("4712"));
    EXPECT_EQ(cID, QStringLiteral("c7"));
}

} // namespace
