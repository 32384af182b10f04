#pragma once
// The login dialog: a name and a password, OK and Cancel. Used for the portal
// login, the program login and the administrator unlock.
#include <QDialog>

class QLineEdit;
class QPushButton;

class TfLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TfLogin(QWidget *parent = nullptr);

    // Both fields emptied, the name editable; 1 for OK, 0 otherwise.
    int loginAsk(const QString &caption);
    // The given name (not editable when not empty) and password.
    int loginAskPassword(const QString &caption, const QString &name, const QString &password);

    QString name() const;
    QString password() const;
    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *passwordEdit() const { return m_pass; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    int run(const QString &caption);
    QLineEdit *m_name = nullptr;
    QLineEdit *m_pass = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_closing = false;
};
