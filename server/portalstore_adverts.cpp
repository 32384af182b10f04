// The store's advertisements, photos and magazines.
#include "portalstore.h"

#include "photofiles.h"

#include "platform/codec.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

namespace portal {

namespace {

// Turns a null string into an empty one, so statements are bound with empty text rather than a
// null string; addAdvert and advertByLocal both pass ids through it, so a null identifier looked
// up matches one stored empty (an SQL comparison with NULL never matches).
QString text(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

// The fields as one text: name=value pairs, both form-encoded, joined by "&".
QString encodeFields(const QList<QPair<QString, QString>> &fields)
{
    // Pairs keep their order and are joined by "&" only between pairs; for example
    // [("price","100"),("km","5")] becomes "price=100&km=5". The encoded bytes are read back as
    // Latin-1 text for the fields column.
    QByteArray out;
    for (const auto &f : fields) {
        if (!out.isEmpty())
            out += '&';
        out += cp1250::formEncode(f.first) + '=' + cp1250::formEncode(f.second);
    }
    return QString::fromLatin1(out);
}

QList<QPair<QString, QString>> decodeFields(const QString &stored)
{
    QList<QPair<QString, QString>> out;
    // The inverse of encodeFields: empty pieces are skipped, so an empty column gives no fields
    // and "a=1&&b=2" gives two. Only the first "=" splits a piece, and a piece without one becomes
    // a name with a null value (left(-1) keeps the whole piece).
    for (const QByteArray &piece : stored.toLatin1().split('&')) {
        if (piece.isEmpty())
            continue;
        const qsizetype eq = piece.indexOf('=');
        out.append({cp1250::formDecode(piece.left(eq)), eq < 0 ? QString() : cp1250::formDecode(piece.mid(eq + 1))});
    }
    return out;
}

// What the price pages compare, read from a vehicle's fields.
struct Offer {
    // The vehicle columns of the advert row (vehicle_type, make, model_id, model_name, made_year,
    // price, km), filled by addAdvert and updateAdvert so comparableVehicles can search them; a
    // part leaves every one empty or zero.
    QString type, make, modelId, modelName;
    int year = 0;
    qint64 price = 0;
    int km = 0;
};

qint64 digits(const QString &value)
{
    // Keeps the digits of a figure up to its first comma or period and skips every other
    // character; "1 250 000,50" gives 1250000, "12.5" gives 12, text without digits gives 0. At
    // most 15 digits are kept, so the number always fits a qint64.
    QString d;
    for (const QChar c : value) {
        if (c.isDigit())
            d += c;
        else if (c == QLatin1Char(',') || c == QLatin1Char('.'))
            break; // decimals do not count
    }
    return d.left(15).toLongLong();
}

Offer offerOf(const Advert &a)
{
    Offer o;
    if (a.kind != AdvertKind::Vehicle)
        return o;
    // Takes the last run of four digits in the activation field: in "2010 - 2018" the lookahead
    // rejects 2010 because 2018 follows, so the year is 2018; no four digits gives year 0.
    static const QRegularExpression year(QStringLiteral("(\\d{4})(?!.*\\d{4})"));
    // Each text is cut to a fixed length before it goes into its column.
    o.type = a.field(QStringLiteral("type")).left(4);
    o.make = a.field(QStringLiteral("sign")).left(15);
    o.modelId = a.field(QStringLiteral("signid")).left(40);
    o.modelName = a.field(QStringLiteral("sign_type")).left(60);
    const QRegularExpressionMatch m = year.match(a.field(QStringLiteral("activate")));
    o.year = m.hasMatch() ? m.captured(1).toInt() : 0;
    o.price = digits(a.field(QStringLiteral("price")));
    // Mileage is capped at 2,000,000,000 so the 15-digit figure fits an int.
    o.km = int(qMin<qint64>(digits(a.field(QStringLiteral("km"))), 2000000000));
    return o;
}

// Reads the columns in the order of the SELECT lists of anyAdvert, advertByLocal and adverts; any
// kind other than "P" reads as a vehicle.
Advert advertFrom(const QSqlQuery &q)
{
    Advert a;
    a.id = q.value(0).toInt();
    a.dealerUid = q.value(1).toInt();
    a.kind = q.value(2).toString() == QLatin1String("P") ? AdvertKind::Part : AdvertKind::Vehicle;
    a.locId = q.value(3).toString();
    a.localId = q.value(4).toString();
    a.fields = decodeFields(q.value(5).toString());
    a.updatedAt = q.value(6).toLongLong();
    a.editSerial = q.value(7).toInt();
    a.deliveredSerial = q.value(8).toInt();
    return a;
}

// The kind as the one-letter text of the kind column, "C" or "P" (editedAdverts writes the 'C'
// literally).
QString kindText(AdvertKind kind)
{
    return QString(QChar::fromLatin1(char(kind)));
}

// The columns photoFrom reads, in its order.
#define PHOTO_COLUMNS "id, dealer_uid, advert_id, stem, is_main, sha256, access_key"

AdvertPhoto photoFrom(const QSqlQuery &q)
{
    // Column order follows PHOTO_COLUMNS; the hash is kept as Latin-1 text and turned back into
    // bytes here.
    return {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toString(),
            q.value(4).toInt() != 0, q.value(5).toString().toLatin1(), q.value(6).toString()};
}

// An iid handed out before keys: the row's number.
int numberForm(const QString &iid)
{
    // One to nine digits without a leading zero, so the number always fits an int; "42" gives 42,
    // while "0", "007", "-3" or a key give 0, which callers read as not a number form.
    static const QRegularExpression form(QStringLiteral("^[1-9][0-9]{0,8}$"));
    return form.match(iid).hasMatch() ? iid.toInt() : 0;
}


// Adverts and photos leave a note of their identifier when removed, so an
// identifier is never given out again and a repeated delete is recognised.
const PortalStore::NotedRemoval kAdvertRows{
    "DELETE FROM advert WHERE id = ? AND dealer_uid = ?",
    "INSERT INTO advert_deleted (id, dealer_uid, deleted_at) VALUES (?, ?, ?)",
    "SELECT 1 FROM advert_deleted WHERE id = ? AND dealer_uid = ?"};
// A photo's note keeps its key too: the program names it by the key.
const PortalStore::NotedRemoval kPhotoRows{
    "DELETE FROM photo WHERE id = ? AND dealer_uid = ?",
    "INSERT INTO photo_deleted (id, dealer_uid, deleted_at, access_key) "
    "SELECT ?, ?, ?, access_key FROM photo WHERE id = ? AND dealer_uid = ?",
    "SELECT 1 FROM photo_deleted WHERE id = ? AND dealer_uid = ?"};

} // namespace

QString Advert::field(const QString &name) const
{
    // The first field of that name wins; a missing field answers a null string.
    for (const auto &f : fields)
        if (f.first == name)
            return f.second;
    return {};
}

void Advert::setField(const QString &name, const QString &value)
{
    // An existing field keeps its place and takes the new value; a new one goes to the end, so the
    // received order survives.
    for (auto &f : fields)
        if (f.first == name) {
            f.second = value;
            return;
        }
    fields.append({name, value});
}

// ---------------------------------------------------------------- advertisements

std::optional<Advert> PortalStore::advert(int dealerUid, AdvertKind kind, int id)
{
    // Looks the record up whatever its kind and then rejects another kind, so a vehicle's id asked
    // for as a part is not found.
    std::optional<Advert> a = anyAdvert(dealerUid, id);
    if (a && a->kind != kind)
        return std::nullopt;
    return a;
}

std::optional<Advert> PortalStore::anyAdvert(int dealerUid, int id)
{
    std::optional<Advert> a;
    // No row, another dealer's row and a failed read all leave the result empty.
    firstRow("SELECT id, dealer_uid, kind, loc_id, local_id, fields, updated_at, edit_serial, "
             "delivered_serial FROM advert WHERE id = ? AND dealer_uid = ?", {id, dealerUid},
             [&](const QSqlQuery &q) { a = advertFrom(q); });
    return a;
}

int PortalStore::advertDealer(int id)
{
    int uid = 0;
    // Not limited to one dealer; 0 when the id has no row or the read failed.
    firstRow("SELECT dealer_uid FROM advert WHERE id = ?", {id}, [&](const QSqlQuery &q) { uid = q.value(0).toInt(); });
    return uid;
}

std::optional<Advert> PortalStore::advertByLocal(int dealerUid, AdvertKind kind, const QString &locId,
                                                 const QString &localId)
{
    std::optional<Advert> a;
    // The installation key is dealer, kind, loc_id and local_id together.
    firstRow("SELECT id, dealer_uid, kind, loc_id, local_id, fields, updated_at, edit_serial, "
             "delivered_serial FROM advert WHERE dealer_uid = ? AND kind = ? AND loc_id = ? "
             "AND local_id = ?", {dealerUid, kindText(kind), text(locId), text(localId)},
             [&](const QSqlQuery &q) { a = advertFrom(q); });
    return a;
}

QList<Advert> PortalStore::adverts(int dealerUid, AdvertKind kind)
{
    QList<Advert> out;
    // Ascending id; a failed read gives the same empty list as a dealer without records.
    eachRow("SELECT id, dealer_uid, kind, loc_id, local_id, fields, updated_at, edit_serial, "
            "delivered_serial FROM advert WHERE dealer_uid = ? AND kind = ? ORDER BY id", {dealerUid, kindText(kind)},
            [&](const QSqlQuery &q) { out.append(advertFrom(q)); });
    return out;
}

int PortalStore::advertCount(int dealerUid, AdvertKind kind)
{
    // finish() frees the result so the prepared statement can be bound again on the next call; a
    // failure counts as 0.
    QSqlQuery &q = prepared("SELECT COUNT(*) FROM advert WHERE dealer_uid = ? AND kind = ?");
    q.addBindValue(dealerUid);
    q.addBindValue(kindText(kind));
    const int n = run(q) && q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return n;
}

int PortalStore::addAdvert(const Advert &a, qint64 now)
{
    // Deleted ids are never given out again: a program may still name one.
    const int id = nextId("SELECT MAX(m) FROM (SELECT COALESCE(MAX(id), 0) AS m FROM advert "
                          "UNION ALL SELECT COALESCE(MAX(id), 0) FROM advert_deleted) ids");
    if (id == 0)
        return 0;
    // Parts get an empty Offer; edit and delivered serials start at 0, so a new record is not a
    // portal edit.
    const Offer o = offerOf(a);
    return execute("INSERT INTO advert (id, dealer_uid, kind, loc_id, local_id, fields, created_at, "
                   "updated_at, edit_serial, delivered_serial, vehicle_type, make, model_id, model_name, "
                   "made_year, price, km) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, ?, ?, ?)",
                   {id, a.dealerUid, kindText(a.kind), text(a.locId), text(a.localId), encodeFields(a.fields), now, now,
                    text(o.type), text(o.make), text(o.modelId), text(o.modelName), o.year, o.price, o.km})
               ? id
               : 0;
}

bool PortalStore::updateAdvert(const Advert &a, qint64 now)
{
    // The record follows the installation that sent it last, unless another record holds that key.
    QString locId = a.locId, localId = a.localId;
    // When another record of the dealer and kind already holds the sent installation key, this
    // record keeps its stored key and only its fields change: record 5 sent as A/7 while record 9
    // holds A/7 keeps its old key.
    if (const auto holder = advertByLocal(a.dealerUid, a.kind, locId, localId); holder && holder->id != a.id) {
        const auto self = anyAdvert(a.dealerUid, a.id);
        if (!self)
            return false;
        locId = self->locId;
        localId = self->localId;
    }
    const Offer o = offerOf(a);
    // changeOne needs exactly one row, so a missing id or another dealer's record fails.
    return changeOne("UPDATE advert SET loc_id = ?, local_id = ?, fields = ?, updated_at = ?, "
                     "vehicle_type = ?, make = ?, model_id = ?, model_name = ?, made_year = ?, price = ?, "
                     "km = ? WHERE id = ? AND dealer_uid = ?",
                     {text(locId), text(localId), encodeFields(a.fields), now, text(o.type), text(o.make),
                      text(o.modelId), text(o.modelName), o.year, o.price, o.km, a.id, a.dealerUid});
}

bool PortalStore::removeAdvert(int dealerUid, int id, qint64 now, QStringList *removedStems)
{
    // Photos go first, each noted and removed; a photo of this advert owned by another dealer
    // stops the removal with false. A stem is listed only once its row is gone, and removedStems
    // may be null. Steps already done stay done on a later failure unless the call runs inside
    // inTransaction.
    for (const AdvertPhoto &p : photosOf(id)) {
        if (p.dealerUid != dealerUid || !removePhoto(dealerUid, p.id, now))
            return false;
        if (removedStems)
            removedStems->append(p.stem);
    }
    // A deleted vehicle leaves its module cells free.
    if (!execute("DELETE FROM module_placement WHERE advert_id = ? AND dealer_uid = ?", {id, dealerUid}))
        return false;
    // Fails when the dealer has no record of that id, so a repeated delete answers false and
    // advertWasDeleted tells why.
    return removeNoted(kAdvertRows, dealerUid, id, now);
}

bool PortalStore::advertWasDeleted(int dealerUid, int id)
{
    return wasRemoved(kAdvertRows, dealerUid, id);
}

bool PortalStore::markAdvertEdited(int dealerUid, int id)
{
    // The serial lies above every edit and delivered serial of every dealer's records: with the
    // highest edit at 7 and the highest delivered at 9 the query answers 9. Serials therefore rise
    // in the order records are marked.
    const int serial = nextId("SELECT MAX(m) FROM (SELECT COALESCE(MAX(edit_serial), 0) AS m FROM advert "
                              "UNION ALL SELECT COALESCE(MAX(delivered_serial), 0) FROM advert) serials");
    if (serial == 0)
        return false;
    return changeOne("UPDATE advert SET edit_serial = ? WHERE id = ? AND dealer_uid = ?", {serial, id, dealerUid});
}

QList<int> PortalStore::editedAdverts(int dealerUid)
{
    QList<int> out;
    // Vehicles only, in the order they were marked; parts never appear here.
    eachRow("SELECT id FROM advert WHERE dealer_uid = ? AND kind = 'C' AND edit_serial > 0 "
            "ORDER BY edit_serial", {dealerUid},
            [&](const QSqlQuery &q) { out.append(q.value(0).toInt()); });
    return out;
}

bool PortalStore::noteEditDelivered(int dealerUid, int id)
{
    // Copies the current serial; a record without a pending edit is left alone and the call still
    // succeeds.
    return execute("UPDATE advert SET delivered_serial = edit_serial WHERE id = ? AND dealer_uid = ? "
                   "AND edit_serial > 0", {id, dealerUid});
}

bool PortalStore::acknowledgeEdits(int dealerUid, int lastId)
{
    // Clears the dealer's pending edits whose serial is at most the acknowledged record's
    // delivered one and which were delivered unchanged. With A at 3/3, B at 5/5 and C at 6/4
    // (edited again after delivery), acknowledging B clears A and B; C stays. An unknown or
    // undelivered record changes nothing.
    const std::optional<Advert> last = advert(dealerUid, AdvertKind::Vehicle, lastId);
    if (!last || last->deliveredSerial == 0)
        return true; // nothing of that record was delivered
    return execute("UPDATE advert SET edit_serial = 0, delivered_serial = 0 WHERE dealer_uid = ? "
                   "AND edit_serial > 0 AND edit_serial <= ? AND delivered_serial = edit_serial",
                   {dealerUid, last->deliveredSerial});
}

// ---------------------------------------------------------------- photos

std::optional<AdvertPhoto> PortalStore::photo(int dealerUid, int id)
{
    std::optional<AdvertPhoto> p;
    // By row number, only within the dealer.
    firstRow("SELECT " PHOTO_COLUMNS " FROM photo WHERE id = ? AND dealer_uid = ?", {id, dealerUid},
             [&](const QSqlQuery &q) { p = photoFrom(q); });
    return p;
}

std::optional<AdvertPhoto> PortalStore::photoByKey(int dealerUid, const QString &key)
{
    std::optional<AdvertPhoto> p;
    // Text not shaped as a key never reaches the query, so rows not yet keyed cannot be found this
    // way.
    if (!photos::isKey(key))
        return p;
    firstRow("SELECT " PHOTO_COLUMNS " FROM photo WHERE access_key = ? AND dealer_uid = ?", {key, dealerUid},
             [&](const QSqlQuery &q) { p = photoFrom(q); });
    return p;
}

std::optional<AdvertPhoto> PortalStore::photoByIid(int dealerUid, const QString &iid)
{
    // A key is tried first, then the number form; any other iid finds nothing.
    if (photos::isKey(iid))
        return photoByKey(dealerUid, iid);
    const int id = numberForm(iid);
    return id > 0 ? photo(dealerUid, id) : std::nullopt;
}

std::optional<AdvertPhoto> PortalStore::photoByStem(int dealerUid, const QString &stem)
{
    std::optional<AdvertPhoto> p;
    firstRow("SELECT " PHOTO_COLUMNS " FROM photo WHERE stem = ? AND dealer_uid = ?", {text(stem), dealerUid},
             [&](const QSqlQuery &q) { p = photoFrom(q); });
    return p;
}

std::optional<QSet<QString>> PortalStore::photoStems(int dealerUid)
{
    QSet<QString> stems;
    // An empty result means a failed read; an empty set means a dealer without photos.
    if (!eachRow("SELECT stem FROM photo WHERE dealer_uid = ?", {dealerUid},
                 [&](const QSqlQuery &q) { stems.insert(q.value(0).toString()); }))
        return std::nullopt;
    return stems;
}

bool PortalStore::keyPhotos()
{
    QList<int> unkeyed;
    // Collects the unkeyed rows first, then keys all of them in one transaction, each with its own
    // newKey(); one failed update rolls all of them back. No unkeyed rows needs no transaction.
    if (!eachRow("SELECT id FROM photo WHERE access_key = ''", {},
                 [&](const QSqlQuery &q) { unkeyed.append(q.value(0).toInt()); }))
        return false;
    if (unkeyed.isEmpty())
        return true;
    if (!begin())
        return false;
    for (const int id : std::as_const(unkeyed)) {
        // Another connection may have keyed it meanwhile: its key stays.
        if (!execute("UPDATE photo SET access_key = ? WHERE id = ? AND access_key = ''", {photos::newKey(), id})) {
            rollback();
            return false;
        }
    }
    return commit();
}

QList<AdvertPhoto> PortalStore::photosOf(int advertId)
{
    QList<AdvertPhoto> out;
    // is_main DESC puts the main photo first, the rest follow by id. Not limited to one dealer:
    // removeAdvert checks the owner itself.
    eachRow("SELECT " PHOTO_COLUMNS " FROM photo WHERE advert_id = ? ORDER BY is_main DESC, id", {advertId},
            [&](const QSqlQuery &q) { out.append(photoFrom(q)); });
    return out;
}

int PortalStore::photoCount(int advertId)
{
    // 0 on failure as well as for none.
    QSqlQuery &q = prepared("SELECT COUNT(*) FROM photo WHERE advert_id = ?");
    q.addBindValue(advertId);
    const int n = run(q) && q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return n;
}

std::optional<AdvertPhoto> PortalStore::photoBySha(int advertId, const QByteArray &sha256)
{
    std::optional<AdvertPhoto> p;
    // The hash is compared as the Latin-1 text addPhoto stores; several matches give the earliest
    // row.
    firstRow("SELECT " PHOTO_COLUMNS " FROM photo WHERE advert_id = ? AND sha256 = ? ORDER BY id",
             {advertId, QString::fromLatin1(sha256)},
             [&](const QSqlQuery &q) { p = photoFrom(q); });
    return p;
}

int PortalStore::nextPhotoId()
{
    // Same rule as addAdvert: live and deleted rows together, so a deleted number never returns.
    // The number is claimed only when addPhoto inserts it, so both calls belong in one
    // transaction.
    return nextId("SELECT MAX(m) FROM (SELECT COALESCE(MAX(id), 0) AS m FROM photo "
                  "UNION ALL SELECT COALESCE(MAX(id), 0) FROM photo_deleted) ids");
}

bool PortalStore::addPhoto(const AdvertPhoto &p, qint64 now)
{
    // Every photo has its own key: none is ever reachable by a counted or empty one.
    if (!photos::isKey(p.key)) {
        m_lastError = QStringLiteral("a photo without its key");
        return false;
    }
    return execute("INSERT INTO photo (id, dealer_uid, advert_id, stem, is_main, sha256, created_at, "
                   "updated_at, access_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   {p.id, p.dealerUid, p.advertId, text(p.stem), p.main ? 1 : 0, QString::fromLatin1(p.sha256), now,
                    now, p.key});
}

bool PortalStore::replacePhotoFile(int id, const QString &stem, const QByteArray &sha256, qint64 now)
{
    // Found by id alone, without the dealer; exactly one row must change.
    return changeOne("UPDATE photo SET stem = ?, sha256 = ?, updated_at = ? WHERE id = ?",
                     {text(stem), QString::fromLatin1(sha256), now, id});
}

bool PortalStore::setMainPhoto(int advertId, int photoId)
{
    // One statement marks the chosen photo and clears every other of the advert: photos 4, 5, 6
    // with photoId 5 become 0, 1, 0. An id not of this advert leaves it with no main photo.
    return execute("UPDATE photo SET is_main = CASE WHEN id = ? THEN 1 ELSE 0 END WHERE advert_id = ?",
                   {photoId, advertId});
}

bool PortalStore::removePhoto(int dealerUid, int id, qint64 now)
{
    // The note first: it takes the key from the row.
    return execute(kPhotoRows.note, {id, dealerUid, now, id, dealerUid}) &&
           changeOne(kPhotoRows.remove, {id, dealerUid});
}

bool PortalStore::photoWasDeleted(int dealerUid, int id)
{
    return wasRemoved(kPhotoRows, dealerUid, id);
}

bool PortalStore::photoIidWasDeleted(int dealerUid, const QString &iid)
{
    // A key is looked up in the notes' access_key column, a number form by the noted id; anything
    // else was never deleted.
    if (photos::isKey(iid))
        return firstRow("SELECT 1 FROM photo_deleted WHERE access_key = ? AND dealer_uid = ?", {iid, dealerUid},
                        [](const QSqlQuery &) {});
    const int id = numberForm(iid);
    return id > 0 && photoWasDeleted(dealerUid, id);
}

bool PortalStore::removeNoted(const NotedRemoval &rows, int dealerUid, int id, qint64 now)
{
    // The delete must hit exactly one row of the dealer before the note is written, so a second
    // removal fails and leaves no second note.
    QSqlQuery &q = prepared(rows.remove);
    q.addBindValue(id);
    q.addBindValue(dealerUid);
    if (!run(q) || q.numRowsAffected() != 1)
        return false;
    QSqlQuery &t = prepared(rows.note);
    t.addBindValue(id);
    t.addBindValue(dealerUid);
    t.addBindValue(now);
    return run(t);
}

bool PortalStore::wasRemoved(const NotedRemoval &rows, int dealerUid, int id)
{
    // True only when a note row exists; a failed read also answers false.
    return firstRow(rows.seen, {id, dealerUid}, [](const QSqlQuery &) {});
}

// ---------------------------------------------------------------- magazines

int PortalStore::addMagazine(const QString &name, int position)
{
    // Numbered from the live magazine rows only; office 0 means none.
    const int id = nextId("SELECT COALESCE(MAX(id), 0) FROM magazine");
    if (id == 0)
        return 0;
    return execute("INSERT INTO magazine (id, name, position, office_uid) VALUES (?, ?, ?, 0)",
                   {id, text(name), position}) ? id : 0;
}

bool PortalStore::setMagazineOffice(int id, int officeUid)
{
    // Fails when no magazine has the id.
    return changeOne("UPDATE magazine SET office_uid = ? WHERE id = ?", {officeUid, id});
}

bool PortalStore::setMagazineDeadline(int id, const QString &deadlineId)
{
    return changeOne("UPDATE magazine SET deadline_id = ? WHERE id = ?", {text(deadlineId), id});
}

bool PortalStore::setMagazineLayout(int id, const MagazineLayout &layout)
{
    // Binds in the column order of the statement; exactly one row must change, as changeOne would
    // require.
    QSqlQuery &q = prepared(
        "UPDATE magazine SET ads_w = ?, ads_h = ?, cel_sp_ver = ?, cel_sp_hor = ?, cdr_template = ? WHERE id = ?");
    q.addBindValue(layout.adsW);
    q.addBindValue(layout.adsH);
    q.addBindValue(layout.celSpVer);
    q.addBindValue(layout.celSpHor);
    q.addBindValue(text(layout.cdrTemplate));
    q.addBindValue(id);
    return run(q) && q.numRowsAffected() == 1;
}

QList<Magazine> PortalStore::magazines()
{
    QList<Magazine> out;
    // Column order as read below; visible is stored as an integer, read as non-zero; a failed read
    // gives an empty list.
    QSqlQuery &q = prepared("SELECT id, name, position, office_uid, deadline_id, ads_w, ads_h, cel_sp_ver, cel_sp_hor, "
                            "cdr_template, menu_order, kind, cars, visible FROM magazine ORDER BY id");
    if (!run(q))
        return out;
    while (q.next()) {
        Magazine m;
        m.id = q.value(0).toInt();
        m.name = q.value(1).toString();
        m.position = q.value(2).toInt();
        m.officeUid = q.value(3).toInt();
        m.deadlineId = q.value(4).toString();
        m.layout = {q.value(5).toInt(), q.value(6).toInt(), q.value(7).toInt(), q.value(8).toInt(),
                    q.value(9).toString()};
        m.order = q.value(10).toInt();
        m.kind = q.value(11).toInt();
        m.cars = q.value(12).toInt();
        m.visible = q.value(13).toInt() != 0;
        out.append(m);
    }
    q.finish();
    return out;
}

} // namespace portal
