/*
 * Keeps the local codebooks of magazines, deadlines and modules in step with the portal, and sends
 * the local magazine placements of vehicles, parts and module cells up to it. Each codebook
 * download fills a Refresh description and hands it to refreshCodebook. That function posts a list
 * command, checks every line before writing anything, then replaces the rows in one transaction by
 * marking them, inserting or updating, and sweeping. Placement sends read local rows, skip any
 * whose identifiers or flags are not plain, and join the rest into an "id,values;" text.
 * postPlacements posts that text and then handles the badID and refused parts of the answer.
 * connectStages hooks the sends into the client's stages, and sendMagazinesNow runs them on their
 * own inside the client's transaction.
 */
#include "portal/magazines.h"

#include "core/td.h"
#include "core/textformat.h"
#include "core/tquery.h"
#include "core/ts.h"
#include "portal/tfupdate.h"
#include "records/tcar.h"

#include <QDate>
#include <QRegularExpression>
#include <QVariantList>

namespace {

// Keys of the portal's magazines, deadlines and modules, and the portal
// identifiers of adverts: plain words. They go into placement texts that are
// split at "," and ";", so nothing else is taken.
bool plainId(const QString &id)
{
    // One to forty letters, digits, underscores, dots or hyphens, so "M12_a" passes while "a,b",
    // "x;y" and an empty string fail.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]{1,40}$"));
    return plain.match(id).hasMatch();
}

bool flagString(const QString &flags)
{
    // Only the characters 0 and 1, one to thirty of them; the length is not compared with
    // carMaxInz here.
    static const QRegularExpression form(QStringLiteral("^[01]{1,30}$"));
    return form.match(flags).hasMatch();
}

// A number as the portal writes it, or nothing (read as 0).
bool numberOrEmpty(const QString &raw)
{
    // An optional sign, digits, and an optional fraction after a dot or comma: "-3,5" and "12."
    // pass, "1e3" fails. The value is trimmed first, so surrounding spaces are accepted.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+([.,][0-9]*)?$"));
    const QString t = raw.trimmed();
    return t.isEmpty() || number.match(t).hasMatch();
}

// One received line: its values by column, or why it cannot be stored.
struct Row {
    // keys holds the checked key values in keyNames order; values holds the columns in columnOrder
    // order and is bound before the keys in the update.
    QVariantList keys;
    QVariantList values;
};

} // namespace

PortalMagazines::PortalMagazines(const Services &services) : m_s(services) {}

QString PortalMagazines::text(const char *key) const
{
    return m_s.ts->getText(QString::fromLatin1(key));
}

QString PortalMagazines::sqlDate(const QString &shown) const
{
    // Reads "dd.mm.yyyy" by fixed positions (day at 0, month at 3, year at 6), so "07.03.2024"
    // becomes 7 March 2024 at midnight, formatted by ts. A date QDate rejects, such as
    // "31.02.2024", gives an empty result.
    const QString t = shown.trimmed();
    if (t.isEmpty())
        return {};
    const auto part = [&t](int from, int length) {
        bool ok = false;
        const int n = t.mid(from, length).toInt(&ok);
        // A part that does not read as a number counts as 1.
        return ok ? n : 1;
    };
    const QDate day(part(6, 4), part(3, 2), part(0, 2));
    if (!day.isValid())
        return {};
    return m_s.ts->formatSqlDateTime(QDateTime(day, QTime(0, 0)));
}

// ---------------------------------------------------------------- codebooks

namespace {

// What one codebook refresh needs: its command, its log keys, how a line is
// read and how the rows are replaced.
struct Refresh {
    const char *command;
    // When set, the session value uid goes with the request.
    bool withUid;
    const char *sendKey, *noDataKey, *countKey, *okKey;
    // The log level used by logStep when no lines arrived.
    int noDataLevel;
    QString mark;                 // marks the rows a refresh replaces
    QString insert;               // inserts the row of a line when missing (keys twice)
    QString update;               // sets the columns (values, then keys)
    QString sweep;                // deletes what is still marked
    QStringList keyNames;         // answer names of the keys
    QStringList numberNames;      // answer names read as numbers
    QStringList textNames;        // answer names read as text
    QStringList dateNames;        // answer names of "dd.mm.yyyy" dates
    QStringList columnOrder;      // the answer names in the order of the update's values
};

} // namespace

