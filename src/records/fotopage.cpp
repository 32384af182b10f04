/*
 * Shows an owner's photos as a three-column thumbnail grid with a large preview. The page keeps
 * m_rows and m_thumbs as parallel lists, index for index, and every load, add and delete changes
 * both together. fotoListLoad fills them from the owner's photo table and drops rows whose files
 * are gone. fotoAddFiles and fotoEditSelected write JPEG files at once through the photos helpers
 * and mark rows with rowState "1" or "2"; fotoCommit later turns those marks into SQL and updates
 * the owner's count and main-photo columns. setOwner must come first, since the folder, the limit
 * and every file name follow from it, and FotoThumbs paints straight from the page's lists and
 * reports clicks back through thumbClicked.
 */
#include "records/fotopage.h"

#include "core/app.h"
#include "core/dictionary.h"
#include "core/td.h"
#include "core/tfinfo.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "records/photostore.h"
#include "records/recordid.h"
#include "records/tffotoedit.h"

#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Cell size in pixels; cells sit kGap apart in kPerRow columns, so the grid is 3 × (132 + 2) + 2 =
// 404 pixels wide.
constexpr int kThumbW = 132;
constexpr int kThumbH = 99;
constexpr int kGap = 2;
constexpr int kPerRow = 3;
// Pixels scrolled per wheel notch by wheelNotches.
constexpr int kWheelStep = 8;

QString text(const char *key)
{
    // Empty when app().ts is null, so the helpers below can be called before the dictionary object
    // exists.
    return app().ts ? app().ts->getText(QString::fromLatin1(key)) : QString();
}

QString sqlNow()
{
    return app().ts ? app().ts->sqlNow() : QString();
}

void warn(const QString &message)
{
    // Shows message under the dictionary's caution title with a single OK button, and does nothing
    // when there is no info object.
    if (app().info)
        app().info->showInfo(text("mText.Pozor"), message, 1, 1, QString(), text("mBtn.OK"));
}

QRect cellRect(int index)
{
    // Cells fill row by row: index 4 lands in column 1, row 1, giving x = 2 + 134 = 136 and y = 2
    // + 101 = 103.
    return {kGap + (index % kPerRow) * (kThumbW + kGap), kGap + (index / kPerRow) * (kThumbH + kGap), kThumbW, kThumbH};
}

} // namespace

