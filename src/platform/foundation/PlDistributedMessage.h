#pragma once
// Internal: the datagram of the distributed notification centre.

#include "platform/foundation/PlNotificationCenter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>

namespace platform::detail {

// "PXDN", version 1, flags (bit 0: has a sender), name length (u16), sender
// length (u32), user-information length (u32), all big-endian; then the name,
// the sender and the user information as a binary property list.
bool EncodeDistributedMessage(std::string_view name, const PlString& object, const PlDictionary& userInfo,
                              std::string& out, std::string& error);
// Every length is checked against the datagram; the user information is read
// with tight limits and must be a dictionary.
bool DecodeDistributedMessage(const std::uint8_t* bytes, std::size_t length, PlNotification& note,
                              std::string& error);

// The address of a notification socket. A path that fits an address is the
// address; a longer one (a runtime folder deep in a test's or a sandbox's
// home) is reached through a descriptor of its folder, whose /proc path is
// short, so that the socket still lives in that private folder. The
// descriptor stays open as long as the address.
class UnixSocketAddress {
public:
    explicit UnixSocketAddress(const std::string& path);
    ~UnixSocketAddress();
    UnixSocketAddress(const UnixSocketAddress&) = delete;
    UnixSocketAddress& operator=(const UnixSocketAddress&) = delete;

    // False when neither way gives an address (the folder cannot be opened,
    // or the file name alone is too long).
    bool valid() const { return valid_; }
    // Whether the folder is reached through its descriptor.
    bool throughFolder() const { return folderFd_ >= 0; }
    const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t size() const { return sizeof address_; }
    const char* text() const { return address_.sun_path; }

private:
    sockaddr_un address_{};
    int folderFd_ = -1;
    bool valid_ = false;
};

} // namespace platform::detail
