/*
 * A dialog for running one import request by hand: the user picks a type and a file, and Run hands
 * "/TYPE:file" to a FeedImport. The constructor builds the widgets with fixed object names and
 * connects them. prepare fills in the translated texts and clears the last result; openFromMenu
 * calls it before showing the dialog. During the import the sink drives the progress bar and the
 * log. Afterwards the summary label shows the counts or, on failure, the request's error. The
 * confirmFull and afterImport callbacks, when set, are called around the run.
 */
#include "import/tfimport.h"

#include "core/textformat.h"
#include "core/ts.h"
#include "import/feedimport.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

namespace {

// Sets the object name and returns the widget, so creating and naming fit on one line.
template <typename W> W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The order matters: prepare sets the item texts by index 0, 1 and 2 as PI, CI and FI.
const char *const kTypes[] = {"PI", "CI", "FI"};

} // namespace

TfImport::TfImport(TD &td, TS &ts, TtabVal &tabVal, Tcar &car, QWidget *parent)
    : QDialog(parent), m_td(td), m_ts(ts), m_tabVal(tabVal), m_car(car)
{
    setObjectName(QStringLiteral("fImport"));
    resize(640, 460);
    m_typeLabel = named(new QLabel, "lblImportType");
    m_fileLabel = named(new QLabel, "lblImportFile");
    m_type = named(new QComboBox, "edImportType");
    for (const char *t : kTypes)
        m_type->addItem(QString(), QString::fromLatin1(t));
    m_file = named(new QLineEdit, "edImportFile");
    m_choose = named(new QPushButton, "btnImportFile");
    m_run = named(new QPushButton, "btnImportRun");
    m_close = named(new QPushButton, "btnImportClose");
    m_progress = named(new QProgressBar, "prImport");
    m_progressText = named(new QLabel, "lblImportProgress");
    m_log = named(new QPlainTextEdit, "lbImportLog");
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_summary = named(new QLabel, "lblImportSummary");
    m_summary->setWordWrap(true);

    auto *grid = new QGridLayout;
    grid->addWidget(m_typeLabel, 0, 0);
    grid->addWidget(m_type, 0, 1, 1, 2);
    grid->addWidget(m_fileLabel, 1, 0);
    grid->addWidget(m_file, 1, 1);
    grid->addWidget(m_choose, 1, 2);
    grid->setColumnStretch(1, 1);
    auto *progress = new QHBoxLayout;
    progress->addWidget(m_progress, 1);
    progress->addWidget(m_progressText);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_run);
    buttons->addWidget(m_close);
    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addLayout(progress);
    main->addWidget(m_log, 1);
    main->addWidget(m_summary);
    main->addLayout(buttons);

    connect(m_choose, &QPushButton::clicked, this, &TfImport::chooseFile);
    connect(m_run, &QPushButton::clicked, this, [this] { runImport(); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // Run stays disabled while the file field is blank or holds only whitespace.
    connect(m_file, &QLineEdit::textChanged, this, [this](const QString &t) { m_run->setEnabled(!t.trimmed().isEmpty()); });
    m_run->setEnabled(false);
}

void TfImport::prepare()
{
    setWindowTitle(m_ts.getText(QStringLiteral("fImport.Caption")));
    m_typeLabel->setText(m_ts.getText(QStringLiteral("fImport.lblImportType")));
    m_fileLabel->setText(m_ts.getText(QStringLiteral("fImport.lblImportFile")));
    m_type->setItemText(0, m_ts.getText(QStringLiteral("fImport.typePI")));
    m_type->setItemText(1, m_ts.getText(QStringLiteral("fImport.typeCI")));
    m_type->setItemText(2, m_ts.getText(QStringLiteral("fImport.typeFI")));
    m_choose->setText(m_ts.getText(QStringLiteral("fImport.btnImportFile")));
    m_run->setText(m_ts.getText(QStringLiteral("fImport.btnImportRun")));
    m_close->setText(m_ts.getText(QStringLiteral("fImport.btnImportClose")));
    // Clears the previous run's log, summary and progress so that a reopened dialog starts empty.
    m_log->clear();
    m_summary->clear();
    m_progress->setValue(0);
    m_progressText->clear();
}

void TfImport::setRequest(const QString &type, const QString &file)
{
    // A type not among the items leaves the current selection unchanged.
    const int i = m_type->findData(type);
    if (i >= 0)
        m_type->setCurrentIndex(i);
    m_file->setText(file);
}

void TfImport::openFromMenu()
{
    prepare();
    Dialogs::instance().exec(this, {.kind = QStringLiteral("import"), .name = objectName(), .caption = windowTitle(), .text = {}, .defaultResult = 0});
}

void TfImport::chooseFile()
{
    // The chooser opens in the appAdrData folder when no file is entered, otherwise in the entered
    // file's folder.
    const QString start = m_file->text().trimmed().isEmpty() ? m_ts.getSpec(QStringLiteral("appAdrData"))
                                                             : QFileInfo(m_file->text().trimmed()).absolutePath();
    const QString file = Dialogs::instance().openFileName(this, m_ts.getText(QStringLiteral("fImport.chooseCaption")),
                                                          start,
                                                          m_ts.getText(QStringLiteral("fImport.fileFilter")) +
                                                              QStringLiteral(" (*.xml);;* (*)"));
    if (!file.isEmpty())
        m_file->setText(file);
}

QString TfImport::summary(const ImportReport &r) const
{
    // The format text takes nine values in this order: six car counts by result, then photos
    // loaded, photos missing and vehicles marked deleted.
    return fmt(m_ts.getText(QStringLiteral("fImport.Summary")), r.count(CarResult::New), r.count(CarResult::Changed),
               r.count(CarResult::Renewed), r.count(CarResult::Unchanged), r.count(CarResult::Deleted),
               r.count(CarResult::Skipped), r.photosLoaded, r.photosMissing, r.markedDeleted);
}

bool TfImport::runImport()
{
    const QString file = m_file->text().trimmed();
    if (file.isEmpty())
        return false;
    const QString type = m_type->currentData().toString();
    // A full import asks first when confirmFull is set; a refusal returns false before anything
    // changes.
    if (type == QLatin1String("FI") && confirmFull && !confirmFull(m_ts.getText(QStringLiteral("fImport.askFull"))))
        return false;
    m_log->clear();
    m_summary->clear();
    m_run->setEnabled(false);
    // Both buttons stay off during the import, since the progress callback lets the dialog repaint
    // while it runs.
    m_close->setEnabled(false);
    ImportSink sink;
    sink.progress = [this](int bar, const QString &format, int position, int maximum) {
        // Only bar 2, the cars of the request, is shown. The maximum is at least 1 because a
        // QProgressBar whose minimum and maximum are both 0 shows a busy indicator.
        if (bar != 2)
            return;
        m_progress->setMaximum(std::max(1, maximum));
        m_progress->setValue(position);
        m_progressText->setText(fmt(format, position, maximum));
        // User input is excluded, so no click is handled in the middle of the import.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    sink.log = [this](const QString &text, int level) {
        // Each line gets the time and two spaces of indent per level, none for a negative level,
        // so level 2 indents four spaces; each '|' in the text becomes a space.
        m_log->appendPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") +
                               QString(std::max(level, 0) * 2, u' ') + QString(text).replace(u'|', u' '));
    };
    FeedImport import(m_td, m_ts, m_tabVal, m_car, sink);
    const ImportReport report = import.importFeeds({QLatin1Char('/') + type + QLatin1Char(':') + file});
    m_summary->setText(summary(report));
    m_run->setEnabled(true);
    m_close->setEnabled(true);
    const bool ok = report.allRead();
    // When the request was not read and imported, its error replaces the counts in the summary.
    if (!ok && !report.requests.isEmpty())
        m_summary->setText(QString(report.requests.first().error).replace(u'|', u' '));
    // Called whether the import succeeded or not.
    if (afterImport)
        afterImport();
    return ok;
}
