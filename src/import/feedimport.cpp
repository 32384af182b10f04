/*
 * Imports dealer vehicle feeds into tCars and tFoto. importFeeds builds a Run holding settings,
 * prepared statements and the sImpID-to-cID map of earlier imports, then passes each request
 * through importRequest, importCars, importCar, saveImportedCar and importCarPhotos, one
 * transaction per request. Before any request, every imported vehicle and photo is marked unseen
 * ('X' in sImpSel or fSel), and each one a feed names has its mark cleared. Rows still marked are
 * set to state 99 only after a full feed with vehicles succeeded and no full feed failed or came
 * empty; otherwise the marks are just cleared. Photo files are written under pending names and
 * renamed only after their request commits, with an xSetup row letting a later start finish or
 * discard them.
 */
#include "import/feedimport.h"

#include "core/localclock.h"
#include "core/td.h"
#include "core/textformat.h"
#include "core/ts.h"
#include "core/ttabval.h"
#include "import/carmapper.h"
#include "import/feedreader.h"
#include "import/sqllookups.h"
#include "platform/imageio.h"
#include "platform/paths.h"
#include "records/photostore.h"
#include "records/recordid.h"
#include "records/tcar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// A feed larger than this is no dealer's stock; it is refused unread.
constexpr qint64 kMaxFeedBytes = qint64(1) << 30;

const QString kNoMake = QStringLiteral("XXXXXXXX");

// The body a vehicle of a category gets when the feed names none.
QString defaultBody(const QString &category)
{
    // A category missing from this table gives an empty text, so cSignSke stays empty for it.
    static const QHash<QString, QString> bodies{
        {QStringLiteral("O"), QStringLiteral("SE")}, {QStringLiteral("M"), QStringLiteral("RM")},
        {QStringLiteral("N"), QStringLiteral("XN")}, {QStringLiteral("B"), QStringLiteral("BU")},
        {QStringLiteral("P"), QStringLiteral("XP")}, {QStringLiteral("S"), QStringLiteral("XX")},
        {QStringLiteral("W"), QStringLiteral("KE")},
    };
    return bodies.value(category);
}

// The identifier of a car: car_id, then custom_car_id, then id; a later one present wins.
QString carIdentifier(const std::vector<FeedNode> &data)
{
    QString ident;
    // The outer loop goes over the names in order and each hit overwrites the last, so "id" beats
    // "custom_car_id", which beats "car_id". Within one name only the first non-empty element
    // counts. For example, car_id "A1" and id "B2" give "B2".
    for (const char *name : {"car_id", "custom_car_id", "id"}) {
        for (const FeedNode &e : data) {
            if (e.name == QLatin1String(name) && !e.text.isEmpty()) {
                ident = e.text;
                break;
            }
        }
    }
    return ident;
}

// The name a photo file of a running request is written under.
QString pendingName(const QString &file, const QString &token)
{
    // The token follows the whole file name, so sweepPendingPhotos gets the final name back by
    // cutting at the last ".import-".
    return file + QStringLiteral(".import-") + token;
}

const QString kPendingSetting = QStringLiteral("importPhotoPending");

QString resultKey(CarResult r)
{
    // saveImportedCar passes only New, Changed, Renewed or Unchanged here, so the default text
    // serves Unchanged.
    switch (r) {
    case CarResult::New: return QStringLiteral("xImp.CarNew");
    case CarResult::Changed: return QStringLiteral("xImp.CarChange");
    case CarResult::Renewed: return QStringLiteral("xImp.CarRenew");
    default: return QStringLiteral("xImp.CarExist");
    }
}

} // namespace

bool ImportReport::allRead() const
{
    // With no requests the report counts as all read.
    for (const Request &r : requests)
        if (!r.error.isEmpty())
            return false;
    return true;
}

// The working lists and prepared statements of one importFeeds.
struct FeedImport::Run {
    std::unique_ptr<SqlImportLookups> lookups;
    std::unique_ptr<CarMapper> mapper;
    // The query belongs to m_td. importFeeds opens it before the requests, importRequest reopens
    // it after a rollback, and it is closed before the Run is reset.
    TQuery *list = nullptr;              // the vehicles of earlier imports
    // A row index is only used while the database row still matches what was read. importCar drops
    // the entry after saving, so a later mention loads from the database.
    QHash<QString, int> keyToRow;        // sImpID -> row of list, while the row is as read
    QHash<QString, QString> keyToId;     // sImpID -> cID, this run's new vehicles included
    QStringList fields;                  // the buffer's field names
    QString zerosAcc, zerosState, newMagazine, dealerId;
    int fotoCount = 12;
    int memoMax = 250;
    bool keepBody = false;               // brenloApp: the body of a vehicle stays as the dealer set it
    QString photoDir;
    bool photoDirChecked = false;
    QString pendingToken;                // names the photo files of the running request
    QList<QPair<QString, QString>> pending; // written file -> its final name after the commit
    std::unique_ptr<QSqlQuery> insertCar, clearMark, photoRows, photoMarks, photoMainReset, photoUpdate, photoInsert,
        photoCount, photoMain, photoSeen;
};

FeedImport::FeedImport(TD &td, TS &ts, TtabVal &tabVal, Tcar &car, ImportSink sink)
    : m_td(td), m_ts(ts), m_tabVal(tabVal), m_car(car), m_sink(std::move(sink))
{
}

FeedImport::~FeedImport() = default;

// Backslashes become slashes first. A bare file name with no slash is placed in the program folder
// given by paths::folder. Any path with a slash is made absolute against the current directory. An
// empty or blank path gives an empty result, which importRequest reports as a missing file.
QString FeedImport::requestFile(const QString &path, const QString &programFolder)
{
    QString p = path.trimmed();
    p.replace(u'\\', u'/');
    if (p.isEmpty())
        return {};
    if (!p.contains(u'/'))
        return paths::folder(programFolder) + p;
    return QFileInfo(p).absoluteFilePath();
}

