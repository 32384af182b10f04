/*
 * Builds form POST bodies as Windows-1250 bytes, with the client's cookies appended when asked,
 * and loads them into a WebView with form headers. TfWeb is a modal tool dialog around such a view
 * with "Zpět" and OK buttons, and only those buttons can end it. They go through end, which sets
 * m_closing so closeEvent accepts; reject and other close requests do nothing. showPage runs the
 * dialog through Dialogs and, after OK, waits for a running load so pageText holds the finished
 * page. A right-button blocker is active only while the window is shown.
 */
#include "portal/tfweb.h"

#include "core/pictures.h"
#include "mainwindow/colorscheme.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/webview.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Each icon state is added only when the picture store has that name; with neither name the icon
// is empty.
QIcon buttonIcon(const char *normal, const char *disabled)
{
    Pictures &store = Pictures::instance();
    QIcon icon;
    if (store.contains(QLatin1String(normal)))
        icon.addPixmap(store.get(QLatin1String(normal)), QIcon::Normal);
    if (store.contains(QLatin1String(disabled)))
        icon.addPixmap(store.get(QLatin1String(disabled)), QIcon::Disabled);
    return icon;
}

} // namespace

// Example: data "a=1" with cookies (sid, x) and (lang, en) and the flag set gives
// "a=1&sid=x&lang=en". With the flag set and no cookies, the body ends in a single "&".
QByteArray postToBrowserData(const QString &data, bool withCookies, const PortalCookies &cookies)
{
    QString body = data;
    if (withCookies) {
        QString list;
        for (const auto &[name, value] : cookies)
            list += name + QLatin1Char('=') + value + QLatin1Char('&');
        // Removes the "&" after the last cookie; an empty list is left unchanged.
        list.chop(1);
        body += QLatin1Char('&') + list;
    }
    // The body is encoded to bytes before the headers are built, so Content-Length counts the
    // Windows-1250 bytes actually sent.
    return cp1250::fromUnicode(body);
}

void postToBrowser(WebView *browser, const QString &address, bool withCookies, const QString &data,
                   const PortalCookies &cookies)
{
    // With no browser, nothing is sent.
    if (!browser)
        return;
    const QByteArray body = postToBrowserData(data, withCookies, cookies);
    const WebView::Headers headers = {
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded")},
        {QByteArrayLiteral("Content-Length"), QByteArray::number(body.size())},
    };
    browser->post(QUrl(address), body, headers);
}

TfWeb::TfWeb(QWidget *parent, QNetworkAccessManager *manager) : QDialog(parent)
{
    setObjectName(QStringLiteral("fWeb"));
    // A tool window without frame buttons.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    // Modal, so showPage's exec blocks its caller until a button ends it.
    setModal(true);
    m_web = new WebView(this, manager);
    m_web->setObjectName(QStringLiteral("webPg"));
    m_back = new QPushButton(QStringLiteral("&Zpět"), this);
    m_back->setObjectName(QStringLiteral("btnBack"));
    m_back->setIcon(buttonIcon("BTN_NO", "BTN_NO_F"));
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setIcon(buttonIcon("BTN_OK", "BTN_OK_F"));
    m_ok->setDefault(true);
    // Both buttons go through end, so m_closing is set before done closes the window.
    connect(m_ok, &QPushButton::clicked, this, [this] { end(QDialog::Accepted); });
    connect(m_back, &QPushButton::clicked, this, [this] { end(QDialog::Rejected); });
    // The caption follows the page's title.
    connect(m_web, &WebView::documentComplete, this, [this] { setWindowTitle(m_web->title()); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_web, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_back);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    resize(512, 549);

    // Created once here, installed in showEvent and removed in hideEvent.
    m_blocker = new RightButtonBlocker(this);
}

TfWeb::~TfWeb() = default;

void TfWeb::postToBrowser(const QString &address, const QString &data, bool withCookies, const PortalCookies &cookies)
{
    ::postToBrowser(m_web, address, withCookies, data, cookies);
}

int TfWeb::showPage()
{
    // m_closing is cleared before the run so only a button can end this showing, and cleared after
    // it so a later showing starts out unclosable as well.
    m_closing = false;
    QPalette pal = palette();
    // The window background follows the current color scheme's base color each time it is shown.
    pal.setColor(QPalette::Window, ColorScheme::current().base);
    setPalette(pal);
    setAutoFillBackground(true);
    const int r = Dialogs::instance().exec(this, {QStringLiteral("web"), objectName(), windowTitle(),
                                                  m_web->url().toString(), 0});
    m_closing = false;
    if (r != QDialog::Accepted)
        return 0;
    // Only an OK ending waits for the load; "Zpět" returns 0 at once.
    if (m_web->isLoading())
        m_web->waitForLoad();
    return 1;
}

QString TfWeb::pageText() const
{
    return m_web->pageText();
}

// Example: in "x**A**hello**B**y" with begin "**A**" and end "**B**", begin is found at 1, so
// start is 6. The end marker is found at 11, and the result is mid(6, 5) = "hello".
QString TfWeb::textBetween(const QString &text, const QString &begin, const QString &end)
{
    const qsizetype from = text.indexOf(begin);
    if (from < 0)
        return {};
    const qsizetype start = from + begin.size();
    // The end marker is searched for only after the begin marker, so an end marker earlier in the
    // text is ignored.
    const qsizetype to = text.indexOf(end, start);
    if (to < 0)
        return {};
    return text.mid(start, to - start);
}

void TfWeb::end(int result)
{
    m_closing = true;
    done(result);
}

void TfWeb::reject()
{
    // The close keys do not end the window; only its buttons do.
}

// Close requests from the frame or the system are refused unless end has set m_closing.
void TfWeb::closeEvent(QCloseEvent *e)
{
    if (m_closing)
        e->accept();
    else
        e->ignore();
}

void TfWeb::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Installed after the base class shows the window.
    m_blocker->install();
}

void TfWeb::hideEvent(QHideEvent *e)
{
    // Removed before the base class hides the window.
    m_blocker->remove();
    QDialog::hideEvent(e);
}
