// The show data's per-key settings dictionaries (the Art-Net trigger, OSC
// and the like keep theirs in the show and, when they ask, in the user
// defaults as well), and the status line they report to.

#include "app/PxOController.h"

#include "platform/runloop/MainThread.h"

#include "app/document/PxDocument.h"
#include "platform/appkit/PlFileChooser.h"
#include "platform/foundation/PlLog.h"

// Keeps one settings dictionary per key inside showData, made on first request and handed out
// mutable so that callers edit the show's own data. A missing key is seeded from the user defaults
// when asked, then goes through setShowDataDict, which marks the document changed and mirrors the
// value. The status methods log their text first, then pass it to the main window, directly on the
// main thread or queued from any other. The import reads a chosen show file and returns its data
// without touching showData.
platform::PlDictionary PxOController::showDataDictForKey(platform::PlTextRef key, bool alsoUserDefaults) {
    if (showData.isNil()) showData = platform::PlDictionary::mutableDictionary();
    platform::PlObject stored = showData.objectForKey(key);
    if (stored.isDictionary()) {
        // An immutable entry is swapped for a mutable copy that goes back into showData; otherwise
        // the caller's edits would land in a copy the show never sees. The contents are equal, so
        // the document is not marked changed.
        if (!stored.isMutable()) {
            stored = stored.deepMutableCopy();
            showData.setObject(stored, key);
        }
        return platform::PlDictionary::cast(stored);
    }
    platform::PlDictionary made;
    if (alsoUserDefaults) {
        const platform::PlDictionary fromDefaults = defaults().dictionaryForKey(key);
        if (!fromDefaults.isNil()) made = platform::PlDictionary::cast(fromDefaults.deepMutableCopy());
    }
    // Reached when the defaults were not asked or hold nothing under this key.
    if (made.isNil()) made = platform::PlDictionary::mutableDictionary();
    setShowDataDict(made, key, alsoUserDefaults);
    return made;
}

// Stores the dictionary itself in the show. Callers that edit one in place call this afterwards,
// so that the document is marked changed and the defaults catch up.
void PxOController::setShowDataDict(const platform::PlDictionary& dict, platform::PlTextRef key,
                                    bool alsoUserDefaults) {
    if (showData.isNil()) showData = platform::PlDictionary::mutableDictionary();
    // Fetched before the store below replaces it, since the comparison needs the previous value.
    const platform::PlObject old = showData.objectForKey(key);
    // An edit made in place is a change too; an equal copy is not.
    const bool changed = old.isNil() || old.isIdenticalTo(dict) || !old.isEqual(dict);
    if (changed && toDocument) toDocument->updateChangeCount(NSChangeDone);
    showData.setObject(dict, key);
    // The defaults get their own deep copy, so later edits in place reach them only through
    // another call.
    if (alsoUserDefaults) defaults().setObject(dict.deepMutableCopy(), key);
}

void PxOController::showStatusText(const platform::PlString& text, bool yellow) {
    // Plain text takes the overload that picks the log level from the wording; yellow text is
    // logged as Info whatever it says.
    if (!yellow) {
        showStatusText(text);
        return;
    }
    platform::PlLog(platform::PlLogLevel::Info, "status: " + text.str());
    if (!services_.mainWindow) return;
    wakeUpdateTimer();
    platform::PlString copy(text.str());
    if (platform::IsMainThread()) {
        services_.mainWindow->showYellowStatusText(copy);
        return;
    }
    platform::PerformOnMainThread([this, copy] {
        // The window is tested again because this runs later, when it may be gone.
        if (services_.mainWindow) services_.mainWindow->showYellowStatusText(copy);
    });
}

void PxOController::showLinkedStatusText(const platform::PlString& text, bool yellow,
                                        const platform::PlString& linkWords, const platform::PlString& address) {
    platform::PlLog(platform::PlLogLevel::Info, "status: " + text.str());
    if (!services_.mainWindow) return;
    wakeUpdateTimer();
    // Copies, because the queued call can outlive the caller's strings.
    const platform::PlString copy(text.str()), words(linkWords.str()), to(address.str());
    if (platform::IsMainThread()) {
        services_.mainWindow->showLinkedStatusText(copy, yellow, words, to);
        return;
    }
    platform::PerformOnMainThread([this, copy, yellow, words, to] {
        if (services_.mainWindow) services_.mainWindow->showLinkedStatusText(copy, yellow, words, to);
    });
}

void PxOController::showColouredStatusText(const platform::PlString& text, float red, float green, float blue) {
    platform::PlLog(platform::PlLogLevel::Info, "status: " + text.str());
    if (!services_.mainWindow) return;
    wakeUpdateTimer();
    const platform::PlString copy(text.str());
    if (platform::IsMainThread()) {
        services_.mainWindow->showColouredStatusText(copy, red, green, blue);
        return;
    }
    platform::PerformOnMainThread([this, copy, red, green, blue] {
        if (services_.mainWindow) services_.mainWindow->showColouredStatusText(copy, red, green, blue);
    });
}

platform::PlString PxOController::fanEditingHelpAddress() {
    const platform::PlString set = defaults().stringForKey("FanEditingHelpURL");
    // An unset and an empty setting both fall back to the built-in address.
    return set.length() ? set : platform::PlString(kFanEditingHelpAddress);
}

void PxOController::showStatusText(const platform::PlString& text) {
    const std::string line = text.str();
    // The match is case-sensitive and "Error" is looked for first: "Warning: Error 5" is logged as
    // Error.
    const platform::PlLogLevel level = line.find("Error") != std::string::npos     ? platform::PlLogLevel::Error
                                       : line.find("Warning") != std::string::npos ? platform::PlLogLevel::Warning
                                                                                   : platform::PlLogLevel::Info;
    platform::PlLog(level, "status: " + line);
    if (!services_.mainWindow) return;
    wakeUpdateTimer();
    if (platform::IsMainThread()) {
        services_.mainWindow->showStatusText(text);
        return;
    }
    // Not waited for: the caller may hold locks the main thread needs.
    platform::PlString copy(line);
    platform::PerformOnMainThread([this, copy] {
        if (services_.mainWindow) services_.mainWindow->showStatusText(copy);
    });
}

// Returns nil when the operator cancels or the file cannot be read or parsed; otherwise a deep
// mutable copy the caller may edit freely.
platform::PlDictionary PxOController::importShowData(const platform::PlString& prompt) {
    platform::PlFileChooserRequest request;
    request.title = prompt.isNil() ? std::string("Import Show Data") : prompt.str();
    request.extension = kShowFileExtension;
    request.save = false;
    const platform::PlString last = lastSaveURL();
    // lastSaveURL is empty when the last show's file no longer exists; the chooser then gets no
    // starting folder.
    if (last.length()) request.directory = last.stringByDeletingLastPathComponent().str();
    const std::optional<std::string> chosen = platform::PlFileChooser::shared().choose(request);
    if (!chosen) return {};
    std::string why;
    const platform::PlData data =
        platform::PlData::dataWithContentsOfFile(platform::PlString(*chosen), &why, PxDocument::kMaxShowFileBytes);
    if (data.isNil()) {
        platform::PlLog(platform::PlLogLevel::Error, "Cannot import show data from " + *chosen + ": " + why);
        return {};
    }
    // Set only around the parse: dictFromShowData names this file in its alert, and a later
    // failure must not be blamed on it.
    showFileBeingRead = platform::PlString(*chosen);
    const platform::PlDictionary dict = dictFromShowData(data);
    showFileBeingRead = platform::PlString();
    if (dict.isNil()) return {};
    return platform::PlDictionary::cast(dict.deepMutableCopy());
}
