/*
 * Drives the program start: run() chains initFolders (version and folder specials, branding
 * pictures), initProgram (choosing and opening the database, pictures, dictionary, settings,
 * schema upgrade, optional hooks, command-line words) and initLogin, and turns the outcome into a
 * status of 0 (quiet end), 1 (running) or 99 (error page). Every stage reports problems through
 * addError into the shared log-info object, and the next stage runs only while hasErrors stays
 * false. Optional work is reached through the static Steps hooks; an unset hook either falls back
 * to the shell or becomes a start error. One archive reader is shared, so each loader reopens it
 * and closes it again, and pictures can only be read in between.
 */
#include "core/startup.h"

#include "core/app.h"
#include "core/dbfiles.h"
#include "core/mainshell.h"
#include "core/pictures.h"
#include "core/schemaupgrade.h"
#include "core/td.h"
#include "core/textformat.h"
#include "core/tfinfo.h"
#include "core/tfloginfo.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/secrets.h"
#include "platform/zipreader.h"
#include "portal/portalsite.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <cstdio>

namespace {

// Branding pictures looked up in the archive's "_custom" folder; a missing one is skipped and
// Pictures keeps whatever it already held under that name.
const char *const kCustomPictures[] = {"LOGO_LOAD01", "LOGO_LOAD02", "LOGO_LOGIN", "LOGO_PRINT", "LOGO_DETAIL", "LOGO_NEWCAR3"};

// Archive folder, picture name (also its key in Pictures) and whether fuchsiaTransparent is
// applied instead of a plain conversion.
struct GlobalPicture { const char *folder; const char *name; bool fuchsia; };
const GlobalPicture kGlobalPictures[] = {
    {"_global/ANIM", "ANIM_LOGON_STRIP", false},
    {"_global/BTN_MAIN", "BTN_LOG_OUT", false}, {"_global/BTN_MAIN", "BTN_LOG_IN", false},
    {"_global/BTN_MAIN", "BTN_PROFIL_OFF", false}, {"_global/BTN_MAIN", "BTN_PROFIL_ON", false},
    {"_global/BTN_MAIN", "BTN_AKTUALIZACE_ON", false}, {"_global/BTN_MAIN", "BTN_AKTUALIZACE_OFF", false},
    {"_global/BTN_MAIN", "BTN_NEWS", false}, {"_global/BTN_MAIN", "BTN_CARS_ON", false},
    {"_global/BTN_MAIN", "BTN_CARS_OFF", false}, {"_global/BTN_MAIN", "BTN_PARTS", false},
    {"_global/BTN_MAIN", "BTN_PARTS_OFF", false},
    {"_global/BTN_FOTO", "BTN_JAS_I", false}, {"_global/BTN_FOTO", "BTN_JAS_D", false},
    {"_global/BTN_FOTO", "BTN_ROTATE_LEFT", false}, {"_global/BTN_FOTO", "BTN_ROTATE_RIGHT", false},
    {"_global/BTN_OTH", "BTN_OK", true}, {"_global/BTN_OTH", "BTN_NO", true},
    {"_global/BTN_OTH", "BTN_OK_F", true}, {"_global/BTN_OTH", "BTN_NO_F", true},
    {"_global/BTN_OTH", "BTN_NAV_PR_25", true}, {"_global/BTN_OTH", "BTN_NAV_NE_25", true},
    {"_global/BTN_OTH", "BTN_NAV_PR_25D", true}, {"_global/BTN_OTH", "BTN_NAV_NE_25D", true},
    {"_global/TYPE", "x-O", false}, {"_global/TYPE", "x-N", false}, {"_global/TYPE", "x-M", false},
    {"_global/TYPE", "x-B", false}, {"_global/TYPE", "x-W", false}, {"_global/TYPE", "x-P", false},
    {"_global/TYPE", "x-L", false}, {"_global/TYPE", "x-A", false}, {"_global/TYPE", "x-S", false},
    {"_global/TYPE", "x-SZ", false}, {"_global/TYPE", "x-SS", false}, {"_global/TYPE", "x-ST", false},
    {"_global/TYPE", "x-SL", false}, {"_global/TYPE", "x-SK", false},
    {"_global/ICONS", "INFO_0", false}, {"_global/ICONS", "INFO_1", false}, {"_global/ICONS", "INFO_2", false},
    {"_global/ICONS", "APP", false},
};

// Shortcuts to the application's shared text/settings object and start log; both must already be
// set in app() before any Startup method runs.
TS *ts() { return app().ts; }
TfLogInfo *logInfo() { return app().logInfo; }

} // namespace

