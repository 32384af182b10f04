/*
 * Keeps the current advertising target (a channel, a deadline or a module of a magazine) and each
 * vehicle's or part's membership in it. Membership is a '0'/'1' character in cMagazine or
 * pMagazine at a position read from the settings (inzPos, partInzPos). The menu is built from cMag
 * and cMagMod, and choosing an entry passes a "magazine|deadline|module" hint to TS. For the
 * module position, the cMagCars placements are then copied into the flag strings and the counts
 * are refreshed. The grid's state cell and the marked-records menu change flags, and cMagCars rows
 * for modules, inside one transaction while keeping the configured maximum.
 */
#include "mainwindow/advertising.h"

#include "core/app.h"
#include "core/pictures.h"
#include "core/td.h"
#include "core/textformat.h"
#include "core/tfinfo.h"
#include "core/tquery.h"
#include "core/ts.h"
#include "mainwindow/stockgrid.h"
#include "mainwindow/stocklists.h"
#include "mainwindow/tfmain.h"
#include "records/tcar.h"

#include <QAction>
#include <QDate>
#include <QMenu>

#include <QHash>

#include <algorithm>
#include <climits>

namespace {

// The running app's settings and dictionary object; the helpers below dereference it without a
// check, unlike magazineflags::length.
TS *ts() { return app().ts; }

// Short wrappers so the dictionary and setting keys can be written as plain Latin-1 literals.
QString dict(const char *key) { return ts()->getText(QString::fromLatin1(key)); }

QString spec(const char *name) { return ts()->getSpec(QString::fromLatin1(name)); }

int specInt(const char *name) { return ts()->getSpecInt(QString::fromLatin1(name)); }

void setSpec(const char *name, const QString &value) { ts()->setSpec(QString::fromLatin1(name), value); }

// A stored date ("yyyy-mm-dd", optionally with a time) as "dd.mm.yyyy"; a
// text that is no such date is shown as it is.
QString shownDate(const QString &stored)
{
    // Only the first ten characters are parsed, so a stored "yyyy-MM-dd hh:mm" still converts; an
    // empty or malformed text fails QDate and is returned unchanged.
    const QDate d = QDate::fromString(stored.left(10), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : stored;
}

// The message window with an OK button, or OK and a cancel text; 1 for OK.
int showMessage(const QString &caption, const QString &text, const QString &cancel = {})
{
    // Without a message window the result is 2, which every caller treats as "not OK", so a
    // question then counts as declined.
    TfInfo *info = app().info;
    if (!info)
        return 2;
    return info->showInfo(caption, text, TfInfo::Information, 1, cancel, dict("mBtn.OK"));
}

// A hint's parts: magazine, deadline, module.
QStringList hintParts(const QString &hint)
{
    // Padding to three parts lets callers read at(0), at(1) and at(2) without a check; "M|0"
    // becomes "M", "0" and an empty module.
    QStringList parts = hint.split(QLatin1Char('|'));
    while (parts.size() < 3)
        parts << QString();
    return parts;
}

} // namespace

// ---------------------------------------------------------------- flag strings

namespace magazineflags {

// The string is at least kModulePos long so the module character always fits; the carMaxInz
// setting can make it longer, never shorter.
int length()
{
    return std::max(Advertising::kModulePos, app().ts ? app().ts->getSpecInt(QStringLiteral("carMaxInz")) : 0);
}

// Positions are 1-based; a character other than '1', or a position outside the string, reads as
// '0', so at("01", 2) is '1' and at("01", 3) is '0'.
QChar at(const QString &flags, int pos)
{
    return pos >= 1 && pos <= flags.size() && flags.at(pos - 1) == QLatin1Char('1') ? QLatin1Char('1') : QLatin1Char('0');
}

// Gives exactly length characters, all '0' or '1': normalized("1x", 4) is "1000", and anything
// past length is dropped.
QString normalized(const QString &flags, int length)
{
    QString out(length, QLatin1Char('0'));
    for (int i = 1; i <= length; ++i)
        out[i - 1] = at(flags, i);
    return out;
}

// Example: withFlag("1", 3, '1', 4) pads to "1000", then sets the third character, giving "1010";
// a pos outside the padded string changes nothing.
QString withFlag(const QString &flags, int pos, QChar value, int length)
{
    // Characters beyond the string's length are kept as they are; the string
    // is only filled up to its length.
    QString out = flags;
    if (out.size() < length)
        out += QString(length - out.size(), QLatin1Char('0'));
    if (pos >= 1 && pos <= out.size())
        out[pos - 1] = value;
    return out;
}

} // namespace magazineflags

// ---------------------------------------------------------------- the current advertising

Advertising::Advertising(StockLists *lists, QObject *parent) : QObject(parent), m_lists(lists) {}

void Advertising::advertisingSelect(const QString &magazine, const QString &deadline, const QString &module)
{
    // TS reads the channel, the deadline's own row or the module's row and
    // redraws the label.
    ts()->selectCarAdTarget(magazine, deadline, module);
}

void Advertising::partAdvertisingSelect(const QString &magazine, const QString &deadline)
{
    ts()->selectPartAdTarget(magazine, deadline);
}

void Advertising::advertisingLabelDraw()
{
    ts()->drawAdTargetCaption();
}

// kUnlimited shows only the count; otherwise the text shows the count and the maximum.
QString Advertising::countText(int count, int max)
{
    if (max == kUnlimited)
        return fmt(dict("mStatLine.CarSelect"), QString::number(count));
    return fmt(dict("mStatLine.CarSelectFrom"), QString::number(count), QString::number(max));
}

namespace {

// Counts non-deleted rows whose character at pos is '1'; SQL SUBSTR is 1-based like
// magazineflags::at. Without a data module, or with pos below 1, it answers 0 without a query.
int flaggedCount(const char *table, const char *field, int pos)
{
    TD *td = app().td;
    if (!td || pos < 1)
        return 0;
    return td->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE (wDel IS NULL OR wDel = '') AND SUBSTR(%2, ?, 1) = '1'")
                          .arg(QLatin1String(table), QLatin1String(field)),
                      {pos})
        .toInt();
}

} // namespace

