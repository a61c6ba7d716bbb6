#include "LogCapture.h"
#include "ShowDataTestSupport.h"

#include "showdata/VConsoleLabel.h"
#include "showdata/VLabel.h"

#include <cstring>

namespace {

const VStr255 kCR(static_cast<unsigned char>(0x0D));

VStr255 Lines(const char* a, const char* b, const char* c) {
    VStr255 out;
    VLabel::StringToOneLine(VStr255(a), VStr255(b), VStr255(c), out);
    return out;
}

std::string Text(const VStr255& s) {
    return std::string(reinterpret_cast<const char*>(s.PStr() + 1), s.Length());
}

// The bytes of a stored label field.
std::string Field(VLabel& labels, uint16_t cls, uint32_t blobIndex, uint32_t offset, uint32_t size) {
    TRef<VBlob*> blob = labels.GetStoredBlob(cls, blobIndex);
    if (!blob) return "<no blob>";
    const char* p = reinterpret_cast<const char*>(blob->GetHeader()) + offset;
    return std::string(p, strnlen(p, size));
}

TEST(VLabelTest, FieldsLieWhereTheBlobFormatPutsThem) {
    VLabel labels;
    VConsoleLabelServer server(&labels);
    struct Case {
        uint16_t cls;
        uint16_t kind;
        uint32_t number;
        uint32_t blob; // 0: the label is out of range and nothing is written
        uint32_t offset;
        uint32_t size;
    } cases[] = {
        {124, 220, 1, 2, 24, 24},
        {124, 220, 21, 3, 24, 24},
        {124, 220, 1000, 51, 24 + 19 * 24, 24},
        {124, 220, 1001, 0, 0, 0},
        {124, 228, 50, 1, 34 + 9 * 48 + 4 * 8, 8},
        {124, 227, 10, 1, 26 + 9 * 48, 8},
        {124, 227, 11, 0, 0, 0},
        {141, 227, 20, 1, 26 + 19 * 48, 8},
        {197, 220, 80, 5, 24 + 19 * 24, 24},
        {197, 228, 4, 1, 34 + 3 * 8, 8},
        {197, 227, 1, 0, 0, 0}, // four pages make no bank
        {131, 220, 1, 0, 0, 0}, // an unlabelled class
    };
    for (const auto& c : cases) {
        const std::string text = "L" + std::to_string(c.cls) + "." + std::to_string(c.number);
        server.SetLabel(VStr255(text.c_str()), c.cls, c.kind, c.number);
        const std::string expected = c.blob ? text.substr(0, c.size - 1) : "";
        EXPECT_EQ(Text(labels.GetLabel(c.cls, c.kind, c.number)), expected)
            << c.cls << "/" << c.kind << "/" << c.number;
        if (c.blob) {
            EXPECT_EQ(Field(labels, c.cls, c.blob, c.offset, c.size), expected) << c.cls << "/" << c.number;
        }
    }
    // The archive's codes for bank and page labels read the same fields.
    EXPECT_EQ(Text(labels.GetLabel(124, 406, 10)), "L124.10");
    EXPECT_EQ(Text(labels.GetLabel(124, 407, 50)), "L124.50");
}

TEST(VLabelTest, TextsAreCutToTheirFields) {
    VLabel labels;
    VConsoleLabelServer server(&labels);
    server.SetLabel(VStr255("abcdefghijklmnopqrstuvwxyz"), 125, 3);
    server.SetBankLabel(VStr255("Bank One Two"), 125, 2);
    server.SetPageLabel(VStr255("Page Seven"), 125, 7);
    EXPECT_EQ(Text(labels.GetLabel(125, 3)), "abcdefghijklmnopqrstuvw");
    EXPECT_EQ(Text(labels.GetBankLabel(125, 2)), "Bank On");
    EXPECT_EQ(Text(labels.GetPageLabel(125, 7)), "Page Se");
    EXPECT_TRUE(labels.IsChanged(125, 2) && labels.IsChanged(125, 1));
    EXPECT_FALSE(labels.IsChanged(125, 3));
}

// A field filled to its last byte, as a damaged or foreign file can hold it,
// still reads as its longest text: 7 characters for banks and pages, 23 for
// items.
TEST(VLabelTest, FieldsWithoutTheirEndingZeroReadAtTheirLongestText) {
    VLabel labels;
    std::vector<uint8_t> banks(VLabel::kBankPageBlobLength - kBlobHeaderSize, 'b');
    const uint16_t records = VLabel::kBankRecordCount;
    std::memcpy(banks.data(), &records, 2);
    labels.SetBlob(MakeBlob(124, 220, 1, banks), 124);
    labels.SetBlob(MakeBlob(124, 220, 2, std::vector<uint8_t>(480, 'i')), 124);
    EXPECT_EQ(Text(labels.GetBankLabel(124, 1)), std::string(7, 'b'));
    EXPECT_EQ(Text(labels.GetPageLabel(124, 1)), std::string(7, 'b'));
    EXPECT_EQ(Text(labels.GetLabel(124, kLabelKindPage, 50)), std::string(7, 'b'));
    EXPECT_EQ(Text(labels.GetLabel(124, 1)), std::string(23, 'i'));
    EXPECT_EQ(Text(labels.GetLabel(124, 20)), std::string(23, 'i'));
}

TEST(VLabelTest, DefaultLabels) {
    struct Case {
        uint16_t cls, kind;
        uint32_t index;
        const char* text;
    } cases[] = {
        {124, 220, 17, "17"}, {197, 220, 21, "1"}, {197, 220, 20, "20"},
        {197, 220, 45, "5"},  {124, 227, 3, ""},   {124, 228, 3, ""},
        {124, 406, 3, ""},    {124, 407, 3, ""},   {141, 0, 2000, "2000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(VLabel::GetDefaultLabel(c.cls, c.kind, c.index)), c.text) << c.cls << "/" << c.index;
}

TEST(VLabelTest, NumbersOfDefaultFormLabels) {
    VLabel labels;
    struct Case {
        std::string text;
        uint32_t number;
    } cases[] = {
        {"12", 12},         {"12 copy", 12}, {"12 COPY", 12}, {"12\r\r", 12},     {"12 copy\r\r", 12},
        {"5 copy \t\n", 5}, {"012", 0},      {"12a", 0},      {"x12", 0},         {"", 0},
        {"5copy", 0},       {"5 copyx", 0},  {"5  copy", 0},  {"5 copy copy", 0}, {"99999999999", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(labels.GetNumberFromDefaultLabel(VStr255(c.text.c_str())), c.number)
            << "'" << c.text << "'";
}

TEST(VLabelTest, DefaultLabelsAreRecognisedInEveryForm) {
    VLabel labels;
    EXPECT_TRUE(labels.IsDefaultLabel(Lines("17", "", ""), 124, 220, 17));
    EXPECT_TRUE(labels.IsDefaultLabel(VStr255("17"), 124, 220, 17));
    EXPECT_TRUE(labels.IsDefaultLabel(VStr255("17 copy"), 124, 220, 17));
    EXPECT_FALSE(labels.IsDefaultLabel(VStr255("17 copy"), 124, 220, 18));
    EXPECT_FALSE(labels.IsDefaultLabel(VStr255("Blue"), 124, 220, 17));
    EXPECT_TRUE(labels.IsDefaultLabel(Lines("1", "", ""), 197, 220, 21));
    EXPECT_TRUE(labels.IsDefaultLabel(VStr255(), 124, 227, 2)) << "banks and pages default to empty";
}

TEST(VLabelTest, LinesJoinAndSplitAtCarriageReturns) {
    EXPECT_EQ(Text(Lines("Red", "Wash", "Left")), "Red\rWash\rLeft");
    struct Case {
        std::string text, l1, l2, l3;
    } cases[] = {
        {"Red\rWash\rLeft", "Red", "Wash", "Left"},
        {"Red\r\rLeft\rIgnored", "Red", "", "Left"},
        {"\r\rOnly third", "", "", "Only third"},
        {"One line", "One line", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        VStr255 l1("x"), l2("x"), l3("x");
        VLabel::StringToMultiLine(VStr255(c.text.c_str()), l1, l2, l3);
        EXPECT_EQ(Text(l1), c.l1) << c.text;
        EXPECT_EQ(Text(l2), c.l2) << c.text;
        EXPECT_EQ(Text(l3), c.l3) << c.text;
    }
    EXPECT_EQ(Text(VLabel::FlattenLabelToOneLine(VStr255("a\rb\rc"))), "a b c");
}

TEST(VLabelTest, ArrivingLabelBlobsAreCheckedBeforeTheyReplaceOnes) {
    VLabel labels;
    VConsoleLabelServer server(&labels);
    server.SetLabel(VStr255("Kept"), 124, 1);
    TRef<VBlob*> stored = labels.GetStoredBlob(124, 2);
    stored->SetTimeStamp();

    struct Case {
        const char* what;
        TRef<VBlob*> blob;
    } ignored[] = {
        {"index 0", MakeBlob(124, 220, 0, std::vector<uint8_t>(480, 'x'))},
        {"index beyond the class", MakeBlob(124, 220, 52, std::vector<uint8_t>(480, 'x'))},
        {"not a label subclass", MakeBlob(124, 0, 2, std::vector<uint8_t>(480, 'x'))},
        {"too short for its fields", MakeBlob(124, 220, 2, std::vector<uint8_t>(100, 'x'))},
    };
    for (auto& c : ignored) {
        LogCapture log;
        labels.SetBlob(c.blob, 124);
        EXPECT_EQ(Text(labels.GetLabel(124, 1)), "Kept") << c.what;
    }
    EXPECT_EQ(labels.GetRefusedBlobCount(), 1u) << "the short blob is counted";

    // A copy stamped before the stored one, by the same console, is stale.
    TRef<VBlob*> older = stored->Clone();
    older->GetHeader()->stampSeconds = stored->GetHeader()->stampSeconds - 1;
    std::memcpy(static_cast<uint8_t*>(older->GetDataPtr()), "Older", 6);
    {
        LogCapture log;
        labels.SetBlob(older, 124);
        EXPECT_TRUE(log.Contains("Label Blob Stale.  Ignored.  Class: ")) << log.Text();
    }
    EXPECT_EQ(Text(labels.GetLabel(124, 1)), "Kept");

    TRef<VBlob*> newer = stored->Clone();
    newer->SetTimeStamp();
    std::memcpy(static_cast<uint8_t*>(newer->GetDataPtr()), "Newer", 6);
    labels.SetBlob(newer, 124);
    EXPECT_EQ(Text(labels.GetLabel(124, 1)), "Newer");
}

TEST(VLabelTest, ClassesWithoutLabelsReadEmptyAndFailTheirChecks) {
    VLabel labels;
    LogCapture log;
    EXPECT_EQ(labels.SanityCheckClass(131), 0x80000000u);
    EXPECT_EQ(labels.SanityCheck(), 0u) << "fresh blobs are sound";
    EXPECT_EQ(labels.Verify(labels, 131), -32768);
    EXPECT_FALSE(labels.GetLabelBlob(131, 1));
    EXPECT_TRUE(log.Contains("Bad LabelStuff.  Class: 131")) << log.Text();
}

TEST(VLabelTest, MissingBlobsAreHandedOutFreshButNotKept) {
    VLabel labels;
    TRef<VBlob*> beyond = labels.GetLabelBlob(124, 60);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->GetIndex(), 60u);
    EXPECT_EQ(beyond->GetLength(), VLabel::kItemBlobLength);
    TRef<VBlob*> banks = labels.GetLabelBlob(124, 1);
    EXPECT_EQ(banks->GetLength(), VLabel::kBankPageBlobLength);
    EXPECT_EQ(VLabel::BankRecordCount(banks), 20);
    EXPECT_EQ(banks->GetHeader()->stampSeconds, 0u) << "fresh label blobs carry no stamp";
    EXPECT_FALSE(labels.GetStoredBlob(124, 60));
}

TEST(VLabelTest, StoresThatDifferOnlyInLetterCaseVerifyAsEqual) {
    VLabel a, b;
    VConsoleLabelServer sa(&a), sb(&b);
    sa.SetLabel(VStr255("Red Wash"), 126, 4);
    sb.SetLabel(VStr255("RED WASH"), 126, 4);
    sa.SetPageLabel(VStr255("Front"), 126, 2);
    sb.SetPageLabel(VStr255("front"), 126, 2);
    LogCapture log;
    EXPECT_EQ(a.Verify(b), 0);
    sb.SetLabel(VStr255("Blue"), 126, 5);
    EXPECT_EQ(a.Verify(b, 126), 1);
    EXPECT_TRUE(log.Contains("Button Label Mismatch"));
}

TEST(VLabelTest, SavingWritesTheChangedBlobsOrAllAndClearsTheMarks) {
    VLabel labels;
    VConsoleLabelServer server(&labels);
    server.SetLabel(VStr255("x"), 137, 45);
    server.SetBankLabel(VStr255("y"), 105, 1);
    std::vector<std::pair<uint16_t, uint32_t>> written;
    auto writer = [&](const TRef<VBlob*>& b) { written.emplace_back(b->GetClassID(), b->GetIndex()); };
    labels.SaveLabels(writer, true);
    EXPECT_EQ(written, (std::vector<std::pair<uint16_t, uint32_t>>{{105, 1}, {137, 4}}));
    EXPECT_NE(labels.GetStoredBlob(137, 4)->GetHeader()->stampSeconds, 0u) << "saved blobs are stamped";
    written.clear();
    labels.SaveLabels(writer, true);
    EXPECT_TRUE(written.empty());
    labels.SaveLabels(writer, false);
    uint32_t all = 0;
    for (uint16_t cls : VLabel::kLabelClasses) all += VLabel::BlobCountOf(cls);
    EXPECT_EQ(written.size(), all);
}

} // namespace
