/*
 * Lists the descriptors under /proc/self/fd, keeps those that are TCP sockets connected to a peer
 * on the given port, and turns TCP_NODELAY on for each. The returned count is of sockets where
 * setsockopt succeeded. Other systems return 0 without touching anything.
 */
#include "platform/lowdelay.h"

#ifdef Q_OS_LINUX
#include <cstdlib>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#endif

namespace lowdelay {

int applyToPeerPort(quint16 port)
{
#ifdef Q_OS_LINUX
    DIR *fds = opendir("/proc/self/fd");
    if (!fds)
        return 0;
    const int listing = dirfd(fds);
    int set = 0;
    while (const dirent *entry = readdir(fds)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips names that are not whole numbers ("." and ".."), the standard streams 0 to 2, and
        // the directory stream's own descriptor, which shows up in the listing while it is open.
        if (end == entry->d_name || *end != '\0' || fd <= 2 || fd == listing)
            continue;
        struct stat st{};
        if (fstat(int(fd), &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        int protocol = 0;
        socklen_t length = sizeof protocol;
        // fstat has already proved a socket; this drops UDP and Unix sockets.
        if (getsockopt(int(fd), SOL_SOCKET, SO_PROTOCOL, &protocol, &length) != 0 || protocol != IPPROTO_TCP)
            continue;
        sockaddr_storage peer{};
        length = sizeof peer;
        // Listening and unconnected sockets have no peer, so getpeername fails and they are
        // skipped.
        if (getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &length) != 0)
            continue;
        quint16 peerPort = 0;
        if (peer.ss_family == AF_INET)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in &>(peer).sin_port);
        else if (peer.ss_family == AF_INET6)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in6 &>(peer).sin6_port);
        if (peerPort != port)
            continue;
        const int on = 1;
        // A socket that refuses the option is left out of the count, not reported.
        if (setsockopt(int(fd), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0)
            ++set;
    }
    closedir(fds);
    return set;
#else
    Q_UNUSED(port);
    return 0;
#endif
}

} // namespace lowdelay
