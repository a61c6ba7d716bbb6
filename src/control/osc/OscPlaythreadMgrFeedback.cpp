// The OSC manager's output half: the feedback caches and their records, the
// feedback pass, queue code 11 and the device's per-frame flush.

#include "control/osc/OscPlaythreadMgr.h"

#include "control/osc/OscCodec.h"
#include "fixtures/CueValueController.h"
#include "fixtures/DStatusArray.h"
#include "fixtures/FixtureCell.h"
#include "foundation/VLog.h"
#include "platform/runloop/MainThread.h"
#include "profiles/PXProfiles.h"
#include "profiles/VProfileValueRange.h"
#include "runtime/SbPGlue.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

using platform::PlData;
using platform::PlDictionary;
using platform::PlObject;
using platform::PlString;

namespace {

constexpr int kPlayThreadOsc = 11;
// One byte of the address field stays free for the terminating zero, because sendParamFeedback and
// initControlIdent later build strings from record.address as a C string.
constexpr std::size_t kMaxAddress = sizeof(OscFeedbackRecord::address) - 1;

// A fixture without a status entry in use gets no cache and no records. Callers of selectedCache
// and fixtureCache must therefore expect null.
bool HasStatusEntry(FixtureCell* fixture) {
    const DStatusEntry* entry = DStatusArray::statusForChannelSpec(fixture->channelSpec());
    return entry && !DStatusArray::isNullEntry(entry) && entry->inUse;
}

// The value message of an address: the address, its padding, the float's
// type tags; answers the prefix length (0 when it does not fit).
std::size_t WriteFloatPrefix(std::uint8_t* out, std::size_t capacity, const std::string& address) {
    const std::size_t n = OscWritePaddedString(out, capacity, address);
    // The 8 bytes are 4 for the type tags and 4 for the float that follows. For
    // "/wy/selected/opacity" the 20 characters pad to 24, the prefix ends at 28 and the finished
    // message has 32 bytes.
    if (n == 0 || n + 8 > capacity) return 0;
    std::memcpy(out + n, ",f\0\0", 4);
    return n + 4;
}

// Builds a new packet from the stored prefix for each send, so the prefix in the record is never
// altered and the address need not be encoded again.
PlData MessageWithFloat(const std::uint8_t* prefix, std::size_t length, float value) {
    PlData data = PlData::dataWithLength(length + 4);
    std::memcpy(data.mutableBytes(), prefix, length);
    OscPutFloat(data.mutableBytes() + length, value);
    return data;
}

} // namespace

// ---- Sending --------------------------------------------------------------------

std::shared_ptr<OscDevice> OscPlaythreadMgr::device() {
    // Answers a shared copy, so the device stays alive for the caller even when deviceForInfo
    // replaces it on the play thread meanwhile.
    std::lock_guard guard(deviceLock_);
    return oscDevice_;
}

bool OscPlaythreadMgr::isOutputtingFeedback() {
    const std::shared_ptr<OscDevice> d = instance().device();
    return d && d->isOutputtingFeedback();
}

std::int32_t OscPlaythreadMgr::outputConfigIncrement() {
    return sOutputConfigIncrement.load();
}

void OscPlaythreadMgr::sendCommand(const PlData& packet) {
    OscHost* host = services_.host;
    if (host && host->isPlaythread()) {
        if (const std::shared_ptr<OscDevice> d = device()) d->sendCommand(packet);
        return;
    }
    // The device's queue and socket belong to the play thread.
    postToPlaythread(nullptr, packet);
}

// The queue carries bare words, so each non-null object gets one extra reference that travels with
// the entry. handleMsgInPlaythread or dropMsgInPlaythread gives it back through Adopt.
void OscPlaythreadMgr::postToPlaythread(const PlDictionary& config, const PlData& packet) {
    OscHost* host = services_.host;
    if (!host) return;
    PlObject c = config, p = packet;
    platform::PlBase* cRaw = c.get();
    platform::PlBase* pRaw = p.get();
    if (cRaw) cRaw->retain();
    if (pRaw) pRaw->retain();
    if (!host->postToPlaythread(kPlayThreadOsc, reinterpret_cast<std::uintptr_t>(cRaw),
                                reinterpret_cast<std::uintptr_t>(pRaw))) {
        // A refused post has no receiver to adopt the references, so they are released here.
        // Leaving them would leak both objects.
        if (cRaw) cRaw->release();
        if (pRaw) pRaw->release();
    }
}

