/*
 * Sends the local vehicle and part records to the portal through the TfUpdate client and brings
 * the local tables in line with the answers. connectStages hangs functions on the client's stages,
 * and each record stage walks four groups in order: new, changed, deleted and withdrawn. The
 * groups are chosen by carSelection and partSelection, and every row goes to a send, delete or
 * withdraw method. Every request starts with beginRequest and goes out through post, which counts
 * sent and refused records in the client's tally and sets m_connectionLost when there is no
 * answer, stopping the remaining loops. Confirmed answers are written back with localChange, which
 * runs its statements in one transaction.
 */
#include "portal/upload.h"

#include "core/td.h"
#include "core/textformat.h"
#include "core/tfloginfo.h"
#include "core/tquery.h"
#include "core/ts.h"
#include "portal/carfieldnames.h"
#include "portal/tfupdate.h"
#include "records/tcar.h"
#include "records/tpart.h"

#include <QRegularExpression>

namespace {

// The name of the TQuery that each send loop opens.
const QString kSendQuery = QStringLiteral("tUpd");

// The vehicle selections; a state compared here never matches an empty state.
QString carSelection(int group)
{
    // The groups are told apart by three things: a '1' anywhere in cMagazine, a portal link in
    // wID, and the state. For example, a linked vehicle in no magazine with state 2 is withdrawn,
    // not changed.
    QString where;
    switch (group) {
    case PortalUpload::New:
        where = QStringLiteral("instr(cMagazine, '1') > 0 AND coalesce(wID, '') = '' AND wStateCar <> 99");
        break;
    case PortalUpload::Changed:
        where = QStringLiteral("instr(cMagazine, '1') > 0 AND coalesce(wID, '') <> '' AND wStateCar = 2");
        break;
    case PortalUpload::Deleted:
        where = QStringLiteral("wStateCar = 99");
        break;
    default:
        // A vehicle waiting for its deletion is the deletion's, never withdrawn.
        where = QStringLiteral("instr(cMagazine, '1') = 0 AND coalesce(wID, '') <> '' AND coalesce(wStateCar, 0) <> 99");
        break;
    }
    // A fixed order, so a run handles the records in the same sequence each time.
    return QStringLiteral("SELECT * FROM tCars WHERE ") + where + QStringLiteral(" ORDER BY cAID");
}

QString partSelection(int group)
{
    QString where;
    switch (group) {
    case PortalUpload::New:
        where = QStringLiteral("instr(pMagazine, '1') > 0 AND coalesce(wID, '') = '' AND wStatePart <> 99");
        break;
    case PortalUpload::Changed:
        where = QStringLiteral("instr(pMagazine, '1') > 0 AND coalesce(wID, '') <> '' AND wStatePart = 2");
        break;
    case PortalUpload::Deleted:
        where = QStringLiteral("wStatePart = 99");
        break;
    default:
        where = QStringLiteral("instr(pMagazine, '1') = 0 AND coalesce(wID, '') <> '' AND coalesce(wStatePart, 0) <> 99");
        break;
    }
    return QStringLiteral("SELECT * FROM tParts WHERE ") + where + QStringLiteral(" ORDER BY rowid");
}

// These are indexed by group - 1 for groups New through Withdrawn, so the four entries must follow
// that order.
const char *const kCarHeadings[] = {"xCom.SendCarNew", "xCom.SendCarUpdate", "xCom.SendCarDelete", "xCom.SendCarDeleteWeb"};
const char *const kPartHeadings[] = {"xCom.SendPartNew", "xCom.SendPartUpdate", "xCom.SendPartDelete",
                                     "xCom.SendPartDeleteWeb"};

} // namespace

// Hands the field tables to the client once, so requestAddMapped can use them for every record.
PortalUpload::PortalUpload(const Services &services) : m_s(services)
{
    m_s.client->valCar = carMapping();
    m_s.client->valPart = partMapping();
}

const QStringList &PortalUpload::carMapping()
{
    return carWireFields();
}

