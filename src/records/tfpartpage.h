#pragma once
// "Part Page": the administrator's look at one part row with its parameter
// and photo rows, and the three ways of deleting it.
#include "records/recordpagewindow.h"

class Tpart;

class TfPartPage : public RecordPageWindow
{
    Q_OBJECT
public:
    TfPartPage(Tpart &part, const QString &pID, QWidget *parent = nullptr);

    // Shows the page modally for the part (empty: the current row of the
    // main list query "tPart"). 1 when the part was marked or deleted.
    static int showPartPage(Tpart &part, const QString &pID = {}, QWidget *parent = nullptr);

    QTableWidget *partGrid() const { return grid(0); }
    QTableWidget *paramGrid() const { return grid(1); }
    QTableWidget *fotoGrid() const { return grid(2); }
};
