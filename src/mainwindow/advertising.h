#pragma once
// Print-magazine advertising in the main window: the current advertising
// (special values "inz..." and "partInz..."), the advertising menu built from
// the magazines, deadlines and modules, the membership toggle of the state
// column with its limits and module placement, the counts in the status
// values carPan03/partPan03, the label above the list and the reminder of
// closing deadlines.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QMenu;
class QAction;
class StockLists;

namespace magazineflags {

// The flag string of length n: characters beyond the text count as "0" and
// anything but "1" reads as "0".
QString normalized(const QString &flags, int length);
// The character at the 1-based position, "0" when the text is shorter.
QChar at(const QString &flags, int pos);
// The flags with the character at pos replaced (the string filled to its length first).
QString withFlag(const QString &flags, int pos, QChar value, int length);
// The length of a flag string: the special value carMaxInz, at least 15.
int length();

} // namespace magazineflags

class Advertising : public QObject
{
    Q_OBJECT
public:
    static constexpr int kModulePos = 15;
    static constexpr int kUnlimited = 999999;

    struct Hooks {
        std::function<void()> statusRefresh;   // the status bar after a count
        std::function<void()> modulePreview;   // module preview of the current advertising
        std::function<void()> editorialSystem; // the first menu item in the editorial edition
        std::function<void()> gridRepaint;     // the vehicle grid after a choice
    };

    explicit Advertising(StockLists *lists, QObject *parent = nullptr);
    Hooks &hooks() { return m_hooks; }

    // The current advertising: a deadline "0" is the channel itself; a
    // deadline without module is that deadline's own row (uzTyp 0).
    void advertisingSelect(const QString &magazine, const QString &deadline, const QString &module = {});
    void partAdvertisingSelect(const QString &magazine, const QString &deadline);
    // Counts the flagged records at the current position into inzCars /
    // partInzAct and the status values carPan03 / partPan03.
    void advertisingCount();
    void partAdvertisingCount();
    // Character 15 of every vehicle: "1" exactly for the vehicles placed in
    // that module; then the vehicle list is refreshed.
    void modulePlacementMark(const QString &magazine, const QString &deadline, const QString &module);
    // The toggle of the current vehicle / part of the list; true when the flag changed.
    bool advertisingToggle();
    bool partAdvertisingToggle();
    // The marked records (sSelect "X", not deleted) into or out of the
    // current advertising in one transaction. Adding goes in list order up
    // to the limit; in a module each vehicle gets the next placement, and a
    // vehicle placed in another module of the deadline is left out.
    struct MarkedResult {
        bool ok = true;        // false: nothing written (no advertising or a database error)
        int changed = 0;       // added or removed
        int overLimit = 0;     // left out: the limit was reached
        int inOtherModule = 0; // left out: placed in another module of the deadline
    };
    MarkedResult markedAdvertisingSet(bool cars, bool add);
    // The menu command: the change, the count, the list and one message.
    void markedAdvertisingClick(bool cars, bool add);
    // Appends the two commands to a list's context menu (dealer edition);
    // they are enabled while an advertising is chosen.
    void addMarkedItems(QMenu *menu, bool cars);

    // Redraws lbMainInzerceInfo.
    void advertisingLabelDraw();

    // The advertising menu, filled again on every opening.
    void menuFill(QMenu *menu);
    // Choosing an item: hint "magazine|deadline|module".
    void inMainBtnInzerceChangeClick(const QString &hint);

    // The lines of deadlines closing within four days, oldest first.
    QStringList deadlineReminderLines() const;
    void deadlineReminder();

    // Binds the state cells of both grids (dealer edition only).
    void connectGrids();

    // The status text for a count and a limit.
    static QString countText(int count, int max);

private:
    void addMagazineItem(QMenu *menu, const QString &id, const QString &name, int pos, int typ, int cars, int view);
    void statusRefresh();

    StockLists *m_lists = nullptr;
    Hooks m_hooks;
    QMenu *m_partPopup = nullptr;
};