// Returns an empty string for any path it will not read: a drive-letter path on a system other
// than Windows, or a relative path with a "." or ".." part. An absolute path is used as given. A
// relative one is joined to the feed's folder with empty parts dropped, so "fotky//1.jpg" becomes
// "fotky/1.jpg" in that folder.
QString FeedImport::photoFile(const QString &feedPath, const QString &feedFolder)
{
    QString p = feedPath.trimmed();
    p.replace(u'\\', u'/');
    if (p.isEmpty())
        return {};
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (drive.match(p).hasMatch()) {
#ifdef Q_OS_WIN
        return p;
#else
        return {}; // "C:/fotky/1.jpg" names a disk of the system the feed came from
#endif
    }
    if (QDir::isAbsolutePath(p))
        return p;
    // A relative path stays inside the feed's folder.
    const QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts)
        if (part == QLatin1String("..") || part == QLatin1String("."))
            return {};
    return paths::folder(feedFolder) + parts.join(u'/');
}

void FeedImport::log(const QString &text, int level) const
{
    if (m_sink.log)
        m_sink.log(text, level);
}

void FeedImport::progress(int bar, const QString &format, int position, int maximum) const
{
    if (m_sink.progress)
        m_sink.progress(bar, format, position, maximum);
}

QString FeedImport::sqlNow() const
{
    // A clock set in m_clock takes the place of the system time.
    if (m_clock)
        return m_ts.formatSqlDateTime(m_clock());
    // Every row is stamped: the local offset is not looked up again for each
    // one. A format with the zone's name ("t") takes the plain local time.
    if (m_ts.getSpec(QStringLiteral("sqlDateTime")).contains(QLatin1Char('t'), Qt::CaseInsensitive))
        return m_ts.formatSqlDateTime(QDateTime::currentDateTime());
    return m_ts.formatSqlDateTime(LocalClock::now());
}

bool FeedImport::exec(QSqlQuery &q)
{
    if (q.exec())
        return true;
    const QSqlError e = q.lastError();
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    // The driver's native code is used when it reads as a number, otherwise 999. The database's
    // own text is preferred, with the generic error text as a fallback.
    m_td.reportSqlError(ok ? code : 999, e.databaseText().isEmpty() ? e.text() : e.databaseText(), q.lastQuery(), 0);
    return false;
}

bool FeedImport::exec(const QString &sql, const QVariantList &values)
{
    return m_td.exec(sql, values, 0);
}

namespace {

std::unique_ptr<QSqlQuery> prepared(const QSqlDatabase &db, const QString &sql)
{
    auto q = std::make_unique<QSqlQuery>(db);
    q->prepare(sql);
    return q;
}

} // namespace

ImportReport FeedImport::importFeeds(const QStringList &requests)
{
    ImportReport report;
    // Photo files a killed import left: finished when their request was committed, else removed.
    sweepPendingPhotos(m_td);
    // Returning before the marking below leaves earlier imports as they were.
    if (requests.isEmpty())
        return report;
    if (m_sink.clearLog)
        m_sink.clearLog();

    // Every vehicle and photo of earlier imports is "not seen" until a feed holds it.
    exec(QStringLiteral("UPDATE tCars SET sImpSel = 'X' WHERE sImp = 'X'"));
    exec(QStringLiteral("UPDATE tFoto SET fSel = 'X' WHERE fImp = 'X'"));

    m_run = std::make_unique<Run>();
    Run &run = *m_run;
    const QSqlDatabase db = m_td.database(TD::Main);
    run.lookups = std::make_unique<SqlImportLookups>(db);
    MapSettings settings;
    // At least 1, so the all-zero flag strings below are never empty, even when the spec is
    // missing or zero.
    settings.maxAcc = std::max(1, m_ts.getSpecInt(QStringLiteral("carMaxAcc")));
    settings.maxState = std::max(1, m_ts.getSpecInt(QStringLiteral("carMaxState")));
    settings.currencyText = m_ts.getTextQuiet(QStringLiteral("appMain.CurrDefaultText"));
    settings.currencyValue = m_ts.getTextQuiet(QStringLiteral("appMain.CurrDefaultValue"));
    settings.colourNote = m_ts.getText(QStringLiteral("xImp.Color"));
    settings.stateNote = m_ts.getText(QStringLiteral("xImp.State"));
    run.zerosAcc = QString(settings.maxAcc, u'0');
    run.zerosState = QString(settings.maxState, u'0');
    run.mapper = std::make_unique<CarMapper>(*run.lookups, settings);
    // A "1" followed by carMaxInz-1 zeros. With carMaxInz 4 this is "1000"; with 0 or 1 it is just
    // "1".
    run.newMagazine = QStringLiteral("1") + QString(std::max(0, m_ts.getSpecInt(QStringLiteral("carMaxInz")) - 1), u'0');
    run.dealerId = m_ts.getUserValue(QStringLiteral("uwID"));
    // Twelve when the setting is absent. importCarPhotos reads up to this many plus one lines per
    // vehicle.
    run.fotoCount = m_ts.hasSetting(QStringLiteral("fotoCount")) ? m_ts.getSettingInt(QStringLiteral("fotoCount")) : 12;
    bool memoOk = false;
    run.memoMax = m_ts.readSettingDirect(QStringLiteral("carMemoMaxChar")).trimmed().toInt(&memoOk);
    // A value that is not a whole number, or is negative, falls back to 250. A value of 0 is kept,
    // and it empties every non-empty description.
    if (!memoOk || run.memoMax < 0)
        run.memoMax = 250;
    run.keepBody = m_ts.getSetting(QStringLiteral("brenloApp")).trimmed() == QLatin1String("1");

    run.list = &m_td.query(QStringLiteral("tRecList"));
    run.list->prepare(QStringLiteral("SELECT * FROM tCars WHERE sImp = 'X'"));
    // If the list cannot be opened, every request below fails with the NoDatabase text instead of
    // being imported against an incomplete key map.
    const bool listOpen = m_td.openQuery(*run.list) == 1;
    if (listOpen) {
        const int key = run.list->fieldIndex(QStringLiteral("sImpID"));
        const int id = run.list->fieldIndex(QStringLiteral("cID"));
        for (int row = 0; row < run.list->recordCount(); ++row) {
            const QString k = run.list->rowValues(row).at(key).toString();
            // When rows share an sImpID, only the first row read is mapped; the import never
            // reaches the others through their key.
            if (k.isEmpty() || run.keyToId.contains(k))
                continue;
            run.keyToRow.insert(k, row);
            run.keyToId.insert(k, run.list->rowValues(row).at(id).toString());
        }
    }
    // Loading a key that matches no row gives the buffer its field list.
    const bool bufferReady = m_tabVal.loadRecord(TtabVal::Cars, QString()) >= 0 && m_tabVal.entryCount() > 0;
    for (int i = 0; i < m_tabVal.entryCount(); ++i)
        run.fields << m_tabVal.entry(i).name();
    run.insertCar = prepared(db, QStringLiteral("INSERT INTO tCars (cID) VALUES (?)"));
    run.clearMark = prepared(db, QStringLiteral("UPDATE tCars SET sImpSel = '' WHERE cID = ?"));

    bool imported = false;
    bool fullImported = false;
    bool fullFailed = false;
    QStringList sources;
    for (int i = 0; i < requests.size(); ++i) {
        progress(1, m_ts.getText(QStringLiteral("xImp.ProgressFeed")), i + 1, int(requests.size()));
        const QString &text = requests.at(i);
        ImportReport::Request request;
        // The request text is read by position: characters 1 and 2, upper-cased, are the type
        // ("FI" is a full feed), and the path starts at character 4.
        request.type = text.mid(1, 2).toUpper();
        request.file = requestFile(text.mid(4), m_ts.getSpec(QStringLiteral("appAdr")));
        if (!listOpen || !bufferReady) {
            request.error = m_ts.getText(QStringLiteral("xImp.NoDatabase"));
        } else if (importRequest(request.type, request.file, request, report)) {
            imported = true;
            if (request.type == QLatin1String("FI")) {
                // A full feed without a single vehicle is a dealer system's
                // export that broke off, not a dealer who sold everything.
                request.emptyFull = request.vehicles == 0;
                if (request.emptyFull) {
                    report.emptyFullFeed = true;
                    log(fmt(m_ts.getText(QStringLiteral("xImp.FullFeedEmpty")), request.file), 1);
                } else {
                    fullImported = true;
                }
            }
            // Each source name is kept once, in the order first met, for appLastImport.
            if (!sources.contains(request.source))
                sources << request.source;
        }
        // Whatever a full feed that could not be read held stays as it is.
        if (request.type == QLatin1String("FI") && (!request.error.isEmpty() || request.emptyFull))
            fullFailed = true;
        if (!request.error.isEmpty()) {
            log(request.error, 1);
            if (m_sink.requestFailed)
                m_sink.requestFailed(request.error);
        }
        report.requests << request;
    }
    m_tabVal.clearBuffer(-1);
    m_td.closeQuery(*run.list);

    // fullImported already implies imported. A run made only of other request types just clears
    // the marks, so vehicles those feeds do not name keep their state.
    if (imported && fullImported && !fullFailed)
        markMissing(report);
    else
        clearMarks();
    // Runs whether or not deletion marking ran, since photo states may have changed either way.
    tidyPhotoCounts();
    if (!sources.isEmpty()) {
        const QString names = sources.join(u',');
        // Updated when the setting exists, otherwise added.
        if (m_ts.hasSetting(QStringLiteral("appLastImport")))
            m_ts.setSetting(QStringLiteral("appLastImport"), names);
        else
            m_ts.addSetting(QStringLiteral("appLastImport"), names, QStringLiteral("1"));
        // Kept at once: an unattended run may end without storing its settings.
        m_ts.writeSettingDirect(QStringLiteral("appLastImport"), names, QStringLiteral("1"));
    }
    // From here on importRequest and its helpers must not run, since m_run is empty.
    m_run.reset();
    if (m_sink.clearLog)
        m_sink.clearLog();
    return report;
}

