/*
 * Serves the portal over HTTP or HTTPS with Boost.Beast: the program's command address, the web
 * pages and the photo addresses. bind prepares the database, TLS, request log, connection limits
 * and route table and opens the listening socket. start runs one io_context per I/O thread and two
 * worker pools, and stop closes everything and joins the threads. Each accepted socket that
 * ConnectionLimits admits becomes a Connection on one loop. The Connection reads a request, finds
 * its Route, has the handler run on a worker (inline for ping), and writes the answer back on its
 * own loop. Handlers reach the database through store(), one PortalStore per worker thread, tagged
 * with the server's serial.
 */
#include "portalserver.h"

#include "commands.h"
#include "credentials.h"
#include "photofiles.h"
#include "portalpages.h"
#include "portalstore.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>
#include <unordered_map>

namespace portal {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

namespace {

// Each PortalServer takes the next value in its constructor, so the first server gets 1 and no
// server gets 0, which is ThreadStore's default owner.
std::atomic<quint64> g_serverSerial{0};

// The store of this worker thread, made on its first request and closed when the thread ends.
struct ThreadStore {
    // The serial of the server whose store this is. If a thread later runs requests for another
    // server, the values differ and store() opens a new connection.
    quint64 owner = 0;
    std::unique_ptr<PortalStore> store;
};
// Each pool thread has its own copy, so threads never share a PortalStore. The copy is destroyed
// when its thread ends.
thread_local ThreadStore t_store;

// A request header over 8 KiB is answered with 431.
constexpr std::uint32_t kHeaderLimit = 8 * 1024;
constexpr auto kTlsShutdownTime = std::chrono::seconds(3);
constexpr auto kWriteTime = std::chrono::seconds(30);
// After a refusal, at most this many further bytes are read and dropped before the socket closes.
constexpr std::size_t kLingerBytes = 1024 * 1024;

// The type used by default for every answer, which is the command address's text. Pages and photos
// set their own.
const char *const kCommandType = "text/plain; charset=windows-1250";
const char *const kPageType = "text/html; charset=utf-8";
const char *const kPhotoType = "image/jpeg";

// A request as the handlers see it: read whole, its size checked.
struct HttpRequest {
    bool post = false;
    std::string path;
    std::string query;
    std::string cookie;
    std::string contentType;
    QByteArray body;
    QString client;
    // The regex groups of the matching pattern route, in order. Exact-path routes leave the vector
    // empty.
    std::vector<std::string> captures; // of the route's pattern
};

struct HttpResponse {
    int status = 200;
    std::string contentType = kCommandType;
    QByteArray body;
    std::string setCookie;
    // A positive value makes respond wait on the connection's timer before writing, so the worker
    // thread is not held during the wait.
    int delayMs = 0;
    QString command; // for the request log
    int dealerUid = 0;
};

QByteArray bytes(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && beast::iequals(text.substr(0, prefix.size()), prefix);
}

// Splits the Cookie header at ';' and returns the trimmed value of the first pair whose trimmed
// name is kSessionCookie. With no such pair, or an empty name before '=', it returns an empty
// string.
QString sessionCookie(const HttpRequest &req)
{
    for (const QByteArray &part : bytes(req.cookie).split(';')) {
        const QByteArray pair = part.trimmed();
        const qsizetype eq = pair.indexOf('=');
        if (eq > 0 && pair.left(eq).trimmed() == kSessionCookie)
            return QString::fromLatin1(pair.mid(eq + 1).trimmed());
    }
    return {};
}

// A page's form values: the posted body, or the query of a GET.
wire::Request pageForm(const HttpRequest &req)
{
    // A POST takes its values from the body and a GET from the query string, so the same page
    // handler serves both methods.
    return wire::parseRequest(req.post ? req.body : bytes(req.query), false);
}

void sendPage(HttpResponse &res, const QByteArray &html)
{
    res.contentType = kPageType;
    res.body = html;
}

// The one error answer of the command address and the pages; a photo
// address answers without a body, since the program would keep any text as the photo.
HttpResponse refusal(int status, bool photo)
{
    HttpResponse res;
    res.status = status;
    // The JPEG type with no body keeps the program from storing an error text as an image.
    if (photo) {
        res.contentType = kPhotoType;
        return res;
    }
    // Statuses not listed here read "refused". Only 500 carries code::StorageFailed; all the
    // others carry code::BadBody.
    const char *why = status == 413   ? "request too large"
                      : status == 404 ? "no such address"
                      : status == 405 ? "method not allowed"
                      : status == 415 ? "unsupported encoding"
                      : status == 431 ? "header too large"
                      : status == 500 ? "internal error"
                                      : "refused";
    res.body = Answer::refused(status == 500 ? code::StorageFailed : code::BadBody, QString::fromLatin1(why)).body;
    return res;
}

// The first value of a command answer ("result=201;…"), for the request log.
QByteArray resultOf(const QByteArray &body)
{
    // The prefix test ignores case, and 7 is the length of "result=". For example "result=201;x"
    // gives "201", a body with no ';' gives the rest of the body, and the value is cut to 8 bytes.
    if (!startsWithNoCase(std::string_view(body.constData(), size_t(body.size())), "result="))
        return {};
    const qsizetype end = body.indexOf(';');
    return body.mid(7, (end < 0 ? body.size() : end) - 7).left(8);
}

// Letters, digits and a few marks: what a log line may show of a name from outside.
QByteArray loggable(const QByteArray &text)
{
    QByteArray out;
    // Only the first 60 bytes are used, and every other byte becomes '?'. An empty result becomes
    // "-" so the space-separated log fields keep their positions.
    for (const char c : text.left(60))
        out.append((std::isalnum(uchar(c)) || c == '_' || c == '.' || c == '/' || c == '-') ? c : '?');
    return out.isEmpty() ? QByteArrayLiteral("-") : out;
}

} // namespace

// Open connections in all and per client address.
class ConnectionLimits {
public:
    ConnectionLimits(int total, int perAddress) : m_total(total), m_perAddress(perAddress) {}

