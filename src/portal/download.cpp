/*
 * Brings portal records into the local tables in two passes. The edited-vehicle pass,
 * downloadEditedCars, asks for a list of portal ids, fetches each through fetchEditedCar, then
 * acknowledges the last one written. The full restore, downloadAll, asks for every record of a
 * kind, writes each line through restoreRecord, then unlinks the local records the portal did not
 * deliver. For a record, photo files are fetched by downloadPhotos before a transaction writes its
 * photo rows (writePhotoRows) and its table row (writeCarRecord or writePartRecord), so a failure
 * rolls back all the rows together. Kind supplies the table, field and log-text names for each
 * owner kind.
 */
#include "portal/download.h"

#include "core/td.h"
#include "core/textformat.h"
#include "core/tfloginfo.h"
#include "platform/imageio.h"
#include "portal/portalwire.h"
#include "portal/tfupdate.h"
#include "records/photostore.h"
#include "records/recordid.h"
#include "records/tcar.h"
#include "records/tpart.h"
#include "core/tquery.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <cmath>
#include <future>
#include <vector>

namespace {

// Received record -> tCars: field, answer name, read as a number.
struct FieldMap {
    // field is the local column; name is the key in the decoded answer; numeric routes the value
    // through numberClean and numberValue in fieldValue.
    const char *field;
    const char *name;
    bool numeric;
};
// Each entry becomes one "column = ?" of writeCarRecord's UPDATE. The columns derived from
// codebooks or from fixed rules (cPriceT, cColorT, cDateTech, cDateEmis, cMagazine and the state
// columns) are set after this loop.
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
    {"sImp", "isImp", false},
};

// Received record -> tParts.
const FieldMap kPartFields[] = {
    {"pUID", "uid", false},          {"pType", "type", false},          {"pKatID", "katid", false},
    {"pSign", "sign", false},        {"pSignID", "signid", false},      {"pSignMod", "sign_type", false},
    {"pDateMake", "activate", false}, {"pPriceTyp", "lease", false},    {"pPrice", "price", true},
    {"pPriceOld", "price_old", true}, {"pOperation", "price_dea", true}, {"pPriceV", "currency", false},
    {"pPriceTypT", "price_type", false}, {"pPriceDes", "price_des", false}, {"pDescription", "desc", false},
    {"pNoteHidden", "hidden_note", false}, {"pIdent", "index_num", false}, {"pState", "state", false},
    {"sImp", "isImp", false},
};

// A record deleted locally whose deletion still waits for the portal.
constexpr int kStateDeleted = 99;

// A number field as the column keeps it: the cleaned text ("8,7") read as a
// number, whole numbers as integers; an empty value stays empty (NULL).
QVariant numberValue(const QString &cleaned)
{
    // An empty value yields a null QVariant, which binds as SQL NULL rather than 0.
    if (cleaned.isEmpty())
        return QVariant();
    bool ok = false;
    // A decimal comma is read as a point: "8,7" becomes 8.7. Text that is no number, such as
    // "abc", gives NULL.
    const double v = QString(cleaned).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        return QVariant();
    // A whole value within ±1e15 is stored as an integer ("12" gives qint64 12). The bound keeps
    // the cast to qint64 in range. Anything else, such as 8.7 or 2e20, stays a double.
    if (v == double(qint64(v)) && std::abs(v) < 1e15)
        return QVariant(qint64(v));
    return QVariant(v);
}

// A flag string of magazines: empty or all "0" means the portal's default.
QString magazineFlags(const QString &value)
{
    // Only the empty string and exactly fifteen zeros are replaced. Any other text, including a
    // shorter run of zeros, passes unchanged.
    return value.isEmpty() || value == QLatin1String("000000000000000") ? QStringLiteral("100000000000000") : value;
}

// A date of technical control or emission: blank-only or one character means none.
QString dateOrEmpty(const QString &value)
{
    // The test is made on the trimmed text, but the value returned is untrimmed. " 1 " trims to
    // "1", size 1, and becomes empty, while a longer value is returned exactly as received.
    return value.trimmed().size() < 2 ? QString() : value;
}

// A record line read into its values: null when it is no name=value text,
// else the key of the reason it was not decoded (empty when it was).
const char *readRecordLine(const QByteArray &line, NameValueList &record)
{
    // Returns "xCom.CarRecordNotPairs" for a line that is no name=value text,
    // "xCom.CarRecordNotDecoded" when decodeAnswer reports an error, and null only when the line
    // decoded. restoreRecord still reads the portal id from a record that failed decoding, so it
    // tells the two reasons apart.
    if (!portal::isNameValueLine(line))
        return "xCom.CarRecordNotPairs";
    if (!portal::decodeAnswer(line, record).isEmpty())
        return "xCom.CarRecordNotDecoded";
    return nullptr;
}

} // namespace

// The tables, fields and log texts of one owner kind.
struct PortalDownload::Kind {
    const char *table;      // tCars, tParts
    const char *key;        // cID, pID
    const char *state;      // wStateCar, wStatePart
    const char *portalId;   // cid, pid (answer name)
    const char *photoTable; // tFoto, tPartsFoto
    const char *photoOwner; // fCar, fPID
    const char *photoOrder; // the order of the photo rows
    const char *count;      // cFoto, pFoto
    const char *main;       // cFotoMain, pFotoMain
    const char *command;    // getcars, getparts
    // Log-text keys for the start of the download, the record count, each update, each insert, the
    // end of each record, and an empty or missing list.
    const char *logDownload, *logCount, *logUpdate, *logInsert, *logUpdateEnd, *logDownloadNo;
    const char *logBad;     // "%s %s": portal identifier, reason
    const char *logKept;    // "%s": deleted locally, not brought back
};

