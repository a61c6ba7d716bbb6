#include "showdata/VBlob.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/VData.h"
#include "foundation/VDateTime.h"
#include "foundation/VEventUtil.h"
#include "foundation/VMsg.h"
#include "showdata/LogCapture.h"

namespace {

double gNow = 0;
double TestClock() {
    return gNow;
}

// A record built from fixed little-endian bytes, in malloc'd storage as the
// blob expects.
BlobHeader* RecordFromBytes(const std::vector<uint8_t>& bytes, size_t room = 0) {
    size_t size = std::max(bytes.size(), room);
    auto* r = static_cast<BlobHeader*>(std::calloc(1, std::max<size_t>(size, sizeof(BlobHeader))));
    std::memcpy(r, bytes.data(), bytes.size());
    return r;
}

class BlobTest : public testing::Test {
protected:
    void SetUp() override {
        VBlob::SetAbsoluteTimeSource(TestClock);
        savedConsole = gConsoleID;
        gConsoleID = 9001;
    }
    void TearDown() override {
        VBlob::SetAbsoluteTimeSource(nullptr);
        gConsoleID = savedConsole;
    }
    uint16_t savedConsole = 0;
};

TEST_F(BlobTest, ChecksumSkipsWordZeroAndTheLastWholeWord) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint16_t sum;
    };
    const std::vector<Case> cases = {
        {"empty blob: header words 1 to 10",
         {0, 0, 0xC7, 0, 0, 0, 2, 0, 0x78, 0x56, 0x34, 0x12, 1, 0, 0x29, 0x23, 5, 0, 0, 0, 0x18, 0, 0, 0},
         0x8CBC},
        {"six payload bytes: the word at bytes 28-29 stays out",
         {0,    0, 0xC7, 0, 0, 0,    2, 0, 0x78, 0x56, 0x34, 0x12, 1, 0, 0x29,
          0x23, 5, 0,    0, 0, 0x1E, 0, 0, 0,    1,    2,    3,    4, 5, 6},
         0x92C6},
        {"odd length: the last whole word and the odd byte stay out",
         {0,    0, 0xC7, 0, 0, 0,    2, 0, 0x78, 0x56, 0x34, 0x12, 1, 0, 0x29,
          0x23, 5, 0,    0, 0, 0x1D, 0, 0, 0,    1,    2,    3,    4, 5},
         0x8EC2},
        {"sums wrap at 16 bits",
         {0xAA, 0xAA, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFF, 0xFF, 0x20, 0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         0x0014},
        {"a length below 6 sums nothing",
         {0, 0, 0xC7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0},
         0},
    };
    for (const Case& c : cases) {
        BlobHeader* r = RecordFromBytes(c.bytes);
        EXPECT_EQ(VBlob::ComputeCheckSum(r), c.sum) << c.what;
        std::free(r);
    }
}

TEST_F(BlobTest, StampsCountWithinOneSecondAndRestartInTheNext) {
    struct Step {
        double now;
        uint32_t seconds;
        uint16_t sequence;
    };
    const Step steps[] = {
        {700000000.2, 700000000, 0}, {700000000.5, 700000000, 1}, {700000000.99, 700000000, 2},
        {700000001.0, 700000001, 0}, {700000001.7, 700000001, 1}, {700000000.4, 700000000, 0},
    };
    for (const Step& s : steps) {
        gNow = s.now;
        VBlob blob(199, 0, 3, 1, 4);
        BlobHeader* h = blob.GetHeader();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->stampSeconds, s.seconds) << s.now;
        EXPECT_EQ(h->stampSequence, s.sequence) << s.now;
        EXPECT_EQ(h->consoleID, 9001);
        EXPECT_EQ(h->checkSum, VBlob::ComputeCheckSum(h));
        EXPECT_EQ(h->length, 28u);
    }
}

TEST_F(BlobTest, SequenceWrapsAtSixteenBits) {
    gNow = 710000000.0;
    BlobHeader h{};
    h.length = 24;
    VBlob::SetTimeStamp(&h);
    for (int i = 0; i < 0xFFFF; ++i) VBlob::SetTimeStamp(&h);
    EXPECT_EQ(h.stampSequence, 0xFFFF);
    VBlob::SetTimeStamp(&h);
    EXPECT_EQ(h.stampSequence, 0);
    BlobTimeStamp s;
    VBlob::CreateNowStamp(s);
    EXPECT_EQ(s.sequence, 1);
    EXPECT_EQ(s.seconds, 710000000u);
    EXPECT_EQ(s.consoleID, 9001);
}

