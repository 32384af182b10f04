/*
 * ProfileExchange moves the dealer's profile between the portal and the dealer row of tUser, using
 * a TfUpdate client for requests and answers, TS for user values and settings, and TD for the
 * database. The "field=source" lines of valProfile drive both directions: download turns answer
 * values, or "$" session values, into UPDATE assignments, and send turns row fields into request
 * values. Passwords are stored through secrets::protect and revealed only when placed in a
 * request. After a write, ts.loadUserValues refreshes the cached user values; picture transfers
 * read their names from those values and clear the row's sSendL or sSendA1 mark when the portal
 * answers "0".
 */
#include "portal/profile.h"

#include "core/td.h"
#include "core/textformat.h"
#include "core/tquery.h"
#include "core/ts.h"
#include "platform/paths.h"
#include "platform/secrets.h"
#include "portal/editorial.h"
#include "portal/tfupdate.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// Two-digit year through milliseconds, with a dash between date and time.
const QString kActTimeFormat = QStringLiteral("yyMMdd-HHmmsszzz");

// Portal values that are never emptied by an answer that leaves them out.
bool keptWhenAbsent(const QString &field)
{
    return field == QLatin1String("uLogin") || field == QLatin1String("uPassword") || field == QLatin1String("uwID");
}

bool isPasswordField(const QString &field)
{
    return field == QLatin1String("uPassword") || field == QLatin1String("uPasswordNew");
}

struct Picture {
    QString type;  // portal's picturetype
    QString field; // dealer row field
    QString mark;  // its "changed" mark
};

// Maps picture 0 or 1 to its portal type, row field and mark; any other number returns false and
// leaves out untouched, so callers check the result first.
bool pictureOf(int picture, Picture *out)
{
    if (picture == 0)
        *out = {QStringLiteral("logo"), QStringLiteral("uLogo"), QStringLiteral("sSendL")};
    else if (picture == 1)
        *out = {QStringLiteral("area1"), QStringLiteral("uArea1"), QStringLiteral("sSendA1")};
    else
        return false;
    return true;
}

} // namespace

ProfileExchange::ProfileExchange(const Services &services) : m_s(services)
{
    // The client's table as the diagnostic window shows it.
    if (m_s.client && m_s.client->valProfile.isEmpty())
        m_s.client->valProfile = valProfile();
}

const QStringList &ProfileExchange::valProfile()
{
    return EditorialDownload::valProfile();
}

QString ProfileExchange::text(const char *key) const
{
    return m_s.ts->getText(QString::fromLatin1(key));
}

bool ProfileExchange::isOwnPictureName(const QString &name, int picture)
{
    // Static, so each pattern is built once; anchored, so "uL123.jpg" passes while "../uL1.jpg" or
    // "uL1.jpg.exe" fail.
    static const QRegularExpression logo(QStringLiteral("^uL[0-9]{1,20}\\.jpg$"));
    static const QRegularExpression area(QStringLiteral("^uA1[0-9]{1,20}\\.jpg$"));
    if (picture == 0)
        return logo.match(name).hasMatch();
    if (picture == 1)
        return area.match(name).hasMatch();
    return false;
}

QList<QPair<QString, QString>> ProfileExchange::listItems(const QString &list)
{
    QList<QPair<QString, QString>> out;
    // "1|Praha;;x;2|Brno" gives (1, Praha) and (2, Brno): empty parts and items without "|" are
    // dropped.
    for (const QString &item : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype bar = item.indexOf(QLatin1Char('|'));
        if (bar < 0)
            continue;
        out.append({item.left(bar).trimmed(), item.mid(bar + 1).trimmed()});
    }
    return out;
}

QMap<QString, QString> ProfileExchange::dealerRow() const
{
    QMap<QString, QString> row;
    TQuery &q = m_s.td->query(QStringLiteral("tProfil"));
    // The lowest uID among rows with sMain = 1 is the dealer row.
    q.prepare(QStringLiteral("SELECT * FROM tUser WHERE sMain = 1 ORDER BY uID LIMIT 1"));
    if (m_s.td->openQuery(q) && q.recordCount() > 0)
        for (int i = 0; i < q.fieldCount(); ++i)
            row.insert(q.fieldNames().at(i).toLower(), q.value(i).toString());
    // Closed whether or not the query opened.
    m_s.td->closeQuery(q);
    return row;
}

