/*
 * Carries out the administration commands of the portal's command line against its database,
 * without starting a server. runAdmin hands backup and restore to their own module before any
 * database is opened; for every other command it builds an Admin that holds the arguments, the
 * configuration, the three text streams and its own PortalStore. Admin::run opens the store and
 * picks a handler by the first word, and most handlers pick again by the second word. Each handler
 * checks its arguments, looks up the dealer, magazine, deadline or module named, and makes its
 * change as one call of write, so a change of several rows is a single transaction. A handler
 * returns kDone, kFailed after a message on the error stream, or kUsage after the message and the
 * usage text.
 */
#include "portaladmin.h"

#include "commands.h"
#include "credentials.h"
#include "partnerimport.h"
#include "portalbackup.h"
#include "portalservice.h"
#include "portalstore.h"
#include "postcodes.h"

#include "platform/codec.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimeZone>
#include <QDate>
#include <QDateTime>

namespace portal {

namespace {

// The results that handlers return and runAdmin passes on: 0 when the command did its work, 1 when
// a check or a write failed, and 2 when the command line itself was wrong (the usage text has been
// printed then).
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Limits of a new dealer until the admin sets others (as a registered one gets).
constexpr int kDefaultCars = newDealer::Cars;
constexpr int kDefaultParts = newDealer::Parts;
constexpr int kDefaultPhotos = newDealer::Photos;
constexpr int kDefaultMemo = newDealer::Memo;

// One command's run. The reference members point at the caller's arguments, configuration and
// streams, so those must outlive the Admin. The store belongs to the Admin and is opened by run
// before any handler reads it. Each handler reads args by position: args[0] is the group, args[1]
// the verb, and the words after them are the command's own.
struct Admin {
    const QStringList &args;
    const PortalConfig &config;
    QTextStream &in;
    QTextStream &out;
    QTextStream &err;
    // Opened in run. Every handler reads and writes through it, and after a failed write its
    // lastError() supplies the message that fail prints.
    PortalStore store;

