#pragma once
// What the window tests share: a clock the throttle reads and a sleep that
// only advances it, and user-default keys cleared around a test.

#include "platform/foundation/PlUserDefaults.h"
#include "ui/windows/DrawThrottle.h"
#include "ui/windows/WindowServices.h"

#include <string>
#include <vector>

namespace uitest {

class ManualThrottleClock {
public:
    ManualThrottleClock() {
        SetDrawThrottleClockForTesting({[this] { return now; }, [this](uint64_t us) {
                                            sleeps.push_back(us);
                                            now += us / 1000;
                                        }});
    }
    ~ManualThrottleClock() { SetDrawThrottleClockForTesting({}); }
    uint64_t now = 1'700'000'000'000ULL;
    std::vector<uint64_t> sleeps;
};

// Removes the keys before and after the test.
class ScopedDefaults {
public:
    explicit ScopedDefaults(std::vector<std::string> keys) : keys_(std::move(keys)) { clear(); }
    ~ScopedDefaults() { clear(); }
    void clear() {
        for (const std::string& k : keys_) platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey(k);
    }

private:
    std::vector<std::string> keys_;
};

// Window services for one test (restored to none afterwards).
class ScopedWindowServices {
public:
    template <class Fill>
    explicit ScopedWindowServices(Fill fill) {
        DkWindowServices services;
        fill(services);
        InstallWindowServices(std::move(services));
    }
    ~ScopedWindowServices() { InstallWindowServices({}); }
};

} // namespace uitest
