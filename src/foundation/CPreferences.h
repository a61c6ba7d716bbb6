#pragma once

#include "foundation/VFSSpec.h"
#include "foundation/VPBFile.h"
#include "foundation/VStr255.h"

#include <cstdint>
#include <memory>

// The console's small record of facts that survive a restart, in the file
// "Sabrel Prefs" beside the "Show Files" folder: 272 bytes, native order.
class CPreferences {
public:
#pragma pack(push, 1)
    struct Record {
        uint32_t version;            // 2
        uint32_t number;             // 9007
        uint32_t code;               // 'full'
        uint32_t consoleRole;        // 'mast', 'slav' or 'OffL'
        unsigned char showName[256]; // Pascal string, up to 254 characters
    };
#pragma pack(pop)
    static_assert(sizeof(Record) == 272, "the preference record is stored byte for byte");

    static constexpr uint32_t kCurrentVersion = 2;
    static constexpr uint32_t kRoleMaster = FourCharCode("mast");
    static constexpr uint32_t kRoleSecondary = FourCharCode("slav");
    static constexpr uint32_t kRoleOffline = FourCharCode("OffL");
    static constexpr uint32_t kDefaultCreator = FourCharCode("SBRL");
    static constexpr uint32_t kFileType = FourCharCode("pref");

    // Both make the file's spec inside the data folder and, when the file is
    // missing, create it with the default record. They throw the file
    // layer's errors (-120 no data folder, -43 the file cannot be made).
    CPreferences();
    CPreferences(uint32_t creator, const unsigned char* name);
    virtual ~CPreferences();
    CPreferences(const CPreferences&) = delete;
    CPreferences& operator=(const CPreferences&) = delete;

    void CreateDefaultPreference();
    // Reads the record over the one in memory (a short file fills only its
    // front). A version-1 record loses its show name and becomes version 2.
    // A show name that could name another folder is dropped with a log line.
    void LoadPreferences();
    // Writes the 272 bytes and cuts the file behind them.
    void SavePreferences();

    Record& GetRecord() {
        return mRecord;
    }
    const Record& GetRecord() const {
        return mRecord;
    }
    uint32_t GetConsoleRole() const {
        return mRecord.consoleRole;
    }
    void SetConsoleRole(uint32_t role) {
        mRecord.consoleRole = role;
    }
    VStr255 GetShowName() const {
        return VStr255(static_cast<const unsigned char*>(mRecord.showName));
    }
    // At most 254 characters are kept.
    void SetShowName(const VString& name);
    const VFSSpec& GetSpec() const {
        return mSpec;
    }

private:
    void Init(const unsigned char* name);
    void FillDefaults();

    Record mRecord{};
    uint32_t mCreator;
    VFSSpec mSpec;
    std::unique_ptr<VPBFile> mFile;
};

// The process-wide record, made by the model task at start.
extern CPreferences* gPrefs;
