#pragma once

#include "showdata/VLabel.h"
#include "showdata/VShowDataBase.h"

class VMsg;

// The hub's label store: the labels of every labelled class, taken as label
// blobs arrive, reported to the hub as label changes, with default labels
// filled in through label events. It never reports itself loaded.
class VConsoleLabel : public VLabel, public VShowDataBase {
public:
    VConsoleLabel();
    ~VConsoleLabel() override;

    using VShowDataBase::NotifyChange;
    uint32_t SanityCheck() override;
    void NotifyChange(uint16_t classID, uint16_t kind, uint16_t first, uint16_t last) override;

    bool LoadBlob(TRef<VBlob*> blob) override;
    // Sends the default label of an item whose label is empty.
    virtual void SetDefaultLabelIfNeeded(uint16_t classID, uint16_t kind, uint32_t index);
    // The label event that sets the text; the label itself changes when the
    // event comes back to the model.
    virtual void SendEvent(const VStr255& text, uint16_t classID, uint16_t kind, uint32_t index, bool flag);
    virtual void SendDefaultEvent(uint16_t classID, uint16_t kind, uint32_t index, bool flag);
    // Asks for the label blobs of every labelled class; the loaded state
    // stays as it is.
    void RequestBlobs() override;
};

// Edits the labels of a label store in place and saves the touched blobs
// through the show-data saving path.
class VConsoleLabelServer : public RefCount {
public:
    explicit VConsoleLabelServer(VLabel* store);
    ~VConsoleLabelServer() override;

    virtual void SaveLabel(const VStr255& text, uint16_t classID, uint16_t kind, uint32_t index, bool save);
    // Message 186: u16 class, u16, u32 target item, u32 source item; sub-ID
    // 0x08 copy, 0x10 move, 0x20 only onto an empty or default label.
    virtual void CopyMoveLabel(TRef<VMsg*> msg, bool save);
    virtual void SetLabel(const VStr255& text, uint16_t classID, uint16_t kind, uint32_t index);
    virtual void SetLabel(const VStr255& text, uint16_t classID, uint32_t item);
    virtual void SetBankLabel(const VStr255& text, uint16_t classID, uint32_t bank);
    virtual void SetPageLabel(const VStr255& text, uint16_t classID, uint32_t page);
    virtual void SaveShowLabels(bool onlyChanged);
    virtual void SaveShowClassLabels(uint16_t classID, bool onlyChanged);
    virtual void SaveShowLabelBlob(uint16_t classID, uint16_t kind, uint32_t index);

    // The stored blob to edit, made and given to the store when missing.
    TRef<VBlob*> CreateLabelBlob(int16_t classID, int16_t index);

    VLabel* GetStore() const { return store; }

private:
    VLabel* store;
};

// Sub-ID bits of the copy and move message.
enum : uint8_t {
    kLabelCopyBit = 0x08,
    kLabelMoveBit = 0x10,
    kLabelOnlyDefaultBit = 0x20,
};