namespace {

// Takes over the reference a poster handed over.
PlObject Adopt(std::uintptr_t word) {
    // The new handle takes its own reference before the poster's is released, so the count does
    // not reach zero in between. Each word may be adopted once; a zero word gives nil.
    platform::PlBase* raw = reinterpret_cast<platform::PlBase*>(word);
    PlObject o(raw);
    if (raw) raw->release();
    return o;
}

} // namespace

void OscPlaythreadMgr::handleMsgInPlaythread(int code, std::uintptr_t data2, std::uintptr_t data3) {
    if (code != kPlayThreadOsc) return;
    const PlDictionary config = PlDictionary::cast(Adopt(data2));
    const PlData packet = PlData::cast(Adopt(data3));
    if (!config.isNil()) {
        // While the configuration has OSC off, a different feedback-all setting is not taken over.
        // It is picked up by the first configuration that has OSC on, and the changed flag then
        // makes the next feedback pass rebuild its caches.
        if (config.boolForKey(kOscEnabledKey) && config.boolForKey(kOscFeedbackAllKey) != feedbackAll_.load()) {
            feedbackAll_.store(config.boolForKey(kOscFeedbackAllKey));
            feedbackAllChanged_.store(true);
        }
        // A missing key means on for loop detection and for menu commands, but off for opening
        // shows.
        feedbackLoopDetection_.store(!config.containsKey(kOscFeedbackLoopKey) || config.boolForKey(kOscFeedbackLoopKey));
        allowMenu_.store(!config.containsKey(kOscAllowMenuKey) || config.boolForKey(kOscAllowMenuKey));
        allowOpenShow_.store(config.boolForKey(kOscAllowOpenShowKey));
    }
    // The configuration is applied before the packet is sent, so an entry with both sends through
    // the resulting device. With a nil configuration this answers the current device, which is the
    // path of an ordinary feedback packet.
    const std::shared_ptr<OscDevice> d = deviceForInfo(config);
    if (d && !packet.isNil()) d->sendCommand(packet);
}

void OscPlaythreadMgr::dropMsgInPlaythread(int code, std::uintptr_t data2, std::uintptr_t data3) {
    if (code != kPlayThreadOsc) return;
    const PlDictionary config = PlDictionary::cast(Adopt(data2));
    // Adopted only to release the packet. A lost packet is not kept, while a configuration is, and
    // a later dropped one replaces an earlier.
    Adopt(data3);
    if (config.isNil()) return;
    std::lock_guard guard(deviceLock_);
    droppedConfig_ = config;
}

// Input port, enabled state and interface decide whether the socket must be remade. Changing just
// the output port from 8000 to 8001 updates the live device, while changing the input port from
// 9000 to 9001 builds a new one. Runs on the play thread.
std::shared_ptr<OscDevice> OscPlaythreadMgr::deviceForInfo(const PlDictionary& config) {
    std::shared_ptr<OscDevice> current = device();
    if (config.isNil()) return current;
    const int input = OscPortNumber(config.objectForKey(kOscInputPortKey)).value_or(9000);
    const bool enabled = config.boolForKey(kOscEnabledKey);
    const std::string interface = config.stringForKey(kOscInterfaceKey).str();
    if (current && current->inputPort() == input && current->enabled() == enabled &&
        current->interfaceName() == interface) {
        current->setConfigDict(config);
        return current;
    }
    // The old device is closed before the new one connects, so that the two do not compete for the
    // same port when just the interface or the enabled state changed.
    if (current) current->close();
    auto fresh = std::make_shared<OscDevice>(this);
    fresh->connect(config);
    // The device is published after it is connected, so other threads get either the old device or
    // one that has its configuration.
    std::lock_guard guard(deviceLock_);
    oscDevice_ = fresh;
    return fresh;
}

