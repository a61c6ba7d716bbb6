/*
 * Checks the messages and binary blocks with which SbPatchMgr hands the patch to other parts of
 * the system. A test patches items into a fake show, calls a send, build or request function, and
 * then either collects the queued messages by ID or decodes words and bytes at fixed offsets.
 * Capture works by putting a private queue in the place of the communication queue for the
 * lifetime of the show. Several tests also touch static or global state, which they set back
 * themselves.
 */
#include "PatchEditTestSupport.h"

#include "foundation/VMsgIDs.h"
#include "patch/SbPatchMgr.h"
#include "runtime/SbConsoleState.h"
#include "runtime/SbDevice.h"
#include "runtime/SbTaskQueue.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace patchkw;

namespace {

// Copying with memcpy allows odd offsets and reads in the byte order of the host. Nothing checks
// the bounds, so callers assert the size first where it can vary.
uint16_t Word(std::vector<uint8_t> const& d, size_t at) {
    uint16_t v;
    std::memcpy(&v, d.data() + at, 2);
    return v;
}

uint16_t Word(uint8_t const* d, size_t at) {
    uint16_t v;
    std::memcpy(&v, d + at, 2);
    return v;
}

// The messages sent towards the communication layer.
class SentMessages {
public:
    // Owns a copy of the data, because the queue entry it came from is freed right after reading.
    struct Msg {
        uint8_t id, subID;
        uint16_t dest;
        std::vector<uint8_t> data;
    };
    // Both dispatcher flags are forced to true while capturing; exchange returns the former
    // values, which the destructor puts back.
    SentMessages() {
        comm = SbTaskQueue::Create();
        SbPGlue::SetQueue(kCommQueueID, comm);
        hiReady = gHIDispatcherReady.exchange(true);
        modelReady = gModelDispatcherReady.exchange(true);
    }
    // Draining first frees the entries nobody collected. The queue is then unregistered before it
    // is deleted, so no sender can reach a dead queue.
    ~SentMessages() {
        Take();
        gHIDispatcherReady = hiReady;
        gModelDispatcherReady = modelReady;
        SbPGlue::SetQueue(kCommQueueID, nullptr);
        SbTaskQueue::Delete(comm);
    }
    // Empties the queue without waiting and appends to the stored list. That list is never
    // cleared, so each call returns everything captured since construction, in sending order.
    std::vector<Msg>& Take() {
        SbQueueEntry e;
        while (comm->Wait(e, 0)) {
            if (SbQueueEntryKind(e.w1) == kQEntryMsg) {
                // Header and data are read in place inside the entry, so the copy below has to be
                // finished before SbFreeQueueEntry runs.
                auto const* h = reinterpret_cast<ZKHeader const*>(e.w2);
                auto const* d = reinterpret_cast<uint8_t const*>(e.w2) + sizeof(ZKHeader);
                sent.push_back({h->msgID, h->msgSubID, h->msgDest,
                                std::vector<uint8_t>(d, d + (h->msgDataLength & kMsgLengthMask))});
            }
            SbFreeQueueEntry(e);
        }
        return sent;
    }
    // Filters a copy; messages with other IDs stay stored and can still be asked for later.
    std::vector<Msg> Of(uint8_t id) {
        std::vector<Msg> out;
        for (Msg const& m : Take())
            if (m.id == id) out.push_back(m);
        return out;
    }

private:
    SbTaskQueue* comm = nullptr;
    bool hiReady = false, modelReady = false;
    std::vector<Msg> sent;
};

constexpr uint32_t kSpotBits = (0x2F1FF6 & ~0x100000u) | kPatchFieldControlBus;

// The capture is declared last. It starts after both devices are in the show, and it is torn down
// first, while the world still exists.
struct DistributionShow {
    FakeEditWorld world;
    RecordingAlerts alerts;
    uint8_t dimmer = world.Show("Maker/Dimmer/Std", kDimmerBits | 0x400000, 1);
    uint8_t spot = world.Show("Maker/Spot/16ch", kSpotBits, 16);
    SentMessages messages;
};

} // namespace