const QStringList &PortalUpload::partMapping()
{
    // The right-hand names are tParts columns (pID, wID and pMagazine appear in the selections).
    // The left-hand names include pid, which partSend also sets and reads from the answer.
    static const QStringList table = {
        "id=pID", "pid=wID", "katID=pKatID", "sign=pSign", "sign_type=pSignMod", "signid=pSignID",
        "activate=pDateMake", "price=pPrice", "price_old=pPriceOld", "price_dea=pOperation", "currency=pPriceV",
        "price_type=pPriceTypT", "price_des=pPriceDes", "state=pState", "desc=pDescription",
        "hidden_note=pNoteHidden", "magazine=pMagazine", "index_num=pIdent", "isImp=sImp"};
    return table;
}

// Connects the start hook, the waiting count, and the record and photo stages for vehicles and
// parts. The placement stages are not connected here, and uploadRun skips stages without a
// function.
void PortalUpload::connectStages()
{
    TfUpdate &c = *m_s.client;
    c.runStarting = [this] { beginRun(); };
    c.waitingCount = [this] { return waitingCount(); };
    c.setStage(TfUpdate::Stage::CarRecords, [this] {
        for (int group = New; group <= Withdrawn; ++group)
            sendCars(group);
    });
    c.setStage(TfUpdate::Stage::CarPhotos, [this] {
        for (int group = New; group <= Withdrawn; ++group)
            sendPhotos(Owner::Vehicle, group);
    });
    c.setStage(TfUpdate::Stage::PartRecords, [this] {
        for (int group = New; group <= Withdrawn; ++group)
            sendParts(group);
    });
    c.setStage(TfUpdate::Stage::PartPhotos, [this] {
        for (int group = New; group <= Withdrawn; ++group)
            sendPhotos(Owner::Part, group);
    });
}

// ---------------------------------------------------------------- helpers

QString PortalUpload::text(const char *key) const
{
    return m_s.ts->getText(QString::fromLatin1(key));
}

QString PortalUpload::now() const
{
    return m_s.ts->formatSqlDateTime(m_s.client->now());
}

void PortalUpload::progress(int number, int count) const
{
    // Shows "number / count" in progress bar 2, for example "3 / 10"; without a log window it does
    // nothing.
    if (m_s.logInfo)
        m_s.logInfo->setProgressBar(2, true, QStringLiteral("%d / %d"), number, count);
}

void PortalUpload::progressEnd() const
{
    if (m_s.logInfo)
        m_s.logInfo->setProgressBar(2, false);
}

// Every upload request starts empty and carries the tid and uid that login set.
void PortalUpload::beginRequest(const QString &command)
{
    TfUpdate &c = *m_s.client;
    c.requestClear();
    c.requestSet(QStringLiteral("command"), command);
    c.requestSet(QStringLiteral("tid"), c.spe(QStringLiteral("tid")));
    c.requestSet(QStringLiteral("uid"), c.spe(QStringLiteral("uid")));
}

// Returns false when no answer was received; otherwise true, even when the portal refused. Result
// 0 counts as sent. Result 107 is left uncounted when unknownHandled is set, for the caller to
// handle. Any other result counts as refused and keeps its reason in m_refusal.
bool PortalUpload::post(const QString &file, bool unknownHandled)
{
    TfUpdate &c = *m_s.client;
    // Cleared on every call, so a reason from an earlier record is never shown for this one.
    m_refusal.clear();
    const int sent = c.postCommand(TfUpdate::Kind::Command, file);
    // 99 means no answer at all; other results besides 1 also return false, but without marking
    // the connection lost.
    if (sent == 99) {
        // No answer at all: what follows would fail the same way, each with its
        // own message. It keeps its state and goes out with the next run.
        m_connectionLost = true;
        c.runTally.reason(c.lastFailure());
        c.logStep(text("xCom.UploadConnectionLost"), 0);
        c.logDetail(text("xCom.UploadConnectionLost"), 0);
    }
    if (sent != 1)
        return false;
    if (resultOk()) {
        ++c.runTally.sent;
    } else if (!(unknownHandled && answerUnknown())) {
        ++c.runTally.refused;
        m_refusal = refusalReason();
        c.runTally.reason(m_refusal);
    }
    return true;
}

// Result 107, which the send, delete and withdraw methods treat as the portal not knowing the
// record.
bool PortalUpload::answerUnknown() const
{
    return m_s.client->answerValue(QStringLiteral("result")) == QLatin1String("107");
}

