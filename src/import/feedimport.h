#pragma once
// The XML import of dealer systems' feeds: reads each requested document car
// by car (FeedReader), maps its cars (CarMapper) and writes them through the
// record value buffer into tCars, with their photos through the photo store.
// Each request is written in one transaction; a request that fails leaves the
// stock as it was. Vehicles and photos of earlier imports that a full ("FI")
// feed no longer holds are marked for deletion on the portal, and only when
// such a feed was itself read and imported.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

class TD;
class TS;
class TtabVal;
class Tcar;
class CarDraft;
class CarMapper;
class QSqlQuery;
class FeedReader;
class QFileInfo;
struct FeedCar;

// Where the import shows its progress (the start window in the program).
struct ImportSink {
    // Bar 1 requests, bar 2 cars of a request; format "... %d / %d".
    std::function<void(int bar, const QString &format, int position, int maximum)> progress;
    std::function<void(const QString &text, int level)> log;
    std::function<void()> clearLog;
    // A request that failed as a whole (caption xImp.Error and this text).
    std::function<void(const QString &text)> requestFailed;
};

enum class CarResult { New, Changed, Renewed, Unchanged, Deleted, Skipped };

struct ImportReport {
    struct Request {
        QString type;   // "FI", "PI" or "CI"
        QString file;   // the resolved path
        QString source; // the feed's source name
        QString error;  // empty when the request was read and imported
        int vehicles = 0;       // car elements with an identifier
        bool emptyFull = false; // a full feed without any vehicle: nothing was deleted
    };
    QVector<Request> requests;
    int counts[6] = {};            // by CarResult
    int photosLoaded = 0;
    int photosMissing = 0;         // missing, empty or unreadable picture files
    int markedDeleted = 0;         // vehicles a full feed no longer holds
    int photosMarkedDeleted = 0;
    bool deletionRan = false;
    bool emptyFullFeed = false;    // a full request held no vehicle (unattended: exit status 3)

    int count(CarResult r) const { return counts[int(r)]; }
    // True when every request was read and imported.
    bool allRead() const;
};

class FeedImport
{
public:
    FeedImport(TD &td, TS &ts, TtabVal &tabVal, Tcar &car, ImportSink sink = {});
    ~FeedImport();

    // Runs the requests ("/FI:path", "/PI:path", "/CI:path") in order.
    ImportReport importFeeds(const QStringList &requests);

    // Tests set a fixed clock for the dates written.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The file a request names: a bare name lies in the program folder.
    static QString requestFile(const QString &path, const QString &programFolder);
    // The picture file a feed names: "\" separators read as "/", a relative
    // path lies in the feed's folder and may not climb out of it (".."), a
    // drive-letter path only exists on Windows. Empty when it names no file here.
    static QString photoFile(const QString &feedPath, const QString &feedFolder);
    // Photo files of an import are written under pending names and take their
    // names after the request's commit. This finishes the files of a committed
    // request a kill interrupted and removes every other pending file; the
    // number of files handled.
    static int sweepPendingPhotos(TD &td);

private:
    struct Run;
    bool importRequest(const QString &type, const QString &file, ImportReport::Request &request, ImportReport &report);
    bool importCars(FeedReader &reader, int expected, const QString &type, const QFileInfo &info, ImportReport &report,
                    int *vehicles);
    static void finishPendingPhotos(const QList<QPair<QString, QString>> &files);
    void tidyPhotoCounts();
    bool importCar(const FeedCar &car, const QString &feedFolder, ImportReport &report);
    bool saveImportedCar(CarDraft &draft, bool isNew, const QString &cID, CarResult *result);
    bool importCarPhotos(const QString &cID, const QStringList &lines, const QString &feedFolder, ImportReport &report);
    bool markMissing(ImportReport &report);
    void clearMarks();
    bool exec(QSqlQuery &q);
    bool exec(const QString &sql, const QVariantList &values = {});
    QString sqlNow() const;
    void log(const QString &text, int level) const;
    void progress(int bar, const QString &format, int position, int maximum) const;

    TD &m_td;
    TS &m_ts;
    TtabVal &m_tabVal;
    Tcar &m_car;
    ImportSink m_sink;
    std::function<QDateTime()> m_clock;
    std::unique_ptr<Run> m_run; // the working lists and statements of one importFeeds
};
