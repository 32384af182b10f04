#include "portal/download.h"

#include "core/td.h"
#include "core/textformat.h"
#include "core/tfloginfo.h"
#include "portal/portalwire.h"
#include "portal/tfupdate.h"
#include "records/photostore.h"
#include "records/tcar.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Received record -> tCars: field, answer name, read as a number.
struct FieldMap {
    const char *field;
    const char *name;
    bool numeric;
};
const FieldMap kCarFields[] = {
    {"cUID", "uid", false},          {"cType", "type", false},          {"cTypeGrp", "type_grp", false},
    {"cSign", "sign", false},        {"cSignID", "signid", false},      {"cSignMod", "sign_type", false},
    {"cSignType", "sign_desc", false}, {"cSignSke", "skelet", false},   {"cDateMake", "activate", false},
    {"cCons", "cons", true},         {"cCapacity", "capacity", true},   {"cPower", "power", true},
    {"cPowerV", "kw_ps", false},     {"cKM", "km", false},              {"cKMV", "km_mil", false},
    {"cSeats", "seats", true},       {"cDoors", "doors_num", true},     {"cColor", "color", false},
    {"cColorMet", "metal", false},   {"cFuel", "fuel", false},          {"cPriceTyp", "lease", false},
    {"cPrice", "price", true},       {"cPriceOld", "price_old", true},  {"cOperation", "price_dea", true},
    {"cPriceV", "currency", false},  {"cPriceTypT", "price_type", false}, {"cPriceDes", "price_des", false},
    {"cLeasBase", "price_leas", true}, {"cLeasComp", "lease_gr", true}, {"cLeasAko", "acont", true},
    {"cLeasAnn", "annuity_n", true}, {"cLeasMon", "annuity_m", true},   {"cDescription", "desc", false},
    {"cNoteHidden", "hidden_note", false}, {"cIdent", "index_num", false}, {"cVin", "vin", false},
    {"sDateStop", "datestop", false}, {"cAccessorie", "accessorie", false}, {"cState", "state", false},
};

// A date of technical control or emission: blank-only or one character means none.
QString dateOrEmpty(const QString &value)
{
    return value.trimmed().size() < 2 ? QString() : value;
}

// A record line is name=value pairs separated by ";": every non-empty piece has a name and "=".
bool isNameValueLine(const QByteArray &line)
{
    int pairs = 0;
    for (const QByteArray &piece : line.split(';')) {
        if (piece.trimmed().isEmpty())
            continue;
        if (piece.indexOf('=') <= 0)
            return false;
        ++pairs;
    }
    return pairs > 0;
}

} // namespace

PortalDownload::PortalDownload(const Services &services) : m_s(services) {}

bool PortalDownload::isOwnCarId(const QString &id)
{
    static const QRegularExpression own(QStringLiteral("^c[0-9]{1,30}$"));
    return own.match(id).hasMatch();
}

bool PortalDownload::isPortalId(const QString &id)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]{1,25}$"));
    return plain.match(id).hasMatch();
}

QString PortalDownload::text(const char *key) const
{
    return m_s.ts->getText(QString::fromLatin1(key));
}

QString PortalDownload::now() const
{
    return m_s.ts->formatSqlDateTime(m_s.client->now());
}

QString PortalDownload::value(const NameValueList &record, const QString &name, bool numeric) const
{
    return portal::answerValueClean(record.value(name), numeric);
}

QString PortalDownload::codeName(const char *table, const char *keyField, const char *nameField, const QString &key) const
{
    const QVariant v = m_s.td->scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                          .arg(QLatin1String(nameField), QLatin1String(table), QLatin1String(keyField)),
                                      {key});
    return v.isNull() ? QString() : v.toString();
}

void PortalDownload::bar(int number, int index, int count) const
{
    if (m_s.logInfo)
        m_s.logInfo->setProgressBar(number, true, QStringLiteral("%d / %d"), index, count);
}

void PortalDownload::barEnd(int number) const
{
    if (m_s.logInfo)
        m_s.logInfo->setProgressBar(number, false);
}

// ---------------------------------------------------------------- the record

