// Schema upgrade of a large data file, as a program update delivers it.
//  upgrade_20000_lines_s: one scrambled upgrade file that creates a table and
//    then fills it through 20 000 data lines, half of them inserts of new keys
//    and half "+" updates of those keys after a REQUERY.
//  upgrade_20000_inserts_s: the same size with inserts only.
// Each figure is the median of three runs, each on a fresh copy of a database
// built from data/db; every run checks that all rows landed.
#include "benchsupport.h"
#include "core/app.h"
#include "core/schemaupgrade.h"
#include "core/td.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/scramble.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Each figure handles 20 000 data lines: the mixed text spends them as 10 000 inserts followed by
// 10 000 updates of the same keys, and the insert text spends all 20 000 on new keys.
constexpr int kLines = 20000;
// The two landing checks name tBenchStock in their SQL, so renaming the table here also means
// changing those queries.
const QString kTable = QStringLiteral("tBenchStock");

// The first section declares the five columns. In the second, the values after each line's key
// match bName, bQty, bPrice and bNote in the order COLUMNLIST gives.
QString tableHead()
{
    // A new table is created at the next section line; its data follow in a
    // second section opened with its rows.
    return QStringLiteral("[%1]\n"
                          "+bKey=!TEXT(20)\n"
                          "+bName=TEXT(50)\n"
                          "+bQty=INTEGER\n"
                          "+bPrice=INTEGER\n"
                          "+bNote=TEXT(100)\n"
                          "[!%1]\n"
                          ":COLUMNLIST:bKey,bName,bQty,bPrice,bNote\n"
                          ":COLUMNSEARCH:bKey\n")
        .arg(kTable);
}

// The key is zero-padded to six digits, and each later arg fills the lowest marker left. For i =
// 42 this gives -K000042="Díl 42",42,142,"poznámka ke skladu 42".
QString insertLine(int i)
{
    return QStringLiteral("-K%1=\"Díl %2\",%3,%4,\"poznámka ke skladu %2\"\n")
        .arg(i, 6, 10, QLatin1Char('0'))
        .arg(i)
        .arg(i % 50)
        .arg(100 + i);
}

// Half inserts, then the same keys updated.
QString mixedText()
{
    // Reserving about 64 characters per line (1 280 000 in all) lets the long text grow without
    // repeated reallocation.
    QString text = tableHead();
    text.reserve(kLines * 64);
    for (int i = 0; i < kLines / 2; ++i)
        text += insertLine(i);
    // The REQUERY line separates the 10 000 inserts from the updates of those same keys.
    text += QStringLiteral(":REQUERY\n");
    // For i = 3 this gives -+K000003="Nový díl 3" 3 203 "změněno 3". Every updated row thus gets a
    // name and a note with those prefixes and a price of at least 200, which is exactly what
    // mixedLanded looks for.
    for (int i = 0; i < kLines / 2; ++i)
        text += QStringLiteral("-+K%1=\"Nový díl %2\" %3 %4 \"změněno %2\"\n")
                    .arg(i, 6, 10, QLatin1Char('0'))
                    .arg(i)
                    .arg(i % 7)
                    .arg(200 + i);
    return text + QStringLiteral("[]\n");
}

// Keys K000000 to K019999 are all distinct, so every line should add one row.
QString insertText()
{
    QString text = tableHead();
    text.reserve(kLines * 64);
    for (int i = 0; i < kLines; ++i)
        text += insertLine(i);
    return text + QStringLiteral("[]\n");
}

// The updates reuse keys, so the table must hold 10 000 rows, not 20 000, and all of them must
// carry the updated name, note and price. The counts go into why for the failure message.
bool mixedLanded(TD &td, QString *why)
{
    const int rows = td.scalar(QStringLiteral("SELECT COUNT(*) FROM tBenchStock"), {}, 0).toInt();
    const int updated = td.scalar(QStringLiteral("SELECT COUNT(*) FROM tBenchStock WHERE bName LIKE 'Nový díl %' "
                                                 "AND bNote LIKE 'změněno %' AND bPrice >= 200"),
                                  {}, 0)
                            .toInt();
    *why = QStringLiteral("%1 rows, %2 updated").arg(rows).arg(updated);
    return rows == kLines / 2 && updated == kLines / 2;
}

// Besides the row count, this checks that the last key, K019999, is there exactly once with its
// price 100 + 19 999 = 20 099, so the final line of the file landed too.
bool insertsLanded(TD &td, QString *why)
{
    const int rows = td.scalar(QStringLiteral("SELECT COUNT(*) FROM tBenchStock"), {}, 0).toInt();
    const int last = td.scalar(QStringLiteral("SELECT COUNT(*) FROM tBenchStock WHERE bKey = ? AND bPrice = ?"),
                               {QStringLiteral("K%1").arg(kLines - 1, 6, 10, QLatin1Char('0')), 100 + kLines - 1}, 0)
                         .toInt();
    *why = QStringLiteral("%1 rows").arg(rows);
    return rows == kLines && last == 1;
}

