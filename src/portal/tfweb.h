#pragma once
// Portal pages in the program: postToBrowser sends form data into a web view,
// and TfWeb is the modal page window of the vehicle editor's VIN check.
//
// Typical use (VIN check):
//     TfWeb web(editor, manager);
//     web.postToBrowser(address, request);           // starts loading
//     if (web.showPage() == 1)                         // modal, OK or "Zpět"
//         result = TfWeb::textBetween(web.pageText(), "**VINRESULT**", "**VINRESULTEND**");
// Without showing (tests, callers that only need the text):
//     web.postToBrowser(address, request);
//     web.webPg()->waitForLoad();  web.pageText();
#include <QDialog>
#include <QList>
#include <QString>
#include <utility>

class QNetworkAccessManager;
class QPushButton;
class RightButtonBlocker;
class WebView;

// The portal client's cookies, (name, value) in order of first arrival.
using PortalCookies = QList<std::pair<QString, QString>>;

// The POST body of postToBrowser as Windows-1250 bytes: the data, and with the
// cookie flag "&" followed by the cookies as name=value joined by "&".
QByteArray postToBrowserData(const QString &data, bool withCookies, const PortalCookies &cookies);

// Posts the data to the address in the browser with the headers
// "Content-Type: application/x-www-form-urlencoded" and "Content-Length".
// Returns at once; the browser reports the load (WebView::loadFinished,
// waitForLoad, pageText).
void postToBrowser(WebView *browser, const QString &address, bool withCookies, const QString &data,
                   const PortalCookies &cookies = {});

class TfWeb : public QDialog
{
    Q_OBJECT
public:
    // manager: the network manager to load through (the view keeps its own without one).
    explicit TfWeb(QWidget *parent = nullptr, QNetworkAccessManager *manager = nullptr);
    ~TfWeb() override;

    // Loads the page into webPg; the window does not have to be shown.
    void postToBrowser(const QString &address, const QString &data, bool withCookies = false,
                       const PortalCookies &cookies = {});
    // Shows the window modally (dialog kind "web"): 1 when it ended with OK,
    // 0 with "Zpět". After OK a load still running is waited for, so
    // pageText() holds the page.
    int showPage();

    // Visible text of the loaded page.
    QString pageText() const;
    // The text between the first begin marker and the next end marker after
    // it, exactly as it stands; empty when a marker is missing.
    static QString textBetween(const QString &text, const QString &begin, const QString &end);

    WebView *webPg() const { return m_web; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *backButton() const { return m_back; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void end(int result);

    WebView *m_web = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_back = nullptr;
    RightButtonBlocker *m_blocker = nullptr;
    bool m_closing = false;
};
