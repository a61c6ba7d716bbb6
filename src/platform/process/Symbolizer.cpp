#include "platform/process/Symbolizer.h"

#include "platform/process/Subprocess.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace platform {
namespace {

constexpr std::size_t kMaxLines = 200000;
constexpr std::size_t kMaxAddresses = 256;

bool ParseHex(std::string_view text, std::size_t& pos, std::uintptr_t& value) {
    if (text.substr(pos, 2) == "0x") pos += 2;
    const std::size_t begin = pos;
    value = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        if (pos - begin >= sizeof(std::uintptr_t) * 2) return false;
        value = (value << 4) | static_cast<std::uintptr_t>(digit);
        ++pos;
    }
    return pos > begin;
}

void SkipBlanks(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
}

// "start-end perms offset dev inode path"
bool ParseMapsLine(std::string_view line, MappedRegion& region) {
    std::size_t pos = 0;
    if (!ParseHex(line, pos, region.start) || pos >= line.size() || line[pos] != '-') return false;
    ++pos;
    if (!ParseHex(line, pos, region.end)) return false;
    SkipBlanks(line, pos);
    const std::size_t perms = pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
    region.executable = line.substr(perms, pos - perms).find('x') != std::string_view::npos;
    SkipBlanks(line, pos);
    if (!ParseHex(line, pos, region.offset)) return false;
    for (int field = 0; field < 2; ++field) { // device, inode
        SkipBlanks(line, pos);
        while (pos < line.size() && line[pos] != ' ') ++pos;
    }
    SkipBlanks(line, pos);
    region.path = std::string(line.substr(pos));
    return region.start < region.end;
}

// 2 for a fixed-address executable, 3 for a position-independent one; 0 when
// the path is not a readable ELF file (a damaged trace may name anything, a
// pipe that would block among them).
int ElfType(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    std::ifstream in(path, std::ios::binary);
    unsigned char header[18] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return 0;
    if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') return 0;
    return header[5] == 2 ? (header[16] << 8 | header[17]) : (header[17] << 8 | header[16]);
}

std::string Hex(std::uintptr_t v) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%zx", static_cast<std::size_t>(v));
    return buffer;
}

} // namespace

RawTrace ParseRawTrace(std::string_view text) {
    RawTrace trace;
    enum { kHeader, kBacktrace, kAddresses, kMaps } section = kHeader;
    std::size_t start = 0, count = 0;
    while (start < text.size() && count++ < kMaxLines) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line == "backtrace:") {
            section = kBacktrace;
        } else if (line == "addresses:") {
            section = kAddresses;
        } else if (line == "maps:") {
            section = kMaps;
        } else if (section == kHeader) {
            if (!trace.header.empty()) trace.header += '\n';
            trace.header += line;
        } else if (section == kBacktrace) {
            if (trace.lines.size() < kMaxAddresses) trace.lines.emplace_back(line);
        } else if (section == kAddresses) {
            std::size_t pos = 0;
            std::uintptr_t a = 0;
            if (trace.addresses.size() < kMaxAddresses && ParseHex(line, pos, a))
                trace.addresses.push_back(a);
        } else {
            MappedRegion region;
            if (ParseMapsLine(line, region)) trace.regions.push_back(std::move(region));
        }
    }
    return trace;
}

bool LocateAddress(const RawTrace& trace, std::uintptr_t address, std::string& module,
                   std::uintptr_t& fileAddress) {
    const MappedRegion* hit = nullptr;
    for (const MappedRegion& r : trace.regions)
        if (address >= r.start && address < r.end && !r.path.empty() && r.path[0] == '/') {
            hit = &r;
            break;
        }
    if (!hit) return false;
    module = hit->path;
    const int type = ElfType(module);
    if (type == 0) return false;
    if (type == 2) {
        fileAddress = address;
        return true;
    }
    // A position-independent module is loaded as a whole at the start of its
    // first mapping (file offset 0).
    std::uintptr_t base = 0;
    bool haveBase = false;
    for (const MappedRegion& r : trace.regions)
        if (r.path == module && r.offset == 0 && (!haveBase || r.start < base)) {
            base = r.start;
            haveBase = true;
        }
    fileAddress = haveBase && address >= base ? address - base : address - hit->start + hit->offset;
    return true;
}

std::string SymbolizeTrace(const RawTrace& trace, const std::string& symbolTool,
                           std::chrono::milliseconds timeoutPerModule) {
    const std::size_t frames = trace.addresses.size();
    std::vector<std::string> names(frames);
    std::vector<std::string> modules(frames);
    std::vector<std::uintptr_t> fileAddresses(frames);
    std::map<std::string, std::vector<std::size_t>> byModule;
    for (std::size_t i = 0; i < frames; ++i) {
        // Return addresses point behind their call; one byte back lies in it.
        const std::uintptr_t a = trace.addresses[i] > 0 ? trace.addresses[i] - 1 : 0;
        if (LocateAddress(trace, a, modules[i], fileAddresses[i])) byModule[modules[i]].push_back(i);
    }
    if (!symbolTool.empty()) {
        for (const auto& [module, indices] : byModule) {
            std::vector<std::string> argv = {symbolTool, "-C", "-f", "-i", "--pretty-print", "-e", module};
            for (std::size_t i : indices) argv.push_back(Hex(fileAddresses[i]));
            CommandOptions options;
            options.timeout = timeoutPerModule;
            options.discardStandardError = true;
            const CommandResult result = RunCommand(argv, options);
            if (!result.exited || result.exitStatus != 0) continue;
            std::size_t index = 0, pos = 0;
            const std::string& out = result.output;
            while (pos < out.size() && index <= indices.size()) {
                std::size_t end = out.find('\n', pos);
                if (end == std::string::npos) end = out.size();
                const std::string line = out.substr(pos, end - pos);
                pos = end + 1;
                if (line.rfind(" (inlined by) ", 0) == 0) {
                    if (index > 0) names[indices[index - 1]] += "\n      " + line.substr(1);
                } else if (index < indices.size()) {
                    if (line.rfind("??", 0) != 0) names[indices[index]] = line;
                    ++index;
                }
            }
        }
    }
    std::string text;
    for (std::size_t i = 0; i < frames; ++i) {
        text += "#" + std::to_string(i) + "  " + Hex(trace.addresses[i]) + " in ";
        if (!names[i].empty())
            text += names[i] + " (" + modules[i] + ")";
        else
            text += i < trace.lines.size() ? trace.lines[i] : std::string("??");
        text += '\n';
    }
    return text;
}

std::string DefaultSymbolTool() {
    std::string tool = FindSystemTool("addr2line");
    if (tool.empty()) tool = FindSystemTool("eu-addr2line");
    return tool;
}

} // namespace platform
