#pragma once

// What the profile library and the bundler need of the file manager: a
// recursive walk of a folder, an item's attributes and their restoration,
// and the wildcard match of relative paths. Walks are sorted by name at every
// level, so that which of two files wins never depends on the order the file
// system happens to keep.

#include "platform/foundation/PlObject.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace profilefiles {

enum class WalkStep { Continue, SkipDescendants };

// Every item below the folder as a path relative to it ("a", "a/b.VPBin"),
// a folder before what it holds. Links to folders are listed but not
// entered; a folder that cannot be read is passed over. Deeper than
// kMaxWalkDepth levels nothing is listed.
inline constexpr int kMaxWalkDepth = 64;
void WalkFolder(const std::string& folder,
                const std::function<WalkStep(const std::string& relativePath, bool isFolder)>& visit);

// The platform's attribute keys of an item.
inline constexpr const char* kFileModificationDate = "NSFileModificationDate";
inline constexpr const char* kFilePosixPermissions = "NSFilePosixPermissions";
inline constexpr const char* kFileSize = "NSFileSize";
inline constexpr const char* kFileType = "NSFileType";
inline constexpr const char* kFileTypeRegular = "NSFileTypeRegular";
inline constexpr const char* kFileTypeDirectory = "NSFileTypeDirectory";

// Modification date, permissions, size and type of the item (the link
// itself for a link); nil when there is no such item.
platform::PlDictionary AttributesOfItem(const std::string& path);
bool IsFolder(const std::string& path);
bool Exists(const std::string& path);
// The modification date of the item, nil when there is none.
platform::PlDate ModificationDate(const std::string& path);

// The whole regular file, at most maxBytes; nil for anything else.
platform::PlData ReadFile(const std::string& path, std::size_t maxBytes);

// Whole-path match: "*" any run of characters ("/" included), "?" one character.
bool MatchesWildcard(const std::string& pattern, const std::string& path);

// The extension of the path's last component ("" when it has none);
// compared exactly by the callers.
std::string Extension(const std::string& path);

// A relative path from outside that may be joined to a folder: not empty,
// not absolute, no "." or ".." component, no empty component, no NUL.
bool IsSafeRelativePath(const std::string& path);

} // namespace profilefiles
