#pragma once

#include "foundation/TRef.h"

#include <cstdint>
#include <string>

class VProfile;

// What the patch asks of a show's profile set (one profile per device type,
// 1 to 255): the profile in a slot, the field mask that it allows, its DMX
// footprint and its fixture identifier.
// The show's profile set is reached through this interface, so that the
// patch can be held, loaded and tested on its own; whoever owns the profile
// set hands the patch an adapter over it, and tests hand it their own.
class VPatchProfileSource {
public:
    VPatchProfileSource() = default;
    VPatchProfileSource(VPatchProfileSource const&) = delete;
    VPatchProfileSource& operator=(VPatchProfileSource const&) = delete;

    void IncRefCount() { ++mRefCount; }
    void DecRefCount() {
        if (--mRefCount <= 0) delete this;
    }

    // The profile's patch-flag word (the field-mask bits of a patch item
    // that apply to the device); 0 for an empty slot.
    virtual uint32_t GetPatchBits(unsigned char deviceType) = 0;
    // The profile's DMX footprint in slots; 0 for an empty slot.
    virtual uint16_t GetNumDMXAddresses(unsigned char deviceType) = 0;
    // The slot's profile; null for an empty slot.
    virtual TRef<VProfile*> GetPatchProfile(unsigned char deviceType) = 0;
    // Manufacturer/fixture/option; empty for an empty slot.
    virtual std::string GetDeviceID(unsigned char deviceType) = 0;

protected:
    virtual ~VPatchProfileSource() = default;

private:
    int32_t mRefCount = 0;
};
