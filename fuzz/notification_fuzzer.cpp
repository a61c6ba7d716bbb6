// Datagrams of the distributed notification centre, as any process of the
// user could send them.
#include "platform/foundation/Foundation.h"
#include "platform/foundation/PlDistributedMessage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform;
    PlSetLogHandler([](PlLogLevel, std::string_view) {});
    PlNotification note;
    std::string error;
    if (!detail::DecodeDistributedMessage(data, size, note, error)) return 0;
    std::string again;
    if (!detail::EncodeDistributedMessage(note.name().str(), note.object().asString(), note.userInfo(), again,
                                          error))
        __builtin_trap();
    PlNotification back;
    if (!detail::DecodeDistributedMessage(reinterpret_cast<const std::uint8_t*>(again.data()), again.size(),
                                          back, error) ||
        !back.name().isEqual(note.name()) || !back.userInfo().isEqual(note.userInfo()))
        __builtin_trap();
    return 0;
}
