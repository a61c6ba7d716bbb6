#pragma once

// The OSC settings of the show (under "kOscPrefsKey" in the show data,
// mirrored in the user defaults) and what the OSC tab of the preferences
// shows and does: its controls by tag, the traffic counters and the last
// message with its reply, the OSC services found on the local link, and the
// help text that lists the whole address space with server 1's parameters.
//
// Everything here runs on the main thread. The play thread learns of the
// settings only through queue code 11 with a deep copy of the dictionary.

#include "platform/foundation/Foundation.h"
#include "platform/netservice/PlNetService.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CueValueController;
class FixtureCell;

inline constexpr const char* kOscPrefsKey = "kOscPrefsKey";
// In the user defaults: the OSC settings that ran when a show was opened over
// OSC or MIDI. The show's own settings come from its file; until the operator
// allows them in the window, OSC takes no more than these.
inline constexpr const char* kOscLimitsKey = "kOscLimitsAfterRemoteShowSwitch";

// The settings as a record.
struct OscPrefsConfig {
    bool enabled = false;
    std::uint16_t inputPort = 9000;
    std::uint16_t outputPort = 8000;
    bool feedbackAll = false;
    bool loopDetection = true;
    // Where and from whom OSC is taken, and what it may do.
    std::string interface;
    std::vector<std::string> allowedClients;
    bool allowMenu = true;
    bool allowOpenShow = false;
};

class OscPrefs : public platform::PlNetServiceBrowser::Delegate {
public:
    // Tags of the tab's controls.
    enum : int {
        kTagEnabled = 0,
        kTagInputPort = 1,
        kTagOutputPort = 2,
        kTagFeedbackAll = 3,
        kTagFeedbackLoopDetection = 4,
        kTagShowHelp = 5,
        // Beyond the five: the interface to listen on, the client list, the
        // menu and open-show switches.
        kTagInterface = 6,
        kTagAllowedClients = 7,
        kTagAllowMenu = 8,
        kTagAllowOpenShow = 9,
    };

    // The tab's controller, made on first use.
    static OscPrefs* instance();
    // Whether the tab has been made (the periodic refresh only serves it then).
    static bool hasInstance();

    // Loads (once a run), completes and answers the settings; the first call
    // of a run posts them to the play thread, which makes the OSC device.
    static OscPrefsConfig readShowData();
    // Stores the settings when they differ from the state before.
    static void saveShowData(const platform::PlDictionary& before);
    static bool isOscEnabled();
    static bool feedbackLoopDetection();
    // Each display refresh: an existing tab refreshes its status text.
    static void periodicUpdate();
    static void updateIfNeeded();
    // The settings dictionary of the run (nil before the first read).
    static platform::PlDictionary settings();

    // ---- Limits after a show opened over OSC or MIDI ----
    // Narrows the settings in place to what the limits allow (input on, the
    // listening interface, the client list, menu commands, opening shows);
    // answers what was narrowed, empty when the settings stayed within them.
    static std::vector<std::string> narrow(const platform::PlDictionary& settings,
                                           const platform::PlDictionary& limits);
    // The settings the play thread runs (the show's, narrowed by the limits).
    static platform::PlDictionary runningSettings();
    // A show is about to be opened over OSC or MIDI: what runs now becomes
    // the limit of the show that follows (in the user defaults, so that the
    // relaunch finds it).
    static void limitNextShowToRunningSettings();
    // Whether the show's settings are held within limits, and what was narrowed.
    static bool isLimited();
    static const std::vector<std::string>& narrowedSettings();
    // The operator allows the show's own settings: the limits go and the
    // play thread gets the show's settings.
    static void allowShowsOwnSettings();
    // The window's question whether to allow them (the first button keeps
    // the limits).
    static void askToAllowShowsOwnSettings();
    // Back to a run that has read nothing (tests).
    static void resetForTests();

    // A control changed: its tag and its value (a number for the check
    // boxes and ports, text for the interface and the client list).
    void actionProc(int tag, const platform::PlObject& value);
    // Reads the settings into the tab's state and starts or stops the
    // service browser.
    void updatePrefs();

    // What the tab shows.
    const OscPrefsConfig& shown() const { return shown_; }
    bool settingsBoxHidden() const { return !shown_.enabled; }
    const platform::PlString& statusText() const { return statusText_; }
    // Whether the status text changed at the last refresh.
    bool privatePeriodicUpdate();

    // The services found: rows of the table (column 0 the port, others
    // domain, type and name).
    std::size_t numberOfRows() const { return netServices_.size(); }
    platform::PlString valueForCell(int column, std::size_t row) const;
    bool isBrowsing() const { return browser_ != nullptr; }
    void netServiceFound(const platform::PlNetServiceRecord& service) override;
    void netServiceRemoved(const platform::PlNetServiceRecord& service) override;
    void netServiceResolved(const platform::PlNetServiceRecord& service) override;

    // The help text ("OSC Syntax Examples"), laid out in columns.
    static platform::PlString helpText();
    // The parameter lines of one fixture under an address prefix.
    static void appendHelp(std::string& text, const std::string& prefix, FixtureCell* fixture);

private:
    OscPrefs() = default;
    std::int32_t currentPathIncrement_ = -1;
    std::uint64_t prevTotalSent_ = ~0ull;
    OscPrefsConfig shown_;
    platform::PlString statusText_;
    std::unique_ptr<platform::PlNetServiceBrowser> browser_;
    std::vector<platform::PlNetServiceRecord> netServices_;
};