    // The total cap applies even to an exempt address; being exempt (the trusted proxy) skips only
    // the per-address cap. operator[] inserts a zero entry for a new address, and a refusal
    // removes that entry again so refused addresses do not build up in the map.
    bool take(const std::string &address, bool exempt)
    {
        std::lock_guard lock(m_mutex);
        if (m_open >= m_total)
            return false;
        int &mine = m_byAddress[address];
        if (!exempt && mine >= m_perAddress) {
            if (mine == 0)
                m_byAddress.erase(address);
            return false;
        }
        ++mine;
        ++m_open;
        return true;
    }
    // This is the counterpart of a successful take, and Connection's destructor calls it once. An
    // entry is removed when its count reaches zero, so the map holds only addresses with open
    // connections.
    void give(const std::string &address)
    {
        std::lock_guard lock(m_mutex);
        --m_open;
        auto it = m_byAddress.find(address);
        if (it != m_byAddress.end() && --it->second <= 0)
            m_byAddress.erase(it);
    }
    int open() const
    {
        std::lock_guard lock(m_mutex);
        return m_open;
    }

private:
    // The mutex is mutable so that the const open() can lock it.
    mutable std::mutex m_mutex;
    int m_total;
    int m_perAddress;
    int m_open = 0;
    std::unordered_map<std::string, int> m_byAddress;
};

// Holds all of the server's state behind the PortalServer interface. bind builds the route table
// once, before start, and afterwards threads only read it, without a lock. Handler is a pointer to
// a member taking the request and filling the response.
struct PortalServer::Private {
    using Handler = void (Private::*)(const HttpRequest &, HttpResponse &);
    struct Route {
        bool post;
        // An empty path means that the regex pattern decides the match.
        std::string path;   // exact, or empty when a pattern decides
        std::regex pattern;
        Handler handler;
        bool photo = false; // answers without a body when refused
        // routes() sets this only for ping, whose answer needs no database.
        bool inlineAnswer = false; // constant: answered on the I/O thread
        bool commands = false;     // the program's command address
    };

    PortalConfig config;
    quint64 serial = ++g_serverSerial;
    bool https = false;
    int port = 0;
    std::vector<Route> table;
    std::unique_ptr<ConnectionLimits> limits;
    std::mutex logMutex;
    // Null when request logging is off. The destructor closes the log only when it is a file,
    // never stderr.
    FILE *log = nullptr;

    // One event loop an I/O thread: a connection lives on one of them from
    // its accept to its end, so its handlers never need a lock among threads.
    std::vector<std::unique_ptr<net::io_context>> iocs;
    // The guards keep run() from returning while a loop has no work, and stop clears them first.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> keepRunning;
    // Loops are chosen in turn. With three loops, successive connections go to loops 0, 1, 2, 0
    // and so on.
    size_t nextLoop = 0;
    std::unique_ptr<ssl::context> tls;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<net::steady_timer> acceptPause;
    std::unique_ptr<net::thread_pool> workers;
    std::unique_ptr<net::thread_pool> passwordWorkers;
    std::vector<std::thread> ioThreads;
    std::mutex stopMutex;
    std::condition_variable stopped;
    // Guarded by stopMutex. Once ended is set, start and stop both return at once, so a server
    // runs at most one time.
    bool running = false;
    bool ended = false;

    ~Private()
    {
        if (log && log != stderr)
            std::fclose(log);
    }

    PortalStore *store();
    void routes();
    const Route *route(const std::string &path, std::vector<std::string> *captures, bool *otherMethod,
                       bool post) const;
    void accept();
    template <class Stream>
    void startConnection(tcp::socket socket, std::string peer);
    void requestLog(const std::string &client, const char *method, const std::string &path,
                    const HttpResponse &res, qint64 micros);
    std::string clientOf(const std::string &peer, const std::string &forwardedFor) const;

    // Runs a route's handler on a worker; a failure of the handler is a 500, never a lost answer.
    HttpResponse answer(const Route &route, const HttpRequest &req);

