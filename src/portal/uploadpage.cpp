// The upload page of the transfer options dialog: what the update button
// asks before the upload run.
#include "core/tfdownload.h"
#include "core/ts.h"
#include "portal/tfupdate.h"
#include "portal/upload.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace {

// One page key shared by addUploadPage and askUpload, so both find the same page.
const QString kPage = QStringLiteral("dwnlUpload");

} // namespace

void addUploadPage(TfDownload &dialog)
{
    // The page is built once; later asks reuse it, so the options are never duplicated.
    if (dialog.page(kPage))
        return;
    QVBoxLayout *v = nullptr;
    // v is handed back by titledPage as the layout that the two options below go into.
    QWidget *p = TfDownload::titledPage("labUpload", "#Opravdu chcete nahrát data na internet?", "labUploadNote",
                                        "#Doba odeslání závisí na počtu inzerátů, fotografií a rychlosti připojení k "
                                        "internetu a může trvat i několik minut.",
                                        &v);
    // askUpload looks these options up by the names uplCars and uplParts.
    v->addWidget(TfDownload::marked(new QCheckBox(p), "uplCars", "#uploadCars"));
    v->addWidget(TfDownload::marked(new QCheckBox(p), "uplParts", "#uploadParts"));
    v->addStretch(1);
    dialog.addPage(kPage, p);
}

bool askUpload(TfDownload &dialog, TS &ts, TfUpdate &client, bool *cars, bool *parts)
{
    addUploadPage(dialog);
    QWidget *page = dialog.page(kPage);
    auto *uplCars = page->findChild<QCheckBox *>(QStringLiteral("uplCars"));
    auto *uplParts = page->findChild<QCheckBox *>(QStringLiteral("uplParts"));
    // A limit of 0 for the account unticks and disables that option, so it cannot be chosen.
    const bool carsAllowed = ts.getSpecInt(QStringLiteral("inzCarsMax")) != 0;
    const bool partsAllowed = ts.getSpecInt(QStringLiteral("partInzMax")) != 0;
    uplCars->setChecked(carsAllowed);
    uplCars->setEnabled(carsAllowed);
    uplParts->setChecked(partsAllowed);
    uplParts->setEnabled(partsAllowed);
    if (!dialog.askFolderDialog(ts.getText(QStringLiteral("fDownload.UploadCaption")), kPage))
        return false;
    // The client always gets the choice; either out pointer may be null.
    client.uplCars = uplCars->isChecked();
    client.uplParts = uplParts->isChecked();
    if (cars)
        *cars = client.uplCars;
    if (parts)
        *parts = client.uplParts;
    return true;
}