void Advertising::advertisingCount()
{
    setSpec("inzCars", QStringLiteral("0"));
    // The count comes from the whole table, so the list's filters do not change it, and it is the
    // n that advertisingToggle later checks against inzCarsMax.
    const int n = flaggedCount("tCars", "cMagazine", specInt("inzPos"));
    setSpec("inzCars", QString::number(n));
    if (m_lists)
        m_lists->setStatusValue(QStringLiteral("carPan03"), countText(n, specInt("inzCarsMax")));
    // Shared by all count and toggle paths: the status line is redrawn only when the owner has set
    // the hook.
    statusRefresh();
}

void Advertising::partAdvertisingCount()
{
    setSpec("partInzAct", QStringLiteral("0"));
    const int n = flaggedCount("tParts", "pMagazine", specInt("partInzPos"));
    setSpec("partInzAct", QString::number(n));
    if (m_lists)
        m_lists->setStatusValue(QStringLiteral("partPan03"), countText(n, specInt("partInzMax")));
    statusRefresh();
}

void Advertising::statusRefresh()
{
    if (m_hooks.statusRefresh)
        m_hooks.statusRefresh();
}

// ---------------------------------------------------------------- module placements

void Advertising::modulePlacementMark(const QString &magazine, const QString &deadline, const QString &module)
{
    // Two statements: the first writes '0' at the module position of every vehicle, the second
    // writes '1' for those placed in the given module in cMagCars. A NULL or short cMagazine is
    // padded with zeros up to the module position, and SUBSTR of NULL becomes '' through COALESCE.
    // For example, "101" with a module position of 15 becomes fourteen characters
    // "10100000000000", followed by the flag.
    TD *td = app().td;
    if (!td)
        return;
    // The first 14 characters stay (filled with "0" where the string is
    // shorter); the 15th says whether the vehicle is placed in this module.
    const QString zeros(kModulePos - 1, QLatin1Char('0'));
    const QString head = QStringLiteral("SUBSTR(COALESCE(cMagazine, '') || '%1', 1, %2)").arg(zeros).arg(kModulePos - 1);
    const QString tail = QStringLiteral("SUBSTR(cMagazine, %1)").arg(kModulePos + 1);
    // Commit or rollback happens only when transaction() reports that it opened the transaction
    // here, so an enclosing transaction keeps control; both updates stand or fall together.
    const bool own = td->transaction();
    const bool ok =
        td->exec(QStringLiteral("UPDATE tCars SET cMagazine = %1 || '0' || COALESCE(%2, '')").arg(head, tail)) &&
        td->exec(QStringLiteral("UPDATE tCars SET cMagazine = %1 || '1' || COALESCE(%2, '') WHERE cID IN "
                                "(SELECT auCID FROM cMagCars WHERE auMag = ? AND auUzID = ? AND auModID = ?)")
                     .arg(head, tail),
                 {magazine, deadline, module});
    if (own)
        ok ? td->commit() : td->rollback();
    // The list is reloaded because potentially every row's cMagazine changed.
    if (m_lists)
        m_lists->carListRefresh();
}

