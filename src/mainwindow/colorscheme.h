#pragma once
// The ten colour schemes (setting viewColor) and their application to the program's windows.
#include <QColor>
#include <QString>

struct ColorScheme {
    QColor base;        // window backgrounds, tabs, tool bars, grid titles
    QColor accent;      // selected, hot and pressed states, the order column's title
    QColor panel;       // wizard panels, profile window
    QColor information; // informative fields of the editors

    // Scheme by index 0..9; anything else is scheme 0.
    static ColorScheme byIndex(int index);
    // Index from a setting value; not a number counts as 0.
    static int indexFromSetting(const QString &value);
    // The scheme in force (set by apply).
    static const ColorScheme &current();
    static int currentIndex();
    // Applies the scheme to the whole application.
    static void apply(int index);
};
