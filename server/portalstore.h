#pragma once
// Every statement of the portal server. One store is one database connection
// and belongs to the thread that made it (Qt SQL connections must not cross
// threads); statements are prepared once per connection and re-bound.
//
// The schema is a list of numbered steps applied at open; the SQL is plain
// enough for PostgreSQL (no AUTOINCREMENT: the store numbers rows itself
// inside the write's transaction). Times are seconds since the epoch (UTC).
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

class QSqlQuery;

namespace portal {

struct Dealer {
    int uid = 0;
    QString login;
    QString name;
    QByteArray passwordHash;
    bool active = false;
    int maxCars = 0;
    int maxParts = 0;
    int maxPhotos = 0;
    int memoMaxChars = 0;
    bool brenlo = false;
};

struct Session {
    QString id;
    int dealerUid = 0;
    qint64 expiresAt = 0;
};

// One numbered change of the make/model codebook; pairs are "name=value"
// joined by "#", values form-encoded, without the type and the number.
struct CodebookChange {
    int id = 0;
    QString type; // INS, UPD or DEL
    QByteArray pairs;
};

// A vehicle advertised on the portal, the material of the price pages.
struct AdvertisedVehicle {
    int id = 0;
    int dealerUid = 0;
    QString type;      // vehicle type code ("O" passenger car …)
    QString make;      // make code (cSign)
    QString modelId;   // model row code (cSignID), may be empty
    QString modelName; // model as shown (cSignMod)
    int year = 0;
    qint64 price = 0;
    int km = 0;
    bool isNew = false;
};

// The database a dealer's program sent last.
struct DealerDatabase {
    QString fileName; // chosen by the server, inside the databases folder
    qint64 size = 0;
    qint64 receivedAt = 0;
};

// An advertisement the dealer's program sent: a vehicle or a part with every
// name=value field it came with, in the order received.
enum class AdvertKind : char { Vehicle = 'C', Part = 'P' };

struct Advert {
    int id = 0; // cid of a vehicle, pid of a part; never given out twice
    int dealerUid = 0;
    AdvertKind kind = AdvertKind::Vehicle;
    QString locId;   // the installation that sent it (loc_ID)
    QString localId; // the program's own identifier of the record (id)
    QList<QPair<QString, QString>> fields;
    qint64 updatedAt = 0;
    int editSerial = 0;     // > 0: changed on the portal, not yet acknowledged by the program
    int deliveredSerial = 0; // the edit last handed to the program

