// The vehicle editor driven headlessly: new vehicles of every type, the field
// mapping round trip, edits with and without the save question, duplicates,
// required fields, equipment flags, the make/model/type cascade, body groups,
// the VIN field, and the VIN check and price comparison against a local page.
#include "editorfixture.h"
#include "support/httpserver.h"
#include "support/testenv.h"

#include "core/app.h"
#include "core/td.h"
#include "core/ts.h"
#include "core/ttabval.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/webview.h"
#include "records/codebooklist.h"
#include "records/tcar.h"
#include "records/tfeditcar.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Same shape as the identifiers the editor creates: 'c' followed by 15 more characters, 16 in all.
const char *kCarId = "c260101120000001";

// A stored passenger car with every mapped column filled.
QMap<QString, QString> fullCar()
{
    // One character per equipment position, position p at index p - 1. A digit is either a tick or
    // a value, such as 6 airbags.
    QString acc(200, '0');
    acc[0] = '6'; // airbags: 6
    acc[1] = '1'; // ABS
    acc[2] = '1'; // ESP
    // Same layout for the state items: index 3 is position 4 and index 5 is position 6.
    QString state(80, '0');
    state[3] = '1'; // first owner
    state[5] = '2'; // state: very good
    // Every mapped column is filled, so a load-and-store round trip exposes any column whose value
    // changes on the way.
    return {
        {"cID", kCarId}, {"cUID", "D1"}, {"cType", "O"}, {"cTypeGrp", "TERENNI"}, {"cSign", "SKODA"},
        {"cSignID", "SKOD000160"}, {"cSignMod", "Octavia"}, {"cSignType", "Combi 2.0 TDI"}, {"cSignSke", "KO"},
        {"cDateMake", "03.2015"}, {"cDateTech", "05.2027"}, {"cDateEmis", "06.2027"}, {"cDoors", "5"},
        {"cSeats", "5"}, {"cKM", "185000"}, {"cKMT", "km"}, {"cKMV", "K"}, {"cCapacity", "1968"},
        {"cPower", "110"}, {"cPowerT", "kW"}, {"cPowerV", "K"}, {"cFuel", "N"}, {"cCons", "5.5"},
        {"cPrice", "289000"}, {"cPriceOld", "310000"}, {"cOperation", "270000"}, {"cPriceV", "CZK"},
        {"cPriceT", "Kč"}, {"cPriceTyp", "4"}, {"cPriceTypT", "T"}, {"cPriceDes", "k jednání"},
        {"cLeasBase", "289000"}, {"cLeasComp", "2"}, {"cLeasAko", "50000"}, {"cLeasAnn", "6500"},
        {"cLeasMon", "48"}, {"cAccessorie", acc}, {"cState", state}, {"cMagazine", "100000000000000"},
        {"cDescription", "Pěkný vůz, \"garážovaný\""}, {"cNoteHidden", "klíče v trezoru"}, {"cIdent", "1AB2345"},
        {"cVin", "TMBJJ7NE1F0123456"}, {"cVinCheck", "01.02.2026 10:00"}, {"cVinResult", "v pořádku"},
        {"cColor", "C0C0C0"}, {"cColorT", "stříbrná"}, {"cColorMet", "1"}, {"cOwnerName", "Jan Novák"},
        {"cOwnerTel", "603 123 456"}, {"sDateStop", "31.12.2026"}, {"wStateCar", "0"}, {"wStateImg", "0"},
        {"wID", "W123"},
    };
}

// The base SetUp runs first, then a fresh editor is created for each test.
class EditCarTest : public EditorTest<TfEditCar>
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        editor = std::make_unique<TfEditCar>();
    }
    // Clicks the button with that object name.
    void click(const char *name) const { w<QAbstractButton>(name)->click(); }

    // Inserts a row holding only cID, then writes each value through TtabVal and saves, so stored
    // rows take the same column conversions as saved records. A negative setValue result fails
    // naming the column.
    static void storeCar(const QMap<QString, QString> &values)
    {
        const QString id = values.value(QStringLiteral("cID"));
        ASSERT_TRUE(app().td->exec(QStringLiteral("INSERT INTO tCars (cID) VALUES (?)"), {id}));
        TtabVal b;
        ASSERT_EQ(b.loadRecord(TtabVal::Cars, id), 1);
        for (auto it = values.begin(); it != values.end(); ++it)
            EXPECT_GE(b.setValue(it.key(), it.value()), 0) << it.key().toStdString();
        ASSERT_EQ(b.saveRecord(id), 1);
    }
    // The column name cannot be a bound parameter, so it is pasted into the query; only literals
    // from this file are passed.
    static QString stored(const QString &id, const char *column)
    {
        return app().td->scalar(QStringLiteral("SELECT %1 FROM tCars WHERE cID = ?").arg(QLatin1String(column)), {id})
            .toString();
    }
    // Most tests start from an empty table, so counts before and after show exactly how many rows
    // a run added.
    static int carCount() { return app().td->scalar(QStringLiteral("SELECT COUNT(*) FROM tCars")).toInt(); }
};

// Keys that write the characters of text, one press each (also letters
// outside Latin-1, which QTest::keyClicks cannot type).
void type(QWidget *w, const QString &text)
{
    // Each character goes out as its own press and release with key code 0, so the widget sees
    // only the text, as with input from a keyboard layout.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Picks the first item of a list that has none selected.
void pickFirst(QComboBox *c)
{
    // An existing selection and an empty list are both left alone.
    if (c->currentIndex() < 0 && c->count() > 0)
        c->setCurrentIndex(0);
}

} // namespace

