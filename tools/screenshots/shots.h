#pragma once
// What every picture of the screenshot program needs: time for the windows
// to draw, and a window written to a PNG file with a line saying so.
class QString;
class QWidget;

namespace shots {
// Processes events for the given milliseconds (timers, deferred layout, repaints).
void waitMs(int ms);
// Writes the window as drawn; false (with a message) when it is not shown or not written.
bool save(QWidget *w, const QString &file);
} // namespace shots
