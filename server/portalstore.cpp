/*
 * Keeps the portal server's lasting state in one SQL database reached through a named Qt
 * connection: dealers, sessions, login and flood counters, upload transactions, codebook changes,
 * settings, dealers' database files and advertised vehicles. open() registers the connection, sets
 * SQLite options, brings the schema up to date in one transaction and then runs keyPhotos(). Most
 * queries go through prepared(), which prepares each SQL text once and keeps it in m_statements.
 * firstRow, eachRow, execute and changeOne bind values by position to those cached statements and
 * keep the error text in m_lastError. begin, commit and rollback frame transactions, and commit
 * and rollback finish every cached statement first. Session identifiers are stored only as
 * credentials::sessionKey of them, and each method that takes a plain identifier converts it
 * before it touches the tables.
 */
#include "portalstore.h"

#include "credentials.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <sqlite3.h>

namespace portal {

namespace {

// The schema, one step per entry; a database remembers the last step it has.
// Append new steps, never change an applied one.
const char *const kSchemaSteps[] = {
    // 1: dealers, sessions, login failures, transactions
    "CREATE TABLE dealer (uid INTEGER NOT NULL PRIMARY KEY, login VARCHAR(64) NOT NULL, "
    "login_key VARCHAR(64) NOT NULL UNIQUE, name VARCHAR(100) NOT NULL, password_hash VARCHAR(255) NOT NULL, "
    "active INTEGER NOT NULL, max_cars INTEGER NOT NULL, max_parts INTEGER NOT NULL, "
    "max_photos INTEGER NOT NULL, memo_max INTEGER NOT NULL, brenlo INTEGER NOT NULL)",
    "CREATE TABLE session (id CHAR(64) NOT NULL PRIMARY KEY, dealer_uid INTEGER NOT NULL, "
    "created_at BIGINT NOT NULL, expires_at BIGINT NOT NULL)",
    "CREATE INDEX session_expiry ON session (expires_at)",
    "CREATE TABLE login_failure (login_key VARCHAR(64) NOT NULL PRIMARY KEY, failures INTEGER NOT NULL, "
    "first_at BIGINT NOT NULL)",
    "CREATE TABLE portal_transaction (session_id CHAR(64) NOT NULL, tid VARCHAR(32) NOT NULL, "
    "dealer_uid INTEGER NOT NULL, opened_at BIGINT NOT NULL, closed_at BIGINT, "
    "update_cars INTEGER NOT NULL, update_parts INTEGER NOT NULL, PRIMARY KEY (session_id, tid))",
    // 2: codebook changes, server values, dealers' databases, advertised vehicles
    "CREATE TABLE codebook_change (id INTEGER NOT NULL PRIMARY KEY, change_type VARCHAR(3) NOT NULL, "
    "pairs TEXT NOT NULL, created_at BIGINT NOT NULL)",
    "CREATE TABLE server_value (name VARCHAR(64) NOT NULL PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE dealer_database (dealer_uid INTEGER NOT NULL PRIMARY KEY, file_name VARCHAR(64) NOT NULL, "
    "size BIGINT NOT NULL, received_at BIGINT NOT NULL)",
    "CREATE TABLE vehicle (id INTEGER NOT NULL PRIMARY KEY, dealer_uid INTEGER NOT NULL, "
    "vehicle_type VARCHAR(4) NOT NULL, make VARCHAR(15) NOT NULL, model_id VARCHAR(40) NOT NULL, "
    "model_name VARCHAR(60) NOT NULL, made_year INTEGER NOT NULL, price BIGINT NOT NULL, km INTEGER NOT NULL, "
    "is_new INTEGER NOT NULL, added_at BIGINT NOT NULL)",
    "CREATE INDEX vehicle_make ON vehicle (make, made_year)",
    "CREATE INDEX vehicle_dealer ON vehicle (dealer_uid)",
    // 3: advertisements sent by the program, their photos, magazines and their offices
    "CREATE TABLE advert (id INTEGER NOT NULL PRIMARY KEY, dealer_uid INTEGER NOT NULL, kind CHAR(1) NOT NULL, "
    "loc_id VARCHAR(64) NOT NULL, local_id VARCHAR(64) NOT NULL, fields TEXT NOT NULL, "
    "created_at BIGINT NOT NULL, updated_at BIGINT NOT NULL, edit_serial INTEGER NOT NULL, "
    "delivered_serial INTEGER NOT NULL, vehicle_type VARCHAR(4) NOT NULL, make VARCHAR(15) NOT NULL, "
    "model_id VARCHAR(40) NOT NULL, model_name VARCHAR(60) NOT NULL, made_year INTEGER NOT NULL, "
    "price BIGINT NOT NULL, km INTEGER NOT NULL)",
    "CREATE UNIQUE INDEX advert_local ON advert (dealer_uid, kind, loc_id, local_id)",
    "CREATE INDEX advert_make ON advert (make, made_year)",
    "CREATE TABLE advert_deleted (id INTEGER NOT NULL PRIMARY KEY, dealer_uid INTEGER NOT NULL, "
    "deleted_at BIGINT NOT NULL)",
    "CREATE TABLE photo (id INTEGER NOT NULL PRIMARY KEY, dealer_uid INTEGER NOT NULL, advert_id INTEGER NOT NULL, "
    "stem VARCHAR(40) NOT NULL, is_main INTEGER NOT NULL, sha256 VARCHAR(64) NOT NULL, "
    "created_at BIGINT NOT NULL, updated_at BIGINT NOT NULL)",
    "CREATE INDEX photo_advert ON photo (advert_id)",
    "CREATE TABLE photo_deleted (id INTEGER NOT NULL PRIMARY KEY, dealer_uid INTEGER NOT NULL, "
    "deleted_at BIGINT NOT NULL)",
    "CREATE TABLE magazine (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(100) NOT NULL, "
    "position INTEGER NOT NULL, office_uid INTEGER NOT NULL)",
    // 4: a magazine's current deadline and the page layout of its editorial office
    "ALTER TABLE magazine ADD COLUMN deadline_id VARCHAR(40) NOT NULL DEFAULT '1'",
    "ALTER TABLE magazine ADD COLUMN ads_w INTEGER NOT NULL DEFAULT 4",
    "ALTER TABLE magazine ADD COLUMN ads_h INTEGER NOT NULL DEFAULT 6",
    "ALTER TABLE magazine ADD COLUMN cel_sp_ver INTEGER NOT NULL DEFAULT 2",
    "ALTER TABLE magazine ADD COLUMN cel_sp_hor INTEGER NOT NULL DEFAULT 2",
    "ALTER TABLE magazine ADD COLUMN cdr_template VARCHAR(255) NOT NULL DEFAULT ''",
    // 5: sessions kept only as hashes of their identifiers (the plain ones
    // before end here), numbered so the oldest can end first; login failures
    // per name and client address
    "DROP TABLE portal_transaction",
    "DROP TABLE session",
    "CREATE TABLE session (id CHAR(64) NOT NULL PRIMARY KEY, dealer_uid INTEGER NOT NULL, serial INTEGER NOT NULL, "
    "created_at BIGINT NOT NULL, expires_at BIGINT NOT NULL)",
    "CREATE INDEX session_expiry ON session (expires_at)",
    "CREATE INDEX session_dealer ON session (dealer_uid, serial)",
    "CREATE TABLE portal_transaction (session_id CHAR(64) NOT NULL, tid VARCHAR(32) NOT NULL, "
    "dealer_uid INTEGER NOT NULL, serial INTEGER NOT NULL, opened_at BIGINT NOT NULL, closed_at BIGINT, "
    "update_cars INTEGER NOT NULL, update_parts INTEGER NOT NULL, PRIMARY KEY (session_id, tid))",
    "CREATE INDEX transaction_dealer ON portal_transaction (dealer_uid, serial)",
    "DROP TABLE login_failure",
    "CREATE TABLE login_failure (login_key VARCHAR(64) NOT NULL, client_address VARCHAR(64) NOT NULL, "
    "failures INTEGER NOT NULL, first_at BIGINT NOT NULL, PRIMARY KEY (login_key, client_address))",
    "CREATE INDEX login_failure_age ON login_failure (first_at)",
    // 6: photos named by a random key, found by their key and stem
    "ALTER TABLE photo ADD COLUMN access_key VARCHAR(32) NOT NULL DEFAULT ''",
    "ALTER TABLE photo_deleted ADD COLUMN access_key VARCHAR(32) NOT NULL DEFAULT ''",
    "CREATE INDEX photo_key ON photo (access_key)",
    "CREATE INDEX photo_stem ON photo (dealer_uid, stem)",
    "CREATE INDEX photo_deleted_key ON photo_deleted (access_key)",
    // 7: the dealers' accounts on partner portals (passwords sealed with the
    // server's key, never in clear) and where the server imports a partner's listing from
    "CREATE TABLE partner_account (dealer_uid INTEGER NOT NULL, channel VARCHAR(16) NOT NULL, "
    "login VARCHAR(100) NOT NULL, password_box TEXT NOT NULL, updated_at BIGINT NOT NULL, "
    "PRIMARY KEY (dealer_uid, channel))",
    "CREATE TABLE import_source (channel VARCHAR(16) NOT NULL PRIMARY KEY, url TEXT NOT NULL)",
    // 8: the dealers' profiles (one row a field, by the program's names), their
    // logo and premises photo, the post codes with their towns and districts
    "CREATE TABLE dealer_profile (dealer_uid INTEGER NOT NULL, name VARCHAR(32) NOT NULL, value TEXT NOT NULL, "
    "PRIMARY KEY (dealer_uid, name))",
    "CREATE TABLE dealer_picture (dealer_uid INTEGER NOT NULL, kind VARCHAR(8) NOT NULL, stem VARCHAR(40) NOT NULL, "
    "sha256 VARCHAR(64) NOT NULL, updated_at BIGINT NOT NULL, PRIMARY KEY (dealer_uid, kind))",
    "CREATE TABLE postcode (country VARCHAR(8) NOT NULL, zipcode VARCHAR(10) NOT NULL, city_id VARCHAR(20) NOT NULL, "
    "city VARCHAR(100) NOT NULL, district_id VARCHAR(20) NOT NULL, district VARCHAR(100) NOT NULL, "
    "region VARCHAR(100) NOT NULL, PRIMARY KEY (country, zipcode, city_id))",
    // 9: what the dealers' programs are offered of the magazines, their
    // deadlines and ad modules, and the dealers' vehicles placed in the modules
    "ALTER TABLE magazine ADD COLUMN menu_order INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE magazine ADD COLUMN kind INTEGER NOT NULL DEFAULT 2",
    "ALTER TABLE magazine ADD COLUMN cars INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE magazine ADD COLUMN visible INTEGER NOT NULL DEFAULT 1",
    "CREATE TABLE magazine_dealer (magazine_id INTEGER NOT NULL, dealer_uid INTEGER NOT NULL, cars INTEGER NOT NULL, "
    "PRIMARY KEY (magazine_id, dealer_uid))",
    "CREATE TABLE magazine_deadline (magazine_id INTEGER NOT NULL, id VARCHAR(25) NOT NULL, name VARCHAR(100) NOT NULL, "
    "date_from VARCHAR(10) NOT NULL, closes_at BIGINT NOT NULL, ads INTEGER NOT NULL, active INTEGER NOT NULL, "
    "PRIMARY KEY (magazine_id, id))",
    "CREATE TABLE ad_module (magazine_id INTEGER NOT NULL, deadline_id VARCHAR(25) NOT NULL, id VARCHAR(25) NOT NULL, "
    "name VARCHAR(100) NOT NULL, date_from VARCHAR(10) NOT NULL, date_to VARCHAR(10) NOT NULL, ads INTEGER NOT NULL, "
    "active INTEGER NOT NULL, matrix VARCHAR(400) NOT NULL, background VARCHAR(100) NOT NULL, cols INTEGER NOT NULL, "
    "rows_count INTEGER NOT NULL, layout TEXT NOT NULL, PRIMARY KEY (magazine_id, deadline_id, id))",
    "CREATE TABLE module_placement (dealer_uid INTEGER NOT NULL, advert_id INTEGER NOT NULL, "
    "magazine_id INTEGER NOT NULL, deadline_id VARCHAR(25) NOT NULL, module_id VARCHAR(25) NOT NULL, "
    "pos INTEGER NOT NULL, cell INTEGER NOT NULL, PRIMARY KEY (advert_id, magazine_id, deadline_id, module_id))",
    "CREATE INDEX module_placement_module ON module_placement (magazine_id, deadline_id, module_id)",
    "CREATE INDEX module_placement_dealer ON module_placement (dealer_uid)",
    // 10: which advertisement a partner listing's vehicle became, so a later
    // import finds it whatever the dealer's program has sent for it since
    "CREATE TABLE import_link (dealer_uid INTEGER NOT NULL, channel VARCHAR(16) NOT NULL, "
    "listing_id VARCHAR(64) NOT NULL, advert_id INTEGER NOT NULL, PRIMARY KEY (dealer_uid, channel, listing_id))",
    // 11: uses of the commands anyone may send or that send mail, counted per
    // client address, dealer or recipient, so a flood of them is refused
    "CREATE TABLE flood_count (kind VARCHAR(16) NOT NULL, subject VARCHAR(64) NOT NULL, used INTEGER NOT NULL, "
    "first_at BIGINT NOT NULL, PRIMARY KEY (kind, subject))",
    "CREATE INDEX flood_count_age ON flood_count (kind, first_at)",
};
// The step each statement above ends in (the version written after it).
const int kStepOf[] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4,
                       5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 7, 7, 8, 8, 8,
                       9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 10, 11, 11};
// Each schema statement must have a step number, so appending a statement without appending its
// step to kStepOf stops the build.
static_assert(sizeof kStepOf / sizeof kStepOf[0] == sizeof kSchemaSteps / sizeof kSchemaSteps[0]);

// The order matches the column indexes dealerFrom reads, 0 to 9, so a change here needs the same
// change there.
const char *const kDealerColumns =
    "uid, login, name, password_hash, active, max_cars, max_parts, max_photos, memo_max, brenlo";

// Reads by position, so the query's column list must be in kDealerColumns order. Any nonzero
// integer counts as true for active and brenlo. The hash is stored as Latin-1 text and turned back
// into the same bytes here.
Dealer dealerFrom(const QSqlQuery &q)
{
    Dealer d;
    d.uid = q.value(0).toInt();
    d.login = q.value(1).toString();
    d.name = q.value(2).toString();
    d.passwordHash = q.value(3).toString().toLatin1();
    d.active = q.value(4).toInt() != 0;
    d.maxCars = q.value(5).toInt();
    d.maxParts = q.value(6).toInt();
    d.maxPhotos = q.value(7).toInt();
    d.memoMaxChars = q.value(8).toInt();
    d.brenlo = q.value(9).toInt() != 0;
    return d;
}

// Qt binds a null text as NULL; the columns hold empty text instead.
QString text(const QString &s)
{
    // A default-constructed QString is null and would bind as NULL, which the NOT NULL text
    // columns refuse. Mapping it to "" lets an unset name or login still be written.
    return s.isNull() ? QStringLiteral("") : s;
}

} // namespace

