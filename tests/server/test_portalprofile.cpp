// The dealer's profile on the portal: registration from the program (an
// inactive account until the admin activates it), reading it back, edits
// with a new login or password, the logo and premises photo, and the towns
// of a post code.
#include "advertsfixture.h"
#include "profilefiles.h"

#include <QDir>
#include <QFile>

using namespace portaltest;

namespace {

using Fields = QList<QPair<QString, QString>>;

// What the profile window sends for a complete, valid profile.
Fields profile(const QString &login, const QString &password, const QString &uid = {})
{
    // A profile the server accepts as it stands; tests change single fields with with(). The motto
    // holds ";", "&", "|" and "%", characters that separate or escape parts of the wire format, so
    // reading it back unchanged shows they travel encoded. Empty loginnew and passwordnew leave
    // login and password as they are, and an empty uid registers a new dealer.
    return {{"loc_face", "MOTRIX"},
            {"loc_type", "1"},
            {"loc_lang", "CZ"},
            {"type", "1"},
            {"name", "Autocentrum Řehoř"},
            {"surname", ""},
            {"address", "Nádražní 12"},
            {"department", "Brno"},
            {"zipcode", "60200"},
            {"country", "CZ"},
            {"phone1", "+420 545 000 111"},
            {"phone2", ""},
            {"fax", ""},
            {"mobile", "602000111"},
            {"email", "prodej@rehor.cz"},
            {"www", "www.rehor.cz"},
            {"icq", ""},
            {"skype", "rehor.auto"},
            {"cFirstname", "Jan"},
            {"cSurname", "Řehoř"},
            {"ico", "12345678"},
            {"dic", "CZ12345678"},
            {"description", "V sobotu po domluvě.\r\nV neděli zavřeno."},
            {"motto", "Auta; která jezdí & vydrží | 100 %"},
            {"logo", "uL261217110000.jpg"},
            {"area1", "uA1261217110000.jpg"},
            {"opened1", "Po-Pá 8:00-17:00"},
            {"opened2", "So 9:00-12:00"},
            {"opened3", ""},
            {"login", login},
            {"password", password},
            {"loginnew", ""},
            {"passwordnew", ""},
            {"obchzastupID", "42"},
            {"attr", "11000000000000000000000000000000000000000000000000"},
            {"signs", "SKOD;VW;"},
            {"uid", uid}};
}

// fields is taken by value, so the base profile the caller holds stays unchanged.
Fields with(Fields fields, const Fields &changes)
{
    // Each change replaces the value of every field of that exact name; a name not present is
    // appended. Example: with(profile(...), {{"motto", "Znovu"}}) gives the same list with only
    // the motto's value changed.
    for (const auto &[name, value] : changes) {
        bool found = false;
        for (auto &f : fields)
            if (f.first == name) {
                f.second = value;
                found = true;
            }
        if (!found)
            fields.append({name, value});
    }
    return fields;
}

// Answers the first field of that exact name; a missing field and a field with an empty value both
// give an empty string.
QString valueOf(const Fields &fields, const QString &name)
{
    for (const auto &f : fields)
        if (f.first == name)
            return f.second;
    return {};
}

// The post codes of the tests: one with two towns in two districts.
const char *const kPostCodes = "country;zipcode;cityID;city;districtID;district;region\n"
                               "CZ;60200;582786;Brno;CZ0642;Brno-město;Jihomoravský kraj\n"
                               "CZ;11000;554782;Praha 1;CZ0100;Praha;Hlavní město Praha\n"
                               "CZ;66441;583111;Troubsko;CZ0643;Brno-venkov;Jihomoravský kraj\n"
                               "CZ;66441;582999;Brno-Bosonohy;CZ0642;Brno-město;Jihomoravský kraj\n";

// Adverts with a smaller login throttle and helpers that send the profile commands and read the
// dealer_profile table directly.
class Profiles : public Adverts {
protected:
    void adjustConfig(portal::PortalConfig &c) override
    {
        Adverts::adjustConfig(c);
        // A short throttle: its answers are not held back long in the tests.
        c.loginFailuresAllowed = 4;
        c.loginFreeFailures = 4;
    }

