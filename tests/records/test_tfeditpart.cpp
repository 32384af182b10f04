// The part editor driven headlessly: new parts with their typed parameters,
// the advertising flag, the required fields, edits with and without the save
// question, the category pop-up, and the photo folder of a cancelled new part.
#include "editorfixture.h"
#include "support/testenv.h"

#include "core/app.h"
#include "core/td.h"
#include "core/ts.h"
#include "core/ttabval.h"
#include "platform/dialogs.h"
#include "records/fotopage.h"
#include "records/tfeditpart.h"
#include "records/tpart.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

std::string str(const QString &s) { return s.toStdString(); }

// A test category with one parameter of each kind and a second choice list:
// tyre width (choice), load index (text of 10), tread depth (number), rim (choice).
const char *kKat = "402099";
const char *kKatPath = "Příslušenství » Výbava vozu » Testovací řetězy";

class EditPartTest : public EditorTest<TfEditPart>
{
protected:
    // Identifiers handed to listRefresh, in call order; tests read the last one to check that the
    // list was asked to refresh the part just saved or closed.
    QStringList refreshed;

    void SetUp() override
    {
        EditorTest::SetUp();
        // Category 402099 as a leaf row (pKatChild 0) whose text is the last step of kKatPath.
        insertRow("cPartKat", {{"pKatID", 402099}, {"pKatGrp", "0"}, {"pKatText", QString::fromUtf8("Testovací řetězy")},
                               {"pKatChild", "0"}});
        // Type ids for parameters 9001 to 9004, given pkpPrmOrd 1 to 4, so params() lists them in
        // this order: choice, text, number, choice, as the tests below rely on.
        const int types[] = {1, 4, 2, 3};
        for (int i = 0; i < 4; ++i)
            insertRow("cPartKatParam", {{"pkpPrmID", 9001 + i}, {"pkpKatID", 402099}, {"pkpPrmTypeID", types[i]},
                                        {"pkpPrmOrd", i + 1}});
        // A fresh editor for every test; listRefresh is replaced so a save records the part id
        // instead of refreshing a real list.
        editor = std::make_unique<TfEditPart>();
        editor->listRefresh = [this](const QString &id) { refreshed << id; };
    }
    // Takes the category node as a double-click does.
    void takeCategory(const char *katId)
    {
        // Selects the node by id and hands it straight to categoryTake, without the popup; an
        // ASSERT failure here returns only from this helper, so the caller goes on.
        QTreeWidget *tree = editor->categoryTree();
        ASSERT_TRUE(Tpart::partCatalogueSelect(tree, QString::fromLatin1(katId)));
        editor->categoryTake(tree->selectedItems().first());
    }
    // Parameter values in inspector order: a choice by its text ("" the empty
    // choice, nullptr none), text and number fields by their text.
    void setParams(const std::vector<const char *> &values)
    {
        // The values must match params() one for one; a size mismatch stops the helper before any
        // field is touched.
        const auto &params = editor->params();
        ASSERT_EQ(params.size(), qsizetype(values.size()));
        for (size_t i = 0; i < values.size(); ++i) {
            const TfEditPart::Param &p = params.at(qsizetype(i));
            // findText gives -1 for a text not in the list, so an unknown text also leaves the
            // choice unset, the same as nullptr.
            if (p.choice)
                p.choice->setCurrentIndex(values[i] ? p.choice->findText(QString::fromUtf8(values[i])) : -1);
            else
                p.edit->setText(QString::fromUtf8(values[i]));
        }
    }
    // Category and state are the only required inputs without a default; year and currency are
    // filled already, which is why the required-fields test must clear them to see their lines.
    void fillRequired()
    {
        takeCategory(kKat);
        w<QComboBox>("edStav")->setCurrentIndex(1); // použitý
    }
    // The column name is spliced into the SQL text and only the id is bound, so callers pass
    // literal column names.
    static QString stored(const QString &id, const char *column)
    {
        return app().td->scalar(QStringLiteral("SELECT %1 FROM tParts WHERE pID = ?").arg(QLatin1String(column)), {id})
            .toString();
    }
    // Tests clear tParts beforehand, so exactly one row is expected here.
    static QString onlyPartId() { return app().td->scalar(QStringLiteral("SELECT pID FROM tParts")).toString(); }
    static int partCount() { return app().td->scalar(QStringLiteral("SELECT COUNT(*) FROM tParts")).toInt(); }
    // Rows formatted as "prmID:valID:val" and ordered by parameter id, the format of Case::rows.
    static QStringList paramRows(const QString &id)
    {
        TQuery q(app().td, QStringLiteral("tTestParams"), TD::connectionName(TD::Main));
        q.prepare(QStringLiteral("SELECT ppPrmID, ppPrmValID, ppPrmVal FROM tPartsParam WHERE ppID = ? ORDER BY ppPrmID"),
                  {id});
        QStringList rows;
        // If the query does not open, the list stays empty and the comparison fails instead of
        // reading a closed query.
        if (app().td->openQuery(q))
            for (q.first(); !q.eof(); q.next())
                rows << QStringLiteral("%1:%2:%3").arg(q.text(QStringLiteral("ppPrmID")), q.text(QStringLiteral("ppPrmValID")),
                                                       q.text(QStringLiteral("ppPrmVal")));
        return rows;
    }
    // A new part saved through the editor with the given parameters; its identifier.
    QString saveNewPart(const std::vector<const char *> &values, const char *price = "-1 500")
    {
        // The drive is queued before openPartNew and runs with the shown dialog; it fills the form
        // and clicks OK, which must close the dialog for openPartNew to return.
        Dialogs::instance().pushDrive([&](QDialog *) {
            fillRequired();
            setParams(values);
            // The default "-1 500" checks price parsing: the sign and the space are dropped and
            // 1500 is stored.
            w<QLineEdit>("edPrice")->setText(QString::fromUtf8(price));
            w<QPushButton>("frmBtnOK")->click();
        });
        // openPartNew reports true once the part has been written.
        EXPECT_TRUE(editor->openPartNew());
        return onlyPartId();
    }
};

} // namespace

