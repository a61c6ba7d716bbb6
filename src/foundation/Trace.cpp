#include "foundation/Trace.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {
std::mutex& Region() {
    static std::mutex m;
    return m;
}

uint64_t NowMicros() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
} // namespace

Trace gTrace("Global Trace", 500, true);

Trace::Trace(const char* name, uint32_t capacity, bool enabled)
    : mCapacity(capacity), mItems(capacity ? new Item[capacity]() : nullptr) {
    std::snprintf(mName, sizeof mName, "%s", name ? name : "");
    if (enabled) Enable();
}

Trace::~Trace() {
    delete[] mItems;
}

void Trace::Enable() {
    std::lock_guard<std::mutex> lock(Region());
    if (mEnabled) return;
    mEnabled = true;
    mStart = NowMicros();
}

void Trace::Log(int32_t value, const char* text) {
    std::lock_guard<std::mutex> lock(Region());
    if (!mItems || !mEnabled) return;
    Item& item = mItems[mPosition];
    item.time = NowMicros() - mStart;
    item.value = value;
    std::snprintf(item.text, sizeof item.text, "%s", text ? text : "");
    if (++mPosition >= mCapacity) {
        mPosition = 0;
        mWrapped = true;
    }
}

std::string Trace::Dump() {
    if (mPosition == 0 && !mEnabled) return std::string();
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char date[64];
    std::snprintf(date, sizeof date, "%d %s %2d %2d:%2d:%2d", local.tm_year + 1900, kMonths[local.tm_mon],
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string path = std::string("Trace Dump  ") + date;
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return std::string();
    std::fprintf(f, "%s      time format = sss:mmm:uuu\r\r", date);
    std::fprintf(f, "%20s%20s%15s   Message\r", "Abs Time", "Delta Time", "Value");
    {
        std::lock_guard<std::mutex> lock(Region());
        uint32_t count = mWrapped ? mCapacity : mPosition;
        uint32_t index = mWrapped ? mPosition : 0;
        uint64_t previous = 0;
        for (uint32_t n = 0; n < count; ++n, index = (index + 1) % mCapacity) {
            const Item& item = mItems[index];
            char abs[40], delta[40];
            unsigned long long t = item.time, d = item.time - previous;
            std::snprintf(abs, sizeof abs, "%03llu:%03llu:%03llu", t / 1000000, (t / 1000) % 1000, t % 1000);
            std::snprintf(delta, sizeof delta, "%7llu:%03llu", d / 1000, d % 1000);
            previous = item.time;
            if (item.value != 0)
                std::fprintf(f, "%20s%20s%15d   %s\r", abs, delta, item.value, item.text);
            else
                std::fprintf(f, "%20s%20s%8s   %s\r", abs, delta, "", item.text);
        }
        mPosition = 0;
        mWrapped = false;
    }
    std::fputs("\r", f);
    std::fclose(f);
    return path;
}
