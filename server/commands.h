#pragma once
// The handler groups of the command registry (internal to the server).
#include "portalservice.h"

namespace portal {

// check, login, logout, open_transaction, close_transaction
void addSessionCommands(CommandRegistry &registry);
// getVersionInfo, getsignlist, getads, database_send
void addParameterCommands(CommandRegistry &registry);
// rec_add, rec_edit, rec_delete, part_add, part_edit, part_delete, geteditedcars,
// geteditedcarbyid, getcars, getparts, getmagazinecars
void addRecordCommands(CommandRegistry &registry);
// img_upload, img_delete
void addPhotoCommands(CommandRegistry &registry);
// getmagazineadmin, getprofileAll, getmagazinemodules (a magazine's editorial office);
// getmagazines, getdeadlines, getmodules, magazine_update, part_magazine_update,
// module_update (a dealer's print-magazine advertising)
void addMagazineCommands(CommandRegistry &registry);

// The drawing values of an ad module the editorial office receives
// (getmagazinemodules), with the value a module has until the admin sets one.
namespace modulelayout {
struct Value {
    const char *name;
    bool number;
    const char *fallback;
};
const QList<Value> &values();
} // namespace modulelayout
// offersend (a vehicle offered by e-mail)
void addOfferCommands(CommandRegistry &registry);

// Outgoing mail of the portal (mailout.h): where it goes by the configuration,
// and a composed message put into the outbox, the sender woken; false with
// the reason when it could not be written.
namespace mail { struct Settings; }
mail::Settings mailSettings(const PortalConfig &config);
bool queueMail(const PortalConfig &config, const QByteArray &message, QString *why);
// exportparams, importstart, importcheck (partner-portal accounts and the server import)
void addImportCommands(CommandRegistry &registry);

// getprofile, profileSend, profilePictureSend, profilePictureGet, zipCities
void addProfileCommands(CommandRegistry &registry);

// The password check of every command that names a login and a password,
// through the login throttle (attempts counted per name and client address,
// refusals held back, 206 past the allowed number): the dealer when the
// password matches (active or not: the caller decides), else the refusal
// (201 wrong name or password, 206, 102, 105). A match leaves the counted
// attempts to the caller, to forget inside its own write (forgetAttempts):
// a command whose write fails leaves them counted.
struct PasswordCheck {
    std::optional<Dealer> dealer;
    Answer refusal;
    QString key;     // the throttle's name key
    QString address; // and client address
};
PasswordCheck checkDealerPassword(CommandContext &ctx, const QString &login, const QString &password);
bool forgetAttempts(CommandContext &ctx, const PasswordCheck &check);

// A dealer's profile as name=value pairs in the program's order, uid last;
// the login only when withLogin, the password never. Nothing when the
// profile cannot be read.
std::optional<wire::Pairs> profilePairs(PortalStore &store, const Dealer &dealer, bool withLogin);

// Limits of a new dealer until the admin sets others.
namespace newDealer {
inline constexpr int Cars = 100;
inline constexpr int Parts = 100;
inline constexpr int Photos = 12;
inline constexpr int Memo = 2000;
} // namespace newDealer

// Shared by the record and photo commands.
// The refusal for a record or photo this dealer does not have.
Answer notFound();
// A positive number as the server gives identifiers out; 0 for anything else.
int idOf(const QString &text);
// The commands name the session's dealer as uid; naming another one reaches nothing.
bool foreignUid(const CommandContext &ctx);
// The flag string a record written by rec_add/rec_edit (or the part twins)
// keeps: a "1" at positions 2 to 14 that magazine_update would refuse keeps
// the stored value (stored empty for a new record, id 0); position 15 of a
// vehicle says whether it sits in a module; position 1 as sent.
QString checkedMagazineFlags(CommandContext &ctx, AdvertKind kind, int id, const QString &sent, const QString &stored);

// Names of the server values the commands and the admin share.
namespace value {
inline constexpr const char *AdsOnline = "ads.online";
inline constexpr const char *AdsPicture = "ads.picture"; // file name in the adverts folder
inline constexpr const char *AdsLink = "ads.link";
inline constexpr const char *AdsTime = "ads.time";
inline constexpr const char *News = "news.text";
} // namespace value

// Addresses the server answers, under publicUrl.
namespace route {
inline constexpr const char *Command = "/xchanger/command.php";
inline constexpr const char *News = "/xchanger/news.php";
inline constexpr const char *AdvertPage = "/xchanger/ads.php";
inline constexpr const char *AdvertPictures = "/xchanger/ads/";
inline constexpr const char *Vin = "/xchanger/vin.php";
inline constexpr const char *PriceOn = "/xchanger/price.php";
inline constexpr const char *PriceOff = "/xchanger/price_off.php";
inline constexpr const char *Ping = "/xchanger/ping";
inline constexpr const char *Repository = "/repository/";
// Under the repository: magazine/MID/DID/user/UID/images/NAME, the photos of a magazine's advertisers.
inline constexpr const char *MagazinePhotos = "/repository/magazine/";
inline constexpr const char *ImageBig = "/xchanger/image.php";
inline constexpr const char *ImageSmall = "/xchanger/image_sm.php";
} // namespace route

} // namespace portal
