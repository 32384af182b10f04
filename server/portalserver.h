#pragma once
// The portal's HTTP transport: an event-driven server (Boost.Beast on Asio)
// whose few I/O threads only move bytes, and a bounded pool of workers that
// runs the commands and pages. Every request has one deadline for its header
// and body, bounded sizes, and every client address a bounded number of
// connections. Each worker opens its own database connection on its first
// request.
#include "portalservice.h"

#include <QString>
#include <memory>

namespace portal {

template <class Stream>
class Connection;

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
    // Serves on threads of its own (tests); returns at once.
    void start();
    // Stops serving, lets the commands in progress end; safe from any thread.
    void stop();

    // Connections open now (tests of the limits).
    int openConnections() const;

private:
    template <class Stream>
    friend class Connection;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace portal
