/*
 * Keeps the show's OSC settings, fills in missing ones, holds them to the limits stored for this
 * run and hands the result to the play thread. The file-level dictionary has the show's own
 * values, while Running() makes the narrowed copy that is posted and that sConfig describes. An
 * edit goes through actionProc, which changes the dictionary, saves and posts it if it differs,
 * and reads it again so that the tab shows what was kept. The settings work without the OscPrefs
 * object, which adds the tab's status text and its list of network services. The help text is put
 * together here too, from fixed lines and the parameters of server 1.
 */
#include "control/osc/OscPrefs.h"

#include "control/osc/OscPlaythreadMgr.h"
#include "fixtures/CueRecord.h"
#include "fixtures/CueValueController.h"
#include "fixtures/FixtureCell.h"
#include "foundation/VLog.h"
#include "platform/appkit/PlAlert.h"
#include "platform/foundation/PlLog.h"
#include "platform/foundation/PlUserDefaults.h"
#include "platform/runloop/MainThread.h"
#include "platform/net/NetSystem.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>

using platform::PlArray;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

OscPrefs* sInstance = nullptr;
// Nil until readShowData has fetched it from the host. It holds the show's values before
// narrowing, so showing or posting it directly would bypass the limits.
PlDictionary sShowDataDict;
OscPrefsConfig sConfig;
// Makes the first read post the settings even when nothing in them changed; otherwise the play
// thread would not hear of a show whose settings are complete.
bool sReadShowDataFirstTime = true;
bool sIsOscEnabledFirstTime = true;

OscHost* Host() {
    return OscPlaythreadMgr::instance().services().host;
}

// Nil becomes an empty mutable dictionary, so callers can set keys in the result without a test.
PlDictionary DeepCopy(const PlDictionary& d) {
    return d.isNil() ? PlDictionary::mutableDictionary() : PlDictionary::cast(d.deepMutableCopy());
}

// The client list as the settings keep it: dotted addresses only.
PlArray ClientList(const std::string& text) {
    PlArray list = PlArray::mutableArray();
    std::string word;
    std::istringstream in(text);
    while (in >> word) {
        std::size_t at = 0;
        while (at <= word.size()) {
            // Spaces separate words, and commas or semicolons split them further, so "a, b;c"
            // gives three candidates. Empty pieces, as after a trailing comma, are passed over.
            // Each address is parsed and written back in one form, which lets narrow() compare
            // clients as plain text.
            const std::size_t comma = word.find_first_of(",;", at);
            const std::string one = word.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            std::uint32_t a = 0;
            if (!one.empty() && platform::IPv4FromText(one, a)) list.addObject(PlString(platform::IPv4ToText(a)));
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
    }
    return list;
}

void Post(const PlDictionary& dict) {
    // The play thread gets its own deep copy, because the main thread goes on editing the
    // dictionary it passed.
    OscPlaythreadMgr::instance().postToPlaythread(DeepCopy(dict), nullptr);
}

// The limits of the run (read with the show's settings), and what they narrowed.
PlDictionary sLimits;
bool sLimitsRead = false;
std::vector<std::string> sNarrowed;

// The stored limits are read once per run, so a new set written by limitNextShowToRunningSettings
// leaves this run alone. The flag is separate from the dictionary because nil is a valid answer:
// no limits.
PlDictionary Limits() {
    if (!sLimitsRead) {
        sLimitsRead = true;
        const PlDictionary stored = platform::PlUserDefaults::standardUserDefaults()->dictionaryForKey(kOscLimitsKey);
        sLimits = stored.isNil() ? PlDictionary() : DeepCopy(stored);
    }
    return sLimits;
}

// The settings as the play thread gets them.
PlDictionary Running() {
    // Narrows a copy, so the show's own values stay in sShowDataDict and can still be allowed
    // later. Each call also rewrites sNarrowed, so code that needs the earlier state must read it
    // first.
    PlDictionary d = DeepCopy(sShowDataDict);
    const PlDictionary limits = Limits();
    sNarrowed = limits.isNil() ? std::vector<std::string>() : OscPrefs::narrow(d, limits);
    return d;
}

// Lets the caller say what a missing key stands for, since the switches have different defaults.
bool BoolOr(const PlDictionary& d, const char* key, bool missing) {
    return d.containsKey(key) ? d.boolForKey(key) : missing;
}

std::vector<std::string> Clients(const PlDictionary& d) {
    std::vector<std::string> list;
    const PlArray clients = d.arrayForKey(kOscAllowedClientsKey);
    // An entry without text becomes an empty string rather than being left out, so the size
    // matches the stored list; narrow() compares sizes to see whether a client was dropped.
    for (std::size_t i = 0; !clients.isNil() && i < clients.count(); ++i)
        list.push_back(clients.objectAtIndex(i).stringValue().isNil() ? std::string()
                                                                       : clients.objectAtIndex(i).stringValue().str());
    return list;
}

// A port that cannot be read becomes 0. The defaults are not applied here, so readShowData fills
// the dictionary before it calls this.
OscPrefsConfig ConfigOf(const PlDictionary& d) {
    OscPrefsConfig c;
    c.enabled = d.boolForKey(kOscEnabledKey);
    c.inputPort = OscPortNumber(d.objectForKey(kOscInputPortKey)).value_or(0);
    c.outputPort = OscPortNumber(d.objectForKey(kOscOutputPortKey)).value_or(0);
    c.feedbackAll = d.boolForKey(kOscFeedbackAllKey);
    c.loopDetection = d.boolForKey(kOscFeedbackLoopKey);
    c.interface = d.stringForKey(kOscInterfaceKey).isNil() ? std::string() : d.stringForKey(kOscInterfaceKey).str();
    c.allowedClients = Clients(d);
    c.allowMenu = d.boolForKey(kOscAllowMenuKey);
    c.allowOpenShow = d.boolForKey(kOscAllowOpenShowKey);
    return c;
}

} // namespace

