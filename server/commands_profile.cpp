// The dealer's profile as the program's profile window keeps it: read back
// with getprofile, registered or changed with profileSend, the logo and the
// premises photo sent and fetched, and the towns of a post code. Every
// command that reads or writes a profile names the dealer's login and
// password and checks them as login does, through the same throttle.
#include "commands.h"
#include "credentials.h"
#include "postcodes.h"
#include "profilefiles.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

namespace portal {

namespace {

const QString kResult = QStringLiteral("result");
// The refusal of a profile whose fields the program must correct: "bad"
// names them, "blacklist" says why.
constexpr const char *kRefusedData = "4";

enum class Form {
    Line,    // one line of text
    Memo,    // line breaks allowed
    Digits,  // 0-9 only
    Phone,   // digits, blanks and + - / ( )
    Email,   // one address
    Web,     // one address without blanks
    Dic,     // letters, digits and -
    Flags,   // "0" and "1"
    Picture, // a picture file name as the program makes them; anything else is kept empty
};

// The profile fields the portal keeps, by the program's names, in the
// program's order; login and uid come from the dealer's account, the
// password is never kept here.
struct Field {
    const char *name;
    Form form;
    int maxLength;
    bool required;
    const char *label; // Czech, for the reasons the program shows
};

const Field kFields[] = {
    {"type", Form::Digits, 2, false, "Typ"},
    {"name", Form::Line, 50, true, "Název firmy"},
    {"surname", Form::Line, 50, false, "Příjmení"},
    {"address", Form::Line, 50, true, "Adresa"},
    {"department", Form::Line, 50, true, "Město"},
    {"OKRTXT", Form::Line, 100, false, "Okres"},
    {"IDOKR", Form::Line, 20, false, "Okres"},
    {"zipcode", Form::Digits, 10, true, "PSČ"},
    {"country", Form::Line, 30, true, "Stát"},
    {"phone1", Form::Phone, 30, false, "Telefon"},
    {"phone2", Form::Phone, 30, false, "Telefon 2"},
    {"fax", Form::Phone, 30, false, "Fax"},
    {"mobile", Form::Phone, 30, false, "Mobil"},
    {"email", Form::Email, 50, true, "E-mail"},
    {"www", Form::Web, 50, false, "WWW"},
    {"icq", Form::Line, 50, false, "ICQ"},
    {"skype", Form::Line, 50, false, "Skype"},
    {"cFirstname", Form::Line, 20, true, "Jméno zástupce"},
    {"cSurname", Form::Line, 20, true, "Příjmení zástupce"},
    {"ico", Form::Digits, 15, true, "IČO"},
    {"dic", Form::Dic, 20, false, "DIČ"},
    {"description", Form::Memo, 100, false, "Poznámka k otevírací době"},
    {"motto", Form::Memo, 255, false, "Motto"},
    {"logo", Form::Picture, 40, false, "Logo"},
    {"area1", Form::Picture, 40, false, "Foto areálu"},
    {"opened1", Form::Line, 50, false, "Otevírací doba"},
    {"opened2", Form::Line, 50, false, "Otevírací doba"},
    {"opened3", Form::Line, 50, false, "Otevírací doba"},
    {"obchzastupID", Form::Digits, 6, false, "Obchodní zástupce"},
    {"attr", Form::Flags, 50, false, "Specializace"},
    {"signs", Form::Line, 255, false, "Značky"},
};

// The district fields the program does not send: the server takes them from
// the post-code table.
bool derived(const char *name)
{
    return qstrcmp(name, "OKRTXT") == 0 || qstrcmp(name, "IDOKR") == 0;
}

// The refused fields, each named once, with the reasons in the order found.
struct Refusals {
    QStringList bad;
    QStringList why;

    void add(const QString &name, const QString &reason)
    {
        if (!bad.contains(name))
            bad << name;
        why << reason;
    }
    bool isEmpty() const { return bad.isEmpty(); }
    Answer answer() const
    {
        return Answer::pairs({{kResult, QString::fromLatin1(kRefusedData)},
                              {QStringLiteral("bad"), bad.join(QLatin1Char('|'))},
                              {QStringLiteral("blacklist"), why.join(QLatin1Char('|'))}});
    }
};

bool hasControl(const QString &s, bool lineBreaks)
{
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (lineBreaks && (u == '\r' || u == '\n' || u == '\t'))
            continue;
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || c.isNonCharacter() || c.isSurrogate())
            return true;
    }
    return false;
}

