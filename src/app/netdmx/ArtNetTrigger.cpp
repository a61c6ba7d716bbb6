#include "app/netdmx/ArtNetTrigger.h"

#include "app/netdmx/NetworkController.h"
#include "foundation/OvLog.h"
#include "foundation/VLog.h"
#include "platform/runloop/Clock.h"

#include <arpa/inet.h>

#include <atomic>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

constexpr int kLastFirstChannel = 508; // five channels must fit in 512 slots

std::atomic<ArtNetTriggerScenes*> gScenes{nullptr};
std::atomic<ArtNetTriggerShowData*> gShowData{nullptr};

// The main thread's settings.
platform::PlDictionary gSettings;
bool gArtnetEnabled = false;
bool gSACNEnabled = false;
int gUniverse = 0;

// The last trigger datagram, written on the play thread.
std::mutex gStateLock;
double gLastTriggerTime = 0;
std::uint8_t sPrevDmxEnabled = 1;
std::uint16_t gPrevScene = 0;
std::uint16_t gPrevFraction = 0;
int gPrevDigits = 0;

// The integer a text starts with, as the interface's fields read it:
// leading blanks, an optional sign, digits; 0 when there are none.
int IntValue(const std::string& text) {
    const char* p = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    errno = 0;
    const long long value = std::strtoll(p, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

void Report(const std::string& message, const sockaddr_in* sender, bool isACN) {
    OvLogNoFlood(kOvLogInfo, "%s", message.c_str());
    if (sender) {
        char address[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &sender->sin_addr, address, sizeof address);
        OvLogNoFlood(kOvLogInfo, "%s trigger datagram from %s:%u", isACN ? "sACN" : "ArtNet", address,
                     ntohs(sender->sin_port));
    }
    if (ArtNetTriggerShowData* host = gShowData.load()) host->showStatusText(message);
}

} // namespace

void ArtNetTrigger::InstallScenes(ArtNetTriggerScenes* scenes) {
    gScenes.store(scenes);
}

ArtNetTriggerScenes* ArtNetTrigger::InstalledScenes() {
    return gScenes.load();
}

void ArtNetTrigger::InstallShowData(ArtNetTriggerShowData* showData) {
    gShowData.store(showData);
}

ArtNetTriggerShowData* ArtNetTrigger::InstalledShowData() {
    return gShowData.load();
}

platform::PlDictionary ArtNetTrigger::defaultShowData() {
    return platform::PlDictionary::mutableDictionaryWith({
        {kEnabledKey, platform::PlNumber::numberWithBool(false)},
        {kSACNEnabledKey, platform::PlNumber::numberWithBool(false)},
        {kUniverseKey, platform::PlNumber::numberWithInt(0)},
        {kChannelKey, platform::PlNumber::numberWithInt(1)},
        {kNumFractionDigitsKey, platform::PlNumber::numberWithInt(2)},
    });
}

platform::PlDictionary ArtNetTrigger::settings() {
    return gSettings;
}

void ArtNetTrigger::readShowData() {
    bool mustSave = false;
    if (gSettings.isNil()) {
        platform::PlDictionary stored;
        if (ArtNetTriggerShowData* host = gShowData.load())
            stored = host->showDataDictForKey(kShowDataKey, true);
        if (stored.isNil() || !stored.containsKey(kEnabledKey) || !stored.containsKey(kSACNEnabledKey) ||
            !stored.containsKey(kChannelKey) || !stored.containsKey(kUniverseKey)) {
            gSettings = defaultShowData();
            mustSave = true;
        } else {
            gSettings = platform::PlDictionary::mutableDictionaryWithDictionary(stored);
        }
    }
    if (!gSettings.containsKey(kNumFractionDigitsKey)) {
        gSettings.setObject(platform::PlNumber::numberWithInt(2), kNumFractionDigitsKey);
        saveShowData();
    } else if (mustSave) {
        saveShowData();
    } else {
        configure();
    }
}

void ArtNetTrigger::saveShowData() {
    if (ArtNetTriggerShowData* host = gShowData.load()) host->setShowDataDict(gSettings, kShowDataKey, true);
    configure();
}

void ArtNetTrigger::configure() {
    gArtnetEnabled = gSettings.boolForKey(kEnabledKey);
    gSACNEnabled = gSettings.boolForKey(kSACNEnabledKey);
    gUniverse = gSettings.intForKey(kUniverseKey);
    NetworkController::SetArtNetTrigger(gArtnetEnabled, gSACNEnabled, gUniverse,
                                        gSettings.intForKey(kChannelKey),
                                        gSettings.intForKey(kNumFractionDigitsKey));
}

ArtNetTrigger::State ArtNetTrigger::getArtNet() {
    State state;
    state.preferenceEnabled = gArtnetEnabled || gSACNEnabled;
    state.universe = gUniverse;
    std::lock_guard<std::mutex> hold(gStateLock);
    state.lastTriggerTime = gLastTriggerTime;
    state.dmxEnabled = sPrevDmxEnabled;
    state.scene = gPrevScene;
    state.sceneLow = gPrevFraction;
    state.numFractionDigits = gPrevDigits;
    return state;
}

void ArtNetTrigger::packetReceived(const std::uint8_t* data, bool isACN, int universe, int channel,
                                   int numFractionDigits, const sockaddr_in* sender) {
    const char* const kind = isACN ? "sACN" : "ArtNet";
    std::unique_lock<std::mutex> hold(gStateLock);
    gLastTriggerTime = platform::CurrentAbsoluteTime();
    if (channel < 1 || channel > kLastFirstChannel) {
        hold.unlock();
        OvLogNoFlood(kOvLogWarning,
                     "Warning: %s trigger channel %d does not leave room for its five channels "
                     "(1 to %d); datagram ignored",
                     kind, channel, kLastFirstChannel);
        return;
    }
    const std::uint8_t enable = data[channel - 1];
    const std::uint16_t scene = static_cast<std::uint16_t>(data[channel] << 8 | data[channel + 1]);
    const std::uint16_t fraction = static_cast<std::uint16_t>(data[channel + 2] << 8 | data[channel + 3]);
    const bool repeat = enable == sPrevDmxEnabled && scene == gPrevScene && fraction == gPrevFraction &&
                        numFractionDigits == gPrevDigits;
    const std::uint8_t previousEnable = sPrevDmxEnabled;
    sPrevDmxEnabled = enable;
    gPrevScene = scene;
    gPrevFraction = fraction;
    gPrevDigits = numFractionDigits;
    hold.unlock();

    std::optional<std::string> result;
    if (enable != 0) {
        if (repeat) return;
        if (scene != 0 || fraction != 0) {
            ArtNetTriggerScenes* scenes = gScenes.load();
            if (!scenes) {
                OvLogNoFlood(kOvLogError, "%s trigger: no scene engine to recall scenes", kind);
                return;
            }
            result = scenes->recallSceneByNumber(
                scenes->sceneStrForCueHigh(scene, fraction, numFractionDigits), numFractionDigits);
        } else {
            result = Format("%s trigger scene 0 (none)", kind);
        }
    } else if (previousEnable != 0) {
        result = Format("disabled (univ %d channel %d has value %d)", universe, channel, enable);
    }
    if (result) Report(Format("%s trigger scene: %s", kind, result->c_str()), sender, isACN);
}

ArtNetTrigger::TabState ArtNetTrigger::tabState() {
    readShowData();
    TabState state;
    state.artnetEnabled = gSettings.boolForKey(kEnabledKey);
    state.sacnEnabled = gSettings.boolForKey(kSACNEnabledKey);
    state.universe = Format("%d", gSettings.intForKey(kUniverseKey));
    state.channel = Format("%d", gSettings.intForKey(kChannelKey));
    state.numFractionDigitsTag = gSettings.intForKey(kNumFractionDigitsKey);
    return state;
}

ArtNetTrigger::TabState ArtNetTrigger::actionProc(Control sender, TabState state) {
    readShowData();
    if (sender == Control::kArtNetBox && state.artnetEnabled) state.sacnEnabled = false;
    if (sender == Control::kSACNBox && state.sacnEnabled) state.artnetEnabled = false;
    // Both on can only come from outside the tab; Art-Net wins then.
    if (state.artnetEnabled && state.sacnEnabled) state.sacnEnabled = false;
    gSettings.setObject(platform::PlNumber::numberWithBool(state.artnetEnabled), kEnabledKey);
    gSettings.setObject(platform::PlNumber::numberWithBool(state.sacnEnabled), kSACNEnabledKey);
    if (state.sacnEnabled) {
        const int universe = IntValue(state.universe);
        if (universe < 1 || universe > 63999) state.universe = "1";
    }
    gSettings.setObject(platform::PlNumber::numberWithInt(IntValue(state.universe)), kUniverseKey);
    gSettings.setObject(platform::PlNumber::numberWithInt(IntValue(state.channel)), kChannelKey);
    gSettings.setObject(platform::PlNumber::numberWithInt(state.numFractionDigitsTag), kNumFractionDigitsKey);
    saveShowData();
    return tabState();
}

std::string ArtNetTrigger::helpTextMarkup(int tag) {
    std::string precision;
    std::string example1 = "1";
    std::string example2 = "11";
    switch (tag) {
    case 4:
        precision = Format("%04d using 4 digits of precision.", 5);
        example1 = "1000";
        example2 = "1100";
        break;
    case 3:
        precision = Format("%03d using 3 digits of precision.", 5);
        example1 = "100";
        example2 = "110";
        break;
    case 2:
        precision = Format("%02d using 2 digits of precision.", 5);
        example1 = "10";
        example2 = "11";
        break;
    default:
        precision = "5 using free form 16-bit comparison";
        break;
    }
    std::string text;
    text += "Trigger Helmar Scenes using either ArtNet or sACN.\n";
    text += "If enabled above, Helmar will listen for ArtNet or sACN on the Input Universe.\n";
    text += "Helmar will listen for up to 5 DMX Channels, starting at the specified Channel.\n";
    text += "   \n";
    text += "Channel 1:\t8-bit 'enable'.   Must be a non-zero value.\n";
    text += "Channel 2&3:\t16-bit Scene number\n";
    text += Format("Channel 4&5:\t16-bit fractional Scene digits (%d digits of precision)\n", tag);
    text += "\n16-bit values are standard DMX values with first byte the high-order byte.\n\n";
    text += "Examples:\n";
    text += "You want to recall scene 1001." + precision + "\n";
    text += "Channel 1 has a value of 1 to enable.\n";
    text += "Channel 2&3 should have a 16-bit value of 1001\n";
    text += "Channel 4&5 should have a 16-bit value of 5\n";
    text += "\n";
    text += "To recall scene 1001.<green>1</green>,\t Channel 4&5 should have a 16-bit value of <green>" +
            example1 + "</green>\n";
    text += "To recall scene 1001.<green>11</green>,\t Channel 4&5 should have a 16-bit value of <green>" +
            example2 + "</green>\n";
    text += "\n";
    text += "Once a scene is triggered, it will not re-trigger unless the ArtNet/sACN changes,\n";
    text += "either by changing the enable channel or the scene channel(s).\n";
    return text;
}

void ArtNetTrigger::ResetForTesting() {
    gSettings = platform::PlDictionary();
    gArtnetEnabled = gSACNEnabled = false;
    gUniverse = 0;
    std::lock_guard<std::mutex> hold(gStateLock);
    gLastTriggerTime = 0;
    sPrevDmxEnabled = 1;
    gPrevScene = gPrevFraction = 0;
    gPrevDigits = 0;
}
