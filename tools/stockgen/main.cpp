// stockgen DATABASE [--vehicles N] [--parts N] [--photos FOLDER] [--seed N] [--linked]
// Adds a generated stock to an installation's database.
#include "stockgen.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    // Without a chosen platform the offscreen one lets the tool paint photos with no display; a
    // value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A GUI application object, as painting into QImage with fonts and QPainter needs one; no
    // window is ever shown.
    QGuiApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Adds generated vehicles and parts to a Motrix database."));
    cli.addHelpOption();
    cli.addPositionalArgument(QStringLiteral("database"), QStringLiteral("the database file (Motrix.dll)"));
    const QCommandLineOption vehicles(QStringLiteral("vehicles"), QStringLiteral("number of vehicles"),
                                      QStringLiteral("n"), QStringLiteral("200"));
    const QCommandLineOption parts(QStringLiteral("parts"), QStringLiteral("number of parts"), QStringLiteral("n"),
                                   QStringLiteral("50"));
    const QCommandLineOption photos(QStringLiteral("photos"), QStringLiteral("photo folder (no photos without it)"),
                                    QStringLiteral("folder"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("random seed"), QStringLiteral("n"),
                                  QStringLiteral("1"));
    const QCommandLineOption linked(QStringLiteral("linked"),
                                    QStringLiteral("about a third of the vehicles as if sent to a portal already (invented portal ids)"));
    cli.addOptions({vehicles, parts, photos, seed, linked});
    cli.process(app);
    // Exactly one database path is required; showHelp prints the usage and ends the process with
    // exit code 2.
    if (cli.positionalArguments().size() != 1)
        cli.showHelp(2);
    bool okV = false, okP = false, okS = false;
    const int nV = cli.value(vehicles).toInt(&okV);
    const int nP = cli.value(parts).toInt(&okP);
    const quint32 nS = cli.value(seed).toUInt(&okS);
    // toInt and toUInt fail on text that is not a number, and the seed is unsigned so "-1" fails
    // to parse; negative counts are refused here. Exit codes: 2 for bad usage, 1 when generation
    // fails, 0 on success.
    if (!okV || !okP || !okS || nV < 0 || nP < 0) {
        std::fprintf(stderr, "stockgen: --vehicles, --parts and --seed take non-negative numbers\n");
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    const StockGenResult r = generateStock(cli.positionalArguments().first(), nV, nP, cli.value(photos), nS, cli.isSet(linked));
    if (!r.ok) {
        std::fprintf(stderr, "stockgen: %s\n", qPrintable(r.error));
        return 1;
    }
    // The counts come back zeroed when generation failed, so they are printed only after success,
    // with the time taken.
    std::printf("stockgen: %d vehicles, %d parts, %d photos in %lld ms\n", r.vehicles, r.parts, r.photos,
                static_cast<long long>(clock.elapsed()));
    return 0;
}
