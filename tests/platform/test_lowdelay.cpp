// Nagle's algorithm is turned off exactly on the connections to the port asked for.
#include "platform/lowdelay.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback listener and one connection to it (both ends).
struct Connection {
    int listener = -1;
    int client = -1;
    int accepted = -1;
    quint16 port = 0;

    Connection()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
        client = socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(client, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
            accepted = accept(listener, nullptr, nullptr);
    }
    ~Connection()
    {
        for (const int fd : {accepted, client, listener})
            if (fd >= 0)
                close(fd);
    }
};

int noDelay(int fd)
{
    int on = -1;
    socklen_t len = sizeof on;
    return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0 ? on : -1;
}

} // namespace

TEST(LowDelay, OnlyConnectionsToThePortAreSet)
{
    Connection portal;
    Connection other;
    ASSERT_GE(portal.accepted, 0);
    ASSERT_GE(other.accepted, 0);
    ASSERT_EQ(noDelay(portal.client), 0);

    EXPECT_EQ(lowdelay::applyToPeerPort(portal.port), 1);
    EXPECT_EQ(noDelay(portal.client), 1);
    // The server's end has the client's port as its peer; the listener has no
    // peer; a connection elsewhere is left alone.
    EXPECT_EQ(noDelay(portal.accepted), 0);
    EXPECT_EQ(noDelay(other.client), 0);
    EXPECT_EQ(noDelay(other.accepted), 0);

    // Asking again finds the same connection and leaves it set.
    EXPECT_EQ(lowdelay::applyToPeerPort(portal.port), 1);
    EXPECT_EQ(noDelay(portal.client), 1);
}
