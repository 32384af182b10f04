/*
 * Builds a non-modal 600×350 dialog whose left half shows an advert and whose right half switches
 * among a start picture, a progress page, an error page and a setup page. The advert is either a
 * local picture (optionally clickable, tracked by "adsClick" in m_loadValue), the program's own
 * picture with a fading edition logo, or HTML posted for and loaded from a server. Progress uses
 * three labelled bars and a text log: logLineInsert writes at the top at once, while logLineAppend
 * queues lines in m_pendingLines and showPendingLines flushes them at most every
 * kShowLinesEveryMs, with m_showLines catching the last batch. Users cannot close the window;
 * m_logTime hides it after the advert time, and m_timeKill ends the application.
 */
#include "core/tfloginfo.h"

#include "core/app.h"
#include "core/localclock.h"
#include "core/td.h"
#include "platform/dialogs.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Indentation mark of log lines: logLineInsert writes one per level, logLineAppend two per level.
const QChar kEllipsis(0x2026);
// How often appended lines reach the log window during a long run.
constexpr int kShowLinesEveryMs = 50;
// Order matters: the constructor reaches these pages as m_loc->widget(0..2), while setPage finds
// them by name.
const char *const kLocPages[] = {"pgImg", "pgInfo", "pgError", "pgSetup"};
}

