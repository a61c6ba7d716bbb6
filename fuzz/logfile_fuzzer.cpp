// The ring-buffer log file as the next start finds it: whatever a crash or
// a damaged disk left in it is read back into the crash report.
#include "foundation/SbLog.h"
#include "foundation/VFSSpec.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size) {
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("logfile_fuzzer." + std::to_string(::getpid()));
        fs::create_directories(p / "Show Files");
        return p;
    }();
    gShowFileRootURL.Set((folder / "Show Files").string());
    if (FILE* f = std::fopen((folder / "K415 Log").c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    SbLogFile::ForgetCache();
    SbLog log;
    std::string text;
    SbLog::ProduceCrashLog(text);
    if (!log.IsDisabled()) {
        const char line[] = "after a restart";
        log.HandleMsg(SbLog::kMsgLog, 4, 10007, line, sizeof line - 1);
    }
    return 0;
}