bool FeedImport::importRequest(const QString &type, const QString &file, ImportReport::Request &request,
                               ImportReport &report)
{
    const QFileInfo info(file);
    // A missing path or a path that is not a regular file is reported as a missing parameter, with
    // the resolved file in the message.
    if (file.isEmpty() || !info.isFile()) {
        request.error = fmt(m_ts.getText(QStringLiteral("xImp.ParameterNotExist")), file);
        return false;
    }
    QFile f(file);
    // Both a feed over kMaxFeedBytes and one that cannot be opened get the bad-XML message, with
    // the open error text.
    if (info.size() > kMaxFeedBytes || !f.open(QIODevice::ReadOnly)) {
        request.error = fmt(m_ts.getText(QStringLiteral("xImp.XmlIsBad")), file, f.errorString());
        return false;
    }
    // The cars are imported as they are read. One transaction per request: a
    // request that fails half way, or whose document turns out not to be
    // whole, leaves nothing behind.
    const FeedScan scan = scanFeed(f);
    if (!scan.error.isEmpty()) {
        request.error = fmt(m_ts.getText(QStringLiteral("xImp.XmlIsBad")), file, scan.error);
        return false;
    }
    FeedReader reader(&f);
    // When a transaction is already open, own is false: success then leaves the commit to the
    // caller, and failure does not roll back here.
    const bool own = m_td.transaction();
    // Copied so the counts can be put back when this request rolls back.
    const ImportReport before = report;
    // A fresh random base-36 token per request. sweepPendingPhotos can then tell this request's
    // files from files left by any other.
    m_run->pendingToken = QString::number(QRandomGenerator::global()->generate64(), 36);
    m_run->pending.clear();
    QString readError;
    // scan.cars serves only as the expected count for progress. The vehicle count goes into
    // request.vehicles, which decides whether a full feed counts as empty.
    bool ok = importCars(reader, scan.cars, type, info, report, &request.vehicles);
    // A reader error fails the request even when every car read so far was stored, because the
    // document was not whole.
    if (!reader.error().isEmpty()) {
        ok = false;
        readError = fmt(m_ts.getText(QStringLiteral("xImp.XmlIsBad")), file, reader.error());
    } else {
        request.source = reader.sourceName();
    }
    // The commit also records that this request's photo files are its own:
    // a start after a kill between the commit and the renames finishes them.
    if (ok && !m_run->pending.isEmpty())
        ok = exec(QStringLiteral("DELETE FROM xSetup WHERE sName = ?"), {kPendingSetting}) &&
             exec(QStringLiteral("INSERT INTO xSetup (sName, sValue, sSave) VALUES (?, ?, '0')"),
                  {kPendingSetting, m_run->pendingToken});
    // A failed commit takes the rollback path below, and its pending files are removed.
    if (ok && (!own || m_td.commit())) {
        if (!m_run->pending.isEmpty()) {
            finishPendingPhotos(m_run->pending);
            // The marker is deleted only after the renames. A kill before this point leaves it,
            // and the next sweep completes the renames.
            exec(QStringLiteral("DELETE FROM xSetup WHERE sName = ?"), {kPendingSetting});
        }
        m_run->pending.clear();
        return true;
    }
    if (own)
        m_td.rollback();
    // These files were never committed, so removing them leaves no orphans beside the photo rows.
    for (const auto &p : std::as_const(m_run->pending))
        QFile::remove(p.first);
    m_run->pending.clear();
    // The counts of a rolled back request no longer hold; the lists are read again.
    std::copy(std::begin(before.counts), std::end(before.counts), std::begin(report.counts));
    report.photosLoaded = before.photosLoaded;
    report.photosMissing = before.photosMissing;
    // The maps held this request's inserts and deletions, which the rollback undid. The list is
    // reopened so the keys and row indexes match the database again.
    m_run->keyToRow.clear();
    m_run->keyToId.clear();
    TQuery &list = *m_run->list;
    m_td.closeQuery(list);
    if (m_td.openQuery(list) == 1) {
        const int key = list.fieldIndex(QStringLiteral("sImpID"));
        const int id = list.fieldIndex(QStringLiteral("cID"));
        for (int row = 0; row < list.recordCount(); ++row) {
            const QString k = list.rowValues(row).at(key).toString();
            if (!k.isEmpty() && !m_run->keyToId.contains(k)) {
                m_run->keyToRow.insert(k, row);
                m_run->keyToId.insert(k, list.rowValues(row).at(id).toString());
            }
        }
    }
    // A read error is reported as bad XML. Otherwise the failure is taken as a write failure, with
    // the database's last error.
    request.error = readError.isEmpty()
                        ? fmt(m_ts.getText(QStringLiteral("xImp.WriteFailed")), file, m_td.lastError().text())
                        : readError;
    return false;
}

