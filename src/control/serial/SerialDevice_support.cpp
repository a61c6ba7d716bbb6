#include "control/serial/SerialDevice_support.h"

#include "app/netdmx/NetworkLocation.h"
#include "control/serial/HexEditor.h"
#include "control/serial/SerialDevicePlaythreadMgr.h"
#include "fixtures/CueRecord.h"
#include "foundation/VLog.h"
#include "platform/runloop/MainThread.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

NetworkLocation* LocationOf(const fixtureSupportRec* rec) {
    return rec ? dynamic_cast<NetworkLocation*>(rec->location) : nullptr;
}

// The text of a text record, bounded by the record's own length.
std::string RecordText(const std::uint8_t* record) {
    const std::uint16_t length = CueGetWord(record, kCueLengthOffset);
    if (length <= kCueValueOffset) return std::string();
    const char* text = reinterpret_cast<const char*>(record + kCueValueOffset);
    const std::size_t room = length - kCueValueOffset;
    return std::string(text, strnlen(text, room));
}

} // namespace

SerialDevice_support::~SerialDevice_support() {
    SerialDevicePlaythreadMgr::instance().deleteDevice(device_);
}

int SerialDevice_support::valueExecuted(const fixtureSupportRec* rec, perThreadSupportRec* half) {
    half->customString = platform::PlString("");
    NetworkLocation* location = LocationOf(rec);
    const std::uint8_t* record = half->qdata;
    if (!location || !record) return 0;
    if ((CueGetWord(record, kCueIdentTypeOffset) & 15) != kCueValueText) return 0;
    const std::string text = RecordText(record);
    const SerialCommand value = HexEditor::dataFromString(text);
    if (value.empty()) return 0;
    SerialCommand command;
    if (const auto* header = location->protocolHeader()) command.insert(command.end(), header->begin(), header->end());
    command.insert(command.end(), value.begin(), value.end());
    if (const auto* footer = location->protocolFooter()) command.insert(command.end(), footer->begin(), footer->end());
    if (command.size() > kMaxCommandBytes) {
        VLog::LogFmt(132, "Warning: serial command '%s' not sent: %d bytes with header and footer, at most %d",
                     text.c_str(), static_cast<int>(command.size()), static_cast<int>(kMaxCommandBytes));
        return 0;
    }
    half->customString = platform::PlString(text);
    SendCommand(command, rec);
    return 1;
}

int SerialDevice_support::performAction(int action, const fixtureSupportRec* rec, perThreadSupportRec* half) {
    try {
        switch (action) {
        case kFixtureSupportValueChanged:
            return half ? valueExecuted(rec, half) : 0;
        case kFixtureSupportRunFrame:
            if (LocationOf(rec)) UpdateDevice(rec);
            return 0;
        case kFixtureSupportStoreValue: {
            if (!half || half->customString.isNil() || !half->qdata) return 0;
            std::lock_guard guard(CustomValueLock());
            const std::string text = half->customString.str();
            if (half->supportVal != 1 || text.empty()) return 0;
            const std::size_t length = ((text.size() + 1) & ~std::size_t(1)) + 10;
            if (length > CueGetWord(half->qdata, kCueLengthOffset)) return 0;
            std::memcpy(half->qdata + kCueValueOffset, text.c_str(), text.size() + 1);
            CueSetWord(half->qdata, kCueLengthOffset, static_cast<std::uint16_t>(length));
            CueSetWord(half->qdata, 6, 0);
            return static_cast<int>(length);
        }
        case kFixtureSupportValidateValue: {
            if (!half || half->customString.isNil()) return 0;
            std::lock_guard guard(CustomValueLock());
            if (half->supportVal == 1) return 1;
            std::printf("kFixtureSupportValidateValue %d, %s\n", half->supportVal, half->customString.UTF8String());
            return -1;
        }
        default:
            return 0;
        }
    } catch (const std::exception& e) {
        VLog::LogFmt(0, "ERROR: serial device %s", e.what());
        return 0;
    }
}

void SerialDevice_support::SendCommand(const SerialCommand& command, const fixtureSupportRec* rec) {
    NetworkLocation* location = LocationOf(rec);
    if (!location) return;
    if (platform::IsMainThread()) {
        SerialDevicePlaythreadMgr::instance().postCommand(location->info, command);
        return;
    }
    if (!device_) UpdateDevice(rec);
    if (device_) device_->sendCommand(command);
}

void SerialDevice_support::UpdateDevice(const fixtureSupportRec* rec) {
    NetworkLocation* location = LocationOf(rec);
    if (!location) return;
    SerialDevicePlaythreadMgr& manager = SerialDevicePlaythreadMgr::instance();
    const std::shared_ptr<SerialDevice> found = manager.deviceForInfo(location->info);
    if (device_) {
        if (found == device_) {
            device_->updateConnection();
            return;
        }
        manager.deleteDevice(device_);
        device_.reset();
    }
    // A fixture that shares its location with another uses the connection
    // already there.
    device_ = found ? found : manager.createDeviceWithInfo(location->info);
    if (device_ && !found) {
        const auto* footer = location->protocolFooter();
        if (footer && !footer->empty() && ((*footer)[0] == '\r' || (*footer)[0] == '\n')) SendCommand(*footer, rec);
    }
}