bool validEmail(const QString &s)
{
    static const QRegularExpression form(QStringLiteral("^[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+$"));
    return form.match(s).hasMatch();
}

bool validForm(Form form, const QString &v)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    static const QRegularExpression phone(QStringLiteral("^\\+?[0-9 ()/-]*$"));
    static const QRegularExpression dic(QStringLiteral("^[A-Za-z0-9-]*$"));
    static const QRegularExpression flags(QStringLiteral("^[01]*$"));
    switch (form) {
    case Form::Digits:
        return digits.match(v).hasMatch();
    case Form::Phone:
        return phone.match(v).hasMatch();
    case Form::Email:
        return v.isEmpty() || validEmail(v);
    case Form::Web:
        return !v.contains(QLatin1Char(' '));
    case Form::Dic:
        return dic.match(v).hasMatch();
    case Form::Flags:
        return flags.match(v).hasMatch();
    default:
        return true;
    }
}

// A picture name of the program's own form ("uL" or "uA1", digits, ".jpg"); anything else is none.
QString pictureName(const QString &name, const char *field)
{
    static const QRegularExpression logo(QStringLiteral("^uL[0-9]{1,20}\\.jpg$"));
    static const QRegularExpression premises(QStringLiteral("^uA1[0-9]{1,20}\\.jpg$"));
    const QRegularExpression &form = qstrcmp(field, "logo") == 0 ? logo : premises;
    return form.match(name).hasMatch() ? name : QString();
}

bool validLogin(const QString &login)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{4,20}$"));
    return form.match(login).hasMatch();
}

bool validPassword(const QString &password)
{
    return password.size() >= 6 && password.size() <= 20 && !hasControl(password, false);
}

const QString kLoginRule =
    QStringLiteral("Přihlašovací jméno má 4 až 20 znaků: písmena bez diakritiky, číslice, _ a -.");
const QString kPasswordRule = QStringLiteral("Heslo má 6 až 20 znaků.");

QString loginTaken(const QString &login)
{
    return QStringLiteral("Přihlašovací jméno %1 už používá jiný prodejce.").arg(login);
}

// The sent fields over the stored ones, checked in the program's order; the
// district fields from the post-code table when it knows the post code.
DealerProfile readProfile(CommandContext &ctx, const DealerProfile &stored, Refusals *refusals)
{
    DealerProfile p = stored;
    const QString storedZip = stored.value(QStringLiteral("zipcode"));
    for (const Field &f : kFields) {
        const QString name = QLatin1String(f.name);
        const QString label = QString::fromUtf8(f.label);
        if (derived(f.name))
            continue;
        if (ctx.request.has(name)) {
            QString v = ctx.request.value(name);
            if (f.form != Form::Memo)
                v = v.trimmed();
            if (f.form == Form::Picture) {
                p.insert(name, pictureName(v, f.name));
                continue;
            }
            if (qstrcmp(f.name, "zipcode") == 0 && !postcodes::zipKey(v).isEmpty())
                v = postcodes::zipKey(v); // "602 00" as the program may send it
            p.insert(name, v);
            if (hasControl(v, f.form == Form::Memo)) {
                refusals->add(name, QStringLiteral("%1: obsahuje nepovolené znaky.").arg(label));
                continue;
            }
            if (v.size() > f.maxLength) {
                refusals->add(name, QStringLiteral("%1: nejvýše %2 znaků.").arg(label).arg(f.maxLength));
                continue;
            }
            if (!validForm(f.form, v)) {
                refusals->add(name, f.form == Form::Email
                                        ? QStringLiteral("E-mail: zadejte jednu platnou adresu bez mezer.")
                                        : QStringLiteral("%1: obsahuje nepovolené znaky.").arg(label));
                continue;
            }
        }
        if (f.required && p.value(name).isEmpty())
            refusals->add(name, QStringLiteral("%1: údaj je povinný.").arg(label));
    }
    if (p.value(QStringLiteral("phone1")).isEmpty() && p.value(QStringLiteral("mobile")).isEmpty() &&
        !refusals->bad.contains(QStringLiteral("phone1")))
        refusals->add(QStringLiteral("phone1"), QStringLiteral("Vyplňte telefon nebo mobil."));

    // The post code: known when the table holds its country; the district of its town.
    const QString zip = p.value(QStringLiteral("zipcode"));
    const QString country = postcodes::countryKey(p.value(QStringLiteral("country")));
    if (!zip.isEmpty() && !refusals->bad.contains(QStringLiteral("zipcode"))) {
        const QList<PostCode> towns = ctx.store.postCodes(country, zip);
        if (towns.isEmpty() && ctx.store.hasPostCodes(country)) {
            refusals->add(QStringLiteral("zipcode"), QStringLiteral("PSČ %1 neznáme.").arg(zip));
        } else if (!towns.isEmpty()) {
            const QString city = p.value(QStringLiteral("department"));
            PostCode town = towns.first();
            for (const PostCode &t : towns)
                if (t.city.compare(city, Qt::CaseInsensitive) == 0)
                    town = t;
            p.insert(QStringLiteral("IDOKR"), town.districtId);
            p.insert(QStringLiteral("OKRTXT"), town.district);
        } else if (zip != storedZip) {
            // A post code nobody can place: the district of the old one no longer holds.
            p.remove(QStringLiteral("IDOKR"));
            p.remove(QStringLiteral("OKRTXT"));
        }
    }
    return p;
}

