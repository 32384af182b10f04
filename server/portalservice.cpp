/*
 * Runs one command body through the shared rules and builds the answers that commands hand back.
 * runCommand parses the body and looks the command up in the registry. It then resolves the
 * cookie's session, and for commands that need them the dealer and open transaction. Finally it
 * calls the handler and labels the answer with the command and dealer for the request log.
 * checksPassword reads only the parameters, so the transport can route password commands before
 * running them. The standard registry is built once and only read afterwards.
 */
#include "portalservice.h"

#include "commands.h"
#include "credentials.h"

#include <QDateTime>
#include <QDir>
#include <QTimeZone>

namespace portal {

qint64 PortalConfig::now() const
{
    // A configured clock, such as a test's, replaces the system clock everywhere the config's time
    // is asked for.
    return clock ? clock() : QDateTime::currentSecsSinceEpoch();
}

QString databasesFolder(const PortalConfig &config)
{
    return QDir(config.filesFolder).filePath(QStringLiteral("databases"));
}

QString advertsFolder(const PortalConfig &config)
{
    return QDir(config.filesFolder).filePath(QStringLiteral("adverts"));
}

QString pragueTime(qint64 secondsSinceEpoch)
{
    // One zone object a thread: a zone caches its transitions and is not shared between threads.
    thread_local const QTimeZone prague(QByteArrayLiteral("Europe/Prague"));
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, prague).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

Answer Answer::pairs(const wire::Pairs &values)
{
    Answer a;
    a.body = wire::answer(values);
    return a;
}

Answer Answer::refused(const char *resultCode, const QString &message)
{
    return pairs({{QStringLiteral("result"), QString::fromLatin1(resultCode)}, {QStringLiteral("message"), message}});
}

Answer Answer::storageFailed(const QString &why)
{
    Answer a = refused(code::StorageFailed, QStringLiteral("storage failed"));
    a.problem = why;
    return a;
}

Answer Answer::list(const QByteArray &lines)
{
    Answer a;
    // An empty listing still gets a body: the text "nodata" instead of nothing.
    a.body = lines.isEmpty() ? QByteArrayLiteral("nodata") : lines;
    return a;
}

void CommandRegistry::add(Command c)
{
    m_commands.append(std::move(c));
}

const Command *CommandRegistry::find(const QString &name) const
{
    // Linear search; if two commands share a name, the one added first wins.
    for (const Command &c : m_commands)
        if (c.name == name)
            return &c;
    return nullptr;
}

const CommandRegistry &CommandRegistry::standard()
{
    // A function-local static is initialised once, even when several workers call this at the same
    // time.
    static const CommandRegistry registry = [] {
        CommandRegistry r;
        addSessionCommands(r);
        addParameterCommands(r);
        addRecordCommands(r);
        addPhotoCommands(r);
        addMagazineCommands(r);
        addOfferCommands(r);
        addProfileCommands(r);
        addImportCommands(r);
        return r;
    }();
    return registry;
}

bool checksPassword(const CommandRegistry &registry, const QByteArray &body, bool upload)
{
    // An upload's parameters are what stands before its file (read without copying the file).
    const qsizetype gap = upload ? body.indexOf("\n\n") : body.size();
    // An upload without the blank line that separates parameters from the file has no parameters
    // to read.
    if (gap < 0)
        return false;
    const wire::Request request =
        wire::parseRequest(upload ? QByteArray::fromRawData(body.constData(), gap) : body, false);
    const Command *command = request.ok() ? registry.find(request.value(QStringLiteral("command"))) : nullptr;
    return command && command->checksPassword;
}

Answer runCommand(const CommandRegistry &registry, PortalStore &store, const PortalConfig &config,
                  const QByteArray &body, bool upload, const QString &cookieSession,
                  const QString &clientAddress)
{
    const qsizetype gap = upload ? body.indexOf("\n\n") : body.size();
    // Only the form part counts against maxFormBytes. For example, 2 KB of parameters before a 100
    // MB file passes this check. An upload with no separator is measured as its whole body.
    if ((gap < 0 ? body.size() : gap) > config.maxFormBytes)
        return Answer::refused(code::BadBody, QStringLiteral("request too large"));
    const wire::Request request = wire::parseRequest(body, upload);
    if (!request.ok())
        return Answer::refused(code::BadBody, request.error);
    const QString name = request.value(QStringLiteral("command"));
    // The request log names the command and dealer also of a refusal.
    auto logged = [&name](Answer a, int uid = 0) {
        a.command = name.left(40);
        if (a.dealerUid == 0)
            a.dealerUid = uid;
        return a;
    };
    if (name.isEmpty())
        return Answer::refused(code::MissingValue, QStringLiteral("no command"));
    const Command *command = registry.find(name);
    if (!command)
        return logged(Answer::refused(code::UnknownCommand, QStringLiteral("unknown command")));
    if (command->upload && !request.hasFile)
        return logged(Answer::refused(code::BadFile, QStringLiteral("the command needs a file")));

    // Fields are filled in declaration order: request, store, config, now, then cookieSession,
    // clientAddress, session, dealer and tid, which are set below.
    CommandContext ctx{request, store, config, config.now(), {}, clientAddress, {}, {}, {}};
    // The store is only asked for a cookie of the right form; an expired session counts as none.
    if (credentials::isSessionId(cookieSession)) {
        ctx.cookieSession = cookieSession;
        if (auto s = store.session(cookieSession); s && s->expiresAt > ctx.now)
            ctx.session = s;
    }
    if (command->needsSession || command->needsTransaction) {
        if (!ctx.session)
            return logged(Answer::refused(code::NoSession, QStringLiteral("not logged in")));
        ctx.dealer = store.dealerByUid(ctx.session->dealerUid);
        if (!ctx.dealer || !ctx.dealer->active)
            return logged(Answer::refused(code::NoSession, QStringLiteral("not logged in")));
        // A session in use lives on; it is written at most once per half of its length.
        if (ctx.session->expiresAt - ctx.now < config.sessionSeconds / 2) {
            ctx.session->expiresAt = ctx.now + config.sessionSeconds;
            store.extendSession(ctx.session->id, ctx.session->expiresAt);
        }
    }
    if (command->needsTransaction) {
        ctx.tid = request.value(QStringLiteral("tid"));
        // An empty tid is refused without asking the store.
        if (ctx.tid.isEmpty() || !ctx.store.transactionOpen(ctx.session->id, ctx.tid))
            return logged(Answer::refused(code::NoTransaction, QStringLiteral("no open transaction")), ctx.dealer->uid);
    }
    Answer a = command->handler(ctx);
    // The log's problem names its command.
    if (!a.problem.isEmpty())
        a.problem = name + QStringLiteral(": ") + a.problem;
    // The log's dealer is the loaded dealer, else the session's dealer, else 0. A dealerUid the
    // handler set itself is kept.
    return logged(std::move(a), ctx.dealer ? ctx.dealer->uid : ctx.session ? ctx.session->dealerUid : 0);
}

} // namespace portal
