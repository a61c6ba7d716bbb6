#include "ShowDataTestSupport.h"

#include "foundation/VEventMsg.h"
#include "showdata/VCueList.h"
#include "showdata/VShowData.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using CueNote = RecordingShowData::CueNote;

constexpr uint32_t Packed(uint32_t stack, uint32_t cue) {
    return stack << 20 | cue;
}

std::vector<uint8_t> InfoPayload(uint16_t id, uint32_t number, uint16_t marker = 0, const char* label = "") {
    CueInfoRecord r{};
    r.cueNumber = number;
    r.cueID = id;
    r.blockMarker = marker;
    r.filter = kDefaultFilter;
    std::strncpy(r.label, label, sizeof r.label - 1);
    std::vector<uint8_t> out(sizeof r);
    std::memcpy(out.data(), &r, sizeof r);
    return out;
}

TRef<VBlob*> Info(uint16_t id, uint32_t number, uint16_t marker = 0, int16_t tag = 0, bool flag = false) {
    return MakeBlob(123, 0, id, InfoPayload(id, number, marker), tag, flag);
}

TRef<VBlob*> Annotation(uint16_t index, uint32_t number, const char* separator, const char* note = nullptr) {
    std::vector<uint8_t> payload(4 + 25, 0);
    std::memcpy(payload.data(), &number, 4);
    std::strncpy(reinterpret_cast<char*>(payload.data() + 4), separator, 24);
    if (note) payload.insert(payload.end(), note, note + std::strlen(note) + 1);
    return MakeBlob(163, 0, index, payload);
}

TEST(VCueListScanTest, TypedCueNumbers) {
    struct Case {
        const char* text;
        uint32_t number;
    } cases[] = {
        {"5", 500},
        {"5.5", 550},
        {"5.25", 525},
        {"2-5.25", Packed(2, 525)},
        {".5", 50},
        {"5.123", 0},
        {"0", 0},
        {"10000", 0},
        {"1001-1", 0},
        {"1000-1", Packed(1000, 100)},
        {"9999.99", 999999},
        {"", 0},
        {"-", 0},
        {"3-", 300},
        {"1-2-3", Packed(1, 200)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VCueListBase::ScanForCueNumber(VStr255(c.text)), c.number) << c.text;
        EXPECT_EQ(VCueListBase::ScanForCueNumber(reinterpret_cast<const unsigned char*>(c.text),
                                                 std::strlen(c.text)),
                  c.number)
            << c.text;
    }
    // Every number the text routine writes reads back as itself.
    for (uint32_t n : {1u, 105u, 550u, 999999u, Packed(7, 1234), Packed(1000, 1)}) {
        EXPECT_EQ(VCueListBase::ScanForCueNumber(VCue::GetCueNumberText(n, false, false)), n) << n;
        EXPECT_EQ(VCueListBase::ScanForCueNumber(VCue::GetCueNumberText(n, true, false)), n) << n;
    }
}

class VCueListTest : public ShowDataFixture {
protected:
    VCueList& List() { return *hub->GetCueList(); }
    // Cues by ID and number, loaded one by one.
    void Load(const std::vector<std::pair<uint16_t, uint32_t>>& cues) {
        for (const auto& [id, number] : cues) List().LoadBlob(Info(id, number));
        hub->cueNotes.clear();
    }
    uint32_t NumberAt(TRef<VCue*> cue) { return cue ? cue->GetCueNumber() : 0; }
};

