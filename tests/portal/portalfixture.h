#pragma once
// A throw-away installation with a dealer row, a portal client and a
// recording HTTP server standing in for the portal's command address.
// Answers are fixed per command or queued per test; each command request
// without a fixed answer takes the next one (an empty queue answers "result=0;").
#include "core/app.h"
#include "core/td.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/secrets.h"
#include "portal/tfupdate.h"
#include "support/httpserver.h"
#include "support/testenv.h"

#include <QBuffer>
#include <QImage>
#include <QMap>
#include <QMutex>
#include <QQueue>
#include <gtest/gtest.h>
#include <memory>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

// The bytes of a small one-colour JPEG, as a portal would serve a photo.
inline QByteArray jpeg(Qt::GlobalColor colour, QSize size = {320, 240})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

class PortalFixture : public ::testing::Test
{
protected:
    static constexpr const char *kCommand = "/xchanger/command.php";

    void SetUp() override
    {
        server.on(QString::fromLatin1(kCommand), [this](const TestHttpServer::Request &r) {
            QMutexLocker lock(&mutex);
            const QByteArray command = r.body.split('&').value(0).mid(8); // after "command="
            if (byCommand.contains(command))
                return TestHttpServer::text(byCommand.value(command));
            return answers.isEmpty() ? TestHttpServer::text("result=0;") : answers.dequeue();
        });
        ASSERT_TRUE(server.start());
        ts = app().ts;
        ts->loadSettings();
        insertRow("tUser", {{"sMain", 1},
                            {"uwID", QStringLiteral("77")},
                            {"uLogin", QStringLiteral("dealer")},
                            {"uPassword", secrets::protect(QStringLiteral("p&ss=w+rd%"))},
                            {"uName", QStringLiteral("Old Name")}});
        ts->loadUserValues();
        QString base = server.url(QStringLiteral("/")).toString();
        base.chop(1);
        ts->setSpec(QStringLiteral("comServer"), base);
        ts->setSetting(QStringLiteral("commServer"), QString::fromLatin1(kCommand));
        ts->setSetting(QStringLiteral("appVersion"), QStringLiteral("5.00"));
        ts->setSetting(QStringLiteral("appVersionSub"), QStringLiteral("08"));
        client = std::make_unique<TfUpdate>(TfUpdate::Services{.ts = ts, .td = app().td, .info = app().info,
                                                               .logInfo = app().logInfo, .login = app().login});
    }

    void answer(const QByteArray &body, int status = 200)
    {
        TestHttpServer::Response r = TestHttpServer::text(body);
        r.status = status;
        answer(r);
    }
    void answer(const TestHttpServer::Response &r)
    {
        QMutexLocker lock(&mutex);
        answers.enqueue(r);
    }

    // Command requests received, in order.
    QList<TestHttpServer::Request> commands() const
    {
        QList<TestHttpServer::Request> out;
        for (const auto &r : server.requests())
            if (r.path == QLatin1String(kCommand))
                out << r;
        return out;
    }
    // The command names posted so far, in order ("command=login&..." gives "login").
    QList<QByteArray> commandNames() const
    {
        QList<QByteArray> out;
        for (const auto &r : commands())
            out << r.body.split('&').value(0).mid(8);
        return out;
    }
    QByteArray lastBody() const
    {
        const auto all = commands();
        return all.isEmpty() ? QByteArray() : all.last().body;
    }

    // Messages shown so far (captions and texts).
    QList<Dialogs::Shown> messages() const { return Dialogs::instance().shownOfKind(QStringLiteral("message")); }

    QString userColumn(const char *column) const
    {
        return app().td->scalar(QStringLiteral("SELECT %1 FROM tUser WHERE sMain = 1").arg(QLatin1String(column))).toString();
    }

    TestEnv env{TestEnv::Options{.windows = true}};
    TestHttpServer server;
    QMutex mutex;
    QQueue<TestHttpServer::Response> answers;
    QMap<QByteArray, QByteArray> byCommand; // fixed answers by command, before the queue
    TS *ts = nullptr;
    std::unique_ptr<TfUpdate> client;
};
