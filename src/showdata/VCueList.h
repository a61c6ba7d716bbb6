#pragma once

#include "foundation/TRef.h"
#include "foundation/VBits.h"
#include "foundation/VChannelBits.h"
#include "foundation/VFuncFilter.h"
#include "foundation/VStr255.h"
#include "showdata/VBlob.h"
#include "showdata/VCue.h"
#include "showdata/VShowDataBase.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class VIBufferStream;
class VMsg;
class VProfile;
class VStatusData;

// Notification codes of cue changes.
enum : int16_t {
    kCueNew = 1,
    kCueChanged = 4,
    kCueRenumbered = 8,
    kCueDeleted = 11,
};

// The channels whose data in one cue refer to one preset.
struct VPresetUtilization {
    uint32_t preset = 0;
    VChannelBits channels;
};

// Collects, per preset 1 to 1000, the channels that refer to it.
class VPresetUtilizationBuilder {
public:
    VPresetUtilizationBuilder();
    void Clear();
    // Ignores presets outside 1 to 1000 and channels outside 1 to 2000.
    void Add(uint32_t preset, uint16_t channel);
    // One record per preset referred to, ascending.
    std::vector<VPresetUtilization> GetUtilizations() const;

private:
    std::vector<VChannelBits> sets;
};

// The cues of the show in a table of 10000 slots by cue ID, and what derives
// from them: the order by packed cue number, 1-based positions, the stacks
// and the positions within a stack. The ordered views are rebuilt lazily
// after any change.
class VCueListBase {
public:
    struct CueMapInfo {
        uint32_t cueID = 0;
        uint32_t position = 0;
        uint32_t positionInStack = 0;
    };

    VCueListBase();
    VCueListBase(const VCueListBase&) = delete;
    VCueListBase& operator=(const VCueListBase&) = delete;
    virtual ~VCueListBase();

    // Drops every cue and requests the cue information anew.
    virtual void Initialize();
    virtual uint32_t SanityCheck();
    virtual TRef<VCue*> Next(TRef<VCue*> cue);
    virtual uint32_t NextNumber(uint32_t number);
    virtual uint32_t NextNumberInStack(uint32_t stack, uint32_t number);
    virtual TRef<VCue*> Previous(TRef<VCue*> cue);
    virtual uint32_t GetCuePosition(TRef<VCue*> cue);
    virtual TRef<VCue*> BlockStackStart(TRef<VCue*> cue, bool stopAtSeparator);
    virtual TRef<VCue*> BlockStackEnd(TRef<VCue*> cue, bool stopAtSeparator);
    // Appends the range of cues an event touches.
    virtual void TrackFillAdditions(TRef<VMsg*> event, std::string& text);
    virtual uint32_t GetCueNumberByID(uint16_t id);
    virtual TRef<VCue*> GetCueByID(uint16_t id);
    virtual TRef<VCue*> GetCueByNumber(uint32_t number, bool orNext);
    virtual TRef<VCue*> GetLowerBoundCue(uint32_t number);
    virtual uint32_t GetCueCount();
    virtual uint32_t GetStackCueCount(uint32_t stack);
    virtual TRef<VCue*> GetCueByPosition(uint32_t position);
    virtual TRef<VCue*> GetCueByPositionInStack(uint32_t stack, uint32_t position);
    virtual uint32_t GetPositionInStack(uint32_t stack, uint32_t number);
    // 0 for stack 0, the 1-based rank of a stack present, -1 when absent.
    virtual int32_t GetStackPosition(uint32_t stack);
    // The inverse: 0 for position 0, the n-th stack present for n, -1 beyond
    // the last and for a negative position.
    virtual int32_t GetStackAtPosition(int32_t position);
    // Always empty here.
    virtual void GetCueMask(const void*& mask, uint32_t& length);
    virtual bool IsCueEditEnabled() { return false; }
    virtual void SetCueEditEnabled(bool enabled) = 0;
    virtual TRef<VCue*> NewCue(uint32_t number, uint16_t id);
    virtual uint32_t GetSelectedCue() = 0;
    virtual void NotifyCue(TRef<VCue*> cue, int16_t code) = 0;
    virtual void RequestBlobs(uint16_t classID) = 0;
    virtual void StoreBlob(TRef<VBlob*> blob) = 0;
    virtual void SetLoaded() = 0;
    virtual VProfile* GetProfile(uint8_t deviceType) = 0;
    virtual void RebuildMapping();