// A new vehicle of each type shows its caption, the doors field and the type-change button as the
// type requires. The model stays disabled until a make is chosen, and after OK the row holds the
// type's defaults.
TEST_F(EditCarTest, NewVehicleOfEveryTypeIsStoredWithItsDefaults)
{
    struct Case {
        const char *type;
        const char *group;
        const char *caption;
        bool doors;
        bool typeChange;
    };
    // Only motorcycles hide the doors field, and only "N" and "S" offer the type-change button.
    const Case cases[] = {
        {"O", "", "osobní", true, false},        {"N", "", "užitková", true, true},
        {"M", "", "motocykly", false, false},    {"B", "", "autobusy", true, false},
        {"W", "", "obytné", true, false},        {"P", "", "přívěsy", true, false},
        {"L", "", "lodě", true, false},          {"A", "", "letadla", true, false},
        {"S", "ZTR", "stroje - Zemědělská technika - Traktory", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // Reset per case so that messages() holds only this run's messages.
        Dialogs::instance().reset();
        const int before = carCount();
        Dialogs::instance().pushDrive([&](QDialog *) {
            EXPECT_EQ(w<QLabel>("edTypeLabel")->text(), QString::fromUtf8(c.caption));
            EXPECT_EQ(w<QComboBox>("edDoor")->isVisibleTo(editor.get()), c.doors);
            EXPECT_EQ(w<QPushButton>("edCarTypeChangeBtn")->isVisibleTo(editor.get()), c.typeChange);
            EXPECT_FALSE(w<QComboBox>("edSignMod")->isEnabled());
            auto *make = w<QComboBox>("edSign");
            ASSERT_GT(make->count(), 0);
            make->setCurrentIndex(0);
            auto *model = w<QComboBox>("edSignMod");
            EXPECT_TRUE(model->isEnabled()); // a make was chosen
            // The first listed model is picked when the list is not editable; an empty or editable
            // list gets a typed name instead.
            if (model->count() > 0 && !model->isEditable())
                model->setCurrentIndex(0);
            else
                model->setEditText(QStringLiteral("Vlastní model"));
            auto *body = w<QComboBox>("edSkel");
            // Takes the first body whose codebook text in column 2 is not "1", the flag set on
            // group headings, which cannot be saved; the loop stops once an index is selected.
            for (int i = 0; i < body->count() && body->currentIndex() < 0; ++i)
                if (codebookItemText(body, i, 2) != QLatin1String("1"))
                    body->setCurrentIndex(i);
            w<QComboBox>("edColor")->setCurrentIndex(0);
            pickFirst(w<QComboBox>("edSpeed"));
            w<QLineEdit>("edKM")->setText(QStringLiteral("1200"));
            click("frmBtnOK");
        });
        EXPECT_TRUE(editor->newCarOfType(QString::fromLatin1(c.type), QString::fromLatin1(c.group)));
        EXPECT_TRUE(messages().isEmpty()) << messages().join('\n').toStdString();
        ASSERT_EQ(carCount(), before + 1);
        // Rows from earlier cases stay in the table, but each case uses a different type, so the
        // query finds this case's row.
        const QString id = app().td->scalar(QStringLiteral("SELECT cID FROM tCars WHERE cType = ?"), {c.type}).toString();
        EXPECT_TRUE(id.startsWith('c') && id.size() == 16) << id.toStdString();
        EXPECT_EQ(stored(id, "wStateCar"), QStringLiteral("1"));
        EXPECT_EQ(stored(id, "sState"), QStringLiteral("1"));
        EXPECT_EQ(stored(id, "sSrc"), QStringLiteral("R"));
        EXPECT_EQ(stored(id, "cMagazine"), QString(15, '0')); // no advertising room (inzCarsMax 0)
        EXPECT_EQ(stored(id, "cKM"), QStringLiteral("1200"));
        EXPECT_EQ(stored(id, "cAccessorie"), QString(200, '0'));
        EXPECT_EQ(stored(id, "cState"), QString(80, '0'));
        // Doors default to 4, and to 2 for the type that hides the field.
        EXPECT_EQ(stored(id, "cDoors"), QLatin1String(c.doors ? "4" : "2"));
        EXPECT_EQ(stored(id, "cPriceV"), QStringLiteral("CZK"));
        EXPECT_EQ(stored(id, "cPowerV"), QStringLiteral("K"));
        EXPECT_EQ(stored(id, "cFuel"), QStringLiteral("B"));
        // The date of make defaults to the current month as "MM.yyyy".
        EXPECT_EQ(stored(id, "cDateMake"), QDate::currentDate().toString(QStringLiteral("MM.yyyy")));
        EXPECT_FALSE(stored(id, "sDateIn").isEmpty());
    }
}

// A fully filled car is loaded, shown, stored back into the grid and left. No column may be
// flagged as changed, so no save question is asked and no edit date is written.
TEST_F(EditCarTest, LoadThenStoreGivesBackEveryMappedColumn)
{
    storeCar(fullCar());
    Dialogs::instance().pushDrive([&](QDialog *) {
        // What the controls show for each kind of field.
        EXPECT_EQ(w<QComboBox>("edSign")->currentText(), QStringLiteral("Škoda"));
        EXPECT_EQ(w<QComboBox>("edSignMod")->currentText(), QStringLiteral("Octavia"));
        EXPECT_FALSE(w<QComboBox>("edSignMod")->isEditable());
        EXPECT_EQ(w<QComboBox>("edSignTyp")->currentText(), QStringLiteral("Combi 2.0 TDI"));
        EXPECT_EQ(w<QComboBox>("edColor")->currentText(), QStringLiteral("stříbrná"));
        // Prices are shown grouped with non-breaking spaces: 289000 becomes "289 000".
        EXPECT_EQ(w<QLineEdit>("edPrice")->text(), QStringLiteral("289\u00a0000"));
        EXPECT_TRUE(w<QCheckBox>("edPriceDPH")->isChecked());
        // The leasing panel is shown for payment code 4; payment code 0 hides it (see
        // CombosCheckboxesAndDescriptionStoreValueAndText).
        EXPECT_FALSE(w<QWidget>("edLeasPanel")->isHidden());
        EXPECT_EQ(w<QComboBox>("edPriceDes")->currentText(), QStringLiteral("k jednání"));
        const auto &acc = editor->equipmentItems(0);
        int ticked = 0;
        for (const EquipmentItem &i : acc)
            ticked += i.ticked;
        // Three ticks come from fullCar: airbags, ABS and ESP.
        EXPECT_EQ(ticked, 3);
        editor->carFieldsStore();
        TtabVal *tv = app().tabVal;
        // Storing the untouched controls must flag no column starting with "c".
        EXPECT_EQ(tv->countChanged(QStringLiteral("c")), 0);
        QStringList changed;
        for (int i = 0; i < tv->entryCount(); ++i)
            if (tv->cell(i, TtabVal::ColChanged) == QLatin1String("X"))
                changed << tv->cell(i, TtabVal::ColName) + '=' + tv->cell(i, TtabVal::ColNew) + " (was " +
                               tv->cell(i, TtabVal::ColLoaded) + ')';
        EXPECT_TRUE(changed.isEmpty()) << changed.join('\n').toStdString();
        // wStateCar reads "2" after the store even though the changed-entry scan above found
        // nothing flagged.
        EXPECT_EQ(tv->getValue(QStringLiteral("wStateCar")), QStringLiteral("2")); // the portal knows it
        click("frmBtnOK");
    });
    // editCar returns false when nothing was saved.
    EXPECT_FALSE(editor->editCar(QString::fromLatin1(kCarId)));
    EXPECT_TRUE(messages().isEmpty()) << "no change, no question";
    EXPECT_TRUE(stored(kCarId, "sDateEdit").isEmpty());
}

// One field is edited on a fresh copy per case and saved after answering the question with OK.
// Negative numbers lose their sign, grouped digits lose their blanks, empty numbers become "0", an
// empty date stays empty and a decimal comma becomes a point.
TEST_F(EditCarTest, EditedFieldsAreStoredAsTheMappingSays)
{
    struct Case {
        const char *control;
        const char *input;
        const char *column;
        const char *stored;
    };
    const Case cases[] = {
        {"edPrice", "-3500", "cPrice", "3500"},
        {"edPriceOld", "1 250 000", "cPriceOld", "1250000"},
        {"edPriceDea", "", "cOperation", "0"},
        {"edKM", "-12", "cKM", "12"},
        {"edPower", "", "cPower", "0"},
        {"edSeat", "", "cSeats", "0"},
        {"edCons", "", "cCons", "0"},
        {"edCons", "6,4", "cCons", "6.4"},
        {"edLeasPoc", "", "cLeasMon", "0"},
        {"edLeasBase", "", "cLeasBase", "0"},
        {"edSTK", "", "cDateTech", ""},
        {"edEmise", "07.2028", "cDateEmis", "07.2028"},
        {"edRok", "11.2016", "cDateMake", "11.2016"},
        {"edSPZ", "2AB 0001", "cIdent", "2AB 0001"},
        {"edNoteHidden", "klíče u vedoucího", "cNoteHidden", "klíče u vedoucího"},
        {"edInzerentName", "Petr Malý", "cOwnerName", "Petr Malý"},
        {"edInzerentTel", "777 000 111", "cOwnerTel", "777 000 111"},
        {"edVin", "WVWZZZ1KZ8W000001", "cVin", "WVWZZZ1KZ8W000001"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        QMap<QString, QString> car = fullCar();
        // A 5-digit counter after an 11-character prefix gives 16-character identifiers; n = 1
        // gives "c260101120000001".
        const QString id = QStringLiteral("c2601011200%1").arg(++n, 5, 10, QLatin1Char('0'));
        car[QStringLiteral("cID")] = id;
        storeCar(car);
        Dialogs::instance().reset();
        Dialogs::instance().pushDrive([&](QDialog *) {
            w<QLineEdit>(c.control)->setText(QString::fromUtf8(c.input));
            click("frmBtnOK");
        });
        Dialogs::instance().pushResult(1); // the save question: OK
        EXPECT_TRUE(editor->editCar(id));
        // Exactly one message, the save question, is expected.
        ASSERT_EQ(messages().size(), 1);
        EXPECT_EQ(stored(id, c.column), QString::fromUtf8(c.stored));
        EXPECT_EQ(stored(id, "wStateCar"), QStringLiteral("2")); // the portal knows it
        EXPECT_EQ(stored(id, "sSrc"), QStringLiteral("R"));
        EXPECT_FALSE(stored(id, "sDateEdit").isEmpty());
        // An edit leaves the advertising flags as they were loaded.
        EXPECT_EQ(stored(id, "cMagazine"), car.value(QStringLiteral("cMagazine")));
    }
}

TEST_F(EditCarTest, NumbersTypedTheCzechWayComeBackTheSame)
{
    // Typed with plain or non-breaking blanks and a decimal comma; shown again
    // grouped with a non-breaking space, the comma kept, whatever the system's
    // regional settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        const char *control;
        const char *typed;
        const char *column;
        const char *stored;
        const char *shown; // "_" is the non-breaking space
    };
    // Each case stores digits with a decimal point and shows them again the Czech way: "6.4" typed
    // shows as "6,4", and "365 000" is stored as "365000" and shown as "365_000".
    const Case cases[] = {
        {"edCons", "5,2", "cCons", "5.2", "5,2"},
        {"edCons", "6.4", "cCons", "6.4", "6,4"},
        {"edKM", "365 000", "cKM", "365000", "365_000"},
        {"edKM", "87\u00a0500", "cKM", "87500", "87_500"},
        {"edPrice", "449 900", "cPrice", "449900", "449_900"},
        {"edLeasAko", "1 250 000", "cLeasAko", "1250000", "1_250_000"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control + std::string(" ") + c.typed);
        QMap<QString, QString> car = fullCar();
        const QString id = QStringLiteral("c2601011300%1").arg(++n, 5, 10, QLatin1Char('0'));
        car[QStringLiteral("cID")] = id;
        storeCar(car);
        const QString typed = QString::fromUtf8(c.typed);
        Dialogs::instance().reset();
        Dialogs::instance().pushDrive([&](QDialog *) {
            w<QLineEdit>(c.control)->setText(typed);
            click("frmBtnOK");
        });
        Dialogs::instance().pushResult(1);
        EXPECT_TRUE(editor->editCar(id));
        EXPECT_EQ(stored(id, c.column), QString::fromUtf8(c.stored));

        // The second opening only reads the field and leaves with the No button, so nothing is
        // written.
        QString shown;
        Dialogs::instance().pushDrive([&](QDialog *) {
            shown = w<QLineEdit>(c.control)->text();
            click("frmBtnNO");
        });
        editor->editCar(id);
        // '_' in the table stands for U+00A0 and is replaced before comparing.
        EXPECT_EQ(shown, QString::fromUtf8(c.shown).replace(u'_', QChar(0x00A0)));
    }
    QLocale::setDefault(QLocale::c());
}

// Combos store their code together with the codebook text, for example colour "000000" with
// "černá". Payment code 0 hides the leasing panel and leaves an empty type text. Clearing the VAT
// box disables the price type, and description lines are joined with a space.
TEST_F(EditCarTest, CombosCheckboxesAndDescriptionStoreValueAndText)
{
    storeCar(fullCar());
    Dialogs::instance().pushDrive([&](QDialog *) {
        codebookSelect(w<QComboBox>("edColor"), QStringLiteral("000000"), 1);
        w<QCheckBox>("edMet")->setChecked(false);
        codebookSelect(w<QComboBox>("edCurrency"), QStringLiteral("EUR"), 1);
        codebookSelect(w<QComboBox>("edPayment"), QStringLiteral("0"), 1);
        EXPECT_TRUE(w<QWidget>("edLeasPanel")->isHidden());
        w<QCheckBox>("edPriceDPH")->setChecked(false);
        EXPECT_FALSE(w<QComboBox>("edPriceType")->isEnabled());
        w<QPlainTextEdit>("edDodatVybava")->setPlainText(QStringLiteral("řádek 1\nřádek 2"));
        click("frmBtnOK");
    });
    Dialogs::instance().pushResult(1);
    EXPECT_TRUE(editor->editCar(QString::fromLatin1(kCarId)));
    const QString id = QString::fromLatin1(kCarId);
    EXPECT_EQ(stored(id, "cColor"), QStringLiteral("000000"));
    EXPECT_EQ(stored(id, "cColorT"), QStringLiteral("černá"));
    EXPECT_EQ(stored(id, "cColorMet"), QStringLiteral("0"));
    EXPECT_EQ(stored(id, "cPriceV"), QStringLiteral("EUR"));
    EXPECT_EQ(stored(id, "cPriceT"), QStringLiteral("EUR"));
    EXPECT_EQ(stored(id, "cPriceTyp"), QStringLiteral("0"));
    EXPECT_EQ(stored(id, "cPriceTypT"), QString());
    EXPECT_EQ(stored(id, "cDescription"), QStringLiteral("řádek 1 řádek 2"));
}

TEST_F(EditCarTest, AnsweringNoToTheSaveQuestionWritesNothing)
{
    storeCar(fullCar());
    Dialogs::instance().pushDrive([&](QDialog *) {
        w<QLineEdit>("edPrice")->setText(QStringLiteral("1"));
        click("frmBtnOK");
    });
    // 2 answers the save question with No: editCar returns false and the price stays at 289000.
    Dialogs::instance().pushResult(2);
    EXPECT_FALSE(editor->editCar(QString::fromLatin1(kCarId)));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(stored(kCarId, "cPrice"), QStringLiteral("289000"));
    EXPECT_TRUE(stored(kCarId, "sDateEdit").isEmpty());
}

// A new car with its date, doors and kilometres cleared, and no make, model, body or colour
// chosen, is refused at OK. The window stays open, and the one message lists all seven names in
// fixed order after the intro text.
TEST_F(EditCarTest, MissingRequiredFieldsKeepTheWindowOpen)
{
    bool stillOpen = false;
    Dialogs::instance().pushDrive([&](QDialog *dialog) {
        w<QLineEdit>("edRok")->setText(QString());
        w<QComboBox>("edDoor")->setCurrentIndex(-1);
        w<QLineEdit>("edKM")->setText(QString());
        click("frmBtnOK");
        stillOpen = dialog->isVisible();
        click("frmBtnNO");
    });
    EXPECT_FALSE(editor->newCarOfType(QStringLiteral("O"), QString()));
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(messages().size(), 1);
    TS *ts = app().ts;
    QStringList names;
    for (const char *k : {"mCar.CarSign", "mCar.CarModel", "mCar.CarSkeleton", "mCar.CarDateMake", "mCar.CarDoors",
                          "mCar.CarColor", "mCar.CarKM"})
        names << ts->getText(QString::fromLatin1(k));
    // Intro text, a blank line, the names joined by ", ", then a newline and two spaces.
    const QString want = ts->getText(QStringLiteral("mInfo.EditNoDataFill")) + "\n\n" + names.join(", ") + "\n  ";
    EXPECT_EQ(messages().first().toStdString(), want.toStdString());
    EXPECT_EQ(carCount(), 0);
}

TEST_F(EditCarTest, BodyGroupHeadingCannotBeSaved)
{
    // A body row with skeIsGrp '1' is a group heading; it is added for type "O" so the editor can
    // offer it.
    ASSERT_TRUE(app().td->exec(QStringLiteral("INSERT INTO cCarSk (skeValue, skeName, skeTyp, skeIsGrp, skeIsChild, skeOrd) "
                                              "VALUES ('TGR', 'Skupina', 'O', '1', '0', 0)")));
    Dialogs::instance().pushDrive([&](QDialog *dialog) {
        // The heading is found by its code in column 1 and must be listed.
        ASSERT_GE(codebookSelect(w<QComboBox>("edSkel"), QStringLiteral("TGR"), 1), 0);
        w<QComboBox>("edSign")->setCurrentIndex(0);
        w<QComboBox>("edSignTyp")->setEditText(QStringLiteral("X"));
        w<QComboBox>("edColor")->setCurrentIndex(0);
        click("frmBtnOK");
        EXPECT_TRUE(dialog->isVisible());
        click("frmBtnNO");
    });
    editor->newCarOfType(QStringLiteral("O"), QString());
    ASSERT_EQ(messages().size(), 1);
    // Selecting the heading is the only reason for refusal; everything else required is filled.
    EXPECT_EQ(messages().first(), app().ts->getText(QStringLiteral("mInfo.EditSkeletGrp")));
    EXPECT_EQ(carCount(), 0);
}

// For a special group the body list holds exactly that group's bodies, with none preselected. Both
// lists are sorted before comparing, so the order does not count.
TEST_F(EditCarTest, BodyListOfAGroupHoldsOnlyItsBodies)
{
    struct Case {
        const char *type;
        const char *group;
        QStringList bodies;
    };
    const Case cases[] = {
        {"S", "ZTR", {"TRK", "TRP", "TRM", "TRV"}},
        {"S", "SJE", {"JEM", "JEV", "JEP"}},
    };
    for (const Case &c : cases) {
        Dialogs::instance().pushDrive([&](QDialog *) {
            auto *body = w<QComboBox>("edSkel");
            QStringList got;
            for (int i = 0; i < body->count(); ++i)
                got << codebookItemText(body, i, 1);
            got.sort();
            QStringList want = c.bodies;
            want.sort();
            EXPECT_EQ(got, want) << c.group;
            EXPECT_EQ(body->currentIndex(), -1);
            click("frmBtnNO");
        });
        editor->newCarOfType(QString::fromLatin1(c.type), QString::fromLatin1(c.group));
    }
}

// A duplicate gets a new 16-character identifier, loses the portal ID and restarts the portal
// states at 1 and 0. Prices, flags and the make's ID are copied.
TEST_F(EditCarTest, DuplicateIsANewVehicleWithoutPortalIdentity)
{
    storeCar(fullCar());
    Dialogs::instance().pushDrive([&](QDialog *) { click("frmBtnOK"); });
    EXPECT_TRUE(editor->duplicateCar(QString::fromLatin1(kCarId)));
    ASSERT_EQ(carCount(), 2);
    const QString id =
        app().td->scalar(QStringLiteral("SELECT cID FROM tCars WHERE cID <> ?"), {QString::fromLatin1(kCarId)}).toString();
    EXPECT_EQ(id.size(), 16);
    EXPECT_TRUE(stored(id, "wID").isEmpty());
    EXPECT_EQ(stored(id, "wStateCar"), QStringLiteral("1"));
    EXPECT_EQ(stored(id, "wStateImg"), QStringLiteral("0"));
    EXPECT_EQ(stored(id, "cPrice"), QStringLiteral("289000"));
    EXPECT_EQ(stored(id, "cAccessorie"), stored(kCarId, "cAccessorie"));
    EXPECT_EQ(stored(id, "cSignID"), QStringLiteral("SKOD000160"));
}

TEST_F(EditCarTest, NewVehicleIsAdvertisedOnThePortalWhileThereIsRoom)
{
    // With 3 of 10 advertising places used there is room, so the first advertising flag is set to
    // "1"; the defaults test with inzCarsMax 0 gets all zeros.
    app().ts->setSpec(QStringLiteral("inzCars"), QStringLiteral("3"));
    app().ts->setSpec(QStringLiteral("inzCarsMax"), QStringLiteral("10"));
    Dialogs::instance().pushDrive([&](QDialog *) {
        w<QComboBox>("edSign")->setCurrentIndex(0);
        w<QComboBox>("edSignMod")->setCurrentIndex(0);
        w<QComboBox>("edSkel")->setCurrentIndex(0);
        w<QComboBox>("edColor")->setCurrentIndex(0);
        click("frmBtnOK");
    });
    EXPECT_TRUE(editor->newCarOfType(QStringLiteral("O"), QString()));
    const QString id = app().td->scalar(QStringLiteral("SELECT cID FROM tCars")).toString();
    EXPECT_EQ(stored(id, "cMagazine"), QStringLiteral("1") + QString(14, '0'));
}

// Ticks and values on the equipment grid turn into digits at index position - 1. Unticking ABS
// (index 1) and the airbags (index 0) clears them. ESP at index 2 stays "1", tyre pressure at
// position 10 sets index 9, and choosing value 2 for position 19 stores '4' at index 18.
TEST_F(EditCarTest, EquipmentTicksAndValuesMakeTheFlagStrings)
{
    storeCar(fullCar());
    Dialogs::instance().pushDrive([&](QDialog *) {
        const auto &items = editor->equipmentItems(0);
        // Maps an equipment position to its row in the grid, or -1 when the position is not
        // listed.
        auto rowOf = [&items](int pos) {
            for (int i = 0; i < items.size(); ++i)
                if (items[i].pos == pos)
                    return i;
            return -1;
        };
        editor->equipmentTick(0, rowOf(2), false);  // ABS off
        editor->equipmentTick(0, rowOf(10), true);  // tyre pressure on
        editor->equipmentTick(0, rowOf(1), false);  // airbags unticked: their value stays in the grid
        EXPECT_FALSE(items[rowOf(1)].valueText.isEmpty());
        const int drive = rowOf(19);
        editor->equipmentTick(0, drive, true); // a valued item is not ticked by its box alone
        EXPECT_FALSE(items[drive].ticked);
        const auto values = editor->equipmentValues(0, drive);
        ASSERT_GE(values.size(), 3);
        editor->equipmentValueChoose(0, drive, 2); // 4x4
        EXPECT_TRUE(items[drive].ticked);
        click("frmBtnOK");
    });
    Dialogs::instance().pushResult(1);
    EXPECT_TRUE(editor->editCar(QString::fromLatin1(kCarId)));
    QString want(200, '0');
    want[2] = '1';
    want[9] = '1';
    want[18] = '4';
    EXPECT_EQ(stored(kCarId, "cAccessorie"), want);
    // Only grid 0 was touched, so the state string is stored exactly as loaded.
    EXPECT_EQ(stored(kCarId, "cState"), fullCar().value(QStringLiteral("cState")));
}

TEST_F(EditCarTest, ShortStateStringLeavesLaterItemsUnticked)
{
    QMap<QString, QString> car = fullCar();
    car[QStringLiteral("cState")] = QStringLiteral("1001");
    storeCar(car);
    Dialogs::instance().pushDrive([&](QDialog *) {
        for (const EquipmentItem &i : editor->equipmentItems(1))
            EXPECT_EQ(i.ticked, i.pos == 1 || i.pos == 4) << i.pos;
        click("frmBtnNO");
    });
    editor->editCar(QString::fromLatin1(kCarId));
}

TEST_F(EditCarTest, ModelTypedByHandIsKeptAsFreeText)
{
    QMap<QString, QString> car = fullCar();
    // With the portal ID emptied, the car counts as never sent, which the stored wStateCar "1"
    // confirms.
    car[QStringLiteral("wID")] = QString();
    storeCar(car);
    Dialogs::instance().pushDrive([&](QDialog *) {
        // Answers the question the add button asks, which makes the model editable.
        Dialogs::instance().pushResult(1); // "write it yourself"
        click("edSignModBtnAdd");
        auto *model = w<QComboBox>("edSignMod");
        EXPECT_TRUE(model->isEditable());
        model->setEditText(QStringLiteral("Octavia Tour"));
        click("frmBtnOK");
    });
    Dialogs::instance().pushResult(1);
    EXPECT_TRUE(editor->editCar(QString::fromLatin1(kCarId)));
    EXPECT_EQ(stored(kCarId, "cSignMod"), QStringLiteral("Octavia Tour"));
    // A hand-typed model clears the make-model ID.
    EXPECT_TRUE(stored(kCarId, "cSignID").isEmpty());
    EXPECT_EQ(stored(kCarId, "wStateCar"), QStringLiteral("1")); // never sent

    Dialogs::instance().reset();
    // Reopened, the combo is still editable and shows the typed name, so free text survives a
    // round trip.
    Dialogs::instance().pushDrive([&](QDialog *) {
        auto *model = w<QComboBox>("edSignMod");
        EXPECT_TRUE(model->isEditable());
        EXPECT_EQ(model->currentText(), QStringLiteral("Octavia Tour"));
        click("frmBtnNO");
    });
    editor->editCar(QString::fromLatin1(kCarId));
}

TEST_F(EditCarTest, ModelTypeEntriesFollowTheVehicleTypeAndPickTheBody)
{
    // Each entry of cmModelList is "name|types|body", separated by ';'. An entry is listed when
    // the vehicle type letter appears in its second field, so "O" lists "1.6 TDI" (OM) and "V8"
    // (O), and "N" lists only "2.0 TDI".
    ASSERT_TRUE(app().td->exec(
        QStringLiteral("INSERT INTO cCarMod (cmID, cmSignID, cmModelName, cmLevel, cmType, cmIsGrp, cmIsChild, "
                       "cmModelGrp, cmModelList) VALUES (?, ?, ?, 1, ?, '0', '0', ?, ?)"),
        {"SKOD999999", "SKODA", "Testmodel", "ONM", "TESTMODEL", "1.6 TDI|OM|HB;2.0 TDI|N|DSK;V8|O"}));
    struct Case {
        const char *type;
        QStringList entries;
    };
    const Case cases[] = {{"O", {"1.6 TDI", "V8"}}, {"N", {"2.0 TDI"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        Dialogs::instance().pushDrive([&](QDialog *) {
            codebookSelect(w<QComboBox>("edSign"), QStringLiteral("SKODA"), 1);
            auto *model = w<QComboBox>("edSignMod");
            ASSERT_GE(codebookSelect(model, QStringLiteral("Testmodel"), 0), 0);
            editor->typeListFill();
            auto *typ = w<QComboBox>("edSignTyp");
            QStringList got;
            for (int i = 0; i < typ->count(); ++i)
                got << typ->itemText(i);
            EXPECT_EQ(got, c.entries);
            if (QLatin1String(c.type) == QLatin1String("O")) {
                typ->setCurrentIndex(0);
                // Picking "1.6 TDI" under type "O" selects its body "HB".
                editor->typeEntryPicked(0);
                EXPECT_EQ(codebookText(w<QComboBox>("edSkel"), 1), QStringLiteral("HB"));
            }
            click("frmBtnNO");
        });
        editor->newCarOfType(QString::fromLatin1(c.type), QString());
    }
}

TEST_F(EditCarTest, VinFieldTakesOnlyLettersAndDigitsInUpperCase)
{
    app().ts->setSetting(QStringLiteral("pageVin"), QStringLiteral("/vin.php"));
    Dialogs::instance().pushDrive([&](QDialog *) {
        auto *vin = w<QLineEdit>("edVin");
        // With a VIN page set the check button is present, but it stays disabled while the field
        // is empty.
        EXPECT_FALSE(w<QPushButton>("edVinBtnCheck")->isHidden());
        EXPECT_FALSE(w<QPushButton>("edVinBtnCheck")->isEnabled());
        vin->setFocus();
        // Blanks, dashes and dots are dropped and letters upper-cased, so 19 typed characters
        // leave 16: "TMBJJ7NE1F012345".
        QTest::keyClicks(vin, QStringLiteral("tmb jj-7.ne1f012345"));
        EXPECT_EQ(vin->text(), QStringLiteral("TMBJJ7NE1F012345"));
        EXPECT_TRUE(w<QPushButton>("edVinBtnCheck")->isEnabled());
        const QColor white = vin->palette().color(QPalette::Base);
        QTest::keyClicks(vin, QStringLiteral("6"));
        // At exactly 17 characters the background changes; at 16 and, after backspace and "67", at
        // 18 it is white.
        EXPECT_NE(vin->palette().color(QPalette::Base), white) << "17 characters are highlighted";
        QTest::keyClick(vin, Qt::Key_Backspace);
        EXPECT_EQ(vin->text().size(), 16);
        QTest::keyClicks(vin, QStringLiteral("67"));
        EXPECT_EQ(vin->palette().color(QPalette::Base), QColor(Qt::white)) << "18 characters are not";
        click("frmBtnNO");
    });
    editor->newCarOfType(QStringLiteral("O"), QString());
}

TEST_F(EditCarTest, VinCheckPostsToThePageAndStoresTheResult)
{
    TestHttpServer server;
    server.on(QStringLiteral("/vin.php"), [](const TestHttpServer::Request &) {
        return TestHttpServer::html("<html><body><h1>VIN</h1><p>**VINRESULT**Vozidlo není hlášeno jako odcizené"
                                    "**VINRESULTEND**</p></body></html>");
    });
    ASSERT_TRUE(server.start());
    // The page path from the setting is appended to this server address.
    app().ts->setSpec(QStringLiteral("comServer"), QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    app().ts->setSetting(QStringLiteral("pageVin"), QStringLiteral("/vin.php"));
    // A parameter maps a form name to a column. The empty cIdent sends nothing, so the body
    // continues from make straight to ts.
    app().ts->setSetting(QStringLiteral("pageVinPar"), QStringLiteral("vin=cVin,make=cSign,empty=cIdent"));
    QMap<QString, QString> car = fullCar();
    car[QStringLiteral("cIdent")] = QString();
    car[QStringLiteral("cVinCheck")] = QString();
    car[QStringLiteral("cVinResult")] = QString();
    storeCar(car);
    Dialogs::instance().pushDrive([&](QDialog *) {
        // Queued inside the drive, just before the click, for the page window that the check
        // opens.
        Dialogs::instance().pushResult(QDialog::Accepted); // the page window: OK
        click("edVinBtnCheck");
        // The result is the text between the **VINRESULT** and **VINRESULTEND** markers, and the
        // check time is stamped as "dd.MM.yyyy HH:mm".
        EXPECT_EQ(w<QLineEdit>("edVinResult")->text().toStdString(), "Vozidlo není hlášeno jako odcizené");
        EXPECT_TRUE(QDateTime::fromString(w<QLineEdit>("edVinCheck")->text(), QStringLiteral("dd.MM.yyyy HH:mm")).isValid());
        click("frmBtnOK");
    });
    Dialogs::instance().pushResult(1);
    EXPECT_TRUE(editor->editCar(QString::fromLatin1(kCarId)));
    const QList<TestHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, QByteArray("POST"));
    EXPECT_EQ(requests[0].path, QStringLiteral("/vin.php"));
    EXPECT_EQ(requests[0].contentType(), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_TRUE(requests[0].body.startsWith("vin=TMBJJ7NE1F0123456&make=SKODA&ts=")) << requests[0].body.toStdString();
    EXPECT_EQ(stored(kCarId, "cVinResult").toStdString(), "Vozidlo není hlášeno jako odcizené");
    EXPECT_FALSE(stored(kCarId, "cVinCheck").isEmpty());
}

TEST_F(EditCarTest, VinCheckWithoutVinOnlyExplains)
{
    app().ts->setSetting(QStringLiteral("pageVin"), QStringLiteral("/vin.php"));
    int posts = 0;
    // Stands in for the page call and counts calls; it must never run without a VIN.
    editor->vinPage = [&posts](const QString &, const QString &, QString *) { return ++posts > 0; };
    Dialogs::instance().pushDrive([&](QDialog *) {
        editor->vinCheck();
        click("frmBtnNO");
    });
    editor->newCarOfType(QStringLiteral("O"), QString());
    EXPECT_EQ(posts, 0);
    ASSERT_EQ(messages().size(), 1);
    // The only message is the explanation text.
    EXPECT_EQ(messages().first(), app().ts->getText(QStringLiteral("fEditCar.txtVinCheck")));
}

TEST_F(EditCarTest, MonthYearFieldsRejectBadInputOnSave)
{
    storeCar(fullCar());
    Dialogs::instance().pushDrive([&](QDialog *dialog) {
        auto *stk = w<QLineEdit>("edSTK");
        stk->setFocus();
        // Month 0 is refused when saving: the window stays open, the message names the range "(1 -
        // 12)", and the stored date stays "05.2027".
        stk->setText(QStringLiteral("00.2027"));
        click("frmBtnOK");
        EXPECT_TRUE(dialog->isVisible());
        click("frmBtnNO");
    });
    EXPECT_FALSE(editor->editCar(QString::fromLatin1(kCarId)));
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_TRUE(messages().first().contains(QStringLiteral("(1 - 12)"))) << messages().first().toStdString();
    EXPECT_EQ(stored(kCarId, "cDateTech"), QStringLiteral("05.2027"));
}

TEST_F(EditCarTest, StoredYearAloneShowsAsMonthZero)
{
    QMap<QString, QString> car = fullCar();
    // A stored year alone is shown as "00.2004", and monthYearCheck accepts that field as shown,
    // with no message on leaving.
    car[QStringLiteral("cDateMake")] = QStringLiteral("2004");
    storeCar(car);
    Dialogs::instance().pushDrive([&](QDialog *) {
        EXPECT_EQ(w<QLineEdit>("edRok")->text(), QStringLiteral("00.2004"));
        EXPECT_TRUE(editor->monthYearCheck(w<QLineEdit>("edRok")));
        click("frmBtnNO");
    });
    editor->editCar(QString::fromLatin1(kCarId));
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(EditCarTest, CodebookListsAreReadOnceAcrossOpenings)
{
    storeCar(fullCar());
    Dialogs::instance().pushDrive([&](QDialog *) { click("frmBtnNO"); });
    editor->editCar(QString::fromLatin1(kCarId));
    // The count after the first opening is the baseline; three more openings must not add a single
    // codebook query.
    const int first = codebook::queriesRun();
    for (int i = 0; i < 3; ++i) {
        Dialogs::instance().pushDrive([&](QDialog *) { click("frmBtnNO"); });
        editor->editCar(QString::fromLatin1(kCarId));
    }
    EXPECT_EQ(codebook::queriesRun(), first);
}

TEST_F(EditCarTest, TypeChangeRefillsBodiesUnitsAndTypeGroups)
{
    QMap<QString, QString> car = fullCar();
    car[QStringLiteral("cType")] = QStringLiteral("N");
    car[QStringLiteral("cTypeGrp")] = QStringLiteral("NAKLADNI");
    car[QStringLiteral("cSignSke")] = QStringLiteral("SKL");
    car[QStringLiteral("cKMV")] = QStringLiteral("H");
    storeCar(car);
    // Replaces the wizard and returns "S"/"SJE" directly, so the test drives only the editor's
    // reaction.
    editor->typeChangeWizard = [](QString *type, QString *group) {
        *type = QStringLiteral("S");
        *group = QStringLiteral("SJE");
        return true;
    };
    Dialogs::instance().pushDrive([&](QDialog *) {
        EXPECT_FALSE(w<QPushButton>("edCarTypeChangeBtn")->isHidden());
        click("edCarTypeChangeBtn");
        // The type change refills the caption, sets cType in the grid and clears the body. It
        // keeps the speed unit "H" and lists type group "SZ".
        EXPECT_EQ(w<QLabel>("edTypeLabel")->text(), QStringLiteral("stroje - Stavební technika - Jeřáby"));
        EXPECT_EQ(app().tabVal->getValue(QStringLiteral("cType")), QStringLiteral("S"));
        EXPECT_EQ(w<QComboBox>("edSkel")->currentIndex(), -1);
        EXPECT_EQ(codebookText(w<QComboBox>("edSpeed"), 1), QStringLiteral("H")); // still listed for machines
        EXPECT_EQ(codebookText(w<QComboBox>("edTypeGrp"), 1), QStringLiteral("SZ"));
        codebookSelect(w<QComboBox>("edSkel"), QStringLiteral("JEV"), 1);
        click("frmBtnOK");
    });
    Dialogs::instance().pushResult(1);
    EXPECT_TRUE(editor->editCar(QString::fromLatin1(kCarId)));
    EXPECT_EQ(stored(kCarId, "cType"), QStringLiteral("S"));
    EXPECT_EQ(stored(kCarId, "cSignSke"), QStringLiteral("JEV"));
    EXPECT_EQ(stored(kCarId, "cKMV"), QStringLiteral("H"));
}

// The full cycle on one car: created with the make's ID, edited while still unsent (wStateCar
// stays 1), duplicated with the new price, then both copies deleted.
TEST_F(EditCarTest, CreateEditDuplicateAndDelete)
{
    Dialogs::instance().pushDrive([&](QDialog *) {
        codebookSelect(w<QComboBox>("edSign"), QStringLiteral("SKODA"), 1);
        codebookSelect(w<QComboBox>("edSignMod"), QStringLiteral("Octavia"), 0);
        codebookSelect(w<QComboBox>("edSkel"), QStringLiteral("KO"), 1);
        codebookSelect(w<QComboBox>("edColor"), QStringLiteral("FFFFFF"), 1);
        click("frmBtnOK");
    });
    ASSERT_TRUE(editor->newCarOfType(QStringLiteral("O"), QString()));
    const QString id = app().td->scalar(QStringLiteral("SELECT cID FROM tCars")).toString();
    EXPECT_EQ(stored(id, "cSignID"), QStringLiteral("SKOD000160"));

    Dialogs::instance().pushDrive([&](QDialog *) {
        w<QLineEdit>("edPrice")->setText(QStringLiteral("199000"));
        click("frmBtnOK");
    });
    Dialogs::instance().pushResult(1);
    ASSERT_TRUE(editor->editCar(id));
    EXPECT_EQ(stored(id, "cPrice"), QStringLiteral("199000"));
    EXPECT_EQ(stored(id, "wStateCar"), QStringLiteral("1"));

    Dialogs::instance().pushDrive([&](QDialog *) { click("frmBtnOK"); });
    ASSERT_TRUE(editor->duplicateCar(id));
    ASSERT_EQ(carCount(), 2);
    const QString copy = app().td->scalar(QStringLiteral("SELECT cID FROM tCars WHERE cID <> ?"), {id}).toString();
    EXPECT_EQ(stored(copy, "cPrice"), QStringLiteral("199000"));

    Tcar cars;
    cars.deleteOrMarkCar(id);
    cars.deleteOrMarkCar(copy);
    // deleteOrMarkCar removes never-sent rows outright, so none remain.
    EXPECT_EQ(carCount(), 0); // never sent: removed outright
}

TEST_F(EditCarTest, YearButtonsStayBetween1900AndThisYear)
{
    const int year = QDate::currentDate().year();
    struct Case {
        QString start;
        int delta;
        QString shown;
        const char *message; // "" none
    };
    // Steps move the year by one within 1900 to the current year. At either end the text stays and
    // a message beginning with the matching text is shown.
    const Case cases[] = {
        {QStringLiteral("05.2010"), 1, QStringLiteral("05.2011"), ""},
        {QStringLiteral("05.2010"), -1, QStringLiteral("05.2009"), ""},
        {QStringLiteral("05.%1").arg(year), 1, QStringLiteral("05.%1").arg(year), "mInfo.DateMakeNoUp"},
        {QStringLiteral("05.1900"), -1, QStringLiteral("05.1900"), "mInfo.DateMakeNoDown"},
    };
    Dialogs::instance().pushDrive([&](QDialog *) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.start.toStdString());
            // Reset per case so that messages() holds only that step's message.
            Dialogs::instance().reset();
            w<QLineEdit>("edRok")->setText(c.start);
            editor->yearStep(c.delta);
            EXPECT_EQ(w<QLineEdit>("edRok")->text(), c.shown);
            if (*c.message) {
                ASSERT_EQ(messages().size(), 1);
                EXPECT_TRUE(messages().first().startsWith(app().ts->getText(QString::fromLatin1(c.message))));
            } else {
                EXPECT_TRUE(messages().isEmpty());
            }
        }
        click("frmBtnNO");
    });
    editor->newCarOfType(QStringLiteral("O"), QString());
}

TEST_F(EditCarTest, PriceCheckNeedsEveryValueThenShowsThePortalPage)
{
    TestHttpServer server;
    // Echoes the request body, so the page text proves what the web view posted.
    server.on(QStringLiteral("/price.php"), [](const TestHttpServer::Request &r) {
        return TestHttpServer::html("<html><body><p>Srovnání: " + r.body + "</p></body></html>");
    });
    ASSERT_TRUE(server.start());
    app().ts->setSetting(QStringLiteral("pagePriceOn"), QStringLiteral("/price.php"));
    // "loclang" is not a column; it arrives as "cz" in the form.
    app().ts->setSetting(QStringLiteral("pagePricePar"), QStringLiteral("make=cSign,price=cPrice,lang=loclang"));
    app().ts->setSpec(QStringLiteral("comServer"), QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    QString shown;
    Dialogs::instance().pushDrive([&](QDialog *) {
        EXPECT_FALSE(w<QWidget>("edPriceCheckGrp")->isHidden());
        // With no make chosen, the first click shows only the explanation and posts nothing, so
        // the server sees one request.
        click("edPriceCheckBtn"); // no make yet
        codebookSelect(w<QComboBox>("edSign"), QStringLiteral("SKODA"), 1);
        w<QLineEdit>("edPrice")->setText(QStringLiteral("250 000"));
        click("edPriceCheckBtn");
        WebView *web = w<WebView>("edPriceWeb");
        EXPECT_TRUE(web->waitForLoad(10000)) << web->errorString().toStdString();
        shown = web->pageText();
        click("frmBtnNO");
    });
    editor->newCarOfType(QStringLiteral("O"), QString());
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages().first(), app().ts->getText(QStringLiteral("fEditCar.txtPriceCheck")));
    const QList<TestHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, QByteArray("POST"));
    EXPECT_EQ(requests[0].contentType(), QByteArray("application/x-www-form-urlencoded"));
    // Grouped input "250 000" is posted as "250000", and ts always comes last.
    EXPECT_TRUE(requests[0].body.startsWith("make=SKODA&price=250000&lang=cz&ts=")) << requests[0].body.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Srovnání: make=SKODA&price=250000&lang=cz&ts="))) << shown.toStdString();
}

TEST_F(EditCarTest, LeavingNumberFieldsTakesTheAbsoluteValue)
{
    struct Case {
        const char *field;
        const char *input;
        const char *shown;
        const char *leasBase; // after leaving
    };
    // On leaving, a field takes the absolute value and regroups thousands. Kilometres 12 show as
    // "12", the leasing base stays "0" until a price is left, and then it takes the price.
    const Case cases[] = {
        {"edKM", "-12", "12", "0"},
        {"edLeasAko", "-50000", "50\u00a0000", "0"},
        {"edPrice", "-250000", "250\u00a0000", "250\u00a0000"}, // a new price is also the leasing base
    };
    Dialogs::instance().pushDrive([&](QDialog *) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.field);
            auto *e = w<QLineEdit>(c.field);
            e->setText(QString::fromLatin1(c.input));
            editor->numberLeave(e);
            EXPECT_EQ(e->text(), QString::fromUtf8(c.shown));
            EXPECT_EQ(w<QLineEdit>("edLeasBase")->text(), QString::fromUtf8(c.leasBase));
        }
        click("frmBtnNO");
    });
    editor->newCarOfType(QStringLiteral("O"), QString());
}