TEST_F(BlobTest, StalenessIsDecidedWithinSixtySecondsOfTheSameConsole) {
    struct Case {
        const char* what;
        uint32_t storedSeconds;
        uint16_t storedSequence;
        uint32_t inSeconds;
        uint16_t inSequence;
        uint16_t inConsole;
        uint32_t inIndex;
        bool stale;
    };
    const Case cases[] = {
        {"stored 60 s later", 1060, 0, 1000, 0, 9001, 7, true},
        {"stored 61 s later", 1061, 0, 1000, 0, 9001, 7, false},
        {"stored 1 s later", 1001, 0, 1000, 5, 9001, 7, true},
        {"same second, incoming sequence lower", 1000, 3, 1000, 2, 9001, 7, true},
        {"same second, same sequence", 1000, 3, 1000, 3, 9001, 7, false},
        {"same second, incoming sequence higher", 1000, 3, 1000, 4, 9001, 7, false},
        {"incoming newer", 1000, 0, 1001, 0, 9001, 7, false},
        {"stored never stamped", 0, 0, 0, 0, 9001, 7, false},
        {"another console", 1010, 0, 1000, 0, 9002, 7, false},
        {"another record", 1010, 0, 1000, 0, 9001, 8, false},
    };
    for (const Case& c : cases) {
        TRef<VBlob*> stored(new VBlob(137, 220, 7, 1, 0));
        TRef<VBlob*> incoming(new VBlob(137, 220, c.inIndex, 1, 0));
        stored->GetHeader()->stampSeconds = c.storedSeconds;
        stored->GetHeader()->stampSequence = c.storedSequence;
        stored->GetHeader()->consoleID = 9001;
        incoming->GetHeader()->stampSeconds = c.inSeconds;
        incoming->GetHeader()->stampSequence = c.inSequence;
        incoming->GetHeader()->consoleID = c.inConsole;
        EXPECT_EQ(stored->IsBlobStale(incoming), c.stale) << c.what;
    }
    TRef<VBlob*> stored(new VBlob(137, 220, 7, 1, 0));
    EXPECT_TRUE(stored->IsBlobStale(TRef<VBlob*>())) << "a null incoming reference";
}

TEST_F(BlobTest, SanityReportsFaultBitsWithTheirLogLines) {
    gNow = 720000000.0;
    struct Case {
        const char* what;
        uint16_t cls, sub;
        uint32_t index, maxLength;
        void (*spoil)(BlobHeader*);
        uint32_t result;
        const char* line; // the one line expected, or null for none
    };
    const Case cases[] = {
        {"sound", 199, 0, 5, 0, nullptr, 0, nullptr},
        {"sound within its maximum", 199, 0, 5, 32, nullptr, 0, nullptr},
        {"maximum below a header", 199, 0, 5, 10, nullptr, 0x80000000, "• Blob Sanity. Fatal Header Error 1"},
        {"length below a header", 199, 0, 5, 0, [](BlobHeader* h) { h->length = 20; }, 0x80000000,
         "• Blob Sanity. Fatal Header Error 2"},
        {"other class", 198, 0, 5, 0, nullptr, 0x8000, "• Blob Sanity.  Code:  00008000"},
        {"other subclass", 199, 1, 5, 0, nullptr, 0x4000, "• Blob Sanity.  Code:  00004000"},
        {"other index", 199, 0, 6, 0, nullptr, 0x2000, "• Blob Sanity.  Code:  00002000"},
        {"expected index 0 accepts any", 199, 0, 0, 0, nullptr, 0, nullptr},
        {"longer than the maximum, no checksum test", 198, 0, 5, 24, [](BlobHeader* h) { h->checkSum ^= 1; },
         0x408000, "• Blob Sanity. Fatal Length Error 1"},
        {"checksum mismatch", 199, 0, 5, 0, [](BlobHeader* h) { reinterpret_cast<uint8_t*>(h)[25] ^= 0x40; },
         0x800000, "• Blob Sanity.  Code:  00800000"},
        {"never stamped passes whatever it holds", 199, 0, 5, 0,
         [](BlobHeader* h) {
             h->checkSum = h->stampSequence = h->consoleID = 0;
             h->stampSeconds = 0;
             reinterpret_cast<uint8_t*>(h)[26] = 0x5A;
         },
         0, nullptr},
    };
    for (const Case& c : cases) {
        VBlob blob(199, 0, 5, 1, 8);
        std::memset(blob.GetDataPtr(), 0x11, 8);
        blob.SetTimeStamp();
        if (c.spoil) c.spoil(blob.GetHeader());
        LogCapture log;
        EXPECT_EQ(VBlob::Sanity(blob.GetHeader(), c.cls, c.sub, c.index, c.maxLength), c.result) << c.what;
        if (c.line) {
            EXPECT_TRUE(log.HasLine(c.line)) << c.what << "\n" << log.Text();
            EXPECT_FALSE(c.result & 0x400000 && log.Contains("Code:")) << c.what;
        } else {
            EXPECT_FALSE(log.Contains("Blob Sanity")) << c.what << "\n" << log.Text();
        }
    }
}

