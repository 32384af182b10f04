/*
 * Two helpers for the screenshot program: waitMs keeps the event loop turning for a set time so
 * windows finish layout and repaint, and save grabs a shown widget into an image file and reports
 * the outcome on the console.
 */
#include "shots.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QString>
#include <QThread>
#include <QWidget>
#include <cstdio>

namespace shots {

void waitMs(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

bool save(QWidget *w, const QString &file)
{
    // A widget that is not visible has nothing painted to grab, so it is refused before grab().
    if (!w || !w->isVisible()) {
        std::fprintf(stderr, "screenshots: nothing to draw for %s\n", qPrintable(file));
        return false;
    }
    if (!w->grab().save(file)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("screenshots: %s\n", qPrintable(file));
    return true;
}

} // namespace shots
