#pragma once
// The common ground of the end-to-end stock tests: a dealer on the real
// portal server (with limits for a small stock), a throw-away installation
// whose dealer row and addresses point at it, and the portal client with its
// upload stages connected.
#include "portalprocess.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "platform/secrets.h"
#include "portal/tfupdate.h"
#include "portal/upload.h"
#include "records/tcar.h"
#include "records/tpart.h"
#include "support/testenv.h"

#include <QDir>
#include <gtest/gtest.h>
#include <memory>

class StockPortalTest : public ::testing::Test
{
protected:
    // appId: this installation's identifier towards the portal (loc_ID).
    void startPortal(const QByteArray &password, const QString &appId)
    {
        uid = portal.addDealer(QStringLiteral("shop"), QStringLiteral("Shop"), password);
        ASSERT_FALSE(uid.isEmpty());
        ASSERT_EQ(portal.admin({QStringLiteral("dealer"), QStringLiteral("limits"), QStringLiteral("shop"),
                                QStringLiteral("--cars"), QStringLiteral("20"), QStringLiteral("--parts"),
                                QStringLiteral("20"), QStringLiteral("--photos"), QStringLiteral("12")}),
                  0);
        ASSERT_TRUE(portal.start());
        ts = app().ts;
        ts->loadSettings();
        insertRow("tUser", {{"sMain", 1},
                            {"uwID", uid},
                            {"uLogin", QStringLiteral("shop")},
                            {"uPassword", secrets::protect(QString::fromUtf8(password))},
                            {"uName", QStringLiteral("Shop")}});
        ts->loadUserValues();
        ts->setSpec(QStringLiteral("comServer"), portal.baseUrl());
        ts->setSetting(QStringLiteral("commServer"), QStringLiteral("/xchanger/command.php"));
        ts->setSpec(QStringLiteral("appID"), appId);
        fotoDir = env.path(QStringLiteral("Foto/"));
        QDir().mkpath(fotoDir);
        ts->setSpec(QStringLiteral("appAdrFoto"), fotoDir);
        client = std::make_unique<TfUpdate>(TfUpdate::Services{.ts = ts, .td = app().td, .info = app().info,
                                                               .logInfo = app().logInfo, .login = app().login});
        upload = std::make_unique<PortalUpload>(PortalUpload::Services{
            .client = client.get(), .ts = ts, .td = app().td, .car = &cars, .part = &parts, .logInfo = app().logInfo});
        upload->connectStages();
    }

    TestEnv env{TestEnv::Options{.windows = true}};
    PortalProcess portal;
    QString uid;
    TS *ts = nullptr;
    QString fotoDir;
    Tcar cars;
    Tpart parts;
    std::unique_ptr<TfUpdate> client;
    std::unique_ptr<PortalUpload> upload;
};
