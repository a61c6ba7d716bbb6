#pragma once

// Edit blocks between consoles: an operation that must not be disturbed
// announces a block, and while any block is known quitting, changing the show
// file or editing the patch is refused. Blocks of this console are pinged to
// the others; foreign blocks that stop being pinged are dropped.

#include "foundation/TRef.h"

#include <cstdint>
#include <string>
#include <vector>

class VData;

struct MultiConsoleBlockID {
    uint16_t consoleID = 0;
    uint16_t queueID = 0;
    uint16_t blockClass = 0;
    uint16_t blockID = 0;
    bool operator==(const MultiConsoleBlockID&) const = default;
};
static_assert(sizeof(MultiConsoleBlockID) == 8);

// Kept in the list and sent as data in exactly this form, native order.
struct MultiConsoleBlock {
    MultiConsoleBlockID id;
    uint32_t flags = 0;
    char description[64] = {};
    char cancelText[64] = {};
    uint8_t reserved[4] = {};
    uint64_t lastSeen = 0;
    uint32_t cancelItem = 0;
    uint32_t saveItem = 0;
};
static_assert(sizeof(MultiConsoleBlock) == 160);

enum : uint32_t {
    kBlockShowFileChange = 0x10000,
    kBlockQuit = 0x20000,
    kBlockPatchEditing = 0x40000,
};

// Data items of tag 196 that carry blocks.
enum : uint32_t {
    kBlockItemAdd = 30,
    kBlockItemRemove = 31,
    kBlockItemPing = 33,
    kBlockItemResend = 34,
};

class VConsole {
public:
    VConsole() = default;
    VConsole(const VConsole&) = delete;
    VConsole& operator=(const VConsole&) = delete;
    virtual ~VConsole() = default;

    virtual uint16_t GetConsoleID() = 0;
    virtual uint16_t GetPrimaryConsoleID() = 0;
    virtual uint16_t GetThreadQueueID() = 0;

    virtual bool IsQuitBlocked() { return mQuitBlocked; }
    virtual bool IsShowFileChangeBlocked() { return mShowFileChangeBlocked; }
    virtual bool IsPatchEditingBlocked() { return mPatchEditingBlocked; }
    // Posts the block to the model queue; it takes effect when it is stored.
    virtual void AddBlock(uint32_t flags, uint16_t blockClass, uint16_t blockID, const char* description,
                          const char* cancelText, uint32_t saveItem, uint32_t cancelItem);
    virtual void RemoveBlock(uint32_t flags, uint16_t blockClass, uint16_t blockID);
    virtual std::vector<MultiConsoleBlock> GetBlocks() { return mBlocks; }
    virtual void RequestBlockCancel(const MultiConsoleBlockID& id);
    virtual void RequestBlockSave(const MultiConsoleBlockID& id);
    virtual std::string UserBlockDescription(const MultiConsoleBlock& block, bool flag);
    virtual std::string UserBlockIDDescription(const MultiConsoleBlockID& id, bool withPrefix);

    // Data items 30, 31, 33 and 34 of tag 196.
    void HandleBlockData(uint32_t item, TRef<VData*> data);
    void SendBlockPing();
    void BlockAgeCheck();

private:
    MultiConsoleBlock* Find(const MultiConsoleBlockID& id);
    bool Owns(const MultiConsoleBlockID& id) { return id.consoleID == GetConsoleID(); }
    void UpdateBlockStates();
    void StoreBlock(const MultiConsoleBlock& block);
    void RemoveBlockID(const MultiConsoleBlockID& id);
    void ReceivePing(const uint8_t* bytes, uint32_t length);
    void AskOwner(const MultiConsoleBlockID& id);
    void NotifyOwner(const MultiConsoleBlockID& id, bool cancel);

    std::vector<MultiConsoleBlock> mBlocks;
    bool mQuitBlocked = false;
    bool mShowFileChangeBlocked = false;
    bool mPatchEditingBlocked = false;
};
