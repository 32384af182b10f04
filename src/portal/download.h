#pragma once
// Vehicles and parts coming down from the portal.
//
// Edited vehicles, after every login: the list of edited vehicles
// (geteditedcars), each record (geteditedcarbyid with cid) written into tCars
// together with its photos in one database transaction, and the
// acknowledgement (cidack) of the last vehicle really written, so the portal
// never drops an edit that did not arrive.
//
// The full restore ("Obnova z internetu"): every vehicle (getcars) and part
// (getparts) of the dealer, matched to the local records by portal or local
// identifier, updated or added with their photos; what the portal did not
// deliver loses its portal link, so the next upload sends it as new.
//
//     PortalDownload down({.client = &client, .ts = ts, .td = td, .car = &car, .part = &part});
//     down.downloadEditedCars();
//     down.downloadAllCars(rewrite);
//
// Nothing the portal sends becomes a path or an identifier unchecked: a
// proposed local id is taken only in the program's own form ("c" or "p" and
// digits), photo names only as plain stems, and identifiers are URL-encoded
// in the photo addresses.
#include "core/ts.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class Tcar;
class Tpart;
class TD;
class TfLogInfo;
class TfUpdate;
class TS;

class PortalDownload
{
public:
    struct Services {
        TfUpdate *client = nullptr;
        TS *ts = nullptr;
        TD *td = nullptr;
        Tcar *car = nullptr;
        Tpart *part = nullptr;        // the full restore of parts
        TfLogInfo *logInfo = nullptr; // bars 2 and 3; may be null
    };
    explicit PortalDownload(const Services &services);

    // What the last downloadEditedCars did.
    struct EditedResult {
        int listed = 0;    // identifiers the portal listed
        int written = 0;   // vehicles written locally
        int skipped = 0;   // bad answers logged and skipped
        bool stopped = false; // a fetch failed; the rest waits for the next login
        QString acknowledged; // the cid sent with cidack (empty: none sent)
    };
    EditedResult downloadEditedCars();

    // Whose record or photo: a vehicle (tCars, tFoto, the photo folder) or a
    // part (tParts, tPartsFoto, the part's own photo folder).
    enum class Owner { Vehicle, Part };

    // What the last downloadAllCars or downloadAllParts did.
    struct RestoreResult {
        bool answered = false; // the portal answered the list request ("nodata" included)
        int delivered = 0;     // record lines in the answer
        int updated = 0;       // local records updated
        int inserted = 0;      // local records added
        int skipped = 0;       // bad lines, refused records, records deleted locally
        int photos = 0;        // photo rows written
        int unlinked = 0;      // local records the portal did not deliver
        bool unlinkLeft = false; // a line could not be read: nothing was unlinked
    };
    // The full restore of the dealer's vehicles (getcars) or parts (getparts).
    // A failed request changes nothing locally. A record deleted locally and
    // not yet deleted on the portal (state 99) stays as it is and is not
    // brought back. rewrite: fetch every big photo again, else keep the files
    // on disk and only make missing small files.
    RestoreResult downloadAllCars(bool rewrite);
    RestoreResult downloadAllParts(bool rewrite);

    // The largest photo file taken from the portal.
    static constexpr qint64 kMaxPhotoBytes = 8 * 1024 * 1024;

    // One decoded vehicle record (name=value, names without regard to case)
    // written into tCars as local vehicle cID; new: a row made by the caller.
    // Runs inside the caller's transaction. cFoto and cFotoMain come from the
    // vehicle's photo rows, so write those first.
    bool writeCarRecord(const NameValueList &record, const QString &cID, bool isNew);
    // The same for a part: tParts row pID, its parameters (part_params) in
    // tPartsParam, the parameter summary pParams and the category path
    // pKatPath (from categoryPaths, else from the catalogue).
    bool writePartRecord(const NameValueList &record, const QString &pID, bool isNew);

