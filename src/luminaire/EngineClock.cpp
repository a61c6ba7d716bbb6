#include "luminaire/EngineClock.h"

namespace vlum {

constinit thread_local std::uint64_t gCurrentTics = 0;
constinit thread_local std::uint64_t gCurrentTicMillisecs = 0;

constinit thread_local char gLogString[256] = {};
std::uint16_t gError = 0;
std::uint16_t gDeviceThumbwheel = 0;
constinit thread_local std::uint8_t gCorruptStreamData = 0;
std::int16_t gDefaultDownloadCount = 0;
std::int16_t gPatchDownloadCount = 0;
std::uint16_t gMaxVerifyLuminaires = 0;
std::uint16_t gModLastStep[2000] = {};

} // namespace vlum
