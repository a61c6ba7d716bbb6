#include "foundation/VIFileStream.h"

#include "foundation/VPBFile.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

VIFileStream::VIFileStream(const VFSSpec& spec, unsigned int offset, unsigned int maxLength)
    : VIBufferStream(nullptr, 0) {
    try {
        VPBFile file(spec);
        file.Open(VPBFile::kReadPermission);
        int64_t length = file.GetEOF();
        if (!file.IsOpen() || length == 0 || length < offset) return;
        // The file layer reads at most 2 GiB at a time.
        int64_t n = std::min<int64_t>({length - offset, maxLength, 0x7FFFFFFF});
        unsigned char* bytes = static_cast<unsigned char*>(std::malloc(n > 0 ? n : 1));
        if (!bytes) return;
        int got = file.Read(bytes, static_cast<int>(n), static_cast<int>(offset));
        mData = bytes;
        mOwnsData = true;
        mSize = static_cast<unsigned int>(std::max(got, 0));
        mPosition = 0;
        mEndReached = false;
        file.Close();
    } catch (OSErr) {
        // An unreadable file gives an empty stream.
    }
}

VIFileStream::VIFileStream(const std::string& path, unsigned int offset, unsigned int length)
    : VIBufferStream(nullptr, 0) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= static_cast<off_t>(offset)) {
        close(fd);
        return;
    }
    size_t n = static_cast<size_t>(
        std::min<int64_t>({st.st_size - static_cast<int64_t>(offset), length, 0x7FFFFFFF}));
    unsigned char* bytes = n ? static_cast<unsigned char*>(std::malloc(n)) : nullptr;
    ssize_t got = bytes ? pread(fd, bytes, n, offset) : -1;
    close(fd);
    if (got <= 0) {
        std::free(bytes);
        return;
    }
    mData = bytes;
    mOwnsData = true;
    mSize = static_cast<unsigned int>(got);
    mPosition = 0;
    mEndReached = false;
}
