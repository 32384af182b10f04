#pragma once
// The portal client: every exchange with the portal goes through one
// TfUpdate, made once at start and kept for the whole run. It builds the
// request list, posts it (one exchange at a time, waiting in a local event
// loop), decodes the answer, keeps cookies and session values, writes the
// progress log and reports communication failures. On top of it: the
// session (login, logout, transactions, the session check, the upload run)
// and the server parameters, codebook changes, adverts and news.
//
// The window itself is the administrator's diagnostic view (requests,
// answers, cookies, session values and mapping tables, passwords masked);
// the client works the same whether it is shown or not.
//
// Typical use (tests and the program alike):
//     TfUpdate client({.ts = app().ts, .td = app().td, .info = app().info,
//                      .logInfo = app().logInfo, .login = app().login});
//     client.login();                   // 1 logged in (comLogin "1")
//     client.openTransaction();         // 1 opened (comTransac "1")
//     client.uploadRun();               // closes the transaction
//     client.readServerParameters(0);
//     client.updateCodebook();
//     client.logout();
// The portal address is the special value comServer followed by the setting
// commServer.
#include "portal/portalwire.h"

#include "core/ts.h"

#include <QDateTime>
#include <QDialog>
#include <QStringList>
#include <functional>
#include <map>

class QCheckBox;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;
class QTextBrowser;
class QUrl;
class TD;
class TfInfo;
class TfLogInfo;
class TfLogin;
class TQuery;
class WebView;

class TfUpdate : public QDialog
{
    Q_OBJECT
public:
    // What the client works with; any may be null (no messages, no progress
    // log, no password prompt), except ts.
    struct Services {
        TS *ts = nullptr;
        TD *td = nullptr;
        TfInfo *info = nullptr;
        TfLogInfo *logInfo = nullptr;
        TfLogin *login = nullptr;
    };

    explicit TfUpdate(const Services &services, QWidget *parent = nullptr);
    ~TfUpdate() override;

    using Kind = portal::Kind;

    // ---- the request list (expVal) ----
    void requestClear();
    // Replaces the value of a present name, else appends the pair.
    void requestSet(const QString &name, const QString &value);
    // For each line name=source: "$key" a session value, "&text" a literal,
    // anything else the field of that name in the current row of row (empty
    // without a row). Returns the number of lines set. Values go on the wire
    // form-encoded like every other value.
    int requestAddMapped(const QStringList &table, const TQuery *row = nullptr);
    const portal::Params &requestList() const { return m_expVal; }

    // ---- mapping tables, left=right per line ----
    QStringList valCar, valPart, valProfile, valModul, makeVal;
    // Information lines of a login (one message after it), files to start
    // after login, and the scratch list of photo names.
    QStringList locUpdateMessage, locUpdateFile, myLine;

    // ---- session values (speVal) ----
    NameValueList &speVal() { return m_speVal; }
    QString spe(const QString &key) const { return m_speVal.value(key); }
    void setSpe(const QString &key, const QString &value) { m_speVal.set(key, value); }

    // ---- posting ----
    // Builds the body from the request list and posts it to the portal.
    // file: Kind::Command the file to upload after "\n\n" (empty: none),
    // Kind::File the file the answer is written to. 1 answered, 99 failed
    // (reported with commError), 0 not sent ("Neposílat" on, or another
    // exchange still running).
    int postCommand(Kind kind, const QString &file = {});
    // Sees every command body (and its content type) just before it is posted; for measurements.
    std::function<void(const QByteArray &body, const QByteArray &contentType)> bodyPosted;
    // Fills the answer list; a value that cannot be decoded is reported and kept raw.
    void decodeAnswer(const QByteArray &text);
    // The answer value without quotes; numeric: through numberClean, "0" when empty.
    QString answerValue(const QString &name, bool numeric = false) const;
    // For each line field=source: "$key" a session value, "+name" the numeric
    // answer value, else the answer value as received.
    QList<QPair<QString, QString>> answerSetList(const QStringList &table) const;
    const NameValueList &impVal() const { return m_impVal; }
    // The last answer as received (othComRet) and, for lists, its lines.
    const QByteArray &othComRet() const { return m_othComRet; }
    QList<QByteArray> answerLines() const { return portal::listLines(m_othComRet); }
    // The HTTP status of the last post (0 without an answer).
    int lastStatus() const { return m_lastStatus; }
    // Why the last post or fetch got no answer: the cause in the dictionary's
    // words (time-out, certificate, connection lost ...) and the network's own
    // error text; empty after an answer.
    QString lastFailure() const { return m_lastFailure; }

