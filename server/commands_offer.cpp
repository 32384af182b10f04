// A vehicle offered by e-mail: the program sends the recipient and the
// dealer's text, the portal writes the message with the vehicle's
// advertisement and the dealer's contact into its outgoing mail.
#include "commands.h"
#include "mailout.h"

#include <QDir>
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
    QString why;
    if (!queueMail(ctx.config, message, &why))
        return Answer::storageFailed(why);
    return Answer::pairs({{QStringLiteral("result"), QString::fromLatin1(code::Ok)}});
}

} // namespace

void addOfferCommands(CommandRegistry &registry)
{
    registry.add({.name = QStringLiteral("offersend"), .handler = offerSend});
}

} // namespace portal
