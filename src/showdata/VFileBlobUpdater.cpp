#include "showdata/VFileBlobUpdater.h"

#include <cstdlib>
#include <cstring>

#include "foundation/VDateTime.h"
#include "foundation/VEventUtil.h"
#include "foundation/VLog.h"

VFileBlobUpdater* VFileBlobUpdater::sUpdater[VFileBlobUpdater::kClassCount];
uint16_t VFileBlobUpdater::sVersions[VFileBlobUpdater::kClassCount];
bool VFileBlobUpdater::sUpdateInit = false;

namespace {

uint16_t Swap16(uint16_t v) {
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}
uint32_t Swap32(uint32_t v) {
    return __builtin_bswap32(v);
}

uint16_t ReadBE16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// The sum the older console took over its own, big-endian, words.
uint16_t BigEndianCheckSum(const uint8_t* record, uint32_t length) {
    uint32_t words = length / 2;
    uint16_t sum = 0;
    for (uint32_t i = 1; i + 1 < words; ++i) sum = static_cast<uint16_t>(sum + ReadBE16(record + 2 * i));
    return sum;
}

BlobHeader* Drop(BlobHeader* record) {
    std::free(record);
    return nullptr;
}

} // namespace

void VFileBlobUpdater::Setup() {
    if (sUpdateInit) return;
    for (int i = 0; i < kClassCount; ++i) {
        sUpdater[i] = nullptr;
        sVersions[i] = 0;
    }
    sUpdateInit = true;
}

VFileBlobUpdater::VFileBlobUpdater(uint16_t classID_, uint16_t version) : classID(classID_) {
    Setup();
    if (classID < kClassCount) {
        sUpdater[classID] = this;
        sVersions[classID] = version;
    }
}

VFileBlobUpdater::~VFileBlobUpdater() {
    if (classID < kClassCount && sUpdater[classID] == this) {
        sUpdater[classID] = nullptr;
        sVersions[classID] = 0;
    }
}

VFileBlobUpdater* VFileBlobUpdater::GetUpdater(uint16_t cls) {
    Setup();
    return cls < kClassCount ? sUpdater[cls] : nullptr;
}

uint16_t VFileBlobUpdater::GetVersion(uint16_t cls) {
    Setup();
    return cls < kClassCount ? sVersions[cls] : 0;
}

BlobHeader* VFileBlobUpdater::DoShowBlobUpdate(BlobHeader* record, const VShowFileVersionSource*) {
    return record;
}

BlobHeader* VFileBlobUpdater::DoShowBlobSwap(BlobHeader* record, const VShowFileVersionSource*) {
    if (!record) return nullptr;
    VLog::LogFmt(0, "--- Missing Blob Swapper. Class: %s",
                 VEventUtil::Instance()->ClassToString(record->classID));
    return Drop(record);
}

void VFileBlobUpdater::SwapHeader(BlobHeader* r) {
    if (!r) return;
    r->checkSum = Swap16(r->checkSum);
    r->classID = Swap16(r->classID);
    r->subClassID = Swap16(r->subClassID);
    r->stampSequence = Swap16(r->stampSequence);
    r->stampSeconds =
        static_cast<uint32_t>(V1904To2001DateTime(static_cast<int>(Swap32(r->stampSeconds)), true));
    r->version = Swap16(r->version);
    r->consoleID = Swap16(r->consoleID);
    r->index = Swap32(r->index);
    r->length = Swap32(r->length);
}

void VFileBlobUpdater::LabelBlobToNative(BlobHeader* r) {
    if (!r || r->index != 1 || r->length < kBlobHeaderSize + 2) return;
    auto* word = reinterpret_cast<uint16_t*>(r + 1);
    *word = Swap16(*word);
}

BlobHeader* VFileBlobUpdater::ShowBlobToNative(BlobHeader* r, const VShowFileVersionSource* file,
                                               uint32_t size) {
    if (!r) return nullptr;
    if (size < kBlobHeaderSize) {
        VLog::LogFmt(0, "--- Blob record refused: %u bytes hold no header", size);
        return Drop(r);
    }
    if (r->version < 256) {
        if (r->length < kBlobHeaderSize || r->length > size) {
            VLog::LogFmt(0, "--- Blob record refused: length %u outside the %u bytes read. Class: %s",
                         r->length, size, VEventUtil::Instance()->ClassToString(r->classID));
            return Drop(r);
        }
        return r;
    }
    uint32_t length = Swap32(r->length);
    if (length < kBlobHeaderSize || length > size) {
        VLog::LogFmt(0, "--- Big-endian blob record refused: length %u outside the %u bytes read", length,
                     size);
        return Drop(r);
    }
    // The older console's checksum covers its own byte order and its 1904
    // stamp, so it cannot survive the conversion. It is checked here first and
    // taken anew afterwards; a record that fails the check keeps the stale sum
    // and is refused as damaged by whoever checks it next.
    bool stamped = r->checkSum != 0 || r->stampSequence != 0 || r->stampSeconds != 0 || r->consoleID != 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(r);
    bool sound = !stamped || BigEndianCheckSum(bytes, length) == ReadBE16(bytes);

    SwapHeader(r);
    uint16_t cls = r->classID;
    if (r->subClassID == 220) {
        LabelBlobToNative(r);
    } else if (VFileBlobUpdater* u = GetUpdater(cls)) {
        r = u->DoShowBlobSwap(r, file);
    } else {
        VLog::LogFmt(0, "--- Missing Blob Swapper. Class: %s", VEventUtil::Instance()->ClassToString(cls));
        return Drop(r);
    }
    if (!r) return nullptr;
    if (!sound)
        VLog::LogFmt(0, "--- Big-endian blob record fails its checksum. Class: %s Index: %u",
                     VEventUtil::Instance()->ClassToString(cls), r->index);
    else if (stamped)
        r->checkSum = VBlob::ComputeCheckSum(r);
    return r;
}

BlobHeader* VFileBlobUpdater::UpdateBlob(BlobHeader* r, const VShowFileVersionSource* file, uint32_t size) {
    if (!r) return nullptr;
    r = ShowBlobToNative(r, file, size);
    if (!r) return nullptr;
    uint16_t cls = r->classID;
    VFileBlobUpdater* u = GetUpdater(cls);
    if (!u || r->length <= kBlobHeaderSize) return r;
    uint32_t dataVersion = file ? file->GetDataVersion() : 0;
    if (r->version != sVersions[cls] || dataVersion != kCurrentDataVersion)
        return u->DoShowBlobUpdate(r, file);
    return r;
}