// A matched password forgets the counted attempts of its name from this
// address, in a write of its own (commands that write do it in theirs).
bool forgetNow(CommandContext &ctx, const PasswordCheck &checked)
{
    return ctx.store.inTransaction([&] { return forgetAttempts(ctx, checked); });
}

// getprofile: the dealer's profile for the dealer's own login and password.
Answer getProfile(CommandContext &ctx)
{
    if (!ctx.request.has(QStringLiteral("password")))
        return Answer::refused(code::MissingValue, QStringLiteral("login and password needed"));
    const PasswordCheck checked =
        checkDealerPassword(ctx, ctx.request.value(QStringLiteral("login")), ctx.request.value(QStringLiteral("password")));
    if (!checked.dealer)
        return checked.refusal;
    const Dealer &d = *checked.dealer;
    if (!forgetNow(ctx, checked))
        return Answer::storageFailed(ctx.store.lastError());
    if (!d.active)
        return Answer::refused(code::NotActive, QStringLiteral("the account is not active"));
    const std::optional<wire::Pairs> fields = profilePairs(ctx.store, d, true);
    if (!fields)
        return Answer::storageFailed(ctx.store.lastError());
    Answer a = Answer::pairs(wire::Pairs{{kResult, QString::fromLatin1(code::Ok)}} + *fields);
    a.dealerUid = d.uid;
    return a;
}

// The checked dealer's own profile changed, the login and the password too
// when loginnew / passwordnew are given. All or nothing.
Answer changeProfile(CommandContext &ctx, const PasswordCheck &checked)
{
    const Dealer &d = *checked.dealer;
    const int uid = d.uid;
    PortalStore &s = ctx.store;
    const std::optional<DealerProfile> stored = s.dealerProfile(uid);
    if (!stored)
        return Answer::storageFailed(s.lastError());
    Refusals refusals;
    const DealerProfile profile = readProfile(ctx, *stored, &refusals);
    const QString newLogin = ctx.request.value(QStringLiteral("loginnew")).trimmed();
    const QString newPassword = ctx.request.value(QStringLiteral("passwordnew"));
    auto takenByOther = [&](const QString &login) {
        const std::optional<Dealer> other = s.dealerByLogin(login);
        return other && other->uid != uid;
    };
    if (!newLogin.isEmpty()) {
        if (!validLogin(newLogin))
            refusals.add(QStringLiteral("login"), kLoginRule);
        else if (takenByOther(newLogin))
            refusals.add(QStringLiteral("login"), loginTaken(newLogin));
    }
    if (!newPassword.isEmpty() && !validPassword(newPassword))
        refusals.add(QStringLiteral("password"), kPasswordRule);
    if (!refusals.isEmpty())
        return forgetNow(ctx, checked) ? refusals.answer() : Answer::storageFailed(s.lastError());

    QByteArray hash;
    if (!newPassword.isEmpty()) {
        hash = credentials::hashPassword(newPassword);
        if (hash.isEmpty())
            return Answer::storageFailed(QStringLiteral("the password cannot be hashed"));
    }
    if (!s.begin())
        return Answer::storageFailed(s.lastError());
    if (!newLogin.isEmpty() && takenByOther(newLogin)) { // taken meanwhile
        s.rollback();
        refusals.add(QStringLiteral("login"), loginTaken(newLogin));
        return forgetNow(ctx, checked) ? refusals.answer() : Answer::storageFailed(s.lastError());
    }
    // The program's own session lives on after a new password; every other one ends.
    const QString keep = ctx.session && ctx.session->dealerUid == uid ? ctx.session->id : QString();
    bool written = forgetAttempts(ctx, checked) && s.setDealerProfile(uid, profile) && s.setDealerName(uid, profile.value(QStringLiteral("name")));
    if (written && !newLogin.isEmpty() && newLogin != d.login)
        written = s.setDealerLogin(uid, newLogin) && s.clearLoginFailures(newLogin.toLower());
    if (written && !hash.isEmpty())
        written = s.setDealerPassword(uid, hash) && s.removeDealerSessionsExcept(uid, keep) &&
                  s.clearLoginFailures(d.login.toLower());
    if (!written || !s.commit()) {
        s.rollback();
        return Answer::storageFailed(s.lastError());
    }
    Answer a = Answer::pairs({{kResult, QString::fromLatin1(code::Ok)}, {QStringLiteral("uid"), QString::number(uid)}});
    a.dealerUid = uid;
    return a;
}