// Returns -1 when the request failed, a line was not sound, or storing failed; 0 when the request
// succeeded but sent no lines; otherwise the number of rows stored. self supplies sqlDate and text
// resolves log keys.
static int refreshCodebook(const Refresh &r, TfUpdate &c, TD &td, const PortalMagazines &self,
                           const std::function<QString(const char *)> &text)
{
    c.logStep(text(r.sendKey), 1);
    c.requestClear();
    c.requestSet(QStringLiteral("command"), QString::fromLatin1(r.command));
    if (r.withUid)
        c.requestSet(QStringLiteral("uid"), c.spe(QStringLiteral("uid")));
    const int sent = c.postCommand(TfUpdate::Kind::List);
    // Lines are taken only when postCommand returned 1; any other result is treated as no data.
    const QList<QByteArray> lines = sent == 1 ? c.answerLines() : QList<QByteArray>();
    if (lines.isEmpty()) {
        c.logStep(text(r.noDataKey), r.noDataLevel);
        if (sent != 1)
            c.logDetail(text(r.noDataKey), 1);
        // The local rows are untouched in both cases; only the return value tells an empty answer
        // from a failed request.
        return sent == 1 ? 0 : -1;
    }
    // Every line is read before anything is written: one line that is not
    // sound (a refusal, a cut answer) and the old copy stays whole.
    QList<Row> rows;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // decodeAnswer makes this line the one that the following answerValue calls read, so it
        // has to come first.
        c.decodeAnswer(lines.at(i));
        Row row;
        QString fault;
        for (const QString &key : r.keyNames) {
            const QString id = c.answerValue(key).trimmed();
            // The line is still read to its end, so fault names the last unsound value found.
            if (!plainId(id))
                fault = key;
            row.keys << id;
        }
        for (const QString &name : r.columnOrder) {
            if (r.numberNames.contains(name)) {
                if (!numberOrEmpty(c.answerValue(name)))
                    fault = name;
                QString n = c.answerValue(name, true);
                // A decimal comma becomes a dot and the value is truncated to a whole number:
                // "12,7" gives 12, and an empty value gives 0.
                n.replace(QLatin1Char(','), QLatin1Char('.'));
                row.values << qint64(n.toDouble());
            } else if (r.dateNames.contains(name)) {
                const QString shown = c.answerValue(name);
                const QString date = self.sqlDate(shown);
                // A non-empty date that does not parse is a fault; an empty one is stored as an
                // empty string.
                if (date.isEmpty() && !shown.trimmed().isEmpty())
                    fault = name;
                row.values << date;
            } else {
                row.values << c.answerValue(name);
            }
        }
        if (!fault.isEmpty()) {
            c.logStep(text("xCom.MagazineLineBad"), -1);
            // The line number in the log is counted from 1.
            c.logDetail(fmt(text("xCom.MagazineLineBad"), QString::fromLatin1(r.command), int(i + 1), fault), 1);
            return -1;
        }
        rows << row;
    }
    c.logStep(fmt(QStringLiteral("%s %d"), text(r.countKey), int(rows.size())), -1);
    if (!td.transaction())
        return -1;
    // Marking first means any row the answer no longer names keeps its mark, and the sweep then
    // deletes it.
    bool ok = td.exec(r.mark);
    for (const Row &row : std::as_const(rows)) {
        if (!ok)
            break;
        // Binding follows the placeholders: the insert takes the keys twice (for the new row and
        // for NOT EXISTS), and the update takes the values and then the keys. The update also
        // clears the mark.
        ok = td.exec(r.insert, row.keys + row.keys) && td.exec(r.update, row.values + row.keys);
    }
    ok = ok && td.exec(r.sweep);
    // Any failure rolls back the whole refresh, so the old copy stays whole.
    if (!ok || !td.commit()) {
        td.rollback();
        c.logStep(text("xCom.MagazineStoreFail"), -1);
        c.logDetail(fmt(text("xCom.MagazineStoreFail"), QString::fromLatin1(r.command)), 1);
        return -1;
    }
    c.logStep(text(r.okKey), -1);
    return int(rows.size());
}

