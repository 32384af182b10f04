// The web view over a local HTTP server, postToBrowser and the page window TfWeb.
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/webview.h"
#include "portal/tfweb.h"
#include "support/httpserver.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QImage>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

// Czech text full of accented letters. Windows-1250 and UTF-8 encode these letters as different
// bytes, so a page decoded with the wrong charset no longer equals this string.
const QString kCzech = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy");

// Each test gets a fresh local HTTP server. The load helper wraps one load and checks that it ends
// with a single loadFinished signal.
class WebViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The shared dialog recorder is reset before every test, because the TfWeb tests count the
        // dialogs it records as shown.
        Dialogs::instance().reset();
        // An assertion in SetUp ends the test at once if the local server cannot start listening.
        ASSERT_TRUE(server.start());
    }

    // Loads and waits; the view reports the load exactly once.
    bool load(WebView &view, const std::function<void()> &go)
    {
        // The spy exists before go() runs, so a loadFinished emitted while go() is still running
        // is counted too.
        QSignalSpy finished(&view, &WebView::loadFinished);
        go();
        // The result of waitForLoad is what the callers assert on. Failing loads make it false,
        // and 10 seconds is the upper bound.
        const bool ok = view.waitForLoad(10000);
        EXPECT_FALSE(view.isLoading());
        // Every load reports loadFinished exactly once, whether it succeeds, fails or passes
        // through a redirect.
        EXPECT_EQ(finished.count(), 1);
        return ok;
    }

    TestHttpServer server;
};

// A plain GET: the title and body entities are decoded, the visible text loses its tags, and the
// raw HTML stays available.
TEST_F(WebViewTest, GetShowsThePageAsText)
{
    server.on(QStringLiteral("/page"), [](const TestHttpServer::Request &) {
        return TestHttpServer::html("<html><head><title>Nab&iacute;dka</title></head><body>"
                                    "<h1>Vozy</h1><p>A&amp;B&nbsp;C</p><ul><li>první</li><li>druhý</li></ul>"
                                    "<script>var x = 1;</script></body></html>");
    });
    WebView view;
    QSignalSpy started(&view, &WebView::loadStarted);
    QSignalSpy complete(&view, &WebView::documentComplete);
    // The query stays part of view.url(). The server receives it apart from the path, as checked
    // below.
    ASSERT_TRUE(load(view, [&] { view.navigate(server.url(QStringLiteral("/page?x=1"))); }));
    EXPECT_EQ(started.count(), 1);
    ASSERT_EQ(complete.count(), 1);
    EXPECT_EQ(view.url(), server.url(QStringLiteral("/page?x=1")));
    EXPECT_EQ(view.httpStatus(), 200);
    EXPECT_TRUE(view.errorString().isEmpty());
    EXPECT_EQ(view.title(), QStringLiteral("Nabídka"));
    const QString text = view.pageText();
    EXPECT_TRUE(text.contains(QStringLiteral("Vozy"))) << text.toStdString();
    // The entity &amp; becomes '&' and &nbsp; becomes an ordinary space in the page text.
    EXPECT_TRUE(text.contains(QStringLiteral("A&B C"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("první"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("<p>")));
    EXPECT_TRUE(view.pageHtml().contains(QStringLiteral("<h1>Vozy</h1>")));

    // The page triggers no request besides its own.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, QStringLiteral("/page"));
    EXPECT_EQ(requests[0].query, "x=1");
}

// POST sends the body bytes exactly as given. The content type is form-urlencoded unless a
// Content-Type header overrides it.
TEST_F(WebViewTest, PostSendsBodyContentTypeAndExtraHeaders)
{
    server.on(QStringLiteral("/form"), [](const TestHttpServer::Request &r) {
        return TestHttpServer::html("<p>got " + r.body + "</p>");
    });
    struct Case {
        const char *name;
        QByteArray body;
        WebView::Headers headers;
        QByteArray expectedType;
    };
    // The Windows-1250 bytes and the literal %2c must reach the server unchanged, which shows the
    // body is not encoded again.
    const QByteArray czech = cp1250::fromUnicode(QStringLiteral("jméno=Škoda&x=a%2cb"));
    const Case cases[] = {
        {"plain form", "a=1&b=two+words", {{"X-Test", "ano"}}, "application/x-www-form-urlencoded"},
        {"cp1250 bytes", czech, {{"X-Test", "ano"}}, "application/x-www-form-urlencoded"},
        {"type from a header", "<x/>", {{"Content-Type", "text/xml"}, {"X-Test", "ano"}}, "text/xml"},
        {"empty body", "", {{"X-Test", "ano"}}, "application/x-www-form-urlencoded"},
    };
    // Each case gets a new view and an empty request log, so requests[0] is always that case's
    // POST.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        WebView view;
        ASSERT_TRUE(load(view, [&] { view.post(server.url(QStringLiteral("/form")), c.body, c.headers); }));
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].body, c.body);
        EXPECT_EQ(requests[0].contentType(), c.expectedType);
        // The header is looked up in lower case, so header names compare regardless of case.
        EXPECT_EQ(requests[0].header("x-test"), "ano");
        // Content-Length counts bytes: 15 for "a=1&b=two+words" and 0 for the empty body.
        EXPECT_EQ(requests[0].header("content-length").toInt(), c.body.size());
    }
}

