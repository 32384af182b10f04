// The photo editor window: loading pictures, brightening, the edit and view
// pages run through the dialog service, and browsing an owner's photos.
#include "support/testenv.h"

#include "core/app.h"
#include "core/dictionary.h"
#include "core/textformat.h"
#include "core/ts.h"
#include "platform/dialogs.h"
#include "records/photostore.h"
#include "records/tffotoedit.h"

#include <QDialog>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace {

// Builds a picture filled with one colour. The default RGB32 format stores every pixel as opaque,
// so the tests that check alpha pass Format_ARGB32 instead.
QImage solid(int w, int h, QRgb colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage img(w, h, format);
    img.fill(colour);
    return img;
}

// Each test gets its own environment, a fresh editor window and the vehicle photo folder path.
// Pictures written through writePicture land in that folder.
class FotoEditTest : public ::testing::Test
{
protected:
    // Declared first, so it is constructed before the window and the folder path are taken, and
    // destroyed after them.
    TestEnv env;
    std::unique_ptr<TfFotoEdit> edit = std::make_unique<TfFotoEdit>();
    QString dir = photos::vehicleFolder();

    // Always saves PNG content, whatever extension the name has, so a ".jpg" name can hold PNG
    // bytes. A failed save is recorded as a failure but does not stop the test. Returns the full
    // path.
    QString writePicture(const QString &name, const QImage &picture)
    {
        const QString file = dir + name;
        EXPECT_TRUE(picture.save(file, "PNG"));
        return file;
    }
};

TEST_F(FotoEditTest, EveryMarkedControlTranslates)
{
    Dictionary &dict = app().ts->dictionary();
    // The freshly built window is already the one the dictionary returns for "fFotoEdit".
    EXPECT_EQ(dict.window("fFotoEdit"), edit.get());
    dict.translateWindow(edit.get(), "fFotoEdit", false);
    // The missing keys are joined into the failure message, so a failure names each key that
    // translation could not find.
    EXPECT_TRUE(dict.missingKeys().isEmpty()) << dict.missingKeys().join(", ").toStdString();
    // A text still starting with '#' counts as untranslated. The object name in the message
    // identifies the button.
    for (QPushButton *b : edit->findChildren<QPushButton *>())
        EXPECT_FALSE(b->text().startsWith('#')) << b->objectName().toStdString();
    // Each accessor must return the control that carries this object name.
    EXPECT_EQ(edit->lighterButton()->objectName(), "fotoBtnLighI");
    EXPECT_EQ(edit->darkerButton()->objectName(), "fotoBtnLighD");
    EXPECT_EQ(edit->okButton()->objectName(), "frmBtnOK");
    EXPECT_EQ(edit->cancelButton()->objectName(), "frmBtnNO");
    EXPECT_EQ(edit->counterLabel()->objectName(), "listFoto");
    EXPECT_EQ(edit->imageArea()->size(), QSize(640, 480));
}

// A successful load replaces the held picture. The failure results checked here (missing,
// unreadable, folder) leave the previous picture in place.
TEST_F(FotoEditTest, LoadPictureResults)
{
    const QString good = writePicture("good.png", solid(30, 20, qRgb(1, 2, 3)));
    EXPECT_EQ(edit->loadPicture(good), TfFotoEdit::Loaded);
    EXPECT_EQ(edit->image().size(), QSize(30, 20));

    // Neither a missing nor a broken file touches the picture held.
    EXPECT_EQ(edit->loadPicture(dir + "missing.jpg"), TfFotoEdit::LoadMissing);
    // An empty path is reported like a path that does not exist.
    EXPECT_EQ(edit->loadPicture(QString()), TfFotoEdit::LoadMissing);
    QFile broken(dir + "broken.jpg");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // These bytes do not form a decodable picture, so the file exists but is reported as
    // unreadable rather than missing.
    broken.write("\xFF\xD8\xFF\xE0 this is not a picture");
    broken.close();
    EXPECT_EQ(edit->loadPicture(broken.fileName()), TfFotoEdit::LoadUnreadable);
    // A folder exists on disk but is still reported as missing, not as unreadable.
    EXPECT_EQ(edit->loadPicture(dir), TfFotoEdit::LoadMissing); // a folder is no picture file
    // After four failed loads, the 30 x 20 picture from the first load is still held.
    EXPECT_EQ(edit->image().size(), QSize(30, 20));

    // The content decides, not the extension.
    const QString png = writePicture("really_png.jpg", solid(5, 4, qRgb(9, 9, 9)));
    // PNG bytes under a .jpg name still load, so the format is taken from the content.
    EXPECT_EQ(edit->loadPicture(png), TfFotoEdit::Loaded);
    EXPECT_EQ(edit->image().size(), QSize(5, 4));

    // A null image is how these tests tell that no picture is held.
    edit->clearImage();
    EXPECT_TRUE(edit->image().isNull());
}