    void command(const HttpRequest &req, HttpResponse &res);
    using StoredFormPage = QByteArray (*)(PortalStore &, const PortalConfig &, const wire::Request &);
    void storedFormPage(const HttpRequest &req, HttpResponse &res, StoredFormPage make);
    void news(const HttpRequest &req, HttpResponse &res) { storedFormPage(req, res, newsPage); }
    void advertPage(const HttpRequest &req, HttpResponse &res);
    void advertPicture(const HttpRequest &req, HttpResponse &res);
    void vin(const HttpRequest &req, HttpResponse &res);
    void priceOn(const HttpRequest &req, HttpResponse &res) { storedFormPage(req, res, pricePage); }
    void priceOff(const HttpRequest &, HttpResponse &res) { sendPage(res, priceIntroPage()); }
    void ping(const HttpRequest &, HttpResponse &res) { res.body = QByteArrayLiteral("RESULT=0;"); }
    void photo(const HttpRequest &req, bool big, HttpResponse &res);
    void bigPhoto(const HttpRequest &req, HttpResponse &res) { photo(req, true, res); }
    void smallPhoto(const HttpRequest &req, HttpResponse &res) { photo(req, false, res); }
    void magazinePhoto(const HttpRequest &req, HttpResponse &res);
    // The file a photo address names, or 404 with no body.
    void sendFile(HttpResponse &res, const std::optional<QString> &file);
};

// One client connection: reads a request under one deadline with bounded
// header and body, hands it to a worker, writes the answer, and reads the
// next one while the client keeps the connection.
template <class Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>> {
public:
    // Any stream other than the plain tcp_stream is the TLS stream, so the handshake and close
    // paths differ only through this flag.
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    Connection(PortalServer::Private &server, Stream stream, std::string peer)
        : m_server(server), m_stream(std::move(stream)), m_peer(std::move(peer)), m_timer(m_stream.get_executor())
    {
    }
    // The last shared_ptr goes away once no pending operation or handler holds the connection, so
    // each connection admitted by take returns its slot exactly once.
    ~Connection() { m_server.limits->give(m_peer); }

    void run()
    {
        if constexpr (kTls) {
            // The handshake shares the request deadline. If it fails, the lambda drops self, and
            // the connection is destroyed without an answer.
            lowest().expires_after(std::chrono::seconds(m_server.config.requestSeconds));
            m_stream.async_handshake(ssl::stream_base::server,
                                     [self = this->shared_from_this()](beast::error_code ec) {
                                         if (!ec)
                                             self->readHeader();
                                     });
        } else {
            readHeader();
        }
    }

private:
    using Parser = http::request_parser<http::string_body>;

    beast::tcp_stream &lowest() { return beast::get_lowest_layer(m_stream); }

    void readHeader()
    {
        // A Beast parser handles only one message, so each request on a kept-alive connection gets
        // a fresh one.
        m_parser.emplace();
        m_parser->header_limit(kHeaderLimit);
        // The route decides the body's limit once the header is read.
        m_parser->body_limit(std::uint64_t(std::max(m_server.config.maxFormBytes, m_server.config.maxBodyBytes)));
        // One deadline for the whole request, header and body: a client
        // dripping bytes gains nothing.
        lowest().expires_after(std::chrono::seconds(m_server.config.requestSeconds));
        http::async_read_header(m_stream, m_buffer, *m_parser,
                                [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                                    self->onHeader(ec);
                                });
    }

    void onHeader(beast::error_code ec)
    {
        // The start time is set even for refusals, so their log lines carry a duration too.
        m_started = std::chrono::steady_clock::now();
        if (ec == http::error::header_limit)
            return refuse(431);
        if (ec == http::error::body_limit)
            return refuse(413); // a declared length over the limit
        if (ec)
            return close(); // the client left, timed out or sent no HTTP
        const auto &header = m_parser->get();
        const std::string_view target(header.target().data(), header.target().size());
        const size_t q = target.find('?');
        // The previous request's fields are cleared, because the connection is reused under
        // keep-alive.
        m_request = {};
        m_request.path = std::string(target.substr(0, q));
        m_request.query = q == std::string_view::npos ? std::string() : std::string(target.substr(q + 1));
        // The method text is used only in the request log.
        m_method = header.method() == http::verb::post ? "POST" : header.method() == http::verb::get ? "GET" : "-";
        m_request.post = header.method() == http::verb::post;
        // clientOf accepts the X-Forwarded-For header only from the configured trusted proxy.
        m_request.client = QString::fromStdString(
            m_server.clientOf(m_peer, std::string(header["X-Forwarded-For"])));

        bool otherMethod = false;
        const bool known = header.method() == http::verb::post || header.method() == http::verb::get;
        // A method other than GET or POST gets 405 without a lookup. A known path asked with the
        // other method also gets 405, and any other path gets 404.
        m_route = known ? m_server.route(m_request.path, &m_request.captures, &otherMethod, m_request.post) : nullptr;
        if (!m_route)
            return refuse(known && !otherMethod ? 404 : 405);

        m_request.contentType = std::string(header[http::field::content_type]);
        m_request.cookie = std::string(header[http::field::cookie]);
        // Bodies come as they are: a compressed body could grow far beyond what was read.
        const auto encoding = header[http::field::content_encoding];
        const auto transfer = header[http::field::transfer_encoding];
        // Only the identity content encoding and the chunked transfer encoding pass, and multipart
        // bodies are refused as well.
        if ((!encoding.empty() && !beast::iequals(encoding, "identity")) ||
            (!transfer.empty() && !beast::iequals(transfer, "chunked")) ||
            startsWithNoCase(m_request.contentType, "multipart/"))
            return refuse(415);
        // Only the command address takes a file, and only as a file body; the
        // limit counts a chunked body's bytes as they arrive.
        const bool upload = m_request.post && m_request.path == route::Command &&
                            startsWithNoCase(m_request.contentType, "application/octet-stream");
        const auto limit = std::uint64_t(upload ? m_server.config.maxBodyBytes : m_server.config.maxFormBytes);
        // A declared length is checked before any body byte is read. A chunked body instead meets
        // body_limit in readBody.
        if (m_parser->content_length() && *m_parser->content_length() > limit)
            return refuse(413);
        m_parser->body_limit(limit);
        // With no body to read, for example a GET or Content-Length 0, the request is dispatched
        // at once.
        if (m_parser->is_done())
            return dispatch();
        // The 100 Continue answer is sent only after all the checks above, so a refused client is
        // never invited to send its body.
        if (beast::iequals(header[http::field::expect], "100-continue")) {
            auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, header.version());
            http::async_write(m_stream, *cont, [self = this->shared_from_this(), cont](beast::error_code ec, std::size_t) {
                if (ec)
                    return self->close();
                self->readBody();
            });
            return;
        }
        readBody();
    }

