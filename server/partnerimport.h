#pragma once
// The server import: the portal fetches a dealer's listing from a partner
// portal (the address the administrator set for that channel, the dealer's
// account there as HTTP Basic authentication), reads it as a dealer-system
// XML feed with the program's own feed reader and mapper, and stores its
// vehicles as the dealer's advertisements in one write at the end. Each
// dealer has at most one import running; it runs on a thread of its own with
// a database connection of its own, and the program polls its progress.
#include "portalstore.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace portal {

struct PortalConfig;

namespace partnerimport {

// The installation key the imported vehicles are stored under, so a second
// import of the same channel finds them by the listing's own ids.
QString importKey(const QString &channel);

// The source address with {login} filled in (URL-encoded).
QString fillAddress(const QString &source, const QString &login);
// Empty when the address may be a source (http or https with a host and no
// user name of its own), else why not.
QString checkSource(const QString &source);

// The listing as the portal's bytes: the body of a 2xx answer, else the reason.
struct Fetched {
    QByteArray body;
    QString error;
};
// GET with Basic authentication; refuses more than maxBytes and gives up
// after seconds. progress gets (received, expected; 0 when unknown) and may
// stop the fetch by answering false.
Fetched fetch(const QString &address, const QString &login, const QString &password, qint64 maxBytes, int seconds,
              const std::function<bool(qint64, qint64)> &progress = {});

// The vehicles of a feed as advertisements of the dealer (kind, installation
// key, local id = the listing's id, fields under their wire names). A
// document that is no feed gives the reader's reason and no vehicle.
struct Listing {
    QString channel;
    QList<Advert> adverts;
    int skipped = 0; // cars without an id, and cars the feed deletes
    QString error;
};
Listing readListing(const QByteArray &bytes, int dealerUid, const QString &channel,
                    const std::function<void(int done, int total)> &progress = {});

// Stores the listing in one write: a vehicle imported from the channel
// before is updated (found by its listing id, whatever the program sent for
// it since), a new one added. Nothing is written when the dealer's
// vehicle limit would be passed or a write fails; the reason is returned.
QString storeListing(PortalStore &store, const Listing &listing, int dealerUid, int maxCars, qint64 now);

// How a dealer's import stands.
struct Status {
    enum class State { None, Running, Done, Failed };
    State state = State::None;
    QString channel;
    int percent = 0;
    QString reason; // a failed import's, for the program
};
Status status(int dealerUid);

struct Job {
    int dealerUid = 0;
    int maxCars = 0;
    QString channel;
    QString address; // filled in
    QString login;
    QString password;
};
// Starts the job on its own thread: true, or false when one of the dealer's
// imports is running (nothing started).
bool start(const PortalConfig &config, Job job);
// Waits for every running import (tests, and the server's end).
void waitAll();

} // namespace partnerimport
} // namespace portal

class QTextStream;

namespace portal::partnerimport {
// The admin's "import source …" words (args from "import" on) on an open
// store: 0 done, 1 refused or failed, 2 not understood.
int runAdmin(const QStringList &args, PortalStore &store, QTextStream &out, QTextStream &err);
} // namespace portal::partnerimport