// ---------------------------------------------------------------- toggles

bool Advertising::advertisingToggle()
{
    // Flips the current vehicle's flag at inzPos. It returns false when there is no open current
    // row, no target, the limit is reached, the user declines or the database fails. The count
    // setting and status change only after a successful commit.
    TD *td = app().td;
    TQuery *q = m_lists ? m_lists->carDataset() : nullptr;
    if (!td || !q || !q->isOpen() || q->eof())
        return false;
    const int p = specInt("inzPos");
    if (p < 1)
        return false;
    int n = specInt("inzCars");
    const int m = specInt("inzCarsMax");
    const QString flags = q->text(QStringLiteral("cMagazine"));
    const QChar c = magazineflags::at(flags, p);
    // The limit only blocks adding: with n=10 and m=10, a '0' flag gives the message, while a '1'
    // flag is removed and n becomes 9.
    if (n >= m && c == QLatin1Char('0')) {
        showMessage(dict("mText.Informace"), fmt(dict("mInfo.CarMaxSelect"), spec("inzMag"), spec("inzUzav"), spec("inzCarsMax")));
        return false;
    }
    const QChar flag = c == QLatin1Char('1') ? QLatin1Char('0') : QLatin1Char('1');
    n += flag == QLatin1Char('1') ? 1 : -1;
    const QString cID = q->text(QStringLiteral("cID"));
    const QString mag = spec("inzMagID");
    const QString uz = spec("inzID");
    const QString mod = spec("inzModID");
    // At the module position the cMagCars placement is kept in step with the flag.
    const bool module = p == kModulePos;
    // The question comes before anything is written.
    if (module && flag == QLatin1Char('1')) {
        // The count ignores auModID, so it finds placements in any module of this deadline; if the
        // vehicle is already placed and the answer is not OK, nothing is written.
        const int placed = td->scalar(QStringLiteral("SELECT COUNT(*) FROM cMagCars WHERE auMag = ? AND auUzID = ? AND auCID = ?"),
                                      {mag, uz, cID})
                               .toInt();
        if (placed > 0 && showMessage(dict("mText.Quest"), fmt(dict("mInfo.CarIsInMod"), spec("inzMag")), dict("mBtn.NO")) != 1)
            return false;
    }
    const QString newFlags = magazineflags::withFlag(flags, p, flag, magazineflags::length());
    // The placement and the flag string change together or not at all.
    const bool own = td->transaction();
    bool ok = true;
    if (module && flag == QLatin1Char('0')) {
        ok = td->exec(QStringLiteral("DELETE FROM cMagCars WHERE auMag = ? AND auUzID = ? AND auModID = ? AND auCID = ?"),
                      {mag, uz, mod, cID});
    } else if (module) {
        // The new placement goes 2 after the highest position in the module: a maximum of 6 gives
        // 8, and an empty module gives 2.
        const int top = td->scalar(QStringLiteral("SELECT COALESCE(MAX(auCPos), 0) FROM cMagCars WHERE auMag = ? AND auUzID = ? "
                                                  "AND auModID = ?"),
                                   {mag, uz, mod})
                            .toInt();
        const QString name = Tcar::displayName(q->text(QStringLiteral("cmSignName")), q->text(QStringLiteral("cSignMod")),
                                               q->text(QStringLiteral("cSignType")));
        ok = td->exec(QStringLiteral("INSERT INTO cMagCars (auMag, auUzID, auModID, auCID, auCPos, auCName) VALUES (?, ?, ?, ?, ?, ?)"),
                      {mag, uz, mod, cID, top + 2, name});
    }
    // The short-circuit skips the flag update when the placement step failed, so the transaction
    // is rolled back with neither change applied.
    ok = ok && td->exec(QStringLiteral("UPDATE tCars SET cMagazine = ? WHERE cID = ?"), {newFlags, cID});
    if (own)
        ok = ok ? td->commit() : (td->rollback(), false);
    if (!ok)
        return false;
    setSpec("inzCars", QString::number(n));
    if (m_lists) {
        m_lists->setStatusValue(QStringLiteral("carPan03"), countText(n, m));
        // A filter or order on the advertising needs the list again; else the row repaints.
        const bool reopen = m_lists->listFilterCount(QStringLiteral("car.carInzerce")) > 0 ||
                            m_lists->order(QStringLiteral("car")).field.compare(QLatin1String("sState"), Qt::CaseInsensitive) == 0;
        // The cached row is patched and only that grid row repaints; if the patch fails, the whole
        // list is reloaded.
        if (!reopen && q->setRowValue(q->row(), QStringLiteral("cMagazine"), newFlags)) {
            if (StockGrid *g = m_lists->carGrid(); g && g->stockModel())
                g->stockModel()->rowChanged(q->row());
        } else {
            m_lists->carListRefresh();
        }
    }
    return true;
}

