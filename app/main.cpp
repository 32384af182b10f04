// The program's entry: the start sequence lives in core/startup.
#include "core/startup.h"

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
    Startup startup(QApplication::arguments().mid(1), QApplication::applicationDirPath());
    return startup.exec();
}
