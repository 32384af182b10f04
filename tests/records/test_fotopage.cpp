// The photo page of the vehicle and part editors: adding up to the limit,
// deleting, the main photo, editing, loading stored photos whose files are
// gone, the button states, the commit into the photo and owner tables, and
// the vehicle editor around it (new vehicles cancelled, stored ones committed).
#include "support/testenv.h"

#include "core/app.h"
#include "core/td.h"
#include "core/tfinfo.h"
#include "core/ts.h"
#include "core/ttabval.h"
#include "platform/dialogs.h"
#include "records/fotopage.h"
#include "records/photostore.h"
#include "records/tfeditcar.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Owner identifiers inserted into tCars and tParts by SetUp; every photo row, folder and
// owner-column check in these tests hangs off one of them.
const char *kCarId = "c260101120000001";
const char *kPartId = "p260101120000001";

// One of the two owners the page serves: its descriptor, its identifier and the size the big file
// must have after adding. The vehicle and part tests loop over both so one body checks both
// tables.
struct OwnerCase {
    const char *name;
    FotoOwner owner;
    const char *ownerId;
    QSize big;
};

// Function-local statics are built on the first call, which happens inside a test after the
// environment exists, and are then shared by later tests.
const OwnerCase &vehicleCase()
{
    // A vehicle's big file is expected at photos::kBigAddedVehicle; the part case below expects
    // photos::kBigCanvas.
    static const OwnerCase c{"vehicle", FotoPage::vehicleOwner(), kCarId, photos::kBigAddedVehicle};
    return c;
}

const OwnerCase &partCase()
{
    static const OwnerCase c{"part", FotoPage::partOwner(), kPartId, photos::kBigCanvas};
    return c;
}

// Each test gets a fresh environment, a TfInfo plugged into app(), a limit of four photos for both
// owners, one car row, one part row, an empty source folder and a new page.
class FotoPageTest : public ::testing::Test
{
protected:
    // No main window: its news page would swallow the right clicks.
    TestEnv env{TestEnv::Options{.windows = false}};
    std::unique_ptr<TfInfo> info;
    std::unique_ptr<FotoPage> page;

    void SetUp() override
    {
        info = std::make_unique<TfInfo>();
        app().info = info.get();
        app().ts->loadSettings();
        // fotoCount and partFotoMax are both 4, so the limit tests can run the same numbers over
        // both owners: three stored plus one added fills either owner.
        app().ts->setSetting(QStringLiteral("fotoCount"), QStringLiteral("4"));
        app().ts->setSpec(QStringLiteral("partFotoMax"), QStringLiteral("4"));
        insertRow("tCars", {{"cID", kCarId}});
        insertRow("tParts", {{"pID", kPartId}});
        // QImage::save does not create folders, so src must exist before source() writes pictures
        // into it.
        QDir().mkpath(env.path(QStringLiteral("src")));
        page = std::make_unique<FotoPage>();
    }
    void TearDown() override
    {
        // The page goes first and app().info is cleared before the TfInfo is freed, so app() never
        // points at a destroyed object.
        page.reset();
        app().info = nullptr;
        info.reset();
    }

    void open(const OwnerCase &c)
    {
        // setOwner and setBigSize come before fotoListLoad so the load reads the right tables and
        // later adds scale the big file to the case's size.
        page->setOwner(c.owner, QString::fromLatin1(c.ownerId));
        page->setBigSize(c.big);
        page->fotoListLoad(QString::fromLatin1(c.ownerId));
    }

    // A small picture file to choose; format from the name's extension (Qt
    // writes no GIF, so a GIF is a fixed 1 x 1 picture).
    QString source(const QString &name, QSize size = {400, 300}) const
    {
        // QImage::save picks the format from the file suffix, so the extension alone chooses JPEG,
        // BMP and so on; a failed save is only an EXPECT, so the test goes on and fails later
        // where the file is used.
        const QString file = env.path(QStringLiteral("src/") + name);
        if (name.endsWith(QStringLiteral(".gif"))) {
            static const char gif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                                      "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00"
                                      "\x00\x02\x02D\x01\x00;";
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            // sizeof counts the string literal's terminating zero, hence the minus one.
            f.write(gif, sizeof gif - 1);
            return file;
        }
        QImage img(size, QImage::Format_RGB32);
        img.fill(QColor(40, 120, 200));
        EXPECT_TRUE(img.save(file)) << name.toStdString();
        return file;
    }

