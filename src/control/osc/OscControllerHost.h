#pragma once

// The main controller as the OSC manager needs it: the play thread's state,
// the server fixtures by index (from a list the main thread publishes, so
// the play thread never walks the controller's own list while the main
// thread changes it), the status line, the show data and the play-thread
// queue.

#include "control/osc/OscServices.h"

#include "platform/foundation/Foundation.h"

#include <cstdint>
#include <mutex>
#include <vector>

class PxOController;

class PxOControllerOscHost final : public OscHost {
public:
    explicit PxOControllerOscHost(PxOController& controller);
    ~PxOControllerOscHost() override;

    // Main thread (each update tick): publishes the server fixtures when
    // they changed; under the play-thread lock, so that the play thread's
    // dispatch never sees a fixture go while it works on it.
    void refreshRootFixtures();

    bool allowTriggerOnPlayThread(bool* runs) override;
    FixtureCell* fixtureWithIndexOneBased(int index) override;
    std::vector<FixtureCell*> rootFixtures() override;
    void showStatusText(const platform::PlString& text, FixtureStatusColor color) override;
    bool postToPlaythread(int code, std::uintptr_t data2, std::uintptr_t data3) override;
    bool isPlaythread() override;
    platform::RecursiveLock* playthreadLock() override;
    platform::PlDictionary showDataDictForKey(const platform::PlString& key, bool alsoUserDefaults) override;
    void setShowDataDict(const platform::PlDictionary& dict, const platform::PlString& key,
                         bool alsoUserDefaults) override;
    void documentChanged() override;
    platform::UndoManager* undoManager() override;
    void runCriticalAlert(const platform::PlString& title, const platform::PlString& text,
                          const platform::PlString& button) override;

private:
    PxOController& controller_;
    std::mutex rootsLock_;
    std::vector<platform::PlRef<FixtureCell>> roots_;
    // Main thread: the tick's list before it is compared with roots_.
    std::vector<FixtureCell*> seenRoots_;
    std::uint64_t rootsGeneration_ = 0;
    bool rootsSeen_ = false;
};
