// A second program for the database-lock test: it holds the database open
// through the data module as Motrix does, lists a folder with the program's
// open-file chooser and reports on standard output:
//   "listed"  after the listing, icons and types included, is complete;
//   "saved"   after the word "save" on standard input stored a vehicle.
// Then it waits to be killed. With "plain" as third argument it lists with
// Qt's ordinary file dialog instead, which reads files to tell their type;
// "plain-named" does the same after giving the database files a type of
// their own by name, as the program does at its start.
#include "core/td.h"
#include "platform/dialogs.h"
#include "platform/fileguard.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir types;
    if (argc > 3 && std::strcmp(argv[3], "plain-named") == 0)
        fileguard::nameDatabaseFiles({QStringLiteral("Motrix.dll")}, types.path());
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3)
        return 2;
    const QString database = args.at(1);
    const QString folder = args.at(2);
    const bool plain = args.size() > 3 && args.at(3).startsWith(QLatin1String("plain"));

    TD td;
    if (td.openDatabase(TD::Main, database) != 0)
        return 3;
    if (!td.scalar(QStringLiteral("SELECT count(*) FROM tCars")).isValid())
        return 4;

    QFileDialog *dialog = plain ? new QFileDialog(nullptr, QString(), folder)
                                : Dialogs::instance().createOpenDialog(nullptr, QString(), folder, QString(), true);
    dialog->setViewMode(QFileDialog::Detail);
    auto *files = dialog->findChild<QFileSystemModel *>();
    if (!files)
        return 5;
    QSignalSpy loaded(files, &QFileSystemModel::directoryLoaded);
    dialog->show();
    if (loaded.isEmpty())
        loaded.wait(10000);
    // Everything a view asks for while it shows the folder: names, icons, types.
    for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>()) {
        QAbstractItemModel *m = view->model();
        if (!m)
            continue;
        for (int r = 0; r < m->rowCount(view->rootIndex()); ++r)
            for (int c = 0; c < m->columnCount(view->rootIndex()); ++c) {
                const QModelIndex i = m->index(r, c, view->rootIndex());
                m->data(i, Qt::DisplayRole);
                m->data(i, Qt::DecorationRole);
            }
    }
    QTest::qWait(300);
    delete dialog;
    QTest::qWait(50);

    std::cout << "listed" << std::endl;
    std::string word;
    while (std::getline(std::cin, word)) {
        if (word == "save") {
            const bool ok = td.exec(QStringLiteral("INSERT INTO tCars (cID, cIdent) VALUES (?, ?)"),
                                    {QStringLiteral("lock-kept"), QStringLiteral("1AB 2345")}, 0);
            std::cout << (ok ? "saved" : "failed") << std::endl;
        }
    }
    return 0;
}