TEST_F(BlobTest, SanityOfAReference) {
    EXPECT_EQ(VBlob::Sanity(TRef<VBlob*>(), 199, 0, 5, 0), 0u);
    TRef<VBlob*> none(new VBlob(static_cast<BlobHeader*>(nullptr), 0, false));
    LogCapture log;
    EXPECT_EQ(VBlob::Sanity(none, 199, 0, 5, 0), 1u);
    EXPECT_TRUE(log.HasLine("• Blob Sanity. Zero Data Ptr"));
}

TEST_F(BlobTest, PayloadConstructorCopiesAndStamps) {
    gNow = 730000000.0;
    const uint8_t payload[] = {9, 8, 7, 6, 5};
    VBlob blob(payload, sizeof payload, 125, 0, 12, 3, -4, true);
    BlobHeader* h = blob.GetHeader();
    EXPECT_EQ(h->classID, 125);
    EXPECT_EQ(h->index, 12u);
    EXPECT_EQ(h->version, 3);
    EXPECT_EQ(h->length, 29u);
    EXPECT_EQ(blob.GetDataLength(), 5u);
    EXPECT_EQ(std::memcmp(blob.GetDataPtr(), payload, 5), 0);
    EXPECT_EQ(blob.tag, -4);
    EXPECT_TRUE(blob.flag);
    EXPECT_EQ(blob.queueID, 0);
    EXPECT_EQ(blob.reply, 0u);
    EXPECT_EQ(VBlob::Sanity(h, 125, 0, 12, 0), 0u);
    EXPECT_FALSE(blob.IsEmtpy());

    VBlob empty(125, 0, 13, 3, 0);
    EXPECT_TRUE(empty.IsEmtpy());
    EXPECT_EQ(empty.GetDataPtr(), nullptr);
    EXPECT_EQ(empty.GetDataLength(), 0u);
}

TEST_F(BlobTest, DataBufferConstructorTakesTheRecordAndStampsItAnew) {
    gNow = 740000000.0;
    VBlob original(199, 0, 5, 1, 4);
    std::memcpy(original.GetDataPtr(), "\x01\x02\x03\x04", 4);
    original.SetTimeStamp();
    gNow = 740000009.0;
    TRef<VData*> data(new VData(original.GetHeader(), original.GetLength()));
    VBlob copy(data);
    ASSERT_NE(copy.GetHeader(), nullptr);
    EXPECT_EQ(copy.GetLength(), 28u);
    EXPECT_EQ(std::memcmp(copy.GetDataPtr(), original.GetDataPtr(), 4), 0);
    EXPECT_EQ(copy.GetHeader()->stampSeconds, 740000009u);
    EXPECT_EQ(VBlob::Sanity(copy.GetHeader(), 199, 0, 5, 0), 0u);
    EXPECT_EQ(copy.tag, 0);
    EXPECT_FALSE(copy.flag);
}

