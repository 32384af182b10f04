#pragma once
// "Part Page": the administrator's look at one part row with its parameter
// and photo rows, and the three ways of deleting it.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTableWidget;
class QTabWidget;
class Tpart;

class TfPartPage : public QDialog
{
    Q_OBJECT
public:
    TfPartPage(Tpart &part, const QString &pID, QWidget *parent = nullptr);

    // Shows the page modally for the part (empty: the current row of the
    // main list query "tPart"). 1 when the part was marked or deleted.
    static int showPartPage(Tpart &part, const QString &pID = {}, QWidget *parent = nullptr);

    // Reads the part and its dependent rows again.
    void reload();
    bool changed() const { return m_changed; }

    QTableWidget *partGrid() const { return m_part; }
    QTableWidget *paramGrid() const { return m_param; }
    QTableWidget *fotoGrid() const { return m_foto; }

private:
    enum class Action { Mark, Delete, DeleteOrMark };
    void run(Action action);
    QPushButton *addButton(const char *name);

    Tpart &m_tpart;
    QString m_id;
    bool m_exists = false;
    bool m_changed = false;
    QLabel *m_title = nullptr;
    QTabWidget *m_tabs = nullptr;
    QTableWidget *m_part = nullptr;
    QTableWidget *m_param = nullptr;
    QTableWidget *m_foto = nullptr;
    QPushButton *m_mark = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_deleteOrMark = nullptr;
};
