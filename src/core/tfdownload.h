#pragma once
// The transfer-options dialog: a tool window whose page area pgMain shows one
// page chosen by name (backup, restore, and the upload and download pages the
// portal adds), above a button bar pgBtn whose page pgNorm holds "Zpět" and
// "OK". A page may bring a button page of the same name instead of pgNorm.
#include <QDialog>
#include <QList>
#include <QPair>
#include <QVariant>
#include <QRadioButton>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

class TfDownload : public QDialog
{
    Q_OBJECT
public:
    explicit TfDownload(QWidget *parent = nullptr);

    // Pages of pgMain and button pages of pgBtn, by name (the page's object
    // name is set to it). The dialog takes ownership.
    void addPage(const QString &name, QWidget *page);
    void addButtonPage(const QString &name, QWidget *buttons);
    QWidget *page(const QString &name) const;
    QString currentPage() const;
    QString currentButtonPage() const;

    // A control of a page whose text the dictionary gives ("fDownload." + its
    // name) once the window is translated; until then the text after "#".
    template <typename W>
    static W *marked(W *w, const char *name, const char *text)
    {
        w->setObjectName(QString::fromLatin1(name));
        w->setText(QString::fromUtf8(text));
        w->setProperty("tr", true);
        return w;
    }
    // A new page for addPage that opens with a bold title and a note under
    // it (both marked for the dictionary); *layout receives the page's layout
    // for the controls that follow.
    static QWidget *titledPage(const char *titleName, const char *title, const char *noteName, const char *note,
                               QVBoxLayout **layout);

    // Options put back to their opening state on every askFolderDialog. The
    // three below are registered already; pages that bring more (a second
    // rewrite option, for instance) register them here.
    void addResetOption(QAbstractButton *option, bool checkedOnOpen);
    // The download options, not placed on any page yet: the download pages
    // put them into their layouts. The main-photo choice is one of a pair of
    // radio buttons the page that shows it makes exclusive.
    QCheckBox *photoRewrite() const { return m_photoRewrite; }          // off on opening
    QRadioButton *mainPhotoOnly() const { return m_mainPhotoOnly; }     // on on opening
    QCheckBox *backupBeforeDownload() const { return m_backupFirst; }   // off on opening

    // Sets the caption, shows the page and its button page (pgNorm when it has
    // none), resets the options and runs modally. True when it ended with OK.
    bool askFolderDialog(const QString &caption, const QString &page);

    // Backup page: the parent folder shown in backupSaveDir, and the file name
    // the save dialog starts with and returns (folder + backup name).
    void setBackupSave(const QString &folder, const QString &name);
    QString backupSaveFolder() const;
    // The backup name: the save dialog's file name without folder and ".ccz".
    QString backupSaveName() const;

    // Restore page: the chosen backup file shown in backupLoadDir, and the
    // folder the open dialog starts in.
    void setBackupLoad(const QString &file, const QString &initialFolder);
    QString backupLoadFile() const;

    // The "Změnit" buttons: run the save or open dialog and show the choice.
    void chooseBackupSave();
    void chooseBackupLoad();

protected:
    void reject() override {} // closing with cancel is refused

private:
    QWidget *buildBackupSavePage();
    QWidget *buildBackupLoadPage();
    QWidget *buildNormButtons();
    QString backupFilter() const;

    QStackedWidget *m_pages = nullptr;   // pgMain
    QStackedWidget *m_buttons = nullptr; // pgBtn
    QWidget *m_spareOptions = nullptr;   // holds the download options until a page takes them
    QCheckBox *m_photoRewrite = nullptr;
    QRadioButton *m_mainPhotoOnly = nullptr;
    QCheckBox *m_backupFirst = nullptr;
    QList<QPair<QAbstractButton *, bool>> m_resetOptions;

    QLabel *m_saveDir = nullptr; // backupSaveDir
    QLabel *m_loadDir = nullptr; // backupLoadDir
    QString m_saveFileName;      // the save dialog's file name (backupDialog)
    QString m_loadInitialFolder; // the open dialog's folder (backUpLoad)
};
