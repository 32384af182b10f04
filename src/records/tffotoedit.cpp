/*
 * Shows one picture in a fixed-size modal tool window and offers three ways to use it: edit its
 * brightness, view it, or step through an owner's photo list. The dialog owns a single QImage, and
 * every load, clear or brightness change repaints the image area through refreshView().
 * editPicture, showPicture and fotoBrowse each clear or load the image, switch the stacked button
 * page, and run the dialog through runModal. After the modal run they clear the image again,
 * except after an edit confirmed with OK, where image() keeps the edited picture for the caller.
 */
#include "records/tffotoedit.h"

#include "core/app.h"
#include "core/td.h"
#include "core/textformat.h"
#include "core/tquery.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "platform/imageio.h"
#include "records/photostore.h"

#include <QHBoxLayout>
#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// Brightness change per button press, added to or taken from each colour channel.
constexpr int kLightStep = 10;

// The image area: the picture scaled to fit, centred, proportions kept.
class ImageView : public QWidget
{
public:
    // Keeps a pointer to the dialog's m_image, so it always paints the dialog's current picture;
    // the dialog must call update() after changing it.
    ImageView(const QImage *image, QWidget *parent) : QWidget(parent), m_image(image)
    {
        setObjectName(QStringLiteral("fotoImage"));
        setFixedSize(TfFotoEdit::kViewSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        if (m_image->isNull())
            return;
        // For example, a 1280 x 720 picture in the 640 x 480 area scales to 640 x 360 and is drawn
        // at (0, 60).
        const QSize size = m_image->size().scaled(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, *m_image);
    }

private:
    const QImage *m_image;
};

// Buttons never become auto-default, so pressing Enter does not click one of them.
QPushButton *pageButton(const QString &name, const QString &design, QWidget *parent)
{
    auto *b = new QPushButton(design, parent);
    b->setObjectName(name);
    b->setProperty("tr", true);
    b->setAutoDefault(false);
    return b;
}

// Falls back only when there is no text service; once one exists, its text for the key is
// returned.
QString dictText(const QString &key, const QString &fallback)
{
    if (!app().ts)
        return fallback;
    return app().ts->getText(key);
}

} // namespace

