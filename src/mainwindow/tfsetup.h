#pragma once
// The program settings dialog: partner server logins, communication settings
// (program password prompt, news page, proxy, mail server), the column chooser
// of a stock list and the colour scheme. Created once and reused; every
// opening reloads the controls from the settings.
#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;
class QWidget;
class StockLists;

// A proxy as the system names it.
struct SystemProxy {
    QString server;
    int port = 0;
    bool operator==(const SystemProxy &) const = default;
};

// Server and port from a system proxy value: lower-cased; of a list
// "http=host:port;https=host:port" the web ("http=") entry; a proxy address
// "http://user:pass@host:port/" is reduced to "host:port"; then split at the
// first ":" (port 0 when not a number; server and port empty without ":").
SystemProxy parseSystemProxy(const QString &value);
// The system's proxy value: http_proxy / HTTP_PROXY, else https_proxy /
// HTTPS_PROXY; empty when none is configured.
QString systemProxyValue();

class TfSetup : public QDialog
{
    Q_OBJECT
public:
    enum Tab { TabServers = 0, TabCommunication = 1, TabColumns = 2, TabView = 3 };
    enum TabMode { AllTabs = 0, OneTab = 1, NoTabs = 2 };
    enum Result { ResultOK = 1, ResultNo = 7 };

    explicit TfSetup(QWidget *parent = nullptr);

    // The stock lists whose columns the chooser shows and toggles.
    void setLists(StockLists *lists) { m_lists = lists; }
    // Fills the column chooser with the columns of the list "car" or "part".
    void columnChooserFill(const QString &list);

    // Opens the dialog modally on a tab and bottom page (pgNoOK, pgOK, pgAll,
    // pgUser; letter case ignored); returns ResultOK or ResultNo.
    int open(int tab, int tabMode, const QString &bottomPage);
    // The menu command: every tab, save button, the vehicle columns in the chooser.
    int openFromMenu();
    // A right click on a list's column titles: the column tab alone, OK button.
    int openColumns(const QString &list);

    // "Windows": takes the system's proxy into the proxy fields.
    void takeSystemProxy();

    QTabWidget *mainPage() const { return m_tabs; }
    QStackedWidget *bottomPages() const { return m_bottom; }
    QListWidget *colList() const { return m_colList; }
    QLineEdit *colType() const { return m_colType; }
    // The server panels of the last opening.
    int serverCount() const { return int(m_servers.size()); }

protected:
    void reject() override {} // the window's close button and Escape are refused

private:
    struct ServerRow {
        QString id, login, password; // as loaded (password in clear)
        QLineEdit *loginEdit = nullptr;
        QLineEdit *passEdit = nullptr;
    };

    QWidget *buildServersPage();
    QWidget *buildCommunicationPage();
    QWidget *buildColumnsPage();
    QWidget *buildViewPage();
    QWidget *buildBottomPages();
    QPushButton *addButton(QWidget *page, const QString &name, const QString &caption, int result, bool save);

    void loadCommunication();
    void storeCommunication();
    void loadServers();
    void saveServers();
    // The installation's portal address and CA file (administrator only);
    // storePortal is false when a value cannot be used (a message says why).
    static bool adminMode();
    void loadPortal();
    bool storePortal();
    void updateProxyEnabled();
    void finish(int result, bool storeSettings);
    void schemeChosen(int index);
    void columnToggled(QListWidgetItem *item);
    void columnsReset();

    StockLists *m_lists = nullptr;
    QTabWidget *m_tabs = nullptr;
    QStackedWidget *m_bottom = nullptr;
    // Servers.
    QWidget *m_srvGrid = nullptr;
    QLabel *m_srvNone = nullptr; // stands in for the hidden grid
    QVBoxLayout *m_srvLayout = nullptr;
    QList<ServerRow> m_servers;
    QGroupBox *m_portalBox = nullptr;
    QLineEdit *m_portalAddress = nullptr;
    QLineEdit *m_portalCaFile = nullptr;
    // Communication.
    QCheckBox *m_loginPrompt = nullptr;
    QCheckBox *m_pageNews = nullptr;
    QCheckBox *m_proxyUse = nullptr;
    QLineEdit *m_proxyServer = nullptr;
    QLineEdit *m_proxyPort = nullptr;
    QLineEdit *m_proxyUser = nullptr;
    QLineEdit *m_proxyPass = nullptr;
    QLineEdit *m_smtpServer = nullptr;
    QList<QWidget *> m_proxyControls; // fields and their labels
    // Columns.
    QListWidget *m_colList = nullptr;
    QLineEdit *m_colType = nullptr;
    bool m_filling = false;
    // View.
    QComboBox *m_viColor = nullptr;
    bool m_loading = false;
};
