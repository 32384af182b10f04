/*
 * Builds the portal's HTML pages from form values and stored settings. Each public function
 * assembles a body string, passing every outside value through esc, and hands it to page, which
 * adds the shared head, style and heading and encodes the result as UTF-8. newsPage and advertPage
 * read settings from PortalStore; vinPage turns the result of vin::decode into a Czech verdict
 * through vinVerdict; pricePage collects the asking prices of comparable vehicles and summarizes
 * them. No function keeps state between calls.
 */
#include "portalpages.h"

#include "commands.h"
#include "portalservice.h"
#include "portalstore.h"
#include "vin.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

namespace portal {

namespace {

// Every page fills its placeholders in one arg() call (or by concatenation):
// a value from outside that holds "%1" is never filled in a second time.
QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// The title fills both %1 slots, the <title> and the <h2>, and is escaped here. The body goes in
// as it stands, so callers must pass HTML whose outside values are already escaped.
QByteArray page(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"cs\"><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<style>body{font-family:sans-serif;font-size:10pt;margin:8px}"
                          "table{border-collapse:collapse}td,th{padding:2px 8px;text-align:right}"
                          "td.l,th.l{text-align:left}</style></head>\n<body>\n<h2>%1</h2>\n%2\n</body></html>\n")
        .arg(esc(title), body)
        .toUtf8();
}

// Formats the number with Czech digit grouping and adds the Kč suffix. The price and comparison
// lines use it for every amount.
QString money(qint64 value)
{
    return QLocale(QLocale::Czech).toString(value) + QStringLiteral(" Kč");
}

// The year of make from the program's text ("2015", "05/2015", "5.2015").
int yearOf(const QString &made)
{
    // The lookahead keeps only the last run of four digits. For example "05/2015" gives 2015,
    // "1999-2015" gives 2015, and text with no four digits gives no match. The expression is
    // compiled once and kept in a static.
    static const QRegularExpression year(QStringLiteral("(\\d{4})(?!.*\\d{4})"));
    const QRegularExpressionMatch m = year.match(made);
    // A result of 0 means that no year was found, and pricePage then refuses to compare.
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString vinVerdict(const vin::Decoded &d)
{
    // The checks run in order: no VIN, then a malformed VIN, which reports the decoder's own
    // error, and only then the maker, the region and the year parts.
    if (d.vin.isEmpty())
        return QStringLiteral("VIN nebyl zadán");
    if (!d.wellFormed)
        return QStringLiteral("Neplatný VIN: %1").arg(d.error);
    QStringList parts;
    parts << (d.maker.isEmpty() ? QStringLiteral("výrobce neznámý (WMI %1)").arg(d.wmi)
                                : QStringLiteral("výrobce %1").arg(d.maker));
    if (!d.region.isEmpty())
        parts << d.region;
    if (d.modelYear > 0)
        parts << QStringLiteral("modelový rok %1").arg(d.modelYear);
    // Only North American VINs must carry the check digit; elsewhere position 9 is the maker's.
    const bool mandatory = d.region == QStringLiteral("Severní Amerika");
    // A wrong check digit ends the verdict with an error only for the North American region.
    // Anywhere else the mismatch is only noted as "neuvedena" and the VIN still counts as valid.
    if (d.checkDigitValid)
        parts << QStringLiteral("kontrolní číslice souhlasí");
    else if (mandatory)
        return QStringLiteral("Chybný VIN: kontrolní číslice nesouhlasí (má být %1)").arg(d.checkDigit);
    else
        parts << QStringLiteral("kontrolní číslice neuvedena");
    return QStringLiteral("Platný VIN: ") + parts.join(QStringLiteral(", "));
}

} // namespace

QByteArray refusedPage(const QString &why)
{
    return page(QStringLiteral("Požadavek nelze zpracovat"), QStringLiteral("<p>%1</p>").arg(esc(why)));
}

QByteArray newsPage(PortalStore &store, const PortalConfig &config, const wire::Request &form)
{
    QString body = QStringLiteral("<p>%1</p>\n").arg(esc(pragueTime(config.now())));
    const QString text = store.setting(QLatin1String(value::News));
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        body += QStringLiteral("<p>Žádné novinky.</p>");
    for (const QString &line : lines)
        body += QStringLiteral("<p>%1</p>\n").arg(esc(line));
    Q_UNUSED(form);
    return page(QStringLiteral("Novinky portálu"), body);
}

QByteArray advertPage(PortalStore &store, const PortalConfig &config)
{
    const QString picture = store.setting(QLatin1String(value::AdsPicture));
    if (picture.isEmpty())
        return page(QStringLiteral("Motrix"), QString());
    const QString src = config.publicUrl + QLatin1String(route::AdvertPictures) + picture;
    const QString link = store.setting(QLatin1String(value::AdsLink));
    QString img = QStringLiteral("<img src=\"%1\" alt=\"\">").arg(esc(src));
    if (!link.isEmpty())
        img = QStringLiteral("<a href=\"%1\">%2</a>").arg(esc(link), img);
    return page(QStringLiteral("Motrix"), img);
}

QByteArray vinPage(const PortalConfig &config, const wire::Request &form)
{
    // The current year comes from config.now(), read as seconds since the epoch in local time, and
    // vin::decode receives it with the posted vin.
    const int year = QDateTime::fromSecsSinceEpoch(config.now()).date().year();
    const vin::Decoded d = vin::decode(form.value(QStringLiteral("vin")), year);
    QString body = QStringLiteral("<p>VIN: <b>%1</b></p>\n").arg(esc(d.vin));
    // The markers are literal asterisks, which esc leaves alone, so they stay intact around the
    // escaped verdict.
    body += QStringLiteral("<p>**VINRESULT**%1**VINRESULTEND**</p>\n").arg(esc(vinVerdict(d)));
    // d.vin.at(8) is the ninth character, the check-digit position. It is shown beside the
    // expected digit, and only for well-formed VINs.
    if (d.wellFormed)
        body += QStringLiteral("<table><tr><th class=\"l\">WMI</th><td class=\"l\">%1</td></tr>"
                               "<tr><th class=\"l\">Kontrolní číslice</th><td class=\"l\">%2 (má být %3)</td></tr>"
                               "</table>")
                    .arg(esc(d.wmi), esc(QString(d.vin.at(8))), esc(QString(d.checkDigit)));
    return page(QStringLiteral("Kontrola VIN"), body);
}

QByteArray pricePage(PortalStore &store, const PortalConfig &config, const wire::Request &form)
{
    const QString make = form.value(QStringLiteral("make")).trimmed();
    const QString model = form.value(QStringLiteral("model")).trimmed();
    const int year = yearOf(form.value(QStringLiteral("made")));
    bool priced = false;
    const qint64 own = form.value(QStringLiteral("price")).toLongLong(&priced);
    // Make and year are required, but the model may be empty. A price that is missing or does not
    // parse only drops the comparison line further down.
    if (make.isEmpty() || year == 0)
        return page(QStringLiteral("Porovnání cen"),
                    QStringLiteral("<p>Pro porovnání je třeba značka a rok výroby vozidla.</p>"));

    // The year window is one year either side. For a 2015 car the query covers 2014 to 2016.
    const QList<AdvertisedVehicle> found = store.comparableVehicles(make, model, year - 1, year + 1, 50);
    QString body =
        QStringLiteral("<p>%1 %2, rok výroby %3 (±1)</p>\n").arg(esc(make), esc(model), QString::number(year));
    if (found.isEmpty()) {
        body += QStringLiteral("<p>Na portálu nyní není žádné srovnatelné vozidlo.</p>");
        return page(QStringLiteral("Porovnání cen"), body);
    }
    std::vector<qint64> prices;
    for (const AdvertisedVehicle &v : found)
        prices.push_back(v.price);
    // After sorting, front and back are the cheapest and dearest offers, and index size/2 is the
    // middle one. With four prices this picks index 2, the upper of the two middle values.
    std::sort(prices.begin(), prices.end());
    body += QStringLiteral("<p>Srovnatelných vozidel: %1, cena od %2 do %3, střední cena %4.</p>\n")
                .arg(QString::number(found.size()), money(prices.front()), money(prices.back()),
                     money(prices[prices.size() / 2]));
    // The own price is compared only if it parsed and is positive. Only strictly lower prices
    // count as cheaper, so an equal offer does not.
    if (priced && own > 0) {
        const auto cheaper = std::count_if(prices.begin(), prices.end(), [own](qint64 p) { return p < own; });
        body += QStringLiteral("<p>Vaše cena %1: levnějších nabídek %2 z %3.</p>\n")
                    .arg(money(own), QString::number(cheaper), QString::number(prices.size()));
    }
    body += QStringLiteral("<table><tr><th class=\"l\">Model</th><th>Rok</th><th>Km</th><th>Cena</th></tr>\n");
    // The rows follow the store's order, not the sorted prices.
    for (const AdvertisedVehicle &v : found)
        body += QStringLiteral("<tr><td class=\"l\">%1</td><td>%2</td><td>%3</td><td>%4</td></tr>\n")
                    .arg(esc(v.modelName), QString::number(v.year), QLocale(QLocale::Czech).toString(v.km),
                         money(v.price));
    body += QStringLiteral("</table>");
    return page(QStringLiteral("Porovnání cen"), body);
}

QByteArray priceIntroPage()
{
    return page(QStringLiteral("Porovnání cen"),
                QStringLiteral("<p>Tlačítkem porovnání zjistíte ceny srovnatelných vozidel na portálu.</p>"));
}

} // namespace portal