TEST_F(EditCarTest, EveryMarkedControlTranslates)
{
    Dictionary &dict = app().ts->dictionary();
    // Translates the editor as window "fEditCar" with the last argument false; no key may be
    // missing, and no marked button may show text starting with '#'.
    dict.translateWindow(editor.get(), QStringLiteral("fEditCar"), false);
    EXPECT_TRUE(dict.missingKeys().isEmpty()) << dict.missingKeys().join('\n').toStdString();
    for (QWidget *c : editor->findChildren<QWidget *>())
        if (auto *b = qobject_cast<QAbstractButton *>(c); b && b->property("tr").toBool()) {
            EXPECT_FALSE(b->text().startsWith('#')) << c->objectName().toStdString();
        }
}

TEST_F(EditCarTest, NewVehicleNeverOverwritesTheOneHoldingItsIdentifier)
{
    QString taken;
    bool openAfterFirstOk = false;
    Dialogs::instance().pushDrive([&](QDialog *dialog) {
        // Another workstation stored a vehicle under the very identifier this one got.
        taken = app().tabVal->getValue(QStringLiteral("cID"));
        storeCar({{"cID", taken}, {"cSignMod", QStringLiteral("Cizí vůz")}, {"cPrice", "111"}, {"wID", "W9"}});
        codebookSelect(w<QComboBox>("edSign"), QStringLiteral("SKODA"), 1);
        codebookSelect(w<QComboBox>("edSignMod"), QStringLiteral("Octavia"), 0);
        codebookSelect(w<QComboBox>("edSkel"), QStringLiteral("KO"), 1);
        codebookSelect(w<QComboBox>("edColor"), QStringLiteral("FFFFFF"), 1);
        w<QLineEdit>("edPrice")->setText(QStringLiteral("222"));
        click("frmBtnOK");
        // The first OK must fail with txtCarNotInserted and keep the window open; the second OK
        // saves under a new identifier.
        openAfterFirstOk = dialog->isVisible();
        if (openAfterFirstOk)
            click("frmBtnOK"); // saved again, under a new identifier
    });
    EXPECT_TRUE(editor->newCarOfType(QStringLiteral("O"), QString()));
    EXPECT_TRUE(openAfterFirstOk);
    EXPECT_TRUE(messages().contains(app().ts->getText(QStringLiteral("fEditCar.txtCarNotInserted"))))
        << messages().join('\n').toStdString();
    // The other row keeps its model, price and portal ID.
    EXPECT_EQ(stored(taken, "cSignMod"), QStringLiteral("Cizí vůz"));
    EXPECT_EQ(stored(taken, "cPrice"), QStringLiteral("111"));
    EXPECT_EQ(stored(taken, "wID"), QStringLiteral("W9"));
    ASSERT_EQ(carCount(), 2);
    const QString mine = app().td->scalar(QStringLiteral("SELECT cID FROM tCars WHERE cID <> ?"), {taken}).toString();
    EXPECT_EQ(stored(mine, "cPrice"), QStringLiteral("222"));
    EXPECT_EQ(stored(mine, "cSignMod"), QStringLiteral("Octavia"));
}

