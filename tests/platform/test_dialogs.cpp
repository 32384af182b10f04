// The dialog service: scripted answers for tests, real dialogs driven from
// a script, and the unattended (batch) log.
#include "platform/dialogs.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The fixture runs each test against the shared Dialogs instance, in scripted mode and with an
// empty script.
class DialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clearing the script first means answers pushed by an earlier test cannot be consumed
        // here.
        Dialogs::instance().reset();
        Dialogs::instance().setMode(Dialogs::Mode::Scripted);
    }
    void TearDown() override
    {
        // Undoing the batch mode and log folder a test may set keeps later tests from writing
        // logs.
        Dialogs::instance().setMode(Dialogs::Mode::Scripted);
        Dialogs::instance().setLogFolder(QString());
        Dialogs::instance().reset();
    }

    // defaultResult is what exec returns when no scripted answer applies to the message.
    static Dialogs::Interaction message(const QString &text, int defaultResult = 1)
    {
        return {QStringLiteral("message"), QStringLiteral("TfInfo"), QStringLiteral("Motrix"), text, defaultResult};
    }

    Dialogs &d = Dialogs::instance();
};

// A small real dialog with one line edit, as an editor window would have.
class NameDialog : public QDialog
{
public:
    // Driver callbacks find the dialog and its edit by these object names.
    NameDialog()
    {
        setObjectName(QStringLiteral("TfName"));
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("eName"));
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(edit);
        layout->addWidget(buttons);
    }
    QLineEdit *edit;
};

TEST_F(DialogsTest, ScriptAnswersInOrderAndRecordsWhatWasShown)
{
    // Answers are queued in push order, and each dialog takes the next one, whether that is a
    // result or a value.
    d.pushResult(7);
    d.pushValue(QStringLiteral("/tmp/a.xml"));
    d.pushResult(2);
    EXPECT_EQ(d.pending(), 3);

    EXPECT_EQ(d.exec(nullptr, message(QStringLiteral("first"))), 7);
    EXPECT_EQ(d.openFileName(nullptr, QStringLiteral("Import"), QStringLiteral("/tmp"), QStringLiteral("*.xml")),
              QStringLiteral("/tmp/a.xml"));
    EXPECT_EQ(d.exec(nullptr, message(QStringLiteral("third"))), 2);
    EXPECT_EQ(d.pending(), 0);

    // Nothing left: the default result, recorded as not scripted.
    EXPECT_EQ(d.exec(nullptr, message(QStringLiteral("fourth"), 6)), 6);

    // The record keeps every dialog, scripted or not, with its kind, name, caption, text, result
    // and whether an answer came from the script.
    const auto &shown = d.shown();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0].text, QStringLiteral("first"));
    EXPECT_EQ(shown[0].name, QStringLiteral("TfInfo"));
    EXPECT_EQ(shown[0].result, 7);
    EXPECT_TRUE(shown[0].scripted);
    EXPECT_EQ(shown[1].kind, QStringLiteral("file"));
    EXPECT_EQ(shown[1].caption, QStringLiteral("Import"));
    EXPECT_EQ(shown[3].result, 6);
    EXPECT_FALSE(shown[3].scripted);
    // Three of the four were messages; the file chooser is recorded with kind "file".
    EXPECT_EQ(d.shownOfKind(QStringLiteral("message")).size(), 3);
}

TEST_F(DialogsTest, AnswerForAnotherKindIsRecordedOnceAsUnexpected)
{
    // expectKind ties this answer to one kind of dialog.
    Dialogs::Answer a;
    a.result = 5;
    a.expectKind = QStringLiteral("login");
    d.push(a);
    // A message meets an answer meant for a login, so it returns its default 1 instead of 5. The
    // answer is still taken off the queue.
    EXPECT_EQ(d.exec(nullptr, message(QStringLiteral("hello"), 1)), 1);
    ASSERT_EQ(d.shown().size(), 1);
    EXPECT_FALSE(d.shown()[0].scripted);
    // The single record is marked as not scripted, and its text names the kind that was expected.
    EXPECT_TRUE(d.shown()[0].text.contains(QStringLiteral("expected login")));
    EXPECT_EQ(d.pending(), 0);
}

TEST_F(DialogsTest, InputTextTakesValueOnlyWhenAccepted)
{
    // The second argument is the dialog result: 1 accepts the value, 0 cancels.
    d.pushValue(QStringLiteral("ABC123"), 1);
    d.pushValue(QStringLiteral("ignored"), 0);
    QString value = QStringLiteral("old");
    EXPECT_TRUE(d.inputText(nullptr, QStringLiteral("VIN"), QStringLiteral("Zadejte"), value));
    EXPECT_EQ(value, QStringLiteral("ABC123"));
    // A cancelled input returns false and leaves the previous value in place.
    EXPECT_FALSE(d.inputText(nullptr, QStringLiteral("VIN"), QStringLiteral("Zadejte"), value));
    EXPECT_EQ(value, QStringLiteral("ABC123"));
}

