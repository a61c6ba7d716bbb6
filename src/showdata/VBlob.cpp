#include "showdata/VBlob.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/VData.h"
#include "foundation/VDateTime.h"
#include "foundation/VEventUtil.h"
#include "foundation/VLog.h"
#include "foundation/VMacLog.h"
#include "foundation/VMsg.h"
#include "platform/text/AbsoluteTime.h"

namespace {

// The last stamp taken, shared by every record of the process.
int32_t oldSeconds = 0;
uint16_t oldSequence = 0;

VBlob::AbsoluteTimeFn sAbsoluteTime = nullptr;

bool HasStamp(const BlobHeader* h) {
    return h->checkSum != 0 || h->stampSequence != 0 || h->stampSeconds != 0 || h->consoleID != 0;
}

const char kHex[] = "0123456789ABCDEF";

void PutHex(char*& p, uint32_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) *p++ = kHex[(value >> (4 * i)) & 0xF];
}

void AppendF(std::string& out, const char* fmt, auto... args) {
    char buf[160];
    int n = std::snprintf(buf, sizeof buf, fmt, args...);
    if (n > 0) out.append(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

} // namespace

void VBlob::InstallHooks() {
    SbQueueBlob::InstallMaker([](void* record, short queueTag, bool queueFlag) -> SbQueueBlob* {
        return new VBlob(static_cast<BlobHeader*>(record), queueTag, queueFlag);
    });
    VMacLog::InstallBlobDumper([](const void* record, int lineCount) {
        std::vector<std::string> lines;
        std::string text = Dump(static_cast<const BlobHeader*>(record),
                                static_cast<uint16_t>(std::clamp(lineCount, 0, 0xFFFF)));
        size_t start = 0;
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
            lines.push_back(text.substr(start, at - start));
            start = at + 1;
        }
        lines.push_back(text.substr(start));
        return lines;
    });
}

void VBlob::SetAbsoluteTimeSource(AbsoluteTimeFn fn) {
    sAbsoluteTime = fn;
}

double VBlob::CurrentAbsoluteTime() {
    return sAbsoluteTime ? sAbsoluteTime() : platform::AbsoluteTimeGetCurrent();
}

// A stamped record of the given header fields; the payload is copied from
// the bytes given, or zeroed without them, so that no leftovers of the
// allocator enter the checksum.
BlobHeader* VBlob::NewRecord(const void* payload, uint32_t payloadLength, uint16_t classID,
                             uint16_t subClassID, uint32_t index, uint16_t version) {
    if (payloadLength > UINT32_MAX - kBlobHeaderSize) return nullptr;
    auto* h = static_cast<BlobHeader*>(std::malloc(payloadLength + kBlobHeaderSize));
    if (!h) return nullptr;
    *h = BlobHeader{0, classID, subClassID, 0, 0, version, 0, index, payloadLength + kBlobHeaderSize};
    if (payloadLength) {
        if (payload)
            std::memcpy(h + 1, payload, payloadLength);
        else
            std::memset(h + 1, 0, payloadLength);
    }
    SetTimeStamp(h);
    return h;
}

VBlob::VBlob(BlobHeader* record, int16_t tag_, bool flag_) : tag(tag_), flag(flag_), header(record) {}

VBlob::VBlob(uint16_t classID, uint16_t subClassID, uint32_t index, uint16_t version, uint32_t payloadLength,
             int16_t tag_, bool flag_)
    : tag(tag_), flag(flag_), header(NewRecord(nullptr, payloadLength, classID, subClassID, index, version)) {
}

VBlob::VBlob(const void* payload, uint32_t payloadLength, uint16_t classID, uint16_t subClassID,
             uint32_t index, uint16_t version, int16_t tag_, bool flag_)
    : tag(tag_), flag(flag_), header(NewRecord(payload, payloadLength, classID, subClassID, index, version)) {
}

VBlob::VBlob(const TRef<VData*>& data) {
    if (!data) return;
    const unsigned int* buffer = data->GetBuffer();
    if (!buffer) return;
    uint32_t count = buffer[0];
    // The record's own length decides how much later code reads; a buffer
    // that does not hold all of it is refused rather than read past.
    if (count < kBlobHeaderSize) {
        VLog::Log(0,
                  "• VBlob from data: record shorter than its header. Bytes:", static_cast<int32_t>(count));
        return;
    }
    BlobHeader probe;
    std::memcpy(&probe, buffer + 1, sizeof probe);
    if (probe.length < kBlobHeaderSize || probe.length > count) {
        VLog::LogFmt(0, "• VBlob from data: record length %u does not fit the %u bytes given", probe.length,
                     count);
        return;
    }
    header = static_cast<BlobHeader*>(std::malloc(count));
    if (!header) return;
    std::memcpy(header, buffer + 1, count);
    SetTimeStamp(header);
}

VBlob::~VBlob() {
    std::free(header);
}

void VBlob::DecRefCount() {
    if (--refCount <= 0) delete this;
}

void* VBlob::GetDataPtr() const {
    if (!header || header->length <= kBlobHeaderSize) return nullptr;
    return header + 1;
}

