#include "servers/net/PexaNetworkInterface.h"

#include "foundation/OvLog.h"
#include "runtime/PexaEths.h"

#include <cstdio>

PexaNetworkInterface& PexaNetworkInterface::networkInterface() {
    static PexaNetworkInterface shared;
    return shared;
}

PexaNetworkInterface& PexaNetworkInterface::init() {
    OvPrintf("\n### PexaNetworkInterface init - returning singleton instance!\n");
    OvPrintf("###    do not release this object!\n");
    OvPrintf("###    please use [PexaNetworkInterface networkInterface] instead\n\n");
    return networkInterface();
}

bool PexaNetworkInterface::isLocalAddress(uint32_t address) const {
    return ThreadSafeIsLocalIP(address);
}

bool PexaNetworkInterface::isReachable(uint32_t address) const {
    return (ThreadSafeRoutable(address).flags & kRoutableReachable) != 0;
}

uint32_t PexaNetworkInterface::convertLocalAddress(uint32_t address) const {
    return PexaEths::isLocalIP(address) ? 0x7F000001 : address;
}

std::string PexaNetworkInterface::subnetStringForIP(uint32_t a, uint32_t mask) {
    char text[32];
    switch (mask) {
    case 0xFF000000:
        std::snprintf(text, sizeof text, "%d.x.x.x", static_cast<int>(a >> 24));
        return text;
    case 0xFFFF0000:
        std::snprintf(text, sizeof text, "%d.%d.x.x", static_cast<int>(a >> 24), static_cast<int>((a >> 16) & 0xFF));
        return text;
    case 0xFFFFFF00:
        std::snprintf(text, sizeof text, "%d.%d.%d.x", static_cast<int>(a >> 24), static_cast<int>((a >> 16) & 0xFF),
                      static_cast<int>((a >> 8) & 0xFF));
        return text;
    default:
        return "?";
    }
}

std::optional<std::string> PexaNetworkInterface::subnetStringForPort(const Port* port) {
    if (port == nullptr) return std::nullopt;
    if (port->mask == 0xFFFFFFFF) return std::string("255.255.255.255");
    return subnetStringForIP(port->address, port->mask);
}
