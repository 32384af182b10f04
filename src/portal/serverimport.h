#pragma once
// The dealer's accounts on partner portals and the server import.
//
// sendExportParams: before every upload run the accounts of cSrvExport that
// changed since the portal last took them go up with "exportparams"
// ("export.<expID>" = login|password); when the portal answers "0" every row's
// "Used" copies take the current values, otherwise the same rows go again
// with the next run.
//
// The server import (menu "Převzetí inzerátů z portálu Draven", channel
// "DRV"): "importstart" with the channel's account makes the portal fetch the
// dealer's listing from the partner portal; the progress window polls
// "importcheck" every timeImport interval and, at 100 %, the restore from the
// portal brings the imported vehicles into the program.
//
//     ServerImport import({.client = update, .ts = ts, .td = td, .info = info,
//                          .logInfo = logInfo, .show = show, .mainWindow = main,
//                          .restore = [] { ... }});
//     import.sendExportParams();      // inside the update run
//     import.serverImportStart("DRV");
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class TD;
class TS;
class TfInfo;
class TfLogInfo;
class TfShow;
class TfUpdate;

class ServerImport : public QObject
{
    Q_OBJECT
public:
    struct Services {
        TfUpdate *client = nullptr;
        TS *ts = nullptr;
        TD *td = nullptr;
        TfInfo *info = nullptr;
        TfLogInfo *logInfo = nullptr;
        TfShow *show = nullptr;        // the progress window
        QWidget *mainWindow = nullptr; // disabled while an import runs
        // The restore from the portal ("Obnova z internetu"): asks first, runs only while logged in.
        std::function<void()> restore;
    };
    explicit ServerImport(const Services &services, QObject *parent = nullptr);

    // Posts the changed accounts (the command alone when none changed); 0.
    int sendExportParams();
    // True when the portal started the import (result "0") or one runs already
    // ("1"); a refusal is said with mInfo.importRefused.
    bool serverImportStart(const QString &expID);
    // The portal's percent 0-100, or -1 (refused, failed, or no whole number);
    // a refusal shows mInfo.importFailed with the portal's reason.
    int serverImportCheck();
    // One poll: the percent into the progress window; the next poll after
    // timeImport's interval below 100 %, the restore at 100 %; a failed poll
    // ends the polling and leaves the window to its end button.
    void serverImportPoll();
    // The progress window with its end button, the main window disabled (on), or back (off).
    void importProgress(bool on);

    QTimer &timeImport() { return m_timeImport; }
    // The progress window, made on first use by the caller (it reads the
    // dictionary, which a window built with the services may not have yet).
    bool hasProgressWindow() const { return m_s.show != nullptr; }
    void setProgressWindow(TfShow *show) { m_s.show = show; }

private:
    // "export.<expID>" = login|password. The client form-encodes it like every
    // value on the wire (a "&", "=", "%" or ";" in a password would otherwise
    // break the request); the portal splits it at the first "|".
    static QString accountValue(const QString &login, const QString &password);
    QString text(const char *key) const;

    Services m_s;
    QTimer m_timeImport;
};
