// The preview of an ad module: a magazine with one module of 4 x 3 cells
// (two unused), seven vehicles of the generated stock placed in it, the
// second one selected.
#include "shots.h"
#include "core/app.h"
#include "core/td.h"
#include "core/ts.h"
#include "mainwindow/tfmain.h"
#include "mainwindow/tfmodul.h"

#include <QSqlQuery>
#include <cstdio>

// Returns false when td, ts or the main window is missing, when the rows cannot be inserted or
// when the window fails to prepare.
bool moduleScreenshot(const QString &output)
{
    TD *td = app().td;
    TS *ts = app().ts;
    if (!td || !ts || !app().main)
        return false;
    // The && chain runs each insert only if the previous one succeeded.
    bool ok = td->exec(QStringLiteral("INSERT INTO cMag (magID, magName, magPos, magCars, magOrder, magTyp, magView) "
                                      "VALUES ('AUTOTRH', 'Auto Trh', 2, 0, 2, 2, '1')"))
              && td->exec(QStringLiteral("INSERT INTO cMagMod (uzMag, uzID, uzMod, uzTyp, uzName, uzDateOD, uzDateDO, "
                                         "uzCars, uzRx, uzRy, uzMat, uzState) VALUES ('AUTOTRH', 'U1', 'M1', 1, "
                                         "'Modul A', '2026-12-01', '2026-12-20', 10, 4, 3, '111101111110', 1)"));
    QSqlQuery cars(td->database(TD::Main));
    // Takes the first seven vehicles by cID that have a main photo.
    ok = ok && cars.exec(QStringLiteral("SELECT cID, cSignMod FROM tCars WHERE cFotoMain <> '' ORDER BY cID LIMIT 7"));
    // The placed vehicles get positions 2, 4, 6 and so on.
    int pos = 2;
    while (ok && cars.next()) {
        // ok is the result of each insert, so the loop stops at the first failure. Each row
        // records the vehicle's cSignMod as auCName.
        ok = td->exec(QStringLiteral("INSERT INTO cMagCars (auMag, auUzID, auModID, auCID, auCPos, auCName) "
                                     "VALUES ('AUTOTRH', 'U1', 'M1', ?, ?, ?)"),
                      {cars.value(0), pos, cars.value(1)});
        pos += 2;
    }
    if (!ok) {
        std::fprintf(stderr, "screenshots: the module could not be laid out\n");
        return false;
    }
    // Names the magazine, issue and module inserted above.
    ts->selectCarAdTarget(QStringLiteral("AUTOTRH"), QStringLiteral("U1"), QStringLiteral("M1"));
    TfModul w({.td = td, .ts = ts, .info = app().info}, app().main);
    // The window's texts are translated under "fModul" before it is prepared.
    ts->dictionary().translateWindow(&w, QStringLiteral("fModul"), false);
    if (!w.prepare())
        return false;
    w.selectEntry(2);
    w.show();
    shots::waitMs(400);
    const bool saved = shots::save(&w, output + QStringLiteral("/module_preview.png"));
    // w is a local, so it is destroyed when the function returns.
    w.hide();
    return saved;
}