// A 302 answer to a POST is followed automatically, and the view ends up on the redirect target.
TEST_F(WebViewTest, RedirectIsFollowedToTheFinalPage)
{
    server.on(QStringLiteral("/old"), [](const TestHttpServer::Request &) {
        return TestHttpServer::redirect("/new?from=old", 302);
    });
    server.on(QStringLiteral("/new"), [](const TestHttpServer::Request &) {
        return TestHttpServer::html("<p>target page</p>");
    });
    WebView view;
    ASSERT_TRUE(load(view, [&] { view.post(server.url(QStringLiteral("/old")), "a=1"); }));
    // view.url() reports the final address, including the query the redirect added.
    EXPECT_EQ(view.url(), server.url(QStringLiteral("/new?from=old")));
    EXPECT_EQ(view.pageText(), QStringLiteral("target page"));
    const auto requests = server.requests();
    // There are two requests: the original POST, then a GET to the new location.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[1].path, QStringLiteral("/new"));
    EXPECT_EQ(requests[1].method, "GET");
}

// Cookies are kept by the network manager, not by the view, so views that share one manager share
// its cookies.
TEST_F(WebViewTest, CookieOfOneAnswerTravelsWithTheNextRequestOfTheSharedManager)
{
    server.on(QStringLiteral("/login"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r = TestHttpServer::html("<p>in</p>");
        r.setCookies = {"sid=abc123; Path=/", "lang=cz"};
        return r;
    });
    server.on(QStringLiteral("/next"), [](const TestHttpServer::Request &r) {
        return TestHttpServer::html("<p>sid " + r.cookies.value(QStringLiteral("sid")).toUtf8() + "</p>");
    });
    QNetworkAccessManager shared;
    // The second constructor argument is the manager the view loads through.
    WebView first(nullptr, &shared);
    WebView second(nullptr, &shared);
    EXPECT_EQ(second.manager(), &shared);
    ASSERT_TRUE(load(first, [&] { first.navigate(server.url(QStringLiteral("/login"))); }));
    ASSERT_TRUE(load(second, [&] { second.post(server.url(QStringLiteral("/next")), "x=1"); }));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    // The first request goes out with no cookies. Both cookies set by its answer travel with the
    // second view's POST.
    EXPECT_TRUE(requests[0].cookies.isEmpty());
    EXPECT_EQ(requests[1].cookies.value(QStringLiteral("sid")), QStringLiteral("abc123"));
    EXPECT_EQ(requests[1].cookies.value(QStringLiteral("lang")), QStringLiteral("cz"));
    EXPECT_EQ(second.pageText(), QStringLiteral("sid abc123"));

    // A view with its own manager does not see them.
    WebView own;
    ASSERT_TRUE(load(own, [&] { own.navigate(server.url(QStringLiteral("/next"))); }));
    // The last logged request is the one made by `own`, and it carries neither cookie.
    EXPECT_TRUE(server.requests().last().cookies.isEmpty());
}