// Same as advertisingToggle for parts, but without modules, a confirmation or a transaction: a
// single UPDATE either succeeds or leaves everything unchanged.
bool Advertising::partAdvertisingToggle()
{
    TD *td = app().td;
    TQuery *q = m_lists ? m_lists->partDataset() : nullptr;
    if (!td || !q || !q->isOpen() || q->eof())
        return false;
    const int p = specInt("partInzPos");
    if (p < 1)
        return false;
    int n = specInt("partInzAct");
    const int m = specInt("partInzMax");
    const QString flags = q->text(QStringLiteral("pMagazine"));
    const QChar c = magazineflags::at(flags, p);
    if (n >= m && c == QLatin1Char('0')) {
        // The parts' own advertising is named: it is a channel, without a deadline.
        showMessage(dict("mText.Informace"), fmt(dict("mInfo.partMaxSelect"), spec("partInzMag"), QString(), spec("partInzMax")));
        return false;
    }
    const QChar flag = c == QLatin1Char('1') ? QLatin1Char('0') : QLatin1Char('1');
    n += flag == QLatin1Char('1') ? 1 : -1;
    const QString pID = q->text(QStringLiteral("pID"));
    const QString newFlags = magazineflags::withFlag(flags, p, flag, magazineflags::length());
    // On failure the count setting and status stay as they were.
    if (!td->exec(QStringLiteral("UPDATE tParts SET pMagazine = ? WHERE pID = ?"), {newFlags, pID}))
        return false;
    setSpec("partInzAct", QString::number(n));
    if (m_lists) {
        m_lists->setStatusValue(QStringLiteral("partPan03"), countText(n, m));
        const bool reopen =
            m_lists->order(QStringLiteral("part")).field.compare(QLatin1String("sState"), Qt::CaseInsensitive) == 0;
        if (!reopen && q->setRowValue(q->row(), QStringLiteral("pMagazine"), newFlags)) {
            if (StockGrid *g = m_lists->partGrid(); g && g->stockModel())
                g->stockModel()->rowChanged(q->row());
        } else {
            m_lists->partListRefresh(StockLists::PartKeep::Record);
        }
    }
    return true;
}

// Each call adds new connections and a new popup, so a second call would make one click toggle
// twice; it is to be called once the grids exist.
void Advertising::connectGrids()
{
    if (!m_lists)
        return;
    // The state cell toggles the current advertising in the dealer edition;
    // the editorial office's state cell only shows its boxes.
    if (StockGrid *g = m_lists->carGrid())
        connect(g, &StockGrid::stateCellClicked, this, [this](int row) {
            if (TfMain::editorial())
                return;
            // The toggles act on the dataset's current row, so the clicked row is made current
            // first.
            if (TQuery *q = m_lists->carDataset(); q && q->row() != row)
                q->seek(row);
            advertisingToggle();
            // The status is refreshed even when the toggle was refused or failed.
            statusRefresh();
        });
    if (StockGrid *g = m_lists->partGrid())
        connect(g, &StockGrid::stateCellClicked, this, [this](int row) {
            if (TfMain::editorial())
                return;
            if (TQuery *q = m_lists->partDataset(); q && q->row() != row)
                q->seek(row);
            partAdvertisingToggle();
            statusRefresh();
        });
    // The part list's own context menu holds the commands for the marked parts.
    if (StockGrid *g = m_lists->partGrid()) {
        // The popup is a child of the grid and is deleted with it.
        m_partPopup = new QMenu(g);
        m_partPopup->setObjectName(QStringLiteral("inPartGridPopup"));
        addMarkedItems(m_partPopup, false);
        g->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint &pos) {
            // In the editorial edition a right click opens nothing.
            if (!TfMain::editorial())
                m_partPopup->popup(g->viewport()->mapToGlobal(pos));
        });
    }
}

// ---------------------------------------------------------------- marked records

