#pragma once
// The offer window: the recipient's address and an accompanying text for an
// e-mail offer of one vehicle. OK queues the offer (OfferQueue) and sends the
// queue at once while logged in; otherwise it waits for the next login.
#include <QDialog>

class OfferQueue;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TfInfo;
class TS;

class TfOffer : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxText = 5000;

    struct Services {
        TS *ts = nullptr;
        TfInfo *info = nullptr;
        OfferQueue *queue = nullptr;
    };
    explicit TfOffer(const Services &services, QWidget *parent = nullptr);

    // Empty fields, the vehicle's identifiers, modal. 1 when an offer was
    // queued (and, logged in, the queue sent), 0 when cancelled.
    int offerOpen(const QString &cID, const QString &wID);

    // Keys the address field takes: "-", ".", digits, "@", "A" to "[", "_", "a" to "z".
    static bool mailCharacter(QChar c);

    QLineEdit *mailEdit() const { return m_mail; }
    QPlainTextEdit *messageEdit() const { return m_msg; }
    QProgressBar *bar() const { return m_bar; }
    QLineEdit *wIDEdit() const { return m_wID; }
    QLineEdit *cIDEdit() const { return m_cID; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *e) override;
    void reject() override;

private:
    QString text(const char *key) const;
    void messageChanged();
    void okClick();

    Services m_s;
    QLineEdit *m_mail = nullptr;
    QPlainTextEdit *m_msg = nullptr;
    QProgressBar *m_bar = nullptr;
    QLineEdit *m_wID = nullptr;
    QLineEdit *m_cID = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_cutting = false;
};
