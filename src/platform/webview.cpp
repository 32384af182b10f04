/*
 * Shows web pages in a QTextBrowser fed by a QNetworkAccessManager. navigate or post hand their
 * reply to start, which arms the single-shot timeout and drops any reply already running.
 * replyFinished decodes the body and shows it, then finish records the outcome and emits
 * loadFinished. Pictures are requested by the browser through loadResource and fetched separately;
 * a generation counter lets their late answers for an older document be ignored.
 * RightButtonBlocker filters application-wide mouse events so the right button does nothing.
 */
#include "platform/webview.h"

#include "platform/codec.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Pictures of one page fetched at most; a broken page must not flood the server.
const int kMaxImages = 64;

QByteArray charsetOf(const QByteArray &text, const QRegularExpression &re)
{
    // Latin-1 maps every byte to a character, so the pattern can run over raw bytes in any
    // encoding; the charset name is lower-cased for comparison.
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(text));
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

bool isHtmlType(const QByteArray &contentType)
{
    const QByteArray type = contentType.toLower();
    // Anything not declared as text/, such as application/xml, is shown as rich text; "text/plain"
    // is shown as plain text.
    return type.isEmpty() || type.contains("html") || !type.startsWith("text/");
}

bool isTextType(const QByteArray &contentType)
{
    const QByteArray type = contentType.toLower();
    // Only these types are decoded and shown; any other body, such as an image, leaves the view
    // empty.
    return type.isEmpty() || type.startsWith("text/") || type.contains("xml") || type.contains("html");
}

} // namespace

// The browser asks its view for pictures, which come through the same manager.
class WebViewBrowser : public QTextBrowser
{
public:
    WebViewBrowser(WebView *view) : QTextBrowser(view), m_view(view) {}

    QVariant loadResource(int type, const QUrl &name) override
    {
        if (type == QTextDocument::ImageResource) {
            // Remote pictures are fetched asynchronously and shown empty for now; other schemes go
            // to the normal QTextBrowser loading.
            const QUrl url = m_view->m_url.resolved(name);
            const QString scheme = url.scheme().toLower();
            if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
                m_view->fetchImage(name);
                return {};
            }
        }
        return QTextBrowser::loadResource(type, name);
    }

private:
    WebView *m_view;
};

WebView::WebView(QWidget *parent, QNetworkAccessManager *manager) : QWidget(parent), m_manager(manager)
{
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    m_browser = new WebViewBrowser(this);
    m_browser->setObjectName(QStringLiteral("webBrowser"));
    // With link opening off, every click goes to linkClicked, which chooses between scrolling,
    // loading and the desktop handler.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &WebView::linkClicked);
    m_timer = new QTimer(this);
    // A single-shot timer bounds the whole load; timedOut aborts the reply.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &WebView::timedOut);
}

WebView::~WebView()
{
    dropReply();
}

void WebView::navigate(const QUrl &url)
{
    if (url.isEmpty() || url.toString() == QLatin1String("about:blank")) {
        dropReply();
        emit loadStarted();
        setHtml(QString(), QUrl(QStringLiteral("about:blank")));
        // The blank page counts as a successful load, so waiting callers end at once.
        emit documentComplete(m_url);
        finish(true, QString());
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    start(m_manager->get(request));
}

void WebView::post(const QUrl &url, const QByteArray &formData, const Headers &extraHeaders)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    for (const auto &[name, value] : extraHeaders)
        request.setRawHeader(name.trimmed(), value.trimmed());
    start(m_manager->post(request, formData));
}

void WebView::setHtml(const QString &html, const QUrl &baseUrl)
{
    dropReply();
    m_url = baseUrl;
    m_html = html;
    // A new document asks for its own pictures, so the list of requested ones starts again.
    m_imagesAsked.clear();
    m_browser->document()->setBaseUrl(baseUrl);
    m_browser->setHtml(html);
}

void WebView::stop()
{
    if (!m_reply)
        return;
    // The reason is read by replyFinished, which the abort triggers, and becomes the error text.
    m_abortReason = QStringLiteral("Loading stopped");
    m_reply->abort();
}

bool WebView::waitForLoad(int ms)
{
    // Without a running load this returns at once, so a load that finished before the wait is
    // still reported.
    if (!isLoading())
        return m_lastOk;
    QEventLoop loop;
    connect(this, &WebView::loadFinished, &loop, &QEventLoop::quit);
    if (ms >= 0)
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QPointer<WebView> self(this);
    loop.exec();
    // The view may have gone with its window while the loop ran.
    return self && !isLoading() && m_lastOk;
}

QString WebView::pageText() const
{
    return m_browser->toPlainText();
}

QString WebView::title() const
{
    return m_browser->documentTitle();
}

void WebView::start(QNetworkReply *reply)
{
    dropReply();
    m_reply = reply;
    // Abort reason, error and status describe only the new load.
    m_abortReason.clear();
    m_error.clear();
    m_status = 0;
    connect(reply, &QNetworkReply::finished, this, &WebView::replyFinished);
    if (m_timeoutMs > 0)
        m_timer->start(m_timeoutMs);
    emit loadStarted();
}

