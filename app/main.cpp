// The program's entry: the composition makes the services and windows, the
// start sequence lives in core/startup.
#include "app/program.h"
#include "platform/qttranslations.h"

#include <QApplication>
#include <cstring>

int main(int argc, char **argv)
{
    // An unattended run comes from the system scheduler, usually without a
    // display: it shows nothing, so it needs no windowing system either.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "batch") == 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Motrix"));
    // Standard dialogs speak Czech like the rest of the program.
    qttranslations::installCzech(&application);
    Program program(QApplication::arguments().mid(1), QApplication::applicationDirPath());
    return program.exec();
}
