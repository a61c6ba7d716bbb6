// One installed profile record file ("VPBin") as the library reads its
// folder: the header checks, the identity and legacy names, and the profile
// built when it is first asked for.
#include "profiles/VConsoleProfiles.h"
#include "profiles/VProfile.h"

#include "foundation/VSystemLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string gFolder;

class OneFolderLibrary : public VConsoleProfiles {
public:
    OneFolderLibrary() : VConsoleProfiles(nullptr) {}

protected:
    std::optional<std::string> InstalledProfileFolder() const override { return gFolder; }
    std::optional<std::string> RawProfileFolder() const override { return std::nullopt; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    VSystemLogInstallSink([](const std::string&) {});
    char pattern[] = "/tmp/installed-profile-fuzz.XXXXXX";
    if (char* made = mkdtemp(pattern)) gFolder = made;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    if (gFolder.empty() || size > (1u << 20)) return 0;
    if (FILE* f = std::fopen((gFolder + "/record.VPBin").c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    static OneFolderLibrary library;
    library.UpdateConsoleProfiles(false);
    for (unsigned i = 0; i < library.GetProfileCount(); ++i) {
        const std::string id = library.GetProfileIDByIndex(i);
        if (TRef<VProfile*> p = library.GetConsoleProfile(id, kConsoleProfileLibraryOnly))
            (void)p->GetHIName();
        (void)library.GetQuickPatchDeviceForDevice(id);
    }
    for (const auto& [legacy, id] : library.GetLegacyNames())
        (void)library.GetConsoleProfileForLegacyProfile(legacy);
    return 0;
}