// Function-local static: one hook set, created on first use and shared by every Startup and by the
// reminder lambda in run().
Startup::Steps &Startup::steps()
{
    static Steps s;
    return s;
}

// The shell starts as an owned placeholder MainShell, so m_shell is never null even if setShell is
// never called; the word "batch" anywhere in args selects unattended mode.
Startup::Startup(const QStringList &args, const QString &programFolder)
    : m_args(args), m_programFolder(programFolder), m_archive(std::make_unique<ZipReader>()),
      m_noShell(std::make_unique<MainShell>()), m_shell(m_noShell.get())
{
    m_batch = args.contains(QStringLiteral("batch"));
}

Startup::~Startup() = default;

void Startup::setShell(MainShell *shell)
{
    // A null argument restores the placeholder instead of leaving m_shell null.
    m_shell = shell ? shell : m_noShell.get();
}

void Startup::closeArchive()
{
    m_archive->close();
}

QPair<QString, QString> Startup::versionParts(const QString &fileVersion)
{
    const QStringList parts = fileVersion.split('.');
    if (parts.size() < 3)
        return {};
    return {parts.at(0) + '.' + parts.at(1).rightJustified(2, '0'), parts.at(2).rightJustified(2, '0')};
}

// Unsigned sum of every byte, read in 64 KiB chunks and wrapping modulo 2^32. A file that cannot
// be opened gives 0, the same as an empty file.
quint32 Startup::fileByteSum(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    quint32 sum = 0;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(1 << 16);
        for (unsigned char c : chunk)
            sum += c;
    }
    return sum;
}

void Startup::addError(const QString &line)
{
    logInfo()->addError(line);
}

bool Startup::hasErrors() const
{
    return logInfo()->hasErrors();
}

// Data shares the program folder itself; the other folders are subfolders whose names are appended
// straight onto adr, as are the database and language file names.
void Startup::applyFolderLayout(TS &s, const QString &programFolder)
{
    const QString adr = paths::folder(programFolder);
    s.setSpec(QStringLiteral("appAdr"), adr);
    s.setSpec(QStringLiteral("appAdrData"), adr);
    s.setSpec(QStringLiteral("appAdrFoto"), paths::folder(adr + QStringLiteral("Foto")));
    s.setSpec(QStringLiteral("appAdrFiles"), paths::folder(adr + QStringLiteral("Soubory")));
    s.setSpec(QStringLiteral("appAdrUpdate"), paths::folder(adr + QStringLiteral("Update")));
    s.setSpec(QStringLiteral("appAdrLog"), paths::folder(adr + QStringLiteral("Log")));
    s.setSpec(QStringLiteral("appDBName"), adr + QStringLiteral("Motrix.dll"));
    s.setSpec(QStringLiteral("appDBNew"), adr + QStringLiteral("Motrixd.ccu"));
    s.setSpec(QStringLiteral("appLangFile"), adr + QStringLiteral("resLang.dll"));
}

// Clears earlier errors first, so the 99 result reflects only this step, including errors that
// loadResourceArchive adds for a missing or unreadable main archive.
int Startup::initFolders()
{
    logInfo()->clearErrors();
    TS *s = ts();
    const QString adr = paths::folder(QDir(m_programFolder).absolutePath());
    const QPair<QString, QString> version = versionParts(QStringLiteral(MOTRIX_FILE_VERSION));
    s->setSpec(QStringLiteral("appVer"), version.first);
    s->setSpec(QStringLiteral("appVerSub"), version.second);
    applyFolderLayout(*s, adr);
    // The result of mkpath is not checked; a folder that cannot be created only shows up when it
    // is used later.
    for (const char *f : {"appAdrFoto", "appAdrFiles", "appAdrUpdate", "appAdrLog"})
        QDir().mkpath(s->getSpec(QString::fromLatin1(f)));
    Dialogs::instance().setLogFolder(s->getSpec(QStringLiteral("appAdrLog")));

    m_shell->setNetworkVersion(paths::isNetworkPath(adr));

    // Custom pictures need the main archive open, and it is closed right after so the next loader
    // starts from a closed reader.
    if (loadResourceArchive(MainArchive) == 0) {
        loadCustomPictures(true);
        m_archive->close();
    }
    return hasErrors() ? 99 : 0;
}

