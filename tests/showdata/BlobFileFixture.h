#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "showdata/VBlob.h"
#include "showdata/VBlobFile.h"

using Bytes = std::vector<uint8_t>;

// A blob file whose allocator is open to the tests; each call opens the file
// for writing first, as the slot operations do.
class OpenBlobFile : public VBlobFile {
public:
    using VBlobFile::VBlobFile;
    TableEntry* GetFreeList() {
        OpenFile(true);
        return VBlobFile::GetFreeList();
    }
    uint32_t GetFreeSpot(uint32_t size) {
        OpenFile(true);
        return VBlobFile::GetFreeSpot(size);
    }
    TableEntry GetTableEntry(int i) {
        OpenFile(true);
        return VBlobFile::GetTableEntry(i);
    }
    void NewFreeSpot(TableEntry area) {
        OpenFile(true);
        VBlobFile::NewFreeSpot(area);
    }
};

inline uint32_t U32At(const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

inline void PutU32(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4, 0);
    std::memcpy(b.data() + at, &v, 4);
}

inline void PrintTo(const VBlobFile::TableEntry& e, std::ostream* os) {
    *os << "{" << e.offset << ", " << e.length << "}";
}

// The stored area of a slot, or empty when the slot is empty or refused.
inline Bytes StoredArea(VBlobFile& f, int index) {
    void* p = f.ReadBlob(index);
    if (!p) return {};
    Bytes b(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + f.GetBlobSize(index));
    std::free(p);
    return b;
}

// The record within a stored area (the padding cut off).
inline Bytes RecordIn(const Bytes& area) {
    if (area.size() < 24) return area;
    return Bytes(area.begin(), area.begin() + U32At(area, 20));
}

// A stamped record of the class, subclass and index whose payload and stamp
// derive from the seed alone, so that another process makes the same bytes.
inline Bytes MakeRecord(uint16_t cls, uint16_t sub, uint32_t index, uint32_t payloadLength, uint32_t seed) {
    Bytes payload(payloadLength);
    for (uint32_t i = 0; i < payloadLength; ++i)
        payload[i] = static_cast<uint8_t>(seed * 31 + i * 7 + (seed >> 8));
    VBlob blob(payload.data(), payloadLength, cls, sub, index, 1);
    BlobHeader* h = blob.GetHeader();
    h->stampSeconds = 700000000 + seed;
    h->stampSequence = static_cast<uint16_t>(seed);
    h->consoleID = 9001;
    h->checkSum = VBlob::ComputeCheckSum(h);
    const auto* p = reinterpret_cast<const uint8_t*>(h);
    return Bytes(p, p + blob.GetLength());
}

class BlobFileFixture : public testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        ASSERT_NE(home, nullptr);
        folder = std::filesystem::path(home) /
                 ("blobfiles-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

public:
    std::string Path(const std::string& name = "Blobs") const { return (folder / name).string(); }
    VFSSpec Spec(const std::string& name = "Blobs") const { return VFSSpec(Path(name)); }

    Bytes FileBytes(const std::string& name = "Blobs") const {
        std::ifstream in(Path(name), std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void WriteFileBytes(const Bytes& bytes, const std::string& name = "Blobs") const {
        std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path folder;
};