    QString field(const QString &name) const;
    void setField(const QString &name, const QString &value);
};

// A photo of an advertisement. Its files are <stem>B.jpg (as received) and
// <stem>.jpg (the server's small version) in the dealer's photo folder.
struct AdvertPhoto {
    int id = 0; // the row's number; never given out twice
    int dealerUid = 0;
    int advertId = 0;
    QString stem;
    bool main = false;
    QByteArray sha256;
    QString key; // the iid handed out: random, so no photo address can be counted
};

// The page layout an editorial office lays its modules out on: module
// width and height in cells, the spacing between cells, the drawing template.
struct MagazineLayout {
    int adsW = 4;
    int adsH = 6;
    int celSpVer = 2;
    int celSpHor = 2;
    QString cdrTemplate;
};

// A print magazine; its editorial office (a dealer) may fetch the vehicles
// its advertisers flagged for it at position in the flag string.
struct Magazine {
    int id = 0;
    QString name;
    int position = 0; // 2..14
    int officeUid = 0; // 0: none
    QString deadlineId = QStringLiteral("1"); // the deadline the office works on now
    MagazineLayout layout;
    // What the dealers' programs are offered (getmagazines): menu order; kind
    // 0 not offered, 1 a channel without deadlines (limit cars), 2 a print
    // magazine with deadlines and modules; listed even when not choosable.
    int order = 0;
    int kind = 2;
    int cars = 0;
    bool visible = true;
};

// A deadline of a print magazine: vehicles may be placed until closesAt
// (seconds since the epoch), at most ads of one dealer.
struct MagazineDeadline {
    int magazineId = 0;
    QString id; // a plain word, unique within the magazine
    QString name;
    QString dateFrom; // yyyy-MM-dd
    qint64 closesAt = 0;
    int ads = 0;
    bool active = true;
};

// An ad module of a deadline: cols x rows cells, matrix one "0"/"1" a cell in
// row order ("1" holds a vehicle); layout the drawing values the editorial
// office receives (name -> value, the module's defaults for the others).
struct AdModule {
    int magazineId = 0;
    QString deadlineId;
    QString id;
    QString name;
    QString dateFrom; // yyyy-MM-dd
    QString dateTo;
    int ads = 0;
    bool active = true;
    QString matrix;
    QString background;
    int cols = 1;
    int rows = 1;
    QHash<QString, QString> layout;
};

// A dealer's vehicle in a cell of a module: pos as the program numbered it,
// cell the matrix cell (1 = top left) the server gave it.
struct ModulePlacement {
    int dealerUid = 0;
    int advertId = 0;
    int magazineId = 0;
    QString deadlineId;
    QString moduleId;
    int pos = 0;
    int cell = 0;
};

// A dealer's profile as the program exchanges it: portal field name -> value.
using DealerProfile = QHash<QString, QString>;

// A dealer's logo or premises photo: its file is <kind>-<stem>.jpg in the
// dealer's profile folder (profilefiles.h).
struct DealerPicture {
    QString kind; // "logo" or "area1"
    QString stem; // 16 random hex digits, made by the server
    QByteArray sha256;
    qint64 updatedAt = 0;
};

// One line of the post-code table: a town of a post code in its district.
struct PostCode {
    QString country; // upper case, as the import file names it ("CZ")
    QString zipcode; // digits only
    QString cityId;
    QString city;
    QString districtId;
    QString district;
    QString region;
};

// A dealer's account on a partner portal (an advertising channel). The
// password is only ever kept sealed (secretbox), never in clear.
struct PartnerAccount {
    QString channel;
    QString login;
    QByteArray passwordBox;
};

// Before any database is opened in the process: SQLite's settings for many
// threads with a connection each (no memory statistics behind a global lock,
// connections guarded by their one thread). False when SQLite was already
// started, which leaves its defaults (correct, only slower).
bool prepareSqliteForThreads();

// How many open transactions a session and a dealer keep at most.
struct TransactionLimits {
    int perSession = 4;
    int perDealer = 8;
};

class PortalStore {
public:
    // connectionName must be unique in the process; nothing is opened yet.
    PortalStore(QString connectionName, QString databaseFile);
    ~PortalStore();
    PortalStore(const PortalStore &) = delete;
    PortalStore &operator=(const PortalStore &) = delete;

    // Opens the connection and brings the schema to the latest step; false
    // with the reason in error.
    bool open(QString *error);
    QString lastError() const { return m_lastError; }

    // A write's unit of work; the first writer waits for the others (SQLite:
    // BEGIN IMMEDIATE), so two requests never fail on a lock upgrade.
    bool begin();
    bool commit();
    void rollback();
    // Runs the writes in one unit of work: all of them, or none when one
    // fails or the commit does.
    template<typename Writes>
    bool inTransaction(Writes writes)
    {
        if (!begin())
            return false;
        if (!writes() || !commit()) {
            rollback();
            return false;
        }
        return true;
    }

    // Dealers. Logins are compared without regard to letter case.
    std::optional<Dealer> dealerByLogin(const QString &login);
    std::optional<Dealer> dealerByUid(int uid);
    QList<Dealer> dealers();
    // The new dealer's uid, 0 when the login exists or the write failed.
    int addDealer(const Dealer &d);
    bool setDealerActive(int uid, bool active);
    bool setDealerPassword(int uid, const QByteArray &hash);
    bool setDealerName(int uid, const QString &name);
    bool setDealerLimits(int uid, int cars, int parts, int photos, int memo, bool brenlo);