Advertising::MarkedResult Advertising::markedAdvertisingSet(bool cars, bool add)
{
    // Sets (add) or clears the flag at the current position for every marked record (sSelect =
    // 'X') that is not deleted and not in state 99. It skips records whose flag is already in the
    // wanted state, stops adding at the limit and skips vehicles already placed in another module
    // of the deadline. Any database failure rolls everything back and yields ok = false with zero
    // counts.
    MarkedResult r;
    TD *td = app().td;
    const int p = specInt(cars ? "inzPos" : "partInzPos");
    if (!td || p < 1) {
        r.ok = false;
        return r;
    }
    const QString table = cars ? QStringLiteral("tCars") : QStringLiteral("tParts");
    const QString idField = cars ? QStringLiteral("cID") : QStringLiteral("pID");
    const QString flagField = cars ? QStringLiteral("cMagazine") : QStringLiteral("pMagazine");
    const QString stateField = cars ? QStringLiteral("wStateCar") : QStringLiteral("wStatePart");
    const bool module = cars && p == kModulePos;
    const QString mag = spec("inzMagID");
    const QString uz = spec("inzID");
    const QString mod = spec("inzModID");

    struct Rec { QString id, flags, name; int order; };
    QList<Rec> recs;
    TQuery &q = td->tSQL();
    // The make's name for the placement's display name comes from the make/model codebook.
    q.prepare(QStringLiteral("SELECT t.%1, t.%2%3 FROM %4 t%5 WHERE t.sSelect = 'X' AND COALESCE(t.%6, 0) <> 99 "
                             "AND (t.wDel IS NULL OR t.wDel = '')")
                  .arg(idField, flagField, cars ? QStringLiteral(", m.cmSignName, t.cSignMod, t.cSignType") : QString(), table,
                       cars ? QStringLiteral(" LEFT JOIN cCarMod m ON t.cSign = m.cmSignID AND m.cmLevel = 0") : QString(),
                       stateField));
    // Rows are read only when openQuery returns 1; otherwise the list stays empty and nothing
    // changes.
    if (td->openQuery(q) == 1)
        for (q.first(); !q.eof(); q.next()) {
            Rec rec{q.text(idField), q.text(flagField), QString(), 0};
            if (cars)
                rec.name = Tcar::displayName(q.text(QStringLiteral("cmSignName")), q.text(QStringLiteral("cSignMod")),
                                             q.text(QStringLiteral("cSignType")));
            // Adding collects the records with '0' and removing those with '1'; the others are
            // neither written nor counted.
            if (magazineflags::at(rec.flags, p) == (add ? QLatin1Char('0') : QLatin1Char('1')))
                recs.append(rec);
        }
    td->closeQuery(q);

    // The order of the list the user sees; marked records outside it follow.
    TQuery *list = m_lists ? (cars ? m_lists->carDataset() : m_lists->partDataset()) : nullptr;
    // Maps each ID to its row in the visible list; IDs not shown get INT_MAX and come last,
    // ordered by ID. With B at row 0, A at row 3 and C hidden, the order is B, A, C, so under a
    // limit the records higher in the user's list are served first.
    QHash<QString, int> rowOf;
    if (list && list->isOpen()) {
        const int col = list->fieldIndex(idField);
        for (int i = 0; col >= 0 && i < list->recordCount(); ++i)
            rowOf.insert(list->rowValues(i).at(col).toString(), i);
    }
    for (Rec &rec : recs)
        rec.order = rowOf.value(rec.id, INT_MAX);
    std::stable_sort(recs.begin(), recs.end(), [](const Rec &a, const Rec &b) {
        return a.order != b.order ? a.order < b.order : a.id < b.id;
    });

    const int max = specInt(cars ? "inzCarsMax" : "partInzMax");
    // The free places are the maximum minus the records already flagged, never below 0. With a
    // maximum of 10 and 7 flagged, 3 of 5 marked records are added and 2 count as overLimit.
    int free = max == kUnlimited ? INT_MAX : std::max(0, max - flaggedCount(cars ? "tCars" : "tParts", cars ? "cMagazine" : "pMagazine", p));
    const int length = magazineflags::length();
    const bool own = td->transaction();
    bool ok = true;
    // The highest position is read once and raised by 2 per insert, so new placements continue the
    // 2-step spacing.
    int top = 0;
    if (module && add)
        top = td->scalar(QStringLiteral("SELECT COALESCE(MAX(auCPos), 0) FROM cMagCars WHERE auMag = ? AND auUzID = ? AND auModID = ?"),
                         {mag, uz, mod})
                  .toInt();
    const QString update = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(table, flagField, idField);
    for (const Rec &rec : recs) {
        // After the first failure no further statements run; the rollback below undoes those
        // already done.
        if (!ok)
            break;
        if (add && free <= 0) {
            ++r.overLimit;
            continue;
        }
        if (module && add) {
            const int placed = td->scalar(QStringLiteral("SELECT COUNT(*) FROM cMagCars WHERE auMag = ? AND auUzID = ? AND auCID = ?"),
                                          {mag, uz, rec.id})
                                   .toInt();
            // A vehicle placed in another module of the same deadline is counted and left
            // unflagged, with no question asked.
            if (placed > 0) {
                ++r.inOtherModule;
                continue;
            }
            top += 2;
            ok = td->exec(QStringLiteral("INSERT INTO cMagCars (auMag, auUzID, auModID, auCID, auCPos, auCName) VALUES (?, ?, ?, ?, ?, ?)"),
                          {mag, uz, mod, rec.id, top, rec.name});
        } else if (module) {
            ok = td->exec(QStringLiteral("DELETE FROM cMagCars WHERE auMag = ? AND auUzID = ? AND auModID = ? AND auCID = ?"),
                          {mag, uz, mod, rec.id});
        }
        const QString flags = magazineflags::withFlag(rec.flags, p, add ? QLatin1Char('1') : QLatin1Char('0'), length);
        ok = ok && td->exec(update, {flags, rec.id});
        ++r.changed;
        if (add)
            --free;
    }
    if (own)
        ok = ok ? td->commit() : (td->rollback(), false);
    // All counts are dropped on failure, since the rollback undid them.
    if (!ok)
        return MarkedResult{false, 0, 0, 0};
    return r;
}