    // Prefixes the message with the program's name, writes it on err and flushes, and returns
    // kFailed, so that a handler can end with return fail(...).
    int fail(const QString &why)
    {
        err << "motrix-portal: " << why << Qt::endl;
        return kFailed;
    }
    // Like fail, but it appends the whole adminUsage text and returns kUsage. Handlers use it when
    // the words of the command are wrong, and fail when the words parse but a value or the
    // database refuses.
    int usage(const QString &why)
    {
        err << "motrix-portal: " << why << "\n" << adminUsage() << Qt::flush;
        return kUsage;
    }
    // The options after the fixed words: "--name value" pairs, "--flag" alone
    // when flags names it. False (with a message) for anything else.
    bool options(qsizetype from, const QStringList &known, const QStringList &flags, QHash<QString, QString> *into)
    {
        // Walks the words from index from on. For "dealer limits bob --cars 5 --brenlo 1" read
        // from 3, --cars takes "5" and --brenlo takes "1". A flag is stored as "1" with no value
        // read. A repeated option keeps its last value, because QHash::insert replaces. The word
        // after a known option is always taken as its value, even when it starts with "--".
        for (qsizetype i = from; i < args.size(); ++i) {
            const QString name = args.at(i);
            if (flags.contains(name)) {
                into->insert(name, QStringLiteral("1"));
                continue;
            }
            // An unknown word fails here, and so does a known option that is the last word and so
            // has no value. Once the message is printed the caller only returns kUsage.
            if (!known.contains(name) || i + 1 >= args.size()) {
                usage(QStringLiteral("unexpected %1").arg(name));
                return false;
            }
            into->insert(name, args.at(++i));
        }
        return true;
    }
    // The first line of the input, without its line end.
    QString passwordLine()
    {
        // At the end of the input readLine gives an empty string, which the callers refuse as an
        // empty password. Stripping every trailing carriage return makes a password piped with
        // CRLF line ends equal to the same password typed.
        QString line = in.readLine();
        while (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        return line;
    }
    template<typename Write>
    bool write(Write w)
    {
        // Every change of the handlers goes through here as one inTransaction call. The lambda
        // answers false at its first failing step (the && chains stop there), and the handler then
        // reports store.lastError().
        return store.inTransaction(w);
    }

    int run();
    int dealer();
    int codebook();
    int ads();
    int news();
    int vehicle();
    int vehicleEdit();
    int vehicleList();
    int magazine();
    int deadlineAdd();
    int moduleAdd();
    int moduleLayout();
    std::optional<Magazine> magazineById(const QString &id);
    bool offerOptions(const QHash<QString, QString> &o, Magazine *m);
    int zip();
};

// Accepts only a whole number of 0 or more: "7" gives 7, while "-3", "7x" and "" give false. On
// false *value is left as it was, and the callers rely on that: for example, a limit that is not
// given keeps the dealer's current value.
bool toCount(const QString &text, int *value)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < 0)
        return false;
    *value = v;
    return true;
}

// The database is opened before any command word is looked at, so even an unknown command fails
// first when the database cannot be opened. With no arguments at all, args.value(0) is empty and
// the result is the "unknown command" usage.
int Admin::run()
{
    QString why;
    if (!store.open(&why))
        return fail(QStringLiteral("the database %1 cannot be opened: %2").arg(config.databaseFile, why));
    const QString group = args.value(0);
    if (group == QLatin1String("dealer"))
        return dealer();
    if (group == QLatin1String("codebook"))
        return codebook();
    if (group == QLatin1String("ads"))
        return ads();
    if (group == QLatin1String("news"))
        return news();
    if (group == QLatin1String("vehicle"))
        return vehicle();
    if (group == QLatin1String("magazine"))
        return magazine();
    if (group == QLatin1String("zip"))
        return zip();
    // The import group receives the whole argument list and the already opened store, and does its
    // own checking and printing.
    if (group == QLatin1String("import"))
        return partnerimport::runAdmin(args, store, out, err);
    return usage(QStringLiteral("unknown command %1").arg(group));
}

int Admin::dealer()
{
    // args.value gives an empty string for a missing word, so a short command line reaches the
    // checks below instead of going out of range.
    const QString verb = args.value(1);
    if (verb == QLatin1String("list")) {
        if (args.size() != 2)
            return usage(QStringLiteral("dealer list takes no arguments"));
        // One tab-separated line for each dealer. brenlo is printed as 0 or 1, the same values
        // that "dealer limits --brenlo" takes.
        for (const Dealer &d : store.dealers())
            out << d.uid << '\t' << d.login << '\t' << d.name << '\t' << (d.active ? "active" : "disabled")
                << "\tcars=" << d.maxCars << "\tparts=" << d.maxParts << "\tphotos=" << d.maxPhotos
                << "\tmemo=" << d.memoMaxChars << "\tbrenlo=" << (d.brenlo ? 1 : 0) << '\n';
        out.flush();
        return kDone;
    }
    // args[2] is the login for every verb except list. add checks its form below; the other verbs
    // only need it to be present and to name an existing dealer.
    const QString login = args.value(2);
    if (verb == QLatin1String("add")) {
        const QString name = args.value(3).trimmed();
        // Exactly four words: dealer add LOGIN NAME. The name is trimmed, so a name of blanks
        // counts as missing.
        if (args.size() != 4 || name.isEmpty())
            return usage(QStringLiteral("dealer add needs LOGIN and NAME"));
        // The login's form, 1 to 64 characters out of letters, digits and . _ @ -; anything else,
        // including spaces or non-ASCII letters, is refused before the database is asked.
        static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9._@-]{1,64}$"));
        if (!form.match(login).hasMatch())
            return fail(QStringLiteral("a login is 1 to 64 letters, digits and . _ @ -"));
        if (name.size() > 100)
            return fail(QStringLiteral("a name has at most 100 characters"));
        // The password is read from the input only after the login and name have passed their
        // checks.
        const QString password = passwordLine();
        if (password.isEmpty())
            return fail(QStringLiteral("the password (first line of the input) is empty"));
        // The new row starts with uid 0 until addDealer assigns one. It is active and gets the
        // default limits that a registered dealer gets.
        Dealer d{0, login, name, credentials::hashPassword(password), true,
                 kDefaultCars, kDefaultParts, kDefaultPhotos, kDefaultMemo, false};
        // An empty hash is how credentials::hashPassword reports failure here, and the dealer is
        // then not written.
        if (d.passwordHash.isEmpty())
            return fail(QStringLiteral("the password cannot be hashed"));
        // A login that already exists fails before the write. The lookup is on the login exactly
        // as given.
        if (store.dealerByLogin(login))
            return fail(QStringLiteral("the login %1 exists").arg(login));
        int uid = 0;
        // addDealer answers the new uid, and a value above 0 counts as success. The uid is
        // captured from inside the lambda and printed on out for scripts to use.
        if (!write([&] { return (uid = store.addDealer(d)) > 0; }))
            return fail(QStringLiteral("the dealer cannot be written: %1").arg(store.lastError()));
        out << uid << Qt::endl;
        return kDone;
    }
    if (login.isEmpty())
        return usage(QStringLiteral("dealer %1 needs LOGIN").arg(verb));
    const std::optional<Dealer> d = store.dealerByLogin(login);
    if (!d)
        return fail(QStringLiteral("no dealer %1").arg(login));
    // activate: the word for a dealer who registered from the program and waits for it.
    if (verb == QLatin1String("disable") || verb == QLatin1String("enable") || verb == QLatin1String("activate")) {
        if (args.size() != 3)
            return usage(QStringLiteral("dealer %1 takes LOGIN only").arg(verb));
        // enable and activate both set the dealer active; only disable clears it.
        const bool active = verb != QLatin1String("disable");
        // A disabled dealer's sessions end with it.
        if (!write([&] { return store.setDealerActive(d->uid, active) && (active || store.removeDealerSessions(d->uid)); }))
            return fail(store.lastError());
        return kDone;
    }
    if (verb == QLatin1String("password")) {
        if (args.size() != 3)
            return usage(QStringLiteral("dealer password takes LOGIN only; the password is read from the input"));
        const QString password = passwordLine();
        if (password.isEmpty())
            return fail(QStringLiteral("the password (first line of the input) is empty"));
        const QByteArray hash = credentials::hashPassword(password);
        if (hash.isEmpty())
            return fail(QStringLiteral("the password cannot be hashed"));
        // The new hash, the end of every session and the forgotten login failures are written
        // together, so a new password always comes with fresh logins. Failures are keyed by the
        // lower-cased login, and unlock uses the same key.
        if (!write([&] {
                return store.setDealerPassword(d->uid, hash) && store.removeDealerSessions(d->uid) &&
                       store.clearLoginFailures(d->login.toLower());
            }))
            return fail(store.lastError());
        return kDone;
    }
    if (verb == QLatin1String("unlock")) {
        if (args.size() != 3)
            return usage(QStringLiteral("dealer unlock takes LOGIN only"));
        // Only the failure records of the lower-cased login are cleared; the password and the
        // sessions stay.
        if (!write([&] { return store.clearLoginFailures(d->login.toLower()); }))
            return fail(store.lastError());
        return kDone;
    }
    if (verb == QLatin1String("rename")) {
        const QString name = args.value(3).trimmed();
        if (args.size() != 4 || name.isEmpty() || name.size() > 100)
            return usage(QStringLiteral("dealer rename needs LOGIN and a NAME of at most 100 characters"));
        // A nullopt means the profile could not be read. An empty profile means the dealer has
        // none, and such a dealer is renamed in its row only.
        std::optional<DealerProfile> profile = store.dealerProfile(d->uid);
        if (!profile)
            return fail(store.lastError());
        // A dealer with a profile is renamed there too, within what the profile window takes.
        const bool withProfile = !profile->isEmpty();
        // For example, a 60-character name passes the 100-character check above but is refused
        // here for a dealer that has a profile.
        if (withProfile && name.size() > 50)
            return fail(QStringLiteral("a dealer with a profile has a name of at most 50 characters"));
        // The name is put into the profile copy in every case, but the copy is written only when
        // withProfile is true.
        profile->insert(QStringLiteral("name"), name);
        if (!write([&] {
                return store.setDealerName(d->uid, name) && (!withProfile || store.setDealerProfile(d->uid, *profile));
            }))
            return fail(store.lastError());
        return kDone;
    }
    if (verb == QLatin1String("limits")) {
        QHash<QString, QString> o;
        if (!options(3, {QStringLiteral("--cars"), QStringLiteral("--parts"), QStringLiteral("--photos"),
                         QStringLiteral("--memo"), QStringLiteral("--brenlo")},
                     {}, &o))
            return kUsage;
        // The only options are the five limits, so an empty hash means nothing to change.
        if (o.isEmpty())
            return usage(QStringLiteral("dealer limits needs at least one of --cars --parts --photos --memo --brenlo"));
        // Starting from the dealer's current values is what lets a command change only the options
        // it names; toCount writes only the values that were given.
        int cars = d->maxCars, parts = d->maxParts, photos = d->maxPhotos, memo = d->memoMaxChars;
        int brenlo = d->brenlo ? 1 : 0;
        // Pairs each option with the local variable that its number goes into, so one loop parses
        // all five options.
        const struct {
            const char *option;
            int *value;
        } fields[] = {{"--cars", &cars}, {"--parts", &parts}, {"--photos", &photos}, {"--memo", &memo},
                      {"--brenlo", &brenlo}};
        for (const auto &f : fields) {
            const QString name = QLatin1String(f.option);
            if (o.contains(name) && !toCount(o.value(name), f.value))
                return fail(QStringLiteral("%1 needs a number of 0 or more").arg(name));
        }
        // toCount accepts any count, so brenlo is narrowed to the two values that the stored flag
        // can hold.
        if (brenlo > 1)
            return fail(QStringLiteral("--brenlo is 0 or 1"));
        if (!write([&] { return store.setDealerLimits(d->uid, cars, parts, photos, memo, brenlo == 1); }))
            return fail(store.lastError());
        return kDone;
    }
    return usage(QStringLiteral("unknown dealer command %1").arg(verb));
}