    bool setDealerLogin(int uid, const QString &login);

    // Dealer profiles (profilestore.cpp). Nothing when the rows cannot be read;
    // a dealer who never sent a profile has an empty one.
    std::optional<DealerProfile> dealerProfile(int uid);
    // Replaces the dealer's whole profile by these fields.
    bool setDealerProfile(int uid, const DealerProfile &fields);
    std::optional<DealerPicture> dealerPicture(int uid, const QString &kind);
    bool setDealerPicture(int uid, const DealerPicture &picture);
    // Every picture row of every dealer (the sweep of the profile folders).
    std::optional<QList<QPair<int, DealerPicture>>> dealerPictures();
    // The dealer's other sessions end (a changed password); keepId lives on.
    bool removeDealerSessionsExcept(int dealerUid, const QString &keepId);

    // Post codes: the towns of a post code, by town name; whether the table
    // holds any post code of the country; a country's table replaced by the
    // lines (countries the lines do not name keep theirs).
    QList<PostCode> postCodes(const QString &country, const QString &zipcode);
    bool hasPostCodes(const QString &country);
    bool replacePostCodes(const QList<PostCode> &lines);

    // Login attempts per login key and client address, counted inside a
    // window that starts at the first one. An attempt is counted before its
    // password is checked; a wrong password leaves it counted.
    struct Failures {
        int count = 0;
        qint64 firstAt = 0;
    };
    // Counts one more attempt (inside a write, so parallel attempts each see
    // the ones before them) and answers the count with it; a window that has
    // passed starts again. Nothing when the write failed.
    std::optional<Failures> countLoginAttempt(const QString &loginKey, const QString &address, qint64 now,
                                              qint64 window);
    // Takes back an attempt whose password was never checked.
    bool uncountLoginAttempt(const QString &loginKey, const QString &address);
    Failures loginFailures(const QString &loginKey, const QString &address);
    bool clearLoginFailures(const QString &loginKey, const QString &address);
    // Of every address (the admin's unlock and a new password).
    bool clearLoginFailures(const QString &loginKey);

    // Uses of a command a flood could abuse, counted per kind and subject
    // (a client address, a dealer, a recipient) inside a window that starts
    // at the first use; most uses are allowed in it. A kind has one window.
    struct FloodLimit {
        QString kind;    // at most 16 characters
        QString subject; // at most 64 characters; empty for a count over everyone
        qint64 window = 0;
        int most = 0;
    };
    // The first limit without room (its index), -1 when each has room. Reads only.
    int fullFloodLimit(const QList<FloodLimit> &limits, qint64 now);
    // Counts one use against every limit when each has room (inside a write,
    // so parallel uses see each other): -1 then, else the index of the first
    // limit without room and nothing counted. Nothing when the write failed.
    std::optional<int> countFloodUse(const QList<FloodLimit> &limits, qint64 now);

    // Sessions. The database keeps only the hash of an identifier
    // (credentials::sessionKey); every call here takes the identifier itself.
    bool addSession(const Session &s, qint64 now);
    std::optional<Session> session(const QString &id);
    bool extendSession(const QString &id, qint64 expiresAt);
    // Removes the session and its transactions; false when there was none.
    bool removeSession(const QString &id);
    bool removeExpiredSessions(qint64 now);
    bool removeDealerSessions(int dealerUid);
    // Ends the dealer's oldest sessions (and their transactions) beyond keep.
    bool trimDealerSessions(int dealerUid, int keep);

    // Transactions belong to the session that opened them. Opening a new one
    // forgets the session's closed ones and ends the oldest open ones of the
    // session and of the dealer beyond the limits (abandoned uploads).
    bool openTransaction(const QString &sessionId, const QString &tid, int dealerUid, qint64 now,
                         TransactionLimits limits = TransactionLimits());
    // False when the session has no open transaction of that stamp.
    bool closeTransaction(const QString &sessionId, const QString &tid, bool cars, bool parts, qint64 now);
    bool transactionOpen(const QString &sessionId, const QString &tid);

