#include "LtcTestSupport.h"
#include "control/timecode/TimecodeTestSupport.h"

#include "control/ltc/DCAudioFileRecorder.h"
#include "control/ltc/PexaAudioDevices.h"
#include "control/ltc/PexaAudioInput.h"
#include "foundation/CapturedLog.h"
#include "platform/audio/FakeAudioHardware.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ltctest;
using platform::FakeAudioDevice;
using platform::FakeAudioHardware;
using platform::PlString;

namespace {

constexpr std::uint64_t kStart = 7'000'000'000ULL;

// The stand-in hardware installed, the device lists emptied before and after.
class AudioCaptureTest : public ::testing::Test {
protected:
    AudioCaptureTest() {
        platform::InstallAudioHardware(&hw);
        ResetAudioDeviceListsForTesting();
    }
    ~AudioCaptureTest() override {
        platform::InstallAudioHardware(nullptr);
        ResetAudioDeviceListsForTesting();
    }
    FakeAudioHardware hw;
};

std::vector<std::string> Names(const platform::PlArray& devices) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < devices.count(); ++i)
        out.push_back(platform::PlDictionary::cast(devices[i]).objectForKey("deviceName").stringValue().str());
    return out;
}

std::vector<FrameTime> ValidTimes(const RecordingClient& client) {
    std::vector<FrameTime> out;
    for (const TCRecord& r : client.records)
        if (r.valid) out.push_back(TimeOf(r));
    return out;
}

} // namespace

TEST_F(AudioCaptureTest, TheListsHoldDevicesWithStreamsInTheirDirectionAndSkipThoseThatFailAQuery) {
    hw.addDevice({.uid = "mic", .name = "Microphone", .inputChannels = 1, .outputChannels = 0});
    hw.addDevice({.uid = "spk", .name = "Speakers", .inputChannels = 0, .outputChannels = 2});
    hw.addDevice({.uid = "broken", .name = "Broken", .inputChannels = 2, .nameStatus = -10});
    hw.addDevice({.uid = "duo", .name = "Duo", .inputChannels = 2, .outputChannels = 2});
    startAudioDeviceMonitoring();
    EXPECT_EQ(Names(AudioDevices(false)), (std::vector<std::string>{"Microphone", "Duo"}));
    EXPECT_EQ(Names(AudioDevices(true)), (std::vector<std::string>{"Speakers", "Duo"}));
    EXPECT_EQ(deviceNameForUID(PlString("duo"), false).str(), "Duo");
    EXPECT_EQ(deviceNameForUID(PlString("None"), false).str(), "None");
    EXPECT_TRUE(deviceNameForUID(PlString("spk"), false).isNil());

    hw.setDeviceIDsStatus(-3);
    EXPECT_TRUE(ScanAudioDevices(false).isNil());
}

TEST_F(AudioCaptureTest, IdenticalInterfacesAreToldApartByTheirLocation) {
    hw.addDevice({.uid = "AppleUSBAudioEngine:Maker:Box:14200000:1", .name = "Box"});
    hw.addDevice({.uid = "AppleUSBAudioEngine:Maker:Box:14300000:1", .name = "Box"});
    hw.addDevice({.uid = "AppleUSBAudioEngine:Maker:Box:not-hex:1", .name = "Box"});
    // The system names the display ports: a last piece that is no port
    // number an int holds gives no suffix, never the int it would wrap to.
    for (const char* port : {"2", "4294967297", "-2147483649", "99999999999999999999", "abc", ""})
        hw.addDevice({.uid = std::string("AppleHDAEngineOutputDP:3,0,1,") + port + ":0:{1}",
                      .name = "Display",
                      .inputChannels = 2});
    startAudioDeviceMonitoring();
    EXPECT_EQ(Names(AudioDevices(false)),
              (std::vector<std::string>{"Box (2,0)", "Box (3,0)", "Box", "Display (2)", "Display", "Display",
                                        "Display", "Display", "Display"}));
}

TEST_F(AudioCaptureTest, ThePopUpOffersNoneAndSelectsTheStoredDeviceOrNone) {
    hw.addDevice({.uid = "a", .name = "Alpha"});
    hw.addDevice({.uid = "b", .name = "Beta"});
    AudioDevicePopUp popUp;
    struct Case {
        const char* uid;
        int selected;
        const char* object;
    } cases[] = {{"b", 2, "b"}, {"gone", 0, "None"}, {"None", 0, "None"}};
    for (const Case& c : cases) {
        loadPopUpWithAudioDevices(popUp, PlString(c.uid), false);
        ASSERT_EQ(popUp.items.size(), 3u);
        EXPECT_EQ(popUp.items[0].title.str(), "None");
        EXPECT_EQ(popUp.selectedIndex, c.selected) << c.uid;
        EXPECT_EQ(popUp.selectedObject().str(), c.object);
    }
    PexaTimecodeReader reader;
    reader.loadPopUpWithInputs(popUp, PlString("a"));
    EXPECT_EQ(popUp.selectedIndex, 1);
    EXPECT_EQ(reader.uidFromPopUp(popUp).str(), "a");
    popUp.selectedIndex = 7;
    EXPECT_EQ(reader.uidFromPopUp(popUp).str(), "None");
}

