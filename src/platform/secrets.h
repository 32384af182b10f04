#pragma once
// Protection of stored passwords. A protected value carries a marker prefix;
// a value without it is taken as clear text (as older versions stored it).
// The key is a random per-user key file (mode 0600) outside the program folder.
#include <QString>

namespace secrets {

inline constexpr const char *kMarker = "#MXS1:";

// The stored form of a password (empty stays empty).
QString protect(const QString &clear);
// The clear value of a stored value; a clear-text value is returned as it is,
// a value that cannot be opened (other user's key, damaged) gives empty text.
QString reveal(const QString &stored);
bool isProtected(const QString &stored);
// Where the key file lives; tests point it elsewhere.
QString keyFilePath();
void setKeyFilePath(const QString &path);

} // namespace secrets
