#pragma once
// Unattended sending ("autosend" on the command line): log in, open a
// transaction, run the upload, log out. Every exchange step goes to the
// progress log, which an unattended run writes to its batch log.
#include <QStringList>

class TfInfo;
class TfLogInfo;
class TfUpdate;
class TS;

// The start-error lines of the run: empty when the session ran through
// (login, transaction, upload run, logout). A run whose upload stages are not
// all connected says so in its closing message and in the log, never that
// the vehicles were sent.
QStringList autoSendRun(TfUpdate &client, TS &ts, TfInfo *info, TfLogInfo *logInfo);