bool PortalDownload::writeCarRecord(const NameValueList &record, const QString &cID, bool isNew)
{
    QStringList sets;
    QVariantList values;
    const auto set = [&](const QString &field, const QVariant &v) {
        sets << field + QStringLiteral(" = ?");
        values << v;
    };
    for (const FieldMap &f : kCarFields)
        set(QLatin1String(f.field), value(record, QLatin1String(f.name), f.numeric));
    const QString currency = value(record, QStringLiteral("currency"));
    set(QStringLiteral("cPriceT"), codeName("cCurrency", "curValue", "curName", currency));
    set(QStringLiteral("cPowerT"), codeName("cPower", "aValue", "aName", value(record, QStringLiteral("kw_ps"))));
    set(QStringLiteral("cKMT"), codeName("cSpeed", "aValue", "aName", value(record, QStringLiteral("km_mil"))));
    QString colorText = value(record, QStringLiteral("color_desc"));
    if (colorText.isEmpty())
        colorText = codeName("cColor", "aValue", "aName", value(record, QStringLiteral("color")));
    set(QStringLiteral("cColorT"), colorText);
    set(QStringLiteral("cDateTech"), dateOrEmpty(value(record, QStringLiteral("md_control"))));
    set(QStringLiteral("cDateEmis"), dateOrEmpty(value(record, QStringLiteral("emission"))));
    QString magazine = value(record, QStringLiteral("magazine"));
    if (magazine.isEmpty() || magazine == QLatin1String("000000000000000"))
        magazine = QStringLiteral("100000000000000");
    set(QStringLiteral("cMagazine"), magazine);
    const QString moment = now();
    if (isNew)
        set(QStringLiteral("sDateIn"), moment);
    set(QStringLiteral("sDateEdit"), moment);
    // The photo counts come from the vehicle's photo rows: a new vehicle has
    // none until its photos are written, an existing one keeps those it has.
    set(QStringLiteral("cFoto"), m_s.td->scalar(QStringLiteral("SELECT count(*) FROM tFoto WHERE fCar = ?"), {cID}).toInt());
    const QVariant main = m_s.td->scalar(
        QStringLiteral("SELECT fFoto FROM tFoto WHERE fCar = ? ORDER BY fMain DESC, fID LIMIT 1"), {cID});
    set(QStringLiteral("cFotoMain"), main.isNull() ? QString() : main.toString());
    set(QStringLiteral("wStateCar"), 0);
    set(QStringLiteral("wStateImg"), 0);
    set(QStringLiteral("sState"), QStringLiteral("1"));
    set(QStringLiteral("sSelect"), QString());
    set(QStringLiteral("sSrc"), QStringLiteral("W"));
    set(QStringLiteral("wID"), value(record, QStringLiteral("cid")));
    values << cID;
    return m_s.td->exec(QStringLiteral("UPDATE tCars SET ") + sets.join(QStringLiteral(", ")) +
                            QStringLiteral(" WHERE cID = ?"),
                        values);
}

// ---------------------------------------------------------------- photos

