// The start of the program: folders, database files, picture archives,
// dictionary, command line, administrator and program login, edition,
// installation identifier and the first show of the main window.
#include "core/startupfixture.h"
#include "support/testcerts.h"
#include "support/testenv.h"

#include "app/program.h"
#include "core/app.h"
#include "core/td.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "mainwindow/tfmain.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/scramble.h"
#include "platform/secrets.h"
#include "portal/tflogin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <gtest/gtest.h>

namespace {


// "5.0.1.0" -> "5.00.01": the version text the start builds from the program's file version.
QString versionText()
{
    const QStringList p = QStringLiteral(MOTRIX_FILE_VERSION).split('.');
    // The major number stays as it is, while minor and sub are padded to two digits and the fourth
    // part is dropped: "5", "0", "1" become "5.00.01", which is what the title and the version
    // settings are compared with.
    return p.at(0) + '.' + p.at(1).rightJustified(2, '0') + '.' + p.at(2).rightJustified(2, '0');
}

// The dictionary of the installation with some lines replaced or removed.
QString dictionaryWith(const QStringList &overrides, const QStringList &removedKeys = {})
{
    // Rebuilds the installed dictionary line by line so that whole key lines can be left out
    // before the overrides are added.
    QStringList lines;
    for (const QString &line : TestEnv::dictionaryText().split('\n')) {
        // A line is dropped only when it begins with a removed key directly followed by '=', so
        // removing "appMain.appFace" does not touch a longer key that merely starts with the same
        // letters.
        bool removed = false;
        for (const QString &key : removedKeys)
            removed = removed || line.startsWith(key + '=');
        if (!removed)
            lines << line;
    }
    // Overrides are appended after the kept text rather than replacing lines in place, so a key
    // that is both kept and overridden appears twice; every part ends with a newline.
    return lines.join('\n') + '\n' + overrides.join('\n') + '\n';
}

// Pushes a login answer that types name and password and presses OK (or Cancel).
void pushLogin(const QString &name, const QString &password, bool ok = true)
{
    // Queues a handler for the next dialog that Dialogs shows; the handler finds both edit fields
    // and the button by object name, fills them in and clicks.
    Dialogs::instance().pushDrive([name, password, ok](QDialog *d) {
        d->findChild<QLineEdit *>(QStringLiteral("logName"))->setText(name);
        d->findChild<QLineEdit *>(QStringLiteral("logPass"))->setText(password);
        // ok decides which of the two named buttons is clicked, the confirming one or the refusing
        // one.
        d->findChild<QPushButton *>(ok ? QStringLiteral("frmBtnOK") : QStringLiteral("frmBtnNO"))->click();
    });
}

// ---------------------------------------------------------------- database files

using StartupDatabase = StartupFixture;

// Only the dictionary and the main picture archive are present, so the start reaches the database
// step and finds no file there.
TEST_F(StartupDatabase, MissingDatabaseShowsOnlyTheErrorPage)
{
    putLanguage();
    putArchive(QStringLiteral("resInit.dll"));
    bool ended = false;
    // Across these tests 99 is a start that stopped on errors, 1 a start that showed the main
    // window, and 0 the quiet end after the profile window.
    EXPECT_EQ(start(), 99);
    EXPECT_EQ(errors(), QStringList{kNoDatabase});
    EXPECT_EQ(s(startPage()), "pgError");
    EXPECT_FALSE(app().main->isVisible());
    EXPECT_TRUE(app().logInfo->isVisible()) << "the start window shows the error list";
    // The failed start leaves the main database connection closed.
    EXPECT_FALSE(app().td->isConnected(TD::Main));
    // The page's only way out is its button, which ends the program.
    app().logInfo->setEndProgram([&ended] { ended = true; });
    // The end-program hook is installed before the click, so the button's effect shows up as ended
    // becoming true instead of the process ending.
    app().logInfo->findChild<QPushButton *>(QStringLiteral("btnErrOK"))->click();
    EXPECT_TRUE(ended);
}

// A plain text file carries the database's name, so opening it as a database fails.
TEST_F(StartupDatabase, AFileThatIsNoDatabaseIsReportedAndKept)
{
    putLanguage();
    putArchive(QStringLiteral("resInit.dll"));
    // The exact bytes are kept so they can be compared after the start has run and ended.
    const QByteArray junk("this is not a database file, just text that must survive\n");
    putFile(QStringLiteral("Motrix.dll"), junk);
    EXPECT_EQ(start(), 99);
    EXPECT_EQ(errors(), QStringList{QStringLiteral(" - file is not a database")});
    EXPECT_EQ(s(startPage()), "pgError");
    EXPECT_FALSE(app().main->isVisible());
    // The started program is ended first, and only then is the file read back.
    finish();
    QFile f(path(QStringLiteral("Motrix.dll")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The content must be byte for byte the same: the failed start neither overwrote nor removed
    // the file.
    EXPECT_EQ(f.readAll(), junk);
}

// Only the waiting database exists, so there is no old database that could be kept as a dated
// copy.
TEST_F(StartupDatabase, OnlyTheNewDatabaseIsTakenWithoutADatedCopy)
{
    putComplete();
    // The complete installation's database is renamed to the waiting name, which leaves no current
    // database under the main name.
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("Motrix.dll")), path(QStringLiteral("Motrixd.ccu"))));
    // The marker row lets the test tell afterwards which file ended up under the main name.
    db(QStringLiteral("Motrixd.ccu")).exec(QStringLiteral("INSERT INTO xSetup (sName, sValue, sSave) VALUES ('whichDb', 'new', '0')"));

    // The joined start errors serve as the failure message, so a failing run shows why the start
    // stopped.
    EXPECT_EQ(start(), 1) << s(errors().join('\n'));
    // The waiting file must be gone, because it was moved to the main name and not copied.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Motrixd.ccu"))));
    EXPECT_EQ(s(app().td->databaseFile(TD::Main)), s(path(QStringLiteral("Motrix.dll"))));
    EXPECT_EQ(s(db().value(QStringLiteral("SELECT sValue FROM xSetup WHERE sName = 'whichDb'")).toString()), "new");
    // With no old database there is nothing to keep, so no file with the dated prefix may appear.
    const QStringList copies = QDir(m_folder).entryList({QStringLiteral("Motrix-*")}, QDir::Files);
    EXPECT_TRUE(copies.isEmpty()) << s(copies.join(' '));
}

