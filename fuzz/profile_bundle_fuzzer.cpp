// Profile bundles ("VProf"): the block walk, the archives of the file
// dictionary and the bill of materials, the listing, the unpacking into a
// folder of its own (which must stay the only place written) and the import.
#include "profiles/VProfileBundler.h"

#include "foundation/VSystemLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string gRoot;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    VSystemLogInstallSink([](const std::string&) {});
    char pattern[] = "/tmp/profile-bundle-fuzz.XXXXXX";
    if (char* made = mkdtemp(pattern)) gRoot = made;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    if (gRoot.empty() || size > (4u << 20)) return 0;
    const std::string bundle = gRoot + "/in.VProf";
    if (FILE* f = std::fopen(bundle.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const std::string inside = gRoot + "/inside";
    std::error_code ec;
    fs::remove_all(inside, ec);
    fs::create_directories(inside + "/out", ec);
    (void)VProfileBundler::bomFromBundle(bundle);
    VProfileBundler bundler;
    (void)bundler.listBundleContents(bundle);
    bundler.update = true;
    bundler.unbundleDirectory(bundle, inside + "/out");
    bundler.importProfileBundle(bundle, inside + "/import");
    // Nothing may appear beside the two folders it was given.
    for (const auto& entry : fs::directory_iterator(inside, ec)) {
        const std::string name = entry.path().filename().string();
        if (name != "out" && name != "import") std::abort();
    }
    for (const auto& entry : fs::directory_iterator(gRoot, ec)) {
        const std::string name = entry.path().filename().string();
        if (name != "in.VProf" && name != "inside") std::abort();
    }
    return 0;
}