OscPrefs* OscPrefs::instance() {
    if (!sInstance) sInstance = new OscPrefs; // lives for the run, as the tab does
    return sInstance;
}

bool OscPrefs::hasInstance() {
    return sInstance != nullptr;
}

PlDictionary OscPrefs::settings() {
    return sShowDataDict;
}

// The two first-time flags go back as well, so the next read fetches, fills and posts as it does
// at start-up.
void OscPrefs::resetForTests() {
    delete sInstance;
    sInstance = nullptr;
    sShowDataDict = nullptr;
    sConfig = {};
    sLimits = nullptr;
    sLimitsRead = false;
    sNarrowed.clear();
    sReadShowDataFirstTime = true;
    sIsOscEnabledFirstTime = true;
}

// Can be called again at any time: later calls find the dictionary filled and just work out
// sConfig anew. Without a host it answers the last known configuration.
OscPrefsConfig OscPrefs::readShowData() {
    OscHost* host = Host();
    if (!host) return sConfig;
    bool changed = false;
    if (sShowDataDict.isNil()) {
        sShowDataDict = host->showDataDictForKey(PlString(kOscPrefsKey), true);
        changed = true;
    }
    // Taken after the fetch and before the filling, so that saveShowData sees just the keys added
    // or corrected here. A show that already had them all is not marked as changed.
    const PlDictionary before = DeepCopy(sShowDataDict);
    // Adds a value where the key is absent and leaves a stored one alone, even one that is off or
    // empty.
    auto fill = [&](const char* key, const PlObject& value) {
        if (sShowDataDict.containsKey(key)) return;
        sShowDataDict.setObject(value, key);
        changed = true;
    };
    fill(kOscEnabledKey, PlNumber::numberWithBool(false));
    fill(kOscInputPortKey, PlNumber::numberWithInt(9000));
    fill(kOscOutputPortKey, PlNumber::numberWithInt(8000));
    fill(kOscFeedbackAllKey, PlNumber::numberWithBool(false));
    fill(kOscFeedbackLoopKey, PlNumber::numberWithBool(true));
    fill(kOscInterfaceKey, PlString(""));
    fill(kOscAllowedClientsKey, PlArray::mutableArray());
    fill(kOscAllowMenuKey, PlNumber::numberWithBool(true));
    fill(kOscAllowOpenShowKey, PlNumber::numberWithBool(false));
    // A show's port that no UDP port can be takes the default, and says so.
    for (const auto& [key, what, port] : {std::tuple{kOscInputPortKey, "input", 9000},
                                          std::tuple{kOscOutputPortKey, "output", 8000}}) {
        const PlObject held = sShowDataDict.objectForKey(key);
        // An input port of 70000, for example, does not fit a UDP port: the warning prints 70000,
        // and 9000 is written to the show's settings.
        if (OscPortNumber(held)) continue;
        char shown[40] = "that is no number";
        if (held.kind() == platform::PlKind::Number) std::snprintf(shown, sizeof shown, "%.15g", held.doubleValue());
        VLog::LogFmt(132, "Warning: the show's OSC %s port %s is no port; %d is used", what, shown, port);
        sShowDataDict.setObject(PlNumber::numberWithInt(port), key);
        changed = true;
    }

    // Must be read before Running(), which rewrites the list. The warning and the question below
    // are for settings that have just become limited.
    const bool limitedBefore = !sNarrowed.empty();
    sConfig = ConfigOf(Running());
    // Set directly on the manager, so loop detection follows the settings at once and does not
    // wait for a queued configuration.
    OscPlaythreadMgr::instance().setFeedbackLoopDetection(sConfig.loopDetection);

    if (sConfig.outputPort != 0 && sConfig.outputPort == sConfig.inputPort) {
        // Feedback sent to our own input would come straight back.
        sConfig.outputPort = 0;
        // With both ports at 9000 the output port becomes 0. sConfig was worked out before this
        // correction, so it and the dictionary are both changed; otherwise the tab and the saved
        // show would disagree.
        sShowDataDict.setObject(PlNumber::numberWithInt(0), kOscOutputPortKey);
        saveShowData(before);
    } else if (changed) {
        saveShowData(before);
    }
    if (sReadShowDataFirstTime) {
        sReadShowDataFirstTime = false;
        // saveShowData posts just when something differs, so this first post is what reaches the
        // play thread for an unchanged show.
        Post(Running());
        if (!sNarrowed.empty() && !limitedBefore) {
            std::string what;
            for (const std::string& n : sNarrowed) what += (what.empty() ? "" : ", ") + n;
            VLog::LogFmt(132, "Warning: the show was opened over OSC or MIDI; its OSC settings are held to those "
                              "that ran before it (%s) until they are allowed in the window", what.c_str());
            platform::PerformOnMainThread([] { OscPrefs::askToAllowShowsOwnSettings(); });
        }
    }
    return sConfig;
}

