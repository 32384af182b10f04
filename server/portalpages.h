#pragma once
// The web pages the portal hands out: news, the advert page, the VIN check
// and the price comparison. Each takes the posted (or query) form values,
// already decoded, and gives an HTML page in UTF-8.
#include "wire.h"

#include <QByteArray>

namespace portal {

class PortalStore;
struct PortalConfig;

QByteArray newsPage(PortalStore &store, const PortalConfig &config, const wire::Request &form);
QByteArray advertPage(PortalStore &store, const PortalConfig &config);
// The verdict stands between "**VINRESULT**" and "**VINRESULTEND**" in the visible text.
QByteArray vinPage(const PortalConfig &config, const wire::Request &form);
// Asking prices of comparable vehicles on the portal (make, model, year of
// make, the dealer's own price for comparison).
QByteArray pricePage(PortalStore &store, const PortalConfig &config, const wire::Request &form);
// What the price browser shows before a comparison is asked for.
QByteArray priceIntroPage();
// A page for a refused form (malformed values).
QByteArray refusedPage(const QString &why);

} // namespace portal