bool FeedImport::importCars(FeedReader &reader, int expected, const QString &type, const QFileInfo &info,
                            ImportReport &report, int *vehicles)
{
    const QString format = m_ts.getText(QStringLiteral("xImp.ProgressCar"));
    const QString feedFolder = info.absolutePath();
    // A progress step of one hundredth of the expected count. For example, 250 expected cars give
    // step 2, so the bar moves on every second car and on the first; under 200 cars the bar moves
    // on every car.
    const int step = std::max(1, expected / 100);
    FeedNode node;
    int i = 0;
    bool headLogged = false;
    while (reader.nextCar(node)) {
        // The heading is logged at the first car, or after the loop when the feed holds none. In
        // both cases the reader has already started reading.
        if (!headLogged) {
            headLogged = true;
            log(QStringLiteral("%1 - %2 (%3)").arg(type, info.fileName(), reader.sourceName()), 0);
        }
        ++i;
        if (i % step == 0 || i == 1)
            progress(2, format, i, std::max(i, expected));
        const FeedCar car = feedCar(node);
        // A car is counted when its identifier is non-empty, even a delete action or one whose key
        // is empty after alnumOnly. A full feed with a count of 0 is treated as empty.
        if (!carIdentifier(*car.data).isEmpty())
            ++*vehicles;
        // The first car that fails stops the request, and importRequest rolls it back.
        if (!importCar(car, feedFolder, report))
            return false;
    }
    if (reader.error().isEmpty()) {
        if (!headLogged)
            log(QStringLiteral("%1 - %2 (%3)").arg(type, info.fileName(), reader.sourceName()), 0);
        progress(2, format, i, i);
    }
    return reader.error().isEmpty();
}

void FeedImport::finishPendingPhotos(const QList<QPair<QString, QString>> &files)
{
    for (const auto &f : files) {
        // Any file at the final name is removed first, because QFile::rename does not overwrite.
        // The results of both calls are ignored.
        QFile::remove(f.second);
        QFile::rename(f.first, f.second);
    }
}

int FeedImport::sweepPendingPhotos(TD &td)
{
    const QString dir = photos::vehicleFolder();
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return 0;
    // This row exists only between a request's commit and the end of its renames, so its token
    // marks the only pending files that are complete.
    const QString committed = td.scalar(QStringLiteral("SELECT sValue FROM xSetup WHERE sName = ?"), {kPendingSetting}, 0)
                                  .toString();
    const QString marker = QStringLiteral(".import-");
    QList<QPair<QString, QString>> finish;
    int removed = 0;
    const QStringList names = QDir(dir).entryList({QStringLiteral("*") + marker + QStringLiteral("*")}, QDir::Files);
    for (const QString &name : names) {
        // The last marker is used, so a final name that itself contains ".import-" keeps it.
        const qsizetype at = name.lastIndexOf(marker);
        const QString token = name.mid(at + marker.size());
        // For example, with "k3" committed, "a.jpg.import-k3" is renamed to "a.jpg", while a file
        // with any other token, from a rolled-back or killed request, is deleted.
        if (!committed.isEmpty() && token == committed) {
            finish.append({dir + name, dir + name.left(at)});
        } else {
            QFile::remove(dir + name);
            ++removed;
        }
    }
    finishPendingPhotos(finish);
    if (!committed.isEmpty())
        td.exec(QStringLiteral("DELETE FROM xSetup WHERE sName = ?"), {kPendingSetting}, 0);
    // The number of pending files handled, whether renamed or removed.
    return removed + int(finish.size());
}