// sqlite3_config only succeeds before SQLite is initialised, so this must run before any
// connection opens. It turns off memory statistics and picks multi-thread mode, in which each
// connection may be used by only one thread at a time. With &&, the second call is made only if
// the first succeeded.
bool prepareSqliteForThreads()
{
    return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK &&
           sqlite3_config(SQLITE_CONFIG_MULTITHREAD) == SQLITE_OK;
}

// Only stores the connection name and the file. Nothing touches the database until open().
PortalStore::PortalStore(QString connectionName, QString databaseFile)
    : m_connection(std::move(connectionName)), m_file(std::move(databaseFile))
{
}

PortalStore::~PortalStore()
{
    // The cached queries are deleted before the connection is removed, because Qt warns and
    // invalidates queries that still use a connection being removed.
    qDeleteAll(m_statements);
    m_statements.clear();
    if (QSqlDatabase::contains(m_connection)) {
        // Passing false fetches the connection without opening it if it is closed.
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

// Returns false with the driver's or the migration's message in *error, if error is given. After a
// failure m_open stays false.
bool PortalStore::open(QString *error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_file);
    // A locked database is retried for up to 10000 ms, or 10 seconds, before a statement fails as
    // busy.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    // Selects the SQLite-specific paths in begin, commit and rollback.
    m_sqlite = db.driverName() == QLatin1String("QSQLITE");
    if (m_sqlite) {
        QSqlQuery q(db);
        // Many readers and one writer at a time, without readers waiting.
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        // In WAL mode this syncs to disk less often on commit. The file stays consistent, but the
        // most recent commits can be lost if power fails.
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    }
    // keyPhotos runs only when migrate succeeded, because of &&. On failure the error comes from
    // m_lastError, which both steps set.
    m_open = migrate() && keyPhotos();
    if (!m_open && error)
        *error = m_lastError;
    return m_open;
}

// Runs every schema statement whose step is above the stored version, plus the version update, in
// one transaction, so a failing step leaves the database at its old version. For example, if the
// stored version is 4, the statements of steps 1 to 4 are skipped, those of steps 5 to 11 run, and
// the version becomes 11.
bool PortalStore::migrate()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    if (!begin())
        return false;
    // A new database has no version table. It gets one holding 0, so every step runs.
    if (!db.tables().contains(QStringLiteral("schema_version"))) {
        if (!q.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)")) ||
            !q.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (0)"))) {
            m_lastError = q.lastError().text();
            rollback();
            return false;
        }
    }
    // An empty version table gives no row and fails here, possibly with an empty error text.
    if (!q.exec(QStringLiteral("SELECT version FROM schema_version")) || !q.next()) {
        m_lastError = q.lastError().text();
        rollback();
        return false;
    }
    const int have = q.value(0).toInt();
    // Releases the read before the schema statements run on the same query object.
    q.finish();
    int last = have;
    // Relies on kStepOf never decreasing, so last ends as the highest step that was run.
    for (size_t i = 0; i < sizeof kSchemaSteps / sizeof kSchemaSteps[0]; ++i) {
        if (kStepOf[i] <= have)
            continue;
        if (!q.exec(QString::fromLatin1(kSchemaSteps[i]))) {
            m_lastError = QStringLiteral("schema step %1: %2").arg(kStepOf[i]).arg(q.lastError().text());
            rollback();
            return false;
        }
        last = kStepOf[i];
    }
    // When every step is already applied, nothing is written and the transaction only begins and
    // commits.
    if (last != have) {
        q.prepare(QStringLiteral("UPDATE schema_version SET version = ?"));
        q.addBindValue(last);
        if (!q.exec()) {
            m_lastError = q.lastError().text();
            rollback();
            return false;
        }
    }
    return commit();
}