int Admin::codebook()
{
    const QString verb = args.value(1);
    if (verb == QLatin1String("list")) {
        // Lists every change numbered after 0, asking for at most 1000000 of them. The pairs are
        // printed as Latin-1 text of the stored bytes.
        for (const CodebookChange &c : store.codebookChangesAfter(0, 1000000))
            out << c.id << '\t' << c.type << '\t' << QString::fromLatin1(c.pairs) << '\n';
        out.flush();
        return kDone;
    }
    if (verb != QLatin1String("add-change"))
        return usage(QStringLiteral("unknown codebook command %1").arg(verb));
    // Upper-cased first, so "ins" is accepted as INS.
    const QString type = args.value(2).toUpper();
    if (type != QLatin1String("INS") && type != QLatin1String("UPD") && type != QLatin1String("DEL"))
        return fail(QStringLiteral("the change type is INS, UPD or DEL"));
    // A column name is "cm" followed by 1 to 62 letters, digits or underscores, 3 to 64 characters
    // in all.
    static const QRegularExpression column(QStringLiteral("^cm[A-Za-z0-9_]{1,62}$"));
    QByteArray pairs;
    QStringList names;
    // Each argument must be name=value, and the value may be empty or contain further '='. The
    // encoded pairs are joined by '#', with none before the first: "cmID=5 cmLevel=2" becomes the
    // encoded cmID=5, then '#', then the encoded cmLevel=2, each name and value passed through
    // cp1250::formEncode.
    for (qsizetype i = 3; i < args.size(); ++i) {
        const qsizetype eq = args.at(i).indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? args.at(i) : args.at(i).left(eq);
        if (eq < 0 || !column.match(name).hasMatch())
            return fail(QStringLiteral("%1 is not a column=value of the codebook (names begin with cm)").arg(args.at(i)));
        // The duplicate check ignores case, so cmID=1 together with cmid=2 is refused.
        if (names.contains(name, Qt::CaseInsensitive))
            return fail(QStringLiteral("%1 is given twice").arg(name));
        names << name;
        if (!pairs.isEmpty())
            pairs += '#';
        pairs += cp1250::formEncode(name) + '=' + cp1250::formEncode(args.at(i).mid(eq + 1));
    }
    // This check is case-sensitive: "cmid=1" passes the column form and the duplicate check, but
    // it still fails here as a missing cmID=.
    for (const char *needed : {"cmID", "cmLevel", "cmSignID", "cmSignName"})
        if (!names.contains(QLatin1String(needed)))
            return fail(QStringLiteral("the change needs %1=").arg(QLatin1String(needed)));
    int id = 0;
    // The change is stamped with config.now(), and the number that addCodebookChange gives it is
    // printed.
    if (!write([&] { return (id = store.addCodebookChange(type, pairs, config.now())) > 0; }))
        return fail(store.lastError());
    out << id << Qt::endl;
    return kDone;
}

// The picture's kind from its first bytes; empty for anything else.
QString pictureSuffix(const QByteArray &data)
{
    // The leading signature bytes of JPEG, PNG and GIF files. The file's name and suffix are never
    // consulted.
    if (data.startsWith("\xff\xd8\xff"))
        return QStringLiteral("jpg");
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("png");
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return QStringLiteral("gif");
    return {};
}

int Admin::ads()
{
    const QString verb = args.value(1);
    // The old picture's name is read before the four settings are emptied. The file is deleted
    // only after the write succeeds, so a failed write leaves the file that the setting still
    // names.
    if (verb == QLatin1String("clear")) {
        const QString old = store.setting(QLatin1String(value::AdsPicture));
        if (!write([&] {
                for (const char *name : {value::AdsOnline, value::AdsPicture, value::AdsLink, value::AdsTime})
                    if (!store.setSetting(QLatin1String(name), QString()))
                        return false;
                return true;
            }))
            return fail(store.lastError());
        if (!old.isEmpty())
            QFile::remove(QDir(advertsFolder(config)).filePath(old));
        return kDone;
    }
    if (verb != QLatin1String("set"))
        return usage(QStringLiteral("unknown ads command %1").arg(verb));
    QHash<QString, QString> o;
    // All four values are options, and every one of them is optional; a bare "ads set" writes
    // nothing and succeeds.
    if (!options(2, {QStringLiteral("--online"), QStringLiteral("--picture"), QStringLiteral("--link"),
                     QStringLiteral("--time")},
                 {}, &o))
        return kUsage;
    // The seconds are checked here but written later as QString::number, so "--time 007" is stored
    // as "7".
    int seconds = 0;
    if (o.contains(QStringLiteral("--time")) && !toCount(o.value(QStringLiteral("--time")), &seconds))
        return fail(QStringLiteral("--time needs a number of seconds"));
    QString picture;
    // Read before any new picture is stored, so that the previous file can be removed once the new
    // name is committed.
    const QString old = store.setting(QLatin1String(value::AdsPicture));
    if (o.contains(QStringLiteral("--picture"))) {
        QFile f(o.value(QStringLiteral("--picture")));
        if (!f.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("the picture %1 cannot be read").arg(f.fileName()));
        // The whole file is read; its kind comes only from its first bytes.
        const QByteArray data = f.readAll();
        const QString suffix = pictureSuffix(data);
        if (suffix.isEmpty())
            return fail(QStringLiteral("the picture is not a JPEG, PNG or GIF file"));
        // A new name for every picture: the program fetches a picture only when its name changes.
        picture = QStringLiteral("advert-%1.%2").arg(config.now()).arg(suffix);
        if (picture == old)
            picture = QStringLiteral("advert-%1-1.%2").arg(config.now()).arg(suffix);
        const QString folder = advertsFolder(config);
        QFile target(QDir(folder).filePath(picture));
        // The folder is created if needed. A short write counts as a failure, so a partly written
        // file is reported rather than published.
        if (!QDir().mkpath(folder) || !target.open(QIODevice::WriteOnly) || target.write(data) != data.size())
            return fail(QStringLiteral("the picture cannot be stored in %1").arg(folder));
        target.close();
    }
    if (o.contains(QStringLiteral("--time")))
        o.insert(QStringLiteral("--time"), QString::number(seconds));
    // The setting receives the stored file's name inside advertsFolder, not the path that was
    // given on the command line.
    if (o.contains(QStringLiteral("--picture")))
        o.insert(QStringLiteral("--picture"), picture);
    // Only the values given change.
    const bool written = write([&] {
        const struct {
            const char *option;
            const char *name;
        } values[] = {{"--online", value::AdsOnline}, {"--picture", value::AdsPicture}, {"--link", value::AdsLink},
                      {"--time", value::AdsTime}};
        for (const auto &v : values)
            if (o.contains(QLatin1String(v.option)) &&
                !store.setSetting(QLatin1String(v.name), o.value(QLatin1String(v.option))))
                return false;
        return true;
    });
    // When the settings were not written, the newly stored picture is removed, and the old
    // picture, which the setting still names, stays.
    if (!written) {
        if (!picture.isEmpty())
            QFile::remove(QDir(advertsFolder(config)).filePath(picture));
        return fail(store.lastError());
    }
    // The old file goes only when a new picture has replaced it in a committed write; changing
    // only the link or the time keeps it.
    if (!picture.isEmpty() && !old.isEmpty())
        QFile::remove(QDir(advertsFolder(config)).filePath(old));
    return kDone;
}

int Admin::news()
{
    if (args.value(1) != QLatin1String("set") || args.size() != 2)
        return usage(QStringLiteral("news set reads the news from the input"));
    // The whole input, line ends included, becomes the text; an empty input stores an empty text.
    const QString text = in.readAll();
    if (!write([&] { return store.setSetting(QLatin1String(value::News), text); }))
        return fail(store.lastError());
    return kDone;
}