void Advertising::markedAdvertisingClick(bool cars, bool add)
{
    // The counts are not adjusted by r.changed but recounted from the database, which also covers
    // records changed outside the list.
    const MarkedResult r = markedAdvertisingSet(cars, add);
    if (!r.ok) {
        // A database error went to the SQL error report; the records are as they were.
        return;
    }
    if (cars) {
        advertisingCount();
        if (m_lists)
            m_lists->carListRefresh();
    } else {
        partAdvertisingCount();
        if (m_lists)
            m_lists->partListRefresh(StockLists::PartKeep::Record);
    }
    statusRefresh();
    const QString name = spec(cars ? "inzMag" : "partInzMag");
    // The message is the base text plus an optional over-limit part and an optional other-module
    // part, each filled with its count.
    QString text = fmt(dict(add ? "mAdvertMarked.Added" : "mAdvertMarked.Removed"), name, QString::number(r.changed));
    if (r.overLimit > 0)
        text += fmt(dict("mAdvertMarked.OverLimit"), QString::number(r.overLimit));
    if (r.inOtherModule > 0)
        text += fmt(dict("mAdvertMarked.OtherModule"), QString::number(r.inOtherModule));
    showMessage(dict("mText.Informace"), text);
}

// Appends a separator and two actions to an existing menu rather than building a new one, so the
// grid's popup and other menus can share them.
void Advertising::addMarkedItems(QMenu *menu, bool cars)
{
    if (!menu)
        return;
    // The texts are set each time the menu opens: the menu is built with the
    // main window, before the dictionary may be loaded.
    QAction *sep = menu->addSeparator();
    QAction *addItem = menu->addAction(QString());
    addItem->setObjectName(cars ? QStringLiteral("inGPInzAdd") : QStringLiteral("inGPPartInzAdd"));
    QAction *removeItem = menu->addAction(QString());
    removeItem->setObjectName(cars ? QStringLiteral("inGPInzRemove") : QStringLiteral("inGPPartInzRemove"));
    connect(addItem, &QAction::triggered, this, [this, cars] { markedAdvertisingClick(cars, true); });
    connect(removeItem, &QAction::triggered, this, [this, cars] { markedAdvertisingClick(cars, false); });
    connect(menu, &QMenu::aboutToShow, this, [sep, addItem, removeItem, cars] {
        const bool dealer = !TfMain::editorial();
        // Both actions stay disabled until a target position is chosen, and all three entries are
        // hidden in the editorial edition.
        const bool chosen = specInt(cars ? "inzPos" : "partInzPos") > 0;
        for (QAction *a : {sep, addItem, removeItem})
            a->setVisible(dealer);
        addItem->setEnabled(chosen);
        removeItem->setEnabled(chosen);
        addItem->setText(dict("mAdvertMarked.Add"));
        removeItem->setText(dict("mAdvertMarked.Remove"));
    });
}

// ---------------------------------------------------------------- the menu