// Changes the dictionary behind `settings` in place, although the reference is const, so a caller
// that needs the original passes a copy as Running() does. Answers the names of what was held
// back, for the warning and the alert.
std::vector<std::string> OscPrefs::narrow(const PlDictionary& settings, const PlDictionary& limits) {
    std::vector<std::string> narrowed;
    if (settings.isNil() || limits.isNil()) return narrowed;
    auto narrowSwitch = [&](const char* key, bool missing, const char* what) {
        // Can turn a switch off but never on. Limits without the menu key count as allowing menu
        // commands, so the show's choice stands; limits without the enabled key count as off, so a
        // show that enables OSC is held back.
        if (BoolOr(settings, key, missing) && !BoolOr(limits, key, missing)) {
            settings.setObject(PlNumber::numberWithBool(false), key);
            narrowed.emplace_back(what);
        }
    };
    narrowSwitch(kOscEnabledKey, false, "OSC input");
    // Another interface may face other networks: the running one stays.
    const std::string limitInterface =
        limits.stringForKey(kOscInterfaceKey).isNil() ? std::string() : limits.stringForKey(kOscInterfaceKey).str();
    const std::string interface =
        settings.stringForKey(kOscInterfaceKey).isNil() ? std::string() : settings.stringForKey(kOscInterfaceKey).str();
    // Any difference puts the running interface back, even when one of the two is empty, since
    // interfaces have no order in which one allows less than another.
    if (interface != limitInterface) {
        settings.setObject(PlString(limitInterface), kOscInterfaceKey);
        narrowed.emplace_back("listening interface");
    }
    // An empty client list is every client.
    const std::vector<std::string> limitClients = Clients(limits);
    // With limits A and B, a show listing B and C keeps B. One listing just C, or no one, gets A
    // and B, because an empty result would admit every client. One listing just A is already
    // narrower and is not reported. If the limits list no client, the show's list stands.
    if (!limitClients.empty()) {
        const std::vector<std::string> clients = Clients(settings);
        PlArray kept = PlArray::mutableArray();
        for (const std::string& c : clients)
            if (std::find(limitClients.begin(), limitClients.end(), c) != limitClients.end()) kept.addObject(PlString(c));
        if (kept.count() != clients.size() || clients.empty()) {
            if (kept.count() == 0)
                for (const std::string& c : limitClients) kept.addObject(PlString(c));
            settings.setObject(kept, kOscAllowedClientsKey);
            narrowed.emplace_back("client list");
        }
    }
    narrowSwitch(kOscAllowMenuKey, true, "menu commands");
    narrowSwitch(kOscAllowOpenShowKey, false, "opening shows");
    return narrowed;
}

