#pragma once
// The main window: menu bar, top bar of main buttons, page area and status
// bar. Later parts of the program fill the pages and connect the commands.
#include <QMainWindow>
#include <QMap>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QTextBrowser;
class QTimer;
class QToolButton;
class QWidget;
class QNetworkAccessManager;

class TfMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfMain(QWidget *parent = nullptr);

    // Pages of the page area by name: pgNews, pgCars, pgParts, pgSet, pgSQL.
    void showPage(const QString &name);
    QString currentPage() const;
    QWidget *page(const QString &name) const;

    // The menu bar's actions (mainActionList), by object name.
    const QList<QAction *> &mainActionList() const { return m_actions; }
    QAction *action(const QString &name) const;
    // Connects a command to an action; an action is shown only once it has a command.
    void connectCommand(const QString &actionName, std::function<void()> command);
    // Hides the actions that belong to another edition (help keyword differs from appMain.appMenu).
    void applyEditionMenus(const QString &appMenu);
    // The network-version entry: visible only when started from a network share.
    void setNetworkVersion(bool visible);

    QToolButton *mainButton(const QString &name) const;
    QLabel *statusPanel(int index) const;
    void statusLineRefresh();

    // News page: an address beginning with "http" or "about" as it is, anything
    // else a file under the data folder; empty opens nothing.
    void newsPageOpen(const QString &value);
    QTextBrowser *newsBrowser() const { return m_news; }

    // Layout by installation kind (editorial: add disabled, news button "Admin").
    void applyInstallationKind(bool editorial);
    void setAdminPanelWidth(int width);
    int adminPanelWidth() const;
    void setTopPictures(const QMap<QString, QPixmap> &pictures);
    void applyColorScheme(int index);

    QTimer *timeCheck() const { return m_timeCheck; }
    QTimer *checkTimeDead() const { return m_checkTimeDead; }
    QTimer *timeScrollCar() const { return m_timeScrollCar; }
    QTimer *timeScrollPart() const { return m_timeScrollPart; }

    // Steps of the close: the column layouts are stored before the window
    // placement and the settings; the portal is left after them, before the
    // database connections close.
    enum ShutdownPhase { StoreLayouts = 0, LeavePortal = 1 };
    void addShutdownStep(ShutdownPhase phase, std::function<void()> step) { m_shutdownSteps[phase].push_back(std::move(step)); }

    static constexpr int kMinWidth = 800;
    static constexpr int kMinHeight = 560;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void buildMenus();
    void buildTopBar();
    void buildPages();
    void buildStatusBar();
    QAction *addAction(QMenu *menu, const QString &name, const QString &caption, const QString &helpKeyword = {});
    void showAbout();
    void showNetworkVersion();
    void onDatasetOpened(const QString &name, int rows);
    void onDatasetScrolled(const QString &name, int row);

    QList<QAction *> m_actions;
    QMap<QString, std::function<void()>> m_commands;
    QStackedWidget *m_pages = nullptr;
    QTextBrowser *m_news = nullptr;
    QWidget *m_adminPanel = nullptr;
    QLabel *m_status[4] = {};
    QTimer *m_timeCheck = nullptr;
    QTimer *m_checkTimeDead = nullptr;
    QTimer *m_timeScrollCar = nullptr;
    QTimer *m_timeScrollPart = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    std::vector<std::function<void()>> m_shutdownSteps[2];
    bool m_networkVersion = false;
};