    void readBody()
    {
        http::async_read(m_stream, m_buffer, *m_parser, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec == http::error::body_limit)
                return self->refuse(413);
            if (ec)
                return self->close(); // a body cut short is never acted on
            self->dispatch();
        });
    }

    void dispatch()
    {
        // Keep-alive and version are read before the body is taken out of the parser.
        m_keepAlive = m_parser->keep_alive();
        m_version = m_parser->get().version();
        std::string &body = m_parser->get().body();
        // The body is copied into the request and the parser's string is released, so a large
        // upload is not held twice while the handler runs.
        m_request.body = QByteArray(body.data(), qsizetype(body.size()));
        body.clear();
        body.shrink_to_fit();
        // Producing the answer may take long, so no deadline runs until respond sets the write
        // deadline.
        lowest().expires_never();
        if (m_route->inlineAnswer) {
            HttpResponse res;
            (m_server.*(m_route->handler))(m_request, res);
            return respond(std::move(res));
        }
        // Database work and password hashes never run on an I/O thread; a
        // password check waits for a thread of its own pool, not for one of
        // the threads every other request needs.
        const bool password = m_route->commands &&
                              checksPassword(CommandRegistry::standard(), m_request.body,
                                             startsWithNoCase(m_request.contentType, "application/octet-stream"));
        // The answer is built on the worker and posted back to the stream's executor. This keeps
        // respond and every stream operation on the connection's own loop.
        net::post(password ? *m_server.passwordWorkers : *m_server.workers, [self = this->shared_from_this()] {
            HttpResponse res = self->m_server.answer(*self->m_route, self->m_request);
            net::post(self->m_stream.get_executor(), [self, res = std::move(res)]() mutable {
                self->respond(std::move(res));
            });
        });
    }

    void refuse(int status)
    {
        // A refused connection is never kept alive, and close then drains the input. HTTP/1.1 is
        // assumed when no header was parsed.
        m_keepAlive = false;
        m_linger = true;
        m_version = m_parser && m_parser->is_header_done() ? m_parser->get().version() : 11;
        respond(refusal(status, m_route && m_route->photo));
    }

    void respond(HttpResponse res)
    {
        // The delay re-enters respond after the timer fires, with delayMs already 0, so the answer
        // is written on the second pass.
        if (res.delayMs > 0) {
            const int delay = res.delayMs;
            res.delayMs = 0;
            m_timer.expires_after(std::chrono::milliseconds(delay));
            m_timer.async_wait([self = this->shared_from_this(), res = std::move(res)](beast::error_code) mutable {
                self->respond(std::move(res));
            });
            return;
        }
        // The duration is 0 only when no header read ever set the start time.
        const qint64 micros = m_started ? std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - *m_started)
                                              .count()
                                        : 0;
        m_server.requestLog(m_request.client.isEmpty() ? m_peer : m_request.client.toStdString(), m_method,
                            m_request.path, res, micros);
        auto msg = std::make_shared<http::response<http::string_body>>(http::status(res.status), m_version);
        msg->set(http::field::content_type, res.contentType);
        if (!res.setCookie.empty())
            msg->set(http::field::set_cookie, res.setCookie);
        // Every answer, pages and photos included, forbids caching.
        msg->set(http::field::cache_control, "no-store");
        msg->body().assign(res.body.constData(), size_t(res.body.size()));
        msg->keep_alive(m_keepAlive);
        msg->prepare_payload();
        // The write has its own 30-second deadline, separate from the request deadline.
        lowest().expires_after(kWriteTime);
        http::async_write(m_stream, *msg, [self = this->shared_from_this(), msg](beast::error_code ec, std::size_t) {
            // After a kept-alive answer the route and start time are reset, and the next request
            // is read on the same connection.
            if (ec || !self->m_keepAlive)
                return self->close();
            self->m_route = nullptr;
            self->m_started.reset();
            self->readHeader();
        });
    }

    // TLS closes with its shutdown exchange, then shuts and closes the socket whatever the
    // exchange's result. A plain connection half-closes its sending side, and it drains only after
    // a refusal.
    void close()
    {
        beast::error_code ec;
        if constexpr (kTls) {
            // A silent peer cannot hold the shutdown: it has a deadline of its own.
            lowest().expires_after(kTlsShutdownTime);
            m_stream.async_shutdown([self = this->shared_from_this()](beast::error_code) {
                beast::error_code ignored;
                self->lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
                self->lowest().close();
            });
        } else {
            lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
            if (!m_linger)
                return lowest().close();
            // A refused request may still be arriving: closing now would reset
            // the connection and lose the answer, so a little more is read and dropped.
            lowest().expires_after(std::chrono::seconds(2));
            drain(0);
        }
    }

    void drain(std::size_t dropped)
    {
        // Reads 16 KiB chunks and discards them until an error, the 2-second deadline, or more
        // than kLingerBytes in total, then closes. The sink buffer is shared into the handler so
        // it outlives each read.
        auto sink = std::make_shared<std::array<char, 16 * 1024>>();
        lowest().async_read_some(net::buffer(*sink), [self = this->shared_from_this(), sink, dropped](
                                                         beast::error_code ec, std::size_t n) {
            if (ec || dropped + n > kLingerBytes)
                return self->lowest().close();
            self->drain(dropped + n);
        });
    }

    PortalServer::Private &m_server;
    Stream m_stream;
    std::string m_peer;
    net::steady_timer m_timer;
    beast::flat_buffer m_buffer;
    std::optional<Parser> m_parser;
    HttpRequest m_request;
    const PortalServer::Private::Route *m_route = nullptr;
    const char *m_method = "-";
    bool m_keepAlive = false;
    bool m_linger = false;
    unsigned m_version = 11;
    std::optional<std::chrono::steady_clock::time_point> m_started;
};

