// The restore page of the transfer options dialog: what the command
// "Obnova z internetu" asks before the full restore from the portal.
#include "core/tfdownload.h"
#include "core/ts.h"
#include "portal/download.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kPage = QStringLiteral("dwnlUser");

// A control whose text the dictionary gives ("fDownload." + its name) once
// the window is translated; until then the text after "#".
template <typename W>
W *marked(W *w, const char *name, const char *text)
{
    w->setObjectName(QString::fromLatin1(name));
    w->setText(QString::fromUtf8(text));
    w->setProperty("tr", true);
    return w;
}

} // namespace

void addRestorePage(TfDownload &dialog)
{
    if (dialog.page(kPage))
        return;
    auto *p = new QWidget;
    auto *v = new QVBoxLayout(p);
    auto *title = marked(new QLabel(p), "labUser", "#Opravdu chcete stáhnout data z internetu?");
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    title->setWordWrap(true);
    v->addWidget(title);
    v->addSpacing(8);
    auto *note = marked(new QLabel(p), "labUserNote",
                        "#Doba stažení závisí na počtu inzerátů, fotografií a rychlosti připojení k internetu a může trvat i několik minut.");
    note->setWordWrap(true);
    v->addWidget(note);
    v->addSpacing(8);
    v->addWidget(marked(new QCheckBox(p), "userDwnCars", "#downloadCars"));
    v->addWidget(marked(new QCheckBox(p), "userDwnParts", "#downloadParts"));
    v->addSpacing(4);
    auto *rewrite = marked(new QCheckBox(p), "userDoRewrite", "#Přepisovat existující fotky na disku?");
    v->addWidget(rewrite);
    v->addStretch(1);
    dialog.addPage(kPage, p);
    dialog.addResetOption(rewrite, false);
}

bool askRestore(TfDownload &dialog, TS &ts, RestoreChoice *choice)
{
    addRestorePage(dialog);
    QWidget *page = dialog.page(kPage);
    auto *cars = page->findChild<QCheckBox *>(QStringLiteral("userDwnCars"));
    auto *parts = page->findChild<QCheckBox *>(QStringLiteral("userDwnParts"));
    auto *rewrite = page->findChild<QCheckBox *>(QStringLiteral("userDoRewrite"));
    // Offered as far as the dealer's account holds vehicles and parts.
    const bool carsAllowed = ts.getSpecInt(QStringLiteral("inzCarsMax")) != 0;
    const bool partsAllowed = ts.getSpecInt(QStringLiteral("partInzMax")) != 0;
    cars->setChecked(carsAllowed);
    cars->setEnabled(carsAllowed);
    parts->setChecked(partsAllowed);
    parts->setEnabled(partsAllowed);
    if (!dialog.askFolderDialog(ts.getText(QStringLiteral("mInfo.BackUpFromInternet")), kPage))
        return false;
    if (choice)
        *choice = RestoreChoice{.cars = cars->isChecked(), .parts = parts->isChecked(), .rewrite = rewrite->isChecked()};
    return true;
}