TEST_F(BlobTest, DataBufferWhoseRecordClaimsMoreThanItHoldsIsRefused) {
    VBlob original(199, 0, 5, 1, 4);
    original.GetHeader()->length = 4000; // the buffer below holds 28 bytes
    TRef<VData*> data(new VData(original.GetHeader(), 28));
    LogCapture log;
    VBlob copy(data);
    EXPECT_EQ(copy.GetHeader(), nullptr);
    EXPECT_TRUE(log.Contains("does not fit"));
    original.GetHeader()->length = 28;

    TRef<VData*> shortData(new VData(original.GetHeader(), 10));
    VBlob none(shortData);
    EXPECT_EQ(none.GetHeader(), nullptr);
}

TEST_F(BlobTest, CloneCopiesTheRecordAndRestampsOnlyWithANewIndex) {
    gNow = 750000000.0;
    VBlob blob(124, 0, 3, 2, 6);
    blob.tag = 9;
    blob.queueID = 4;
    blob.reply = 77;
    gNow = 750000100.0;
    TRef<VBlob*> same = blob.Clone();
    ASSERT_TRUE(same);
    EXPECT_EQ(same->GetRefCount(), 1);
    EXPECT_EQ(std::memcmp(same->GetHeader(), blob.GetHeader(), blob.GetLength()), 0);
    EXPECT_EQ(same->tag, 0);
    EXPECT_EQ(same->queueID, 0);
    EXPECT_EQ(same->reply, 0u);

    TRef<VBlob*> moved = blob.Clone(40);
    EXPECT_EQ(moved->GetIndex(), 40u);
    EXPECT_EQ(moved->GetHeader()->stampSeconds, 750000100u);
    EXPECT_EQ(VBlob::Sanity(moved, 124, 0, 40, 0), 0u);

    VBlob none(static_cast<BlobHeader*>(nullptr), 0, false);
    EXPECT_FALSE(none.Clone(3));
}

TEST_F(BlobTest, SettersLeaveTheStampSoTheChecksumNoLongerMatches) {
    VBlob blob(124, 0, 3, 2, 6);
    BlobTimeStamp before = blob.GetTimeStamp();
    blob.SetIndex(4);
    BlobTimeStamp after = blob.GetTimeStamp();
    EXPECT_EQ(before.checkSum, after.checkSum);
    EXPECT_EQ(before.seconds, after.seconds);
    EXPECT_EQ(VBlob::Sanity(blob.GetHeader(), 124, 0, 4, 0), VBlob::kBadCheckSum);
    blob.SetTimeStamp();
    EXPECT_EQ(VBlob::Sanity(blob.GetHeader(), 124, 0, 4, 0), 0u);
}

TEST_F(BlobTest, EqualityComparesTheNineHeaderFieldsButNotThePayload) {
    TRef<VBlob*> a(new VBlob(124, 0, 3, 2, 4));
    TRef<VBlob*> b = a->Clone();
    TRef<VBlob*> none1, none2;
    EXPECT_TRUE(none1 == none2);
    EXPECT_FALSE(a == none1);
    EXPECT_TRUE(a == b);
    static_cast<uint8_t*>(b->GetDataPtr())[0] ^= 0xFF;
    EXPECT_TRUE(a == b) << "payloads are not compared";
    EXPECT_FALSE(a->ComparePayload(b->GetHeader()));
    b->SetVersion(3);
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(VBlob::AreStampsEqual(a->GetHeader(), (b->SetTimeStamp(), b->GetHeader())));
}