// The thumbnails: all drawn by one widget that grows downwards with the photos.
class FotoThumbs : public QWidget
{
public:
    // Created without a parent; the scroll area takes ownership when FotoPage's constructor passes
    // it to setWidget. The minimum width equals the grid width, and the page derives the scroll
    // area's fixed width from it.
    explicit FotoThumbs(FotoPage *page) : QWidget(nullptr), m_page(page)
    {
        setObjectName(QStringLiteral("edFotoThumbs"));
        setMinimumWidth(kPerRow * (kThumbW + kGap) + kGap);
        // paintEvent fills the whole exposed rectangle itself, so Qt need not clear it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // The height grows with the row count but never drops below the viewport, so the background
    // fill covers the visible area: 7 photos give 3 rows and 3 × 101 + 2 = 305 pixels.
    void relayout(int viewportHeight)
    {
        const int rows = (m_page->count() + kPerRow - 1) / kPerRow;
        setFixedSize(kPerRow * (kThumbW + kGap) + kGap, qMax(viewportHeight, rows * (kThumbH + kGap) + kGap));
        update();
    }

    int indexAt(const QPoint &pos) const
    {
        // Only occupied cells are tested, so a click in a gap or in an empty cell after the last
        // photo gives -1.
        for (int i = 0; i < m_page->count(); ++i)
            if (cellRect(i).contains(pos))
                return i;
        return -1;
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        p.fillRect(e->rect(), palette().color(QPalette::Window));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const int main = m_page->mainIndex();
        for (int i = 0; i < m_page->count(); ++i) {
            const QRect r = cellRect(i);
            // The cell is widened by the gap so that the main photo's outer frame, one pixel
            // outside the cell, is repainted too.
            if (!r.adjusted(-kGap, -kGap, kGap, kGap).intersects(e->rect()))
                continue;
            // Read directly through the friend declaration; this relies on m_thumbs holding one
            // entry for each row of m_rows.
            const QImage &img = m_page->m_thumbs.at(i);
            if (img.isNull())
                p.fillRect(r, Qt::white);
            else
                p.drawImage(r, img);
            // A small light-blue square in the corner marks a photo that has no portal id.
            if (m_page->m_rows.at(i).portalId.isEmpty())
                p.fillRect(QRect(r.right() - 11, r.bottom() - 11, 10, 10), QColor(0x87, 0xCE, 0xEB));
            // A 2-pixel frame is red for the selected photo and black for the others; the main
            // photo also gets the blue outer frame.
            p.setPen(QPen(i == m_page->selected() ? Qt::red : Qt::black, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(1, 1, -1, -1));
            if (i == main) {
                p.setPen(QPen(Qt::blue, 1));
                p.drawRect(r.adjusted(-1, -1, 0, 0));
            }
        }
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        // Every button is forwarded; thumbClicked decides what each one does.
        const int i = indexAt(e->position().toPoint());
        if (i >= 0)
            m_page->thumbClicked(i, e->button(), false);
    }

    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        const int i = indexAt(e->position().toPoint());
        // Qt delivers a press before the double click, so the photo is already selected when this
        // opens the viewer.
        if (i >= 0 && e->button() == Qt::LeftButton)
            m_page->thumbClicked(i, e->button(), true);
    }

private:
    FotoPage *m_page;
};

FotoPage::FotoPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tcTopFoto"));
    m_thumbArea = new FotoThumbs(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("edFotoScroll"));
    m_scroll->setWidget(m_thumbArea);
    // Not resizable, so the thumbnail widget keeps exactly the size relayout gives it.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The width is the grid plus the vertical scroll bar plus a small margin, which leaves nothing
    // to scroll horizontally.
    m_scroll->setFixedWidth(m_thumbArea->minimumWidth() + m_scroll->verticalScrollBar()->sizeHint().width() + 4);
    // The filter is what makes eventFilter see the viewport's wheel and resize events.
    m_scroll->viewport()->installEventFilter(this);

    m_big = new QLabel(this);
    m_big->setObjectName(QStringLiteral("edFotoBig"));
    // The preview has the size of the small canvas, the same canvas used for thumbnails.
    m_big->setFixedSize(photos::kSmallCanvas);
    m_big->setAlignment(Qt::AlignCenter);
    m_big->setAutoFillBackground(true);

    auto button = [this](const char *name) {
        auto *b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_btnAdd = button("edFotoBtnAdd");
    m_btnDel = button("edFotoBtnDel");
    m_btnEdit = button("edFotoBtnEdit");
    m_btnSet = button("edFotoBtnSet");
    connect(m_btnAdd, &QPushButton::clicked, this, &FotoPage::fotoBtnAddClick);
    connect(m_btnDel, &QPushButton::clicked, this, &FotoPage::fotoDeleteSelected);
    connect(m_btnEdit, &QPushButton::clicked, this, [this] { fotoEditSelected(); });
    connect(m_btnSet, &QPushButton::clicked, this, &FotoPage::fotoSetMain);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("edFotoProgress"));
    m_progress->setRange(0, 100);
    m_progress->hide();

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_btnAdd, m_btnDel, m_btnEdit, m_btnSet})
        buttons->addWidget(b);
    buttons->addWidget(m_progress);
    buttons->addStretch();
    auto *side = new QVBoxLayout;
    side->addWidget(m_big);
    side->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(m_scroll);
    top->addLayout(side);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(top, 1);
    outer->addLayout(buttons);

    // Windows are built before the dictionary is read: no missing-text warnings yet.
    retranslate(true);
    if (app().ts) {
        // The hook is registered with the dictionary and can fire after this page is gone; the
        // QPointer makes it do nothing then.
        QPointer<FotoPage> self(this);
        app().ts->dictionary().addTranslateHook([self] {
            if (self)
                self->retranslate();
        });
    }
    updateButtons();
    // Sizes the empty grid to the viewport so the background is painted before any photo is
    // loaded.
    m_thumbArea->relayout(m_scroll->viewport()->height());
}