// Both entries are function-local statics built once. Any Owner other than Vehicle gets the part
// entry. photoOrder is the column photoSummary uses to order photos after fMain.
const PortalDownload::Kind &PortalDownload::kindOf(Owner owner)
{
    static const Kind vehicle{"tCars", "cID", "wStateCar", "cid", "tFoto", "fCar", "fID", "cFoto", "cFotoMain",
                              "getcars", "xCom.CarDownload", "xCom.CarCount", "xCom.CarUpdate", "xCom.CarInsert",
                              "xCom.CarUpdateEnd", "xCom.CarDownloadNo", "xCom.CarRecordBad", "xCom.CarDeletedKept"};
    static const Kind part{"tParts", "pID", "wStatePart", "pid", "tPartsFoto", "fPID", "fFoto", "pFoto", "pFotoMain",
                           "getparts", "xCom.partDownload", "xCom.PartCount", "xCom.partUpdate", "xCom.partInsert",
                           "xCom.partUpdateEnd", "xCom.partDownloadNo", "xCom.PartRecordBad", "xCom.PartDeletedKept"};
    return owner == Owner::Vehicle ? vehicle : part;
}

// client and td are dereferenced without a check throughout, so they must be set. logInfo is
// checked in bar and barEnd, and part is checked in downloadAllParts.
PortalDownload::PortalDownload(const Services &services) : m_s(services) {}

// Matches only the whole string "c" followed by 1 to 30 digits: "c123" matches, while "C123", "c"
// and "c12a" do not. It decides whether the id proposed by the portal can become the local key.
bool PortalDownload::isOwnCarId(const QString &id)
{
    static const QRegularExpression own(QStringLiteral("^c[0-9]{1,30}$"));
    return own.match(id).hasMatch();
}

bool PortalDownload::isOwnPartId(const QString &id)
{
    static const QRegularExpression own(QStringLiteral("^p[0-9]{1,30}$"));
    return own.match(id).hasMatch();
}

QHash<QString, QString> PortalDownload::categoryPaths()
{
    return Tpart::partCataloguePaths();
}

// Allows 1 to 25 letters, digits, "_", "." or "-". An empty id, or one with a space, "&" or "/",
// fails. Every id that reaches a request, a query or a log line passes this test first.
bool PortalDownload::isPortalId(const QString &id)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]{1,25}$"));
    return plain.match(id).hasMatch();
}

QString PortalDownload::text(const char *key) const
{
    return m_s.ts->getText(QString::fromLatin1(key));
}

// The client's clock in the SQL date-time text that is stored in sDateIn, sDateEdit, fDate and
// fSendDate.
QString PortalDownload::now() const
{
    return m_s.ts->formatSqlDateTime(m_s.client->now());
}

QString PortalDownload::value(const NameValueList &record, const QString &name, bool numeric) const
{
    return portal::answerValueClean(record.value(name), numeric);
}

// A text field goes in as the cleaned text, with an empty string kept as empty text. A numeric
// field becomes NULL when blank or unreadable, otherwise an integer or a double through
// numberValue.
QVariant PortalDownload::fieldValue(const NameValueList &record, const char *name, bool numeric) const
{
    const QString v = value(record, QLatin1String(name));
    if (!numeric)
        return v;
    return numberValue(v.trimmed().isEmpty() ? QString() : TfUpdate::numberClean(v));
}

// Looks up the display name of a code in a codebook table. When no row is found or the name is
// NULL, the result is an empty string. The table and field names are spliced into the SQL and come
// only from literals in this file; the key goes in as a bound parameter.
QString PortalDownload::codeName(const char *table, const char *keyField, const char *nameField, const QString &key) const
{
    const QVariant v = m_s.td->scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                          .arg(QLatin1String(nameField), QLatin1String(table), QLatin1String(keyField)),
                                      {key});
    return v.isNull() ? QString() : v.toString();
}

// Bar 2 follows the record list and bar 3 the photos of one record. Each shows "index / count",
// and nothing is drawn without a logInfo.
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
    // Each set() appends "field = ?" to sets and its value to values at the same time, so
    // placeholders and values stay aligned. The key is appended last, for the WHERE.
    QStringList sets;
    QVariantList values;
    const auto set = [&](const QString &field, const QVariant &v) {
        sets << field + QStringLiteral(" = ?");
        values << v;
    };
    for (const FieldMap &f : kCarFields)
        set(QLatin1String(f.field), fieldValue(record, f.name, f.numeric));
    const QString currency = value(record, QStringLiteral("currency"));
    set(QStringLiteral("cPriceT"), codeName("cCurrency", "curValue", "curName", currency));
    set(QStringLiteral("cPowerT"), codeName("cPower", "aValue", "aName", value(record, QStringLiteral("kw_ps"))));
    set(QStringLiteral("cKMT"), codeName("cSpeed", "aValue", "aName", value(record, QStringLiteral("km_mil"))));
    // color_desc wins. Only when it is empty is the name of the colour code looked up in cColor.
    QString colorText = value(record, QStringLiteral("color_desc"));
    if (colorText.isEmpty())
        colorText = codeName("cColor", "aValue", "aName", value(record, QStringLiteral("color")));
    set(QStringLiteral("cColorT"), colorText);
    set(QStringLiteral("cDateTech"), dateOrEmpty(value(record, QStringLiteral("md_control"))));
    set(QStringLiteral("cDateEmis"), dateOrEmpty(value(record, QStringLiteral("emission"))));
    set(QStringLiteral("cMagazine"), magazineFlags(value(record, QStringLiteral("magazine"))));
    // One timestamp serves both columns, so a new record's sDateIn equals its sDateEdit.
    const QString moment = now();
    if (isNew)
        set(QStringLiteral("sDateIn"), moment);
    set(QStringLiteral("sDateEdit"), moment);
    // The photo counts come from the vehicle's photo rows: a new vehicle has
    // none until its photos are written, an existing one keeps those it has.
    const auto [count, main] = photoSummary(Owner::Vehicle, cID);
    set(QStringLiteral("cFoto"), count);
    set(QStringLiteral("cFotoMain"), main);
    set(QStringLiteral("wStateCar"), 0);
    set(QStringLiteral("wStateImg"), 0);
    set(QStringLiteral("sState"), QStringLiteral("1"));
    set(QStringLiteral("sSelect"), QString());
    set(QStringLiteral("sSrc"), QStringLiteral("W"));
    set(QStringLiteral("wID"), value(record, QStringLiteral("cid")));
    // The key binds the final "?" of the WHERE. This UPDATE adds no row, and both callers create a
    // new record's row with newCar first. The sets above clear sSelect, which removes the "X" mark
    // downloadAll put on the row, so a written record is not unlinked.
    values << cID;
    return m_s.td->exec(QStringLiteral("UPDATE tCars SET ") + sets.join(QStringLiteral(", ")) +
                            QStringLiteral(" WHERE cID = ?"),
                        values);
}