PlDictionary OscPrefs::runningSettings() {
    return Running();
}

// Stores what runs now as the limits for a later run. Running() has already read the old limits by
// the time the new ones are written, so this run keeps the ones it started with.
void OscPrefs::limitNextShowToRunningSettings() {
    PlDictionary running = Running();
    if (sShowDataDict.isNil()) {
        // Nothing read yet: what the play thread runs is the defaults.
        running.setObject(PlNumber::numberWithBool(false), kOscEnabledKey);
        running.setObject(PlNumber::numberWithBool(false), kOscAllowOpenShowKey);
    }
    PlDictionary limits = PlDictionary::mutableDictionary();
    // These are the five settings narrow() looks at; ports and feedback are not limited. A key
    // absent here stays absent and takes the default narrow() gives it.
    for (const char* key : {kOscEnabledKey, kOscInterfaceKey, kOscAllowedClientsKey, kOscAllowMenuKey, kOscAllowOpenShowKey})
        if (running.containsKey(key)) limits.setObject(running.objectForKey(key), key);
    platform::PlUserDefaults::standardUserDefaults()->setObject(limits, kOscLimitsKey);
}

bool OscPrefs::isLimited() {
    return !sNarrowed.empty();
}

const std::vector<std::string>& OscPrefs::narrowedSettings() {
    return sNarrowed;
}

// Removes the limits from the stored defaults as well as from memory, so later runs are not held
// by them either.
void OscPrefs::allowShowsOwnSettings() {
    platform::PlUserDefaults::standardUserDefaults()->removeObjectForKey(kOscLimitsKey);
    sLimits = nullptr;
    // Marked as read, so Limits() answers nil from now on without going back to the stored
    // defaults.
    sLimitsRead = true;
    // Read before the list is cleared, because it decides whether the play thread still runs
    // narrowed settings and needs the full ones.
    const bool was = !sNarrowed.empty();
    sNarrowed.clear();
    if (sShowDataDict.isNil()) return;
    sConfig = ConfigOf(sShowDataDict);
    if (was) {
        VLog::LogFmt(131, "The show's own OSC settings were allowed");
        Post(sShowDataDict);
    }
    if (sInstance) sInstance->updatePrefs();
}

