#pragma once

// What the patch dialog decides without a window: the snapshot of a server's
// patch that tells whether the operator changed anything, the Location
// dictionaries of the four fixture kinds, the serial port parsing, the
// default names of new fixtures, the counts of a server with its layer
// limit and which servers may be chosen as the primary of a backup.

#include "platform/foundation/Foundation.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Fixture type identifiers of the dialog's kinds.
inline constexpr int kPatchKindNone = 0;
inline constexpr int kPatchKindServer = 9185;
inline constexpr int kPatchKindShowControl = 42;
inline constexpr int kPatchKindSerialDevice = 43;
inline constexpr int kPatchKindRemoteController = 36;

class PxPatchInfo {
public:
    platform::PlDictionary loc; // an immutable copy
    std::uint8_t pexaProfileType = 0;
    int numLayers = 0;
    int numOutputs = 0;
    std::optional<std::string> primaryServerName;

    // A fixture's whole Location dictionary.
    static PxPatchInfo patchInfo(const platform::PlDictionary& location, std::uint8_t type, int layers, int outputs,
                                 std::optional<std::string> primaryServerName);
    // The server keys built from the fields' values.
    static PxPatchInfo patchInfoWithIP(const std::string& ip, const std::string& protocol, const std::string& univ,
                                       const std::string& dmxChan, std::uint8_t type, int layers, int outputs,
                                       std::optional<std::string> primaryServerName, bool disableArtnet,
                                       bool enablePassthroughArtnet, int passthroughArtnetUniv,
                                       bool enablePassthroughSACN);
    // The keys the patch depends on; any other key of the dictionaries is ignored.
    bool isEqual(const PxPatchInfo* other) const;
};

namespace pxpatch {

// The integer at the start of a text the way a text field reads it: leading
// blanks, an optional sign and the digits that follow; 0 without digits.
int IntValue(std::string_view text);

// What the server page's fields hold.
struct ServerFields {
    std::string ip;
    std::string protocol = "ArtNet"; // the protocol pop-up's title
    std::string universe;
    std::string dmxAddress;
    bool disableArtnet = false;
    bool enablePassthroughArtnet = false;
    int passthroughArtnetUniv = 0;
    bool enablePassthroughSACN = false;
};

platform::PlDictionary ServerLocation(const ServerFields& fields);
platform::PlDictionary SerialDeviceLocation(bool tcp, const std::string& header, const std::string& footer,
                                            bool disconnect, const std::string& ip, std::uint16_t port);
platform::PlDictionary RemoteControllerLocation(const std::string& protocol, const std::string& universe,
                                                const std::string& dmxAddress, const std::string& ip);
platform::PlDictionary ShowControlLocation();

// The text from its first "(" on, when it has one.
std::string FromFirstParenthesis(const std::string& text);
// A serial port box's text: from its first "(" on, the non-digits trimmed
// from both ends, the integer value as a 16-bit port; 0 when there is none
// (or it does not fit 16 bits).
std::uint16_t ParseSerialPort(const std::string& text);
// An address a device can be sent to: not 0 and not ending in 255.
bool IsSendableAddress(std::uint32_t address);

// The 26 fixed default names, one per initial letter in alphabetical order.
const std::array<const char*, 26>& DefaultNames();
// The first candidate the show does not hold yet: the fixed names, then
// "Pexa26", "Pexa27", ...; empty only when none is unique among 100000.
std::string DefaultName(const std::function<bool(const std::string&)>& isUnique);

// The counts a server page sends, from the layer title (after the profile's
// limit) and the output title.
struct ServerCounts {
    int layers = 0;
    int outputs = 1;
    int children = 1;
};
ServerCounts CountsFor(const std::string& layerTitle, int subProfile, const std::string& outputTitle);
// The layer title held to the profile's limit: the limit's text when the
// title's value exceeds it.
std::string LimitLayerTitle(const std::string& layerTitle, int limit);

// A root fixture as the backup choices see it.
struct BackupCandidate {
    std::string name;
    int fixId = 0;
    std::string address; // the address text of its Location
    std::optional<std::string> primaryServerName;
};
// Whether the candidate is left out (its item disabled) of the primary
// choices of the server being changed (nullopt while adding) that is to be
// at the typed address.
bool ExcludedFromBackupChoices(const BackupCandidate& candidate, const std::optional<std::string>& changing,
                               const std::string& typedAddress);

} // namespace pxpatch
