#pragma once
// Turns the raw stack trace a crashed run left ("backtrace.txt", see
// CrashRecorder.h) into function names, files and lines, with the system's
// symbol tool (addr2line or elfutils' eu-addr2line) started per module with
// an argument vector. Runs at the next start, never in the crashed process.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One loaded module's mapping as /proc/<pid>/maps lists it.
struct MappedRegion {
    std::uintptr_t start = 0, end = 0, offset = 0;
    bool executable = false;
    std::string path;
};

struct RawTrace {
    std::string header;             // first line
    std::vector<std::string> lines; // backtrace_symbols_fd's lines
    std::vector<std::uintptr_t> addresses;
    std::vector<MappedRegion> regions;
};

// Reads a trace file's text; every field is bounded by the text it was
// given, and a damaged text gives what could be read.
RawTrace ParseRawTrace(std::string_view text);

// Where an address lies: the module file and the address the symbol tool
// wants for it (file-relative for position-independent modules). False when
// no mapped file holds it.
bool LocateAddress(const RawTrace& trace, std::uintptr_t address, std::string& module,
                   std::uintptr_t& fileAddress);

// The trace, one frame a line: "#n  0x… in function at file:line (module)";
// a frame the tool could not name keeps its raw line. Without a tool (empty
// path) every frame keeps its raw line.
std::string SymbolizeTrace(const RawTrace& trace, const std::string& symbolTool,
                           std::chrono::milliseconds timeoutPerModule = std::chrono::milliseconds(30000));

// addr2line, else eu-addr2line, from the system's program folders; empty when neither is there.
std::string DefaultSymbolTool();

} // namespace platform
