#pragma once
// The console model's status texts (data of class 146, value 9): records of
// kinds 2, 4 and 6 carry a Pascal string from byte 11 that goes to the
// status line; kind 4 only when it begins with "Warning". Reads no further
// than the record.

#include "runtime/VMsgNSDispatcher.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class PxModelStatusText final : public HandleDataProtocol {
public:
    static constexpr std::uint16_t kDataClass = 146;
    static constexpr std::uint64_t kStatusValue = 9;

    // Where the text goes (the controller's status line, any thread).
    explicit PxModelStatusText(std::function<void(const std::string&)> show) : show_(std::move(show)) {}
    // The text a record shows, or nothing.
    static std::optional<std::string> textOfRecord(const std::uint8_t* bytes, std::size_t length);
    void handleData(uint32_t tag, uint64_t value, TRef<VData*> data) override;

private:
    std::function<void(const std::string&)> show_;
};