uint32_t VBlob::GetDataLength() const {
    if (!header || header->length < kBlobHeaderSize) return 0;
    return header->length - kBlobHeaderSize;
}

bool VBlob::IsEmtpy() const {
    return !header || header->length < kBlobHeaderSize + 1;
}

void VBlob::SetClassID(uint16_t v) {
    if (header) header->classID = v;
}
void VBlob::SetSubClassID(uint16_t v) {
    if (header) header->subClassID = v;
}
void VBlob::SetVersion(uint16_t v) {
    if (header) header->version = v;
}
void VBlob::SetIndex(uint32_t v) {
    if (header) header->index = v;
}

BlobTimeStamp VBlob::GetTimeStamp() const {
    BlobTimeStamp s;
    GetTimeStamp(s);
    return s;
}

void VBlob::GetTimeStamp(BlobTimeStamp& s) const {
    if (!header) {
        s = BlobTimeStamp{};
        return;
    }
    s.checkSum = header->checkSum;
    s.sequence = header->stampSequence;
    s.seconds = header->stampSeconds;
    s.consoleID = header->consoleID;
}

uint16_t VBlob::ComputeCheckSum(const BlobHeader* h) {
    if (!h) return 0;
    uint32_t length = h->length;
    if (length < 6) return 0;
    // Word 0 is the checksum itself and the last whole word stays out: stored
    // files and other consoles were summed over exactly this range.
    uint32_t words = length / 2;
    const auto* w = reinterpret_cast<const uint16_t*>(h);
    uint16_t sum = 0;
    for (uint32_t i = 1; i + 1 < words; ++i) sum = static_cast<uint16_t>(sum + w[i]);
    return sum;
}

namespace {

void TakeStamp(uint16_t& sequence, uint32_t& seconds) {
    double now = VBlob::CurrentAbsoluteTime();
    auto s = static_cast<int32_t>(now); // truncation toward zero
    sequence = (s == oldSeconds) ? static_cast<uint16_t>(oldSequence + 1) : 0;
    oldSequence = sequence;
    oldSeconds = s;
    seconds = static_cast<uint32_t>(s);
}

} // namespace

void VBlob::SetTimeStamp(BlobHeader* h) {
    if (!h) return;
    uint16_t sequence;
    uint32_t seconds;
    TakeStamp(sequence, seconds);
    h->stampSequence = sequence;
    h->stampSeconds = seconds;
    h->consoleID = gConsoleID;
    h->checkSum = ComputeCheckSum(h);
}

void VBlob::CreateNowStamp(BlobTimeStamp& stamp) {
    TakeStamp(stamp.sequence, stamp.seconds);
    stamp.consoleID = gConsoleID;
    stamp.checkSum = 0;
}

bool VBlob::AreStampsEqual(const BlobHeader* a, const BlobHeader* b) {
    if (!a || !b) return a == b;
    return a->checkSum == b->checkSum && a->consoleID == b->consoleID &&
           a->stampSequence == b->stampSequence && a->stampSeconds == b->stampSeconds;
}

bool VBlob::IsBlobStale(const TRef<VBlob*>& incoming) const {
    if (!incoming) return true;
    const BlobHeader* in = incoming->header;
    const BlobHeader* st = header;
    if (!in || !st) return false;
    if (st->classID != in->classID || st->subClassID != in->subClassID || st->version != in->version ||
        st->index != in->index)
        return false;
    if (st->stampSeconds == 0 || st->consoleID != in->consoleID) return false;
    if (st->stampSeconds > in->stampSeconds) return st->stampSeconds - in->stampSeconds <= 60;
    return st->stampSeconds == in->stampSeconds && st->stampSequence > in->stampSequence;
}

bool VBlob::ComparePayload(const BlobHeader* other) const {
    if (!header || !other) return false;
    if (header->length != other->length) return false;
    if (header->length <= kBlobHeaderSize) return true;
    return std::memcmp(header + 1, other + 1, header->length - kBlobHeaderSize) == 0;
}

uint32_t VBlob::Sanity(const BlobHeader* h, uint16_t classID, uint16_t subClassID, uint32_t index,
                       uint32_t maxLength) {
    if (maxLength != 0 && maxLength < kBlobHeaderSize) {
        VLog::Log(0, "• Blob Sanity. Fatal Header Error 1");
        return kFatalHeader;
    }
    if (!h || h->length < kBlobHeaderSize) {
        VLog::Log(0, "• Blob Sanity. Fatal Header Error 2");
        return kFatalHeader;
    }
    uint32_t result = 0;
    if (h->classID != classID) result |= kWrongClass;
    if (h->subClassID != subClassID) result |= kWrongSubClass;
    if (index != 0 && h->index != index) result |= kWrongIndex;
    if (maxLength != 0 && h->length > maxLength) {
        VLog::Log(0, "• Blob Sanity. Fatal Length Error 1");
        return result | kTooLong;
    }
    if (HasStamp(h) && ComputeCheckSum(h) != h->checkSum) result |= kBadCheckSum;
    if (result != 0) VLog::Log(0, "x• Blob Sanity.  Code: ", static_cast<int32_t>(result));
    return result;
}

