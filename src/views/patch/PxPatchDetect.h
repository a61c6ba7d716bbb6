#pragma once

// The patch dialog's reading of a detected server, apart from its controls:
// the titles of the detected-server list, the comparison of what the server
// reports with the patch being entered (the difference flags and which
// detected texts are marked), the copying of the server's counts into the
// patch, the order and confirmations of a server reconfiguration, and the
// explanations of a filtered network.

#include "app/netdmx/OvNetInterface.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pxpatch {

// Difference flags of one detection pass.
enum : int {
    kDiffUniverse = 0x1,
    kDiffDmxAddress = 0x2,
    kDiffLayers = 0x4,
    kDiffProfile = 0x8,
    kDiffProtocolOrOutputs = 0x10,
};

// The parts of a server's general status the dialog reads.
struct DetectedStatus {
    int universe = 0;
    int profile = 0;
    int layercount = 0;
    int vMajor = 0;
    int vMinor = 0;
    int masterCount = 0;
    bool isLoopback = false; // the server's address is 127.0.0.1
};

// The detected texts, as a pass fills them from the status.
struct DetectedTexts {
    std::string universe;
    std::string dmxAddress = "1";
    std::string layers;
    int layersTag = 0;
    std::string outputs;
    int outputsTag = 0;
    bool outputsShown = false;
};
// `sacnUniverse` is -1 when not known (or the protocol is not sACN).
DetectedTexts DetectedTextsFor(const DetectedStatus& status, int sacnUniverse);

// What the patch holds when a pass compares.
struct PatchSide {
    std::string protocol;   // the protocol pop-up's title
    std::string universe;   // the universe field's text
    std::string dmxAddress; // the DMX address field's text
    int subProfile = 0;     // the sub-profile pop-up's selected index
    int layerTag = 0;       // the selected layer item's tag
    int outputTag = 0;      // the selected output item's tag
};

enum class Mark { None, Green, Yellow, Red };

struct Comparison {
    int flags = 0;
    Mark protocol = Mark::None, universe = Mark::None, dmxAddress = Mark::None, layers = Mark::None,
         outputs = Mark::None, profile = Mark::None;
    // The length of the layers text that is marked (all of it, or up to the
    // end of "per output,").
    size_t layersMarkedLength = 0;
    // The protocol text replaced ("sACN loopback old Pexa version") and the
    // box title set, for an old server on loopback asked for sACN.
    std::optional<std::string> protocolText;
    std::optional<std::string> boxTitle;
};

struct CompareInput {
    DetectedStatus status;
    DetectedTexts texts;
    std::string detectedProtocol; // "ArtNet", "sACN" or an error text
    bool protocolNeedsUpdate = true;
    PatchSide patch;
    // The server's profile item: present, and whether it is hidden.
    bool profileItemKnown = false;
    bool profileItemHidden = false;
    // Changing a dual-independent server whose partner's universe equals the
    // detected one: the universe does not count as a difference.
    bool dualPartnerUniverseMatches = false;
};
Comparison Compare(const CompareInput& input);

// The layer item chosen when the detected values are copied into the patch:
// the detected count (halved, rounded up, for the dual profiles 7 and 9),
// or the limit when that is below 1 or above the limit.
int CopiedLayerTag(int detectedLayersTag, int subProfile, int limit);
// The output item chosen: the detected count held to 1 ... 32.
int CopiedOutputTitle(int detectedOutputsTag);
// The layer count sent to a server: twice the selected one (at most 12) for
// the dual profiles, else the selected one held to the limit.
int SentLayerCount(int layerTag, int subProfile, int limit);

// ---- Reconfiguration ----

struct ReconfigureRequest {
    int profile = 0;
    int layers = 0;  // 0 leaves the count
    int masters = 0; // 0 leaves the count
    int universe = 0;
    int protocolIndex = 0;
    std::string protocolTitle;    // the patch's protocol title
    std::string detectedProtocol; // the detected protocol text
    bool protocolNeedsUpdate = true;
    std::string variant;
    std::string profileName; // the name of `profile`
};
struct ReconfigureSteps {
    // "Confirm" alert with the text; true for OK.
    std::function<bool(const std::string& text)> query;
    // A critical alert with the title, text and one button.
    std::function<void(const std::string& title, const std::string& text, const std::string& button)> alert;
    // Sets one preference of the server to the decimal text.
    std::function<void(const std::string& name, const std::string& value)> setPref;
    // The profile change was sent: the waiting indicator starts.
    std::function<void()> profileSent;
};
// Runs the confirmed steps in order; a cancelled confirmation stops there.
// `running` is whether the server exists with an address, runs its
// application and reports layers.
void ReconfigureServer(const DetectedStatus& status, bool running, const ReconfigureRequest& request,
                       const ReconfigureSteps& steps);

// ---- Detected-server list ----

std::string DottedAddress(std::uint32_t address);
// The title of one server's item; `patchedPrefix` is the patched fixture's
// name prefix when the show patches the server's address, and
// `patchedLocalAddress` that fixture's address when the server is local and
// the fixture's address is this computer's.
std::string DetectedServerTitle(const std::string& name, std::uint32_t address, bool local,
                                const std::optional<std::string>& patchedPrefix,
                                const std::optional<std::uint32_t>& patchedLocalAddress);
// A filtered-network peer's item.
std::string FilteredPeerTitle(const std::string& name, std::uint32_t address,
                              const std::optional<std::string>& patchedPrefix);

inline constexpr const char* kLaunchItemTitle = "<Launch Pexa Halvor on THIS machine>";
inline constexpr const char* kFilteredItemPrefix = "DHCP net";

// ---- Filtered networks ----

struct FilteredInterface {
    std::string uiName;
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
    std::string subnetText; // the interface's own subnet text
    std::string addressText;
};
struct FilteredExplanation {
    bool subnetMismatch = false;
    std::string title;
    std::string body;
    std::string further; // the alert's further paragraph (DHCP only)
    std::string fullText;
    std::uint32_t suggestedAddress = 0; // subnet mismatch only
};
FilteredExplanation ExplainFilteredPeer(std::uint32_t peer, const std::string& peerName,
                                        const FilteredInterface& eth);

// The self-assigned-address warning's text.
std::string SelfAssignedWarning(std::uint32_t address);
// Only the link-local block 169.254.0.0/16 is self-assigned: a server on any
// other 169.x.x.x network has an ordinary address the dialog must take.
inline bool IsSelfAssigned(std::uint32_t address) { return isSelfAssignedIPAddr(address); }

} // namespace pxpatch