void OscPrefs::askToAllowShowsOwnSettings() {
    // The question is queued when the show is read, so the settings may have been allowed or
    // edited before it is asked; then there is nothing left to ask.
    if (sNarrowed.empty()) return;
    std::string what;
    for (const std::string& n : sNarrowed) what += (what.empty() ? "" : ", ") + n;
    platform::PlAlertRequest alert;
    alert.title = "OSC Settings Held Back";
    alert.text = "This show was opened over OSC or MIDI. Its OSC settings allow more than those that ran before it (" +
                 what + "), so OSC keeps to those until you allow the show's own settings.";
    alert.buttons = {"Keep OSC As It Was", "Allow the Show's OSC Settings"};
    alert.escapeButton = 0;
    // Button 1 is the one that allows the settings. Escape stands for button 0, so dismissing the
    // alert keeps the limits.
    if (platform::PlAlertService::shared().runModal(alert).button == 1) allowShowsOwnSettings();
}

// Compares with a copy made before the edit and does nothing when they are equal, so an edit
// without effect neither marks the document as changed nor posts to the play thread.
void OscPrefs::saveShowData(const PlDictionary& before) {
    OscHost* host = Host();
    if (!host || sShowDataDict.isEqual(before)) return;
    // The host gets the show's own values, in a copy that later edits do not reach, while the play
    // thread below gets the narrowed ones. Limits therefore do not slip into the saved show.
    host->setShowDataDict(DeepCopy(sShowDataDict), PlString(kOscPrefsKey), true);
    host->documentChanged();
    Post(Running());
}

bool OscPrefs::isOscEnabled() {
    // The first call makes sure the settings have been read; later ones answer from sConfig. The
    // answer is the narrowed one, so a show whose OSC input is held back counts as not enabled.
    if (sIsOscEnabledFirstTime) {
        sIsOscEnabledFirstTime = false;
        if (sInstance)
            sInstance->updatePrefs();
        else
            readShowData();
    }
    return sConfig.enabled;
}

bool OscPrefs::feedbackLoopDetection() {
    return sConfig.loopDetection;
}

void OscPrefs::periodicUpdate() {
    if (sInstance) sInstance->privatePeriodicUpdate();
}

void OscPrefs::updateIfNeeded() {
    if (sInstance) sInstance->updatePrefs();
}

void OscPrefs::actionProc(int tag, const PlObject& value) {
    if (sShowDataDict.isNil()) readShowData();
    // The read leaves the dictionary nil when there is no host, and then there is nothing to edit.
    if (sShowDataDict.isNil()) return;
    // Copied before the held-back settings are adopted below, so that this adoption also counts as
    // a difference and is saved.
    const PlDictionary before = DeepCopy(sShowDataDict);
    if (!sNarrowed.empty() && tag != kTagShowHelp) {
        // The operator edits what the tab shows, the held-back settings:
        // those become the show's, and the limits have done their work.
        sShowDataDict = Running();
        // Has to follow the line above: this call drops the limits, and Running() would then
        // answer the show's full settings instead of those the tab displayed.
        allowShowsOwnSettings();
    }
    switch (tag) {
    case kTagEnabled:
        sShowDataDict.setObject(PlNumber::numberWithBool(value.boolValue()), kOscEnabledKey);
        break;
    case kTagInputPort:
    case kTagOutputPort:
        // A number no port can be leaves the port as it was, which the tab
        // then shows again.
        if (const std::optional<std::uint16_t> port = OscPortNumber(value))
            sShowDataDict.setObject(PlNumber::numberWithInt(*port),
                                    tag == kTagInputPort ? kOscInputPortKey : kOscOutputPortKey);
        break;
    case kTagFeedbackAll:
        sShowDataDict.setObject(PlNumber::numberWithBool(value.boolValue()), kOscFeedbackAllKey);
        break;
    case kTagFeedbackLoopDetection:
        sShowDataDict.setObject(PlNumber::numberWithBool(value.boolValue()), kOscFeedbackLoopKey);
        break;
    case kTagShowHelp:
        // Writes the help to the log and leaves the settings as they are, so the save below finds
        // no difference.
        platform::PlLog(platform::PlLogLevel::Info, "OSC Syntax Examples\n" + helpText().str());
        break;
    case kTagInterface:
        sShowDataDict.setObject(PlString(value.stringValue().isNil() ? "" : value.stringValue().str()),
                                kOscInterfaceKey);
        break;
    case kTagAllowedClients:
        sShowDataDict.setObject(ClientList(value.stringValue().str()), kOscAllowedClientsKey);
        break;
    case kTagAllowMenu:
        sShowDataDict.setObject(PlNumber::numberWithBool(value.boolValue()), kOscAllowMenuKey);
        break;
    case kTagAllowOpenShow:
        sShowDataDict.setObject(PlNumber::numberWithBool(value.boolValue()), kOscAllowOpenShowKey);
        break;
    default:
        break;
    }
    saveShowData(before);
    // Read again after saving because the new value may need correcting: an output port set to the
    // input port's number is saved first, then turned to 0 and saved again here.
    readShowData();
    updatePrefs();
}