    // The command name is followed by the fields as form() encodes them.
    Reply send(Client &cl, const Fields &fields) { return cl.post("command=profileSend" + form(fields)); }
    Reply getProfile(Client &cl, const char *login, const char *password)
    {
        return cl.post(std::string("command=getprofile&login=") + enc(QString::fromUtf8(login)) +
                       "&password=" + enc(QString::fromUtf8(password)));
    }
    Reply sendPicture(Client &cl, const char *type, const QByteArray &bytes, const char *login = "alpha",
                      const char *password = kAlphaPassword)
    {
        // The picture command's fields, a blank line, then the raw picture bytes, sent as
        // application/octet-stream; only the password is encoded.
        return cl.post(std::string("command=profilePictureSend&picturetype=") + type + "&login=" + login +
                           "&password=" + enc(QString::fromUtf8(password)) + "\n\n" + bytes.toStdString(),
                       "application/octet-stream");
    }
    Reply getPicture(Client &cl, const char *type, const char *login = "alpha", const char *password = kAlphaPassword)
    {
        return cl.post(std::string("command=profilePictureGet&picturetype=") + type + "&login=" + login +
                       "&password=" + enc(QString::fromUtf8(password)));
    }
    // Writes the text to a file in the test folder and runs the admin tool's zip import on it,
    // answering the tool's exit status and, when asked, its error output.
    int importPostCodes(const QByteArray &text, QString *error = nullptr)
    {
        const QString file = dir.filePath(QStringLiteral("postcodes.csv"));
        QFile f(file);
        // EXPECT rather than ASSERT: googletest's ASSERT macros return from the function and can
        // only be used in one returning void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        // Closing flushes the written bytes before the import reads the file.
        f.close();
        QString in, out, err;
        QTextStream i(&in), o(&out), e(&err);
        // The three string streams stand in for the tool's input, output and error, so nothing
        // reaches the console.
        const int status = portal::runAdmin({"zip", "import", file}, config, i, o, e);
        if (error)
            *error = err;
        return status;
    }
    // The profile of a dealer as the database holds it, "name=value" lines.
    QStringList storedProfile(int uid)
    {
        QStringList out;
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("test-store")));
        // Ordering by name makes two reads of the same profile compare equal as lists.
        q.prepare(QStringLiteral("SELECT name, value FROM dealer_profile WHERE dealer_uid = ? ORDER BY name"));
        q.addBindValue(uid);
        // A failed query leaves the list empty, which the tests treat as no profile stored.
        if (q.exec())
            while (q.next())
                out << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
        return out;
    }
};

} // namespace