// Example: result 108 with limit "50" gives the over-limit text with 50; a non-numeric limit gives
// the other over-limit text with the portal's message. Any other code is shown together with the
// message.
QString PortalUpload::refusalReason() const
{
    const TfUpdate &c = *m_s.client;
    const QString result = c.answerValue(QStringLiteral("result"));
    const QString message = c.answerValue(QStringLiteral("message"));
    if (result == QLatin1String("108")) {
        bool number = false;
        const int limit = c.answerValue(QStringLiteral("limit")).toInt(&number);
        return number ? fmt(text("xCom.ReasonOverLimit"), limit) : fmt(text("xCom.ReasonOverLimitText"), message);
    }
    return fmt(text("xCom.ReasonRefused"), result, message);
}

// Counts every record in all four groups of both tables, each selection wrapped as a subquery, and
// adds the waiting photos of both owners.
int PortalUpload::waitingCount() const
{
    int count = 0;
    for (int group = New; group <= Withdrawn; ++group) {
        count += m_s.td->scalar(QStringLiteral("SELECT count(*) FROM (") + carSelection(group) + ')').toInt();
        count += m_s.td->scalar(QStringLiteral("SELECT count(*) FROM (") + partSelection(group) + ')').toInt();
    }
    return count + waitingPhotos(Owner::Vehicle) + waitingPhotos(Owner::Part);
}

bool PortalUpload::resultOk() const
{
    return m_s.client->answerValue(QStringLiteral("result")) == QLatin1String("0");
}

// Example: "A12_3" is returned as it is, and "<html>" or a 26-character word sets bad and returns
// empty. An empty answer is not bad; it returns empty with bad false, and the callers treat that
// as missing.
QString PortalUpload::answerId(const QString &name, bool *bad) const
{
    // The portal's identifiers are short plain words; anything else (an error
    // page, a broken answer) is never stored as a record's link.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]{1,25}$"));
    const QString id = m_s.client->answerValue(name).trimmed();
    *bad = !id.isEmpty() && !plain.match(id).hasMatch();
    return *bad ? QString() : id;
}

// transaction() tells whether this call opened the transaction. When it did, the statements are
// committed or all rolled back together. When a transaction was already open, it only reports
// success and leaves the commit to whoever opened it. It stops at the first failing statement.
bool PortalUpload::localChange(const QList<QPair<QString, QVariantList>> &statements)
{
    TD &td = *m_s.td;
    const bool own = td.transaction();
    bool ok = true;
    for (const auto &[sql, values] : statements) {
        if (!td.exec(sql, values)) {
            ok = false;
            break;
        }
    }
    if (own) {
        if (ok && td.commit())
            return true;
        td.rollback();
        return false;
    }
    return ok;
}

// The main photo with the lowest fID (for parts, fFoto); none gives an empty string.
QString PortalUpload::mainPhotoId(Owner owner, const QString &ownerId) const
{
    const QString sql = owner == Owner::Vehicle
                            ? QStringLiteral("SELECT fwID FROM tFoto WHERE fCar = ? AND fMain = 1 ORDER BY fID LIMIT 1")
                            : QStringLiteral("SELECT fwID FROM tPartsFoto WHERE fPID = ? AND fMain = 1 ORDER BY fFoto LIMIT 1");
    const QVariant v = m_s.td->scalar(sql, {ownerId});
    return v.isNull() ? QString() : v.toString();
}

// One "id|valueId|value;" per parameter row, in rowid order; for example, rows (3, 7, x) and (5,
// empty, y) give "3|7|x;5||y;". If the query cannot open, the result is empty.
QString PortalUpload::partParams(const QString &pID) const
{
    TQuery q(m_s.td, QStringLiteral("tUpdParams"), TD::connectionName(TD::Main));
    q.prepare(QStringLiteral("SELECT ppPrmID, ppPrmValID, ppPrmVal FROM tPartsParam WHERE ppID = ? ORDER BY rowid"), {pID});
    QString out;
    if (!m_s.td->openQuery(q))
        return out;
    for (q.first(); !q.eof(); q.next())
        out += QStringLiteral("%1|%2|%3;").arg(q.text(QStringLiteral("ppPrmID")), q.text(QStringLiteral("ppPrmValID")),
                                              q.text(QStringLiteral("ppPrmVal")));
    return out;
}