void OscPrefs::updatePrefs() {
    shown_ = readShowData();
    if (shown_.enabled) {
        // Each call while OSC is enabled starts a new search in place of the old. Services found
        // again replace the rows of the same name, so the list does not grow with repeated
        // updates.
        browser_ = std::make_unique<platform::PlNetServiceBrowser>(this);
        browser_->searchForServicesOfType("_osc._udp", "");
    } else {
        browser_.reset();
        netServices_.clear();
    }
}

bool OscPrefs::privatePeriodicUpdate() {
    const std::int32_t increment = OscPlaythreadMgr::currentPathIncrement();
    const std::uint64_t sent = OscPlaythreadMgr::totalOscPacketsSent();
    // The text is rebuilt when either counter has moved, and the result tells the caller whether
    // it was. The path and its reply are fetched after this test, so an idle period costs two
    // counter reads.
    if (increment == currentPathIncrement_ && sent == prevTotalSent_) return false;
    currentPathIncrement_ = increment;
    prevTotalSent_ = sent;
    PlString status;
    const PlString path = OscPlaythreadMgr::currentPath(&status);
    statusText_ = PlString::stringWithFormat("Input Message Count: %d   Output Count: %llu\nMessage: %@\nStatus: %@",
                                             increment, static_cast<unsigned long long>(sent),
                                             path.isNil() ? PlString("") : path,
                                             status.isNil() ? PlString("") : status);
    return true;
}

PlString OscPrefs::valueForCell(int column, std::size_t row) const {
    // The list can become shorter through netServiceRemoved, so a row that is no longer there
    // gives nil instead of reading past the end.
    if (row >= netServices_.size()) return nullptr;
    const platform::PlNetServiceRecord& s = netServices_[row];
    if (column == 0) return PlString::stringWithFormat("%d", s.port);
    return PlString(s.domain + s.type + s.name);
}

void OscPrefs::netServiceFound(const platform::PlNetServiceRecord& service) {
    // The name alone identifies a row here and in the two methods below, so a service reported
    // twice updates its entry.
    auto it = std::find_if(netServices_.begin(), netServices_.end(),
                           [&](const platform::PlNetServiceRecord& s) { return s.name == service.name; });
    if (it != netServices_.end())
        *it = service;
    else
        netServices_.push_back(service);
}

void OscPrefs::netServiceRemoved(const platform::PlNetServiceRecord& service) {
    std::erase_if(netServices_, [&](const platform::PlNetServiceRecord& s) { return s.name == service.name; });
}

void OscPrefs::netServiceResolved(const platform::PlNetServiceRecord& service) {
    // Updates a row that exists and adds none, so a service removed before it was resolved does
    // not come back.
    for (platform::PlNetServiceRecord& s : netServices_)
        if (s.name == service.name) s = service;
}

// ---- The help text ---------------------------------------------------------------------

