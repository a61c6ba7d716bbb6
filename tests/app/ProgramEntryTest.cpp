#include "app/AppVersion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

std::string RunAndCapture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 256> buf{};
    while (fgets(buf.data(), buf.size(), pipe)) out += buf.data();
    pclose(pipe);
    return out;
}

TEST(ProgramEntry, ReportsItsVersion) {
    std::string out = RunAndCapture(std::string(PX_HELMAR_BINARY) + " --version");
    EXPECT_EQ(out, std::string("Helmar ") + px::AppVersionString() + "\n");
}

} // namespace
