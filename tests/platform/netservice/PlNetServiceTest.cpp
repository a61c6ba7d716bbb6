// Publishing and browsing through the system's mDNS responder: a service we
// publish is found by our own browser, with its port, and disappears when
// withdrawn. Without a responder (no Avahi daemon on the system bus) the
// objects stay idle, which the second test checks.

#include "platform/netservice/PlNetService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

struct Recorder : PlNetServiceBrowser::Delegate {
    void netServiceFound(const PlNetServiceRecord& s) override { found.push_back(s.name); }
    void netServiceRemoved(const PlNetServiceRecord& s) override { removed.push_back(s.name); }
    void netServiceResolved(const PlNetServiceRecord& s) override {
        if (s.name == wanted) port = s.port;
    }
    std::string wanted;
    std::vector<std::string> found, removed;
    int port = 0;
};

TEST(PlNetService, APublishedServiceIsFoundResolvedAndWithdrawn) {
    std::string why;
    if (!NetServiceResponderAvailable(&why)) GTEST_SKIP() << "no mDNS responder runs here: " << why;
    const std::string name = "helmar-test-" + std::to_string(getpid());
    std::thread([&] {
        Recorder r;
        r.wanted = name;
        PlNetServiceBrowser browser(&r);
        ASSERT_TRUE(browser.searchForServicesOfType("_osc._udp.", ""));
        PlNetService service("", "_osc._udp.", name, 9123);
        ASSERT_TRUE(service.publish());
        RunLoop loop = RunLoop::Current();
        // Waits on the responder's answers, not on a clock.
        auto keepAlive = loop.AddSource([] {});
        for (int i = 0; i < 200 && r.port == 0; ++i) loop.RunFor(std::chrono::milliseconds(50));
        EXPECT_EQ(r.port, 9123);
        service.stop();
        for (int i = 0; i < 200 && std::find(r.removed.begin(), r.removed.end(), name) == r.removed.end(); ++i)
            loop.RunFor(std::chrono::milliseconds(50));
        EXPECT_NE(std::find(r.removed.begin(), r.removed.end(), name), r.removed.end());
    }).join();
}

TEST(PlNetService, WithoutAResponderNothingIsPublishedAndNothingBreaks) {
    if (NetServiceResponderAvailable()) GTEST_SKIP() << "a responder runs here; the idle path is not reachable";
    PlNetService service("", "_osc._udp.", "nobody", 9000);
    EXPECT_FALSE(service.publish());
    EXPECT_FALSE(service.isPublished());
    service.stop();
    Recorder r;
    PlNetServiceBrowser browser(&r);
    EXPECT_FALSE(browser.searchForServicesOfType("_osc._udp", ""));
    browser.stop();
}

} // namespace
