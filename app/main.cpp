// The program's entry: the composition makes the services and windows, the
// start sequence lives in core/startup.
#include "app/program.h"
#include "platform/fileguard.h"
#include "platform/qttranslations.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cstring>

int main(int argc, char **argv)
{
    // An unattended run comes from the system scheduler, usually without a
    // display: it shows nothing, so it needs no windowing system either.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "batch") == 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    // A file chooser that guesses a file's type from its first bytes would
    // read the database and drop its locks: its files get a type by name for
    // every chooser, also those the program does not make itself.
    QTemporaryDir fileTypes;
    if (fileTypes.isValid())
        fileguard::nameDatabaseFiles({QStringLiteral("Motrix.dll")}, fileTypes.path());
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Motrix"));
    // Standard dialogs speak Czech like the rest of the program.
    qttranslations::installCzech(&application);
    Program program(QApplication::arguments().mid(1), QApplication::applicationDirPath());
    return program.exec();
}