// Registrations of one client address and of everyone, an hour.
QList<PortalStore::FloodLimit> registrationLimits(const CommandContext &ctx)
{
    return {{QStringLiteral("register"), ctx.clientAddress.left(64), 3600, ctx.config.registrationsPerAddress},
            {QStringLiteral("register-all"), QString(), 3600, ctx.config.registrationsPerHour}};
}

// The refusal of a registration over a limit, shown to the dealer as the
// profile's refusal with its reason; nothing is stored.
Answer tooManyRegistrations(int limit)
{
    Refusals r;
    r.why << (limit == 0 ? QStringLiteral("Příliš mnoho registrací z této adresy, zkuste to později.")
                         : QStringLiteral("Příliš mnoho registrací, zkuste to později."));
    return r.answer();
}

// profileSend without uid: a new dealer, inactive until the admin activates it.
Answer registerDealer(CommandContext &ctx)
{
    Refusals refusals;
    const DealerProfile profile = readProfile(ctx, {}, &refusals);
    const QString login = ctx.request.value(QStringLiteral("login")).trimmed();
    const QString password = ctx.request.value(QStringLiteral("password"));
    int delayMs = 0;
    if (!validLogin(login)) {
        refusals.add(QStringLiteral("login"), kLoginRule);
    } else if (const std::optional<Dealer> existing = ctx.store.dealerByLogin(login)) {
        // The same registration again, its answer lost on the way: the account
        // still waiting for activation, with this very password, takes the profile.
        if (!existing->active && refusals.isEmpty() && validPassword(password)) {
            const PasswordCheck checked = checkDealerPassword(ctx, login, password);
            if (checked.dealer && checked.dealer->uid == existing->uid && !checked.dealer->active)
                return changeProfile(ctx, checked);
            delayMs = checked.refusal.delayMs;
        }
        refusals.add(QStringLiteral("login"), loginTaken(login));
    }
    if (!validPassword(password))
        refusals.add(QStringLiteral("password"), kPasswordRule);
    if (!refusals.isEmpty()) {
        Answer a = refusals.answer();
        a.delayMs = delayMs;
        return a;
    }

    // A flood is turned away before the password is hashed; the count
    // itself is taken with the new dealer's write below.
    PortalStore &s = ctx.store;
    const QList<PortalStore::FloodLimit> limits = registrationLimits(ctx);
    if (const int full = s.fullFloodLimit(limits, ctx.now); full >= 0)
        return tooManyRegistrations(full);
    Dealer d{0, login, profile.value(QStringLiteral("name")), credentials::hashPassword(password), false,
             newDealer::Cars, newDealer::Parts, newDealer::Photos, newDealer::Memo, false};
    if (d.passwordHash.isEmpty())
        return Answer::storageFailed(QStringLiteral("the password cannot be hashed"));
    if (!s.begin())
        return Answer::storageFailed(s.lastError());
    if (s.dealerByLogin(login)) { // registered meanwhile
        s.rollback();
        refusals.add(QStringLiteral("login"), loginTaken(login));
        return refusals.answer();
    }
    const std::optional<int> full = s.countFloodUse(limits, ctx.now);
    if (!full || *full >= 0) {
        s.rollback();
        return full ? tooManyRegistrations(*full) : Answer::storageFailed(s.lastError());
    }
    const int uid = s.addDealer(d);
    if (uid == 0 || !s.setDealerProfile(uid, profile) || !s.commit()) {
        s.rollback();
        return Answer::storageFailed(s.lastError());
    }
    Answer a = Answer::pairs({{kResult, QString::fromLatin1(code::Ok)}, {QStringLiteral("uid"), QString::number(uid)}});
    a.dealerUid = uid;
    return a;
}