int PortalMagazines::downloadMagazines()
{
    Refresh r{};
    r.command = "getmagazines";
    r.withUid = false;
    r.sendKey = "xCom.MagazineSend";
    r.noDataKey = "xCom.MagazineDataNo";
    r.countKey = "xCom.MagazineCount";
    r.okKey = "xCom.MagazineDataOk";
    r.noDataLevel = 1;
    // The portal's own row (position 1) is never replaced.
    r.mark = QStringLiteral("UPDATE cMag SET magSel = 'X' WHERE coalesce(magPos, 0) <> 1");
    // magID is the only key; the row is created empty and filled by the update.
    r.insert = QStringLiteral("INSERT INTO cMag (magID) SELECT ? WHERE NOT EXISTS (SELECT 1 FROM cMag WHERE magID = ?)");
    r.update = QStringLiteral("UPDATE cMag SET magName = ?, magPos = ?, magOrder = ?, magTyp = ?, magCars = ?, "
                              "magView = ?, magSel = '' WHERE magID = ?");
    r.sweep = QStringLiteral("DELETE FROM cMag WHERE magSel = 'X'");
    r.keyNames = {QStringLiteral("mid")};
    // The values map in columnOrder order: name to magName, pos to magPos, sorder to magOrder,
    // deadline to magTyp, magcars to magCars and visible to magView.
    r.numberNames = {QStringLiteral("pos"), QStringLiteral("sorder"), QStringLiteral("deadline"), QStringLiteral("magcars"),
                     QStringLiteral("visible")};
    r.columnOrder = {QStringLiteral("name"),     QStringLiteral("pos"),     QStringLiteral("sorder"),
                     QStringLiteral("deadline"), QStringLiteral("magcars"), QStringLiteral("visible")};
    return refreshCodebook(r, *m_s.client, *m_s.td, *this, [this](const char *k) { return text(k); });
}

int PortalMagazines::downloadDeadlines()
{
    Refresh r{};
    r.command = "getdeadlines";
    r.withUid = true;
    r.sendKey = "xCom.DeadlinesSend";
    r.noDataKey = "xCom.DeadlinesDataNo";
    r.countKey = "xCom.DeadlinesCount";
    r.okKey = "xCom.DeadlinesDataOk";
    r.noDataLevel = -1;
    // Only type-0 rows (deadlines) are marked, because cMagMod also holds module rows of types 1
    // and 2.
    r.mark = QStringLiteral("UPDATE cMagMod SET uzSel = 'X' WHERE uzTyp = 0");
    // The keys mid and did are bound once for the insert and again for NOT EXISTS.
    r.insert = QStringLiteral("INSERT INTO cMagMod (uzMag, uzID, uzTyp) SELECT ?, ?, 0 WHERE NOT EXISTS "
                              "(SELECT 1 FROM cMagMod WHERE uzMag = ? AND uzID = ? AND uzTyp = 0)");
    r.update = QStringLiteral("UPDATE cMagMod SET uzName = ?, uzDateOD = ?, uzDateDO = ?, uzCars = ?, uzState = ?, "
                              "uzSel = '' WHERE uzMag = ? AND uzID = ? AND uzTyp = 0");
    r.sweep = QStringLiteral("DELETE FROM cMagMod WHERE uzTyp = 0 AND uzSel = 'X'");
    r.keyNames = {QStringLiteral("mid"), QStringLiteral("did")};
    r.numberNames = {QStringLiteral("ads"), QStringLiteral("status")};
    r.dateNames = {QStringLiteral("datef"), QStringLiteral("datet")};
    r.columnOrder = {QStringLiteral("name"), QStringLiteral("datef"), QStringLiteral("datet"), QStringLiteral("ads"),
                     QStringLiteral("status")};
    return refreshCodebook(r, *m_s.client, *m_s.td, *this, [this](const char *k) { return text(k); });
}

