// Conflict checks of a fixture's output location against the rest of the
// show, the patch alerts and the patch log lines.

#include "app/patchops/PxPatchOperations.h"

#include "app/netdmx/DmxLocation.h"
#include "app/netdmx/OvNetInterface.h"

#include "foundation/SaturatedInt.h"
#include "foundation/VLog.h"
#include "platform/appkit/AlertService.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>
#include <set>

using platform::PlDictionary;
using platform::PlObject;
using platform::PlString;

namespace {

constexpr int kSlots = 512;
constexpr std::uint32_t kLoopback = 0x7F000001;

// Four dotted decimal numbers 0-255, nothing else.
bool ParseIPv4(const std::string& text, std::uint32_t& out) {
    std::uint32_t address = 0;
    int parts = 0;
    size_t i = 0;
    while (parts < 4) {
        int digits = 0;
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            value = value * 10 + (text[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        address = address << 8 | static_cast<std::uint32_t>(value);
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
    }
    if (i != text.size()) return false;
    out = address;
    return true;
}

struct Side {
    std::string protocol;
    std::string ipText;
    std::uint32_t ip = 0;
    bool ipValid = false;
    int universe = 0;
    int address = 0;
    PlObject port;
    bool isDmx() const { return protocol == "ArtNet" || protocol == "sACN"; }
    bool isSACN() const { return protocol == "sACN"; }
    bool isBroadcast() const { return ipValid && (ip & 0xFF) == 0xFF; }
};

Side SideOf(const PlDictionary& location) {
    Side s;
    s.protocol = location.stringForKey("Protocol").str();
    s.ipText = location.stringForKey("IP_addr").str();
    s.ipValid = ParseIPv4(s.ipText, s.ip);
    if (!s.ipValid) s.ip = 0;
    // Both come from the file: their sum must not overflow.
    const long long universe =
        static_cast<long long>(location.intForKey("Universe")) + location.intForKey("UniverseOffsetV4");
    s.universe = static_cast<int>(std::clamp<long long>(universe, INT_MIN, INT_MAX));
    s.address = location.intForKey("DmxAddressOneBased");
    s.port = location.objectForKey("IP_port");
    return s;
}

std::set<std::string>& SuppressedTitles() {
    static std::set<std::string> titles;
    return titles;
}

std::mutex& SuppressedLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

PxPatchOperations::PxPatchOperations(PxPatchHost& host, PxServerConnections& connections)
    : host_(host), connections_(connections) {}

PlDictionary PxPatchOperations::channelProfiles() {
    const PlDictionary edited = host_.editedProfiles();
    return edited.isNil() ? host_.showProfiles() : edited;
}

int PxPatchOperations::profileChannels(const PlString& profileRef) {
    const int channels = channelProfiles().dictionaryForKey(profileRef).intForKey("Channels");
    return channels == 0 ? kSlots : channels;
}

PxConflict PxPatchOperations::wouldCauseConflict(const PlDictionary& entry, const PlString& fname,
                                                 const PlString& oldName, int dmxChannelCount) {
    PxConflict result;
    const PlDictionary location = entry.dictionaryForKey("Location");
    if (location.isNil()) return result;
    const Side me = SideOf(location);
    const PlString nameObject = entry.stringForKey("Name");
    const PlString name = nameObject.isNil() ? fname : nameObject;
    const int channels = dmxChannelCount == 0 ? kSlots : dmxChannelCount;

    int code = me.ipValid ? 0 : 0x001;
    if (me.isDmx()) {
        if (me.address < 1 || me.address > kSlots) code |= 0x004;
        // Art-Net addresses a universe by its 15-bit Port-Address.
        const bool universeOk = me.isSACN() ? me.universe >= 1 && me.universe <= 63999
                                            : me.universe >= 0 && me.universe <= netdmx::kMaxArtNetUniverse;
        if (!universeOk) code |= 0x002;
    }
    if (code != 0) {
        const PlString universeText = PlString::stringWithFormat("%d", me.universe);
        const PlObject channel = location.objectForKey("DmxAddressOneBased");
        if (me.isSACN() && me.universe == 0)
            result.message = PlString::stringWithFormat(
                "Out of range value for %@.\nsACN universe of 0 is invalid\n(valid range 1 to 63999)", name);
        else if (me.isSACN())
            result.message = PlString::stringWithFormat(
                "Out of range value for %@.\n IP %@\n sACN Universe %@ (valid range 1 to 63999)\n Channel %@ "
                "(valid range 1-512)",
                name, PlString(me.ipText), universeText, channel);
        else
            result.message = PlString::stringWithFormat(
                "Out of range value for %@.\n IP %@\n Artnet Universe %@ (valid range 0 to 32767)\n Channel %@ "
                "(valid range 1-512)",
                name, PlString(me.ipText), universeText, channel);
        result.code = code;
        return result;
    }

    // Only the link-local block 169.254.0.0/16 is self-assigned; any other
    // 169.x.x.x address is an ordinary one.
    if (me.isDmx() && me.ipValid && isSelfAssignedIPAddr(me.ip)) {
        result.code = 0x200;
        result.message = PlString::stringWithFormat(
            "%@ is a self-assigned IP address, which can change very often.  Do not use this IP address, since "
            "Helmar uses the Pexa IP Address to uniquely identify the Pexa.  See Network Troubleshooting in Help "
            "Menu Quick Start guide.",
            PlString(me.ipText));
        return result;
    }

    const PlDictionary list = host_.fixtureList();
    const std::string myParent = entry.stringForKey("Parent").str();
    const PlDictionary profiles = channelProfiles();
    std::vector<std::string> keys = list.keys();
    std::sort(keys.begin(), keys.end());
    for (const std::string& key : keys) {
        const PlDictionary other = list.dictionaryForKey(key);
        const PlString otherNameObject = other.stringForKey("Name");
        const std::string otherName = otherNameObject.isNil() ? key : otherNameObject.str();
        if (!myParent.empty() && myParent == otherName) continue;
        if (name.length() > 0 && other.stringForKey("Parent").str() == name.str()) continue;
        if (!oldName.isNil() && (key == oldName.str() || otherName == oldName.str())) continue;
        const PlDictionary otherLocation = other.dictionaryForKey("Location");
        if (otherLocation.isNil()) continue;
        const Side them = SideOf(otherLocation);

        const bool bothLocal = host_.isLocalIP(me.ip) && host_.isLocalIP(them.ip);
        const bool bothSACN = me.isSACN() && them.isSACN();
        if (!me.isBroadcast() && !(me.ip == them.ip || bothLocal || them.isBroadcast() || bothSACN)) continue;

        if ((me.isBroadcast() || them.isBroadcast()) && me.isDmx()) {
            result.message = PlString::stringWithFormat(
                "Conflict between '%@' and '%@'.  Broadcast IP addresses %@ and/or %@ are not fully supported!  Pexa "
                "Helmar needs a specific Pexa IP address in order to get status feedback from an Pexa.  For this "
                "reason, Pexa Helmar also currently sends Artnet packets to a specific Pexa IP address (even though "
                "Artnet is normally a broadcast protocol).",
                name, PlString(otherName), PlString(me.ipText), PlString(them.ipText));
            continue;
        }

        if (me.isDmx()) {
            if (me.universe != them.universe) continue;
            int otherChannels = profiles.dictionaryForKey(other.stringForKey("FixtureLibraryWithVProfilesRef"))
                                    .intForKey("Channels");
            if (otherChannels == 0) otherChannels = kSlots;
            const int first = std::max(me.address, them.address);
            const int end = std::min(me.address + channels, them.address + otherChannels);
            if (first >= end) continue;

            int conflict = 0x008;
            if (bothLocal) conflict |= 0x090;
            if (me.ip == kLoopback || them.ip == kLoopback) conflict |= 0x0A0;
            if (me.ip == them.ip) conflict |= 0x0C0;
            if (bothSACN) conflict |= 0x400;
            const PlString head = PlString::stringWithFormat("Conflict between '%@' and '%@'.  ", name,
                                                             PlString(otherName));
            const PlString universeText = PlString::stringWithFormat("%d", me.universe);
            const PlString overlap = PlString::stringWithFormat("(Overlap at Artnet Universe %@, channel %d, length %d).",
                                                                universeText, first, end - first);
            if (conflict & 0x040)
                result.message = PlString::stringWithFormat("%@\nERROR: IP address %@ and %@ are the same!  %@", head,
                                                            PlString(me.ipText), PlString(them.ipText), overlap);
            else if (conflict & 0x010)
                result.message =
                    PlString::stringWithFormat("%@\nERROR: Local IP addresses %@ and %@ are on the same Pexa.  %@",
                                               head, PlString(me.ipText), PlString(them.ipText), overlap);
            else if (conflict & 0x400)
                result.message = PlString::stringWithFormat(
                    "%@\nERROR: Pexas use same sACN Universe %@.\n%@", head, universeText,
                    PlString::stringWithFormat("(Overlap at sACN Universe %@, channel %d, length %d).", universeText,
                                               first, end - first));
            else
                result.message =
                    PlString::stringWithFormat("%@\nERROR: IP addresses %@ and %@ will command the same Pexa.  %@",
                                               head, PlString(me.ipText), PlString(them.ipText), overlap);
            result.code = conflict;
            return result;
        }

        if (!me.port.isNil() && me.port.isEqual(them.port)) {
            result.code = 0;
            result.message = PlString::stringWithFormat("Conflict between '%@' and '%@'. Duplicate IP address %@ / port %@",
                                                        name, PlString(otherName), PlString(me.ipText), me.port);
            return result;
        }
    }
    result.code = 0;
    return result;
}

int PxPatchOperations::alert(const std::string& title, const std::string& text,
                             const std::vector<std::string>& buttons, bool critical) {
    platform::AlertRequest request;
    request.style = critical ? platform::AlertStyle::Critical : platform::AlertStyle::Warning;
    request.message = title;
    request.informativeText = text;
    request.buttons = buttons;
    return platform::RunAlert(request).button;
}

int PxPatchOperations::reportConflicts(const std::string& title, int /*code*/, const PlString& message) {
    if (message.isNil()) return 1;
    return alert(title, message.str(), {"Cancel"}, true);
}

bool PxPatchOperations::isFixtureNameUnique(const std::string& candidate) {
    auto begins = [](const std::string& s, const std::string& head) {
        return !head.empty() && s.compare(0, head.size(), head) == 0;
    };
    for (PxConnectedFixture* f : connections_.fixtures()) {
        PxPatchFixture* fixture = asPatch(f);
        if (!fixture) continue;
        const std::string name = fixture->fixtureName();
        const std::string prefix = fixture->fixtureNamePrefix();
        if (begins(prefix, candidate) || begins(name, candidate) || begins(candidate, name) ||
            begins(candidate, prefix))
            return false;
    }
    return true;
}

void PxPatchOperations::logPatch(const PlDictionary& entry, const PlString& name) {
    const PlDictionary location = entry.dictionaryForKey("Location");
    const int universe = location.intForKey("Universe");
    const int address = location.intForKey("DmxAddressOneBased");
    if (!location.containsKey("UniverseOffsetV4")) {
        VLog::LogFmt(4, "[Patch] Adding fixture '%s' univ %d addr %d", name.UTF8String(), universe, address);
        return;
    }
    const int offset = location.intForKey("UniverseOffsetV4");
    VLog::LogFmt(4, "[Patch] Adding fixture '%s'\tuniv base+offset %d+%d = %d, addr %d\n", name.UTF8String(),
                 universe, offset, SumClamped(universe, offset), address);
}

void PxPatchOperations::alertWithSuppression(const std::string& title, const std::string& text) {
    const bool note = text.rfind("Note:", 0) == 0;
    if (!note) VLog::LogFmt(2, "ERROR: %s", text.c_str());
    {
        std::lock_guard guard(SuppressedLock());
        if (SuppressedTitles().count(title)) {
            host_.showStatusTextYellow(text);
            return;
        }
    }
    platform::AlertRequest request;
    request.style = note ? platform::AlertStyle::Informational : platform::AlertStyle::Warning;
    request.message = title;
    request.informativeText = text;
    request.buttons = {"OK"};
    request.showsSuppressionButton = true;
    const platform::AlertAnswer answer = platform::RunAlert(request);
    if (answer.suppressionChecked) {
        std::lock_guard guard(SuppressedLock());
        SuppressedTitles().insert(title);
    }
}

void PxPatchOperations::pexaServersChanged(int /*changeBits*/) {
    if (!host_.isSafeToDraw()) return;
    for (PxConnectedFixture* f : connections_.fixtures())
        if (PxPatchFixture* fixture = asPatch(f)) fixture->incrementStatus();
    host_.serverViewsChanged();
}
