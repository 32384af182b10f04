// The open-file chooser: what it lists for the photo filter, where it
// starts, that it hides the open database, and Qt's texts in Czech.
#include "platform/dialogs.h"
#include "platform/fileguard.h"
#include "platform/qttranslations.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The photo page's filter, as the program passes it.
const QString kPhotoFilter = QStringLiteral(
    "All (*.gif;*.jpg;*.jpeg;*.bmp)|*.gif;*.jpg;*.jpeg;*.bmp|CompuServe GIF Image (*.gif)|*.gif|"
    "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp");

// Each test gets a fresh temporary folder and clears the remembered open folder and the Dialogs
// singleton before and after, so no test depends on what an earlier one chose.
class FileChooser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The pictures use different letter cases of their extensions, so the filter must match
        // regardless of case; notes.txt can only appear with no filter, and the last two names
        // stand for an open database and its companion file.
        for (const char *name : {"a.jpg", "B.JPG", "c.Gif", "d.bmp", "e.JPEG", "notes.txt", "Motrix.dll", "Motrix.dll-wal"}) {
            QFile f(m_dir.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        // Marking the file as protected is what the chooser is expected to hide; TearDown releases
        // it, so a test that releases it itself must protect it again before ending.
        fileguard::protect(m_dir.filePath(QStringLiteral("Motrix.dll")));
        // Without a remembered folder the next chooser falls back to its default start, which the
        // start-folder test relies on.
        QSettings().remove(QStringLiteral("Local/openFolder"));
        Dialogs::instance().reset();
    }
    void TearDown() override
    {
        fileguard::release(m_dir.filePath(QStringLiteral("Motrix.dll")));
        QSettings().remove(QStringLiteral("Local/openFolder"));
        Dialogs::instance().reset();
    }

    // The chooser on the test folder, its listing complete.
    std::unique_ptr<QFileDialog> openOnFolder(const QString &filter)
    {
        // The caller owns the returned dialog through the unique_ptr, so it is destroyed at the
        // end of each test.
        std::unique_ptr<QFileDialog> dialog(Dialogs::instance().createOpenDialog(nullptr, {}, m_dir.path(), filter, true));
        auto *files = dialog->findChild<QFileSystemModel *>();
        EXPECT_TRUE(files);
        // The spy is attached before show() so a directoryLoaded emitted during show is caught;
        // the 5 second wait runs only if nothing has arrived yet, and the extra 50 ms lets the
        // view catch up with the model.
        QSignalSpy loaded(files, &QFileSystemModel::directoryLoaded);
        dialog->show();
        if (loaded.isEmpty())
            loaded.wait(5000);
        QTest::qWait(50);
        return dialog;
    }

    // Names the dialog's list shows, sorted.
    static QStringList listed(QFileDialog *dialog)
    {
        // Only rows under the view's root index are read, so the result is the entries of the
        // folder shown; if no child named listView exists the list is empty. QStringList::sort is
        // case-sensitive, so "B.JPG" sorts before "a.jpg", which is the order the expected lists
        // use.
        auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        QStringList names;
        if (!view)
            return names;
        for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
            names << view->model()->index(r, 0, view->rootIndex()).data().toString();
        names.sort();
        return names;
    }

    QTemporaryDir m_dir;
};

TEST_F(FileChooser, PhotoFilterListsPicturesInAnyLetterCaseUnderTheirOwnLabels)
{
    auto dialog = openOnFolder(kPhotoFilter);
    auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    ASSERT_TRUE(types);
    // Each row pairs a combo label with what must be listed for it; *.jpg must not list e.JPEG,
    // and *.jpeg lists only e.JPEG.
    const struct { const char *label; QStringList files; } cases[] = {
        {"All (*.gif;*.jpg;*.jpeg;*.bmp)", {"B.JPG", "a.jpg", "c.Gif", "d.bmp", "e.JPEG"}},
        {"CompuServe GIF Image (*.gif)", {"c.Gif"}},
        {"JPEG Image File (*.jpg)", {"B.JPG", "a.jpg"}},
        {"JPEG Image File (*.jpeg)", {"e.JPEG"}},
        {"Bitmaps (*.bmp)", {"d.bmp"}},
    };
    // The pipe-separated filter alternates labels and patterns, giving five entries, so the combo
    // must hold exactly five labels.
    ASSERT_EQ(types->count(), int(std::size(cases)));
    for (int i = 0; i < types->count(); ++i) {
        SCOPED_TRACE(cases[i].label);
        EXPECT_EQ(types->itemText(i).toStdString(), cases[i].label);
        // Selecting through the dialog API must also move the combo, checked below; the 20 ms wait
        // lets the listing be filtered again.
        dialog->selectNameFilter(dialog->nameFilters().at(i));
        QTest::qWait(20);
        EXPECT_EQ(types->currentIndex(), i);
        EXPECT_EQ(listed(dialog.get()), cases[i].files);
    }
}

