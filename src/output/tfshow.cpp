/*
 * Shows a progress window with a bar, a caption line and a counter line, all set by progressShow.
 * showRun and hideRun frame a longer run that is driven by a timer outside this window. During
 * such a run the main window is disabled, a busy bar cycles on its own timer, and the end button
 * pauses the run's timer to ask whether to stop. The run's timer and the main window are
 * remembered only between showRun and hideRun.
 */
#include "output/tfshow.h"

#include "core/app.h"
#include "core/textformat.h"
#include "core/tfinfo.h"
#include "core/ts.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString text(const char *key)
{
    // Falls back to the key itself when no translation service is set.
    return app().ts ? app().ts->getText(QLatin1String(key)) : QString::fromLatin1(key);
}

} // namespace

TfShow::TfShow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fShow"));
    setWindowTitle(text("fShow.Caption"));
    setModal(false);
    auto *box = new QVBoxLayout(this);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("iCar"));
    m_caption->setMinimumWidth(380);
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("iCarNum"));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("pBar"));
    m_bar->setTextVisible(false);
    m_busy = new QProgressBar(this);
    m_busy->setObjectName(QStringLiteral("pBusy"));
    m_busy->setTextVisible(false);
    // With 51 values and a tick every 100 ms, the busy bar wraps back to 0 about every five
    // seconds.
    m_busy->setRange(0, 50);
    m_busy->hide();
    m_end = new QPushButton(text("fShow.btnEnd"), this);
    m_end->setObjectName(QStringLiteral("btnEnd"));
    m_end->hide();
    box->addWidget(m_caption);
    box->addWidget(m_counter);
    box->addWidget(m_bar);
    box->addWidget(m_busy);
    box->addWidget(m_end, 0, Qt::AlignRight);
    m_busyTimer = new QTimer(this);
    m_busyTimer->setInterval(100);
    connect(m_busyTimer, &QTimer::timeout, this, [this] {
        m_busy->setValue(m_busy->value() >= m_busy->maximum() ? m_busy->minimum() : m_busy->value() + 1);
    });
    connect(m_end, &QPushButton::clicked, this, &TfShow::endAsked);
}

void TfShow::progressShow(int position, int maximum, const QString &suffix, const QString &caption,
                          const QString &counter)
{
    // A negative maximum counts as 0, and the position is clamped into the bar's range.
    m_bar->setMaximum(std::max(0, maximum));
    m_bar->setValue(std::clamp(position, 0, std::max(0, maximum)));
    m_caption->setText(caption);
    // Example: counter "Auto", position 7, maximum 120 and an empty suffix give "Auto : 007 /
    // 120".
    if (counter.isEmpty() || counter == QLatin1String("*"))
        m_counter->clear();
    else
        m_counter->setText(QStringLiteral("%1 : %2%3 / %4%5")
                               .arg(counter)
                               .arg(position, 3, 10, QLatin1Char('0'))
                               .arg(suffix)
                               .arg(maximum, 3, 10, QLatin1Char('0'))
                               .arg(suffix));
}

QString TfShow::captionLine() const
{
    return m_caption->text();
}

QString TfShow::counterLine() const
{
    return m_counter->text();
}

void TfShow::showRun(QTimer *runTimer, QWidget *mainWindow)
{
    m_runTimer = runTimer;
    m_mainWindow = mainWindow;
    m_busy->show();
    m_end->show();
    m_busyTimer->start();
    if (m_mainWindow)
        m_mainWindow->setEnabled(false);
    show();
}

void TfShow::hideRun()
{
    m_busyTimer->stop();
    m_busy->hide();
    m_end->hide();
    if (m_mainWindow)
        m_mainWindow->setEnabled(true);
    // Clearing both pointers keeps endAsked from restarting the timer of a run that has ended.
    m_mainWindow = nullptr;
    m_runTimer = nullptr;
    hide();
}

void TfShow::endAsked()
{
    const bool wasActive = m_runTimer && m_runTimer->isActive();
    // The run is held still while the question is open.
    if (wasActive)
        m_runTimer->stop();
    // Without the info service the answer counts as 2, so the run goes on; an answer of 1 ends it.
    const int answer = app().info ? app().info->showInfo(text("mText.Pozor"), text("fShow.ExportEndQuest"), 1, 2,
                                                         text("mBtn.Not"), text("mBtn.Yes"))
                                  : 2;
    if (answer == 1) {
        hideRun();
        return;
    }
    // m_runTimer is tested again because hideRun clears it.
    if (wasActive && m_runTimer)
        m_runTimer->start();
}
