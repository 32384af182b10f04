/*
 * Vehicle records: creating a row with a new identifier, marking a record deleted, and deleting it
 * together with its rows in tFoto, cMagCars and tOffer and later its photo files. Batch deletion
 * works by condition, by portal identifiers, or by the user's choice from the main list. Every
 * full deletion goes through deleteCarFull, which runs its statements in a RowBatch.
 * deleteOrMarkCar picks between that and markCarDeleted by whether the record has a portal
 * identifier. The remaining helpers build the deletion question and derive a capacity and a
 * display name from text.
 */
#include "records/tcar.h"

#include "core/app.h"
#include "core/td.h"
#include "core/textformat.h"
#include "core/ts.h"
#include "records/photostore.h"
#include "records/recorddeletion.h"
#include "records/recordid.h"
#include "records/rowbatch.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <vector>

namespace {

// This is the same state recorddeletion uses to keep marked records out of a selection.
const int kStateDeleted = 99;
// Identifiers bound into one "IN (...)" list at most.
const int kIdsPerStatement = 500;

// Where a capacity hides in the type text: alternatives separated by "|",
// each tried in order, a later match wins.
const QString kCapacityExpression = QStringLiteral(R"re(([12345]([.,])\d{1}))re");

// Whole numbers are grouped with the Czech locale's thousands separator, so 250000 becomes 250 and
// 000 joined by that separator; text that is no whole number is shown as it is, and null as empty.
QString groupedThousands(const QVariant &value)
{
    if (value.isNull())
        return {};
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    if (!ok)
        return value.toString();
    return QLocale(QLocale::Czech, QLocale::CzechRepublic).toString(n);
}

} // namespace

Tcar::Tcar(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("Tcar"));
}