int Admin::vehicle()
{
    // edit and list are sent off before the add checks, so their own argument counts apply to
    // them.
    if (args.value(1) == QLatin1String("edit"))
        return vehicleEdit();
    if (args.value(1) == QLatin1String("list"))
        return vehicleList();
    if (args.value(1) != QLatin1String("add") || args.size() < 3)
        return usage(QStringLiteral("vehicle add needs LOGIN and its values"));
    // args[2] is the dealer's login; the size check above makes at.(2) valid.
    const std::optional<Dealer> d = store.dealerByLogin(args.at(2));
    if (!d)
        return fail(QStringLiteral("no dealer %1").arg(args.at(2)));
    QHash<QString, QString> o;
    if (!options(3, {QStringLiteral("--type"), QStringLiteral("--make"), QStringLiteral("--model"),
                     QStringLiteral("--model-id"), QStringLiteral("--year"), QStringLiteral("--price"),
                     QStringLiteral("--km")},
                 {QStringLiteral("--new")}, &o))
        return kUsage;
    AdvertisedVehicle v;
    v.dealerUid = d->uid;
    // Each text is cut to its length instead of being refused. The type is "O" when --type is not
    // given.
    v.type = o.value(QStringLiteral("--type"), QStringLiteral("O")).left(4);
    v.make = o.value(QStringLiteral("--make")).left(15);
    v.modelName = o.value(QStringLiteral("--model")).left(60);
    v.modelId = o.value(QStringLiteral("--model-id")).left(40);
    v.isNew = o.contains(QStringLiteral("--new"));
    bool ok = false;
    // A missing or non-numeric price leaves ok false, which is refused together with the other
    // required values below.
    v.price = o.value(QStringLiteral("--price")).toLongLong(&ok);
    // The year must be a count of at least 1900, and no upper bound is checked.
    if (v.make.isEmpty() || !ok || v.price < 0 || !toCount(o.value(QStringLiteral("--year")), &v.year) || v.year < 1900)
        return fail(QStringLiteral("a vehicle needs --make, --year (from 1900) and --price"));
    // --km is optional; when it is absent, the vehicle keeps the km that AdvertisedVehicle starts
    // with.
    if (o.contains(QStringLiteral("--km")) && !toCount(o.value(QStringLiteral("--km")), &v.km))
        return fail(QStringLiteral("--km needs a number of 0 or more"));
    int id = 0;
    // addVehicle answers the new number, and a value above 0 counts as success; the number is
    // printed.
    if (!write([&] { return (id = store.addVehicle(v, config.now())) > 0; }))
        return fail(store.lastError());
    out << id << Qt::endl;
    return kDone;
}

// An edit made on the portal: the fields change and the dealer's program
// fetches the vehicle after its next login.
int Admin::vehicleEdit()
{
    bool ok = false;
    // The CID must parse as a positive number, and at least one field=value must follow it.
    const int id = args.value(2).toInt(&ok);
    if (!ok || id <= 0 || args.size() < 4)
        return usage(QStringLiteral("vehicle edit needs CID and at least one field=value"));
    // The owning dealer is found first because advert is looked up by dealer, kind and id. An
    // unknown id, or an advert of another kind, ends as "no vehicle".
    const int dealer = store.advertDealer(id);
    std::optional<Advert> a = dealer > 0 ? store.advert(dealer, AdvertKind::Vehicle, id) : std::nullopt;
    if (!a)
        return fail(QStringLiteral("no vehicle %1").arg(id));
    // The program's keys and the values the server answers with are not fields to edit.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_.]{1,64}$"));
    static const QStringList fixed = {QStringLiteral("id"),     QStringLiteral("loc_ID"), QStringLiteral("cid"),
                                      QStringLiteral("pid"),    QStringLiteral("uid"),    QStringLiteral("images"),
                                      QStringLiteral("command"), QStringLiteral("tid"),   QStringLiteral("main_iid"),
                                      QStringLiteral("cidack")};
    // Fields are applied to the loaded copy in the order given. A value may be empty, as in
    // "price=", and may contain '='.
    for (qsizetype i = 3; i < args.size(); ++i) {
        const qsizetype eq = args.at(i).indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? args.at(i) : args.at(i).left(eq);
        if (eq < 0 || !form.match(name).hasMatch())
            return fail(QStringLiteral("%1 is not a field=value").arg(args.at(i)));
        if (fixed.contains(name))
            return fail(QStringLiteral("the field %1 cannot be edited").arg(name));
        a->setField(name, args.at(i).mid(eq + 1));
    }
    // The update and the edit mark are written together. The mark is what vehicle list shows as
    // "edited", and what the dealer's program fetches after its next login.
    if (!write([&] { return store.updateAdvert(*a, config.now()) && store.markAdvertEdited(dealer, id); }))
        return fail(store.lastError());
    return kDone;
}

int Admin::vehicleList()
{
    if (args.size() != 3)
        return usage(QStringLiteral("vehicle list needs LOGIN"));
    const std::optional<Dealer> d = store.dealerByLogin(args.at(2));
    if (!d)
        return fail(QStringLiteral("no dealer %1").arg(args.at(2)));
    // One line for each vehicle of the dealer: cid, the sign fields, activate, price, the number
    // of photos of the advert, and "edited" while editSerial is above 0.
    for (const Advert &a : store.adverts(d->uid, AdvertKind::Vehicle))
        out << a.id << '\t' << a.field(QStringLiteral("sign")) << '\t' << a.field(QStringLiteral("sign_type")) << '\t'
            << a.field(QStringLiteral("activate")) << '\t' << a.field(QStringLiteral("price")) << '\t'
            << store.photosOf(a.id).size() << " photos" << (a.editSerial > 0 ? "\tedited" : "") << '\n';
    out.flush();
    return kDone;
}

