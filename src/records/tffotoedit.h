#pragma once
// The photo editor and viewer "Úprava fotografie": a tool window with a
// 640 x 480 image area showing the picture scaled to fit and three button
// pages: pgEdit (brighten, darken, OK, Cancel), pgShow (OK) and pgList
// (previous, next, counter, OK) for browsing an owner's photos.
// Its image is also the picture the photo store writes from (the editors load
// a chosen file here and save it through photos::fotoSave).
#include <QDialog>
#include "records/photostore.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QStackedWidget;

class TfFotoEdit : public QDialog
{
    Q_OBJECT
public:
    enum Result { Ok = 1, No = 2 };
    enum LoadResult { LoadUnreadable = 0, Loaded = 1, LoadTooLarge = 2, LoadMissing = 99 };
    enum OwnerKind { OwnerVehicle = 1, OwnerPart = 2 };
    // The image area; pictures for editing and viewing are decoded to fill it.
    static constexpr QSize kViewSize{640, 480};

    explicit TfFotoEdit(QWidget *parent = nullptr);

    // Loads a picture file into the image: 99 missing, 1 loaded, 0 unreadable
    // (damaged or no picture), 2 too large to decode; the image stays as it
    // was unless loaded. A big picture is decoded reduced, never below what
    // fills `largestCanvas` (the biggest canvas it will be written at or shown
    // in). loadError() tells why the last load failed.
    int loadPicture(const QString &file, QSize largestCanvas = photos::kLargestCanvas);
    QString loadError() const { return m_loadError; }
    QImage &image() { return m_image; }
    void clearImage();

    // Changes red, green and blue of every pixel by delta (clamped to
    // 0..255, alpha kept); repeated calls accumulate. The buttons use +-10.
    void brighten(int delta);

    // Page pgEdit with the big file, modal. True on OK: image() then holds the
    // edited picture. False on Cancel, and without showing the window when the
    // file is missing or unreadable (nothing to edit).
    bool editPicture(const QString &bigFile);
    // Page pgShow with the big file (empty picture when it is missing), modal.
    void showPicture(const QString &bigFile);
    // Page pgList over the owner's photos that are not deleted (main photo
    // first, then by identifier); nothing is shown when there is none.
    void fotoBrowse(int ownerKind, const QString &ownerId);

    // Browsing state (page pgList).
    int browseIndex() const { return m_index; }
    int browseCount() const { return int(m_browseIds.size()); }
    const QStringList &browseIds() const { return m_browseIds; }
    void browseStep(int step); // previous (-1) / next (+1)

    // Controls, for the program's callers and tests.
    QStackedWidget *pages() const { return m_pages; }
    QWidget *editPage() const { return m_pgEdit; }
    QWidget *showPage() const { return m_pgShow; }
    QWidget *listPage() const { return m_pgList; }
    QPushButton *lighterButton() const { return m_lighter; }
    QPushButton *darkerButton() const { return m_darker; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *showOkButton() const { return m_showOk; }
    QPushButton *prevButton() const { return m_prev; }
    QPushButton *nextButton() const { return m_next; }
    QPushButton *listOkButton() const { return m_listOk; }
    QLabel *counterLabel() const { return m_counter; }
    QWidget *imageArea() const { return m_view; }

protected:
    void reject() override; // Escape and the close button cancel

private:
    int runModal(QWidget *page, const QString &caption);
    void showBrowsed();
    void refreshView();

    QImage m_image;
    QString m_loadError;
    QWidget *m_view = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_pgEdit = nullptr;
    QWidget *m_pgShow = nullptr;
    QWidget *m_pgList = nullptr;
    QPushButton *m_lighter = nullptr;
    QPushButton *m_darker = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_showOk = nullptr;
    QPushButton *m_prev = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_listOk = nullptr;
    QLabel *m_counter = nullptr;
    QStringList m_browseIds;
    QString m_browseDir;
    int m_index = -1;
};
