#include "views/patch/PxPatchInfo.h"

#include <cctype>
#include <climits>

using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

PlObject Text(const std::string& s) { return PlString(s); }
PlObject Int(int v) { return PlNumber::numberWithInt(v); }
PlObject Bool(bool v) { return PlNumber::numberWithBool(v); }

std::string StringOf(const PlDictionary& d, const char* key) {
    const PlObject o = d.objectForKey(key);
    return o.isNil() ? std::string() : o.stringValue().str();
}
int IntOf(const PlDictionary& d, const char* key) { return d.objectForKey(key).intValue(); }
bool BoolOf(const PlDictionary& d, const char* key) { return d.objectForKey(key).boolValue(); }

} // namespace

PxPatchInfo PxPatchInfo::patchInfo(const PlDictionary& location, std::uint8_t type, int layers, int outputs,
                                   std::optional<std::string> primaryServerName) {
    PxPatchInfo info;
    info.loc = location.isNil() ? PlDictionary::dictionary() : PlDictionary::dictionaryWithDictionary(location);
    info.pexaProfileType = type;
    info.numLayers = layers;
    info.numOutputs = outputs;
    info.primaryServerName = std::move(primaryServerName);
    return info;
}

PxPatchInfo PxPatchInfo::patchInfoWithIP(const std::string& ip, const std::string& protocol, const std::string& univ,
                                         const std::string& dmxChan, std::uint8_t type, int layers, int outputs,
                                         std::optional<std::string> primaryServerName, bool disableArtnet,
                                         bool enablePassthroughArtnet, int passthroughArtnetUniv,
                                         bool enablePassthroughSACN) {
    pxpatch::ServerFields f;
    f.ip = ip;
    f.protocol = protocol;
    f.universe = univ;
    f.dmxAddress = dmxChan;
    f.disableArtnet = disableArtnet;
    f.enablePassthroughArtnet = enablePassthroughArtnet;
    f.passthroughArtnetUniv = passthroughArtnetUniv;
    f.enablePassthroughSACN = enablePassthroughSACN;
    return patchInfo(pxpatch::ServerLocation(f), type, layers, outputs, std::move(primaryServerName));
}

bool PxPatchInfo::isEqual(const PxPatchInfo* other) const {
    if (!other) return false;
    if (primaryServerName.has_value() != other->primaryServerName.has_value()) return false;
    if (primaryServerName && *primaryServerName != *other->primaryServerName) return false;
    const PlDictionary& a = loc;
    const PlDictionary& b = other->loc;
    return StringOf(a, "IP_addr") == StringOf(b, "IP_addr") && StringOf(a, "Protocol") == StringOf(b, "Protocol") &&
           IntOf(a, "Universe") == IntOf(b, "Universe") &&
           IntOf(a, "DmxAddressOneBased") == IntOf(b, "DmxAddressOneBased") &&
           BoolOf(a, "DisableArtnet") == BoolOf(b, "DisableArtnet") && pexaProfileType == other->pexaProfileType &&
           numLayers == other->numLayers && numOutputs == other->numOutputs &&
           BoolOf(a, "enablePassthroughArtnet") == BoolOf(b, "enablePassthroughArtnet") &&
           IntOf(a, "passthroughArtnetUniv") == IntOf(b, "passthroughArtnetUniv") &&
           BoolOf(a, "enablePassthroughSACN") == BoolOf(b, "enablePassthroughSACN");
}

namespace pxpatch {

int IntValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) return negative ? INT_MIN : INT_MAX; // saturates as a text field does
    }
    return static_cast<int>(negative ? -value : value);
}

PlDictionary ServerLocation(const ServerFields& f) {
    const PlDictionary d = PlDictionary::mutableDictionary();
    d.setObject(Text(f.protocol), "Protocol");
    d.setObject(Bool(f.disableArtnet), "DisableArtnet");
    d.setObject(Int(IntValue(f.dmxAddress)), "DmxAddressOneBased");
    d.setObject(Int(IntValue(f.universe)), "Universe");
    d.setObject(Text(f.ip), "IP_addr");
    d.setObject(Bool(f.enablePassthroughArtnet), "enablePassthroughArtnet");
    d.setObject(Int(f.passthroughArtnetUniv), "passthroughArtnetUniv");
    d.setObject(Bool(f.enablePassthroughSACN), "enablePassthroughSACN");
    return d;
}