    // A downloaded photo, its files present in the owner's folder.
    struct Photo {
        QString stem; // photo identifier (file stem without "B")
        QString iid;  // portal photo identifier
    };
    // Fetches the big files of the images list (and makes their small files)
    // into the owner's photo folder; returns the photos present, in list order.
    // Items without a portal identifier, with a name that is not a plain stem
    // + "B.jpg", or whose file is no JPEG or too large are logged and left out;
    // so is a photo the dealer deleted locally (state 99) that still waits for
    // its deletion on the portal.
    // A photo the owner has already (the same portal id) keeps its local
    // name, and without rewrite its file.
    QList<Photo> downloadPhotos(Owner owner, const QString &ownerId, const QString &images, bool rewrite);
    // The vehicle folder (edited vehicles, magazine records).
    QList<Photo> downloadPhotos(const QString &images, bool rewrite)
    {
        return downloadPhotos(Owner::Vehicle, QString(), images, rewrite);
    }
    // Replaces the owner's photo rows from the portal by the photos and sets
    // the photo count and main photo; inside the caller's transaction. Rows
    // that never reached the portal (no fwID) and deletions waiting for the
    // portal (state 99) stay.
    bool writePhotoRows(Owner owner, const QString &ownerId, const QList<Photo> &photos);
    bool writePhotoRows(const QString &cID, const QList<Photo> &photos)
    {
        return writePhotoRows(Owner::Vehicle, cID, photos);
    }

    // The program's own identifier forms: "c" (vehicle) or "p" (part) followed by digits.
    static bool isOwnCarId(const QString &id);
    static bool isOwnPartId(const QString &id);
    // A portal identifier that may be stored and sent back: a short plain word.
    static bool isPortalId(const QString &id);

    // Path texts of the part categories by pKatID, as the part catalogue shows them.
    static QHash<QString, QString> categoryPaths();

private:
    struct Kind; // the tables, fields and log texts of vehicles or parts
    static const Kind &kindOf(Owner owner);

    QString value(const NameValueList &record, const QString &name, bool numeric = false) const;
    // A field as its column keeps it: numbers as numbers, an empty number NULL.
    QVariant fieldValue(const NameValueList &record, const char *name, bool numeric) const;
    QString codeName(const char *table, const char *keyField, const char *nameField, const QString &key) const;
    QString text(const char *key) const;
    QString now() const;
    // geteditedcarbyid for one listed identifier: 1 written, 0 nothing to
    // write or skipped, -1 the fetch failed or the record could not be stored.
    int fetchEditedCar(const QString &cid, int number);
    RestoreResult downloadAll(Owner owner, bool rewrite);
    // One record line of the full restore: 1 updated, 2 inserted, 0 skipped;
    // the portal identifier of a readable line goes to *portalId.
    int restoreRecord(Owner owner, const QByteArray &line, int number, bool rewrite, QString *portalId, int *photos);
    // The owner's photo folder (ends with the separator); empty when there is none.
    QString photoFolder(Owner owner, const QString &ownerId) const;
    // Photo rows of the owner (deletions waiting for the portal left out) and its main photo.
    std::pair<int, QString> photoSummary(Owner owner, const QString &ownerId) const;
    bool writePartParams(const NameValueList &record, const QString &pID, const QString &katId);
    // Fetches one big file from the big-photo script into partFile.
    bool fetchBigPhoto(const QString &iid, const QString &partFile);
    void bar(int number, int index, int count) const;
    void barEnd(int number) const;

    Services m_s;
    QHash<QString, QString> m_categoryPaths; // filled for the part restore
};

class TfDownload;

// The restore from the portal as the dealer chose it on the page dwnlUser.
struct RestoreChoice {
    bool cars = false;
    bool parts = false;
    bool rewrite = false; // fetch the photos again even when their files are on disk
};
// Adds the page dwnlUser to the transfer options dialog (once).
void addRestorePage(TfDownload &dialog);
// Shows the page with the vehicle and part options ticked and enabled as far
// as the account allows them (inzCarsMax, partInzMax); false: cancelled.
bool askRestore(TfDownload &dialog, TS &ts, RestoreChoice *choice);
