// The settings service: special values, cached and direct settings, user
// values, window placement, dates, advertising target and file helpers.
#include "support/testenv.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfinfo.h"
#include "core/ts.h"
#include "mainwindow/tfmain.h"
#include "platform/dialogs.h"
#include "platform/secrets.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Converts a QString to std::string so that gtest can compare it with char literals and print
// readable values when an expectation fails.
std::string s(const QString &t) { return t.toStdString(); }

// ---------------------------------------------------------------- special values

TEST(SpecialValues, DefaultsAreReadWithoutRegardToLetterCase)
{
    // A const TS is enough because getSpec is const and the defaults exist from construction, with
    // no database involved.
    const TS ts;
    // The names are deliberately written in mixed letter case against the stored spelling. An
    // unknown name such as noSuchValue reads as empty, exactly like appdbname, whose default is
    // empty, so an empty result cannot tell a missing name from an empty value.
    const struct { const char *name; const char *expected; } cases[] = {
        {"APPLANGFILE", "resLang.dll"},
        {"appifname", "Motrix_Import.xml"},
        {"SqlDateTime", "yyyy-mm-dd hh:nn:ss"},
        {"fotobigq", "85"},
        {"FOTOSMQ", "80"},
        {"carMAXinz", "15"},
        {"carmaxacc", "200"},
        {"CarMaxState", "80"},
        {"partfotomaxweb", "12"},
        {"PARTINZPOS", "1"},
        {"comlogin", "0"},
        {"appAdrLog", "Adresar Logu"},
        {"appdbname", ""},
        {"noSuchValue", ""},
    };
    // The name is streamed into the failure message so that a failing row of the table can be
    // identified.
    for (const auto &c : cases)
        EXPECT_EQ(s(ts.getSpec(QString::fromLatin1(c.name))), c.expected) << c.name;
    // Only the placeholder count of appConStr is checked: exactly two %s markers, not its full
    // text.
    EXPECT_TRUE(ts.getSpec(QStringLiteral("appConStr")).count(QStringLiteral("%s")) == 2);
}

TEST(SpecialValues, SetSpecUpdatesInAnyCaseAndCreatesMissingNames)
{
    TS ts;
    // The size is taken before any write so that the test can prove that updating an existing name
    // in another letter case adds no entry, while an unknown name adds exactly one.
    const int before = ts.specials().size();
    ts.setSpec(QStringLiteral("INZPOS"), QStringLiteral("7"));
    EXPECT_EQ(ts.specials().size(), before) << "an existing name must not be added twice";
    EXPECT_EQ(ts.getSpecInt(QStringLiteral("inzPos")), 7);
    ts.setSpec(QStringLiteral("myValue"), QStringLiteral("x"));
    EXPECT_EQ(ts.specials().size(), before + 1);
    EXPECT_EQ(s(ts.getSpec(QStringLiteral("MYVALUE"))), "x");
}

// getSpecInt returns 0 unless the whole trimmed text is an integer that fits in int. For example,
// " 42 " gives 42, but "12abc" and "1.5" give 0, and 99999999999 exceeds 2147483647, so it gives 0
// rather than a wrapped value.
TEST(SpecialValues, GetSpecIntIsZeroForAnythingButAWholeNumber)
{
    TS ts;
    const struct { const char *text; int expected; } cases[] = {
        {"12", 12}, {"-3", -3}, {" 42 ", 42}, {"0", 0},
        {"", 0}, {"abc", 0}, {"12abc", 0}, {"1.5", 0}, {"99999999999", 0},
    };
    for (const auto &c : cases) {
        // The same name is reused for every case, so each setSpec overwrites the previous value
        // instead of adding a new one.
        ts.setSpec(QStringLiteral("num"), QString::fromLatin1(c.text));
        EXPECT_EQ(ts.getSpecInt(QStringLiteral("num")), c.expected) << '"' << c.text << '"';
    }
    // A name that was never set also reads as 0, the same as unparsable text.
    EXPECT_EQ(ts.getSpecInt(QStringLiteral("neverSet")), 0);
}

// clearSpecPrefix compares only the leading characters, with letter case. "inz" therefore clears
// inzPos but not partInzPos, where "inz" sits in the middle, and not InzUpper, which differs in
// case. Ordinary lookups by name ignore case.
TEST(SpecialValues, ClearSpecPrefixMatchesTheLeadingCharactersWithLetterCase)
{
    TS ts;
    for (const char *n : {"inzPos", "inzMag", "inzDateDO", "partInzPos", "partInzMag"})
        ts.setSpec(QString::fromLatin1(n), QStringLiteral("5"));
    ts.setSpec(QStringLiteral("InzUpper"), QStringLiteral("5"));

    // Without a second argument, the matched values are set to the empty string.
    ts.clearSpecPrefix(QStringLiteral("inz"));
    EXPECT_EQ(ts.getSpecInt(QStringLiteral("inzPos")), 0);
    EXPECT_EQ(s(ts.getSpec(QStringLiteral("inzPos"))), "");
    EXPECT_EQ(s(ts.getSpec(QStringLiteral("inzMag"))), "");
    EXPECT_EQ(s(ts.getSpec(QStringLiteral("inzDateDO"))), "");
    EXPECT_EQ(s(ts.getSpec(QStringLiteral("partInzPos"))), "5") << "\"inz\" must not clear partInz values";
    EXPECT_EQ(s(ts.getSpec(QStringLiteral("partInzMag"))), "5");
    EXPECT_EQ(s(ts.getSpec(QStringLiteral("InzUpper"))), "5") << "the prefix is compared with letter case";

    // The second argument is the value written in place of the empty string. partInzMagID was
    // never set here yet reads "-", so the prefix also reaches names that exist only among the
    // defaults.
    ts.clearSpecPrefix(QStringLiteral("partInz"), QStringLiteral("-"));
    EXPECT_EQ(s(ts.getSpec(QStringLiteral("partInzPos"))), "-");
    EXPECT_EQ(s(ts.getSpec(QStringLiteral("partInzMagID"))), "-");
    EXPECT_EQ(s(ts.getSpec(QStringLiteral("inzPos"))), "");
    // An unrelated default stays untouched by both clears.
    EXPECT_EQ(s(ts.getSpec(QStringLiteral("appLangFile"))), "resLang.dll");
}

