// The upload page of the transfer options dialog: what the update button
// asks before the upload run.
#include "core/textformat.h"
#include "core/tfdownload.h"
#include "core/ts.h"
#include "portal/tfupdate.h"
#include "portal/upload.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kPage = QStringLiteral("dwnlUpload");

} // namespace

void addUploadPage(TfDownload &dialog)
{
    if (dialog.page(kPage))
        return;
    QVBoxLayout *v = nullptr;
    QWidget *p = TfDownload::titledPage("labUpload", "#Opravdu chcete nahrát data na internet?", "labUploadNote",
                                        "#Doba odeslání závisí na počtu inzerátů, fotografií a rychlosti připojení k "
                                        "internetu a může trvat i několik minut.",
                                        &v);
    v->addWidget(TfDownload::marked(new QCheckBox(p), "uplCars", "#uploadCars"));
    v->addWidget(TfDownload::marked(new QCheckBox(p), "uplParts", "#uploadParts"));
    // What the run does not send yet, said before the dealer confirms.
    auto *missing = new QLabel(p);
    missing->setObjectName(QStringLiteral("labUploadMissing"));
    missing->setWordWrap(true);
    missing->hide();
    v->addWidget(missing);
    v->addStretch(1);
    dialog.addPage(kPage, p);
}

bool askUpload(TfDownload &dialog, TS &ts, TfUpdate &client, bool *cars, bool *parts)
{
    addUploadPage(dialog);
    QWidget *page = dialog.page(kPage);
    auto *uplCars = page->findChild<QCheckBox *>(QStringLiteral("uplCars"));
    auto *uplParts = page->findChild<QCheckBox *>(QStringLiteral("uplParts"));
    const bool carsAllowed = ts.getSpecInt(QStringLiteral("inzCarsMax")) != 0;
    const bool partsAllowed = ts.getSpecInt(QStringLiteral("partInzMax")) != 0;
    uplCars->setChecked(carsAllowed);
    uplCars->setEnabled(carsAllowed);
    uplParts->setChecked(partsAllowed);
    uplParts->setEnabled(partsAllowed);
    auto *missing = page->findChild<QLabel *>(QStringLiteral("labUploadMissing"));
    const QStringList notSent = client.missingStageNames();
    missing->setText(notSent.isEmpty() ? QString() : fmt(ts.getText(QStringLiteral("fDownload.UploadMissing")), notSent.join(QStringLiteral(", "))));
    missing->setVisible(!notSent.isEmpty());
    if (!dialog.askFolderDialog(ts.getText(QStringLiteral("fDownload.UploadCaption")), kPage))
        return false;
    client.uplCars = uplCars->isChecked();
    client.uplParts = uplParts->isChecked();
    if (cars)
        *cars = client.uplCars;
    if (parts)
        *parts = client.uplParts;
    return true;
}