    // The cue-data forms (class 198). The stored TD form holds per channel
    // a device type and the profile's TD cue stream; the TIS form a keyed
    // descriptor list per channel; the NS form an archived dictionary. Each
    // conversion answers a new blob, or null for a source without payload
    // or one it cannot read.
    virtual TRef<VBlob*> BuildTISCueDataBlobFromTD(TRef<VBlob*> blob);
    virtual TRef<VBlob*> BuildTDCueDataBlobFromTIS(TRef<VBlob*> blob);
    virtual TRef<VBlob*> BuildNSCueDataBlobFromTD(TRef<VBlob*> blob);
    virtual TRef<VBlob*> BuildTDCueDataBlobFromNS(TRef<VBlob*> blob);
    // The cue number and channels of a TIS blob as log lines.
    virtual void TISBlobToLogText(TRef<VBlob*> blob, std::string& text);
    // One channel's cue stream of `length` bytes into the entry; 0 when the
    // type has no profile, else what the stream decoder answers.
    virtual uint32_t ParseCueStream(VIBufferStream& in, VStatusData& entry, uint8_t deviceType, uint8_t length);
    // The longest time plus delay of one channel record within the filter,
    // in hundredths of a second.
    virtual uint32_t GetChannelMaxTime(uint16_t channel, VIBufferStream& in, VFuncFilter filter, uint8_t deviceType,
                                       uint8_t length);
    // Every preset reference of every channel of a TD blob; a malformed
    // blob marks its cue as bad.
    virtual void GetPresetUtilizations(TRef<VBlob*> blob, VPresetUtilizationBuilder& builder);
    // Reports the cue's maximum time, when it changed, with message 54.
    virtual void SetMaxCueTime(TRef<VBlob*> blob, uint32_t cueNumber);
    // Removes the cue of exactly that number, with an empty annotation stored
    // for it.
    virtual void DeleteCue(uint32_t number);

    // Reads a typed cue number ("[stack-]cue[.hh]"); 0 when invalid.
    static uint32_t ScanForCueNumber(const VString& text);
    static uint32_t ScanForCueNumber(const unsigned char* bytes, size_t length);
    // The whole list as tab-separated text; false when it cannot be written.
    bool ExportToURL(const std::string& path);

    bool IsListLoaded() const { return loaded; }
    VBits& GetBadCueData() { return badCueData; }

protected:
    // Removes the cue in one slot; the cue keeps living while others hold it.
    void RemoveCueAt(uint16_t id);
    TRef<VCue*> CueAtVectorIndex(size_t index) const;

    std::vector<TRef<VCue*>> cues;
    std::map<uint32_t, uint32_t> numberMap;
    std::map<uint32_t, CueMapInfo> infoMap;
    bool mappingDirty = true;
    std::vector<uint32_t> positions;
    std::map<uint32_t, uint32_t> stackMap;
    bool cueEditEnabled = false;
    uint8_t requestByte = 0;
    bool loaded = false;
    VBits badCueData;
};

// The cue list store of the hub: cue information (class 123) and cue
// annotations (class 163). Loading requests the information, whose last blob
// requests the annotations, whose last blob marks the store loaded.
class VCueList : public VCueListBase, public VShowDataBase {
public:
    VCueList();
    ~VCueList() override;

    void RequestBlobs() override;
    void RequestBlobs(uint16_t classID) override;
    bool LoadBlob(TRef<VBlob*> blob) override;
    void SetLoaded() override;
    void SetCueEditEnabled(bool) override {}
    uint32_t GetSelectedCue() override { return 0; }
    void NotifyCue(TRef<VCue*> cue, int16_t code) override;
    void StoreBlob(TRef<VBlob*> blob) override;
    VProfile* GetProfile(uint8_t deviceType) override;
    // Removes the cue without storing an empty annotation: the model show
    // data deletes what belongs to a deleted cue.
    void DeleteCue(uint32_t number) override;

    void HandleCueInfoBlob(TRef<VBlob*> blob);
    void HandleCueAnnotationBlob(TRef<VBlob*> blob);

    // Arriving blobs refused as too short or with an invalid cue number.
    uint32_t GetRefusedBlobCount() const { return refusedBlobs; }

private:
    uint32_t refusedBlobs = 0;
};
