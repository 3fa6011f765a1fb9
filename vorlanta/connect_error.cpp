#include <cerrno>

#include "vorlanta/engine_link.h"

namespace kestro::vorlanta {

std::string ConnectErrorText(int errorCode) {
    switch (errorCode) {
    case EFAULT:
        return "The nSockAddrLen argument is incorrect";
    case EINVAL:
        return "Invalid host address";
    case EMFILE:
        return "No more file descriptors are available";
    case EALREADY:
        return "A blocking Windows Sockets call is in progress";
    case ENOTSOCK:
        return "The descriptor is not a socket";
    case EDESTADDRREQ:
        return "A destination address is required";
    case EAFNOSUPPORT:
        return "Addresses in the specified family cannot be used with this socket";
    case EADDRINUSE:
        return "The specified address is already in use";
    case EADDRNOTAVAIL:
        return "The specified address is not available from the local machine";
    case ENETDOWN:
        return "The Windows Sockets implementation detected that the network subsystem failed";
    case ENETUNREACH:
        return "The network cannot be reached from this host at this time";
    case ENOBUFS:
        return "No buffer space is available. The socket cannot be connected";
    case EISCONN:
        return "The socket is already connected";
    case ETIMEDOUT:
        return "Attempt to connect timed out without establishing a connection";
    case ECONNREFUSED:
        return "The attempt to connect was rejected";
    default:
        return {};
    }
}

} // namespace kestro::vorlanta
