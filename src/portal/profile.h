#pragma once
// The dealer's profile on the portal: download (getprofile), sending
// (profileSend), the logo and premises photo (profilePictureSend /
// profilePictureGet) and the post-code look-up (zipCities). The profile
// lives in the dealer's row of tUser (sMain = 1); passwords are kept there
// in their protected form and go to the portal in clear only as form values.
//
//     ProfileExchange px({.client = update, .ts = ts, .td = td});
//     px.downloadProfile();          // 1 written, 0 failed (row unchanged)
//     px.sendProfile();              // 0 accepted, else the portal's code
//     px.sendProfilePictures();      // the pictures marked as changed
//
// What comes from the portal is taken with care: an answer without login,
// password or uid never empties the stored ones, and picture names become
// files only in the program's own form ("uL"/"uA1", digits, ".jpg").
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

class TD;
class TS;
class TfUpdate;

// The answer of a post-code look-up.
struct myCityRecord {
    QString country;
    QString zip;
    QString districts; // "id|name;id|name;..."
    QString region;
    QString cities;    // "id|name;..."
    bool success = false; // the portal answered
};

class ProfileExchange
{
public:
    struct Services {
        TfUpdate *client = nullptr;
        TS *ts = nullptr;
        TD *td = nullptr;
        // The main window's dealer logo, after a new logo arrived.
        std::function<void()> dealerLogoLoad;
    };
    explicit ProfileExchange(const Services &services);

    // local field=portal name ("$" a session value).
    static const QStringList &valProfile();

    // getprofile with the stored login: 1 the dealer row was written, 0 failed.
    int downloadProfile();
    // At the first login after the direct setting profileDownload was made or
    // set to "1": downloadProfile, then the setting "0". 1 when it ran.
    int downloadProfileOnce();
    // profileSend with the dealer row: 0 accepted, the portal's code (4 data
    // refused), 98 the result is no number (a failed post too), 99 no dealer row.
    int sendProfile();
    // direction "S" send / "G" get, picture 0 logo / 1 premises photo. The
    // answer's result as a number (0 when no number); -1 when nothing was
    // posted (no picture, the file to send missing, any other direction or
    // picture), which leaves the picture's mark as it is.
    int transferProfilePicture(const QString &direction, int picture);
    // The pictures marked as changed (sSendL, sSendA1); 0.
    int sendProfilePictures();
    // zipCities: the districts and cities of a post code.
    void zipLookup(const QString &country, const QString &zip, myCityRecord &record);

    // A picture name in the program's own form: "uL" (logo) or "uA1"
    // (premises photo), digits, ".jpg".
    static bool isOwnPictureName(const QString &name, int picture);
    // The items "id|name" of a list separated by ";" (items without "|" skipped).
    static QList<QPair<QString, QString>> listItems(const QString &list);

private:
    QString text(const char *key) const;
    // The dealer row as lower-case field -> text; empty without a row.
    QMap<QString, QString> dealerRow() const;

    Services m_s;
};