// Order of charset sources: the Content-Type header first, then a meta tag, then a byte order
// mark. Without any of them the page is read as UTF-8.
TEST_F(WebViewTest, PageIsDecodedByItsCharset)
{
    struct Case {
        const char *name;
        QByteArray contentType;
        QByteArray body;
    };
    const QByteArray win = cp1250::fromUnicode(kCzech);
    const QByteArray utf8 = kCzech.toUtf8();
    const Case cases[] = {
        {"header windows-1250", "text/html; charset=windows-1250", "<p>" + win + "</p>"},
        {"header quoted, upper case", "text/html; Charset=\"WINDOWS-1250\"", "<p>" + win + "</p>"},
        {"meta charset", "text/html", "<html><head><meta charset=\"windows-1250\"></head><body><p>" + win + "</p></body></html>"},
        {"meta http-equiv", "text/html",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1250\"></head><body>" + win + "</body></html>"},
        {"header beats meta", "text/html; charset=utf-8", "<head><meta charset=\"windows-1250\"></head><p>" + utf8 + "</p>"},
        {"utf-8 header", "text/html; charset=utf-8", "<p>" + utf8 + "</p>"},
        {"no charset at all", "text/html", "<p>" + utf8 + "</p>"},
        {"utf-8 with byte order mark", "text/html", "\xEF\xBB\xBF<p>" + utf8 + "</p>"},
        {"plain text windows-1250", "text/plain; charset=cp1250", win},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The handler for /cs is set anew for each case and captures the case by value.
        server.on(QStringLiteral("/cs"), [c](const TestHttpServer::Request &) {
            return TestHttpServer::text(c.body, c.contentType);
        });
        WebView view;
        ASSERT_TRUE(load(view, [&] { view.navigate(server.url(QStringLiteral("/cs"))); }));
        // Only trimmed text is compared, so whitespace around the paragraph does not matter. Every
        // case must give back the same letters.
        EXPECT_EQ(view.pageText().trimmed(), kCzech) << view.pageText().toStdString();
    }
}

// Five kinds of failure, each a different way a load can go wrong: error status with a body, error
// status without one, refused connection, time-out, and unsupported scheme.
TEST_F(WebViewTest, FailedLoadsReportFalseWithAnError)
{
    server.on(QStringLiteral("/missing"), [](const TestHttpServer::Request &) {
        // A 404 still counts as a failed load, but its error page is shown as the page text.
        return TestHttpServer::html("<p>Stránka nenalezena</p>", 404);
    });
    server.on(QStringLiteral("/broken"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r;
        r.status = 500;
        r.body.clear();
        return r;
    });
    server.on(QStringLiteral("/slow"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r = TestHttpServer::html("<p>late</p>");
        // The 5-second delay is far above the 400 ms time-out set below, so this case can only end
        // by timing out.
        r.delayMs = 5000;
        return r;
    });
    // A port that nobody listens on.
    QTcpServer probe;
    // Listening on port 0 picks a free port. Closing the listener right away leaves a port that
    // refuses connections.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();

    struct Case {
        const char *name;
        QUrl url;
        int status;
        QString text; // shown page text
    };
    const Case cases[] = {
        {"404 with an error page", server.url(QStringLiteral("/missing")), 404, QStringLiteral("Stránka nenalezena")},
        {"500 without a body", server.url(QStringLiteral("/broken")), 500, QString()},
        {"refused connection", QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)), 0, QString()},
        {"time-out", server.url(QStringLiteral("/slow")), 0, QString()},
        {"unknown scheme", QUrl(QStringLiteral("gopher://127.0.0.1/")), 0, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WebView view;
        // The page starts with old content, so each case checks that a failed load does not leave
        // "old" behind.
        view.setHtml(QStringLiteral("<p>old</p>"));
        // With a 400 ms time-out, the 4-second limit below proves the slow case ended by time-out
        // and not by the delayed answer.
        view.setTimeout(400);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(load(view, [&] { view.navigate(c.url); }));
        EXPECT_LT(clock.elapsed(), 4000);
        EXPECT_FALSE(view.lastLoadOk());
        EXPECT_FALSE(view.errorString().isEmpty());
        // The status is 0 when no HTTP answer arrived: refused, timed out or unknown scheme.
        EXPECT_EQ(view.httpStatus(), c.status);
        EXPECT_EQ(view.pageText(), c.text);
    }
}