    // Codebook changes, numbered 1, 2, 3 … in the order they were added.
    int addCodebookChange(const QString &type, const QByteArray &pairs, qint64 now);
    QList<CodebookChange> codebookChangesAfter(int id, int limit);

    // Server-wide values (the advert settings).
    QString setting(const QString &name);
    bool setSetting(const QString &name, const QString &value);

    std::optional<DealerDatabase> dealerDatabase(int uid);
    bool setDealerDatabase(int uid, const DealerDatabase &db);

    int addVehicle(const AdvertisedVehicle &v, qint64 now);
    // Vehicles of the make (and the model by code or name when given) made
    // between the years, cheapest first.
    QList<AdvertisedVehicle> comparableVehicles(const QString &make, const QString &model, int yearFrom, int yearTo,
                                                int limit);

    // Advertisements, always of one dealer: another dealer's record is not found.
    std::optional<Advert> advert(int dealerUid, AdvertKind kind, int id);
    std::optional<Advert> advertByLocal(int dealerUid, AdvertKind kind, const QString &locId, const QString &localId);
    // Any advertisement of the dealer by id, whatever its kind (photos name their owner so).
    std::optional<Advert> anyAdvert(int dealerUid, int id);
    // The dealer an advertisement belongs to (the admin's look-up); 0 for none.
    int advertDealer(int id);
    QList<Advert> adverts(int dealerUid, AdvertKind kind);
    int advertCount(int dealerUid, AdvertKind kind);
    // The new id, 0 when the write failed.
    int addAdvert(const Advert &a, qint64 now);
    // Writes fields and the installation key (when no other record holds it).
    bool updateAdvert(const Advert &a, qint64 now);
    // Removes the record and its photos; their stems go to removedStems. A
    // deleted id is remembered, so deleting it again is recognised.
    bool removeAdvert(int dealerUid, int id, qint64 now, QStringList *removedStems);
    bool advertWasDeleted(int dealerUid, int id);
    // Portal edits: marked with a new serial; the program fetches them in serial order.
    bool markAdvertEdited(int dealerUid, int id);
    QList<int> editedAdverts(int dealerUid);
    bool noteEditDelivered(int dealerUid, int id);
    // Clears every edit delivered up to the acknowledged record and not changed since.
    bool acknowledgeEdits(int dealerUid, int lastId);

    // Photos.
    std::optional<AdvertPhoto> photo(int dealerUid, int id);
    std::optional<AdvertPhoto> photoByKey(int dealerUid, const QString &key);
    // By the iid a command names: the key, or the row's number that was
    // handed out before keys (the dealer's own photos only, so it reveals nothing).
    std::optional<AdvertPhoto> photoByIid(int dealerUid, const QString &iid);
    std::optional<AdvertPhoto> photoByStem(int dealerUid, const QString &stem);
    // The stems of the dealer's photo rows; nothing when they cannot be read.
    std::optional<QSet<QString>> photoStems(int dealerUid);
    // Main photo first, then in upload order.
    QList<AdvertPhoto> photosOf(int advertId);
    int photoCount(int advertId);
    std::optional<AdvertPhoto> photoBySha(int advertId, const QByteArray &sha256);
    int nextPhotoId();
    bool addPhoto(const AdvertPhoto &p, qint64 now);
    bool replacePhotoFile(int id, const QString &stem, const QByteArray &sha256, qint64 now);
    bool setMainPhoto(int advertId, int photoId);
    bool removePhoto(int dealerUid, int id, qint64 now);
    bool photoWasDeleted(int dealerUid, int id);
    bool photoIidWasDeleted(int dealerUid, const QString &iid);