void OscPlaythreadMgr::periodicUpdatePlaythread() {
    PlDictionary dropped;
    {
        std::lock_guard guard(deviceLock_);
        // The configuration is taken out under the lock but applied outside it, because
        // deviceForInfo takes deviceLock_ itself and that mutex is not recursive.
        dropped = std::exchange(droppedConfig_, nullptr);
    }
    if (!dropped.isNil()) deviceForInfo(dropped);
    if (const std::shared_ptr<OscDevice> d = device()) {
        d->writeCommands();
        d->resetPacketsSentThisCycle();
    }
}

// ---- Caches and records -----------------------------------------------------------

std::string OscPlaythreadMgr::cacheKey(FixtureCell* fixture) {
    // The key names a position, not a type: server 1 with master index -1 and layer index 0 gives
    // "1.-1.0". fixtureForKey reads the same three numbers back, so the two formats must change
    // together.
    const DChannelSpec s = fixture->channelSpec();
    char key[48];
    std::snprintf(key, sizeof key, "%d.%d.%d", static_cast<int>(s.parentID), s.masterIdx, s.layerIdx);
    return key;
}

void OscPlaythreadMgr::initCache(FixtureCell* fixture, OscFeedbackCache& cache, bool isSelected) {
    std::lock_guard guard(lock_);
    // The library's highest identifier; a fixture of a profile outside the
    // library still gets a record for each of its own parameters.
    const int m = std::max(PXProfiles::instance().maxControlIdent(), fixture->maxControlIdent());
    // Records are indexed by identifier, from 0 to m + 1, and record 0 stays empty. With a highest
    // identifier of 100 the cache has 102 records, and the loop fills 1 to 101.
    cache.assign(static_cast<std::size_t>(std::max(m, 0) + 2), OscFeedbackRecord{});
    for (int ident = 1; ident <= m + 1; ++ident) initControlIdent(ident, fixture, cache, isSelected);
}

// Fixtures with the same pxFixId share one cache, since the "/wy/selected" addresses name no
// server or layer. The pointer survives later insertions into the map, but not the clearing in
// periodicFeedbackCache.
OscFeedbackCache* OscPlaythreadMgr::selectedCache(FixtureCell* fixture) {
    if (!fixture || !HasStatusEntry(fixture)) return nullptr;
    std::lock_guard guard(lock_);
    auto it = selectedCache_.find(fixture->pxFixId());
    if (it != selectedCache_.end()) return &it->second;
    OscFeedbackCache& cache = selectedCache_[fixture->pxFixId()];
    initCache(fixture, cache, true);
    return &cache;
}

// Asking for a cache also enrols the fixture: periodicFeedbackCache goes through this map, so from
// then on each pass updates the fixture's feedback.
OscFeedbackCache* OscPlaythreadMgr::fixtureCache(FixtureCell* fixture) {
    if (!fixture || !HasStatusEntry(fixture)) return nullptr;
    std::lock_guard guard(lock_);
    const std::string key = cacheKey(fixture);
    auto it = fixtureCache_.find(key);
    if (it != fixtureCache_.end()) return &it->second;
    OscFeedbackCache& cache = fixtureCache_[key];
    initCache(fixture, cache, false);
    return &cache;
}

std::size_t OscPlaythreadMgr::fixtureCacheCount() {
    std::lock_guard guard(lock_);
    return fixtureCache_.size();
}

