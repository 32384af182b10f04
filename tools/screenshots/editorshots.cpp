// The vehicle editor's colour list opened (editor_colors.png) and the photo
// page's file chooser on a folder of pictures (photo_dialog.png).
#include "shots.h"
#include "core/app.h"
#include "mainwindow/tfmain.h"
#include "platform/dialogs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTabWidget>
#include <cstdio>
#include <memory>

bool editorScreenshots(TfMain *main, const QString &photoFolder, const QString &output)
{
    // Only the drive callback sets ok, so ok stays false if the editor never comes up or has no
    // edColor combo box.
    bool ok = false;
    Dialogs &dialogs = Dialogs::instance();
    dialogs.setMode(Dialogs::Mode::Scripted);
    dialogs.pushDrive([&](QDialog *editor) {
        editor->resize(900, 640);
        shots::waitMs(300);
        auto *colors = editor->findChild<QComboBox *>(QStringLiteral("edColor"));
        if (!colors)
            return;
        colors->showPopup();
        shots::waitMs(400);
        // The open list is drawn in a popup window of its own, so that window is saved, not the
        // combo box.
        ok = shots::save(colors->view()->window(), output + QStringLiteral("/editor_colors.png"));
        colors->hidePopup();

        // The chooser the photo page's "Přidat" opens, here on the photo folder.
        const QString filter = QStringLiteral(
            "All (*.gif;*.jpg;*.jpeg;*.bmp)|*.gif;*.jpg;*.jpeg;*.bmp|CompuServe GIF Image (*.gif)|*.gif|"
            "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp");
        // The unique_ptr deletes the chooser when the callback returns.
        std::unique_ptr<QFileDialog> chooser(dialogs.createOpenDialog(editor, {}, photoFolder, filter, true));
        chooser->resize(760, 480);
        chooser->show();
        shots::waitMs(1200);
        // The && keeps a failure of the colour list's picture.
        ok = shots::save(chooser.get(), output + QStringLiteral("/photo_dialog.png")) && ok;
        // Rejecting closes the editor without keeping changes, which lets editCurrentCar return.
        editor->reject();
    });
    main->editCurrentCar();
    // Clears the queued drives and returns to Interactive, so the later pictures open their
    // dialogs normally.
    dialogs.reset();
    dialogs.setMode(Dialogs::Mode::Interactive);
    if (!ok)
        std::fprintf(stderr, "screenshots: the editor's pictures were not drawn\n");
    return ok;
}