TEST_F(FileChooser, OpenDatabaseAndItsLogNeverListed)
{
    // With no filter every file is listed except the protected one and its -wal file.
    auto dialog = openOnFolder(QString());
    EXPECT_EQ(listed(dialog.get()), (QStringList{"B.JPG", "a.jpg", "c.Gif", "d.bmp", "e.JPEG", "notes.txt"}));
    // A closed database is an ordinary file again.
    fileguard::release(m_dir.filePath(QStringLiteral("Motrix.dll")));
    // A second chooser is opened so its listing is built after the release.
    auto again = openOnFolder(QString());
    EXPECT_TRUE(listed(again.get()).contains(QStringLiteral("Motrix.dll")));
    fileguard::protect(m_dir.filePath(QStringLiteral("Motrix.dll")));
}

TEST_F(FileChooser, StartsInThePicturesFolderThenWhereTheLastPictureCameFrom)
{
    Dialogs &d = Dialogs::instance();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Where the system has no Pictures folder the chooser is expected to start in the home folder.
    const QString first = QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
    d.pushValue(m_dir.filePath(QStringLiteral("a.jpg")));
    EXPECT_EQ(d.openFileNames(nullptr, {}, {}, kPhotoFilter), QStringList{m_dir.filePath(QStringLiteral("a.jpg"))});
    d.pushResult(0); // cancelled: remembers nothing
    EXPECT_TRUE(d.openFileName(nullptr, {}, {}, kPhotoFilter).isEmpty());
    // A chooser with a folder of its own (a backup's) starts there and leaves the memory alone.
    QTemporaryDir backups;
    d.pushValue(backups.filePath(QStringLiteral("_ZalData.ccz")));
    d.openFileName(nullptr, {}, backups.path(), QStringLiteral("Záloha (*.ccz)"));
    d.pushResult(0);
    d.openFileName(nullptr, {}, {}, kPhotoFilter);

    // The expected four starts: pictures or home first, then the folder a.jpg came from, then the
    // backup chooser's own folder, then the picture folder again, because neither the cancelled
    // chooser nor the one with its own folder changed the memory.
    const QList<Dialogs::Shown> shown = d.shown();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0].text, first);
    EXPECT_EQ(shown[1].text, m_dir.path());
    EXPECT_EQ(shown[2].text, backups.path());
    EXPECT_EQ(shown[3].text, m_dir.path());
}

TEST_F(FileChooser, QtOwnTextsAreCzech)
{
    // A null translator means Qt's Czech translation files were not found; the message tells how
    // to install them.
    QTranslator *czech = qttranslations::installCzech(QCoreApplication::instance());
    ASSERT_TRUE(czech) << "Qt's Czech translation is not installed (make setup)";
    auto dialog = openOnFolder(kPhotoFilter);
    QStringList texts; // without their shortcut marks
    // Tooltips are collected as well, so an untranslated tooltip also fails; '&' is removed so
    // "&Open" compares equal to "Open".
    for (const QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
        texts << b->text().remove(QLatin1Char('&')) << b->toolTip();
    for (const QLabel *l : dialog->findChildren<QLabel *>())
        texts << l->text().remove(QLatin1Char('&'));
    texts.removeAll(QString());
    for (const char *english : {"Open", "Cancel", "Back", "Forward", "Parent Directory", "Create New Folder", "List View",
                                "Detail View", "Look in:", "File name:", "Files of type:"})
        EXPECT_FALSE(texts.contains(QString::fromLatin1(english))) << english;
    // The negative checks would also pass if the texts were missing altogether; requiring Czech
    // "Open" and "Cancel" proves the translation is in effect, and on failure every collected text
    // is printed joined by '|'.
    EXPECT_TRUE(texts.contains(QStringLiteral("Otevřít")) && texts.contains(QStringLiteral("Zrušit")))
        << texts.join(QLatin1Char('|')).toStdString();
    // The translator is removed before it is deleted, so later tests in this program see English
    // texts again.
    QCoreApplication::removeTranslator(czech);
    delete czech;
}

} // namespace
