/*
 * Runs a dealer's import from a partner portal in three stages: fetch downloads the listing over
 * HTTP or HTTPS with Basic authentication, a byte cap and a deadline; readListing turns the feed
 * into the dealer's vehicle advertisements; storeListing writes them in one transaction. start
 * launches runJob on a thread of its own per dealer. runJob raises the shared percent to 40 during
 * the download, to 90 during reading and to 100 on success, always under the mutex of one
 * process-wide Runs table that status reads. A run's thread is joined by that dealer's next start,
 * by waitAll, or when the process ends, and the ending also breaks off downloads still in
 * progress. runAdmin is the separate command-line path that lists, sets and removes the source
 * address of each channel.
 */
#include "partnerimport.h"

#include "portaladmin.h"
#include "portalservice.h"

#include "import/carmapper.h"
#include "import/feedreader.h"
#include "portal/carfieldnames.h"

#include <QHash>
#include <QTextStream>
#include <QRegularExpression>
#include <QUrl>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace portal::partnerimport {

namespace {

// Fractions of the bar: the download, the reading, the write.
constexpr int kFetchedPercent = 40;
// The reading stage fills the range from 40 to 90 in proportion to the cars read: after 10 of 50
// cars the bar shows 40 + 10 * 50 / 50 = 50.
constexpr int kReadPercent = 90;

// The server has no make codebook: a make's code is its name without
// accents, in capitals, letters and digits only (as the program's codes are).
class ListingLookups : public ImportLookups
{
public:
    // Only makeCode gives a result; this lookup offers no conversion, no model list and no colour
    // name.
    std::optional<Conversion> conversion(QChar, const QString &, const QString &) const override { return std::nullopt; }
    QString makeCode(const QString &upperName) const override
    {
        QString folded;
        // Decomposition form D splits an accented letter into its base letter and a non-spacing
        // mark. Dropping the marks leaves the plain capital, then alnumOnly strips everything else
        // and left(20) caps the length.
        for (const QChar c : upperName.normalized(QString::NormalizationForm_D))
            if (c.category() != QChar::Mark_NonSpacing)
                folded += c;
        return alnumOnly(folded).left(20);
    }
    QVector<Model> models(const QString &, const QString &) const override { return {}; }
    std::optional<QString> colourName(const QString &) const override { return std::nullopt; }
};

// Column -> wire name of the fields an imported vehicle carries; the
// program's own keys and the portal's id are not among them.
const QHash<QString, QString> &wireNames()
{
    // Built once, on the first call. Each carWireFields entry is read as wire=column, and the map
    // is keyed by column so that readListing can look up a draft's column.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> out;
        for (const QString &line : carWireFields()) {
            const qsizetype eq = line.indexOf(u'=');
            const QString wire = line.left(eq);
            if (wire != QLatin1String("id") && wire != QLatin1String("cid") && wire != QLatin1String("isImp"))
                out.insert(line.mid(eq + 1), wire);
        }
        return out;
    }();
    return names;
}

// A dealer's latest run. Its status stays readable after the thread has ended, until the next
// start overwrites it.
struct Run {
    Status status;
    std::thread thread; // joined by the next start or at the end
};

// One table for the whole process, guarded by mutex. stopping is read by the fetch's progress
// callback without the lock, and serial numbers the database connections of concurrent runs.
struct Runs {
    std::mutex mutex;
    std::map<int, Run> byDealer;
    std::atomic<bool> stopping{false};
    std::atomic<int> serial{0};

    // At the end of the process a running fetch is broken off.
    ~Runs()
    {
        stopping = true;
        joinAll();
    }
    // Threads are moved out under the lock and joined after it is released. A running job takes
    // the same mutex in update to report progress, so joining while holding it would deadlock.
    void joinAll()
    {
        std::map<int, std::thread> threads;
        {
            std::lock_guard lock(mutex);
            for (auto &[uid, run] : byDealer)
                if (run.thread.joinable())
                    threads[uid] = std::move(run.thread);
        }
        for (auto &[uid, t] : threads)
            t.join();
    }
    // operator[] creates an entry for an unknown uid, so an update never lacks a status to change.
    void update(int uid, const std::function<void(Status &)> &change)
    {
        std::lock_guard lock(mutex);
        change(byDealer[uid].status);
    }
};

