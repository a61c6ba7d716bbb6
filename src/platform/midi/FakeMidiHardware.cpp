#include "platform/midi/FakeMidiHardware.h"

#include <algorithm>
#include <utility>

namespace platform {

int FakeMidiHardware::createClient(const std::string& name, MidiNotifyProc notify) {
    std::lock_guard lock(mu_);
    clientName = name;
    notify_ = std::move(notify);
    return 0;
}

int FakeMidiHardware::createInputPort(const std::string& name, MidiReadProc read) {
    std::lock_guard lock(mu_);
    inputPortName = name;
    read_ = std::move(read);
    return 0;
}

int FakeMidiHardware::createOutputPort(const std::string& name) {
    std::lock_guard lock(mu_);
    if (outputPortStatus == 0) outputPortName = name;
    return outputPortStatus;
}

std::vector<MidiEndpointInfo> FakeMidiHardware::sources() {
    std::lock_guard lock(mu_);
    return sources_;
}

std::vector<MidiEndpointInfo> FakeMidiHardware::destinations() {
    std::lock_guard lock(mu_);
    return destinations_;
}

int FakeMidiHardware::findObject(std::uint32_t id) {
    std::lock_guard lock(mu_);
    auto has = [id](const std::vector<MidiEndpointInfo>& v) {
        return std::any_of(v.begin(), v.end(), [id](const MidiEndpointInfo& e) { return e.uniqueID == id; });
    };
    if (has(sources_)) return kMidiObjectSource;
    if (has(destinations_)) return kMidiObjectDestination;
    return kMidiObjectNone;
}

int FakeMidiHardware::connectSource(std::uint32_t id, std::uintptr_t context) {
    std::lock_guard lock(mu_);
    if (id == static_cast<std::uint32_t>(failConnectOf)) return -10830;
    connected_[id] = context;
    return 0;
}

int FakeMidiHardware::disconnectSource(std::uint32_t id) {
    std::lock_guard lock(mu_);
    return connected_.erase(id) ? 0 : -10830;
}

int FakeMidiHardware::send(std::uint32_t destinationID, std::uint64_t timeStamp, const std::uint8_t* bytes,
                           std::size_t length) {
    std::lock_guard lock(mu_);
    if (outputPortStatus != 0) return -1;
    sent_.push_back({destinationID, timeStamp, std::vector<std::uint8_t>(bytes, bytes + length)});
    return 0;
}

void FakeMidiHardware::addSource(const MidiEndpointInfo& info) {
    MidiNotifyProc n;
    {
        std::lock_guard lock(mu_);
        sources_.push_back(info);
        n = notify_;
    }
    if (n) n(kMidiMsgObjectAdded);
}

void FakeMidiHardware::addDestination(const MidiEndpointInfo& info) {
    MidiNotifyProc n;
    {
        std::lock_guard lock(mu_);
        destinations_.push_back(info);
        n = notify_;
    }
    if (n) n(kMidiMsgObjectAdded);
}

void FakeMidiHardware::remove(std::uint32_t id) {
    MidiNotifyProc n;
    {
        std::lock_guard lock(mu_);
        auto drop = [id](std::vector<MidiEndpointInfo>& v) {
            v.erase(std::remove_if(v.begin(), v.end(), [id](const MidiEndpointInfo& e) { return e.uniqueID == id; }),
                    v.end());
        };
        drop(sources_);
        drop(destinations_);
        connected_.erase(id);
        n = notify_;
    }
    if (n) n(kMidiMsgObjectRemoved);
}

bool FakeMidiHardware::deliver(std::uint32_t sourceID, std::uint64_t timeStamp, std::vector<std::uint8_t> bytes) {
    MidiReadProc r;
    std::uintptr_t context = 0;
    {
        std::lock_guard lock(mu_);
        auto it = connected_.find(sourceID);
        if (it == connected_.end()) return false;
        context = it->second;
        r = read_;
    }
    if (r) r(bytes.data(), bytes.size(), timeStamp, context);
    return static_cast<bool>(r);
}

std::vector<FakeMidiHardware::Sent> FakeMidiHardware::takeSent() {
    std::lock_guard lock(mu_);
    return std::exchange(sent_, {});
}

std::map<std::uint32_t, std::uintptr_t> FakeMidiHardware::connections() {
    std::lock_guard lock(mu_);
    return connected_;
}

} // namespace platform
