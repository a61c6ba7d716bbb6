#pragma once

// Result codes of the multiprocessing services: 0 for success, negative for
// the failures their callers test for.

#include <cstdint>

namespace platform {

using OSStatus = std::int32_t;

inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus paramErr = -50;
inline constexpr OSStatus kMPDeletedErr = -29295; // the object was deleted (also while waiting on it)
inline constexpr OSStatus kMPTimeoutErr = -29296; // the time-out passed first
inline constexpr OSStatus kMPInsufficientResourcesErr = -29298;
inline constexpr OSStatus kMPInvalidIDErr = -29299; // no such object, or not the caller's to release

} // namespace platform
