// Compound-device definitions files, damaged in any way.
#include "patch/VPatchCompoundDevice.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    static std::string const path = "/tmp/compound-devices-fuzz-" + std::to_string(getpid()) + ".xml";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    VPatchCompoundDevice::Forget();
    VPatchCompoundDevice::SetFilePath(path);
    for (VStr255 const& name : VPatchCompoundDevice::GetCompoundNames()) {
        VPatchCompoundDevice::IsDeviceCompound(name);
        VPatchCompoundDevice::GetDeviceInfo(name);
    }
    VPatchCompoundDevice::GetDeviceInfo(VStr255(""));
    return 0;
}