    // A stored photo row, with its two files unless told otherwise.
    void storePhoto(const OwnerCase &c, const QString &id, const QString &portalId, int state, int main,
                    bool small = true, bool big = true) const
    {
        // fwID receives portalId, fwStateImg receives state and fMain receives main; fDate and
        // fwDel start empty. Both files are written as JPEG at the small and big canvas sizes
        // whatever the owner. An ASSERT here returns only from this helper, not from the test.
        const FotoOwner &o = c.owner;
        ASSERT_TRUE(app().td->exec(QStringLiteral("INSERT INTO %1 (%2, fDate, fFoto, fMain, fwID, fwStateImg, fwDel) "
                                                  "VALUES (?, '', ?, ?, ?, ?, '')")
                                       .arg(o.photoTable, o.ownerColumn),
                                   {QString::fromLatin1(c.ownerId), id, main, portalId, state}));
        const QString dir = folderOf(c);
        QDir().mkpath(dir);
        QImage img(photos::kSmallCanvas, QImage::Format_RGB32);
        img.fill(Qt::gray);
        if (small) {
            ASSERT_TRUE(img.save(photos::smallFileName(dir, id), "JPG"));
        }
        if (big) {
            ASSERT_TRUE(img.scaled(photos::kBigCanvas).save(photos::bigFileName(dir, id), "JPG"));
        }
    }

    static QString folderOf(const OwnerCase &c)
    {
        // An owner of kind 2 keeps its files in a folder named after its identifier; every other
        // kind shares the vehicle folder.
        return c.owner.kind == 2 ? photos::partFotoFolder(QString::fromLatin1(c.ownerId)) : photos::vehicleFolder();
    }

    // "state|fwDel" of a photo row, "none" when there is no row.
    static QString rowOf(const OwnerCase &c, const QString &id)
    {
        // Returns three fields, fwStateImg|fwDel|fMain, for example "99|NoExist|0". "none" covers
        // both an openQuery result other than 1 and an empty result.
        TQuery &q = app().td->query(QStringLiteral("tTestFoto"));
        q.prepare(QStringLiteral("SELECT fwStateImg, fwDel, fMain FROM %1 WHERE fFoto = ?").arg(c.owner.photoTable), {id});
        if (app().td->openQuery(q) != 1 || q.eof())
            return QStringLiteral("none");
        return q.text(QStringLiteral("fwStateImg")) + QLatin1Char('|') + q.text(QStringLiteral("fwDel")) +
               QLatin1Char('|') + q.text(QStringLiteral("fMain"));
    }

    // Counts only the rows of this owner, so rows left by the other owner's pass do not disturb
    // it.
    static int photoRows(const OwnerCase &c)
    {
        return app()
            .td->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(c.owner.photoTable, c.owner.ownerColumn),
                        {QString::fromLatin1(c.ownerId)})
            .toInt();
    }

    static QStringList messages()
    {
        // Texts of the dialogs of kind "message" recorded by Dialogs since its last reset, in the
        // order they were shown.
        QStringList out;
        for (const Dialogs::Shown &s : Dialogs::instance().shownOfKind(QStringLiteral("message")))
            out << s.text;
        return out;
    }

    static QSize imageSize(const QString &file) { return QImageReader(file).size(); }

    // Four characters in the order add, delete, edit, set main; "1" means enabled. For example
    // "0111" is a full page with a selection.
    QString buttons() const
    {
        QString s;
        for (QPushButton *b : {page->addButton(), page->deleteButton(), page->editButton(), page->setMainButton()})
            s += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }
};

} // namespace

TEST_F(FotoPageTest, AddingStopsSilentlyAtTheLimitOfEachOwner)
{
    // Each owner starts with three stored photos, the first marked main, leaving one free slot.
    for (const OwnerCase *c : {&vehicleCase(), &partCase()}) {
        SCOPED_TRACE(c->name);
        Dialogs::instance().reset();
        for (int i = 0; i < 3; ++i)
            storePhoto(*c, QStringLiteral("%1old%2").arg(c->owner.idPrefix).arg(i), QString(), 0, i == 0);
        open(*c);
        ASSERT_EQ(page->count(), 3);
        const QStringList files{source("a.jpg"), source("b.gif"), source("c.bmp"), source("d.jpg"), source("e.jpg")};
        // Five files are offered for the one free slot: exactly one is added and the rest are
        // dropped without any message.
        EXPECT_EQ(page->fotoAddFiles(false, files), 1);
        EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
        ASSERT_EQ(page->count(), 4);
        const FotoRow &added = page->rows().last();
        EXPECT_TRUE(added.id.startsWith(c->owner.idPrefix + QStringLiteral("2"))) << added.id.toStdString();
        // A photo added in this editing carries row state "1" and portal state "1".
        EXPECT_EQ(added.rowState, QStringLiteral("1"));
        EXPECT_EQ(added.portalState, QStringLiteral("1"));
        EXPECT_EQ(added.main, QStringLiteral("0")); // the record had a main photo already
        // The added photo becomes the selection, at index 3.
        EXPECT_EQ(page->selected(), 3);
        EXPECT_TRUE(page->changed());
        const QString dir = folderOf(*c);
        EXPECT_EQ(imageSize(photos::smallFileName(dir, added.id)), photos::kSmallCanvas);
        EXPECT_EQ(imageSize(photos::bigFileName(dir, added.id)), c->big);
        EXPECT_EQ(page->thumbnail(3).size(), photos::kSmallCanvas);
        // At the limit only adding is disabled; the selection keeps delete, edit and set main
        // enabled.
        EXPECT_EQ(buttons(), QStringLiteral("0111"));
    }
}