    // Reports a communication failure: 404 (only with show), 500, 10060,
    // 10061, 11001, 12045 (certificate) by their dictionary texts followed by
    // text when given, any other code with text.
    void commError(int code, const QString &text, bool show);
    // GET of the address into the file: written to a temporary file beside it
    // and renamed only when complete (and of the file's kind by its name);
    // false on any failure, silently, and the file stays as it was.
    bool fetchFile(const QUrl &address, const QString &file);

    // Progress log in the start window: a step line at the top (level -1
    // overwrites the last one), a detail line at the bottom.
    void logStep(const QString &text, int level);
    void logDetail(const QString &text, int depth);

    static QString numberClean(const QString &text) { return portal::numberClean(text); }

    // Form data into a web view: the data, with cookies "&name=value&..."
    // when withCookies, as a form post.
    void postToBrowser(WebView *browser, const QString &address, bool withCookies, const QString &data);

    const portal::Cookies &cookieList() const { return m_cookies; }
    QNetworkAccessManager *network() const { return m_network; }
    // The command address: comServer followed by commServer.
    QString commandAddress() const;
    // True while a post or fetch waits for its answer; every exchange refuses
    // to start meanwhile and the session check skips its tick.
    bool busy() const { return m_busy; }

    // Diagnostic switches ("Ukázat DATA", "Neposílat", "Neaktualizovat").
    bool showDataSwitch() const;
    bool noSendSwitch() const;
    bool noUpdateSwitch() const;
    void setSwitches(bool showData, bool noSend, bool noUpdate);

    // ---- session ----
    // The check command; 1 answered, 99 failed or skipped (another exchange
    // runs). With flag 1 a RESULT other than 0 ends the session (sessionEnded).
    int sessionCheck(int flag);
    // 1 logged in, 0 not (201 asks for the password again up to three times, 205 refused).
    // Without a stored name or password they are asked for first; the
    // session's uid is kept as the dealer's uwID.
    int login();
    // After a successful login: the session's uid becomes the dealer's uwID;
    // re-entered credentials are kept (protected). The dealer row is made
    // when the installation has none.
    void storeAccount(bool reentered);
    // True when the server confirmed; the program counts as logged out either way.
    bool logout();
    int openTransaction();
    int closeTransaction();

    // The upload run's stages, in their fixed order.
    enum class Stage { CarRecords, CarPlacements, CarPhotos, PartRecords, PartPlacements, PartPhotos };
    void setStage(Stage stage, std::function<void()> work) { m_stages[stage] = std::move(work); }
    bool stageConnected(Stage stage) const { return m_stages.count(stage) && m_stages.at(stage); }
    // True when every stage has its work (the Update button and the
    // unattended run are offered only then).
    bool uploadComplete() const;
    // Called at the start of every upload run, before its first stage.
    std::function<void()> runStarting;
    // Called when an upload run (or the administrator's placement sending)
    // has ended: the 15th flag positions were recomputed for the run, so the
    // main window marks and counts its current advertising again.
    std::function<void()> runFinished;
    // What the last upload run did, for the closing line of an unattended run.
    struct RunTally {
        int sent = 0;        // records and photos the portal confirmed
        int refused = 0;     // answered with a refusal
        QStringList reasons; // each reason once: a limit with its number, a time-out, a certificate ...
        void reason(const QString &why)
        {
            if (!why.isEmpty() && !reasons.contains(why))
                reasons << why;
        }
    };
    RunTally runTally; // cleared when a run starts
    // The records and photos still waiting for a run (set with the stages).
    std::function<int()> waitingCount;
    // Options of the upload page (both on at start).
    bool uplCars = true;
    bool uplParts = true;
    // With a transaction open: the 15th flag position of every vehicle, the
    // stages that run while logged in, then closeTransaction (logged in).
    void uploadRun();
    // The 15th position of cMagazine: "1" for vehicles placed in a module of state 1, else "0".
    void recomputeModuleFlags();

