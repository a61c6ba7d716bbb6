#include "showdata/VFileBlobUpdater.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/VEventUtil.h"
#include "showdata/LogCapture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Records as an older big-endian console stored them, stamped at local
// 1904-based second 3761152000 (2001-based 700000000 in UTC) with the
// checksum that console took over its own words.
const Bytes kLabelIndex1 = {0xA4, 0xE5, 0x00, 0x89, 0x00, 0xDC, 0x00, 0x03, 0xE0, 0x2E,
                            0xA0, 0x00, 0x00, 0x01, 0x23, 0x29, 0x00, 0x00, 0x00, 0x01,
                            0x00, 0x00, 0x00, 0x1D, 0x00, 0x07, 0x61, 0x62, 0x63};
const Bytes kLabelIndex2 = {0xA4, 0xE6, 0x00, 0x89, 0x00, 0xDC, 0x00, 0x03, 0xE0, 0x2E,
                            0xA0, 0x00, 0x00, 0x01, 0x23, 0x29, 0x00, 0x00, 0x00, 0x02,
                            0x00, 0x00, 0x00, 0x1D, 0x00, 0x07, 0x61, 0x62, 0x63};
const Bytes kSettings = {0xA5, 0x44, 0x00, 0xC7, 0x00, 0x00, 0x00, 0x03, 0xE0, 0x2E, 0xA0, 0x00, 0x00, 0x01,
                         0x23, 0x29, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x1C, 0x01, 0x02, 0x03, 0x04};
const Bytes kGroup = {0xE8, 0x71, 0x00, 0x89, 0x00, 0x00, 0x00, 0x03, 0xE0, 0x2E,
                      0xA0, 0x00, 0x00, 0x01, 0x23, 0x29, 0x00, 0x00, 0x00, 0x09,
                      0x00, 0x00, 0x00, 0x1E, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

BlobHeader* Copy(const Bytes& bytes) {
    auto* r = static_cast<BlobHeader*>(std::malloc(bytes.size()));
    std::memcpy(r, bytes.data(), bytes.size());
    return r;
}

Bytes BytesOf(const BlobHeader* r) {
    const auto* p = reinterpret_cast<const uint8_t*>(r);
    return Bytes(p, p + r->length);
}

struct Show : VShowFileVersionSource {
    uint32_t version = VFileBlobUpdater::kCurrentDataVersion;
    uint32_t GetDataVersion() const override { return version; }
};

// Swaps the payload of class 137 as sixteen-bit words and counts its calls.
class GroupUpdater : public VFileBlobUpdater {
public:
    GroupUpdater() : VFileBlobUpdater(137, 2) {}
    BlobHeader* DoShowBlobSwap(BlobHeader* r, const VShowFileVersionSource*) override {
        ++swaps;
        EXPECT_EQ(r->classID, 137) << "the header is native by now";
        auto* w = reinterpret_cast<uint8_t*>(r + 1);
        for (uint32_t i = 0; i + 1 < r->length - 24; i += 2) std::swap(w[i], w[i + 1]);
        return r;
    }
    BlobHeader* DoShowBlobUpdate(BlobHeader* r, const VShowFileVersionSource* f) override {
        ++updates;
        return VFileBlobUpdater::DoShowBlobUpdate(r, f);
    }
    int swaps = 0;
    int updates = 0;
};

class BlobUpdaterTest : public testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        savedTZ = tz ? tz : "";
        hadTZ = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (hadTZ)
            setenv("TZ", savedTZ.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string savedTZ;
    bool hadTZ = false;
    Show show;
};

TEST_F(BlobUpdaterTest, ANativeRecordWithoutUpdaterComesBackUnchanged) {
    VBlob blob(199, 0, 4, 1, 4);
    Bytes before = BytesOf(blob.GetHeader());
    BlobHeader* r = Copy(before);
    BlobHeader* out = VFileBlobUpdater::UpdateBlob(r, &show, r->length);
    EXPECT_EQ(out, r);
    EXPECT_EQ(BytesOf(out), before);
    std::free(out);
    EXPECT_EQ(VFileBlobUpdater::UpdateBlob(nullptr, &show, 0), nullptr);
}

TEST_F(BlobUpdaterTest, ABigEndianLabelRecordIsConvertedAndChecksAgain) {
    BlobHeader* r = VFileBlobUpdater::UpdateBlob(Copy(kLabelIndex1), &show, 29);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->classID, 137);
    EXPECT_EQ(r->subClassID, 220);
    EXPECT_EQ(r->stampSequence, 3);
    EXPECT_EQ(r->stampSeconds, 700000000u) << "1904 local seconds become 2001 seconds";
    EXPECT_EQ(r->version, 1);
    EXPECT_EQ(r->consoleID, 9001);
    EXPECT_EQ(r->index, 1u);
    EXPECT_EQ(r->length, 29u);
    const uint8_t payload[] = {0x07, 0x00, 'a', 'b', 'c'};
    EXPECT_EQ(std::memcmp(r + 1, payload, 5), 0) << "the first payload word of label record 1 is swapped";
    EXPECT_EQ(r->checkSum, VBlob::ComputeCheckSum(r));
    EXPECT_EQ(VBlob::Sanity(r, 137, 220, 1, 29), 0u) << "a converted record is not refused as damaged";
    std::free(r);

    r = VFileBlobUpdater::UpdateBlob(Copy(kLabelIndex2), &show, 29);
    ASSERT_NE(r, nullptr);
    const uint8_t unchanged[] = {0x00, 0x07, 'a', 'b', 'c'};
    EXPECT_EQ(std::memcmp(r + 1, unchanged, 5), 0) << "other label records only get their header swapped";
    EXPECT_EQ(VBlob::Sanity(r, 137, 220, 2, 29), 0u);
    std::free(r);
}

