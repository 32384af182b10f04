#pragma once
// The start window, later the progress window of long operations.
#include "core/ts.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QStackedWidget;
class QTimer;
class QPushButton;
class QTextBrowser;
class QNetworkAccessManager;

class TfLogInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TfLogInfo(QWidget *parent = nullptr);

    // Run values of the start (runAdmin, runAutoSend, runImportExit,
    // runErrorNum, runErrorText, adsClick); names without regard to letter case.
    NameValueList &loadValue() { return m_loadValue; }
    QString runValue(const QString &name) const { return m_loadValue.value(name); }
    void setRunValue(const QString &name, const QString &value) { m_loadValue.set(name, value); }

    // The start error list.
    void addError(const QString &line);
    QStringList errors() const;
    bool hasErrors() const;
    void clearErrors();

    void prepareStartWindow(int border, const QString &caption, const QString &page = QStringLiteral("pgImg"),
                            const QString &advert = QStringLiteral("pgOur"));
    void setProgressBar(int index, bool visible, const QString &format = QStringLiteral("%d / %d"),
                        int position = 0, int maximum = 100);
    void centreStartWindow(int mode);
    void showAdvert(const QString &page);
    void showStartWindow();
    void hideStartWindowLater();
    void clearProgressLog();
    void logLineInsert(const QString &text, int level);
    void logLineAppend(const QString &text, int level);
    QStringList logLines() const;

    // Right-hand page: "pgImg", "pgInfo", "pgError", "pgSetup".
    void setPage(const QString &page);
    QString page() const;
    QString advertPage() const;

    // Pictures placed by the start.
    void setOwnAdvert(const QPixmap &picture);
    void setStartPicture(const QPixmap &picture);
    void setEditionLogo(const QPixmap &logo);

    // The error page's OK ends the program (through this callback).
    void setEndProgram(std::function<void()> end) { m_endProgram = std::move(end); }
    void startKillTimer();

protected:
    void reject() override;              // closing with cancel is refused
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fadeInLogo();
    QString stamp() const;
    // Puts the appended lines still waiting into the log window.
    void showPendingLines() const;

    NameValueList m_loadValue;
    QStackedWidget *m_ads = nullptr;    // pgImg / pgWeb (advert half)
    QStackedWidget *m_loc = nullptr;    // pgImg / pgInfo / pgError / pgSetup
    QLabel *m_advertPicture = nullptr;
    QLabel *m_logoLayer = nullptr;
    QLabel *m_startPicture = nullptr;
    QTextBrowser *m_advertWeb = nullptr;
    QPlainTextEdit *m_prText = nullptr;
    QPlainTextEdit *m_errors = nullptr;
    QProgressBar *m_bars[3] = {};
    QLabel *m_barLabels[3] = {};
    QPixmap m_ownAdvert;
    QElapsedTimer m_shown;
    QTimer *m_logTime = nullptr;
    QTimer *m_timeKill = nullptr;
    // Appended lines reach the window together, at most every few
    // milliseconds: laying out one line at a time would cost a long run
    // (thousands of lines) more than its own work.
    mutable QStringList m_pendingLines;
    mutable QElapsedTimer m_linesShown;
    // The time stamp of log lines and the second (since the epoch) it shows.
    mutable QString m_stamp;
    mutable qint64 m_stampSecond = -1;
    QTimer *m_showLines = nullptr;
    int m_lastInsertLevel = 0;
    int m_lastAppendLevel = 0;
    int m_logoOpacity = 0;
    std::function<void()> m_endProgram;
    QNetworkAccessManager *m_network = nullptr;
};
