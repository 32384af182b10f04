#pragma once
// The limits that keep one dealer from filling the server: the bytes of its
// photos and database, and the length of each text a record carries.
#include "portalservice.h"

#include <optional>

namespace portal::limits {

// No record text needs to be shorter than this, whatever the dealer's memo
// limit says (the program's own short texts go up to it).
inline constexpr int kTextFloor = 250;

// The bytes the dealer keeps on the server: every file of its photo folder
// and its database.
qint64 storedBytes(const PortalConfig &config, PortalStore &store, int dealerUid);

// The refusal (108) when keeping addBytes more, with freedBytes going away,
// passes the dealer's storage limit; nothing when it fits.
std::optional<Answer> overStorage(const CommandContext &ctx, qint64 addBytes, qint64 freedBytes = 0);

// The refusal (108) of a record with a value longer than the dealer's memo
// limit (kTextFloor at least); nothing when every value fits.
std::optional<Answer> overTextLimit(const CommandContext &ctx, const wire::Pairs &fields);

} // namespace portal::limits
