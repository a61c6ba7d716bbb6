#include "luminaire/DmxPort.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vlum::test {
namespace {

// The location's frames, each exactly one universe long so that the address
// sanitizer catches any byte written past it.
struct Location {
    std::unique_ptr<std::uint8_t[]> out{new std::uint8_t[512]()};
    std::unique_ptr<std::uint8_t[]> in{new std::uint8_t[512]()};
    std::unique_ptr<std::uint8_t[]> merged{new std::uint8_t[512]()};
    std::uint8_t changed = 0;
};

TEST(DmxPortTest, MergeWithoutInputOrMergedFrameTouchesNothing) {
    Location loc;
    dmxPort port(loc.out.get(), &loc.changed);
    port.passthroughChannel(3, 1);
    loc.out[3] = 9;
    loc.merged[3] = 1;
    EXPECT_EQ(port.merge(), 0);
    port.setPorts(loc.out.get(), loc.in.get(), nullptr);
    EXPECT_EQ(port.merge(), 0);
    port.setPorts(loc.out.get(), nullptr, loc.merged.get());
    EXPECT_EQ(port.merge(), 0);
    EXPECT_EQ(loc.merged[3], 1);
    EXPECT_EQ(port.PassthroughCount(3), 0);
    EXPECT_EQ(loc.changed, 0);
}

TEST(DmxPortTest, MergeTakesMaskedSlotsFromInputAndReportsOnlyRealChanges) {
    Location loc;
    dmxPort port(loc.out.get(), &loc.changed);
    port.setPorts(loc.out.get(), loc.in.get(), loc.merged.get());
    for (int n = 0; n < 512; ++n) {
        loc.out[n] = static_cast<std::uint8_t>(n);
        loc.in[n] = static_cast<std::uint8_t>(255 - n % 256);
        loc.merged[n] = static_cast<std::uint8_t>(n);
    }
    // A clear mask makes the merged frame a copy: nothing differs yet.
    EXPECT_EQ(port.merge(), 0);
    loc.merged[100] = 0;
    EXPECT_EQ(port.merge(), 1);
    EXPECT_EQ(loc.merged[100], 100);

    port.passthroughChannel(0, 1);
    port.passthroughChannel(511, 1);
    port.passthroughChannel(512, 1); // beyond the universe: ignored
    EXPECT_TRUE(port.IsPassthrough(511));
    EXPECT_FALSE(port.IsPassthrough(512));
    EXPECT_EQ(port.merge(), 1);
    EXPECT_EQ(loc.merged[0], 255);
    EXPECT_EQ(loc.merged[511], 0);
    EXPECT_EQ(loc.merged[510], 510 % 256);
    // Unchanged frames: no change, while the masked slots keep counting.
    EXPECT_EQ(port.merge(), 0);
    EXPECT_EQ(port.PassthroughCount(0), 2);
    EXPECT_EQ(port.PassthroughCount(511), 2);
    EXPECT_EQ(port.PassthroughCount(1), 0);

    // A slot that leaves pass-through shows the computed value again.
    port.passthroughChannel(0, 0);
    EXPECT_EQ(port.merge(), 1);
    EXPECT_EQ(loc.merged[0], 0);
    // Merging never raises the output frame's change flag.
    EXPECT_EQ(loc.changed, 0);
}

TEST(DmxPortTest, WritesOutsideTheFrameAreRefusedAndCounted) {
    Location loc;
    dmxPort port(loc.out.get(), &loc.changed);
    const unsigned outside[] = {512, 513, 0xFFFF, 0xFFFFFFFFu};
    for (unsigned slot : outside) EXPECT_FALSE(port.WriteSlot(slot, 7)) << slot;
    EXPECT_EQ(loc.changed, 0);
    EXPECT_EQ(port.DroppedWrites(), 4u);
    EXPECT_EQ(port.ReadSlot(512), 0);

    EXPECT_TRUE(port.WriteSlot(511, 42));
    EXPECT_EQ(loc.out[511], 42);
    EXPECT_EQ(loc.changed, 1);
    // Without a frame nothing is written either.
    port.setPorts(nullptr, nullptr, nullptr);
    EXPECT_FALSE(port.WriteSlot(0, 1));
}

// A batch of writes keeps to the frame as single writes do, and raises the
// change flag once it ends, only when it wrote something.
TEST(DmxPortTest, ABatchWritesAndRefusesAsSingleWritesDoAndRaisesTheFlagAtItsEnd) {
    struct Case {
        const char* what;
        std::vector<unsigned> slots;
        std::uint32_t dropped;
        std::uint8_t changed;
    };
    const Case cases[] = {
        {"nothing written", {}, 0, 0},
        {"only slots outside the frame", {512, 0xFFFFFFFFu}, 2, 0},
        {"inside and outside", {0, 512, 511}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Location loc;
        dmxPort port(loc.out.get(), &loc.changed);
        {
            dmxPort::Batch batch(port);
            for (unsigned slot : c.slots) batch.WriteSlot(slot, static_cast<std::uint8_t>(slot % 251 + 1));
            EXPECT_EQ(loc.changed, 0) << "raised only when the batch ends";
        }
        EXPECT_EQ(loc.changed, c.changed);
        EXPECT_EQ(port.DroppedWrites(), c.dropped);
        for (unsigned slot : c.slots)
            if (slot < 512) {
                EXPECT_EQ(loc.out[slot], slot % 251 + 1) << slot;
            }
    }
    // Without a frame a batch writes nothing and counts every write.
    Location loc;
    dmxPort port(nullptr, &loc.changed);
    {
        dmxPort::Batch batch(port);
        batch.WriteSlot(0, 1);
    }
    EXPECT_EQ(loc.changed, 0);
    EXPECT_EQ(port.DroppedWrites(), 1u);
}

TEST(DmxPortTest, ReadBackSeesTheInputFrameWhenThereIsOne) {
    Location loc;
    dmxPort port(loc.out.get(), &loc.changed);
    loc.out[10] = 1;
    loc.in[10] = 2;
    EXPECT_EQ(port.ReadSlot(10), 1);
    port.setPorts(loc.out.get(), loc.in.get(), loc.merged.get());
    EXPECT_EQ(port.ReadSlot(10), 2);
}

} // namespace
} // namespace vlum::test
