// The ALSA sequencer back end against the real sequencer: what aplaymidi
// (alsa-utils) plays into our input port arrives, and what we send reaches
// aseqdump, an independent client. Where this computer has no
// sequencer (/dev/snd/seq) the tests say so and skip.

#include "platform/midi/MidiHardware.h"
#include "platform/process/Subprocess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// The program's one sequencer client (it lives for the whole run).
MidiHardware* Open(std::string* why) {
    return AlsaMidiHardware(why);
}

const MidiEndpointInfo* Named(const std::vector<MidiEndpointInfo>& list, const std::string& name) {
    for (const MidiEndpointInfo& e : list)
        if (e.name == name) return &e;
    return nullptr;
}

// A standard MIDI file of one track: a control change, then the track's end.
std::string WriteMidiFile(const std::string& path) {
    const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                   'M', 'T', 'r', 'k', 0, 0, 0, 8, 0, 0xB0, 7, 100, 0, 0xFF, 0x2F, 0};
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    std::fwrite(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    return path;
}

TEST(AlsaMidi, WhatAplaymidiPlaysIntoOurInputPortArrives) {
    std::string why;
    MidiHardware* ours = Open(&why);
    if (!ours) GTEST_SKIP() << "no ALSA sequencer on this computer: " << why;
    const std::string tool = FindSystemTool("aplaymidi");
    if (tool.empty()) {
        if (std::getenv("CI")) FAIL() << "aplaymidi is missing (package alsa-utils)";
        GTEST_SKIP() << "aplaymidi is not installed (package alsa-utils)";
    }
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::uint8_t> got;
    ASSERT_EQ(ours->createClient("Helmar test", {}), 0);
    ASSERT_EQ(ours->createInputPort("Helmar test in", [&](const std::uint8_t* b, std::size_t n, std::uint64_t,
                                                          std::uintptr_t) {
        std::lock_guard lock(mu);
        got.insert(got.end(), b, b + n);
        cv.notify_all();
    }), 0);
    const MidiEndpointInfo* in = Named(ours->destinations(), "Helmar test in");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(ours->findObject(in->uniqueID), kMidiObjectDestination);
    const std::string file = WriteMidiFile(testing::TempDir() + "/cc-" + std::to_string(getpid()) + ".mid");
    ASSERT_FALSE(file.empty());
    const std::string port = std::to_string(in->uniqueID >> 8) + ":" + std::to_string(in->uniqueID & 0xFF);
    CommandOptions options;
    options.timeout = std::chrono::seconds(10);
    const CommandResult r = RunCommand({tool, "-p", port, file}, options);
    std::remove(file.c_str());
    ASSERT_TRUE(r.exited && r.exitStatus == 0) << r.output << r.error;
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return got.size() >= 3; }));
    EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.begin() + 3), (std::vector<std::uint8_t>{0xB0, 7, 100}));
}

TEST(AlsaMidi, WhatWeSendIsSeenByAseqdump) {
    std::string why;
    MidiHardware* ours = Open(&why);
    if (!ours) GTEST_SKIP() << "no ALSA sequencer on this computer: " << why;
    const std::string tool = FindSystemTool("aseqdump");
    if (tool.empty()) {
        if (std::getenv("CI")) FAIL() << "aseqdump is missing (package alsa-utils)";
        GTEST_SKIP() << "aseqdump is not installed (package alsa-utils)";
    }
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        execl(tool.c_str(), tool.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    std::string output;
    auto readFor = [&](const std::string& text) {
        for (int i = 0; i < 500; ++i) {
            char buf[512];
            const ssize_t n = read(pipeFds[0], buf, sizeof buf);
            if (n > 0) output.append(buf, static_cast<std::size_t>(n));
            if (output.find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    ours->createClient("Helmar test", {});
    ASSERT_EQ(ours->createOutputPort("feedback"), 0);
    const MidiEndpointInfo* dump = nullptr;
    for (int i = 0; i < 200 && !dump; ++i) {
        dump = Named(ours->destinations(), "aseqdump");
        if (!dump) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(dump, nullptr) << output;
    const std::uint8_t cc[] = {0xB3, 21, 64};
    ASSERT_EQ(ours->send(dump->uniqueID, 0, cc, sizeof cc), 0);
    EXPECT_TRUE(readFor("controller 21, value 64")) << output;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(pipeFds[0]);
}

} // namespace
