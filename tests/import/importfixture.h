/*
 * Each test gets an installation with loaded settings. Feeds and pictures are written into its
 * folder, and FeedImport runs on them with a fixed clock. Log lines and failed requests are
 * collected through the sink, and the resulting tCars rows are read back by their sImpID. The
 * fixture's TtabVal and Tcar are reused by every run inside one test.
 */
#pragma once
// A throw-away installation with the import's services, small feeds written
// into its folder and a look at the rows the import left.
#include "support/testenv.h"

#include "core/app.h"
#include "core/td.h"
#include "core/ts.h"
#include "core/ttabval.h"
#include "import/feedimport.h"
#include "records/tcar.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

inline std::string str(const QString &t) { return t.toStdString(); }

class ImportTest : public ::testing::Test
{
protected:
    TestEnv env;
    TtabVal tabVal;
    Tcar car;
    // Filled by run through the sink. They grow across runs within a test.
    QStringList logLines;
    QStringList failures;

    void SetUp() override { app().ts->loadSettings(); }

    // A feed document of a family around the car elements.
    static QString feed(const QString &cars, const QString &root = QStringLiteral("autosoft"),
                        const QString &head = {})
    {
        // %1 is the root, %2 optional header elements before <cars> and %3 the car elements. For
        // example, feed("<car/>") gives <autosoft><cars>\n<car/>\n</cars></autosoft> after the XML
        // declaration.
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<%1>%2<cars>\n%3\n</cars></%1>\n")
            .arg(root, head, cars);
    }
    QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString file = env.path(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        // A failed open is only reported: the path is still returned and the test goes on.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return file;
    }
    QString write(const QString &name, const QString &text) const { return write(name, text.toUtf8()); }

    ImportReport run(const QStringList &requests)
    {
        ImportSink sink;
        sink.log = [this](const QString &text, int) { logLines << text; };
        sink.requestFailed = [this](const QString &text) { failures << text; };
        // The import gets a fixed clock, so any time it records is the same on every run.
        FeedImport import(*app().td, *app().ts, tabVal, car, sink);
        import.setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(13, 45, 12)); });
        return import.importFeeds(requests);
    }

    // Returns an empty string when no vehicle has that source key.
    static QString cid(const QString &sourceKey)
    {
        return app().td->scalar(QStringLiteral("SELECT cID FROM tCars WHERE sImpID = ?"), {sourceKey}).toString();
    }
    static QString field(const QString &sourceKey, const char *name)
    {
        return app().td->scalar(QStringLiteral("SELECT %1 FROM tCars WHERE sImpID = ?").arg(QLatin1String(name)),
                                {sourceKey}).toString();
    }
    // A NULL or non-numeric result reads as 0.
    static int count(const QString &sql, const QVariantList &values = {})
    {
        return app().td->scalar(sql, values).toInt();
    }
    // A picture file of a size and colour (JPEG unless the name says otherwise).
    QString picture(const QString &name, int w, int h, Qt::GlobalColor colour = Qt::red) const
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(colour);
        const QString file = env.path(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        // With no format given, QImage picks it from the suffix, so 'x.png' is saved as PNG.
        EXPECT_TRUE(img.save(file));
        return file;
    }
};
