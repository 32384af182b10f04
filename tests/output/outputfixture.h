/*
 * A test fixture that builds a disposable installation for the output tests. SetUp points
 * user-scope settings at a temporary folder and sets the Czech locale. It then builds a TestEnv,
 * whose Windows flag comes from windows(), copies the shipped layouts into Export, inserts dealer
 * D1 and picks a make code. Tests add cars and photos with addCar and addPhoto, and open the print
 * list through lists(). They reach the report engine through services() or host(). TearDown
 * releases the fixture's own lists before the environment and then resets the locale to C.
 */
#pragma once
// A throw-away installation for the output tests: the shipped Export folder,
// a dealer, vehicles with photo files, the Czech locale, and the main
// window's lists for the print dialog's host.
#include "support/testenv.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tquery.h"
#include "core/ts.h"
#include "mainwindow/accessorytext.h"
#include "mainwindow/stocklists.h"
#include "mainwindow/tfmain.h"
#include "output/tfprint.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// gtest looks up a PrintTo overload to show QString operands of failed assertions, so they appear
// as their text instead of a byte dump.
inline void PrintTo(const QString &s, std::ostream *os) { *os << s.toStdString(); }

class OutputTest : public ::testing::Test
{
protected:
    // Subclasses return true to build the environment as a Windows installation; SetUp reads this
    // once.
    virtual bool windows() const { return false; }

    void SetUp() override
    {
        // The temporary folder is created with the fixture, and SetUp stops here if that failed,
        // so settings are never redirected to an invalid path.
        ASSERT_TRUE(m_user.isValid());
        // Native-format user settings are read and written under the temporary folder for the rest
        // of the process.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_user.path());
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
        env = std::make_unique<TestEnv>(TestEnv::Options{.windows = windows()});
        const QDir from(QStringLiteral(MOTRIX_SOURCE_DIR "/data/export"));
        QDir().mkpath(env->path(QStringLiteral("Export")));
        // Only plain files are copied, not subfolders, into the environment's Export folder.
        for (const QString &f : from.entryList(QDir::Files))
            QFile::copy(from.filePath(f), env->path(QStringLiteral("Export/") + f));
        // Dealer D1 is the owner that addCar gives every vehicle by default through cUID.
        insertRow("tUser", {{"sMain", 1}, {"uwID", "D1"}, {"uName", "Autocentrum"}, {"uSurName", "Brno"},
                            {"uAddress", "Vídeňská 12"}, {"uCity", "Brno"}, {"uZip", "639 00"},
                            {"uPhone1", "+420 543 210 987"}, {"uMail", "prodej@autocentrum.cz"},
                            {"uWWW", "www.autocentrum.cz"}});
        // User values are reloaded after the insert so the settings service sees the new dealer.
        app().ts->loadUserValues();
        make = app().td->scalar(QStringLiteral("SELECT cmSignID FROM cCarMod WHERE cmLevel = 0 AND cmSignName = 'Škoda'"))
                   .toString();
        // If the codebook has no level-0 entry named Škoda, the smallest level-0 sign ID is used;
        // makeName is then read back for whichever ID was chosen.
        if (make.isEmpty())
            make = app().td->scalar(QStringLiteral("SELECT MIN(cmSignID) FROM cCarMod WHERE cmLevel = 0")).toString();
        makeName = app().td->scalar(QStringLiteral("SELECT cmSignName FROM cCarMod WHERE cmLevel = 0 AND cmSignID = ?"),
                                    {make})
                       .toString();
    }

    void TearDown() override
    {
        m_lists.reset();
        env.reset();
        QLocale::setDefault(QLocale::c());
    }

    // A vehicle of the dealer; extra fields override the defaults.
    QString addCar(const QString &id, const TestFields &extra = {})
    {
        TestFields f = {{"cID", id},          {"cUID", "D1"},       {"cType", "O"},         {"cSign", make},
                        {"cSignMod", "Octavia"}, {"cSignType", "1.6 TDI"}, {"cPrice", 250000}, {"cPriceT", "Kč"},
                        {"cDoors", 5},        {"cColorT", "modrá"}, {"cColorMet", "0"},     {"cKM", 125000},
                        {"cKMT", "km"},       {"cDateMake", "2019"}, {"wStateCar", 0}};
        // Each extra field replaces the default of the same name, and names not among the defaults
        // are appended. For example, {"cPrice", 1} replaces 250000, while {"cPower", 150} is
        // added.
        for (const auto &e : extra) {
            bool replaced = false;
            for (auto &d : f)
                if (QLatin1String(d.first) == QLatin1String(e.first)) {
                    d.second = e.second;
                    replaced = true;
                }
            if (!replaced)
                f.push_back(e);
        }
        insertRow("tCars", f);
        return id;
    }

