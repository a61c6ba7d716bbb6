#include "PxToolCheck.h"
#include "platform/process/Symbolizer.h"
#include "platform/process/CrashRecorder.h"
#include "platform/process/ProcessInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace platform {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

[[gnu::noinline]] void WriteTraceFromHere(const std::string& folder) {
    CrashRecorder::WriteTrace(folder.c_str(), "trace header");
    asm volatile("");
}

TEST(Symbolizer, NamesTheFunctionsOfARecordedTrace) {
    const std::string tool = DefaultSymbolTool();
    if (tool.empty()) PX_MISSING_INSTALL("neither addr2line nor eu-addr2line is installed");
    const std::string folder = std::string(std::getenv("HOME")) + "/crash";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    WriteTraceFromHere(folder);

    const RawTrace trace = ParseRawTrace(ReadFile(folder + "/backtrace.txt"));
    EXPECT_EQ(trace.header.rfind("trace header\nthread: ", 0), 0u) << trace.header;
    EXPECT_NE(trace.header.find("(main)"), std::string::npos);
    ASSERT_GT(trace.addresses.size(), 3u);
    EXPECT_EQ(trace.lines.size(), trace.addresses.size());
    ASSERT_FALSE(trace.regions.empty());

    const std::string named = SymbolizeTrace(trace, tool);
    EXPECT_NE(named.find("WriteTraceFromHere"), std::string::npos) << named;
    EXPECT_NE(named.find("SymbolizerTest.cpp"), std::string::npos) << named;
    EXPECT_EQ(named.rfind("#0  0x", 0), 0u);

    // Without a tool every frame keeps the line the crashed process wrote.
    const std::string raw = SymbolizeTrace(trace, "");
    for (const std::string& line : trace.lines) EXPECT_NE(raw.find(line), std::string::npos) << line;
}

TEST(Symbolizer, ReadsWhatItCanOfADamagedTrace) {
    struct Case {
        std::string text;
        std::size_t addresses;
        std::size_t regions;
    } cases[] = {
        {"", 0, 0},
        {"head\naddresses:\nzz\n0x12\n0x" + std::string(40, 'f') + "\n-\n", 1, 0},
        {"maps:\nnot a map\n1000-2000 r-xp 00000000 08:01 7 /bin/x y\n2000-1000 r-xp 0 0 0 /bin/z\n", 0, 1},
        {"addresses:\n" + std::string(300 * 5, 'x'), 0, 0},
    };
    for (const Case& c : cases) {
        const RawTrace t = ParseRawTrace(c.text);
        EXPECT_EQ(t.addresses.size(), c.addresses) << c.text.substr(0, 40);
        EXPECT_EQ(t.regions.size(), c.regions) << c.text.substr(0, 40);
    }
    const RawTrace t = ParseRawTrace("maps:\n1000-2000 r-xp 00000000 08:01 7 /bin/x y\n");
    ASSERT_EQ(t.regions.size(), 1u);
    EXPECT_EQ(t.regions[0].path, "/bin/x y");
    EXPECT_TRUE(t.regions[0].executable);

    std::string many = "addresses:\n";
    for (int i = 0; i < 1000; ++i) many += "0x10\n";
    EXPECT_EQ(ParseRawTrace(many).addresses.size(), 256u);
}

TEST(Symbolizer, PositionIndependentModulesAreAddressedFromTheirLoadBase) {
    const std::string self = CurrentExecutablePath();
    RawTrace trace;
    trace.regions = {{0x10000, 0x11000, 0, false, self},
                     {0x11000, 0x20000, 0x1000, true, self},
                     {0x30000, 0x31000, 0, true, "[vdso]"}};
    std::string module;
    std::uintptr_t address = 0;
    ASSERT_TRUE(LocateAddress(trace, 0x11234, module, address));
    EXPECT_EQ(module, self);
    EXPECT_EQ(address, 0x1234u);
    EXPECT_FALSE(LocateAddress(trace, 0x30010, module, address));
    EXPECT_FALSE(LocateAddress(trace, 0x40000, module, address));
}

} // namespace
} // namespace platform
