/*
 * Opens the record page window for one vehicle. carSetup supplies the vehicle row joined with its
 * make name, three tabs of related rows bound to the same cID, and text builders for the title and
 * the delete question. Its three delete actions call Tcar's mark, full delete and deleteOrMarkCar
 * for that cID.
 */
#include "records/tfcarpage.h"

#include "core/tquery.h"
#include "records/tcar.h"

namespace {

RecordPageWindow::Setup carSetup(Tcar &car)
{
    // The vehicle row with the make name of the codebook.
    return {QStringLiteral("fCarPage"),
            "labCar",
            "pgCar",
            QStringLiteral("tCarPage"),
            QStringLiteral("SELECT tCars.*, cCarMod.cmSignName FROM tCars LEFT JOIN cCarMod"
                           " ON tCars.cSign = cCarMod.cmSignID AND cCarMod.cmLevel = 0"
                           " WHERE tCars.cID = ?"),
            "tabCar",
            "gridCar",
            {{"tabFoto", "gridFoto", QStringLiteral("SELECT * FROM tFoto WHERE fCar = ? ORDER BY fID")},
             {"tabMag", "gridMag", QStringLiteral("SELECT * FROM cMagCars WHERE auCID = ?")},
             {"tabOffer", "gridOffer", QStringLiteral("SELECT * FROM tOffer WHERE ocID = ? ORDER BY oID")}},
            QStringLiteral("mInfo.CarNoSelected"),
            [](const TQuery &q) {
                return Tcar::displayName(q.text(QStringLiteral("cmSignName")), q.text(QStringLiteral("cSignMod")),
                                         q.text(QStringLiteral("cSignType")));
            },
            [](const TQuery &q) { return Tcar::deleteQuestion(q); },
            [&car](const QString &id) { car.markCarDeleted(id); },
            [&car](const QString &id) { car.deleteCarFull(id); },
            [&car](const QString &id) { car.deleteOrMarkCar(id); }};
}

} // namespace

TfCarPage::TfCarPage(Tcar &car, const QString &cID, QWidget *parent) : RecordPageWindow(carSetup(car), cID, parent)
{
}

int TfCarPage::showCarPage(Tcar &car, const QString &cID, QWidget *parent)
{
    // An empty cID takes the cID column of the current row of the main list query "tCar".
    TfCarPage page(car, cID.isEmpty() ? currentListId(QStringLiteral("tCar"), QStringLiteral("cID")) : cID, parent);
    return page.execPage();
}