TEST_F(BlobUpdaterTest, ABigEndianRecordOfAClassWithoutSwapperIsDropped) {
    LogCapture log;
    EXPECT_EQ(VFileBlobUpdater::UpdateBlob(Copy(kSettings), &show, 28), nullptr);
    EXPECT_TRUE(log.HasLine(std::string("--- Missing Blob Swapper. Class: ") +
                            VEventUtil::Instance()->ClassToString(199)))
        << log.Text();
}

TEST_F(BlobUpdaterTest, ADamagedBigEndianRecordKeepsItsStaleChecksum) {
    Bytes damaged = kLabelIndex2;
    damaged[25] ^= 0x01; // inside the summed words
    LogCapture log;
    BlobHeader* r = VFileBlobUpdater::UpdateBlob(Copy(damaged), &show, 29);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(VBlob::Sanity(r, 137, 220, 2, 29), VBlob::kBadCheckSum);
    EXPECT_TRUE(log.Contains("fails its checksum")) << log.Text();
    std::free(r);
}

TEST_F(BlobUpdaterTest, ANeverStampedBigEndianRecordStaysUnstamped) {
    Bytes unstamped = kLabelIndex2;
    for (int i : {0, 1, 6, 7, 8, 9, 10, 11, 14, 15}) unstamped[i] = 0;
    BlobHeader* r = VFileBlobUpdater::UpdateBlob(Copy(unstamped), &show, 29);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->checkSum, 0);
    EXPECT_EQ(r->stampSeconds, 0u);
    EXPECT_EQ(VBlob::Sanity(r, 137, 220, 2, 29), 0u);
    std::free(r);
}

TEST_F(BlobUpdaterTest, RecordsWhoseLengthDoesNotFitWhatWasReadAreDropped) {
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t size;
    };
    VBlob native(199, 0, 4, 1, 4);
    Bytes longNative = BytesOf(native.GetHeader());
    longNative[20] = 200;
    const Case cases[] = {
        {"big-endian length past the bytes read", kLabelIndex1, 28},
        {"native length past the bytes read", longNative, 28},
        {"fewer bytes than a header", kLabelIndex1, 20},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(VFileBlobUpdater::UpdateBlob(Copy(c.bytes), &show, c.size), nullptr) << c.what;
        EXPECT_TRUE(log.Contains("refused")) << c.what;
    }
}

TEST_F(BlobUpdaterTest, ARegisteredClassSwapsItsPayloadAndUpdatesOnlyWhenBehind) {
    GroupUpdater updater;
    EXPECT_EQ(VFileBlobUpdater::GetUpdater(137), &updater);
    EXPECT_EQ(VFileBlobUpdater::GetVersion(137), 2);

    BlobHeader* r = VFileBlobUpdater::UpdateBlob(Copy(kGroup), &show, 30);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(updater.swaps, 1);
    const uint8_t payload[] = {0x22, 0x11, 0x44, 0x33, 0x66, 0x55};
    EXPECT_EQ(std::memcmp(r + 1, payload, 6), 0);
    EXPECT_EQ(VBlob::Sanity(r, 137, 0, 9, 30), 0u);
    EXPECT_EQ(updater.updates, 1) << "version 1 is behind the registered version 2";

    struct Case {
        const char* what;
        uint16_t version;
        uint32_t payload;
        uint32_t dataVersion;
        int updates;
    };
    const Case cases[] = {
        {"current version, current show", 2, 4, VFileBlobUpdater::kCurrentDataVersion, 0},
        {"current version, older show", 2, 4, 0x05010001, 1},
        {"older version", 1, 4, VFileBlobUpdater::kCurrentDataVersion, 1},
        {"no payload", 1, 0, 0x05010001, 0},
    };
    for (const Case& c : cases) {
        updater.updates = 0;
        show.version = c.dataVersion;
        VBlob blob(137, 0, 9, c.version, c.payload);
        Bytes bytes = BytesOf(blob.GetHeader());
        BlobHeader* out =
            VFileBlobUpdater::UpdateBlob(Copy(bytes), &show, static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(updater.updates, c.updates) << c.what;
        std::free(out);
    }
    std::free(r);
}

TEST_F(BlobUpdaterTest, RegistrationCoversClassesUpTo233AndEndsWithTheUpdater) {
    struct Plain : VFileBlobUpdater {
        using VFileBlobUpdater::VFileBlobUpdater;
        BlobHeader* DoShowBlobSwap(BlobHeader* r, const VShowFileVersionSource* f) override {
            return VFileBlobUpdater::DoShowBlobSwap(r, f);
        }
    };
    {
        Plain high(233, 4), beyond(234, 4);
        EXPECT_EQ(VFileBlobUpdater::GetUpdater(233), &high);
        EXPECT_EQ(VFileBlobUpdater::GetUpdater(234), nullptr);
        LogCapture log;
        EXPECT_EQ(high.DoShowBlobSwap(Copy(kGroup), &show), nullptr) << "the base body drops the record";
        EXPECT_TRUE(log.Contains("--- Missing Blob Swapper. Class: "));
    }
    EXPECT_EQ(VFileBlobUpdater::GetUpdater(233), nullptr);
    EXPECT_EQ(VFileBlobUpdater::GetVersion(233), 0);
}

} // namespace
