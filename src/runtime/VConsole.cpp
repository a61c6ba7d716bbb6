#include "runtime/VConsole.h"

#include "foundation/VData.h"
#include "runtime/SbPGlue.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kAddrOtherConsoles = 0xFFFD;
constexpr uint16_t kConsoleTag = 196;
constexpr uint64_t kForeignBlockAgeMs = 5000;

void CopyText(char (&dest)[64], const char* src) {
    std::memset(dest, 0, sizeof(dest));
    if (src != nullptr) std::memcpy(dest, src, strnlen(src, sizeof(dest)));
}

std::string BlockText(const char (&text)[64]) {
    return std::string(text, strnlen(text, sizeof(text)));
}

} // namespace

MultiConsoleBlock* VConsole::Find(const MultiConsoleBlockID& id) {
    for (auto& b : mBlocks)
        if (b.id == id) return &b;
    return nullptr;
}

void VConsole::UpdateBlockStates() {
    mQuitBlocked = mShowFileChangeBlocked = mPatchEditingBlocked = false;
    for (const auto& b : mBlocks) {
        mShowFileChangeBlocked |= (b.flags & kBlockShowFileChange) != 0;
        mQuitBlocked |= (b.flags & kBlockQuit) != 0;
        mPatchEditingBlocked |= (b.flags & kBlockPatchEditing) != 0;
    }
}

void VConsole::AddBlock(uint32_t flags, uint16_t blockClass, uint16_t blockID, const char* description,
                        const char* cancelText, uint32_t saveItem, uint32_t cancelItem) {
    MultiConsoleBlock block;
    block.id = {GetConsoleID(), GetThreadQueueID(), blockClass, blockID};
    block.flags = flags;
    CopyText(block.description, description);
    CopyText(block.cancelText, cancelText);
    block.saveItem = saveItem;
    block.cancelItem = cancelItem;
    SbPGlue::SendData(kModelQueueID, kConsoleTag, kBlockItemAdd, &block, sizeof(block), false);
}

void VConsole::RemoveBlock(uint32_t, uint16_t blockClass, uint16_t blockID) {
    MultiConsoleBlockID id{GetConsoleID(), GetThreadQueueID(), blockClass, blockID};
    SbPGlue::SendData(kModelQueueID, kConsoleTag, kBlockItemRemove, &id, sizeof(id), false);
}

void VConsole::HandleBlockData(uint32_t item, TRef<VData*> data) {
    if (!data) return;
    const uint8_t* bytes = data->GetBytes();
    uint32_t length = data->GetLength();
    if (bytes == nullptr) return;
    switch (item) {
    case kBlockItemAdd: {
        if (length != sizeof(MultiConsoleBlock)) return;
        MultiConsoleBlock block;
        std::memcpy(&block, bytes, sizeof(block));
        StoreBlock(block);
        return;
    }
    case kBlockItemRemove: {
        if (length != sizeof(MultiConsoleBlockID)) return;
        MultiConsoleBlockID id;
        std::memcpy(&id, bytes, sizeof(id));
        RemoveBlockID(id);
        return;
    }
    case kBlockItemPing:
        ReceivePing(bytes, length);
        return;
    case kBlockItemResend: {
        if (length != sizeof(MultiConsoleBlockID)) return;
        MultiConsoleBlockID id;
        std::memcpy(&id, bytes, sizeof(id));
        if (MultiConsoleBlock* b = Find(id))
            SbPGlue::SendDataMsg(kAddrOtherConsoles, kModelQueueID, kConsoleTag, kBlockItemAdd, b,
                                 sizeof(*b));
        return;
    }
    default:
        return;
    }
}

void VConsole::StoreBlock(const MultiConsoleBlock& incoming) {
    MultiConsoleBlock block = incoming;
    block.lastSeen = SbPGlue::GetMilliS();
    if (MultiConsoleBlock* known = Find(block.id))
        *known = block;
    else
        mBlocks.push_back(block);
    UpdateBlockStates();
    if (GetThreadQueueID() != kModelQueueID) return;
    if (Owns(block.id))
        SbPGlue::SendDataMsg(kAddrOtherConsoles, kModelQueueID, kConsoleTag, kBlockItemAdd, &block,
                             sizeof(block));
    SbPGlue::SendData(kMainThreadQueueID, kConsoleTag, kBlockItemAdd, &block, sizeof(block), false);
}

