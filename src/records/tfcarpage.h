#pragma once
// "Car Page": the administrator's look at one vehicle row with its photo rows,
// magazine placements and offers, and the three ways of deleting it.
#include "records/recordpagewindow.h"

class Tcar;

class TfCarPage : public RecordPageWindow
{
    Q_OBJECT
public:
    TfCarPage(Tcar &car, const QString &cID, QWidget *parent = nullptr);

    // Shows the page modally for the vehicle (empty: the current row of the
    // main list query "tCar"). 1 when the vehicle was marked or deleted.
    static int showCarPage(Tcar &car, const QString &cID = {}, QWidget *parent = nullptr);

    QTableWidget *carGrid() const { return grid(0); }
    QTableWidget *fotoGrid() const { return grid(1); }
    QTableWidget *magGrid() const { return grid(2); }
    QTableWidget *offerGrid() const { return grid(3); }
};