TEST_F(EditCarTest, MoneyFieldsRefuseAnEleventhDigitTypedOrPasted)
{
    storeCar(fullCar());
    struct Case {
        const char *field;
        const char *column;
    };
    // Each money field takes at most 10 digits. An 11th typed digit is dropped, a paste that would
    // give 11 digits replaces nothing, and appending to a full field adds nothing.
    const Case cases[] = {
        {"edPrice", "cPrice"},       {"edPriceOld", "cPriceOld"}, {"edPriceDea", "cOperation"},
        {"edLeasAko", "cLeasAko"},   {"edLeasSpl", "cLeasAnn"},   {"edLeasBase", "cLeasBase"},
    };
    Dialogs::instance().pushDrive([&](QDialog *) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.field);
            auto *e = w<QLineEdit>(c.field);
            e->setFocus();
            e->clear();
            QTest::keyClicks(e, QStringLiteral("12345678901"));
            EXPECT_EQ(e->text(), QStringLiteral("1234567890"));
            editor->numberLeave(e);
            // numberLeave only regroups ten digits; none is cut.
            EXPECT_EQ(e->text(), QStringLiteral("1\u00a0234\u00a0567\u00a0890")); // regrouped, nothing cut

            e->selectAll();
            // Pasting over the selected text would leave 11 digits after the blanks are dropped,
            // so the whole paste is refused.
            QGuiApplication::clipboard()->setText(QStringLiteral("98 765 432 109"));
            e->paste();
            EXPECT_EQ(e->text(), QStringLiteral("1\u00a0234\u00a0567\u00a0890")) << "eleven pasted digits are refused";
            e->end(false);
            QTest::keyClicks(e, QStringLiteral("5"));
            EXPECT_EQ(e->text(), QStringLiteral("1\u00a0234\u00a0567\u00a0890"));
        }
        click("frmBtnOK");
    });
    Dialogs::instance().pushResult(1);
    EXPECT_TRUE(editor->editCar(QString::fromLatin1(kCarId)));
    for (const Case &c : cases)
        EXPECT_EQ(stored(kCarId, c.column), QStringLiteral("1234567890")) << c.column;
}

