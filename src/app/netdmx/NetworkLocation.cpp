#include "app/netdmx/NetworkLocation.h"

#include "foundation/VLog.h"

#include <mutex>
#include <utility>

namespace {

std::mutex gFormatterLock;
NetSerialCommandFormatter gFormatter;

std::unique_ptr<std::vector<std::uint8_t>> CommandBytes(const platform::PlDictionary& location,
                                                        const char* key) {
    platform::PlString text = location.stringForKey(key);
    if (text.isNil()) return nullptr;
    NetSerialCommandFormatter formatter;
    {
        std::lock_guard<std::mutex> hold(gFormatterLock);
        formatter = gFormatter;
    }
    if (!formatter) {
        VLog::LogFmt(2, "Serial command bytes of %s cannot be read: no command formatter installed", key);
        return nullptr;
    }
    return std::make_unique<std::vector<std::uint8_t>>(formatter(text));
}

} // namespace

void InstallNetSerialCommandFormatter(NetSerialCommandFormatter formatter) {
    std::lock_guard<std::mutex> hold(gFormatterLock);
    gFormatter = std::move(formatter);
}

NetworkLocation::NetworkLocation(const NetLocInfo& record)
    : info(record), passthrough(std::make_unique<PassthroughArtnet>()) {}

NetworkLocation::~NetworkLocation() = default;

void NetworkLocation::updateLocation(const platform::PlDictionary&) {}

vlum::dmxPort* NetworkLocation::makeDmxPort() {
    if (!mDmxPort && mBuffer && bufferSize == kDmxUniverseSlots) {
        mDmxPort = std::make_unique<vlum::dmxPort>(mBuffer, &changed);
        if (passthrough->univBuffer())
            mDmxPort->setPorts(mBuffer, passthrough->univBuffer(), passthrough->mergedBuffer());
    }
    return mDmxPort.get();
}

ShowControlLocation::ShowControlLocation(const NetLocInfo& record) : NetworkLocation(record) {
    mBuffer = showControlData;
    bufferSize = kShowControlBufferSize;
}

SerialOverEthernetLocation::SerialOverEthernetLocation(const NetLocInfo& record,
                                                       const platform::PlDictionary& location)
    : NetworkLocation(record) {
    SerialOverEthernetLocation::updateLocation(location);
}

void SerialOverEthernetLocation::updateLocation(const platform::PlDictionary& location) {
    header = CommandBytes(location, "ProtocolHeader");
    footer = CommandBytes(location, "ProtocolFooter");
    disconnect = location.boolForKey("ProtocolDisconnect");
}
