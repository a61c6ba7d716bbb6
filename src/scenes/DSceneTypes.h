#pragma once

// What every part of the scene subsystem shares: the width of a scene's
// unique id, the reserved ids, and the "none" answers of the look-ups.
//
// A scene id is 32 bits in every form it takes (the scene key "%u", the
// dictionary form, the coder form, the engine's map, the last recalled
// scene), so that no form can hold an id another form cannot.

#include <cstdint>
#include <limits>

using DSceneID = std::uint32_t;

// 0 is never a scene: "no scene" wherever an id is asked for.
inline constexpr DSceneID kNoSceneID = 0;
// The scene that holds manual changes not yet applied to a scene.
inline constexpr DSceneID kManualChangeSceneID = 1234567890;
// The live state parked while blind mode is on.
inline constexpr DSceneID kBlindHoldingSceneID = 1234567891;
// Ordinary scenes never get an id from the first reserved id up to, not
// including, this one.
inline constexpr DSceneID kFirstUnreservedSceneID = 1234567910;
inline constexpr bool DSceneIDIsReserved(std::uint64_t id) {
    return id >= kManualChangeSceneID && id < kFirstUnreservedSceneID;
}
// Ids a show file may bring in unchanged. Higher ids are renumbered when a
// show is loaded, so that new scenes always find room above the loaded ones.
inline constexpr DSceneID kHighestLoadableSceneID = 0xFF000000u;

// A row, index or sort index that names nothing.
inline constexpr std::int64_t kSceneNotFound = std::numeric_limits<std::int64_t>::max();