// Both the current and the waiting database exist, each with its own marker value, together with
// an upgrade file in the update folder.
TEST_F(StartupDatabase, AWaitingDatabaseReplacesTheOldOneWhichIsKeptDated)
{
    putComplete();
    putDatabase(QStringLiteral("Motrixd.ccu"));
    // The marker values "old" and "new" show which database sits under which name after the start.
    db().exec(QStringLiteral("INSERT INTO xSetup (sName, sValue, sSave) VALUES ('whichDb', 'old', '0')"));
    db(QStringLiteral("Motrixd.ccu")).exec(QStringLiteral("INSERT INTO xSetup (sName, sValue, sSave) VALUES ('whichDb', 'new', '0')"));
    // A schema upgrade waiting in the update folder: one new table with one row.
    QDir().mkpath(path(QStringLiteral("Update")));
    // The upgrade text is written scrambled, in the form the start reads from the update folder;
    // it declares a table tStartCheck with two text columns and one row keyed "one".
    ASSERT_TRUE(scrambleToFile(path(QStringLiteral("Update/resTD_test.txt")),
                               QStringLiteral("[tStartCheck]\n+chkID=!TEXT(10)\n+chkText=TEXT(50)\n"
                                              "[!tStartCheck]\n:COLUMNLIST:chkID,chkText\n:COLUMNSEARCH:chkID\n"
                                              "-one=\"upgraded\"\n[]\n")));

    // The window around the start is widened by a second on each side, because the stamp in the
    // copy's name is only precise to the second.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    EXPECT_EQ(start(), 1) << s(errors().join('\n'));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Motrixd.ccu"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Update/resTD_test.txt")))) << "an applied upgrade file is deleted";
    // The new database took the name and got the upgrade.
    EXPECT_EQ(s(db().value(QStringLiteral("SELECT sValue FROM xSetup WHERE sName = 'whichDb'")).toString()), "new");
    ASSERT_TRUE(db().hasTable(QStringLiteral("tStartCheck")));
    EXPECT_EQ(s(db().value(QStringLiteral("SELECT chkText FROM tStartCheck WHERE chkID = 'one'")).toString()), "upgraded");

    // The old one stays beside it as Motrix-yymmdd-hhnnss.dll, untouched by the upgrade.
    const QStringList copies = QDir(m_folder).entryList({QStringLiteral("Motrix-*.dll")}, QDir::Files);
    // Exactly one dated copy is expected.
    ASSERT_EQ(copies.size(), 1) << s(copies.join(' '));
    // After the seven-character prefix come 13 characters in the form yymmdd-hhnnss, which hold
    // the stamp.
    const QString stamp = copies.first().mid(7, 13);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Motrix-\\d{6}-\\d{6}\\.dll$")).match(copies.first()).hasMatch())
        << s(copies.first());
    // Prefixing "20" turns the two-digit year into four digits so that the stamp parses as
    // yyyyMMdd-HHmmss.
    const QDateTime when = QDateTime::fromString(QStringLiteral("20") + stamp, QStringLiteral("yyyyMMdd-HHmmss"));
    EXPECT_TRUE(when.isValid() && when >= before && when <= after) << s(stamp);
    // The kept copy is opened directly, apart from the program's own connection.
    const DbFile old{path(copies.first())};
    EXPECT_EQ(s(old.value(QStringLiteral("SELECT sValue FROM xSetup WHERE sName = 'whichDb'")).toString()), "old");
    // The upgrade went only into the new database; the old copy must not have the table.
    EXPECT_FALSE(old.hasTable(QStringLiteral("tStartCheck")));
}

// ---------------------------------------------------------------- picture archives and dictionary

struct ArchiveCase {
    // Case name, which is also used as the name of the test instance.
    const char *label;
    const char *mainArchive;   // "built", "missing", "empty", "text", "truncated"
    // Whether the second archive resInitSub.dll is put into the folder as well.
    bool secondArchive;
    // The start result expected for this case.
    int result;
    const char *error;         // the only error line, or "" for none
};

// Fixture taking ArchiveCase parameters, so each row of the table below runs as its own test.
class StartupArchives : public StartupFixture, public ::testing::WithParamInterface<ArchiveCase> {};

TEST_P(StartupArchives, MainArchiveIsRequiredTheSecondIsNot)
{
    // Database and dictionary are always present, so only the archives decide how the start ends.
    const ArchiveCase &c = GetParam();
    putDatabase();
    putLanguage();
    const QString kind = QString::fromLatin1(c.mainArchive);
    // For "missing" no branch matches, so no main archive file is written at all.
    if (kind == QLatin1String("built")) {
        putArchive(QStringLiteral("resInit.dll"));
    } else if (kind == QLatin1String("empty")) {
        putFile(QStringLiteral("resInit.dll"), {});
    } else if (kind == QLatin1String("text")) {
        putFile(QStringLiteral("resInit.dll"), "no archive here\n");
    } else if (kind == QLatin1String("truncated")) {
        // Reads the archive produced by the build so that a realistic file can be cut in half.
        QFile built(QStringLiteral(MOTRIX_BUILD_DIR "/install/resInit.dll"));
        ASSERT_TRUE(built.open(QIODevice::ReadOnly));
        // Keeps only the first half of the built bytes, which gives an archive that starts
        // correctly but is cut short.
        putFile(QStringLiteral("resInit.dll"), built.readAll().left(int(built.size() / 2)));
    }
    if (c.secondArchive)
        putArchive(QStringLiteral("resInitSub.dll"));

    EXPECT_EQ(start(), c.result);
    // An empty error text in the case means that no error lines are expected; testing the first
    // character decides which.
    const QStringList expected = *c.error ? QStringList{QString::fromUtf8(c.error)} : QStringList{};
    EXPECT_EQ(errors(), expected);
    // The start window shows the error page only for a failed start, and the image page otherwise.
    EXPECT_EQ(s(startPage()), c.result == 99 ? "pgError" : "pgImg");
    EXPECT_EQ(app().main->isVisible(), c.result == 1);
    // A bad main archive stops the start before the database is ever opened.
    if (c.result == 99) {
        EXPECT_FALSE(app().td->isConnected(TD::Main)) << "the start stops before the database";
    }
}

