#pragma once
// Vehicles edited on the portal, brought down after every login: the list of
// edited vehicles (geteditedcars), each record (geteditedcarbyid with cid)
// written into tCars together with its photos in one database transaction,
// and the acknowledgement (cidack) of the last vehicle really written, so the
// portal never drops an edit that did not arrive.
//
//     PortalDownload down({.client = &client, .ts = ts, .td = td, .car = &car});
//     down.downloadEditedCars();
//
// Nothing the portal sends becomes a path or an identifier unchecked: a
// proposed local id is taken only in the program's own form ("c" and
// digits), photo names only as plain stems, and identifiers are URL-encoded
// in the photo addresses.
#include "core/ts.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class Tcar;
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

    // The largest photo file taken from the portal.
    static constexpr qint64 kMaxPhotoBytes = 8 * 1024 * 1024;

    // One decoded vehicle record (name=value, names without regard to case)
    // written into tCars as local vehicle cID; new: a row made by the caller.
    // Runs inside the caller's transaction. photosWritten: the photo rows of
    // the vehicle were replaced (cFoto and cFotoMain come from them), else an
    // existing vehicle keeps its photo counts from its photo rows.
    bool writeCarRecord(const NameValueList &record, const QString &cID, bool isNew);

    // A downloaded photo, its files present in the vehicle folder.
    struct Photo {
        QString stem; // photo identifier (file stem without "B")
        QString iid;  // portal photo identifier
    };
    // Fetches the big files of the images list (and makes their small files)
    // into the vehicle folder; returns the photos present, in list order.
    // Items without a portal identifier, with a name that is not a plain stem
    // + "B.jpg", or whose file is no JPEG or too large are logged and left out.
    QList<Photo> downloadPhotos(const QString &images, bool rewrite);
    // Replaces the vehicle's photo rows by the photos and sets cFoto and
    // cFotoMain; inside the caller's transaction.
    bool writePhotoRows(const QString &cID, const QList<Photo> &photos);

    // The program's own vehicle identifier form: "c" followed by digits.
    static bool isOwnCarId(const QString &id);
    // A portal identifier that may be stored and sent back: a short plain word.
    static bool isPortalId(const QString &id);

private:
    QString value(const NameValueList &record, const QString &name, bool numeric = false) const;
    QString codeName(const char *table, const char *keyField, const char *nameField, const QString &key) const;
    QString text(const char *key) const;
    QString now() const;
    // geteditedcarbyid for one listed identifier: 1 written, 0 nothing to
    // write or skipped, -1 the fetch failed or the record could not be stored.
    int fetchEditedCar(const QString &cid, int number);
    bool fetchBigPhoto(const QString &iid, const QString &bigFile);
    void bar(int number, int index, int count) const;
    void barEnd(int number) const;

    Services m_s;
};
