#pragma once
// The preview of the current advertising (fModul): a sheet of photo cells.
// For a channel or a deadline every vehicle flagged for it, 48 to a page
// (6 x 8); for an ad module the module's own grid of inzX x inzY cells with
// the placed vehicles in their positions, where a vehicle can be moved
// forward or back among the placed ones (the only write: the two auCPos of
// the swapped placements in cMagCars).
//
// Cells are 80 x 60 pixels, one every 84 pixels across and 64 down.
// Thumbnails are read only for the page shown and kept for the opening.
#include <QDialog>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QVector>

class QLabel;
class QPushButton;
class QStackedWidget;
class TD;
class TS;
class TfInfo;
class ModulSurface;

class TfModul : public QDialog
{
    Q_OBJECT
public:
    struct Services {
        TD *td = nullptr;
        TS *ts = nullptr;
        TfInfo *info = nullptr;
    };
    explicit TfModul(const Services &services, QWidget *parent = nullptr);

    static constexpr int kCellWidth = 80;
    static constexpr int kCellHeight = 60;
    static constexpr int kStepX = 84;
    static constexpr int kStepY = 64;
    static constexpr int kListColumns = 6;
    static constexpr int kListRows = 8;
    static constexpr int kDetailWidth = 230;

    enum class Kind { Vehicle, Empty, Unused }; // "C", "E", "N"
    struct Entry {
        Kind kind = Kind::Unused;
        QString cID;
        QString fotoMain;
        int cPos = 0;       // auCPos of the cell (module mode)
        bool usesLogo = false; // set when the thumbnail was read: no photo or a file missing
    };

    // The picture shown for cells and details without a photo (default:
    // the installation's detail logo).
    void setLogo(const QPixmap &logo) { m_logo = logo; }

    // Builds the preview of the current advertising: mode, size, list, first
    // page, cell 1 selected. False, after telling the user, when there is
    // nothing to show (mInfo.NoCarInMag) or the module has no valid size.
    bool prepare();
    // prepare, then the window modally. 1 when it was shown, 0 when not.
    int previewOpen();

    bool moduleMode() const { return m_module; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int cellsPerPage() const { return m_columns * m_rows; }
    const QVector<Entry> &entries() const { return m_entries; }
    int page() const { return m_page; }          // from 1
    int pageCount() const { return m_pageCount; }
    int firstOfPage() const { return (m_page - 1) * cellsPerPage() + 1; }
    int selected() const { return m_selected; }  // entry number from 1, 0 none
    // The client size the window takes for the current mode.
    static QSize clientSize(int columns, int rows);

    // Page navigation (list mode).
    void showPage(int page);
    void nextPage() { showPage(m_page + 1); }
    void previousPage() { showPage(m_page - 1); }
    // Selects an entry and shows its details; out-of-page numbers are ignored.
    void selectEntry(int k);
    // A mouse release at x, y of the drawing surface.
    void surfaceReleased(int x, int y);
    // Moves the selected vehicle forward (towards cell 1) or back; true when
    // two vehicles changed places.
    bool moveSelected(bool forward);

    // The thumbnail of an entry as drawn (loaded on demand).
    QPixmap thumbnail(int k);
    int thumbnailsRead() const { return int(m_thumbs.size()); }
    QWidget *surface() const;

protected:
    void reject() override {} // closed only by OK

private:
    QString text(const char *key) const;
    void message(const QString &text);
    bool fillList();
    bool fillModule();
    void loadPageThumbnails();
    void showDetails();
    void updatePageControls();
    QPixmap logo() const;

    Services m_s;
    QPixmap m_logo;
    bool m_module = false;
    int m_columns = kListColumns;
    int m_rows = kListRows;
    int m_flagPos = 0;
    QString m_magID, m_deadlineID, m_moduleID;
    QVector<Entry> m_entries;
    QHash<QString, QPixmap> m_thumbs; // by cID
    int m_page = 1;
    int m_pageCount = 1;
    int m_selected = 0;

    ModulSurface *m_surface = nullptr;
    QLabel *m_fotoBig = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_popis = nullptr;
    QStackedWidget *m_pages = nullptr;
    QPushButton *m_moveUp = nullptr;
    QPushButton *m_moveDown = nullptr;
    QPushButton *m_prev = nullptr;
    QPushButton *m_next = nullptr;
    QLabel *m_pageLb = nullptr;
    QPushButton *m_ok = nullptr;

    friend class ModulSurface;
};

// Opens the preview of the current advertising in the program's preview
// window (the advertising menu's first item in the dealer edition).
// 1 when shown, 0 when there was nothing to show.
int modulePreviewOpen();
