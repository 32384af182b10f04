// The restore page of the transfer options dialog: what the command
// "Obnova z internetu" asks before the full restore from the portal.
#include "core/tfdownload.h"
#include "core/ts.h"
#include "portal/download.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Key under which the dialog keeps this page; both functions look the page up by it, so it is
// built only once per dialog.
const QString kPage = QStringLiteral("dwnlUser");

} // namespace

void addRestorePage(TfDownload &dialog)
{
    // The page exists already, and building it again would add a second set of boxes and a second
    // reset option.
    if (dialog.page(kPage))
        return;
    QVBoxLayout *v = nullptr;
    // titledPage hands back the page's layout through v. The boxes below are added to that layout,
    // so v must be set when it returns.
    QWidget *p = TfDownload::titledPage("labUser", "#Opravdu chcete stáhnout data z internetu?", "labUserNote",
                                        "#Doba stažení závisí na počtu inzerátů, fotografií a rychlosti připojení k "
                                        "internetu a může trvat i několik minut.",
                                        &v);
    v->addWidget(TfDownload::marked(new QCheckBox(p), "userDwnCars", "#downloadCars"));
    v->addWidget(TfDownload::marked(new QCheckBox(p), "userDwnParts", "#downloadParts"));
    v->addSpacing(4);
    auto *rewrite = TfDownload::marked(new QCheckBox(p), "userDoRewrite", "#Přepisovat existující fotky na disku?");
    v->addWidget(rewrite);
    v->addStretch(1);
    dialog.addPage(kPage, p);
    dialog.addResetOption(rewrite, false);
}

bool askRestore(TfDownload &dialog, TS &ts, RestoreChoice *choice)
{
    addRestorePage(dialog);
    QWidget *page = dialog.page(kPage);
    // The boxes are found by the object names given through marked above, so those names must stay
    // the same in both functions.
    auto *cars = page->findChild<QCheckBox *>(QStringLiteral("userDwnCars"));
    auto *parts = page->findChild<QCheckBox *>(QStringLiteral("userDwnParts"));
    auto *rewrite = page->findChild<QCheckBox *>(QStringLiteral("userDoRewrite"));
    // Offered as far as the dealer's account holds vehicles and parts.
    const bool carsAllowed = ts.getSpecInt(QStringLiteral("inzCarsMax")) != 0;
    const bool partsAllowed = ts.getSpecInt(QStringLiteral("partInzMax")) != 0;
    // A kind the account cannot hold is shown unchecked and disabled, so the choice below reads
    // false for it.
    cars->setChecked(carsAllowed);
    cars->setEnabled(carsAllowed);
    parts->setChecked(partsAllowed);
    parts->setEnabled(partsAllowed);
    // On cancel the result is false and choice keeps whatever it held before.
    if (!dialog.askFolderDialog(ts.getText(QStringLiteral("mInfo.BackUpFromInternet")), kPage))
        return false;
    // choice may be null when the caller needs only the yes or no.
    if (choice)
        *choice = RestoreChoice{.cars = cars->isChecked(), .parts = parts->isChecked(), .rewrite = rewrite->isChecked()};
    return true;
}
