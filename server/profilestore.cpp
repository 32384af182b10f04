// The statements of the dealers' profiles, their pictures and the post codes.
#include "portalstore.h"

#include "credentials.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>

namespace portal {

namespace {

// Qt binds a null text as NULL; the columns hold empty text instead.
QString text(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

} // namespace

// Only the lower-cased name is the unique key, so two names differing only in case collide and the
// update fails.
bool PortalStore::setDealerLogin(int uid, const QString &login)
{
    // login_key is unique: a name another dealer holds fails here.
    return changeOne("UPDATE dealer SET login = ?, login_key = ? WHERE uid = ?", {text(login), login.toLower(), uid});
}

// A failing query gives no profile, while a dealer without rows gives an empty one; the two cases
// can be told apart.
std::optional<DealerProfile> PortalStore::dealerProfile(int uid)
{
    DealerProfile fields;
    if (!eachRow("SELECT name, value FROM dealer_profile WHERE dealer_uid = ?", {uid},
                 [&](const QSqlQuery &q) { fields.insert(q.value(0).toString(), q.value(1).toString()); }))
        return std::nullopt;
    return fields;
}

// The dealer's rows are all deleted and then written again from fields, so a name missing from
// fields loses its row. The first statement that fails stops the loop and returns false.
bool PortalStore::setDealerProfile(int uid, const DealerProfile &fields)
{
    if (!execute("DELETE FROM dealer_profile WHERE dealer_uid = ?", {uid}))
        return false;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (it.value().isEmpty())
            continue; // an empty field reads as empty without a row
        if (!execute("INSERT INTO dealer_profile (dealer_uid, name, value) VALUES (?, ?, ?)",
                     {uid, text(it.key()), text(it.value())}))
            return false;
    }
    return true;
}

// Neither a missing row nor a failing query leaves a value in p, so both give no picture.
std::optional<DealerPicture> PortalStore::dealerPicture(int uid, const QString &kind)
{
    std::optional<DealerPicture> p;
    firstRow("SELECT kind, stem, sha256, updated_at FROM dealer_picture WHERE dealer_uid = ? AND kind = ?",
             {uid, text(kind)}, [&](const QSqlQuery &q) {
                 // sha256 is kept as Latin-1 text in the column and turned back into bytes here,
                 // the reverse of what setDealerPicture writes.
                 p = DealerPicture{q.value(0).toString(), q.value(1).toString(), q.value(2).toString().toLatin1(),
                                   q.value(3).toLongLong()};
             });
    return p;
}

// At most one row per dealer and kind: the old row goes before the new one is written, so setting
// a picture replaces the previous one.
bool PortalStore::setDealerPicture(int uid, const DealerPicture &picture)
{
    if (!execute("DELETE FROM dealer_picture WHERE dealer_uid = ? AND kind = ?", {uid, text(picture.kind)}))
        return false;
    return execute("INSERT INTO dealer_picture (dealer_uid, kind, stem, sha256, updated_at) VALUES (?, ?, ?, ?, ?)",
                   {uid, text(picture.kind), text(picture.stem), QString::fromLatin1(picture.sha256),
                    picture.updatedAt});
}

// Every dealer's pictures, ordered by dealer uid; a failing query gives none, which is distinct
// from an empty list.
std::optional<QList<QPair<int, DealerPicture>>> PortalStore::dealerPictures()
{
    QList<QPair<int, DealerPicture>> out;
    if (!eachRow("SELECT dealer_uid, kind, stem, sha256, updated_at FROM dealer_picture ORDER BY dealer_uid", {},
                 [&](const QSqlQuery &q) {
                     out.append({q.value(0).toInt(),
                                 DealerPicture{q.value(1).toString(), q.value(2).toString(),
                                               q.value(3).toString().toLatin1(), q.value(4).toLongLong()}});
                 }))
        return std::nullopt;
    return out;
}

bool PortalStore::removeDealerSessionsExcept(int dealerUid, const QString &keepId)
{
    // Session rows hold the key derived from the id rather than the id itself, so the kept id is
    // turned into its key before comparing.
    const QString keep = keepId.isEmpty() ? QString() : credentials::sessionKey(keepId);
    QStringList others;
    // The ids are gathered first, and the deletes run only after the select over the same table
    // has finished.
    if (!eachRow("SELECT id FROM session WHERE dealer_uid = ?", {dealerUid}, [&](const QSqlQuery &q) {
            if (q.value(0).toString() != keep)
                others << q.value(0).toString();
        }))
        return false;
    for (const QString &key : std::as_const(others)) {
        // The transactions of a session are deleted before the session row their session_id names.
        if (!execute("DELETE FROM portal_transaction WHERE session_id = ?", {key}) ||
            !execute("DELETE FROM session WHERE id = ?", {key}))
            return false;
    }
    return true;
}

QList<PostCode> PortalStore::postCodes(const QString &country, const QString &zipcode)
{
    QList<PostCode> out;
    // A failing query gives the same empty list as a post code with no rows.
    eachRow("SELECT country, zipcode, city_id, city, district_id, district, region FROM postcode "
            "WHERE country = ? AND zipcode = ? ORDER BY city, city_id",
            {text(country), text(zipcode)}, [&](const QSqlQuery &q) {
                out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                            q.value(6).toString()});
            });
    return out;
}

bool PortalStore::hasPostCodes(const QString &country)
{
    // Only whether a row exists matters, so the callback does nothing and the answer is firstRow's
    // own result.
    return firstRow("SELECT 1 FROM postcode WHERE country = ? LIMIT 1", {text(country)}, [](const QSqlQuery &) {});
}

bool PortalStore::replacePostCodes(const QList<PostCode> &lines)
{
    // Only the countries that appear in lines are cleared; the rows of any other country stay, and
    // an empty list changes nothing and returns true.
    QSet<QString> countries;
    for (const PostCode &p : lines)
        countries.insert(p.country);
    for (const QString &country : std::as_const(countries))
        if (!execute("DELETE FROM postcode WHERE country = ?", {text(country)}))
            return false;
    // Each line is inserted as given, after all its countries have been cleared.
    for (const PostCode &p : lines)
        if (!execute("INSERT INTO postcode (country, zipcode, city_id, city, district_id, district, region) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?)",
                     {text(p.country), text(p.zipcode), text(p.cityId), text(p.city), text(p.districtId),
                      text(p.district), text(p.region)}))
            return false;
    return true;
}

} // namespace portal
