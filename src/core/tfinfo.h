#pragma once
// The program's message window: an icon, a message and one or two buttons.
#include <QDialog>

class QLabel;
class QPushButton;
class QWidget;

class TfInfo : public QDialog
{
    Q_OBJECT
public:
    enum Icon { Information = 0, Warning = 1, Success = 2 };

    explicit TfInfo(QWidget *parent = nullptr);

    // 1 when OK closed the window, 2 otherwise. Text: "|" is a line break.
    // defaultButton: 1 OK, 2 cancel, other none.
    int showInfo(const QString &caption, const QString &text, int icon, int defaultButton,
                 const QString &cancelText, const QString &okText, int width = 350);

    // Base colour of the colour scheme (set by the scheme).
    void setBaseColor(const QColor &c);
    void setIcons(const QList<QPixmap> &icons) { m_icons = icons; }

    // Layout after the last showInfo (for tests and the batch log).
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *messageLabel() const { return m_message; }
    int clientHeight() const { return m_clientHeight; }
    int lineCount() const { return m_lines; }

protected:
    void reject() override {}                 // Escape and the close button are refused
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QPixmap iconPicture(int icon) const;

    QLabel *m_icon = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_panel = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_default = nullptr;
    QList<QPixmap> m_icons;
    int m_clientHeight = 0;
    int m_lines = 0;
};
