#include "foundation/VEventUtil.h"
#include "foundation/VChannelBits.h"
#include "foundation/VDescMsg.h"
#include "foundation/VEventMsg.h"
#include "foundation/VFuncFilter.h"
#include "foundation/VMsgGlue.h"

#include "CapturedLog.h"
#include "FakeQueueGlue.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

struct Desc {
    uint16_t key, type;
    std::string text; // the descriptor as the event language writes it
};

std::vector<Desc> DescsOf(VEventMsg& event) {
    std::vector<Desc> out;
    VDescMsg view(event.GetMsgPtr());
    for (int i = 1; i <= view.GetCount(); ++i) {
        VCDesc d = view.NthItem(static_cast<int16_t>(i));
        std::ostringstream text;
        VEventUtil::Instance()->DescToText(d, text);
        out.push_back({d.GetKey(), d.GetType(), text.str()});
    }
    return out;
}

std::string TextOf(VMsg& event, bool withFlags = true) {
    std::ostringstream text;
    VEventUtil::Instance()->EventToText(event.GetMsgPtr(), text, withFlags);
    return text.str();
}

TEST(VEventUtilTest, CommandTextToEvents) {
    struct Case {
        const char* text;
        uint16_t eventID;
        std::vector<std::pair<uint16_t, uint16_t>> keysAndTypes;
        std::vector<std::string> texts;
    } cases[] = {
        {"SELECT CHANNEL 5", 27, {{122, 6}}, {"Channel 5"}},
        {"select channel 5", 27, {{122, 6}}, {"Channel 5"}},
        {"SELECT CHANNEL 1 THRU 5", 27, {{122, 6}, {8, 6}}, {"Channel 1", "thru 5"}},
        {"LABEL CUE 5 LABEL 'act one'", 5, {{123, 6}, {220, 4}}, {"Cue 5", "Label 'ACT'"}},
        {"GO -2.5", 46, {{0, 8}}, {"-2.5"}},
        {"GO 12", 46, {{0, 6}}, {"12"}},
        {"CLEAR CHANNEL", 30, {{122, 0}}, {"Channel "}},
        {"SELECT CHANNEL THRU 5", 27, {{122, 0}, {8, 6}}, {"Channel ", "thru 5"}},
        {"SET CHANNEL 5 INTENSITY FULL", 4, {{122, 6}, {273, 29}}, {"Channel 5", "Intensity Full"}},
        {"SET CHANNEL 5 TYPE CONSOLE", 4, {{122, 6}, {204, 5}}, {"Channel 5", "Type 500"}},
        {"SET TILT 5 TILT", 4, {{103, 6}, {0, 29}}, {"Tilt 5", "Tilt"}},
        {"RECORD CUE 'ZZ' NOWHERE 99999999999", 57, {{123, 4}}, {"Cue 'ZZ'"}},
        {"SELECT   CHANNEL    7", 27, {{122, 6}}, {"Channel 7"}},
    };
    for (const Case& c : cases) {
        TRef<VEventMsg*> event = VEventUtil::Instance()->TextToEvent(c.text);
        ASSERT_TRUE(event) << c.text;
        EXPECT_EQ(event->GetEventID(), c.eventID) << c.text;
        EXPECT_EQ(event->GetMsgSubID(), kEventNoRecord) << c.text;
        EXPECT_EQ(event->GetMsgDest(), 10007) << c.text;
        std::vector<Desc> descs = DescsOf(*event);
        ASSERT_EQ(descs.size(), c.keysAndTypes.size()) << c.text;
        for (size_t i = 0; i < descs.size(); ++i) {
            EXPECT_EQ(descs[i].key, c.keysAndTypes[i].first) << c.text << " #" << i;
            EXPECT_EQ(descs[i].type, c.keysAndTypes[i].second) << c.text << " #" << i;
            EXPECT_EQ(descs[i].text, c.texts[i]) << c.text << " #" << i;
        }
        EXPECT_EQ(VEventUtil::SanityCheckEvent(event->GetMsgPtr(), false), 0u) << c.text;
    }
    for (const char* none : std::vector<const char*>{"SELECT", "", "   ", "FROBNICATE CHANNEL 5", nullptr})
        EXPECT_FALSE(VEventUtil::Instance()->TextToEvent(none)) << (none ? none : "null");
}