int Admin::magazine()
{
    const QString verb = args.value(1);
    if (verb == QLatin1String("list")) {
        if (args.size() != 2)
            return usage(QStringLiteral("magazine list takes no arguments"));
        for (const Magazine &m : store.magazines()) {
            // The office's login is printed, and it is empty when officeUid is 0 or no dealer has
            // that uid.
            const std::optional<Dealer> office = m.officeUid > 0 ? store.dealerByUid(m.officeUid) : std::nullopt;
            out << m.id << '\t' << m.name << "\tpos=" << m.position << "\toffice=" << (office ? office->login : QString())
                << "\tdeadline=" << m.deadlineId << "\tlayout=" << m.layout.adsW << ',' << m.layout.adsH << ','
                << m.layout.celSpVer << ',' << m.layout.celSpHor << '\n';
        }
        out.flush();
        return kDone;
    }
    if (verb == QLatin1String("add")) {
        const QString name = args.value(2).trimmed();
        int position = 0;
        QHash<QString, QString> o;
        // "magazine add NAME --pos N" is five words at the least. A name starting with "--" is
        // refused, so that an option is never taken as the name.
        if (args.size() < 5 || name.isEmpty() || name.startsWith(QLatin1String("--")))
            return usage(QStringLiteral("magazine add needs NAME and --pos N"));
        if (!options(3, {QStringLiteral("--pos"), QStringLiteral("--kind"), QStringLiteral("--cars"),
                         QStringLiteral("--order")},
                     {QStringLiteral("--hidden")}, &o))
            return kUsage;
        if (!o.contains(QStringLiteral("--pos")))
            return usage(QStringLiteral("magazine add needs NAME and --pos N"));
        // Position 1 is the portal itself, 15 the ad modules.
        if (!toCount(o.value(QStringLiteral("--pos")), &position) || position < 2 || position > 14)
            return fail(QStringLiteral("--pos is 2 to 14"));
        if (name.size() > 100)
            return fail(QStringLiteral("a name has at most 100 characters"));
        // One magazine to a position: an existing magazine at the same position refuses the new
        // one.
        for (const Magazine &m : store.magazines())
            if (m.position == position)
                return fail(QStringLiteral("position %1 is taken by magazine %2").arg(position).arg(m.id));
        // The offer starts from a default Magazine with its order set to the position, so "--pos
        // 3" without --order gives order 3. offerOptions then applies --kind, --cars, --order and
        // --hidden.
        Magazine offer;
        offer.order = position;
        if (!offerOptions(o, &offer))
            return kFailed;
        int id = 0;
        // The magazine and its offer values are written in one transaction, so a magazine is never
        // left without them.
        if (!write([&] {
                return (id = store.addMagazine(name, position)) > 0 &&
                       store.setMagazineOffer(id, offer.kind, offer.cars, offer.order, offer.visible);
            }))
            return fail(store.lastError());
        out << id << Qt::endl;
        return kDone;
    }
    if (verb == QLatin1String("set")) {
        QHash<QString, QString> o;
        std::optional<Magazine> m = magazineById(args.value(2));
        // At least "magazine set ID --option value", five words. --hidden is not among the options
        // here; visibility is set with --visible 0|1.
        if (args.size() < 5)
            return usage(QStringLiteral("magazine set needs ID and at least one of --kind --cars --order --visible"));
        if (!options(3, {QStringLiteral("--kind"), QStringLiteral("--cars"), QStringLiteral("--order"),
                         QStringLiteral("--visible")},
                     {}, &o))
            return kUsage;
        if (!m)
            return fail(QStringLiteral("no magazine %1").arg(args.value(2)));
        // offerOptions starts from the magazine's stored values, so the options that are not given
        // keep them.
        if (!offerOptions(o, &*m))
            return kFailed;
        if (!write([&] { return store.setMagazineOffer(m->id, m->kind, m->cars, m->order, m->visible); }))
            return fail(store.lastError());
        return kDone;
    }
    if (verb == QLatin1String("dealer-cars")) {
        const std::optional<Magazine> m = magazineById(args.value(2));
        // -1 stands for "-", under which the dealer follows the channel's own vehicle limit; a
        // number is the dealer's own limit from 0 to 999999.
        int cars = -1;
        if (args.size() != 5)
            return usage(QStringLiteral("magazine dealer-cars needs ID, LOGIN and N (or - for the magazine's own)"));
        if (!m)
            return fail(QStringLiteral("no magazine %1").arg(args.at(2)));
        const std::optional<Dealer> d = store.dealerByLogin(args.at(3));
        if (!d)
            return fail(QStringLiteral("no dealer %1").arg(args.at(3)));
        if (args.at(4) != QLatin1String("-") && (!toCount(args.at(4), &cars) || cars > 999999))
            return fail(QStringLiteral("N is a number from 0 to 999999, or -"));
        if (!write([&] { return store.setMagazineDealerCars(m->id, d->uid, cars); }))
            return fail(store.lastError());
        return kDone;
    }
    if (verb == QLatin1String("deadline-add"))
        return deadlineAdd();
    if (verb == QLatin1String("module-add"))
        return moduleAdd();
    if (verb == QLatin1String("module-layout"))
        return moduleLayout();
    if (verb == QLatin1String("deadline-remove")) {
        const std::optional<Magazine> m = magazineById(args.value(2));
        if (args.size() != 4)
            return usage(QStringLiteral("magazine deadline-remove needs MAG and DID"));
        if (!m)
            return fail(QStringLiteral("no magazine %1").arg(args.at(2)));
        // A failed removal is reported as an unknown deadline, not with the store's error.
        if (!write([&] { return store.removeDeadline(m->id, args.at(3)); }))
            return fail(QStringLiteral("no deadline %1 of magazine %2").arg(args.at(3)).arg(m->id));
        return kDone;
    }
    if (verb == QLatin1String("module-remove")) {
        const std::optional<Magazine> m = magazineById(args.value(2));
        if (args.size() != 5)
            return usage(QStringLiteral("magazine module-remove needs MAG, DID and OID"));
        if (!m)
            return fail(QStringLiteral("no magazine %1").arg(args.at(2)));
        if (!write([&] { return store.removeModule(m->id, args.at(3), args.at(4)); }))
            return fail(QStringLiteral("no module %1 of deadline %2").arg(args.at(4), args.at(3)));
        return kDone;
    }
    if (verb == QLatin1String("deadlines")) {
        if (args.size() != 2)
            return usage(QStringLiteral("magazine deadlines takes no arguments"));
        // The closing time is printed through pragueTime. "closed" is added once now() has reached
        // closesAt, whatever the active flag says.
        for (const MagazineDeadline &d : store.deadlines())
            out << d.magazineId << '\t' << d.id << '\t' << d.name << "\tfrom=" << d.dateFrom
                << "\tclose=" << pragueTime(d.closesAt) << "\tads=" << d.ads
                << (d.active ? "\tactive" : "\tinactive") << (config.now() < d.closesAt ? "" : "\tclosed") << '\n';
        out.flush();
        return kDone;
    }
    if (verb == QLatin1String("modules")) {
        if (args.size() != 2)
            return usage(QStringLiteral("magazine modules takes no arguments"));
        // One line for each module, with the number of placements that the store holds in it.
        for (const AdModule &m : store.modules())
            out << m.magazineId << '\t' << m.deadlineId << '\t' << m.id << '\t' << m.name << '\t' << m.cols << 'x'
                << m.rows << '\t' << m.matrix << "\tads=" << m.ads << (m.active ? "\tactive" : "\tinactive")
                << "\tplaced=" << store.placementsIn(m.magazineId, m.deadlineId, m.id).size() << '\n';
        out.flush();
        return kDone;
    }
    if (verb == QLatin1String("office")) {
        bool ok = false;
        const int id = args.value(2).toInt(&ok);
        // The id is only parsed here, not looked up; a failed write is reported as an unknown
        // magazine. "-" leaves uid at 0, which means no office.
        if (args.size() != 4 || !ok)
            return usage(QStringLiteral("magazine office needs ID and LOGIN (or - for none)"));
        int uid = 0;
        if (args.at(3) != QLatin1String("-")) {
            const std::optional<Dealer> d = store.dealerByLogin(args.at(3));
            if (!d)
                return fail(QStringLiteral("no dealer %1").arg(args.at(3)));
            uid = d->uid;
        }
        if (!write([&] { return store.setMagazineOffice(id, uid); }))
            return fail(QStringLiteral("no magazine %1").arg(id));
        return kDone;
    }
    if (verb == QLatin1String("deadline")) {
        bool ok = false;
        const int id = args.value(2).toInt(&ok);
        if (args.size() != 4 || !ok)
            return usage(QStringLiteral("magazine deadline needs ID and DID"));
        // The deadline names a folder of the photo addresses: a plain word only.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,25}$"));
        // Uses the same form as plainWord, 1 to 25 letters, digits, '_' or '-', because the value
        // becomes part of photo addresses.
        if (!plain.match(args.at(3)).hasMatch())
            return fail(QStringLiteral("DID is 1 to 25 letters, digits, _ or -"));
        if (!write([&] { return store.setMagazineDeadline(id, args.at(3)); }))
            return fail(QStringLiteral("no magazine %1").arg(id));
        return kDone;
    }
    if (verb == QLatin1String("layout")) {
        bool ok = false;
        const int id = args.value(2).toInt(&ok);
        QHash<QString, QString> o;
        // At least one option with its value must follow the ID.
        if (!ok || args.size() < 5)
            return usage(QStringLiteral("magazine layout needs ID and at least one of --adsw --adsh --celspver "
                                        "--celsphor --template"));
        if (!options(3, {QStringLiteral("--adsw"), QStringLiteral("--adsh"), QStringLiteral("--celspver"),
                         QStringLiteral("--celsphor"), QStringLiteral("--template")},
                     {}, &o))
            return kUsage;
        // The magazine is found by scanning the list; it is the copy whose layout is edited and
        // then written whole.
        std::optional<Magazine> m;
        for (const Magazine &each : store.magazines())
            if (each.id == id)
                m = each;
        if (!m)
            return fail(QStringLiteral("no magazine %1").arg(id));
        // The pointers go into the copy's layout, so toCount writes each given number straight
        // into the field that is stored.
        const struct {
            const char *name;
            int *value;
        } numbers[] = {{"--adsw", &m->layout.adsW},
                       {"--adsh", &m->layout.adsH},
                       {"--celspver", &m->layout.celSpVer},
                       {"--celsphor", &m->layout.celSpHor}};
        for (const auto &n : numbers) {
            const QString name = QString::fromLatin1(n.name);
            // A value above 10000 has already been written into the copy, but the handler returns
            // before anything is written to the store.
            if (o.contains(name) && (!toCount(o.value(name), n.value) || *n.value > 10000))
                return fail(QStringLiteral("%1 is a number from 0 to 10000").arg(name));
        }
        if (o.contains(QStringLiteral("--template"))) {
            m->layout.cdrTemplate = o.value(QStringLiteral("--template"));
            // The template is stored as given, up to 255 characters.
            if (m->layout.cdrTemplate.size() > 255)
                return fail(QStringLiteral("--template has at most 255 characters"));
        }
        // The whole layout is written, with the values not named keeping what the magazine had.
        if (!write([&] { return store.setMagazineLayout(id, m->layout); }))
            return fail(store.lastError());
        return kDone;
    }
    return usage(QStringLiteral("unknown magazine command %1").arg(verb));
}

