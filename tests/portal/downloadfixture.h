/*
 * Sets up downloads of vehicles edited on a portal, on top of PortalFixture's recording server and
 * dealer row. The setup enables login, fixes the session values and the clock, creates a photo
 * folder, and makes the big-photo script answer from photoBytes. It then builds the PortalDownload
 * under test over the client and records. The helpers read back vehicle columns, command bodies,
 * photo-script queries and log lines.
 */
#pragma once
// The portal client against the recording server with a photo folder and
// the big-photo script: the ground of the download tests (edited vehicles,
// the full restore).
#include "portalfixture.h"

#include "portal/download.h"
#include "records/tcar.h"
#include "records/tpart.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <memory>

class Download : public PortalFixture
{
protected:
    void SetUp() override
    {
        PortalFixture::SetUp();
        ts->setSpec(QStringLiteral("comLogin"), QStringLiteral("1"));
        // The space and & in uid check that the client encodes session values in bodies and
        // queries.
        client->setSpe(QStringLiteral("uid"), QStringLiteral("47 11&x"));
        client->setSpe(QStringLiteral("tid"), QStringLiteral("261216210500123"));
        client->setSpe(QStringLiteral("imgImageBig"), server.url(QStringLiteral("/xchanger/image.php")).toString());
        // A fixed clock makes the edit timestamps written to vehicles predictable.
        client->setClock([] { return QDateTime(QDate(2026, 12, 16), QTime(21, 30, 15)); });
        fotoDir = env.path(QStringLiteral("Foto/"));
        QDir().mkpath(fotoDir);
        ts->setSpec(QStringLiteral("appAdrFoto"), fotoDir);
        server.on(QStringLiteral("/xchanger/image.php"), [this](const TestHttpServer::Request &r) {
            // The iid is the second query field without its "iid=" prefix; for example,
            // "uid=x&iid=a&tid=y" gives "a".
            const QByteArray iid = r.query.split('&').value(1).mid(4);
            TestHttpServer::Response out = TestHttpServer::text(photoBytes.value(iid), "image/jpeg");
            // An iid with no stored photo gets a 404.
            out.status = photoBytes.contains(iid) ? 200 : 404;
            return out;
        });
        down = std::make_unique<PortalDownload>(
            PortalDownload::Services{.client = client.get(), .ts = ts, .td = app().td, .car = &cars, .part = &parts,
                                     .logInfo = app().logInfo});
    }

    QString car(const QString &cID, const char *field) const
    {
        // The column name is pasted into the SQL, while the vehicle id is bound.
        return app().td->scalar(QStringLiteral("SELECT %1 FROM tCars WHERE cID = ?").arg(QLatin1String(field)), {cID}).toString();
    }
    QString local(const QString &sql) const { return app().td->scalar(sql).toString(); }
    QList<QByteArray> bodies() const
    {
        QList<QByteArray> out;
        for (const auto &r : commands())
            out << r.body;
        return out;
    }
    QList<QByteArray> imageQueries() const
    {
        QList<QByteArray> out;
        for (const auto &r : server.requests())
            if (r.path == QLatin1String("/xchanger/image.php"))
                out << r.query;
        return out;
    }
    QString log() const { return app().logInfo->logLines().join('\n'); }

    Tcar cars;
    Tpart parts;
    QString fotoDir;
    QMap<QByteArray, QByteArray> photoBytes; // big photo by iid
    std::unique_ptr<PortalDownload> down;
};

