#pragma once

#include "foundation/TRef.h"

#include "platform/foundation/PlData.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class VBlob;

// Files named by a profile come from outside: they resolve only inside the
// profile XML's own folder or, for a path that begins with "/", inside the
// library folder. A path with a ".." component, or one that leads out of its
// folder through a link, resolves to nothing.
struct ProfileResourceFolders {
    std::string xmlFolder;
    std::optional<std::string> libraryFolder;

    static ProfileResourceFolders ForXMLFile(const std::string& xmlPath);
    std::optional<std::string> Resolve(const std::string& named) const;
    // Always inside the XML file's folder.
    std::optional<std::string> ResolveNextToXML(const std::string& named) const;
};

// Larger files are not stored with a profile.
inline constexpr std::size_t kMaxProfileResourceBytes = 32u << 20;

// The contents of a regular file of at most kMaxProfileResourceBytes; nil
// for anything else.
platform::PlData ReadResourceFile(const std::string& path);
// Pictures stored as they are: "png", "tif", "tiff".
bool HasUncompressedExtension(const std::string& path);

// The application's "Library" folder and the "Profile Group.plist" of the
// support folder.
std::optional<std::string> ProfileLibraryFolder();
std::optional<std::string> ProfileGroupPlistPath();
// "resources/id_synonyms.xml" in the library folder.
std::optional<std::string> ProfileIDSynonymsPath();
