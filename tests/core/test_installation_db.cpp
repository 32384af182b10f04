// The installation database, built from data/db the way mkinstall builds it:
// every documented table and field, and the rows a first start needs.
#include "core/app.h"
#include "core/schemaupgrade.h"
#include "core/td.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Tables and fields as the program's documentation names them.
struct TableFields {
    // The fields are split with empty parts skipped, so a doubled blank does no harm.
    const char *table;
    const char *fields; // blank separated
};

// Each table must exist with at least these fields; names are compared case-insensitively.
const TableFields kReference[] = {
    {"tCars",
     "cAID cID cUID cType cTypeGrp cSign cSignID cSignMod cSignType cSignSke cDateMake cDateTech cDateEmis "
     "cDoors cSeats cKM cKMT cKMV cCapacity cPower cPowerT cPowerV cFuel cCons cPrice cPriceOld cOperation "
     "cPriceV cPriceT cPriceTyp cPriceTypT cPriceDes cLeas cLeasBase cLeasComp cLeasAko cLeasAnn cLeasMon "
     "cAccessorie cState cMagazine cDescription cNoteHidden cIdent cVin cVinCheck cVinResult cColor cColorT "
     "cColorMet cFoto cFotoMain cOwnerName cOwnerTel sDateIn sDateEdit sDateWeb sDateStop sSrc sSelect sState "
     "sImp sImpSel sImpID wID wStateCar wStateImg wDel"},
    {"tFoto", "fID fCar fDate fFoto fMain fwID fwStateImg fwDel fSendB fSendS fSendDate fSel fImp fImpName fImpSize"},
    {"tParts",
     "pID pUID pType pKatID pSignID pSign pSignMod pDateMake pPrice pPriceOld pOperation pPriceV pPriceT "
     "pPriceTyp pPriceTypT pPriceDes pDescription pNoteHidden pParams pIdent pFoto pFotoMain pMagazine pState "
     "sDateIn sDateEdit sDateWeb sSrc sState sSelect sImp sImpSel sImpID wID wStatePart wStateImg wDel"},
    {"tPartsFoto", "fPID fDate fFoto fMain fwID fwStateImg fwDel fSendB fSendS fSendDate"},
    {"tPartsParam", "ppID ppPrmID ppPrmValID ppPrmVal"},
    {"tUser",
     "uID sMain uwID uType uName uSurName uAddress uCity uZip uCountry uArea uAreaName uArea1 uArea2 uPhone1 "
     "uPhone2 uFax uMobile uMail uWWW uICQ uSkype uPName uPSurname uICO uDIC uDesc uPopis uOpen1 uOpen2 uOpen3 "
     "uLogo uLogin uPassword uLoginNew uPasswordNew uAgentID uSpecial uSpecialSign usDateIn sSendP sSendL "
     "sSendA1 sSendA2 urAtr"},
    {"tOffer", "oID oMail oText owID ocID oDate"},
    {"xSetup", "sName sValue sSave"},
    {"xColumnList", "colID colWidth colVisible colOrder colAlig colWidthDef colVisibleDef colOrderDef"},
    {"cCarTy", "typValue typName typOrd"},
    {"cCarTyGrp", "tgrKey tgrName tgrTyp"},
    {"cCarMod", "cmID cmSignID cmSignName cmModelName cmLevel cmType cmSignSpec cmIsGrp cmIsChild cmModelGrp "
                "cmModelList cmOrd"},
    {"cCarSk", "skeValue skeName skeTyp skeIsGrp skeISGrp skeIsChild skeGrp skeLocGrp skeOrd"},
    {"cFuel", "fueValue fueName"},
    {"cColor", "aValue aName aOrd aOrdSub"},
    {"cDoor", "aValue aName"},
    {"cPower", "aValue aName aType"},
    {"cSpeed", "aValue aName aType"},
    {"cLeasComp", "aValue aName aOrder"},
    {"cCurrency", "curValue curName"},
    {"cPriceType", "priValue priName priTyp"},
    {"cPayment", "payValue payName"},
    {"cAcc", "aPos aName aNameSh aTyp aTab aCar aOrder"},
    {"cAcc2", "aPos aName aNameSh aTyp aTab aCar aOrder"},
    {"cAccVal", "aTyp aValue aText aTextSh aOrd"},
    {"cPartKat", "pKatID pKatGrp pKatText pKatChild pKatPath"},
    {"cPartKatParam", "pkpKatID pkpPrmID pkpPrmTypeID pkpPrmText pkpPrmOrd"},
    {"cPartParamType", "pptPrmTypeID pptPrmTypeKind pptPrmTypeLen pptPrmTypeText"},
    {"cPartParamVal", "ppvPrmValID ppvPrmTypeID ppvPrmValText ppvPrmValOrd"},
    {"cCityOkr", "okrID okrName"},
    {"cUserSpec", "usText usPos usSel usActive usOrd"},
    {"cSrvExport", "expID expLogin expPass expParam1 expParam2 expUsedLogin expUsedPass expUsedParam1 "
                   "expUsedParam2 expOrd"},
    {"cMag", "magID magName magPos magCars magParts magOrder magSel magTyp magView"},
    {"cMagMod", "uzMag uzID uzMod uzTyp uzName uzDateOD uzDateDO uzCars uzRx uzRy uzMat uzImage uzState uzSel"},
    {"cMagCars", "auMag auUzID auModID aucID aucPos auCName"},
    {"cMagRed",
     "reAID reModID reModName reModUID reModMat reModPage reModX reModY reModW reModH reTyp reModIns reModPic "
     "reCelW reCelH reCelVer reCelHor reCelStyle reCelTemplate rePicW rePicX rePicY rePicStyle "
     "reHdrW reHdrH reHdrX reHdrY reHdrFsize reHdrFname reHdrFcolor reHdrBg1 reHdrBg2 reHdrStyle "
     "reDscW reDscH reDscX reDscY reDscFsize reDscFname reDscFcolor reDscBg1 reDscBg2 reDscStyle "
     "reConW reConH reConX reConY reConFsize reConFname reConFcolor reConBg1 reConBg2 reConStyle "
     "rePrcW rePrcH rePrcX rePrcY rePrcFsize rePrcFname rePrcFcolor rePrcBg1 rePrcBg2 rePrcStyle"},
    {"tPrintGrp", "pgID pgAID pgName pgLang pgLangMemo pgMemo pgImage pgTyp pgAct pgOrd"},
    {"tPrint", "prAID prGrp prName prLang prLangMemo prMemo prFile prTyp prFont prImage prAct prOrd"},
    {"zPrevCis", "pSyst pDruh pKat pKlic pKey1 pKey2 pValue pZkrat"},
};

