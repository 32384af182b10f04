// What the portal tells the program after login: server parameters and
// limits, the server's clock, codebook changes, adverts, the news page, and
// the database the portal may ask for.
#include "portal/tfupdate.h"

#include "core/td.h"
#include "core/textformat.h"
#include "core/tfinfo.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/webview.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QImage>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <tuple>

namespace {

// True only when the whole text converts with QString::toInt. Empty text and a number too large
// for an int both give false, so callers fall back to their local value.
bool isInteger(const QString &text)
{
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

// A cached setting that may not exist yet.
void putSetting(TS &ts, const QString &name, const QString &value)
{
    // setSetting is used only for a name already known. Any other name is created through
    // addSetting with "1" as its third argument.
    if (ts.hasSetting(name))
        ts.setSetting(name, value);
    else
        ts.addSetting(name, value, QStringLiteral("1"));
}

} // namespace

// ---------------------------------------------------------------- server parameters

bool TfUpdate::readServerParameters(int mode)
{
    // Whatever the exchange does, the local limits are recomputed and stored first. Only an
    // accepted answer then overrides them. The function returns true exactly when the answer was
    // accepted, in either mode.
    TS &s = *m_s.ts;
    requestClear();
    requestSet(QStringLiteral("command"), QStringLiteral("getVersionInfo"));
    requestSet(QStringLiteral("uid"), s.getUserValue(QStringLiteral("uwID")));
    requestSet(QStringLiteral("loc_version"), s.getSetting(QStringLiteral("appVersion")));
    requestSet(QStringLiteral("loc_subver"), s.getSetting(QStringLiteral("appVersionSub")));
    requestSet(QStringLiteral("loc_last"), s.getSetting(QStringLiteral("appUpdateNum")));
    requestSet(QStringLiteral("loc_lang"), s.getTextQuiet(QStringLiteral("appMain.appLang")));
    requestSet(QStringLiteral("loc_face"), s.getTextQuiet(QStringLiteral("appMain.appFace")));
    requestSet(QStringLiteral("loc_type"), s.getTextQuiet(QStringLiteral("appMain.appType")));
    requestSet(QStringLiteral("loc_ID"), s.getSpec(QStringLiteral("appID")));
    requestSet(QStringLiteral("loc_import"), s.getSetting(QStringLiteral("appLastImport")));
    logStep(text("xCom.ServerParameters"), 1);
    // Both a failed post (99) and one that was not sent (0) count as not answered.
    const bool answered = postCommand(Kind::Command) == 1;

    // The limits in force locally.
    const QString fotoCount = s.getSetting(QStringLiteral("fotoCount"));
    // Both photo limits start from the local fotoCount. Only fotoMaxNew can later be replaced by
    // the portal's maxPhotos.
    s.setSpec(QStringLiteral("fotoMaxAct"), fotoCount);
    s.setSpec(QStringLiteral("fotoMaxNew"), fotoCount);
    int locCars = 0;
    int locParts = 0;
    if (m_s.td) {
        // Both local limits come from the cMag row of magTyp 1 with the lowest magPos, then the
        // lowest magID. Without a database both stay 0.
        const QString first = QStringLiteral(" FROM cMag WHERE magTyp = 1 ORDER BY magPos, magID");
        locCars = m_s.td->scalar(QStringLiteral("SELECT magCars") + first).toInt();
        locParts = m_s.td->scalar(QStringLiteral("SELECT magParts") + first).toInt();
    }
    s.setSpec(QStringLiteral("locCarsMax"), QString::number(locCars));
    s.setSpec(QStringLiteral("partLocMax"), QString::number(locParts));

    // A failed or refused answer changes no limit. An answer of the portal
    // takes every value it holds that is sound; a limit it lacks, or one that
    // is no number, keeps the local one (never 0).
    const bool accepted = answered && answerValue(QStringLiteral("result")) == QLatin1String("0");
    // A refused or missing answer makes the web limits equal the local ones, so neither is ever
    // left with an earlier portal value.
    if (!accepted) {
        s.setSpec(QStringLiteral("webCarsMax"), QString::number(locCars));
        s.setSpec(QStringLiteral("partWebMax"), QString::number(locParts));
        logStep(text("xCom.ServerParametersFail"), -1);
        logDetail(text("xCom.ServerParametersFail"), 1);
        return false;
    }
    // Pairs of answer name and session key. The values are read from m_impVal as received, not
    // through answerValue, so any quoting stays in them.
    const std::pair<const char *, const char *> sessionValues[] = {
        {"repositoryUrl", "repositoryUrl"}, {"userDir", "imgUserDir"},       {"imageDir", "imgImageDir"},
        {"imageBigPage", "imgImageBig"},    {"imageSmPage", "imgImageSm"},   {"pageNewsOnline", "pageNewsOnline"},
    };
    for (const auto &[answer, key] : sessionValues)
        setSpe(QLatin1String(key), m_impVal.value(QLatin1String(answer)));
    // A sound number is normalised through toInt, so " 012" is stored as "12". Anything else falls
    // back to the local fotoCount.
    const QString photos = answerValue(QStringLiteral("maxPhotos")).trimmed();
    s.setSpec(QStringLiteral("fotoMaxNew"), isInteger(photos) ? QString::number(photos.toInt()) : fotoCount);
    QStringList kept;
    const std::tuple<const char *, const char *, int> limits[] = {{"maxCars", "webCarsMax", locCars},
                                                                  {"maxParts", "partWebMax", locParts}};
    // For example, maxCars "abc" stores locCars as webCarsMax and puts "maxCars" into kept. The
    // kept names are then logged together in one detail line.
    for (const auto &[answer, special, local] : limits) {
        const QString value = answerValue(QLatin1String(answer)).trimmed();
        if (isInteger(value)) {
            s.setSpec(QLatin1String(special), QString::number(value.toInt()));
        } else {
            s.setSpec(QLatin1String(special), QString::number(local));
            kept << QLatin1String(answer);
        }
    }
    if (!kept.isEmpty())
        logDetail(fmt(text("xCom.ServerParametersPartial"), kept.join(QStringLiteral(", "))), 1);

    // An empty value, or one equal to the directly stored setting, changes nothing. A value that
    // is not an integer is written as "250". Both the cached and the directly stored setting are
    // updated.
    const QString memo = answerValue(QStringLiteral("carMemoMaxChar"));
    if (!memo.isEmpty() && memo != s.readSettingDirect(QStringLiteral("carMemoMaxChar"))) {
        const QString n = isInteger(memo) ? QString::number(memo.toInt()) : QStringLiteral("250");
        putSetting(s, QStringLiteral("carMemoMaxChar"), n);
        s.writeSettingDirect(QStringLiteral("carMemoMaxChar"), n, QStringLiteral("0"));
    }
    // Unlike carMemoMaxChar, the value is compared with the cached setting, not the directly
    // stored one.
    const QString brenlo = answerValue(QStringLiteral("brenloUser"));
    if (!brenlo.isEmpty() && brenlo != s.getSetting(QStringLiteral("brenloApp"))) {
        putSetting(s, QStringLiteral("brenloApp"), brenlo);
        s.writeSettingDirect(QStringLiteral("brenloApp"), brenlo, QStringLiteral("0"));
    }
    // The raw value is read before the mode branch, but only mode 0 uses it.
    const QString systemTime = m_impVal.value(QStringLiteral("systemTime"));
    logStep(text("xCom.ServerParametersOk"), -1);

    // The import mode skips the time check. It writes the portal's car limit into every cMag row
    // of magTyp 1 only when the two stored limits differ. For example, local 20 and web 50 set
    // magCars to 50.
    if (mode == 1) {
        if (m_s.td && s.getSpec(QStringLiteral("locCarsMax")) != s.getSpec(QStringLiteral("webCarsMax")))
            m_s.td->exec(QStringLiteral("UPDATE cMag SET magCars = ? WHERE magTyp = 1"),
                         {s.getSpecInt(QStringLiteral("webCarsMax"))});
        return true;
    }
    // Any mode other than 1 runs the time check, and only when the portal sent a systemTime.
    if (!systemTime.isEmpty())
        timeCheck(systemTime);
    return true;
}

// The server's time is kept as a session value even when it cannot be read. An unreadable time
// ends the check after one detail line.
void TfUpdate::timeCheck(const QString &systemTime)
{
    logStep(text("xCom.TimeCompare"), 1);
    setSpe(QStringLiteral("serverDateTime"), systemTime);
    const QDateTime local = now();
    const QString workstation = local.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    logStep(QStringLiteral("%1 %2 - %3").arg(text("xCom.TimeTimes"), systemTime, workstation), 2);
    const QDateTime server = portal::pragueTimeToUtc(systemTime);
    if (!server.isValid()) {
        logDetail(fmt(text("xCom.TimeUnreadable"), systemTime), 1);
        return;
    }
    // The difference is the workstation's UTC time minus the server's, in whole minutes. It is
    // positive when the workstation's clock is later. Integer division truncates, so 89 seconds
    // count as 1 minute.
    const qint64 minutes = server.secsTo(local.toUTC()) / 60;
    // Up to 30 minutes either way is accepted silently. A difference of 31 minutes is logged and
    // may lead to a question.
    if (std::abs(minutes) <= 30)
        return;
    logStep(QStringLiteral("%1    : %2 minut").arg(text("xCom.TimeBetween")).arg(minutes), 2);
    // Without a message service nothing is asked, so the clock is never set.
    if (!m_s.info)
        return;
    const QString question = fmt(text("xCom.TimeTooMuch"), systemTime, workstation) + QLatin1Char('|') + text("xCom.TimeSet");
    // No is the default: an unattended run never touches the clock.
    if (m_s.info->showInfo(text("xCom.TimeSystem"), question, TfInfo::Warning, 2, text("mBtn.NO"), text("mBtn.OK")) != 1)
        return;
    // The server's minute with the workstation's seconds.
    const QDateTime utc = server.addSecs(local.toUTC().time().second());
    // The setter returns an empty text on success. Without a setter, the dictionary text is taken
    // as the reason for the refusal.
    const QString refused = m_clockSetter ? m_clockSetter(utc) : text("xCom.TimeSetNoWay");
    if (refused.isEmpty()) {
        logDetail(text("xCom.TimeSetDone"), 1);
        return;
    }
    logDetail(fmt(text("xCom.TimeSetRefused"), refused), 1);
    m_s.info->showInfo(text("xCom.TimeSystem"), fmt(text("xCom.TimeSetRefused"), refused), TfInfo::Warning, 1, QString(),
                       text("mBtn.OK"));
}

// ---------------------------------------------------------------- codebook

bool TfUpdate::updateCodebook()
{
    // Fetches the codebook changes after the last applied id and applies them in order inside one
    // transaction. It returns true whenever lines came, even if none of them changed anything.
    TS &s = *m_s.ts;
    logStep(text("xCom.CarModelsSend"), 1);
    requestClear();
    requestSet(QStringLiteral("command"), QStringLiteral("getsignlist"));
    requestSet(QStringLiteral("uid"), spe(QStringLiteral("uid")));
    // The last change id stored in appUpdateModel; the portal is asked only for what follows it.
    requestSet(QStringLiteral("id"), QString::number(s.getSettingInt(QStringLiteral("appUpdateModel"))));
    // The answer lines are used only when the post was answered. A failure or an unsent post gives
    // an empty list.
    const QList<QByteArray> lines = postCommand(Kind::List) == 1 ? answerLines() : QList<QByteArray>();
    if (lines.isEmpty() || !m_s.td) {
        logStep(text("xCom.CarModelsDataNo"), -1);
        return false;
    }
    logStep(text("xCom.CarModelsData"), -1);
    int applied = 0;
    // transaction() reports whether this call began the transaction. Only then is it committed
    // here, so an enclosing transaction stays the caller's.
    const bool own = m_s.td->transaction();
    for (const QByteArray &line : lines) {
        const int id = applyCodebookChange(line);
        // A line returning -1 leaves appUpdateModel untouched. Every other returned id is stored
        // as it comes, so after the loop the setting holds the id of the last such line.
        if (id < 0)
            continue; // not a change line: nothing to remember
        putSetting(s, QStringLiteral("appUpdateModel"), QString::number(id));
        if (id > 0)
            ++applied;
    }
    if (own)
        m_s.td->commit();
    logStep(text("xCom.CarModelsDataOk"), 1);
    // The callback runs only when at least one line returned a positive id.
    if (applied > 0 && afterCodebookChange)
        afterCodebookChange();
    return true;
}

// Returns -1 before any database work for a line without a type, and for one that could not be
// decoded. Lines with a type are logged with their first 80 bytes, converted from cp1250.
int TfUpdate::applyCodebookChange(const QByteArray &line)
{
    TD &d = *m_s.td;
    NameValueList v;
    const QList<portal::DecodeFault> faults = portal::decodeAnswer(line, v, '#');
    // A line without a type is no change line at all.
    if (!v.contains(QStringLiteral("type")))
        return -1;
    if (!faults.isEmpty()) {
        logDetail(fmt(text("xCom.CarModelsLineBad"), cp1250::toUnicode(line.left(80))), 1);
        return -1;
    }
    // The type is trimmed and upper-cased, so " ins" counts as INS. A type outside INS, UPD and
    // DEL returns 0 without touching the database.
    const QString type = v.value(QStringLiteral("type")).trimmed().toUpper();
    if (type != QLatin1String("INS") && type != QLatin1String("UPD") && type != QLatin1String("DEL"))
        return 0;
    bool ok = false;
    // An id that is not a number counts as 0.
    int id = v.value(QStringLiteral("id")).trimmed().toInt(&ok);
    if (!ok)
        id = 0;
    const QString cmID = v.value(QStringLiteral("cmID"));
    // A change without cmID cannot be matched to a row, so it is logged and skipped as -1.
    if (cmID.isEmpty()) {
        logDetail(fmt(text("xCom.CarModelsLineBad"), cp1250::toUnicode(line.left(80))), 1);
        return -1;
    }

    // The stored row, found by its exact key.
    const bool exists = d.scalar(QStringLiteral("SELECT count(*) FROM cCarMod WHERE cmID = ?"), {cmID}).toInt() > 0;
    const QString storedSign =
        exists ? d.scalar(QStringLiteral("SELECT cmSignID FROM cCarMod WHERE cmID = ?"), {cmID}).toString() : QString();
    const QString storedLevel =
        exists ? d.scalar(QStringLiteral("SELECT cmLevel FROM cCarMod WHERE cmID = ?"), {cmID}).toString() : QString();
    // Deleting a row that is not stored does nothing but still returns the id, so the codebook
    // position moves past it.
    if (type == QLatin1String("DEL") && !exists)
        return id;

    // The line's own level wins; otherwise the stored row's level is used. Level "0" means a make
    // and is named by the sign alone; any other level is a model named by sign and model name.
    const QString level = v.contains(QStringLiteral("cmLevel")) ? v.value(QStringLiteral("cmLevel")).trimmed() : storedLevel;
    const QString kind = level == QLatin1String("0") ? text("mText.CarMaker") : text("mText.CarModel");
    const QString name = level == QLatin1String("0")
                             ? v.value(QStringLiteral("cmSignName"))
                             : v.value(QStringLiteral("cmSignName")) + QLatin1Char(' ') + v.value(QStringLiteral("cmModelName"));
    // The log names the delete action for DEL, an edit when the row exists, and an add otherwise.
    const char *actionKey = type == QLatin1String("DEL") ? "mText.recordDelete"
                            : exists                     ? "mText.recordEdit"
                                                         : "mText.recordAdd";
    logStep(QStringLiteral("%1 %2: %3").arg(text(actionKey), kind, name), 2);

    if (type == QLatin1String("DEL")) {
        // The first four characters of cmID are the prefix used to match the vehicles of this
        // entry.
        const QString prefix = cmID.left(4);
        if (level == QLatin1String("0")) {
            // The make's own rows by its code: MERCURY never takes MERCEDES with it.
            const QString code = storedSign.isEmpty() ? v.value(QStringLiteral("cmSignID")) : storedSign;
            // The make row is deleted together with every row carrying its non-empty code.
            // Vehicles with that sign, or whose cSignID starts with the prefix, get a placeholder
            // sign and an empty cSignID.
            d.exec(QStringLiteral("DELETE FROM cCarMod WHERE cmID = ? OR (cmSignID = ? AND cmSignID <> '')"), {cmID, code});
            d.exec(QStringLiteral("UPDATE tCars SET cSign = 'XXXXXXXX', cSignID = '' WHERE (cSign = ? AND cSign <> '') "
                                  "OR substr(cSignID, 1, 4) = ?"),
                   {code, prefix});
        } else {
            // Vehicles on a deleted model move to the prefix followed by six zeros. For example,
            // "0012004500" becomes "0012000000".
            d.exec(QStringLiteral("DELETE FROM cCarMod WHERE cmID = ?"), {cmID});
            d.exec(QStringLiteral("UPDATE tCars SET cSignID = ? WHERE cSignID = ?"), {prefix + QStringLiteral("000000"), cmID});
        }
        return id;
    }

    // The received columns that cCarMod really has (the names come from the
    // server, so only the table's own spellings go into the statement).
    QStringList columns;
    QVariantList values;
    // Only columns whose names start with "cm" (in any case) and that the line carries are taken,
    // in the table's column order. The values are bound in that same order.
    for (const TD::Column &c : d.tableColumns(TD::Main, QStringLiteral("cCarMod"))) {
        if (!c.name.startsWith(QLatin1String("cm"), Qt::CaseInsensitive) || !v.contains(c.name))
            continue;
        columns << c.name;
        values << v.value(c.name);
    }
    if (!exists) {
        // A new row always gets its key, even when the line did not list cmID among the table's
        // columns.
        if (!columns.contains(QStringLiteral("cmID"), Qt::CaseInsensitive)) {
            columns << QStringLiteral("cmID");
            values << cmID;
        }
        QStringList marks;
        // One placeholder per column, so the placeholders match the bound values one to one.
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        d.exec(QStringLiteral("INSERT INTO cCarMod (%1) VALUES (%2)").arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
               values);
        return id;
    }
    QStringList sets;
    for (const QString &c : std::as_const(columns))
        sets << c + QStringLiteral(" = ?");
    // cmID is appended after the SET values as the last bound value, for the WHERE clause. A line
    // with no matching columns updates nothing.
    if (!sets.isEmpty())
        d.exec(QStringLiteral("UPDATE cCarMod SET %1 WHERE cmID = ?").arg(sets.join(QStringLiteral(", "))), values + QVariantList{cmID});
    // When the make code changes (ignoring case) and an old code was stored, vehicles with the old
    // sign are given the new one.
    if (v.contains(QStringLiteral("cmSignID"))) {
        const QString newSign = v.value(QStringLiteral("cmSignID"));
        if (newSign.compare(storedSign, Qt::CaseInsensitive) != 0 && !storedSign.isEmpty())
            d.exec(QStringLiteral("UPDATE tCars SET cSign = ? WHERE cSign = ?"), {newSign, storedSign});
    }
    return id;
}

// ---------------------------------------------------------------- adverts

int TfUpdate::fetchAdverts()
{
    // Returns 0 when the post fails or the result is not "0". Otherwise it returns 1, after
    // updating the offline picture and the advert settings.
    TS &s = *m_s.ts;
    requestClear();
    requestSet(QStringLiteral("command"), QStringLiteral("getads"));
    requestSet(QStringLiteral("uid"), spe(QStringLiteral("uid")));
    requestSet(QStringLiteral("loc_version"), s.getSetting(QStringLiteral("appVersion")));
    requestSet(QStringLiteral("loc_subver"), s.getSetting(QStringLiteral("appVersionSub")));
    requestSet(QStringLiteral("loc_lang"), s.getTextQuiet(QStringLiteral("appMain.appLang")));
    requestSet(QStringLiteral("loc_face"), s.getTextQuiet(QStringLiteral("appMain.appFace")));
    requestSet(QStringLiteral("loc_type"), s.getTextQuiet(QStringLiteral("appMain.appType")));
    if (postCommand(Kind::Command) != 1 || answerValue(QStringLiteral("result")) != QLatin1String("0"))
        return 0;
    const QString online = m_impVal.value(QStringLiteral("adsonline"));
    const QString offline = m_impVal.value(QStringLiteral("adsoffline"));
    // Both separators are allowed, so for example "img/ads/b12.png" gives the file name "b12.png".
    QString last = offline;
    last.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QString newName = last.section(QLatin1Char('\\'), -1);
    const QString oldName = s.readSettingDirect(QStringLiteral("adsOffline"));
    // The picture is handled only when its name differs from the stored one.
    if (newName != oldName) {
        const QString folder = s.getSpec(QStringLiteral("appAdrFiles"));
        // An empty path from safeFileIn means the name cannot be used in the folder. A bad new
        // name is then logged and nothing is replaced.
        const QString oldFile = paths::safeFileIn(folder, oldName);
        const QString newFile = paths::safeFileIn(folder, newName);
        // An empty new name counts as taken: the old picture is removed and the stored name is
        // cleared without any fetch.
        bool take = newName.isEmpty();
        if (!newName.isEmpty() && newFile.isEmpty()) {
            logDetail(fmt(text("xCom.AdsBadName"), newName), 1);
        } else if (!newName.isEmpty()) {
            // The new picture is complete on disk before the old one goes.
            const QUrl address = QUrl(commandAddress()).resolved(QUrl(offline));
            take = fetchFile(address, newFile);
            if (!take)
                logDetail(fmt(text("xCom.AdsNotFetched"), newName), 1);
        }
        if (take) {
            // The old picture is removed only once the new one has been fetched, and never when
            // both names lead to the same file.
            if (!oldFile.isEmpty() && oldFile != newFile)
                QFile::remove(oldFile);
            s.writeSettingDirect(QStringLiteral("adsOffline"), newName);
        }
    }
    // The online address, link and time are stored on every accepted answer, even when the picture
    // could not be fetched.
    s.writeSettingDirect(QStringLiteral("adsOnline"), online);
    s.writeSettingDirect(QStringLiteral("adsOfflineLink"), m_impVal.value(QStringLiteral("adslink")));
    s.writeSettingDirect(QStringLiteral("adsTime"), m_impVal.value(QStringLiteral("adstime")));
    return 1;
}

// ---------------------------------------------------------------- database

void TfUpdate::sendDatabase()
{
    // Without a stored database name, an existing file or a database service, only a log line is
    // written and nothing is sent.
    TS &s = *m_s.ts;
    const QString file = s.getSpec(QStringLiteral("appDBName"));
    if (file.isEmpty() || !QFileInfo::exists(file) || !m_s.td) {
        logStep(text("xCom.DBSendNoExist"), 1);
        logDetail(text("xCom.DBSendNoExist"), 1);
        return;
    }
    logStep(text("xCom.DBSend"), -1);
    // The current vehicle is read while the database is still open, so the list can return to it
    // afterwards.
    const QString cID = currentVehicle ? currentVehicle() : QString();
    // Closed, the file holds everything written (no open write-ahead log).
    m_s.td->closeConnection(TD::Main);
    requestClear();
    requestSet(QStringLiteral("command"), QStringLiteral("database_send"));
    requestSet(QStringLiteral("uid"), spe(QStringLiteral("uid")));
    // Success needs both an answered post of the file and a result of "0".
    const bool ok = postCommand(Kind::Command, file) == 1 && answerValue(QStringLiteral("result")) == QLatin1String("0");
    // The database is reopened whatever the outcome, before the vehicle list is refreshed.
    m_s.td->openDatabase(TD::Main, file);
    if (vehicleListRefresh)
        vehicleListRefresh(cID);
    logStep(ok ? text("xCom.DBSendOk") : text("xCom.DbSendFail"), 1);
}

// ---------------------------------------------------------------- news

QString TfUpdate::newsAddress() const
{
    // Without a session address, the setting is simply appended to comServer.
    const QString online = spe(QStringLiteral("pageNewsOnline"));
    const QString server = m_s.ts->getSpec(QStringLiteral("comServer"));
    if (online.isEmpty())
        return server + m_s.ts->getSetting(QStringLiteral("pageNewsOnline"));
    // The portal may hand out its own address or a path on the command server.
    return QUrl(server).resolved(QUrl(online)).toString();
}

QString TfUpdate::newsData() const
{
    // Five form-encoded pairs joined by "&". The ts value is the local time HHmmsszzz, so
    // 14:05:09.123 gives "140509123".
    TS &s = *m_s.ts;
    const QString values[] = {s.getUserValue(QStringLiteral("uwID")), now().toString(QStringLiteral("HHmmsszzz")),
                              s.getTextQuiet(QStringLiteral("appMain.appFace")), s.getTextQuiet(QStringLiteral("appMain.appType")),
                              s.getTextQuiet(QStringLiteral("appMain.appLang"))};
    const char *names[] = {"uid", "ts", "appFace", "appType", "appLang"};
    QStringList pairs;
    for (int i = 0; i < 5; ++i)
        pairs << QLatin1String(names[i]) + QLatin1Char('=') + QString::fromLatin1(cp1250::formEncode(values[i]));
    return pairs.join(QLatin1Char('&'));
}

namespace {

// The news page's links and pictures against the page's own address: a
// relative link opens on the portal, a picture is fetched from it. Links
// within the page ("#part") stay as they are.
void resolvePageAddresses(QTextBrowser *browser, const QUrl &base, QNetworkAccessManager *network)
{
    // At most 40 distinct pictures are fetched. Pictures past that limit still get absolute names
    // but are not loaded.
    constexpr int kMaxPictures = 40;
    QTextDocument *doc = browser->document();
    doc->setBaseUrl(base);
    // Format changes are collected first and applied after the walk, so the fragments being
    // iterated are not altered under the loop.
    struct Change {
        int position, length;
        QTextCharFormat format;
    };
    QList<Change> changes;
    QList<QUrl> pictures;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            QTextCharFormat format = f.charFormat();
            bool changed = false;
            const QString href = format.anchorHref();
            // Empty links and links within the page keep their text. A link is recorded as changed
            // only when resolving it actually alters it.
            if (format.isAnchor() && !href.isEmpty() && !href.startsWith(QLatin1Char('#'))) {
                const QString absolute = base.resolved(QUrl(href)).toString();
                changed = absolute != href;
                format.setAnchorHref(absolute);
            }
            if (format.isImageFormat()) {
                QTextImageFormat image = format.toImageFormat();
                const QUrl absolute = base.resolved(QUrl(image.name()));
                const QString scheme = absolute.scheme().toLower();
                // Only http and https pictures are rewritten and fetched; other schemes stay as
                // written.
                if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
                    if (!pictures.contains(absolute) && pictures.size() < kMaxPictures)
                        pictures << absolute;
                    changed = changed || absolute.toString() != image.name();
                    image.setName(absolute.toString());
                    format = image;
                }
            }
            if (changed)
                changes << Change{f.position(), f.length(), format};
        }
    }
    QTextCursor cursor(doc);
    for (const Change &c : std::as_const(changes)) {
        cursor.setPosition(c.position);
        cursor.setPosition(c.position + c.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(c.format);
    }
    // Each reply can finish after the page was left, so the browser is checked through a guarded
    // pointer.
    QPointer<QTextBrowser> target(browser);
    for (const QUrl &picture : std::as_const(pictures)) {
        QNetworkRequest request(picture);
        // Redirects are followed only when they are not less secure, and each picture fetch gives
        // up after 30 seconds.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setTransferTimeout(30000);
        QNetworkReply *reply = network->get(request);
        // With the browser as context, the handler is dropped if the browser is destroyed first.
        QObject::connect(reply, &QNetworkReply::finished, browser, [reply, target, picture, doc] {
            reply->deleteLater();
            QImage image;
            // A picture of a page shown no longer, or none at all, is dropped.
            if (!target || target->document() != doc || reply->error() != QNetworkReply::NoError ||
                !image.loadFromData(reply->readAll()))
                return;
            // The picture is registered under the same absolute address written into the image
            // format, so the document finds it. Marking the whole document dirty forces a new
            // layout with it.
            doc->addResource(QTextDocument::ImageResource, picture, image);
            doc->markContentsDirty(0, doc->characterCount());
        });
    }
}

} // namespace

void TfUpdate::showNewsPage(QTextBrowser *browser)
{
    // Nothing is done without a browser, or unless pageNewsShow is exactly "1".
    if (!browser || m_s.ts->getSetting(QStringLiteral("pageNewsShow")) != QLatin1String("1"))
        return;
    QNetworkRequest request{QUrl(newsAddress())};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(30000);
    // Posted directly rather than through postCommand. The call returns at once, busy is not set,
    // and the answer is handled in the connected function.
    QNetworkReply *reply = m_network->post(request, cp1250::fromUnicode(newsData()));
    QPointer<QTextBrowser> target(browser);
    QPointer<QNetworkAccessManager> network(m_network);
    connect(reply, &QNetworkReply::finished, this, [reply, target, network] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Any network error or a status outside 200–299 leaves the page already shown in place.
        if (!target || reply->error() != QNetworkReply::NoError || status < 200 || status >= 300)
            return; // the page shown stays
        const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        target->setHtml(WebView::decodePage(reply->readAll(), type));
        // Addresses are resolved against the reply's own address, but only while the network
        // manager still exists.
        if (network)
            resolvePageAddresses(target, reply->url(), network);
    });
}
