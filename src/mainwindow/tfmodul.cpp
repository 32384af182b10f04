/*
 * Shows a modal preview of the vehicles placed in a print-magazine advertising, as a grid of
 * thumbnail cells with a detail area beside it holding a large photo, a name and a description.
 * prepare reads the current advertising from the settings and chooses one of two modes. A module
 * takes its cells from the inzX by inzY size and the inzMat matrix, and its vehicles can be
 * swapped; otherwise a paged list shows every vehicle flagged at the inzPos character of
 * cMagazine. Entries are numbered from 1, and m_selected and m_page work on those numbers;
 * thumbnails are cached by cID in m_thumbs, the ModulSurface draws from that cache and reports
 * clicks back to the dialog. modulePreviewOpen reuses one dialog kept under the main window.
 */
#include "mainwindow/tfmodul.h"

#include "core/app.h"
#include "core/pictures.h"
#include "core/td.h"
#include "core/textformat.h"
#include "core/tfinfo.h"
#include "core/ts.h"
#include "mainwindow/accessorytext.h"
#include "mainwindow/colorscheme.h"
#include "mainwindow/tfmain.h"
#include "platform/dialogs.h"
#include "platform/imageio.h"
#include "records/photostore.h"
#include "records/rowbatch.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

// The drawing surface edImage: outlines, thumbnails, the selected cell in red.
class ModulSurface : public QWidget
{
public:
    // The surface is a child of the dialog and keeps a plain pointer to it; paintEvent reads the
    // dialog's entries, page and selection directly.
    explicit ModulSurface(TfModul *owner) : QWidget(owner), m_owner(owner)
    {
        setObjectName(QStringLiteral("edImage"));
    }

protected:
    // Each cell covers kStepX by kStepY pixels: its outline is drawn at the cell's corner and the
    // picture one pixel inside it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The colour scheme's base colour is used when the current scheme sets one, otherwise the
        // window colour.
        p.fillRect(rect(), ColorScheme::current().base.isValid() ? ColorScheme::current().base
                                                                  : palette().color(QPalette::Window));
        TfModul &m = *m_owner;
        const int first = m.firstOfPage();
        const int count = int(m.m_entries.size());
        const QColor window = palette().color(QPalette::Window);
        // k walks the 1-based entry numbers of the current page, and k minus first is the cell's
        // place in row order; with 4 columns, k - first = 6 is column 2 of row 1.
        for (int k = first; k < first + m.cellsPerPage(); ++k) {
            const int column = (k - first) % m.m_columns;
            const int row = (k - first) / m.m_columns;
            const int x = column * TfModul::kStepX;
            const int y = row * TfModul::kStepY;
            const QRect inner(x + 1, y + 1, TfModul::kCellWidth, TfModul::kCellHeight);
            // Cells past the last entry, found only on a short last list page, are painted over
            // with the window colour and get no outline.
            if (k > count) {
                p.fillRect(QRect(x, y, TfModul::kCellWidth + 2, TfModul::kCellHeight + 2), window);
                continue;
            }
            const TfModul::Entry &e = m.m_entries.at(k - 1);
            if (e.kind != TfModul::Kind::Unused) {
                // A vehicle draws only a thumbnail already in m_thumbs, which loadPageThumbnails
                // fills before the repaint; an empty cell draws the unscaled logo, which
                // drawPixmap stretches into the cell; an unused cell draws no picture.
                const QPixmap pic = e.kind == TfModul::Kind::Vehicle ? m.m_thumbs.value(e.cID) : m.logo();
                if (!pic.isNull())
                    p.drawPixmap(inner, pic);
            }
            // The selected cell is outlined in red, the others in black; with m_selected at 0
            // every outline is black.
            p.setPen(k == m.m_selected ? Qt::red : Qt::black);
            p.setBrush(Qt::NoBrush);
            p.drawRect(x, y, TfModul::kCellWidth + 1, TfModul::kCellHeight + 1);
        }
    }

    // Only the left button selects; the position in surface pixels goes to surfaceReleased, which
    // turns it into an entry number.
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_owner->surfaceReleased(int(e->position().x()), int(e->position().y()));
    }

private:
    TfModul *m_owner;
};