// Names of the settings table and the defaults a first start relies on.
const char *const kSettings[] = {
    "appVersion", "appVersionSub", "appType", "viewColor", "appHeight", "appWidth", "appFullscreen",
    "loginPrompt", "pageNewsLocal", "pageNewsOnline", "pageNewsShow", "pagePriceOn", "pagePriceOff",
    "pagePricePar", "pageVin", "pageVinPar", "proxyUse", "proxyServer", "proxyPort", "proxyUserName",
    "proxyUserPass", "commServer", "smtpServer", "inzDefMag", "inzDefUza", "fotoCount", "appUpdateNum",
    "appUpdateModel", "appLastImport", "report.fontSize", "brenloApp", "carMemoMaxChar", "appID",
    "appNewType", "adsOnline", "adsOffline", "adsOfflineLink", "adsTime", "profileDownload",
    "adminName", "adminCode",
};

// A setting name with the exact text a first start must find.
struct SettingValue {
    const char *name;
    const char *value;
};

// Values are compared exactly, so an empty string here means the row must exist with an empty
// value.
const SettingValue kDefaults[] = {
    {"appVersion", "5.00"}, {"appVersionSub", "01"}, {"viewColor", ""}, {"appType", ""},
    {"loginPrompt", "0"}, {"pageNewsLocal", "news.html"}, {"pageNewsShow", "1"}, {"inzTyp", "3"},
    {"fotoCount", "12"}, {"carMemoMaxChar", "250"}, {"brenloApp", "0"}, {"report.fontSize", "16"},
    {"proxyUse", "0"}, {"commServer", "/xchanger/command.php"}, {"appUpdateNum", "0"}, {"adsTime", "2"},
    {"adminName", ""}, {"adminCode", ""},
};

} // namespace