PortalStore *PortalServer::Private::store()
{
    // The cached store is reused only for the same server. Otherwise any store of another server
    // is dropped and a new one is opened, named by serial and thread id so each is distinct. If
    // opening fails, t_store stays empty and the next request on this thread tries again.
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
    // One capture, the file name: letters, digits and hyphens with a jpg, gif or png ending. It
    // can therefore hold no '/' and no '..'.
    const std::string pictures = std::string(route::AdvertPictures) + R"(([A-Za-z0-9-]+\.(?:jpg|gif|png)))";
    // Four captures: the first path segment, the numeric uid (1 to 9 digits), the stem 'w' plus 16
    // hex digits, and an optional 'B'. The second segment is matched but not captured.
    const std::string magazinePhotos =
        std::string(route::MagazinePhotos) +
        R"(([A-Za-z0-9_-]{1,40})/[A-Za-z0-9_-]{1,40}/user/([0-9]{1,9})/images/(w[0-9a-f]{16})(B?)\.jpg)";
    auto exact = [](bool post, const char *path, Handler h, bool photo = false) {
        return Route{post, path, std::regex(), h, photo};
    };
    auto pattern = [](const std::string &re, Handler h, bool photo) {
        return Route{false, std::string(), std::regex(re), h, photo};
    };
    // route() returns the first entry that matches both path and method, so a path listed twice
    // serves GET and POST with one handler. PriceOn answers only POST and PriceOff only GET.
    table = {
        exact(true, route::Command, &Private::command),
        exact(true, route::News, &Private::news),
        exact(false, route::News, &Private::news),
        exact(true, route::AdvertPage, &Private::advertPage),
        exact(false, route::AdvertPage, &Private::advertPage),
        pattern(pictures, &Private::advertPicture, false),
        exact(true, route::Vin, &Private::vin),
        exact(false, route::Vin, &Private::vin),
        exact(true, route::PriceOn, &Private::priceOn),
        exact(false, route::PriceOff, &Private::priceOff),
        exact(false, route::Ping, &Private::ping),
        exact(true, route::Ping, &Private::ping),
        exact(false, route::ImageBig, &Private::bigPhoto, true),
        exact(false, route::ImageSmall, &Private::smallPhoto, true),
        pattern(magazinePhotos, &Private::magazinePhoto, true),
    };
    // The flags are derived from the handler after the table is built, so the entries above never
    // set them.
    for (Route &r : table) {
        r.inlineAnswer = r.handler == &Private::ping;
        r.commands = r.handler == &Private::command;
    }
}

const PortalServer::Private::Route *PortalServer::Private::route(const std::string &path,
                                                                 std::vector<std::string> *captures,
                                                                 bool *otherMethod, bool post) const
{
    // A path that matches under the other method sets otherMethod and the scan goes on, which lets
    // the caller tell 405 from 404. Exact routes leave m empty, so they yield no captures.
    for (const Route &r : table) {
        std::smatch m;
        const bool matches = r.path.empty() ? std::regex_match(path, m, r.pattern) : r.path == path;
        if (!matches)
            continue;
        if (r.post != post) {
            *otherMethod = true;
            continue;
        }
        captures->clear();
        for (size_t i = 1; i < m.size(); ++i)
            captures->push_back(m[i].str());
        return &r;
    }
    return nullptr;
}

HttpResponse PortalServer::Private::answer(const Route &route, const HttpRequest &req)
{
    HttpResponse res;
    try {
        (this->*(route.handler))(req, res);
    } catch (...) {
        qWarning("motrix-portal: a request to %s failed", req.path.c_str());
        res = refusal(500, route.photo);
    }
    return res;
}