TEST(VEventUtilTest, EventsToText) {
    TRef<VEventMsg*> select = VEventUtil::Instance()->TextToEvent("SELECT CHANNEL 1 THRU 5");
    EXPECT_EQ(TextOf(*select), "Select Channel 1 thru 5 ");
    EXPECT_EQ(TextOf(*select, false), "(No Record) Select Channel 1 thru 5 ");
    select->SetMsgSubID(kEventIntermediate | kEventConfirmed | kEventNeedsConfirmation | kEventNoExecute |
                        kEventPartiallyExecuted);
    EXPECT_EQ(TextOf(*select), "(Intermediate Event) Select Channel 1 thru 5 ");
    EXPECT_EQ(TextOf(*select, false),
              "(Needs Confirmation) (Confirmed) (No Execute) (Partially Executed!) Select Channel 1 thru 5 ");

    std::ostringstream ignored;
    VEventMsg fader(3, 242, 200);
    EXPECT_TRUE(VEventUtil::Instance()->EventToText(fader.GetMsgPtr(), ignored, true));
    VEventMsg change(50, 181, 1);
    EXPECT_TRUE(VEventUtil::Instance()->EventToText(change.GetMsgPtr(), ignored, true));
    EXPECT_EQ(TextOf(change), "Change  Intensity ") << "key 181 has no name; its value names the parameter";
    VEventMsg notChange(4, 181, 1);
    EXPECT_FALSE(VEventUtil::Instance()->EventToText(notChange.GetMsgPtr(), ignored, true));
}

TEST(VEventUtilTest, DescriptorsToText) {
    VEventMsg event(4);
    event.WritePackedTime(239, 0x4096);
    event.WriteCString(220, "a\tb\rc");
    event.WriteFloat64(296, 0.25);
    event.Write2DecFixed(296, 0);
    event.Write2DecFixed(296, 150);
    event.WriteFuncFilter(246, kParamIntensityGroup);
    uint8_t quad[4] = {'P', 'X', 'O', 'K'};
    event.WriteDesc(5, kDescFourBytes, quad, 4);
    event.WriteCueSpec(248, (2u << 20) | 1250);
    event.WriteCueSpec(248, 1200);
    event.WriteCueSpec(248, 0);
    event.WriteConstant(205, 50);
    event.WriteSInt16(296, -7);
    event.WriteUInt32(296, 4000000000u);
    event.Write3DecFixed(239, 9000);
    event.WriteUInt(181, 57);
    event.WriteDesc(296, kDescData, quad, 4);
    std::vector<Desc> descs = DescsOf(event);
    std::vector<std::string> texts;
    for (const Desc& d : descs) texts.push_back(d.text);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Time  1.50", "Label 'a b c'", "Value 0.25", "Value Selected",
                                        "Value 1.5", "Function_Filter filterInten", "Part P:X:O:K",
                                        "Cue 2-12.5", "Cue 12", "Cue Selected", "Online On", "Value -7",
                                        "Value 4000000000", "Time  1:30", " 3d_X", "Value "}));
}

TEST(VEventUtilTest, KeywordNames) {
    struct Case {
        int16_t keyword;
        const char* name;
    } cases[] = {
        {200, "Session"},
        {175, "Patch_Edit_Fixture"},
        {176, ""},
        {101, "Intensity"},
        {146, "Log"},
        {35, "Tilt"},
        {8, "thru"},
        {14, "emergency"},
        {59, "Full"},
        {99, "Framing4B"},
        {220, "Label"},
        {248, "Cue"},
        {345, "Tags"},
        {346, ""},
        {350, ""},
        {0, ""},
        {-3, ""},
        {500, "Console"},
        {546, "DMX_Merger"},
        {547, ""},
    };
    for (const Case& c : cases) {
        std::ostringstream text;
        VEventUtil::Instance()->KeywordIDText(c.keyword, text);
        EXPECT_EQ(text.str(), c.name) << c.keyword;
    }
    struct Event {
        int16_t id;
        const char* name;
    } events[] = {{1, "New"},   {27, "Select"}, {46, "Go"}, {53, "Open"}, {60, "Save As"},
                  {73, "Grab"}, {74, ""},       {0, ""},    {31, " "}};
    for (const Event& e : events) {
        std::ostringstream text;
        VEventUtil::Instance()->EventIDToText(e.id, text);
        EXPECT_EQ(text.str(), e.name) << e.id;
    }
    struct Kind {
        uint16_t keyword, kind;
    } kinds[] = {{0, 0},   {1, 1},   {19, 1},  {20, 2},  {99, 2},   {100, 3},
                 {199, 3}, {200, 4}, {499, 4}, {500, 5}, {65535, 5}};
    for (const Kind& k : kinds) EXPECT_EQ(VEventUtil::KeywordIDToKeywordType(k.keyword), k.kind) << k.keyword;
}