bool FeedImport::importCar(const FeedCar &car, const QString &feedFolder, ImportReport &report)
{
    Run &run = *m_run;
    const QString ident = carIdentifier(*car.data);
    // The key is kept in sImpID (100 characters); a longer one would never be found again.
    const QString key = alnumOnly(ident).left(100);
    // A car with no usable key is counted as skipped and does not fail the request.
    if (key.isEmpty()) {
        log(QStringLiteral("CHYBA IMPORTU: Není vyplněno ID !"), 2);
        ++report.counts[int(CarResult::Skipped)];
        return true;
    }
    const auto found = run.keyToId.constFind(key);
    const bool exists = found != run.keyToId.constEnd();
    if (car.action == FeedCar::Action::Delete) {
        // Deleting a vehicle the import does not know is a silent no-op and is not counted.
        if (!exists)
            return true;
        const QString cID = *found;
        log(m_ts.getText(QStringLiteral("xImp.CarDelete")) + QStringLiteral(" - ") + ident.left(40), 1);
        const QString webId = m_td.scalar(QStringLiteral("SELECT wID FROM tCars WHERE cID = ?"), {cID}, 0).toString();
        bool ok = false;
        // A vehicle with no wID is removed fully through m_car. One with a wID has its unseen mark
        // cleared and is marked deleted through m_car instead.
        if (webId.trimmed().isEmpty()) {
            ok = m_car.deleteCarFull(cID);
        } else {
            run.clearMark->addBindValue(cID);
            ok = exec(*run.clearMark) && m_car.markCarDeleted(cID);
        }
        // The key is forgotten, so a later mention in the same run creates a new vehicle.
        run.keyToId.remove(key);
        run.keyToRow.remove(key);
        ++report.counts[int(CarResult::Deleted)];
        return ok;
    }

    QString cID;
    if (exists) {
        cID = *found;
        const auto row = run.keyToRow.constFind(key);
        // The list row is loaded without a query while it still matches the database. Otherwise
        // the record is loaded by cID, and anything but 1 fails the request.
        if (row != run.keyToRow.constEnd() && run.list->seek(*row))
            m_tabVal.loadFromQuery(*run.list);
        else if (m_tabVal.loadRecord(TtabVal::Cars, cID) != 1)
            return false;
    } else {
        // The row is inserted with only its cID so saveRecord can later write it. Clearing the
        // buffer makes the draft start from empty values.
        cID = makeRecordID(QStringLiteral("c"), QStringLiteral("i"));
        run.insertCar->addBindValue(cID);
        if (!exec(*run.insertCar))
            return false;
        m_tabVal.clearBuffer(-1);
    }
    // Reads the buffer, so values the feed does not set come from the loaded or cleared row.
    CarDraft draft([this](const QString &field) { return m_tabVal.getValue(field); });
    if (!exists) {
        draft.set(QStringLiteral("cID"), cID);
        draft.set(QStringLiteral("cUID"), run.dealerId);
        draft.set(QStringLiteral("cMagazine"), run.newMagazine);
    }
    // Flags and description are reset on every import, so equipment or notes the feed no longer
    // names disappear.
    draft.set(QStringLiteral("cAccessorie"), run.zerosAcc);
    draft.set(QStringLiteral("cState"), run.zerosState);
    draft.set(QStringLiteral("cDescription"), QString());
    draft.set(QStringLiteral("sImpID"), key);
    draft.set(QStringLiteral("cIdent"), ident);
    run.mapper->mapCar(*car.data, draft);
    // The feed's own identifier element may have reduced to another key; the first one stays.
    draft.set(QStringLiteral("sImpID"), key);

    CarResult result = CarResult::Unchanged;
    if (!saveImportedCar(draft, !exists, cID, &result))
        return false;
    ++report.counts[int(result)];
    // Mapping the key also covers a new vehicle, so a second mention in this run updates it
    // instead of inserting again.
    run.keyToId.insert(key, cID);
    run.keyToRow.remove(key); // a second mention in this run reads the row as written
    if (!draft.photoLines.isEmpty())
        return importCarPhotos(cID, draft.photoLines, feedFolder, report);
    return true;
}

bool FeedImport::saveImportedCar(CarDraft &draft, bool isNew, const QString &cID, CarResult *result)
{
    Run &run = *m_run;
    TtabVal &tv = m_tabVal;
    // The draft's values go into the buffer first, so the defaults below fill only what the feed
    // left empty.
    for (auto it = draft.changes().constBegin(); it != draft.changes().constEnd(); ++it)
        tv.setValue(it.key(), it.value());
    auto get = [&tv](const char *name) { return tv.getValue(QLatin1String(name)); };
    auto set = [&tv](const char *name, const QString &v) { tv.setValue(QLatin1String(name), v); };

    // 1. capacity from the type text
    bool whole = false;
    // Recomputed by Tcar::capacityFromType from the current cCapacity text and cSignType when the
    // text is not a whole number or is zero, for example "1.6" or empty.
    const int capacity = get("cCapacity").trimmed().toInt(&whole);
    if (!whole || capacity == 0)
        set("cCapacity", Tcar::capacityFromType(get("cCapacity"), get("cSignType")));
    // 2. defaults
    if (get("cType").isEmpty())
        set("cType", QString::fromUtf16(kDefaultCategory));
    if (get("cSign").isEmpty())
        set("cSign", kNoMake);
    if (get("cFuel").isEmpty())
        set("cFuel", QStringLiteral("B"));
    // A non-numeric value, 0 or a negative number gives "4", and anything over 6 is cut to "6".
    // For example, "8" becomes "6".
    const int doors = get("cDoors").trimmed().toInt();
    if (doors <= 0)
        set("cDoors", QStringLiteral("4"));
    else if (doors > 6)
        set("cDoors", QStringLiteral("6"));
    if (get("cKMV").isEmpty()) {
        set("cKMV", QStringLiteral("K"));
        set("cKMT", QStringLiteral("km"));
    }
    if (get("cPowerV").isEmpty()) {
        set("cPowerV", QStringLiteral("K"));
        set("cPowerT", QStringLiteral("kW"));
    }
    if (get("cColor").isEmpty())
        set("cColor", QStringLiteral("FFFFFE"));
    if (get("cColorMet").isEmpty())
        set("cColorMet", QStringLiteral("0"));
    if (get("cPriceTyp").isEmpty())
        set("cPriceTyp", QStringLiteral("0"));
    // Depends on cType, which is defaulted above, so a vehicle with no category gets the body for
    // "O", that is "SE".
    if (get("cSignSke").isEmpty())
        set("cSignSke", defaultBody(get("cType")));
    // 3. the description as long as the portal takes it
    if (get("cDescription").size() > run.memoMax)
        set("cDescription", get("cDescription").left(run.memoMax));
    // When the feed leaves cOperation empty, an existing vehicle keeps its stored value.
    if (!isNew && get("cOperation").isEmpty())
        tv.copyColumn(TtabVal::ColLoaded, TtabVal::ColNew, QStringLiteral("cOperation"));
    // Texts fit their columns and empty numbers read as the 0 they are stored
    // as, so a feed that did not change is not counted as a change.
    for (int i = 0; i < tv.entryCount(); ++i) {
        const TtabVal::Entry &e = tv.entry(i);
        const QString &v = e.cells[TtabVal::ColNew];
        // For example, a 25-character text in a column of width 20 is cut to 20. A width of 0 or
        // less is not enforced.
        if (e.kind() == QLatin1String("S")) {
            const int width = e.cells[TtabVal::ColWidth].toInt();
            if (width > 0 && v.size() > width)
                tv.setValue(e.name(), v.left(width));
        } else if ((e.kind() == QLatin1String("N") || e.kind() == QLatin1String("F")) && v.trimmed().isEmpty()) {
            tv.setValue(e.name(), QStringLiteral("0"));
        }
    }

    // 4. state and result
    const QString now = sqlNow();
    // A new vehicle gets state 1, an entry time, and no deletion time.
    if (isNew) {
        set("wStateCar", QStringLiteral("1"));
        set("wDel", QString());
        set("sDateIn", now);
        *result = CarResult::New;
    } else {
        // Copied before countChanged, so the dealer's body is neither overwritten nor counted as a
        // change.
        if (run.keepBody)
            tv.copyColumn(TtabVal::ColLoaded, TtabVal::ColNew, QStringLiteral("cSignSke"));
        // Taken before the state and date fields below are set.
        const int changed = tv.countChanged(QStringLiteral("c"));
        const QString state = get("wStateCar").trimmed();
        set("wDel", QString());
        if (changed > 0)
            set("sDateEdit", now);
        // A vehicle waiting for deletion (99) comes back as Renewed with state 2, whether or not
        // anything changed.
        if (state == QLatin1String("99")) {
            set("wStateCar", QStringLiteral("2"));
            *result = CarResult::Renewed;
        } else if (changed > 0) {
            // A vehicle the portal has (state 0) is sent again; new and
            // waiting ones keep their state.
            if (state == QLatin1String("0") || state.isEmpty())
                set("wStateCar", QStringLiteral("2"));
            *result = CarResult::Changed;
        } else {
            *result = CarResult::Unchanged;
        }
    }
    // 5. log
    QStringList name;
    for (const QString &part : {draft.rawMake, draft.modelText.trimmed()})
        if (!part.isEmpty())
            name << part.left(25);
    log(m_ts.getText(resultKey(*result)) + QStringLiteral(" - ") + name.join(u' ') + QStringLiteral(" [") +
            get("cIdent").left(40) + u']',
        1);
    // 6. write
    if (*result == CarResult::Unchanged) {
        run.clearMark->addBindValue(cID);
        return exec(*run.clearMark);
    }
    set("sSrc", QStringLiteral("I"));
    set("sImp", QStringLiteral("X"));
    set("sImpSel", QString());
    // Any non-negative result of saveRecord counts as written.
    return tv.saveRecord(cID) >= 0;
}