// The database is built once for the whole suite into a temporary folder. Each test then gets its
// own TS and TD, installed as app().ts and app().td, with a fresh connection to the built file.
class InstallationDb : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Heap-allocated so that the folder and the built file outlive single tests;
        // TearDownTestSuite deletes it.
        s_dir = new QTemporaryDir;
        s_file = s_dir->filePath(QStringLiteral("Motrix.dll"));
        // The build runs with local TS and TD installed in app(). The pointers are reset before
        // these objects go out of scope, so nothing is left pointing at them.
        TS ts;
        TD td;
        app().ts = &ts;
        app().td = &td;
        ts.setSpec(QStringLiteral("appAdrLog"), paths::folder(s_dir->path()));
        s_built = buildDatabaseFromSources(QStringLiteral(MOTRIX_SOURCE_DIR "/data/db"), s_file, &s_errors);
        app().ts = nullptr;
        app().td = nullptr;
    }

    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        // A failed build makes every test stop here with the build errors, instead of failing
        // later for reasons that are harder to read.
        ASSERT_TRUE(s_built) << qPrintable(s_errors.join('\n'));
        m_ts = std::make_unique<TS>();
        m_td = std::make_unique<TD>();
        app().ts = m_ts.get();
        app().td = m_td.get();
        // openDatabase returns 0 on success.
        ASSERT_EQ(m_td->openDatabase(TD::Main, s_file), 0);
    }

    void TearDown() override
    {
        // m_td is null when SetUp stopped on a failed build, and TearDown still runs in that case.
        if (m_td)
            m_td->closeConnection(TD::Main);
        app().ts = nullptr;
        app().td = nullptr;
    }

    // Runs a prepared select through the query named "tTestRows" and returns the first column of
    // each row as text. A query that does not open is recorded as a failure, and the rows read so
    // far are still returned.
    QStringList column(const QString &select, const QVariantList &values = {})
    {
        TQuery &q = m_td->query(QStringLiteral("tTestRows"));
        q.prepare(select, values);
        EXPECT_EQ(m_td->openQuery(q), 1) << qPrintable(select);
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r)
            out << q.rowValues(r).value(0).toString();
        m_td->closeQuery(q);
        return out;
    }

    static QTemporaryDir *s_dir;
    static QString s_file;
    static bool s_built;
    static QStringList s_errors;
    std::unique_ptr<TS> m_ts;
    std::unique_ptr<TD> m_td;
};

// The suite's shared state is defined out of line, as static data members require.
QTemporaryDir *InstallationDb::s_dir = nullptr;
QString InstallationDb::s_file;
bool InstallationDb::s_built = false;
QStringList InstallationDb::s_errors;

