#pragma once

// What the network DMX controller asks of the main controller. The main
// controller installs its implementation when it creates the network
// controller; tests install their own.

#include <cstdint>
#include <vector>

class NetworkControllerHost {
public:
    virtual ~NetworkControllerHost() = default;

    // The launch-state word (0 before start-up got under way).
    virtual std::uint32_t isFinishedLaunching() = 0;
    // False while quitting, relaunching or switching shows.
    virtual bool isSafeToDraw() = 0;
    // The interface addresses (host order) on which sACN for the universe is
    // sent; empty for none. Called on the play thread; takes the play-thread
    // lock and then the interface list's lock.
    virtual std::vector<std::uint32_t> sACNinterfaceListForUniverse(int universe) = 0;

    // Null removes the host; the caller keeps it alive while installed.
    static void Install(NetworkControllerHost* host);
    static NetworkControllerHost* Installed();
};
