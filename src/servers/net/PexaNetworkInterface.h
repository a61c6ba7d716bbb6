#pragma once

// The address questions of the server status side: is an address this
// computer's, can it be reached through one of the interfaces, what does a
// subnet look like as text, and which address to use for a server on this
// computer. It answers from the runtime's interface list and keeps no list of
// its own, so its port operations find no ports. One shared instance.

#include <cstdint>
#include <optional>
#include <string>

class PexaNetworkInterface {
public:
    // An interface as the port operations name one.
    struct Port {
        uint32_t address = 0; // host order
        uint32_t mask = 0;
    };

    // The shared instance, made on first use.
    static PexaNetworkInterface& networkInterface();
    // Making another facade gives the shared one (and says so on the log).
    static PexaNetworkInterface& init();

    bool isLocalAddress(uint32_t address) const;
    bool isReachable(uint32_t address) const;
    // 127.0.0.1 for an address of this computer, else the address.
    uint32_t convertLocalAddress(uint32_t address) const;
    static std::string subnetStringForIP(uint32_t address, uint32_t mask);
    // None for no port; "255.255.255.255" for a host mask.
    static std::optional<std::string> subnetStringForPort(const Port* port);

    int portCount() const { return 0; }
    std::optional<std::string> portDescriptionForInterfaceNumber(int) const { return std::nullopt; }
    std::optional<std::string> portDescriptionForInterface(const std::string&) const { return std::nullopt; }
    std::optional<std::string> getPortName(int) const { return std::nullopt; }
    void scanForInterfaces() {}
    bool checkForInterfaceChanges() const { return false; }
    int changeCount() const { return changeCount_; }

    bool verbose() const { return verbose_; }
    void setVerbose(bool verbose) { verbose_ = verbose; }
    bool suppressWarnings() const { return suppressWarnings_; }
    void setSuppressWarnings(bool suppress) { suppressWarnings_ = suppress; }

private:
    PexaNetworkInterface() = default;
    PexaNetworkInterface(const PexaNetworkInterface&) = delete;
    PexaNetworkInterface& operator=(const PexaNetworkInterface&) = delete;

    bool verbose_ = false;
    bool suppressWarnings_ = false;
    int changeCount_ = 1;
};
