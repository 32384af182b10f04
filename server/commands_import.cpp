// The dealer's partner-portal accounts and the server import from a partner
// portal: exportparams keeps the accounts (passwords sealed with the server's
// key), importstart fetches and stores a partner's listing in the background,
// importcheck tells how far it is.
#include "commands.h"
#include "partnerimport.h"
#include "secretbox.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace portal {

// Keeps a dealer's partner-portal accounts and runs the server import from a partner portal.
// exportParams parses every "export.ID" parameter with accountOf, loads the key file (creating it
// only while no account is stored), seals each password and writes all accounts in one
// transaction. importStart takes exactly one such parameter, falls back to the stored account when
// login and password are empty, opens its password with the same key and hands a job to
// partnerimport::start. importCheck reports partnerimport::status for the session's dealer.
QString PortalConfig::partnerKeyPath() const
{
    // With no key file configured, the key sits beside the database: databaseFile "/srv/portal.db"
    // gives "/srv/portal.db.partners.key".
    return partnerKeyFile.isEmpty() ? databaseFile + QStringLiteral(".partners.key") : partnerKeyFile;
}

namespace {

const QString kResult = QStringLiteral("result");
const QString kPrefix = QStringLiteral("export.");
// An import of the dealer runs already: the program counts it as started.
constexpr const char *kRunning = "1";
constexpr const char *kImportFailed = "109";
constexpr int kMaxLogin = 100;
constexpr int kMaxPassword = 200;

bool isChannel(const QString &id)
{
    // A channel id is 1 to 16 ASCII letters, digits or underscores: "export.auto_1" gives
    // "auto_1", while "export." or a 17-character id fails.
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_]{1,16}$"));
    return form.match(id).hasMatch();
}

struct Account {
    QString channel;
    QString login;
    QString password;
};

// "export.ID" = login "|" password; the password may hold "|" itself.
std::optional<Account> accountOf(const QPair<QString, QString> &param)
{
    const QString channel = param.first.mid(kPrefix.size());
    // The split is at the first bar, so "jan|a|b" gives login "jan" and password "a|b"; a value
    // without a bar is refused.
    const qsizetype bar = param.second.indexOf(u'|');
    if (!isChannel(channel) || bar < 0)
        return std::nullopt;
    Account a{channel, param.second.left(bar), param.second.mid(bar + 1)};
    if (a.login.size() > kMaxLogin || a.password.size() > kMaxPassword)
        return std::nullopt;
    return a;
}

Answer exportParams(CommandContext &ctx)
{
    QList<Account> accounts;
    // Parameters without the prefix are ignored; one malformed account refuses the whole command
    // before anything is written.
    for (const auto &p : ctx.request.params) {
        if (!p.first.startsWith(kPrefix))
            continue;
        const std::optional<Account> a = accountOf(p);
        if (!a)
            return Answer::refused(code::MissingValue, QStringLiteral("an account is export.ID=login|password"));
        accounts.append(*a);
    }
    // With no accounts sent, the answer is Ok without loading the key.
    if (accounts.isEmpty())
        return Answer::pairs({{kResult, QString::fromLatin1(code::Ok)}});
    PortalStore &s = ctx.store;
    // The key is made with the first account only: a key lost while accounts
    // exist is an error, never silently replaced (they would not open again).
    QString why;
    const std::optional<QByteArray> key =
        secretbox::loadKey(ctx.config.partnerKeyPath(), s.partnerAccountCount() == 0, &why);
    if (!key)
        return Answer::storageFailed(why);
    const bool written = s.inTransaction([&] {
        for (const Account &a : accounts) {
            // An empty login and password remove the channel's account instead of storing an empty
            // one.
            if (a.login.isEmpty() && a.password.isEmpty()) {
                if (!s.removePartnerAccount(ctx.dealer->uid, a.channel))
                    return false;
                continue;
            }
            const QByteArray box = secretbox::seal(*key, a.password.toUtf8());
            // An empty sealed box counts as a failure: the lambda returns false at the first
            // failing account and the command answers storageFailed.
            if (box.isEmpty() || !s.setPartnerAccount(ctx.dealer->uid, {a.channel, a.login, box}, ctx.now))
                return false;
        }
        return true;
    });
    if (!written)
        return Answer::storageFailed(s.lastError());
    return Answer::pairs({{kResult, QString::fromLatin1(code::Ok)}});
}

