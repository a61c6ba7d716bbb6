#pragma once

#include "foundation/TRef.h"
#include "patch/VShowDataPatch.h"
#include "profiles/VQuickPatch.h"

#include <cstdint>
#include <string>
#include <vector>

// What a patch edit needs to know of one device profile.
struct SbPatchProfileFacts {
    bool found = false;
    std::string id;          // manufacturer/fixture/option
    uint32_t patchBits = 0;  // the profile's patch-flag word
    uint16_t footprint = 0;  // DMX slots
    bool preselected = false; // the preselected option of its fixture
    int32_t focusType = 0;
    int32_t presetParamFlagSize = 0;
};

// The world a patch edit works in: the show's patch (the edit patch while
// patch editing runs), the show's profile set and the installed profile
// library. The default reaches them through the show data hub; tests install
// their own world.
class SbPatchEditServices {
public:
    virtual ~SbPatchEditServices() = default;

    // The patch the edit reads and changes; null when there is none.
    virtual TRef<VShowDataPatch*> GetPatch() = 0;
    // The loaded patch, also while editing.
    virtual TRef<VShowDataPatch*> GetLoadedPatch() = 0;

    // The library (lookup option 1: the show's profile set first).
    virtual std::vector<std::string> GetLibraryFixtureIDs() = 0;
    virtual SbPatchProfileFacts GetConsoleProfile(std::string const& id) = 0;
    virtual VQuickPatch GetQuickPatchForFixture(std::string const& manufacturer, std::string const& fixture) = 0;
    virtual VQuickPatch GetQuickPatchForFixtureID(std::string const& id) = 0;
    // Empty when the identifier names no quick-patch device.
    virtual VQuickPatchDevice GetQuickPatchDeviceForDevice(std::string const& id) = 0;

    // The show's profile set.
    virtual std::vector<std::string> GetShowFixtureIDs() = 0;
    // Adds the identifier's library profile; its device type, 0 on failure.
    virtual uint8_t AddShowProfile(std::string const& id) = 0;
    virtual SbPatchProfileFacts GetPatchProfile(uint8_t deviceType) = 0;
    // The show data's GetConsoleOrPatchProfile.
    virtual SbPatchProfileFacts GetConsoleOrPatchProfile(std::string const& id) = 0;
};

// Installs a world (null goes back to the show data's) and answers the one
// replaced. The program works in the show data's world; the hook is for
// tests only.
SbPatchEditServices* InstallPatchEditServices(SbPatchEditServices* services);
// Never null.
SbPatchEditServices& PatchEditServices();
