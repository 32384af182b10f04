#include "portalserver.h"

#include "commands.h"
#include "photofiles.h"
#include "portalpages.h"
#include "portalstore.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QThread>
#include <atomic>
#include <thread>

namespace portal {

namespace {

std::atomic<quint64> g_serverSerial{0};

// The store of this worker thread, made on its first request and closed when the thread ends.
struct ThreadStore {
    quint64 owner = 0;
    std::unique_ptr<PortalStore> store;
};
thread_local ThreadStore t_store;

QByteArray bytes(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

const char *const kCommandType = "text/plain; charset=windows-1250";
const char *const kPageType = "text/html; charset=utf-8";

QString sessionCookie(const httplib::Request &req)
{
    const QByteArray line = bytes(req.get_header_value("Cookie"));
    for (const QByteArray &part : line.split(';')) {
        const QByteArray pair = part.trimmed();
        const qsizetype eq = pair.indexOf('=');
        if (eq > 0 && pair.left(eq).trimmed() == kSessionCookie)
            return QString::fromLatin1(pair.mid(eq + 1).trimmed());
    }
    return {};
}

// A page's form values: the posted body, or the query of a GET.
wire::Request pageForm(const httplib::Request &req, const QByteArray &body)
{
    if (req.method == "POST")
        return wire::parseRequest(body, false);
    const std::string &target = req.target;
    const size_t q = target.find('?');
    return wire::parseRequest(q == std::string::npos ? QByteArray() : bytes(target.substr(q + 1)), false);
}

// Command answers go out as they are, never compressed (the library compresses
// text whose length it has to work out itself when the client accepts it).
void sendAnswer(httplib::Response &res, QByteArray body)
{
    const size_t length = size_t(body.size());
    res.set_content_provider(length, kCommandType,
                             [body = std::move(body)](size_t offset, size_t size, httplib::DataSink &sink) {
                                 return sink.write(body.constData() + offset, size);
                             });
}

void sendPage(httplib::Response &res, const QByteArray &html)
{
    res.set_content(html.constData(), size_t(html.size()), kPageType);
}

} // namespace

struct PortalServer::Private {
    PortalConfig config;
    quint64 serial = ++g_serverSerial;
    std::unique_ptr<httplib::Server> http;
    bool https = false;
    int port = 0;
    std::thread thread;

