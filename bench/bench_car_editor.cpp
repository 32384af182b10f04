// Opening the vehicle editor on a stored vehicle with the full shipped
// codebooks (makes, models, bodies, equipment).
//  car_editor_first_open_ms: the first opening of the run (codebooks read).
//  car_editor_open_ms: later openings (median), what the dealer feels when
//    editing one vehicle after another.
#include "benchsupport.h"
#include "core/app.h"
#include "core/dictionary.h"
#include "core/schemaupgrade.h"
#include "core/td.h"
#include "core/tfinfo.h"
#include "core/ts.h"
#include "core/ttabval.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "records/tfeditcar.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    bench::useOffscreenWithoutDisplay();
    QApplication application(argc, argv);
    // The build folder comes from the first argument, else from MOTRIX_BUILD_DIR; it is used only
    // to find the installation's database.
    const QString build = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(MOTRIX_BUILD_DIR);
    QTemporaryDir dir;
    const QString folder = paths::folder(dir.path());

    App &a = app();
    a.ts = new TS;
    a.td = new TD;
    // The log and data settings both point at the temporary folder, where the database copy is
    // placed too.
    a.ts->setSpec(QStringLiteral("appAdrLog"), folder);
    a.ts->setSpec(QStringLiteral("appAdrData"), folder);
    const QString db = folder + QStringLiteral("Motrix.dll");
    // The installation's database when the build made one, else built from the sources.
    const QString installed = build + QStringLiteral("/install/Motrix.dll");
    QStringList errors;
    // The installed copy is tried first, and the database is built from the sources only when that
    // file is missing or the copy fails. If both fail, the run ends with status 1 and the
    // collected errors.
    if (!(QFile::exists(installed) && QFile::copy(installed, db)) &&
        !buildDatabaseFromSources(QStringLiteral(MOTRIX_SOURCE_DIR) + QStringLiteral("/data/db"), db, &errors)) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(errors.join('\n')));
        return 1;
    }
    // Owner read and write are set so the database opens for writing, whatever permissions the
    // copy brought with it.
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    if (a.td->openDatabase(TD::Main, db) != 0) {
        std::fprintf(stderr, "database did not open\n");
        return 1;
    }
    a.info = new TfInfo;
    a.tabVal = new TtabVal;
    Dialogs::instance().setMode(Dialogs::Mode::Scripted);

    // A bare row with a fixed ID is inserted first, then filled through TtabVal, so the editor
    // opens a fully populated record.
    const QString id = QStringLiteral("c260101120000001");
    a.td->exec(QStringLiteral("INSERT INTO tCars (cID) VALUES (?)"), {id});
    a.tabVal->loadRecord(TtabVal::Cars, id);
    const QStringList values = {
        "cType=O", "cTypeGrp=OSOBNI", "cSign=SKODA", "cSignID=SKOD000160", "cSignMod=Octavia",
        "cSignType=Combi 2.0 TDI", "cSignSke=KO", "cDateMake=03.2015", "cDoors=5", "cKM=185000", "cKMV=K",
        "cFuel=N", "cColor=C0C0C0", "cPrice=289000", "cPriceV=CZK", "cPriceTyp=4", "cPowerV=K",
        "cDescription=Pěkný vůz", "wID=W1"};
    // Each entry splits at its first '=': "cDescription=Pěkný vůz" gives the field cDescription
    // and the value "Pěkný vůz".
    for (const QString &v : values)
        a.tabVal->setValue(v.section('=', 0, 0), v.section('=', 1));
    a.tabVal->setValue(QStringLiteral("cAccessorie"), QString(200, '1'));
    a.tabVal->setValue(QStringLiteral("cState"), QString(80, '1'));
    a.tabVal->saveRecord(id);

    // A single editor serves every opening, so only the first one reads the codebooks.
    TfEditCar editor;
    auto openOnce = [&editor, &id] {
        // Each opening queues one handler that presses frmBtnNO, so a dialog shown during editCar
        // is answered without a person; 16 are pushed in all.
        Dialogs::instance().pushDrive([](QDialog *d) { d->findChild<QPushButton *>(QStringLiteral("frmBtnNO"))->click(); });
        QElapsedTimer t;
        t.start();
        editor.editCar(id);
        // The elapsed nanoseconds are divided by 1e6 to give milliseconds.
        return t.nsecsElapsed() / 1e6;
    };
    // The first opening is reported apart; the median of the 15 later ones gives the steady
    // figure.
    const double first = openOnce();
    std::vector<double> runs;
    for (int i = 0; i < 15; ++i)
        runs.push_back(openOnce());
    std::printf("BENCH car_editor_first_open_ms %.1f ms\n", first);
    std::printf("BENCH car_editor_open_ms %.1f ms\n", bench::median(runs));

    // The services are deleted in reverse order of creation, then app() is emptied.
    delete a.tabVal;
    delete a.info;
    delete a.td;
    delete a.ts;
    a = App{};
    return 0;
}