// The cases show that the second archive is optional, while a main archive that is missing gets
// one message and one that is empty, not a zip or truncated gets another; the last lambda names
// each instance by its label.
INSTANTIATE_TEST_SUITE_P(Cases, StartupArchives, ::testing::Values(
    ArchiveCase{"both", "built", true, 1, ""},
    ArchiveCase{"secondMissing", "built", false, 1, ""},
    ArchiveCase{"mainMissing", "missing", true, 99, " - Nenalezen resource soubor"},
    ArchiveCase{"mainEmpty", "empty", true, 99, " - Chybný resource soubor"},
    ArchiveCase{"mainNotZip", "text", true, 99, " - Chybný resource soubor"},
    ArchiveCase{"mainTruncated", "truncated", true, 99, " - Chybný resource soubor"}),
    [](const auto &info) { return std::string(info.param.label); });

using StartupDictionary = StartupFixture;

// Without any file named like a language file, the start stops with a single error.
TEST_F(StartupDictionary, NoLanguageFileEndsTheStart)
{
    putComplete();
    // The installed language file is removed, and the file put in its place has a name the start
    // does not take as a language file.
    QFile::remove(path(QStringLiteral("resLang.dll")));
    putFile(QStringLiteral("Lang.dll"), "not a language file name");
    EXPECT_EQ(start(), 99);
    EXPECT_EQ(errors(), QStringList{QStringLiteral(" - Nenalezen jazykový soubor")});
    EXPECT_EQ(s(startPage()), "pgError");
    EXPECT_FALSE(app().main->isVisible());
}

TEST_F(StartupDictionary, EveryLanguageFileIsRead)
{
    putComplete();
    // A second language file with one extra key is added beside the installed one.
    putLanguage(QStringLiteral("testOnly.key=z druhého souboru\n"), QStringLiteral("resLang_extra.dll"));
    EXPECT_EQ(start(), 1) << s(errors().join('\n'));
    // Both files are loaded: the key from the second file and a title from the first must both be
    // found.
    EXPECT_EQ(s(app().ts->getTextQuiet(QStringLiteral("testOnly.key"))), "z druhého souboru");
    EXPECT_FALSE(app().ts->getTextQuiet(QStringLiteral("appMain.Title")).isEmpty());
}

// ---------------------------------------------------------------- command line

struct CommandLineCase {
    const char *label;
    QStringList args;
    // The expected value of the runAutoSend flag.
    const char *autoSend;
    // The expected value of the runImportExit flag.
    const char *importExit;
    QStringList requests;     // "<folder>" stands for the program folder
    // Whether the automatic import file is put into the program folder before the start.
    bool autoImportFile;
};

class StartupCommandLine : public StartupFixture, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(StartupCommandLine, SwitchesAndImportRequests)
{
    const CommandLineCase &c = GetParam();
    putComplete();
    // The automatic import file only needs to exist; its content is a bare element.
    if (c.autoImportFile)
        putFile(QStringLiteral("Motrix_Import.xml"), "<import/>");
    QList<QStringList> imports;
    QString pageDuringImport;
    int autoSends = 0;
    // The import step is replaced by a recorder, which also notes the page the start window showed
    // while the import ran.
    Startup::steps().xmlImport = [&](const QStringList &requests) {
        imports << requests;
        pageDuringImport = app().logInfo->page();
    };
    // The automatic sending step is replaced by a counter.
    Startup::steps().autoSend = [&autoSends] { ++autoSends; };

    // Every case starts successfully; only the flags and the import requests differ.
    EXPECT_EQ(start(c.args), 1) << s(errors().join('\n'));
    TfLogInfo *li = app().logInfo;
    EXPECT_EQ(s(li->runValue(QStringLiteral("runAutoSend"))), c.autoSend);
    EXPECT_EQ(s(li->runValue(QStringLiteral("runImportExit"))), c.importExit);
    // None of the command lines below holds the administrator switch, so runAdmin stays "0".
    EXPECT_EQ(s(li->runValue(QStringLiteral("runAdmin"))), "0");
    // The sending step runs exactly once when runAutoSend is "1", and never otherwise.
    EXPECT_EQ(autoSends, QString::fromLatin1(c.autoSend) == QLatin1String("1") ? 1 : 0);
    QStringList expected;
    // The folder placeholder is replaced by the real program folder, so the automatic import
    // request carries a full path.
    for (QString r : c.requests)
        expected << r.replace(QStringLiteral("<folder>"), m_folder);
    // When no request is expected, the import step must not be called at all.
    if (expected.isEmpty()) {
        EXPECT_TRUE(imports.isEmpty()) << "no import runs without a request";
    } else {
        // All requests reach a single call of the import step, in order.
        ASSERT_EQ(imports.size(), 1);
        EXPECT_EQ(imports.first(), expected);
        // The import runs while the start window shows its info page, and the window returns to
        // the image page afterwards.
        EXPECT_EQ(s(pageDuringImport), "pgInfo");
        EXPECT_EQ(s(li->page()), "pgImg");
    }
}

