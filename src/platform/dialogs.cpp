#include "platform/dialogs.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

Dialogs &Dialogs::instance()
{
    static Dialogs dialogs;
    return dialogs;
}

QList<Dialogs::Shown> Dialogs::shownOfKind(const QString &kind) const
{
    QList<Shown> out;
    for (const Shown &s : m_shown)
        if (s.kind == kind)
            out.append(s);
    return out;
}

void Dialogs::reset()
{
    m_answers.clear();
    m_shown.clear();
    m_mismatch.clear();
}

bool Dialogs::takeAnswer(const Interaction &what, Answer &answer)
{
    if (m_answers.isEmpty())
        return false;
    answer = m_answers.takeFirst();
    if (!answer.expectKind.isEmpty() && answer.expectKind != what.kind) {
        // The caller records this interaction as unscripted; mark it there.
        m_mismatch = answer.expectKind;
        return false;
    }
    return true;
}

void Dialogs::record(const Interaction &what, int result, bool scripted)
{
    QString text = what.text;
    if (!m_mismatch.isEmpty()) {
        text += QStringLiteral(" [expected %1]").arg(m_mismatch);
        m_mismatch.clear();
    }
    m_shown.append(Shown{what.kind, what.name, what.caption, text, result, scripted});
}

void Dialogs::writeBatchLog(const Interaction &what, int result)
{
    QString text = what.text;
    text.replace('\n', QStringLiteral(" | "));
    appendBatchLog(QStringLiteral("%1  %2: %3  -> %4").arg(what.kind, what.caption, text).arg(result));
}

void Dialogs::logLine(const QString &text)
{
    if (isBatch())
        appendBatchLog(QStringLiteral("log  ") + text.trimmed());
}

void Dialogs::appendBatchLog(const QString &line)
{
    if (m_logFolder.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    QFile f(paths::folder(m_logFolder) + QStringLiteral("batch-") + now.toString(QStringLiteral("yyMMdd")) + QStringLiteral(".log"));
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;
    f.write((now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("  ") + line + '\n').toUtf8());
}

int Dialogs::exec(QDialog *dialog, const Interaction &what)
{
    switch (m_mode) {
    case Mode::Interactive:
        return dialog ? dialog->exec() : what.defaultResult;
    case Mode::Batch:
        record(what, what.defaultResult, false);
        writeBatchLog(what, what.defaultResult);
        return what.defaultResult;
    case Mode::Scripted:
        break;
    }
    Answer answer;
    if (!takeAnswer(what, answer)) {
        record(what, what.defaultResult, false);
        return what.defaultResult;
    }
    if (!answer.drive || !dialog) {
        record(what, answer.result, true);
        return answer.result;
    }
    // Let the dialog run for real and work it from inside its own event loop.
    QPointer<QDialog> guard(dialog);
    auto drive = answer.drive;
    QTimer::singleShot(0, dialog, [guard, drive] {
        if (!guard)
            return;
        drive(guard);
        // A driver that left the dialog open gets it closed as cancelled so a test never hangs.
        if (guard && guard->isVisible())
            guard->done(QDialog::Rejected);
    });
    const int result = dialog->exec();
    record(what, result, true);
    return result;
}

bool Dialogs::answerWithoutWindow(const Interaction &what, Answer &answer)
{
    if (m_mode == Mode::Scripted && takeAnswer(what, answer)) {
        record(what, answer.result, true);
        return true;
    }
    record(what, 0, false);
    if (m_mode == Mode::Batch)
        writeBatchLog(what, 0);
    return false;
}

QString Dialogs::openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (m_mode == Mode::Interactive)
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    Answer a;
    return answerWithoutWindow({QStringLiteral("file"), {}, caption, dir, 0}, a) ? a.value : QString();
}

QStringList Dialogs::openFileNames(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (m_mode == Mode::Interactive)
        return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
    Answer a;
    if (!answerWithoutWindow({QStringLiteral("files"), {}, caption, dir, 0}, a))
        return {};
    return a.values.isEmpty() && !a.value.isEmpty() ? QStringList{a.value} : a.values;
}

QString Dialogs::saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (m_mode == Mode::Interactive)
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    Answer a;
    return answerWithoutWindow({QStringLiteral("save"), {}, caption, dir, 0}, a) ? a.value : QString();
}

QString Dialogs::chooseSaveFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                                const QString &extension)
{
    const Interaction what{QStringLiteral("save"), QStringLiteral("saveChooser"), caption, dir, 0};
    const bool driven = m_mode == Mode::Scripted && !m_answers.isEmpty() && m_answers.first().drive;
    if (m_mode != Mode::Interactive && !driven) {
        Answer a;
        return answerWithoutWindow(what, a) ? a.value : QString();
    }
    QFileDialog chooser(parent, caption, dir, filter);
    chooser.setObjectName(what.name);
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setFileMode(QFileDialog::AnyFile);
    chooser.setDefaultSuffix(extension);
    // Qt's own dialog puts the extension on a typed name; a desktop's dialog
    // may not. The question comes after that, from saveFileName.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setOption(QFileDialog::DontConfirmOverwrite);
    if (exec(&chooser, what) != QDialog::Accepted)
        return {};
    return chooser.selectedFiles().value(0);
}

QString Dialogs::saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                              const QString &extension, const std::function<bool(const QString &file)> &replace)
{
    QString start = dir;
    for (;;) {
        QString file = chooseSaveFile(parent, caption, start, filter, extension);
        if (file.isEmpty())
            return {};
        if (!file.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
            file += QLatin1Char('.') + extension;
        if (!QFileInfo::exists(file) || !replace || replace(file))
            return file;
        start = file;
    }
}

QString Dialogs::existingFolder(QWidget *parent, const QString &caption, const QString &dir)
{
    if (m_mode == Mode::Interactive)
        return QFileDialog::getExistingDirectory(parent, caption, dir);
    Answer a;
    return answerWithoutWindow({QStringLiteral("folder"), {}, caption, dir, 0}, a) ? a.value : QString();
}

bool Dialogs::inputText(QWidget *parent, const QString &caption, const QString &label, QString &value)
{
    if (m_mode == Mode::Interactive) {
        bool ok = false;
        const QString v = QInputDialog::getText(parent, caption, label, QLineEdit::Normal, value, &ok);
        if (ok)
            value = v;
        return ok;
    }
    Answer a;
    if (!answerWithoutWindow({QStringLiteral("input"), {}, caption, label, 0}, a) || a.result != 1)
        return false;
    value = a.value;
    return true;
}

void Dialogs::systemMessage(const QString &caption, const QString &text)
{
    Interaction what{QStringLiteral("system"), {}, caption, text, 1};
    if (m_mode == Mode::Interactive) {
        QMessageBox::information(nullptr, caption, text);
        return;
    }
    Answer a;
    if (m_mode == Mode::Scripted && !m_answers.isEmpty() && m_answers.first().expectKind == what.kind) {
        takeAnswer(what, a);
        record(what, 1, true);
        return;
    }
    record(what, 1, false);
    if (m_mode == Mode::Batch)
        writeBatchLog(what, 1);
}
