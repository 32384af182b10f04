#pragma once
// The editorial office's download (the Deadline button of the editorial
// edition): the settings of its magazine (getmagazineadmin), its advertisers
// (getprofileAll), their module layouts (getmagazinemodules), then every
// advertiser's vehicles flagged for the magazine (getmagazinecars) with
// their photos from the magazine repository.
//
//     EditorialDownload ed({.client = &client, .ts = ts, .td = td, .car = &car,
//                           .logInfo = logInfo, .info = info, .dialog = dialog});
//     ed.editorialDownload();            // asks on the page dwnlRedakce first
//
// The office's stock is replaced advertiser by advertiser: nothing local is
// deleted before the magazine settings and the advertiser list arrived, each
// advertiser's vehicles are replaced in one database transaction once its
// answer and photos are in, so a failure midway leaves that advertiser's
// vehicles as they were. Identifiers from the portal become addresses only
// URL-encoded and after a check as plain words; photo names become files
// only as plain names ending in ".jpg".
#include "core/ts.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class Tcar;
class TD;
class TfDownload;
class TfInfo;
class TfLogInfo;
class TfUpdate;

class EditorialDownload
{
public:
    struct Services {
        TfUpdate *client = nullptr;
        TS *ts = nullptr;
        TD *td = nullptr;
        Tcar *car = nullptr;
        TfLogInfo *logInfo = nullptr; // start window and bars; may be null
        TfInfo *info = nullptr;       // messages; may be null
        TfDownload *dialog = nullptr; // the page dwnlRedakce; needed by editorialDownload only
        // The backup before the download (interactive); true when it was made.
        std::function<bool()> backup;
    };
    explicit EditorialDownload(const Services &services);

    // Mapping tables (local field=portal source, "+" a number, "$" a session value).
    static const QStringList &valModul();
    static const QStringList &valProfile();

    // getmagazineadmin: the session values magazineID and deadlineID and the
    // office's frame row of cMagRed (reTyp 2). False when the settings did not
    // arrive (nothing changed).
    bool downloadEditorialFrame();
    // getmagazinemodules: the advertisers' module layouts (cMagRed, reTyp 1).
    // The number of lines written, 0 for none, -1 when the request failed
    // (the local layouts stay).
    int downloadEditorialModules();
    // getprofileAll: the advertiser rows of tUser (sMain 10) replaced by the
    // lines received. -1 when the list did not arrive (nothing changed), else
    // the number of advertisers written.
    int downloadAdvertisers();
    // getmagazinecars for one advertiser (its portal identifier uwID): its
    // vehicles replaced by the ones received, in one transaction. The number
    // of vehicles written; -1 when the answer did not arrive or could not be
    // stored (the advertiser's vehicles stay as they were).
    int downloadMagazineCars(const QString &advertiser, bool mainOnly, bool rewrite);
    // The photo files of a magazine record into the photo folder; returns the
    // photo identifiers to give rows (every plain name taken, fetched or not).
    QStringList downloadMagazinePhotos(const QString &advertiser, const QString &images, bool rewrite, bool mainOnly);

    // What the last run did.
    struct Result {
        bool started = false;   // the settings and the advertiser list arrived
        int advertisers = 0;
        int vehicles = 0;       // written in all
        int failedAdvertisers = 0; // whose vehicles stayed as they were
    };
    // The Deadline button: the dialog page, the backup when asked for, the
    // start window, then run().
    Result editorialDownload();
    // The download itself, while logged in.
    Result run(bool mainOnly, bool rewrite);

private:
    struct Placement {
        QString module;
        int position = 0;
    };
    QString text(const char *key) const;
    QString now() const;
    bool isRefusal(const QList<QByteArray> &lines) const;
    bool fetchPhoto(const QString &address, const QString &bigFile);
    bool writePhotoRows(const QString &cID, const QStringList &ids);
    bool deleteVehicles(const QString &where, const QVariantList &values);
    void bar(int number, const QString &format, int index, int count) const;
    void barEnd(int number) const;

    Services m_s;
};

// The page dwnlRedakce of the transfer dialog and its question; false when
// not confirmed. mainOnly, rewrite, backup: the options chosen.
void addEditorialPage(TfDownload &dialog);
bool askEditorial(TfDownload &dialog, TS &ts, bool *mainOnly, bool *rewrite, bool *backup);
