// The status line: which messages are coloured and flash, how long they
// stay, and when tool tips may show.

#include "app/window/PxStatusLine.h"

#include <gtest/gtest.h>

namespace {

// One message and what the line should make of it. When attributed is set, the test passes blue as
// the message's own colour; otherwise it passes none and the text decides. staysMs counts from the
// moment the message is shown.
struct MessageCase {
    const char* text;
    bool attributed;
    QColor shown;
    bool flashes;
    std::uint64_t staysMs;
};

TEST(PxStatusLine, MessagesTakeTheirColourFlashAndLifetimeFromTheirText) {
    const QColor blue(0, 0, 255);
    // The rows pin where the word has to stand. Without a given colour, "Low disk warning" flashes
    // although the word comes last. With blue given, a leading "Warning" flashes and "a warning
    // inside" does not, while "error" flashes even in the middle. The long lifetime does not
    // depend on flashing: "a warning inside" still stays 10000 ms.
    const MessageCase cases[] = {
        {"Low disk warning", false, PxStatusLine::warningColor(), true, 10000},
        {"Server ERROR 5", false, PxStatusLine::errorColor(), true, 10000},
        {"Show saved", false, PxStatusLine::defaultColor(), false, 5000},
        {"Warning: patched twice", true, blue, true, 10000},
        {"a warning inside", true, blue, false, 10000},
        {"An error in the middle", true, blue, true, 10000},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh line for each case, so no flash count or expiry carries over from the one
        // before.
        PxStatusLine line;
        line.showStatusText(QString::fromUtf8(c.text), c.attributed ? std::optional<QColor>(blue) : std::nullopt, 1000);
        EXPECT_EQ(line.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(line.color(), c.shown);
        // A flashing message starts with a count of exactly 10; for the others the test asks just
        // for a count other than 10.
        EXPECT_EQ(line.flashCount() == 10, c.flashes);
        EXPECT_EQ(line.messageUntil(), 1000 + c.staysMs);
        // Expiry is inclusive. "Show saved", shown at 1000, lasts until 6000: the tick at 6000
        // keeps it and the one at 6001 clears it. Both ticks pass no progress and no tool tip, so
        // nothing else can fill the line.
        line.tick(1000 + c.staysMs, 0, {}, {}, std::nullopt);
        EXPECT_EQ(line.text(), QString::fromUtf8(c.text)) << "still shown at its last moment";
        line.tick(1001 + c.staysMs, 0, {}, {}, std::nullopt);
        EXPECT_TRUE(line.text().isEmpty()) << "gone once expired";
    }
}

TEST(PxStatusLine, AFlashingErrorAlternatesWithOrangeAndSettlesOnRed) {
    PxStatusLine line;
    line.showStatusText("Error writing show", std::nullopt, 0);
    std::vector<QColor> seen;
    // Ten ticks use up the count of 10 and the eleventh looks at the colour afterwards. seen[i]
    // belongs to count 9 - i, odd counts showing the error colour and even ones the flash colour.
    // The last tick is at 176 ms, long before the message expires.
    for (int tick = 1; tick <= 11; ++tick) {
        line.tick(tick * 16, 0, {}, {}, std::nullopt);
        seen.push_back(line.color());
    }
    EXPECT_EQ(seen[0], PxStatusLine::errorColor());  // count 9
    EXPECT_EQ(seen[1], PxStatusLine::flashColor());  // count 8
    EXPECT_EQ(seen[8], PxStatusLine::errorColor());  // count 1
    EXPECT_EQ(seen[10], PxStatusLine::errorColor()); // settled
    EXPECT_EQ(line.text(), QStringLiteral("Error writing show"));
}

// A note's link lasts as long as its text shows, through the flashing, and
// goes with it: at the next message, at expiry, or when the text lacks the
// link's words.
TEST(PxStatusLine, ALinkStaysWithItsTextOnly) {
    const PxStatusLine::Link help{QStringLiteral("cool stuff"), QStringLiteral("helmar-help:fan-editing")};
    const QString note = QStringLiteral("Note: 'Fan' does cool stuff only when 3 or more layers are selected");
    // A link needs both its words in the text and an address; if either is missing, the line holds
    // an empty Link.
    struct {
        const char* what;
        QString text;
        PxStatusLine::Link link;
        bool kept;
    } cases[] = {{"words in the text", note, help, true},
                 {"words missing", QStringLiteral("Note: nothing here"), help, false},
                 {"no address", note, {QStringLiteral("cool stuff"), {}}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PxStatusLine line;
        line.showStatusText(c.text, PxStatusLine::warningColor(), 0, c.link);
        EXPECT_EQ(line.link(), c.kept ? c.link : PxStatusLine::Link{});
    }
    PxStatusLine line;
    line.showStatusText(QStringLiteral("Warning: " ) + note, PxStatusLine::warningColor(), 0, help);
    // Read after the message is shown, so that a higher count later can come from the ticks alone.
    const std::uint64_t changes = line.changeCount();
    for (int tick = 1; tick <= 11; ++tick) line.tick(tick * 16, 0, {}, {}, std::nullopt);
    EXPECT_GT(line.changeCount(), changes) << "the text flashed";
    EXPECT_EQ(line.link(), help) << "kept while it flashes";
    // The same text again without a link shows none.
    line.showStatusText(QStringLiteral("Warning: ") + note, PxStatusLine::warningColor(), 200);
    EXPECT_EQ(line.link(), PxStatusLine::Link{});
    line.showStatusText(note, PxStatusLine::warningColor(), 300, help);
    line.showStatusText(QStringLiteral("Show saved"), std::nullopt, 400);
    EXPECT_EQ(line.link(), PxStatusLine::Link{}) << "gone with the next message";
    line.showStatusText(note, PxStatusLine::warningColor(), 500, help);
    // One millisecond past 500 + 10000, the longest lifetime tested above.
    line.tick(10501, 0, {}, {}, std::nullopt);
    EXPECT_TRUE(line.text().isEmpty());
    EXPECT_EQ(line.link(), PxStatusLine::Link{}) << "gone when it expired";
}

TEST(PxStatusLine, AnEmptyTextClearsAtTheNextTick) {
    PxStatusLine line;
    line.showStatusText("Show saved", std::nullopt, 100);
    // The first message would last until 5100, so the clearing at 200 comes from the empty text
    // and not from expiry.
    line.showStatusText("", std::nullopt, 200);
    line.tick(200, 0, {}, {}, std::nullopt);
    EXPECT_TRUE(line.text().isEmpty());
}

TEST(PxStatusLine, ToolTipsShowOnlyWithoutMessageOrProgressAndClear250msAfterLeaving) {
    PxStatusLine line;
    line.showStatusText("Show saved", std::nullopt, 0);
    line.toolTipChanged(10, "Grand master", std::nullopt);
    EXPECT_EQ(line.text(), QStringLiteral("Show saved")) << "a message hides tool tips";

    // The message ran out at 5000, so the tip handed to this tick can take the line.
    line.tick(6000, 0, {}, "Grand master", std::nullopt);
    EXPECT_EQ(line.text(), QStringLiteral("Grand master"));
    EXPECT_EQ(line.color(), PxStatusLine::toolTipColor());

    // The pointer leaves: the tip stays 250 ms, then goes.
    line.toolTipChanged(7000, {}, std::nullopt);
    // 100 ms after the pointer left the tip still shows; the next tick, at 300 ms, is past the 250
    // ms limit.
    line.tick(7100, 0, {}, {}, std::nullopt);
    EXPECT_EQ(line.text(), QStringLiteral("Grand master"));
    line.tick(7300, 0, {}, {}, std::nullopt);
    EXPECT_TRUE(line.text().isEmpty());

    // While the library fetches, its progress owns the line.
    line.tick(8000, 0.5f, "Fetching thumbnails", {}, std::nullopt);
    // A tip arriving during the fetch must not replace the progress text, even before another tick
    // runs.
    line.toolTipChanged(8010, "Grand master", std::nullopt);
    EXPECT_EQ(line.text(), QStringLiteral("Fetching thumbnails"));
    EXPECT_TRUE(line.progressShown());
    EXPECT_TRUE(line.rightAligned());
}

} // namespace

#include "app/window/PxModelStatusText.h"

namespace {

// Builds a record: 11 bytes with the kind in the low bits of byte 4, the text length in byte 11,
// then the text from byte 12. Kind 2 with "abc" gives 0xE2 at byte 4, a length of 3 and 15 bytes
// in all. A declared value of 0 or more replaces the true length. The length is a single byte, so
// texts must stay under 256 bytes.
std::vector<std::uint8_t> ModelRecord(int kind, const std::string& text, int declared = -1) {
    std::vector<std::uint8_t> r(11, 0);
    r[4] = static_cast<std::uint8_t>(0xE0 | kind);
    r.push_back(static_cast<std::uint8_t>(declared < 0 ? text.size() : declared));
    r.insert(r.end(), text.begin(), text.end());
    return r;
}

TEST(PxModelStatusText, KindsTwoFourAndSixCarryTheirTextAndKindFourOnlyAWarning) {
    struct Row {
        int kind;
        const char* text;
        bool shown;
    };
    // The last row separates an empty text from no text: kind 2 with "" still yields a value,
    // while kind 3 yields none.
    const Row rows[] = {{2, "Console ready", true},      {6, "Show loaded", true},   {4, "Warning: late", true},
                        {4, "Server answered", false},   {3, "Other kind", false},   {2, "", true}};
    for (const Row& r : rows) {
        const std::vector<std::uint8_t> rec = ModelRecord(r.kind, r.text);
        const std::optional<std::string> text = PxModelStatusText::textOfRecord(rec.data(), rec.size());
        EXPECT_EQ(text.has_value(), r.shown) << r.text;
        if (text) {
            EXPECT_EQ(*text, r.text);
        }
    }
    // A declared length past the record reads only what is there; a record
    // too short for its header shows nothing.
    const std::vector<std::uint8_t> cut = ModelRecord(2, "abc", 200);
    // The length byte says 200 but three text bytes follow, so the result stops at the record's
    // end.
    EXPECT_EQ(PxModelStatusText::textOfRecord(cut.data(), cut.size()), std::optional<std::string>("abc"));
    // Eight bytes end before the length at byte 11.
    EXPECT_FALSE(PxModelStatusText::textOfRecord(cut.data(), 8).has_value());
    // Bytes that are no UTF-8 are read as Latin-1.
    const std::vector<std::uint8_t> latin = ModelRecord(2, "caf\xe9");
    // A lone 0xE9 opens a multi-byte UTF-8 sequence that never continues, so it is invalid. As
    // Latin-1 it is U+00E9, which comes back as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(*PxModelStatusText::textOfRecord(latin.data(), latin.size()), "caf\xc3\xa9");
}

} // namespace