PlDictionary SerialDeviceLocation(bool tcp, const std::string& header, const std::string& footer, bool disconnect,
                                  const std::string& ip, std::uint16_t port) {
    const PlDictionary d = PlDictionary::mutableDictionary();
    d.setObject(Text(tcp ? "SerialOverEthernet TCP" : "SerialOverEthernet UDP"), "Protocol");
    d.setObject(Text(header), "ProtocolHeader");
    d.setObject(Text(footer), "ProtocolFooter");
    d.setObject(Bool(disconnect), "ProtocolDisconnect");
    d.setObject(Text(ip), "IP_addr");
    d.setObject(Text(std::to_string(port)), "IP_port");
    return d;
}

PlDictionary RemoteControllerLocation(const std::string& protocol, const std::string& universe,
                                      const std::string& dmxAddress, const std::string& ip) {
    const PlDictionary d = PlDictionary::mutableDictionary();
    d.setObject(Text(protocol), "Protocol");
    d.setObject(Int(IntValue(dmxAddress)), "DmxAddressOneBased");
    d.setObject(Int(IntValue(universe)), "Universe");
    d.setObject(Text(ip), "IP_addr");
    return d;
}

PlDictionary ShowControlLocation() {
    const PlDictionary d = PlDictionary::mutableDictionary();
    d.setObject(Text("ShowControl"), "Protocol");
    d.setObject(Text("0.0.0.0"), "IP_addr");
    d.setObject(Text("255"), "Universe");
    d.setObject(Text("1"), "DmxAddressOneBased");
    return d;
}

std::string FromFirstParenthesis(const std::string& text) {
    const size_t at = text.find('(');
    return at == std::string::npos ? text : text.substr(at);
}

std::uint16_t ParseSerialPort(const std::string& text) {
    const std::string part = FromFirstParenthesis(text);
    size_t begin = 0, end = part.size();
    while (begin < end && !std::isdigit(static_cast<unsigned char>(part[begin]))) ++begin;
    while (end > begin && !std::isdigit(static_cast<unsigned char>(part[end - 1]))) --end;
    const int value = IntValue(std::string_view(part).substr(begin, end - begin));
    // A number that does not fit a port is no port (not a port modulo 65536).
    return value > 0 && value <= 0xFFFF ? static_cast<std::uint16_t>(value) : 0;
}

bool IsSendableAddress(std::uint32_t address) { return address != 0 && (address & 0xFF) != 255; }

const std::array<const char*, 26>& DefaultNames() {
    static const std::array<const char*, 26> names = {
        "Aurora", "Beacon",  "Comet", "Delta",  "Ember",   "Falcon", "Galaxy", "Harbor", "Iris",
        "Jade",   "Kestrel", "Lumen", "Meteor", "Nova",    "Orbit",  "Prism",  "Quartz", "Radiant",
        "Solstice", "Tide",  "Umbra", "Vortex", "Willow",  "Xenon",  "Yonder", "Zenith"};
    return names;
}

std::string DefaultName(const std::function<bool(const std::string&)>& isUnique) {
    for (const char* name : DefaultNames())
        if (isUnique(name)) return name;
    for (int i = 26; i < 100026; ++i) {
        std::string candidate = "Pexa" + std::to_string(i);
        if (isUnique(candidate)) return candidate;
    }
    return {};
}

std::string LimitLayerTitle(const std::string& layerTitle, int limit) {
    return IntValue(layerTitle) > limit ? std::to_string(limit) : layerTitle;
}

ServerCounts CountsFor(const std::string& layerTitle, int subProfile, const std::string& outputTitle) {
    ServerCounts c;
    c.layers = IntValue(layerTitle);
    c.outputs = 1;
    c.children = c.layers + 1;
    if (subProfile >= 16) {
        const int outputs = IntValue(outputTitle);
        if (outputs > 0) c.outputs = outputs;
        c.children = c.layers + c.outputs + 1;
    }
    return c;
}

bool ExcludedFromBackupChoices(const BackupCandidate& candidate, const std::optional<std::string>& changing,
                               const std::string& typedAddress) {
    if (changing && *changing == candidate.name) return true;
    if (candidate.fixId != kPatchKindServer) return true;
    if (candidate.primaryServerName && !candidate.primaryServerName->empty()) return true;
    return candidate.address == typedAddress;
}

} // namespace pxpatch