// ---------------------------------------------------------------- settings table

class SettingsDb : public ::testing::Test
{
protected:
    // The windows flag is passed to the test environment. The fixtures that read app().main or
    // app().info construct it with true.
    explicit SettingsDb(bool windows = false) : env(TestEnv::Options{.windows = windows}) {}

    TS &ts() { return *app().ts; }
    TD &td() { return *app().td; }
    // These helpers query the xSetup table directly through td(), with the name bound as a
    // parameter. This bypasses TS's cache, so a test can compare what the table holds with what TS
    // holds: sValue is the value and sSave is the save flag.
    QString tableValue(const QString &name) { return td().scalar(QStringLiteral("SELECT sValue FROM xSetup WHERE sName = ?"), {name}).toString(); }
    QString tableFlag(const QString &name) { return td().scalar(QStringLiteral("SELECT sSave FROM xSetup WHERE sName = ?"), {name}).toString(); }
    int rowsNamed(const QString &name) { return td().scalar(QStringLiteral("SELECT count(*) FROM xSetup WHERE sName = ?"), {name}).toInt(); }
    int allRows() { return td().scalar(QStringLiteral("SELECT count(*) FROM xSetup")).toInt(); }

    // The environment is a member built in the constructor's initialiser list, so app() is ready
    // before any test body runs.
    TestEnv env;
};

class SettingsDbWindows : public SettingsDb
{
protected:
    SettingsDbWindows() : SettingsDb(true) {}
};

TEST_F(SettingsDb, LoadSettingsReadsEveryRowAndFillsEmptyValuesFromTheDictionary)
{
    // These are dictionary texts, not settings. The test expects loadSettings to put them into the
    // empty appType and viewColor rows; the appColor key feeds the viewColor setting.
    ts().setText(QStringLiteral("appMain.appType"), QStringLiteral("2"));
    ts().setText(QStringLiteral("appMain.appColor"), QStringLiteral("5"));
    const int rows = allRows();
    ASSERT_GT(rows, 0);
    // The return value of loadSettings is the number of rows read, which must equal the table's
    // row count.
    EXPECT_EQ(ts().loadSettings(), rows);
    EXPECT_EQ(s(ts().getSetting(QStringLiteral("APPTYPE"))), "2");
    EXPECT_EQ(s(ts().getSetting(QStringLiteral("viewcolor"))), "5");
    EXPECT_EQ(s(ts().getSetting(QStringLiteral("appWidth"))), "770");
    EXPECT_EQ(ts().getSettingInt(QStringLiteral("APPHEIGHT")), 560);
    EXPECT_EQ(s(ts().getSetting(QStringLiteral("noSuchSetting"))), "");
    // A setting that is missing or has a non-numeric value reads as 0 through getSettingInt.
    EXPECT_EQ(ts().getSettingInt(QStringLiteral("commServer")), 0);
    // A normal load must not raise any dialog.
    EXPECT_TRUE(Dialogs::instance().shown().isEmpty());

    // Values the table holds win over the dictionary.
    td().exec(QStringLiteral("UPDATE xSetup SET sValue = '1' WHERE sName IN ('appType', 'viewColor')"));
    // After the table rows are set to '1', a reload returns the table's value rather than the
    // dictionary text.
    ts().loadSettings();
    EXPECT_EQ(s(ts().getSetting(QStringLiteral("appType"))), "1");
    EXPECT_EQ(s(ts().getSetting(QStringLiteral("viewColor"))), "1");
}