// Always closes the reader before opening. Returns 0 when opened, 2 when missing, 1 when
// unreadable. A missing second archive adds no error, while an unreadable one of either kind does;
// the hint lines are added only when the data folder is a network path.
int Startup::loadResourceArchive(Archive which)
{
    m_archive->close();
    const QString adr = ts()->getSpec(QStringLiteral("appAdrData"));
    const QString path = adr + (which == MainArchive ? QStringLiteral("resInit.dll") : QStringLiteral("resInitSub.dll"));
    const bool network = paths::isNetworkPath(adr);
    const ZipReader::OpenResult r = m_archive->open(path);
    if (r == ZipReader::Missing) {
        if (which == MainArchive) {
            addError(QStringLiteral(" - Nenalezen resource soubor"));
            if (network) {
                addError(QStringLiteral("       Program pouštíte po síti."));
                addError(QStringLiteral("       Zkontrolujte zda máte správně nasdílený adresář."));
            }
        }
        return 2;
    }
    if (r == ZipReader::Unreadable) {
        addError(QStringLiteral(" - Chybný resource soubor"));
        if (network) {
            addError(QStringLiteral("       Program pouštíte po síti."));
            addError(QStringLiteral("       Zkontrolujte zda máte právo zápisu na sdíleném adresáři."));
        }
        return 1;
    }
    return 0;
}

// Tries "<folder>/<name>.gif", then ".jpg"; the first entry that both reads and decodes wins, and
// one that fails falls through to the next extension. An empty folder means the archive root; a
// closed archive or no usable entry gives a null image.
QImage Startup::loadArchiveImage(const QString &folder, const QString &name) const
{
    if (!m_archive->isOpen())
        return {};
    const QString base = folder.isEmpty() ? name : folder + '/' + name;
    for (const char *ext : {".gif", ".jpg"}) {
        const QString entry = base + QLatin1String(ext);
        if (!m_archive->contains(entry))
            continue;
        bool ok = false;
        const QByteArray data = m_archive->read(entry, &ok);
        QImage img;
        if (ok && img.loadFromData(data))
            return img;
    }
    return {};
}

void Startup::loadCustomPictures(bool firstSix)
{
    Q_UNUSED(firstSix);
    Pictures &pics = Pictures::instance();
    for (const char *n : kCustomPictures) {
        const QString name = QString::fromLatin1(n);
        const QImage img = loadArchiveImage(QStringLiteral("_custom"), name);
        if (!img.isNull())
            pics.set(name, QPixmap::fromImage(img));
    }
    // These three are read back from Pictures rather than from the images just loaded, so a
    // picture set by an earlier call stays in use when the archive lacks it now.
    logInfo()->setOwnAdvert(pics.get(QStringLiteral("LOGO_LOAD01")));
    logInfo()->setStartPicture(pics.get(QStringLiteral("LOGO_LOAD02")));
    m_shell->setDetailLogo(pics.get(QStringLiteral("LOGO_DETAIL")));
}

