#include "foundation/VOFileStream.h"

#include "foundation/VPBFile.h"

#include <fcntl.h>
#include <unistd.h>

VOFileStream::VOFileStream(const VFSSpec& spec, uint32_t type, uint32_t creator, unsigned int initialSize,
                           bool throwOnGrowFail)
    : VOBufferStream(initialSize, throwOnGrowFail), mSpec(spec), mUsesPath(false), mType(type),
      mCreator(creator) {}

VOFileStream::VOFileStream(const std::string& path, uint32_t type, uint32_t creator, unsigned int initialSize,
                           bool throwOnGrowFail)
    : VOBufferStream(initialSize, throwOnGrowFail), mPath(path), mUsesPath(true), mType(type),
      mCreator(creator) {}

VOFileStream::~VOFileStream() {
    Save();
}

int VOFileStream::Save() {
    if (mSaved) return 0;
    if (IsFull()) return kMemFullErr;
    mSaved = true;
    const unsigned int count = GetPosition();
    if (mUsesPath) {
        int fd = open(mPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return 0;
        unsigned int written = 0;
        while (written < count) {
            ssize_t n = write(fd, GetBuffer() + written, count - written);
            if (n <= 0) break;
            written += static_cast<unsigned int>(n);
        }
        bool ok = written == count && fsync(fd) == 0;
        close(fd);
        if (!ok) return 0;
        if (mType != 0 || mCreator != 0) {
            VFileInfo info{};
            info.type = mType;
            info.creator = mCreator;
            try {
                VPBFile::SetVFileInfo(VFSSpec(mPath), info, false);
            } catch (OSErr) {
            }
        }
        return 1;
    }
    try {
        VPBFile file(mSpec);
        file.Create(mCreator, mType);
        file.Open(VPBFile::kReadWritePermission);
        if (!file.IsWriteable()) return kStreamSaveErr;
        int written = count ? file.Write(GetBuffer(), static_cast<int>(count), 0) : 0;
        file.SetEOF(count, VPBFile::kFromStart);
        file.Close();
        return written == static_cast<int>(count) ? kNoErr : kStreamSaveErr;
    } catch (OSErr err) {
        return err;
    } catch (...) {
        return kStreamSaveErr;
    }
}
