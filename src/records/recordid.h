#pragma once
// Local record identifiers: prefix + local time "yyMMddHHmmsszzz" + suffix.
// Prefixes in use: "c" vehicle, "f" vehicle photo, "p" part, "pf" part photo,
// "mm" and "s" for other rows; the XML import marks its photos with suffix "i".
#include <QDateTime>
#include <QString>

// With no moment the current local time is used, and every such identifier of
// this run is at least one millisecond after the previous one, so two calls in
// the same millisecond still give different keys. A given moment is used as is
// (tests, callers that keep their own clock).
QString makeRecordID(const QString &prefix = {}, const QString &suffix = {}, const QDateTime &moment = {});