void Startup::loadGlobalPictures()
{
    Pictures &pics = Pictures::instance();
    for (const GlobalPicture &g : kGlobalPictures) {
        const QImage img = loadArchiveImage(QString::fromLatin1(g.folder), QString::fromLatin1(g.name));
        if (img.isNull())
            continue;
        pics.set(QString::fromLatin1(g.name), g.fuchsia ? fuchsiaTransparent(img) : QPixmap::fromImage(img));
    }
    // The animation as one strip of four 64x32 frames.
    if (pics.contains(QStringLiteral("ANIM_LOGON_STRIP")))
        pics.set(QStringLiteral("ANIM_LOGON"), pics.get(QStringLiteral("ANIM_LOGON_STRIP")));
    // The strip is cut into 16 squares of 15x15 placed side by side, so logo i starts at x = i*15
    // (logo 3 covers x 45 to 59) and the strip needs to be 240 pixels wide; QImage::copy sets any
    // pixels outside the image to 0.
    const QImage strip = loadArchiveImage(QStringLiteral("_custom"), QStringLiteral("LOGO_MAGS"));
    if (!strip.isNull()) {
        QList<QPixmap> logos;
        for (int i = 0; i < 16; ++i)
            logos << fuchsiaTransparent(strip.copy(i * 15, 0, 15, 15));
        pics.setMagazineLogos(logos);
    }
    const QImage print = loadArchiveImage(QStringLiteral("_custom"), QStringLiteral("LOGO_PRINT"));
    if (!print.isNull()) {
        pics.set(QStringLiteral("LOGO_PRINT"), QPixmap::fromImage(print));
        m_shell->setAboutLogo(QPixmap::fromImage(print));
    }
    // Icons and top pictures are fetched by name from Pictures, so they depend on the
    // kGlobalPictures loop above; a name that failed to load is passed on as whatever Pictures
    // returns for it.
    QList<QPixmap> icons;
    for (const char *n : {"INFO_0", "INFO_1", "INFO_2"})
        icons << pics.get(QString::fromLatin1(n));
    app().info->setIcons(icons);
    m_shell->setTopPictures({
        {QStringLiteral("BTN_NEWS"), pics.get(QStringLiteral("BTN_NEWS"))},
        {QStringLiteral("BTN_CARS_ON"), pics.get(QStringLiteral("BTN_CARS_ON"))},
        {QStringLiteral("BTN_PARTS"), pics.get(QStringLiteral("BTN_PARTS"))},
        {QStringLiteral("BTN_LOG_IN"), pics.get(QStringLiteral("BTN_LOG_IN"))},
        {QStringLiteral("BTN_PROFIL_ON"), pics.get(QStringLiteral("BTN_PROFIL_ON"))},
        {QStringLiteral("BTN_AKTUALIZACE_ON"), pics.get(QStringLiteral("BTN_AKTUALIZACE_ON"))},
        {QStringLiteral("ANIM_LOGON"), pics.get(QStringLiteral("ANIM_LOGON"))},
    });
    if (pics.contains(QStringLiteral("APP")))
        QApplication::setWindowIcon(QIcon(pics.get(QStringLiteral("APP"))));
}

// Returns 99 when no replacement file exists, 2 when a move fails, otherwise the result of
// openDatabase. The working file is first moved aside as "<base>-<yyMMdd-HHmmss>.<suffix>" in the
// same folder.
int Startup::replaceDatabaseFromNew()
{
    TS *s = ts();
    TD *td = app().td;
    const QString dbName = s->getSpec(QStringLiteral("appDBName"));
    const QString dbNew = s->getSpec(QStringLiteral("appDBNew"));
    // The replacement passed its check at step 1 of the start; an unusable
    // one was moved aside there and never gets here.
    if (!QFileInfo::exists(dbNew))
        return 99;
    // Both connections are closed so that neither holds the files while they are moved.
    td->closeConnection(TD::Main);
    td->closeConnection(TD::Upgrade);
    const QFileInfo info(dbName);
    const QString dated = info.absolutePath() + '/' + info.completeBaseName() + '-' +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd-HHmmss")) +
                          (info.suffix().isEmpty() ? QString() : '.' + info.suffix());
    // Each database moves with its write-ahead log.
    if (QFileInfo::exists(dbName) && !moveDatabaseFile(dbName, dated))
        return 2;
    // When the replacement cannot take the working name, the dated copy is moved back so the old
    // database stays in place; the result of that move back is not checked.
    if (!moveDatabaseFile(dbNew, dbName)) {
        moveDatabaseFile(dated, dbName);
        return 2;
    }
    return td->openDatabase(TD::Main, dbName);
}

