/*
 * Implements the Dialogs singleton that every modal window, file chooser, input box and system
 * message passes through. Each entry point branches on m_mode. Interactive runs show the real
 * window. Scripted and batch runs go through exec or answerWithoutWindow: these take answers from
 * the m_answers queue via takeAnswer and append a Shown entry via record. Batch runs also write
 * each interaction to a daily log file. The open choosers build their own QFileDialog, which never
 * reads a listed file and hides the guarded database files, and keep the last folder in QSettings.
 */
#include "platform/dialogs.h"
#include "platform/paths.h"

#include "platform/fileguard.h"

#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTimer>

Dialogs &Dialogs::instance()
{
    // A function-local static: built on the first call, and every later call returns the same
    // object.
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

// Empties the scripted state only; mode and log folder keep their values.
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
    // The answer leaves the queue even when its expected kind does not match, so a mismatch uses
    // that answer up and the interaction falls back to its default.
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
        // An answer expecting "file" but taken by a "message" records the message text with "
        // [expected file]" appended. The mark is then cleared, so it tags only this one record.
        text += QStringLiteral(" [expected %1]").arg(m_mismatch);
        m_mismatch.clear();
    }
    m_shown.append(Shown{what.kind, what.name, what.caption, text, result, scripted});
}

void Dialogs::writeBatchLog(const Interaction &what, int result)
{
    QString text = what.text;
    // Newlines become " | " so that each interaction stays a single log line.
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
    // With no log folder set, batch lines are dropped.
    if (m_logFolder.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // One file per day, named after the current date as yyMMdd; later lines of the same day are
    // appended to it.
    QFile f(paths::folder(m_logFolder) + QStringLiteral("batch-") + now.toString(QStringLiteral("yyMMdd")) + QStringLiteral(".log"));
    // A file that cannot be opened loses the line silently.
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;
    f.write((now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("  ") + line + '\n').toUtf8());
}

int Dialogs::exec(QDialog *dialog, const Interaction &what)
{
    switch (m_mode) {
    case Mode::Interactive:
        // With no dialog to run, an interactive call returns the default result.
        return dialog ? dialog->exec() : what.defaultResult;
    case Mode::Batch:
        record(what, what.defaultResult, false);
        writeBatchLog(what, what.defaultResult);
        return what.defaultResult;
    case Mode::Scripted:
        break;
    }
    Answer answer;
    // An empty queue or a mismatched answer gives the default result, recorded as unscripted.
    if (!takeAnswer(what, answer)) {
        record(what, what.defaultResult, false);
        return what.defaultResult;
    }
    // An answer without a driver, or a call with no dialog to drive, returns the scripted result
    // without showing anything.
    if (!answer.drive || !dialog) {
        record(what, answer.result, true);
        return answer.result;
    }
    // Let the dialog run for real and work it from inside its own event loop.
    QPointer<QDialog> guard(dialog);
    auto drive = answer.drive;
    // A zero-delay timer fires once exec below has started the dialog's event loop. Having the
    // dialog as its context drops the timer if the dialog is destroyed first.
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
    // Only scripted mode takes from the queue; batch mode never consumes answers.
    if (m_mode == Mode::Scripted && takeAnswer(what, answer)) {
        record(what, answer.result, true);
        return true;
    }
    // The fallback is recorded with result 0 as unscripted; in batch mode it is also logged.
    record(what, 0, false);
    if (m_mode == Mode::Batch)
        writeBatchLog(what, 0);
    return false;
}

namespace {

// Icons and type names by the file name alone. Qt's own provider guesses the
// type of a file without a known extension from its first bytes, and opening
// "Motrix.dll" to read them would drop the database's locks.
class NameOnlyIconProvider : public QFileIconProvider
{
public:
    // The icon-type overload passes straight through, since it names no file.
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo &info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::icon(info.isDir() ? Folder : File);
        // MatchExtension decides by the name alone, so the file is never opened.
        const QMimeType mime = m_mimes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        // Tries the theme icon for the type, then its generic icon, then the plain file icon.
        return QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName(), QFileIconProvider::icon(File)));
    }
    QString type(const QFileInfo &info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info);
        const QMimeType mime = m_mimes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    QMimeDatabase m_mimes;
};

// Leaves the open database and its companions out of every listing.
class GuardedFilesHidden : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        // With a source that is not a QFileSystemModel, every row is accepted.
        return !files || !fileguard::isGuarded(files->filePath(files->index(row, 0, parent)));
    }
};

// "*.jpg" -> "*.[jJ][pP][gG]": the dialog compares names case-sensitively.
QString anyCase(const QString &pattern)
{
    QString out;
    for (const QChar c : pattern) {
        // Characters without two case forms, such as digits, "*" and ".", are copied unchanged.
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

QString patternList(const QString &patterns)
{
    QStringList out;
    // Splits on semicolons and whitespace: "*.gif;*.jpg" becomes "*.[gG][iI][fF] *.[jJ][pP][gG]".
    for (const QString &p : patterns.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts))
        out << anyCase(p);
    return out.join(QLatin1Char(' '));
}

const char kOpenFolderKey[] = "Local/openFolder";

} // namespace