int PortalMagazines::downloadModules()
{
    Refresh r{};
    r.command = "getmodules";
    r.withUid = true;
    r.sendKey = "xCom.ModulesSend";
    r.noDataKey = "xCom.ModulesDataNo";
    r.countKey = "xCom.ModulesCount";
    r.okKey = "xCom.ModulesDataOk";
    r.noDataLevel = -1;
    r.mark = QStringLiteral("UPDATE cMagMod SET uzSel = 'X' WHERE uzTyp = 1");
    // A local module (type 2) of the same keys becomes the portal's.
    r.insert = QStringLiteral("INSERT INTO cMagMod (uzMag, uzID, uzMod, uzTyp) SELECT ?, ?, ?, 1 WHERE NOT EXISTS "
                              "(SELECT 1 FROM cMagMod WHERE uzMag = ? AND uzID = ? AND uzMod = ?)");
    r.update = QStringLiteral("UPDATE cMagMod SET uzName = ?, uzDateOD = ?, uzDateDO = ?, uzCars = ?, uzState = ?, "
                              "uzMat = ?, uzImage = ?, uzRx = ?, uzRy = ?, uzTyp = 1, uzSel = '' "
                              "WHERE uzMag = ? AND uzID = ? AND uzMod = ?");
    // A local type-2 row whose keys arrive is not inserted again; the update turns it into type 1.
    // So every type-2 row left at the sweep has no counterpart on the portal and is deleted.
    r.sweep = QStringLiteral("DELETE FROM cMagMod WHERE (uzTyp = 1 AND uzSel = 'X') OR uzTyp = 2");
    r.keyNames = {QStringLiteral("mid"), QStringLiteral("did"), QStringLiteral("oid")};
    r.numberNames = {QStringLiteral("ads"), QStringLiteral("status"), QStringLiteral("adsw"), QStringLiteral("adsh")};
    r.dateNames = {QStringLiteral("datef"), QStringLiteral("datet")};
    // Bound in this order to uzName, uzDateOD, uzDateDO, uzCars, uzState, uzMat, uzImage, uzRx and
    // uzRy, followed by the three keys.
    r.columnOrder = {QStringLiteral("name"),   QStringLiteral("datef"),     QStringLiteral("datet"),
                     QStringLiteral("ads"),    QStringLiteral("status"),    QStringLiteral("adsmatrix"),
                     QStringLiteral("adsbg"),  QStringLiteral("adsw"),      QStringLiteral("adsh")};
    return refreshCodebook(r, *m_s.client, *m_s.td, *this, [this](const char *k) { return text(k); });
}

void PortalMagazines::downloadAll()
{
    // The three refreshes run in this order and their results are ignored, so one failure does not
    // stop the others.
    downloadMagazines();
    downloadDeadlines();
    downloadModules();
}

// ---------------------------------------------------------------- placements

void PortalMagazines::connectStages()
{
    TfUpdate &c = *m_s.client;
    // The vehicle stage sends the vehicle flags and then the module cells; the part stage sends
    // only part flags.
    c.setStage(TfUpdate::Stage::CarPlacements, [this] {
        sendCarPlacements();
        sendModulePlacements();
    });
    c.setStage(TfUpdate::Stage::PartPlacements, [this] { sendPartPlacements(); });
}

bool PortalMagazines::sendCarPlacements()
{
    return sendFlags(Owner::Vehicle);
}

bool PortalMagazines::sendPartPlacements()
{
    return sendFlags(Owner::Part);
}