TfLogInfo::TfLogInfo(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fLogInfo"));
    setModal(false);
    // prepareStartWindow sets this size again after changing the window flags.
    setFixedSize(600, 350);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Left half: the advert.
    m_ads = new QStackedWidget(this);
    m_ads->setObjectName(QStringLiteral("pgAds"));
    m_ads->setFixedWidth(300);
    auto *adImg = new QWidget(m_ads);
    adImg->setObjectName(QStringLiteral("pgImg"));
    m_advertPicture = new QLabel(adImg);
    m_advertPicture->setObjectName(QStringLiteral("imgAds"));
    m_advertPicture->setGeometry(0, 0, 300, 350);
    m_advertPicture->setAlignment(Qt::AlignCenter);
    // Lets eventFilter swallow right clicks and open the advert link on a left release.
    m_advertPicture->installEventFilter(this);
    m_logoLayer = new QLabel(adImg);
    m_logoLayer->setObjectName(QStringLiteral("imgLogoBig"));
    // The logo starts hidden and fully transparent; setEditionLogo shows it and fadeInLogo raises
    // the opacity step by step.
    auto *fade = new QGraphicsOpacityEffect(m_logoLayer);
    fade->setOpacity(0.0);
    m_logoLayer->setGraphicsEffect(fade);
    m_logoLayer->hide();
    m_advertWeb = new QTextBrowser(m_ads);
    m_advertWeb->setObjectName(QStringLiteral("pgWeb"));
    m_advertWeb->setFrameShape(QFrame::NoFrame);
    m_advertWeb->setContextMenuPolicy(Qt::NoContextMenu);
    // Index 0 is the picture page and index 1 the web page; showAdvert and setOwnAdvert test index
    // 0.
    m_ads->addWidget(adImg);
    m_ads->addWidget(m_advertWeb);
    row->addWidget(m_ads);

    // Right half: start picture, information log, errors, setup.
    m_loc = new QStackedWidget(this);
    m_loc->setObjectName(QStringLiteral("pgLoc"));
    // Pages are made in kLocPages order; the setup page is left empty here.
    for (const char *name : kLocPages) {
        auto *page = new QWidget(m_loc);
        page->setObjectName(QString::fromLatin1(name));
        m_loc->addWidget(page);
    }
    {
        QWidget *img = m_loc->widget(0);
        m_startPicture = new QLabel(img);
        m_startPicture->setObjectName(QStringLiteral("imgStart"));
        m_startPicture->setGeometry(0, 0, 300, 350);
        m_startPicture->setAlignment(Qt::AlignCenter);
    }
    {
        QWidget *info = m_loc->widget(1);
        auto *v = new QVBoxLayout(info);
        v->setContentsMargins(6, 6, 6, 6);
        v->setSpacing(3);
        // Three label and bar pairs, addressed 1-based by setProgressBar.
        for (int i = 0; i < 3; ++i) {
            m_barLabels[i] = new QLabel(info);
            m_barLabels[i]->setObjectName(QStringLiteral("prLabel%1").arg(i + 1));
            m_bars[i] = new QProgressBar(info);
            m_bars[i]->setObjectName(QStringLiteral("prBar%1").arg(i + 1));
            m_bars[i]->setTextVisible(false);
            m_bars[i]->setFixedHeight(12);
            m_bars[i]->setRange(0, 100);
            v->addWidget(m_barLabels[i]);
            v->addWidget(m_bars[i]);
        }
        // Single-shot: it flushes appended lines that arrived too soon after the last flush, once
        // no flush has happened for 50 ms.
        m_showLines = new QTimer(this);
        m_showLines->setSingleShot(true);
        m_showLines->setInterval(kShowLinesEveryMs);
        connect(m_showLines, &QTimer::timeout, this, [this] { showPendingLines(); });
        m_prText = new QPlainTextEdit(info);
        m_prText->setObjectName(QStringLiteral("prText"));
        m_prText->setReadOnly(true);
        m_prText->setLineWrapMode(QPlainTextEdit::NoWrap);
        QFont f = m_prText->font();
        f.setPointSize(8);
        m_prText->setFont(f);
        v->addWidget(m_prText, 1);
    }
    {
        QWidget *err = m_loc->widget(2);
        auto *v = new QVBoxLayout(err);
        v->setContentsMargins(8, 8, 8, 8);
        auto *top = new QLabel(QStringLiteral("Při spuštění se vyskytly následující chyby:"), err);
        top->setObjectName(QStringLiteral("labErrTop"));
        top->setWordWrap(true);
        m_errors = new QPlainTextEdit(err);
        m_errors->setObjectName(QStringLiteral("loadErrorMessage"));
        m_errors->setReadOnly(true);
        auto *bottom = new QLabel(QStringLiteral("Program bude ukončen !"), err);
        bottom->setObjectName(QStringLiteral("labErrBottom"));
        QFont bf = bottom->font();
        bf.setBold(true);
        bottom->setFont(bf);
        auto *ok = new QPushButton(QStringLiteral("OK"), err);
        ok->setObjectName(QStringLiteral("btnErrOK"));
        // Uses the callback from setEndProgram if one was given, otherwise leaves the event loop
        // with exit code 1.
        connect(ok, &QPushButton::clicked, this, [this] {
            if (m_endProgram)
                m_endProgram();
            else
                QApplication::exit(1);
        });
        v->addWidget(top);
        v->addWidget(m_errors, 1);
        v->addWidget(bottom);
        v->addWidget(ok, 0, Qt::AlignRight);
    }
    row->addWidget(m_loc);

    m_logTime = new QTimer(this);
    m_logTime->setObjectName(QStringLiteral("logTime"));
    m_logTime->setSingleShot(true);
    // Started by hideStartWindowLater; on timeout the window hides and the main window, if any, is
    // enabled again.
    connect(m_logTime, &QTimer::timeout, this, [this] {
        hide();
        if (QWidget *main = app().mainWindow)
            main->setEnabled(true);
    });
    // Repeating one-second timer; its first tick ends the application with code 0. Started by
    // startKillTimer.
    m_timeKill = new QTimer(this);
    m_timeKill->setObjectName(QStringLiteral("timeKill"));
    m_timeKill->setInterval(1000);
    connect(m_timeKill, &QTimer::timeout, this, [] { QApplication::exit(0); });

    // Defaults: the three run flags are "0", both error values empty, and "adsClick" "0" means the
    // shown advert has no link.
    for (const char *name : {"runAdmin", "runAutoSend", "runImportExit"})
        m_loadValue.set(QString::fromLatin1(name), QStringLiteral("0"));
    m_loadValue.set(QStringLiteral("runErrorNum"), QString());
    m_loadValue.set(QStringLiteral("runErrorText"), QString());
    m_loadValue.set(QStringLiteral("adsClick"), QStringLiteral("0"));
}

