// Photos within the upload run: the big file of each new or changed photo
// goes up, photos deleted locally or of withdrawn owners are deleted on the
// portal. The server makes its own smaller versions.
#include "portal/upload.h"

#include "core/td.h"
#include "core/textformat.h"
#include "core/tquery.h"
#include "core/ts.h"
#include "portal/tfupdate.h"
#include "records/photostore.h"

#include <QFileInfo>

namespace {

// The photos of a group with their owner's portal identifier and flag
// string; the owner joined so that photos whose owner is gone are included.
QString photoSelection(PortalUpload::Owner owner, int group)
{
    // The owner decides the photo table, the owner table and the flag column, and whether the
    // state check uses wStateCar or wStatePart.
    const bool car = owner == PortalUpload::Owner::Vehicle;
    // An owner waiting for its deletion on the portal gets no photos there.
    const QString ownerLive = car ? QStringLiteral(" AND coalesce(o.wStateCar, 0) <> 99")
                                  : QStringLiteral(" AND coalesce(o.wStatePart, 0) <> 99");
    QString where;
    // Any group other than New, Changed and Deleted falls to the default, which is the
    // withdrawn-owner selection.
    switch (group) {
    case PortalUpload::New:
        where = QStringLiteral("coalesce(o.wID, '') <> '' AND coalesce(f.fwID, '') = '' AND coalesce(f.fwStateImg, 0) <> 99") +
                ownerLive;
        break;
    case PortalUpload::Changed:
        where = QStringLiteral("coalesce(o.wID, '') <> '' AND f.fwStateImg = 2") + ownerLive;
        break;
    // This condition stands alone, without the owner-state filter, so photos of an owner in state
    // 99 are still picked up for deletion.
    case PortalUpload::Deleted:
        // Deleted locally, or the owner row is gone.
        where = car ? QStringLiteral("o.cID IS NULL OR f.fwStateImg = 99") : QStringLiteral("o.pID IS NULL OR f.fwStateImg = 99");
        break;
    default:
        // Photos of an owner that is no longer on the portal; a photo waiting
        // for its deletion stays the deletion's.
        where = (car ? QStringLiteral("o.cID IS NOT NULL") : QStringLiteral("o.pID IS NOT NULL")) +
                QStringLiteral(" AND coalesce(o.wID, '') = '' AND coalesce(f.fwID, '') <> '' AND coalesce(f.fwStateImg, 0) <> 99");
        break;
    }
    // Photos are ordered by owner, each owner's main photo first (fMain DESC), then by identifier.
    if (car)
        return QStringLiteral("SELECT f.*, o.wID AS ownerWID, o.cMagazine AS ownerFlags FROM tFoto f "
                              "LEFT JOIN tCars o ON o.cID = f.fCar WHERE ") +
               where + QStringLiteral(" ORDER BY f.fCar, f.fMain DESC, f.fID");
    return QStringLiteral("SELECT f.*, o.wID AS ownerWID, o.pMagazine AS ownerFlags FROM tPartsFoto f "
                          "LEFT JOIN tParts o ON o.pID = f.fPID WHERE ") +
           where + QStringLiteral(" ORDER BY f.fPID, f.fMain DESC, f.fFoto");
}

// Indexed by group - 1 in sendPhotos, so the four headings follow the groups from New to Withdrawn
// in that order.
const char *const kHeadings[] = {"xCom.SendFotoNew", "xCom.SendFotoUpdate", "xCom.SendFotoDelete", "xCom.SendFotoDeleteWeb"};

QString ownerField(PortalUpload::Owner owner)
{
    return owner == PortalUpload::Owner::Vehicle ? QStringLiteral("fCar") : QStringLiteral("fPID");
}

QString photoTable(PortalUpload::Owner owner)
{
    return owner == PortalUpload::Owner::Vehicle ? QStringLiteral("tFoto") : QStringLiteral("tPartsFoto");
}

} // namespace

