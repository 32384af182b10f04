#pragma once
// Small helpers every benchmark uses: the headless platform, the median of
// several runs, a copy of the installation folder, a wait that keeps the
// event loop running.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <vector>

namespace bench {

// Without a display the benchmarks draw offscreen; call before the application object exists.
inline void useOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Copies the files (not the sub-folders) of an installation folder.
inline bool copyInstallation(const QString &from, const QString &to)
{
    const QDir src(from);
    for (const QString &f : src.entryList(QDir::Files)) {
        if (!QFile::copy(src.filePath(f), to + '/' + f))
            return false;
    }
    return true;
}

inline void waitMs(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

} // namespace bench