// The record and its photos lose their links in one transaction, or none of them do.
bool PortalUpload::unlinkCar(const QString &cID)
{
    // Photos lose their links too: they go up again under the new advert.
    return localChange({{QStringLiteral("UPDATE tCars SET wID = '' WHERE cID = ?"), {cID}},
                        {QStringLiteral("UPDATE tFoto SET fSendB = '', fSendS = '', fwID = '' WHERE fCar = ?"), {cID}}});
}

bool PortalUpload::unlinkPart(const QString &pID)
{
    return localChange({{QStringLiteral("UPDATE tParts SET wID = '' WHERE pID = ?"), {pID}},
                        {QStringLiteral("UPDATE tPartsFoto SET fSendB = '', fSendS = '', fwID = '' WHERE fPID = ?"), {pID}}});
}

// ---------------------------------------------------------------- vehicles

void PortalUpload::sendCars(int group)
{
    // Does nothing once the connection is lost or for a group outside New to Withdrawn.
    if (m_connectionLost || group < New || group > Withdrawn)
        return;
    TfUpdate &c = *m_s.client;
    TQuery q(m_s.td, kSendQuery, TD::connectionName(TD::Main));
    q.prepare(carSelection(group));
    if (!m_s.td->openQuery(q))
        return;
    // The count feeds the progress bar, and the heading and end lines are logged only when the
    // group has records.
    const int count = q.recordCount();
    if (count > 0)
        c.logStep(text(kCarHeadings[group - 1]), 0);
    int number = 0;
    // A connection loss ends any group. A full portal (m_carsFull, set by a 108 answer to an add)
    // ends only the new group, so changes, deletions and withdrawals still go out.
    for (q.first(); !q.eof() && !m_connectionLost && !(group == New && m_carsFull); q.next()) {
        progress(++number, count);
        c.setSpe(QStringLiteral("mycID"), q.text(QStringLiteral("cID")));
        // Marks vehicles as handled for closeTransaction, even when this record then fails.
        c.setSpe(QStringLiteral("updateCars"), QStringLiteral("1"));
        switch (group) {
        case New: carSend(q, Add); break;
        case Changed: carSend(q, Edit); break;
        case Deleted: carDelete(q); break;
        default: carWithdraw(q); break;
        }
    }
    progressEnd();
    if (count > 0)
        c.logStep(text("xCom.SendCarEnd"), 0);
}

// Sends one vehicle as rec_add or rec_edit and, on success, stores the portal's link with state 0
// and the send time. That takes the row out of the new and changed groups. An edit the portal does
// not know (107) unlinks the record and sends it again as an add. An add never takes that path, so
// it recurses at most once.
void PortalUpload::carSend(const TQuery &row, int kind)
{
    TfUpdate &c = *m_s.client;
    const QString cID = row.text(QStringLiteral("cID"));
    beginRequest(kind == Add ? QStringLiteral("rec_add") : QStringLiteral("rec_edit"));
    const QDateTime edited = row.dateTime(QStringLiteral("sDateEdit"));
    // The last edit time, in the same 15-character form as the tid; an invalid time is sent empty.
    c.requestSet(QStringLiteral("inserted"), edited.isValid() ? edited.toString(QStringLiteral("yyMMddHHmmsszzz")) : QString());
    c.requestSet(QStringLiteral("loc_ID"), m_s.ts->getSpec(QStringLiteral("appID")));
    c.requestAddMapped(c.valCar, &row);
    // Set after the mapped fields, so it replaces any link they carried.
    if (kind == Add)
        c.requestSet(QStringLiteral("cid"), QString()); // a record sent again as new carries no old link
    if (kind == Edit && row.toInt(QStringLiteral("cFoto")) > 0)
        c.requestSet(QStringLiteral("main_iid"), mainPhotoId(Owner::Vehicle, cID));
    c.logStep(text("xCom.CarSend"), 1);
    const auto fail = [&](const QString &why) {
        c.logStep(text("xCom.CarSendFail"), -1);
        c.logDetail(fmt(text(kind == Add ? "xCom.CarSendFailNew" : "xCom.CarSendFailUpdate"), cID), 0);
        if (!why.isEmpty())
            c.logDetail(why, 1);
    };
    // An edit passes true, so a 107 answer is not counted as refused and can be handled below.
    if (!post(QString(), kind == Edit)) {
        fail(QString());
        return;
    }
    if (kind == Edit && answerUnknown()) {
        // The portal lost the advert (restored from an older backup, say): the
        // record and its photos lose their links and go out as new now.
        c.logDetail(fmt(text("xCom.UnknownSentAsNew"), cID), 0);
        if (!unlinkCar(cID)) {
            fail(text("xCom.LocalChangeFail"));
            return;
        }
        carSend(row, Add);
        return;
    }
    bool bad = false;
    QString cid = answerId(QStringLiteral("cid"), &bad);
    // Only an add refused with 108 marks the portal as full for vehicles; m_refusal already holds
    // the reason from post.
    if (!resultOk()) {
        if (kind == Add && c.answerValue(QStringLiteral("result")) == QLatin1String("108"))
            m_carsFull = true;
        fail(m_refusal);
        return;
    }
    if (bad) {
        fail(fmt(text("xCom.AnswerIdBad"), QStringLiteral("cid")));
        return;
    }
    if (cid.isEmpty()) {
        // A new advert without its identifier cannot be linked; a changed one keeps the one it has.
        if (kind == Add) {
            fail(fmt(text("xCom.AnswerIdMissing"), QStringLiteral("cid")));
            return;
        }
        // An edit answered without a cid keeps the link it already has.
        cid = row.text(QStringLiteral("wID"));
    }
    if (!localChange({{QStringLiteral("UPDATE tCars SET wID = ?, wStateCar = 0, sDateWeb = ? WHERE cID = ?"), {cid, now(), cID}}})) {
        fail(text("xCom.LocalChangeFail"));
        return;
    }
    c.logStep(text("xCom.CarSendOk"), -1);
}

