/*
 * Brings a magazine office's data down from the portal and replaces the local copy step by step.
 * The frame (getmagazineadmin) goes into the cMagRed row of type 2 and the magazineID and
 * deadlineID settings. The advertisers (getprofileAll) become tUser rows marked sMain 10, and the
 * layout modules (getmagazinemodules) become cMagRed rows of type 1. Each advertiser's vehicles
 * (getmagazinecars) go into tCars, tFoto and cMagCars, with their photos fetched from the magazine
 * repository. run needs the frame and the advertisers first, because the photo addresses are built
 * from the frame's identifiers and the vehicle requests go by the advertisers' uids. Each step
 * writes in one transaction and rolls back as a whole on failure.
 */
#include "portal/editorial.h"

#include "core/td.h"
#include "core/tfdownload.h"
#include "core/tfinfo.h"
#include "core/tfloginfo.h"
#include "core/textformat.h"
#include "core/tquery.h"
#include "platform/dialogs.h"
#include "portal/download.h"
#include "portal/portalwire.h"
#include "portal/profile.h"
#include "portal/tfupdate.h"
#include "records/photostore.h"
#include "records/recordid.h"
#include "records/tcar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Name of the transfer dialog's page for this download; addEditorialPage adds it only when the
// dialog has no page of this name yet.
const QString kPage = QStringLiteral("dwnlRedakce");
// Length of the flag string stored as the record's magazine field; downloadMagazineCars sets only
// its first and last position.
constexpr int kFlagLength = 15;
// The advertiser's attr value is padded with '0' or cut to this length before it goes into urAtr,
// so "101" becomes "101" followed by 47 zeros, and a 60-character value keeps only its first 50.
constexpr int kAttrLength = 50;

// A photo name of the magazine repository: a plain stem and ".jpg" in any case.
bool isPlainPhotoName(const QString &name)
{
    // One to 100 letters, digits, '_' or '-', then ".jpg" in any case: "4711B.JPG" matches, while
    // "a.b.jpg" and "../x.jpg" do not, so a name can never reach another folder.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,100}\\.[jJ][pP][gG]$"));
    return plain.match(name).hasMatch();
}

QString encoded(const QString &v)
{
    // Percent-encodes every character outside the unreserved set, so a '/' in a portal value
    // becomes "%2F" and cannot add a path segment to a photo address.
    return QString::fromLatin1(QUrl::toPercentEncoding(v));
}

// The advertiser fields never taken from an answer: the portal login of an
// advertiser is none of the office's business.
bool isLoginField(const QString &field)
{
    static const QStringList fields = {QStringLiteral("uLogin"), QStringLiteral("uPassword"),
                                       QStringLiteral("uLoginNew"), QStringLiteral("uPasswordNew")};
    // Compared without regard to case, so "ulogin" is refused as well.
    return fields.contains(field, Qt::CaseInsensitive);
}

} // namespace

// Fills the client's two tables only when they are empty, so tables set there earlier are kept.
EditorialDownload::EditorialDownload(const Services &services) : m_s(services)
{
    // The client's tables as the diagnostic window shows them.
    if (m_s.client && m_s.client->valModul.isEmpty())
        m_s.client->valModul = valModul();
    if (m_s.client && m_s.client->valProfile.isEmpty())
        m_s.client->valProfile = valProfile();
}

const QStringList &EditorialDownload::valModul()
{
    // Each entry pairs a cMagRed column (left) with the name it has in the portal answer (right);
    // answerSetList reads the pairs, and reModUID=uid is what turns a temporary module row into
    // the advertiser's module.
    static const QStringList table = {
        QStringLiteral("reModID=oid"),          QStringLiteral("reModName=name"),       QStringLiteral("reModMat=adsmatrix"),
        QStringLiteral("reModW=+adsw"),         QStringLiteral("reModH=+adsh"),         QStringLiteral("reModPic=adsbg"),
        QStringLiteral("reModUID=uid"),         QStringLiteral("reCelW=+celw"),         QStringLiteral("reCelH=+celh"),
        QStringLiteral("reCelVer=+celspver"),   QStringLiteral("reCelHor=+celsphor"),   QStringLiteral("reCelStyle=celstyle"),
        QStringLiteral("reCelTemplate=cdrtemplate"), QStringLiteral("rePicW=+picw"),    QStringLiteral("rePicX=+picx"),
        QStringLiteral("rePicY=+picy"),         QStringLiteral("rePicStyle=picstyle"),  QStringLiteral("reHdrW=+hdrw"),
        QStringLiteral("reHdrH=+hdrh"),         QStringLiteral("reHdrX=+hdrx"),         QStringLiteral("reHdrY=+hdry"),
        QStringLiteral("reHdrFsize=+hdrfsize"), QStringLiteral("reHdrFname=hdrfname"),  QStringLiteral("reHdrFcolor=hdrfcolor"),
        QStringLiteral("reHdrBg1=hdrbg1"),      QStringLiteral("reHdrBg2=hdrbg2"),      QStringLiteral("reHdrStyle=hdrstyle"),
        QStringLiteral("reDscW=+dscw"),         QStringLiteral("reDscH=+dsch"),         QStringLiteral("reDscX=+dscx"),
        QStringLiteral("reDscY=+dscy"),         QStringLiteral("reDscFsize=+dscfsize"), QStringLiteral("reDscFname=dscfname"),
        QStringLiteral("reDscFcolor=dscfcolor"), QStringLiteral("reDscBg1=dscbg1"),     QStringLiteral("reDscBg2=dscbg2"),
        QStringLiteral("reDscStyle=dscstyle"),  QStringLiteral("reConW=+conw"),         QStringLiteral("reConH=+conh"),
        QStringLiteral("reConX=+conx"),         QStringLiteral("reConY=+cony"),         QStringLiteral("reConFsize=+confsize"),
        QStringLiteral("reConFname=confname"),  QStringLiteral("reConFcolor=confcolor"), QStringLiteral("reConBg1=conbg1"),
        QStringLiteral("reConBg2=conbg2"),      QStringLiteral("reConStyle=constyle"),  QStringLiteral("rePrcW=+prcw"),
        QStringLiteral("rePrcH=+prch"),         QStringLiteral("rePrcX=+prcx"),         QStringLiteral("rePrcY=+prcy"),
        QStringLiteral("rePrcFsize=+prcfsize"), QStringLiteral("rePrcFname=prcfname"),  QStringLiteral("rePrcFcolor=prcfcolor"),
        QStringLiteral("rePrcBg1=prcbg1"),      QStringLiteral("rePrcBg2=prcbg2"),      QStringLiteral("rePrcStyle=prcstyle"),
    };
    return table;
}