// Callers get the same shared query each time for the same SQL, so they must bind all of its
// values, in placeholder order, and run it before using that SQL again. The statement is prepared
// once against this connection and kept until the destructor. A failed prepare is not reported
// here; it shows up when run() executes.
QSqlQuery &PortalStore::prepared(const char *sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return **it;
    auto *q = new QSqlQuery(QSqlDatabase::database(m_connection, false));
    q->prepare(QString::fromLatin1(sql));
    m_statements.insert(sql, q);
    return *q;
}

// Records the driver's message so open() and the callers can report why a statement failed.
bool PortalStore::run(QSqlQuery &q)
{
    if (q.exec())
        return true;
    m_lastError = q.lastError().text();
    return false;
}

// True only when the query ran and returned a row. read sees only the first row. Running with no
// matching row also gives false but leaves m_lastError unchanged, so only a failed run sets it.
// finish releases the statement so it holds no read open afterwards.
bool PortalStore::firstRow(const char *sql, const QVariantList &binds,
                           const std::function<void(const QSqlQuery &)> &read)
{
    QSqlQuery &q = prepared(sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    const bool found = run(q) && q.next();
    if (found)
        read(q);
    q.finish();
    return found;
}

// An empty result is still true. Only a failed run gives false.
bool PortalStore::eachRow(const char *sql, const QVariantList &binds,
                          const std::function<void(const QSqlQuery &)> &read)
{
    QSqlQuery &q = prepared(sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!run(q))
        return false;
    while (q.next())
        read(q);
    q.finish();
    return true;
}

// Success does not depend on how many rows changed. Updating or deleting a missing key returns
// true.
bool PortalStore::execute(const char *sql, const QVariantList &binds)
{
    QSqlQuery &q = prepared(sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    return run(q);
}

// True only when exactly one row changed. Zero rows, for example an unknown uid, gives false
// without setting m_lastError.
bool PortalStore::changeOne(const char *sql, const QVariantList &binds)
{
    QSqlQuery &q = prepared(sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    return run(q) && q.numRowsAffected() == 1;
}

// BEGIN IMMEDIATE takes SQLite's write lock at the start, waiting up to the busy timeout. A later
// write in the transaction then cannot fail as busy halfway through.
bool PortalStore::begin()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (m_sqlite) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return true;
        m_lastError = q.lastError().text();
        return false;
    }
    if (db.transaction())
        return true;
    m_lastError = db.lastError().text();
    return false;
}

// Every cached statement is finished first, so none is left partway through a result when the
// transaction ends. A failed commit is rolled back, so the connection is not left inside a
// transaction, and the commit error is kept in m_lastError.
bool PortalStore::commit()
{
    for (QSqlQuery *q : std::as_const(m_statements))
        q->finish();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (m_sqlite) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("COMMIT")))
            return true;
        m_lastError = q.lastError().text();
        rollback();
        return false;
    }
    if (db.commit())
        return true;
    m_lastError = db.lastError().text();
    rollback();
    return false;
}

