#pragma once

#include "foundation/VFuncFilter.h"
#include "showdata/VBlob.h"
#include "showdata/VShowDataBase.h"

#include <array>
#include <cstdint>

// Cue-stack record: the payload of a class-105 blob, native byte order.
struct CueStackRecord {
    uint32_t flags;
    VFuncFilter filter;
    uint16_t rate;
    uint16_t followTime;
    uint8_t followType;
    uint8_t bumpMode;
    uint8_t priority;
    uint8_t reserved;
};
static_assert(sizeof(CueStackRecord) == 28);

enum : uint32_t {
    kCueStackValid = 0x1,
    kCueStackLoop = 0x2,
    kCueStackIndependent = 0x4,
};

// A counted view of one stack's record inside the store's own blob: edits
// change the stored blob in place until CommitEdit hands it to storage. A
// blob too short for the record, or without its valid bit, reads as the
// defaults and takes no edits.
class VCueStackInfo : public RefCount {
public:
    explicit VCueStackInfo(TRef<VBlob*> blob);
    ~VCueStackInfo() override;

    bool IsStackValid() const;
    bool GetLoop() const;
    bool GetIndependent() const;
    VFuncFilter GetFF() const;
    uint16_t GetRate() const;
    uint16_t GetFollowTime() const;
    uint8_t GetFollowType() const;
    uint8_t GetBumpMode() const;
    uint8_t GetPriority() const;

    void SetLoop(bool loop);
    void SetIndependent(bool independent);
    void SetFF(VFuncFilter filter);
    // 0 is stored as 1, anything above 999 as 999.
    void SetRate(unsigned short rate);
    void SetFollowTime(unsigned short time);
    void SetFollowType(unsigned char type);
    void SetBumpMode(unsigned char mode);
    // At most 10.
    void SetPriority(unsigned char priority);
    void CommitEdit();

    TRef<VBlob*> GetBlob() const { return blob; }

private:
    CueStackRecord* Record() const;
    TRef<VBlob*> blob;
};

// Cue stacks, class 105: one blob per stack 1 to 1000.
class VCueStackData : public VShowDataBase {
public:
    static constexpr uint32_t kStackCount = 1000;
    static constexpr uint32_t kMinUsableLength = 52;

    VCueStackData();
    ~VCueStackData() override;

    void RequestBlobs() override;
    bool LoadBlob(TRef<VBlob*> blob) override;
    virtual TRef<VCueStackInfo*> GetCueStackInfo(unsigned int index);
    // The lowest stack above `after` that holds a blob; 0 when none.
    virtual unsigned int NextStackID(unsigned int after);
    virtual TRef<VBlob*> GetBlob(unsigned int index);

private:
    std::array<TRef<VBlob*>, kStackCount> slots;
};
