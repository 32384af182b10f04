// The import into an installation: results per vehicle, deletions, full-feed
// removals, photos, and requests that fail without touching the stock.
#include "importfixture.h"

#include "import/feedimport.h"
#include "records/photostore.h"

#include <QFileInfo>

namespace {

// Builds one <car> element with the key, a fixed make, model and price, and then the raw markup in
// more. With an action, the fields go inside an element of that name: vehicle("55", {}, "update")
// gives <car><update><car_id>55</car_id>…</update></car>. Without an action they sit directly in
// <car>.
QString vehicle(const QString &id, const QString &more = {}, const QString &action = {})
{
    // The two-argument arg() fills %1 and %2 in one pass, so a percent sign inside id is not read
    // as a placeholder for more.
    const QString data = QStringLiteral("<car_id>%1</car_id><vyrobce>Škoda</vyrobce><model>Octavia</model>"
                                        "<price>199000</price>%2")
                             .arg(id, more);
    if (action.isEmpty())
        return QStringLiteral("<car>%1</car>").arg(data);
    // Both %1 placeholders take the action, so it names the opening and the closing tag of the
    // wrapper.
    return QStringLiteral("<car><%1>%2</%1></car>").arg(action, data);
}

} // namespace

TEST_F(ImportTest, NewChangedUnchangedAndRenewedVehicles)
{
    const QString file = write(QStringLiteral("feed.xml"), feed(vehicle(QStringLiteral("A-1")) + vehicle(QStringLiteral("A-2"))));
    // The request prefix picks the kind of import. The tests treat /FI: as a full feed that lists
    // the whole stock, and /PI: and /CI: as partial ones.
    ImportReport r = run({QStringLiteral("/PI:feed.xml")});
    // failures collects the messages of requests that could not be read, so printing it shows why
    // a run failed.
    ASSERT_TRUE(r.allRead()) << str(failures.join('\n'));
    EXPECT_EQ(r.count(CarResult::New), 2);
    // The feed's key "A-1" is looked up as "A1" because the stored source key drops the hyphen.
    const QString id = cid(QStringLiteral("A1"));
    ASSERT_FALSE(id.isEmpty()) << "the source key keeps letters and digits only";
    // Generated car ids start with 'c' and end with 'i'; photo ids further down follow the same
    // pattern with 'f'.
    EXPECT_TRUE(id.startsWith(u'c') && id.endsWith(u'i')) << str(id);
    // cIdent keeps the key exactly as the feed wrote it, hyphen included.
    EXPECT_EQ(str(field(QStringLiteral("A1"), "cIdent")), "A-1");
    EXPECT_EQ(str(field(QStringLiteral("A1"), "wStateCar")), "1");
    EXPECT_EQ(str(field(QStringLiteral("A1"), "sSrc")), "I");
    EXPECT_EQ(str(field(QStringLiteral("A1"), "sImp")), "X");
    // The make "Škoda" is stored as "SKODA": upper case and without the diacritic.
    EXPECT_EQ(str(field(QStringLiteral("A1"), "cSign")), "SKODA");
    // vehicle() sends no door count and no body element, so "4" and "SE" are values the import
    // fills in itself.
    EXPECT_EQ(str(field(QStringLiteral("A1"), "cDoors")), "4");
    EXPECT_EQ(str(field(QStringLiteral("A1"), "cSignSke")), "SE");
    EXPECT_EQ(str(field(QStringLiteral("A1"), "cMagazine")), "100000000000000");
    // The expected time is a constant, also expected for wDel in the full-feed test, so the time
    // the import writes is held fixed for these tests.
    EXPECT_EQ(str(field(QStringLiteral("A1"), "sDateIn")), "2026-12-14 13:45:12");
    // The setting records the family of the feed read last. feed() without a root gives "autosoft"
    // here, and a "teas" request sets "teas" in the broken-feed test.
    EXPECT_EQ(str(app().ts->getSetting(QStringLiteral("appLastImport"))), "autosoft");

    // Again unchanged: nothing is written but the mark.
    logLines.clear();
    // logLines was cleared first, so a failure prints only this run's log.
    r = run({QStringLiteral("/PI:feed.xml")});
    EXPECT_EQ(r.count(CarResult::Unchanged), 2) << str(logLines.join('\n'));
    EXPECT_EQ(r.count(CarResult::Changed), 0);

    // Uploaded (state 0) and changed: sent again; deleted locally (99): renewed.
    ASSERT_TRUE(app().td->exec(QStringLiteral("UPDATE tCars SET wStateCar = 0 WHERE sImpID = 'A1'")));
    // State 99 with wDel set imitates a local deletion; a feed that names the car again must clear
    // both.
    ASSERT_TRUE(app().td->exec(QStringLiteral("UPDATE tCars SET wStateCar = 99, wDel = 'x' WHERE sImpID = 'A2'")));
    // A1 gains a colour element. A2 is unchanged, yet it must come back as Renewed.
    write(QStringLiteral("feed.xml"), feed(vehicle(QStringLiteral("A-1"), QStringLiteral("<barva>černá</barva>")) +
                                           vehicle(QStringLiteral("A-2"))));
    // This time the request is the absolute path that write() returned; requestFile keeps absolute
    // paths as they are.
    r = run({QStringLiteral("/CI:") + file});
    EXPECT_EQ(r.count(CarResult::Changed), 1);
    EXPECT_EQ(r.count(CarResult::Renewed), 1);
    EXPECT_EQ(str(field(QStringLiteral("A1"), "wStateCar")), "2");
    // The colour "černá" is stored as the code "000000".
    EXPECT_EQ(str(field(QStringLiteral("A1"), "cColor")), "000000");
    EXPECT_EQ(str(field(QStringLiteral("A2"), "wStateCar")), "2");
    EXPECT_EQ(str(field(QStringLiteral("A2"), "wDel")), "");
    // Renewal reuses the existing row instead of inserting a second one.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tCars")), 2) << "no duplicate rows";
}