// An 8000 x 6000 camera photo (a colour gradient), written row by row so the
// test never holds the whole picture.
void write48MegapixelJpeg(const QString &file)
{
    // 8000 x 6000 gives 48,000,000 pixels, or 144,000,000 bytes as 3-byte RGB rows.
    constexpr int w = 8000;
    constexpr int h = 6000;
    // encodeName gives the path in the local 8-bit encoding that fopen expects. An ASSERT inside
    // this void helper returns only from the helper, and the caller carries on.
    FILE *f = std::fopen(QFile::encodeName(file).constData(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // With libjpeg's standard error manager, a fatal encoder error ends the whole process instead
    // of failing one check.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = w;
    cinfo.image_height = h;
    // Three components in JCS_RGB means each scanline holds w * 3 samples, ordered R, G, B.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults chooses its settings from in_color_space, so it must come after that field
    // is set.
    jpeg_set_defaults(&cinfo);
    // Quality 75, with TRUE forcing baseline-compatible quantisation tables.
    jpeg_set_quality(&cinfo, 75, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // One 24,000-byte row buffer is reused for every scanline.
    std::vector<JSAMPLE> row(size_t(w) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < w; ++x) {
            // Red rises from left to right: x = 0 gives 0, and x = 7999 gives 7999 * 255 / 7999 =
            // 255. Green rises from top to bottom the same way over h - 1 = 5999, and blue stays
            // at 128.
            row[size_t(x) * 3] = JSAMPLE(x * 255 / (w - 1));
            row[size_t(x) * 3 + 1] = JSAMPLE(y * 255 / (h - 1));
            row[size_t(x) * 3 + 2] = 128;
        }
        // jpeg_write_scanlines takes an array of row pointers. Passing one pointer writes one line
        // and advances next_scanline, which is what ends the loop.
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    // Finishing flushes the remaining compressed data to f. Only after that are the compressor
    // destroyed and the file closed.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

// A 48-megapixel photo is more than the decoder may allocate at full size:
// it loads reduced, never below what fills the canvas asked for.
TEST_F(FotoEditTest, A48MegapixelPhotoLoadsFittedToTheLargestCanvas)
{
    const QString file = dir + "camera48.jpg";
    write48MegapixelJpeg(file);
    struct Case {
        QSize canvas;
        QSize decoded;
    };
    // 2000 x 1500 is a quarter of each side of the 8000 x 6000 photo, and 1000 x 750 is an eighth.
    // Both keep its 4:3 shape.
    const Case cases[] = {
        {photos::kLargestCanvas, {2000, 1500}},
        {TfFotoEdit::kViewSize, {1000, 750}},
    };
    for (const Case &c : cases) {
        // Tags each failure with the canvas width, so the failing case can be told apart.
        SCOPED_TRACE(c.canvas.width());
        // Clearing first means a matching size can only come from this load.
        edit->clearImage();
        // loadError is appended so that a refused load shows its reason.
        ASSERT_EQ(edit->loadPicture(file, c.canvas), TfFotoEdit::Loaded) << edit->loadError().toStdString();
        EXPECT_EQ(edit->image().size(), c.decoded);
        // The gradient survives: dark red left, full red right, green growing downwards.
        const QImage &img = edit->image();
        // Samples 2 or 3 pixels in from each edge. In the source, red is 0 at the left and 255 at
        // the right, and green is 0 at the top and 255 at the bottom. The 10 and 245 bounds leave
        // room for JPEG loss and for the reduction.
        EXPECT_LT(qRed(img.pixel(2, img.height() / 2)), 10);
        EXPECT_GT(qRed(img.pixel(img.width() - 3, img.height() / 2)), 245);
        EXPECT_LT(qGreen(img.pixel(img.width() / 2, 2)), 10);
        EXPECT_GT(qGreen(img.pixel(img.width() / 2, img.height() - 3)), 245);
    }
    // The view pages decode for the image area.
    Dialogs::instance().pushDrive([this](QDialog *) { EXPECT_EQ(edit->image().size(), QSize(1000, 750)); });
    edit->showPicture(file);
}

// A sound picture beyond the decoding limit is reported apart from a damaged one.
TEST_F(FotoEditTest, TooLargeIsNotDamaged)
{
    const QString file = writePicture("wide.png", solid(1000, 600, qRgb(1, 2, 3)));
    // The process-wide limit is saved here and restored straight after the call, before any check.
    // The reload at the end then runs under the usual limit.
    const int limit = QImageReader::allocationLimit();
    // The allocation limit is given in megabytes. 1000 * 600 pixels * 4 bytes = 2,400,000 bytes,
    // which is over 1 MB.
    QImageReader::setAllocationLimit(1); // 1 MB: PNG is decoded whole, 2.4 MB
    const int result = edit->loadPicture(file);
    // Read before the limit is restored, while it still describes the refused load.
    const QString error = edit->loadError();
    QImageReader::setAllocationLimit(limit);
    EXPECT_EQ(result, TfFotoEdit::LoadTooLarge);
    EXPECT_TRUE(error.contains("wide.png")) << error.toStdString();
    // Nothing was held before, and the refused load leaves the image null.
    EXPECT_TRUE(edit->image().isNull());
    // The same file loads once the usual limit is back, so the refusal came from the limit alone.
    EXPECT_EQ(edit->loadPicture(file), TfFotoEdit::Loaded);
}

// Each step is added to R, G and B, and each result is clamped to 0..255. Alpha is left alone, and
// every call works on the previous result.
TEST_F(FotoEditTest, BrightenClampsKeepsAlphaAndAccumulates)
{
    struct Case {
        QRgb start;
        std::vector<int> steps;
        QRgb expected;
    };
    const Case cases[] = {
        {qRgba(100, 0, 250, 255), {10}, qRgba(110, 10, 255, 255)},
        {qRgba(100, 5, 250, 255), {-10}, qRgba(90, 0, 240, 255)},
        {qRgba(100, 100, 100, 77), {10, 10, 10}, qRgba(130, 130, 130, 77)},
        // Clamping loses what went past the end: 250 -> 255 -> 245.
        {qRgba(250, 3, 128, 200), {10, -10}, qRgba(245, 3, 128, 200)},
    };
    for (const Case &c : cases) {
        // image() returns a writable reference, so a picture can be installed without loading.
        // ARGB32 keeps alphas such as 77 and 200 for the check.
        edit->image() = solid(3, 2, c.start, QImage::Format_ARGB32);
        for (int step : c.steps)
            edit->brighten(step);
        // (2, 1) is the last pixel of the 3 x 2 picture, so the step must reach the end of the
        // image.
        EXPECT_EQ(edit->image().pixel(2, 1), c.expected) << std::hex << c.start;
    }
    // The buttons step by 10.
    edit->image() = solid(2, 2, qRgb(50, 50, 50));
    QTest::mouseClick(edit->lighterButton(), Qt::LeftButton);
    QTest::mouseClick(edit->lighterButton(), Qt::LeftButton);
    QTest::mouseClick(edit->darkerButton(), Qt::LeftButton);
    EXPECT_EQ(edit->image().pixel(0, 0), qRgb(60, 60, 60));
}

// editPicture shows the edit page through the dialog service. It returns true only when OK closes
// the window.
TEST_F(FotoEditTest, EditPictureOkCancelAndEscape)
{
    const QString file = writePicture("fB.jpg", solid(64, 48, qRgb(100, 100, 100)));
    auto &dialogs = Dialogs::instance();

    dialogs.pushDrive([this](QDialog *) {
        EXPECT_EQ(edit->pages()->currentWidget(), edit->editPage());
        EXPECT_EQ(edit->pages()->currentWidget()->objectName(), "pgEdit");
        // One lighter click while the window is shown takes red from 100 to 110, and that result
        // is kept after OK.
        QTest::mouseClick(edit->lighterButton(), Qt::LeftButton);
        QTest::mouseClick(edit->okButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(edit->editPicture(file));
    EXPECT_EQ(qRed(edit->image().pixel(10, 10)), 110);

    dialogs.pushDrive([this](QDialog *) { QTest::mouseClick(edit->cancelButton(), Qt::LeftButton); });
    EXPECT_FALSE(edit->editPicture(file));
    // The Escape key goes to the window itself, not to a button.
    dialogs.pushDrive([this](QDialog *) { QTest::keyClick(edit.get(), Qt::Key_Escape); });
    EXPECT_FALSE(edit->editPicture(file));
    // After the dismissed edit, no picture is held.
    EXPECT_TRUE(edit->image().isNull());

    // Nothing to edit: the window is not shown.
    const int shownBefore = int(dialogs.shown().size());
    EXPECT_FALSE(edit->editPicture(dir + "gone.jpg"));
    EXPECT_EQ(int(dialogs.shown().size()), shownBefore);
}

TEST_F(FotoEditTest, ShowPictureUsesTheViewPage)
{
    const QString file = writePicture("sB.jpg", solid(64, 48, qRgb(100, 100, 100)));
    // The flag proves the callback actually ran, so the checks inside it cannot pass by being
    // skipped.
    bool ran = false;
    Dialogs::instance().pushDrive([&](QDialog *) {
        ran = true;
        EXPECT_EQ(edit->pages()->currentWidget(), edit->showPage());
        // The view page holds the picture at its own 64 x 48 size.
        EXPECT_EQ(edit->image().size(), QSize(64, 48));
        QTest::mouseClick(edit->showOkButton(), Qt::LeftButton);
    });
    edit->showPicture(file);
    EXPECT_TRUE(ran);
    // The service records the result the window closed with, here Ok after the view page's own OK
    // button.
    EXPECT_EQ(Dialogs::instance().shown().last().result, TfFotoEdit::Ok);
}

// Browsing: the owner's photos not deleted, main photo first, a counter and
// previous/next rules; a missing big file shows an empty picture.
struct BrowseState {
    // The counter text as shown, whether the previous and next buttons are enabled, and whether a
    // picture is held.
    QString counter;
    bool prev;
    bool next;
    bool picture;
};

class FotoBrowseTest : public FotoEditTest
{
protected:
    // Inserts a tFoto row. withFile also writes the row's big picture into the vehicle folder. A
    // null result from fotoSave fails the test, but the ASSERT returns only from this helper.
    void addVehiclePhoto(const char *car, const char *foto, int main, int state, bool withFile)
    {
        insertRow("tFoto", {{"fCar", car}, {"fFoto", foto}, {"fMain", main}, {"fwStateImg", state}});
        if (withFile) {
            ASSERT_FALSE(photos::fotoSave(solid(40, 30, qRgb(10, 20, 30)), photos::KindBig, foto, dir, 85, 480, 640)
                             .isNull());
        }
    }
    // A snapshot of the browse controls, taken while the window is shown.
    BrowseState state() const
    {
        return {edit->counterLabel()->text(), edit->prevButton()->isEnabled(), edit->nextButton()->isEnabled(),
                !edit->image().isNull()};
    }
};

// The counter as the dictionary's format gives it.
QString counter(int position, int count)
{
    // Built from the dictionary's own format, so the checks do not depend on its wording.
    return fmt(app().ts->getText("fFotoEdit.FotoText"), position, count);
}

// `where` names the browsing step in each failure message.
void expectState(const BrowseState &got, const BrowseState &want, const char *where)
{
    EXPECT_EQ(got.counter, want.counter) << where;
    EXPECT_EQ(got.prev, want.prev) << where;
    EXPECT_EQ(got.next, want.next) << where;
    EXPECT_EQ(got.picture, want.picture) << where;
}

TEST_F(FotoBrowseTest, VehiclePhotosInOrderWithCounterAndButtons)
{
    addVehiclePhoto("c1", "f000000000000001", 0, 0, true);
    addVehiclePhoto("c1", "f000000000000002", 1, 1, true);
    // The deleted row (state 99) and the c2 row must not appear. The main photo comes first, then
    // 001 and 003.
    addVehiclePhoto("c1", "f000000000000003", 0, 2, false); // big file missing
    addVehiclePhoto("c1", "f000000000000000", 0, 99, true); // deleted, awaiting the portal
    addVehiclePhoto("c2", "f000000000000009", 1, 0, true);  // another vehicle

    QStringList order;
    QList<BrowseState> states;
    Dialogs::instance().pushDrive([&](QDialog *) {
        EXPECT_EQ(edit->pages()->currentWidget(), edit->listPage());
        // Read inside the callback, while the window is open.
        order = edit->browseIds();
        states << state();
        QTest::mouseClick(edit->nextButton(), Qt::LeftButton);
        states << state();
        QTest::mouseClick(edit->nextButton(), Qt::LeftButton);
        states << state();
        // Called directly because the next button is disabled at the end, and a click on a
        // disabled button does nothing.
        edit->browseStep(1); // past the end: stays
        states << state();
        QTest::mouseClick(edit->prevButton(), Qt::LeftButton);
        states << state();
        QTest::mouseClick(edit->listOkButton(), Qt::LeftButton);
    });
    // Returns only after the callback has clicked the list page's OK button.
    edit->fotoBrowse(TfFotoEdit::OwnerVehicle, "c1");

    EXPECT_EQ(order, QStringList({"f000000000000002", "f000000000000001", "f000000000000003"}));
    ASSERT_EQ(states.size(), 5);
    // Guards that the format puts the numbers into its text, so the counter comparisons really
    // check position and count.
    ASSERT_TRUE(counter(2, 3).contains('2') && counter(2, 3).contains('3')) << counter(2, 3).toStdString();
    expectState(states[0], {counter(1, 3), false, true, true}, "first");
    expectState(states[1], {counter(2, 3), true, true, true}, "second");
    // The third photo has no big file, so the counter still moves but no picture is held.
    expectState(states[2], {counter(3, 3), true, false, false}, "last, file missing");
    expectState(states[3], {counter(3, 3), true, false, false}, "past the end");
    expectState(states[4], {counter(2, 3), true, true, true}, "back");
    const auto shown = Dialogs::instance().shown();
    ASSERT_FALSE(shown.isEmpty());
    // The caption is three spaces followed by the dictionary's view text.
    EXPECT_EQ(shown.last().caption, "   " + app().ts->getText("fFotoEdit.fotoView"));
}

TEST_F(FotoBrowseTest, PartPhotosFromThePartFolderAndSinglePhoto)
{
    const QString partDir = photos::partFotoFolder("p1");
    // The part's folder must exist before fotoSave writes into it.
    ASSERT_TRUE(photos::ensureFolder(partDir));
    insertRow("tPartsFoto", {{"fPID", "p1"}, {"fFoto", "pf000000000000001"}, {"fMain", 1}, {"fwStateImg", 0}});
    ASSERT_FALSE(photos::fotoSave(solid(40, 30, qRgb(1, 1, 1)), photos::KindBig, "pf000000000000001", partDir, 85,
                                  480, 640)
                     .isNull());
    BrowseState only;
    Dialogs::instance().pushDrive([&](QDialog *) { only = state(); });
    edit->fotoBrowse(TfFotoEdit::OwnerPart, "p1");
    // A single photo gives 1 of 1, with both browse buttons disabled.
    expectState(only, {counter(1, 1), false, false, true}, "single part photo");
}

// A row whose identifier points out of the photo folder is no photo: the
// picture outside is never shown.
TEST_F(FotoBrowseTest, IdentifiersLeavingThePhotoFolderAreSkipped)
{
    // The red 40 x 30 picture sits one level above the photo folder, as the relative path check
    // below confirms.
    ASSERT_TRUE(solid(40, 30, qRgb(200, 0, 0)).save(env.folder() + "victimB.jpg", "JPG"));
    ASSERT_TRUE(QFile::exists(dir + "../victimB.jpg"));
    // This row has no file of its own in the photo folder.
    addVehiclePhoto("c1", "../victim", 1, 0, false);
    addVehiclePhoto("c1", "f000000000000001", 0, 0, true);
    QStringList order;
    QSize shown;
    Dialogs::instance().pushDrive([&](QDialog *) {
        order = edit->browseIds();
        shown = edit->image().size();
    });
    edit->fotoBrowse(TfFotoEdit::OwnerVehicle, "c1");
    EXPECT_EQ(order, QStringList({"f000000000000001"}));
    // 640 x 480 is the picture of the valid row, told apart from the 40 x 30 red one.
    EXPECT_EQ(shown, QSize(640, 480));

    // Only hostile rows: nothing to show.
    Dialogs::instance().reset();
    addVehiclePhoto("c2", "../victim", 1, 0, false);
    edit->fotoBrowse(TfFotoEdit::OwnerVehicle, "c2");
    EXPECT_TRUE(Dialogs::instance().shown().isEmpty());
}

TEST_F(FotoBrowseTest, NothingShownWithoutPhotos)
{
    // A row in state 99 is the owner's only photo.
    addVehiclePhoto("c1", "f000000000000001", 1, 99, true);
    edit->fotoBrowse(TfFotoEdit::OwnerVehicle, "c1");
    edit->fotoBrowse(TfFotoEdit::OwnerVehicle, "");
    // 7 is not one of the owner kinds used above.
    edit->fotoBrowse(7, "c1");
    EXPECT_TRUE(Dialogs::instance().shown().isEmpty());
    // After calls that show nothing, the browse list is empty.
    EXPECT_EQ(edit->browseCount(), 0);
}

} // namespace