namespace {

constexpr int kMargin = 6;
constexpr QSize kBigPhoto{200, 150};

// A photo file read and scaled smoothly into box, keeping its proportions
// when keepAspect is set; null when missing or unreadable.
QPixmap readScaled(const QString &file, const QSize &box, bool keepAspect)
{
    // An empty name is answered with a null pixmap without touching the disk.
    if (file.isEmpty())
        return {};
    QImage img;
    // The box is passed to readPicture as well; any result other than Loaded gives a null pixmap.
    if (imageio::readPicture(file, &img, box) != imageio::ReadResult::Loaded)
        return {};
    return QPixmap::fromImage(img.scaled(box, keepAspect ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation));
}

} // namespace

// The controls are built once here; their places and sizes are set by prepare, since they depend
// on the grid's columns and rows.
TfModul::TfModul(const Services &services, QWidget *parent) : QDialog(parent), m_s(services)
{
    setObjectName(QStringLiteral("fModul"));
    // The title bar shows no minimise, maximise or close buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setModal(true);
    auto *pgFoto = new QWidget(this);
    pgFoto->setObjectName(QStringLiteral("pgFoto"));
    m_surface = new ModulSurface(this);

    m_fotoBig = new QLabel(this);
    m_fotoBig->setObjectName(QStringLiteral("edFotoBig"));
    m_fotoBig->setAlignment(Qt::AlignCenter);
    m_fotoBig->setFixedSize(kBigPhoto);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("panFotoName"));
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setWordWrap(true);
    m_popis = new QLabel(this);
    m_popis->setObjectName(QStringLiteral("panFotoPopis"));
    m_popis->setTextFormat(Qt::PlainText);
    m_popis->setWordWrap(true);
    m_popis->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The stack holds two button rows: index 0 is the page navigation of the list mode, index 1
    // the move buttons of the module mode; prepare picks one.
    m_pages = new QStackedWidget(this);
    auto *pgPage = new QWidget(m_pages);
    pgPage->setObjectName(QStringLiteral("pgPage"));
    m_prev = new QPushButton(QStringLiteral("#<"), pgPage);
    m_prev->setObjectName(QStringLiteral("btnPagePrev"));
    m_prev->setProperty("tr", true);
    m_next = new QPushButton(QStringLiteral("#>"), pgPage);
    m_next->setObjectName(QStringLiteral("btnPageNext"));
    m_next->setProperty("tr", true);
    m_pageLb = new QLabel(pgPage);
    m_pageLb->setObjectName(QStringLiteral("pageLb"));
    m_pageLb->setAlignment(Qt::AlignCenter);
    m_prev->setGeometry(0, 4, 70, 26);
    m_pageLb->setGeometry(72, 4, 62, 26);
    m_next->setGeometry(136, 4, 70, 26);
    auto *pgCarMove = new QWidget(m_pages);
    pgCarMove->setObjectName(QStringLiteral("pgCarMove"));
    m_moveUp = new QPushButton(QStringLiteral("#Dopředu"), pgCarMove);
    m_moveUp->setObjectName(QStringLiteral("btnCarMoveUp"));
    m_moveUp->setProperty("tr", true);
    m_moveDown = new QPushButton(QStringLiteral("#Dozadu"), pgCarMove);
    m_moveDown->setObjectName(QStringLiteral("btnCarMoveDown"));
    m_moveDown->setProperty("tr", true);
    m_moveUp->setGeometry(0, 4, 100, 26);
    m_moveDown->setGeometry(106, 4, 100, 26);
    m_pages->addWidget(pgPage);
    m_pages->addWidget(pgCarMove);

    m_ok = new QPushButton(QStringLiteral("#OK"), this);
    m_ok->setObjectName(QStringLiteral("inBtnOK"));
    m_ok->setProperty("tr", true);
    m_ok->setDefault(true);

    connect(m_prev, &QPushButton::clicked, this, [this] { previousPage(); });
    connect(m_next, &QPushButton::clicked, this, [this] { nextPage(); });
    connect(m_moveUp, &QPushButton::clicked, this, [this] { moveSelected(true); });
    connect(m_moveDown, &QPushButton::clicked, this, [this] { moveSelected(false); });
    // OK ends the dialog with result 1; previewOpen does not look at the result.
    connect(m_ok, &QPushButton::clicked, this, [this] { done(1); });
    // The window is registered with the dictionary only when a TS service was given.
    if (m_s.ts)
        m_s.ts->dictionary().registerWindow(QStringLiteral("fModul"), this);
}

