#pragma once
// The vehicle and part lists of the main window: query composition from the
// fixed base, the join lists, the named filters and the order; the column
// layout kept in xColumnList; the filter sources (type buttons, make
// drop-down, part category drop-down, editorial filter panel); the status
// values of the list panels. The main window places the widgets made here.
#include "mainwindow/stockgrid.h"

#include <QColor>
#include <QHash>
#include <QLabel>
#include <QObject>
#include <QListWidget>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QToolBar>
#include <QVariantList>
#include <QVector>
#include <functional>

class QComboBox;
class QMenu;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TQuery;

class StockLists : public QObject
{
    Q_OBJECT
public:
    explicit StockLists(QObject *parent = nullptr); // uses app().td / app().ts
    ~StockLists() override;

    // ---- filters (shared by both lists; the key's prefix names the list) ----
    struct Filter {
        QString key, condition, description;
        QVariantList values; // bound in order of the "?" in condition
    };
    void listFilterSet(const QString &key, const QString &condition, const QString &description,
                       const QVariantList &values = {});
    void listFilterClear(const QString &key);
    int listFilterCount(const QString &prefix) const; // letter case ignored
    const QVector<Filter> &filters() const { return m_filters; }

    // ---- composition (values come back in the order of their "?") ----
    struct Join { QString name, clause; };
    static const QVector<Join> &carJoins();   // mainSQLJoin
    static const QVector<Join> &partJoins();  // partSQLjoin
    QString composeCarQuery(QVariantList *values) const;
    QString composePartQuery(QVariantList *values) const;

    // nullptr = the main list tCar: keeps the current cID, sets the status values.
    // Another dataset (printing) is only opened.
    void carListRefresh(TQuery *dataset = nullptr);
    enum class PartKeep { Record, Row };
    void partListRefresh(PartKeep mode = PartKeep::Record);
    // The count and order values of a list after its dataset was opened again elsewhere.
    void listStatusRefresh(bool cars);
    TQuery *carDataset() const;
    TQuery *partDataset() const;
    QString lastCarQuery() const { return m_lastCarQuery; } // for Memo1

    // ---- order ----
    struct Order { QString field, caption, direction; };
    const Order &order(const QString &list) const;
    void resetOrder(); // initial values (make name / category path, ascending)
    // A title click: column 0 only re-runs the query; a new column starts
    // ascending, the order column toggles. Refreshes the list.
    void orderByColumn(const QString &list, int column);
    void orderByAdvertiser(); // redakceOrder

    // ---- columns ----
    void columnsLoad(const QString &list);
    void columnsSave(const QString &list);
    void columnsReset(const QString &list);
    void columnChooserFill(const QString &list, QListWidget *colList); // checkable titles in grid order
    // Copies the current width to the stored width first, then shows or hides.
    // column is the position in grid order (as in the chooser).
    void columnSetVisible(const QString &list, int column, bool visible);

    // ---- status values (stLineVal: carPan00..03, partPan00..03) ----
    QString statusValue(const QString &key) const;
    void setStatusValue(const QString &key, const QString &value);
    // Panel 2 of a page: the filter format, empty when the list has no filter
    // or the page is not a list page.
    QString statusPanel2Text(const QString &page) const;

    // ---- widgets (placed into the pages by the main window) ----
    StockGrid *carGrid() const { return m_carGrid.data(); }
    StockGrid *partGrid() const { return m_partGrid.data(); }
    QToolBar *carTypeBar() const { return m_carTypeBar; }     // carTypeBtn01..10
    QWidget *partCategoryBar() const { return m_partKatBar; } // partKatBtn + partKatBtnAll
    QWidget *editorialFilterPanel() const { return m_redakce; } // pnMainFiltrRedakce
    // The category drop-down's tree; a node keeps its pKatID in data(0, Tpart::KatIdRole).
    QTreeWidget *partCategoryTree() const { return m_partKat; }
    QComboBox *makeCombo() const { return m_redakceTyp; }         // redakceTyp
    QComboBox *advertiserCombo() const { return m_redakceInz; }   // redakceInz
    QToolButton *carTypeButton(const QString &code) const;
    QMenu *carTypeMenu() const { return m_carTypeMenu; }