    PortalStore *store();
    void routes();
    void command(const httplib::Request &req, const QByteArray &body, httplib::Response &res);
    // A page made from a posted form and the store; a bad form or no storage is refused.
    using StoredFormPage = QByteArray (*)(PortalStore &, const PortalConfig &, const wire::Request &);
    void storedFormPage(const httplib::Request &req, const QByteArray &body, httplib::Response &res,
                        StoredFormPage make);
    void news(const httplib::Request &req, const QByteArray &body, httplib::Response &res);
    void advertPage(const httplib::Request &req, const QByteArray &body, httplib::Response &res);
    void advertPicture(const httplib::Request &req, const QByteArray &body, httplib::Response &res);
    void vin(const httplib::Request &req, const QByteArray &body, httplib::Response &res);
    void priceOn(const httplib::Request &req, const QByteArray &body, httplib::Response &res);
    void priceOff(const httplib::Request &req, const QByteArray &body, httplib::Response &res);
    void ping(const httplib::Request &req, const QByteArray &body, httplib::Response &res);
    void photo(const httplib::Request &req, bool big, httplib::Response &res);
    void bigPhoto(const httplib::Request &req, const QByteArray &, httplib::Response &res) { photo(req, true, res); }
    void smallPhoto(const httplib::Request &req, const QByteArray &, httplib::Response &res) { photo(req, false, res); }
    void magazinePhoto(const httplib::Request &req, const QByteArray &, httplib::Response &res);
    void sendPhoto(httplib::Response &res, int uid, const std::optional<AdvertPhoto> &p, bool big);
};

PortalStore *PortalServer::Private::store()
{
    if (t_store.owner == serial && t_store.store)
        return t_store.store.get();
    t_store.store.reset();
    const QString name = QStringLiteral("portal-%1-%2").arg(serial).arg(quintptr(QThread::currentThreadId()));
    auto s = std::make_unique<PortalStore>(name, config.databaseFile);
    QString error;
    if (!s->open(&error)) {
        qWarning("motrix-portal: the database cannot be opened: %s", qPrintable(error));
        return nullptr;
    }
    t_store = {serial, std::move(s)};
    return t_store.store.get();
}

void PortalServer::Private::routes()
{
    using Handler = void (Private::*)(const httplib::Request &, const QByteArray &, httplib::Response &);
    struct Route {
        bool post;
        const char *pattern;
        Handler handler;
    };
    const std::string pictures = std::string(route::AdvertPictures) + R"(([A-Za-z0-9-]+\.(?:jpg|gif|png)))";
    const std::string magazinePhotos =
        std::string(route::MagazinePhotos) + R"([A-Za-z0-9_-]{1,40}/[A-Za-z0-9_-]{1,40}/user/([0-9]{1,9})/images/(w[0-9a-f]{16})(B?)\.jpg)";
    const Route table[] = {
        {true, route::Command, &Private::command},
        {true, route::News, &Private::news},
        {false, route::News, &Private::news},
        {true, route::AdvertPage, &Private::advertPage},
        {false, route::AdvertPage, &Private::advertPage},
        {false, pictures.c_str(), &Private::advertPicture},
        {true, route::Vin, &Private::vin},
        {false, route::Vin, &Private::vin},
        {true, route::PriceOn, &Private::priceOn},
        {false, route::PriceOff, &Private::priceOff},
        {false, route::Ping, &Private::ping},
        {true, route::Ping, &Private::ping},
        {false, route::ImageBig, &Private::bigPhoto},
        {false, route::ImageSmall, &Private::smallPhoto},
        {false, magazinePhotos.c_str(), &Private::magazinePhoto},
    };
    for (const Route &r : table) {
        if (!r.post) {
            http->Get(r.pattern, [this, h = r.handler](const httplib::Request &req, httplib::Response &res) {
                (this->*h)(req, QByteArray(), res);
            });
            continue;
        }
        // Bodies are read here, not by the library, which would refuse form bodies over 8 KiB on its own.
        http->Post(r.pattern, [this, h = r.handler](const httplib::Request &req, httplib::Response &res,
                                                    const httplib::ContentReader &reader) {
            QByteArray body;
            const bool whole = reader([&body](const char *data, size_t length) {
                body.append(data, qsizetype(length));
                return true;
            });
            // A body cut short (a dropped connection, over the limit) is never acted on.
            if (!whole) {
                if (res.status < 400)
                    res.status = 400;
                return;
            }
            (this->*h)(req, body, res);
        });
    }
    // One error answer; internal texts never leave the server.
    http->set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        res.status = 500;
        const QByteArray body = Answer::refused(code::StorageFailed, QStringLiteral("internal error")).body;
        res.set_content(body.constData(), size_t(body.size()), kCommandType);
    });
    http->set_error_handler([](const httplib::Request &, httplib::Response &res) {
        // A missing photo stays without a body: the program would store any text as the photo.
        if (!res.body.empty() || res.get_header_value("Content-Type") == "image/jpeg")
            return;
        const char *why = res.status == 413 ? "request too large" : res.status == 404 ? "no such address" : "refused";
        const QByteArray body = Answer::refused(code::BadBody, QString::fromLatin1(why)).body;
        res.set_content(body.constData(), size_t(body.size()), kCommandType);
    });
}

void PortalServer::Private::command(const httplib::Request &req, const QByteArray &body, httplib::Response &res)
{
    PortalStore *s = store();
    Answer a;
    if (!s) {
        a = Answer::storageFailed(QStringLiteral("no database connection"));
    } else {
        const bool upload = req.get_header_value("Content-Type").rfind("application/octet-stream", 0) == 0;
        a = runCommand(CommandRegistry::standard(), *s, config, body, upload, sessionCookie(req));
    }
    if (!a.problem.isEmpty())
        qWarning("motrix-portal: %s", qPrintable(a.problem));
    const std::string attributes = https ? "; Path=/; HttpOnly; Secure; SameSite=Strict" : "; Path=/; HttpOnly; SameSite=Strict";
    if (!a.startSession.isEmpty())
        res.set_header("Set-Cookie", std::string(kSessionCookie) + '=' + a.startSession.toStdString() + attributes);
    else if (a.endSession)
        res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + attributes + "; Max-Age=0");
    sendAnswer(res, a.body);
}

