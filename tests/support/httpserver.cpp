/*
 * Runs a cpp-httplib server on a thread of its own on the loopback address and routes every
 * request through Private::serve. serve turns the request into a Request, logs it, picks a handler
 * by exact path (or the fallback) and writes back its Response. Handlers and the log share one
 * QMutex, because serve runs on the server's threads while the test thread calls on(), otherwise()
 * and requests(). Answers with a delay wait on a condition variable that stop() signals before it
 * stops the server and joins the thread. port() is -1 and url() has no usable port until start()
 * has bound one.
 */
#include "support/httpserver.h"

#include <httplib.h>

#include <QMutex>
#include <QMutexLocker>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct TestHttpServer::Private {
    httplib::Server server;
    std::thread thread;
    // Stays -1 until start() binds a port, and keeps the last bound port after stop().
    int port = -1;
    bool running = false;

    mutable QMutex mutex; // handlers and log
    QMap<QString, Handler> handlers;
    Handler fallback;
    QList<Request> log;

    std::mutex waitMutex; // delayed answers wake up when the server stops
    std::condition_variable waitCv;
    // Guarded by waitMutex; it is the predicate that ends a delayed answer's wait early.
    bool stopping = false;

    void serve(const httplib::Request &req, httplib::Response &res);
};

namespace {

// The explicit length keeps zero bytes inside bodies, so binary uploads pass unchanged.
QByteArray qbytes(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

std::string stdString(const QByteArray &b)
{
    return std::string(b.constData(), size_t(b.size()));
}

// Splits on ';' and takes the name before the first '='; a part without '=' gives an empty value,
// and a repeated name keeps its last value because QMap::insert replaces. Example: "a=1; b; a=2"
// gives a=2 and b="".
QMap<QString, QString> parseCookies(const QByteArray &line)
{
    QMap<QString, QString> cookies;
    for (const QByteArray &part : line.split(';')) {
        const QByteArray pair = part.trimmed();
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        const QString name = QString::fromLatin1(eq < 0 ? pair : pair.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : QString::fromLatin1(pair.mid(eq + 1)).trimmed();
        cookies.insert(name, value);
    }
    return cookies;
}

} // namespace

void TestHttpServer::Private::serve(const httplib::Request &req, httplib::Response &res)
{
    Request r;
    r.method = qbytes(req.method);
    const QByteArray target = qbytes(req.target);
    // The split is at the first '?', so "/p?x=1?y" gives path "/p" and query "x=1?y"; the query
    // stays raw and is not decoded.
    const qsizetype q = target.indexOf('?');
    r.path = QString::fromUtf8(q < 0 ? target : target.left(q));
    r.query = q < 0 ? QByteArray() : target.mid(q + 1);
    r.body = qbytes(req.body);
    for (const auto &[name, value] : req.headers)
        r.headers.insert(qbytes(name).toLower(), qbytes(value));
    r.cookies = parseCookies(r.header("cookie"));

    // The handler is copied under the lock and called after it is released, so a slow handler
    // holds up neither on(), requests() nor the logging of other requests. The request is logged
    // before its handler runs.
    Handler handler;
    {
        QMutexLocker lock(&mutex);
        log.append(r);
        handler = handlers.value(r.path, fallback);
    }
    Response answer;
    if (handler) {
        answer = handler(r);
    } else {
        answer.status = 404;
        answer.body = "not found";
        answer.contentType = "text/plain";
    }
    // The predicate ends the wait as soon as stopping is set, and no wait happens at all if it is
    // set already.
    if (answer.delayMs > 0) {
        std::unique_lock<std::mutex> lock(waitMutex);
        waitCv.wait_for(lock, std::chrono::milliseconds(answer.delayMs), [this] { return stopping; });
    }
    res.status = answer.status;
    // Each cookie goes out as a Set-Cookie header of its own.
    for (const QByteArray &cookie : answer.setCookies)
        res.set_header("Set-Cookie", stdString(cookie));
    for (const auto &[name, value] : answer.headers)
        res.set_header(stdString(name).c_str(), stdString(value));
    res.set_content(stdString(answer.body), stdString(answer.contentType).c_str());
}

TestHttpServer::TestHttpServer() : d(std::make_unique<Private>())
{
    // One route serves every method, and ".*" matches every path, so the real dispatch happens by
    // exact path in serve.
    auto route = [this](const httplib::Request &req, httplib::Response &res) { d->serve(req, res); };
    const char *all = ".*";
    d->server.Get(all, route);
    d->server.Post(all, route);
    d->server.Put(all, route);
    d->server.Delete(all, route);
    d->server.Patch(all, route);
    d->server.Options(all, route);
    // Idle keep-alive connections are dropped after 1 second.
    d->server.set_keep_alive_timeout(1);
}

TestHttpServer::~TestHttpServer()
{
    stop();
}

void TestHttpServer::on(const QString &path, Handler handler)
{
    QMutexLocker lock(&d->mutex);
    d->handlers.insert(path, std::move(handler));
}

void TestHttpServer::otherwise(Handler handler)
{
    QMutexLocker lock(&d->mutex);
    d->fallback = std::move(handler);
}

bool TestHttpServer::start()
{
    // A second start() does nothing and reports success.
    if (d->running)
        return true;
    // Port 0 is not asked for; the system picks a free port, and a value of 0 or less means
    // binding failed, in which case running stays false.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        return false;
    {
        // Reset so that, after a stop() and a new start(), delayed answers wait again.
        std::lock_guard<std::mutex> lock(d->waitMutex);
        d->stopping = false;
    }
    d->running = true;
    // listen_after_bind blocks on this thread until server.stop().
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    return true;
}

void TestHttpServer::stop()
{
    if (!d->running)
        return;
    {
        std::lock_guard<std::mutex> lock(d->waitMutex);
        d->stopping = true;
    }
    d->waitCv.notify_all();
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
    d->running = false;
}

int TestHttpServer::port() const
{
    return d->port;
}

QUrl TestHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(d->port).arg(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path));
}

QList<TestHttpServer::Request> TestHttpServer::requests() const
{
    QMutexLocker lock(&d->mutex);
    // Returns a copy taken under the lock, so requests that arrive later do not change the
    // caller's list.
    return d->log;
}

void TestHttpServer::clearRequests()
{
    QMutexLocker lock(&d->mutex);
    d->log.clear();
}

TestHttpServer::Response TestHttpServer::html(const QByteArray &body, int status)
{
    Response r;
    r.status = status;
    r.body = body;
    return r;
}

TestHttpServer::Response TestHttpServer::text(const QByteArray &body, const QByteArray &contentType)
{
    Response r;
    r.body = body;
    r.contentType = contentType;
    return r;
}

TestHttpServer::Response TestHttpServer::redirect(const QByteArray &location, int status)
{
    Response r;
    r.status = status;
    r.headers.append({QByteArrayLiteral("Location"), location});
    // The body stays empty; the answer carries only the Location header.
    r.contentType = "text/plain";
    return r;
}
