// What one dealer's data shows to others: the fields a magazine's office
// receives, the server's own answer values whatever a dealer stored, photo
// addresses that cannot be counted and answer only for live advertisements,
// and photo files that never outlive (or precede) their rows.
#include "advertsfixture.h"
#include "photofiles.h"

#include <QDateTime>
#include <QSet>
#include <QSqlQuery>
#include <cctype>

namespace portaltest {
namespace {

using Pairs = QList<QPair<QString, QString>>;

// Every pair of one record line, in order, names as sent.
Pairs pairsOf(const QByteArray &line)
{
    Pairs out;
    for (const QByteArray &pair : line.split(';')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq > 0)
            out.append({QString::fromLatin1(pair.left(eq)), cp1250::formDecode(pair.mid(eq + 1))});
    }
    return out;
}

QList<Pairs> lines(const Reply &r)
{
    QList<Pairs> out;
    if (r.body == "nodata")
        return out;
    for (const QByteArray &line : QByteArray::fromStdString(r.body).split('\n'))
        if (!line.isEmpty())
            out.append(pairsOf(line));
    return out;
}

// The value as the program reads it: the first pair of that name in any letter case.
QString programValue(const Pairs &pairs, const QString &name)
{
    for (const auto &p : pairs)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    return {};
}

int namesLike(const Pairs &pairs, const QString &name)
{
    int n = 0;
    for (const auto &p : pairs)
        n += p.first.compare(name, Qt::CaseInsensitive) == 0;
    return n;
}

QByteArray bytesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Privacy : public Adverts {
protected:
    // The office of magazine 1 (position 2) is beta.
    void makeBetaTheOffice()
    {
        ASSERT_EQ(admin({"magazine", "add", "Autobazar Praha", "--pos", "2"}), 0);
        ASSERT_EQ(admin({"magazine", "office", "1", "beta"}), 0);
    }
    void setActive(int uid, bool active)
    {
        ASSERT_TRUE(store->begin());
        ASSERT_TRUE(store->setDealerActive(uid, active));
        ASSERT_TRUE(store->commit());
    }
    std::optional<QString> servable(const std::string &query, bool big = true)
    {
        return portal::photos::servableFile(*store, config, wire::parseRequest(QByteArray::fromStdString(query), false),
                                            big);
    }
    std::string photoQuery(int uid, const std::string &iid)
    {
        return "uid=" + std::to_string(uid) + "&iid=" + iid + "&tid=" + kTid;
    }
    QString folder(int uid) { return dir.filePath(QStringLiteral("files/photos/%1").arg(uid)); }
    // Files written by a crash some while ago.
    void age(int uid)
    {
        const QDateTime old = QDateTime::currentDateTime().addSecs(-2 * portal::photos::kPendingSeconds);
        for (const QFileInfo &f : QDir(folder(uid)).entryInfoList(QDir::Files)) {
            QFile file(f.filePath());
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
    }
};

// The office gets the advertisement as published: never the hidden note, the
// dealer's own price, the program's keys or the other channels; a disabled
// dealer's vehicles not at all.
TEST_F(Privacy, TheEditorialOfficeReceivesOnlyThePublishedFieldsOfActiveAdvertisers)
{
    Client a = alpha();
    const QString cid = addCar(a, alphaUid, "c1",
                               {{"type", "O"},
                                {"sign", "SKODA"},
                                {"sign_type", "Octavia"},
                                {"price", "259900"},
                                {"price_dea", "199000"},
                                {"hidden_note", "koupeno za hubičku"},
                                {"Price_Dea", "1"},
                                {"HIDDEN_NOTE", "x"},
                                {"desc", "1. majitel"},
                                {"vin", "TMBJJ7NE8K0123456"},
                                {"index_num", "2AB 1234"},
                                {"magazine", "110000000000000"},
                                {"isImp", "0"}})
                            .values()
                            .value("cid");
    ASSERT_FALSE(cid.isEmpty());
    // No magazine is offered yet to take the dealer's flag: the portal's admin sets it.
    ASSERT_EQ(admin({"vehicle", "edit", cid, "magazine=110000000000000"}), 0);
    makeBetaTheOffice();
    Client b = beta();
    const std::string ask = "command=getmagazinecars&uid=" + std::to_string(alphaUid);
    const QList<Pairs> got = lines(b.post(ask));
    ASSERT_EQ(got.size(), 1);
    QStringList names;
    for (const auto &p : got[0])
        names << p.first;
    EXPECT_EQ(names, QStringList({"cid", "uid", "type", "sign", "sign_type", "price", "desc", "vin", "index_num",
                                  "isads", "ismod", "modules", "images"}));
    EXPECT_EQ(programValue(got[0], "price"), "259900");
    EXPECT_EQ(programValue(got[0], "cid"), cid);
    // The dealer itself gets everything back.
    const QList<Pairs> own = lines(a.post(head("getcars", alphaUid)));
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(programValue(own[0], "price_dea"), "199000");
    EXPECT_EQ(programValue(own[0], "hidden_note"), "koupeno za hubičku");

    setActive(alphaUid, false);
    EXPECT_EQ(s(b.post(ask).result()), "107") << "a disabled dealer advertises nowhere";
    EXPECT_EQ(b.post("command=getprofileAll").body, "nodata");
}

// A stored field whose name differs from one of the server's only in letter
// case never comes first: the program reads names without regard to case.
TEST_F(Privacy, TheServersOwnValuesComeFirstWhateverCaseAStoredFieldHas)
{
    const Pairs lookalikes = {{"Images", "999*evil.jpg*evilB.jpg"}, {"UID", "999"}, {"Cid", "999"},
                              {"ISADS", "0"},   {"IsMod", "1"},   {"Modules", "5,1"}, {"RESULT", "1"}};
    Client a = alpha();
    Pairs sent = lookalikes;
    sent << QPair<QString, QString>{"magazine", "110000000000000"} << QPair<QString, QString>{"price", "5"};
    const QString cid = addCar(a, alphaUid, "c1", sent).values().value("cid");
    ASSERT_FALSE(cid.isEmpty());
    const std::string key =
        upload(a, alphaUid, cid.toInt(), jpegOf(64, 48, qRgb(1, 1, 1))).values().value("iid").toStdString();
    ASSERT_FALSE(key.empty());
    // A record stored before the server checked the names holds them still.
    portal::Advert old;
    old.dealerUid = alphaUid;
    old.locId = QStringLiteral("INST-1");
    old.localId = QStringLiteral("c2");
    old.fields = lookalikes;
    old.fields.append({QStringLiteral("magazine"), QStringLiteral("110000000000000")});
    ASSERT_TRUE(store->begin());
    const int oldId = store->addAdvert(old, clock);
    ASSERT_GT(oldId, 0);
    ASSERT_TRUE(store->commit());
    ASSERT_EQ(admin({"vehicle", "edit", cid, "price=6"}), 0);
    makeBetaTheOffice();
    Client b = beta();

    const struct {
        const char *name;
        Reply reply;
        bool magazine;
    } answers[] = {
        {"getcars", a.post(head("getcars", alphaUid)), false},
        {"geteditedcarbyid", a.post(head("geteditedcarbyid", alphaUid) + "&cid=" + s(cid)), false},
        {"getmagazinecars", b.post("command=getmagazinecars&uid=" + std::to_string(alphaUid)), true},
    };
    for (const auto &answer : answers) {
        SCOPED_TRACE(answer.name);
        const QList<Pairs> records = lines(answer.reply);
        ASSERT_FALSE(records.isEmpty()) << answer.reply.body;
        for (const Pairs &r : records) {
            const QString id = programValue(r, "cid");
            EXPECT_TRUE(id == cid || id == QString::number(oldId)) << s(id);
            EXPECT_EQ(programValue(r, "uid"), QString::number(alphaUid));
            const QString images = programValue(r, "images");
            EXPECT_FALSE(images.contains("evil")) << s(images);
            if (id == cid) {
                EXPECT_TRUE(images.contains(answer.magazine ? QStringLiteral("B.jpg") : QString::fromStdString(key)))
                    << s(images);
            }
            for (const auto &own : lookalikes)
                EXPECT_LE(namesLike(r, own.first), 1) << s(own.first);
            if (answer.magazine) {
                EXPECT_EQ(programValue(r, "isads"), "1");
                EXPECT_EQ(programValue(r, "ismod"), "0");
                EXPECT_EQ(programValue(r, "modules"), "");
            }
        }
    }
}

// The iid handed out is a random key; only the key reaches a photo, and only
// while its advertisement is live and its dealer active.
TEST_F(Privacy, PhotoFilesAreServedByKeyOnlyForLiveAdvertsOfActiveDealers)
{
    Client a = alpha();
    const std::string cid =
        addCar(a, alphaUid, "c1", {{"magazine", "100000000000000"}}).values().value("cid").toStdString();
    const QByteArray red = jpegOf(640, 480, qRgb(200, 0, 0));
    const std::string k1 = upload(a, alphaUid, std::stoi(cid), red).values().value("iid").toStdString();
    const std::string k2 =
        upload(a, alphaUid, std::stoi(cid), jpegOf(320, 240, qRgb(0, 0, 200))).values().value("iid").toStdString();
    for (const std::string &k : {k1, k2})
        EXPECT_TRUE(portal::photos::isKey(QString::fromStdString(k))) << k;
    EXPECT_NE(k1, k2);

    ASSERT_TRUE(servable(photoQuery(alphaUid, k1)));
    EXPECT_EQ(bytesOf(*servable(photoQuery(alphaUid, k1))), red);
    ASSERT_TRUE(servable(photoQuery(alphaUid, k1), false));
    EXPECT_EQ(QImage(*servable(photoQuery(alphaUid, k1), false)).size(), QSize(280, 210));

    std::string otherCase = k1;
    for (char &c : otherCase)
        c = std::isupper(uchar(c)) ? char(std::tolower(uchar(c))) : char(std::toupper(uchar(c)));
    const struct {
        const char *name;
        std::string query;
    } refused[] = {
        {"the row's number, as once handed out", photoQuery(alphaUid, "1")},
        {"the next number", photoQuery(alphaUid, "2")},
        {"another dealer's uid", photoQuery(betaUid, k1)},
        {"no uid", "iid=" + k1},
        {"the key in other letter case", photoQuery(alphaUid, otherCase)},
        {"a path", photoQuery(alphaUid, "..%2f..%2fportal.db")},
        {"nothing", ""},
        {"a malformed query", "uid=%zz&iid=" + k1},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(servable(r.query));
        EXPECT_FALSE(servable(r.query, false));
    }

    // Withdrawn from every channel, then advertised again.
    const std::string edit = head("rec_edit", alphaUid) + "&loc_ID=INST-1&id=c1&cid=" + cid + "&magazine=";
    ASSERT_EQ(s(a.post(edit + "000000000000000").result()), "0");
    EXPECT_FALSE(servable(photoQuery(alphaUid, k1)));
    ASSERT_EQ(s(a.post(edit + "100000000000000").result()), "0");
    EXPECT_TRUE(servable(photoQuery(alphaUid, k1)));
    // A disabled dealer's photos are served no more.
    setActive(alphaUid, false);
    EXPECT_FALSE(servable(photoQuery(alphaUid, k1)));
    setActive(alphaUid, true);
    EXPECT_TRUE(servable(photoQuery(alphaUid, k1)));
    // A deleted photo, then the deleted record.
    ASSERT_EQ(s(a.post(head("img_delete", alphaUid) + "&cid=" + cid + "&iid=" + k2).result()), "0");
    EXPECT_EQ(s(a.post(head("img_delete", alphaUid) + "&cid=" + cid + "&iid=" + k2).result()), "0")
        << "deleted before, by its key";
    EXPECT_FALSE(servable(photoQuery(alphaUid, k2)));
    ASSERT_EQ(s(a.post(head("rec_delete", alphaUid) + "&cid=" + cid).result()), "0");
    EXPECT_FALSE(servable(photoQuery(alphaUid, k1)));
}

// The magazine address answers for a vehicle flagged for a magazine of the
// office whose magazine it names, of an active dealer; nothing else.
TEST_F(Privacy, MagazinePhotoFilesAreServedOnlyForTheOfficesFlaggedVehicles)
{
    Client a = alpha();
    const QByteArray jpeg = jpegOf(320, 240, qRgb(9, 9, 9));
    QMap<QString, QString> stems; // by local id
    for (const auto &[local, flags] : {std::pair{"c1", "110000000000000"}, std::pair{"c2", "100000000000000"},
                                       std::pair{"c3", "100100000000000"}}) {
        const int cid = addCar(a, alphaUid, local, {{"magazine", flags}}).values().value("cid").toInt();
        // No magazine is offered yet to take the dealer's flags: the portal's admin sets them.
        ASSERT_EQ(admin({"vehicle", "edit", QString::number(cid), "magazine=" + QLatin1String(flags)}), 0);
        ASSERT_EQ(s(upload(a, alphaUid, cid, jpeg).result()), "0");
    }
    for (const QMap<QString, QString> &r : records(a.post(head("getcars", alphaUid))))
        stems.insert(r.value("id"), r.value("images").section('*', 1, 1).chopped(4));
    ASSERT_EQ(stems.size(), 3);
    makeBetaTheOffice();
    ASSERT_EQ(admin({"magazine", "add", "Motor Revue", "--pos", "3"}), 0);
    ASSERT_EQ(admin({"magazine", "add", "Auto Tip", "--pos", "4"}), 0);
    ASSERT_EQ(admin({"magazine", "office", "3", "beta"}), 0);

    auto servable = [&](const char *mid, int uid, const QString &stem, bool big = true) {
        return portal::photos::servableMagazineFile(*store, config, QString::fromLatin1(mid), uid, stem, big);
    };
    ASSERT_TRUE(servable("1", alphaUid, stems["c1"]));
    EXPECT_EQ(bytesOf(*servable("1", alphaUid, stems["c1"])), jpeg);
    EXPECT_TRUE(servable("1", alphaUid, stems["c1"], false));
    EXPECT_TRUE(servable("1", alphaUid, stems["c3"])) << "flagged for the office's other magazine";
    const struct {
        const char *name;
        const char *mid;
        int uid;
        QString stem;
    } refused[] = {
        {"a vehicle only on the portal", "1", alphaUid, stems["c2"]},
        {"a magazine without an office", "2", alphaUid, stems["c1"]},
        {"an unknown magazine", "9", alphaUid, stems["c1"]},
        {"a magazine that is no number", "x", alphaUid, stems["c1"]},
        {"another dealer's folder", "1", betaUid, stems["c1"]},
        {"not a stem", "1", alphaUid, QStringLiteral("../portal")},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(servable(r.mid, r.uid, r.stem));
    }
    setActive(alphaUid, false);
    EXPECT_FALSE(servable("1", alphaUid, stems["c1"])) << "a disabled dealer";
}

// Photos stored before keys get one when the database is opened; their
// number still names them in the dealer's own commands, never in an address.
TEST_F(Privacy, PhotosStoredBeforeKeysGetOneAndKeepTheirNumberInCommands)
{
    Client a = alpha();
    const std::string cid =
        addCar(a, alphaUid, "c1", {{"magazine", "100000000000000"}}).values().value("cid").toStdString();
    ASSERT_EQ(s(upload(a, alphaUid, std::stoi(cid), jpegOf(64, 48, qRgb(3, 3, 3))).result()), "0");
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("test-store")));
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE photo SET access_key = ''")));
    {
        portal::PortalStore reopened(QStringLiteral("reopened"), config.databaseFile);
        ASSERT_TRUE(reopened.open(nullptr));
    }
    const std::optional<portal::AdvertPhoto> p = store->photo(alphaUid, 1);
    ASSERT_TRUE(p);
    EXPECT_TRUE(portal::photos::isKey(p->key)) << s(p->key);
    EXPECT_TRUE(servable(photoQuery(alphaUid, p->key.toStdString())));
    EXPECT_FALSE(servable(photoQuery(alphaUid, "1")));
    EXPECT_EQ(s(a.post(head("rec_edit", alphaUid) + "&loc_ID=INST-1&id=c1&cid=" + cid + "&main_iid=1").result()), "0");
    EXPECT_EQ(s(a.post(head("img_delete", alphaUid) + "&cid=" + cid + "&iid=1").result()), "0");
    EXPECT_EQ(s(a.post(head("img_delete", alphaUid) + "&cid=" + cid + "&iid=1").result()), "0") << "deleted before";
    EXPECT_EQ(count("SELECT COUNT(*) FROM photo"), 0);
}

