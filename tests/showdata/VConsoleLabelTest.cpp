#include "LogCapture.h"
#include "ShowDataTestSupport.h"

#include "foundation/VCDesc.h"
#include "foundation/VDescMsg.h"
#include "runtime/SbPGlue.h"
#include "runtime/SbTaskQueue.h"
#include "showdata/VConsoleLabel.h"
#include "showdata/VShowData.h"

#include <cstring>

namespace {

using Change = RecordingShowData::Change;

std::string Text(const VStr255& s) {
    return std::string(reinterpret_cast<const char*>(s.PStr() + 1), s.Length());
}

VStr255 Default(uint32_t n) {
    VStr255 out;
    VLabel::StringToOneLine(VStr255(std::to_string(n).c_str()), VStr255(), VStr255(), out);
    return out;
}

TRef<VMsg*> CopyMsg(uint8_t subID, uint16_t cls, uint32_t target, uint32_t source) {
    uint8_t data[12] = {};
    std::memcpy(data, &cls, 2);
    std::memcpy(data + 4, &target, 4);
    std::memcpy(data + 8, &source, 4);
    TRef<VMsg*> msg = new VMsgMax(186, subID, 10007);
    msg->Write(data, sizeof data);
    return msg;
}

// One descriptor of an event: its key, type and value.
struct Item {
    uint16_t key;
    uint16_t type;
    int64_t value;
    std::string text;
    bool operator==(const Item&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Item& i) {
    return os << "{" << i.key << ", " << i.type << ", " << i.value << ", '" << i.text << "'}";
}

std::vector<Item> Items(const TRef<VMsg*>& msg) {
    VDescMsg event(msg->GetMsgPtr());
    std::vector<Item> out;
    for (int16_t n = 1;; ++n) {
        VCDesc d = event.NthItem(n);
        if (d.IsTerminator()) break;
        Item item{d.GetKey(), d.GetType(), 0, ""};
        if (d.GetType() == kDescString)
            item.text = Text(d.ToVString());
        else if (d.GetType() != kDescNull)
            item.value = d.ToSInt32();
        out.push_back(item);
    }
    return out;
}

class VConsoleLabelTest : public ShowDataFixture {
protected:
    void SetUp() override {
        ShowDataFixture::SetUp();
        StartLoad(); // the label server is made with the stores of a load
        ASSERT_TRUE(hub->GetLabelServer());
        Drain();
        files.requests.clear();
    }
    VConsoleLabel& Labels() { return *hub->GetLabels(); }
    VConsoleLabelServer& Server() { return *hub->GetLabelServer(); }
    std::string Label(uint16_t cls, uint32_t item) { return Text(Labels().GetLabel(cls, 220, item)); }
    void Set(uint16_t cls, uint32_t item, const VStr255& text) {
        Server().SaveLabel(text, cls, 220, item, false);
    }
};

TEST_F(VConsoleLabelTest, LabelBlobsOfEveryClassReachTheLabelStoreAndAreReported) {
    std::vector<uint8_t> payload(480, 0);
    std::memcpy(payload.data() + 5 * 24, "Sixth", 6);
    hub->HandleShowBlob(MakeBlob(125, 220, 2, payload));
    EXPECT_EQ(Label(125, 6), "Sixth");
    hub->HandleShowBlob(MakeBlob(141, 220, 1, {}));
    EXPECT_EQ(hub->labelChanges,
              (std::vector<Change>{{220, 125, 1, 20, 0}, {227, 141, 1, 20, 0}, {228, 141, 1, 100, 0}}))
        << "an item blob reports its twenty items; an emptied bank blob every bank and page";
    EXPECT_FALSE(Labels().IsLoaded()) << "the label store never reports itself loaded";
}

TEST_F(VConsoleLabelTest, ItRequestsTheLabelsOfEveryLabelledClassInOrder) {
    Labels().RequestBlobs();
    std::vector<FakeFileMgr::Request> expected;
    for (uint16_t cls : {124, 125, 126, 104, 105, 141, 137, 133, 134, 135, 197, 148})
        expected.push_back({cls, 220, 0});
    EXPECT_EQ(files.requests, expected);
}

TEST_F(VConsoleLabelTest, AnEmptyLabelGetsItsDefaultThroughALabelEvent) {
    Labels().SetDefaultLabelIfNeeded(124, 0, 7);
    ModelPosts posts = Drain();
    ASSERT_EQ(posts.msgs.size(), 1u);
    const TRef<VMsg*>& event = posts.msgs[0];
    EXPECT_EQ(event->GetMsgID(), 250);
    EXPECT_EQ(event->GetMsgDest(), 10007) << "the model sets the label when the event comes back";
    EXPECT_EQ(event->GetMsgSubID() & 0x01, 0x01) << "default labels are not recorded";
    EXPECT_EQ(VDescMsg(event->GetMsgPtr()).GetEventID(), 4);
    EXPECT_EQ(Items(event), (std::vector<Item>{{124, kDescSInt32, 7, ""}, {220, kDescString, 0, "7\r\r"}}));
    EXPECT_EQ(Label(124, 7), "") << "the label changes only when the event comes back";

    SbShowData::SafelySaveLabel(Default(7), 124, 220, 7, true);
    EXPECT_EQ(Label(124, 7), "7\r\r");
    EXPECT_EQ(Drain().blobs.size(), 1u) << "the label blob is saved";
    Labels().SetDefaultLabelIfNeeded(124, 220, 7);
    EXPECT_TRUE(Drain().msgs.empty()) << "a label that is set is left alone";
}

TEST_F(VConsoleLabelTest, ALabelWithOnlyAThirdLineIsNotEmpty) {
    Set(126, 3, VStr255("\r\rThird"));
    Labels().SetDefaultLabelIfNeeded(126, 220, 3);
    Labels().SetDefaultLabelIfNeeded(123, 220, 9);
    Labels().SetDefaultLabelIfNeeded(126, 227, 4);
    EXPECT_TRUE(Drain().msgs.empty());
}

TEST_F(VConsoleLabelTest, LabelEventsFollowTheClassAndKind) {
    struct Case {
        uint16_t cls, kind;
        uint32_t index;
        bool record;
        uint16_t dest;
        std::vector<Item> items;
    } cases[] = {
        {124,
         227,
         3,
         true,
         10007,
         {{124, kDescNull, 0, ""}, {227, kDescSInt32, 3, ""}, {220, kDescString, 0, "T"}}},
        {124,
         406,
         3,
         true,
         10007,
         {{124, kDescNull, 0, ""}, {227, kDescSInt32, 3, ""}, {220, kDescString, 0, "T"}}},
        {125,
         407,
         9,
         true,
         10007,
         {{125, kDescNull, 0, ""}, {228, kDescSInt32, 9, ""}, {220, kDescString, 0, "T"}}},
        {137, 220, 0, true, 10007, {{137, kDescNull, 0, ""}, {220, kDescString, 0, "T"}}},
        {123,
         220,
         505,
         false,
         10001,
         {{123, kDescCueSpec, 505, ""}, {305, kDescNull, 0, ""}, {220, kDescString, 0, "T"}}},
        {131, 220, 12, true, 10001, {{131, kDescUInt16, 12, ""}, {220, kDescString, 0, "T"}}},
        {149,
         220,
         250,
         true,
         10001,
         {{149, kDesc2DecimalFixed, 250, ""}, {305, kDescNull, 0, ""}, {220, kDescString, 0, "T"}}},
    };
    for (const auto& c : cases) {
        Labels().SendEvent(VStr255("T"), c.cls, c.kind, c.index, c.record);
        ModelPosts posts = Drain();
        // Events for the console side leave through the comm queue.
        std::vector<TRef<VMsg*>> msgs = posts.msgs;
        SbQueueEntry e;
        while (SbPGlue::IDToQ(kCommQueueID)->Wait(e, 0)) {
            if (SbQueueEntryKind(e.w1) == kQEntryMsg) {
                auto* bytes = reinterpret_cast<uint8_t*>(e.w2);
                const auto* h = reinterpret_cast<const ZKHeader*>(bytes);
                TRef<VMsg*> m = new VMsgMax(bytes, (h->msgDataLength & kMsgLengthMask) + kMsgHeaderSize);
                if (m->GetMsgID() == 250) msgs.push_back(m);
            }
            SbFreeQueueEntry(e);
        }
        ASSERT_EQ(msgs.size(), 1u) << c.cls << "/" << c.kind;
        EXPECT_EQ(msgs[0]->GetMsgDest(), c.dest) << c.cls;
        EXPECT_EQ(msgs[0]->GetMsgSubID() & 0x01, c.record ? 0 : 1) << c.cls;
        EXPECT_EQ(Items(msgs[0]), c.items) << c.cls << "/" << c.kind;
    }
    Labels().SendEvent(VStr255("T"), 179, 220, 1, true);
    EXPECT_TRUE(Drain().msgs.empty()) << "class 179 sends nothing";
}

TEST_F(VConsoleLabelTest, CopyAndMove) {
    struct Case {
        const char* what;
        uint8_t subID;
        uint32_t target, source;
        VStr255 targetBefore, sourceBefore;
        std::string targetAfter, sourceAfter;
    } cases[] = {
        {"a default copied elsewhere is marked as a copy", 0x08, 7, 5, VStr255(), Default(5), "5 copy\r\r",
         "5\r\r"},
        {"a default copied onto itself stays", 0x08, 5, 5, Default(5), Default(5), "5\r\r", "5\r\r"},
        {"a copy of item 5 copied back to 5 loses its mark", 0x08, 5, 9, Default(5), VStr255("5 copy\r\r"),
         "5\r\r", "5 copy\r\r"},
        {"a default without lines gets no mark", 0x08, 7, 5, VStr255(), VStr255("5"), "5", "5"},
        {"a custom label is copied as it is", 0x08, 4, 3, VStr255("Old"), VStr255("Blue\rWash\r"),
         "Blue\rWash\r", "Blue\rWash\r"},
        {"a move clears the source", 0x10, 4, 3, VStr255(), VStr255("Blue"), "Blue", ""},
        {"only onto a default: a default target is replaced", 0x28, 4, 3, Default(4), VStr255("Blue"), "Blue",
         "Blue"},
        {"only onto a default: an empty target is replaced", 0x28, 4, 3, VStr255(), VStr255("Blue"), "Blue",
         "Blue"},
        {"only onto a default: a custom target stays", 0x28, 4, 3, VStr255("Mine"), VStr255("Blue"), "Mine",
         "Blue"},
        {"a refused move keeps its source", 0x30, 4, 3, VStr255("Mine"), VStr255("Blue"), "Mine", "Blue"},
        {"an allowed move clears its source", 0x30, 4, 3, Default(4), VStr255("Blue"), "Blue", ""},
    };
    for (const auto& c : cases) {
        Set(124, c.target, c.targetBefore);
        Set(124, c.source, c.sourceBefore);
        Server().CopyMoveLabel(CopyMsg(c.subID, 124, c.target, c.source), false);
        EXPECT_EQ(Label(124, c.target), c.targetAfter) << c.what;
        EXPECT_EQ(Label(124, c.source), c.sourceAfter) << c.what;
    }
}

TEST_F(VConsoleLabelTest, EditsWaitForTheNextSaveOfChangedLabels) {
    Server().SaveLabel(VStr255("Front"), 137, 228, 2, false);
    Server().SaveLabel(VStr255("x"), 137, 220, 30, false);
    EXPECT_TRUE(Drain().blobs.empty());
    EXPECT_TRUE(Labels().IsChanged(137, 1));
    Server().SaveShowLabels(true);
    ModelPosts posts = Drain();
    ASSERT_EQ(posts.blobs.size(), 2u);
    EXPECT_EQ(posts.blobs[0]->GetIndex(), 1u);
    EXPECT_EQ(posts.blobs[1]->GetIndex(), 3u);
    EXPECT_EQ(posts.blobs[1]->GetSubClassID(), 220);
    EXPECT_FALSE(Labels().IsChanged(137, 1));
    Server().SaveShowLabels(true);
    EXPECT_TRUE(Drain().blobs.empty());
}

TEST_F(VConsoleLabelTest, OutOfRangeEditsChangeAndSaveNothing) {
    Server().SetBankLabel(VStr255("B"), 124, 11);
    Server().SetPageLabel(VStr255("P"), 124, 51);
    Server().SaveLabel(VStr255("I"), 124, 220, 1001, true);
    Server().SaveLabel(VStr255("I"), 131, 220, 1, true);
    EXPECT_TRUE(Drain().blobs.empty());
    for (uint32_t n = 1; n <= VLabel::BlobCountOf(124); ++n) EXPECT_FALSE(Labels().IsChanged(124, n)) << n;
}

TEST_F(VConsoleLabelTest, CopiesFollowingEachOtherAreSavedTogetherAThirdOfASecondLater) {
    Set(104, 1, VStr255("Chase"));
    SbShowData::SafelyCopyMoveLabel(CopyMsg(0x08, 104, 2, 1), false);
    AdvanceMs(170); // ten ticks
    SbShowData::SafelyCopyMoveLabel(CopyMsg(0x08, 104, 3, 1), false);
    hub->Idle();
    AdvanceMs(300);
    hub->Idle();
    EXPECT_TRUE(Drain().blobs.empty()) << "eighteen ticks after the second copy nothing is saved yet";
    AdvanceMs(100);
    hub->Idle();
    ModelPosts posts = Drain();
    ASSERT_EQ(posts.blobs.size(), 1u) << "both copies live in one item blob, saved once";
    EXPECT_EQ(hub->GetLabelSaveTick(), 0u);
    EXPECT_EQ(Label(104, 3), "Chase");
}

TEST(VConsoleLabelServerTest, LabelCallsBeforeTheServerExistsOnlyLog) {
    LogCapture log;
    SbShowData::SafelySaveShowLabels(true);
    SbShowData::SafelySaveLabel(VStr255("x"), 124, 220, 1, true);
    SbShowData::SafelyCopyMoveLabel(CopyMsg(0x08, 124, 2, 1), true);
    EXPECT_TRUE(log.Contains("ERROR! Attempt to save labels before ready"));
    EXPECT_TRUE(log.Contains("ERROR! Attempt to save label for "));
    EXPECT_TRUE(log.Contains("ERROR! Attempt to copy/move label for before ready"));
}

} // namespace
