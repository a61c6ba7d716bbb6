#pragma once

#include "showdata/SbShowData.h"

#include <cstdint>
#include <memory>

class VConsoleProfiles;
class VPatchProfiles;

// The application's show data: the model side's show data with what the
// application's views need on top. Show-data and label changes become
// notifications on the default centre ("showdata.…" by class, and
// "showdata.label"), posted only once every required part of the show has
// reported loaded; each also fires its static probe. Lives on the main
// thread for the whole run.
class PXShowData : public SbShowData {
public:
    PXShowData();
    ~PXShowData() override;

    // The model's show data; made (as this class, by the installed maker when
    // there is one) with its profile set and library when there is none yet.
    static SbShowData* Instance();
    // What the hub makes of this subsystem: the show data itself, the show's
    // profile set and the installed profile library. Start-up adds the
    // patch's maker and installs them before anything asks for the show data.
    static void AddMakers(VShowDataMakers& makers);

    uint8_t GetCurrentThreadID() override { return 3; }
    const char* GetSubName() override { return "Pexa Helmar"; }
    void NotifyDataChange(uint16_t event, uint16_t classID, uint16_t start, uint16_t end,
                          uint64_t flags) override;
    void NotifyDataChange(uint16_t event, uint16_t classID, VChannelBits& channels, uint16_t start,
                          uint16_t end, uint64_t flags) override;
    void NotifyLabelChanged(uint16_t classID, uint16_t part, uint16_t start, uint16_t end) override;

    // Whether every required part has reported loaded.
    bool IsShowLoaded() const;
    VConsoleProfiles* GetInstalledProfiles() const;
    VPatchProfiles* GetShowProfiles() const;

private:
    void PostChange(uint16_t event, uint16_t classID, const VChannelBits* channels, uint16_t start,
                    uint16_t end, uint64_t flags);

    class Service;
    std::unique_ptr<Service> mService;
};
