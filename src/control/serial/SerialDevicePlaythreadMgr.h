#pragma once

// The connections to the serial-over-Ethernet devices, one per location
// (protocol, address, port), made and used on the play thread. Commands from
// the main thread arrive as play-thread queue code 10 (a copy of the
// location record and the command bytes, one reference each).

#include "app/PxOServices.h"
#include "control/serial/SerialDevice.h"

#include <memory>
#include <mutex>
#include <vector>

inline constexpr int kPlayThreadSerialDeviceCode = 10;

class SerialDevicePlaythreadMgr final : public SerialDevicePlaythreadMgrService {
public:
    static SerialDevicePlaythreadMgr& instance();

    // The connection for the record's protocol, address and port (which
    // takes the whole record, so that header, footer and disconnect mode
    // follow the fixture), or none.
    std::shared_ptr<SerialDevice> deviceForInfo(const NetLocInfo& info);
    // A new connection for a serial protocol (3 UDP, 4 TCP), connecting;
    // none for any other protocol.
    std::shared_ptr<SerialDevice> createDeviceWithInfo(const NetLocInfo& info);
    // Any thread (a support lets go of its connection where its fixture goes).
    void deleteDevice(const std::shared_ptr<SerialDevice>& device);
    std::size_t deviceCount();

    // Code 10: the command goes to the record's connection; without one it
    // is dropped.
    void handleMsgInPlaythread(int code, std::uintptr_t data2, std::uintptr_t data3) override;
    void dropMsgInPlaythread(int code, std::uintptr_t data2, std::uintptr_t data3) override;
    // Posts a command for the record as code 10; false when there is no queue.
    bool postCommand(const NetLocInfo& info, const SerialCommand& command);
    // Where code 10 is posted (start-up installs the play-thread queue's
    // poster); tests post to their own.
    using Poster = std::function<bool(int code, std::uintptr_t data2, std::uintptr_t data3)>;
    void setPoster(Poster poster);

    void resetForTests();

private:
    SerialDevicePlaythreadMgr() = default;
    std::mutex lock_;
    std::vector<std::shared_ptr<SerialDevice>> devices_;
    std::mutex posterLock_;
    Poster poster_;
};
