/*
 * Shows a prepared report one page at a time, drawn into a label inside a scroll area at the
 * chosen zoom. Every change of page or zoom goes through showPage or setZoom, which clamp the
 * value and call refresh; refresh is the one place that updates the page label, the buttons'
 * enabled state and the picture. Placement and the fit to width happen on the first show only. The
 * page set is held by reference, so it must outlive the window.
 */
#include "output/tfprintpreview.h"

#include "core/app.h"
#include "core/ts.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kZoomMin = 25;
constexpr int kZoomMax = 200;
constexpr int kZoomStep = 2;

// Falls back to the key itself when no translation service is set.
QString text(const char *key)
{
    return app().ts ? app().ts->getText(QLatin1String(key)) : QString::fromLatin1(key);
}

} // namespace

TfPrintPreview::TfPrintPreview(const report::PageSet &pages, std::function<void()> print,
                               std::function<void()> savePdf, QWidget *parent)
    : QDialog(parent), m_pages(pages), m_print(std::move(print)), m_savePdf(std::move(savePdf))
{
    setObjectName(QStringLiteral("fPrintPreview"));
    setWindowTitle(QStringLiteral("Preview"));
    setSizeGripEnabled(true);
    auto *box = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    // Each call appends its button to the bar, so the order of the calls is the order on screen.
    auto tool = [this, bar](const char *name, const QString &caption) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(b);
        return b;
    };
    auto *printBtn = new QPushButton(text("fPrintPreview.btnPrint"), this);
    printBtn->setObjectName(QStringLiteral("btnPrint"));
    auto *save = new QPushButton(text("fPrintPreview.btnExport"), this);
    save->setObjectName(QStringLiteral("btnExport"));
    bar->addWidget(printBtn);
    bar->addWidget(save);
    bar->addSpacing(16);
    m_prev = tool("btnPrior", QStringLiteral("◀"));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("prnPageLabel"));
    m_label->setMinimumWidth(70);
    m_label->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_label);
    m_next = tool("btnNext", QStringLiteral("▶"));
    bar->addSpacing(16);
    m_zoomOut = tool("btnZoomOut", QStringLiteral("−"));
    m_zoomIn = tool("btnZoomIn", QStringLiteral("+"));
    QToolButton *whole = tool("btnPage", text("fPrintPreview.btnPage"));
    QToolButton *width = tool("btnWidth", text("fPrintPreview.btnWidth"));
    bar->addStretch(1);
    auto *close = new QPushButton(text("mBtn.Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    bar->addWidget(close);
    box->addLayout(bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_image = new QLabel;
    m_image->setObjectName(QStringLiteral("prnPage"));
    m_scroll->setWidget(m_image);
    box->addWidget(m_scroll, 1);

    connect(m_prev, &QToolButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] { setZoom(m_zoom + kZoomStep); });
    connect(m_zoomOut, &QToolButton::clicked, this, [this] { setZoom(m_zoom - kZoomStep); });
    connect(whole, &QToolButton::clicked, this, &TfPrintPreview::fitPage);
    connect(width, &QToolButton::clicked, this, &TfPrintPreview::fitWidth);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog closes even when no callback was given.
    connect(printBtn, &QPushButton::clicked, this, [this] {
        if (m_print)
            m_print();
        accept();
    });
    connect(save, &QPushButton::clicked, this, [this] {
        if (m_savePdf)
            m_savePdf();
        accept();
    });
    resize(900, 700);
    refresh();
}

QRect TfPrintPreview::placement(const QSize &screen)
{
    // Wider than two to one is two screens side by side; a single 16:9 or
    // 21:9 screen (1.78, 2.37 ...) is not halved.
    int width = screen.width();
    // Example: 3840 x 1080 gives 3.56, so the width counts as 1920 and the window is 1880 wide at
    // x 20 and 1030 high, the same as on a single 1920 x 1080 screen.
    if (screen.height() > 0 && double(screen.width()) / screen.height() > 2.4)
        width /= 2;
    const int w = width >= 840 ? width - 40 : 800;
    return QRect((width - w) / 2, 10, w, screen.height() - 50);
}

void TfPrintPreview::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Placement runs once, so a window the user has moved keeps its place when shown again.
    if (m_placed)
        return;
    m_placed = true;
    if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect avail = s->availableGeometry();
        const QRect r = placement(avail.size());
        // placement works relative to the available area, hence the shift to its top left corner.
        setGeometry(r.translated(avail.topLeft()));
    }
    // The viewport has its final width only after the geometry is set, so fitting comes last.
    fitWidth();
}

// pageSize is in millimetres: an A4 width of 210 mm gives 210 / 25.4 * 96 = 793.7, rounded to 794
// px.
int TfPrintPreview::pageWidthAt100() const
{
    // 100 % is the page at its real size on a screen of 96 dots per inch.
    return qRound(m_pages.pageSize.width() / 25.4 * 96.0);
}

QString TfPrintPreview::pageLabel() const
{
    return m_label->text();
}

void TfPrintPreview::showPage(int index)
{
    // With no pages the upper bound is max(0, -1) = 0, so the index stays 0.
    m_page = std::clamp(index, 0, std::max(0, m_pages.pageCount() - 1));
    refresh();
}

void TfPrintPreview::setZoom(int percent)
{
    m_zoom = std::clamp(percent, kZoomMin, kZoomMax);
    refresh();
}

void TfPrintPreview::fitWidth()
{
    // 24 px are kept for the margin; a viewport 818 px wide with an A4 page gives 794 / 794, zoom
    // 100.
    const int view = m_scroll->viewport()->width() - 24;
    setZoom(qRound(100.0 * view / pageWidthAt100()));
}

void TfPrintPreview::fitPage()
{
    // Takes the page's height at 100 % from its aspect ratio; the smaller of the two zooms fits
    // both sides, and the cast truncates it downwards.
    const double pageHeight = pageWidthAt100() * m_pages.pageSize.height() / m_pages.pageSize.width();
    const double byWidth = 100.0 * (m_scroll->viewport()->width() - 24) / pageWidthAt100();
    const double byHeight = 100.0 * (m_scroll->viewport()->height() - 24) / pageHeight;
    setZoom(int(std::min(byWidth, byHeight)));
}

void TfPrintPreview::refresh()
{
    const int count = m_pages.pageCount();
    // With no pages the label reads "0 / 0" and both arrows are disabled.
    m_label->setText(QStringLiteral("%1 / %2").arg(count ? m_page + 1 : 0).arg(count));
    m_prev->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < count);
    m_zoomIn->setEnabled(m_zoom < kZoomMax);
    m_zoomOut->setEnabled(m_zoom > kZoomMin);
    if (count == 0) {
        m_image->clear();
        return;
    }
    // Drawing at the physical pixel width keeps the page sharp on dense screens: at zoom 100 and
    // ratio 2 an A4 page is drawn 1588 px wide, and the label is resized to 794 logical pixels.
    const qreal ratio = devicePixelRatioF();
    const int width = qRound(pageWidthAt100() * m_zoom / 100.0);
    QImage img = report::renderPageImage(m_pages, m_page, qRound(width * ratio));
    img.setDevicePixelRatio(ratio);
    m_image->setPixmap(QPixmap::fromImage(img));
    m_image->resize(img.size() / ratio);
}