std::optional<Magazine> Admin::magazineById(const QString &id)
{
    bool ok = false;
    // A text that is not a number (for example "7x") leaves ok false, so no magazine matches and
    // nullopt comes back.
    const int n = id.toInt(&ok);
    for (const Magazine &m : store.magazines())
        if (ok && m.id == n)
            return m;
    return std::nullopt;
}

// --kind 0|1|2, --cars N, --order N, --hidden or --visible 0|1 into the magazine.
bool Admin::offerOptions(const QHash<QString, QString> &o, Magazine *m)
{
    // Only the exact texts "0", "1" and "2" are accepted, so "02" or " 1" are refused. Without
    // --kind the magazine's current kind stands.
    const QString kind = o.value(QStringLiteral("--kind"), QString::number(m->kind));
    if (kind != QLatin1String("0") && kind != QLatin1String("1") && kind != QLatin1String("2")) {
        fail(QStringLiteral("--kind is 0 (not offered), 1 (a channel with a vehicle limit) or 2 (a print magazine "
                            "with deadlines and modules)"));
        return false;
    }
    m->kind = kind.toInt();
    // --cars and --order are written into the magazine only when given; a failure prints its
    // message through fail, and the callers then return kFailed.
    if (o.contains(QStringLiteral("--cars")) && (!toCount(o.value(QStringLiteral("--cars")), &m->cars) || m->cars > 999999)) {
        fail(QStringLiteral("--cars is a number from 0 to 999999"));
        return false;
    }
    if (o.contains(QStringLiteral("--order")) &&
        (!toCount(o.value(QStringLiteral("--order")), &m->order) || m->order > 9999)) {
        fail(QStringLiteral("--order is a number from 0 to 9999"));
        return false;
    }
    // --hidden is a flag, so add can hide a new magazine; set changes visibility only through
    // --visible 0|1.
    if (o.contains(QStringLiteral("--hidden")))
        m->visible = false;
    if (o.contains(QStringLiteral("--visible"))) {
        const QString v = o.value(QStringLiteral("--visible"));
        if (v != QLatin1String("0") && v != QLatin1String("1")) {
            fail(QStringLiteral("--visible is 0 or 1"));
            return false;
        }
        m->visible = v == QLatin1String("1");
    }
    return true;
}

