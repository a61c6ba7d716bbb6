#pragma once

#include "foundation/VFSSpec.h"
#include "foundation/VFileUtils.h"

#include <cstdint>

// Positioned input and output on one file named by a spec. Create,
// GetVFileInfo and SetVFileInfo throw their OSErr numbers; reads, writes,
// positions and lengths of a file that is not open do nothing and answer 0.
// Every write is forced to the disk before it returns.
class VPBFile {
public:
    enum : uint16_t { kReadPermission = 1, kReadWritePermission = 3 };
    enum : short { kFromStart = 1, kFromMark = 3 };

    explicit VPBFile(const VFSSpec& spec);
    virtual ~VPBFile();
    VPBFile(const VPBFile&) = delete;
    VPBFile& operator=(const VPBFile&) = delete;

    // True when it made the file, false when it existed already. Throws -120
    // for a spec without an item, -43 when the folder is missing or the file
    // cannot be found afterwards, the platform's code when writing fails.
    // A non-zero creator or type is then set on the file, new or old.
    virtual bool Create(uint32_t creator, uint32_t type);
    // Closes and deletes the file; true when it is gone.
    virtual bool Delete();
    virtual void Flush();
    // There is no trash: closes and deletes; the result of VFSpDelete.
    virtual OSErr MoveToTrash();
    virtual void DisableAsyncIO() { mAsync = false; }
    virtual void EnableAsyncIO() { mAsync = true; }
    virtual bool IsAsyncIOEnabled() const { return mAsync; }
    // Up to count bytes at the absolute offset; the number read.
    virtual int Read(void* buffer, int count, int offset);
    virtual int Read(void* buffer, int count);
    virtual int Write(const void* buffer, int count);
    virtual int Write(const void* buffer, int count, int offset);
    virtual VStr255 FileName() const;
    virtual void GetVFSSpec(VFSSpec& spec) const { spec = mSpec; }
    virtual int64_t GetEOF();
    // Mode 1 sets the length absolutely (growing with zero bytes or
    // cutting); any other mode to the current position plus the length.
    virtual void SetEOF(int64_t length, short mode);
    virtual int64_t GetPosition();
    // Mode 1 from the start, any other mode from the current position.
    virtual void SetPosition(int64_t offset, short mode);
    virtual void GetVFileInfo(VFileInfo& info);
    virtual void SetVFileInfo(const VFileInfo& info, bool setDates);
    // Opens the file when it is not open; it stays closed when it cannot be
    // opened. Write permission also allows reading.
    virtual void Open(uint16_t permission);
    virtual void OpenRF(uint16_t) {}
    virtual void Close();
    virtual bool IsOpen() const { return mFD >= 0; }
    virtual bool IsWriteable() const { return mFD >= 0 && mPermission == kReadWritePermission; }

    static void GetVFileInfo(const VFSSpec& spec, VFileInfo& info);
    static void SetVFileInfo(const VFSSpec& spec, const VFileInfo& info, bool setDates);

private:
    bool mAsync = true;
    VFSSpec mSpec;
    uint16_t mPermission = 0;
    int mFD = -1;
    // A change since the last sync that has not reached the disk.
    bool mUnsynced = false;
};