uint32_t VBlob::Sanity(const TRef<VBlob*>& blob, uint16_t classID, uint16_t subClassID, uint32_t index,
                       uint32_t maxLength) {
    if (!blob) return 0;
    if (!blob->header) {
        VLog::Log(0, "• Blob Sanity. Zero Data Ptr");
        return 1;
    }
    return Sanity(blob->header, classID, subClassID, index, maxLength);
}

TRef<VBlob*> VBlob::Clone(uint32_t index) const {
    if (!header || header->length < kBlobHeaderSize) return TRef<VBlob*>();
    auto* copy = static_cast<BlobHeader*>(std::malloc(header->length));
    if (!copy) return TRef<VBlob*>();
    std::memcpy(copy, header, header->length);
    if (index != 0) {
        copy->index = index;
        SetTimeStamp(copy);
    }
    return TRef<VBlob*>(new VBlob(copy, 0, false));
}

std::string VBlob::Dump(uint16_t lineLimit) const {
    return Dump(header, lineLimit);
}

std::string VBlob::Dump(const BlobHeader* h, uint16_t lineLimit) {
    std::string out;
    if (!h) return out;
    AppendF(out, "Blob for: %s ", VEventUtil::Instance()->ClassToString(h->classID));
    switch (h->subClassID) {
    case 0:
        break;
    case 1:
        out += "(Edit) ";
        break;
    case 220:
        out += "Labels ";
        break;
    default:
        AppendF(out, "Unknown/Invalid SubID: %i ", static_cast<int>(h->subClassID));
        break;
    }
    char when[32] = {};
    VTimeToText(static_cast<int>(h->stampSeconds), when);
    int console = h->consoleID > 9000 ? h->consoleID - 9000 : h->consoleID;
    AppendF(out, "time: %s Console: %d Seq: %d ", when, console, static_cast<int>(h->stampSequence));
    AppendF(out, "Index: %d Version: %d  Length: %d ", static_cast<int>(h->index),
            static_cast<int>(h->version), static_cast<int>(h->length));

    if (h->length <= kBlobHeaderSize || lineLimit == 0) return out;
    const auto* payload = reinterpret_cast<const uint8_t*>(h + 1);
    uint32_t size = h->length - kBlobHeaderSize;
    uint32_t pos = 0;
    for (uint16_t line = 0; line < lineLimit && pos < size; ++line) {
        AppendF(out, "\n  %06X -", pos);
        for (int item = 0; item < 16 && pos < size; ++item) {
            if (size - pos >= 2) {
                uint16_t word;
                std::memcpy(&word, payload + pos, 2);
                AppendF(out, " %04X", word);
                pos += 2;
            } else {
                AppendF(out, " %02X", payload[pos]);
                pos += 1;
            }
        }
    }
    if (pos < size) out += "...";
    return out;
}

void VBlob::Dump(char* buffer, unsigned int size, bool full) {
    Dump(header, buffer, size, full);
}

void VBlob::Dump(const BlobHeader* h, char* buffer, unsigned int size, bool full) {
    if (!buffer || size == 0) return;
    if (size <= 25 || !h) {
        buffer[0] = 0;
        return;
    }
    char* p = buffer;
    for (uint32_t v : {uint32_t(h->classID), uint32_t(h->subClassID), uint32_t(h->version), h->index & 0xFFFF,
                       h->length & 0xFFFF}) {
        PutHex(p, v, 4);
        *p++ = ' ';
    }
    if (full && size - 25 >= 20) {
        PutHex(p, h->checkSum, 4);
        *p++ = ' ';
        PutHex(p, h->stampSequence, 4);
        *p++ = ' ';
        PutHex(p, h->stampSeconds, 8);
        *p++ = ' ';
    }
    const auto* payload = reinterpret_cast<const uint8_t*>(h + 1);
    uint32_t payloadSize = h->length > kBlobHeaderSize ? h->length - kBlobHeaderSize : 0;
    for (uint32_t i = 0; i < payloadSize && size - static_cast<unsigned>(p - buffer) >= 5; ++i) {
        if (i % 4 == 0) *p++ = ' ';
        PutHex(p, payload[i], 2);
    }
    *p = 0;
}

bool operator==(TRef<VBlob*>& a, TRef<VBlob*>& b) {
    if (!a && !b) return true;
    if (!a || !b) return false;
    const BlobHeader* x = a->GetHeader();
    const BlobHeader* y = b->GetHeader();
    if (!x || !y) return x == y;
    return x->checkSum == y->checkSum && x->classID == y->classID && x->subClassID == y->subClassID &&
           x->stampSequence == y->stampSequence && x->stampSeconds == y->stampSeconds &&
           x->version == y->version && x->consoleID == y->consoleID && x->index == y->index &&
           x->length == y->length;
}

bool operator!=(TRef<VBlob*>& a, TRef<VBlob*>& b) {
    return !(a == b);
}