bool FeedImport::importCarPhotos(const QString &cID, const QStringList &lines, const QString &feedFolder,
                                 ImportReport &report)
{
    Run &run = *m_run;
    const QSqlDatabase db = m_td.database(TD::Main);
    // Prepared once, on the first vehicle with photo lines, and reused for the rest of the run.
    if (!run.photoRows) {
        // A live photo of a name wins over one waiting for its deletion.
        run.photoRows = prepared(db, QStringLiteral("SELECT fID, fFoto, fImpName, fImpSize, fwID, fwStateImg FROM tFoto "
                                                    "WHERE fCar = ? AND fImp = 'X' "
                                                    "ORDER BY CASE WHEN fwStateImg = 99 THEN 1 ELSE 0 END, fID"));
        run.photoMarks = prepared(db, QStringLiteral("UPDATE tFoto SET fSel = 'X' WHERE fCar = ? AND fImp = 'X'"));
        run.photoMainReset = prepared(db, QStringLiteral("UPDATE tFoto SET fMain = 0 WHERE fCar = ?"));
        run.photoUpdate = prepared(db, QStringLiteral("UPDATE tFoto SET fwStateImg = ?, fwDel = '', fSel = '', fImp = 'X', "
                                                      "fImpSize = ? WHERE fID = ?"));
        run.photoSeen = prepared(db, QStringLiteral("UPDATE tFoto SET fSel = '', fImp = 'X', fwStateImg = ?, "
                                                    "fwDel = CASE WHEN ? = 1 THEN '' ELSE fwDel END, "
                                                    "fImpSize = CASE WHEN ? = '' THEN fImpSize ELSE ? END WHERE fID = ?"));
        run.photoInsert = prepared(db, QStringLiteral("INSERT INTO tFoto (fCar, fDate, fFoto, fMain, fwStateImg, fwID, "
                                                      "fSel, fImp, fImpName, fImpSize) "
                                                      "VALUES (?, ?, ?, 0, 1, '', '', 'X', ?, ?)"));
        run.photoCount = prepared(db, QStringLiteral("SELECT fFoto, fMain FROM tFoto WHERE fCar = ? "
                                                     "AND (fSel IS NULL OR fSel <> 'X') "
                                                     "AND (fwStateImg IS NULL OR fwStateImg <> 99) ORDER BY fID"));
        run.photoMain = prepared(db, QStringLiteral("UPDATE tFoto SET fMain = 1 WHERE fCar = ? AND fFoto = ?"));
    }
    struct Known { qint64 fID; QString foto; QString size; QString webId; int state; };
    // Keyed by fImpName. Only the first row of a name is kept, so the ORDER BY makes a live photo
    // win over one in state 99.
    QHash<QString, Known> known; // fImpName -> photo
    run.photoRows->addBindValue(cID);
    if (!exec(*run.photoRows))
        return false;
    while (run.photoRows->next()) {
        const QString name = run.photoRows->value(2).toString();
        if (!name.isEmpty() && !known.contains(name))
            known.insert(name, Known{run.photoRows->value(0).toLongLong(), run.photoRows->value(1).toString(),
                                     run.photoRows->value(3).toString(), run.photoRows->value(4).toString(),
                                     run.photoRows->value(5).toInt()});
    }
    run.photoRows->finish();
    // 1. every imported photo of the vehicle is unseen until a line names it
    run.photoMarks->addBindValue(cID);
    run.photoMainReset->addBindValue(cID);
    if (!exec(*run.photoMarks) || !exec(*run.photoMainReset))
        return false;
    log(m_ts.getText(QStringLiteral("xImp.FotoImport")), 3);

    // The folder is checked once per run. If it cannot be made, photoDir is emptied: every photo
    // that needs loading then takes the unreadable path, while unchanged known photos are still
    // kept.
    if (!run.photoDirChecked) {
        run.photoDirChecked = true;
        run.photoDir = photos::vehicleFolder();
        QString error;
        if (!photos::ensureFolder(run.photoDir, &error)) {
            log(error, 3);
            run.photoDir.clear();
        }
    }
    const int smallQ = photos::smallQuality();
    const int bigQ = photos::bigQuality();
    // At most fotoCount+1 lines are read; with 12 that is 13. Later lines are not read, so their
    // photos keep the unseen mark.
    const int limit = std::max(0, run.fotoCount + 1);
    int taken = 0;
    int missing = 0;
    QString mainFoto;
    // A photo the feed names is seen, whether or not its file can be read
    // now; one waiting for its deletion comes back.
    auto keepSeen = [&](const Known &k, const QString &size) {
        // A revived photo gets state 1 when it has no web id, else 2, and its deletion time is
        // cleared. A photo that was not waiting keeps its state and its deletion time. An empty
        // size keeps the stored fImpSize.
        const bool revive = k.state == 99;
        // Back from a deletion like a renewed vehicle: sent again when the portal has it.
        run.photoSeen->addBindValue(revive ? (k.webId.trimmed().isEmpty() ? 1 : 2) : k.state);
        run.photoSeen->addBindValue(revive ? 1 : 0);
        run.photoSeen->addBindValue(size);
        run.photoSeen->addBindValue(size);
        run.photoSeen->addBindValue(k.fID);
        return exec(*run.photoSeen);
    };
    for (int i = 0; i < lines.size() && i < limit; ++i) {
        const int number = i + 1;
        // Every line within the limit is counted as taken, even a malformed one that is skipped.
        ++taken;
        const QStringList parts = lines.at(i).split(u'|');
        // A line must be "dir|main|path". Other lines are skipped without being logged or counted
        // as missing.
        if (parts.size() < 3 || parts.at(0) != QLatin1String("dir"))
            continue;
        const bool isMain = parts.at(1) == QLatin1String("1");
        // The rest is joined back, so a "|" inside the path survives.
        const QString path = parts.mid(2).join(u'|');
        const QString file = photoFile(path, feedFolder);
        const QFileInfo info(file);
        // The key is the file name without its last suffix, capped at 255. For example,
        // "x\a.b.jpg" gives "a.b".
        const QString name = QFileInfo(QString(path.trimmed()).replace(u'\\', u'/')).completeBaseName().left(255);
        const auto k = known.constFind(name);
        const bool have = k != known.constEnd();
        // A photo that cannot be read now: logged and counted; a known one stays as it is.
        auto unreadable = [&](const QString &why) {
            log(fmt(m_ts.getText(QStringLiteral("xImp.FotoNotExist")), number) + QStringLiteral(": ") + why, 3);
            ++missing;
            // An unknown photo that cannot be read only adds to the missing count. A known one is
            // kept as seen and can still become the main photo.
            if (!have)
                return true;
            if (!keepSeen(*k, QString()))
                return false;
            if (mainFoto.isEmpty() || isMain)
                mainFoto = k->foto;
            return true;
        };
        if (file.isEmpty() || !info.isFile() || info.size() == 0) {
            if (!unreadable(path.left(200)))
                return false;
            continue;
        }
        const QString size = QString::number(info.size());
        QString foto;
        // Taken as unchanged when the byte size matches, or when the stored size is empty or "0".
        // A different file of equal size is not loaded again.
        if (have && (k->size == size || k->size.trimmed().isEmpty() || k->size.trimmed() == QLatin1String("0"))) {
            // unchanged: nothing is loaded again
            foto = k->foto;
            if (!keepSeen(*k, size))
                return false;
        } else {
            // A known photo keeps its fFoto id, so its new files replace the old ones under the
            // same names.
            foto = have ? k->foto : makeRecordID(QStringLiteral("f"), QStringLiteral("i"));
            log(m_ts.getText(QStringLiteral("xImp.FotoLoad")), 3);
            QImage picture;
            QString error;
            if (run.photoDir.isEmpty() ||
                imageio::readPicture(file, &picture, photos::kBigCanvas, &error) != imageio::ReadResult::Loaded) {
                if (!unreadable(error))
                    return false;
                continue;
            }
            log(m_ts.getText(QStringLiteral("xImp.FotoSaveSmall")), 3);
            log(m_ts.getText(QStringLiteral("xImp.FotoSaveBig")), 3);
            // Written under pending names; they take the photo's names after the commit.
            const QString smallFile = photos::smallFileName(run.photoDir, foto);
            const QString bigFile = photos::bigFileName(run.photoDir, foto);
            const QList<photos::FotoTarget> targets{
                {pendingName(smallFile, run.pendingToken), photos::kSmallCanvas, smallQ},
                {pendingName(bigFile, run.pendingToken), photos::kBigCanvas, bigQ},
            };
            // Both files are required. If either cannot be written, both are removed and the photo
            // counts as unreadable.
            if (photos::fotoSaveMany(picture, targets, &error).size() != targets.size()) {
                for (const photos::FotoTarget &t : targets)
                    QFile::remove(t.file);
                log(error, 3);
                if (!unreadable(error))
                    return false;
                continue;
            }
            run.pending.append({targets.at(0).file, smallFile});
            run.pending.append({targets.at(1).file, bigFile});
            if (have) {
                // A reloaded photo gets state 1 when it has no web id, else 2.
                run.photoUpdate->addBindValue(k->webId.trimmed().isEmpty() ? 1 : 2);
                run.photoUpdate->addBindValue(size);
                run.photoUpdate->addBindValue(k->fID);
                if (!exec(*run.photoUpdate))
                    return false;
            } else {
                run.photoInsert->addBindValue(cID);
                run.photoInsert->addBindValue(sqlNow());
                run.photoInsert->addBindValue(foto);
                run.photoInsert->addBindValue(name);
                run.photoInsert->addBindValue(size);
                if (!exec(*run.photoInsert))
                    return false;
                // The photo is recorded, so a later line with the same name finds it with a
                // matching size and only marks it seen.
                known.insert(name, Known{run.photoInsert->lastInsertId().toLongLong(), foto, size, QString(), 1});
            }
            ++report.photosLoaded;
            log(m_ts.getText(QStringLiteral("xImp.FotoSaved")), 3);
        }
        // The first usable photo is main until a line flagged main comes. For example, with lines
        // main 0, 1, 1, the third photo is main, because the last flagged line wins.
        if (mainFoto.isEmpty() || isMain)
            mainFoto = foto;
    }
    report.photosMissing += missing;
    log(fmt(m_ts.getText(QStringLiteral("xImp.FotoImportEnd")), taken, missing), 3);

    // 4. main photo and count: a vehicle whose feed photos all failed keeps its first remaining photo as main
    run.photoCount->addBindValue(cID);
    if (!exec(*run.photoCount))
        return false;
    int count = 0;
    QString first;
    // Counts the vehicle's photos that are neither unseen nor waiting for deletion, whether
    // imported or not. first is the lowest fID among them.
    while (run.photoCount->next()) {
        if (first.isEmpty())
            first = run.photoCount->value(0).toString();
        ++count;
    }
    run.photoCount->finish();
    if (mainFoto.isEmpty())
        mainFoto = first;
    if (!mainFoto.isEmpty()) {
        run.photoMain->addBindValue(cID);
        run.photoMain->addBindValue(mainFoto);
        if (!exec(*run.photoMain))
            return false;
    }
    // Written directly, so the saved buffer does not need to hold the photo count.
    return exec(QStringLiteral("UPDATE tCars SET cFoto = ?, cFotoMain = ? WHERE cID = ?"), {count, mainFoto, cID});
}

