#pragma once

#include "foundation/VFSSpec.h"

#include <cstdint>

// The file-information record exchanged whole between consoles: 284 bytes,
// native byte order.
#pragma pack(push, 1)
struct VFileInfo {
    uint32_t created;        // whole seconds since 1 January 1904 GMT
    uint32_t modified;       // same unit
    uint32_t type;           // four-character file type
    uint32_t creator;        // four-character creator
    uint32_t resourceSize;   // always 0 here
    uint32_t size;           // low 32 bits of the file size
    uint32_t folderCode;     // filled by the folder synchroniser
    unsigned char name[256]; // Pascal string, zero-filled behind it
};
#pragma pack(pop)
static_assert(sizeof(VFileInfo) == 284, "the file-information record travels byte for byte");

// Seconds between 1 January 1904 and 1 January 1970 (both GMT).
constexpr int64_t kSeconds1904To1970 = 2082844800;

class VFileUtils {
public:
    VFileUtils() = delete;

    // The spec of the named item inside the folder that folderSpec names;
    // returns what VFSMakeFSSpec returned. With followLink, an existing child
    // that is a symbolic link gives the file spec of the link's target path.
    static OSErr BuildChildFSSpec(const VFSSpec& folderSpec, VFSSpec& result, const unsigned char* name,
                                  bool followLink);
    // Fills the record from the item at the path (a link itself, not its
    // target); all zero when the item cannot be read. The name field holds
    // the path as given, when it is ASCII and fits.
    static void GetFileSyncInfo(const char* path, VFileInfo& info);
    // The same through the file spec; the name field holds the item's name.
    static void GetFileSyncInfo(const VFSSpec& spec, VFileInfo& info);
};