TEST(PatchDistribution, PatchTableIsSplitIntoFlaggedMessages) {
    struct Case {
        int items;
        // The first data byte of each message: 1 opens the table, 2 closes it, 0 stands between,
        // and 3 is a table in a single message, which is also what an empty patch sends. At 126
        // entries a message, 127 needs two and 300 needs three (126 + 126 + 48).
        std::vector<uint8_t> flags;
    } const cases[] = {{0, {3}}, {126, {3}}, {127, {1, 2}}, {300, {1, 0, 2}}};
    for (auto const& c : cases) {
        DistributionShow show;
        // Every item gets a channel and a slot of its own, since conflicting items would be left
        // out and spoil the count. Item 300, for example, lands on bus 1, slot 301.
        for (int i = 1; i <= c.items; ++i)
            show.world.Patch(DimmerInfo(show.dimmer, static_cast<uint16_t>(i), 1 + i / 512, 1 + i % 512, 1));
        SbPatchMgr::SendPatchTable(9005);
        std::vector<SentMessages::Msg> tables = show.messages.Of(kMsgConsolePatch);
        std::vector<uint8_t> flags;
        int entries = 0;
        for (auto const& m : tables) {
            EXPECT_EQ(m.subID, 2);
            EXPECT_EQ(m.dest, 9005);
            flags.push_back(m.data[0]);
            entries += m.data[1];
            // Two leading bytes, flag and entry count, are followed by eight bytes for each entry.
            EXPECT_EQ(m.data.size(), 2u + 8u * m.data[1]);
        }
        EXPECT_EQ(flags, c.flags) << c.items;
        EXPECT_EQ(entries, c.items);
    }
}

TEST(PatchDistribution, TableEntriesAndConflictsAndTheEditingState) {
    DistributionShow show;
    show.world.Patch(DimmerInfo(show.dimmer, 7, 1, 10, 1));
    // Two items on one channel conflict and are left out.
    show.world.Patch(DimmerInfo(show.dimmer, 9, 1, 20, 1));
    show.world.Patch(DimmerInfo(show.dimmer, 9, 1, 21, 1));
    SbPatchMgr::SendPatchTable(kPatchAddrConsoleSystem);
    std::vector<SentMessages::Msg> sent = show.messages.Of(kMsgConsolePatch);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].subID, 6) << "the editing state comes first, not editing";
    EXPECT_TRUE(sent[0].data.empty());
    std::vector<uint8_t> const& t = sent[1].data;
    // Two leading bytes plus one entry of eight: only channel 7 is left. Its device type is at
    // offset 2 and its channel at offset 4.
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(t[0], 3);
    EXPECT_EQ(t[1], 1);
    EXPECT_EQ(Word(t, 2), show.dimmer);
    EXPECT_EQ(Word(t, 4), 7);
}

TEST(PatchDistribution, StatusMapsAnswerWithTheirSubIDs) {
    DistributionShow show;
    // Bits count from 0, so index 4 is channel 5.
    SbPatchMgr::sOnLineBits.Set(4, true);
    SbPatchMgr::SendOnLineMap(9002, false);
    SbPatchMgr::SendActiveMap(9002, false);
    SbPatchMgr::SendMarkedMap(9002, false);
    SbPatchMgr::SendZeroMap(9002, false);
    SbPatchMgr::SendReadyMap(9002, false);
    SbPatchMgr::SendOnLineMap(9002, true);
    std::vector<SentMessages::Msg> maps = show.messages.Of(kMsgConsoleStatusMaps);
    ASSERT_EQ(maps.size(), 6u);
    std::vector<int> subs;
    for (auto const& m : maps) {
        subs.push_back(m.subID);
        // 256 bytes hold 2048 bits, one for each channel.
        EXPECT_EQ(m.data.size(), 256u);
    }
    EXPECT_EQ(subs, (std::vector<int>{2, 4, 6, 8, 10, 2}));
    EXPECT_EQ(maps[0].data[0], 0x08) << "channel 5 is bit 0x80 >> 4 of byte 0";
    EXPECT_EQ(maps[5].data[0], 0x00) << "cleared first";
}

