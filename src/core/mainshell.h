#pragma once
// What the start needs of the main window. The start lives below the main
// window, so it reaches it only through this interface; the program's
// composition hands it the real window. Without one every call does nothing,
// which is what tests of single start steps want.
#include <QMap>
#include <QPixmap>
#include <QString>

class QTimer;
class QWidget;

class MainShell
{
public:
    virtual ~MainShell() = default;
    virtual QWidget *window() { return nullptr; }
    // Pictures from the archives, as the start loads them.
    virtual void setTopPictures(const QMap<QString, QPixmap> &pictures) {}
    virtual void setDetailLogo(const QPixmap &logo) {}
    virtual void setAboutLogo(const QPixmap &logo) {}
    virtual void setNetworkVersion(bool network) {}
    // The program's own login (setting "loginPrompt"): 1 = OK with the name
    // and password typed, anything else = left.
    virtual int loginAsk(const QString &caption, QString *name, QString *password) { return 0; }
    virtual void applyColorScheme(int index) {}
    // The scheme stored in the setting "viewColor".
    virtual void applyColorSchemeSetting(const QString &value) {}
    virtual void dealerLogoLoad() {}
    virtual void applyInstallationKind(bool editorial) {}
    virtual bool adminUnlock(int panelWidth) { return false; }
    virtual void setAdminMode(bool granted, int panelWidth) {}
    virtual void showNews(const QString &pageValue) {}
    virtual void columnsLoad() {}
    virtual void applyEditionMenus(const QString &appMenu) {}
    virtual void applyStockButtons() {}
    // The timer that reminds of magazine deadlines after the window shows.
    virtual QTimer *deadlineTimer() { return nullptr; }
};
