#pragma once

// What a serial-device fixture shows of its device: the short status of the
// last report (the tile's two lines), the text sent and received (bounded:
// past 10000 bytes only the last 8000 stay), and a detailed status with the
// reason when the device cannot be reached. Made by the fixture on its first
// report; main thread.

#include "fixtures/FixtureEditServices.h"
#include "platform/foundation/Foundation.h"

#include <cstdint>
#include <string>
#include <vector>

class SerialDeviceUI final : public SerialDeviceUIInterface {
public:
    static constexpr std::size_t kMaxFeedbackBytes = 10000;
    static constexpr std::size_t kKeptFeedbackBytes = 8000;

    // True when the short status changed.
    bool updateSerialDeviceFeedback(const platform::PlObject& report) override;
    std::string detailedStatus() const;
    // The received and sent text as the panel shows it (after four blank lines).
    std::string feedbackText() const;
    // Whether the status shows in the default colour (else yellow).
    bool statusIsGood() const;

    const std::vector<std::uint8_t>& uiFeedback() const { return uiFeedback_; }
    const std::string& shortStatusString() const { return shortStatusString_; }
    const std::string& hostIPAddr() const { return hostIPAddr_; }
    const std::string& hostPort() const { return hostPort_; }
    std::string className() const override { return "SerialDeviceUI"; }

private:
    std::vector<std::uint8_t> uiFeedback_;
    std::string shortStatusString_;
    std::string hostIPAddr_;
    std::string hostPort_;
};