// Runs only while appMain.appFace is empty. The edition is picked from the byte sums of logo files
// in the images folder, or from the presence of other logo files; the first matching branch wins,
// otherwise the default stays. The folder is created even when nothing matches.
void Startup::detectEdition()
{
    TS *s = ts();
    if (!s->getTextQuiet(QStringLiteral("appMain.appFace")).isEmpty())
        return;
    const QString images = paths::folder(s->getSpec(QStringLiteral("appAdrData")) + QStringLiteral("images"));
    QDir().mkpath(images);
    QString face = QStringLiteral("MOTRIX");
    const quint32 sum01 = fileByteSum(images + QStringLiteral("logo01-Big.gif"));
    const quint32 sum02 = fileByteSum(images + QStringLiteral("logo02-Big.gif"));
    if (QFileInfo::exists(images + QStringLiteral("logo01-Big.gif")) && sum01 == 1149635u)
        face = QStringLiteral("KORVIN");
    else if (QFileInfo::exists(images + QStringLiteral("logo02-Big.gif")) && sum02 == 904132u)
        face = QStringLiteral("DRAVEN");
    else if (QFileInfo::exists(images + QStringLiteral("logo02-Big.gif")) && sum02 == 1359437u)
        face = QStringLiteral("TORMALIN");
    else if (QFileInfo::exists(images + QStringLiteral("logoBig_draven.gif")))
        face = QStringLiteral("DRAVEN");
    else if (QFileInfo::exists(images + QStringLiteral("logoBig_kelmar.gif")))
        face = QStringLiteral("PRESTAVIK");
    s->setText(QStringLiteral("appMain.appFace"), face);
}

// A stored identifier is kept. Otherwise seven random digits are written straight to the settings
// table, the row is forced to sSave '0', and a cached copy, if present, is updated too; the spec
// always ends up holding the identifier.
void Startup::ensureInstallationId()
{
    TS *s = ts();
    QString id = s->readSettingDirect(QStringLiteral("appID"));
    if (id.isEmpty()) {
        for (int i = 0; i < 7; ++i)
            id += QChar('0' + QRandomGenerator::system()->bounded(9));
        s->writeSettingDirect(QStringLiteral("appID"), id, QStringLiteral("0"));
        // A row of an older database may still be flagged for the cache, whose
        // empty value would overwrite the new identifier when the settings are saved.
        app().td->exec(QStringLiteral("UPDATE xSetup SET sSave = '0' WHERE sName = ?"), {QStringLiteral("appID")});
        if (s->hasSetting(QStringLiteral("appID")))
            s->setSetting(QStringLiteral("appID"), id);
    }
    s->setSpec(QStringLiteral("appID"), id);
}