Runs &runs()
{
    static Runs r;
    return r;
}

void runJob(const QString &databaseFile, qint64 maxBytes, int seconds, std::function<qint64()> clock, Job job)
{
    Runs &r = runs();
    const int uid = job.dealerUid;
    // The percent only rises and stays at 99 or below until finish. At 60, setPercent(95) gives
    // 95, and a later setPercent(50) leaves it at 95.
    const auto setPercent = [&](int p) { r.update(uid, [p](Status &s) { s.percent = std::max(s.percent, std::min(p, 99)); }); };
    // An empty reason means success: the state becomes Done at 100. Any other reason gives Failed
    // and keeps the percent that was reached.
    const auto finish = [&](const QString &reason) {
        // For the server's log: never the account, only what went wrong.
        if (!reason.isEmpty())
            qWarning("motrix-portal: the import %s of dealer %d failed: %s", qPrintable(job.channel), uid,
                     qPrintable(reason));
        r.update(uid, [&](Status &s) {
            s.state = reason.isEmpty() ? Status::State::Done : Status::State::Failed;
            s.percent = reason.isEmpty() ? 100 : s.percent;
            s.reason = reason;
        });
    };

    // Returning false from the progress callback aborts the download once the process is ending.
    // Without a Content-Length, expected is 0 and the bar does not move until the body is
    // complete.
    Fetched fetched = fetch(job.address, job.login, job.password, maxBytes, seconds, [&](qint64 got, qint64 expected) {
        if (expected > 0)
            setPercent(int(got * kFetchedPercent / expected));
        return !r.stopping.load();
    });
    // The password is blanked in the job as soon as the fetch no longer needs it.
    job.password.fill(QChar(u' '));
    if (!fetched.error.isEmpty())
        return finish(fetched.error);
    setPercent(kFetchedPercent);

    const Listing listing = readListing(fetched.body, uid, job.channel, [&](int done, int total) {
        if (total > 0)
            setPercent(kFetchedPercent + done * (kReadPercent - kFetchedPercent) / total);
    });
    if (!listing.error.isEmpty())
        return finish(listing.error);
    setPercent(kReadPercent);

    QString why;
    {
        // Each run opens a connection of its own. The serial keeps the connection names distinct
        // when several dealers import at once, and the braces end the store's life before finish
        // reports.
        PortalStore store(QStringLiteral("partner-import-%1").arg(++r.serial), databaseFile);
        if (!store.open(&why))
            why = QStringLiteral("the portal's database cannot be opened");
        else
            why = storeListing(store, listing, uid, job.maxCars, clock ? clock() : QDateTime::currentSecsSinceEpoch());
    }
    finish(why);
}

} // namespace

// Channel X gives import.X, the locId that readListing puts on each advert.
QString importKey(const QString &channel)
{
    return QStringLiteral("import.") + channel;
}

QString fillAddress(const QString &source, const QString &login)
{
    QString out = source;
    // The login is percent-encoded, so a login such as a@b becomes a%40b and cannot change the
    // address's structure. Every {login} in the source is replaced.
    out.replace(QLatin1String("{login}"), QString::fromLatin1(QUrl::toPercentEncoding(login)));
    return out;
}

