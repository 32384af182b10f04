#pragma once
// The about window: the about text, the version line and the program's logo.
#include <QDialog>

class QLabel;

class TfAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfAbout(QWidget *parent = nullptr);
    void setLogo(const QPixmap &logo);
    // Fills the texts and shows the window modally.
    void showAbout();
    QString versionLine() const;

protected:
    void reject() override {} // cancelling is refused; "OK" closes

private:
    QLabel *m_logo = nullptr;
    QLabel *m_text = nullptr;
    QLabel *m_version = nullptr;
};
