#pragma once
// The print-magazine data the dealer's program exchanges with the portal.
//
// Down, after every login of the dealer edition: the magazines (cMag), their
// deadlines and their ad modules (cMagMod). Each codebook is replaced in one
// database transaction, and only by an answer whose every line is sound: an
// empty answer, "nodata", a line without its keys or with a number that is no
// number leaves the old copy as it was. The portal's own row (magPos 1)
// always stays; a module refresh also drops the local modules (uzTyp 2).
//
// Up, within the upload run: the flag strings of the vehicles and parts on
// the portal (magazine_update, part_magazine_update) and the vehicles' module
// cells (module_update). The portal answers the advertisements it does not
// know (badID: their records lose their portal links, or with brenloApp 1
// vehicles are deleted) and the placements it did not take (refused:
// "wID,reason;..."), which are logged with their reason and counted in the
// run's tally.
//
//     PortalMagazines magazines({.client = &client, .ts = ts, .td = td, .car = &car});
//     magazines.downloadAll();        // after login
//     magazines.connectStages();      // placements become stages of client.uploadRun()
#include <QString>
#include <QStringList>
#include <functional>

class Tcar;
class TD;
class TfUpdate;
class TS;

class PortalMagazines
{
public:
    struct Services {
        TfUpdate *client = nullptr;
        TS *ts = nullptr;
        TD *td = nullptr;
        Tcar *car = nullptr;
        // True once the run lost the connection (nothing more is posted); may be empty.
        std::function<bool()> connectionLost;
    };
    explicit PortalMagazines(const Services &services);

    // getmagazines, getdeadlines, getmodules. The number of lines stored; 0
    // when the answer had none (nothing changed), -1 when the answer or the
    // database refused (nothing changed either).
    int downloadMagazines();
    int downloadDeadlines();
    int downloadModules();
    // The three in order, as after a login.
    void downloadAll();

    // magazine_update, module_update, part_magazine_update. True when the
    // portal answered "0" (some placements may still be refused).
    bool sendCarPlacements();
    bool sendModulePlacements();
    bool sendPartPlacements();

    // The vehicle placements and the part placements as stages of the
    // client's upload run.
    void connectStages();

    // The administrator's "Send Magazine": a transaction of its own with the
    // 15th flag positions recomputed, the vehicles' flags and module cells,
    // then closed. False when the transaction did not open.
    bool sendMagazinesNow();

    // "dd.mm.yyyy" as the sqlDateTime text of that day (a part that is no
    // number counts as 1); empty for an empty text or a day that does not exist.
    QString sqlDate(const QString &shown) const;

    // The items of a placement text, as sent (for tests and the log).
    const QString &lastPlacementText() const { return m_lastText; }

private:
    enum class Owner { Vehicle, Part };
    bool sendFlags(Owner owner);
    // Posts the placements and handles the answer: badID, refused.
    bool postPlacements(const QString &command, const QString &name, const QString &items, int count,
                        const QStringList &sentIds, Owner owner, bool mayDelete);
    void forgetUnknown(const QString &badIds, const QStringList &sentIds, Owner owner, bool mayDelete);
    void logRefused(const QString &refused);
    QString reasonText(const QString &word) const;
    QString text(const char *key) const;
    bool stopped() const { return m_s.connectionLost && m_s.connectionLost(); }

    Services m_s;
    QString m_lastText;
};