TEST_F(FotoPageTest, ButtonStatesFollowTheCountAndTheLimit)
{
    // The extra button registered with setMainAddButton has to follow the same enabled state as
    // the page's own add button.
    auto *mainAdd = new QPushButton(page.get());
    page->setMainAddButton(mainAdd);
    open(vehicleCase());
    struct Step {
        int add;
        const char *expected; // add, delete, edit, set main
    };
    // Cumulative counts 0, 1, 3 and 4: an empty page allows only adding, and a full page disables
    // only adding.
    const Step steps[] = {{0, "1000"}, {1, "1111"}, {2, "1111"}, {1, "0111"}};
    for (const Step &s : steps) {
        for (int i = 0; i < s.add; ++i)
            page->fotoAddFiles(false, {source(QStringLiteral("s%1.jpg").arg(page->count()))});
        SCOPED_TRACE(page->count());
        EXPECT_EQ(buttons(), QLatin1String(s.expected));
        EXPECT_EQ(mainAdd->isEnabled(), s.expected[0] == '1');
    }
    // Deleting from the full page frees a slot and turns adding back on; clearPage returns to the
    // empty state "1000".
    page->fotoDeleteSelected();
    EXPECT_EQ(buttons(), QStringLiteral("1111"));
    page->clearPage();
    EXPECT_EQ(buttons(), QStringLiteral("1000"));
}

TEST_F(FotoPageTest, FirstPhotoOrTheMainAddBecomesTheMainPhoto)
{
    open(vehicleCase());
    int mainChanges = 0;
    QObject::connect(page.get(), &FotoPage::mainPhotoChanged, [&] { ++mainChanges; });
    // With no main photo, the first of a batch of two becomes main and mainPhotoChanged fires only
    // once for the whole batch.
    page->fotoAddFiles(false, {source("a.jpg"), source("b.jpg")});
    EXPECT_EQ(page->mainIndex(), 0);
    EXPECT_EQ(mainChanges, 1);
    EXPECT_EQ(page->mainPhotoPicture().size(), photos::kSmallCanvas);
    // Adding with the main flag makes the new photo main (index 2), whatever was main before.
    page->fotoAddFiles(true, {source("c.jpg")});
    EXPECT_EQ(page->mainIndex(), 2);
    EXPECT_EQ(mainChanges, 2);
    page->selectFoto(1);
    page->fotoSetMain();
    EXPECT_EQ(page->mainPhotoId(), page->rows().at(1).id);
    EXPECT_EQ(mainChanges, 3);
    // After the three changes exactly one row still has main "1".
    int mains = 0;
    for (const FotoRow &r : page->rows())
        mains += r.main == QLatin1String("1");
    EXPECT_EQ(mains, 1);
}