TfFotoEdit::TfFotoEdit(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fFotoEdit"));
    setWindowTitle(QStringLiteral("Úprava fotografie"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setModal(true);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(6);
    // With a fixed size constraint the window takes exactly the size its layout needs, set by the
    // fixed image area and the button row.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    m_view = new ImageView(&m_image, this);
    outer->addWidget(m_view);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pgButtons"));

    // Editing: brighten, darken, OK, Cancel.
    m_pgEdit = new QWidget(m_pages);
    m_pgEdit->setObjectName(QStringLiteral("pgEdit"));
    auto *edit = new QHBoxLayout(m_pgEdit);
    edit->setContentsMargins(0, 0, 0, 0);
    m_lighter = pageButton(QStringLiteral("fotoBtnLighI"), QStringLiteral("#Zesvětlit"), m_pgEdit);
    m_darker = pageButton(QStringLiteral("fotoBtnLighD"), QStringLiteral("#Ztmavit"), m_pgEdit);
    m_ok = pageButton(QStringLiteral("frmBtnOK"), QStringLiteral("#OK"), m_pgEdit);
    m_cancel = pageButton(QStringLiteral("frmBtnNO"), QStringLiteral("#Storno"), m_pgEdit);
    edit->addWidget(m_lighter);
    edit->addWidget(m_darker);
    edit->addStretch(1);
    edit->addWidget(m_ok);
    edit->addWidget(m_cancel);

    // Viewing: OK.
    m_pgShow = new QWidget(m_pages);
    m_pgShow->setObjectName(QStringLiteral("pgShow"));
    auto *show = new QHBoxLayout(m_pgShow);
    show->setContentsMargins(0, 0, 0, 0);
    m_showOk = pageButton(QStringLiteral("showBtnOK"), QStringLiteral("#OK"), m_pgShow);
    show->addStretch(1);
    show->addWidget(m_showOk);

    // Browsing: previous, counter, next, OK.
    m_pgList = new QWidget(m_pages);
    m_pgList->setObjectName(QStringLiteral("pgList"));
    auto *list = new QHBoxLayout(m_pgList);
    list->setContentsMargins(0, 0, 0, 0);
    m_prev = pageButton(QStringLiteral("listBtnPrev"), QStringLiteral("#Předchozí"), m_pgList);
    m_next = pageButton(QStringLiteral("listBtnNext"), QStringLiteral("#Další"), m_pgList);
    m_counter = new QLabel(m_pgList);
    m_counter->setObjectName(QStringLiteral("listFoto"));
    m_counter->setAlignment(Qt::AlignCenter);
    m_counter->setMinimumWidth(120);
    m_listOk = pageButton(QStringLiteral("listBtnOK"), QStringLiteral("#OK"), m_pgList);
    list->addWidget(m_prev);
    list->addWidget(m_counter);
    list->addWidget(m_next);
    list->addStretch(1);
    list->addWidget(m_listOk);

    // Page order in the stack is edit, show, list; runModal selects a page by its widget, not by
    // this index.
    m_pages->addWidget(m_pgEdit);
    m_pages->addWidget(m_pgShow);
    m_pages->addWidget(m_pgList);
    outer->addWidget(m_pages);

    connect(m_lighter, &QPushButton::clicked, this, [this] { brighten(kLightStep); });
    connect(m_darker, &QPushButton::clicked, this, [this] { brighten(-kLightStep); });
    connect(m_ok, &QPushButton::clicked, this, [this] { done(Ok); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(No); });
    connect(m_showOk, &QPushButton::clicked, this, [this] { done(Ok); });
    connect(m_listOk, &QPushButton::clicked, this, [this] { done(Ok); });
    connect(m_prev, &QPushButton::clicked, this, [this] { browseStep(-1); });
    connect(m_next, &QPushButton::clicked, this, [this] { browseStep(1); });

    // Registered under the window's object name so the dictionary can reach the window's named
    // widgets.
    if (TS *ts = app().ts)
        ts->dictionary().registerWindow(objectName(), this);
}

int TfFotoEdit::loadPicture(const QString &file, QSize largestCanvas)
{
    // Cleared first, so loadError() describes only this call.
    m_loadError.clear();
    QImage picture;
    switch (imageio::readPicture(file, &picture, largestCanvas, &m_loadError)) {
    case imageio::ReadResult::Loaded:
        break;
    case imageio::ReadResult::Missing:
        return LoadMissing;
    case imageio::ReadResult::TooLarge:
        return LoadTooLarge;
    case imageio::ReadResult::Unreadable:
        return LoadUnreadable;
    }
    // Assigned only after a successful read; on every failure m_image keeps its previous picture.
    m_image = std::move(picture);
    refreshView();
    return Loaded;
}

void TfFotoEdit::clearImage()
{
    m_image = QImage();
    refreshView();
}

void TfFotoEdit::brighten(int delta)
{
    // An empty image or a zero step changes nothing and does not repaint.
    if (m_image.isNull() || delta == 0)
        return;
    // Straight (not premultiplied) channels, so alpha stays exactly as it was.
    const QImage::Format format = m_image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (m_image.format() != format)
        m_image = m_image.convertToFormat(format);
    // Lookup table of v + delta clamped to 0..255: with delta 10, 250 becomes 255; with delta -10,
    // 3 becomes 0. Values that were clipped stay clipped when later steps go the other way.
    std::array<uchar, 256> table;
    for (int v = 0; v < 256; ++v)
        table[v] = uchar(std::clamp(v + delta, 0, 255));
    const int width = m_image.width();
    for (int y = 0; y < m_image.height(); ++y) {
        // Safe to read as QRgb only because the image was just converted to a 32-bit format.
        auto *px = reinterpret_cast<QRgb *>(m_image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb c = px[x];
            px[x] = qRgba(table[qRed(c)], table[qGreen(c)], table[qBlue(c)], qAlpha(c));
        }
    }
    refreshView();
}

bool TfFotoEdit::editPicture(const QString &bigFile)
{
    // Clearing first means a failed load leaves an empty image rather than an earlier picture.
    clearImage();
    if (loadPicture(bigFile, kViewSize) != Loaded)
        return false;
    const bool ok = runModal(m_pgEdit, QStringLiteral("Úprava fotografie")) == Ok;
    // Cancel, Escape and the close button all end in No, so image() is empty after any of them.
    if (!ok)
        clearImage();
    return ok;
}

void TfFotoEdit::showPicture(const QString &bigFile)
{
    clearImage();
    // The result is not checked: a missing or unreadable file shows the empty picture left by
    // clearImage().
    loadPicture(bigFile, kViewSize);
    runModal(m_pgShow, QStringLiteral("   ") + dictText(QStringLiteral("fFotoEdit.fotoView"), QString()));
    clearImage();
}

void TfFotoEdit::fotoBrowse(int ownerKind, const QString &ownerId)
{
    // Resets the browse state first, so any early return leaves count 0 and index -1.
    m_browseIds.clear();
    m_browseDir.clear();
    m_index = -1;
    TD *td = app().td;
    if (!td || ownerId.isEmpty() || (ownerKind != OwnerVehicle && ownerKind != OwnerPart))
        return;
    const bool vehicle = ownerKind == OwnerVehicle;
    // Rows with state 99 are left out; ORDER BY fMain DESC puts the main photo first, and the rest
    // follow in identifier order.
    const QString sql = vehicle
        ? QStringLiteral("SELECT fFoto FROM tFoto WHERE fCar = ? AND (fwStateImg IS NULL OR fwStateImg <> 99) "
                         "ORDER BY fMain DESC, fFoto")
        : QStringLiteral("SELECT fFoto FROM tPartsFoto WHERE fPID = ? AND (fwStateImg IS NULL OR fwStateImg <> 99) "
                         "ORDER BY fMain DESC, fFoto");
    TQuery q(td, QStringLiteral("tFotoBrowse"), TD::connectionName(TD::Main));
    q.prepare(sql, {ownerId});
    if (!td->openQuery(q))
        return;
    for (q.first(); !q.eof(); q.next()) {
        const QString id = q.text(QStringLiteral("fFoto"));
        // A row whose identifier cannot name a file in the photo folder is no photo to show.
        if (!photos::isUsableId(id)) {
            qWarning() << "photo browser: identifier is no plain file name, row skipped:" << id;
            continue;
        }
        m_browseIds << id;
    }
    // With no usable row the window is never shown.
    if (m_browseIds.isEmpty())
        return;
    m_browseDir = vehicle ? photos::vehicleFolder() : photos::partFotoFolder(ownerId);
    m_index = 0;
    showBrowsed();
    runModal(m_pgList, QStringLiteral("   ") + dictText(QStringLiteral("fFotoEdit.fotoView"), QString()));
    clearImage();
}

void TfFotoEdit::browseStep(int step)
{
    // Needed before the clamp, whose upper bound would otherwise be -1, below the lower bound 0.
    if (m_browseIds.isEmpty())
        return;
    // With three photos at index 2, a step of +1 clamps to 2, so nothing reloads; a step of -1
    // moves to 1.
    const int to = std::clamp(m_index + step, 0, int(m_browseIds.size()) - 1);
    if (to == m_index)
        return;
    m_index = to;
    showBrowsed();
}

void TfFotoEdit::showBrowsed()
{
    const int count = int(m_browseIds.size());
    // Cleared before the load, because a failed load would otherwise leave the previous photo on
    // screen.
    clearImage(); // a missing or unreadable file shows an empty picture
    if (m_index >= 0 && m_index < count && !m_browseDir.isEmpty())
        loadPicture(photos::bigFileName(m_browseDir, m_browseIds.at(m_index)), kViewSize);
    const QString format = dictText(QStringLiteral("fFotoEdit.FotoText"), QStringLiteral("%d / %d"));
    // Shown one-based: the first of three photos passes 1 and 3.
    m_counter->setText(fmt(format, m_index + 1, count));
    // At the first photo Previous is disabled, at the last photo Next is disabled, and a single
    // photo disables both.
    m_prev->setEnabled(m_index > 0);
    m_next->setEnabled(m_index < count - 1);
}

int TfFotoEdit::runModal(QWidget *page, const QString &caption)
{
    m_pages->setCurrentWidget(page);
    setWindowTitle(caption);
    Dialogs::Interaction what;
    what.kind = QStringLiteral("editor");
    what.name = objectName();
    what.caption = caption;
    // No is passed as the default result of the interaction.
    what.defaultResult = No;
    return Dialogs::instance().exec(this, what);
}

void TfFotoEdit::refreshView()
{
    // m_view is null until the constructor creates the image area.
    if (m_view)
        m_view->update();
}

void TfFotoEdit::reject()
{
    // Routes Escape and the window's close button to the same No result as Cancel.
    done(No);
}