bool PortalMagazines::sendFlags(Owner owner)
{
    // A stopped run sends nothing and reports false.
    if (stopped())
        return false;
    TfUpdate &c = *m_s.client;
    const bool vehicle = owner == Owner::Vehicle;
    // carMaxInz sets the length of the all-zero flag string. Rows equal to it have no magazine
    // chosen and are not sent; with the default of 15, that is fifteen zeros.
    int length = m_s.ts->getSpecInt(QStringLiteral("carMaxInz"));
    if (length <= 0)
        length = 15;
    const QString none(length, QLatin1Char('0'));
    // Only rows that have a portal link (wID) and a flag string other than all zeros are sent.
    const QString sql = vehicle ? QStringLiteral("SELECT wID, cMagazine AS flags FROM tCars WHERE cMagazine IS NOT NULL "
                                                 "AND cMagazine <> ? AND coalesce(wID, '') <> '' ORDER BY cAID")
                                : QStringLiteral("SELECT wID, pMagazine AS flags FROM tParts WHERE pMagazine IS NOT NULL "
                                                 "AND pMagazine <> ? AND coalesce(wID, '') <> '' ORDER BY rowid");
    TQuery q(m_s.td, QStringLiteral("tUpdMag"), TD::connectionName(TD::Main));
    q.prepare(sql, {none});
    if (!m_s.td->openQuery(q))
        return false;
    c.logStep(text("xCom.AdvertisingPrepare"), 0);
    QString items;
    QStringList ids;
    for (q.first(); !q.eof(); q.next()) {
        const QString wID = q.text(QStringLiteral("wID")).trimmed();
        const QString flags = q.text(QStringLiteral("flags"));
        // A link or flag string of another form would break the text apart.
        if (!plainId(wID) || !flagString(flags)) {
            c.logDetail(fmt(text("xCom.PlacementSkipped"), wID.left(40), flags.left(30)), 1);
            continue;
        }
        // Each item looks like "W123,0101;". ids keeps what was sent so that badID entries can be
        // checked against it.
        items += QStringLiteral("%1,%2;").arg(wID, flags);
        ids << wID;
    }
    m_s.td->closeQuery(q);
    // For vehicles, true is passed as mayDelete, so unknown vehicles may be deleted; parts are
    // never deleted this way.
    return postPlacements(vehicle ? QStringLiteral("magazine_update") : QStringLiteral("part_magazine_update"),
                          QStringLiteral("magazines"), items, int(ids.size()), ids, owner, vehicle);
}

bool PortalMagazines::sendModulePlacements()
{
    if (stopped())
        return false;
    TfUpdate &c = *m_s.client;
    // The placements in active modules; EXISTS, so a module kept twice (the
    // portal's and a local copy) does not send its cells twice.
    TQuery q(m_s.td, QStringLiteral("tUpdMag"), TD::connectionName(TD::Main));
    // The LEFT JOIN keeps cells with no vehicle, which go up with an empty wID.
    q.prepare(QStringLiteral(
        "SELECT coalesce(c.wID, '') AS wID, a.auMag, a.auUzID, a.auModID, a.auCPos FROM cMagCars a "
        "LEFT JOIN tCars c ON c.cID = a.auCID WHERE EXISTS (SELECT 1 FROM cMagMod m WHERE m.uzMag = a.auMag "
        "AND m.uzID = a.auUzID AND m.uzMod = a.auModID AND m.uzState = 1) ORDER BY a.rowid"));
    if (!m_s.td->openQuery(q))
        return false;
    c.logStep(text("xCom.AdvertisingPrepare"), 0);
    QString items;
    QStringList ids;
    int count = 0;
    for (q.first(); !q.eof(); q.next()) {
        const QString wID = q.text(QStringLiteral("wID")).trimmed();
        const QStringList keys{q.text(QStringLiteral("auMag")), q.text(QStringLiteral("auUzID")),
                               q.text(QStringLiteral("auModID")), q.text(QStringLiteral("auCPos"))};
        // An empty wID is accepted (an empty cell), but all four keys, including the position,
        // must be plain.
        bool sound = wID.isEmpty() || plainId(wID);
        for (const QString &k : keys)
            sound = sound && plainId(k);
        if (!sound) {
            c.logDetail(fmt(text("xCom.PlacementSkipped"), wID.left(40), keys.join(QLatin1Char(',')).left(80)), 1);
            continue;
        }
        // Items look like "W1,M1,D2,O3,4;", or ",M1,D2,O3,4;" for an empty cell.
        items += QStringLiteral("%1,%2;").arg(wID, keys.join(QLatin1Char(',')));
        // ids lists each non-empty vehicle link once, for the badID check.
        if (!wID.isEmpty() && !ids.contains(wID))
            ids << wID;
        ++count;
    }
    m_s.td->closeQuery(q);
    // mayDelete is false, so an unknown vehicle named by a module answer is unlinked, never
    // deleted.
    return postPlacements(QStringLiteral("module_update"), QStringLiteral("modules"), items, count, ids, Owner::Vehicle,
                          false);
}