TEST(VEventUtilTest, ParameterNames) {
    VEventUtil* u = VEventUtil::Instance();
    EXPECT_STREQ(u->GetParamText(1).cstr(), "Intensity");
    EXPECT_STREQ(u->GetParamText(57).cstr(), "3d_X");
    EXPECT_STREQ(u->GetParamText(59).cstr(), "3d_Z");
    EXPECT_STREQ(u->GetParamText(60).cstr(), "");
    EXPECT_STREQ(u->GetParamText(0).cstr(), "");
    EXPECT_EQ(u->TextToParamID("gobo_wheel"), 14);
    EXPECT_EQ(u->TextToParamID("ROTO_GOBO_3_INDEX"), 39);
    EXPECT_EQ(u->TextToParamID("Nope"), 0);
    EXPECT_EQ(u->TextToParamID(nullptr), 0);
}

TEST(VEventUtilTest, MaskSummaries) {
    VFuncFilter halfColour = VFuncFilter().SetParams(5, 6);
    struct Case {
        VFuncFilter mask;
        const char* text;
    } cases[] = {
        {VFuncFilter(), "(empty)"},
        {kParamAllUsed, "All params"},
        {kFullFilter, "All params"},
        {kParamIntensityGroup, "Inten"},
        {kParamColorGroup, "Color"},
        {kParamIntensityGroup | halfColour, "I_c___"},
        {kParamIntensityGroup | kParamFocusGroup, "IF____"},
        {halfColour, "__c___"},
        {VFuncFilter().SetParam(32), ""},
        {kParamBeam2Group | kParamGoboGroup, "____EG"},
    };
    for (const Case& c : cases) {
        char text[32];
        EXPECT_STREQ(VEventUtil::SummarizeFilter(text, c.mask), c.text);
    }
}

TEST(VEventUtilTest, CueNumberText) {
    struct Case {
        uint32_t cue;
        bool trim, omitList;
        const char* text;
    } cases[] = {
        {(2u << 20) | 1250, false, false, "2-12.50"},
        {(2u << 20) | 1250, true, false, "2-12.5"},
        {(2u << 20) | 1250, true, true, "12.5"},
        {1200, true, false, "12"},
        {1200, false, false, "12.00"},
        {1225, true, false, "12.25"},
        {1205, true, false, "12.05"},
        {0, false, false, ""},
        {7, true, false, "0.07"},
    };
    for (const Case& c : cases) {
        VStr255 text;
        VEventUtilGetCueNumberText(text, c.cue, c.trim, c.omitList);
        EXPECT_STREQ(text.cstr(), c.text) << c.cue;
    }
}

TEST(VEventUtilTest, ClassNames) {
    VEventUtil* u = VEventUtil::Instance();
    std::vector<std::string> lines =
        CapturedLogLines([&] { EXPECT_STREQ(u->ClassToString(0x7B00), "Unswapped Class"); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "!!unswapped!! class 123 Cue (7b00)");
    lines = CapturedLogLines([&] {
        EXPECT_STREQ(u->ClassToString(123), "Cue");
        EXPECT_STREQ(u->ClassToString(101), "Intensity");
        EXPECT_STREQ(u->ClassToString(175), "Patch_Edit_Fixture");
    });
    EXPECT_TRUE(lines.empty());
    lines = CapturedLogLines([&] {
        EXPECT_STREQ(u->ClassToString(145), "Invalid Class") << "a reserved row";
        EXPECT_STREQ(u->ClassToString(189), "Invalid Class");
        EXPECT_STREQ(u->ClassToString(99), "Invalid Class");
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"invalid class 145 (91)", "invalid class 189 (bd)",
                                               "invalid class 99 (63)"}));
}