void PortalUpload::sendPhotos(Owner owner, int group)
{
    // A lost connection or a group outside New..Withdrawn sends nothing and logs nothing.
    if (m_connectionLost || group < New || group > Withdrawn)
        return;
    TfUpdate &c = *m_s.client;
    TQuery q(m_s.td, QStringLiteral("tUpd"), TD::connectionName(TD::Main));
    q.prepare(photoSelection(owner, group));
    if (!m_s.td->openQuery(q))
        return;
    // The count drives the progress display and decides whether the heading and closing lines are
    // logged at all.
    const int count = q.recordCount();
    if (count > 0)
        c.logStep(text(kHeadings[group - 1]), 0);
    const bool car = owner == Owner::Vehicle;
    int number = 0;
    // The loop stops as soon as the connection is lost; the rows not reached still match the
    // selection and are handled in a later run.
    for (q.first(); !q.eof() && !m_connectionLost; q.next()) {
        progress(++number, count);
        // The owner's local identifier, the photo name and the owner's update flag are set as
        // client values for each row before it is handled.
        c.setSpe(car ? QStringLiteral("mycID") : QStringLiteral("myPID"), q.text(ownerField(owner)));
        c.setSpe(QStringLiteral("myfID"), q.text(QStringLiteral("fFoto")));
        c.setSpe(car ? QStringLiteral("updateCars") : QStringLiteral("updateParts"), QStringLiteral("1"));
        switch (group) {
        case New:
        case Changed: photoUpload(owner, q); break;
        case Deleted: photoDelete(owner, q, true); break;
        // Withdrawn photos keep their local row; only their portal link is cleared.
        default: photoDelete(owner, q, false); break;
        }
    }
    progressEnd();
    if (count > 0)
        c.logStep(text("xCom.SendFotoEnd"), 0);
}

int PortalUpload::waitingPhotos(Owner owner) const
{
    int count = 0;
    // The waiting count is the sum of the four groups' counts, each counted as a subquery over the
    // same selection that sendPhotos uses.
    for (int group = New; group <= Withdrawn; ++group)
        count += m_s.td->scalar(QStringLiteral("SELECT count(*) FROM (") + photoSelection(owner, group) + ')').toInt();
    return count;
}

void PortalUpload::photoUpload(Owner owner, const TQuery &row)
{
    TfUpdate &c = *m_s.client;
    const QString ownerId = row.text(ownerField(owner));
    const QString foto = row.text(QStringLiteral("fFoto"));
    const QString fwID = row.text(QStringLiteral("fwID"));
    const QString table = photoTable(owner);
    const QString thisPhoto = QStringLiteral(" WHERE ") + ownerField(owner) + QStringLiteral(" = ? AND fFoto = ?");
    const QString big = text("xCom.FotoSendBig");
    c.logStep(QStringLiteral("%1: %2").arg(big, text("xCom.FotoSendStateSending")), 1);

    // Vehicle photos share one folder, while part photos have a folder for each part.
    const QString folder = owner == Owner::Vehicle ? photos::vehicleFolder() : photos::partFotoFolder(ownerId);
    const QString file = photos::bigFileName(folder, foto);
    if (file.isEmpty()) {
        // A name that cannot be a file of the photo folder: the row stays as it is.
        c.logStep(QStringLiteral("%1: %2").arg(big, text("xCom.FotoSendStateError")), -1);
        c.logDetail(fmt(text("xCom.FotoNameBad"), foto), 0);
        return;
    }
    // A missing file never reaches the portal. State 99 moves a known photo into the Deleted
    // selection and out of New and Changed.
    if (!QFileInfo(file).isFile()) {
        c.logStep(QStringLiteral("%1: %2").arg(big, text("xCom.FotoSendStateNotExist")), -1);
        c.logDetail(fmt(text("xCom.FotoSendBigNotExist"), QFileInfo(file).fileName()), 0);
        // Known to the portal: deleted there by the deletions of this run. Unknown: the row goes.
        const bool ok = fwID.isEmpty()
                            ? localChange({{QStringLiteral("DELETE FROM ") + table + thisPhoto, {ownerId, foto}}})
                            : localChange({{QStringLiteral("UPDATE ") + table +
                                                QStringLiteral(" SET fwStateImg = 99, fwDel = 'NoExist'") + thisPhoto,
                                            {ownerId, foto}}});
        if (!ok)
            c.logDetail(text("xCom.LocalChangeFail"), 1);
        return;
    }

    // img_upload carries iid before uid.
    c.requestClear();
    c.requestSet(QStringLiteral("command"), QStringLiteral("img_upload"));
    c.requestSet(QStringLiteral("tid"), c.spe(QStringLiteral("tid")));
    c.requestSet(QStringLiteral("iid"), fwID);
    c.requestSet(QStringLiteral("uid"), c.spe(QStringLiteral("uid")));
    c.requestSet(QStringLiteral("cid"), row.text(QStringLiteral("ownerWID")));
    // The status is "0" followed by fMain, so a main photo with fMain 1 is sent as "01".
    c.requestSet(QStringLiteral("status"), QStringLiteral("0") + QString::number(row.toInt(QStringLiteral("fMain"))));
    // The photo name 12 is sent as "12B.jpg".
    c.requestSet(QStringLiteral("imgname"), foto + QStringLiteral("B.jpg"));

    QString why;
    QString iid;
    // Confirmation needs both a successful post of the file and a positive result; a malformed iid
    // in the answer then also counts as a refusal.
    bool confirmed = post(file) && resultOk();
    if (confirmed) {
        bool bad = false;
        iid = answerId(QStringLiteral("iid"), &bad);
        if (bad) {
            confirmed = false;
            why = fmt(text("xCom.AnswerIdBad"), QStringLiteral("iid"));
        } else if (iid.isEmpty()) {
            // A new photo without its identifier cannot be linked; a changed one keeps the one it has.
            if (fwID.isEmpty()) {
                confirmed = false;
                why = fmt(text("xCom.AnswerIdMissing"), QStringLiteral("iid"));
            }
            // For a changed photo the identifier it already has is kept. A new photo ends with an
            // empty iid, but confirmed is already false then.
            iid = fwID;
        }
    }
    // fwID now set takes the row out of New, and state 0 takes it out of Changed, so the photo is
    // not sent again unless it changes.
    if (confirmed &&
        !localChange({{QStringLiteral("UPDATE ") + table +
                           QStringLiteral(" SET fwID = ?, fSendB = 'U', fwStateImg = 0, fSendDate = ?") + thisPhoto,
                       {iid, now(), ownerId, foto}}})) {
        confirmed = false;
        why = text("xCom.LocalChangeFail");
    }
    if (!confirmed) {
        c.logStep(QStringLiteral("%1: %2").arg(big, text("xCom.FotoSendStateError")), -1);
        c.logDetail(fmt(text("xCom.FotoSendBigFail"), QFileInfo(file).fileName()), 0);
        // When no reason of its own was found, the reason kept in m_refusal is logged instead.
        if (why.isEmpty())
            why = m_refusal;
        if (!why.isEmpty())
            c.logDetail(why, 1);
        return;
    }
    c.logStep(QStringLiteral("%1: %2").arg(big, text("xCom.FotoSendStateOK")), -1);
}

