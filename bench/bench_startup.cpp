// Start to main window on the shipped installation.
//  startup_to_main_window_ms: in this process, from before the application
//    object exists to the main window shown (median of several runs, each on a
//    fresh copy of the installation).
//  startup_batch_process_ms: the whole program run unattended ("batch") as a
//    separate process, which goes through every start step and ends.
#include "benchsupport.h"
#include "app/program.h"
#include "core/app.h"
#include "mainwindow/tfmain.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QElapsedTimer clock;
    clock.start();
    bench::useOffscreenWithoutDisplay();
    QApplication application(argc, argv);
    const double appStartMs = clock.nsecsElapsed() / 1e6;
    bench::Setup setup(argc, argv, false);
    if (!setup.ok)
        return 1;
    const QString &install = setup.source;
    Dialogs::instance().setMode(Dialogs::Mode::Batch);

    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        QTemporaryDir dir;
        bench::copyInstallation(install, dir.path());
        QElapsedTimer t;
        t.start();
        Program startup({}, dir.path());
        startup.createServices();
        // Windows are shown for real here (offscreen), as in the program.
        Dialogs::instance().setMode(Dialogs::Mode::Interactive);
        const int l = startup.run();
        const bool shown = app().main && app().main->isVisible();
        const double ms = t.nsecsElapsed() / 1e6;
        if (l != 1 || !shown) {
            std::fprintf(stderr, "start failed (%d)\n", l);
            return 1;
        }
        runs.push_back(ms);
        app().main->close();
        startup.destroyServices();
        Dialogs::instance().setMode(Dialogs::Mode::Batch);
    }
    std::printf("BENCH startup_to_main_window_ms %.1f ms\n", appStartMs + bench::median(runs));

    std::vector<double> procRuns;
    for (int i = 0; i < 3; ++i) {
        QTemporaryDir dir;
        bench::copyInstallation(install, dir.path());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), setup.settings.path());
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(dir.path() + QStringLiteral("/motrix"), {QStringLiteral("batch")});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            std::fprintf(stderr, "batch start failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        procRuns.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("BENCH startup_batch_process_ms %.1f ms\n", bench::median(procRuns));
    return 0;
}
