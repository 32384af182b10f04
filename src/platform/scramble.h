#pragma once
// The byte scramble of language files, upgrade files and SQL error logs:
// every byte b is stored as (kScrambleKey - b) mod 256. The transformation is
// its own inverse. Text inside is Windows-1250.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace scramble {

inline constexpr std::uint8_t kScrambleKey = 0xB7;

QByteArray apply(const QByteArray &bytes);

// Writes text (converted to Windows-1250) scrambled; false when the file could not be written.
bool scrambleToFile(const QString &path, const QString &text);
// Reads a scrambled file back into text; ok (when given) tells whether the file could be read.
QString unscrambleFile(const QString &path, bool *ok = nullptr);

} // namespace scramble

using scramble::scrambleToFile;
using scramble::unscrambleFile;
