// The main window with a print magazine as the current advertising: the
// label with the magazine's name and closing date above the list, every
// third vehicle flagged for it (its logo in the state column) and the count
// against the deadline's limit in the status bar; then the advertising menu.
#include "shots.h"
#include "core/app.h"
#include "core/td.h"
#include "mainwindow/advertising.h"
#include "mainwindow/stockgrid.h"
#include "mainwindow/stocklists.h"
#include "mainwindow/tfmain.h"

#include <QDate>
#include <QMenu>
#include <QToolButton>
#include <cstdio>

bool advertisingScreenshot(TfMain *main, const QString &output)
{
    TD *td = app().td;
    Advertising *adv = main ? main->advertising() : nullptr;
    if (!td || !adv)
        return false;
    const QString until = QDate::currentDate().addDays(5).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 12:00:00");
    const QString from = QDate::currentDate().addDays(-25).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    const bool ok =
        td->exec(QStringLiteral("INSERT INTO cMag (magID, magName, magPos, magCars, magParts, magOrder, magTyp, magView) "
                                "VALUES ('MOTOSVET', 'Moto Svět', 3, 0, 0, 3, 2, '1')")) &&
        td->exec(QStringLiteral("INSERT INTO cMagMod (uzMag, uzID, uzMod, uzTyp, uzName, uzDateOD, uzDateDO, uzCars, uzState) "
                                "VALUES ('MOTOSVET', 'U7', '', 0, 'Prosinec', ?, ?, 25, 1)"),
                 {from, until}) &&
        // Every third vehicle is in this issue.
        td->exec(QStringLiteral("UPDATE tCars SET cMagazine = SUBSTR(COALESCE(cMagazine, '') || '000000000000000', 1, 2) || '1' || "
                                "SUBSTR(COALESCE(cMagazine, '') || '000000000000000', 4, 12) WHERE rowid % 3 = 0"));
    if (!ok) {
        std::fprintf(stderr, "screenshots: the magazine could not be set up\n");
        return false;
    }
    adv->inMainBtnInzerceChangeClick(QStringLiteral("MOTOSVET|U7|"));
    main->showPage(QStringLiteral("pgCars"));
    main->lists()->carListRefresh();
    main->statusLineRefresh();
    shots::waitMs(600);
    adv->advertisingLabelDraw();
    shots::waitMs(300);
    bool saved = shots::save(main, output + QStringLiteral("/main_window_advertising.png"));
    // The advertising menu under its button.
    QMenu menu(main);
    adv->menuFill(&menu);
    QToolButton *button = main->pageButton(QStringLiteral("inMainInzerce"));
    menu.popup(button ? button->mapToGlobal(QPoint(0, 0)) : main->mapToGlobal(QPoint(400, 300)));
    shots::waitMs(400);
    saved = shots::save(&menu, output + QStringLiteral("/advertising_menu.png")) && saved;
    menu.hide();
    return saved;
}