bool PortalDownload::fetchBigPhoto(const QString &iid, const QString &bigFile)
{
    TfUpdate &c = *m_s.client;
    // Every value goes in percent-encoded: a "&" or "#" in an identifier
    // never becomes a parameter or a fragment of its own.
    const auto encoded = [](const QString &v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    QUrl address(c.spe(QStringLiteral("imgImageBig")));
    address.setQuery(QStringLiteral("uid=%1&iid=%2&tid=%3")
                         .arg(encoded(c.spe(QStringLiteral("uid"))), encoded(iid), encoded(c.spe(QStringLiteral("tid")))),
                     QUrl::StrictMode);
    // Fetched beside the big file and put in its place only when it is a
    // picture of sensible size, so a bad answer never replaces a good photo.
    const QString part = bigFile.left(bigFile.size() - 4) + QStringLiteral(".part.jpg");
    QFile::remove(part);
    if (!c.fetchFile(address, part))
        return false;
    const qint64 size = QFileInfo(part).size();
    const bool fits = size > 0 && size <= kMaxPhotoBytes && !QImage(part).isNull();
    if (!fits || (QFile::exists(bigFile) && !QFile::remove(bigFile)) || !QFile::rename(part, bigFile)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

QList<PortalDownload::Photo> PortalDownload::downloadPhotos(const QString &images, bool rewrite)
{
    static const QRegularExpression plainStem(QStringLiteral("^[A-Za-z0-9_-]{1,100}$"));
    TfUpdate &c = *m_s.client;
    QList<Photo> out;
    const QString dir = photos::vehicleFolder();
    if (dir.isEmpty() || !photos::ensureFolder(dir))
        return out;
    const QStringList items = images.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (int i = 0; i < items.size(); ++i) {
        bar(3, i + 1, int(items.size()));
        const QStringList fields = items.at(i).split(QLatin1Char('*'));
        const QString iid = fields.value(0).trimmed();
        const QString name = fields.value(2).trimmed();
        if (iid.isEmpty())
            continue;
        if (!name.endsWith(QLatin1String("B.jpg"), Qt::CaseInsensitive)) {
            c.logDetail(fmt(text("xCom.FotoDownNameBad"), name), 1);
            continue;
        }
        const QString stem = name.left(name.size() - 5);
        if (!plainStem.match(stem).hasMatch() || !isPortalId(iid)) {
            c.logDetail(fmt(text("xCom.FotoDownNameBad"), name), 1);
            continue;
        }
        // Stored as the program names its files, whatever the case of the portal's extension.
        const QString big = photos::bigFileName(dir, stem);
        const QString small = photos::smallFileName(dir, stem);
        bool present = false;
        bool makeSmall = false;
        if (!rewrite && QFile::exists(big)) {
            present = true;
            makeSmall = !QFile::exists(small);
        } else {
            c.logStep(text("xCom.FotoBigMake"), -1);
            if (fetchBigPhoto(iid, big)) {
                present = true;
                makeSmall = true;
            } else {
                c.logDetail(fmt(text("xCom.FotoFetchFail"), name), 1);
                present = QFile::exists(small);
            }
        }
        if (makeSmall) {
            c.logStep(text("xCom.FotoSmResize"), -1);
            QString error;
            const QImage picture(big);
            if (picture.isNull() ||
                photos::fotoSave(picture, photos::KindSmall, stem, dir, photos::smallQuality(),
                                 photos::kSmallCanvas.height(), photos::kSmallCanvas.width(), &error)
                    .isNull())
                c.logDetail(fmt(text("xCom.FotoSmallFail"), name), 1);
        }
        if (present)
            out << Photo{stem, iid};
    }
    barEnd(3);
    return out;
}

bool PortalDownload::writePhotoRows(const QString &cID, const QList<Photo> &list)
{
    TD &td = *m_s.td;
    if (!td.exec(QStringLiteral("DELETE FROM tFoto WHERE fCar = ?"), {cID}))
        return false;
    const QString moment = now();
    for (int i = 0; i < list.size(); ++i) {
        if (!td.exec(QStringLiteral("INSERT INTO tFoto (fCar, fDate, fFoto, fMain, fwID, fwStateImg, fSendB, fSendS, "
                                    "fSendDate) VALUES (?, ?, ?, ?, ?, 0, '', 'D', ?)"),
                     {cID, moment, list.at(i).stem, i == 0 ? 1 : 0, list.at(i).iid, moment}))
            return false;
    }
    return td.exec(QStringLiteral("UPDATE tCars SET cFoto = ?, cFotoMain = ? WHERE cID = ?"),
                   {int(list.size()), list.isEmpty() ? QString() : list.first().stem, cID});
}

// ---------------------------------------------------------------- edited vehicles

int PortalDownload::fetchEditedCar(const QString &cid, int number)
{
    TfUpdate &c = *m_s.client;
    c.requestClear();
    c.requestSet(QStringLiteral("command"), QStringLiteral("geteditedcarbyid"));
    c.requestSet(QStringLiteral("uid"), c.spe(QStringLiteral("uid")));
    c.requestSet(QStringLiteral("cid"), cid);
    if (c.postCommand(TfUpdate::Kind::List) != 1)
        return -1;
    const QList<QByteArray> lines = c.answerLines();
    if (lines.isEmpty())
        return 0;
    const auto skip = [&](const char *why) {
        c.logDetail(fmt(text("xCom.CarRecordBad"), cid, text(why)), 1);
        return 0;
    };
    const QByteArray &line = lines.first();
    if (lines.size() != 1 || !isNameValueLine(line))
        return skip("xCom.CarRecordNotPairs");
    NameValueList record;
    if (!portal::decodeAnswer(line, record).isEmpty())
        return skip("xCom.CarRecordNotDecoded");
    if (!record.contains(QStringLiteral("cid")) && record.contains(QStringLiteral("result")))
        return -1; // the portal refused or failed: no record came, so it counts as a failed fetch
    if (value(record, QStringLiteral("cid")) != cid)
        return skip("xCom.CarRecordOtherCid");

    TD &td = *m_s.td;
    const QVariant found = td.scalar(QStringLiteral("SELECT cID FROM tCars WHERE wID = ? ORDER BY cAID LIMIT 1"), {cid});
    const bool isNew = found.isNull();
    QList<Photo> photoList;
    const QString images = value(record, QStringLiteral("images"));
    if (isNew && !images.isEmpty()) {
        // The files first: rows are written only with the record, all at once.
        c.logStep(fmt(QStringLiteral("%s %d"), text("xCom.FotoUpdate"), number), -1);
        photoList = downloadPhotos(images, true);
    }
    // A record that cannot be stored locally is no bad answer: it stops the
    // run like a failed fetch, so the portal keeps it for the next login.
    if (!td.transaction()) {
        skip("xCom.DownloadLocalFail");
        return -1;
    }
    QString cID = found.toString();
    bool ok = true;
    if (isNew) {
        c.logStep(fmt(QStringLiteral("%s %d"), text("xCom.CarInsert"), number), -1);
        const QString proposed = value(record, QStringLiteral("id"));
        const bool taken = isOwnCarId(proposed) &&
                           td.scalar(QStringLiteral("SELECT count(*) FROM tCars WHERE cID = ?"), {proposed}).toInt() > 0;
        cID = m_s.car->newCar(isOwnCarId(proposed) && !taken ? proposed : QString());
        ok = !cID.isEmpty();
    } else {
        c.logStep(fmt(QStringLiteral("%s %d"), text("xCom.CarUpdate"), number), -1);
    }
    ok = ok && (!isNew || writePhotoRows(cID, photoList)) && writeCarRecord(record, cID, isNew);
    if (!ok || !td.commit()) {
        td.rollback();
        skip("xCom.DownloadLocalFail");
        return -1;
    }
    return 1;
}

PortalDownload::EditedResult PortalDownload::downloadEditedCars()
{
    TfUpdate &c = *m_s.client;
    EditedResult result;
    c.logStep(text("xCom.CarDownload"), 1);
    c.requestClear();
    c.requestSet(QStringLiteral("command"), QStringLiteral("geteditedcars"));
    c.requestSet(QStringLiteral("uid"), c.spe(QStringLiteral("uid")));
    const bool answered = c.postCommand(TfUpdate::Kind::List) == 1;
    const QList<QByteArray> lines = answered ? c.answerLines() : QList<QByteArray>();
    if (lines.isEmpty()) {
        result.stopped = !answered;
        c.logStep(text("xCom.CarDownloadNo"), -1);
        return result;
    }
    result.listed = int(lines.size());
    c.logStep(fmt(QStringLiteral("%s %d"), text("xCom.CarCount"), result.listed), 2);
    for (int i = 0; i < lines.size(); ++i) {
        bar(2, i + 1, result.listed);
        const QString cid = QString::fromLatin1(lines.at(i)).trimmed();
        if (!isPortalId(cid)) {
            c.logDetail(fmt(text("xCom.CarRecordBad"), cid.left(40), text("xCom.CarIdBad")), 1);
            ++result.skipped;
            continue;
        }
        const int got = fetchEditedCar(cid, i + 1);
        if (got < 0) {
            // Whatever follows waits for the next login; nothing after it is acknowledged.
            result.stopped = true;
            c.logDetail(fmt(text("xCom.CarDownloadStopped"), cid), 1);
            break;
        }
        if (got == 1) {
            ++result.written;
            result.acknowledged = cid;
        } else {
            ++result.skipped;
        }
    }
    barEnd(2);
    if (!result.acknowledged.isEmpty()) {
        c.requestClear();
        c.requestSet(QStringLiteral("command"), QStringLiteral("geteditedcarbyid"));
        c.requestSet(QStringLiteral("uid"), c.spe(QStringLiteral("uid")));
        c.requestSet(QStringLiteral("cidack"), result.acknowledged);
        if (c.postCommand(TfUpdate::Kind::List) != 1)
            result.acknowledged.clear();
    }
    c.logStep(text("xCom.CarUpdateComplete"), 1);
    return result;
}