bool FeedImport::markMissing(ImportReport &report)
{
    const QString now = sqlNow();
    const bool own = m_td.transaction();
    // Counted inside the transaction before the updates, so the numbers match the rows the updates
    // change.
    report.markedDeleted = m_td.scalar(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE sImpSel = 'X' AND sImp = 'X' "
                                                      "AND (wStateCar IS NULL OR wStateCar <> 99)"), {}, 0).toInt();
    report.photosMarkedDeleted = m_td.scalar(QStringLiteral("SELECT COUNT(*) FROM tFoto WHERE fSel = 'X' AND fImp = 'X' "
                                                            "AND (fwStateImg IS NULL OR fwStateImg <> 99)"), {}, 0).toInt();
    // Rows still marked that are not already 99 get state 99 and the deletion time. Then every
    // mark is cleared, including those on rows that were already 99.
    bool ok = exec(QStringLiteral("UPDATE tCars SET wStateCar = 99, wDel = ? WHERE sImpSel = 'X' AND sImp = 'X' "
                                  "AND (wStateCar IS NULL OR wStateCar <> 99)"), {now}) &&
              exec(QStringLiteral("UPDATE tFoto SET fwStateImg = 99, fwDel = ? WHERE fSel = 'X' AND fImp = 'X' "
                                  "AND (fwStateImg IS NULL OR fwStateImg <> 99)"), {now}) &&
              exec(QStringLiteral("UPDATE tCars SET sImpSel = '' WHERE sImpSel = 'X'")) &&
              exec(QStringLiteral("UPDATE tFoto SET fSel = '' WHERE fSel = 'X'"));
    if (own)
        ok = ok ? m_td.commit() : (m_td.rollback(), false);
    report.deletionRan = ok;
    if (!ok) {
        // After a failure no deletion is reported.
        report.markedDeleted = report.photosMarkedDeleted = 0;
        return false;
    }
    log(fmt(m_ts.getText(QStringLiteral("xImp.MarkedDeleted")), report.markedDeleted, report.photosMarkedDeleted), 1);
    return true;
}