// Errors here are ignored, so m_lastError keeps the message of the failure that led to the
// rollback.
void PortalStore::rollback()
{
    for (QSqlQuery *q : std::as_const(m_statements))
        q->finish();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (m_sqlite) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("ROLLBACK"));
    } else {
        db.rollback();
    }
}

// sql must return one integer, the highest id in use or 0. For example, an empty table gives 0 + 1
// = 1, and a highest id of 7 gives 8. A failed query leaves 0, which every caller treats as
// failure.
int PortalStore::nextId(const char *sql)
{
    int id = 0;
    firstRow(sql, {}, [&](const QSqlQuery &q) { id = q.value(0).toInt() + 1; });
    return id;
}

// ---------------------------------------------------------------- dealers

std::optional<Dealer> PortalStore::dealerByLogin(const QString &login)
{
    std::optional<Dealer> d;
    // Looks up by login_key, the lowercased login, so "Auto" and "AUTO" find the same dealer.
    firstRow("SELECT uid, login, name, password_hash, active, max_cars, max_parts, max_photos, "
             "memo_max, brenlo FROM dealer WHERE login_key = ?", {login.toLower()},
             [&](const QSqlQuery &q) { d = dealerFrom(q); });
    return d;
}

std::optional<Dealer> PortalStore::dealerByUid(int uid)
{
    std::optional<Dealer> d;
    firstRow("SELECT uid, login, name, password_hash, active, max_cars, max_parts, max_photos, "
             "memo_max, brenlo FROM dealer WHERE uid = ?", {uid},
             [&](const QSqlQuery &q) { d = dealerFrom(q); });
    return d;
}

