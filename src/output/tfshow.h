#pragma once
// The small progress window "Exportuji vozidla": a bar, a caption line and a
// counter line; for the portal's export run also a busy bar and an end button.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TfShow : public QDialog
{
    Q_OBJECT
public:
    explicit TfShow(QWidget *parent = nullptr);

    // Bar position and maximum, caption line iCar; with a counter text ("*"
    // counts as none) the counter line iCarNum shows
    // "<counter> : <position, 3 digits><suffix> / <maximum, 3 digits><suffix>".
    void progressShow(int position, int maximum, const QString &suffix, const QString &caption,
                      const QString &counter);
    QString captionLine() const;
    QString counterLine() const;

    // A long run driven by its own timer (the portal's export): the busy bar
    // advances every 100 ms, the main window is disabled, and the end button
    // pauses runTimer to ask whether to end; Yes enables the main window and
    // closes this window. hideRun() ends it from the run's side.
    void showRun(QTimer *runTimer, QWidget *mainWindow);
    void hideRun();

private:
    void endAsked();

    QProgressBar *m_bar = nullptr;
    QProgressBar *m_busy = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_counter = nullptr;
    QPushButton *m_end = nullptr;
    QTimer *m_busyTimer = nullptr;
    QTimer *m_runTimer = nullptr;
    QWidget *m_mainWindow = nullptr;
};
