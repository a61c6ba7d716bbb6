#include "ShowDataTestSupport.h"

#include "foundation/VLumData.h"
#include "foundation/VTextInput.h"
#include "showdata/VCue.h"
#include "showdata/VCueList.h"
#include "showdata/VShowData.h"

#include <cstring>
#include <functional>

namespace {

std::string Text(const VStr255& s) {
    return std::string(reinterpret_cast<const char*>(s.PStr() + 1), s.Length());
}

constexpr uint32_t Packed(uint32_t stack, uint32_t cue) {
    return stack << 20 | cue;
}

TEST(VCueTest, CueNumberText) {
    struct Case {
        uint32_t number;
        bool trim, noStack;
        const char* text;
    } cases[] = {
        {0, false, false, ""},
        {Packed(2, 525), false, false, "2-5.25"},
        {500, true, false, "5"},
        {550, true, false, "5.5"},
        {100, true, false, "1"},
        {105, true, false, "1.05"},
        {705, false, false, "7.05"},
        {750, false, false, "7.50"},
        {700, false, false, "7.00"},
        {Packed(3, 100), false, true, "1.00"},
        {Packed(3, 100), true, false, "3-1"},
        {Packed(1000, 999999), false, false, "1000-9999.99"},
        {1, false, false, "0.01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(VCue::GetCueNumberText(c.number, c.trim, c.noStack)), c.text) << c.number;
}

TEST(VCueTest, ANewCueStartsWithTheDefaultFilterAndNothingElse) {
    TRef<VCue*> cue = new VCue(nullptr, 500, 3);
    EXPECT_EQ(cue->GetCueNumber(), 500u);
    EXPECT_EQ(cue->GetCueID(), 3);
    EXPECT_EQ(cue->GetRecord().filter, kDefaultFilter);
    EXPECT_EQ(cue->GetLinkNumber(), 0u);
    EXPECT_EQ(cue->GetCueLinkString(false, false).str(), "") << "no link, no text";
    EXPECT_EQ(cue->GetNumberString(true, false).str(), "5");
    EXPECT_FALSE(cue->HasNote());
    EXPECT_EQ(cue->GetNoteString().str(), "");
}

TEST(VCueTest, FollowText) {
    struct Case {
        uint8_t type;
        int16_t time;
        bool blankZero;
        const char* text;
    } cases[] = {
        {1, 500, false, "W"}, {2, 500, false, "T"}, {3, 500, false, ""}, // no letter, and the time of 0
        {1, 0, true, ""},     {3, 0, true, ""},
    };
    for (const auto& c : cases) {
        TRef<VCue*> cue = new VCue(nullptr, 100, 1);
        CueInfoRecord r = cue->GetRecord();
        r.followType = c.type;
        r.followTime =
            c.time == 0 ? 0 : static_cast<int16_t>(VLumData::PackTime(static_cast<uint16_t>(c.time), false));
        cue->SetRecord(r);
        VStr255 time;
        std::string expected = c.text;
        if (!(c.blankZero && c.time == 0)) {
            TimeValToVString(static_cast<uint16_t>(expected.empty() ? 0 : r.followTime), time);
            expected += Text(time);
        }
        EXPECT_EQ(cue->GetFollowString(c.blankZero).str(), expected) << int(c.type) << "/" << c.time;
    }
}

TEST(VCueTest, NumbersShowBlankForZeroOnlyWhenAsked) {
    TRef<VCue*> cue = new VCue(nullptr, 100, 1);
    EXPECT_EQ(cue->GetEffectString(true).str(), "");
    EXPECT_EQ(cue->GetEffectString(false).str(), "0");
    CueInfoRecord r = cue->GetRecord();
    r.effect = 12;
    r.macro = -3;
    r.snapshot = 2000;
    r.loopCount = 4;
    std::memcpy(r.label, "Opening\xA5", 9);
    cue->SetRecord(r);
    EXPECT_EQ(cue->GetEffectString(true).str(), "12");
    EXPECT_EQ(cue->GetMacroString(true).str(), "-3");
    EXPECT_EQ(cue->GetSnapshotString(true).str(), "2000");
    EXPECT_EQ(cue->GetLoopCountString(false).str(), "4");
    EXPECT_EQ(cue->GetLabelString().str(), "Opening\u2022") << "stored text is Mac Roman";
}

TEST(VCueTest, MaxCueTimeIsKeptPacked) {
    TRef<VCue*> cue = new VCue(nullptr, 100, 1);
    cue->SetMaxCueTime(250);
    EXPECT_EQ(cue->GetRecord().maxCueTime, VLumData::PackTime(250, false));
    EXPECT_EQ(cue->GetMaxCueTime(), VLumData::UnpackTime(VLumData::PackTime(250, false)));
}

TEST(VCueTest, SanityBits) {
    auto check = [](auto edit) {
        TRef<VCue*> cue = new VCue(reinterpret_cast<VCueListBase*>(1), 100, 1);
        CueInfoRecord r = cue->GetRecord();
        edit(r);
        cue->SetRecord(r);
        return cue->SanityCheck();
    };
    struct Case {
        const char* what;
        uint32_t bits;
        std::function<void(CueInfoRecord&)> edit;
    } cases[] = {
        {"sound", 0, [](CueInfoRecord&) {}},
        {"cue part too large", VCue::kBadNumber, [](CueInfoRecord& r) { r.cueNumber = 1000000; }},
        {"link part too large", VCue::kBadLink, [](CueInfoRecord& r) { r.linkNumber = Packed(1, 1000000); }},
        {"ID 0", VCue::kBadID, [](CueInfoRecord& r) { r.cueID = 0; }},
        {"ID 11001", 0, [](CueInfoRecord& r) { r.cueID = 11001; }},
        {"ID 11002", VCue::kBadID, [](CueInfoRecord& r) { r.cueID = 11002; }},
        {"effect 1001", VCue::kBadEffect, [](CueInfoRecord& r) { r.effect = 1001; }},
        {"effect -1", VCue::kBadEffect, [](CueInfoRecord& r) { r.effect = -1; }},
        {"macro 2001", VCue::kBadMacro, [](CueInfoRecord& r) { r.macro = 2001; }},
        {"long snapshot 10000", 0,
         [](CueInfoRecord& r) { r.snapshot = static_cast<int16_t>(0x8000 | 10000); }},
        {"long snapshot 10001", VCue::kBadLongSnapshot,
         [](CueInfoRecord& r) { r.snapshot = static_cast<int16_t>(0x8000 | 10001); }},
        {"snapshot 2001", VCue::kBadSnapshot, [](CueInfoRecord& r) { r.snapshot = 2001; }},
        {"label of 24", 0, [](CueInfoRecord& r) { std::memset(r.label, 'a', 24); }},
        {"label of 25", VCue::kBadLabel, [](CueInfoRecord& r) { std::memset(r.label, 'a', 25); }},
    };
    for (const auto& c : cases) EXPECT_EQ(check(c.edit), c.bits) << c.what;

    TRef<VCue*> orphan = new VCue(nullptr, 100, 1);
    EXPECT_EQ(orphan->SanityCheck(), VCue::kNoList);
    VCue* unheld = new VCue(nullptr, 100, 1);
    EXPECT_EQ(unheld->SanityCheck(), VCue::kNoList | VCue::kBadRefCount);
    delete unheld;
}

class VCueAnnotationTest : public ShowDataFixture {};

TEST_F(VCueAnnotationTest, AnnotationsAreSavedThroughTheList) {
    TRef<VCue*> cue = hub->GetCueList()->NewCue(Packed(1, 250), 7);
    ASSERT_TRUE(cue);
    char separator[25] = "Act Two";
    cue->SetSeparator(separator);
    cue->SetNote("ok");
    cue->SetNote(nullptr);
    cue->SetSeparator(nullptr);
    ModelPosts posts = Drain();
    ASSERT_EQ(posts.blobs.size(), 2u);
    const TRef<VBlob*>& plain = posts.blobs[0];
    EXPECT_EQ(plain->GetClassID(), 163);
    EXPECT_EQ(plain->GetIndex(), 7u);
    EXPECT_EQ(plain->GetVersion(), 1);
    EXPECT_EQ(plain->GetLength(), 53u) << "without a note";
    const uint8_t expected[29] = {0xFA, 0x00, 0x10, 0x00, 'A', 'c', 't', ' ', 'T', 'w', 'o'};
    EXPECT_EQ(std::memcmp(plain->GetDataPtr(), expected, sizeof expected), 0);
    const TRef<VBlob*>& noted = posts.blobs[1];
    EXPECT_EQ(noted->GetLength(), 56u) << "a two-character note and its terminator";
    EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(noted->GetDataPtr()) + 29, "ok", 3), 0);

    cue->DeleteAnnotation();
    posts = Drain();
    ASSERT_EQ(posts.blobs.size(), 1u);
    EXPECT_EQ(posts.blobs[0]->GetLength(), 24u);
    EXPECT_EQ(posts.blobs[0]->GetIndex(), 7u);
}

} // namespace
