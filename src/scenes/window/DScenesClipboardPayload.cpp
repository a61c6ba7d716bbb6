#include "scenes/window/DScenesClipboardPayload.h"

#include "fixtures/CueRecord.h"
#include "scenes/DScene.h"

#include <span>

using platform::PlArray;
using platform::PlData;
using platform::PlDictionary;
using platform::PlNumber;
using platform::PlObject;
using platform::PlString;

namespace {

// The stored fields of a scene and what each may hold: numbers may also be
// stored as text (older shows), the picture is bytes.
bool SceneFieldIsSound(const std::string& key, const PlObject& value) {
    if (key == "image") return value.isData();
    return value.isString() || value.isNumber();
}

bool Fail(std::string* why, const char* reason) {
    if (why) *why = reason;
    return false;
}

} // namespace

bool DScenesClipboardPayload::cueDataIsSound(const PlData& cue) {
    if (cue.isNil() || cue.length() > kCueMaxLength) return false;
    CueRecordWalker walk(std::span<const uint8_t>(cue.bytes(), cue.length()));
    if (!walk.valid()) return false;
    while (walk.next()) {
    }
    return walk.error() == 0;
}

PlData DScenesClipboardPayload::encode(const DScenesClipboardContents& contents) {
    PlArray entries = PlArray::mutableArray();
    for (const DScenesClipboardScene& s : contents.scenes) {
        PlDictionary entry = PlDictionary::mutableDictionary();
        if (!s.scene.isNil()) entry.setObject(s.scene, "DScene");
        if (!s.cueDataByFixName.isNil()) entry.setObject(s.cueDataByFixName, "Serializable_CueDataByFixName");
        entries.addObject(entry);
    }
    PlDictionary root = PlDictionary::mutableDictionaryWith(
        {{"orderedSceneIDs", entries}, {"kPxProfilesVersion", PlNumber::numberWithInt(contents.version)}});
    std::string error;
    return platform::PlPropertyList::dataWithPropertyList(root, platform::PlPropertyListFormat::Binary, &error);
}

bool DScenesClipboardPayload::decode(const PlData& payload, DScenesClipboardContents& out, std::string* why) {
    out = {};
    if (payload.isNil() || payload.length() == 0) return Fail(why, "empty");
    if (payload.length() > kMaxBytes) return Fail(why, "too large");
    // Only the binary form this program writes: the text forms are not ours.
    if (payload.length() < 8 || std::string_view(reinterpret_cast<const char*>(payload.bytes()), 6) != "bplist")
        return Fail(why, "not a binary property list");
    platform::PlReadLimits limits;
    limits.maxBytes = kMaxBytes;
    limits.maxDepth = 16;
    limits.maxObjects = std::size_t(4) << 20;
    std::string error;
    const PlObject root = platform::PlPropertyList::propertyListWithData(
        payload, platform::PlMutability::MutableContainers, nullptr, &error, limits);
    if (!root.isDictionary()) return Fail(why, "not a scene clipboard");
    const PlDictionary dict = root.asDictionary();
    const PlObject version = dict.objectForKey("kPxProfilesVersion");
    if (!version.isNil() && !version.isNumber()) return Fail(why, "version is not a number");
    out.version = version.isNil() ? 0 : static_cast<int>(version.asNumber().integerValue());
    const PlObject list = dict.objectForKey("orderedSceneIDs");
    if (!list.isArray()) return Fail(why, "no scene list");
    const PlArray entries = list.asArray();
    if (entries.count() > kMaxScenes) return Fail(why, "too many scenes");
    out.entryCount = entries.count();
    for (const PlObject& e : entries.objects()) {
        if (!e.isDictionary()) return Fail(why, "a scene entry is not a dictionary");
        const PlDictionary entry = e.asDictionary();
        const PlObject scene = entry.objectForKey("DScene");
        if (scene.isNil()) continue;
        if (!scene.isDictionary()) return Fail(why, "a scene is not a dictionary");
        for (const auto& [key, value] : scene.asDictionary().entries())
            if (!SceneFieldIsSound(key.str(), value)) return Fail(why, "a scene field has the wrong kind");
        DScenesClipboardScene s;
        s.scene = scene.asDictionary();
        const PlObject cues = entry.objectForKey("Serializable_CueDataByFixName");
        if (!cues.isNil()) {
            if (!cues.isDictionary()) return Fail(why, "fixture data is not a dictionary");
            for (const auto& [name, cue] : cues.asDictionary().entries()) {
                if (!cue.isData()) return Fail(why, "fixture data is not bytes");
                if (!cueDataIsSound(cue.asData())) return Fail(why, "fixture cue data is damaged");
            }
            s.cueDataByFixName = cues.asDictionary();
        }
        out.scenes.push_back(std::move(s));
    }
    return true;
}