// The post codes are imported first because registration checks the post code and the profile
// answers its district.
TEST_F(Profiles, ARegisteredDealerWaitsForActivationThenReadsItsProfileBack)
{
    ASSERT_EQ(importPostCodes(kPostCodes), 0);
    Client cl = client();
    const Fields sent = profile("rehor-auto", "tajne-heslo");
    const auto answer = send(cl, sent).values();
    // On a refusal the blacklist text explains which fields failed.
    ASSERT_EQ(s(answer.value("result")), "0") << s(answer.value("blacklist"));
    const int uid = answer.value("uid").toInt();
    // A new dealer's uid comes after the fixture's own dealers.
    EXPECT_GT(uid, gammaUid);

    // 205 is the answer for a correct password on an account not yet activated; login and
    // getprofile give it alike.
    EXPECT_EQ(s(cl.login("rehor-auto", "tajne-heslo").result()), "205");
    EXPECT_EQ(s(getProfile(cl, "rehor-auto", "tajne-heslo").result()), "205");
    EXPECT_EQ(admin({"dealer", "activate", "rehor-auto"}), 0);
    const auto login = cl.login("rehor-auto", "tajne-heslo").values();
    EXPECT_EQ(s(login.value("result")), "0");
    EXPECT_EQ(s(login.value("name")), "Autocentrum Řehoř") << "the account carries the profile's name";

    const Reply got = getProfile(cl, "rehor-auto", "tajne-heslo");
    const auto p = got.values();
    ASSERT_EQ(s(p.value("result")), "0");
    // Each field sent comes back with the same value, including the CRLF description and the motto
    // with its separators.
    for (const char *name : {"type", "name", "address", "department", "zipcode", "country", "phone1", "mobile", "email",
                             "www", "skype", "cFirstname", "cSurname", "ico", "dic", "description", "motto", "opened1",
                             "opened2", "obchzastupID", "attr", "signs"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(s(p.value(name)), s(valueOf(sent, name)));
    }
    EXPECT_EQ(s(p.value("login")), "rehor-auto");
    EXPECT_EQ(p.value("uid").toInt(), uid);
    // The district is not sent by the program: it comes from the imported post code table, 60200
    // mapping to district CZ0642.
    EXPECT_EQ(s(p.value("IDOKR") + "/" + p.value("OKRTXT")), "CZ0642/Brno-město") << "the district of the post code";
    // The profile named a logo and premises photo, but the portal names a picture only once it
    // holds the file.
    EXPECT_EQ(s(p.value("logo") + p.value("area1")), "") << "no picture on the portal yet";
    // Neither password field comes back, and no part of the password appears anywhere in the body.
    EXPECT_FALSE(p.contains("password") || p.contains("passwordnew")) << got.body;
    EXPECT_EQ(got.body.find("tajne"), std::string::npos);
}

// Every refusal answers result 4, the refused field names in bad, and the reasons in words.
TEST_F(Profiles, ARefusedRegistrationNamesTheFieldsAndStoresNothing)
{
    ASSERT_EQ(importPostCodes(kPostCodes), 0);
    const struct {
        const char *name;
        Fields changes;
        const char *bad;
    } cases[] = {
        {"login taken", {{"login", "alpha"}}, "login"},
        {"login taken in other letters", {{"login", "BETA"}}, "login"},
        {"login too short", {{"login", "abc"}}, "login"},
        {"login with a blank", {{"login", "ab cd"}}, "login"},
        {"password too short", {{"password", "12345"}}, "password"},
        {"email without a domain dot", {{"email", "prodej@rehor"}}, "email"},
        {"email with a blank", {{"email", "pro dej@rehor.cz"}}, "email"},
        {"two addresses", {{"email", "a@rehor.cz,b@rehor.cz@x.cz"}}, "email"},
        {"no email", {{"email", ""}}, "email"},
        {"name too long", {{"name", QString(51, QLatin1Char('x'))}}, "name"},
        {"control character", {{"address", "Nádražní\n12"}}, "address"},
        {"unknown post code", {{"zipcode", "99999"}}, "zipcode"},
        {"letters in the post code", {{"zipcode", "602OO"}}, "zipcode"},
        {"letters in the ico", {{"ico", "1234x"}}, "ico"},
        {"no phone", {{"phone1", ""}, {"mobile", ""}}, "phone1"},
        {"several at once", {{"email", "x"}, {"login", "alpha"}, {"name", ""}}, "name|email|login"},
    };
    // Counted before the loop so that the end check proves no refused case added a dealer.
    const int dealersBefore = count("SELECT COUNT(*) FROM dealer");
    Client cl = client();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes a valid profile with a fresh login, so only its own changes can make
        // it fail.
        const auto answer = send(cl, with(profile("novy-prodejce", "tajne-heslo"), c.changes)).values();
        EXPECT_EQ(s(answer.value("result")), "4");
        // In the several-fields case the names come back as name, email, login, not in the order
        // the changes list them.
        EXPECT_EQ(s(answer.value("bad")), c.bad);
        EXPECT_FALSE(answer.value("blacklist").isEmpty()) << "the reasons in words";
    }
    // No refused registration leaves a dealer or any profile row behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dealer"), dealersBefore);
    EXPECT_EQ(count("SELECT COUNT(*) FROM dealer_profile"), 0);
}

