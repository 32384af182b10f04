#pragma once
// The profile window: a new dealer registers a profile, an existing portal
// user logs in and takes over the portal's profile, and the dealer edits the
// profile and activates it (sends it to the portal). It also holds the proxy
// settings of the portal client and a connection test.
//
// Pages: pgLogin (sub-pages pgNew for an installation without a profile and
// pgExist for a profile waiting for activation), pgRegistrace (the profile
// form on three tab pages) and pgSetup (the administrator's view of the
// working data). The window is made once and reused; each entry sets its
// pages afresh and runs modal:
//
//     TfProfil w({.ts = ts, .td = td, .info = info, .logInfo = logInfo, .client = update});
//     w.profileOpenNew();      // false when the dealer left with "Ukončit"
//     w.profileOpenEdit();     // the Profile button of a running program
//
// Escape and the window's close button are refused; while the window is
// shown the right mouse button does nothing anywhere in the program.
#include "portal/profile.h"

#include <QDialog>
#include <QMap>
#include <QStringList>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QCheckBox;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTimer;
class QWidget;
class TD;
class TfInfo;
class TfLogInfo;
class TS;

class TfProfil : public QDialog
{
    Q_OBJECT
public:
    // How the window ended.
    enum Outcome { OK = 1, Abort = 3, Ignore = 5 };

    struct Services {
        TS *ts = nullptr;
        TD *td = nullptr;
        TfInfo *info = nullptr;
        TfLogInfo *logInfo = nullptr;
        TfUpdate *client = nullptr;
        std::function<void()> mainLogin;      // the main window's login button
        std::function<void()> dealerLogoLoad; // the main window's dealer logo
        std::function<void()> terminate;      // ends the program (Abort from the Profile button)
    };
    explicit TfProfil(const Services &services, QWidget *parent = nullptr);
    ~TfProfil() override;

    // ---- entries (each shows the window modal) ----
    bool profileOpenNew();      // state 0 and the administrator's "Register Page"
    bool profileOpenActivate(); // state 2
    bool profileOpenPending();  // state 3
    // The Profile button and menu: 1; left with Abort the program ends (quit).
    int profileOpenEdit();
    // The start-up check by profile state (0 no row, 2 not activated, 3
    // pending changes): 0 when the dealer left with Abort, else 1.
    int profileCheck(int profileState);

    // ---- working data ----
    struct ValRow {
        QString control;
        QString field;
        QString stored;
        QString fresh; // the new value
    };
    const QList<ValRow> &valList() const { return m_valList; }
    QString storedValue(const QString &field) const;
    QString newValue(const QString &field) const;
    void setNewValue(const QString &field, const QString &value);
    QString data(const QString &name) const { return m_dataMain.value(name); }
    static const QStringList &firCols();

    // ---- operations (the buttons' work, callable directly) ----
    void profileFormNew();
    void profileFormLoad();
    // The outcome of saving: -1 refused (validation), 0 unchanged, 1 changed.
    int saveClick();
    void cancelClick();
    bool profileValidate();
    // The lines profileValidate would show ("label - text"), in order.
    QStringList validationLines() const;
    void profileActivate();
    void loginUserClick();
    void registerClick();
    void editClick();
    void activateClick();
    void closeClick();
    void proxyTestClick();
    void systemProxyClick();
    void zipLeave();
    void pictureChange(int picture); // 0 logo, 1 premises photo
    void refreshFromPortal();
    void navigate(int step);
    void loadProxySettings();
    void saveProxySettings();
    void profileLoginPageRefresh();
    void showSetupPage();

    // The key filter: whether ch typed at caret into text is accepted by the keyword.
    static bool keyAccepted(const QString &keyword, const QString &text, int caret, QChar ch);
    // The keyword and maximum length of an edit field (empty keyword: no filter).
    static QString fieldKeyword(const QString &control);
    static int fieldMaxLength(const QString &control);
    static constexpr int kMaxMakes = 5;

    // ---- controls (tests and the screenshots reach them by name as well) ----
    QWidget *field(const QString &name) const;
    void setFieldText(const QString &name, const QString &text);
    QString fieldText(const QString &name) const;
    QString mainPage() const;
    QString subPage() const;
    QString stateText() const;
    QListWidget *specList() const { return m_spec; }
    QListWidget *makeList() const { return m_signs; }
    QTabWidget *pager() const { return m_pager; }
    QComboBox *cityBox() const { return m_city; }
    QComboBox *districtBox() const { return m_district; }
    bool rightMouseFiltered() const { return m_rightFilter; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override {} // Escape and the close button are refused
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void buildWindow();
    QWidget *buildLoginPage();
    QWidget *buildRegistrationPage();
    QWidget *buildSetupPage();
    QString text(const char *key) const;
    QString textOf(const QString &key) const;
    void message(const QString &caption, const QString &text, int icon, const QString &button = {});
    int runModal();
    void translate();
    void applyPicture();
    void formPrepare();
    void buildSpecList(const QString &special);
    void buildMakeList(const QString &signs);
    void fillFieldsFromStored();
    void refreshCounters();
    void refreshNavigation();
    void setCityItems(const QList<QPair<QString, QString>> &items);
    void selectDistrictOfCity();
    void showPicture(int picture, const QString &fileName);
    void makeItemLook(QListWidgetItem *item);
    void makeChanged(QListWidgetItem *item);
    void proxyFieldsEnabled(bool on);
    void setStateText(const QString &text);
    void setSubPage(const QString &name);
    void setMainPage(const QString &name);
    int storeProfile();
    bool keyPress(QWidget *w, QKeyEvent *e);
    QString photoFolder() const;

    Services m_s;
    ProfileExchange m_exchange;
    QList<ValRow> m_valList;
    QMap<QString, QString> m_dataMain;
    QMap<QString, QWidget *> m_fields;
    QString m_zipEntered;
    bool m_rightFilter = false;
    QObject *m_rightButtons = nullptr;
    bool m_keyMessageShown = false;
    bool m_building = false;

    QStackedWidget *m_pages = nullptr;
    QWidget *m_pgLogin = nullptr, *m_pgRegistrace = nullptr, *m_pgSetup = nullptr;
    QStackedWidget *m_sub = nullptr;
    QWidget *m_pgNew = nullptr, *m_pgExist = nullptr;
    QLabel *m_logImage = nullptr, *m_state = nullptr, *m_welcome = nullptr;
    QGroupBox *m_activateGrp = nullptr;
    QLineEdit *m_logLogin = nullptr, *m_logPassword = nullptr;
    QCheckBox *m_proxyUse = nullptr;
    QLineEdit *m_proxyServer = nullptr, *m_proxyPort = nullptr, *m_proxyUser = nullptr, *m_proxyPass = nullptr;
    QWidget *m_proxyTestPanel = nullptr;
    QProgressBar *m_proxyTestBar = nullptr;
    QTimer *m_proxyTestTime = nullptr;
    QTabWidget *m_pager = nullptr;
    QPushButton *m_prev = nullptr, *m_next = nullptr, *m_getBtn = nullptr;
    QLabel *m_nameCantChange = nullptr, *m_mottoChar = nullptr, *m_infoChar = nullptr;
    QGroupBox *m_agentGrp = nullptr;
    QComboBox *m_city = nullptr, *m_district = nullptr;
    QListWidget *m_spec = nullptr, *m_signs = nullptr;
    QLabel *m_imgLogo = nullptr, *m_imgArea1 = nullptr;
    QTableWidget *m_setupTable = nullptr;
    QPlainTextEdit *m_setupData = nullptr;
};