void VConsole::RemoveBlockID(const MultiConsoleBlockID& id) {
    auto it = std::find_if(mBlocks.begin(), mBlocks.end(), [&](const auto& b) { return b.id == id; });
    if (it == mBlocks.end()) return;
    mBlocks.erase(it);
    UpdateBlockStates();
    if (Owns(id))
        SbPGlue::SendDataMsg(kAddrOtherConsoles, kModelQueueID, kConsoleTag, kBlockItemRemove, &id,
                             sizeof(id));
    SbPGlue::SendData(kMainThreadQueueID, kConsoleTag, kBlockItemRemove, &id, sizeof(id), false);
}

void VConsole::SendBlockPing() {
    if (mBlocks.empty() || GetThreadQueueID() != kModelQueueID) return;
    std::vector<MultiConsoleBlockID> ids;
    for (const auto& b : mBlocks)
        if (Owns(b.id)) ids.push_back(b.id);
    if (ids.empty()) return;
    std::vector<uint8_t> bytes(ids.size() * sizeof(MultiConsoleBlockID) + sizeof(uint16_t), 0);
    std::memcpy(bytes.data(), ids.data(), ids.size() * sizeof(MultiConsoleBlockID));
    SbPGlue::SendDataMsg(kAddrOtherConsoles, kModelQueueID, kConsoleTag, kBlockItemPing, bytes.data(),
                         static_cast<uint32_t>(bytes.size()));
}

void VConsole::ReceivePing(const uint8_t* bytes, uint32_t length) {
    uint64_t now = SbPGlue::GetMilliS();
    for (uint32_t at = 0; at + sizeof(uint16_t) <= length; at += sizeof(MultiConsoleBlockID)) {
        uint16_t console;
        std::memcpy(&console, bytes + at, sizeof(console));
        if (console == 0 || at + sizeof(MultiConsoleBlockID) > length) return;
        MultiConsoleBlockID id;
        std::memcpy(&id, bytes + at, sizeof(id));
        if (MultiConsoleBlock* b = Find(id))
            b->lastSeen = now;
        else
            AskOwner(id);
    }
}

void VConsole::AskOwner(const MultiConsoleBlockID& id) {
    SbPGlue::SendDataMsg(id.consoleID, kModelQueueID, kConsoleTag, kBlockItemResend, &id, sizeof(id));
}

void VConsole::BlockAgeCheck() {
    uint64_t now = SbPGlue::GetMilliS();
    for (auto it = mBlocks.begin(); it != mBlocks.end(); ++it) {
        if (Owns(it->id) || now < it->lastSeen + kForeignBlockAgeMs) continue;
        MultiConsoleBlockID id = it->id;
        AskOwner(id);
        mBlocks.erase(it);
        SbPGlue::SendData(kMainThreadQueueID, kConsoleTag, kBlockItemRemove, &id, sizeof(id), false);
        UpdateBlockStates();
        return;
    }
}

void VConsole::NotifyOwner(const MultiConsoleBlockID& id, bool cancel) {
    MultiConsoleBlock* b = Find(id);
    if (b == nullptr) return;
    uint32_t item = cancel ? b->cancelItem : b->saveItem;
    auto queue = static_cast<uint8_t>(b->id.queueID & 0xFF);
    if (Owns(b->id))
        SbPGlue::SendNotification(queue, b->id.blockClass, item, 0, false);
    else
        SbPGlue::SendNotificationMsg(b->id.consoleID, queue, b->id.blockClass, item, 0);
}

void VConsole::RequestBlockCancel(const MultiConsoleBlockID& id) {
    NotifyOwner(id, true);
}

void VConsole::RequestBlockSave(const MultiConsoleBlockID& id) {
    NotifyOwner(id, false);
}

std::string VConsole::UserBlockIDDescription(const MultiConsoleBlockID& id, bool withPrefix) {
    std::string text;
    if (withPrefix) text += " Block ID ";
    if (id.consoleID == GetConsoleID()) text += " This";
    text += id.consoleID == GetPrimaryConsoleID() ? " Primary Console " : " Secondary Console ";
    text += std::to_string(static_cast<int>(GetConsoleID()) - 9000);
    text += " class " + std::to_string(id.blockClass) + " id " + std::to_string(id.blockID);
    return text;
}

std::string VConsole::UserBlockDescription(const MultiConsoleBlock& block, bool) {
    std::string text;
    if (block.id.consoleID == GetConsoleID()) text += " This";
    text += block.id.consoleID == GetPrimaryConsoleID() ? " Primary Console " : " Secondary Console ";
    text +=
        " #: " + std::to_string(static_cast<int>(GetConsoleID()) - 9000) + " " + BlockText(block.description);
    return text;
}
