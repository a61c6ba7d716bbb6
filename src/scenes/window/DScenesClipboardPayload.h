#pragma once

// The scene clipboard's payload: whole scenes (each scene's own dictionary
// with every fixture's packed cue data for it) as a binary property list
// under "kDScenesViewPasteboardType". The pasteboard is shared with every
// other program, so the reader trusts nothing: the size is capped before
// parsing, every value must be of the kind expected, and every fixture's
// cue data must walk cleanly to its terminator; a payload that fails any
// check is refused whole, with the reason.

#include "platform/foundation/Foundation.h"

#include <cstddef>
#include <string>
#include <vector>

inline constexpr const char* kDScenesViewPasteboardType = "kDScenesViewPasteboardType";
// The profile and show-data version this program writes.
inline constexpr int kDScenesClipboardVersion = 4028;

struct DScenesClipboardScene {
    // The scene's show-data dictionary (mutable).
    platform::PlDictionary scene;
    // Fixture name to that fixture's cue bytes for the scene; nil when the
    // copy held no fixture data.
    platform::PlDictionary cueDataByFixName;
};

struct DScenesClipboardContents {
    std::vector<DScenesClipboardScene> scenes;
    // "kPxProfilesVersion"; 0 when missing.
    int version = 0;
    // Entries without "DScene" (skipped on paste) are counted here.
    std::size_t entryCount = 0;
};

class DScenesClipboardPayload {
public:
    // Largest payload read: a show's worth of scenes with every fixture.
    static constexpr std::size_t kMaxBytes = std::size_t(64) << 20;
    static constexpr std::size_t kMaxScenes = 100000;

    // Nil when a value is no property list.
    static platform::PlData encode(const DScenesClipboardContents& contents);
    // False with the reason for a payload that is not one of ours.
    static bool decode(const platform::PlData& payload, DScenesClipboardContents& out, std::string* why);
    // Whether bytes are packed cue data whose records walk to the end.
    static bool cueDataIsSound(const platform::PlData& cue);
};
