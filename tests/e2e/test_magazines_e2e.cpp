// The magazine data against the real portal server: the magazines, deadlines
// and modules the admin set up come down after login; the vehicles' flag
// strings and module cells go up in the upload run, and what the portal does
// not take comes back, is logged with its reason and counted.
#include "stockportal.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "portal/magazines.h"
#include "portal/portalwire.h"
#include "portal/tfupdate.h"
#include "support/testenv.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class MagazinesEndToEnd : public StockPortalTest
{
protected:
    void SetUp() override
    {
        startPortal("magazine-pass", QStringLiteral("E2E-MAG"));
        ASSERT_FALSE(HasFatalFailure());
        magazines = std::make_unique<PortalMagazines>(
            PortalMagazines::Services{.client = client.get(), .ts = ts, .td = app().td, .car = &cars, .connectionLost = {}});
        magazines->connectStages();
    }

    QString adminOut(const QStringList &args) const
    {
        QString out;
        EXPECT_EQ(portal.admin(args, {}, &out), 0) << args.join(u' ').toStdString() << ": " << out.toStdString();
        return out.trimmed();
    }
    QString local(const QString &sql) const { return app().td->scalar(sql).toString(); }
    QString advertField(const QString &id, const QString &field) const
    {
        NameValueList v;
        portal::decodeAnswer(portal.value(QStringLiteral("SELECT fields FROM advert WHERE id = ?"), {id}).toLatin1(), v, '&');
        return v.value(field);
    }
    QString log() const { return app().logInfo->logLines().join(u'\n'); }

    std::unique_ptr<PortalMagazines> magazines;
};

TEST_F(MagazinesEndToEnd, MagazinesComeDownPlacementsGoUpAndRefusalsComeBackLogged)
{
    const QString print = adminOut({QStringLiteral("magazine"), QStringLiteral("add"), QStringLiteral("Autotip"),
                                    QStringLiteral("--pos"), QStringLiteral("2"), QStringLiteral("--order"), QStringLiteral("2")});
    const QString channel = adminOut({QStringLiteral("magazine"), QStringLiteral("add"), QStringLiteral("Bazar online"),
                                      QStringLiteral("--pos"), QStringLiteral("4"), QStringLiteral("--kind"),
                                      QStringLiteral("1"), QStringLiteral("--cars"), QStringLiteral("1")});
    ASSERT_FALSE(print.isEmpty());
    ASSERT_FALSE(channel.isEmpty());
    adminOut({QStringLiteral("magazine"), QStringLiteral("deadline-add"), print, QStringLiteral("2612"),
              QStringLiteral("--name"), QStringLiteral("Prosinec"), QStringLiteral("--from"), QStringLiteral("2026-12-01"),
              QStringLiteral("--close"), QStringLiteral("2030-12-20 12:00"), QStringLiteral("--ads"), QStringLiteral("10")});
    adminOut({QStringLiteral("magazine"), QStringLiteral("module-add"), print, QStringLiteral("2612"), QStringLiteral("M1"),
              QStringLiteral("--name"), QStringLiteral("Modul 2x1"), QStringLiteral("--cols"), QStringLiteral("2"),
              QStringLiteral("--rows"), QStringLiteral("1"), QStringLiteral("--matrix"), QStringLiteral("11"),
              QStringLiteral("--ads"), QStringLiteral("1")});
    ASSERT_FALSE(HasFailure());

    // The portal's own row stays; a local module goes with the refresh.
    insertRow("cMagMod", {{"uzMag", print}, {"uzID", QStringLiteral("2612")}, {"uzMod", QStringLiteral("L1")}, {"uzTyp", 2}});
    ASSERT_EQ(client->login(), 1);
    magazines->downloadAll();
    EXPECT_EQ(local(QStringLiteral("SELECT group_concat(magID || ':' || magPos, ' ') FROM (SELECT * FROM cMag ORDER BY magPos)")),
              QStringLiteral("MOTRIX:1 %1:2 %2:4").arg(print, channel));
    EXPECT_EQ(local(QStringLiteral("SELECT magCars FROM cMag WHERE magPos = 4")), QStringLiteral("1"));
    EXPECT_EQ(local(QStringLiteral("SELECT uzName || '|' || uzDateOD || '|' || uzCars || '|' || uzState FROM cMagMod WHERE uzTyp = 0")),
              QStringLiteral("Prosinec|2026-12-01 00:00:00|10|1"));
    EXPECT_EQ(local(QStringLiteral("SELECT group_concat(uzMod || ':' || uzTyp || ':' || uzState || ':' || uzMat || ':' || uzRx, ' ') "
                                   "FROM cMagMod WHERE uzTyp <> 0")),
              QStringLiteral("M1:1:1:11:2"));

    // Two vehicles in the channel of one vehicle, both in the module of one vehicle.
    insertRow("tCars", {{"cID", QStringLiteral("c1")}, {"cSign", QStringLiteral("SK")}, {"cPrice", 250000},
                        {"cMagazine", QStringLiteral("100100000000000")}, {"wStateCar", 1}});
    insertRow("tCars", {{"cID", QStringLiteral("c2")}, {"cSign", QStringLiteral("VW")}, {"cPrice", 99000},
                        {"cMagazine", QStringLiteral("100100000000000")}, {"wStateCar", 1}});
    for (const auto &[cID, pos] : {std::pair{"c1", 2}, std::pair{"c2", 4}})
        insertRow("cMagCars", {{"auMag", print}, {"auUzID", QStringLiteral("2612")}, {"auModID", QStringLiteral("M1")},
                               {"auCID", QString::fromLatin1(cID)}, {"auCPos", pos}});
    ASSERT_EQ(client->openTransaction(), 1);
    client->uploadRun();
    const QString c1 = local(QStringLiteral("SELECT wID FROM tCars WHERE cID = 'c1'"));
    const QString c2 = local(QStringLiteral("SELECT wID FROM tCars WHERE cID = 'c2'"));
    ASSERT_FALSE(c1.isEmpty()) << log().toStdString();
    ASSERT_FALSE(c2.isEmpty()) << log().toStdString();
    // The first takes the channel and the module cell, with the 15th position set by the run.
    EXPECT_EQ(advertField(c1, QStringLiteral("magazine")), QStringLiteral("100100000000001"));
    EXPECT_EQ(portal.value(QStringLiteral("SELECT group_concat(advert_id || ':' || cell) FROM module_placement")),
              c1 + QStringLiteral(":1"));
    // The second is refused twice, each logged with its reason and counted.
    EXPECT_EQ(client->runTally.refused, 2) << log().toStdString();
    EXPECT_TRUE(log().contains(ts->getText(QStringLiteral("xCom.PlacementLimit")))) << log().toStdString();
    EXPECT_TRUE(log().contains(c2)) << log().toStdString();
    EXPECT_EQ(ts->getSpec(QStringLiteral("comTransac")), QStringLiteral("0"));

    // An advert the portal does not know (a link from an old backup) loses it with the next placements.
    app().td->exec(QStringLiteral("UPDATE tCars SET wID = '999999' WHERE cID = 'c2'"));
    ASSERT_EQ(client->openTransaction(), 1);
    EXPECT_TRUE(magazines->sendCarPlacements());
    EXPECT_EQ(local(QStringLiteral("SELECT coalesce(wID, '') FROM tCars WHERE cID = 'c2'")), QString()) << log().toStdString();
    EXPECT_EQ(local(QStringLiteral("SELECT wID FROM tCars WHERE cID = 'c1'")), c1);
    client->closeTransaction();
    EXPECT_TRUE(client->logout());
}

} // namespace