// Each case deletes the main photo while "second" and "third" stay. An uploaded row is kept with
// state 99, a non-empty fwDel and fMain 1; a never-uploaded row is removed; a photo added in this
// editing never reached the table.
TEST_F(FotoPageTest, DeletingMarksOrDropsTheRowAndPromotesTheFirstPhoto)
{
    struct Case {
        const char *what;
        const char *portalId; // null: a photo added in this editing
        const char *expectedRow;
    };
    const Case cases[] = {
        {"uploaded", "W1", "99|<now>|1"},
        {"never uploaded", "", "none"},
        {"added now", nullptr, "none"},
    };
    for (const OwnerCase *o : {&vehicleCase(), &partCase()}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(o->name) + ' ' + c.what);
            // The owner's photo table is emptied so each case sees only its own rows.
            app().td->exec(QStringLiteral("DELETE FROM %1").arg(o->owner.photoTable));
            QString id = o->owner.idPrefix + QStringLiteral("main");
            if (c.portalId)
                storePhoto(*o, id, QString::fromLatin1(c.portalId), 0, 1);
            storePhoto(*o, o->owner.idPrefix + QStringLiteral("second"), QString(), 0, 0);
            storePhoto(*o, o->owner.idPrefix + QStringLiteral("third"), QString(), 0, 0);
            open(*o);
            // In the "added now" case the main photo is added through the page, so it sits last
            // and is selected at before - 1; stored main photos load first, at index 0.
            if (!c.portalId) {
                page->fotoAddFiles(true, {source("m.jpg")});
                id = page->mainPhotoId();
            }
            const int before = page->count();
            page->selectFoto(c.portalId ? 0 : before - 1);
            ASSERT_EQ(page->mainPhotoId(), id);
            page->fotoDeleteSelected();
            EXPECT_EQ(page->count(), before - 1);
            EXPECT_TRUE(page->changed());
            EXPECT_EQ(page->mainIndex(), 0);
            // The first remaining photo, "second", is promoted to main.
            EXPECT_EQ(page->mainPhotoId(), o->owner.idPrefix + QStringLiteral("second"));
            EXPECT_FALSE(QFile::exists(photos::smallFileName(folderOf(*o), id)));
            EXPECT_FALSE(QFile::exists(photos::bigFileName(folderOf(*o), id)));
            QString expected = QString::fromLatin1(c.expectedRow);
            QString row = rowOf(*o, id);
            // fwDel is only checked for being non-empty and then replaced by the placeholder, so
            // the comparison does not depend on its exact value.
            if (expected.contains(QStringLiteral("<now>"))) {
                EXPECT_FALSE(row.section('|', 1, 1).isEmpty());
                row = row.section('|', 0, 0) + QStringLiteral("|<now>|") + row.section('|', 2, 2);
            }
            EXPECT_EQ(row, expected);
            // The selection must stay inside the shrunken list.
            EXPECT_LT(page->selected(), page->count());
        }
    }
}

// Deleting index 2 of three selects the new last (1), and deleting index 0 keeps index 0. Deleting
// the only photo leaves both selection and main at -1.
TEST_F(FotoPageTest, DeletingTheLastPhotoSelectsTheNewLast)
{
    open(partCase());
    page->fotoAddFiles(false, {source("a.jpg"), source("b.jpg"), source("c.jpg")});
    page->selectFoto(2);
    page->fotoDeleteSelected();
    EXPECT_EQ(page->selected(), 1);
    page->selectFoto(0);
    page->fotoDeleteSelected();
    EXPECT_EQ(page->selected(), 0);
    page->fotoDeleteSelected();
    EXPECT_EQ(page->selected(), -1);
    EXPECT_EQ(page->mainIndex(), -1);
    page->fotoDeleteSelected(); // nothing selected: nothing happens
    EXPECT_EQ(page->count(), 0);
}

TEST_F(FotoPageTest, LoadingDropsPhotosWhoseFilesAreMissing)
{
    for (const OwnerCase *o : {&vehicleCase(), &partCase()}) {
        SCOPED_TRACE(o->name);
        Dialogs::instance().reset();
        const QString p = o->owner.idPrefix;
        // a has both files, b lacks its small file, c lacks its big file, d lacks both, e is the
        // main photo with both, and gone (state 99) lacks both.
        storePhoto(*o, p + QStringLiteral("a"), QStringLiteral("W1"), 0, 0);
        storePhoto(*o, p + QStringLiteral("b"), QStringLiteral("W2"), 0, 0, false, true);
        storePhoto(*o, p + QStringLiteral("c"), QString(), 1, 0, true, false);
        storePhoto(*o, p + QStringLiteral("d"), QString(), 1, 0, false, false);
        storePhoto(*o, p + QStringLiteral("e"), QString(), 0, 1);
        storePhoto(*o, p + QStringLiteral("gone"), QStringLiteral("W9"), 99, 0, false, false);
        open(*o);
        // Only e and a survive the load, with the main photo first.
        ASSERT_EQ(page->count(), 2);
        EXPECT_EQ(page->rows().at(0).id, p + QStringLiteral("e")); // main photo first
        EXPECT_EQ(page->rows().at(1).id, p + QStringLiteral("a"));
        EXPECT_EQ(page->rows().at(1).portalId, QStringLiteral("W1"));
        EXPECT_EQ(page->rows().at(1).rowState, QStringLiteral("0"));
        EXPECT_EQ(page->selected(), 0);
        EXPECT_EQ(page->mainPhotoId(), p + QStringLiteral("e"));
        EXPECT_FALSE(page->changed());

        // The uploaded b keeps its row, marked 99|NoExist. The never-uploaded c and d are removed,
        // and the row already at state 99 is neither changed nor reported.
        EXPECT_EQ(rowOf(*o, p + QStringLiteral("b")), QStringLiteral("99|NoExist|0"));
        EXPECT_EQ(rowOf(*o, p + QStringLiteral("c")), QStringLiteral("none"));
        EXPECT_EQ(rowOf(*o, p + QStringLiteral("d")), QStringLiteral("none"));
        EXPECT_EQ(rowOf(*o, p + QStringLiteral("gone")), QStringLiteral("99||0")); // not touched

        const QString sm = app().ts->getText(QStringLiteral("mInfo.FotoNoExistSm"));
        const QString big = app().ts->getText(QStringLiteral("mInfo.FotoNoExistBig"));
        const QStringList shown = messages();
        ASSERT_EQ(shown.size(), 1);
        // The message is split on both '|' and newline; the first piece is the header and each
        // later one is "id:" plus the missing file's text.
        QStringList lines = shown.first().split(QRegularExpression(QStringLiteral("[|\n]")));
        EXPECT_EQ(lines.takeFirst(), app().ts->getText(QStringLiteral("mInfo.FotoNoExist")));
        // The texts follow the missing files: b gets the small text, c the big text and d both
        // joined as small then big.
        EXPECT_EQ(lines, QStringList({p + "b:" + sm, p + "c:" + big, p + "d:" + sm + big}));

        Dialogs::instance().reset();
        // Loading again shows nothing, because the reported rows were removed or re-marked by the
        // first load.
        page->fotoListLoad(QString::fromLatin1(o->ownerId)); // reported once: the rows are gone now
        EXPECT_TRUE(messages().isEmpty());
        EXPECT_EQ(page->count(), 2);
    }
}