void FeedImport::tidyPhotoCounts()
{
    // Counts and main photos of imported vehicles hold live photos only.
    const QString live = QStringLiteral("f.fCar = tCars.cID AND (f.fwStateImg IS NULL OR f.fwStateImg <> 99)");
    const QString imported = QStringLiteral(" WHERE sImp = 'X' AND cID IN (SELECT fCar FROM tFoto WHERE fImp = 'X')");
    const QString count = QStringLiteral("(SELECT COUNT(*) FROM tFoto f WHERE ") + live + QStringLiteral(")");
    // Only vehicles with at least one imported photo are touched, and only when their count
    // differs, so an unchanged vehicle is not rewritten.
    exec(QStringLiteral("UPDATE tCars SET cFoto = ") + count + imported + QStringLiteral(" AND coalesce(cFoto, -1) <> ") +
         count);
    // A main photo that is still live stays. Otherwise the photo with fMain set is taken, then the
    // lowest fID, or an empty text when no live photo remains.
    exec(QStringLiteral("UPDATE tCars SET cFotoMain = coalesce((SELECT f.fFoto FROM tFoto f WHERE ") + live +
         QStringLiteral(" ORDER BY f.fMain DESC, f.fID LIMIT 1), '')") + imported +
         QStringLiteral(" AND coalesce(cFotoMain, '') NOT IN (SELECT f.fFoto FROM tFoto f WHERE ") + live +
         QStringLiteral(")"));
    // Makes fMain of imported photos agree with cFotoMain, changing only the rows that disagree.
    exec(QStringLiteral("UPDATE tFoto SET fMain = CASE WHEN fFoto = (SELECT c.cFotoMain FROM tCars c WHERE c.cID = "
                        "tFoto.fCar) THEN 1 ELSE 0 END WHERE fImp = 'X' AND coalesce(fMain, 0) <> CASE WHEN fFoto = "
                        "(SELECT c.cFotoMain FROM tCars c WHERE c.cID = tFoto.fCar) THEN 1 ELSE 0 END"));
}

void FeedImport::clearMarks()
{
    // Used when no deletion pass runs, so vehicles and photos the feeds did not name keep their
    // state.
    exec(QStringLiteral("UPDATE tCars SET sImpSel = '' WHERE sImpSel = 'X'"));
    exec(QStringLiteral("UPDATE tFoto SET fSel = '' WHERE fSel = 'X'"));
}