void TfLogInfo::addError(const QString &line)
{
    m_errors->appendPlainText(line);
}

QStringList TfLogInfo::errors() const
{
    const QString t = m_errors->toPlainText();
    // An empty log gives an empty list rather than a list with one empty string.
    return t.isEmpty() ? QStringList() : t.split('\n');
}

bool TfLogInfo::hasErrors() const
{
    return !m_errors->toPlainText().isEmpty();
}

void TfLogInfo::clearErrors()
{
    m_errors->clear();
}

// Border 0 gives a frameless top-level window, any other value a tool window with only a title.
// setWindowFlags hides a shown window, so visibility is saved first and restored at the end.
void TfLogInfo::prepareStartWindow(int border, const QString &caption, const QString &page, const QString &advert)
{
    Qt::WindowFlags flags = border == 0 ? (Qt::Window | Qt::FramelessWindowHint)
                                        : (Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    const bool visible = isVisible();
    setWindowFlags(flags);
    setFixedSize(600, 350);
    setWindowTitle(caption);
    // An empty page name falls back to "pgImg"; an unknown name leaves the page as it was (see
    // setPage).
    setPage(page.isEmpty() ? QStringLiteral("pgImg") : page);
    showAdvert(advert);
    for (int i = 0; i < 3; ++i) {
        m_bars[i]->setRange(0, 100);
        m_bars[i]->setValue(0);
    }
    // Bar 1 starts visible with a single space as label; bars 2 and 3 start hidden.
    setProgressBar(1, true, QStringLiteral(" "), 0, 100);
    setProgressBar(2, false);
    setProgressBar(3, false);
    if (visible)
        show();
}

// Indexes outside 1..3 are ignored. The first "%d" in the format becomes the position and the
// second the maximum: "%d / %d" with 7 and 20 gives "7 / 20". A format without "%d" is shown as it
// is; an empty one uses the default.
void TfLogInfo::setProgressBar(int index, bool visible, const QString &format, int position, int maximum)
{
    if (index < 1 || index > 3)
        return;
    QProgressBar *bar = m_bars[index - 1];
    QLabel *label = m_barLabels[index - 1];
    bar->setVisible(visible);
    label->setVisible(visible);
    const QString f = format.isEmpty() ? QStringLiteral("%d / %d") : format;
    QString text = f;
    if (text.contains(QLatin1String("%d"))) {
        text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(position));
        if (text.contains(QLatin1String("%d")))
            text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(maximum));
    }
    label->setText(text);
    int max = maximum;
    // Bar 1 only: a position past the bar's current maximum raises the maximum to that position,
    // so the bar shows full. With a current maximum of 100 and position 120, the maximum becomes
    // 120.
    if (index == 1 && position > bar->maximum())
        max = position;
    // A negative maximum becomes 0, and the value is clamped into the bar's range.
    bar->setMaximum(std::max(max, 0));
    bar->setValue(std::clamp(position, 0, bar->maximum()));
    // Repaints during long work without letting the user act.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Mode 1 centres on the primary screen's available area, halved in width when it is more than
// twice as wide as high: 3840×1080 becomes 1920×1080. Any other mode centres over the main
// window's frame and does nothing when there is none.
void TfLogInfo::centreStartWindow(int mode)
{
    QRect area;
    if (mode == 1) {
        QScreen *s = QApplication::primaryScreen();
        area = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
        if (area.width() > 2 * area.height())
            area.setWidth(area.width() / 2);
    } else {
        QWidget *main = app().mainWindow;
        if (!main)
            return;
        area = main->frameGeometry();
    }
    move(area.center() - QPoint(width() / 2, height() / 2));
}

