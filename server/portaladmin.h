#pragma once
// The portal's admin command line: dealers, limits, codebook changes,
// adverts, news and advertised vehicles, written straight into the database
// (no server needs to run). Passwords come from the first line of the input,
// never from the arguments.
#include <QStringList>

class QTextStream;

namespace portal {

struct PortalConfig;

// args: the words after the options ("dealer", "add", "demo", …). Returns
// the exit status: 0 done, 1 refused or failed, 2 not understood; the
// reason goes to err.
int runAdmin(const QStringList &args, const PortalConfig &config, QTextStream &in, QTextStream &out,
             QTextStream &err);
QString adminUsage();

} // namespace portal