TEST(PatchDistribution, NodeBusConfiguration) {
    DistributionShow show;
    DMXBusMap& map = show.world.patch->GetDMXBusMap();
    // Entries are indexed from 0, so this one routes bus 3, here to port 4 of node 7003. The flags
    // 0x23 yield the speed code 3.
    map.entries[2] = DMXBusEntry{0x23, 4, 7003};
    show.world.Patch(MoverInfo(show.spot, 31, 3, 10, 16));
    VPatchItemInfo dim = DimmerInfo(show.dimmer, 32, 3, 40, 1);
    show.world.Patch(dim);
    // Bus 5 is not routed to this port, so channel 33 must not add a third record to the count
    // below.
    VPatchItemInfo swapped = MoverInfo(show.spot, 33, 5, 1, 16);
    show.world.Patch(swapped);

    KNFConfig config;
    SbPatchMgr::BuildDMXConfig(config, 7003, 4);
    // Points into config itself, so the second build further down is seen through the same
    // pointer.
    uint8_t const* b = config.bytes;
    EXPECT_EQ(b[0], 3) << "the speed code is the low bits of the entry's flags";
    EXPECT_EQ(b[1], 4);
    EXPECT_EQ(Word(b, 1026), 2);
    for (int slot = 1; slot <= 512; ++slot) {
        // There is one word per slot, starting at offset 2. It holds the index of the record using
        // the slot, with 512 added for the dimmer's intensity slot, hence 513 for record 1. 0xFFFF
        // marks an unused slot.
        uint16_t want = slot >= 10 && slot <= 25 ? 0 : slot == 40 ? 512 + 1 : 0xFFFF;
        ASSERT_EQ(Word(b, 2 + 2 * (slot - 1)), want) << slot;
    }
    // The record count follows the 512 slot words at 2 + 1024 = 1026. Records start at 1028 and
    // take four bytes each, so the second is at 1032.
    EXPECT_EQ(Word(b, 1028), 31);
    EXPECT_EQ(b[1030], show.spot);
    EXPECT_EQ(Word(b, 1032), 32);
    EXPECT_EQ(b[1034], 22) << "an intensity-only record";

    // A port no entry routes has no records.
    SbPatchMgr::BuildDMXConfig(config, 7003, 5);
    // The same config object is used again, so these values also show that the earlier contents
    // are overwritten.
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(Word(b, 1026), 0);
    EXPECT_EQ(Word(b, 2), 0xFFFF);
}

TEST(PatchDistribution, LuminaireConfigurationRecords) {
    DistributionShow show;
    VPatchItemInfo spot = MoverInfo(show.spot, 12, 3, 1, 16);
    spot.mSwapPanTilt = true;
    spot.mTiltReversed = true;
    show.world.Patch(spot);
    show.world.Patch(DimmerInfo(show.dimmer, 13, 2, 32, 1));
    std::vector<uint8_t> c = SbPatchMgr::BuildMacLuminaireConfig();
    // A header of four bytes, with the record count in its first word, then 140 bytes for each
    // item.
    ASSERT_EQ(c.size(), 4u + 2 * 140u);
    EXPECT_EQ(Word(c, 0), 2);
    EXPECT_EQ(Word(c, 2), 0);
    uint8_t const* r = c.data() + 4;
    EXPECT_EQ(Word(r, 0), 12);
    // The device type fills the low byte. The two bits above it are expected because swap and
    // reversed tilt were set on this item.
    EXPECT_EQ(Word(r, 2), show.spot | 0x100 | 0x400);
    EXPECT_EQ(Word(r, 4), 3);
    EXPECT_EQ(Word(r, 6), 1);
    // The footprint bitmap starts with the highest bit of each byte, so slots 1-16 fill exactly
    // two bytes and the third stays empty.
    EXPECT_EQ(r[8], 0xFF);
    EXPECT_EQ(r[9], 0xFF);
    EXPECT_EQ(r[10], 0x00);
    r += 140;
    // The control half is bus, address and a 64-byte bitmap at 4, 6 and 8. The intensity half
    // repeats this at 72, 74 and 76 and ends at 140.
    EXPECT_EQ(Word(r, 72), 2);
    EXPECT_EQ(Word(r, 74), 32);
    EXPECT_EQ(r[76 + 3], 0x01) << "slot 32 is bit 0x80 >> 7 of byte 3";
}

