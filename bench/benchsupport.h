#pragma once
// Small helpers every benchmark uses: the headless platform, the median of
// several runs, a copy of the installation folder, a wait that keeps the
// event loop running.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

// Without a display the benchmarks draw offscreen; call before the application object exists.
inline void useOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The installation folder laid out by the build (the build folder is the
// first argument, else the one this benchmark was built in); empty, with a
// message, when it holds no database.
inline QString installationFolder(int argc, char **argv)
{
    const QString build = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(MOTRIX_BUILD_DIR);
    const QString install = build + QStringLiteral("/install");
    if (!QFileInfo::exists(install + QStringLiteral("/Motrix.dll"))) {
        std::fprintf(stderr, "no installation in %s\n", qPrintable(install));
        return {};
    }
    return install;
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
