#pragma once
// The account limits the portal sends after login, and the limit check
// before an upload. Plain functions over the settings service and the data
// module, so the rules are tested without a portal.
#include <QString>
#include <QStringList>
#include <functional>

class TS;
class TD;

// The limit value meaning "no limit".
constexpr int kUnlimited = 999999;

// A limit as the user reads it: the number, or the "unlimited" text.
QString limitText(const TS &ts, int limit);

// Compares the portal's vehicle, part and photo limits (special values
// webCarsMax, partWebMax, fotoMaxNew) with the local ones (locCarsMax,
// partLocMax, fotoMaxAct); stores the portal's values in the magazine rows
// of type 1 and in the photo count setting, and appends one message per
// change to messages. When the portal is the current advertising target its
// limit takes effect at once and refreshAdStatus is called.
void applyAccountLimits(TS &ts, TD &td, QStringList &messages,
                        const std::function<void()> &refreshAdStatus = {});

// The text of the message window that lists the changes; empty without any.
QString accountLimitsMessage(const TS &ts, const QStringList &messages);

// Lines of the upload limit check (" - " + reason) for the ticked kinds:
// more vehicles (parts) flagged for the current advertising than its limit.
QStringList uploadLimitLines(const TS &ts, TD &td, bool cars, bool parts);

// The warning for those lines: top text, the lines, bottom text, joined by "|".
QString uploadLimitMessage(const TS &ts, const QStringList &lines);