// The companion "-wal" file is copied only when it exists, so a master without one is no error.
// The target is inside a fresh temporary folder, so the copy never meets an existing file.
bool copyDatabase(const QString &from, const QString &to)
{
    for (const char *suffix : {"", "-wal"}) {
        const QString src = from + QLatin1String(suffix);
        if (QFile::exists(src) && !QFile::copy(src, to + QLatin1String(suffix)))
            return false;
    }
    // The copy is made owner-readable and writable, whatever mode the master file has, because the
    // upgrade writes to it.
    return QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

// Runs the upgrade of text three times on fresh copies; the median in seconds, < 0 on failure.
double timeUpgrade(const QString &name, const QString &master, const QString &text,
                   const std::function<bool(TD &, QString *)> &landed)
{
    // These are the TD and TS that main creates in the global App, so main must set them up before
    // any call.
    TD &td = *app().td;
    TS &ts = *app().ts;
    std::vector<double> runs;
    for (int run = 0; run < 3; ++run) {
        // Each run gets its own folder with a database copy and an Update folder. The connection
        // is closed before the folder is removed at the end of the iteration.
        QTemporaryDir dir;
        const QString folder = paths::folder(dir.path());
        const QString update = paths::folder(folder + QStringLiteral("Update"));
        QDir().mkpath(update);
        const QString db = folder + QStringLiteral("Motrix.dll");
        // openDatabase reports success with 0.
        if (!copyDatabase(master, db) || td.openDatabase(TD::Main, db) != 0) {
            std::fprintf(stderr, "%s: cannot open a copy of the database\n", qPrintable(name));
            return -1;
        }
        // Points the upgrade at this run's Update folder, which holds only the one file written
        // next.
        ts.setSpec(QStringLiteral("appAdrUpdate"), update);
        if (!scrambleToFile(update + QStringLiteral("resTD_9000_bench.txt"), text)) {
            std::fprintf(stderr, "%s: cannot write the upgrade file\n", qPrintable(name));
            return -1;
        }

        SchemaUpgradeStats stats;
        QElapsedTimer t;
        // Only runSchemaUpgrade is timed; copying, opening, writing the file and the landing check
        // all stay outside the measurement.
        t.start();
        const int result = runSchemaUpgrade(&stats);
        runs.push_back(t.nsecsElapsed() / 1e9);

        QString why;
        // A run counts only when the upgrade returns 1, logs no errors and the rows check out.
        const bool ok = result == 1 && stats.errors.isEmpty() && landed(td, &why);
        // Closed before the next run opens its own copy as TD::Main.
        td.closeConnection(TD::Main);
        if (!ok) {
            std::fprintf(stderr, "%s: the upgrade did not land (result %d, %s)\n%s\n", qPrintable(name), result,
                         qPrintable(why), qPrintable(stats.errors.mid(0, 5).join(QLatin1Char('\n'))));
            return -1;
        }
    }
    return bench::median(runs);
}

} // namespace

int main(int argc, char **argv)
{
    bench::useOffscreenWithoutDisplay();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("MotrixBench"));
    QTemporaryDir work;
    // User-scope native settings go to the temporary folder, so the run reads and writes no real
    // user settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, work.path());
    const QString folder = paths::folder(work.path());
    QDir().mkpath(folder + QStringLiteral("Log"));
    Dialogs::instance().setMode(Dialogs::Mode::Batch);
    Dialogs::instance().setLogFolder(paths::folder(folder + QStringLiteral("Log")));

    // The global App gets the TS and TD that timeUpgrade and the upgrade itself work through.
    App &a = app();
    a.ts = new TS;
    a.td = new TD;
    a.ts->setSpec(QStringLiteral("appAdrLog"), paths::folder(folder + QStringLiteral("Log")));

    const QString master = folder + QStringLiteral("master.dll");
    QStringList errors;
    QElapsedTimer build;
    build.start();
    // The master database is built once from the sources, and this build is timed as its own
    // figure. Every upgrade run then starts from a copy of it.
    if (!buildDatabaseFromSources(QStringLiteral(MOTRIX_SOURCE_DIR) + QStringLiteral("/data/db"), master, &errors)) {
        std::fprintf(stderr, "the database did not build:\n%s\n", qPrintable(errors.join(QLatin1Char('\n'))));
        return 1;
    }
    std::printf("BENCH build_database_s %.3f s\n", build.nsecsElapsed() / 1e9);
    // Flushing puts the build figure out before the long upgrade runs begin.
    std::fflush(stdout);

    // The start window takes the progress and log lines, as at start.
    a.logInfo = new TfLogInfo;

    int status = 0;
    // A failed mixed run sets the exit status to 1, but the insert figure is still measured.
    const double mixed = timeUpgrade(QStringLiteral("upgrade_20000_lines"), master, mixedText(), mixedLanded);
    if (mixed < 0)
        status = 1;
    else
        std::printf("BENCH upgrade_20000_lines_s %.3f s\n", mixed);
    std::fflush(stdout);

    const double inserts = timeUpgrade(QStringLiteral("upgrade_20000_inserts"), master, insertText(), insertsLanded);
    if (inserts < 0)
        status = 1;
    else
        std::printf("BENCH upgrade_20000_inserts_s %.3f s\n", inserts);

    // The objects are deleted in reverse order of creation. Resetting App then leaves no pointers
    // to freed objects in the global.
    delete a.logInfo;
    delete a.td;
    delete a.ts;
    a = App{};
    return status;
}