const QStringList &EditorialDownload::valProfile()
{
    // Each entry pairs a tUser column with its name in the portal answer; downloadAdvertisers
    // leaves out the login fields and uwID, and sets the actTime setting before these are read.
    static const QStringList table = {
        QStringLiteral("uType=type"),          QStringLiteral("uName=name"),         QStringLiteral("uSurName=surname"),
        QStringLiteral("uAddress=address"),    QStringLiteral("uCity=department"),   QStringLiteral("uAreaName=OKRTXT"),
        QStringLiteral("uArea=IDOKR"),         QStringLiteral("uZip=zipcode"),       QStringLiteral("uCountry=country"),
        QStringLiteral("uPhone1=phone1"),      QStringLiteral("uPhone2=phone2"),     QStringLiteral("uFax=fax"),
        QStringLiteral("uMobile=mobile"),      QStringLiteral("uMail=email"),        QStringLiteral("uWWW=www"),
        QStringLiteral("uICQ=icq"),            QStringLiteral("uSkype=skype"),       QStringLiteral("uPName=cFirstname"),
        QStringLiteral("uPSurName=cSurname"),  QStringLiteral("uICO=ico"),           QStringLiteral("uDIC=dic"),
        QStringLiteral("uPopis=description"),  QStringLiteral("uDesc=motto"),        QStringLiteral("uLogo=logo"),
        QStringLiteral("uArea1=area1"),        QStringLiteral("uOpen1=opened1"),     QStringLiteral("uOpen2=opened2"),
        QStringLiteral("uOpen3=opened3"),      QStringLiteral("uLogin=login"),       QStringLiteral("uPassword=password"),
        QStringLiteral("uLoginNew=loginnew"),  QStringLiteral("uPasswordNew=passwordnew"), QStringLiteral("uAgentID=obchzastupID"),
        QStringLiteral("uSpecial=attr"),       QStringLiteral("uSpecialSign=signs"), QStringLiteral("uwID=uid"),
        QStringLiteral("usDateIn=$actTime"),
    };
    return table;
}

QString EditorialDownload::text(const char *key) const
{
    // A display text looked up by its key in TS.
    return m_s.ts->getText(QString::fromLatin1(key));
}

QString EditorialDownload::now() const
{
    // The client's current time, formatted by TS for SQL; all photo rows of one writePhotoRows
    // call share it.
    return m_s.ts->formatSqlDateTime(m_s.client->now());
}

void EditorialDownload::bar(int number, const QString &format, int index, int count) const
{
    // Without a log window the bars are skipped; number picks the bar: 1 vehicles, 2 advertisers,
    // 3 photos.
    if (m_s.logInfo)
        m_s.logInfo->setProgressBar(number, true, format, index, count);
}

void EditorialDownload::barEnd(int number) const
{
    if (m_s.logInfo)
        m_s.logInfo->setProgressBar(number, false);
}

// A list answer of one line with a result and nothing else the command
// answers with is the portal refusing, not a record.
bool EditorialDownload::isRefusal(const QList<QByteArray> &lines) const
{
    // Only a one-line answer can be a refusal: "result" alone is one, while a line that also
    // carries uid, cid or oid is a record, and two lines never count.
    if (lines.size() != 1)
        return false;
    NameValueList values;
    portal::decodeAnswer(lines.first(), values);
    return values.contains(QStringLiteral("result")) && !values.contains(QStringLiteral("uid")) &&
           !values.contains(QStringLiteral("cid")) && !values.contains(QStringLiteral("oid"));
}

// ---------------------------------------------------------------- the frame

