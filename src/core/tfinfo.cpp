/*
 * Shows a message window whose size and layout are computed by hand on each call. showInfo sets
 * the icon, arranges one or two buttons in the bottom panel, measures the wrapped text to get the
 * height, centres the window, and runs it through the Dialogs singleton. Close and Escape are
 * ignored, and Enter clicks the default button stored in m_default, so the window ends only
 * through a button with 1 or 2.
 */
#include "core/tfinfo.h"

#include "core/app.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>

namespace {
// kIconArea is the width of the left icon column; kPanelHeight is the height of the bottom button
// panel.
const int kIconArea = 56;
const int kPanelHeight = 40;

// Lines the text takes when word-wrapped at width.
int wrappedLines(const QString &text, const QFont &font, int width)
{
    // Each "\n" paragraph is laid out on its own, and an empty paragraph still counts as one line.
    // For example, "a\n\nb" at a wide width gives 3.
    int lines = 0;
    for (const QString &para : text.split('\n')) {
        QTextLayout layout(para, font);
        QTextOption opt;
        opt.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(opt);
        layout.beginLayout();
        int n = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++n;
        }
        layout.endLayout();
        lines += std::max(n, 1);
    }
    return lines;
}
} // namespace

TfInfo::TfInfo(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fInfo"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    setModal(true);
    setAutoFillBackground(true);

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("inPic"));
    m_icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_icon->setAutoFillBackground(true);
    QPalette white = m_icon->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_icon->setPalette(white);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("inText"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("inPanel"));
    m_cancel = new QPushButton(m_panel);
    m_cancel->setObjectName(QStringLiteral("inBtnNO"));
    m_ok = new QPushButton(m_panel);
    m_ok->setObjectName(QStringLiteral("inBtnOK"));
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(2); });
}

void TfInfo::setBaseColor(const QColor &c)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
}

// A supplied picture for the index wins. Otherwise a 32 px circle is drawn with its colour index
// clamped to 0..2: a negative index gets the blue circle but the check mark, and an index above 2
// gets the green check.
QPixmap TfInfo::iconPicture(int icon) const
{
    if (icon >= 0 && icon < m_icons.size() && !m_icons.at(icon).isNull())
        return m_icons.at(icon);
    // Fallback drawn icon when the picture archive did not provide one.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colors[] = {QColor(0x1F, 0x4E, 0x8C), QColor(0xF2, 0x6F, 0x00), QColor(0x2E, 0x8B, 0x3D)};
    p.setBrush(colors[std::clamp(icon, 0, 2)]);
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 30, 30);
    p.setPen(QPen(Qt::white, 3));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, icon == 0 ? QStringLiteral("i") : icon == 1 ? QStringLiteral("!") : QStringLiteral("\u2713"));
    return pm;
}

int TfInfo::showInfo(const QString &caption, const QString &text, int icon, int defaultButton,
                     const QString &cancelText, const QString &okText, int width)
{
    // 1. icon
    m_icon->setPixmap(iconPicture(icon));
    // 2. captions and width
    m_ok->setText(okText);
    m_cancel->setText(cancelText);
    // A width of zero or less means 350.
    const int w = width > 0 ? width : 350;
    // 3. buttons
    m_default = nullptr;
    m_ok->setDefault(false);
    m_cancel->setDefault(false);
    const int bw = 90, bh = 26;
    m_ok->resize(bw, bh);
    m_cancel->resize(bw, bh);
    // defaultResult is the result handed to Dialogs as the default.
    int defaultResult = 2;
    if (!okText.isEmpty() && !cancelText.isEmpty()) {
        m_ok->show();
        m_cancel->show();
        // Cancel sits left of OK. For example, at 350 px the gap is (350-180)/3 = 56, so cancel
        // starts at 56 and OK at 202, leaving 58 px to the right.
        const int gap = (w - 2 * bw) / 3;
        m_cancel->move(gap, 7);
        m_ok->move(2 * gap + bw, 7);
        // With both buttons shown, a defaultButton other than 1 or 2 leaves no default, so Enter
        // does nothing and defaultResult stays 2.
        if (defaultButton == 1) { m_default = m_ok; defaultResult = 1; }
        else if (defaultButton == 2) { m_default = m_cancel; defaultResult = 2; }
    } else if (!okText.isEmpty()) {
        m_ok->show();
        m_cancel->hide();
        m_ok->move((w - bw) / 2, 7);
        m_default = m_ok;
        defaultResult = 1;
    } else {
        m_cancel->show();
        m_ok->hide();
        m_cancel->move((w - bw) / 2, 7);
        m_default = m_cancel;
        defaultResult = 2;
    }
    if (m_default)
        m_default->setDefault(true);
    // 4. text and height
    QString shown = text;
    shown.replace('|', '\n');
    m_message->setText(shown);
    // For example, at 350 px the text gets 350-56-12 = 282 px.
    const int labelWidth = w - kIconArea - 12;
    m_lines = wrappedLines(shown, m_message->font(), labelWidth);
    const int letter = QFontMetrics(m_message->font()).boundingRect(QStringLiteral("Ž")).height();
    // The window is at least three lines tall. For example, with 16 px letters and 5 lines, the
    // height is 5*16+60 = 140.
    m_clientHeight = std::max(m_lines, 3) * letter + 60;
    setFixedSize(w, m_clientHeight);
    m_icon->setGeometry(0, 0, kIconArea - 8, m_clientHeight - kPanelHeight);
    m_message->setGeometry(kIconArea, 4, labelWidth, m_clientHeight - kPanelHeight - 8);
    m_panel->setGeometry(0, m_clientHeight - kPanelHeight, w, kPanelHeight);
    // 5. caption and placement
    setWindowTitle(QStringLiteral("   ") + caption);
    // Centres over the parent, or else the active window, when that window is visible; otherwise
    // it centres on the primary screen.
    QWidget *over = parentWidget() ? parentWidget() : QApplication::activeWindow();
    if (over && over->isVisible())
        move(over->geometry().center() - QPoint(w / 2, m_clientHeight / 2));
    else if (QScreen *s = QApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(w / 2, m_clientHeight / 2));
    // 6. run
    Dialogs::Interaction what{QStringLiteral("message"), objectName(), caption, shown, defaultResult};
    const int r = Dialogs::instance().exec(this, what);
    // Any result other than 1 is reported as 2.
    return r == 1 ? 1 : 2;
}

void TfInfo::closeEvent(QCloseEvent *e)
{
    // Only the buttons end the window.
    e->ignore();
}

void TfInfo::keyPressEvent(QKeyEvent *e)
{
    // Enter clicks the default button. Without a default, Enter is swallowed and the window stays
    // open.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (m_default)
            m_default->click();
        return;
    }
    // Escape is swallowed here, and reject() does nothing as well.
    if (e->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(e);
}