TEST_F(BlobTest, LongDumpShowsTheHeaderAndBoundedHexLines) {
    gNow = 0.0;
    gConsoleID = 9004;
    struct Case {
        const char* what;
        uint16_t sub;
        std::vector<uint8_t> payload;
        uint16_t lines;
        std::string tail; // what follows the header text
    };
    std::vector<uint8_t> forty(40);
    for (size_t i = 0; i < forty.size(); ++i) forty[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> thirtyTwo(forty.begin(), forty.begin() + 32);
    const std::vector<Case> cases = {
        {"no lines asked", 0, {1, 2, 3}, 0, ""},
        {"one word and one byte", 0, {1, 2, 3}, 4, "\n  000000 - 0201 03"},
        {"more than the lines allowed", 0, forty, 1,
         "\n  000000 - 0100 0302 0504 0706 0908 0B0A 0D0C 0F0E 1110 1312 1514 1716 1918 1B1A 1D1C 1F1E..."},
        {"exactly the lines allowed", 0, thirtyTwo, 1,
         "\n  000000 - 0100 0302 0504 0706 0908 0B0A 0D0C 0F0E 1110 1312 1514 1716 1918 1B1A 1D1C 1F1E"},
        {"two lines", 0, forty, 2,
         "\n  000000 - 0100 0302 0504 0706 0908 0B0A 0D0C 0F0E 1110 1312 1514 1716 1918 1B1A 1D1C 1F1E"
         "\n  000020 - 2120 2322 2524 2726"},
    };
    char when[32] = {};
    for (const Case& c : cases) {
        VBlob blob(c.payload.data(), static_cast<uint32_t>(c.payload.size()), 199, c.sub, 5, 1);
        VTimeToText(static_cast<int>(blob.GetHeader()->stampSeconds), when);
        std::string head = std::string("Blob for: ") + VEventUtil::Instance()->ClassToString(199) +
                           " time: " + when +
                           " Console: 4 Seq: " + std::to_string(blob.GetHeader()->stampSequence) +
                           " Index: 5 Version: 1  Length: " + std::to_string(24 + c.payload.size()) + " ";
        EXPECT_EQ(blob.Dump(c.lines), head + c.tail) << c.what;
    }
    struct Sub {
        uint16_t sub;
        const char* text;
    };
    for (const Sub& s : {Sub{1, "(Edit) "}, Sub{220, "Labels "}, Sub{7, "Unknown/Invalid SubID: 7 "}}) {
        VBlob blob(199, s.sub, 5, 1, 0);
        std::string text = blob.Dump(3);
        EXPECT_EQ(
            text.find(std::string(VEventUtil::Instance()->ClassToString(199)) + " " + s.text + "time: "),
            std::string("Blob for: ").size())
            << text;
    }
    gConsoleID = 42;
    VBlob low(199, 0, 5, 1, 0);
    EXPECT_NE(low.Dump(0).find(" Console: 42 "), std::string::npos) << "IDs up to 9000 are shown as they are";
}

TEST_F(BlobTest, CompactDumpFitsItsBuffer) {
    gNow = 760000000.0;
    std::vector<uint8_t> payload = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04, 0x05};
    VBlob blob(payload.data(), static_cast<uint32_t>(payload.size()), 0x00C7, 0x0001, 0x12345, 0x0002);
    BlobHeader* h = blob.GetHeader();
    h->checkSum = 0xBEEF;
    h->stampSequence = 3;
    h->stampSeconds = 0x2D4CAE00;
    const std::string head = "00C7 0001 0002 2345 0021 ";
    const std::string stamp = "BEEF 0003 2D4CAE00 ";
    struct Case {
        unsigned size;
        bool full;
        std::string text;
    };
    const Case cases[] = {
        {25, false, ""},
        {26, false, head},
        {26, true, head},
        {29, false, head},
        {30, false, head + " DE"},
        {45, true, head + stamp},
        {44, true, head + " DEADBEEF 010203"},
        {200, false, head + " DEADBEEF 01020304 05"},
        {200, true, head + stamp + " DEADBEEF 01020304 05"},
        {50, true, head + stamp + " DE"},
    };
    for (const Case& c : cases) {
        std::vector<char> buffer(c.size + 8, '#');
        blob.Dump(buffer.data(), c.size, c.full);
        EXPECT_EQ(std::string(buffer.data()), c.text) << c.size << " " << c.full;
        EXPECT_LT(std::strlen(buffer.data()), c.size);
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
    }
}

TEST_F(BlobTest, CountedReferencesFreeTheBlobWithTheLastHolder) {
    auto* blob = new VBlob(124, 0, 3, 2, 6);
    EXPECT_EQ(blob->GetRefCount(), 0);
    {
        TRef<VBlob*> a(blob);
        TRef<VBlob*> b = a;
        EXPECT_EQ(blob->GetRefCount(), 2);
    }
    // The sanitizers report a leak or a double free if the count went wrong.
}

} // namespace