void OscPrefs::appendHelp(std::string& text, const std::string& prefix, FixtureCell* fixture) {
    if (!fixture) return;
    // Identifiers above 2047 are left out of the help, however many the fixture has. Those without
    // an OSC name are passed over below.
    const int last = std::min(fixture->maxControlIdent(), 2047);
    for (int ident = 1; ident <= last; ++ident) {
        const PlString name = fixture->oscParamString(ident);
        if (name.isNil() || name.length() == 0) continue;
        const CueValueController* c = fixture->getController(ident);
        const int type = c ? c->controlType : 0;
        const std::string n = name.str();
        text += prefix + "/" + n + "\t0.0 to 1.0\n";
        // The range shown for the dmx address follows the controller type; a parameter without a
        // controller is listed with 0 to 255.
        if (type == kCueValue16Bit) {
            text += prefix + "/" + n + "/dmx\t0 to 65535\n";
        } else if (type == kCueValueLibFile) {
            text += prefix + "/" + n + "/dmx\t0 to 255\n";
            // A file parameter is reached by a second address as well, "/file" directly under the
            // fixture's prefix, beside the one with its own name.
            text += prefix + "/file\t0.0 to 1.0\n";
            text += prefix + "/file/dmx\t0 to 255\n";
        } else {
            text += prefix + "/" + n + "/dmx\t0 to 255\n";
        }
    }
}

namespace {

// The introduction, line by line. It says what the help holds, not an
// apology for its looks, and sends no one to a manual the program has not.
const char* const kHelpIntroduction[] = {
    "Every OSC address the program takes, with the rules they follow and examples.",
    "",
    "General syntax rules:",
    " - OSC syntax paths must be ALL lowercase with ALL spaces removed! For example: /wy/palette/1/timingonly",
    " - Input and output values, if required, must be a float within the range 0.0 to 1.0",
    "   unless you are using a \xE2\x80\x99/dmx\xE2\x80\x99 suffix (see below)",
    " - Values are mapped to the range of the parameter where 1.0 = 100%.",
    " - Alternately, you can add a '/dmx' suffix to the path of any layer or master parameter.",
    "   For example: /wy/server1/layer1/effect1/dmx",
    " - dmx value ranges are either (0 to 255) or (0 to 65535).",
    " - Paths ending in '/label' are for feedback only. OSC apps cannot send labels to Helmar.",
    "   For example, if you choose Effect 'saturation\xE2\x80\x99, then Helmar will send back the",
    "   '/wy/selected/effect1/label' of 'saturation'.",
    " - Command any master or layer parameter, either for selected layers (for example: /wy/selected/opacity)",
    "   or a specific server/layer (for example: /wy/server1/layer1/opacity).",
    " - Command any main menu item. For example: /wy/menu/nextscene",
    " - Command any palette item or scene by number. For example: /wy/palette/1",
    " - Command any scene by its number (where the scene name begins with a number).",
    "   For example: /wy/scene/2.1",
    "    Alternately, advanced OSC users could send /wy/scene with a floating-point number value.",
    " - Open a .pexashow file without prompting (the menu command 'Open Show By Number'):",
    "   For example: /wy/menu/openshowbynumber/1",
    "                Looks in the folder of the current show for a file name which starts with number '1'.",
    "                The number should be non-zero.",
    "    Alternately, send /wy/menu/openshowbynumber with the number as its value.",
    "   For example: /wy/menu/openshowbynumber/summershow.pexashow",
    "                Looks in the folder of the current show for a file with exact name 'summershow.pexashow'.",
    "                File names with spaces or non-alphanumeric characters may be problematic.",
    " - These, and every other menu command that opens, closes or switches the show (such as /wy/menu/open",
    "   or /wy/menu/newshow), are refused until 'Allow opening shows' is ticked in the OSC settings.",
    "OSC syntax examples:",
};

// The examples name only addresses the handlers take as written.
const char* const kHelpExamples[][3] = {
    {"/wy", "(no value)", "resend feedback for all OSC parameters"},
    {"/wy/menu/layer1", "1.0", "select only layer 1"},
    {"/wy/menu/layer1+-", "0.0 or 1.0", "toggle selection of layer 1"},
    {"/wy/menu/server1+-", "0.0 or 1.0", "toggle selection of server 1"},
    {"/wy/selected/opacity", "0.0 to 1.0", "set opacity for selected layer."},
    {"/wy/server1/layer1/opacity", "0.0 to 1.0", "set opacity for server 1, layer 1."},
    {"/wy/server1/master/intensity", "0.0 to 1.0", "set intensity for server 1, global master."},
    {"/wy/server1/outputmaster1/intensity", "0.0 to 1.0", "set intensity for server 1, output master 1."},
    {"/wy/menu/nextscene", "(no value)", "recall next scene in scene table"},
    {"/wy/scene/2.1", "(no value)", "recall scene with name beginning with '2.1'"},
    {"/wy/palette/1", "(no value)", "recall palette 1"},
    {"/wy/palette/1/timing", "(no value)", "recall palette 1 with timing"},
    {"/wy/palette/1/timingonly", "(no value)", "recall palette 1 (timing only, not values)"},
};

// Keeps empty parts, so a line with two tabs in a row still has its third field in third place.
// Empty text gives one empty part.
std::vector<std::string> SplitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t next = text.find(separator, at);
        parts.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) return parts;
        at = next + 1;
    }
}

