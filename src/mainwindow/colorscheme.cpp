/*
 * Holds the ten colour schemes and the one in force, and applies a scheme to the whole
 * application. byIndex turns a table row into a ColorScheme, and indexFromSetting turns a stored
 * setting into a valid index. apply stores the index and scheme in file-level state, which current
 * and currentIndex then return. It also writes the base, accent and information colours into the
 * application palette and builds one style sheet from the base and accent colours.
 */
#include "mainwindow/colorscheme.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace {
// One row per scheme index, four RGB values in the field order of ColorScheme: base, accent,
// panel, information.
const unsigned kSchemes[10][4] = {
    {0xFCE6A4, 0xF26F00, 0xDEE9FF, 0xF2F6FF},
    {0xDEE8F7, 0x82A6DA, 0xFCEDC0, 0xFFF9E5},
    {0xECE9D8, 0xB4B4B4, 0xDEE9FF, 0xF2F6FF},
    {0xA5DBE8, 0x4DC1DE, 0xDEE9FF, 0xF2F6FF},
    {0xE0FAAD, 0xA3D442, 0xDEE9FF, 0xF2F6FF},
    {0xFFC9DC, 0xFA78A5, 0xDEE9FF, 0xF2F6FF},
    {0xF5CD42, 0xF26F00, 0xDEE9FF, 0xF2F6FF},
    {0xFFAF54, 0xD66F00, 0xDEE9FF, 0xF2F6FF},
    {0xC0C0C0, 0x909090, 0xDEE9FF, 0xF2F6FF},
    {0xFACEAD, 0x909090, 0xDEE9FF, 0xF2F6FF},
};
// The index and scheme in force; both change only in apply, always together.
int g_current = 0;
ColorScheme g_scheme = ColorScheme::byIndex(0);
} // namespace

ColorScheme ColorScheme::byIndex(int index)
{
    // Out-of-range indexes fall back to scheme 0, so the table is never read past its ten rows.
    if (index < 0 || index > 9)
        index = 0;
    const unsigned *c = kSchemes[index];
    return {QColor::fromRgb(c[0]), QColor::fromRgb(c[1]), QColor::fromRgb(c[2]), QColor::fromRgb(c[3])};
}

int ColorScheme::indexFromSetting(const QString &value)
{
    // Surrounding spaces are ignored: " 3 " gives 3, while "12", "-1" and "abc" all give 0.
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    return ok && n >= 0 && n <= 9 ? n : 0;
}

const ColorScheme &ColorScheme::current()
{
    return g_scheme;
}

int ColorScheme::currentIndex()
{
    return g_current;
}

void ColorScheme::apply(int index)
{
    // The same clamp as byIndex, so g_current always holds 0..9.
    index = (index < 0 || index > 9) ? 0 : index;
    // Re-styling every window costs about 0.1 s: the start applies the default
    // scheme and then the stored one, which usually is the same.
    if (index == g_current && !qApp->styleSheet().isEmpty())
        return;
    // The index is stored before the palette and style sheet are set, so current() already returns
    // the new scheme while they are being applied.
    g_current = index;
    g_scheme = byIndex(g_current);
    // Starting from the application's palette keeps every role not set here unchanged.
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Window, g_scheme.base);
    pal.setColor(QPalette::Button, g_scheme.base);
    pal.setColor(QPalette::Highlight, g_scheme.accent);
    pal.setColor(QPalette::AlternateBase, g_scheme.information);
    pal.setColor(QPalette::ToolTipBase, g_scheme.information);
    QApplication::setPalette(pal);
    // Colour names in "#rrggbb" form fill the %1 (base) and %2 (accent) places of the style sheet
    // below.
    const QString base = g_scheme.base.name();
    const QString accent = g_scheme.accent.name();
    // Tool bars, menus, tabs and styled buttons follow the scheme.
    qApp->setStyleSheet(QStringLiteral(
        "QMenuBar, QToolBar, QStatusBar { background: %1; }"
        "QMenuBar::item:selected, QMenu::item:selected { background: %2; color: white; }"
        "QTabBar::tab { background: %1; padding: 4px 10px; border: 1px solid #a0a0a0; border-bottom: none; }"
        "QTabBar::tab:selected { background: %2; color: white; }"
        "QTabBar::tab:hover { background: %2; }"
        "QHeaderView::section { background: %1; }"
        "QToolButton[btnStyle=\"btnStyle\"], QPushButton[btnStyle=\"btnStyle\"] { background: %1; border: 1px solid #909090; border-radius: 3px; padding: 3px 8px; }"
        "QToolButton[btnStyle=\"btnStyle2\"], QPushButton[btnStyle=\"btnStyle2\"] { background: %1; border: 1px solid #909090; border-radius: 2px; padding: 1px 4px; }"
        "QToolButton[btnStyle]:hover, QPushButton[btnStyle]:hover { background: %2; color: white; }"
        "QToolButton[btnStyle]:pressed, QPushButton[btnStyle]:pressed, QToolButton[btnStyle]:checked { background: %2; color: white; }"
        // The button with the keyboard's focus: a frame in the accent colour, the size kept.
        "QToolButton[btnStyle=\"btnStyle\"]:focus, QPushButton[btnStyle=\"btnStyle\"]:focus { border: 2px solid %2; padding: 2px 7px; }"
        "QToolButton[btnStyle=\"btnStyle2\"]:focus, QPushButton[btnStyle=\"btnStyle2\"]:focus { border: 2px solid %2; padding: 0px 3px; }"
        "QToolButton#frBtnNews, QToolButton#frBtnCars, QToolButton#frBtnParts, QToolButton#frBtnLogin,"
        "QToolButton#frBtnProfil, QToolButton#frBtnAkt, QToolButton#frBtnRedakce { border: none; padding: 2px 6px; }"
        "QToolButton#frBtnNews:hover, QToolButton#frBtnCars:hover, QToolButton#frBtnParts:hover, QToolButton#frBtnLogin:hover,"
        "QToolButton#frBtnProfil:hover, QToolButton#frBtnAkt:hover, QToolButton#frBtnRedakce:hover { background: %2; color: white; border-radius: 4px; }"
        "QToolButton#frBtnNews:checked, QToolButton#frBtnCars:checked, QToolButton#frBtnParts:checked { background: %2; color: white; border-radius: 4px; }"
        "QToolButton#frBtnNews:focus, QToolButton#frBtnCars:focus, QToolButton#frBtnParts:focus, QToolButton#frBtnLogin:focus,"
        "QToolButton#frBtnProfil:focus, QToolButton#frBtnAkt:focus, QToolButton#frBtnRedakce:focus { border: 1px solid %2; border-radius: 4px; padding: 1px 5px; }"
        ).arg(base, accent));
}
