#pragma once

// Where the program's alerts reach the operator. The console code posts its
// alert records (tag 98) to the main-thread queue or hands them to the alert
// display; the main controller and the timecode input raise critical alerts
// of their own. All of them end in the one alert service of the program
// (platform::PlAlertService): a window when there is one, else the log at the
// error level with the answer taken said on the standard error stream.

#include "app/PxOServices.h"
#include "foundation/VAlert.h"
#include "runtime/VMsgNSDispatcher.h"

#include <atomic>
#include <cstdint>

class PxAlertDisplay final : public VAlertDisplay, public HandleDataProtocol, public PxAlertService {
public:
    // VAlertDisplay: any thread; the alert is shown on the main thread.
    void ShowAlert(const NSAlertSpec& alert) override;
    void ShowAsyncAlert(const VAlertAsyncRecord& alert) override;
    // Main thread (waits for it from another thread).
    int RunCriticalAlert(const VCriticalAlert& alert) override;

    // The main-thread dispatcher's data of tag 98: value 2 carries an
    // NSAlertSpec, value 1 a VAlertAsyncRecord. Anything else, or a record
    // of the wrong size, is dropped and counted.
    void handleData(std::uint32_t tag, std::uint64_t value, TRef<VData*> data) override;

    // PxAlertService: main thread.
    void runCriticalAlert(const platform::PlString& title, const platform::PlString& text,
                          const platform::PlString& button) override;
    int runCriticalAlertWithButtons(const platform::PlString& title, const platform::PlString& text,
                                    const std::vector<std::string>& buttons) override;

    std::uint64_t droppedRecords() const { return dropped_.load(); }

private:
    std::atomic<std::uint64_t> dropped_{0};
};