FotoPage::~FotoPage()
{
    // Only an editor this page created itself is deleted; the application-wide editor is left
    // alone.
    delete m_ownEditor;
}

void FotoPage::retranslate(bool quiet)
{
    // quiet picks getTextQuiet instead of text; both give empty captions when there is no ts.
    auto caption = [quiet](const char *key) {
        if (!quiet)
            return text(key);
        return app().ts ? app().ts->getTextQuiet(QString::fromLatin1(key)) : QString();
    };
    m_btnAdd->setText(caption("fFotoPage.edFotoBtnAdd"));
    m_btnDel->setText(caption("fFotoPage.edFotoBtnDel"));
    m_btnEdit->setText(caption("fFotoPage.edFotoBtnEdit"));
    m_btnSet->setText(caption("fFotoPage.edFotoBtnSet"));
}

FotoOwner FotoPage::vehicleOwner()
{
    // The names are spliced into SQL by fotoListLoad, fotoDeleteSelected and fotoCommit. The last
    // field is the kind: 2 selects part behaviour, and any other value selects vehicle behaviour.
    return {QStringLiteral("tFoto"), QStringLiteral("fCar"), QStringLiteral("fID"), QStringLiteral("tCars"),
            QStringLiteral("cID"), QStringLiteral("cFoto"), QStringLiteral("cFotoMain"), QStringLiteral("f"), 1};
}

FotoOwner FotoPage::partOwner()
{
    return {QStringLiteral("tPartsFoto"), QStringLiteral("fPID"), QStringLiteral("fFoto"), QStringLiteral("tParts"),
            QStringLiteral("pID"), QStringLiteral("pFoto"), QStringLiteral("pFotoMain"), QStringLiteral("pf"), 2};
}

void FotoPage::setOwner(const FotoOwner &owner, const QString &ownerId)
{
    m_owner = owner;
    m_ownerId = ownerId;
    TS *ts = app().ts;
    // Parts get one folder per owner id and their limit from the partFotoMax spec value; vehicles
    // share one folder and use fotoCount when that setting exists. Without ts the limit is 12. A
    // limit of 0 or less blocks adding, because updateButtons and fotoAddFiles both compare
    // count() with it.
    if (owner.kind == 2) {
        m_folder = photos::partFotoFolder(ownerId);
        m_limit = ts ? ts->getSpecInt(QStringLiteral("partFotoMax")) : 12;
    } else {
        m_folder = photos::vehicleFolder();
        m_limit = ts && ts->hasSetting(QStringLiteral("fotoCount")) ? ts->getSettingInt(QStringLiteral("fotoCount")) : 12;
    }
    updateButtons();
}

void FotoPage::setMainAddButton(QPushButton *button)
{
    m_btnMain = button;
    // Qt::UniqueConnection stops a repeated call with the same button from adding a second
    // handler.
    if (button)
        connect(button, &QPushButton::clicked, this, &FotoPage::fotoBtnMainClick, Qt::UniqueConnection);
    updateButtons();
}

TfFotoEdit *FotoPage::fotoEditor()
{
    // Prefers the application-wide editor; otherwise creates one on first use, which the
    // destructor deletes.
    if (app().fotoEdit)
        return app().fotoEdit;
    if (!m_ownEditor)
        m_ownEditor = new TfFotoEdit;
    return m_ownEditor;
}

// No folder (an owner without a usable identifier) or an identifier that is
// no plain file name names no file at all: nothing is ever looked up or
// deleted outside the owner's folder.
QString FotoPage::smallFile(const QString &id) const
{
    return photos::smallFileName(m_folder, id);
}

QString FotoPage::bigFile(const QString &id) const
{
    return photos::bigFileName(m_folder, id);
}

// ------------------------------------------------------------------ state