TEST_F(DialogsTest, DriveRunsTheRealDialog)
{
    NameDialog dialog;
    // The drive callback receives the real dialog while it is shown, so it can fill it in and
    // close it like a user would.
    d.pushDrive([](QDialog *dlg) {
        auto *edit = dlg->findChild<QLineEdit *>(QStringLiteral("eName"));
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(dlg->isVisible());
        edit->setText(QStringLiteral("Škoda Octavia"));
        dlg->accept();
    });
    Dialogs::Interaction what{QStringLiteral("editor"), dialog.objectName(), QStringLiteral("Vůz"), {}, 0};
    // exec returns the dialog's own result, here the driver's accept, and the text the driver
    // typed stays in the edit.
    EXPECT_EQ(d.exec(&dialog, what), int(QDialog::Accepted));
    EXPECT_EQ(dialog.edit->text(), QStringLiteral("Škoda Octavia"));
    ASSERT_EQ(d.shown().size(), 1);
    EXPECT_TRUE(d.shown()[0].scripted);
    EXPECT_EQ(d.shown()[0].result, int(QDialog::Accepted));
}

TEST_F(DialogsTest, TheSaveChooserPutsTheExtensionOnBeforeTheReplaceQuestion)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath(QStringLiteral("list.pdf"));
    ASSERT_TRUE(QFile(existing).open(QIODevice::WriteOnly));
    struct Case {
        const char *typed;
        bool replace;       // the answer to the question
        const char *result; // under dir; empty: nothing chosen
    };
    // Only typed names starting with "list" hit the file created above, so only they bring the
    // replace question. "novy.PDF" keeps its extension, since the extension is compared without
    // case, while "novy.txt" gets ".pdf" added.
    const Case cases[] = {
        {"list", true, "list.pdf"},
        {"list", false, ""},    // the chooser comes again; the driver of the second one cancels
        {"list.pdf", true, "list.pdf"},
        {"novy", false, "novy.pdf"},
        {"novy.PDF", false, "novy.PDF"},
        {"novy.txt", false, "novy.txt.pdf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts a fresh script: the first driver types a name and accepts, and the
        // second cancels the chooser if it is shown again.
        d.reset();
        bool chooserAsked = false;
        d.pushDrive([&](QDialog *dlg) {
            auto *chooser = qobject_cast<QFileDialog *>(dlg);
            ASSERT_NE(chooser, nullptr);
            // A question of the chooser itself would open over it: note it and close it.
            QTimer::singleShot(300, dlg, [&chooserAsked, dlg] {
                if (QWidget *box = QApplication::activeModalWidget(); box && box != dlg) {
                    chooserAsked = true;
                    box->close();
                }
            });
            chooser->selectFile(QString::fromUtf8(c.typed));
            dlg->accept(); // QFileDialog::accept, which puts the extension on
        });
        // This second driver runs only when the replace answer is no and the chooser comes back;
        // otherwise the next reset clears it.
        d.pushDrive([](QDialog *dlg) { dlg->reject(); });
        QStringList asked;
        // The callback records each name the question is asked about and answers with the case's
        // replace flag.
        const QString file = d.saveFileName(nullptr, QStringLiteral("PDF"), dir.path(), QStringLiteral("PDF (*.pdf)"),
                                            QStringLiteral("pdf"), [&](const QString &name) {
                                                asked << name;
                                                return c.replace;
                                            });
        EXPECT_FALSE(chooserAsked) << "the chooser asked about the name without its extension";
        EXPECT_EQ(file, *c.result ? dir.filePath(QString::fromUtf8(c.result)) : QString());
        const bool exists = QString::fromUtf8(c.typed).startsWith(QStringLiteral("list"), Qt::CaseInsensitive);
        // The question is asked once, about the full path with the extension, including when it is
        // answered no.
        EXPECT_EQ(asked, exists ? QStringList{dir.filePath(QString::fromUtf8(*c.result ? c.result : "list.pdf"))}
                                : QStringList());
    }
}

TEST_F(DialogsTest, DriverThatLeavesDialogOpenEndsAsCancelled)
{
    NameDialog dialog;
    // The driver fills in the edit but neither accepts nor rejects the dialog.
    d.pushDrive([](QDialog *dlg) { static_cast<NameDialog *>(dlg)->edit->setText(QStringLiteral("x")); });
    Dialogs::Interaction what{QStringLiteral("editor"), dialog.objectName(), {}, {}, 1};
    // A dialog the driver leaves open ends as Rejected, not with the Interaction's default of 1.
    EXPECT_EQ(d.exec(&dialog, what), int(QDialog::Rejected));
}

TEST_F(DialogsTest, BatchAnswersWithDefaultAndWritesLog)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // In batch mode no dialog is shown: each one answers with its default and writes a line to the
    // log.
    d.setMode(Dialogs::Mode::Batch);
    d.setLogFolder(dir.path()); // without the trailing separator on purpose
    d.pushResult(9);            // a script is ignored in batch mode

    // A line break in the text becomes " | " in the log, and the line ends with "-> " followed by
    // the result.
    EXPECT_EQ(d.exec(nullptr, message(QStringLiteral("Import hotov\nřádek 2"), 3)), 3);
    // A file chooser in batch mode returns an empty name.
    EXPECT_TRUE(d.openFileName(nullptr, QStringLiteral("Soubor"), {}, {}).isEmpty());

    // The log is named "batch-" plus today's date as yyMMdd plus ".log", inside the log folder,
    // even though that folder was given without a trailing separator.
    QFile log(dir.filePath(QStringLiteral("batch-") + QDate::currentDate().toString(QStringLiteral("yyMMdd"))
                           + QStringLiteral(".log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Import hotov | řádek 2")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("-> 3")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Soubor")));
    // The scripted answer is still queued, because batch mode does not consume it.
    EXPECT_EQ(d.pending(), 1);
}

} // namespace