QDateTime Tcar::now() const
{
    // sqlTime formats this moment, so a set clock also fixes the wDel stamp.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QString Tcar::sqlTime() const
{
    return app().ts->formatSqlDateTime(now());
}

QStringList Tcar::selectIds(const QString &sql, const QVariantList &values) const
{
    return recorddeletion::selectIds(QStringLiteral("tCarIds"), sql, values);
}

QString Tcar::newCar(const QString &id)
{
    // The clock of the tests gives a fixed moment; otherwise makeRecordID
    // takes the current time and keeps identifiers of this run apart.
    const QString cID = id.isEmpty() ? makeRecordID(QStringLiteral("c"), {}, m_clock ? m_clock() : QDateTime()) : id;
    // An identifier that is already taken must not hand an existing row to the caller.
    if (!app().td->exec(QStringLiteral("INSERT INTO tCars (cID) VALUES (?)"), {cID}))
        return {};
    return cID;
}

bool Tcar::markCarDeleted(const QString &cID)
{
    if (cID.isEmpty())
        return false;
    // wDel gets the formatted moment, and the row itself stays.
    return app().td->exec(QStringLiteral("UPDATE tCars SET wStateCar = ?, wDel = ? WHERE cID = ?"),
                          {kStateDeleted, sqlTime(), cID});
}

bool Tcar::deleteCarFull(const QString &cID)
{
    if (cID.isEmpty())
        return false;
    RowBatch rows(app().td);
    // The photo identifiers are read before their rows are deleted, because afterwards nothing
    // would name the files.
    const QStringList fotos =
        selectIds(QStringLiteral("SELECT fFoto FROM tFoto WHERE fCar = ? ORDER BY fID"), {cID});
    // The rows that hang off the vehicle, then the vehicle.
    rows.exec(QStringLiteral("DELETE FROM tFoto WHERE fCar = ?"), {cID});
    rows.exec(QStringLiteral("DELETE FROM cMagCars WHERE auCID = ?"), {cID});
    rows.exec(QStringLiteral("DELETE FROM tOffer WHERE ocID = ?"), {cID});
    // The vehicle row goes last, after every row that refers to it by cID.
    rows.exec(QStringLiteral("DELETE FROM tCars WHERE cID = ?"), {cID});
    if (!rows.finish())
        return false;
    // The files go once the rows are stored gone (after the caller's commit
    // when the deletion joined its transaction), so rows that stay or come
    // back keep every photo: small, then big; missing or locked files do not matter.
    QStringList files;
    for (const QString &foto : fotos)
        for (const bool big : {false, true})
            if (const QString file = carFotoFileName(foto, big); !file.isEmpty())
                files << file;
    // The list is captured by value because the callback may run after this function returns.
    app().td->afterCommit([files] {
        for (const QString &file : files)
            QFile::remove(file);
    });
    return true;
}

int Tcar::deleteCarsWhere(const QString &condition, const QVariantList &values)
{
    return recorddeletion::deleteWhere(QStringLiteral("tCarIds"), QStringLiteral("tCars"), QStringLiteral("cID"),
                                       condition, values, [this](const QString &cID) { return deleteCarFull(cID); });
}

int Tcar::deleteCarsByWebIds(const QString &webIds)
{
    QStringList wanted;
    for (const QString &entry : webIds.split(';')) {
        const QString id = entry.trimmed();
        // Entries are trimmed and repeats are dropped, so "a; b;;a" gives a and b.
        if (!id.isEmpty() && !wanted.contains(id))
            wanted << id;
    }
    int deleted = 0;
    // Each statement binds at most 500 identifiers: 1200 give statements of 500, 500 and 200
    // placeholders.
    for (qsizetype from = 0; from < wanted.size(); from += kIdsPerStatement) {
        const QStringList part = wanted.mid(from, kIdsPerStatement);
        QStringList marks;
        QVariantList values;
        for (const QString &id : part) {
            marks << QStringLiteral("?");
            values << id;
        }
        const QString sql =
            QStringLiteral("SELECT cID FROM tCars WHERE wID IN (%1) ORDER BY cID").arg(marks.join(QLatin1Char(',')));
        for (const QString &cID : selectIds(sql, values))
            deleted += deleteCarFull(cID) ? 1 : 0;
    }
    return deleted;
}

void Tcar::deleteOrMarkCar(const QString &cID)
{
    if (cID.isEmpty())
        return;
    // A record with a portal identifier is only marked and keeps its rows and files; any other
    // record is deleted fully.
    if (recorddeletion::knownToPortal(QStringLiteral("tCars"), QStringLiteral("cID"), cID))
        markCarDeleted(cID);
    else
        deleteCarFull(cID);
}

QString Tcar::deleteQuestion(const TQuery &q)
{
    TS *ts = app().ts;
    if (!ts)
        return {};
    const QString name = displayName(q.text(QStringLiteral("cmSignName")), q.text(QStringLiteral("cSignMod")),
                                     q.text(QStringLiteral("cSignType")));
    // The question is the DeleteCar text, then the name and the cDateMake and cColorT values with
    // their column captions, then the price, with "|" between the parts as written here.
    const QString made = fmt(QStringLiteral("%s|%s:%s %s:%s"), name, ts->getText(QStringLiteral("dbCol.cDateMake")),
                             q.text(QStringLiteral("cDateMake")), ts->getText(QStringLiteral("dbCol.cColor")),
                             q.text(QStringLiteral("cColorT")));
    const QString price = fmt(QStringLiteral("|%s: %s %s"), ts->getText(QStringLiteral("dbCol.cPrice")),
                              groupedThousands(q.value(QStringLiteral("cPrice"))), q.text(QStringLiteral("cPriceT")));
    return ts->getText(QStringLiteral("mText.DeleteCar")) + made + price;
}

bool Tcar::askDeleteCars(int mode)
{
    // The fields follow AskDelete's order: list query tCar, table, identifier, state field,
    // selection query, the two message keys, then the question and the action.
    return recorddeletion::askDelete(mode, {QStringLiteral("tCar"), QStringLiteral("tCars"), QStringLiteral("cID"),
                                            QStringLiteral("wStateCar"), QStringLiteral("tCarIds"),
                                            QStringLiteral("mInfo.CarNoSelected"),
                                            QStringLiteral("mText.DeleteSelectCar"),
                                            [](const TQuery &list) { return deleteQuestion(list); },
                                            [this](const QString &cID) { deleteOrMarkCar(cID); }});
}

QString Tcar::capacityFromType(const QString &capacity, const QString &type)
{
    bool whole = false;
    const int given = capacity.trimmed().toInt(&whole);
    // A whole non-zero capacity wins and is returned untrimmed; 0, empty or decimal text falls
    // through to the type.
    if (whole && given != 0)
        return capacity;

    static const std::vector<QRegularExpression> alternatives = [] {
        std::vector<QRegularExpression> list;
        for (const QString &pattern : kCapacityExpression.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            list.emplace_back(pattern);
        return list;
    }();
    QString result = QStringLiteral("0");
    for (const QRegularExpression &re : alternatives) {
        const QRegularExpressionMatch m = re.match(type);
        if (!m.hasMatch())
            continue;
        QString digits = m.captured(0);
        digits.remove(QLatin1Char('.'));
        digits.remove(QLatin1Char(','));
        // For type "2,0 TDI" the match is "2,0", the digits are 20 and the result is "2000"; with
        // no match the result stays "0".
        result = QString::number(digits.toInt() * 100);
    }
    return result;
}

QString Tcar::carFotoFileName(const QString &fotoId, bool big)
{
    // Photo identifiers may come from the portal or a feed: one that is no
    // plain name names no file at all.
    if (!app().ts)
        return {};
    // An identifier that is no plain file name yields an empty name, which deleteCarFull skips.
    const QString dir = photos::vehicleFolder();
    return big ? photos::bigFileName(dir, fotoId) : photos::smallFileName(dir, fotoId);
}

QString Tcar::displayName(const QString &make, const QString &model, const QString &type)
{
    QString name;
    for (const QString *part : {&make, &model, &type}) {
        const QString value = part->trimmed();
        if (!value.isEmpty())
            name += QLatin1Char(' ') + value;
    }
    return name;
}
