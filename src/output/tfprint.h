#pragma once
// The print dialog "Tisk a export vozidel": the report layouts (print page)
// and the text templates (export page) from the catalogue tPrintGrp / tPrint
// and the extra "RPT-" / "EXP-" files of the Export folder; the record
// scope; preview, print, PDF, export and save.
#include "output/reportengine.h"
#include "output/reportsources.h"

#include <QDialog>
#include <QVariantList>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class TfPrint : public QDialog
{
    Q_OBJECT
public:
    // The main window's side of a run: its list, filters and print logo. The
    // composition fills it; tests give their own.
    struct Host {
        ReportSources::Services services;
        std::function<TQuery *()> mainList;            // the main vehicle list (open)
        std::function<void(const QString &key, const QString &condition, const QString &description,
                           const QVariantList &values)> listFilterSet;
        std::function<void(const QString &key)> listFilterClear;
        std::function<void(TQuery &dataset)> openCarList; // the list's statement with every filter, opened on dataset
        std::function<QImage()> printLogo;             // the settings' print logo picture
        std::function<bool(const QString &file)> openFile; // the default application
    };

    // myPrintItemRec: one per node of both trees.
    struct PrintItem {
        int kind = 0;          // 0 group, 1 item, 2 sub-item
        bool present = false;  // the file exists
        bool fromFolder = false;
        int font = 0;          // prFont
        QString file;
        QString description;
        QString name;
        QString key;
    };

    enum class Action { Preview, Print, PrintSave, Export, Save };
    enum class Tree { Print = 1, Export = 2 };

    explicit TfPrint(Host host, QWidget *parent = nullptr);
    ~TfPrint() override;

    // The print button of the main window: fills both trees, shows the
    // dialog modally; returns the font size it shows at the end.
    int printDialogOpen(int fontSize);
    // Everything printDialogOpen does before showing the dialog.
    void prepare(int fontSize);
    // Fills a tree from the catalogue and the Export folder.
    void reportTreeFill(Tree tree);
    // The run of a button; false when it stopped (nothing chosen, missing
    // file, empty scope, a failure of the layout or the export).
    bool reportRun(Action action);
    // Asks for a PDF name and writes the prepared report; false when cancelled or failed.
    bool reportPdfSave();

    void setScope(int scope);  // 1 current, 2 selected, 3 advertised, 4 all
    int scope() const;
    void setFontSize(int size);
    int fontSize() const;
    void showExportPage(bool exportPage);
    QTreeWidget *tree(Tree tree) const;
    const PrintItem *item(const QTreeWidgetItem *node) const;
    QTreeWidgetItem *findNode(Tree tree, const QString &key) const;
    // The report prepared by the last run (for the preview, print and PDF).
    const report::PageSet &preparedReport() const { return m_pages; }
    // The description panel's text.
    QString descriptionText() const;

    // Folder of the layouts and templates: appAdrData + "Export" + separator.
    static QString exportFolder();

private:
    void build();
    void nodeChanged(QTreeWidgetItem *node);
    QTreeWidgetItem *addNode(QTreeWidget *tree, QTreeWidgetItem *parent, const PrintItem &rec, int picture);
    bool applyScope(QString *filterKey);
    bool runExport(Action action, const PrintItem &rec);
    void writePrintLogo();
    void message(const QString &key, const QString &detail = {});
    void printReport();
    QTreeWidget *currentTree() const;

    Host m_host;
    QList<PrintItem> m_items;      // indexed by the node's data
    report::PageSet m_pages;
    QString m_layoutName;

    QStackedWidget *m_pagesStack = nullptr;
    QTreeWidget *m_prList = nullptr;
    QTreeWidget *m_exList = nullptr;
    QLabel *m_description = nullptr;
    QWidget *m_fontPanel = nullptr;
    QSpinBox *m_fontSize = nullptr;
    QButtonGroup *m_scope = nullptr;
    QToolButton *m_btnSprint = nullptr;
    QToolButton *m_btnSexport = nullptr;
    QWidget *m_pageSwitch = nullptr;
    QList<QPushButton *> m_printButtons, m_exportButtons;

    // Kept for the program run: the last chosen key of each tree, the scope.
    static QString s_lastKey[2];
    static int s_scope;
};