// profileSend with uid: the dealer's login and password name the profile.
Answer editProfile(CommandContext &ctx, int uid)
{
    const PasswordCheck checked =
        checkDealerPassword(ctx, ctx.request.value(QStringLiteral("login")), ctx.request.value(QStringLiteral("password")));
    if (!checked.dealer)
        return checked.refusal;
    if (checked.dealer->uid != uid)
        return notFound(); // another dealer's profile is not reached from here
    return changeProfile(ctx, checked);
}

Answer sendProfile(CommandContext &ctx)
{
    const QString uidText = ctx.request.value(QStringLiteral("uid")).trimmed();
    if (uidText.isEmpty() || uidText == QLatin1String("0"))
        return registerDealer(ctx);
    const int uid = idOf(uidText);
    if (uid == 0)
        return Answer::refused(code::MissingValue, QStringLiteral("uid is not a dealer's number"));
    return editProfile(ctx, uid);
}

// The dealer of a picture command: login and password checked; an account
// not yet active may send and fetch its pictures (they come right after its
// registration).
PasswordCheck pictureDealer(CommandContext &ctx, QString *kind)
{
    *kind = ctx.request.value(QStringLiteral("picturetype"));
    if (!profilePictures::isKind(*kind)) {
        PasswordCheck refused;
        refused.refusal = Answer::refused(code::MissingValue, QStringLiteral("picturetype is logo or area1"));
        return refused;
    }
    return checkDealerPassword(ctx, ctx.request.value(QStringLiteral("login")),
                               ctx.request.value(QStringLiteral("password")));
}

Answer sendPicture(CommandContext &ctx)
{
    QString kind;
    const PasswordCheck checked = pictureDealer(ctx, &kind);
    const std::optional<Dealer> &d = checked.dealer;
    if (!d)
        return checked.refusal;
    const QByteArray &jpeg = ctx.request.file;
    const QString stem = profilePictures::newStem();
    QString why;
    bool refused = false;
    if (!profilePictures::store(ctx.config, d->uid, kind, stem, jpeg, &why, &refused)) {
        if (!forgetNow(ctx, checked))
            return Answer::storageFailed(ctx.store.lastError());
        return refused ? Answer::refused(code::BadFile, why) : Answer::storageFailed(why);
    }
    PortalStore &s = ctx.store;
    std::optional<DealerPicture> old;
    const DealerPicture picture{kind, stem, QCryptographicHash::hash(jpeg, QCryptographicHash::Sha256).toHex(), ctx.now};
    const bool written = s.inTransaction([&] {
        old = s.dealerPicture(d->uid, kind);
        return forgetAttempts(ctx, checked) && s.setDealerPicture(d->uid, picture);
    });
    if (!written) {
        profilePictures::remove(ctx.config, d->uid, kind, stem);
        return Answer::storageFailed(s.lastError());
    }
    if (!profilePictures::publish(ctx.config, d->uid, kind, stem))
        return Answer::storageFailed(QStringLiteral("the picture cannot take its name"));
    if (old)
        profilePictures::remove(ctx.config, d->uid, old->kind, old->stem);
    profilePictures::tidy(s, ctx.config, d->uid);
    Answer a = Answer::pairs({{kResult, QString::fromLatin1(code::Ok)}});
    a.dealerUid = d->uid;
    return a;
}

