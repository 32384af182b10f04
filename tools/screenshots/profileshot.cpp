// The profile window on its main registration page, filled with a sample
// dealer as a new dealer would fill it, at the size it opens with; and its
// login page as the first start shows it.
#include "shots.h"
#include "core/app.h"
#include "mainwindow/tfmain.h"
#include "portal/tfprofil.h"

#include "platform/dialogs.h"

#include <QComboBox>
#include <QListWidget>

bool profileScreenshot(const QString &output)
{
    TfProfil *w = app().main ? app().main->findChild<TfProfil *>(QStringLiteral("fProfil")) : nullptr;
    if (!w)
        return false;
    w->profileFormNew();
    const std::pair<const char *, const char *> values[] = {
        {"firJmeno", "Autosalon Novák s.r.o."}, {"firAdresa", "Křenová 58"},       {"firPSC", "60200"},
        {"firICO", "26845123"},                 {"firDIC", "CZ26845123"},          {"firTel1", "+420 543 210 987"},
        {"firMobil", "+420777123456"},          {"firMail", "info@autonovak.cz"},  {"firWeb", "www.autonovak.cz"},
        {"firOJmeno", "Jan"},                   {"firOPrijmeni", "Novák"},         {"firDoba01", "8:00 - 18:00"},
        {"firDoba02", "9:00 - 12:00"},          {"firDoba03", "zavřeno"},          {"firLoginName", "autonovak"},
        {"firLoginPass", "tajneheslo"},         {"firLoginPass2", "tajneheslo"},
        {"firMotto", "Ojetá i nová vozidla s prověřenou historií. Výkup protiúčtem."},
        {"firDobaInfo", "Ve svátky po telefonické domluvě."},
    };
    for (const auto &[field, text] : values)
        w->setFieldText(QString::fromLatin1(field), QString::fromUtf8(text));
    w->cityBox()->clear();
    w->cityBox()->addItem(QStringLiteral("Brno"), QStringLiteral("CZ0642"));
    w->districtBox()->clear();
    w->districtBox()->addItem(QStringLiteral("Brno-město"), QStringLiteral("CZ0642"));
    w->show();
    shots::waitMs(400);
    bool ok = shots::save(w, output + QStringLiteral("/profile_window.png"));
    w->hide();

    // The login page as the first start of an installation without a profile shows it.
    bool drawn = false;
    Dialogs::instance().setMode(Dialogs::Mode::Scripted);
    Dialogs::instance().pushDrive([&drawn, &output](QDialog *d) {
        shots::waitMs(400);
        drawn = shots::save(d, output + QStringLiteral("/profile_login.png"));
        d->done(TfProfil::Ignore);
    });
    w->profileOpenNew();
    Dialogs::instance().reset();
    Dialogs::instance().setMode(Dialogs::Mode::Interactive);
    return drawn && ok;
}