// A registration whose answer was lost is sent again: the account waiting for
// activation takes it with the same password, nobody else's does.
TEST_F(Profiles, ARegistrationSentAgainReachesOnlyItsOwnWaitingAccount)
{
    // A resent registration carries the same login and password as the first one.
    Client cl = client();
    const Fields first = profile("rehor-auto", "tajne-heslo");
    const int uid = send(cl, first).values().value("uid").toInt();
    ASSERT_GT(uid, 0);
    const int dealers = count("SELECT COUNT(*) FROM dealer");

    // Resending with the same password reaches the waiting account: same uid and the new motto
    // stored.
    auto again = send(cl, with(first, {{"motto", "Znovu"}})).values();
    EXPECT_EQ(s(again.value("result")), "0");
    EXPECT_EQ(again.value("uid").toInt(), uid);
    EXPECT_TRUE(storedProfile(uid).contains(QStringLiteral("motto=Znovu")));

    const struct {
        const char *name;
        Fields changes;
        bool activated;
    } refused[] = {
        {"another password", {{"password", "jine-heslo"}, {"motto", "Cizí"}}, false},
        {"an active account", {{"motto", "Cizí"}}, true},
    };
    // The cases run in order: the first one meets the account still waiting, and only the second
    // activates it, so reordering them would test a different situation.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        if (c.activated) {
            ASSERT_EQ(admin({"dealer", "activate", "rehor-auto"}), 0);
        }
        again = send(cl, with(first, c.changes)).values();
        // Both are refused as a taken login, and neither motto reaches the stored profile.
        EXPECT_EQ(s(again.value("result") + "/" + again.value("bad")), "4/login");
        EXPECT_FALSE(storedProfile(uid).contains(QStringLiteral("motto=Cizí")));
    }
    // No resend, accepted or refused, created another dealer.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dealer"), dealers);
}

TEST_F(Profiles, TheAdminsRenameRenamesTheProfileToo)
{
    Client cl = client();
    // Sending alpha's profile gives alpha a stored profile, which the rename below is checked
    // against.
    ASSERT_EQ(s(send(cl, profile("alpha", QString::fromUtf8(kAlphaPassword), QString::number(alphaUid))).result()),
              "0");
    // A 51-character name is refused for a dealer with a profile; the admin tool exits with 1.
    EXPECT_EQ(admin({"dealer", "rename", "alpha", QString(51, QLatin1Char('x'))}), 1);
    ASSERT_EQ(admin({"dealer", "rename", "alpha", "Autocentrum Řehoř a syn"}), 0);
    const auto p = getProfile(cl, "alpha", kAlphaPassword).values();
    // The rename changes the profile's name and leaves the other profile fields, such as the
    // email, as sent.
    EXPECT_EQ(s(p.value("name") + "/" + p.value("email")), "Autocentrum Řehoř a syn/prodej@rehor.cz");
    EXPECT_EQ(s(cl.login("alpha", kAlphaPassword).values().value("name")), "Autocentrum Řehoř a syn");
    // Beta has no profile, so the same tool accepts a 60-character name.
    EXPECT_EQ(admin({"dealer", "rename", "beta", QString(60, QLatin1Char('y'))}), 0) << "no profile, no such bound";
}

TEST_F(Profiles, PictureNamesOfAnotherFormAreKeptEmpty)
{
    Client cl = client();
    // A path and a name of another form replace the expected picture names; the registration still
    // succeeds.
    const Fields sent = with(profile("rehor-auto", "tajne-heslo"),
                             {{"logo", "../../etc/passwd"}, {"area1", "uA1x.jpg"}});
    const auto answer = send(cl, sent).values();
    ASSERT_EQ(s(answer.value("result")), "0");
    const QStringList stored = storedProfile(answer.value("uid").toInt());
    EXPECT_FALSE(stored.isEmpty());
    // Neither picture field is stored at all, not even with an empty value.
    for (const QString &line : stored)
        EXPECT_FALSE(line.startsWith(QLatin1String("logo=")) || line.startsWith(QLatin1String("area1="))) << s(line);
}