std::string PortalServer::Private::clientOf(const std::string &peer, const std::string &forwardedFor) const
{
    if (config.trustedProxy.isEmpty() || peer != config.trustedProxy.toStdString() || forwardedFor.empty())
        return peer;
    // The front names the client last; an address that does not parse is not believed.
    const size_t comma = forwardedFor.rfind(',');
    std::string last = forwardedFor.substr(comma == std::string::npos ? 0 : comma + 1);
    last.erase(0, last.find_first_not_of(" \t"));
    last.erase(last.find_last_not_of(" \t") + 1);
    beast::error_code ec;
    const auto address = net::ip::make_address(last, ec);
    return ec ? peer : address.to_string();
}

void PortalServer::Private::requestLog(const std::string &client, const char *method, const std::string &path,
                                       const HttpResponse &res, qint64 micros)
{
    if (!log)
        return;
    // Line fields, space-separated: UTC time, client, method, path, command or '-', uid, status,
    // an optional result and the duration in ms with one decimal. Values from outside pass through
    // loggable.
    const QByteArray result = resultOf(res.body);
    const QByteArray line =
        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1() + ' ' + loggable(bytes(client)) + ' ' +
        method + ' ' + loggable(bytes(path)) + ' ' +
        (res.command.isEmpty() ? QByteArrayLiteral("-") : loggable(res.command.toLatin1())) + " uid=" +
        QByteArray::number(res.dealerUid) + " status=" + QByteArray::number(res.status) +
        (result.isEmpty() ? QByteArray() : " result=" + loggable(result)) + ' ' +
        QByteArray::number(double(micros) / 1000.0, 'f', 1) + "ms\n";
    // The line is built without the lock; only the write and flush are serialized, so lines from
    // different threads never interleave.
    std::lock_guard lock(logMutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), log);
    std::fflush(log);
}

void PortalServer::Private::command(const HttpRequest &req, HttpResponse &res)
{
    // Without a database connection the command gets a storage-failed answer instead of running.
    // The upload flag follows the content type, as in dispatch.
    PortalStore *s = store();
    Answer a;
    if (!s) {
        a = Answer::storageFailed(QStringLiteral("no database connection"));
    } else {
        const bool upload = startsWithNoCase(req.contentType, "application/octet-stream");
        a = runCommand(CommandRegistry::standard(), *s, config, req.body, upload, sessionCookie(req), req.client);
    }
    if (!a.problem.isEmpty())
        qWarning("motrix-portal: %s", qPrintable(a.problem));
    // The Secure attribute is added only under HTTPS. A new session takes precedence over ending
    // one, and ending sends an empty value with Max-Age=0.
    const std::string attributes = https ? "; Path=/; HttpOnly; Secure; SameSite=Strict" : "; Path=/; HttpOnly; SameSite=Strict";
    if (!a.startSession.isEmpty())
        res.setCookie = std::string(kSessionCookie) + '=' + a.startSession.toStdString() + attributes;
    else if (a.endSession)
        res.setCookie = std::string(kSessionCookie) + "=" + attributes + "; Max-Age=0";
    res.body = a.body;
    // The delay is not applied here; respond waits it out on the connection's timer.
    res.delayMs = a.delayMs;
    res.command = a.command;
    res.dealerUid = a.dealerUid;
}

void PortalServer::Private::storedFormPage(const HttpRequest &req, HttpResponse &res, StoredFormPage make)
{
    PortalStore *s = store();
    const wire::Request form = pageForm(req);
    // A missing store and a malformed form both give the refused page with status 400. The page
    // shows the form's error, or "storage failed" when there is no store.
    if (!s || !form.ok()) {
        res.status = 400;
        sendPage(res, refusedPage(s ? form.error : QStringLiteral("storage failed")));
        return;
    }
    sendPage(res, make(*s, config, form));
}

void PortalServer::Private::advertPage(const HttpRequest &, HttpResponse &res)
{
    PortalStore *s = store();
    if (!s) {
        res.status = 500;
        sendPage(res, refusedPage(QStringLiteral("storage failed")));
        return;
    }
    sendPage(res, portal::advertPage(*s, config));
}

void PortalServer::Private::advertPicture(const HttpRequest &req, HttpResponse &res)
{
    PortalStore *s = store();
    const QString name = QString::fromStdString(req.captures.at(0));
    // Only the picture in force is served; the name was checked by the route's pattern.
    QFile f(QDir(advertsFolder(config)).filePath(name));
    // A picture is served only if its name equals the current AdsPicture setting and the file
    // opens. Every other case answers 404 with no body.
    if (!s || name != s->setting(QLatin1String(value::AdsPicture)) || !f.open(QIODevice::ReadOnly)) {
        res = refusal(404, true);
        return;
    }
    res.body = f.readAll();
    // The content type follows the extension the route pattern allowed; anything else is sent as
    // JPEG.
    res.contentType = name.endsWith(QLatin1String(".png"))   ? "image/png"
                      : name.endsWith(QLatin1String(".gif")) ? "image/gif"
                                                             : kPhotoType;
}