// Falls through pgWeb, then pgLoc, then the own advert. For pgWeb with "adsOnline" set and
// "comLogin" not "0", a form is posted and the local advert is shown meanwhile. A successful reply
// replaces it; a failed one leaves it.
void TfLogInfo::showAdvert(const QString &page)
{
    TS *ts = app().ts;
    QString p = page;
    if (p == QLatin1String("pgWeb")) {
        const QString online = ts ? ts->readSettingDirect(QStringLiteral("adsOnline")) : QString();
        if (!online.isEmpty() && ts->getSpec(QStringLiteral("comLogin")) != QLatin1String("0")) {
            // Post the dealer's values; the page replaces the local advert once it has loaded.
            if (!m_network)
                m_network = new QNetworkAccessManager(this);
            QWidget *main = app().mainWindow;
            const QColor base = main ? main->palette().color(QPalette::Window) : QColor(Qt::white);
            // The colour is the main window's background as six uppercase hex digits, white giving
            // "FFFFFF"; "ts" is the current time as HHmmsszzz.
            const QString body = QStringLiteral("uid=%1&ts=%2&loc_face=%3&loc_lang=%4&loc_color=%5")
                .arg(QString::fromLatin1(QUrl::toPercentEncoding(ts->getUserValue(QStringLiteral("uwID")))),
                     QTime::currentTime().toString(QStringLiteral("HHmmsszzz")),
                     QString::fromLatin1(QUrl::toPercentEncoding(ts->getTextQuiet(QStringLiteral("appMain.appFace")))),
                     QString::fromLatin1(QUrl::toPercentEncoding(ts->getTextQuiet(QStringLiteral("appMain.appLang")))),
                     QStringLiteral("%1%2%3").arg(base.red(), 2, 16, QLatin1Char('0'))
                         .arg(base.green(), 2, 16, QLatin1Char('0')).arg(base.blue(), 2, 16, QLatin1Char('0')).toUpper());
            QNetworkRequest request{QUrl(online)};
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
            QNetworkReply *reply = m_network->post(request, body.toUtf8());
            connect(reply, &QNetworkReply::finished, this, [this, reply] {
                // The reply is deleted later on both the success and the error path.
                reply->deleteLater();
                if (reply->error() != QNetworkReply::NoError)
                    return;
                QString html = QString::fromUtf8(reply->readAll());
                // The page is shown without the border of its body.
                html.replace(QLatin1String("<body"), QLatin1String("<body style=\"border-style:none\""), Qt::CaseInsensitive);
                m_advertWeb->setHtml(html);
                m_ads->setCurrentWidget(m_advertWeb);
                m_logoLayer->hide();
            });
        }
        p = QStringLiteral("pgLoc");
    }
    // The local picture is the "appAdrFiles" folder joined with the "adsOffline" file name. It is
    // used only if the file exists and loads; a nonempty "adsOfflineLink" makes it clickable.
    if (p == QLatin1String("pgLoc")) {
        const QString file = ts ? ts->readSettingDirect(QStringLiteral("adsOffline")) : QString();
        const QString folder = ts ? ts->getSpec(QStringLiteral("appAdrFiles")) : QString();
        const QString path = folder + file;
        if (!file.isEmpty() && QFileInfo::exists(path)) {
            QPixmap pm(path);
            if (!pm.isNull()) {
                m_advertPicture->setPixmap(pm);
                const bool link = !ts->readSettingDirect(QStringLiteral("adsOfflineLink")).isEmpty();
                m_advertPicture->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
                m_loadValue.set(QStringLiteral("adsClick"), link ? QStringLiteral("1") : QStringLiteral("0"));
                m_ads->setCurrentIndex(0);
                m_logoLayer->hide();
                return;
            }
        }
        // Any page name other than pgWeb and pgLoc also ends up at the own advert.
        p = QStringLiteral("pgOur");
    }
    // The own advert has no link; the edition logo is shown fully opaque only if one has been set.
    m_advertPicture->setPixmap(m_ownAdvert);
    m_advertPicture->setCursor(Qt::ArrowCursor);
    m_loadValue.set(QStringLiteral("adsClick"), QStringLiteral("0"));
    m_ads->setCurrentIndex(0);
    if (!m_logoLayer->pixmap().isNull()) {
        m_logoLayer->show();
        if (auto *e = qobject_cast<QGraphicsOpacityEffect *>(m_logoLayer->graphicsEffect()))
            e->setOpacity(1.0);
    }
}

