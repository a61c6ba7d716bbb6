#pragma once

// What the serial-device tests stand up: a thread that plays the play
// thread (the connections live on its run loop, and the test hands it work),
// a recorder of the devices' reports (console notification 17), and socat
// as the device.

#include "../osc/OscToolCheck.h"

#include "app/NetDmxTestSupport.h"
#include "platform/foundation/Foundation.h"
#include "platform/foundation/PlNotificationCenter.h"
#include "platform/runloop/RunLoop.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace serialtest {

// A thread with its own run loop, pumped until the object goes.
class DeviceThread {
public:
    DeviceThread()
        : thread_([this] {
              platform::RunLoop loop = platform::RunLoop::Current();
              {
                  std::lock_guard guard(lock_);
                  loop_ = loop;
              }
              ready_.set_value();
              while (!stop_) {
                  loop.RunFor(std::chrono::nanoseconds(0));
                  std::function<void()> work;
                  {
                      std::lock_guard guard(lock_);
                      if (!work_.empty()) {
                          work = std::move(work_.front());
                          work_.erase(work_.begin());
                      }
                  }
                  if (work)
                      work();
                  else
                      std::this_thread::sleep_for(std::chrono::microseconds(500));
              }
          }) {
        ready_.get_future().wait();
    }
    ~DeviceThread() {
        stop_ = true;
        thread_.join();
    }
    // Runs the call on the thread and waits for it.
    void Call(std::function<void()> fn) {
        std::promise<void> done;
        {
            std::lock_guard guard(lock_);
            work_.push_back([&] {
                fn();
                done.set_value();
            });
        }
        done.get_future().wait();
    }
    // Polls the condition on the thread until it holds (at most `millis` of
    // real time, the loop served meanwhile).
    bool Until(const std::function<bool()>& condition, int millis = 5000) {
        for (int i = 0; i < millis; ++i) {
            bool met = false;
            Call([&] { met = condition(); });
            if (met) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

private:
    std::mutex lock_;
    std::vector<std::function<void()>> work_;
    std::atomic<bool> stop_{false};
    std::promise<void> ready_;
    platform::RunLoop loop_ = platform::RunLoop::NewThreadLoop();
    std::thread thread_;
};

// The reports the devices post, as "key: value" lines.
class Reports {
public:
    Reports() {
        token_ = platform::PlNotificationCenter::defaultCenter().addObserverForName(
            "OrvelConsoleFixtureControllerNotification", nullptr,
            [this](const platform::PlNotification& n) {
                const platform::PlDictionary info = n.userInfo();
                if (info.intForKey("NotificationType") != 17) return;
                std::string line = info.stringForKey("IP_Addr").str() + ":" + info.stringForKey("IP_Port").str() + " ";
                if (info.containsKey("shortStatus"))
                    line += "status " + info.stringForKey("shortStatus").str();
                else {
                    const platform::PlData d = info.dataForKey("feedback");
                    line += "feedback " + std::string(reinterpret_cast<const char*>(d.bytes()), d.length());
                }
                std::lock_guard guard(lock_);
                lines_.push_back(line);
            });
    }
    ~Reports() { platform::PlNotificationCenter::defaultCenter().removeObserver(token_); }
    std::vector<std::string> Lines() {
        std::lock_guard guard(lock_);
        return lines_;
    }
    bool Has(const std::string& line) {
        const auto all = Lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    void Clear() {
        std::lock_guard guard(lock_);
        lines_.clear();
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
    platform::PlObserverToken token_;
};

} // namespace serialtest
