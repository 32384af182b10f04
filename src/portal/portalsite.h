#pragma once
// Which portal an installation talks to and which certificate authorities it
// trusts besides the system's. Both are installation settings an
// administrator sets (settings dialog, "mkinstall --portal"):
//   portalServer  the portal's address, e.g. "https://portal.example.cz";
//                 empty: the edition's address from the dictionary
//                 (appMain.comServer1)
//   portalCaFile  a PEM file of certificates (absolute, or in the program
//                 folder) trusted for every connection, e.g. a private
//                 portal's own certificate authority
#include <QString>

class TS;

namespace portalsite {

inline constexpr const char *kAddressSetting = "portalServer";
inline constexpr const char *kCaFileSetting = "portalCaFile";

// The address as the program uses it (no "/" at the end), or empty when the
// text is no http or https address with a host (user names, queries and
// fragments are refused too).
QString normalizedAddress(const QString &text);

// comServer := the installation's portal address, else the edition's.
// Returns why the stored address cannot be used (comServer then stays
// empty, so nothing goes to a portal nobody chose); empty when fine.
QString applyAddress(TS &ts);

// The CA file's full path: absolute as given, else in the program folder.
QString caFilePath(TS &ts, const QString &value);
// Trusts the certificates of the CA file (on top of the system's) in every
// connection the program makes from now on; no file named trusts the system's
// alone. Returns why the file cannot be used (nothing is added then); empty
// when fine.
QString applyTrustedCertificates(TS &ts);

} // namespace portalsite