TEST_F(SettingsDb, LoadSettingsSuppliesCarMemoMaxCharAndBrenloApp)
{
    // The cases run in sequence on the same table. The first deletes both rows and the load
    // recreates them, with carMemoMaxChar at 250. The second empties the value and the load
    // refills 250. The third sets 400 and the load keeps it. Every load must leave exactly one row
    // of each.
    const struct { const char *label; const char *prepare; const char *memoValue; } cases[] = {
        {"rows missing", "DELETE FROM xSetup WHERE sName IN ('carMemoMaxChar', 'brenloApp')", "250"},
        {"memo value empty", "UPDATE xSetup SET sValue = '' WHERE sName = 'carMemoMaxChar'", "250"},
        {"memo value set", "UPDATE xSetup SET sValue = '400' WHERE sName = 'carMemoMaxChar'", "400"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(td().exec(QString::fromLatin1(c.prepare)));
        ts().loadSettings();
        EXPECT_EQ(rowsNamed(QStringLiteral("carMemoMaxChar")), 1);
        EXPECT_EQ(s(tableValue(QStringLiteral("carMemoMaxChar"))), c.memoValue);
        EXPECT_EQ(rowsNamed(QStringLiteral("brenloApp")), 1);
        // The cache is found with an all-capitals name, so hasSetting ignores letter case.
        EXPECT_TRUE(ts().hasSetting(QStringLiteral("BRENLOAPP")));
        EXPECT_EQ(s(ts().getSetting(QStringLiteral("brenloApp"))), "0");
    }
    // An inserted row has the values "250"/"0" and "0"/"0", in the table and in the cache.
    td().exec(QStringLiteral("DELETE FROM xSetup WHERE sName IN ('carMemoMaxChar', 'brenloApp')"));
    ts().loadSettings();
    // Rows inserted by the load carry the save flag "0", so saveSettings will not overwrite them
    // later.
    EXPECT_EQ(s(tableFlag(QStringLiteral("carMemoMaxChar"))), "0");
    EXPECT_EQ(s(tableValue(QStringLiteral("brenloApp"))), "0");
    EXPECT_EQ(s(tableFlag(QStringLiteral("brenloApp"))), "0");
    const auto &cache = ts().settings();
    // The lambda matches the exact spelling "brenloApp", because the cache keeps names as spelled
    // in the table.
    const auto it = std::find_if(cache.begin(), cache.end(), [](const TS::Setting &x) { return x.name == QLatin1String("brenloApp"); });
    ASSERT_NE(it, cache.end());
    EXPECT_EQ(s(it->save), "0");
    // Loading again does not add a second brenloApp row.
    ts().loadSettings();
    EXPECT_EQ(rowsNamed(QStringLiteral("brenloApp")), 1);
    // The count ignores case, so a second entry differing only in letter case would also fail the
    // test.
    EXPECT_EQ(std::count_if(cache.begin(), cache.end(), [](const TS::Setting &x) { return x.name.compare(QLatin1String("brenloApp"), Qt::CaseInsensitive) == 0; }), 1);
}

TEST_F(SettingsDb, SetSettingChangesAKnownRowInAnyLetterCase)
{
    ts().loadSettings();
    const int size = int(ts().settings().size());
    // setSetting returns the index of the changed entry in settings(). The entry's name keeps the
    // stored spelling appWidth although APPWIDTH was passed.
    const int index = ts().setSetting(QStringLiteral("APPWIDTH"), QStringLiteral("1024"));
    ASSERT_GE(index, 0);
    EXPECT_EQ(s(ts().settings().at(index).name), "appWidth");
    EXPECT_EQ(ts().getSettingInt(QStringLiteral("appwidth")), 1024);
    EXPECT_EQ(int(ts().settings().size()), size);
    // setSetting changes only the cache, so the table still holds 770 until saveSettings runs.
    EXPECT_EQ(s(tableValue(QStringLiteral("appWidth"))), "770") << "the table changes only at saveSettings";
    EXPECT_TRUE(Dialogs::instance().shown().isEmpty());
}

// Writes to names that do not exist show one message and store nothing.
TEST_F(SettingsDbWindows, WritingAnUnknownNameShowsTheMessageAndStoresNothing)
{
    // loadUserValues must run before the loop so that the user-value store is filled and its size
    // can be compared before and after each write.
    ts().loadSettings();
    ts().loadUserValues();
    // Each case pairs a write function with its matching read function. Both writes must return -1
    // and show a single message whose text names the value and ends with App or User, depending on
    // the store.
    const struct {
        const char *label;
        std::function<int()> write;
        std::function<QString(const QString &)> read;
        const char *text;
    } cases[] = {
        {"setting", [this] { return ts().setSetting(QStringLiteral("noSuchName"), QStringLiteral("v")); },
         [this](const QString &n) { return ts().getSetting(n); }, "Hodnota SET: \"noSuchName\" - App!!"},
        {"user value", [this] { return ts().setUserValue(QStringLiteral("noSuchName"), QStringLiteral("v")); },
         [this](const QString &n) { return ts().getUserValue(n); }, "Hodnota SET: \"noSuchName\" - User!!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The dialog record is reset for each case so that shown() counts only the dialog from
        // this write.
        Dialogs::instance().reset();
        const int settings = int(ts().settings().size());
        const int users = ts().userValues().size();
        EXPECT_EQ(c.write(), -1);
        const auto shown = Dialogs::instance().shown();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(s(shown.at(0).kind), "message");
        EXPECT_EQ(s(shown.at(0).caption), "Chyba");
        EXPECT_EQ(s(shown.at(0).text), c.text);
        // The info dialog used for the message has an OK button and an empty cancel text, so the
        // message offers a single button.
        EXPECT_EQ(s(app().info->okButton()->text()), "OK");
        EXPECT_TRUE(app().info->cancelButton()->text().isEmpty());
        // All three spellings read empty, which proves that nothing was added under any letter
        // case.
        for (const char *n : {"noSuchName", "NOSUCHNAME", "nosuchname"})
            EXPECT_EQ(s(c.read(QString::fromLatin1(n))), "") << n;
        EXPECT_EQ(int(ts().settings().size()), settings);
        EXPECT_EQ(ts().userValues().size(), users);
    }
    // The failed write left no row in the table either.
    EXPECT_EQ(rowsNamed(QStringLiteral("noSuchName")), 0);
}

TEST_F(SettingsDb, SaveSettingsWritesByTheSaveFlag)
{
    // The flags are checked first because the rest of the test depends on appWidth having flag 1
    // and carMemoMaxChar having flag 0.
    ts().loadSettings();
    ASSERT_EQ(s(tableFlag(QStringLiteral("appWidth"))), "1");
    ASSERT_EQ(s(tableFlag(QStringLiteral("carMemoMaxChar"))), "0");
    ts().setSetting(QStringLiteral("appWidth"), QStringLiteral("1111"));          // flag 1: updated
    ts().setSetting(QStringLiteral("carMemoMaxChar"), QStringLiteral("999"));     // flag 0: left alone
    // A flag of "2" marks a row that is new in this run. saveSettings inserts it and stores its
    // flag as "1".
    ts().addSetting(QStringLiteral("newInRun"), QStringLiteral("fresh"), QStringLiteral("2")); // inserted
    // A flag outside 0, 1 and 2 keeps the entry in memory only, so saveSettings never writes it.
    ts().addSetting(QStringLiteral("memoryOnly"), QStringLiteral("m"), QStringLiteral("X"));   // never written
    const int rows = allRows();

    ts().saveSettings();
    EXPECT_EQ(s(tableValue(QStringLiteral("appWidth"))), "1111");
    EXPECT_EQ(s(tableFlag(QStringLiteral("appWidth"))), "1");
    // The cache held 999, but flag 0 means the row is not updated, so the table keeps 250.
    EXPECT_EQ(s(tableValue(QStringLiteral("carMemoMaxChar"))), "250");
    EXPECT_EQ(s(tableValue(QStringLiteral("newInRun"))), "fresh");
    EXPECT_EQ(s(tableFlag(QStringLiteral("newInRun"))), "1");
    EXPECT_EQ(rowsNamed(QStringLiteral("memoryOnly")), 0);
    // Exactly one row is added, the one for newInRun.
    EXPECT_EQ(allRows(), rows + 1);
    EXPECT_TRUE(Dialogs::instance().shown().isEmpty());

    // The next run reads what was saved.
    ts().loadSettings();
    // Reloading shows that the saved values survive, and the name is found in any letter case.
    EXPECT_EQ(ts().getSettingInt(QStringLiteral("appWidth")), 1111);
    EXPECT_EQ(s(ts().getSetting(QStringLiteral("NEWINRUN"))), "fresh");
}

TEST_F(SettingsDb, DirectSettingsBypassTheCache)
{
    ts().loadSettings();
    const int cached = int(ts().settings().size());
    // Each step writes straight to the table. The result is 0 when a row is inserted and 1 when
    // one is updated. An update keeps the stored flag whatever flag is passed, so directOne stays
    // "0". Writing appWidth changes its table row to 1234 but leaves the cached 770.
    const struct { const char *name; const char *value; const char *flag; int result; const char *storedFlag; } steps[] = {
        {"directOne", "a", "0", 0, "0"},   // inserted
        {"directOne", "b", "1", 1, "0"},   // updated: the flag stays
        {"directTwo", "c", "1", 0, "1"},
        {"appWidth", "1234", "0", 1, "1"}, // a cached row: table changes, cache does not
    };
    for (const auto &st : steps) {
        const QString name = QString::fromLatin1(st.name);
        EXPECT_EQ(ts().writeSettingDirect(name, QString::fromLatin1(st.value), QString::fromLatin1(st.flag)), st.result) << st.name;
        EXPECT_EQ(s(ts().readSettingDirect(name)), st.value);
        EXPECT_EQ(s(tableFlag(name)), st.storedFlag) << st.name;
        EXPECT_EQ(rowsNamed(name), 1);
    }
    // When the flag argument is omitted, an inserted row gets the flag "0".
    EXPECT_EQ(ts().writeSettingDirect(QStringLiteral("defaultFlag"), QStringLiteral("x")), 0);
    EXPECT_EQ(s(tableFlag(QStringLiteral("defaultFlag"))), "0");
    // Reading a row that does not exist gives an empty string.
    EXPECT_EQ(s(ts().readSettingDirect(QStringLiteral("missingRow"))), "");
    EXPECT_EQ(s(ts().getSetting(QStringLiteral("appWidth"))), "770");
    // Direct writes never enter the cache, so its size is unchanged at the end.
    EXPECT_FALSE(ts().hasSetting(QStringLiteral("directOne")));
    EXPECT_EQ(int(ts().settings().size()), cached);
}

TEST_F(SettingsDb, SecretSettingsReadClearTextOfOlderVersions)
{
    QTemporaryDir keys;
    // The key file is placed in a temporary directory so that the test creates its own key and
    // touches no other file.
    secrets::setKeyFilePath(keys.filePath(QStringLiteral("motrix.key")));
    ts().loadSettings();
    // A value stored with plain setSetting is not in protected form, and getSecretSetting returns
    // such text unchanged.
    ts().setSetting(QStringLiteral("proxyUserPass"), QStringLiteral("older-clear"));
    EXPECT_EQ(s(ts().getSecretSetting(QStringLiteral("proxyUserPass"))), "older-clear");

    // setSecretSetting puts the protected form into the cache. isProtected recognises that form,
    // and the plain text must not appear in it.
    ASSERT_GE(ts().setSecretSetting(QStringLiteral("proxyUserPass"), QStringLiteral("n3w-secret")), 0);
    const QString stored = ts().getSetting(QStringLiteral("proxyUserPass"));
    EXPECT_TRUE(secrets::isProtected(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("n3w-secret")));
    ts().saveSettings();
    EXPECT_FALSE(tableValue(QStringLiteral("proxyUserPass")).contains(QStringLiteral("n3w-secret")));
    // After a save and a reload, getSecretSetting turns the stored form back into the plain text,
    // looked up in any letter case.
    ts().loadSettings();
    EXPECT_EQ(s(ts().getSecretSetting(QStringLiteral("PROXYUSERPASS"))), "n3w-secret");
}

// ---------------------------------------------------------------- user values

TEST_F(SettingsDb, LoadUserValuesGivesTheProfileState)
{
    // The table maps the tUser row to a profile state. With no row, or with only a row whose sMain
    // is 0, the state is 0. An sMain 1 row with an empty or null uwID gives 2. With a uwID set,
    // sSendP '1' gives 3, while '0' or null gives 1. The login is read from the sMain 1 row.
    const struct { const char *label; const char *insert; int state; const char *login; } cases[] = {
        {"no row", nullptr, 0, ""},
        {"other advertiser only", "INSERT INTO tUser (sMain, uwID, uLogin) VALUES (0, 'W9', 'other')", 0, ""},
        {"dealer without uwID", "INSERT INTO tUser (sMain, uwID, uLogin) VALUES (1, '', 'dealer')", 2, "dealer"},
        {"dealer with null uwID", "INSERT INTO tUser (sMain, uLogin) VALUES (1, 'dealer')", 2, "dealer"},
        {"profile not accepted", "INSERT INTO tUser (sMain, uwID, uLogin, sSendP) VALUES (1, 'W1', 'dealer', '1')", 3, "dealer"},
        {"profile accepted", "INSERT INTO tUser (sMain, uwID, uLogin, sSendP) VALUES (1, 'W1', 'dealer', '0')", 1, "dealer"},
        {"profile flag empty", "INSERT INTO tUser (sMain, uwID, uLogin) VALUES (1, 'W1', 'dealer')", 1, "dealer"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The table is emptied for each case so that only the case's own row is present.
        ASSERT_TRUE(td().exec(QStringLiteral("DELETE FROM tUser")));
        if (c.insert) {
            ASSERT_TRUE(td().exec(QString::fromLatin1(c.insert)));
        }
        EXPECT_EQ(ts().loadUserValues(), c.state);
        EXPECT_EQ(s(ts().getUserValue(QStringLiteral("ULOGIN"))), c.login);
        // Every field but the first (the counter), in table order, also without a dealer row.
        ASSERT_GT(ts().userValues().size(), 3);
        EXPECT_EQ(s(ts().userValues().nameAt(0)), "sMain");
        EXPECT_EQ(s(ts().userValues().nameAt(1)), "uwID");
        EXPECT_FALSE(ts().userValues().contains(QStringLiteral("uID")));
        EXPECT_TRUE(ts().userValues().contains(QStringLiteral("upassword")));
    }
    // This runs after the last case loaded its row. setUserValue ignores letter case, returns the
    // index of the changed entry, and keeps the stored spelling uName.
    const int i = ts().setUserValue(QStringLiteral("uname"), QStringLiteral("Nový"));
    ASSERT_GE(i, 0);
    EXPECT_EQ(s(ts().userValues().nameAt(i)), "uName");
    EXPECT_EQ(s(ts().getUserValue(QStringLiteral("uName"))), "Nový");
    EXPECT_TRUE(Dialogs::instance().shown().isEmpty());
    // User values are held only in memory, so the tUser table must not change.
    EXPECT_EQ(td().scalar(QStringLiteral("SELECT count(*) FROM tUser WHERE uName = 'Nový'")).toInt(), 0)
        << "user values stay in memory";
}

TEST_F(SettingsDbWindows, LoadUserValuesShowsTheDealerNameInTheMainWindow)
{
    // The main window label named labUserName is expected to show the uName value of the loaded
    // dealer row.
    ASSERT_TRUE(td().exec(QStringLiteral("INSERT INTO tUser (sMain, uwID, uName) VALUES (1, 'W1', 'Autosalon Brno')")));
    EXPECT_EQ(ts().loadUserValues(), 1);
    auto *label = app().main->findChild<QLabel *>(QStringLiteral("labUserName"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(s(label->text()), "Autosalon Brno");
}

// ---------------------------------------------------------------- window placement

class Placement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The user-scope settings paths are pointed at the temporary directory so that the
        // placement values written by TS and by the helpers land there.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        // remove with an empty key inside the group deletes every key of the group, so each test
        // starts with no stored placement.
        local().remove(QString());
    }
    void TearDown() override
    {
        // The helper object is destroyed first, which writes its pending changes while the paths
        // still point at the temporary directory.
        m_local.reset();
        // Back to the test-mode location the other tests use.
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    }

    // The "Local" group the placement lives in.
    static std::unique_ptr<QSettings> localGroup()
    {
        // Each call opens a new QSettings object on the group, so a read sees what earlier objects
        // synced.
        auto st = std::make_unique<QSettings>(QStringLiteral("Velmora"), QStringLiteral("Motrix"));
        st->beginGroup(QStringLiteral("Local"));
        return st;
    }
    QSettings &local()
    {
        // Assigning replaces, and thereby destroys, the previous object. The returned reference
        // stays valid only until the next call or reset.
        m_local = localGroup();
        return *m_local;
    }
    void store(std::initializer_list<std::pair<const char *, int>> values)
    {
        QSettings &st = local();
        for (const auto &v : values)
            st.setValue(QString::fromLatin1(v.first), v.second);
        // The values are synced and the object is dropped so that the QSettings object TS opens
        // itself reads them.
        st.sync();
        m_local.reset();
    }
    // A fresh object is opened so that the read sees what TS wrote. A missing key gives an invalid
    // QVariant.
    QVariant stored(const char *name) { return local().value(QString::fromLatin1(name)); }

    // This is the primary screen's available area, used to predict where a first-run window is
    // centred.
    static QRect screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    QTemporaryDir dir;
    TS ts;
    std::unique_ptr<QSettings> m_local;
};

// Mode 1 restores the placement. Values below the floors are raised: a width of 600 becomes 770, a
// height of 500 becomes 560, and a top of -20 or a left of -5 becomes 0. A position beyond the
// screen is moved to 0,0 while the size is kept.
TEST_F(Placement, RestoreAppliesTheFloorsOfStoredValues)
{
    const struct {
        const char *label;
        std::initializer_list<std::pair<const char *, int>> values;
        QRect expected;
        bool maximized;
    } cases[] = {
        {"below the floors", {{"appFormWidth", 600}, {"appFormHeight", 500}, {"appFormTop", -20}, {"appFormLeft", -5}, {"appFormFull", 0}},
         QRect(0, 0, 770, 560), false},
        {"kept as stored", {{"appFormWidth", 900}, {"appFormHeight", 700}, {"appFormTop", 20}, {"appFormLeft", 30}, {"appFormFull", 0}},
         QRect(30, 20, 900, 700), false},
        {"maximised", {{"appFormWidth", 800}, {"appFormHeight", 600}, {"appFormTop", 10}, {"appFormLeft", 10}, {"appFormFull", 1}},
         QRect(10, 10, 800, 600), true},
        {"beyond the screen", {{"appFormWidth", 800}, {"appFormHeight", 600}, {"appFormTop", 100000}, {"appFormLeft", 100000}, {"appFormFull", 0}},
         QRect(0, 0, 800, 600), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The group is cleared before each case so that no value from the previous case remains.
        local().remove(QString());
        store(c.values);
        QWidget window;
        ts.windowPlacement(&window, 1);
        // A maximised window's geometry() fills the screen, so the stored rectangle is compared
        // with normalGeometry().
        const QRect g = c.maximized ? window.normalGeometry() : window.geometry();
        EXPECT_EQ(g.size(), c.expected.size());
        EXPECT_EQ(g.topLeft(), c.expected.topLeft());
        EXPECT_EQ(window.isMaximized(), c.maximized);
        // The placement-in-progress flag must be cleared again once restoring returns.
        EXPECT_FALSE(ts.placementRunning());
    }
}

TEST_F(Placement, RestoreWritesAMissingValueWithItsFloor)
{
    store({{"appFormWidth", 900}});
    QWidget window;
    ts.windowPlacement(&window, 1);
    // Only the width was stored, so the height takes its floor of 560 and the position takes 0,0.
    EXPECT_EQ(window.size(), QSize(900, 560));
    EXPECT_EQ(window.pos(), QPoint(0, 0));
    EXPECT_FALSE(window.isMaximized());
    // Restoring writes every missing value back with the value it used, so all five keys exist
    // afterwards.
    const struct { const char *name; int value; } written[] = {
        {"appFormWidth", 900}, {"appFormHeight", 560}, {"appFormTop", 0}, {"appFormLeft", 0}, {"appFormFull", 0}};
    for (const auto &w : written) {
        const QVariant v = stored(w.name);
        ASSERT_TRUE(v.isValid()) << w.name;
        EXPECT_EQ(v.toInt(), w.value) << w.name;
    }
}

TEST_F(Placement, FirstRunTakesTheSizeSettingsCentresAndStores)
{
    const QRect scr = screen();
    // With nothing stored, the size comes from the appWidth, appHeight and appFullscreen settings.
    // Text that is not a number, such as "abc" or "", falls back to the floors of 770 and 560, and
    // "1" maximises the window.
    const struct { const char *width; const char *height; const char *full; int w; int h; bool maximized; } cases[] = {
        {"700", "500", "0", 700, 500, false},
        {"abc", "", "1", 770, 560, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        local().remove(QString());
        // Dropping the object writes the removal before TS reads the group.
        m_local.reset();
        // A new TS for each case means it holds only the three settings added below.
        TS fresh;
        fresh.addSetting(QStringLiteral("appWidth"), QString::fromLatin1(c.width), QStringLiteral("1"));
        fresh.addSetting(QStringLiteral("appHeight"), QString::fromLatin1(c.height), QStringLiteral("1"));
        fresh.addSetting(QStringLiteral("appFullscreen"), QString::fromLatin1(c.full), QStringLiteral("1"));
        QWidget window;
        fresh.windowPlacement(&window, 1);
        const QRect g = c.maximized ? window.normalGeometry() : window.geometry();
        EXPECT_EQ(g.size(), QSize(c.w, c.h));
        // The window is centred in the available area. For example, on a 1920-wide area at x 0, a
        // width of 700 gives a left of 0 + (1920 - 700) / 2 = 610.
        EXPECT_EQ(g.left(), scr.x() + (scr.width() - c.w) / 2);
        EXPECT_EQ(g.top(), scr.y() + (scr.height() - c.h) / 2);
        EXPECT_EQ(window.isMaximized(), c.maximized);
        EXPECT_EQ(stored("appFormWidth").toInt(), c.w);
        EXPECT_EQ(stored("appFormHeight").toInt(), c.h);
        EXPECT_EQ(stored("appFormLeft").toInt(), g.left());
        EXPECT_EQ(stored("appFormTop").toInt(), g.top());
        EXPECT_EQ(stored("appFormFull").toInt(), c.maximized ? 1 : 0);
    }
}

TEST_F(Placement, StoreWritesGeometryAndRestoreBringsItBack)
{
    QWidget window;
    window.resize(820, 610);
    window.move(12, 34);
    // Mode 2 stores the window's current geometry and its maximised state.
    ts.windowPlacement(&window, 2);
    EXPECT_EQ(stored("appFormWidth").toInt(), 820);
    EXPECT_EQ(stored("appFormHeight").toInt(), 610);
    EXPECT_EQ(stored("appFormLeft").toInt(), 12);
    EXPECT_EQ(stored("appFormTop").toInt(), 34);
    EXPECT_EQ(stored("appFormFull").toInt(), 0);

    QWidget again;
    ts.windowPlacement(&again, 1);
    // Restoring in mode 1 gives back the exact rectangle, because 820 by 610 is above the floors
    // and 12,34 lies on the screen.
    EXPECT_EQ(again.geometry(), QRect(12, 34, 820, 610));

    again.setWindowState(Qt::WindowMaximized);
    // When the maximised window is stored, the flag becomes 1 while the size written stays the
    // normal size.
    ts.windowPlacement(&again, 2);
    EXPECT_EQ(stored("appFormFull").toInt(), 1);
    EXPECT_EQ(stored("appFormWidth").toInt(), 820) << "a maximised window stores its normal size";
}

// ---------------------------------------------------------------- dates

TEST(SqlDates, DateFromTextTakesFixedCharacterPositions)
{
    // sqlDateFromText reads the day, month and year at fixed positions of dd.mm.yyyy. A
    // non-numeric day or month becomes 1 and a non-numeric year becomes 1, written as 0001.
    // Anything after the date, such as a time, is ignored, and the time is always midnight.
    const TS ts;
    const struct { const char *text; const char *expected; } cases[] = {
        {"05.03.2024", "2024-03-05 00:00:00"},
        {"31.12.1999", "1999-12-31 00:00:00"},
        {"xx.03.2024", "2024-03-01 00:00:00"},
        {"05.xx.2024", "2024-01-05 00:00:00"},
        {"05.03.yyyy", "0001-03-05 00:00:00"},
        {"05.03.2024 14:30", "2024-03-05 00:00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(ts.sqlDateFromText(QString::fromLatin1(c.text))), c.expected) << c.text;
}

TEST(SqlDates, FormatFollowsTheSqlDateTimeValue)
{
    TS ts;
    const QDateTime moment(QDate(2024, 3, 5), QTime(7, 8, 9));
    // With the default sqlDateTime pattern, nn stands for minutes and mm for the month.
    EXPECT_EQ(s(ts.formatSqlDateTime(moment)), "2024-03-05 07:08:09");
    // Changing the sqlDateTime value changes the output of both formatSqlDateTime and
    // sqlDateFromText.
    ts.setSpec(QStringLiteral("sqlDateTime"), QStringLiteral("dd.mm.yyyy hh:nn"));
    EXPECT_EQ(s(ts.formatSqlDateTime(moment)), "05.03.2024 07:08");
    EXPECT_EQ(s(ts.sqlDateFromText(QStringLiteral("05.03.2024"))), "05.03.2024 00:00");
    // The default pattern is restored so that sqlNow can be parsed back with the equivalent Qt
    // pattern.
    ts.setSpec(QStringLiteral("sqlDateTime"), QStringLiteral("yyyy-mm-dd hh:nn:ss"));
    const QDateTime now = QDateTime::fromString(ts.sqlNow(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(now.isValid()) << s(ts.sqlNow());
    // A two-second tolerance allows the clock to move between sqlNow and the current time.
    EXPECT_LE(std::abs(now.secsTo(QDateTime::currentDateTime())), 2);
}

// ---------------------------------------------------------------- advertising target

class AdTarget : public SettingsDb
{
protected:
    // AdTarget adds two magazines and three deadline rows before each test. AUTO has a part limit
    // of 25; NOPARTS has none. U1 belongs to AUTO and has no module. U2 has two module rows: M7,
    // of kind 1 with no closing date, and M8, of kind 2.
    explicit AdTarget(bool windows = false) : SettingsDb(windows) {}
    void SetUp() override
    {
        const char *rows[] = {
            "INSERT INTO cMag (magID, magName, magPos, magCars, magParts) VALUES ('AUTO', 'Auto Trh', 3, 40, 25)",
            "INSERT INTO cMag (magID, magName, magPos, magCars) VALUES ('NOPARTS', 'Bez dílů', 4, 10)",
            "INSERT INTO cMagMod (uzMag, uzID, uzMod, uzTyp, uzName, uzDateOD, uzDateDO, uzCars, uzRx, uzRy, uzMat) "
            "VALUES ('AUTO', 'U1', '', 0, 'Duben', '2024-04-01', '2024-04-20', 30, 2, 3, 'mat.txt')",
            "INSERT INTO cMagMod (uzMag, uzID, uzMod, uzTyp, uzName, uzDateOD, uzDateDO, uzCars, uzRx, uzRy, uzMat) "
            "VALUES ('AUTO', 'U2', 'M7', 1, 'Modul A', '2024-05-01', '', 8, 4, 5, '')",
            "INSERT INTO cMagMod (uzMag, uzID, uzMod, uzTyp, uzName, uzDateOD, uzDateDO, uzCars, uzRx, uzRy, uzMat) "
            "VALUES ('AUTO', 'U2', 'M8', 2, 'Modul B', '2024-05-01', '2024-05-09 12:00:00', 6, 1, 1, '')",
        };
        // An ASSERT inside SetUp ends the setup on a failed insert, so the test does not run
        // against partial data.
        for (const char *r : rows)
            ASSERT_TRUE(td().exec(QString::fromUtf8(r))) << r;
    }
};

TEST_F(AdTarget, SelectCarAdTargetFillsTheInzValues)
{
    // Every inz value is checked in each case. A name missing from a case's expected map must read
    // as an empty string.
    const char *const names[] = {"inzTyp", "inzPos", "inzCarsMax", "inzX", "inzY", "inzMat", "inzMag", "inzMagID",
                                 "inzModID", "inzName", "inzID", "inzDateOD", "inzDateDO", "inzUzav", "inzCars"};
    using Values = std::map<std::string, std::string>;
    // The second case names a magazine that this fixture does not insert, so it must come from the
    // environment's own data. A module argument picks the matching row of a deadline. A magazine,
    // deadline or pairing that is not found leaves every value empty.
    const struct { const char *label; const char *mag; const char *deadline; const char *module; Values expected; } cases[] = {
        {"whole magazine", "AUTO", "0", "",
         {{"inzTyp", "0"}, {"inzPos", "3"}, {"inzCarsMax", "40"}, {"inzMag", "Auto Trh"}, {"inzMagID", "AUTO"}}},
        {"shipped magazine", "MOTRIX", "0", "",
         {{"inzTyp", "0"}, {"inzPos", "1"}, {"inzCarsMax", "999999"}, {"inzMag", "Motrix"}, {"inzMagID", "MOTRIX"}}},
        {"deadline", "AUTO", "U1", "",
         {{"inzTyp", "0"}, {"inzPos", "3"}, {"inzCarsMax", "30"}, {"inzX", "2"}, {"inzY", "3"}, {"inzMat", "mat.txt"},
          {"inzMag", "Auto Trh"}, {"inzMagID", "AUTO"}, {"inzName", "Duben"}, {"inzID", "U1"},
          {"inzDateOD", "2024-04-01"}, {"inzDateDO", "2024-04-20"}, {"inzUzav", "(Duben - Uzávěrka: 20.04.2024)"}}},
        {"kind 1 ignores magPos, no closing date", "AUTO", "U2", "M7",
         {{"inzTyp", "1"}, {"inzPos", "15"}, {"inzCarsMax", "8"}, {"inzX", "4"}, {"inzY", "5"}, {"inzMag", "Auto Trh"},
          {"inzMagID", "AUTO"}, {"inzModID", "M7"}, {"inzName", "Modul A"}, {"inzID", "U2"}, {"inzDateOD", "2024-05-01"}}},
        {"module picks its row", "AUTO", "U2", "M8",
         {{"inzTyp", "2"}, {"inzPos", "3"}, {"inzCarsMax", "6"}, {"inzX", "1"}, {"inzY", "1"}, {"inzMag", "Auto Trh"},
          {"inzMagID", "AUTO"}, {"inzModID", "M8"}, {"inzName", "Modul B"}, {"inzID", "U2"}, {"inzDateOD", "2024-05-01"},
          {"inzDateDO", "2024-05-09 12:00:00"}, {"inzUzav", "(Modul B - Uzávěrka: 09.05.2024 12:00)"}}},
        {"unknown magazine", "NONE", "0", "", {}},
        {"unknown deadline", "AUTO", "U9", "", {}},
        {"deadline of another magazine", "NOPARTS", "U1", "", {}},
        {"no magazine", "", "U1", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Every value is first set to "old", which proves that the selection clears values it does
        // not fill.
        for (const char *n : names)
            ts().setSpec(QString::fromLatin1(n), QStringLiteral("old"));
        // partInzPos must survive, because selecting a car target does not touch the part values.
        ts().setSpec(QStringLiteral("partInzPos"), QStringLiteral("7"));
        ts().selectCarAdTarget(QString::fromLatin1(c.mag), QString::fromLatin1(c.deadline), QString::fromLatin1(c.module));
        for (const char *n : names) {
            const auto it = c.expected.find(n);
            EXPECT_EQ(s(ts().getSpec(QString::fromLatin1(n))), it == c.expected.end() ? std::string() : it->second) << n;
        }
        EXPECT_EQ(s(ts().getSpec(QStringLiteral("partInzPos"))), "7");
    }
    EXPECT_TRUE(Dialogs::instance().shown().isEmpty());
}

// Only a whole-magazine selection, with deadline "0", fills the part values. A deadline id, an
// unknown magazine or no magazine leaves them all empty. When magParts was not inserted,
// partInzMax reads "0", and partInzAct ends empty in every case.
TEST_F(AdTarget, SelectPartAdTargetReadsOnlyTheWholeMagazine)
{
    const char *const names[] = {"partInzTyp", "partInzPos", "partInzMax", "partInzAct", "partInzMag", "partInzMagID"};
    using Values = std::map<std::string, std::string>;
    const struct { const char *label; const char *mag; const char *deadline; Values expected; } cases[] = {
        {"magazine", "AUTO", "0",
         {{"partInzTyp", "0"}, {"partInzPos", "3"}, {"partInzMax", "25"}, {"partInzMag", "Auto Trh"}, {"partInzMagID", "AUTO"}}},
        {"no part limit", "NOPARTS", "0",
         {{"partInzTyp", "0"}, {"partInzPos", "4"}, {"partInzMax", "0"}, {"partInzMag", "Bez dílů"}, {"partInzMagID", "NOPARTS"}}},
        {"deadline", "AUTO", "U1", {}},
        {"unknown magazine", "NONE", "0", {}},
        {"no magazine", "", "0", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        for (const char *n : names)
            ts().setSpec(QString::fromLatin1(n), QStringLiteral("old"));
        // The car value inzMag must keep its text, because selecting a part target does not touch
        // it.
        ts().setSpec(QStringLiteral("inzMag"), QStringLiteral("keep"));
        ts().selectPartAdTarget(QString::fromLatin1(c.mag), QString::fromLatin1(c.deadline));
        for (const char *n : names) {
            const auto it = c.expected.find(n);
            EXPECT_EQ(s(ts().getSpec(QString::fromLatin1(n))), it == c.expected.end() ? std::string() : it->second) << n;
        }
        EXPECT_EQ(s(ts().getSpec(QStringLiteral("inzMag"))), "keep");
    }
}

class AdTargetWindows : public AdTarget
{
protected:
    AdTargetWindows() : AdTarget(true) {}
};

TEST_F(AdTargetWindows, CaptionShowsTheMagazineInRed)
{
    QWidget *main = app().main;
    auto *label = main->findChild<QLabel *>(QStringLiteral("lbMainInzerceInfo"));
    ASSERT_NE(label, nullptr);
    // The caption is drawn into a pixmap, so the test counts strongly red pixels instead of
    // reading any text.
    auto redPixels = [label] {
        const QImage img = label->pixmap().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // The bool result adds 1 for each pixel that is red enough.
                n += c.red() > 180 && c.green() < 80 && c.blue() < 80;
            }
        return n;
    };
    // The module argument is omitted here, so selectCarAdTarget has a default for it.
    ts().selectCarAdTarget(QStringLiteral("AUTO"), QStringLiteral("U1"));
    ASSERT_FALSE(label->pixmap().isNull());
    EXPECT_GT(redPixels(), 0);
    ts().selectCarAdTarget(QStringLiteral("NONE"), QStringLiteral("0"));
    // An unknown magazine leaves the caption without red pixels.
    EXPECT_EQ(redPixels(), 0) << "no magazine, no red name";
}

// ---------------------------------------------------------------- files

class FileHelpers : public ::testing::Test
{
protected:
    // make creates the parent folders and writes a one-byte file, and can make the file
    // owner-read-only. EXPECT is used rather than ASSERT because gtest's ASSERT macros only work
    // in functions that return void.
    QString make(const QString &rel, bool readOnly = false)
    {
        const QString path = dir.filePath(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        if (readOnly)
            QFile::setPermissions(path, QFile::ReadOwner);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(FileHelpers, DeleteFilesByMaskRemovesMatchingFilesWhateverTheirAttributes)
{
    // The files cover a plain match, one whose name only contains .txt, another extension, a
    // read-only file, a dot-file and a file in a sub-folder.
    make(QStringLiteral("f/a.txt"));
    make(QStringLiteral("f/b.TXT.bak"));
    make(QStringLiteral("f/c.log"));
    make(QStringLiteral("f/ro.txt"), true);
    make(QStringLiteral("f/.hidden.txt"));
    make(QStringLiteral("f/sub/inner.txt"));
    // Matching files are removed even when read-only or hidden. b.TXT.bak stays because the mask
    // must match the end of the name.
    TS::deleteFilesByMask(dir.filePath(QStringLiteral("f")), QStringLiteral("*.txt"));
    // Hidden entries are listed too, so a surviving .hidden.txt would make the comparison fail.
    QStringList left = QDir(dir.filePath(QStringLiteral("f"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(s(left.join(',')), "b.TXT.bak,c.log,sub");
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("f/sub/inner.txt")))) << "sub-folders are not searched";
    // A folder that does not exist must be handled without failing the test.
    TS::deleteFilesByMask(dir.filePath(QStringLiteral("missing")), QStringLiteral("*"));
}

TEST_F(FileHelpers, DeleteFolderRemovesAFolderOfFilesButKeepsOneWithSubFolders)
{
    make(QStringLiteral("plain/a.txt"));
    make(QStringLiteral("plain/NOEXT"), true);
    make(QStringLiteral("nested/a.txt"));
    make(QStringLiteral("nested/sub/b.txt"));
    // A folder holding only files, including a read-only one with no extension, is removed
    // together with the folder itself.
    TS::deleteFolder(dir.filePath(QStringLiteral("plain")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("plain"))));

    // With a sub-folder inside, the top-level files are removed, but the sub-folder and its
    // content stay, so the folder remains.
    TS::deleteFolder(dir.filePath(QStringLiteral("nested")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("nested/sub/b.txt"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("nested/a.txt"))));

    // Deleting a folder that never existed must return without failing.
    TS::deleteFolder(dir.filePath(QStringLiteral("never")));
}

} // namespace
