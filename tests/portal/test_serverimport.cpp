// The partner-portal accounts sent before an upload run (exportparams) and
// the server import: its start, the polling of its percent and the restore at 100 %.
#include "portalfixture.h"

#include "output/tfshow.h"
#include "portal/serverimport.h"

#include <QSqlQuery>
#include <QTest>

namespace {

std::string s(const QString &t)
{
    return t.toStdString();
}

// Fixture that wires a ServerImport to the fixture's client and settings, a TfShow used as the
// progress window and a local main window. The restore callback only counts its calls, so a test
// can check it ran exactly once.
class ServerImportTest : public PortalFixture
{
protected:
    void SetUp() override
    {
        PortalFixture::SetUp();
        // The progress window is created before the import, because the import is handed its raw
        // pointer.
        show = std::make_unique<TfShow>();
        import = std::make_unique<ServerImport>(ServerImport::Services{.client = client.get(),
                                                                       .ts = ts,
                                                                       .td = app().td,
                                                                       .info = app().info,
                                                                       .logInfo = app().logInfo,
                                                                       .show = show.get(),
                                                                       .mainWindow = &mainWindow,
                                                                       .restore = [this] { ++restores; }});
        // Every importcheck poll carries this uid; the tests expect it as uid=77.
        client->setSpe(QStringLiteral("uid"), QStringLiteral("77"));
    }

    // An account row; the Used copies as given (protected like the password).
    void account(const char *id, const QString &login, const QString &password, const QString &usedLogin = {},
                 const QString &usedPassword = {}, int order = 0)
    {
        // Both passwords are stored protected and the four param columns empty. A row whose login
        // and password equal their Used copies is treated as unchanged by sendExportParams.
        insertRow("cSrvExport", {{"expID", QString::fromLatin1(id)},
                                 {"expLogin", login},
                                 {"expPass", secrets::protect(password)},
                                 {"expParam1", QString()},
                                 {"expParam2", QString()},
                                 {"expUsedLogin", usedLogin},
                                 {"expUsedPass", secrets::protect(usedPassword)},
                                 {"expUsedParam1", QString()},
                                 {"expUsedParam2", QString()},
                                 {"expOrd", order}});
    }
    // The column name is spliced into the SQL text, so pass only fixed column names; the id is
    // bound as a parameter.
    QString used(const char *column, const char *id)
    {
        return app().td->scalar(QStringLiteral("SELECT %1 FROM cSrvExport WHERE expID = ?").arg(QLatin1String(column)),
                                {QString::fromLatin1(id)}).toString();
    }