// ---------------------------------------------------------------- download

int ProfileExchange::downloadProfile()
{
    TfUpdate &c = *m_s.client;
    TS &ts = *m_s.ts;
    TD &td = *m_s.td;
    c.logStep(text("xCom.ProfileSend"), 0);
    c.requestClear();
    c.requestSet(QStringLiteral("command"), QStringLiteral("getprofile"));
    c.requestSet(QStringLiteral("login"), ts.getUserValue(QStringLiteral("uLogin")));
    c.requestSet(QStringLiteral("password"), secrets::reveal(ts.getUserValue(QStringLiteral("uPassword"))));
    // Both the post and a result of exactly "0" are needed; otherwise nothing is written.
    if (c.postCommand(TfUpdate::Kind::Command) != 1 || c.answerValue(QStringLiteral("result")) != QLatin1String("0")) {
        c.logStep(text("xCom.ProfileSendFail"), 1);
        c.logDetail(text("xCom.ProfileSendFail"), 1);
        return 0;
    }
    c.logStep(text("xCom.ProfileData"), 1);
    // Set before the loop, where "$" sources read session values through spe.
    c.setSpe(QStringLiteral("actTime"), c.now().toString(kActTimeFormat));

    QStringList sets;
    QVariantList values;
    for (const QString &line : valProfile()) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString field = line.left(eq);
        const QString source = line.mid(eq + 1);
        QString value = source.startsWith(QLatin1Char('$')) ? c.spe(source.mid(1)) : c.answerValue(source);
        // An empty uwID is left out of the UPDATE; an empty uLogin or uPassword is rewritten with
        // the current user value, already in its stored form, so it is not protected again.
        if (keptWhenAbsent(field) && value.isEmpty()) {
            // The portal leaves the password out: the login it just accepted
            // stays (the row's, or the one typed for this download).
            if (field == QLatin1String("uwID"))
                continue;
            sets << field + QStringLiteral(" = ?");
            values << ts.getUserValue(field);
            continue;
        }
        if (field == QLatin1String("uLogo") || field == QLatin1String("uArea1")) {
            const int picture = field == QLatin1String("uLogo") ? 0 : 1;
            // A foreign picture name is logged (first 60 characters) and skipped.
            if (!value.isEmpty() && !isOwnPictureName(value, picture)) {
                c.logDetail(fmt(text("xCom.ProfilePictureNameBad"), value.left(60)), 1);
                continue; // never a file name; the stored picture stays
            }
        }
        if (isPasswordField(field))
            value = secrets::protect(value);
        sets << field + QStringLiteral(" = ?");
        values << value;
    }
    c.logStep(text("xCom.ProfileWriteData"), 1);
    if (!td.transaction())
        return 0;
    bool ok = true;
    // With no dealer row yet one is inserted with every "changed" mark at '0', so the UPDATE has a
    // row to change.
    if (td.scalar(QStringLiteral("SELECT count(*) FROM tUser WHERE sMain = 1")).toInt() == 0)
        ok = td.exec(QStringLiteral("INSERT INTO tUser (sMain, sSendP, sSendL, sSendA1, sSendA2) "
                                    "VALUES (1, '0', '0', '0', '0')"));
    // sets and values grow together, so each "?" binds the value added at the same step.
    ok = ok && td.exec(QStringLiteral("UPDATE tUser SET ") + sets.join(QStringLiteral(", ")) +
                           QStringLiteral(" WHERE sMain = 1"),
                       values);
    // Any failed step rolls the whole write back, leaving the row as it was.
    if (!ok || !td.commit()) {
        td.rollback();
        c.logStep(text("xCom.ProfileSendFail"), 1);
        return 0;
    }
    // Reloaded before the pictures, because transferProfilePicture takes the names from the user
    // values.
    ts.loadUserValues();
    // The logo callback runs only when the fetch returns 0 and a callback was given.
    if (!ts.getUserValue(QStringLiteral("uLogo")).isEmpty() && transferProfilePicture(QStringLiteral("G"), 0) == 0 &&
        m_s.dealerLogoLoad)
        m_s.dealerLogoLoad();
    if (!ts.getUserValue(QStringLiteral("uArea1")).isEmpty())
        transferProfilePicture(QStringLiteral("G"), 1);
    c.logStep(text("xCom.ProfileWriteDataOk"), 1);
    return 1;
}

