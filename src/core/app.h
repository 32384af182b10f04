#pragma once
// The program's long-lived services and windows, created once at start in a
// fixed order and kept for the whole run. Tests create only what they need.
class TS;
class TD;
class TfInfo;
class TfLogInfo;
class TfMain;
class TfLogin;
class TfAbout;
class TtabVal;
class Tcar;
class TfCarAdd;
class TfEditCar;
class Tpart;
class TfEditPart;
class TfFotoEdit;
class TfSetup;
class TfUpdate;
class QWidget;

struct App {
    TS *ts = nullptr;
    TD *td = nullptr;
    TfInfo *info = nullptr;
    TfLogInfo *logInfo = nullptr;
    TfMain *main = nullptr;
    QWidget *mainWindow = nullptr; // the same window, for the rooms below it
    TfLogin *login = nullptr;
    TfAbout *about = nullptr;
    class TfDownload *download = nullptr; // the transfer-options dialog (backup, restore, portal transfers)
    TtabVal *tabVal = nullptr; // the one record value buffer
    Tcar *car = nullptr;       // the vehicle record service
    TfCarAdd *carAdd = nullptr; // the new-vehicle wizard
    TfEditCar *editCar = nullptr; // the vehicle editor, reused for every vehicle
    Tpart *part = nullptr;        // the spare part record service
    TfEditPart *editPart = nullptr; // the part editor, reused for every part
    TfFotoEdit *fotoEdit = nullptr; // the photo editor and viewer
    TfSetup *setup = nullptr;     // the program settings dialog
    TfUpdate *update = nullptr;   // the portal client and its diagnostic window
};

App &app();
