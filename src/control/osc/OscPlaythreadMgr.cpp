// The OSC manager's input half: decoding, the choice of thread, dispatch by
// address and the fixture addresses. The output half is in
// OscPlaythreadMgrFeedback.cpp.

#include "control/osc/OscPlaythreadMgr.h"

#include "control/osc/OscCodec.h"
#include "fixtures/FixtureCell.h"
#include "fixtures/PlaythreadLockGuard.h"
#include "foundation/LineBudget.h"
#include "foundation/OvLog.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/MainThread.h"
#include "runtime/SbPGlue.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

using platform::PlArray;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

std::atomic<std::uint64_t> gOscLastSelectionChangeTime{0};

namespace {

// Main-thread tasks (menu commands, palette recalls) that later fixture and
// scene messages must wait for. An atomic: the main thread takes one off
// when a task ends, possibly while it holds the play-thread lock.
std::atomic<std::int32_t> sWaitOnMainThread{0};
std::atomic<bool> sRecursionCount{false};

// What the preferences show of the last message; a leaf lock.
std::mutex sCurrentPathLock;
PlString sCurrentPath;
PlString sCurrentPathStatus;
std::atomic<std::int32_t> sCurrentPathIncrement{0};

bool IsOneOf(const PlString& s, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (s.str() == w) return true;
    return false;
}

// The number after a prefix ("layer4" → 4); 0 when there is none. Digits
// naming more than an int holds give no number at all: cut to an int they
// would name another fixture ("layer4294967297" is not layer 1).
std::optional<int> NumberAfter(const std::string& text, std::size_t prefix) {
    if (text.size() <= prefix) return 0;
    const char* first = text.c_str() + prefix;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(first, &end, 10);
    if (end == first) return 0;
    if (errno == ERANGE || n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<int>(n);
}

// A number in an address that no fixture can have: the message goes
// nowhere, and the log says why. The flood filter holds back a repeated
// address but lets each new one through, so the lines also keep to a budget
// of a few a second, with the count of the rest said when the next goes out.
void LogNumberOutOfRange(const PlString& path, const char* what) {
    static LineBudget budget(10);
    std::uint32_t unsaid = 0;
    if (!budget.Take(platform::AbsoluteToNanoseconds(platform::UpTime()), unsaid)) return;
    if (unsaid != 0)
        OvLogAllowFlood(kOvLogWarning, "OSC: %u more messages with a number out of range were ignored", unsaid);
    OvLogNoFlood(kOvLogWarning, "OSC: %s number in '%s' is out of range; message ignored", what,
                 path.isNil() ? "" : path.UTF8String());
}

} // namespace

OscPlaythreadMgr& OscPlaythreadMgr::instance() {
    static OscPlaythreadMgr* manager = new OscPlaythreadMgr; // lives for the run; threads reach it at exit
    return *manager;
}

void OscPlaythreadMgr::installServices(const OscPlaythreadMgrServices& services) {
    std::lock_guard guard(lock_);
    services_ = services;
}

// ---- Main-thread tasks --------------------------------------------------------

void OscPlaythreadMgr::waitOnMainThreadIncrement() {
    sWaitOnMainThread.fetch_add(1);
}

void OscPlaythreadMgr::waitOnMainThreadDecrement() {
    std::int32_t n = sWaitOnMainThread.load();
    while (n > 0 && !sWaitOnMainThread.compare_exchange_weak(n, n - 1)) {
    }
}

int OscPlaythreadMgr::waitOnMainThreadCount() {
    return sWaitOnMainThread.load();
}

void OscPlaythreadMgr::delayUntilMainThreadDone() {
    if (platform::IsMainThread()) return;
    for (int reads = 0; reads < 500; ++reads) {
        if (sWaitOnMainThread.load() <= 0) return;
        platform::SleepFor(std::chrono::milliseconds(1));
    }
    if (sWaitOnMainThread.load() <= 0) return;
    if (services_.host)
        services_.host->showStatusText(PlString("Long delay.  OSC/MIDI macro no longer waiting on main thread to finish"),
                                       kStatusTextYellow);
    sWaitOnMainThread.store(0);
}

// ---- What the preferences show --------------------------------------------------

PlString OscPlaythreadMgr::currentPath(PlString* status) {
    std::lock_guard guard(sCurrentPathLock);
    if (status) *status = sCurrentPathStatus.isNil() ? PlString() : PlString(sCurrentPathStatus.str());
    return sCurrentPath.isNil() ? PlString() : PlString(sCurrentPath.str());
}

std::int32_t OscPlaythreadMgr::currentPathIncrement() {
    return sCurrentPathIncrement.load();
}

std::uint64_t OscPlaythreadMgr::totalOscPacketsSent() {
    return gTotalOscPacketsSent.load();
}

void OscPlaythreadMgr::setCurrentPathStatusIfNeeded(const PlString& text) {
    std::lock_guard guard(sCurrentPathLock);
    if (!sCurrentPathStatus.isNil() && sCurrentPathStatus.length() > 0) return;
    sCurrentPathStatus = text.isNil() ? PlString() : PlString(text.str());
    sCurrentPathIncrement.fetch_add(1);
}

// ---- Input ----------------------------------------------------------------------

bool OscPlaythreadMgr::parseOscPacket(std::span<const std::uint8_t> packet, const PlString& client) {
    return OscDecodePacket(packet, client, [this](const PlDictionary& message) { processOscMessage(message); });
}

void OscPlaythreadMgr::processOscMessage(const PlDictionary& message) {
    bool runs = false;
    const bool mayRunHere = services_.host && services_.host->allowTriggerOnPlayThread(&runs);
    PlString reply;
    if (!runs) {
        reply = PlString("temporarily ignoring");
    } else if (platform::IsMainThread() || mayRunHere) {
        reply = coreProcessOscMessage(message);
    } else {
        // Scene mode while the scene editor applies edits: the edits must
        // not race it, so the message runs on the main thread.
        platform::PerformOnMainThread([this, message] { processOscMessage(message); });
        return;
    }
    const PlString path = message.stringForKey("path");
    {
        std::lock_guard guard(sCurrentPathLock);
        sCurrentPath = path;
    }
    if (path.hasPrefix("/wy")) {
        if (const std::shared_ptr<OscDevice> d = device())
            if (d->addFeedbackClient(message.stringForKey("client"))) refreshFeedback_.store(true);
    }
    std::lock_guard guard(sCurrentPathLock);
    sCurrentPathStatus = reply;
    sCurrentPathIncrement.fetch_add(1);
}

PlString OscPlaythreadMgr::nextPart(const PlArray& parts) {
    if (parts.isNil() || parts.count() == 0) return nullptr;
    const PlString first = parts.objectAtIndex(0).stringValue();
    parts.removeObjectAtIndex(0);
    return first;
}

bool OscPlaythreadMgr::resendAllowed(const PlString& client) {
    if (client.isNil()) return true;
    const std::uint64_t now = SbPGlue::GetMilliS();
    std::lock_guard guard(resendLock_);
    auto it = lastResend_.find(client.str());
    if (it != lastResend_.end() && now - it->second < kResendIntervalMillis) return false;
    if (lastResend_.size() >= 4 * OscDevice::kMaxClients) lastResend_.clear();
    lastResend_[client.str()] = now;
    return true;
}

PlString OscPlaythreadMgr::coreProcessOscMessage(const PlDictionary& message) {
    const PlString path = message.stringForKey("path");
    const PlArray parts = PlArray::mutableArrayWithArray(path.componentsSeparatedByString("/"));
    nextPart(parts);
    const PlString root = nextPart(parts);
    if (root.isNil() || root.str() != "wy")
        return PlString::stringWithFormat("'/wy' expected, got %@", root.isNil() ? PlString("") : root);
    const PlString lower = path.lowercaseString();
    if (!path.isEqualToString(lower))
        return PlString::stringWithFormat("all OSC paths must be lowercase!\n%@\n%@", path, lower);
    const PlString command = nextPart(parts);
    if (command.isNil() || command.length() == 0) {
        // A whole resend costs every cached parameter's messages: one client
        // gets it at most once a second.
        if (!resendAllowed(message.stringForKey("client")))
            return PlString::stringWithFormat("full feedback resend ignored: asked again within %d ms",
                                              static_cast<int>(kResendIntervalMillis));
        refreshFeedback_.store(true);
        return nullptr;
    }
    const PlString controlName = parts.count() ? parts.objectAtIndex(0).stringValue() : PlString();

    if (command.str() == "selected" || command.containsString(PlString("server"))) {
        if (sWaitOnMainThread.load() > 0) delayUntilMainThreadDone();
        return fixtureOscMessage(message, command, parts);
    }
    return dispatch(command, message, controlName);
}

PlString OscPlaythreadMgr::dispatch(const PlString& command, const PlDictionary& message,
                                    const PlString& controlName) {
    const bool fromNetwork = message.containsKey("client");
    if (command.str() == "menu") {
        if (fromNetwork && !allowMenu_.load())
            return PlString("OSC menu commands are turned off in the OSC settings");
        if (!services_.menu) return PlString("'/wy/menu' commands are not available in this program");
        return services_.menu->oscMessage(message, controlName);
    }
    if (IsOneOf(command, {"scene", "cue", "go"})) {
        if (sWaitOnMainThread.load() > 0) delayUntilMainThreadDone();
        if (!services_.scenes)
            return PlString::stringWithFormat("'/wy/%@' commands are not available in this program", command);
        return services_.scenes->oscMessage(message, controlName);
    }
    if (IsOneOf(command, {"palette", "preset", "group"})) {
        if (!services_.palettes)
            return PlString::stringWithFormat("'/wy/%@' commands are not available in this program", command);
        return services_.palettes->oscMessage(message, controlName);
    }
    return PlString::stringWithFormat("'/wy/?' unrecognized command '%@', expecting '/wy/selected', "
                                      "'/wy/server1', '/wy/menu', '/wy/scene' or '/wy/palette'",
                                      command);
}

PlString OscPlaythreadMgr::fixtureOscMessage(const PlDictionary& message, const PlString& command,
                                             const PlArray& subParts) {
    OscHost* host = services_.host;
    if (!host) return PlString("fixture not found '/wy/server?'.");
    const PlString path = message.stringForKey("path");
    // The fixture tree is rebuilt on the main thread under the play-thread
    // lock; the manager's lock comes first.
    std::lock_guard guard(lock_);
    PlaythreadLockGuard playthread(host->playthreadLock());

    if (command.str() == "selected") {
        const DChannelSpec spec = services_.browser ? services_.browser->shownChannelSpec() : kNoChannelSpec;
        FixtureCell* server = spec.parentID ? host->fixtureWithIndexOneBased(static_cast<int>(spec.parentID)) : nullptr;
        FixtureCell* child = nullptr;
        if (server) child = (spec.masterIdx < 0 && spec.layerIdx < 0) ? server : server->childForChannelSpec(spec);
        if (!child) return PlString("invalid server selection.");
        message.setObject(PlString("YES"), "selected");
        OscFeedbackCache none;
        OscFeedbackCache* cache = selectedCache(child);
        return child->oscMessage(message, nextPart(subParts), cache ? *cache : none, true);
    }
    const std::string c = command.str();
    if (c.rfind("server", 0) != 0) return PlString("");
    const std::optional<int> serverNumber = NumberAfter(c, 6);
    if (!serverNumber) {
        LogNumberOutOfRange(path, "server");
        return PlString("fixture not found '/wy/server?'.");
    }
    const int n = *serverNumber;
    if (n == 0)
        return PlString::stringWithFormat(
            "unrecognized server number '/wy/server?'.  Expecting a number like 'server1', got '%@'", command);
    FixtureCell* server = host->fixtureWithIndexOneBased(n);
    if (!server) return PlString("fixture not found '/wy/server?'.");

    const PlString part = nextPart(subParts);
    const std::string p = part.isNil() ? std::string() : part.str();
    int layer = 0, output = 0;
    FixtureCell* child = nullptr;
    if (p.rfind("layer", 0) == 0) {
        const std::optional<int> k = NumberAfter(p, 5);
        if (!k) {
            LogNumberOutOfRange(path, "layer");
            return PlString::stringWithFormat("layer not found '%@'", path);
        }
        layer = *k;
        if (layer >= 1 && layer <= server->numLayerChildren()) child = server->layerForNum(layer);
    } else if (p.rfind("master", 0) == 0 || p == "0") {
        child = server->globalMaster();
    } else if (p.rfind("outputmaster", 0) == 0) {
        const std::optional<int> k = NumberAfter(p, 12);
        if (!k) {
            LogNumberOutOfRange(path, "output master");
            return PlString::stringWithFormat("output master not found '%@'", path);
        }
        output = *k;
        if (output >= 1 && output <= server->numOutputMasterChildren()) child = server->outputMasterForNum(output);
    }
    if (!child) {
        if (layer != 0) return PlString::stringWithFormat("layer not found '%@'", path);
        if (output != 0) return PlString::stringWithFormat("output master not found '%@'", path);
        return PlString::stringWithFormat("fixture not found '%@'", path);
    }
    OscFeedbackCache none;
    OscFeedbackCache* cache = fixtureCache(child);
    return child->oscMessage(message, nextPart(subParts), cache ? *cache : none, false);
}

PlData OscPlaythreadMgr::messageForPath(const PlString& path, const PlNumber& number) {
    return OscMessageForPath(path.isNil() ? std::string_view() : std::string_view(path.str()),
                             number.isNil() ? std::nullopt : std::optional<float>(number.floatValue()));
}

void OscPlaythreadMgr::keyboardMacro(const PlString& path, const PlNumber& number) {
    if (sRecursionCount.exchange(true)) return;
    const PlData packet = messageForPath(path, number);
    parseOscPacket(packet.span(), PlString());
    sRecursionCount.store(false);
}

void OscPlaythreadMgr::resetForTests() {
    {
        std::lock_guard guard(lock_);
        selectedCache_.clear();
        fixtureCache_.clear();
        oscFeedbackIncrement_ = 0;
        sPrevFixId_ = 0;
        services_ = {};
    }
    std::shared_ptr<OscDevice> old;
    {
        std::lock_guard guard(deviceLock_);
        old = std::move(oscDevice_);
        droppedConfig_ = nullptr;
    }
    if (old) old->close();
    feedbackAll_ = false;
    feedbackAllChanged_ = false;
    refreshFeedback_ = false;
    feedbackLoopDetection_ = true;
    allowMenu_ = true;
    allowOpenShow_ = false;
    {
        std::lock_guard guard(resendLock_);
        lastResend_.clear();
    }
    sWaitOnMainThread.store(0);
    sRecursionCount.store(false);
    std::lock_guard guard(sCurrentPathLock);
    sCurrentPath = nullptr;
    sCurrentPathStatus = nullptr;
}