// Returns 1 to go on to the login, 0 when the start stops; run() treats 0 with errors as a failure
// and 0 without errors as a quiet end.
int Startup::initProgram()
{
    TS *s = ts();
    TD *td = app().td;
    const QString dbName = s->getSpec(QStringLiteral("appDBName"));
    const QString dbNew = s->getSpec(QStringLiteral("appDBNew"));

    // 1. database files; a waiting replacement that is no usable database is
    // moved aside, so the working one stays and later starts do not trip on it
    QString badLine;
    // acceptWaitingDatabase runs only when the file exists; its complaint line is logged whether
    // or not a working database is present.
    const bool newUsable = QFileInfo::exists(dbNew) && acceptWaitingDatabase(dbNew, &badLine);
    if (!badLine.isEmpty())
        logInfo()->logLineAppend(badLine, 1);
    // 1 means only the working database, 2 only a usable replacement, 3 both. In case 2 the
    // replacement simply takes the working name; in case 3 the swap waits for step 5, after
    // settings and dictionary are available.
    const int a = (QFileInfo::exists(dbName) ? 1 : 0) + (newUsable ? 2 : 0);
    if (a == 0) {
        addError(QStringLiteral(" - Nebyla nalezena potřebná databáze!"));
        if (!badLine.isEmpty())
            addError(QStringLiteral("       ") + badLine);
        return 0;
    }
    if (a == 2 && !moveDatabaseFile(dbNew, dbName)) {
        addError(QStringLiteral(" - Nebyla nalezena potřebná databáze!"));
        return 0;
    }
    m_replacementWaiting = a == 3;

    // 2. open; only a database of the program becomes the working one
    td->closeConnection(TD::Main);
    // The file is checked before it becomes the working connection; a failed check stops the start
    // with its reason as the error.
    if (const TD::FileCheck check = TD::checkDatabaseFile(dbName, TD::Companions::RemoveCreatedWhenBad);
        !check.ok) {
        addError(QStringLiteral(" - ") + check.reason);
        return 0;
    }
    if (td->openDatabase(TD::Main, dbName) != 0) {
        addError(QStringLiteral(" - ") + logInfo()->runValue(QStringLiteral("runErrorText")));
        return 0;
    }

    // 3. pictures
    if (loadResourceArchive(SecondArchive) == 0) {
        const QImage big = loadArchiveImage(QString(), QStringLiteral("LOGO_BIG"));
        const QImage small = loadArchiveImage(QString(), QStringLiteral("LOGO_SMALL"));
        if (!big.isNull()) {
            Pictures::instance().set(QStringLiteral("LOGO_BIG"), QPixmap::fromImage(big));
            logInfo()->setEditionLogo(QPixmap::fromImage(big));
        }
        if (!small.isNull())
            Pictures::instance().set(QStringLiteral("LOGO_SMALL"), QPixmap::fromImage(small));
    }
    m_archive->close();
    if (loadResourceArchive(MainArchive) == 0)
        loadGlobalPictures();
    m_archive->close();

    // 4. dictionary
    if (s->dictionary().loadLanguageFiles(s->getSpec(QStringLiteral("appAdrData"))) != 0) {
        addError(QStringLiteral(" - Nenalezen jazykový soubor"));
        return 0;
    }

    // 5. prepare data
    m_shell->applyColorScheme(0);
    s->setSpec(QStringLiteral("comServer"), s->getTextQuiet(QStringLiteral("appMain.comServer1")));
    s->loadSettings();
    m_shell->applyColorSchemeSetting(s->getSetting(QStringLiteral("viewColor")));
    // The upgrade runs against whichever database is open as main: the current one, or the
    // replacement after a successful swap. Code 99 and any other code fall to default, which skips
    // the upgrade without adding an error.
    if (!m_replacementWaiting) {
        runSchemaUpgrade();
    } else {
        switch (replaceDatabaseFromNew()) {
        case 1:
            addError(QStringLiteral(" - ") + logInfo()->runValue(QStringLiteral("runErrorText")));
            return 0;
        case 2:
            addError(QStringLiteral(" - Nebyla nalezena potřebná databáze!"));
            return 0;
        case 0:
            runSchemaUpgrade();
            break;
        default:
            break;
        }
    }
    if (steps().installUpdates)
        steps().installUpdates();
    // Reloaded because the upgrade and the update hook may have changed the stored settings.
    s->loadSettings();
    // The installation's own portal and certificate authorities, over the edition's.
    for (const QString &problem : {portalsite::applyAddress(*s), portalsite::applyTrustedCertificates(*s)})
        if (!problem.isEmpty())
            addError(QStringLiteral(" - ") + problem);
    if (hasErrors())
        return 0;
    // The state is kept until step 6, where a value of 1 skips the profile check.
    const int profileState = s->loadUserValues();
    if (steps().dealerLogoLoad)
        steps().dealerLogoLoad();
    else
        m_shell->dealerLogoLoad();
    // On every start the magazine at position 1 gets the edition's default name.
    td->exec(QStringLiteral("UPDATE cMag SET magName = ? WHERE magPos = 1"),
             {s->getTextQuiet(QStringLiteral("appMain.magDefault"))});
    detectEdition();
    ensureInstallationId();
    if (steps().preparePhotoEditor)
        steps().preparePhotoEditor();
    QWidget *main = m_shell->window();
    if (main)
        s->windowPlacement(main, 1);
    s->setSetting(QStringLiteral("appVersion"), s->getSpec(QStringLiteral("appVer")));
    s->setSetting(QStringLiteral("appVersionSub"), s->getSpec(QStringLiteral("appVerSub")));
    const QString versionText = s->getSpec(QStringLiteral("appVer")) + '.' + s->getSpec(QStringLiteral("appVerSub"));
    if (main)
        main->setWindowTitle(fmt(s->getText(QStringLiteral("appMain.Title")), versionText));
    QApplication::setApplicationDisplayName(fmt(s->getText(QStringLiteral("appMain.TitleShort")), versionText));
    const bool editorial = s->getTextQuiet(QStringLiteral("appMain.appType")) == QLatin1String("2");
    m_shell->applyInstallationKind(editorial);

    // 6. profile
    if (profileState != 1 && steps().profileCheck && steps().profileCheck(profileState) == 0)
        return 0;

    // 7. command line
    QStringList requests;
    // Only exact words count, and "login" only in batch mode; "/FI:", "/PI:" and "/CI:" arguments
    // are kept whole as import requests.
    for (const QString &arg : std::as_const(m_args)) {
        if (arg == QLatin1String("autosend"))
            logInfo()->setRunValue(QStringLiteral("runAutoSend"), QStringLiteral("1"));
        else if (arg == QLatin1String("login") && m_batch)
            logInfo()->setRunValue(QStringLiteral("runBatchLogin"), QStringLiteral("1"));
        else if (arg == QLatin1String("norun"))
            logInfo()->setRunValue(QStringLiteral("runImportExit"), QStringLiteral("1"));
        else if (arg == QLatin1String("cMotrixAdm"))
            logInfo()->setRunValue(QStringLiteral("runAdmin"), QStringLiteral("1"));
        else if (arg.startsWith(QLatin1String("/FI:")) || arg.startsWith(QLatin1String("/PI:")) ||
                 arg.startsWith(QLatin1String("/CI:")))
            requests << arg;
    }
    // An import file waiting in the data folder is queued as a "/CI:" request after the
    // command-line ones.
    const QString autoImport = s->getSpec(QStringLiteral("appAdrData")) + s->getSpec(QStringLiteral("appIFName"));
    if (QFileInfo::exists(autoImport))
        requests << QStringLiteral("/CI:") + autoImport;
    // A word whose work this build does not have is a start error, never a
    // start that looks as if it had imported or sent.
    if (!steps().xmlImport) {
        for (const QString &request : std::as_const(requests)) {
            if (m_args.contains(request))
                addError(QStringLiteral(" - ") + fmt(s->getText(QStringLiteral("mInfo.StartWordNotBuilt")), request));
            else
                logInfo()->logLineAppend(QStringLiteral("Import - not built, file left as it is: ") + request.mid(4), 1);
        }
        requests.clear();
    }
    if (steps().importLeftovers)
        steps().importLeftovers();
    if (!requests.isEmpty() && steps().xmlImport) {
        logInfo()->setPage(QStringLiteral("pgInfo"));
        steps().xmlImport(requests);
        logInfo()->setPage(QStringLiteral("pgImg"));
        // After the import the three progress bars are reset to a 0 to 100 range, only the first
        // with its flag set.
        for (int i = 1; i <= 3; ++i)
            logInfo()->setProgressBar(i, i == 1, QStringLiteral(" "), 0, 100);
    }

    // 8. administrator
    adminMode();

    // 9. unattended set-up of the dealer's portal login, then unattended sending
    if (logInfo()->runValue(QStringLiteral("runBatchLogin")) == QLatin1String("1")) {
        if (steps().batchLogin)
            steps().batchLogin();
        else
            addError(QStringLiteral(" - ") + fmt(s->getText(QStringLiteral("mInfo.StartWordNotBuilt")), QStringLiteral("login")));
    }
    // Automatic sending runs only when nothing has failed so far in the start.
    if (logInfo()->runValue(QStringLiteral("runAutoSend")) == QLatin1String("1") && !hasErrors())
        autoSendRun();
    return 1;
}

