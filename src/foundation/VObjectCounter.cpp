#include "foundation/VObjectCounter.h"

#include "foundation/VSystemLog.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <mutex>

namespace {
std::mutex sLock;
std::map<std::string, int64_t> sCounts;
int64_t sTotal = 0;
int64_t sCeiling = 0;
int64_t sStep = 4294967295LL;

void LogLocked() {
    std::string dictionary = "{\n";
    for (const auto& [name, count] : sCounts)
        dictionary += "    " + name + " = " + std::to_string(count) + ";\n";
    dictionary += "}";
    VSystemLog("\nObject Increment Log");
    if (!sCounts.empty()) VSystemLog("%s", dictionary.c_str());
    VSystemLog("\n");
}
} // namespace

std::string VObjectCounter::ClassName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

void VObjectCounter::inc(const std::string& className) {
    std::lock_guard<std::mutex> lock(sLock);
    ++sCounts[className];
    if (++sTotal >= sCeiling + sStep) {
        sCeiling = sTotal;
        LogLocked();
    }
}

void VObjectCounter::dec(const std::string& className) {
    std::lock_guard<std::mutex> lock(sLock);
    auto it = sCounts.find(className);
    if (it != sCounts.end()) --it->second;
    if (--sTotal <= sCeiling - sStep) {
        sCeiling = sTotal;
        LogLocked();
    }
}

int64_t VObjectCounter::total() {
    std::lock_guard<std::mutex> lock(sLock);
    return sTotal;
}

void VObjectCounter::log() {
    std::lock_guard<std::mutex> lock(sLock);
    LogLocked();
}

void VObjectCounter::autoLogInc(int64_t step) {
    std::lock_guard<std::mutex> lock(sLock);
    sStep = step;
}

std::map<std::string, int64_t> VObjectCounter::counts() {
    std::lock_guard<std::mutex> lock(sLock);
    return sCounts;
}

void VObjectCounter::reset() {
    std::lock_guard<std::mutex> lock(sLock);
    sCounts.clear();
    sTotal = sCeiling = 0;
    sStep = 4294967295LL;
}