QList<Dealer> PortalStore::dealers()
{
    QList<Dealer> out;
    // Uses a fresh query instead of the cache. A failed query returns an empty list, the same as
    // having no dealers, and does not set m_lastError.
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT %1 FROM dealer ORDER BY uid").arg(QLatin1String(kDealerColumns))))
        return out;
    while (q.next())
        out.append(dealerFrom(q));
    return out;
}

// Returns the new uid, or 0 when the login is already taken in any letter case, when the next uid
// cannot be read, or when the insert fails.
int PortalStore::addDealer(const Dealer &d)
{
    if (dealerByLogin(d.login))
        return 0;
    const int uid = nextId("SELECT COALESCE(MAX(uid), 0) FROM dealer");
    if (uid == 0)
        return 0;
    QSqlQuery &q = prepared("INSERT INTO dealer (uid, login, login_key, name, password_hash, active, max_cars, "
                            "max_parts, max_photos, memo_max, brenlo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    q.addBindValue(uid);
    q.addBindValue(text(d.login));
    // The login is stored as given for display, and the lowercased copy goes into the unique
    // login_key column that lookups use.
    q.addBindValue(d.login.toLower());
    q.addBindValue(text(d.name));
    // The hash bytes become Latin-1 text one byte to one character, and dealerFrom turns them
    // back.
    q.addBindValue(QString::fromLatin1(d.passwordHash));
    q.addBindValue(d.active ? 1 : 0);
    q.addBindValue(d.maxCars);
    q.addBindValue(d.maxParts);
    q.addBindValue(d.maxPhotos);
    q.addBindValue(d.memoMaxChars);
    q.addBindValue(d.brenlo ? 1 : 0);
    return run(q) && q.numRowsAffected() == 1 ? uid : 0;
}

bool PortalStore::setDealerActive(int uid, bool active)
{
    // Uses changeOne, as the three setters below also do, so an unknown uid returns false.
    return changeOne("UPDATE dealer SET active = ? WHERE uid = ?", {active ? 1 : 0, uid});
}

bool PortalStore::setDealerPassword(int uid, const QByteArray &hash)
{
    return changeOne("UPDATE dealer SET password_hash = ? WHERE uid = ?", {QString::fromLatin1(hash), uid});
}

bool PortalStore::setDealerName(int uid, const QString &name)
{
    return changeOne("UPDATE dealer SET name = ? WHERE uid = ?", {text(name), uid});
}

bool PortalStore::setDealerLimits(int uid, int cars, int parts, int photos, int memo, bool brenlo)
{
    return changeOne("UPDATE dealer SET max_cars = ?, max_parts = ?, max_photos = ?, memo_max = ?, "
                     "brenlo = ? WHERE uid = ?", {cars, parts, photos, memo, brenlo ? 1 : 0, uid});
}

// ---------------------------------------------------------------- login failures

std::optional<PortalStore::Failures> PortalStore::countLoginAttempt(const QString &loginKey, const QString &address,
                                                                    qint64 now, qint64 window)
{
    // For example, with now 10000 and window 900, ended is 9100. A failure first counted at or
    // before 9100 belongs to a window that has passed.
    const qint64 ended = now - window;
    // Failures nobody tried again for a while are forgotten, so made-up names do not pile up.
    if (!execute("DELETE FROM login_failure WHERE first_at <= ? AND NOT (login_key = ? AND client_address = ?)",
                 {ended, loginKey, text(address)}))
        return std::nullopt;
    // One statement counts on; a window that has passed starts again at one.
    QSqlQuery &u = prepared("UPDATE login_failure SET failures = CASE WHEN first_at <= ? THEN 1 ELSE failures + 1 END, "
                            "first_at = CASE WHEN first_at <= ? THEN ? ELSE first_at END "
                            "WHERE login_key = ? AND client_address = ?");
    // Both CASE expressions see the row's old first_at, as SQL evaluates every SET against the row
    // before the update. The bind order is ended for each CASE, then now, then the key. With
    // first_at 9000 the count becomes 1 and first_at becomes 10000; with first_at 9500 the count
    // only rises by one.
    for (const QVariant &v : QVariantList{ended, ended, now, loginKey, text(address)})
        u.addBindValue(v);
    if (!run(u))
        return std::nullopt;
    // No row for this pair yet means this is its first failure, so it is inserted with a count of
    // 1.
    if (u.numRowsAffected() == 0 &&
        !execute("INSERT INTO login_failure (login_key, client_address, failures, first_at) VALUES (?, ?, 1, ?)",
                 {loginKey, text(address), now}))
        return std::nullopt;
    // Returns the count and start time after this attempt. nullopt covers any failing statement
    // and a row that cannot be read back.
    const Failures f = loginFailures(loginKey, address);
    if (f.count == 0)
        return std::nullopt;
    return f;
}

bool PortalStore::uncountLoginAttempt(const QString &loginKey, const QString &address)
{
    // Takes back one counted attempt. The failures > 0 check stops at zero, and a pair with no row
    // still returns true.
    return execute("UPDATE login_failure SET failures = failures - 1 WHERE login_key = ? AND client_address = ? "
                   "AND failures > 0", {loginKey, text(address)});
}

PortalStore::Failures PortalStore::loginFailures(const QString &loginKey, const QString &address)
{
    // A pair with no row, or a failing query, gives a default-constructed Failures.
    Failures f;
    firstRow("SELECT failures, first_at FROM login_failure WHERE login_key = ? AND client_address = ?",
             {loginKey, text(address)},
             [&](const QSqlQuery &q) { f = Failures{q.value(0).toInt(), q.value(1).toLongLong()}; });
    return f;
}

bool PortalStore::clearLoginFailures(const QString &loginKey, const QString &address)
{
    return execute("DELETE FROM login_failure WHERE login_key = ? AND client_address = ?", {loginKey, text(address)});
}

bool PortalStore::clearLoginFailures(const QString &loginKey)
{
    // Clears the failures of a login from every client address at once.
    return execute("DELETE FROM login_failure WHERE login_key = ?", {loginKey});
}

// ---------------------------------------------------------------- flood limits

int PortalStore::fullFloodLimit(const QList<FloodLimit> &limits, qint64 now)
{
    // Returns the index of the first limit whose subject has used up its allowance within the
    // window, or -1. For example, with most 5 and 5 uses counted since now - window, this returns
    // that limit's index. A row that started at or before now - window reads as 0 uses.
    for (qsizetype i = 0; i < limits.size(); ++i) {
        const FloodLimit &l = limits.at(i);
        int used = 0;
        firstRow("SELECT used FROM flood_count WHERE kind = ? AND subject = ? AND first_at > ?",
                 {l.kind, text(l.subject), now - l.window}, [&](const QSqlQuery &q) { used = q.value(0).toInt(); });
        if (used >= l.most)
            return int(i);
    }
    return -1;
}

// Returns the index of a full limit without counting the use, -1 after counting one use against
// every limit, and nullopt when a statement fails.
std::optional<int> PortalStore::countFloodUse(const QList<FloodLimit> &limits, qint64 now)
{
    // Windows that have passed are forgotten, so made-up subjects do not pile up.
    for (const FloodLimit &l : limits)
        if (!execute("DELETE FROM flood_count WHERE kind = ? AND first_at <= ?", {l.kind, now - l.window}))
            return std::nullopt;
    // All limits are checked before any is counted, so a refused use is counted against none of
    // them.
    if (const int full = fullFloodLimit(limits, now); full >= 0)
        return full;
    // An existing subject only gains a use and keeps its first_at, so its window runs from its
    // first use. A new subject starts at 1 with first_at now.
    for (const FloodLimit &l : limits) {
        QSqlQuery &u = prepared("UPDATE flood_count SET used = used + 1 WHERE kind = ? AND subject = ?");
        u.addBindValue(l.kind);
        u.addBindValue(text(l.subject));
        if (!run(u))
            return std::nullopt;
        if (u.numRowsAffected() == 0 &&
            !execute("INSERT INTO flood_count (kind, subject, used, first_at) VALUES (?, ?, 1, ?)",
                     {l.kind, text(l.subject), now}))
            return std::nullopt;
    }
    return -1;
}

// ---------------------------------------------------------------- sessions

bool PortalStore::addSession(const Session &s, qint64 now)
{
    // The serial is one above the highest of all sessions, so a newer session always has a higher
    // serial, which trimDealerSessions relies on. Only sessionKey of the identifier is stored, and
    // created_at is the now argument.
    const int serial = nextId("SELECT COALESCE(MAX(serial), 0) FROM session");
    return serial > 0 &&
           execute("INSERT INTO session (id, dealer_uid, serial, created_at, expires_at) VALUES (?, ?, ?, ?, ?)",
                   {credentials::sessionKey(s.id), s.dealerUid, serial, now, s.expiresAt});
}

std::optional<Session> PortalStore::session(const QString &id)
{
    std::optional<Session> s;
    // Looks up by the identifier's key but returns the plain identifier the caller gave. Expiry is
    // not checked here; expires_at is returned for the caller to compare.
    firstRow("SELECT dealer_uid, expires_at FROM session WHERE id = ?", {credentials::sessionKey(id)},
             [&](const QSqlQuery &q) { s = Session{id, q.value(0).toInt(), q.value(1).toLongLong()}; });
    return s;
}

bool PortalStore::extendSession(const QString &id, qint64 expiresAt)
{
    // Uses execute, so an unknown identifier still returns true.
    return execute("UPDATE session SET expires_at = ? WHERE id = ?", {expiresAt, credentials::sessionKey(id)});
}

// Takes the stored key, not the plain identifier. The session's transactions are deleted first so
// none refers to a missing session. Returns false when no session row had that key.
bool PortalStore::removeSessionKey(const QString &key)
{
    if (!execute("DELETE FROM portal_transaction WHERE session_id = ?", {key}))
        return false;
    return changeOne("DELETE FROM session WHERE id = ?", {key});
}

bool PortalStore::removeSession(const QString &id)
{
    return removeSessionKey(credentials::sessionKey(id));
}

bool PortalStore::removeExpiredSessions(qint64 now)
{
    // A session whose expires_at equals now counts as expired. The transactions go first because
    // the subquery needs the session rows that the next statement deletes.
    if (!execute("DELETE FROM portal_transaction WHERE session_id IN (SELECT id FROM session WHERE expires_at <= ?)",
                 {now}))
        return false;
    return execute("DELETE FROM session WHERE expires_at <= ?", {now});
}

bool PortalStore::removeDealerSessions(int dealerUid)
{
    if (!execute("DELETE FROM portal_transaction WHERE session_id IN (SELECT id FROM session WHERE dealer_uid = ?)",
                 {dealerUid}))
        return false;
    return execute("DELETE FROM session WHERE dealer_uid = ?", {dealerUid});
}

// Keeps the dealer's keep newest sessions and removes the rest. SQLite accepts OFFSET only with a
// LIMIT, hence the large LIMIT. For example, with keep 3 and sessions of serial 1 to 5, the query
// skips 5, 4 and 3 and returns 2 and 1. A negative keep is treated as 0, which removes all of
// them.
bool PortalStore::trimDealerSessions(int dealerUid, int keep)
{
    QStringList old;
    if (!eachRow("SELECT id FROM session WHERE dealer_uid = ? ORDER BY serial DESC LIMIT 100000 OFFSET ?",
                 {dealerUid, std::max(keep, 0)}, [&](const QSqlQuery &q) { old << q.value(0).toString(); }))
        return false;
    // The keys are collected first, and eachRow has finished its read before any delete. A failure
    // stops here, but sessions already removed stay removed.
    for (const QString &key : std::as_const(old))
        if (!removeSessionKey(key))
            return false;
    return true;
}

// ---------------------------------------------------------------- transactions

bool PortalStore::openTransaction(const QString &sessionId, const QString &tid, int dealerUid, qint64 now,
                                  TransactionLimits limits)
{
    // The transactions of a session are stored under its hashed key, like the session row itself.
    const QString key = credentials::sessionKey(sessionId);
    // A closed transaction is done with; nothing reads it again.
    if (!execute("DELETE FROM portal_transaction WHERE session_id = ? AND closed_at IS NOT NULL", {key}))
        return false;
    // The serial is one above the highest of all transactions, so the newest open one sorts first
    // in the scopes below.
    const int serial = nextId("SELECT COALESCE(MAX(serial), 0) FROM portal_transaction");
    if (serial == 0)
        return false;
    // The program keeps its stamp for the whole session: opening it again starts it anew.
    QSqlQuery &u = prepared("UPDATE portal_transaction SET serial = ?, opened_at = ? WHERE session_id = ? AND tid = ?");
    for (const QVariant &v : QVariantList{serial, now, key, tid})
        u.addBindValue(v);
    if (!run(u))
        return false;
    // An existing row for the stamp can only be open, because the closed ones were just deleted.
    // It is renewed in place without touching the limits.
    if (u.numRowsAffected() == 1)
        return true;
    // Room for the new one: the oldest open ones of the session, then of the dealer, end.
    const struct {
        const char *oldest;
        QVariant owner;
        int keep;
    } scopes[] = {
        {"SELECT session_id, tid FROM portal_transaction WHERE session_id = ? ORDER BY serial DESC "
         "LIMIT 100000 OFFSET ?", key, limits.perSession - 1},
        {"SELECT session_id, tid FROM portal_transaction WHERE dealer_uid = ? ORDER BY serial DESC "
         "LIMIT 100000 OFFSET ?", dealerUid, limits.perDealer - 1},
    };
    for (const auto &scope : scopes) {
        QList<QPair<QString, QString>> old;
        if (!eachRow(scope.oldest, {scope.owner, std::max(scope.keep, 0)},
                     [&](const QSqlQuery &q) { old.append({q.value(0).toString(), q.value(1).toString()}); }))
            return false;
        // Rows are deleted one by one after eachRow has finished its read. A failure leaves the
        // earlier deletions in place.
        for (const auto &[session, stamp] : std::as_const(old))
            if (!execute("DELETE FROM portal_transaction WHERE session_id = ? AND tid = ?", {session, stamp}))
                return false;
    }
    return execute("INSERT INTO portal_transaction (session_id, tid, dealer_uid, serial, opened_at, closed_at, "
                   "update_cars, update_parts) VALUES (?, ?, ?, ?, ?, NULL, 0, 0)", {key, tid, dealerUid, serial, now});
}

bool PortalStore::closeTransaction(const QString &sessionId, const QString &tid, bool cars, bool parts, qint64 now)
{
    // Only an open transaction can be closed, so closing the same stamp twice returns false the
    // second time. The flags are stored as 1 or 0.
    return changeOne("UPDATE portal_transaction SET closed_at = ?, update_cars = ?, update_parts = ? "
                     "WHERE session_id = ? AND tid = ? AND closed_at IS NULL",
                     {now, cars ? 1 : 0, parts ? 1 : 0, credentials::sessionKey(sessionId), tid});
}

bool PortalStore::transactionOpen(const QString &sessionId, const QString &tid)
{
    // Only whether a row exists matters, so read does nothing.
    return firstRow("SELECT 1 FROM portal_transaction WHERE session_id = ? AND tid = ? AND closed_at IS NULL",
                    {credentials::sessionKey(sessionId), tid}, [](const QSqlQuery &) {});
}

// ---------------------------------------------------------------- codebook changes

int PortalStore::addCodebookChange(const QString &type, const QByteArray &pairs, qint64 now)
{
    // Returns the new id, or 0 when the id cannot be read or the insert fails. The pairs bytes are
    // stored as Latin-1 text and come back with toLatin1.
    const int id = nextId("SELECT COALESCE(MAX(id), 0) FROM codebook_change");
    if (id == 0)
        return 0;
    return execute("INSERT INTO codebook_change (id, change_type, pairs, created_at) VALUES (?, ?, ?, ?)",
                   {id, text(type), QString::fromLatin1(pairs), now}) ? id : 0;
}

// Returns changes with an id above id, oldest first, at most limit of them. A limit of 0 or less
// gives an empty list.
QList<CodebookChange> PortalStore::codebookChangesAfter(int id, int limit)
{
    QList<CodebookChange> out;
    QSqlQuery &q = prepared("SELECT id, change_type, pairs FROM codebook_change WHERE id > ? ORDER BY id");
    q.addBindValue(id);
    if (!run(q))
        return out;
    while (out.size() < limit && q.next())
        out.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString().toLatin1()});
    // Needed because rows beyond limit may remain unread in the shared statement.
    q.finish();
    return out;
}