bool EditorialDownload::downloadEditorialFrame()
{
    TfUpdate &c = *m_s.client;
    // Cleared first, so parameters of an earlier command do not go along.
    c.requestClear();
    c.requestSet(QStringLiteral("command"), QStringLiteral("getmagazineadmin"));
    // Both the post and a result of "0" are needed; nothing local changes otherwise.
    if (c.postCommand(TfUpdate::Kind::Command) != 1 || c.answerValue(QStringLiteral("result")) != QLatin1String("0")) {
        c.logDetail(text("xCom.RedakceFrameFail"), 1);
        return false;
    }
    // Both name folders of the photo addresses: plain words only.
    const QString mid = c.answerValue(QStringLiteral("mid"));
    const QString did = c.answerValue(QStringLiteral("did"));
    // Only the first 40 characters of a bad value reach the log.
    if (!PortalDownload::isPortalId(mid) || !PortalDownload::isPortalId(did)) {
        c.logDetail(fmt(text("xCom.RedakceFrameBad"), mid.left(40), did.left(40)), 1);
        return false;
    }
    TD &td = *m_s.td;
    if (!td.transaction())
        return false;
    // The old frame row goes before the new one is added; all values except the template are read
    // as numbers.
    const bool written =
        td.exec(QStringLiteral("DELETE FROM cMagRed WHERE reTyp = 2")) &&
        td.exec(QStringLiteral("INSERT INTO cMagRed (reTyp, reModW, reModH, reCelVer, reCelHor, reCelTemplate) "
                               "VALUES (2, ?, ?, ?, ?, ?)"),
                {c.answerValue(QStringLiteral("adsw"), true), c.answerValue(QStringLiteral("adsh"), true),
                 c.answerValue(QStringLiteral("celspver"), true), c.answerValue(QStringLiteral("celsphor"), true),
                 c.answerValue(QStringLiteral("cdrtemplate"))});
    // Either failure rolls both statements back, and the settings below are not touched, so
    // magazineID and deadlineID stay those of the last frame written.
    if (!written || !td.commit()) {
        td.rollback();
        c.logDetail(text("xCom.RedakceFrameFail"), 1);
        return false;
    }
    c.setSpe(QStringLiteral("magazineID"), mid);
    c.setSpe(QStringLiteral("deadlineID"), did);
    return true;
}

// ---------------------------------------------------------------- the modules

int EditorialDownload::downloadEditorialModules()
{
    TfUpdate &c = *m_s.client;
    c.logStep(text("xCom.ModulesSend"), 0);
    c.requestClear();
    c.requestSet(QStringLiteral("command"), QStringLiteral("getmagazinemodules"));
    // Without an answer the lines stay empty, which the check below turns into -1.
    const bool answered = c.postCommand(TfUpdate::Kind::List) == 1;
    const QList<QByteArray> lines = answered ? c.answerLines() : QList<QByteArray>();
    if (lines.isEmpty() || isRefusal(lines)) {
        c.logStep(text("xCom.ModulesDataNo"), -1);
        // Returns 0 for an answered empty list and -1 for a failed post or a refusal; in both
        // cases the old module rows stay.
        return answered && lines.isEmpty() ? 0 : -1;
    }
    c.logStep(fmt(QStringLiteral("%s %d"), text("xCom.modulesCount"), int(lines.size())), 1);
    TD &td = *m_s.td;
    if (!td.transaction())
        return -1;
    // All module rows go inside the transaction, so a failure below brings them back.
    bool ok = td.exec(QStringLiteral("DELETE FROM cMagRed WHERE reTyp = 1"));
    for (qsizetype i = 0; ok && i < lines.size(); ++i) {
        // Makes this line the client's current answer, which answerSetList below reads.
        c.decodeAnswer(lines.at(i));
        // Made as a frame row under a key of its own, then turned into the
        // advertiser's module: the key gives way to the advertiser's uid.
        const QString temporary = makeRecordID(QStringLiteral("mm"));
        // Inserted as type 2 under the temporary key, so the UPDATE can find exactly this row
        // beside the frame row, which is also of type 2.
        ok = td.exec(QStringLiteral("INSERT INTO cMagRed (reTyp, reModUID) VALUES (2, ?)"), {temporary});
        QStringList sets{QStringLiteral("reTyp = 1"), QStringLiteral("reModIns = 0")};
        QVariantList values;
        for (const auto &[field, value] : c.answerSetList(valModul())) {
            sets << field + QStringLiteral(" = ?");
            values << value;
        }
        // The temporary key binds the WHERE placeholder, so it must come after the field values.
        values << temporary;
        // Once a statement has failed, the following ones are not run and the loop ends.
        ok = ok && td.exec(QStringLiteral("UPDATE cMagRed SET ") + sets.join(QStringLiteral(", ")) +
                               QStringLiteral(" WHERE reTyp = 2 AND reModUID = ?"),
                           values);
    }
    if (!ok || !td.commit()) {
        td.rollback();
        c.logStep(text("xCom.ModulesDataNo"), -1);
        return -1;
    }
    c.logStep(text("xCom.ModulesDataOk"), -1);
    return int(lines.size());
}

// ---------------------------------------------------------------- the advertisers