// A second navigate cancels the first without reporting it. stop() ends a load at once and reports
// it as failed.
TEST_F(WebViewTest, NewLoadReplacesARunningOneAndStopEndsIt)
{
    server.on(QStringLiteral("/slow"), [](const TestHttpServer::Request &) {
        TestHttpServer::Response r = TestHttpServer::html("<p>slow</p>");
        r.delayMs = 3000;
        return r;
    });
    server.on(QStringLiteral("/fast"), [](const TestHttpServer::Request &) { return TestHttpServer::html("<p>fast</p>"); });
    WebView view;
    QSignalSpy finished(&view, &WebView::loadFinished);
    view.navigate(server.url(QStringLiteral("/slow")));
    // The /slow load is dropped in favour of /fast, so both calls together produce one
    // loadFinished.
    view.navigate(server.url(QStringLiteral("/fast")));
    EXPECT_TRUE(view.waitForLoad(5000));
    EXPECT_EQ(view.pageText(), QStringLiteral("fast"));
    ASSERT_EQ(finished.count(), 1);

    view.navigate(server.url(QStringLiteral("/slow")));
    EXPECT_TRUE(view.isLoading());
    // stop() works synchronously: isLoading is false and loadFinished has fired before stop()
    // returns.
    view.stop();
    EXPECT_FALSE(view.isLoading());
    ASSERT_EQ(finished.count(), 2);
    // The first argument of loadFinished is the success flag, and it is false after stop().
    EXPECT_FALSE(finished.last().at(0).toBool());
    // No stale page stays behind a load that did not arrive.
    EXPECT_EQ(view.pageText(), QString());
}

// A target for QDesktopServices::setUrlHandler that records URLs instead of opening them outside
// the program.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // URLs in the order they were handed over.
    QList<QUrl> urls;
public slots:
    // A slot, because QDesktopServices calls it by the name "open".
    void open(const QUrl &url) { urls.append(url); }
};

