#pragma once

// One scene of the show: its id and row, its name, when it plays (a
// timecode, or an offset from today's sunrise or sunset), its trigger, its
// auto-follow, link and loop settings, its separator and marker texts and
// its preview bytes. The fixture data of a scene is not here: every fixture
// keeps its own under the scene key.
//
// A record that has its dictionary (the scene's entry in the show data's
// "ScenesMain") writes every stored field through to it at once, so the show
// data is always current. Records change on the main thread only; the scene
// engine copies what the play thread needs into its own map.

#include "fixtures/TCVal.h"
#include "platform/foundation/Foundation.h"
#include "scenes/DSceneTypes.h"

#include <cstdint>
#include <string>

namespace platform {
class KeyedArchiver;
class KeyedUnarchiver;
} // namespace platform

// Today's sun times (hours after local midnight), as the timecode input
// works them out for its place.
class DSceneSunTimes {
public:
    virtual ~DSceneSunTimes() = default;
    virtual double sunset() = 0;
    virtual double sunrise() = 0;
};

class DScene : public platform::PlBase {
public:
    // The keys of the dictionary and coder forms, in their order.
    static constexpr const char* kStoredKeys[] = {
        "uniqueID",  "sortIndex",      "image",        "name",
        "maxtime",   "timecode",       "anchorTime",   "anchorRelativeTime",
        "trigger",   "autoFollowTime", "linkUniqueID", "loopCount",
        "separator", "marker"};
    static constexpr std::int64_t kNotPlaced = INT64_MAX;

    // id 0, not placed, no picture, no dictionary.
    DScene() = default;
    // Reads the dictionary form (numbers stored as numbers or as text), then
    // keeps the dictionary itself, so reading writes nothing back.
    static platform::PlRef<DScene> initWithDictionary(const platform::PlDictionary& dict);
    // A record carrying only the id of a key; nil for nil or a key whose
    // value is 0.
    static platform::PlRef<DScene> dummySceneWithKey(const platform::PlString& key);
    // "%u" of an id; nil for 0.
    static platform::PlString keyFromUniqueID(DSceneID id);
    // The integer value of a scene key or a stored id (text or number), as the
    // dictionary form reads it; values outside 32 bits come back as they are
    // so that loading can tell them apart.
    static std::int64_t integerValueOf(const platform::PlObject& value);

    // Where the effective times of anchored scenes come from (the program's
    // timecode input); null gives a sunset and sunrise at midnight.
    static void InstallSunTimes(DSceneSunTimes* sun);
    static DSceneSunTimes* InstalledSunTimes();
    // Today's sunrise or sunset in hours (0 without sun times).
    static double sunHours(bool sunrise);

    DSceneID uniqueID() const { return uniqueID_; }
    void setUniqueID(DSceneID id);
    const platform::PlString& key() const { return key_; }
    std::int64_t sortIndex() const { return sortIndex_; }
    void setSortIndex(std::int64_t index);
    const platform::PlString& name() const { return name_; }
    void setName(const platform::PlString& name);
    const platform::PlString& maxtime() const { return maxtime_; }
    void setMaxtime(const platform::PlString& seconds);
    const platform::PlString& anchorTime() const { return anchorTime_; }
    void setAnchorTime(const platform::PlString& anchor);
    const platform::PlString& anchorRelativeTime() const { return anchorRelativeTime_; }
    void setAnchorRelativeTime(const platform::PlString& key);
    const platform::PlString& trigger() const { return trigger_; }
    void setTrigger(const platform::PlString& trigger);
    const platform::PlString& autoFollowTime() const { return autoFollowTime_; }
    void setAutoFollowTime(const platform::PlString& seconds);
    DSceneID linkUniqueID() const { return linkUniqueID_; }
    void setLinkUniqueID(DSceneID id);
    std::uint32_t loopCount() const { return loopCount_; }
    void setLoopCount(std::uint32_t count);
    const platform::PlString& separator() const { return separator_; }
    void setSeparator(const platform::PlString& text);
    const platform::PlString& marker() const { return marker_; }
    void setMarker(const platform::PlString& text);
    // Run time only: never stored.
    const platform::PlString& triggerError() const { return triggerError_; }
    void setTriggerError(const platform::PlString& text) { triggerError_ = text; }

    // The effective timecode key: the stored one, or for an anchored scene
    // the sun time of the day moved by the offset.
    platform::PlString timecode() const;
    TCVal tcVal() const;
    // The stored key itself (an anchored scene's cache of its effective time).
    const platform::PlString& storedTimecode() const { return timecode_; }
    // Nil also clears the anchor; an anchored scene stores its effective time
    // whatever is given; a text of neither 0 nor 8 characters is refused and
    // logged.
    void setTimecode(const platform::PlString& key);

    // Ascending when this sort index is smaller, descending otherwise.
    platform::PlComparisonResult compare(const DScene& other) const;
    // The packed cue number at the front of the name (hundredths), 0 for none.
    std::uint32_t cueNumFromSceneName() const;
    // Whether the name counts as a name ("**", the name of a new scene, does not).
    bool hasName() const;
    bool isManualUndo() const { return uniqueID_ == kManualChangeSceneID; }

    // The dictionary, made first when the record has none.
    platform::PlDictionary becomeShowData();
    const platform::PlDictionary& showData() const { return showData_; }

    // Preview picture as JPEG bytes.
    bool hasImage() const { return imageData_.length() > 0; }
    const platform::PlData& imageData() const { return imageData_; }
    void setImageData(const platform::PlData& jpeg);

    // The coder form (scene clipboard and undo archives): a decoded record has
    // no dictionary until becomeShowData.
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    static platform::PlRef<DScene> initWithCoder(platform::KeyedUnarchiver& coder);
    // Registers the coder form with the keyed archiver (once per process).
    static void RegisterArchiving();
    static constexpr const char* kArchiveClassName = "DScene";
    // A keyed archive of the record; nil when it cannot be coded.
    platform::PlData archivedData() const;
    static platform::PlRef<DScene> unarchive(const platform::PlData& archive);

    std::string description() const override;
    std::string className() const override { return "DScene"; }

private:
    // Writes through when the record has a dictionary; nil removes the key.
    void WriteThrough(const char* key, const platform::PlObject& value) const;
    platform::PlString AnchoredTimecode() const;

    DSceneID uniqueID_ = kNoSceneID;
    platform::PlString key_;
    std::int64_t sortIndex_ = kNotPlaced;
    platform::PlString name_;
    platform::PlString maxtime_;
    platform::PlString timecode_;
    platform::PlString anchorTime_;
    platform::PlString anchorRelativeTime_;
    platform::PlString trigger_;
    platform::PlString autoFollowTime_;
    DSceneID linkUniqueID_ = kNoSceneID;
    std::uint32_t loopCount_ = 0;
    platform::PlString separator_;
    platform::PlString marker_;
    platform::PlString triggerError_;
    platform::PlDictionary showData_;
    platform::PlData imageData_;
};