TEST_F(Profiles, GetProfileGoesThroughTheLoginThrottle)
{
    Client cl = client();
    // Three wrong passwords stay below the four failures the fixture allows.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s(getProfile(cl, "alpha", "wrong").result()), "201");
    // A right password is still checked and answered, and it clears the failures counted so far.
    EXPECT_EQ(s(getProfile(cl, "alpha", kAlphaPassword).result()), "0") << "and the refusals are forgotten";
    EXPECT_EQ(s(getProfile(cl, "nobody", "x").result()), "201");
    // gamma is an inactive account: a correct password gives 205, a wrong one would give 201.
    EXPECT_EQ(s(getProfile(cl, "gamma", kBetaPassword).result()), "205") << "an inactive account";
    // Four wrong passwords in a row reach the limit the fixture sets.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s(getProfile(cl, "alpha", "wrong").result()), "201");
    // 206 is the held-back answer: while it lasts, even the right password gets no check.
    EXPECT_EQ(s(getProfile(cl, "alpha", kAlphaPassword).result()), "206") << "the right password is not checked now";
    // The throttle is shared with login, so a count reached through getprofile also holds back
    // login.
    EXPECT_EQ(s(cl.login("alpha", kAlphaPassword).result()), "206") << "one count for every command";
    // beta is still answered while alpha is held back. With no stored profile, the name comes from
    // the account.
    const auto p = getProfile(cl, "beta", kBetaPassword).values();
    EXPECT_EQ(s(p.value("result") + "/" + p.value("name") + "/" + p.value("login")), "0/Beta/beta")
        << "a dealer without a profile has its account's name";
}

TEST_F(Profiles, AnEditChangesTheProfileTheLoginAndThePassword)
{
    // cl only tries fresh logins; program sends the edit and other is a second session of the same
    // account.
    Client cl = client();
    const QString uid = QString::number(alphaUid);
    // The current login and password prove the account; loginnew and passwordnew replace them.
    Fields edit = with(profile("alpha", QString::fromUtf8(kAlphaPassword), uid),
                       {{"passwordnew", "nove-heslo"}, {"loginnew", "alpha-nova"}, {"motto", "Nové motto"}});
    Client program = client();
    ASSERT_EQ(s(program.login("alpha", kAlphaPassword).result()), "0");
    Client other = client();
    ASSERT_EQ(s(other.login("alpha", kAlphaPassword).result()), "0");

    const auto answer = program.post("command=profileSend" + form(edit)).values();
    ASSERT_EQ(s(answer.value("result")), "0") << s(answer.value("blacklist"));
    EXPECT_EQ(answer.value("uid").toInt(), alphaUid);
    // After the edit neither the old login nor the old password works: only the new pair logs in.
    EXPECT_EQ(s(cl.login("alpha", kAlphaPassword).result()), "201");
    EXPECT_EQ(s(cl.login("alpha-nova", kAlphaPassword).result()), "201");
    EXPECT_EQ(s(cl.login("alpha-nova", "nove-heslo").result()), "0");
    // The session that sent the edit stays valid while every other session of the account ends.
    EXPECT_EQ(program.post("command=check&uid=1").body, "RESULT=0;") << "the sending program stays logged in";
    EXPECT_EQ(other.post("command=check&uid=1").body, "RESULT=1;") << "other sessions end with the old password";
    const auto p = getProfile(cl, "alpha-nova", "nove-heslo").values();
    EXPECT_EQ(s(p.value("motto") + "/" + p.value("login")), "Nové motto/alpha-nova");
}

TEST_F(Profiles, ARefusedEditChangesNothing)
{
    Client cl = client();
    const QString uid = QString::number(alphaUid);
    const Fields first = profile("alpha", QString::fromUtf8(kAlphaPassword), uid);
    // alpha's profile is stored first, so each refused case can be compared with it.
    ASSERT_EQ(s(send(cl, first).result()), "0");
    const QStringList before = storedProfile(alphaUid);
    ASSERT_FALSE(before.isEmpty());

    const struct {
        const char *name;
        Fields changes;
        const char *result;
        const char *bad;
    } cases[] = {
        {"bad email with a new password", {{"email", "x@y"}, {"passwordnew", "nove-heslo"}, {"motto", "Jiné"}}, "4",
         "email"},
        {"new login taken", {{"loginnew", "Beta"}, {"passwordnew", "nove-heslo"}, {"name", "Jiná"}}, "4", "login"},
        {"new password too short", {{"passwordnew", "123"}, {"name", "Jiná"}}, "4", "password"},
        {"wrong password", {{"password", "wrong"}, {"name", "Jiná"}}, "201", ""},
        {"another dealer's uid", {{"uid", QString::number(betaUid)}, {"name", "Jiná"}}, "107", ""},
        {"no dealer's number", {{"uid", "x1"}, {"name", "Jiná"}}, "102", ""},
    };
    // Every case also carries a changed name or motto, so the unchanged stored profile shows the
    // whole edit was dropped, not only the refused field.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = send(cl, with(first, c.changes)).values();
        EXPECT_EQ(s(answer.value("result")), c.result);
        EXPECT_EQ(s(answer.value("bad")), c.bad);
        EXPECT_EQ(storedProfile(alphaUid), before);
        // A uid of another dealer must not create a profile for that dealer either.
        EXPECT_TRUE(storedProfile(betaUid).isEmpty());
    }
    // No refused new login or password took effect: both old logins still work and beta keeps its
    // account name.
    EXPECT_EQ(s(cl.login("alpha", kAlphaPassword).result()), "0");
    EXPECT_EQ(s(cl.login("beta", kBetaPassword).result()), "0");
    EXPECT_EQ(s(getProfile(cl, "beta", kBetaPassword).values().value("name")), "Beta");
}