QString checkSource(const QString &source)
{
    // StrictMode makes a malformed address invalid instead of correcting it. The checks run in
    // order, and the first one that fails gives the answer.
    const QUrl url(source, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return QStringLiteral("an import source is an http:// or https:// address");
    if (url.host().isEmpty())
        return QStringLiteral("the address names no host");
    if (!url.userInfo().isEmpty())
        return QStringLiteral("the address may not carry a user name or password (the dealer's account is sent)");
    return {};
}

Fetched fetch(const QString &address, const QString &login, const QString &password, qint64 maxBytes, int seconds,
              const std::function<bool(qint64, qint64)> &progress)
{
    Fetched out;
    if (const QString bad = checkSource(address); !bad.isEmpty()) {
        out.error = bad;
        return out;
    }
    const QUrl url(address, QUrl::StrictMode);
    // Without an explicit port, https uses 443 and http uses 80.
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    QString host = url.host(QUrl::FullyEncoded);
    // An IPv6 host contains colons, so it is bracketed to keep the port after it separable.
    if (host.contains(u':'))
        host = u'[' + host + u']';
    // httplib's client takes scheme, host and port as one base address; the path and query travel
    // separately in the request.
    const std::string base = (url.scheme() + QStringLiteral("://") + host + u':' + QString::number(port)).toStdString();
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (url.hasQuery())
        path += u'?' + url.query(QUrl::FullyEncoded);

    httplib::Client client(base);
    // Connecting may take at most 15 s even when the overall limit is longer. Reads and writes
    // each get the full limit, and the deadline below bounds the whole body.
    client.set_connection_timeout(std::min(seconds, 15), 0);
    client.set_read_timeout(seconds, 0);
    client.set_write_timeout(seconds, 0);
    // A redirect could carry the account to another host: none is followed.
    client.set_follow_location(false);
    client.enable_server_certificate_verification(true);
    if (!login.isEmpty() || !password.isEmpty())
        client.set_basic_auth(login.toStdString(), password.toStdString());

    // A steady clock is used so that changes to the wall clock cannot shorten or extend the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    qint64 expected = 0;
    bool tooLarge = false;
    bool late = false;
    int status = 0;
    const httplib::Result res = client.Get(
        path.toStdString(), httplib::Headers{{"Accept", "application/xml, text/xml, */*"}},
        [&](const httplib::Response &response) {
            status = response.status;
            if (response.has_header("Content-Length")) {
                expected = QByteArray::fromStdString(response.get_header_value("Content-Length")).toLongLong();
                if (expected > maxBytes) {
                    tooLarge = true;
                    return false;
                }
            }
            return status >= 200 && status < 300;
        },
        [&](const char *data, size_t length) {
            // The cap is checked again on the body itself, since the length header may be missing
            // or may understate the size.
            if (out.body.size() + qint64(length) > maxBytes) {
                tooLarge = true;
                return false;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                late = true;
                return false;
            }
            out.body.append(data, qsizetype(length));
            return !progress || progress(out.body.size(), expected);
        });
    // The order decides which reason wins. The handlers' own stops for size and time come first,
    // because they also make res fail; then HTTP statuses; then any other failure of the request.
    if (tooLarge)
        out.error = QStringLiteral("the listing is larger than %1 bytes").arg(maxBytes);
    else if (late)
        out.error = QStringLiteral("the partner portal took longer than %1 s").arg(seconds);
    else if (status == 401 || status == 403)
        out.error = QStringLiteral("the partner portal refused the account (HTTP %1)").arg(status);
    else if (status != 0 && (status < 200 || status >= 300))
        out.error = QStringLiteral("the partner portal answered HTTP %1").arg(status);
    else if (!res)
        out.error = QStringLiteral("the partner portal cannot be reached: %1")
                        .arg(QString::fromStdString(httplib::to_string(res.error())));
    // On any error the partial body is dropped, so callers only ever see a complete body.
    if (!out.error.isEmpty())
        out.body.clear();
    return out;
}

Listing readListing(const QByteArray &bytes, int dealerUid, const QString &channel,
                    const std::function<void(int, int)> &progress)
{
    Listing out;
    out.channel = channel;
    const FeedDocument doc = readFeed(bytes);
    if (!doc.ok()) {
        // When the reader gives no reason of its own, a generic message is used.
        out.error = doc.error.isEmpty() ? QStringLiteral("the listing is not a feed the import reads")
                                        : QStringLiteral("the listing is not a usable feed: %1").arg(doc.error);
        return out;
    }
    ListingLookups lookups;
    MapSettings settings;
    settings.currencyText = QStringLiteral("Kč");
    settings.currencyValue = QStringLiteral("CZK");
    settings.colourNote = QStringLiteral("Barva");
    settings.stateNote = QStringLiteral("Stav");
    const CarMapper mapper(lookups, settings);
    // These zero strings, as long as the settings allow, are handed to each draft as the starting
    // values of the accessory and state fields.
    const QString zerosAcc(settings.maxAcc, u'0');
    const QString zerosState(settings.maxState, u'0');
    // On the portal: the first position of the advertising flags.
    const QString onPortal = QStringLiteral("1") + QString(14, u'0');

    const std::vector<FeedCar> cars = feedCars(doc);
    QStringList seen;
    int done = 0;
    for (const FeedCar &car : cars) {
        if (progress)
            progress(++done, int(cars.size()));
        // Cars the feed marks for deletion and cars without data are counted as skipped; no stored
        // advert is deleted here.
        if (car.action == FeedCar::Action::Delete || !car.data) {
            ++out.skipped;
            continue;
        }
        CarDraft draft([&](const QString &field) {
            if (field == QLatin1String("cAccessorie"))
                return zerosAcc;
            if (field == QLatin1String("cState"))
                return zerosState;
            return QString();
        });
        mapper.mapCar(*car.data, draft);
        // The listing's own id, cut to 64 characters, is the key across imports. A car without an
        // id, or with an id already seen in this feed, is skipped, so the first occurrence of an
        // id wins.
        const QString id = draft.value(QStringLiteral("sImpID")).left(64);
        if (id.isEmpty() || seen.contains(id)) {
            ++out.skipped;
            continue;
        }
        seen << id;
        // A car whose mapping left no category gets the default one.
        if (draft.value(QStringLiteral("cType")).isEmpty())
            draft.set(QStringLiteral("cType"), QString::fromUtf16(kDefaultCategory));
        draft.set(QStringLiteral("cMagazine"), onPortal);
        draft.set(QStringLiteral("cAccessorie"), draft.value(QStringLiteral("cAccessorie")));
        draft.set(QStringLiteral("cState"), draft.value(QStringLiteral("cState")));

        Advert a;
        a.dealerUid = dealerUid;
        a.kind = AdvertKind::Vehicle;
        a.locId = importKey(channel);
        a.localId = id;
        // In the order of the wire table, so every import writes them alike.
        for (const QString &line : carWireFields()) {
            const QString column = line.mid(line.indexOf(u'=') + 1);
            const auto wire = wireNames().constFind(column);
            // Only columns that have a wire name and that appear among the draft's changes are
            // written, so the program's own keys never come from an import.
            if (wire == wireNames().constEnd() || !draft.changes().contains(column))
                continue;
            a.fields.append({*wire, draft.changes().value(column)});
        }
        out.adverts.append(a);
    }
    return out;
}

QString storeListing(PortalStore &store, const Listing &listing, int dealerUid, int maxCars, qint64 now)
{
    QString why;
    // All checks and writes run in one transaction. Returning false from the lambda leaves nothing
    // written, even after some adverts have already been added or updated.
    const bool written = store.inTransaction([&] {
        // Which vehicles were imported before (and are still advertised), and
        // whether the new ones fit, before anything is written.
        QList<std::optional<Advert>> known;
        int fresh = 0;
        for (const Advert &a : listing.adverts) {
            // An earlier link from channel and listing id to an advert counts only if that advert
            // can still be read for the dealer; otherwise the car counts as fresh and will be
            // added.
            const int id = store.importedAdvert(dealerUid, listing.channel, a.localId);
            known.append(id > 0 ? store.advert(dealerUid, a.kind, id) : std::nullopt);
            fresh += known.last() ? 0 : 1;
        }
        // Only fresh cars raise the count. With 48 of 50 vehicles stored and 3 fresh cars, 48 + 3
        // = 51 > 50 and the whole listing is refused. A listing made only of updates always
        // passes.
        if (fresh > 0 && store.advertCount(dealerUid, AdvertKind::Vehicle) + fresh > maxCars) {
            why = QStringLiteral("the listing would pass the limit of %1 advertisements").arg(maxCars);
            return false;
        }
        for (qsizetype i = 0; i < listing.adverts.size(); ++i) {
            const Advert &a = listing.adverts.at(i);
            int id = 0;
            if (const std::optional<Advert> &before = known.at(i)) {
                // The listing's fields; the keys of whoever sent it last stay.
                Advert changed = *before;
                changed.fields = a.fields;
                id = store.updateAdvert(changed, now) ? changed.id : 0;
            } else {
                id = store.addAdvert(a, now);
            }
            // The link is written for updates too, so after a re-import the listing id always
            // points at the advert just written.
            if (id == 0 || !store.linkImported(dealerUid, listing.channel, a.localId, id))
                return false;
        }
        return true;
    });
    // Only the limit check sets why. Any other false, from a write or from the transaction itself,
    // gets the generic reason.
    if (!written && why.isEmpty())
        why = QStringLiteral("the vehicles cannot be stored");
    return written ? QString() : why;
}

Status status(int dealerUid)
{
    Runs &r = runs();
    std::lock_guard lock(r.mutex);
    const auto it = r.byDealer.find(dealerUid);
    // A dealer who never imported reads as the default status: None at 0 percent. The lookup does
    // not create an entry.
    return it == r.byDealer.end() ? Status() : it->second.status;
}

bool start(const PortalConfig &config, Job job)
{
    Runs &r = runs();
    std::thread finished;
    {
        std::lock_guard lock(r.mutex);
        Run &run = r.byDealer[job.dealerUid];
        // The check and the launch of the new thread happen under one lock, so two starts at the
        // same time cannot both run.
        if (run.status.state == Status::State::Running)
            return false;
        if (run.thread.joinable())
            finished = std::move(run.thread); // its work is done: only the join is left
        run.status = Status{Status::State::Running, job.channel, 0, {}};
        // The thread receives copies of the configuration values rather than the configuration
        // itself. The job, password included, is moved into it.
        run.thread = std::thread(runJob, config.databaseFile, config.importMaxBytes, config.importSeconds,
                                 config.clock, std::move(job));
    }
    // The old thread is joined outside the lock, because its final status update needs the same
    // mutex.
    if (finished.joinable())
        finished.join();
    return true;
}

void waitAll()
{
    // Joins without setting stopping, so running downloads are allowed to finish.
    runs().joinAll();
}

// args[0] is the import word itself. args.value gives an empty string past the end, so a bare
// command reaches the usage message instead of indexing out of range.
int runAdmin(const QStringList &args, PortalStore &store, QTextStream &out, QTextStream &err)
{
    const auto usage = [&](const QString &why) {
        err << "motrix-portal: " << why << "\n" << adminUsage() << Qt::flush;
        return 2;
    };
    const auto fail = [&](const QString &why) {
        err << "motrix-portal: " << why << Qt::endl;
        return 1;
    };
    if (args.value(1) != QLatin1String("source"))
        return usage(QStringLiteral("unknown import command %1").arg(args.value(1)));
    const QString verb = args.value(2);
    // Because list and remove are matched first, those two words can never be set as channel IDs
    // through this command.
    static const QRegularExpression channelForm(QStringLiteral("^[A-Za-z0-9_]{1,16}$"));
    if (verb == QLatin1String("list")) {
        if (args.size() != 3)
            return usage(QStringLiteral("import source list takes no arguments"));
        for (const auto &[channel, url] : store.importSources())
            out << channel << '\t' << url << '\n';
        out << Qt::flush;
        return 0;
    }
    if (verb == QLatin1String("remove")) {
        if (args.size() != 4)
            return usage(QStringLiteral("import source remove takes ID only"));
        // A false from removeImportSource is reported as an unknown ID.
        if (!store.inTransaction([&] { return store.removeImportSource(args.at(3)); }))
            return fail(QStringLiteral("no import source %1").arg(args.at(3)));
        return 0;
    }
    if (args.size() != 4)
        return usage(QStringLiteral("import source needs ID and URL (or list, or remove ID)"));
    const QString channel = args.at(2);
    const QString url = args.at(3);
    if (!channelForm.match(channel).hasMatch())
        return fail(QStringLiteral("a channel ID is 1 to 16 letters, digits or _"));
    // Checked with a login in place of {login}: the address the server will fetch.
    if (const QString bad = checkSource(fillAddress(url, QStringLiteral("login"))); !bad.isEmpty())
        return fail(bad);
    if (!store.inTransaction([&] { return store.setImportSource(channel, url); }))
        return fail(store.lastError());
    return 0;
}

} // namespace portal::partnerimport