// Rebuilds the part's parameters from the answer: delete the old rows, insert the received items,
// replace each value of a "SEL" kind parameter with the codebook text, then store the joined
// summary in pParams. It runs inside the caller's transaction, and any false return makes the
// caller roll back. A value id with no codebook row gives "" through COALESCE.
bool PortalDownload::writePartParams(const NameValueList &record, const QString &pID, const QString &katId)
{
    TD &td = *m_s.td;
    if (!td.exec(QStringLiteral("DELETE FROM tPartsParam WHERE ppID = ?"), {pID}))
        return false;
    // Items "parameter|value id|value;" as the upload sends them.
    const QStringList items = value(record, QStringLiteral("part_params")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        // "P5|12|" splits to ["P5", "12", ""], giving ppPrmID "P5", ppPrmValID "12" and ppPrmVal
        // "". "P7||2.5" gives a NULL value id and the text "2.5". An item without "|" is skipped.
        const QStringList fields = item.split(QLatin1Char('|'));
        if (fields.size() < 2)
            continue;
        const QString valueId = fields.at(1).trimmed();
        if (!td.exec(QStringLiteral("INSERT INTO tPartsParam (ppID, ppPrmID, ppPrmValID, ppPrmVal) VALUES (?, ?, ?, ?)"),
                     {pID, fields.at(0).trimmed(), valueId.isEmpty() ? QVariant() : QVariant(valueId), fields.value(2)}))
            return false;
    }
    // A choice parameter shows the text of its value from the codebook.
    if (!td.exec(QStringLiteral("UPDATE tPartsParam SET ppPrmVal = COALESCE((SELECT v.ppvPrmValText FROM cPartParamVal v "
                                "WHERE v.ppvPrmValID = tPartsParam.ppPrmValID), '') "
                                "WHERE ppID = ? AND ppPrmID IN (SELECT k.pkpPrmID FROM cPartKatParam k "
                                "INNER JOIN cPartParamType t ON t.pptPrmTypeID = k.pkpPrmTypeID "
                                "WHERE upper(trim(t.pptPrmTypeKind)) = 'SEL')"),
                 {pID}))
        return false;
    // The summary: the category's parameters in their order.
    TQuery q(&td, QStringLiteral("tDownParams"), TD::connectionName(TD::Main));
    // Takes only the non-empty values of parameters listed for the part's category katId, in
    // pkpPrmOrd order. Values "red" and "5" give pParams "red/5", and a parameter outside the
    // category is left out.
    q.prepare(QStringLiteral("SELECT p.ppPrmVal FROM tPartsParam p INNER JOIN cPartKatParam k ON k.pkpPrmID = p.ppPrmID "
                             "AND k.pkpKatID = ? WHERE p.ppID = ? AND p.ppPrmVal IS NOT NULL AND p.ppPrmVal <> '' "
                             "ORDER BY k.pkpPrmOrd"),
              {katId, pID});
    // A failed query returns false, so the caller rolls back the whole record.
    if (!td.openQuery(q))
        return false;
    QStringList summary;
    for (q.first(); !q.eof(); q.next())
        summary << q.text(QStringLiteral("ppPrmVal"));
    return td.exec(QStringLiteral("UPDATE tParts SET pParams = ? WHERE pID = ?"), {summary.join(QLatin1Char('/')), pID});
}

// Built the same way as writeCarRecord. Because of the &&, writePartParams runs only when the row
// UPDATE succeeded, and both must succeed for a true result.
bool PortalDownload::writePartRecord(const NameValueList &record, const QString &pID, bool isNew)
{
    QStringList sets;
    QVariantList values;
    const auto set = [&](const QString &field, const QVariant &v) {
        sets << field + QStringLiteral(" = ?");
        values << v;
    };
    for (const FieldMap &f : kPartFields)
        set(QLatin1String(f.field), fieldValue(record, f.name, f.numeric));
    set(QStringLiteral("pPriceT"), codeName("cCurrency", "curValue", "curName", value(record, QStringLiteral("currency"))));
    const QString katId = value(record, QStringLiteral("katid")).trimmed();
    // During downloadAllParts the paths are read once into m_categoryPaths. Otherwise each call
    // reads them afresh. An unknown or empty katId gives an empty pKatPath.
    const QHash<QString, QString> paths = m_categoryPaths.isEmpty() ? categoryPaths() : m_categoryPaths;
    set(QStringLiteral("pKatPath"), paths.value(katId));
    set(QStringLiteral("pMagazine"), magazineFlags(value(record, QStringLiteral("magazine"))));
    const QString moment = now();
    if (isNew)
        set(QStringLiteral("sDateIn"), moment);
    set(QStringLiteral("sDateEdit"), moment);
    const auto [count, main] = photoSummary(Owner::Part, pID);
    set(QStringLiteral("pFoto"), count);
    set(QStringLiteral("pFotoMain"), main);
    set(QStringLiteral("wStatePart"), 0);
    set(QStringLiteral("wStateImg"), 0);
    set(QStringLiteral("sState"), QStringLiteral("1"));
    set(QStringLiteral("sSelect"), QString());
    set(QStringLiteral("sSrc"), QStringLiteral("W"));
    set(QStringLiteral("wID"), value(record, QStringLiteral("pid")));
    // The key binds the "?" of "WHERE pID = ?".
    values << pID;
    return m_s.td->exec(QStringLiteral("UPDATE tParts SET ") + sets.join(QStringLiteral(", ")) +
                            QStringLiteral(" WHERE pID = ?"),
                        values) &&
           writePartParams(record, pID, katId);
}