// The capture gathers whatever the device brings into the decoder's blocks:
// chunks of 300 or 1024 frames read the same frames as blocks of 512.
TEST_F(AudioCaptureTest, ChunksOfAnySizeReachTheDecoderInBlocksOf512) {
    hw.addDevice({.uid = "ltc", .name = "LTC In", .inputChannels = 2, .sampleRate = 48000});
    startAudioDeviceMonitoring();
    Signal sig;
    AppendLtc(sig, kRates[3], {1, 0, 0, 0}, 40);
    AppendSilence(sig, 0.1);
    for (int chunk : {300, 512, 1024}) {
        SCOPED_TRACE(chunk);
        PexaTimecodeReader reader;
        RecordingClient client(reader);
        reader.setClient(&client);
        reader.setChannel(1);
        reader.selectAudioInput(PlString("ltc"));
        reader.start();
        ASSERT_TRUE(hw.running("ltc"));
        EXPECT_EQ(hw.lastOpenChannels(), 2);
        EXPECT_EQ(hw.lastOpenFrames(), DCAudioFileRecorder::kFramesPerBuffer);
        // LTC on the second channel, noise-free silence on the first.
        hw.play("ltc", {std::vector<float>(sig.samples.size(), 0.0f), sig.samples}, chunk, kStart);
        std::vector<FrameTime> expected(sig.frames.begin() + 4, sig.frames.end() - 1);
        EXPECT_EQ(ValidTimes(client), expected);
        EXPECT_EQ(client.calls, static_cast<int>(sig.samples.size() / 512));
        reader.selectAudioInput(PlString("None"));
        EXPECT_FALSE(hw.running("ltc"));
    }
}

// A stereo device still gives four channels; the two it lacks decode nothing.
TEST_F(AudioCaptureTest, AStereoDevicesThirdAndFourthChannelsAreSilent) {
    hw.addDevice({.uid = "st", .name = "Stereo", .inputChannels = 2});
    Signal sig;
    AppendLtc(sig, kRates[3], {1, 0, 0, 0}, 20);
    PexaTimecodeReader reader;
    RecordingClient client(reader);
    reader.setClient(&client);
    reader.setChannel(2);
    reader.selectAudioInput(PlString("st"));
    hw.play("st", {sig.samples, sig.samples}, 512, kStart);
    EXPECT_GT(client.calls, 0);
    EXPECT_TRUE(ValidTimes(client).empty());
}

TEST_F(AudioCaptureTest, AnAbsentDeviceIsNotCapturedAndIsTriedAgainOnTheNextStart) {
    PexaTimecodeReader reader;
    reader.selectAudioInput(PlString("later"));
    EXPECT_EQ(reader.input().audioError(), -1);
    EXPECT_EQ(hw.opens(), 0);
    hw.addDevice({.uid = "later", .name = "Later"});
    reader.start();
    EXPECT_EQ(reader.input().audioError(), 0);
    EXPECT_TRUE(hw.running("later"));
}

// Unplugged while capturing and plugged back: the device-list change
// re-selects it and capture runs again without the operator.
TEST_F(AudioCaptureTest, UnpluggingAndReplugTheDeviceRestartsCaptureOnIt) {
    hw.addDevice({.uid = "usb", .name = "USB"});
    startAudioDeviceMonitoring();
    PexaTimecodeReader reader;
    RecordingClient client(reader);
    reader.setClient(&client);
    reader.selectAudioInput(PlString("usb"));
    reader.start();
    ASSERT_TRUE(reader.input().capturing());

    hw.removeDevice("usb");
    hw.deviceListChanged();
    EXPECT_FALSE(reader.input().capturing());
    EXPECT_FALSE(reader.input().deviceValid());

    hw.addDevice({.uid = "usb", .name = "USB"});
    hw.deviceListChanged();
    EXPECT_TRUE(reader.input().deviceValid());
    ASSERT_TRUE(hw.running("usb"));
    Signal sig;
    AppendLtc(sig, kRates[3], {1, 0, 0, 0}, 12);
    hw.play("usb", {sig.samples}, 480, kStart);
    EXPECT_EQ(ValidTimes(client).size(), 7u);
}