QString FotoPage::mainPhotoId() const
{
    const int i = mainIndex();
    return i >= 0 ? m_rows.at(i).id : QString();
}

int FotoPage::mainIndex() const
{
    // Returns the first row marked "1", or -1. setMainIndex leaves at most one such row, but
    // loaded rows keep whatever fMain the table held.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).main == QLatin1String("1"))
            return i;
    return -1;
}

QImage FotoPage::mainPhotoPicture() const
{
    const int i = mainIndex();
    // Returns the thumbnail image, not the big file; value() gives a null image when no photo is
    // main.
    return i >= 0 ? m_thumbs.value(i) : QImage();
}

void FotoPage::setMainIndex(int index)
{
    // An index outside 0..count()-1, such as -1, clears the flag on every row.
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i].main = i == index ? QStringLiteral("1") : QStringLiteral("0");
}

void FotoPage::markChanged()
{
    m_changed = true;
    emit changedImg();
}

void FotoPage::updateButtons()
{
    const int n = count();
    // Add, and the editor's main-add button when one is set, stay enabled only while count() is
    // below the limit; delete, edit and set-main need at least one photo.
    const bool canAdd = n < m_limit;
    m_btnAdd->setEnabled(canAdd);
    if (m_btnMain)
        m_btnMain->setEnabled(canAdd);
    for (QPushButton *b : {m_btnDel, m_btnEdit, m_btnSet})
        b->setEnabled(n > 0);
}

void FotoPage::setBusy(bool busy, int progress)
{
    // While busy, the progress bar takes the place of the four buttons.
    for (QPushButton *b : {m_btnAdd, m_btnDel, m_btnEdit, m_btnSet})
        b->setVisible(!busy);
    m_progress->setVisible(busy);
    m_progress->setValue(progress);
}

void FotoPage::showBig(const QImage &picture)
{
    m_big->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
}

void FotoPage::redraw()
{
    m_thumbArea->relayout(m_scroll->viewport()->height());
    // m_thumbs.value(-1) is a null image, so the preview is cleared when nothing is selected.
    showBig(m_thumbs.value(m_selected));
}

void FotoPage::clearPage()
{
    m_rows.clear();
    m_thumbs.clear();
    m_selected = -1;
    m_changed = false;
    showBig(QImage());
    updateButtons();
    m_thumbArea->relayout(m_scroll->viewport()->height());
    // Emitted even when the page was already empty, so listeners always refresh after a clear.
    emit mainPhotoChanged();
}

void FotoPage::selectFoto(int index)
{
    // -1 clears the selection and the preview; any other index out of range is ignored.
    if (index < -1 || index >= count())
        return;
    m_selected = index;
    m_thumbArea->update();
    showBig(m_thumbs.value(index));
    if (index >= 0)
        m_scroll->ensureVisible(cellRect(index).center().x(), cellRect(index).center().y(), 0, kThumbH / 2 + kGap);
}

void FotoPage::thumbClicked(int index, Qt::MouseButton button, bool doubleClick)
{
    // A right click does something only in part-editor mode: it selects the photo and makes it the
    // main one.
    if (button == Qt::RightButton) {
        if (!m_rightClickMain)
            return;
        selectFoto(index);
        fotoSetMain();
        return;
    }
    if (button != Qt::LeftButton)
        return;
    selectFoto(index);
    if (doubleClick)
        fotoShowSelected();
}

void FotoPage::wheelNotches(int notches)
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // A positive count (wheel turned away from the user) lowers the value and scrolls up; 3
    // notches move 24 pixels.
    bar->setValue(bar->value() - notches * kWheelStep); // the bar keeps the value inside its ends
}

bool FotoPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport()) {
        if (event->type() == QEvent::Wheel) {
            // Only whole notches of 120 count: a high-resolution delta of 60 gives 0 and scrolls
            // nothing, yet the event is still consumed.
            const int notches = static_cast<QWheelEvent *>(event)->angleDelta().y() / 120;
            if (notches)
                wheelNotches(notches);
            // Returning true keeps the scroll area from also scrolling by its own step.
            return true;
        }
        if (event->type() == QEvent::Resize)
            m_thumbArea->relayout(m_scroll->viewport()->height());
    }
    return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------------ loading

