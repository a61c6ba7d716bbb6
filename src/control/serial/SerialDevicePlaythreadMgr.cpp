#include "control/serial/SerialDevicePlaythreadMgr.h"

#include <algorithm>
#include <cstring>

using platform::PlData;

SerialDevicePlaythreadMgr& SerialDevicePlaythreadMgr::instance() {
    static SerialDevicePlaythreadMgr* manager = new SerialDevicePlaythreadMgr; // lives for the run
    return *manager;
}

std::shared_ptr<SerialDevice> SerialDevicePlaythreadMgr::deviceForInfo(const NetLocInfo& info) {
    std::lock_guard guard(lock_);
    for (const std::shared_ptr<SerialDevice>& d : devices_) {
        const NetLocInfo& known = d->locInfo();
        if (known.protocol == info.protocol && known.ip_address == info.ip_address && known.port == info.port) {
            d->setLocInfo(info);
            return d;
        }
    }
    return nullptr;
}

std::shared_ptr<SerialDevice> SerialDevicePlaythreadMgr::createDeviceWithInfo(const NetLocInfo& info) {
    std::shared_ptr<SerialDevice> device;
    if (info.protocol == kHelmarProtocolSerialOverEthernet)
        device = SerialDeviceUDP::make();
    else if (info.protocol == kHelmarProtocolSerialOverEthernetTCP)
        device = SerialDeviceTCP::make();
    if (!device) return nullptr;
    {
        std::lock_guard guard(lock_);
        devices_.push_back(device);
    }
    device->connect(info);
    return device;
}

void SerialDevicePlaythreadMgr::deleteDevice(const std::shared_ptr<SerialDevice>& device) {
    if (!device) return;
    {
        std::lock_guard guard(lock_);
        auto it = std::find(devices_.begin(), devices_.end(), device);
        if (it == devices_.end()) return;
        devices_.erase(it);
    }
    device->close();
}

std::size_t SerialDevicePlaythreadMgr::deviceCount() {
    std::lock_guard guard(lock_);
    return devices_.size();
}

namespace {

PlData Adopt(std::uintptr_t word) {
    auto* raw = reinterpret_cast<platform::PlBase*>(word);
    PlData data = PlData::cast(platform::PlObject(raw));
    if (raw) raw->release();
    return data;
}

} // namespace

void SerialDevicePlaythreadMgr::handleMsgInPlaythread(int code, std::uintptr_t data2, std::uintptr_t data3) {
    if (code != kPlayThreadSerialDeviceCode) return;
    const PlData record = Adopt(data2);
    const PlData command = Adopt(data3);
    if (record.length() != sizeof(NetLocInfo) || command.isNil()) return;
    NetLocInfo info;
    std::memcpy(&info, record.bytes(), sizeof info);
    if (const std::shared_ptr<SerialDevice> device = deviceForInfo(info))
        device->sendCommand(SerialCommand(command.bytes(), command.bytes() + command.length()));
}

void SerialDevicePlaythreadMgr::dropMsgInPlaythread(int code, std::uintptr_t data2, std::uintptr_t data3) {
    if (code != kPlayThreadSerialDeviceCode) return;
    Adopt(data2);
    Adopt(data3);
}

void SerialDevicePlaythreadMgr::setPoster(Poster poster) {
    std::lock_guard guard(posterLock_);
    poster_ = std::move(poster);
}

bool SerialDevicePlaythreadMgr::postCommand(const NetLocInfo& info, const SerialCommand& command) {
    Poster poster;
    {
        std::lock_guard guard(posterLock_);
        poster = poster_;
    }
    if (!poster) return false;
    PlData record = PlData::dataWithBytes(&info, sizeof info);
    PlData bytes = PlData::dataWithBytes(command.data(), command.size());
    platform::PlBase* r = record.get();
    platform::PlBase* b = bytes.get();
    r->retain();
    b->retain();
    if (poster(kPlayThreadSerialDeviceCode, reinterpret_cast<std::uintptr_t>(r), reinterpret_cast<std::uintptr_t>(b)))
        return true;
    r->release();
    b->release();
    return false;
}

void SerialDevicePlaythreadMgr::resetForTests() {
    std::vector<std::shared_ptr<SerialDevice>> old;
    {
        std::lock_guard guard(lock_);
        old.swap(devices_);
    }
    for (const auto& d : old) d->close();
    setPoster(nullptr);
}
