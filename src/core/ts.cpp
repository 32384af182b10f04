/*
 * TS keeps four separate name/value stores. Special values are seeded from a fixed table and live
 * only in memory. Cached settings are loaded from xSetup and written back by saveSettings
 * according to each row's save flag. Direct settings read or write one xSetup row at once. User
 * values come from the tUser row with sMain = 1. Most database work runs through the data module's
 * shared tCis query, so each method opens, reads and closes it before another use. The
 * advertising-target methods fill the "inz" and "partInz" special values from the magazine tables,
 * and drawAdTargetCaption paints them onto the main window's label.
 */
#include "core/ts.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfinfo.h"
#include "core/textformat.h"
#include "platform/dialogs.h"
#include "platform/placementstore.h"
#include "platform/secrets.h"

#include <algorithm>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QWidget>

// ---------------------------------------------------------------- NameValueList

int NameValueList::indexOf(const QString &name) const
{
    // The index is keyed by the lower-case name, so "AppAdr" and "appadr" find the same item; -1
    // when the name was never set.
    return m_index.value(name.toLower(), -1);
}

QString NameValueList::value(const QString &name) const
{
    const int i = indexOf(name);
    // An unknown name gives a null string, which looks the same as a stored empty value here;
    // contains() tells the two apart.
    return i < 0 ? QString() : m_items.at(i).second;
}

int NameValueList::set(const QString &name, const QString &value)
{
    int i = indexOf(name);
    // A new name is appended and indexed in lower case. The item keeps the spelling of its first
    // set, and later sets in other letter case only replace the value.
    if (i < 0) {
        i = int(m_items.size());
        m_items.append({name, value});
        m_index.insert(name.toLower(), i);
    } else {
        m_items[i].second = value;
    }
    // The index is returned for both new and existing names, so callers can keep it for
    // setValueAt.
    return i;
}

void NameValueList::clear()
{
    // Both containers are cleared together, so no index in m_index can point past the end of
    // m_items.
    m_items.clear();
    m_index.clear();
}

// ---------------------------------------------------------------- TS

