#pragma once

#include <cstdint>

#include "showdata/VBlob.h"

// What the updaters read of the show a record was loaded from: the data
// version of its archive header (0 when the show did not come from an archive).
// The show folder implements it.
class VShowFileVersionSource {
public:
    virtual uint32_t GetDataVersion() const = 0;

protected:
    ~VShowFileVersionSource() = default;
};

// Brings a record read from a show into the native byte order and up to the
// current payload version of its class. Records of older consoles are
// big-endian; their version field then reads 256 or more natively.
class VFileBlobUpdater {
public:
    static constexpr int kClassCount = 234; // classes 0 to 233
    static constexpr uint32_t kCurrentDataVersion = 0x07000001;

    VFileBlobUpdater(uint16_t classID, uint16_t version);
    virtual ~VFileBlobUpdater();
    VFileBlobUpdater(const VFileBlobUpdater&) = delete;
    VFileBlobUpdater& operator=(const VFileBlobUpdater&) = delete;

    // Every form takes the record (malloc'd) and the number of bytes it was
    // read into; a record whose length field does not fit them is dropped.
    // The answer is the record to use, a replacement, or null when the record
    // was dropped (and freed).
    static BlobHeader* UpdateBlob(BlobHeader* record, const VShowFileVersionSource* file, uint32_t size);
    static BlobHeader* ShowBlobToNative(BlobHeader* record, const VShowFileVersionSource* file,
                                        uint32_t size);
    static void SwapHeader(BlobHeader* record);
    static void LabelBlobToNative(BlobHeader* record);

    static VFileBlobUpdater* GetUpdater(uint16_t classID);
    static uint16_t GetVersion(uint16_t classID);

    uint16_t GetClassID() const { return classID; }

    virtual BlobHeader* DoShowBlobUpdate(BlobHeader* record, const VShowFileVersionSource* file);
    // Converts a payload that is still big-endian behind a native header.
    // Each registered class supplies one; the base body logs the missing
    // swapper and drops the record.
    virtual BlobHeader* DoShowBlobSwap(BlobHeader* record, const VShowFileVersionSource* file) = 0;

private:
    static void Setup();

    uint16_t classID;

    static VFileBlobUpdater* sUpdater[kClassCount];
    static uint16_t sVersions[kClassCount];
    static bool sUpdateInit;
};