// An upload writes pending files that no address serves; they take their
// names only with their row. What a crash leaves, the sweep at start finishes
// or removes; files an upload may still be writing stay.
TEST_F(Privacy, ACrashDuringAnUploadLeavesNoPhotoFileBehindTheSweep)
{
    namespace photos = portal::photos;
    Client a = alpha();
    const int cid = addCar(a, alphaUid, "c1", {{"magazine", "100000000000000"}}).values().value("cid").toInt();
    const QByteArray jpeg = jpegOf(320, 240, qRgb(70, 80, 90));
    QString why;
    bool damaged = false;

    // Crash before the row: only pending files, which no address serves.
    const QString lost = photos::newStem();
    ASSERT_TRUE(photos::store(config, alphaUid, lost, jpeg, &why, &damaged)) << s(why);
    EXPECT_EQ(photoFiles(alphaUid), QStringList({lost + ".jpg.part", lost + "B.jpg.part"}));
    EXPECT_EQ(photos::sweepOrphans(*store, config), 0) << "an upload may still be writing them";
    EXPECT_EQ(photoFiles(alphaUid).size(), 2);

    // Crash after the row's commit, before the files took their names.
    const QString committed = photos::newStem();
    ASSERT_TRUE(photos::store(config, alphaUid, committed, jpeg, &why, &damaged)) << s(why);
    portal::AdvertPhoto row{store->nextPhotoId(), alphaUid, cid, committed, true, "x", photos::newKey()};
    ASSERT_TRUE(store->begin());
    ASSERT_TRUE(store->addPhoto(row, clock));
    ASSERT_TRUE(store->commit());
    EXPECT_FALSE(servable(photoQuery(alphaUid, row.key.toStdString())));

    // Crash after a deletion's commit: final files without a row. And files not of the server's forms.
    const QString deleted = photos::newStem();
    ASSERT_TRUE(
        QFile::copy(photos::pendingBigFile(config, alphaUid, committed), photos::bigFile(config, alphaUid, deleted)));
    for (const char *foreign : {"notes.txt", "w123.jpg"}) {
        QFile f(QDir(folder(alphaUid)).filePath(QString::fromLatin1(foreign)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    // Rows that cannot be read: nothing is touched.
    portal::PortalStore closed(QStringLiteral("never-opened"), config.databaseFile);
    EXPECT_EQ(photos::sweepOrphans(closed, config), -1);
    EXPECT_EQ(photoFiles(alphaUid).size(), 7);

    age(alphaUid);
    EXPECT_EQ(photos::sweepOrphans(*store, config), 5);
    const QStringList left = photoFiles(alphaUid);
    EXPECT_EQ(QSet<QString>(left.cbegin(), left.cend()),
              QSet<QString>({committed + ".jpg", committed + "B.jpg", "notes.txt", "w123.jpg"}));
    ASSERT_TRUE(servable(photoQuery(alphaUid, row.key.toStdString())));
    EXPECT_EQ(bytesOf(*servable(photoQuery(alphaUid, row.key.toStdString()))), jpeg);
    EXPECT_EQ(photos::sweepOrphans(*store, config), 0);

    // A whole upload through the server leaves its two final files only.
    ASSERT_EQ(s(upload(a, alphaUid, cid, jpegOf(64, 48, qRgb(1, 2, 3))).result()), "0");
    EXPECT_EQ(photoFiles(alphaUid).size(), 6);
    for (const QString &f : photoFiles(alphaUid))
        EXPECT_FALSE(f.endsWith(".part")) << s(f);
}

// Through the server: the big and small photo addresses answer by key only,
// never by a counted number.
TEST_F(Privacy, ThePhotoAddressesCannotBeCounted)
{
    Client a = alpha();
    const std::string cid =
        addCar(a, alphaUid, "c1", {{"magazine", "100000000000000"}}).values().value("cid").toStdString();
    const QByteArray jpeg = jpegOf(320, 240, qRgb(10, 20, 30));
    const std::string key = upload(a, alphaUid, std::stoi(cid), jpeg).values().value("iid").toStdString();
    Client stranger = client();
    for (const char *route : {"/xchanger/image.php", "/xchanger/image_sm.php"}) {
        SCOPED_TRACE(route);
        const std::string base = std::string(route) + "?uid=" + std::to_string(alphaUid) + "&tid=" + kTid + "&iid=";
        EXPECT_EQ(stranger.get(base + key).status, 200);
        for (const char *counted : {"1", "2", "0"}) {
            const Reply r = stranger.get(base + counted);
            EXPECT_EQ(r.status, 404) << counted;
            EXPECT_EQ(r.body, "");
        }
    }
    EXPECT_TRUE(stranger.get("/xchanger/image.php?uid=" + std::to_string(alphaUid) + "&iid=" + key).body ==
                jpeg.toStdString());
    ASSERT_EQ(s(a.post(head("rec_edit", alphaUid) + "&loc_ID=INST-1&id=c1&cid=" + cid +
                       "&magazine=000000000000000")
                    .result()),
              "0");
    EXPECT_EQ(stranger.get("/xchanger/image.php?uid=" + std::to_string(alphaUid) + "&iid=" + key).status, 404)
        << "withdrawn";
}

} // namespace
} // namespace portaltest