TEST_F(EditCarTest, UntouchedImportedVehicleIsNotRewritten)
{
    // A row as an import writes it: numbers it had no value for stay NULL, a
    // year alone, texts longer than the editor shows, the feed's colour name.
    const QString id = QStringLiteral("c260101120000009i");
    // Longer than the type field shows; only its first 30 characters appear.
    const QString version = QStringLiteral("Combi 2.0 TDI Elegance DSG 4x4 Family");
    ASSERT_TRUE(app().td->exec(
        QStringLiteral("INSERT INTO tCars (cID, cUID, cType, cTypeGrp, cSign, cSignMod, cSignID, cSignType, cSignSke, "
                       "cDateMake, cDateTech, cDoors, cKM, cKMT, cKMV, cPowerT, cPowerV, cFuel, cPrice, cPriceV, "
                       "cPriceT, cPriceTyp, cColor, cColorT, cColorMet, cAccessorie, cState, cMagazine, "
                       "cDescription, cIdent, cVin, cFoto, cFotoMain, sSrc, sImp, sImpID, wID, wStateCar, wStateImg) "
                       "VALUES (?, 'D1', 'O', 'TERENNI', 'SKODA', 'Octavia', 'SKOD000160', ?, 'KO', '2004', '2027', "
                       "4, 185000, 'km', 'K', 'kW', 'K', 'N', 289000, 'CZK', 'Kč', '0', 'C0C0C0', "
                       "'stříbrná metalíza', '0', ?, ?, '100000000000000', ?, 'IMP-77', 'tmbjj7ne1f0123456', NULL, "
                       "NULL, 'I', 'X', 'IMP77', 'W77', 0, 0)"),
        {id, version, QString(200, '0'), QString(80, '0'), QStringLiteral("Řádek jedna\nŘádek dvě")}));
    // Every column as name=value, with NULL written out, so a NULL becoming "" or 0 shows up as a
    // difference.
    auto row = [&id] {
        QSqlQuery q(app().td->database(TD::Main));
        q.prepare(QStringLiteral("SELECT * FROM tCars WHERE cID = ?"));
        q.addBindValue(id);
        QStringList out;
        if (q.exec() && q.next())
            for (int i = 0; i < q.record().count(); ++i)
                out << q.record().fieldName(i) + '=' + (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
        return out;
    };
    const QStringList before = row();
    ASSERT_FALSE(before.isEmpty());

    Dialogs::instance().pushDrive([&](QDialog *) {
        // Year-only dates appear as month 00, yet leaving them untouched must not rewrite them.
        EXPECT_EQ(w<QLineEdit>("edRok")->text(), QStringLiteral("00.2004"));
        EXPECT_EQ(w<QLineEdit>("edSTK")->text(), QStringLiteral("00.2027"));
        EXPECT_EQ(w<QComboBox>("edSignTyp")->currentText(), version.left(30));
        click("frmBtnOK");
    });
    Dialogs::instance().pushResult(1); // should a save question come: OK
    editor->editCar(id);
    EXPECT_TRUE(messages().isEmpty()) << "nothing changed, nothing asked: " << messages().join('\n').toStdString();
    // An untouched import is not rewritten at all: the whole row is compared, NULLs included.
    EXPECT_EQ(row().join('\n').toStdString(), before.join('\n').toStdString());

    // Changing the price writes the price and leaves what the dealer did not touch as it was.
    Dialogs::instance().reset();
    Dialogs::instance().pushDrive([&](QDialog *) {
        w<QLineEdit>("edPrice")->setText(QStringLiteral("250 000"));
        click("frmBtnOK");
    });
    Dialogs::instance().pushResult(1);
    // Changing the price asks once, stores 250000 and sets wStateCar to 2. Columns the dealer did
    // not touch stay byte for byte: the year-only dates, the long type, the colour name, the
    // lower-case VIN and the newline in the description.
    EXPECT_TRUE(editor->editCar(id));
    EXPECT_EQ(messages().size(), 1);
    EXPECT_EQ(stored(id, "cPrice"), QStringLiteral("250000"));
    EXPECT_EQ(stored(id, "wStateCar"), QStringLiteral("2"));
    EXPECT_EQ(stored(id, "cDateMake"), QStringLiteral("2004"));
    EXPECT_EQ(stored(id, "cDateTech"), QStringLiteral("2027"));
    EXPECT_EQ(stored(id, "cSignType"), version);
    EXPECT_EQ(stored(id, "cColorT"), QStringLiteral("stříbrná metalíza"));
    EXPECT_EQ(stored(id, "cDescription"), QStringLiteral("Řádek jedna\nŘádek dvě"));
    EXPECT_EQ(stored(id, "cVin"), QStringLiteral("tmbjj7ne1f0123456"));
}

TEST_F(EditCarTest, VinFieldFiltersTextButLeavesEditingKeysAlone)
{
    struct Case {
        const char *name;
        std::function<void(QLineEdit *)> act;
        const char *text;
        int cursor; // -1: not checked
    };
    // Each case starts from "ABC" with the cursor at the end. Text is upper-cased and filtered, so
    // ř, Ř, blanks and dashes vanish, while editing keys act as usual. A paste that would go past
    // 20 characters (3 + 18 = 21) is refused whole.
    const Case cases[] = {
        {"typed lower case", [](QLineEdit *e) { type(e, QStringLiteral("d4")); }, "ABCD4", 5},
        {"typed blank, dash, ř, Ř", [](QLineEdit *e) { type(e, QStringLiteral(" -řŘ")); }, "ABC", 3},
        {"left arrow", [](QLineEdit *e) { QTest::keyClick(e, Qt::Key_Left); }, "ABC", 2},
        {"home then x", [](QLineEdit *e) { QTest::keyClick(e, Qt::Key_Home); QTest::keyClicks(e, "x"); }, "XABC", 1},
        {"home then delete", [](QLineEdit *e) { QTest::keyClick(e, Qt::Key_Home); QTest::keyClick(e, Qt::Key_Delete); },
         "BC", 0},
        {"left, end", [](QLineEdit *e) { QTest::keyClick(e, Qt::Key_Left); QTest::keyClick(e, Qt::Key_End); }, "ABC", 3},
        {"backspace", [](QLineEdit *e) { QTest::keyClick(e, Qt::Key_Backspace); }, "AB", 2},
        {"pasted with blanks",
         [](QLineEdit *e) {
             QGuiApplication::clipboard()->setText(QStringLiteral(" tmb-jj7 ne1f 0123 "));
             e->paste();
         },
         "ABCTMBJJ7NE1F0123", 17},
        {"pasted ř and é", [](QLineEdit *e) { QGuiApplication::clipboard()->setText(QStringLiteral("řé1")); e->paste(); },
         "ABC1", 4},
        {"pasted beyond 20", [](QLineEdit *e) { QGuiApplication::clipboard()->setText(QString(18, 'A')); e->paste(); },
         "ABC", 3},
    };
    Dialogs::instance().pushDrive([&](QDialog *) {
        auto *vin = w<QLineEdit>("edVin");
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            vin->setText(QStringLiteral("ABC"));
            vin->setFocus();
            vin->end(false);
            c.act(vin);
            EXPECT_EQ(vin->text(), QString::fromLatin1(c.text));
            if (c.cursor >= 0) {
                EXPECT_EQ(vin->cursorPosition(), c.cursor);
            }
        }
        // Tab and Enter move on.
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Return}) {
            vin->setFocus();
            QTest::keyClick(vin, key);
            EXPECT_NE(editor->focusWidget(), vin) << int(key);
            EXPECT_EQ(vin->text(), QStringLiteral("ABC"));
        }
        click("frmBtnNO");
    });
    editor->newCarOfType(QStringLiteral("O"), QString());
}