    // Called when a session check finds the session ended (the main window logs out).
    std::function<void()> sessionEnded;
    // Called after a login changed the dealer's name.
    std::function<void(const QString &name)> userNameChanged;

    // ---- server parameters, codebook, adverts, news ----
    // getVersionInfo; mode 0 after login (time check), 1 for the import.
    bool readServerParameters(int mode);
    // getsignlist; true when changes came (afterCodebookChange runs when one was applied).
    bool updateCodebook();
    // Applies one change line (pairs separated by "#"); returns its id, 0 for
    // an unknown type, -1 for a line that is skipped (no type, no key, a value
    // that cannot be decoded).
    int applyCodebookChange(const QByteArray &line);
    std::function<void()> afterCodebookChange;
    // getads; 1 when the server answered "0".
    int fetchAdverts();
    // database_send with the database file; the connection is closed meanwhile.
    void sendDatabase();
    std::function<QString()> currentVehicle;                    // remembered over sendDatabase
    std::function<void(const QString &cID)> vehicleListRefresh; // after it
    // The online news page into the browser (setting pageNewsShow "1").
    void showNewsPage(QTextBrowser *browser);
    // The address and form data of the news page.
    QString newsAddress() const;
    QString newsData() const;

    // ---- the clock ----
    // Local time as the program reads it (tests fix it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QDateTime now() const;
    // Sets the system clock to a UTC moment; empty text when done, else why not.
    using ClockSetter = std::function<QString(const QDateTime &utc)>;
    void setClockSetter(ClockSetter setter) { m_clockSetter = std::move(setter); }
    // The time check of the server parameters; minutes the workstation is
    // behind (positive) or ahead of the server's time.
    void timeCheck(const QString &systemTime);

    // ---- diagnostic window ----
    // Fills the pages from the current lists (masked) and shows the window.
    void showDiagnostics();
    void refreshDiagnostics();
    QTabWidget *pages() const { return m_pages; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    struct Reply {
        bool ok = false;         // a 2xx answer came
        int status = 0;
        int errorCode = 404;     // for commError when not ok
        QString errorText;       // the network's own words (certificate errors each named)
        QByteArray body;
        QList<QByteArray> headerLines;
    };
    void buildWindow();
    void applyHeaders(QNetworkRequest &request) const;
    void applyProxy();
    // Posts or fetches and waits; progress into the start window.
    Reply exchange(const QUrl &url, const QByteArray *body, const QByteArray &contentType, bool withCookies);
    QString text(const char *key) const;
    void message(const QString &caption, const QString &text, int icon);
    void showDataWindow();
    void loginNameStep();

    Services m_s;
    QNetworkAccessManager *m_network = nullptr;
    portal::Params m_expVal;
    NameValueList m_impVal;
    NameValueList m_speVal;
    portal::Cookies m_cookies;
    QByteArray m_othComRet;
    QByteArray m_lastBody;
    int m_lastStatus = 0;
    QString m_lastFailure;
    bool m_busy = false;
    std::map<Stage, std::function<void()>> m_stages;
    std::function<QDateTime()> m_clock;
    ClockSetter m_clockSetter;

    QCheckBox *m_showData = nullptr;
    QCheckBox *m_noSend = nullptr;
    QCheckBox *m_noUpdate = nullptr;
    QTabWidget *m_pages = nullptr;
    QTableWidget *m_requestTable = nullptr;
    QTableWidget *m_answerTable = nullptr;
    QTableWidget *m_cookieTable = nullptr;
    QTableWidget *m_sessionTable = nullptr;
    QPlainTextEdit *m_rawAnswer = nullptr;
    QPlainTextEdit *m_rawRequest = nullptr;
    QPlainTextEdit *m_lists = nullptr;
    QPlainTextEdit *m_keys = nullptr;
};
