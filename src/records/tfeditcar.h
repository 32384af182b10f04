#pragma once
// The vehicle editor: one vehicle of tCars held in the record value buffer,
// shown on five pages, checked and written back. One instance is reused for
// every vehicle; each opening resets every control.
#include "records/flagstring.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QVector>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;
class TtabVal;
class WebView;
class EditorCombo;
class FotoPage;

class TfEditCar : public QDialog
{
    Q_OBJECT
public:
    explicit TfEditCar(QWidget *parent = nullptr);
    ~TfEditCar() override;

    // Entry points of the main window and the wizard; true when the vehicle
    // was written.
    bool editCar(const QString &cID) { return openCarEdit(cID, false); }
    bool duplicateCar(const QString &cID) { return openCarEdit(cID, true); }
    bool newCarOfType(const QString &type, const QString &group) { return openCarNew(type, group); }

    bool openCarEdit(const QString &cID, bool duplicate);
    bool openCarNew(const QString &type, const QString &group);

    // Hooks of other parts of the program, set by whoever owns them.
    // The wizard in its type-change mode: true on OK with the chosen type and group.
    std::function<bool(QString *type, QString *group)> typeChangeWizard;
    // The main list refresh positioned on a vehicle.
    std::function<void(const QString &cID)> listRefresh;
    // The editorial edition's advertiser chosen in the main window ("value|name").
    std::function<QString()> editorialAdvertiser;
    // The VIN page: posts the request into the page window and gives the
    // page's visible text; true when the window ended with OK.
    std::function<bool(const QString &url, const QString &request, QString *pageText)> vinPage;
    // Inserts the vehicle row with only its cID (the vehicle record service);
    // false when no row was inserted (the identifier is taken, or the
    // statement failed), and then nothing may be written under that cID.
    std::function<bool(const QString &cID)> insertCarRow;

    // Steps of the window (public so tests reach them without clicking).
    void carFieldsLoad();
    void carFieldsStore();
    bool carRequiredCheck();
    bool carSave();
    void carCancel();
    void carNewDefaults(const QString &type, const QString &group);
    void applyTypeRules();
    bool monthYearCheck(QLineEdit *field);
    void yearStep(int delta);
    void seatStep(int delta);
    void numberLeave(QLineEdit *field);
    void vinCheck();
    void priceCheck();
    void carTypeChange();

    // Make, model, type text and body lists.
    void makeListFill(const QString &makeValue);
    void modelListFill(const QString &modelText);
    void typeListFill();
    void bodyListFill(const QString &type, const QString &group);
    void makeChanged();
    void modelAddAsk();
    void typeEntryPicked(int index);

    // Equipment (list 0, edAcc) and condition (list 1, edAcc2) lists.
    void equipmentFill(int list);
    void equipmentTicksLoad(int list);
    QString equipmentFlags(int list) const;
    // Ticks or unticks an item as its check box does (a valued item opens the value choice).
    void equipmentTick(int list, int row, bool ticked);
    // The value choice of a valued item: the values, and choosing one.
    QVector<EquipmentValue> equipmentValues(int list, int row) const;
    void equipmentValueChoose(int list, int row, int valueIndex);
    const QVector<EquipmentItem> &equipmentItems(int list) const { return m_acc[list]; }

    QString editMode() const;
    bool saved() const { return m_saved; }
    FotoPage *fotoPage() const { return m_fotoPage; }

protected:
    void reject() override {}
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void applyColors();
    void prepareOpening();
    bool runModal();
    void fillCodebookLists(const QString &type);
    void applyPaymentRule();
    void applyCurrencyRule();
    void applyVatRule();
    void descriptionChanged();
    void pageChanged(int index);
    void navClick(int delta);
    void setModelFree(bool free);
    void refreshEquipmentItem(int list, int row);
    void equipmentValueMenu(int list, int row);
    void vinEdited();
    void showMainPhoto();
    QString bufferValue(const QString &name) const;
    // Column -> text as the controls give it now; carFieldsStore writes these.
    QVector<std::pair<QString, QString>> shownValues() const;
    // A stored vehicle as the controls gave it right after opening.
    void rememberUntouched();
    // The column's text into the buffer, or its stored text when the control is untouched.
    void storeColumn(const QString &column, const QString &text);
    void newIdentifierAfterFailedInsert();
    TtabVal *buffer() const;
    void setFieldText(QLineEdit *field, const QString &text);