void WebView::dropReply()
{
    m_timer->stop();
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    // Disconnecting before the abort keeps the dropped reply's finished signal from reaching
    // replyFinished.
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void WebView::timedOut()
{
    if (!m_reply)
        return;
    m_abortReason = QStringLiteral("No complete answer within %1 ms").arg(m_timeoutMs);
    m_reply->abort();
}

void WebView::replyFinished()
{
    QNetworkReply *reply = m_reply;
    // The sender check ignores a signal from any reply other than the current one.
    if (!reply || sender() != reply)
        return;
    m_reply = nullptr;
    m_timer->stop();
    reply->deleteLater();

    m_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // A reply that is no longer open, for example after an abort, has no body to read.
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    const QUrl finalUrl = reply->url();
    const bool ok = reply->error() == QNetworkReply::NoError;

    QString error;
    if (!ok) {
        error = m_abortReason.isEmpty() ? reply->errorString() : m_abortReason;
        // A server's own error page is still worth showing.
        if (body.isEmpty()) {
            m_html.clear();
            m_browser->clear();
            finish(false, error);
            return;
        }
    }

    m_url = finalUrl;
    m_imagesAsked.clear();
    // Marks a new document, so pictures still arriving for the previous one are thrown away.
    ++m_generation;
    m_browser->document()->setBaseUrl(finalUrl);
    if (!isTextType(contentType)) {
        m_html.clear();
        m_browser->clear();
    } else {
        m_html = decodePage(body, contentType);
        if (isHtmlType(contentType))
            m_browser->setHtml(m_html);
        else
            m_browser->setPlainText(m_html);
    }
    // documentComplete is emitted only when the reply had no error.
    if (ok)
        emit documentComplete(finalUrl);
    finish(ok, error);
}

void WebView::finish(bool ok, const QString &error)
{
    m_lastOk = ok;
    m_error = error;
    emit loadFinished(ok);
}

void WebView::linkClicked(const QUrl &link)
{
    const QUrl target = m_url.resolved(link);
    QUrl here = m_url;
    here.setFragment(QString());
    QUrl there = target;
    there.setFragment(QString());
    // A link of only a fragment, or one to the same page with a fragment, scrolls instead of
    // loading.
    if (target.hasFragment() && (link.toString().startsWith(QLatin1Char('#')) || here == there)) {
        m_browser->scrollToAnchor(target.fragment());
        return;
    }
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file")
        || scheme == QLatin1String("about"))
        navigate(target);
    else if (scheme != QLatin1String("javascript"))
        QDesktopServices::openUrl(target);
}

void WebView::fetchImage(const QUrl &name)
{
    // Each picture name is fetched once, and at most kMaxImages per document.
    if (m_imagesAsked.contains(name) || m_imagesAsked.size() >= kMaxImages)
        return;
    m_imagesAsked.append(name);
    QNetworkRequest request(m_url.resolved(name));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Without a whole-load limit a picture still gets 30 seconds.
    request.setTransferTimeout(m_timeoutMs > 0 ? m_timeoutMs : 30000);
    QNetworkReply *reply = m_manager->get(request);
    const int generation = m_generation;
    QPointer<WebView> self(this);
    // The view is held by QPointer, because it may be gone when the picture arrives.
    connect(reply, &QNetworkReply::finished, this, [self, reply, name, generation] {
        reply->deleteLater();
        if (!self || generation != self->m_generation || reply->error() != QNetworkReply::NoError)
            return;
        QImage image;
        if (!image.loadFromData(reply->readAll()))
            return;
        QTextDocument *doc = self->m_browser->document();
        doc->addResource(QTextDocument::ImageResource, name, image);
        // Marking the whole document dirty makes it lay itself out again with the added picture.
        doc->markContentsDirty(0, doc->characterCount());
    });
}

QString WebView::decodePage(const QByteArray &bytes, const QByteArray &contentType)
{
    static const QRegularExpression headerCharset(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_.:\\-]+)"),
                                                  QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression metaCharset(
        QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9_.:\\-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // The header charset wins. For example "text/html; charset=Windows-1250" gives "windows-1250"
    // and goes to the cp1250 codec.
    QByteArray charset = charsetOf(contentType, headerCharset);
    if (charset.isEmpty())
        charset = charsetOf(bytes.left(4096), metaCharset);
    if (charset == "windows-1250" || charset == "cp1250" || charset == "x-cp1250" || charset == "win-1250")
        return cp1250::toUnicode(bytes);
    // A charset name that QStringDecoder does not know falls back to UTF-8.
    if (!charset.isEmpty() && charset != "utf-8" && charset != "utf8") {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    return utf8.decode(bytes);
}

RightButtonBlocker::RightButtonBlocker(QObject *parent) : QObject(parent)
{
}

RightButtonBlocker::~RightButtonBlocker()
{
    remove();
}

void RightButtonBlocker::install()
{
    // Installs the filter only once, and only while an application object exists.
    if (m_installed || !qApp)
        return;
    qApp->installEventFilter(this);
    m_installed = true;
}

void RightButtonBlocker::remove()
{
    if (!m_installed)
        return;
    if (qApp)
        qApp->removeEventFilter(this);
    m_installed = false;
}

bool RightButtonBlocker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
        // Returning true stops right-button presses and releases from reaching any widget.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
            return true;
    }
    return QObject::eventFilter(watched, event);
}
