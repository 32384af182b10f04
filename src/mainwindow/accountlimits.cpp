/*
 * Copies the account limits held as special values into the local settings and the database, and
 * checks flagged counts against the current advertising limit. applyKind handles one kind,
 * vehicles or parts, through the names held in a LimitKind. On a change it writes the new limit
 * into the cMag column of the magTyp 1 rows, stores it as the local value and adds one message.
 * When the position special value is "1", the current limit is also set. applyAccountLimits runs
 * vehicles, then parts, then photos, so the messages come in that order.
 */
#include "mainwindow/accountlimits.h"

#include "core/td.h"
#include "core/textformat.h"
#include "core/ts.h"

namespace {

int number(const TS &ts, const char *name)
{
    return ts.getSpecInt(QString::fromLatin1(name));
}

// Names of special values and of a cMag column; the last three are dictionary keys of the change
// messages.
struct LimitKind {
    const char *local;     // the limit stored locally in the magazine rows
    const char *web;       // the portal's limit
    const char *column;    // cMag column holding it
    const char *position;  // current advertising position
    const char *current;   // limit of the current advertising
    // Message keys for a limit that drops to 0, one that rises from 0, and any other change.
    const char *disable;
    const char *enable;
    const char *change;
};

const LimitKind kCars = {"locCarsMax", "webCarsMax", "magCars", "inzPos", "inzCarsMax",
                         "mActual.carSendDisable", "mActual.carSendEnable", "mActual.carSendChange"};
const LimitKind kParts = {"partLocMax", "partWebMax", "magParts", "partInzPos", "partInzMax",
                          "mActual.partSendDisable", "mActual.partSendEnable", "mActual.partSendChange"};

void applyKind(TS &ts, TD &td, const LimitKind &k, QStringList &messages, const std::function<void()> &refresh)
{
    const int oldLimit = number(ts, k.local);
    const int newLimit = number(ts, k.web);
    // Example: old 0 and new 50 gives the enable text with "50"; old 50 and new kUnlimited gives
    // the change text with "50" and the unlimited text; any new 0 gives the disable text.
    if (oldLimit != newLimit) {
        // The column name is ours; the value is bound.
        td.exec(QStringLiteral("UPDATE cMag SET %1 = ? WHERE magTyp = 1").arg(QLatin1String(k.column)), {newLimit});
        ts.setSpec(QString::fromLatin1(k.local), QString::number(newLimit));
        if (newLimit == 0)
            messages << ts.getText(QString::fromLatin1(k.disable));
        else if (oldLimit == 0)
            messages << fmt(ts.getText(QString::fromLatin1(k.enable)), limitText(ts, newLimit));
        else
            messages << fmt(ts.getText(QString::fromLatin1(k.change)), limitText(ts, oldLimit), limitText(ts, newLimit));
    }
    // Runs even when the limit did not change, so the current limit is rewritten and refresh is
    // called whenever the position is "1".
    if (ts.getSpec(QString::fromLatin1(k.position)) == QLatin1String("1")) {
        ts.setSpec(QString::fromLatin1(k.current), QString::number(newLimit));
        if (refresh)
            refresh();
    }
}

int flaggedCount(TD &td, const char *table, const char *flags, int position)
{
    // Counts rows not marked deleted (wDel null or empty) whose flag string has exactly '1' at the
    // 1-based position; other non-"0" characters are not counted here.
    return td.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE (wDel IS NULL OR wDel = '') AND SUBSTR(%2, ?, 1) = '1'")
                         .arg(QLatin1String(table), QLatin1String(flags)),
                     {position})
        .toInt();
}

} // namespace

QString limitText(const TS &ts, int limit)
{
    // kUnlimited is shown as the dictionary text, and every other value as its number.
    return limit == kUnlimited ? ts.getText(QStringLiteral("mInfo.CarMaxAbsolute")) : QString::number(limit);
}

void applyAccountLimits(TS &ts, TD &td, QStringList &messages, const std::function<void()> &refreshAdStatus)
{
    applyKind(ts, td, kCars, messages, refreshAdStatus);
    applyKind(ts, td, kParts, messages, refreshAdStatus);

    const int fotoOld = number(ts, "fotoMaxAct");
    const int fotoNew = number(ts, "fotoMaxNew");
    if (fotoOld != fotoNew) {
        messages << fmt(ts.getText(QStringLiteral("mActual.fotoMaxChange")), fotoOld, fotoNew);
        const QString value = QString::number(fotoNew);
        ts.setSpec(QStringLiteral("fotoMaxAct"), value);
        // A missing fotoCount setting is created with "2" as its third argument.
        if (ts.hasSetting(QStringLiteral("fotoCount")))
            ts.setSetting(QStringLiteral("fotoCount"), value);
        else
            ts.addSetting(QStringLiteral("fotoCount"), value, QStringLiteral("2"));
        // The UPDATE changes only an existing xSetup row named fotoCount; it adds no row.
        td.exec(QStringLiteral("UPDATE xSetup SET sValue = ? WHERE sName = 'fotoCount'"), {value});
    }
}

QString accountLimitsMessage(const TS &ts, const QStringList &messages)
{
    if (messages.isEmpty())
        return {};
    // "||" separates the heading from the messages and "|" separates the messages.
    return ts.getText(QStringLiteral("mActual.UpdatedActual")) + QStringLiteral("||") + messages.join('|');
}

QStringList uploadLimitLines(const TS &ts, TD &td, bool cars, bool parts)
{
    QStringList lines;
    const int carMax = number(ts, "inzCarsMax");
    // A limit below 1 skips the check; the count must exceed the limit, so 11 flagged against a
    // limit of 10 gives a line.
    if (cars && carMax >= 1 && flaggedCount(td, "tCars", "cMagazine", number(ts, "inzPos")) > carMax)
        lines << QStringLiteral(" - ") + ts.getText(QStringLiteral("mInfo.carsMoreMax"));
    const int partMax = number(ts, "partInzMax");
    if (parts && partMax > 0 && flaggedCount(td, "tParts", "pMagazine", number(ts, "partInzPos")) > partMax)
        lines << QStringLiteral(" - ") + ts.getText(QStringLiteral("mInfo.partMoreMax"));
    return lines;
}

QString uploadLimitMessage(const TS &ts, const QStringList &lines)
{
    QStringList all;
    // Top text, any lines, then bottom text; with no lines only the two texts are joined.
    all << ts.getText(QStringLiteral("mInfo.moreMaxTop")) << lines << ts.getText(QStringLiteral("mInfo.moreMaxBot"));
    return all.join('|');
}