void Advertising::addMagazineItem(QMenu *menu, const QString &id, const QString &name, int pos, int typ, int cars, int view)
{
    // Builds one magazine entry from its cMag row. Type 0 is a disabled entry, and type 1 is a
    // channel chosen by the hint "id|0" when magCars is positive. Type 2 lists the magazine's
    // active deadlines and modules from cMagMod. A disabled entry is dropped entirely when view is
    // 0.
    TD *td = app().td;
    const QList<QPixmap> &logos = Pictures::instance().magazineLogos();
    QAction *item = new QAction(name, menu);
    QString hint = id + QStringLiteral("|0");
    bool enabled = true;
    bool choosable = false;
    QMenu *sub = nullptr;
    switch (typ) {
    case 0:
        enabled = false;
        break;
    case 1:
        // A channel is choosable only with magCars above 0; otherwise it is dropped when view is
        // 0, or shown disabled.
        enabled = choosable = cars > 0;
        if (!enabled && view == 0) {
            delete item;
            return;
        }
        break;
    case 2: {
        // tCis is shared with menuFill's magazine query, which is why menuFill copies its rows and
        // closes that query before calling here.
        TQuery &q = td->tCis();
        q.prepare(QStringLiteral("SELECT * FROM cMagMod WHERE uzMag = ? AND uzState = 1 AND uzCars > 0 "
                                 "ORDER BY uzTyp DESC, uzDateDO ASC"),
                  {id});
        struct Row { int typ; QString uzID, mod, name, until; };
        QList<Row> rows;
        if (td->openQuery(q) == 1)
            for (q.first(); !q.eof(); q.next())
                rows.append({q.toInt(QStringLiteral("uzTyp")), q.text(QStringLiteral("uzID")), q.text(QStringLiteral("uzMod")),
                             q.text(QStringLiteral("uzName")), shownDate(q.text(QStringLiteral("uzDateDO")))});
        td->closeQuery(q);
        // A deadline is chosen by its own row: its hint carries no module.
        const auto rowHint = [&id](const Row &r) {
            // For magazine M and uzID 7, a deadline gives "M|7|" and a module X gives "M|7|X".
            return id + QLatin1Char('|') + r.uzID + QLatin1Char('|') + (r.typ == 0 ? QString() : r.mod);
        };
        if (rows.isEmpty()) {
            enabled = false;
        } else if (rows.size() == 1) {
            const Row &r = rows.first();
            item->setText(fmt(QStringLiteral("%s          (%s - %s)"), name, r.name, r.until));
            hint = rowHint(r);
            choosable = true;
        } else {
            // With several rows the entry opens a submenu and is not itself choosable; a disabled
            // heading is inserted each time the rows switch between deadlines (uzTyp 0) and the
            // other types.
            sub = new QMenu(name, menu);
            int group = -1;
            for (const Row &r : rows) {
                const int g = r.typ != 0 ? 1 : 0;
                if (g != group) {
                    group = g;
                    QAction *heading = sub->addAction(
                        fmt(QStringLiteral("- - - - - %s - - - - -"), dict(g == 1 ? "mText.Modules" : "mText.DeadLines")));
                    heading->setEnabled(false);
                }
                QAction *a = sub->addAction(r.name + QStringLiteral(" - ") + r.until);
                const QString h = rowHint(r);
                a->setData(h);
                a->setToolTip(h);
                connect(a, &QAction::triggered, this, [this, h] { inMainBtnInzerceChangeClick(h); });
            }
        }
        // An entry without active rows is dropped when view is 0, together with any submenu.
        if (!enabled && view == 0) {
            delete item;
            delete sub;
            return;
        }
        break;
    }
    default:
        break;
    }
    if (sub) {
        item->setMenu(sub);
        // Reparenting with the submenu's own window flags keeps it a popup while tying its
        // lifetime to the menu.
        sub->setParent(menu, sub->windowFlags());
    }
    item->setEnabled(enabled);
    item->setData(hint);
    item->setToolTip(hint);
    item->setProperty("choosable", choosable);
    // magPos indexes the logo list; a position outside the list, or a disabled entry, gets no
    // icon.
    if (enabled && pos >= 0 && pos < logos.size())
        item->setIcon(QIcon(logos.at(pos)));
    if (choosable)
        connect(item, &QAction::triggered, this, [this, hint] { inMainBtnInzerceChangeClick(hint); });
    menu->addAction(item);
}

