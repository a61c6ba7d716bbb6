#include "servers/util/PexaProcessUtils.h"

#include "platform/process/ProcessInfo.h"
#include "platform/runloop/Clock.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

int GetAllPIDsForProcessName(const char* name, pid_t* pids, std::size_t capacity, std::size_t* count,
                             int* error) {
    if (pids != nullptr)
        for (std::size_t i = 0; i < capacity; ++i) pids[i] = 0;
    if (count != nullptr) *count = 0;
    if (error != nullptr) *error = 0;
    if (name == nullptr || pids == nullptr || capacity == 0 || count == nullptr) return kPIDsMissingArgument;
    const std::string wanted = std::string(name).substr(0, platform::kProcessCommandWidth);
    std::vector<platform::ProcessTableEntry> table;
    try {
        const int failed = platform::ReadProcessTable(table);
        if (failed != 0) {
            if (error != nullptr) *error = failed;
            return kPIDsTableUnreadable;
        }
    } catch (const std::bad_alloc&) {
        if (error != nullptr) *error = ENOMEM;
        return kPIDsNoMemory;
    }
    for (const platform::ProcessTableEntry& process : table) {
        if (process.pid <= 0 || process.command != wanted) continue;
        if (*count == capacity) return kPIDsTooMany;
        pids[(*count)++] = process.pid;
    }
    return *count > 0 ? kPIDsFound : kPIDsNone;
}

pid_t GetPIDForProcessName(const char* name) {
    pid_t pids[1];
    std::size_t count = 0;
    const int result = GetAllPIDsForProcessName(name, pids, 1, &count, nullptr);
    // Only the first one matters here: more than one is as good as one.
    if (result == kPIDsFound || result == kPIDsTooMany) return pids[0];
    return -1;
}

NamedProcessWatch::NamedProcessWatch(std::string name, std::chrono::nanoseconds rescan)
    : name_(std::move(name).substr(0, platform::kProcessCommandWidth)),
      rescanNanos_(static_cast<std::uint64_t>(std::max<std::int64_t>(0, rescan.count()))) {}

pid_t NamedProcessWatch::pid() {
    const bool hadOne = known_ > 0;
    if (hadOne && platform::ProcessCommand(known_) == name_) return known_;
    known_ = -1;
    const std::uint64_t now = platform::UpTime();
    if (!hadOne && scanned_ && now - lastScan_ < rescanNanos_) return -1;
    scanned_ = true;
    lastScan_ = now;
    known_ = GetPIDForProcessName(name_.c_str());
    return known_;
}

int CountPIDsForProcessName(const char* name) {
    pid_t pids[8];
    std::size_t count = 0;
    if (GetAllPIDsForProcessName(name, pids, 8, &count, nullptr) != kPIDsFound) return -1;
    return static_cast<int>(count);
}

namespace {

// A number at p, after white space, moving p past it; none when there is no
// number or one beyond what a float holds (which would otherwise read as
// infinite).
bool ReadFloat(const char*& p, float& value) {
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(p, &end);
    if (end == p || (errno == ERANGE && std::isinf(v))) return false;
    value = v;
    p = end;
    return true;
}

} // namespace

double doubleValueWithUnits(const std::string& text, double controlValue) {
    // A number, an operator and a number, blanks allowed around the operator.
    float first = 0, second = 0;
    const char* p = text.c_str();
    if (!ReadFloat(p, first)) return controlValue;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') return controlValue;
    const char op = *p++;
    if (!ReadFloat(p, second)) return controlValue;
    switch (op) {
    case '\'': {
        if (second >= 12) return first;
        const double feet = first, inches = second;
        return static_cast<float>(feet < 0 ? feet - inches / 12.0 : feet + inches / 12.0);
    }
    case '*':
        return first * second;
    case '/':
        return first / second;
    default:
        return controlValue;
    }
}
