// Capture through the real audio back end (PortAudio over ALSA): a device of
// the machine when it has one, and always an ALSA device of the test's own
// (a file of libltc's samples behind a "file" plug-in in the test's home,
// LTC on the second of its four channels), read by PortAudio into the
// decoder. That device has no clock of its own, so it delivers as fast as it
// is read; the decoder counts samples, not time, for everything but the loss.

#include "LtcTestSupport.h"

#include "control/ltc/DCAudioFileRecorder.h"
#include "control/ltc/PexaAudioDevices.h"
#include "control/ltc/PexaAudioInput.h"
#include "platform/audio/AudioHardware.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>

using namespace ltctest;

namespace {

// Waits, at most the time-out, for the audio thread to bring enough.
class WaitingClient final : public PexaTimecodeClient {
public:
    explicit WaitingClient(PexaTimecodeReader& reader, std::size_t wanted) : reader_(reader), wanted_(wanted) {}
    void newTimecodeValueSmpte(TCRecord* record) override {
        reader_.getCurrentTC(record);
        std::lock_guard lock(mu_);
        ++blocks_;
        if (record->valid && record->bitZeroTime != last_) {
            last_ = record->bitZeroTime;
            times_.push_back(TimeOf(*record));
        }
        cv_.notify_all();
    }
    bool waitForBlocks(int blocks) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return blocks_ >= blocks; });
    }
    bool waitForFrames() {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return times_.size() >= wanted_; });
    }
    int blocks() {
        std::lock_guard lock(mu_);
        return blocks_;
    }
    std::vector<FrameTime> times() {
        std::lock_guard lock(mu_);
        return times_;
    }

private:
    PexaTimecodeReader& reader_;
    std::size_t wanted_;
    std::mutex mu_;
    std::condition_variable cv_;
    int blocks_ = 0;
    std::uint64_t last_ = 0;
    std::vector<FrameTime> times_;
};

} // namespace

// Without a JACK server (as here), the JACK back end's failed connection is
// not reported to a user who never asked for JACK.
TEST(PortAudioCaptureTest, StartingTheBackEndWithoutAJackServerPrintsNoJackComplaint) {
    testing::internal::CaptureStderr();
    std::vector<platform::AudioDeviceID> ids;
    platform::SharedAudioHardware().deviceIDs(&ids);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("Cannot connect to server"), std::string::npos) << err;
    EXPECT_EQ(err.find("jack server is not running"), std::string::npos) << err;
}

TEST(PortAudioCaptureTest, TheMachinesDefaultInputDeviceDeliversBlocks) {
    platform::AudioDeviceID device = platform::kAudioDeviceUnknown;
    if (platform::SharedAudioHardware().defaultInputDevice(&device) != 0 || device == platform::kAudioDeviceUnknown)
        GTEST_SKIP() << "this machine has no audio input device (PortAudio lists no default input)";
    PexaTimecodeReader reader;
    WaitingClient client(reader, 0);
    reader.setClient(&client);
    DCAudioFileRecorder recorder;
    recorder.setTCrec(reader.state());
    ASSERT_EQ(recorder.ConfigureAU(), 0);
    ASSERT_EQ(recorder.start(), 0);
    const bool delivered = client.waitForBlocks(4);
    recorder.stop();
    reader.setClient(nullptr);
    EXPECT_TRUE(delivered) << "no audio arrived from the default input within 10 s";
}

TEST(PortAudioCaptureTest, LtcFromAnAlsaDeviceIsReadThroughPortAudio) {
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(home && *home);
    Signal sig;
    AppendLtc(sig, kRates[3], {9, 59, 59, 0}, 60);
    const std::string raw = std::string(home) + "/ltc.raw";
    {
        std::ofstream out(raw, std::ios::binary);
        for (float v : sig.samples) {
            const float frame[4] = {0.0f, v, 0.0f, 0.0f};
            out.write(reinterpret_cast<const char*>(frame), sizeof frame);
        }
    }
    {
        std::ofstream rc(std::string(home) + "/.asoundrc");
        rc << "pcm.ltcfile { type file slave.pcm \"null\" file \"/dev/null\" infile \"" << raw
           << "\" format \"raw\" }\n"
              "pcm.ltcin { type plug slave { pcm \"ltcfile\" format FLOAT_LE rate 48000 channels 4 } }\n";
    }
    ResetAudioDeviceListsForTesting();
    audioDevListChangedProc();
    const platform::PlString uid("ALSA:ltcin");
    const char* ci = std::getenv("CI");
    if (!PexaAudioDeviceList::instance().hasAudioInputWithUID(uid) && ci && std::string(ci) == "true")
        FAIL() << "PortAudio does not list the test's ALSA device; setup.sh installs what it needs";
    if (!PexaAudioDeviceList::instance().hasAudioInputWithUID(uid))
        GTEST_SKIP() << "PortAudio does not list the test's ALSA device (it was initialised before the test "
                        "wrote its configuration, or ALSA lacks the file plug-in)";

    PexaTimecodeReader reader;
    WaitingClient client(reader, 40);
    reader.setClient(&client);
    reader.setChannel(1);
    reader.selectAudioInput(uid);
    ASSERT_EQ(reader.input().audioError(), 0);
    const bool read = client.waitForFrames();
    reader.selectAudioInput(platform::PlString("None"));
    reader.setClient(nullptr);
    ASSERT_TRUE(read) << "fewer than 40 frames read within 10 s, blocks: " << client.blocks();

    // Frame for frame the encoder's, across the hour.
    const std::vector<FrameTime> times = client.times();
    std::size_t at = 0;
    while (at < sig.frames.size() && !(sig.frames[at] == times[0])) ++at;
    ASSERT_LT(at, sig.frames.size()) << times[0].text();
    for (std::size_t i = 0; i < times.size() && at + i < sig.frames.size(); ++i)
        EXPECT_EQ(times[i].text(), sig.frames[at + i].text());
    ResetAudioDeviceListsForTesting();
}