TEST(PatchDistribution, LuminaireRequestOnAnOnlineConsole) {
    DistributionShow show;
    show.world.Patch(DimmerInfo(show.dimmer, 1, 1, 1, 1));
    bool offline = gOfflineConsole;
    gOfflineConsole = false;
    SbTaskQueue* luminaires = SbTaskQueue::Create();
    SbPGlue::SetQueue(2, luminaires);
    SbPatchMgr::HandlePatchRequest(kPatchAddrLuminaires);
    SbPGlue::SetQueue(2, nullptr);
    SbTaskQueue::Delete(luminaires);
    // Put back before the assertions, because a failed ASSERT leaves the test at once and would
    // carry the changed global into later tests.
    gOfflineConsole = offline;

    // Takes all messages and not just one ID, because the order across kinds matters: the editing
    // state, then the table for the console system.
    std::vector<SentMessages::Msg> sent = show.messages.Take();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0].id, kMsgConsolePatch);
    EXPECT_EQ(sent[0].subID, 6);
    EXPECT_EQ(sent[1].id, kMsgConsolePatch);
    EXPECT_EQ(sent[1].subID, 2);
    EXPECT_EQ(sent[1].dest, kPatchAddrConsoleSystem);
    // The configuration goes to the luminaires as data: four empty bytes.
    bool found = false;
    for (auto const& m : sent)
        if (m.dest == kPatchAddrLuminaires) {
            found = true;
            ASSERT_GE(m.data.size(), 4u);
            EXPECT_EQ(std::vector<uint8_t>(m.data.end() - 4, m.data.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
        }
    EXPECT_TRUE(found);
}

TEST(PatchDistribution, RequestsAreBoundedAndSorted) {
    DistributionShow show;
    SbPatchMgr::sQuickConfigNeededSet.clear();
    SbPatchMgr::HandlePatchRequest(7001);
    SbPatchMgr::HandlePatchRequest(7001);
    // The requests are kept in a set, so asking twice for 7001 leaves one entry.
    EXPECT_EQ(SbPatchMgr::sQuickConfigNeededSet.size(), 1u);
    // Channel 2000 is never answered, and without a primary console no
    // channel is.
    show.world.Patch(DimmerInfo(show.dimmer, 2000, 1, 1, 1));
    SbPatchMgr::HandlePatchRequest(2000);
    EXPECT_TRUE(show.messages.Of(kCmdPatch).empty());
    SbPatchMgr::sQuickConfigNeededSet.clear();

    SbPatchMgr* mgr = SbPatchMgr::Instance();
    uint8_t state = SbConsoleState::sConsoleState;
    // The state is static, so it is changed only around this one message and restored right after.
    SbConsoleState::sConsoleState = 13;
    TRef<VMsg*> request(new VMsgMax(kReqPatchConfiguration, 4, 9001));
    for (uint16_t r : {5, 7002, 7999})
        request->AppendWord(r);
    // The sub-ID claims four requests; the data hold three.
    mgr->HandleMsg(request);
    SbConsoleState::sConsoleState = state;
    // The number 5 does not join the set, while 7002 and 7999 do, and the missing fourth request
    // adds nothing.
    EXPECT_EQ(SbPatchMgr::sQuickConfigNeededSet, (std::set<uint16_t>{7002, 7999}));
    SbPatchMgr::sQuickConfigNeededSet.clear();
    // The instance is shared, so it is destroyed here to keep later tests from inheriting it.
    SbPatchMgr::Destroy();
}