TEST_F(EditCarTest, PortalChecksSendTheModelAsOneEncodedValue)
{
    TestHttpServer server;
    server.on(QStringLiteral("/vin.php"), [](const TestHttpServer::Request &) {
        return TestHttpServer::html("<p>**VINRESULT**OK**VINRESULTEND**</p>");
    });
    server.on(QStringLiteral("/price.php"), [](const TestHttpServer::Request &) {
        return TestHttpServer::html("<p>cena</p>");
    });
    ASSERT_TRUE(server.start());
    app().ts->setSpec(QStringLiteral("comServer"), QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    app().ts->setSetting(QStringLiteral("pageVin"), QStringLiteral("/vin.php"));
    // cSignModSh is posted beside the full model; for "A&B=C ž" it arrives as "A&B=C".
    app().ts->setSetting(QStringLiteral("pageVinPar"), QStringLiteral("vin=cVin,model=cSignMod,short=cSignModSh"));
    app().ts->setSetting(QStringLiteral("pagePriceOn"), QStringLiteral("/price.php"));
    app().ts->setSetting(QStringLiteral("pagePricePar"), QStringLiteral("model=cSignMod,short=cSignModSh,price=cPrice"));
    // Contains '&', '=', a blank and a letter outside Latin-1, so wrong encoding would split the
    // value or garble it.
    const QString model = QStringLiteral("A&B=C ž");
    QMap<QString, QString> car = fullCar();
    car[QStringLiteral("cSignMod")] = model;
    // With no make-model ID the model is free text, as loaded from cSignMod.
    car[QStringLiteral("cSignID")] = QString();
    storeCar(car);
    Dialogs::instance().pushDrive([&](QDialog *) {
        EXPECT_EQ(w<QComboBox>("edSignMod")->currentText(), model);
        Dialogs::instance().pushResult(QDialog::Accepted); // the VIN page window: OK
        click("edVinBtnCheck");
        click("edPriceCheckBtn");
        EXPECT_TRUE(w<WebView>("edPriceWeb")->waitForLoad(10000));
        click("frmBtnNO");
    });
    editor->editCar(QString::fromLatin1(kCarId));

    // The body as a form decoder reads it.
    auto pairs = [](const QByteArray &body) {
        QList<std::pair<QString, QString>> out;
        for (const QByteArray &pair : body.split('&')) {
            const qsizetype eq = pair.indexOf('=');
            auto decode = [](const QByteArray &b) { return cp1250::formDecode(b); };
            out.append({decode(pair.left(eq)), decode(pair.mid(eq + 1))});
        }
        return out;
    };
    const QList<TestHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    using Pairs = QList<std::pair<QString, QString>>;
    const Pairs vin = pairs(requests[0].body);
    // Four pairs mean the model's '&' and '=' were percent-encoded; the fourth pair is the
    // trailing ts.
    ASSERT_EQ(vin.size(), 4) << requests[0].body.toStdString();
    EXPECT_EQ(vin.mid(0, 3), (Pairs{{"vin", "TMBJJ7NE1F0123456"}, {"model", model}, {"short", "A&B=C"}}));
    EXPECT_EQ(vin[3].first, QStringLiteral("ts"));
    // The VIN request comes first and the price request second, matching the click order.
    const Pairs price = pairs(requests[1].body);
    ASSERT_EQ(price.size(), 4) << requests[1].body.toStdString();
    EXPECT_EQ(price.mid(0, 3), (Pairs{{"model", model}, {"short", "A&B=C"}, {"price", "289000"}}));
    for (const TestHttpServer::Request &r : requests)
        EXPECT_EQ(r.contentType(), QByteArray("application/x-www-form-urlencoded"));
}