// Unlike the uploaded car in the first test, a car still in state 1 keeps state 1 after a change
// instead of moving to 2.
TEST_F(ImportTest, AVehicleChangedBeforeItsFirstUploadKeepsItsNewState)
{
    write(QStringLiteral("feed.xml"), feed(vehicle(QStringLiteral("7"))));
    run({QStringLiteral("/PI:feed.xml")});
    // The extra <price> comes after vehicle()'s own <price>199000</price>. cPrice ends up "1", so
    // the later element wins.
    write(QStringLiteral("feed.xml"), feed(vehicle(QStringLiteral("7"), QStringLiteral("<price>1</price>"))));
    const ImportReport r = run({QStringLiteral("/PI:feed.xml")});
    EXPECT_EQ(r.count(CarResult::Changed), 1);
    EXPECT_EQ(str(field(QStringLiteral("7"), "cPrice")), "1") << "the change is written";
    EXPECT_EQ(str(field(QStringLiteral("7"), "wStateCar")), "1");
}

// An update action for a key not in stock inserts the car as New. The car with no <car_id> and the
// one whose key "--" holds no letters or digits are both Skipped.
TEST_F(ImportTest, UpdateOfAnUnknownVehicleCreatesItAndCarsWithoutIdentifierAreSkipped)
{
    write(QStringLiteral("feed.xml"),
          feed(vehicle(QStringLiteral("55"), {}, QStringLiteral("update")) +
               QStringLiteral("<car><model>Fabia</model></car><car><insert><car_id>--</car_id></insert></car>")));
    const ImportReport r = run({QStringLiteral("/PI:feed.xml")});
    EXPECT_EQ(r.count(CarResult::New), 1);
    EXPECT_EQ(r.count(CarResult::Skipped), 2);
    // Each skipped car logs this exact text as one whole log entry.
    EXPECT_TRUE(logLines.contains(QStringLiteral("CHYBA IMPORTU: Není vyplněno ID !")));
}

TEST_F(ImportTest, DeleteActionsMarkPortalVehiclesAndRemoveOthers)
{
    write(QStringLiteral("feed.xml"), feed(vehicle(QStringLiteral("1")) + vehicle(QStringLiteral("2"))));
    run({QStringLiteral("/PI:feed.xml")});
    // A portal id in wID and state 0 make car 1 a car the portal holds; car 2 has no wID.
    ASSERT_TRUE(app().td->exec(QStringLiteral("UPDATE tCars SET wID = 'W77', wStateCar = 0 WHERE sImpID = '1'")));
    // Car 2's action is spelled "Delete" and still counts among the two deletions, so the action
    // name is matched regardless of case. The unknown car 3 is not counted.
    write(QStringLiteral("del.xml"), feed(vehicle(QStringLiteral("1"), {}, QStringLiteral("delete")) +
                                          vehicle(QStringLiteral("2"), {}, QStringLiteral("Delete")) +
                                          vehicle(QStringLiteral("3"), {}, QStringLiteral("delete"))));
    const ImportReport r = run({QStringLiteral("/PI:del.xml")});
    EXPECT_EQ(r.count(CarResult::Deleted), 2);
    EXPECT_EQ(str(field(QStringLiteral("1"), "wStateCar")), "99") << "the portal deletes it at the next update";
    EXPECT_FALSE(field(QStringLiteral("1"), "wDel").isEmpty());
    EXPECT_TRUE(cid(QStringLiteral("2")).isEmpty()) << "never on the portal: removed";
    EXPECT_TRUE(cid(QStringLiteral("3")).isEmpty()) << "an unknown vehicle is not created by a delete";
}