int FotoPage::fotoListLoad(const QString &ownerId)
{
    // Re-runs setOwner with the current owner description so that the folder and the limit follow
    // the new id.
    setOwner(m_owner, ownerId);
    clearPage();
    TD *td = app().td;
    if (!td)
        return 0;
    const bool vehicle = m_owner.kind != 2;
    TQuery &q = td->query(QStringLiteral("tFotoPage"));
    // Vehicle rows also fetch fID, spliced in front of the owner column. Rows whose fwStateImg is
    // 99 are left out, and main photos come first.
    q.prepare(QStringLiteral("SELECT %1%2, fDate, fFoto, fMain, fwID, fwStateImg, fwDel FROM %3 "
                             "WHERE %2 = ? AND (fwStateImg IS NULL OR fwStateImg <> 99) ORDER BY fMain DESC, %4")
                  .arg(vehicle ? QStringLiteral("fID, ") : QString(), m_owner.ownerColumn, m_owner.photoTable,
                       m_owner.orderColumn),
              {ownerId});
    // On failure the page stays cleared and 0 is returned after the system message.
    if (td->openQuery(q) != 1) {
        Dialogs::instance().systemMessage(QString(), QStringLiteral("Closed"));
        return 0;
    }
    struct Dropped {
        QString id;
        bool uploaded;
    };
    QStringList lines;
    QVector<Dropped> dropped;
    for (q.first(); !q.eof(); q.next()) {
        const QString id = q.text(QStringLiteral("fFoto"));
        // An identifier that cannot name a file in the folder counts as missing files.
        if (!photos::isUsableId(id))
            qWarning() << "photo page: identifier is no plain file name, treated as missing:" << id;
        const bool hasSmall = QFile::exists(smallFile(id));
        const bool hasBig = QFile::exists(bigFile(id));
        // An unusable id gets an empty file name from the photos helpers; QFile::exists gives
        // false for that, so the row counts as missing both files.
        if (id.isEmpty() || !hasSmall || !hasBig) {
            QString missing;
            if (!hasSmall)
                missing += text("mInfo.FotoNoExistSm");
            if (!hasBig)
                missing += text("mInfo.FotoNoExistBig");
            // Each warning line is the id, a colon, then the missing-small and missing-big texts
            // for whichever files are absent.
            lines << QStringLiteral("%1:%2").arg(id, missing);
            // A row that has a portal id counts as uploaded.
            dropped.append({id, !q.text(QStringLiteral("fwID")).isEmpty()});
            continue;
        }
        FotoRow row;
        row.rowNumber = vehicle ? q.text(QStringLiteral("fID")) : QString();
        row.owner = q.text(m_owner.ownerColumn);
        row.date = q.text(QStringLiteral("fDate"));
        row.id = id;
        // fMain is read as a number, and any value other than 1 is stored as "0".
        row.main = q.toInt(QStringLiteral("fMain")) == 1 ? QStringLiteral("1") : QStringLiteral("0");
        row.portalId = q.text(QStringLiteral("fwID"));
        row.portalState = q.text(QStringLiteral("fwStateImg"));
        row.delText = q.text(QStringLiteral("fwDel"));
        // "0" gives fotoCommit nothing to write for this row.
        row.rowState = QStringLiteral("0");
        m_rows.append(row);
        m_thumbs.append(QImage(smallFile(id))); // an unreadable file shows as a blank thumbnail
    }
    td->closeQuery(q);

    // Photos whose files are gone: the portal copy is marked for deletion, a
    // photo never uploaded loses its row.
    const QString where = QStringLiteral(" WHERE %1 = ? AND fFoto = ?").arg(m_owner.ownerColumn);
    // Uploaded rows get fwStateImg 99 and fwDel "NoExist", which the query above then skips on
    // later loads; the other rows are deleted.
    for (const Dropped &d : std::as_const(dropped)) {
        if (d.uploaded)
            td->exec(QStringLiteral("UPDATE %1 SET fwStateImg = 99, fwDel = ?").arg(m_owner.photoTable) + where,
                     {QStringLiteral("NoExist"), ownerId, d.id});
        else
            td->exec(QStringLiteral("DELETE FROM %1").arg(m_owner.photoTable) + where, {ownerId, d.id});
    }
    if (!lines.isEmpty())
        warn(text("mInfo.FotoNoExist") + QLatin1Char('|') + lines.mid(0, 20).join(QLatin1Char('|')));

    updateButtons();
    m_thumbArea->relayout(m_scroll->viewport()->height());
    // Because of the ordering, the first row is a main photo whenever the table holds one.
    selectFoto(count() > 0 ? 0 : -1);
    emit mainPhotoChanged();
    return count();
}