TEST_F(FotoPageTest, LoadingReportsAtMostTwentyMissingPhotos)
{
    for (int i = 0; i < 25; ++i)
        storePhoto(vehicleCase(), QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')), QString(), 1, 0, false, false);
    open(vehicleCase());
    EXPECT_EQ(page->count(), 0);
    // All 25 never-uploaded rows with no files are removed, but the single message lists only 20
    // of them.
    EXPECT_EQ(photoRows(vehicleCase()), 0);
    ASSERT_EQ(messages().size(), 1);
    const QStringList lines = messages().first().split(QRegularExpression(QStringLiteral("[|\n]")));
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^f\\d\\d:"))).size(), 20);
}

TEST_F(FotoPageTest, AMissingOrBrokenChosenFileIsReported)
{
    open(vehicleCase());
    // A file with text content, which the reader cannot decode as a picture.
    QFile broken(env.path(QStringLiteral("src/broken.jpg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    // A sound picture above the decoding limit (lowered here so a small BMP,
    // which is always decoded whole, exceeds it) is too large, not damaged.
    const QString huge = source("huge.bmp", {1000, 600});
    // QImageReader's allocation limit is in megabytes. A 1000 x 600 picture in 32-bit pixels needs
    // 2,400,000 bytes, above a 1 MB limit. The old limit is restored right after the call, before
    // any assertion can end the test.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    // Broken and too large files are skipped, a missing one stops the adding; photos added stay.
    const QStringList files{source("a.jpg"), broken.fileName(), huge, source("b.jpg"),
                            env.path(QStringLiteral("src/missing.jpg")), source("c.jpg")};
    const int added = page->fotoAddFiles(false, files);
    QImageReader::setAllocationLimit(limit);
    // a and b are added; broken.jpg and huge.bmp are skipped with a message each, and missing.jpg
    // stops the batch before c.jpg.
    EXPECT_EQ(added, 2);
    EXPECT_EQ(page->count(), 2);
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown.at(0).startsWith(app().ts->getText(QStringLiteral("mInfo.FotoNoRead"))));
    EXPECT_TRUE(shown.at(0).contains(QStringLiteral("broken.jpg")));
    EXPECT_TRUE(shown.at(1).startsWith(app().ts->getText(QStringLiteral("mInfo.FotoTooLarge"))));
    EXPECT_TRUE(shown.at(1).contains(QStringLiteral("huge.bmp")));
    EXPECT_TRUE(shown.at(2).startsWith(app().ts->getText(QStringLiteral("mInfo.FileNoExist"))));
    // Four files: the small and big file of each of the two added photos.
    EXPECT_EQ(QDir(photos::vehicleFolder()).entryList(QDir::Files).size(), 4);
}

// Photo identifiers come from the portal and from feeds: one that points out
// of the owner's folder is treated as a photo whose files are missing, so
// neither loading nor "Smazat" nor discarding ever touches the files outside.
TEST_F(FotoPageTest, AnIdentifierLeavingThePhotoFolderNeverReachesFilesOutside)
{
    struct Case {
        const OwnerCase *owner;
        // "../victim" climbs from the vehicle folder to the installation folder; "../../../victim"
        // climbs from the part's own folder through parts and the photo folder.
        const char *id; // from the owner's folder to the installation folder
    };
    const Case cases[] = {
        {&vehicleCase(), "../victim"},
        {&partCase(), "../../../victim"},
    };
    // The installation folder holds the photo folder.
    const QString outside = env.folder();
    ASSERT_TRUE(photos::vehicleFolder().startsWith(outside));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        Dialogs::instance().reset();
        QImage img(photos::kSmallCanvas, QImage::Format_RGB32);
        img.fill(Qt::gray);
        // victim.jpg and victimB.jpg are what the small and big names of that identifier would
        // resolve to by plain concatenation.
        ASSERT_TRUE(img.save(outside + QStringLiteral("victim.jpg"), "JPG"));
        ASSERT_TRUE(img.save(outside + QStringLiteral("victimB.jpg"), "JPG"));
        QDir().mkpath(folderOf(*c.owner));
        // Confirms that the identifier, joined to the folder as text, really reaches the outside
        // file.
        ASSERT_TRUE(QFile::exists(folderOf(*c.owner) + QString::fromLatin1(c.id) + QStringLiteral(".jpg")));
        const FotoOwner &o = c.owner->owner;
        ASSERT_TRUE(app().td->exec(QStringLiteral("INSERT INTO %1 (%2, fDate, fFoto, fMain, fwID, fwStateImg, fwDel) "
                                                  "VALUES (?, '', ?, 1, 'W7', 0, '')")
                                       .arg(o.photoTable, o.ownerColumn),
                                   {QString::fromLatin1(c.owner->ownerId), QString::fromLatin1(c.id)}));
        open(*c.owner);
        EXPECT_EQ(page->count(), 0);
        // The uploaded row is handled like one whose files are gone: one message, no photo loaded,
        // and the row marked 99|NoExist with its main flag kept.
        EXPECT_EQ(messages().size(), 1); // reported like missing files
        // The portal copy goes the way of a photo whose files are gone.
        EXPECT_EQ(rowOf(*c.owner, QString::fromLatin1(c.id)), QStringLiteral("99|NoExist|1"));
        // With nothing loaded, selecting and deleting through the button, then discarding, must
        // leave both outside files in place.
        page->selectFoto(0);
        page->deleteButton()->click();
        page->discardAdded();
        EXPECT_TRUE(QFile::exists(outside + QStringLiteral("victim.jpg")));
        EXPECT_TRUE(QFile::exists(outside + QStringLiteral("victimB.jpg")));
    }
}

TEST_F(FotoPageTest, EditingMarksOnlyUploadedPhotosForAnotherUpload)
{
    struct Case {
        const char *portalId;
        int portalState;
        const char *rowState;
        const char *committed;
    };
    // Committed value is state|fwDel|fMain; the row state after OK is "2" only for an uploaded
    // photo in state 0.
    const Case cases[] = {
        {"", 1, "0", "1||1"},   // never uploaded: stays new
        {"W1", 0, "2", "2||1"}, // uploaded: changed
        {"W1", 2, "0", "2||1"}, // already waiting for the upload
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.portalState);
        // Empties the vehicle photo table so each case loads only "fed".
        app().td->exec(QStringLiteral("DELETE FROM tFoto"));
        storePhoto(vehicleCase(), QStringLiteral("fed"), QString::fromLatin1(c.portalId), c.portalState, 1);
        open(vehicleCase());
        Dialogs::instance().pushResult(1); // the photo editor ends with OK
        EXPECT_TRUE(page->fotoEditSelected());
        EXPECT_EQ(page->rows().at(0).rowState, QLatin1String(c.rowState));
        // Editing alone does not set changed(), and the big file keeps photos::kBigCanvas.
        EXPECT_FALSE(page->changed());
        EXPECT_EQ(imageSize(photos::bigFileName(photos::vehicleFolder(), QStringLiteral("fed"))), photos::kBigCanvas);
        page->fotoCommit();
        EXPECT_EQ(rowOf(vehicleCase(), QStringLiteral("fed")), QLatin1String(c.committed));
    }
    // Runs on the page still open from the last case; a Cancel result makes fotoEditSelected
    // return false.
    Dialogs::instance().pushResult(2); // Cancel changes nothing
    EXPECT_FALSE(page->fotoEditSelected());
}

TEST_F(FotoPageTest, CommitWritesRowsMainFlagsAndTheOwnerColumns)
{
    for (const OwnerCase *o : {&vehicleCase(), &partCase()}) {
        SCOPED_TRACE(o->name);
        const QString p = o->owner.idPrefix;
        // One stored uploaded main photo; a is added plainly and b is added as the new main.
        storePhoto(*o, p + QStringLiteral("old"), QStringLiteral("W1"), 0, 1);
        open(*o);
        page->fotoAddFiles(false, {source("a.jpg")});
        page->fotoAddFiles(true, {source("b.jpg")});
        const QString newMain = page->mainPhotoId();
        const QString other = page->rows().at(1).id;
        page->fotoCommit();
        page->fotoCommit(); // a second commit adds nothing
        EXPECT_EQ(photoRows(*o), 3);
        // The old photo loses its main flag but keeps state 0. The added photos are written with
        // state 1, and only the new main has fMain 1.
        EXPECT_EQ(rowOf(*o, p + QStringLiteral("old")), QStringLiteral("0||0"));
        EXPECT_EQ(rowOf(*o, other), QStringLiteral("1||0"));
        EXPECT_EQ(rowOf(*o, newMain), QStringLiteral("1||1"));
        // The || operator joins the owner's count and main-photo columns with '|' so one scalar
        // holds both, e.g. "3|" plus the new main's identifier.
        const QString ownerRow = QStringLiteral("SELECT %1 || '|' || %2 FROM %3 WHERE %4 = ?")
                                     .arg(o->owner.countColumn, o->owner.mainColumn, o->owner.ownerTable,
                                          o->owner.ownerKeyColumn);
        EXPECT_EQ(app().td->scalar(ownerRow, {QString::fromLatin1(o->ownerId)}).toString(), "3|" + newMain);

        // Every photo deleted: the owner keeps no main photo.
        while (page->count() > 0)
            page->fotoDeleteSelected();
        // After deleting every photo, the commit leaves a count of 0 with an empty main column,
        // and the uploaded old row is marked 99 rather than removed.
        page->fotoCommit();
        EXPECT_EQ(app().td->scalar(ownerRow, {QString::fromLatin1(o->ownerId)}).toString(), QStringLiteral("0|"));
        EXPECT_EQ(rowOf(*o, p + QStringLiteral("old")).section('|', 0, 0), QStringLiteral("99"));
    }
}

TEST_F(FotoPageTest, MouseOnTheThumbnails)
{
    page->resize(600, 400);
    page->show();
    open(partCase());
    page->fotoAddFiles(false, {source("a.jpg"), source("b.jpg")});
    QWidget *thumbs = page->findChild<QWidget *>(QStringLiteral("edFotoThumbs"));
    ASSERT_NE(thumbs, nullptr);
    const QPoint second(2 + 132 + 2 + 60, 2 + 50);
    // Without setRightClickMain a right click changes neither the main photo nor the selection, so
    // the last added photo stays selected.
    QTest::mouseClick(thumbs, Qt::RightButton, {}, second);
    EXPECT_EQ(page->mainIndex(), 0);
    EXPECT_EQ(page->selected(), 1); // the last added stays selected
    QTest::mouseClick(thumbs, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(page->selected(), 0);
    // With setRightClickMain(true) a right click both selects the thumbnail and makes it main.
    page->setRightClickMain(true);
    QTest::mouseClick(thumbs, Qt::RightButton, {}, second);
    EXPECT_EQ(page->selected(), 1);
    EXPECT_EQ(page->mainIndex(), 1);

    // The wheel moves the thumbnails 8 pixels a notch and stops at the ends.
    app().ts->setSpec(QStringLiteral("partFotoMax"), QStringLiteral("12"));
    // setOwner is repeated after raising partFotoMax to 12, so the ten further files fit beside
    // the two already added.
    page->setOwner(partCase().owner, QString::fromLatin1(kPartId));
    QStringList more;
    for (int i = 0; i < 10; ++i)
        more << source(QStringLiteral("m%1.jpg").arg(i));
    page->fotoAddFiles(false, more); // four rows, higher than the area
    // Lets the layout run so the scroll bar's range reflects the new rows before it is read.
    QApplication::processEvents();
    auto *area = page->findChild<QScrollArea *>();
    ASSERT_NE(area, nullptr);
    QScrollBar *bar = area->verticalScrollBar();
    // A maximum above 16 keeps the two-notch step from being cut off at the end.
    ASSERT_GT(bar->maximum(), 16);
    bar->setValue(0);
    // Sends a vertical angle delta to the viewport; 120 is one notch. So -240 moves down to 16,
    // +120 back to 8, and +1200 would reach -72 but stops at 0.
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(5, 5), area->viewport()->mapToGlobal(QPointF(5, 5)), {}, {0, delta}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &e);
    };
    wheel(-240);
    EXPECT_EQ(bar->value(), 16);
    wheel(120);
    EXPECT_EQ(bar->value(), 8);
    wheel(1200);
    EXPECT_EQ(bar->value(), 0);
}

