#pragma once
// The program's embedded web page view: a QTextBrowser fed by a
// QNetworkAccessManager. Pages come over HTTP (GET or a form POST with extra
// headers), redirects are followed, the text is decoded by the charset of the
// answer (Windows-1250 or UTF-8 mostly) and shown as rich text. Callers that
// need the page synchronously post and then waitForLoad(), which keeps the
// event loop running meanwhile.
//
// Pass the portal client's manager so cookies and proxy are shared; without
// one the view keeps its own.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;
class QTimer;

class WebView : public QWidget
{
    Q_OBJECT
public:
    // Extra request headers as (name, value), for example ("Referer", "...").
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    explicit WebView(QWidget *parent = nullptr, QNetworkAccessManager *manager = nullptr);
    ~WebView() override;

    // GET of the address; "about:blank" (or an empty address) empties the view.
    void navigate(const QUrl &url);
    // POST of the bytes; Content-Type "application/x-www-form-urlencoded"
    // unless one of the extra headers sets another.
    void post(const QUrl &url, const QByteArray &formData, const Headers &extraHeaders = {});
    // Shows the text without loading anything; links resolve against baseUrl.
    void setHtml(const QString &html, const QUrl &baseUrl = {});
    // Cancels a running load (reported as a failed load).
    void stop();

    // Runs a local event loop until the running load ends or ms pass
    // (ms < 0: the load's own timeout decides). True when the page loaded.
    // Without a running load: the outcome of the last one.
    bool waitForLoad(int ms = -1);

    bool isLoading() const { return m_reply != nullptr; }
    // Outcome of the last finished load and its error text (empty when it loaded).
    bool lastLoadOk() const { return m_lastOk; }
    QString errorString() const { return m_error; }
    // HTTP status of the last answer (0 when no answer came).
    int httpStatus() const { return m_status; }

    // The shown document as plain text, its source as decoded, its address
    // (after redirects).
    QString pageText() const;
    QString pageHtml() const { return m_html; }
    QUrl url() const { return m_url; }
    QString title() const;

    // Whole-load time limit in milliseconds (default 30000).
    void setTimeout(int ms) { m_timeoutMs = ms; }
    int timeout() const { return m_timeoutMs; }

    QTextBrowser *browser() const { return m_browser; }
    QNetworkAccessManager *manager() const { return m_manager; }

    // Decodes page bytes: the charset of the Content-Type header, else a
    // <meta> charset in the document, else UTF-8.
    static QString decodePage(const QByteArray &bytes, const QByteArray &contentType);

signals:
    void loadStarted();
    void loadFinished(bool ok);
    // The document of a successful load is shown.
    void documentComplete(const QUrl &url);

private:
    void start(QNetworkReply *reply);
    void replyFinished();
    void timedOut();
    void linkClicked(const QUrl &link);
    void dropReply();
    void finish(bool ok, const QString &error);
    void fetchImage(const QUrl &url);

    friend class WebViewBrowser;
    QTextBrowser *m_browser = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_timer = nullptr;
    int m_timeoutMs = 30000;
    QString m_abortReason; // why the running load was aborted by us
    int m_generation = 0;  // counts shown documents; late pictures of an old one are dropped
    bool m_lastOk = false;
    int m_status = 0;
    QString m_error;
    QString m_html;
    QUrl m_url;
    QList<QUrl> m_imagesAsked;
};

// Swallows right-button presses and releases for the whole application while
// it lives (no context menu in the embedded pages). Install it for as long as
// a page is on screen.
class RightButtonBlocker : public QObject
{
    Q_OBJECT
public:
    explicit RightButtonBlocker(QObject *parent = nullptr);
    ~RightButtonBlocker() override;
    void install();
    void remove();
    bool isInstalled() const { return m_installed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_installed = false;
};