TEST_F(Profiles, PicturesAreStoredAsJpegAndComeBackByte_for_byte)
{
    Client cl = client();
    // The pictures are built in memory; an empty logo would make every check below meaningless.
    const QByteArray logo = jpegOf(220, 80, qRgb(200, 10, 10));
    const QByteArray premises = jpegOf(280, 210, qRgb(10, 200, 10));
    ASSERT_FALSE(logo.isEmpty());

    // Refused with 106: not a JPEG, cut in half, damaged inside, or over 3 MiB beyond a valid
    // logo. An unknown picture type gives 102 and a wrong password 201.
    const struct {
        const char *name;
        const char *type;
        QByteArray bytes;
        const char *password;
        const char *result;
    } refused[] = {
        {"not a JPEG", "logo", QByteArray("GIF89a") + QByteArray(100, 'x'), kAlphaPassword, "106"},
        {"a JPEG cut short", "logo", logo.left(logo.size() / 2), kAlphaPassword, "106"},
        {"damaged inside", "logo", logo.left(200) + QByteArray(logo.size() - 202, '\x55') + logo.right(2),
         kAlphaPassword, "106"},
        {"too large", "logo", logo + QByteArray(3 * 1024 * 1024, '\0'), kAlphaPassword, "106"},
        {"unknown picture", "area2", logo, kAlphaPassword, "102"},
        {"wrong password", "logo", logo, "wrong", "201"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s(sendPicture(cl, c.type, c.bytes, "alpha", c.password).result()), c.result);
    }
    // 107 answers a picture type the dealer has not stored.
    EXPECT_EQ(s(getPicture(cl, "logo").result()), "107") << "none yet";
    // None of the refused uploads left a picture row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM dealer_picture"), 0);

    ASSERT_EQ(s(sendPicture(cl, "logo", jpegOf(100, 50, qRgb(1, 2, 3))).result()), "0");
    // The second logo replaces the first, and the folder check below shows the first one's file is
    // gone too.
    ASSERT_EQ(s(sendPicture(cl, "logo", logo).result()), "0") << "a new logo replaces the old one";
    ASSERT_EQ(s(sendPicture(cl, "area1", premises).result()), "0");
    // Each picture comes back byte for byte as sent.
    EXPECT_EQ(QByteArray::fromStdString(getPicture(cl, "logo").body), logo);
    EXPECT_EQ(QByteArray::fromStdString(getPicture(cl, "area1").body), premises);
    // beta's password reaches only beta's pictures, and beta has none.
    EXPECT_EQ(s(getPicture(cl, "area1", "beta", kBetaPassword).result()), "107") << "another dealer's are not reached";
    const QStringList files =
        QDir(dir.filePath(QStringLiteral("files/profiles/%1").arg(alphaUid))).entryList(QDir::Files);
    // One file for the logo and one for the premises photo.
    EXPECT_EQ(files.size(), 2) << s(files.join(' '));

    // The profile names a picture only once the portal has it.
    ASSERT_EQ(s(send(cl, profile("alpha", QString::fromUtf8(kAlphaPassword), QString::number(alphaUid))).result()),
              "0");
    const auto p = getProfile(cl, "alpha", kAlphaPassword).values();
    EXPECT_EQ(s(p.value("logo") + " " + p.value("area1")), "uL261217110000.jpg uA1261217110000.jpg");
    // beta sends the same picture names but stores no picture, so its logo stays empty.
    ASSERT_EQ(s(send(cl, with(profile("beta", kBetaPassword, QString::number(betaUid)), {{"name", "Beta s.r.o."}}))
                    .result()),
              "0");
    EXPECT_EQ(s(getProfile(cl, "beta", kBetaPassword).values().value("logo")), "");

    // A dealer who registered sends its pictures before the admin activates it.
    const auto reg = send(cl, profile("nova-firma", "tajne-heslo")).values();
    ASSERT_EQ(s(reg.value("result")), "0");
    EXPECT_EQ(s(sendPicture(cl, "logo", logo, "nova-firma", "tajne-heslo").result()), "0");
}