// Relative links load in the view through its own manager, pictures are fetched the same way, and
// links with other schemes go to QDesktopServices.
TEST_F(WebViewTest, LinksLoadInTheViewAndOtherSchemesGoOutside)
{
    server.on(QStringLiteral("/dir/first"), [](const TestHttpServer::Request &) {
        // The relative href "second" resolves against /dir/first to /dir/second. The picture path
        // is absolute from the server root.
        return TestHttpServer::html("<p><a href=\"second\">dál</a> <img src=\"/pic.png\"></p>");
    });
    server.on(QStringLiteral("/dir/second"), [](const TestHttpServer::Request &) {
        return TestHttpServer::html("<p>second page</p>");
    });
    QByteArray png;
    {
        // A red 12x8 PNG built in memory. Its size is checked after it has loaded into the
        // document.
        QImage picture(12, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    server.on(QStringLiteral("/pic.png"), [png](const TestHttpServer::Request &) {
        return TestHttpServer::text(png, "image/png");
    });
    WebView view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(load(view, [&] { view.navigate(server.url(QStringLiteral("/dir/first"))); }));
    // Pictures come through the same manager and land in the document.
    QTextDocument *doc = view.browser()->document();
    const QUrl picture(QStringLiteral("/pic.png"));
    QElapsedTimer clock;
    clock.start();
    // The picture arrives after loadFinished, so the loop polls the document's resource for up to
    // 5 seconds.
    while (doc->resource(QTextDocument::ImageResource, picture).isNull() && clock.elapsed() < 5000)
        QTest::qWait(10);
    EXPECT_EQ(doc->resource(QTextDocument::ImageResource, picture).value<QImage>().size(), QSize(12, 8));
    // Two requests: the page and the picture.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests().last().path, QStringLiteral("/pic.png"));

    // Emitting anchorClicked acts like a click on the link.
    ASSERT_TRUE(load(view, [&] { emit view.browser()->anchorClicked(QUrl(QStringLiteral("second"))); }));
    EXPECT_EQ(view.url(), server.url(QStringLiteral("/dir/second")));
    EXPECT_EQ(view.pageText(), QStringLiteral("second page"));

    UrlCatcher catcher;
    // The mailto handler points at the catcher only for the one emitted click and is removed right
    // after.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    emit view.browser()->anchorClicked(QUrl(QStringLiteral("mailto:prodej@example.cz")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl(QStringLiteral("mailto:prodej@example.cz")));
    // Handing the mailto link outside starts no load and leaves the current page in place.
    EXPECT_FALSE(view.isLoading());
    EXPECT_EQ(view.url(), server.url(QStringLiteral("/dir/second")));
}

// A widget that records the button of each press event that reaches it.
class ClickCounter : public QWidget
{
public:
    QList<Qt::MouseButton> pressed;

protected:
    void mousePressEvent(QMouseEvent *e) override { pressed.append(e->button()); }
};

// install() is given no widget, yet it stops the right press on this one. After remove(), right
// presses get through again.
TEST(RightButtonBlockerTest, SwallowsRightClicksOnlyWhileInstalled)
{
    ClickCounter widget;
    widget.resize(50, 50);
    RightButtonBlocker blocker;
    blocker.install();
    QTest::mousePress(&widget, Qt::RightButton);
    QTest::mousePress(&widget, Qt::LeftButton);
    // The right press is swallowed and the left press passes.
    EXPECT_EQ(widget.pressed, QList<Qt::MouseButton>({Qt::LeftButton}));
    blocker.remove();
    QTest::mousePress(&widget, Qt::RightButton);
    EXPECT_EQ(widget.pressed, QList<Qt::MouseButton>({Qt::LeftButton, Qt::RightButton}));
}

// postToBrowserData adds the cookies only when the flag is set. Values are not encoded; they are
// converted to Windows-1250 bytes.
TEST(PostToBrowserDataTest, CookiesAreAppendedOnlyWithTheFlag)
{
    const PortalCookies cookies = {{QStringLiteral("PHPSESSID"), QStringLiteral("x1")}, {QStringLiteral("b"), QStringLiteral("2")}};
    struct Case {
        const char *name;
        QString data;
        bool withCookies;
        PortalCookies cookies;
        QByteArray expected;
    };
    // With the flag, "vin=ABC&ts=1" becomes "vin=ABC&ts=1&PHPSESSID=x1&b=2". With the flag and no
    // cookies, only the '&' separator is added: "uid=7&".
    const Case cases[] = {
        {"no flag", QStringLiteral("vin=ABC&ts=1"), false, cookies, "vin=ABC&ts=1"},
        {"flag and cookies", QStringLiteral("vin=ABC&ts=1"), true, cookies, "vin=ABC&ts=1&PHPSESSID=x1&b=2"},
        {"flag without cookies", QStringLiteral("uid=7"), true, {}, "uid=7&"},
        {"values as they stand, Windows-1250", QStringLiteral("model=Škoda Fabia 1,4"), false, {},
         "model=\x8a" "koda Fabia 1,4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(postToBrowserData(c.data, c.withCookies, c.cookies), c.expected);
    }
}

// textBetween returns the text after the first begin marker up to the following end marker,
// keeping whitespace and line breaks. It returns empty when either marker is missing or the end
// marker only comes before the begin marker.
TEST(TfWebTextBetweenTest, FindsTheTextBetweenTheMarkers)
{
    const QString b = QStringLiteral("**VINRESULT**");
    const QString e = QStringLiteral("**VINRESULTEND**");
    struct Case {
        const char *name;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"both", QStringLiteral("Výsledek: **VINRESULT**OK - nehlášeno**VINRESULTEND** konec"), QStringLiteral("OK - nehlášeno")},
        {"kept exactly", QStringLiteral("**VINRESULT** a\nb **VINRESULTEND**"), QStringLiteral(" a\nb ")},
        {"empty between", QStringLiteral("**VINRESULT****VINRESULTEND**"), QString()},
        {"no begin", QStringLiteral("OK**VINRESULTEND**"), QString()},
        {"no end", QStringLiteral("**VINRESULT**OK"), QString()},
        {"end only before begin", QStringLiteral("**VINRESULTEND** **VINRESULT**OK"), QString()},
        {"nothing", QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TfWeb::textBetween(c.text, b, e), c.expected);
    }
}

// findChildren searches the whole tree below the window, so a blocker anywhere inside counts if it
// is installed.
bool blockerInstalled(QObject *window)
{
    const auto blockers = window->findChildren<RightButtonBlocker *>();
    return std::any_of(blockers.cbegin(), blockers.cend(), [](const RightButtonBlocker *b) { return b->isInstalled(); });
}

// Adds a /vin page declared as Windows-1250. It echoes the first 20 bytes of the body and wraps
// the result text in the VIN markers.
class TfWebTest : public WebViewTest
{
protected:
    void SetUp() override
    {
        WebViewTest::SetUp();
        server.on(QStringLiteral("/vin"), [](const TestHttpServer::Request &r) {
            TestHttpServer::Response page = TestHttpServer::text(
                "<html><head><title>Kontrola VIN</title></head><body><h2>Kontrola</h2>"
                "<p>VIN: " + r.body.left(20) + "</p><div>**VINRESULT**" + cp1250::fromUnicode(QStringLiteral("Vozidlo není hlášeno jako odcizené"))
                    + "**VINRESULTEND**</div></body></html>",
                "text/html; charset=windows-1250");
            // A query containing "slow" delays the answer by 300 ms, which gives the test of the
            // accepted end a load still in progress.
            page.delayMs = r.query.contains("slow") ? 300 : 0;
            return page;
        });
    }
    const QString result = QStringLiteral("Vozidlo není hlášeno jako odcizené");
};

// postToBrowser loads the page in the hidden window. Its text can be read without the window ever
// being shown.
TEST_F(TfWebTest, PostToBrowserExposesThePageTextWithoutShowing)
{
    TfWeb web;
    const QString data = QStringLiteral("vin=TMBJJ7NE0F0123456&cuid=15&model=Octavia Combi&ts=101520123");
    web.postToBrowser(server.url(QStringLiteral("/vin")).toString(), data);
    ASSERT_TRUE(web.webPg()->waitForLoad(10000));
    EXPECT_FALSE(web.isVisible());
    EXPECT_EQ(TfWeb::textBetween(web.pageText(), QStringLiteral("**VINRESULT**"), QStringLiteral("**VINRESULTEND**")), result);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    // The data is plain ASCII, so its Latin-1 bytes are the body as sent. The spaces inside values
    // travel unencoded.
    EXPECT_EQ(requests[0].body, data.toLatin1());
    EXPECT_EQ(requests[0].contentType(), "application/x-www-form-urlencoded");
    // Content-Length equals the character count because every character is one byte.
    EXPECT_EQ(requests[0].header("content-length"), QByteArray::number(data.size()));
    // postToBrowser is called without the cookie flag, so no cookies go out.
    EXPECT_TRUE(requests[0].cookies.isEmpty());
}

TEST_F(TfWebTest, WindowEndsOnlyByItsButtons)
{
    struct Case {
        const char *name;
        const char *button;
        int expected;
    };
    // The OK button ends showPage with 1, the back button with 0.
    const Case cases[] = {{"OK", "btnOK", 1}, {"back", "btnBack", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Dialogs::instance().reset();
        TfWeb web;
        web.postToBrowser(server.url(QStringLiteral("/vin")).toString(), QStringLiteral("vin=X"));
        ASSERT_TRUE(web.webPg()->waitForLoad(10000));
        bool stayedOpen = false;
        bool blocking = false;
        QSize client;
        QString caption;
        // The queued drive gets the dialog once showPage shows it. It records the dialog's size,
        // caption and blocker state, then tries the ways of closing it.
        Dialogs::instance().pushDrive([&](QDialog *dialog) {
            client = dialog->size();
            caption = dialog->windowTitle();
            blocking = blockerInstalled(dialog);
            // Escape and a close request are refused.
            QTest::keyClick(dialog, Qt::Key_Escape);
            // A close request is refused too, so the dialog is still visible afterwards.
            dialog->close();
            stayedOpen = dialog->isVisible();
            // Only a button click ends the dialog.
            dialog->findChild<QPushButton *>(QLatin1String(c.button))->click();
        });
        EXPECT_EQ(web.showPage(), c.expected);
        EXPECT_TRUE(stayedOpen);
        EXPECT_TRUE(blocking);
        // By the time showPage returns, the window no longer has an installed blocker.
        EXPECT_FALSE(blockerInstalled(&web));
        // Client size 512x549. The caption comes from the page title.
        EXPECT_EQ(client, QSize(512, 549));
        EXPECT_EQ(caption, QStringLiteral("Kontrola VIN"));
        EXPECT_FALSE(web.isVisible());
        // Each showPage records exactly one dialog of kind "web", named fWeb.
        ASSERT_EQ(Dialogs::instance().shownOfKind(QStringLiteral("web")).size(), 1);
        EXPECT_EQ(Dialogs::instance().shownOfKind(QStringLiteral("web"))[0].name, QStringLiteral("fWeb"));
    }
}

TEST_F(TfWebTest, AcceptedEndWaitsForThePageStillLoading)
{
    TfWeb web;
    // The ?slow page answers after 300 ms, so the load is still running when showPage starts.
    web.postToBrowser(server.url(QStringLiteral("/vin?slow")).toString(), QStringLiteral("vin=X"));
    Dialogs::instance().pushResult(1);
    EXPECT_EQ(web.showPage(), 1);
    // An accepted end returns only after the load has finished, so the result text can be read.
    EXPECT_FALSE(web.webPg()->isLoading());
    EXPECT_EQ(TfWeb::textBetween(web.pageText(), QStringLiteral("**VINRESULT**"), QStringLiteral("**VINRESULTEND**")), result);
}

} // namespace

#include "test_webview.moc"
