/*
 * Opens the record page window for a single spare part by filling in the generic Setup that
 * RecordPageWindow works from. The Setup names the window and its widgets, the queries for the
 * part row and its parameter and photo rows, and the text shown when no part is selected. It also
 * supplies callbacks for the caption and the confirmation text, and three deletion callbacks that
 * call the Tpart service.
 */
#include "records/tfpartpage.h"

#include "core/app.h"
#include "core/tquery.h"
#include "core/ts.h"
#include "records/tpart.h"

namespace {

// The deletion lambdas hold a reference to part, so the Tpart must outlive the page that uses this
// Setup.
RecordPageWindow::Setup partSetup(Tpart &part)
{
    return {QStringLiteral("fPartPage"),
            "labPart",
            "pgPart",
            QStringLiteral("tPartPage"),
            QStringLiteral("SELECT * FROM tParts WHERE pID = ?"),
            "tabPart",
            "gridPart",
            {{"tabParam", "gridParam", QStringLiteral("SELECT * FROM tPartsParam WHERE ppID = ? ORDER BY ppPrmID")},
             {"tabFoto", "gridFoto", QStringLiteral("SELECT * FROM tPartsFoto WHERE fPID = ? ORDER BY fFoto")}},
            QStringLiteral("mInfo.PartNoSelected"),
            [](const TQuery &q) {
                const QString path = q.text(QStringLiteral("pKatPath"));
                // An empty catalogue path adds nothing; otherwise the path follows a single
                // leading space.
                return path.isEmpty() ? QString() : QLatin1Char(' ') + path;
            },
            [](const TQuery &) { return app().ts->getText(QStringLiteral("mText.DeletePart")); },
            [&part](const QString &id) { part.markPartDeleted(id); },
            [&part](const QString &id) { part.deletePartFull(id); },
            [&part](const QString &id) { part.deleteOrMarkPart(id); }};
}

} // namespace

TfPartPage::TfPartPage(Tpart &part, const QString &pID, QWidget *parent)
    : RecordPageWindow(partSetup(part), pID, parent)
{
}

int TfPartPage::showPartPage(Tpart &part, const QString &pID, QWidget *parent)
{
    // An empty pID falls back to the current pID of the main list query "tPart".
    TfPartPage page(part, pID.isEmpty() ? currentListId(QStringLiteral("tPart"), QStringLiteral("pID")) : pID, parent);
    return page.execPage();
}