    // Fills the category tree when it first drops down; the main window sets
    // Tpart::partCatalogueFill.
    void setPartCatalogueFill(std::function<void(QTreeWidget *)> fill) { m_partCatalogueFill = std::move(fill); }

    // Filter sources, also called by the widgets.
    void carTypeChosen(const QString &code);                        // "ALL", "O", ...
    void carMakeChosen(const QString &make, const QString &name);   // from the "O" drop-down
    void rebuildCarTypeMenu();
    void partCategoryChosen(QTreeWidgetItem *node);
    void partCategoryAll();
    void fillMakeCombo(QComboBox *combo) const;       // redakceTyp
    void fillAdvertiserCombo(QComboBox *combo) const; // redakceInz
    void makeComboChosen(int index);
    void advertiserComboChosen(int index);
    // The advertiser chosen in redakceInz as "uwID|name"; empty while none is.
    QString chosenAdvertiser() const;

    void translate(); // captions after a language change
    void applyScheme(const QColor &base, const QColor &accent);

signals:
    void statusChanged();
    void advertiserChosen(bool chosen); // enables inMainBtnAdd (editorial)
    void carQueryComposed(const QString &sql); // Memo1

private:
    QString composeQuery(bool cars, QVariantList *values) const;
    QString filterDescriptions(const QString &prefix) const;
    bool openList(StockGrid *grid, TQuery &q, const QString &sql, const QVariantList &values);
    void setListStatus(bool cars, TQuery &q);
    static Order initialOrder(bool cars, bool quiet);
    void initOrder(bool quiet);
    // True for a field of one of the list's tables (letter case ignored).
    bool orderFieldKnown(bool cars, const QString &field) const;
    void refreshTitleColors(const QString &list);
    void refreshList(const QString &list);
    StockGrid *grid(const QString &list) const;
    Order &orderRef(const QString &list);
    void buildCarTypeBar();
    void buildPartCategoryBar();
    void buildEditorialPanel();
    void showPartCategories();

    QVector<Filter> m_filters; // in the order first set
    Order m_carOrder, m_partOrder;
    mutable QSet<QString> m_carFields, m_partFields; // lower-case, read from the schema once
    QHash<QString, QString> m_status; // lower-case key -> value
    QStringList m_statusKeys;
    QString m_lastCarQuery;
    QColor m_base{0xFC, 0xE6, 0xA4};
    QColor m_accent{0xF2, 0x6F, 0x00};

    QPointer<StockGrid> m_carGrid;
    QPointer<StockGrid> m_partGrid;
    QPointer<QToolBar> m_carTypeBar;
    QMenu *m_carTypeMenu = nullptr;
    QPointer<QWidget> m_partKatBar;
    QToolButton *m_partKatBtn = nullptr;
    QToolButton *m_partKatBtnAll = nullptr;
    QTreeWidget *m_partKat = nullptr;
    QWidget *m_partKatPopup = nullptr;
    bool m_partKatChosen = false;
    QPointer<QWidget> m_redakce;
    QComboBox *m_redakceTyp = nullptr;
    QComboBox *m_redakceInz = nullptr;
    QToolButton *m_redakceOrder = nullptr;
    QPointer<QListWidget> m_chooser; // the chooser last filled (refilled by a reset)
    std::function<void(QTreeWidget *)> m_partCatalogueFill;
};

// Status bar panel 2: the filter text centred in red bold on the scheme's
// base colour. The main window puts it into its status bar.
class StatusPanel2 : public QLabel
{
    Q_OBJECT
public:
    explicit StatusPanel2(QWidget *parent = nullptr);
    void setBaseColor(const QColor &base);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QColor m_base{0xFC, 0xE6, 0xA4};
};