namespace {

// Deadlines and modules name folders of the photo addresses: a plain word only.
bool plainWord(const QString &word)
{
    // The same form as the magazine deadline check: 1 to 25 letters, digits, '_' or '-', with no
    // dots or slashes.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,25}$"));
    return plain.match(word).hasMatch();
}

bool goodName(const QString &name)
{
    // The length is checked on the name as given, so leading and trailing blanks count toward the
    // 100 characters.
    if (name.trimmed().isEmpty() || name.size() > 100)
        return false;
    // Any control character, such as a tab or a line end, refuses the name, which keeps each name
    // inside its field of the tab-separated listings.
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace

// magazine deadline-add MAG DID --name N --from YYYY-MM-DD --close "YYYY-MM-DD HH:MM" --ads N [--inactive]
int Admin::deadlineAdd()
{
    QHash<QString, QString> o;
    // MAG sits at index 2 and DID at index 3, so options are read from index 4.
    if (args.size() < 4)
        return usage(QStringLiteral("magazine deadline-add needs MAG, DID, --name, --from, --close and --ads"));
    if (!options(4, {QStringLiteral("--name"), QStringLiteral("--from"), QStringLiteral("--close"), QStringLiteral("--ads")},
                 {QStringLiteral("--inactive")}, &o))
        return kUsage;
    // All four options are required; only --inactive is optional.
    for (const char *needed : {"--name", "--from", "--close", "--ads"})
        if (!o.contains(QString::fromLatin1(needed)))
            return usage(QStringLiteral("magazine deadline-add needs %1").arg(QString::fromLatin1(needed)));
    const std::optional<Magazine> m = magazineById(args.at(2));
    if (!m)
        return fail(QStringLiteral("no magazine %1").arg(args.at(2)));
    MagazineDeadline d;
    d.magazineId = m->id;
    d.id = args.at(3);
    d.name = o.value(QStringLiteral("--name")).trimmed();
    d.active = !o.contains(QStringLiteral("--inactive"));
    // The DID names a folder in photo addresses, so it must be a plain word.
    if (!plainWord(d.id))
        return fail(QStringLiteral("DID is 1 to 25 letters, digits, _ or -"));
    if (!goodName(d.name))
        return fail(QStringLiteral("--name is 1 to 100 characters"));
    // The strict yyyy-MM-dd form; an impossible day such as the 31st of a 30-day month gives an
    // invalid date and is refused.
    const QDate from = QDate::fromString(o.value(QStringLiteral("--from")), QStringLiteral("yyyy-MM-dd"));
    if (!from.isValid())
        return fail(QStringLiteral("--from is a date YYYY-MM-DD"));
    d.dateFrom = from.toString(Qt::ISODate);
    // The closing time is the portal's local time, as the dealers read it.
    const QDateTime close = QDateTime::fromString(o.value(QStringLiteral("--close")), QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!close.isValid())
        return fail(QStringLiteral("--close is \"YYYY-MM-DD HH:MM\""));
    d.closesAt = QDateTime(close.date(), close.time(), QTimeZone(QByteArrayLiteral("Europe/Prague"))).toSecsSinceEpoch();
    // Only the dates are compared, so a close at 00:00 on the day of --from is accepted.
    if (close.date() < from)
        return fail(QStringLiteral("--close lies before --from"));
    if (!toCount(o.value(QStringLiteral("--ads")), &d.ads) || d.ads > 999999)
        return fail(QStringLiteral("--ads is a number from 0 to 999999"));
    // A deadline id may repeat across magazines, but not within one magazine.
    for (const MagazineDeadline &each : store.deadlines())
        if (each.magazineId == d.magazineId && each.id == d.id)
            return fail(QStringLiteral("magazine %1 has a deadline %2 already").arg(d.magazineId).arg(d.id));
    if (!write([&] { return store.addDeadline(d); }))
        return fail(store.lastError());
    return kDone;
}

// magazine module-add MAG DID OID --name N --cols C --rows R --matrix M --ads N [--bg NAME] [--from D] [--to D] [--inactive]
int Admin::moduleAdd()
{
    QHash<QString, QString> o;
    // MAG, DID and OID take indexes 2 to 4, so options are read from index 5.
    if (args.size() < 5)
        return usage(QStringLiteral("magazine module-add needs MAG, DID, OID, --name, --cols, --rows, --matrix and --ads"));
    if (!options(5,
                 {QStringLiteral("--name"), QStringLiteral("--cols"), QStringLiteral("--rows"), QStringLiteral("--matrix"),
                  QStringLiteral("--ads"), QStringLiteral("--bg"), QStringLiteral("--from"), QStringLiteral("--to")},
                 {QStringLiteral("--inactive")}, &o))
        return kUsage;
    for (const char *needed : {"--name", "--cols", "--rows", "--matrix", "--ads"})
        if (!o.contains(QString::fromLatin1(needed)))
            return usage(QStringLiteral("magazine module-add needs %1").arg(QString::fromLatin1(needed)));
    const std::optional<Magazine> m = magazineById(args.at(2));
    if (!m)
        return fail(QStringLiteral("no magazine %1").arg(args.at(2)));
    // The deadline must belong to this magazine; the same DID under another magazine does not
    // count.
    std::optional<MagazineDeadline> deadline;
    for (const MagazineDeadline &d : store.deadlines())
        if (d.magazineId == m->id && d.id == args.at(3))
            deadline = d;
    if (!deadline)
        return fail(QStringLiteral("no deadline %1 of magazine %2").arg(args.at(3)).arg(m->id));
    AdModule mod;
    mod.magazineId = m->id;
    mod.deadlineId = deadline->id;
    mod.id = args.at(4);
    mod.name = o.value(QStringLiteral("--name")).trimmed();
    mod.active = !o.contains(QStringLiteral("--inactive"));
    mod.matrix = o.value(QStringLiteral("--matrix"));
    mod.background = o.value(QStringLiteral("--bg"));
    if (!plainWord(mod.id))
        return fail(QStringLiteral("OID is 1 to 25 letters, digits, _ or -"));
    if (!goodName(mod.name))
        return fail(QStringLiteral("--name is 1 to 100 characters"));
    // Columns and rows are each 1 to 20, so a matrix has at most 400 cells.
    if (!toCount(o.value(QStringLiteral("--cols")), &mod.cols) || mod.cols < 1 || mod.cols > 20)
        return fail(QStringLiteral("--cols is a number from 1 to 20"));
    if (!toCount(o.value(QStringLiteral("--rows")), &mod.rows) || mod.rows < 1 || mod.rows > 20)
        return fail(QStringLiteral("--rows is a number from 1 to 20"));
    static const QRegularExpression cells(QStringLiteral("^[01]+$"));
    // For a module with cols 3 and rows 2, the matrix is 6 characters read row by row, for example
    // "110011", where 1 marks a vehicle's cell.
    if (!cells.match(mod.matrix).hasMatch() || mod.matrix.size() != mod.cols * mod.rows)
        return fail(QStringLiteral("--matrix is %1 characters 0 (unused cell) or 1 (a vehicle's cell), one a cell of "
                                   "the %2 x %3 module row by row")
                        .arg(mod.cols * mod.rows)
                        .arg(mod.cols)
                        .arg(mod.rows));
    if (!mod.matrix.contains(QLatin1Char('1')))
        return fail(QStringLiteral("--matrix has no usable cell (1)"));
    if (!toCount(o.value(QStringLiteral("--ads")), &mod.ads) || mod.ads > 999999)
        return fail(QStringLiteral("--ads is a number from 0 to 999999"));
    // The background is optional and empty means none. It may be up to 100 of these characters,
    // but a name starting with '.', such as ".." or ".hidden", is refused.
    static const QRegularExpression picture(QStringLiteral("^[A-Za-z0-9_.-]{0,100}$"));
    if (!picture.match(mod.background).hasMatch() || mod.background.startsWith(QLatin1Char('.')))
        return fail(QStringLiteral("--bg is a picture's file name (letters, digits, _ - .)"));
    // Without --from, the module starts on the deadline's first day.
    const QDate from = o.contains(QStringLiteral("--from"))
                           ? QDate::fromString(o.value(QStringLiteral("--from")), QStringLiteral("yyyy-MM-dd"))
                           : QDate::fromString(deadline->dateFrom, Qt::ISODate);
    // Without --to, the module ends on the deadline's closing day, which is read back from the
    // first ten characters of pragueTime's text in the dd.MM.yyyy form.
    const QDate to = o.contains(QStringLiteral("--to"))
                         ? QDate::fromString(o.value(QStringLiteral("--to")), QStringLiteral("yyyy-MM-dd"))
                         : QDate::fromString(pragueTime(deadline->closesAt).left(10), QStringLiteral("dd.MM.yyyy"));
    // A module of a single day, where --to equals --from, is accepted.
    if (!from.isValid() || !to.isValid() || to < from)
        return fail(QStringLiteral("--from and --to are dates YYYY-MM-DD, --to not before --from"));
    mod.dateFrom = from.toString(Qt::ISODate);
    mod.dateTo = to.toString(Qt::ISODate);
    // A module id must be unique within its deadline.
    for (const AdModule &each : store.modules())
        if (each.magazineId == mod.magazineId && each.deadlineId == mod.deadlineId && each.id == mod.id)
            return fail(QStringLiteral("deadline %1 has a module %2 already").arg(mod.deadlineId, mod.id));
    if (!write([&] { return store.addModule(mod); }))
        return fail(store.lastError());
    return kDone;
}

// magazine module-layout MAG DID OID NAME=VALUE …: the drawing values the editorial office receives.
int Admin::moduleLayout()
{
    // At least one NAME=VALUE must follow MAG, DID and OID.
    if (args.size() < 6)
        return usage(QStringLiteral("magazine module-layout needs MAG, DID, OID and NAME=VALUE …"));
    const std::optional<Magazine> m = magazineById(args.at(2));
    std::optional<AdModule> mod;
    // Without a found magazine no module matches, so an unknown magazine is also reported as "no
    // module".
    for (const AdModule &each : store.modules())
        if (m && each.magazineId == m->id && each.deadlineId == args.at(3) && each.id == args.at(4))
            mod = each;
    if (!mod)
        return fail(QStringLiteral("no module %1 of deadline %2 of magazine %3").arg(args.at(4), args.at(3), args.at(2)));
    for (qsizetype i = 5; i < args.size(); ++i) {
        // Without '=', indexOf gives -1, and left(-1) and mid(0) both give the whole word, so the
        // name lookup may still match a known name. The eq < 0 test below refuses such a word
        // anyway.
        const qsizetype eq = args.at(i).indexOf(QLatin1Char('='));
        const QString name = args.at(i).left(eq);
        const QString value = args.at(i).mid(eq + 1);
        const modulelayout::Value *known = nullptr;
        // The name must be one of modulelayout::values(), compared exactly.
        for (const modulelayout::Value &v : modulelayout::values())
            if (name == QLatin1String(v.name))
                known = &v;
        if (eq < 0 || !known)
            return fail(QStringLiteral("%1 is not one of the module's NAME=VALUE (celw, picw, hdrfname …)").arg(args.at(i)));
        int n = 0;
        // A value declared numeric must be a count from 0 to 10000; any value is at most 100
        // characters.
        if (known->number && (!toCount(value, &n) || n > 10000))
            return fail(QStringLiteral("%1 is a number from 0 to 10000").arg(name));
        if (value.size() > 100)
            return fail(QStringLiteral("%1 has at most 100 characters").arg(name));
        // Values not named on the command line keep what the module already had.
        mod->layout.insert(name, value);
    }
    // The whole layout of the module is written in one transaction.
    if (!write([&] { return store.setModuleLayout(mod->magazineId, mod->deadlineId, mod->id, mod->layout); }))
        return fail(store.lastError());
    return kDone;
}

} // namespace

// zip import FILE: the post-code table of the countries the file names,
// all lines or none.
int Admin::zip()
{
    if (args.value(1) != QLatin1String("import") || args.size() != 3)
        return usage(QStringLiteral("zip import needs FILE"));
    // The import reports its count of lines and its error lines through the two pointers.
    int imported = 0;
    QStringList errors;
    if (!postcodes::importFile(store, args.at(2), &imported, &errors)) {
        // Every error line is printed before the closing "nothing imported".
        for (const QString &e : std::as_const(errors))
            err << "motrix-portal: " << e << '\n';
        err << "motrix-portal: nothing imported" << Qt::endl;
        return kFailed;
    }
    // On success only the number of imported lines is printed.
    out << imported << " post-code lines imported" << Qt::endl;
    return kDone;
}

QString adminUsage()
{
    // The text that usage prints after every command-line error. It describes both the server's
    // options and the admin commands, so a change to a handler's checks belongs here too.
    return QStringLiteral(
        "Usage:\n"
        "  motrix-portal [--db FILE] [--listen ADDR:PORT] [--cert FILE --key FILE] [--public-url URL] [--threads N]\n"
        "                [--log FILE] [--trusted-proxy ADDR] [--max-connections N] [--max-per-address N]\n"
        "                [--request-seconds N] [--partner-key FILE] [--outbox DIR] [--mail-from ADDR]\n"
        "                [--smtp HOST:PORT] [--registrations-per-address N] [--registrations-per-hour N]\n"
        "                [--zip-lookups-per-minute N] [--offers-per-hour N] [--offers-per-day N]\n"
        "                [--offers-per-recipient N]\n"
        "      serves the portal (default --listen 127.0.0.1:8480, --db portal.db, --threads 16 command workers,\n"
        "      request log on standard error, 4096 connections, 64 per client address, 30 s for a request's\n"
        "      header and body; the key of the partner-portal passwords in --partner-key, default the database's\n"
        "      name + .partners.key, made 0600 with the first account); with --trusted-proxy\n"
        "      the client address of a request from ADDR is the last one of its X-Forwarded-For\n"
        "      offer mails go into --outbox (default outbox/ beside the database) from --mail-from (default\n"
        "      motrix-portal@localhost); with --smtp a sender delivers them through that relay\n"
        "      flood limits: new dealers registered from one client address an hour (default 5) and from\n"
        "      everywhere an hour (200); post-code lookups of one client address a minute (60); offers one\n"
        "      dealer mails an hour (30) and a day (200); offers to one recipient a day, all dealers (5)\n"
        "  motrix-portal [--db FILE] COMMAND …   changes the database; no server is started:\n"
        "    dealer add LOGIN NAME            new active dealer, password from the first input line; prints its uid\n"
        "    dealer disable LOGIN | dealer enable LOGIN | dealer activate LOGIN\n"
        "                                     activate (= enable) lets in a dealer who registered from the program\n"
        "    dealer password LOGIN            new password from the first input line; lifts the login block\n"
        "    dealer unlock LOGIN              forgets the refused logins of the name, from every address\n"
        "    dealer rename LOGIN NAME\n"
        "    dealer limits LOGIN [--cars N] [--parts N] [--photos N] [--memo N] [--brenlo 0|1]\n"
        "    dealer list                      uid, login, name, state and limits, one dealer a line\n"
        "    codebook add-change INS|UPD|DEL cmID=… cmLevel=… cmSignID=… cmSignName=… [cmXxx=…]\n"
        "                                     numbers the change and prints its number\n"
        "    codebook list\n"
        "    ads set [--online URL] [--picture FILE] [--link URL] [--time SECONDS]\n"
        "                                     changes the values given; an --online address beginning\n"
        "                                     with / lies on this portal\n"
        "    ads clear\n"
        "    news set                         the news page's text from the input, a paragraph a line\n"
        "    vehicle add LOGIN --make CODE --year N --price N [--model NAME] [--model-id ID] [--km N]\n"
        "                [--type CODE] [--new]   a vehicle for the price pages; prints its number\n"
        "    vehicle list LOGIN               the vehicles the dealer's program sent: cid, make, model, year,\n"
        "                                     price, photos, \"edited\" while an edit waits for the program\n"
        "    vehicle edit CID NAME=VALUE …    changes fields of a sent vehicle as an edit on the portal would;\n"
        "                                     the program fetches it after its next login\n"
        "    magazine add NAME --pos N [--kind 0|1|2] [--cars N] [--order N] [--hidden]\n"
        "                                     a magazine at flag position N (2 to 14, one magazine a position);\n"
        "                                     kind 2 (default) a print magazine with deadlines and modules, 1 a\n"
        "                                     channel with the vehicle limit --cars, 0 not offered; prints its id\n"
        "    magazine set ID [--kind K] [--cars N] [--order N] [--visible 0|1]\n"
        "    magazine dealer-cars ID LOGIN N|-  the dealer's own vehicle limit in a channel (- the channel's)\n"
        "    magazine deadline-add ID DID --name NAME --from YYYY-MM-DD --close \"YYYY-MM-DD HH:MM\" --ads N [--inactive]\n"
        "                                     a deadline taking at most N vehicles of a dealer until the closing\n"
        "                                     time (Prague time)\n"
        "    magazine module-add ID DID OID --name NAME --cols C --rows R --matrix 0/1… --ads N [--bg FILE]\n"
        "                [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--inactive]\n"
        "                                     an ad module of the deadline: C x R cells, the matrix one 0 (unused)\n"
        "                                     or 1 (a vehicle's cell) a cell row by row, at most N vehicles a dealer\n"
        "    magazine module-layout ID DID OID NAME=VALUE …   drawing values (celw, picw, hdrfname …)\n"
        "    magazine deadline-remove ID DID | magazine module-remove ID DID OID   with their placements\n"
        "    magazine deadlines | magazine modules   one a line\n"
        "    magazine office ID LOGIN|-       the dealer that is the magazine's editorial office (- for none)\n"
        "    magazine deadline ID DID         the deadline the editorial office works on (a plain word)\n"
        "    magazine layout ID [--adsw N] [--adsh N] [--celspver N] [--celsphor N] [--template TEXT]\n"
        "                                     the page layout the editorial office receives\n"
        "    magazine list                    id, name, position, editorial office, deadline and layout\n"
        "                                     (adsw,adsh,celspver,celsphor), one magazine a line\n"
        "    import source ID URL             the server import of channel ID fetches its listing from URL (http or\n"
        "                                     https; {login} stands for the dealer's login there, the password\n"
        "                                     goes as Basic authentication)\n"
        "    import source list               channel and address, one source a line\n"
        "    import source remove ID\n"
        "    zip import FILE                  the post codes with their towns and districts (zipCities, the\n"
        "                                     profile check): UTF-8 lines country;zipcode;cityID;city;districtID;\n"
        "                                     district;region after that header line; replaces the table of the\n"
        "                                     countries the file names; a bad line imports nothing\n"
        "    backup --to DIR                  copies the database and the files its rows name, with a manifest of\n"
        "                                     sizes and SHA-256 sums, into DIR (new or empty); the server may serve\n"
        "    restore --from DIR               puts a backup in place after checking every file against its\n"
        "                                     manifest; --db and its -files folder must not exist yet (or be empty)\n");
}

int runAdmin(const QStringList &args, const PortalConfig &config, QTextStream &in, QTextStream &out,
             QTextStream &err)
{
    // Before any connection: a restore needs the database not to exist yet.
    if (args.value(0) == QLatin1String("backup") || args.value(0) == QLatin1String("restore"))
        return backup::runCommand(args, config, out, err);
    // The store is given the name "portal-admin" and the configured database file. It is not
    // opened here; run opens it and fails with kFailed when it cannot.
    Admin admin{args, config, in, out, err, PortalStore(QStringLiteral("portal-admin"), config.databaseFile)};
    return admin.run();
}

} // namespace portal