// A rebuild of the list that closes every stream (as PortAudio's does) gets
// the capture going again although its device never left.
TEST_F(AudioCaptureTest, ACaptureLostToARebuildIsReopened) {
    hw.addDevice({.uid = "dev", .name = "Dev"});
    startAudioDeviceMonitoring();
    PexaTimecodeReader reader;
    reader.selectAudioInput(PlString("dev"));
    hw.deviceListChanged(); // the device is known present from now on
    const int opens = hw.opens();
    hw.removeDevice("dev");
    hw.addDevice({.uid = "dev", .name = "Dev"});
    hw.deviceListChanged();
    EXPECT_EQ(hw.opens(), opens + 1);
    EXPECT_TRUE(reader.input().capturing());
}

// Readers keep the list they took while the notification thread publishes
// new ones; nothing they hold is freed under them.
TEST_F(AudioCaptureTest, TheListsAreReplacedWhileOtherThreadsReadThem) {
    for (int i = 0; i < 8; ++i) hw.addDevice({.uid = "d" + std::to_string(i), .name = "Device " + std::to_string(i)});
    startAudioDeviceMonitoring();
    std::atomic<bool> done{false};
    std::thread notifier([&] {
        for (int i = 0; i < 200; ++i) hw.deviceListChanged();
        done.store(true);
    });
    int looked = 0;
    while (!done.load()) {
        EXPECT_EQ(PexaAudioDeviceList::instance().deviceNameForUID(PlString("d5")).str(), "Device 5");
        EXPECT_EQ(AudioDevices(false).count(), 8u);
        ++looked;
    }
    notifier.join();
    EXPECT_GT(looked, 0);
}

TEST_F(AudioCaptureTest, WithNoInputDeviceTheLogSaysSoAndNothingIsCaptured) {
    const std::string out = CapturedStdout([] { startAudioDeviceMonitoring(); });
    EXPECT_NE(out.find("No audio input device"), std::string::npos) << out;
    PexaTimecodeReader reader;
    reader.selectAudioInput(PlString("None"));
    reader.start();
    EXPECT_EQ(hw.opens(), 0);
}

// The whole road: the timecode input with LTC as its source, the stored
// device captured, libltc's frames decoded and posted to the play thread:
// "started" with the first locked frame's time, every frame's time, and
// "lost" when the signal stops.
TEST_F(AudioCaptureTest, LtcFromTheStoredDeviceReachesThePlayThread) {
    hw.addDevice({.uid = "ltc", .name = "LTC In", .inputChannels = 2});
    startAudioDeviceMonitoring();
    PexaTimecodeReader reader;
    tctest::TestDelegate delegate;
    delegate.values["audioInputUID"] = platform::PlObject("ltc");
    delegate.values["audioInputChannel"] = platform::PlNumber::numberWithInt(1);
    platform::TaskQueue queue;
    platform::PlRef<PexaTimeCodeInput> input = PexaTimeCodeInput::create();
    PexaTimeCodeInputServices services;
    services.reader = &reader;
    services.audioDevices = &PexaAudioDeviceList::instance();
    input->installServices(services);
    input->setTimeCodeDelegate(&delegate);
    input->setPlaythreadQueue(&queue);
    input->setTimeCodeSource(kTimeCodeSourceLTC, true);
    input->start();
    input->play(true);
    EXPECT_EQ(delegate.Text("audioInputName"), "LTC In");
    ASSERT_TRUE(hw.running("ltc"));

    Signal sig;
    AppendLtc(sig, kRates[3], {1, 0, 0, 0}, 40);
    AppendSilence(sig, 0.1);
    hw.play("ltc", {std::vector<float>(sig.samples.size(), 0.0f), sig.samples}, 256, kStart);

    std::vector<tctest::Notice> notices;
    for (const tctest::Notice& n : tctest::Drain(queue))
        if (n.code != kPlayThreadChaseSequence) notices.push_back(n);
    ASSERT_EQ(notices.size(), 1u + 35u + 1u);
    EXPECT_EQ(notices.front().code, kPlayThreadTimeCodeStarted);
    EXPECT_NEAR(notices.front().time, 3600 + 4 / 30.0, 1e-6);
    for (int f = 4; f <= 38; ++f) {
        const tctest::Notice& n = notices[static_cast<std::size_t>(f - 3)];
        EXPECT_EQ(n.code, kPlayThreadTimeCodeTime);
        EXPECT_NEAR(n.time, 3600 + f / 30.0, 1e-6) << f;
    }
    EXPECT_EQ(notices.back().code, kPlayThreadTimeCodeLost);
    EXPECT_FALSE(input->timecodeValid());
    input->stop();
    input->installServices({});
}
