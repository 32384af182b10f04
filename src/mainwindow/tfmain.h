#pragma once
// The main window: menu bar, top bar of main buttons, page area and status
// bar. The pages hold the stock lists with their buttons and detail panels,
// the news browser and the administrator's pages; the commands call the
// services of the other parts of the program in a fixed order.
#include <QMainWindow>
#include <QMap>
#include <QPixmap>
#include <QStringList>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QNetworkAccessManager;
class QSplitter;
class QStackedWidget;
class QTextBrowser;
class QTimer;
class QToolButton;
class QWidget;
class Advertising;
class DetailPanel;
class SetupPage;
class SqlConsole;
class StockLists;
class StockSelection;

class TfMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfMain(QWidget *parent = nullptr);
    ~TfMain() override;

    // Work that lives in the portal, advertising and printing parts of the
    // program. A command whose hook is not set keeps its button or menu entry
    // (where edition and session show it), disabled.
    struct Hooks {
        // Login, in the order of its steps; login() sets comLogin.
        std::function<void()> clearUpdateLists;     // update messages and files to start
        std::function<void()> login;
        std::function<void()> fetchAds;
        std::function<void()> downloadProfile;
        std::function<void()> readServerParameters; // fills webCarsMax, partWebMax, fotoMaxNew ...
        std::function<void()> updateMakes;
        std::function<void()> sendWaitingOffers;
        std::function<void()> downloadMagazines;    // dealer edition
        std::function<void()> downloadPortalEdits;  // dealer edition
        std::function<void()> sendLogoAndPremises;
        std::function<void()> startDownloadedFiles;
        std::function<void()> showOnlineNews;
        std::function<void()> logout;
        std::function<void()> sessionCheck;         // timeCheck
        // Update: the transfer dialog on its upload page (false: cancelled),
        // the transaction, the export parameters and the upload run.
        std::function<bool(bool *cars, bool *parts)> askUpload;
        std::function<bool()> openTransaction;
        std::function<void()> sendExportParameters;
        std::function<void()> uploadRun;
        std::function<void()> editorialDownload;    // Deadline button
        std::function<void()> profile;              // Profile button and menu
        std::function<void()> restoreFromPortal;    // menuImpWeb
        std::function<void()> serverImport;         // menuImpDraven
        std::function<void(const QString &cID, const QString &wID)> offer;
        std::function<void()> registerPage;         // administrator menu
        std::function<void()> updatePage;
        std::function<void()> sendMagazines;
        // Advertising: the menu of inMainInzerce, the counts and the status value.
        std::function<void()> advertisingMenu;
        std::function<void()> advertisingRecount;
        std::function<void()> partAdvertisingRecount;
        std::function<void()> advertisingStatusRefresh;
        // The print dialog with a font size; returns the size it shows at the end.
        std::function<int(int fontSize)> printDialog;
    };
    Hooks &hooks() { return m_hooks; }
    // Shows the buttons and menu entries whose hooks are set, by edition and session.
    void hooksChanged();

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
    QToolButton *pageButton(const QString &name) const;
    QLabel *statusPanel(int index) const;
    void statusLineRefresh();

    // News page: an address beginning with "http" or "about" as it is, anything
    // else a file under the data folder; empty opens nothing.
    void newsPageOpen(const QString &value);
    QTextBrowser *newsBrowser() const { return m_news; }

    // Layout by installation kind (editorial: add disabled, news button "Admin").
    void applyInstallationKind(bool editorial);
    static bool editorial();
    static bool loggedIn();
    void setAdminPanelWidth(int width);
    int adminPanelWidth() const;
    // The administrator unlock: the login dialog titled "Administrator";
    // the right name and code show the administrator panel with that width.
    bool adminUnlock(int panelWidth);
    void setAdminMode(bool granted, int panelWidth);
    QMenu *adminMenu() const { return m_adminMenu; }
    QAction *adminAction(const QString &caption) const;
    void setTopPictures(const QMap<QString, QPixmap> &pictures);
    void applyColorScheme(int index);

    // ---- main buttons ----
    // Vehicles: by the setting inzTyp all, used or new vehicles, or the menu (3).
    void carsButtonClick();
    QMenu *carsMenu() const { return m_carsMenu; }
    // 0 all vehicles, 1 used, 2 new: filter, counts, list, page.
    void showCars(int kind);
    void showParts();
    void loginButtonClick();
    void loginRun();
    void logoutRun();
    void applyLoggedIn();
    void applyLoggedOut();
    void updateButtonClick();
    void deadlineButtonClick();
    // The restore from the portal (menuImpWeb), only while logged in: ask
    // (false: cancelled), then run behind the start window's information
    // page with the session check stopped; the visible list is refreshed.
    void portalRestoreRun(const std::function<bool()> &ask, const std::function<void()> &run);
    // Vehicles and Parts buttons by the current advertising limits; leaves a
    // list page whose button is disabled.
    void applyStockButtons();
    // Account limits after login (step 9): messages, then the button rule.
    void accountLimitsStep();
    // The update message list (program updates and limit changes of a login).
    QStringList &updateMessages() { return m_updateMessages; }

    // ---- the lists, their marks and menus, the detail panels ----
    StockLists *lists() const { return m_lists; }
    // The marks and the list menus.
    StockSelection *selection() const { return m_selection; }
    // Print-magazine advertising: the current advertising, its menu, the
    // state-column toggle and the counts.
    Advertising *advertising() const { return m_advertising; }
    DetailPanel *carPanel() const { return m_carPanel; }
    DetailPanel *partPanel() const { return m_partPanel; }
    // The logo the detail panels show while no photo is drawn.
    void setDetailLogo(const QPixmap &logo);
    // Loads both column layouts (at login).
    void columnsLoad();

    // ---- vehicle page ----
    void addCar();
    void editCurrentCar();
    void duplicateCurrentCar();
    void addPart();
    void editCurrentPart();
    void printCommand();
    void sendCommand();
    // Licence-plate search; true when a vehicle was found (or the unlock ran).
    bool plateSearch(const QString &text);
    // A plate or code as the search compares it: no blanks, case folded.
    static QString plateSearchKey(const QString &text);
    QLineEdit *plateBox() const { return m_plate; }
    void setDetailPanelVisible(bool cars, bool visible);
    bool detailPanelVisible(bool cars) const;
    void refreshVisibleList();

    // ---- dealer logo ----
    void dealerLogoLoad();
    QPixmap dealerLogo() const { return m_logoUser; }
    QPixmap dealerLogoPrint() const { return m_logoUserPrint; }

    // ---- administrator ----
    SqlConsole *sqlConsole() const { return m_sqlConsole; }
    SetupPage *setupPage() const { return m_setupPage; }
    void setupPageRefresh();
    // Editorial photo check; returns the lines of the photos not fetched.
    QStringList photoCheckRun();
    // The file the photo check writes (fotos.txt in the user's home folder).
    static QString photoCheckFile();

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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildTopBar();
    void buildAdminMenu(QToolButton *adminBtn);
    void buildPages();
    void buildCarPage();
    void buildPartPage();
    void buildStatusBar();
    void buildLists();
    void buildSelection();
    void buildKeyboard();
    QAction *addAction(QMenu *menu, const QString &name, const QString &caption, const QString &helpKeyword = {});
    QToolButton *addPageButton(QWidget *parent, const char *name, const char *caption, bool translatable = true);
    void showAbout();
    void showNetworkVersion();
    void onDatasetOpened(const QString &name, int rows);
    void setButtonImage(const QString &button, int index);
    void showProgress();
    void closeProgress();
    void animationStep();
    void carListRefresh();
    void partListRefreshKeep();
    void setCarNewFilter(int kind);
    void adminDeleteCommand(int what);
    void connectHookAction(const QString &actionName, const std::function<void()> &hook, bool enabled);
    void refreshCarPageButtons(); // by the list's rows and the connected commands

    Hooks m_hooks;
    StockLists *m_lists = nullptr;
    StockSelection *m_selection = nullptr;
    Advertising *m_advertising = nullptr;
    DetailPanel *m_carPanel = nullptr;
    DetailPanel *m_partPanel = nullptr;
    QList<QAction *> m_actions;
    QMap<QString, std::function<void()>> m_commands;
    QStackedWidget *m_pages = nullptr;
    QTextBrowser *m_news = nullptr;
    QWidget *m_adminPanel = nullptr;
    QMenu *m_adminMenu = nullptr;
    QMenu *m_carsMenu = nullptr;
    QLineEdit *m_plate = nullptr;
    QWidget *m_carDetail = nullptr;
    QWidget *m_partDetail = nullptr;
    SqlConsole *m_sqlConsole = nullptr;
    SetupPage *m_setupPage = nullptr;
    QLabel *m_status[4] = {};
    QTimer *m_timeCheck = nullptr;
    QTimer *m_checkTimeDead = nullptr;
    QTimer *m_timeScrollCar = nullptr;
    QTimer *m_timeScrollPart = nullptr;
    QTimer *m_animation = nullptr;
    int m_animationFrame = 0;
    QNetworkAccessManager *m_network = nullptr;
    std::vector<std::function<void()>> m_shutdownSteps[2];
    QStringList m_updateMessages;
    QPixmap m_logoUser;
    QPixmap m_logoUserPrint;
    bool m_networkVersion = false;
    bool m_newsMouseFilter = false;
};