    QTabWidget *m_pages = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QToolButton *m_prev = nullptr;
    QToolButton *m_next = nullptr;

    QLabel *m_typeLabel = nullptr;
    QComboBox *m_typeGrp = nullptr;
    QPushButton *m_typeChangeBtn = nullptr;
    EditorCombo *m_sign = nullptr;
    EditorCombo *m_signMod = nullptr;
    QToolButton *m_signModAdd = nullptr;
    EditorCombo *m_signTyp = nullptr;
    QComboBox *m_skel = nullptr;
    QComboBox *m_door = nullptr;
    QLabel *m_doorLabel = nullptr;
    QLineEdit *m_rok = nullptr;
    QComboBox *m_color = nullptr;
    QCheckBox *m_met = nullptr;
    QComboBox *m_fuel = nullptr;
    QLineEdit *m_cons = nullptr;
    QLineEdit *m_capacity = nullptr;
    QLineEdit *m_power = nullptr;
    QComboBox *m_powerList = nullptr;
    QLineEdit *m_km = nullptr;
    QComboBox *m_speed = nullptr;
    QLineEdit *m_stk = nullptr;
    QLineEdit *m_emise = nullptr;
    QLineEdit *m_seat = nullptr;
    QLabel *m_fotoMain = nullptr;
    QPushButton *m_fotoBtnMain = nullptr;
    FotoPage *m_fotoPage = nullptr;

    QComboBox *m_payment = nullptr;
    QLineEdit *m_price = nullptr;
    QComboBox *m_currency = nullptr;
    QLineEdit *m_priceOld = nullptr;
    QLineEdit *m_priceDea = nullptr;
    QCheckBox *m_priceDPH = nullptr;
    QComboBox *m_priceType = nullptr;
    QComboBox *m_priceDes = nullptr;
    QGroupBox *m_leasPanel = nullptr;
    QLineEdit *m_leasAko = nullptr;
    QLineEdit *m_leasSpl = nullptr;
    QLineEdit *m_leasPoc = nullptr;
    QLineEdit *m_leasBase = nullptr;
    QComboBox *m_leasComp = nullptr;
    QVector<QLabel *> m_currencyUnits;
    QGroupBox *m_priceCheckGrp = nullptr;
    QPushButton *m_priceCheckBtn = nullptr;
    WebView *m_priceWeb = nullptr;

    QListWidget *m_accList[2] = {nullptr, nullptr};
    QVector<EquipmentItem> m_acc[2];

    QPlainTextEdit *m_description = nullptr;
    QLabel *m_descriptionChars = nullptr;
    QLabel *m_descriptionLimit = nullptr;
    QLineEdit *m_vin = nullptr;
    QPushButton *m_vinBtn = nullptr;
    QLineEdit *m_vinCheck = nullptr;
    QLabel *m_vinCheckLab = nullptr;
    QLineEdit *m_vinResult = nullptr;
    QLabel *m_vinResultLab = nullptr;
    QLineEdit *m_spz = nullptr;
    QGroupBox *m_inzerentGroup = nullptr;
    QLineEdit *m_inzerentName = nullptr;
    QLineEdit *m_inzerentTel = nullptr;
    QLineEdit *m_noteHidden = nullptr;

    QLineEdit *m_dateStop = nullptr;
    QLineEdit *m_typeEdit = nullptr;
    QLineEdit *m_changeCar = nullptr;
    QLineEdit *m_changeImg = nullptr;

    QVector<QLineEdit *> m_numberFields;
    // What the controls gave for each column when a stored vehicle was opened.
    // A control that still gives it was not touched, and its column keeps the
    // stored text however the control shows it (a year alone, a NULL number,
    // a text longer than the field, a code the list does not know).
    QHash<QString, QString> m_untouched;
    QString m_priceOnEnter;
    QString m_rememberedMake;
    int m_memoLimit = 250;
    bool m_loading = false;
    bool m_saved = false;
    bool m_normalising = false;
    bool m_rightFilter = false;
};