// The administrator word from the command line unlocks the shell; every other start switches admin
// mode off.
void Startup::adminMode()
{
    if (logInfo()->runValue(QStringLiteral("runAdmin")) == QLatin1String("1"))
        m_shell->adminUnlock(55);
    else
        m_shell->setAdminMode(false, 0);
}

void Startup::autoSendRun()
{
    if (steps().autoSend)
        steps().autoSend();
    else
        addError(QStringLiteral(" - ") + fmt(ts()->getText(QStringLiteral("mInfo.StartWordNotBuilt")), QStringLiteral("autosend")));
}

// With the prompt setting at "1", the dialog must return 1 and both the name and the revealed
// stored password must match; otherwise an error is added and the rest is skipped, which makes
// run() end with 99.
void Startup::initLogin()
{
    TS *s = ts();
    if (s->getSetting(QStringLiteral("loginPrompt")) == QLatin1String("1")) {
        QString name;
        QString password;
        const bool ok = m_shell->loginAsk(s->getText(QStringLiteral("mLogin.LoginToProgram")), &name, &password) == 1 &&
                        name == s->getUserValue(QStringLiteral("uLogin")) &&
                        password == secrets::reveal(s->getUserValue(QStringLiteral("uPassword")));
        if (!ok) {
            addError(s->getText(QStringLiteral("mLogin.BadNameOrPass")));
            return;
        }
    }
    m_shell->showNews(s->getSetting(QStringLiteral("pageNewsLocal")));
    if (steps().restoreQuickSearch)
        steps().restoreQuickSearch();
    if (steps().columnLayouts)
        steps().columnLayouts();
    else
        m_shell->columnsLoad();
    // The default advertising target; without one, the portal's own listing.
    QString magazine = s->getSetting(QStringLiteral("inzDefMag"));
    QString deadline = s->getSetting(QStringLiteral("inzDefUza"));
    if (magazine.isEmpty()) {
        magazine = app().td->scalar(QStringLiteral("SELECT magID FROM cMag WHERE magPos = 1")).toString();
        deadline = QStringLiteral("0");
    }
    if (deadline.isEmpty())
        deadline = QStringLiteral("0");
    s->selectCarAdTarget(magazine, deadline);
    s->selectPartAdTarget(magazine, deadline);
    m_shell->applyEditionMenus(s->getTextQuiet(QStringLiteral("appMain.appMenu")));
    m_shell->applyStockButtons();
}

