#pragma once

// The Art-Net and sACN scene trigger: five consecutive channels of one input
// universe carry an enable value, a 16-bit scene number and a 16-bit
// fraction. A new non-zero enable value or a new scene number recalls that
// scene; the settings live in the show data under
// "kArtNetTrigger_ShowDataKey" and are handed to the network controller.
//
// The decoding runs on the play thread (inside the controller's receive
// path); everything else on the main thread. The trigger's memory of the
// last datagram is guarded, because the scene editor's status line reads it
// from the main thread.

#include "platform/foundation/Foundation.h"

#include <cstdint>
#include <optional>
#include <string>

#include <netinet/in.h>

// The scene engine's part, installed by the scenes subsystem.
class ArtNetTriggerScenes {
public:
    virtual ~ArtNetTriggerScenes() = default;
    // "%d", and for a non-zero fraction and 1 to 4 digits "." and the
    // fraction zero-padded to that many digits.
    virtual std::string sceneStrForCueHigh(int high, int low, int numFractionDigits) = 0;
    // Recalls the scene of that number under the play-thread lock; the report
    // text, or none.
    virtual std::optional<std::string> recallSceneByNumber(const std::string& number,
                                                           int numFractionDigits) = 0;
};

// The main controller's part: the show data and the status line.
class ArtNetTriggerShowData {
public:
    virtual ~ArtNetTriggerShowData() = default;
    virtual platform::PlDictionary showDataDictForKey(const std::string& key, bool alsoUserDefaults) = 0;
    virtual void setShowDataDict(const platform::PlDictionary& dict, const std::string& key,
                                 bool alsoUserDefaults) = 0;
    // Callable from any thread.
    virtual void showStatusText(const std::string& text) = 0;
};

class ArtNetTrigger {
public:
    ArtNetTrigger() = delete;

    static inline const char* const kShowDataKey = "kArtNetTrigger_ShowDataKey";
    static inline const char* const kEnabledKey = "kArtNetTrigger_EnabledKey";
    static inline const char* const kSACNEnabledKey = "kArtNetTrigger_sACN_EnabledKey";
    static inline const char* const kUniverseKey = "kArtNetTrigger_UniverseKey";
    static inline const char* const kChannelKey = "kArtNetTrigger_ChannelKey";
    static inline const char* const kNumFractionDigitsKey = "kArtNetTrigger_NumFractionDigitsKey";

    // Null removes; the caller keeps the object alive while installed.
    static void InstallScenes(ArtNetTriggerScenes* scenes);
    static ArtNetTriggerScenes* InstalledScenes();
    static void InstallShowData(ArtNetTriggerShowData* showData);
    static ArtNetTriggerShowData* InstalledShowData();

    static platform::PlDictionary defaultShowData();
    // Loads the settings once per run (the defaults when incomplete, then
    // saved) and applies them.
    static void readShowData();
    static void saveShowData();
    // Hands the settings to the network controller.
    static void configure();
    // The settings dictionary of the run (nil before readShowData).
    static platform::PlDictionary settings();

    // The state for the scene editor's status line.
    struct State {
        double lastTriggerTime = 0; // seconds since 1 January 2001, 0 before the first datagram
        bool preferenceEnabled = false;
        std::uint8_t dmxEnabled = 1;
        int universe = 0;
        std::uint16_t scene = 0;
        std::uint16_t sceneLow = 0;
        int numFractionDigits = 0;
    };
    static State getArtNet();

    // One trigger datagram: data points at slot 1 of a 512-slot universe.
    // The sender, when given, is named in the log with what the datagram did.
    static void packetReceived(const std::uint8_t* data, bool isACN, int universe, int channel,
                               int numFractionDigits, const sockaddr_in* sender = nullptr);

    // The tab's controls as the operator left them; actionProc applies the
    // rules (the two boxes exclude each other, sACN needs a universe of 1 to
    // 63999), stores the settings and answers the controls' new state.
    enum class Control { kArtNetBox, kSACNBox, kOther };
    struct TabState {
        bool artnetEnabled = false;
        bool sacnEnabled = false;
        std::string universe;
        std::string channel;
        int numFractionDigitsTag = 2;
    };
    static TabState actionProc(Control sender, TabState state);
    // The controls as the stored settings show them.
    static TabState tabState();

    // The help text in the small markup (body, b, i, green) that the
    // preferences window turns into styled text, for the fraction-digits tag.
    static std::string helpTextMarkup(int numFractionDigitsTag);

    // Forgets the run's settings and the last datagram (a new run, for tests).
    static void ResetForTesting();
};