TEST_F(EditPartTest, NewPartStoresItsParametersAndTheirSummary)
{
    struct Case {
        const char *name;
        std::vector<const char *> values;
        const char *summary;
        QStringList rows;
    };
    // In the first case "205" gives valID 123 and the number 55 is kept, so the summary joins the
    // non-empty values as "205/55"; the empty text and the empty choice store valID 0 and no
    // value. Nothing entered leaves every row empty and the summary "".
    const Case cases[] = {
        {"choice, empty text, number, empty choice", {"205", "", "55", ""}, "205/55",
         {"9001:123:205", "9002:0:", "9003:0:55", "9004:0:"}},
        {"no choice, text, empty number, no choice", {nullptr, "91V", "", nullptr}, "91V",
         {"9001:0:", "9002:0:91V", "9003:0:", "9004:0:"}},
        {"nothing entered", {"", "", "", ""}, "", {"9001:0:", "9002:0:", "9003:0:", "9004:0:"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are cleared so partCount and onlyPartId see only this case's part; reset
        // drops what the previous case left queued.
        app().td->exec(QStringLiteral("DELETE FROM tParts"));
        app().td->exec(QStringLiteral("DELETE FROM tPartsParam"));
        Dialogs::instance().reset();
        const QString id = saveNewPart(c.values);
        EXPECT_TRUE(messages().isEmpty()) << str(messages().join('\n'));
        ASSERT_EQ(partCount(), 1);
        // The identifier is 'p' followed by 15 more characters.
        EXPECT_TRUE(id.startsWith('p') && id.size() == 16) << str(id);
        EXPECT_EQ(str(stored(id, "pParams")), c.summary);
        EXPECT_EQ(paramRows(id), c.rows);
        EXPECT_EQ(stored(id, "pKatID"), QString::fromLatin1(kKat));
        EXPECT_EQ(stored(id, "pKatPath"), QString::fromUtf8(kKatPath));
        EXPECT_EQ(stored(id, "pState"), QStringLiteral("2"));
        // Price "-1 500" is stored as 1500, and a new part starts with pPriceOld equal to pPrice.
        EXPECT_EQ(stored(id, "pPrice"), QStringLiteral("1500"));
        EXPECT_EQ(stored(id, "pPriceOld"), QStringLiteral("1500"));
        EXPECT_EQ(stored(id, "pPriceV"), QStringLiteral("CZK"));
        EXPECT_EQ(stored(id, "pDateMake"), QDate::currentDate().toString(QStringLiteral("MM.yyyy")));
        EXPECT_EQ(stored(id, "wStatePart"), QStringLiteral("1"));
        EXPECT_EQ(stored(id, "sState"), QStringLiteral("1"));
        EXPECT_EQ(stored(id, "sSrc"), QStringLiteral("R"));
        EXPECT_FALSE(stored(id, "sDateIn").isEmpty());
        EXPECT_TRUE(stored(id, "pFotoMain").isEmpty());
        // value() returns an empty string when nothing was refreshed, so this compares without
        // indexing out of range.
        EXPECT_EQ(refreshed.value(refreshed.size() - 1), id);
    }
}

TEST_F(EditPartTest, NewPartIsAdvertisedWhileThereIsRoom)
{
    struct Case {
        const char *act;
        const char *max;
        bool advertised;
    };
    // Full cases (0 of 0, 3 of 3) are not advertised; 2 of 3 still has room, so the part gets the
    // flag.
    const Case cases[] = {{"0", "0", false}, {"3", "3", false}, {"2", "3", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.act) + " of " + c.max);
        app().td->exec(QStringLiteral("DELETE FROM tParts"));
        app().ts->setSpec(QStringLiteral("partInzAct"), QLatin1String(c.act));
        app().ts->setSpec(QStringLiteral("partInzMax"), QLatin1String(c.max));
        int recounts = 0;
        editor->partAdvertisingRecount = [&recounts] { ++recounts; };
        const QString id = saveNewPart({nullptr, "", "", nullptr});
        // pMagazine is 15 characters of '0'; only the first becomes '1' when the part is
        // advertised.
        QString expected(15, '0');
        if (c.advertised)
            expected[0] = '1';
        EXPECT_EQ(stored(id, "pMagazine"), expected);
        // The recount hook runs once per save, whether or not the part was advertised.
        EXPECT_EQ(recounts, 1);
    }
}

TEST_F(EditPartTest, RequiredFieldsKeepTheWindowOpen)
{
    struct Case {
        const char *name;
        bool category;
        bool state;
        bool year;
        bool currency;
        const char *lines;
    };
    // The lines always come in the order category, year, state, currency, whichever fields are
    // missing; year and currency appear only when the drive clears them.
    const Case cases[] = {
        {"nothing chosen", false, false, true, true, " - Kategorie dílu\n - Stav dílu"},
        {"everything missing", false, false, false, false, " - Kategorie dílu\n - v provozu od\n - Stav dílu\n - Typ měny"},
        {"only the currency", true, true, true, false, " - Typ měny"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Dialogs::instance().reset();
        bool open = false;
        Dialogs::instance().pushDrive([&](QDialog *d) {
            if (c.category)
                takeCategory(kKat);
            if (c.state)
                w<QComboBox>("edStav")->setCurrentIndex(0);
            if (!c.year)
                w<QLineEdit>("edRok")->clear();
            if (!c.currency)
                w<QComboBox>("edCurrency")->setCurrentIndex(-1);
            w<QPushButton>("frmBtnOK")->click();
            // Visibility is read right after the refused OK, then NO closes the new part without
            // saving.
            open = d->isVisible();
            w<QPushButton>("frmBtnNO")->click();
        });
        EXPECT_FALSE(editor->openPartNew());
        EXPECT_TRUE(open);
        // The missing-field notice is the only message; cancelling a new part asks nothing.
        ASSERT_EQ(messages().size(), 1);
        EXPECT_EQ(str(messages().first()),
                  "Záznam nelze uložit, nejsou vyplněny tyto údaje:\n\n" + std::string(c.lines));
        EXPECT_EQ(partCount(), 0);
    }
}

TEST_F(EditPartTest, StoredPartLoadsBackUnchangedAndClosesWithoutAQuestion)
{
    // "6,5" uses a decimal comma and must reload as the same text.
    const QString id = saveNewPart({"205", "91V", "6,5", "R16"}, "12500");
    ASSERT_FALSE(id.isEmpty());
    // Fills columns the form leaves empty, so reloading shows them; the pSignMod text is not among
    // the list's items.
    app().td->exec(QStringLiteral("UPDATE tParts SET pSign = ?, pSignMod = ?, pDescription = ?, pNoteHidden = ?,"
                                  " pPriceDes = ?, pPriceTypT = ? WHERE pID = ?"),
                   {QStringLiteral("SKODA"), QStringLiteral("Vlastní model"), QStringLiteral("popis"),
                    QStringLiteral("skryté"), QStringLiteral("k jednání"), QStringLiteral("T"), id});
    Dialogs::instance().reset();
    Dialogs::instance().pushDrive([&](QDialog *d) {
        // The window title is five spaces followed by the category path.
        EXPECT_EQ(d->windowTitle(), QStringLiteral("     ") + QString::fromUtf8(kKatPath));
        EXPECT_EQ(w<QLabel>("edTypeLab")->text(), QString::fromUtf8(kKatPath));
        EXPECT_EQ(Tpart::partCataloguePath(editor->categoryTree()), QString::fromUtf8(kKatPath));
        QStringList values;
        for (const TfEditPart::Param &p : editor->params())
            values << p.text();
        EXPECT_EQ(values, (QStringList{"205", "91V", "6,5", "R16"}));
        // 12500 reloads with a no-break space as the thousands separator.
        EXPECT_EQ(w<QLineEdit>("edPrice")->text(), QStringLiteral("12\u00a0500"));
        EXPECT_EQ(w<QComboBox>("edSignMod")->currentText(), QStringLiteral("Vlastní model"));
        EXPECT_TRUE(w<QComboBox>("edSignMod")->isEditable()); // not in the list: free text
        w<QPushButton>("frmBtnOK")->click();
    });
    // OK without a change closes with no question and returns false; sDateEdit stays empty, yet
    // listRefresh is still called with the id.
    EXPECT_FALSE(editor->openPartEdit(id));
    EXPECT_TRUE(messages().isEmpty()) << str(messages().join('\n'));
    EXPECT_TRUE(stored(id, "sDateEdit").isEmpty());
    EXPECT_EQ(refreshed.last(), id);
}

TEST_F(EditPartTest, ChangedPartIsStoredWithItsSynchronisationState)
{
    struct Case {
        const char *name;
        const char *state;
        int answer;
        const char *expectedState;
        const char *expectedPrice;
    };
    // A part in state 1 stays 1 and one in state 0 becomes 2 when saved; answer 2 leaves price,
    // parameters and state as stored.
    const Case cases[] = {
        {"new part stays new", "1", 1, "1", "900"},
        {"part in step becomes changed", "0", 1, "2", "900"},
        {"No writes nothing", "0", 2, "0", "12500"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app().td->exec(QStringLiteral("DELETE FROM tParts"));
        app().td->exec(QStringLiteral("DELETE FROM tPartsParam"));
        const QString id = saveNewPart({"205", "", "", nullptr}, "12500");
        app().td->exec(QStringLiteral("UPDATE tParts SET wStatePart = ? WHERE pID = ?"), {QLatin1String(c.state), id});
        Dialogs::instance().reset();
        Dialogs::instance().pushDrive([&](QDialog *) {
            w<QLineEdit>("edPrice")->setText(QStringLiteral("900"));
            editor->params().at(2).edit->setText(QStringLiteral("7"));
            w<QPushButton>("frmBtnOK")->click();
        });
        // The queued result answers the save question, which appears only after the drive clicks
        // OK.
        Dialogs::instance().pushResult(c.answer);
        EXPECT_EQ(editor->openPartEdit(id), c.answer == 1);
        ASSERT_EQ(messages().size(), 1);
        EXPECT_EQ(str(messages().first()), "Chcete uložit provedené změny dílu?");
        EXPECT_EQ(str(stored(id, "wStatePart")), c.expectedState);
        EXPECT_EQ(str(stored(id, "pPrice")), c.expectedPrice);
        EXPECT_EQ(str(stored(id, "pPriceOld")), c.expectedPrice);
        // Parameter 2 is the number field, so "7" joins the summary as "205/7" only when saved.
        EXPECT_EQ(str(stored(id, "pParams")), c.answer == 1 ? "205/7" : "205");
        EXPECT_EQ(paramRows(id).at(2), c.answer == 1 ? QStringLiteral("9003:0:7") : QStringLiteral("9003:0:"));
        // sDateEdit is written only by a saved edit.
        EXPECT_EQ(stored(id, "sDateEdit").isEmpty(), c.answer != 1);
    }
}

TEST_F(EditPartTest, CategoryPopupTakesANodeOnDoubleClickAndRestoresOtherwise)
{
    Dialogs::instance().pushDrive([&](QDialog *) {
        QTreeWidget *tree = editor->categoryTree();
        EXPECT_TRUE(tree->selectedItems().isEmpty());
        // The inspector stays hidden until a category with parameters is taken.
        EXPECT_TRUE(w<QTreeWidget>("partParam")->isHidden());

        // Closing without a double-click keeps no category.
        w<QToolButton>("edTypeBtn")->click();
        EXPECT_TRUE(editor->categoryPopup()->isVisible());
        // Selecting inside the open popup and hiding it returns the tree to its earlier, empty
        // selection.
        Tpart::partCatalogueSelect(tree, QStringLiteral("101001"));
        editor->categoryPopup()->hide();
        EXPECT_TRUE(tree->selectedItems().isEmpty());

        // A group node may be taken; it has no parameters.
        w<QToolButton>("edTypeBtn")->click();
        Tpart::partCatalogueSelect(tree, QStringLiteral("10"));
        // Emitting the signal as the tree would takes the node and closes the popup.
        emit tree->itemDoubleClicked(tree->selectedItems().first(), 0);
        EXPECT_FALSE(editor->categoryPopup()->isVisible());
        // A group node of one level shows just its own text as the path.
        EXPECT_EQ(w<QLabel>("edTypeLab")->text(), QStringLiteral("Motor"));
        EXPECT_TRUE(w<QTreeWidget>("partParam")->isHidden());

        // Taking a category with parameters shows them under its name.
        w<QToolButton>("edTypeBtn")->click();
        Tpart::partCatalogueSelect(tree, QString::fromLatin1(kKat));
        emit tree->itemDoubleClicked(tree->selectedItems().first(), 0);
        QTreeWidget *inspector = w<QTreeWidget>("partParam");
        EXPECT_FALSE(inspector->isHidden());
        EXPECT_EQ(inspector->topLevelItem(0)->text(0), QString::fromUtf8("Testovací řetězy"));
        ASSERT_EQ(editor->params().size(), 4);
        const TfEditPart::Param &width = editor->params().at(0);
        // The choice starts unset behind its placeholder; item 0 carries data "xxx".
        EXPECT_EQ(width.choice->placeholderText(), QString::fromUtf8("nevybráno"));
        EXPECT_EQ(width.choice->currentIndex(), -1);
        EXPECT_EQ(width.choice->itemData(0).toString(), QStringLiteral("xxx"));
        // The text parameter limits input to 10 characters.
        EXPECT_EQ(editor->params().at(1).edit->maxLength(), 10);
        EXPECT_EQ(editor->params().at(2).edit->placeholderText(), QString::fromUtf8("nezadáno"));
        // Every parameter row is in sight with its whole caption.
        QTest::qWait(20);
        for (const TfEditPart::Param &p : editor->params()) {
            const QRect row = inspector->visualItemRect(p.item);
            // visualItemRect is in viewport coordinates, so each row must lie wholly inside the
            // viewport.
            EXPECT_TRUE(inspector->viewport()->rect().contains(row)) << p.caption.toStdString() << " is out of sight";
            EXPECT_GE(inspector->columnWidth(0), inspector->fontMetrics().horizontalAdvance(p.caption)) << p.caption.toStdString();
        }

        // Closing afterwards without a double-click keeps the taken one.
        w<QToolButton>("edTypeBtn")->click();
        // Hiding without a double-click restores kKat, not the node selected in the popup.
        Tpart::partCatalogueSelect(tree, QStringLiteral("101001"));
        editor->categoryPopup()->hide();
        EXPECT_EQ(Tpart::partCataloguePath(tree), QString::fromUtf8(kKatPath));
        // NO cancels the new part, so openPartNew returns false and no row is written.
        w<QPushButton>("frmBtnNO")->click();
    });
    EXPECT_FALSE(editor->openPartNew());
    EXPECT_EQ(partCount(), 0);
}

TEST_F(EditPartTest, CancelledNewPartLeavesNoPhotoFolder)
{
    // A real JPEG file on disk, so fotoAddFiles can load it; adding it twice counts 2.
    const QString picture = env.path(QStringLiteral("foto.jpg"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.save(picture, "JPG"));
    QString folder;
    Dialogs::instance().pushDrive([&](QDialog *) {
        // The new part already has its pID before any save, and the photo folder is derived from
        // it.
        const QString id = app().tabVal->getValue(QStringLiteral("pID"));
        folder = Tpart::partFotoFolder(id);
        EXPECT_EQ(editor->fotoPage()->fotoAddFiles(false, {picture, picture}), 2);
        // Adding photos creates the folder before the part is saved.
        EXPECT_TRUE(QDir(folder).exists());
        w<QPushButton>("frmBtnNO")->click();
    });
    EXPECT_FALSE(editor->openPartNew());
    ASSERT_FALSE(folder.isEmpty());
    // Cancelling removes the folder and leaves no tPartsFoto rows.
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_EQ(partCount(), 0);
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT COUNT(*) FROM tPartsFoto")).toInt(), 0);
}

TEST_F(EditPartTest, NewPartWhoseRowIsRefusedStaysOpenAndWritesNoPhotoRows)
{
    const QString picture = env.path(QStringLiteral("foto.jpg"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(picture, "JPG"));
    // The database refuses the part's row, as a full disk or a lock would.
    ASSERT_TRUE(app().td->exec(QStringLiteral("CREATE TRIGGER refusePart BEFORE INSERT ON tParts "
                                              "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    bool openAfterFirstOk = false;
    int photoRowsAfterFirstOk = -1;
    Dialogs::instance().pushDrive([&](QDialog *dialog) {
        fillRequired();
        EXPECT_EQ(editor->fotoPage()->fotoAddFiles(false, {picture}), 1);
        w<QPushButton>("frmBtnOK")->click();
        // Read right after the failed OK: the dialog must still be shown and no photo row written.
        openAfterFirstOk = dialog->isVisible();
        photoRowsAfterFirstOk = app().td->scalar(QStringLiteral("SELECT COUNT(*) FROM tPartsFoto")).toInt();
        // Once the database takes rows again, the same OK stores the part with its photo.
        app().td->exec(QStringLiteral("DROP TRIGGER refusePart"));
        // Clicked again only if the dialog survived, so a closed dialog is never driven.
        if (openAfterFirstOk)
            w<QPushButton>("frmBtnOK")->click();
    });
    EXPECT_TRUE(editor->openPartNew());
    EXPECT_TRUE(openAfterFirstOk);
    EXPECT_EQ(photoRowsAfterFirstOk, 0);
    EXPECT_TRUE(messages().contains(app().ts->getText(QStringLiteral("fEditPart.txtPartNotInserted"))))
        << str(messages().join('\n'));
    const QString id = onlyPartId();
    // After the second OK the photo row belongs to the stored part.
    EXPECT_EQ(app().td->scalar(QStringLiteral("SELECT COUNT(*) FROM tPartsFoto WHERE fPID = ?"), {id}).toInt(), 1);
}

namespace {

// Counts the mouse presses that reach a widget.
class PressCounter : public QObject
{
public:
    int presses = 0;
    // Returns false so the event goes on to the widget; the counter only observes.
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The comparison adds 1 for a press and 0 for any other event.
        presses += event->type() == QEvent::MouseButtonPress;
        return false;
    }
};

} // namespace

TEST_F(EditPartTest, RightButtonIsDroppedOnTheFirstPageOnly)
{
    struct Case {
        const char *name;
        int page;
        Qt::MouseButton button;
        int reached;
    };
    // Right presses are swallowed only on the first page; a left press there, and a right press on
    // the photo page, both get through.
    const Case cases[] = {
        {"right on page 1", 0, Qt::RightButton, 0},
        {"left on page 1", 0, Qt::LeftButton, 1},
        {"right on the photo page", 1, Qt::RightButton, 1},
    };
    // The main window drops right buttons of its own while its news page is shown.
    qApp->removeEventFilter(app().ts->dictionary().window(QStringLiteral("fMain")));
    Dialogs::instance().pushDrive([&](QDialog *) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            w<QTabWidget>("mainPage")->setCurrentIndex(c.page);
            // Page 0 is probed through edNoteHidden, page 1 through the photo page itself.
            QWidget *target = c.page == 0 ? static_cast<QWidget *>(w<QLineEdit>("edNoteHidden")) : editor->fotoPage();
            PressCounter counter;
            target->installEventFilter(&counter);
            // sendEvent delivers synchronously, and filters on the application run before the
            // target's own filter, so a press dropped there leaves the count at 0.
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), target->mapToGlobal(QPointF(2, 2)), c.button,
                              c.button, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            // Removed before counter leaves scope, so the target keeps no pointer to it.
            target->removeEventFilter(&counter);
            EXPECT_EQ(counter.presses, c.reached);
        }
        w<QPushButton>("frmBtnNO")->click();
    });
    // The result is ignored; the drive cancels the part.
    editor->openPartNew();
    // Closed: the application's right button works again.
    PressCounter counter;
    // A widget outside the editor; with the editor closed, its handling of right presses must be
    // gone, so the press arrives.
    QWidget other;
    other.installEventFilter(&counter);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&other, &press);
    EXPECT_EQ(counter.presses, 1);
}
