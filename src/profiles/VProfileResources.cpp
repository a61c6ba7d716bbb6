#include "profiles/VProfileResources.h"

#include "foundation/VLog.h"
#include "foundation/VNSStringPathCategory.h"
#include "showdata/VBlob.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Whether path lies inside folder, both made absolute with links resolved.
bool Inside(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(path, ec);
    if (ec) return false;
    fs::path f = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    auto [fi, pi] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
    // A folder path may end in an empty component ("a/b/").
    return fi == f.end() || (std::next(fi) == f.end() && fi->empty());
}

std::optional<std::string> ResolveIn(const std::string& folder, std::string named) {
    if (folder.empty() || named.empty() || named.find('\0') != std::string::npos) return std::nullopt;
    while (!named.empty() && named.front() == '/') named.erase(0, 1);
    if (named.empty()) return std::nullopt;
    fs::path relative(named);
    for (const auto& part : relative)
        if (part == "..") return std::nullopt;
    fs::path full = fs::path(folder) / relative;
    if (!Inside(full, folder)) return std::nullopt;
    return full.string();
}

} // namespace

ProfileResourceFolders ProfileResourceFolders::ForXMLFile(const std::string& xmlPath) {
    ProfileResourceFolders f;
    f.xmlFolder = fs::path(xmlPath).parent_path().string();
    if (f.xmlFolder.empty()) f.xmlFolder = ".";
    f.libraryFolder = ProfileLibraryFolder();
    return f;
}

std::optional<std::string> ProfileResourceFolders::Resolve(const std::string& named) const {
    if (!named.empty() && named.front() == '/') {
        if (!libraryFolder) return std::nullopt;
        return ResolveIn(*libraryFolder, named);
    }
    return ResolveIn(xmlFolder, named);
}

std::optional<std::string> ProfileResourceFolders::ResolveNextToXML(const std::string& named) const {
    return ResolveIn(xmlFolder, named);
}

platform::PlData ReadResourceFile(const std::string& path) {
    std::string error;
    platform::PlData data = platform::PlData::dataWithContentsOfFile(path, &error, kMaxProfileResourceBytes);
    if (data.isNil() && std::filesystem::is_regular_file(path))
        VLog::Log(2, "Profile: a file named by the profile is not stored:", error.c_str());
    return data;
}

bool HasUncompressedExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    return ext == ".png" || ext == ".tif" || ext == ".tiff";
}

std::optional<std::string> ProfileLibraryFolder() {
    platform::PlString path = VNSStringPathCategory::pathFromFolderID(VNSStringPathCategory::kLibraryFolder,
                                                                      platform::PlString(), false, false);
    if (path.isNil()) return std::nullopt;
    return path.str();
}

std::optional<std::string> ProfileGroupPlistPath() {
    platform::PlString path = VNSStringPathCategory::pathFromFolderID(
        VNSStringPathCategory::kSupportFolder, platform::PlString("Profile Group.plist"), false, false);
    if (path.isNil()) return std::nullopt;
    return path.str();
}

std::optional<std::string> ProfileIDSynonymsPath() {
    std::optional<std::string> library = ProfileLibraryFolder();
    if (!library) return std::nullopt;
    return (fs::path(*library) / "resources" / "id_synonyms.xml").string();
}