// The one "export.ID" parameter of importstart and importcheck, as sent.
std::optional<QPair<QString, QString>> channelParam(const CommandContext &ctx)
{
    std::optional<QPair<QString, QString>> found;
    for (const auto &p : ctx.request.params) {
        if (!p.first.startsWith(kPrefix))
            continue;
        // A second export parameter or a malformed id gives nothing: importstart then refuses, and
        // importcheck applies no channel filter.
        if (found || !isChannel(p.first.mid(kPrefix.size())))
            return std::nullopt;
        found = p;
    }
    return found;
}

Answer importStart(CommandContext &ctx)
{
    const auto param = channelParam(ctx);
    if (!param)
        return Answer::refused(code::MissingValue, QStringLiteral("importstart needs one export.ID=login|password"));
    const QString channel = param->first.mid(kPrefix.size());
    // The channel must have an import source before its account is even parsed.
    const QString source = ctx.store.importSource(channel);
    if (source.isEmpty())
        return Answer::refused(code::NotFound, QStringLiteral("this portal imports nothing from %1").arg(channel));
    std::optional<Account> account = accountOf(*param);
    if (!account)
        return Answer::refused(code::MissingValue, QStringLiteral("an account is export.ID=login|password"));
    if (account->login.isEmpty() && account->password.isEmpty()) {
        // The account the dealer sent before with exportparams.
        const std::optional<PartnerAccount> kept = ctx.store.partnerAccount(ctx.dealer->uid, channel);
        if (!kept)
            return Answer::refused(code::MissingValue, QStringLiteral("no account for %1").arg(channel));
        QString why;
        // The key is never created here, since a new key could not open a stored password.
        const std::optional<QByteArray> key = secretbox::loadKey(ctx.config.partnerKeyPath(), false, &why);
        const std::optional<QByteArray> password = key ? secretbox::open(*key, kept->passwordBox) : std::nullopt;
        // The reason tells a missing key apart from a stored box that does not open with it.
        if (!password)
            return Answer::storageFailed(key ? QStringLiteral("a partner account does not open with the key") : why);
        account->login = kept->login;
        account->password = QString::fromUtf8(*password);
    }
    partnerimport::Job job{ctx.dealer->uid, ctx.dealer->maxCars, channel,
                           partnerimport::fillAddress(source, account->login), account->login, account->password};
    // When start declines, the answer carries result "1", which the program counts as started.
    if (!partnerimport::start(ctx.config, std::move(job)))
        return Answer::pairs({{kResult, QString::fromLatin1(kRunning)},
                              {QStringLiteral("message"), QStringLiteral("an import is already running")}});
    return Answer::pairs({{kResult, QString::fromLatin1(code::Ok)}});
}

Answer importCheck(CommandContext &ctx)
{
    if (foreignUid(ctx))
        return notFound();
    const auto param = channelParam(ctx);
    const partnerimport::Status st = partnerimport::status(ctx.dealer->uid);
    using State = partnerimport::Status::State;
    // A missing import or a different channel is refused: a running import of "a" checked with
    // "export.b" answers NotFound.
    if (st.state == State::None || (param && param->first.mid(kPrefix.size()) != st.channel))
        return Answer::refused(code::NotFound, QStringLiteral("no import of this channel was started"));
    if (st.state == State::Failed)
        return Answer::pairs({{kResult, QString::fromLatin1(kImportFailed)}, {QStringLiteral("reason"), st.reason}});
    return Answer::pairs({{kResult, QString::fromLatin1(code::Ok)},
                          {QStringLiteral("percent"), QString::number(st.state == State::Done ? 100 : st.percent)}});
}

} // namespace

// No handler here sets needsTransaction; exportParams writes through its own inTransaction call.
void addImportCommands(CommandRegistry &registry)
{
    registry.add({.name = QStringLiteral("exportparams"), .handler = exportParams});
    registry.add({.name = QStringLiteral("importstart"), .handler = importStart});
    registry.add({.name = QStringLiteral("importcheck"), .handler = importCheck});
}

} // namespace portal
