#pragma once
// The start of the program: folders, resource archives, database,
// dictionary, settings, schema upgrade, the command line, the optional
// program login, and the first show of the main window. The services and
// windows themselves are made by the program's composition (app/).
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class MainShell;
class TS;
class ZipReader;

class Startup
{
public:
    // Steps whose work lives in other parts of the program. Each is called at
    // its place in the start; an unset step is skipped.
    struct Steps {
        std::function<void()> installUpdates;                 // waiting program updates
        std::function<int(int profileState)> profileCheck;    // 0 = the user left with Abort
        std::function<void(const QStringList &requests)> xmlImport;
        std::function<void()> importLeftovers;                // files an interrupted import left
        std::function<void()> autoSend;                       // unattended sending ("autosend")
        std::function<void()> batchLogin;                     // unattended set-up of the portal login ("batch login")
        std::function<void()> preparePhotoEditor;
        std::function<void()> dealerLogoLoad;
        std::function<void()> restoreQuickSearch;
        std::function<void()> columnLayouts;                  // both list layouts
        std::function<void()> deadlineReminder;               // 500 ms after the main window shows
    };
    static Steps &steps();

    // args: the command-line arguments without the program name.
    Startup(const QStringList &args, const QString &programFolder);
    ~Startup();

    // The main window as the start sees it; null means none (every call does nothing).
    void setShell(MainShell *shell);
    MainShell *shell() const { return m_shell; }
    // Steps 2 to 8; returns 1 (main window shown), 0 (quiet end) or 99 (error page).
    int run();
    // The start and then the message loop, once the services exist. The process exit code.
    int runToEnd();
    void closeArchive();

    bool batch() const { return m_batch; }
    // The exit status of an unattended run whose start went well but that has
    // something to tell the scheduler (3: a full import feed held no vehicle).
    static void setBatchStatus(int status);

    int initFolders();
    // The folder and file special values of a program folder (no folders are created).
    static void applyFolderLayout(TS &ts, const QString &programFolder);
    enum Archive { MainArchive, SecondArchive };
    int loadResourceArchive(Archive which);
    QImage loadArchiveImage(const QString &folder, const QString &name) const;
    int initProgram();
    void initLogin();
    int replaceDatabaseFromNew();
    void detectEdition();
    void ensureInstallationId();
    void autoSendRun();
    static quint32 fileByteSum(const QString &path);
    // "5.0.8.0" -> ("5.00", "08"); fewer than three parts -> empty.
    static QPair<QString, QString> versionParts(const QString &fileVersion);

private:
    void addError(const QString &line);
    bool hasErrors() const;
    void loadCustomPictures(bool firstSix);
    void loadGlobalPictures();
    void adminMode();

    QStringList m_args;
    QString m_programFolder;
    std::unique_ptr<ZipReader> m_archive;
    std::unique_ptr<MainShell> m_noShell;
    MainShell *m_shell = nullptr;
    bool m_batch = false;
    bool m_replacementWaiting = false;
    QStringList m_batchErrors;
};