bool PortalMagazines::postPlacements(const QString &command, const QString &name, const QString &items, int count,
                                     const QStringList &sentIds, Owner owner, bool mayDelete)
{
    TfUpdate &c = *m_s.client;
    // m_lastText keeps the text of the last post, whether it succeeded or not.
    m_lastText = items;
    c.logStep(fmt(QStringLiteral("%s %d"), text("xCom.AdvertisingCount"), count), -1);
    c.requestClear();
    c.requestSet(QStringLiteral("command"), command);
    c.requestSet(QStringLiteral("tid"), c.spe(QStringLiteral("tid")));
    c.requestSet(QStringLiteral("uid"), c.spe(QStringLiteral("uid")));
    c.requestSet(name, items);
    const int sent = c.postCommand(TfUpdate::Kind::CommandClosed);
    // Success needs both a returned 1 and a result field of exactly "0".
    if (sent != 1 || c.answerValue(QStringLiteral("result")) != QLatin1String("0")) {
        // Nothing changes here; the next run sends them all again.
        c.logStep(text("xCom.AdvertisingSendFail"), 1);
        c.logDetail(text("xCom.AdvertisingSendFail"), 0);
        const QString why = sent == 1 ? fmt(text("xCom.ReasonRefused"), c.answerValue(QStringLiteral("result")),
                                            c.answerValue(QStringLiteral("message")))
                                      : c.lastFailure();
        if (!why.isEmpty())
            c.logDetail(why, 1);
        // A post that returned 0 is logged but not counted in the run tally.
        if (sent != 0) {
            ++c.runTally.refused;
            c.runTally.reason(why.isEmpty() ? text("xCom.AdvertisingSendFail") : why);
        }
        return false;
    }
    // badID is a ";"-separated list of identifiers; refused is a list of "id,reason;" entries.
    const QString bad = c.answerValue(QStringLiteral("badID"));
    const QString refused = c.answerValue(QStringLiteral("refused"));
    if (!bad.trimmed().isEmpty())
        forgetUnknown(bad, sentIds, owner, mayDelete);
    if (!refused.trimmed().isEmpty())
        logRefused(refused);
    c.logStep(text("xCom.AdvertisingSendOk"), -1);
    return true;
}