// A vehicle never linked to the portal is deleted only locally. A linked one is deleted on the
// portal first, and locally only after result 0 or 107. On a refusal or no answer the row is left
// as it is.
void PortalUpload::carDelete(const TQuery &row)
{
    TfUpdate &c = *m_s.client;
    const QString cID = row.text(QStringLiteral("cID"));
    const QString wID = row.text(QStringLiteral("wID"));
    if (wID.isEmpty()) {
        // Never on the portal: nothing to send.
        if (m_s.car->deleteCarFull(cID))
            c.logStep(text("xCom.CarDeleteOk"), 1);
        else
            c.logDetail(fmt(text("xCom.CarDeleteFail"), cID), 0);
        return;
    }
    c.logStep(text("xCom.CarDelete"), 1);
    beginRequest(QStringLiteral("rec_delete"));
    c.requestSet(QStringLiteral("cid"), wID);
    // Unknown to the portal: there is nothing to delete there.
    const bool posted = post(QString(), true);
    if (posted && answerUnknown())
        c.logDetail(fmt(text("xCom.UnknownDoneLocally"), cID), 0);
    else if (!posted || !resultOk()) {
        c.logStep(fmt(text("xCom.CarDeleteFail"), cID), -1);
        c.logDetail(fmt(text("xCom.CarDeleteFail"), cID), 0);
        if (!m_refusal.isEmpty())
            c.logDetail(m_refusal, 1);
        return;
    }
    if (!m_s.car->deleteCarFull(cID)) {
        c.logStep(fmt(text("xCom.CarDeleteFail"), cID), -1);
        c.logDetail(text("xCom.LocalChangeFail"), 1);
        return;
    }
    c.logStep(text("xCom.CarDeleteOk"), -1);
}

// Withdraws a linked vehicle that is in no magazine. After result 0 or 107, the record loses its
// link and state, and its photos lose their links and image state. That takes it out of the
// withdrawn group.
void PortalUpload::carWithdraw(const TQuery &row)
{
    TfUpdate &c = *m_s.client;
    const QString cID = row.text(QStringLiteral("cID"));
    c.logStep(text("xCom.CarDelete"), 1);
    beginRequest(QStringLiteral("rec_delete"));
    c.requestSet(QStringLiteral("cid"), row.text(QStringLiteral("wID")));
    // Unknown to the portal: withdrawn there already, only the link goes.
    const bool posted = post(QString(), true);
    if (posted && answerUnknown())
        c.logDetail(fmt(text("xCom.UnknownDoneLocally"), cID), 0);
    // Either answer confirms the vehicle is no longer on the portal, so the local change goes
    // ahead.
    const bool confirmed = posted && (resultOk() || answerUnknown());
    if (!confirmed || !localChange({{QStringLiteral("UPDATE tCars SET wStateCar = 0, sState = 0, wID = '' WHERE cID = ?"), {cID}},
                                    {QStringLiteral("UPDATE tFoto SET fSendB = '', fSendS = '', fwID = '', fwStateImg = 0 "
                                                    "WHERE fCar = ?"),
                                     {cID}}})) {
        c.logStep(fmt(text("xCom.CarDeleteFail"), cID), -1);
        c.logDetail(fmt(text("xCom.CarDeleteFail"), cID), 0);
        // A confirmed answer means the local change failed; otherwise the reason is the portal's
        // refusal, which is empty when there was no answer.
        c.logDetail(confirmed ? text("xCom.LocalChangeFail") : m_refusal, 1);
        return;
    }
    c.logStep(text("xCom.CarDeleteOk"), -1);
}

