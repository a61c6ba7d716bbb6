#pragma once

// The support engine of a serial-device fixture: a command parameter's
// executed text becomes bytes (HexEditor::dataFromString), framed by the
// location's header and footer, and goes to the device's connection; every
// frame keeps the connection up (or, in disconnect mode, lets it go when
// idle); and the command text travels in the fixture's cue records.

#include "control/serial/SerialDevice.h"
#include "fixtures/FixtureSupport.h"

#include <memory>

class NetworkLocation;

class SerialDevice_support final : public FixtureSupport {
public:
    // The most bytes one command may have (header and footer included).
    static constexpr std::size_t kMaxCommandBytes = 254;

    SerialDevice_support() = default;
    ~SerialDevice_support() override;

    int performAction(int action, const fixtureSupportRec* rec, perThreadSupportRec* half) override;

    // Finds, checks or makes the connection for the fixture's location.
    void UpdateDevice(const fixtureSupportRec* rec);
    // From the main thread through the play-thread queue; from the play
    // thread to the connection at once.
    void SendCommand(const SerialCommand& command, const fixtureSupportRec* rec);
    std::shared_ptr<SerialDevice> device() const { return device_; }

private:
    int valueExecuted(const fixtureSupportRec* rec, perThreadSupportRec* half);
    std::shared_ptr<SerialDevice> device_;
};
