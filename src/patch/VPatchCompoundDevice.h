#pragma once

#include "foundation/TRef.h"
#include "foundation/VStr255.h"
#include "foundation/VXML.h"
#include "patch/VDMXAddress.h"

#include <cstdint>
#include <string>
#include <vector>

// Compound devices: one patchable device made of several fixtures, each with
// its own profile at a channel offset and an X/Y offset inside the whole.
// They are defined in "Compound Devices.xml" of the support folder, which is
// read once, at the first query that finds it, and kept for the run.
class VPatchCompoundDevice {
public:
    struct Info {
        VStr255 profileName;
        int32_t channelOffset = 0;
        // Kept for the record's shape; nothing fills or reads them.
        VDMXAddress intensityAddress;
        VDMXAddress controlAddress;
        int32_t offsetX = 0;
        int32_t offsetY = 0;
        Info& operator=(Info const& other);
        Info() = default;
        Info(Info const& other) { *this = other; }
    };

    static bool Init();
    static std::vector<VStr255> GetCompoundNames();
    static bool IsDeviceCompound(VStr255 const& name);
    static std::vector<Info> GetDeviceInfo(VStr255 const& name);

    // The file read instead of the support folder's (empty: the support
    // folder's), and dropping the kept document; for tests.
    static void SetFilePath(std::string path) { sFilePath = std::move(path); }
    static void Forget() { sCompoundDevices = nullptr; }

    static TRef<VXMLNode*> sCompoundDevices;

private:
    static std::string sFilePath;
};