// ---------------------------------------------------------------- parts

void PortalUpload::sendParts(int group)
{
    // Same walk as sendCars over tParts, with m_partsFull ending only the new group.
    if (m_connectionLost || group < New || group > Withdrawn)
        return;
    TfUpdate &c = *m_s.client;
    TQuery q(m_s.td, kSendQuery, TD::connectionName(TD::Main));
    q.prepare(partSelection(group));
    if (!m_s.td->openQuery(q))
        return;
    const int count = q.recordCount();
    if (count > 0)
        c.logStep(text(kPartHeadings[group - 1]), 0);
    int number = 0;
    for (q.first(); !q.eof() && !m_connectionLost && !(group == New && m_partsFull); q.next()) {
        progress(++number, count);
        c.setSpe(QStringLiteral("myPID"), q.text(QStringLiteral("pID")));
        // Marks parts as handled for closeTransaction, even when this record then fails.
        c.setSpe(QStringLiteral("updateParts"), QStringLiteral("1"));
        switch (group) {
        case New: partSend(q, Add); break;
        case Changed: partSend(q, Edit); break;
        case Deleted: partDelete(q); break;
        default: partWithdraw(q); break;
        }
    }
    progressEnd();
    if (count > 0)
        c.logStep(text("xCom.SendPartEnd"), 0);
}

// Sends one part as part_add or part_edit with its parameters from partParams. The result is
// checked here before the pid is read. A 107 answer to an edit unlinks the part and its photos and
// sends it again as an add.
void PortalUpload::partSend(const TQuery &row, int kind)
{
    TfUpdate &c = *m_s.client;
    const QString pID = row.text(QStringLiteral("pID"));
    c.logStep(text("xCom.partSend"), 1);
    beginRequest(kind == Add ? QStringLiteral("part_add") : QStringLiteral("part_edit"));
    const QDateTime edited = row.dateTime(QStringLiteral("sDateEdit"));
    c.requestSet(QStringLiteral("inserted"), edited.isValid() ? edited.toString(QStringLiteral("yyMMddHHmmsszzz")) : QString());
    c.requestSet(QStringLiteral("loc_ID"), m_s.ts->getSpec(QStringLiteral("appID")));
    c.requestAddMapped(c.valPart, &row);
    if (kind == Add)
        c.requestSet(QStringLiteral("pid"), QString()); // a record sent again as new carries no old link
    // The parameter list is added to every request, so a part without parameters sends an empty
    // value.
    c.requestSet(QStringLiteral("part_params"), partParams(pID));
    if (kind == Edit && row.toInt(QStringLiteral("pFoto")) > 0)
        c.requestSet(QStringLiteral("main_iid"), mainPhotoId(Owner::Part, pID));
    const auto fail = [&](const QString &why) {
        c.logStep(text("xCom.CarSendFail"), -1);
        c.logDetail(fmt(text(kind == Add ? "xCom.partSendFailNew" : "xCom.partSendFailUpdate"), pID), 0);
        if (!why.isEmpty())
            c.logDetail(why, 1);
    };
    if (!post(QString(), kind == Edit)) {
        fail(QString());
        return;
    }
    if (kind == Edit && answerUnknown()) {
        c.logDetail(fmt(text("xCom.UnknownSentAsNew"), pID), 0);
        if (!unlinkPart(pID)) {
            fail(text("xCom.LocalChangeFail"));
            return;
        }
        partSend(row, Add);
        return;
    }
    // Only an add refused with 108 marks the portal as full for parts.
    if (!resultOk()) {
        if (kind == Add && c.answerValue(QStringLiteral("result")) == QLatin1String("108"))
            m_partsFull = true;
        fail(m_refusal);
        return;
    }
    bool bad = false;
    QString pid = answerId(QStringLiteral("pid"), &bad);
    if (bad) {
        fail(fmt(text("xCom.AnswerIdBad"), QStringLiteral("pid")));
        return;
    }
    if (pid.isEmpty()) {
        if (kind == Add) {
            fail(fmt(text("xCom.AnswerIdMissing"), QStringLiteral("pid")));
            return;
        }
        // An edit answered without a pid keeps the link it already has.
        pid = row.text(QStringLiteral("wID"));
    }
    // State 0 and a link take the part out of the new and changed groups.
    if (!localChange({{QStringLiteral("UPDATE tParts SET wID = ?, wStatePart = 0, sDateWeb = ? WHERE pID = ?"), {pid, now(), pID}}})) {
        fail(text("xCom.LocalChangeFail"));
        return;
    }
    c.logStep(text("xCom.partSendOk"), -1);
}