QStringList Dialogs::nameFilters(const QString &filter)
{
    QStringList out;
    if (filter.contains(QLatin1Char('|'))) {
        // Label and patterns in turn. The dialog shows the label as written
        // (its details hidden) and takes the patterns from the last brackets.
        const QStringList parts = filter.split(QLatin1Char('|'));
        // Walks the parts two at a time; an odd final part (a label with no patterns) is dropped.
        for (int i = 0; i + 1 < parts.size(); i += 2)
            out << parts.at(i).trimmed() + QStringLiteral(" (") + patternList(parts.at(i + 1)) + QLatin1Char(')');
        return out;
    }
    // The greedy first group leaves the last bracketed part to the second: "Zálohy (*.ccz)" gives
    // "Zálohy (*.[cC][cC][zZ])".
    static const QRegularExpression withPatterns(QStringLiteral("^(.*)\\(([^()]*)\\)\\s*$"));
    for (const QString &f : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = withPatterns.match(f);
        if (m.hasMatch())
            out << m.captured(1).trimmed() + QStringLiteral(" (") + patternList(m.captured(2)) + QLatin1Char(')');
        else
            out << f;
    }
    return out;
}

QString Dialogs::openStartFolder() const
{
    const QString last = QSettings().value(QLatin1String(kOpenFolderKey)).toString();
    // A remembered folder that no longer exists is skipped.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

QString Dialogs::openFolderFor(const QString &dir) const
{
    return dir.isEmpty() ? openStartFolder() : dir;
}

void Dialogs::rememberOpenFolder(const QString &dir, const QString &chosenFile)
{
    // Only the choosers that leave the folder to the user remember it; one
    // that starts in a folder of its own (the backups) keeps starting there.
    if (dir.isEmpty() && !chosenFile.isEmpty())
        QSettings().setValue(QLatin1String(kOpenFolderKey), QFileInfo(chosenFile).absolutePath());
}

QFileDialog *Dialogs::createOpenDialog(QWidget *parent, const QString &caption, const QString &dir,
                                       const QString &filter, bool many)
{
    // The dialog starts listing the folder it is made with at once: it is
    // made on the file system's root and sent to its folder only when the
    // quiet icons and the hiding are in place.
    auto *dialog = new QFileDialog(parent, caption, QDir::rootPath());
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::DontUseCustomDirectoryIcons);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    // The dialog does not take ownership of the icon provider; the destroyed connection below
    // deletes it.
    dialog->setIconProvider(new NameOnlyIconProvider); // deleted with the dialog, below
    // The proxy is parented to the dialog and dies with it.
    dialog->setProxyModel(new GuardedFilesHidden(dialog));
    dialog->setDirectory(openFolderFor(dir));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    const QStringList filters = nameFilters(filter);
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    // The lambda captures the provider pointer by value and deletes it when the dialog is
    // destroyed.
    QObject::connect(dialog, &QObject::destroyed, [provider = dialog->iconProvider()] { delete provider; });
    return dialog;
}

QStringList Dialogs::chooseFiles(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                                 bool many)
{
    QStringList chosen;
    if (m_mode == Mode::Interactive) {
        QFileDialog *dialog = createOpenDialog(parent, caption, dir, filter, many);
        if (dialog->exec() == QDialog::Accepted)
            chosen = dialog->selectedFiles();
        // The dialog is deleted as soon as its selection has been read.
        delete dialog;
        // A name typed into the box reaches what the listing hides.
        chosen.removeIf([](const QString &file) { return fileguard::isGuarded(file); });
    } else {
        Answer a;
        const QString kind = many ? QStringLiteral("files") : QStringLiteral("file");
        // The start folder goes in as the interaction's text, so a test can check where the
        // chooser would have opened.
        if (answerWithoutWindow({kind, {}, caption, openFolderFor(dir), 0}, a))
            chosen = a.values.isEmpty() || !many ? QStringList{a.value} : a.values;
        // Empty names are removed, so a scripted answer without a value gives an empty list, the
        // same as a cancel.
        chosen.removeAll(QString());
    }
    // The folder is remembered only when something was chosen.
    if (!chosen.isEmpty())
        rememberOpenFolder(dir, chosen.first());
    return chosen;
}

QString Dialogs::openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return chooseFiles(parent, caption, dir, filter, false).value(0);
}

QStringList Dialogs::openFileNames(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return chooseFiles(parent, caption, dir, filter, true);
}

QString Dialogs::saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    // Interactive runs use Qt's static save dialog as it is; this overload adds no extension and
    // asks no question itself.
    if (m_mode == Mode::Interactive)
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    Answer a;
    return answerWithoutWindow({QStringLiteral("save"), {}, caption, dir, 0}, a) ? a.value : QString();
}

QString Dialogs::chooseSaveFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                                const QString &extension)
{
    const Interaction what{QStringLiteral("save"), QStringLiteral("saveChooser"), caption, dir, 0};
    // The real chooser runs outside interactive mode only when the next queued answer has a
    // driver; then it goes through exec so that the driver can fill it in.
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
    // Overwrite is not confirmed here, because saveFileName asks about the final name through
    // replace.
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
        // "report" with extension "pdf" becomes "report.pdf"; "x.PDF" is kept as it is.
        if (!file.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
            file += QLatin1Char('.') + extension;
        // Without a replace callback, an existing file is overwritten without asking.
        if (!QFileInfo::exists(file) || !replace || replace(file))
            return file;
        // After a refusal, the chooser reopens on the refused file.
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
    // A scripted answer counts as OK only when its result is 1; any other result acts as a cancel.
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
    // A queued answer is taken only when it expects "system", so an unscripted message box does
    // not use up an answer meant for a later dialog.
    if (m_mode == Mode::Scripted && !m_answers.isEmpty() && m_answers.first().expectKind == what.kind) {
        takeAnswer(what, a);
        record(what, 1, true);
        return;
    }
    // Otherwise it is recorded as unscripted with result 1, and logged in batch mode.
    record(what, 1, false);
    if (m_mode == Mode::Batch)
        writeBatchLog(what, 1);
}