void PortalMagazines::forgetUnknown(const QString &badIds, const QStringList &sentIds, Owner owner, bool mayDelete)
{
    TfUpdate &c = *m_s.client;
    TD &td = *m_s.td;
    const bool vehicle = owner == Owner::Vehicle;
    // Only what this post named: an empty entry or one never sent touches nothing.
    QStringList ids;
    for (const QString &entry : badIds.split(QLatin1Char(';'))) {
        const QString id = entry.trimmed();
        // Duplicates are dropped, so "W1;W1;" unlinks W1 once.
        if (id.isEmpty() || ids.contains(id))
            continue;
        if (!sentIds.contains(id)) {
            c.logDetail(fmt(text("xCom.BadIdNotSent"), id.left(40)), 1);
            continue;
        }
        ids << id;
    }
    if (ids.isEmpty())
        return;
    const QString table = vehicle ? QStringLiteral("tCars") : QStringLiteral("tParts");
    for (const QString &id : std::as_const(ids)) {
        // Several local records sharing one link are only logged here; all of them are handled
        // below.
        const int rows = td.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE wID = ?").arg(table), {id}).toInt();
        if (rows > 1)
            c.logDetail(fmt(text("xCom.BadIdSeveral"), id, rows), 1);
    }
    // Deletion happens only for vehicles, when mayDelete is set, a car object is present and the
    // setting brenloApp is "1"; otherwise the records are unlinked.
    if (vehicle && mayDelete && m_s.car && m_s.ts->getSetting(QStringLiteral("brenloApp")).trimmed() == QLatin1String("1")) {
        const int deleted = m_s.car->deleteCarsByWebIds(ids.join(QLatin1Char(';')));
        c.logDetail(fmt(text("xCom.BadIdDeleted"), deleted, ids.join(QStringLiteral(", "))), 1);
        return;
    }
    // The records go up as new with the next run, their photos with them.
    const QString owners = vehicle ? QStringLiteral("UPDATE tCars SET wID = '' WHERE wID = ?")
                                   : QStringLiteral("UPDATE tParts SET wID = '' WHERE wID = ?");
    const QString photos =
        vehicle ? QStringLiteral("UPDATE tFoto SET fSendB = '', fSendS = '', fwID = '' WHERE fCar IN "
                                 "(SELECT cID FROM tCars WHERE wID = ?)")
                : QStringLiteral("UPDATE tPartsFoto SET fSendB = '', fSendS = '', fwID = '' WHERE fPID IN "
                                 "(SELECT pID FROM tParts WHERE wID = ?)");
    // When no transaction could be started here, the statements run without one and nothing is
    // committed or rolled back.
    const bool own = td.transaction();
    bool ok = true;
    for (const QString &id : std::as_const(ids))
        ok = ok && td.exec(photos, {id}) && td.exec(owners, {id});
    if (own) {
        if (!ok || !td.commit()) {
            td.rollback();
            ok = false;
        }
    }
    c.logDetail(fmt(text(ok ? "xCom.BadIdUnlinked" : "xCom.LocalChangeFail"), ids.join(QStringLiteral(", "))), 1);
}

QString PortalMagazines::reasonText(const QString &word) const
{
    // Known reason words map to text keys; any other word is shown as given, cut to 60 characters.
    static const std::pair<const char *, const char *> known[] = {
        {"magazine", "xCom.PlacementMagazine"}, {"closed", "xCom.PlacementClosed"}, {"limit", "xCom.PlacementLimit"},
        {"cell", "xCom.PlacementCell"},         {"taken", "xCom.PlacementTaken"},   {"duplicate", "xCom.PlacementTwice"}};
    for (const auto &[w, key] : known)
        if (word == QLatin1String(w))
            return text(key);
    return word.left(60);
}

void PortalMagazines::logRefused(const QString &refused)
{
    TfUpdate &c = *m_s.client;
    int count = 0;
    for (const QString &entry : refused.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Everything after the first comma is the reason: "W7,limit" gives the identifier W7 and
        // the text of xCom.PlacementLimit.
        const QString id = entry.section(QLatin1Char(','), 0, 0).trimmed();
        const QString why = reasonText(entry.section(QLatin1Char(','), 1).trimmed());
        c.logDetail(fmt(text("xCom.PlacementRefused"), id.left(40), why), 1);
        c.runTally.reason(fmt(text("xCom.PlacementRefusedWhy"), why));
        ++count;
    }
    // With no entries, the tally and the step log stay as they were.
    if (count == 0)
        return;
    c.runTally.refused += count;
    c.logStep(fmt(text("xCom.PlacementRefusedCount"), count), 0);
}

bool PortalMagazines::sendMagazinesNow()
{
    TfUpdate &c = *m_s.client;
    // The transaction must open with result 1. The tally is reset so it covers only this run.
    if (c.openTransaction() != 1)
        return false;
    c.runTally = {};
    // Module flags are recomputed before any flags are read for sending.
    c.recomputeModuleFlags();
    if (m_s.ts->getSpec(QStringLiteral("comLogin")) == QLatin1String("1")) {
        sendCarPlacements();
        sendModulePlacements();
    }
    // comLogin is read again after the sends, and the transaction is closed only when it is still
    // "1".
    if (m_s.ts->getSpec(QStringLiteral("comLogin")) == QLatin1String("1"))
        c.closeTransaction();
    // runFinished is called when set, and true is returned even if a send failed.
    if (c.runFinished)
        c.runFinished();
    return true;
}