void OscPlaythreadMgr::initControlIdent(int ident, FixtureCell* fixture, OscFeedbackCache& cache, bool isSelected) {
    std::lock_guard guard(lock_);
    if (!fixture || ident < 0 || static_cast<std::size_t>(ident) >= cache.size()) return;
    if (!HasStatusEntry(fixture)) return;
    const PlString oscName = fixture->oscParamString(ident);
    if (oscName.isNil() || oscName.length() == 0) return;
    OscFeedbackRecord& r = cache[static_cast<std::size_t>(ident)];
    r.controlIdent = ident;
    std::string name;
    for (const char ch : oscName.str()) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Drops whatever is not an ASCII letter, digit, plus or minus and lowers the rest, so
        // "Effect 1" becomes "effect1" and a slash in a name cannot add a path component.
        if (c < 128 && (std::isalnum(c) || c == '+' || c == '-')) name.push_back(static_cast<char>(std::tolower(c)));
    }
    const DChannelSpec s = fixture->channelSpec();
    char address[160];
    // The master index is tested before the layer index, and a negative one means the fixture is
    // no master. Layers count from 0 inside and from 1 in addresses: server 1, master -1, layer 0
    // gives "/wy/server1/layer1/".
    if (isSelected)
        std::snprintf(address, sizeof address, "/wy/selected/%s", name.c_str());
    else if (s.masterIdx == 0)
        std::snprintf(address, sizeof address, "/wy/server%d/master/%s", static_cast<int>(s.parentID), name.c_str());
    else if (s.masterIdx > 0)
        std::snprintf(address, sizeof address, "/wy/server%d/outputmaster%d/%s", static_cast<int>(s.parentID),
                      s.masterIdx, name.c_str());
    else if (s.layerIdx >= 0)
        std::snprintf(address, sizeof address, "/wy/server%d/layer%d/%s", static_cast<int>(s.parentID),
                      s.layerIdx + 1, name.c_str());
    else {
        VLog::Log(2, "ERROR: unrecognized OSC channelSpec");
        return;
    }
    setupPrefixForPath(address, r);

    const CueValueController* c = fixture->getController(ident);
    // Just parameters with at least one slotted range get a label address. A label that does not
    // fit leaves its length at 0, and the value address still works.
    const bool named = c && std::any_of(c->valueRanges.begin(), c->valueRanges.end(), [](const auto& range) {
                           return range && range->type() == VProfileValueRange::kTypeSlotted;
                       });
    r.labelPrefixLength = 0;
    if (named && r.valuePrefixLength > 0) {
        const std::string label = std::string(r.address) + "/label";
        const std::size_t n = OscWritePaddedString(r.labelPrefix, sizeof r.labelPrefix, label);
        if (n > 0 && n + 4 <= sizeof r.labelPrefix) {
            std::memcpy(r.labelPrefix + n, ",s\0\0", 4);
            r.labelPrefixLength = static_cast<std::int32_t>(n + 4);
        }
    }
}

void OscPlaythreadMgr::setupPrefixForPath(const char* path, OscFeedbackRecord& record) {
    // The path may be the record's own address.
    std::string address = path ? path : "";
    // Zero lengths mark the record as having nothing to send, which is how it stays when the path
    // is refused below. They also make sendParamFeedback rebuild the dmx prefix for a new address.
    record.valuePrefixLength = 0;
    record.dmxPrefixLength = 0;
    if (address.rfind("/wy/", 0) != 0 || address.size() > kMaxAddress) return;
    // The path was copied first because this clearing would wipe it when it points at
    // record.address.
    std::memset(record.address, 0, sizeof record.address);
    std::memcpy(record.address, address.data(), address.size());
    record.valuePrefixLength =
        static_cast<std::uint8_t>(WriteFloatPrefix(record.valueMessage, sizeof record.valueMessage, address));
}

void OscPlaythreadMgr::sendParamFeedback(OscFeedbackRecord& record, float floatVal, int dmxVal) {
    if (record.valuePrefixLength == 0) return;
    record.lastFeedbackMs = nowMs();
    sendCommand(MessageWithFloat(record.valueMessage, record.valuePrefixLength, floatVal));
    // The dmx prefix is built on the first send and then reused. If "/dmx" makes the address too
    // long the length stays 0, and the float message alone goes out.
    if (record.dmxPrefixLength == 0)
        record.dmxPrefixLength = static_cast<std::uint8_t>(
            WriteFloatPrefix(record.dmxMessage, sizeof record.dmxMessage, std::string(record.address) + "/dmx"));
    if (record.dmxPrefixLength == 0) return;
    sendCommand(MessageWithFloat(record.dmxMessage, record.dmxPrefixLength, static_cast<float>(dmxVal)));
}

