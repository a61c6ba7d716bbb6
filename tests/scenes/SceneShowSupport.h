#pragma once
// The demo show turned into a scene-mode show with three timed scenes, for
// the tests that play it through the program.

#include "SceneTestSupport.h"

#include "platform/foundation/PlPropertyList.h"

#include <fstream>
#include <string>

namespace scenetest {

// The demo layer's first parameter (its file) sits at slot 47 of universe 1.
inline constexpr int kLayerSlot = 47;
inline constexpr double kSceneTimes[] = {1.0, 2.0, 3.0}; // seconds past 01:00:00
inline constexpr int kSceneValues[] = {50, 100, 150};

inline std::string DemoShowPath() {
    const char* build = std::getenv("PX_BUILD_DIR");
    return build ? std::string(build) + "/resources/DemoShow.pexashow" : std::string();
}

// A cue of the demo layer setting its first parameter, made from the demo
// show's own keyframe record with another value.
inline platform::PlData LayerCue(const platform::PlData& demoKeyframe, int value) {
    platform::PlData cue = platform::PlData::mutableDataWithData(demoKeyframe);
    cue.mutableBytes()[12] = static_cast<std::uint8_t>(value);
    return cue;
}

// The demo show turned into a scene-mode show: the layer's keyframes go,
// three scenes at 1, 2 and 3 s past the hour hold its values.
inline PlDictionary SceneShow(const std::string& serverAddress = "127.0.0.1") {
    std::ifstream in(DemoShowPath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const platform::PlObject plist = platform::PlPropertyList::propertyListWithBytes(
        bytes.data(), bytes.size(), platform::PlMutability::MutableContainersAndLeaves);
    EXPECT_TRUE(plist.isDictionary()) << DemoShowPath();
    const PlDictionary data = plist.asDictionary().dictionaryForKey("Data");
    const PlDictionary layer = data.dictionaryForKey("DataByFixtureName").dictionaryForKey("Demo Layer 1");
    const platform::PlData keyframe =
        layer.dictionaryForKey("CueLists").dictionaryForKey("Main").dataForKey("01000000");
    EXPECT_EQ(keyframe.length(), 18u) << "the demo layer's keyframe record";
    layer.removeObjectForKey("CueLists");
    for (const auto& [name, entry] : data.dictionaryForKey("DataByFixtureName").entries())
        entry.asDictionary().dictionaryForKey("Location").setObject(PlString(serverAddress), "IP_addr");
    PlDictionary layerScenes = PlDictionary::mutableDictionary();
    PlDictionary scenes = PlDictionary::mutableDictionary();
    for (int i = 0; i < 3; ++i) {
        const unsigned id = 101 + static_cast<unsigned>(i);
        const PlDictionary scene = scenetest::SceneDict(id, i, (std::to_string(i + 1) + ") Scene").c_str(),
                                                        Key(TCValWithDouble(3600 + kSceneTimes[i])));
        scenes.setObject(scene, std::to_string(id));
        layerScenes.setObject(LayerCue(keyframe, kSceneValues[i]), std::to_string(id));
    }
    layer.setObject(layerScenes, "ScenesMain");
    data.setObject(scenes, "ScenesMain");
    data.setObject(PlString("kPxShowSceneMode"), "kPxShowMode");
    return data;
}

} // namespace scenetest
