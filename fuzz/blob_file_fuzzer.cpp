// Blob files as they come from disk, damaged in any way: the header, the
// slot table, the free list and the records. Every slot is read and checked
// and brought to the native byte order; then records are written into the
// damaged file and must read back as written, whatever the file held.
#include "showdata/VBlob.h"
#include "showdata/VBlobFile.h"
#include "showdata/VFileBlobUpdater.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string FilePath() {
    // tmpfs when there is one: every write of the file layer is forced to disk.
    static std::string path = [] {
        const char* base =
            access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
        return std::string(base) + "/blob_file_fuzzer." + std::to_string(getpid());
    }();
    return path;
}

// Damaged files are logged line by line; the lines stay out of the fuzzer's output.
class SilentLog {
public:
    SilentLog() {
        std::fflush(nullptr);
        savedOut = dup(1);
        savedErr = dup(2);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
            close(null);
        }
    }
    ~SilentLog() {
        std::fflush(nullptr);
        if (savedOut >= 0) dup2(savedOut, 1), close(savedOut);
        if (savedErr >= 0) dup2(savedErr, 2), close(savedErr);
    }

private:
    int savedOut = -1;
    int savedErr = -1;
};

struct DataVersion : VShowFileVersionSource {
    uint32_t GetDataVersion() const override { return VFileBlobUpdater::kCurrentDataVersion; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::string path = FilePath();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);

    SilentLog quiet;
    VFSSpec spec(path);
    constexpr int kExpected = 40;
    {
        VBlobFile reader(spec, kExpected, false);
        reader.Sanity(123, 0, kExpected);
        int count = reader.GetBlobCount();
        DataVersion version;
        for (int i = 1; i <= count && i <= 300; ++i) {
            int size = reader.GetBlobSize(i);
            void* record = reader.ReadBlob(i);
            if (!record) continue;
            BlobHeader* r = VFileBlobUpdater::UpdateBlob(static_cast<BlobHeader*>(record), &version,
                                                         static_cast<uint32_t>(size));
            if (r) {
                if (r->length > static_cast<uint32_t>(size)) __builtin_trap();
                VBlob::Sanity(r, 123, 0, static_cast<uint32_t>(i), static_cast<uint32_t>(size));
                std::free(r);
            }
        }
    }
    {
        VBlobFile writer(spec, kExpected, true);
        int count = writer.GetBlobCount();
        if (count > 0) {
            uint8_t payload[200];
            for (size_t k = 0; k < sizeof payload; ++k) payload[k] = static_cast<uint8_t>(k * 13 + size);
            int slots[3] = {1, count / 2 + 1, count};
            uint32_t lengths[3] = {7, 150, 33};
            VBlob* written[3] = {};
            bool ok[3] = {};
            for (int k = 0; k < 3; ++k) {
                written[k] = new VBlob(payload, lengths[k], 123, 0, static_cast<uint32_t>(slots[k]), 1);
                ok[k] = writer.WriteBlob(slots[k], written[k]->GetHeader(),
                                         static_cast<int>(written[k]->GetLength())) == 0;
            }
            // Where one slot was written twice only the last write counts.
            for (int k = 0; k < 3; ++k) {
                bool last = true;
                for (int j = k + 1; j < 3; ++j) last = last && slots[j] != slots[k];
                if (!ok[k] || !last) continue;
                void* back = writer.ReadBlob(slots[k]);
                if (!back) __builtin_trap();
                if (std::memcmp(back, written[k]->GetHeader(), written[k]->GetLength()) != 0)
                    __builtin_trap();
                std::free(back);
            }
            for (VBlob* b : written) delete b;
        }
        writer.CloseFile();
    }
    unlink(path.c_str());
    return 0;
}