// ---------------------------------------------------------------- photos

bool PortalDownload::fetchBigPhoto(const QString &iid, const QString &partFile)
{
    // Fetches the big picture of portal image iid into partFile, a temporary name beside the big
    // file. The session's uid and tid from spe go along as query values.
    TfUpdate &c = *m_s.client;
    // Every value goes in percent-encoded: a "&" or "#" in an identifier
    // never becomes a parameter or a fragment of its own.
    const auto encoded = [](const QString &v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    QUrl address(c.spe(QStringLiteral("imgImageBig")));
    address.setQuery(QStringLiteral("uid=%1&iid=%2&tid=%3")
                         .arg(encoded(c.spe(QStringLiteral("uid"))), encoded(iid), encoded(c.spe(QStringLiteral("tid")))),
                     QUrl::StrictMode);
    // A leftover partFile from an earlier attempt is removed first, so it cannot be taken for this
    // fetch's result.
    QFile::remove(partFile);
    return c.fetchFile(address, partFile);
}

namespace {

// Done means the files are in place. NotPhoto means the fetched file was rejected and deleted, and
// the old big file, if any, is untouched. SmallFailed means the big file stands but no small file
// could be made.
enum class PhotoWork { Done, NotPhoto, SmallFailed };

// The file work of one photo, on a worker thread: a fetched file (part) is
// checked (a JPEG of sensible size that decodes) and only then put in the
// place of the big file, so a bad answer never replaces a good photo; the
// small file is made from the picture decoded once, reduced to what it needs.
PhotoWork photoFiles(const QString &part, const QString &big, const QString &stem, const QString &dir, int quality,
                     qint64 maxBytes)
{
    QImage picture;
    if (!part.isEmpty()) {
        // The fetched file is accepted only with 0 < size <= maxBytes, a JPEG format judged by its
        // content, and a successful decode. The decode reads the picture at the small canvas size,
        // so the small file is made from it without a second read.
        const qint64 size = QFileInfo(part).size();
        const bool fits = size > 0 && size <= maxBytes && QImageReader::imageFormat(part) == "jpeg" &&
                          imageio::readPicture(part, &picture, photos::kSmallCanvas) == imageio::ReadResult::Loaded;
        // QFile::rename does not overwrite, so an existing big file is removed first. If that
        // removal or the rename fails, the part file is deleted and NotPhoto is returned.
        if (!fits || (QFile::exists(big) && !QFile::remove(big)) || !QFile::rename(part, big)) {
            QFile::remove(part);
            return PhotoWork::NotPhoto;
        }
    } else {
        // Without a fetch, the existing big file is decoded only to make a missing small file. A
        // failed read leaves picture null, which gives SmallFailed.
        imageio::readPicture(big, &picture, photos::kSmallCanvas);
    }
    // fotoSave signals failure with a null result. Height and width are both taken from the small
    // canvas.
    const bool made = !picture.isNull() &&
                      !photos::fotoSave(picture, photos::KindSmall, stem, dir, quality, photos::kSmallCanvas.height(),
                                        photos::kSmallCanvas.width())
                           .isNull();
    return made ? PhotoWork::Done : PhotoWork::SmallFailed;
}

} // namespace

// Every vehicle photo goes to the one vehicle folder whatever the id, while each part gets a
// folder of its own.
QString PortalDownload::photoFolder(Owner owner, const QString &ownerId) const
{
    return owner == Owner::Vehicle ? photos::vehicleFolder() : photos::partFotoFolder(ownerId);
}

// images is the portal's list "iid*…*nameB.jpg|…". Returns the photos whose files are usable, in
// list order, for writePhotoRows. rewrite fetches a photo even when its big file already exists.
QList<PortalDownload::Photo> PortalDownload::downloadPhotos(Owner owner, const QString &ownerId, const QString &images,
                                                           bool rewrite)
{
    static const QRegularExpression plainStem(QStringLiteral("^[A-Za-z0-9_-]{1,100}$"));
    TfUpdate &c = *m_s.client;
    QList<Photo> out;
    const QString dir = photoFolder(owner, ownerId);
    // Without a folder, the result is an empty list and nothing is fetched.
    if (dir.isEmpty() || !photos::ensureFolder(dir))
        return out;
    // Photos the dealer deleted here wait for their deletion on the portal:
    // they do not come back.
    QSet<QString> deleted;
    // The owner's photos by their portal id: the portal names files its own
    // way, the local file keeps the name it has.
    QHash<QString, QString> localStems;
    // An empty ownerId skips the lookup. Otherwise each existing photo row with a portal id is
    // either a pending deletion or maps that portal id to its local stem.
    if (!ownerId.isEmpty()) {
        const Kind &k = kindOf(owner);
        TQuery q(m_s.td, QStringLiteral("tDownDeleted"), TD::connectionName(TD::Main));
        q.prepare(QStringLiteral("SELECT fwID, fFoto, fwStateImg FROM %1 WHERE %2 = ? AND coalesce(fwID, '') <> ''")
                      .arg(QLatin1String(k.photoTable), QLatin1String(k.photoOwner)),
                  {ownerId});
        if (m_s.td->openQuery(q))
            for (q.first(); !q.eof(); q.next()) {
                if (q.toInt(QStringLiteral("fwStateImg")) == kStateDeleted)
                    deleted.insert(q.text(QStringLiteral("fwID")));
                else
                    localStems.insert(q.text(QStringLiteral("fwID")), q.text(QStringLiteral("fFoto")));
            }
    }
    const int quality = photos::smallQuality();
    // The files are fetched one after another; checking them and making the
    // small files runs beside the next fetch.
    struct Item {
        QString name;
        QString stem;
        QString iid;
        QString small;
        // present marks a usable file pair whose photo goes into the result. work is the
        // background file job, and it stays invalid when nothing had to be done.
        bool present = false;
        std::future<PhotoWork> work;
    };
    std::vector<Item> taken;
    QSet<QString> stems;
    const QStringList items = images.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (int i = 0; i < items.size(); ++i) {
        bar(3, i + 1, int(items.size()));
        // "a1*x*P1B.jpg" gives iid "a1" and name "P1B.jpg". Only fields 0 and 2 are read.
        const QStringList fields = items.at(i).split(QLatin1Char('*'));
        const QString iid = fields.value(0).trimmed();
        const QString name = fields.value(2).trimmed();
        if (iid.isEmpty())
            continue;
        if (!name.endsWith(QLatin1String("B.jpg"), Qt::CaseInsensitive)) {
            c.logDetail(fmt(text("xCom.FotoDownNameBad"), name), 1);
            continue;
        }
        // Dropping the five characters "B.jpg" turns "P1B.jpg" into the portal stem "P1".
        const QString portalStem = name.left(name.size() - 5);
        const QString local = localStems.value(iid);
        // A plain local stem is kept, so an existing file pair keeps its name. Otherwise the
        // portal's stem is used.
        const QString stem = !local.isEmpty() && plainStem.match(local).hasMatch() ? local : portalStem;
        // A name twice in the list would be two photos in one pair of files.
        if (!plainStem.match(stem).hasMatch() || !isPortalId(iid) || stems.contains(stem.toLower())) {
            c.logDetail(fmt(text("xCom.FotoDownNameBad"), name), 1);
            continue;
        }
        // The stem is recorded before the deletion check, so a later item cannot reuse the stem of
        // a photo deleted here.
        stems.insert(stem.toLower());
        if (deleted.contains(iid)) {
            c.logDetail(fmt(text("xCom.FotoDeletedKept"), name), 1);
            continue;
        }
        // Stored as the program names its files, whatever the case of the portal's extension.
        const QString big = photos::bigFileName(dir, stem);
        Item item{name, stem, iid, photos::smallFileName(dir, stem), false, {}};
        // Without rewrite, an existing big file is kept, and only a missing small file is made
        // from it. With rewrite, or when the big file is missing, the photo is fetched.
        if (!rewrite && QFile::exists(big)) {
            item.present = true;
            if (!QFile::exists(item.small)) {
                c.logStep(text("xCom.FotoSmResize"), -1);
                // std::launch::async starts the job on its own thread at once, while the loop goes
                // on to the next fetch.
                item.work = std::async(std::launch::async, photoFiles, QString(), big, stem, dir, quality, kMaxPhotoBytes);
            }
        } else {
            c.logStep(text("xCom.FotoBigMake"), -1);
            // The last four characters of the big file's name are replaced by ".part.jpg", so the
            // download never writes over the big file.
            const QString part = big.left(big.size() - 4) + QStringLiteral(".part.jpg");
            if (fetchBigPhoto(iid, part)) {
                item.work = std::async(std::launch::async, photoFiles, part, big, stem, dir, quality, kMaxPhotoBytes);
            } else {
                QFile::remove(part);
                c.logDetail(fmt(text("xCom.FotoFetchFail"), name), 1);
                // After a failed fetch, the photo still counts if its small file is already there
                // from before.
                item.present = QFile::exists(item.small);
            }
        }
        // Item is moved because std::future cannot be copied.
        taken.push_back(std::move(item));
    }
    // Jobs are collected in list order. get() blocks until each job ends, so no file work outlives
    // this call, and the result keeps the portal's order.
    for (Item &item : taken) {
        if (item.work.valid()) {
            switch (item.work.get()) {
            case PhotoWork::Done:
                item.present = true;
                break;
            case PhotoWork::SmallFailed:
                item.present = true;
                c.logDetail(fmt(text("xCom.FotoSmallFail"), item.name), 1);
                break;
            case PhotoWork::NotPhoto:
                c.logDetail(fmt(text("xCom.FotoFetchFail"), item.name), 1);
                // A rejected fetch keeps the photo only if an older small file exists.
                item.present = QFile::exists(item.small);
                break;
            }
        }
        if (item.present)
            out << Photo{item.stem, item.iid};
    }
    barEnd(3);
    return out;
}

// Pending deletions are left out of both the count and the main photo. The main photo is chosen by
// fMain first, then by photoOrder. With no rows the result is (0, "").
std::pair<int, QString> PortalDownload::photoSummary(Owner owner, const QString &ownerId) const
{
    const Kind &k = kindOf(owner);
    const QString where = QStringLiteral(" FROM %1 WHERE %2 = ? AND (fwStateImg IS NULL OR fwStateImg <> %3)")
                              .arg(QLatin1String(k.photoTable), QLatin1String(k.photoOwner))
                              .arg(kStateDeleted);
    const int count = m_s.td->scalar(QStringLiteral("SELECT count(*)") + where, {ownerId}).toInt();
    const QVariant main = m_s.td->scalar(QStringLiteral("SELECT fFoto") + where + QStringLiteral(" ORDER BY fMain DESC, %1 LIMIT 1")
                                                                                  .arg(QLatin1String(k.photoOrder)),
                                         {ownerId});
    return {count, main.isNull() ? QString() : main.toString()};
}

bool PortalDownload::writePhotoRows(Owner owner, const QString &ownerId, const QList<Photo> &list)
{
    TD &td = *m_s.td;
    const Kind &k = kindOf(owner);
    const QString table = QLatin1String(k.photoTable);
    const QString field = QLatin1String(k.photoOwner);
    // The rows of photos the portal has are replaced; a photo not sent yet
    // and a deletion waiting for the portal stay.
    if (!td.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND fwID IS NOT NULL AND fwID <> '' AND "
                                "(fwStateImg IS NULL OR fwStateImg <> %3)")
                     .arg(table, field)
                     .arg(kStateDeleted),
                 {ownerId}))
        return false;
    // The portal's first photo is the main one.
    if (!list.isEmpty() && !td.exec(QStringLiteral("UPDATE %1 SET fMain = 0 WHERE %2 = ?").arg(table, field), {ownerId}))
        return false;
    // Every row of this call gets the same date, and the first photo in the list becomes the main
    // one.
    const QString moment = now();
    for (int i = 0; i < list.size(); ++i) {
        if (!td.exec(QStringLiteral("INSERT INTO %1 (%2, fDate, fFoto, fMain, fwID, fwStateImg, fSendB, fSendS, "
                                    "fSendDate) VALUES (?, ?, ?, ?, ?, 0, '', 'D', ?)")
                         .arg(table, field),
                     {ownerId, moment, list.at(i).stem, i == 0 ? 1 : 0, list.at(i).iid, moment}))
            return false;
    }
    // The counts are recomputed after the insert, so they also include the unsent local photos the
    // DELETE left alone, and they are stored in the owner's count and main columns.
    const auto [count, main] = photoSummary(owner, ownerId);
    return td.exec(QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ? WHERE %4 = ?")
                       .arg(QLatin1String(k.table), QLatin1String(k.count), QLatin1String(k.main), QLatin1String(k.key)),
                   {count, main, ownerId});
}