// Rebuilds the menu from scratch on every call. The default first entry is the preview, and in the
// editorial edition it is the only entry and runs the editorial-system hook instead.
void Advertising::menuFill(QMenu *menu)
{
    menu->clear();
    QAction *first = menu->addAction(dict("mInfo.PreviewActual"));
    first->setObjectName(QStringLiteral("inzPreviewActual"));
    menu->setDefaultAction(first);
    if (TfMain::editorial()) {
        first->setEnabled(bool(m_hooks.editorialSystem));
        if (m_hooks.editorialSystem)
            connect(first, &QAction::triggered, this, [this] { m_hooks.editorialSystem(); });
        return;
    }
    first->setEnabled(bool(m_hooks.modulePreview));
    if (m_hooks.modulePreview)
        connect(first, &QAction::triggered, this, [this] { m_hooks.modulePreview(); });
    menu->addSeparator();
    TD *td = app().td;
    if (!td)
        return;
    TQuery &q = td->tCis();
    q.prepare(QStringLiteral("SELECT magID, magName, magPos, magTyp, magCars, magView FROM cMag ORDER BY magOrder"));
    struct Mag { QString id, name; int pos, typ, cars, view; };
    QList<Mag> mags;
    // The magazine rows are copied out and the query closed before the entries are built, because
    // addMagazineItem reopens the same tCis query for deadlines.
    if (td->openQuery(q) == 1)
        for (q.first(); !q.eof(); q.next())
            mags.append({q.text(QStringLiteral("magID")), q.text(QStringLiteral("magName")), q.toInt(QStringLiteral("magPos")),
                         q.toInt(QStringLiteral("magTyp")), q.toInt(QStringLiteral("magCars")), q.toInt(QStringLiteral("magView"))});
    td->closeQuery(q);
    for (const Mag &m : mags)
        addMagazineItem(menu, m.id, m.name, m.pos, m.typ, m.cars, m.view);
}

// The order matters: the selection writes inzPos and the inz IDs, and the module marking and the
// count read them afterwards.
void Advertising::inMainBtnInzerceChangeClick(const QString &hint)
{
    const QStringList parts = hintParts(hint);
    advertisingSelect(parts.at(0), parts.at(1), parts.at(2));
    // Only a module target rewrites the module character of every vehicle from cMagCars.
    if (specInt("inzPos") == kModulePos)
        modulePlacementMark(spec("inzMagID"), spec("inzID"), spec("inzModID"));
    advertisingCount();
    // The owner's repaint hook takes precedence; without it the car grid's viewport is repainted
    // directly.
    if (m_hooks.gridRepaint)
        m_hooks.gridRepaint();
    else if (m_lists && m_lists->carGrid())
        m_lists->carGrid()->viewport()->update();
}

// ---------------------------------------------------------------- deadline reminder

QStringList Advertising::deadlineReminderLines() const
{
    // Lists the active deadlines and modules with vehicles whose date falls from today to four
    // days ahead, earliest first. Each line ends with '|' and the lines are joined without
    // separators. The days are counted by SQLite in local time.
    QStringList lines;
    TD *td = app().td;
    if (!td)
        return lines;
    TQuery &q = td->tCis();
    // Today is the database's day.
    q.prepare(QStringLiteral(
        "SELECT m.uzTyp, m.uzName, g.magName, "
        "CAST(julianday(date(m.uzDateDO)) - julianday(date('now', 'localtime')) AS INTEGER) AS daysLeft "
        "FROM cMagMod m JOIN cMag g ON m.uzMag = g.magID "
        "WHERE m.uzState = 1 AND m.uzCars > 0 "
        "AND date(m.uzDateDO) BETWEEN date('now', 'localtime') AND date('now', 'localtime', '+4 days') "
        "ORDER BY date(m.uzDateDO), m.uzDateDO"));
    static const char *const dayKeys[] = {"mText.ModToday", "mText.ModTomorrow", "mText.Mod2Day", "mText.Mod3Day", "mText.Mod4Day"};
    if (td->openQuery(q) == 1)
        for (q.first(); !q.eof(); q.next()) {
            // The clamp keeps the index inside the five texts; a deadline due tomorrow gives
            // daysLeft 1 and "mText.ModTomorrow".
            const int d = std::clamp(q.toInt(QStringLiteral("daysLeft")), 0, 4);
            // Shorter texts are padded to 12 characters to align the lines; longer ones are not
            // cut.
            const QString when = dict(dayKeys[d]).leftJustified(12, QLatin1Char(' '));
            const QString kind = dict(q.toInt(QStringLiteral("uzTyp")) == 1 ? "mText.Modul" : "mText.Deadline");
            lines << fmt(QStringLiteral("%s: %s - %s - %s|"), when, q.text(QStringLiteral("magName")), kind,
                         q.text(QStringLiteral("uzName")));
        }
    td->closeQuery(q);
    return lines;
}

void Advertising::deadlineReminder()
{
    // Without any near deadline no window appears.
    const QStringList lines = deadlineReminderLines();
    if (!lines.isEmpty())
        showMessage(dict("mText.Informace"), fmt(dict("mText.ModEnd"), lines.join(QString())));
}
