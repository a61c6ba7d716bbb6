// A show archive as a template or a backup hands it over: the input is the
// whole archive file, read into one show folder that stays open from input
// to input. Crash reports and the console log it carries are unpacked into
// the scratch "temp" folder, which is emptied now and then.

#include "foundation/VFSSpec.h"
#include "showdata/VBlob.h"
#include "showdata/VFindFolder.h"
#include "showfiles/VShowFile.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::unique_ptr<VShowFile> gShow;
std::string gTemp;

std::string ScratchRoot() {
    // The blob files force every write to the disk; on a memory file system
    // that costs nothing.
    if (access("/dev/shm", W_OK) == 0) {
        char path[] = "/dev/shm/show_archive_fuzzer.XXXXXX";
        if (mkdtemp(path)) return path;
    }
    return createTemporaryDirectory();
}

bool SetUp() {
    const std::string root = ScratchRoot();
    std::filesystem::create_directories(root + "/data/Show Files");
    gTemp = root + "/support/temp";
    std::filesystem::create_directories(gTemp);
    gShowFileRootURL = VFSSpec(root + "/data/Show Files");
    gK415DataURL = VFSSpec(root + "/data");
    gApplicationSupportURL = VFSSpec(root + "/support/app");
    VBlob::InstallHooks();
    gShow = std::make_unique<VShowFile>(VFSSpec(root + "/data/Show Files/Fuzz"), false);
    return gShow->Create() == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = SetUp();
    if (!ready) return 0;
    static unsigned runs = 0;
    gShow->LoadSavedFile(data, size);
    if (++runs % 512 == 0) {
        std::error_code ec;
        std::filesystem::remove_all(gTemp, ec);
        std::filesystem::create_directories(gTemp, ec);
    }
    return 0;
}