void PortalServer::Private::vin(const HttpRequest &req, HttpResponse &res)
{
    // The VIN page needs no database, so it never calls store().
    const wire::Request form = pageForm(req);
    if (!form.ok()) {
        res.status = 400;
        sendPage(res, refusedPage(form.error));
        return;
    }
    sendPage(res, vinPage(config, form));
}

// An advertisement's photo by its dealer (uid) and its key (iid); tid is the
// program's stamp and names nothing here. Anything unknown answers 404 with
// no body, which the program takes as no file.
void PortalServer::Private::photo(const HttpRequest &req, bool big, HttpResponse &res)
{
    PortalStore *s = store();
    // photos::servableFile decides whether the form names a servable file. Without a store the
    // answer is the same as for an unknown photo.
    sendFile(res, s ? photos::servableFile(*s, config, pageForm(req), big) : std::nullopt);
}

// A photo of a magazine's advertiser by the file name getmagazinecars gave
// out, only for a vehicle flagged for that magazine.
void PortalServer::Private::magazinePhoto(const HttpRequest &req, HttpResponse &res)
{
    PortalStore *s = store();
    // The captures come in the pattern's order. A trailing 'B' on the stem asks for the big photo.
    const QString mid = QString::fromStdString(req.captures.at(0));
    const int uid = QString::fromStdString(req.captures.at(1)).toInt();
    const QString stem = QString::fromStdString(req.captures.at(2));
    const bool big = !req.captures.at(3).empty();
    sendFile(res, s ? photos::servableMagazineFile(*s, config, mid, uid, stem, big) : std::nullopt);
}

void PortalServer::Private::sendFile(HttpResponse &res, const std::optional<QString> &file)
{
    // With no file the name is empty, and the !file test refuses before the failed open matters.
    QFile f(file.value_or(QString()));
    if (!file || !f.open(QIODevice::ReadOnly)) {
        res = refusal(404, true);
        return;
    }
    res.body = f.readAll();
    res.contentType = kPhotoType;
}

template <class Stream>
void PortalServer::Private::startConnection(tcp::socket socket, std::string peer)
{
    // The connection starts on its own event loop's thread.
    const auto loop = socket.get_executor();
    std::shared_ptr<Connection<Stream>> connection;
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>)
        connection = std::make_shared<Connection<Stream>>(*this, Stream(std::move(socket)), std::move(peer));
    else
        connection = std::make_shared<Connection<Stream>>(*this, Stream(std::move(socket), *tls), std::move(peer));
    // run() is posted so it starts on the connection's loop thread, not on the thread running the
    // accept handler.
    net::post(loop, [connection] { connection->run(); });
}

void PortalServer::Private::accept()
{
    // Each accept picks its loop in turn. The acceptor itself lives on the first loop, so this
    // handler always runs there.
    net::io_context &loop = *iocs[nextLoop++ % iocs.size()];
    acceptor->async_accept(loop, [this](beast::error_code ec, tcp::socket socket) {
        // Cancellation or a closed acceptor means stop has begun, so no new accept is armed.
        if (ec == net::error::operation_aborted || !acceptor->is_open())
            return;
        if (ec) {
            // Out of descriptors (or another passing failure): pause, then accept again;
            // the connections that end meanwhile free what the next one needs.
            acceptPause->expires_after(std::chrono::milliseconds(50));
            acceptPause->async_wait([this](beast::error_code e) {
                if (!e)
                    accept();
            });
            return;
        }
        beast::error_code peerError;
        const auto endpoint = socket.remote_endpoint(peerError);
        std::string peer = peerError ? std::string("?") : endpoint.address().to_string();
        // The trusted proxy carries many clients, so it is exempt from the per-address cap.
        const bool exempt = !config.trustedProxy.isEmpty() && peer == config.trustedProxy.toStdString();
        if (peerError || !limits->take(peer, exempt)) {
            beast::error_code ignored;
            // A socket over the limits, or without a readable peer address, is closed without any
            // answer.
            socket.close(ignored); // over the limits: refused at once, costing nothing
        } else {
            // Nagle's algorithm is turned off so small answers go out at once. A failure here goes
            // into peerError and is not acted on.
            socket.set_option(tcp::no_delay(true), peerError);
            if (https)
                startConnection<beast::ssl_stream<beast::tcp_stream>>(std::move(socket), std::move(peer));
            else
                startConnection<beast::tcp_stream>(std::move(socket), std::move(peer));
        }
        // The next accept is armed after each connection, whether it was admitted or not.
        accept();
    });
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
        // The first unknown login must not take the time of two hashes.
        credentials::decoyHash();
        // Photo files an upload cut off by a crash left behind.
        const int swept = photos::sweepOrphans(first, d->config);
        if (swept > 0)
            qInfo("motrix-portal: %d photo files left by interrupted uploads tidied", swept);
    }
    // Both certificate and key must be given, or neither. The database setup above runs even when
    // this check fails.
    if (certFile.isEmpty() != keyFile.isEmpty())
        return fail(QStringLiteral("HTTPS needs both --cert and --key"));
    d->iocs.clear();
    for (int i = 0; i < std::max(1, d->config.ioThreads); ++i)
        d->iocs.push_back(std::make_unique<net::io_context>(1));
    if (!certFile.isEmpty()) {
        d->tls = std::make_unique<ssl::context>(ssl::context::tls_server);
        // Only TLS 1.2 and later are offered; SSLv2, SSLv3, TLS 1.0 and 1.1 are switched off.
        d->tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                            ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
        beast::error_code ec;
        d->tls->use_certificate_chain_file(QFile::encodeName(certFile).toStdString(), ec);
        if (!ec)
            d->tls->use_private_key_file(QFile::encodeName(keyFile).toStdString(), ssl::context::pem, ec);
        if (ec)
            return fail(QStringLiteral("the certificate or key cannot be read"));
        d->https = true;
    }
    if (d->config.logRequests) {
        if (d->config.logFile.isEmpty()) {
            // Request logging with no log file writes to stderr.
            d->log = stderr;
        } else {
            d->log = std::fopen(QFile::encodeName(d->config.logFile).constData(), "a");
            if (!d->log)
                return fail(QStringLiteral("the request log %1 cannot be opened").arg(d->config.logFile));
        }
    }
    // Both limits are at least 1, even when the config gives 0 or a negative number.
    d->limits = std::make_unique<ConnectionLimits>(std::max(1, d->config.maxConnections),
                                                   std::max(1, d->config.maxPerAddress));
    d->routes();

    beast::error_code ec;
    // The host must be a literal IP address; make_address rejects a name such as "localhost".
    const auto address = net::ip::make_address(host.toStdString(), ec);
    if (ec)
        return fail(QStringLiteral("cannot listen on %1:%2: not an address").arg(host, QString::number(port)));
    // The acceptor and the accept pause timer use the first loop, so all accept handling runs on
    // its thread.
    d->acceptor = std::make_unique<tcp::acceptor>(*d->iocs.front());
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    d->acceptor->open(endpoint.protocol(), ec);
    if (!ec)
        d->acceptor->set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        d->acceptor->bind(endpoint, ec);
    if (!ec)
        d->acceptor->listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        return fail(QStringLiteral("cannot listen on %1:%2").arg(host, QString::number(port)));
    // The port is read back from the socket, so asking for port 0 reports the port the system
    // chose.
    d->port = d->acceptor->local_endpoint().port();
    d->acceptPause = std::make_unique<net::steady_timer>(*d->iocs.front());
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