int EditorialDownload::downloadAdvertisers()
{
    TfUpdate &c = *m_s.client;
    c.logStep(text("xCom.AdvertiserSend"), 0);
    c.requestClear();
    c.requestSet(QStringLiteral("command"), QStringLiteral("getprofileAll"));
    // A failed post returns before the advertiser rows are touched.
    if (c.postCommand(TfUpdate::Kind::List) != 1) {
        c.logStep(text("xCom.AdvertiserDataNo"), -1);
        return -1;
    }
    const QList<QByteArray> lines = c.answerLines();
    if (isRefusal(lines)) {
        c.logStep(text("xCom.AdvertiserDataNo"), -1);
        return -1;
    }
    // An answered empty list still goes on: every advertiser row is deleted below, and 0 is
    // returned.
    if (lines.isEmpty())
        c.logStep(text("xCom.AdvertiserDataNo"), -1);
    else
        c.logStep(text("xCom.AdvertiserData"), 1);
    // Current time in the form yyMMdd-HHmmsszzz, set before the answer lines are read.
    c.setSpe(QStringLiteral("actTime"), c.now().toString(QStringLiteral("yyMMdd-HHmmsszzz")));

    TD &td = *m_s.td;
    // The office's own portal id, from the main row with the lowest uID, read before the
    // transaction so that an answer line carrying it is skipped.
    const QString own = td.scalar(QStringLiteral("SELECT uwID FROM tUser WHERE sMain = 1 ORDER BY uID LIMIT 1")).toString();
    if (!td.transaction())
        return -1;
    // Every row except the main ones goes, and a null sMain counts as 0, so such rows go as well.
    bool ok = td.exec(QStringLiteral("DELETE FROM tUser WHERE coalesce(sMain, 0) <> 1"));
    QSet<QString> seen;
    int written = 0;
    for (const QByteArray &line : lines) {
        if (!ok)
            break;
        c.decodeAnswer(line);
        const QString uid = c.answerValue(QStringLiteral("uid"));
        // The uid is what the office asks the advertiser's vehicles by and
        // a folder of their photo addresses: a plain word, once, never the office's own.
        if (!PortalDownload::isPortalId(uid) || uid == own || seen.contains(uid)) {
            c.logDetail(fmt(text("xCom.AdvertiserBad"), uid.left(40)), 1);
            continue;
        }
        seen.insert(uid);
        c.logStep(fmt(QStringLiteral("%s: %s %s"), text("xCom.Advertiser"), c.answerValue(QStringLiteral("name")),
                      c.answerValue(QStringLiteral("surname"))),
                  -1);
        // sMain 10 marks the row as an advertiser; run lists the advertisers by it.
        QStringList sets{QStringLiteral("sMain = 10"), QStringLiteral("urAtr = ?")};
        QVariantList values{c.answerValue(QStringLiteral("attr")).leftJustified(kAttrLength, QLatin1Char('0'), true)};
        // Taken by value, so a refused picture name can be cleared before it is stored.
        for (auto [field, value] : c.answerSetList(valProfile())) {
            // The uid as checked above, not as received with its quotes.
            if (isLoginField(field) || field == QLatin1String("uwID"))
                continue;
            // A picture name becomes a file name only in the program's own form.
            if ((field == QLatin1String("uLogo") || field == QLatin1String("uArea1")) && !value.isEmpty() &&
                !ProfileExchange::isOwnPictureName(portal::answerValueClean(value, false),
                                                   field == QLatin1String("uLogo") ? 0 : 1)) {
                c.logDetail(fmt(text("xCom.ProfilePictureNameBad"), value.left(60)), 1);
                value.clear();
            }
            sets << field + QStringLiteral(" = ?");
            values << value;
        }
        // The row just inserted, by its key.
        ok = td.exec(QStringLiteral("INSERT INTO tUser (uwID) VALUES (?)"), {uid});
        // The key is taken as the largest uID, read in the same transaction right after the
        // insert; it binds the last placeholder of the UPDATE.
        const QVariant key = ok ? td.scalar(QStringLiteral("SELECT max(uID) FROM tUser")) : QVariant();
        values << key;
        ok = ok && key.isValid() &&
             td.exec(QStringLiteral("UPDATE tUser SET ") + sets.join(QStringLiteral(", ")) +
                         QStringLiteral(" WHERE uID = ?"),
                     values);
        ++written;
    }
    // Any failure rolls back the delete as well, so the advertisers written before stay.
    if (!ok || !td.commit()) {
        td.rollback();
        c.logDetail(text("xCom.AdvertiserWriteFail"), 1);
        return -1;
    }
    if (!lines.isEmpty())
        c.logStep(text("xCom.AdvertiserDataOk"), -1);
    // Counts only the rows written; skipped lines are left out.
    return written;
}

// ---------------------------------------------------------------- photos

