// The session commands: check, login, logout and the transactions.
#include "commands.h"
#include "credentials.h"

#include <algorithm>

namespace portal {

namespace {

const QString kResult = QStringLiteral("result");

Answer done()
{
    return Answer::pairs({{kResult, QString::fromLatin1(code::Ok)}});
}

// A transaction stamp as the program makes it (digits of the local time); a
// little longer and with letters is accepted, anything else is not a stamp.
bool isStamp(const QString &tid)
{
    if (tid.isEmpty() || tid.size() > 32)
        return false;
    for (const QChar c : tid)
        if (!(c.isDigit() || (c.unicode() < 128 && c.isLetter())))
            return false;
    return true;
}

// The first pair is what the program reads: "RESULT=0;" for a live session.
Answer check(CommandContext &ctx)
{
    Answer a;
    a.body = ctx.session ? QByteArrayLiteral("RESULT=0;") : QByteArrayLiteral("RESULT=1;");
    return a;
}

// The refusal of a login that is not checked: the program shows the minutes.
Answer throttled(qint64 seconds, const QString &message)
{
    const qint64 minutes = std::max<qint64>(1, (seconds + 59) / 60);
    return Answer::pairs({{kResult, QString::fromLatin1(code::Throttled)},
                          {QStringLiteral("message"), message},
                          {QStringLiteral("wait"), QString::number(minutes)}});
}

// How long the answer to the count-th attempt of a window is held back.
int delayOf(const PortalConfig &config, int count)
{
    const int over = count - config.loginFreeFailures;
    if (over <= 0)
        return 0;
    qint64 ms = config.loginDelayMs;
    for (int i = 1; i < over && ms < config.loginDelayMaxMs; ++i)
        ms *= 2;
    return int(std::min<qint64>(ms, config.loginDelayMaxMs));
}

} // namespace

// Every attempt is counted per name and client address before its password
// is checked, so parallel guesses see each other; refusals answer later and
// later, and past the allowed number the password is not checked at all.
// Someone else's guesses from elsewhere never keep the dealer out.
PasswordCheck checkDealerPassword(CommandContext &ctx, const QString &loginName, const QString &password)
{
    PasswordCheck out;
    const QString login = loginName.trimmed();
    if (login.isEmpty() || login.size() > 64) {
        out.refusal = Answer::refused(code::MissingValue, QStringLiteral("login and password needed"));
        return out;
    }
    const QString key = login.toLower();
    const QString address = ctx.clientAddress.left(64);
    out.key = key;
    out.address = address;
    PortalStore &s = ctx.store;
    const PortalConfig &config = ctx.config;

    std::optional<PortalStore::Failures> attempt;
    const bool counted = s.inTransaction([&] {
        attempt = s.countLoginAttempt(key, address, ctx.now, config.loginThrottleSeconds);
        return attempt.has_value();
    });
    if (!counted) {
        out.refusal = Answer::storageFailed(s.lastError());
        return out;
    }
    if (attempt->count > config.loginFailuresAllowed) {
        out.refusal = throttled(attempt->firstAt + config.loginThrottleSeconds - ctx.now,
                                QStringLiteral("too many refused logins, try again later"));
        return out;
    }

    const std::optional<Dealer> dealer = s.dealerByLogin(login);
    const QByteArray &stored = dealer ? dealer->passwordHash : credentials::decoyHash();
    const credentials::Check check = credentials::checkPassword(stored, password, config.loginHashWaitMs);
    if (check == credentials::Check::Busy) {
        // Not a guess of this name: the attempt is taken back.
        s.inTransaction([&] { return s.uncountLoginAttempt(key, address); });
        out.refusal = throttled(0, QStringLiteral("the server is busy, try again"));
        return out;
    }
    if (!dealer || check != credentials::Check::Match) {
        out.refusal = Answer::refused(code::WrongLogin, QStringLiteral("wrong name or password"));
        out.refusal.delayMs = delayOf(config, attempt->count);
        return out;
    }
    out.dealer = dealer;
    return out;
}

bool forgetAttempts(CommandContext &ctx, const PasswordCheck &check)
{
    return ctx.store.clearLoginFailures(check.key, check.address);
}

namespace {

Answer login(CommandContext &ctx)
{
    const QString login = ctx.request.value(QStringLiteral("login")).trimmed();
    if (login.isEmpty() || login.size() > 64 || !ctx.request.has(QStringLiteral("password")))
        return Answer::refused(code::MissingValue, QStringLiteral("login and password needed"));
    const PasswordCheck checked = checkDealerPassword(ctx, login, ctx.request.value(QStringLiteral("password")));
    if (!checked.dealer)
        return checked.refusal;
    const std::optional<Dealer> &dealer = checked.dealer;
    PortalStore &s = ctx.store;
    if (!dealer->active) {
        if (!s.inTransaction([&] { return forgetAttempts(ctx, checked); }))
            return Answer::storageFailed(s.lastError());
        return Answer::refused(code::NotActive, QStringLiteral("the account is not active"));
    }

    const PortalConfig &config = ctx.config;
    const Session session{credentials::newSessionId(), dealer->uid, ctx.now + config.sessionSeconds};
    if (session.id.isEmpty())
        return Answer::storageFailed(QStringLiteral("no random source"));
    const bool ok = s.inTransaction([&] {
        if (!forgetAttempts(ctx, checked) || !s.removeExpiredSessions(ctx.now))
            return false;
        if (!ctx.cookieSession.isEmpty())
            s.removeSession(ctx.cookieSession); // the cookie's earlier session, when it had one
        return s.addSession(session, ctx.now) && s.trimDealerSessions(dealer->uid, config.sessionsPerDealer);
    });
    if (!ok)
        return Answer::storageFailed(s.lastError());
    Answer a = Answer::pairs({{kResult, QString::fromLatin1(code::Ok)},
                              {QStringLiteral("uid"), QString::number(dealer->uid)},
                              {QStringLiteral("name"), dealer->name}});
    a.startSession = session.id;
    a.dealerUid = dealer->uid;
    return a;
}

// Ends the cookie's session; without a live one there is nothing to confirm.
Answer logout(CommandContext &ctx)
{
    if (!ctx.session)
        return Answer::refused(code::NoSession, QStringLiteral("not logged in"));
    if (!ctx.store.begin())
        return Answer::storageFailed(ctx.store.lastError());
    if (!ctx.store.removeSession(ctx.session->id) || !ctx.store.commit()) {
        ctx.store.rollback();
        return Answer::storageFailed(ctx.store.lastError());
    }
    Answer a = done();
    a.endSession = true;
    return a;
}

Answer openTransaction(CommandContext &ctx)
{
    const QString tid = ctx.request.value(QStringLiteral("tid"));
    if (!isStamp(tid))
        return Answer::refused(code::MissingValue, QStringLiteral("tid needed"));
    if (!ctx.store.begin())
        return Answer::storageFailed(ctx.store.lastError());
    const TransactionLimits limits{ctx.config.transactionsPerSession, ctx.config.transactionsPerDealer};
    if (!ctx.store.openTransaction(ctx.session->id, tid, ctx.dealer->uid, ctx.now, limits) || !ctx.store.commit()) {
        ctx.store.rollback();
        return Answer::storageFailed(ctx.store.lastError());
    }
    return done();
}

Answer closeTransaction(CommandContext &ctx)
{
    const QString tid = ctx.request.value(QStringLiteral("tid"));
    if (!isStamp(tid))
        return Answer::refused(code::MissingValue, QStringLiteral("tid needed"));
    const bool cars = ctx.request.value(QStringLiteral("updateCars")) == QLatin1String("1");
    const bool parts = ctx.request.value(QStringLiteral("updateParts")) == QLatin1String("1");
    if (!ctx.store.begin())
        return Answer::storageFailed(ctx.store.lastError());
    if (!ctx.store.closeTransaction(ctx.session->id, tid, cars, parts, ctx.now)) {
        ctx.store.rollback();
        return Answer::refused(code::NoTransaction, QStringLiteral("no open transaction"));
    }
    if (!ctx.store.commit())
        return Answer::storageFailed(ctx.store.lastError());
    return done();
}

} // namespace

void addSessionCommands(CommandRegistry &registry)
{
    registry.add({.name = QStringLiteral("check"), .needsSession = false, .handler = check});
    registry.add({.name = QStringLiteral("login"), .needsSession = false, .checksPassword = true, .handler = login});
    registry.add({.name = QStringLiteral("logout"), .needsSession = false, .handler = logout});
    registry.add({.name = QStringLiteral("open_transaction"), .handler = openTransaction});
    registry.add({.name = QStringLiteral("close_transaction"), .handler = closeTransaction});
}

} // namespace portal
