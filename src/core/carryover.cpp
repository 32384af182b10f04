#include "core/carryover.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfloginfo.h"
#include "core/ts.h"

const CarriedSetting kCarriedSettings[15] = {
    {"appFullscreen", ""}, {"appHeight", ""},     {"appWidth", ""},      {"appType", ""},
    {"proxyServer", ""},   {"proxyPort", ""},     {"proxyUse", "0"},     {"proxyUserName", ""},
    {"proxyUserPass", ""}, {"inzTyp", "0"},       {"fotoText", "1"},     {"regPanel", "1"},
    {"sendFotoBig", "1"},  {"loginPrompt", ""},   {"viewColor", "0"},
};

namespace {

void step(const char *logText, int position)
{
    if (TfLogInfo *info = app().logInfo) {
        info->logLineAppend(QString::fromLatin1(logText), 1);
        info->setProgressBar(2, true, QStringLiteral("%d / %d"), position, 9);
    }
}

// One statement on the target; errors are reported and the caller goes on.
bool execOnTarget(TD &td, const QString &sql, const QVariantList &values = {})
{
    TQuery q(&td, QStringLiteral("tNew"), TD::connectionName(TD::Upgrade));
    q.prepare(sql, values);
    return td.execSql(q);
}

// True when the source table has at least one row (the copy replaces the target's rows then).
bool hasRows(TD &td, const QString &table)
{
    if (!td.tableExists(TD::Main, table))
        return false;
    return td.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table), {}, 0).toInt() > 0;
}

void writeSetting(TD &td, const QString &name, const QString &value)
{
    TQuery q(&td, QStringLiteral("tNew"), TD::connectionName(TD::Upgrade));
    q.prepare(QStringLiteral("UPDATE xSetup SET sValue = ? WHERE UPPER(sName) = UPPER(?)"), {value, name});
    if (td.execSql(q) && q.numRowsAffected() == 0)
        execOnTarget(td, QStringLiteral("INSERT INTO xSetup (sName, sValue, sSave) VALUES (?, ?, '1')"), {name, value});
}

} // namespace

int carryOverData()
{
    TD *td = app().td;
    TS *ts = app().ts;
    if (!td || !td->isConnected(TD::Main))
        return 91;
    if (!td->isConnected(TD::Upgrade))
        return 92;

    // Our transaction first: the table copies then run inside it instead of
    // committing one by one. A caller's own transaction is left to the caller.
    const bool own = td->transaction(TD::Upgrade);
    const auto fail = [&](int code) {
        if (own)
            td->rollback(TD::Upgrade);
        return code;
    };

    const bool carsCopied = hasRows(*td, QStringLiteral("tCars"));
    const bool photosCopied = hasRows(*td, QStringLiteral("tFoto"));

    step("Table copy", 1);
    if (const int r = td->copyTableRows(QStringLiteral("tCars")); r != 0)
        return fail(r);
    step("Table copy", 2);
    if (const int r = td->copyTableRows(QStringLiteral("tFoto")); r != 0)
        return fail(r);

    // Versions 4.01 and 4.02 kept the magazine flags and sync states differently.
    step("Setup copy", 7);
    const QString version =
        td->scalar(QStringLiteral("SELECT sValue FROM xSetup WHERE UPPER(sName) = UPPER(?)"), {QStringLiteral("appVersion")})
            .toString()
            .trimmed();
    if (version == QLatin1String("4.01") || version == QLatin1String("4.02")) {
        // Only rows that came from the source: a table whose source was empty
        // kept the target's own rows.
        if (carsCopied) {
            execOnTarget(*td, QStringLiteral("UPDATE tCars SET cMagazine = '1' || SUBSTR(COALESCE(cMagazine, ''), 2, 14)"));
            execOnTarget(*td, QStringLiteral("UPDATE tCars SET wStateCar = 2 WHERE wStateCar = 0"));
        }
        if (photosCopied)
            execOnTarget(*td, QStringLiteral("UPDATE tFoto SET fwStateImg = 2 WHERE fwStateImg = 0"));
    }

    step("Setup copy", 8);
    for (const CarriedSetting &s : kCarriedSettings) {
        const QString name = QString::fromLatin1(s.name);
        QString value = ts ? ts->getSetting(name) : QString();
        if (value.isEmpty())
            value = QString::fromLatin1(s.defaultValue);
        writeSetting(*td, name, value);
    }

    step("Setup copy", 9);
    const QString dealer = ts ? ts->getUserValue(QStringLiteral("uwID")) : QString();
    execOnTarget(*td, QStringLiteral("UPDATE tCars SET cUID = ?"), {dealer});

    if (own && !td->commit(TD::Upgrade))
        return fail(95);
    return 0;
}