QString TfModul::text(const char *key) const
{
    // Without a TS service every text is empty.
    return m_s.ts ? m_s.ts->getText(QString::fromLatin1(key)) : QString();
}

void TfModul::message(const QString &msg)
{
    // Warnings are shown only when an info service was given; otherwise the message is dropped and
    // the caller still returns its false.
    if (m_s.info)
        m_s.info->showInfo(text("mText.Pozor"), msg, TfInfo::Warning, 1, QString(), text("mBtn.OK"));
}

QPixmap TfModul::logo() const
{
    // A logo set on the dialog wins; otherwise the shared LOGO_DETAIL picture is used.
    return m_logo.isNull() ? Pictures::instance().get(QStringLiteral("LOGO_DETAIL")) : m_logo;
}

QWidget *TfModul::surface() const
{
    return m_surface;
}

QSize TfModul::clientSize(int columns, int rows)
{
    // The height is the grid height plus 12, but at least 450: a grid 300 pixels high gives 450,
    // one 500 pixels high gives 512.
    const int height = rows * kStepY >= 448 ? rows * kStepY + 12 : 450;
    return {columns * kStepX + kDetailWidth, height};
}

bool TfModul::prepare()
{
    TS &ts = *m_s.ts;
    // inzTyp 1 selects the module mode; any other value shows the list of flagged vehicles.
    m_module = ts.getSpecInt(QStringLiteral("inzTyp")) == 1;
    m_flagPos = ts.getSpecInt(QStringLiteral("inzPos"));
    m_magID = ts.getSpec(QStringLiteral("inzMagID"));
    m_deadlineID = ts.getSpec(QStringLiteral("inzID"));
    m_moduleID = ts.getSpec(QStringLiteral("inzModID"));
    // Entries, the thumbnail cache and the selection are reset on every call, so a reopened dialog
    // reads everything anew.
    m_entries.clear();
    m_thumbs.clear();
    m_selected = 0;
    m_page = 1;
    if (m_module) {
        m_columns = ts.getSpecInt(QStringLiteral("inzX"));
        m_rows = ts.getSpecInt(QStringLiteral("inzY"));
        // A module without at least one column and one row is refused with a message naming it and
        // its size.
        if (m_columns < 1 || m_rows < 1) {
            message(fmt(text("mInfo.ModulBadSize"), ts.getSpec(QStringLiteral("inzName")),
                        ts.getSpec(QStringLiteral("inzX")), ts.getSpec(QStringLiteral("inzY"))));
            return false;
        }
    } else {
        m_columns = kListColumns;
        m_rows = kListRows;
    }

    // Size and places of the controls.
    const QSize client = clientSize(m_columns, m_rows);
    setFixedSize(client);
    m_surface->setGeometry(kMargin, kMargin, m_columns * kStepX, m_rows * kStepY);
    // The detail area begins 12 pixels right of the grid; w is its inner width after a margin on
    // each side.
    const int x0 = m_columns * kStepX + kMargin + 12;
    const int w = kDetailWidth - 12 - kMargin * 2;
    // The big photo is centred horizontally in the detail area, at the top.
    m_fotoBig->move(x0 + (w - kBigPhoto.width()) / 2, kMargin);
    m_name->setGeometry(x0, kMargin + kBigPhoto.height() + 6, w, 36);
    const int bottom = client.height() - kMargin;
    m_ok->setGeometry(x0 + (w - 100) / 2, bottom - 28, 100, 28);
    m_pages->setGeometry(x0, bottom - 28 - 42, w, 34);
    const int popisTop = kMargin + kBigPhoto.height() + 46;
    // The description takes the height left between the name and the button row, which sits 42
    // pixels above the OK button.
    m_popis->setGeometry(x0, popisTop, w, bottom - 28 - 42 - popisTop - 4);
    m_pages->setCurrentIndex(m_module ? 1 : 0);
    // The dialog is centred on the primary screen's available area when there is a primary screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(client.width() / 2, client.height() / 2));
    }
    const QString magazine = ts.getSpec(QStringLiteral("inzMag"));
    setWindowTitle(magazine.isEmpty() ? text("fModul.Caption") : magazine);

    // The detail area starts empty with the logo.
    m_fotoBig->setPixmap(logo().scaled(kBigPhoto, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_name->clear();
    m_popis->clear();

    // A failed query returns false here without a message.
    if (!(m_module ? fillModule() : fillList()))
        return false;
    // No entries means a module whose matrix is empty, or a list with no flagged vehicles, which
    // includes an inzPos under 1.
    if (m_entries.isEmpty()) {
        message(text("mInfo.NoCarInMag"));
        return false;
    }
    // List pages are counted rounding up: 25 entries with 12 cells a page give (25 + 11) / 12 = 3
    // pages; a module always has one page.
    m_pageCount = m_module ? 1 : int((m_entries.size() + cellsPerPage() - 1) / cellsPerPage());
    showPage(1);
    return true;
}

int TfModul::previewOpen()
{
    // 0 tells the caller that prepare refused and no dialog was shown.
    if (!prepare())
        return 0;
    // The dialog runs through Dialogs; 1 is returned whatever it ended with.
    Dialogs::instance().exec(this, {QStringLiteral("modul"), objectName(), windowTitle(), QString(), 1});
    return 1;
}

bool TfModul::fillList()
{
    if (m_flagPos < 1)
        return true; // no current advertising: nothing is flagged
    TQuery &q = m_s.td->query(QStringLiteral("tModulList"));
    // Only vehicles not marked deleted and having '1' at character inzPos of cMagazine take part;
    // SUBSTR counts from 1, as inzPos does.
    q.prepare(QStringLiteral("SELECT cID, cFotoMain FROM tCars WHERE (wDel IS NULL OR wDel = '') "
                             "AND SUBSTR(cMagazine, ?, 1) = '1' ORDER BY ")
                  + TD::czechOrder(QStringLiteral("cSign, cSignMod, cSignType")),
              {m_flagPos});
    // An openQuery result of 1 is success; any other result leaves the entries empty and returns
    // false.
    if (m_s.td->openQuery(q) != 1)
        return false;
    m_entries.reserve(q.recordCount());
    for (int r = 0; r < q.recordCount(); ++r) {
        const QVector<QVariant> &row = q.rowValues(r);
        Entry e;
        e.kind = Kind::Vehicle;
        e.cID = row.at(0).toString();
        e.fotoMain = row.at(1).toString();
        m_entries.append(e);
    }
    m_s.td->closeQuery(q);
    return true;
}

bool TfModul::fillModule()
{
    TQuery &q = m_s.td->query(QStringLiteral("tModulList"));
    // Vehicles of this magazine, deadline and module, in the order of their stored position
    // auCPos.
    q.prepare(QStringLiteral("SELECT c.cID, c.cFotoMain, m.auCPos FROM cMagCars m INNER JOIN tCars c ON c.cID = m.auCID "
                             "WHERE m.auMag = ? AND m.auUzID = ? AND m.auModID = ? ORDER BY m.auCPos"),
              {m_magID, m_deadlineID, m_moduleID});
    if (m_s.td->openQuery(q) != 1)
        return false;
    // The matrix names the cells in row order; characters past the module's
    // columns x rows have no cell and are left out.
    const QString matrix = m_s.ts->getSpec(QStringLiteral("inzMat")).left(cellsPerPage());
    int next = 0;
    m_entries.resize(matrix.size());
    // Each '1' takes the next vehicle in position order: the matrix "1101" with two vehicles gives
    // Vehicle, Vehicle, Unused, Empty; vehicles beyond the count of '1' characters are not shown.
    for (int i = 0; i < matrix.size(); ++i) {
        Entry &e = m_entries[i];
        if (matrix.at(i) == QLatin1Char('1')) {
            if (next < q.recordCount()) {
                const QVector<QVariant> &row = q.rowValues(next++);
                e.kind = Kind::Vehicle;
                e.cID = row.at(0).toString();
                e.fotoMain = row.at(1).toString();
                e.cPos = row.at(2).toInt();
            } else {
                e.kind = Kind::Empty;
            }
        } else {
            e.kind = Kind::Unused; // "0", and any other character holds nothing either
        }
    }
    m_s.td->closeQuery(q);
    return true;
}

QPixmap TfModul::thumbnail(int k)
{
    // k is an entry number from 1; any other value gives a null pixmap.
    if (k < 1 || k > m_entries.size())
        return {};
    Entry &e = m_entries[k - 1];
    // An empty cell shows the logo unscaled, an unused cell nothing; neither is cached.
    if (e.kind != Kind::Vehicle)
        return e.kind == Kind::Empty ? logo() : QPixmap();
    const auto it = m_thumbs.constFind(e.cID);
    // On a cache hit nothing is read, so a vehicle's files are read at most once per prepare, also
    // when it ended up with the logo.
    if (it != m_thumbs.constEnd())
        return *it;
    // A vehicle without a main photo or with one of its files missing shows the logo.
    const QString folder = photos::vehicleFolder();
    const QString small = e.fotoMain.isEmpty() ? QString() : photos::smallFileName(folder, e.fotoMain);
    const QString big = e.fotoMain.isEmpty() ? QString() : photos::bigFileName(folder, e.fotoMain);
    QPixmap pic;
    // The small file is read only when the big file exists as well; an unreadable small file also
    // falls back to the logo.
    if (!small.isEmpty() && QFileInfo::exists(big))
        pic = readScaled(small, QSize(kCellWidth, kCellHeight), false);
    // usesLogo records whether the cell shows the logo in place of a photo.
    e.usesLogo = pic.isNull();
    if (pic.isNull())
        pic = logo().scaled(kCellWidth, kCellHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_thumbs.insert(e.cID, pic);
    return pic;
}

void TfModul::loadPageThumbnails()
{
    const int first = firstOfPage();
    // The last page may be short, so the range stops at the last entry.
    const int last = std::min(first + cellsPerPage() - 1, int(m_entries.size()));
    for (int k = first; k <= last; ++k)
        thumbnail(k);
}

void TfModul::showPage(int page)
{
    // Page numbers outside 1 to m_pageCount are ignored.
    if (page < 1 || page > m_pageCount)
        return;
    m_page = page;
    loadPageThumbnails();
    updatePageControls();
    // The selection is cleared first, so nothing stays selected from the previous page if
    // selectEntry returns early.
    m_selected = 0;
    selectEntry(firstOfPage());
    m_surface->update();
}

void TfModul::updatePageControls()
{
    // The label reads current/total, as 2/3; Previous is disabled on the first page and Next on
    // the last.
    m_pageLb->setText(fmt(QStringLiteral("%d/%d"), m_page, m_pageCount));
    m_prev->setEnabled(m_page > 1);
    m_next->setEnabled(m_page < m_pageCount);
}

void TfModul::selectEntry(int k)
{
    const int first = firstOfPage();
    // Only an existing entry on the current page can be selected; clicks on the blank cells of a
    // short last page end here.
    if (k < first || k >= first + cellsPerPage() || k > m_entries.size())
        return;
    m_selected = k;
    showDetails();
    m_surface->update();
}

void TfModul::surfaceReleased(int x, int y)
{
    // A release outside the grid, possible when the button was pressed inside it and released
    // elsewhere, selects nothing.
    if (x < 0 || y < 0 || x >= m_columns * kStepX || y >= m_rows * kStepY)
        return;
    // With 4 columns, a click in the second column of the third row on a page beginning at entry
    // 13 gives 1 + 2 * 4 + 13 = 22.
    selectEntry(x / kStepX + (y / kStepY) * m_columns + firstOfPage());
}

void TfModul::showDetails()
{
    // m_selected is a valid entry here, since selectEntry checks it before calling.
    const Entry &e = m_entries.at(m_selected - 1);
    const QPixmap bigLogo = logo().scaled(kBigPhoto, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // An unused cell shows MagEmptyPos, an empty one MagNoCar, and neither can be moved.
    if (e.kind != Kind::Vehicle) {
        m_fotoBig->setPixmap(bigLogo);
        m_name->clear();
        m_popis->setText(text(e.kind == Kind::Unused ? "mInfo.MagEmptyPos" : "mInfo.MagNoCar"));
        m_moveUp->setEnabled(false);
        m_moveDown->setEnabled(false);
        return;
    }
    // The details are read fresh from tCars; when the vehicle is not found, name and description
    // stay empty and the logo is shown.
    TQuery &q = m_s.td->query(QStringLiteral("tModulCar"));
    q.prepare(QStringLiteral("SELECT cDateMake, cSign, cSignMod, cSignType, cAccessorie, cState, cFotoMain "
                             "FROM tCars WHERE cID = ?"),
              {e.cID});
    QString name, popis, fotoMain;
    if (m_s.td->openQuery(q) == 1 && q.recordCount() > 0) {
        // The name reads year - make name (looked up from its code), model and type.
        name = fmt(QStringLiteral("%s - %s %s %s"), q.text(QStringLiteral("cDateMake")),
                   makeNameByCode(q.text(QStringLiteral("cSign"))), q.text(QStringLiteral("cSignMod")),
                   q.text(QStringLiteral("cSignType")));
        // The short accessory text comes first and the state text after it, joined by ", ".
        popis = accessoryTextShort(q.text(QStringLiteral("cAccessorie")), QStringLiteral("cAcc"), QStringLiteral(","));
        const QString state = accessoryTextShort(q.text(QStringLiteral("cState")), QStringLiteral("cAcc2"), QStringLiteral(","));
        if (!popis.isEmpty())
            popis += QStringLiteral(", ");
        popis += state;
        fotoMain = q.text(QStringLiteral("cFotoMain"));
    }
    m_s.td->closeQuery(q);
    m_name->setText(name);
    m_popis->setText(popis);
    QPixmap big;
    if (!fotoMain.isEmpty())
        big = readScaled(photos::bigFileName(photos::vehicleFolder(), fotoMain), kBigPhoto, true);
    m_fotoBig->setPixmap(big.isNull() ? bigLogo : big);
    // Moving is offered only in the module mode.
    m_moveUp->setEnabled(m_module);
    m_moveDown->setEnabled(m_module);
}

bool TfModul::moveSelected(bool forward)
{
    // Moving needs the module mode and a vehicle in the selected cell.
    if (!m_module || m_selected < 1 || m_selected > m_entries.size()
        || m_entries.at(m_selected - 1).kind != Kind::Vehicle)
        return false;
    const int a = m_selected;
    // Forward moves toward the lower cell number, backward toward the higher; cells without a
    // vehicle are skipped, and if no vehicle lies that way nothing changes.
    const int step = forward ? -1 : 1;
    int b = a + step;
    while (b >= 1 && b <= m_entries.size() && m_entries.at(b - 1).kind != Kind::Vehicle)
        b += step;
    if (b < 1 || b > m_entries.size())
        return false;
    Entry &ea = m_entries[a - 1];
    Entry &eb = m_entries[b - 1];
    // Each vehicle takes the other's position, both or neither.
    RowBatch batch(m_s.td);
    const QString sql = QStringLiteral("UPDATE cMagCars SET auCPos = ? "
                                       "WHERE auCID = ? AND auMag = ? AND auUzID = ? AND auModID = ?");
    // Cell 2 holds vehicle A at position 5, cell 4 holds B at 7 and cell 3 is unused: moving B
    // forward skips cell 3 and writes 7 for A and 5 for B, so cell 2 shows B and cell 4 shows A,
    // still with cPos 5 and 7.
    batch.exec(sql, {eb.cPos, ea.cID, m_magID, m_deadlineID, m_moduleID});
    batch.exec(sql, {ea.cPos, eb.cID, m_magID, m_deadlineID, m_moduleID});
    // When the batch does not finish, the cells stay as they were and false is returned.
    if (!batch.finish())
        return false;
    // The vehicles change cells; each cell keeps its own position.
    std::swap(ea.cID, eb.cID);
    std::swap(ea.fotoMain, eb.fotoMain);
    std::swap(ea.usesLogo, eb.usesLogo);
    // The selection follows the moved vehicle; m_thumbs is keyed by cID, so the swapped cells draw
    // the right thumbnails without reloading.
    selectEntry(b);
    return true;
}

int modulePreviewOpen()
{
    TfMain *main = app().main;
    // A dialog already among the main window's direct children is found by its object name, so it
    // is built and translated only once.
    TfModul *w = main ? main->findChild<TfModul *>(QStringLiteral("fModul"), Qt::FindDirectChildrenOnly) : nullptr;
    if (!w) {
        w = new TfModul({.td = app().td, .ts = app().ts, .info = app().info}, main); // owned by the main window
        if (app().ts)
            app().ts->dictionary().translateWindow(w, QStringLiteral("fModul"), false);
    }
    // Each call prepares the dialog anew from the current settings.
    return w->previewOpen();
}
