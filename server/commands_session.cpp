// The session commands: check, login, logout and the transactions.
#include "commands.h"
#include "credentials.h"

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

// A hash to verify unknown logins against, so an unknown name takes as long as a wrong password.
const QByteArray &decoyHash()
{
    static const QByteArray hash = credentials::hashPassword(credentials::newSessionId());
    return hash;
}

// The first pair is what the program reads: "RESULT=0;" for a live session.
Answer check(CommandContext &ctx)
{
    Answer a;
    a.body = ctx.session ? QByteArrayLiteral("RESULT=0;") : QByteArrayLiteral("RESULT=1;");
    return a;
}

Answer login(CommandContext &ctx)
{
    const QString login = ctx.request.value(QStringLiteral("login")).trimmed();
    if (login.isEmpty() || login.size() > 64 || !ctx.request.has(QStringLiteral("password")))
        return Answer::refused(code::MissingValue, QStringLiteral("login and password needed"));
    const QString password = ctx.request.value(QStringLiteral("password"));
    const QString key = login.toLower();

    const PortalStore::Failures failures = ctx.store.loginFailures(key);
    if (failures.count >= ctx.config.loginFailuresAllowed && ctx.now - failures.firstAt < ctx.config.loginThrottleSeconds)
        return Answer::refused(code::Throttled, QStringLiteral("too many refused logins, try again later"));

    const std::optional<Dealer> dealer = ctx.store.dealerByLogin(login);
    const bool matches = credentials::verifyPassword(dealer ? dealer->passwordHash : decoyHash(), password);
    if (!dealer || !matches) {
        if (!ctx.store.begin())
            return Answer::storageFailed(ctx.store.lastError());
        if (!ctx.store.noteLoginFailure(key, ctx.now, ctx.config.loginThrottleSeconds) || !ctx.store.commit()) {
            ctx.store.rollback();
            return Answer::storageFailed(ctx.store.lastError());
        }
        return Answer::refused(code::WrongLogin, QStringLiteral("wrong name or password"));
    }
    if (!dealer->active)
        return Answer::refused(code::NotActive, QStringLiteral("the account is not active"));

    const Session session{credentials::newSessionId(), dealer->uid, ctx.now + ctx.config.sessionSeconds};
    if (session.id.isEmpty() || !ctx.store.begin())
        return Answer::storageFailed(ctx.store.lastError());
    bool written = ctx.store.clearLoginFailures(key) && ctx.store.removeExpiredSessions(ctx.now);
    if (written && !ctx.cookieSession.isEmpty())
        ctx.store.removeSession(ctx.cookieSession); // the cookie's earlier session, when it had one
    written = written && ctx.store.addSession(session, ctx.now);
    if (!written || !ctx.store.commit()) {
        ctx.store.rollback();
        return Answer::storageFailed(ctx.store.lastError());
    }
    Answer a = Answer::pairs({{kResult, QString::fromLatin1(code::Ok)},
                              {QStringLiteral("uid"), QString::number(dealer->uid)},
                              {QStringLiteral("name"), dealer->name}});
    a.startSession = session.id;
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
    if (!ctx.store.openTransaction(ctx.session->id, tid, ctx.dealer->uid, ctx.now) || !ctx.store.commit()) {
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
    registry.add({.name = QStringLiteral("login"), .needsSession = false, .handler = login});
    registry.add({.name = QStringLiteral("logout"), .needsSession = false, .handler = logout});
    registry.add({.name = QStringLiteral("open_transaction"), .handler = openTransaction});
    registry.add({.name = QStringLiteral("close_transaction"), .handler = closeTransaction});
}

} // namespace portal
