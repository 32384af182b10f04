#pragma once
// The real portal server for end-to-end tests: `motrix-portal` from this
// build, started on a free loopback port with a database of its own in a
// temporary folder, and its admin command line for dealers and codebooks.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

class PortalProcess
{
public:
    PortalProcess();
    ~PortalProcess();
    PortalProcess(const PortalProcess &) = delete;
    PortalProcess &operator=(const PortalProcess &) = delete;

    // Runs an admin command on the server's database; `input` goes to its
    // standard input (passwords). Returns the exit status, the standard
    // output trimmed in `out`.
    int admin(const QStringList &args, const QByteArray &input = {}, QString *out = nullptr) const;
    // A new active dealer; returns its portal uid (empty when it failed).
    QString addDealer(const QString &login, const QString &name, const QByteArray &password) const;

    // Starts serving (extra options such as --cert/--key); true when the
    // server said where it listens.
    bool start(const QStringList &options = {});
    void stop();
    // Ends the server at once, as a crash or a power cut would.
    void kill();
    // "http://127.0.0.1:<port>" (or https).
    QString baseUrl() const { return m_baseUrl; }
    QString databaseFile() const;
    // The first value of a query on the server's database, read beside the
    // running server (empty when there is no row).
    QString value(const QString &sql, const QVariantList &binds = {}) const;
    QString folder() const { return m_dir.path(); }

    static QString program();

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_baseUrl;
};
