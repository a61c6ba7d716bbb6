#pragma once

#include "platform/foundation/PlObject.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct BlobHeader;
class VProfileXMLPeek;

// Profile bundles ("VProf", magic "PrfB"): one file carrying a folder of
// profile sources (profile XML, quick patches and the side files they name)
// with their attributes, a bill of materials and a short HTML summary.
// Bundles are written from folders, listed, unpacked and imported; importing
// turns each profile XML into a binary profile record file ("VPBin") and
// copies each quick patch. Unpacking writes nothing outside its target
// folder and restores only permission bits and dates; archives are read
// with no classes beyond the property-list ones.
//
// Layout, little-endian: "PrfB", version 1, 8 zero bytes, then blocks of a
// 32-bit type, a 32-bit length and that many bytes (100 the summary, 102 the
// compressed archive of the bill of materials, 101 the compressed archive of
// the file dictionary), then a 32-bit 0.
class VProfileBundler {
public:
    // The prefix of the bundle's own keys in the file dictionary.
    static constexpr const char* kKeyPrefix = "com.pexa.profilebundler";
    static std::string SubdirectoriesKey() { return std::string(kKeyPrefix) + ".subdirectories"; }
    static std::string FileAttributesKey() { return std::string(kKeyPrefix) + ".fileattributes"; }
    static std::string BomKey() { return std::string(kKeyPrefix) + ".bom"; }
    static std::string ProfilePathDictionaryKey() {
        return std::string(kKeyPrefix) + ".profilePathDictionary";
    }
    static std::string ProfileModDateKey() { return std::string(kKeyPrefix) + ".profileModDate"; }
    static std::string ProfileBomTypeKey() { return std::string(kKeyPrefix) + ".profileBomType"; }

    static constexpr uint32_t kBlockSummary = 100;
    static constexpr uint32_t kBlockFileDictionary = 101;
    static constexpr uint32_t kBlockBom = 102;
    // A block beyond this is not read.
    static constexpr uint32_t kMaxBlockBytes = 256u << 20;

    // Class operations, each with a bundler of its own.
    static bool bundlePath(const std::string& source, const std::string& destination,
                           const platform::PlDictionary& options);
    static bool unbundlePath(const std::string& bundle, const std::string& destination,
                             const platform::PlDictionary& options);
    static platform::PlDictionary dictionaryFromBundle(const std::string& bundle);
    static platform::PlDictionary bomFromBundle(const std::string& bundle);

    VProfileBundler() = default;
    explicit VProfileBundler(const platform::PlDictionary& options) { setOptions(options); }
    void setOptions(const platform::PlDictionary& options);
    void setUpdate(bool value) { update = value; }
    const std::string& getDestinationPath() const { return mDestinationPath; }

    bool bundleDirectories(const std::string& folder, const std::string& destination = std::string());
    bool bundleDirectory(const std::string& folder, const std::string& destination = std::string());
    platform::PlDictionary fileDictionaryFromPath(const std::string& path);
    bool writeBundleWithData(const std::string& bundlePath, const std::string& bundleName,
                             const platform::PlDictionary& files, const platform::PlData& compressedArchive);
    bool writeDataBlock(uint32_t type, const platform::PlData& bytes, std::FILE* file);
    bool writeBundle(const platform::PlData& bytes, const std::string& path);

    platform::PlData findDictionary(const std::string& bundle);
    platform::PlData findBomDictionary(const std::string& bundle);
    platform::PlDictionary fileDictionaryFromArchive(const std::string& bundle);
    platform::PlDictionary bomDictionaryFromArchive(const std::string& bundle);

    bool unbundleDirectory(const std::string& bundle, const std::string& destination = std::string());
    void writeFileDictionary(const platform::PlDictionary& files, const std::string& folder);
    std::string listBundleContents(const std::string& bundle);

    bool importProfileBundles(const std::string& folder, const std::string& destination);
    bool importProfileBundle(const std::string& bundle, const std::string& destination);
    bool writeBinaryProfileAt(const std::string& destination, const std::string& key,
                              const platform::PlDictionary& files);
    // A record (class 189) the caller frees with free(); null when the XML
    // under the key is empty or the record cannot be made.
    BlobHeader* buildBlobFromBundleKey(const std::string& key, VProfileXMLPeek& peek,
                                       const platform::PlDictionary& files);

    std::string createDestinationPath(const std::string& destination, const std::string& source);
    static std::string appendNumberToFilename(const std::string& path);
    platform::PlDictionary setModDateToCurrent(const platform::PlDictionary& attributes);
    void log(const std::string& format, const std::string& argument = std::string());

    // The options.
    std::vector<std::string> excludedFileTypes;
    std::string comment;
    std::string user;
    std::string name;
    std::string logFilePath;
    bool verbose = false;
    bool update = false;
    bool nonRecursive = false;
    bool commandLineMode = false;
    bool touch = false;

private:
    platform::PlData findBlock(const std::string& bundle, uint32_t type);
    bool writeItem(const std::string& folder, const std::string& relativePath, const platform::PlData& bytes,
                   const platform::PlDictionary& attributes);
    void message(const char* printFormat, const char* logFormat, const std::string& argument,
                 bool needVerbose);

    std::string mDestinationPath;
};