// ------------------------------------------------------------------ in the vehicle editor

class EditCarPhotosTest : public FotoPageTest
{
protected:
    std::unique_ptr<TfEditCar> editor;

    void SetUp() override
    {
        // tabVal is installed before the editor is built and deleted only after the editor is
        // destroyed.
        FotoPageTest::SetUp();
        app().tabVal = new TtabVal;
        editor = std::make_unique<TfEditCar>();
    }
    void TearDown() override
    {
        editor.reset();
        delete app().tabVal;
        app().tabVal = nullptr;
    }
    // The first FotoPage child of the editor, or nullptr when there is none.
    FotoPage *editorPage() const { return editor->findChild<FotoPage *>(); }
    // Finds a button by object name and clicks it.
    void click(const char *name) const { editor->findChild<QPushButton *>(QString::fromLatin1(name))->click(); }
};

TEST_F(EditCarPhotosTest, CancelledNewVehicleLeavesNoFilesAndNoRows)
{
    // The drive runs while the editor's dialog is open. It queues the file dialog's answer before
    // clicking add, then cancels with frmBtnNO.
    Dialogs::instance().pushDrive([&](QDialog *) {
        ASSERT_NE(editorPage(), nullptr);
        Dialogs::Answer files;
        files.values = QStringList{source("a.jpg"), source("b.bmp")};
        Dialogs::instance().push(files);
        click("edFotoBtnAdd");
        EXPECT_EQ(editorPage()->count(), 2);
        // Adding photos sets the edChangeImg field to "1".
        EXPECT_EQ(editor->findChild<QLineEdit *>(QStringLiteral("edChangeImg"))->text(), QStringLiteral("1"));
        click("frmBtnNO");
    });
    // Cancelling a new vehicle returns false and leaves neither photo rows nor files in the
    // vehicle folder.
    EXPECT_FALSE(editor->newCarOfType(QStringLiteral("O"), QString()));
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT COUNT(*) FROM tFoto")).toInt(), 0);
    EXPECT_TRUE(QDir(photos::vehicleFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(EditCarPhotosTest, StoredVehicleLoadsAndCommitsItsPhotosEvenOnCancel)
{
    storePhoto(vehicleCase(), QStringLiteral("fold"), QStringLiteral("W1"), 0, 1);
    // Makes the stored car a type O vehicle with one photo, "fold", as its main photo.
    app().td->exec(QStringLiteral("UPDATE tCars SET cType = 'O', cFoto = 1, cFotoMain = 'fold' WHERE cID = ?"), {kCarId});
    Dialogs::instance().pushDrive([&](QDialog *) {
        ASSERT_EQ(editorPage()->count(), 1);
        Dialogs::instance().pushValue(source("main.jpg"));
        // The main-photo button takes one chosen file, adds it as a second photo and shows it in
        // edFotoMain.
        click("edFotoBtnMain");
        EXPECT_EQ(editorPage()->count(), 2);
        EXPECT_FALSE(editor->findChild<QLabel *>(QStringLiteral("edFotoMain"))->pixmap().isNull());
        click("frmBtnNO");
    });
    editor->editCar(QString::fromLatin1(kCarId));
    // Although the dialog was cancelled, both rows are committed and cFotoMain names the new
    // photo, whose row reads "1||1".
    EXPECT_EQ(photoRows(vehicleCase()), 2);
    const QString main = app().td->scalar(QStringLiteral("SELECT cFotoMain FROM tCars WHERE cID = ?"), {kCarId}).toString();
    EXPECT_NE(main, QStringLiteral("fold"));
    EXPECT_EQ(rowOf(vehicleCase(), main), QStringLiteral("1||1"));

    // A duplicate starts without photos and leaves the original's alone.
    Dialogs::instance().pushDrive([&](QDialog *) {
        EXPECT_EQ(editorPage()->count(), 0);
        click("frmBtnNO");
    });
    // The duplicate opens with an empty photo page, and cancelling it leaves the original's two
    // rows alone.
    editor->duplicateCar(QString::fromLatin1(kCarId));
    EXPECT_EQ(photoRows(vehicleCase()), 2);
}
