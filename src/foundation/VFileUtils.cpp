#include "foundation/VFileUtils.h"

#include "foundation/VPBFile.h"

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

OSErr VFileUtils::BuildChildFSSpec(const VFSSpec& folderSpec, VFSSpec& result, const unsigned char* name,
                                   bool followLink) {
    // ':' folder ':' name, relative to the folder that holds folderSpec.
    VStr255 folderName = folderSpec.name();
    unsigned char colon[256];
    size_t n = 0;
    auto put = [&](const unsigned char* bytes, size_t count) {
        count = std::min(count, sizeof colon - 1 - n);
        std::memcpy(colon + 1 + n, bytes, count);
        n += count;
    };
    const unsigned char sep = ':';
    put(&sep, 1);
    put(folderName.PStr() + 1, folderName.Length());
    put(&sep, 1);
    if (name) put(name + 1, name[0]);
    colon[0] = static_cast<unsigned char>(n);
    OSErr err = VFSMakeFSSpec(folderSpec.folderPath(), colon, &result);
    if (err == kNoErr && followLink) {
        struct stat st {};
        if (lstat(result.itemPath().c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            ssize_t len = readlink(result.itemPath().c_str(), target, sizeof target - 1);
            if (len > 0) result.Set(std::string(target, static_cast<size_t>(len)));
        }
    }
    return err;
}

void VFileUtils::GetFileSyncInfo(const char* path, VFileInfo& info) {
    std::memset(&info, 0, sizeof info);
    if (!path) return;
    struct statx sx {};
    if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return;
    int64_t born = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
    info.created = static_cast<uint32_t>(born + kSeconds1904To1970);
    info.modified = static_cast<uint32_t>(sx.stx_mtime.tv_sec + kSeconds1904To1970);
    if (!S_ISLNK(sx.stx_mode)) {
        VFSSpec spec(path);
        VFileInfo codes{};
        try {
            VPBFile::GetVFileInfo(spec, codes);
            info.type = codes.type;
            info.creator = codes.creator;
        } catch (OSErr) {
        }
    }
    info.size = static_cast<uint32_t>(sx.stx_size);
    size_t length = std::strlen(path);
    bool ascii = length <= 255;
    for (size_t i = 0; ascii && i < length; ++i) ascii = static_cast<unsigned char>(path[i]) < 0x80;
    if (ascii) {
        info.name[0] = static_cast<unsigned char>(length);
        std::memcpy(info.name + 1, path, length);
    }
}

void VFileUtils::GetFileSyncInfo(const VFSSpec& spec, VFileInfo& info) {
    try {
        VPBFile::GetVFileInfo(spec, info);
    } catch (OSErr) {
        std::memset(&info, 0, sizeof info);
    }
}
