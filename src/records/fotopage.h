#pragma once
// The photo page shared by the vehicle and the part editor: the thumbnails,
// the big view, the add/delete/edit/main buttons and the grid of the owner's
// photos. Files are written and deleted at once; rows of added and edited
// photos are written by fotoCommit when the editor closes.
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class TfFotoEdit;
class FotoThumbs;

// Where an owner's photos live: its photo table and its own columns.
struct FotoOwner {
    QString photoTable;     // tFoto | tPartsFoto
    QString ownerColumn;    // fCar | fPID
    QString orderColumn;    // fID | fFoto
    QString ownerTable;     // tCars | tParts
    QString ownerKeyColumn; // cID | pID
    QString countColumn;    // cFoto | pFoto
    QString mainColumn;     // cFotoMain | pFotoMain
    QString idPrefix;       // f | pf
    int kind = 1;           // 1 vehicle, 2 part
};

// One photo of the page, in display order.
struct FotoRow {
    QString rowNumber;   // fID of a stored vehicle photo; empty otherwise
    QString owner;
    QString date;
    QString id;          // fFoto, names the files
    QString main;        // "1" | "0"
    QString portalId;    // fwID
    QString portalState; // fwStateImg
    QString delText;     // fwDel
    QString rowState;    // "0" loaded, "1" added, "2" edited in this editing
};

class FotoPage : public QWidget
{
    Q_OBJECT
public:
    explicit FotoPage(QWidget *parent = nullptr);
    ~FotoPage() override;

    static FotoOwner vehicleOwner();
    static FotoOwner partOwner();

    // Sets the owner; the folder and the photo limit follow from it.
    void setOwner(const FotoOwner &owner, const QString &ownerId);
    const FotoOwner &owner() const { return m_owner; }
    QString ownerId() const { return m_ownerId; }
    QString folder() const { return m_folder; }
    int limit() const { return m_limit; }
    // Canvas of the big file of added photos (1200×900 vehicles, 640×480 parts).
    void setBigSize(QSize size) { m_bigSize = size; }
    QSize bigSize() const { return m_bigSize; }
    // Part editor: a right click on a thumbnail makes it the main photo.
    void setRightClickMain(bool on) { m_rightClickMain = on; }

    // Empties the grid, the thumbnails and the views; changed() becomes false.
    void clearPage();
    // Loads the owner's stored photos (owner set by setOwner before); the count.
    int fotoListLoad(const QString &ownerId);
    // Adds picture files up to the limit; the number added.
    int fotoAddFiles(bool asMain, const QStringList &files);
    void fotoDeleteSelected();
    void fotoSetMain();
    // Brightens or darkens the selected photo in the photo editor; true on OK.
    bool fotoEditSelected();
    void fotoShowSelected();
    void fotoCommit();
    // Deletes the files of the photos added in this editing (a new owner that is not stored).
    void discardAdded();

    void selectFoto(int index);
    // Button handlers: ask for the files, then add them.
    void fotoBtnAddClick();
    void fotoBtnMainClick();
    // The file filter of the choosers.
    static QString fileFilter();

    const QVector<FotoRow> &rows() const { return m_rows; }
    QImage thumbnail(int index) const { return m_thumbs.value(index); }
    QString mainPhotoId() const;
    int mainIndex() const;
    QImage mainPhotoPicture() const;
    int count() const { return int(m_rows.size()); }
    int selected() const { return m_selected; }
    // True once a photo was added or deleted since the page was cleared.
    bool changed() const { return m_changed; }
    // Scrolls the thumbnail area by whole wheel notches (8 pixels each).
    void wheelNotches(int notches);

    QPushButton *addButton() const { return m_btnAdd; }
    QPushButton *deleteButton() const { return m_btnDel; }
    QPushButton *editButton() const { return m_btnEdit; }
    QPushButton *setMainButton() const { return m_btnSet; }
    // The editor's main-photo add button on its first page, kept in the button states.
    void setMainAddButton(QPushButton *button);

signals:
    void changedImg();
    void mainPhotoChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class FotoThumbs;
    TfFotoEdit *fotoEditor();
    void retranslate(bool quiet = false);
    void markChanged();
    void redraw();
    void updateButtons();
    void setBusy(bool busy, int progress = 0);
    void showBig(const QImage &picture);
    void setMainIndex(int index);
    void thumbClicked(int index, Qt::MouseButton button, bool doubleClick);
    QString smallFile(const QString &id) const;
    QString bigFile(const QString &id) const;

    FotoOwner m_owner;
    QString m_ownerId;
    QString m_folder;
    int m_limit = 0;
    QSize m_bigSize{640, 480};
    bool m_rightClickMain = false;
    bool m_changed = false;
    int m_selected = -1;
    QVector<FotoRow> m_rows;
    QVector<QImage> m_thumbs;
    TfFotoEdit *m_ownEditor = nullptr;

    QScrollArea *m_scroll = nullptr;
    FotoThumbs *m_thumbArea = nullptr;
    QLabel *m_big = nullptr;
    QPushButton *m_btnAdd = nullptr;
    QPushButton *m_btnDel = nullptr;
    QPushButton *m_btnEdit = nullptr;
    QPushButton *m_btnSet = nullptr;
    QPushButton *m_btnMain = nullptr;
    QProgressBar *m_progress = nullptr;
};