    // The tests read its enabled state: it is disabled while an import runs and enabled again by
    // the restore.
    QWidget mainWindow;
    std::unique_ptr<TfShow> show;
    std::unique_ptr<ServerImport> import;
    int restores = 0;
};

// The first row's Used copies equal its current values, so the first run sends only the command.
// Two changed rows then go out, and a third run finds nothing changed.
TEST_F(ServerImportTest, ExportParamsSendsOnlyChangedAccountsAndTheCommandAloneWhenNone)
{
    account("AUTOTIP", QStringLiteral("same"), QStringLiteral("pw"), QStringLiteral("same"), QStringLiteral("pw"), 0);
    import->sendExportParams();
    EXPECT_EQ(lastBody(), "command=exportparams");

    // A password with the request's own separators travels form-encoded like
    // every value; a login without a password goes as "login|".
    account("DRV", QStringLiteral("jan novák"), QStringLiteral("a&b=c%d;e|f"), QString(), QString(), 1);
    // The login differs from its Used copy "old", so this row is sent even though its password is
    // empty.
    account("SAUTO", QStringLiteral("only-login"), QString(), QStringLiteral("old"), QString(), 2);
    import->sendExportParams();
    // Worked example: the DRV pair is joined as login|password and then form-encoded, so a space
    // becomes "+", "|" becomes %7c, "&" %26, "=" %3d, "%" %25 and ";" %3b. Rows follow expOrd (1,
    // then 2), and the unchanged AUTOTIP row is absent.
    EXPECT_EQ(lastBody(), "command=exportparams&export.DRV=jan+nov%e1k%7ca%26b%3dc%25d%3be%7cf&export.SAUTO=only-login%7c");
    // Taken: every row's Used copies are the current values, the password still protected.
    EXPECT_EQ(s(used("expUsedLogin", "DRV")), "jan novák");
    // The Used password is kept protected, so it is revealed before being compared.
    EXPECT_TRUE(secrets::isProtected(used("expUsedPass", "DRV")));
    EXPECT_EQ(s(secrets::reveal(used("expUsedPass", "DRV"))), "a&b=c%d;e|f");
    EXPECT_EQ(s(used("expUsedLogin", "SAUTO")), "only-login");
    import->sendExportParams();
    EXPECT_EQ(lastBody(), "command=exportparams");
}

// Both a result code the server refuses and a body that is no name=value text must leave the Used
// password at "old".
TEST_F(ServerImportTest, ARefusedOrFailedExportParamsKeepsTheUsedCopies)
{
    account("DRV", QStringLiteral("jan"), QStringLiteral("new"), QStringLiteral("jan"), QStringLiteral("old"));
    for (const QByteArray &refusal : {QByteArray("result=105;"), QByteArray("no answer")}) {
        answer(refusal);
        import->sendExportParams();
        // The Used copies were not updated, so every attempt sends the same account.
        EXPECT_EQ(lastBody(), "command=exportparams&export.DRV=jan%7cnew") << refusal.constData();
        EXPECT_EQ(s(secrets::reveal(used("expUsedPass", "DRV"))), "old") << refusal.constData();
    }
    // The next run sends the same account again.
    import->sendExportParams();
    // This run is given no refusal. The same account goes out once more, and only now does its
    // Used password become "new".
    EXPECT_EQ(lastBody(), "command=exportparams&export.DRV=jan%7cnew");
    EXPECT_EQ(s(secrets::reveal(used("expUsedPass", "DRV"))), "new");
}

TEST_F(ServerImportTest, TheDiagnosticViewAndRawRequestHideThePartnerPassword)
{
    account("DRV", QStringLiteral("jan"), QStringLiteral("Secret&1"));
    import->sendExportParams();
    // Masking the whole body drops the password but keeps the login and its "|" separator.
    const QByteArray masked = portal::maskedWireText(lastBody());
    EXPECT_FALSE(masked.contains("Secret"));
    EXPECT_TRUE(masked.contains("export.DRV=jan%7c"));
    // Each request field is also masked on its own, as the raw-request list shows it.
    for (const auto &[name, value] : client->requestList())
        EXPECT_FALSE(portal::maskedValue(name, value).contains(QStringLiteral("Secret")));
}

TEST_F(ServerImportTest, AMissingAccountShowsImportNoNameAndStartsNothing)
{
    account("OTHER", QStringLiteral("x"), QStringLiteral("y"));
    account("DRV", QString(), QString());
    // There are two ways an account can be missing: no row for the channel at all, or a row with
    // an empty login.
    for (const char *channel : {"MISSING", "DRV"}) {
        const qsizetype before = commands().size();
        const qsizetype shown = messages().size();
        EXPECT_FALSE(import->serverImportStart(QString::fromLatin1(channel))) << channel;
        EXPECT_EQ(commands().size(), before) << channel;
        ASSERT_EQ(messages().size(), shown + 1) << channel;
        EXPECT_TRUE(messages().last().text.startsWith(QStringLiteral("Pro převzetí inzerátů chybí"))) << channel;
        EXPECT_TRUE(mainWindow.isEnabled());
    }
}

// A result of 0 or 1 counts as started and is followed at once by a poll; result 7 is a refusal.
TEST_F(ServerImportTest, StartCountsResultOneAsStartedAndPollsAtOnce)
{
    account("DRV", QStringLiteral("jan"), QString());
    struct Case {
        const char *answer;
        bool started;
    } cases[] = {{"result=0;", true}, {"result=1;", true}, {"result=7;", false}};
    for (const Case &c : cases) {
        // byCommand answers by command name, so the start and the poll get their own answers in
        // every case.
        byCommand.insert("importstart", c.answer);
        byCommand.insert("importcheck", "result=0;percent=20");
        const qsizetype before = commands().size();
        EXPECT_EQ(import->serverImportStart(QStringLiteral("DRV")), c.started) << c.answer;
        // mid(before) keeps only the requests this case sent.
        const QList<TestHttpServer::Request> sent = commands().mid(before);
        ASSERT_GE(sent.size(), 1) << c.answer;
        EXPECT_EQ(sent.at(0).body, "command=importstart&export.DRV=jan%7c") << c.answer;
        // The channel is stored as importType before the answer is checked, so it is set even on a
        // refusal.
        EXPECT_EQ(s(client->spe(QStringLiteral("importType"))), "DRV");
        if (!c.started) {
            // On a refusal only the start request goes out, no poll follows, and the progress
            // window stays hidden.
            EXPECT_EQ(sent.size(), 1) << c.answer;
            // A refusal is said, not left looking like a menu entry that does nothing.
            ASSERT_FALSE(messages().isEmpty());
            EXPECT_EQ(s(messages().last().text), s(ts->getText(QStringLiteral("mInfo.importRefused"))));
            EXPECT_FALSE(show->isVisible());
            continue;
        }
        ASSERT_EQ(sent.size(), 2) << c.answer;
        // The poll names the channel with the value 1 and adds the uid.
        EXPECT_EQ(sent.at(1).body, "command=importcheck&export.DRV=1&uid=77") << c.answer;
        EXPECT_TRUE(show->isVisible()) << c.answer;
        EXPECT_EQ(show->windowTitle(), QStringLiteral("Převzetí inzerátů z partnerského portálu")) << c.answer;
        EXPECT_FALSE(mainWindow.isEnabled()) << c.answer;
        EXPECT_TRUE(import->timeImport().isActive()) << c.answer;
        // After the checks, each started case closes the progress and stops the timer so the next
        // case starts from a closed window.
        EXPECT_EQ(import->timeImport().interval(), 5000);
        import->importProgress(false);
        import->timeImport().stop();
    }
}

TEST_F(ServerImportTest, APollEndsAtOneHundredPercentOrOnAFaultAndGoesOnOtherwise)
{
    // Traced cases: 40 keeps polling. Exactly 100 stops the timer and runs the restore. 150 is not
    // 100, so polling goes on. A missing or non-numeric percent stops polling with no restore and
    // no message. A refused result with 100 stops without restoring and shows the form-decoded
    // reason.
    struct Case {
        const char *answer;
        bool polling;  // the next poll is waiting
        bool restored; // the restore ran, the progress window is gone
        const char *said; // the reason shown for a refused poll, null for none
    } cases[] = {
        {"result=0;percent=40", true, false, nullptr},
        {"result=0;percent=100", false, true, nullptr},
        {"result=0;percent=150", true, false, nullptr},
        {"result=0;", false, false, nullptr},
        {"result=0;percent=abc", false, false, nullptr},
        {"result=109;reason=the+listing+is+not+a+usable+feed;percent=100", false, false, "the listing is not a usable feed"},
    };
    for (const Case &c : cases) {
        restores = 0;
        const qsizetype shown = messages().size();
        import->importProgress(true);
        // The progress window was opened just before, so each poll starts from the state a running
        // import is in.
        byCommand.insert("importcheck", c.answer);
        import->serverImportPoll();
        EXPECT_EQ(import->timeImport().isActive(), c.polling) << c.answer;
        EXPECT_EQ(restores, c.restored ? 1 : 0) << c.answer;
        // Only 100 % closes the window; a failed poll leaves it to its end button.
        EXPECT_EQ(show->isVisible(), !c.restored) << c.answer;
        // The main window is enabled again only by the restore path; a failed poll leaves it
        // disabled.
        EXPECT_EQ(mainWindow.isEnabled(), c.restored) << c.answer;
        if (c.said) {
            ASSERT_EQ(messages().size(), shown + 1) << c.answer;
            EXPECT_TRUE(messages().last().text.endsWith(QLatin1String(c.said))) << c.answer;
        } else {
            EXPECT_EQ(messages().size(), shown) << c.answer;
        }
        import->timeImport().stop();
        import->importProgress(false);
    }
}

// The answers queued with answer() are consumed in order. The poll made at start gets 0, and the
// timer's polls get 55 and then 100.
TEST_F(ServerImportTest, TheTimerPollsUntilTheImportIsDone)
{
    account("DRV", QStringLiteral("jan"), QStringLiteral("pw"));
    import->timeImport().setInterval(10);
    byCommand.insert("importstart", "result=0;");
    answer("result=0;percent=0");
    answer("result=0;percent=55");
    answer("result=0;percent=100");
    ASSERT_TRUE(import->serverImportStart(QStringLiteral("DRV")));
    // Waits up to 5 s while processing events, so the 10 ms timer can fire.
    QTRY_COMPARE_WITH_TIMEOUT(restores, 1, 5000);
    EXPECT_FALSE(show->isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_FALSE(import->timeImport().isActive());
    // The timer stops at 100, so no fifth request follows.
    EXPECT_EQ(commands().size(), 4); // importstart and three polls
}

} // namespace