TEST(VEventUtilTest, ItemLimits) {
    struct Case {
        uint16_t cls;
        int32_t max;
    } cases[] = {{5, 2000}, {104, 500}, {105, 1000}, {122, 2000},  {123, 10000}, {124, 1000}, {148, 1000},
                 {131, 30}, {139, 50},  {150, 500},  {179, 10000}, {197, 20},    {203, 59},   {101, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(VEventUtil::GetMax(c.cls), c.max) << c.cls;
        EXPECT_EQ(VEventUtil::IsValidClassItem(c.cls, c.max), c.max > 0) << c.cls;
        EXPECT_FALSE(VEventUtil::IsValidClassItem(c.cls, c.max + 1)) << c.cls;
        EXPECT_FALSE(VEventUtil::IsValidClassItem(c.cls, 0)) << c.cls;
    }
}

TEST(VEventUtilTest, SimpleEvents) {
    struct Case {
        const char* name;
        std::function<VEventMsg*()> make;
        bool valid;
        int32_t item, target;
        uint16_t cls;
        const char* log;
    } cases[] = {
        {"select", [] { return new VEventMsg(27, 122, 5); }, true, 5, -1, 122, nullptr},
        {"zeros are skipped",
         [] {
             auto* e = new VEventMsg(27, 7, 0);
             e->WriteUInt(123, 12);
             return e;
         },
         true, 12, -1, 123, nullptr},
        {"copy", [] { return new VEventMsg(64, 123, 5, 123, 10); }, true, 5, 10, 123, nullptr},
        {"out of range", [] { return new VEventMsg(27, 122, 2001); }, false, 0, 0, 0,
         "Out of range item 2001 in event: Select Channel 2001 "},
        {"copy to the same item", [] { return new VEventMsg(65, 123, 5, 123, 5); }, false, 5, 5, 123,
         "Identical Copy/Move source and target: Move Cue 5 Cue 5 "},
        {"copy target out of range", [] { return new VEventMsg(64, 131, 5, 131, 31); }, false, 0, 0, 0,
         "Out of range item 31 in event: Copy Submaster 5 Submaster 31 "},
        {"nothing to select", [] { return new VEventMsg(27); }, false, 0, 0, 0, "Invalid event: Select "},
    };
    for (const Case& c : cases) {
        TRef<VEventMsg*> event(c.make());
        VDescMsg view(event->GetMsgPtr());
        int32_t item = -1, target = -1;
        uint16_t cls = 9;
        bool valid = false;
        std::vector<std::string> lines =
            CapturedLogLines([&] { valid = VEventUtil::ParseSimpleEvent(view, item, target, cls); });
        EXPECT_EQ(valid, c.valid) << c.name;
        EXPECT_EQ(item, c.item) << c.name;
        EXPECT_EQ(target, c.target) << c.name;
        EXPECT_EQ(cls, c.cls) << c.name;
        if (c.log) {
            ASSERT_EQ(lines.size(), 1u) << c.name;
            EXPECT_EQ(lines[0], c.log) << c.name;
        } else {
            EXPECT_TRUE(lines.empty()) << c.name;
        }
    }
}

TEST(VEventUtilTest, ThruExpressionsRoundTrip) {
    VChannelBits channels;
    for (int c : {0, 1, 2, 6, 9, 10, 1999}) channels.Set(c, true);
    VEventMsg event(27);
    std::vector<std::string> lines =
        CapturedLogLines([&] { VEventUtil::BuildThruExpression(event, channels); });
    EXPECT_EQ(lines, (std::vector<std::string>{"Building Thru Expression 1-3, 7, 10-11, 2000"}));
    EXPECT_EQ(TextOf(event), "Select Channel 1 thru 3 + 7 + 10 thru 11 + 2000 ");

    VDescMsg view(event.GetMsgPtr());
    VChannelBits parsed;
    uint16_t counter = 0;
    lines = CapturedLogLines(
        [&] { EXPECT_EQ(VEventUtil::ParseThruExpression(view.NthItem(1), 0, parsed, counter, 2000), 0); });
    EXPECT_TRUE(parsed == channels);
    EXPECT_EQ(counter, 6);
    EXPECT_EQ(lines, (std::vector<std::string>{"Thru Expression Channel(s): 1-3, 7, 10-11, 2000"}));

    VEventMsg none(27);
    VEventUtil::BuildThruExpression(none, VChannelBits());
    EXPECT_EQ(none.GetDescCount(), 0);
}

TEST(VEventUtilTest, ThruExpressionForms) {
    struct Case {
        const char* text;
        uint16_t largest;
        int result;
        std::vector<int> channels; // 1-based
    } cases[] = {
        {"SELECT CHANNEL 5 THRU 8 - 6", 2000, 0, {5, 7, 8}},
        {"SELECT CHANNEL 5 + THRU 3", 2000, 0, {3, 5}},
        {"SELECT CHANNEL 5 THRU 3", 2000, 1, {}},
        {"SELECT CHANNEL 0", 2000, 1, {}},
        {"SELECT CHANNEL 30", 20, 1, {}},
        {"SELECT CHANNEL 'x'", 2000, 1, {}},
        {"SELECT CHANNEL 10 + 2500", 2000, 1, {10}},
        {"SELECT CHANNEL 4 + 6", 5, 0, {4, 6}},
    };
    for (const Case& c : cases) {
        TRef<VEventMsg*> event = VEventUtil::Instance()->TextToEvent(c.text);
        ASSERT_TRUE(event) << c.text;
        VDescMsg view(event->GetMsgPtr());
        VChannelBits parsed;
        uint16_t counter = 0;
        int result = 0;
        CapturedLogLines([&] {
            result = VEventUtil::ParseThruExpression(view.NthItem(1), 0, parsed, counter, c.largest);
        });
        EXPECT_EQ(result, c.result) << c.text;
        VChannelBits expected;
        for (int ch : c.channels) expected.Set(ch - 1, true);
        EXPECT_TRUE(parsed == expected) << c.text;
    }
}

TEST(VEventUtilTest, EventLogSuppressesBursts) {
    FakeQueueGlue clock;
    VEventMsg event(27, 122, 5);
    VEventMsg fader(3, 242, 100);
    std::vector<std::string> lines = CapturedLogLines([&] {
        VEventUtil::Log(fader.GetMsgPtr(), true, "ev: ");
        for (int i = 0; i < 12; ++i) {
            clock.nowMs += 50;
            VEventUtil::Log(event.GetMsgPtr(), true, "ev: ");
        }
        clock.nowMs += 1000;
        VEventUtil::Log(event.GetMsgPtr(), true, "ev: ");
        VEventUtil::Log(fader.GetMsgPtr(), false, "ev: ");
    });
    ASSERT_EQ(lines.size(), 13u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(lines[i], "ev: Select Channel 5 ") << i;
    EXPECT_EQ(lines[10], "(suppressing Log window flooding) ev: Select Channel 5 ");
    EXPECT_EQ(lines[11], "ev: Select Channel 5 ") << "a new window";
    EXPECT_EQ(lines[12], "ev: Set_Property Fader 100 ") << "without suppression fader changes are logged";

    VMsgMax notAnEvent(2, 0, 1);
    lines = CapturedLogLines([&] { VEventUtil::Log(notAnEvent.GetMsgPtr(), false); });
    EXPECT_TRUE(lines.empty());
}

// The keyword numbers are stored in show files: each table row keeps its ID.
TEST(VEventUtilTest, KeywordNumbersAreFixed) {
    VEventUtil* u = VEventUtil::Instance();
    struct Case {
        const char* name;
        uint16_t event, keyword;
    } cases[] = {
        {"STORE", 6, 0},          {"SAVE", 59, 0},       {"GRAB", 73, 0},
        {"UNPARK", 63, 0},        {"THRU", 0, 8},        {"EMERGENCY", 0, 14},
        {"DEGREES", 0, 30},       {"FRAMING4B", 0, 99},  {"CHANNEL", 0, 122},
        {"PATCH_LAYOUT", 0, 171}, {"SESSION", 0, 200},   {"TAGS", 0, 345},
        {"CUE", 0, 248},          {"X", 0, 80},          {"TILT", 0, 35},
        {"INTENSITY", 0, 273},    {"DMX_CHAN2", 0, 211}, {"CONSOLE_INFO_VIEW", 0, 286},
    };
    for (const Case& c : cases) {
        if (c.event) {
            EXPECT_EQ(u->LookupEvent(c.name), c.event) << c.name;
        }
        if (c.keyword) {
            EXPECT_EQ(u->LookupName(c.name), c.keyword) << c.name;
        }
    }
    EXPECT_EQ(u->LookupClass("CUE"), 123);
    EXPECT_EQ(u->LookupClass("TILT"), 103);
    EXPECT_EQ(u->LookupClass("+"), 6);
    EXPECT_EQ(u->LookupClass("-"), 7);
    EXPECT_EQ(u->LookupName("+"), 6);
}

} // namespace