TEST_F(Profiles, ZipCitiesAnswersTheTownsAndDistrictsOfAPostCode)
{
    // The test post codes give 66441 two towns in two districts.
    ASSERT_EQ(importPostCodes(kPostCodes), 0);
    Client cl = client();
    const struct {
        // okres lists "district id|district" and cities "district id|town", entries separated by
        // ";".
        const char *name;
        const char *request;
        const char *okres;
        const char *region;
        const char *cities;
    } cases[] = {
        {"one town", "country=CZ&zipcode=60200", "CZ0642|Brno-město", "Jihomoravský kraj", "CZ0642|Brno"},
        {"two towns in two districts", "country=CZ&zipcode=66441", "CZ0642|Brno-město;CZ0643|Brno-venkov",
         "Jihomoravský kraj", "CZ0642|Brno-Bosonohy;CZ0643|Troubsko"},
        {"written with a blank, the country by name", "country=%c8esk%e1+republika&zipcode=110+00", "CZ0100|Praha",
         "Hlavní město Praha", "CZ0100|Praha 1"},
        {"unknown post code", "country=CZ&zipcode=99999", "", "", ""},
        {"another country", "country=SK&zipcode=60200", "", "", ""},
        {"no post code", "country=CZ&zipcode=", "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Reply r = cl.post(std::string("command=zipCities&") + c.request);
        const auto v = r.values();
        // An unknown code, another country or an empty code still answer result 0, with empty
        // lists.
        EXPECT_EQ(s(v.value("result")), "0");
        EXPECT_EQ(s(v.value("okres")), c.okres);
        EXPECT_EQ(s(v.value("region")), c.region);
        EXPECT_EQ(s(v.value("cities")), c.cities);
        // The keys are present even when their values are empty.
        EXPECT_TRUE(v.contains("cities") && v.contains("okres")) << r.body;
    }
}

TEST_F(Profiles, APostCodeFileWithABadLineImportsNothing)
{
    // The four good rows are imported first, so each bad file must leave exactly those rows.
    ASSERT_EQ(importPostCodes(kPostCodes), 0);
    const struct {
        const char *name;
        QByteArray text;
        const char *error;
    } cases[] = {
        {"too few fields", QByteArray("country;zipcode;cityID;city;districtID;district;region\n"
                                      "CZ;30100;554791;Plzeň;CZ0323;Plzeň-město;Plzeňský kraj\n\n"
                                      "CZ;37001;544256;České Budějovice;CZ0311\n"),
         "line 4:"},
        {"no header", QByteArray("CZ;30100;554791;Plzeň;CZ0323;Plzeň-město;Plzeňský kraj\n"), "line 1:"},
        {"letters in the post code", QByteArray("country;zipcode;cityID;city;districtID;district;region\r\n"
                                                "CZ;3O100;554791;Plzeň;CZ0323;Plzeň-město;Plzeňský kraj\r\n"),
         "line 2:"},
        {"the same town twice", QByteArray("country;zipcode;cityID;city;districtID;district;region\n"
                                           "CZ;30100;554791;Plzeň;CZ0323;Plzeň-město;Plzeňský kraj\n"
                                           "CZ;301 00;554791;Plzeň;CZ0323;Plzeň-město;Plzeňský kraj\n"),
         "line 3:"},
        {"not UTF-8", QByteArray("country;zipcode;cityID;city;districtID;district;region\n"
                                 "CZ;30100;554791;Plze\xf2;CZ0323;Plze\xf2-m\xecsto;Plze\xf2sk\xfd kraj\n"),
         "UTF-8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // A bad line anywhere makes the tool exit with 1 and name the problem; no line of the file
        // is imported.
        EXPECT_EQ(importPostCodes(c.text, &error), 1);
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << s(error);
        EXPECT_EQ(count("SELECT COUNT(*) FROM postcode"), 4) << "the table stays as it was";
        EXPECT_EQ(count("SELECT COUNT(*) FROM postcode WHERE zipcode = '30100'"), 0);
    }
    // A good file replaces its country's table.
    ASSERT_EQ(importPostCodes("country;zipcode;cityID;city;districtID;district;region\n"
                              "CZ;301 00;554791;Plzeň;CZ0323;Plzeň-město;Plzeňský kraj\n"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM postcode"), 1);
}

TEST_F(Profiles, TheShippedSamplePostCodesImport)
{
    // The sample file comes from the source tree, whose folder the build passes in as
    // MOTRIX_SOURCE_DIR.
    QFile sample(QStringLiteral(MOTRIX_SOURCE_DIR "/data/portal/postcodes-sample.csv"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QString error;
    ASSERT_EQ(importPostCodes(sample.readAll(), &error), 0) << s(error);
    Client cl = client();
    // The sample holds at least the post code 70200, answered with its town and district.
    const auto v = cl.post("command=zipCities&country=CZ&zipcode=70200").values();
    EXPECT_EQ(s(v.value("cities") + " / " + v.value("okres")), "CZ0806|Ostrava / CZ0806|Ostrava-město");
}

TEST_F(Profiles, ABackupCarriesTheProfilePictures)
{
    Client cl = client();
    const QByteArray logo = jpegOf(220, 80, qRgb(200, 10, 10));
    // A logo is stored so that the backup has a profile picture to carry.
    ASSERT_EQ(s(sendPicture(cl, "logo", logo).result()), "0");
    const QString target = dir.filePath(QStringLiteral("backup"));
    QString output;
    ASSERT_EQ(admin({"backup", "--to", target}, &output), 0);
    QFile manifest(target + QStringLiteral("/manifest.txt"));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(manifest.readAll());
    // The file is located the way the server finds it, so the check does not depend on how
    // pictures are named.
    const std::optional<QString> file = portal::profilePictures::pictureFile(*store, config, alphaUid, "logo");
    ASSERT_TRUE(file.has_value());
    const QString relative = QDir(config.filesFolder).relativeFilePath(*file);
    // The manifest lists each backed-up file on its own line, relative to the files folder with a
    // "files/" prefix.
    EXPECT_TRUE(text.contains(QStringLiteral(" files/") + relative + QLatin1Char('\n'))) << s(text);
}

// The commands that check a password wait on the password checks' own
// threads, a picture upload with its file as well.
TEST(ProfileCommands, PasswordCommandsRunOnThePasswordPool)
{
    // Small, valid picture bytes to place after the blank line of the upload commands.
    const QByteArray jpeg = jpegOf(20, 20, qRgb(1, 1, 1));
    const struct {
        const char *name;
        QByteArray body;
        bool upload;
        bool checks;
    } cases[] = {
        {"getprofile", "command=getprofile&login=a&password=b", false, true},
        {"profileSend", "command=profileSend&login=a&password=b", false, true},
        {"picture get", "command=profilePictureGet&picturetype=logo&login=a&password=b", false, true},
        {"picture send", "command=profilePictureSend&picturetype=logo&login=a&password=b\n\n" + jpeg, true, true},
        {"picture send without its file", "command=profilePictureSend&picturetype=logo", true, false},
        {"photo upload", "command=img_upload&tid=1&cid=2\n\n" + jpeg, true, false},
        {"zipCities", "command=zipCities&country=CZ&zipcode=60200", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the command registry and the body are needed: no server or database is started for
        // this test.
        EXPECT_EQ(portal::checksPassword(portal::CommandRegistry::standard(), c.body, c.upload), c.checks);
    }
}
