#pragma once
// Inspection window "Table Values" of the record value buffer: every entry
// with its seven cells; a double click shows the entry's name, loaded value
// and new value side by side below the table.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QTableWidget;
class TtabVal;

class TfTabVal : public QDialog
{
    Q_OBJECT
public:
    explicit TfTabVal(const TtabVal &buffer, QWidget *parent = nullptr);

    // Opens the window modally through the dialog service.
    static int showBuffer(const TtabVal &buffer, QWidget *parent = nullptr);

    // Fills the detail pane from a row of the table (what a double click does).
    void showEntry(int row);

    QTableWidget *grid() const { return m_grid; }
    QPlainTextEdit *nameView() const { return m_name; }
    QPlainTextEdit *loadedView() const { return m_loaded; }
    QPlainTextEdit *newView() const { return m_new; }

private:
    QLabel *m_info = nullptr;
    QTableWidget *m_grid = nullptr;
    QPlainTextEdit *m_name = nullptr;
    QPlainTextEdit *m_loaded = nullptr;
    QPlainTextEdit *m_new = nullptr;
};
