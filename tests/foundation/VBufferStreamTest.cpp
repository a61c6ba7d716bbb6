#include "foundation/VIBufferStream.h"
#include "foundation/VOBufferStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Written(VOBufferStream const& s) {
    return std::vector<unsigned char>(s.GetBuffer(), s.GetBuffer() + s.GetPosition());
}

std::vector<unsigned char> Bytes(std::string const& s) {
    return std::vector<unsigned char>(s.begin(), s.end());
}

TEST(VOBufferStream, FixedBufferDropsWhatDoesNotFitWhole) {
    unsigned char buffer[10];
    std::memset(buffer, 0xEE, sizeof buffer);
    VOBufferStream s(buffer, sizeof buffer);
    s.Write("12345678", 8).Write("abcd", 4);
    EXPECT_EQ(s.GetPosition(), 8u);
    EXPECT_TRUE(s.IsFull());
    EXPECT_EQ(buffer[8], 0xEE); // nothing of the 4 bytes stored
    s.Write("z", 1);
    EXPECT_EQ(s.GetPosition(), 8u);
    EXPECT_EQ(s.DetachBuffer(), nullptr);
    EXPECT_EQ(s.GetBuffer(), buffer);
    EXPECT_EQ(s.GetPosition(), 8u);

    s.Reset();
    EXPECT_FALSE(s.IsFull());
    s.Write("xy", 2);
    EXPECT_EQ(Written(s), Bytes("xy"));
}