// A full feed lists the whole stock. Imported cars it no longer names go to state 99 with wDel
// stamped.
TEST_F(ImportTest, AFullFeedMarksWhatItNoLongerHolds)
{
    write(QStringLiteral("full.xml"), feed(vehicle(QStringLiteral("1")) + vehicle(QStringLiteral("2"))));
    run({QStringLiteral("/FI:full.xml")});
    // A vehicle the dealer typed in is no import's business.
    insertRow("tCars", {{"cID", QStringLiteral("cHAND")}, {"wStateCar", 0}, {"sImpSel", QString()}});
    // Every row, the hand row included, is set to state 0, so any wrong mark would show as 99.
    ASSERT_TRUE(app().td->exec(QStringLiteral("UPDATE tCars SET wStateCar = 0")));

    write(QStringLiteral("full.xml"), feed(vehicle(QStringLiteral("1"))));
    const ImportReport r = run({QStringLiteral("/FI:full.xml")});
    EXPECT_TRUE(r.deletionRan);
    EXPECT_EQ(r.markedDeleted, 1);
    EXPECT_EQ(str(field(QStringLiteral("2"), "wStateCar")), "99");
    EXPECT_EQ(str(field(QStringLiteral("2"), "wDel")), "2026-12-14 13:45:12");
    EXPECT_EQ(str(field(QStringLiteral("1"), "wStateCar")), "0");
    // count() returns the query's first value, here the hand row's state, which must stay 0.
    EXPECT_EQ(count(QStringLiteral("SELECT wStateCar FROM tCars WHERE cID = 'cHAND'")), 0);
    // sImpSel = 'X' is the mark used during the sweep; none may be left once the run ends.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE sImpSel = 'X'")), 0) << "no mark stays behind";
}

TEST_F(ImportTest, ABrokenFullFeedDeletesNothingEvenBesideAGoodPartialOne)
{
    write(QStringLiteral("full.xml"), feed(vehicle(QStringLiteral("1")) + vehicle(QStringLiteral("2"))));
    run({QStringLiteral("/FI:full.xml")});
    ASSERT_TRUE(app().td->exec(QStringLiteral("UPDATE tCars SET wStateCar = 0")));

    // The download of the full feed broke off after the first car.
    QByteArray truncated = feed(vehicle(QStringLiteral("1"))).toUtf8();
    // chop(20) drops the last 20 bytes, so the document's end is missing and it cannot be read as
    // a whole.
    truncated.chop(20);
    write(QStringLiteral("full.xml"), truncated);
    write(QStringLiteral("part.xml"), feed(vehicle(QStringLiteral("9")), QStringLiteral("teas")));
    // One full request fails and one partial request succeeds. The failed full feed must block the
    // sweep, while the partial feed is still imported.
    const ImportReport r = run({QStringLiteral("/FI:full.xml"), QStringLiteral("/CI:part.xml")});
    EXPECT_FALSE(r.allRead());
    // Only the broken request is reported; the partial one reads cleanly.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains(QStringLiteral("full.xml"))) << str(failures.first());
    EXPECT_FALSE(r.deletionRan);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE wStateCar = 99")), 0);
    EXPECT_FALSE(cid(QStringLiteral("9")).isEmpty()) << "the good request is imported";
    EXPECT_EQ(str(app().ts->getSetting(QStringLiteral("appLastImport"))), "teas");
}