// ---------------------------------------------------------------- edited vehicles

int PortalDownload::fetchEditedCar(const QString &cid, int number)
{
    // Returns 1 when the vehicle was written or kept deleted, 0 when the answer was skipped, and
    // -1 to stop the run because the request failed or the local write failed.
    TfUpdate &c = *m_s.client;
    c.requestClear();
    c.requestSet(QStringLiteral("command"), QStringLiteral("geteditedcarbyid"));
    c.requestSet(QStringLiteral("uid"), c.spe(QStringLiteral("uid")));
    c.requestSet(QStringLiteral("cid"), cid);
    // Any result of postCommand other than 1 stops the run.
    if (c.postCommand(TfUpdate::Kind::List) != 1)
        return -1;
    const QList<QByteArray> lines = c.answerLines();
    // An empty answer is skipped, not counted as a failure.
    if (lines.isEmpty())
        return 0;
    const auto skip = [&](const char *why) {
        c.logDetail(fmt(text("xCom.CarRecordBad"), cid, text(why)), 1);
        return 0;
    };
    const QByteArray &line = lines.first();
    // Exactly one name=value line is expected. More lines, or one of another form, are skipped.
    if (lines.size() != 1 || !portal::isNameValueLine(line))
        return skip("xCom.CarRecordNotPairs");
    NameValueList record;
    if (!portal::decodeAnswer(line, record).isEmpty())
        return skip("xCom.CarRecordNotDecoded");
    if (!record.contains(QStringLiteral("cid")) && record.contains(QStringLiteral("result")))
        return -1; // the portal refused or failed: no record came, so it counts as a failed fetch
    // A record for another id than the one asked for is skipped rather than written under the
    // wrong link.
    if (value(record, QStringLiteral("cid")) != cid)
        return skip("xCom.CarRecordOtherCid");

    TD &td = *m_s.td;
    // When several local rows carry the link, the earliest by cAID is updated.
    const QVariant found = td.scalar(QStringLiteral("SELECT cID FROM tCars WHERE wID = ? ORDER BY cAID LIMIT 1"), {cid});
    const bool isNew = found.isNull();
    if (!isNew && td.scalar(QStringLiteral("SELECT wStateCar FROM tCars WHERE cID = ?"), {found}).toInt() == kStateDeleted) {
        // Deleted here: the deletion waiting for the portal wins over the portal's edit.
        c.logDetail(fmt(text("xCom.CarDeletedKept"), cid), 1);
        // Returns 1, so the id is counted as written and may be acknowledged.
        return 1;
    }
    QList<Photo> photoList;
    const QString images = value(record, QStringLiteral("images"));
    // Only a new vehicle gets its photos fetched here. An existing one keeps its photo rows.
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
        // The proposed id is reused only when it has the local form and is free. Otherwise the
        // empty string passes to newCar, and an empty result fails the record.
        const bool taken = isOwnCarId(proposed) &&
                           td.scalar(QStringLiteral("SELECT count(*) FROM tCars WHERE cID = ?"), {proposed}).toInt() > 0;
        cID = m_s.car->newCar(isOwnCarId(proposed) && !taken ? proposed : QString());
        ok = !cID.isEmpty();
    } else {
        c.logStep(fmt(QStringLiteral("%s %d"), text("xCom.CarUpdate"), number), -1);
    }
    // Short-circuit order: the photo rows are written for a new vehicle only, then the record. The
    // first false skips the rest.
    ok = ok && (!isNew || writePhotoRows(cID, photoList)) && writeCarRecord(record, cID, isNew);
    // A failed write or commit undoes every row of this vehicle and stops the run.
    if (!ok || !td.commit()) {
        td.rollback();
        skip("xCom.DownloadLocalFail");
        return -1;
    }
    return 1;
}

