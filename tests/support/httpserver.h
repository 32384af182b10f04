#pragma once
// A small HTTP server for tests on 127.0.0.1 with a free port. Pages are
// handlers by exact path; every request is logged. Handlers run on the
// server's threads: keep them to building the answer from the request (and
// guard shared state).
//
//     TestHttpServer server;
//     server.on("/page", [](const TestHttpServer::Request &r) {
//         return TestHttpServer::html("<p>" + r.body + "</p>");
//     });
//     ASSERT_TRUE(server.start());
//     view.navigate(server.url("/page"));
//     server.requests().last().body ...
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>

class TestHttpServer
{
public:
    struct Request {
        QByteArray method;                   // "GET", "POST" ...
        QString path;                        // without the query
        QByteArray query;                    // raw query text after "?"
        QByteArray body;                     // exactly as received
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QMap<QString, QString> cookies;      // from the Cookie header
        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
        QByteArray contentType() const { return header("content-type"); }
    };

    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/html; charset=utf-8";
        QList<QByteArray> setCookies;                      // each a whole Set-Cookie value
        QList<std::pair<QByteArray, QByteArray>> headers;   // further headers
        int delayMs = 0;                                    // wait before answering (ends early when the server stops)
    };

    using Handler = std::function<Response(const Request &)>;

    TestHttpServer();
    ~TestHttpServer(); // stops the server
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    // Handler of a path (any method); replaces an earlier one.
    void on(const QString &path, Handler handler);
    // Handler of paths without their own (default: 404 "not found").
    void otherwise(Handler handler);

    // Binds a free port on 127.0.0.1 and serves on a thread; false when it cannot.
    bool start();
    void stop();
    int port() const;
    QUrl url(const QString &path = QStringLiteral("/")) const;

    // Requests received so far, in order of arrival.
    QList<Request> requests() const;
    void clearRequests();

    // Ready-made answers.
    static Response html(const QByteArray &body, int status = 200);
    static Response text(const QByteArray &body, const QByteArray &contentType = "text/plain; charset=utf-8");
    static Response redirect(const QByteArray &location, int status = 302);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