// ------------------------------------------------------------------ adding

QString FotoPage::fileFilter()
{
    // Descriptions and patterns alternate, separated by '|'.
    return QStringLiteral("All (*.gif;*.jpg;*.jpeg;*.bmp)|*.gif;*.jpg;*.jpeg;*.bmp|CompuServe GIF Image (*.gif)|*.gif|"
                          "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp");
}

void FotoPage::fotoBtnAddClick()
{
    const QStringList files = Dialogs::instance().openFileNames(this, QString(), QString(), fileFilter());
    if (!files.isEmpty())
        fotoAddFiles(false, files);
}

void FotoPage::fotoBtnMainClick()
{
    const QString file = Dialogs::instance().openFileName(this, QString(), QString(), fileFilter());
    // A single file chosen here is added as the main photo.
    if (!file.isEmpty())
        fotoAddFiles(true, {file});
}

int FotoPage::fotoAddFiles(bool asMain, const QStringList &files)
{
    // Both values are compared at the end to decide whether mainPhotoChanged is emitted.
    const int before = count();
    const int mainBefore = mainIndex();
    int added = 0;
    TfFotoEdit *editor = nullptr;
    for (const QString &file : files) {
        // count() rises inside the loop, so with a limit of 12 and 10 photos only the first two
        // readable files are added.
        if (count() >= m_limit)
            break; // beyond the limit: skipped without a word
        // A missing file ends the whole batch, so the files after it are not added.
        if (!QFile::exists(file)) {
            warn(text("mInfo.FileNoExist") + QLatin1Char('|') + file);
            break;
        }
        if (!editor)
            editor = fotoEditor();
        setBusy(true, 0);
        // A new record id, built from the owner's prefix, names both files of the photo.
        const QString id = makeRecordID(m_owner.idPrefix);
        QString error;
        if (!photos::ensureFolder(m_folder, &error)) {
            warn(text("mInfo.FotoNoSave") + QLatin1Char('|') + error);
            break;
        }
        // The load size takes, in each dimension, the larger of the big size and the small canvas.
        const int loaded = editor->loadPicture(file, m_bigSize.expandedTo(photos::kSmallCanvas));
        // An unreadable or oversized file is skipped with a warning, and the next file is still
        // tried.
        if (loaded != TfFotoEdit::Loaded) {
            warn(text(loaded == TfFotoEdit::LoadTooLarge ? "mInfo.FotoTooLarge" : "mInfo.FotoNoRead") +
                 QLatin1Char('|') + file);
            continue;
        }
        m_progress->setValue(33);
        // Small first, so canvases.first() is the thumbnail; both files come from the one loaded
        // picture.
        const QList<QImage> canvases = photos::fotoSaveMany(
            editor->image(), {{smallFile(id), photos::kSmallCanvas, photos::smallQuality()},
                              {bigFile(id), m_bigSize, photos::bigQuality()}},
            &error);
        editor->clearImage();
        // Fewer than two canvases means a failed write: both files are removed so that no half
        // pair remains, and the batch stops.
        if (canvases.size() != 2) {
            QFile::remove(smallFile(id));
            QFile::remove(bigFile(id));
            warn(text("mInfo.FotoNoSave") + QLatin1Char('|') + error);
            break;
        }
        // Marked only after both files exist.
        markChanged();
        m_progress->setValue(66);
        FotoRow row;
        row.owner = m_ownerId;
        row.date = sqlNow();
        row.id = id;
        row.main = QStringLiteral("0");
        // rowState "1" makes fotoCommit insert the row, and discardAdded removes it with its
        // files.
        row.portalState = QStringLiteral("1");
        row.rowState = QStringLiteral("1");
        m_rows.append(row);
        m_thumbs.append(canvases.first());
        // A photo added as main, or the first photo when none is main, takes the flag.
        if (asMain || mainIndex() < 0)
            setMainIndex(count() - 1);
        m_selected = count() - 1;
        m_progress->setValue(100);
        ++added;
    }
    // Runs after a break too, so the buttons always come back.
    setBusy(false);
    updateButtons();
    if (added) {
        redraw();
        selectFoto(m_selected);
        // Emitted when the page was empty before or when the main photo moved.
        if (before == 0 || mainIndex() != mainBefore)
            emit mainPhotoChanged();
    }
    return added;
}

