#pragma once
// The names a vehicle's fields travel under to the portal and back: one line
// wire-name=column per field. The upload sends them, the restore reads them,
// and the portal server fills them when it imports a partner's listing.
#include <QStringList>

inline const QStringList &carWireFields()
{
    static const QStringList table = {
        // first column
        "id=cID", "cid=wID", "type=cType", "type_grp=cTypeGrp", "sign=cSign", "sign_type=cSignMod",
        "sign_desc=cSignType", "signid=cSignID", "activate=cDateMake", "skelet=cSignSke", "doors_num=cDoors",
        "color=cColor", "color_desc=cColorT", "km=cKM",
        // second column
        "km_mil=cKMV", "capacity=cCapacity", "power=cPower", "kw_ps=cPowerV", "md_control=cDateTech",
        "emission=cDateEmis", "fuel=cFuel", "cons=cCons", "price=cPrice", "price_old=cPriceOld",
        "price_dea=cOperation", "currency=cPriceV", "price_type=cPriceTypT", "price_des=cPriceDes",
        "price_leas=cLeasBase", "lease=cPriceTyp",
        // third column
        "lease_gr=cLeasComp", "acont=cLeasAko", "annuity_n=cLeasAnn", "annuity_m=cLeasMon",
        "accessorie=cAccessorie", "state=cState", "metal=cColorMet", "seats=cSeats", "desc=cDescription",
        "hidden_note=cNoteHidden", "datestop=sDateStop", "magazine=cMagazine", "index_num=cIdent", "vin=cVin",
        "isImp=sImp"};
    return table;
}