// stopped is true when the list itself was not received or when a fetch stopped the run. written
// and skipped count the ids that were handled.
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
        // Only an unanswered request counts as stopped. An answered, empty list ends normally.
        result.stopped = !answered;
        c.logStep(text("xCom.CarDownloadNo"), -1);
        return result;
    }
    result.listed = int(lines.size());
    c.logStep(fmt(QStringLiteral("%s %d"), text("xCom.CarCount"), result.listed), 2);
    for (int i = 0; i < lines.size(); ++i) {
        bar(2, i + 1, result.listed);
        // Each line is a bare portal id. An invalid one is logged shortened to 40 characters and
        // skipped.
        const QString cid = QString::fromLatin1(lines.at(i)).trimmed();
        if (!isPortalId(cid)) {
            c.logDetail(fmt(text("xCom.CarRecordBad"), cid.left(40), text("xCom.CarIdBad")), 1);
            ++result.skipped;
            continue;
        }
        const int got = fetchEditedCar(cid, i + 1);
        // A stop leaves the rest of the list unhandled.
        if (got < 0) {
            // Whatever follows waits for the next login; nothing after it is acknowledged.
            result.stopped = true;
            c.logDetail(fmt(text("xCom.CarDownloadStopped"), cid), 1);
            break;
        }
        if (got == 1) {
            ++result.written;
            // acknowledged follows the last written id in list order. After a stop it stays at the
            // last id written before it.
            result.acknowledged = cid;
        } else {
            ++result.skipped;
        }
    }
    barEnd(2);
    // One request with cidack names the last written id. If that post fails, acknowledged is
    // cleared, so the caller sees nothing acknowledged.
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