    // A photo row with its small and big files (the big one only when asked).
    void addPhoto(const QString &car, const QString &fotoId, bool main, int state = 0, bool files = true)
    {
        // The row is inserted even when files is false, which gives a photo row without files on
        // disk.
        insertRow("tFoto", {{"fCar", car}, {"fFoto", fotoId}, {"fMain", main ? 1 : 0}, {"fwStateImg", state}});
        if (!files)
            return;
        // The small 280×210 picture is saved as <id>.jpg and a 640×480 copy as <id>B.jpg. A failed
        // ASSERT returns from addPhoto only, not from the test.
        QImage img(280, 210, QImage::Format_RGB32);
        img.fill(QColor(40, 90, 160));
        ASSERT_TRUE(img.save(env->path(QStringLiteral("Foto/") + fotoId + QStringLiteral(".jpg"))));
        ASSERT_TRUE(img.scaled(640, 480).save(env->path(QStringLiteral("Foto/") + fotoId + QStringLiteral("B.jpg"))));
        // A main photo is also recorded on its car as cFotoMain.
        if (main)
            app().td->exec(QStringLiteral("UPDATE tCars SET cFotoMain = ? WHERE cID = ?"), {fotoId, car});
    }

    StockLists &lists()
    {
        // Without a main window, a StockLists of the fixture's own is created on first use and
        // kept until TearDown.
        if (app().main)
            return *app().main->lists();
        if (!m_lists)
            m_lists = std::make_unique<StockLists>();
        return *m_lists;
    }

    // The print list: the list statement with every filter, opened on a query of its own.
    TQuery &openPrintList()
    {
        // The query is fetched by its name and filled by the list statement; callers close it with
        // closeQuery when done.
        TQuery &q = app().td->query(QStringLiteral("tTestPrintList"));
        lists().carListRefresh(&q);
        return q;
    }

    static ReportSources::Services services()
    {
        return {app().ts, app().td,
                [](const QString &flags, const QString &table) { return accessoryText(flags, table); },
                [](const QString &flags, const QString &table, const QString &sep) {
                    return accessoryTextShort(flags, table, sep);
                }};
    }

    TfPrint::Host host()
    {
        TfPrint::Host h;
        h.services = services();
        StockLists *l = &lists();
        // Every list callback captures the StockLists pointer, so the host must not be used after
        // TearDown has released the lists.
        h.mainList = [l] { return l->carDataset(); };
        h.listFilterSet = [l](const QString &key, const QString &condition, const QString &description,
                              const QVariantList &values) { l->listFilterSet(key, condition, description, values); };
        h.listFilterClear = [l](const QString &key) { l->listFilterClear(key); };
        h.openCarList = [l](TQuery &q) { l->carListRefresh(&q); };
        h.printLogo = [] {
            QImage logo(300, 120, QImage::Format_RGB32);
            logo.fill(Qt::white);
            return logo;
        };
        // Instead of opening the file, the host records its path in opened and reports success.
        h.openFile = [this](const QString &file) {
            opened << file;
            return true;
        };
        return h;
    }

    // Output of a poppler tool; empty when it is not installed.
    static QString poppler(const QString &tool, const QStringList &args)
    {
        // The call waits up to 20 seconds and then returns whatever standard output holds.
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return {};
        QProcess p;
        p.start(tool, args);
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Only pdfinfo is looked for; tests that also run pdftotext assume it comes with it.
    static bool havepoppler() { return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty(); }

    std::unique_ptr<TestEnv> env;
    QString make, makeName;
    // Files handed to the host's openFile, in the order they were passed.
    QStringList opened;

private:
    QTemporaryDir m_user;
    std::unique_ptr<StockLists> m_lists;
};
