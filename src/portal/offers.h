#pragma once
// Offers of a vehicle by e-mail: the queue in tOffer and its sending to the
// portal (offersend, one row a command). A row stays queued until the portal
// has accepted it, so an offer written while logged out, or refused, goes
// again after the next login.
#include <QString>

class QTimer;
class TD;
class TfLogInfo;
class TfUpdate;
class TS;

struct Offer {
    QString mail; // the recipient's address as typed
    QString text; // the accompanying text, without apostrophes and double quotes
    QString wID;  // the vehicle's portal identifier
    QString cID;  // the vehicle's local identifier
};

class OfferQueue
{
public:
    struct Services {
        TfUpdate *client = nullptr;
        TS *ts = nullptr;
        TD *td = nullptr;
        TfLogInfo *logInfo = nullptr; // the start window (progress log); may be null
        QTimer *timeCheck = nullptr;  // the main window's session check; may be null
    };
    explicit OfferQueue(const Services &services) : m_s(services) {}

    // Adds one row (oDate the time of queueing); false when it could not be written.
    bool queue(const Offer &offer);
    // Rows waiting.
    int waiting() const;

    // Sends every queued row in table order; an accepted row is deleted by its
    // oID, a refused or unsent one stays. The session check is held meanwhile
    // and the start window shown when it was not. True when the last row was
    // accepted; false also when nothing was queued.
    bool sendOffers();

private:
    QString text(const char *key) const;
    Services m_s;
};