void PortalUpload::photoDelete(Owner owner, const TQuery &row, bool removeRow)
{
    TfUpdate &c = *m_s.client;
    const QString ownerId = row.text(ownerField(owner));
    const QString foto = row.text(QStringLiteral("fFoto"));
    const QString fwID = row.text(QStringLiteral("fwID"));
    const QString table = photoTable(owner);
    const QString thisPhoto = QStringLiteral(" WHERE ") + ownerField(owner) + QStringLiteral(" = ? AND fFoto = ?");
    // With noUpdateSwitch set, local rows stay untouched but the step still counts as done.
    // Otherwise removeRow decides between deleting the row and clearing its send marks and portal
    // identifier.
    const auto change = [&]() {
        if (c.noUpdateSwitch())
            return true;
        if (removeRow)
            return localChange({{QStringLiteral("DELETE FROM ") + table + thisPhoto, {ownerId, foto}}});
        return localChange({{QStringLiteral("UPDATE ") + table +
                                 QStringLiteral(" SET fSendB = '', fSendS = '', fwID = '', fwStateImg = 0") + thisPhoto,
                             {ownerId, foto}}});
    };
    c.logStep(text("xCom.FotoDelete"), 1);
    // Only a row that is to be removed can skip the portal; a withdrawn photo always has an fwID,
    // by its selection.
    if (removeRow && fwID.isEmpty()) {
        // Never reached the portal: there is nothing to delete there.
        if (change())
            c.logStep(text("xCom.FotoDeleteOk"), -1);
        else
            c.logDetail(text("xCom.LocalChangeFail"), 1);
        return;
    }
    beginRequest(QStringLiteral("img_delete"));
    // The owner's portal identifier goes as cid for a vehicle and as pid for a part.
    c.requestSet(owner == Owner::Vehicle ? QStringLiteral("cid") : QStringLiteral("pid"), row.text(QStringLiteral("ownerWID")));
    c.requestSet(QStringLiteral("iid"), fwID);
    // A photo the portal does not know is deleted there already.
    const bool posted = post(QString(), true);
    const bool confirmed = posted && (resultOk() || answerUnknown());
    // change() runs only after a confirmed answer, so a refused deletion leaves the row as it was,
    // and it is selected again next time.
    if (!confirmed || !change()) {
        c.logStep(text("xCom.FotoDeleteFail"), -1);
        c.logDetail(fmt(text("xCom.FotoDeleteFail"), foto), 0);
        // The detail tells a local failure from the portal's refusal.
        c.logDetail(confirmed ? text("xCom.LocalChangeFail") : m_refusal, 1);
        return;
    }
    c.logStep(text("xCom.FotoDeleteOk"), -1);
}