// A missing file, a well-formed document with an unknown root, and binary bytes must each fail
// without inserting, deleting or marking anything.
TEST_F(ImportTest, RequestsThatCannotBeReadLeaveTheStockAlone)
{
    write(QStringLiteral("feed.xml"), feed(vehicle(QStringLiteral("1"))));
    run({QStringLiteral("/FI:feed.xml")});
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM tCars"));
    write(QStringLiteral("foreign.xml"), QStringLiteral("<stock><cars/></stock>"));
    // The explicit length 16 keeps the embedded zero bytes, which would end a plain C string
    // early.
    write(QStringLiteral("junk.xml"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    const ImportReport r = run({QStringLiteral("/FI:missing.xml"), QStringLiteral("/FI:foreign.xml"),
                                QStringLiteral("/FI:junk.xml")});
    EXPECT_EQ(failures.size(), 3);
    EXPECT_FALSE(r.deletionRan);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tCars")), before);
    // Neither state 99 nor the sweep's mark may appear, so the sweep never started.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE wStateCar = 99 OR sImpSel = 'X'")), 0);
}

TEST_F(ImportTest, AStatementThatFailsRollsBackTheWholeRequest)
{
    write(QStringLiteral("feed.xml"), feed(vehicle(QStringLiteral("1")) + vehicle(QStringLiteral("2")) + vehicle(QStringLiteral("3"))));
    // The trigger fires only on an UPDATE of cPrice for car 3. Car 3 is new, so the expected
    // failure shows that the import writes a new car's price with an UPDATE after its insert.
    ASSERT_TRUE(app().td->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF cPrice ON tCars "
                                              "WHEN NEW.sImpID = '3' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    const ImportReport r = run({QStringLiteral("/FI:feed.xml")});
    EXPECT_FALSE(r.allRead());
    EXPECT_EQ(failures.size(), 1);
    // Cars 1 and 2 were written before car 3 was refused. An empty table shows that all three were
    // written in one transaction that was rolled back.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tCars")), 0) << "the first two went back too";
    // The report drops the counts of a rolled-back request too.
    EXPECT_EQ(r.count(CarResult::New), 0);
}

TEST_F(ImportTest, PhotosNewUnchangedChangedAndMissing)
{
    // The source sizes differ from the stored canvases, so the size checks further down show that
    // the photos are resized.
    picture(QStringLiteral("export/fotky/p1.jpg"), 1600, 1200);
    picture(QStringLiteral("export/fotky/p2.jpg"), 800, 600, Qt::blue);
    // A .jpg that holds plain text: the file exists but cannot be read as an image.
    write(QStringLiteral("export/junk.jpg"), QByteArray("not a picture"));
    // Five entries: a backslash path, a slash path marked main, the unreadable file, a
    // drive-letter path, and a path that climbs out of the feed's folder. In C++ source "\\" is a
    // single backslash.
    const QString photos = QStringLiteral(
        "<photos><photo><dir>fotky\\p1.jpg</dir></photo><photo><dir>fotky/p2.jpg</dir><main>1</main></photo>"
        "<photo><dir>junk.jpg</dir></photo><photo><dir>C:\\Export\\p4.jpg</dir></photo>"
        "<photo><dir>..\\feed.xml</dir></photo></photos>");
    write(QStringLiteral("export/feed.xml"), feed(vehicle(QStringLiteral("1"), photos)));
    // Photo paths resolve against the folder of the feed file, here export/.
    ImportReport r = run({QStringLiteral("/FI:") + env.path(QStringLiteral("export/feed.xml"))});
    ASSERT_TRUE(r.allRead());
    EXPECT_EQ(r.photosLoaded, 2);
    EXPECT_EQ(r.photosMissing, 3) << "unreadable, a Windows disk, outside the feed's folder";
    const QString id = cid(QStringLiteral("1"));
    // cFoto on the car counts its loaded photos: p1 and p2.
    EXPECT_EQ(count(QStringLiteral("SELECT cFoto FROM tCars WHERE cID = ?"), {id}), 2);
    const QString main = field(QStringLiteral("1"), "cFotoMain");
    // fImpName is the photo file's base name, without folder or extension. p2 is main because its
    // <main> is 1.
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT fImpName FROM tFoto WHERE fFoto = ?"), {main}).toString(),
              QStringLiteral("p2"));
    EXPECT_EQ(count(QStringLiteral("SELECT fMain FROM tFoto WHERE fFoto = ?"), {main}), 1);
    const QString dir = photos::vehicleFolder();
    // Both stored versions have fixed canvas sizes, whether the source was 1600x1200 or 800x600.
    EXPECT_EQ(QImage(photos::smallFileName(dir, main)).size(), photos::kSmallCanvas);
    EXPECT_EQ(QImage(photos::bigFileName(dir, main)).size(), photos::kBigCanvas);
    const QString firstFoto = app().td->scalar(QStringLiteral("SELECT fFoto FROM tFoto WHERE fImpName = 'p1'")).toString();
    EXPECT_TRUE(firstFoto.startsWith(u'f') && firstFoto.endsWith(u'i')) << str(firstFoto);

    // A photo the dealer added by hand.
    insertRow("tFoto", {{"fCar", id}, {"fFoto", QStringLiteral("fHAND")}, {"fwStateImg", 0}, {"fMain", 0}});
    // State 0 and a portal id on every photo imitate an upload, so later changes must go to state
    // 2 and drops to 99.
    ASSERT_TRUE(app().td->exec(QStringLiteral("UPDATE tFoto SET fwStateImg = 0, fwID = 'W1'")));
    // The modification time of p1's big file shows whether an unchanged photo is written again.
    const QDateTime written = QFileInfo(photos::bigFileName(dir, firstFoto)).lastModified();

    // p1 unchanged, p2 changed (another size), p3 new; the feed drops nothing else.
    picture(QStringLiteral("export/fotky/p2.jpg"), 640, 480, Qt::green);
    picture(QStringLiteral("export/fotky/p3.jpg"), 300, 200);
    write(QStringLiteral("export/feed.xml"),
          feed(vehicle(QStringLiteral("1"), QStringLiteral("<photos><photo><dir>fotky/p1.jpg</dir></photo>"
                                                       "<photo><dir>fotky/p2.jpg</dir></photo>"
                                                       "<photo><dir>fotky/p3.jpg</dir></photo></photos>"))));
    r = run({QStringLiteral("/FI:") + env.path(QStringLiteral("export/feed.xml"))});
    EXPECT_EQ(r.photosLoaded, 2) << "the unchanged photo is not loaded again";
    EXPECT_EQ(QFileInfo(photos::bigFileName(dir, firstFoto)).lastModified(), written);
    EXPECT_EQ(count(QStringLiteral("SELECT fwStateImg FROM tFoto WHERE fImpName = 'p1'")), 0);
    // count() returns fwStateImg here: 2 means a changed photo the portal already holds.
    EXPECT_EQ(count(QStringLiteral("SELECT fwStateImg FROM tFoto WHERE fImpName = 'p2'")), 2) << "on the portal: changed";
    EXPECT_EQ(count(QStringLiteral("SELECT fwStateImg FROM tFoto WHERE fImpName = 'p3'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT fwStateImg FROM tFoto WHERE fFoto = 'fHAND'")), 0) << "never counted out";
    // Four photos are counted: p1, p2, p3 and the hand photo.
    EXPECT_EQ(count(QStringLiteral("SELECT cFoto FROM tCars WHERE cID = ?"), {id}), 4);
    // The new feed names no <main>, so the main photo moves from p2 to p1, the first photo listed.
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT cFotoMain FROM tCars WHERE cID = ?"), {id}).toString(), firstFoto);

    // The feed drops p3: a full import marks it for deletion; the hand photo stays.
    write(QStringLiteral("export/feed.xml"),
          feed(vehicle(QStringLiteral("1"), QStringLiteral("<photos><photo><dir>fotky/p1.jpg</dir></photo>"
                                                       "<photo><dir>fotky/p2.jpg</dir></photo></photos>"))));
    r = run({QStringLiteral("/FI:") + env.path(QStringLiteral("export/feed.xml"))});
    EXPECT_EQ(r.photosMarkedDeleted, 1);
    EXPECT_EQ(count(QStringLiteral("SELECT fwStateImg FROM tFoto WHERE fImpName = 'p3'")), 99);
    EXPECT_EQ(count(QStringLiteral("SELECT fwStateImg FROM tFoto WHERE fFoto = 'fHAND'")), 0);
    // p3 waits at 99 and is no longer counted, which leaves p1, p2 and the hand photo.
    EXPECT_EQ(count(QStringLiteral("SELECT cFoto FROM tCars WHERE cID = ?"), {id}), 3);
}

// requestFile resolves a relative request against the given directory and keeps an absolute one.
// photoFile turns backslashes into separators and resolves relative paths against the feed folder.
// A path that climbs out of that folder, or an empty path, gives an empty result, while an
// absolute path outside the folder is kept.
TEST(ImportPaths, RequestAndPhotoFiles)
{
    EXPECT_EQ(str(FeedImport::requestFile(QStringLiteral("feed.xml"), QStringLiteral("/opt/motrix"))),
              "/opt/motrix/feed.xml");
    EXPECT_EQ(str(FeedImport::requestFile(QStringLiteral("/data/feed.xml"), QStringLiteral("/opt/motrix"))),
              "/data/feed.xml");
    struct Case { const char *path; const char *file; };
    const Case cases[] = {
        {"fotky\\1.jpg", "/feeds/fotky/1.jpg"},
        {"1.jpg", "/feeds/1.jpg"},
        {"/srv/photos/1.jpg", "/srv/photos/1.jpg"},
        {"..\\..\\etc\\passwd", ""},
        {"fotky/../../x.jpg", ""},
#ifndef Q_OS_WIN
        {"C:\\Export\\1.jpg", ""},
#endif
        {"", ""},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE adds the current path to any failure inside the loop.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(str(FeedImport::photoFile(QString::fromLatin1(c.path), QStringLiteral("/feeds"))), c.file);
    }
}

TEST_F(ImportTest, ValuesLongerThanTheirFieldsAreCutAndTheDescriptionToItsLimit)
{
    // 400 characters is longer than any of the fields checked here.
    const QString longText(400, u'x');
    write(QStringLiteral("feed.xml"),
          feed(vehicle(QStringLiteral("1"), QStringLiteral("<vin>%1</vin><note>%1</note><dveri>9</dveri>"
                                                           "<type>%1</type>").arg(longText))));
    ASSERT_TRUE(run({QStringLiteral("/PI:feed.xml")}).allRead());
    // cVin is cut to 30 characters, and <note> is cut to 250 in cDescription.
    EXPECT_EQ(field(QStringLiteral("1"), "cVin").size(), 30);
    EXPECT_EQ(field(QStringLiteral("1"), "cDescription").size(), 250);
    // A door count of 9 is stored as 6.
    EXPECT_EQ(str(field(QStringLiteral("1"), "cDoors")), "6");
    // Cut values compare equal next time: the vehicle is unchanged.
    EXPECT_EQ(run({QStringLiteral("/PI:feed.xml")}).count(CarResult::Unchanged), 1);
}

namespace {

QString photoList(const QStringList &names, const QString &main = {})
{
    // Each name becomes fotky/NAME.jpg. Only the name equal to main gets <main>1</main>, so an
    // empty main marks none unless a name is itself empty.
    QString out = QStringLiteral("<photos>");
    for (const QString &n : names)
        out += QStringLiteral("<photo><dir>fotky/%1.jpg</dir>%2</photo>")
                   .arg(n, n == main ? QStringLiteral("<main>1</main>") : QString());
    return out + QStringLiteral("</photos>");
}

} // namespace

TEST_F(ImportTest, APhotoTheFeedNamesStaysAndADeletedOneComesBack)
{
    picture(QStringLiteral("export/fotky/p1.jpg"), 400, 300);
    picture(QStringLiteral("export/fotky/p2.jpg"), 400, 300, Qt::blue);
    const QString feedFile = env.path(QStringLiteral("export/feed.xml"));
    // The full request string is built once from the absolute feed path and reused for every run.
    const QString full = QStringLiteral("/FI:") + feedFile;
    write(QStringLiteral("export/feed.xml"),
          feed(vehicle(QStringLiteral("1"), photoList({QStringLiteral("p1"), QStringLiteral("p2")}, QStringLiteral("p2")))));
    ASSERT_TRUE(run({full}).allRead());
    const QString id = cid(QStringLiteral("1"));
    const QString p2 = app().td->scalar(QStringLiteral("SELECT fFoto FROM tFoto WHERE fImpName = 'p2'")).toString();
    ASSERT_EQ(field(QStringLiteral("1"), "cFotoMain"), p2);

    // The dealer system rewrites p2 while the import runs: the feed still names it.
    QFile::rename(env.path(QStringLiteral("export/fotky/p2.jpg")), env.path(QStringLiteral("export/fotky/p2.tmp")));
    ImportReport r = run({full});
    // A listed photo whose file is missing counts as missing, but it is neither marked for
    // deletion nor moved off main.
    EXPECT_EQ(r.photosMissing, 1);
    EXPECT_EQ(r.photosMarkedDeleted, 0);
    // p2 stays in state 1, since no photo was set to uploaded before this run.
    EXPECT_EQ(count(QStringLiteral("SELECT fwStateImg FROM tFoto WHERE fImpName = 'p2'")), 1);
    EXPECT_EQ(field(QStringLiteral("1"), "cFotoMain"), p2) << "still the main photo";
    EXPECT_EQ(count(QStringLiteral("SELECT cFoto FROM tCars WHERE cID = ?"), {id}), 2);
    // The file is put back so the later steps read it unchanged.
    QFile::rename(env.path(QStringLiteral("export/fotky/p2.tmp")), env.path(QStringLiteral("export/fotky/p2.jpg")));

    // Dropped by a full feed: waiting for its deletion, never the main photo, not counted.
    ASSERT_TRUE(app().td->exec(QStringLiteral("UPDATE tFoto SET fwStateImg = 0, fwID = 'W' || fID")));
    write(QStringLiteral("export/feed.xml"), feed(vehicle(QStringLiteral("1"), photoList({QStringLiteral("p1")}))));
    r = run({full});
    EXPECT_EQ(r.photosMarkedDeleted, 1);
    EXPECT_EQ(count(QStringLiteral("SELECT fwStateImg FROM tFoto WHERE fImpName = 'p2'")), 99);
    const QString p1 = app().td->scalar(QStringLiteral("SELECT fFoto FROM tFoto WHERE fImpName = 'p1'")).toString();
    // A photo waiting for deletion cannot stay main, so p1 takes over both cFotoMain and fMain.
    EXPECT_EQ(field(QStringLiteral("1"), "cFotoMain"), p1);
    EXPECT_EQ(count(QStringLiteral("SELECT fMain FROM tFoto WHERE fImpName = 'p1'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT fMain FROM tFoto WHERE fImpName = 'p2'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT cFoto FROM tCars WHERE cID = ?"), {id}), 1);

    // Named again before the portal deleted it: back, sent again, main again.
    write(QStringLiteral("export/feed.xml"),
          feed(vehicle(QStringLiteral("1"), photoList({QStringLiteral("p1"), QStringLiteral("p2")}, QStringLiteral("p2")))));
    // A partial request is enough to bring back a photo that is marked for deletion.
    r = run({QStringLiteral("/PI:") + feedFile});
    // p2's file is the same as before, so nothing is loaded.
    EXPECT_EQ(r.photosLoaded, 0) << "its file did not change";
    // p2 returns in state 2 with fwDel cleared, so the portal is told of a change rather than a
    // deletion.
    EXPECT_EQ(count(QStringLiteral("SELECT fwStateImg FROM tFoto WHERE fImpName = 'p2'")), 2);
    EXPECT_EQ(str(app().td->scalar(QStringLiteral("SELECT fwDel FROM tFoto WHERE fImpName = 'p2'")).toString()), "");
    EXPECT_EQ(field(QStringLiteral("1"), "cFotoMain"), p2);
    EXPECT_EQ(count(QStringLiteral("SELECT cFoto FROM tCars WHERE cID = ?"), {id}), 2);
    // The existing p2 row is reused.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tFoto")), 2) << "no second row for p2";
}

TEST_F(ImportTest, APartialFeedCountsThePhotosItDoesNotName)
{
    picture(QStringLiteral("export/fotky/p1.jpg"), 400, 300);
    picture(QStringLiteral("export/fotky/p2.jpg"), 400, 300, Qt::blue);
    write(QStringLiteral("export/feed.xml"),
          feed(vehicle(QStringLiteral("1"), photoList({QStringLiteral("p1"), QStringLiteral("p2")}))));
    ASSERT_TRUE(run({QStringLiteral("/PI:") + env.path(QStringLiteral("export/feed.xml"))}).allRead());
    write(QStringLiteral("export/feed.xml"), feed(vehicle(QStringLiteral("1"), photoList({QStringLiteral("p2")}))));
    // The second feed leaves out p1. A partial feed does not list the whole stock, so p1 stays
    // counted.
    ASSERT_TRUE(run({QStringLiteral("/PI:") + env.path(QStringLiteral("export/feed.xml"))}).allRead());
    EXPECT_EQ(count(QStringLiteral("SELECT cFoto FROM tCars")), 2) << "p1 is still live";
    // fSel = 'X' is the photo mark; none may be left after a partial run.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tFoto WHERE fSel = 'X'")), 0);
}

TEST_F(ImportTest, PhotoFilesOfARolledBackRequestAreRemoved)
{
    picture(QStringLiteral("export/fotky/p1.jpg"), 400, 300);
    // Car 2 follows car 1 and its photo, so car 1's photo file is already written when car 2
    // fails.
    const QString good = feed(vehicle(QStringLiteral("1"), photoList({QStringLiteral("p1")})) + vehicle(QStringLiteral("2")));
    // The cars are written as they are read: a request fails after its first
    // car and photo were written when a statement is refused, or when the
    // document turns out to be cut off after its cars.
    struct Case {
        const char *what;
        QString text;
        bool refuse;
    };
    const Case cases[] = {
        {"a statement refused", good, true},
        {"the document cut off after its cars", good.left(good.indexOf(QStringLiteral("</cars>")) + 3), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write(QStringLiteral("export/feed.xml"), c.text);
        // The trigger exists only for the refused case and is dropped again before the next case.
        if (c.refuse)
            ASSERT_TRUE(app().td->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF cPrice ON tCars "
                                                      "WHEN NEW.sImpID = '2' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        // failures piles up across runs, so it is cleared for each case.
        failures.clear();
        const ImportReport r = run({QStringLiteral("/FI:") + env.path(QStringLiteral("export/feed.xml"))});
        EXPECT_FALSE(r.allRead());
        EXPECT_EQ(failures.size(), 1);
        EXPECT_EQ(r.count(CarResult::New), 0);
        EXPECT_EQ(r.photosLoaded, 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tCars")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tFoto")), 0);
        // The rollback must also remove the photo files written during the request.
        EXPECT_EQ(QDir(photos::vehicleFolder()).entryList(QDir::Files), QStringList()) << "no orphan photo file";
        if (c.refuse)
            ASSERT_TRUE(app().td->exec(QStringLiteral("DROP TRIGGER refuse")));
    }

    // The same feed written: the files carry the photo's names.
    write(QStringLiteral("export/feed.xml"), good);
    // With the whole text and no trigger, the same feed now imports.
    ASSERT_TRUE(run({QStringLiteral("/FI:") + env.path(QStringLiteral("export/feed.xml"))}).allRead());
    const QString foto = app().td->scalar(QStringLiteral("SELECT fFoto FROM tFoto")).toString();
    // Each photo gives two files named after its fFoto: NAME.jpg and NAMEB.jpg. QDir::Name sorts
    // them in that order.
    EXPECT_EQ(QDir(photos::vehicleFolder()).entryList(QDir::Files, QDir::Name),
              (QStringList{foto + QStringLiteral(".jpg"), foto + QStringLiteral("B.jpg")}));
}

TEST_F(ImportTest, AStartFinishesTheFilesOfACommittedRequestAndRemovesOthers)
{
    const QString dir = photos::vehicleFolder();
    ASSERT_TRUE(QDir().mkpath(dir));
    auto touch = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Killed after the commit of request "k1", and during request "k2".
    touch(QStringLiteral("fAi.jpg"), "old");
    touch(QStringLiteral("fAi.jpg.import-k1"), "new");
    touch(QStringLiteral("fAiB.jpg.import-k1"), "newbig");
    touch(QStringLiteral("fBi.jpg.import-k2"), "orphan");
    touch(QStringLiteral("fCi.jpg"), "other");
    // The importPhotoPending setting names k1 as committed; k2 is not named.
    insertRow("xSetup", {{"sName", QStringLiteral("importPhotoPending")}, {"sValue", QStringLiteral("k1")}, {"sSave", 0}});
    // Three pending files are handled. k1's two are renamed onto their final names, overwriting
    // fAi.jpg, and k2's file is removed. fCi.jpg has no suffix and stays.
    EXPECT_EQ(FeedImport::sweepPendingPhotos(*app().td), 3);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("fAi.jpg"), QStringLiteral("fAiB.jpg"), QStringLiteral("fCi.jpg")}));
    QFile f(dir + QStringLiteral("fAi.jpg"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // fAi.jpg now holds k1's bytes, so the pending file replaced the old one.
    EXPECT_EQ(f.readAll(), QByteArray("new"));
    // The sweep also clears the setting.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM xSetup WHERE sName = 'importPhotoPending'")), 0);

    // Without a committed request every pending file goes.
    touch(QStringLiteral("fDi.jpg.import-k3"), "orphan");
    // With the setting gone, k3's file counts as uncommitted and is removed, which gives a count
    // of 1.
    EXPECT_EQ(FeedImport::sweepPendingPhotos(*app().td), 1);
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("fDi.jpg.import-k3")));
}

