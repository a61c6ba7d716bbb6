// profile_convert: turns profile XML files ("VCtrl") into the stored record
// files ("VPBin") of the installed profile library, so that a profile
// folder can be built from XML.
//
//   profile_convert [-o OUTPUT] FILE.VCtrl...
//
// OUTPUT is a folder (the records are named "<manufacturer>-<fixture>-<option>.VPBin"
// inside it) or, for a single input, a file name. Without -o each record is
// written beside its XML file. The exit status is 0 when every file was
// converted, 1 when any failed, 2 for a usage error.

#include "profiles/ProfileConvert.h"

#include "foundation/VSystemLog.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: profile_convert [-o OUTPUT] FILE.VCtrl...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string output;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0) {
            if (++i >= argc) return Usage();
            output = argv[i];
        } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            Usage();
            return 0;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return Usage();
        } else {
            inputs.emplace_back(argv[i]);
        }
    }
    if (inputs.empty()) return Usage();
    // Outside an installed application there is no profile library folder;
    // saying so for every file tells the user nothing.
    VSystemLogInstallSink([](const std::string& line) {
        if (line.find("nil string in pathFromFolderID") == std::string::npos)
            std::fprintf(stderr, "%s\n", line.c_str());
    });
    if (inputs.size() > 1 && !output.empty() && !std::filesystem::is_directory(output)) {
        std::fprintf(stderr, "profile_convert: %s is no folder, and there are several files\n",
                     output.c_str());
        return 2;
    }
    int status = 0;
    for (const std::string& input : inputs) {
        ProfileConversion c = ConvertProfileXMLFile(input, output);
        if (c.ok) {
            std::printf("%s -> %s (%s)\n", input.c_str(), c.outputPath.c_str(), c.fixtureID.c_str());
        } else {
            std::fprintf(stderr, "profile_convert: %s: %s\n", input.c_str(), c.error.c_str());
            status = 1;
        }
    }
    return status;
}