TEST_F(VCueListTest, OrderAndNeighbours) {
    Load({{1, Packed(1, 200)}, {2, 100}, {3, Packed(3, 100)}, {4, 250}, {5, Packed(1, 100)}});
    EXPECT_EQ(List().GetCueCount(), 5u);
    const uint32_t order[] = {100, 250, Packed(1, 100), Packed(1, 200), Packed(3, 100)};
    for (uint32_t i = 0; i < 5; ++i) {
        TRef<VCue*> cue = List().GetCueByPosition(i + 1);
        EXPECT_EQ(NumberAt(cue), order[i]) << i;
        EXPECT_EQ(List().GetCuePosition(cue), i + 1);
        EXPECT_EQ(NumberAt(List().Next(cue)), i + 1 < 5 ? order[i + 1] : 0u);
        EXPECT_EQ(NumberAt(List().Previous(cue)), i > 0 ? order[i - 1] : 0u);
    }
    EXPECT_FALSE(List().GetCueByPosition(0));
    EXPECT_FALSE(List().GetCueByPosition(6));

    struct Case {
        const char* what;
        uint32_t got, expected;
    } cases[] = {
        {"exact", NumberAt(List().GetCueByNumber(250, false)), 250},
        {"absent", NumberAt(List().GetCueByNumber(300, false)), 0},
        {"or next", NumberAt(List().GetCueByNumber(300, true)), Packed(1, 100)},
        {"zero", NumberAt(List().GetCueByNumber(0, true)), 0},
        {"invalid", NumberAt(List().GetCueByNumber(1000000, true)), 0},
        {"lower bound between", NumberAt(List().GetLowerBoundCue(200)), 100},
        {"lower bound below all", NumberAt(List().GetLowerBoundCue(50)), 0},
        {"lower bound exact", NumberAt(List().GetLowerBoundCue(250)), 250},
        {"next after a cue", List().NextNumber(250), Packed(1, 100)},
        {"next after no cue", List().NextNumber(120), 250},
        {"next of a bare stack", List().NextNumber(Packed(1, 0)), Packed(1, 100)},
        {"next of an empty stack", List().NextNumber(Packed(2, 0)), Packed(3, 100)},
        {"next after the last", List().NextNumber(Packed(3, 100)), 0},
        {"next of an invalid number", List().NextNumber(1000000), 0},
        {"next in the same stack", List().NextNumberInStack(1, Packed(1, 100)), Packed(1, 200)},
        {"next leaves the stack", List().NextNumberInStack(1, Packed(1, 200)), 0},
        {"cue by ID", List().GetCueNumberByID(4), 250},
        {"no cue at ID", List().GetCueNumberByID(9), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST_F(VCueListTest, StacksAreFoundBothWays) {
    Load({{1, 100}, {2, Packed(4, 100)}, {3, Packed(4, 200)}, {4, Packed(9, 100)}, {5, Packed(2, 100)}});
    // Stacks present, ascending: 2, 4, 9.
    struct Case {
        uint32_t stack;
        int32_t position;
    } cases[] = {{0, 0}, {2, 1}, {4, 2}, {9, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(List().GetStackPosition(c.stack), c.position) << c.stack;
        EXPECT_EQ(List().GetStackAtPosition(c.position), static_cast<int32_t>(c.stack)) << c.position;
    }
    EXPECT_EQ(List().GetStackPosition(3), -1);
    EXPECT_EQ(List().GetStackAtPosition(4), -1);
    EXPECT_EQ(List().GetStackAtPosition(-1), -1);
}

TEST_F(VCueListTest, PositionsWithinAStack) {
    Load({{1, 100},
          {2, 200},
          {3, Packed(4, 100)},
          {4, Packed(4, 200)},
          {5, Packed(4, 300)},
          {6, Packed(5, 100)}});
    struct Case {
        uint32_t stack, position, number;
    } byPosition[] = {
        {0, 1, 100},
        {0, 3, Packed(4, 100)},
        {4, 1, Packed(4, 100)},
        {4, 3, Packed(4, 300)},
        {4, 4, 0}, // past the stack's last cue: no cue of another stack
        {4, 0, 0},
        {5, 1, Packed(5, 100)},
        {7, 1, 0},
    };
    for (const auto& c : byPosition)
        EXPECT_EQ(NumberAt(List().GetCueByPositionInStack(c.stack, c.position)), c.number)
            << c.stack << "/" << c.position;
    struct Place {
        uint32_t stack, number, position;
    } inStack[] = {
        {4, Packed(4, 100), 1}, {4, Packed(4, 300), 3}, {0, 200, 2},
        {5, Packed(5, 100), 1}, {4, Packed(4, 150), 0}, // no cue of that number
        {7, Packed(4, 100), 0},                         // the stack asked for has no cue
    };
    for (const auto& c : inStack)
        EXPECT_EQ(List().GetPositionInStack(c.stack, c.number), c.position) << c.number;
    EXPECT_EQ(List().GetStackCueCount(4), 3u);
    EXPECT_EQ(List().GetStackCueCount(0), 2u);
    EXPECT_EQ(List().GetStackCueCount(6), 0u);
}

TEST_F(VCueListTest, ArrivingInformationMakesRenumbersAndDeletesCues) {
    List().LoadBlob(Info(3, 500));
    EXPECT_EQ(hub->cueNotes, (std::vector<CueNote>{{500, 1}, {500, 4}}));
    hub->cueNotes.clear();
    Drain();

    List().LoadBlob(Info(3, 700));
    EXPECT_EQ(hub->cueNotes, (std::vector<CueNote>{{700, 8}, {700, 4}}));
    ModelPosts posts = Drain();
    ASSERT_EQ(posts.blobs.size(), 1u) << "a renumbered cue's annotation follows its number";
    EXPECT_EQ(posts.blobs[0]->GetClassID(), 163);
    EXPECT_FALSE(List().GetCueByNumber(500, false));
    EXPECT_EQ(List().GetCueByNumber(700, false)->GetCueID(), 3);

    List().LoadBlob(Info(3, 800, 0, 5));
    EXPECT_TRUE(Drain().blobs.empty()) << "a blob of a requested batch is not saved back";

    hub->cueNotes.clear();
    List().LoadBlob(MakeBlob(123, 0, 3, {}));
    EXPECT_EQ(hub->cueNotes, (std::vector<CueNote>{{800, 11}}));
    EXPECT_FALSE(List().GetCueByID(3));
    EXPECT_TRUE(Drain().blobs.empty()) << "the store itself saves nothing for a deleted cue";
}

TEST_F(VCueListTest, DeletingOneOfTwoCuesOfANumberDeletesTheCueOfThatID) {
    Load({{3, 900}, {7, 900}});
    EXPECT_EQ(List().GetCueByNumber(900, false)->GetCueID(), 7) << "the higher ID wins the number";
    EXPECT_EQ(List().GetCueCount(), 1u);
    List().LoadBlob(MakeBlob(123, 0, 3, {}));
    EXPECT_FALSE(List().GetCueByID(3));
    ASSERT_TRUE(List().GetCueByID(7));
    EXPECT_EQ(List().GetCueByNumber(900, false)->GetCueID(), 7);
}

TEST_F(VCueListTest, BadInformationIsRefusedAndCounted) {
    std::vector<uint8_t> shortRecord = InfoPayload(4, 500);
    shortRecord.resize(40);
    List().LoadBlob(MakeBlob(123, 0, 4, shortRecord));
    List().LoadBlob(Info(5, 1000000));
    List().LoadBlob(Info(6, 0));
    List().LoadBlob(Info(0, 500));
    List().LoadBlob(MakeBlob(123, 0, 10001, InfoPayload(10001, 500)));
    EXPECT_EQ(List().GetCueCount(), 0u);
    EXPECT_EQ(List().GetRefusedBlobCount(), 3u);
}

TEST_F(VCueListTest, InformationThenAnnotationsThenLoaded) {
    files.requests.clear();
    List().RequestBlobs();
    EXPECT_EQ(files.requests, (std::vector<FakeFileMgr::Request>{{123, 0, 0}}));
    List().LoadBlob(Info(2, 300, 0, 1));
    List().LoadBlob(EndBlob(123, 0, 2));
    EXPECT_EQ(files.requests, (std::vector<FakeFileMgr::Request>{{123, 0, 0}, {163, 0, 0}}));
    EXPECT_FALSE(List().IsLoaded());

    List().LoadBlob(Annotation(2, 300, "Scene", "Mind the door"));
    List().LoadBlob(Annotation(5, 300, "Other")); // the cue of 300 has ID 2
    List().LoadBlob(EndBlob(163, 0, 3));
    EXPECT_TRUE(List().IsLoaded());
    EXPECT_TRUE(List().IsListLoaded());
    EXPECT_EQ(Drain().LoadedBits(), std::vector<uint32_t>{0x1});
    TRef<VCue*> cue = List().GetCueByID(2);
    EXPECT_EQ(cue->GetSeparatorString().str(), "Scene");
    EXPECT_EQ(cue->GetNoteString().str(), "Mind the door");

    List().LoadBlob(MakeBlob(163, 0, 2, {}));
    EXPECT_FALSE(cue->HasSeparator());
    EXPECT_FALSE(cue->HasNote());
}

TEST_F(VCueListTest, AnEmptyListStillLoads) {
    List().RequestBlobs();
    List().LoadBlob(EndBlob(123));
    List().LoadBlob(EndBlob(163));
    EXPECT_TRUE(List().IsLoaded());
    EXPECT_EQ(List().GetCueCount(), 0u);
    EXPECT_EQ(List().GetStackAtPosition(1), -1);
}

TEST_F(VCueListTest, NewCuesAreRefusedOutsideTheirRanges) {
    EXPECT_FALSE(List().NewCue(0, 1));
    EXPECT_FALSE(List().NewCue(1000000, 1));
    EXPECT_FALSE(List().NewCue(100, 0));
    EXPECT_FALSE(List().NewCue(100, 10001));
    TRef<VCue*> first = List().NewCue(100, 10000);
    ASSERT_TRUE(first);
    EXPECT_EQ(List().NewCue(200, 10000), first) << "a taken slot keeps its cue";
    EXPECT_EQ(first->GetCueNumber(), 100u);
}

TEST_F(VCueListTest, BlocksCloseAtMarkersOpenAtSeparatorsAndStayInTheirStack) {
    for (auto [id, number, marker] :
         std::vector<std::tuple<uint16_t, uint32_t, uint16_t>>{{1, 100, 0},
                                                               {2, 200, kCueBlockMarker},
                                                               {3, 300, 0},
                                                               {4, 400, 0},
                                                               {5, 500, 0},
                                                               {6, Packed(1, 100), 0}})
        List().LoadBlob(Info(id, number, marker));
    char separator[25] = "Part B";
    List().GetCueByID(4)->SetSeparator(separator);
    auto start = [&](uint32_t n, bool sep) {
        return NumberAt(List().BlockStackStart(List().GetCueByNumber(n, false), sep));
    };
    auto end = [&](uint32_t n, bool sep) {
        return NumberAt(List().BlockStackEnd(List().GetCueByNumber(n, false), sep));
    };
    EXPECT_EQ(start(500, false), 300u) << "a marked cue closes the block before";
    EXPECT_EQ(start(500, true), 400u) << "a separator opens a block";
    EXPECT_EQ(start(200, false), 100u);
    EXPECT_EQ(end(100, false), 200u);
    EXPECT_EQ(end(300, false), 500u) << "blocks never cross stacks";
    EXPECT_EQ(end(300, true), 300u);
    EXPECT_EQ(start(Packed(1, 100), false), Packed(1, 100));
}

TRef<VMsg*> CueEvent(uint16_t eventID, uint32_t hundredths) {
    auto* event = new VEventMsg(eventID);
    event->Write2DecFixed(123, hundredths);
    return event;
}

TEST_F(VCueListTest, TrackingTextNamesTheCuesAnEventTouches) {
    for (auto [id, number, marker] : std::vector<std::tuple<uint16_t, uint32_t, uint16_t>>{
             {1, 100, kCueBlockMarker}, {2, 200, 0}, {3, 300, 0}, {4, 400, kCueBlockMarker}, {5, 500, 0}})
        List().LoadBlob(Info(id, number, marker));
    std::string text;
    List().TrackFillAdditions(CueEvent(7, 200), text);
    EXPECT_EQ(text, " to 3.00");
    text.clear();
    List().TrackFillAdditions(CueEvent(18, 300), text);
    EXPECT_EQ(text, "\r\r Cues 1.00 to 3.00 May Be Changed");
    text.clear();
    List().TrackFillAdditions(CueEvent(7, 0), text);
    List().TrackFillAdditions(CueEvent(7, 250), text);
    EXPECT_EQ(text, "") << "no selected cue, no cue of that number";
}

TEST_F(VCueListTest, ExportWritesOneTabSeparatedLinePerCue) {
    List().LoadBlob(MakeBlob(123, 0, 1, InfoPayload(1, 150, 0, "Opening")));
    List().LoadBlob(Info(2, Packed(2, 100)));
    char separator[25] = "Act \xA5";
    List().GetCueByID(2)->SetSeparator(separator);
    const std::string path =
        (std::filesystem::path(testing::TempDir()) / ("cues-" + std::to_string(getpid()) + ".txt")).string();
    ASSERT_TRUE(List().ExportToURL(path));
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "1.50\t\tOpening\t\t\t\t\t\t\t\t\n--- Act \xA5 ---\n2-1.00\t\t\t\t\t\t\t\t\t\t\n");
    std::filesystem::remove(path);
    EXPECT_FALSE(List().ExportToURL(""));
}

TEST_F(VCueListTest, ACueHeldPastItsListNoLongerSavesThroughIt) {
    TRef<VCue*> held = List().NewCue(500, 3);
    Drain();
    StartLoad(); // a load replaces every store, the cue list too
    held->SetNote("late");
    EXPECT_TRUE(Drain().blobs.empty());
    EXPECT_EQ(held->SanityCheck() & VCue::kNoList, VCue::kNoList);
}

class SbShowDataCueTest : public ShowDataFixture {};

TEST_F(SbShowDataCueTest, ADeletedCueTakesItsCueDataWithIt) {
    hub->HandleShowBlob(Info(10000, 500));
    hub->HandleShowBlob(Info(12, 600));
    hub->HandleShowBlob(MakeBlob(123, 0, 10000, {}));
    ASSERT_EQ(files.saved.size(), 1u);
    const TRef<VBlob*>& empty = files.saved[0];
    EXPECT_EQ(empty->GetClassID(), 198);
    EXPECT_EQ(empty->GetSubClassID(), 0);
    EXPECT_EQ(empty->GetIndex(), 10000u);
    EXPECT_EQ(empty->GetVersion(), 1);
    EXPECT_EQ(empty->GetLength(), 24u);
    EXPECT_NE(empty->GetHeader()->stampSeconds, 0u) << "stamped";
    EXPECT_TRUE(files.undoables[0]) << "the deletion can be undone";

    files.undo = true;
    hub->HandleShowBlob(MakeBlob(123, 0, 12, {}));
    files.undo = false;
    hub->HandleShowBlob(MakeBlob(123, 0, 44, {}));
    EXPECT_EQ(files.saved.size(), 1u) << "not while undoing, and not for an ID without a cue";
    EXPECT_FALSE(hub->GetCueList()->GetCueByID(12));
}

} // namespace
