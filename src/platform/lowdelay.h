#pragma once
// Nagle's algorithm off on the TCP connections the HTTP client opened.
//
// QNetworkAccessManager keeps its sockets to itself and leaves Nagle's
// algorithm on. A request body is written in pieces after the header, so its
// last piece waits until the server acknowledges the one before, and a
// server waiting for the whole body acknowledges late (delayed ACK, about
// 40 ms a request on Linux). Turning TCP_NODELAY on for the connections to
// the server's port sends every piece at once.
//
//     lowdelay::applyToPeerPort(url.port(80));
#include <QtGlobal>

namespace lowdelay {

// Sets TCP_NODELAY on every connected TCP socket of this process whose peer
// port is the given one; returns how many sockets it set. Safe to call at
// any time: a socket set already stays set, and nothing else is touched.
// Where the system gives no way to list the process's sockets it does nothing.
int applyToPeerPort(quint16 port);

} // namespace lowdelay
