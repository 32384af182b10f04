#pragma once
// Sending the dealer's stock within an upload run: vehicles and parts (new,
// changed, deleted locally, withdrawn from the portal) and their photos (new,
// changed, deleted, of withdrawn owners). Every record goes out as one
// command of the portal client; only an answer that confirms it changes the
// record locally, in one database transaction, so a run cut short anywhere
// loses nothing and the next run sends what was not confirmed.
//
//     PortalUpload upload({.client = &client, .ts = ts, .td = td, .car = &car, .part = &part});
//     upload.connectStages();   // records and photos become stages of client.uploadRun()
//
// A lost connection (no answer at all) ends the sending of the whole run at
// that record: the rest keeps its state for the next run instead of failing
// one record after another, each with its own error message.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QCheckBox;
class Tcar;
class TD;
class TfDownload;
class TfLogInfo;
class TfUpdate;
class Tpart;
class TQuery;
class TS;

class PortalUpload
{
public:
    struct Services {
        TfUpdate *client = nullptr;
        TS *ts = nullptr;
        TD *td = nullptr;
        Tcar *car = nullptr;
        Tpart *part = nullptr;
        TfLogInfo *logInfo = nullptr; // bar 2 counts the records; may be null
    };
    enum Group { New = 1, Changed = 2, Deleted = 3, Withdrawn = 4 };
    enum SendKind { Add = 1, Edit = 2 };
    enum class Owner { Vehicle, Part };

    // Puts the mapping tables into the client (valCar, valPart).
    explicit PortalUpload(const Services &services);

    // The request parameter = local field lines, in the order they are sent.
    static const QStringList &carMapping();
    static const QStringList &partMapping();

    // Connects the vehicle and part records and photos as stages of the
    // client's upload run. The placement stages are not connected here.
    void connectStages();

    // One group of records; each selected record is sent, deleted or withdrawn.
    void sendCars(int group);
    void sendParts(int group);
    // One group of photos of vehicles or parts.
    void sendPhotos(Owner owner, int group);

    // The part's parameters as sent: "prm|value|text;" per row, in table order.
    QString partParams(const QString &pID) const;
    // The portal identifier of the owner's main photo (empty when none).
    QString mainPhotoId(Owner owner, const QString &ownerId) const;

    // True once a run lost the connection; the rest of the run sends nothing.
    bool connectionLost() const { return m_connectionLost; }
    // Called by the run before its first stage.
    void beginRun()
    {
        m_connectionLost = false;
        m_carsFull = false;
        m_partsFull = false;
    }
    // The records and photos a run would send now (web-marked new, changed,
    // deleted, withdrawn); after a run, what it left for the next one.
    int waitingCount() const;

private:
    void carSend(const TQuery &row, int kind);
    void carDelete(const TQuery &row);
    void carWithdraw(const TQuery &row);
    void partSend(const TQuery &row, int kind);
    void partDelete(const TQuery &row);
    void partWithdraw(const TQuery &row);
    void photoUpload(Owner owner, const TQuery &row);
    void photoDelete(Owner owner, const TQuery &row, bool removeRow);
    // The record and its photos lose their portal links (the portal does not know them).
    bool unlinkCar(const QString &cID);
    bool unlinkPart(const QString &pID);

    // Posts the built request; false (and the run stops sending) when no
    // answer came, true otherwise. The answer counts in the client's tally:
    // sent, or refused with its reason (kept in m_refusal for the record's
    // log line); "unknown" (107) is no refusal where the caller handles it.
    bool post(const QString &file = {}, bool unknownHandled = false);
    bool answerUnknown() const;
    // A refusal in words: a limit with its number, else the portal's code and message.
    QString refusalReason() const;
    int waitingPhotos(Owner owner) const;
    bool resultOk() const;
    // The identifier the answer gives under name: empty when the answer has
    // none, *bad set when it has one that is not a plain identifier.
    QString answerId(const QString &name, bool *bad) const;
    // Runs the statements of one record's local change in one transaction.
    bool localChange(const QList<QPair<QString, QVariantList>> &statements);
    void beginRequest(const QString &command);
    QString text(const char *key) const;
    QString now() const;
    void progress(int number, int count) const;
    void progressEnd() const;

    Services m_s;
    bool m_connectionLost = false;
    // The account's limit refused a new record: no more new ones of that kind this run.
    bool m_carsFull = false;
    bool m_partsFull = false;
    QString m_refusal;
};

// The upload page (dwnlUpload) of the transfer options dialog with its two
// options; added once.
void addUploadPage(TfDownload &dialog);
// Opens the dialog on the upload page: each option ticked and enabled while
// the account has adverts of its kind, else unticked and disabled. True when
// confirmed; the options go into the client's run and into cars/parts.
bool askUpload(TfDownload &dialog, TS &ts, TfUpdate &client, bool *cars, bool *parts);
