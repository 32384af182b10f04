/*
 * Wraps the portal server binary from this build for tests: a child process served from a database
 * file in the object's own temporary folder, plus one-shot admin commands and read-only queries on
 * that same file. start() waits until the server prints its listening URL, which baseUrl() then
 * returns. stop() and kill() end that process, and the destructor calls stop().
 */
#include "portalprocess.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

PortalProcess::PortalProcess() = default;

// Ending the server here keeps a test that fails early from leaving the child process running.
PortalProcess::~PortalProcess() { stop(); }

QString PortalProcess::program() { return QStringLiteral(MOTRIX_BUILD_DIR "/server/motrix-portal"); }

QString PortalProcess::databaseFile() const { return m_dir.filePath(QStringLiteral("portal.db")); }

QString PortalProcess::value(const QString &sql, const QVariantList &binds) const
{
    const QString name = QStringLiteral("e2e-") + QUuid::createUuid().toString();
    QString out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databaseFile());
        // Read-only, with a five-second busy timeout, so the query waits out the running server's
        // write locks instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant &v : binds)
                q.addBindValue(v);
            // Empty when opening, executing or finding a row fails; only the first column of the
            // first row is read.
            if (q.exec() && q.next())
                out = q.value(0).toString();
        }
        db.close();
    }
    // The connection handle goes out of scope in the block above before its name is removed, since
    // Qt needs no live handle when it removes a connection.
    QSqlDatabase::removeDatabase(name);
    return out;
}

int PortalProcess::admin(const QStringList &args, const QByteArray &input, QString *out) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // The admin command works on the same database file the server uses, through the --db option
    // placed before the caller's arguments.
    p.start(program(), QStringList{QStringLiteral("--db"), databaseFile()} + args);
    if (!p.waitForStarted(5000))
        return -1;
    if (!input.isEmpty())
        p.write(input);
    // Closing stdin sends end of input to a command that reads a password, so it does not wait for
    // more.
    p.closeWriteChannel();
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    // A timeout or a crash gives -1, like a failed start; standard error is never read.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString PortalProcess::addDealer(const QString &login, const QString &name, const QByteArray &password) const
{
    QString out;
    if (admin({QStringLiteral("dealer"), QStringLiteral("add"), login, name}, password + '\n', &out) != 0)
        return {};
    // The uid is the last output line; for output "added\nu42" the result is "u42".
    return out.section(QLatin1Char('\n'), -1).trimmed();
}

bool PortalProcess::start(const QStringList &options)
{
    stop();
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start(program(), QStringList{QStringLiteral("--db"), databaseFile(), QStringLiteral("--listen"),
                                          QStringLiteral("127.0.0.1:0")} + options);
    if (!m_server.waitForStarted(5000))
        return false;
    static const QRegularExpression ready(QStringLiteral("listening on (https?://[^\\s]+)"));
    QByteArray seen;
    QElapsedTimer clock;
    clock.start();
    // Output is collected across reads, because the listening line can arrive in pieces; the wait
    // gives up after 15 seconds or when the process exits.
    while (clock.elapsed() < 15000 && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(200);
        seen += m_server.readAllStandardOutput();
        const auto m = ready.match(QString::fromUtf8(seen));
        if (m.hasMatch()) {
            m_baseUrl = m.captured(1);
            return true;
        }
    }
    return false;
}

void PortalProcess::kill()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.kill();
    m_server.waitForFinished();
}

void PortalProcess::stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    // The server gets five seconds to exit on terminate before it is killed.
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished();
    }
}
