#pragma once
// The servers' content convention: every media file, model, effect, script
// and settings file below a server's root folder gets a media number from
// its own name and its folder's name, and a class of content from its
// extension; the scan walks the root's folders and numbers what it finds.
// This program does not scan (the servers scan their own folders); the
// convention is kept here for tools that work on a server's folder. Main
// thread only.

#include "platform/foundation/Foundation.h"

#include <cstdint>
#include <string>
#include <vector>

class pexaMediaFileRef;
using pexaMediaFileRefPtr = platform::PlRef<pexaMediaFileRef>;

inline constexpr uint32_t kNoMediaNumber = 0xDEADBEEF;

class pexaMediaFileRef final : public platform::PlBase {
public:
    static pexaMediaFileRefPtr pexaMediaFileRefWithPath(const std::string& path, int phase, bool isFolder);

    // Negative, 0 or positive; equal numbers mark both references (or collect
    // the other as a duplicate when the paths are the same).
    int compareMediaNumbers(pexaMediaFileRef& other);
    std::string description() const override;

    std::string path;
    std::string file;   // empty for a folder
    std::string parent; // the folder's name
    bool numValid = false;
    bool parentValid = false;
    bool conflict = false;
    int phase = 0;
    uint32_t medianum = 0;
    uint32_t fourCC = 0;
    int type = 0; // 0 folder, -1 an extension not in the table
    int folderIndex = 0;
    bool isFolder = false;
};

struct ParsedFolderName {
    bool valid = false;
    int folder = 0;
    int group = 0;
};
ParsedFolderName scanParentName(const std::string& name);
// The extension as its four-character code (underscores skipped, letters
// lowered, blanks after) and the content type it stands for.
uint32_t MediaExtensionCode(const std::string& extension);
int MediaTypeForCode(uint32_t code);

struct MediaScanReport {
    std::string path;
    std::string kind; // "error", "warning" or "info"
    std::string text;
    std::string resolved;
};

class PexaMediaScan {
public:
    // Every reference found below the root, numbered and sorted; none
    // without a root folder.
    static std::vector<pexaMediaFileRefPtr> rawMediaScan(bool fromBundle);
    // Alias mode 0: links among the top entries resolved, 1 everywhere, 2 nowhere.
    static void scanDirectory(std::vector<pexaMediaFileRefPtr>& result, const std::string& folder, int phase,
                              int aliasMode);
    static void setMediaScanProduct(int) {}
    static const std::vector<MediaScanReport>& mediaScanErrors();
    static const std::vector<std::string>& mediaScanFolders();
    static void addError(const std::string& text, const std::string& path);
    static void addWarning(const std::string& text, const std::string& path);
    static void addAliasResult(const std::string& text, const std::string& path, const std::string& resolved);
    static std::string mediaInfoPath();
    static std::string modelInfoPath();
    static void resetForTesting();

    // The number a reference ends with, from its type and phase.
    static uint32_t finalNumber(const pexaMediaFileRef& ref);
};
