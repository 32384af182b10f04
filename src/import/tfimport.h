#pragma once
// The import window: the dealer picks a feed file and the kind of import
// (edImportType: "FI" full, "PI" partial, "CI" complementary), runs it and
// reads each vehicle's result and the totals. The import itself is the one
// the start runs for "/FI:", "/PI:" and "/CI:" (FeedImport).
#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TD;
class TS;
class TtabVal;
class Tcar;
struct ImportReport;

class TfImport : public QDialog
{
    Q_OBJECT
public:
    TfImport(TD &td, TS &ts, TtabVal &tabVal, Tcar &car, QWidget *parent = nullptr);

    // Texts from the dictionary and an empty log; openFromMenu then runs it modally.
    void prepare();
    void openFromMenu();
    void setRequest(const QString &type, const QString &file);
    // Runs the chosen request; false when nothing was run (no file, a full
    // import not confirmed) or the request failed.
    bool runImport();
    // Chooses the feed file with the open dialog.
    void chooseFile();

    // Called after an import that changed the stock (the list is read again).
    std::function<void()> afterImport;
    // Asks before a full import (true = go on); without it the import runs.
    std::function<bool(const QString &question)> confirmFull;

    QString summary(const ImportReport &report) const;

private:

    TD &m_td;
    TS &m_ts;
    TtabVal &m_tabVal;
    Tcar &m_car;
    QComboBox *m_type = nullptr;
    QLineEdit *m_file = nullptr;
    QPushButton *m_choose = nullptr;
    QPushButton *m_run = nullptr;
    QPushButton *m_close = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_progressText = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_typeLabel = nullptr;
    QLabel *m_fileLabel = nullptr;
};