bool EditorialDownload::fetchPhoto(const QString &address, const QString &bigFile)
{
    // Fetched beside the big file and put in its place only when it is a
    // picture of sensible size, so a bad answer never replaces a good photo.
    const QString part = bigFile.left(bigFile.size() - 4) + QStringLiteral(".part.jpg");
    // A piece left from an earlier attempt is removed first.
    QFile::remove(part);
    // Strict parsing and a scheme check: only valid http or https addresses are fetched.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        !m_s.client->fetchFile(url, part))
        return false;
    const qint64 size = QFileInfo(part).size();
    // The file must be non-empty, no larger than kMaxPhotoBytes (8 MiB, 8388608 bytes) and load as
    // a JPEG image.
    const bool fits = size > 0 && size <= PortalDownload::kMaxPhotoBytes && !QImage(part, "JPG").isNull();
    // QFile::rename does not overwrite an existing file, so the old big file is removed first; on
    // any failure the piece is removed.
    if (!fits || (QFile::exists(bigFile) && !QFile::remove(bigFile)) || !QFile::rename(part, bigFile)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

QStringList EditorialDownload::downloadMagazinePhotos(const QString &advertiser, const QString &images, bool rewrite,
                                                      bool mainOnly)
{
    TfUpdate &c = *m_s.client;
    QStringList ids;
    // Without a usable folder an empty list comes back, and the vehicle then gets no photo rows.
    const QString dir = photos::vehicleFolder();
    if (dir.isEmpty() || !photos::ensureFolder(dir))
        return ids;
    // repositoryUrl + "magazine/" + magazineID + "/" + deadlineID + "/user/" + advertiser +
    // "/images/", with each identifier percent-encoded.
    const QString base = c.spe(QStringLiteral("repositoryUrl")) + QStringLiteral("magazine/") +
                         encoded(c.spe(QStringLiteral("magazineID"))) + QLatin1Char('/') +
                         encoded(c.spe(QStringLiteral("deadlineID"))) + QStringLiteral("/user/") + encoded(advertiser) +
                         QStringLiteral("/images/");
    QStringList names;
    // Split at '|' with empty and blank items dropped and the rest trimmed: "a.jpg| |bB.jpg" gives
    // "a.jpg" and "bB.jpg".
    for (const QString &item : images.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            names << item.trimmed();
    // With the main photo only, just the first listed name is kept.
    if (mainOnly && names.size() > 1)
        names = names.mid(0, 1);
    for (int i = 0; i < names.size(); ++i) {
        bar(3, QStringLiteral("%d / %d"), i + 1, int(names.size()));
        const QString &name = names.at(i);
        // The stem before the first '.', without one trailing 'B': "4711B.jpg" and "4711.jpg" both
        // give "4711".
        QString id = name.left(name.indexOf(QLatin1Char('.')));
        if (id.endsWith(QLatin1Char('B')))
            id.chop(1);
        // "B.jpg" gives an empty id and is refused; a second name with the same id (such as
        // "7.jpg" after "7B.jpg") is refused as a duplicate.
        if (!isPlainPhotoName(name) || id.isEmpty() || !photos::isUsableId(id) || ids.contains(id)) {
            c.logDetail(fmt(text("xCom.FotoDownNameBad"), name.left(100)), 1);
            continue;
        }
        // Stored as the program names its files, whatever the case of the portal's extension.
        const QString big = photos::bigFileName(dir, id);
        bool fetch = true;
        // An existing big file is fetched again only with rewrite.
        if (QFile::exists(big)) {
            fetch = rewrite;
            if (rewrite)
                c.logStep(text("xCom.FotoBigRewrite"), -1);
        } else {
            c.logStep(text("xCom.FotoBigMake"), -1);
        }
        if (fetch && !fetchPhoto(base + encoded(name), big))
            c.logDetail(fmt(text("xCom.FotoFetchFail"), name), 1);
        // The small file is made from whatever big file is present, even one kept from an earlier
        // download.
        if (QFile::exists(big)) {
            c.logStep(text("xCom.FotoSmResize"), -1);
            QString error;
            const QImage picture(big);
            // A big file that cannot be loaded, or a failed save, is logged; the id is still
            // listed.
            if (picture.isNull() ||
                photos::fotoSave(picture, photos::KindSmallQuiet, id, dir, photos::smallQuality(),
                                 photos::kSmallCanvas.height(), photos::kSmallCanvas.width(), &error)
                    .isNull())
                c.logDetail(fmt(text("xCom.FotoSmallFail"), name), 1);
        }
        // The row is kept even without its file: the office sees what the advertiser has.
        ids << id;
    }
    // The photo bar is closed after every call, even when no name was fetched.
    barEnd(3);
    return ids;
}

bool EditorialDownload::writePhotoRows(const QString &cID, const QStringList &ids)
{
    TD &td = *m_s.td;
    // An empty list leaves the vehicle with no photo rows at all.
    if (!td.exec(QStringLiteral("DELETE FROM tFoto WHERE fCar = ?"), {cID}))
        return false;
    const QString moment = now();
    for (int i = 0; i < ids.size(); ++i)
        if (!td.exec(QStringLiteral("INSERT INTO tFoto (fCar, fDate, fFoto, fMain, fwID, fwStateImg) "
                                    "VALUES (?, ?, ?, ?, ?, 0)"),
                     {cID, moment, ids.at(i), i == 0 ? 1 : 0, ids.at(i)}))
            return false;
    return true;
}

// ---------------------------------------------------------------- vehicles

bool EditorialDownload::deleteVehicles(const QString &where, const QVariantList &values)
{
    TD &td = *m_s.td;
    // Used as a subquery, so the photo and placement rows go before the vehicles; afterwards the
    // subquery would find no cID. The same values bind each statement, as each one uses the
    // condition once.
    const QString ids = QStringLiteral("SELECT cID FROM tCars WHERE ") + where;
    return td.exec(QStringLiteral("DELETE FROM tFoto WHERE fCar IN (%1)").arg(ids), values) &&
           td.exec(QStringLiteral("DELETE FROM cMagCars WHERE auCID IN (%1)").arg(ids), values) &&
           td.exec(QStringLiteral("DELETE FROM tCars WHERE ") + where, values);
}

int EditorialDownload::downloadMagazineCars(const QString &advertiser, bool mainOnly, bool rewrite)
{
    TfUpdate &c = *m_s.client;
    // The advertiser id goes into the request and into the photo addresses, so a bad one stops the
    // call before anything is sent.
    if (!PortalDownload::isPortalId(advertiser)) {
        c.logDetail(fmt(text("xCom.AdvertiserBad"), advertiser.left(40)), 1);
        return -1;
    }
    c.requestClear();
    c.requestSet(QStringLiteral("command"), QStringLiteral("getmagazinecars"));
    c.requestSet(QStringLiteral("uid"), advertiser);
    const bool answered = c.postCommand(TfUpdate::Kind::List) == 1;
    const QList<QByteArray> lines = answered ? c.answerLines() : QList<QByteArray>();
    // An answered empty list goes on, so all of this advertiser's vehicles are removed below.
    if (!answered || isRefusal(lines)) {
        c.logStep(text("xCom.CarDownloadNo"), 2);
        return -1;
    }
    TD &td = *m_s.td;
    // The advertiser's vehicles as the office has them, by portal identifier.
    QHash<QString, QString> known;
    {
        // Portal id to local cID; when two local vehicles share a wID, the one first in cAID order
        // is matched.
        TQuery q(m_s.td, QStringLiteral("tEditorial"), TD::connectionName(TD::Main));
        q.prepare(QStringLiteral("SELECT cID, wID FROM tCars WHERE cUID = ? ORDER BY cAID"), {advertiser});
        if (!td.openQuery(q))
            return -1;
        for (q.first(); !q.eof(); q.next())
            if (!q.text(QStringLiteral("wID")).isEmpty() && !known.contains(q.text(QStringLiteral("wID"))))
                known.insert(q.text(QStringLiteral("wID")), q.text(QStringLiteral("cID")));
    }

    // Lines are checked and their photos fetched first; the database is written afterwards in one
    // transaction.
    struct Pending {
        NameValueList record;
        QString cid;
        QString cID; // empty: a new vehicle
        QList<Placement> placements;
        QStringList photos;
    };
    QList<Pending> pending;
    const int n = int(lines.size());
    if (n == 0) {
        c.logStep(text("xCom.CarDownloadNo"), 2);
    } else {
        c.logStep(text("xCom.CarCount") + QLatin1Char(' ') + QString::number(n), 2);
    }
    // Portal ids already taken from this answer; a repeated cid is skipped.
    QSet<QString> taken;
    for (int i = 0; i < n; ++i) {
        const int number = i + 1;
        bar(1, QStringLiteral("%d / %d"), number, n);
        const QByteArray &line = lines.at(i);
        const auto skip = [&](const QString &cid, const char *why) {
            c.logDetail(fmt(text("xCom.CarRecordBad"), cid.left(40), text(why)), 1);
        };
        Pending p;
        if (!portal::isNameValueLine(line)) {
            skip(QString::number(number), "xCom.CarRecordNotPairs");
            continue;
        }
        // Any non-empty return of decodeAnswer counts as a line that could not be decoded.
        if (!portal::decodeAnswer(line, p.record).isEmpty()) {
            skip(QString::number(number), "xCom.CarRecordNotDecoded");
            continue;
        }
        const auto value = [&](const char *name) {
            return portal::answerValueClean(p.record.value(QString::fromLatin1(name)), false);
        };
        p.cid = value("cid");
        if (!PortalDownload::isPortalId(p.cid) || taken.contains(p.cid)) {
            skip(p.cid, "xCom.CarIdBad");
            continue;
        }
        // A vehicle of another advertiser is not written under this one.
        if (value("uid") != advertiser) {
            skip(p.cid, "xCom.CarRecordOtherUid");
            continue;
        }
        taken.insert(p.cid);
        // An empty cID marks a vehicle the office does not yet have.
        p.cID = known.value(p.cid);
        if (p.cID.isEmpty())
            c.logStep(fmt(QStringLiteral("%s %d"), text("xCom.CarInsert"), number), 2);
        else
            c.logStep(fmt(QStringLiteral("%s %d"), text("xCom.CarUpdate"), number), 2);

        // The flag string: the magazine itself at position 1, a module placement at 15.
        QString flags(kFlagLength, QLatin1Char('0'));
        if (value("isads") != QLatin1String("0"))
            flags[0] = QLatin1Char('1');
        const QString modules = value("modules");
        if (value("ismod") != QLatin1String("0") && !modules.isEmpty()) {
            // Set once ismod is not "0" and the list is non-empty, even when every item in it is
            // refused.
            flags[kFlagLength - 1] = QLatin1Char('1');
            for (const QString &item : modules.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
                const QStringList parts = item.split(QLatin1Char(','));
                bool numeric = false;
                // value(1) is empty when there is no comma, so toInt then reports a non-number
                // instead of failing.
                const int position = parts.value(1).trimmed().toInt(&numeric);
                if (parts.size() != 2 || parts.first().trimmed().isEmpty() || !numeric) {
                    c.logDetail(fmt(text("xCom.RedakceModuleBad"), item.left(40)), 1);
                    continue;
                }
                p.placements.append({parts.first().trimmed(), position});
            }
        }
        // Stored in the record as its magazine field, which writeCarRecord writes.
        p.record.set(QStringLiteral("magazine"), flags);

        const QString images = value("images");
        if (!images.isEmpty()) {
            c.logStep(fmt(QStringLiteral("%s %d"), text("xCom.FotoUpdate"), number), -1);
            // Fetched before the transaction, so the files stay on disk even when the writes below
            // are rolled back.
            p.photos = downloadMagazinePhotos(advertiser, images, rewrite, mainOnly);
        }
        c.logStep(fmt(text("xCom.CarUpdateEnd"), number), -1);
        pending.append(p);
    }
    barEnd(1);

    // The advertiser's vehicles replaced at once: the ones received written,
    // the ones no longer received removed.
    if (!td.transaction())
        return -1;
    // Built without the part service; only writeCarRecord is used here.
    PortalDownload writer({.client = m_s.client, .ts = m_s.ts, .td = m_s.td, .car = m_s.car, .logInfo = m_s.logInfo});
    const QString magazine = c.spe(QStringLiteral("magazineID"));
    const QString deadline = c.spe(QStringLiteral("deadlineID"));
    QSet<QString> kept;
    bool ok = true;
    for (Pending &p : pending) {
        const bool isNew = p.cID.isEmpty();
        if (isNew)
            p.cID = m_s.car->newCar();
        // The old placements go first, so a vehicle that lost its modules keeps none.
        ok = !p.cID.isEmpty() && td.exec(QStringLiteral("DELETE FROM cMagCars WHERE auCID = ?"), {p.cID});
        for (const Placement &pl : p.placements) {
            ok = ok && td.exec(QStringLiteral("INSERT INTO cMagCars (auMag, auUzID, auModID, auCID, auCPos) "
                                              "VALUES (?, ?, ?, ?, ?)"),
                               {magazine, deadline, pl.module, p.cID, pl.position});
        }
        // Photo rows come before the record, because writeCarRecord takes cFoto and cFotoMain from
        // them.
        ok = ok && writePhotoRows(p.cID, p.photos) && writer.writeCarRecord(p.record, p.cID, isNew);
        if (!ok)
            break;
        kept.insert(p.cID);
    }
    // Known vehicles not written in this run are deleted, including those whose line was skipped
    // as bad.
    for (auto it = known.cbegin(); ok && it != known.cend(); ++it)
        if (!kept.contains(it.value()))
            ok = deleteVehicles(QStringLiteral("cID = ?"), {it.value()});
    // A rollback leaves all of this advertiser's vehicles as they were before the call.
    if (!ok || !td.commit()) {
        td.rollback();
        c.logDetail(fmt(text("xCom.RedakceAdvertiserKept"), advertiser), 1);
        return -1;
    }
    // The number of vehicles written.
    return int(pending.size());
}

// ---------------------------------------------------------------- the run

EditorialDownload::Result EditorialDownload::run(bool mainOnly, bool rewrite)
{
    TfUpdate &c = *m_s.client;
    Result result;
    // Nothing local changes before the office's settings and the advertiser
    // list have arrived.
    if (m_s.ts->getSpec(QStringLiteral("comLogin")) != QLatin1String("1")) {
        c.logStep(text("xCom.RedakceNotLoggedIn"), 0);
        return result;
    }
    // Without the frame or the advertiser list, no vehicle is touched; the modules below may fail
    // without stopping the run.
    if (!downloadEditorialFrame() || downloadAdvertisers() < 0) {
        c.logStep(text("xCom.RedakceStopped"), 1);
        return result;
    }
    result.started = true;
    downloadEditorialModules();

    struct Advertiser {
        QString uwID;
        QString name;
    };
    // Read after downloadAdvertisers, so this is the list just written; a failed query leaves it
    // empty.
    QList<Advertiser> list;
    {
        TQuery q(m_s.td, QStringLiteral("tEditorial"), TD::connectionName(TD::Main));
        q.prepare(QStringLiteral("SELECT uwID, uName FROM tUser WHERE sMain = 10 ORDER BY uID"));
        if (m_s.td->openQuery(q))
            for (q.first(); !q.eof(); q.next())
                list.append({q.text(QStringLiteral("uwID")), q.text(QStringLiteral("uName"))});
    }
    const int m = int(list.size());
    result.advertisers = m;
    c.logStep(text("xCom.RedakceAdvertiserData"), 0);
    c.logStep(fmt(QStringLiteral("%s %d"), text("xCom.RedakceAdvertiserCount"), m), 1);
    for (int k = 0; k < m; ++k) {
        const Advertiser &a = list.at(k);
        bar(2, QStringLiteral("%d / %d - ") + a.name, k + 1, m);
        c.logStep(text("xCom.RedakceAdvertiser") + QLatin1Char(' ') + fmt(QStringLiteral("%d/%d - %s "), k + 1, m, a.name),
                  1);
        // Each advertiser has a transaction of its own: a failure is counted and the next
        // advertiser still runs.
        const int got = downloadMagazineCars(a.uwID, mainOnly, rewrite);
        if (got < 0)
            ++result.failedAdvertisers;
        else
            result.vehicles += got;
    }
    barEnd(2);

    // Vehicles of advertisers the magazine no longer has, and placements of
    // vehicles that are gone.
    TD &td = *m_s.td;
    bool ok = td.transaction();
    // uwID IS NOT NULL keeps NULL out of the NOT IN list, since one NULL there would make the
    // condition match no row; a vehicle without cUID counts as '' and goes.
    ok = ok && deleteVehicles(QStringLiteral("coalesce(cUID, '') NOT IN (SELECT uwID FROM tUser WHERE sMain = 10 AND "
                                             "uwID IS NOT NULL)"),
                              {}) &&
         td.exec(QStringLiteral("DELETE FROM cMagCars WHERE auCID NOT IN (SELECT cID FROM tCars)")) &&
         td.exec(QStringLiteral("DELETE FROM tFoto WHERE fCar NOT IN (SELECT cID FROM tCars)"));
    // A failed cleanup is rolled back without a message and does not change the result.
    if (!ok || !td.commit())
        td.rollback();

    c.logStep(fmt(QStringLiteral("%s %d"), text("xCom.RedakceCarCount"), result.vehicles), 1);
    if (result.failedAdvertisers > 0)
        c.logDetail(fmt(text("xCom.RedakceIncomplete"), result.failedAdvertisers), 1);
    return result;
}

EditorialDownload::Result EditorialDownload::editorialDownload()
{
    // Without the dialog, an empty Result comes back and nothing is asked.
    if (!m_s.dialog)
        return {};
    bool mainOnly = true;
    bool rewrite = false;
    bool backup = false;
    // Defaults to the main photo only, no rewrite and no backup; a cancelled page returns an empty
    // Result.
    if (!askEditorial(*m_s.dialog, *m_s.ts, &mainOnly, &rewrite, &backup))
        return {};
    // The office asked for a copy of its data first: without it nothing is replaced.
    if (backup && (!m_s.backup || !m_s.backup())) {
        if (m_s.info)
            m_s.info->showInfo(text("mText.Pozor"), text("mInfo.RedakceNoBackup"), TfInfo::Warning, 1, QString(),
                               text("mBtn.OK"));
        return {};
    }
    if (m_s.logInfo) {
        m_s.logInfo->setPage(QStringLiteral("pgInfo"));
        m_s.logInfo->showAdvert(QStringLiteral("pgWeb"));
        // In batch mode the start window is not shown.
        if (!Dialogs::instance().isBatch())
            m_s.logInfo->showStartWindow();
    }
    const Result result = run(mainOnly, rewrite);
    // The start window is closed after the run, whatever its result.
    if (m_s.logInfo)
        m_s.logInfo->hideStartWindowLater();
    return result;
}

// ---------------------------------------------------------------- the page

void addEditorialPage(TfDownload &dialog)
{
    // Added only once; later calls reuse the page.
    if (dialog.page(kPage))
        return;
    QVBoxLayout *v = nullptr;
    QWidget *p = TfDownload::titledPage("labRedakce", "#Opravdu chcete stáhnout data z internetu?", "labRedakceNote",
                                        "#Doba stahování závisí na počtu inzerentů, vozidel, fotografií a rychlosti připojení k "
                                        "internetu a může trvat i několik minut.",
                                        &v);
    // The backup, main-photo and rewrite boxes belong to the dialog, so their states are read
    // there in askEditorial.
    v->addWidget(dialog.backupBeforeDownload());
    v->addSpacing(4);
    auto *all = TfDownload::marked(new QRadioButton(p), "redakceFotoAll", "#Stahovat všechny fotky");
    // Exclusive, so exactly one of main photo only and all photos can be ticked; the group belongs
    // to the page.
    auto *choice = new QButtonGroup(p);
    choice->setExclusive(true);
    choice->addButton(dialog.mainPhotoOnly());
    choice->addButton(all);
    v->addWidget(dialog.mainPhotoOnly());
    v->addWidget(all);
    v->addSpacing(4);
    v->addWidget(dialog.photoRewrite());
    v->addStretch(1);
    dialog.addPage(kPage, p);
}

bool askEditorial(TfDownload &dialog, TS &ts, bool *mainOnly, bool *rewrite, bool *backup)
{
    addEditorialPage(dialog);
    // A cancelled dialog returns false and leaves the outputs untouched.
    if (!dialog.askFolderDialog(ts.getText(QStringLiteral("xCom.RedakceSend")), kPage))
        return false;
    // Null output pointers are skipped.
    if (mainOnly)
        *mainOnly = dialog.mainPhotoOnly()->isChecked();
    if (rewrite)
        *rewrite = dialog.photoRewrite()->isChecked();
    if (backup)
        *backup = dialog.backupBeforeDownload()->isChecked();
    return true;
}