namespace {

// A closing date as the dealer reads it: "22.12.2026", with the time when
// the deadline closes at a given hour ("22.12.2026 12:00"); a text that is
// no date is shown as it is stored.
QString closingDateText(const QString &stored)
{
    // Tries the full timestamp first. When that fails, the first ten characters are read as a date
    // at midnight.
    QDateTime at = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!at.isValid())
        at = QDateTime(QDate::fromString(stored.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    if (!at.isValid())
        return stored;
    // Midnight counts as "no closing hour", so only the date is shown; "2026-12-22 00:00:00" and
    // "2026-12-22" both give "22.12.2026".
    return at.time() == QTime(0, 0) ? at.date().toString(QStringLiteral("dd.MM.yyyy"))
                                    : at.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}


struct SpecDefault { const char *name; const char *value; };

// The constructor seeds the special values from this table in this order. clearSpecPrefix later
// resets the "inz…" and "partInz…" groups to empty text, not back to these defaults.
const SpecDefault kSpecDefaults[] = {
    {"appAdr", "Adresar kde je Motrix.exe"},
    {"appAdrData", "Adresar kde je DB"},
    {"appAdrFoto", "Adresar fotek"},
    {"appAdrFiles", "Stazene soubory"},
    {"appAdrLog", "Adresar Logu"},
    {"appAdrUpdate", "Adresar pro update"},
    {"appConStr", "Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;Data Source=%s; Jet OLEDB:Database Password=%s"},
    {"appDBName", ""},
    {"appDBNew", ""},
    {"appIFName", "Motrix_Import.xml"},
    {"appLangFile", "resLang.dll"},
    {"appVer", ""},
    {"appVerSub", ""},
    {"appID", ""},
    {"appIsAdmin", ""},
    {"sqlDateTime", "yyyy-mm-dd hh:nn:ss"},
    {"fotoBigQ", "85"},
    {"fotoSmQ", "80"},
    {"comServer", ""},
    {"comLogin", "0"},
    {"comTransac", "0"},
    {"comProfil", "0"},
    {"fotoMaxAct", "0"},
    {"fotoMaxNew", "0"},
    {"locCarsMax", "0"},
    {"webCarsMax", "0"},
    {"carMaxInz", "15"},
    {"carMaxAcc", "200"},
    {"carMaxState", "80"},
    {"partFotoMax", "12"},
    {"partFotoMaxWeb", "12"},
    {"partLocMax", "0"},
    {"partWebMax", "0"},
    {"partInzTyp", "0"},
    {"partInzPos", "1"},
    {"partInzMax", "0"},
    {"partInzAct", "0"},
    {"partInzMag", ""},
    {"partInzMagID", ""},
    {"inzPos", "0"},
    {"inzX", "0"},
    {"inzY", "0"},
    {"inzTyp", "0"},
    {"inzCars", "0"},
    {"inzCarsMax", "0"},
    {"inzID", ""},
    {"inzMat", ""},
    {"inzName", ""},
    {"inzMag", ""},
    {"inzMagID", ""},
    {"inzModID", ""},
    {"inzDateOD", ""},
    {"inzDateDO", ""},
    {"inzUzav", ""},
};

int toIntOrZero(const QString &s)
{
    // Surrounding blanks are ignored, and empty or non-numeric text gives 0: " 85 " gives 85,
    // "abc" gives 0.
    bool ok = false;
    const int n = s.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// This is null while the application has no data module, and every caller here checks for that
// before querying.
TD *td() { return app().td; }

} // namespace

QString qtDateFormat(const QString &format)
{
    // The program's formats use "nn" for minutes and "mm" for months.
    QString out;
    // Each pass consumes a whole run of one letter, in either case, and emits its Qt form. Any
    // other character is copied alone because n stays 1. Example: "yyyy-mm-dd hh:nn:ss" becomes
    // "yyyy-MM-dd HH:mm:ss".
    for (qsizetype i = 0; i < format.size();) {
        auto run = [&](QChar c) { qsizetype j = i; while (j < format.size() && format.at(j).toLower() == c) ++j; return j - i; };
        const QChar c = format.at(i).toLower();
        qsizetype n = 1;
        switch (c.unicode()) {
        // Runs shorter than four give the two-digit year, so "yyy" also becomes "yy".
        case 'y': n = run('y'); out += n >= 4 ? QStringLiteral("yyyy") : QStringLiteral("yy"); break;
        case 'm': n = run('m'); out += n >= 2 ? QStringLiteral("MM") : QStringLiteral("M"); break;
        case 'd': n = run('d'); out += n >= 2 ? QStringLiteral("dd") : QStringLiteral("d"); break;
        case 'h': n = run('h'); out += n >= 2 ? QStringLiteral("HH") : QStringLiteral("H"); break;
        case 'n': n = run('n'); out += n >= 2 ? QStringLiteral("mm") : QStringLiteral("m"); break;
        case 's': n = run('s'); out += n >= 2 ? QStringLiteral("ss") : QStringLiteral("s"); break;
        // A run of any length of z becomes milliseconds with three digits.
        case 'z': n = run('z'); out += QStringLiteral("zzz"); break;
        default: out += format.at(i); break;
        }
        i += n;
    }
    return out;
}

TS::TS(QObject *parent) : QObject(parent)
{
    // Table order becomes the order of specials(), which the inspection window lists as it stands.
    for (const SpecDefault &d : kSpecDefaults)
        m_spec.set(QString::fromLatin1(d.name), QString::fromLatin1(d.value));
}

QString TS::getSpec(const QString &name) const
{
    return m_spec.value(name);
}

int TS::getSpecInt(const QString &name) const
{
    return toIntOrZero(m_spec.value(name));
}

void TS::setSpec(const QString &name, const QString &text)
{
    m_spec.set(name, text);
}

void TS::clearSpecPrefix(const QString &prefix, const QString &text)
{
    // Unlike the lookups, this prefix test is case-sensitive. "inz" matches "inzPos" but not
    // "partInzPos", so the car and part groups are cleared independently. Only values change, and
    // the names stay.
    for (int i = 0; i < m_spec.size(); ++i)
        if (m_spec.nameAt(i).startsWith(prefix, Qt::CaseSensitive))
            m_spec.setValueAt(i, text);
}

// ---------------------------------------------------------------- cached settings

int TS::settingIndex(const QString &name) const
{
    // This is the same lower-case lookup as NameValueList, kept separately because a Setting
    // carries a third field, the save flag.
    return m_settingIndex.value(name.toLower(), -1);
}

void TS::messageUnknown(const QString &name, const QString &suffix) const
{
    const QString text = QStringLiteral("Hodnota SET: \"") + name + QStringLiteral("\"") + suffix;
    // The message goes through the application's info window when one exists, and otherwise
    // through a plain system message.
    if (app().info)
        app().info->showInfo(QStringLiteral("Chyba"), text, 1, 1, QString(), QStringLiteral("OK"));
    else
        Dialogs::instance().systemMessage(QStringLiteral("Chyba"), text);
}

int TS::loadSettings()
{
    // The cache is emptied first, so a reload never duplicates entries. Without a data module, the
    // cache stays empty and 0 is returned.
    m_settings.clear();
    m_settingIndex.clear();
    TD *d = td();
    if (!d)
        return 0;
    TQuery &q = d->tCis();
    // The sort order fixes the order of settings() and of the save loop.
    q.setSql(QStringLiteral("SELECT sName, sValue, sSave FROM xSetup ORDER BY sName"));
    if (d->openQuery(q)) {
        for (int r = 0; r < q.recordCount(); ++r) {
            const auto &row = q.rowValues(r);
            // Columns are read by position, matching the order of the SELECT list.
            addSetting(row.at(0).toString(), row.at(1).toString(), row.at(2).toString());
        }
        // The cursor is closed here so that tCis is free for the lookups below.
        d->closeQuery(q);
    }
    // The count is taken before the fill-ins below, so the result is the number of rows read from
    // xSetup only.
    const int count = int(m_settings.size());

    // Empty installation values come from the dictionary (kept in memory only
    // when the table has no row for them).
    for (const auto &pair : {std::pair{QStringLiteral("appType"), QStringLiteral("appMain.appType")},
                             std::pair{QStringLiteral("viewColor"), QStringLiteral("appMain.appColor")}}) {
        // Only empty values are replaced. An existing row keeps its save flag. A missing row is
        // added with flag "0", which saveSettings never writes, so it lives in memory only.
        if (!getSetting(pair.first).isEmpty())
            continue;
        const int i = settingIndex(pair.first);
        if (i >= 0)
            m_settings[i].value = getTextQuiet(pair.second);
        else
            addSetting(pair.first, getTextQuiet(pair.second), QStringLiteral("0"));
    }
    // This writes to the table, not the cache. An empty or missing value becomes 250 in xSetup,
    // and a missing row is not added to the cache by this step.
    if (readSettingDirect(QStringLiteral("carMemoMaxChar")).isEmpty())
        writeSettingDirect(QStringLiteral("carMemoMaxChar"), QStringLiteral("250"), QStringLiteral("0"));
    // A missing row is both inserted into xSetup and added to the cache, so later getSetting calls
    // see "0" without a reload.
    if (!hasSetting(QStringLiteral("brenloApp"))) {
        writeSettingDirect(QStringLiteral("brenloApp"), QStringLiteral("0"), QStringLiteral("0"));
        addSetting(QStringLiteral("brenloApp"), QStringLiteral("0"), QStringLiteral("0"));
    }
    return count;
}

QString TS::getSetting(const QString &name) const
{
    const int i = settingIndex(name);
    return i < 0 ? QString() : m_settings.at(i).value;
}

int TS::getSettingInt(const QString &name) const
{
    return toIntOrZero(getSetting(name));
}

int TS::setSetting(const QString &name, const QString &text)
{
    const int i = settingIndex(name);
    // An unknown name is never created here. A message is shown and -1 returned, and new names
    // must go through addSetting.
    if (i < 0) {
        messageUnknown(name, QStringLiteral(" - App!!"));
        return -1;
    }
    m_settings[i].value = text;
    return i;
}

bool TS::hasSetting(const QString &name) const
{
    return settingIndex(name) >= 0;
}

void TS::addSetting(const QString &name, const QString &value, const QString &saveFlag)
{
    // The index is recorded before the append, so it equals the new item's position. Adding an
    // existing name again points the index at the newer entry.
    m_settingIndex.insert(name.toLower(), int(m_settings.size()));
    m_settings.append({name, value, saveFlag});
}

void TS::saveSettings()
{
    TD *d = td();
    // Without the main connection nothing is written, and the cache is left as it is.
    if (!d || !d->isConnected(TD::Main))
        return;
    TQuery &q = d->tCis();
    // All rows are written inside one transaction, committed after the loop.
    d->transaction();
    for (const Setting &s : std::as_const(m_settings)) {
        // Flag "1" updates the existing row, matching the name without regard to letter case. Flag
        // "2" inserts a new row stored with flag '1', so a later run updates it. Other flags, such
        // as "0", are never written.
        if (s.save == QLatin1String("1")) {
            q.prepare(QStringLiteral("UPDATE xSetup SET sValue = ? WHERE UPPER(sName) = UPPER(?)"), {s.value, s.name});
            // TQuery keeps the prepared statement while the SQL text stays the same, so
            // consecutive rows of one kind only re-bind their values.
            d->execSql(q);
        } else if (s.save == QLatin1String("2")) {
            q.prepare(QStringLiteral("INSERT INTO xSetup (sName, sValue, sSave) VALUES (?, ?, '1')"), {s.name, s.value});
            d->execSql(q);
        }
    }
    d->commit();
}

// ---------------------------------------------------------------- direct settings

QString TS::readSettingDirect(const QString &name)
{
    TD *d = td();
    if (!d)
        return {};
    // This reads the table now, bypassing the cache. A missing row or a null value both give an
    // empty string.
    const QVariant v = d->scalar(QStringLiteral("SELECT sValue FROM xSetup WHERE UPPER(sName) = UPPER(?)"), {name});
    return v.isNull() ? QString() : v.toString();
}

int TS::writeSettingDirect(const QString &name, const QString &value, const QString &saveFlag)
{
    TD *d = td();
    if (!d)
        return 0;
    const QVariant exists = d->scalar(QStringLiteral("SELECT count(*) FROM xSetup WHERE UPPER(sName) = UPPER(?)"), {name});
    // The result tells the two paths apart: 0 after an insert, 1 after an update. The save flag is
    // only used on insert, and an update keeps the row's flag.
    if (exists.toInt() == 0) {
        d->exec(QStringLiteral("INSERT INTO xSetup (sName, sValue, sSave) VALUES (?, ?, ?)"), {name, value, saveFlag});
        return 0;
    }
    d->exec(QStringLiteral("UPDATE xSetup SET sValue = ? WHERE UPPER(sName) = UPPER(?)"), {value, name});
    return 1;
}

QString TS::getSecretSetting(const QString &name) const
{
    // The cache holds the protected form; it is revealed only on read.
    return secrets::reveal(getSetting(name));
}

int TS::setSecretSetting(const QString &name, const QString &clear)
{
    // This goes through setSetting, so an unknown name is reported and gives -1, just as for plain
    // values.
    return setSetting(name, secrets::protect(clear));
}

// ---------------------------------------------------------------- user values

int TS::loadUserValues()
{
    // Values from any earlier load are dropped first, so a failed query leaves no stale user data.
    m_user.clear();
    TD *d = td();
    int state = 0;
    if (d) {
        TQuery &q = d->tCis();
        q.setSql(QStringLiteral("SELECT * FROM tUser WHERE sMain = 1"));
        if (d->openQuery(q)) {
            const bool found = q.recordCount() > 0;
            // Field 0 is skipped. When no row matched, every other column name is still registered
            // with an empty value, so setUserValue accepts those names.
            for (int i = 1; i < q.fieldCount(); ++i)
                m_user.set(q.fieldNames().at(i), found ? q.value(i).toString() : QString());
            d->closeQuery(q);
            // State 0 means no row, or no data module or query. State 2 means the row has no uwID.
            // State 3 means sSendP is "1". State 1 means a normal row.
            if (!found)
                state = 0;
            else if (m_user.value(QStringLiteral("uwID")).isEmpty())
                state = 2;
            else if (m_user.value(QStringLiteral("sSendP")) == QLatin1String("1"))
                state = 3;
            else
                state = 1;
        }
    }
    // The label is updated in every case, so with no user row it shows an empty name.
    if (QWidget *main = m_dict.window(QStringLiteral("fMain")))
        if (auto *label = main->findChild<QLabel *>(QStringLiteral("labUserName")))
            label->setText(m_user.value(QStringLiteral("uName")));
    return state;
}

QString TS::getUserValue(const QString &name) const
{
    return m_user.value(name);
}

int TS::setUserValue(const QString &name, const QString &text)
{
    // Only column names registered by loadUserValues are accepted. Anything else is reported and
    // gives -1.
    const int i = m_user.indexOf(name);
    if (i < 0) {
        messageUnknown(name, QStringLiteral(" - User!!"));
        return -1;
    }
    m_user.setValueAt(i, text);
    return i;
}

// ---------------------------------------------------------------- window placement

void TS::windowPlacement(QWidget *window, int mode)
{
    if (!window)
        return;
    // This stays true for the whole call so other code can check placementRunning() while the
    // window is being resized or moved.
    m_placementRunning = true;
    PlacementStore store;
    // A window not yet on a screen is placed against the primary screen's available area.
    const QRect screen = window->screen() ? window->screen()->availableGeometry()
                                          : QGuiApplication::primaryScreen()->availableGeometry();
    if (mode == 1) {
        int width, height, top, left;
        bool full;
        if (store.existed()) {
            // A missing key is written with its floor and the floor used. A stored value below the
            // floor is raised: a stored width of 600 gives 770, and a negative top gives 0.
            auto floored = [&store](const char *name, int floor) {
                const QString key = QString::fromLatin1(name);
                std::optional<int> v = store.value(key);
                if (!v) {
                    store.setValue(key, floor);
                    return floor;
                }
                return std::max(*v, floor);
            };
            width = floored("appFormWidth", 770);
            height = floored("appFormHeight", 560);
            top = floored("appFormTop", 0);
            left = floored("appFormLeft", 0);
            // Any stored value other than 1 means not maximised.
            full = floored("appFormFull", 0) == 1;
        } else {
            bool ok = false;
            // On the first run the size comes from the settings, falling back to 770×560 when they
            // are not numbers.
            width = getSetting(QStringLiteral("appWidth")).toInt(&ok);
            if (!ok) width = 770;
            height = getSetting(QStringLiteral("appHeight")).toInt(&ok);
            if (!ok) height = 560;
            // The window is centred on the available area: with a 1920-wide area at x 0 and width
            // 770, left = (1920 − 770) / 2 = 575.
            left = screen.x() + (screen.width() - width) / 2;
            top = screen.y() + (screen.height() - height) / 2;
            full = getSetting(QStringLiteral("appFullscreen")) == QLatin1String("1");
        }
        // Only the top-left corner is checked. A corner beyond the right or bottom edge moves to
        // 0.
        if (left > screen.x() + screen.width())
            left = 0;
        if (top > screen.y() + screen.height())
            top = 0;
        window->resize(width, height);
        window->move(left, top);
        if (full)
            window->setWindowState(window->windowState() | Qt::WindowMaximized);
        // The first run stores what it just applied, so the next start takes the store branch.
        // Negative coordinates are saved as 0.
        if (!store.existed()) {
            store.setValue(QStringLiteral("appFormWidth"), window->width());
            store.setValue(QStringLiteral("appFormHeight"), window->height());
            store.setValue(QStringLiteral("appFormTop"), std::max(0, top));
            store.setValue(QStringLiteral("appFormLeft"), std::max(0, left));
            store.setValue(QStringLiteral("appFormFull"), full ? 1 : 0);
        }
    } else if (mode == 2) {
        const bool full = window->isMaximized();
        // For a maximised window the normal geometry is stored. Restoring then gives the earlier
        // size, with the maximised state kept in its own key.
        const QRect g = full ? window->normalGeometry() : window->geometry();
        store.setValue(QStringLiteral("appFormWidth"), g.width());
        store.setValue(QStringLiteral("appFormHeight"), g.height());
        store.setValue(QStringLiteral("appFormTop"), g.y());
        store.setValue(QStringLiteral("appFormLeft"), g.x());
        store.setValue(QStringLiteral("appFormFull"), full ? 1 : 0);
    }
    // Sync runs for every mode, so any mode other than 1 or 2 only flushes the store.
    store.sync();
    m_placementRunning = false;
}

// ---------------------------------------------------------------- dates

QString TS::formatSqlDateTime(const QDateTime &moment) const
{
    // The pattern comes from the special value sqlDateTime at each call, so changing that value
    // changes every formatted moment.
    return moment.toString(qtDateFormat(getSpec(QStringLiteral("sqlDateTime"))));
}

QString TS::sqlNow() const
{
    return formatSqlDateTime(QDateTime::currentDateTime());
}

QString TS::sqlDateFromText(const QString &text) const
{
    // Each piece is read at a fixed position of a "dd.MM.yyyy" text, and a piece that is not a
    // number counts as 1.
    auto part = [&text](int from, int len) {
        bool ok = false;
        const int n = text.mid(from, len).toInt(&ok);
        return ok ? n : 1;
    };
    // "05.03.2024" gives year 2024, month 3 and day 5 at midnight. An impossible date such as
    // "31.02.2024" is replaced by year 1, January 1.
    const QDate date(part(6, 4), part(3, 2), part(0, 2));
    return formatSqlDateTime(QDateTime(date.isValid() ? date : QDate(1, 1, 1), QTime(0, 0)));
}

// ---------------------------------------------------------------- advertising target

void TS::selectCarAdTarget(const QString &magazineId, const QString &deadlineId, const QString &moduleId)
{
    // The whole car group is emptied first. Values a lookup does not set stay empty, and a failed
    // lookup leaves no target.
    clearSpecPrefix(QStringLiteral("inz"));
    TD *d = td();
    // An empty magazine id skips the queries, but the caption below is still redrawn, now showing
    // the cleared target.
    if (d && !magazineId.isEmpty()) {
        TQuery &q = d->tCis();
        // Deadline "0" means the magazine itself: type 0, with position and car limit taken from
        // cMag.
        if (deadlineId == QLatin1String("0")) {
            q.prepare(QStringLiteral("SELECT * FROM cMag WHERE magID = ?"), {magazineId});
            if (d->openQuery(q) && q.recordCount() > 0) {
                setSpec(QStringLiteral("inzTyp"), QStringLiteral("0"));
                setSpec(QStringLiteral("inzPos"), q.text(QStringLiteral("magPos")));
                setSpec(QStringLiteral("inzCarsMax"), q.text(QStringLiteral("magCars")));
                setSpec(QStringLiteral("inzMag"), q.text(QStringLiteral("magName")));
                setSpec(QStringLiteral("inzMagID"), q.text(QStringLiteral("magID")));
            }
        } else {
            // A module shares its deadline's identifier: without a module the
            // deadline's own row (uzTyp 0) is meant, with one only a module row.
            QString sql = QStringLiteral("SELECT m.*, g.magPos, g.magName FROM cMagMod m LEFT JOIN cMag g ON m.uzMag = g.magID "
                                         "WHERE m.uzMag = ? AND m.uzID = ?");
            // The values follow the order of the placeholders, and the module id is bound third
            // only when the SQL gains its condition.
            QVariantList values{magazineId, deadlineId};
            if (!moduleId.isEmpty()) {
                sql += QStringLiteral(" AND m.uzMod = ? AND m.uzTyp <> 0");
                values << moduleId;
            } else {
                sql += QStringLiteral(" AND m.uzTyp = 0");
            }
            q.prepare(sql, values);
            if (d->openQuery(q) && q.recordCount() > 0) {
                const QString typ = q.text(QStringLiteral("uzTyp"));
                setSpec(QStringLiteral("inzTyp"), typ);
                // Type "1" always gets position 15. Other types take the magazine's position.
                setSpec(QStringLiteral("inzPos"), typ == QLatin1String("1") ? QStringLiteral("15") : q.text(QStringLiteral("magPos")));
                setSpec(QStringLiteral("inzCarsMax"), q.text(QStringLiteral("uzCars")));
                setSpec(QStringLiteral("inzX"), q.text(QStringLiteral("uzRx")));
                setSpec(QStringLiteral("inzY"), q.text(QStringLiteral("uzRy")));
                setSpec(QStringLiteral("inzMat"), q.text(QStringLiteral("uzMat")));
                setSpec(QStringLiteral("inzMag"), q.text(QStringLiteral("magName")));
                setSpec(QStringLiteral("inzMagID"), q.text(QStringLiteral("uzMag")));
                setSpec(QStringLiteral("inzModID"), q.text(QStringLiteral("uzMod")));
                setSpec(QStringLiteral("inzName"), q.text(QStringLiteral("uzName")));
                setSpec(QStringLiteral("inzID"), q.text(QStringLiteral("uzID")));
                setSpec(QStringLiteral("inzDateOD"), q.text(QStringLiteral("uzDateOD")));
                setSpec(QStringLiteral("inzDateDO"), q.text(QStringLiteral("uzDateDO")));
                const QString until = getSpec(QStringLiteral("inzDateDO"));
                // The closing note is built only when the deadline has an end date.
                setSpec(QStringLiteral("inzUzav"), until.isEmpty() ? QString()
                        : fmt(QStringLiteral("(%s - Uzávěrka: %s)"), getSpec(QStringLiteral("inzName")),
                              closingDateText(until)));
            }
        }
        // The cursor is closed on every path, including a failed open or an empty result.
        d->closeQuery(q);
    }
    // Redrawn in every case, so the caption always matches the "inz" values just set or cleared.
    drawAdTargetCaption();
}

void TS::selectPartAdTarget(const QString &magazineId, const QString &deadlineId)
{
    clearSpecPrefix(QStringLiteral("partInz"));
    TD *d = td();
    // Only whole-magazine targets (deadline "0") are accepted for parts. Any other deadline leaves
    // the group cleared, and no caption is drawn.
    if (!d || magazineId.isEmpty() || deadlineId != QLatin1String("0"))
        return;
    TQuery &q = d->tCis();
    q.prepare(QStringLiteral("SELECT * FROM cMag WHERE magID = ?"), {magazineId});
    if (d->openQuery(q) && q.recordCount() > 0) {
        setSpec(QStringLiteral("partInzTyp"), QStringLiteral("0"));
        setSpec(QStringLiteral("partInzPos"), q.text(QStringLiteral("magPos")));
        // This goes through toInt, so a null or non-numeric limit is stored as "0".
        setSpec(QStringLiteral("partInzMax"), QString::number(q.toInt(QStringLiteral("magParts"))));
        setSpec(QStringLiteral("partInzMag"), q.text(QStringLiteral("magName")));
        setSpec(QStringLiteral("partInzMagID"), q.text(QStringLiteral("magID")));
    }
    d->closeQuery(q);
}

void TS::drawAdTargetCaption()
{
    QWidget *main = m_dict.window(QStringLiteral("fMain"));
    QLabel *label = main ? main->findChild<QLabel *>(QStringLiteral("lbMainInzerceInfo")) : nullptr;
    // With no main window or no caption label, nothing is drawn.
    if (!label)
        return;
    const QString topText = getTextQuiet(QStringLiteral("fMain.lbMainInzerceTop"));
    QFont smallFont = label->font();
    smallFont.setPointSize(8);
    QFont bigFont = label->font();
    bigFont.setPointSize(10);
    bigFont.setBold(true);
    const QString uzavText = getSpec(QStringLiteral("inzUzav"));
    // The label grows to the whole text: a magazine with its deadline is not cut off.
    const int needed = QFontMetrics(smallFont).horizontalAdvance(topText) + 6 +
                       QFontMetrics(bigFont).horizontalAdvance(getSpec(QStringLiteral("inzMag"))) +
                       (uzavText.isEmpty() ? 0 : 4 + QFontMetrics(smallFont).horizontalAdvance(uzavText)) + 4;
    // The label's own minimum width is remembered once, so repeated calls widen it to
    // max(original, needed) and never grow it on the earlier result.
    if (!label->property("baseMinWidth").isValid())
        label->setProperty("baseMinWidth", label->minimumWidth());
    label->setMinimumWidth(std::max(label->property("baseMinWidth").toInt(), needed));
    // The pixmap is at least 200×22 pixels, or larger when the label or the text needs more.
    const QSize size(std::max({label->width(), 200, needed}), std::max(label->height(), 22));
    QPixmap pm(size);
    pm.fill(label->palette().color(QPalette::Window));
    QPainter p(&pm);
    const QFont &small = smallFont;
    const QFont &big = bigFont;
    const QString &top = topText;
    const QString mag = getSpec(QStringLiteral("inzMag"));
    const QString uzav = getSpec(QStringLiteral("inzUzav"));
    p.setFont(small);
    p.setPen(Qt::black);
    const int w1 = QFontMetrics(small).horizontalAdvance(top);
    // Both small texts sit at 7 + ascent and the bold name at 5 + ascent, bringing the baselines
    // close despite the different font sizes.
    p.drawText(QPoint(2, 7 + QFontMetrics(small).ascent()), top);
    p.setFont(big);
    p.setPen(Qt::red);
    const int w2 = QFontMetrics(big).horizontalAdvance(mag);
    p.drawText(QPoint(w1 + 6, 5 + QFontMetrics(big).ascent()), mag);
    if (!uzav.isEmpty()) {
        p.setFont(small);
        p.setPen(Qt::black);
        p.drawText(QPoint(w1 + w2 + 10, 7 + QFontMetrics(small).ascent()), uzav);
    }
    p.end();
    label->setPixmap(pm);
    // The tooltip carries the same text in one line, for when the label is narrower than the
    // pixmap.
    label->setToolTip(top + QLatin1Char(' ') + mag + (uzav.isEmpty() ? QString() : QLatin1Char(' ') + uzav));
}

// ---------------------------------------------------------------- files

void TS::deleteFilesByMask(const QString &folder, const QString &mask)
{
    QDir dir(folder);
    if (!dir.exists())
        return;
    // Hidden and system files are included, so the mask catches every matching file of the folder
    // itself, but none in subfolders.
    const QStringList files = dir.entryList({mask}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &f : files) {
        const QString path = dir.filePath(f);
        // The owner-write bit is set first, because a read-only file may not be removable without
        // it.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        QFile::remove(path);
    }
}

void TS::deleteFolder(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return;
    // Only files directly in the folder are deleted first. rmdir removes only an empty directory,
    // so a folder that still holds subfolders remains.
    deleteFilesByMask(folder, QStringLiteral("*"));
    dir.rmdir(dir.absolutePath());
}
