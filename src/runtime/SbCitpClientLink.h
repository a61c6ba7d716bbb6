#pragma once

// What the communication layer hands the CITP client (a later subsystem's):
// the socket of a media-server connection whose connect completed, the
// removal of a media server whose connection closed or went bad, and every
// CITP packet reassembled from a connection's stream, whole. The client
// installs itself at start-up; without one the layer only logs.

#include <cstddef>
#include <cstdint>

#include <netinet/in.h>

class SbCitpClientLink {
public:
    virtual ~SbCitpClientLink() = default;
    // The connection of the media server at `peer` adopts the socket for
    // reception (VConnection::registerListener) and the server counts as
    // connected.
    virtual void registerMediaServerListener(const sockaddr_in& peer, int nativeSocket) = 0;
    // Every media server at `peer` loses its connection (invalidated and
    // released) and counts as not connected.
    virtual void RemoveMediaServer(const sockaddr_in& peer) = 0;
    // One complete CITP packet (its size from its header, 20 to 65,536
    // bytes) from the connection whose peer is `clientAddr` (host order).
    virtual void routeTCPMessage(const uint8_t* packet, size_t length, bool local, uint32_t clientAddr) = 0;

    static void Install(SbCitpClientLink* link);
    static SbCitpClientLink* Installed();
};