// ------------------------------------------------------------------ deleting, main, editing

void FotoPage::fotoDeleteSelected()
{
    if (m_selected < 0 || m_selected >= count())
        return;
    const int at = m_selected;
    const FotoRow row = m_rows.at(at);
    markChanged();
    // Files are removed at once, before any database change.
    QFile::remove(bigFile(row.id));
    QFile::remove(smallFile(row.id));
    // A row added in this editing has no table row yet, so only its files go. For stored rows, an
    // uploaded photo is marked with fwStateImg 99 and fwDel set to the current time, and any other
    // photo's row is deleted.
    if (row.rowState != QLatin1String("1") && app().td) {
        const QString where = QStringLiteral(" WHERE %1 = ? AND fFoto = ?").arg(m_owner.ownerColumn);
        if (!row.portalId.isEmpty())
            app().td->exec(QStringLiteral("UPDATE %1 SET fwDel = ?, fwStateImg = 99").arg(m_owner.photoTable) + where,
                           {sqlNow(), m_ownerId, row.id});
        else
            app().td->exec(QStringLiteral("DELETE FROM %1").arg(m_owner.photoTable) + where, {m_ownerId, row.id});
    }
    m_rows.removeAt(at);
    m_thumbs.removeAt(at);
    const bool wasMain = row.main == QLatin1String("1");
    // When the main photo is deleted, the first remaining photo becomes main.
    if (wasMain && count() > 0)
        setMainIndex(0);
    // Deleting the last photo moves the selection back: deleting index 4 of 5 selects index 3, and
    // deleting the only photo gives -1.
    if (m_selected >= count())
        m_selected = count() - 1;
    // relayout can change the grid height; the old scroll value is restored afterwards, clamped by
    // the bar to its new range.
    const int scroll = m_scroll->verticalScrollBar()->value();
    updateButtons();
    redraw();
    m_scroll->verticalScrollBar()->setValue(scroll);
    if (wasMain)
        emit mainPhotoChanged();
}

void FotoPage::fotoSetMain()
{
    // A photo that is already main changes nothing and emits nothing.
    if (m_selected < 0 || m_selected >= count() || m_selected == mainIndex())
        return;
    setMainIndex(m_selected);
    m_thumbArea->update();
    emit mainPhotoChanged();
}