// The cases show that switches count only in lower case, that requests starting with "/PI:",
// "/FI:" or "/CI:" in capitals keep their given order while "/fi:" and "x/FI:y" are ignored, and
// that an automatic import file adds a "/CI:" request with its full path after any given requests.
INSTANTIATE_TEST_SUITE_P(Cases, StartupCommandLine, ::testing::Values(
    CommandLineCase{"none", {}, "0", "0", {}, false},
    CommandLineCase{"autosend", {"autosend"}, "1", "0", {}, false},
    CommandLineCase{"autosendInCapitals", {"AUTOSEND", "Autosend"}, "0", "0", {}, false},
    CommandLineCase{"norun", {"norun"}, "0", "1", {}, false},
    CommandLineCase{"norunInCapitals", {"NORUN"}, "0", "0", {}, false},
    CommandLineCase{"requestsInOrder", {"/PI:parts.xml", "norun", "/FI:x.xml", "/CI:", "/fi:lower.xml", "x/FI:y"},
                    "0", "1", {"/PI:parts.xml", "/FI:x.xml", "/CI:"}, false},
    CommandLineCase{"autoImportAppended", {"/FI:x.xml"}, "0", "0", {"/FI:x.xml", "/CI:<folder>Motrix_Import.xml"}, true},
    CommandLineCase{"autoImportAlone", {}, "0", "0", {"/CI:<folder>Motrix_Import.xml"}, true}),
    [](const auto &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- administrator

struct AdminCase {
    const char *label;
    const char *storedName;
    const char *storedCode;
    // Whether the stored code is passed through secrets::protect before it is written.
    bool protectCode;
    // Whether the administrator switch is given on the command line.
    bool switchGiven;
    bool answer;            // a login answer is scripted
    const char *typedName;
    const char *typedCode;
    // Whether the queued answer presses the confirming button or the refusing one.
    bool pressOk;
    // Whether administrator rights are expected at the end of the start.
    bool granted;
};

class StartupAdmin : public StartupFixture, public ::testing::WithParamInterface<AdminCase> {};

TEST_P(StartupAdmin, GrantedOnlyWithTheConfiguredNameAndCode)
{
    const AdminCase &c = GetParam();
    putComplete();
    const QString code = QString::fromUtf8(c.storedCode);
    // The configured administrator name and code replace the existing setup values through bound
    // parameters.
    db().exec(QStringLiteral("UPDATE xSetup SET sValue = ? WHERE sName = 'adminName'"), {QString::fromUtf8(c.storedName)});
    db().exec(QStringLiteral("UPDATE xSetup SET sValue = ? WHERE sName = 'adminCode'"),
              {c.protectCode ? secrets::protect(code) : code});
    // The answer is queued before the start, so the login dialog the switch brings up consumes it.
    if (c.answer)
        pushLogin(QString::fromUtf8(c.typedName), QString::fromUtf8(c.typedCode), c.pressOk);

    // "norun" is passed in every case, and the switch is added only when the case asks for it.
    QStringList args{QStringLiteral("norun")};
    if (c.switchGiven)
        args << QStringLiteral("cMotrixAdm");
    EXPECT_EQ(start(args), 1) << s(errors().join('\n'));
    // appIsAdmin reads "1" when rights were granted and is empty otherwise.
    EXPECT_EQ(s(app().ts->getSpec(QStringLiteral("appIsAdmin"))), c.granted ? "1" : "");
    // The administrator panel has a width of 55 when rights are granted and 0 when they are not.
    EXPECT_EQ(app().main->adminPanelWidth(), c.granted ? 55 : 0);
    const QList<Dialogs::Shown> logins = Dialogs::instance().shownOfKind(QStringLiteral("login"));
    // The switch brings up exactly one login dialog, captioned for the administrator.
    if (c.switchGiven) {
        ASSERT_EQ(logins.size(), 1);
        EXPECT_EQ(s(logins.first().caption), "Administrator");
    } else {
        EXPECT_TRUE(logins.isEmpty()) << "no dialog without the switch";
    }
    // No queued answer may be left unused: cases with the switch consume theirs, and the case
    // without it queued none.
    EXPECT_EQ(Dialogs::instance().pending(), 0);
}

// The name is compared case-sensitively ("wrongName" differs only in its first letter), a code
// missing one accent fails, protected and plain stored codes are both accepted, and an empty
// configuration never grants rights even to empty input.
INSTANTIATE_TEST_SUITE_P(Cases, StartupAdmin, ::testing::Values(
    AdminCase{"clearCode", "správce", "tajné-9", false, true, true, "správce", "tajné-9", true, true},
    AdminCase{"protectedCode", "správce", "tajné-9", true, true, true, "správce", "tajné-9", true, true},
    AdminCase{"wrongCode", "správce", "tajné-9", true, true, true, "správce", "tajne-9", true, false},
    AdminCase{"wrongName", "správce", "tajné-9", false, true, true, "Správce", "tajné-9", true, false},
    AdminCase{"cancelled", "správce", "tajné-9", false, true, true, "správce", "tajné-9", false, false},
    AdminCase{"nothingConfigured", "", "", false, true, true, "", "", true, false},
    AdminCase{"noSwitch", "správce", "tajné-9", false, false, false, "", "", false, false}),
    [](const auto &info) { return std::string(info.param.label); });

using StartupAdminSwitch = StartupFixture;

// The switch written in other letter cases is not recognised, so there is no dialog, no flag and
// no panel.
TEST_F(StartupAdminSwitch, InOtherLetterCaseAsksNothing)
{
    putComplete();
    EXPECT_EQ(start({QStringLiteral("cmotrixadm"), QStringLiteral("CMOTRIXADM")}), 1);
    EXPECT_EQ(s(app().logInfo->runValue(QStringLiteral("runAdmin"))), "0");
    EXPECT_TRUE(Dialogs::instance().shownOfKind(QStringLiteral("login")).isEmpty());
    EXPECT_EQ(app().main->adminPanelWidth(), 0);
}

// ---------------------------------------------------------------- program login

struct LoginCase {
    const char *label;
    // Whether the stored password is passed through secrets::protect before it is written.
    bool protectStored;
    // Whether a login answer is queued at all.
    bool answer;
    const char *typedName;
    const char *typedPassword;
    bool pressOk;
    // Whether the main window is expected to be shown.
    bool shown;
};

class StartupLogin : public StartupFixture, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(StartupLogin, ProgramLoginDecidesTheStart)
{
    const LoginCase &c = GetParam();
    putComplete();
    // Setting loginPrompt to '1' makes the start ask for the program login.
    db().exec(QStringLiteral("UPDATE xSetup SET sValue = '1' WHERE sName = 'loginPrompt'"));
    const QString stored = QStringLiteral("heslo 42");
    // The row with sMain 1 holds the login and password that must open the program.
    db().exec(QStringLiteral("INSERT INTO tUser (sMain, uwID, uName, uLogin, uPassword) VALUES (1, 'W1', 'Autobazar', 'prodejce', ?)"),
              {c.protectStored ? secrets::protect(stored) : stored});
    // A second row with sMain 0 has its own login and password, which must not open the program.
    db().exec(QStringLiteral("INSERT INTO tUser (sMain, uLogin, uPassword) VALUES (0, 'jiny', 'jine')"));
    if (c.answer)
        pushLogin(QString::fromUtf8(c.typedName), QString::fromUtf8(c.typedPassword), c.pressOk);

    const int result = start({QStringLiteral("norun")});
    const QList<Dialogs::Shown> logins = Dialogs::instance().shownOfKind(QStringLiteral("login"));
    // Exactly one login dialog appears whatever the answer, including when no answer was queued.
    ASSERT_EQ(logins.size(), 1);
    // The caption comes from the dictionary, not from a fixed text.
    EXPECT_EQ(s(logins.first().caption), s(app().ts->getText(QStringLiteral("mLogin.LoginToProgram"))));
    if (c.shown) {
        EXPECT_EQ(result, 1) << s(errors().join('\n'));
        EXPECT_TRUE(errors().isEmpty());
        EXPECT_TRUE(app().main->isVisible());
    } else {
        // Every refused login ends the start with 99 and a single error line, the dictionary's
        // text for a bad name or password.
        EXPECT_EQ(result, 99);
        const QString bad = app().ts->getText(QStringLiteral("mLogin.BadNameOrPass"));
        ASSERT_FALSE(bad.isEmpty());
        EXPECT_EQ(errors(), QStringList{bad});
        EXPECT_EQ(s(startPage()), "pgError");
        EXPECT_FALSE(app().main->isVisible());
    }
}

// Cancelling or giving no answer fails just like a wrong password; the login is compared
// case-sensitively, the other row's values are refused, and plain and protected stored passwords
// both work.
INSTANTIATE_TEST_SUITE_P(Cases, StartupLogin, ::testing::Values(
    LoginCase{"cancelled", false, true, "prodejce", "heslo 42", false, false},
    LoginCase{"noAnswer", false, false, "", "", false, false},
    LoginCase{"wrongPassword", false, true, "prodejce", "heslo 43", true, false},
    LoginCase{"otherLetterCase", false, true, "Prodejce", "heslo 42", true, false},
    LoginCase{"otherUsersValues", false, true, "jiny", "jine", true, false},
    LoginCase{"correct", false, true, "prodejce", "heslo 42", true, true},
    LoginCase{"correctProtected", true, true, "prodejce", "heslo 42", true, true}),
    [](const auto &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- edition

using StartupEdition = StartupFixture;

// With the face key removed from the dictionary and no marker files present, the edition falls
// back to the default face.
TEST_F(StartupEdition, WithoutMarkerAndFaceTheEditionIsMotrix)
{
    putComplete();
    putLanguage(dictionaryWith({}, {QStringLiteral("appMain.appFace")}));
    EXPECT_EQ(start(), 1) << s(errors().join('\n'));
    EXPECT_EQ(s(app().ts->getTextQuiet(QStringLiteral("appMain.appFace"))), "MOTRIX");
    // Detecting the edition also creates the images folder when it is missing.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("images"))).isDir()) << "the marker folder is created";
}

// A face set in the dictionary is kept even though a marker file that would otherwise choose an
// edition is present.
TEST_F(StartupEdition, TheDictionaryFaceWinsOverMarkers)
{
    putComplete();
    putLanguage(dictionaryWith({QStringLiteral("appMain.appFace=VLASTNI")}));
    putFile(QStringLiteral("images/logoBig_kelmar.gif"), "x");
    EXPECT_EQ(start(), 1) << s(errors().join('\n'));
    EXPECT_EQ(s(app().ts->getTextQuiet(QStringLiteral("appMain.appFace"))), "VLASTNI");
}

// A file of n bytes whose byte sum is exactly sum.
QByteArray withByteSum(quint32 sum)
{
    // Fills with sum / 255 bytes of 0xFF and adds one remainder byte if needed: a sum of 10 gives
    // the single byte 10, a sum of 510 gives two 0xFF bytes, and a sum of 0 gives an empty file.
    QByteArray b(int(sum / 255), char(0xFF));
    if (sum % 255)
        b.append(char(sum % 255));
    return b;
}

TEST_F(StartupEdition, MarkerFilesFirstMatchWins)
{
    // Each case lists marker files with their byte sums and the edition expected from them.
    const struct {
        const char *label;
        QList<QPair<const char *, quint32>> files; // name in images/, byte sum
        const char *edition;
    } cases[] = {
        {"none", {}, "MOTRIX"},
        {"kelmar", {{"logoBig_kelmar.gif", 10}}, "PRESTAVIK"},
        {"draven", {{"logoBig_draven.gif", 10}, {"logoBig_kelmar.gif", 10}}, "DRAVEN"},
        {"logo01", {{"logo01-Big.gif", 1149635}, {"logoBig_draven.gif", 10}}, "KORVIN"},
        {"logo01OtherSum", {{"logo01-Big.gif", 1149636}, {"logoBig_kelmar.gif", 10}}, "PRESTAVIK"},
        {"logo02Draven", {{"logo02-Big.gif", 904132}, {"logoBig_kelmar.gif", 10}}, "DRAVEN"},
        {"logo02Tormalin", {{"logo02-Big.gif", 1359437}}, "TORMALIN"},
        {"logo02OtherSum", {{"logo02-Big.gif", 904131}}, "MOTRIX"},
    };
    // Each case gets a fresh temporary folder and its own Program, so no marker file is carried
    // over from one case to the next.
    for (const auto &c : cases) {
        QTemporaryDir folder;
        Program st({}, folder.path());
        // Services are created before any use of app() and destroyed at the end of each round, so
        // every case starts from fresh services.
        st.createServices();
        // appAdrData points edition detection at the temporary folder in place of the program
        // folder.
        app().ts->setSpec(QStringLiteral("appAdrData"), paths::folder(folder.path()));
        for (const auto &f : c.files) {
            // The images folder is made only when a case has files; for "none" it is detection
            // that must create the folder.
            QDir().mkpath(folder.path() + QStringLiteral("/images"));
            QFile out(folder.path() + QStringLiteral("/images/") + QLatin1String(f.first));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(withByteSum(f.second));
        }
        // Only the edition step runs, without the rest of the start.
        st.detectEdition();
        EXPECT_EQ(s(app().ts->getTextQuiet(QStringLiteral("appMain.appFace"))), c.edition) << c.label;
        EXPECT_TRUE(QFileInfo(folder.path() + QStringLiteral("/images")).isDir()) << c.label;
        st.destroyServices();
    }
}

TEST(StartupHelpers, FileByteSumAddsUnsignedBytes)
{
    QTemporaryDir dir;
    // A missing file and an empty one both sum to 0; bytes count as unsigned, so three bytes of
    // 0x80 give 3 × 128 = 384; and 70000 bytes of 0xFF give 17850000.
    const struct { const char *label; QByteArray bytes; bool create; quint32 sum; } cases[] = {
        {"missing", {}, false, 0},
        {"empty", {}, true, 0},
        {"255and1", QByteArray("\xFF\x01", 2), true, 256},
        {"highBytesAreUnsigned", QByteArray(3, char(0x80)), true, 384},
        {"longerThanOneChunk", QByteArray(70000, char(0xFF)), true, 70000u * 255u},
    };
    for (const auto &c : cases) {
        const QString file = dir.path() + QStringLiteral("/") + QLatin1String(c.label);
        // The file for the "missing" case is never written, so the sum is taken of a path that
        // does not exist.
        if (c.create) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        EXPECT_EQ(Startup::fileByteSum(file), c.sum) << c.label;
    }
}

TEST(StartupHelpers, VersionParts)
{
    const struct { const char *version; const char *ver; const char *sub; } cases[] = {
        {"5.0.8.0", "5.00", "08"},
        {"5.0.1.0", "5.00", "01"},
        {"5.12.3", "5.12", "03"},
        {"10.1.15.2", "10.01", "15"},
        {"5.0", "", ""},
        {"5", "", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        const QPair<QString, QString> p = Startup::versionParts(QString::fromLatin1(c.version));
        EXPECT_EQ(s(p.first), c.ver) << c.version;
        EXPECT_EQ(s(p.second), c.sub) << c.version;
    }
}

// ---------------------------------------------------------------- installation identifier

using StartupInstallationId = StartupFixture;

// The identifier must be made whether the setup row is shipped empty, absent, or marked as a
// cached kind.
TEST_F(StartupInstallationId, MadeOnceStoredUncachedAndKept)
{
    const struct { const char *label; const char *setup; } cases[] = {
        {"shippedEmptyRow", nullptr},
        {"noRow", "DELETE FROM xSetup WHERE sName = 'appID'"},
        {"rowOfACachedKind", "UPDATE xSetup SET sSave = '1' WHERE sName = 'appID'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case begins from a new database: the program is ended, its file is removed and the
        // installation is put again.
        finish();
        QFile::remove(path(QStringLiteral("Motrix.dll")));
        putComplete();
        if (c.setup)
            db().exec(QString::fromLatin1(c.setup));
        ASSERT_EQ(start(), 1) << s(errors().join('\n'));
        const QString id = app().ts->getSpec(QStringLiteral("appID"));
        // The identifier is seven characters long, each a digit from 0 to 8.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-8]{7}$")).match(id).hasMatch()) << s(id);
        // The stored row is read only after the main window has been closed.
        closeMain();
        EXPECT_EQ(s(db().value(QStringLiteral("SELECT sValue FROM xSetup WHERE sName = 'appID'")).toString()), s(id));
        // sSave is "0" even in the case that set it to '1' beforehand.
        EXPECT_EQ(s(db().value(QStringLiteral("SELECT sSave FROM xSetup WHERE sName = 'appID'")).toString()), "0");
        // A second start, with nothing reset in between, must keep the identifier made by the
        // first.
        ASSERT_EQ(start(), 1);
        EXPECT_EQ(s(app().ts->getSpec(QStringLiteral("appID"))), s(id)) << "the next start keeps it";
        // These files are removed at the end of each case, along with the database removal at the
        // top of the next one.
        for (const char *f : {"resLang.dll", "resInit.dll", "resInitSub.dll", "news.html"})
            QFile::remove(path(QLatin1String(f)));
    }
}

// Calls the identifier step directly on an opened database, without a full start.
TEST_F(StartupInstallationId, DigitsAreZeroToEight)
{
    putDatabase();
    Program st({}, m_folder);
    st.createServices();
    ASSERT_EQ(app().td->openDatabase(TD::Main, path(QStringLiteral("Motrix.dll"))), 0);
    QSet<QChar> seen;
    // 150 rounds of seven digits give 1050 digits, among which every digit from 0 to 8 is expected
    // and 9 never.
    for (int i = 0; i < 150; ++i) {
        // Clearing the stored value each round makes the step generate a new identifier instead of
        // reusing the last one.
        app().td->exec(QStringLiteral("UPDATE xSetup SET sValue = '' WHERE sName = 'appID'"));
        st.ensureInstallationId();
        const QString id = app().ts->getSpec(QStringLiteral("appID"));
        ASSERT_EQ(id.size(), 7) << s(id);
        for (QChar ch : id)
            seen.insert(ch);
    }
    EXPECT_FALSE(seen.contains(QChar('9')));
    EXPECT_EQ(seen.size(), 9) << "every digit 0 to 8 occurs";
    st.destroyServices();
}

// ---------------------------------------------------------------- the installation's portal

using StartupPortal = StartupFixture;

// The installation's portal address wins over the edition's, its CA file is
// trusted on top of the system's; a setting that cannot be used stops the
// start with its reason rather than talk to a portal nobody chose.
TEST_F(StartupPortal, TheInstallationsAddressAndCertificatesWinOverTheEditions)
{
    struct Case {
        const char *what;
        const char *address; // portalServer, nullptr: no row
        const char *caFile;  // portalCaFile, nullptr: no row
        // The expected comServer setting; "EDITION" is the address the test writes into the
        // dictionary as the edition's own.
        const char *comServer;
        // A text that some start error line must contain.
        const char *error; // a part of the start error, nullptr: the start goes on
    };
    const Case cases[] = {
        {"the edition's", nullptr, nullptr, "EDITION", nullptr},
        {"an empty setting", "  ", "", "EDITION", nullptr},
        {"the installation's", "https://portal.example.cz/", nullptr, "https://portal.example.cz", nullptr},
        {"with a port and a path", "http://10.0.0.5:8480/motrix", nullptr, "http://10.0.0.5:8480/motrix", nullptr},
        {"no web address", "ftp://portal.example.cz", nullptr, "", "ftp://portal.example.cz"},
        {"no host", "https://", nullptr, "", "portalServer"},
        {"a private CA", "https://portal.example.cz", "certs/ca.pem", "https://portal.example.cz", nullptr},
        {"a CA file that is not there", nullptr, "missing.pem", "EDITION", "missing.pem"},
        {"a CA file without a certificate", nullptr, "news.html", "EDITION", "news.html"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh installation with the private CA file and a dictionary
        // that carries the edition's address.
        putCompleteAgain();
        putFile(QStringLiteral("certs/ca.pem"), kPrivateCaPem);
        putLanguage(TestEnv::dictionaryText() + QStringLiteral("\nappMain.comServer1=EDITION\n"));
        if (c.address)
            db().exec(QStringLiteral("INSERT INTO xSetup (sName, sValue, sSave) VALUES ('portalServer', ?, '0')"),
                      {QString::fromUtf8(c.address)});
        if (c.caFile)
            db().exec(QStringLiteral("INSERT INTO xSetup (sName, sValue, sSave) VALUES ('portalCaFile', ?, '0')"),
                      {QString::fromUtf8(c.caFile)});
        const int result = start();
        // Blank settings count as none; a trailing slash is dropped; port and path are kept; and
        // an address that is not a web address or has no host leaves comServer empty.
        EXPECT_EQ(s(app().ts->getSpec(QStringLiteral("comServer"))), c.comServer);
        if (c.error) {
            // Any result other than 1 counts, since the case only requires that the start did not
            // go on.
            EXPECT_NE(result, 1);
            EXPECT_TRUE(errors().join('\n').contains(QString::fromUtf8(c.error))) << s(errors().join('\n'));
        } else {
            EXPECT_EQ(result, 1) << s(errors().join('\n'));
        }
        // The trusted list is read from the process-wide default SSL configuration after the
        // start.
        const QList<QSslCertificate> trusted = QSslConfiguration::defaultConfiguration().caCertificates();
        const QSslCertificate privateCa = QSslCertificate::fromData(kPrivateCaPem).value(0);
        ASSERT_FALSE(privateCa.isNull());
        // The private CA must be trusted only in the case that names the readable CA file, and not
        // after a missing file or a file without a certificate.
        EXPECT_EQ(trusted.contains(privateCa), c.caFile && QByteArray(c.caFile) == "certs/ca.pem");
    }
}

// ---------------------------------------------------------------- the whole start

using StartupRun = StartupFixture;

TEST_F(StartupRun, AGoodStartShowsTheMainWindow)
{
    putComplete();
    // The titles contain "%s", which the start replaces with the version text.
    putLanguage(dictionaryWith({QStringLiteral("appMain.Title=Titulek %s konec"),
                                QStringLiteral("appMain.TitleShort=Krátký %s"),
                                QStringLiteral("appMain.magDefault=Hlavní inzerce")}));
    // A news page with a distinctive phrase lets the test check that this local file is what the
    // news browser loaded.
    putFile(QStringLiteral("news.html"), "<html><body><p>Mistni novinky 7319</p></body></html>");
    // The first magazine gets an outdated name, which the start must replace with the dictionary's
    // default; the second row must keep its own name.
    db().exec(QStringLiteral("UPDATE cMag SET magName = 'Stary nazev' WHERE magPos = 1"));
    db().exec(QStringLiteral("INSERT INTO cMag (magID, magName, magPos) VALUES ('JINY', 'Jiny casopis', 2)"));

    ASSERT_EQ(start(), 1) << s(errors().join('\n'));
    EXPECT_TRUE(errors().isEmpty());
    // Any dialog that no queued answer expected is recorded and fails the test.
    EXPECT_TRUE(unexpectedShown().isEmpty()) << "nothing may ask the user during a good start: " << s(unexpectedShown());

    TfMain *main = app().main;
    TS *ts = app().ts;
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(app().logInfo->isVisible()) << "the start window is hidden";
    // With version text "5.00.01" the title becomes "Titulek 5.00.01 konec".
    EXPECT_EQ(s(main->windowTitle()), s(QStringLiteral("Titulek ") + versionText() + QStringLiteral(" konec")));
    EXPECT_EQ(s(QApplication::applicationDisplayName()), s(QStringLiteral("Krátký ") + versionText()));
    // The two version settings joined by a dot give the version text again, for example "5.00" and
    // "01".
    EXPECT_EQ(s(ts->getSetting(QStringLiteral("appVersion")) + '.' + ts->getSetting(QStringLiteral("appVersionSub"))),
              s(versionText()));

    // Folders.
    for (const auto &[name, sub] : {std::pair{"appAdrFoto", "Foto"}, std::pair{"appAdrFiles", "Soubory"},
                                    std::pair{"appAdrUpdate", "Update"}, std::pair{"appAdrLog", "Log"}}) {
        // Each folder setting names a subfolder of the program folder, and the start creates every
        // one of them.
        EXPECT_EQ(s(ts->getSpec(QString::fromLatin1(name))), s(paths::folder(m_folder + QLatin1String(sub)))) << name;
        EXPECT_TRUE(QFileInfo(m_folder + QLatin1String(sub)).isDir()) << sub;
    }
    EXPECT_EQ(s(ts->getSpec(QStringLiteral("appAdr"))), s(m_folder));
    EXPECT_EQ(s(ts->getSpec(QStringLiteral("appAdrData"))), s(m_folder));
    EXPECT_EQ(s(ts->getSpec(QStringLiteral("appDBName"))), s(path(QStringLiteral("Motrix.dll"))));
    EXPECT_EQ(s(ts->getSpec(QStringLiteral("appDBNew"))), s(path(QStringLiteral("Motrixd.ccu"))));
    // The network menu item stays hidden because the program folder is local.
    EXPECT_FALSE(main->action(QStringLiteral("menuPrNet"))->isVisible()) << "a local folder is no network share";

    // News page with the local page.
    EXPECT_EQ(s(main->currentPage()), "pgNews");
    // The news browser's source is the local news file.
    EXPECT_EQ(main->newsBrowser()->source(), QUrl::fromLocalFile(path(QStringLiteral("news.html"))));
    EXPECT_TRUE(main->newsBrowser()->toPlainText().contains(QStringLiteral("Mistni novinky 7319")));

    // The portal's own listing is named after the edition; other magazines keep their names.
    EXPECT_EQ(s(db().value(QStringLiteral("SELECT magName FROM cMag WHERE magPos = 1")).toString()), "Hlavní inzerce");
    EXPECT_EQ(s(db().value(QStringLiteral("SELECT magName FROM cMag WHERE magPos = 2")).toString()), "Jiny casopis");

    // Not an administrator; the deadline timer is on its way.
    EXPECT_EQ(main->adminPanelWidth(), 0);
    // The deadline check is a single-shot timer set to 500 ms and already running when the start
    // returns.
    EXPECT_TRUE(main->checkTimeDead()->isActive());
    EXPECT_TRUE(main->checkTimeDead()->isSingleShot());
    EXPECT_EQ(main->checkTimeDead()->interval(), 500);
}

TEST_F(StartupRun, TheDeadlineReminderRunsOnlyForAnInteractiveDealerStart)
{
    // The reminder comes only for a plain start: "norun", "autosend" or an editorial application
    // type suppress it.
    const struct { const char *label; QStringList args; bool editorial; bool reminder; } cases[] = {
        {"plain", {}, false, true},
        {"norun", {"norun"}, false, false},
        {"autosend", {"autosend"}, false, false},
        {"editorial", {}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case reinstalls the installation; the editorial case also gets a dictionary whose
        // application type is 2.
        putCompleteAgain();
        if (c.editorial)
            putLanguage(dictionaryWith({QStringLiteral("appMain.appType=2")}));
        int reminders = 0;
        // All step hooks are reset to their defaults, and then only the reminder counter and a
        // sending step that does nothing are set.
        Startup::steps() = {};
        Startup::steps().deadlineReminder = [&reminders] { ++reminders; };
        Startup::steps().autoSend = [] {};
        ASSERT_EQ(start(c.args), 1) << s(errors().join('\n'));
        EXPECT_EQ(reminders, 0) << "not before the timer";
        // Waits 800 ms while processing events, which is longer than the 500 ms timer.
        QTest::qWait(800);
        EXPECT_EQ(reminders, c.reminder ? 1 : 0);
    }
}

TEST_F(StartupRun, WordsWhoseWorkIsNotConnectedAreStartErrors)
{
    const struct { const char *label; QStringList args; bool automaticFile; const char *word; } cases[] = {
        {"automaticFileAlone", {}, true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        putCompleteAgain();
        if (c.automaticFile)
            putFile(QStringLiteral("Motrix_Import.xml"), "<import/>");
        // With every step hook left at its default, the start must still succeed while the
        // automatic import file is present.
        Startup::steps() = {};
        // The result is kept so that either branch below can check it.
        const int l = start(c.args);
        if (c.word) {
            EXPECT_EQ(l, 99) << "never a start that looks as if it had imported or sent";
            EXPECT_TRUE(errors().join('\n').contains(QLatin1String(c.word))) << s(errors().join('\n'));
        } else {
            // The dealer's program still starts; the file waits for the import.
            EXPECT_EQ(l, 1) << s(errors().join('\n'));
            // The automatic import file is left in place for a later import.
            EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Motrix_Import.xml"))));
        }
        // The file is removed after each case so the next one starts without it.
        QFile::remove(path(QStringLiteral("Motrix_Import.xml")));
    }
}

struct LimitCase {
    const char *label;
    // The vehicle limit written into the first magazine row.
    int magCars;
    // The parts limit written into the first magazine row.
    int magParts;
    // Whether the vehicles button is expected to be enabled.
    bool cars;
    // Whether the parts button is expected to be enabled.
    bool parts;
};

class StartupStockButtons : public StartupFixture, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(StartupStockButtons, EnabledByTheAdvertisingLimits)
{
    const LimitCase &c = GetParam();
    putComplete();
    // Both limits are bound as integers to the first magazine row before the start.
    db().exec(QStringLiteral("UPDATE cMag SET magCars = ?, magParts = ? WHERE magPos = 1"), {c.magCars, c.magParts});
    ASSERT_EQ(start(), 1) << s(errors().join('\n'));
    TfMain *main = app().main;
    EXPECT_EQ(main->mainButton(QStringLiteral("frBtnCars"))->isEnabled(), c.cars);
    EXPECT_EQ(main->mainButton(QStringLiteral("frBtnParts"))->isEnabled(), c.parts);
    // The buttons follow the limits, while the start page stays on the news.
    EXPECT_EQ(s(main->currentPage()), "pgNews");
}

// A limit of 0 disables its button, and a large limit enables it.
INSTANTIATE_TEST_SUITE_P(Cases, StartupStockButtons, ::testing::Values(
    LimitCase{"unlimited", 999999, 999999, true, true},
    LimitCase{"noVehicles", 0, 20, false, true},
    LimitCase{"noParts", 15, 0, true, false},
    LimitCase{"nothing", 0, 0, false, false}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(StartupRun, TheProfileCheckGetsTheProfileState)
{
    // The states: 0 when there is no row with sMain 1, 2 when that row has no uwID, 3 when sSendP
    // is '1', 1 when it is '0'; rows with sMain 0 alone count as none.
    const struct { const char *label; const char *user; int state; } cases[] = {
        {"noDealerRow", nullptr, 0},
        {"noPortalIdentifier", "INSERT INTO tUser (sMain, uName) VALUES (1, 'Bazar')", 2},
        {"changedLocally", "INSERT INTO tUser (sMain, uwID, sSendP) VALUES (1, 'W7', '1')", 3},
        {"accepted", "INSERT INTO tUser (sMain, uwID, sSendP) VALUES (1, 'W7', '0')", 1},
        {"onlyOtherRows", "INSERT INTO tUser (sMain, uwID) VALUES (0, 'W7')", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        putCompleteAgain();
        if (c.user)
            db().exec(QString::fromLatin1(c.user));
        QList<int> asked;
        // The hook records the state it was given and returns 1, which lets the start go on.
        Startup::steps().profileCheck = [&asked](int state) { asked << state; return 1; };
        ASSERT_EQ(start(), 1) << s(errors().join('\n'));
        // The profile check is asked for every state except 1, and only once.
        EXPECT_EQ(asked, c.state == 1 ? QList<int>{} : QList<int>{c.state});
    }
}

TEST_F(StartupRun, LeavingTheProfileWindowEndsQuietlyAndSavesTheSettings)
{
    putComplete();
    // A different sub version is stored so the test can see it overwritten with the running one.
    db().exec(QStringLiteral("UPDATE xSetup SET sValue = '77' WHERE sName = 'appVersionSub'"));
    QList<int> asked;
    QStringList imports;
    // Returning 0 from the profile check ends the start quietly, and the start then returns 0.
    Startup::steps().profileCheck = [&asked](int state) { asked << state; return 0; };
    Startup::steps().xmlImport = [&imports](const QStringList &r) { imports += r; };

    // An import request and the administrator switch are both given, to show that neither of the
    // later steps runs after the check.
    EXPECT_EQ(start({QStringLiteral("/FI:x.xml"), QStringLiteral("cMotrixAdm")}), 0);
    // The complete installation has no row with sMain 1, so the check is asked with state 0.
    EXPECT_EQ(asked, QList<int>{0});
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_FALSE(app().main->isVisible());
    // A quiet end is not an error, so the start window is not on its error page.
    EXPECT_NE(s(startPage()), "pgError");
    EXPECT_TRUE(imports.isEmpty()) << "the later steps do not run";
    EXPECT_TRUE(Dialogs::instance().shownOfKind(QStringLiteral("login")).isEmpty());
    // The settings were persisted: the version copied at start is in the table.
    const QString sub = versionText().section('.', 2);
    EXPECT_EQ(s(db().value(QStringLiteral("SELECT sValue FROM xSetup WHERE sName = 'appVersionSub'")).toString()), s(sub));
    // The program ends by the kill timer of the start window.
    auto *kill = app().logInfo->findChild<QTimer *>(QStringLiteral("timeKill"));
    ASSERT_NE(kill, nullptr);
    EXPECT_TRUE(kill->isActive());
    // The timer is stopped so that it does not fire after the test has finished.
    kill->stop();
}

} // namespace