// A missing table stops this test at once; a missing field is reported by name as table.field and
// the check goes on.
TEST_F(InstallationDb, EveryDocumentedTableAndFieldExists)
{
    for (const TableFields &t : kReference) {
        const QString table = QString::fromLatin1(t.table);
        SCOPED_TRACE(t.table);
        ASSERT_TRUE(m_td->tableExists(TD::Main, table));
        QSet<QString> have;
        for (const TD::Column &c : m_td->tableColumns(TD::Main, table))
            have.insert(c.name.toLower());
        for (const QString &field : QString::fromLatin1(t.fields).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            EXPECT_TRUE(have.contains(field.toLower())) << qPrintable(table + QLatin1Char('.') + field);
    }
}

// The first column of each table must be the INTEGER primary key. The checks below apply
// columnWidth and columnKind to the declared type of three tCars fields.
TEST_F(InstallationDb, AutomaticNumbersComeFirstForTableCopies)
{
    // Table copies leave the first field to the database.
    for (const char *table : {"tCars", "tFoto", "tUser"}) {
        SCOPED_TRACE(table);
        const auto cols = m_td->tableColumns(TD::Main, QString::fromLatin1(table));
        ASSERT_FALSE(cols.isEmpty());
        EXPECT_TRUE(cols.first().primaryKey);
        EXPECT_EQ(cols.first().type, QStringLiteral("INTEGER"));
    }
    // The text kinds the record buffer relies on.
    const auto cars = m_td->tableColumns(TD::Main, QStringLiteral("tCars"));
    for (const TD::Column &c : cars) {
        if (c.name == QLatin1String("cMagazine")) {
            EXPECT_EQ(columnWidth(c.type), 15);
        } else if (c.name == QLatin1String("cDescription")) {
            EXPECT_EQ(columnKind(c.type), QChar('M'));
        } else if (c.name == QLatin1String("sDateIn")) {
            EXPECT_EQ(columnKind(c.type), QChar('D'));
        }
    }
}

TEST_F(InstallationDb, PortalListingAndVehicleCategories)
{
    // The six values are joined with '|' so that one text compares the whole row of cMag with id
    // MOTRIX.
    EXPECT_EQ(column(QStringLiteral("SELECT magName || '|' || magPos || '|' || magTyp || '|' || magCars || '|' || "
                                    "magParts || '|' || magOrder FROM cMag WHERE magID = ?"),
                     {QStringLiteral("MOTRIX")}),
              QStringList{QStringLiteral("Motrix|1|1|999999|999999|1")});
    // Ordering by typOrd fixes the expected sequence of vehicle types.
    EXPECT_EQ(column(QStringLiteral("SELECT typValue || '=' || typName FROM cCarTy ORDER BY typOrd")),
              (QStringList{QStringLiteral("O=osobní"), QStringLiteral("N=užitková"), QStringLiteral("M=motocykly"),
                           QStringLiteral("B=autobusy"), QStringLiteral("W=obytné"), QStringLiteral("P=přívěsy"),
                           QStringLiteral("L=lodě"), QStringLiteral("A=letadla"), QStringLiteral("S=stroje")}));
}

TEST_F(InstallationDb, ColumnLayoutOfBothLists)
{
    // Column ids have the form "<list>.<field>", for example "car.cSign", so a LIKE on "car.%"
    // picks out one list.
    for (const char *list : {"car", "part"}) {
        SCOPED_TRACE(list);
        // A column shows a field of the list's query: the stock table and its joins.
        const QStringList tables = QLatin1String(list) == QLatin1String("car")
            ? QStringList{QStringLiteral("tCars"), QStringLiteral("cCarTy"), QStringLiteral("cCarMod"),
                          QStringLiteral("cCarSk"), QStringLiteral("cFuel"), QStringLiteral("tUser")}
            : QStringList{QStringLiteral("tParts"), QStringLiteral("cPartKat"), QStringLiteral("cCarMod"),
                          QStringLiteral("tUser")};
        // The fields that may be shown are all columns of the tables listed for that list,
        // compared in lower case.
        QSet<QString> fields;
        for (const QString &table : tables)
            for (const TD::Column &c : m_td->tableColumns(TD::Main, table))
                fields.insert(c.name.toLower());
        const QStringList ids = column(QStringLiteral("SELECT colID FROM xColumnList WHERE colID LIKE ? ORDER BY colOrder"),
                                       {QLatin1String(list) + QStringLiteral(".%")});
        ASSERT_GE(ids.size(), 8);
        bool makeColumn = false;
        for (const QString &id : ids) {
            // "sigName" is accepted without being a table field, but it must appear at least once
            // in each list.
            const QString field = id.section(QLatin1Char('.'), 1);
            if (field == QLatin1String("sigName"))
                makeColumn = true;
            else
                EXPECT_TRUE(fields.contains(field.toLower())) << qPrintable(id);
        }
        EXPECT_TRUE(makeColumn);
        // Current values equal the defaults; orders run 0..n-1; alignment and
        // visibility as the lists read them.
        const QStringList bad = column(
            QStringLiteral("SELECT colID FROM xColumnList WHERE colID LIKE ? AND (colWidth <> colWidthDef OR "
                           "colOrder <> colOrderDef OR COALESCE(colVisible, '') <> COALESCE(colVisibleDef, '') OR "
                           "colAlig NOT IN ('L', 'R', 'C') OR COALESCE(colVisible, '') NOT IN ('', 'X') OR colWidth <= 0)"),
            {QLatin1String(list) + QStringLiteral(".%")});
        EXPECT_TRUE(bad.isEmpty()) << qPrintable(bad.join(' '));
        const QStringList orders = column(
            QStringLiteral("SELECT colOrder FROM xColumnList WHERE colID LIKE ? ORDER BY colOrder"),
            {QLatin1String(list) + QStringLiteral(".%")});
        // The sorted orders must equal their positions, so a gap or a repeat fails: 0, 1, 1 fails
        // at position 2.
        for (int i = 0; i < orders.size(); ++i)
            EXPECT_EQ(orders.at(i).toInt(), i);
    }
}

TEST_F(InstallationDb, SettingsRowsWithDefaults)
{
    // Each name must have exactly one row, so a duplicated row fails just as a missing one does.
    for (const char *name : kSettings)
        EXPECT_EQ(column(QStringLiteral("SELECT sName FROM xSetup WHERE sName = ?"), {QString::fromLatin1(name)}).size(), 1)
            << name;
    for (const SettingValue &s : kDefaults)
        EXPECT_EQ(m_ts->readSettingDirect(QString::fromLatin1(s.name)), QString::fromUtf8(s.value)) << s.name;
    // The settings service reads them: cached rows come with save flag 1.
    EXPECT_GT(m_ts->loadSettings(), 30);
    EXPECT_EQ(m_ts->getSetting(QStringLiteral("commServer")), QStringLiteral("/xchanger/command.php"));
    // The save flags differ per setting: fotoCount must be stored with 1 and appID with 0.
    EXPECT_EQ(column(QStringLiteral("SELECT sSave FROM xSetup WHERE sName = ?"), {QStringLiteral("fotoCount")}),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(column(QStringLiteral("SELECT sSave FROM xSetup WHERE sName = ?"), {QStringLiteral("appID")}),
              QStringList{QStringLiteral("0")});
}

TEST(InstallationBuild, BrokenSourceFailsAndLeavesNoDatabase)
{
    // The four cases are: a column list naming a field the table lacks, a field declared twice, a
    // comment holding a non-Latin character, and a lone file under a different name.
    struct Case {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"resTD_1.txt", "[tA]\n+a=TEXT(5)\n[]\n[!tA]\n:COLUMNLIST:a,nothere\n:COLUMNSEARCH:a\n-x=1\n[]\n"},
        {"resTD_1.txt", "[tA]\n+a=TEXT(5)\n+a=TEXT(5)\n[]\n"},
        {"resTD_1.txt", QStringLiteral("[tA]\n+a=TEXT(5)\n[]\n// \u20AC is fine, \u4E2D is not\n").toUtf8()},
        {"schema.txt", "[tA]\n+a=TEXT(5)\n[]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.constData());
        // Each case gets a fresh folder holding one source file under db/.
        QTemporaryDir dir;
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("db"))));
        QFile f(dir.filePath(QStringLiteral("db/")) + QString::fromLatin1(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        TS ts;
        TD td;
        app().ts = &ts;
        app().td = &td;
        ts.setSpec(QStringLiteral("appAdrLog"), paths::folder(dir.path()));
        QStringList errors;
        const QString target = dir.filePath(QStringLiteral("Motrix.dll"));
        // A failed build must report errors and leave neither the target nor its ".building" file
        // behind.
        EXPECT_FALSE(buildDatabaseFromSources(dir.filePath(QStringLiteral("db")), target, &errors));
        EXPECT_FALSE(errors.isEmpty());
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_FALSE(QFile::exists(target + QStringLiteral(".building")));
        app().ts = nullptr;
        app().td = nullptr;
        // The app pointers are reset before ts and td die, and the recorded dialogs are reset so
        // they do not carry over into the next case.
        Dialogs::instance().reset();
    }
}