    // Magazines.
    int addMagazine(const QString &name, int position);
    bool setMagazineOffice(int id, int officeUid);
    bool setMagazineDeadline(int id, const QString &deadlineId);
    bool setMagazineLayout(int id, const MagazineLayout &layout);
    QList<Magazine> magazines();
    bool setMagazineOffer(int id, int kind, int cars, int order, bool visible);
    // A dealer's own vehicle limit in a channel; cars < 0 removes it.
    bool setMagazineDealerCars(int magazineId, int dealerUid, int cars);
    std::optional<int> magazineDealerCars(int magazineId, int dealerUid);
    // Deadlines and modules (portalstore_magazines.cpp). Removing a deadline
    // removes its modules, removing a module its placements.
    bool addDeadline(const MagazineDeadline &d);
    bool removeDeadline(int magazineId, const QString &id);
    QList<MagazineDeadline> deadlines();
    bool addModule(const AdModule &m);
    bool setModuleLayout(int magazineId, const QString &deadlineId, const QString &id,
                         const QHash<QString, QString> &layout);
    bool removeModule(int magazineId, const QString &deadlineId, const QString &id);
    QList<AdModule> modules();
    // Placements: every dealer's in a module, or one dealer's everywhere.
    QList<ModulePlacement> placementsIn(int magazineId, const QString &deadlineId, const QString &moduleId);
    QList<ModulePlacement> placementsOf(int dealerUid);
    // The dealer's placements in these modules become the placements given.
    bool replacePlacements(int dealerUid, const QList<AdModule> &modules, const QList<ModulePlacement> &placements);

    // Partner-portal accounts, always of one dealer.
    std::optional<PartnerAccount> partnerAccount(int dealerUid, const QString &channel);
    bool setPartnerAccount(int dealerUid, const PartnerAccount &a, qint64 now);
    bool removePartnerAccount(int dealerUid, const QString &channel);
    // Accounts of every dealer (the start checks the key is there when any is).
    int partnerAccountCount();
    // Where the server imports a channel's listing from (an address with an
    // optional {login}); empty when the channel has no source.
    QString importSource(const QString &channel);
    QList<QPair<QString, QString>> importSources();
    bool setImportSource(const QString &channel, const QString &url);
    // False when the channel had no source.
    bool removeImportSource(const QString &channel);
    // The advertisement a listing's vehicle became (0: none yet).
    int importedAdvert(int dealerUid, const QString &channel, const QString &listingId);
    bool linkImported(int dealerUid, const QString &channel, const QString &listingId, int advertId);

    // The statements of a table whose removed rows leave a note of their id.
    struct NotedRemoval {
        const char *remove; // DELETE … WHERE id = ? AND dealer_uid = ?
        const char *note;   // INSERT INTO …_deleted (id, dealer_uid, deleted_at)
        const char *seen;   // SELECT 1 FROM …_deleted WHERE id = ? AND dealer_uid = ?
    };

private:
    // The session by its stored key, with its transactions.
    bool removeSessionKey(const QString &key);
    bool removeNoted(const NotedRemoval &rows, int dealerUid, int id, qint64 now);
    bool wasRemoved(const NotedRemoval &rows, int dealerUid, int id);
    QSqlQuery &prepared(const char *sql);
    bool run(QSqlQuery &q);
    // Runs a prepared statement with these values bound and hands its first
    // row to read; false (read not called) when it failed or found no row.
    bool firstRow(const char *sql, const QVariantList &binds, const std::function<void(const QSqlQuery &)> &read);
    // The same for every row; false when the statement failed.
    bool eachRow(const char *sql, const QVariantList &binds, const std::function<void(const QSqlQuery &)> &read);
    // Runs a prepared statement with these values bound; false when it failed.
    bool execute(const char *sql, const QVariantList &binds);
    // Runs a prepared statement that must change exactly one row.
    bool changeOne(const char *sql, const QVariantList &binds);
    bool migrate();
    // Photos stored before keys get theirs.
    bool keyPhotos();
    int nextId(const char *sql);

    QString m_connection;
    QString m_file;
    bool m_open = false;
    bool m_sqlite = true;
    QString m_lastError;
    QHash<const char *, QSqlQuery *> m_statements;
};

} // namespace portal
