// A vehicle offered by e-mail: the program sends the recipient and the
// dealer's text, the portal writes the message with the vehicle's
// advertisement and the dealer's contact into its outgoing mail.
#include "commands.h"
#include "mailout.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace portal {

mail::Settings mailSettings(const PortalConfig &config)
{
    mail::Settings s;
    s.outbox = config.outboxFolder.isEmpty()
                   ? QFileInfo(config.databaseFile).absoluteDir().filePath(QStringLiteral("outbox"))
                   : config.outboxFolder;
    s.from = config.mailFrom;
    s.relayHost = config.smtpHost;
    s.relayPort = config.smtpPort;
    return s;
}

bool queueMail(const PortalConfig &config, const QByteArray &message, QString *why)
{
    QString file;
    if (!mail::queue(mailSettings(config), message, &file, why))
        return false;
    if (config.mailQueued)
        config.mailQueued();
    return true;
}

namespace {

constexpr int kMaxOfferText = 5000;

// On the portal itself: the first position of the flag string, or no flag
// string at all (the portal, as the program reads it). A vehicle withdrawn
// from the portal is offered no more.
bool onPortal(const Advert &a)
{
    const QString flags = a.field(QStringLiteral("magazine"));
    return flags.isEmpty() || flags.startsWith(QLatin1Char('1'));
}

// A field's text for the message: one line, trimmed, bounded.
QString line(const QString &value, int max = 200)
{
    QString out;
    for (const QChar c : value)
        out += (c.unicode() < 0x20 || c.unicode() == 0x7f) ? QChar(u' ') : c;
    return out.simplified().left(max);
}

// Digits grouped the Czech way ("259 900"); any other text as it is.
QString number(const QString &value)
{
    const QString v = line(value, 40);
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    return ok ? QLocale(QLocale::Czech).toString(n) : v;
}

// The published advertisement: make, model, year, mileage, price and the
// main public values. Never the hidden note or the dealer's own price.
QString advertText(const Advert &a)
{
    const auto f = [&a](const char *name) { return line(a.field(QString::fromLatin1(name))); };
    QStringList out;
    const auto add = [&out](const QString &label, const QString &value) {
        if (!value.trimmed().isEmpty())
            out << label + QStringLiteral(": ") + value;
    };
    add(QStringLiteral("Vůz"), QStringList{f("sign"), f("sign_type"), f("sign_desc")}.join(u' ').simplified());
    add(QStringLiteral("Rok výroby"), f("activate"));
    if (!f("km").isEmpty()) {
        const bool miles = f("km_mil").contains(QStringLiteral("mil"), Qt::CaseInsensitive);
        add(QStringLiteral("Najeto"), number(f("km")) + (miles ? QStringLiteral(" mil") : QStringLiteral(" km")));
    }
    if (!f("price").isEmpty()) {
        QString price = number(f("price")) + u' ' + (f("currency").isEmpty() ? QStringLiteral("Kč") : f("currency"));
        if (!f("price_type").isEmpty())
            price += QStringLiteral(" (") + f("price_type") + u')';
        add(QStringLiteral("Cena"), price);
    }
    if (!f("capacity").isEmpty() && f("capacity") != QLatin1String("0"))
        add(QStringLiteral("Objem motoru"), number(f("capacity")) + QStringLiteral(" ccm"));
    if (!f("power").isEmpty() && f("power") != QLatin1String("0")) {
        const bool ps = f("kw_ps").contains(QStringLiteral("ps"), Qt::CaseInsensitive);
        add(QStringLiteral("Výkon"), f("power") + (ps ? QStringLiteral(" PS") : QStringLiteral(" kW")));
    }
    add(QStringLiteral("Barva"), f("color_desc"));
    add(QStringLiteral("VIN"), f("vin"));
    // The description keeps its lines.
    const QString desc = a.field(QStringLiteral("desc")).left(kMaxOfferText).trimmed();
    if (!desc.isEmpty())
        out << QString() << desc;
    return out.join(u'\n');
}

// The dealer's name and contact from the profile (what the dealer publishes anyway).
QString dealerText(const Dealer &dealer, const DealerProfile &p)
{
    const auto f = [&p](const char *name) { return line(p.value(QString::fromLatin1(name))); };
    QStringList out;
    const QString name = f("name").isEmpty() ? line(dealer.name) : (f("name") + u' ' + f("surname")).simplified();
    out << name;
    if (!f("address").isEmpty())
        out << f("address");
    if (const QString town = (f("zipcode") + u' ' + f("department")).simplified(); !town.isEmpty())
        out << town;
    QStringList phones;
    for (const char *phone : {"phone1", "phone2", "mobile"})
        if (!f(phone).isEmpty())
            phones << f(phone);
    if (!phones.isEmpty())
        out << QStringLiteral("Tel.: ") + phones.join(QStringLiteral(", "));
    if (!f("email").isEmpty())
        out << QStringLiteral("E-mail: ") + f("email");
    if (!f("www").isEmpty())
        out << QStringLiteral("Web: ") + f("www");
    return out.join(u'\n');
}

// Offers of one dealer an hour and a day, and to one recipient a day from
// all dealers together; the recipient is counted by a hash of the address,
// the database keeps no list of whom the dealers write to.
QList<PortalStore::FloodLimit> offerLimits(const CommandContext &ctx, const QString &to)
{
    const QString dealer = QString::number(ctx.dealer->uid);
    const QString recipient = QString::fromLatin1(
        QCryptographicHash::hash(to.trimmed().toLower().toUtf8(), QCryptographicHash::Sha256).toHex());
    return {{QStringLiteral("offer-hour"), dealer, 3600, ctx.config.offersPerHour},
            {QStringLiteral("offer-day"), dealer, 24 * 3600, ctx.config.offersPerDay},
            {QStringLiteral("offer-to"), recipient, 24 * 3600, ctx.config.offersPerRecipient}};
}

// Why an offer over a limit waits, by the limit (the program shows it and keeps the offer).
const QString kOverLimit[] = {
    QStringLiteral("Příliš mnoho nabídek za poslední hodinu, nabídka odejde později."),
    QStringLiteral("Příliš mnoho nabídek za poslední den, nabídka odejde později."),
    QStringLiteral("Na tuto adresu již dnes odešlo příliš mnoho nabídek, nabídka odejde později."),
};

Answer offerSend(CommandContext &ctx)
{
    if (foreignUid(ctx))
        return notFound();
    const QString to = ctx.request.value(QStringLiteral("email"));
    const QString text = ctx.request.value(QStringLiteral("msg"));
    if (!mail::validAddress(to))
        return Answer::refused(code::MissingValue, QStringLiteral("bad address"));
    switch (mail::checkText(text, kMaxOfferText)) {
    case mail::TextProblem::None: break;
    case mail::TextProblem::Empty: return Answer::refused(code::MissingValue, QStringLiteral("no text"));
    case mail::TextProblem::TooLong: return Answer::refused(code::OverLimit, QStringLiteral("text too long"));
    case mail::TextProblem::ControlCharacter: return Answer::refused(code::MissingValue, QStringLiteral("bad text"));
    }
    const int id = idOf(ctx.request.value(QStringLiteral("cid")));
    const std::optional<Advert> advert =
        id > 0 ? ctx.store.advert(ctx.dealer->uid, AdvertKind::Vehicle, id) : std::nullopt;
    if (!advert || !onPortal(*advert))
        return notFound();
    const std::optional<DealerProfile> profile = ctx.store.dealerProfile(ctx.dealer->uid);
    if (!profile)
        return Answer::storageFailed(ctx.store.lastError());

    const mail::Settings settings = mailSettings(ctx.config);
    mail::Message m;
    m.from = settings.from;
    m.fromName = line(ctx.dealer->name, 100);
    // Answers go to the dealer, when the profile names a usable address.
    if (const QString own = profile->value(QStringLiteral("email")).trimmed(); mail::validAddress(own))
        m.replyTo = own;
    m.to = to;
    m.subject = QStringLiteral("Nabídka vozu: ") + (line(advert->field(QStringLiteral("sign")), 60) + u' ' +
                                                    line(advert->field(QStringLiteral("sign_type")), 60))
                                                       .simplified();
    m.body = text.trimmed() + QStringLiteral("\n\n----------------------------------------\n") + advertText(*advert) +
             QStringLiteral("\n----------------------------------------\n") + dealerText(*ctx.dealer, *profile) + u'\n';
    const QByteArray message = mail::compose(m, ctx.now);
    if (message.isEmpty())
        return Answer::storageFailed(QStringLiteral("the sender address %1 is not valid").arg(settings.from));
    // Counted and written in one unit of work: a message over a limit is not
    // written, and one that could not be written is not counted.
    PortalStore &s = ctx.store;
    const QList<PortalStore::FloodLimit> limits = offerLimits(ctx, to);
    std::optional<int> full;
    QString file, why;
    const bool written = s.inTransaction([&] {
        full = s.countFloodUse(limits, ctx.now);
        return full && *full < 0 && mail::queue(settings, message, &file, &why);
    });
    if (!written) {
        if (!file.isEmpty())
            QFile::remove(file); // written, but its count was not
        if (full && *full >= 0)
            return Answer::refused(code::Throttled, kOverLimit[*full]);
        return Answer::storageFailed(why.isEmpty() ? s.lastError() : why);
    }
    if (ctx.config.mailQueued)
        ctx.config.mailQueued();
    return Answer::pairs({{QStringLiteral("result"), QString::fromLatin1(code::Ok)}});
}

} // namespace

void addOfferCommands(CommandRegistry &registry)
{
    registry.add({.name = QStringLiteral("offersend"), .handler = offerSend});
}

} // namespace portal
