#include "showdata/VFindFolder.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

VFSSpec gApplicationSupportURL;
VFSSpec gK415DataURL;
VFSSpec gOpenShowFolderURL;

namespace {

enum class Base { Support, ShowFileRoot, OpenShow };

struct FolderCode {
    uint32_t code;
    Base base;
    const char* first;  // inside the base; empty for the base itself
    const char* second; // inside the first, for the codes of two steps
    const char* hiName;
};

// The names are those of the console's folder table.
const FolderCode kFolders[] = {
    {FourCharCode("SUPP"), Base::Support, "Support", "", "Support Folder"},
    {FourCharCode("LOAD"), Base::Support, "Load Modules", "", "Component OS"},
    {FourCharCode("GOBO"), Base::Support, "Gobos", "", "Gobo"},
    {FourCharCode("BTIN"), Base::Support, "Console Profiles", "", "Console Profiles"},
    {FourCharCode("HELP"), Base::Support, "Help", "", "K415 Help"},
    {FourCharCode("LIBR"), Base::Support, "Library", "", "Library"},
    {FourCharCode("LDim"), Base::Support, "Library", "Dimmer Curves", "Dimmer Curves"},
    {FourCharCode("CATA"), Base::Support, "Media", "", "Media Folder"},
    {FourCharCode("Temp"), Base::Support, "temp", "", "Temp"},
    {FourCharCode("PRXm"), Base::Support, "Raw-Profiles", "", "Debug XML Profiles"},
    {FourCharCode("PCac"), Base::Support, "Cache", "Profiles", "Profile Cache"},
    {FourCharCode("Cach"), Base::Support, "", "", "Cache"},
    {FourCharCode("3DFD"), Base::Support, "", "", "3D Folder"},
    {FourCharCode("VDat"), Base::Support, "K415 Data", "", "K415 Data"},
    {FourCharCode("SFs "), Base::ShowFileRoot, "Show Files", "", "Show Files Folder"},
    {FourCharCode("FFOL"), Base::OpenShow, "", "", "Show File"},
    {FourCharCode("FDIM"), Base::OpenShow, "", "Dimmer Curves", "Show File Dimmer Curves"},
    {FourCharCode("FPRO"), Base::OpenShow, "", "Profiles", "Show File Profiles"},
};

const FolderCode* Find(uint32_t code) {
    for (const FolderCode& f : kFolders)
        if (f.code == code) return &f;
    return nullptr;
}

const std::string& BasePath(Base base) {
    switch (base) {
    case Base::Support:
        return gApplicationSupportURL.folderPath();
    case Base::ShowFileRoot:
        return gShowFileRootURL.folderPath();
    case Base::OpenShow:
        break;
    }
    return gOpenShowFolderURL.folderPath();
}

// An alias here is a symbolic link; a chain of them is followed to its end.
std::string ResolveLinks(const std::string& path) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    fs::path resolved = fs::canonical(path, ec);
    return ec ? path : resolved.string();
}

// A name is one folder level: "." and ".." (and names with a zero byte,
// which the file system would cut short) could lead out of the base, so they
// are refused. Names arrive from other consoles, too.
bool IsSafeName(const VStr255& name) {
    const unsigned char* p = name.PStr() + 1;
    unsigned n = name.Length();
    for (unsigned i = 0; i < n; ++i)
        if (p[i] == 0) return false;
    return !(n == 1 && p[0] == '.') && !(n == 2 && p[0] == '.' && p[1] == '.');
}

std::string Join(const std::string& folder, const VStr255& name) {
    std::string path = folder;
    if (name.Length() != 0) {
        if (path.back() != '/') path += '/';
        path += VFSNameToPath(name.PStr() + 1, name.Length());
    }
    return path;
}

} // namespace

void VGetFolderHIName(uint32_t code, VStr255& name) {
    if (const FolderCode* f = Find(code)) name = VStr255(f->hiName);
}

OSErr VFindOrCreateFolder(const std::string& folderPath, const VStr255& name, bool create, VFSSpec& result,
                          bool resolveAlias) {
    if (folderPath.empty()) return kDirNotFoundErr;
    if (!IsSafeName(name)) return kBadNameErr;
    std::string path = Join(folderPath, name);
    if (resolveAlias) path = ResolveLinks(path);
    std::error_code ec;
    if (create) fs::create_directories(path, ec);
    VFSSpec spec(path);
    OSErr answer;
    fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st))
        answer = kFileNotFoundErr;
    else if (!fs::is_directory(st))
        answer = kDirNotFoundErr;
    else
        answer = kNoErr;
    result = spec;
    return answer;
}

OSErr VFindFolder(uint32_t code, bool create, VFSSpec& result, bool resolveAlias) {
    const FolderCode* f = Find(code);
    if (!f) return kDirNotFoundErr;
    if (!*f->second)
        return VFindOrCreateFolder(BasePath(f->base), VStr255(f->first), create, result, resolveAlias);
    VFSSpec container;
    OSErr err = VFindOrCreateFolder(BasePath(f->base), VStr255(f->first), create, container, resolveAlias);
    if (err != kNoErr) return err;
    return VFindOrCreateFolder(container.itemPath(), VStr255(f->second), create, result, resolveAlias);
}

OSErr VBuildFSSpec(VFSSpec& result, uint32_t code, const VStr255& name, bool create, bool resolveAlias) {
    VFSSpec folder;
    OSErr err = VFindFolder(code, create, folder, resolveAlias);
    if (err != kNoErr) return err;
    if (!IsSafeName(name)) return kBadNameErr;
    std::string path = Join(folder.itemPath(), name);
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return static_cast<OSErr>(ec.value());
    result = VFSSpec(path);
    return kNoErr;
}