void PortalServer::Private::storedFormPage(const httplib::Request &req, const QByteArray &body,
                                           httplib::Response &res, StoredFormPage make)
{
    PortalStore *s = store();
    const wire::Request form = pageForm(req, body);
    if (!s || !form.ok()) {
        res.status = 400;
        sendPage(res, refusedPage(s ? form.error : QStringLiteral("storage failed")));
        return;
    }
    sendPage(res, make(*s, config, form));
}

void PortalServer::Private::news(const httplib::Request &req, const QByteArray &body, httplib::Response &res)
{
    storedFormPage(req, body, res, newsPage);
}

void PortalServer::Private::advertPage(const httplib::Request &, const QByteArray &, httplib::Response &res)
{
    PortalStore *s = store();
    if (!s) {
        res.status = 500;
        sendPage(res, refusedPage(QStringLiteral("storage failed")));
        return;
    }
    sendPage(res, portal::advertPage(*s, config));
}

void PortalServer::Private::advertPicture(const httplib::Request &req, const QByteArray &, httplib::Response &res)
{
    PortalStore *s = store();
    const QString name = QString::fromStdString(req.matches[1]);
    // Only the picture in force is served; the name was checked by the route's pattern.
    if (!s || name != s->setting(QLatin1String(value::AdsPicture))) {
        res.status = 404;
        return;
    }
    QFile f(QDir(advertsFolder(config)).filePath(name));
    if (!f.open(QIODevice::ReadOnly)) {
        res.status = 404;
        return;
    }
    const QByteArray data = f.readAll();
    const char *type = name.endsWith(QLatin1String(".png")) ? "image/png"
                       : name.endsWith(QLatin1String(".gif")) ? "image/gif"
                                                              : "image/jpeg";
    res.set_content(data.constData(), size_t(data.size()), type);
}

void PortalServer::Private::vin(const httplib::Request &req, const QByteArray &body, httplib::Response &res)
{
    const wire::Request form = pageForm(req, body);
    if (!form.ok()) {
        res.status = 400;
        sendPage(res, refusedPage(form.error));
        return;
    }
    sendPage(res, vinPage(config, form));
}

void PortalServer::Private::priceOn(const httplib::Request &req, const QByteArray &body, httplib::Response &res)
{
    storedFormPage(req, body, res, pricePage);
}

void PortalServer::Private::priceOff(const httplib::Request &, const QByteArray &, httplib::Response &res)
{
    sendPage(res, priceIntroPage());
}

// A constant answer: the transport's own cost, the yardstick of the session check.
void PortalServer::Private::ping(const httplib::Request &, const QByteArray &, httplib::Response &res)
{
    sendAnswer(res, QByteArrayLiteral("RESULT=0;"));
}

// The big or small file of a dealer's photo; 404 with no body when there is
// no such photo or its file cannot be read.
void PortalServer::Private::sendPhoto(httplib::Response &res, int uid, const std::optional<AdvertPhoto> &p, bool big)
{
    QFile f(p ? (big ? photos::bigFile(config, uid, p->stem) : photos::smallFile(config, uid, p->stem)) : QString());
    if (!p || !f.open(QIODevice::ReadOnly)) {
        res.status = 404;
        res.set_content("", "image/jpeg");
        return;
    }
    const QByteArray data = f.readAll();
    res.set_content(data.constData(), size_t(data.size()), "image/jpeg");
}

// An advertisement's photo by its dealer (uid) and its id (iid); tid is the
// program's stamp and names nothing here. Anything unknown answers 404 with
// no body, which the program takes as no file.
void PortalServer::Private::photo(const httplib::Request &req, bool big, httplib::Response &res)
{
    PortalStore *s = store();
    const wire::Request form = pageForm(req, QByteArray());
    bool uidOk = false, iidOk = false;
    const int uid = form.value(QStringLiteral("uid")).toInt(&uidOk);
    const int iid = form.value(QStringLiteral("iid")).toInt(&iidOk);
    const std::optional<AdvertPhoto> p =
        s && form.ok() && uidOk && iidOk && uid > 0 && iid > 0 ? s->photo(uid, iid) : std::nullopt;
    sendPhoto(res, uid, p, big);
}

