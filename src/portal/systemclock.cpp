#include "portal/systemclock.h"

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>

namespace systemclock {

QString setUtc(const QDateTime &utc)
{
    if (!utc.isValid())
        return QStringLiteral("invalid time");
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("timedatectl"));
    if (tool.isEmpty())
        return QStringLiteral("timedatectl not found");
    QProcess p;
    // The time is given in UTC; the tool reads it in the zone of its own environment.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    p.setProcessEnvironment(env);
    p.start(tool, {QStringLiteral("set-time"), utc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    if (!p.waitForStarted(5000))
        return QStringLiteral("timedatectl did not start");
    // The system may ask the user for the right to do it; give that some time.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(2000);
        return QStringLiteral("timedatectl did not finish");
    }
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return {};
    const QString why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return why.isEmpty() ? QStringLiteral("timedatectl exit code %1").arg(p.exitCode()) : why;
}

} // namespace systemclock