TEST_F(ImportTest, AFullFeedWithoutVehiclesDeletesNothing)
{
    write(QStringLiteral("full.xml"), feed(vehicle(QStringLiteral("1")) + vehicle(QStringLiteral("2"))));
    run({QStringLiteral("/FI:full.xml")});
    ASSERT_TRUE(app().td->exec(QStringLiteral("UPDATE tCars SET wStateCar = 0")));
    // Three texts that parse but hold no car with an identifier: no cars, an empty <cars> under
    // "teas", and a car without <car_id>.
    const QString empties[] = {
        feed(QString()),
        QStringLiteral("<?xml version=\"1.0\"?><teas><cars/></teas>"),
        feed(QStringLiteral("<car><model>Fabia</model></car>")), // no vehicle with an identifier
    };
    for (const QString &text : empties) {
        SCOPED_TRACE(str(text));
        logLines.clear();
        write(QStringLiteral("full.xml"), text);
        const ImportReport r = run({QStringLiteral("/FI:full.xml")});
        EXPECT_TRUE(r.allRead());
        // Such a feed counts as read, but it sets emptyFullFeed and blocks the sweep.
        EXPECT_TRUE(r.emptyFullFeed);
        EXPECT_FALSE(r.deletionRan);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE wStateCar = 99")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE sImpSel = 'X'")), 0);
        EXPECT_TRUE(logLines.join(u'\n').contains(QStringLiteral("neobsahuje žádné vozidlo"))) << str(logLines.join(u'\n'));
    }
    // A full feed beside an empty full feed does not delete what the empty one would have held.
    write(QStringLiteral("full.xml"), feed(QString()));
    write(QStringLiteral("other.xml"), feed(vehicle(QStringLiteral("1")), QStringLiteral("teas")));
    const ImportReport r = run({QStringLiteral("/FI:other.xml"), QStringLiteral("/FI:full.xml")});
    // An empty full feed in the run blocks the sweep, even when it comes after a good full feed.
    EXPECT_FALSE(r.deletionRan);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tCars WHERE wStateCar = 99")), 0);
}