// The picture's bytes, as the photo addresses answer them; a text answer
// with a result other than 0 when there is none.
Answer getPicture(CommandContext &ctx)
{
    QString kind;
    const PasswordCheck checked = pictureDealer(ctx, &kind);
    const std::optional<Dealer> &d = checked.dealer;
    if (!d)
        return checked.refusal;
    if (!forgetNow(ctx, checked))
        return Answer::storageFailed(ctx.store.lastError());
    const std::optional<QByteArray> bytes = profilePictures::picture(ctx.store, ctx.config, d->uid, kind);
    Answer a = bytes ? Answer{} : Answer::refused(code::NotFound, QStringLiteral("no such picture"));
    if (bytes)
        a.body = *bytes;
    a.dealerUid = d->uid;
    return a;
}

// The towns of a post code: okres and cities as "ID|name" items joined by
// ";", a city's ID being its district's (the program selects the district
// of the city by it), and the region. A post code the table does not know
// answers empty lists.
Answer zipCities(CommandContext &ctx)
{
    PortalStore &s = ctx.store;
    const QList<PortalStore::FloodLimit> limit = {
        {QStringLiteral("zip"), ctx.clientAddress.left(64), 60, ctx.config.zipLookupsPerMinute}};
    std::optional<int> full;
    if (!s.inTransaction([&] { return (full = s.countFloodUse(limit, ctx.now)).has_value(); }))
        return Answer::storageFailed(s.lastError());
    if (*full >= 0)
        return Answer::refused(code::Throttled, QStringLiteral("too many post code lookups, try again in a minute"));
    const QString country = postcodes::countryKey(ctx.request.value(QStringLiteral("country")));
    const QString zip = postcodes::zipKey(ctx.request.value(QStringLiteral("zipcode")));
    const QList<PostCode> towns = zip.isEmpty() ? QList<PostCode>() : ctx.store.postCodes(country, zip);
    QStringList districts, cities, regions, seen;
    for (const PostCode &t : towns) {
        if (!seen.contains(t.districtId)) {
            seen << t.districtId;
            districts << t.districtId + QLatin1Char('|') + t.district;
        }
        cities << t.districtId + QLatin1Char('|') + t.city;
        if (!regions.contains(t.region))
            regions << t.region;
    }
    return Answer::pairs({{kResult, QString::fromLatin1(code::Ok)},
                          {QStringLiteral("okres"), districts.join(QLatin1Char(';'))},
                          {QStringLiteral("region"), regions.join(QStringLiteral(", "))},
                          {QStringLiteral("cities"), cities.join(QLatin1Char(';'))}});
}

} // namespace

std::optional<wire::Pairs> profilePairs(PortalStore &store, const Dealer &d, bool withLogin)
{
    const std::optional<DealerProfile> profile = store.dealerProfile(d.uid);
    if (!profile)
        return std::nullopt;
    wire::Pairs pairs;
    for (const Field &f : kFields) {
        const QString name = QLatin1String(f.name);
        QString v = profile->value(name);
        if (name == QLatin1String("name") && v.isEmpty())
            v = d.name; // a dealer the admin made, who never sent a profile
        // A picture the portal does not have is none: the program would fetch nothing.
        if (f.form == Form::Picture && !v.isEmpty() && !store.dealerPicture(d.uid, name))
            v.clear();
        pairs.append({name, v});
        if (withLogin && name == QLatin1String("opened3"))
            pairs.append({QStringLiteral("login"), d.login});
    }
    pairs.append({QStringLiteral("uid"), QString::number(d.uid)});
    return pairs;
}

void addProfileCommands(CommandRegistry &registry)
{
    registry.add({.name = QStringLiteral("getprofile"), .needsSession = false, .checksPassword = true,
                  .handler = getProfile});
    registry.add({.name = QStringLiteral("profileSend"), .needsSession = false, .checksPassword = true,
                  .handler = sendProfile});
    registry.add({.name = QStringLiteral("profilePictureSend"), .needsSession = false, .upload = true,
                  .checksPassword = true, .handler = sendPicture});
    registry.add({.name = QStringLiteral("profilePictureGet"), .needsSession = false, .checksPassword = true,
                  .handler = getPicture});
    registry.add({.name = QStringLiteral("zipCities"), .needsSession = false, .handler = zipCities});
}

} // namespace portal