bool FotoPage::fotoEditSelected()
{
    if (m_selected < 0 || m_selected >= count())
        return false;
    TfFotoEdit *editor = fotoEditor();
    FotoRow &row = m_rows[m_selected];
    // Returns false, with no file touched, when editPicture returns false.
    if (!editor->editPicture(bigFile(row.id)))
        return false;
    QString error;
    // Both files are rewritten under the same id; the big one uses photos::kBigCanvas.
    const QList<QImage> canvases = photos::fotoSaveMany(
        editor->image(), {{smallFile(row.id), photos::kSmallCanvas, photos::smallQuality()},
                          {bigFile(row.id), photos::kBigCanvas, photos::bigQuality()}},
        &error);
    editor->clearImage();
    // If only the small file was written there is still a warning, but the thumbnail below is
    // updated; only when nothing was written does the method give up.
    if (canvases.size() != 2)
        warn(text("mInfo.FotoNoSave") + QLatin1Char('|') + error);
    if (canvases.isEmpty())
        return false;
    // The files changed, so an uploaded photo goes to the portal again.
    if (row.portalState == QLatin1String("0"))
        row.rowState = QStringLiteral("2");
    m_thumbs[m_selected] = canvases.first();
    redraw();
    if (m_selected == mainIndex())
        emit mainPhotoChanged();
    return true;
}

void FotoPage::fotoShowSelected()
{
    if (m_selected >= 0 && m_selected < count())
        fotoEditor()->showPicture(bigFile(m_rows.at(m_selected).id));
}

// ------------------------------------------------------------------ commit, discard

void FotoPage::fotoCommit()
{
    TD *td = app().td;
    // Without a database or an owner id, nothing is written and the row states stay as they are.
    if (!td || m_ownerId.isEmpty())
        return;
    const QString table = m_owner.photoTable;
    const QString owner = m_owner.ownerColumn;
    // Commits at the end only when transaction() returned true here.
    const bool own = td->transaction();
    for (FotoRow &row : m_rows) {
        if (row.rowState == QLatin1String("1")) {
            // A new row starts with an empty fwID and fwDel and with fwStateImg 1.
            td->exec(QStringLiteral("INSERT INTO %1 (%2, fDate, fFoto, fMain, fwID, fwStateImg, fwDel) "
                                    "VALUES (?, ?, ?, ?, '', 1, '')")
                         .arg(table, owner),
                     {m_ownerId, sqlNow(), row.id, row.main.toInt()});
        } else if (row.rowState == QLatin1String("2")) {
            // The matching in-memory portalState is set to "2" as well, so a later edit no longer
            // changes the rowState.
            td->exec(QStringLiteral("UPDATE %1 SET fwStateImg = 2 WHERE %2 = ? AND fFoto = ?").arg(table, owner),
                     {m_ownerId, row.id});
            row.portalState = QStringLiteral("2");
        }
        row.rowState = QStringLiteral("0"); // written: a second commit changes nothing
    }
    const QString main = count() > 0 ? mainPhotoId() : QStringLiteral(""); // empty, not NULL
    // The owner's rows are cleared first, then only the rows whose fFoto is the current main id
    // get fMain = 1.
    if (count() > 0) {
        td->exec(QStringLiteral("UPDATE %1 SET fMain = 0 WHERE %2 = ?").arg(table, owner), {m_ownerId});
        td->exec(QStringLiteral("UPDATE %1 SET fMain = 1 WHERE %2 = ? AND fFoto = ?").arg(table, owner), {m_ownerId, main});
    }
    // Written only when they differ: a record without photos whose columns an
    // import left empty (NULL) stays as it was.
    td->exec(QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ? WHERE %4 = ? AND (COALESCE(%2, 0) <> ? OR COALESCE(%3, '') <> ?)")
                 .arg(m_owner.ownerTable, m_owner.countColumn, m_owner.mainColumn, m_owner.ownerKeyColumn),
             {count(), main, m_ownerId, count(), main});
    if (own)
        td->commit();
}

void FotoPage::discardAdded()
{
    // Walks backwards so that removeAt does not shift rows that are still to be checked.
    for (int i = count() - 1; i >= 0; --i) {
        if (m_rows.at(i).rowState != QLatin1String("1"))
            continue;
        QFile::remove(bigFile(m_rows.at(i).id));
        QFile::remove(smallFile(m_rows.at(i).id));
        m_rows.removeAt(i);
        m_thumbs.removeAt(i);
    }
    // The selection goes back to the first photo that remains, or -1.
    m_selected = count() > 0 ? 0 : -1;
    updateButtons();
    redraw();
    emit mainPhotoChanged();
}
