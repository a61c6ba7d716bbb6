#include "foundation/VMacLog.h"

#include "foundation/VChannelBits.h"
#include "foundation/VDMXBits.h"
#include "foundation/VLog.h"
#include "foundation/VMsg.h"
#include "foundation/VMsgLog.h"
#include "foundation/VQueueGlue.h"
#include "foundation/VXML.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

bool HasQueueRecord() {
    VQueueGlue* glue = GetQueueGlue();
    return glue && glue->HasQueueRecord();
}

void ToModelLog(const std::string& line) {
    VMacLog::Send(TRef<VMsg*>(new VMsgLog(0, line.c_str())));
}

std::mutex sDumperLock;
VMacLog::BlobDumper sDumper;

} // namespace

void VMacLog::InstallBlobDumper(BlobDumper dumper) {
    std::lock_guard<std::mutex> lock(sDumperLock);
    sDumper = std::move(dumper);
}

void VMacLog::Send(TRef<VMsg*> msg) {
    VQueueGlue* glue = GetQueueGlue();
    if (!msg || !glue || !glue->HasQueueRecord()) return;
    glue->MsgToQueue(msg, glue->QueueExists(kGlueModelQueue) ? kGlueModelQueue : kGlueCommQueue);
}

void VMacLog::LogMsg(const char* caption, TRef<VMsg*> msg) {
    if (msg) LogMsg(caption, msg->GetMsgPtr());
}

void VMacLog::LogMsg(const char* caption, const ZKHeader* header) {
    if (!header || !HasQueueRecord()) return;
    char text[128];
    std::snprintf(text, sizeof text, "%s message: %02X %02X %04X %04X", caption ? caption : "", header->msgID,
                  header->msgSubID, header->msgSource, header->msgDest);
    std::string line = text;
    const unsigned length = header->msgDataLength & kMsgLengthMask;
    if (length != 0) {
        // The first bytes from the start of the header, as many as the data
        // length, at most 32, as host-order words in groups of four bytes.
        const unsigned count = std::min(length, 32u);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(header);
        line += "  ";
        unsigned i = 0;
        for (; i + 4 <= count; i += 4) {
            uint16_t a, b;
            std::memcpy(&a, bytes + i, 2);
            std::memcpy(&b, bytes + i + 2, 2);
            std::snprintf(text, sizeof text, "%04X %04X   ", a, b);
            line += text;
        }
        if (i + 2 <= count) {
            uint16_t a;
            std::memcpy(&a, bytes + i, 2);
            std::snprintf(text, sizeof text, "%04X", a);
            line += text;
            i += 2;
        }
        if (i < count) {
            std::snprintf(text, sizeof text, "%02X", bytes[i]);
            line += text;
        }
    }
    ToModelLog(line);
}

void VMacLog::LogBlob(const char* caption, const void* blobHeader, unsigned char level, int lineCount) {
    if (!HasQueueRecord()) return;
    if (!blobHeader) {
        VLog::Log(level, caption ? caption : "",
                  " \xE2\x80\xA2\xE2\x80\xA2 Empty Blob \xE2\x80\xA2\xE2\x80\xA2");
        return;
    }
    BlobDumper dumper;
    {
        std::lock_guard<std::mutex> lock(sDumperLock);
        dumper = sDumper;
    }
    if (!dumper) {
        // Class, subclass and index of the 24-byte header, so the caption
        // never goes out alone.
        uint16_t words[3];
        uint32_t index;
        std::memcpy(words, static_cast<const uint8_t*>(blobHeader) + 2, sizeof words);
        std::memcpy(&index, static_cast<const uint8_t*>(blobHeader) + 16, sizeof index);
        VLog::LogFmt(level, "%s blob class %u subclass %u index %u", caption ? caption : "", words[0],
                     words[1], index);
        return;
    }
    for (const std::string& paragraph : dumper(blobHeader, lineCount)) VLog::Log(level, paragraph.c_str());
}

void VMacLog::LogTypeSet(const char* caption, const std::set<uint8_t>& numbers, unsigned char level) {
    if (!HasQueueRecord()) return;
    VChannelBits channels;
    for (uint8_t n : numbers)
        if (n > 0) channels.Set(n - 1, true);
    VLog::LogChannelBits(caption, channels, level);
}

void VMacLog::LogDMXBits(const char* caption, const VDMXBits& slots, unsigned char level) {
    VChannelBits channels;
    for (int slot = slots.FirstBit(); slot >= 0; slot = slots.NextBit(slot)) channels.Set(slot, true);
    VLog::LogChannelBits(caption, channels, level);
}

void VMacLog::LogXMLNode(TRef<VXMLNode*> node, int depth) {
    if (!node || !HasQueueRecord()) return;
    std::string line(static_cast<size_t>(std::max(depth, 0)) * 2, ' ');
    const VStr255& name = node->GetName();
    line.append(reinterpret_cast<const char*>(name.PStr() + 1), name.Length());
    ToModelLog(line);
    for (size_t i = 0; i < node->CountChildren(); ++i) LogXMLNode(node->GetChild(i), depth + 1);
}
