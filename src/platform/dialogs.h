#pragma once
// Every modal interaction of the program goes through this service.
//  - Interactive: windows are shown and run as usual.
//  - Scripted (tests): a queue of answers replies instead of a person and
//    everything shown is recorded.
//  - Batch (unattended runs from the scheduler): each window is answered with
//    its default and written to the log folder; nothing is shown.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QFileDialog;
class QWidget;

class Dialogs
{
public:
    enum class Mode { Interactive, Scripted, Batch };

    // What the program is about to show.
    struct Interaction {
        QString kind;        // "message", "login", "editor", "file", "folder", "input", "system" ...
        QString name;        // object name of the window, when there is one
        QString caption;
        QString text;
        int defaultResult = 0; // result a batch run (or an empty script) gives
    };

    // One scripted answer. With drive set, the real dialog runs and drive works
    // it (fill fields, click buttons); without, the dialog is not shown and the
    // answer's result is returned as if the dialog had ended with it.
    struct Answer {
        int result = 1;
        QString value;       // file or folder name, input text
        QStringList values;  // several file names
        std::function<void(QDialog *)> drive;
        QString expectKind;  // when set, a different kind is recorded as unexpected
    };

    // A record of what was shown and how it ended.
    struct Shown {
        QString kind;
        QString name;
        QString caption;
        QString text;
        int result = 0;
        bool scripted = false; // false: the script had no answer for it
    };

    static Dialogs &instance();

    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }
    bool isBatch() const { return m_mode == Mode::Batch; }
    // Folder that receives the batch log (ends with the separator).
    void setLogFolder(const QString &folder) { m_logFolder = folder; }

    // Scripted mode.
    void push(const Answer &answer) { m_answers.append(answer); }
    void pushResult(int result) { Answer a; a.result = result; m_answers.append(a); }
    void pushValue(const QString &value, int result = 1) { Answer a; a.value = value; a.result = result; m_answers.append(a); }
    void pushDrive(std::function<void(QDialog *)> drive) { Answer a; a.drive = std::move(drive); m_answers.append(a); }
    int pending() const { return int(m_answers.size()); }
    const QList<Shown> &shown() const { return m_shown; }
    QList<Shown> shownOfKind(const QString &kind) const;
    void reset();

    // Runs a modal dialog (message window, login, editor ...); returns its result.
    int exec(QDialog *dialog, const Interaction &what);

    // File and folder choosers; empty when cancelled.
    // The open choosers take a filter as Qt writes it ("Zálohy (*.ccz)") or
    // as label/pattern pairs "All (*.gif;*.jpg)|*.gif;*.jpg|...". With no
    // folder given they start in the folder last chosen from, else in the
    // user's pictures folder, and remember the folder of the choice.
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
    QStringList openFileNames(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
    // The open chooser the program shows: Qt's own dialog (a desktop's dialog
    // reads the files it lists), one that never reads a listed file to tell
    // its type and hides the open database's files (platform/fileguard.h).
    QFileDialog *createOpenDialog(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                                  bool many);
    // Qt's name filters for a filter of either form; the patterns match in
    // any letter case ("*.jpg" finds "IMG_1.JPG"), the labels stay as written.
    static QStringList nameFilters(const QString &filter);
    // Where an open chooser given no folder starts.
    QString openStartFolder() const;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
    // A file of one kind: the name returned ends with "." + extension (letter
    // case ignored; appended to any other name), and the chooser adds it to a
    // name typed without extension. The question before replacing a file is
    // about that final name: the chooser does not ask, replace does, and on
    // false the chooser comes again with that name. Empty when cancelled.
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                         const QString &extension, const std::function<bool(const QString &file)> &replace);
    QString existingFolder(QWidget *parent, const QString &caption, const QString &dir);

    // A one-line input box; false when cancelled.
    bool inputText(QWidget *parent, const QString &caption, const QString &label, QString &value);

    // A plain system message box (not the program's own message window).
    void systemMessage(const QString &caption, const QString &text);

    // A line of the program's own log (the start window's log): an unattended
    // run has nobody to read that window, so the line goes to the batch log.
    void logLine(const QString &text);

private:
    Dialogs() = default;
    bool takeAnswer(const Interaction &what, Answer &answer);
    // One run of the save chooser that adds the extension itself and asks nothing.
    QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                           const QString &extension);
    // Scripted and batch runs of a chooser or input box: true with the scripted answer.
    bool answerWithoutWindow(const Interaction &what, Answer &answer);
    void record(const Interaction &what, int result, bool scripted);
    void writeBatchLog(const Interaction &what, int result);
    void appendBatchLog(const QString &line);
    QStringList chooseFiles(QWidget *parent, const QString &caption, const QString &dir, const QString &filter, bool many);
    QString openFolderFor(const QString &dir) const;
    void rememberOpenFolder(const QString &dir, const QString &chosenFile);

    Mode m_mode = Mode::Interactive;
    QString m_logFolder;
    QList<Answer> m_answers;
    QList<Shown> m_shown;
    QString m_mismatch; // kind the last consumed answer expected instead
};
