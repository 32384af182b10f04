#pragma once
// The new-vehicle wizard: the user picks the category of a new vehicle and,
// for the special machines, its body group. The vehicle editor uses the same
// window to change the type of a vehicle ("type change" mode).
#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QString>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;

class TfCarAdd : public QDialog
{
    Q_OBJECT
public:
    enum Mode { NewVehicle = 1, TypeChange = 2 };
    enum Result { Ok = 1, Cancel = 2 };
    // Pages of pgMain, in the order of the start codes' table.
    enum Page { PageCar1 = 0, PageCar2 = 1, PageCar3 = 2 };

    explicit TfCarAdd(QWidget *parent = nullptr);

    // Runs the wizard modally; Ok or Cancel. After Ok, carType() and carGrp()
    // hold the choice; for a new vehicle the handler below is called with them.
    int carAddRun(int mode);
    QString carType() const;
    QString carGrp() const;

    // What a new vehicle opens after Ok (the vehicle editor's openCarNew).
    using NewVehicleHandler = std::function<void(const QString &type, const QString &group)>;
    void setNewVehicleHandler(NewVehicleHandler handler) { m_openCarNew = std::move(handler); }

    // Shows the page of a start code ("0" ... "3") with or without navigation.
    void carAddShowPage(const QString &startCode);
    // Takes the selected body group and closes with Ok; a message when none is selected.
    void carAddAccept();

    // Texts from the dictionary (run by the dictionary after the windows).
    void translate();
    // Colours of the colour scheme in force.
    void applyColors();
    // Pictures and icons from the picture store (loaded after the windows are made).
    void applyPictures();

    // Controls, for the program's callers and tests.
    QStackedWidget *mainPages() const { return m_pgMain; }
    QStackedWidget *sidePages() const { return m_pgSub; }
    QWidget *picturePage() const { return m_pgImg; }
    QWidget *listPage() const { return m_pgList; }
    QListWidget *groupList() const { return m_list; }
    QPushButton *prevButton() const { return m_prev; }
    QPushButton *nextButton() const { return m_next; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The category button with this object name (addBtn01 ...), or null.
    QToolButton *categoryButton(const QString &name) const;
    const QList<QToolButton *> &categoryButtons() const { return m_buttons; }
    // The side picture of a page (base picture with the edition logo).
    QPixmap sidePicture(int page) const { return m_sidePictures.value(page); }

protected:
    void reject() override; // Escape and the close button cancel
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildPage(const QString &name, const QList<QPair<QString, QString>> &buttons, bool toggles);
    void mainBtnClick(QToolButton *button);
    void mainBtnSpec();
    void addSkeletListClick();
    void pgMainPageChanged();
    void releaseButtons();
    void showSidePicture();
    QString startCode();

    QStackedWidget *m_pgMain = nullptr;
    QStackedWidget *m_pgSub = nullptr;
    QWidget *m_pgImg = nullptr;
    QWidget *m_pgList = nullptr;
    QLabel *m_img = nullptr;
    QFrame *m_panel = nullptr;
    QLabel *m_panelTitle = nullptr;
    QListWidget *m_list = nullptr;
    QPushButton *m_prev = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_cancel = nullptr;
    QLineEdit *m_carType = nullptr;
    QLineEdit *m_carGrp = nullptr;
    QList<QToolButton *> m_buttons;
    QList<QButtonGroup *> m_toggleGroups;
    QList<QPixmap> m_sidePictures;
    NewVehicleHandler m_openCarNew;
};
