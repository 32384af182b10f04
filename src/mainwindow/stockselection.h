#pragma once
// Marks of vehicles and parts (sSelect "X" or empty, kept in the records):
// the toggle of one record, the bulk marks of all vehicles, the vehicle
// grid's context menu inGridPopup, the view menu inMainBtnViewMenu that
// narrows the vehicle list to marked or advertised vehicles, and the delete
// menu inMainBtnDelMenu shared by both delete buttons. What belongs to other
// windows (editor, wizard, print dialog, advertising counts, status bar) is
// reached through hooks the main window sets.
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QWidget;
class StockGrid;
class StockLists;
class TQuery;

class StockSelection : public QObject
{
    Q_OBJECT
public:
    // host: the window the menus and their actions belong to (fMain), so the
    // fixed captions are translated with it.
    StockSelection(StockLists *lists, QWidget *host, QObject *parent = nullptr);

    struct Hooks {
        std::function<void()> statusRefresh;        // status bar from the status values
        std::function<void()> advertisingCount;     // vehicles: recount carPan03
        std::function<void()> partAdvertisingCount; // parts: recount partPan03
        std::function<void()> editCar;              // the edit button of the vehicle page
        std::function<void()> addCar;               // the new-vehicle wizard
        std::function<void(const QString &cID)> duplicateCar;
        std::function<void()> print;                // the print dialog
        std::function<QString()> currentPage;       // default: the main window's page
        std::function<bool(int mode)> deleteCars;   // default: Tcar::askDeleteCars
        std::function<bool(int mode)> deleteParts;  // default: Tpart::askDeleteParts
    };
    Hooks &hooks() { return m_hooks; }

    // Grid events: a click on an sSelect cell toggles and refreshes the
    // status bar, Space toggles only, a right click opens the context menu.
    void connectGrids();

    // Toggle of the current record: "X" becomes empty, anything else "X".
    void toggleCar(bool refreshStatus);
    void togglePart(bool refreshStatus);

    // Bulk marks on every vehicle of tCars, whatever the list shows; then
    // carListRefresh.
    enum class Mark { All, WithPhoto, WithoutPhoto, None };
    void markAllCars(Mark mark);

    // inGridPopup: captions rebuilt for the current vehicle, record items
    // hidden while the list is empty.
    QMenu *gridPopup() const { return m_gridPopup; }
    void prepareGridPopup();
    void showGridPopup(const QPoint &globalPos);

    // inMainBtnViewMenu. The counting items warn when nothing qualifies and
    // set the filter all the same.
    enum class View { All, Selected, NotSelected, InAdvert, NotInAdvert };
    QMenu *viewMenu() const { return m_viewMenu; }
    void showCars(View view);

    // inMainBtnDelMenu: mode 1 the current record, 2 every marked one, of the
    // list on the visible page.
    QMenu *deleteMenu() const { return m_deleteMenu; }
    void deleteRecords(int mode);

    // Pictures of the menu image list; the select items use 6 and 7.
    void setMenuImages(const QList<QIcon> &images) { m_images = images; }

    QAction *action(const QString &name) const;

private:
    QAction *addAction(QMenu *menu, const char *name, bool fixedCaption, std::function<void()> run);
    void toggle(bool cars, bool refreshStatus);
    void deleteFrom(bool cars, int mode);
    void reopenKeeping(TQuery &q, StockGrid *grid, const QString &idField, const QString &id);
    int countCars(const QString &condition, const QVariantList &values) const;
    QString currentPage() const;

    StockLists *m_lists;
    QPointer<QWidget> m_host;
    Hooks m_hooks;
    QMenu *m_gridPopup = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_deleteMenu = nullptr;
    QList<QAction *> m_actions;
    QList<QIcon> m_images;
};