// A part never linked to the portal is deleted only locally. A linked one is deleted locally only
// after the portal answers 0 or 107.
void PortalUpload::partDelete(const TQuery &row)
{
    TfUpdate &c = *m_s.client;
    const QString pID = row.text(QStringLiteral("pID"));
    const QString wID = row.text(QStringLiteral("wID"));
    if (wID.isEmpty()) {
        if (m_s.part->deletePartFull(pID))
            c.logStep(text("xCom.CarDeleteOk"), 1);
        else
            c.logDetail(fmt(text("xCom.partDeleteFail"), pID), 0);
        return;
    }
    c.logStep(text("xCom.partDelete"), 1);
    beginRequest(QStringLiteral("part_delete"));
    c.requestSet(QStringLiteral("pid"), wID);
    const bool posted = post(QString(), true);
    if (posted && answerUnknown())
        c.logDetail(fmt(text("xCom.UnknownDoneLocally"), pID), 0);
    else if (!posted || !resultOk()) {
        c.logStep(fmt(text("xCom.partDeleteFail"), pID), -1);
        c.logDetail(fmt(text("xCom.partDeleteFail"), pID), 0);
        if (!m_refusal.isEmpty())
            c.logDetail(m_refusal, 1);
        return;
    }
    // The portal has already dropped the part here, so a failed local delete is logged as a local
    // change failure.
    if (!m_s.part->deletePartFull(pID)) {
        c.logStep(fmt(text("xCom.partDeleteFail"), pID), -1);
        c.logDetail(text("xCom.LocalChangeFail"), 1);
        return;
    }
    c.logStep(text("xCom.CarDeleteOk"), -1);
}

// As carWithdraw, for a linked part in no magazine: after result 0 or 107, the part and its photos
// lose their links and states.
void PortalUpload::partWithdraw(const TQuery &row)
{
    TfUpdate &c = *m_s.client;
    const QString pID = row.text(QStringLiteral("pID"));
    c.logStep(text("xCom.partDelete"), 1);
    beginRequest(QStringLiteral("part_delete"));
    c.requestSet(QStringLiteral("pid"), row.text(QStringLiteral("wID")));
    const bool posted = post(QString(), true);
    if (posted && answerUnknown())
        c.logDetail(fmt(text("xCom.UnknownDoneLocally"), pID), 0);
    const bool confirmed = posted && (resultOk() || answerUnknown());
    if (!confirmed || !localChange({{QStringLiteral("UPDATE tParts SET wStatePart = 0, sState = 0, wID = '' WHERE pID = ?"), {pID}},
                                    {QStringLiteral("UPDATE tPartsFoto SET fSendB = '', fSendS = '', fwID = '', fwStateImg = 0 "
                                                    "WHERE fPID = ?"),
                                     {pID}}})) {
        c.logStep(fmt(text("xCom.partDeleteFail"), pID), -1);
        c.logDetail(fmt(text("xCom.partDeleteFail"), pID), 0);
        // A confirmed answer means the local change failed; otherwise the portal's refusal is
        // shown, which is empty when there was no answer.
        c.logDetail(confirmed ? text("xCom.LocalChangeFail") : m_refusal, 1);
        return;
    }
    c.logStep(text("xCom.partDeleteOk"), -1);
}