// Lines of tab-separated fields, the first two padded into columns.
std::string Columns(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    for (const std::string& line : SplitOn(text, '\n')) lines.push_back(line.empty() ? std::vector<std::string>{} : SplitOn(line, '\t'));
    // A newline at the end of the text leaves an empty last part, which would otherwise print as
    // an extra blank line.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::size_t width[2] = {0, 0};
    // Column widths come from the widest field over all lines plus 5: a longest path of 40
    // characters starts the second column at 45. Hence the whole table must be passed in one call
    // to line up.
    for (const auto& fields : lines)
        for (std::size_t i = 0; i < 2 && i < fields.size(); ++i) width[i] = std::max(width[i], fields[i].size());
    width[0] += 5;
    width[1] += 5;
    std::string out;
    for (const auto& fields : lines) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            std::string field = fields[i].empty() ? std::string(" ") : fields[i];
            // The last field of a line is not padded, so a heading or a line with a single field
            // gets no trailing spaces.
            if (i < 2 && i + 1 < fields.size() && field.size() < width[i]) field.append(width[i] - field.size(), ' ');
            out += field;
        }
        out += '\n';
    }
    return out;
}

} // namespace

PlString OscPrefs::helpText() {
    std::string body = "\npath\tvalue range\tdescription\n\n";
    for (const auto& e : kHelpExamples) body += std::string(e[0]) + "\t" + e[1] + "\t" + e[2] + "\n";
    body += "\nlabels output:\n/wy/selected/effect1/label\tstring\tName of the effect 1\n";

    OscHost* host = Host();
    FixtureCell* server = host ? host->fixtureWithIndexOneBased(1) : nullptr;
    body += "\n\nAll Server 1 Layer 1 Parameters:\n";
    // The section headings appear even without a server or layer; just the parameter lines under
    // them depend on the fixture being there.
    if (server && server->numLayerChildren() > 0) appendHelp(body, "/wy/server1/layer1", server->layerForNum(1));
    body += "\n\nAll Server 1 Global Master Parameters:\n";
    // Child 0 is listed as the global master, and this is done from two children upwards.
    if (server && server->numChildren() >= 2) appendHelp(body, "/wy/server1/master", server->child(0));
    body += "\n\nAll Server 1 Output Master 1 Parameters:\n";
    if (server && server->numOutputMasterChildren() >= 1)
        appendHelp(body, "/wy/server1/outputmaster1", server->outputMasterForNum(1));
    body += "\n\nMenu commands\n";
    if (OscMenuHandler* menu = OscPlaythreadMgr::instance().services().menu) body += menu->oscMenuSummary().str();

    std::string text;
    for (const char* line : kHelpIntroduction) text += std::string(line) + "\n";
    // The introduction stays outside Columns(), because its long lines have no tabs and would
    // widen the first column for the whole table. The menu summary is part of the body, so its
    // tabs line up with the rest.
    return PlString(text + Columns(body));
}
