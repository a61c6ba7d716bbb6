#pragma once

// Logging of whole messages, blobs, number sets, DMX slot sets and XML trees,
// most of it straight into the model log.

#include "foundation/TRef.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class VMsg;
class VDMXBits;
class VXMLNode;
struct ZKHeader;

class VMacLog {
public:
    VMacLog() = delete;

    // Posts to the model queue, or to the communication queue when there is
    // no model queue; nothing without a queue record.
    static void Send(TRef<VMsg*> msg);
    // "<caption> message: ID SUB SRCE DEST  <dump>" into the model log.
    static void LogMsg(const char* caption, TRef<VMsg*> msg);
    static void LogMsg(const char* caption, const ZKHeader* header);
    // The text dump of a show-data blob through the shared logger.
    static void LogBlob(const char* caption, const void* blobHeader, unsigned char level, int lineCount);
    // The numbers as ranges (members 1 to 2000 appear as themselves).
    static void LogTypeSet(const char* caption, const std::set<uint8_t>& numbers, unsigned char level);
    static void LogDMXBits(const char* caption, const VDMXBits& slots, unsigned char level);
    // An indented outline of the element names into the model log.
    static void LogXMLNode(TRef<VXMLNode*> node, int depth);

    // The show data installs the blob dump (one paragraph per line); while
    // none is installed a blob is logged as its caption and header numbers.
    using BlobDumper = std::function<std::vector<std::string>(const void* blobHeader, int lineCount)>;
    static void InstallBlobDumper(BlobDumper dumper);
};