TEST(VOBufferStream, GrowsByAtLeastItsIncrementAndKeepsItsData) {
    VOBufferStream s(16);
    std::vector<unsigned char> expected;
    for (int i = 0; i < 100; ++i) expected.push_back(static_cast<unsigned char>(i));
    s.Write(expected.data(), 100);
    EXPECT_EQ(s.GetCapacity(), 116u);
    s.Write("0123456789", 10);
    EXPECT_EQ(s.GetCapacity(), 116u);
    s.Write("abcdefghijklmnopqrst", 20);
    EXPECT_EQ(s.GetCapacity(), 136u);
    EXPECT_FALSE(s.IsFull());
    expected.insert(expected.end(), {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
    for (char c : std::string("abcdefghijklmnopqrst")) expected.push_back(static_cast<unsigned char>(c));
    EXPECT_EQ(Written(s), expected);

    unsigned char* detached = s.DetachBuffer();
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(std::memcmp(detached, expected.data(), expected.size()), 0);
    std::free(detached);
    EXPECT_EQ(s.GetBuffer(), nullptr);
    EXPECT_EQ(s.GetPosition(), 0u);
    EXPECT_EQ(s.GetCapacity(), 0u);
}

TEST(VOBufferStream, FailedGrowthMarksFullOrThrows) {
    static unsigned char dummy = 0;
    VOBufferStream quiet(16);
    quiet.Write(&dummy, 0xFFFFFFFFu); // cannot be had; the source is never read
    EXPECT_TRUE(quiet.IsFull());
    EXPECT_EQ(quiet.GetPosition(), 0u);

    VOBufferStream loud(16, true);
    try {
        loud.Write(&dummy, 0xFFFFFFFFu);
        FAIL() << "no exception";
    } catch (int error) {
        EXPECT_EQ(error, 1001);
    }
    EXPECT_TRUE(loud.IsFull());
}

TEST(VOBufferStream, WindingBackToTheCapacity) {
    unsigned char buffer[4];
    VOBufferStream fixed(buffer, 4);
    fixed.SetPosition(9);
    EXPECT_EQ(fixed.GetPosition(), 4u);
    EXPECT_TRUE(fixed.IsFull());

    // A growable stream set back to a mark that lies exactly at its capacity
    // (nothing was written after the mark) keeps taking writes.
    VOBufferStream growable(4);
    growable.Write("abcd", 4);
    const unsigned int mark = growable.GetPosition();
    growable.SetPosition(mark);
    growable.Write("ef", 2);
    EXPECT_FALSE(growable.IsFull());
    EXPECT_EQ(Written(growable), Bytes("abcdef"));

    VOBufferStream unsized(0);
    unsized.SetPosition(0);
    unsized.Write("gh", 2);
    EXPECT_EQ(Written(unsized), Bytes("gh"));
}

TEST(VOBufferStream, PositionedWritesAndDeletion) {
    VOBufferStream s(8);
    s.Write("abcdef", 6);
    s.DeleteAtPosition(2, 1);
    EXPECT_EQ(Written(s), Bytes("adef"));
    s.DeleteAtPosition(2, 3); // reaches past the written bytes
    EXPECT_EQ(Written(s), Bytes("adef"));
    s.WriteAtPosition("XY", 2, 6); // beyond the position, inside the capacity
    EXPECT_EQ(s.GetPosition(), 4u);
    EXPECT_EQ(s.GetBuffer()[6], 'X');
    s.WriteAtPosition("XYZ", 3, 6); // past the capacity
    EXPECT_EQ(s.GetBuffer()[7], 'Y');

    struct Case {
        bool bigEndian;
        std::vector<unsigned char> expected;
    } cases[] = {
        {false, {0x44, 0x33, 0x22, 0x11, 0xBB, 0xAA, 0xCC, 'Y'}},
        {true, {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 'Y'}},
    };
    for (auto const& c : cases) {
        s.SetBigEndian(c.bigEndian);
        s.WriteAtPosition(0x11223344u, 0u);
        s.WriteAtPosition(static_cast<unsigned short>(0xAABB), 4u);
        s.WriteAtPosition(static_cast<unsigned char>(0xCC), 6u);
        s.WriteAtPosition(0x55667788u, 5u);                         // would pass the capacity
        s.WriteAtPosition(static_cast<unsigned short>(0x99AA), 7u); // likewise
        s.WriteAtPosition(static_cast<unsigned char>(0xDD), 8u);    // likewise
        EXPECT_EQ(std::vector<unsigned char>(s.GetBuffer(), s.GetBuffer() + 8), c.expected) << c.bigEndian;
    }
}

TEST(VOBufferStream, BlobHeaderAndText) {
    struct Case {
        bool bigEndian;
        unsigned short version;
        std::vector<unsigned char> expected;
    } cases[] = {
        {false, 3, {0, 0, 0x34, 0x12, 0x02, 0x00, 0,    0,    0, 0, 0, 0,
                    3, 0, 0,    0,    0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0}},
        {true, 0, {0, 0,   0x12, 0x34, 0x00, 0x02, 0,    0,    0, 0, 0, 0,
                   0, 255, 0,    0,    0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0}},
    };
    for (auto const& c : cases) {
        VOBufferStream s(4);
        s.SetBigEndian(c.bigEndian);
        s.WriteBlobHeader(0x1234, 2, c.version, 0x01020304);
        EXPECT_EQ(Written(s), c.expected) << c.bigEndian;
    }

    unsigned char small[20];
    VOBufferStream fixed(small, sizeof small);
    fixed.WriteBlobHeader(1, 2, 3, 4);
    EXPECT_EQ(fixed.GetPosition(), 0u); // all or nothing
    EXPECT_TRUE(fixed.IsFull());

    VOBufferStream text(2);
    text.WriteText(-42).WriteText(" items").WriteText(static_cast<char const*>(nullptr));
    EXPECT_EQ(Written(text), Bytes("-42 items"));
}

TEST(VIBufferStream, ReadPastTheEndFillsZeros) {
    const unsigned char data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    VIBufferStream s(data, sizeof data);
    EXPECT_FALSE(s.IsEndOfData());
    s.SetPosition(7);
    unsigned char out[8];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(s.Read(out, 8), data + 7);
    const unsigned char expected[8] = {8, 9, 10, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
    EXPECT_TRUE(s.IsEndOfData());
    EXPECT_EQ(s.GetPosition(), 10u);
    EXPECT_EQ(s.GetSizeRemaining(), 0u);

    // An exact read of the last byte marks the end too.
    s.SetPosition(9);
    EXPECT_FALSE(s.IsEndOfData());
    s.Read(out, 1);
    EXPECT_TRUE(s.IsEndOfData());

    // A skip stops at the end and marks it.
    s.SetPosition(0);
    EXPECT_EQ(s.Read(nullptr, 20), data);
    EXPECT_TRUE(s.IsEndOfData());
    EXPECT_EQ(s.GetPosition(), 10u);
    s.SetPosition(50);
    EXPECT_EQ(s.GetPosition(), 10u);

    VIBufferStream empty(nullptr, 100);
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_TRUE(empty.IsEndOfData());
    std::memset(out, 0xEE, sizeof out);
    empty.Read(out, 4);
    EXPECT_EQ(out[3], 0);
}

TEST(VIBufferStream, PeeksAndSearch) {
    const unsigned char data[5] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    VIBufferStream s(data, sizeof data);
    EXPECT_EQ(s.PeekByte(), 0x12);
    EXPECT_EQ(s.PeekWord(), 0x3412);
    EXPECT_EQ(s.PeekLong(), 0x78563412u);
    s.SetBigEndian(true);
    EXPECT_EQ(s.PeekWord(), 0x1234);
    EXPECT_EQ(s.PeekLong(), 0x12345678u);
    EXPECT_EQ(s.Search(0x12), 1u);
    EXPECT_EQ(s.Search(0x9A), 5u);
    EXPECT_EQ(s.Search(0xFF), 0u);
    EXPECT_EQ(s.GetPosition(), 0u);

    s.SetPosition(2);
    EXPECT_EQ(s.PeekLong(), 0u); // three bytes left
    s.SetPosition(4);
    EXPECT_EQ(s.PeekWord(), 0); // one byte left
    EXPECT_EQ(s.PeekByte(), 0x9A);
    s.SetPosition(5);
    EXPECT_EQ(s.PeekByte(), 0);
    EXPECT_EQ(s.Search(0x9A), 0u);
}

TEST(VIBufferStream, AttachedDataIsFreedWithTheStream) {
    auto* data = static_cast<unsigned char*>(std::malloc(4));
    std::memcpy(data, "abcd", 4);
    {
        VIBufferStream s(data, 4);
        s.AttachBuffer();
        unsigned char out[4];
        s.Read(out, 4);
        EXPECT_EQ(std::memcmp(out, "abcd", 4), 0);
    } // the leak checker fails the test if the data outlive the stream
}

} // namespace
