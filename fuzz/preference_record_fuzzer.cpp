// The preference record "Sabrel Prefs" as a damaged disk or another program
// could leave it: any bytes, shorter or longer than its 272. Read, it names
// a show only by a folder name inside the show files; saved and read again,
// it is what was read.
#include "foundation/CPreferences.h"
#include "foundation/VFSSpec.h"
#include "foundation/VSystemLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

std::string sFolder;

void RemoveFolder() {
    unlink((sFolder + "/Sabrel Prefs").c_str());
    rmdir(sFolder.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VSystemLogInstallSink([](const std::string&) {});
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    // The record is written through to the disk on every save; in memory
    // that costs nothing, on a real disk it holds each run for a sync.
    std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    folder += "/px-prefs-fuzz-XXXXXX";
    if (!mkdtemp(folder.data())) std::abort();
    sFolder = folder;
    std::atexit(RemoveFolder);
    gShowFileRootURL = VFSSpec(sFolder + "/Show Files");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string path = sFolder + "/Sabrel Prefs";
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    CPreferences::Record read{};
    {
        CPreferences prefs;
        prefs.LoadPreferences();
        read = prefs.GetRecord();
        const unsigned char* name = read.showName;
        // What is left of the name never leaves the show-files folder.
        if ((name[0] == 1 && name[1] == '.') || (name[0] == 2 && name[1] == '.' && name[2] == '.'))
            __builtin_trap();
        for (unsigned i = 1; i <= name[0]; ++i)
            if (name[i] == '/' || name[i] == ':' || name[i] == 0) __builtin_trap();
        const VStr255 shown = prefs.GetShowName();
        if (shown.Length() != name[0]) __builtin_trap();
        prefs.SavePreferences();
    }
    CPreferences again;
    again.LoadPreferences();
    if (std::memcmp(&again.GetRecord(), &read, sizeof read) != 0) __builtin_trap();
    unlink(path.c_str());
    return 0;
}