void OscPlaythreadMgr::queueMessage(const std::uint8_t* message, std::size_t length) {
    if (!message || length == 0) return;
    sendCommand(PlData::dataWithBytes(message, length));
}

double OscPlaythreadMgr::nowMs() {
    return static_cast<double>(SbPGlue::GetMilliS());
}

double OscPlaythreadMgr::lastSelectionChangeMs() {
    return static_cast<double>(gOscLastSelectionChangeTime.load());
}

// ---- The feedback pass ---------------------------------------------------------------

FixtureCell* OscPlaythreadMgr::fixtureForKey(const std::string& key) {
    int s = 0, m = -1, l = -1;
    if (!services_.host || std::sscanf(key.c_str(), "%d.%d.%d", &s, &m, &l) != 3) return nullptr;
    FixtureCell* server = services_.host->fixtureWithIndexOneBased(s);
    if (!server) return nullptr;
    const DChannelSpec spec{static_cast<std::uint32_t>(s), m, l};
    // Both indexes negative mean the server itself; otherwise the child is looked up. A null
    // result means the fixture no longer exists, and callers skip the key.
    return (m < 0 && l < 0) ? server : server->childForChannelSpec(spec);
}

void OscPlaythreadMgr::periodicFeedbackCache() {
    // Leaving here touches neither the request flags nor the stored counter, so a resend asked for
    // while feedback is off is done by the first pass after it is on.
    if (!isOutputtingFeedback()) return;
    OscHost* host = services_.host;
    if (!host) return;
    const std::int32_t previous = oscFeedbackIncrement_;
    oscFeedbackIncrement_ = sOutputConfigIncrement.load();

    std::lock_guard guard(lock_);
    bool force = false;
    // Both requests are taken, whichever was made.
    const bool allChanged = feedbackAllChanged_.exchange(false);
    // Each flag is cleared in its own statement: joined in one condition, the second could stay
    // set and rebuild the caches again in the next pass.
    const bool refresh = refreshFeedback_.exchange(false);
    if (allChanged || refresh) {
        // The caches are built afresh, those of the fixtures addressed so far
        // included: a new client's first message made its fixture's cache
        // just before the resend it asked for, and must get its feedback.
        std::vector<std::string> addressed;
        for (const auto& [key, cache] : fixtureCache_) addressed.push_back(key);
        selectedCache_.clear();
        fixtureCache_.clear();
        force = true;
        for (const std::string& key : addressed)
            if (FixtureCell* fixture = fixtureForKey(key)) fixtureCache(fixture);
        if (feedbackAll_.load())
            for (FixtureCell* server : host->rootFixtures()) {
                // A server with children is represented by them, and a childless one by itself.
                if (!server) continue;
                if (server->numChildren() == 0) {
                    fixtureCache(server);
                    continue;
                }
                for (int i = 0; i < server->numChildren(); ++i) fixtureCache(server->child(i));
            }
    } else {
        // A changed output configuration resends the values but keeps the caches, since the
        // addresses in them have not changed.
        force = previous != oscFeedbackIncrement_;
    }

    for (auto& [key, cache] : fixtureCache_)
        if (FixtureCell* fixture = fixtureForKey(key)) fixture->updateOscFeedbackTasks(cache, force);
    if (force && services_.scenes) services_.scenes->sendOscFeedback();
    if (services_.browser)
        if (FixtureCell* shown = services_.browser->currentShownFixtureCell()) {
            const int type = shown->pxFixId();
            if (OscFeedbackCache* cache = selectedCache(shown))
                shown->updateOscFeedbackTasks(*cache, force || type != sPrevFixId_);
            sPrevFixId_ = type;
        }
}