int PortalServer::openConnections() const
{
    return d->limits ? d->limits->open() : 0;
}

void PortalServer::serve()
{
    start();
    std::unique_lock lock(d->stopMutex);
    // Blocks until stop sets ended. If start did nothing because there is no acceptor, running is
    // false and serve returns at once.
    d->stopped.wait(lock, [this] { return d->ended || !d->running; });
}

void PortalServer::start()
{
    std::lock_guard lock(d->stopMutex);
    if (!d->acceptor || d->running || d->ended)
        return;
    d->running = true;
    // Commands wait on little but the disk: about one thread a core keeps
    // them busy without the cost of switching between many. Password checks
    // take at most kHashesAtOnce hashes at a time; the threads beyond those
    // let the attempts that find no turn be refused at once.
    const int cores = int(std::thread::hardware_concurrency());
    // The command pool has at least 2 threads. When config.threads is 0 it follows the core count,
    // and a core count of 0 also gives 2.
    d->workers = std::make_unique<net::thread_pool>(size_t(d->config.threads > 0 ? std::max(2, d->config.threads)
                                                                                 : std::max(2, cores)));
    // The password pool is separate and sized at twice kHashesAtOnce, so password checks never
    // take the threads other requests need.
    d->passwordWorkers = std::make_unique<net::thread_pool>(size_t(2 * credentials::kHashesAtOnce));
    // The first accept is queued on the front loop before any thread runs, and it begins once that
    // loop's thread starts.
    d->accept();
    for (auto &loop : d->iocs) {
        d->keepRunning.push_back(net::make_work_guard(*loop));
        // The lambda holds a reference into iocs, which stays valid because stop joins these
        // threads before clearing the vector.
        d->ioThreads.emplace_back([&loop] { loop->run(); });
    }
}

void PortalServer::stop()
{
    {
        std::lock_guard lock(d->stopMutex);
        if (!d->running || d->ended)
            return;
        d->ended = true;
    }
    // The acceptor is closed on the front loop, where its handlers run, and the pause timer is
    // cancelled so a paused accept does not arm again.
    net::post(*d->iocs.front(), [this] {
        beast::error_code ignored;
        d->acceptor->close(ignored);
        d->acceptPause->cancel();
    });
    // The guards are dropped and each loop is stopped, so run() returns and the I/O threads can be
    // joined.
    d->keepRunning.clear();
    for (auto &loop : d->iocs)
        loop->stop();
    for (std::thread &t : d->ioThreads)
        t.join();
    d->ioThreads.clear();
    // The commands in progress end; their answers go nowhere.
    d->workers->join();
    d->passwordWorkers->join();
    d->acceptor.reset();
    d->acceptPause.reset();
    // Destroying the loops destroys their pending handlers, which hold the last Connection
    // references. Each destructor then calls limits->give, so limits must still exist at this
    // point.
    d->iocs.clear(); // the connections still open close here
    // Wakes serve, whose predicate now sees ended.
    d->stopped.notify_all();
}

} // namespace portal
