// portallogin DATABASE LOGIN UID [NAME] < password
// Writes the portal login, the password (protected as the program keeps it)
// and the dealer's portal identifier into the dealer row (tUser, sMain = 1)
// of an installation's database; makes the row when there is none.
#include "platform/secrets.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QVariant>
#include <cstdio>

namespace {

int fail(const QString &why)
{
    std::fprintf(stderr, "portallogin: %s\n", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The program's names: the password key lives where the program looks for it.
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Motrix"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4 || args.size() > 5) {
        std::fprintf(stderr, "usage: portallogin DATABASE LOGIN UID [NAME] < password\n");
        return 2;
    }
    QTextStream in(stdin);
    const QString password = in.readLine();
    if (password.isEmpty())
        return fail(QStringLiteral("no password on the input"));
    const QString stored = secrets::protect(password);
    if (stored.isEmpty())
        return fail(QStringLiteral("the password cannot be protected"));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(args.at(1));
    if (!db.open())
        return fail(db.lastError().text());
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM tUser WHERE sMain = 1")) || !q.next())
        return fail(q.lastError().text());
    const bool exists = q.value(0).toInt() > 0;
    q.finish();
    q.prepare(exists ? QStringLiteral("UPDATE tUser SET uLogin = ?, uPassword = ?, uwID = ?, "
                                      "uName = COALESCE(NULLIF(uName, ''), ?) WHERE sMain = 1")
                     : QStringLiteral("INSERT INTO tUser (uLogin, uPassword, uwID, uName, sMain) VALUES (?, ?, ?, ?, 1)"));
    q.addBindValue(args.at(2));
    q.addBindValue(stored);
    q.addBindValue(args.at(3));
    q.addBindValue(args.value(4, args.at(2)));
    if (!q.exec())
        return fail(q.lastError().text());
    return 0;
}
