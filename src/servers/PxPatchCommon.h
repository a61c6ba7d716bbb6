#pragma once

// The patch conventions shared with the server: the display names of the
// server profile types, the blueprint that places the global master, the
// output masters and the layers of a current (V4) server in consecutive
// universes, a cross-check of the fixture library's channel counts against
// the known layouts, and the shortening of parameter titles. Class methods
// only.
//
// A fixture of n channels at DMX address a takes slots a to a + n - 1, so it
// fits when a + n - 1 is at most 512 (the layout record holds 0-based
// addresses, where the rule reads offset + n at most 512).

#include "platform/foundation/Foundation.h"

#include <array>

// Keys of a blueprint.
inline constexpr const char* kPxPatchKeyBlueprintsVersion = "kPxPatchKeyBlueprintsVersion";
inline constexpr const char* kPxPatchKeyBlueprints = "kPxPatchKeyBlueprints";

// One fixture's place in a layout record: universe offset and 0-based
// address, -1 for none.
struct PxPatchDMXEntry {
    int univOffset = -1;
    int fixAddrOffset = -1;
};

// The layout record that the layout services fill.
struct PxPatchDMXLayout {
    static constexpr int kUniverseSlots = 13;
    static constexpr int kMaxLayers = 24;
    static constexpr int kMaxOutputs = 32;
    std::array<int, kUniverseSlots> universes{};
    int highestUnivOffset = 0;
    bool sevenOrMoreLayers = false;
    PxPatchDMXEntry globalMaster;
    std::array<PxPatchDMXEntry, kMaxLayers + 1> layers{};   // by layer number, 1-based
    std::array<PxPatchDMXEntry, kMaxOutputs + 1> outputs{}; // by output number, 1-based
};

class PxPatchCommon {
public:
    PxPatchCommon() = delete;

    static platform::PlString profileNameForProfile(int type);
    // The profile-name suffix of a V4 type ("V4", "V4 Halvor", "V4 Bexi"),
    // nil for any other type.
    static platform::PlString profileSuffixForProfile(int type);
    // The library profile names of a V4 type's global master, output master
    // and layer.
    static platform::PlString globalMasterProfileName(const platform::PlString& suffix);
    static platform::PlString outputProfileName(const platform::PlString& suffix);
    static platform::PlString layerProfileName(const platform::PlString& suffix);

    // The blueprint of a V4 server (types 16 to 18), nil for any other type.
    // `baseAddress` is not used: a server always starts at address 1 of its
    // first universe. `profiles` is the fixture library (profile name to
    // profile dictionary with "Channels").
    static platform::PlDictionary createBlueprints(int baseAddress, int outputCount, int layerCount,
                                                   const platform::PlDictionary& profiles, int type);

    static platform::PlString trimParameterTitle(const platform::PlString& title);

    // Hands createBlueprints to the application's patch operations; start-up
    // calls it once.
    static void installInApplication();

    // ---- Layout services (kept for the server's own layout code; the
    // application does not call them) ----

    // Loads the flat profile resource once and keeps the blueprint entries of
    // a V4 type (none for other types).
    static void updatePatchBlueprints(int type, int layerCount, int outputCount);
    static platform::PlArray patchBlueprints();
    static platform::PlDictionary pxPatchProfilesFlat();
    // For tests and for a program that ships its own resource.
    static void setPxPatchProfilesFlat(const platform::PlDictionary& profiles);
    static void initPatchDMX(PxPatchDMXLayout& layout, bool updateBlueprints, int type, int layerCount,
                             int outputCount);
    static void initPatchDMX_Default(PxPatchDMXLayout& layout, PxPatchDMXEntry& fix, int univOffset,
                                     int fixAddrOffset, const platform::PlDictionary& profile);
    static void addParametersFromArray(const platform::PlArray& params, const platform::PlArray& flatParams);
    static void developmentBuildProfiles(const platform::PlDictionary& profiles,
                                         const platform::PlDictionary& flat);
};
