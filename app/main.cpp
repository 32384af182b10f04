// The program's entry: the start sequence lives in core/startup.
#include "core/startup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Motrix"));
    Startup startup(QApplication::arguments().mid(1), QApplication::applicationDirPath());
    return startup.exec();
}