TEST_F(ImportTest, TheSameFeedTwiceChangesNothing)
{
    // Every family, with and without the optional elements; the body without a
    // category element is the default category's body.
    struct Case { const char *root; const char *elements; const char *body; const char *category; };
    const Case cases[] = {
        {"autosoft", "<vyrobce>Škoda</vyrobce><model>Octavia</model><typkar>hatchback</typkar>", "HB", "O"},
        {"teas", "<manufacturer>Škoda</manufacturer><type>Octavia Combi 2.0 TDI</type><body>combi</body>", "KO", "O"},
        {"carsmania", "<manufacturer>Škoda</manufacturer><model>Fabia</model><body>sedan</body>"
                      "<kind>osobní</kind>", "SE", "O"},
        {"teas", "<body>combi</body><kind>užitkové</kind><manufacturer>Ford</manufacturer><model>Transit</model>",
         "DPR", "N"},
        {"autosoft", "<druh>motocykl</druh><typkar>naked</typkar><vyrobce>Honda</vyrobce>", "RM", "M"},
        {"autosoft", "<vyrobce>BMW</vyrobce><model>Řada 3 320d</model><barva>tm. modrá metalíza</barva>"
                     "<tachometr>121 540</tachometr><made_date>2019-03-01</made_date><stk_to>05.03.2027</stk_to>"
                     "<price>459 900,-</price><dph>1</dph><vykon>140</vykon><objem>1995</objem>"
                     "<note>Cena bez DPH, servisní knížka</note><state>výborný</state><palivo>nafta</palivo>"
                     "<equipment><equipment_id>abs</equipment_id></equipment><dveri></dveri>", "SE", "O"},
        {"teas", "<manufacturer>Neznámá</manufacturer><model>X</model><color>fialovo-zelená</color>"
                 "<condition>used</condition><first_owner>1</first_owner><leasing>2</leasing>", "SE", "O"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.elements);
        // Distinct keys T1, T2, … make each case create a new car.
        const QString key = QStringLiteral("T%1").arg(++n);
        // carsmania feeds also get a <producer> block, passed as feed()'s third argument.
        const QString text = feed(QStringLiteral("<car><car_id>%1</car_id>%2</car>").arg(key, QString::fromUtf8(c.elements)),
                                  QLatin1String(c.root),
                                  QLatin1String(c.root) == QLatin1String("carsmania")
                                      ? QStringLiteral("<producer><name>Bazar</name></producer>")
                                      : QString());
        write(QStringLiteral("feed.xml"), text);
        ImportReport r = run({QStringLiteral("/PI:feed.xml")});
        // ASSERT stops the test at the first case that does not create its car.
        ASSERT_EQ(r.count(CarResult::New), 1) << str(failures.join(u'\n'));
        EXPECT_EQ(str(field(key, "cSignSke")), c.body);
        EXPECT_EQ(str(field(key, "cType")), c.category);
        // State 0 marks the car as uploaded, so any difference found on the second run would
        // change its state.
        ASSERT_TRUE(app().td->exec(QStringLiteral("UPDATE tCars SET wStateCar = 0 WHERE sImpID = ?"), {key}));
        logLines.clear();
        r = run({QStringLiteral("/PI:feed.xml")});
        EXPECT_EQ(r.count(CarResult::Unchanged), 1) << str(logLines.join(u'\n'));
        EXPECT_EQ(str(field(key, "wStateCar")), "0") << "not sent to the portal again";
    }
}