// ---------------------------------------------------------------- server values

QString PortalStore::setting(const QString &name)
{
    // An unknown name or a failing query gives an empty string.
    QString value;
    firstRow("SELECT value FROM server_value WHERE name = ?", {text(name)},
             [&](const QSqlQuery &q) { value = q.value(0).toString(); });
    return value;
}

bool PortalStore::setSetting(const QString &name, const QString &value)
{
    // Deleting and then inserting replaces any earlier value, so there is at most one row per
    // name.
    QSqlQuery &d = prepared("DELETE FROM server_value WHERE name = ?");
    d.addBindValue(text(name));
    if (!run(d))
        return false;
    return execute("INSERT INTO server_value (name, value) VALUES (?, ?)", {text(name), text(value)});
}

// ---------------------------------------------------------------- dealers' databases

std::optional<DealerDatabase> PortalStore::dealerDatabase(int uid)
{
    // A dealer with no stored file, or a failing query, gives nullopt.
    std::optional<DealerDatabase> db;
    firstRow("SELECT file_name, size, received_at FROM dealer_database WHERE dealer_uid = ?", {uid},
             [&](const QSqlQuery &q) {
                 db = DealerDatabase{q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toLongLong()};
             });
    return db;
}

bool PortalStore::setDealerDatabase(int uid, const DealerDatabase &db)
{
    // Replaces the dealer's earlier record the same way setSetting does, so there is at most one
    // file record per dealer.
    QSqlQuery &d = prepared("DELETE FROM dealer_database WHERE dealer_uid = ?");
    d.addBindValue(uid);
    if (!run(d))
        return false;
    return execute("INSERT INTO dealer_database (dealer_uid, file_name, size, received_at) VALUES (?, ?, ?, ?)",
                   {uid, text(db.fileName), db.size, db.receivedAt});
}