// ---------------------------------------------------------------- full restore

PortalDownload::RestoreResult PortalDownload::downloadAllCars(bool rewrite)
{
    return downloadAll(Owner::Vehicle, rewrite);
}

PortalDownload::RestoreResult PortalDownload::downloadAllParts(bool rewrite)
{
    // Without a part service a default RestoreResult comes back and no request is sent.
    if (!m_s.part)
        return {};
    // The category paths are read once for the whole restore and cleared afterwards, so a later
    // call reads them afresh.
    m_categoryPaths = categoryPaths();
    const RestoreResult r = downloadAll(Owner::Part, rewrite);
    m_categoryPaths.clear();
    return r;
}

// Returns 0 for skipped, 1 for updated and 2 for inserted. portalId is set as soon as the line
// yields a valid portal id, even when the record is then skipped, so downloadAll keeps that link.
int PortalDownload::restoreRecord(Owner owner, const QByteArray &line, int number, bool rewrite, QString *portalId,
                                  int *photoCount)
{
    TfUpdate &c = *m_s.client;
    TD &td = *m_s.td;
    const Kind &k = kindOf(owner);
    const QString table = QLatin1String(k.table);
    const QString key = QLatin1String(k.key);
    const auto skip = [&](const QString &who, const char *why) {
        c.logDetail(fmt(text(k.logBad), who, text(why)), 1);
        return 0;
    };
    NameValueList record;
    const char *bad = readRecordLine(line, record);
    // A line that is no name=value text has no portal id, so only its list number is logged and
    // portalId stays empty.
    if (bad && qstrcmp(bad, "xCom.CarRecordNotPairs") == 0)
        return skip(fmt(QStringLiteral("(%d)"), number), bad);
    const QString pid = value(record, QLatin1String(k.portalId));
    if (!isPortalId(pid))
        return skip(pid.left(40), "xCom.CarIdBad");
    // From here on the portal has this record: whatever happens to it here, it keeps its link.
    *portalId = pid;
    if (bad)
        return skip(pid, bad);

    // The local record: the one linked to it, else the one it was sent from (when not linked to another).
    QVariant found = td.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE wID = ? ORDER BY rowid LIMIT 1").arg(key, table), {pid});
    const QString proposed = value(record, QStringLiteral("id"));
    if (found.isNull() && !proposed.isEmpty())
        found = td.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %1 = ? AND (wID IS NULL OR wID = '')").arg(key, table),
                          {proposed});
    const bool isNew = found.isNull();
    QString id = found.toString();
    if (!isNew && td.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(QLatin1String(k.state), table, key), {id})
                          .toInt() == kStateDeleted) {
        // Deleted here; the next upload deletes it on the portal too.
        c.logDetail(fmt(text(k.logKept), pid), 1);
        // Skipped with portalId set, so the row keeps its link and is not unlinked.
        return 0;
    }
    const auto taken = [&](const QString &candidate) {
        return td.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(table, key), {candidate}).toInt() > 0;
    };
    if (isNew) {
        const bool own = owner == Owner::Vehicle ? isOwnCarId(proposed) : isOwnPartId(proposed);
        id = own && !taken(proposed) ? proposed : QString();
        // A free own-form proposed id is reused. Otherwise up to ten keys from makeRecordID are
        // tried against the table, and if all are taken the record is skipped.
        for (int tries = 0; id.isEmpty() && tries < 10; ++tries)
            if (const QString made = makeRecordID(QLatin1String(owner == Owner::Vehicle ? "c" : "p")); !taken(made))
                id = made;
        if (id.isEmpty())
            return skip(pid, "xCom.DownloadLocalFail");
        c.logStep(fmt(QStringLiteral("%s %d"), text(k.logInsert), number), 2);
    } else {
        c.logStep(fmt(QStringLiteral("%s %d"), text(k.logUpdate), number), 2);
    }

    // The files first: the rows are written with the record, all at once.
    const QString images = value(record, QStringLiteral("images"));
    QList<Photo> photoList;
    if (!images.isEmpty()) {
        c.logStep(fmt(QStringLiteral("%s %d"), text("xCom.FotoUpdate"), number), -1);
        photoList = downloadPhotos(owner, id, images, rewrite);
    }
    // The files were fetched before the transaction. A failed transaction start skips the record
    // like any failed write.
    bool ok = td.transaction();
    if (ok && isNew)
        ok = (owner == Owner::Vehicle ? m_s.car->newCar(id) : m_s.part->newPart(id)) == id;
    ok = ok && (images.isEmpty() || writePhotoRows(owner, id, photoList)) &&
         (owner == Owner::Vehicle ? writeCarRecord(record, id, isNew) : writePartRecord(record, id, isNew));
    if (!ok || !td.commit()) {
        td.rollback();
        // A new part's folder holds only what was fetched for it just now.
        if (isNew && owner == Owner::Part)
            if (const QString dir = photoFolder(owner, id); !dir.isEmpty())
                QDir(dir).removeRecursively();
        return skip(pid, "xCom.DownloadLocalFail");
    }
    *photoCount = int(photoList.size());
    return isNew ? 2 : 1;
}