int ProfileExchange::downloadProfileOnce()
{
    TS &ts = *m_s.ts;
    QString flag = ts.readSettingDirect(QStringLiteral("profileDownload"));
    // A missing setting is created as "1", so the first call downloads.
    if (flag.isEmpty()) {
        ts.writeSettingDirect(QStringLiteral("profileDownload"), QStringLiteral("1"), QStringLiteral("0"));
        flag = QStringLiteral("1");
    }
    if (flag != QLatin1String("1"))
        return 0;
    // The result is not checked: the flag goes to "0" even after a failed download, so one flag
    // set gives one attempt.
    downloadProfile();
    ts.writeSettingDirect(QStringLiteral("profileDownload"), QStringLiteral("0"), QStringLiteral("0"));
    return 1;
}

// ---------------------------------------------------------------- send

int ProfileExchange::sendProfile()
{
    TfUpdate &c = *m_s.client;
    TS &ts = *m_s.ts;
    TD &td = *m_s.td;
    c.logStep(text("xCom.ProfileDataSend"), 0);
    c.requestClear();
    c.requestSet(QStringLiteral("command"), QStringLiteral("profileSend"));
    c.requestSet(QStringLiteral("loc_face"), ts.getTextQuiet(QStringLiteral("appMain.appFace")));
    c.requestSet(QStringLiteral("loc_type"), ts.getTextQuiet(QStringLiteral("appMain.appType")));
    c.requestSet(QStringLiteral("loc_lang"), ts.getTextQuiet(QStringLiteral("appMain.appLang")));
    const QMap<QString, QString> row = dealerRow();
    // 99 comes back before anything is posted, though the request already holds the program's
    // fields.
    if (row.isEmpty())
        return 99;
    for (const QString &line : valProfile()) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString field = line.left(eq);
        const QString name = line.mid(eq + 1);
        const QChar first = name.isEmpty() ? QChar() : name.at(0);
        // Only portal names starting with a lower-case letter are sent; upper-case names and "$"
        // sources are skipped.
        if (first < QLatin1Char('a') || first > QLatin1Char('z'))
            continue; // OKRTXT, IDOKR and the session's time are not the portal's to take
        const QString value = row.value(field.toLower());
        // Passwords are revealed for the request only; the row keeps the protected form.
        c.requestSet(name, isPasswordField(field) ? secrets::reveal(value) : value);
    }
    const bool sent = c.postCommand(TfUpdate::Kind::Command) == 1;
    c.logStep(text(sent ? "xCom.ProfileSendOk" : "xCom.ProfileSendFail"), 1);
    bool number = false;
    const int code = c.answerValue(QStringLiteral("result")).trimmed().toInt(&number);
    // A failed post or a non-numeric result gives 98; any other non-zero result is returned
    // unchanged and the row is left alone.
    if (!sent || !number)
        return 98;
    if (code != 0)
        return code;
    c.logStep(text("xCom.ProfileSendOk") + QStringLiteral(" - Activated"), 1);
    QStringList sets{QStringLiteral("sSendP = '0'")};
    QVariantList values;
    // reveal only tests for a pending new password; the stored protected value is copied into
    // uPassword as it is, and the pending one cleared.
    if (!secrets::reveal(row.value(QStringLiteral("upasswordnew"))).isEmpty()) {
        sets << QStringLiteral("uPassword = ?") << QStringLiteral("uPasswordNew = ''");
        values << row.value(QStringLiteral("upasswordnew"));
    }
    if (!row.value(QStringLiteral("uloginnew")).isEmpty()) {
        sets << QStringLiteral("uLogin = ?") << QStringLiteral("uLoginNew = ''");
        values << row.value(QStringLiteral("uloginnew"));
    }
    const QString uid = c.answerValue(QStringLiteral("uid")).trimmed();
    // uwID is filled from the answer's uid only when the row has none.
    if (row.value(QStringLiteral("uwid")).isEmpty() && !uid.isEmpty()) {
        sets << QStringLiteral("uwID = ?");
        values << uid;
    }
    // The last placeholder is the row's own uID.
    values << row.value(QStringLiteral("uid"));
    td.exec(QStringLiteral("UPDATE tUser SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE uID = ?"),
            values);
    ts.loadUserValues();
    return 0;
}

