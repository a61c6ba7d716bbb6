#include "showdata/VShowFileUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/VMsg.h"
#include "runtime/SbCommLink.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbPGlue.h"

namespace {

constexpr uint16_t kShowFileTag = 193;
constexpr uint32_t kItemChanged = 1010;

} // namespace

void VShowFileUtils::SaveShowBlob(const TRef<VBlob*>& blob, bool notifyPrimary) {
    if (!blob || !blob->GetHeader()) return;
    const BlobHeader* h = blob->GetHeader();
    if (notifyPrimary) {
        if (gConsoleID == gPrimaryConsoleID)
            SbPGlue::SendNotification(kModelQueueID, kShowFileTag, kItemChanged, h->index, true);
        else
            SbPGlue::SendNotificationMsg(gPrimaryConsoleID, kModelQueueID, kShowFileTag, kItemChanged,
                                         h->index);
    }
    uint32_t length = h->length;
    if (length < kBlobHeaderSize) return;
    void* copy = std::malloc(length);
    if (!copy) return;
    std::memcpy(copy, h, length);
    SbTaskQueue* model = SbPGlue::IDToQ(kModelQueueID);
    if (!model) {
        std::printf("%s: SaveShowBlob Dumped (modelQ is 0).  Blob Class: %d\n", VCommThreadDebugName(),
                    h->classID);
        std::free(copy);
        return;
    }
    // The model loop finds the copy on its next turn; nobody is woken.
    uintptr_t word1 = (uintptr_t{kQEntryBlob} << 24) | (uintptr_t{blob->flag ? 1u : 0u} << 16) |
                      static_cast<uint16_t>(blob->tag);
    if (!model->Notify({word1, reinterpret_cast<uintptr_t>(copy), 0})) std::free(copy);
}
