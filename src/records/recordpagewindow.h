#pragma once
// The administrator's look at one record: a title line, a tab with the record
// as field / value lines, a tab of rows for each table that hangs off it, and
// the three ways of deleting it. The car and part pages fill in the names,
// the statements and what the buttons do.
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;
class QTabWidget;
class TQuery;

class RecordPageWindow : public QDialog
{
    Q_OBJECT
public:
    // Reads the record and its dependent rows again.
    void reload();
    bool changed() const { return m_changed; }

    // A tab of rows of one statement, bound to the record identifier.
    struct RowsTab {
        const char *tab;
        const char *grid;
        QString sql;
    };
    struct Setup {
        QString window;      // object name, also the dictionary section
        const char *title;   // the title label
        const char *tabs;    // the tab widget
        QString query;       // name of the queries the page opens
        QString recordSql;   // the record row, bound to the identifier
        const char *recordTab;
        const char *recordGrid;
        QList<RowsTab> rows; // the tabs after the record tab
        QString noRecordKey; // title text when there is no such record
        std::function<QString(const TQuery &record)> titleOf;    // after the identifier
        std::function<QString(const TQuery &record)> questionOf; // the deletion question
        std::function<void(const QString &id)> mark;
        std::function<void(const QString &id)> remove;
        std::function<void(const QString &id)> deleteOrMark;
    };

protected:
    RecordPageWindow(Setup setup, const QString &id, QWidget *parent);

    // Grid of a tab: 0 the record, then the row tabs in their order.
    QTableWidget *grid(int index) const { return m_grids.value(index); }

    // The identifier in the current row of a main list query; empty when
    // the list is closed or past its end.
    static QString currentListId(const QString &listQuery, const QString &field);
    // Shows the page modally through the dialog service. 1 when the record
    // was marked or deleted.
    int execPage();

private:
    void run(const std::function<void(const QString &)> &action);
    bool openRecord(TQuery &q) const;
    QPushButton *addButton(const char *name);

    Setup m_setup;
    QString m_id;
    bool m_exists = false;
    bool m_changed = false;
    QLabel *m_title = nullptr;
    QTabWidget *m_tabs = nullptr;
    QList<QTableWidget *> m_grids;
    QPushButton *m_mark = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_deleteOrMark = nullptr;
};