// A restore of one kind. Every row not pending deletion is marked, each delivered line is written
// and unmarked, then the rows still marked lose their link. For example, with A, B and C linked
// locally and A and B delivered, C is unlinked and unlinked becomes 1.
PortalDownload::RestoreResult PortalDownload::downloadAll(Owner owner, bool rewrite)
{
    TfUpdate &c = *m_s.client;
    TD &td = *m_s.td;
    const Kind &k = kindOf(owner);
    const QString table = QLatin1String(k.table);
    const QString notDeleted = QStringLiteral("(%1 IS NULL OR %1 <> %2)").arg(QLatin1String(k.state)).arg(kStateDeleted);
    RestoreResult r;
    c.logStep(text(k.logDownload), 0);
    c.requestClear();
    c.requestSet(QStringLiteral("command"), QLatin1String(k.command));
    c.requestSet(QStringLiteral("uid"), c.spe(QStringLiteral("uid")));
    bool answered = c.postCommand(TfUpdate::Kind::List) == 1;
    const QList<QByteArray> lines = answered ? c.answerLines() : QList<QByteArray>();
    // A single line that has a "result" name and no portal id is a refusal, and it is treated as
    // no answer.
    if (lines.size() == 1) {
        // A refusal ("result=..." without a record) is no list of records.
        NameValueList first;
        portal::decodeAnswer(lines.first(), first);
        if (!first.contains(QLatin1String(k.portalId)) && first.contains(QStringLiteral("result")))
            answered = false;
    }
    if (!answered) {
        // Without the portal's list nothing here is removed, marked or unlinked.
        c.logStep(text(k.logDownloadNo), 1);
        c.logDetail(text("xCom.RestoreNoAnswer"), 1);
        return r;
    }
    r.answered = true;
    // Every record is marked; what the portal delivers is unmarked when written.
    td.exec(QStringLiteral("UPDATE %1 SET sSelect = 'X' WHERE %2").arg(table, notDeleted));
    QStringList keptLinked; // delivered, but not written: they keep their link
    if (!lines.isEmpty()) {
        r.delivered = int(lines.size());
        c.logStep(fmt(QStringLiteral("%s %d"), text(k.logCount), r.delivered), 1);
        for (int i = 0; i < lines.size(); ++i) {
            bar(2, i + 1, r.delivered);
            QString pid;
            int photoCount = 0;
            const int got = restoreRecord(owner, lines.at(i), i + 1, rewrite, &pid, &photoCount);
            if (got == 1)
                ++r.updated;
            else if (got == 2)
                ++r.inserted;
            else
                ++r.skipped;
            // A line without a portal id could stand for any record, so unlinking is called off. A
            // skipped record with a portal id keeps its link.
            if (pid.isEmpty())
                r.unlinkLeft = true;
            else if (got == 0)
                keptLinked << pid;
            r.photos += photoCount;
            c.logStep(fmt(text(k.logUpdateEnd), i + 1), -1);
        }
        barEnd(2);
    } else {
        c.logStep(text(k.logDownloadNo), 1);
    }
    // Kept records are unmarked, so a skipped but delivered record is not unlinked.
    for (const QString &pid : std::as_const(keptLinked))
        td.exec(QStringLiteral("UPDATE %1 SET sSelect = '' WHERE sSelect = 'X' AND wID = ?").arg(table), {pid});
    if (r.unlinkLeft) {
        // A line that could not be read may be any record: none loses its link.
        c.logDetail(text("xCom.RestoreUnlinkLeft"), 1);
        return r;
    }
    // What the portal did not deliver loses its link; its photos go out as new.
    const QString marked = QStringLiteral("sSelect = 'X' AND ") + notDeleted;
    // When nothing is left marked, no transaction is opened.
    r.unlinked = td.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(table, marked)).toInt();
    if (r.unlinked == 0)
        return r;
    bool ok = td.transaction();
    // The photos of unlinked records lose their portal id and get state 1. A photo pending
    // deletion keeps 99.
    ok = ok && td.exec(QStringLiteral("UPDATE %1 SET fwID = '', fwStateImg = CASE WHEN fwStateImg = %2 THEN %2 ELSE 1 END "
                                      "WHERE %3 IN (SELECT %4 FROM %5 WHERE %6)")
                           .arg(QLatin1String(k.photoTable))
                           .arg(kStateDeleted)
                           .arg(QLatin1String(k.photoOwner), QLatin1String(k.key), table, marked));
    // The records themselves lose their link, and their state goes to 0.
    ok = ok && td.exec(QStringLiteral("UPDATE %1 SET wID = '', %2 = 0 WHERE %3").arg(table, QLatin1String(k.state), marked));
    if (!ok || !td.commit()) {
        td.rollback();
        // After a failure nothing was unlinked, which the zero count reports.
        r.unlinked = 0;
        c.logDetail(text("xCom.RestoreUnlinkFail"), 1);
    }
    return r;
}
