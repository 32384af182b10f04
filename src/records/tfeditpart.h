#pragma once
// The spare part editor: one part of tParts held in the record value buffer,
// its category from the catalogue tree, the category's typed parameters,
// price, description and photos. One instance is reused for every part;
// each opening resets every control.
#include <QDialog>
#include <QString>
#include <QVector>

#include <functional>

class FotoPage;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TtabVal;

class TfEditPart : public QDialog
{
    Q_OBJECT
public:
    explicit TfEditPart(QWidget *parent = nullptr);
    ~TfEditPart() override;

    // Entry points of the main window; true when the part was written.
    bool openPartNew();
    bool openPartEdit(const QString &pID);

    // Hooks of the main window: the part list refreshed on a part after the
    // window closed, and the part advertising recount after a new part was saved.
    std::function<void(const QString &pID)> listRefresh;
    std::function<void()> partAdvertisingRecount;

    // One typed parameter of the inspector.
    struct Param {
        QString prmId;   // pkpPrmID
        QString kind;    // SEL, STR or NUM
        QString caption; // pptPrmTypeText
        QTreeWidgetItem *item = nullptr;
        QComboBox *choice = nullptr; // SEL
        QLineEdit *edit = nullptr;   // STR and NUM
        // The value shown (a choice's text), empty when none.
        QString text() const;
        // The chosen choice's identifier; "0" for text and number, no choice and the empty choice.
        QString valueId() const;
    };

    // Steps of the window (public so tests reach them without clicking).
    void reset();
    void partFieldsLoad();
    void partParamsBuild(const QString &katId, const QString &heading);
    void partParamsLoad(const QString &pID);
    QString partParamsSummary() const;
    QString partParamsSave(const QString &pID);
    void partFieldsStore();
    bool partRequiredCheck();
    bool partSave();
    void cancel();
    // OK (true) or Cancel (false) pressed.
    void frmBtnClick(bool ok);

    // Category choice: the pop-up tree below the category panel, and taking a node.
    void categoryPopupShow();
    void categoryTake(QTreeWidgetItem *node);

    bool monthYearCheck();
    void yearStep(int delta);
    void makeChanged();

    QString editMode() const;
    bool saved() const { return m_saved; }
    const QVector<Param> &params() const { return m_params; }
    QTreeWidget *paramInspector() const { return m_param; }
    QTreeWidget *categoryTree() const { return m_tree; }
    QFrame *categoryPopup() const { return m_popup; }
    FotoPage *fotoPage() const { return m_foto; }

protected:
    void reject() override {}
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    bool runModal();
    void fillLists();
    void makeListFill(const QString &makeValue);
    void modelListFill(const QString &modelText);
    void setModelFree(bool free);
    void descriptionLimit();
    void descriptionChanged();
    void applyVatRule();
    void priceLeave();
    void pageChanged(int index);
    void navClick(int delta);
    void showMainPhoto();
    void setCategory(const QString &path);
    TtabVal *buffer() const;

    QTabWidget *m_pages = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QToolButton *m_prev = nullptr;
    QToolButton *m_next = nullptr;

    QFrame *m_typePanel = nullptr;
    QLabel *m_typeLab = nullptr;
    QToolButton *m_typeBtn = nullptr;
    QFrame *m_popup = nullptr;
    QTreeWidget *m_tree = nullptr;
    QString m_rememberedKat;
    bool m_taken = false;

    QTreeWidget *m_param = nullptr;
    QVector<Param> m_params;

    QComboBox *m_stav = nullptr;
    QLineEdit *m_rok = nullptr;
    QComboBox *m_sign = nullptr;
    QComboBox *m_signMod = nullptr;
    QLineEdit *m_price = nullptr;
    QComboBox *m_currency = nullptr;
    QCheckBox *m_priceDPH = nullptr;
    QComboBox *m_priceType = nullptr;
    QComboBox *m_priceDes = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_descriptionChars = nullptr;
    QLabel *m_descriptionLimit = nullptr;
    QLineEdit *m_noteHidden = nullptr;
    QLabel *m_fotoMain = nullptr;
    FotoPage *m_foto = nullptr;

    QLineEdit *m_typeEdit = nullptr;
    QLineEdit *m_changeCar = nullptr;
    QLineEdit *m_changeImg = nullptr;

    QString m_rememberedMake;
    int m_memoLimit = 250;
    bool m_loading = false;
    bool m_saved = false;
    bool m_normalising = false;
    bool m_filterOn = false;
};
