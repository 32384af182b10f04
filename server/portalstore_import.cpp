// The store's partner-portal accounts and import sources.
#include "portalstore.h"

#include <QSqlQuery>
#include <QVariant>

namespace portal {

namespace {

// Turns a null QString into an empty one, so the bound parameter is empty text and not SQL NULL.
QString text(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

} // namespace

std::optional<PartnerAccount> PortalStore::partnerAccount(int dealerUid, const QString &channel)
{
    std::optional<PartnerAccount> found;
    // found stays empty unless the callback runs, so a dealer without an account for the channel
    // gets std::nullopt. The password box is kept as Latin-1 text; toLatin1 here and fromLatin1 in
    // setPartnerAccount map each byte 0–255 to one character and back, so the bytes round-trip
    // unchanged.
    firstRow("SELECT channel, login, password_box FROM partner_account WHERE dealer_uid = ? AND channel = ?",
             {dealerUid, text(channel)}, [&](const QSqlQuery &q) {
                 found = PartnerAccount{q.value(0).toString(), q.value(1).toString(), q.value(2).toString().toLatin1()};
             });
    return found;
}

bool PortalStore::setPartnerAccount(int dealerUid, const PartnerAccount &a, qint64 now)
{
    // Replaces the account by deleting and then inserting; && skips the insert when the delete
    // fails, so a dealer keeps at most one row per channel written by this method.
    return removePartnerAccount(dealerUid, a.channel) &&
           execute("INSERT INTO partner_account (dealer_uid, channel, login, password_box, updated_at) "
                   "VALUES (?, ?, ?, ?, ?)",
                   {dealerUid, text(a.channel), text(a.login), QString::fromLatin1(a.passwordBox), now});
}

bool PortalStore::removePartnerAccount(int dealerUid, const QString &channel)
{
    return execute("DELETE FROM partner_account WHERE dealer_uid = ? AND channel = ?", {dealerUid, text(channel)});
}

int PortalStore::partnerAccountCount()
{
    int n = 0;
    // Stays 0 if the count query returns no row.
    firstRow("SELECT count(*) FROM partner_account", {}, [&](const QSqlQuery &q) { n = q.value(0).toInt(); });
    return n;
}

QString PortalStore::importSource(const QString &channel)
{
    QString url;
    // An empty QString comes back both for an unknown channel and for a source stored with empty
    // text; callers cannot tell the two apart.
    firstRow("SELECT url FROM import_source WHERE channel = ?", {text(channel)},
             [&](const QSqlQuery &q) { url = q.value(0).toString(); });
    return url;
}

QList<QPair<QString, QString>> PortalStore::importSources()
{
    QList<QPair<QString, QString>> out;
    eachRow("SELECT channel, url FROM import_source ORDER BY channel", {},
            [&](const QSqlQuery &q) { out.append({q.value(0).toString(), q.value(1).toString()}); });
    return out;
}

bool PortalStore::setImportSource(const QString &channel, const QString &url)
{
    // Delete then insert, so a channel keeps at most one URL; the insert runs only if the delete
    // succeeded.
    return execute("DELETE FROM import_source WHERE channel = ?", {text(channel)}) &&
           execute("INSERT INTO import_source (channel, url) VALUES (?, ?)", {text(channel), text(url)});
}

bool PortalStore::removeImportSource(const QString &channel)
{
    return changeOne("DELETE FROM import_source WHERE channel = ?", {text(channel)});
}

int PortalStore::importedAdvert(int dealerUid, const QString &channel, const QString &listingId)
{
    int id = 0;
    // 0 stands for "no advert linked to this listing yet".
    firstRow("SELECT advert_id FROM import_link WHERE dealer_uid = ? AND channel = ? AND listing_id = ?",
             {dealerUid, text(channel), text(listingId)}, [&](const QSqlQuery &q) { id = q.value(0).toInt(); });
    return id;
}

bool PortalStore::linkImported(int dealerUid, const QString &channel, const QString &listingId, int advertId)
{
    // Deleting first keeps one advert per dealer, channel and listing ID; linking the same listing
    // again points it at the new advertId.
    return execute("DELETE FROM import_link WHERE dealer_uid = ? AND channel = ? AND listing_id = ?",
                   {dealerUid, text(channel), text(listingId)}) &&
           execute("INSERT INTO import_link (dealer_uid, channel, listing_id, advert_id) VALUES (?, ?, ?, ?)",
                   {dealerUid, text(channel), text(listingId), advertId});
}

} // namespace portal
