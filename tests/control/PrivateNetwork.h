#pragma once

// Network traffic of the sync tests stays inside a network namespace the test
// makes for itself: a thread unshares its network namespace, brings its
// loopback up, and everything the test opens there (sockets, and the tools it
// starts, which inherit the thread's namespace) sees only that namespace.

#include <functional>
#include <string>
#include <vector>

namespace tctest {

// Runs `body` on a thread of its own inside a new network namespace with its
// loopback up, and waits for it. Empty on success, else why there is none
// (body has not run).
std::string RunInPrivateNetwork(const std::function<void()>& body);

// Runs a system tool (absolute path) to its end; its exit status, or -1 when
// it did not start or ended by a signal. Blocking, on real time: only for
// quick tools.
int RunTool(const std::vector<std::string>& argv);

// A capture by tshark on one interface of what goes to UDP port 6438, each
// datagram as the line "<destination>\t<destination port>\t<payload hex>".
class SyncCapture {
public:
    SyncCapture() = default;
    ~SyncCapture();
    SyncCapture(const SyncCapture&) = delete;
    SyncCapture& operator=(const SyncCapture&) = delete;

    // Starts the capture and waits until tshark reports it runs; empty on
    // success, else why it cannot capture here.
    std::string Start(const std::string& interface);
    // Waits (at most `millis` of real time) for another line; false when none came.
    bool WaitForLine(int millis);
    const std::vector<std::string>& Lines() const { return lines_; }
    // Ends tshark and reaps it.
    void Stop();

private:
    bool ReadSome(int fd, std::string& into, int millis);
    int pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outText_;
    std::string errText_;
    std::vector<std::string> lines_;
};

} // namespace tctest
