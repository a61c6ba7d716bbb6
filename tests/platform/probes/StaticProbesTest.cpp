#include "PxToolCheck.h"
#include "platform/probes/StaticProbes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string ReadElfNotes(const std::string& path) {
    std::string out;
    std::string cmd = "readelf -n '" + path + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    return out;
}

TEST(StaticProbesTest, ProbesAreListedAsStapsdtNotes) {
    if (system("command -v readelf >/dev/null 2>&1") != 0) PX_MISSING_INSTALL("readelf is not installed");
    // Firing keeps the probe sites in the linked binary.
    platform::FireProbeEventSent("Select Channel 5");
    platform::FireProbeMsg(250, "dump");
    platform::FireProbeMsgSystemRcv(250, "dump");
    platform::FireProbeShowBlob(123, 0, "dump");
    platform::FireProbeShowDataNotification(1, 127, 0, 0);
    platform::FireProbeShowLabelChange(123, 1, 0, 0);

    char self[4096] = {};
    ssize_t len = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(len, 0);
    std::string notes = ReadElfNotes(self);
    ASSERT_NE(notes.find("stapsdt"), std::string::npos) << notes;
    for (const char* name : {"event_sent", "msg", "msg_system_rcv", "show_blob", "show_data_notification",
                             "show_label_change"}) {
        std::string key = std::string("Provider: SabrelCommon\n    Name: ") + name + "\n";
        size_t at = notes.find(key);
        ASSERT_NE(at, std::string::npos) << name << "\n" << notes;
        // Each probe carries a semaphore, so callers can test for a listener.
        size_t sem = notes.find("Semaphore: 0x", at);
        ASSERT_NE(sem, std::string::npos) << name;
        EXPECT_NE(notes.substr(sem + 13, 16), "0000000000000000") << name;
    }
}

TEST(StaticProbesTest, ProbesAreDisabledWithoutATracer) {
    EXPECT_FALSE(platform::ProbeEventSentEnabled());
    EXPECT_FALSE(platform::ProbeMsgEnabled());
    EXPECT_FALSE(platform::ProbeMsgSystemRcvEnabled());
    EXPECT_FALSE(platform::ProbeShowBlobEnabled());
    EXPECT_FALSE(platform::ProbeShowDataNotificationEnabled());
    EXPECT_FALSE(platform::ProbeShowLabelChangeEnabled());
}

} // namespace
