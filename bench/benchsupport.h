#pragma once
// Small helpers every benchmark uses: the headless platform, the median of
// several runs, a copy of the installation folder, a wait that keeps the
// event loop running.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariantList>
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

// What a benchmark of the installed program starts with, made after the
// application object: the program's names, settings in a folder of their own,
// the installation the build laid out (source) and, with copy, its files
// copied into dir. ok is false, with a message, when any of it failed.
struct Setup {
    Setup(int argc, char **argv, bool copy)
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
        QCoreApplication::setApplicationName(QStringLiteral("MotrixBench"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        source = installationFolder(argc, argv);
        if (source.isEmpty())
            return;
        ok = !copy || copyInstallation(source, dir.path());
        if (!ok)
            std::fprintf(stderr, "cannot copy the installation\n");
    }
    bool ok = false;
    QString source;
    QTemporaryDir settings;
    QTemporaryDir dir;
};

// The query text with its values written in, for a command-line tool
// (sqlite3) that runs the same query: numbers bare, texts quoted. The tool
// does not know the program's Czech collation: it orders with its own
// NOCASE, which costs it less, so the program's side of a ratio is not flattered.
inline QString inlineValues(QString sql, const QVariantList &values)
{
    sql.replace(QStringLiteral(" COLLATE CZECH"), QStringLiteral(" COLLATE NOCASE"));
    QString out;
    int next = 0;
    bool quoted = false;
    for (const QChar c : sql) {
        if (c == '\'')
            quoted = !quoted;
        if (c == '?' && !quoted && next < values.size()) {
            const QVariant &v = values.at(next++);
            if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
                out += v.toString();
            else
                out += '\'' + v.toString().replace('\'', QStringLiteral("''")) + '\'';
        } else {
            out += c;
        }
    }
    return out;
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
