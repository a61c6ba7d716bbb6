#include "profiles/ProfileFiles.h"

#include "platform/foundation/PlData.h"
#include "platform/foundation/PlDate.h"
#include "platform/foundation/PlDictionary.h"
#include "platform/foundation/PlNumber.h"
#include "platform/foundation/PlString.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace profilefiles {

namespace {

void Walk(const fs::path& folder, const std::string& prefix, int depth,
          const std::function<WalkStep(const std::string&, bool)>& visit) {
    if (depth >= kMaxWalkDepth) return;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    std::vector<std::pair<std::string, bool>> entries;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code typeError;
        // A link is listed as what it is, so a linked folder is never entered.
        const bool isFolder = it->is_directory(typeError) && !it->is_symlink(typeError);
        entries.emplace_back(it->path().filename().string(), isFolder);
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, isFolder] : entries) {
        const std::string relative = prefix.empty() ? name : prefix + "/" + name;
        if (visit(relative, isFolder) == WalkStep::SkipDescendants || !isFolder) continue;
        Walk(folder / name, relative, depth + 1, visit);
    }
}

} // namespace

void WalkFolder(const std::string& folder, const std::function<WalkStep(const std::string&, bool)>& visit) {
    if (folder.empty() || !visit) return;
    Walk(fs::path(folder), std::string(), 0, visit);
}

platform::PlDictionary AttributesOfItem(const std::string& path) {
    struct stat st {};
    if (path.empty() || lstat(path.c_str(), &st) != 0) return platform::PlDictionary();
    const double modified = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
    const char* type = S_ISDIR(st.st_mode)   ? kFileTypeDirectory
                       : S_ISREG(st.st_mode) ? kFileTypeRegular
                       : S_ISLNK(st.st_mode) ? "NSFileTypeSymbolicLink"
                                             : "NSFileTypeUnknown";
    return platform::PlDictionary::dictionaryWith({
        {kFileModificationDate, platform::PlDate::dateWithTimeIntervalSince1970(modified)},
        {kFilePosixPermissions, platform::PlNumber::numberWithUnsignedInt(st.st_mode & 07777)},
        {kFileSize, platform::PlNumber::numberWithUnsignedInteger(static_cast<uint64_t>(st.st_size))},
        {kFileType, platform::PlString(type)},
    });
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(fs::symlink_status(path, ec));
}

platform::PlDate ModificationDate(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return platform::PlDate();
    return platform::PlDate::dateWithTimeIntervalSince1970(static_cast<double>(st.st_mtim.tv_sec) +
                                                           st.st_mtim.tv_nsec / 1e9);
}

platform::PlData ReadFile(const std::string& path, std::size_t maxBytes) {
    if (path.empty()) return platform::PlData();
    return platform::PlData::dataWithContentsOfFile(path, nullptr, maxBytes);
}

bool MatchesWildcard(const std::string& pattern, const std::string& path) {
    // Iterative match with one backtrack point for the last star.
    std::size_t p = 0, s = 0, star = std::string::npos, mark = 0;
    while (s < path.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == path[s])) {
            ++p;
            ++s;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = s;
        } else if (star != std::string::npos) {
            p = star + 1;
            s = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string Extension(const std::string& path) {
    return platform::PlString(path).pathExtension().str();
}

bool IsSafeRelativePath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string part =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

} // namespace profilefiles