// Gives "pgImg" or "pgWeb".
QString TfLogInfo::advertPage() const
{
    return m_ads->currentWidget()->objectName();
}

void TfLogInfo::showStartWindow()
{
    // Marks the moment the window was shown, which hideStartWindowLater measures against.
    m_shown.start();
    show();
    raise();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfLogInfo::hideStartWindowLater()
{
    TS *ts = app().ts;
    // Waits out what is left of "adsTime" seconds since showStartWindow. With adsTime 5 and 3200
    // ms elapsed, it waits 1800 ms. When the time has already passed or is 0, it waits 500 ms.
    const int adsTime = ts ? ts->readSettingDirect(QStringLiteral("adsTime")).toInt() : 0;
    const qint64 elapsed = m_shown.isValid() ? m_shown.elapsed() : 0;
    const qint64 wait = adsTime * 1000 - elapsed;
    m_logTime->start(int(wait > 0 ? wait : 500));
}

void TfLogInfo::clearProgressLog()
{
    // Queued lines are dropped too, so they cannot appear after the clear.
    m_pendingLines.clear();
    m_showLines->stop();
    m_prText->clear();
}

void TfLogInfo::showPendingLines() const
{
    // Restarted even when nothing is queued, so logLineAppend's 50 ms spacing counts from the
    // latest flush attempt.
    m_linesShown.start();
    if (m_pendingLines.isEmpty())
        return;
    m_showLines->stop();
    // All queued lines go in one append, so the log is laid out once per batch.
    m_prText->appendPlainText(m_pendingLines.join(QLatin1Char('\n')));
    m_pendingLines.clear();
}

QString TfLogInfo::stamp() const
{
    // A long run logs many lines a second: the text is made once per second.
    const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
    // The text is rebuilt only when the second changes; the result is the time plus two spaces.
    if (second != m_stampSecond) {
        m_stampSecond = second;
        m_stamp = LocalClock::at(second * 1000).toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ");
    }
    return m_stamp;
}

// Newest lines go at the top. Level -1 replaces the top line and keeps the level of the previous
// insert; any other level adds a new top line. Appended lines still queued are flushed first.
void TfLogInfo::logLineInsert(const QString &text, int level)
{
    showPendingLines();
    QTextDocument *doc = m_prText->document();
    const bool empty = doc->isEmpty();
    const bool replace = level == -1 && !empty;
    if (level == -1)
        level = m_lastInsertLevel;
    m_lastInsertLevel = level;
    // Built from the stamp, one ellipsis per level (none for negative levels), a space and the
    // text.
    const QString line = stamp() + QString(std::max(level, 0), kEllipsis) + QLatin1Char(' ') + text;
    // Only the first line changes: a long log is not laid out again for every step.
    QTextCursor c(doc);
    c.movePosition(QTextCursor::Start);
    if (replace) {
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        c.insertText(line);
    } else {
        // The first line of an empty log gets no newline; otherwise the newline separates it from
        // the former top line.
        c.insertText(empty ? line : line + QLatin1Char('\n'));
    }
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Level -1 overwrites the latest line with the previous append's level: the last queued line if
// there is one, else the last line in the window. Other levels queue a new line and also pass it
// to the dialog service's logLine with two spaces per level.
void TfLogInfo::logLineAppend(const QString &text, int level)
{
    const bool overwrite = level == -1;
    if (overwrite)
        level = m_lastAppendLevel;
    m_lastAppendLevel = level;
    // Two ellipses per level, unlike logLineInsert's one.
    const QString line = stamp() + QString(std::max(level, 0) * 2, kEllipsis) + QLatin1Char(' ') + text;
    if (overwrite && !m_pendingLines.isEmpty()) {
        m_pendingLines.last() = line;
    } else if (overwrite && !m_prText->document()->isEmpty()) {
        QTextCursor c(m_prText->document());
        c.movePosition(QTextCursor::End);
        c.select(QTextCursor::BlockUnderCursor);
        c.removeSelectedText();
        // If the removed line was the only one, the document is empty and the line is set
        // directly.
        if (m_prText->document()->isEmpty())
            m_prText->setPlainText(line);
        else
            m_pendingLines << line;
    } else {
        m_pendingLines << line;
        // A line that replaces the last one is progress; only whole lines go to the batch log.
        Dialogs::instance().logLine(QString(std::max(level, 0) * 2, QLatin1Char(' ')) + text);
    }
    // Flushes at once if never flushed or at least 50 ms have passed; otherwise the timer is armed
    // once so the line shows within 50 ms.
    if (!m_linesShown.isValid() || m_linesShown.elapsed() >= kShowLinesEveryMs)
        showPendingLines();
    else if (!m_showLines->isActive())
        m_showLines->start();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QStringList TfLogInfo::logLines() const
{
    // Queued lines are flushed first so the list includes them.
    showPendingLines();
    const QString t = m_prText->toPlainText();
    return t.isEmpty() ? QStringList() : t.split('\n');
}

void TfLogInfo::setPage(const QString &page)
{
    // Exact name match; an unknown name leaves the current page.
    for (int i = 0; i < m_loc->count(); ++i)
        if (m_loc->widget(i)->objectName() == page)
            m_loc->setCurrentIndex(i);
}

QString TfLogInfo::page() const
{
    return m_loc->currentWidget()->objectName();
}

void TfLogInfo::setOwnAdvert(const QPixmap &picture)
{
    m_ownAdvert = picture;
    // The picture is always stored, but it is shown at once only while the picture page is current
    // and the advert has no link.
    if (m_ads->currentIndex() == 0 && m_loadValue.value(QStringLiteral("adsClick")) == QLatin1String("0"))
        m_advertPicture->setPixmap(picture);
}

void TfLogInfo::setStartPicture(const QPixmap &picture)
{
    m_startPicture->setPixmap(picture);
}

void TfLogInfo::setEditionLogo(const QPixmap &logo)
{
    m_logoLayer->setPixmap(logo);
    m_logoLayer->resize(logo.size());
    // Lower left corner at (45, 335).
    m_logoLayer->move(45, 335 - logo.height());
    m_logoLayer->show();
    m_logoOpacity = 0;
    if (auto *e = qobject_cast<QGraphicsOpacityEffect *>(m_logoLayer->graphicsEffect()))
        e->setOpacity(0.0);
    // Opacity restarts at 0 each time a logo is set; fading begins after 50 ms.
    QTimer::singleShot(50, this, &TfLogInfo::fadeInLogo);
}

// Applies m_logoOpacity/255, then adds 10 every 20 ms. Values 0, 10 … 250 take 26 calls, about
// half a second, ending near 0.98 opacity.
void TfLogInfo::fadeInLogo()
{
    auto *e = qobject_cast<QGraphicsOpacityEffect *>(m_logoLayer->graphicsEffect());
    if (!e)
        return;
    e->setOpacity(m_logoOpacity / 255.0);
    if (m_logoOpacity >= 250)
        return;
    m_logoOpacity += 10;
    QTimer::singleShot(20, this, &TfLogInfo::fadeInLogo);
}

void TfLogInfo::startKillTimer()
{
    m_timeKill->start();
}

void TfLogInfo::reject()
{
    // Closing the start window with cancel is refused.
}

void TfLogInfo::closeEvent(QCloseEvent *e)
{
    // The window cannot be closed by the user; only hide() removes it.
    e->ignore();
}

bool TfLogInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_advertPicture) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::RightButton)
                return true;
            if (event->type() == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton &&
                m_loadValue.value(QStringLiteral("adsClick")) == QLatin1String("1") && app().ts) {
                QString link = app().ts->readSettingDirect(QStringLiteral("adsOfflineLink"));
                if (!link.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
                    !link.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
                    link.prepend(QStringLiteral("http://"));
                QDesktopServices::openUrl(QUrl(link));
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
