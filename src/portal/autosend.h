#pragma once
// Unattended sending ("autosend" on the command line): log in, open a
// transaction, run the upload, log out. Every exchange step goes to the
// progress log, which an unattended run writes to its batch log.
#include <QStringList>

class QIODevice;
class TfInfo;
class TfLogInfo;
class TfUpdate;
class TS;

struct AutoSendOutcome {
    // Start-error lines: no profile, no login, no transaction (exit status 1).
    QStringList errors;
    // The run went through but left something for the next one: the closing
    // line with the counts and its reasons (exit status 3). Empty when all was sent.
    QStringList undone;
};

// The closing line (sent, refused, waiting) and the reasons go to the log and
// the closing message. A run whose upload stages are not all connected names
// them there too, never saying that the vehicles were sent.
AutoSendOutcome autoSendRun(TfUpdate &client, TS &ts, TfInfo *info, TfLogInfo *logInfo);

// Unattended set-up ("batch login"): the dealer's portal name and password,
// a line each, from input; a login with them that, when the portal accepts
// it, keeps them (the password protected) and the portal's identifier of the
// dealer as the installation's own, then a logout. Returns the start-error
// lines (exit status 1): no name or password given, the login refused or
// failed; empty when the installation is set up.
QStringList batchLoginRun(TfUpdate &client, TS &ts, QIODevice &input);