// ---------------------------------------------------------------- advertised vehicles

int PortalStore::addVehicle(const AdvertisedVehicle &v, qint64 now)
{
    // Returns the new id, or 0 when the id cannot be read or the insert fails. added_at is the now
    // argument.
    const int id = nextId("SELECT COALESCE(MAX(id), 0) FROM vehicle");
    if (id == 0)
        return 0;
    return execute("INSERT INTO vehicle (id, dealer_uid, vehicle_type, make, model_id, model_name, made_year, "
                   "price, km, is_new, added_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   {id, v.dealerUid, text(v.type), text(v.make), text(v.modelId), text(v.modelName), v.year, v.price,
                    v.km, v.isNew ? 1 : 0, now})
               ? id
               : 0;
}

QList<AdvertisedVehicle> PortalStore::comparableVehicles(const QString &make, const QString &model, int yearFrom,
                                                         int yearTo, int limit)
{
    // Returns at most limit offers. The make and model match ignores case, and the year range
    // includes both ends. An empty model matches any model; otherwise it must equal the model id
    // or the model name. Offers priced at 0 or less are left out. Results are ordered cheapest
    // first, with ties by id. Advertisement rows always count as not new, and their ids may equal
    // vehicle ids.
    QList<AdvertisedVehicle> out;
    // The admin's vehicles and the advertisements the dealers' programs sent.
    QSqlQuery &q = prepared("SELECT id, dealer_uid, vehicle_type, make, model_id, model_name, made_year, price, km, "
                            "is_new FROM (SELECT id, dealer_uid, vehicle_type, make, model_id, model_name, made_year, "
                            "price, km, is_new FROM vehicle UNION ALL SELECT id, dealer_uid, vehicle_type, make, "
                            "model_id, model_name, made_year, price, km, 0 FROM advert WHERE kind = 'C') offers "
                            "WHERE UPPER(make) = UPPER(?) AND made_year BETWEEN ? AND ? "
                            "AND (? = '' OR UPPER(model_id) = UPPER(?) OR UPPER(model_name) = UPPER(?)) "
                            "AND price > 0 ORDER BY price, id");
    // make is bound without text(), so a null make binds as NULL and matches nothing.
    q.addBindValue(make);
    q.addBindValue(yearFrom);
    q.addBindValue(yearTo);
    // The model is bound three times, once for each of its placeholders: the empty test, the model
    // id and the model name.
    q.addBindValue(text(model));
    q.addBindValue(text(model));
    q.addBindValue(text(model));
    if (!run(q))
        return out;
    while (out.size() < limit && q.next()) {
        AdvertisedVehicle v;
        v.id = q.value(0).toInt();
        v.dealerUid = q.value(1).toInt();
        v.type = q.value(2).toString();
        v.make = q.value(3).toString();
        v.modelId = q.value(4).toString();
        v.modelName = q.value(5).toString();
        v.year = q.value(6).toInt();
        v.price = q.value(7).toLongLong();
        v.km = q.value(8).toInt();
        v.isNew = q.value(9).toInt() != 0;
        out.append(v);
    }
    // Releases the shared statement, whose unread rows may remain once limit is reached.
    q.finish();
    return out;
}

} // namespace portal
