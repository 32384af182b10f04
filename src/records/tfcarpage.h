#pragma once
// "Car Page": the administrator's look at one vehicle row with its photo rows,
// magazine placements and offers, and the three ways of deleting it.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTableWidget;
class QTabWidget;
class Tcar;

class TfCarPage : public QDialog
{
    Q_OBJECT
public:
    TfCarPage(Tcar &car, const QString &cID, QWidget *parent = nullptr);

    // Shows the page modally for the vehicle (empty: the current row of the
    // main list query "tCar"). 1 when the vehicle was marked or deleted.
    static int showCarPage(Tcar &car, const QString &cID = {}, QWidget *parent = nullptr);

    // Reads the vehicle and its dependent rows again.
    void reload();
    bool changed() const { return m_changed; }

    QTableWidget *carGrid() const { return m_car; }
    QTableWidget *fotoGrid() const { return m_foto; }
    QTableWidget *magGrid() const { return m_mag; }
    QTableWidget *offerGrid() const { return m_offer; }

private:
    enum class Action { Mark, Delete, DeleteOrMark };
    void run(Action action);
    QPushButton *addButton(const char *name);

    Tcar &m_tcar;
    QString m_id;
    bool m_exists = false;
    bool m_changed = false;
    QLabel *m_title = nullptr;
    QTabWidget *m_tabs = nullptr;
    QTableWidget *m_car = nullptr;
    QTableWidget *m_foto = nullptr;
    QTableWidget *m_mag = nullptr;
    QTableWidget *m_offer = nullptr;
    QPushButton *m_mark = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_deleteOrMark = nullptr;
};