// A photo of a magazine's advertiser by the file name getmagazinecars gave
// out (the server's own stem, checked by the route's pattern); the magazine
// and deadline in the address name nothing on this server.
void PortalServer::Private::magazinePhoto(const httplib::Request &req, const QByteArray &, httplib::Response &res)
{
    PortalStore *s = store();
    const int uid = QString::fromStdString(req.matches[1]).toInt();
    const QString stem = QString::fromStdString(req.matches[2]);
    const bool big = req.matches[3].length() > 0;
    const std::optional<AdvertPhoto> p = s ? s->photoByStem(uid, stem) : std::nullopt;
    sendPhoto(res, uid, p, big);
}

PortalServer::PortalServer(PortalConfig config) : d(std::make_unique<Private>())
{
    d->config = std::move(config);
}

PortalServer::~PortalServer()
{
    stop();
}

bool PortalServer::bind(const QString &host, int port, const QString &certFile, const QString &keyFile,
                        QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    {
        // The schema is brought up to date once, before any request.
        PortalStore first(QStringLiteral("portal-%1-setup").arg(d->serial), d->config.databaseFile);
        QString why;
        if (!first.open(&why))
            return fail(QStringLiteral("the database %1 cannot be opened: %2").arg(d->config.databaseFile, why));
    }
    if (certFile.isEmpty() != keyFile.isEmpty())
        return fail(QStringLiteral("HTTPS needs both --cert and --key"));
    if (!certFile.isEmpty()) {
        auto ssl = std::make_unique<httplib::SSLServer>(QFile::encodeName(certFile).constData(),
                                                        QFile::encodeName(keyFile).constData());
        if (!ssl->is_valid())
            return fail(QStringLiteral("the certificate or key cannot be read"));
        d->http = std::move(ssl);
        d->https = true;
    } else {
        d->http = std::make_unique<httplib::Server>();
    }
    httplib::Server &h = *d->http;
    const int threads = std::max(2, d->config.threads);
    h.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    h.set_payload_max_length(size_t(d->config.maxBodyBytes));
    h.set_read_timeout(20, 0);
    h.set_write_timeout(20, 0);
    h.set_keep_alive_timeout(5);
    h.set_keep_alive_max_count(1000);
    // Headers and body go out in separate writes: without this each answer waits for a delayed ACK.
    h.set_tcp_nodelay(true);
    d->routes();

    const std::string address = host.toStdString();
    d->port = port == 0 ? h.bind_to_any_port(address) : (h.bind_to_port(address, port) ? port : -1);
    if (d->port <= 0)
        return fail(QStringLiteral("cannot listen on %1:%2").arg(host).arg(port));
    if (d->config.publicUrl.isEmpty())
        d->config.publicUrl = QStringLiteral("%1://%2:%3")
                                  .arg(scheme(), host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host)
                                  .arg(d->port);
    while (d->config.publicUrl.endsWith(QLatin1Char('/')))
        d->config.publicUrl.chop(1);
    return true;
}

int PortalServer::port() const
{
    return d->port;
}

QString PortalServer::scheme() const
{
    return d->https ? QStringLiteral("https") : QStringLiteral("http");
}

const PortalConfig &PortalServer::config() const
{
    return d->config;
}

void PortalServer::serve()
{
    if (d->http)
        d->http->listen_after_bind();
}

void PortalServer::start()
{
    if (d->http && !d->thread.joinable())
    {
        d->thread = std::thread([this] { d->http->listen_after_bind(); });
        // stop() works only on a running server: wait until it runs.
        for (int i = 0; i < 5000 && !d->http->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void PortalServer::stop()
{
    if (d->http)
        d->http->stop();
    if (d->thread.joinable())
        d->thread.join();
}

} // namespace portal
