// The offer window with a sample recipient and text, as the dealer fills it
// in before pressing OK.
#include "shots.h"
#include "core/app.h"
#include "core/ts.h"
#include "mainwindow/tfmain.h"
#include "portal/tfoffer.h"

#include <QLineEdit>
#include <QPlainTextEdit>

bool offerScreenshot(const QString &output)
{
    // The window is looked up by object name among the main window's children, so the picture
    // fails (false) both when there is no main window and when it holds no such child.
    TfOffer *w = app().main ? app().main->findChild<TfOffer *>(QStringLiteral("fOffer")) : nullptr;
    if (!w)
        return false;
    app().ts->dictionary().translateWindow(w, QStringLiteral("fOffer"), true);
    w->mailEdit()->setText(QStringLiteral("jan.kupec@example.cz"));
    w->messageEdit()->setPlainText(QStringLiteral(
        "Dobrý den,\n\nposílám Vám nabídku vozu, o který jste se u nás zajímal. Vůz je po servisní prohlídce, "
        "má novou STK a můžeme se domluvit na zkušební jízdě kdykoli během týdne.\n\nS pozdravem\nJan Novák"));
    w->show();
    // Focus with the cursor at the end of the text gives the look of text being typed; the wait
    // lets layout and repaint finish before the grab, and the window is hidden again whatever the
    // save returned.
    w->messageEdit()->setFocus();
    w->messageEdit()->moveCursor(QTextCursor::End);
    shots::waitMs(400);
    const bool ok = shots::save(w, output + QStringLiteral("/offer_window.png"));
    w->hide();
    return ok;
}