// l starts at 1 or 99 depending on the folders, and each stage can only lower it to 0 or raise it
// to 99. The start window is prepared even after a failure so that its error page can be shown.
int Startup::run()
{
    TfLogInfo *li = logInfo();
    // 2.
    int l = initFolders() == 0 ? 1 : 99;
    if (l == 99)
        li->setPage(QStringLiteral("pgError"));
    // 3.
    li->prepareStartWindow(0, QString(), QStringLiteral("pgImg"), QStringLiteral("pgOur"));
    li->setProgressBar(1, false, QStringLiteral("-"), 0, 100);
    li->centreStartWindow(1);
    if (!m_batch)
        li->showStartWindow();
    // 4.
    if (l == 1) {
        l = initProgram();
        if (hasErrors())
            l = 99;
    }
    // 5.
    if (l == 1) {
        initLogin();
        if (hasErrors())
            l = 99;
    }
    QWidget *main = m_shell->window();
    if (l == 0) {
        // 6. quiet end
        ts()->saveSettings();
        if (!m_batch)
            li->startKillTimer();
    } else if (l == 1) {
        // 7.
        if (!m_batch && main) {
            main->show();
            li->hide();
            li->centreStartWindow(0);
            TS *s = ts();
            const bool editorial = s->getTextQuiet(QStringLiteral("appMain.appType")) == QLatin1String("2");
            const bool skip = editorial || li->runValue(QStringLiteral("runImportExit")) == QLatin1String("1") ||
                              li->runValue(QStringLiteral("runAutoSend")) == QLatin1String("1");
            // main is the connection's context, so the reminder stops with the window; skip is
            // fixed when the window is shown, while the hook is looked up at each timeout.
            if (QTimer *reminder = m_shell->deadlineTimer()) {
                QObject::connect(reminder, &QTimer::timeout, main, [skip] {
                    if (!skip && steps().deadlineReminder)
                        steps().deadlineReminder();
                });
                reminder->start();
            }
        }
    } else {
        // 8.
        li->setPage(QStringLiteral("pgError"));
        if (!m_batch)
            li->showStartWindow();
    }
    return l;
}

namespace {
// Exit status of an unattended run, set through setBatchStatus and returned by runToEnd unless the
// start failed.
int g_batchStatus = 0;
}

void Startup::setBatchStatus(int status)
{
    g_batchStatus = status;
}

// Batch runs print the collected errors to stderr and return 1 on failure, otherwise
// g_batchStatus, without entering the event loop. Interactive runs always enter it, so the error
// page stays visible, and a failed start still returns 1 whatever the loop's code.
int Startup::runToEnd()
{
    const int l = run();
    if (m_batch) {
        if (l == 99) {
            for (const QString &line : logInfo()->errors())
                std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        } else if (l == 1) {
            // An unattended run ends after its start steps, storing what it changed.
            if (QWidget *main = m_shell->window())
                main->close();
        }
        return l == 99 ? 1 : g_batchStatus;
    }
    logInfo()->setEndProgram([] { QApplication::exit(1); });
    const int code = QApplication::exec();
    return l == 99 ? 1 : code;
}