// ---------------------------------------------------------------- pictures

int ProfileExchange::transferProfilePicture(const QString &direction, int picture)
{
    Picture p;
    // Any other direction or picture returns -1 before a request is built.
    if ((direction != QLatin1String("S") && direction != QLatin1String("G")) || !pictureOf(picture, &p))
        return -1;
    TfUpdate &c = *m_s.client;
    TS &ts = *m_s.ts;
    const QString name = ts.getUserValue(p.field);
    // Only a name of the program's own form ever becomes a file here.
    const QString file = isOwnPictureName(name, picture)
                             ? paths::safeFileIn(ts.getSpec(QStringLiteral("appAdrFoto")), name)
                             : QString();
    if (file.isEmpty())
        return -1;
    c.requestClear();
    c.requestSet(QStringLiteral("command"), direction == QLatin1String("S") ? QStringLiteral("profilePictureSend")
                                                                           : QStringLiteral("profilePictureGet"));
    c.requestSet(QStringLiteral("picturetype"), p.type);
    c.requestSet(QStringLiteral("login"), ts.getUserValue(QStringLiteral("uLogin")));
    c.requestSet(QStringLiteral("password"), secrets::reveal(ts.getUserValue(QStringLiteral("uPassword"))));
    if (direction == QLatin1String("S")) {
        // Sending needs the file to exist; a get passes the path to postCommand with Kind::File.
        if (!QFile::exists(file))
            return -1;
        c.logStep(text("xCom.profileImgSend"), 1);
        const bool ok = c.postCommand(TfUpdate::Kind::Command, file) == 1 &&
                        c.answerValue(QStringLiteral("result")) == QLatin1String("0");
        c.logStep(text(ok ? "xCom.profileSendOk" : "xCom.profileSendFail"), -1);
    } else {
        c.logStep(text("xCom.profileImgGet"), 1);
        const bool ok = c.postCommand(TfUpdate::Kind::File, file) == 1 &&
                        c.answerValue(QStringLiteral("result")) == QLatin1String("0");
        c.logStep(text(ok ? "xCom.profileGetOk" : "xCom.profileGetFail"), -1);
    }
    bool number = false;
    const int result = c.answerValue(QStringLiteral("result")).trimmed().toInt(&number);
    // Only a result of exactly "0" clears the mark, in the table and in the cached user values, so
    // sendProfilePictures does not send that picture again.
    if (c.answerValue(QStringLiteral("result")) == QLatin1String("0")) {
        m_s.td->exec(QStringLiteral("UPDATE tUser SET ") + p.mark + QStringLiteral(" = '0' WHERE sMain = 1"));
        ts.setUserValue(p.mark, QStringLiteral("0"));
    }
    // "4" gives 4; an empty or non-numeric result gives 0, the same as success.
    return number ? result : 0;
}

int ProfileExchange::sendProfilePictures()
{
    const QMap<QString, QString> row = dealerRow();
    // A mark of "1" triggers a send; transfer results are not passed on.
    if (row.value(QStringLiteral("ssendl")) == QLatin1String("1"))
        transferProfilePicture(QStringLiteral("S"), 0);
    if (row.value(QStringLiteral("ssenda1")) == QLatin1String("1"))
        transferProfilePicture(QStringLiteral("S"), 1);
    return 0;
}

// ---------------------------------------------------------------- post codes

void ProfileExchange::zipLookup(const QString &country, const QString &zip, myCityRecord &record)
{
    TfUpdate &c = *m_s.client;
    // Reset first so no values from an earlier look-up remain; success only says the post went
    // through, and the other fields are filled only when the result is "0".
    record = myCityRecord{};
    c.requestClear();
    c.requestSet(QStringLiteral("command"), QStringLiteral("zipCities"));
    c.requestSet(QStringLiteral("country"), country);
    c.requestSet(QStringLiteral("zipcode"), zip);
    record.success = c.postCommand(TfUpdate::Kind::Command) == 1;
    if (!record.success || c.answerValue(QStringLiteral("result")) != QLatin1String("0"))
        return;
    record.country = country;
    record.zip = zip;
    record.districts = c.answerValue(QStringLiteral("okres"));
    record.region = c.answerValue(QStringLiteral("region"));
    record.cities = c.answerValue(QStringLiteral("cities"));
}
