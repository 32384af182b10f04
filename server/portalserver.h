#pragma once
// The portal's HTTP transport: cpp-httplib with its thread pool, the routes
// of one table, limits on bodies and read times, one error answer. Each
// worker thread opens its own database connection on its first request.
#include "portalservice.h"

#include <QString>
#include <memory>

namespace portal {

class PortalServer {
public:
    explicit PortalServer(PortalConfig config);
    ~PortalServer();
    PortalServer(const PortalServer &) = delete;
    PortalServer &operator=(const PortalServer &) = delete;

    // Opens the database (bringing its schema up to date) and binds the
    // address; port 0 picks a free port. With a certificate and key the
    // server speaks HTTPS. False with the reason in error.
    bool bind(const QString &host, int port, const QString &certFile, const QString &keyFile, QString *error);
    int port() const;
    QString scheme() const; // "http" or "https"
    // The configuration in force; publicUrl filled from the bound address when it was empty.
    const PortalConfig &config() const;

    // Serves until stop(); blocking.
    void serve();
    // Serves on a thread of its own (tests); returns at once.
    void start();
    // Stops serving, waits for the requests in progress; safe from any thread.
    void stop();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace portal
